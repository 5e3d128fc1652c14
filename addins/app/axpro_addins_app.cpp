#include "addins/app/axpro_addins_app.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include "addins/core/addin_document.h"
#include "addins/dialogs/options_sheet.h"
#include "addins/windows/addin_windows.h"
#include "client/shell/app/login_dialogs.h"
#include "client/shell/app/server_dialogs.h"
#include "client/shell/app/small_dialogs.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/document/logon.h"
#include "client/shell/document/server_entry.h"
#include "client/shell/framework/server_wait.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"
#include "foundation/protocol/ax_backend_server.h"
#include "foundation/protocol/ax_connection_messages.h"
#include "foundation/values/ax_dropdown.h"
#include "messages/ax_all_messages.h"
#include "messages/ax_logon_messages.h"
#include "model/lookup.h"
#include "model/person.h"
#include "model/record_kinds.h"
#include "model/session_rights.h"
#include "platform/registry/registry.h"

namespace reg = ax::platform::registry;
using namespace ax::client;

namespace ax::addins {

const char kDefaultAddInVersion[] = "6.0.3";

namespace {

CAXProAddInsApp*& CurrentAddInsApp() {
    static CAXProAddInsApp* app = nullptr;
    return app;
}

constexpr uint32_t kAddInIdleMilliseconds = 1000;
constexpr int kAddInDatabaseListWait = 10;
const char kNoDatabasesText[] = "There are not any databases on the current server.";
const char kNoRightsText[] = "You do not have sufficient security privileges to execute the command.";
const char kNoSuchDatabaseText[] = "The database %s does not exist on the server %s.";

// The options' lock: one holder at a time among every add-in of the user,
// in this process or another. A lock file of the user's settings held with
// flock; the lock goes with the descriptor, also when a process dies.
class AddInOptionsLock {
public:
    // Takes the lock when nobody holds it.
    AddInOptionsLock() {
        const std::string folder = reg::RootFolder(reg::Root::User);
        if (folder.empty()) return;
        const std::string path = folder + "/AXDevStudioAddIn.dll-Options";
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ < 0) return;
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
            held_ = true;
        } else {
            ::close(fd_);
            fd_ = -1;
            heldElsewhere_ = true;
        }
    }
    ~AddInOptionsLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    AddInOptionsLock(const AddInOptionsLock&) = delete;
    AddInOptionsLock& operator=(const AddInOptionsLock&) = delete;

    bool Held() const { return held_; }
    bool HeldElsewhere() const { return heldElsewhere_; }

private:
    int fd_ = -1;
    bool held_ = false;
    bool heldElsewhere_ = false;
};

// The template id of the dialog in front, 0 for none.
int FrontDialogId() {
    QWidget* front = QApplication::activeModalWidget();
    if (front == nullptr) return 0;
    bool ok = false;
    const int id = front->objectName().toInt(&ok);
    return ok ? id : 0;
}

bool SameTextIgnoringCase(const char* a, const char* b) {
    return CompareTextNoCase(a != nullptr ? a : "", b != nullptr ? b : "") == 0;
}

std::string ConnectionStatusText(CAXBackendServer& connection) {
    CAXString text;
    connection.GetStatusText(text);
    return StdString(text);
}

void ShowFormatted(const char* format, const char* first, const char* second) {
    char text[1024];
    std::snprintf(text, sizeof text, format, first, second);
    ShowWarning(text);
}

}  // namespace

CAXProAddInsApp::CAXProAddInsApp() : options_(std::make_unique<CAddInOptions>()) {
    CurrentAddInsApp() = this;
    // The server's answers are read by the classes of every shared family.
    RegisterAllMessages();
    LoadPreferences();
    previousHost_ = SetClientHost(this);
    // Every request of the add-in, whoever sends it, waits with the IDE
    // taking its input: the IDE's windows are those that are no dialog of
    // the add-in (its main window, its bars); a dialog the IDE opens during
    // the wait is free as every window shown then.
    if (connection_ != nullptr) connection_->SetWaitHook([this](bool waiting) { OnServerWait(waiting); });
    SetServerWaitFreeWindows([](QWidget* window) { return qobject_cast<QDialog*>(window) == nullptr; });
}

