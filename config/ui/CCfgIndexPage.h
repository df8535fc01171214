#pragma once
// The "Cfg Index" page: the selected board's status, the settings of the
// whole configuration, the mirror file's buttons, the lock, the language
// buttons and the progress box. Its logic is config::CCfgIndex over the
// page's widgets; the device poll runs on a worker (config::DevicePoller)
// whose results come back as queued calls.
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "config/BoardMaintenance.h"
#include "config/CfgIndex.h"
#include "config/DevicePoll.h"
#include "config/ui/QtControls.h"

class QGroupBox;
class QLineEdit;
class QPushButton;

namespace ConfigUi {

// The command entry beside "Clear Display Info" (the progress box itself
// is read-only).
inline constexpr int kCommandEntryId = 1599;

class CCfgIndexPage final : public QWidget, public config::IProgressBox, public config::IMaintenanceSink {
    Q_OBJECT
public:
    CCfgIndexPage(config::UiLanguage language, QWidget* parent = nullptr);
    ~CCfgIndexPage() override;

    QtControls& Controls() { return controls_; }
    config::CCfgIndex& Logic() { return logic_; }
    QPlainTextEdit& ProgressBox() { return *progress_; }

    // The dialog's answers to the page's buttons.
    std::function<void(int tab)> onConfigure;
    std::function<void(bool unlocked)> onLock;
    std::function<void(config::UiLanguage)> onLanguage;
    std::function<void()> onImport;
    std::function<void()> onExport;
    // "DOWNLOAD": the configuration to the port chosen in the COM list.
    std::function<void()> onDownload;
    std::string ComText() const;
    std::function<void(const std::string&)> onMessageBox;

    // Starts the poll worker and timer 3.
    void StartPolling(std::unique_ptr<config::IDeviceSource> source, int settleMs = config::kDeviceStatusSettleMs);
    // Stops timer 3 and hands the worker over to end in the background.
    void StopPolling();
    void OnTimer(int timerId);

    // config::IProgressBox: any thread.
    void AppendLine(std::string_view line) override;

    // The board maintenance commands: "Clear Display Info" runs the command
    // entry's text, "Read Logs", "Erase Logs". The device list they search;
    // unset: the engine's (asked for at the first command).
    void UseDeviceList(config::DeviceList list) { boardList_ = list; }
    void OnClearDisplayInfo();
    void OnReadLogs();
    void OnEraseLogs();
    QLineEdit& CommandEntry() { return *command_; }
    config::BoardMaintenance* Maintenance() { return maintenance_.get(); }

    // config::IMaintenanceSink: from the worker, posted to the GUI thread.
    void SetBoxText(std::string text) override;
    void AppendBoxLines(std::string lines) override;
    void ShowMessage(std::string text) override;
    void SetBusy(bool busy) override;

    // Fonts of a layout tier.
    void ApplyTier(config::LayoutTier tier);
    config::LayoutTier Tier() const { return tier_; }

private:
    void Build();
    QPushButton* Button(int id);
    QWidget* Label(int id);
    QGroupBox* Group(int id);
    void OnLanguageClicked(int id);
    void OnRefresh();
    void OnComChanged();
    void ApplyPollResult(const config::DevicePollResult& result);
    config::BoardMaintenance& EnsureMaintenance();

    config::UiLanguage language_;
    QtControls controls_;
    config::CCfgIndex logic_;
    QPlainTextEdit* progress_ = nullptr;
    QTimer pollTimer_;
    std::unique_ptr<config::DevicePoller> poller_;
    config::LayoutTier tier_ = config::LayoutTier::Normal;
    QLineEdit* command_ = nullptr;
    std::optional<config::DeviceList> boardList_;
    std::unique_ptr<config::BoardMaintenance> maintenance_;   // joined in the destructor
};

} // namespace ConfigUi
