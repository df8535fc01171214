#include "platform/Paths.h"

#include <cstdlib>
#include <system_error>

namespace platform {
namespace {

namespace fs = std::filesystem;

// A folder named by the environment, made absolute (so that a later change of
// the current folder does not move it) and without a trailing separator.
fs::path FolderFromEnvironment(const char* value)
{
    std::error_code ec;
    fs::path folder = fs::absolute(fs::path(value), ec);
    if (ec)
        folder = fs::path(value);
    folder = folder.lexically_normal();
    if (!folder.has_filename() && folder.has_relative_path())
        folder = folder.parent_path();
    return folder;
}

const char* NonEmptyEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

} // namespace

fs::path ExecutablePath()
{
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe;
}

fs::path ProgramDir()
{
    if (const char* dir = NonEmptyEnvironment("ZENTA_PROGRAM_DIR"))
        return FolderFromEnvironment(dir);
    return ExecutablePath().parent_path();
}

fs::path DeviceRoot()
{
    if (const char* root = NonEmptyEnvironment("ZENTA_DEVICE_ROOT"))
        return FolderFromEnvironment(root);
    return "/";
}

} // namespace platform
