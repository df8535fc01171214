#pragma once
// The chip's eFuse, NVDS, crystal-trim and RSSI behaviour in the simulator,
// with a record of what the host did to them and the ways they can go wrong
// that the steps must notice.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <vector>

namespace dmwsim {

struct ChipState;

struct EfuseWriteRecord {
    std::uint16_t offset = 0;
    std::vector<std::uint8_t> data;
    bool operator==(const EfuseWriteRecord&) const = default;
};

struct NvdsWriteRecord {
    std::uint16_t tag = 0;
    std::vector<std::uint8_t> data;
    bool operator==(const NvdsWriteRecord&) const = default;
};

struct ChipRfModel {
    // eFuse: bits can only be burnt (a write ORs its data in). Every write
    // request is recorded, burnt or not.
    std::vector<EfuseWriteRecord> efuseWrites;
    // Bits that never burn: the read-back lacks them.
    std::array<std::uint8_t, 512> efuseDeadBits{};
    // Write requests that still burn; after that the board stops answering
    // eFuse writes (power lost in the middle of the burn). Empty: no limit.
    std::optional<std::size_t> efuseBurnsLeft;

    // NVDS: writes and area preparations as received.
    std::vector<NvdsWriteRecord> nvdsWrites;
    unsigned nvdsInits = 0;
    // Items whose read-back comes back with the last data byte flipped.
    std::set<std::uint16_t> nvdsCorruptOnRead;

    // Crystal trim: the GPIO (group, pin) of every sample request.
    std::vector<std::array<std::uint8_t, 2>> xtalPins;

    // RSSI: the six bytes of every request, in order; the reply is the
    // chip's rssi unless the DUT hears nothing, when the board stays silent.
    std::vector<std::array<std::uint8_t, 6>> rssiRequests;
    bool rssiDeaf = false;
};

// Answers to the eFuse (0x0029), NVDS (0x0028), RSSI (0x0201) and crystal
// trim (0x0202) requests, status byte first; nothing when the board keeps
// silent. eFuse and NVDS requests reach the programmer unit's own memories
// while it is addressed (HxUnit), the chip's otherwise.
std::optional<std::vector<std::uint8_t>> AnswerEfuse(ChipState& chip, std::span<const std::uint8_t> request);
std::optional<std::vector<std::uint8_t>> AnswerNvds(ChipState& chip, std::span<const std::uint8_t> request);
std::optional<std::vector<std::uint8_t>> AnswerRssi(ChipState& chip, std::span<const std::uint8_t> request);
std::optional<std::vector<std::uint8_t>> AnswerXtalTrim(ChipState& chip, std::span<const std::uint8_t> request);

} // namespace dmwsim
