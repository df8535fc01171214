#pragma once
// The skinned caption of a frameless top-level window: logo, logo text,
// title and subtitle, a tab strip and the Min / Max / Close buttons. It keeps
// the window movable by its caption and reserves the caption and a bottom
// border around the window's client area (the window's contents margins).
#include <QImage>
#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <map>
#include <memory>

#include "Common/ui/EButton.h"
#include "Common/ui/ETab.h"

class ETitleBar : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kWindowProperty = "ETitleBar_Extra_Prop";
    static constexpr int kCaptionHeight = 35;
    static constexpr int kBottomInset = 4;
    static constexpr int kButtonSize = 18;
    static constexpr int kButtonTop = 7;
    static constexpr int kCloseFromRight = 30;
    static constexpr int kButtonStep = kButtonSize + 7;

    explicit ETitleBar(QWidget* parent = nullptr);
    ~ETitleBar() override;

    // Takes over the window's caption and frame; false (and nothing changed)
    // for no window.
    bool Attach(QWidget* window);
    QWidget* AttachedWindow() const { return m_window; }
    static ETitleBar* FromWindow(const QWidget* window);

    void SetTitleTexts(const QString& title, const QString& subtitle);
    QString Title() const { return m_title; }
    QString Subtitle() const { return m_subtitle; }

    // Non-client insets; call RecalcFrame() afterwards to apply them.
    void SetInsets(int captionHeight, int bottom, int left, int right);
    void SetBorderWidths(int left, int right);
    QMargins Insets() const { return QMargins(m_left, m_top, m_right, m_bottom); }
    // Where the tab strip starts in the caption and how wide a new tab is.
    void SetTabLayout(int stripLeft, int tabWidth);
    void RecalcFrame();

    ETab& Tabs() { return m_tabs; }
    void AddTab(const QString& name, QWidget* window) { m_tabs.AddTab(name, window); }
    void ShowTab(const QString& name, bool show);

    // The logo from the program's resources; false when there is none.
    bool LoadLogo();
    void SetLogo(const QImage& logo);
    bool HasLogo() const { return !m_logo.isNull(); }

    // "Close", "Max" or "Min".
    EButton* Button(const QString& name) const;
    // Between the screen's work area and the rectangle before it.
    void ToggleMaximize();
    bool IsMaximized() const { return m_maximized; }

    // The side and bottom frames, drawn by the window in window coordinates.
    void DrawFrame(QPainter& painter, const QRect& windowRect) const;

protected:
    virtual void DrawCaption(QPainter& painter);
    virtual void DrawCaptionBackground(QPainter& painter);
    virtual void DrawAccentBar(QPainter& painter);

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FitToWindow();
    void LayoutButtons();
    bool PressButton(const QPointF& point);
    void StartMove(const QPointF& globalPoint);
    qreal DrawLogo(QPainter& painter);
    qreal DrawLogoText(QPainter& painter, qreal left);
    void DrawTitles(QPainter& painter, qreal left);

    QString m_title;
    QString m_subtitle;
    QPointer<QWidget> m_window;
    int m_top = kCaptionHeight;
    int m_bottom = kBottomInset;
    int m_left = 0;
    int m_right = 0;
    int m_tabLeft = 150;
    ETab m_tabs;
    QRect m_restoreRect;
    bool m_maximized = false;
    std::map<QString, std::unique_ptr<EButton>> m_buttons;
    QImage m_logo;
    bool m_dragging = false;
    QPointF m_dragStartGlobal;
    QPoint m_dragStartWindow;
};
