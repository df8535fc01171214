#pragma once
// How engine code reaches the host: the interface object behind the exports
// implements this, and the engine holds it as its back pointer. A lookup never
// yields null: an unregistered name gives a function that does nothing.
#include <cstdint>
#include <string>

// (device key, UTF-8 text, its length in bytes). The text lives for the call.
using TextCallback = int (*)(int key, const char* text, int length);
// (key, value, message, data, code): the host turns it into a window message.
// data carries a pointer for some messages, hence pointer-sized.
using MsgCallback = int (*)(int key, int value, unsigned message, std::intptr_t data, int code);

int NoopTextCallback(int key, const char* text, int length);
int NoopMsgCallback(int key, int value, unsigned message, std::intptr_t data, int code);

// Window messages of the host (its user messages 2 and 4).
inline constexpr unsigned kHostMessage = 1026;
inline constexpr unsigned kHostStartEnableMessage = 1028;
// Codes of message kHostMessage.
inline constexpr int kHostCodeShowText = 0;
inline constexpr int kHostCodeCloseTextBox = 5;
inline constexpr int kHostCodeWarning = 9;
inline constexpr int kHostCodeConfigClosed = 18;
inline constexpr int kHostCodeLanguageChanged = 19;
// Data of code kHostCodeWarning.
inline constexpr int kWarnResultFileOpen = 0;
inline constexpr int kWarnDiskFull = 1;

class CLibHelper {
public:
    virtual ~CLibHelper() = default;
    virtual TextCallback GetCallbackFunction(const char* name) = 0;
    virtual MsgCallback GetMsgCallbackFunction(const char* name) = 0;
    virtual MsgCallback GetSendMsgCallbackFunction(const char* name) = 0;
    // Sets the named host-visible value from the engine (an internal write
    // with an empty text): a query value such as "GetMac" or "GetKey" then
    // holds the engine's current answer. A host link without a value store
    // ignores it.
    virtual void RefreshHostValue(const char* /*name*/) {}
    // Message kHostMessage, code kHostCodeShowText, through "PostMessage":
    // the host shows the text. The host reads it after the call has returned
    // (it posts the message), so the text handed over must outlive the call;
    // the default hands over nothing.
    virtual void PostHostText(const std::string& /*text*/) {}
};
