#include "tools/dmwsim/ChipFirmware.h"

#include <algorithm>

#include "tools/dmwsim/BoardModel.h"
#include "tools/dmwsim/ByteOrder.h"
#include "tools/dmwsim/ChipState.h"

namespace dmwsim {

namespace {

constexpr std::size_t kDescriptorSize = kImageInfoEntrySize;
constexpr std::size_t kDataStartSize = 9;
constexpr std::size_t kFrameHeader = 7;
constexpr std::size_t kMaxFrame = 1024;
constexpr std::uint8_t kFrameInternal = 1;
constexpr std::uint8_t kFrameExternal = 17;

Payload Refuse(ChipState& chip, std::string why) {
    chip.fw.refusals.push_back(std::move(why));
    return Status(kStatusError);
}

std::uint32_t Sum32(std::span<const std::uint8_t> bytes) {
    std::uint32_t sum = 0;
    for (std::uint8_t b : bytes) sum += b;
    return sum;
}

void Enter(ChipState& chip, RunState state) {
    chip.fw.state = state;
    chip.fw.history.push_back(state);
}

// A downloaded image is entered in the image info table: over its own entry
// when it is there already, else in the first erased one.
void RecordImageInfo(ChipState& chip, std::span<const std::uint8_t> descriptor) {
    std::optional<std::uint32_t> target;
    for (std::size_t i = 0; i < kImageInfoEntries; ++i) {
        const auto address = static_cast<std::uint32_t>(kImageInfoAddress + i * kImageInfoEntrySize);
        const auto entry = chip.flash.Read(address, kImageInfoEntrySize);
        if (std::equal(entry.begin(), entry.end(), descriptor.begin(), descriptor.end())) return;
        const bool erased = std::all_of(entry.begin(), entry.end(), [](std::uint8_t b) { return b == 0xFF; });
        if (erased && !target) target = address;
    }
    if (target) chip.flash.Write(*target, descriptor);
}

// The firmware an end request starts: from the ROM loader the UART firmware,
// from the UART firmware the test firmware.
void StartFirmware(ChipState& chip) {
    if (!chip.fw.runStates) {
        chip.online = OnlineStatus::FirmwareRuns;
        return;
    }
    if (chip.fw.state == RunState::RomLoader) {
        Enter(chip, RunState::UartFirmware);
    } else {
        Enter(chip, RunState::TestFirmware);
        chip.online = OnlineStatus::FirmwareRuns;
    }
}

} // namespace

// Nine bytes start a data item {external flag, address, length}; forty (or a
// zero byte and forty) start a firmware image with its descriptor.
std::optional<Payload> AnswerProgramStart(ChipState& chip, std::span<const std::uint8_t> request) {
    ProgramSession session;
    if (request.size() == kDataStartSize) {
        session.external = request[0] == 1;
        session.address = GetLe32(request, 1);
        session.declaredLength = GetLe32(request, 5);
    } else if (request.size() == kDescriptorSize || (request.size() == kDescriptorSize + 1 && request[0] == 0)) {
        const auto descriptor = request.subspan(request.size() - kDescriptorSize);
        session.firmware = true;
        std::copy(descriptor.begin(), descriptor.end(), session.descriptor.begin());
        session.address = GetLe32(descriptor, 12);
        chip.firmware.loadAddress = session.address;
        chip.firmware.runAddress = session.address;
    } else {
        chip.program = ProgramSession{};
        return Refuse(chip, "program start of " + std::to_string(request.size()) + " bytes");
    }
    session.active = true;
    chip.program = session;
    return Status(kStatusOk);
}

// Frames must follow one another: each begins where the one before ended.
std::optional<Payload> AnswerProgramFlash(ChipState& chip, std::span<const std::uint8_t> request) {
    ProgramSession& session = chip.program;
    if (!session.active || request.size() < kFrameHeader) return Refuse(chip, "frame outside a download");
    const std::uint8_t type = request[0];
    const std::uint32_t address = GetLe32(request, 1);
    const std::uint16_t length = GetLe16(request, 5);
    if ((type != kFrameInternal && type != kFrameExternal) || request.size() != kFrameHeader + length ||
        length == 0 || length > kMaxFrame)
        return Refuse(chip, "malformed frame");
    if (session.bytesWritten == 0) {
        session.address = address;
    } else if (address != session.address + session.bytesWritten) {
        return Refuse(chip, "frame not contiguous");
    }
    const auto data = request.subspan(kFrameHeader);
    FlashMemory& memory = type == kFrameExternal ? chip.externalFlash : chip.flash;
    memory.Write(address, data);
    session.bytesWritten += length;
    session.sum += Sum32(data);
    return Status(kStatusOk);
}

// The end request carries the byte sum of everything sent since the start;
// a firmware image with the run flag starts running.
std::optional<Payload> AnswerProgramEnd(ChipState& chip, std::span<const std::uint8_t> request) {
    const ProgramSession session = chip.program;
    chip.program = ProgramSession{};
    if (!session.active || request.size() < 5) return Refuse(chip, "end outside a download");
    if (GetLe32(request, 1) != session.sum) return Refuse(chip, "end with a wrong sum");
    if (!session.firmware && session.declaredLength != 0 && session.bytesWritten != session.declaredLength)
        return Refuse(chip, "data item of another length than declared");
    FlashRegion region;
    region.external = session.external || (!session.firmware && (request[0] & 0x10) != 0);
    region.firmware = session.firmware;
    region.started = session.firmware && request[0] == 1;
    region.address = session.address;
    region.length = session.bytesWritten;
    region.sum = session.sum;
    region.descriptor = session.descriptor;
    chip.fw.regions.push_back(region);
    if (session.firmware) RecordImageInfo(chip, session.descriptor);
    if (region.started) StartFirmware(chip);
    return Status(kStatusOk);
}

// The ROM loader and the UART firmware answer in download mode; the test
// firmware and an image report the running firmware's identity.
std::optional<Payload> AnswerRunStateOnline(ChipState& chip) {
    const RunState state = chip.fw.state;
    if (state == RunState::TestFirmware && chip.fw.testFirmwareSilent) return std::nullopt;
    const bool runs = state == RunState::TestFirmware || state == RunState::Image;
    return OnlineReply(chip, runs ? OnlineStatus::FirmwareRuns : OnlineStatus::Download);
}

Payload OnlineReply(const ChipState& chip, OnlineStatus status) {
    Payload reply{static_cast<std::uint8_t>(status)};
    if (status == OnlineStatus::FirmwareRuns) {
        const FirmwareInfo& fw = chip.firmware;
        PutLe32(reply, fw.generateDate);
        PutLe16(reply, fw.majorVersion);
        PutLe16(reply, fw.minorVersion);
        PutLe32(reply, fw.loadAddress);
        PutLe32(reply, fw.runAddress);
    } else {
        reply.insert(reply.end(), chip.boardVersion.begin(), chip.boardVersion.end());
    }
    return reply;
}

// Restarting into an image needs a boot info to start from.
std::optional<Payload> AnswerResetIntoImage(ChipState& chip, std::span<const std::uint8_t> request) {
    if (request.empty()) return Refuse(chip, "reset without a boot info");
    chip.online = OnlineStatus::FirmwareRuns;
    if (chip.fw.runStates) Enter(chip, RunState::Image);
    return Status(kStatusOk);
}

void EnterRomLoader(ChipState& chip) {
    if (chip.fw.runStates) Enter(chip, RunState::RomLoader);
}

const std::set<std::uint32_t>* RunStateRates(const ChipState& chip) {
    if (!chip.fw.runStates) return nullptr;
    const auto it = chip.fw.stateRates.find(chip.fw.state);
    return it == chip.fw.stateRates.end() || it->second.empty() ? nullptr : &it->second;
}

} // namespace dmwsim
