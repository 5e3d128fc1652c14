// The server's registry of live sessions seen as the user-session manager:
// session ids, look-ups by id and by user, counts for the status displays,
// the fan-out of change notifications to a project's sessions, the
// time-outs of idle web and SOAP sessions and the logout of a removed
// project's sessions. It is also the link through which the project caches
// ask whether a lock's owner still lives. Safe for concurrent use; its own
// mutex is always taken before a session's mutex, never the other way round.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/common/clock.h"
#include "server/cache/db_cache.h"
#include "server/runtime/session.h"
#include "server/runtime/sync.h"

class CAXUserSession;

class CAXUserSessionMgr : public CAXSessionRegistry, public CCacheSessionLink {
public:
    static constexpr uint32_t kLockWaitMs = 25000;
    // How long a time-out waits for a session that is serving a request.
    static constexpr uint32_t kSessionWaitMs = 100;
    // What LockUserSessionUsingCookie waits when given -1.
    static constexpr uint32_t kDefaultCookieWaitMs = 5000;
    // The reason code of a project removal.
    static constexpr int32_t kReasonDatabaseRemoved = 3;

    explicit CAXUserSessionMgr(ax::platform::Clock* clock = nullptr);
    ~CAXUserSessionMgr() override;

    // A new session id: the high 16 bits are highHalf, the low 16 bits are
    // drawn from the kernel's random source (1..65535) and differ from every
    // live session's id. 0 when the manager lock or the random source failed.
    int32_t MakeSessionId(int32_t highHalf);

    // The parked session of that id (its connection ended) for a new
    // connection, taken within timeoutMs (-1: 5000 ms) while another
    // connection still has it: it stays listed, the caller holds its mutex
    // and owns it (to attach it, or to park it again). A web or SOAP session
    // is handed back only to the kind of gateway (CAXSession::kFlagWeb or
    // kFlagSoap) and the gateway address it was created through; with
    // clientAddress, only to the client its kept address names
    // (SameClientAddress). Null otherwise; *result (when given) tells why.
    std::unique_ptr<CAXUserSession> LockUserSessionUsingCookie(int32_t id, int32_t timeoutMs,
                                                               uint32_t gatewayKind,
                                                               const std::string& gatewayAddress,
                                                               TakeResult* result = nullptr,
                                                               const std::string* clientAddress = nullptr);
    // The id when a session has it, else 0.
    int32_t FindUserSessionUsingCookie(int32_t id);
    // The id of the last-listed user session of that user and project that
    // no true skip flag excludes, else 0.
    int32_t FindUserSessionUsingUserRecordID(int32_t userId, int32_t databaseId, bool skipAddIn,
                                             bool skipTestTool, bool skipSoap);
    // Lists a new, logged-on user session. With onePerUser, in one step with
    // the search for another session of its user and project
    // (FindUserSessionUsingUserRecordID with the skip flags), so that two
    // log-ons of one user cannot both be listed. 0 when listed: the calling
    // thread then holds the session's mutex (taken before it was listed), to
    // attach it to its connection. Else the other session's id, or -1 when
    // the manager lock could not be had; the session is not listed.
    int32_t AddUnlessUserHasSession(CAXSession* session, bool onePerUser, bool skipAddIn, bool skipTestTool,
                                    bool skipSoap);

    int GetCountOfWebSessions();
    int GetCountOfSoapSessions();
    int GetCountOfAdminSessions();
    int GetCountOfSessionsUsingDB(int32_t databaseId);
    int GetCountOfSessions();

    // Logs out one web or SOAP session: 0 when done; -1 when no such session,
    // it is neither web nor SOAP, or it is busy (it is then marked to log out
    // after its current request).
    int TimeoutWebSession(int32_t id, int32_t reason);
    // Log out the web (SOAP) sessions idle since before `since`; the number
    // logged out. Busy sessions are left for the next round.
    int TimeoutWebSessionsInactiveSince(ax::platform::Clock::WallTime since, int32_t reason);
    int TimeoutSoapSessionsInactiveSince(ax::platform::Clock::WallTime since, int32_t reason);
    // Logs out every user session of a project that is being removed; the
    // number of its sessions found, log-ons under way (LogonUnderWay) among them.
    int LogoutSessionsUsingDB(int32_t databaseId);

    // A log-on to the project under way on the calling thread, from before
    // it looks the project up until its session is listed or refused: it
    // uses the project's cache without being listed, so that a removal of the
    // project counts it (LogoutSessionsUsingDB) and waits for it as for a
    // listed session.
    class LogonUnderWay {
    public:
        LogonUnderWay(CAXUserSessionMgr& mgr, int32_t databaseId);
        ~LogonUnderWay();
        LogonUnderWay(const LogonUnderWay&) = delete;
        LogonUnderWay& operator=(const LogonUnderWay&) = delete;

    private:
        CAXUserSessionMgr& mgr_;
        int32_t databaseId_;
    };

    // Queue the notifications in every user session of the project
    // (databaseId 0: of every project). An empty list touches no session.
    // One sender at a time hands out what is queued, pass after pass over
    // the sessions, until nothing is left: a sender that finds one doing so
    // leaves its notices to it and returns at once. Every session sees every
    // sender's notices in the same order, the order they were queued.
    void HandleChangeNotifications(int32_t databaseId, const CChangeNotificationList& list) override;
    void HandleChangeNotification(int32_t databaseId, const CChangeNotification& notification) override;
    // The caches' question: found, not found, or busy when the manager lock
    // could not be had (a lock must then be kept).
    CacheSessionLookup FindSession(int32_t sessionId) override;

    // The client address text of the session; false when there is none.
    bool GetClientIPAddr(int32_t id, std::string& address);
    // The session part of the server status report.
    void GenerateReportString(std::string& out);
    // Describe the first admin session (last listed) / the user session of id.
    bool GetExistingAdminSessionInfo(bool& web, int32_t& id, std::string& user, std::string& address,
                                     ax::platform::Clock::WallTime& logon,
                                     ax::platform::Clock::WallTime& last);
    bool GetExistingUserSessionInfo(int32_t id, bool& web, std::string& user, std::string& address,
                                    ax::platform::Clock::WallTime& logon,
                                    ax::platform::Clock::WallTime& last);

private:
    // Logs out a session whose mutex this thread holds and releases that
    // mutex; true when it was removed from the list.
    bool LogOutHeldSession(CAXSession& session, int32_t reason);
    int TimeoutInactive(uint32_t kindFlag, bool requireUserOrAdmin, ax::platform::Clock::WallTime since,
                        int32_t reason);
    // Queues the notices and hands out whatever is queued when no other
    // sender is doing so.
    void SendNotices(int32_t databaseId, const CChangeNotificationList* list, const CChangeNotification* one);
    // One pass over the listed sessions (the list's lock keeps each listed,
    // and so alive, meanwhile) with the notices of the queue, in its order.
    struct QueuedNotice {
        int32_t databaseId;
        CChangeNotification notice;
    };
    void HandOutNotices(const std::vector<QueuedNotice>& notices);

    ax::platform::Clock* clock_;
    CAXMutex mutex_;

    // Log-ons under way, by project.
    std::mutex underWayMutex_;
    std::map<int32_t, int> logonsUnderWay_;

    std::mutex noticeMutex_;
    std::vector<QueuedNotice> noticeQueue_;
    bool handingOut_ = false;
};
