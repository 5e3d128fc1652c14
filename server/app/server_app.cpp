/*
 * Runs the server from start to exit and answers the questions that connection and maintenance
 * threads put to it. Run calls InitInstance on the main thread, which takes the instance lock,
 * wires the parts together and starts a thread for PerformInitialization; that thread opens the
 * databases, registers with the directory server and starts listening while the main thread enters
 * the reactor. The two sides meet through atomic flags, the stop signals and appMutex_, which the
 * initialization holds until its work is done and Shutdown takes before it closes anything.
 * Shutdown ends the threads first and the databases last, because the threads may still be using
 * them. The lookup methods near the end read the database list under its own mutex and the project
 * options under a cache lock.
 */
#include "server/app/server_app.h"

#include "server/session/bug_report_upload.h"
#include "server/session/bug_submission.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "foundation/protocol/ax_socket.h"
#include "foundation/values/ax_datetime.h"
#include "model/defect_filter.h"
#include "server/cache/db_cache.h"
#include "server/cache/project_cache_handle.h"
#include "server/session/import_export_handlers.h"
#include "server/session/report_handlers.h"
#include "messages/directory/ds_password.h"
#include "server/db/serverdb/admin_password.h"
#include "server/db/serverdb/nv_db_list.h"
#include "server/db/serverdb/server_options.h"
#include "server/runtime/sync.h"
#include "server/session/attachment_handlers.h"
#include "server/session/event_handlers.h"
#include "server/session/filter_handlers.h"
#include "server/session/find_handlers.h"
#include "server/session/logon_handlers.h"
#include "server/session/record_edit_handlers.h"
#include "server/session/record_list_handlers.h"
#include "server/session/config_handlers.h"
#include "server/session/renumber_merge_handlers.h"
#include "server/session/server_message_factory.h"
#include "server/session/server_thread.h"

namespace svc = ax::platform::service;

namespace {

// The registry value that keeps the directory server's mark for this server.
constexpr const char kDirectoryMarkValue[] = "DirectoryServerMark";
// The file of the log-on brake's known good pairs, in the data folder.
constexpr const char kKnownLogOnsName[] = "KnownLogOns";

// Follows the /proc/self/exe link, so the answer does not depend on the working directory. A
// program at /opt/srv/server gives "/opt/srv/", and an unreadable link gives "./". readlink writes
// no terminating zero, hence the string built from the returned length.
std::string ProgramFolder() {
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "./";
    std::string p(path, static_cast<size_t>(n));
    const size_t slash = p.rfind('/');
    return slash == std::string::npos ? "./" : p.substr(0, slash + 1);
}

}  // namespace

// serverDb_ and its callback are built before flushFilesAfterWrite_ has its value. That is fine
// only because the callback reads the flag when a project cache is made, after InitInstance has
// read the setting. services_ and log_ need each other, so services_ gets its log pointer in the
// body; maintenance_ and dbRuntime_ are declared later still and are handed over there too.
CAXServerApp::CAXServerApp()
    : serverDb_(nullptr,
                [this] {
                    // Every open project gets the sessions' cache, flushing as the registry says.
                    return std::unique_ptr<CProjectCacheHandle>(
                        new CAmbrixProjectCacheHandle(flushFilesAfterWrite_, ProgramFolder()));
                }),
      services_(serverDb_, registry_), log_(&services_), service_(&signals_),
      tray_([this](const std::string& tip) { ShowTrayTip(tip); }) {
    services_.SetLog(&log_);
    services_.SetMaintenanceThread(&maintenance_);
    serverDb_.SetRuntime(&dbRuntime_);
}

// Takes down by hand what member destruction would do in the wrong order. The initialization
// thread is joined first, since it creates listener_ and uses nearly everything else. The
// connection threads go next, then the maintenance and project threads.
CAXServerApp::~CAXServerApp() {
    if (initThread_.joinable()) initThread_.join();
    // The connection threads use nearly every other member: they end first.
    listener_.reset();
    threadMgr_.KillAllThreads();
    threadMgr_.WaitForNoThreads(kWaitForever);
    maintenance_.Stop();
    maintenance_.Join();
    CloseDirectoryConnections();
    projectThreads_.StopAll();
    // dbRuntime_ is declared after serverDb_ and so is destroyed before it; clearing the pointer
    // keeps the database from calling a dead object while it closes.
    serverDb_.SetRuntime(nullptr);
    services_.SetMaintenanceThread(nullptr);
    // The process-wide links are cleared only while they still point at this object's members, so
    // a link installed by somebody else stays. The hooks without such a test are cleared in any
    // case, because their callbacks capture this object.
    if (GetCacheDirectoryLink() == &directoryLink_) SetCacheDirectoryLink(nullptr);
    if (GetCacheMailLink() == &mailLink_) SetCacheMailLink(nullptr);
    SetServerStatusReportWriter(nullptr);
    SetThreadListedCheck(nullptr);
    if (GetCacheSessionLink() == &cacheSessionRelay_) SetCacheSessionLink(nullptr);
    SetDirectoryUserCache(nullptr);
    SetDirectoryOptionsSource(nullptr);
    SetDirectoryMarkKeeper({}, nullptr);
    SetServerErrorLog(nullptr);
}

