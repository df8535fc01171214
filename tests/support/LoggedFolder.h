#pragma once
// Test support: the system log into a test's own folder (its "Log" folder),
// and the way back to no log folder.
#include <filesystem>

#include "Common/Log.h"
#include "tests/support/TempFolder.h"

namespace zenta_test {

// The system log goes into folder/Log from now on (a logger already open is
// let go first).
inline void LogInto(const std::filesystem::path& folder) {
    Log::ReleaseLogger();
    Log::SetLogFolder(folder / "Log");
}

inline void StopLogging() {
    Log::ReleaseLogger();
    Log::SetLogFolder({});
}

} // namespace zenta_test
