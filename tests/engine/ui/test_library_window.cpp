// The engine library, loaded the way a Qt host loads it, makes its monitor
// window on the GUI thread, hidden; the named values show it and its log
// view; the engine's port updates go through its panel to the host;
// KVX_UnInit removes it again, whichever thread the host calls from.
#include <dlfcn.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QThread>
#include <QtTest>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Common/JigModel.h"
#include "Common/ui/EMessageBox.h"
#include "engine/api/ZentaLibrary.h"
#include "tests/support/LoadedLibrary.h"
#include "tools/dmwsim/PtyBoards.h"

namespace {

constexpr const char* kWindowClass = "CZentaLibDlg";
constexpr int kPortCount = 18;

struct BriefText {
    int key;
    std::string text;
};

// What the library passed to the host's "SetBriefText" callback.
class BriefRecorder {
public:
    static BriefRecorder& Get() {
        static BriefRecorder r;
        return r;
    }
    static int OnBriefText(int key, const char* text, int) {
        std::lock_guard lock(Get().m_mutex);
        Get().m_calls.push_back({key, text ? text : ""});
        return 0;
    }
    std::vector<BriefText> Take() {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_calls, {});
    }

private:
    std::mutex m_mutex;
    std::vector<BriefText> m_calls;
};

QList<QWidget*> MonitorWindows() {
    QList<QWidget*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qstrcmp(w->metaObject()->className(), kWindowClass) == 0) found.append(w);
    return found;
}

QWidget* TheMonitorWindow() {
    const QList<QWidget*> windows = MonitorWindows();
    return windows.size() == 1 ? windows.front() : nullptr;
}

// The library's open message box (its own copy of the class, so found by name;
// the layout is the one of this build).
EMessageBox* OpenMessageBox() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && qstrcmp(w->metaObject()->className(), "EMessageBox") == 0)
            return static_cast<EMessageBox*>(w);
    return nullptr;
}

QTextEdit* LogViewOf(QWidget* window) {
    const QList<QTextEdit*> views = window->findChildren<QTextEdit*>();
    return views.size() == 1 ? views.front() : nullptr;
}

QWidget* PanelOf(QWidget* window) {
    for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (qstrcmp(child->metaObject()->className(), "JigCtrl") == 0) return child;
    return nullptr;
}

bool SaveScreenshot(QWidget* window, const char* name) {
    const QString folder = QStringLiteral(ZENTA_TEST_BINARY_DIR "/screenshots");
    return QDir().mkpath(folder) &&
           window->grab().save(folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
}

// Runs `call` on a host worker thread while the GUI thread keeps running
// its events, as a host that starts the library in the background does.
int OnHostWorker(const std::function<int()>& call) {
    std::atomic<bool> done{false};
    int result = -1;
    std::thread worker([&] {
        result = call();
        done = true;
    });
    const bool finished = QTest::qWaitFor([&] { return done.load(); }, 20000);
    worker.join();
    return finished ? result : -1;
}

} // namespace

class TestLibraryWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(m_programDir.isValid() && m_deviceRoot.isValid());
        // The engine reads both while it runs; they stay set to the end.
        setenv("ZENTA_PROGRAM_DIR", QFile::encodeName(m_programDir.path()).constData(), 1);
        setenv("ZENTA_DEVICE_ROOT", QFile::encodeName(m_deviceRoot.path()).constData(), 1);
        QVERIFY2(m_lib.Load(ZENTA_LIBRARY_PATH), dlerror());
        QCOMPARE(m_lib.SetCallbackFunction("SetBriefText", &BriefRecorder::OnBriefText), KVX_OK);
    }

    void init() { BriefRecorder::Get().Take(); }

    void cleanup() {
        m_lib.UnInit();
        QVERIFY(MonitorWindows().isEmpty());
    }

    void initMakesTheWindowHiddenAndUnInitRemovesIt() {
        QVERIFY(MonitorWindows().isEmpty());
        QCOMPARE(m_lib.Init("", "PREFIX|ORDER"), KVX_OK);
        QPointer<QWidget> window = TheMonitorWindow();
        QVERIFY(window);
        QVERIFY(!window->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("ZentaLibraryDialog"));
        QCOMPARE(window->thread(), qApp->thread());
        QTextEdit* log = LogViewOf(window);
        QVERIFY(log && log->isHidden());

        // The window's panel is the engine's: its start texts reach the host.
        const std::vector<BriefText> calls = BriefRecorder::Get().Take();
        QCOMPARE(int(calls.size()), kPortCount);
        for (int port = 0; port < kPortCount; ++port) {
            QCOMPARE(calls[port].key, int(JigModel::Key(0, port)));
            QCOMPARE(calls[port].text, std::string("NO SIGNAL"));
        }

        QCOMPARE(m_lib.UnInit(), KVX_OK);
        QVERIFY(window.isNull());
        QCOMPARE(m_lib.UnInit(), KVX_OK);
    }

    void aSecondInitLeavesOneWindow() {
        QCOMPARE(m_lib.Init("", "A|B"), KVX_OK);
        QCOMPARE(m_lib.Init("", "A|B"), KVX_OK);
        QCOMPARE(MonitorWindows().size(), 1);
    }

    void valuesShowTheWindowAndFillItsLogView() {
        QCOMPARE(m_lib.Init("", "A|B"), KVX_OK);
        QWidget* window = TheMonitorWindow();
        QVERIFY(window);
        QTextEdit* log = LogViewOf(window);
        QWidget* panel = PanelOf(window);
        QVERIFY(log && panel);

        QCOMPARE(m_lib.SetValue("ShowDebugWindow", "True"), KVX_OK);
        QVERIFY(window->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->resize(900, 520);
        QCOMPARE(panel->geometry(), window->rect());

        QCOMPARE(m_lib.SetValue("DebugWindowLogEnable", "True"), KVX_OK);
        QVERIFY(!log->isHidden());
        QCOMPARE(panel->geometry(), QRect(0, 0, 540, 520));
        int keys[4] = {};
        int count = 4;
        QCOMPARE(m_lib.GetDeviceList(keys, &count), KVX_OK);
        QCOMPARE(m_lib.SetValue("SetQRCode", "QR-0001"), KVX_OK);
        QTRY_COMPARE(log->toPlainText(),
                     QStringLiteral("GetDeviceList()\nSetValue(SetQRCode,QR-0001)\nSetQrCode(QR-0001)\n"));

        QVERIFY(SaveScreenshot(window, "library_monitor_window"));

        // Turning the log off hides the view and stops the lines.
        QCOMPARE(m_lib.SetValue("DebugWindowLogEnable", "False"), KVX_OK);
        QVERIFY(log->isHidden());
        QVERIFY(log->toPlainText().isEmpty());
        QCOMPARE(m_lib.GetDeviceList(keys, &count), KVX_OK);
        QCoreApplication::processEvents();
        QVERIFY(log->toPlainText().isEmpty());

        QCOMPARE(m_lib.SetValue("ShowDebugWindow", "False"), KVX_OK);
        QVERIFY(!window->isVisible());
    }

    void aBoardThatArrivesShowsInTheWindowAndReachesTheHost() {
        dmwsim::PtyBoards boards(QFile::encodeName(m_deviceRoot.path()).toStdString());
        QCOMPARE(m_lib.SetValue("VexlorDll", "1"), KVX_OK);
        QCOMPARE(m_lib.Init("", "A|B"), KVX_OK);
        QWidget* window = TheMonitorWindow();
        QVERIFY(window);
        QWidget* panel = PanelOf(window);
        QCOMPARE(m_lib.SetValue("ShowDebugWindow", "True"), KVX_OK);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->resize(900, 520);
        const QImage empty = panel->grab().toImage();
        BriefRecorder::Get().Take();

        std::string error;
        QVERIFY2(boards.Start(1, &error), error.c_str());
        const int key = int(JigModel::Key(0, 0));
        std::vector<BriefText> calls;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const BriefText& call : BriefRecorder::Get().Take()) calls.push_back(call);
                return !calls.empty();
            }(),
            10000);
        QCOMPARE(calls.front().key, key);
        QCOMPARE(calls.front().text, std::string("READY"));
        // The window's own panel took the update (its view repaints on a timer).
        QTRY_VERIFY_WITH_TIMEOUT(panel->grab().toImage() != empty, 5000);
        SaveScreenshot(window, "library_monitor_window_board");
        QCOMPARE(m_lib.UnInit(), KVX_OK);
    }

    void initAndUnInitFromAHostWorkerUseTheGuiThread() {
        QCOMPARE(OnHostWorker([this] { return m_lib.Init("", "A|B"); }), KVX_OK);
        QPointer<QWidget> window = TheMonitorWindow();
        QVERIFY(window);
        QCOMPARE(window->thread(), qApp->thread());
        QCOMPARE(int(BriefRecorder::Get().Take().size()), kPortCount);
        QCOMPARE(OnHostWorker([this] { return m_lib.SetValue("ShowDebugWindow", "True"); }), KVX_OK);
        QTRY_VERIFY(window->isVisible());

        QCOMPARE(OnHostWorker([this] { return m_lib.UnInit(); }), KVX_OK);
        QVERIFY(window.isNull());
    }

    // A host that blocks its GUI thread until a worker's KVX_Init returns
    // gets a headless library, not a hang, and no window turns up later.
    void aBlockedGuiThreadLeavesTheLibraryHeadless() {
        int result = -1;
        std::thread worker([&] { result = m_lib.Init("", "A|B"); });
        worker.join();
        QCOMPARE(result, KVX_OK);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        QVERIFY(MonitorWindows().isEmpty());
        QVERIFY(BriefRecorder::Get().Take().empty());
        // Headless, the window values change nothing and harm nothing.
        QCOMPARE(m_lib.SetValue("ShowDebugWindow", "True"), KVX_OK);
        QCOMPARE(m_lib.SetValue("DebugWindowLogEnable", "True"), KVX_OK);
        QVERIFY(MonitorWindows().isEmpty());
    }

    // The PLC link is asked for without its plug-in, so the engine's start
    // shows a message box: on the GUI thread, modal when KVX_Init runs there;
    // from a host worker's KVX_Init it is handed over and the worker (which
    // may hold the engine's locks) does not wait for the operator.
    void engineMessageBoxesShowOnTheGuiThreadWithoutHoldingAWorker() {
        const QString cfg = m_programDir.filePath(QStringLiteral("cfg.ini"));
        std::ofstream(QFile::encodeName(cfg).constData()) << "[Log]\nCustomcomm=Yes\n";
        const QString expected = QStringLiteral("CustomComm.dll or HslCommunication.dll is miss!");

        std::atomic<bool> returned{false};
        struct Seen {
            QString text;
            int mode = -1;
            QThread* thread = nullptr;
            bool callerReturned = false;
        } seen;
        QElapsedTimer open;
        QTimer poll;
        connect(&poll, &QTimer::timeout, [&] {
            EMessageBox* box = OpenMessageBox();
            if (!box) return;
            if (!open.isValid()) {
                open.start();
                seen = {box->Text(), box->Mode(), box->thread(), false};
            }
            // A caller that waited for the box would never return while it
            // is open: give it a while, then close the box anyway.
            if (!returned && open.elapsed() < 2000) return;
            seen.callerReturned = returned;
            poll.stop();
            QTest::keyClick(box, Qt::Key_Escape);
        });

        // Asked for on the GUI thread: modal inside KVX_Init (closed at once).
        returned = true;
        poll.start(20);
        QCOMPARE(m_lib.Init("", "A|B"), KVX_OK);
        QVERIFY(!poll.isActive());
        QCOMPARE(seen.text, expected);
        QCOMPARE(seen.mode, int(EMessageBox::PlainText));
        QCOMPARE(seen.thread, qApp->thread());
        QCOMPARE(m_lib.UnInit(), KVX_OK);

        // Asked for on a host worker.
        returned = false;
        open.invalidate();
        seen = {};
        poll.start(20);
        int result = -1;
        std::thread worker([&] {
            result = m_lib.Init("", "A|B");
            returned = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(!poll.isActive(), 15000);
        worker.join();
        QCOMPARE(result, KVX_OK);
        QCOMPARE(seen.text, expected);
        QCOMPARE(seen.thread, qApp->thread());
        QVERIFY(seen.callerReturned);
        QVERIFY(QFile::remove(cfg));
    }

private:
    QTemporaryDir m_programDir;
    QTemporaryDir m_deviceRoot;
    zenta_test::LoadedLibrary m_lib;
};

QTEST_MAIN(TestLibraryWindow)
#include "test_library_window.moc"
