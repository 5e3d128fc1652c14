/*
 * Issues session ids, lists log-ons, finds, counts and ends sessions, and passes change
 * notifications to them, all by walking the list kept in CAXSessionRegistry with ForEach. A log-on
 * draws its id in MakeSessionId and is listed by AddUnlessUserHasSession, which returns with the
 * session's mutex held; a later connection gets a parked session back through
 * LockUserSessionUsingCookie. The time-outs and the project logout take session mutexes during a
 * walk and end the sessions after it, in LogOutHeldSession. Notices travel a separate path with
 * their own mutex and queue, and log-ons not yet listed are counted by project under a third
 * mutex.
 */
#include "server/session/user_session_mgr.h"

#include <cstdio>
#include <ctime>
#include <memory>
#include <utility>
#include <vector>

#include "foundation/protocol/ax_request.h"
#include "platform/common/random_bytes.h"
#include "server/runtime/client_address.h"
#include "server/runtime/connection_thread.h"
#include "server/runtime/error_log.h"
#include "server/session/user_session.h"

namespace {

constexpr const char* kLockFailedText = "Unable to get a User Session Manager lock.";

bool IsUserSession(const CAXSession& s) {
    return s.HasFlag(CAXSession::kFlagUserSession);
}
// True when either flag is set. Such sessions outlive a single connection's request, so the logout
// paths handle them through their mutex rather than through a thread manager.
bool IsWebLike(const CAXSession& s) {
    return (s.GetFlags() & (CAXSession::kFlagWeb | CAXSession::kFlagSoap)) != 0;
}

// Formats in UTC, not local time. The result has 19 characters, such as "03/09/2021 14:05:07", so
// the 32-byte buffer has room for it and its terminating zero.
std::string TimeText(ax::platform::Clock::WallTime t) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(t);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%m/%d/%Y %H:%M:%S", &parts);
    return text;
}

}  // namespace

// A null clock means the system clock. mutex_ is built from clock_, so clock_ must stay declared
// before mutex_ in the class: members are initialised in declaration order.
CAXUserSessionMgr::CAXUserSessionMgr(ax::platform::Clock* clock)
    : CAXSessionRegistry(clock), clock_(clock ? clock : &ax::platform::Clock::System()), mutex_(clock_) {}

CAXUserSessionMgr::~CAXUserSessionMgr() = default;

// The id is checked against the list but not reserved: it becomes taken when a session carrying it
// is listed. A return of 0 is never a usable id and covers a lock time-out, a failed random draw,
// an exception and 64 draws without a free id.
int32_t CAXUserSessionMgr::MakeSessionId(int32_t highHalf) {
    try {
        CAXMutexMgr hold(&mutex_);
        if (!hold.GetLock(kLockWaitMs)) {
            LogMessage(kLogError, kLockFailedText);
            return 0;
        }
        // The shift is done unsigned and keeps just the low 16 bits of highHalf: 0x00030012 gives
        // 0x00120000.
        const uint32_t high = static_cast<uint32_t>(highHalf) << 16;
        // A guessable id would let one gateway take over another's session:
        // the low half is drawn, not counted. 65535 values leave room to
        // redraw around the live sessions.
        for (int attempt = 0; attempt < 64; ++attempt) {
            uint32_t low = 0;
            std::string why;
            if (ax::platform::RandomBelow(65535, &low, &why) != 0) {
                LogMessage(kLogError, "Session id not made: " + why);
                return 0;
            }
            // Adding 1 moves the draw from 0..65534 to 1..65535, so the low half is not zero and
            // cannot carry into the high half. With a high part of 0x00120000, a draw of 4 gives
            // 0x00120005.
            const int32_t id = static_cast<int32_t>(high | (low + 1));
            // These values have a meaning of their own elsewhere, so a session must not get one by
            // chance; the attempt is used up and another number is drawn.
            if (id == 0 || id == CAXRequest::kNoSession || id == CAXSession::kBugSubmissionId) continue;
            if (!HasSession(id)) return id;
        }
        return 0;
    } catch (...) {
        LogUnexpectedError(kLogError, "CAXUserSessionMgr::GenerateSessionCookie");
        return 0;
    }
}

