/*
 * Bytes the host writes pass through the parser frame by frame; each frame is recorded, checked
 * against the listening rates and the faults, answered by the board model, and its reply queued as
 * timed chunks that the host's reads drain. Public methods take the mutex, while Feed, OnFrame,
 * ConsultFault, PassesKth, Queue, Readable, CopyDue and NextTimeLocked expect it held. The mutex
 * is not recursive, so the unplug listener is copied out under it and called after release.
 * Readers sleep on a condition variable and check the state again after each wake-up.
 */
#include "tools/dmwsim/BoardSim.h"

#include <algorithm>
#include <cstring>

namespace dmwsim {

namespace {

// Noise holds an 'L' that no 'V' follows, so a reader must really look for
// the magic pair.
constexpr std::uint8_t kNoise[] = {0xA5, 0x00, 'L', 0xFF, 0x5A, 0x13, 'L', 0x7E};

// OnFrame asks this only about frames whose checksum failed, so an empty kOnline frame with a
// right sum goes through the normal Answer path instead.
bool IsSyncBlock(const DecodedFrame& frame) {
    return frame.command == cmd::kOnline && frame.payload.empty() && frame.checksum == 0;
}

// The sum is the last two bytes, low byte first, so the frame must hold at least two. A sum of
// 0x0123 becomes 0xFEDC and is sent as DC FE.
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

// Dropping the send count lets a new AnswerOnKth fault start its series at zero instead of
// inheriting sends counted under the previous one.
void BoardSim::SetFault(std::uint16_t command, const Fault& fault) {
    std::lock_guard lock(mutex_);
    sendsSeen_.erase(command);
    if (fault.kind == FaultKind::None) faults_.erase(command);
    else faults_[command] = fault;
}

// Takes no lock of its own, because SetFault locks the mutex and a second lock by the same thread
// would not work.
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

bool BoardSim::Pacing() const {
    std::lock_guard lock(mutex_);
    return pacing_;
}

void BoardSim::SetPacing(bool on) {
    std::lock_guard lock(mutex_);
    pacing_ = on;
}

void BoardSim::HostWrite(std::span<const std::uint8_t> bytes, std::uint32_t lineRate) {
    std::function<void()> listener;
    {
        std::lock_guard lock(mutex_);
        if (!plugged_) return;
        totals_.received += bytes.size();
        const Clock::time_point now = Clock::now();
        const std::uint32_t rate = pacing_ ? lineRate : 0;
        // Back-to-back writes queue on the paced line: if an earlier write occupies it until 10 ms
        // and this one comes at 4 ms, its first byte starts at 10 ms.
        const Clock::time_point start = std::max(now, inputFree_);
        if (rate > 0) inputFree_ = start + LineTime(bytes.size(), rate);
        // With 20 bytes written and 5 still held, the frame ends after 15 byte times. The min
        // keeps the unsigned subtraction from wrapping should the parser hold more than this write
        // brought.
        listener = Feed(bytes, lineRate, [&](std::size_t held) {
            // The frame ends where the bytes the parser still holds begin.
            return rate > 0 ? start + LineTime(bytes.size() - std::min(held, bytes.size()), rate) : now;
        });
    }
    // Wakes readers both for a new reply and for an unplug fault, after which they return
    // kReadGone.
    outputReady_.notify_all();
    if (listener) listener();
}

// Hands received bytes to the parser; a non-empty result is the unplug
// listener to call once the lock is released.
std::function<void()> BoardSim::Feed(std::span<const std::uint8_t> bytes, std::uint32_t lineRate,
                                     const std::function<Clock::time_point(std::size_t)>& frameEnd) {
    // A change of line rate garbles whatever was half received.
    if (lineRate != parserRate_) parser_.Reset();
    // Must be set before parsing, since OnFrame judges the rate by it and Queue paces the reply
    // with it.
    parserRate_ = lineRate;
    bool unplugged = false;
    // Held() is read inside the callback, so several frames in one write each get their own end
    // time. An unplug fault takes effect after the whole write is parsed: later frames are still
    // recorded but not answered, and replies already queued are dropped.
    parser_.Feed(bytes, [&](const DecodedFrame& frame) { OnFrame(frame, frameEnd(parser_.Held()), unplugged); });
    if (!unplugged) return {};
    plugged_ = false;
    output_.clear();
    return unplugListener_;
}

void BoardSim::OnFrame(const DecodedFrame& frame, Clock::time_point now, bool& unplugged) {
    // Rates dictated by the chip's run state take precedence over those from SetListenRates, which
    // apply only when this is null.
    const std::set<std::uint32_t>* chipRates = RunStateRates(model_.Chip());
    const bool heard = (chipRates ? *chipRates : rates_).contains(parserRate_);
    // Recorded before any filtering, so frames at a wrong rate or with a bad checksum show up in
    // the record too.
    received_.push_back(ReceivedFrame{frame.command, frame.payload, now, parserRate_, heard, frame.checksumOk});
    ++receivedTotal_;
    if (recordLimit_ > 0 && received_.size() > recordLimit_) received_.pop_front();
    if (!heard || unplugged) return;
    const bool sync = !frame.checksumOk && IsSyncBlock(frame);
    if (!frame.checksumOk && !sync) return;
    // The fault is consulted before the model. Unplug, Silence and an early AnswerOnKth send
    // therefore leave the model untouched, while the faults below spoil the reply to a command the
    // model has already handled.
    const Fault fault = ConsultFault(frame.command).value_or(Fault{});
    if (fault.kind == FaultKind::Unplug) {
        unplugged = true;
        return;
    }
    if (fault.kind == FaultKind::Silence || !PassesKth(frame.command, fault)) return;
    std::optional<Payload> reply = sync ? model_.AnswerSync() : model_.Answer(frame.command, frame.payload);
    if (!reply || reply->empty()) return;
    if (fault.kind == FaultKind::WrongStatus) (*reply)[0] = static_cast<std::uint8_t>(fault.ArgOr(0));
    if (fault.kind == FaultKind::Short)
        reply->resize(std::min(reply->size(), static_cast<std::size_t>(std::max(0, fault.ArgOr(1)))));
    // Without an argument the lowest bit is flipped, so a request 0x0022 is answered as 0x0023.
    const std::uint16_t replyCommand = fault.kind == FaultKind::WrongCommand
                                           ? static_cast<std::uint16_t>(fault.ArgOr(frame.command ^ 1))
                                           : frame.command;
    std::vector<std::uint8_t> bytes = EncodeReply(replyCommand, *reply);
    if (bytes.empty()) return;
    // Done after encoding, so that the sum being spoiled is the one computed over the final reply.
    if (fault.kind == FaultKind::BadChecksum) CorruptChecksum(bytes);
    Queue(std::move(bytes), fault, now);
}

// The fault that applies to this request, counting it against its times.
std::optional<Fault> BoardSim::ConsultFault(std::uint16_t command) {
    auto it = faults_.find(command);
    if (it == faults_.end()) return std::nullopt;
    // Spared requests are let through before times starts counting: with spare 2 and times 1, the
    // first two are answered normally, the third is faulted and the entry is erased.
    if (it->second.spare > 0) {
        --it->second.spare;
        return std::nullopt;
    }
    // Copied because the entry may be erased on the next line. A times of 0 never counts down, so
    // such a fault stays until cleared; AnswerOnKth is counted in PassesKth, per answered series
    // and not per send.
    Fault fault = it->second;
    if (fault.kind != FaultKind::AnswerOnKth && it->second.times > 0 && --it->second.times == 0) faults_.erase(it);
    return fault;
}

// Sends before the k-th stay unanswered; the k-th is answered and the count
// starts again, so every request of a series needs k sends.
bool BoardSim::PassesKth(std::uint16_t command, const Fault& fault) {
    if (fault.kind != FaultKind::AnswerOnKth) return true;
    // With the default k of 2 the first send is dropped and the second answered; a k of 1 or less
    // answers at once.
    if (++sendsSeen_[command] < fault.ArgOr(2)) return false;
    sendsSeen_[command] = 0;
    // The caller's fault is a copy, so the stored entry is looked up again to count down its
    // times.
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
    if (!output_.empty()) due = std::max(due, output_.back().start);
    std::size_t pieces = 1;
    // Clamping to the frame's size keeps each piece at one byte or more. The last piece takes the
    // remainder: 11 bytes in 3 pieces leave as 3, 3 and 5.
    if (fault.kind == FaultKind::Split)
        pieces = std::clamp<std::size_t>(static_cast<std::size_t>(std::max(1, fault.ArgOr(2))), 1, frame.size());
    const std::size_t base = frame.size() / pieces;
    std::size_t at = 0;
    for (std::size_t i = 0; i < pieces; ++i) {
        const std::size_t n = i + 1 == pieces ? frame.size() - at : base;
        Chunk chunk;
        chunk.bytes.assign(frame.begin() + static_cast<std::ptrdiff_t>(at),
                           frame.begin() + static_cast<std::ptrdiff_t>(at + n));
        // Pauses are measured from the due time: with pauseMs 20, three pieces start at 0, 20 and
        // 40 ms, or later if a paced line is still busy.
        chunk.start = due + std::chrono::milliseconds(static_cast<long>(i) * std::max(0, fault.pauseMs));
        if (pacing_) {
            chunk.rate = parserRate_;
            chunk.start = std::max(chunk.start, outputFree_);
            outputFree_ = chunk.start + LineTime(n, chunk.rate);
        }
        totals_.sent += n;
        output_.push_back(std::move(chunk));
        at += n;
    }
}

std::size_t BoardSim::Readable(const Chunk& chunk, Clock::time_point now) const {
    // BytesArrived counts from the chunk's first byte, so bytes already handed over are
    // subtracted: 8 arrived and 5 taken leave 3.
    const std::size_t arrived = BytesArrived(chunk.start, chunk.bytes.size(), chunk.rate, now);
    return arrived > chunk.taken ? arrived - chunk.taken : 0;
}

// One chunk per read at most, so a split reply reaches the host in its pieces
// however late the host reads, and two replies never share a read.
std::size_t BoardSim::CopyDue(std::uint8_t* buffer, std::size_t capacity, Clock::time_point now) {
    if (output_.empty()) return 0;
    Chunk& chunk = output_.front();
    const std::size_t n = std::min(capacity, Readable(chunk, now));
    if (n == 0) return 0;
    std::memcpy(buffer, chunk.bytes.data() + chunk.taken, n);
    chunk.taken += n;
    // A chunk leaves the queue as soon as it is used up, so the front one still has a byte to
    // give, which NextTimeLocked relies on when it asks for taken + 1.
    if (chunk.taken == chunk.bytes.size()) output_.pop_front();
    return n;
}

int BoardSim::HostRead(std::uint8_t* buffer, std::size_t capacity, Clock::time_point deadline,
                       const std::function<bool()>& interrupted) {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!plugged_) return kReadGone;
        // Runs with the simulator's lock held, so the callback must not call back into this
        // object.
        if (interrupted && interrupted()) return kReadInterrupted;
        const Clock::time_point now = Clock::now();
        if (capacity == 0) return kReadTimeout;
        // Tried before the deadline check, so bytes already due are returned even when the
        // deadline has passed.
        if (const std::size_t n = CopyDue(buffer, capacity, now); n > 0) return static_cast<int>(n);
        if (now >= deadline) return kReadTimeout;
        const auto next = NextTimeLocked();
        // Sleeps until the next bytes are due or the deadline, whichever is sooner; with nothing
        // queued, a notification from HostWrite, Unplug or WakeReaders ends the wait early.
        outputReady_.wait_until(lock, next ? std::min(deadline, *next) : deadline);
    }
}