// An AX_SERVER_DIR that is set but empty counts as unset. Both sources give at least one
// character, so back() is valid. "/var/data" becomes "/var/data/", and callers append file names
// without a separator of their own.
void CAXServerApp::GetAppDirectory(std::string& out) const {
    const char* dir = std::getenv("AX_SERVER_DIR");
    out = (dir != nullptr && *dir != '\0') ? dir : ProgramFolder();
    if (out.back() != '/') out += '/';
}

// Passes one text to three places: the log, the service wrapper and the service manager, which
// takes it as a STATUS= line.
void CAXServerApp::ShowTrayTip(const std::string& tip) {
    LogMessage(kLogInformation, tip);
    service_.SetStatusText(tip);
    svc::Notify("STATUS=" + tip);
}

// The lock file lies in the data folder, so two servers with different data folders do not exclude
// each other. Acquire gives 0 or a negated errno value, and *error receives the positive number
// that InitInstance compares with EACCES.
bool CAXServerApp::CheckSingleInstance(int* error) {
    std::string dir;
    GetAppDirectory(dir);
    const int rc = instance_.Acquire(dir + "Prevent2ndAmbrixInstance.lock");
    if (rc == 0) return true;
    if (error) *error = -rc;
    return false;
}

int CAXServerApp::Run(const std::vector<std::string>& args) {
    // Filters are read from the start: from the project databases as they load
    // and from any request that carries one, before any session builds a list.
    InstallDefectRestrictionFactory();
    SetServerErrorLog(&log_);
    std::string printed;
    // A command that is complete in itself ends here, before the instance lock is taken, so it
    // works beside a running server.
    if (HandleCommandLine(args, &printed, CServiceNames{}, "")) {
        std::fputs(printed.c_str(), stdout);
        return 0;
    }
    svc::Controls::Install();
    // InitInstance signals its reason before it returns false, and that reason becomes the exit
    // status: a second instance, for example, ends with 1.
    if (!InitInstance(args)) return static_cast<int>(signals_.StopReason());
    const int status = RunServiceAndReactor(
        service_, reactor_, [this] { Shutdown(false); }, initThread_);
    // Only an orderly 0 turns into 6 when tables were left for repair. Any other status keeps its
    // own number, so the first cause of a stop is not hidden.
    return status == kStopOrderly && leftTablesForRepair_ ? static_cast<int>(kStopTablesLeftForRepair)
                                                          : status;
}

