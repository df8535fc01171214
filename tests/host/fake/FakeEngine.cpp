// A stand-in for the engine library: the exports record their calls, the
// callbacks are kept by name and fired by the test from any thread.
#include "tests/host/fake/FakeEngine.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/api/ZentaLibrary.h"

// C linkage keeps the plain names that a lookup by name needs; default visibility exports them
// even when the build hides symbols.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Not recursive: an export must let go of it before it calls Record, a callback or the hook, since
// those may enter the library again.
std::mutex g_lock;
std::vector<std::string> g_calls;
std::map<std::string, KVX_TextCallback> g_text;
std::map<std::string, KVX_MsgCallback> g_msg;
std::map<std::string, std::string> g_values;
int g_dialogMode = 0;
void (*g_hook)() = nullptr;
// Number of KVX_SetValue calls now running, on any thread; KVX_UnInit reads it to notice that it
// was called from inside one.
int g_setValueDepth = 0;
bool g_unInitInside = false;

void Record(std::string line) {
    std::lock_guard lock(g_lock);
    g_calls.push_back(std::move(line));
}

// The copy includes the final zero and belongs to the caller, who releases it with free.
char* Copy(const char* text) {
    const std::size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(n));
    std::memcpy(copy, text, n);
    return copy;
}

} // namespace

// Started by a program (not a test that binds it in process), the fake is
// steered by the environment: FAKE_ENGINE_LOG names a file that gets one
// line per KVX_Init and KVX_UnInit with the process id; with
// FAKE_ENGINE_DIALOG set, "DetailCfgDialog" behaves like a dialog that the
// operator closes at once, and when the file FAKE_ENGINE_RESTART_ONCE names
// does not exist yet it is made and the language change (code 19) comes first.
static void LogLine(const std::string& what) {
    const char* log = std::getenv("FAKE_ENGINE_LOG");
    if (!log) return;
    // Appending and closing for each line lets a relaunched program add to the lines of its first
    // start, so one file shows Init, UnInit, Init, UnInit in order.
    if (FILE* f = std::fopen(log, "a")) {
        std::fprintf(f, "%s pid=%d\n", what.c_str(), static_cast<int>(getpid()));
        std::fclose(f);
    }
}

FAKE_EXPORT int KVX_Init(const char* reserved, const char* initText) {
    Record(std::string("Init ") + (reserved ? reserved : "<null>") + " " + (initText ? initText : "<null>"));
    LogLine("Init");
    // Without the variable the mode stays as Fake_SetDialog left it.
    if (std::getenv("FAKE_ENGINE_DIALOG")) g_dialogMode = 2;
    return 0;
}

FAKE_EXPORT int KVX_UnInit() {
    // Record takes the lock itself, so it has to finish before the guard below.
    Record("UnInit");
    LogLine("UnInit");
    std::lock_guard lock(g_lock);
    if (g_setValueDepth > 0) g_unInitInside = true;
    return 0;
}

FAKE_EXPORT int KVX_SetCallbackFunction(const char* name, KVX_TextCallback function) {
    Record(std::string("SetCallbackFunction ") + name);
    std::lock_guard lock(g_lock);
    g_text[name] = function;
    return 0;
}

FAKE_EXPORT int KVX_SetMsgCallbackFunction(const char* name, KVX_MsgCallback function) {
    Record(std::string("SetMsgCallbackFunction ") + name);
    std::lock_guard lock(g_lock);
    g_msg[name] = function;
    return 0;
}

// Shares one table with KVX_SetMsgCallbackFunction: under the same name the later registration
// replaces the earlier, whichever function made it.
FAKE_EXPORT int KVX_SetSendMsgCallbackFunction(const char* name, KVX_MsgCallback function) {
    Record(std::string("SetSendMsgCallbackFunction ") + name);
    std::lock_guard lock(g_lock);
    g_msg[name] = function;
    return 0;
}

