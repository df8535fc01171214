// The link itself: port, read thread, send-and-wait and the baud-rate
// functions. The requests are in CommunicateCommands.cpp, the reply
// analysers in CommunicateReplies.cpp.
#include "engine/protocol/Communicate.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include "Common/Log.h"
#include "engine/protocol/BoardFrame.h"
#include "engine/protocol/HexDump.h"
#include "platform/System.h"

namespace {

constexpr int kRtsPulseMs = 10;   // RTS held off for the board's reset
constexpr std::uint64_t kBitsPerByte = 10;   // start, 8 data, stop

} // namespace

Communicate::Communicate(LinkOwner owner, std::unique_ptr<IPortIo> port)
    : owner_(std::move(owner)), port_(std::move(port)) {
    RefreshAbort();
}

Communicate::~Communicate() {
    StopMonitoring();
    if (port_) port_->Close();
}

bool Communicate::SetPort(std::unique_ptr<IPortIo> port) {
    std::lock_guard life(lifeMutex_);
    if (readerStarted_) return false;
    port_ = std::move(port);
    return true;
}

// --- link ------------------------------------------------------------------

bool Communicate::Open(std::uint32_t baudRate, std::uint8_t byteSize, std::uint8_t parity,
                       std::uint8_t stopBits) {
    {
        std::lock_guard rx(rxMutex_);
        reassembler_.Clear();
    }
    const SerialParams params{baudRate, byteSize, parity, stopBits};
    {
        std::lock_guard lock(paramsMutex_);
        params_ = params;
    }
    AddBaudRate(baudRate);
    shortRead_ = false;
    if (!port_) return false;
    PauseReading();
    const bool opened = port_->Open(owner_.portName, params);
    ResumeReading();
    if (opened) {
        portEnabled_ = true;
        portLost_ = false;
    }
    RefreshAbort();
    if (!opened)
        Log::Write(Log::Error, "[J{}P{}][Communicate::Open] cannot open {} at {} baud", owner_.jig,
                   owner_.port, owner_.portName, baudRate);
    return opened;
}

bool Communicate::Close() {
    StopMonitoring();
    if (port_) port_->Close();
    RefreshAbort();
    return true;
}

bool Communicate::StartMonitoring() {
    {
        std::lock_guard rx(rxMutex_);
        reassembler_.Clear();
    }
    StopMonitoring();
    std::lock_guard life(lifeMutex_);
    stop_ = false;
    RefreshAbort();
    if (!reader_.Start([this](std::stop_token stop) { ReadLoop(stop); }, "read " + owner_.portName)) {
        stop_ = true;
        RefreshAbort();
        Log::Write(Log::Error, "[J{}P{}][Communicate::StartMonitoring] the read thread did not start",
                   owner_.jig, owner_.port);
        return false;
    }
    readerStarted_ = true;
    platform::DebugTrace("ReadThread started\r\n\r\n");
    return true;
}

void Communicate::StopMonitoring() {
    std::lock_guard life(lifeMutex_);
    stop_ = true;
    RefreshAbort();
    if (!readerStarted_) return;
    reader_.RequestStop();
    if (port_) port_->Interrupt();
    {
        std::lock_guard lock(stateMutex_);
        wakeReader_ = true;
    }
    stateCv_.notify_all();
    if (!reader_.Join(kStopJoinMs)) {
        // The interrupt ends the read at once and every read returns
        // within kReadSliceMs, so this ends; the link must not go away
        // while its reader runs.
        Log::Write(Log::Warning, "[J{}P{}][Communicate::StopMonitoring] read thread still running after {} ms",
                   owner_.jig, owner_.port, kStopJoinMs);
        reader_.Join(platform::kInfinite);
    }
    readerStarted_ = false;
    Log::Write(Log::Info, "[J{}P{}][{}] ------- Thread Exit -------\n", owner_.jig, owner_.port,
               "Communicate::StopMonitoring");
}

