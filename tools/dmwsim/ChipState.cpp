#include "tools/dmwsim/ChipState.h"

namespace dmwsim {

ChipState DefaultChip(unsigned seed) {
    ChipState chip;
    for (std::size_t i = 0; i < 16; ++i)
        chip.efuse[kEfuseUidOffset + i] = static_cast<std::uint8_t>(0xA0 + i + seed * 16);
    chip.efuse[kEfuseUidOffset] = static_cast<std::uint8_t>(seed);
    chip.efuse[kEfuseXtalOffset] = 0x00;
    chip.efuse[kEfuseXtalOffset + 1] = 0x01;       // XO register 0x100
    std::vector<std::uint8_t> key(16);
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(0x10 + i + seed);
    chip.nvds[0x4000] = key;
    chip.registers[0xA000C558] = 0x01000000;
    chip.registers[0xA000C504] = 0x00000000;
    return chip;
}

} // namespace dmwsim
