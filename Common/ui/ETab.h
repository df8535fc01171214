#pragma once
// The strip of tabs in the skinned caption: each tab stands for a window; a
// click on a tab makes it active and brings its window up.
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <vector>

class QPainter;

class ETab {
public:
    struct stTabHandle {
        QString name;
        bool visible = true;
        QRectF rect;
        QPointer<QWidget> window;
        qreal width = 0;
    };

    static constexpr qreal kPadding = 4.0;

    // Ignored for an empty name or no window. The first tab becomes active.
    void AddTab(const QString& name, QWidget* window);
    // The first tab of exactly that name; nothing when there is none.
    void ShowTab(const QString& name, bool show);

    void SetTabWidth(qreal width) { m_tabWidth = width; }
    qreal TabWidth() const { return m_tabWidth; }
    qreal TotalWidth() const { return m_totalWidth; }

    // Places the visible tabs side by side from the strip's left edge.
    void Layout(const QRectF& strip);
    void Draw(QPainter& painter) const;
    // The visible tab under the point becomes active; true when there was one.
    bool HitTest(const QPointF& point);

    int ActiveIndex() const { return m_active; }
    void SetActive(int index);
    const std::vector<stTabHandle>& Tabs() const { return m_tabs; }

private:
    void DrawTab(QPainter& painter, const stTabHandle& tab, bool active) const;

    std::vector<stTabHandle> m_tabs;
    int m_active = -1;
    qreal m_tabWidth = 80;
    qreal m_totalWidth = 0;
    qreal m_stripHeight = 0;
};
