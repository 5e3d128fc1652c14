// The add-in library's application object: inside an IDE it stands where the
// desktop client's application stands in the client. It owns the connection
// to the server, the connected server's database list, the open database's
// document and the add-in options with the stored logins, and every command
// of the three hosts' add-in objects lands in one of its operations.
//
// One object per loaded library (the library makes it when loaded and
// destroys it when unloaded; Current() finds it). It is not the Qt
// application: the host owns Qt and runs the event loop, and everything here
// runs on the host's user-interface thread. The idle timer is a QTimer of
// that thread.
//
// States: not connected; connected (a database list, no document); logged
// on (a document for the chosen database). Every command leaves one of the
// three. Messages go through the client services (client_services.h), as
// message boxes with the exclamation icon unless said otherwise.
//
// The add-in shares the client's preferences and saved servers
// (client/shell/document/client_registry.h).
//
// Host kinds (addins/options/login_info.h): kWorkspaceOfDevStudio (1) for a
// Developer Studio workspace ("*.dsw"), kSolutionOfDotNet (2) for a .NET
// solution ("*.sln"). A workspace path is the full path the host reports,
// empty when it has none.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <QPointer>
#include <QWidget>

#include "addins/core/addin_window_manager.h"
#include "addins/options/login_info.h"
#include "client/shell/app/ambrix_app.h"
#include "client/shell/services/client_services.h"

class CAXDropdownData;
class CServerEntry;
class QTimer;
class QWidget;

namespace ax::client {
class ServerWait;
}

namespace ax::addins {

class CAddInHelpPages;
class CAddInWindowsInstallation;

// The version the about box shows when the library has none of its own.
extern const char kDefaultAddInVersion[];  // "6.0.3"
// The help topic that stands for the index (with help command 1).
constexpr uint32_t kHelpIndexContext = 0x20000;
constexpr uint32_t kHelpContextCommand = 1;

class CAXProAddInsApp : public CNVWinAppBase, public CAddInApplicationLink {
public:
    // Reads the client's preferences (a failure says so and the add-in goes
    // on), makes sure the client's registry keys are there, empty options,
    // no idle timer. Becomes Current() until destroyed.
    CAXProAddInsApp();
    // Closes an open database without messages (the user is logged off),
    // then lets the connection go.
    ~CAXProAddInsApp() override;
    CAXProAddInsApp(const CAXProAddInsApp&) = delete;
    CAXProAddInsApp& operator=(const CAXProAddInsApp&) = delete;

    // The process's application object, or null.
    static CAXProAddInsApp* Current();

    // Start: the add-in's help pages over the client's help, the options
    // from the registry, the idle timer at 1000 ms. True.
    bool InitInstance();
    // End: stops the idle timer and takes back the help pages. 0.
    int ExitInstance();

    // --- the hosts' commands
    void OnConnect();
    void OnDisconnect();
    void OnDefectList();
    void OnAddDefect();
    void OnTaskList();
    void OnAddTask();
    // Developer Studio and .NET hosts only.
    void OnOptions(const std::string& workspacePath, int32_t hostKind);
    void OnAbout();
    // The IDE opened a workspace (Developer Studio) or a solution (.NET).
    void OnWorkspaceOpened(const std::string& workspacePath, int32_t hostKind);
    // The IDE connected an add-in object, or took one out. When the last
    // one goes the user has unloaded the add-in: an open database is closed
    // without a word (the user is logged off) and the connection to the
    // server ends, whether or not the library is then released, so that an
    // add-in loaded again starts with no log-on.
    void OnAddInConnected();
    void OnAddInDisconnected();

    // --- what the commands are made of
    // The body of OnConnect.
    void Connect();
    // The server connection dialog over the client's saved servers until
    // the user cancels or a server connects. True when connected.
    bool ChooseServer();
    // Connects to the entry's address and port and fetches the database
    // list; true when both succeeded (else not connected).
    bool ConnectToServer(const CServerEntry* entry);
    // The Connect exchange as an add-in client (10 seconds): a list with
    // entries, or null after saying why.
    std::unique_ptr<CAXDropdownData> GetDatabaseList();
    // The log-in dialog over the database list; true when a database opened
    // (a cancelled dialog disconnects).
    bool SelectDatabase();
    // Logs on with a stored login: the server by name from the saved list,
    // then its database and user, reusing the open database when it is the
    // same one with the same user (names compared without regard to case).
    void LoginToDatabase(const CLoginInfo& login);
    // Closes the open document (when it agrees) and logs off; false when
    // none was open or it refused. The connection stays.
    bool CloseOpenDatabase(bool reportErrors);
    // Sends Logoff when connected; with reportErrors a success without a
    // response says "Unable to cleanly logoff from the server.".
    void Logoff(bool reportErrors);

