/*
 * Implements the server's timed locks on top of standard mutexes and condition variables, with
 * timed waits going through a Clock where one is held. CAXMutex keeps owner and depth under a
 * short internal mutex, so holding the lock means depth_ is above 0, not that m_ is locked. The
 * read-lock list changes its entries under one mutex and publishes their count under another,
 * which lets a writer wait for empty without blocking readers that are leaving. Two process-wide
 * hooks, set from outside, supply the thread check and the status report.
 */
#include "server/runtime/sync.h"

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "server/runtime/error_log.h"

namespace {

// Guards both hooks below. Callers copy a hook under it and run the copy after letting it go, so a
// hook may take locks of its own.
std::mutex g_hooksMutex;
std::function<bool(uint32_t)> g_threadListed;
std::function<void()> g_statusReport;

std::chrono::milliseconds Ms(uint32_t ms) {
    return std::chrono::milliseconds(ms);
}

// How long a change of the read-lock list waits for the list's mutex.
constexpr uint32_t kListMutexWaitMs = 5000;

}  // namespace

// This is the kernel's thread id, the one that names the entries of /proc/self/task which
// ThreadRuns looks up; std::thread::id would not serve there.
uint32_t CurrentThreadId() {
    return static_cast<uint32_t>(syscall(SYS_gettid));
}

bool ThreadRuns(uint32_t threadId) {
    struct stat info {};
    return ::stat(("/proc/self/task/" + std::to_string(threadId)).c_str(), &info) == 0;
}

CAXMutex::CAXMutex(ax::platform::Clock* clock, bool fair)
    : clock_(clock != nullptr ? clock : &ax::platform::Clock::System()), fair_(fair) {}

bool CAXMutex::Lock(uint32_t timeoutMs) {
    const auto me = std::this_thread::get_id();
    std::unique_lock<std::mutex> hold(m_);
    // Each nested Lock needs its own Unlock: after two Locks depth_ is 2, and the first Unlock
    // leaves the mutex held.
    if (depth_ > 0 && owner_ == me) {
        ++depth_;
        return true;
    }
    // The queue test matters for a fair mutex: after Unlock it is free while the woken first
    // waiter has yet to run, and a newcomer must not slip in then. A mutex that is not fair has an
    // empty queue, so a newcomer may take it ahead of waiters.
    if (depth_ == 0 && queue_.empty()) {
        owner_ = me;
        depth_ = 1;
        return true;
    }
    ++waiting_;
    bool got = true;
    if (!fair_) {
        auto free = [&] { return depth_ == 0; };
        if (timeoutMs == kWaitForever)
            cv_.wait(hold, free);
        else
            got = clock_->WaitFor(hold, cv_, Ms(timeoutMs), free);
    } else {
        // Lives on this thread's stack, so its pointer must leave queue_ before the function
        // returns, on success and on time-out alike.
        Waiter self;
        queue_.push_back(&self);
        auto turn = [&] { return depth_ == 0 && queue_.front() == &self; };
        if (timeoutMs == kWaitForever)
            self.cv.wait(hold, turn);
        else
            got = clock_->WaitFor(hold, self.cv, Ms(timeoutMs), turn);
        // Must be read before the erase, after which the front is another waiter or none.
        const bool wasFirst = queue_.front() == &self;
        queue_.erase(std::find(queue_.begin(), queue_.end(), &self));
        // One that gives up at the head of a free mutex passes its turn on.
        if (!got && wasFirst && depth_ == 0 && !queue_.empty()) queue_.front()->cv.notify_one();
    }
    --waiting_;
    if (!got) return false;
    // m_ has been held since the wait ended, so nobody can take the mutex between the predicate
    // coming true and this.
    owner_ = me;
    depth_ = 1;
    return true;
}

// The last Unlock marks the mutex free and wakes one waiter; it does not assign the new owner, who
// sets owner_ itself in Lock.
bool CAXMutex::Unlock() {
    std::lock_guard<std::mutex> hold(m_);
    if (depth_ == 0 || owner_ != std::this_thread::get_id()) return false;
    if (--depth_ == 0) {
        owner_ = std::thread::id();
        if (!queue_.empty())
            queue_.front()->cv.notify_one();
        else if (waiting_ > 0)
            cv_.notify_one();
    }
    return true;
}