// Does the part of the start that must be over before other threads exist. Each failure logs,
// tells the console and signals a stop reason before returning false, in that order, because the
// console text may come from the log.
bool CAXServerApp::InitInstance(const std::vector<std::string>& args) {
    std::string appDir;
    GetAppDirectory(appDir);
    ::mkdir(appDir.c_str(), 0700);
    // Open returns 0 on failure. The log directory is itself a registry setting, so this one
    // message goes to a log in the data folder.
    if (registry_.Open() == 0) {
        log_.OpenStartupLog(appDir, true);
        LogMessage(kLogWarning,
                   "Ambrix Pro server is unable to read registry settings. " + registry_.GetErrorText());
        TellConsoleStartFailed();
        signals_.SignalStop(kStopRegistry);
        return false;
    }
    const std::string logDir = ReadLogDirectory(registry_, appDir);
    int error = 0;
    if (!CheckSingleInstance(&error)) {
        // From here on Shutdown returns 0 before it does anything, so this copy cannot sign the
        // running server off at the directory server.
        shutdownAllowed_ = false;
        // The running server's log stays where it is: the second copy appends.
        log_.OpenStartupLog(logDir, false);
        // Only EACCES gets the text about permissions; each other error is reported as a server
        // that is already running.
        if (error == EACCES)
            LogMessage(
                kLogWarning,
                "Ambrix Pro server is unable to create an application mutex.  The problem could be that "
                "another instance of Ambrix Pro server is already running.  If this is not the case, then "
                "there is a security permission issue.");
        else
            LogMessage(
                kLogWarning,
                "Ambrix Pro server is already running.  An attempt to start a second instance of the server "
                "was discarded.");
        TellConsoleStartFailed();
        signals_.SignalStop(kStopSecondInstance);
        return false;
    }
    // Opened this way only once the lock is held, since a second copy must leave the running
    // server's log as it is.
    log_.OpenStartupLog(logDir, true);
    // Has to be read before the initialization thread starts: that thread passes it to the server
    // database, and the project cache callback reads it without a lock.
    flushFilesAfterWrite_ = ReadFlushFilesAfterWrite(registry_);
    serverDb_.SetMessageLogBound(ReadMessageLogRows(registry_));
    // A result of 0 leaves both hash counts at their defaults. Otherwise the administrators'
    // passwords and the other passwords get the same count.
    if (const uint32_t iterations = ReadPasswordHashIterations(registry_)) {
        SetAdminPasswordHashIterations(static_cast<int>(iterations));
        SetPasswordHashIterations(iterations);
    }

    std::string why;
    if (reactor_.Open(&why) != 0) {
        LogMessage(kLogSevere, "Failure during startup.  Unable to spawn the initialization thread.");
        TellConsoleStartFailed();
        signals_.SignalStop(kStopInitFailed);
        return false;
    }
    // All the wiring from here to the start of the thread is done while no initialization thread
    // runs. Starting a std::thread makes these writes visible to it, so a new hook belongs above
    // that point.
    threadMgr_.SetReactor(&reactor_);
    threadMgr_.SetSessionRegistry(&sessions_);
    RegisterLogonHandlers();
    RegisterBugReportUploadHandler();
    SetCacheSessionLink(&cacheSessionRelay_);
    SetDirectoryOptionsSource(&directoryOptions_);
    {
        // The directory's mark for this server's log-ons outlives a restart:
        // the first log-ons after it are not held back by failures that a
        // client on this machine made in the meantime.
        std::string kept;
        registry_.GetValue(kDirectoryMarkValue, kept);
        // The callback captures this object and may run whenever the mark changes, which is why
        // the destructor takes the keeper away again. A mark that cannot be stored is only a
        // warning, and the server runs on with it.
        SetDirectoryMarkKeeper(kept, [this](const std::string& mark) {
            if (!registry_.SetValue(kDirectoryMarkValue, mark))
                LogMessage(kLogWarning, "The directory server's mark for this server could not be kept: " +
                                            registry_.GetErrorText());
        });
    }
    SetDirectoryUserCache(&directoryUsers_);
    SetCacheDirectoryLink(&directoryLink_);
    SetCacheMailLink(&mailLink_);
    reactor_.SetSocketEventSink([this](int h, bool r, bool c) { threadMgr_.OnSocketEvent(h, r, c); });
    SetThreadListedCheck([this](uint32_t id) { return threadMgr_.FindThreadUsingThreadID(id); });
    SetServerStatusReportWriter([this] { WriteStatusReport(); });
    service_.SetStatusReport([this] { WriteStatusReport(); });
    // Shown before the thread starts; afterwards it could overwrite the running state that a quick
    // initialization has already set.
    SetTrayState(kTrayStarting);
    try {
        // The std::thread constructor throws when the system cannot create a thread. The return
        // value of PerformInitialization is dropped here, so its outcome reaches the main thread
        // through signals_ alone.
        initThread_ = std::thread([this] { PerformInitialization(); });
    } catch (...) {
        LogMessage(kLogSevere, "Failure during startup.  Unable to spawn the initialization thread.");
        TellConsoleStartFailed();
        signals_.SignalStop(kStopInitFailed);
        return false;
    }
    return true;
}

