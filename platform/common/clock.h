// Time for every time-out and interval: a monotonic clock for deadlines, the
// wall clock for what users see and files record, and waits on a condition
// variable that end by a condition or a deadline. Code takes a Clock&; tests
// hand in a TestClock and move its time themselves, so no test waits for
// real time to pass. Safe for concurrent use.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>
#include <type_traits>
#include <vector>

namespace ax::platform {

class Clock {
public:
    using Duration = std::chrono::steady_clock::duration;
    using TimePoint = std::chrono::steady_clock::time_point;
    using WallTime = std::chrono::system_clock::time_point;

    virtual ~Clock() = default;

    // The process's real clock.
    static Clock& System();

    // Monotonic time: only differences mean anything.
    virtual TimePoint Now() const;
    // Calendar time.
    virtual WallTime WallNow() const;
    // Calendar time in whole seconds since 1970 (what time() gives).
    std::time_t WallSeconds() const { return std::chrono::system_clock::to_time_t(WallNow()); }

    // Waits on cv (lock held, as for cv.wait) until pred() holds or Now()
    // reaches deadline. Returns pred()'s last value: true when the condition
    // came, false on the time-out. Lock is std::unique_lock of any mutex; cv
    // is std::condition_variable (std::mutex only) or std::condition_variable_any.
    template <class Lock, class CondVar, class Pred>
    bool WaitUntil(Lock& lock, CondVar& cv, TimePoint deadline, Pred pred);
    template <class Lock, class CondVar, class Pred>
    bool WaitFor(Lock& lock, CondVar& cv, Duration timeout, Pred pred) {
        return WaitUntil(lock, cv, Now() + timeout, std::move(pred));
    }
    // Pauses the calling thread for d of this clock's time.
    virtual void SleepFor(Duration d);

protected:
    // A thread blocked in WaitUntil on a clock whose time a test moves; wake
    // takes the waiter's mutex and notifies its condition variable.
    struct Waiter {
        std::function<void()> wake;
        uint64_t pass = 0;
    };
    // True when waits must be woken by the clock instead of timing out by
    // themselves.
    virtual bool Manual() const { return false; }
    // Registers w for wake-ups unless deadline has passed (false then).
    virtual bool Arm(Waiter& w, TimePoint deadline) { return false; }
    // Unregisters w once no wake-up of it is under way.
    virtual void Disarm(Waiter& w) {}
};

// A clock that stands still until the test advances it. Waits on it end only
// by their condition or by Advance/SetWallTime moving time past their
// deadline. Advance and SetWallTime take each waiter's mutex to wake it: call
// them without holding a mutex that a waiter waits with.
class TestClock : public Clock {
public:
    // Monotonic time starts at an arbitrary fixed point, wall time at
    // wallSeconds (default 2026-01-01 00:00:00 UTC).
    explicit TestClock(std::time_t wallSeconds = 1767225600);

    TimePoint Now() const override;
    WallTime WallNow() const override;
    void SleepFor(Duration d) override;

    // Moves both clocks forward by d and wakes every waiter so that those
    // whose deadline has come return.
    void Advance(Duration d);
    // Sets the wall clock alone, as an administrator's clock change does;
    // monotonic time and deadlines stay.
    void SetWallTime(WallTime t);
    // Blocks until at least n threads are waiting on this clock, so that a
    // test advances time only once the code under test is waiting for it.
    void AwaitWaiters(size_t n);
    // How many threads are waiting on this clock now.
    size_t WaiterCount() const;

protected:
    bool Manual() const override { return true; }
    bool Arm(Waiter& w, TimePoint deadline) override;
    void Disarm(Waiter& w) override;

private:
    void WakeAll();

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    TimePoint now_;
    WallTime wall_;
    std::vector<Waiter*> waiters_;
    Waiter* waking_ = nullptr;
    uint64_t pass_ = 0;
};

template <class Lock, class CondVar, class Pred>
bool Clock::WaitUntil(Lock& lock, CondVar& cv, TimePoint deadline, Pred pred) {
    if (!Manual()) return cv.wait_until(lock, deadline, std::move(pred));
    Waiter w;
    auto* mutex = lock.mutex();
    w.wake = [mutex, &cv] {
        std::lock_guard<std::remove_pointer_t<decltype(mutex)>> hold(*mutex);
        cv.notify_all();
    };
    while (!pred()) {
        // Registered while the lock is held: a wake-up cannot slip in between
        // the deadline check and the wait, because it needs the lock.
        if (!Arm(w, deadline)) return false;
        cv.wait(lock);
        // The waker may be about to take the lock for this waiter.
        lock.unlock();
        Disarm(w);
        lock.lock();
    }
    return true;
}

}  // namespace ax::platform
