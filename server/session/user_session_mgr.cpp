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
bool IsWebLike(const CAXSession& s) {
    return (s.GetFlags() & (CAXSession::kFlagWeb | CAXSession::kFlagSoap)) != 0;
}

std::string TimeText(ax::platform::Clock::WallTime t) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(t);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%m/%d/%Y %H:%M:%S", &parts);
    return text;
}

}  // namespace

CAXUserSessionMgr::CAXUserSessionMgr(ax::platform::Clock* clock)
    : CAXSessionRegistry(clock), clock_(clock ? clock : &ax::platform::Clock::System()) {}

CAXUserSessionMgr::~CAXUserSessionMgr() = default;

int32_t CAXUserSessionMgr::MakeSessionId(int32_t highHalf) {
    try {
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
            const int32_t id = static_cast<int32_t>(high | (low + 1));
            if (id == 0 || id == CAXRequest::kNoSession || id == CAXSession::kBugSubmissionId) continue;
            if (!HasSession(id)) return id;
        }
        return 0;
    } catch (...) {
        LogUnexpectedError(kLogError, "CAXUserSessionMgr::GenerateSessionCookie");
        return 0;
    }
}

std::shared_ptr<CAXUserSession> CAXUserSessionMgr::LockUserSessionUsingCookie(int32_t id, int32_t timeoutMs,
                                                                              uint32_t gatewayKind,
                                                                              const std::string& gatewayAddress,
                                                                              TakeResult* result,
                                                                              const std::string* clientAddress) {
    if (result) *result = TakeResult::kBusy;
    try {
        const uint32_t wait = timeoutMs == -1 ? kDefaultCookieWaitMs : static_cast<uint32_t>(timeoutMs);
        auto accept = [&](CAXSession& s) {
            auto* user = dynamic_cast<CAXUserSession*>(&s);
            if (user == nullptr) return false;
            if (user->IsWebLike()) {
                const uint32_t kind = s.GetFlags() & (CAXSession::kFlagWeb | CAXSession::kFlagSoap);
                return kind == gatewayKind && user->GetGatewayAddress() == gatewayAddress &&
                       (clientAddress == nullptr || SameClientAddress(s.GetClientAddress(), *clientAddress));
            }
            return gatewayKind == 0;
        };
        Handle taken;
        const TakeResult got = TakeParkedSession(id, wait, accept, &taken);
        if (result) *result = got;
        if (got != TakeResult::kTaken) return nullptr;
        return std::static_pointer_cast<CAXUserSession>(taken);
    } catch (...) {
        LogUnexpectedError(kLogError, "CAXUserSessionMgr::LockUserSessionUsingCookie");
        return nullptr;
    }
}

int32_t CAXUserSessionMgr::FindUserSessionUsingCookie(int32_t id) {
    return HasSession(id) ? id : 0;
}

namespace {

// Whether a listed session is one of the user's in the project that no true
// skip flag excludes.
bool IsUsersSession(CAXSession& s, int32_t userId, int32_t databaseId, bool skipAddIn, bool skipTestTool,
                    bool skipSoap) {
    if (!IsUserSession(s) || s.GetUserRecordId() != userId || s.GetDatabaseId() != databaseId) return false;
    if (skipAddIn && s.HasFlag(CAXSession::kFlagAddIn)) return false;
    if (skipTestTool && s.HasFlag(CAXSession::kFlagTestTool)) return false;
    return !(skipSoap && s.HasFlag(CAXSession::kFlagSoap));
}

}  // namespace

int32_t CAXUserSessionMgr::FindUserSessionUsingUserRecordID(int32_t userId, int32_t databaseId,
                                                            bool skipAddIn, bool skipTestTool,
                                                            bool skipSoap) {
    int32_t result = 0;
    try {
        // The list is walked from its end: the last match wins.
        if (!ForEach(
                [&](CAXSession& s) {
                    if (IsUsersSession(s, userId, databaseId, skipAddIn, skipTestTool, skipSoap))
                        result = s.GetSessionId();
                },
                kLockWaitMs))
            LogMessage(kLogError, kLockFailedText);
    } catch (...) {
        LogUnexpectedError(kLogError, "CAXUserSessionMgr::FindUserSessionUsingUserRecordID");
    }
    return result;
}