// Holds appMutex_ over the whole set-up, so a Shutdown that begins meanwhile waits for it and then
// finds either a finished listener or none. shuttingDown_ is tested again at several steps, to
// start as little as possible once a stop is under way.
bool CAXServerApp::PerformInitialization() {
    if (shuttingDown_) return false;
    bool result = false;
    // The exit status of a failed start. Only a socket that cannot be created changes it, to 2; a
    // refused address, an exception or a database that does not open leaves it at 5.
    uint32_t failure = kStopInitFailed;
    // Locked by hand, not by a guard, so nothing may return or throw between here and the Unlock.
    // The catch-all below keeps exceptions inside, and new code in between must not return early.
    appMutex_.Lock(kWaitForever);
    try {
        std::string appDir;
        GetAppDirectory(appDir);
        const bool opened = serverDb_.Initialize(CAXString(appDir.c_str()), flushFilesAfterWrite_);
        // The log's table is in the server database, so this has to wait until that database is
        // open.
        if (opened && !shuttingDown_) log_.Start(true);
        // A default that leaves the server open is kept, but said at every start.
        const bool defaultLocalPassword =
            opened && serverDb_.ValidateSuperUserPassword(CAXString(kDefaultLocalAdminPassword));
        // Warned about whatever the listening address is. The same flag refuses the start further
        // down when the address can be reached from other machines.
        if (defaultLocalPassword)
            LogMessage(kLogWarning,
                       "The local AXPro admin password is still the default one: whoever knows it can "
                       "administer this server. Change it with the admin utility.");
        if (opened && !shuttingDown_) {
            port_ = static_cast<int>(ReadServerPort(registry_));
            StartWinSock();
            const bool located =
                ReadDirectoryServerLocation(registry_, &directoryServerPort_, &directoryServerAddress_);
            CAXString address;
            address.Assign(directoryServerAddress_.c_str());
            SetDirectoryServerLocation(address, directoryServerPort_);
            // Unregistered, the server runs without project databases.
            if (located && !registered_) {
                // Registering is not a condition of the start. If the announcement fails,
                // registered_ stays false, no project database is opened here, and the tray ends
                // up showing that the directory server is absent.
                if (AnnounceToDirectoryServer(true))
                    OnDirectoryServerConnected(true);
                else
                    LogMessage(kLogError,
                               "Could not establish connection with Directory Server on initialization.");
            }
            CConnectionLimits limits = ReadConnectionLimits(registry_);
            limits.payloadFolder = appDir + "Received";
            // A negative result means that the folder could not be made; a positive one is the
            // number of old files deleted; 0 needs no message.
            const int leftOver = PreparePayloadFolder(limits.payloadFolder);
            if (leftOver < 0)
                LogMessage(kLogError, "The folder for received files, " + limits.payloadFolder +
                                          ", could not be made; received files go to the system's "
                                          "temporary folder.");
            else if (leftOver > 0)
                LogMessage(kLogWarning, std::to_string(leftOver) +
                                            " received files that an earlier run left behind were deleted.");
            // Clearing the name is what makes the message above true: without a folder, received
            // files go to the system's temporary one. It has to happen before the limits are
            // handed over.
            if (leftOver < 0) limits.payloadFolder.clear();
            threadMgr_.SetConnectionLimits(limits);
            // Who has logged on from where stays known through a restart:
            // guesses from everywhere must not hold back a team's first
            // log-ons after it.
            std::string knownWhy;
            // A result other than 0 costs only the remembered addresses, so the start goes on
            // after a warning.
            if (threadMgr_.GetLogonBrake().KeepKnownGoodIn(
                    appDir + kKnownLogOnsName,
                    {CLogonBrake::kPartyUser, CLogonBrake::kPartyAdministrator, CLogonBrake::kPartySourceControl},
                    &knownWhy) != 0)
                LogMessage(kLogWarning, "The addresses users have logged on from cannot be read (" + knownWhy +
                                            "); they are known again as the users log on.");
            // Creating the listener accepts nothing yet; that begins with Listen. For each
            // connection the callback gives the socket its message factory first, then moves the
            // socket into the new thread object, which gets this application as its context.
            listener_ = std::make_unique<CAXConnectionListener>(
                reactor_, threadMgr_,
                [this](std::unique_ptr<CAXSocket> socket) -> std::unique_ptr<CAXThread> {
                    socket->SetMessageFactory(&ServerMessageFactory());
                    return std::make_unique<CAXServerThread>(threadMgr_, std::move(socket), *this);
                });
            // The handlers are registered before Listen is called, so the first request to arrive
            // already finds them. A new group of handlers belongs in this block, not after the
            // listening starts.
            ServerMessageFactory();
            RegisterRecordListHandlers();
            RegisterConfigurationHandlers();
            RegisterRecordEditHandlers();
            RegisterEventHandlers();
            RegisterAttachmentHandlers();
            RegisterRenumberMergeHandlers();
            RegisterFilterHandlers();
            RegisterFindHandlers();
            RegisterBugSubmissionHandlers();
            RegisterReportHandlers();
            RegisterImportExportHandlers();
            std::string why;
            int step = 0;
            const std::string listenAddress = ReadListenAddress(registry_);
            // Open to the network, a known or empty password would let
            // anybody in: such a start stops, saying which setting to give.
            std::vector<std::string> refusals;
            // Each reason is collected instead of stopping at the first. A server open to the
            // network with both the default administrator password and an empty directory password
            // logs two refusals, and the operator can settle both before the next try.
            if (ListensBeyondThisMachine(listenAddress)) {
                const std::shared_ptr<const CServerDbOptions> options = serverDb_.GetServerDbOptions();
                if (defaultLocalPassword)
                    refusals.push_back(OpenListenRefusal(
                        "Ambrix Pro Server", listenAddress,
                        "the local administrator password is the default one",
                        "Give it a password of its own (ax-admin-passwords, or ambrix-admin's Server Options "
                        "while ListenAddress is 127.0.0.1)"));
                // Missing options are treated like an empty password, so the start is refused when
                // the password cannot be read.
                if (!options || options->m_directoryPassword.IsEmpty())
                    refusals.push_back(
                        OpenListenRefusal("Ambrix Pro Server", listenAddress,
                                          "its communication password for the directory server is empty",
                                          "Pair it with the directory server (ax-pair-directory)"));
            }
            if (!refusals.empty()) {
                // The console tells the start's own cause, not an error met on the way.
                for (const std::string& refusal : refusals) {
                    LogMessage(kLogSevere, refusal);
                    startProblem_ += (startProblem_.empty() ? "" : " ") + refusal;
                }
            } else if (!listener_->Listen(port_, listenAddress.c_str(), &why, &step)) {
                // Listen reports in step how far it got. Only a failed creation has an exit status
                // of its own; a port already in use, for example, fails later and keeps the
                // general one.
                if (step == CAXConnectionListener::kStepCreate) {
                    LogMessage(kLogSevere, "Error during Socket Create : " + why);
                    failure = kStopSocketCreate;
                } else {
                    LogMessage(kLogSevere, "Error during Socket Listen : " + why);
                }
                startProblem_ = ListenFailureText(port_, listenAddress, why);
            } else {
                // Started only after the listening succeeded, so a refused or failed start leaves
                // no maintenance thread at work.
                if (!shuttingDown_) maintenance_.Start();
                // Never paired, the server cannot register and offers no
                // project: said where its operator looks, the tool named.
                const std::shared_ptr<const CServerDbOptions> options = serverDb_.GetServerDbOptions();
                const char* unpaired =
                    !options || options->m_directoryPassword.IsEmpty()
                        ? "Ambrix Pro Server's communication password for the directory server is empty: it "
                          "cannot register with the directory server, and clients are offered no project. "
                          "Pair it with the directory server (ax-pair-directory)."
                        : nullptr;
                if (unpaired != nullptr) LogMessage(kLogSevere, unpaired);
                LogMessage(kLogInformation, "Ambrix Pro server initialized. Accepting connection requests.");
                log_.EndStartupPhase();
                std::string dir;
                GetAppDirectory(dir);
                std::printf("Ambrix Pro Server listens on port %d%s%s (data folder %s).\n",
                            listener_->GetPort(), listenAddress.empty() ? "" : " of ", listenAddress.c_str(),
                            dir.c_str());
                if (unpaired != nullptr) std::printf("%s\n", unpaired);
                // A service is stopped through systemd (which names it in
                // INVOCATION_ID), not by the hand of whoever reads its journal.
                if (std::getenv("INVOCATION_ID") == nullptr)
                    std::printf("Stop it with Ctrl-C, or: kill -TERM %d\n", static_cast<int>(::getpid()));
                // Output to a pipe or a file is held in a buffer, and without the flush a waiting
                // script or journal would not see these lines until much later.
                std::fflush(stdout);
                result = true;
            }
        }
    } catch (...) {
        LogMessage(kLogSevere, "Unexpected error occurred during initialization in PerformInitialization()");
    }
    appMutex_.Unlock();
    // Once a shutdown has begun, it owns the tray state and the stop reason. Going on would show a
    // running server again or signal a failure over an orderly stop.
    if (shuttingDown_) return result;
    if (result) {
        started_ = true;
        signals_.SignalInitComplete();
        if (registered_) {
            CAXString message;
            if (!CheckShortDateFormat(message)) LogMessage(kLogSevere, message.GetCString());
        }
        // Reading registered_ and showing the state must be one step. Otherwise this thread could
        // read false, OnDirectoryServerConnected could show the running state, and this thread
        // would then replace it with the missing directory server. With the lock, a registration
        // that comes after the read shows its state last.
        std::lock_guard<std::mutex> hold(trayMutex_);
        SetTrayState(registered_ ? kTrayRunning : kTrayNoDirectoryServer);
    } else {
        TellConsoleStartFailed();
        // Hands the reason to the main thread, where it becomes the exit status.
        signals_.SignalStop(failure);
    }
    return result;
}

