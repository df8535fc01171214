#pragma once
// The small control interface that the page handlers work through, keyed by
// control id: texts, check states, enable and show states and list items.
// ModelControls binds a page's ids to the keys of the configuration model,
// so a handler written against IControls changes the model directly;
// FakeControls keeps everything in memory for tests. The dialog's widgets
// implement the same interface in the user-interface layer.
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/ConfigModel.h"

namespace config {

// Ids are unique only within a page (1046 is a language radio on the Index
// page and a clock radio on the Basic page).
enum class Page : int {
    Index = 1018,
    Basic = 1020,
    Optional = 1021,
    Flash = 1022,
    Others = 1024,
};

class IControls {
public:
    virtual ~IControls() = default;

    // Window text: an edit's text, a list's window text, a caption.
    virtual std::string GetText(int id) const = 0;
    virtual void SetText(int id, std::string_view text) = 0;
    // Check box or radio state: 0 or 1.
    virtual int GetCheck(int id) const = 0;
    virtual void SetCheck(int id, int state) = 0;
    virtual bool IsEnabled(int id) const = 0;
    virtual void Enable(int id, bool enable) = 0;
    virtual bool IsShown(int id) const = 0;
    virtual void Show(int id, bool show) = 0;
    // List controls.
    virtual std::vector<std::string> GetItems(int id) const = 0;
    virtual void SetItems(int id, std::vector<std::string> items) = 0;
    virtual int GetSelection(int id) const = 0;   // -1: none
    virtual void SetSelection(int id, int index) = 0;
};

// In-memory controls: every id exists on first use (empty text, state 0,
// enabled, shown, no items).
class FakeControls : public IControls {
public:
    std::string GetText(int id) const override;
    void SetText(int id, std::string_view text) override;
    int GetCheck(int id) const override;
    void SetCheck(int id, int state) override;
    bool IsEnabled(int id) const override;
    void Enable(int id, bool enable) override;
    bool IsShown(int id) const override;
    void Show(int id, bool show) override;
    std::vector<std::string> GetItems(int id) const override;
    void SetItems(int id, std::vector<std::string> items) override;
    int GetSelection(int id) const override;
    void SetSelection(int id, int index) override;

private:
    struct State {
        std::string text;
        int check = 0;
        bool enabled = true;
        bool shown = true;
        std::vector<std::string> items;
        int selected = -1;
    };
    State& At(int id) { return controls_[id]; }
    const State* Get(int id) const;
    std::map<int, State> controls_;
};

// One control bound to one model key. A radio button is bound with the
// value its group key takes when it is checked. An edit that holds one part
// of a ':'-joined text (the six fields of a BD address) names its part.
struct ControlBinding {
    Page page;
    int id;
    std::string_view key;
    std::optional<int> radioValue = std::nullopt;
    int part = -1;
};

// Bindings of the ids whose state is a mirror value. Controls that hold no
// mirror value (buttons, labels, the custom firmware grid) are not bound.
std::span<const ControlBinding> ControlBindings();
const ControlBinding* FindBinding(Page page, int id);

// Controls of one page over the model. Bound ids read and write their key:
// text of a Text key, window text / items / selection of a Combo key, check
// of a Number or Bool key (a radio: checked when the key holds its value;
// checking it stores that value). Enable and show states, and every unbound
// id, are kept here in memory.
class ModelControls : public IControls {
public:
    ModelControls(ConfigModel& model, Page page) : model_(model), page_(page) {}

    std::string GetText(int id) const override;
    void SetText(int id, std::string_view text) override;
    int GetCheck(int id) const override;
    void SetCheck(int id, int state) override;
    bool IsEnabled(int id) const override;
    void Enable(int id, bool enable) override;
    bool IsShown(int id) const override;
    void Show(int id, bool show) override;
    std::vector<std::string> GetItems(int id) const override;
    void SetItems(int id, std::vector<std::string> items) override;
    int GetSelection(int id) const override;
    void SetSelection(int id, int index) override;

    Page GetPage() const { return page_; }

private:
    const ControlBinding* Bound(int id) const { return FindBinding(page_, id); }
    ConfigModel& model_;
    Page page_;
    FakeControls unbound_;
};

} // namespace config
