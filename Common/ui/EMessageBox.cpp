#include "Common/ui/EMessageBox.h"

#include "Common/ui/JigCtrl.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>

#include "Common/ui/UiFont.h"

EMessageBox::EMessageBox(QWidget* /*parent*/, int timeoutMs)
    : EDialog(nullptr), m_ok(QStringLiteral("OK"), this), m_cancel(QStringLiteral("Cancel"), this),
      m_timeoutMs(qMax(0, timeoutMs)) {
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    m_ok.SetFrameColor(QColor(67, 67, 70));
    m_cancel.SetFrameColor(QColor(67, 67, 70));
    m_ok.setDefault(true);
    connect(&m_ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(&m_cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    ShowButtonsForMode();
}

void EMessageBox::SetText(const QString& text) {
    m_text = text;
    update();
}

void EMessageBox::SetMode(int mode) {
    m_mode = mode;
    ShowButtonsForMode();
    LayoutButtons();
    update();
}

void EMessageBox::SetPresetPosition(int index, int x, int y, bool movePending) {
    m_presetIndex = index;
    m_presetX = x;
    m_presetY = y;
    m_movePending = movePending;
}

void EMessageBox::PlaceAtFirstPort(const JigCtrl& grid) {
    const auto [x, y] = grid.GetFirstVisibleCellPos(0);
    SetPresetPosition(0, x, y, true);
}

bool EMessageBox::OnInitDialog() {
    EDialog::OnInitDialog();
    setWindowTitle(QStringLiteral("Vexlor"));
    m_flash = false;
    QPoint centre(kWidth / 2, kHeight / 2);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        centre = QPoint(screen->geometry().width() / 2, screen->geometry().height() / 2);
    setGeometry(centre.x() - kWidth / 2, centre.y() - kHeight / 2, kWidth, kHeight);
    ApplyPendingMove();
    TitleBar().SetInsets(ETitleBar::kCaptionHeight, ETitleBar::kBottomInset, 0, 0);
    TitleBar().RecalcFrame();
    LayoutButtons();
    SetTimer(kRepaintTimer, kRepaintMs);
    if (m_timeoutMs > 0)
        SetTimer(kTimeoutTimer, m_timeoutMs);
    return true;
}

void EMessageBox::ApplyPendingMove() {
    if (!HasPreset() || !m_movePending)
        return;
    move(m_presetX, m_presetY);
    m_movePending = false;
}

void EMessageBox::OnTimer(int timerId) {
    if (timerId == kTimeoutTimer) {
        KillTimer(kTimeoutTimer);
        OnOK();
        return;
    }
    // The alarm alternates with the timer, however often the box is repainted.
    if (timerId == kRepaintTimer && m_mode == FlashAlarm)
        m_flash = !m_flash;
    update();
}

EMessageBox::Layout EMessageBox::LayoutFor(const QRect& client, int mode) {
    Layout layout;
    layout.text = client;
    if (mode != OkCancel)
        return layout;
    const int raise = int(client.height() * 0.4);
    layout.text.setBottom(client.bottom() - raise);
    const QRect area(client.left(), layout.text.bottom() + 1, client.width(), raise);
    const int half = area.width() / 2;
    const int m = int(half * 0.4 * 0.5);
    const int v = int(area.height() * 0.4 * 0.5);
    const int w = half - 2 * m;
    const int h = area.height() - 2 * v;
    layout.ok = QRect(area.left() + m, area.top() + v, w, h);
    layout.cancel = QRect(area.left() + half + m, area.top() + v, w, h);
    return layout;
}

void EMessageBox::LayoutButtons() {
    const Layout layout = LayoutFor(contentsRect(), m_mode);
    m_textRect = layout.text;
    if (m_mode != OkCancel)
        return;
    m_ok.setGeometry(layout.ok);
    m_cancel.setGeometry(layout.cancel);
}

void EMessageBox::ShowButtonsForMode() {
    const bool buttons = m_mode == OkCancel;
    m_ok.setVisible(buttons);
    m_cancel.setVisible(buttons);
}

void EMessageBox::PaintClient(QPainter& painter, const QRect& client) {
    QColor back = BoxColor();
    QColor textColor = Qt::white;
    if (m_mode == FlashAlarm && !m_flash)
        back = m_alarmColor;
    else if (m_mode == FlashAlarm)
        textColor = m_alarmColor;
    painter.fillRect(client, back);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setFont(UiFont::Make(QStringLiteral("Times New Roman"), 20, true));
    painter.setPen(textColor);
    painter.drawText(m_textRect, Qt::AlignCenter | Qt::TextWordWrap, m_text);
}

void EMessageBox::resizeEvent(QResizeEvent* event) {
    EDialog::resizeEvent(event);
    LayoutButtons();
}

void EMessageBox::showEvent(QShowEvent* event) {
    EDialog::showEvent(event);
    // A modeless box that is shown again goes to a position preset meanwhile.
    if (m_mode == PlainText)
        ApplyPendingMove();
}

void EMessageBox::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter) {
        EDialog::keyPressEvent(event);
        return;
    }
    if (m_mode == OkCancel && m_cancel.hasFocus())
        OnCancel();
    else
        OnOK();
}
