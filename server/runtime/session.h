// The base of every logged-on connection's session (user, admin, source-
// control server, directory sessions): id, client kind and state flags, user
// and client texts, times, the session mutex and the links to the managers,
// and the server-wide list of sessions that makes their ids.
// A session: one thread at a time, the thread that holds its mutex (the
// owning connection thread); flags and the last-request time may be read by
// the managers under their own mutex. CAXSessionRegistry: safe for
// concurrent use.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/common/clock.h"
#include "server/runtime/sync.h"

class CAXRequest;
class CAXRequestResponse;
class CAXThread;
class CNVThreadMgr;
class CAXSessionRegistry;
class CNVDbCacheLock;

class CAXSession {
public:
    // Client kind.
    static constexpr uint32_t kFlagWeb = 1u << 0;
    static constexpr uint32_t kFlagBugSubmission = 1u << 1;
    static constexpr uint32_t kFlagAddIn = 1u << 2;
    static constexpr uint32_t kFlagSoap = 1u << 3;
    static constexpr uint32_t kFlagTestTool = 1u << 6;
    // Session kind and state.
    static constexpr uint32_t kFlagServerSession = 1u << 24;
    static constexpr uint32_t kFlagLoggedOffByServer = 1u << 26;
    static constexpr uint32_t kFlagUserSession = 1u << 28;
    static constexpr uint32_t kFlagAdminSession = 1u << 29;
    static constexpr uint32_t kFlagLogoutAfterRequest = 1u << 30;

    // The id of a bug-submission session.
    static constexpr int32_t kBugSubmissionId = static_cast<int32_t>(0xFEFEFEFE);
    // The one request whose file a bug-submission session takes: the report.
    static constexpr uint16_t kBugReportRequestType = 48;

    explicit CAXSession(ax::platform::Clock* clock = nullptr);
    virtual ~CAXSession();
    CAXSession(const CAXSession&) = delete;
    CAXSession& operator=(const CAXSession&) = delete;

    // The project database of the session; 0 for sessions without one.
    virtual int32_t GetDatabaseId() { return 0; }
    virtual bool IsBugSubmissionSession() { return (GetFlags() & kFlagBugSubmission) != 0; }
    // The session is being timed out / logged off by the server.
    virtual void HandleWebTimeout(int32_t reason) {}
    virtual void HandleNonWebLogout(int32_t reason) {}
    // Forget the looked-up project data; drop record and database locks.
    virtual void ReleaseDbCache() {}
    // The session's read lock on its project cache, held from the first
    // locked look-up of a request until the request ends. Sessions without a
    // project have none: GetCacheReadLock null, ObtainCacheReadLock false.
    virtual CNVDbCacheLock* GetCacheReadLock() { return nullptr; }
    virtual void CreateCacheReadLock() {}
    virtual void DeleteCacheReadLock() {}
    // True when the lock object exists or was made and its read lock had.
    virtual bool ObtainCacheReadLock() { return false; }
    // Releases whatever the lock object holds and deletes it; true.
    virtual bool ReleaseCacheReadLock() { return true; }
    virtual void ReleaseSessionLocks() {}
    // The database and user texts of logs and reports.
    virtual void GetDatabaseAndUserName(std::string& database, std::string& user);
    // The session's answer to a request, or null when it has none (the base).
    virtual std::unique_ptr<CAXRequestResponse> HandleRequest(CAXRequest& request);
    // The type id of the last request handled (user sessions report it in logs).
    virtual int32_t GetLastRequestType() const { return 0; }

    // Sends a progress text to the client while a request runs: only while
    // the session has a thread that is busy with a request and not
    // receiving. The status tells the client what the text is about (0: the
    // request's progress). True when it was sent.
    bool SendStatusToClient(const char* text, uint8_t status = 0);
    // Whether nobody waits for the request any more: the session has no
    // thread, its thread was told to end or to log the session off, or its
    // client hung up. Long work (a report run) stops then.
    bool IsAbandoned() const;
    // Whether the client asked that the request being handled stop its long
    // work part way (CAXThread::StopAsked); long work asks between two
    // records and stops there. The session's thread only.
    bool StopAsked() const;
    // Whether the server is being stopped (CNVThreadMgr::IsStopping): long
    // work ends between two records, as when its client asked, and says why.
    bool ServerStopping() const;

    uint32_t GetFlags() const { return flags_.load(); }
    void SetFlags(uint32_t flags) { flags_.fetch_or(flags); }
    void ClearFlags(uint32_t flags) { flags_.fetch_and(~flags); }
    bool HasFlag(uint32_t flag) const { return (flags_.load() & flag) != 0; }
    void SetSoapFlag(bool on) { on ? SetFlags(kFlagSoap) : ClearFlags(kFlagSoap); }

    // The user display text; copies it into out and returns out.
    std::string& GetUserName(std::string& out) const;
    std::string GetUserName() const;
    void SetUserName(const std::string& name);

    int32_t GetSessionId() const { return sessionId_; }
    void SetSessionId(int32_t id) { sessionId_ = id; }
    ax::platform::Clock::WallTime GetCreated() const { return created_; }
    ax::platform::Clock::WallTime GetLastRequest() const;
    // Stamps the last request with the clock's now.
    void TouchLastRequest();
    // Read by other threads (the session list, the inactivity sweep).
    int32_t GetUserRecordId() const { return userRecordId_.load(std::memory_order_relaxed); }
    void SetUserRecordId(int32_t id) { userRecordId_.store(id, std::memory_order_relaxed); }
    const std::string& GetClientAddress() const { return clientAddress_; }
    void SetClientAddress(const std::string& address) { clientAddress_ = address; }

