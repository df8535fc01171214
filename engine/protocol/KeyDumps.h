#pragma once
// What the board link's frame dumps must not show: the byte ranges of the
// eFuse and NVDS requests (and their replies) that carry device keys.
#include <cstddef>

#include "engine/protocol/Communicate.h"

namespace board {

// The key information of both eFuse copies: a CRC word and the keys behind
// it, the data key among them.
inline constexpr std::size_t kEfuseKeyInfoMain = 340;
inline constexpr std::size_t kEfuseKeyInfoSecond = 100;
inline constexpr std::size_t kEfuseKeyInfoBytes = 172;

// An eFuse read or burn of the image bytes [offset, offset + count): the
// key information they hold, in the burn request and in either reply.
Communicate::DumpMask EfuseDumpMask(std::size_t offset, std::size_t count);
// An NVDS write or read of a key item: everything behind the item's header.
Communicate::DumpMask NvdsKeyDumpMask();

} // namespace board