CAXProAddInsApp::~CAXProAddInsApp() {
    if (connection_ != nullptr) connection_->SetWaitHook({});
    SetServerWaitFreeWindows({});
    delete waitWindow_.data();
    serverWait_.reset();
    if (document_ != nullptr) CloseOpenDatabase(false);
    document_.reset();
    // The server ends the session at once instead of when it notices the
    // socket gone.
    if (IsConnected()) connection_->Disconnect();
    databaseList_.reset();
    idleTimer_.reset();
    helpPages_.reset();
    if (GetClientHost() == this) SetClientHost(previousHost_);
    if (CurrentAddInsApp() == this) CurrentAddInsApp() = nullptr;
}

CAXProAddInsApp* CAXProAddInsApp::Current() {
    return CurrentAddInsApp();
}

bool CAXProAddInsApp::InitInstance() {
    if (helpPages_ == nullptr) helpPages_ = std::make_unique<CAddInHelpPages>(FrontDialogId);
    options_->Load();
    // The defect and task windows the commands open inside the IDE.
    if (windows_ == nullptr) windows_ = std::make_unique<CAddInWindowsInstallation>();
    StartIdleTimer(kAddInIdleMilliseconds);
    return true;
}

int CAXProAddInsApp::ExitInstance() {
    KillIdleTimer();
    windows_.reset();
    helpPages_.reset();
    return 0;
}

// ---------------------------------------------------------------- idle timer and help

void CAXProAddInsApp::StartIdleTimer(uint32_t milliseconds) {
    KillIdleTimer();
    // The timer runs in the host's event loop; without a Qt application
    // there is none.
    if (QCoreApplication::instance() == nullptr) return;
    if (idleTimer_ == nullptr) {
        idleTimer_ = std::make_unique<QTimer>();
        QObject::connect(idleTimer_.get(), &QTimer::timeout, [this] { OnIdleTimer(); });
    }
    idleTimer_->start(static_cast<int>(milliseconds));
}

void CAXProAddInsApp::KillIdleTimer() {
    if (idleTimer_ != nullptr) idleTimer_->stop();
}

uint32_t CAXProAddInsApp::IdleTimerInterval() const {
    return idleTimer_ != nullptr && idleTimer_->isActive() ? static_cast<uint32_t>(idleTimer_->interval()) : 0;
}

void CAXProAddInsApp::OnIdleTimer() {
    idleStep_ = true;
    OnTimer();
    idleStep_ = false;
}

void CAXProAddInsApp::SetServerCheckTimer(uint32_t milliseconds) {
    StartIdleTimer(milliseconds);
}

void CAXProAddInsApp::WinHelp(uint32_t context, uint32_t command) {
    HelpPages* help = ClientServices().help;
    if (help == nullptr) return;
    if (command == kHelpContextCommand && context == kHelpIndexContext)
        help->ShowIndex();
    else
        help->ShowTopic(AddInHelpTopic(static_cast<int>(context), {}));
}

void CAXProAddInsApp::ShowHelpTopic(const std::string& topic) {
    if (HelpPages* help = ClientServices().help; help != nullptr) help->ShowTopic(topic);
}

std::string CAXProAddInsApp::AddInVersion() {
#ifdef AX_ADDIN_FILE_VERSION
    const std::string version = AX_ADDIN_FILE_VERSION;
    if (!version.empty()) return version;
#endif
    return kDefaultAddInVersion;
}

// ---------------------------------------------------------------- state

bool CAXProAddInsApp::IsConnected() const {
    return connection_ != nullptr && connection_->IsConnected();
}

bool CAXProAddInsApp::IsLoggedOn() const {
    return document_ != nullptr && connection_ != nullptr && connection_->IsLoggedOn();
}

CDBDoc* CAXProAddInsApp::GetConnectedDocument() {
    return ax::addins::GetConnectedDocument(connection_.get(), document_.get());
}

std::unique_ptr<CWindowManager> CAXProAddInsApp::CreateWindowManager(CDBDoc& document) {
    return std::make_unique<CAXAddInWindowManager>(&document, *this);
}

// ---------------------------------------------------------------- connection

std::unique_ptr<CAXDropdownData> CAXProAddInsApp::GetDatabaseList() {
    CAXRequestConnect request;
    request.SetClientKind(kAddInClient);
    std::unique_ptr<CAXRequestResponse> response;
    if (request.PrepareForSend() && connection_->TransactWithTimeout(&request, response, kAddInDatabaseListWait)) {
        auto* greeting = dynamic_cast<CAXRequestConnectResp*>(response.get());
        if (greeting != nullptr && greeting->GetDatabaseList() != nullptr &&
            greeting->GetDatabaseList()->GetCount() > 0)
            return std::unique_ptr<CAXDropdownData>(greeting->GetDatabaseList()->Clone());
        ShowWarning(kNoDatabasesText);
        return nullptr;
    }
    ShowWarning(ConnectionStatusText(*connection_));
    return nullptr;
}

