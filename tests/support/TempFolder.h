#pragma once
// Test support: folders of the test's own under the temporary directory, so
// that parallel tests never share one.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>

namespace zenta_test {

// prefix, then the process id and a random number.
inline std::filesystem::path FreshTempFolder(const std::string& prefix) {
    std::random_device rd;
    return std::filesystem::temp_directory_path() / (prefix + std::to_string(getpid()) + "-" + std::to_string(rd()));
}

// A folder made by mkdtemp under the temporary directory, named prefix and
// six random characters; an empty path when it cannot be made.
inline std::filesystem::path MakeTempFolder(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) return {};
    return pattern;
}

} // namespace zenta_test
