#include "Common/ui/EButton.h"

#include <QPainter>
#include <QWidget>

#include "Common/ui/UiFont.h"

namespace {

const QColor kHoverBack = ArgbColor(0xFF636364);
const QColor kNormalBack = ArgbColor(0xFF189EDE);
constexpr qreal kGlyphPen = 2.0;

QPen GlyphPen() {
    QPen pen(Qt::white, kGlyphPen);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

// The glyph area: the middle of the button, a quarter in from every side.
QRectF GlyphRect(const QRectF& button) {
    const qreal dx = button.width() / 4.0;
    const qreal dy = button.height() / 4.0;
    return button.adjusted(dx, dy, -dx, -dy);
}

} // namespace

EButton::EButton(QWidget* owner, QString text) : m_text(std::move(text)), m_owner(owner) {}

void EButton::SetRect(const QRectF& rect) { m_rect = rect; }

void EButton::Draw(QPainter& painter) {
    painter.save();
    DrawBackground(painter);
    DrawGlyph(painter);
    DrawText(painter);
    painter.restore();
}

bool EButton::OnLButtonDown(const QPointF& point) {
    if (!m_rect.contains(point))
        return false;
    m_state = Pressed;
    Act();
    return true;
}

void EButton::OnLButtonUp(const QPointF& point) {
    if (m_rect.contains(point))
        m_state = Normal;
}

void EButton::OnMouseMove(const QPointF& point) { m_state = m_rect.contains(point) ? Hover : Normal; }

void EButton::OnMouseLeave() { m_state = Normal; }

void EButton::DrawBackground(QPainter&) {}

void EButton::DrawGlyph(QPainter&) {}

void EButton::DrawText(QPainter& painter) {
    if (m_text.isEmpty() || m_fontDivisor <= 0)
        return;
    QColor color = Qt::white;
    if (m_state == Hover)
        color = ArgbColor(0xFF79DAFD);
    else if (m_state == Pressed)
        color = ArgbColor(0xFF007AFF);
    painter.setFont(UiFont::Make(QStringLiteral("Times New Roman"), m_rect.height() / m_fontDivisor));
    painter.setPen(color);
    painter.drawText(m_rect, Qt::AlignCenter, m_text);
}

void EButton::FillCaptionBackground(QPainter& painter) const {
    painter.fillRect(m_rect, m_state == Hover ? kHoverBack : kNormalBack);
}

void EBtnClose::DrawBackground(QPainter& painter) { FillCaptionBackground(painter); }

void EBtnClose::DrawGlyph(QPainter& painter) {
    const QRectF g = GlyphRect(m_rect);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(GlyphPen());
    painter.drawLine(g.topLeft(), g.bottomRight());
    painter.drawLine(g.topRight(), g.bottomLeft());
}

void EBtnClose::Act() {
    if (QWidget* window = Owner() ? Owner()->window() : nullptr)
        window->close();
}

void EBtnMin::DrawBackground(QPainter& painter) { FillCaptionBackground(painter); }

void EBtnMin::DrawGlyph(QPainter& painter) {
    const QRectF g = GlyphRect(m_rect);
    const qreal y = g.center().y();
    painter.setPen(GlyphPen());
    painter.drawLine(QPointF(g.left(), y), QPointF(g.right(), y));
}

void EBtnMin::Act() {
    if (QWidget* window = Owner() ? Owner()->window() : nullptr)
        window->showMinimized();
}

void EBtnMax::DrawBackground(QPainter& painter) { FillCaptionBackground(painter); }

void EBtnMax::DrawGlyph(QPainter& painter) {
    const QRectF g = GlyphRect(m_rect);
    painter.setPen(GlyphPen());
    painter.setBrush(Qt::NoBrush);
    if (!m_maximized) {
        painter.drawRect(g);
        return;
    }
    // The restore glyph: a back square peeking out above and right of the front one.
    const qreal shift = g.width() / 4.0;
    const QRectF front = g.adjusted(0, shift, -shift, 0);
    const QRectF back = front.translated(shift, -shift);
    painter.drawLine(back.topLeft() + QPointF(0, shift), back.topLeft());
    painter.drawLine(back.topLeft(), back.topRight());
    painter.drawLine(back.topRight(), back.bottomRight());
    painter.drawLine(back.bottomRight(), back.bottomRight() - QPointF(shift, 0));
    painter.drawRect(front);
}
