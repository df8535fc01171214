#pragma once
// Test support: a folder name of the test's own under the temporary
// directory, so that parallel tests never share one.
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

} // namespace zenta_test
