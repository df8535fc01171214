#pragma once
// Hex text of the bytes on a board link, as the system log shows them.
#include <cstdint>
#include <span>
#include <string>

namespace board {

// Every byte as two upper-case hexadecimal digits, separated by one blank.
std::string HexText(std::span<const std::uint8_t> bytes);

} // namespace board
