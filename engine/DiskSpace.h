#pragma once
// Free-space check of the two storage folders.
#include <cstdint>
#include <filesystem>
#include <functional>

#include "engine/LibHelper.h"
#include "engine/StationSettings.h"

inline constexpr std::uint64_t kMinFreeMiB = 500;

using FreeBytesFunction = std::function<std::uint64_t(const std::filesystem::path&)>;

// True, after warning the host (message 1026, data 1, code 9 through
// "SendMessageW"), when the drive of DataDir or else of LogDir has less than
// kMinFreeMiB free. A folder that is not set is not checked. host may be null.
bool IsDiskFull(const StationSettings& settings, CLibHelper* host,
                const FreeBytesFunction& freeBytes);
// IsDiskFull over the current settings and the real file systems.
bool CheckDiskSpace(CLibHelper* host);
