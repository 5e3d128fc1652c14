/*
 * Runs the desktop client from start to exit, holding the one server connection, the list of that
 * server's databases and the document that is open. The constructor makes the application the
 * client host and the provider of document dialogs; InitInstance then creates the frame, chooses a
 * server and logs in. ConnectToServer must succeed before Login, since Login uses the database
 * list it fetched. A successful Login moves the document into document_ and AttachDocument ties it
 * to commands, menus and title; CloseDatabaseNow undoes this. The base class adds the preferences,
 * the server timer and the tray notice of new assignments.
 */
#include "client/shell/app/ambrix_app.h"

#include <cstdio>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPainter>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>

#include "client/scc/controllers/scc_controller_factory.h"
#include "client/shell/app/login_dialogs.h"
#include "client/shell/app/main_frame.h"
#include "client/shell/app/server_dialogs.h"
#include "client/shell/app/single_instance.h"
#include "client/shell/app/small_dialogs.h"
#include "client/shell/document/client_registry.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/document/logon.h"
#include "client/shell/document/server_entry.h"
#include "client/shell/document/term_tokens.h"
#include "client/shell/framework/command_ids.h"
#include "client/shell/framework/frame_access.h"
#include "client/shell/framework/widget_services.h"
#include "client/shell/framework/window_manager.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"
#include "foundation/protocol/ax_backend_server.h"
#include "foundation/protocol/ax_connection_messages.h"
#include "foundation/values/ax_datetime.h"
#include "foundation/values/ax_dropdown.h"
#include "foundation/values/ax_utils.h"
#include "messages/ax_all_messages.h"
#include "messages/ax_logon_messages.h"
#include "model/display_settings.h"
#include "model/session_rights.h"

namespace reg = ax::platform::registry;
using namespace ax::client;

namespace {

// Returns a reference, so the constructor and destructor can set and clear the pointer through it.
// It does not own the application.
CAmbrixApp*& CurrentApp() {
    static CAmbrixApp* app = nullptr;
    return app;
}

// The two pictures of the blinking tray icon.
QIcon NoticeIcon(int which) {
    QPixmap picture(32, 32);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // 243 gives the red disc and any other number the amber one; the blinking passes 244.
    painter.setBrush(which == 243 ? QColor(220, 40, 40) : QColor(255, 190, 40));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(2, 2, 28, 28);
    return QIcon(picture);
}

}  // namespace

// ---------------------------------------------------------------- base

CNVWinAppBase::CNVWinAppBase() : connection_(std::make_unique<CAXBackendServer>()) {
    connection_->CreateSocket(true);
}

// A failed load is only reported and noted in registryFailed_ here, because a constructor calls
// this; InitInstance reads the flag and refuses to start.
void CNVWinAppBase::LoadPreferences() {
    if (!prefs_.Load()) {
        ShowMessage("There was an error reading the registry.  You must have registry read/write privileges to use "
                    "this application.",
                    kMbOk);
        registryFailed_ = 1;
    }
}

CNVWinAppBase::~CNVWinAppBase() = default;

CNVDoc* CNVWinAppBase::GetOpenDocument() {
    return document_.get();
}

// helpTopic_ points into the caller's string, so it is valid only while the box is open. The
// earlier value is put back afterwards, which lets one such box open from within another.
int CNVWinAppBase::MessageBoxWithHelpTopic(const std::string& text, uint32_t type, const std::string& topic) {
    const char* before = helpTopic_;
    helpTopic_ = topic.c_str();
    const int answer = ShowMessage(text, type | kMbHelp, topic);
    helpTopic_ = before;
    return answer;
}

// One tick does one of the two: the document's own check when it has checks enabled, otherwise a
// keep-alive on the connection. A document with its checks switched off therefore still gets the
// keep-alive.
void CNVWinAppBase::OnTimer() {
    if (document_ != nullptr && document_->AreServerChecksEnabled())
        document_->PeriodicServerCheck();
    else if (connection_ != nullptr)
        connection_->KeepAlive();
}

// True when no window of this application is active, and also when the active one is a separate
// window such as a dialog, since that is not the main frame.
bool CNVWinAppBase::IsForegroundOther() {
    QWidget* active = QApplication::activeWindow();
    return active == nullptr || active->window() != GetMainFrame();
}

