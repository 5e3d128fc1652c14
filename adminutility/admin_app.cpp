/*
 * Runs the admin utility from start to exit: it connects to a server, logs on, shows the main
 * frame, carries out its commands and logs off. RunAdminProgram calls InitInstance, the event loop
 * and ExitInstance in that order. The login result is turned into flags on connection_
 * (restricted, server users available), and IsCommandEnabled reads those flags for each command.
 * The connection calls back into the app for status text, the wait cursor and a repeated log-on.
 * When a log-on fails after startup, endRequested_ is set, which lets the windows close without
 * questions and makes the exit status 0.
 */
#include "adminutility/admin_app.h"

#include <algorithm>
#include <cstdio>

#include <QApplication>
#include <QScreen>
#include <QStatusBar>
#include <QThread>

#include "adminutility/admin_main_frame.h"
#include "adminutility/admin_widgets.h"
#include "adminutility/database_dialogs.h"
#include "adminutility/log_dialog.h"
#include "adminutility/login_dialogs.h"
#include "adminutility/mail_dialog.h"
#include "adminutility/option_sheet.h"
#include "adminutility/user_dialog.h"
#include "client/shell/app/server_dialogs.h"
#include "client/shell/document/client_registry.h"
#include "client/shell/document/server_entry.h"
#include "client/shell/framework/frame_access.h"
#include "client/shell/framework/widget_services.h"
#include "client/shell/services/client_services.h"
#include "foundation/protocol/ax_backend_server.h"
#include "foundation/values/ax_datetime.h"

using namespace ax::client;
using namespace ax::admin;

namespace ax::admin {
const char kAdminTitle[] = "Ambrix Pro Server Admin Utility";
}

namespace {

CAmbrixAdminApp* g_current = nullptr;

}  // namespace

CAmbrixAdminApp::CAmbrixAdminApp() : CAmbrixAdminApp(Options{}) {}

CAmbrixAdminApp::CAmbrixAdminApp(Options options) : options_(options) {
    // The newest app becomes the current one; the destructor clears the pointer only if it still
    // names this object.
    g_current = this;
    // Settings the client and this utility share stay their owner's alone.
    std::string why;
    // A failure here is reported on stderr and does not stop the program.
    if (KeepClientKeysPrivate(&why) != 0) std::fprintf(stderr, "ambrix-admin: %s\n", why.c_str());
    // The callbacks hold this, so they must not be called after the app is gone. They test frame_
    // because the connection exists before the frame does.
    connection_.SetStatusNotice([this](const std::string& text) {
        if (frame_) frame_->statusBar()->showMessage(QString::fromStdString(text));
    });
    connection_.SetLogonAgain([this] { return LogOnAgain(); });
    // Counts the override cursors set here, since Qt keeps them on a stack: after on, on, off one
    // wait cursor remains. An off without a matching on is ignored, so a cursor pushed by other
    // code is not popped.
    connection_.SetWaitCursor([this](bool on) {
        if (QApplication::instance() == nullptr) return;
        if (on) {
            ++waitCursors_;
            QApplication::setOverrideCursor(Qt::WaitCursor);
        } else if (waitCursors_ > 0) {
            --waitCursors_;
            QApplication::restoreOverrideCursor();
        }
    });
}

CAmbrixAdminApp::~CAmbrixAdminApp() {
    // The frame was built with a reference to this app, so it goes first, while the connection and
    // the services still exist.
    frame_.reset();
    SetMessageBoxCaption(nullptr);
    if (g_current == this) g_current = nullptr;
}

CAmbrixAdminApp* CAmbrixAdminApp::Current() {
    return g_current;
}

bool CAmbrixAdminApp::InitInstance() {
    if (options_.installWidgetServices) {
        services_ = std::make_unique<WidgetServices>();
        services_->Install();
    }
    SetMessageBoxCaption(kAdminTitle);
    // Made before the log-on because the server and login dialogs take it as their parent, but
    // shown only once the log-on has succeeded.
    frame_ = std::make_unique<CAdminMainFrame>(*this);
    CAXString problem;
    if (!CheckShortDateFormat(problem)) ShowMessage(problem.GetCString(), kMbOk | kMbIconWarning);
    if (!LogonToServer()) return false;
    ShowMainWindow();
    return true;
}

