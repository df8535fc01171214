// The host's callbacks: registration by name and lookup for the engine.
#include <algorithm>
#include <climits>
#include <cstring>

#include "engine/api/MT.h"
#include "engine/api/NameTables.h"

namespace Lib {
namespace {

// Lines of the bottom-info callbacks come with every panel update; they would
// drown the debug view.
bool Quiet(const char* name) {
    return std::strcmp(name, "SetPortBottomInfo") == 0 || std::strcmp(name, "SetBottomInfo") == 0;
}

template <class F>
int Register(const std::map<std::string, std::uint32_t>& ids, std::map<std::string, F>& functions,
             std::mutex& lock, const char* name, F function) {
    auto it = name ? ids.find(name) : ids.end();
    if (it == ids.end()) return kParameterError;
    if (!(it->second & kAccessHostSet)) return kInvalidOperation;
    std::lock_guard guard(lock);
    if (function)
        functions[it->first] = function;
    else
        functions.erase(it->first);   // a null function unregisters
    return kOk;
}

template <class F>
F Lookup(const std::map<std::string, F>& functions, std::mutex& lock, const char* name, F noop) {
    if (!name) return noop;
    std::lock_guard guard(lock);
    auto it = functions.find(name);
    return it == functions.end() ? noop : it->second;
}

} // namespace

int CMT::SetCallbackFunction(const char* name, TextCallback function) {
    if (name && !Quiet(name)) DebugLog("SetCallbackFunction({})", name);
    return Register(m_callbackIds, m_callbacks, m_callbackLock, name, function);
}

int CMT::SetMsgCallbackFunction(const char* name, MsgCallback function) {
    DebugLog("SetMsgCallbackFunction({})", name ? name : "(null)");
    return Register(m_msgCallbackIds, m_msgCallbacks, m_callbackLock, name, function);
}

int CMT::SetSendMsgCallbackFunction(const char* name, MsgCallback function) {
    DebugLog("SetSendMsgCallbackFunction({})", name ? name : "(null)");
    return Register(m_sendMsgCallbackIds, m_sendMsgCallbacks, m_callbackLock, name, function);
}

TextCallback CMT::GetCallbackFunction(const char* name) {
    if (name && !Quiet(name)) DebugLog("GetCallbackFunction({})", name);
    return Lookup<TextCallback>(m_callbacks, m_callbackLock, name, &NoopTextCallback);
}

MsgCallback CMT::GetMsgCallbackFunction(const char* name) {
    DebugLog("GetMsgCallbackFunction({})", name ? name : "(null)");
    return Lookup<MsgCallback>(m_msgCallbacks, m_callbackLock, name, &NoopMsgCallback);
}

MsgCallback CMT::GetSendMsgCallbackFunction(const char* name) {
    DebugLog("GetSendMsgCallbackFunction({})", name ? name : "(null)");
    return Lookup<MsgCallback>(m_sendMsgCallbacks, m_callbackLock, name, &NoopMsgCallback);
}

void CMT::Forward(const char* callbackName, std::uint32_t deviceKey, const std::string& text) {
    const int length = static_cast<int>(std::min<std::size_t>(text.size(), INT_MAX));
    GetCallbackFunction(callbackName)(static_cast<int>(deviceKey), text.c_str(), length);
}

} // namespace Lib
