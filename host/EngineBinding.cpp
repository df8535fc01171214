#include "host/EngineBinding.h"

#include <atomic>
#include <vector>

#include "host/HostCallbacks.h"
#include "platform/DynLib.h"

namespace host {
namespace fs = std::filesystem;
namespace {

std::atomic<decltype(&KVX_SetValue)> g_setValue{nullptr};
std::atomic<decltype(&KVX_GetValue)> g_getValue{nullptr};

// Never unloaded: the engine keeps threads, Qt and its windows to the end.
platform::DynamicLibrary& Library() {
    static auto* library = new platform::DynamicLibrary;
    return *library;
}

} // namespace

fs::path DllFolder(const fs::path& exeFolder, bool besideExecutable) {
    return (besideExecutable ? exeFolder : exeFolder.parent_path()) / "DLL";
}

bool LoadEngine(const fs::path& exeFolder, EngineApi& api, std::string* error, fs::path* loadedFrom) {
    platform::DynamicLibrary& library = Library();
    std::string reasons;
    for (const bool beside : {false, true}) {
        const fs::path path = DllFolder(exeFolder, beside) / kLibraryFile;
        if (library.Open(path)) {
            if (loadedFrom) *loadedFrom = path;
            break;
        }
        reasons += library.Error() + "\n";
    }
    if (!library.IsOpen()) {
        if (error) *error = reasons;
        return false;
    }
    EngineApi bound;
    Lib::BindExports(bound, [&library](const char* name) { return library.Symbol(name); }, [](const char*) {});
    const std::vector<std::pair<const char*, bool>> required = {
        {"KVX_Init", bound.Init != nullptr},
        {"KVX_UnInit", bound.UnInit != nullptr},
        {"KVX_SetCallbackFunction", bound.SetCallbackFunction != nullptr},
        {"KVX_SetMsgCallbackFunction", bound.SetMsgCallbackFunction != nullptr},
        {"KVX_SetSendMsgCallbackFunction", bound.SetSendMsgCallbackFunction != nullptr},
        {"KVX_SetValue", bound.SetValue != nullptr},
        {"KVX_GetValue", bound.GetValue != nullptr},
    };
    for (const auto& [name, found] : required) {
        if (!found) {
            if (error) *error = std::string("the library has no function ") + name;
            return false;
        }
    }
    api = bound;
    g_setValue = bound.SetValue;
    g_getValue = bound.GetValue;
    return true;
}

void RegisterHostCallbacks(const EngineApi& api) {
    for (const auto& entry : kTextCallbacks) api.SetCallbackFunction(entry.name, entry.function);
    for (const auto& entry : kMsgCallbacks) {
        if (entry.sendW)
            api.SetSendMsgCallbackFunction(entry.name, entry.function);
        else
            api.SetMsgCallbackFunction(entry.name, entry.function);
    }
}

decltype(&KVX_SetValue) BoundSetValue() { return g_setValue.load(); }
decltype(&KVX_GetValue) BoundGetValue() { return g_getValue.load(); }

std::string GetEngineValue(const char* name) {
    const auto get = BoundGetValue();
    if (!get) return {};
    std::vector<char> buffer(4096, '\0');
    int length = static_cast<int>(buffer.size());
    if (get(name, buffer.data(), &length) != KVX_OK) return {};
    buffer.back() = '\0';
    return std::string(buffer.data());
}

} // namespace host
