#pragma once
// Thin views of the Optional, Flash and Others pages: widgets laid out
// from the pages' control tables, each registered under its control id,
// their events forwarded to the page's logic (config::CCfgExtra,
// config::CCfgFlashOP, config::CCfgHelp), which works on the widgets
// through QtControls. The mirror values pass between the widgets and the
// model with CopyBoundControls when the dialog loads or saves.
#include <QPointer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>

#include "config/CfgExtra.h"
#include "config/CfgFlashOP.h"
#include "config/CfgHelp.h"
#include "config/Controls.h"
#include "config/PageCaptions.h"
#include "config/FolderImport.h"
#include "config/ui/QtControls.h"

namespace ConfigUi {

// Asks with a question box before a same-named file is replaced.
class QtReplaceQuestion final : public config::IReplaceConfirm {
public:
    explicit QtReplaceQuestion(QWidget* parent) : parent_(parent) {}
    bool ConfirmReplace(const std::filesystem::path& existing) override;

private:
    QPointer<QWidget> parent_;
};

// What the pages share of the dialog.
struct PageServices {
    config::ConfigModel* model = nullptr;
    std::filesystem::path programDir;
    config::IProgressReporter* reporter = nullptr;
    config::IFileChooser* chooser = nullptr;
    config::IReplaceConfirm* question = nullptr;
};

// A page of widgets made from a control table, in group boxes.
class CfgPageView : public QWidget {
public:
    CfgPageView(config::Page page, std::span<const config::PageControl> table, config::UiLanguage language,
                QWidget* parent = nullptr);

    config::Page PageId() const { return page_; }
    // Ids repeat between pages and the dialog: the widgets are named
    // "ctl_<page>_<id>" (QtControls finds them by id all the same).
    static QString ObjectName(config::Page page, int id);
    QtControls& Controls() { return controls_; }
    // The model's mirror values into the widgets, and back.
    void FromModel(config::ConfigModel& model);
    void ToModel(config::ConfigModel& model);

protected:
    // Events of the widgets, by control id.
    std::function<void(int id)> onClicked;
    std::function<void(int id)> onSelected;
    std::function<void(int id)> onEdited;

private:
    void Build(std::span<const config::PageControl> table, config::UiLanguage language);

    config::Page page_;
    QtControls controls_;
};

// A page in a scroll area, so that the dialog keeps its size.
QWidget* WrapInScrollArea(QWidget* page);

class CfgExtraView final : public CfgPageView {
public:
    CfgExtraView(const PageServices& services, const config::IControls& basic, config::UiLanguage language,
                 QWidget* parent = nullptr);
    config::CCfgExtra& Logic() { return *logic_; }

private:
    std::unique_ptr<config::CCfgExtra> logic_;
};

class CfgFlashOPView final : public CfgPageView {
public:
    CfgFlashOPView(const PageServices& services, config::UiLanguage language, QWidget* parent = nullptr);
    config::CCfgFlashOP& Logic() { return *logic_; }

private:
    std::unique_ptr<config::CCfgFlashOP> logic_;
};

class CfgHelpView final : public CfgPageView {
public:
    CfgHelpView(const PageServices& services, config::UiLanguage language, QWidget* parent = nullptr,
                std::function<bool()> isInternalDomain = {});
    config::CCfgHelp& Logic() { return *logic_; }
    // "Encrypt HX FW" on the engine's device list, the port from the Index
    // page; the result comes back as a queued call.
    void SetEncryptTarget(const config::IControls* index, std::function<config::DeviceList()> list = {});

private:
    struct Opener final : config::IReferenceOpener {
        bool Open(const std::filesystem::path& document) override;
    } opener_;
    std::unique_ptr<config::CCfgHelp> logic_;
};

} // namespace ConfigUi