// Looks for a cause in three places: startProblem_, then the first problem in the start-up log,
// then a fixed phrase. The path of the log is left out when there is none, as may happen if no log
// could be opened.
void CAXServerApp::TellConsoleStartFailed() {
    std::string problem = startProblem_.empty() ? log_.FirstStartupProblem() : startProblem_;
    if (problem.empty()) problem = "the initialization failed.";
    const std::string where = log_.StartupLogPath();
    std::fprintf(stderr, "Ambrix Pro Server could not start: %s\n", problem.c_str());
    if (!where.empty()) std::fprintf(stderr, "The start-up log %s may tell more.\n", where.c_str());
    std::fflush(stderr);
}

// Can be called more than once and from different threads: the exchange on shuttingDown_ lets one
// caller through, and the others return at once without waiting for the work to end. A return of 1
// therefore does not mean that the databases are closed.
uint8_t CAXServerApp::Shutdown(bool postClose) {
    if (!shutdownAllowed_) return 0;
    if (shuttingDown_.exchange(true)) return shutdownAllowed_ ? 1 : 0;
    // Long requests end at their next record from now on.
    threadMgr_.AnnounceStop();
    SetTrayState(kTrayShuttingDown);
    // Only a server that registered signs off. A directory server that does not answer is logged
    // and does not stop the shutdown.
    if (registered_ && !AnnounceToDirectoryServer(false))
        LogMessage(kLogError, "Could not establish connection with Directory Server on termination.");
    // Waits for an initialization in progress, which holds this mutex, so listener_ cannot appear
    // while it is being closed here.
    appMutex_.Lock(kWaitForever);
    if (listener_) listener_->Close();
    threadMgr_.KillAllThreads();
    // The limit is the latest possible time, so no web session is too recent to be ended.
    sessions_.TimeoutWebSessionsInactiveSince(ax::platform::Clock::WallTime::max(), -1);
    sessions_.DeleteDetachedSessions();
    // Only asks the thread to stop. The wait comes after the Unlock, so appMutex_ is not held
    // while the thread finishes its work.
    maintenance_.Stop();
    appMutex_.Unlock();
    StopWinSock();
    // The threads may be using a project cache: the databases close after they ended.
    maintenance_.Join();
    CloseDirectoryConnections();
    projectThreads_.StopAll();
    // The server database, where the log's table is, may be among them: they
    // go where an administrator reads them now.
    for (const CDatabaseLeftForRepair& left : serverDb_.CloseAllDatabases()) {
        if (!left.written.empty()) {
            const std::string text = StopWroteTablesText("Ambrix Pro Server", left);
            log_.LogKeepingInStartupLog(kLogWarning, text);
            std::fprintf(stderr, "%s\n", text.c_str());
        }
        if (left.tables.empty()) continue;
        const std::string text = StopLeftTablesText("Ambrix Pro Server", left);
        log_.LogKeepingInStartupLog(kLogSevere, text);
        std::fprintf(stderr, "%s\n", text.c_str());
        leftTablesForRepair_ = true;
    }
    std::fflush(stderr);
    // Said in the start-up log whatever its options, so that the log of a
    // server that is not running tells that it was stopped, not lost.
    if (started_ && !leftTablesForRepair_)
        log_.WriteStartupLogEntry(kLogInformation, "Ambrix Pro server has shut down in order.");
    // With postClose set, the caller gets the shutdown without the stop signal. Run passes false,
    // so its loop receives the orderly reason.
    if (!postClose) signals_.SignalStop(kStopOrderly);
    return 1;
}

