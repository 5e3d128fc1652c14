/*
 * Runs the modal dialogs in which an administrator creates, adds, edits, orders and removes the
 * databases a server offers. CDataBaseDlg shows the list loaded from the server and opens the
 * others: CDBNameDlg or CDBAddDlg yields a folder, and Complete then passes it to OnEdit, where
 * CDBSetDlg collects the settings to save. The members creating_, added_, fromTemplate_ and path_
 * carry what is being set up from Complete into OnEdit and CancelCreation. After a successful
 * change the list is loaded again instead of being patched locally. The dialogs that talk to the
 * server share one connection by reference, so it must outlive them.
 */
#include "adminutility/database_dialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "adminutility/admin_widgets.h"
#include "adminutility/core/admin_connection.h"
#include "adminutility/core/admin_rules.h"
#include "client/shell/controls/custom_list.h"
#include "client/shell/framework/commands.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"
#include "foundation/values/ax_dropdown.h"
#include "messages/admin/admin_messages.h"
#include "messages/admin/admin_records.h"

using namespace ax::client;
using namespace ax::admin;

namespace {

// Limits the folder fields of both the create and the add dialog, counted in typed characters
// before ToAnsi turns them into bytes.
constexpr int kMaxFolderText = 230;
// A save that ends with this status counts as failed, yet OnEdit still loads the list again, as it
// does for kStatusAddedOlderVersion.
constexpr uint8_t kStatusCreatedUnreadable = 63;
// Invalid data: another database has the description.
constexpr uint8_t kStatusDescriptionTaken = 23;
constexpr uint8_t kStatusAddedOlderVersion = 111;

// The parent widget owns the label. Latin-1 decoding is enough because the notes passed in are
// plain ASCII literals.
QLabel* Explanation(QWidget* parent, const char* text) {
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    label->setWordWrap(true);
    label->setMinimumWidth(340);
    return label;
}

}  // namespace

// ---------------------------------------------------------------- CDBNameDlg

CDBNameDlg::CDBNameDlg(bool fromTemplate, int16_t osKind, bool fullPathAllowed, QWidget* parent)
    : CHelpDialog(142,
                  fromTemplate ? QStringLiteral("Create Database from Template")
                               : QStringLiteral("Create Database"),
                  parent),
      osKind_(osKind), fullPathAllowed_(fullPathAllowed) {
    SetHelpTopic(fromTemplate ? "Create_template.html" : "Create_database.html");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Explanation(
        this, fullPathAllowed
                  ? kCreateFullPathNote
                  : "Please specify the name of the subdirectory to be created for this database."));
    auto* form = new QFormLayout();
    edit_ = Named(new QLineEdit(this), 1066);
    edit_->setMaxLength(kMaxFolderText);
    form->addRow(QStringLiteral("Database Directory:"), edit_);
    layout->addLayout(form);
    QPushButton* ok = nullptr;
    layout->addWidget(OkCancelButtons(this, 1077, &ok));
    // OK is wired to OnOk and not to accept, so the dialog can only close with OK once the folder
    // text has passed its check.
    connect(ok, &QPushButton::clicked, this, [this] { OnOk(); });
}

int CDBNameDlg::DoModal() {
    edit_->setFocus();
    return RunModal();
}

// Meant to be called before DoModal: CreateFolder uses it to bring back a refused name. The text
// is selected so that typing replaces it.
void CDBNameDlg::SetTyped(const std::string& text) {
    edit_->setText(Text(text));
    edit_->selectAll();
}

void CDBNameDlg::OnOk() {
    // The trimmed text is what gets checked and kept, so "sales. " yields the folder "sales" while
    // the field goes on showing what was typed.
    const std::string folder = WithoutTrailingDotsAndSpaces(ToAnsi(edit_->text()));
    const std::string problem = CreateFolderProblem(folder, osKind_, fullPathAllowed_);
    if (!problem.empty()) {
        ShowWarning(problem);
        edit_->setFocus();
        return;
    }
    // Set only after the check has passed, so Folder() never hands out a refused name.
    folder_ = folder;
    accept();
}

// ---------------------------------------------------------------- CDBListDlg

