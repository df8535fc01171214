// The skinned dialog base: where it opens and its show timer.
#include <QScreen>
#include <QtTest>

#include "Common/ui/EDialog.h"
#include "UiTestUtil.h"

// Tests what the dialog base does when it is shown: its size and place, its timer, its painting
// and the Escape key. Placement belongs to the first show only, while timer 0 counts ShowCounter
// down from 5 and stops at 0. One test calls OnTimer by hand to check each effect without waiting,
// and another lets the event loop run the countdown.
class TestEDialog : public QObject {
    Q_OBJECT
private slots:
    void opensAt480x320CentredOnTheWorkArea() {
        EDialog dialog;
        dialog.show();
        const QRect workArea = dialog.screen()->availableGeometry();
        QCOMPARE(dialog.size(), QSize(480, 320));
        // QRect::center rounds down for an even width: on a 1920 wide area the dialog spans 720 to
        // 1199, its centre is 959, and adding 1 gives 960.
        QCOMPARE(dialog.geometry().center().x() + 1, workArea.width() / 2);
        QCOMPARE(dialog.geometry().center().y() + 1, workArea.height() / 2);
        QVERIFY(dialog.windowFlags().testFlag(Qt::FramelessWindowHint));
    }

    void showTimerShowsTheWindowFiveTimesThenStops() {
        EDialog dialog;
        dialog.show();
        QCOMPARE(dialog.ShowCounter(), 5);
        QVERIFY(dialog.IsTimerActive(0));
        // Hidden on purpose, so that the first tick has to bring the window back. That tick leaves
        // 4, and the loop below uses them up.
        dialog.hide();
        dialog.OnTimer(0);
        QVERIFY(dialog.isVisible());
        for (int i = 0; i < 4; ++i)
            dialog.OnTimer(0);
        QCOMPARE(dialog.ShowCounter(), 0);
        QVERIFY(!dialog.IsTimerActive(0));
    }

    void showTimerRunsOnItsOwn() {
        EDialog dialog;
        dialog.show();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.IsTimerActive(0), 2000);
        QCOMPARE(dialog.ShowCounter(), 0);
    }

    void initialisationRunsOnce() {
        EDialog dialog;
        dialog.show();
        // A second round of initialisation would centre the dialog again and lose this position.
        dialog.move(10, 20);
        dialog.hide();
        dialog.show();
        QCOMPARE(dialog.pos(), QPoint(10, 20));
    }

    void clientAreaIsDarkWithAFrameBelow() {
        EDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QImage image = UiTest::Grab(dialog);
        const QRect client = dialog.contentsRect();
        // The caption takes 35 pixels at the top and the frame 4 at the bottom, leaving 281 of
        // 320. Row 319, sampled below, lies in that bottom strip.
        QCOMPARE(client, QRect(0, 35, 480, 320 - 35 - 4));
        for (const QPoint& p : {client.topLeft(), client.bottomRight(), client.center()})
            QCOMPARE(image.pixelColor(p).rgb(), qRgb(29, 34, 36));
        QCOMPARE(image.pixelColor(0, 319).rgb(), qRgb(0x27, 0x2C, 0x2E));
        QVERIFY(UiTest::SaveScreenshot(dialog, QStringLiteral("dialog")));
    }

    void escapeCancels() {
        EDialog dialog;
        dialog.show();
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QCOMPARE(dialog.result(), int(EDialog::IDCANCEL));
        QVERIFY(!dialog.isVisible());
    }
};

QTEST_MAIN(TestEDialog)
#include "test_EDialog.moc"
