/*
 * Checks the event type and the functions that wait on several events: who is woken, which signals
 * are consumed, and how time-outs and stop requests end a wait. An auto-reset event is cleared by
 * the wait it satisfies, while a manual-reset one stays set until Reset. Many tests use a zero
 * time-out to look at the state without blocking; the others let a helper thread act after a short
 * sleep.
 */
#include "platform/Event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using platform::Event;
using platform::kInfinite;
using platform::kWaitStopped;
using platform::kWaitTimeout;
using platform::WaitAll;
using platform::WaitAny;
using platform::WaitAnyUntil;
using namespace std::chrono_literals;

// Long enough that a waiter has gone to sleep before the test acts.
void LetWaiterSleep()
{
    std::this_thread::sleep_for(30ms);
}

// The two expected results tell the kinds apart: after one signal an auto-reset event gives true
// then false, a manual one true twice.
struct ResetCase {
    const char* name;
    bool manual;
    bool initiallySet;
    bool setBeforeWaits;
    bool firstWait;
    bool secondWait;
};

class EventResetTest : public ::testing::TestWithParam<ResetCase> {};

TEST_P(EventResetTest, ConsumesOnlyAutoResetEvents)
{
    const ResetCase& c = GetParam();
    Event event(c.manual, c.initiallySet);
    EXPECT_EQ(event.IsManualReset(), c.manual);
    if (c.setBeforeWaits)
        event.Set();
    EXPECT_EQ(event.Wait(0), c.firstWait);
    EXPECT_EQ(event.Wait(0), c.secondWait);
    // Needed for the manual cases, which are still set here; for the others it shows that
    // resetting an unset event is harmless.
    event.Reset();
    EXPECT_FALSE(event.Wait(0));
}

