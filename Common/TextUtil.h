#pragma once
// Small text primitives of the helpers; locale-independent on purpose, since
// the host sets the C locale from the environment.
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/HexDigit.h"

inline bool IsWhite(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

inline std::string_view TrimWhiteLeft(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size() && IsWhite(text[begin]))
        ++begin;
    return text.substr(begin);
}

inline std::string_view TrimWhite(std::string_view text) {
    text = TrimWhiteLeft(text);
    std::size_t end = text.size();
    while (end > 0 && IsWhite(text[end - 1]))
        --end;
    return text.substr(0, end);
}

using platform::HexDigitValue;

inline std::string AsciiLower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// The largest length <= limit that does not end inside a UTF-8 sequence.
inline std::size_t Utf8CutLength(std::string_view text, std::size_t limit) {
    if (limit >= text.size())
        return text.size();
    std::size_t cut = limit;
    // Continuation bytes are 10xxxxxx: step back to the lead byte of the
    // sequence that the cut would split.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return cut;
}
