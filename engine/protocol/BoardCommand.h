#pragma once
// Command codes of the board and the limits of their request payloads.
#include <cstddef>
#include <cstdint>

namespace board {

enum Command : std::uint16_t {
    kCmdIspCheck = 0x0000,
    kCmdOnline = 0x0001,        // online, DUT online, info, sync, firmware version
    kCmdReset = 0x0002,
    kCmdWriteRam = 0x0011,
    kCmdReadRam = 0x0012,
    kCmdDumpFlash = 0x0021,
    kCmdEraseFlash = 0x0022,
    kCmdProgramStart = 0x0023,
    kCmdProgramFlash = 0x0024,
    kCmdProgramEnd = 0x0025,
    kCmdUpdateFlash = 0x0026,
    kCmdSystemCfg = 0x0027,
    kCmdNvds = 0x0028,
    kCmdEfuse = 0x0029,
    kCmdExtFlashCfg = 0x002A,
    kCmdFlashSize = 0x002B,
    kCmdRegister = 0x002C,
    kCmdRecovery = 0x002E,
    kCmdRssi = 0x0201,
    kCmdXtalTrim = 0x0202,
    kCmdHxResetDut = 0x0203,
    kCmdOfflineEfuse = 0x0302,
};

// Request frames are built in fixed buffers of these sizes; the payload may
// use the buffer less the 8 framing bytes.
inline constexpr std::size_t kLargeFrame = 2058;    // program flash, RAM write, update, system cfg, NVDS
inline constexpr std::size_t kEraseFrame = 1024;    // erase flash, eFuse
inline constexpr std::size_t kMediumFrame = 100;    // external flash cfg, program start, reset
inline constexpr std::size_t kInfoFrame = 30;       // info
inline constexpr std::size_t kSmallFrame = 20;      // program end, RAM read, dump, RSSI, crystal trim

constexpr std::size_t MaxPayload(std::size_t frameBuffer) { return frameBuffer - 8; }

// A reply payload (status first) is held in this many bytes.
inline constexpr std::size_t kReplyCapacity = 2058;

} // namespace board
