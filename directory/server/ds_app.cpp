/*
 * Runs the directory server's process from start to stop. Run answers command lines that need no
 * server, then has InitInstance do the quick steps: settings, the one-instance lock and the
 * reactor. InitInstance leaves opening the database and listening to PerformInitialization on a
 * thread of its own, while Run goes on to the reactor loop. Either stage reports a failed start by
 * signalling a stop reason, which becomes the exit status. Shutdown and PerformInitialization
 * share m_shuttingDown and m_appMutex, so what one builds is not torn down by the other halfway.
 */
#include "directory/server/ds_app.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "directory/server/ds_db.h"
#include "directory/server/ds_xml.h"
#include "foundation/protocol/ax_socket.h"
#include "messages/directory/ds_messages.h"
#include "messages/directory/ds_password.h"
#include "server/db/db_log.h"
#include "server/db/tables_left_for_repair.h"
#include "server/runtime/failure_brake.h"

namespace svc = ax::platform::service;

namespace {

// The file, in the program folder, of the marks given to product servers.
constexpr const char kKnownServerMarksName[] = "KnownServerMarks";

// The constructor and Run both take the names from here, so the running service and the
// command-line handling agree on them.
CServiceNames DirectoryServiceNames() {
    CServiceNames names;
    names.serviceName = "NorvaneDirectorySrv";
    names.displayName = "Norvane Directory Server";
    return names;
}

// Cuts the executable's own path after its last slash: "/opt/ds/server" gives "/opt/ds/". The
// length comes from readlink, which writes no terminating null. When the link cannot be read, the
// current folder stands in.
std::string ProgramFolder() {
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "./";
    std::string p(path, static_cast<size_t>(n));
    const size_t slash = p.rfind('/');
    return slash == std::string::npos ? "./" : p.substr(0, slash + 1);
}

void Log(int32_t kind, const std::string& text) {
    DbLogMessage(kind, text.c_str(), 0, nullptr, nullptr);
}

uint16_t DiscoveryPort() {
    // Tests answer on a port of their own (0: one the system chooses, which
    // the server prints); everybody else on the product's.
    const char* port = std::getenv("AX_DS_DISCOVERY_PORT");
    // An unset or empty variable gives the product's port. Text that does not begin with a number
    // parses as 0, and so also asks for a port the system chooses.
    return port != nullptr && *port != '\0' ? static_cast<uint16_t>(std::strtoul(port, nullptr, 10))
                                            : kDiscoveryPort;
}

}  // namespace

CDSServerApp::CDSServerApp()
    : m_registry(kDirectoryRegistryKey), m_service(&m_signals, DirectoryServiceNames()) {
    // The context only borrows these members. Connection threads are built with m_context, so they
    // have to be gone before this object's members are destroyed; the destructor sees to that.
    m_context.cache = &m_cache;
    m_context.tracker = &m_tracker;
}

// The initialization thread is joined first, because it creates the listener and uses most other
// members. It may have been joined already or never started, hence the joinable check.
CDSServerApp::~CDSServerApp() {
    if (m_initThread.joinable()) m_initThread.join();
    // The connection threads use the cache, the sessions and the context: they end first.
    m_listener.reset();
    // By now the listener is gone and can hand over no new connections, so the wait below has a
    // fixed set of threads to outlast.
    m_threadMgr.KillAllThreads();
    m_threadMgr.WaitForNoThreads(kWaitForever);
    // InitInstance installed both hooks with lambdas that capture this object; left in place, they
    // would call into a destroyed one.
    SetServerStatusReportWriter(nullptr);
    SetThreadListedCheck(nullptr);
}

// The result ends in a slash because callers append file names directly: "/var/ds" becomes
// "/var/ds/". Neither source yields an empty string, so back() has a character to look at.
std::string CDSServerApp::GetAppDirectory() {
    const char* dir = std::getenv("AX_DIRSERVER_DIR");
    std::string out = (dir != nullptr && *dir != '\0') ? dir : ProgramFolder();
    if (out.back() != '/') out += '/';
    return out;
}