INSTANTIATE_TEST_SUITE_P(
    Semantics, EventResetTest,
    ::testing::Values(ResetCase{"AutoUnset", false, false, false, false, false},
                      ResetCase{"AutoInitiallySet", false, true, false, true, false},
                      ResetCase{"AutoSetBeforeWait", false, false, true, true, false},
                      ResetCase{"ManualUnset", true, false, false, false, false},
                      ResetCase{"ManualInitiallySet", true, true, false, true, true},
                      ResetCase{"ManualSetBeforeWait", true, false, true, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EventTest, WaitTimesOutAfterItsTimeout)
{
    Event event;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(event.Wait(40));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 40ms);
}

TEST(EventTest, SetFromAnotherThreadWakesAnEndlessWait)
{
    Event event;
    // Declared after the event, so the thread is joined before the event it uses is destroyed.
    std::jthread setter([&] {
        LetWaiterSleep();
        event.Set();
    });
    EXPECT_TRUE(event.Wait(kInfinite));
    // The woken wait consumed the signal, as the default event is auto-reset.
    EXPECT_FALSE(event.IsSet());
}

TEST(EventTest, EverySetOfAnAutoEventReleasesExactlyOneWaiter)
{
    constexpr int kWaiters = 8;
    Event event;
    std::atomic<int> released{0};
    std::vector<std::jthread> waiters;
    for (int i = 0; i < kWaiters; ++i)
        waiters.emplace_back([&] {
            if (event.Wait(5000))
                ++released;
        });
    for (int i = 0; i < kWaiters; ++i) {
        event.Set();
        // Setting an event that is already set adds nothing, so two quick calls could release just
        // one waiter. Waiting until the signal is taken makes 8 sets count as 8 releases.
        while (event.IsSet())
            std::this_thread::yield();
    }
    // Destroying the threads joins them, so the count is final when it is read.
    waiters.clear();
    EXPECT_EQ(released.load(), kWaiters);
}

TEST(EventStopTest, StopWakesAnEndlessWaitAtOnce)
{
    Event event;
    std::stop_source source;
    std::jthread stopper([&] {
        LetWaiterSleep();
        source.request_stop();
    });
    EXPECT_FALSE(event.Wait(kInfinite, source.get_token()));
}

TEST(EventStopTest, StopWinsOverASignalledEventAndConsumesNothing)
{
    // Auto-reset and already set, so a wait that looked at the event before the stop request would
    // succeed and clear it.
    Event event(false, true);
    std::stop_source source;
    source.request_stop();
    Event* const events[] = {&event};
    EXPECT_EQ(WaitAny(events, kInfinite, source.get_token()), kWaitStopped);
    EXPECT_FALSE(WaitAll(events, kInfinite, source.get_token()));
    EXPECT_TRUE(event.IsSet());
}

TEST(EventStopTest, StopWakesWaitAnyAndWaitAll)
{
    Event a, b;
    Event* const events[] = {&a, &b};
    std::stop_source source;
    // Both results start as a successful wait would leave them, so a waiter that never stored its
    // answer would be noticed.
    int anyResult = 0;
    bool allResult = true;
    std::jthread anyWaiter([&] { anyResult = WaitAny(events, kInfinite, source.get_token()); });
    std::jthread allWaiter([&] { allResult = WaitAll(events, kInfinite, source.get_token()); });
    LetWaiterSleep();
    source.request_stop();
    // The results are plain variables, so they may be read only after the joins.
    anyWaiter.join();
    allWaiter.join();
    EXPECT_EQ(anyResult, kWaitStopped);
    EXPECT_FALSE(allResult);
}

TEST(EventWaitAnyTest, ReturnsLowestSignalledIndexAndConsumesOnlyIt)
{
    Event a, b, c;
    Event* const events[] = {&a, &b, &c};
    b.Set();
    c.Set();
    // With entries 1 and 2 both set, the first call takes 1 and leaves 2 for the next; the third
    // finds nothing.
    EXPECT_EQ(WaitAny(events, 0), 1);
    EXPECT_TRUE(c.IsSet());
    EXPECT_EQ(WaitAny(events, 0), 2);
    EXPECT_EQ(WaitAny(events, 0), kWaitTimeout);
}

TEST(EventWaitAnyTest, LeavesASignalledManualEventSet)
{
    Event manual(true), later;
    Event* const events[] = {&manual, &later};
    manual.Set();
    later.Set();
    EXPECT_EQ(WaitAny(events, 0), 0);
    // The manual event at index 0 stays set and wins again, so the later event is never reached or
    // consumed.
    EXPECT_EQ(WaitAny(events, 0), 0);
    EXPECT_TRUE(later.IsSet());
}

TEST(EventWaitAnyTest, WakesForTheEventSetWhileWaiting)
{
    Event a, b;
    Event* const events[] = {&a, &b};
    std::jthread setter([&] {
        LetWaiterSleep();
        b.Set();
    });
    EXPECT_EQ(WaitAny(events, kInfinite), 1);
    EXPECT_FALSE(b.IsSet());
}

// A deadline: a signalled event is taken even when it has passed, none is a
// time-out at the deadline, and time_point::max() waits for ever.
TEST(EventWaitAnyTest, UntilADeadline)
{
    using Clock = std::chrono::steady_clock;
    Event a, b;
    Event* const events[] = {&a, &b};
    // A deadline already passed makes the call a plain poll: a time-out while nothing is set,
    // index 1 once b is.
    const auto past = Clock::now() - 1ms;
    EXPECT_EQ(WaitAnyUntil(events, past), kWaitTimeout);
    b.Set();
    EXPECT_EQ(WaitAnyUntil(events, past), 1);
    EXPECT_FALSE(b.IsSet());
    const auto start = Clock::now();
    EXPECT_EQ(WaitAnyUntil(events, start + 5ms), kWaitTimeout);
    EXPECT_GE(Clock::now() - start, 5ms);
    std::jthread setter([&] {
        LetWaiterSleep();
        a.Set();
    });
    EXPECT_EQ(WaitAnyUntil(events, Clock::time_point::max()), 0);
}

TEST(EventWaitAnyTest, EmptyListTimesOutAtOnce)
{
    // With no event that could ever wake it, an endless wait would hang, so even kInfinite returns
    // at once.
    EXPECT_EQ(WaitAny({}, kInfinite), kWaitTimeout);
}

TEST(EventWaitAllTest, ConsumesNothingUntilAllAreSet)
{
    Event a, b, manual(true);
    Event* const events[] = {&a, &b, &manual};
    a.Set();
    manual.Set();
    // The missing b makes the wait fail, and a must still be set afterwards: signals are taken
    // together or not at all.
    EXPECT_FALSE(WaitAll(events, 20));
    EXPECT_TRUE(a.IsSet());
    b.Set();
    EXPECT_TRUE(WaitAll(events, 0));
    EXPECT_FALSE(a.IsSet());
    EXPECT_FALSE(b.IsSet());
    EXPECT_TRUE(manual.IsSet());
}

TEST(EventWaitAllTest, AnEventStolenByAnotherWaiterKeepsTheWaitGoingWithoutConsuming)
{
    Event a, b;
    Event* const events[] = {&a, &b};
    std::atomic<bool> done{false};
    a.Set();
    std::jthread waiter([&] {
        EXPECT_TRUE(WaitAll(events, 5000));
        done = true;
    });
    LetWaiterSleep();
    // Succeeds only if the sleeping waiter has left a alone, although a was set before it began.
    ASSERT_TRUE(a.Wait(0));  // another thread takes a first
    b.Set();
    LetWaiterSleep();
    // b alone is not enough now that a is gone, so the waiter must look at both again and not
    // remember having seen a.
    EXPECT_FALSE(done.load());
    EXPECT_TRUE(b.IsSet());  // not taken while a was missing
    a.Set();
    waiter.join();
    EXPECT_TRUE(done.load());
    EXPECT_FALSE(a.IsSet());
    EXPECT_FALSE(b.IsSet());
}

TEST(EventWaitAllTest, RefusesEmptyAndNullEntries)
{
    // Manual and already set, so the null entry alone can be the reason for the refusal.
    Event a(true, true);
    Event* const withNull[] = {&a, nullptr};
    EXPECT_FALSE(WaitAll({}, 0));
    EXPECT_FALSE(WaitAll(withNull, 0));
}

} // namespace
