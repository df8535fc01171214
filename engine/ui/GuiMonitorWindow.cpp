#include "engine/ui/GuiMonitorWindow.h"

#include <QApplication>
#include <memory>

#include "Common/Log.h"
#include "engine/ui/CZentaLibDlg.h"
#include "engine/ui/GuiThread.h"
#include "engine/ui/QtResidency.h"

namespace LibUi {
namespace {

// What the library holds: the window lives on the GUI thread, this handle is
// destroyed on whichever thread stops the library.
class GuiMonitorWindow final : public Lib::IMonitorWindow {
public:
    explicit GuiMonitorWindow(CZentaLibDlg* window) : m_window(window) {}
    ~GuiMonitorWindow() override { Destroy(); }
    GuiMonitorWindow(const GuiMonitorWindow&) = delete;
    GuiMonitorWindow& operator=(const GuiMonitorWindow&) = delete;

    void Show(bool visible) override { m_window->Show(visible); }
    void SetLogView(bool enabled) override { m_window->SetLogView(enabled); }
    void AppendLogLine(const std::string& line) override { m_window->AppendLogLine(line); }
    JigModel* PortPanel() override { return m_window->PortPanel(); }

private:
    void Destroy() {
        CZentaLibDlg* window = m_window;
        if (!QCoreApplication::instance()) {
            // The application went first and took the native window with it;
            // deleting the widget now would reach into freed Qt state.
            Log::Err("[LibUi::GuiMonitorWindow] the monitor window outlived the application\n");
            return;
        }
        if (RunOnGuiThread([window] { delete window; })) return;
        Log::Err("[LibUi::GuiMonitorWindow] the GUI thread did not answer; the monitor window goes later\n");
        window->deleteLater();
    }

    CZentaLibDlg* m_window;
};

} // namespace

Lib::MonitorWindowFactory MonitorWindowFactory(IHostTextSink* hostSink) {
    KeepQtLoaded();
    return [hostSink]() -> std::unique_ptr<Lib::IMonitorWindow> {
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
        CZentaLibDlg* window = nullptr;
        if (!RunOnGuiThread([&window, hostSink] { window = new CZentaLibDlg(hostSink); })) {
            Log::Err("[LibUi::MonitorWindowFactory] the GUI thread did not answer; running without the "
                     "monitor window\n");
            return nullptr;
        }
        return std::make_unique<GuiMonitorWindow>(window);
    };
}

} // namespace LibUi