bool Communicate::IsMonitoring() const {
    return !stop_ && reader_.Running();
}

bool Communicate::IsOpen() const {
    return port_ && port_->IsOpen();
}

void Communicate::SetPortEnable(bool enable) {
    portEnabled_ = enable;
    if (port_) port_->SetEnabled(enable);
    RefreshAbort();
    if (enable) {
        std::lock_guard lock(stateMutex_);
        wakeReader_ = true;
    }
    stateCv_.notify_all();
}

void Communicate::SetRemoved(bool removed) {
    removed_ = removed;
    RefreshAbort();
}

void Communicate::RefreshAbort() {
    std::lock_guard lock(stateMutex_);
    if (stop_ || removed_ || !portEnabled_ || portLost_) abort_.Set();
    else abort_.Reset();
}

bool Communicate::Aborted() const {
    return stop_ || removed_ || !portEnabled_ || portLost_ || !port_ || !port_->IsOpen() ||
           !port_->IsEnabled();
}

bool Communicate::EngineStopping() const {
    return owner_.engineStopping && owner_.engineStopping();
}

// --- read thread -------------------------------------------------------------

bool Communicate::ReaderMayRead() const {
    return readEnable_ && port_ && port_->IsOpen() && port_->IsEnabled();
}

void Communicate::ReadLoop(std::stop_token stop) {
    while (!stop.stop_requested() && !stop_) {
        if (EngineStopping()) break;
        {
            std::unique_lock lock(stateMutex_);
            if (!ReaderMayRead()) {
                readerIdle_ = true;
                stateCv_.notify_all();
                stateCv_.wait_for(lock, stop, std::chrono::milliseconds(kIdlePollMs),
                                  [this] { return stop_ || wakeReader_; });
                wakeReader_ = false;
                continue;
            }
            readerIdle_ = false;
        }
        const std::size_t size = shortRead_ ? kShortRead : kLongRead;
        const int count = port_->Read(readBuf_.data(), size, kReadSliceMs);
        if (count > 0) {
            ThreadDataProc({readBuf_.data(), std::min<std::size_t>(static_cast<std::size_t>(count), size)});
            std::fill(readBuf_.begin(), readBuf_.end(), std::uint8_t{0});
        } else if (count == -1 && readEnable_) {
            // A port that fails does not come back on the same descriptor:
            // a board plugged in again is a new device node. Waiting
            // requests end now rather than after their re-sends; the device
            // manager drops the entry on its next scan. (While reading is
            // paused the failure is the reopen's own close and is ignored.)
            OnPortLost();
            break;
        }
    }
    stop_ = true;
    RefreshAbort();
    {
        std::lock_guard lock(stateMutex_);
        readerIdle_ = true;
    }
    stateCv_.notify_all();
    platform::DebugTrace("ReadThread EXIT\n");
}

void Communicate::OnPortLost() {
    portLost_ = true;
    RefreshAbort();
    Log::Write(Log::Error, "[J{}P{}][Communicate::ReadLoop] port {} failed or is gone; reading stops",
               owner_.jig, owner_.port, owner_.portName);
    if (portLostHandler_) portLostHandler_();
}

void Communicate::PauseReading() {
    {
        std::lock_guard lock(stateMutex_);
        readEnable_ = false;
    }
    if (port_) port_->Interrupt();
    std::unique_lock lock(stateMutex_);
    stateCv_.wait_for(lock, std::chrono::milliseconds(kBaudSettleMs), [this] { return readerIdle_; });
}

void Communicate::ResumeReading() {
    {
        std::lock_guard lock(stateMutex_);
        readEnable_ = true;
        wakeReader_ = true;
    }
    stateCv_.notify_all();
}