int CDSServerApp::Run(const std::vector<std::string>& args) {
    m_log.Install();
    std::string printed;
    // A command line that is fully answered here ends the process with 0, before the registry is
    // opened or the instance lock is taken.
    if (HandleCommandLine(args, &printed, DirectoryServiceNames(), "")) {
        std::fputs(printed.c_str(), stdout);
        return 0;
    }
    svc::Controls::Install();
    // InitInstance signals a stop reason before each return of false, so the reason read here is
    // that of the failed step.
    if (!InitInstance()) return static_cast<int>(m_signals.StopReason());
    const int status = RunServiceAndReactor(
        m_service, m_reactor, [this] { Shutdown(false); }, m_initThread);
    // Shutdown sets m_leftTablesForRepair while the reactor runs. Only an orderly status is
    // replaced by it; another stop reason is passed on unchanged.
    return status == kDSStopOrderly && m_leftTablesForRepair ? static_cast<int>(kDSStopTablesLeftForRepair)
                                                             : status;
}

bool CDSServerApp::InitInstance() {
    const std::string appDir = GetAppDirectory();
    ::mkdir(appDir.c_str(), 0700);
    // Here 0 means failure, the reverse of the Acquire and Open calls further down. The log folder
    // is itself a registry setting, so this one failure is logged in the application folder
    // instead.
    if (m_registry.Open() == 0) {
        m_log.OpenStartupLog(appDir, true);
        Log(kLogWarning,
            "Norvane Directory Server is unable to read registry settings. " + m_registry.GetErrorText());
        m_signals.SignalStop(kDSStopRegistry);
        return false;
    }
    const std::string logDir = ReadLogDirectory(m_registry, appDir);
    // The lock file lies in the application folder, so servers started with different
    // AX_DIRSERVER_DIR values claim different files.
    const int rc = m_instance.Acquire(appDir + "Prevent2ndDirectoryServerInstance.lock");
    if (rc != 0) {
        // With m_running false, Shutdown returns at once, so this start touches nothing that
        // belongs to the instance already running.
        m_running = false;
        if (rc == -EACCES) {
            m_log.OpenStartupLog(logDir, true);
            Log(kLogWarning, "Norvane Directory Server is unable to create an application mutex.  The "
                             "problem could be that "
                             "another instance of Norvane Directory Server is already running.  If this is "
                             "not the case, then "
                             "there is a security permission issue.");
        } else {
            m_log.OpenStartupLog(logDir, false);
            Log(kLogWarning, "Norvane Directory Server is already running.  An attempt to start a second "
                             "instance of the server "
                             "was discarded.");
        }
        m_signals.SignalStop(kDSStopSecondInstance);
        return false;
    }
    m_log.OpenStartupLog(logDir, true);
    if (!StartXmlLibrary()) Log(kLogError, "Unknown failure in XML library.");
    m_flushAfterWrite = ReadFlushFilesAfterWrite(m_registry);
    m_cache.Database().SetMessageLogBound(ReadMessageLogRows(m_registry));
    // A setting of 0 leaves the number of hash iterations as it was.
    if (const uint32_t iterations = ReadPasswordHashIterations(m_registry)) SetPasswordHashIterations(iterations);
    m_context.programFolder = appDir;

    std::string why;
    if (m_reactor.Open(&why) != 0) {
        Log(kLogSevere, "Failure during startup.  Unable to spawn the initialization thread.");
        m_signals.SignalStop(kDSStopInitFailed);
        return false;
    }
    // The thread manager and the socket sink are wired up before the initialization thread exists,
    // so they are in place when that thread starts to listen.
    m_threadMgr.SetReactor(&m_reactor);
    m_threadMgr.SetSessionRegistry(&m_sessions);
    m_reactor.SetSocketEventSink([this](int h, bool r, bool c) { m_threadMgr.OnSocketEvent(h, r, c); });
    SetThreadListedCheck([this](uint32_t id) { return m_threadMgr.FindThreadUsingThreadID(id); });
    SetServerStatusReportWriter([this] { WriteStatusReport(); });
    m_service.SetStatusReport([this] { WriteStatusReport(); });
    m_service.SetStatusText("Norvane Directory Server is initializing.");
    try {
        // The thread drops PerformInitialization's return value; the outcome travels through
        // m_signals. std::thread throws when the system cannot create a thread, which the catch
        // below turns into a failed start.
        m_initThread = std::thread([this] { PerformInitialization(); });
    } catch (...) {
        Log(kLogSevere, "Failure during startup.  Unable to spawn the initialization thread.");
        m_signals.SignalStop(kDSStopInitFailed);
        return false;
    }
    return true;
}

