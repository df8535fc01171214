#pragma once
// What one simulated board port holds: the programming unit (HX unit) state
// and the chip under test behind it.
#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "tools/dmwsim/ChipFirmware.h"
#include "tools/dmwsim/ChipRfModel.h"
#include "tools/dmwsim/FlashMemory.h"

namespace dmwsim {

inline constexpr std::size_t kEfuseSize = 512;
inline constexpr std::size_t kEfuseUidOffset = 316;
inline constexpr std::size_t kEfuseBdAddrOffset = 292;
inline constexpr std::size_t kEfuseXtalOffset = 298;
inline constexpr std::size_t kEfuseEncryptOffset = 338;
// The programmer unit's calibration word (the crystal offset of its own
// chip) and the start of its encryption record.
inline constexpr std::size_t kHxCalibrationOffset = 0x12A;
inline constexpr std::size_t kHxKeyRecordOffset = 0x150;

// The board's log area, the last 32 KiB of its store: one 24-byte record
// per tested chip, erased records read as 0xFF. The item 0x4004 holds the
// write offset.
inline constexpr std::uint32_t kBoardLogAddress = 0x00FF8000;
inline constexpr std::size_t kBoardLogSize = 0x8000;
inline constexpr std::size_t kBoardLogRecordSize = 24;
inline constexpr std::uint16_t kBoardLogOffsetItem = 0x4004;

inline constexpr std::uint32_t kBootInfoAddress = 0x01000000;
inline constexpr std::uint32_t kImageInfoAddress = 0x01000040;
inline constexpr std::size_t kImageInfoEntries = 10;
inline constexpr std::size_t kImageInfoEntrySize = 40;
inline constexpr std::uint32_t kNominalSystick = 1600000;

// What the board answers to the online query (0x0001): its status byte.
enum class OnlineStatus : std::uint8_t {
    Download = 1,       // chip in download mode, the board reports its own version
    Synced = 3,
    FirmwareRuns = 4,   // the test firmware runs and reports itself
    Busy = 5,
};

// Identity that the running test firmware reports.
struct FirmwareInfo {
    std::uint32_t generateDate = 0x20261231;
    std::uint16_t majorVersion = 0x0102;
    std::uint16_t minorVersion = 0x0304;
    std::uint32_t loadAddress = 0x01001000;
    std::uint32_t runAddress = 0x01001000;
};

// One crystal-trim measurement: the XO register value and the systick count.
struct XtalSample {
    std::uint16_t xoValue = 0x100;
    std::uint32_t systick = kNominalSystick;
};

// A download in progress between a program-start and a program-end request.
struct ProgramSession {
    bool active = false;
    bool external = false;         // data for the board's external flash
    bool firmware = false;         // started with an image descriptor
    std::uint32_t address = 0;
    std::uint32_t declaredLength = 0;
    std::uint32_t bytesWritten = 0;
    std::uint32_t sum = 0;
    std::array<std::uint8_t, 40> descriptor{};   // of a firmware image
};

// The board's store holds the configuration's data items; its log area lies
// at kBoardLogAddress within it.
inline constexpr std::uint32_t kBoardStoreSize = 16u << 20;

// One configuration item the board kept: an item counts only once its end
// came with the right type, length and sum.
struct StoredItem {
    bool store = false;            // flag 1: the store; flag 0: the board's flash
    std::uint32_t address = 0;
    std::vector<std::uint8_t> bytes;
};

// An item between its start and its end while the board context holds.
struct BoardItemSession {
    bool active = false;
    bool store = false;
    bool hxFirmware = false;       // a 41-byte start: the programmer unit's own firmware
    std::uint32_t address = 0;
    std::uint32_t declared = 0;
    std::array<std::uint8_t, 40> trailer{};
    std::vector<std::uint8_t> bytes;
};

// The board's programmer unit (HX unit) as far as its own memories go: its
// eFuse and its NVDS items, with the same records of writes as the chip's.
// While addressed, eFuse (0x0029) and NVDS (0x0028) requests reach the unit
// instead of the chip behind it: a reset of the board through RTS and the
// recovery request (0x002E) address it, the unit's reset of the chip into
// download mode (0x0203) hands those requests to the chip again.
struct HxUnit {
    std::array<std::uint8_t, kEfuseSize> efuse{};
    std::map<std::uint16_t, std::vector<std::uint8_t>> items;
    std::uint32_t itemsStart = 0;
    std::uint16_t itemsPages = 0;
    ChipRfModel rf;
    bool addressed = false;
    unsigned boardResets = 0;          // rises of RTS after a fall
    unsigned testTimeRecords = 3;      // the board's count of test times
    unsigned testRecordErases = 0;     // erase requests {00 FF 00}

