#pragma once
// Where the chip keeps what the steps read and write: the eFuse image's
// fields (offsets into the 512-byte image, with the copy of the first block)
// and the flash addresses of the boot info and the image info table.
#include <cstddef>
#include <cstdint>

// An eFuse reply: status, operation, offset (2), length (2), then the data.
inline constexpr std::size_t kEfuseReplyHeader = 6;
inline constexpr int kEfuseWaitMs = 500;
inline constexpr std::size_t kEfuseUidOffset = 316;
inline constexpr std::size_t kEfuseUidBytes = 16;
inline constexpr std::size_t kEfuseBdOffset = 292;
inline constexpr std::size_t kEfuseBdCopyOffset = 52;
inline constexpr std::size_t kEfuseBdBytes = 6;
inline constexpr std::size_t kEfuseXtalOffset = 298;
inline constexpr std::size_t kEfuseXtalCopyOffset = 58;

inline constexpr std::uint32_t kBootInfoAddress = 0x01000000;
inline constexpr std::uint32_t kImageInfoAddress = 0x01000040;
