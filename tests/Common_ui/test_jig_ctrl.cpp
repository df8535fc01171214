// The port-status grid's view: fills, frames and text colours sampled from
// the painted grid, and mouse input reaching the model.
#include <QtTest>

#include "JigTestUtil.h"

using namespace Jig;
using JigTest::Count;

// Each test sets up a grid of a given size, writes state into its model and paints it into an
// image, then samples that image at places taken from the cell geometry. Input tests send events
// to the widget, or clicks straight to the model, and read the cell back. Fills are compared
// exactly; antialiased text and lines are mostly counted or compared with a tolerance.
class TestJigCtrl : public QObject {
    Q_OBJECT
private slots:
    void emptyGridShowsBackgroundTextAndBottomLine() {
        JigCtrl ctrl;
        JigTest::ShowPorts(ctrl, 0, 800, 500);
        const QImage img = JigTest::Frame(ctrl);
        QCOMPARE(JigTest::At(img, 5, 5), kBackground);
        // The text is looked for by its white pixels in a band across the middle, so small font
        // differences do not matter.
        QVERIFY(Count(img, QRect(0, 150, 800, 170), kWhite) > 200);   // "Input test device"
        const RectI strip = BottomStrip(800, 500);
        QVERIFY(Count(img, JigTest::ToRect(strip), kYellow) == 0);
    }

    // No state is written here, so this is how a shown port looks by default. Two opposite corners
    // prove that the fill covers the whole main area, and red must appear in the status line but
    // not in the address line.
    void noDeviceCellIsBlueWithRedStatus() {
        JigCtrl ctrl;
        JigTest::ShowPorts(ctrl, 4, 800, 500);
        const QImage img = JigTest::Frame(ctrl);
        const PortCell c = ctrl.Model().Cell(0);
        const QRect main = JigTest::ToRect(c.geometry.main);
        QCOMPARE(JigTest::At(img, main.left() + 5, main.top() + 5), kNoDeviceFill);
        QCOMPARE(JigTest::At(img, main.right() - 5, main.bottom() - 5), kNoDeviceFill);
        QCOMPARE(JigTest::At(img, c.rect.x, c.rect.y + c.rect.h / 2), kFramePen);   // outline
        QVERIFY(JigTest::CountNear(img, JigTest::ToRect(c.geometry.statusLine), kRed) > 5);
        QCOMPARE(JigTest::CountNear(img, JigTest::ToRect(c.geometry.addressLine), kRed), 0);
    }

    // "RSSI FAIL" is red because of the word inside it, while lower-case "pass" stays white: the
    // match is case-sensitive. Each row also names a colour that must not occur at all. READY
    // replaces the no-device fill with the plain background, and a new control per row keeps
    // earlier text out.
    void briefTextColourFollowsTheStateWord() {
        struct Case { const char* brief; Argb present; Argb absent; };
        const Case cases[] = {
            {"PASS", kPassGreen, kRed},
            {"RSSI FAIL", kRed, kPassGreen},
            {"NO SIGNAL", kNoSignalBlue, kRed},
            {"pass", kWhite, kPassGreen},
        };
        for (const Case& k : cases) {
            JigCtrl ctrl;
            JigTest::ShowPorts(ctrl, 4, 800, 500);
            ctrl.Model().SetExtraInfo(0, 1, 1, "READY");
            ctrl.Model().SetBriefText(0, 1, k.brief);
            const QImage img = JigTest::Frame(ctrl);
            const PortCell c = ctrl.Model().Cell(1);
            const QRect main = JigTest::ToRect(c.geometry.main);
            QCOMPARE(JigTest::At(img, main.left() + 3, main.top() + 3), kBackground);
            QVERIFY2(Count(img, main, k.present) > 100, k.brief);
            QVERIFY2(Count(img, main, k.absent) == 0, k.brief);
        }
    }

    void bottomStripIsFramedAndYellow() {
        JigCtrl ctrl;
        JigTest::ShowPorts(ctrl, 2, 800, 500);
        ctrl.Model().SetBottomInfo("Total 12  Pass 11");
        const QImage img = JigTest::Frame(ctrl);
        const RectI s = BottomStrip(800, 500);
        QCOMPARE(JigTest::At(img, s.x + s.w / 2, s.y + 2), kBottomPen);
        QCOMPARE(JigTest::At(img, s.x + 2, s.y + s.h / 2), kBottomPen);
        // Eight pixels in from the right edge is past the frame, so the strip's own background
        // shows.
        QCOMPARE(JigTest::At(img, s.x + s.w - 8, s.y + s.h / 2), kBackground);
        QVERIFY(Count(img, JigTest::ToRect(s), kYellow) > 50);
        QCOMPARE(Count(img, JigTest::ToRect(GridArea(800, 500)), kYellow), 0);
    }

