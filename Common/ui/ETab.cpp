#include "Common/ui/ETab.h"

#include <QPainter>

#include "Common/ui/UiFont.h"

void ETab::AddTab(const QString& name, QWidget* window) {
    if (name.isEmpty() || !window)
        return;
    stTabHandle tab;
    tab.name = name;
    tab.window = window;
    tab.width = m_tabWidth;
    m_tabs.push_back(tab);
    m_totalWidth += m_tabWidth;
    if (m_active < 0)
        m_active = 0;
}

void ETab::ShowTab(const QString& name, bool show) {
    for (stTabHandle& tab : m_tabs) {
        if (tab.name == name) {
            tab.visible = show;
            return;
        }
    }
}

void ETab::Layout(const QRectF& strip) {
    m_stripHeight = strip.height();
    qreal x = strip.left();
    for (stTabHandle& tab : m_tabs) {
        if (!tab.visible) {
            tab.rect = QRectF();
            continue;
        }
        tab.rect = QRectF(x, strip.top(), tab.width, strip.height());
        x += tab.width;
    }
}

void ETab::Draw(QPainter& painter) const {
    for (int i = 0; i < int(m_tabs.size()); ++i) {
        if (m_tabs[i].visible)
            DrawTab(painter, m_tabs[i], i == m_active);
    }
}

void ETab::DrawTab(QPainter& painter, const stTabHandle& tab, bool active) const {
    const qreal fontSize = m_stripHeight / 2.0;
    painter.save();
    if (active) {
        painter.fillRect(tab.rect.adjusted(-kPadding, 0, kPadding, 0), ArgbColor(0xFF313638));
        painter.setFont(UiFont::Make(QStringLiteral("Times New Roman"), fontSize, true, true));
        painter.setPen(Qt::white);
    } else {
        painter.setFont(UiFont::Make(QStringLiteral("Times New Roman"), fontSize));
        painter.setPen(ArgbColor(0xFF6B757D));
    }
    painter.drawText(tab.rect, Qt::AlignCenter, tab.name);
    painter.restore();
}

bool ETab::HitTest(const QPointF& point) {
    for (int i = 0; i < int(m_tabs.size()); ++i) {
        if (m_tabs[i].visible && m_tabs[i].rect.contains(point)) {
            SetActive(i);
            return true;
        }
    }
    return false;
}

void ETab::SetActive(int index) {
    if (index < 0 || index >= int(m_tabs.size()))
        return;
    m_active = index;
    if (QWidget* window = m_tabs[index].window) {
        window->show();
        window->raise();
        window->activateWindow();
    }
}
