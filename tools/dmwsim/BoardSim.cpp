#include "tools/dmwsim/BoardSim.h"

#include <algorithm>
#include <cstring>

namespace dmwsim {

namespace {

// Noise holds an 'L' that no 'V' follows, so a reader must really look for
// the magic pair.
constexpr std::uint8_t kNoise[] = {0xA5, 0x00, 'L', 0xFF, 0x5A, 0x13, 'L', 0x7E};

bool IsSyncBlock(const DecodedFrame& frame) {
    return frame.command == cmd::kOnline && frame.payload.empty() && frame.checksum == 0;
}

void CorruptChecksum(std::vector<std::uint8_t>& frame) {
    const std::size_t at = frame.size() - 2;
    const std::uint16_t sum = static_cast<std::uint16_t>(frame[at] | (frame[at + 1] << 8));
    // A reader accepts a received sum whose bits are all in the true sum, so
    // send the complement (a true sum of 0xFFFF cannot be faulted).
    const std::uint16_t bad = static_cast<std::uint16_t>(~sum);
    frame[at] = static_cast<std::uint8_t>(bad);
    frame[at + 1] = static_cast<std::uint8_t>(bad >> 8);
}

} // namespace

BoardSim::BoardSim(ChipState chip) : model_(std::move(chip)) {}

void BoardSim::SetListenRates(std::set<std::uint32_t> rates) {
    std::lock_guard lock(mutex_);
    rates_ = std::move(rates);
}

std::set<std::uint32_t> BoardSim::ListenRates() const {
    std::lock_guard lock(mutex_);
    return rates_;
}

void BoardSim::SetFault(std::uint16_t command, const Fault& fault) {
    std::lock_guard lock(mutex_);
    sendsSeen_.erase(command);
    if (fault.kind == FaultKind::None) faults_.erase(command);
    else faults_[command] = fault;
}

void BoardSim::ClearFault(std::uint16_t command) { SetFault(command, Fault{}); }

void BoardSim::ClearFaults() {
    std::lock_guard lock(mutex_);
    faults_.clear();
    sendsSeen_.clear();
}

std::map<std::uint16_t, Fault> BoardSim::Faults() const {
    std::lock_guard lock(mutex_);
    return faults_;
}

void BoardSim::HostWrite(std::span<const std::uint8_t> bytes, std::uint32_t lineRate) {
    bool unplugged = false;
    std::function<void()> listener;
    {
        std::lock_guard lock(mutex_);
        if (!plugged_) return;
        // A change of line rate garbles whatever was half received.
        if (lineRate != parserRate_) parser_.Reset();
        parserRate_ = lineRate;
        const Clock::time_point now = Clock::now();
        parser_.Feed(bytes, [&](const DecodedFrame& frame) { OnFrame(frame, now, unplugged); });
        if (unplugged) {
            plugged_ = false;
            output_.clear();
            listener = unplugListener_;
        }
    }
    outputReady_.notify_all();
    if (listener) listener();
}

void BoardSim::OnFrame(const DecodedFrame& frame, Clock::time_point now, bool& unplugged) {
    const bool heard = rates_.contains(parserRate_);
    received_.push_back(ReceivedFrame{frame.command, frame.payload, now, parserRate_, heard, frame.checksumOk});
    ++receivedTotal_;
    if (recordLimit_ > 0 && received_.size() > recordLimit_) received_.pop_front();
    if (!heard || unplugged) return;
    const bool sync = !frame.checksumOk && IsSyncBlock(frame);
    if (!frame.checksumOk && !sync) return;
    const Fault fault = ConsultFault(frame.command).value_or(Fault{});
    if (fault.kind == FaultKind::Unplug) {
        unplugged = true;
        return;
    }
    if (fault.kind == FaultKind::Silence || !PassesKth(frame.command, fault)) return;
    std::optional<Payload> reply = sync ? model_.AnswerSync() : model_.Answer(frame.command, frame.payload);
    if (!reply || reply->empty()) return;
    if (fault.kind == FaultKind::WrongStatus) (*reply)[0] = static_cast<std::uint8_t>(fault.ArgOr(0));
    std::vector<std::uint8_t> bytes = EncodeReply(frame.command, *reply);
    if (bytes.empty()) return;
    if (fault.kind == FaultKind::BadChecksum) CorruptChecksum(bytes);
    Queue(std::move(bytes), fault, now);
}

// The fault that applies to this request, counting it against its times.
std::optional<Fault> BoardSim::ConsultFault(std::uint16_t command) {
    auto it = faults_.find(command);
    if (it == faults_.end()) return std::nullopt;
    Fault fault = it->second;
    if (fault.kind != FaultKind::AnswerOnKth && it->second.times > 0 && --it->second.times == 0) faults_.erase(it);
    return fault;
}

// Sends before the k-th stay unanswered; the k-th is answered and the count
// starts again, so every request of a series needs k sends.
bool BoardSim::PassesKth(std::uint16_t command, const Fault& fault) {
    if (fault.kind != FaultKind::AnswerOnKth) return true;
    if (++sendsSeen_[command] < fault.ArgOr(2)) return false;
    sendsSeen_[command] = 0;
    auto it = faults_.find(command);
    if (it != faults_.end() && it->second.times > 0 && --it->second.times == 0) faults_.erase(it);
    return true;
}

void BoardSim::Queue(std::vector<std::uint8_t> frame, const Fault& fault, Clock::time_point now) {
    if (fault.kind == FaultKind::Noise) {
        const std::size_t count = static_cast<std::size_t>(std::max(1, fault.ArgOr(5)));
        std::vector<std::uint8_t> noise(count);
        for (std::size_t i = 0; i < count; ++i) noise[i] = kNoise[i % std::size(kNoise)];
        frame.insert(frame.begin(), noise.begin(), noise.end());
    }
    Clock::time_point due = now;
    if (fault.kind == FaultKind::Delay) due += std::chrono::milliseconds(std::max(0, fault.ArgOr(100)));
    // Replies leave in order: none overtakes a delayed one.
    if (!output_.empty()) due = std::max(due, output_.back().due);
    std::size_t pieces = 1;
    if (fault.kind == FaultKind::Split)
        pieces = std::clamp<std::size_t>(static_cast<std::size_t>(std::max(1, fault.ArgOr(2))), 1, frame.size());
    const std::size_t base = frame.size() / pieces;
    std::size_t at = 0;
    for (std::size_t i = 0; i < pieces; ++i) {
        const std::size_t n = i + 1 == pieces ? frame.size() - at : base;
        Chunk chunk;
        chunk.bytes.assign(frame.begin() + static_cast<std::ptrdiff_t>(at),
                           frame.begin() + static_cast<std::ptrdiff_t>(at + n));
        chunk.due = due + std::chrono::milliseconds(static_cast<long>(i) * std::max(0, fault.pauseMs));
        output_.push_back(std::move(chunk));
        at += n;
    }
}

// One chunk per read at most, so a split reply reaches the host in its pieces
// however late the host reads, and two replies never share a read.
std::size_t BoardSim::CopyDue(std::uint8_t* buffer, std::size_t capacity, Clock::time_point now) {
    if (output_.empty() || output_.front().due > now) return 0;
    Chunk& chunk = output_.front();
    const std::size_t n = std::min(capacity, chunk.bytes.size() - chunk.taken);
    std::memcpy(buffer, chunk.bytes.data() + chunk.taken, n);
    chunk.taken += n;
    if (chunk.taken == chunk.bytes.size()) output_.pop_front();
    return n;
}

int BoardSim::HostRead(std::uint8_t* buffer, std::size_t capacity, Clock::time_point deadline,
                       const std::function<bool()>& interrupted) {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!plugged_) return kReadGone;
        if (interrupted && interrupted()) return kReadInterrupted;
        const Clock::time_point now = Clock::now();
        if (capacity == 0) return kReadTimeout;
        if (const std::size_t n = CopyDue(buffer, capacity, now); n > 0) return static_cast<int>(n);
        if (now >= deadline) return kReadTimeout;
        Clock::time_point wakeAt = deadline;
        if (!output_.empty()) wakeAt = std::min(wakeAt, output_.front().due);
        outputReady_.wait_until(lock, wakeAt);
    }
}