// A long paced reply is handed over in slices, as a USB serial bridge sends
// its packets, and its last byte at the moment it arrives.
std::optional<Clock::time_point> BoardSim::NextTimeLocked(bool* chunkEnd) const {
    constexpr auto kDeliverySlice = std::chrono::milliseconds(1);
    if (output_.empty()) return std::nullopt;
    const Chunk& chunk = output_.front();
    const Clock::time_point end = chunk.start + LineTime(chunk.bytes.size(), chunk.rate);
    const Clock::time_point slice = chunk.start + LineTime(chunk.taken + 1, chunk.rate) + kDeliverySlice;
    // Left unwritten when nothing is queued, so a caller may read it only if a time was returned.
    if (chunkEnd) *chunkEnd = end <= slice;
    return std::min(end, slice);
}

std::optional<Clock::time_point> BoardSim::NextOutputTime(bool* chunkEnd) const {
    std::lock_guard lock(mutex_);
    return NextTimeLocked(chunkEnd);
}

std::vector<std::uint8_t> BoardSim::TakeDueOutput(Clock::time_point now) {
    std::vector<std::uint8_t> out;
    std::lock_guard lock(mutex_);
    // Unlike HostRead, this joins the due bytes of several chunks. It stops at the first one not
    // fully arrived, so that later bytes cannot overtake it.
    while (!output_.empty()) {
        Chunk& chunk = output_.front();
        const auto from = chunk.bytes.begin() + static_cast<std::ptrdiff_t>(chunk.taken);
        const std::size_t n = Readable(chunk, now);
        out.insert(out.end(), from, from + static_cast<std::ptrdiff_t>(n));
        chunk.taken += n;
        if (chunk.taken < chunk.bytes.size()) break;
        output_.pop_front();
    }
    return out;
}