// Shows the tray icon, then plays the sound and asks as the user's display settings say. While the
// icon is up, noticeShown_ is 1 and further calls do nothing. Without a system tray the flag stays
// 0, and the sound and the question are the whole notice.
void CNVWinAppBase::ShowAssignmentNotice() {
    if (noticeShown_ != 0) return;
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        if (tray_ == nullptr) {
            tray_ = std::make_unique<QSystemTrayIcon>();
            // The icon is created once and reused, so this connection is made once too. Clicking
            // the icon takes the notice away and brings the frame to the front.
            QObject::connect(tray_.get(), &QSystemTrayIcon::activated, tray_.get(), [this](auto) {
                RemoveAssignmentNotice();
                if (QMainWindow* frame = ax::client::GetMainFrame()) {
                    frame->showNormal();
                    frame->raise();
                    frame->activateWindow();
                }
            });
        }
        // Set on each showing, because the blinking may have left the reused icon on the other
        // picture.
        tray_->setIcon(NoticeIcon(243));
        tray_->setToolTip(QStringLiteral("New Bug Assignment"));
        tray_->show();
        // The flag follows what the tray really shows, not what was asked of it.
        noticeShown_ = tray_->isVisible() ? 1 : 0;
    }
    nextBlink_ = GetTicks60() + 30;
    noticeIcon_ = 243;
    // The sound and the question depend on the user's settings, which come from the document;
    // without one the notice ends with the icon.
    if (document_ == nullptr) return;
    const CUserDisplaySettings* settings = document_->GetUserDisplaySettings();
    if (settings != nullptr && settings->playSound != 0) ClientServices().sounds->PlayAssignmentSound();
    if (settings != nullptr && settings->showDialog != 0) {
        // Read before the question opens, because the box itself becomes the active window. If the
        // user does not answer Yes, this window is made active again.
        QWidget* front = QApplication::activeWindow();
        if (MessageBoxWithTerms("One or more %DFLP_L% have been assigned to you. Do you want to activate Ambrix?",
                                kMbYesNo | kMbIconWarning) == kIdYes) {
            if (QMainWindow* frame = ax::client::GetMainFrame()) {
                frame->showNormal();
                frame->raise();
                frame->activateWindow();
            }
        } else if (front != nullptr) {
            front->activateWindow();
        }
    }
}

void CNVWinAppBase::RemoveAssignmentNotice() {
    if (noticeShown_ != 1) return;
    if (tray_ != nullptr) tray_->hide();
    noticeShown_ = tray_ != nullptr && tray_->isVisible() ? 1 : 0;
}

// Plays the sound alone, under the same setting as the notice but without looking at noticeShown_
// or changing it.
void CNVWinAppBase::PlayAssignmentSound() {
    if (document_ == nullptr) return;
    const CUserDisplaySettings* settings = document_->GetUserDisplaySettings();
    if (settings != nullptr && settings->playSound != 0) ClientServices().sounds->PlayAssignmentSound();
}

// Swaps the picture when more than 30 ticks have passed. Shown at tick 1000, nextBlink_ is 1030: a
// call at 1030 does nothing, one at 1031 switches 243 to 244 and sets nextBlink_ to 1061. The next
// time counts from now, so a late call swaps once and does not catch up on missed swaps.
void CNVWinAppBase::BlinkAssignmentNotice() {
    if (noticeShown_ == 0 || tray_ == nullptr) return;
    const uint32_t now = GetTicks60();
    if (now <= nextBlink_) return;
    noticeIcon_ = noticeIcon_ == 243 ? 244 : 243;
    tray_->setIcon(NoticeIcon(noticeIcon_));
    noticeShown_ = tray_->isVisible() ? 1 : 0;
    nextBlink_ = now + 30;
}

// ---------------------------------------------------------------- application

CAmbrixApp* CAmbrixApp::Current() {
    return CurrentApp();
}

CAmbrixApp::CAmbrixApp() : CAmbrixApp(Options{}) {}

CAmbrixApp::CAmbrixApp(Options options) : options_(options) {
    // Only the first application becomes the current one; another made while it lives leaves the
    // pointer alone.
    if (CurrentApp() == nullptr) CurrentApp() = this;
    // The client speaks every message family.
    RegisterAllMessages();
    // The previous host and dialogs are kept so that the destructor can put them back.
    previousHost_ = SetClientHost(this);
    previousDialogs_ = SetDocumentDialogs(this);
    // Every message from here on, the registry's among them, shows in a window.
    if (options_.installWidgetServices && dynamic_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
        // Skipped when there is no QApplication, for instance under a plain QCoreApplication,
        // where widgets cannot be shown.
        services_ = std::make_unique<WidgetServices>();
        services_->Install();
    }
    LoadPreferences();
}

