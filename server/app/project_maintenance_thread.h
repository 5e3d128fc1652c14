// Each open project's maintenance thread: on intervals taken from the
// project options it imports bug-reporter files from the project's drop
// folder, imports defects from the project's POP3 mailbox, reloads the
// report style sheets, removes record locks whose sessions are gone (every
// 1800 s), removes attachment files that no record refers to once they are a
// day old (every 3600 s), hands the refreshed global users to the project
// (every 15 s) and writes the log-off times that sessions kept aside (every
// pass).
// A request handler can ask for the imports at once; saving the options
// makes the thread read them again. CAXMaintThreadInterface owns one thread;
// CMaintThreadList, owned by the application, keeps them. Both are safe for
// concurrent use; CAXMaintThreadProcessing belongs to its thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/values/ax_datetime.h"
#include "foundation/values/ax_string.h"
#include "server/app/maintenance_thread.h"

class CAmbrixDbCache;
class CProjectCacheHandle;

class CAXMaintThreadInterface : public CMaintThreadInterfaceBase {
public:
    // Request flags.
    static constexpr uint32_t kReporterImportNow = 1u << 0;
    static constexpr uint32_t kMailImportNow = 1u << 1;
    static constexpr uint32_t kLockCleanUpNow = 1u << 2;
    static constexpr uint32_t kOptionsChanged = 1u << 3;
    static constexpr uint32_t kStyleSheetImportNow = 1u << 4;

    CAXMaintThreadInterface(int32_t databaseId, CMaintServerHost& host, ax::platform::Clock* clock = nullptr);
    // Stops the thread and waits for its end.
    ~CAXMaintThreadInterface() override;

    int32_t GetDatabaseId() override { return m_databaseId; }
    bool SpawnThread() override { return SpawnMaintThread(); }
    // Starts the thread when the project's cache is there; false (logged) otherwise.
    bool SpawnMaintThread();
    // The request flags set so far, cleared.
    uint32_t TakeRequests();
    // Waits for the thread's end (nothing when it is not running or when
    // called on the thread itself).
    void Join();
    // Whether the thread has ended (or never ran).
    bool HasEnded();

    // Passes of the loop completed, and a wait until at least n are (false
    // after realTimeout): the count of work done for tests. PassCompleted
    // is the thread's own call.
    uint64_t GetCompletedPasses();
    bool WaitForPasses(uint64_t n, std::chrono::milliseconds realTimeout);
    void PassCompleted();

    CMaintServerHost& GetHost() { return m_host; }

private:
    const int32_t m_databaseId;
    CMaintServerHost& m_host;
    std::thread m_thread;
    std::mutex m_passMutex;
    std::condition_variable m_passCv;
    uint64_t m_passes = 0;
    bool m_running = false;
};

class CMaintThreadList {
public:
    explicit CMaintThreadList(CMaintServerHost& host, ax::platform::Clock* clock = nullptr);
    // Stops every thread and waits for their ends.
    ~CMaintThreadList();

    // Makes and starts the project's thread; false (logged) when it could not.
    bool StartForDatabase(int32_t databaseId);
    bool Add(std::unique_ptr<CAXMaintThreadInterface> owner);
    // The project's thread, or null; position gets its 1-based place (0 when none).
    CAXMaintThreadInterface* FindForDatabase(int32_t databaseId, int32_t* position = nullptr);
    // Stops the project's thread and waits for its end (it may be using the
    // project's cache, which goes next).
    void StopForDatabase(int32_t databaseId);
    // Stops every thread, the last first, and waits for their ends; no
    // thread starts afterwards (StartForDatabase and Add answer false).
    void StopAll();
    // Passes the request to the project's thread; false when it has none.
    bool SignalRequest(int32_t databaseId, uint32_t request);
    int32_t Count();

private:
    CMaintServerHost& m_host;
    ax::platform::Clock* m_clock;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<CAXMaintThreadInterface>> m_owners;
    bool m_stopped = false;
};

// The thread's working state.
class CAXMaintThreadProcessing {
public:
    // The longest wait between passes.
    static constexpr uint32_t kMaxWaitSeconds = 15;
    static constexpr uint32_t kLockCleanUpSeconds = 1800;
    static constexpr uint32_t kGlobalUserSeconds = 15;
    static constexpr uint32_t kAttachmentSweepSeconds = 3600;

    explicit CAXMaintThreadProcessing(CAXMaintThreadInterface& owner);
    // The thread body: reads the options, then runs a pass each time work
    // comes or the wait time passes, until a stop is asked.
    void Run();

    // Intervals in seconds of the option values; 0 is off.
    static uint32_t MailInterval(int16_t option);
    static uint32_t ReporterInterval(int16_t option);
    static uint32_t StyleSheetInterval(int16_t option);

    void ReadOptions();
    void ImportReporterFiles();
    void ImportMail();
    void ImportStyleSheets();
    void CleanUpLocks();
    void UpdateGlobalUsers();
    void RemoveUnreferencedAttachments();
    // The log-off times that sessions kept aside go to the files and the
    // cached users (every pass).
    void WriteLogoutTimes();

private:
    using TimePoint = ax::platform::Clock::TimePoint;

    // The project's cache while the thread holds it in use (null otherwise).
    CAmbrixDbCache* Cache();
    // Holds the project's cache in use for the work that follows, until
    // LetProjectGo: a removal of the project waits for that work, never for
    // the wait between passes.
    void UseProject();
    void LetProjectGo();
    void RunPass();
    // Now plus the interval, or never for an interval that is off.
    TimePoint Next(uint32_t seconds) const;
    void Log(int32_t kind, const std::string& text);
    // The two warnings of a mail import that lacks its host or account; true when both are set.
    bool MailSettingsComplete();

    CAXMaintThreadInterface& m_owner;
    ax::platform::Clock& m_clock;
    int32_t m_databaseId = -1;
    std::shared_ptr<CProjectCacheHandle> m_inUse;
    // The options the thread works from.
    bool m_importMail = false;
    CAXString m_pop3Host;
    CAXString m_pop3Account;
    CAXString m_pop3Password;
    int16_t m_mailInitialWait = 1;
    int16_t m_mailOtherWait = 20;
    int16_t m_reporterMode = 1;
    TimePoint m_nextReporterImport = TimePoint::max();
    TimePoint m_nextMailImport = TimePoint::max();
    TimePoint m_nextLockCleanUp = TimePoint::max();
    TimePoint m_nextGlobalUserUpdate = TimePoint::max();
    TimePoint m_nextAttachmentSweep = TimePoint::max();
    std::string m_reporterInFolder;
    std::string m_reporterOutFolder;
    TimePoint m_nextStyleSheetImport = TimePoint::max();
    std::string m_styleSheetFolder;
    uint32_t m_waitTime = kMaxWaitSeconds * 1000;
    uint32_t m_mailInterval = 0;
    uint32_t m_reporterInterval = 0;
    uint32_t m_lockCleanUpInterval = kLockCleanUpSeconds;
    uint32_t m_globalUserInterval = kGlobalUserSeconds;
    uint32_t m_styleSheetInterval = 0;
    // The time stamp of the global users the project was last given.
    CNVDateTime m_globalUserStamp;
};
