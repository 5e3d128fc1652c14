// The directory server process: the registry settings, the single-instance
// lock, the start-up log, the directory cache, the listener with its
// connection threads, the discovery answer, the maintenance thread and the
// ordered shutdown on a stop control. One object per process; Run on the
// main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "directory/server/ds_cache.h"
#include "directory/server/ds_log.h"
#include "directory/server/ds_maintenance.h"
#include "directory/server/ds_sessions.h"
#include "directory/server/ds_thread.h"
#include "platform/service/service.h"
#include "server/runtime/connection_listener.h"
#include "server/runtime/connection_thread.h"
#include "platform/net/discovery.h"
#include "server/runtime/reactor.h"
#include "server/runtime/registry_settings.h"
#include "server/runtime/service_wrapper.h"
#include "server/runtime/session.h"

// Stop reasons (the program's exit status).
enum : uint32_t {
    kDSStopOrderly = 0,
    kDSStopSecondInstance = 1,
    kDSStopSocketCreate = 2,
    kDSStopRegistry = 3,
    kDSStopInitFailed = 5,
    // An orderly stop that could not write every table (a full disk): their
    // committed changes wait in the transaction log for the next start's repair.
    kDSStopTablesLeftForRepair = 6,
};

class CDSServerApp {
public:
    CDSServerApp();
    ~CDSServerApp();

    // The whole life of the program; returns its exit status.
    int Run(const std::vector<std::string>& args);
    bool InitInstance();
    bool PerformInitialization();
    // Tables the closing database could not write are named on standard
    // error and in the start-up log (and Run's status becomes
    // kDSStopTablesLeftForRepair).
    void Shutdown(bool postClose);
    // The data folder: $AX_DIRSERVER_DIR, else the program's folder; ends with "/".
    static std::string GetAppDirectory();
    // The port to listen on: "RebootServerPort" moved to "ServerPort", or
    // "ServerPort" alone (5100 when unreadable).
    uint32_t ReadServerPort();
    void WriteStatusReport();

private:
    CAXRegistry m_registry;
    CDSErrorLog m_log;
    CServiceSignals m_signals;
    CNorvaneNTService m_service;
    CAXReactor m_reactor;
    CAXSessionRegistry m_sessions;
    CDirectoryServerDbCache m_cache;
    CDSConnectedProductTracker m_tracker;
    CDSServerContext m_context;
    // After what its threads use: it goes (waiting for them) before all that.
    CNVThreadMgr m_threadMgr;
    std::unique_ptr<CMaintThreadDSServerInterface> m_maintenance;
    std::unique_ptr<CAXConnectionListener> m_listener;
    CUdpDiscoveryAnswerer m_discovery;
    ax::platform::service::InstanceLock m_instance;
    CAXMutex m_appMutex;
    std::atomic<bool> m_shuttingDown{false};
    std::atomic<bool> m_running{true};
    // The start completed: the server accepted connections.
    std::atomic<bool> m_started{false};
    // The shutdown closed the database without writing all of its tables.
    std::atomic<bool> m_leftTablesForRepair{false};
    bool m_flushAfterWrite = true;
    std::string m_portText;
    std::thread m_initThread;
};
