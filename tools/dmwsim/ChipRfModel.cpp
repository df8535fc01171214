/*
 * Answers the eFuse, NVDS, RSSI and crystal-trim requests from the simulated state and notes in a
 * ChipRfModel what the host asked for. eFuse and NVDS requests first pass through Addressed, which
 * picks the memories they work on; the other two use the chip directly. A malformed request gets
 * an error reply, while an empty optional stands for a board that stays silent, so the two must
 * not be mixed up.
 */
#include "tools/dmwsim/ChipRfModel.h"

#include <algorithm>
#include <map>

#include "tools/dmwsim/BoardModel.h"
#include "tools/dmwsim/ByteOrder.h"
#include "tools/dmwsim/ChipState.h"

namespace dmwsim {

namespace {

constexpr std::uint8_t kNvdsWrite = 0;
constexpr std::uint8_t kNvdsRead = 1;
constexpr std::uint8_t kNvdsInit = 3;
constexpr std::uint8_t kEfuseWrite = 0;
constexpr std::uint8_t kEfuseRead = 1;

// The memories an eFuse or NVDS request reaches: the chip's, or those of the
// board's programmer unit while it is addressed.
struct UnitMemory {
    // References, so a write lands in the ChipState itself; the struct must not outlive that
    // object.
    std::array<std::uint8_t, kEfuseSize>& efuse;
    std::map<std::uint16_t, std::vector<std::uint8_t>>& nvds;
    std::uint32_t& nvdsStart;
    std::uint16_t& nvdsPages;
    ChipRfModel& rf;
};

UnitMemory Addressed(ChipState& chip) {
    // The record and faults switch along with the memories: a dead bit set in chip.rf has no
    // effect on the unit's eFuse.
    if (chip.hx.addressed) return {chip.hx.efuse, chip.hx.items, chip.hx.itemsStart, chip.hx.itemsPages, chip.hx.rf};
    return {chip.efuse, chip.nvds, chip.nvdsStart, chip.nvdsPages, chip.rf};
}

// {1, offset, length} reads, {0, offset, length, data} burns.
std::optional<Payload> UnitEfuse(UnitMemory unit, std::span<const std::uint8_t> request) {
    if (request.size() < 5) return Status(kStatusError);
    const std::uint16_t offset = GetLe16(request, 1);
    const std::uint16_t length = GetLe16(request, 3);
    // Summed as size_t, so it can't wrap at 16 bits: offset 510 with length 4 gives 514 and is
    // refused.
    if (offset + static_cast<std::size_t>(length) > unit.efuse.size()) return Status(kStatusError);
    ChipRfModel& rf = unit.rf;
    if (request[0] == kEfuseWrite) {
        if (request.size() != 5u + length) return Status(kStatusError);
        // Recorded ahead of the burn limit, so a write that goes unanswered is listed too.
        rf.efuseWrites.push_back({offset, Payload(request.begin() + 5, request.end())});
        // With a limit of 2, two writes burn; the third gets silence and leaves the eFuse
        // unchanged.
        if (rf.efuseBurnsLeft) {
            if (*rf.efuseBurnsLeft == 0) return std::nullopt;
            --*rf.efuseBurnsLeft;
        }
        // A zero in the data never clears a bit: 0x01 in the eFuse, data 0x06 and dead bits 0x02
        // give 0x05.
        for (std::uint16_t i = 0; i < length; ++i)
            unit.efuse[offset + i] |= static_cast<std::uint8_t>(request[5 + i] & ~rf.efuseDeadBits[offset + i]);
        return WithHeader(request, 5);
    }
    if (request[0] != kEfuseRead) return Status(kStatusError);
    Payload reply = WithHeader(request, 5);
    reply.insert(reply.end(), unit.efuse.begin() + offset, unit.efuse.begin() + offset + length);
    return reply;
}

// {3, start, pages} prepares the area, {0, tag, length, data} writes an item,
// {1, tag, room} reads one back as {status, 1, tag, length, data}.
std::optional<Payload> UnitNvds(UnitMemory unit, std::span<const std::uint8_t> request) {
    if (request.empty()) return Status(kStatusError);
    ChipRfModel& rf = unit.rf;
    const std::uint8_t op = request[0];
    // Only the area's start and page count change; items already held stay.
    if (op == kNvdsInit) {
        if (request.size() < 7) return Status(kStatusError);
        unit.nvdsStart = GetLe32(request, 1);
        unit.nvdsPages = GetLe16(request, 5);
        ++rf.nvdsInits;
        return Status(kStatusOk);
    }
    if (request.size() < 5) return Status(kStatusError);
    const std::uint16_t tag = GetLe16(request, 1);
    const std::uint16_t length = GetLe16(request, 3);
    if (op == kNvdsWrite) {
        if (request.size() != 5u + length) return Status(kStatusError);
        Payload data(request.begin() + 5, request.end());
        rf.nvdsWrites.push_back({tag, data});
        // Replaces the whole item under this tag, whatever its former length.
        unit.nvds[tag] = std::move(data);
        return WithHeader(request, 5);
    }
    auto it = unit.nvds.find(tag);
    // The request's length field is the room for the data here: a longer item is refused, not cut
    // short. Unknown operations end here as well.
    if (op != kNvdsRead || it == unit.nvds.end() || it->second.size() > length) return Status(kStatusError);
    Payload reply{kStatusOk, kNvdsRead};
    PutLe16(reply, tag);
    PutLe16(reply, static_cast<std::uint16_t>(it->second.size()));
    reply.insert(reply.end(), it->second.begin(), it->second.end());
    // Flips a bit in the reply only; the stored item stays intact. For an empty item the last byte
    // would belong to the length field, hence the check.
    if (rf.nvdsCorruptOnRead.contains(tag) && !it->second.empty()) reply.back() ^= 0x01;
    return reply;
}

} // namespace

std::optional<Payload> AnswerEfuse(ChipState& chip, std::span<const std::uint8_t> request) {
    return UnitEfuse(Addressed(chip), request);
}

std::optional<Payload> AnswerNvds(ChipState& chip, std::span<const std::uint8_t> request) {
    return UnitNvds(Addressed(chip), request);
}

// The reference unit broadcasts the value, a DUT reports what it received.
std::optional<Payload> AnswerRssi(ChipState& chip, std::span<const std::uint8_t> request) {
    if (request.size() < chip.lastBroadcast.size()) return Status(kStatusError);
    std::copy_n(request.begin(), chip.lastBroadcast.size(), chip.lastBroadcast.begin());
    // Kept before the silence check, so a deaf DUT still shows what was broadcast.
    chip.rf.rssiRequests.push_back(chip.lastBroadcast);
    if (chip.rf.rssiDeaf) return std::nullopt;
    return Payload{kTestData, static_cast<std::uint8_t>(chip.rssi)};
}

// Two bytes start the reference PWM; four bytes take one sample on a GPIO,
// the samples of the chip in turn.
std::optional<Payload> AnswerXtalTrim(ChipState& chip, std::span<const std::uint8_t> request) {
    if (request.size() < 2) return Payload{kTestAck, 0};
    if (request.size() < 4) {
        chip.pwmRunning = true;
        return Payload{kTestAck, 1};
    }
    // The pins are noted even if there is no sample to return.
    chip.rf.xtalPins.push_back({request[2], request[3]});
    if (chip.xtalSamples.empty()) return Payload{kTestAck, 0};
    // The counter only grows and the remainder wraps it: three samples are served as 0, 1, 2, 0.
    const XtalSample& sample = chip.xtalSamples[chip.nextXtalSample % chip.xtalSamples.size()];
    ++chip.nextXtalSample;
    Payload reply{kTestData};
    // The nine-bit value sits from bit 10 up: 0x100 becomes 0x00040000, sent as 00 00 04 00.
    PutLe32(reply, static_cast<std::uint32_t>(sample.xoValue & 0x1FF) << 10);
    reply.push_back(0);
    reply.push_back(0);
    PutLe32(reply, sample.systick);
    return reply;
}

} // namespace dmwsim
