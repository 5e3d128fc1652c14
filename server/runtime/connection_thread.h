// Connection threads and their manager: one thread per client connection,
// which owns its socket and (after log-on) its session, sleeps until the
// reactor reports data or a close, then reads and handles requests until the
// connection falls silent. The manager lists every thread, routes socket
// events to them, sweeps idle ones and writes their part of the status report.
// The thread code knows no message but Disconnect: a program derives from
// CAXThread and answers requests in HandleRequest (the product server and the
// directory server each have their own).
// A thread is never ended by force: it is told to end (Kill), and where it
// may be stuck in a receive its socket is shut down first (Terminate).
// CNVThreadMgr: safe for concurrent use. A thread object: its own thread
// runs it; Kill, Wake, WakeForRead, WakeToLogoff, Terminate and the read-only
// accessors may be called by any thread that holds the manager's mutex.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/common/clock.h"
#include "server/runtime/failure_brake.h"
#include "server/runtime/memory_at_rest.h"
#include "server/runtime/repeated_rows.h"
#include "server/runtime/session.h"
#include "server/runtime/sync.h"

class CAXRequest;
class CAXRequestConnect;
class CAXRequestConnectResp;
class CAXRequestResponse;
class CAXSocket;
class CAXSession;
class CAXSessionRegistry;
class CAXReactor;
class CNVThreadMgr;

// The bounds every connection of a server keeps (registry settings of the
// program, read once at start-up).
struct CConnectionLimits {
    // Connections served at once; the listener closes further ones at once.
    size_t maxConnections = 1000;
    // Seconds within which a request frame must arrive whole once its first
    // byte came (each payload chunk too): a client that trickles its bytes
    // cannot hold its thread.
    int arrivalSeconds = 120;
    // The folder of the files that take received payloads (the program's own,
    // emptied at start-up); empty: the system's temporary folder.
    std::string payloadFolder;
    // Connections from one address that are not logged on (not yet, or no
    // longer), at most; 0: no bound. A further one from there takes the
    // place of the one of them that has waited longest of those that have
    // not had their Connect accepted (and wait for their client) or that
    // wait for their log-on's turn on the brake; only where the address has
    // none of those does the one whose Connect was accepted (a user in the
    // log-on dialog) that has been silent longest make room, so that connections
    // that Connect and then wait never fill an address's share or the
    // server. One that is handling a request is never closed; with only
    // those, the newcomer is closed at once.
    // Logged-on connections count only against maxConnections.
    size_t maxPendingPerAddress = 500;
    // Seconds a connection may stay without a log-on (from its accept, or
    // from its log-off) before it is closed; 0: no bound.
    int logonGraceSeconds = 120;
    // Answers waiting for slow readers: one kept in memory while it is at
    // most heldFrameBytes and all of them at most heldTotalBytes; the rest
    // of one beyond either waits in an unlinked file of payloadFolder
    // (CAXSocket::SetHeldFrameLimit). heldFrameBytes 0: always in memory.
    uint32_t heldFrameBytes = 16u << 20;
    uint64_t heldTotalBytes = 64u << 20;
    // The longest request a connection of the public bug page may send (its
    // report, without the file it brings): a report is a few pages of text,
    // and nobody logs on to send one.
    size_t bugReportBytes = 256 * 1024;
};

// Makes the folder of received payloads (mode 0700) and deletes every file
// that an earlier run left in it: a file received while the server died (an
// import, say) may hold passwords in clear. The number of files deleted, or
// -1 when the folder could not be made.
int PreparePayloadFolder(const std::string& folder);

