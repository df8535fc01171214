#pragma once
// The "Basic Cfg" tab: widgets tagged with the page's control ids over the
// Qt-free CCfgBase. A widget event writes its value into the page's controls
// (the model's own), runs the page's handler, and every widget then shows
// the controls' state again.
#include <QWidget>
#include <filesystem>
#include <memory>

#include "config/CfgBase.h"
#include "config/Controls.h"
#include "config/ui/QtControls.h"

class QTableWidget;

namespace ConfigUi {

class CfgBaseView final : public QWidget {
    Q_OBJECT
public:
    CfgBaseView(config::ConfigModel& model, std::filesystem::path programDir, config::IProgressReporter& reporter,
                config::IFileChooser& chooser, config::UiLanguage language, QWidget* parent = nullptr);
    ~CfgBaseView() override;

    config::CCfgBase& Page() { return *page_; }
    config::IControls& Controls() { return *controls_; }
    QtControls& Widgets() { return widgets_; }
    QTableWidget& Grid() { return *grid_; }

    // After a mirror load: at open with the folder scans, after an Import
    // without them.
    void AfterLoad(bool atOpen);
    // Every widget from the controls.
    void Sync();

protected:
    // The grid's columns follow its width.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Build(config::UiLanguage language);
    QWidget* Make(const config::PageControl& control, config::UiLanguage language, QWidget* parent);
    void Connect(int id, QWidget* widget);
    void Run(void (config::CCfgBase::*handler)());
    void SyncGrid();
    void LayOutGridColumns();

    std::unique_ptr<config::ModelControls> controls_;
    std::unique_ptr<config::IReplaceConfirm> confirm_;
    std::unique_ptr<config::CCfgBase> page_;
    QtControls widgets_;
    QTableWidget* grid_ = nullptr;
    bool syncing_ = false;
};

} // namespace ConfigUi
