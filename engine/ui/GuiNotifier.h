#pragma once
// The library's message boxes in a process with a QApplication: shown on its
// GUI thread, one after another.
#include "engine/api/MonitorWindow.h"

namespace LibUi {

// Without a QApplication the factory makes nothing (the library then tells
// the host and its log instead). A box asked for on the GUI thread is modal
// there; asked for on another thread (an engine worker, which may hold the
// engine's locks) it is handed to the GUI thread and the caller goes on at
// once, so no engine thread waits for the operator.
Lib::GuiNotifierFactory GuiNotifierFactory();

} // namespace LibUi
