#include "Common/ui/JigPainter.h"

#include <QFontMetricsF>
#include <QRadialGradient>
#include <algorithm>

#include "Common/ui/UiFont.h"

using namespace Jig;

namespace {

QRectF ToQt(const RectF& r) { return QRectF(r.x, r.y, r.w, r.h); }
QRectF ToQt(const RectI& r) { return QRectF(r.x, r.y, r.w, r.h); }

// A 1-pixel outline on the pixels of the rectangle's border.
void Outline(QPainter& p, const RectF& r, Argb colour) {
    if (r.IsEmpty()) return;
    p.setPen(QPen(ArgbColor(colour), 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(r.x + 0.5, r.y + 0.5, r.w - 1.0, r.h - 1.0));
}

}  // namespace

void JigPainter::Paint(QPainter& p, const JigSnapshot& snap) const {
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    DrawBackground(p, snap);
    DrawCells(p, snap);
    DrawBottomInfo(p, snap);
}

void JigPainter::DrawBackground(QPainter& p, const JigSnapshot& snap) const {
    const RectF client{0, 0, double(snap.width), double(snap.height)};
    p.fillRect(ToQt(client), ArgbColor(kBackground));
    DrawText(p, client, "Input test device", kBackgroundTextPx, kWhite, Qt::AlignCenter);
}

void JigPainter::DrawCells(QPainter& p, const JigSnapshot& snap) const {
    for (const CellView& c : snap.cells) {
        if (!c.visible || c.geometry.cell.IsEmpty()) continue;
        p.save();
        p.setClipRect(ToQt(c.geometry.cell));
        DrawCell(p, c);
        p.restore();
    }
}

void JigPainter::DrawCell(QPainter& p, const CellView& c) const {
    DrawFrame(p, c);
    switch (c.viewMode) {
    case 0: DrawBrief(p, c, c.briefArea); break;
    case 1: DrawDetails(p, c); break;
    case 2: DrawText(p, c.geometry.main, c.order, kOrderTextPx, kWhite, Qt::AlignLeft | Qt::AlignTop); break;
    case 3: DrawSplit(p, c); break;
    default: break;
    }
    DrawStrip(p, c);
}

void JigPainter::DrawFrame(QPainter& p, const CellView& c) const {
    const CellGeometry& g = c.geometry;
    p.fillRect(ToQt(g.cell), ArgbColor(kBackground));   // the strip must hide the background text
    p.fillRect(ToQt(g.main), ArgbColor(MainFill(c.status)));
    if (!c.detailFill.IsEmpty()) p.fillRect(ToQt(c.detailFill), ArgbColor(kDetailFill));
    Outline(p, g.cell, kFramePen);
    Outline(p, g.nameBox, kFramePen);
    Outline(p, g.statusLine, kFramePen);
    Outline(p, g.addressLine, kFramePen);
}

void JigPainter::DrawStrip(QPainter& p, const CellView& c) const {
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    DrawText(p, c.geometry.nameBox, c.name, NamePx(c.name, c.geometry.nameBox.w), kWhite, left, false);
    DrawText(p, c.geometry.statusLine, c.status, kStripTextPx, StatusColour(c.status), left, false);
    DrawText(p, c.geometry.addressLine, c.address, kStripTextPx, kWhite, left, false);
}

// "UART10" and up are wider than the name box at the strip's size.
int JigPainter::NamePx(const std::string& name, double boxWidth) const {
    const QString text = QtTextMeasurer::ToQt(name);
    int px = kStripTextPx;
    while (px > kMinNamePx && QFontMetricsF(m_.Font(px)).horizontalAdvance(text) > boxWidth - 1) --px;
    return px;
}

void JigPainter::DrawSplit(QPainter& p, const CellView& c) const {
    const RectF& m = c.geometry.main;
    p.setPen(QPen(ArgbColor(kSplitPen), 3.0));
    p.setBrush(Qt::NoBrush);
    p.drawRect(ToQt(SplitOutline(m)));
    const LineF v = SplitVerticalLine(m);
    const LineF h = SplitHorizontalLine(m);
    p.drawLine(QLineF(v.x1, v.y1, v.x2, v.y2));
    p.drawLine(QLineF(h.x1, h.y1, h.x2, h.y2));
    DrawBrief(p, c, c.briefArea);
    DrawDetails(p, c);
    DrawText(p, SplitBottomArea(m), c.bottomText, kCellBottomTextPx, kYellow, Qt::AlignLeft | Qt::AlignVCenter, false);
}

void JigPainter::DrawBrief(QPainter& p, const CellView& c, const RectF& area) const {
    if (c.brief.empty() || c.briefPx <= 0 || area.IsEmpty()) return;
    if (c.briefKind == BriefKind::Testing) DrawRing(p, c, area);
    DrawText(p, area, c.brief, c.briefPx, BriefColour(c.briefKind), Qt::AlignCenter);
}

// The track, the progress arc, a lighter sweep running through it and a glow.
void JigPainter::DrawRing(QPainter& p, const CellView& c, const RectF& area) const {
    const double side = std::min(area.w, area.h) * 0.8;
    if (side <= 0) return;
    const double pen = side / 50.0;
    const QRectF ring(area.x + (area.w - side) / 2, area.y + (area.h - side) / 2, side, side);
    const QRectF inside = ring.adjusted(pen, pen, -pen, -pen);
    QRadialGradient glow(inside.center(), inside.width() / 2);
    glow.setColorAt(0.0, ArgbColor(kRingProgress));
    glow.setColorAt(1.0, ArgbColor(kBackground));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(inside);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(ArgbColor(kRingTrack), pen));
    p.drawEllipse(ring);
    const auto span = [](float f) { return -qRound(std::clamp(double(f), 0.0, 1.0) * 360.0 * 16.0); };
    p.setPen(QPen(ArgbColor(kRingProgress), pen, Qt::SolidLine, Qt::FlatCap));
    p.drawArc(ring, 90 * 16, span(c.progress));
    p.setPen(QPen(ArgbColor(kRingChase), pen, Qt::SolidLine, Qt::FlatCap));
    p.drawArc(ring, 90 * 16, span(c.chase));
}

