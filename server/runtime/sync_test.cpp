#include "server/runtime/sync.h"

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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

// A long holder (a writer waiting for readers) with a reader and a second
// writer queued behind it: when it lets go, the reader that came first goes
// first, and a waiter that gives up leaves the queue for those behind it.
// (An ordinary mutex goes to whichever waiter runs first.)
TEST_F(SyncTest, WaitersTakeAFairMutexInTheOrderTheyCame) {
    CAXMutex mutex(&clock_, true);
    ASSERT_TRUE(mutex.Lock(0));
    std::mutex orderMutex;
    std::vector<std::string> order;
    auto waiter = [&](const char* name, uint32_t timeoutMs) {
        return std::thread([&, name, timeoutMs] {
            if (!mutex.Lock(timeoutMs)) {
                std::lock_guard<std::mutex> hold(orderMutex);
                order.push_back(std::string(name) + " gave up");
                return;
            }
            {
                std::lock_guard<std::mutex> hold(orderMutex);
                order.push_back(name);
            }
            mutex.Unlock();
        });
    };
    auto queueOf = [&](size_t n) {
        while (mutex.WaitingCount() < n) std::this_thread::yield();
    };
    std::thread writer = waiter("writer", kWaitForever);
    queueOf(1);
    std::thread impatient = waiter("impatient", 1000);
    queueOf(2);
    std::thread reader = waiter("reader", kWaitForever);
    queueOf(3);
    std::thread later = waiter("later writer", kWaitForever);
    queueOf(4);
    // A free mutex does not go to a newcomer while others wait.
    bool barged = true;
    std::thread([&] { barged = mutex.Lock(0); }).join();
    EXPECT_FALSE(barged);

    clock_.AwaitWaiters(1);
    clock_.Advance(std::chrono::seconds(1));
    impatient.join();
    mutex.Unlock();
    writer.join();
    reader.join();
    later.join();
    EXPECT_EQ(order, (std::vector<std::string>{"impatient gave up", "writer", "reader", "later writer"}));
}

}  // namespace