// Closes the document first, while the connection, the frame and the host it may call are still in
// place. The dialogs and the host are then restored in the reverse order of their installation.
CAmbrixApp::~CAmbrixApp() {
    if (document_ != nullptr) CloseDatabaseNow();
    // CloseDocument can refuse, and then CloseDatabaseNow keeps the document; here it has to go in
    // any case, before the frame.
    document_.reset();
    frame_.reset();
    windows_.Clear();
    SetDocumentDialogs(previousDialogs_);
    SetClientHost(previousHost_);
    if (CurrentApp() == this) CurrentApp() = nullptr;
}

// False means the program should not run: the preferences could not be read, another instance is
// running or the frame could not be created. Cancelling the server choice or the login still
// returns true, leaving the frame open without a database.
bool CAmbrixApp::InitInstance() {
    if (registryFailed_ != 0) return false;
    instance_ = std::make_unique<CSingleInstance>();
    if (prefs_.options.MultipleInstances == 0 && instance_->IsAnotherInstanceRunning()) {
        // Tells the caller that this false is a handover to the running instance and not a
        // failure.
        handedOver_ = true;
        return false;
    }
    frame_ = std::make_unique<CMainFrame>(this);
    if (!frame_->Create()) return false;
    ShowSplash();
    RestoreWindowPosition();
    // The first instance answers later starts once its window shows.
    if (prefs_.options.MultipleInstances == 0)
        instance_->Listen([this] {
            ++activations_;
            if (frame_ == nullptr) return;
            if (frame_->isMinimized()) frame_->showNormal();
            frame_->raise();
            frame_->activateWindow();
            // Raised after the frame, so that an open modal dialog does not end up behind the
            // window it blocks.
            if (QWidget* modal = QApplication::activeModalWidget()) modal->raise();
        });
    CAXString message;
    if (!CheckShortDateFormat(message)) ShowMessage(StdString(message), kMbOk);
    // Automatic login needs both options: AutoLogin has no effect unless ConnectLastServer is set
    // as well.
    const bool last = prefs_.options.ConnectLastServer != 0;
    if (ChooseServer(last, true)) Login(last && prefs_.options.AutoLogin != 0);
    if (options_.startMinimized) frame_->showMinimized();
    return true;
}

// Shown at most once per process, even if a second application object is made. A start with no
// splash time returns before the flag is cleared and so does not use up that one showing. The wait
// lasts options_.splashMilliseconds in a local event loop, and InitInstance goes on only after it.
void CAmbrixApp::ShowSplash() {
    static bool first = true;
    if (!first || options_.splashMilliseconds <= 0) return;
    first = false;
    CAboutDlg splash(false, frame_.get());
    splash.setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    splash.versionText = ProgramVersionLine();
    splash.InitDialog();
    splash.show();
    splash.repaint();
    // The splash stays two seconds while the frame keeps painting.
    QEventLoop wait;
    QTimer::singleShot(options_.splashMilliseconds, &wait, &QEventLoop::quit);
    wait.exec();
    splash.close();
}

// Reads back the five numbers SaveAllModified wrote: maximized, left, top, width, height. A
// missing value, fewer than five numbers or a width or height of zero or less opens the frame
// maximized instead.
void CAmbrixApp::RestoreWindowPosition() {
    reg::Key key;
    std::string text;
    int maximized = 0, left = 0, top = 0, width = 0, height = 0;
    if (CreateClientKey(&key) != 0 || key.ReadString("MainWindowPos", &text) != 0 ||
        std::sscanf(text.c_str(), "%d %d %d %d %d", &maximized, &left, &top, &width, &height) != 5 || width <= 0 ||
        height <= 0) {
        frame_->showMaximized();
        return;
    }
    // Set even when the frame is maximized next: with "1 100 50 1200 800" it opens maximized, and
    // restoring it gives 1200 by 800 at 100, 50.
    frame_->setGeometry(left, top, width, height);
    if (maximized == 1)
        frame_->showMaximized();
    else
        frame_->show();
}

