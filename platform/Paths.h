#pragma once
#include <filesystem>

namespace platform {

// The running executable (/proc/self/exe).
std::filesystem::path ExecutablePath();
// The host program's folder: ZENTA_PROGRAM_DIR when set, else the folder of
// the running executable. No trailing separator.
std::filesystem::path ProgramDir();
// Root under which serial devices are enumerated: ZENTA_DEVICE_ROOT or "/".
std::filesystem::path DeviceRoot();

} // namespace platform
