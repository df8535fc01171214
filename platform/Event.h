#pragma once
// Events with Windows semantics on a mutex and condition variable.
// Auto-reset events are consumed by the wait that returns them; manual-reset
// events stay set until Reset().
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <span>
#include <stop_token>
#include <vector>

namespace platform {

inline constexpr int kInfinite = -1;      // wait without a time-out
inline constexpr int kWaitTimeout = -1;   // WaitAny: nothing signalled in time
inline constexpr int kWaitStopped = -2;   // WaitAny: the stop token was triggered

class Event {
public:
    explicit Event(bool manualReset = false, bool initiallySet = false);
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    bool IsSet() const;
    bool IsManualReset() const;

    // True when the event was signalled within timeoutMs (kInfinite waits for
    // ever); an auto-reset event is consumed. False on time-out or when the
    // stop token is triggered.
    bool Wait(int timeoutMs = kInfinite, std::stop_token stop = {});

private:
    friend class EventWaiter;
    // Guarded by the one lock that all events share, so that a wait-all can
    // see and consume several events in one step.
    const bool manual_;
    bool set_;
    // Condition variables of the waits that currently watch this event; Set()
    // wakes only these.
    std::vector<std::condition_variable*> waiters_;
};

// Waits until one of the events is signalled: returns the lowest signalled
// index and consumes only that event (when auto-reset). kWaitTimeout on
// time-out (at once for an empty list), kWaitStopped when the stop token was
// triggered. A stop request wins over signalled events, so a thread that is
// being stopped consumes nothing. Null entries are never signalled.
int WaitAny(std::span<Event* const> events, int timeoutMs, std::stop_token stop = {});
// The same with an absolute deadline, for waits finer than a millisecond;
// time_point::max() waits for ever.
int WaitAnyUntil(std::span<Event* const> events, std::chrono::steady_clock::time_point deadline,
                 std::stop_token stop = {});

// Waits until all events are signalled at the same moment and consumes the
// auto-reset ones together; nothing is consumed otherwise. False on time-out
// or stop, and at once for an empty list or one with a null entry.
bool WaitAll(std::span<Event* const> events, int timeoutMs, std::stop_token stop = {});

} // namespace platform