void Communicate::ThreadDataProc(std::span<const std::uint8_t> chunk) {
    std::lock_guard rx(rxMutex_);
    // While a reply that carries keys is awaited, chunks are shown only as
    // the frames they complete, where the key bytes can be found.
    const bool showChunk = pendingReplyMasks_.empty();
    const auto frame = reassembler_.Feed(chunk);
    if (frame.empty()) {
        if (showChunk) DumpFrame("Communicate::ThreadDataProc", chunk);
        return;
    }
    Dispatch(frame, [&] {
        if (showChunk) DumpFrame("Communicate::ThreadDataProc", chunk);
        else DumpReplyFrame(frame);
    });
}

void Communicate::DumpFrame(std::string_view name, std::span<const std::uint8_t> bytes,
                            std::span<const board::ByteRange> masked) const {
    Log::Write(Log::Info, "[J{}P{}] [{}] \n{}\n", owner_.jig, owner_.port, name, board::HexText(bytes, masked));
}

namespace {

// Payload ranges as ranges of the whole frame.
std::vector<board::ByteRange> FrameRanges(const std::vector<board::ByteRange>& payload) {
    std::vector<board::ByteRange> frame;
    for (const board::ByteRange& r : payload) frame.push_back({r.begin + board::kHeaderSize, r.count});
    return frame;
}

} // namespace

void Communicate::ExpectMaskedReply(const Request& request) {
    if (!dumpMask_) return;
    std::lock_guard rx(rxMutex_);
    std::erase_if(pendingReplyMasks_, [&](const PendingMask& m) { return m.command == request.command; });
    pendingReplyMasks_.push_back({request.command, FrameRanges(dumpMask_->reply)});
}

void Communicate::DumpRequest(const Request& request, std::span<const std::uint8_t> frame) {
    // The read thread dumps under the same lock, so a reply that comes
    // while the request is being dumped is shown after it.
    std::lock_guard rx(rxMutex_);
    if (!dumpMask_) return DumpFrame(request.name, frame);
    DumpFrame(request.name, frame, FrameRanges(dumpMask_->request));
}

void Communicate::DumpReplyFrame(std::span<const std::uint8_t> frame) {
    const std::uint16_t command = frame.size() >= board::kHeaderSize ? board::ReadLe16(&frame[2]) : 0xFFFF;
    const auto pending = std::find_if(pendingReplyMasks_.begin(), pendingReplyMasks_.end(),
                                      [command](const PendingMask& m) { return m.command == command; });
    if (pending == pendingReplyMasks_.end()) return DumpFrame("Communicate::ThreadDataProc", frame);
    DumpFrame("Communicate::ThreadDataProc", frame, pending->ranges);
    pendingReplyMasks_.erase(pending);
}

Communicate::MaskedDumps::MaskedDumps(Communicate& link, DumpMask mask) : link_(link), tx_(link.txMutex_) {
    outer_ = std::exchange(link_.dumpMask_, std::move(mask));
}

Communicate::MaskedDumps::~MaskedDumps() { link_.dumpMask_ = std::move(outer_); }

// --- send and wait -------------------------------------------------------------

bool Communicate::Transact(const Request& request) {
    std::lock_guard tx(txMutex_);
    if (request.payload.size() > board::MaxPayload(request.frameBuffer)) {
        Log::Write(Log::Error, "[J{}P{}][{}] payload of {} bytes exceeds the {} bytes of this request",
                   owner_.jig, owner_.port, request.name, request.payload.size(),
                   board::MaxPayload(request.frameBuffer));
        return false;
    }
    std::array<std::uint8_t, board::kLargeFrame> frame{};
    const std::size_t size = board::EncodeFrame(request.command, request.payload, frame);
    const std::span<const std::uint8_t> bytes{frame.data(), size};
    ExpectMaskedReply(request);
    return SendAndWait(bytes, request.event, request.sends, request.timeoutMs,
                       [&] { DumpRequest(request, bytes); });
}

void Communicate::OpenAwait(std::uint16_t command, ReplyEvent event) {
    std::lock_guard rx(rxMutex_);
    await_ = Await{true, false, command, event};
    replyTaken_ = false;
    replyLen_ = 0;
    events_[event].Reset();
}

