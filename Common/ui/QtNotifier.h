#pragma once
// The notifier that the Qt side installs: ShowMessageBox then shows the
// skinned message box (plain text) on the GUI thread.
#include <string>

#include "Common/Notifier.h"

class QString;

// The skinned plain-text message box, modal on the calling (GUI) thread;
// timeoutMs 0: no automatic close.
void RunPlainMessageBox(const QString& text, int timeoutMs);

class QtUserNotifier : public IUserNotifier {
public:
    // Shows the box modally on the GUI thread; from another thread it hands
    // the box over and waits until it has closed.
    void ShowMessage(const std::string& text, int timeoutMs) override;
};

// Installs the process-wide Qt notifier; called by whoever creates the
// QApplication-side objects.
void InstallQtNotifier();
