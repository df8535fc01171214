#include "engine/protocol/FrameReassembler.h"

#include <algorithm>

#include "engine/protocol/BoardFrame.h"

namespace board {
namespace {

// First 'L' that is the chunk's last byte or is followed by 'V': a lone 'L'
// at the end may be completed by the next chunk.
std::size_t FindFrameStart(std::span<const std::uint8_t> chunk) {
    for (std::size_t i = 0; i < chunk.size(); ++i) {
        if (chunk[i] == kMagic0 && (i + 1 == chunk.size() || chunk[i + 1] == kMagic1)) return i;
    }
    return chunk.size();
}

bool IsWholeFrame(std::span<const std::uint8_t> chunk) {
    if (chunk.size() < kHeaderSize || chunk[0] != kMagic0 || chunk[1] != kMagic1) return false;
    return chunk.size() == FrameLength(ReadLe16(&chunk[2]), ReadLe16(&chunk[4]));
}

} // namespace

void FrameReassembler::Clear() {
    std::fill(buffer_.begin(), buffer_.begin() + held_, std::uint8_t{0});
    held_ = 0;
}

std::size_t FrameReassembler::ExpectedLength() const {
    if (held_ < kHeaderSize) return 0;
    return FrameLength(ReadLe16(&buffer_[2]), ReadLe16(&buffer_[4]));
}

std::span<const std::uint8_t> FrameReassembler::Complete(std::size_t frameLength) {
    std::copy_n(buffer_.begin(), frameLength, frame_.begin());
    Clear();
    return {frame_.data(), frameLength};
}

std::span<const std::uint8_t> FrameReassembler::Feed(std::span<const std::uint8_t> chunk) {
    if (chunk.empty()) return {};
    if (held_ > 0) {
        const bool loneLWithoutV = held_ == 1 && chunk[0] != kMagic1;
        if (loneLWithoutV || held_ + chunk.size() > kCapacity) Clear();
    }
    if (held_ == 0) {
        chunk = chunk.subspan(FindFrameStart(chunk));
        if (chunk.empty()) return {};
    }
    if (IsWholeFrame(chunk)) {
        // A whole frame in one chunk replaces whatever partial frame was held.
        Clear();
        std::copy(chunk.begin(), chunk.end(), buffer_.begin());
        held_ = chunk.size();
        return Complete(held_);
    }
    // held_ + chunk.size() <= kCapacity here: checked above, or nothing was held.
    const std::size_t take = std::min(chunk.size(), kCapacity - held_);
    std::copy_n(chunk.begin(), take, buffer_.begin() + held_);
    held_ += take;
    const std::size_t expected = ExpectedLength();
    if (expected == 0 || held_ < expected) return {};
    return Complete(expected);
}

} // namespace board
