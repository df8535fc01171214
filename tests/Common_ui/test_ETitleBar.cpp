// The skinned caption on a dialog: its colours and buttons, moving the window
// by the caption and toggling it between the work area and its old place.
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

#include "Common/ui/EDialog.h"
#include "Common/ui/ETitleBar.h"
#include "UiTestUtil.h"

// Synthetic mouse events drive the caption, mostly through the EDialog that carries it, and the
// outcome is judged by button states, window geometry and sampled pixels. Each test builds its own
// objects, so none relies on what another left behind. Tests that click or sample pixels first
// wait until the window is exposed. Button positions are read from the bar at run time, while the
// caption, tab and logo points are fixed coordinates that must change along with the layout.
class TestETitleBar : public QObject {
    Q_OBJECT

    static QPoint ButtonCentre(ETitleBar& bar, const char* name) {
        // Rect() is in the bar's own coordinates, the same ones QTest takes for an event sent to
        // the bar. A button at (370, 7) of 18 x 18 gives (379, 16).
        return bar.Button(QLatin1String(name))->Rect().center().toPoint();
    }
    // One pixel inside the corner lies on the button but away from its glyph, so this point shows
    // the fill colour alone.
    static QPoint ButtonCorner(ETitleBar& bar, const char* name) {
        return bar.Button(QLatin1String(name))->Rect().topLeft().toPoint() + QPoint(1, 1);
    }
    // A point of the caption with nothing drawn on it.
    static QPoint EmptyCaption(ETitleBar& bar) { return QPoint(bar.width() / 2, 4); }

private slots:
    void attachToNoWindowFails() {
        ETitleBar bar;
        QVERIFY(!bar.Attach(nullptr));
        QVERIFY(bar.AttachedWindow() == nullptr);
    }

    // QMargins lists left, top, right, bottom: attaching takes 35 pixels above and 4 below and
    // leaves the sides at 0. The two border widths are left and right, and their effect is checked
    // after RecalcFrame(). The bar is declared after the window, so it is destroyed first.
    void attachReservesCaptionAndBottomBorder() {
        QWidget window;
        ETitleBar bar;
        QVERIFY(bar.Attach(&window));
        QCOMPARE(window.contentsMargins(), QMargins(0, 35, 0, 4));
        QVERIFY(window.windowFlags().testFlag(Qt::FramelessWindowHint));
        QCOMPARE(ETitleBar::FromWindow(&window), &bar);
        bar.SetBorderWidths(3, 5);
        bar.RecalcFrame();
        QCOMPARE(window.contentsMargins(), QMargins(3, 35, 5, 4));
    }

    // The three 18-pixel squares are placed from the right edge in steps of 25, which leaves gaps
    // of 7 and a right margin of 12. In a bar 400 wide, Close starts at 370, Max at 345 and Min at
    // 320.
    void captionButtonsSitAtTheRightEdge() {
        EDialog dialog;
        dialog.show();
        ETitleBar& bar = dialog.TitleBar();
        QCOMPARE(bar.width(), dialog.width());
        QCOMPARE(bar.Button("Close")->Rect(), QRectF(dialog.width() - 30, 7, 18, 18));
        QCOMPARE(bar.Button("Max")->Rect(), QRectF(dialog.width() - 55, 7, 18, 18));
        QCOMPARE(bar.Button("Min")->Rect(), QRectF(dialog.width() - 80, 7, 18, 18));
    }

    // The colours are exact, so a sample point must not touch text, a glyph or a blended edge.
    void captionFrameAndClientColours_data() {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QRgb>("expected");
        QTest::newRow("caption") << "caption" << qRgb(0x18, 0x9E, 0xDE);
        QTest::newRow("accent bar") << "accent" << qRgb(0x15, 0xA0, 0xF5);
        QTest::newRow("bottom frame") << "bottom" << qRgb(0x27, 0x2C, 0x2E);
        QTest::newRow("client") << "client" << qRgb(29, 34, 36);
    }
    void captionFrameAndClientColours() {
        QFETCH(QString, where);
        QFETCH(QRgb, expected);
        EDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const int w = dialog.width();
        const int h = dialog.height();
        // The caption row keeps this default point, and the other rows replace it. y = 34 is the
        // last row of the 35-pixel caption, and h - 2 falls inside the 4-pixel bottom margin.
        QPoint point(w / 2, 4);
        if (where == "accent")
            point = QPoint(w / 2, 34);
        else if (where == "bottom")
            point = QPoint(w / 2, h - 2);
        else if (where == "client")
            point = QPoint(w / 2, h / 2);
        QCOMPARE(UiTest::PixelAt(dialog, point), expected);
    }

