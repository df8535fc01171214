/*
 * Turns each host command into a reply payload while reading and changing one shared chip state,
 * chip_. Answer chooses the handler by command number, and some handlers are free functions that
 * get chip_ or its hx part passed in. While hx.boardContext is set, the program, dump and erase
 * commands go to the programmer unit instead of the chip. A register write turns that flag on and
 * an online query turns it off, so the same command can act on different memory depending on what
 * came before.
 */
#include "tools/dmwsim/BoardModel.h"

#include <algorithm>

#include "tools/dmwsim/BoardStore.h"
#include "tools/dmwsim/ByteOrder.h"
#include "tools/dmwsim/ChipFirmware.h"
#include "tools/dmwsim/ChipRfModel.h"

namespace dmwsim {

// Returns nullopt for a command that is not modelled, which the caller can tell from a handler's
// error status.
std::optional<Payload> BoardModel::Answer(std::uint16_t command, std::span<const std::uint8_t> request) {
    HxUnit& hx = chip_.hx;
    // Done before the flag is tested, so an online query always ends the board context, and the
    // commands after it address the chip again.
    if (command == cmd::kOnline) hx.boardContext = false;
    if (hx.boardContext) {
        switch (command) {
        case cmd::kProgramStart: return BoardProgramStart(hx, request);
        case cmd::kProgramFlash: return BoardProgramFlash(hx, request);
        case cmd::kProgramEnd: return BoardProgramEnd(hx, chip_.flash, request);
        case cmd::kDumpFlash: return BoardRead(hx, chip_.flash, request);
        case cmd::kEraseFlash: return BoardErase(hx, request);
        // Other commands mean the same in both contexts and go on to the switch below; a register
        // access, for example, still works.
        default: break;
        }
    }
    switch (command) {
    case cmd::kIspCheck: return IspCheck();
    case cmd::kOnline: return chip_.fw.runStates ? AnswerRunStateOnline(chip_) : Online(request);
    case cmd::kReset: return AnswerResetIntoImage(chip_, request);
    case cmd::kWriteRam: return WriteRam(request);
    case cmd::kReadRam: return ReadRam(request);
    case cmd::kDumpFlash: return DumpFlash(request);
    case cmd::kEraseFlash: return EraseFlash(request);
    case cmd::kProgramStart: return AnswerProgramStart(chip_, request);
    case cmd::kProgramFlash: return AnswerProgramFlash(chip_, request);
    case cmd::kProgramEnd: return AnswerProgramEnd(chip_, request);
    // Acknowledged without any change to the chip state.
    case cmd::kUpdateFlash: return Status(kStatusOk);
    case cmd::kSystemCfg: return SystemCfg(request);
    case cmd::kNvds: return AnswerNvds(chip_, request);
    case cmd::kEfuse: return AnswerEfuse(chip_, request);
    case cmd::kExtFlashCfg: return ExtFlashCfg(request);
    case cmd::kFlashSize: return FlashSize(request);
    case cmd::kRegister: return Register(request);
    case cmd::kRecovery: return Recovery();
    case cmd::kRssi: return AnswerRssi(chip_, request);
    case cmd::kXtalTrim: return AnswerXtalTrim(chip_, request);
    case cmd::kHxResetDut: return HxResetDut(request);
    case cmd::kOfflineEfuse: return OfflineEfuse();
    default: return std::nullopt;
    }
}

Payload BoardModel::AnswerSync() {
    Payload reply{static_cast<std::uint8_t>(OnlineStatus::Synced)};
    reply.insert(reply.end(), chip_.boardVersion.begin(), chip_.boardVersion.end());
    return reply;
}

Payload BoardModel::IspCheck() {
    Payload reply{kStatusOk};
    reply.insert(reply.end(), chip_.ispName.begin(), chip_.ispName.end());
    return reply;
}

// A running test firmware reports its identity; otherwise the board reports
// its own version behind the status.
Payload BoardModel::Online(std::span<const std::uint8_t>) { return OnlineReply(chip_, chip_.online); }

Payload BoardModel::WriteRam(std::span<const std::uint8_t> request) {
    if (request.size() < 4) return Status(kStatusError);
    const std::uint32_t address = GetLe32(request, 0);
    // Word n goes to address + 4n: a 12-byte request to 0x1000 sets 0x1000 from bytes 4 to 7 and
    // 0x1004 from bytes 8 to 11. One to three bytes left at the end are ignored, and a request
    // with only the address succeeds without writing.
    for (std::size_t at = 4, word = 0; at + 4 <= request.size(); at += 4, ++word)
        chip_.registers[address + static_cast<std::uint32_t>(word * 4)] = GetLe32(request, at);
    return Status(kStatusOk);
}

Payload BoardModel::ReadRam(std::span<const std::uint8_t> request) {
    if (request.size() < 6) return Status(kStatusError);
    const std::uint32_t address = GetLe32(request, 0);
    const std::uint16_t length = GetLe16(request, 4);
    if (length > kMaxReadLength) return Status(kStatusError);
    Payload reply{kStatusOk};
    // The echoed address and length follow the status, so the data begin at payload byte 7.
    reply.insert(reply.end(), request.begin(), request.begin() + 6);
    for (std::uint16_t i = 0; i < length; ++i) {
        const std::uint32_t at = address + i;
        // Memory is kept as 32-bit words, so each byte is cut out of its aligned word, low byte
        // first. For 0x1002 the key is 0x1000 and the shift 16; a word of 0x11223344 gives 0x22.
        auto it = chip_.registers.find(at & ~3u);
        // Addresses never written read as zero; find is used so that reading does not add entries
        // to the map.
        const std::uint32_t word = it == chip_.registers.end() ? 0 : it->second;
        reply.push_back(static_cast<std::uint8_t>(word >> ((at & 3u) * 8)));
    }
    return reply;
}

Payload BoardModel::ExtFlashCfg(std::span<const std::uint8_t> request) {
    // The smaller size bounds the copy on both sides: a short request leaves the rest of the
    // configuration as it was, and extra bytes are ignored.
    const std::size_t n = std::min(request.size(), chip_.extFlashConfig.size());
    std::copy_n(request.begin(), n, chip_.extFlashConfig.begin());
    return Status(kStatusOk);
}

Payload BoardModel::FlashSize(std::span<const std::uint8_t> request) {
    // Status, the request's first byte (0 if there is none) and three zero bytes come before the
    // size, which starts at payload byte 5.
    Payload reply{kStatusOk, request.empty() ? std::uint8_t{0} : request[0], 0, 0, 0};
    PutLe32(reply, chip_.flashSize);
    return reply;
}

// Operation 1 reads; any other operation writes the value.
Payload BoardModel::Register(std::span<const std::uint8_t> request) {
    if (request.size() < 5) return Status(kStatusError);
    const std::uint32_t address = GetLe32(request, 1);
    // A read needs 5 bytes, operation and address; a write needs 9, as the value sits in bytes 5
    // to 8. Writing the context bit as 0 does not clear hx.boardContext; only the set bit is acted
    // on here.
    if (request[0] != 1) {
        if (request.size() < 9) return Status(kStatusError);
        chip_.registers[address] = GetLe32(request, 5);
        // Only the configuration's preparation writes bit 19 of this register.
        if (address == kBoardContextRegister && (chip_.registers[address] & kBoardContextBit) != 0)
            chip_.hx.boardContext = true;
    }
    Payload reply{kStatusOk};
    // After a write this returns the new value. A register not written before reads as 0, and the
    // lookup adds it to the map.
    PutLe32(reply, chip_.registers[address]);
    return reply;
}

// Payload 2 resets the DUTs into download mode; 0 stops the PWM.
Payload BoardModel::HxResetDut(std::span<const std::uint8_t> request) {
    // An empty request counts as 0, and every other value, not just 2, takes the reset branch.
    const std::uint8_t op = request.empty() ? 0 : request[0];
    if (op == 0) {
        chip_.pwmRunning = false;
    } else {
        ++chip_.dutResets;
        chip_.hx.addressed = false;
        chip_.online = OnlineStatus::Download;
        // Drops any download in progress, so that one cut off by the reset cannot be continued
        // afterwards.
        chip_.program = ProgramSession{};
        EnterRomLoader(chip_);
    }
    // Both branches answer with the test acknowledgement, not with the status byte used by the
    // other handlers here.
    return Payload{kTestAck};
}

// The board enters its maintenance mode: its programmer unit answers for
// itself.
Payload BoardModel::Recovery() {
    chip_.hx.addressed = true;
    return Status(kStatusOk);
}

// Counts the reset and puts the programmer unit in the same addressed state as Recovery; the
// download session and memories stay as they are.
void BoardModel::ResetBoard() {
    ++chip_.hx.boardResets;
    chip_.hx.addressed = true;
}

Payload BoardModel::OfflineEfuse() {
    Payload reply{kStatusOk};
    // The size is sent as two bytes after the status, so the eFuse image begins at payload byte 3.
    PutLe16(reply, static_cast<std::uint16_t>(kEfuseSize));
    reply.insert(reply.end(), chip_.efuse.begin(), chip_.efuse.end());
    return reply;
}

} // namespace dmwsim
