// The value store: the host's and the library's writes and the host's reads.
#include <string_view>

#include "engine/api/MT.h"
#include "engine/api/NameTables.h"
#include "engine/api/TextCopy.h"

namespace Lib {
namespace {

constexpr std::size_t kMaxValueText = 1023;

const char* LastErrorText(int result) {
    switch (result) {
    case kNotInitialized: return "The library is not initialized";
    case kParameterError: return "Parameter error";
    case kInvalidOperation: return "Invalid operation";
    case kNoDevice: return "Device is not exist";
    default: return "";
    }
}

} // namespace

void CMT::SetLastError(int result) { SetValue("LastError", LastErrorText(result), true); }

int CMT::Refuse(int result) {
    SetLastError(result);
    return result;
}

void CMT::StoreValue(const std::string& name, const std::string& text) {
    std::lock_guard lock(m_valueLock);
    m_values[name] = text;
}

std::string CMT::LoadValue(const std::string& name) const {
    std::lock_guard lock(m_valueLock);
    auto it = m_values.find(name);
    return it == m_values.end() ? std::string() : it->second;
}

int CMT::SetValue(const char* name, const char* value, bool internal) {
    // A device key is a secret: its text never reaches the debug view.
    const bool secret = name && std::string_view(name) == "SetKey";
    DebugLog("SetValue({},{})", name ? name : "(null)", !value ? "(null)" : secret ? "(not shown)" : value);
    auto it = name ? m_valueIds.find(name) : m_valueIds.end();
    if (it == m_valueIds.end() || !value) {
        SetLastError(kParameterError);
        return kParameterError;
    }
    if (!(it->second & (internal ? kAccessLibSet : kAccessHostSet))) {
        SetLastError(kInvalidOperation);
        return kInvalidOperation;
    }
    // A refused effect (a board job on a busy port) says why in "LastError".
    if (const std::string refusal = OnSetValue(it->second, it->first, value); !refusal.empty()) {
        StoreValue("LastError", refusal);
        return kInvalidOperation;
    }
    return kOk;
}

// The empty text only passes the access check: the value's effect replaces it
// with the engine's answer, and no table text reaches the debug view.
void CMT::RefreshHostValue(const char* name) { SetValue(name, "", true); }

int CMT::GetValue(const char* name, char* buffer, int* length) {
    DebugLog("GetValue({})", name ? name : "(null)");
    if (!buffer || !length || *length < 1) {
        SetLastError(kParameterError);
        return kParameterError;
    }
    auto it = name ? m_valueIds.find(name) : m_valueIds.end();
    if (it == m_valueIds.end()) {
        buffer[0] = '\0';
        SetLastError(kParameterError);
        return kParameterError;
    }
    if (!(it->second & kAccessHostRead)) {
        buffer[0] = '\0';
        SetLastError(kInvalidOperation);
        return kInvalidOperation;
    }
    ReadValue(it->first, buffer, length);
    return kOk;
}

// A host reads at most kMaxValueText bytes of a value (whole characters).
void CMT::ReadValue(const std::string& name, char* buffer, int* length) const {
    const std::string stored = LoadValue(name);
    const std::string_view text(stored.data(), Utf8Prefix(stored, kMaxValueText));
    const auto capacity = static_cast<std::size_t>(*length);
    const std::size_t written = CopyTerminated(text, buffer, capacity);
    if (text.size() + 1 < capacity) *length = static_cast<int>(written + 1);
}

} // namespace Lib