// Leaves the waiting to TakeParkedSession and supplies the test a session must pass. mutex_ is not
// taken here, so a long wait for one session does not hold up the manager's other calls through
// that mutex.
std::unique_ptr<CAXUserSession> CAXUserSessionMgr::LockUserSessionUsingCookie(int32_t id, int32_t timeoutMs,
                                                                              uint32_t gatewayKind,
                                                                              const std::string& gatewayAddress,
                                                                              TakeResult* result,
                                                                              const std::string* clientAddress) {
    // Set before anything can throw, so the caller reads a defined result even when the catch
    // below returns null.
    if (result) *result = TakeResult::kBusy;
    try {
        const uint32_t wait = timeoutMs == -1 ? kDefaultCookieWaitMs : static_cast<uint32_t>(timeoutMs);
        // Decides whether this caller may have the session. Refusing everything that is not a
        // CAXUserSession is also what makes the static_cast after the take valid.
        auto accept = [&](CAXSession& s) {
            auto* user = dynamic_cast<CAXUserSession*>(&s);
            if (user == nullptr) return false;
            if (user->IsWebLike()) {
                // The two flags are compared as a pair, not tested for overlap: a session created
                // through the web gateway does not match a SOAP caller, even when the address is
                // equal.
                const uint32_t kind = s.GetFlags() & (CAXSession::kFlagWeb | CAXSession::kFlagSoap);
                return kind == gatewayKind && user->GetGatewayAddress() == gatewayAddress &&
                       (clientAddress == nullptr || SameClientAddress(s.GetClientAddress(), *clientAddress));
            }
            // A session that is neither web nor SOAP goes back just to a caller that names no
            // gateway kind; the addresses are not compared for it.
            return gatewayKind == 0;
        };
        std::unique_ptr<CAXSession> taken;
        const TakeResult got = TakeParkedSession(id, wait, accept, &taken);
        if (result) *result = got;
        if (got != TakeResult::kTaken) return nullptr;
        // Ownership moves from the base pointer to the derived one without a gap; the caller must
        // attach the session or park it again, and still holds its mutex.
        return std::unique_ptr<CAXUserSession>(static_cast<CAXUserSession*>(taken.release()));
    } catch (...) {
        LogUnexpectedError(kLogError, "CAXUserSessionMgr::LockUserSessionUsingCookie");
        return nullptr;
    }
}

// Asks for the id alone, without looking at the session's flags. A return of 0 can also mean that
// the manager lock timed out, and the answer may be out of date once the lock is released.
int32_t CAXUserSessionMgr::FindUserSessionUsingCookie(int32_t id) {
    CAXMutexMgr hold(&mutex_);
    if (!hold.GetLock(kLockWaitMs)) {
        LogMessage(kLogError, kLockFailedText);
        return 0;
    }
    return HasSession(id) ? id : 0;
}

int32_t CAXUserSessionMgr::FindUserSessionUsingUserRecordID(int32_t userId, int32_t databaseId,
                                                            bool skipAddIn, bool skipTestTool,
                                                            bool skipSoap) {
    // Declared outside the try so that a match found before an exception is still returned.
    int32_t result = 0;
    try {
        CAXMutexMgr hold(&mutex_);
        if (!hold.GetLock(kLockWaitMs)) {
            LogMessage(kLogError, kLockFailedText);
            return 0;
        }
        // The list is walked from its end: the last match wins.
        ForEach([&](CAXSession& s) {
            if (!IsUserSession(s) || s.GetUserRecordId() != userId || s.GetDatabaseId() != databaseId) return;
            if (skipAddIn && s.HasFlag(CAXSession::kFlagAddIn)) return;
            if (skipTestTool && s.HasFlag(CAXSession::kFlagTestTool)) return;
            if (skipSoap && s.HasFlag(CAXSession::kFlagSoap)) return;
            // Overwritten by each further match instead of stopping at the first, so the session
            // visited last decides the result.
            result = s.GetSessionId();
        });
    } catch (...) {
        LogUnexpectedError(kLogError, "CAXUserSessionMgr::FindUserSessionUsingUserRecordID");
    }
    return result;
}

