#pragma once
// Hex text of the bytes on a board link, as the system log shows them.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace board {

// Bytes [begin, begin + count) of a frame or payload.
struct ByteRange {
    std::size_t begin = 0;
    std::size_t count = 0;
};

// Every byte as two upper-case hexadecimal digits, separated by one blank.
std::string HexText(std::span<const std::uint8_t> bytes);
// The same text with the bytes of the ranges (which may reach past the
// bytes) shown as "**".
std::string HexText(std::span<const std::uint8_t> bytes, std::span<const ByteRange> masked);

} // namespace board