void Communicate::CloseAwait() {
    std::lock_guard rx(rxMutex_);
    await_.open = false;
}

void Communicate::SetRequestStop(std::stop_token stop) {
    std::lock_guard lock(requestStopMutex_);
    requestStop_ = std::move(stop);
}

std::stop_token Communicate::RequestStop() const {
    std::lock_guard lock(requestStopMutex_);
    return requestStop_;
}

bool Communicate::SendAndWait(std::span<const std::uint8_t> frame, ReplyEvent event, int sends,
                              int timeoutMs, const std::function<void()>& afterFirstSend) {
    platform::Event* const waits[] = {&events_[event], &abort_};
    const std::stop_token jobStop = RequestStop();
    // Only a reply of this frame's command may answer it, until the last wait ends.
    OpenAwait(board::ReadLe16(&frame[2]), event);
    struct AwaitCloser {
        Communicate* link;
        ~AwaitCloser() {
            if (link) link->CloseAwait();
        }
    } closer{this};
    const Clock::duration lineTime = LineTime(frame.size() + kShortRead);
    for (int attempt = 0; attempt < sends; ++attempt) {
        if (Aborted() || jobStop.stop_requested()) return false;
        {
            std::lock_guard rx(rxMutex_);
            reassembler_.Clear();
        }
        // A refused write shows as the time-out of this attempt.
        std::size_t written = 0;
        port_->Write(frame.data(), frame.size(), &written);
        const Clock::time_point sent = Clock::now();
        if (attempt == 0 && afterFirstSend) afterFirstSend();
        const Clock::time_point deadline =
            timeoutMs < 0 ? Clock::time_point::max() : sent + std::chrono::milliseconds(timeoutMs);
        const int woken = WaitForReply(waits, sent + lineTime + replyDelay_[event], deadline, jobStop);
        if (woken == 0) {
            const Clock::duration delay = Clock::now() - sent - lineTime;
            replyDelay_[event] = delay > kReplyDelayCap ? Clock::duration::zero()
                                                         : std::max(delay, Clock::duration::zero());
            // The answered request stays the await until the next opens:
            // later frames are dropped as second answers, and the caller does
            // not queue behind the read thread's dump of its reply.
            closer.link = nullptr;
            return true;
        }
        if (woken != platform::kWaitTimeout) return false;   // stopped, disabled or removed
    }
    return false;
}

int Communicate::WaitForReply(std::span<platform::Event* const> waits, Clock::time_point due,
                              Clock::time_point deadline, const std::stop_token& stop) {
    const Clock::time_point spinFrom = due - kReplySpinLead;
    if (Clock::now() < spinFrom) {
        const int woken = platform::WaitAnyUntil(waits, std::min(spinFrom, deadline), stop);
        if (woken != platform::kWaitTimeout) return woken;
    }
    const Clock::time_point spinUntil = std::min(due + kReplySpinTail, deadline);
    // Each turn gives the processor up to any thread that waits for it: the
    // read thread woken on this very processor would otherwise wait for the
    // end of this thread's time slice, milliseconds on a busy machine.
    while (!replyTaken_.load(std::memory_order_acquire) && !Aborted() && !stop.stop_requested() &&
           Clock::now() < spinUntil)
        std::this_thread::yield();
    // Takes the event at once when the reply came or the link was aborted.
    return platform::WaitAnyUntil(waits, deadline, stop);
}

