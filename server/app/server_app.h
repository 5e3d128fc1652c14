// The server application: owns every long-lived object of the server (the
// registry settings, the error log, the listening socket, the thread manager,
// the session list, the service wrapper, the tray state) and runs its life:
// start-up on the main thread, initialisation on a thread of its own, the
// reactor on the main thread, and the ordered shutdown on a stop control.
// One object per process. Run on the main thread; the context operations are
// safe for concurrent use (connection threads call them).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/service/service.h"
#include "server/app/maintenance_thread.h"
#include "server/app/project_maintenance_thread.h"
#include "server/app/server_services.h"
#include "server/cache/ambrix_db_cache.h"
#include "server/cache/notification_mail.h"
#include "server/db/serverdb/norvane_server_db.h"
#include "server/directory/directory_connection.h"
#include "server/runtime/connection_listener.h"
#include "server/runtime/connection_thread.h"
#include "server/runtime/error_log.h"
#include "server/runtime/reactor.h"
#include "server/runtime/registry_settings.h"
#include "server/runtime/service_wrapper.h"
#include "server/runtime/session.h"
#include "server/session/server_context.h"
#include "server/session/tray_state.h"
#include "server/session/user_session_mgr.h"

// Stop reasons (the program's exit status).
enum : uint32_t {
    kStopOrderly = 0,
    kStopSecondInstance = 1,
    kStopSocketCreate = 2,
    kStopRegistry = 3,
    kStopInitFailed = 5,
    // An orderly stop that could not write every table (a full disk): their
    // committed changes wait in the transaction log for the next start's repair.
    kStopTablesLeftForRepair = 6,
};

// What the server database asks of the running server: the sessions of
// every project take its change notifications, a removed project's sessions
// are logged out, queued mail wakes the maintenance thread.
class CAXServerDbRuntime : public CServerDbRuntime {
public:
    CAXServerDbRuntime(CAXUserSessionMgr& sessions, CMaintThreadInterfaceBase& maintenance,
                       const std::atomic<bool>& stopping, CMaintThreadList* projectThreads = nullptr)
        : sessions_(sessions), maintenance_(maintenance), stopping_(stopping), projectThreads_(projectThreads) {}
    void HandleChangeNotification(const CChangeNotification& notification) override;
    int32_t LogoutSessionsUsingDB(int32_t recordId) override;
    void StartDatabaseThread(int32_t recordId) override;
    void StopDatabaseThread(int32_t recordId) override;
    void SignalMailQueued() override;
    bool IsStopping() override { return stopping_.load(); }

private:
    CAXUserSessionMgr& sessions_;
    CMaintThreadInterfaceBase& maintenance_;
    const std::atomic<bool>& stopping_;
    CMaintThreadList* projectThreads_;
};

// The caches' link to the sessions, which also tells a project's maintenance
// thread when the project's options were saved (change 'dbop').
class CAXCacheSessionRelay : public CCacheSessionLink {
public:
    CAXCacheSessionRelay(CCacheSessionLink& sessions, CMaintThreadList& projectThreads)
        : sessions_(sessions), projectThreads_(projectThreads) {}
    CacheSessionLookup FindSession(int32_t sessionId) override { return sessions_.FindSession(sessionId); }
    void HandleChangeNotifications(int32_t databaseId, const CChangeNotificationList& list) override;
    void HandleChangeNotification(int32_t databaseId, const CChangeNotification& notification) override;

private:
    CCacheSessionLink& sessions_;
    CMaintThreadList& projectThreads_;
};

// A loading project asks the directory server for its global users.
class CAXCacheDirectoryLink : public CCacheDirectoryLink {
public:
    std::unique_ptr<CNVUserList> GetUserList() override;
};

class CAXServerApp : public CAXServerContext, public CMaintServerHost {
public:
    CAXServerApp();
    ~CAXServerApp() override;

    // The whole life of the program; returns its exit status.
    int Run(const std::vector<std::string>& args);