size_t CAXMutex::WaitingCount() {
    std::lock_guard<std::mutex> hold(m_);
    return waiting_;
}

bool CAXMutex::HeldByCaller() {
    std::lock_guard<std::mutex> hold(m_);
    return depth_ > 0 && owner_ == std::this_thread::get_id();
}

// A failed or throwing Lock leaves held_ false, so Release does not undo a lock that was never
// taken.
bool CAXMutexMgr::GetLock(uint32_t timeoutMs) {
    try {
        if (mutex_ != nullptr && !held_ && mutex_->Lock(timeoutMs)) held_ = true;
    } catch (...) {
        LogUnexpectedError(kLogError, "CAXMutexMgr::GetLock");
    }
    return held_;
}

// Must run on the thread that locked, because CAXMutex::Unlock refuses any other. Calling it again
// does nothing.
void CAXMutexMgr::Release() {
    if (mutex_ != nullptr && held_) {
        mutex_->Unlock();
        held_ = false;
    }
}

// The new mutex is not locked until GetLock is called; passing the same mutex keeps the current
// hold.
void CAXMutexMgr::SetMutex(CAXMutex* mutex) {
    if (mutex != mutex_) {
        Release();
        mutex_ = mutex;
    }
}

// Call it with the mutex locked exactly once: Unlock undoes one level, and a second would keep
// others out during the wait. Signals from before the call are discarded, so check the awaited
// state under the mutex first.
uint32_t CAXConditionMutex::WaitForCondition(uint32_t timeoutMs) {
    {
        std::lock_guard<std::mutex> hold(eventMutex_);
        signalled_ = false;
    }
    Unlock();
    bool got;
    {
        std::unique_lock<std::mutex> hold(eventMutex_);
        // A Signal that arrives between the Unlock and this wait is not lost, since the flag stays
        // set and the predicate sees it.
        auto set = [&] { return signalled_; };
        if (timeoutMs == kWaitForever) {
            eventCv_.wait(hold, set);
            got = true;
        } else {
            got = GetClock().WaitFor(hold, eventCv_, Ms(timeoutMs), set);
        }
        if (got) signalled_ = false;  // auto-reset: this waiter took it
    }
    // Waits without end, so the caller holds the mutex again even after a time-out, and the call
    // can last longer than timeoutMs.
    Lock(kWaitForever);
    return got ? kWaitSignalled : kWaitTimedOut;
}

// Signals do not add up: two before a waiter runs release one wait.
void CAXConditionMutex::Signal() {
    std::lock_guard<std::mutex> hold(eventMutex_);
    signalled_ = true;
    eventCv_.notify_one();
}

CNVTrackLocksByThreadIdList::CNVTrackLocksByThreadIdList(ax::platform::Clock* clock)
    : clock_(clock != nullptr ? clock : &ax::platform::Clock::System()) {}

CNVTrackLocksByThreadIdList::~CNVTrackLocksByThreadIdList() {
    EmptyListAndDeleteContents();
}

// Called with mutex_ held, so the lock order is mutex_, then emptyMutex_. Storing the count under
// emptyMutex_ keeps WaitUntilEmpty from missing the change between its test and its sleep.
void CNVTrackLocksByThreadIdList::Changed() {
    std::lock_guard<std::mutex> hold(emptyMutex_);
    count_ = entries_.size();
    emptyCv_.notify_all();
}

std::unique_lock<std::timed_mutex> CNVTrackLocksByThreadIdList::LockList() {
    std::unique_lock<std::timed_mutex> lock(mutex_, Ms(kListMutexWaitMs));
    if (!lock.owns_lock()) LogMessage(kLogError, "Could not get lock on TrackLocksByThreadIdList mutex.");
    return lock;
}

bool CNVTrackLocksByThreadIdList::AddLock(WallTime stamp) {
    const std::unique_lock<std::timed_mutex> lock = LockList();
    if (!lock.owns_lock()) return false;
    try {
        entries_.push_back({CurrentThreadId(), stamp});
        Changed();
        return true;
    } catch (...) {
        LogUnexpectedError(kLogSevere, "CNVTrackLocksByThreadIdList::AddLock");
        return false;
    }
}

