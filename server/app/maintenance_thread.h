// The server's maintenance thread: one background thread that keeps trying
// to register the server with the user directory server, reads the server
// options again when they are saved, sends the queued mail through SMTP or
// MAPI (a failed log-on is tried again 5, 15, 30 and then every 60 minutes
// later), times out idle web and SOAP sessions,
// removes idle connection threads and refreshes the directory's global users
// for the open projects. CMaintThreadInterfaceBase is the owner of one such
// thread (its wake-up flags and their wait); CMaintThreadServerInterface owns
// the server's thread; CMaintThreadServerProcessing is the thread's working
// state. The owners are safe for concurrent use (any thread may signal or
// stop); a CMaintThreadServerProcessing is used by its own thread only.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

#include "foundation/values/ax_datetime.h"
#include "platform/common/clock.h"
#include "server/db/serverdb/server_options.h"
#include "server/runtime/sync.h"

class CAXDirectoryServerUpdate;
class CAXUserSessionMgr;
class CNVThreadMgr;
class CNorvaneServerDB;

// What the server maintenance thread works on. The application gives its own;
// tests give a small one over real parts. Safe for concurrent use.
class CMaintServerHost {
public:
    virtual ~CMaintServerHost() = default;
    virtual bool IsRegisteredWithDirectoryServer() = 0;
    // The outcome of an announcement to the directory server; true opens the
    // project databases of a server that was not registered yet.
    virtual void OnDirectoryServerConnected(bool connected) = 0;
    // The server options and the list of open projects.
    virtual CNorvaneServerDB& GetServerDB() = 0;
    virtual CAXUserSessionMgr& GetSessionMgr() = 0;
    virtual CNVThreadMgr& GetThreadMgr() = 0;
    // The process-wide cache of the directory's global users.
    virtual CAXDirectoryServerUpdate& GetDirectoryUsers() = 0;
    // The SMTP and POP3 ports mail goes to and comes from (tests give their own hosts').
    virtual int GetSmtpPort() { return 25; }
    virtual int GetPop3Port() { return 110; }
    // Whether the server runs as a service (MAPI's error texts differ).
    virtual bool IsRunningAsService() { return false; }
    // Called on the thread when a pass has taken an open project's cache in
    // use, before it works in it (tests hold the pass there).
    virtual void WorkingInProject(int32_t projectId) {}
};

class CAXMailMessage;
class CAXMailServer;

// Sends the start-up (true) or shutdown (false) announcement of this server
// to the directory server through a new connection, without the update
// check; true when the directory server answered it with status 0.
bool AnnounceToDirectoryServer(bool startup);

class CMaintThreadInterfaceBase {
public:
    // Results of WaitForWork.
    static constexpr uint16_t kStop = 0;
    static constexpr uint16_t kWork = 1;

    explicit CMaintThreadInterfaceBase(ax::platform::Clock* clock = nullptr);
    virtual ~CMaintThreadInterfaceBase() = default;
    CMaintThreadInterfaceBase(const CMaintThreadInterfaceBase&) = delete;
    CMaintThreadInterfaceBase& operator=(const CMaintThreadInterfaceBase&) = delete;

    // The project database of the thread; 0 for the server's own.
    virtual int32_t GetDatabaseId() = 0;
    // Starts the thread; false (logged) when it could not be started.
    virtual bool SpawnThread() = 0;

    // Clears the stop and work requests, then SpawnThread; its result.
    bool Start();
    // Asks the thread to end after its current pass; does not wait for it.
    // The pass's long runs (a mailbox's messages) end at their next item.
    void Stop();
    // For the thread, during a pass: whether a stop was asked.
    bool StopRequested();
    // Sets the request flags given (the owner's own bits) and the work
    // request, then wakes the thread.
    void SignalRequest(uint32_t requestFlags);
    // For the thread: kWork when work was requested (pending work goes before
    // a stop that came at the same time) or timeoutMs of the clock passed;
    // kStop when a stop was requested.
    uint16_t WaitForWork(uint32_t timeoutMs);

    ax::platform::Clock& GetClock() const { return *clock_; }

protected:
    // The request flags set so far, cleared; call with the mutex held.
    uint32_t TakeRequestFlagsLocked();

    ax::platform::Clock* clock_;
    CAXConditionMutex m_mutex;
    uint8_t m_stopRequested = 0;
    uint8_t m_workRequested = 0;
    uint32_t m_requests = 0;
};