bool CAmbrixApp::SaveAllModified() {
    reg::Key key;
    if (frame_ != nullptr && CreateClientKey(&key) == 0) {
        // A maximized or minimized frame reports a geometry that is not its normal one, so the
        // normal geometry is saved for those states.
        const QRect normal = frame_->isMaximized() || frame_->isMinimized() ? frame_->normalGeometry()
                                                                            : frame_->geometry();
        // Large enough for any values: five ints of at most 11 characters, four spaces and the
        // terminator make 60.
        char text[96];
        std::snprintf(text, sizeof text, "%d %d %d %d %d", frame_->isMaximized() ? 1 : 0, normal.x(), normal.y(),
                      normal.width(), normal.height());
        key.WriteString("MainWindowPos", text);
    }
    if (document_ != nullptr) CloseDatabaseNow();
    return true;
}

void CAmbrixApp::ExitInstance() {
    instance_.reset();
}

// Returns true once a server is connected and its database list is loaded, false when the user
// cancels. With connectToLast the remembered server is tried first without a dialog; if that
// fails, or the name is no longer in the list, the dialog opens and comes back after each failed
// attempt.
bool CAmbrixApp::ChooseServer(bool connectToLast, bool offerToAdd) {
    CServerEntryList servers;
    if (connectToLast) {
        CAXString last;
        last.AssignString(prefs_.lastServer);
        // A name that is not found needs no check here, because ConnectToServer answers false to a
        // null entry.
        if (ConnectToServer(servers.FindByName(last.GetCString()))) return true;
    }
    for (;;) {
        CServerConnectDialog dialog(&servers, frame_.get());
        dialog.offerToAdd = offerToAdd;
        dialog.showAlwaysBox = true;
        if (dialog.DoModal() != kIdOk) return false;
        CServerEntry* entry = servers.GetAt(dialog.chosenIndex);
        if (ConnectToServer(entry)) {
            // Remembered only after the connection succeeded, so a server that failed never
            // replaces the last good one.
            prefs_.lastServer.Assign(entry->name.GetCString());
            // The box can only switch the option on; leaving it empty does not clear an option set
            // earlier.
            if (dialog.alwaysConnect) prefs_.options.ConnectLastServer = 1;
            prefs_.Save();
            return true;
        }
        offerToAdd = false;
    }
}

// Success takes both a connection and a database list. A failed connection is reported with the
// server's name, address and port; a null entry returns false without a message.
bool CAmbrixApp::ConnectToServer(const CServerEntry* entry) {
    if (entry == nullptr) return false;
    if (connection_->GetSocket() == nullptr) connection_->CreateSocket(true);
    if (!connection_->Connect(entry->address.GetCString(), static_cast<int>(entry->port))) {
        char text[1024];
        std::snprintf(text, sizeof text,
                      "A connection to the Ambrix Pro server \"%s\" could not be established.\r\nPlease verify that "
                      "the Ambrix Pro server at address %s and port %lu is running.",
                      entry->name.GetCString(), entry->address.GetCString(), static_cast<unsigned long>(entry->port));
        MessageBoxWithHelpTopic(text, kMbOk | kMbIconWarning, "Starting Ambrix Pro Server.html");
        return false;
    }
    // The old list goes before the new one is requested, so a failed request leaves no list
    // instead of one from an earlier server.
    databaseList_.reset();
    databaseList_ = GetDatabaseList();
    if (databaseList_ == nullptr) {
        // Without a list there is nothing to log in to, so the connection is dropped too and
        // IsConnected does not suggest a usable server.
        connection_->Disconnect();
        return false;
    }
    return true;
}

std::unique_ptr<CAXDropdownData> CAmbrixApp::GetDatabaseList() {
    return ListDatabases(*connection_);
}

// The dialog does the logon and delivers the finished document. It only borrows the preferences,
// the list and the connection, which belong to the application and outlive it. The callers close
// an open document before coming here.
bool CAmbrixApp::Login(bool automatic) {
    if (!connection_->IsConnected()) {
        ShowWarning("You are not currently connected to a server.");
        return false;
    }
    if (databaseList_ == nullptr || databaseList_->GetCount() == 0) {
        ShowWarning("There are not any databases on the current server.");
        return false;
    }
    CLoginDialog dialog(frame_.get());
    dialog.prefs = &prefs_;
    dialog.automatic = automatic;
    dialog.databaseList = databaseList_.get();
    dialog.connection = connection_.get();
    if (dialog.DoModal() == kIdOk && dialog.document != nullptr) {
        // The document must be in document_ before AttachDocument runs, because that reads
        // everything from the member.
        document_ = std::move(dialog.document);
        AttachDocument();
        return true;
    }
    // Ends the session on the server but keeps the connection, so another login can follow.
    if (dialog.passwordChangeCancelled) Logoff();
    return false;
}

