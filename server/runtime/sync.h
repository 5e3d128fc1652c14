// Locks of the server, all taken with a time-out in milliseconds measured on
// a Clock (tests hand in a TestClock): a recursive mutex, the scoped holder
// CAXMutexMgr, the wait/signal CAXConditionMutex and the list of read locks
// of one project cache with its clean-up. Safe for concurrent use (a
// CAXMutexMgr: one thread at a time, the thread that locked it).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/common/clock.h"

inline constexpr uint32_t kWaitForever = 0xFFFFFFFF;
// Results of CAXConditionMutex::WaitForCondition.
inline constexpr uint32_t kWaitSignalled = 0;
inline constexpr uint32_t kWaitTimedOut = 258;

// The operating system's id of the calling thread.
uint32_t CurrentThreadId();
// Whether the thread of that id still runs in this process.
bool ThreadRuns(uint32_t threadId);

// A mutex owned by the thread that locks it and lockable again by that thread.
// A fair mutex hands itself to its waiters in the order they came: one that
// waits is never passed by later ones, so a short hold (a reader adding its
// entry to a cache's list) queued behind a long one (a writer waiting for
// readers) comes next, not after every later writer. Others go to whichever
// waiter runs first, which costs less where every hold is short.
class CAXMutex {
public:
    explicit CAXMutex(ax::platform::Clock* clock = nullptr, bool fair = false);
    virtual ~CAXMutex() = default;
    // True when locked within timeoutMs (kWaitForever: without end).
    bool Lock(uint32_t timeoutMs = kWaitForever);
    // Undoes one Lock of the calling thread; false when it does not own the mutex.
    bool Unlock();
    ax::platform::Clock& GetClock() const { return *clock_; }
    // Threads waiting for the mutex now (for tests that line waiters up).
    size_t WaitingCount();
    // Whether the calling thread holds the mutex.
    bool HeldByCaller();

private:
    // A thread waiting for a fair mutex; woken alone when its turn comes.
    struct Waiter {
        std::condition_variable cv;
    };

    ax::platform::Clock* clock_;
    const bool fair_;
    std::mutex m_;
    std::condition_variable cv_;
    std::thread::id owner_;
    uint32_t depth_ = 0;
    // The waiting threads of a fair mutex, oldest first; the count of all.
    std::deque<Waiter*> queue_;
    size_t waiting_ = 0;
};

// A scoped holder of one mutex (which may be null).
class CAXMutexMgr {
public:
    explicit CAXMutexMgr(CAXMutex* mutex = nullptr) : mutex_(mutex) {}
    virtual ~CAXMutexMgr() { Release(); }
    CAXMutexMgr(const CAXMutexMgr&) = delete;
    CAXMutexMgr& operator=(const CAXMutexMgr&) = delete;
    // Locks once; true while held (a held manager does not lock again; one
    // without a mutex returns false).
    bool GetLock(uint32_t timeoutMs);
    void Release();
    // Points the holder at another mutex, releasing a different held one first.
    void SetMutex(CAXMutex* mutex);
    bool IsHeld() const { return held_; }

private:
    CAXMutex* mutex_;
    bool held_ = false;
};

// A mutex with an auto-reset event: a holder waits for a signal, letting the
// mutex go while it waits.
class CAXConditionMutex : public CAXMutex {
public:
    explicit CAXConditionMutex(ax::platform::Clock* clock = nullptr) : CAXMutex(clock) {}
    // Called with the mutex held: resets the event, unlocks, waits for the
    // event up to timeoutMs, locks again. kWaitSignalled or kWaitTimedOut.
    uint32_t WaitForCondition(uint32_t timeoutMs);
    // Sets the event; one waiter takes it.
    void Signal();

private:
    std::mutex eventMutex_;
    std::condition_variable eventCv_;
    bool signalled_ = false;
};

// The read locks held on one project cache: (thread id, time stamp) entries
// under the list's own mutex (5000 ms). Every read lock taken and released
// passes through it, so it is a plain futex-backed mutex, held briefly: many
// readers at once queue on it for microseconds.
class CNVTrackLocksByThreadIdList {
public:
    using WallTime = ax::platform::Clock::WallTime;
    explicit CNVTrackLocksByThreadIdList(ax::platform::Clock* clock = nullptr);
    virtual ~CNVTrackLocksByThreadIdList();

    // Appends (calling thread, stamp); false when the list's mutex could not be had.
    bool AddLock(WallTime stamp);
    // Removes the calling thread's entry of that stamp; false when none.
    bool DeleteLock(WallTime stamp);
    // Drops the entries of threads that have ended (not listed as running,
    // except keptThreadId, and gone from the process), logging each. An
    // entry of a thread that still runs stays however old it is: that thread
    // may still be reading, and a writer let in would change what it reads;
    // an entry older than 15 seconds is logged with its thread, so that the
    // writer that waits for it can be traced to its holder.
    void CleanUpInvalidLocks(uint32_t keptThreadId);
    void EmptyListAndDeleteContents();
    // The number of entries, read without the mutex.
    size_t GetCount() const { return count_.load(); }
    // Whether the calling thread has an entry (false when the list's mutex
    // could not be had).
    bool HeldByCaller();
    // Waits until the list is empty or timeoutMs passes; true when empty.
    bool WaitUntilEmpty(uint32_t timeoutMs);

private:
    struct Entry {
        uint32_t threadId;
        WallTime stamp;
    };
    void Changed();
    // The list's mutex, or not owned (logged) after waiting 5000 ms for it.
    std::unique_lock<std::timed_mutex> LockList();

    ax::platform::Clock* clock_;
    std::timed_mutex mutex_;
    std::vector<Entry> entries_;
    std::atomic<size_t> count_{0};
    std::mutex emptyMutex_;
    std::condition_variable emptyCv_;
};

// Whether a thread of that id is one the thread manager lists; the server
// sets it at start-up. Without it every thread counts as listed.
void SetThreadListedCheck(std::function<bool(uint32_t)> check);
// The server status report (threads and sessions into the start-up log); the
// server sets the writer at start-up. Without one nothing is written.
void SetServerStatusReportWriter(std::function<void()> writer);
void WriteServerStatusReport();