class CMaintThreadServerInterface : public CMaintThreadInterfaceBase {
public:
    // Request flags of the server's thread.
    static constexpr uint32_t kMailQueued = 1u << 0;
    static constexpr uint32_t kOptionsChanged = 1u << 1;

    explicit CMaintThreadServerInterface(CMaintServerHost& host, ax::platform::Clock* clock = nullptr);
    // Stops the thread and waits for its end.
    ~CMaintThreadServerInterface() override;

    int32_t GetDatabaseId() override { return 0; }
    bool SpawnThread() override;

    // Copies both request flags and clears them.
    void TakeRequests(bool& optionsChanged, bool& mailQueued);
    // Waits for the thread's end (nothing when it is not running or when
    // called on the thread itself).
    void Join();

    // Passes of the thread's loop completed since it started, and a wait
    // until at least n are: the count of work done, by which a caller knows
    // a pass is over. WaitForPasses gives up after realTimeout and returns
    // whether n were reached. PassCompleted is the thread's own call.
    uint64_t GetCompletedPasses();
    bool WaitForPasses(uint64_t n, std::chrono::milliseconds realTimeout);
    void PassCompleted();

private:
    CMaintServerHost& host_;
    std::thread thread_;
    std::mutex passMutex_;
    std::condition_variable passCv_;
    uint64_t passes_ = 0;
};

class CMaintThreadServerProcessing {
public:
    // How long a pass waits for work, and the sweep's own interval.
    static constexpr uint32_t kWaitTimeMs = 30000;
    static constexpr auto kSweepInterval = std::chrono::seconds(30);

    CMaintThreadServerProcessing(CMaintThreadServerInterface& owner, CMaintServerHost& host);

    // The thread body: reads the options, then runs a pass each time work
    // comes or the wait time passes, until a stop is asked.
    void Run();

    // The steps of one pass, in their order.
    void PerformDirectoryServerConnect();
    // Copies the server options and restarts the schedules from them; false
    // (schedules unchanged) when they could not be read.
    bool ReadOptions();
    void TimeoutSweep();
    void PerformDirectoryServerCheck();
    // Sends the queued mail through the senders the options name.
    void SendMail();

private:
    using TimePoint = ax::platform::Clock::TimePoint;

    // Reads the first queued message; due when there is one and the sender's
    // next try is not set or has come.
    bool IsMailDue(const TimePoint* nextTry);
    void RunSmtpPass();
    void RunMapiPass();
    // The next log-on 5, 15, 30 and then 60 minutes after a failed one.
    void ScheduleRetry(int16_t& retries, TimePoint*& nextTry, TimePoint& storage);
    // Sends every due message (one only: the first, then marks more mail);
    // false when a send failed.
    bool SendEmailForThisDatabase(CAXMailServer& server, bool oneOnly);
    // One send of the message as it stands; a failure is logged and counted on the message.
    bool SendOne(CAXMailServer& server, CAXMailMessage& message);

    void RunPass();
    // Hands the cached global users to every open project whose copy is
    // older than the cache.
    void PassGlobalUsersToProjects();

    CMaintThreadServerInterface& m_owner;
    CMaintServerHost& m_host;
    ax::platform::Clock& m_clock;
    CServerDbOptions m_options;
    TimePoint m_nextTimeoutSweep;
    TimePoint m_nextGlobalUserRefresh;
    uint32_t m_refreshInterval = 300;
    uint32_t m_waitTime = kWaitTimeMs;
    // The mail queue was last seen holding a message.
    bool m_mailWaiting = false;
    int16_t m_mapiRetries = 0;
    int16_t m_smtpRetries = 0;
    // Not set (null) while mail may go at once.
    TimePoint* m_mapiNextTry = nullptr;
    TimePoint* m_smtpNextTry = nullptr;
    TimePoint m_mapiNextTryAt;
    TimePoint m_smtpNextTryAt;
    // A one-message SMTP session left further mail in the queue.
    bool m_moreMail = false;
    // A message whose send failed is offered again an hour later; the queue
    // then looks empty, so this wakes the mail step for it.
    bool m_failedMailWaits = false;
    TimePoint m_failedMailDue;
    // The time stamp of the global users each open project was last given.
    std::map<int32_t, CNVDateTime> m_projectUserStamps;
};
