#include "Common/ui/QtNotifier.h"

#include <QApplication>
#include <QMetaObject>
#include <QString>
#include <QThread>

#include "Common/ui/EMessageBox.h"

void RunPlainMessageBox(const QString& text, int timeoutMs) {
    EMessageBox box(nullptr, timeoutMs);
    box.SetText(text);
    box.SetMode(EMessageBox::PlainText);
    box.DoModal();
}

void PlainBoxQueue::Show(const QString& text, int timeoutMs) {
    pending_.emplace_back(text, timeoutMs);
    if (showing_) return;
    showing_ = true;
    while (!pending_.empty()) {
        auto [next, ms] = std::move(pending_.front());
        pending_.pop_front();
        RunPlainMessageBox(next, ms);
    }
    showing_ = false;
}

void QtUserNotifier::ShowMessage(const std::string& text, int timeoutMs) {
    QCoreApplication* app = QCoreApplication::instance();
    // Without a widget application (headless, or already shutting down) the
    // operator can only read the log.
    if (!qobject_cast<QApplication*>(app)) {
        LogUnshownMessage(text);
        return;
    }
    const QString qtext = QString::fromStdString(text);
    if (QThread::currentThread() == app->thread()) {
        RunPlainMessageBox(qtext, timeoutMs);
        return;
    }
    QMetaObject::invokeMethod(app, [qtext, timeoutMs] { RunPlainMessageBox(qtext, timeoutMs); },
                              Qt::BlockingQueuedConnection);
}

void InstallQtNotifier() {
    static QtUserNotifier notifier;
    SetUserNotifier(&notifier);
}
