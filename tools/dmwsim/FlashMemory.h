#pragma once
// A sparse flash: 4 KiB sectors that read as 0xFF until written.
#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <vector>

namespace dmwsim {

class FlashMemory {
public:
    static constexpr std::uint32_t kSectorSize = 4096;

    void Write(std::uint32_t address, std::span<const std::uint8_t> data);
    std::vector<std::uint8_t> Read(std::uint32_t address, std::size_t length) const;
    void EraseSector(std::uint32_t sectorIndex);
    void EraseAll() { sectors_.clear(); }
    std::size_t SectorsInUse() const { return sectors_.size(); }

private:
    using Sector = std::array<std::uint8_t, kSectorSize>;
    std::map<std::uint32_t, Sector> sectors_;
};

} // namespace dmwsim