// On 0 the caller must release the session's mutex in the end; on the other returns below, the
// session was not listed and remains the caller's to dispose of.
int32_t CAXUserSessionMgr::AddUnlessUserHasSession(CAXSession* session, bool onePerUser, bool skipAddIn,
                                                   bool skipTestTool, bool skipSoap) {
    try {
        CAXMutexMgr hold(&mutex_);
        if (!hold.GetLock(kLockWaitMs)) {
            LogMessage(kLogError, kLockFailedText);
            return -1;
        }
        // Every log-on lists its session through here under the manager lock:
        // the search and the listing are one step.
        if (onePerUser) {
            // The search takes mutex_ again on this thread, so it relies on CAXMutex admitting its
            // holder a second time. Releasing mutex_ between the search and AddSession would let
            // two log-ons of one user both find nothing and both be listed.
            const int32_t other = FindUserSessionUsingUserRecordID(session->GetUserRecordId(),
                                                                   session->GetDatabaseId(), skipAddIn,
                                                                   skipTestTool, skipSoap);
            if (other != 0) return other;
        }
        // Nobody else knows the session yet: its mutex is free.
        session->GetMutex().Lock(kWaitForever);
        if (AddSession(session)) return 0;
        // The listing was refused, so the lock taken above is undone; on success it is
        // deliberately left held.
        session->GetMutex().Unlock();
        return -1;
    } catch (...) {
        LogUnexpectedError(kLogError, "CAXUserSessionMgr::Add");
        return -1;
    }
}

namespace {

// Shared by the counters below: the whole count is made under the manager mutex. A lock time-out
// gives 0, which a caller cannot tell from an empty result except by the log entry.
template <typename Pred>
int CountWhere(CAXSessionRegistry& registry, CAXMutex& mutex, Pred pred) {
    CAXMutexMgr hold(&mutex);
    if (!hold.GetLock(CAXUserSessionMgr::kLockWaitMs)) {
        LogMessage(kLogError, kLockFailedText);
        return 0;
    }
    int n = 0;
    registry.ForEach([&](CAXSession& s) {
        if (pred(s)) ++n;
    });
    return n;
}

}  // namespace

// A session with both the web and the admin flag is counted in GetCountOfAdminSessions and not
// here, so one log-on does not show up in both figures. SOAP and bug submission sessions are left
// out in the same way.
int CAXUserSessionMgr::GetCountOfWebSessions() {
    return CountWhere(*this, mutex_, [](CAXSession& s) {
        return s.HasFlag(CAXSession::kFlagWeb) && !s.HasFlag(CAXSession::kFlagAdminSession) &&
               !s.HasFlag(CAXSession::kFlagSoap) && !s.IsBugSubmissionSession();
    });
}

int CAXUserSessionMgr::GetCountOfSoapSessions() {
    return CountWhere(*this, mutex_, [](CAXSession& s) { return s.HasFlag(CAXSession::kFlagSoap); });
}

int CAXUserSessionMgr::GetCountOfAdminSessions() {
    return CountWhere(*this, mutex_, [](CAXSession& s) { return s.HasFlag(CAXSession::kFlagAdminSession); });
}

int CAXUserSessionMgr::GetCountOfSessionsUsingDB(int32_t databaseId) {
    return CountWhere(*this, mutex_, [databaseId](CAXSession& s) {
        return IsUserSession(s) && s.GetDatabaseId() == databaseId;
    });
}

// Counts whatever is listed, of any kind, so it can exceed the sum of the web, SOAP and admin
// counts.
int CAXUserSessionMgr::GetCountOfSessions() {
    return CountWhere(*this, mutex_, [](CAXSession&) { return true; });
}

// The caller must hold the session's mutex and must not use the session afterwards: on both paths
// the mutex is released here and the session may be gone. It must also be called outside a ForEach
// walk, since it can change the list.
bool CAXUserSessionMgr::LogOutHeldSession(CAXSession& session, int32_t reason) {
    // A session whose connection still lives belongs to its thread: it logs
    // itself out after its current request.
    if (session.GetThread() != nullptr) {
        // The mark is set while the mutex is still held, so the owning thread finds it once it
        // gets the mutex back. The change is then announced to wake those waiting for a session to
        // become free.
        session.SetFlags(CAXUserSession::kFlagLogoutRequested);
        session.GetMutex().Unlock();
        SessionsChanged();
        return false;
    }
    // Runs while the session is still listed and its mutex is held, so no other connection can
    // take it up halfway through the logout.
    session.HandleWebTimeout(reason);
    bool removed = false;
    // Deleted here only when the list kept it (its connection has ended);
    // otherwise its owner deletes it.
    std::unique_ptr<CAXSession> owned = RemoveSession(&session, &removed);
    session.GetMutex().Unlock();
    return removed;
}

