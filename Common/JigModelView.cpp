// The GUI-thread side of the grid model: layout, mouse input and the
// snapshot that the view paints.
#include "Common/JigModel.h"

#include <fmt/format.h>

namespace {

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line;
    return text;
}

}  // namespace

void JigModel::Resize(int width, int height) {
    {
        std::lock_guard lock(mutex_);
        width_ = width;
        height_ = height;
    }
    RefreshLayout();
}

void JigModel::RefreshLayout() {
    std::lock_guard lock(mutex_);
    laidOut_ = false;
    LayoutLocked();
    dirty_ = true;
}

void JigModel::LayoutCells() {
    std::lock_guard lock(mutex_);
    LayoutLocked();
}

void JigModel::LayoutLocked() {
    if (laidOut_) return;
    std::array<bool, Jig::kCellCount> visible{};
    int n = 0;
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        visible[i] = cells_[i].visible;
        n += visible[i] ? 1 : 0;
    }
    layoutCount_ = Jig::LayoutCount(n);
    const auto rects = Jig::LayoutRects(visible, width_, height_);
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        cells_[i].MoveTo(rects[i], layoutCount_);
        cells_[i].name = fmt::format("UART{}", i + 1);
    }
    laidOut_ = true;
    dirty_ = true;
}

int JigModel::CellAt(int x, int y) const {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        if (cells_[i].rect.Contains(x, y)) return static_cast<int>(i);
    }
    return -1;
}

bool JigModel::Click(int x, int y) {
    const int index = CellAt(x, y);
    if (index < 0) return false;
    std::lock_guard lock(mutex_);
    cells_[static_cast<std::size_t>(index)].CycleView();
    dirty_ = true;
    return true;
}

// Towards the user (delta not above 0) moves on by one, away from him back.
bool JigModel::Wheel(int x, int y, int delta) {
    const int index = CellAt(x, y);
    if (index < 0) return false;
    std::lock_guard lock(mutex_);
    cells_[static_cast<std::size_t>(index)].Wheel(delta <= 0 ? 1 : -1);
    dirty_ = true;
    return true;
}

bool JigModel::Tick(const ITextMeasurer& measurer, JigSnapshot& out) {
    std::lock_guard lock(mutex_);
    LayoutLocked();
    bool animating = false;
    for (PortCell& cell : cells_) {
        if (cell.dirty) cell.Settle(measurer, layoutCount_);
        animating = animating || cell.IsTesting();
    }
    if (!dirty_ && !animating) return false;
    for (PortCell& cell : cells_) {
        if (cell.visible) cell.AdvanceChase();
    }
    FillSnapshot(out);
    for (PortCell& cell : cells_) cell.dirty = false;
    dirty_ = false;
    return true;
}

void JigModel::FillSnapshot(JigSnapshot& out) const {
    out.width = width_;
    out.height = height_;
    out.laidOut = laidOut_;
    out.layoutCount = layoutCount_;
    out.bottomStrip = Jig::BottomStrip(width_, height_);
    out.bottomText = Joined(bottomInfo_);
    for (std::size_t i = 0; i < cells_.size(); ++i) out.cells[i] = ViewOf(cells_[i]);
}

CellView JigModel::ViewOf(const PortCell& cell) const {
    CellView v;
    v.visible = cell.visible;
    if (!cell.visible) return v;
    v.viewMode = cell.viewMode;
    v.geometry = cell.geometry;
    v.detailArea = cell.DetailArea();
    v.detailFill = Jig::DetailFill(cell.geometry, cell.placement);
    v.briefArea = cell.BriefArea();
    v.name = cell.name;
    v.status = cell.status;
    v.address = cell.address;
    v.brief = cell.BriefShown();
    v.briefKind = Jig::ClassifyBrief(cell.brief);
    v.briefPx = cell.briefPx;
    v.progress = cell.progress;
    v.chase = cell.chase;
    v.detailPx = cell.detailFontPx - 3;
    const std::size_t first = static_cast<std::size_t>(cell.firstDetail);
    const std::size_t count = cell.drawableDetails;
    for (std::size_t i = first; i < first + count && i < cell.details.size(); ++i) {
        v.details.push_back(DetailLineView{cell.details[i], Jig::IsRedDetailLine(cell.details[i])});
    }
    v.order = cell.OrderShown();
    v.bottomText = Joined(cell.bottomLines);
    return v;
}
