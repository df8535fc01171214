#pragma once
// Copying a text into a caller's buffer of fixed size.
#include <cstddef>
#include <string_view>

namespace Lib {

// The longest prefix of text of at most maxBytes bytes that does not end
// inside a UTF-8 sequence.
std::size_t Utf8Prefix(std::string_view text, std::size_t maxBytes);
// Writes at most capacity - 1 bytes of text (whole characters) and a NUL;
// returns the bytes written before the NUL. Nothing when capacity is 0.
std::size_t CopyTerminated(std::string_view text, char* buffer, std::size_t capacity);

// Leading decimal number after blanks, like C atoi (0 when there is none),
// clamped to the int range instead of overflowing.
int ParseNumber(std::string_view text);

} // namespace Lib
