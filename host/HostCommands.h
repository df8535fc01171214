#pragma once
// The engine's window messages to the main window as a pure dispatcher: a
// command code with its record gives one action for the window to carry out.
#include <string>

#include "host/HostMessage.h"

namespace host {

enum class CommandAction {
    None,
    ShowText1,          // text box 1 with the record's text (placed at the first port when new)
    ShowText2,          // text box 2, placed at the first port every time
    CloseText1,
    CloseText2,
    DeleteModuleFilter, // "DeleteModuleFilterDialog" = "0"
    ShowWarning,        // a warning box with `text`, placed at the first port
    Start,              // as the Start button
    PopRubber,
    Close,              // closing flag, then the window closes
    Restart,            // restart after the window has closed
};

struct Command {
    CommandAction action = CommandAction::None;
    std::string text;
};

// 0 English, 1 Simplified Chinese, 2 Traditional Chinese; any other text 0.
int WarnLanguageIndex(const std::string& text);
// Warning row 0..2 in a language; empty for other rows.
std::string WarningText(int row, int language);

// Host command `code` (message 1026) with its record.
Command DispatchHostCommand(int code, const stHostMessage& record, int warnLanguage);

} // namespace host
