/*
 * These tests drive waits on a clock moved by hand, then check the real clock briefly. A worker
 * thread blocks in WaitFor, and the test waits until it is registered before it advances time or
 * signals. The future then carries the wait's result back: true for the condition, false for the
 * time-out.
 */
#include "platform/common/clock.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace ax::platform {
namespace {

using namespace std::chrono_literals;

TEST(ClockTest, TestClockMovesOnlyWhenAdvanced) {
    TestClock clock(1000);
    const auto start = clock.Now();
    EXPECT_EQ(clock.WallSeconds(), 1000);
    EXPECT_EQ(clock.Now(), start);
    clock.Advance(90s);
    EXPECT_EQ(clock.Now() - start, 90s);
    EXPECT_EQ(clock.WallSeconds(), 1090);
    // A clock change moves the calendar, never the deadlines.
    clock.SetWallTime(std::chrono::system_clock::from_time_t(500));
    EXPECT_EQ(clock.WallSeconds(), 500);
    EXPECT_EQ(clock.Now() - start, 90s);
}

// A worker that waits on its own mutex and condition variable, as server code does.
struct Waiting {
    std::mutex m;
    std::condition_variable cv;
    bool ready = false;

    // The worker uses this object's mutex, condition variable and flag, so the object must outlive
    // the wait.
    std::future<bool> Start(Clock& clock, Clock::Duration timeout) {
        return std::async(std::launch::async, [this, &clock, timeout] {
            std::unique_lock<std::mutex> lock(m);
            return clock.WaitFor(lock, cv, timeout, [this] { return ready; });
        });
    }
    void Signal() {
        {
            // Setting the flag under m means the worker sees it either in its predicate check or
            // after the notification; without the lock, the change could fall between check and
            // wait and be missed.
            std::lock_guard<std::mutex> hold(m);
            ready = true;
        }
        cv.notify_all();
    }
};

TEST(ClockTest, AWaitTimesOutExactlyWhenTheTestClockPassesItsDeadline) {
    TestClock clock;
    Waiting w;
    const auto start = clock.Now();
    auto result = w.Start(clock, 30s);
    // The worker computes its deadline from Now() in its own thread. Advancing before it has
    // registered could put that deadline later than start plus 30 seconds and leave it waiting.
    clock.AwaitWaiters(1);
    clock.Advance(29s);
    // No second AwaitWaiters is needed: if the worker has not armed again after the first advance,
    // Arm finds 30 seconds reached and refuses, which ends the wait with false too.
    clock.Advance(1s);
    EXPECT_FALSE(result.get());
    EXPECT_EQ(clock.Now() - start, 30s);
    EXPECT_EQ(clock.WaiterCount(), 0u);
}

TEST(ClockTest, AWaitEndsByItsConditionWhileTheDeadlineIsAhead) {
    TestClock clock;
    Waiting w;
    auto result = w.Start(clock, 30s);
    clock.AwaitWaiters(1);
    // Time short of the deadline wakes the waiter, which must wait on.
    clock.Advance(29s);
    clock.AwaitWaiters(1);
    w.Signal();
    EXPECT_TRUE(result.get());
}

TEST(ClockTest, AConditionAlreadyTrueOrADeadlineAlreadyPastNeedsNoWait) {
    TestClock clock;
    std::mutex m;
    std::condition_variable cv;
    std::unique_lock<std::mutex> lock(m);
    EXPECT_TRUE(clock.WaitFor(lock, cv, 1h, [] { return true; }));
    // With a zero timeout the deadline equals Now(), and Arm already counts that as reached.
    EXPECT_FALSE(clock.WaitFor(lock, cv, 0s, [] { return false; }));
    EXPECT_FALSE(clock.WaitUntil(lock, cv, clock.Now() - 1s, [] { return false; }));
    EXPECT_TRUE(lock.owns_lock());
}

TEST(ClockTest, WaitersWithDifferentDeadlinesEndInDeadlineOrder) {
    TestClock clock;
    Waiting shortWait, longWait;
    auto shortResult = shortWait.Start(clock, 10s);
    auto longResult = longWait.Start(clock, 20s);
    clock.AwaitWaiters(2);
    clock.Advance(10s);
    // This get returns only after the short wait has unregistered, so the count of one awaited
    // next can only be the long wait.
    EXPECT_FALSE(shortResult.get());
    // The long wait re-armed for its remaining ten seconds.
    clock.AwaitWaiters(1);
    longWait.Signal();
    EXPECT_TRUE(longResult.get());
}

// The wake-up takes its guard type from the lock's own mutex, so the same wait code serves mutex
// types other than std::mutex.
TEST(ClockTest, ARecursiveMutexWaitsThroughConditionVariableAny) {
    TestClock clock;
    std::recursive_timed_mutex m;
    std::condition_variable_any cv;
    auto result = std::async(std::launch::async, [&] {
        std::unique_lock<std::recursive_timed_mutex> lock(m);
        return clock.WaitFor(lock, cv, 5s, [] { return false; });
    });
    clock.AwaitWaiters(1);
    clock.Advance(5s);
    EXPECT_FALSE(result.get());
}

TEST(ClockTest, SleepForEndsWhenTheTestClockHasMovedItsWholeLength) {
    TestClock clock;
    const auto start = clock.Now();
    auto woke = std::async(std::launch::async, [&] {
        clock.SleepFor(5s);
        return clock.Now() - start;
    });
    clock.AwaitWaiters(1);
    clock.Advance(4s);
    clock.Advance(1s);
    // Time stands still after the second advance, so the worker reads exactly 4 + 1 seconds
    // however late it runs.
    EXPECT_EQ(woke.get(), 5s);
}

TEST(ClockTest, TheSystemClockWaitsForTheConditionOrTheTimeOut) {
    Clock& clock = Clock::System();
    const auto first = clock.Now();
    EXPECT_LE(first, clock.Now());
    Waiting w;
    auto result = w.Start(clock, 24h);
    // The signal may come before the worker waits; the predicate is tested first, so the flag
    // still ends the wait.
    w.Signal();
    EXPECT_TRUE(result.get());
    std::mutex m;
    std::condition_variable cv;
    std::unique_lock<std::mutex> lock(m);
    EXPECT_FALSE(clock.WaitFor(lock, cv, 1ms, [] { return false; }));
}

}  // namespace
}  // namespace ax::platform