bool CAXProAddInsApp::ConnectToServer(const CServerEntry* entry) {
    if (entry == nullptr) return false;
    if (connection_->GetSocket() == nullptr) connection_->CreateSocket(true);
    if (!connection_->Connect(entry->address.GetCString(), static_cast<int>(entry->port))) {
        // The user stopped waiting: said as such, not as a server that is not running.
        if (connection_->GetStatus() == kAXStatusWaitCancelled) {
            ShowWarning(ConnectionStatusText(*connection_));
            return false;
        }
        char text[1024];
        std::snprintf(text, sizeof text,
                      "A connection to the Ambrix Pro server \"%s\" could not be established.\r\nPlease verify that "
                      "the Ambrix Pro server at address %s and port %lu is running.",
                      entry->name.GetCString(), entry->address.GetCString(), static_cast<unsigned long>(entry->port));
        ShowWarning(text);
        return false;
    }
    databaseList_.reset();
    databaseList_ = GetDatabaseList();
    if (databaseList_ == nullptr) {
        connection_->Disconnect();
        return false;
    }
    return true;
}

bool CAXProAddInsApp::ChooseServer() {
    CServerEntryList servers;
    for (;;) {
        CServerConnectDialog dialog(&servers);
        dialog.showAlwaysBox = true;
        if (dialog.DoModal() != kIdOk) return false;
        CServerEntry* entry = servers.GetAt(dialog.chosenIndex);
        if (entry != nullptr && ConnectToServer(entry)) {
            prefs_.lastServer.Assign(entry->name.GetCString());
            if (dialog.alwaysConnect) prefs_.options.ConnectLastServer = 1;
            prefs_.Save();
            return true;
        }
    }
}

bool CAXProAddInsApp::SelectDatabase() {
    if (!IsConnected()) {
        ShowWarning("You are not currently connected to a server.");
        return false;
    }
    if (databaseList_ == nullptr || databaseList_->GetCount() == 0) {
        ShowWarning(kNoDatabasesText);
        return false;
    }
    CLoginDialog dialog;
    dialog.prefs = &prefs_;
    dialog.databaseList = databaseList_.get();
    dialog.connection = connection_.get();
    if (dialog.DoModal() == kIdOk && dialog.document != nullptr) {
        document_ = std::move(dialog.document);
        return true;
    }
    connection_->Disconnect();
    return false;
}

bool CAXProAddInsApp::CloseOpenDatabase(bool reportErrors) {
    if (!CloseDocument()) return false;
    Logoff(reportErrors);
    return true;
}

bool CAXProAddInsApp::CloseDocument() {
    if (document_ == nullptr) return false;
    if (!document_->CloseDocument()) return false;
    document_.reset();
    return true;
}

void CAXProAddInsApp::Logoff(bool reportErrors) {
    if (!IsConnected()) return;
    CAXRequestLogoff logoff;
    std::unique_ptr<CAXRequestResponse> response;
    const bool done = logoff.PrepareForSend() && connection_->Transact(&logoff, response);
    if (done && response == nullptr && reportErrors) ShowMessage("Unable to cleanly logoff from the server.", kMbOk);
}

void CAXProAddInsApp::CloseQuietlyAndDisconnect() {
    // The connection ends right after the log-off, so nobody would read its
    // answer: it goes without a wait, and a server that does not answer
    // (stopped, or cut off) holds up neither the IDE nor its user.
    if (CloseDocument() && IsConnected() && connection_->IsLoggedOn()) {
        CAXRequestLogoff logoff;
        connection_->SendRequest(&logoff);
    }
    if (IsConnected()) connection_->Disconnect();
}

void CAXProAddInsApp::OnAddInConnected() {
    ++connectedAddIns_;
}

