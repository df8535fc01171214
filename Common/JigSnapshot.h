#pragma once
// What the view paints: a copy of the grid taken under the model's lock, with
// every measured decision (scrolling, pages, sizes) already made.
#include <array>
#include <string>
#include <vector>

#include "Common/JigGeometry.h"
#include "Common/PortCellStyle.h"

struct DetailLineView {
    std::string text;
    bool red = false;
};

struct CellView {
    bool visible = false;
    int viewMode = 0;
    Jig::CellGeometry geometry;
    Jig::RectF detailArea;
    Jig::RectF detailFill;
    Jig::RectF briefArea;
    std::string name, status, address;
    std::string brief;               // the page of the brief text in view
    Jig::BriefKind briefKind = Jig::BriefKind::Plain;
    int briefPx = 0;
    float progress = 0.0f;
    float chase = 0.0f;
    std::vector<DetailLineView> details;   // from the first shown line, as many as fit
    int detailPx = 15;
    std::string order;               // the page of the order text in view
    std::string bottomText;          // the cell's bottom-information lines, joined
};

struct JigSnapshot {
    int width = 0;
    int height = 0;
    bool laidOut = false;
    int layoutCount = 1;
    Jig::RectI bottomStrip;
    std::string bottomText;
    std::array<CellView, Jig::kCellCount> cells;
};
