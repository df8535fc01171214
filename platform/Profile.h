#pragma once
// INI profile files with the Windows rules: section and key names compare
// without regard to case, values are trimmed, a missing key gives the default,
// other lines of the file are kept. Every write replaces the file atomically
// (temporary file, fsync, rename) under one process-wide lock per file and
// an advisory lock on its folder (for other copies of this layer in the same
// process, and other processes). Reads take the process-wide lock too.
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::profile {

std::string GetString(const std::filesystem::path& file, std::string_view section,
                      std::string_view key, std::string_view defaultValue);
// Leading decimal digits (with an optional sign) like GetPrivateProfileInt;
// the default when the key is missing or holds no number.
int GetInt(const std::filesystem::path& file, std::string_view section,
           std::string_view key, int defaultValue);
// All key names of a section in file order.
std::vector<std::string> GetKeys(const std::filesystem::path& file, std::string_view section);

// Writes one key (creating file and section as needed). False when the file
// could not be read or replaced; the old file is then unchanged. Also false,
// without a write, for names and values that would change the structure of
// the file: an empty section or key, a line end in any of them, ']' in a
// section, '=' in a key or a key that starts with ';' or '['.
bool WriteString(const std::filesystem::path& file, std::string_view section,
                 std::string_view key, std::string_view value);
// Writes several keys of one section in a single replace.
bool WriteStrings(const std::filesystem::path& file, std::string_view section,
                  const std::vector<std::pair<std::string, std::string>>& values);
bool DeleteKey(const std::filesystem::path& file, std::string_view section, std::string_view key);

// The lock that every read-modify-write of this file takes (recursive, so a
// caller may hold it around several calls above).
std::recursive_mutex& FileLock(const std::filesystem::path& file);

namespace testing {
// Runs just before the temporary file is renamed over the original (the
// moment a crash would hurt most). Empty function: no hook. Not for use
// while other threads write profiles.
void SetBeforeRenameHook(std::function<void()> hook);
} // namespace testing

} // namespace platform::profile