    // The board context: a write of 0xA000C504 with bit 19 set enters it,
    // the next online request (0x0001) or a plug leaves it. Meanwhile
    // program frames, reads and erases reach the board's own memories
    // (flag-0 items and reads with selector 0x00 go to ChipState::flash,
    // which the board shares with the chip model; flag-1 items, reads with
    // selector 0x01 and sector erases to the store).
    bool boardContext = false;
    FlashMemory store;                 // the 16 MiB store (flag-1 items)
    BoardItemSession session;
    std::vector<StoredItem> stored;    // finished items, in arrival order
    std::vector<std::uint8_t> firmware;   // the last whole firmware update
    std::uint32_t firmwareAddress = 0;
    std::array<std::uint8_t, 40> firmwareTrailer{};
    unsigned firmwareUpdates = 0;
    unsigned storeErases = 0;          // {0x11, 0, 0}
    unsigned storeSectorErases = 0;    // {0x01, sector}
    std::vector<std::string> refusals;    // why frames were refused
};

// One record of the board's log area: the chip's identity and its error code.
struct BoardLogRecord {
    std::array<std::uint8_t, 16> chipId{};
    std::uint8_t errNumber = 0;
};

struct ChipState {
    std::array<std::uint8_t, kEfuseSize> efuse{};
    FlashMemory flash;             // chip flash and the board's own flash items
    FlashMemory externalFlash;
    std::uint32_t flashSize = 0x00100000;
    std::map<std::uint16_t, std::vector<std::uint8_t>> nvds;
    std::uint32_t nvdsStart = 0;
    std::uint16_t nvdsPages = 0;
    std::map<std::uint32_t, std::uint32_t> registers;
    std::array<std::uint8_t, 20> extFlashConfig{};

    OnlineStatus online = OnlineStatus::Download;
    std::array<std::uint8_t, 5> boardVersion{1, 0, 2, 0, 7};
    FirmwareInfo firmware;
    std::string ispName = "TQ7033";

    std::vector<XtalSample> xtalSamples{XtalSample{}};
    std::size_t nextXtalSample = 0;
    bool pwmRunning = false;
    std::int8_t rssi = -42;
    std::array<std::uint8_t, 6> lastBroadcast{};

    ChipRfModel rf;                // eFuse, NVDS, crystal-trim and RSSI record and faults
    ChipFirmwareModel fw;          // downloads, flash regions and run states

    unsigned dutResets = 0;        // HX unit resets of the DUT
    ProgramSession program;

    HxUnit hx;
};

// A plausible chip: a unique UID from the seed, a calibrated crystal value,
// no BD address, not encrypted, and the NVDS key item.
ChipState DefaultChip(unsigned seed);

// Records with distinct chip identities from the seed and error codes
// cycling from 0; never a 0xFF in their first two bytes.
std::vector<BoardLogRecord> MakeBoardLogRecords(unsigned seed, std::size_t count);
// Erases the log area of the board's store and writes the records from its start (at most as
// many as it holds), and the write offset behind the last one.
void SeedBoardLog(ChipState& chip, std::span<const BoardLogRecord> records);

} // namespace dmwsim
