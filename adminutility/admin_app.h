// The server admin utility's application: the start-up road (the server
// choice over the saved server list, the Connect as the admin kind, the
// directory check, the log-on through one of the two login dialogs), the
// three working modes that decide which commands may run (full, restricted
// with server users, restricted without), the task commands that open the
// dialogs, the prompt at closing while the local administrator's password is
// still the default, a new server connection, and the log-off at the end.
// The client's registry keys are kept private to their owner at start.
// User-interface thread only.
#pragma once

#include <memory>
#include <string>

#include "adminutility/core/admin_connection.h"

class CAdminMainFrame;
class QWidget;

namespace ax::client {
class WidgetServices;
}

// Command ids of the menu, the accelerators and the main view's buttons.
namespace ax::admin {
inline constexpr int kCmdDatabases = 32771;
inline constexpr int kCmdServerLog = 32773;
inline constexpr int kCmdMailQueue = 32774;
inline constexpr int kCmdServerUsers = 32775;
inline constexpr int kCmdServerOptions = 32776;
inline constexpr int kCmdHelpTopics = 32777;
inline constexpr int kCmdNewServerConnection = 32780;
inline constexpr int kCmdAbout = 57664;
inline constexpr int kCmdExit = 57665;
inline constexpr int kCmdStatusBar = 59393;

// The application's title (the main window's caption and the message boxes').
extern const char kAdminTitle[];
}  // namespace ax::admin

class CAmbrixAdminApp {
public:
    struct Options {
        // The Qt Widgets services are installed for the application's life
        // (tests keep the recording services instead).
        bool installWidgetServices = true;
    };

    CAmbrixAdminApp();
    explicit CAmbrixAdminApp(Options options);
    ~CAmbrixAdminApp();
    CAmbrixAdminApp(const CAmbrixAdminApp&) = delete;
    CAmbrixAdminApp& operator=(const CAmbrixAdminApp&) = delete;

    // The start-up road; false ends the program (no server chosen, no
    // connection, a cancelled log-on).
    bool InitInstance();
    // The server choice, the connection and the log-on; true when logged on.
    bool LogonToServer();
    // The login dialog that fits the server (the administrator's, or the
    // local administrator's when the server cannot reach its directory
    // server) on the connected connection, and the working mode of its
    // result; false when the log-on was cancelled ("Login operation
    // cancelled" shown, the connection dropped).
    bool RunLogin();
    // The log-off; "The server went down before the Logout request could be
    // received." when it could not be delivered. The socket is closed.
    void ExitInstance();

    // --- commands
    // Runs a command when its rule allows it now; true when it ran.
    bool RunCommand(int id);
    bool IsCommandEnabled(int id) const;
    // The server options sheet on its page (2: the Server page); the sheet's result.
    int OpenServerOptions(int page = 0);
    // Command 32780; false when the user kept the present connection. When
    // the new log-on fails the program says so, the main window closes and
    // the program ends.
    bool OnNewServerConnection();
    // Asked when the main window is to close (its close box, Exit): while
    // the local administrator's password is the installation's default, the
    // prompt offers to change it now. False keeps the program open.
    bool AllowClose();

    ax::admin::CAdminConnection& Connection() { return connection_; }
    CAdminMainFrame* GetMainFrame() const { return frame_.get(); }
    // Whether the program ends because a new log-on after a new server
    // connection failed (main() then exits with 0).
    bool EndRequested() const { return endRequested_; }
    // The process's application (null when none is made).
    static CAmbrixAdminApp* Current();

private:
    void ShowMainWindow();
    // A lost session whose kept log-on the server refused: the user logs on
    // again, or the program closes with a word. True when logged on.
    bool LogOnAgain();
    // Says that the program closes, then closes the main window and ends the event loop.
    void CloseNotLoggedOn();

    Options options_;
    ax::admin::CAdminConnection connection_;
    std::unique_ptr<ax::client::WidgetServices> services_;
    std::unique_ptr<CAdminMainFrame> frame_;
    bool endRequested_ = false;
    int waitCursors_ = 0;
};

// What ambrix-admin's main() runs once its QApplication exists: the
// application's name and icon, the start-up road, the event loop until the
// main window closes, and the log-off. The program's exit status (0 also
// when the start-up ended it).
int RunAdminProgram(CAmbrixAdminApp::Options options = {});
