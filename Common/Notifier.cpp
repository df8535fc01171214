#include "Common/Notifier.h"

#include <atomic>

#include "Common/Log.h"

namespace {
std::atomic<IUserNotifier*> g_notifier{nullptr};
}

void SetUserNotifier(IUserNotifier* notifier) { g_notifier.store(notifier); }

IUserNotifier* GetUserNotifier() { return g_notifier.load(); }

void ShowMessageBox(const std::string& text, int timeoutMs) {
    if (IUserNotifier* notifier = g_notifier.load()) {
        notifier->ShowMessage(text, timeoutMs);
        return;
    }
    LogUnshownMessage(text);
}

void LogUnshownMessage(const std::string& text) { Log::Write(Log::Error, "{}", text); }
