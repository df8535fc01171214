// The host's skinned controls: the anchor table, the minimum size and grip
// of the resizable dialog, the caption tabs and the placement of message
// boxes over the first visible port.
#include <QPushButton>
#include <QtTest>

#include "Common/ui/EMessageBox.h"
#include "Common/ui/ETitleBar.h"
#include "Common/ui/JigCtrl.h"
#include "host/ResizeDialog.h"

using namespace host;

// The functions share no state: each builds its own widgets, so they can run in any order or
// alone.
class SkinTest : public QObject {
    Q_OBJECT
private slots:
    void anchorTable() {
        const QRect r(10, 20, 30, 40);
        // Expected results for a parent that grew by 3 in width and 5 in height. Mode 10 moves the
        // control by both, 15 stretches it by both, and 11 moves it right but stretches it down.
        // Modes 0, 4, 13 and 16 leave it as it was, 13 included although 12 stretches the width.
        const struct {
            unsigned mode;
            QRect expected;
        } cases[] = {
            {2, QRect(10, 25, 30, 40)},  {6, QRect(10, 25, 30, 40)},  {3, QRect(10, 20, 30, 45)},
            {7, QRect(10, 20, 30, 45)},  {8, QRect(13, 20, 30, 40)},  {9, QRect(13, 20, 30, 40)},
            {10, QRect(13, 25, 30, 40)}, {11, QRect(13, 20, 30, 45)}, {12, QRect(10, 20, 33, 40)},
            {14, QRect(10, 25, 33, 40)}, {15, QRect(10, 20, 33, 45)}, {0, r},
            {4, r},                      {13, r},                     {16, r},
        };
        for (const auto& c : cases) QCOMPARE(AnchorRect(c.mode, r, 3, 5), c.expected);
    }

    void dialogKeepsItsInitialSizeAndMovesAnchoredControls() {
        CResizeDialog dialog;
        dialog.resize(400, 300);
        auto* button = new QPushButton(QStringLiteral("OK"), &dialog);
        button->setGeometry(300, 250, 80, 30);
        // Mode 10 ties the button to the bottom right corner: it moves with the size change and
        // keeps its own size.
        dialog.SetAnchors({{button, 10}});
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Read only after the window is exposed, as the window system may have changed the 400 x
        // 300 asked for. The size on showing becomes the minimum.
        const QSize initial = dialog.size();
        QCOMPARE(dialog.minimumSize(), initial);
        QVERIFY(dialog.SizeGrip() != nullptr);
        const QRect before = button->geometry();
        dialog.resize(initial.width() + 50, initial.height() + 20);
        // 50 wider and 20 higher moves the button by exactly (50, 20).
        QTRY_COMPARE(button->geometry(), before.translated(50, 20));
        dialog.resize(initial.width() - 100, initial.height() - 100);   // held at the minimum
        QTRY_COMPARE(dialog.size(), initial);
        // Back at the initial size the button must stand exactly where it began, so growing and
        // shrinking may leave no offset behind.
        QTRY_COMPARE(button->geometry(), before);
        QCOMPARE(dialog.SizeGrip()->geometry().bottomRight(), dialog.rect().bottomRight());
    }

    void captionTabsByExactName() {
        ETitleBar bar;
        QWidget a, b;
        bar.AddTab(QStringLiteral("Test"), &a);
        bar.AddTab(QStringLiteral("Config"), &b);
        bar.AddTab(QString(), &a);   // ignored
        bar.AddTab(QStringLiteral("X"), nullptr);
        // The calls with an empty title and with a null page added nothing, so just "Test" and
        // "Config" count.
        QCOMPARE(int(bar.Tabs().Tabs().size()), 2);
        // Names are compared with case: "config" matches no tab and hides nothing.
        bar.ShowTab(QStringLiteral("config"), false);
        QVERIFY(bar.Tabs().Tabs()[1].visible);
        bar.ShowTab(QStringLiteral("Config"), false);
        QVERIFY(!bar.Tabs().Tabs()[1].visible);
        // Hiding the second tab leaves the first one active.
        QCOMPARE(bar.Tabs().ActiveIndex(), 0);
    }

    void messageBoxOpensAtTheFirstVisiblePort() {
        QWidget window;
        window.setGeometry(100, 100, 600, 400);
        JigCtrl grid(&window);
        grid.setGeometry(0, 0, 600, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The fallback position, used as long as no port is visible.
        grid.Model().SetPoint(7, 9);
        grid.UpdateCellScreenRects();
        EMessageBox box;
        box.PlaceAtFirstPort(grid);   // no visible cell: the stored point
        // Placing the box before it is shown only notes the move, which is still pending here.
        QVERIFY(box.IsMovePending());
        QCOMPARE(grid.GetFirstVisibleCellPos(0), std::make_pair(7, 9));
        grid.Model().SetPortVisual(0, 2, true);
        grid.Model().SetPortVisual(0, 5, true);
        grid.UpdateCellScreenRects();
        const QPoint origin = grid.mapToGlobal(QPoint(0, 0));
        // Port 2 is the first visible port. Hidden ports take no room, so its cell starts at the
        // grid's top left corner, given in screen coordinates.
        QCOMPARE(grid.GetFirstVisibleCellPos(0), std::make_pair(origin.x(), origin.y()));
        // Both ports were made visible under 0. Asked for 1, the grid finds none and gives the
        // stored point.
        QCOMPARE(grid.GetFirstVisibleCellPos(1), std::make_pair(7, 9));
    }
};

QTEST_MAIN(SkinTest)
#include "test_skin.moc"
