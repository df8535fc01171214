// The skinned push button: its frame in each state, the leave check and
// keyboard clicks.
#include <QSignalSpy>
#include <QtTest>

#include "Common/ui/EButtonEx.h"
#include "UiTestUtil.h"

namespace {

// Puts the skinned button in a small host window, sends it mouse and key events, and compares
// GetState with the frame colour found in a grabbed image. Hover is entered by moving the cursor
// and ends either on a leave event or through the button's own check of the cursor position; both
// ways out are tested. The click tests count the clicked signal and follow the checked flag.
const QRgb kBack = qRgb(29, 34, 36);
const QRgb kNormalFrame = qRgb(67, 67, 70);
const QRgb kHoverFrame = qRgb(21, 160, 245);

// The window owns the button as its child, so the raw pointer is valid for the life of the Host
// and must not be deleted. The constructor does not wait for the window to appear; tests that read
// pixels wait for exposure themselves.
struct Host {
    QWidget window;
    EButtonEx* button;
    Host() {
        window.resize(200, 80);
        button = new EButtonEx(QStringLiteral("Start"), &window);
        button->setGeometry(20, 20, 120, 40);
        window.show();
    }
};

// Two moves: a move to where the cursor already is is not delivered.
void HoverAt(EButtonEx& b, const QPoint& point) {
    // The offset of one pixel guarantees a change of position even if an earlier test left the
    // cursor at this very point.
    QTest::mouseMove(&b, point + QPoint(1, 1));
    QTest::mouseMove(&b, point);
}

// Stands in for a window system that misses a leave.
class EatLeave : public QObject {
public:
    // Returning true stops the event before the button sees it; other event types pass through
    // unchanged.
    bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::Leave; }
};

} // namespace

