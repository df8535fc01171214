/*
 * Wraps the modal configuration dialog in a callable for the engine, testing for a usable GUI both
 * when the callable is made and on each call.
 */
#include "config/ui/ConfigDialogRunner.h"

#include <QApplication>
#include <QThread>

#include "Common/Log.h"
#include "config/ui/COffLineCfg.h"
#include "platform/Paths.h"

namespace ConfigUi {

Lib::ConfigDialogRunner MakeConfigDialogRunner(std::function<void(int code)> sendToHost) {
    // qobject_cast gives null for a null pointer too, so a missing application and a plain
    // QCoreApplication both yield an empty runner.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return {};
    return [sendToHost = std::move(sendToHost)] {
        const QCoreApplication* app = QCoreApplication::instance();
        if (!qobject_cast<const QApplication*>(app)) {
            Log::Err("[ConfigUi] no Qt application: the configuration dialog is not shown\n");
            return;
        }
        if (QThread::currentThread() != app->thread()) {
            // A modal dialog lives on the GUI thread only; waiting here for
            // it could stall the host.
            Log::Err("[ConfigUi] the configuration dialog was asked for off the GUI thread; not shown\n");
            return;
        }
        DialogHost host;
        host.programDir = platform::ProgramDir();
        // Copied, not moved, so that the runner can be called again.
        host.sendToHost = sendToHost;
        host.deviceSource = [] { return config::MakeEngineDeviceSource(); };
        COffLineCfg dialog(std::move(host));
        // Blocks until the dialog closes; the dialog is then destroyed with this scope.
        dialog.DoModal();
    };
}

} // namespace ConfigUi
