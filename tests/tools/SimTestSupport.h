#pragma once
// Helpers shared by the simulator tests: one request, its decoded reply.
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "tools/dmwsim/BoardModel.h"
#include "tools/dmwsim/BoardSim.h"
#include "tools/dmwsim/SimFrame.h"

namespace dmwsim::test {

using Bytes = std::vector<std::uint8_t>;

// Everything the board sends within waitMs of the request.
inline Bytes Collect(BoardSim& board, int waitMs) {
    Bytes all;
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    std::uint8_t buf[4096];
    for (;;) {
        const int n = board.HostRead(buf, sizeof buf, deadline, {});
        if (n <= 0) break;
        all.insert(all.end(), buf, buf + n);
    }
    return all;
}

inline void Send(BoardSim& board, std::uint16_t command, const Bytes& payload,
                 std::uint32_t rate = BoardSim::kDefaultRate) {
    const Bytes frame = EncodeRequest(command, payload);
    board.HostWrite(frame, rate);
}

// The first whole reply in bytes, behind any noise.
inline std::optional<DecodedFrame> FirstReply(const Bytes& bytes) {
    for (std::size_t at = 0; at + 1 < bytes.size(); ++at) {
        if (bytes[at] != kMagic0 || bytes[at + 1] != kMagic1) continue;
        if (auto frame = DecodeReply(std::span(bytes).subspan(at))) return frame;
    }
    return std::nullopt;
}

// Sends one request and decodes the first reply; nothing when the board kept
// silent for waitMs.
inline std::optional<DecodedFrame> Exchange(BoardSim& board, std::uint16_t command, const Bytes& payload,
                                            std::uint32_t rate = BoardSim::kDefaultRate, int waitMs = 50) {
    Send(board, command, payload, rate);
    Bytes all;
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    std::uint8_t buf[4096];
    for (;;) {
        if (auto frame = FirstReply(all)) return frame;
        const int n = board.HostRead(buf, sizeof buf, deadline, {});
        if (n <= 0) return std::nullopt;
        all.insert(all.end(), buf, buf + n);
    }
}

inline Bytes Le32(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 24)};
}

inline Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The configuration's register write that puts the board into its board
// context; true when the board took it.
inline bool EnterBoardContext(BoardSim& board) {
    return Exchange(board, cmd::kRegister, Cat({{0}, Le32(kBoardContextRegister), Le32(kBoardContextBit)})) &&
           board.WithChip([](ChipState& chip) { return chip.hx.boardContext; });
}

} // namespace dmwsim::test
