#pragma once
// Where the configuration block lies on the board and the offsets of its
// fields: the layout the board runs from, shared by the collection, the
// download and the simulator's reading of a board's store. Every
// multi-byte field is little-endian.
#include <cstddef>
#include <cstdint>

namespace config {

// The block in the board's flash.
inline constexpr std::uint32_t kBoardBlockAddress = 0x01002000;

inline constexpr std::size_t kConfigBlockSize = 1024;
inline constexpr std::uint32_t kConfigBlockMagic = 0x4C564558;   // 'X' 'E' 'V' 'L'

// Offsets of the block's fields.
namespace blk {
inline constexpr std::size_t kMagic = 0;
inline constexpr std::size_t kModeCtrl = 4;          // 4 bytes
inline constexpr std::size_t kKeyInfo = 8;           // 172 bytes
inline constexpr std::size_t kModeCtrlTaken = 180;
inline constexpr std::size_t kTestFwSum = 181;
inline constexpr std::size_t kTestFwStore = 185;
inline constexpr std::size_t kTestFwTrailer = 189;   // 40 bytes
inline constexpr std::size_t kCustomTable = 229;     // 288 bytes
inline constexpr std::size_t kCustomEntrySize = 56;
inline constexpr std::size_t kCustomTableSize = 288;
inline constexpr std::size_t kCustomTail = 280;      // within the table
inline constexpr std::size_t kNvdsItems = 517;       // 5 x 12
inline constexpr std::size_t kNvdsItemSize = 12;
inline constexpr std::size_t kNvdsStart = 577;
inline constexpr std::size_t kNvdsCount = 581;
inline constexpr std::size_t kNvdsSectors = 582;
inline constexpr std::size_t kNvdsEnable = 583;
inline constexpr std::size_t kFlashRecord = 585;     // 128 bytes
inline constexpr std::size_t kFlashRecordSize = 128;
inline constexpr std::size_t kFlashEntrySize = 20;
inline constexpr std::size_t kFlashPins = 100;       // within the record: six 4-byte descriptors
inline constexpr std::size_t kFlashInterface = 124;
inline constexpr std::size_t kFlashRows = 125;
inline constexpr std::size_t kFlashEraseExternal = 126;
inline constexpr std::size_t kFlashSpeed = 127;
inline constexpr std::size_t kEraseRecord = 713;     // 44 bytes
inline constexpr std::size_t kEraseRecordSize = 44;
inline constexpr std::size_t kEraseSlotSize = 8;
inline constexpr std::size_t kEraseSlotsUsed = 40;   // within the record
inline constexpr std::size_t kEraseAllBits = 41;
inline constexpr std::size_t kBdEnd = 757;
inline constexpr std::size_t kBdStart = 763;
inline constexpr std::size_t kBdRemoveDuplicate = 769;
inline constexpr std::size_t kBdListStore = 770;
inline constexpr std::size_t kBdListSize = 774;
inline constexpr std::size_t kBdSource = 778;
inline constexpr std::size_t kBdEnable = 779;
inline constexpr std::size_t kBdWriteNvds = 780;
inline constexpr std::size_t kXtalRecord = 781;      // 16 bytes
inline constexpr std::size_t kRollBurnAddr = 797;
inline constexpr std::size_t kRollInitValue = 801;
inline constexpr std::size_t kRollStep = 805;
inline constexpr std::size_t kRollEnable = 806;
inline constexpr std::size_t kPwmVol = 809;
inline constexpr std::size_t kUartVol = 811;
inline constexpr std::size_t kFlashVol = 813;
inline constexpr std::size_t kEfuseIoBits = 815;
inline constexpr std::size_t kForceWrite = 816;
inline constexpr std::size_t kStartGpio = 821;       // port, number, edge
inline constexpr std::size_t kStartMode = 824;
inline constexpr std::size_t kLevelGpio = 825;       // port, number, level
inline constexpr std::size_t kLevelEnable = 828;
inline constexpr std::size_t kDelayTime = 829;
inline constexpr std::size_t kDelayEnable = 831;
inline constexpr std::size_t kUserEncSum = 832;
inline constexpr std::size_t kUserEncStore = 836;
inline constexpr std::size_t kUserEncTrailer = 840;
inline constexpr std::size_t kUserEncTaken = 880;
inline constexpr std::size_t kMemCheckSum = 884;
inline constexpr std::size_t kMemCheckStore = 888;
inline constexpr std::size_t kMemCheckTrailer = 892;
inline constexpr std::size_t kMemCheckTaken = 932;
inline constexpr std::size_t kRepeatCount = 936;
inline constexpr std::size_t kTotalTestCount = 940;
inline constexpr std::size_t kUartEncryption = 944;
inline constexpr std::size_t kWdtCycle = 945;
inline constexpr std::size_t kWdtLevel = 947;
inline constexpr std::size_t kWdtEnable = 948;
inline constexpr std::size_t kBeepFailTime = 949;
inline constexpr std::size_t kBeepFailEnable = 950;
inline constexpr std::size_t kBeepPassTime = 951;
inline constexpr std::size_t kBeepPassEnable = 952;
inline constexpr std::size_t kChipFamily = 953;
inline constexpr std::size_t kLanguage = 961;
inline constexpr std::size_t kPrintLogs = 962;
inline constexpr std::size_t kChecksum = 969;
inline constexpr std::size_t kTrailerBytes = 40;     // trailer bytes kept in the block
} // namespace blk

} // namespace config
