// The main window bound to the fake engine library: the switch-on order, the
// close command while the configuration dialog is being handled, the engine's
// messages handed over by queued calls, keys and Start, and screenshots.
#include <QCoreApplication>
#include <QtTest>
#include <atomic>
#include <fstream>
#include <thread>
#include <vector>

#include "host/HostCallbacks.h"
#include "host/MainWindow.h"
#include "tests/Common_ui/UiTestUtil.h"
#include "tests/host/ui/FakeEngineHost.h"

using namespace host;

namespace {
// Runs the GUI's events while the fake's "dialog" is open, so a queued close
// command is handled inside KVX_SetValue if the host let it.
void RunEventsInsideTheDialog() {
    // The loop goes by elapsed time and not by one pass, so a command posted after the first pass
    // is still handled before the "dialog" returns.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 100) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}
} // namespace

// Qt Test runs initTestCase once, then init and cleanup around each test function. The fake is
// shared by the whole run, while each test makes its own window with Make.
class MainWindowTest : public QObject {
    Q_OBJECT
private:
    // Declared before the window, so on destruction the window goes first, while the fake whose
    // api it was given still exists.
    FakeEngineHost fake;
    std::unique_ptr<CKVXModuleTestPlatformDlg> window;

    // Needs an empty window pointer to replace a window cleanly: make_unique builds the new one
    // before the old one is destroyed. The screenshot loop therefore resets the pointer itself.
    void Make() {
        window = std::make_unique<CKVXModuleTestPlatformDlg>(fake.api, fake.ProgramDir(), "");
        window->InitWindow();
    }
    int IndexOf(const QStringList& calls, const QString& call) { return calls.indexOf(call); }

private slots:
    // If the library can't be loaded, Qt Test runs none of the test functions.
    void initTestCase() { QVERIFY(fake.Load()); }

    // The reset comes before the registrations, so these are the first entries of the call list
    // that registrationsAndSwitchOnInOrder compares from index 0.
    void init() {
        fake.Reset();
        RegisterHostCallbacks(fake.api);
    }
    // Also runs after a failed test. Windows that have already ended get no second OnClose.
    void cleanup() {
        if (window && !window->Ended()) window->OnClose();
        window.reset();
    }

    void registrationsAndSwitchOnInOrder() {
        Make();
        window->SwitchOn();
        const QStringList calls = fake.CallList();
        QStringList expected;
        // The names come from the host's own table, so registration must follow the table's order.
        // The calls after them are fixed by hand: message callbacks, a value, Init, and the
        // configuration dialog last.
        for (const auto& e : kTextCallbacks) expected << QStringLiteral("SetCallbackFunction %1").arg(e.name);
        expected << "SetMsgCallbackFunction PostMessage"
                 << "SetMsgCallbackFunction SendMessage"
                 << "SetSendMsgCallbackFunction SendMessageW"
                 << "SetValue VexlorDll=1"
                 << "Init test |"
                 << "SetValue DetailCfgDialog=True";
        // The prefix comparison names the first call that differs; the size comparison then
        // catches extra calls after the expected ones.
        QCOMPARE(calls.mid(0, expected.size()), expected);
        QCOMPARE(calls.size(), expected.size());
        // No dialog in the library: the grid is shown so the program can be closed.
        QVERIFY(window->isVisible());
        window->OnClose();
        QCOMPARE(fake.CallList().last(), QStringLiteral("UnInit"));
    }

    void closeCommandDuringTheDialogSwitchesOffAfterItReturned() {
        fake.SetDialog(1, &RunEventsInsideTheDialog);
        Make();
        window->SwitchOn();
        // Polls with events running, since the end may come only after SwitchOn has returned.
        QTRY_VERIFY(window->Ended());
        // UnInit must not run while the engine's KVX_SetValue is still on the stack. The close
        // taken in by the nested event loop has to wait until the dialog call is back.
        QCOMPARE(fake.UnInitInsideSetValue(), 0);
        const QStringList calls = fake.CallList();
        QCOMPARE(calls.count("UnInit"), 1);
        QVERIFY(IndexOf(calls, "UnInit") > IndexOf(calls, "SetValue DetailCfgDialog=True"));
        QVERIFY(!window->isVisible());
    }