    bool InitInstance(const std::vector<std::string>& args);
    bool PerformInitialization();
    // A start that fails says why on standard error: the first error of the
    // start-up (else its first warning) and where the start-up log is.
    void TellConsoleStartFailed();
    // Returns 0 at once when shutdown is not allowed; the allowed flag when
    // already shutting down. Tables the closing databases could not write are
    // named on standard error and in the start-up log (and Run's status
    // becomes kStopTablesLeftForRepair).
    uint8_t Shutdown(bool postClose);
    // Appends the threads' and sessions' report to the start-up log.
    void WriteStatusReport();
    // The data folder: $AX_SERVER_DIR, else the program's folder; ends with "/".
    void GetAppDirectory(std::string& out) const;
    void GetVersionText(std::string& out) const { out = kServerVersionText; }
    bool SetTrayState(uint32_t state) { return tray_.SetTrayState(state); }
    // True and not yet registered: registers, opens the project databases
    // and shows the running state.
    void OnDirectoryServerConnected(bool connected) override;
    // False with *error the errno value when another instance holds the lock.
    bool CheckSingleInstance(int* error);

    // CAXServerContext
    bool IsRegisteredWithDirectoryServer() override { return registered_.load(); }
    bool UseTransactionEncryption() override;
    std::string GetWelcomeText() override;
    bool GetDatabaseList(DatabaseFlag flag, DatabaseList* out) override;
    bool FindDatabase(int32_t id, bool* active) override;
    CAXRegistryInd& Registry() override { return registry_; }
    CAXAdminServices* AdminServices() override;
    std::shared_ptr<CAmbrixDbCache> GetProjectCache(int32_t databaseId) override;
    bool GetMailMethods(bool* smtp, bool* mapi) override;
    bool RequestProjectImport(int32_t databaseId) override;

    // CMaintServerHost
    CNorvaneServerDB& GetServerDB() override { return serverDb_; }
    CAXUserSessionMgr& GetSessionMgr() override { return sessions_; }
    CNVThreadMgr& GetThreadMgr() override { return threadMgr_; }
    CAXDirectoryServerUpdate& GetDirectoryUsers() override { return directoryUsers_; }
    int GetDatabaseName(int32_t databaseId, std::string* name, uint32_t timeoutMs) override;
    // 110, or the port that the environment variable "AX_TEST_POP3_PORT"
    // names when it is set: a test's mailbox listens on a port of its own.
    int GetPop3Port() override;

private:
    void ShowTrayTip(const std::string& tip);

    CAXRegistry registry_;
    CAmbrixServerDB serverDb_;
    // What the directory exchanges read: the communication password from the
    // server database, and the global users they keep fresh.
    CServerDbDirectoryOptions directoryOptions_{serverDb_};
    CAXDirectoryServerUpdate directoryUsers_;
    CAXServerServices services_;
    CErrorLogging log_;
    CServiceSignals signals_;
    CNorvaneNTService service_;
    CAXReactor reactor_;
    // The registry of live sessions; also the caches' link to them. Declared
    // before the thread manager, whose threads use it to their end.
    CAXUserSessionMgr sessions_;
    CNVThreadMgr threadMgr_;
    std::unique_ptr<CAXConnectionListener> listener_;
    ax::platform::service::InstanceLock instance_;
    CTrayState tray_;
    CAXMutex appMutex_;
    std::atomic<bool> shuttingDown_{false};
    std::atomic<bool> shutdownAllowed_{true};
    std::atomic<bool> registered_{false};
    // The start completed: the server accepted connections.
    std::atomic<bool> started_{false};
    // The shutdown closed a database without writing all of its tables.
    std::atomic<bool> leftTablesForRepair_{false};
    // The start's own cause of a failed start (a refusal, a listening
    // address it cannot take), which the console tells before anything
    // else logged on the way; empty when there is none.
    std::string startProblem_;
    bool flushFilesAfterWrite_ = true;
    uint32_t directoryServerPort_ = 5100;
    std::string directoryServerAddress_ = "localhost";
    int port_ = 0;
    std::thread initThread_;
    // Serialises reading the registration with showing its tray state.
    std::mutex trayMutex_;
    CAXCacheDirectoryLink directoryLink_;
    CMaintThreadServerInterface maintenance_{*this};
    // Each open project's thread; they end before the server database closes.
    CMaintThreadList projectThreads_{*this};
    CAXCacheSessionRelay cacheSessionRelay_{sessions_, projectThreads_};
    CAXServerDbRuntime dbRuntime_{sessions_, maintenance_, shuttingDown_, &projectThreads_};
    // The caches' notification mail goes to the server database's queue and wakes the sender.
    CServerDbMailLink mailLink_{serverDb_, [this] { dbRuntime_.SignalMailQueued(); }};
};
