#include "Common/PortCell.h"

#include <algorithm>

void PortCell::SetText(int field, std::string_view text) {
    switch (field) {
    case Name: name = text; break;
    case Status: status = text; break;
    case Address: address = text; break;
    default: return;
    }
    dirty = true;
}

const std::string& PortCell::Text(int field) const {
    switch (field) {
    case Name: return name;
    case Status: return status;
    default: return address;
    }
}

void PortCell::SetDetailText(std::string_view text) {
    details.clear();
    firstDetail = 0;
    details.emplace_back(text);
    scrollPending = true;
    dirty = true;
}

void PortCell::AppendDetail(std::string_view text) {
    details.emplace_back(text);
    scrollPending = true;
    dirty = true;
}

void PortCell::SetBottomInfo(std::string_view text) {
    bottomLines.clear();
    bottomLines.emplace_back(text);
    dirty = true;
}

void PortCell::ScrollDetails(int step) {
    const int last = std::max(0, static_cast<int>(details.size()) - shownDetails);
    firstDetail = std::clamp(firstDetail + step, 0, last);
    dirty = true;
}

void PortCell::Wheel(int step) {
    orderPage = std::max(0, orderPage + step);
    ScrollDetails(step);
    failPage = std::max(0, failPage + step);
}

void PortCell::CycleView() {
    viewMode = Jig::NextViewMode(viewMode);
    placement = Jig::PlacementForView(viewMode, placement);
    scrollPending = true;
    dirty = true;
}

void PortCell::MoveTo(const Jig::RectI& r, int layoutCount) {
    rect = r;
    geometry = Jig::DeriveCellGeometry(r);
    detailFontPx = Jig::DetailFontPx(layoutCount);
    scrollPending = true;
    dirty = true;
}

void PortCell::Settle(const ITextMeasurer& m, int layoutCount) {
    if (scrollPending) ScrollToEnd(m, layoutCount);
    scrollPending = false;
    MeasurePages(m, layoutCount);
    drawableDetails = DrawableDetailCount(m, layoutCount);
}

// Newest lines first, so that after an update the latest lines are in view.
void PortCell::ScrollToEnd(const ITextMeasurer& m, int /*layoutCount*/) {
    const Jig::RectF area = DetailArea();
    const int px = detailFontPx - 3;
    const int n = static_cast<int>(details.size());
    int fitting = 0;
    double used = 0.0;
    for (int i = n - 1; i >= 0 && !area.IsEmpty(); --i) {
        used += m.LineHeight(details[static_cast<std::size_t>(i)], area.w, px);
        if (used > area.h) break;
        ++fitting;
    }
    firstDetail = n - fitting;
    shownDetails = fitting;
}

void PortCell::MeasurePages(const ITextMeasurer& m, int layoutCount) {
    const Jig::RectF& main = geometry.main;
    orderFit = (order.empty() || main.IsEmpty()) ? 0 : m.FittingChars(order, main.w, main.h, Jig::kOrderTextPx);
    orderPage = Jig::ClampPage(orderPage, Jig::Utf8Length(order), orderFit);

    const Jig::RectF area = BriefArea();
    const std::size_t length = Jig::Utf8Length(brief);
    briefPx = area.IsEmpty() ? 0 : Jig::BriefPixelSize(length, area.w, area.h, layoutCount);
    briefFit = 0;
    if (briefPx > 0 && Jig::ClassifyBrief(brief) == Jig::BriefKind::Fail) {
        briefFit = m.FittingChars(brief, area.w, area.h, briefPx);
        failPage = Jig::ClampPage(failPage, length, briefFit);
    }
}

void PortCell::AdvanceChase() {
    if (brief != Jig::kTesting) return;
    chase += 0.01f;
    if (chase > progress) chase = 0.0f;
}

std::size_t PortCell::DrawableDetailCount(const ITextMeasurer& m, int /*layoutCount*/) const {
    const Jig::RectF area = DetailArea();
    if (area.IsEmpty()) return 0;
    const int px = detailFontPx - 3;
    double used = 0.0;
    std::size_t count = 0;
    for (std::size_t i = static_cast<std::size_t>(std::max(firstDetail, 0)); i < details.size(); ++i) {
        used += m.LineHeight(details[i], area.w, px);
        if (used > area.h) break;
        ++count;
    }
    return count;
}

// A failure text too long for its area is shown one page at a time.
std::string PortCell::BriefShown() const {
    if (Jig::ClassifyBrief(brief) != Jig::BriefKind::Fail) return brief;
    const std::size_t length = Jig::Utf8Length(brief);
    if (briefFit >= length) return brief;
    if (briefFit == 0) return {};
    return Jig::Utf8Slice(brief, static_cast<std::size_t>(failPage) * briefFit, briefFit);
}

std::string PortCell::OrderShown() const {
    const std::size_t length = Jig::Utf8Length(order);
    if (orderFit >= length) return order;
    if (orderFit == 0) return {};
    return Jig::Utf8Slice(order, static_cast<std::size_t>(orderPage) * orderFit, orderFit);
}
