#pragma once
// The skinned message box: one text on a small dark dialog, as a flashing
// alarm (mode 0), plain text (mode 1) or text with OK and Cancel (mode 2),
// optionally closing itself after a time-out (as OK).
#include <QRect>
#include <QString>

#include "Common/ui/EButtonEx.h"
#include "Common/ui/EDialog.h"
#include "Common/ui/UiFont.h"

class JigCtrl;

class EMessageBox : public EDialog {
    Q_OBJECT
public:
    enum Mode { FlashAlarm = 0, PlainText = 1, OkCancel = 2 };
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 240;
    static constexpr int kRepaintTimer = 0;
    static constexpr int kRepaintMs = 200;
    static constexpr int kTimeoutTimer = 99;

    explicit EMessageBox(QWidget* parent = nullptr, int timeoutMs = 0);

    void SetText(const QString& text);
    QString Text() const { return m_text; }
    void SetMode(int mode);
    int Mode() const { return m_mode; }
    int TimeoutMs() const { return m_timeoutMs; }
    // Opens at this screen position (next time it is placed) instead of the
    // centre of the screen; index -1 means no preset.
    void SetPresetPosition(int index, int x, int y, bool movePending = true);
    bool IsMovePending() const { return m_movePending; }
    // Opens over the ports: at the first visible cell of the grid.
    void PlaceAtFirstPort(const JigCtrl& grid);
    bool FlashPhase() const { return m_flash; }

    EButtonEx& OkButton() { return m_ok; }
    EButtonEx& CancelButton() { return m_cancel; }
    QRect TextRect() const { return m_textRect; }

    struct Layout {
        QRect text;
        QRect ok;
        QRect cancel;
    };
    // Text and button rectangles for a client rectangle; the buttons only in mode 2.
    static Layout LayoutFor(const QRect& client, int mode);

    void OnTimer(int timerId) override;

    static QColor AlarmColor() { return ArgbColor(0xFFFF3232); }
    static QColor BoxColor() { return ArgbColor(0xFF272C38); }

protected:
    bool OnInitDialog() override;
    void PaintClient(QPainter& painter, const QRect& client) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void LayoutButtons();
    void ShowButtonsForMode();
    void ApplyPendingMove();
    bool HasPreset() const { return m_presetIndex != -1; }

    bool m_flash = false;
    QColor m_alarmColor = AlarmColor();
    QString m_text;
    int m_mode = FlashAlarm;
    EButtonEx m_ok;
    EButtonEx m_cancel;
    QRect m_textRect;
    QRect m_buttonArea;
    int m_presetIndex = -1;
    int m_presetX = 0;
    int m_presetY = 0;
    bool m_movePending = false;
    int m_timeoutMs = 0;
};
