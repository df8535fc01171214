/*
 * Runs thread bodies through start, stop, join, restart and destruction and checks what each call
 * reports. Most bodies block on an Event: with the stop token passed to the wait, a stop request
 * ends them; without it, only Set does. That difference separates a stop that succeeds from one
 * that runs out of time.
 */
#include "platform/Worker.h"

#include "platform/Event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

using platform::Event;
using platform::kInfinite;
using platform::StoppableThread;

// A body that sleeps until it is asked to stop.
void WaitForStop(std::stop_token stop)
{
    Event never;
    never.Wait(kInfinite, stop);
}

TEST(StoppableThreadTest, StopEndsABodyThatObservesItsToken)
{
    StoppableThread thread;
    ASSERT_TRUE(thread.Start(WaitForStop));
    EXPECT_TRUE(thread.Running());
    EXPECT_TRUE(thread.Stop(5000));
    EXPECT_FALSE(thread.Running());
}

TEST(StoppableThreadTest, JoinTimesOutOnABodyThatIgnoresTheStopAndSucceedsLater)
{
    // Declared before the thread and so destroyed after it, because the body holds it by
    // reference.
    Event release;
    StoppableThread thread;
    ASSERT_TRUE(thread.Start([&](std::stop_token) { release.Wait(kInfinite); }));
    EXPECT_FALSE(thread.Stop(30));
    EXPECT_TRUE(thread.Running());
    EXPECT_TRUE(thread.Token().stop_requested());
    release.Set();
    EXPECT_TRUE(thread.Join());
    EXPECT_FALSE(thread.Running());
}

TEST(StoppableThreadTest, DestructorStopsAndJoins)
{
    // The body shares ownership, so the flag stays valid however long the thread runs.
    auto finished = std::make_shared<std::atomic<bool>>(false);
    {
        StoppableThread thread;
        thread.Start([finished](std::stop_token stop) {
            WaitForStop(stop);
            *finished = true;
        });
    }
    EXPECT_TRUE(finished->load());
}

TEST(StoppableThreadTest, StartsAgainOnlyAfterTheBodyHasReturned)
{
    StoppableThread thread;
    ASSERT_TRUE(thread.Start(WaitForStop));
    EXPECT_FALSE(thread.Start(WaitForStop));
    ASSERT_TRUE(thread.Stop());

    std::atomic<bool> secondRan{false};
    // Records whether this run got a fresh token; the stop requested of the first run must not
    // carry over.
    ASSERT_TRUE(thread.Start([&](std::stop_token stop) { secondRan = !stop.stop_requested(); }));
    EXPECT_TRUE(thread.Join());
    EXPECT_TRUE(secondRan.load());
}

TEST(StoppableThreadTest, JoinWithoutAThreadSucceeds)
{
    StoppableThread thread;
    EXPECT_FALSE(thread.Running());
    // With nothing to wait for, even a zero limit succeeds.
    EXPECT_TRUE(thread.Join(0));
    EXPECT_FALSE(thread.Start(nullptr));
}

} // namespace
