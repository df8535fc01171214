#include "Common/ui/CTabCtrlCus.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

CTabBarCus::CTabBarCus(CTabCtrlCus* owner) : QTabBar(owner), m_owner(owner) {
    setMouseTracking(true);
    // Page changes come from clicks only, so the lock cannot be bypassed by
    // the keyboard.
    setFocusPolicy(Qt::NoFocus);
    setDrawBase(false);
}

void CTabBarCus::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    for (int i = 0; i < count(); ++i) {
        const QRect r = tabRect(i);
        painter.fillRect(r, m_owner->GetTabBkColor(i));
        painter.setPen(QColor(128, 128, 128));
        painter.drawRect(r.adjusted(0, 0, -1, -1));
        painter.setPen(i == currentIndex() ? Qt::black : QColor(48, 48, 48));
        painter.drawText(r, Qt::AlignCenter, tabText(i));
    }
}

void CTabBarCus::mousePressEvent(QMouseEvent* event) {
    const int index = tabAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || index < 0) {
        QTabBar::mousePressEvent(event);
        return;
    }
    if (m_owner->OnLButtonDown(index))
        QTabBar::mousePressEvent(event);
    else
        update();
}

void CTabBarCus::mouseMoveEvent(QMouseEvent* event) {
    m_owner->OnMouseMove(tabAt(event->position().toPoint()));
    update();
    QTabBar::mouseMoveEvent(event);
}

void CTabBarCus::leaveEvent(QEvent* event) {
    m_owner->OnMouseLeave();
    update();
    QTabBar::leaveEvent(event);
}

void CTabBarCus::wheelEvent(QWheelEvent* event) { event->ignore(); }

CTabCtrlCus::CTabCtrlCus(QWidget* parent) : QTabWidget(parent) {
    setTabBar(new CTabBarCus(this));
}

void CTabCtrlCus::keyPressEvent(QKeyEvent* event) {
    // Ctrl+Tab and Ctrl+PageUp/PageDown would switch pages past the lock.
    if (event->modifiers() & Qt::ControlModifier) {
        event->ignore();
        return;
    }
    QTabWidget::keyPressEvent(event);
}

int CTabCtrlCus::AddTab(QWidget* page, const QString& label, int /*imageIndex*/, bool /*detachable*/) {
    const int index = addTab(page, label);
    m_colors.resize(count(), NormalTabColor());
    if (index == m_active)
        m_colors[index] = ActiveTabColor();
    return index;
}

void CTabCtrlCus::SetTabBkColor(int index, const QColor& color) {
    if (index < 0 || index >= int(m_colors.size()))
        return;
    m_colors[index] = color;
    tabBar()->update();
}

QColor CTabCtrlCus::GetTabBkColor(int index) const {
    if (index < 0 || index >= int(m_colors.size()))
        return NormalTabColor();
    return m_colors[index];
}

void CTabCtrlCus::ColourAll(const QColor& color) {
    for (QColor& c : m_colors)
        c = color;
}

void CTabCtrlCus::HighlightTab(int index) {
    m_active = index;
    ColourAll(NormalTabColor());
    SetTabBkColor(index, ActiveTabColor());
    tabBar()->update();
}

void CTabCtrlCus::SetActiveTab(int index) {
    HighlightTab(index);
    setCurrentIndex(index);
}

bool CTabCtrlCus::CanSwitchTo(int index) const { return m_unlock || index < 1 || index > 5; }

bool CTabCtrlCus::OnLButtonDown(int tabIndex) {
    HighlightTab(tabIndex);
    return CanSwitchTo(tabIndex);
}

void CTabCtrlCus::OnMouseMove(int tabIndex) {
    ColourAll(NormalTabColor());
    SetTabBkColor(m_active, ActiveTabColor());
    SetTabBkColor(tabIndex, ActiveTabColor());
}

void CTabCtrlCus::OnMouseLeave() {
    ColourAll(NormalTabColor());
    SetTabBkColor(m_active, ActiveTabColor());
}