// Asks only for the password of a known user and database. On cancel it returns false and leaves
// *password untouched; no document is made or replaced here.
bool CAmbrixApp::AskToLogOnAgain(const std::string& userName, const std::string& databaseName,
                                 std::string* password) {
    CLoginDialog dialog(frame_.get());
    dialog.userName = userName;
    dialog.databaseName = databaseName;
    if (dialog.AskPasswordToResume() != kIdOk) return false;
    *password = dialog.password;
    return true;
}

// Brings everything that depends on the open document in line with document_: source control,
// command handling and rights, title, activities menu and event toolbar.
void CAmbrixApp::AttachDocument() {
    // The document's source-control controller, for the provider this machine has configured.
    if (document_ != nullptr) CreateSccControllerFromRegistry(*document_);
    commandHandler_.SetDocument(document_.get());
    commandHandler_.SetRights(document_ != nullptr ? document_->GetSecurity() : nullptr);
    if (frame_ != nullptr) frame_->OnUpdateFrameTitle();
    RebuildActivitiesMenu();
    RebuildEventToolbar(document_ != nullptr ? document_->GetDefectWorkflow() : nullptr);
}

// Returns true only when a document was open and agreed to close. False covers both a refusal,
// which leaves the document and the session as they were, and no document at all, so callers test
// document_ first.
bool CAmbrixApp::CloseDatabaseNow() {
    bool closed = false;
    if (document_ != nullptr) {
        closed = document_->CloseDocument();
        if (closed) {
            // Windows on their way out go before their document.
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            document_.reset();
            // Ends the session only; the commands that also change or leave the server call
            // Disconnect themselves afterwards.
            Logoff();
            commandHandler_.SetDocument(nullptr);
            if (frame_ != nullptr) frame_->RebuildEventToolbar(nullptr);
        }
    }
    if (frame_ != nullptr) frame_->OnUpdateFrameTitle();
    return closed;
}

void CAmbrixApp::Logoff() {
    BeginWaitCursor();
    if (connection_->IsConnected()) {
        CAXRequestLogoff logoff;
        std::unique_ptr<CAXRequestResponse> response;
        const bool done = logoff.PrepareForSend() && connection_->Transact(&logoff, response);
        // The message appears when the request went through but brought no response. A request
        // that could not be prepared or sent passes without a message.
        if (done && !response) ShowMessage("Unable to cleanly logoff from the server", kMbOk);
    }
    EndWaitCursor();
}

void CAmbrixApp::RebuildActivitiesMenu() {
    if (frame_ != nullptr) frame_->RebuildActivitiesMenu(document_ != nullptr ? document_->GetDefectWorkflow() : nullptr);
}

void CAmbrixApp::ReloadMainMenu() {
    if (frame_ != nullptr) frame_->ReloadMainMenu();
}

// Serves two purposes: with a ui object it only sets whether the command is enabled, without one
// it runs the command. The document's command handler is asked first. True means the command is
// known here, even if disabled: opening a database without a connection gives Enable(false) and
// still returns true.
bool CAmbrixApp::OnCmdMsg(int id, CCmdUI* ui) {
    if (commandHandler_.OnCmdMsg(id, ui)) return true;
    switch (id) {
        case kCmdNewServerConnection:
            if (ui != nullptr)
                ui->Enable(true);
            else
                OnNewServerConnection();
            return true;
        case kCmdOpenDatabase:
            if (ui != nullptr)
                ui->Enable(connection_->IsConnected());
            else
                OnOpenDatabase();
            return true;
        case kCmdLogoutDisconnect:
            if (ui != nullptr)
                ui->Enable(document_ != nullptr || connection_->IsConnected());
            else
                OnLogoutDisconnect();
            return true;
        case kCmdAbout:
            if (ui != nullptr)
                ui->Enable(true);
            else
                OnAbout();
            return true;
        default: return false;
    }
}

// Without an open document this goes straight to the login on the present connection. With one, it
// asks, closes the document, disconnects and connects again, trying the last server before showing
// the server dialog.
void CAmbrixApp::OnOpenDatabase() {
    if (document_ != nullptr) {
        if (ShowMessage("This command will close the database that you currently have open.\nDo you want to "
                        "continue?",
                        kMbYesNo | kMbIconQuestion) != kIdYes)
            return;
        // The document can refuse to close; the command then stops with the connection untouched.
        if (!CloseDatabaseNow()) return;
        if (connection_->IsConnected()) connection_->Disconnect();
        databaseList_.reset();
        if (!ChooseServer(true, true)) return;
    }
    ReloadMainMenu();
    Login(false);
}