// Repeats a walk that tries the session's mutex without waiting, and sleeps between walks until
// the list changes or 100 ms have passed since the session was first seen. The session is looked
// up afresh on each pass because it may have ended in the meantime.
int CAXUserSessionMgr::TimeoutWebSession(int32_t id, int32_t reason) {
    try {
        CAXMutexMgr hold(&mutex_);
        if (!hold.GetLock(kLockWaitMs)) {
            LogMessage(kLogError, kLockFailedText);
            return -1;
        }
        // The session's mutex is tried while the list is held, so that its
        // owner cannot end it in between. It is never waited for there: a
        // connection that parks its session lets the mutex go only once it
        // has the list, so the wait is spent outside it, woken by each change.
        ax::platform::Clock* clock = nullptr;
        ax::platform::Clock::TimePoint deadline{};
        for (;;) {
            // Read before the walk: a change that happens after the failed try but before
            // AwaitChange then makes the count differ, and the wake-up is not lost.
            const uint64_t seen = ChangeCount();
            // Decided before the mutex is tried, so one full attempt is still made after the
            // deadline. With a first sight at 0 ms, a pass at 40 ms waits again, while a pass at
            // 100 ms is the last.
            const bool last = clock != nullptr && clock->Now() >= deadline;
            CAXSession* found = nullptr;
            bool held = false;
            bool webLike = false;
            ForEach([&](CAXSession& s) {
                if (found != nullptr || s.GetSessionId() != id ||
                    (s.GetFlags() & (CAXSession::kFlagUserSession | CAXSession::kFlagAdminSession)) == 0)
                    return;
                found = &s;
                webLike = IsWebLike(s);
                if (!webLike) return;
                held = s.GetMutex().Lock(0);
                // The deadline is fixed at the first sight of the session, on the clock its mutex
                // uses; later passes must not push it back, or steady changes to the list could
                // keep the loop going without end.
                if (clock == nullptr) {
                    clock = &s.GetMutex().GetClock();
                    deadline = clock->Now() + std::chrono::milliseconds(kSessionWaitMs);
                }
                // Giving up on a busy session still leaves a request to log out, set while the
                // walk keeps the session listed.
                if (!held && last) s.SetFlags(CAXUserSession::kFlagLogoutRequested);
            });
            if (found == nullptr) return -1;
            // Using the pointer after the walk relies on the mutex taken inside it. The result is
            // -1 if a connection is still attached: the session is then marked, not removed.
            if (held) return LogOutHeldSession(*found, reason) ? 0 : -1;
            // Only web and SOAP sessions can be timed out.
            if (last || !webLike || clock == nullptr) return -1;
            AwaitChange(seen, *clock, deadline);
        }
    } catch (...) {
        LogUnexpectedError(kLogError, "CAXUserSessionMgr::TimeoutWebSession");
        return -1;
    }
}

// Common part of the web and SOAP time-outs. The count covers sessions taken off the list; those
// merely marked because their connection still lives are not in it.
int CAXUserSessionMgr::TimeoutInactive(uint32_t kindFlag, bool requireUserOrAdmin,
                                       ax::platform::Clock::WallTime since, int32_t reason) {
    int count = 0;
    CAXMutexMgr hold(&mutex_);
    if (!hold.GetLock(kLockWaitMs)) return 0;
    try {
        // Sessions are taken (mutex held) under the list's lock and logged
        // out after the walk, which must not change the list it walks.
        std::vector<CAXSession*> held;
        bool letGo = false;
        ForEach([&](CAXSession& s) {
            if (!s.HasFlag(kindFlag)) return;
            if (requireUserOrAdmin &&
                (s.GetFlags() & (CAXSession::kFlagUserSession | CAXSession::kFlagAdminSession)) == 0)
                return;
            // A busy session is skipped after 100 ms. The wait happens inside the walk, so every
            // busy session of this kind lengthens the time the list is held.
            if (!s.GetMutex().Lock(kSessionWaitMs)) return;
            // Strictly earlier: a session whose last request falls exactly on the limit stays. One
            // that is old enough keeps its mutex locked until LogOutHeldSession releases it.
            if (s.GetLastRequest() < since) {
                held.push_back(&s);
            } else {
                s.GetMutex().Unlock();
                letGo = true;
            }
        });
        // Another thread may have tried one of these mutexes during the walk and gone to sleep
        // until the next change, as TimeoutWebSession does; it has to be told that they are free
        // again.
        if (letGo) SessionsChanged();
        for (CAXSession* s : held)
            if (LogOutHeldSession(*s, reason)) ++count;
    } catch (...) {
        LogUnexpectedError(kLogError, "CAXUserSessionMgr::TimeoutInactive");
    }
    return count;
}

