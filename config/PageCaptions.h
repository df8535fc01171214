#pragma once
// The controls of the Optional, Flash and Others pages: id, kind and
// caption in both interface languages, for the views that lay them out
// and for the checks that every control is there.
#include <span>
#include <string_view>

#include "config/ConfigModel.h"

// The Basic page has a table of its own (CfgBase.h); these names stay apart
// from it.
namespace config::captions {

enum class ControlKind {
    Group,
    Check,
    Radio,
    Label,
    Edit,          // editable
    ReadOnlyEdit,
    DropList,      // a list without typing
    EditableCombo,
    Button,
    Picture,
};

struct PageControl {
    int id;
    ControlKind kind;
    std::string_view english;
    std::string_view chinese;
};

std::span<const PageControl> OptionalPageControls();
std::span<const PageControl> FlashPageControls();
std::span<const PageControl> OthersPageControls();

// The caption in a language.
inline std::string_view CaptionOf(const PageControl& control, UiLanguage language) {
    return language == UiLanguage::Chinese ? control.chinese : control.english;
}

} // namespace config::captions
