// The station settings page, the about box with the manual, and the
// work-order chooser, on the offscreen platform.
#include <sys/stat.h>

#include <QtTest>
#include <fstream>

#include "Common/ui/DocumentOpener.h"
#include "host/ConfigDlg.h"
#include "host/HostDialogs.h"
#include "platform/Profile.h"
#include "tests/Common_ui/UiTestUtil.h"

using namespace host;
namespace fs = std::filesystem;

namespace {
class StubOpener : public IDocumentOpener {
public:
    bool Open(const QString& path) override {
        opened << path;
        return true;
    }
    QStringList opened;
};
} // namespace

class DialogsTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dir;
    fs::path Program() const { return fs::path(dir.path().toStdString()); }

private slots:
    void initTestCase() { qputenv("XDG_RUNTIME_DIR", dir.path().toUtf8()); }

    void stationPageRefusesSendsAndAsks() {
        std::ofstream(Program() / "cfg.ini") << "[DeviceNum]\nJigMax=1\nPortMax=16\n[Log]\nLogDir=/var/log/z\nDataDir=/var/d\n";
        ConfigDlg page(Program());
        QStringList shown, asked;
        std::vector<std::pair<std::string, std::string>> sent;
        bool answer = false;
        page.SetEngine([](const char*) { return std::string(); },
                       [&](const char* n, const std::string& t) { sent.emplace_back(n, t); });
        page.SetMessageBoxes([&](const QString& t) { shown << t; }, [&](const QString& t) {
            asked << t;
            return answer;
        });
        page.LoadSettings();
        QCOMPARE(page.LogDir()->text(), QStringLiteral("/var/log/z"));
        QCOMPARE(page.PortCombo()->currentText(), QStringLiteral("DUT=16"));
        QVERIFY(!page.PortCombo()->isEnabled());

        page.LogDir()->setText(QStringLiteral("/var//log"));
        page.OkButton()->click();
        QCOMPARE(shown, QStringList{QString::fromUtf8(kDirCharsText)});
        QVERIFY(sent.empty());

        page.LogDir()->setText(QStringLiteral("/var/log/z"));
        page.PortCombo()->setCurrentIndex(7);
        page.OkButton()->click();   // cancelled
        QCOMPARE(asked.size(), 1);
        QVERIFY(!page.RestartRequested());
        QVERIFY(!sent.empty());
        QCOMPARE(QString::fromStdString(platform::profile::GetString(Program() / "cfg.ini", "DeviceNum", "PortMax", "")),
                 QStringLiteral("16"));
        answer = true;
        QSignalSpy restart(&page, &ConfigDlg::restartRequested);
        page.OkButton()->click();
        QCOMPARE(restart.count(), 1);
        QCOMPARE(QString::fromStdString(platform::profile::GetString(Program() / "cfg.ini", "DeviceNum", "PortMax", "")),
                 QStringLiteral("8"));
    }

    void stationPageScreenshotsInBothLanguages() {
        for (const bool chinese : {false, true}) {
            QLocale::setDefault(chinese ? QLocale(QLocale::Chinese, QLocale::China) : QLocale(QLocale::English));
            ConfigDlg page(Program());
            page.SetEngine([](const char*) { return std::string(); }, [](const char*, const std::string&) {});
            page.LoadSettings();
            page.resize(1260, 600);
            page.show();
            QTest::qWait(50);
            // The page's own background, 0x24221D.
            QCOMPARE(UiTest::PixelAt(page, QPoint(3, page.height() - 3)), QColor(0x1D, 0x22, 0x24).rgb());
            QVERIFY(UiTest::SaveScreenshot(page, chinese ? "station_page_zh" : "station_page_en"));
        }
        QLocale::setDefault(QLocale(QLocale::English));
    }

    void aboutBoxInBothLanguagesAndHelpTwice() {
        StubOpener stub;
        IDocumentOpener* previous = DocumentOpener::Install(&stub);
        for (const bool chinese : {false, true}) {
            QLocale::setDefault(chinese ? QLocale(QLocale::Chinese, QLocale::China) : QLocale(QLocale::English));
            CAboutDlg about;
            about.show();
            QTest::qWait(50);
            QCOMPARE(about.windowTitle(), chinese ? QStringLiteral("关于 ZENTA") : QStringLiteral("About ZENTA"));
            QVERIFY(about.findChildren<QLabel*>().size() >= 2);
            QVERIFY(UiTest::SaveScreenshot(about, chinese ? "about_zh" : "about_en"));

            stub.opened.clear();
            about.OnBnClickedHelp();
            QCOMPARE(stub.opened.size(), 1);
            const QString path = stub.opened.first();
            QVERIFY(path.endsWith(QStringLiteral("ZentaConfig/ZENTAUsersManual.pdf")));
            std::ofstream(path.toStdString()) << "changed";
            about.OnBnClickedHelp();
            QCOMPARE(stub.opened, QStringList({path, path}));
            QFile written(path);
            QVERIFY(written.open(QIODevice::ReadOnly));
            QCOMPARE(written.readAll(), UserManualPdf(chinese));
            struct stat st {};
            QCOMPARE(stat(path.toLocal8Bit().constData(), &st), 0);
            QCOMPARE(int(st.st_mode & 0777), 0600);
        }
        QLocale::setDefault(QLocale(QLocale::English));

        // A link in the manual's place is not followed and nothing is opened.
        const QString manual = dir.path() + QStringLiteral("/ZentaConfig/ZENTAUsersManual.pdf");
        const QString victim = dir.path() + QStringLiteral("/victim");
        std::ofstream(victim.toStdString()) << "keep";
        QFile::remove(manual);
        QVERIFY(QFile::link(victim, manual));
        stub.opened.clear();
        QVERIFY(!OpenUserManual(false));
        QVERIFY(stub.opened.isEmpty());
        QFile kept(victim);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("keep"));
        DocumentOpener::Install(previous);
    }

    void workOrderChooser() {
        QTemporaryDir orders;
        const fs::path folder = orders.path().toStdString();
        {
            CAppInitDlg chooser(folder);
            QStringList shown;
            chooser.SetMessage([&](const QString& t) { shown << t; });
            QCOMPARE(chooser.WorkOrder(), QString());
            chooser.OnOK();
            QCOMPARE(shown, QStringList{QString::fromUtf8(kOrderMissingText)});
            QCOMPARE(chooser.result(), int(EDialog::IDCANCEL));
        }
        for (const char* name : {"b.order", "A.ORDER", "c.txt"}) std::ofstream(folder / name) << "x";
        fs::create_directory(folder / "d.order");
        QCOMPARE(ListFilesByExtension(folder, QStringLiteral("order"), 1), QStringList({"A.ORDER", "b.order"}));
        QCOMPARE(ListFilesByExtension(folder, QStringLiteral("order"), 2), QStringList({"d.order"}));
        CAppInitDlg chooser(folder);
        chooser.OnOK();
        QCOMPARE(chooser.WorkOrder(), QStringLiteral("A.ORDER"));
    }
};

QTEST_MAIN(DialogsTest)
#include "test_dialogs.moc"