FAKE_EXPORT int KVX_SetValue(const char* name, const char* value) {
    Record(std::string("SetValue ") + name + "=" + value);
    int mode = 0;
    void (*hook)() = nullptr;
    KVX_MsgCallback send = nullptr;
    {
        // Takes a snapshot of mode, hook and callback under the lock and raises the depth; the
        // calls below then run unlocked, so they can call KVX_UnInit or KVX_SetValue without a
        // deadlock.
        std::lock_guard lock(g_lock);
        g_values[name] = value;
        ++g_setValueDepth;
        mode = g_dialogMode;
        hook = g_hook;
        const auto it = g_msg.find("SendMessageW");
        if (it != g_msg.end()) send = it->second;
    }
    if (std::string(name) == "DetailCfgDialog" && std::string(value) == "True" && mode == 1) {
        if (send) send(0, 0, 1026, 0, 18);
        if (hook) hook();
    }
    if (std::string(name) == "DetailCfgDialog" && std::string(value) == "True" && mode == 2 && send) {
        const char* marker = std::getenv("FAKE_ENGINE_RESTART_ONCE");
        if (marker && access(marker, F_OK) != 0) {
            // The marker is made before code 19 goes out, so a relaunched program finds it and
            // sends only code 18. The first start sends 19, then 18.
            if (FILE* f = std::fopen(marker, "w")) std::fclose(f);
            send(0, 0, 1026, 0, 19);
        }
        send(0, 0, 1026, 0, 18);
    }
    std::lock_guard lock(g_lock);
    // Lowered only after the callback and the hook have returned, so a KVX_UnInit made from either
    // still sees a depth above zero.
    --g_setValueDepth;
    return 0;
}

#ifndef FAKE_WITHOUT_GETVALUE
// An unknown name gives an empty text and 0, not an error; 2 means there is no room even for the
// final zero. Longer values are cut: with a length of 4, "12345" comes back as "123".
FAKE_EXPORT int KVX_GetValue(const char* name, char* buffer, int* length) {
    std::lock_guard lock(g_lock);
    const auto it = g_values.find(name);
    const std::string value = it == g_values.end() ? std::string() : it->second;
    if (!buffer || !length || *length < 1) return 2;
    const std::size_t n = std::min<std::size_t>(value.size(), static_cast<std::size_t>(*length - 1));
    std::memcpy(buffer, value.data(), n);
    buffer[n] = '\0';
    return 0;
}
#endif

FAKE_EXPORT int GetWindowPreTranslateMessage(void*) { return 0; }

FAKE_EXPORT int Fake_Calls(char* buffer, int length) {
    std::lock_guard lock(g_lock);
    std::string all;
    for (const std::string& line : g_calls) all += line + "\n";
    const std::size_t n = std::min<std::size_t>(all.size(), static_cast<std::size_t>(length - 1));
    std::memcpy(buffer, all.data(), n);
    buffer[n] = '\0';
    // Returns the full size, not the copied one, so a result of length or more tells the caller
    // that the text was cut.
    return static_cast<int>(all.size());
}

// Registered callbacks survive a reset, so they can still be fired afterwards.
FAKE_EXPORT void Fake_Reset() {
    std::lock_guard lock(g_lock);
    g_calls.clear();
    g_values.clear();
    g_dialogMode = 0;
    g_hook = nullptr;
    g_unInitInside = false;
}

// The hook runs in mode 1 only and stays set until the next call or Fake_Reset.
FAKE_EXPORT void Fake_SetDialog(int mode, void (*hook)()) {
    std::lock_guard lock(g_lock);
    g_dialogMode = mode;
    g_hook = hook;
}

FAKE_EXPORT int Fake_UnInitInsideSetValue() {
    std::lock_guard lock(g_lock);
    return g_unInitInside ? 1 : 0;
}

// Returns the callback's own result, or -1 when nothing is registered under the name. The lock is
// released before the call, so the callback may use the exports.
FAKE_EXPORT int Fake_FireText(const char* name, int key, const char* text) {
    KVX_TextCallback callback = nullptr;
    {
        std::lock_guard lock(g_lock);
        const auto it = g_text.find(name);
        if (it != g_text.end()) callback = it->second;
    }
    if (!callback) return -1;
    char* copy = Copy(text);
    const int result = callback(key, copy, static_cast<int>(std::strlen(copy)));
    // The text is overwritten and freed once the callback returns, so a receiver must copy what it
    // wants to keep.
    std::memset(copy, 'X', std::strlen(copy));
    std::free(copy);
    return result;
}

FAKE_EXPORT int Fake_FireMsg(const char* name, int key, int value, unsigned message, const char* text,
                             intptr_t number, int code) {
    KVX_MsgCallback callback = nullptr;
    {
        std::lock_guard lock(g_lock);
        const auto it = g_msg.find(name);
        if (it != g_msg.end()) callback = it->second;
    }
    if (!callback) return -1;
    char* copy = text ? Copy(text) : nullptr;
    // A text takes precedence over the number, even an empty one; only a null text lets the number
    // through.
    const int result = callback(key, value, message, copy ? reinterpret_cast<intptr_t>(copy) : number, code);
    if (copy) {
        std::memset(copy, 'X', std::strlen(copy));
        std::free(copy);
    }
    return result;
}
