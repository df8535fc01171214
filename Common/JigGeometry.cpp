#include "Common/JigGeometry.h"

namespace Jig {

GridShape ComputeGridShape(int n) {
    GridShape shape{1, n < 2 ? 1 : n};
    for (int d = 1; d < n; ++d) {
        if (n % d != 0) continue;
        if ((n / d) / d <= 2) return GridShape{d, n / d};
    }
    return shape;
}

int LayoutCount(int visibleCount) { return visibleCount < 2 ? 1 : visibleCount; }

RectI GridArea(int width, int height) {
    const int strip = height * kBottomPercent / 100;
    return RectI{0, 0, width, height - strip};
}

RectI BottomStrip(int width, int height) {
    const int strip = height * kBottomPercent / 100;
    return RectI{0, height - strip, width, strip};
}

RectI CellRectAt(const GridShape& shape, const RectI& grid, int position) {
    const int columns = shape.columns > 0 ? shape.columns : 1;
    const int rows = shape.rows > 0 ? shape.rows : 1;
    const int w = grid.w / columns;
    const int h = grid.h / rows;
    const int row = position / columns;
    const int column = position % columns;
    return RectI{grid.x + column * w, grid.y + row * h, w, h};
}

std::array<RectI, kCellCount> LayoutRects(const std::array<bool, kCellCount>& visible, int width, int height) {
    int n = 0;
    for (bool v : visible) n += v ? 1 : 0;
    const GridShape shape = ComputeGridShape(n);
    const RectI grid = GridArea(width, height);
    std::array<RectI, kCellCount> rects{};
    int position = 0;
    for (int i = 0; i < kCellCount; ++i) {
        if (visible[static_cast<std::size_t>(i)]) rects[static_cast<std::size_t>(i)] = CellRectAt(shape, grid, position++);
    }
    return rects;
}

CellGeometry DeriveCellGeometry(const RectI& c) {
    CellGeometry g;
    if (c.IsEmpty()) return g;
    g.cell = RectF{double(c.x), double(c.y), double(c.w), double(c.h)};
    const double mainH = c.h > kStripHeight ? c.h - kStripHeight : 0.0;
    g.main = RectF{g.cell.x, g.cell.y, g.cell.w, mainH};
    const double stripY = g.cell.y + mainH;
    const double half = kStripHeight / 2.0;
    g.nameBox = RectF{g.cell.x, stripY, double(kNameBoxWidth), double(kStripHeight)};
    const double restX = g.cell.x + kNameBoxWidth;
    const double restW = g.cell.w > kNameBoxWidth ? g.cell.w - kNameBoxWidth : 0.0;
    g.statusLine = RectF{restX, stripY, restW, half};
    g.addressLine = RectF{restX, stripY + half, restW, half};
    return g;
}

DetailPlacement PlacementForView(int viewMode, DetailPlacement previous) {
    if (viewMode == 1) return DetailPlacement::Full;
    if (viewMode == 3) return DetailPlacement::Split;
    return previous;
}

RectF DetailArea(const CellGeometry& g, DetailPlacement placement) {
    const RectF& m = g.main;
    switch (placement) {
    case DetailPlacement::Full: return m;
    case DetailPlacement::Split: return RectF{m.x + m.w * 0.505, m.y + m.h * 0.05, m.w * 0.495, m.h * 0.84};
    case DetailPlacement::None: break;
    }
    return RectF{};
}

RectF DetailFill(const CellGeometry& g, DetailPlacement placement) {
    const RectF area = DetailArea(g, placement);
    if (area.IsEmpty()) return RectF{};
    return RectF{g.cell.x, area.y, g.cell.w, area.h};
}

RectF SplitOutline(const RectF& m) {
    return RectF{m.x + m.w * 0.01, m.y + m.h * 0.01, m.w * 0.98, m.h * 0.98};
}

RectF SplitBriefArea(const RectF& m) {
    return RectF{m.x + m.w * 0.025, m.y + m.h * 0.05, m.w * 0.475, m.h * 0.84};
}

RectF SplitBottomArea(const RectF& m) {
    return RectF{m.x + m.w * 0.01, m.y + m.h * 0.91, m.w * 0.98, m.h * 0.08};
}

LineF SplitVerticalLine(const RectF& m) {
    const double x = m.x + m.w * 0.5;
    return LineF{x, m.y + m.h * 0.025, x, m.y + m.h * 0.91};
}

LineF SplitHorizontalLine(const RectF& m) {
    const double y = m.y + m.h * 0.91;
    return LineF{m.x + m.w * 0.01, y, m.x + m.w * 0.99, y};
}

RectF BriefArea(const CellGeometry& g, int viewMode) {
    if (viewMode == 0) return g.main;
    if (viewMode == 3) return SplitBriefArea(g.main);
    return RectF{};
}

}  // namespace Jig
