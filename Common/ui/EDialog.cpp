#include "Common/ui/EDialog.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include "Common/ui/UiFont.h"
#include "platform/System.h"

EDialog::EDialog(QWidget* parent) : QDialog(parent) {
    setWindowFlag(Qt::FramelessWindowHint, true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

EDialog::~EDialog() {
    for (auto& entry : m_timers)
        entry.second->stop();
}

QColor EDialog::BackgroundColor() { return QColor(29, 34, 36); }

int EDialog::DoModal() { return exec(); }

void EDialog::OnOK() { done(IDOK); }

void EDialog::OnCancel() { done(IDCANCEL); }

void EDialog::setVisible(bool visible) {
    if (visible && !m_initialised) {
        m_initialised = true;
        OnInitDialog();
    }
    QDialog::setVisible(visible);
}

bool EDialog::OnInitDialog() {
    QRect workArea(0, 0, kInitWidth, kInitHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        workArea = screen->availableGeometry();
    // Centred on the work area's middle as measured from the screen origin.
    const QPoint centre(workArea.width() / 2, workArea.height() / 2);
    setGeometry(centre.x() - kInitWidth / 2, centre.y() - kInitHeight / 2, kInitWidth, kInitHeight);
    m_titleBar.Attach(this);
    m_showCounter = kShowTicks;
    SetTimer(0, kShowTimerMs);
    return true;
}

void EDialog::OnTimer(int timerId) {
    if (timerId != 0)
        return;
    show();
    if (--m_showCounter <= 0)
        KillTimer(0);
}

void EDialog::SetTimer(int timerId, int intervalMs) {
    QTimer*& timer = m_timers[timerId];
    if (!timer) {
        timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this, timerId] { OnTimer(timerId); });
    }
    timer->start(intervalMs);
}

void EDialog::KillTimer(int timerId) {
    const auto it = m_timers.find(timerId);
    if (it != m_timers.end())
        it->second->stop();
}

bool EDialog::IsTimerActive(int timerId) const {
    const auto it = m_timers.find(timerId);
    return it != m_timers.end() && it->second->isActive();
}

void EDialog::PaintClient(QPainter& painter, const QRect& client) { painter.fillRect(client, BackgroundColor()); }

void EDialog::paintEvent(QPaintEvent*) {
    const QRect client = contentsRect();
    if (client.isEmpty()) {
        platform::DebugTrace("\nEDialog OnPaint: IsRectEmpty\n");
        return;
    }
    QPainter painter(this);
    PaintClient(painter, client);
    m_titleBar.DrawFrame(painter, rect());
}
