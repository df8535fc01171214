#pragma once
// Test support: the engine library loaded the way a host loads it, by
// absolute path with its exports bound by name. It stays mapped to the end
// of the process, so the leak check at exit still sees its globals.
#include <dlfcn.h>

#include "engine/api/ZentaExports.h"

namespace zenta_test {

struct LoadedLibrary : Lib::ZentaExports {
    // False when the library does not load (dlerror() says why) or lacks an
    // export.
    bool Load(const char* path) {
        handle = dlopen(path, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (!handle) return false;
        bool all = true;
        Lib::BindExports(
            *this, [this](const char* name) { return dlsym(handle, name); }, [&all](const char*) { all = false; });
        return all;
    }
    void* handle = nullptr;
};

} // namespace zenta_test