CDBListDlg::CDBListDlg(CAdminConnection& connection, QWidget* parent)
    : CHelpDialog(153, QStringLiteral("Select Database"), parent), connection_(connection) {
    auto* layout = new QVBoxLayout(this);
    list_ = Named(new CCustomListCtrl(this), 1092);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->InsertColumn(0, "Database Directory", kColumnLeft, 200);
    list_->SubclassHeader();
    layout->addWidget(list_);
    auto* buttons = OkCancelButtons(this, 1, &ok_);
    layout->addWidget(buttons);
    // Nothing is selected at the start; the selection handler below switches the button on and off
    // from then on.
    ok_->setEnabled(false);
    connect(ok_, &QPushButton::clicked, this, [this] { Take(); });
    connect(list_, &QTreeWidget::itemSelectionChanged, this,
            [this] { ok_->setEnabled(!list_->GetSelectedRows().empty()); });
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (!list_->GetSelectedRows().empty()) Take();
    });
}

// Asks the server for the folders before the window is shown. With no row to choose from it says
// so and returns -1 without opening, and since chosen_ is then still empty, CDBAddDlg::OnBrowse
// leaves its path as it was.
int CDBListDlg::DoModal() {
    CAXRequestAddDBList ask;
    std::unique_ptr<CAXRequestResponse> response;
    if (connection_.Exchange(ask, response)) {
        if (auto* answer = dynamic_cast<CAXRequestAddDBListResp*>(response.get());
            answer && answer->m_folders) {
            // The folder list counts from 1, so three folders are read as 1, 2 and 3. GetAt also
            // delivers an id, but the row carries only the name, because the path field needs
            // text.
            for (int32_t i = 1; i <= answer->m_folders->GetCount(); ++i) {
                int32_t id = 0;
                CAXString name;
                if (answer->m_folders->GetAt(i, &id, &name)) list_->InsertItem(-1, Bytes(name));
            }
        }
    }
    if (list_->GetItemCount() == 0) {
        ShowMessage("There are no databases that are not already in the list", kMbOk | kMbIconInformation);
        return -1;
    }
    return RunModal();
}

void CDBListDlg::Take() {
    const std::vector<int> rows = list_->GetSelectedRows();
    // Reached from OK and from a double click; with no selection, front() on the empty vector
    // would be undefined.
    if (rows.empty()) return;
    chosen_ = list_->GetItemText(rows.front(), 0);
    accept();
}

// ---------------------------------------------------------------- CDBAddDlg

CDBAddDlg::CDBAddDlg(CAdminConnection& connection, int16_t osKind, bool fullPathAllowed, QWidget* parent)
    : CHelpDialog(152, QStringLiteral("Add Existing Database"), parent), connection_(connection),
      osKind_(osKind), fullPathAllowed_(fullPathAllowed) {
    SetHelpTopic("Add_existing.html");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Explanation(this, fullPathAllowed
                                            ? kAddFullPathNote
                                            : "Please specify the name of the database's subdirectory."));
    auto* row = new QHBoxLayout();
    row->addWidget(new QLabel(QStringLiteral("Database Path:"), this));
    edit_ = Named(new QLineEdit(this), 1090);
    edit_->setMaxLength(kMaxFolderText);
    row->addWidget(edit_, 1);
    QPushButton* browse = CommandButton(this, 1141, QStringLiteral("&Browse..."));
    row->addWidget(browse);
    layout->addLayout(row);
    layout->addWidget(OkCancelButtons(this, 1, &ok_));
    // The field starts empty and textChanged fires only on a change, so the first state has to be
    // set by hand.
    ok_->setEnabled(false);
    connect(ok_, &QPushButton::clicked, this, [this] { OnOk(); });
    connect(browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
    // textChanged also fires for setText, so a folder taken over by OnBrowse enables OK just as
    // typing does.
    connect(edit_, &QLineEdit::textChanged, this,
            [this](const QString& text) { ok_->setEnabled(!text.isEmpty()); });
}

int CDBAddDlg::DoModal() {
    edit_->setFocus();
    return RunModal();
}

void CDBAddDlg::OnBrowse() {
    CDBListDlg folders(connection_, this);
    // A chosen folder replaces the whole text of the field; cancelling the list changes nothing.
    if (folders.DoModal() == kIdOk && !folders.Chosen().empty()) edit_->setText(Text(folders.Chosen()));
}

