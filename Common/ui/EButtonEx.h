#pragma once
// The skinned push button: dark, with a thin frame that lights up while the
// mouse is over it.
#include <QColor>
#include <QPushButton>

class QTimer;

class EButtonEx : public QPushButton {
    Q_OBJECT
public:
    enum State { Hover = 0, Normal = 1, Pressed = 2 };
    enum Shape { Rectangle = 0, RoundRect = 1 };
    static constexpr int kFrameInset = 3;
    static constexpr int kLeaveCheckMs = 100;

    explicit EButtonEx(QWidget* parent = nullptr);
    explicit EButtonEx(const QString& text, QWidget* parent = nullptr);

    void SetFrameColor(const QColor& color) { m_frameColor = color; update(); }
    QColor FrameColor() const { return m_frameColor; }
    void SetFrameShape(int shape) { m_shape = shape; update(); }
    int FrameShape() const { return m_shape; }
    int GetState() const { return m_state; }
    // A toggling button (push flag cleared) flips its checked flag on each press.
    void SetPushButton(bool push) { m_push = push; }
    void SetToggle(bool toggle) { m_toggle = toggle; }
    bool IsChecked() const { return m_checked; }
    void SetChecked(bool checked) { m_checked = checked; }

    static QColor BackgroundColor() { return QColor(29, 34, 36); }
    static QColor NormalFrameColor() { return QColor(67, 67, 70); }
    static QColor HoverFrameColor() { return QColor(21, 160, 245); }

public slots:
    // Catches a leave that the window system did not report.
    void CheckCursor();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void Init();
    void SetState(int state);
    void DrawFrame(QPainter& painter);
    void DrawCaption(QPainter& painter);

    QColor m_frameColor = HoverFrameColor();
    QColor m_captionColor = QColor(107, 117, 125);
    int m_state = Normal;
    bool m_push = true;
    bool m_checked = false;
    bool m_toggle = true;
    int m_shape = Rectangle;
    QTimer* m_leaveTimer = nullptr;
};
