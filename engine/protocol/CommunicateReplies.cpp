// Reply analysers: run on the read thread with rxMutex_ held. An accepted
// reply that answers the waiting request sets its event; any other sets
// none, so the waiting request runs into its time-out (and re-sends where it
// may).
#include <algorithm>

#include "Common/Log.h"
#include "engine/protocol/BoardFrame.h"
#include "engine/protocol/Communicate.h"

using namespace board;

namespace {

enum class Check { Data, EnterDfu, Test, IspCheck, Online, Any };

struct ReplyRoute {
    std::uint16_t command;
    Check check;
    Communicate::ReplyEvent event;
};

constexpr ReplyRoute kRoutes[] = {
    {kCmdIspCheck, Check::IspCheck, Communicate::kIspEvent},
    {kCmdOnline, Check::Online, Communicate::kOnlineEvent},
    {kCmdReset, Check::Data, Communicate::kResetEvent},
    {kCmdFlashSize, Check::Data, Communicate::kResetEvent},
    {kCmdRecovery, Check::Data, Communicate::kResetEvent},
    {kCmdWriteRam, Check::Data, Communicate::kWriteRamEvent},
    {kCmdReadRam, Check::EnterDfu, Communicate::kReadRamEvent},
    {kCmdDumpFlash, Check::Data, Communicate::kDumpFlashEvent},
    {kCmdEraseFlash, Check::Data, Communicate::kEraseFlashEvent},
    {kCmdProgramStart, Check::Data, Communicate::kProgramStartEvent},
    {kCmdProgramFlash, Check::Data, Communicate::kProgramFlashEvent},
    {kCmdProgramEnd, Check::Data, Communicate::kProgramEndEvent},
    {kCmdUpdateFlash, Check::Data, Communicate::kUpdateFlashEvent},
    {kCmdSystemCfg, Check::Data, Communicate::kSystemCfgEvent},
    {kCmdNvds, Check::Data, Communicate::kNvdsEvent},
    {kCmdEfuse, Check::Data, Communicate::kEfuseEvent},
    {kCmdRegister, Check::Data, Communicate::kEfuseEvent},
    {kCmdExtFlashCfg, Check::Any, Communicate::kExtFlashCfgEvent},
    {kCmdRssi, Check::Test, Communicate::kRssiEvent},
    {kCmdXtalTrim, Check::Test, Communicate::kXtalTrimEvent},
    {kCmdHxResetDut, Check::Test, Communicate::kHxResetEvent},
    {kCmdOfflineEfuse, Check::Data, Communicate::kOfflineEfuseEvent},
};

bool IsDfuStatus(std::uint8_t status) {
    return status == 1 || status == 3 || status == 4 || status == 5;
}

} // namespace

Communicate::ReplyCheck Communicate::CheckReply(std::span<const std::uint8_t> frame) {
    ReplyCheck check;
    // Bytes that are not a whole frame behind the magic are no reply at all.
    if (!DecodeFrame(frame, check.frame) || check.frame.head != kMagicWord) return check;
    const DecodedFrame& reply = check.frame;
    const auto route = std::find_if(std::begin(kRoutes), std::end(kRoutes),
                                    [&](const ReplyRoute& r) { return r.command == reply.command; });
    if (route == std::end(kRoutes)) return check;   // not a reply of ours
    check.known = true;
    check.status = reply.Status();
    const bool sumOk = reply.ChecksumOk();
    switch (route->check) {
    case Check::Data:
        check.accepted = reply.Status() == 1 && sumOk;
        check.rejectedBy = "Communicate::AnalyzeData";
        break;
    case Check::EnterDfu:
    case Check::Online:
        check.accepted = IsDfuStatus(reply.Status()) && sumOk;
        check.rejectedBy = "Communicate::AnalyzeEnterDFUData";
        check.commaPrefix = true;
        break;
    case Check::Test: {
        // Status 3 carries the item's own verdict in byte 1; the HX reset has
        // none. Status 4 is the item's "done".
        const std::uint8_t first = reply.Status();
        if (first == 4) {
            check.accepted = sumOk;
        } else if (first == 3) {
            const bool hxReset = reply.command == kCmdHxResetDut;
            const std::uint8_t verdict = reply.payload.size() > 1 ? reply.payload[1] : 0;
            check.status = hxReset ? 3 : verdict;
            check.accepted = (hxReset || verdict == 1) && sumOk;
        }
        break;
    }
    case Check::IspCheck: check.accepted = reply.Status() == 1 && sumOk; break;
    case Check::Any: check.accepted = true; break;
    }
    if (!check.accepted) return check;
    check.rejectedBy = nullptr;
    check.events = EventBit(route->event);
    if (route->check == Check::Online) {
        switch (check.status) {
        case 1: check.events |= EventBit(kInfoEvent); break;
        case 3: check.events |= EventBit(kSyncEvent); break;
        case 4: check.events |= EventBit(kDutEvent); break;
        default: break;
        }
    }
    return check;
}

