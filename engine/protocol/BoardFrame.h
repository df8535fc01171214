#pragma once
// The board frame: 'L' 'V', command (u16 LE), payload length N (u16 LE),
// N payload bytes, checksum (u16 LE) = low 16 bits of the byte sum of
// command, length and payload. The wire format is fixed by the boards.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace board {

inline constexpr std::uint8_t kMagic0 = 'L';
inline constexpr std::uint8_t kMagic1 = 'V';
inline constexpr std::uint16_t kMagicWord = 0x564C;
inline constexpr std::size_t kHeaderSize = 6;     // magic, command, length
inline constexpr std::size_t kFrameOverhead = 8;  // header and checksum

// The ISP-check reply (command 0x0000) counts only the data behind its status
// byte in the length field, so it is one byte longer than N + 8.
inline constexpr std::uint16_t kIspCheckCommand = 0x0000;

std::uint16_t ReadLe16(const std::uint8_t* p);
void WriteLe16(std::uint8_t* p, std::uint16_t value);

// Low 16 bits of the plain byte sum.
std::uint16_t Checksum(std::span<const std::uint8_t> bytes);

// The boards send checksums with bits left out, so a reply passes when every
// bit set in the received checksum is also set in the computed one.
constexpr bool ChecksumAccepts(std::uint16_t received, std::uint16_t computed) {
    return (received & computed) == received;
}

// Payload bytes of a frame of this command whose length field says n.
constexpr std::size_t PayloadLength(std::uint16_t command, std::uint16_t n) {
    return command == kIspCheckCommand ? std::size_t{n} + 1 : std::size_t{n};
}
// Whole frame size for this command and length field.
constexpr std::size_t FrameLength(std::uint16_t command, std::uint16_t n) {
    return PayloadLength(command, n) + kFrameOverhead;
}

// Builds a request frame into out; returns its size, or 0 when the payload
// does not fit out or the 16-bit length field.
std::size_t EncodeFrame(std::uint16_t command, std::span<const std::uint8_t> payload,
                        std::span<std::uint8_t> out);
std::vector<std::uint8_t> EncodeFrame(std::uint16_t command, std::span<const std::uint8_t> payload);

// One received frame, viewed in place.
struct DecodedFrame {
    std::uint16_t head = 0;       // first word (the magic when well formed)
    std::uint16_t command = 0;
    std::uint16_t lengthField = 0;
    std::span<const std::uint8_t> payload;   // status byte first in a reply
    std::uint16_t receivedSum = 0;
    std::uint16_t computedSum = 0;

    bool ChecksumOk() const { return ChecksumAccepts(receivedSum, computedSum); }
    // Reply status: payload byte 0, or 0 for an empty payload.
    std::uint8_t Status() const { return payload.empty() ? 0 : payload[0]; }
};

// Reads a frame from bytes (which may hold more behind it). False when the
// bytes are shorter than the frame their header announces; the magic is
// not checked here (the reassembly finds it).
bool DecodeFrame(std::span<const std::uint8_t> bytes, DecodedFrame& out);

} // namespace board
