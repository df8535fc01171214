#pragma once
// The controls of the pages: id, kind and caption in both interface
// languages, for the views that lay them out and for the checks that every
// control is there.
#include <span>
#include <string_view>

#include "config/ConfigModel.h"

namespace config {

// The kind of a page's control, which decides the widget a view makes.
enum class ControlKind {
    Group,
    Check,
    Radio,
    Label,
    Edit,          // editable
    ReadOnlyEdit,
    DropList,      // a list without typing
    List = DropList,
    EditableCombo,
    Button,
    Picture,
    Grid,          // the Basic page's custom firmware grid
};

// One control of a page with its caption in both languages. An edit or
// list has its caption on the label beside it (labelId when that label is a
// control of its own, else 0).
struct PageControl {
    int id;
    ControlKind kind;
    std::string_view english;
    std::string_view chinese;
    int labelId = 0;
};

// The caption in a language.
inline std::string_view Caption(const PageControl& control, UiLanguage language) {
    return language == UiLanguage::Chinese ? control.chinese : control.english;
}

} // namespace config

// The tables of the Optional, Flash and Others pages (the Basic page's is
// BasicPageControls, CfgBase.h).
namespace config::captions {

using config::ControlKind;
using config::PageControl;

std::span<const PageControl> OptionalPageControls();
std::span<const PageControl> FlashPageControls();
std::span<const PageControl> OthersPageControls();

} // namespace config::captions
