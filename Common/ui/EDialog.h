#pragma once
// The base of every dialog of the system: a frameless window whose caption
// and frame are drawn by its ETitleBar, with a dark client background.
// Initialisation runs once, when the dialog is first shown (OnInitDialog);
// timers are numbered like the dialog's own (SetTimer / OnTimer), so a
// subclass that starts timer 0 again replaces the base's timer 0.
#include <QDialog>
#include <map>

#include "Common/ui/ETitleBar.h"

class QTimer;

class EDialog : public QDialog {
    Q_OBJECT
public:
    enum Result { IDOK = 1, IDCANCEL = 2 };
    static constexpr int kInitWidth = 480;
    static constexpr int kInitHeight = 320;
    static constexpr int kShowTicks = 5;
    static constexpr int kShowTimerMs = 50;

    explicit EDialog(QWidget* parent = nullptr);
    ~EDialog() override;

    // Runs the dialog modally: IDOK or IDCANCEL.
    int DoModal();
    ETitleBar& TitleBar() { return m_titleBar; }
    static QColor BackgroundColor();

    // Dialog ends: IDOK and IDCANCEL (Escape and closing the window cancel).
    virtual void OnOK();
    virtual void OnCancel();
    void accept() override { OnOK(); }
    void reject() override { OnCancel(); }

    // Timer ticks; public so that a tick can be driven without waiting.
    virtual void OnTimer(int timerId);
    void SetTimer(int timerId, int intervalMs);
    void KillTimer(int timerId);
    bool IsTimerActive(int timerId) const;
    int ShowCounter() const { return m_showCounter; }

    void setVisible(bool visible) override;

protected:
    // Called once before the dialog is first shown; a subclass calls the
    // base first, then places its window itself.
    virtual bool OnInitDialog();
    // Fills the client area; the frame is drawn afterwards.
    virtual void PaintClient(QPainter& painter, const QRect& client);
    void paintEvent(QPaintEvent* event) override;

private:
    ETitleBar m_titleBar;
    int m_showCounter = 0;
    bool m_initialised = false;
    std::map<int, QTimer*> m_timers;
};