    CAXMutex& GetMutex() { return mutex_; }
    CAXSessionRegistry* GetSessionRegistry() const { return registry_; }
    void SetSessionRegistry(CAXSessionRegistry* registry) { registry_ = registry; }
    CNVThreadMgr* GetThreadMgr() const { return threadMgr_; }
    void SetThreadMgr(CNVThreadMgr* mgr) { threadMgr_ = mgr; }
    CAXThread* GetThread() const { return thread_.load(); }
    void SetThread(CAXThread* thread) { thread_.store(thread); }
    ax::platform::Clock& GetClock() const { return *clock_; }

private:
    ax::platform::Clock* clock_;
    CAXMutex mutex_;
    std::atomic<uint32_t> flags_{0};
    mutable std::mutex textMutex_;
    std::string userName_ = "Not Logged In";
    int32_t sessionId_ = 0;
    ax::platform::Clock::WallTime created_;
    ax::platform::Clock::WallTime lastRequest_;
    CAXSessionRegistry* registry_ = nullptr;
    CNVThreadMgr* threadMgr_ = nullptr;
    std::atomic<CAXThread*> thread_{nullptr};
    std::atomic<int32_t> userRecordId_{0};
    std::string clientAddress_ = "unknown";
};

// The server-wide list of logged-on sessions (the user-session manager's
// common part): it makes session ids, finds sessions by id, and keeps the
// sessions that outlive their connection (web and SOAP gateways) until they
// are timed out or the server stops. Its mutex is taken with 25000 ms.
// Lifetime rule: a listed session is owned either by the connection thread
// that holds its mutex, or by this list while it is parked (no connection).
// Anybody else locks a session's mutex only while it holds this list's mutex
// (so the session cannot go meanwhile), and an owner unlists its session
// before it lets the session's mutex go and deletes it. Under this list's
// mutex a session's mutex is only tried briefly, never waited for without
// end, so an owner may take this list's mutex while it holds its session's.
class CAXSessionRegistry {
public:
    static constexpr uint32_t kMutexWaitMs = 25000;

    // What TakeParkedSession found.
    enum class TakeResult { kTaken, kNotFound, kRefused, kBusy };

    explicit CAXSessionRegistry(ax::platform::Clock* clock = nullptr);
    virtual ~CAXSessionRegistry();

    // A new session id: high 16 bits the database id, low 16 bits drawn from
    // the kernel's random source (1 to 65535) so that no listed session has
    // the id. 0 when the random source failed or no free id was drawn.
    int32_t GenerateSessionCookie(int32_t databaseId);
    // Lists a session (not owned while a thread owns it). False when the
    // mutex could not be had or the session is listed already.
    bool AddSession(CAXSession* session);
    // Unlists a session; a session the list kept alive is handed back to the
    // caller through the result (null when the list did not own it). removed
    // (when given) tells whether it was listed.
    std::unique_ptr<CAXSession> RemoveSession(CAXSession* session, bool* removed = nullptr);
    // Takes over a listed session whose connection ended (gateways). With
    // heldByCaller the calling thread holds the session's mutex; the list
    // lets it go once the session is parked.
    void KeepDetachedSession(std::unique_ptr<CAXSession> session, bool heldByCaller = false);
    // Hands a parked session of that id to a new connection: the session
    // stays listed, its mutex is locked by the calling thread and *out owns
    // it. accept is asked (under the list's mutex) whether the caller may
    // have it. While the session belongs to another connection, or its mutex
    // is held, waits up to timeoutMs for it to be parked again. kNotFound
    // when no session of that id is listed (or it goes while waited for),
    // kRefused when accept said no, kBusy when the wait ran out.
    TakeResult TakeParkedSession(int32_t sessionId, uint32_t timeoutMs,
                                 const std::function<bool(CAXSession&)>& accept,
                                 std::unique_ptr<CAXSession>* out);
    // Whether a session of that id is listed.
    bool HasSession(int32_t sessionId);
    // Whether a session of that id was listed lately (the last few thousand
    // unlisted): a gateway that comes back with the id of a session that
    // timed out is no guesser.
    bool WasListedLately(int32_t sessionId);
    // How many listed sessions have any of the flags.
    int CountSessions(uint32_t anyOfFlags);
    // Calls fn for each listed session under the list's mutex; false on a time-out.
    bool ForEach(const std::function<void(CAXSession&)>& fn, uint32_t timeoutMs = kMutexWaitMs);
    // Deletes every session the list keeps (at shutdown).
    void DeleteDetachedSessions();

protected:
    // Wakes the connections waiting in TakeParkedSession: a session was
    // parked, unlisted, or its mutex let go by somebody who held it.
    void SessionsChanged();
    // The number of changes so far; AwaitChange waits for one after it.
    uint64_t ChangeCount();
    // Waits, holding no lock of the list, until a change after seen or the
    // deadline of clock; false at the deadline.
    bool AwaitChange(uint64_t seen, ax::platform::Clock& clock, ax::platform::Clock::TimePoint deadline);

private:
    CAXSession* FindListed(int32_t sessionId) const;

    ax::platform::Clock* clock_;
    CAXMutex mutex_;
    std::vector<CAXSession*> sessions_;
    std::vector<std::unique_ptr<CAXSession>> detached_;
    // Ids of sessions unlisted lately, oldest overwritten first.
    static constexpr size_t kRecentIds = 4096;
    std::vector<int32_t> recentIds_;
    size_t nextRecent_ = 0;
    std::mutex changedMutex_;
    std::condition_variable changedCv_;
    uint64_t changes_ = 0;
};