void CAXServerApp::WriteStatusReport() {
    std::string threads, sessions;
    threadMgr_.GenerateReportString(threads);
    sessions_.GenerateReportString(sessions);
    log_.AppendToStartupLog("Server Status Report\n*********************************\nThreads:\n" + threads +
                            "\nSessions:\n" + sessions + "\n*********************************\n");
}

// The exchange makes sure that the project databases are opened once, even if the initialization
// and a later connection both report success. registered_ is already true while they are being
// opened, so a caller that sees it set cannot assume that the project list is complete.
void CAXServerApp::OnDirectoryServerConnected(bool connected) {
    if (!connected || registered_.exchange(true)) return;
    serverDb_.InitializeNVDatabaseList();
    // The project list then lacks them: the console says which, and why.
    for (const std::string& text : serverDb_.TakeUnopenedProjects())
        std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    std::lock_guard<std::mutex> hold(trayMutex_);
    // Without this test a registration that finishes late would replace the shutting-down state.
    if (!shuttingDown_) SetTrayState(kTrayRunning);
}

// The server database's own changes go out under the database number 0, whereas
// CAXCacheSessionRelay passes the number of the project concerned.
void CAXServerDbRuntime::HandleChangeNotification(const CChangeNotification& notification) {
    sessions_.HandleChangeNotification(0, notification);
}