void CAXProAddInsApp::OnAddInDisconnected() {
    if (connectedAddIns_ > 0) --connectedAddIns_;
    if (connectedAddIns_ > 0) return;
    if (IsWaitingForServer() || disconnectPending_) {
        // Taken out from inside a request's wait: the request's callers are
        // still on the stack, so the wait is given up now and the document
        // closed once they have returned; what they would report goes
        // unsaid, since the user has taken the add-in out.
        if (!disconnectPending_) {
            disconnectPending_ = true;
            ServiceSet quiet = ClientServices();
            quiet.messages = nullptr;
            servicesBeforeTeardown_ = InstallClientServices(quiet);
        }
        CloseNotAnsweringWindow();
        connection_->AbandonWait();
        RunOutsideServerWaits(&queued_, [this] { DisconnectWhenIdle(); });
        return;
    }
    // The loader may keep the library, and this object with it, for as long
    // as the process runs: the log-on must not wait for the library to go.
    CloseQuietlyAndDisconnect();
}

void CAXProAddInsApp::DisconnectWhenIdle() {
    if (!disconnectPending_) return;
    if (IsWaitingForServer()) {
        // Another wait began before this ran: once more after it.
        RunOutsideServerWaits(&queued_, [this] { DisconnectWhenIdle(); });
        return;
    }
    disconnectPending_ = false;
    if (connectedAddIns_ == 0) CloseQuietlyAndDisconnect();
    InstallClientServices(servicesBeforeTeardown_);
}

// ---------------------------------------------------------------- a server that does not answer

bool CAXProAddInsApp::IsWaitingForServer() const {
    return connection_ != nullptr && connection_->IsWaiting();
}

void CAXProAddInsApp::OnServerWait(bool waiting) {
    if (!waiting) {
        // The window goes before anything the request's callers say.
        CloseNotAnsweringWindow();
        serverWait_.reset();
        return;
    }
    if (disconnectPending_) {
        connection_->AbandonWait();
        return;
    }
    if (serverWait_ == nullptr) serverWait_ = std::make_unique<ServerWait>();
    const ax::platform::Clock& clock = connection_->GetClock();
    if (waitWindow_ == nullptr && !idleStep_ &&
        clock.Now() - connection_->WaitLastHeard() >= std::chrono::milliseconds(kNotAnsweringMilliseconds))
        ShowNotAnsweringWindow();
    UpdateNotAnsweringWindow();
    // The IDE's menus, windows and add-in manager answer while the server is
    // silent; the add-in's commands only bring the window to the front, and
    // a request sent from this input is refused by the connection.
    serverWait_->TakeInput();
}

void CAXProAddInsApp::ShowNotAnsweringWindow() {
    if (QApplication::instance() == nullptr || qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        return;
    // Over the add-in's modal dialog in front, if one is: a window it does
    // not own would be shut by it. Not modal itself: the IDE stays usable.
    auto window = std::make_unique<QDialog>(QApplication::activeModalWidget());
    window->setObjectName("ServerNotAnswering");
    window->setWindowTitle("Ambrix Pro");
    window->setWindowModality(Qt::NonModal);
    auto* layout = new QVBoxLayout(window.get());
    auto* label = new QLabel(window.get());
    label->setObjectName("text");
    layout->addWidget(label);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, window.get());
    QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel);
    cancel->setObjectName(QString::number(kIdCancel));
    layout->addWidget(buttons);
    QObject::connect(cancel, &QPushButton::clicked, [this] { StopWaiting(); });
    QObject::connect(window.get(), &QDialog::rejected, [this] { StopWaiting(); });
    waitWindow_ = window.release();
    UpdateNotAnsweringWindow();
    if (serverWait_ != nullptr) serverWait_->SetWindow(waitWindow_.data());
    waitWindow_->show();
    waitWindow_->raise();
}

void CAXProAddInsApp::ShowWaitWindow() {
    if (!IsWaitingForServer()) return;
    if (waitWindow_ == nullptr) ShowNotAnsweringWindow();
    if (waitWindow_ == nullptr) return;
    waitWindow_->raise();
    waitWindow_->activateWindow();
}

void CAXProAddInsApp::StopWaiting() {
    // The request fails and says that the user stopped waiting; the window
    // goes as the wait ends. The command that waited connects nowhere again
    // by itself: one Cancel ends it.
    if (connection_ == nullptr || !connection_->AbandonWait()) return;
    RunWhenThisEventIsDone(&queued_, [this] {
        if (connection_ != nullptr) connection_->AllowReconnect();
    });
}