// Checks the path here first and then on the server, and closes only when both accept it. After
// either refusal the dialog stays open with the text untouched. Nothing is put on the list yet:
// that happens when OnEdit saves the settings.
void CDBAddDlg::OnOk() {
    const std::string path = ToAnsi(edit_->text());
    if (!AddPathProblem(path, osKind_, fullPathAllowed_).empty()) {
        ShowWarning(AddPathProblem(path, osKind_, fullPathAllowed_));
        edit_->setFocus();
        return;
    }
    // The same request class that CreateFolder uses to make a folder, here sent with m_onlyCheck
    // set and with no template, hence the id -1.
    CAXRequestCreateDataBase create;
    create.m_templateId = -1;
    create.m_directory.Assign(path.c_str());
    create.m_copyFromTemplate = 0;
    create.m_onlyCheck = 1;
    std::unique_ptr<CAXRequestResponse> response;
    if (!connection_.Exchange(create, response)) return;
    path_ = path;
    accept();
}

// ---------------------------------------------------------------- CDBSetDlg

CDBSetDlg::CDBSetDlg(const CAXDbProject& project, QWidget* parent)
    : CHelpDialog(143, QStringLiteral("Database Settings"), parent),
      project_(std::make_unique<CAXDbProject>()) {
    SetHelpTopic("Edit_database.html");
    // The dialog edits its own copy. Fields without a control, such as the record id and the list
    // order, travel through it unchanged, and the caller's project stays as it was until the
    // caller reads Project().
    project_->CopyFrom(project);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    description_ = Named(new QLineEdit(Text(project.m_description), this), 1069);
    description_->setMaxLength(32);
    directory_ = Named(new QLineEdit(Text(project.m_folder), this), 1070);
    // The folder is shown for information only; OnOk reads it back from this field, so it must
    // hold the project's folder.
    directory_->setReadOnly(true);
    directory_->setMinimumWidth(300);
    form->addRow(QStringLiteral("Description: "), description_);
    form->addRow(QStringLiteral("Directory: "), directory_);
    layout->addLayout(form);
    // Adds each box to the layout as it is created, so the order of the calls below is the order
    // on screen.
    auto check = [this, layout](int id, const char* text, bool on) {
        auto* box = Named(new QCheckBox(QString::fromLatin1(text), this), id);
        box->setChecked(on);
        layout->addWidget(box);
        return box;
    };
    active_ = check(1075, "Database is active", project.m_active);
    web_ = check(1074, "Include database in web login drop-down list", project.m_webUsers);
    native_ = check(1073, "Include database in non-web login drop-down list", project.m_nativeUsers);
    compactAlways_ =
        check(1072, "Always compact database when Ambrix server is started", project.m_compactAlways);
    compactOnce_ = check(1071, "Compact database next time Ambrix server is started", project.m_compactOnce);
    QPushButton* ok = nullptr;
    layout->addWidget(OkCancelButtons(this, 1139, &ok));
    connect(ok, &QPushButton::clicked, this, [this] { OnOk(); });
    connect(compactAlways_, &QCheckBox::toggled, this, [this] { FollowAlwaysCompact(); });
    // The boxes got their values before the handler was connected, so the rule has to be applied
    // once here for the loaded state.
    FollowAlwaysCompact();
}

// Defined here, where CAXDbProject is a complete type, because the unique_ptr member must be able
// to delete it.
CDBSetDlg::~CDBSetDlg() = default;

// Compacting at every start makes the one-time choice pointless, so that box is cleared and
// locked. If both flags were stored, the one-time flag shows as off, and unticking the other box
// unlocks it without restoring its tick.
void CDBSetDlg::FollowAlwaysCompact() {
    if (compactAlways_->isChecked()) compactOnce_->setChecked(false);
    compactOnce_->setEnabled(!compactAlways_->isChecked());
}

int CDBSetDlg::DoModal() {
    description_->setFocus();
    return RunModal();
}