int32_t CAXServerDbRuntime::LogoutSessionsUsingDB(int32_t recordId) {
    return sessions_.LogoutSessionsUsingDB(recordId);
}

void CAXServerDbRuntime::StartDatabaseThread(int32_t recordId) {
    // Nothing happens without a thread list, during a shutdown, or when the project already has
    // its thread. The second test matters because Shutdown stops the project threads, and one
    // started after that would keep using a database about to close.
    if (projectThreads_ != nullptr && !stopping_.load() && projectThreads_->FindForDatabase(recordId) == nullptr)
        projectThreads_->StartForDatabase(recordId);
}

// Has no test for a shutdown, unlike the start, so a thread can still be ended while the server
// stops.
void CAXServerDbRuntime::StopDatabaseThread(int32_t recordId) {
    if (projectThreads_ != nullptr) projectThreads_->StopForDatabase(recordId);
}

namespace {
// Saved project options: the project's maintenance thread reads them again.
void SignalOptionsSaved(CMaintThreadList& threads, int32_t databaseId, const CChangeNotification& notification) {
    if (notification.m_recordKind == AXFourCC("dbop"))
        threads.SignalRequest(databaseId, CAXMaintThreadInterface::kOptionsChanged);
}
}  // namespace

void CAXCacheSessionRelay::HandleChangeNotifications(int32_t databaseId, const CChangeNotificationList& list) {
    // The list counts from 1, and an empty place is skipped. The maintenance thread is signalled
    // once for each saved-options entry, before the sessions hear of the list.
    for (int32_t i = 1; i <= list.GetCount(); ++i)
        if (const CChangeNotification* notification = list.GetItem(i))
            SignalOptionsSaved(projectThreads_, databaseId, *notification);
    sessions_.HandleChangeNotifications(databaseId, list);
}

void CAXCacheSessionRelay::HandleChangeNotification(int32_t databaseId, const CChangeNotification& notification) {
    SignalOptionsSaved(projectThreads_, databaseId, notification);
    sessions_.HandleChangeNotification(databaseId, notification);
}

void CAXServerDbRuntime::SignalMailQueued() {
    maintenance_.SignalRequest(CMaintThreadServerInterface::kMailQueued);
}

std::unique_ptr<CNVUserList> CAXCacheDirectoryLink::GetUserList() {
    return RequestGlobalUserList();
}

// These run for every connection and request: they read the published
// options in place instead of copying them.
bool CAXServerApp::UseTransactionEncryption() {
    if (!serverDb_.IsInitialized()) return false;
    // The shared pointer keeps this set of options alive for the length of the call, even if
    // another thread publishes a new one meanwhile.
    const std::shared_ptr<const CServerDbOptions> options = serverDb_.GetServerDbOptions();
    return options && options->m_useEncryption;
}

// On false neither output is written, so the caller must not read them.
bool CAXServerApp::GetMailMethods(bool* smtp, bool* mapi) {
    if (!serverDb_.IsInitialized()) return false;
    const std::shared_ptr<const CServerDbOptions> options = serverDb_.GetServerDbOptions();
    if (!options) return false;
    *smtp = options->m_smtpEnabled;
    *mapi = options->m_mapiEnabled;
    return true;
}

std::string CAXServerApp::GetWelcomeText() {
    if (!serverDb_.IsInitialized()) return "";
    const std::shared_ptr<const CServerDbOptions> options = serverDb_.GetServerDbOptions();
    // The text is copied into the returned string before options lets go of its memory.
    return options ? options->m_webWelcomeText.GetCString() : "";
}

// False means only that the list's mutex was not free within 25 seconds. Before the list exists
// the answer is true with an empty result, so a caller can tell "none" from "try again".
bool CAXServerApp::GetDatabaseList(DatabaseFlag flag, DatabaseList* out) {
    out->clear();
    CNVDbList* list = serverDb_.GetDbList();
    if (list == nullptr) return true;
    DatabaseList all;
    {
        CAXMutexMgr hold(&list->m_mutex);
        if (!hold.GetLock(25000)) return false;
        for (int32_t i = 1; i <= list->GetCount(); ++i) {
            CNVDbListItem* item = list->GetAt(i);
            // For web bug submission each project is taken for now, because the list item does not
            // hold that option; the second pass sorts them out.
            const bool wanted = flag == DatabaseFlag::WebBugSubmission ? true
                                : flag == DatabaseFlag::WebUser    ? item->m_webUsers
                                                                   : item->m_nativeUsers;
            if (wanted) all.emplace_back(item->m_databaseId, item->m_name.GetCString());
        }
    }
    if (flag != DatabaseFlag::WebBugSubmission) {
        *out = std::move(all);
        return true;
    }
    // Web bug submission is an option of the open project, read under its
    // cache lock once the list's mutex is let go; a project whose cache is
    // busy is left out this time.
    for (auto& [id, name] : all) {
        const std::shared_ptr<CAmbrixDbCache> cache = GetProjectCache(id);
        if (cache == nullptr) continue;
        // Declared after cache, so the lock is released before the reference to the cache is given
        // up.
        CNVDbCacheLock lock(cache.get());
        if (lock.ObtainReadLock() && cache->GetOptions().m_pardellEnabled != 0) out->emplace_back(id, name);
    }
    return true;
}