void CAXProAddInsApp::UpdateNotAnsweringWindow() {
    if (waitWindow_ == nullptr || connection_ == nullptr) return;
    auto* label = waitWindow_->findChild<QLabel*>("text");
    if (label == nullptr) return;
    const std::string server = connection_->GetServerAddress().IsEmpty()
                                   ? std::string("The Ambrix Pro server")
                                   : "The Ambrix Pro server at " + std::string(connection_->GetServerAddress().GetCString());
    std::string text;
    if (connection_->GetWaitKind() == CAXBackendServer::kWaitConnecting)
        text = server + " does not answer the connection.";
    else if (connection_->GetWaitNoticeStatus() == kAXNoticeDirectorySilent && !connection_->GetWaitNotice().IsEmpty())
        text = connection_->GetWaitNotice().GetCString();
    else
        text = server + " is not answering.";
    const auto left = connection_->WaitDeadline() - connection_->GetClock().Now();
    const long long seconds =
        std::max<long long>(0, std::chrono::ceil<std::chrono::seconds>(left).count());
    text += "\nAmbrix Pro stops waiting in " + std::to_string(seconds) + (seconds == 1 ? " second" : " seconds") +
            ". Press Cancel to stop waiting now.";
    const QString shown = FromAnsi(text);
    if (label->text() != shown) label->setText(shown);
}

void CAXProAddInsApp::CloseNotAnsweringWindow() {
    if (waitWindow_ == nullptr) return;
    waitWindow_->hide();
    // Neither its Cancel nor its close runs now (they only give the wait up).
    delete waitWindow_.data();
}

// ---------------------------------------------------------------- commands

void CAXProAddInsApp::Connect() {
    if (document_ != nullptr) {
        if (ShowMessage("This command will close the database that you currently have open.\nDo you want to "
                        "continue?",
                        kMbYesNo | kMbIconQuestion) != kIdYes)
            return;
        if (!CloseOpenDatabase(true)) return;
        if (IsConnected()) {
            connection_->Disconnect();
            if (IsConnected()) {
                ShowWarning("Error logging out of current server.");
                return;
            }
        }
    }
    if (ChooseServer()) SelectDatabase();
}

void CAXProAddInsApp::OnConnect() {
    Connect();
}

void CAXProAddInsApp::OnDisconnect() {
    if (document_ != nullptr) {
        if (ShowMessage("This command will close the database and server that you currently have open.\nDo you "
                        "want to continue?",
                        kMbYesNo | kMbIconQuestion) != kIdYes)
            return;
        if (!CloseOpenDatabase(true)) return;
    }
    if (IsConnected()) {
        connection_->Disconnect();
        if (IsConnected()) ShowWarning("Error logging off current server.");
    }
}

namespace {

// The document to work on when the user holds one of the rights; null
// after saying why.
CDBDoc* DocumentWithAnyRight(CAXProAddInsApp& app, std::initializer_list<int32_t> rights) {
    CDBDoc* document = app.GetConnectedDocument();
    if (document == nullptr) return nullptr;
    const CSecurity* security = document->GetSecurity();
    if (security != nullptr)
        for (int32_t right : rights)
            if (security->HasRight(right)) return document;
    ShowWarning(kNoRightsText);
    return nullptr;
}

}  // namespace

void CAXProAddInsApp::OnDefectList() {
    if (CDBDoc* document = DocumentWithAnyRight(*this, {1, 2, 3, 4})) document->ShowDefectList();
}

void CAXProAddInsApp::OnAddDefect() {
    if (CDBDoc* document = DocumentWithAnyRight(*this, {1})) document->CreateNew(kRecordKindDefect, 0);
}

void CAXProAddInsApp::OnTaskList() {
    if (CDBDoc* document = DocumentWithAnyRight(*this, {42, 43, 44, 45})) document->ShowTaskList();
}

void CAXProAddInsApp::OnAddTask() {
    if (CDBDoc* document = DocumentWithAnyRight(*this, {42})) document->CreateNew(kRecordKindTask, 0);
}

void CAXProAddInsApp::OnOptions(const std::string& workspacePath, int32_t hostKind) {
    AddInOptionsLock lock;
    if (lock.HeldElsewhere()) {
        ShowMessage("The options are currently being edited from another instance of the add-in.",
                    kMbOk | kMbIconInformation);
        return;
    }
    if (!lock.Held()) return;
    options_->Load();
    CAddInOptionsSheet sheet(*options_, hostKind, workspacePath);
    sheet.DoModal();
}

void CAXProAddInsApp::OnAbout() {
    CAboutDlg about(true);
    about.versionText = "version " + AddInVersion();
    about.DoModal();
}