int CAXUserSessionMgr::TimeoutWebSessionsInactiveSince(ax::platform::Clock::WallTime since, int32_t reason) {
    return TimeoutInactive(CAXSession::kFlagWeb, true, since, reason);
}

// Unlike the web variant, this takes a session on its SOAP flag alone, without asking for the user
// or admin flag.
int CAXUserSessionMgr::TimeoutSoapSessionsInactiveSince(ax::platform::Clock::WallTime since, int32_t reason) {
    return TimeoutInactive(CAXSession::kFlagSoap, false, since, reason);
}

// Web and SOAP sessions are logged out here through their mutex; others are asked to end through
// their thread manager. The result counts sessions found, not sessions gone, so a busy session is
// included.
int CAXUserSessionMgr::LogoutSessionsUsingDB(int32_t databaseId) {
    int count = 0;
    CAXMutexMgr hold(&mutex_);
    // Waits without limit, as the walk below does: giving up would report a project as unused
    // while its sessions still run.
    hold.GetLock(kWaitForever);
    try {
        std::vector<CAXSession*> held;
        std::vector<std::pair<CNVThreadMgr*, int32_t>> threads;
        ForEach(
            [&](CAXSession& s) {
                if (!IsUserSession(s) || s.GetDatabaseId() != databaseId) return;
                ++count;
                if (!IsWebLike(s)) {
                    // The manager and the id are kept instead of the session pointer, because this
                    // session's mutex is not taken and it may be deleted once the walk is over.
                    if (s.GetThreadMgr() != nullptr) threads.emplace_back(s.GetThreadMgr(), s.GetSessionId());
                    return;
                }
                if (s.GetMutex().Lock(kSessionWaitMs))
                    held.push_back(&s);
                else
                    s.SetFlags(CAXUserSession::kFlagLogoutRequested);
            },
            kWaitForever);
        // Both loops run after the walk, since logging out can change the list being walked.
        for (CAXSession* s : held) LogOutHeldSession(*s, kReasonDatabaseRemoved);
        for (auto& [mgr, id] : threads) mgr->LogoffSessionThread(id);
    } catch (...) {
        LogUnexpectedError(kLogError, "CAXUserSessionMgr::LogoutSessionsUsingDB");
    }
    // Such a log-on is listed when it succeeds, and logged out by a later call.
    std::lock_guard<std::mutex> underWay(underWayMutex_);
    const auto it = logonsUnderWay_.find(databaseId);
    return it != logonsUnderWay_.end() ? count + it->second : count;
}

CAXUserSessionMgr::LogonUnderWay::LogonUnderWay(CAXUserSessionMgr& mgr, int32_t databaseId)
    : mgr_(mgr), databaseId_(databaseId) {
    std::lock_guard<std::mutex> hold(mgr_.underWayMutex_);
    // A project without an entry starts at 0, so its first log-on makes 1.
    ++mgr_.logonsUnderWay_[databaseId_];
}

CAXUserSessionMgr::LogonUnderWay::~LogonUnderWay() {
    std::lock_guard<std::mutex> hold(mgr_.underWayMutex_);
    // The entry goes with the last log-on, which keeps the map limited to projects that have one
    // under way. Two overlapping log-ons count 1, 2, 1, and the second to finish erases the entry.
    if (--mgr_.logonsUnderWay_[databaseId_] <= 0) mgr_.logonsUnderWay_.erase(databaseId_);
}

void CAXUserSessionMgr::HandleChangeNotifications(int32_t databaseId, const CChangeNotificationList& list) {
    if (list.GetCount() == 0) return;
    SendNotices(databaseId, &list, nullptr);
}