// Must run on the thread that called AddLock, with the same stamp. If that thread has two equal
// entries, one goes per call.
bool CNVTrackLocksByThreadIdList::DeleteLock(WallTime stamp) {
    const std::unique_lock<std::timed_mutex> lock = LockList();
    if (!lock.owns_lock()) return false;
    const uint32_t me = CurrentThreadId();
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [&](const Entry& e) { return e.threadId == me && e.stamp == stamp; });
    if (it == entries_.end()) return false;
    entries_.erase(it);
    Changed();
    return true;
}

bool CNVTrackLocksByThreadIdList::HeldByCaller() {
    // Needs no mutex: an entry of the calling thread would keep the count at 1 or more.
    if (count_.load() == 0) return false;
    const std::unique_lock<std::timed_mutex> lock = LockList();
    if (!lock.owns_lock()) return false;
    const uint32_t me = CurrentThreadId();
    return std::any_of(entries_.begin(), entries_.end(), [me](const Entry& e) { return e.threadId == me; });
}

void CNVTrackLocksByThreadIdList::CleanUpInvalidLocks(uint32_t keptThreadId) {
    const std::unique_lock<std::timed_mutex> lock = LockList();
    if (!lock.owns_lock()) return;
    try {
        if (entries_.empty()) return;
        const uint32_t me = CurrentThreadId();
        // At 12:00:20 the limit is 12:00:05, so an entry stamped 12:00:03 is logged as long held.
        const auto limit = clock_->WallNow() - std::chrono::seconds(15);
        std::function<bool(uint32_t)> listed;
        {
            std::lock_guard<std::mutex> hold(g_hooksMutex);
            listed = g_threadListed;
        }
        for (auto it = entries_.begin(); it != entries_.end();) {
            // Both tests must fail before an entry goes, as a thread missing from the manager's
            // list may still be running. Without a hook no entry is dropped. listed runs under
            // this list's mutex, which is not recursive, so it must not call back into the list.
            const bool ended = it->threadId != keptThreadId && listed && !listed(it->threadId) &&
                               !ThreadRuns(it->threadId);
            if (ended) {
                LogMessage(kLogActivity, "Thread " + std::to_string(static_cast<int32_t>(me)) +
                                             " deleted read lock from unused thread " +
                                             std::to_string(static_cast<int32_t>(it->threadId)) + ".");
                it = entries_.erase(it);
                continue;
            }
            if (it->stamp < limit)
                LogMessage(kLogActivity, "Thread " + std::to_string(static_cast<int32_t>(me)) +
                                             " waits for a read lock that thread " +
                                             std::to_string(static_cast<int32_t>(it->threadId)) +
                                             " has held for more than 15 seconds.");
            ++it;
        }
        // One call publishes the whole sweep and wakes a writer if the last entries went.
        Changed();
    } catch (...) {
        LogUnexpectedError(kLogSevere, "CNVTrackLocksByThreadIdList::CleanUpInvalidLocks");
    }
}

void CNVTrackLocksByThreadIdList::EmptyListAndDeleteContents() {
    const std::unique_lock<std::timed_mutex> lock = LockList();
    if (!lock.owns_lock()) return;
    entries_.clear();
    Changed();
}

// Tests count_ because taking mutex_ here would reverse the lock order of Changed. True describes
// that moment only: AddLock can follow unless the caller keeps new readers out. kWaitForever has
// no special meaning here and is a wait of about 49.7 days.
bool CNVTrackLocksByThreadIdList::WaitUntilEmpty(uint32_t timeoutMs) {
    std::unique_lock<std::mutex> hold(emptyMutex_);
    return clock_->WaitFor(hold, emptyCv_, Ms(timeoutMs), [&] { return count_.load() == 0; });
}

// Replaces the earlier check; an empty function returns to treating all threads as listed.
void SetThreadListedCheck(std::function<bool(uint32_t)> check) {
    std::lock_guard<std::mutex> hold(g_hooksMutex);
    g_threadListed = std::move(check);
}

void SetServerStatusReportWriter(std::function<void()> writer) {
    std::lock_guard<std::mutex> hold(g_hooksMutex);
    g_statusReport = std::move(writer);
}

void WriteServerStatusReport() {
    std::function<void()> writer;
    {
        std::lock_guard<std::mutex> hold(g_hooksMutex);
        writer = g_statusReport;
    }
    if (writer) writer();
}
