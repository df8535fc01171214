#pragma once
// Gathers reply frames from the chunks a port read hands over. At most one
// frame is taken from a chunk; the rest of that chunk is dropped, as the
// boards answer one request at a time.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace board {

class FrameReassembler {
public:
    static constexpr std::size_t kCapacity = 4116;   // bytes held at most

    // Feeds one chunk. Returns the frame this chunk completed (valid until
    // the next Feed or Clear), or an empty span.
    std::span<const std::uint8_t> Feed(std::span<const std::uint8_t> chunk);
    void Clear();
    std::size_t Held() const { return held_; }

private:
    std::span<const std::uint8_t> Complete(std::size_t frameLength);
    std::size_t ExpectedLength() const;   // 0 while the header is incomplete

    std::array<std::uint8_t, kCapacity> buffer_{};
    std::array<std::uint8_t, kCapacity> frame_{};
    std::size_t held_ = 0;
};

} // namespace board
