// Fuzz target of what a board sends: the input is a series of port reads,
// each a length byte and that many bytes (a length byte below 0x80 stands
// for 1 to 128 bytes, one from 0x80 up for 32-byte steps up to 4096, so
// that long frames and chunks past the read size occur). Every read goes
// through the frame reassembly and every frame it gives through the reply
// checks, each in a heap block of exactly its size. A frame the reassembly
// gives is whole and well formed; a reply is accepted only with a good
// checksum and a status its kind takes; a link that waits for nothing takes
// no reply at all. Then the same reads answer the link's requests, one
// frame's reads per request, through a port that hands them over as the
// request is written: a request succeeds exactly when its frame is a whole,
// accepted reply of its own command that answers what it asked (and is long
// enough for the bytes it reads), the reply record then holds that frame's
// payload and the caller's buffer its first bytes, and a failed request
// leaves the caller's buffer and output alone.
#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "Common/PortIo.h"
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

// A port whose board answers a request with the reads queued for it, handed
// to the link as the request is written (the first send only; re-sends go
// unanswered). The link's own read thread finds nothing to read.
class ReplayPort : public IPortIo {
public:
    void Answer(std::vector<std::vector<std::uint8_t>> reads) { answer_ = std::move(reads); }
    void SetLink(Communicate* link) { link_ = link; }

    bool Open(const std::string&, const SerialParams&) override { return open_ = true; }
    bool SetParams(const SerialParams&) override { return true; }
    bool Write(const std::uint8_t*, std::size_t length, std::size_t* written) override {
        if (written) *written = length;
        auto reads = std::move(answer_);
        answer_.clear();
        for (const auto& read : reads) link_->ThreadDataProc(read);
        return true;
    }
    int Read(std::uint8_t*, std::size_t, int timeoutMs) override {
        std::unique_lock lock(mutex_);
        cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return interrupted_; });
        const bool interrupted = interrupted_;
        interrupted_ = false;
        return interrupted ? -2 : 0;
    }
    void Interrupt() override {
        std::lock_guard lock(mutex_);
        interrupted_ = true;
        cv_.notify_all();
    }
    void Purge() override {}
    void Close() override { open_ = false; }
    bool IsOpen() const override { return open_; }
    void SetEnabled(bool) override {}
    bool IsEnabled() const override { return open_; }
    const std::string& Name() const override { return name_; }

private:
    Communicate* link_ = nullptr;
    std::vector<std::vector<std::uint8_t>> answer_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool interrupted_ = false;
    bool open_ = false;
    std::string name_ = "replay";
};

struct Link {
    ReplayPort* port = nullptr;
    std::unique_ptr<Communicate> link;
};

Link& TheLink() {
    static Link made = [] {
        Link l;
        auto port = std::make_unique<ReplayPort>();
        l.port = port.get();
        l.link = std::make_unique<Communicate>(LinkOwner{0, 1, "replay", {}, {}, {}}, std::move(port));
        l.port->SetLink(l.link.get());
        fuzz::Require(l.link->Open(115200) && l.link->StartMonitoring(), "replay link starts");
        return l;
    }();
    return made;
}

// One request as the target calls it. Those that fill a buffer get one of
// exactly its size; out receives what the caller got back.
struct RequestKind {
    std::uint16_t command;
    Communicate::ReplyEvent event;
    std::size_t readsAt;   // the reply bytes the request reads at fixed places (0: none)
    bool fixedWait;        // waits on its own (only called when its answer is taken)
    bool copies;           // the reply is copied into the caller's buffer
    std::function<bool(Communicate&, std::vector<std::uint8_t>& out)> call;
};

using C = Communicate;

RequestKind Buffered(std::uint16_t command, C::ReplyEvent event,
                     bool (C::*op)(std::span<std::uint8_t>, std::size_t, int), std::size_t length) {
    return {command, event, 0, false, true, [op, length](C& link, std::vector<std::uint8_t>& out) {
                out.assign(24, 0x5A);
                return (link.*op)(out, length, 0);
            }};
}