int32_t CAXUserSessionMgr::AddUnlessUserHasSession(const CAXSessionHandle& session, bool onePerUser,
                                                   bool skipAddIn, bool skipTestTool, bool skipSoap) {
    try {
        if (!session) return -1;
        // Nobody else knows the session yet: its mutex is free.
        session->GetMutex().Lock(kWaitForever);
        // The search and the listing are one step under the list's mutex.
        const int32_t userId = session->GetUserRecordId();
        const int32_t databaseId = session->GetDatabaseId();
        const int32_t other =
            AddSessionUnless(session, onePerUser ? std::function<bool(CAXSession&)>([&](CAXSession& s) {
                return IsUsersSession(s, userId, databaseId, skipAddIn, skipTestTool, skipSoap);
            })
                                                 : std::function<bool(CAXSession&)>());
        if (other != 0) session->GetMutex().Unlock();
        if (other == -1) LogMessage(kLogError, kLockFailedText);
        return other;
    } catch (...) {
        LogUnexpectedError(kLogError, "CAXUserSessionMgr::Add");
        return -1;
    }
}

namespace {

template <typename Pred>
int CountWhere(CAXSessionRegistry& registry, Pred pred) {
    int n = 0;
    if (!registry.ForEach(
            [&](CAXSession& s) {
                if (pred(s)) ++n;
            },
            CAXUserSessionMgr::kLockWaitMs)) {
        LogMessage(kLogError, kLockFailedText);
        return 0;
    }
    return n;
}

}  // namespace

int CAXUserSessionMgr::GetCountOfWebSessions() {
    return CountWhere(*this, [](CAXSession& s) {
        return s.HasFlag(CAXSession::kFlagWeb) && !s.HasFlag(CAXSession::kFlagAdminSession) &&
               !s.HasFlag(CAXSession::kFlagSoap) && !s.IsBugSubmissionSession();
    });
}

int CAXUserSessionMgr::GetCountOfSoapSessions() {
    return CountWhere(*this, [](CAXSession& s) { return s.HasFlag(CAXSession::kFlagSoap); });
}

int CAXUserSessionMgr::GetCountOfAdminSessions() {
    return CountWhere(*this, [](CAXSession& s) { return s.HasFlag(CAXSession::kFlagAdminSession); });
}

int CAXUserSessionMgr::GetCountOfSessionsUsingDB(int32_t databaseId) {
    return CountWhere(*this, [databaseId](CAXSession& s) {
        return IsUserSession(s) && s.GetDatabaseId() == databaseId;
    });
}

int CAXUserSessionMgr::GetCountOfSessions() {
    return CountWhere(*this, [](CAXSession&) { return true; });
}

bool CAXUserSessionMgr::LogOutHeldSession(CAXSession& session, int32_t reason) {
    // A session whose connection still lives belongs to its thread: it logs
    // itself out after its current request. One that its owner unlisted
    // before this thread had its mutex is its owner's to end.
    if (session.GetThread() != nullptr || !IsListed(&session)) {
        if (session.GetThread() != nullptr) session.SetFlags(CAXUserSession::kFlagLogoutRequested);
        session.GetMutex().Unlock();
        SessionsChanged();
        return false;
    }
    session.HandleWebTimeout(reason);
    bool removed = false;
    // The list's handle; the session lives on while a walker still holds one.
    Handle owned = RemoveSession(&session, &removed);
    if (owned) owned->Retire();
    session.GetMutex().Unlock();
    return removed;
}

int CAXUserSessionMgr::TimeoutWebSession(int32_t id, int32_t reason) {
    try {
        // The session's mutex is only tried, with no lock of the list held:
        // a connection that parks its session lets the mutex go once it is
        // parked, so the wait for that is spent outside, woken by each change.
        ax::platform::Clock* clock = nullptr;
        ax::platform::Clock::TimePoint deadline{};
        for (;;) {
            const uint64_t seen = ChangeCount();
            const bool last = clock != nullptr && clock->Now() >= deadline;
            Handle found;
            bool had = false;
            for (const Handle& s : ListedSessions(kLockWaitMs, &had)) {
                if (s->GetSessionId() == id &&
                    (s->GetFlags() & (CAXSession::kFlagUserSession | CAXSession::kFlagAdminSession)) != 0) {
                    found = s;
                    break;
                }
            }
            if (!had) {
                LogMessage(kLogError, kLockFailedText);
                return -1;
            }
            if (!found) return -1;
            if (m_onVisit) m_onVisit(*found);
            // Only web and SOAP sessions can be timed out.
            if (!IsWebLike(*found)) return -1;
            if (found->GetMutex().Lock(0)) return LogOutHeldSession(*found, reason) ? 0 : -1;
            if (clock == nullptr) {
                clock = &found->GetMutex().GetClock();
                deadline = clock->Now() + std::chrono::milliseconds(kSessionWaitMs);
            }
            if (last) {
                found->SetFlags(CAXUserSession::kFlagLogoutRequested);
                return -1;
            }
            AwaitChange(seen, *clock, deadline);
        }
    } catch (...) {
        LogUnexpectedError(kLogError, "CAXUserSessionMgr::TimeoutWebSession");
        return -1;
    }
}