// The part of a connection thread that does not depend on its kind of session.
class CNVThreadInd {
public:
    // Client-kind bits (set by the Connect request).
    static constexpr uint32_t kKindWeb = 1u << 0;
    static constexpr uint32_t kKindWindows = 1u << 1;
    static constexpr uint32_t kKindMac = 1u << 2;
    static constexpr uint32_t kKindAdminUtility = 1u << 3;
    static constexpr uint32_t kKindHelpDeskServer = 1u << 5;
    static constexpr uint32_t kKindWebAdmin = 1u << 6;
    static constexpr uint32_t kKindAddIn = 1u << 7;
    static constexpr uint32_t kKindSourceControlServer = 1u << 11;
    static constexpr uint32_t kKindSoap = 1u << 12;
    static constexpr uint32_t kKindTestTool = 1u << 13;
    // Bits 14-16 belong to the directory server's clients.
    static constexpr uint32_t kClientKindMask = 0x1FFFF;
    static constexpr uint32_t kFlagBusy = 1u << 24;

    explicit CNVThreadInd(std::unique_ptr<CAXSocket> socket);
    virtual ~CNVThreadInd();
    CNVThreadInd(const CNVThreadInd&) = delete;
    CNVThreadInd& operator=(const CNVThreadInd&) = delete;

    uint32_t GetFlags() const { return flags_.load(); }
    void SetFlags(uint32_t flags) { flags_.fetch_or(flags); }
    void ClearFlags(uint32_t flags) { flags_.fetch_and(~flags); }
    bool HasClientKind() const { return (flags_.load() & kClientKindMask) != 0; }

    CAXSocket* GetSocket() const { return socket_.get(); }
    // The session, or null before log-on. Other threads read it only under
    // the manager's mutex: the owner installs and hands out its session under
    // that mutex too, so a session read there lives until it is let go.
    CAXSession* GetSession() const;
    uint32_t GetRequestCount() const { return requestCount_.load(); }

    // Sends a status notice while a request is being handled (busy) and no
    // receive is in progress; true when sent.
    bool SendStatusResponse(CAXRequestResponse& status);

protected:
    // Installs a session: locks its mutex without time-out and records this
    // thread in it; the thread holds a handle to it until it hands it out. A
    // session held before is handed back first (its mutex unlocked).
    void AttachSessionLocked(CAXSessionHandle session, class CAXThread* self);
    // Hands the session out: its mutex unlocked and its thread cleared.
    CAXSessionHandle DetachSession();
    // The mutex under which the session is installed and handed out (the
    // thread manager's); none: only the thread's own guard.
    void SetSessionGuard(CAXMutex* guard) { sessionGuard_ = guard; }
    // Replaces the session under the guard and returns the one held before,
    // as it is (its mutex and thread untouched).
    CAXSessionHandle SwapSession(CAXSessionHandle session);

    std::unique_ptr<CAXSocket> socket_;
    std::atomic<uint32_t> flags_{0};
    std::atomic<uint32_t> requestCount_{0};

private:
    CAXMutex* sessionGuard_ = nullptr;
    mutable std::mutex sessionMutex_;
    CAXSessionHandle session_;
};

// A connection thread: its events (wake, kill, read, log-off), its event loop
// and its end. Derived classes answer requests.
class CAXThread : public CNVThreadInd {
public:
    CAXThread(CNVThreadMgr& mgr, std::unique_ptr<CAXSocket> socket);
    ~CAXThread() override;

    // When a wait for a brake's turn first looks at the brakes' clock, when
    // that keeps a time of its own (PauseUnlessKilled); each look after the
    // next comes twice as late, up to the most.
    static constexpr std::chrono::milliseconds kBrakeTimeLook{20};
    static constexpr std::chrono::milliseconds kBrakeTimeLookMost{500};

    // Starts the operating-system thread; the object then belongs to it and
    // is deleted when the thread ends. False (the object still the caller's)
    // when no thread could be started.
    static bool Start(std::unique_ptr<CAXThread> thread);

private:
    // The started thread's body: Main, then the object deleted and the end told.
    static void* RunDetached(void* arg);

public:

