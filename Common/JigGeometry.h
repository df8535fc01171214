#pragma once
// Layout arithmetic of the port-status grid: pure functions, no painting, so
// the view and the tests agree on every rectangle without a display.
#include <array>

namespace Jig {

inline constexpr int kCellCount = 18;
inline constexpr int kStripHeight = 30;     // name, status and address strip of a cell
inline constexpr int kNameBoxWidth = 40;
inline constexpr int kBottomPercent = 6;    // lowest part of the control: bottom-information line

struct RectI {
    int x = 0, y = 0, w = 0, h = 0;
    bool IsEmpty() const { return w <= 0 || h <= 0; }
    bool Contains(int px, int py) const { return !IsEmpty() && px >= x && py >= y && px < x + w && py < y + h; }
    bool operator==(const RectI&) const = default;
};

struct RectF {
    double x = 0, y = 0, w = 0, h = 0;
    bool IsEmpty() const { return w <= 0 || h <= 0; }
    bool operator==(const RectF&) const = default;
};

struct GridShape {
    int rows = 1;
    int columns = 1;
    bool operator==(const GridShape&) const = default;
};

// Rows and columns for n visible cells: the first divisor that keeps the grid
// from being much wider than tall; a prime count stays one row.
GridShape ComputeGridShape(int visibleCount);
// Count that selects font sizes: the visible count, at least 1.
int LayoutCount(int visibleCount);

// The control's upper part that holds the cells, and the strip below it.
RectI GridArea(int width, int height);
RectI BottomStrip(int width, int height);
// Rectangle of the k-th visible cell (0-based, left to right, then down).
RectI CellRectAt(const GridShape& shape, const RectI& grid, int position);
// Rectangles of all 18 cells: visible cells take the next grid position,
// hidden ones an empty rectangle.
std::array<RectI, kCellCount> LayoutRects(const std::array<bool, kCellCount>& visible, int width, int height);

// Parts of one cell, in control coordinates.
struct CellGeometry {
    RectF cell;
    RectF main;        // the cell without its bottom strip
    RectF nameBox;
    RectF statusLine;
    RectF addressLine;
};
CellGeometry DeriveCellGeometry(const RectI& cell);

// Which view last placed the detail area: views 0 and 2 keep the previous one.
enum class DetailPlacement { None, Full, Split };
DetailPlacement PlacementForView(int viewMode, DetailPlacement previous);
RectF DetailArea(const CellGeometry& g, DetailPlacement placement);
// The detail area's fill spans the whole cell width.
RectF DetailFill(const CellGeometry& g, DetailPlacement placement);

// Split view (3): brief text on the left, details on the right, the cell's
// bottom-information lines along the bottom.
RectF SplitOutline(const RectF& main);
RectF SplitBriefArea(const RectF& main);
RectF SplitBottomArea(const RectF& main);
struct LineF { double x1, y1, x2, y2; };
LineF SplitVerticalLine(const RectF& main);
LineF SplitHorizontalLine(const RectF& main);
// Area of the brief text for a view mode; empty where the view shows none.
RectF BriefArea(const CellGeometry& g, int viewMode);

inline constexpr int kViewCount = 4;
inline int NextViewMode(int viewMode) { return (viewMode + 1) % kViewCount; }

}  // namespace Jig