void BoardSim::PurgeOutput() {
    std::lock_guard lock(mutex_);
    output_.clear();
    // Frees the paced line at once; otherwise the next reply would wait for bytes that were just
    // discarded.
    outputFree_ = {};
}

// Taking the lock once, even with nothing to change, closes a gap: a reader that has just found
// interrupted() false holds it until it sleeps, so the notification cannot fall between the two.
void BoardSim::WakeReaders() {
    { std::lock_guard lock(mutex_); }
    outputReady_.notify_all();
}

void BoardSim::HostSetRts(bool level) {
    std::lock_guard lock(mutex_);
    // The line starts asserted and repeated levels are dropped, so a recorded rise has a fall
    // before it. RtsPulses can therefore count rises alone.
    if (!plugged_ || level == rts_) return;
    rts_ = level;
    rtsEdges_.push_back(RtsEdge{level, Clock::now()});
    if (level) model_.ResetBoard();
}

std::vector<RtsEdge> BoardSim::RtsEdges() const {
    std::lock_guard lock(mutex_);
    return rtsEdges_;
}

std::size_t BoardSim::RtsPulses() const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(
        std::count_if(rtsEdges_.begin(), rtsEdges_.end(), [](const RtsEdge& edge) { return edge.level; }));
}

bool BoardSim::Plugged() const {
    std::lock_guard lock(mutex_);
    return plugged_;
}