    // Sets kill and wake.
    virtual void Kill();
    // Shuts the socket down so that a receive or send in progress returns,
    // then Kill. The thread ends on its own and releases its session. Called
    // under the manager's mutex (the socket lives while the thread is listed).
    virtual void Terminate();
    virtual void Wake();
    virtual void WakeForRead();
    virtual void WakeToLogoff();
    // Answers one request (never Disconnect). Called with the busy bit set.
    virtual void HandleRequest(CAXRequest& request) = 0;
    // Logs the session off on the server's behalf (administrator dropped it):
    // desktop sessions are told, unlisted and deleted; web and SOAP sessions stay.
    virtual void LogoffSession();
    // Called on the thread when a burst of requests has ended (the
    // connection fell silent, failed or is to end) and its outcome is
    // logged, before the thread sleeps again. Nothing here.
    virtual void OnReadBurstEnded() {}

    // Whether the connection has no log-on: no session, or one that serves a
    // single request without anybody logged on. Called by any thread that
    // holds the manager's mutex.
    bool IsPendingLogon() const;

    // Whether the request being handled has lost its reason: the thread was
    // told to end or to log its session off, or the client hung up (its end
    // of the connection closed or broken). Any thread may ask.
    bool IsAbandoned();
    // Whether the client of the request being handled has asked, with a
    // status notice sent while it waits for the answer, that the request's
    // long work stop (its user pressed Cancel). Reads what the client sent
    // meanwhile, without waiting when it sent nothing; a request that came
    // instead of a notice is kept and answered after this one. The
    // connection's own thread only, while it handles a request.
    bool StopAsked();
    // The socket's handle, -1 without one.
    int GetSocketHandle() const;
    // The peer address as "%d.%d.%d.%d"; false and empty without a socket.
    bool GetClientAddress(std::string& out) const;
    // The operating-system id, 0 before the thread runs.
    uint32_t GetThreadId() const { return threadId_.load(); }
    CNVThreadMgr& GetThreadMgr() const { return mgr_; }

protected:
    // The thread serves a web, SOAP or web admin gateway.
    bool IsGatewayThread() const { return (GetFlags() & (kKindWeb | kKindSoap | kKindWebAdmin)) != 0; }
    // Sends a message on this connection; true when it went without error.
    bool Send(CAXRequest& message);
    // Deletes the received files of the request being answered (those its
    // handler did not take over), prepares the response, then Send.
    bool SendResponse(CAXRequestResponse& response);
    // Ends this connection's session for good: unlisted while its mutex is
    // still held (so nobody else can take it up any more), then handed out
    // with its mutex let go; null without a session. The caller retires it
    // (CAXSession::Retire) before it lets the handle go.
    CAXSessionHandle UnlistSession();
    // Waits for a brake's turn d ahead, or until the thread is told to end
    // (its client hung up meanwhile among others); true when it may go on
    // (it was not told to end). The turn comes once d has passed on the
    // manager's clock, or on the brakes' clock when that keeps a time of its
    // own (a test's, GetBrakeClock) and reaches it first.
    bool PauseUnlessKilled(ax::platform::Clock::Duration d);
    // Hands a request to this connection's session when it carries that
    // session's id and sends the session's answer. Otherwise answers 16
    // "Session error." (another id) or, without a session, 17 (an
    // administrator dropped it).
    void HandleSessionRequest(CAXRequest& request);
    // For a server whose cipher option is on: agrees the session cipher from
    // the key value of the Connect and puts this side's value and key bytes
    // into the response, so every later message is enciphered. A key value 0
    // or a failed agreement answers status 10 with "Connection rejected.
    // Invalid encryption key." or "Connection rejected. Encryption
    // required." and logs it for the client address.
    void AgreeConnectCipher(CAXRequestConnect& request, CAXRequestConnectResp& response,
                            const std::string& address);

private:
    // The manager keeps the connection's log-on state for its limits.
    friend class CNVThreadMgr;