std::optional<Clock::time_point> BoardSim::NextOutputTime() const {
    std::lock_guard lock(mutex_);
    if (output_.empty()) return std::nullopt;
    return output_.front().due;
}

std::vector<std::uint8_t> BoardSim::TakeDueOutput(Clock::time_point now) {
    std::lock_guard lock(mutex_);
    std::vector<std::uint8_t> out;
    while (!output_.empty() && output_.front().due <= now) {
        Chunk& chunk = output_.front();
        out.insert(out.end(), chunk.bytes.begin() + static_cast<std::ptrdiff_t>(chunk.taken), chunk.bytes.end());
        output_.pop_front();
    }
    return out;
}

void BoardSim::PurgeOutput() {
    std::lock_guard lock(mutex_);
    output_.clear();
}

void BoardSim::WakeReaders() {
    { std::lock_guard lock(mutex_); }
    outputReady_.notify_all();
}

bool BoardSim::Plugged() const {
    std::lock_guard lock(mutex_);
    return plugged_;
}

void BoardSim::Unplug() {
    std::function<void()> listener;
    {
        std::lock_guard lock(mutex_);
        if (plugged_) listener = unplugListener_;
        plugged_ = false;
        output_.clear();
        parser_.Reset();
    }
    outputReady_.notify_all();
    if (listener) listener();
}

void BoardSim::Plug() {
    std::lock_guard lock(mutex_);
    plugged_ = true;
    parser_.Reset();
    sendsSeen_.clear();
}

void BoardSim::SetUnplugListener(std::function<void()> listener) {
    std::lock_guard lock(mutex_);
    unplugListener_ = std::move(listener);
}

std::vector<ReceivedFrame> BoardSim::Received() const {
    std::lock_guard lock(mutex_);
    return {received_.begin(), received_.end()};
}

std::size_t BoardSim::ReceivedTotal() const {
    std::lock_guard lock(mutex_);
    return receivedTotal_;
}

void BoardSim::SetRecordLimit(std::size_t frames) {
    std::lock_guard lock(mutex_);
    recordLimit_ = frames;
    while (recordLimit_ > 0 && received_.size() > recordLimit_) received_.pop_front();
}

std::size_t BoardSim::ReceivedCount(std::uint16_t command) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count_if(received_.begin(), received_.end(),
                                                  [&](const ReceivedFrame& f) { return f.command == command; }));
}

void BoardSim::ClearReceived() {
    std::lock_guard lock(mutex_);
    received_.clear();
}

} // namespace dmwsim