int CAXUserSessionMgr::TimeoutInactive(uint32_t kindFlag, bool requireUserOrAdmin,
                                       ax::platform::Clock::WallTime since, int32_t reason) {
    int count = 0;
    try {
        bool letGo = false;
        // Each session is taken (its mutex, waited for up to kSessionWaitMs)
        // and logged out through its handle, with no lock of the list held.
        if (!ForEach(
                [&](CAXSession& s) {
                    if (!s.HasFlag(kindFlag)) return;
                    if (requireUserOrAdmin &&
                        (s.GetFlags() & (CAXSession::kFlagUserSession | CAXSession::kFlagAdminSession)) == 0)
                        return;
                    if (!s.GetMutex().Lock(kSessionWaitMs)) return;
                    if (s.GetLastRequest() < since) {
                        if (LogOutHeldSession(s, reason)) ++count;
                    } else {
                        s.GetMutex().Unlock();
                        letGo = true;
                    }
                },
                kLockWaitMs))
            return 0;
        if (letGo) SessionsChanged();
    } catch (...) {
        LogUnexpectedError(kLogError, "CAXUserSessionMgr::TimeoutInactive");
    }
    return count;
}

int CAXUserSessionMgr::TimeoutWebSessionsInactiveSince(ax::platform::Clock::WallTime since, int32_t reason) {
    return TimeoutInactive(CAXSession::kFlagWeb, true, since, reason);
}

int CAXUserSessionMgr::TimeoutSoapSessionsInactiveSince(ax::platform::Clock::WallTime since, int32_t reason) {
    return TimeoutInactive(CAXSession::kFlagSoap, false, since, reason);
}

int CAXUserSessionMgr::LogoutSessionsUsingDB(int32_t databaseId) {
    int count = 0;
    try {
        std::vector<std::pair<CNVThreadMgr*, int32_t>> threads;
        ForEach(
            [&](CAXSession& s) {
                if (!IsUserSession(s) || s.GetDatabaseId() != databaseId) return;
                ++count;
                if (!IsWebLike(s)) {
                    if (s.GetThreadMgr() != nullptr) threads.emplace_back(s.GetThreadMgr(), s.GetSessionId());
                    return;
                }
                if (s.GetMutex().Lock(kSessionWaitMs))
                    LogOutHeldSession(s, kReasonDatabaseRemoved);
                else
                    s.SetFlags(CAXUserSession::kFlagLogoutRequested);
            },
            kWaitForever);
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
    ++mgr_.logonsUnderWay_[databaseId_];
}

CAXUserSessionMgr::LogonUnderWay::~LogonUnderWay() {
    std::lock_guard<std::mutex> hold(mgr_.underWayMutex_);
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

uint64_t CAXUserSessionMgr::CountNoticeSends() {
    std::lock_guard<std::mutex> held(noticeMutex_);
    return sendsQueued_;
}

void CAXUserSessionMgr::SendNotices(int32_t databaseId, const CChangeNotificationList* list,
                                    const CChangeNotification* one) {
    try {
        std::unique_lock held(noticeMutex_);
        if (list != nullptr) {
            for (int32_t i = 1; i <= list->GetCount(); ++i)
                if (const CChangeNotification* n = list->GetItem(i)) noticeQueue_.push_back({databaseId, *n});
        }
        if (one != nullptr) noticeQueue_.push_back({databaseId, *one});
        const uint64_t mine = ++sendsQueued_;
        // The pass under way may not have taken these: wait for it; when it
        // is over and nobody has taken them, hand them out here.
        noticesHandedOut_.wait(held, [&] { return sendsTaken_ >= mine || !handingOut_; });
        if (sendsTaken_ >= mine) return;
        handingOut_ = true;
        std::vector<QueuedNotice> notices;
        notices.swap(noticeQueue_);
        const uint64_t taken = sendsQueued_;
        held.unlock();
        try {
            HandOutNotices(notices);
        } catch (...) {
            LogUnexpectedError(kLogError, "CAXUserSessionMgr::HandleChangeNotifications");
        }
        held.lock();
        sendsTaken_ = taken;
        handingOut_ = false;
        noticesHandedOut_.notify_all();
    } catch (...) {
        LogUnexpectedError(kLogError, "CAXUserSessionMgr::HandleChangeNotifications");
    }
}

void CAXUserSessionMgr::HandOutNotices(const std::vector<QueuedNotice>& notices) {
    // Each project's sessions take the notices of their project and those
    // for every project, in the order they were sent.
    std::vector<std::pair<int32_t, std::unique_ptr<CChangeNotificationList>>> byProject;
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
        if (mine.GetCount() > 0) user->HandleChangeNotifications(mine);
    });
}

