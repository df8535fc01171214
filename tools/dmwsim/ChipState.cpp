/*
 * Builds the starting contents of a simulated board from a seed, with no random source, so the
 * same seed gives the same bytes on each run. DefaultChip fills the chip and its programmer unit
 * with an empty log; MakeBoardLogRecords makes records that SeedBoardLog then lays out in the
 * unit's store.
 */
#include "tools/dmwsim/ChipState.h"

#include <algorithm>

namespace dmwsim {

ChipState DefaultChip(unsigned seed) {
    ChipState chip;
    for (std::size_t i = 0; i < 16; ++i)
        chip.efuse[kEfuseUidOffset + i] = static_cast<std::uint8_t>(0xA0 + i + seed * 16);
    // Replaces the first byte set by the loop: seed 1 gives 01 B1 B2 and so on.
    chip.efuse[kEfuseUidOffset] = static_cast<std::uint8_t>(seed);
    chip.efuse[kEfuseXtalOffset] = 0x00;
    chip.efuse[kEfuseXtalOffset + 1] = 0x01;       // XO register 0x100
    std::vector<std::uint8_t> key(16);
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(0x10 + i + seed);
    chip.nvds[0x4000] = key;
    chip.registers[0xA000C558] = 0x01000000;
    chip.registers[0xA000C504] = 0x00000000;
    chip.hx.efuse[kHxCalibrationOffset] = 0x34;       // calibrated, not encrypted
    chip.hx.efuse[kHxCalibrationOffset + 1] = 0x01;
    // A write offset of zero means an empty log.
    chip.hx.items[kBoardLogOffsetItem] = {0, 0};
    return chip;
}

std::vector<BoardLogRecord> MakeBoardLogRecords(unsigned seed, std::size_t count) {
    std::vector<BoardLogRecord> records(count);
    for (std::size_t n = 0; n < count; ++n) {
        BoardLogRecord& r = records[n];
        for (std::size_t i = 0; i < r.chipId.size(); ++i)
            r.chipId[i] = static_cast<std::uint8_t>((seed * 31 + n * 7 + i * 13) & 0xFF);
        // The masks keep the first two bytes at 0x7F or below, so a record can't look like an
        // erased one, which reads as 0xFF.
        r.chipId[0] = static_cast<std::uint8_t>(seed & 0x7F);
        r.chipId[1] = static_cast<std::uint8_t>(n & 0x7F);
        r.errNumber = static_cast<std::uint8_t>(n % 7);
    }
    return records;
}

void SeedBoardLog(ChipState& chip, std::span<const BoardLogRecord> records) {
    // Clears the whole area, so no record of a longer earlier log remains behind the new ones.
    for (std::uint32_t at = kBoardLogAddress; at < kBoardLogAddress + kBoardLogSize; at += FlashMemory::kSectorSize)
        chip.hx.store.EraseSector(at / FlashMemory::kSectorSize);
    // The area holds 32768 / 24 = 1365 whole records; further ones are dropped.
    const std::size_t count = std::min(records.size(), kBoardLogSize / kBoardLogRecordSize);
    std::vector<std::uint8_t> area(count * kBoardLogRecordSize, 0);
    for (std::size_t n = 0; n < count; ++n) {
        std::uint8_t* record = area.data() + n * kBoardLogRecordSize;
        std::copy(records[n].chipId.begin(), records[n].chipId.end(), record);
        record[16] = static_cast<std::uint8_t>(n);          // test counter and station, unread by the host
        record[17] = static_cast<std::uint8_t>(n >> 8);
        record[19] = records[n].errNumber;
    }
    chip.hx.store.Write(kBoardLogAddress, area);
    // At most 1365 * 24 = 32760, so it fits 16 bits; two records give 48, stored as {48, 0}.
    const auto offset = static_cast<std::uint16_t>(area.size());
    chip.hx.items[kBoardLogOffsetItem] = {static_cast<std::uint8_t>(offset), static_cast<std::uint8_t>(offset >> 8)};
}

} // namespace dmwsim
