// Grid shape and rectangles of the port-status grid for 0 to 18 visible cells.
#include <gtest/gtest.h>

#include "Common/JigGeometry.h"

using namespace Jig;

namespace {

struct ShapeCase {
    int visible;
    int rows;
    int columns;
    int cellW;   // for a 1200 x 800 control: grid 1200 x 752
    int cellH;
};

const ShapeCase kShapes[] = {
    {0, 1, 1, 0, 0},      {1, 1, 1, 1200, 752}, {2, 1, 2, 600, 752},  {3, 1, 3, 400, 752},
    {4, 2, 2, 600, 376},  {5, 1, 5, 240, 752},  {6, 2, 3, 400, 376},  {7, 1, 7, 171, 752},
    {8, 2, 4, 300, 376},  {9, 3, 3, 400, 250},  {10, 2, 5, 240, 376}, {11, 1, 11, 109, 752},
    {12, 3, 4, 300, 250}, {13, 1, 13, 92, 752}, {14, 7, 2, 600, 107}, {15, 3, 5, 240, 250},
    {16, 4, 4, 300, 188}, {17, 1, 17, 70, 752}, {18, 3, 6, 200, 250},
};

std::array<bool, kCellCount> FirstVisible(int n) {
    std::array<bool, kCellCount> v{};
    for (int i = 0; i < n; ++i) v[static_cast<std::size_t>(i)] = true;
    return v;
}

}  // namespace

TEST(PortGridLayout, ShapeAndRectanglesForEveryVisibleCount) {
    for (const ShapeCase& c : kShapes) {
        SCOPED_TRACE(c.visible);
        EXPECT_EQ(ComputeGridShape(c.visible), (GridShape{c.rows, c.columns}));
        EXPECT_EQ(LayoutCount(c.visible), c.visible < 2 ? 1 : c.visible);
        const auto rects = LayoutRects(FirstVisible(c.visible), 1200, 800);
        for (int i = 0; i < kCellCount; ++i) {
            const RectI& r = rects[static_cast<std::size_t>(i)];
            if (i >= c.visible) {
                EXPECT_TRUE(r.IsEmpty()) << "hidden cell " << i;
                continue;
            }
            const int row = i / c.columns;
            const int column = i % c.columns;
            EXPECT_EQ(r, (RectI{column * c.cellW, row * c.cellH, c.cellW, c.cellH})) << "cell " << i;
        }
    }
}

TEST(PortGridLayout, HiddenCellsLeaveNoGapInTheGrid) {
    std::array<bool, kCellCount> v{};
    v[1] = v[5] = v[9] = v[17] = true;
    const auto rects = LayoutRects(v, 1200, 800);
    EXPECT_EQ(rects[1], (RectI{0, 0, 600, 376}));
    EXPECT_EQ(rects[5], (RectI{600, 0, 600, 376}));
    EXPECT_EQ(rects[9], (RectI{0, 376, 600, 376}));
    EXPECT_EQ(rects[17], (RectI{600, 376, 600, 376}));
    EXPECT_TRUE(rects[0].IsEmpty());
}

TEST(PortGridLayout, BottomStripIsTheLowestSixPercent) {
    EXPECT_EQ(GridArea(1200, 800), (RectI{0, 0, 1200, 752}));
    EXPECT_EQ(BottomStrip(1200, 800), (RectI{0, 752, 1200, 48}));
    EXPECT_EQ(GridArea(333, 117), (RectI{0, 0, 333, 110}));   // 7.02 rounds down
    EXPECT_EQ(BottomStrip(333, 117), (RectI{0, 110, 333, 7}));
    EXPECT_EQ(GridArea(0, 0), (RectI{0, 0, 0, 0}));
}

TEST(PortGridLayout, CellPartsAroundTheStrip) {
    const CellGeometry g = DeriveCellGeometry(RectI{100, 50, 300, 200});
    EXPECT_EQ(g.main, (RectF{100, 50, 300, 170}));
    EXPECT_EQ(g.nameBox, (RectF{100, 220, 40, 30}));
    EXPECT_EQ(g.statusLine, (RectF{140, 220, 260, 15}));
    EXPECT_EQ(g.addressLine, (RectF{140, 235, 260, 15}));
}

TEST(PortGridLayout, CellSmallerThanItsStripHasNoMainArea) {
    const CellGeometry g = DeriveCellGeometry(RectI{0, 0, 20, 10});
    EXPECT_TRUE(g.main.IsEmpty());
    EXPECT_TRUE(g.statusLine.IsEmpty());
    EXPECT_TRUE(DeriveCellGeometry(RectI{}).cell.IsEmpty());
}

TEST(PortGridLayout, DetailAreaFollowsTheLastDetailView) {
    const CellGeometry g = DeriveCellGeometry(RectI{0, 0, 200, 130});   // main 200 x 100
    struct Case { int view; DetailPlacement previous; DetailPlacement expected; };
    const Case cases[] = {
        {0, DetailPlacement::None, DetailPlacement::None},   {1, DetailPlacement::None, DetailPlacement::Full},
        {2, DetailPlacement::Full, DetailPlacement::Full},   {3, DetailPlacement::Full, DetailPlacement::Split},
        {0, DetailPlacement::Split, DetailPlacement::Split}, {2, DetailPlacement::None, DetailPlacement::None},
    };
    for (const Case& c : cases) EXPECT_EQ(PlacementForView(c.view, c.previous), c.expected) << c.view;

    EXPECT_TRUE(DetailArea(g, DetailPlacement::None).IsEmpty());
    EXPECT_EQ(DetailArea(g, DetailPlacement::Full), g.main);
    const RectF split = DetailArea(g, DetailPlacement::Split);
    EXPECT_DOUBLE_EQ(split.x, 101.0);
    EXPECT_DOUBLE_EQ(split.y, 5.0);
    EXPECT_DOUBLE_EQ(split.w, 99.0);
    EXPECT_DOUBLE_EQ(split.h, 84.0);
    const RectF fill = DetailFill(g, DetailPlacement::Split);
    EXPECT_DOUBLE_EQ(fill.x, 0.0);
    EXPECT_DOUBLE_EQ(fill.w, 200.0);
    EXPECT_DOUBLE_EQ(fill.y, 5.0);
}

TEST(PortGridLayout, ViewModesCycleThroughFour) {
    int mode = 0;
    const int expected[] = {1, 2, 3, 0, 1};
    for (int e : expected) {
        mode = NextViewMode(mode);
        EXPECT_EQ(mode, e);
    }
}

TEST(PortGridLayout, BriefAreaOnlyInBriefViews) {
    const CellGeometry g = DeriveCellGeometry(RectI{0, 0, 200, 130});
    EXPECT_EQ(BriefArea(g, 0), g.main);
    EXPECT_TRUE(BriefArea(g, 1).IsEmpty());
    EXPECT_TRUE(BriefArea(g, 2).IsEmpty());
    EXPECT_EQ(BriefArea(g, 3), SplitBriefArea(g.main));
    EXPECT_DOUBLE_EQ(SplitVerticalLine(g.main).x1, 100.0);
    EXPECT_DOUBLE_EQ(SplitHorizontalLine(g.main).y1, 91.0);
}