// A frame is taken only by the request that waits for it: its command, the
// event it waits on, not yet answered. Anything else (a late reply to a
// request that timed out, a reply of another command that shares the event,
// a second answer) is dropped without touching the reply of the caller.
bool Communicate::AnswersAwait(const ReplyCheck& check) const {
    return check.known && check.accepted && await_.open && !await_.answered &&
           check.frame.command == await_.command && check.frame.payload.size() <= replyData_.size() &&
           (check.events & EventBit(await_.event)) != 0;
}

void Communicate::Dispatch(std::span<const std::uint8_t> frame, const std::function<void()>& show) {
    const ReplyCheck check = CheckReply(frame);
    if (AnswersAwait(check)) {
        if (check.frame.command == kCmdOnline) onlineStatus_ = check.status;
        RecordReply(check);
        await_.answered = true;
        SetEvent(await_.event);
        replyTaken_.store(true, std::memory_order_release);
        show();
        return;
    }
    show();
    if (!check.known) return;
    if (!await_.open) return LogDropped(check, "no request waits");
    if (check.frame.command != await_.command) return LogDropped(check, "another command waits");
    if (await_.answered) return LogDropped(check, "its request is answered already");
    if (check.frame.payload.size() > replyData_.size()) {
        Log::Write(Log::Error, "[J{}P{}][Communicate::ThreadDataProc] reply 0x{:04x} of {} bytes exceeds the "
                   "{}-byte reply area, dropped", owner_.jig, owner_.port, check.frame.command,
                   check.frame.payload.size(), replyData_.size());
        return;
    }
    const bool online = check.frame.command == kCmdOnline;
    if (!check.accepted) {
        if (online) onlineStatus_ = 0;
        if (check.rejectedBy) LogRejected(check.commaPrefix, check.rejectedBy, check.frame);
        return;
    }
    if (online) onlineStatus_ = check.status;
    // What is left is an accepted reply of the right command that answers
    // another question (an online status that is not the one asked for): it
    // leaves the caller waiting, as it always has.
}

void Communicate::RecordReply(const ReplyCheck& check) {
    const DecodedFrame& reply = check.frame;
    replyHead_ = reply.head;
    replyCmd_ = reply.command;
    replyStatus_ = check.status;
    replyLen_ = static_cast<std::uint16_t>(reply.payload.size());
    std::copy(reply.payload.begin(), reply.payload.end(), replyData_.begin());
}

void Communicate::LogRejected(bool commaPrefix, const char* name, const DecodedFrame& reply) {
    if (commaPrefix)
        Log::Write(Log::Error, "[J{},P{}][{}] cmd0:{:02x}, cmd1:{:02x}, status:{}, checksum(ack):{:04x}, "
                   "checksum(cal):{:04x}\n", owner_.jig, owner_.port, name, reply.head, reply.command,
                   reply.Status(), reply.receivedSum, reply.computedSum);
    else
        Log::Write(Log::Error, "[J{}P{}][{}] cmd0:{:02x}, cmd1:{:02x}, status:{}, checksum(ack):{:04x}, "
                   "checksum(cal):{:04x}\n", owner_.jig, owner_.port, name, reply.head, reply.command,
                   reply.Status(), reply.receivedSum, reply.computedSum);
}

// Names the frame by command, status and length only: its payload may carry
// a key.
void Communicate::LogDropped(const ReplyCheck& check, const char* why) {
    if (await_.open)
        Log::Write(Log::Error, "[J{}P{}][Communicate::ThreadDataProc] late or stray reply 0x{:04x} (status {}, "
                   "{} bytes) dropped: {} (0x{:04x})", owner_.jig, owner_.port, check.frame.command,
                   check.frame.Status(), check.frame.payload.size(), why, await_.command);
    else
        Log::Write(Log::Error, "[J{}P{}][Communicate::ThreadDataProc] late or stray reply 0x{:04x} (status {}, "
                   "{} bytes) dropped: {}", owner_.jig, owner_.port, check.frame.command, check.frame.Status(),
                   check.frame.payload.size(), why);
}

bool Communicate::ReplyHolds(std::size_t bytes, const char* name) {
    std::lock_guard rx(rxMutex_);
    if (replyLen_ >= bytes) return true;
    Log::Write(Log::Error, "[J{}P{}][{}] reply of {} bytes is shorter than the {} bytes it must hold",
               owner_.jig, owner_.port, name, replyLen_, bytes);
    return false;
}

// --- last reply ---------------------------------------------------------------------

void Communicate::ClearBuffer() {
    std::lock_guard rx(rxMutex_);
    replyData_.fill(0);
}

std::uint8_t Communicate::ReplyStatus() const {
    std::lock_guard rx(rxMutex_);
    return replyStatus_;
}

std::uint16_t Communicate::ReplyLength() const {
    std::lock_guard rx(rxMutex_);
    return replyLen_;
}

std::uint16_t Communicate::ReplyCommand() const {
    std::lock_guard rx(rxMutex_);
    return replyCmd_;
}

std::vector<std::uint8_t> Communicate::ReplyData() const {
    std::lock_guard rx(rxMutex_);
    return {replyData_.begin(), replyData_.begin() + replyLen_};
}

int Communicate::OnlineStatus() const {
    std::lock_guard rx(rxMutex_);
    return onlineStatus_;
}
