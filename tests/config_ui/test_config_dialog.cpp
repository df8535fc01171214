// The configuration dialog as a Qt host gets it: the engine library loaded
// by its absolute path, "DetailCfgDialog" opening the dialog modally on the
// GUI thread, driven from a timer while it runs; its Index page polling
// simulated boards on pseudo-terminals.
#include <dlfcn.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <cstdint>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "Common/MessageTable.h"
#include "engine/api/ZentaLibrary.h"
#include "tests/support/LoadedLibrary.h"
#include "tools/dmwsim/BoardModel.h"
#include "tools/dmwsim/ChipState.h"
#include "tools/dmwsim/PtyBoards.h"

namespace {

constexpr const char* kDialogClass = "ConfigUi::COffLineCfg";

struct HostMessage {
    unsigned message;
    int code;
};

// What the library sent through "SendMessageW".
class Messages {
public:
    static Messages& Get() {
        static Messages m;
        return m;
    }
    static int OnSend(int, int, unsigned message, std::intptr_t, int code) {
        std::lock_guard lock(Get().mutex_);
        Get().calls_.push_back({message, code});
        return 0;
    }
    std::vector<int> TakeCodes() {
        std::lock_guard lock(mutex_);
        std::vector<int> codes;
        for (const HostMessage& m : calls_)
            if (m.message == 1026) codes.push_back(m.code);
        calls_.clear();
        return codes;
    }

private:
    std::mutex mutex_;
    std::vector<HostMessage> calls_;
};

QString Text(int row, int language) { return QString::fromStdString(MessageText(row, language)); }

QTabWidget* TabsOf(QWidget* dialog) { return dialog->findChild<QTabWidget*>(QStringLiteral("ctl_2014")); }

// Ids are unique within a page only (1046 is a language radio on the Index
// page and a clock radio on the Basic page): the Index page's own control
// first, else the dialog's.
template <class W = QWidget>
W* Control(QWidget* dialog, int id) {
    const QString name = QStringLiteral("ctl_%1").arg(id);
    if (QTabWidget* tabs = TabsOf(dialog); tabs && tabs->widget(0))
        if (W* own = tabs->widget(0)->findChild<W*>(name)) return own;
    return dialog->findChild<W*>(name);
}

bool SaveScreenshot(QWidget* window, const QString& name) {
    const QString folder = QStringLiteral(ZENTA_TEST_BINARY_DIR "/screenshots");
    return QDir().mkpath(folder) && window->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

void Click(QWidget* widget) {
    QVERIFY(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

void ClickTab(QTabWidget* tabs, int index) {
    QTabBar* bar = tabs->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
}

QStringList ProgressLines(QWidget* dialog) {
    auto* box = Control<QPlainTextEdit>(dialog, 1234);
    return box ? box->toPlainText().split(QLatin1Char('\n')) : QStringList{};
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The Language key of a mirror file; -1 without one.
int StoredLanguage(const QString& path) {
    const QByteArray text = ReadFile(path);
    const int at = text.indexOf("<Language>");
    if (at < 0) return -1;
    return text.mid(at + 10, 1).toInt();
}

} // namespace

class TestConfigDialog : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(m_deviceRoot.isValid());
        setenv("ZENTA_DEVICE_ROOT", QFile::encodeName(m_deviceRoot.path()).constData(), 1);
        QVERIFY2(m_lib.Load(ZENTA_LIBRARY_PATH), dlerror());
        QCOMPARE(m_lib.SetSendMsgCallbackFunction("SendMessageW", &Messages::OnSend), KVX_OK);
    }

    void init() {
        m_programDir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_programDir->isValid());
        setenv("ZENTA_PROGRAM_DIR", QFile::encodeName(m_programDir->path()).constData(), 1);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(m_lib.SetValue("VexlorDll", "1"), KVX_OK);
        QCOMPARE(m_lib.Init("", "PREFIX|ORDER"), KVX_OK);
        Messages::Get().TakeCodes();
    }

    void cleanup() {
        m_lib.UnInit();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void firstStartShowsEightTabsTheFailedLoadAndAutoSaveCreatesTheFile() {
        const QString file = MirrorPath();
        QVERIFY(!QFile::exists(file));
        RunDialog([&](QWidget* dialog) {
            QCOMPARE(dialog->size(), QSize(1080, 680));
            QCOMPARE(dialog->windowTitle(), Text(52, 0));
            QTabWidget* tabs = TabsOf(dialog);
            QVERIFY(tabs);
            QCOMPARE(tabs->count(), 8);
            for (int tab = 0; tab < 8; ++tab) QCOMPARE(tabs->tabText(tab), Text(42 + tab, 0));
            QCOMPARE(ProgressLines(dialog), (QStringList{Text(51, 0), QString()}));
            // The parallel download's buttons are there and enabled.
            for (int id : {1554, 1555}) {
                auto* button = Control<QAbstractButton>(dialog, id);
                QVERIFY(button && button->isVisible() && button->isEnabled());
            }
            QVERIFY(Control(dialog, 1285));
            // No stored key: the language radio follows the interface language.
            QVERIFY(Control<QAbstractButton>(dialog, 1047)->isChecked());
            QVERIFY(Control<QAbstractButton>(dialog, 1543)->isChecked());
            Screenshots(dialog, QStringLiteral("en"));
        });
        QVERIFY(QFile::exists(file));
        QVERIFY(ReadFile(file).startsWith("<CfgIndex>"));
        QCOMPARE(StoredLanguage(file), 1);
        QCOMPARE(Messages::Get().TakeCodes(), std::vector<int>{18});
    }

    void chineseInterfaceGivesChineseTextsAndScreenshots() {
        QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
        RunDialog([&](QWidget* dialog) {
            QCOMPARE(dialog->size(), QSize(1080, 680));
            QTabWidget* tabs = TabsOf(dialog);
            QVERIFY(tabs);
            for (int tab = 0; tab < 8; ++tab) QCOMPARE(tabs->tabText(tab), Text(42 + tab, 1));
            QCOMPARE(dialog->windowTitle(), Text(52, 1));
            QCOMPARE(ProgressLines(dialog), (QStringList{Text(51, 1), QString()}));
            QVERIFY(Control<QAbstractButton>(dialog, 1046)->isChecked());
            Screenshots(dialog, QStringLiteral("zh"));
        });
        QCOMPARE(StoredLanguage(MirrorPath()), 0);
    }

    void aLargerDialogTakesTheLargeIconAndFontsAndASmallStepNothing() {
        RunDialog([&](QWidget* dialog) {
            auto* icon = dialog->findChild<QLabel*>(QStringLiteral("about_icon"));
            auto* download = Control(dialog, 1295);
            QVERIFY(icon && download);
            TabsOf(dialog)->setCurrentIndex(7);
            QTest::qWait(50);
            const int normalFont = download->font().pixelSize();
            QCOMPARE(icon->width(), 48);
            dialog->resize(1130, 710);   // under 9 %: nothing changes
            QTest::qWait(50);
            QCOMPARE(icon->width(), 48);
            QCOMPARE(download->font().pixelSize(), normalFont);
            dialog->resize(1300, 820);
            QTRY_COMPARE(icon->width(), 96);
            TabsOf(dialog)->setCurrentIndex(0);
            QTRY_VERIFY(download->font().pixelSize() > normalFont);
            TabsOf(dialog)->setCurrentIndex(7);
            QVERIFY(SaveScreenshot(dialog, QStringLiteral("config_dialog_about_large_en")));
        });
    }

    void lockDisablesExactlyTheListedControlsAndTheTabsBasicToOthers() {
        const QList<int> listed = {1203, 1292, 1293, 1543, 1297, 1261, 1528, 1308,
                                   1260, 1282, 1279, 1280, 1322, 1281, 1565};
        RunDialog([&](QWidget* dialog) {
            QWidget* index = TabsOf(dialog)->widget(0);
            std::map<QString, bool> before;
            for (QWidget* w : index->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^ctl_"))))
                before[w->objectName()] = w->isEnabled();
            QVERIFY(before.size() > listed.size());

            Click(Control(dialog, 1552));
            for (QWidget* w : index->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^ctl_")))) {
                const int id = w->objectName().mid(4).toInt();
                const bool expected = listed.contains(id) ? false : before[w->objectName()];
                QVERIFY2(w->isEnabled() == expected, qPrintable(w->objectName()));
            }
            QTabWidget* tabs = TabsOf(dialog);
            for (int tab : {1, 2, 3, 4, 5}) {
                ClickTab(tabs, tab);
                QCOMPARE(tabs->currentIndex(), 0);
            }
            for (int tab : {6, 7, 0}) {
                ClickTab(tabs, tab);
                QCOMPARE(tabs->currentIndex(), tab);
            }

            Click(Control(dialog, 1552));
            for (int id : listed) QVERIFY(Control(dialog, id)->isEnabled());
            ClickTab(tabs, 3);
            QCOMPARE(tabs->currentIndex(), 3);
            // Lock again, so the saved file holds it.
            Click(Control(dialog, 1552));
        });
        // The next opening starts locked.
        RunDialog([&](QWidget* dialog) {
            QVERIFY(Control<QAbstractButton>(dialog, 1552)->isChecked());
            for (int id : listed) QVERIFY(!Control(dialog, id)->isEnabled());
            ClickTab(TabsOf(dialog), 1);
            QCOMPARE(TabsOf(dialog)->currentIndex(), 0);
        });
    }

    void theOtherLanguageRestartsTheHostAndPersistsWithAutoSaveOff() {
        // A file with Auto Save off and no language.
        {
            QFile file(MirrorPath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("<CfgIndex>\n    <AutoSaveUI>0</AutoSaveUI>\n</CfgIndex>\n");
        }
        bool closed = false;
        RunDialog([&](QWidget* dialog) {
            QVERIFY(!Control<QAbstractButton>(dialog, 1543)->isChecked());
            Control<QAbstractButton>(dialog, 1046)->click();
            closed = !dialog->isVisible();
        });
        QVERIFY(closed);
        QCOMPARE(Messages::Get().TakeCodes(), (std::vector<int>{19, 18}));
        QCOMPARE(StoredLanguage(MirrorPath()), 0);
        QVERIFY(ReadFile(MirrorPath()).contains("<AutoSaveUI>0</AutoSaveUI>"));
        QCOMPARE(QLocale().language(), QLocale::Chinese);
    }

    void theCurrentLanguageDoesNothing() {
        bool stillOpen = false;
        RunDialog([&](QWidget* dialog) {
            Control<QAbstractButton>(dialog, 1047)->click();
            QTest::qWait(50);
            stillOpen = dialog->isVisible();
        });
        QVERIFY(stillOpen);
        QCOMPARE(Messages::Get().TakeCodes(), std::vector<int>{18});
        QCOMPARE(StoredLanguage(MirrorPath()), 1);
    }

    void indexShowsTheBoardsStatusFromConnectToNoDevice() {
        dmwsim::PtyBoards boards(QFile::encodeName(m_deviceRoot.path()).toStdString());
        std::string error;
        QVERIFY2(boards.Start(1, &error), error.c_str());
        RunDialog([&](QWidget* dialog) {
            auto* status = Control<QLabel>(dialog, 1323);
            auto* com = Control<QComboBox>(dialog, 1286);
            QVERIFY(status && com);
            QTRY_COMPARE_WITH_TIMEOUT(status->text(), Text(94, 0), 15000);
            QCOMPARE(com->count(), 1);

            // Over a pseudo-terminal the reset pulse reaches no board, so the
            // request reads the chip's own copy: clear the word in both.
            boards.Board(0)->WithChip([](dmwsim::ChipState& chip) {
                for (auto* efuse : {&chip.hx.efuse, &chip.efuse})
                    (*efuse)[dmwsim::kHxCalibrationOffset] = (*efuse)[dmwsim::kHxCalibrationOffset + 1] = 0;
            });
            Click(Control(dialog, 1287));
            QTRY_COMPARE_WITH_TIMEOUT(status->text(), Text(95, 0), 10000);

            boards.Board(0)->SetFault(dmwsim::cmd::kIspCheck, {dmwsim::FaultKind::Silence});
            Click(Control(dialog, 1287));
            QTRY_COMPARE_WITH_TIMEOUT(status->text(), Text(96, 0), 15000);

            boards.Board(0)->ClearFaults();
            boards.Unplug(0);
            QTRY_COMPARE_WITH_TIMEOUT(status->text(), Text(93, 0), 15000);
            QCOMPARE(com->count(), 0);
        });
    }

private:
    QString MirrorPath() const { return m_programDir->filePath(QStringLiteral("OfflineUICfg.xml")); }

    void Screenshots(QWidget* dialog, const QString& language) {
        // No board: the first poll says so.
        QTRY_COMPARE(Control<QLabel>(dialog, 1323)->text(), Text(93, language == QLatin1String("zh") ? 1 : 0));
        QTabWidget* tabs = TabsOf(dialog);
        // Every tab fits beside the others: no scroll buttons hide one.
        QVERIFY(tabs->tabBar()->tabRect(7).right() <= tabs->width());
        tabs->setCurrentIndex(0);
        QVERIFY(SaveScreenshot(dialog, QStringLiteral("config_dialog_index_") + language));
        tabs->setCurrentIndex(7);
        QVERIFY(SaveScreenshot(dialog, QStringLiteral("config_dialog_about_") + language));
        // The About page's icon is painted: its centre is not the page's background.
        auto* icon = dialog->findChild<QLabel*>(QStringLiteral("about_icon"));
        QVERIFY(icon);
        const QImage image = icon->grab().toImage();
        QCOMPARE(image.pixelColor(image.width() / 2, 4).green() > 90, true);
        tabs->setCurrentIndex(0);
    }

    // Opens the dialog through the library and runs `drive` once it shows;
    // the dialog is closed afterwards if drive left it open.
    void RunDialog(const std::function<void(QWidget*)>& drive) {
        bool driven = false;
        QTimer poll;
        poll.setInterval(20);
        connect(&poll, &QTimer::timeout, this, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (driven || !dialog || qstrcmp(dialog->metaObject()->className(), kDialogClass) != 0 ||
                !dialog->isVisible())
                return;
            driven = true;
            poll.stop();
            drive(dialog);
            if (dialog->isVisible()) dialog->close();
        });
        poll.start();
        QCOMPARE(m_lib.SetValue("DetailCfgDialog", "True"), KVX_OK);
        QVERIFY(driven);
    }

    QTemporaryDir m_deviceRoot;
    std::unique_ptr<QTemporaryDir> m_programDir;
    zenta_test::LoadedLibrary m_lib;
};

QTEST_MAIN(TestConfigDialog)
#include "test_config_dialog.moc"
