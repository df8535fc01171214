#pragma once
// The board's frame on the simulator's side: 'L' 'V', command, payload length,
// payload, 16-bit sum of command, length and payload (all little-endian).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace dmwsim {

inline constexpr std::uint8_t kMagic0 = 'L';
inline constexpr std::uint8_t kMagic1 = 'V';
inline constexpr std::size_t kFrameOverhead = 8;
// The board's frame buffers hold 2058 bytes, so a payload holds at most 2050.
inline constexpr std::size_t kMaxPayload = 2050;
// The ISP check reply counts its length without the status byte.
inline constexpr std::uint16_t kIspCommand = 0x0000;

std::uint16_t ByteSum16(std::span<const std::uint8_t> bytes);

// A whole reply frame around the payload (status first); the ISP reply
// (command 0x0000) counts its length without the status byte. An empty
// vector when the payload does not fit.
std::vector<std::uint8_t> EncodeReply(std::uint16_t command, std::span<const std::uint8_t> payload);
// A request frame as a host sends it (plain length rule for every command).
std::vector<std::uint8_t> EncodeRequest(std::uint16_t command, std::span<const std::uint8_t> payload);

struct DecodedFrame {
    std::uint16_t command = 0;
    std::vector<std::uint8_t> payload;
    std::uint16_t checksum = 0;      // as received
    bool checksumOk = false;
};

// Reads one reply frame at the start of bytes (the host's view, for clients
// and tests); nothing when the bytes do not begin with a whole frame.
std::optional<DecodedFrame> DecodeReply(std::span<const std::uint8_t> bytes, std::size_t* frameSize = nullptr);

// Gathers request frames from a byte stream fed in arbitrary chunks. Bytes
// before a magic are skipped; a frame whose length cannot be a request is
// dropped and the search resumes behind its 'L'.
class FrameParser {
public:
    using Sink = std::function<void(const DecodedFrame&)>;
    void Feed(std::span<const std::uint8_t> bytes, const Sink& sink);
    void Reset() { held_.clear(); }
    std::size_t Held() const { return held_.size(); }

private:
    bool TakeFrame(const Sink& sink);
    std::vector<std::uint8_t> held_;
};

} // namespace dmwsim
