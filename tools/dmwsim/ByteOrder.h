/*
 * Converts 16- and 32-bit integers to and from bytes by shifting, so the result doesn't depend on
 * the host's byte order. The getters do no bounds check: the span must reach past the field's last
 * byte.
 */
#pragma once
// Little-endian field access for payloads.
#include <cstdint>
#include <span>
#include <vector>

namespace dmwsim {

inline std::uint16_t GetLe16(std::span<const std::uint8_t> p, std::size_t at) {
    return static_cast<std::uint16_t>(p[at] | (p[at + 1] << 8));
}

inline std::uint32_t GetLe32(std::span<const std::uint8_t> p, std::size_t at) {
    // Each byte is widened first, as 0x80 shifted by 24 would not fit a signed int.
    return static_cast<std::uint32_t>(p[at]) | (static_cast<std::uint32_t>(p[at + 1]) << 8) |
           (static_cast<std::uint32_t>(p[at + 2]) << 16) | (static_cast<std::uint32_t>(p[at + 3]) << 24);
}

inline void PutLe16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

inline void PutLe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

} // namespace dmwsim