    // What a connection may send before it is logged on: sub-messages of a
    // request (counted over every level) and their frame bytes. Payloads are
    // read past unstored until then.
    static constexpr uint32_t kSubMessagesBeforeLogon = 64;
    static constexpr uint64_t kSubMessageBytesBeforeLogon = 1024 * 1024;
    // The longest body a request may announce before log-on (Connect, the
    // log-ons and a gateway's session request are a few hundred bytes).
    static constexpr uint32_t kBodyBeforeLogon = 64 * 1024;
    // The longest body of a bug report (CConnectionLimits::bugReportBytes).
    uint32_t bugReportBytes_ = 256 * 1024;

    void Main();
    // Logs the session off when the server asked for it; true when it did.
    bool LogoffIfAsked();
    // The receive bounds of the next request: before log-on no payload and few sub-messages.
    void SetReceiveBounds();
    void ReadRequests();
    void AfterReadLoop(std::unique_ptr<CAXRequest>& leftOver);
    void End();
    // The database id and user text of this thread's log lines.
    void LogIdentity(int32_t* databaseId, std::string* user) const;

    CNVThreadMgr& mgr_;
    // Kept by the manager under its mutex: since when the connection has
    // been without a log-on (its accept, or the sweep that found it logged
    // off), whether it was logged on at the last look, and whether the
    // manager has closed it (it then counts no more).
    ax::platform::Clock::TimePoint pendingSince_{};
    bool loggedOnSeen_ = false;
    bool closing_ = false;
    // Counted in the manager's lists of served connections (listed and not
    // closed by the manager).
    bool counted_ = false;
    // Set while the thread pauses for its log-on's turn on a brake.
    std::atomic<bool> waitingTurn_{false};
    // When the last whole request came (the manager's clock; zero before any).
    std::atomic<ax::platform::Clock::Duration::rep> lastFrame_{0};
    ax::platform::Clock::TimePoint LastFrame() const {
        return ax::platform::Clock::TimePoint(ax::platform::Clock::Duration(lastFrame_.load()));
    }
    // The request being handled, whose received files go before its answer.
    CAXRequest* answering_ = nullptr;
    // The client asked that the request being handled stop (StopAsked).
    bool stopAsked_ = false;
    // A request read while another was handled, answered next.
    std::unique_ptr<CAXRequest> early_;
    std::atomic<uint32_t> threadId_{0};
    std::string address_;
    std::mutex eventMutex_;
    std::condition_variable eventCv_;
    bool wake_ = false;
    bool kill_ = false;
    bool read_ = false;
    bool logoff_ = false;
};

// The list of connection threads.
class CNVThreadMgr {
public:
    static constexpr uint32_t kSweepWaitMs = 25000;
    static constexpr uint32_t kFindWaitMs = 15000;
    static constexpr uint32_t kReportWaitMs = 1000;
    // Idle seconds after which the sweep asks a thread to end, and after which
    // it shuts its socket down.
    static constexpr int64_t kKillIdleSeconds = 300;
    static constexpr int64_t kTerminateIdleSeconds = 360;
    // How long KillAllThreads waits for the threads to end before it logs
    // that it still waits.
    static constexpr int kKillAllWaitMs = 60000;
    // How long KillAllThreads lets a thread that handles a request finish
    // it (long work stops at its next record, IsStopping) and send its
    // answer before its socket is shut down too.
    static constexpr int kStopAnswerWaitMs = 3000;

    // clock: the time of the inactivity sweep and the mutex waits, and of
    // the brakes on guessing. Without one, the system's, and the brakes'
    // the clock of the file that the environment variable
    // "AX_TEST_BRAKE_CLOCK" names when it is set (ax::platform::FileClock):
    // a test of the whole server counts guesses against the brakes' policies
    // at the times it sets, whatever the time its machine takes.
    explicit CNVThreadMgr(ax::platform::Clock* clock = nullptr);
    // KillAllThreads, then waits for every thread still alive: none may
    // outlive the manager it uses.
    virtual ~CNVThreadMgr();
    CNVThreadMgr(const CNVThreadMgr&) = delete;
    CNVThreadMgr& operator=(const CNVThreadMgr&) = delete;

