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

#include "config/CfgIndex.h"
#include "config/DevicePoll.h"
#include "config/ui/QtControls.h"

class QGroupBox;
class QPushButton;

namespace ConfigUi {

class CCfgIndexPage final : public QWidget, public config::IProgressBox {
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

    config::UiLanguage language_;
    QtControls controls_;
    config::CCfgIndex logic_;
    QPlainTextEdit* progress_ = nullptr;
    QTimer pollTimer_;
    std::unique_ptr<config::DevicePoller> poller_;
    config::LayoutTier tier_ = config::LayoutTier::Normal;
};

} // namespace ConfigUi
