/*
 * Builds and reads the board's frames, whose checksum covers everything between the two magic
 * bytes and the checksum itself. Both encoders share Encode and differ in the length field they
 * pass; DecodeReply undoes EncodeReply for a buffer that begins with a frame. FrameParser takes
 * the request direction: Feed appends to held_ and repeats TakeFrame until it can go no further,
 * so a frame split over several calls is completed by a later one. A wrong checksum is reported in
 * the decoded frame, which is still delivered.
 */
#include "tools/dmwsim/SimFrame.h"

#include <algorithm>

namespace dmwsim {

namespace {

std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

void PutLe16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

} // namespace

std::uint16_t ByteSum16(std::span<const std::uint8_t> bytes) {
    std::uint32_t sum = 0;
    for (std::uint8_t b : bytes) sum += b;
    return static_cast<std::uint16_t>(sum & 0xFFFF);
}

namespace {

// Writes lengthField as given, since it may differ from the payload's size; the callers check
// kMaxPayload first, which keeps it within 16 bits. Command 0x0029 with no payload gives 4C 56 29
// 00 00 00 29 00.
std::vector<std::uint8_t> Encode(std::uint16_t command, std::span<const std::uint8_t> payload,
                                 std::size_t lengthField) {
    std::vector<std::uint8_t> frame;
    frame.reserve(payload.size() + kFrameOverhead);
    frame.push_back(kMagic0);
    frame.push_back(kMagic1);
    PutLe16(frame, command);
    PutLe16(frame, static_cast<std::uint16_t>(lengthField));
    frame.insert(frame.end(), payload.begin(), payload.end());
    PutLe16(frame, ByteSum16(std::span(frame).subspan(2)));
    return frame;
}

} // namespace

std::vector<std::uint8_t> EncodeReply(std::uint16_t command, std::span<const std::uint8_t> payload) {
    if (payload.size() > kMaxPayload) return {};
    if (command != kIspCommand) return Encode(command, payload, payload.size());
    // Without a status byte the length would be 0 - 1 and go out as 0xFFFF.
    if (payload.empty()) return {};
    return Encode(command, payload, payload.size() - 1);
}

std::vector<std::uint8_t> EncodeRequest(std::uint16_t command, std::span<const std::uint8_t> payload) {
    if (payload.size() > kMaxPayload) return {};
    return Encode(command, payload, payload.size());
}

std::optional<DecodedFrame> DecodeReply(std::span<const std::uint8_t> bytes, std::size_t* frameSize) {
    if (bytes.size() < kFrameOverhead || bytes[0] != kMagic0 || bytes[1] != kMagic1) return std::nullopt;
    DecodedFrame frame;
    frame.command = Le16(bytes.data() + 2);
    // An ISP reply that states length 0 still carries its status byte, so it takes 9 bytes.
    const std::size_t length = Le16(bytes.data() + 4) + (frame.command == kIspCommand ? 1u : 0u);
    if (bytes.size() < length + kFrameOverhead) return std::nullopt;
    frame.payload.assign(bytes.begin() + 6, bytes.begin() + 6 + static_cast<std::ptrdiff_t>(length));
    frame.checksum = Le16(bytes.data() + 6 + length);
    // The 4 added to length covers the command and length fields.
    frame.checksumOk = frame.checksum == ByteSum16(bytes.subspan(2, length + 4));
    if (frameSize) *frameSize = length + kFrameOverhead;
    return frame;
}

void FrameParser::Feed(std::span<const std::uint8_t> bytes, const Sink& sink) {
    held_.insert(held_.end(), bytes.begin(), bytes.end());
    while (TakeFrame(sink)) {
    }
}

// One step of the search: true when something was consumed and another step
// may find more.
bool FrameParser::TakeFrame(const Sink& sink) {
    // Stops at a full magic, or at a last 'L' whose 'V' may come with the next chunk; that 'L'
    // must stay held.
    auto start = held_.begin();
    while (start != held_.end()) {
        start = std::find(start, held_.end(), kMagic0);
        if (start == held_.end() || start + 1 == held_.end() || start[1] == kMagic1) break;
        ++start;
    }
    held_.erase(held_.begin(), start);
    if (held_.size() < 6) return false;
    const std::size_t length = Le16(held_.data() + 4);
    if (length > kMaxPayload) {
        held_.erase(held_.begin());   // not a request: look behind this 'L'
        return true;
    }
    if (held_.size() < length + kFrameOverhead) return false;
    DecodedFrame frame;
    frame.command = Le16(held_.data() + 2);
    frame.payload.assign(held_.begin() + 6, held_.begin() + 6 + static_cast<std::ptrdiff_t>(length));
    frame.checksum = Le16(held_.data() + 6 + length);
    frame.checksumOk = frame.checksum == ByteSum16(std::span(held_).subspan(2, length + 4));
    // Erased before the sink runs; the frame has its own copy of the payload.
    held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(length + kFrameOverhead));
    sink(frame);
    return true;
}

} // namespace dmwsim
