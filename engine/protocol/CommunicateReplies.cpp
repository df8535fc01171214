// Reply analysers: run on the read thread with rxMutex_ held. An accepted
// reply sets its event; a rejected one sets none, so the waiting request
// runs into its time-out (and re-sends where it may).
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

void Communicate::Dispatch(std::span<const std::uint8_t> frame) {
    if (frame.size() < kHeaderSize) return;
    const std::uint16_t command = ReadLe16(&frame[2]);
    const auto route = std::find_if(std::begin(kRoutes), std::end(kRoutes),
                                    [command](const ReplyRoute& r) { return r.command == command; });
    if (route == std::end(kRoutes)) return;   // not a reply of ours
    bool accepted = false;
    switch (route->check) {
    case Check::Data: accepted = AnalyzeData(frame); break;
    case Check::EnterDfu: accepted = AnalyzeEnterDFUData(frame); break;
    case Check::Test: accepted = AnalyzeTestData(frame); break;
    case Check::IspCheck: OnIspCheckAck(frame); return;
    case Check::Online: OnOnlineAck(frame); return;
    case Check::Any: accepted = true; break;
    }
    if (accepted) SetEvent(route->event);
}

bool Communicate::RecordReply(std::span<const std::uint8_t> frame, DecodedFrame& reply) {
    if (!DecodeFrame(frame, reply)) return false;
    if (reply.payload.size() > replyData_.size()) {
        Log::Write(Log::Error, "[J{}P{}][Communicate::ThreadDataProc] reply 0x{:04x} of {} bytes exceeds the "
                   "{}-byte reply area, dropped", owner_.jig, owner_.port, reply.command,
                   reply.payload.size(), replyData_.size());
        return false;
    }
    replyHead_ = reply.head;
    replyCmd_ = reply.command;
    replyStatus_ = reply.Status();
    replyLen_ = static_cast<std::uint16_t>(reply.payload.size());
    std::copy(reply.payload.begin(), reply.payload.end(), replyData_.begin());
    return true;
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

bool Communicate::AnalyzeData(std::span<const std::uint8_t> frame) {
    DecodedFrame reply;
    if (!RecordReply(frame, reply)) return false;
    if (reply.Status() == 1 && reply.ChecksumOk()) return true;
    LogRejected(false, "Communicate::AnalyzeData", reply);
    return false;
}

bool Communicate::AnalyzeEnterDFUData(std::span<const std::uint8_t> frame) {
    DecodedFrame reply;
    if (!RecordReply(frame, reply)) return false;
    if (IsDfuStatus(reply.Status()) && reply.ChecksumOk()) return true;
    LogRejected(true, "Communicate::AnalyzeEnterDFUData", reply);
    return false;
}

bool Communicate::AnalyzeTestData(std::span<const std::uint8_t> frame) {
    DecodedFrame reply;
    if (!RecordReply(frame, reply) || reply.payload.empty()) return false;
    const std::uint8_t first = reply.payload[0];
    if (first == 4) return reply.ChecksumOk();
    if (first != 3) return false;
    // Status 3 carries the item's own verdict in byte 1; the HX reset has none.
    const bool hxReset = reply.command == kCmdHxResetDut;
    const std::uint8_t verdict = reply.payload.size() > 1 ? reply.payload[1] : 0;
    replyStatus_ = hxReset ? 3 : verdict;
    return (hxReset || verdict == 1) && reply.ChecksumOk();
}

void Communicate::OnIspCheckAck(std::span<const std::uint8_t> frame) {
    DecodedFrame reply;
    if (!RecordReply(frame, reply)) return;
    if (reply.Status() == 1 && reply.ChecksumOk()) SetEvent(kIspEvent);
}

void Communicate::OnOnlineAck(std::span<const std::uint8_t> frame) {
    onlineStatus_ = 0;
    if (!AnalyzeEnterDFUData(frame)) return;
    onlineStatus_ = replyStatus_;
    switch (replyStatus_) {
    case 1: SetEvent(kInfoEvent); break;
    case 3: SetEvent(kSyncEvent); break;
    case 4: SetEvent(kDutEvent); break;
    default: break;
    }
    SetEvent(kOnlineEvent);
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
