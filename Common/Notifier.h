#pragma once
// How code without a user interface shows a message to the operator. The
// engine has no Qt: the front end installs a notifier; without one (a process
// with no Qt application) messages go to the system log.
#include <string>

class IUserNotifier {
public:
    virtual ~IUserNotifier() = default;
    // Shows the text and returns when the operator has closed it or when
    // timeoutMs (0 = none) has run out. May be called from any thread.
    virtual void ShowMessage(const std::string& text, int timeoutMs) = 0;
};

// Installs the process's notifier (nullptr: headless again). The notifier must
// outlive every ShowMessageBox call that may still use it.
void SetUserNotifier(IUserNotifier* notifier);
IUserNotifier* GetUserNotifier();

// Shows a plain-text message box with an optional automatic close
// (timeoutMs, 0 = none) through the installed notifier; without one the text
// is written to the system log and the call returns at once.
void ShowMessageBox(const std::string& text, int timeoutMs);
// A message the operator could not be shown: an error line of the system log
// (so that the default level keeps it).
void LogUnshownMessage(const std::string& text);
