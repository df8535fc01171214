// ShowMessageBox with the Qt notifier: a plain-text skinned box on the GUI
// thread, also when asked from a worker thread, which waits for it.
#include <atomic>
#include <thread>

#include <QApplication>
#include <QtTest>

#include "Common/Notifier.h"
#include "Common/ui/EMessageBox.h"
#include "Common/ui/QtNotifier.h"

namespace {

// Returns the first visible message box among the top-level widgets, or null when there is none.
// The visibility check matters because a closed box stays in that list until it is destroyed. It
// touches widgets, so it belongs on the GUI thread.
EMessageBox* OpenBox() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<EMessageBox*>(widget);
        if (box && box->isVisible())
            return box;
    }
    return nullptr;
}

} // namespace

class TestQtNotifier : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        InstallQtNotifier();
        QVERIFY(dynamic_cast<QtUserNotifier*>(GetUserNotifier()) != nullptr);
    }
    void cleanupTestCase() { SetUserNotifier(nullptr); }

    // ShowMessageBox() blocks until the box closes, so the timer is armed first and fires inside
    // the box's own event loop, where it reads the box and presses Return. The three bytes are the
    // UTF-8 form of U+2713, so the text must be decoded as UTF-8.
    void guiThreadBoxIsPlainTextAndModal() {
        QString seenText;
        int seenMode = -1;
        bool seenModal = false;
        QTimer::singleShot(50, [&] {
            EMessageBox* box = OpenBox();
            QVERIFY(box);
            seenText = box->Text();
            seenMode = box->Mode();
            seenModal = box->isModal();
            QTest::keyClick(box, Qt::Key_Return);
        });
        ShowMessageBox("Saved \xE2\x9C\x93", 0);
        QCOMPARE(seenText, QStringLiteral("Saved \u2713"));
        QCOMPARE(seenMode, int(EMessageBox::PlainText));
        QVERIFY(seenModal);
        QVERIFY(!OpenBox());
    }

    // A non-zero second argument closes the box without input; the other tests pass 0 and press a
    // key.
    void timeOutClosesTheBox() {
        ShowMessageBox("closes by itself", 100);
        QVERIFY(!OpenBox());
    }

    void workerThreadWaitsForTheBoxOnTheGuiThread() {
        std::atomic<bool> returned{false};
        // Starts as true, so the test passes only if the poll really saw the box open and the
        // worker still waiting.
        bool returnedWhileOpen = true;
        QThread* boxThread = nullptr;
        QString seenText;
        // The box runs its own event loop; look at it from a timer inside that loop.
        QTimer poll;
        int openTicks = 0;
        connect(&poll, &QTimer::timeout, [&] {
            EMessageBox* box = OpenBox();
            if (!box)
                return;
            // The first tick only records; the flag is read a tick later, which gives a worker
            // that does not wait the time to return.
            if (++openTicks == 1) {
                boxThread = box->thread();
                seenText = box->Text();
                return;
            }
            returnedWhileOpen = returned.load();
            poll.stop();
            QTest::keyClick(box, Qt::Key_Escape);
        });
        poll.start(20);
        std::thread worker([&] {
            ShowMessageBox("from a worker", 0);
            returned = true;
        });
        // This wait runs the GUI event loop, which the worker's box needs. Joining first would
        // block both threads for good.
        QTRY_VERIFY(returned.load());
        worker.join();
        QCOMPARE(boxThread, QThread::currentThread());
        QCOMPARE(seenText, QStringLiteral("from a worker"));
        QVERIFY(!returnedWhileOpen);
        QVERIFY(!OpenBox());
    }
};

QTEST_MAIN(TestQtNotifier)
#include "test_QtNotifier.moc"
