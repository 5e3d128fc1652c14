/*
 * The real clock forwards to the standard library, while the test clock keeps its own monotonic
 * and wall times, with a list of waiters, under one mutex. A wait enters that list through Arm and
 * leaves it through Disarm. Moving time stores the new values first, then runs a wake pass, so a
 * woken thread that arms again is judged against the new time.
 */
#include "platform/common/clock.h"

#include <algorithm>
#include <thread>

namespace ax::platform {

Clock& Clock::System() {
    static Clock system;
    return system;
}

Clock::TimePoint Clock::Now() const {
    return std::chrono::steady_clock::now();
}

Clock::WallTime Clock::WallNow() const {
    return std::chrono::system_clock::now();
}

void Clock::SleepFor(Duration d) {
    std::this_thread::sleep_for(d);
}

TestClock::TestClock(std::time_t wallSeconds)
    : now_(TimePoint() + std::chrono::hours(1)), wall_(std::chrono::system_clock::from_time_t(wallSeconds)) {}

Clock::TimePoint TestClock::Now() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return now_;
}

Clock::WallTime TestClock::WallNow() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return wall_;
}

// The mutex and condition variable are local and the predicate stays false, so only reaching the
// deadline ends the sleep.
void TestClock::SleepFor(Duration d) {
    std::mutex m;
    std::condition_variable cv;
    std::unique_lock<std::mutex> lock(m);
    WaitFor(lock, cv, d, [] { return false; });
}

void TestClock::Advance(Duration d) {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        now_ += d;
        wall_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(d);
    }
    WakeAll();
}

void TestClock::SetWallTime(WallTime t) {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        wall_ = t;
    }
    WakeAll();
}

void TestClock::WakeAll() {
    std::unique_lock<std::mutex> lock(mutex_);
    const uint64_t pass = ++pass_;
    for (;;) {
        // Waiters come and go while their wake-up runs unlocked; each one
        // registered now is woken once in this pass.
        auto next = std::find_if(waiters_.begin(), waiters_.end(), [&](Waiter* w) { return w->pass < pass; });
        if (next == waiters_.end()) break;
        Waiter* w = *next;
        w->pass = pass;
        waking_ = w;
        // The wake-up takes the waiter's mutex, which another thread may hold while it waits for
        // mutex_ in Arm; keeping mutex_ here would deadlock.
        lock.unlock();
        w->wake();
        lock.lock();
        waking_ = nullptr;
        changed_.notify_all();
    }
}

bool TestClock::Arm(Waiter& w, TimePoint deadline) {
    std::lock_guard<std::mutex> hold(mutex_);
    if (now_ >= deadline) return false;
    // Starting at the current pass keeps a waiter that arms during a wake pass from being woken
    // again by it.
    w.pass = pass_;
    waiters_.push_back(&w);
    changed_.notify_all();
    return true;
}

void TestClock::Disarm(Waiter& w) {
    std::unique_lock<std::mutex> lock(mutex_);
    // A running wake-up still uses w, which lives on the waiting thread's stack, so removal holds
    // off while waking_ points at it.
    changed_.wait(lock, [&] { return waking_ != &w; });
    waiters_.erase(std::remove(waiters_.begin(), waiters_.end(), &w), waiters_.end());
}

void TestClock::AwaitWaiters(size_t n) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return waiters_.size() >= n; });
}

size_t TestClock::WaiterCount() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return waiters_.size();
}

}  // namespace ax::platform
