#pragma once
// The Optional, Flash and Others pages over one model in a temporary
// program folder, with recording reporter, scripted chooser and a fixed
// answer to replace questions.
#include <memory>
#include <string>
#include <vector>

#include "config/CfgExtra.h"
#include "config/CfgFlashOP.h"
#include "config/CfgHelp.h"
#include "config/Controls.h"
#include "config/FolderImport.h"
#include "MirrorFixture.h"

namespace config_test {

class RecordingOpener : public config::IReferenceOpener {
public:
    bool Open(const fs::path& document) override {
        opened.push_back(document);
        return true;
    }
    std::vector<fs::path> opened;
};

// Answers every replace question the same way and counts them.
class FixedReplaceAnswer : public config::IReplaceConfirm {
public:
    explicit FixedReplaceAnswer(bool allow) : allow_(allow) {}
    bool ConfirmReplace(const fs::path&) override {
        ++asked;
        return allow_;
    }
    int asked = 0;

private:
    bool allow_;
};

class PageTest : public MirrorTest {
protected:
    void SetUp() override {
        MirrorTest::SetUp();
        config::CCfgFlashOP::s_nLastPinMode = 0;
        Open();
    }

    // The dialog's open: the model from the program folder, then the pages.
    void Open(config::UiLanguage language = config::UiLanguage::English) {
        help.reset();
        flash.reset();
        extra.reset();
        model = std::make_unique<config::ConfigModel>(language, config::HasSecondFamilyFirmware(dir_));
        basicControls = std::make_unique<config::ModelControls>(*model, config::Page::Basic);
        extraControls = std::make_unique<config::ModelControls>(*model, config::Page::Optional);
        flashControls = std::make_unique<config::ModelControls>(*model, config::Page::Flash);
        helpControls = std::make_unique<config::ModelControls>(*model, config::Page::Others);
        openResult = Mirror(*model).OpenAtStart(language);
        extra = std::make_unique<config::CCfgExtra>(*model, *extraControls, *basicControls, dir_, reporter_, chooser_,
                                                    replace);
        flash = std::make_unique<config::CCfgFlashOP>(*model, *flashControls, dir_, reporter_, chooser_, replace);
        help = std::make_unique<config::CCfgHelp>(*model, *helpControls, dir_, reporter_, chooser_, replace, opener,
                                                  [this] { return internalDomain; });
        extra->OnInitDialog();
        flash->OnInitDialog();
        help->OnInitDialog();
    }

    bool Save() { return Mirror(*model).SaveMirrorFile(Startup()); }

    // Every key of the roots, as the file would hold them.
    std::vector<std::string> Keys(std::initializer_list<std::string_view> roots) const {
        std::vector<std::string> values;
        for (const config::MirrorKey& k : config::MirrorKeyTable())
            for (std::string_view root : roots)
                if (k.root == root)
                    values.push_back(std::string(k.key) + "=" +
                                     (k.form == config::ValueForm::Number || k.form == config::ValueForm::Bool
                                          ? std::to_string(model->Number(k.key))
                                          : model->Text(k.key)));
        return values;
    }

    config::IControls& E() { return *extraControls; }
    config::IControls& F() { return *flashControls; }
    config::IControls& H() { return *helpControls; }
    config::IControls& B() { return *basicControls; }

    std::unique_ptr<config::ConfigModel> model;
    std::unique_ptr<config::ModelControls> basicControls, extraControls, flashControls, helpControls;
    std::unique_ptr<config::CCfgExtra> extra;
    std::unique_ptr<config::CCfgFlashOP> flash;
    std::unique_ptr<config::CCfgHelp> help;
    FixedReplaceAnswer replace{true};
    RecordingOpener opener;
    bool internalDomain = false;
    bool openResult = false;
};

} // namespace config_test
