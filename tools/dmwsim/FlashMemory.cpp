#include "tools/dmwsim/FlashMemory.h"

namespace dmwsim {

void FlashMemory::Write(std::uint32_t address, std::span<const std::uint8_t> data) {
    for (std::size_t i = 0; i < data.size(); ++i) {
        const std::uint32_t at = address + static_cast<std::uint32_t>(i);
        auto [it, added] = sectors_.try_emplace(at / kSectorSize);
        if (added) it->second.fill(0xFF);
        it->second[at % kSectorSize] = data[i];
    }
}

std::vector<std::uint8_t> FlashMemory::Read(std::uint32_t address, std::size_t length) const {
    std::vector<std::uint8_t> out(length, 0xFF);
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint32_t at = address + static_cast<std::uint32_t>(i);
        auto it = sectors_.find(at / kSectorSize);
        if (it != sectors_.end()) out[i] = it->second[at % kSectorSize];
    }
    return out;
}

void FlashMemory::EraseSector(std::uint32_t sectorIndex) { sectors_.erase(sectorIndex); }

} // namespace dmwsim
