#include "Common/ui/CMyProCtrl.h"

#include <QPainter>

CMyProCtrl::CMyProCtrl(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

void CMyProCtrl::SetRange32(int lower, int upper) {
    m_lower = lower;
    m_upper = upper;
    m_pos = Clamp(m_pos);
    update();
}

int CMyProCtrl::SetPos(int pos) {
    const int previous = m_pos;
    m_pos = Clamp(pos);
    update();
    return previous;
}

int CMyProCtrl::Clamp(int pos) const {
    const int low = qMin(m_lower, m_upper);
    const int high = qMax(m_lower, m_upper);
    return qBound(low, pos, high);
}

int CMyProCtrl::Percent(int lower, int upper, int pos) {
    if (upper == lower)
        return 0;
    if (pos == upper)
        return 100;
    if (pos == lower)
        return 0;
    const qint64 done = qint64(pos) - lower;
    return int(done * 100 / (qint64(upper) - lower));
}

int CMyProCtrl::FilledWidth(int lower, int upper, int pos, int width) {
    if (upper == lower || width <= 0)
        return 0;
    const qint64 done = qint64(pos) - lower;
    const qint64 filled = done * width / (qint64(upper) - lower);
    return int(qBound<qint64>(0, filled, qint64(width)));
}

QString CMyProCtrl::PercentText() const {
    return QString::number(Percent(m_lower, m_upper, m_pos)) + QLatin1Char('%');
}

void CMyProCtrl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect client = rect();
    const int filled = FilledWidth(m_lower, m_upper, m_pos, client.width());
    painter.fillRect(QRect(client.left(), client.top(), filled, client.height()), m_barColor);
    painter.fillRect(QRect(client.left() + filled, client.top(), client.width() - filled, client.height()),
                     m_bkColor);
    painter.setPen(m_textColor);
    painter.drawText(client, Qt::AlignCenter, PercentText());
}