    // Restarts the idle timer with the interval (ms).
    void StartIdleTimer(uint32_t milliseconds);
    void KillIdleTimer();
    // 0 while none runs.
    uint32_t IdleTimerInterval() const;
    // One tick of the idle timer: the document's periodic check, or the
    // connection's keep-alive. A wait in it takes the IDE's input but shows
    // the "not answering" window only when the user gives a command.
    void OnIdleTimer();

    // The help operation: the index for (kHelpIndexContext,
    // kHelpContextCommand), else the topic named by the context's page.
    void WinHelp(uint32_t context, uint32_t command);
    // The help page of the add-in for a topic name.
    void ShowHelpTopic(const std::string& topic);

    // The library's version for the about box; kDefaultAddInVersion when it has none.
    static std::string AddInVersion();

    // --- the application base, the client host and the window manager's link
    bool CloseDatabaseNow() override { return CloseOpenDatabase(false); }
    void CloseDatabase() override { CloseOpenDatabase(false); }
    CDBDoc* GetConnectedDocument() override;
    std::unique_ptr<ax::client::CWindowManager> CreateWindowManager(CDBDoc& document) override;
    // Each successful handshake of the document restarts the idle timer.
    void SetServerCheckTimer(uint32_t milliseconds) override;
    bool ShowsTransferProgress() override { return false; }
    bool IsForegroundOther() override { return false; }
    void ShowAssignmentNotice() override {}

    // Whether a request (or a connect) waits for the server now. While it
    // does, the IDE keeps taking its input (from the wait's first tenth of a
    // second) under the rule of server_wait.h: the add-in's own windows take
    // none, its queued work and timers wait for the end of the wait, and its
    // commands only bring the "not answering" window to the front.
    bool IsWaitingForServer() const;
    // The window that says the server is not answering, with its Cancel and
    // the seconds until the wait gives up; shown once the server has been
    // silent for kNotAnsweringMilliseconds by the connection's clock, over
    // the add-in's dialog in front (so that no modal dialog shuts it). Gone
    // as soon as the wait ends. Null while none shows.
    QWidget* NotAnsweringWindow() const { return waitWindow_.data(); }
    static constexpr int kNotAnsweringMilliseconds = 2000;
    // A command while a request waits: the "not answering" window comes to
    // the front, at once also for a wait of the idle timer's own (a
    // keep-alive, a resumption of a lost session), which shows it only then.
    void ShowWaitWindow();

    CAddInOptions& Options() { return *options_; }
    CAXDropdownData* GetDatabaseListData() const { return databaseList_.get(); }
    bool IsConnected() const;
    bool IsLoggedOn() const;

private:
    // Closes the open database quietly, sends the log-off without waiting
    // for its answer and disconnects when connected.
    void CloseQuietlyAndDisconnect();
    // Closes and forgets the open document (when it agrees); false when none
    // was open or it refused. Nothing is sent.
    bool CloseDocument();
    // The id of the database of that name (case ignored) in the held list; -1 for none.
    int32_t DatabaseIdOf(const char* name) const;
    // The connection's wait hook: takes the IDE's input at every tick, shows
    // the "not answering" window after kNotAnsweringMilliseconds, gives the
    // wait up when the add-in was taken out meanwhile.
    void OnServerWait(bool waiting);
    void ShowNotAnsweringWindow();
    // The window's text as the wait stands now.
    void UpdateNotAnsweringWindow();
    // The window's Cancel.
    void StopWaiting();
    void CloseNotAnsweringWindow();
    // The teardown of OnAddInDisconnected once no request waits any more.
    void DisconnectWhenIdle();

    std::unique_ptr<CAddInOptions> options_;
    std::unique_ptr<CAXDropdownData> databaseList_;
    std::unique_ptr<QTimer> idleTimer_;
    ax::client::CClientHost* previousHost_ = nullptr;
    std::unique_ptr<CAddInHelpPages> helpPages_;
    std::unique_ptr<CAddInWindowsInstallation> windows_;
    // Add-in objects the IDE has connected and not yet taken out.
    int32_t connectedAddIns_ = 0;
    // The dialog it shows over may own it: a guarded pointer.
    QPointer<QWidget> waitWindow_;
    // The wait under way, from its first tick to its end.
    std::unique_ptr<ax::client::ServerWait> serverWait_;
    // The idle timer's step runs: its waits show no window by themselves.
    bool idleStep_ = false;
    // The context of work this object queues: it goes with the object.
    QObject queued_;
    // The add-in was taken out while a request waited: every wait is given
    // up and the teardown runs once the requests have returned, without
    // messages.
    bool disconnectPending_ = false;
    ax::client::ServiceSet servicesBeforeTeardown_;
};

}  // namespace ax::addins
