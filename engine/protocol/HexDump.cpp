#include "engine/protocol/HexDump.h"

#include <algorithm>

namespace board {

std::string HexText(std::span<const std::uint8_t> bytes) { return HexText(bytes, {}); }

std::string HexText(std::span<const std::uint8_t> bytes, std::span<const ByteRange> masked) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    if (bytes.empty()) return text;
    text.reserve(bytes.size() * 3);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const bool hidden = std::any_of(masked.begin(), masked.end(), [i](const ByteRange& r) {
            return i >= r.begin && i - r.begin < r.count;
        });
        text.push_back(hidden ? '*' : kDigits[bytes[i] >> 4]);
        text.push_back(hidden ? '*' : kDigits[bytes[i] & 0x0F]);
        text.push_back(' ');
    }
    text.pop_back();
    return text;
}

} // namespace board
