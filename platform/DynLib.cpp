#include "platform/DynLib.h"

#include <dlfcn.h>

namespace platform {
namespace {

std::string LoaderError()
{
    const char* text = dlerror();
    return text ? text : "unknown loader error";
}

} // namespace

DynamicLibrary::~DynamicLibrary()
{
    Close();
}

bool DynamicLibrary::Open(const std::filesystem::path& absolutePath)
{
    Close();
    error_.clear();
    if (absolutePath.empty() || !absolutePath.is_absolute()) {
        error_ = "refusing to load library '" + absolutePath.string() +
                 "': the path is not absolute";
        return false;
    }
    handle_ = dlopen(absolutePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        error_ = "cannot load library '" + absolutePath.string() + "': " + LoaderError();
        return false;
    }
    path_ = absolutePath;
    return true;
}

void* DynamicLibrary::Symbol(const char* name)
{
    if (!name || !*name) {
        error_ = "no symbol name given";
        return nullptr;
    }
    if (!handle_) {
        error_ = std::string("cannot look up symbol '") + name + "': no library is open";
        return nullptr;
    }
    dlerror();  // a null result is only an error when dlerror() says so
    void* address = dlsym(handle_, name);
    if (!address) {
        const char* text = dlerror();
        error_ = std::string("symbol '") + name + "' not found in '" + path_.string() + "'" +
                 (text ? std::string(": ") + text : std::string(" (null address)"));
    }
    return address;
}

void DynamicLibrary::Close()
{
    if (handle_) {
        dlclose(handle_);
        handle_ = nullptr;
    }
    path_.clear();
}

void KeepLoadedObjectOf(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0 || !info.dli_fname || info.dli_fname[0] != '/') return;
    [[maybe_unused]] void* handle = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

} // namespace platform
