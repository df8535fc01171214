#include "engine/ui/GuiNotifier.h"

#include <QApplication>
#include <QObject>
#include <QString>
#include <deque>
#include <memory>
#include <utility>

#include "Common/Log.h"
#include "Common/Notifier.h"
#include "Common/ui/QtNotifier.h"
#include "engine/ui/GuiThread.h"
#include "engine/ui/QtResidency.h"

namespace LibUi {
namespace {

class GuiNotifier final : public IUserNotifier {
public:
    GuiNotifier() : m_context(new QObject) { m_context->moveToThread(QCoreApplication::instance()->thread()); }
    ~GuiNotifier() override {
        // The context goes on the GUI thread, and with it every job not yet
        // run (they would otherwise run after the library has gone).
        QObject* context = m_context;
        if (!QCoreApplication::instance()) return;   // the application took its objects with it
        if (RunOnGuiThread([context] { delete context; })) return;
        Log::Err("[LibUi::GuiNotifier] the GUI thread did not answer; waiting message boxes go later\n");
        context->deleteLater();
    }
    GuiNotifier(const GuiNotifier&) = delete;
    GuiNotifier& operator=(const GuiNotifier&) = delete;

    void ShowMessage(const std::string& text, int timeoutMs) override {
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
            LogUnshownMessage(text);
            return;
        }
        const QString qtext = QString::fromStdString(text);
        if (OnGuiThread()) {
            m_queue->Show(qtext, timeoutMs);
            return;
        }
        QMetaObject::invokeMethod(
            m_context,
            [queue = m_queue, qtext, timeoutMs] { queue->Show(qtext, timeoutMs); },
            Qt::QueuedConnection);
    }

private:
    QObject* m_context;   // lives on the GUI thread
    // Shared with the jobs handed over, so a box still open when the
    // notifier goes can finish.
    std::shared_ptr<PlainBoxQueue> m_queue = std::make_shared<PlainBoxQueue>();
};

} // namespace

Lib::GuiNotifierFactory GuiNotifierFactory() {
    KeepQtLoaded();
    return []() -> std::unique_ptr<IUserNotifier> {
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
        return std::make_unique<GuiNotifier>();
    };
}

} // namespace LibUi