void CDBSetDlg::OnOk() {
    const std::string description = ToAnsi(description_->text());
    const std::string problem = DescriptionProblem(description);
    if (!problem.empty()) {
        ShowWarning(problem);
        description_->setFocus();
        return;
    }
    // project_ is written only from here on, after the description has passed, so a refused OK
    // leaves the copy as it was.
    project_->m_description.Assign(description.c_str());
    CAXString directory;
    directory.Assign(ToAnsi(directory_->text()).c_str());
    directory.Trim();
    project_->m_folder = directory;
    project_->m_active = active_->isChecked();
    project_->m_webUsers = web_->isChecked();
    project_->m_nativeUsers = native_->isChecked();
    project_->m_compactAlways = compactAlways_->isChecked();
    // A disabled box still reports its state, which FollowAlwaysCompact has cleared, so the two
    // compact flags are not both saved as set.
    project_->m_compactOnce = compactOnce_->isChecked();
    accept();
}

// ---------------------------------------------------------------- CDataBaseDlg

CDataBaseDlg::CDataBaseDlg(CAdminConnection& connection, QWidget* parent)
    : CHelpDialog(141, QStringLiteral("Databases"), parent), connection_(connection) {
    SetHelpTopic("About_databases.html");
    auto* grid = new QGridLayout(this);
    list_ = Named(new CCustomListCtrl(this), 1057);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->InsertColumn(0, "ID", kColumnLeft, 51);
    list_->InsertColumn(1, "Description", kColumnLeft, 150);
    list_->InsertColumn(2, "Database Directory", kColumnLeft, 200);
    list_->SubclassHeader();
    list_->setMinimumSize(420, 220);
    grid->addWidget(list_, 0, 0);
    auto* side = new QVBoxLayout();
    up_ = CommandButton(this, 1058, QStringLiteral("&Up"));
    down_ = CommandButton(this, 1059, QStringLiteral("&Down"));
    side->addWidget(up_);
    side->addWidget(down_);
    side->addStretch(1);
    grid->addLayout(side, 0, 1);
    auto* bottom = new QGridLayout();
    QPushButton* create = CommandButton(this, 1060, QStringLiteral("&Create Database..."));
    fromTemplateButton_ = CommandButton(this, 1061, QStringLiteral("Create Database from &Template..."));
    QPushButton* add = CommandButton(this, 1140, QStringLiteral("&Add Existing Database..."));
    edit_ = Named(new QPushButton(QStringLiteral("&Edit..."), this), 1062);
    // As the default button, Edit answers the Enter key, matching the double click on a row.
    edit_->setDefault(true);
    remove_ = CommandButton(this, 1063, QStringLiteral("&Remove From List"));
    QPushButton* close = CommandButton(this, 1, QStringLiteral("Close"));
    bottom->addWidget(create, 0, 0);
    bottom->addWidget(fromTemplateButton_, 0, 1);
    bottom->addWidget(add, 0, 2);
    bottom->addWidget(edit_, 1, 0);
    bottom->addWidget(remove_, 1, 1);
    bottom->addWidget(close, 1, 2);
    bottom->setColumnStretch(3, 1);
    grid->addLayout(bottom, 1, 0, 1, 2);
    grid->setRowStretch(0, 1);
    grid->setColumnStretch(0, 1);
    connect(create, &QPushButton::clicked, this, [this] { OnCreate(); });
    connect(fromTemplateButton_, &QPushButton::clicked, this, [this] { OnCreateFromTemplate(); });
    connect(add, &QPushButton::clicked, this, [this] { OnAddExisting(); });
    connect(edit_, &QPushButton::clicked, this, [this] { OnEdit(); });
    connect(remove_, &QPushButton::clicked, this, [this] { OnRemove(); });
    connect(up_, &QPushButton::clicked, this, [this] { OnUp(); });
    connect(down_, &QPushButton::clicked, this, [this] { OnDown(); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (SelectedRow() >= 0) OnEdit();
    });
}

CDataBaseDlg::~CDataBaseDlg() = default;

// Loads before anything is shown: if the list can't be fetched, the result is -1 and no window
// opens.
int CDataBaseDlg::DoModal() {
    if (!Load()) return -1;
    KeepSizeAsSmallest(this);
    Fill(false);
    UpdateButtons();
    return RunModal();
}

