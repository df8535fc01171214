#pragma once
// The board's answers to the command set, on a small state model. Not thread
// safe: the simulator calls it under its own lock.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "tools/dmwsim/ChipState.h"
#include "tools/dmwsim/SimFrame.h"

namespace dmwsim {

namespace cmd {
inline constexpr std::uint16_t kIspCheck = 0x0000;
inline constexpr std::uint16_t kOnline = 0x0001;
inline constexpr std::uint16_t kReset = 0x0002;
inline constexpr std::uint16_t kWriteRam = 0x0011;
inline constexpr std::uint16_t kReadRam = 0x0012;
inline constexpr std::uint16_t kDumpFlash = 0x0021;
inline constexpr std::uint16_t kEraseFlash = 0x0022;
inline constexpr std::uint16_t kProgramStart = 0x0023;
inline constexpr std::uint16_t kProgramFlash = 0x0024;
inline constexpr std::uint16_t kProgramEnd = 0x0025;
inline constexpr std::uint16_t kUpdateFlash = 0x0026;
inline constexpr std::uint16_t kSystemCfg = 0x0027;
inline constexpr std::uint16_t kNvds = 0x0028;
inline constexpr std::uint16_t kEfuse = 0x0029;
inline constexpr std::uint16_t kExtFlashCfg = 0x002A;
inline constexpr std::uint16_t kFlashSize = 0x002B;
inline constexpr std::uint16_t kRegister = 0x002C;
inline constexpr std::uint16_t kRecovery = 0x002E;
inline constexpr std::uint16_t kRssi = 0x0201;
inline constexpr std::uint16_t kXtalTrim = 0x0202;
inline constexpr std::uint16_t kHxResetDut = 0x0203;
inline constexpr std::uint16_t kOfflineEfuse = 0x0302;
} // namespace cmd

// The register whose bit 19 puts the board into its board context.
inline constexpr std::uint32_t kBoardContextRegister = 0xA000C504;
inline constexpr std::uint32_t kBoardContextBit = 1u << 19;

inline constexpr std::uint8_t kStatusOk = 1;
inline constexpr std::uint8_t kStatusError = 0;
// Test-command replies: 3 acknowledges with a result byte, 4 carries data.
inline constexpr std::uint8_t kTestAck = 3;
inline constexpr std::uint8_t kTestData = 4;

using Payload = std::vector<std::uint8_t>;

// A reply of the status alone.
inline Payload Status(std::uint8_t status) { return Payload{status}; }
// A success reply that repeats the first headerSize bytes of the request.
inline Payload WithHeader(std::span<const std::uint8_t> request, std::size_t headerSize) {
    Payload reply{kStatusOk};
    reply.insert(reply.end(), request.begin(), request.begin() + static_cast<std::ptrdiff_t>(headerSize));
    return reply;
}

// A flash dump's reply repeats this many request bytes behind its status.
inline constexpr std::size_t kDumpReplyEcho = 6;

// Data read in one request: the reply keeps room for the status and up to
// seven header bytes.
inline constexpr std::size_t kMaxReadLength = kMaxPayload - 8;

class BoardModel {
public:
    explicit BoardModel(ChipState chip) : chip_(std::move(chip)) {}

    // The reply payload (status byte first), or nothing when the board keeps
    // silent (a command it does not know).
    std::optional<Payload> Answer(std::uint16_t command, std::span<const std::uint8_t> request);
    // The answer to the sync block (0x0001 frame without length or checksum).
    Payload AnswerSync();

    // The host pulsed RTS: the board restarts with its programmer unit
    // addressed.
    void ResetBoard();

    ChipState& Chip() { return chip_; }
    const ChipState& Chip() const { return chip_; }

private:
    Payload Online(std::span<const std::uint8_t> request);
    Payload ReadRam(std::span<const std::uint8_t> request);
    Payload WriteRam(std::span<const std::uint8_t> request);
    Payload DumpFlash(std::span<const std::uint8_t> request);
    Payload EraseFlash(std::span<const std::uint8_t> request);
    Payload SystemCfg(std::span<const std::uint8_t> request);
    Payload ExtFlashCfg(std::span<const std::uint8_t> request);
    Payload FlashSize(std::span<const std::uint8_t> request);
    Payload Register(std::span<const std::uint8_t> request);
    Payload HxResetDut(std::span<const std::uint8_t> request);
    Payload OfflineEfuse();
    Payload Recovery();
    Payload IspCheck();

    ChipState chip_;
};

} // namespace dmwsim