// Settles the port for this start and makes a pending change the current one. With
// RebootServerPort 5200 and ServerPort 5100 it stores 5200 as ServerPort and returns 5200. With
// neither entry readable it returns 5100.
uint32_t CDSServerApp::ReadServerPort() {
    std::string reboot, current;
    uint32_t port = 5100;
    if (!m_registry.GetValue("RebootServerPort", reboot)) {
        // No port pending for this start: the one in force, which is what an
        // administrator who sets only "ServerPort" means.
        if (m_registry.GetValue("ServerPort", current))
            port = static_cast<uint32_t>(std::strtoul(current.c_str(), nullptr, 10));
        else
            Log(kLogWarning, "Unable to read from registry entry: RebootServerPort");
    } else if (!m_registry.GetValue("ServerPort", current)) {
        Log(kLogWarning, "Unable to read from registry entry: ServerPort");
    } else {
        const uint32_t rebootPort = static_cast<uint32_t>(std::strtoul(reboot.c_str(), nullptr, 10));
        const uint32_t currentPort = static_cast<uint32_t>(std::strtoul(current.c_str(), nullptr, 10));
        port = rebootPort;
        // If the new port cannot be stored, the server stays on the old one, so that the registry
        // and the port in use do not disagree.
        if (rebootPort != currentPort && !m_registry.SetValue("ServerPort", reboot)) {
            Log(kLogWarning, "Unable to write to registry entry: ServerPort");
            port = currentPort;
        }
    }
    std::string text;
    // Read again after the possible write above, so the text shows what the registry now holds.
    m_portText = m_registry.GetValue("ServerPort", text) && !text.empty() ? text : "5100";
    return port;
}