Communicate::Clock::duration Communicate::LineTime(std::size_t bytes) const {
    const std::uint64_t rate = std::max<std::uint32_t>(GetBaudRate(), 1);
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::nanoseconds(bytes * kBitsPerByte * 1'000'000'000ull / rate));
}

bool Communicate::TransactCopy(const Request& request, std::span<std::uint8_t> out) {
    std::lock_guard tx(txMutex_);
    if (!Transact(request)) return false;
    CopyReply(out, request.name);
    return true;
}

std::size_t Communicate::CopyReply(std::span<std::uint8_t> out, const char* name) {
    std::lock_guard rx(rxMutex_);
    const std::size_t count = std::min<std::size_t>(replyLen_, out.size());
    std::copy_n(replyData_.begin(), count, out.begin());
    if (count < replyLen_)
        Log::Write(Log::Warning, "[J{}P{}][{}] reply of {} bytes cut to the caller's {} bytes",
                   owner_.jig, owner_.port, name, replyLen_, out.size());
    return count;
}

bool Communicate::WaitReplyEvent(ReplyEvent event, int timeoutMs) {
    if (event < 0 || event >= kReplyEventCount) return false;
    return events_[event].Wait(timeoutMs);
}

// --- baud rate -------------------------------------------------------------------

void Communicate::AddBaudRate(std::uint32_t rate) {
    std::lock_guard lock(baudMutex_);
    if (std::find(baudRates_.begin(), baudRates_.end(), rate) == baudRates_.end())
        baudRates_.push_back(rate);
}

std::vector<std::uint32_t> Communicate::BaudRates() const {
    std::lock_guard lock(baudMutex_);
    return baudRates_;
}

std::uint32_t Communicate::GetBaudRate() const {
    std::lock_guard lock(paramsMutex_);
    return params_.baudRate;
}

SerialParams Communicate::GetParams() const {
    std::lock_guard lock(paramsMutex_);
    return params_;
}

bool Communicate::ApplyParams(const SerialParams& params) {
    {
        std::lock_guard lock(paramsMutex_);
        params_ = params;
    }
    if (removed_ || !port_) return false;
    PauseReading();
    const bool applied = port_->SetParams(params);
    ResumeReading();
    if (!applied)
        Log::Write(Log::Error, "[J{}P{}][Communicate::SwitchBaudRate] the port refused {} baud",
                   owner_.jig, owner_.port, params.baudRate);
    return applied;
}

bool Communicate::SetLineParams(const SerialParams& params) {
    std::lock_guard tx(txMutex_);
    return ApplyParams(params);
}

bool Communicate::SwitchBaudRate(std::uint32_t rate, OnlineReply* status) {
    std::lock_guard tx(txMutex_);
    if (removed_) return false;
    SerialParams params = GetParams();
    params.baudRate = rate;
    if (!ApplyParams(params)) return false;
    abort_.Wait(kBaudSettleMs);   // settle; a stop cuts it short
    if (removed_) return false;
    return IsDevOnline(status, kOnlineProbeWaitMs);
}

std::uint8_t Communicate::AutoBaudRate() {
    std::lock_guard tx(txMutex_);
    if (removed_ || EngineStopping()) return 0;
    OnlineReply reply{};
    if (IsDevOnline(&reply, kOnlineProbeWaitMs)) return reply[3];
    for (std::uint32_t rate : BaudRates()) {
        if (removed_ || EngineStopping() || Aborted()) break;
        if (SwitchBaudRate(rate, &reply)) return reply[3];
    }
    return 0;
}

bool Communicate::PulseRts() {
    std::lock_guard tx(txMutex_);
    if (!port_ || !port_->IsOpen()) return false;
    port_->Purge();
    const bool cleared = port_->SetRts(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(kRtsPulseMs));
    port_->Purge();
    const bool set = port_->SetRts(true);
    return cleared && set;
}

bool Communicate::IspBaudCheck() {
    std::lock_guard tx(txMutex_);
    if (removed_ || EngineStopping()) return false;
    if (DUT_Isp_Check()) return true;
    if (removed_ || EngineStopping()) return false;
    SerialParams params = GetParams();
    params.baudRate = kIspBaudRate;
    ApplyParams(params);
    for (int attempt = 0; attempt < kIspRetries; ++attempt) {
        if (Aborted() || EngineStopping() || RequestStop().stop_requested()) return false;
        if (DUT_Isp_Check()) return true;
        if (abort_.Wait(kIspRetryGapMs)) return false;
    }
    return false;
}
