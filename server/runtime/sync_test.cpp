#include "server/runtime/sync.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

class SyncTest : public ::testing::Test {
protected:
    ax::platform::TestClock clock_;
};

TEST_F(SyncTest, AHeldManagerDoesNotLockTwiceAndOneReleaseFreesTheMutex) {
    CAXMutex mutex(&clock_);
    CAXMutexMgr holder(&mutex);
    ASSERT_TRUE(holder.GetLock(1000));
    EXPECT_TRUE(holder.GetLock(1000));
    holder.Release();
    bool other = false;
    std::thread([&] { other = mutex.Lock(0); }).join();
    EXPECT_TRUE(other) << "one Release undid the one lock";
    CAXMutexMgr none(nullptr);
    EXPECT_FALSE(none.GetLock(1000));
}

TEST_F(SyncTest, TheOwnerLocksAgainAndOthersTimeOutOnTheClock) {
    CAXMutex mutex(&clock_);
    ASSERT_TRUE(mutex.Lock(0));
    ASSERT_TRUE(mutex.Lock(0));
    bool got = true;
    std::thread other([&] { got = mutex.Lock(25000); });
    clock_.AwaitWaiters(1);
    clock_.Advance(25s);
    other.join();
    EXPECT_FALSE(got);
    EXPECT_TRUE(mutex.Unlock());
    EXPECT_TRUE(mutex.Unlock());
    EXPECT_FALSE(mutex.Unlock()) << "not owned any more";
}

TEST_F(SyncTest, AConditionWaiterGetsTheSignalOrTimesOut) {
    CAXConditionMutex cond(&clock_);
    uint32_t result = 99;
    std::thread waiter([&] {
        cond.Lock();
        result = cond.WaitForCondition(10000);
        cond.Unlock();
    });
    clock_.AwaitWaiters(1);
    // The waiter let the mutex go while it waits.
    ASSERT_TRUE(cond.Lock(0));
    cond.Signal();
    cond.Unlock();
    waiter.join();
    EXPECT_EQ(result, kWaitSignalled);

    std::thread late([&] {
        cond.Lock();
        result = cond.WaitForCondition(10000);
        cond.Unlock();
    });
    clock_.AwaitWaiters(1);
    clock_.Advance(10s);
    late.join();
    EXPECT_EQ(result, kWaitTimedOut);
}

}  // namespace
