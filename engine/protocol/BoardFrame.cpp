#include "engine/protocol/BoardFrame.h"

#include <algorithm>

namespace board {

std::uint16_t ReadLe16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

void WriteLe16(std::uint8_t* p, std::uint16_t value) {
    p[0] = static_cast<std::uint8_t>(value & 0xFF);
    p[1] = static_cast<std::uint8_t>(value >> 8);
}

std::uint16_t Checksum(std::span<const std::uint8_t> bytes) {
    std::uint32_t sum = 0;
    for (std::uint8_t b : bytes) sum += b;
    return static_cast<std::uint16_t>(sum & 0xFFFF);
}

std::size_t EncodeFrame(std::uint16_t command, std::span<const std::uint8_t> payload,
                        std::span<std::uint8_t> out) {
    const std::size_t total = payload.size() + kFrameOverhead;
    if (payload.size() > 0xFFFF || total > out.size()) return 0;
    out[0] = kMagic0;
    out[1] = kMagic1;
    WriteLe16(&out[2], command);
    WriteLe16(&out[4], static_cast<std::uint16_t>(payload.size()));
    std::copy(payload.begin(), payload.end(), out.begin() + kHeaderSize);
    const auto summed = out.subspan(2, payload.size() + 4);
    WriteLe16(&out[kHeaderSize + payload.size()], Checksum(summed));
    return total;
}

std::vector<std::uint8_t> EncodeFrame(std::uint16_t command, std::span<const std::uint8_t> payload) {
    std::vector<std::uint8_t> frame(payload.size() + kFrameOverhead);
    frame.resize(EncodeFrame(command, payload, frame));
    return frame;
}

bool DecodeFrame(std::span<const std::uint8_t> bytes, DecodedFrame& out) {
    if (bytes.size() < kHeaderSize) return false;
    out.head = ReadLe16(&bytes[0]);
    out.command = ReadLe16(&bytes[2]);
    out.lengthField = ReadLe16(&bytes[4]);
    const std::size_t n = PayloadLength(out.command, out.lengthField);
    if (bytes.size() < n + kFrameOverhead) return false;
    out.payload = bytes.subspan(kHeaderSize, n);
    out.computedSum = Checksum(bytes.subspan(2, n + 4));
    out.receivedSum = ReadLe16(&bytes[kHeaderSize + n]);
    return true;
}

} // namespace board
