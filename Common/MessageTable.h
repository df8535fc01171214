#pragma once
// The configuration dialog's texts: one constant table of English and
// Simplified Chinese pairs. Callers name a row; its text in the current
// interface language is taken at the moment of use.
#include <atomic>
#include <cstdint>
#include <string>

inline constexpr int kMessageRows = 200;
extern const char* const g_MessageTable[2 * kMessageRows]; // UTF-8; entry 2n English, 2n+1 Simplified Chinese
extern std::atomic<std::uint8_t> g_nLanguage;              // 0 English, 1 Simplified Chinese
inline std::atomic<std::uint8_t>& g_nUiLanguage = g_nLanguage;

std::string MessageText(int row);                // in g_nLanguage; "" for a row out of range
std::string MessageText(int row, int language);  // a language other than 1 reads English
