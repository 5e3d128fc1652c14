// The base of every logged-on connection's session (user, admin, source-
// control server, directory sessions): id, client kind and state flags, user
// and client texts, times, the session mutex and the links to the managers,
// and the server-wide list of sessions that makes their ids.
// A session: one thread at a time, the thread that holds its mutex (its
// owner); its flags, ids, texts, times and notification queue may be read by
// any thread that holds a handle to it. CAXSessionRegistry: safe for
// concurrent use.
//
// Lifetime: a session is owned by one counted handle (CAXSessionHandle). The
// list holds one while the session is listed, its connection thread one while
// attached, and every walk of the list one for each session it reaches; the
// session is freed when the last holder lets go, on that holder's thread,
// never by a time-out. Its owner retires it (Retire) before it lets go, on
// its own thread: what a session undoes at its end (its record locks, its
// log-on at the directory server, its saved filter) is never left to a walker
// that happens to hold the last handle.
//
// Locks of the sessions, and what each guards:
//   L  the list's mutex          the list and the parked marks (CAXSessionRegistry)
//   S  a session's mutex         the session's own state; held by its owner: its
//                                connection thread for as long as it is attached,
//                                else whoever took it parked (a time-out, a new
//                                connection, the stop)
//   T  the thread manager's      the connection threads and which session each has
//   Q  a session's queues        incoming notices, texts and times (leaf mutexes)
//   C  the project cache's       (server/cache/cache_locks.h)
//
// One lock held (row) while another is asked for (column): "+" waits for it
// (L, T and Q are held briefly), "try" only tries it without waiting (another
// session's mutex, taken to time that session out), "-" never asked for.
//
//   held \ asked   L     S     T     Q     C
//   L              -     try   -     +     -
//   S              +     try   +     +     +
//   T              -     -     -     +     -
//   Q              -     -     -     -     -
//   C              +     try   +     +     +
//
// A walk that waits for a session's mutex (the time-outs wait up to
// kSessionWaitMs) holds no lock of this table meanwhile.
// So: no lock is held across a walk that waits on other locks. A walk of the
// list (ForEach) copies the handles under L and visits the sessions without
// it; whatever a visit waits for (a session's mutex, a project cache, the
// directory server) is waited for with no lock of the list held. A remover
// (which holds the session's mutex) therefore never waits for a walk, and a
// walk never waits for a remover. A listed session is unlisted only by a
// thread that holds its mutex, so a walker that takes a session's mutex and
// finds it still listed (IsListed) may end it.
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
class CAXSession;

// The counted handle that owns a session (see the lifetime rule above).
using CAXSessionHandle = std::shared_ptr<CAXSession>;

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
    // The owner's last act before it lets go of its handle, on its own thread
    // (once; later calls do nothing): what the session undoes at its end
    // (RetireOnce) is done then and not by whichever thread frees it. A
    // session never retired does its end when it is destroyed (a derived
    // class's destructor, through TakeRetirement).
    void Retire();
    // The database and user texts of logs and reports.
    virtual void GetDatabaseAndUserName(std::string& database, std::string& user);
    // The session's answer to a request, or null when it has none (the base).
    virtual std::unique_ptr<CAXRequestResponse> HandleRequest(CAXRequest& request);
    // The type id of the last request handled (user sessions report it in
    // logs and the status report); any thread may ask.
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
    // The client address text (a gateway's new connection sets it again
    // while the session is listed); any thread may ask.
    std::string GetClientAddress() const;
    void SetClientAddress(const std::string& address);

    CAXMutex& GetMutex() { return mutex_; }
    CAXSessionRegistry* GetSessionRegistry() const { return registry_; }
    void SetSessionRegistry(CAXSessionRegistry* registry) { registry_ = registry; }
    CNVThreadMgr* GetThreadMgr() const { return threadMgr_.load(); }
    void SetThreadMgr(CNVThreadMgr* mgr) { threadMgr_.store(mgr); }
    CAXThread* GetThread() const { return thread_.load(); }
    void SetThread(CAXThread* thread) { thread_.store(thread); }
    ax::platform::Clock& GetClock() const { return *clock_; }

protected:
    // What Retire undoes, once: the record and database locks the session
    // holds (ReleaseSessionLocks).
    virtual void RetireOnce() { ReleaseSessionLocks(); }
    // For a derived destructor: marks the session retired; true when it was
    // not retired before (its own share of the end is then to be done).
    bool TakeRetirement() { return !retired_.exchange(true); }

private:
    ax::platform::Clock* clock_;
    CAXMutex mutex_;
    std::atomic<bool> retired_{false};
    std::atomic<uint32_t> flags_{0};
    mutable std::mutex textMutex_;
    std::string userName_ = "Not Logged In";
    int32_t sessionId_ = 0;
    ax::platform::Clock::WallTime created_;
    ax::platform::Clock::WallTime lastRequest_;
    CAXSessionRegistry* registry_ = nullptr;
    std::atomic<CNVThreadMgr*> threadMgr_{nullptr};
    std::atomic<CAXThread*> thread_{nullptr};
    std::atomic<int32_t> userRecordId_{0};
    std::string clientAddress_ = "unknown";
};