CacheSessionLookup CAXUserSessionMgr::FindSession(int32_t sessionId) {
    try {
        bool had = false;
        bool found = false;
        for (const Handle& s : ListedSessions(kLockWaitMs, &had)) found = found || s->GetSessionId() == sessionId;
        if (!had) return CacheSessionLookup::kBusy;
        return found ? CacheSessionLookup::kFound : CacheSessionLookup::kNotFound;
    } catch (...) {
        LogUnexpectedError(kLogError, "CAXUserSessionMgr::FindSession");
        return CacheSessionLookup::kBusy;
    }
}

bool CAXUserSessionMgr::GetClientIPAddr(int32_t id, std::string& address) {
    bool found = false;
    if (!ForEach(
            [&](CAXSession& s) {
                if (s.GetSessionId() != id) return;
                address = s.GetClientAddress();
                found = true;
            },
            kLockWaitMs)) {
        LogMessage(kLogError, kLockFailedText);
        return false;
    }
    return found;
}

void CAXUserSessionMgr::GenerateReportString(std::string& out) {
    out.clear();
    std::vector<std::string> lines;
    int count = 0;
    // Each session's texts and times are read through its handle, under its
    // own text mutex; the list's mutex is held only while it is copied.
    const bool had = ForEach(
        [&](CAXSession& s) {
            ++count;
            char head[64];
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
        },
        1000);
    if (!had) {
        out = "\r\nTimeout getting m_mutexUserSessionMgrLock lock";
        return;
    }
    out = "Number of UserSessions: " + std::to_string(count) + " \r\n";
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) out += *it;
}

namespace {
// What the session-info calls tell of a session.
void Describe(CAXSession& s, bool& web, std::string& user, std::string& address,
              ax::platform::Clock::WallTime& logon, ax::platform::Clock::WallTime& last) {
    web = s.HasFlag(CAXSession::kFlagWeb);
    user = s.GetUserName();
    address = s.GetClientAddress();
    logon = s.GetCreated();
    last = s.GetLastRequest();
}
}  // namespace

bool CAXUserSessionMgr::GetExistingAdminSessionInfo(bool& web, int32_t& id, std::string& user,
                                                    std::string& address,
                                                    ax::platform::Clock::WallTime& logon,
                                                    ax::platform::Clock::WallTime& last) {
    bool found = false;
    if (!ForEach(
            [&](CAXSession& s) {
                if (!s.HasFlag(CAXSession::kFlagAdminSession)) return;
                found = true;
                id = s.GetSessionId();
                Describe(s, web, user, address, logon, last);
            },
            kLockWaitMs)) {
        LogMessage(kLogError, kLockFailedText);
        return false;
    }
    return found;
}

bool CAXUserSessionMgr::GetExistingUserSessionInfo(int32_t id, bool& web, std::string& user,
                                                   std::string& address, ax::platform::Clock::WallTime& logon,
                                                   ax::platform::Clock::WallTime& last) {
    bool found = false;
    if (!ForEach(
            [&](CAXSession& s) {
                if (!IsUserSession(s) || s.GetSessionId() != id) return;
                found = true;
                Describe(s, web, user, address, logon, last);
            },
            kLockWaitMs)) {
        LogMessage(kLogError, kLockFailedText);
        return false;
    }
    return found;
}