// Replaces the project list and the full path flag together. On failure both keep their former
// values. An answer without a list counts as an empty one, so after a success projects_ is not
// null.
bool CDataBaseDlg::Load() {
    CAXRequestDataBaseList ask;
    std::unique_ptr<CAXRequestResponse> response;
    if (!connection_.Exchange(ask, response)) return false;
    auto* answer = dynamic_cast<CAXRequestDataBaseListResp*>(response.get());
    if (answer == nullptr) return false;
    // The list is moved out of the response, which is destroyed when the method returns.
    projects_ = answer->m_projects ? std::move(answer->m_projects) : std::make_unique<CAXDbProjectList>();
    fullPathAllowed_ = answer->m_fullPathAllowed != 0;
    return true;
}

// Rebuilds the rows from projects_ without asking the server. The selection is kept by row number,
// not by database, so after a reload the same position may show another one; a row past the new
// end leaves nothing selected.
void CDataBaseDlg::Fill(bool keepSelection) {
    list_->setUpdatesEnabled(false);
    // Must be read before DeleteAllItems, which takes the selection away with the rows.
    if (keepSelection) rememberedRow_ = SelectedRow();
    list_->DeleteAllItems();
    for (int32_t i = 1; projects_ && i <= projects_->GetCount(); ++i) {
        const CAXDbProject* project = projects_->GetAt(i);
        const int row = list_->InsertItem(-1, std::to_string(project->m_recordId));
        list_->SetItemText(row, 1, Bytes(project->m_description));
        list_->SetItemText(row, 2, Bytes(project->m_folder));
        // OnEdit, OnRemove, OnCreateFromTemplate and Move read the record id from here, so they
        // don't depend on the text in the ID column.
        list_->SetItemData(row, project->m_recordId);
    }
    if (keepSelection) SelectRow(rememberedRow_);
    list_->setUpdatesEnabled(true);
    UpdateButtons();
}

// A failed reload closes the whole dialog with -1 rather than leaving an outdated list on screen.
// Callers must do nothing more with the list when this returns false.
bool CDataBaseDlg::Refresh(bool keepSelection) {
    if (!Load()) {
        done(-1);
        return false;
    }
    Fill(keepSelection);
    return true;
}

int16_t CDataBaseDlg::ServerOsKind() {
    CAXRequestServerOSType ask;
    std::unique_ptr<CAXRequestResponse> response;
    // Only a side question for the folder checks, so it is sent without a warning on failure and
    // without counting as activity. Any failure yields 0, which the checks treat like kind 1.
    if (!connection_.Exchange(ask, response, {.marksActivity = false, .warns = false})) return 0;
    auto* answer = dynamic_cast<CAXRequestServerOSTypeResp*>(response.get());
    return answer != nullptr ? answer->m_osKind : 0;
}

// The list allows a single selection, so the last selected row is the only one; -1 stands for
// none.
int CDataBaseDlg::SelectedRow() const {
    const std::vector<int> rows = list_->GetSelectedRows();
    return rows.empty() ? -1 : rows.back();
}

// The old selection goes first, so a row out of range, such as -1, ends with nothing selected.
void CDataBaseDlg::SelectRow(int row) {
    list_->clearSelection();
    if (row < 0 || row >= list_->GetItemCount()) return;
    list_->SetRowSelected(row, true);
    // The current item is set along with the selection so that the arrow keys continue from this
    // row.
    list_->setCurrentItem(list_->Row(row));
    list_->scrollToItem(list_->Row(row));
}

void CDataBaseDlg::UpdateButtons() {
    const bool selected = SelectedRow() >= 0;
    // Creating without a template, adding and closing need no row and are left out; a template is
    // the selected database itself.
    for (QPushButton* button : {up_, down_, fromTemplateButton_, edit_, remove_})
        button->setEnabled(selected);
}

// Asks for a name until the server has created the folder, which is the only way to true; folder
// is written only then. It gives up when the dialog is cancelled or the connection is lost.
bool CDataBaseDlg::CreateFolder(bool fromTemplate, int32_t templateId, std::string* folder) {
    std::string typed;
    for (;;) {
        // Each round builds a new dialog and asks for the server's kind again; the last refused
        // name is put back into it.
        CDBNameDlg name(fromTemplate, ServerOsKind(), fullPathAllowed_, this);
        if (!typed.empty()) name.SetTyped(typed);
        if (name.DoModal() != kIdOk) return false;
        CAXRequestCreateDataBase create;
        create.m_templateId = templateId;
        create.m_directory.Assign(name.Folder().c_str());
        create.m_copyFromTemplate = fromTemplate ? 1 : 0;
        std::unique_ptr<CAXRequestResponse> response;
        if (connection_.Exchange(create, response)) {
            *folder = name.Folder();
            return true;
        }
        // The server's reason was said; a lost connection has nothing to ask again.
        if (connection_.IsConnectionLost()) return false;
        typed = name.Folder();
    }
}

