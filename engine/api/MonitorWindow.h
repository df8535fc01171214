#pragma once
// Where the library's own user interface plugs in. Without a factory (no Qt
// application in the process) the library runs headless: no window, no
// debug view.
#include <functional>
#include <memory>
#include <string>

class IUserNotifier;
class JigModel;

namespace Lib {

// The hidden monitor window: its port panel and its debug log view.
class IMonitorWindow {
public:
    virtual ~IMonitorWindow() = default;
    virtual void Show(bool visible) = 0;
    // The log view follows the flag; it is emptied and the window laid out again.
    virtual void SetLogView(bool enabled) = 0;
    virtual void AppendLogLine(const std::string& line) = 0;
    // The port grid the window shows. The engine makes it its port panel
    // (and routes its updates to the host) while the window exists; null:
    // the engine keeps its own headless panel.
    virtual JigModel* PortPanel() = 0;
};

using MonitorWindowFactory = std::function<std::unique_ptr<IMonitorWindow>()>;
// Runs the configuration dialog modally on the calling thread.
using ConfigDialogRunner = std::function<void()>;
// The notifier that shows message boxes on the GUI thread; null when the
// process runs no widget application.
using GuiNotifierFactory = std::function<std::unique_ptr<IUserNotifier>()>;

} // namespace Lib
