// The Cascading page: its slots before and after a device update, "Check
// All", and a parallel download's reports replayed through the Qt sink,
// with screenshots in both languages.
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <thread>
#include <QtTest>

#include "Common/MessageTable.h"
#include "Common/ui/CMyProCtrl.h"
#include "Common/ui/EMessageBox.h"
#include "config/ui/CMultipleCfg.h"
#include "config/ui/CCfgIndexPage.h"
#include "config/ui/CfgPageViews.h"
#include "config/ui/COffLineCfg.h"
#include "engine/protocol/Communicate.h"
#include "tools/dmwsim/BoardSim.h"
#include "tools/dmwsim/InProcessPort.h"

#include <QTemporaryDir>
#include <QTimer>
#include <fstream>

#include "config/Download.h"
#include "tests/config/InProcessBoards.h"
#include "tests/testing/ProjectImages.h"
#include "tools/dmwsim/BoardModel.h"

namespace {

using config::DownloadReport;
using config::SlotColour;

QString Text(int row) { return QString::fromStdString(MessageText(row)); }

std::vector<std::string> Ports(int n) {
    std::vector<std::string> ports;
    for (int i = 0; i < n; ++i) ports.push_back("ttyUSB" + std::to_string(i));
    return ports;
}

QColor LogPixel(QPlainTextEdit& log) {
    const QImage image = log.viewport()->grab().toImage();
    return image.pixelColor(image.width() - 4, image.height() - 4);
}

// What a parallel download reports for 16 ports, the port `failed` failing.
void ReplayDownload(config::IDownloadSink& sink, int ports, int failed) {
    for (int i = 0; i < CMultipleCfg::kSlots; ++i) sink.Post({DownloadReport::kReset, i, {}, 0, 40});
    for (int i = 0; i < ports; ++i) {
        const std::string name = "ttyUSB" + std::to_string(i);
        const bool ok = i != failed;
        sink.Post({DownloadReport::kCaption, i, name});
        sink.Post({DownloadReport::kSetText, i, name + "\r\n"});
        sink.Post({DownloadReport::kAppend, i, MessageText(130) + "\r\n"});
        sink.Post({DownloadReport::kProgress, i, {}, 20, 40});
        sink.Post({DownloadReport::kAppend, i, MessageText(ok ? 162 : 163) + "\r\n"});
        sink.Post({DownloadReport::kLogColour, i, {}, 0, 0, ok ? SlotColour::Green : SlotColour::Red});
        if (!ok) sink.Post({DownloadReport::kBarColour, i, {}, 0, 0, SlotColour::Red});
        sink.Post({DownloadReport::kProgress, i, {}, 40, 40});
    }
}

bool SaveShot(QWidget& widget, const QString& name) {
    const QString folder = QStringLiteral(ZENTA_TEST_BINARY_DIR "/screenshots");
    return QDir().mkpath(folder) && widget.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// A programmer-unit firmware file in the program folder.
void WriteHxFile(const QString& programDir) {
    const QString folder = programDir + QStringLiteral("/OtherOptions/FW_HX");
    QDir().mkpath(folder);
    const auto bytes = project_images::HxFirmwareImage(2 * 1024 + config::kHxTrailerFromEnd, 0x00430000);
    std::ofstream((folder + QStringLiteral("/hx_enc.bin")).toStdString(), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The dialog's host on the in-process boards, with its program folder.
ConfigUi::DialogHost HostOn(in_process::InProcessList& list, const QString& programDir) {
    ConfigUi::DialogHost host;
    host.programDir = programDir.toStdString();
    host.downloadPorts = [&list] {
        const config::DeviceList ports = list.List();
        return config::DownloadPortList{ports.lock, ports.entries};
    };
    return host;
}

// "DOWNLOAD" on the Index page with the first board chosen.
void DownloadToFirstBoard(ConfigUi::CCfgIndexPage& index) {
    index.Controls().SetItems(config::index_ids::kComCombo, {"ttyUSB0"});
    index.Controls().SetText(config::index_ids::kComCombo, "ttyUSB0");
    index.onDownload();
}

// Closes each message box the job shows, as an operator would.
class BoxCloser {
public:
    BoxCloser() {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [] {
            if (QWidget* box = QApplication::activeModalWidget()) box->close();
        });
        timer_.start();
    }

private:
    QTimer timer_;
};

} // namespace

class TestCascadingPage : public QObject {
    Q_OBJECT
private slots:
    void init() { g_nLanguage = 0; }

    void noBoardHidesEverySlot() {
        CMultipleCfg page;
        page.show();
        for (int i = 0; i < CMultipleCfg::kSlots; ++i) {
            QCOMPARE(page.Check(i).text(), QStringLiteral("COMxx"));
            QCOMPARE(page.Status(i).text(), Text(93));
            QVERIFY(page.Check(i).isHidden());
        }
    }

    void threeBoardsFillTheFirstSlotsAndCheckAllSkipsTheRest() {
        CMultipleCfg page;
        page.show();
        page.ShowPorts(Ports(3), {MessageText(94), MessageText(96), MessageText(94)});
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(page.Check(i).text(), QString::fromStdString(Ports(3)[i]));
            QVERIFY(!page.Check(i).isHidden());
        }
        QCOMPARE(page.Status(1).text(), Text(96));   // a silent board
        QVERIFY(page.Check(3).isHidden());
        page.CheckAllButton().click();
        const auto checked = page.SlotChecked();
        for (int i = 0; i < CMultipleCfg::kSlots; ++i) QCOMPARE(bool(checked[i]), i < 3);
    }

    // "Update Device" in the dialog probes on a worker: three boards fill
    // slots 0-2 in the engine's order, a silent one shows "Disconnect".
    void updateDeviceProbesEveryPortOffTheGuiThread() {
        QTemporaryDir dir;
        std::recursive_mutex lock;
        std::vector<std::unique_ptr<stApp>> entries;
        std::vector<std::shared_ptr<dmwsim::BoardSim>> sims;
        for (int i = 0; i < 3; ++i) {
            auto sim = std::make_shared<dmwsim::BoardSim>(dmwsim::DefaultChip(static_cast<unsigned>(i + 1)));
            auto entry = std::make_unique<stApp>();
            entry->info.strComName = "ttyUSB" + std::to_string(i);
            entry->pApp = std::make_unique<CApp>(nullptr);
            entry->pApp->m_strComName = entry->info.strComName;
            LinkOwner owner;
            owner.portName = entry->info.strComName;
            entry->pApp->AttachLink(std::make_unique<Communicate>(owner, std::make_unique<dmwsim::InProcessPort>(sim)));
            QVERIFY(entry->pApp->m_pCom->Open(115200));
            QVERIFY(entry->pApp->m_pCom->StartMonitoring());
            sims.push_back(sim);
            entries.push_back(std::move(entry));
        }
        sims[1]->SetFault(0x0000, dmwsim::Fault{dmwsim::FaultKind::Silence});
        {
            ConfigUi::DialogHost host;
            host.programDir = dir.path().toStdString();
            host.downloadPorts = [&] { return config::DownloadPortList{&lock, &entries}; };
            ConfigUi::COffLineCfg dialog(std::move(host));
            CMultipleCfg& page = dialog.CascadingPage();
            QVERIFY(page.Check(0).isHidden());
            page.UpdateButton().click();
            QVERIFY(!page.UpdateButton().isEnabled());   // the probe runs on
            QTRY_VERIFY_WITH_TIMEOUT(page.UpdateButton().isEnabled(), 20000);
            for (int i = 0; i < 3; ++i) QCOMPARE(page.Check(i).text(), QStringLiteral("ttyUSB%1").arg(i));
            QCOMPARE(page.Status(0).text(), Text(94));
            QCOMPARE(page.Status(1).text(), Text(96));
            QCOMPARE(page.Status(2).text(), Text(94));
            QCOMPARE(page.Check(3).text(), QStringLiteral("COMxx"));
        }
        entries.clear();
    }

    void downloadReportsPaintTheSlots() {
        for (int language : {0, 1}) {
            g_nLanguage = static_cast<std::uint8_t>(language);
            CMultipleCfg page;
            page.resize(1200, 900);
            page.show();
            QVERIFY(QTest::qWaitForWindowExposed(&page));
            page.ShowPorts(Ports(16), std::vector<std::string>(16, MessageText(94)));
            QtDownloadSink sink(&page, [&page](const DownloadReport& r) { page.Apply(r); });
            // Posted from another thread, as the job's threads post.
            std::thread job([&sink] { ReplayDownload(sink, 16, 5); });
            job.join();
            QTRY_VERIFY(page.Bar(15).GetPos() == 40);
            QVERIFY(page.Log(0).toPlainText().endsWith(Text(162)));
            QVERIFY(page.Log(5).toPlainText().endsWith(Text(163)));
            QCOMPARE(page.Check(5).text(), QStringLiteral("ttyUSB5"));
            QCOMPARE(LogPixel(page.Log(0)), QColor(0, 255, 0));
            QCOMPARE(LogPixel(page.Log(5)), QColor(255, 0, 0));
            QCOMPARE(LogPixel(page.Log(16)), QColor(255, 255, 255));
            QVERIFY(SaveShot(page, language ? QStringLiteral("cascading_16_ports_zh")
                                            : QStringLiteral("cascading_16_ports_en")));
        }
    }

    // A download that shows three boxes (no test firmware, no programmer-unit
    // firmware, then the end of the download) opens them one after the other, never one on top
    // of the other (a box opened inside another's modal loop is not painted).
    void boxesOfADownloadOpenOneAtATime() {
        QTemporaryDir dir;   // no programmer-unit firmware in it
        in_process::InProcessList list;
        QVERIFY(list.Add());
        QStringList seen;
        int mostOpen = 0;
        QTimer closer;
        closer.setInterval(30);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            int open = 0;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (qobject_cast<EMessageBox*>(w) && w->isVisible()) ++open;
            mostOpen = std::max(mostOpen, open);
            if (auto* box = qobject_cast<EMessageBox*>(QApplication::activeModalWidget())) {
                seen << box->Text();
                box->close();
            }
        });
        closer.start();
        ConfigUi::COffLineCfg dialog(HostOn(list, dir.path()));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        ConfigUi::CCfgIndexPage& index = dialog.IndexPage();
        DownloadToFirstBoard(index);
        QTRY_VERIFY_WITH_TIMEOUT(seen.size() >= 3, 10000);
        QTest::qWait(200);
        QCOMPARE(seen, (QStringList{QStringLiteral("Unencrypted test FW missing"), QStringLiteral("HX FW missing"),
                                    Text(128)}));
        QCOMPARE(mostOpen, 1);
    }

    // The Index page's progress box after "DOWNLOAD" on one board, and the
    // Others page after "Program", in both languages.
    void progressBoxAndProgramInTheDialog_data() {
        QTest::addColumn<int>("language");
        QTest::newRow("en") << 0;
        QTest::newRow("zh") << 1;
    }
    void progressBoxAndProgramInTheDialog() {
        QFETCH(int, language);
        QLocale::setDefault(QLocale(language ? QLocale::Chinese : QLocale::English));
        QTemporaryDir dir;
        WriteHxFile(dir.path());
        in_process::InProcessList list;
        auto board = list.Add();
        QVERIFY(board);
        board->WithChip([](dmwsim::ChipState& chip) { chip.hx.efuse[config::kHxEncryptionWord] = 0x01; });
        BoxCloser closer;
        {
            ConfigUi::COffLineCfg dialog(HostOn(list, dir.path()));
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            ConfigUi::CCfgIndexPage& index = dialog.IndexPage();
            DownloadToFirstBoard(index);
            QTRY_VERIFY_WITH_TIMEOUT(index.ProgressBox().toPlainText().contains(Text(162)) ||
                                         index.ProgressBox().toPlainText().contains(Text(163)),
                                     30000);
            QVERIFY(index.ProgressBox().toPlainText().contains(Text(162)));
            QTest::qWait(200);
            QVERIFY(SaveShot(index.ProgressBox(), language ? QStringLiteral("download_progress_box_zh")
                                                           : QStringLiteral("download_progress_box_en")));

            ConfigUi::CfgHelpView& others = dialog.OthersPage();
            auto* program = others.findChild<QPushButton*>(
                ConfigUi::CfgPageView::ObjectName(others.PageId(), 1516));
            QVERIFY(program);
            dialog.Tabs().SetActiveTab(5);
            board->ClearReceived();
            program->click();
            QTRY_VERIFY_WITH_TIMEOUT(index.ProgressBox().toPlainText().contains(Text(159)), 30000);
            QTest::qWait(200);
            QVERIFY(!board->Received().empty());
            QVERIFY(SaveShot(dialog, language ? QStringLiteral("others_page_after_program_zh")
                                              : QStringLiteral("others_page_after_program_en")));
        }
        QLocale::setDefault(QLocale(QLocale::English));
    }
};

QTEST_MAIN(TestCascadingPage)
#include "test_cascading_page.moc"