void CAXUserSessionMgr::HandleChangeNotification(int32_t databaseId,
                                                 const CChangeNotification& notification) {
    SendNotices(databaseId, nullptr, &notification);
}

// Takes either a list or a single notice; the other pointer is null. A return does not mean the
// notices were delivered, as another sender may still be handing them out.
void CAXUserSessionMgr::SendNotices(int32_t databaseId, const CChangeNotificationList* list,
                                    const CChangeNotification* one) {
    try {
        std::unique_lock held(noticeMutex_);
        if (list != nullptr) {
            // The list's items are numbered from 1, hence the inclusive upper bound; a null item
            // is passed over.
            for (int32_t i = 1; i <= list->GetCount(); ++i)
                if (const CChangeNotification* n = list->GetItem(i)) noticeQueue_.push_back({databaseId, *n});
        }
        if (one != nullptr) noticeQueue_.push_back({databaseId, *one});
        // The thread handing out takes these along in its next pass.
        if (handingOut_) return;
        handingOut_ = true;
        while (!noticeQueue_.empty()) {
            std::vector<QueuedNotice> notices;
            // The whole queue is taken in one swap and the lock is dropped for the pass, so
            // senders can go on queueing while sessions are being served.
            notices.swap(noticeQueue_);
            held.unlock();
            try {
                HandOutNotices(notices);
            } catch (...) {
                // Caught inside the loop so that a failed pass neither stops later ones nor leaves
                // handingOut_ set, which would make all later senders return without delivering.
                // The failed batch is not tried again.
                LogUnexpectedError(kLogError, "CAXUserSessionMgr::HandleChangeNotifications");
            }
            held.lock();
        }
        // Cleared under the same hold of the lock that saw the queue empty, so no notice can slip
        // in between and be left without a sender.
        handingOut_ = false;
    } catch (...) {
        LogUnexpectedError(kLogError, "CAXUserSessionMgr::HandleChangeNotifications");
    }
}

void CAXUserSessionMgr::HandOutNotices(const std::vector<QueuedNotice>& notices) {
    // Each project's sessions take the notices of their project and those
    // for every project, in the order they were sent.
    std::vector<std::pair<int32_t, std::unique_ptr<CChangeNotificationList>>> byProject;
    // Builds a project's list at the first session that needs it and reuses it for the others.
    // With notices for projects 5, 0 and 7 queued in that order, sessions of project 5 get the
    // first two.
    const auto listFor = [&](int32_t databaseId) -> CChangeNotificationList& {
        for (auto& entry : byProject)
            if (entry.first == databaseId) return *entry.second;
        byProject.emplace_back(databaseId, std::make_unique<CChangeNotificationList>());
        CChangeNotificationList& made = *byProject.back().second;
        for (const QueuedNotice& q : notices) {
            if (q.databaseId == 0 || q.databaseId == databaseId)
                made.Add(q.notice.m_recordId, q.notice.m_recordKind, q.notice.m_changeType);
        }
        return made;
    };
    ForEach([&](CAXSession& s) {
        auto* user = dynamic_cast<CAXUserSession*>(&s);
        if (user == nullptr) return;
        const CChangeNotificationList& mine = listFor(user->GetDatabaseId());
        // A project that none of the notices concerns has an empty list, and its sessions are not
        // disturbed.
        if (mine.GetCount() > 0) user->HandleChangeNotifications(mine);
    });
}

// Every failure, including an exception, is reported as busy and not as "not found": the cache
// would take the latter as proof that a lock's owner is gone.
CacheSessionLookup CAXUserSessionMgr::FindSession(int32_t sessionId) {
    try {
        CAXMutexMgr hold(&mutex_);
        if (!hold.GetLock(kLockWaitMs)) return CacheSessionLookup::kBusy;
        bool found = false;
        // The walk has its own lock and time limit besides mutex_; when it could not be made,
        // found being false proves nothing.
        if (!ForEach([&](CAXSession& s) { found = found || s.GetSessionId() == sessionId; }, kLockWaitMs))
            return CacheSessionLookup::kBusy;
        return found ? CacheSessionLookup::kFound : CacheSessionLookup::kNotFound;
    } catch (...) {
        LogUnexpectedError(kLogError, "CAXUserSessionMgr::FindSession");
        return CacheSessionLookup::kBusy;
    }
}

