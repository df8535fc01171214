#pragma once
// The engine's way into the configuration dialog (no Qt in this header).
#include <functional>

#include "engine/api/MonitorWindow.h"

namespace ConfigUi {

// The runner of "DetailCfgDialog": the dialog modally on the GUI thread.
// sendToHost(code) sends the host message 1026 with that code. Empty when
// the process runs no QApplication: the library then stays headless.
Lib::ConfigDialogRunner MakeConfigDialogRunner(std::function<void(int code)> sendToHost);

} // namespace ConfigUi
