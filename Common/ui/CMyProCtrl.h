#pragma once
// A painted progress bar with its percentage in the middle. Range and
// position behave like a plain progress control: the position is kept inside
// the range.
#include <QColor>
#include <QWidget>

class CMyProCtrl : public QWidget {
    Q_OBJECT
public:
    explicit CMyProCtrl(QWidget* parent = nullptr);

    void SetRange32(int lower, int upper);
    void GetRange(int& lower, int& upper) const { lower = m_lower; upper = m_upper; }
    // Returns the previous position.
    int SetPos(int pos);
    int GetPos() const { return m_pos; }

    void SetTextColor(const QColor& color) { m_textColor = color; update(); }
    void SetBarColor(const QColor& color) { m_barColor = color; update(); }
    void SetBkColor(const QColor& color) { m_bkColor = color; update(); }
    QColor TextColor() const { return m_textColor; }
    QColor BarColor() const { return m_barColor; }
    QColor BkColor() const { return m_bkColor; }

    // Whole per cent of the way from the lower to the upper bound; 0 for an
    // empty range.
    static int Percent(int lower, int upper, int pos);
    // Pixels of a bar this wide that are filled.
    static int FilledWidth(int lower, int upper, int pos, int width);
    QString PercentText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int Clamp(int pos) const;

    int m_lower = 0;
    int m_upper = 100;
    int m_pos = 0;
    QColor m_textColor = Qt::black;
    QColor m_barColor = QColor(22, 234, 32);
    QColor m_bkColor = QColor(192, 192, 192);
};