void CAXProAddInsApp::OnWorkspaceOpened(const std::string& workspacePath, int32_t hostKind) {
    options_->Load();
    switch (options_->m_wsOpenedOption) {
        case kWSOpenedLogOnDefault: LoginToDatabase(options_->DefaultLogin()); return;
        case kWSOpenedLogOnWorkspace: {
            if (const CWSSpecificLoginInfo* login = options_->m_logins.FindLogin(workspacePath.c_str(), hostKind)) {
                LoginToDatabase(*login);
                return;
            }
            if (options_->m_noWSOption == kNoWSLogOnDefault)
                LoginToDatabase(options_->DefaultLogin());
            else if (options_->m_noWSOption == kNoWSDisconnect)
                CloseQuietlyAndDisconnect();
            return;
        }
        default: return;
    }
}

// ---------------------------------------------------------------- log-on with a stored login

int32_t CAXProAddInsApp::DatabaseIdOf(const char* name) const {
    const int32_t index = databaseList_ != nullptr ? databaseList_->FindTextC(name) : 0;
    int32_t id = -1;
    if (index <= 0 || !databaseList_->GetIdAt(index, &id)) return -1;
    return id;
}

void CAXProAddInsApp::LoginToDatabase(const CLoginInfo& login) {
    // The login may be one of the options, which a command below may reload:
    // work on a copy.
    const CLoginInfo wanted = login;
    CServerEntryList servers;
    const CServerEntry* entry = servers.FindByName(wanted.m_serverName.GetCString());
    if (entry == nullptr) {
        char text[1024];
        std::snprintf(text, sizeof text,
                      "Could not find the server %s in the server list. Please either reconfigure your server list "
                      "or change the default server information.",
                      wanted.m_serverName.GetCString());
        ShowWarning(text);
        CloseQuietlyAndDisconnect();
        return;
    }
    // Two servers may share a host: the connection is the entry's only when
    // both the address and the port are the same.
    if (IsConnected() && (!SameTextIgnoringCase(connection_->GetServerAddress().GetCString(), entry->address.GetCString()) ||
                          connection_->GetPort() != static_cast<int>(entry->port)))
        CloseQuietlyAndDisconnect();

    if (IsConnected() && document_ != nullptr) {
        const int32_t databaseId = DatabaseIdOf(wanted.m_databaseName.GetCString());
        if (databaseId < 0) {
            ShowFormatted(kNoSuchDatabaseText, wanted.m_databaseName.GetCString(), wanted.m_serverName.GetCString());
            CloseQuietlyAndDisconnect();
            return;
        }
        if (document_->GetDatabaseId() != databaseId) {
            CloseOpenDatabase(false);
        } else {
            bool sameUser = false;
            const int32_t userId = document_->GetCurrentUserId();
            CAXLookup* lookup = document_->GetLookup();
            if (lookup != nullptr && userId > 0) {
                const int32_t kind = lookup->IsCustomer(userId) ? kRecordKindCustomer : kRecordKindUser;
                auto* user = dynamic_cast<CNVUser*>(document_->GetCachedRecord(kind, userId, kModeView, nullptr));
                sameUser = user != nullptr &&
                           SameTextIgnoringCase(user->LoginName.GetCString(), wanted.m_userName.GetCString());
            }
            if (!sameUser) CloseOpenDatabase(false);
        }
    }

    if (document_ != nullptr) return;  // the wanted database is open
    if (!(IsConnected() || ConnectToServer(entry))) return;
    const int32_t databaseId = DatabaseIdOf(wanted.m_databaseName.GetCString());
    if (databaseId < 0) {
        ShowFormatted(kNoSuchDatabaseText, wanted.m_databaseName.GetCString(), wanted.m_serverName.GetCString());
        connection_->Disconnect();
        return;
    }
    uint8_t status = 0;
    std::unique_ptr<CAXRequestLogonResp> answer = LogOnAgain(
        *connection_, databaseId, wanted.m_userName.GetCString(), wanted.m_password.GetCString(), &status);
    if (answer == nullptr) {
        ShowWarning(ConnectionStatusText(*connection_));
        connection_->Disconnect();
        return;
    }
    auto document = std::make_unique<CDBDoc>();
    document->SetDatabaseName(wanted.m_databaseName.GetCString());
    document->OpenDocument(databaseId, answer.get(), connection_.get());
    document->KeepLogOn(wanted.m_userName.GetCString(), wanted.m_password.GetCString(), kAddInClient);
    document_ = std::move(document);
}

}  // namespace ax::addins