void JigPainter::DrawDetails(QPainter& p, const CellView& c) const {
    const RectF& area = c.detailArea;
    if (area.IsEmpty()) return;
    double y = area.y;
    for (const DetailLineView& line : c.details) {
        const double h = m_.LineHeight(line.text, area.w, c.detailPx);
        DrawText(p, RectF{area.x, y, area.w, h}, line.text, c.detailPx, line.red ? kRed : kWhite,
                 Qt::AlignHCenter | Qt::AlignTop);
        y += h;
    }
}

void JigPainter::DrawBottomInfo(QPainter& p, const JigSnapshot& snap) const {
    const RectI& s = snap.bottomStrip;
    if (s.IsEmpty()) return;
    p.fillRect(ToQt(s), ArgbColor(kBackground));
    p.setPen(QPen(ArgbColor(kBottomPen), 2.5));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(s.x + 2, s.y + 2, s.w - 6, s.h - 6));
    if (snap.bottomText.empty()) return;
    const int px = std::max(1, static_cast<int>(s.h * 0.6));
    const double top = s.y + 0.24 * px;
    DrawText(p, RectF{s.x + 6.0, top, s.w - 12.0, s.y + s.h - top}, snap.bottomText, px, kYellow,
             Qt::AlignLeft | Qt::AlignTop, false);
}

void JigPainter::DrawText(QPainter& p, const RectF& area, const std::string& text, int px, Argb colour,
                          Qt::Alignment alignment, bool wrap) const {
    if (text.empty() || area.IsEmpty() || px <= 0) return;
    QTextOption option = QtTextMeasurer::Wrapping(alignment);
    if (!wrap) option.setWrapMode(QTextOption::NoWrap);
    p.setFont(m_.Font(px));
    p.setPen(ArgbColor(colour));
    p.drawText(ToQt(area), QtTextMeasurer::ToQt(text), option);
}