// Leaves address untouched when it returns false.
bool CAXUserSessionMgr::GetClientIPAddr(int32_t id, std::string& address) {
    CAXMutexMgr hold(&mutex_);
    if (!hold.GetLock(kLockWaitMs)) {
        LogMessage(kLogError, kLockFailedText);
        return false;
    }
    bool found = false;
    ForEach([&](CAXSession& s) {
        if (s.GetSessionId() != id) return;
        address = s.GetClientAddress();
        found = true;
    });
    return found;
}

void CAXUserSessionMgr::GenerateReportString(std::string& out) {
    out.clear();
    CAXMutexMgr hold(&mutex_);
    // Waits one second instead of the usual 25, and puts the failure into the report text, so a
    // status request still gets an answer while the manager is stuck.
    if (!hold.GetLock(1000)) {
        out = "\r\nTimeout getting m_mutexUserSessionMgrLock lock";
        return;
    }
    std::vector<std::string> lines;
    int count = 0;
    ForEach([&](CAXSession& s) {
        ++count;
        char head[64];
        // Going through uint32_t keeps a negative id at eight hex digits: -2 prints as 0xfffffffe
        // even where long has 64 bits.
        std::snprintf(head, sizeof head, " Session: 0x%lx ",
                      static_cast<unsigned long>(static_cast<uint32_t>(s.GetSessionId())));
        std::string line = head;
        if (s.HasFlag(CAXSession::kFlagAdminSession)) line += "[admin] ";
        if (s.HasFlag(CAXSession::kFlagWeb)) line += "[web] ";
        if (s.HasFlag(CAXSession::kFlagSoap)) line += "[SOAP] ";
        line += TimeText(s.GetCreated());
        line += "\r\n      ";
        line += s.GetUserName();
        line += "  [";
        line += s.GetClientAddress();
        line += "] [";
        line += std::to_string(s.GetLastRequestType());
        line += "  ";
        line += TimeText(s.GetLastRequest());
        line += "]\r\n";
        lines.push_back(std::move(line));
    });
    out = "Number of UserSessions: " + std::to_string(count) + " \r\n";
    // The lines are held back because the total must come first, and written in reverse because
    // the walk starts at the end of the list.
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) out += *it;
}

// The outputs are written only when an admin session is found. With several, each one visited
// overwrites all the fields, so the values returned together belong to a single session.
bool CAXUserSessionMgr::GetExistingAdminSessionInfo(bool& web, int32_t& id, std::string& user,
                                                    std::string& address,
                                                    ax::platform::Clock::WallTime& logon,
                                                    ax::platform::Clock::WallTime& last) {
    CAXMutexMgr hold(&mutex_);
    if (!hold.GetLock(kLockWaitMs)) {
        LogMessage(kLogError, kLockFailedText);
        return false;
    }
    bool found = false;
    ForEach([&](CAXSession& s) {
        if (!s.HasFlag(CAXSession::kFlagAdminSession)) return;
        found = true;
        web = s.HasFlag(CAXSession::kFlagWeb);
        id = s.GetSessionId();
        user = s.GetUserName();
        address = s.GetClientAddress();
        logon = s.GetCreated();
        last = s.GetLastRequest();
    });
    return found;
}

// An id that belongs to a session without the user flag counts as not found, and the outputs then
// keep their old values.
bool CAXUserSessionMgr::GetExistingUserSessionInfo(int32_t id, bool& web, std::string& user,
                                                   std::string& address, ax::platform::Clock::WallTime& logon,
                                                   ax::platform::Clock::WallTime& last) {
    CAXMutexMgr hold(&mutex_);
    if (!hold.GetLock(kLockWaitMs)) {
        LogMessage(kLogError, kLockFailedText);
        return false;
    }
    bool found = false;
    ForEach([&](CAXSession& s) {
        if (!IsUserSession(s) || s.GetSessionId() != id) return;
        found = true;
        web = s.HasFlag(CAXSession::kFlagWeb);
        user = s.GetUserName();
        address = s.GetClientAddress();
        logon = s.GetCreated();
        last = s.GetLastRequest();
    });
    return found;
}