    // The bounds of every connection; set before the listener starts.
    void SetConnectionLimits(const CConnectionLimits& limits);
    CConnectionLimits GetConnectionLimits() const;
    // What becomes of a connection just accepted.
    enum class Admission { kServe, kServeInPlace, kAtLimit, kAtAddressLimit };
    // New connections of an address that holds its share of connections
    // (logged on or not) that are weighed in one second, at most: each takes
    // a look at that address's connections and may start a thread in place
    // of one of them. Further ones in that second are closed at once, so
    // that a churn from one address is refused as fast as it comes and
    // starts no more threads than this.
    static constexpr int kLooksPerAddressAndSecond = 20;
    // Decides whether a connection just accepted from the address is served
    // under the limits, closing a connection without a log-on to make room
    // where a limit would refuse it: at the address's limit of such
    // connections, one of the address's own; at maxConnections, one chosen
    // across every address: one of the addresses with the fewest known good
    // log-ons (the log-on brake's), and of those connections without an
    // accepted Connect (none sent, or a frame begun and never ended), or that
    // wait for a brake's turn, before those whose Connect was accepted and
    // that wait without a request (a user in the log-on dialog, a held
    // Connect); of those the one silent longest. Logged-on connections and
    // those handling a request (a log-on being checked) never. kServe, kServeInPlace
    // (it took the place of a connection of its address closed for it), or
    // which limit refuses it (nothing may be closed, or the address's looks
    // of this second are spent: kLooksPerAddressAndSecond).
    // Called by the listener, before the new thread starts.
    Admission AdmitConnection(const std::string& address);
    // Closes the connections that stayed without a log-on for longer than
    // the grace time (logged, summed per address and minute), writes the
    // sums of repeated rows whose minute is over and hands memory back when
    // the server has come to rest (CRestTrim); the listener calls it once a
    // second.
    void CloseLateLogons();
    // The rows one address can repeat as fast as it connects, summed.
    CRepeatedRows& GetRepeatedRows() { return repeatedRows_; }
    // Connections listed now that are not logged on (not counting those the
    // manager closed), all of them or those of the address.
    size_t CountPendingLogons(const std::string& address = {});
    // The brakes of this server on guessing: failed log-ons per login name
    // and peer address pair (and per address, and per party), failed
    // session re-attaches per client, per peer address and in total.
    CLogonBrake& GetLogonBrake() { return logonBrake_; }
    CAttachBrake& GetAttachBrake() { return attachBrake_; }
    // The budget of what the public sends without a log-on (bug reports).
    CSubmissionBudget& GetSubmissionBudget() { return submissionBudget_; }
    // The reactor that reports the threads' sockets; the list of sessions.
    void SetReactor(CAXReactor* reactor) { reactor_ = reactor; }
    CAXReactor* GetReactor() const { return reactor_; }
    void SetSessionRegistry(CAXSessionRegistry* registry) { registry_ = registry; }
    CAXSessionRegistry* GetSessionRegistry() const { return registry_; }
    ax::platform::Clock& GetClock() const { return *clock_; }
    // The clock of the brakes on guessing: the manager's, or the one the
    // environment names when the manager was given none (see the
    // constructor).
    ax::platform::Clock& GetBrakeClock() const { return *brakeClock_; }