    // One click takes the cell from view mode 0 to 1. The geometry read before the click is used
    // afterwards, so this relies on the main area being the same in both views.
    void detailViewFillsAndColoursAlarmLines() {
        JigCtrl ctrl;
        JigTest::ShowPorts(ctrl, 1, 600, 400);
        ctrl.Model().SetExtraInfo(0, 0, 1, "READY");
        ctrl.Model().SetDetailText(0, 0, "Download OK");
        ctrl.Model().AppendDetails(0, 0, "read timeout");
        const PortCell before = ctrl.Model().Cell(0);
        QTest::mouseClick(&ctrl, Qt::LeftButton, {}, QPoint(before.rect.x + 10, before.rect.y + 10));
        QCOMPARE(ctrl.Model().Cell(0).viewMode, 1);
        const QImage img = JigTest::Frame(ctrl);
        const QRect main = JigTest::ToRect(before.geometry.main);
        QCOMPARE(JigTest::At(img, main.left() + 3, main.bottom() - 3), kDetailFill);
        // The line height comes from the measurer with the same width and size 15, so the second
        // rectangle lies exactly one line lower. "timeout" must turn that line red without
        // affecting the first.
        const int lineH = int(QtTextMeasurer().LineHeight("Download OK", main.width(), 15));
        const QRect first(main.left(), main.top(), main.width(), lineH);
        const QRect second = first.translated(0, lineH);
        QVERIFY(JigTest::CountNear(img, first, kWhite, 60) > 10);
        QCOMPARE(JigTest::CountNear(img, first, kRed), 0);
        QVERIFY(JigTest::CountNear(img, second, kRed) > 10);
    }

    void splitViewDrawsItsLines() {
        JigCtrl ctrl;
        JigTest::ShowPorts(ctrl, 1, 600, 400);
        // Each click advances the view mode by one, so three lead from 0 to 3. With a single port,
        // (10, 10) is inside its cell.
        for (int i = 0; i < 3; ++i) ctrl.Model().Click(10, 10);
        QCOMPARE(ctrl.Model().Cell(0).viewMode, 3);
        ctrl.Model().SetPortBottomInfo(0, 0, "BD 11:22:33:44:55:66");
        const QImage img = JigTest::Frame(ctrl);
        const RectF m = ctrl.Model().Cell(0).geometry.main;
        const LineF v = SplitVerticalLine(m);
        QVERIFY(JigTest::Distance(JigTest::At(img, int(v.x1), int((v.y1 + v.y2) / 2)), kSplitPen) < 8);
        QVERIFY(JigTest::CountNear(img, JigTest::ToRect(SplitBottomArea(m)), kYellow) > 10);
    }

    void testingShowsTheProgressRing() {
        JigCtrl ctrl;
        JigTest::ShowPorts(ctrl, 1, 600, 400);
        ctrl.Model().SetExtraInfo(0, 0, 1, "READY");
        ctrl.Model().SetBriefText(0, 0, "TESTING");
        ctrl.Model().SetProgress(0, 0, 0.75f);
        const QImage img = JigTest::Frame(ctrl);
        const QRect main = JigTest::ToRect(ctrl.Model().Cell(0).geometry.main);
        QVERIFY(Count(img, main, kRingProgress) > 50);
        QVERIFY(Count(img, main, kWhite) > 50);
        // Nothing was written since the frame was painted, so the true result comes from the
        // ring's animation alone.
        QVERIFY2(ctrl.OnTimer(), "a running test keeps the ring moving");
    }

    // The wait runs the event loop, so the control's own timer can pick up the change. With no
    // test running, the next tick must then report that there is nothing to paint.
    void timerPaintsUpdatesFromTheModel() {
        JigCtrl ctrl;
        JigTest::ShowPorts(ctrl, 1, 400, 300);
        ctrl.Model().SetExtraInfo(0, 0, 1, "READY");
        const RectF m = ctrl.Model().Cell(0).geometry.main;
        QTRY_COMPARE_WITH_TIMEOUT(QRgb(ctrl.grab().toImage().pixel(int(m.x) + 4, int(m.y) + 4)), kBackground, 2000);
        QVERIFY2(!ctrl.OnTimer(), "nothing changed since the last tick");
    }

    void wheelScrollsTheCellUnderTheCursor() {
        JigCtrl ctrl;
        JigTest::ShowPorts(ctrl, 1, 400, 300);
        ctrl.Model().Click(10, 10);
        for (int i = 0; i < 40; ++i) ctrl.Model().AppendDetails(0, 0, "line " + std::to_string(i));
        ctrl.OnTimer();
        const int first = ctrl.Model().Cell(0).firstDetail;
        QVERIFY(first > 0);
        SendWheel(ctrl, QPoint(20, 20), 120);
        QCOMPARE(ctrl.Model().Cell(0).firstDetail, first - 1);
        SendWheel(ctrl, QPoint(20, 20), -120);
        QCOMPARE(ctrl.Model().Cell(0).firstDetail, first);
        SendWheel(ctrl, QPoint(20, 290), 120);   // over the bottom strip: no cell
        QCOMPARE(ctrl.Model().Cell(0).firstDetail, first);
    }

private:
    // Only the angle delta is filled in. sendEvent() handles the event before it returns, so the
    // caller can read the model straight away.
    static void SendWheel(JigCtrl& ctrl, QPoint at, int delta) {
        QWheelEvent e(at, ctrl.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(&ctrl, &e);
    }
};

QTEST_MAIN(TestJigCtrl)
#include "test_jig_ctrl.moc"
