// Fuzz target of what a board sends: the input is a series of port reads,
// each a length byte and that many bytes (a length byte below 0x80 stands
// for 1 to 128 bytes, one from 0x80 up for 32-byte steps up to 4096, so
// that long frames and chunks past the read size occur). Every read goes
// through the frame reassembly and every frame it gives through the reply
// checks, each in a heap block of exactly its size. A frame the reassembly
// gives is whole and well formed; a reply is accepted only with a good
// checksum and a status its kind takes; and a link that waits for nothing
// takes no reply at all.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "FuzzSupport.h"
#include "engine/protocol/BoardCommand.h"
#include "engine/protocol/BoardFrame.h"
#include "engine/protocol/Communicate.h"
#include "engine/protocol/FrameReassembler.h"

namespace {

// The statuses each reply kind may be accepted with.
bool StatusTaken(std::uint16_t command, const std::vector<std::uint8_t>& payload) {
    const std::uint8_t first = payload.empty() ? 0 : payload[0];
    switch (command) {
    case board::kCmdExtFlashCfg: return true;
    case board::kCmdOnline:
    case board::kCmdReadRam: return first == 1 || first == 3 || first == 4 || first == 5;
    case board::kCmdRssi:
    case board::kCmdXtalTrim: return first == 4 || (first == 3 && payload.size() > 1 && payload[1] == 1);
    case board::kCmdHxResetDut: return first == 3 || first == 4;
    default: return first == 1;
    }
}

void CheckFrame(std::span<const std::uint8_t> given) {
    // The frame is copied so that a read past it is a read past a block.
    const std::vector<std::uint8_t> frame(given.begin(), given.end());
    fuzz::Require(frame.size() >= board::kFrameOverhead, "frame holds its framing");
    fuzz::Require(frame.size() <= board::FrameReassembler::kCapacity, "frame fits the reassembly");
    fuzz::Require(frame[0] == board::kMagic0 && frame[1] == board::kMagic1, "frame starts with the magic");
    const std::uint16_t command = board::ReadLe16(&frame[2]);
    fuzz::Require(frame.size() == board::FrameLength(command, board::ReadLe16(&frame[4])), "frame is whole");

    const Communicate::ReplyCheck check = Communicate::CheckReply(frame);
    if (!check.known) {
        fuzz::Require(!check.accepted && check.events == 0, "unknown frame refused");
        return;
    }
    const auto& reply = check.frame;
    fuzz::Require(reply.command == command, "command read back");
    fuzz::Require(reply.payload.data() == frame.data() + board::kHeaderSize &&
                      reply.payload.size() + board::kFrameOverhead == frame.size(),
                  "payload within the frame");
    const std::vector<std::uint8_t> payload(reply.payload.begin(), reply.payload.end());
    const std::uint16_t received = board::ReadLe16(&frame[frame.size() - 2]);
    const std::uint16_t computed =
        board::Checksum(std::span(frame).subspan(2, frame.size() - board::kFrameOverhead + 4));
    if (!check.accepted) {
        fuzz::Require(check.events == 0, "refused frame sets no event");
        return;
    }
    fuzz::Require(check.events != 0, "accepted frame answers an event");
    fuzz::Require(StatusTaken(command, payload), "accepted only with a status its kind takes");
    if (command != board::kCmdExtFlashCfg)
        fuzz::Require(board::ChecksumAccepts(received, computed), "accepted only with a good checksum");
}

// Splits the input into reads.
std::vector<std::vector<std::uint8_t>> Reads(std::span<const std::uint8_t> input) {
    std::vector<std::vector<std::uint8_t>> reads;
    std::size_t at = 0;
    while (at < input.size()) {
        const std::uint8_t code = input[at++];
        const std::size_t wanted = code < 0x80 ? std::size_t{code} + 1 : static_cast<std::size_t>(code - 0x7F) * 32;
        const std::size_t n = std::min(wanted, input.size() - at);
        if (n == 0) break;
        reads.emplace_back(input.begin() + static_cast<std::ptrdiff_t>(at),
                           input.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
    }
    return reads;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto reads = Reads({data, size});
    auto reassembler = std::make_unique<board::FrameReassembler>();
    for (const auto& read : reads) {
        const auto frame = reassembler->Feed(read);
        fuzz::Require(reassembler->Held() <= board::FrameReassembler::kCapacity, "held bytes bounded");
        if (!frame.empty()) {
            fuzz::Require(reassembler->Held() == 0, "a frame ends the reassembly");
            CheckFrame(frame);
        }
        // A read taken as a frame as it stands is refused unless it is one.
        const Communicate::ReplyCheck raw = Communicate::CheckReply(read);
        if (raw.known) fuzz::Require(read[0] == board::kMagic0 && read[1] == board::kMagic1, "raw bytes need the magic");
    }

    // A link with no port and no request waiting: every reply is late.
    Communicate link{LinkOwner{}, nullptr};
    for (const auto& read : reads) link.ThreadDataProc(read);
    for (int e = 0; e < Communicate::kReplyEventCount; ++e)
        fuzz::Require(!link.WaitReplyEvent(static_cast<Communicate::ReplyEvent>(e), 0), "no event without a request");
    fuzz::Require(link.ReplyLength() == 0, "no reply recorded without a request");
    return 0;
}
