// The library's monitor window: its layout rules, the refused close, the
// start texts of the port panel and log lines from engine threads.
#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <functional>
#include <thread>

#include "Common/PortCellStyle.h"
#include "Common/ui/CTextCtrl.h"
#include "Common/ui/JigCtrl.h"
#include "engine/ui/CZentaLibDlg.h"
#include "engine/ui/GuiMonitorWindow.h"
#include "tests/Common/RecordingSink.h"

namespace {

// The state the library leaves the window in after it has made it.
void AsAfterStart(CZentaLibDlg& window) { window.SetLogView(false); }

// The strip of the same size directly to the right of `area`: for a 700 x 400 window it is (700,
// 0, 700, 400), so a view placed there shows no pixel.
QRect Outside(const QRect& area) { return QRect(area.width(), 0, area.width(), area.height()); }

// A hidden window is laid out when it is shown; a person resizes a shown one.
bool ShowAt(CZentaLibDlg& window, const QSize& size) {
    window.resize(size);
    window.Show(true);
    return QTest::qWaitForWindowExposed(&window);
}

// Ticks the panel by hand first, so the picture holds its current state without waiting for the
// panel's own timer. The fixed format keeps the images independent of the platform's pixmap
// format.
QImage Frame(CZentaLibDlg& window) {
    window.Panel()->OnTimer();
    return window.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// Null means none or more than one: a second match returns at once, so a caller that gets a window
// also knows it is the only one.
CZentaLibDlg* OnlyMonitorWindow() {
    CZentaLibDlg* found = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* window = qobject_cast<CZentaLibDlg*>(w);
        if (window && found) return nullptr;
        if (window) found = window;
    }
    return found;
}

// Runs `call` on this (the GUI) thread or on a host worker while this thread
// keeps running its events; false when the worker did not finish.
bool RunAsHost(bool fromWorker, const std::function<void()>& call) {
    if (!fromWorker) {
        call();
        return true;
    }
    std::atomic<bool> done{false};
    std::thread worker([&] {
        call();
        done = true;
    });
    // Waiting with events running matters: a call that hands work to the GUI thread and waits for
    // it would get no answer if this thread went straight to join().
    const bool finished = QTest::qWaitFor([&] { return done.load(); }, 20000);
    // Joined after a timeout too, because destroying a joinable std::thread ends the program.
    // False is therefore returned only once the call has come back.
    worker.join();
    return finished;
}

bool SaveScreenshot(CZentaLibDlg& window, const QString& name) {
    const QString folder = QStringLiteral(ZENTA_TEST_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);
    return Frame(window).save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace

// Each test makes its own windows and leaves none behind; the factory test depends on that, since
// OnlyMonitorWindow() searches all top-level widgets of the process.
class TestMonitorWindow : public QObject {
    Q_OBJECT
private slots:
    void isMadeHiddenWithItsCaptionAndAStartedPanel() {
        CZentaLibDlg window;
        QCOMPARE(window.windowTitle(), QStringLiteral("ZentaLibraryDialog"));
        QVERIFY(!window.isVisible());
        // A new window still has its log view on; tests that need the hidden state must call
        // AsAfterStart().
        QVERIFY(window.LogViewShown());
        // Compares addresses: the panel must draw the very model that PortPanel() hands out, not a
        // copy of it.
        QVERIFY(&window.Panel()->Model() == window.PortPanel());
        QVERIFY(window.PortPanel()->LaidOut());
        QVERIFY(window.PortPanel()->Dirty());
        // Nobody ticks the panel here: only its own timer clears the mark.
        QTRY_VERIFY_WITH_TIMEOUT(!window.PortPanel()->Dirty(), 1000);
    }

    void everyPortStartsWithNoSignalAndTheHostHearsIt() {
        RecordingSink host;
        CZentaLibDlg window(&host);
        std::vector<Forwarded> expected;
        for (int port = 0; port < CZentaLibDlg::kPortCount; ++port) {
            QCOMPARE(window.PortPanel()->Cell(port).brief, std::string("NO SIGNAL"));
            expected.push_back({"SetBriefText", JigModel::Key(0, port), "NO SIGNAL"});
        }
        // Compares the whole list, so a missing, extra or reordered call fails as well as a wrong
        // text.
        QVERIFY(host.Calls() == expected);
    }

    void withTheLogViewHiddenThePanelFillsTheWindow() {
        CZentaLibDlg window;
        // Gives the view some text, so that the check for an empty view below proves that hiding
        // it clears it.
        window.LogView()->AppendLine(QStringLiteral("before"));
        AsAfterStart(window);
        QVERIFY(!window.LogViewShown());
        QVERIFY(window.LogView()->toPlainText().isEmpty());
        QVERIFY(ShowAt(window, QSize(700, 400)));
        for (const QSize size : {QSize(626, 390), QSize(1000, 700), QSize(301, 151)}) {
            window.resize(size);
            // Compared straight after resize() with no events run in between, so the layout must
            // be done within the resize itself.
            QCOMPARE(window.Panel()->geometry(), window.rect());
            QCOMPARE(window.LogView()->geometry(), Outside(window.rect()));
            QVERIFY(window.LogView()->isHidden());
        }
    }

    void withTheLogViewShownTheWindowSplitsSixtyForty() {
        struct Case {
            QSize size;
            int split;
        };
        CZentaLibDlg window;
        AsAfterStart(window);
        window.LogView()->AppendLine(QStringLiteral("stale"));
        // Switching the view on clears it too: the "stale" line must be gone before new lines
        // arrive.
        window.SetLogView(true);
        QVERIFY(window.LogViewShown());
        QVERIFY(window.LogView()->toPlainText().isEmpty());
        QVERIFY(!window.LogView()->isHidden());
        QVERIFY(ShowAt(window, QSize(700, 400)));
        // The split is 60 % of the width, rounded down, and the log view takes the rest: 626 gives
        // 375.6, so 375 for the panel and 251 for the log; 301 gives 180 and 121.
        for (const Case c : {Case{QSize(1000, 500), 600}, Case{QSize(626, 390), 375}, Case{QSize(301, 80), 180}}) {
            window.resize(c.size);
            QCOMPARE(window.Panel()->geometry(), QRect(0, 0, c.split, c.size.height()));
            QCOMPARE(window.LogView()->geometry(),
                     QRect(c.split, 0, c.size.width() - c.split, c.size.height()));
        }
        window.SetLogView(false);
        // The window is still 301 x 80 from the last case; hiding the view must give the panel the
        // full width without another resize.
        QCOMPARE(window.Panel()->geometry(), window.rect());
    }

    void aWindowResizedWhileHiddenIsLaidOutWhenShown() {
        for (const bool logView : {false, true}) {
            CZentaLibDlg window;
            window.SetLogView(logView);
            QVERIFY(ShowAt(window, QSize(800, 300)));
            QCOMPARE(window.Panel()->geometry(), QRect(0, 0, logView ? 480 : 800, 300));
            QCOMPARE(window.PortPanel()->Cell(0).brief, std::string("NO SIGNAL"));
        }
    }

    void closeMinimisesAndKeepsTheWindow() {
        // On the heap because of WA_DeleteOnClose: an accepted close would delete the window,
        // which a stack object does not survive. The QPointer would then turn null.
        QPointer<CZentaLibDlg> window = new CZentaLibDlg;
        window->setAttribute(Qt::WA_DeleteOnClose);
        QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVERIFY(!window->close());
        QCoreApplication::processEvents();
        QVERIFY(!window.isNull());
        QVERIFY(window->isMinimized());
        QCOMPARE(lastClosed.count(), 0);
        // The refused close left the window alive, so the test must delete it.
        delete window.data();
    }

    void aShownMonitorWindowDoesNotKeepTheHostRunning() {
        CZentaLibDlg window;
        QWidget hostWindow;
        QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
        hostWindow.show();
        QVERIFY(ShowAt(window, QSize(400, 300)));
        // Runs only once exec() below has started, so the close happens inside the event loop.
        QTimer::singleShot(0, &hostWindow, [&hostWindow] { hostWindow.close(); });
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
        // The exit code carries the result: 0 when the signal came, 1 when the guard's second ran
        // out first. With `guard` as context the connection ends with this test and cannot stop a
        // later event loop.
        connect(qApp, &QGuiApplication::lastWindowClosed, &guard, [] { QCoreApplication::exit(0); });
        guard.start(1000);
        // Only a running event loop hears that the host's own last window closed.
        QCOMPARE(QCoreApplication::exec(), 0);
        QCOMPARE(lastClosed.count(), 1);
        QVERIFY(window.isVisible());
    }

    void logLinesFromAWorkerLandInTheViewInOrder() {
        CZentaLibDlg window;
        std::thread worker([&window] {
            for (int i = 0; i < 50; ++i) window.AppendLogLine("line " + std::to_string(i));
        });
        worker.join();
        // Handed over, not written from the worker: nothing there before the
        // GUI thread has run its events.
        QVERIFY(window.LogView()->toPlainText().isEmpty());
        QString expected;
        for (int i = 0; i < 50; ++i) expected += QStringLiteral("line %1\n").arg(i);
        // Events posted by one thread to one receiver arrive in posting order, so the text must
        // match line by line, from 0 to 49.
        QTRY_COMPARE(window.LogView()->toPlainText(), expected);
    }

    void showAndLogViewFromAWorkerAreHandedToTheGuiThread() {
        CZentaLibDlg window;
        std::thread([&window] {
            window.Show(true);
            // The thread is joined in the same statement, so both calls have returned before the
            // checks, while this thread has run no events yet.
            window.SetLogView(false);
        }).join();
        QVERIFY(!window.isVisible());
        QTRY_VERIFY(window.isVisible() && !window.LogViewShown());
        // On the GUI thread the call takes effect before it returns, so no wait is needed.
        window.Show(false);
        QVERIFY(!window.isVisible());
    }

    void theLibraryFactoryMakesAndDestroysTheWindowOnTheGuiThread() {
        for (const bool fromWorker : {false, true}) {
            // Declared before the factory and the handle, so the sink outlives the window that
            // reports to it.
            RecordingSink host;
            const Lib::MonitorWindowFactory factory = LibUi::MonitorWindowFactory(&host);
            std::unique_ptr<Lib::IMonitorWindow> handle;
            QVERIFY(RunAsHost(fromWorker, [&] { handle = factory(); }));
            QVERIFY(handle);
            QPointer<CZentaLibDlg> window = OnlyMonitorWindow();
            QVERIFY(window);
            QCOMPARE(window->thread(), qApp->thread());
            QVERIFY(handle->PortPanel() == window->PortPanel());
            QCOMPARE(int(host.Calls().size()), CZentaLibDlg::kPortCount);
            QVERIFY(RunAsHost(fromWorker, [&] { handle.reset(); }));
            // Checked without running events: the window must already be destroyed when reset()
            // returns, also when a worker called it.
            QVERIFY(window.isNull());
        }
    }

    void screenshotWithTheLogViewShown() {
        CZentaLibDlg window;
        window.SetLogView(true);
        window.resize(900, 520);
        window.Show(true);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        for (int port = 0; port < 6; ++port) window.PortPanel()->SetPortVisual(0, port, true);
        window.PortPanel()->SetBottomInfo("monitor window");
        for (int i = 0; i < 5; ++i) window.AppendLogLine("GetTestStatus(0000000" + std::to_string(i) + ")");
        QTRY_VERIFY(window.LogView()->toPlainText().count(QLatin1Char('\n')) == 5);
        const QImage image = Frame(window);
        QVERIFY(SaveScreenshot(window, QStringLiteral("monitor_window_log_view")));
        const QColor base = window.LogView()->palette().color(QPalette::Base);
        // At a width of 900 the log view starts at x = 540, so (880, 500) lies in it, 20 pixels
        // from the right and bottom edges; five lines do not reach that far down.
        QCOMPARE(QColor(image.pixel(880, 500)), base);   // log view, below its lines
        const PortCell first = window.PortPanel()->Cell(0);   // a cell without a device
        // Cell rectangles are relative to the panel; they serve as window coordinates here because
        // the panel sits at (0, 0).
        QCOMPARE(image.pixel(first.rect.x + 4, first.rect.y + 4), Jig::kNoDeviceFill);
        QVERIFY(first.rect.x + first.rect.w <= 540);   // inside the panel's 60 %
    }
};

// Supplies main() with the QApplication that widgets need. The .moc include must follow because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestMonitorWindow)
#include "test_monitor_window.moc"
