#pragma once
// Loading of shared objects by absolute path only.
#include <filesystem>
#include <string>

namespace platform {

class DynamicLibrary {
public:
    DynamicLibrary() = default;
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    // Refuses a relative path: a bare name would be looked up along the
    // loader's search path, which the environment can change. Closes a
    // library opened before. False with Error() set on failure.
    bool Open(const std::filesystem::path& absolutePath);
    void* Symbol(const char* name);     // null with Error() set when missing
    template <class F> F Function(const char* name) { return reinterpret_cast<F>(Symbol(name)); }
    void Close();
    bool IsOpen() const { return handle_ != nullptr; }
    const std::string& Error() const { return error_; }

private:
    void* handle_ = nullptr;
    std::filesystem::path path_;    // of the open library, for error texts
    std::string error_;
};

// Keeps the already loaded shared object that holds `address` in the process
// for good: one more reference, never released, taken by its absolute path.
// Does nothing when the address lies in no loaded object or in one known only
// by a bare name.
void KeepLoadedObjectOf(const void* address);

} // namespace platform