class TestEButtonEx : public QObject {
    Q_OBJECT
private slots:
    void frameFollowsTheState_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("expectedState");
        QTest::addColumn<QRgb>("frame");
        QTest::newRow("normal") << "normal" << int(EButtonEx::Normal) << kNormalFrame;
        QTest::newRow("hover") << "hover" << int(EButtonEx::Hover) << kHoverFrame;
        // Pressed has the same frame colour as hover, so only GetState tells the two apart.
        QTest::newRow("pressed") << "pressed" << int(EButtonEx::Pressed) << kHoverFrame;
        // A disabled button reports Normal; there is no separate state for it.
        QTest::newRow("disabled") << "disabled" << int(EButtonEx::Normal) << kNormalFrame;
    }
    void frameFollowsTheState() {
        QFETCH(QString, state);
        QFETCH(int, expectedState);
        QFETCH(QRgb, frame);
        Host host;
        EButtonEx& b = *host.button;
        QVERIFY(QTest::qWaitForWindowExposed(&host.window));
        // The owner's colour shows only until the state decides.
        b.SetFrameColor(QColor(0x43, 0x43, 0x46));
        if (state == "disabled")
            b.setEnabled(false);
        // The disabled row is hovered too, which shows that cursor moves do not light a disabled
        // button.
        if (state != "normal")
            HoverAt(b, QPoint(60, 20));
        if (state == "pressed")
            QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(60, 20));
        QCOMPARE(b.GetState(), expectedState);
        const QImage image = UiTest::Grab(b);
        // The frame line runs 3 pixels inside the widget. For the 120 x 40 button the four samples
        // are (60, 3), (3, 20), (116, 20) and (60, 36), one on each side.
        QCOMPARE(image.pixelColor(60, 3).rgb(), frame);             // top edge, 3 in
        QCOMPARE(image.pixelColor(3, 20).rgb(), frame);             // left edge
        QCOMPARE(image.pixelColor(b.width() - 4, 20).rgb(), frame); // right edge
        QCOMPARE(image.pixelColor(60, b.height() - 4).rgb(), frame);
        QCOMPARE(image.pixelColor(1, 1).rgb(), kBack);               // outside the frame
        QCOMPARE(image.pixelColor(6, 6).rgb(), kBack);               // inside it
        QVERIFY(UiTest::SaveScreenshot(b, QStringLiteral("button_") + state));
        // Balances the press, so that no mouse button counts as held when the next row starts.
        if (state == "pressed")
            QTest::mouseRelease(&b, Qt::LeftButton, {}, QPoint(60, 20));
    }

    void roundedFrameLeavesTheCornersOpen() {
        Host host;
        EButtonEx& b = *host.button;
        b.SetFrameShape(EButtonEx::RoundRect);
        QVERIFY(QTest::qWaitForWindowExposed(&host.window));
        const QImage image = UiTest::Grab(b);
        QCOMPARE(image.pixelColor(60, 3).rgb(), kNormalFrame);
        // A square frame would have its corner at (3, 3); the rounded one leaves the background
        // there.
        QCOMPARE(image.pixelColor(3, 3).rgb(), kBack);
        QVERIFY(UiTest::SaveScreenshot(b, QStringLiteral("button_rounded")));
    }

    void leaveCheckReturnsToNormalWithoutALeaveEvent() {
        Host host;
        EButtonEx& b = *host.button;
        QVERIFY(QTest::qWaitForWindowExposed(&host.window));
        HoverAt(b, QPoint(60, 20));
        QCOMPARE(b.GetState(), int(EButtonEx::Hover));
        // Calling the check by hand must not end the hover while the cursor is over the button.
        b.CheckCursor();   // cursor still inside
        QCOMPARE(b.GetState(), int(EButtonEx::Hover));
        // The cursor jumps far off and the leave is lost.
        EatLeave eatLeave;
        // The filter has to be in place before the cursor jumps, or the leave could reach the
        // button and end the hover by the ordinary way.
        b.installEventFilter(&eatLeave);
        QCursor::setPos(b.mapToGlobal(QPoint(500, 500)));
        QCoreApplication::processEvents();
        // Still hovering after the events are processed proves that the leave was swallowed. The
        // return to Normal must then come from the button's own check, which gets up to one
        // second.
        QCOMPARE(b.GetState(), int(EButtonEx::Hover));
        QTRY_COMPARE_WITH_TIMEOUT(b.GetState(), int(EButtonEx::Normal), 1000);
        QCOMPARE(UiTest::Grab(b).pixelColor(60, 3).rgb(), kNormalFrame);
    }

    void leaveEventReturnsToNormal() {
        Host host;
        EButtonEx& b = *host.button;
        HoverAt(b, QPoint(60, 20));
        QEvent leave(QEvent::Leave);
        // The cursor has not moved away, so the state can only change because of the event.
        QCoreApplication::sendEvent(&b, &leave);
        QCOMPARE(b.GetState(), int(EButtonEx::Normal));
    }

    void keyboardClickKeepsTheDrawnState() {
        Host host;
        EButtonEx& b = *host.button;
        QSignalSpy clicked(&b, &QAbstractButton::clicked);
        b.setFocus();
        // Space clicks on release, and keyClick sends both press and release, hence exactly one
        // signal. The drawn state follows the mouse and stays Normal.
        QTest::keyClick(&b, Qt::Key_Space);
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(b.GetState(), int(EButtonEx::Normal));
    }

    void mouseClickFromHoverClicks() {
        Host host;
        EButtonEx& b = *host.button;
        QSignalSpy clicked(&b, &QAbstractButton::clicked);
        HoverAt(b, QPoint(60, 20));
        QCOMPARE(b.GetState(), int(EButtonEx::Hover));
        QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(60, 20));
        QCOMPARE(clicked.count(), 1);
    }

    void togglingButtonFlipsCheckedOnEachPress_data() {
        QTest::addColumn<bool>("push");
        QTest::addColumn<bool>("toggle");
        QTest::addColumn<bool>("checkedAfterOne");
        // The push button setting wins over toggle: with both on, a click does not leave the
        // button checked.
        QTest::newRow("push button") << true << true << false;
        QTest::newRow("toggling") << false << true << true;
        QTest::newRow("neither") << false << false << false;
    }
    void togglingButtonFlipsCheckedOnEachPress() {
        QFETCH(bool, push);
        QFETCH(bool, toggle);
        QFETCH(bool, checkedAfterOne);
        Host host;
        EButtonEx& b = *host.button;
        b.SetPushButton(push);
        b.SetToggle(toggle);
        HoverAt(b, QPoint(60, 20));
        QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(60, 20));
        QCOMPARE(b.IsChecked(), checkedAfterOne);
        HoverAt(b, QPoint(70, 20));
        QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(61, 20));
        // A second click takes the toggling button back to unchecked, and the other two never left
        // it, so one expected value serves the three rows.
        QCOMPARE(b.IsChecked(), false);
    }
};

QTEST_MAIN(TestEButtonEx)
#include "test_EButtonEx.moc"
