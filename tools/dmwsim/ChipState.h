#pragma once
// What one simulated board port holds: the programming unit (HX unit) state
// and the chip under test behind it.
#include <array>
#include <cstdint>
#include <map>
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
};

// A plausible chip: a unique UID from the seed, a calibrated crystal value,
// no BD address, not encrypted, and the NVDS key item.
ChipState DefaultChip(unsigned seed);

} // namespace dmwsim