// Runs on m_initThread and holds m_appMutex until the server listens or has failed. A Shutdown
// that begins meanwhile sets m_shuttingDown and then waits for the mutex, so it finds either
// finished objects or none.
bool CDSServerApp::PerformInitialization() {
    if (m_shuttingDown) return false;
    bool result = false;
    // The reason for every failure below except a failed Listen, which replaces it.
    uint32_t failure = kDSStopInitFailed;
    m_appMutex.Lock(kWaitForever);
    try {
        const std::string appDir = GetAppDirectory();
        // A database this start makes has the defaults that the setup of a
        // new installation replaces next: they are said from the next start on.
        std::error_code ec;
        // Has to be asked before Initialize, which would create the file.
        const bool made = !std::filesystem::exists(appDir + kDirectoryDbFolderName + "/OWNERLCK.AXT", ec);
        // The flag is tested again after Initialize, so a stop that arrives while the database
        // opens keeps the server from going on to listen.
        if (!m_shuttingDown && m_cache.Initialize(appDir.c_str(), m_flushAfterWrite) && !m_shuttingDown) {
            m_log.SetCache(&m_cache);
            m_cache.SetOptionsChangedCallback([this] {
                // The options can change before the maintenance object is created further down,
                // hence the null check.
                if (m_maintenance) m_maintenance->NotifyOptionsChanged();
                m_log.ReloadLevels();
            });
            // Declared outside the lock's scope because they are needed again when the listening
            // address is judged.
            bool commPasswordEmpty = false, adminPasswordEmpty = false;
            {
                // Defaults that leave the directory open are kept, but said at every start
                // but the first.
                CDSDbCacheLock lock(&m_cache);
                if (lock.ObtainReadLock()) {
                    commPasswordEmpty = m_cache.Options().m_commPassword.IsEmpty();
                    if (commPasswordEmpty && !made)
                        Log(kLogWarning,
                            "The communication password is empty, so no product server can log on "
                            "until an administrator sets it.");
                    const CNVUser* admin = m_cache.Users().FindByLoginName(CAXString("Administrator"));
                    adminPasswordEmpty = admin != nullptr && admin->Password.IsEmpty();
                    if (adminPasswordEmpty && !made)
                        Log(kLogWarning, "The Administrator user has an empty password.");
                }
            }
            const int port = static_cast<int>(ReadServerPort());
            CConnectionLimits limits = ReadConnectionLimits(m_registry);
            limits.payloadFolder = appDir + "Received";
            // A negative result means the folder could not be made; a positive one counts the
            // files deleted from it.
            const int leftOver = PreparePayloadFolder(limits.payloadFolder);
            if (leftOver < 0)
                Log(kLogError, "The folder for received files, " + limits.payloadFolder +
                                   ", could not be made; received files go to the system's temporary folder.");
            else if (leftOver > 0)
                Log(kLogWarning, std::to_string(leftOver) +
                                     " received files that an earlier run left behind were deleted.");
            // An empty folder name selects the system's temporary folder. It must be cleared
            // before the limits are handed to the thread manager.
            if (leftOver < 0) limits.payloadFolder.clear();
            m_threadMgr.SetConnectionLimits(limits);
            // The marks given to product servers stay known good through a
            // restart: an impostor's failures from a server's address must
            // not hold back that server's first log-ons after it. So do the
            // users and administrators whose passwords were checked here
            // before: guesses from everywhere hold back those not known good.
            std::string marksWhy;
            if (m_threadMgr.GetLogonBrake().KeepKnownGoodIn(
                    appDir + kKnownServerMarksName,
                    {CLogonBrake::kPartyProductServer, CLogonBrake::kPartyUser, CLogonBrake::kPartyAdministrator},
                    &marksWhy) != 0)
                Log(kLogWarning, "The marks of product servers cannot be read (" + marksWhy +
                                     "); they are given anew at the servers' next log-ons.");
            // The listener calls this factory with an accepted socket and gets back the thread
            // object that serves it.
            m_listener = std::make_unique<CAXConnectionListener>(
                m_reactor, m_threadMgr,
                [this](std::unique_ptr<CAXSocket> socket) -> std::unique_ptr<CAXThread> {
                    // Must come before the next statement, which moves the socket into the new
                    // thread object.
                    socket->SetMessageFactory(&DirectoryMessageFactory());
                    return std::make_unique<CDSThread>(m_threadMgr, std::move(socket), m_context);
                });
            std::string why;
            int step = 0;
            const std::string listenAddress = ReadListenAddress(m_registry);
            // Open to the network, an empty password would let anybody in:
            // such a start stops, saying which setting to give.
            std::vector<std::string> refusals;
            if (ListensBeyondThisMachine(listenAddress)) {
                if (adminPasswordEmpty)
                    refusals.push_back(OpenListenRefusal(
                        "Norvane Directory Server", listenAddress,
                        "the Administrator user's password is empty",
                        "Give Administrator a password (ax-admin-passwords, or norvane-dsadmin's Edit User "
                        "while ListenAddress is 127.0.0.1)"));
                if (commPasswordEmpty)
                    refusals.push_back(OpenListenRefusal(
                        "Norvane Directory Server", listenAddress, "the communication password is empty",
                        "Set it (ax-pair-directory, or norvane-dsadmin's Options while ListenAddress is "
                        "127.0.0.1)"));
            }
            // Both refusals can apply at once, and both are then printed, so an administrator need
            // not discover the second at the next start. The stop reason stays kDSStopInitFailed.
            if (!refusals.empty()) {
                for (const std::string& refusal : refusals) {
                    Log(kLogSevere, refusal);
                    std::fprintf(stderr, "%s\n", refusal.c_str());
                }
                std::fflush(stderr);
            } else if (!m_listener->Listen(port, listenAddress.c_str(), &why, &step)) {
                Log(kLogSevere, "Error during Socket Create : " + why);
                std::fprintf(stderr, "Norvane Directory Server could not start: %s\n",
                             ListenFailureText(port, listenAddress, why).c_str());
                std::fflush(stderr);
                failure = kDSStopSocketCreate;
            } else {
                // Created only once listening has succeeded, so a start that fails leaves no
                // maintenance thread to stop.
                m_maintenance = std::make_unique<CMaintThreadDSServerInterface>(
                    m_cache, m_tracker, [this] { m_threadMgr.KillInactiveThreads(); });
                m_maintenance->StartThread();
                // Discovery is given the port the listener really has, which matters when port 0
                // was asked for. Its failure is only logged; the server runs on without it.
                std::string discoveryWhy;
                // Kept to the listening address too: a server that listens on
                // this machine only does not answer the network's queries.
                if (!m_discovery.Start(listenAddress.empty() ? "0.0.0.0" : listenAddress, DiscoveryPort(),
                                       static_cast<uint32_t>(m_listener->GetPort()), &discoveryWhy))
                    Log(kLogSevere,
                        "An error occurred creating a broadcast thread for the directory server.");
                else
                    // Said before where it listens, so that whoever waits for
                    // that line (tests that chose port 0) has this one too.
                    std::printf("Norvane Directory Server answers discovery on UDP port %u.\n",
                                static_cast<unsigned>(m_discovery.Port()));
                Log(kLogInformation, "Norvane Directory Server initialized. Accepting connection requests.");
                m_log.EndStartupPhase();
                std::printf("Norvane Directory Server listens on port %d%s%s (data folder %s).\n",
                            m_listener->GetPort(), listenAddress.empty() ? "" : " of ", listenAddress.c_str(),
                            appDir.c_str());
                std::fflush(stdout);
                result = true;
            }
        }
    } catch (...) {
        // An exception that left the thread's function would end the process, and the mutex below
        // would never be unlocked for Shutdown.
        Log(kLogSevere, "Unexpected error occurred during initialization in PerformInitialization()");
    }
    m_appMutex.Unlock();
    // During a shutdown neither success nor failure is signalled; Shutdown reports the stop
    // itself.
    if (m_shuttingDown) return result;
    if (result) {
        // Set only on a complete start; Shutdown reads it to decide whether to log an orderly end.
        m_started = true;
        m_signals.SignalInitComplete();
        m_service.SetStatusText("Norvane Directory Server is running.");
        svc::Notify("STATUS=Norvane Directory Server is running.");
    } else {
        m_signals.SignalStop(failure);
    }
    return result;
}

