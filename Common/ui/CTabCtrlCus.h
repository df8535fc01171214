#pragma once
// The configuration dialog's page tabs: every tab painted in its own
// background colour, the active and the hovered tab highlighted, and while
// the pages are locked a click on tabs 1 to 5 only recolours the tabs.
#include <QColor>
#include <QTabBar>
#include <QTabWidget>
#include <vector>

class CTabCtrlCus;

// The tab row of CTabCtrlCus: it paints the colours and routes the mouse.
class CTabBarCus : public QTabBar {
    Q_OBJECT
public:
    explicit CTabBarCus(CTabCtrlCus* owner);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    CTabCtrlCus* m_owner;
};

class CTabCtrlCus : public QTabWidget {
    Q_OBJECT
public:
    static QColor NormalTabColor() { return QColor(174, 199, 221); }
    static QColor ActiveTabColor() { return QColor(24, 158, 222); }

    explicit CTabCtrlCus(QWidget* parent = nullptr);

    int AddTab(QWidget* page, const QString& label, int imageIndex = -1, bool detachable = false);
    void SetTabBkColor(int index, const QColor& color);
    QColor GetTabBkColor(int index) const;

    // Highlights the tab and switches to its page, locked or not.
    void SetActiveTab(int index);
    // Highlights the tab without switching the page.
    void HighlightTab(int index);
    int ActiveIndex() const { return m_active; }

    void SetUnlock(bool unlock) { m_unlock = unlock; }
    bool IsUnlocked() const { return m_unlock; }
    // Locked pages: 1 to 5.
    bool CanSwitchTo(int index) const;

    // Mouse handling of the tab row; true when the click may switch the page.
    bool OnLButtonDown(int tabIndex);
    void OnMouseMove(int tabIndex);
    void OnMouseLeave();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ColourAll(const QColor& color);

    bool m_unlock = true;
    int m_active = 0;
    std::vector<QColor> m_colors;
};
