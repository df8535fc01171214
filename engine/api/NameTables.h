#pragma once
// The tables of value names and callback names with their ids. An id's high
// 16 bits are access bits, its low 16 bits number the entry.
#include <cstdint>
#include <span>

namespace Lib {

enum ValueAccess : std::uint32_t {
    kAccessCarried = 0x10000,   // carried by most rows, never tested
    kAccessLibSet = 0x20000,    // the library may set the value
    kAccessHostRead = 0x40000,  // the host may read the value
    kAccessHostSet = 0x80000,   // the host may set it / register the callback
};

struct ValueIdEntry {
    const char* name;
    std::uint32_t id;
};

// Ids of the values that have an effect (the others are stored only).
namespace vid {
inline constexpr std::uint32_t LibVersion = 0x70001, LastError = 0x70002;
inline constexpr std::uint32_t ShowDebugWindow = 0xF0003, DebugWindowLogEnable = 0xF0004;
inline constexpr std::uint32_t LogDir = 0xF0005, DataDir = 0xF0006, LogLevel = 0xF0029;
inline constexpr std::uint32_t RepeatMax = 0xF0007, SavaDataType = 0xF0008, StartTest = 0x80009;
inline constexpr std::uint32_t ChipStatus = 0xC000A, TestResultFormat = 0xF000F;
inline constexpr std::uint32_t SetQRCode = 0xF0010, MTTestLog = 0xF0011, RecvQrCodeEnable = 0xF0012;
inline constexpr std::uint32_t IsTestContinual = 0xF0013, WarnLanguage = 0xF0014;
inline constexpr std::uint32_t QRCodePatter = 0xF0015, QRCodeLen = 0xF0016;
inline constexpr std::uint32_t IsAlarm = 0xF0017, QRIsEnable = 0xF0018, RepeatTest = 0xF001D;
inline constexpr std::uint32_t RubberDownEvent = 0xF001E, RubberUpEvent = 0xF001F, VexlorDll = 0xF0020;
inline constexpr std::uint32_t ResetCount = 0xF0024, DetailCfgDialog = 0xF0025;
inline constexpr std::uint32_t StationID = 0xF0026, ItemNumber = 0xF002D, CtrlPWM = 0xF002E;
inline constexpr std::uint32_t LoadFirmware = 0xF0027, ResetBDAddress = 0xF0028;
inline constexpr std::uint32_t CustomComm = 0xF002A, PLCIP = 0xF002B, PLCPORT = 0xF002C;
inline constexpr std::uint32_t SetMacKeyEnable = 0xF0033, SetMac = 0xF002F, GetMac = 0xF0030;
inline constexpr std::uint32_t SetKey = 0xF0031, GetKey = 0xF0032, GetComName = 0xF0034;
inline constexpr std::uint32_t UpdateComStatus = 0xF0035, StartBoardTest = 0xF0036;
inline constexpr std::uint32_t GetDeviceChange = 0xF0037, SetDeviceChange = 0xF0038;
} // namespace vid

std::span<const ValueIdEntry> ValueTable();
std::span<const ValueIdEntry> CallbackTable();
std::span<const ValueIdEntry> MsgCallbackTable();
std::span<const ValueIdEntry> SendMsgCallbackTable();

} // namespace Lib
