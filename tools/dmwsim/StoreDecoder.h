#pragma once
// A board's configuration read back: the block at its flash address, its
// magic and checksum checked, and every item the block names restored from
// the store in the byte order of its source file (the download sends
// word-swapped copies of all but the BD address list). Reads go through a
// reader, so the same decoding serves the simulator's memories and a read
// through the board link.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/BlockLayout.h"

namespace dmwsim {

struct ChipState;

// Reads length bytes of the board's flash (store false) or its store (store
// true); nothing when the read fails.
using BoardReader =
    std::function<std::optional<std::vector<std::uint8_t>>(bool store, std::uint32_t address, std::uint32_t length)>;

// One item the block names. Names: "nvds area", "nvds 0x0001" (by item
// id), "test firmware", "custom image 1".."5", "custom name 1".."5",
// "name table", "custom encryption firmware", "bd list", "memory check",
// "flash row 1".."5".
struct DecodedItem {
    std::string name;
    std::uint32_t address = 0;        // in the store
    std::optional<std::uint32_t> sum;   // the block's byte sum, where it keeps one
    std::vector<std::uint8_t> bytes;  // as in the source file
    std::string error;                // empty when restored and its sum agrees
};

struct DecodedStore {
    std::vector<std::uint8_t> block;  // the 1024 bytes read, empty when unreadable
    bool magicOk = false;
    bool checksumOk = false;
    std::uint32_t checksum = 0;       // the block's own
    std::uint32_t computed = 0;       // the sum of its other 1020 bytes
    std::vector<DecodedItem> items;   // in download order
    std::string error;                // why the block was not decoded

    const DecodedItem* Find(std::string_view name) const;
    // The block is good and every item restored with its sum.
    bool Ok() const;
};

// Decodes the store behind reader; items are looked at only when the block's
// magic and checksum are good.
DecodedStore DecodeStore(const BoardReader& reader, std::uint32_t blockAddress = config::kBoardBlockAddress);
// The same on a simulated board's memories.
DecodedStore DecodeStore(const ChipState& chip);

// The decoded view as lines for the console.
std::vector<std::string> DescribeStore(const DecodedStore& decoded);

} // namespace dmwsim
