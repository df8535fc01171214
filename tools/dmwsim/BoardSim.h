#pragma once
// One simulated board port as its serial line sees it: the board model behind
// a frame parser, the rates it listens at, per-command faults, the record of
// received frames and a queue of timed reply chunks. Thread safe: a host
// writes and reads from any threads.
//
// With pacing on, the line runs like a real UART at the host's line rate in
// both directions: a request counts as received when its last byte has
// crossed the line (its record time; bytes written back to back queue up),
// its reply leaves no sooner, and the reply's bytes become readable one byte
// time after another. The board works out its answer as soon as the bytes
// are written, so that a paced line costs one wake-up per reply; only the
// host's view of time is paced. Off by default, so that tests which do not
// care about time run fast.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "tools/dmwsim/BoardModel.h"
#include "tools/dmwsim/Fault.h"
#include "tools/dmwsim/LineTiming.h"
#include "tools/dmwsim/SimFrame.h"

namespace dmwsim {

struct ReceivedFrame {
    std::uint16_t command = 0;
    std::vector<std::uint8_t> payload;
    Clock::time_point time;
    std::uint32_t lineRate = 0;
    bool heard = false;        // the line ran at a rate the board listens at
    bool checksumOk = false;
};

// A change of the RTS line as the host drove it.
struct RtsEdge {
    bool level = false;        // the line's new state (true: asserted)
    Clock::time_point time;
};

// Read results, as IPortIo reports them.
inline constexpr int kReadTimeout = 0;
inline constexpr int kReadInterrupted = -2;
inline constexpr int kReadGone = -1;

class BoardSim {
public:
    static constexpr std::uint32_t kDefaultRate = 115200;

    explicit BoardSim(ChipState chip = DefaultChip(0));

    void SetListenRates(std::set<std::uint32_t> rates);
    std::set<std::uint32_t> ListenRates() const;

    void SetFault(std::uint16_t command, const Fault& fault);
    void ClearFault(std::uint16_t command);
    void ClearFaults();
    std::map<std::uint16_t, Fault> Faults() const;

    // Applies to the bytes written from now on.
    void SetPacing(bool on);
    bool Pacing() const;

    // Bytes the host sent while its line ran at lineRate.
    void HostWrite(std::span<const std::uint8_t> bytes, std::uint32_t lineRate);
    // Reply bytes that are due, waiting until deadline for the first one.
    // kReadTimeout, kReadInterrupted when interrupted() turned true, kReadGone
    // when the board is unplugged.
    int HostRead(std::uint8_t* buffer, std::size_t capacity, Clock::time_point deadline,
                 const std::function<bool()>& interrupted);
    // For a transport with its own loop: when reply bytes next become
    // readable (chunkEnd, when given, tells whether that time completes a
    // chunk of reply bytes), and the reply bytes readable by now.
    std::optional<Clock::time_point> NextOutputTime(bool* chunkEnd = nullptr) const;
    std::vector<std::uint8_t> TakeDueOutput(Clock::time_point now);
    void PurgeOutput();
    void WakeReaders();

    // The host drives RTS (asserted while the port is open). A rise after a
    // fall resets the board (BoardModel::ResetBoard). Only changes of the
    // line are recorded; ignored while unplugged.
    void HostSetRts(bool level);
    std::vector<RtsEdge> RtsEdges() const;
    // Resets seen: rises of the line after a fall.
    std::size_t RtsPulses() const;

    bool Plugged() const;
    void Unplug();
    void Plug();
    // Called, without the simulator's lock, whenever the board goes from
    // plugged to unplugged (by Unplug() or by an unplug fault).
    void SetUnplugListener(std::function<void()> listener);

    // Bytes that crossed the line since the board was made, both ways
    // (replies counted when queued).
    struct LineTotals {
        std::uint64_t received = 0;
        std::uint64_t sent = 0;
    };
    LineTotals Totals() const;

    std::vector<ReceivedFrame> Received() const;
    std::size_t ReceivedCount(std::uint16_t command) const;
    // Frames received since the start, including those the record let go.
    std::size_t ReceivedTotal() const;
    void ClearReceived();
    // Keeps only the latest frames in the record (0: all), so a board that
    // runs for hours does not grow without bound.
    void SetRecordLimit(std::size_t frames);

    // Direct access to the model's state, under the simulator's lock.
    template <class F>
    auto WithChip(F&& f) {
        std::lock_guard lock(mutex_);
        return f(model_.Chip());
    }

private:
    // Reply bytes on the line: the first bit leaves at start; rate 0 makes
    // them all readable at start.
    struct Chunk {
        std::vector<std::uint8_t> bytes;
        std::size_t taken = 0;
        Clock::time_point start;
        std::uint32_t rate = 0;
    };

    // frameEnd: when a frame ends, given the bytes the parser holds behind it.
    std::function<void()> Feed(std::span<const std::uint8_t> bytes, std::uint32_t lineRate,
                               const std::function<Clock::time_point(std::size_t)>& frameEnd);
    std::size_t Readable(const Chunk& chunk, Clock::time_point now) const;
    std::optional<Clock::time_point> NextTimeLocked(bool* chunkEnd = nullptr) const;
    void OnFrame(const DecodedFrame& frame, Clock::time_point now, bool& unplugged);
    std::optional<Fault> ConsultFault(std::uint16_t command);
    bool PassesKth(std::uint16_t command, const Fault& fault);
    void Queue(std::vector<std::uint8_t> frame, const Fault& fault, Clock::time_point now);
    std::size_t CopyDue(std::uint8_t* buffer, std::size_t capacity, Clock::time_point now);

    mutable std::mutex mutex_;
    std::condition_variable outputReady_;
    BoardModel model_;
    FrameParser parser_;
    std::uint32_t parserRate_ = 0;
    std::set<std::uint32_t> rates_{kDefaultRate};
    std::map<std::uint16_t, Fault> faults_;
    std::map<std::uint16_t, int> sendsSeen_;
    std::deque<ReceivedFrame> received_;
    std::size_t receivedTotal_ = 0;
    std::size_t recordLimit_ = 0;
    LineTotals totals_;
    std::deque<Chunk> output_;
    Clock::time_point outputFree_{};   // when each direction of a paced line is free
    Clock::time_point inputFree_{};
    bool pacing_ = false;
    bool plugged_ = true;
    bool rts_ = true;
    std::vector<RtsEdge> rtsEdges_;
    std::function<void()> unplugListener_;
};

} // namespace dmwsim
