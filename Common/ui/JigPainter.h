#pragma once
// Paints a snapshot of the port-status grid: background, cells, bottom line.
#include <QPainter>

#include "Common/JigSnapshot.h"
#include "Common/ui/QtTextMeasurer.h"

class JigPainter {
public:
    explicit JigPainter(const QtTextMeasurer& measurer) : m_(measurer) {}

    void Paint(QPainter& p, const JigSnapshot& snap) const;
    void DrawBackground(QPainter& p, const JigSnapshot& snap) const;
    void DrawCells(QPainter& p, const JigSnapshot& snap) const;
    void DrawBottomInfo(QPainter& p, const JigSnapshot& snap) const;

private:
    void DrawCell(QPainter& p, const CellView& c) const;
    void DrawFrame(QPainter& p, const CellView& c) const;
    void DrawStrip(QPainter& p, const CellView& c) const;
    void DrawSplit(QPainter& p, const CellView& c) const;
    int NamePx(const std::string& name, double boxWidth) const;
    void DrawBrief(QPainter& p, const CellView& c, const Jig::RectF& area) const;
    void DrawRing(QPainter& p, const CellView& c, const Jig::RectF& area) const;
    void DrawDetails(QPainter& p, const CellView& c) const;
    void DrawText(QPainter& p, const Jig::RectF& area, const std::string& text, int px, Jig::Argb colour,
                  Qt::Alignment alignment, bool wrap = true) const;

    static constexpr int kMinNamePx = 8;
    const QtTextMeasurer& m_;
};