// False covers three cases: no list yet, a mutex that stays busy for 25 seconds, and an unknown
// number. Only the busy mutex is logged. An inactive project is still found: the result is true
// with *active false.
bool CAXServerApp::FindDatabase(int32_t id, bool* active) {
    *active = false;
    CNVDbList* list = serverDb_.GetDbList();
    if (list == nullptr) return false;
    CAXMutexMgr hold(&list->m_mutex);
    if (!hold.GetLock(25000)) {
        LogMessage(kLogError,
                   "Unable to handle login request because database list mutex could not be locked.");
        return false;
    }
    CNVDbListItem* item = list->FindItemForDatabase(id);
    if (item == nullptr) return false;
    *active = item->m_active;
    return true;
}

// Null until the server database is open, so callers have to test the pointer.
CAXAdminServices* CAXServerApp::AdminServices() {
    return serverDb_.IsInitialized() ? &services_ : nullptr;
}

// The returned pointer refers to the cache but shares ownership with the handle that UseDbCache
// gave. The project therefore counts as used for as long as the caller keeps the pointer, and
// holding it longer than needed delays the release. A null handle or one of another type gives
// null, since dynamic_cast passes null through.
std::shared_ptr<CAmbrixDbCache> CAXServerApp::GetProjectCache(int32_t databaseId) {
    std::shared_ptr<CProjectCacheHandle> used = serverDb_.UseDbCache(databaseId);
    auto* handle = dynamic_cast<CAmbrixProjectCacheHandle*>(used.get());
    return handle != nullptr ? std::shared_ptr<CAmbrixDbCache>(used, &handle->GetCache()) : nullptr;
}

// Asks the project's own thread to import and does not wait for it. If the options cannot be
// locked, mail stays false and only the reporter import is requested. The lock's scope ends before
// the signal, so the woken thread does not find it held here.
bool CAXServerApp::RequestProjectImport(int32_t databaseId) {
    const std::shared_ptr<CAmbrixDbCache> cache = GetProjectCache(databaseId);
    if (cache == nullptr) return false;
    bool mail = false;
    {
        CNVDbCacheLock lock(cache.get());
        if (lock.ObtainReadLock()) mail = cache->GetOptions().m_importMail != 0;
    }
    uint32_t requests = CAXMaintThreadInterface::kReporterImportNow;
    if (mail) requests |= CAXMaintThreadInterface::kMailImportNow;
    return projectThreads_.SignalRequest(databaseId, requests);
}

int CAXServerApp::GetPop3Port() {
    // Read once: the environment is not read while other threads may change it.
    static const int port = [this] {
        const char* given = std::getenv("AX_TEST_POP3_PORT");
        if (given == nullptr || *given == '\0') return CMaintServerHost::GetPop3Port();
        char* end = nullptr;
        const unsigned long value = std::strtoul(given, &end, 10);
        // "8110" gives 8110. "8110x" stops before the end of the text, and "0" and "70000" are out
        // of range, so these fall back to the usual port. So does "-1", which strtoul turns into a
        // huge number.
        return *end == '\0' && value > 0 && value <= 65535 ? static_cast<int>(value)
                                                            : CMaintServerHost::GetPop3Port();
    }();
    return port;
}

// Gives 1 with the name, 0 when there is no list or no such project, and -1 when the mutex was not
// free in time. The name is emptied first, so it holds no old text after a 0 or a -1.
int CAXServerApp::GetDatabaseName(int32_t databaseId, std::string* name, uint32_t timeoutMs) {
    name->clear();
    CNVDbList* list = serverDb_.GetDbList();
    if (list == nullptr) return 0;
    CAXMutexMgr hold(&list->m_mutex);
    if (!hold.GetLock(timeoutMs)) return -1;
    CNVDbListItem* item = list->FindItemForDatabase(databaseId);
    if (item == nullptr) return 0;
    *name = item->m_name.GetCString();
    return 1;
}