// The exchange lets only the first caller through; later calls return at once.
void CDSServerApp::Shutdown(bool postClose) {
    if (!m_running || m_shuttingDown.exchange(true)) return;
    m_service.SetStatusText("Norvane Directory Server is shutting down.");
    // Waits for a PerformInitialization in progress, so the listener and the maintenance object
    // are either fully built or absent.
    m_appMutex.Lock(kWaitForever);
    // Closed before the threads are ended, so no new connection starts behind them. The object
    // itself lives on until the destructor.
    if (m_listener) m_listener->Close();
    m_threadMgr.KillAllThreads();
    m_discovery.Stop();
    if (m_maintenance) m_maintenance->Stop();
    m_appMutex.Unlock();
    // The log writes through the cache's database, so it is detached before that closes.
    m_log.SetCache(nullptr);
    CDirectoryServerDB& database = m_cache.Database();
    // Asked before Close, which would change the answer. A database that never opened has no
    // tables to write or report.
    const bool open = database.IsInitialized();
    database.Close();
    // The log's own table is among the database's: they go where an
    // administrator reads them now.
    // What the close could not write is written from its log where the disk
    // has room again.
    CDatabaseLeftForRepair left{"the directory database", {}, {}};
    if (open) {
        CAXString activeLog;
        BuildLogFolderPath(&activeLog, database.GetFolder().c_str());
        activeLog += kDirectoryActiveLogName;
        // Returns the tables that still could not be written and puts those that now were into
        // left.written. If the close missed three and two succeed here, both messages below appear
        // and Run returns kDSStopTablesLeftForRepair.
        left.tables = WriteTablesLeftForRepair(database.GetFolder(), activeLog.GetCString(), &left.written);
    }
    if (!left.written.empty()) {
        const std::string text = StopWroteTablesText("Norvane Directory Server", left);
        m_log.LogKeepingInStartupLog(kLogWarning, text);
        std::fprintf(stderr, "%s\n", text.c_str());
    }
    if (!left.tables.empty()) {
        const std::string text = StopLeftTablesText("Norvane Directory Server", left);
        m_log.LogKeepingInStartupLog(kLogSevere, text);
        std::fprintf(stderr, "%s\n", text.c_str());
        m_leftTablesForRepair = true;
    }
    // Said in the start-up log at every level, so that the log of a server
    // that is not running tells that it was stopped, not lost.
    std::fflush(stderr);
    if (m_started && !m_leftTablesForRepair)
        m_log.WriteStartupLogEntry(kLogInformation, "Norvane Directory Server has shut down in order.");
    // Sent last, so that whoever waits for the stop finds the database closed and the messages
    // written. A caller passing true gets no signal.
    if (!postClose) m_signals.SignalStop(kDSStopOrderly);
}

// Serves both the process-wide report hook and the service's own. The sessions are counted by
// visiting them.
void CDSServerApp::WriteStatusReport() {
    std::string threads;
    m_threadMgr.GenerateReportString(threads);
    int total = 0;
    m_sessions.ForEach([&](CAXSession&) { ++total; }, 1000);
    m_log.AppendToStartupLog("Server Status Report\n*********************************\nThreads:\n" + threads +
                             "\nSessions:\nNumber of UserSessions: " + std::to_string(total) +
                             " \r\n\n*********************************\n");
}
