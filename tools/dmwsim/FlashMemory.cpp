/*
 * Keeps flash contents in a map from sector number to a 4096-byte array. Write and Read both walk
 * their range in pieces that end at sector borders. Write replaces old bytes outright, so no erase
 * is needed before writing again.
 */
#include "tools/dmwsim/FlashMemory.h"

#include <algorithm>

namespace dmwsim {

// Sector by sector: a download streams megabytes through here, one lookup
// per sector rather than per byte keeps the board's answers prompt.
void FlashMemory::Write(std::uint32_t address, std::span<const std::uint8_t> data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const std::uint32_t at = address + static_cast<std::uint32_t>(done);
        const std::size_t offset = at % kSectorSize;
        // Stops at the sector's end: 4 bytes at 0x0FFE go as 2 at offset 4094 of sector 0, then 2
        // at offset 0 of sector 1.
        const std::size_t n = std::min(data.size() - done, kSectorSize - offset);
        auto [it, added] = sectors_.try_emplace(at / kSectorSize);
        // A new map entry starts as zeros; without the fill, the bytes around the written piece
        // would not read as erased.
        if (added) it->second.fill(0xFF);
        std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(done), n,
                    it->second.begin() + static_cast<std::ptrdiff_t>(offset));
        done += n;
    }
}

std::vector<std::uint8_t> FlashMemory::Read(std::uint32_t address, std::size_t length) const {
    std::vector<std::uint8_t> out(length, 0xFF);
    std::size_t done = 0;
    while (done < length) {
        const std::uint32_t at = address + static_cast<std::uint32_t>(done);
        const std::size_t offset = at % kSectorSize;
        const std::size_t n = std::min(length - done, kSectorSize - offset);
        // Missing sectors are skipped, as out already holds 0xFF, and reading never adds a sector.
        if (auto it = sectors_.find(at / kSectorSize); it != sectors_.end())
            std::copy_n(it->second.begin() + static_cast<std::ptrdiff_t>(offset), n,
                        out.begin() + static_cast<std::ptrdiff_t>(done));
        done += n;
    }
    return out;
}

// Takes a sector number, not an address: 0x3000 lies in sector 3.
void FlashMemory::EraseSector(std::uint32_t sectorIndex) { sectors_.erase(sectorIndex); }

} // namespace dmwsim