RequestKind Acked(std::uint16_t command, C::ReplyEvent event, bool (C::*op)(std::span<const std::uint8_t>, int)) {
    return {command, event, 0, false, false, [op](C& link, std::vector<std::uint8_t>& out) {
                out.clear();
                const std::array<std::uint8_t, 4> payload{1, 2, 3, 4};
                return (link.*op)(std::span<const std::uint8_t>(payload), 0);
            }};
}

const std::vector<RequestKind>& Kinds() {
    static const std::vector<RequestKind> kinds = [] {
        std::vector<RequestKind> k{
            Buffered(board::kCmdReset, C::kResetEvent, &C::GetReset, 4),
            Buffered(board::kCmdWriteRam, C::kWriteRamEvent, &C::GetWriteRam, 8),
            Buffered(board::kCmdReadRam, C::kReadRamEvent, &C::GetReadRam, 6),
            Buffered(board::kCmdDumpFlash, C::kDumpFlashEvent, &C::GetDumpFlash, 7),
            Buffered(board::kCmdEraseFlash, C::kEraseFlashEvent, &C::GetEraseFlash, 2),
            Buffered(board::kCmdUpdateFlash, C::kUpdateFlashEvent, &C::GetUpdateFlash, 4),
            Buffered(board::kCmdSystemCfg, C::kSystemCfgEvent, &C::GetSystemCfg, 4),
            Buffered(board::kCmdNvds, C::kNvdsEvent, &C::GetNvds, 5),
            Buffered(board::kCmdEfuse, C::kEfuseEvent, &C::GetEfuse, 5),
            Buffered(board::kCmdRssi, C::kRssiEvent, &C::GetRSSI, 4),
            Buffered(board::kCmdXtalTrim, C::kXtalTrimEvent, &C::GetXtalTrim, 4),
            Buffered(board::kCmdOnline, C::kInfoEvent, &C::GetInfo, 4),
            Acked(board::kCmdProgramStart, C::kProgramStartEvent, &C::GetProgramStart),
            Acked(board::kCmdProgramFlash, C::kProgramFlashEvent, &C::GetProgramFlash),
            Acked(board::kCmdProgramEnd, C::kProgramEndEvent, &C::GetProgramEnd),
            Acked(board::kCmdExtFlashCfg, C::kExtFlashCfgEvent, &C::GetExtFlashCfg),
        };
        k.push_back({board::kCmdOnline, C::kOnlineEvent, 0, false, false, [](C& l, std::vector<std::uint8_t>& out) {
                         C::OnlineReply reply{};
                         reply.fill(0xEE);
                         const bool ok = l.IsDevOnline(&reply, 0);
                         out.assign(reply.begin(), reply.end());
                         return ok;
                     }});
        k.push_back({board::kCmdOnline, C::kOnlineEvent, 6, false, false, [](C& l, std::vector<std::uint8_t>& out) {
                         C::FirmwareVersion version{};
                         version.fill(0xEE);
                         const bool ok = l.GetFWVersion(&version, 0);
                         out.assign(version.begin(), version.end());
                         return ok;
                     }});
        k.push_back({board::kCmdOnline, C::kDutEvent, 0, false, true, [](C& l, std::vector<std::uint8_t>& out) {
                         out.assign(24, 0x5A);
                         return l.GetDUTOnline(out, 0);
                     }});
        k.push_back({board::kCmdFlashSize, C::kResetEvent, 0, false, true, [](C& l, std::vector<std::uint8_t>& out) {
                         out.assign(1, 0x5A);
                         return l.GetFlashSize(out, 0);
                     }});
        k.push_back({board::kCmdHxResetDut, C::kHxResetEvent, 0, false, true, [](C& l, std::vector<std::uint8_t>& out) {
                         out.assign(1, 0x5A);
                         return l.SetHxRestDUT(out, 0);
                     }});
        k.push_back({board::kCmdRecovery, C::kResetEvent, 0, false, false, [](C& l, std::vector<std::uint8_t>& out) {
                         out.clear();
                         return l.RecoveryDev(0);
                     }});
        k.push_back({board::kCmdOfflineEfuse, C::kOfflineEfuseEvent, 0, false,
                     true, [](C& l, std::vector<std::uint8_t>& out) {
                         out.assign(24, 0x5A);
                         return l.GetOfflineEfuse(out, 0);
                     }});
        k.push_back({board::kCmdIspCheck, C::kIspEvent, 0, true, false, [](C& l, std::vector<std::uint8_t>& out) {
                         out.clear();
                         return l.DUT_Isp_Check();
                     }});
        k.push_back({board::kCmdRegister, C::kEfuseEvent, 5, true, false, [](C& l, std::vector<std::uint8_t>& out) {
                         std::uint32_t value = 0xEEEEEEEE;
                         const bool ok = l.WRRD_REG(1, 0x40001000, value);
                         out.assign(reinterpret_cast<const std::uint8_t*>(&value),
                                    reinterpret_cast<const std::uint8_t*>(&value) + 4);
                         return ok;
                     }});
        return k;
    }();
    return kinds;
}

