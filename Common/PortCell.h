#pragma once
// State of one port's cell in the port-status grid. A plain class: the grid
// model that owns it guards it with its lock.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "Common/JigGeometry.h"
#include "Common/PortCellStyle.h"
#include "Common/TextMeasurer.h"

class PortCell {
public:
    enum Field { Name = 0, Status = 1, Address = 2 };

    void SetText(int field, std::string_view text);
    const std::string& Text(int field) const;
    void SetDetailText(std::string_view text);
    void AppendDetail(std::string_view text);
    void SetBottomInfo(std::string_view text);

    // Moves the first shown detail line, kept within the lines there are.
    void ScrollDetails(int step);
    // One wheel step: order page, detail lines and failure page move together.
    void Wheel(int step);
    void CycleView();
    void MoveTo(const Jig::RectI& rect, int layoutCount);

    Jig::RectF DetailArea() const { return Jig::DetailArea(geometry, placement); }
    Jig::RectF BriefArea() const { return Jig::BriefArea(geometry, viewMode); }
    bool IsTesting() const { return visible && brief == Jig::kTesting; }

    // Work that needs measured text, done on the GUI thread before painting:
    // pending scroll to the newest lines and the limits of the page counters.
    void Settle(const ITextMeasurer& m, int layoutCount);
    void AdvanceChase();
    // Detail lines from the first shown one that fit into the detail area.
    std::size_t DrawableDetailCount(const ITextMeasurer& m, int layoutCount) const;
    std::string BriefShown() const;
    std::string OrderShown() const;

    std::string name = "JIG-X,PORT-X";
    std::string status = Jig::kNoDevice;
    std::string address = "NO ADDRESS";
    std::string brief;
    std::string order;
    std::vector<std::string> details;
    std::vector<std::string> bottomLines;

    Jig::RectI rect;
    Jig::CellGeometry geometry;
    Jig::DetailPlacement placement = Jig::DetailPlacement::None;
    bool visible = false;
    bool dirty = true;
    bool scrollPending = true;
    int viewMode = 0;
    int firstDetail = 0;
    int shownDetails = 0;
    float progress = 0.0f;
    float chase = 0.0f;
    int orderPage = 0;
    int failPage = 0;
    int detailFontPx = 18;

    // Measured on the last Settle.
    std::size_t orderFit = 0;
    std::size_t briefFit = 0;
    int briefPx = 0;
    std::size_t drawableDetails = 0;

private:
    void ScrollToEnd(const ITextMeasurer& m, int layoutCount);
    void MeasurePages(const ITextMeasurer& m, int layoutCount);
};