void CAmbrixAdminApp::ShowMainWindow() {
    frame_->UpdateCommandStates();
    // Sized before it shows and placed in the middle of what the screen
    // offers: grown after showing, its lower edge left the screen.
    frame_->setFixedSize(frame_->sizeHint());
    if (const QScreen* screen = frame_->screen()) {
        const QRect room = screen->availableGeometry();
        // With a free area of 1920 by 1040 at 0,0 and a frame of 400 by 300, the centres are
        // 959,519 and 199,149, so the corner is 760,370. A frame 1200 high would give 519 - 599 =
        // -80; the max below raises that to the top edge, so the upper part stays reachable.
        const QPoint corner = room.center() - frame_->rect().center();
        frame_->move(std::max(corner.x(), room.left()), std::max(corner.y(), room.top()));
    }
    frame_->show();
    frame_->raise();
    frame_->GetView()->setFocus();
}

bool CAmbrixAdminApp::LogonToServer() {
    CServerEntryList servers;
    CServerConnectDialog choose(&servers, frame_.get());
    choose.SetHelpTopic("Starting the Server Admin Utility.html");
    choose.offerToAdd = true;
    choose.showAlwaysBox = false;
    if (choose.DoModal() != kIdOk) return false;
    const CServerEntry* entry = servers.GetAt(choose.chosenIndex);
    if (entry == nullptr) return false;
    const std::string name = entry->name.GetCString();
    const std::string address = entry->address.GetCString();
    if (!connection_.ConnectSocket(address, entry->port)) {
        char text[1024];
        // A long name or address is cut to fit the buffer; snprintf still ends the text with a
        // zero.
        std::snprintf(
            text, sizeof text,
            "A connection to the Ambrix Pro server \"%s\" could not be established.\r\nPlease verify "
            "that the Ambrix Pro server at address %s and port %lu is running.",
            name.c_str(), address.c_str(), static_cast<unsigned long>(entry->port));
        ShowMessage(text, kMbOk | kMbIconWarning, "Starting.html#wp1056807");
        return false;
    }
    if (!connection_.SendConnect()) return false;
    return RunLogin();
}

bool CAmbrixAdminApp::RunLogin() {
    int result = 0;
    // When the server cannot reach its directory server, the other login dialog is used and is
    // told the reason.
    if (connection_.VerifyDirectoryServerConnection()) {
        CAdminLoginDlg login(connection_, frame_.get());
        result = login.DoModal();
    } else {
        CLoginSUDlg login(connection_, kStatusDirectoryUnreachable, frame_.get());
        result = login.DoModal();
    }
    // Flags from an earlier login have to be gone first: the kLoginFull case does not touch the
    // restricted flag itself.
    connection_.ResetModes();
    switch (result) {
        case kLoginFull: connection_.SetServerUsersAvailable(true); break;
        case kLoginRestrictedWithUsers:
            connection_.SetServerUsersAvailable(true);
            connection_.SetRestricted(true);
            break;
        case kLoginRestrictedWithoutUsers:
            connection_.SetServerUsersAvailable(false);
            connection_.SetRestricted(true);
            break;
        // Any other result counts as cancelled: the connection is dropped and the caller sees
        // false.
        default:
            ShowWarning("Login operation cancelled");
            connection_.Disconnect();
            return false;
    }
    connection_.SetLoggedOn(true);
    return true;
}

// Also used when switching servers, not just at exit. With no connection left there is nothing to
// log off from, so only the modes are reset.
void CAmbrixAdminApp::ExitInstance() {
    if (!connection_.Server().IsConnected()) {
        connection_.ResetModes();
        return;
    }
    if (!connection_.Logoff())
        ShowWarning("The server went down before the Logout request could be received.");
}

// The two flags work separately: after kLoginRestrictedWithUsers the server users command is on
// while databases, log and mail queue are off. Unknown ids are disabled.
bool CAmbrixAdminApp::IsCommandEnabled(int id) const {
    switch (id) {
        case kCmdDatabases:
        case kCmdServerLog:
        case kCmdMailQueue: return !connection_.IsRestricted();
        case kCmdServerUsers: return connection_.ServerUsersAvailable();
        case kCmdServerOptions:
        case kCmdHelpTopics:
        case kCmdNewServerConnection:
        case kCmdAbout:
        case kCmdExit:
        case kCmdStatusBar: return true;
        default: return false;
    }
}