// The request for the frame that answers it: one of its command when there
// is one (the step number picks among those of a shared command, and now and
// then picks another command's request instead), another command's request
// otherwise. Requests that wait on their own only when their answer will be
// taken.
const RequestKind& PickRequest(const Communicate::ReplyCheck& check, bool whole, std::size_t step) {
    std::vector<const RequestKind*> own, other;
    for (const auto& kind : Kinds()) {
        if (whole && check.known && kind.command == check.frame.command) {
            const bool taken = (check.events & C::EventBit(kind.event)) != 0 &&
                               check.frame.payload.size() <= board::kReplyCapacity;
            if (!kind.fixedWait || taken) own.push_back(&kind);
        } else if (!kind.fixedWait) {
            other.push_back(&kind);
        }
    }
    const auto& pool = own.empty() || step % 7 == 6 ? other : own;
    return *pool[step % pool.size()];
}

void CheckRequests(const std::vector<std::vector<std::uint8_t>>& reads) {
    Link& l = TheLink();
    std::size_t next = 0;
    for (std::size_t step = 0; next < reads.size(); ++step) {
        // This request's answer: reads until one completes a frame, as the
        // link's reassembly (cleared before the send) will see them.
        auto shadow = std::make_unique<board::FrameReassembler>();
        std::vector<std::vector<std::uint8_t>> answer;
        std::vector<std::uint8_t> frame;
        while (next < reads.size() && frame.empty()) {
            answer.push_back(reads[next++]);
            const auto got = shadow->Feed(answer.back());
            frame.assign(got.begin(), got.end());
        }
        const bool whole = !frame.empty();
        const Communicate::ReplyCheck check = Communicate::CheckReply(frame);
        const RequestKind& kind = PickRequest(check, whole, step);
        const bool expected = whole && check.accepted && check.frame.command == kind.command &&
                              (check.events & C::EventBit(kind.event)) != 0 &&
                              check.frame.payload.size() <= board::kReplyCapacity &&
                              check.frame.payload.size() >= kind.readsAt;
        const std::vector<std::uint8_t> payload(check.frame.payload.begin(), check.frame.payload.end());

        std::vector<std::uint8_t> out;
        l.port->Answer(std::move(answer));
        const bool ok = kind.call(*l.link, out);
        fuzz::Require(ok == expected, "a request succeeds exactly on its own accepted reply");
        if (!ok) {
            // Only a reply too short for the bytes read at fixed places stays in the record.
            fuzz::Require(l.link->ReplyLength() == 0 || l.link->ReplyLength() < kind.readsAt,
                          "a failed request records no reply");
            fuzz::Require(std::all_of(out.begin(), out.end(), [](std::uint8_t b) { return b == 0x5A || b == 0xEE; }),
                          "a failed request leaves the caller's output alone");
            continue;
        }
        fuzz::Require(l.link->ReplyCommand() == kind.command, "the record is the request's own reply");
        fuzz::Require(l.link->ReplyData() == payload, "the record holds the reply's payload");
        if (kind.readsAt > 0) {
            // Version and register value: the bytes behind the status.
            fuzz::Require(std::equal(out.begin(), out.end(), payload.begin() + 1), "fixed bytes from their place");
        } else if (kind.copies) {
            const std::size_t copied = std::min(out.size(), payload.size());
            fuzz::Require(std::equal(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(copied), payload.begin()),
                          "the caller's buffer holds the reply's first bytes");
        }
    }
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

    CheckRequests(reads);
    return 0;
}
