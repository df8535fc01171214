#pragma once
// The Cascading page: one slot per board port (check box captioned with the
// port name, status text, log window and bar) through which the parallel
// download is chosen and watched; "Update Device" and "Check All".
#include <QWidget>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "config/Download.h"

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class CMyProCtrl;

class CMultipleCfg final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSlots = static_cast<int>(config::kMaxDownloadPorts);
    static constexpr const char* kEmptyCaption = "COMxx";

    explicit CMultipleCfg(QWidget* parent = nullptr);

    // The slots of the ports in the engine's order, with their probe status
    // texts; the slots behind them return to "COMxx", hidden, "No device".
    void ShowPorts(const std::vector<std::string>& ports, const std::vector<std::string>& statuses);
    // "Check All": ticks (or clears) every slot that holds a port.
    void CheckAll(bool checked);
    std::vector<bool> SlotChecked() const;
    // A report of the download for a slot (0..17) of this page.
    void Apply(const config::DownloadReport& report);
    void SetControlsEnabled(bool enabled);

    QCheckBox& Check(int slot) { return *slots_[slot].check; }
    QLabel& Status(int slot) { return *slots_[slot].status; }
    QPlainTextEdit& Log(int slot) { return *slots_[slot].log; }
    CMyProCtrl& Bar(int slot) { return *slots_[slot].bar; }
    QPushButton& UpdateButton() { return *update_; }
    QPushButton& CheckAllButton() { return *checkAll_; }

    std::function<void()> onUpdateDevice;

private:
    struct Slot {
        QCheckBox* check = nullptr;
        QLabel* status = nullptr;
        QPlainTextEdit* log = nullptr;
        CMyProCtrl* bar = nullptr;
    };
    void SetLogColour(int slot, config::SlotColour colour);

    std::array<Slot, kSlots> slots_{};
    QPushButton* update_ = nullptr;
    QPushButton* checkAll_ = nullptr;
};

// Posts the download's reports to a receiver on the GUI thread; never
// blocks the job's threads.
class QtDownloadSink final : public config::IDownloadSink {
public:
    using Apply = std::function<void(const config::DownloadReport&)>;
    QtDownloadSink(QObject* receiver, Apply apply) : receiver_(receiver), apply_(std::move(apply)) {}
    void Post(config::DownloadReport report) override;

private:
    QObject* receiver_;
    Apply apply_;
};
