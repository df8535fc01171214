#pragma once
// The "eFuse Options" page: the data display area, the Read / Initialize
// buttons and the decoded key fields. The read runs on the page logic's
// worker (config::CCfgEfuseOP); its posts come back as queued calls.
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "config/EfusePage.h"
#include "config/ui/QtControls.h"

namespace ConfigUi {

class CCfgEfusePage final : public QWidget, public config::IEfuseView {
    Q_OBJECT
public:
    explicit CCfgEfusePage(config::UiLanguage language, QWidget* parent = nullptr);
    ~CCfgEfusePage() override;

    // Where the read takes the port name (the Index page's COM combo) and
    // the chip family (the Basic page's) at the moment of the click.
    std::function<std::string()> comName;
    std::function<int()> chipFamily;
    // The device list the read searches; unset: the engine's. Set before
    // the first read; resetWaitMs is the board's reset wait.
    void UseDeviceList(config::DeviceList list, int resetWaitMs = config::kEfuseResetWaitMs);

    QtControls& Controls() { return controls_; }
    config::CCfgEfuseOP* Logic() { return logic_.get(); }
    void OnBnClickedRead();
    void OnBnClickedInitialize();
    // The dialog closes: a running read ends at once.
    void Close();

    // config::IEfuseView: from the worker, posted to the GUI thread.
    void ShowDump(std::string text) override;
    void ShowKeyFields(std::string text) override;
    void EnableButtons(bool enable) override;

private:
    void Build();
    config::CCfgEfuseOP& EnsureLogic();

    config::UiLanguage language_;
    QtControls controls_;
    QPlainTextEdit* dump_ = nullptr;
    QPlainTextEdit* keys_ = nullptr;
    std::optional<config::DeviceList> list_;
    int resetWaitMs_ = config::kEfuseResetWaitMs;
    std::unique_ptr<config::CCfgEfuseOP> logic_;
};

} // namespace ConfigUi