void CAmbrixApp::OnNewServerConnection() {
    if (document_ != nullptr) {
        if (ShowMessage("This command will close the database that you currently have open.\nDo you want to "
                        "continue?",
                        kMbYesNo | kMbIconQuestion) != kIdYes)
            return;
        if (!CloseDatabaseNow()) return;
        if (connection_->IsConnected()) {
            connection_->Disconnect();
            // Disconnect's outcome is read from the connection state; if it is still up, no new
            // server is chosen over it.
            if (connection_->IsConnected()) {
                ShowWarning("Error logging out of current server");
                return;
            }
        }
    }
    ReloadMainMenu();
    // The last server is not tried here, so the dialog always appears and the user can pick a
    // different one.
    if (ChooseServer(false, false)) Login(false);
}

void CAmbrixApp::OnLogoutDisconnect() {
    if (document_ != nullptr) {
        if (ShowMessage(
                "This command will close the database and server that you currently have open.\nDo you want "
                "to continue?",
                kMbYesNo | kMbIconQuestion) != kIdYes)
            return;
        // Has to come before Disconnect, because closing the database sends the logoff request
        // over the connection.
        if (!CloseDatabaseNow()) return;
    }
    if (connection_->IsConnected()) {
        ReloadMainMenu();
        connection_->Disconnect();
        if (connection_->IsConnected()) ShowWarning("Error logging off current server");
    }
}

void CAmbrixApp::OnAbout() {
    CAboutDlg about(true, frame_.get());
    about.versionText = ProgramVersionLine();
    about.DoModal();
}

void CAmbrixApp::WinHelp(const std::string& topic) {
    if (topic.empty())
        ClientServices().help->ShowIndex();
    else
        ClientServices().help->ShowTopic(topic);
}

// ---------------------------------------------------------------- host

std::unique_ptr<CWindowManager> CAmbrixApp::CreateWindowManager(CDBDoc& document) {
    return std::make_unique<CAXWindowManager>(&document);
}

// Calls nest, and only the outermost pair touches the cursor: Begin, Begin, End, End counts 1, 2,
// 1, 0, with one override set and one restored. The count is kept without a QApplication as well.
void CAmbrixApp::BeginWaitCursor() {
    if (waitCursors_++ == 0 && dynamic_cast<QApplication*>(QCoreApplication::instance()) != nullptr)
        QApplication::setOverrideCursor(Qt::WaitCursor);
}

void CAmbrixApp::EndWaitCursor() {
    // An End without a Begin is ignored. A count below zero would keep the next Begin from seeing
    // 0 and setting the cursor.
    if (waitCursors_ > 0 && --waitCursors_ == 0 && dynamic_cast<QApplication*>(QCoreApplication::instance()) != nullptr)
        QApplication::restoreOverrideCursor();
}

void CAmbrixApp::ShowStatusText(const std::string& text) {
    if (frame_ != nullptr) frame_->ShowStatusText(text);
}

void CAmbrixApp::SetServerCheckTimer(uint32_t milliseconds) {
    if (frame_ != nullptr) frame_->SetTimerInterval(milliseconds);
}

void CAmbrixApp::RebuildEventToolbar(const CDefectWorkflow* workflow) {
    if (frame_ != nullptr) frame_->RebuildEventToolbar(workflow);
}

std::vector<int32_t> CAmbrixApp::ListWindowCodesBottomFirst() {
    // The document hands out its manager as the base type, so the cast finds the kind
    // CreateWindowManager makes. With no document or another kind of manager the list is empty.
    auto* manager = document_ != nullptr ? dynamic_cast<CAXWindowManager*>(document_->GetWindowManager()) : nullptr;
    return manager != nullptr ? manager->ListWindowCodesBottomFirst() : std::vector<int32_t>{};
}

// ---------------------------------------------------------------- dialogs

void CAmbrixApp::ShowLockHolder(CDBDoc& document, const CRecordLock& lock) {
    CLockedDlg dialog(document.GetLookup(), lock, document.GetCurrentUserId(), frame_.get());
    dialog.DoModal();
}
