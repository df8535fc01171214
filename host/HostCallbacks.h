#pragma once
// The functions the host registers with the engine by name. They run on the
// engine's threads: the text callbacks change only the grid model (which is
// thread-safe) and ask the window for relayout and focus on the GUI thread;
// the message callbacks copy the request into a record and hand it on. None
// of them waits for the GUI thread, and no failure leaves them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/api/ZentaLibrary.h"
#include "host/HostMessage.h"

class JigModel;

namespace host {

// What the callbacks reach. Every function may be called from any thread
// and must return without waiting for the GUI thread.
class IHostWindow {
public:
    virtual ~IHostWindow() = default;
    // Queues the record for the main window's handler of the message.
    virtual void Deliver(unsigned message, stHostMessage record, std::intptr_t code) = 0;
    // Lays the grid out again on the GUI thread.
    virtual void RelayoutGrid() = 0;
    // Gives the grid the keyboard focus on the GUI thread.
    virtual void FocusGrid() = 0;
    // JigCtrl::GetFirstVisibleCellPos(0).
    virtual std::pair<int, int> FirstVisibleCellPos() = 0;
};

struct HostTargets {
    JigModel* model = nullptr;
    IHostWindow* window = nullptr;
    decltype(&KVX_SetValue) setValue = nullptr;
};

// Installs what the callbacks act on (all null: they do nothing). Waits for
// callbacks that are running.
void InstallHostTargets(const HostTargets& targets);

// "n|text": n from the part before the first bar, non-digits ignored.
std::optional<std::pair<int, std::string>> ParseExtraInfo(std::string_view text);
// A decimal number (the engine sends "%.3f"); nothing for any other text.
std::optional<float> ParseProgress(std::string_view text);

int HostSetExtraInfo(int key, const char* text, int length);
int HostSetBriefText(int key, const char* text, int length);
int HostSetDetailText(int key, const char* text, int length);
int HostSetPortVisual(int key, const char* text, int length);
int HostSetOrderText(int key, const char* text, int length);
int HostSetImage(int key, const char* text, int length);
int HostAppendDetails(int key, const char* text, int length);
int HostSetProgress(int key, const char* text, int length);
int HostSetWindowPosition(int key, const char* text, int length);
int HostSetForcus(int key, const char* text, int length);
int HostSetPortBottomInfo(int key, const char* text, int length);
int HostSetBottomInfo(int key, const char* text, int length);
int HostPostMessage(int key, int value, unsigned message, intptr_t data, int code);
int HostSendMessage(int key, int value, unsigned message, intptr_t data, int code);
int HostSendMessageW(int key, int value, unsigned message, intptr_t data, int code);

struct TextCallbackEntry {
    const char* name;
    KVX_TextCallback function;
};
struct MsgCallbackEntry {
    const char* name;
    KVX_MsgCallback function;
    bool sendW;   // registered with KVX_SetSendMsgCallbackFunction
};
// The registrations in the order the host makes them.
inline constexpr TextCallbackEntry kTextCallbacks[] = {
    {"SetExtraInfo", &HostSetExtraInfo},   {"SetBriefText", &HostSetBriefText},
    {"SetDetailText", &HostSetDetailText}, {"SetPortVisual", &HostSetPortVisual},
    {"SetOrderText", &HostSetOrderText},   {"SetImage", &HostSetImage},
    {"AppendDetails", &HostAppendDetails}, {"SetProgress", &HostSetProgress},
    {"SetWindowPosition", &HostSetWindowPosition}, {"SetForcus", &HostSetForcus},
    {"SetPortBottomInfo", &HostSetPortBottomInfo}, {"SetBottomInfo", &HostSetBottomInfo},
};
inline constexpr MsgCallbackEntry kMsgCallbacks[] = {
    {"PostMessage", &HostPostMessage, false},
    {"SendMessage", &HostSendMessage, false},
    {"SendMessageW", &HostSendMessageW, true},
};

} // namespace host
