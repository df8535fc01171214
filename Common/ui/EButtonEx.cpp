#include "Common/ui/EButtonEx.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include "Common/ui/UiFont.h"


EButtonEx::EButtonEx(QWidget* parent) : QPushButton(parent) { Init(); }

EButtonEx::EButtonEx(const QString& text, QWidget* parent) : QPushButton(text, parent) { Init(); }

void EButtonEx::Init() {
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_leaveTimer = new QTimer(this);
    m_leaveTimer->setInterval(kLeaveCheckMs);
    connect(m_leaveTimer, &QTimer::timeout, this, &EButtonEx::CheckCursor);
}

void EButtonEx::SetState(int state) {
    if (m_state == state)
        return;
    m_state = state;
    update();
}

void EButtonEx::CheckCursor() {
    if (rect().contains(mapFromGlobal(QCursor::pos())))
        return;
    m_leaveTimer->stop();
    m_state = Normal;
    update();
}

void EButtonEx::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && m_state == Hover) {
        m_state = Pressed;
        if (!m_push && m_toggle)
            m_checked = !m_checked;
        update();
    }
    QPushButton::mousePressEvent(event);
}

void EButtonEx::mouseMoveEvent(QMouseEvent* event) {
    m_leaveTimer->start();
    SetState(Hover);
    QPushButton::mouseMoveEvent(event);
}

void EButtonEx::leaveEvent(QEvent* event) {
    SetState(Normal);
    QPushButton::leaveEvent(event);
}

void EButtonEx::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), BackgroundColor());
    DrawFrame(painter);
    DrawCaption(painter);
}

void EButtonEx::DrawFrame(QPainter& painter) {
    if (m_state == Normal)
        m_frameColor = NormalFrameColor();
    else if (m_state == Hover)
        m_frameColor = HoverFrameColor();
    m_frameColor.setAlpha(255);
    const QRectF frame = QRectF(rect()).adjusted(kFrameInset + 0.5, kFrameInset + 0.5, -kFrameInset - 0.5,
                                                 -kFrameInset - 0.5);
    painter.save();
    painter.setPen(QPen(m_frameColor, 1));
    painter.setBrush(Qt::NoBrush);
    if (m_shape == RoundRect) {
        painter.setRenderHint(QPainter::Antialiasing, true);
        QPainterPath path;
        path.addRoundedRect(frame, 8, 8);
        painter.drawPath(path);
    } else {
        painter.drawRect(frame);
    }
    painter.restore();
}

void EButtonEx::DrawCaption(QPainter& painter) {
    if (m_state == Normal)
        m_captionColor = QColor(107, 117, 125);
    else if (m_state == Hover)
        m_captionColor = Qt::white;
    painter.setFont(UiFont::Make(QStringLiteral("Times New Roman"), qMax(8, height() / 2)));
    painter.setPen(m_captionColor);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}