    void textOfCodeZeroOutlivesTheEnginesBuffer() {
        Make();
        window->SwitchOn();
        // In these calls the last argument is the command code and the one before it the number
        // that goes with it. Here code 0 carries a text for the first text box.
        std::thread engine([&] {
            fake.FireMsg("PostMessage", 0, 0, kMsgHostCommand, "Device Error: Dut is out of range(Max 18)", 0, 0);
        });
        // The GUI thread handles no events while it waits here, so a callback that waited for the
        // GUI would hang the test.
        engine.join();   // the fake has freed (and overwritten) its text
        QTRY_VERIFY(window->TextBox1() != nullptr);
        QCOMPARE(window->TextBox1()->Text(), QStringLiteral("Device Error: Dut is out of range(Max 18)"));
        // Kept to show that the second text goes into the box already open: the text changes, the
        // pointer stays the same.
        EMessageBox* first = window->TextBox1();
        fake.FireMsg("PostMessage", 0, 0, kMsgHostCommand, "second", 0, 0);
        QTRY_COMPARE(window->TextBox1()->Text(), QStringLiteral("second"));
        QCOMPARE(window->TextBox1(), first);
        // Code 5 with 7 closes no box but tells the engine.
        fake.FireMsg("SendMessageW", 0, 0, kMsgHostCommand, nullptr, 7, 5);
        QTRY_VERIFY(fake.CallList().contains("SetValue DeleteModuleFilterDialog=0"));
        QVERIFY(window->TextBox1() != nullptr);
        // Code 5 with 0 is the one that closes the first text box, after which TextBox1 is null
        // again.
        fake.FireMsg("SendMessageW", 0, 0, kMsgHostCommand, nullptr, 0, 5);
        QTRY_VERIFY(window->TextBox1() == nullptr);
    }

    void warningDoesNotHoldTheEngineThread() {
        Make();
        window->SwitchOn();
        std::atomic<bool> returned{false};
        std::thread engine([&] {
            // Code 9 with 1 selects the disk space warning. The join below handles no GUI events,
            // so the call has to return before the box can appear.
            fake.FireMsg("SendMessageW", 0, 0, kMsgHostCommand, nullptr, 1, 9);
            returned = true;
        });
        engine.join();
        QVERIFY(returned);
        // The lambda runs again on each poll, because the box is made only once the queued message
        // is handled. It must be visible and not merely exist.
        QTRY_VERIFY([&] {
            for (auto* box : window->MessageBoxes())
                if (box->isVisible() && box->Text() == QStringLiteral("Disk free space isn't enough!")) return true;
            return false;
        }());
    }

    void restartCommandAndStartButton() {
        Make();
        window->SwitchOn();
        fake.FireMsg("SendMessageW", 0, 0, kMsgHostCommand, nullptr, 0, 19);
        QTRY_VERIFY(window->RestartRequested());
        // Box k stands for bit k-1: box 3 gives 4 and box 16 gives 32768, together the 32772 sent
        // by the Start button.
        for (int k = 1; k <= 16; ++k) window->UartBox(k).setChecked(k == 3 || k == 16);
        window->StartButton().click();
        QVERIFY(fake.CallList().contains("SetValue StartTest=32772"));
        // A digit key starts just its own port, whatever boxes are checked: '3' is port index 2,
        // so the mask is 1 << 2 = 4, although box 16 is checked too.
        window->HandleKey('3', false);
        QVERIFY(fake.CallList().contains("SetValue StartTest=4"));
        window->AllBox().click();   // unchecks all
        QVERIFY(!window->UartBox(3).isChecked());
        // Space takes the mask from the boxes. With all of them unchecked the command is still
        // sent, with 0.
        window->HandleKey(kKeySpace, false);
        QVERIFY(fake.CallList().contains("SetValue StartTest=0"));
        // For this message the number before the code is the state: 0 disables the Start button
        // and 1 enables it again.
        fake.FireMsg("SendMessageW", 0, 0, kMsgEnableStart, nullptr, 0, 0);
        QTRY_VERIFY(!window->StartButton().isEnabled());
        fake.FireMsg("SendMessageW", 0, 0, kMsgEnableStart, nullptr, 1, 0);
        QTRY_VERIFY(window->StartButton().isEnabled());
    }