// The server-wide list of logged-on sessions (the user-session manager's
// common part): it makes session ids, finds sessions by id, and holds a
// handle to every listed session; a session whose connection ended (web and
// SOAP gateways) stays listed, parked, until a new connection takes it, it is
// timed out or the server stops. The locks and the lifetime rule are those
// at the top of this file: the list's mutex is held only for the list's own
// work and never while a session is visited.
class CAXSessionRegistry {
public:
    using Handle = CAXSessionHandle;
    static constexpr uint32_t kMutexWaitMs = 25000;
    // How long the stop waits at a time for a parked session's mutex.
    static constexpr uint32_t kParkedWaitMs = 100;

    // What TakeParkedSession found.
    enum class TakeResult { kTaken, kNotFound, kRefused, kBusy };

    explicit CAXSessionRegistry(ax::platform::Clock* clock = nullptr);
    virtual ~CAXSessionRegistry();

    // A new session id: high 16 bits the database id, low 16 bits drawn from
    // the kernel's random source (1 to 65535) so that no listed session has
    // the id. 0 when the random source failed or no free id was drawn.
    int32_t GenerateSessionCookie(int32_t databaseId);
    // Lists a session: the list holds a handle to it until it is unlisted.
    // False when the mutex could not be had or the session is listed already.
    bool AddSession(Handle session);
    // Lists the session unless a listed session meets blocks (asked under the
    // list's mutex for each listed session in list order: it must not wait):
    // 0 when listed; else the id of the last listed session that blocks, or
    // -1 when the mutex could not be had or the session is listed already.
    int32_t AddSessionUnless(Handle session, const std::function<bool(CAXSession&)>& blocks);
    // Unlists a session (the caller holds its mutex), waiting for the list's
    // mutex without end: a session is never left listed while its owner ends
    // it. The list's handle (null when it was not listed); removed (when
    // given) tells whether it was listed.
    Handle RemoveSession(CAXSession* session, bool* removed = nullptr);
    // Parks a listed session whose connection ended (gateways): the list's
    // handle keeps it until a new connection takes it, it is timed out or
    // the stop. With heldByCaller the calling thread holds the session's
    // mutex; the list lets it go once the session is parked. A session that
    // is not listed (nobody may take it up) is retired instead.
    void KeepDetachedSession(Handle session, bool heldByCaller = false);
    // Hands a parked session of that id to a new connection: the session
    // stays listed, its mutex is locked by the calling thread and *out holds
    // it. accept is asked (under the list's mutex) whether the caller may
    // have it. While the session belongs to another connection, or its mutex
    // is held, waits up to timeoutMs for it to be parked again. kNotFound
    // when no session of that id is listed (or it goes while waited for),
    // kRefused when accept said no, kBusy when the wait ran out.
    TakeResult TakeParkedSession(int32_t sessionId, uint32_t timeoutMs,
                                 const std::function<bool(CAXSession&)>& accept, Handle* out);
    // Whether a session of that id is listed.
    bool HasSession(int32_t sessionId);
    // Whether that session is listed (false when the mutex could not be had).
    bool IsListed(const CAXSession* session);
    // Whether a session of that id was listed lately (the last few thousand
    // unlisted): a gateway that comes back with the id of a session that
    // timed out is no guesser.
    bool WasListedLately(int32_t sessionId);
    // How many listed sessions have any of the flags.
    int CountSessions(uint32_t anyOfFlags);
    // Handles to the sessions listed now, in list order (empty and false in
    // *had when the mutex could not be had within timeoutMs).
    std::vector<Handle> ListedSessions(uint32_t timeoutMs = kMutexWaitMs, bool* had = nullptr);
    // Calls fn for each session listed at the call, in list order, holding a
    // handle to it and no lock of the list (a session unlisted meanwhile is
    // still visited, and lives until the visit ends); false when the list's
    // mutex could not be had within timeoutMs (nothing visited).
    bool ForEach(const std::function<void(CAXSession&)>& fn, uint32_t timeoutMs = kMutexWaitMs);
    // Unlists and retires every parked session (at the stop), each taken with
    // its mutex as a time-out takes it.
    void DeleteDetachedSessions();

    // Test hooks, set before the list is shared between threads. Called on
    // the remover's thread as a removal begins (the remover holds the
    // session's mutex, and no lock of the list), and on a walker's thread as
    // a walk reaches a session (holding its handle and no lock of the list):
    // tests hold a removal or a walk there while the other goes on.
    std::function<void(CAXSession&)> m_onRemoving;
    std::function<void(CAXSession&)> m_onVisit;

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
    struct Entry {
        Handle session;
        // Its connection ended; nobody holds its mutex for good.
        bool parked = false;
    };
    // Under the mutex.
    Entry* FindListed(int32_t sessionId);
    Entry* FindEntry(const CAXSession* session);

    ax::platform::Clock* clock_;
    CAXMutex mutex_;
    std::vector<Entry> sessions_;
    // Ids of sessions unlisted lately, oldest overwritten first.
    static constexpr size_t kRecentIds = 4096;
    std::vector<int32_t> recentIds_;
    size_t nextRecent_ = 0;
    std::mutex changedMutex_;
    std::condition_variable changedCv_;
    uint64_t changes_ = 0;
};
