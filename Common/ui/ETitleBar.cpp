#include "Common/ui/ETitleBar.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVariant>
#include <QWindow>

#include "Common/ui/UiFont.h"

namespace {

const QColor kCaptionBack = ArgbColor(0xFF189EDE);
const QColor kAccent = ArgbColor(0xFF15A0F5);
const QColor kFrame = ArgbColor(0xFF272C2E);
const QColor kSubtitle = ArgbColor(0xFF789682);
constexpr qreal kLogoLeft = 15;
constexpr qreal kLogoTop = 7;
constexpr qreal kAccentHeight = 2;
constexpr qreal kTextGap = 8;
const char* const kLogoResource = ":/ETitleBar/logo.png";

} // namespace

ETitleBar::ETitleBar(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_buttons[QStringLiteral("Close")] = std::make_unique<EBtnClose>(this);
    m_buttons[QStringLiteral("Max")] = std::make_unique<EBtnMax>(this);
    m_buttons[QStringLiteral("Min")] = std::make_unique<EBtnMin>(this);
    LoadLogo();
}

ETitleBar::~ETitleBar() {
    if (m_window)
        m_window->removeEventFilter(this);
}

bool ETitleBar::Attach(QWidget* window) {
    if (!window)
        return false;
    if (m_window && m_window != window)
        m_window->removeEventFilter(this);
    m_window = window;
    window->setProperty(kWindowProperty, QVariant::fromValue<QObject*>(this));
    if (window->isWindow() && !window->windowFlags().testFlag(Qt::FramelessWindowHint)) {
        const bool wasVisible = window->isVisible();
        window->setWindowFlag(Qt::FramelessWindowHint, true);
        if (wasVisible)
            window->show();
    }
    setParent(window);
    window->installEventFilter(this);
    RecalcFrame();
    show();
    return true;
}

ETitleBar* ETitleBar::FromWindow(const QWidget* window) {
    if (!window)
        return nullptr;
    return qobject_cast<ETitleBar*>(window->property(kWindowProperty).value<QObject*>());
}

void ETitleBar::SetTitleTexts(const QString& title, const QString& subtitle) {
    m_title = title;
    m_subtitle = subtitle;
}

void ETitleBar::SetInsets(int captionHeight, int bottom, int left, int right) {
    m_top = qMax(0, captionHeight);
    m_bottom = qMax(0, bottom);
    SetBorderWidths(left, right);
}

void ETitleBar::SetBorderWidths(int left, int right) {
    m_left = qMax(0, left);
    m_right = qMax(0, right);
}

void ETitleBar::SetTabLayout(int stripLeft, int tabWidth) {
    m_tabLeft = stripLeft;
    m_tabs.SetTabWidth(tabWidth);
}

void ETitleBar::RecalcFrame() {
    if (!m_window)
        return;
    m_window->setContentsMargins(m_left, m_top, m_right, m_bottom);
    FitToWindow();
    m_window->update();
}

void ETitleBar::ShowTab(const QString& name, bool show) {
    m_tabs.ShowTab(name, show);
    update();
}

bool ETitleBar::LoadLogo() {
    m_logo = QImage(QString::fromLatin1(kLogoResource));
    return !m_logo.isNull();
}

void ETitleBar::SetLogo(const QImage& logo) {
    m_logo = logo;
    update();
}

EButton* ETitleBar::Button(const QString& name) const {
    const auto it = m_buttons.find(name);
    return it == m_buttons.end() ? nullptr : it->second.get();
}

void ETitleBar::ToggleMaximize() {
    if (!m_window)
        return;
    const QScreen* screen = m_window->screen();
    if (m_maximized) {
        m_window->setGeometry(m_restoreRect);
        m_maximized = false;
    } else if (screen) {
        m_restoreRect = m_window->geometry();
        m_window->setGeometry(screen->availableGeometry());
        m_maximized = true;
    }
    static_cast<EBtnMax*>(Button(QStringLiteral("Max")))->SetMaximized(m_maximized);
    update();
}

void ETitleBar::FitToWindow() {
    if (!m_window)
        return;
    setGeometry(0, 0, m_window->width(), m_top);
    raise();
    LayoutButtons();
}

void ETitleBar::LayoutButtons() {
    const qreal closeLeft = width() - kCloseFromRight;
    const char* const order[] = {"Close", "Max", "Min"};
    for (int i = 0; i < 3; ++i) {
        const QRectF rect(closeLeft - i * kButtonStep, kButtonTop, kButtonSize, kButtonSize);
        Button(QLatin1String(order[i]))->SetRect(rect);
    }
}

void ETitleBar::DrawFrame(QPainter& painter, const QRect& windowRect) const {
    const QRect r = windowRect;
    const QRect bottom(r.left(), r.bottom() + 1 - m_bottom, r.width(), m_bottom);
    const QRect left(r.left(), r.top() + m_top, m_left, r.height() - m_top);
    const QRect right(r.right() + 1 - m_right, r.top() + m_top, m_right, r.height() - m_top);
    painter.fillRect(bottom, kFrame);
    painter.fillRect(left, kFrame);
    painter.fillRect(right, kFrame);
    // The outer edge lines, as wide as the side borders.
    if (m_left > 0)
        painter.fillRect(QRect(left.left(), left.top(), m_left, left.height()), kAccent);
    if (m_right > 0)
        painter.fillRect(QRect(right.left(), right.top(), m_right, right.height()), kAccent);
}

void ETitleBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    LayoutButtons();
    DrawCaptionBackground(painter);
    DrawAccentBar(painter);
    DrawCaption(painter);
    m_tabs.Layout(QRectF(m_tabLeft, 0, m_tabs.TotalWidth(), height() - kAccentHeight));
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    m_tabs.Draw(painter);
    for (auto& entry : m_buttons)
        entry.second->Draw(painter);
}

void ETitleBar::DrawCaptionBackground(QPainter& painter) { painter.fillRect(rect(), kCaptionBack); }

void ETitleBar::DrawAccentBar(QPainter& painter) {
    painter.fillRect(QRectF(0, height() - kAccentHeight, width(), kAccentHeight), kAccent);
}

void ETitleBar::DrawCaption(QPainter& painter) {
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    const qreal afterLogo = DrawLogo(painter);
    const qreal afterText = DrawLogoText(painter, afterLogo);
    DrawTitles(painter, afterText);
}

qreal ETitleBar::DrawLogo(QPainter& painter) {
    if (m_logo.isNull())
        return kLogoLeft;
    const qreal h = (m_top - 10) * 0.8;
    const QRectF target(kLogoLeft, kLogoTop, h * 1.015, h);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(target, m_logo);
    return target.right() + kTextGap;
}

qreal ETitleBar::DrawLogoText(QPainter& painter, qreal left) {
    const QFont font = UiFont::Make(QStringLiteral("Arial"), m_top * 0.9, true, true);
    const QString text = QStringLiteral("VEXLoR");
    const qreal w = QFontMetricsF(font).horizontalAdvance(text);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(left, 0, w + 4, height() - kAccentHeight), Qt::AlignLeft | Qt::AlignVCenter, text);
    return left + w + 2 * kTextGap;
}

void ETitleBar::DrawTitles(QPainter& painter, qreal left) {
    const qreal h = height() - kAccentHeight;
    const QFont titleFont = UiFont::Make(QStringLiteral("Arial"), 14, true);
    painter.setFont(titleFont);
    painter.setPen(Qt::white);
    const qreal titleWidth = QFontMetricsF(titleFont).horizontalAdvance(m_title);
    painter.drawText(QRectF(left, 0, titleWidth + 2, h), Qt::AlignLeft | Qt::AlignVCenter, m_title);
    if (m_subtitle.isEmpty())
        return;
    const QFont subFont = UiFont::Make(QStringLiteral("Arial"), 15, true);
    painter.setFont(subFont);
    painter.setPen(kSubtitle);
    const qreal subLeft = left + titleWidth + kTextGap;
    const qreal subWidth = QFontMetricsF(subFont).horizontalAdvance(m_subtitle);
    painter.drawText(QRectF(subLeft, 0, subWidth + 2, h), Qt::AlignLeft | Qt::AlignVCenter, m_subtitle);
}

bool ETitleBar::PressButton(const QPointF& point) {
    for (auto& entry : m_buttons) {
        if (!entry.second->OnLButtonDown(point))
            continue;
        if (entry.first == QLatin1String("Max"))
            ToggleMaximize();
        return true;
    }
    return false;
}

void ETitleBar::StartMove(const QPointF& globalPoint) {
    // Let the window system move the window where it can (it must on some
    // desktops); otherwise follow the mouse ourselves.
    QWindow* handle = m_window ? m_window->windowHandle() : nullptr;
    if (handle && handle->startSystemMove())
        return;
    m_dragging = m_window != nullptr;
    m_dragStartGlobal = globalPoint;
    m_dragStartWindow = m_window ? m_window->pos() : QPoint();
}

void ETitleBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    QPointer<ETitleBar> self(this);
    if (!PressButton(event->position())) {
        StartMove(event->globalPosition());
        m_tabs.HitTest(event->position());
    }
    // "Close" may have destroyed the window and this bar with it.
    if (self)
        update();
}

void ETitleBar::mouseMoveEvent(QMouseEvent* event) {
    if (m_dragging && (event->buttons() & Qt::LeftButton) && m_window) {
        const QPointF delta = event->globalPosition() - m_dragStartGlobal;
        m_window->move(m_dragStartWindow + delta.toPoint());
    }
    for (auto& entry : m_buttons)
        entry.second->OnMouseMove(event->position());
    update();
}

void ETitleBar::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
    for (auto& entry : m_buttons)
        entry.second->OnLButtonUp(event->position());
    update();
}

void ETitleBar::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // A quick second press on a caption button is still a press.
    for (auto& entry : m_buttons) {
        if (entry.second->Rect().contains(event->position())) {
            mousePressEvent(event);
            return;
        }
    }
    m_dragging = false;
    ToggleMaximize();
}

void ETitleBar::leaveEvent(QEvent* event) {
    for (auto& entry : m_buttons)
        entry.second->OnMouseLeave();
    update();
    QWidget::leaveEvent(event);
}

bool ETitleBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window && event->type() == QEvent::Resize)
        FitToWindow();
    return QWidget::eventFilter(watched, event);
}
