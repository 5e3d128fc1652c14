/*
 * Runs the add-in options dialog: a tabbed sheet with one page for what happens when a workspace
 * opens and one listing the saved logins, plus the dialog that edits a single login. Edits go
 * straight into the caller's options or login object, so DoModal takes a serialized snapshot first
 * and reads it back unless the dialog ends with OK. Both OK and Cancel move the controls into that
 * object before checking it or comparing it with the snapshot. Database names come from a live
 * connection to the chosen server, while the list's sort and column widths live apart in the
 * registry.
 */
#include "addins/dialogs/options_sheet.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include "addins/core/addin_document.h"
#include "client/shell/app/server_dialogs.h"
#include "client/shell/controls/custom_list.h"
#include "client/shell/document/logon.h"
#include "client/shell/document/server_entry.h"
#include "client/shell/framework/commands.h"
#include "client/shell/framework/server_wait.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"
#include "foundation/protocol/ax_backend_server.h"
#include "foundation/values/ax_dropdown.h"
#include "foundation/values/ax_req_buffer.h"
#include "platform/registry/registry.h"

namespace ax::addins {

using ax::client::FromAnsi;
using ax::client::Named;
using ax::client::ShowMessage;
using ax::client::ToAnsi;

// Relative to Root::User. The login page reads its sort column, sort order and column widths from
// here when it is built and writes them back in Store.
const char kAddInProfileKey[] = "SOFTWARE\\Norvane Software\\AXProAddIns";

namespace {

// The third button, Cancel, is the default, so a stray Enter keeps the dialog and its edits.
constexpr int kAddInOptsChangedAnswerMask = ax::client::kMbYesNoCancel | ax::client::kMbIconQuestion |
                                            ax::client::kMbDefButton3;
constexpr const char* kAddInOptsChangesText = "Changes have been made.\r\nDo you want the changes to be saved?";
// The profile values of the login page's columns, in column order.
constexpr const char* kAddInOptsWidthNames[4] = {"WSColumnWidth", "ServerColumnWidth", "DBColumnWidth",
                                                 "UserNameColumnWidth"};

// The workspace's word for the host kind.
const char* AddInOptsNoun(int32_t kind) { return kind == kSolutionOfDotNet ? "solution" : "workspace"; }
// Returns a std::string so that callers can join literals to it with +; the plain pointer from
// AddInOptsNoun has to be wrapped first.
std::string AddInOptsCapital(int32_t kind) { return kind == kSolutionOfDotNet ? "Solution" : "Workspace"; }

// The arguments are passed in the fixed order text, text, number, and a pattern may stop early,
// since snprintf ignores surplus ones. Each may be used once, which is what the buffer is sized
// for: "The specified %s doesn't exist." (31 characters) with "workspace" (9) gets 31 + 9 + 0 + 32
// = 72 bytes for 38 characters and the terminator. The spare 32 cover the digits of an unsigned
// long.
std::string AddInOptsFormat(const char* pattern, const char* a, const char* b = "", unsigned long n = 0) {
    std::vector<char> out(std::strlen(pattern) + std::strlen(a) + std::strlen(b) + 32);
    const int written = std::snprintf(out.data(), out.size(), pattern, a, b, n);
    return std::string(out.data(), written > 0 ? static_cast<size_t>(written) : 0);
}

void AddInOptsWarn(const std::string& text) {
    ShowMessage(text, ax::client::kMbOk | ax::client::kMbIconWarning);
}

QPushButton* AddInOptsButton(QWidget* parent, int id, const char* text) {
    auto* button = Named(new QPushButton(QString::fromLatin1(text), parent), id);
    // Push buttons in a QDialog are auto-default unless told otherwise; switching that off leaves
    // Enter to OK instead of, say, Browse or Delete.
    button->setAutoDefault(false);
    return button;
}

// Built with an explicit length, so zero bytes inside the serialized data are kept and two
// snapshots compare over their full content.
std::string AddInOptsBytes(const CAXReqBuffer& buffer) {
    return std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetLength());
}

// A snapshot made by one of the Snapshot functions read back into target.
template <class T>
void AddInOptsRestore(T& target, const std::string& snapshot) {
    CAXReqBuffer buffer;
    // If the snapshot can't be loaded, target stays as it is rather than being read from an empty
    // buffer.
    if (buffer.LoadMessage(snapshot.data(), static_cast<uint32_t>(snapshot.size())) > 0) target.ReadFromBuffer(buffer);
}

// The text of the login's first cell: the location, or its file name.
std::string AddInOptsFirstCell(const CWSSpecificLoginInfo& login) {
    return login.m_saveFullPath ? login.m_location.GetCString() : login.FileName();
}

// A missing key and a missing value both give the fallback. The stored DWORD comes back signed, so
// 0xFFFFFFFF reads as -1, and callers must bring the result into range before using it as an index
// or a width.
int32_t AddInOptsReadProfile(const char* name, int32_t fallback) {
    platform::registry::Key key;
    uint32_t value = 0;
    if (platform::registry::Key::Open(platform::registry::Root::User, kAddInProfileKey, &key) != 0 ||
        key.ReadDword(name, &value) != 0)
        return fallback;
    return static_cast<int32_t>(value);
}

// Cancel of a dialog that keeps a snapshot: unchanged, it ends; otherwise
// the user chooses: Yes runs OK (with its checks), No ends it, Cancel stays.
void AddInOptsCancel(QDialog* dialog, bool changed) {
    if (changed) {
        const int answer = ShowMessage(kAddInOptsChangesText, kAddInOptsChangedAnswerMask);
        if (answer == ax::client::kIdYes) {
            // The virtual accept of the dialog runs here, so its checks can still refuse and leave
            // the dialog open.
            dialog->accept();
            return;
        }
        if (answer != ax::client::kIdNo) return;
    }
    // The qualified call goes past the dialog's own reject, which is what called this function; a
    // plain reject() would come back here without end.
    dialog->QDialog::reject();
}

// Qt keeps override cursors on a stack, so each set needs its restore. Tying the pair to a scope
// covers every return path of the function that holds it.
class AddInWaitCursor {
public:
    AddInWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~AddInWaitCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

// ---------------------------------------------------------------- databases of a saved server

bool FetchServerDatabases(const CServerEntry& entry, std::unique_ptr<CAXDropdownData>* databases) {
    AddInWaitCursor wait;
    CAXBackendServer connection;
    connection.CreateSocket(true);
    if (!connection.Connect(entry.address.GetCString(), static_cast<int>(entry.port))) {
        AddInOptsWarn(AddInOptsFormat("A connection to the Ambrix Pro server \"%s\" could not be established.\r\n"
                                      "Please verify that the Ambrix Pro server at address %s and port %lu is running.",
                                      entry.name.GetCString(), entry.address.GetCString(), entry.port));
        return false;
    }
    std::string why;
    std::unique_ptr<CAXDropdownData> list = ax::client::ExchangeConnect(connection, &why, ax::client::kAddInClient);
    // Disconnecting before the list is tested closes the connection on the failing path too.
    connection.Disconnect();
    if (!list) return false;
    *databases = std::move(list);
    return true;
}

// ---------------------------------------------------------------- the login dialog

CAddInOptionsAssocWS::CAddInOptionsAssocWS(CLoginInfo& login, std::string workspacePath, int32_t kind,
                                           CWSLoginInfoList& list, QWidget* parent)
    : CHelpDialog(kDlgAssocWS, FromAnsi("Associate " + AddInOptsCapital(kind) + " with Ambrix"), parent),
      login_(login),
      workspaceLogin_(dynamic_cast<CWSSpecificLoginInfo*>(&login)),
      workspacePath_(std::move(workspacePath)),
      kind_(kind),
      list_(list),
      servers_(std::make_unique<CServerEntryList>()) {
    SetHelpTopic("Login.html");
    const std::string capital = AddInOptsCapital(kind);
    auto* layout = new QVBoxLayout(this);

    auto* workspace = Named(new QGroupBox(FromAnsi(capital + " Information"), this), kCtlWSGroup);
    auto* wsGrid = new QGridLayout(workspace);
    auto* wsLabel = Named(new QLabel(FromAnsi(capital + ":"), workspace), kCtlWSLabel);
    location_ = Named(new QLineEdit(workspace), kCtlWSLocation);
    location_->setMaxLength(259);
    location_->setMinimumWidth(260);
    useCurrent_ = AddInOptsButton(workspace, kCtlUseCurrent, "Use Current");
    QPushButton* browse = AddInOptsButton(workspace, kCtlWSBrowse, "...");
    fullPath_ = Named(new QCheckBox(FromAnsi("Save full pathname for the " + std::string(AddInOptsNoun(kind))), workspace),
                      kCtlSaveFullPath);
    auto* defaultLabel = Named(new QLabel(QStringLiteral("Default login for Ambrix"), workspace), kCtlDefaultLoginLabel);
    wsGrid->addWidget(wsLabel, 0, 0);
    wsGrid->addWidget(location_, 0, 1);
    wsGrid->addWidget(browse, 0, 2);
    wsGrid->addWidget(useCurrent_, 1, 2);
    wsGrid->addWidget(fullPath_, 1, 1);
    wsGrid->addWidget(defaultLabel, 2, 0, 1, 3);
    layout->addWidget(workspace);

    auto* loginBox = new QGroupBox(QStringLiteral("Ambrix Login Information"), this);
    auto* grid = new QGridLayout(loginBox);
    server_ = Named(new QComboBox(loginBox), kCtlServer);
    database_ = Named(new QComboBox(loginBox), kCtlDatabase);
    userName_ = Named(new QLineEdit(loginBox), kCtlUserName);
    password_ = Named(new QLineEdit(loginBox), kCtlPassword);
    password_->setEchoMode(QLineEdit::Password);
    userName_->setMaxLength(32);
    password_->setMaxLength(32);
    grid->addWidget(new QLabel(QStringLiteral("Server:"), loginBox), 0, 0);
    grid->addWidget(server_, 0, 1);
    grid->addWidget(AddInOptsButton(loginBox, kCtlConfigure, "Configure"), 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Database:"), loginBox), 1, 0);
    grid->addWidget(database_, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Username:"), loginBox), 2, 0);
    grid->addWidget(userName_, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Password:"), loginBox), 3, 0);
    grid->addWidget(password_, 3, 1);
    layout->addWidget(loginBox);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(Named(new QPushButton(QStringLiteral("OK"), this), 1), QDialogButtonBox::AcceptRole);
    buttons->addButton(Named(new QPushButton(QStringLiteral("Cancel"), this), 2), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { accept(); });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { reject(); });
    connect(useCurrent_, &QPushButton::clicked, this, [this] { OnUseCurrent(); });
    connect(browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
    // The Configure button has no variable of its own and is found again by object name, so the
    // name given by Named has to match ControlName for the same id.
    connect(findChild<QPushButton*>(ax::client::ControlName(kCtlConfigure)), &QPushButton::clicked, this,
            [this] { OnConfigure(); });

    // The same dialog serves both kinds of login. The cast in the initializer gives null for a
    // plain default login, and then the workspace controls are hidden, SaveControls leaves them
    // alone and Validate skips their checks.
    if (workspaceLogin_ != nullptr) {
        location_->setText(FromAnsi(workspaceLogin_->m_location.GetCString()));
        fullPath_->setChecked(workspaceLogin_->m_saveFullPath);
        defaultLabel->hide();
        // The member is tested because the constructor's parameter has already been moved into it.
        useCurrent_->setEnabled(!workspacePath_.empty());
    } else {
        for (QWidget* w : std::initializer_list<QWidget*>{wsLabel, location_, useCurrent_, browse, fullPath_}) w->hide();
    }
    userName_->setText(FromAnsi(login_.m_userName.GetCString()));
    password_->setText(FromAnsi(login_.m_password.GetCString()));
    FillServers(login_.m_serverName.GetCString());
    // Showing the login's own server starts no fetch; Start does that later. From here on a change
    // made by the user reloads the databases.
    connect(server_, &QComboBox::currentIndexChanged, this, [this] { OnServerChanged(); });
}

CAddInOptionsAssocWS::~CAddInOptionsAssocWS() = default;

// The snapshot has to be taken before the dialog runs, because reject compares against it and the
// restore below depends on it.
int CAddInOptionsAssocWS::DoModal() {
    snapshot_ = Snapshot();
    // The start's messages come once the dialog is on screen.
    ax::client::RunOutsideServerWaits(this, [this] { Start(); });
    const int result = RunModal();
    // accept and reject both write the controls into login_, so any ending but OK must put the old
    // values back for the caller.
    if (result != ax::client::kIdOk) AddInOptsRestore(login_, snapshot_);
    return result;
}

// Checks the stored login against the configured servers and fills the database box, stopping at
// the first problem. The dialog stays usable after each warning, so the user can configure servers
// or choose another.
void CAddInOptionsAssocWS::Start() {
    if (servers_->GetCount() == 0) {
        AddInOptsWarn("No servers have been set-up, please configure servers.");
        return;
    }
    const std::string name = login_.m_serverName.GetCString();
    // A login without a server, such as a newly added one, has nothing to look up or to warn
    // about.
    if (name.empty()) return;
    if (servers_->FindByName(name.c_str()) == nullptr) {
        AddInOptsWarn("The specified server isn't listed. Please update your server configurations.");
        return;
    }
    bool asked = false;
    const std::string wanted = login_.m_databaseName.GetCString();
    // A listed server that fails to answer sets asked and gets the contact warning. If it answers
    // without the wanted database, the box is left with no selection, and Validate refuses OK
    // until one is picked.
    if (LoadDatabases(name, wanted, &asked)) {
        if (database_->findText(FromAnsi(wanted)) < 0)
            AddInOptsWarn(AddInOptsFormat(
                "The specified database, %s, was not found in the list of databases returned from the server.",
                wanted.c_str()));
    } else if (asked) {
        AddInOptsWarn(AddInOptsFormat("An error occurred contacting the server %s.", name.c_str()));
    }
}

// Rebuilds the server box from the saved entries and selects the given name. The match is exact; a
// name no longer present gives index -1, which leaves the box without a selection.
void CAddInOptionsAssocWS::FillServers(const std::string& select) {
    // Clearing, adding the first item and setting the index each emit currentIndexChanged, and
    // each would run OnServerChanged and contact a server.
    const QSignalBlocker quiet(server_);
    server_->clear();
    CAXDropdownData names;
    servers_->FillChoices(names);
    // CAXDropdownData counts from 1, so the loop runs from 1 up to and including GetCount.
    for (int32_t i = 1; i <= names.GetCount(); ++i) {
        int32_t index = 0;
        CAXString name;
        names.GetAt(i, &index, &name);
        server_->addItem(FromAnsi(name.GetCString()));
    }
    server_->setCurrentIndex(server_->findText(FromAnsi(select)));
}

// Refills the database box from the named server and tries to keep the given selection. The box is
// cleared first, so a failure leaves it empty instead of showing another server's databases. asked
// tells the two failures apart: false if the server has no entry, true if it has one and the fetch
// failed.
bool CAddInOptionsAssocWS::LoadDatabases(const std::string& serverName, const std::string& select, bool* asked) {
    *asked = false;
    const QSignalBlocker quiet(database_);
    database_->clear();
    const CServerEntry* entry = servers_->FindByName(serverName.c_str());
    if (entry == nullptr) return false;
    *asked = true;
    std::unique_ptr<CAXDropdownData> databases;
    if (!FetchServerDatabases(*entry, &databases)) return false;
    for (int32_t i = 1; i <= databases->GetCount(); ++i) {
        int32_t id = 0;
        CAXString name;
        databases->GetAt(i, &id, &name);
        database_->addItem(FromAnsi(name.GetCString()));
    }
    database_->setCurrentIndex(database_->findText(FromAnsi(select)));
    return true;
}

void CAddInOptionsAssocWS::OnServerChanged() {
    bool asked = false;
    // The current database is copied into a string before LoadDatabases clears the box, so a
    // database of the same name on the new server stays selected.
    LoadDatabases(ToAnsi(server_->currentText()), ToAnsi(database_->currentText()), &asked);
}

void CAddInOptionsAssocWS::OnUseCurrent() {
    if (!workspacePath_.empty()) location_->setText(FromAnsi(workspacePath_));
}

void CAddInOptionsAssocWS::OnBrowse() {
    ax::client::FileChoice choice;
    choice.title = "Browse For " + AddInOptsCapital(kind_);
    if (kind_ == kSolutionOfDotNet)
        choice.filters.emplace_back("Solutions (*.sln)", "*.sln");
    else
        choice.filters.emplace_back("Workspaces (*.dsw)", "*.dsw");
    choice.filters.emplace_back("All Files (*.*)", "*.*");
    std::vector<std::string> paths;
    if (ax::client::ClientServices().files->ChooseToOpen(choice, &paths) && !paths.empty() &&
        paths.front().size() <= 260)
        location_->setText(FromAnsi(paths.front()));
}

// The server setup works on servers_, so afterwards both boxes have to be rebuilt. FillServers
// blocks the signals of the server box, which is why OnServerChanged is called by hand: the entry
// may now have another address or port even if its name is the same. If the selected server is
// gone, the databases are cleared and nothing is fetched.
void CAddInOptionsAssocWS::OnConfigure() {
    const std::string selected = ToAnsi(server_->currentText());
    CAddEditServerDialog setup(servers_.get(), this);
    setup.DoModal();
    FillServers(selected);
    if (server_->count() == 0 || server_->currentIndex() < 0) {
        database_->clear();
        return;
    }
    OnServerChanged();
}

// Copies the controls into login_ without checking them. The location and user name lose
// surrounding blanks, while the password is taken exactly as typed. A box with no selection gives
// an empty string, which is how Validate recognizes a missing server or database.
void CAddInOptionsAssocWS::SaveControls() {
    if (workspaceLogin_ != nullptr) {
        workspaceLogin_->m_location = ToAnsi(location_->text().trimmed()).c_str();
        workspaceLogin_->m_saveFullPath = fullPath_->isChecked();
    }
    login_.m_serverName = ToAnsi(server_->currentText()).c_str();
    login_.m_databaseName = ToAnsi(database_->currentText()).c_str();
    login_.m_userName = ToAnsi(userName_->text().trimmed()).c_str();
    login_.m_password = ToAnsi(password_->text()).c_str();
}

// The result is false in every case, so Validate can warn, move the focus and fail in one return
// statement.
bool CAddInOptionsAssocWS::Refuse(const std::string& text, QWidget* focus) {
    AddInOptsWarn(text);
    focus->setFocus();
    return false;
}

// Reads the login's fields, not the controls, so SaveControls must have run first. The first
// failed check ends it, and the user sees one message at a time.
bool CAddInOptionsAssocWS::Validate() {
    const char* noun = AddInOptsNoun(kind_);
    if (workspaceLogin_ != nullptr) {
        const std::string location = workspaceLogin_->m_location.GetCString();
        if (location.empty()) return Refuse(std::string("Please enter a ") + noun, location_);
        // A login saved with its full path must name an existing file. A path-invariant one is not
        // looked up on disk, and its message shows the file name instead of the location.
        if (workspaceLogin_->m_saveFullPath) {
            if (!PathExists(location))
                return Refuse(AddInOptsFormat("The specified %s doesn't exist.", noun), location_);
            if (list_.IsDuplicate(*workspaceLogin_))
                return Refuse(AddInOptsFormat("Login information for the %s %s already exists.", noun, location.c_str()),
                              location_);
        } else if (list_.IsDuplicate(*workspaceLogin_)) {
            return Refuse(AddInOptsFormat("Login information for the path invariant %s %s already exists.", noun,
                                          workspaceLogin_->FileName()),
                          location_);
        }
    }
    if (login_.m_serverName.IsEmpty()) return Refuse("Please select a server.", server_);
    if (login_.m_databaseName.IsEmpty()) return Refuse("Please select a database.", database_);
    return true;
}

// After a refusal login_ already holds the refused values. That does no harm: the next OK
// overwrites them, and leaving without OK makes DoModal restore the snapshot.
void CAddInOptionsAssocWS::accept() {
    SaveControls();
    if (Validate()) QDialog::accept();
}

void CAddInOptionsAssocWS::reject() {
    // The comparison looks at login_, so the controls must be written to it first; otherwise typed
    // changes would go unnoticed and be dropped without a question.
    SaveControls();
    AddInOptsCancel(this, Snapshot() != snapshot_);
}

std::string CAddInOptionsAssocWS::Snapshot() const {
    CAXReqBuffer buffer;
    login_.WriteToBuffer(buffer);
    return AddInOptsBytes(buffer);
}

// ---------------------------------------------------------------- pages

CAddInOptionsPage::CAddInOptionsPage(int templateId, std::string helpTopic, QWidget* parent)
    : QWidget(parent), helpTopic_(std::move(helpTopic)) {
    // The object name is derived from the template id, in the same way as the names that findChild
    // looks up elsewhere.
    setObjectName(ax::client::ControlName(templateId));
}

// Shows the two stored choices as radio buttons and a combo box. Their positions are the stored
// values, so the order of the entries can't be changed without changing the meaning of options
// already saved.
CAddInOptsOpenWorkspace::CAddInOptsOpenWorkspace(CAddInOptions& options, int32_t kind, QWidget* parent)
    : CAddInOptionsPage(kPageOpenWorkspace, "Open_workspace.html", parent), options_(options) {
    const std::string noun = AddInOptsNoun(kind);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Named(new QLabel(FromAnsi("When a " + noun + " is opened:"), this), kCtlWhenOpenedLabel));
    choices_ = new QButtonGroup(this);
    const struct {
        int id;
        std::string text;
    } radios[] = {{kCtlDoNothing, "Do nothing (leave the Ambrix connection as is)"},
                  {kCtlAlwaysDefault, "Always login to the default Ambrix database"},
                  {kCtlAssociated, "Login to the Ambrix database associated with this " + noun}};
    for (int i = 0; i < 3; ++i) {
        auto* radio = Named(new QRadioButton(FromAnsi(radios[i].text), this), radios[i].id);
        // The loop index becomes the button's id in the group, which Store later writes as
        // m_wsOpenedOption; the control id in the table only names the widget.
        choices_->addButton(radio, i);
        layout->addWidget(radio);
    }
    noLoginLabel_ = Named(
        new QLabel(FromAnsi("If no Ambrix database is associated with the " + noun + " opened..."), this),
        kCtlNoLoginLabel);
    layout->addWidget(noLoginLabel_);
    noLogin_ = Named(new QComboBox(this), kCtlNoLoginChoice);
    noLogin_->addItems({QStringLiteral("Do nothing"), QStringLiteral("Log into the default Ambrix database"),
                        QStringLiteral("Disconnect from Ambrix")});
    layout->addWidget(noLogin_);
    layout->addStretch(1);

    // Clamping makes sure that one button gets checked even for a stored value out of range: 7
    // selects the last choice and -1 the first.
    if (QAbstractButton* chosen = choices_->button(std::clamp(options_.m_wsOpenedOption, 0, 2))) chosen->setChecked(true);
    noLogin_->setCurrentIndex(std::clamp(options_.m_noWSOption, 0, 2));
    connect(choices_, &QButtonGroup::idClicked, this, [this] { UpdateEnabling(); });
    // idClicked is emitted for clicks, not for the setChecked above, so the starting state has to
    // be set here.
    UpdateEnabling();
}

// The choice for workspaces without a login matters only with the third radio button, id 2.
// Otherwise it is greyed out but keeps its value, which Store still saves.
void CAddInOptsOpenWorkspace::UpdateEnabling() {
    const bool associated = choices_->checkedId() == 2;
    noLogin_->setEnabled(associated);
    noLoginLabel_->setEnabled(associated);
}

void CAddInOptsOpenWorkspace::Store() {
    // checkedId and currentIndex give -1 when nothing is chosen; max turns that into 0, the "do
    // nothing" choice.
    options_.m_wsOpenedOption = std::max(choices_->checkedId(), 0);
    options_.m_noWSOption = std::max(noLogin_->currentIndex(), 0);
}

// Builds the page from the default login's labels and the list of associated logins. The layout of
// the list is restored from the registry, while the logins themselves come from options_.
CAddInOptsLogin::CAddInOptsLogin(CAddInOptions& options, int32_t kind, std::string workspacePath, QWidget* parent)
    : CAddInOptionsPage(kPageLogin, "Login.html", parent),
      options_(options),
      kind_(kind),
      workspacePath_(std::move(workspacePath)) {
    auto* layout = new QVBoxLayout(this);
    auto* defaults = new QGroupBox(QStringLiteral("Default Ambrix Login"), this);
    auto* grid = new QGridLayout(defaults);
    const char* labels[4] = {"Server:", "Database:", "Username:", "Password:"};
    const int ids[4] = {kCtlDefaultServer, kCtlDefaultDatabase, kCtlDefaultUserName, kCtlDefaultPassword};
    for (int i = 0; i < 4; ++i) {
        grid->addWidget(new QLabel(QString::fromLatin1(labels[i]), defaults), i, 0);
        defaults_[i] = Named(new QLabel(defaults), ids[i]);
        grid->addWidget(defaults_[i], i, 1);
    }
    QPushButton* editDefault = AddInOptsButton(defaults, kCtlEditDefault, "Edit");
    grid->addWidget(editDefault, 0, 2);
    grid->setColumnStretch(1, 1);
    layout->addWidget(defaults);

    auto* associate = new QGroupBox(QStringLiteral("Associate Ambrix"), this);
    auto* box = new QHBoxLayout(associate);
    list_ = Named(new CCustomListCtrl(associate), kCtlLoginList);
    // The page sorts the rows itself: a click on a heading reaches it.
    list_->setSortingEnabled(false);
    // Turning sorting off in a QTreeView also makes its header unclickable, so this has to come
    // after that call.
    list_->header()->setSectionsClickable(true);
    box->addWidget(list_, 1);
    auto* buttons = new QVBoxLayout();
    QPushButton* add = AddInOptsButton(associate, kCtlAddLogin, "Add");
    edit_ = AddInOptsButton(associate, kCtlEditLogin, "Edit");
    delete_ = AddInOptsButton(associate, kCtlDeleteLogin, "Delete");
    for (QPushButton* b : {add, edit_, delete_}) buttons->addWidget(b);
    buttons->addStretch(1);
    box->addLayout(buttons);
    layout->addWidget(associate, 1);

    // The stored column is later used to pick a sort key and a header section, so a value such as
    // 9 is brought down to 3. For the order, anything but 1 counts as ascending.
    sortColumn_ = std::clamp(AddInOptsReadProfile("OverrideColumnToSort", 0), 0, 3);
    sortOrder_ = AddInOptsReadProfile("OverrideColumnSortOrder", 0) == 1 ? 1 : 0;
    const std::string headings[4] = {AddInOptsCapital(kind), "Server", "Database", "Username"};
    for (int c = 0; c < 4; ++c) {
        // The fallback of -2 is not a usable width. Like a stored 0 or negative value, it leads to
        // a width measured from the heading; a heading 40 pixels wide gets 72.
        const int stored = AddInOptsReadProfile(kAddInOptsWidthNames[c], -2);
        list_->InsertColumn(c, headings[c]);
        // Room for the heading and the sort mark beside it.
        list_->SetColumnWidth(c, stored > 0 ? stored : list_->GetStringWidth(FromAnsi(headings[c])) + 32);
    }
    MarkSortColumn(sortColumn_, true);

    connect(editDefault, &QPushButton::clicked, this, [this] { OnEditDefault(); });
    connect(add, &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(edit_, &QPushButton::clicked, this, [this] { OnEdit(); });
    connect(delete_, &QPushButton::clicked, this, [this] { OnDelete(); });
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { OnEdit(); });
    connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
    connect(list_->header(), &QHeaderView::sectionClicked, this, [this](int column) { OnColumnClick(column); });
    ShowDefaultLogin();
    // Fill ends in UpdateButtons, so the list, edit_ and delete_ must exist by now.
    Fill();
}

void CAddInOptsLogin::ShowDefaultLogin() {
    const CLoginInfo& login = options_.DefaultLogin();
    defaults_[0]->setText(FromAnsi(login.m_serverName.GetCString()));
    defaults_[1]->setText(FromAnsi(login.m_databaseName.GetCString()));
    defaults_[2]->setText(FromAnsi(login.m_userName.GetCString()));
    // Shows one star per character, so "abc" appears as "***" and the password itself never
    // reaches the label.
    defaults_[3]->setText(QString(login.m_password.GetLength(), QLatin1Char('*')));
}

// Uses sortOrder_ as it stands, so callers set the order before switching a mark on. Switching off
// has an effect only if the mark is on the given column.
void CAddInOptsLogin::MarkSortColumn(int column, bool on) {
    // The sort column carries the header's sort mark in the direction of
    // the order; the headings keep their words.
    QHeaderView* header = list_->header();
    if (on) {
        header->setSortIndicator(column, sortOrder_ == 1 ? Qt::DescendingOrder : Qt::AscendingOrder);
        header->setSortIndicatorShown(true);
    } else if (header->sortIndicatorSection() == column) {
        header->setSortIndicatorShown(false);
    }
}

// Rebuilds the list from options_: picks the logins to show, sorts them by the current column and
// order, and inserts one row each. A login passed as select is found again by its pointer, so the
// selection follows it to its new row; without one, no row is selected.
void CAddInOptsLogin::Fill(const CWSSpecificLoginInfo* select) {
    std::vector<CWSSpecificLoginInfo*> rows;
    for (int32_t i = 1; i <= options_.m_logins.GetCount(); ++i) {
        CWSSpecificLoginInfo* login = options_.m_logins.GetLogin(i);
        // Logins marked as deleted and those of the other host kind stay in options_ but get no
        // row.
        if (login != nullptr && !login->m_deleted && login->m_kind == kind_) rows.push_back(login);
    }
    const int column = sortColumn_;
    // Returns a copy of the text. Both copies live until the strcmp below has finished, so the
    // pointers taken from them stay valid.
    auto key = [column](const CWSSpecificLoginInfo* login) -> std::string {
        switch (column) {
            case 1: return login->m_serverName.GetCString();
            case 2: return login->m_databaseName.GetCString();
            case 3: return login->m_userName.GetCString();
            default: return AddInOptsFirstCell(*login);
        }
    };
    // strcmp compares bytes, so "Zeta" sorts before "alpha". The sort is stable, so logins with
    // equal keys keep their order in m_logins.
    std::stable_sort(rows.begin(), rows.end(), [&](const CWSSpecificLoginInfo* a, const CWSSpecificLoginInfo* b) {
        int result = 0;
        if (column == 0 && a->m_saveFullPath != b->m_saveFullPath)
            result = a->m_saveFullPath ? 1 : -1;  // path-invariant logins first
        else
            result = std::strcmp(key(a).c_str(), key(b).c_str());
        // Negating the result reverses the order and leaves ties at 0, as a strict ordering needs.
        // With "beta" against "alpha" the result is positive: ascending gives false, descending
        // gives true and puts "beta" first. In the first column, descending also moves the
        // full-path logins ahead of the path-invariant ones.
        return (sortOrder_ == 1 ? -result : result) < 0;
    });
    // Emptying the list and selecting a row would emit itemSelectionChanged halfway through; the
    // buttons are updated once at the end instead.
    const QSignalBlocker quiet(list_);
    list_->DeleteAllItems();
    int selectedRow = -1;
    for (CWSSpecificLoginInfo* login : rows) {
        const int row = list_->InsertItem(list_->GetItemCount(), AddInOptsFirstCell(*login));
        list_->SetItemText(row, 1, login->m_serverName.GetCString());
        list_->SetItemText(row, 2, login->m_databaseName.GetCString());
        list_->SetItemText(row, 3, login->m_userName.GetCString());
        // The row holds a bare pointer to a login owned elsewhere, so the list must be filled
        // again after a login is removed and before the row is used.
        list_->SetItemData(row, reinterpret_cast<intptr_t>(login));
        if (login == select) selectedRow = row;
    }
    if (selectedRow >= 0) {
        list_->SetRowSelected(selectedRow, true);
        list_->scrollToItem(list_->Row(selectedRow));
    }
    UpdateButtons();
}

void CAddInOptsLogin::UpdateButtons() {
    const bool selected = SelectedLogin() != nullptr;
    edit_->setEnabled(selected);
    delete_->setEnabled(selected);
}

// Returns the login behind the first selected row, or null without a selection. The pointer is the
// one kept in options_, so changes made through it are changes to the options.
CWSSpecificLoginInfo* CAddInOptsLogin::SelectedLogin() const {
    const std::vector<int> rows = list_->GetSelectedRows();
    if (rows.empty()) return nullptr;
    return reinterpret_cast<CWSSpecificLoginInfo*>(list_->GetItemData(rows.front()));
}

// A click on the current sort column flips the order; a click on another starts ascending there.
// Sorted by column 0, a click on column 2 gives ascending and a second click descending. The old
// mark is removed while sortColumn_ still names the old column, and the new one is drawn after the
// order is set.
void CAddInOptsLogin::OnColumnClick(int column) {
    if (column == sortColumn_) {
        sortOrder_ = sortOrder_ == 0 ? 1 : 0;
    } else {
        MarkSortColumn(sortColumn_, false);
        sortColumn_ = column;
        sortOrder_ = 0;
    }
    MarkSortColumn(sortColumn_, true);
    // SelectedLogin is evaluated before Fill empties the list, so the selected login stays
    // selected in the new order.
    Fill(SelectedLogin());
}

// The dialog edits the default login in place and restores it on Cancel, so the labels need
// refreshing only after OK.
void CAddInOptsLogin::OnEditDefault() {
    CAddInOptionsAssocWS dialog(options_.DefaultLogin(), workspacePath_, kind_, options_.m_logins, this);
    if (dialog.DoModal() == ax::client::kIdOk) ShowDefaultLogin();
}

// The new login stays out of m_logins while its dialog is open, so Cancel only has to let the
// unique_ptr delete it. After OK, release gives up ownership and the list takes the login over.
void CAddInOptsLogin::OnAdd() {
    auto login = std::make_unique<CWSSpecificLoginInfo>(kind_);
    CAddInOptionsAssocWS dialog(*login, workspacePath_, kind_, options_.m_logins, this);
    if (dialog.DoModal() != ax::client::kIdOk) return;
    CWSSpecificLoginInfo* added = login.release();
    options_.m_logins.Append(added);
    Fill(added);
}

void CAddInOptsLogin::OnEdit() {
    CWSSpecificLoginInfo* login = SelectedLogin();
    if (login == nullptr) return;
    CAddInOptionsAssocWS dialog(*login, workspacePath_, kind_, options_.m_logins, this);
    // The edit may have changed the text of the sort column, so the rows are sorted again; the
    // pointer is unchanged and finds its new row.
    if (dialog.DoModal() == ax::client::kIdOk) Fill(login);
}

void CAddInOptsLogin::OnDelete() {
    CWSSpecificLoginInfo* login = SelectedLogin();
    if (login == nullptr) return;
    // A login with a key number is only marked and stays in m_logins, where Fill skips it. One
    // with number 0 is removed and deleted at once, after which login and the pointer in its row
    // are invalid; the Fill below drops that row.
    if (login->m_keyNumber != 0)
        login->m_deleted = true;
    else
        options_.m_logins.RemoveAndDelete(login);
    Fill();
}

// Saves the sort column, the order and the four widths, not the logins, which the dialogs have
// already changed in options_. If the key can't be created, the layout is simply not saved and the
// sheet carries on.
void CAddInOptsLogin::Store() {
    platform::registry::Key key;
    if (platform::registry::Key::Create(platform::registry::Root::User, kAddInProfileKey, &key) != 0) return;
    key.Modify([this](platform::registry::ValueList& values) {
        using platform::registry::Value;
        platform::registry::SetValue(values, Value::Dword("OverrideColumnToSort", static_cast<uint32_t>(sortColumn_)));
        platform::registry::SetValue(values, Value::Dword("OverrideColumnSortOrder", static_cast<uint32_t>(sortOrder_)));
        for (int c = 0; c < 4; ++c)
            platform::registry::SetValue(
                values, Value::Dword(kAddInOptsWidthNames[c], static_cast<uint32_t>(list_->GetColumnWidth(c))));
        return 0;
    });
}

// ---------------------------------------------------------------- the sheet

CAddInOptionsSheet::CAddInOptionsSheet(CAddInOptions& options, int32_t kind, std::string workspacePath,
                                       QWidget* parent)
    : CHelpDialog(kDlgAddInOptions,
                  QString::fromLatin1(kind == kSolutionOfDotNet ? "Visual Studio .NET Add-In Options"
                                                                : "Developer Studio Add-In Options"),
                  parent),
      options_(options),
      kind_(kind) {
    auto* layout = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    // Both pages get the same options object and keep a reference to it, so it has to outlive the
    // sheet.
    openWorkspace_ = new CAddInOptsOpenWorkspace(options, kind, tabs_);
    login_ = new CAddInOptsLogin(options, kind, std::move(workspacePath), tabs_);
    tabs_->addTab(openWorkspace_, QString::fromLatin1(kind == kSolutionOfDotNet ? "Open Solution" : "Open Workspace"));
    tabs_->addTab(login_, QStringLiteral("Login"));
    layout->addWidget(tabs_);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(Named(new QPushButton(QStringLiteral("OK"), this), 1), QDialogButtonBox::AcceptRole);
    buttons->addButton(Named(new QPushButton(QStringLiteral("Cancel"), this), 2), QDialogButtonBox::RejectRole);
    QPushButton* help = buttons->addButton(QStringLiteral("Help"), QDialogButtonBox::HelpRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { accept(); });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { reject(); });
    connect(help, &QPushButton::clicked, this, [this] { ShowHelp(); });
    resize(560, 440);
}

CAddInOptionsSheet::~CAddInOptionsSheet() = default;

// Help follows the visible tab. With no current page the cast gives null and the topic is empty.
std::string CAddInOptionsSheet::HelpTopic() const {
    auto* page = dynamic_cast<CAddInOptionsPage*>(tabs_->currentWidget());
    return page != nullptr ? page->HelpTopic() : std::string();
}

std::string CAddInOptionsSheet::Snapshot() const {
    CAXReqBuffer buffer;
    options_.WriteToBuffer(buffer);
    return AddInOptsBytes(buffer);
}

// The snapshot covers all edits made while the sheet is open, including logins added or changed
// through the inner dialogs, since these write to options_ at once. A failed save brings a
// warning, but the result is still OK and the new options stay in memory.
int CAddInOptionsSheet::DoModal() {
    snapshot_ = Snapshot();
    const int result = RunModal();
    if (result != ax::client::kIdOk) {
        AddInOptsRestore(options_, snapshot_);
    } else if (!options_.Save()) {
        AddInOptsWarn("A registry related error occurred while trying to save the add-in options.");
    }
    return result;
}

// Both pages are stored before the check, because it reads options_ and not the controls.
void CAddInOptionsSheet::accept() {
    openWorkspace_->Store();
    login_->Store();
    // A default login is needed if it is always used or if it stands in for a workspace without
    // one. Choosing the associated login with "Do nothing" or "Disconnect from Ambrix" as the
    // fallback passes with an empty default.
    const bool needsDefault = options_.m_wsOpenedOption == kWSOpenedLogOnDefault ||
                              (options_.m_wsOpenedOption == kWSOpenedLogOnWorkspace &&
                               options_.m_noWSOption == kNoWSLogOnDefault);
    const bool noServer = options_.m_serverName.IsEmpty();
    const bool noDatabase = options_.m_databaseName.IsEmpty();
    if (needsDefault && (noServer || noDatabase)) {
        if (noServer && noDatabase)
            AddInOptsWarn("You have selected an option that requires a default server and database to be selected.");
        else if (noServer)
            AddInOptsWarn("You have selected an option that requires a default server to be selected");
        else
            AddInOptsWarn("You have selected an option that requires a default database to be selected.");
        // The login page is brought to the front so that the edit dialog opens above the values it
        // changes.
        tabs_->setCurrentWidget(login_);
        if (auto* edit = login_->findChild<QPushButton*>(ax::client::ControlName(kCtlEditDefault))) edit->setFocus();
        // The sheet stays open whatever this dialog returns; the user presses OK again and the
        // check is repeated.
        login_->OnEditDefault();
        return;
    }
    QDialog::accept();
}

// Storing first lets the snapshot comparison see the radio buttons and the combo box. It also
// writes the list's sort and widths to the registry, so these are kept on Cancel as well; they
// play no part in the comparison made here.
void CAddInOptionsSheet::reject() {
    openWorkspace_->Store();
    login_->Store();
    AddInOptsCancel(this, Snapshot() != snapshot_);
}

}  // namespace ax::addins