void BoardSim::Unplug() {
    std::function<void()> listener;
    {
        std::lock_guard lock(mutex_);
        // The listener is taken only on a real change, so unplugging twice reports once.
        if (plugged_) listener = unplugListener_;
        plugged_ = false;
        output_.clear();
        parser_.Reset();
    }
    outputReady_.notify_all();
    if (listener) listener();
}

// Replugging ends the board context and any unfinished item and restarts the k-th send counts, but
// faults, listening rates, the frame record and the RTS level carry over.
void BoardSim::Plug() {
    std::lock_guard lock(mutex_);
    plugged_ = true;
    model_.Chip().hx.boardContext = false;
    model_.Chip().hx.session = BoardItemSession{};
    parser_.Reset();
    sendsSeen_.clear();
    inputFree_ = {};
    outputFree_ = {};
}

void BoardSim::SetUnplugListener(std::function<void()> listener) {
    std::lock_guard lock(mutex_);
    unplugListener_ = std::move(listener);
}

BoardSim::LineTotals BoardSim::Totals() const {
    std::lock_guard lock(mutex_);
    return totals_;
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

// Counts only frames still in the record, including ones the board did not hear or whose checksum
// failed.
std::size_t BoardSim::ReceivedCount(std::uint16_t command) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count_if(received_.begin(), received_.end(),
                                                  [&](const ReceivedFrame& f) { return f.command == command; }));
}

// The running total is kept, so ReceivedTotal does not fall back to zero.
void BoardSim::ClearReceived() {
    std::lock_guard lock(mutex_);
    received_.clear();
}

} // namespace dmwsim