void CDataBaseDlg::OnCreate() {
    std::string folder;
    if (CreateFolder(false, -1, &folder)) Complete(folder, false, false);
}

void CDataBaseDlg::OnCreateFromTemplate() {
    const int row = SelectedRow();
    if (row < 0) return;
    std::string folder;
    // The selected database's record id serves as the template id.
    if (CreateFolder(true, static_cast<int32_t>(list_->GetItemData(row)), &folder))
        Complete(folder, false, true);
}

void CDataBaseDlg::OnAddExisting() {
    CDBAddDlg add(connection_, ServerOsKind(), fullPathAllowed_, this);
    if (add.DoModal() != kIdOk) return;
    // The path was only checked so far, so added is true: a cancel must not remove a folder that
    // existed before.
    Complete(add.Path(), true, false);
}

// Sets the members that OnEdit and CancelCreation read, so all four must be assigned before the
// call. OnEdit clears creating_ on each way out; fromTemplate_ is cleared here, and the other two
// keep their values until the next Complete.
void CDataBaseDlg::Complete(const std::string& path, bool added, bool fromTemplate) {
    creating_ = true;
    added_ = added;
    fromTemplate_ = fromTemplate;
    path_ = path;
    OnEdit();
    fromTemplate_ = false;
}

void CDataBaseDlg::OnEdit() {
    const int row = SelectedRow();
    // During a creation the selected row is ignored, or the settings of an unrelated database
    // would be opened.
    const bool creating = creating_ || row < 0;
    CAXDbProject project;
    if (creating) {
        project.m_recordId = -1;
        const int32_t count = projects_ ? projects_->GetCount() : 0;
        // The list counts from 1, so GetAt(count) is the last project. If its order is 7, the new
        // one gets 8; an empty list passes -1 and gets 1.
        project.m_listOrder =
            static_cast<int16_t>(NewProjectOrder(count > 0 ? projects_->GetAt(count)->m_listOrder : -1));
        project.m_folder.Assign(path_.c_str());
        project.m_active = project.m_webUsers = project.m_nativeUsers = true;
        project.m_compactAlways = project.m_compactOnce = false;
    } else {
        const auto id = static_cast<int32_t>(list_->GetItemData(row));
        // The row holds only the id, so the full record is looked up in projects_ and copied.
        for (int32_t i = 1; projects_ && i <= projects_->GetCount(); ++i)
            if (projects_->GetAt(i)->m_recordId == id) project.CopyFrom(*projects_->GetAt(i));
    }
    // A refused description (another database's) is said, and the settings
    // come back as typed to be given another one; so do they when the
    // connection was lost (saved again once the server answers, or cancelled).
    std::unique_ptr<CDBSetDlg> shown;
    std::unique_ptr<CAXRequestResponse> response;
    bool saved = false;
    // Left in three ways: a cancel returns, a successful save breaks out, and so does a failure
    // for which asking again would not help.
    for (;;) {
        shown = std::make_unique<CDBSetDlg>(project, this);
        if (shown->DoModal() != kIdOk) {
            // The folder has been made by now, so a cancelled creation has to be undone; a
            // cancelled edit of a listed database needs nothing.
            if (creating_) CancelCreation();
            creating_ = false;
            return;
        }
        CAXRequestAddEditDataBase save;
        save.m_project = std::make_unique<CAXDbProject>();
        save.m_project->CopyFrom(shown->Project());
        saved = connection_.Exchange(save, response);
        if (saved || (connection_.Status() != kStatusDescriptionTaken && !connection_.IsConnectionLost()))
            break;
        // What was typed becomes the start of the next round; without this the new dialog would
        // show the former settings.
        project.CopyFrom(shown->Project());
    }
    const CDBSetDlg& settings = *shown;
    if (saved) {
        if (creating_) {
            auto* answer = dynamic_cast<CAXRequestAddEditDataBaseResp*>(response.get());
            // The location comes from the server's answer and not from path_, which may hold only
            // a relative name. A plain edit gives no report.
            ShowMessage(ProjectSetUpReport(answer != nullptr ? Bytes(answer->m_text) : std::string(), added_,
                                           fromTemplate_, settings.Project().m_active),
                        kMbOk | kMbIconInformation, "Backing up a database.html");
        }
    }
    const uint32_t status = connection_.Status();
    creating_ = false;
    // Any other failure leaves the shown list alone; for the two statuses named here it is loaded
    // again although the save did not succeed.
    if (saved || status == kStatusCreatedUnreadable || status == kStatusAddedOlderVersion) Refresh(true);
}

