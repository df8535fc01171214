#pragma once
// The notifier that the Qt side installs: ShowMessageBox then shows the
// skinned message box (plain text) on the GUI thread.
#include <deque>
#include <string>
#include <utility>

#include <QString>

#include "Common/Notifier.h"

// The skinned plain-text message box, modal on the calling (GUI) thread;
// timeoutMs 0: no automatic close.
void RunPlainMessageBox(const QString& text, int timeoutMs);

// The boxes waiting on the GUI thread (touched there only). A box asked for
// while one is open waits for it instead of opening on top of it: a box
// opened inside another box's modal loop from a posted event is never
// painted under X11, and the operator could only close boxes he cannot read.
class PlainBoxQueue {
public:
    // Queues the box and, unless a box of this queue is already open, shows
    // every waiting box in turn before returning.
    void Show(const QString& text, int timeoutMs);
    bool Showing() const { return showing_; }

private:
    std::deque<std::pair<QString, int>> pending_;
    bool showing_ = false;
};

class QtUserNotifier : public IUserNotifier {
public:
    // Shows the box modally on the GUI thread; from another thread it hands
    // the box over and waits until it has closed.
    void ShowMessage(const std::string& text, int timeoutMs) override;
};

// Installs the process-wide Qt notifier; called by whoever creates the
// QApplication-side objects.
void InstallQtNotifier();
