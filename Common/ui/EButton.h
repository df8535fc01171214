#pragma once
// The caption buttons of the skinned title bar. They are drawn items of the
// bar, not widgets: the bar routes mouse input to them and paints them.
#include <QPointF>
#include <QRectF>
#include <QString>

class QPainter;
class QWidget;

class EButton {
public:
    enum State { Hover = 0, Pressed = 1, Normal = 2 };

    explicit EButton(QWidget* owner, QString text = QString());
    virtual ~EButton() = default;

    virtual void SetRect(const QRectF& rect);
    virtual void Draw(QPainter& painter);
    // True when the point is inside: the button is then pressed and acts.
    virtual bool OnLButtonDown(const QPointF& point);
    virtual void OnLButtonUp(const QPointF& point);
    virtual void OnMouseMove(const QPointF& point);
    virtual void OnMouseLeave();

    QRectF Rect() const { return m_rect; }
    int GetState() const { return m_state; }
    void SetFontDivisor(qreal divisor) { m_fontDivisor = divisor; }

protected:
    virtual void DrawBackground(QPainter& painter);
    virtual void DrawGlyph(QPainter& painter);
    virtual void DrawText(QPainter& painter);
    // What a press inside does.
    virtual void Act() {}

    void FillCaptionBackground(QPainter& painter) const;
    QWidget* Owner() const { return m_owner; }

    QRectF m_rect;
    QString m_text;
    int m_state = Normal;
    qreal m_fontDivisor = 2.0;
    QWidget* m_owner;
};

// Closes the owner's window through its normal close handling.
class EBtnClose : public EButton {
public:
    using EButton::EButton;
protected:
    void DrawBackground(QPainter& painter) override;
    void DrawGlyph(QPainter& painter) override;
    void Act() override;
};

class EBtnMin : public EButton {
public:
    using EButton::EButton;
protected:
    void DrawBackground(QPainter& painter) override;
    void DrawGlyph(QPainter& painter) override;
    void Act() override;
};

// Shows one square, or two overlapping ones while maximised; the title bar
// does the toggling of the window.
class EBtnMax : public EButton {
public:
    using EButton::EButton;
    bool IsMaximized() const { return m_maximized; }
    void SetMaximized(bool maximized) { m_maximized = maximized; }
protected:
    void DrawBackground(QPainter& painter) override;
    void DrawGlyph(QPainter& painter) override;
    void Act() override { m_maximized = !m_maximized; }
private:
    bool m_maximized = false;
};
