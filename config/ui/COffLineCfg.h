#pragma once
// The configuration dialog: eight pages on a tab control, the status bar
// with the parallel download's buttons and the progress bar, the mirror
// file loaded at open and saved by Auto Save at close. Opened modally on
// the host's GUI thread, a fresh object for every opening.
#include <QPushButton>
#include <filesystem>
#include <functional>
#include <atomic>
#include <memory>
#include <thread>

#include "Common/ui/CMyProCtrl.h"
#include "Common/ui/CTabCtrlCus.h"
#include "Common/ui/EDialog.h"
#include "Common/ui/QtNotifier.h"
#include "config/CfgIndex.h"
#include "config/ConfigModel.h"
#include "config/DevicePoll.h"
#include "config/Download.h"
#include "config/MirrorFile.h"
#include "config/ui/CMultipleCfg.h"
#include "engine/PortEntry.h"
#include "config/Controls.h"

class QLabel;

namespace ConfigUi {

class CCfgIndexPage;
class CCfgEfusePage;
class CAboutPage;
class CfgBaseView;
class CfgExtraView;
class CfgFlashOPView;
class CfgHelpView;
class QtReplaceQuestion;

// What the dialog needs of the library around it.
struct DialogHost {
    std::filesystem::path programDir;
    // The host's "SendMessageW" with message 1026 and this code.
    std::function<void(int code)> sendToHost;
    // The device list the Index page polls; none: no poll.
    std::function<std::unique_ptr<config::IDeviceSource>()> deviceSource;
    int settleMs = config::kDeviceStatusSettleMs;
    // The file dialogs of Import and Export; none: Qt's own.
    std::function<std::unique_ptr<config::IFileChooser>()> fileChooser;
    // The port entries the download serves; none: the engine's, when there
    // is an engine, else no port at all.
    std::function<config::DownloadPortList()> downloadPorts;
};

// The interface language of the process: its default QLocale.
config::UiLanguage ProcessUiLanguage();

class COffLineCfg final : public EDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 1080;
    static constexpr int kHeight = 680;
    static constexpr int kTabCount = 8;
    static constexpr int kEfuseTab = 4;

    explicit COffLineCfg(DialogHost host, QWidget* parent = nullptr);
    ~COffLineCfg() override;

    config::ConfigModel& Model() { return model_; }
    config::MirrorFile& Mirror() { return *mirror_; }
    CTabCtrlCus& Tabs() { return *tabs_; }
    CCfgIndexPage& IndexPage() { return *index_; }
    CAboutPage& AboutPage() { return *about_; }
    CfgBaseView& BasicPage() { return *basic_; }
    CCfgEfusePage& EfusePage() { return *efuse_; }
    CfgExtraView& OptionalPage() { return *extra_; }
    CfgFlashOPView& FlashPage() { return *flash_; }
    CfgHelpView& OthersPage() { return *help_; }
    CMyProCtrl& ProgressBar() { return *progressBar_; }
    CMultipleCfg& CascadingPage() { return *cascading_; }
    config::ConfigDownload& Download() { return *download_; }
    QPushButton& ParallelButton() { return *parallel_; }
    QPushButton& InterruptButton() { return *interrupt_; }
    // A report of the download, on the GUI thread.
    void ApplyDownloadReport(const config::DownloadReport& report);
    // "Update Device".
    void UpdateDeviceList();
    config::UiLanguage Language() const { return language_; }

    void done(int result) override;

protected:
    bool OnInitDialog() override;
    void PaintClient(QPainter& painter, const QRect& client) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Build();
    QWidget* BuildStatusBar();
    void ModelToIndex();
    void IndexToModel();
    // The Optional, Flash and Others pages: values from the model and the
    // pages' refresh after a load; their values back before a save.
    void ModelToPages(bool atOpen);
    void PagesToModel();
    void ApplyLock();
    void OnLanguage(config::UiLanguage choice);
    void OnImport();
    void OnExport();
    // One box at a time: a box asked for while one is open waits for it.
    void ShowMessage(const std::string& text, int timeoutMs);

    PlainBoxQueue boxes_;
    DialogHost host_;
    config::UiLanguage language_;
    config::ConfigModel model_;
    CTabCtrlCus* tabs_ = nullptr;
    CCfgIndexPage* index_ = nullptr;
    CAboutPage* about_ = nullptr;
    CfgBaseView* basic_ = nullptr;
    CMultipleCfg* cascading_ = nullptr;
    std::recursive_mutex noPortsLock_;
    std::vector<std::unique_ptr<stApp>> noPorts_;
    std::unique_ptr<QtDownloadSink> downloadSink_;
    std::unique_ptr<config::ConfigDownload> download_;
    config::DownloadPortList ports_{};
    // "Update Device" probes the ports on this thread, never on the GUI's.
    std::jthread deviceUpdate_;
    std::atomic<bool> updating_{false};
    CCfgEfusePage* efuse_ = nullptr;
    CfgExtraView* extra_ = nullptr;
    CfgFlashOPView* flash_ = nullptr;
    CfgHelpView* help_ = nullptr;
    // The Basic page's values as the Optional page's NVDS rules read them.
    std::unique_ptr<config::ModelControls> basicValues_;
    std::unique_ptr<QtReplaceQuestion> question_;
    CMyProCtrl* progressBar_ = nullptr;
    QPushButton* parallel_ = nullptr;
    QPushButton* interrupt_ = nullptr;
    QLabel* progressLabel_ = nullptr;
    std::unique_ptr<config::IFileChooser> chooser_;
    std::unique_ptr<config::MirrorFile> mirror_;
    config::Relayout relayout_;
    bool relayoutArmed_ = false;
    bool closing_ = false;
};

} // namespace ConfigUi