    void confirmedJigPortChangeEndsTheWindowForARestart() {
        // The temporary stream is closed at the end of the statement, so the settings are on disk
        // before the window is made.
        std::ofstream(fake.ProgramDir() / "cfg.ini") << "[DeviceNum]\nJigMax=1\nPortMax=16\n";
        Make();
        window->SwitchOn();
        ConfigDlg& page = window->SettingsPage();
        // Stands in for the page's boxes: the first function swallows notices, the second answers
        // each question with yes. No modal box can then stop the test.
        page.SetMessageBoxes([](const QString&) {}, [](const QString&) { return true; });
        page.LoadSettings();
        page.LogDir()->setText(QStringLiteral("/var/log"));
        // Index 3 is the fourth entry and reaches the engine as DevPortNum=4.
        page.PortCombo()->setCurrentIndex(3);
        // The checks that follow don't poll, so the whole close has to happen within this click.
        page.OkButton()->click();
        QVERIFY(window->Ended());
        QVERIFY(window->RestartRequested());
        QVERIFY(window->JigPortChanged());
        const QStringList calls = fake.CallList();
        QVERIFY(calls.contains("SetValue DevPortNum=4"));
        // The new port number has to reach the engine before it is switched off, so UnInit comes
        // last.
        QCOMPARE(calls.last(), QStringLiteral("UnInit"));
    }

    void callbacksFromEightThreadsReachTheGrid() {
        Make();
        window->SwitchOn();
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < 200; ++i) {
                    // Threads start one port apart and go round all 18 ports, each about eleven
                    // times in 200 steps, so several threads meet on the same cells.
                    const int port = (t + i) % 18;
                    fake.FireText("SetPortVisual", port, i % 3 ? "true" : "false");
                    fake.FireText("SetBriefText", port, "TESTING");
                    fake.FireText("SetProgress", port, "50.000");
                    fake.FireText("SetWindowPosition", port, "");
                    fake.FireMsg("PostMessage", port, i, kMsgHostCommand, "x", 0, 6);
                }
            });
        // No GUI events are handled until all threads are done. Callbacks that waited for the GUI
        // thread would never let the join finish.
        for (auto& t : threads) t.join();
        QCoreApplication::processEvents();
        // Each thread writes the same brief, so the result doesn't depend on which one came last.
        for (int port = 0; port < 18; ++port) QCOMPARE(window->Grid().Model().Cell(port).brief, std::string("TESTING"));
        QVERIFY(fake.CallList().contains(QRegularExpression("^SetValue SetWindowPointX=-?\\d+$")));
    }

    void screenshotsOfTheMainWindowInBothLanguages() {
        for (const bool chinese : {false, true}) {
            // Set before the window is made, so that the window is built under this language.
            QLocale::setDefault(chinese ? QLocale(QLocale::Chinese, QLocale::China) : QLocale(QLocale::English));
            Make();
            window->SetShowAllowed(true);
            // SwitchOn isn't called here, so no engine makes ports visible. The model is changed
            // directly, and RefreshLayout below brings the grid in line with it.
            for (int port = 0; port < 18; ++port) window->Grid().Model().SetPortVisual(0, port, true);
            window->show();
            window->Grid().RefreshLayout();
            QTest::qWait(100);
            const QImage shot = UiTest::Grab(*window);
            // The grid's dark cells over most of the window.
            const QColor cell = shot.pixelColor(window->Grid().geometry().center());
            // Lightness runs from 0 to 255; a value under 80 in the middle of the grid means a
            // dark cell was painted there and not an empty light window.
            QVERIFY(cell.lightness() < 80);
            // A port that was made visible but never got a text shows this one.
            QCOMPARE(window->Grid().Model().Cell(17).brief, std::string("NO SIGNAL"));
            QVERIFY(UiTest::SaveScreenshot(*window, chinese ? "main_window_zh" : "main_window_en"));
            window->OnClose();
            window.reset();
        }
        // The default locale belongs to the whole process and would otherwise stay Chinese after
        // the loop.
        QLocale::setDefault(QLocale(QLocale::English));
    }
};

// Supplies main() with the application object. The moc file is included below because the Q_OBJECT
// class is defined in this source file.
QTEST_MAIN(MainWindowTest)
#include "test_main_window.moc"