    void Add(CAXThread* thread);
    void Remove(CAXThread* thread);
    void KIllThreadUsingSocket(int handle);
    void WakeThreadForReadUsingSocket(int handle);
    // Marks the session as logged off by the server and wakes its thread to log it off.
    void LogoffSessionThread(int32_t sessionId);
    // Whether a listed thread has that id; false on a time-out (logged).
    bool FindThreadUsingThreadID(uint32_t threadId);
    // Tells every thread to end and returns once all have ended (IsStopping
    // is true from here on). A thread waiting for its client is shut down at
    // once (Terminate); one that handles a request is told to end after it
    // (Kill): its long work stops at its next record and its answer goes to
    // the client, for up to kStopAnswerWaitMs, after which its socket is shut
    // down too, so that no client can hold the stop. A thread in a request
    // still uses the project caches and whatever else its server frees after
    // the stop: the wait has no bound (past kKillAllWaitMs it is logged once,
    // with the number of threads it waits for).
    void KillAllThreads();
    // Marks the server as being stopped (KillAllThreads does too): a long
    // request that asks IsStopping between its records ends there.
    void AnnounceStop() { stopping_.store(true); }
    bool IsStopping() const { return stopping_.load(); }
    // The inactivity sweep.
    void KillInactiveThreads();
    // The threads' part of the status report; out gets the text.
    void GenerateReportString(std::string& out);

    // A reactor event of a connection socket.
    void OnSocketEvent(int handle, bool read, bool closed);
    // Socket reporting on behalf of the threads (no-ops without a reactor).
    void WatchSocket(int handle);
    void RearmSocket(int handle);
    void UnwatchSocket(int handle);

    void CountWebRequest() { webRequests_.fetch_add(1); }
    int32_t GetWebRequestCount() const { return webRequests_.load(); }
    // Threads listed now.
    size_t GetThreadCount();
    // Threads started and not yet ended (listed or not).
    size_t GetLiveThreadCount() const;
    // Waits until no thread is alive; true when none is.
    bool WaitForNoThreads(uint32_t timeoutMs);

private:
    friend class CAXThread;
    void ThreadStarted();
    void ThreadEnded();
    CAXThread* FindBySocket(int handle);
    // Under the mutex: the thread's log-on state brought up to date (a
    // thread found logged off starts its grace time now); whether it is
    // pending and not closed.
    bool PendingLocked(CAXThread* thread, ax::platform::Clock::TimePoint now);
    // Under the mutex: closes the thread to make room, logged with why.
    void CloseForRoomLocked(CAXThread* thread);
    // Under the mutex: the thread counted as served (listed), or no more
    // (closed by the manager, or unlisted); each kept at once in the counts
    // by address, so that a connection is admitted without a look at every
    // thread.
    void CountLocked(CAXThread* thread);
    void UncountLocked(CAXThread* thread);

    ax::platform::Clock* clock_;
    ax::platform::Clock* brakeClock_;
    CAXMutex m_mutexThreadMgrLock;
    std::vector<CAXThread*> threads_;
    // The served connections (listed, not closed by the manager) of each
    // address in the order they were accepted, and the looks taken at them
    // in the current second while the address held its share.
    struct AddressThreads {
        std::vector<CAXThread*> threads;
        ax::platform::Clock::TimePoint lookSecond{};
        int looks = 0;
        // The address's known good log-ons (the log-on brake's), as last
        // looked up for a full server's choice of room, and when.
        int knownGood = 0;
        ax::platform::Clock::TimePoint knownGoodSeen{};
    };
    std::unordered_map<std::string, AddressThreads> servedByAddress_;
    size_t served_ = 0;
    std::atomic<int32_t> webRequests_{0};
    std::atomic<bool> stopping_{false};
    CAXReactor* reactor_ = nullptr;
    CAXSessionRegistry* registry_ = nullptr;
    mutable std::mutex liveMutex_;
    std::condition_variable liveCv_;
    size_t live_ = 0;
    CConnectionLimits limits_;
    CLogonBrake logonBrake_;
    CAttachBrake attachBrake_;
    CSubmissionBudget submissionBudget_;
    CRepeatedRows repeatedRows_;
    ax::server::CRestTrim restTrim_;
};