// Takes back the folder that CreateFolder made. For an added database there is nothing to take
// back, so only the cancellation is reported.
void CDataBaseDlg::CancelCreation() {
    std::string text = "The process of creating a new database has been canceled.";
    if (!added_) {
        CAXRequestDeleteDataBase drop;
        // The database has no record yet, so -1 goes out in place of an id.
        drop.m_recordId = -1;
        std::unique_ptr<CAXRequestResponse> response;
        // The connection's own warning is turned off because the outcome, good or bad, goes into
        // the single message below.
        if (connection_.Exchange(drop, response, {.warns = false}))
            text += " Its folder \"" + path_ + "\" was removed from the server; the name can be given again.";
        else
            text += " Its folder \"" + path_ + "\" could not be removed from the server (" +
                    connection_.StatusText() +
                    "): Add Existing Database puts the database in it on the list, or remove the folder on the "
                    "server.";
    }
    ShowWarning(text);
}

void CDataBaseDlg::OnRemove() {
    const int row = SelectedRow();
    if (row < 0) return;
    if (!AskYesNo("Are you sure you want to remove this database?")) return;
    CAXRequestDeleteDataBase remove;
    remove.m_recordId = static_cast<int32_t>(list_->GetItemData(row));
    std::unique_ptr<CAXRequestResponse> response;
    if (!connection_.Exchange(remove, response)) return;
    auto* answer = dynamic_cast<CAXRequestAddEditDataBaseResp*>(response.get());
    // Taken from the response before the reload; once the entry is off the list, this text is what
    // tells the user where the files are.
    const std::string location = answer != nullptr ? Bytes(answer->m_text) : std::string();
    // No row is selected afterwards, so another removal needs a new choice. If the reload fails,
    // the dialog is closing and the report is dropped.
    if (!Refresh(false)) return;
    ShowMessage(ProjectRemovedReport(location), kMbOk | kMbIconInformation, "Deleting a database.html");
}

void CDataBaseDlg::OnUp() {
    Move(-1);
}

void CDataBaseDlg::OnDown() {
    Move(1);
}

// Swaps the selected database with its neighbour, where step is -1 for up and 1 for down.
// Fill(true) is used here to store the selected row in rememberedRow_, which stays valid for the
// rebuilt rows because nothing was reloaded.
void CDataBaseDlg::Move(int step) {
    Fill(true);
    const int row = rememberedRow_;
    if (row < 0) return;
    const int other = row + step;
    // With four rows, row 0 moved up gives -1 and row 3 moved down gives 4; both are refused
    // before anything is sent.
    if (other < 0 || other >= list_->GetItemCount()) {
        ShowWarning(step < 0 ? "You can't move this database up anymore."
                             : "You can't move this database down anymore.");
        return;
    }
    // Up: the selected row, then the one above; down: the one below, then the selected row.
    CAXRequestSwapDataBase swap;
    // In both directions the first id is the one lower on the screen. Row 2 moved up sends the ids
    // of rows 2 and 1; moved down, those of rows 3 and 2.
    swap.m_first = static_cast<int32_t>(list_->GetItemData(step < 0 ? row : other));
    swap.m_second = static_cast<int32_t>(list_->GetItemData(step < 0 ? other : row));
    std::unique_ptr<CAXRequestResponse> response;
    if (!connection_.Exchange(swap, response)) return;
    // Refresh(true) would not do here: it keeps the old row number, where the neighbour now
    // stands, while the selection has to follow the moved database to its new row.
    if (!Load()) {
        done(-1);
        return;
    }
    rememberedRow_ = other;
    Fill(false);
    SelectRow(other);
}