bool CAmbrixAdminApp::RunCommand(int id) {
    // Tested again at the moment of running, so a command whose state changed since the menu was
    // updated does nothing.
    if (!IsCommandEnabled(id)) return false;
    QWidget* parent = frame_.get();
    switch (id) {
        case kCmdDatabases: {
            CDataBaseDlg dialog(connection_, parent);
            dialog.DoModal();
            break;
        }
        case kCmdServerLog: {
            CLogDlg dialog(connection_, parent);
            dialog.DoModal();
            break;
        }
        case kCmdMailQueue: {
            CMailDlg dialog(connection_, parent);
            dialog.DoModal();
            break;
        }
        case kCmdServerUsers: {
            CUserDlg dialog(connection_, parent);
            dialog.DoModal();
            break;
        }
        case kCmdServerOptions: {
            const int result = OpenServerOptions(0);
            // A server set up again to reach its directory server offers its users now.
            if (result == kIdOk && connection_.IsRestricted() && !connection_.ServerUsersAvailable() &&
                connection_.VerifyDirectoryServerConnection())
                connection_.SetServerUsersAvailable(true);
            break;
        }
        case kCmdHelpTopics: ClientServices().help->ShowIndex(); break;
        // Returns at once, because a failed log-on may have closed the frame already;
        // OnNewServerConnection updates the command states itself.
        case kCmdNewServerConnection: OnNewServerConnection(); return true;
        case kCmdAbout: {
            CAdminAboutDlg about(parent);
            about.DoModal();
            break;
        }
        case kCmdExit:
            if (frame_) frame_->close();
            return true;
        case kCmdStatusBar:
            if (frame_) frame_->statusBar()->setVisible(!frame_->statusBar()->isVisible());
            break;
        default: return false;
    }
    // A dialog may have changed what is allowed, so the states are worked out afresh and the focus
    // returns to the view.
    if (frame_) {
        frame_->UpdateCommandStates();
        frame_->GetView()->setFocus();
    }
    return true;
}

int CAmbrixAdminApp::OpenServerOptions(int page) {
    COptionDlg sheet(connection_, frame_.get());
    return sheet.DoModal(page);
}

// False means the user declined and the old connection stands. True means the old one was given
// up, even when the new log-on failed and the program is closing.
bool CAmbrixAdminApp::OnNewServerConnection() {
    if (!AskYesNo("Are you sure you want to disconnect from the current Ambrix Pro Server?")) return false;
    connection_.ResetModes();
    ExitInstance();
    if (!LogonToServer()) {
        CloseNotLoggedOn();
        return true;
    }
    if (frame_) frame_->UpdateCommandStates();
    return true;
}

// Called by the connection through SetLogonAgain, which gets the answer. It repeats the login but
// not the choice of server, as the connection is already back.
bool CAmbrixAdminApp::LogOnAgain() {
    ShowWarning("The connection to the server is back, but the server did not take the log-on kept from "
                "before. Log on again.");
    const bool back = RunLogin();
    if (back) {
        if (frame_) frame_->UpdateCommandStates();
        return true;
    }
    CloseNotLoggedOn();
    return false;
}

void CAmbrixAdminApp::CloseNotLoggedOn() {
    ShowMessage("The Server Admin Utility is not logged on to a server and closes now.",
                kMbOk | kMbIconInformation);
    // Set before the windows are closed: AllowClose looks at it first and then lets them go
    // without the password prompt.
    endRequested_ = true;
    // The main window and any dialog open over it.
    if (frame_) QApplication::closeAllWindows();
    // Ends the event loop that runs; with none running, telling it to end
    // would end every later one at its start.
    if (QThread::currentThread()->loopLevel() > 0) QCoreApplication::exit(0);
}

// A restricted session closes without being asked. Otherwise, when CheckSuperUserPassword answers
// true, the prompt comes up: OK opens the options at page 2 and refuses this close, whatever the
// sheet returns, and any other answer lets it go on.
bool CAmbrixAdminApp::AllowClose() {
    if (endRequested_ || connection_.IsRestricted()) return true;
    if (!connection_.CheckSuperUserPassword()) return true;
    CChangePassword prompt(frame_.get());
    if (prompt.DoModal() == kIdOk) {
        OpenServerOptions(2);
        return false;
    }
    return true;
}

// The caller must have created the QApplication already, since its event loop is run here.
int RunAdminProgram(CAmbrixAdminApp::Options options) {
    QApplication::setApplicationName(QString::fromLatin1(kAdminTitle));
    QApplication::setWindowIcon(ApplicationIcon());
    CAmbrixAdminApp app(options);
    // A cancelled or failed log-on never enters the event loop. ExitInstance still runs, to log
    // off from a connection that was left open, and the status is 0.
    if (!app.InitInstance()) {
        app.ExitInstance();
        return 0;
    }
    const int status = QApplication::exec();
    app.ExitInstance();
    return app.EndRequested() ? 0 : status;
}