    // The offset must land on a pixel the glyph covers completely, or the exact white comparison
    // fails. Close and Min are sampled at their centre (9, 9), Max nearer its left side at (4, 9).
    void hoveredCaptionButtonTurnsGrey_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QPoint>("glyphOffset");   // from the button's top-left
        QTest::newRow("Close") << "Close" << QPoint(9, 9);
        QTest::newRow("Max") << "Max" << QPoint(4, 9);
        QTest::newRow("Min") << "Min" << QPoint(9, 9);
    }
    // Goes through normal, hover and normal again. At rest the button's fill equals the caption
    // colour, so the same corner pixel shows both the change and the way back.
    void hoveredCaptionButtonTurnsGrey() {
        QFETCH(QString, button);
        QFETCH(QPoint, glyphOffset);
        const QByteArray name = button.toLatin1();
        EDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        ETitleBar& bar = dialog.TitleBar();
        const QPoint corner = ButtonCorner(bar, name.constData());
        QCOMPARE(UiTest::PixelAt(bar, corner), qRgb(0x18, 0x9E, 0xDE));

        QTest::mouseMove(&bar, ButtonCentre(bar, name.constData()));
        QCOMPARE(bar.Button(button)->GetState(), int(EButton::Hover));
        QCOMPARE(UiTest::PixelAt(bar, corner), qRgb(0x63, 0x63, 0x64));
        // The glyph is drawn in white over the button.
        const QPoint glyph = bar.Button(button)->Rect().topLeft().toPoint() + glyphOffset;
        QCOMPARE(UiTest::PixelAt(bar, glyph), qRgb(255, 255, 255));

        // This point is still on the bar, so the reset has to come from handling the move itself;
        // the Leave event has its own test below.
        QTest::mouseMove(&bar, EmptyCaption(bar));
        QCOMPARE(bar.Button(button)->GetState(), int(EButton::Normal));
        QCOMPARE(UiTest::PixelAt(bar, corner), qRgb(0x18, 0x9E, 0xDE));
    }

    // Once the pointer is off the bar no further move arrives there, so the hover must be cleared
    // by the Leave event. sendEvent() delivers it before returning, so the state can be checked at
    // once.
    void leavingTheCaptionResetsHover() {
        EDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        ETitleBar& bar = dialog.TitleBar();
        QTest::mouseMove(&bar, ButtonCentre(bar, "Close"));
        QCOMPARE(bar.Button("Close")->GetState(), int(EButton::Hover));
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&bar, &leave);
        QCOMPARE(bar.Button("Close")->GetState(), int(EButton::Normal));
    }

    // The spy is connected before the dialog is shown, so it counts each finished() signal. One
    // click must give exactly one signal, the cancel result and a hidden dialog.
    void closeButtonCancelsTheDialog() {
        EDialog dialog;
        QSignalSpy finished(&dialog, &QDialog::finished);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTest::mouseClick(&dialog.TitleBar(), Qt::LeftButton, {}, ButtonCentre(dialog.TitleBar(), "Close"));
        QCOMPARE(finished.count(), 1);
        QCOMPARE(dialog.result(), int(EDialog::IDCANCEL));
        QVERIFY(!dialog.isVisible());
    }

    void minButtonMinimisesTheWindow() {
        EDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTest::mouseClick(&dialog.TitleBar(), Qt::LeftButton, {}, ButtonCentre(dialog.TitleBar(), "Min"));
        // The window system may report the minimised state later, so this polls instead of
        // checking once.
        QTRY_VERIFY(dialog.isMinimized());
    }

    // Positions are relative to the bar, which has travelled with the window by the time of the
    // release. The same local point is then further away on the screen, yet the total shift must
    // stay (40, 25): the release may not add a second one.
    void dragOnTheCaptionMovesTheWindow() {
        EDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        ETitleBar& bar = dialog.TitleBar();
        const QPoint before = dialog.pos();
        const QPoint start = EmptyCaption(bar);
        QTest::mousePress(&bar, Qt::LeftButton, {}, start);
        QTest::mouseMove(&bar, start + QPoint(40, 25));
        QTest::mouseRelease(&bar, Qt::LeftButton, {}, start + QPoint(40, 25));
        QCOMPARE(dialog.pos(), before + QPoint(40, 25));
        // Without the button held the window stays put.
        QTest::mouseMove(&bar, start);
        QCOMPARE(dialog.pos(), before + QPoint(40, 25));
    }

    void toggleFillsWorkAreaAndRestores_data() {
        QTest::addColumn<bool>("byMaxButton");
        QTest::newRow("double click on the caption") << false;
        QTest::newRow("Max button") << true;
    }
    // Both ways of toggling must give the same result. The old geometry is read before the first
    // toggle, as it is what the second one has to bring back, and the work area is that of the
    // screen the dialog is on.
    void toggleFillsWorkAreaAndRestores() {
        QFETCH(bool, byMaxButton);
        EDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        ETitleBar& bar = dialog.TitleBar();
        const QRect original = dialog.geometry();
        const QRect workArea = dialog.screen()->availableGeometry();
        // The Max button's centre is looked up on each call, because the first toggle changes the
        // bar's width and the button moves with the right edge. A stored point would miss it the
        // second time.
        auto toggle = [&] {
            if (byMaxButton)
                QTest::mouseClick(&bar, Qt::LeftButton, {}, ButtonCentre(bar, "Max"));
            else
                QTest::mouseDClick(&bar, Qt::LeftButton, {}, EmptyCaption(bar));
        };
        toggle();
        QCOMPARE(dialog.geometry(), workArea);
        QVERIFY(bar.IsMaximized());
        // The button holds a maximised flag of its own, which must agree with the bar's. The
        // static_cast is unchecked and relies on "Max" being an EBtnMax.
        QVERIFY(static_cast<EBtnMax*>(bar.Button("Max"))->IsMaximized());
        QCOMPARE(bar.width(), workArea.width());
        toggle();
        QCOMPARE(dialog.geometry(), original);
        QVERIFY(!bar.IsMaximized());
        QVERIFY(!static_cast<EBtnMax*>(bar.Button("Max"))->IsMaximized());
    }

    // The same pixel is read before and after setting the logo. The image is one solid red, so the
    // expected colour does not depend on which part of it lands there.
    void logoIsDrawnOnlyWhenThereIsOne() {
        EDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        ETitleBar& bar = dialog.TitleBar();
        QVERIFY(!bar.HasLogo());
        QCOMPARE(UiTest::PixelAt(bar, QPoint(16, 8)), qRgb(0x18, 0x9E, 0xDE));
        QImage logo(32, 32, QImage::Format_ARGB32);
        logo.fill(QColor(255, 0, 0));
        bar.SetLogo(logo);
        QCOMPARE(UiTest::PixelAt(bar, QPoint(16, 8)), qRgb(255, 0, 0));
    }

    // Tabs start at x = 150 and are 80 wide: the first covers 150 to 230, the second 230 to 310,
    // 160 in total. The first one added starts as the active one. The pages are declared after the
    // dialog, so they are destroyed first and leave its child list before it deletes its children.
    void clickOnATabActivatesItsWindow() {
        EDialog dialog;
        QWidget mainPage(&dialog);
        QWidget configPage(&dialog);
        configPage.hide();
        ETitleBar& bar = dialog.TitleBar();
        bar.SetTabLayout(150, 80);
        bar.AddTab(QStringLiteral("Main"), &mainPage);
        bar.AddTab(QStringLiteral("Config"), &configPage);
        bar.AddTab(QString(), &configPage);         // no name: ignored
        bar.AddTab(QStringLiteral("None"), nullptr); // no window: ignored
        QCOMPARE(int(bar.Tabs().Tabs().size()), 2);
        QCOMPARE(bar.Tabs().TotalWidth(), 160.0);
        QCOMPARE(bar.Tabs().ActiveIndex(), 0);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The active tab is filled, widened by the strip's padding.
        QCOMPARE(UiTest::PixelAt(bar, QPoint(150 - 2, 4)), qRgb(0x31, 0x36, 0x38));
        // The active tab's fill reaches a little past 230, so the inactive one is sampled well
        // inside, at 242.
        QCOMPARE(UiTest::PixelAt(bar, QPoint(232 + 10, 4)), qRgb(0x18, 0x9E, 0xDE));

        // (270, 15) is the middle of the second tab. The click must both move the active fill and
        // show the page that was hidden.
        QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(230 + 40, 15));
        QCOMPARE(bar.Tabs().ActiveIndex(), 1);
        QVERIFY(configPage.isVisible());
        QCOMPARE(UiTest::PixelAt(bar, QPoint(230 + 80 + 2, 4)), qRgb(0x31, 0x36, 0x38));
        QCOMPARE(UiTest::PixelAt(bar, QPoint(150 - 2, 4)), qRgb(0x18, 0x9E, 0xDE));
        bar.SetTitleTexts(QStringLiteral("Title"), QStringLiteral("Subtitle"));
        // Moving the tabs to 260 makes the coordinates used above invalid, so it comes after the
        // pixel checks.
        bar.SetTabLayout(260, 80);
        QVERIFY(UiTest::SaveScreenshot(dialog, QStringLiteral("dialog_tabs")));
    }

    // "config" differs from "Config" in case and must change nothing. Once the second tab is
    // really hidden, the point (270, 15), where it would lie in this layout, must hit no tab, and
    // the first stays active.
    void showTabMatchesTheExactName() {
        ETab tabs;
        QWidget a;
        QWidget b;
        tabs.AddTab(QStringLiteral("Main"), &a);
        tabs.AddTab(QStringLiteral("Config"), &b);
        tabs.ShowTab(QStringLiteral("config"), false);
        QVERIFY(tabs.Tabs()[1].visible);
        tabs.ShowTab(QStringLiteral("Config"), false);
        QVERIFY(!tabs.Tabs()[1].visible);
        tabs.Layout(QRectF(150, 0, 160, 33));
        QVERIFY(!tabs.HitTest(QPointF(230 + 40, 15)));
        QCOMPARE(tabs.ActiveIndex(), 0);
    }
};

QTEST_MAIN(TestETitleBar)
#include "test_ETitleBar.moc"
