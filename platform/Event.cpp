#include "platform/Event.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>

namespace platform {
namespace {

// One lock for the state of every event: a wait-all must test and consume
// several events atomically, which per-event locks could only do with a lock
// order. Each wait still sleeps on its own condition variable, so Set() wakes
// only the waits that watch that event.
std::mutex& EventsLock()
{
    static std::mutex lock;
    return lock;
}

using Clock = std::chrono::steady_clock;

using Deadline = std::optional<Clock::time_point>;

Deadline DeadlineAfter(int timeoutMs)
{
    if (timeoutMs < 0)
        return std::nullopt;
    return Clock::now() + std::chrono::milliseconds(timeoutMs);
}

} // namespace

// One wait on a set of events: registers its condition variable with each
// event while it sleeps, and with the stop token, so either can wake it.
class EventWaiter {
public:
    explicit EventWaiter(std::span<Event* const> events) : events_(events) {}

    using Ready = int (*)(std::span<Event* const>);

    // Runs `ready` (under the events lock) until it reports success, the
    // deadline passes or a stop is requested.
    int Run(const Deadline& deadline, const std::stop_token& stop, Ready ready)
    {
        // Built before the lock is taken: its callback may run at once in
        // this thread when the stop was already requested, and it takes the
        // lock itself. It is destroyed after the lock is released, because
        // its destructor waits for a callback that runs on another thread.
        std::stop_callback onStop(stop, [this] { WakeForStop(); });
        std::unique_lock lock(EventsLock());
        Register();
        const int result = Loop(lock, deadline, ready);
        Unregister();
        return result;
    }

    // Called under the events lock only.
    static bool Consume(Event& e)
    {
        if (!e.set_)
            return false;
        if (!e.manual_)
            e.set_ = false;
        return true;
    }
    static bool IsSignalled(const Event& e) { return e.set_; }

private:
    int Loop(std::unique_lock<std::mutex>& lock, const Deadline& deadline, Ready ready)
    {
        for (;;) {
            if (stopped_)
                return kWaitStopped;
            const int index = ready(events_);
            if (index >= 0)
                return index;
            if (!deadline) {
                wake_.wait(lock);
            } else if (wake_.wait_until(lock, *deadline) == std::cv_status::timeout) {
                if (stopped_)
                    return kWaitStopped;
                const int last = ready(events_);
                return last >= 0 ? last : kWaitTimeout;
            }
        }
    }

    void WakeForStop()
    {
        std::lock_guard lock(EventsLock());
        stopped_ = true;
        wake_.notify_all();
    }

    void Register()
    {
        for (Event* event : events_)
            if (event)
                event->waiters_.push_back(&wake_);
    }

    void Unregister()
    {
        for (Event* event : events_) {
            if (!event)
                continue;
            auto& list = event->waiters_;
            // Only one entry: the same event may appear twice in the list.
            if (auto it = std::find(list.begin(), list.end(), &wake_); it != list.end())
                list.erase(it);
        }
    }

    std::span<Event* const> events_;
    std::condition_variable wake_;
    bool stopped_ = false;  // guarded by the events lock
};

namespace {

// Ready test of a wait-any: the lowest signalled index, consuming only it.
int TakeFirstSignalled(std::span<Event* const> events)
{
    for (std::size_t i = 0; i < events.size(); ++i)
        if (events[i] && EventWaiter::Consume(*events[i]))
            return static_cast<int>(i);
    return -1;
}

// Ready test of a wait-all: all signalled now, then all consumed together.
int TakeAllSignalled(std::span<Event* const> events)
{
    for (Event* e : events)
        if (!EventWaiter::IsSignalled(*e))
            return -1;
    for (Event* e : events)
        EventWaiter::Consume(*e);
    return 0;
}

} // namespace

Event::Event(bool manualReset, bool initiallySet) : manual_(manualReset), set_(initiallySet) {}

Event::~Event()
{
    // A wait on a destroyed event is a caller's error; at least leave no
    // dangling entries for a Set() that can no longer happen.
    std::lock_guard lock(EventsLock());
    waiters_.clear();
}

void Event::Set()
{
    std::lock_guard lock(EventsLock());
    set_ = true;
    for (std::condition_variable* waiter : waiters_)
        waiter->notify_all();
}

void Event::Reset()
{
    std::lock_guard lock(EventsLock());
    set_ = false;
}

bool Event::IsSet() const
{
    std::lock_guard lock(EventsLock());
    return set_;
}

bool Event::IsManualReset() const
{
    return manual_;
}

bool Event::Wait(int timeoutMs, std::stop_token stop)
{
    Event* const self[] = {this};
    return WaitAny(self, timeoutMs, std::move(stop)) == 0;
}

namespace {

int WaitFirst(std::span<Event* const> events, const Deadline& deadline, const std::stop_token& stop)
{
    if (events.empty())
        return kWaitTimeout;
    EventWaiter waiter(events);
    return waiter.Run(deadline, stop, TakeFirstSignalled);
}

} // namespace

int WaitAny(std::span<Event* const> events, int timeoutMs, std::stop_token stop)
{
    return WaitFirst(events, DeadlineAfter(timeoutMs), stop);
}

int WaitAnyUntil(std::span<Event* const> events, Clock::time_point deadline, std::stop_token stop)
{
    return WaitFirst(events, deadline == Clock::time_point::max() ? Deadline{} : Deadline{deadline}, stop);
}

bool WaitAll(std::span<Event* const> events, int timeoutMs, std::stop_token stop)
{
    if (events.empty() || std::find(events.begin(), events.end(), nullptr) != events.end())
        return false;
    EventWaiter waiter(events);
    return waiter.Run(DeadlineAfter(timeoutMs), stop, TakeAllSignalled) == 0;
}

} // namespace platform
