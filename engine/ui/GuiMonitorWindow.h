#pragma once
// The one place that decides whether the library shows a monitor window: only
// in a process with a QApplication, and then always on its GUI thread, from
// whichever thread the host starts and stops the library.
#include "engine/api/MonitorWindow.h"

class IHostTextSink;

namespace LibUi {

// Without a QApplication the factory makes nothing (the library stays
// headless). Called off the GUI thread, it has the window made there and
// waits for it; when the GUI thread does not run it within a few seconds
// (it is blocked, perhaps waiting for the caller) the library stays headless
// rather than hang. The window is destroyed on the GUI thread in the same way.
// Making the factory keeps Qt loaded for the rest of the process.
Lib::MonitorWindowFactory MonitorWindowFactory(IHostTextSink* hostSink);

} // namespace LibUi
