#pragma once
// Small helpers the download's files share: little-endian fields, the
// rounding of item lengths, a pause that a stop cuts short.
#include <cstddef>
#include <cstdint>
#include <stop_token>

struct stApp;
class Communicate;

namespace config {

inline void PutLe16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

inline void PutLe32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

inline std::uint16_t GetLe16(const std::uint8_t* at) { return static_cast<std::uint16_t>(at[0] | (at[1] << 8)); }

inline std::uint32_t GetLe32(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8) |
           (static_cast<std::uint32_t>(at[2]) << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
}

inline std::size_t RoundUp4(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

// Sleeps ms unless the stop comes first; false when it came.
bool PauseFor(std::stop_token stop, int ms);

// The entry's board link, or null.
Communicate* DownloadLink(stApp& entry);

} // namespace config
