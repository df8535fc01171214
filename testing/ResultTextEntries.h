#pragma once
// The entries of a run's result text and the text the host reads.
#include <cstddef>
#include <string>
#include <string_view>

// Longest entry, in bytes (cut on a character boundary).
inline constexpr std::size_t kMaxResultEntry = 1023;

// An entry as it is stored: cut to kMaxResultEntry, and a "key=value" entry
// whose key names a secret carries its value masked.
std::string ResultEntry(std::string_view entry);

// The stored entries ("|a|b...") as the host reads them: without the leading
// "|", and when two recorded stations each left "Error=0x00", the first of
// them is removed with the "|" before it.
std::string FinishResultText(std::string_view entries);
