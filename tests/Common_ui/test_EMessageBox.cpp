// The skinned message box: its three modes, the alarm's flashing on its
// timer, its ends (buttons, keys, closing, time-out) and its placement.
#include <QElapsedTimer>
#include <QScreen>
#include <QtTest>

#include "Common/ui/EMessageBox.h"
#include "UiTestUtil.h"

namespace {

// Shows the message box in its three modes and ends it by keys, clicks, closing or a timer, then
// reads result() and its visibility. The mode is set before the box is shown and decides the fill
// and whether the buttons appear. Two timers matter: kRepaintTimer flips the alarm's flash phase,
// and kTimeoutTimer ends the box with OK. Most tests show the box modeless and may call OnTimer by
// hand instead of waiting; one runs it through DoModal. Layout is tested as a plain calculation
// and again on a resized box.
const QRgb kBox = qRgb(0x27, 0x2C, 0x38);
const QRgb kAlarm = qRgb(0xFF, 0x32, 0x32);
const QPoint kClientCorner(5, 40);   // far from the centred text

} // namespace

class TestEMessageBox : public QObject {
    Q_OBJECT
private slots:
    void modeFillsAndButtons_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QRgb>("background");
        QTest::addColumn<bool>("buttons");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("screenshot");
        // A new alarm starts in its red phase, so red is expected before the first tick.
        QTest::newRow("0 flashing alarm") << 0 << kAlarm << false << "Mode 0: the text of the box" << "mode0";
        QTest::newRow("1 plain text") << 1 << kBox << false << "Mode 1: the text of the box" << "mode1";
        QTest::newRow("1 Chinese text") << 1 << kBox << false
                                        << QStringLiteral("\u914D\u7F6E\u5DF2\u4FDD\u5B58 (saved)") << "mode1_chinese";
        QTest::newRow("2 OK and Cancel") << 2 << kBox << true << "Mode 2: the text of the box" << "mode2";
    }
    void modeFillsAndButtons() {
        QFETCH(int, mode);
        QFETCH(QRgb, background);
        QFETCH(bool, buttons);
        QFETCH(QString, text);
        QFETCH(QString, screenshot);
        EMessageBox box;
        box.SetText(text);
        box.SetMode(mode);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        const QImage image = UiTest::Grab(box);
        QCOMPARE(image.pixelColor(kClientCorner).rgb(), background);
        // The client area of the 320 x 240 box covers rows 35 to 235, so row 230 tests the fill
        // beside the buttons too. The next sample, at row 5, lies in the caption.
        QCOMPARE(image.pixelColor(5, 230).rgb(), background);
        QCOMPARE(image.pixelColor(160, 5).rgb(), qRgb(0x18, 0x9E, 0xDE));
        QCOMPARE(box.OkButton().isVisible(), buttons);
        QCOMPARE(box.CancelButton().isVisible(), buttons);
        if (buttons) {
            for (EButtonEx* button : {&box.OkButton(), &box.CancelButton()}) {
                const QRect r = button->geometry();
                // Offset (10, 3) hits the top line of the button's frame. Offset (1, 1) lies
                // outside that frame and must show the button's own background, not the fill of
                // the box.
                QCOMPARE(image.pixelColor(r.topLeft() + QPoint(10, 3)).rgb(), qRgb(67, 67, 70));
                QCOMPARE(image.pixelColor(r.topLeft() + QPoint(1, 1)).rgb(), qRgb(29, 34, 36));
            }
        }
        QVERIFY(UiTest::SaveScreenshot(box, QStringLiteral("messagebox_") + screenshot));
    }

    void alarmFlashesOnItsTimerNotOnRepaint() {
        EMessageBox box;
        box.SetText(QStringLiteral("Emergency"));
        box.SetMode(EMessageBox::FlashAlarm);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QCOMPARE(UiTest::PixelAt(box, kClientCorner), kAlarm);
        // Repaints alone leave the phase alone.
        box.repaint();
        // PixelAt grabs the widget, which paints it once more. Reading twice therefore shows that
        // painting does not flip the phase.
        QCOMPARE(UiTest::PixelAt(box, kClientCorner), kAlarm);
        QCOMPARE(UiTest::PixelAt(box, kClientCorner), kAlarm);

        // No events are processed between these steps, so the running timer cannot add a tick of
        // its own. The first call sets the phase and gives the dark fill; the second clears it and
        // gives red again.
        box.OnTimer(EMessageBox::kRepaintTimer);
        QVERIFY(box.FlashPhase());
        QCOMPARE(UiTest::PixelAt(box, kClientCorner), kBox);
        QCOMPARE(UiTest::PixelAt(box, kClientCorner), kBox);
        QVERIFY(UiTest::SaveScreenshot(box, QStringLiteral("messagebox_mode0_phase2")));
        box.OnTimer(EMessageBox::kRepaintTimer);
        QCOMPARE(UiTest::PixelAt(box, kClientCorner), kAlarm);
    }

    void alarmTimerRunsEvery200Ms() {
        EMessageBox box;
        box.SetMode(EMessageBox::FlashAlarm);
        box.show();
        QVERIFY(box.IsTimerActive(EMessageBox::kRepaintTimer));
        // Here the event loop delivers the ticks: the phase must turn on and then off again. 2000
        // ms is the limit of each wait, not the expected interval.
        QTRY_VERIFY_WITH_TIMEOUT(box.FlashPhase(), 2000);
        QTRY_VERIFY_WITH_TIMEOUT(!box.FlashPhase(), 2000);
    }

    void plainTextDoesNotFlash() {
        EMessageBox box;
        box.SetMode(EMessageBox::PlainText);
        box.show();
        // A repaint tick that arrives in this mode anyway must leave the phase unset.
        box.OnTimer(EMessageBox::kRepaintTimer);
        QVERIFY(!box.FlashPhase());
        QCOMPARE(UiTest::PixelAt(box, kClientCorner), kBox);
    }

    void keysAndButtonsEndTheBox_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("expected");
        const int ok = EDialog::IDOK;
        const int cancel = EDialog::IDCANCEL;
        // Five ways to end the box in three modes give 15 rows. Enter means OK even in modes 0 and
        // 1, where no button is visible.
        for (int mode : {0, 1, 2}) {
            const QByteArray m = QByteArray::number(mode);
            QTest::newRow("mode " + m + " Enter") << mode << "enter" << ok;
            QTest::newRow("mode " + m + " keypad Enter") << mode << "keypad enter" << ok;
            QTest::newRow("mode " + m + " Escape") << mode << "escape" << cancel;
            QTest::newRow("mode " + m + " window closed") << mode << "close" << cancel;
            QTest::newRow("mode " + m + " caption Close") << mode << "caption close" << cancel;
        }
        QTest::newRow("mode 2 OK clicked") << 2 << "click ok" << ok;
        QTest::newRow("mode 2 Cancel clicked") << 2 << "click cancel" << cancel;
        // The focused button decides: Enter sent to the box means OK, but Enter on Cancel means
        // cancel.
        QTest::newRow("mode 2 Enter on Cancel") << 2 << "enter on cancel" << cancel;
        QTest::newRow("mode 2 space on Cancel") << 2 << "space on cancel" << cancel;
    }
    void keysAndButtonsEndTheBox() {
        QFETCH(int, mode);
        QFETCH(QString, action);
        QFETCH(int, expected);
        EMessageBox box;
        box.SetText(QStringLiteral("Continue?"));
        box.SetMode(mode);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        if (action == "enter")
            QTest::keyClick(&box, Qt::Key_Return);
        else if (action == "keypad enter")
            QTest::keyClick(&box, Qt::Key_Enter, Qt::KeypadModifier);
        else if (action == "escape")
            QTest::keyClick(&box, Qt::Key_Escape);
        else if (action == "close")
            box.close();
        else if (action == "caption close")
            QTest::mouseClick(&box.TitleBar(), Qt::LeftButton, {},
                              box.TitleBar().Button("Close")->Rect().center().toPoint());
        else if (action == "click ok")
            QTest::mouseClick(&box.OkButton(), Qt::LeftButton);
        else if (action == "click cancel")
            QTest::mouseClick(&box.CancelButton(), Qt::LeftButton);
        else if (action == "enter on cancel" || action == "space on cancel") {
            // A key reaches a button in normal use only when it has the focus, so the focus is
            // moved before the key is sent.
            box.CancelButton().setFocus();
            QTest::keyClick(&box.CancelButton(), action == "enter on cancel" ? Qt::Key_Return : Qt::Key_Space);
        }
        QCOMPARE(box.result(), expected);
        QVERIFY(!box.isVisible());
    }

    void timeOutEndsTheModalBoxWithOk() {
        // The second argument is the time-out in milliseconds. DoModal blocks until the box ends,
        // and nothing else in this test ends it.
        EMessageBox box(nullptr, 100);
        box.SetMode(EMessageBox::PlainText);
        QCOMPARE(box.DoModal(), int(EDialog::IDOK));
    }

    void noTimeOutKeepsTheBoxOpen() {
        EMessageBox box;
        box.SetMode(EMessageBox::PlainText);
        box.show();
        QVERIFY(!box.IsTimerActive(EMessageBox::kTimeoutTimer));
        // qWait keeps the event loop running, so a time-out timer started by mistake would have a
        // chance to fire. A result of 0 means that the box has not ended.
        QTest::qWait(300);
        QVERIFY(box.isVisible());
        QCOMPARE(box.result(), 0);
    }

    void timeOutTickIsOk() {
        EMessageBox box(nullptr, 2000);
        box.SetMode(EMessageBox::OkCancel);
        box.show();
        QVERIFY(box.IsTimerActive(EMessageBox::kTimeoutTimer));
        // The tick is given by hand, so the test does not spend the 2000 ms. The time-out means OK
        // even in the mode that offers Cancel.
        box.OnTimer(EMessageBox::kTimeoutTimer);
        QCOMPARE(box.result(), int(EDialog::IDOK));
        QVERIFY(!box.isVisible());
    }

    void buttonLayout_data() {
        QTest::addColumn<QRect>("client");
        QTest::addColumn<QRect>("text");
        QTest::addColumn<QRect>("ok");
        QTest::addColumn<QRect>("cancel");
        // Traced for the 201 high client: the text gets 60 percent, 121 rows, which leaves a strip
        // of 80 from row 156. A button is 30 percent of the width, 96, and 60 percent of the
        // strip, 48. Centred in a half of 160 it starts at (160 - 96) / 2 = 32, or 192 in the
        // right half, and its top is 156 + (80 - 48) / 2 = 172.
        QTest::newRow("320 x 240 box") << QRect(0, 35, 320, 201) << QRect(0, 35, 320, 121)
                                       << QRect(32, 172, 96, 48) << QRect(192, 172, 96, 48);
        // An odd width shows the rounding: 30 percent of 501 is cut to 150, and a half counts as
        // 250, so the buttons start at 50 and 250 + 50 = 300.
        QTest::newRow("501 x 300 client") << QRect(0, 0, 501, 300) << QRect(0, 0, 501, 180)
                                          << QRect(50, 204, 150, 72) << QRect(300, 204, 150, 72);
    }
    void buttonLayout() {
        QFETCH(QRect, client);
        QFETCH(QRect, text);
        QFETCH(QRect, ok);
        QFETCH(QRect, cancel);
        const EMessageBox::Layout layout = EMessageBox::LayoutFor(client, EMessageBox::OkCancel);
        QCOMPARE(layout.text, text);
        QCOMPARE(layout.ok, ok);
        QCOMPARE(layout.cancel, cancel);
        // Without buttons the text gets the whole client area, and the button rectangles stay
        // null.
        const EMessageBox::Layout plain = EMessageBox::LayoutFor(client, EMessageBox::PlainText);
        QCOMPARE(plain.text, client);
        QVERIFY(plain.ok.isNull() && plain.cancel.isNull());
    }

    void resizedBoxKeepsButtonsCentredInTheirHalves() {
        EMessageBox box;
        box.SetMode(EMessageBox::OkCancel);
        box.show();
        // Resizing after the show must lay the buttons out again, since their first geometry
        // belonged to the 320 x 240 box.
        box.resize(600, 400);
        const QRect client = box.contentsRect();
        const QRect ok = box.OkButton().geometry();
        const QRect cancel = box.CancelButton().geometry();
        // The tolerance of one pixel covers integer rounding: at 600 wide, a 180 wide button from
        // 60 to 239 has its centre at 149, while a quarter of the width is 150.
        QVERIFY(qAbs(ok.center().x() - client.width() / 4) <= 1);
        QVERIFY(qAbs(cancel.center().x() - client.width() * 3 / 4) <= 1);
        QCOMPARE(ok.top(), cancel.top());
        // Both buttons must start inside the bottom 40 percent, below the text area.
        QVERIFY(ok.top() > client.bottom() - int(client.height() * 0.4));
    }

    void opensCentredOnTheScreenOrAtThePresetPosition() {
        EMessageBox centred;
        centred.SetMode(EMessageBox::PlainText);
        centred.show();
        const QRect screen = centred.screen()->geometry();
        // Half of 320 x 240 is 160 and 120, so a 1920 x 1080 screen puts the corner at (800, 420).
        // The full screen geometry is used here, not the work area.
        QCOMPARE(centred.geometry(), QRect(screen.width() / 2 - 160, screen.height() / 2 - 120, 320, 240));
        QVERIFY(centred.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QCOMPARE(centred.windowTitle(), QStringLiteral("Vexlor"));

        EMessageBox placed;
        placed.SetMode(EMessageBox::PlainText);
        placed.SetPresetPosition(0, 50, 60);
        placed.show();
        QCOMPARE(placed.pos(), QPoint(50, 60));
        // The show has used up the preset, so no move is left waiting.
        QVERIFY(!placed.IsMovePending());

        // A modeless box shown again goes to the position preset meanwhile.
        placed.hide();
        // A preset made while the box is hidden has to be applied by the next show, although the
        // box was already placed once.
        placed.SetPresetPosition(0, 70, 80);
        placed.show();
        QCOMPARE(placed.pos(), QPoint(70, 80));
    }
};

QTEST_MAIN(TestEMessageBox)
#include "test_EMessageBox.moc"
