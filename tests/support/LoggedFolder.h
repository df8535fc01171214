#pragma once
// Test support: a fresh folder of the test's own that the system log writes
// into (its "Log" folder), and the way back to no log folder.
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "Common/Log.h"

namespace zenta_test {

// A folder made by mkdtemp under the temporary directory, named prefix and
// six random characters; an empty path when it cannot be made.
inline std::filesystem::path MakeTempFolder(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) return {};
    return pattern;
}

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
