#pragma once
// INI profile files with the Windows rules: section and key names compare
// without regard to case, values are trimmed, a missing key gives the default,
// other lines of the file are kept. Every write replaces the file atomically
// (temporary file, fsync, rename) under one process-wide lock per file.
#include <filesystem>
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
// could not be replaced; the old file is then unchanged.
bool WriteString(const std::filesystem::path& file, std::string_view section,
                 std::string_view key, std::string_view value);
// Writes several keys of one section in a single replace.
bool WriteStrings(const std::filesystem::path& file, std::string_view section,
                  const std::vector<std::pair<std::string, std::string>>& values);
bool DeleteKey(const std::filesystem::path& file, std::string_view section, std::string_view key);

// The lock that every read-modify-write of this file takes (recursive, so a
// caller may hold it around several calls above).
std::recursive_mutex& FileLock(const std::filesystem::path& file);

} // namespace platform::profile
