/*
 * Runs plain list and record windows for the record kinds in one table. A list window looks up its
 * table entry once, when constructed, and takes its title, tips, help page and rights from it; its
 * commands read the selected ids and hand them to the document. The record view copies a record
 * into its edits with LoadControls and back with StoreControls, and detects changes by comparing
 * the record with a snapshot taken at load time. Only users and customers have edits, so the edit
 * pointers stay null for other kinds.
 */
#include "client/shell/framework/basic_windows.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "client/shell/document/client_strings.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/document/term_tokens.h"
#include "client/shell/framework/command_ids.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"
#include "foundation/values/ax_array.h"
#include "model/display_settings.h"
#include "model/lookup.h"
#include "model/record_kinds.h"
#include "model/session_rights.h"
#include "model/user.h"

using namespace ax::client;

namespace ax::client {

// The table is built on the first call and lives until the program ends, so pointers to its
// entries, such as the one each list window keeps, stay valid.
const std::vector<ListKindInfo>& ListKinds() {
    // Entries are filled by position: the help page is followed by the view, add, edit and delete
    // rights, then by the rights to open the list. For users, {6}, {5}, {7}, {8} means that 6
    // views, 5 adds, 7 edits and 8 deletes. Reordering the struct's fields would shift these
    // meanings.
    static const std::vector<ListKindInfo> kinds = {
        {kRecordKindDefect, kWindowCodeDefects, "%DFUP_L%", "DefectListPos", "About_defects.html", {2}, {1}, {3},
         {4}, {2, 1, 3, 4}, "%DFUS_L%", "DefectViewPos"},
        {kRecordKindUser, kWindowCodeUsers, "Users", "UserListPos", "About_users.html", {6}, {5}, {7}, {8},
         {6, 5, 7, 8}, "User", "UserViewPos"},
        {kRecordKindCustomer, kWindowCodeCustomers, "Customers", "CustomerListPos", "About_customers.html", {57},
         {56}, {58}, {59}, {57, 56, 58, 59}, "Customer", "CustomerViewPos"},
        {kRecordKindTestConfig, kWindowCodeTestConfigs, "Test Configs", "TestConfigListPos",
         "About_testconfigs.html", {15}, {14}, {16}, {17}, {15, 14, 16, 17}, "Test Config", "TestConfigViewPos"},
        {kRecordKindUserGroup, kWindowCodeUserGroups, "User Groups", "UserGroupListPos", "About_groups.html", {10},
         {9}, {11}, {12}, {10, 9, 11, 12}, "User Group", "UserGroupViewPos"},
        {kRecordKindDefectFilter, kWindowCodeFilters, "%DFUS_L% Filters", "FilterListPos", "About_filters.html",
         {83, 19}, {18}, {84, 20}, {85, 21}, {83, 19, 18, 84, 20, 85, 21}, "Filter", "FilterViewPos"},
        {kRecordKindReport, kWindowCodeReports, "Reports", "ReportListPos", "About_reports.html", {88, 23}, {22},
         {89, 24}, {90, 25}, {88, 23, 22, 89, 24, 90, 21}, "Report", "ReportViewPos"},
        {kRecordKindTask, kWindowCodeTasks, "Workbook", "WorkbookListPos", "About_workbook.html", {43}, {42},
         {44}, {45}, {43, 42, 44, 45}, "Task", "TaskViewPos"},
    };
    return kinds;
}

const ListKindInfo* FindListKind(int32_t kind) {
    for (const ListKindInfo& info : ListKinds())
        if (info.kind == kind) return &info;
    return nullptr;
}

}  // namespace ax::client

namespace {

}  // namespace

// ---------------------------------------------------------------- list view

bool CBasicListView::CanEditSelection() {
    // The cast gives null for a missing owner as well as for an owner of another class, and both
    // count as not allowed.
    auto* owner = dynamic_cast<CBasicListWindow*>(GetOwner());
    return owner != nullptr && owner->MayEdit() && HasSelection();
}

bool CBasicListView::CanViewSelection() {
    auto* owner = dynamic_cast<CBasicListWindow*>(GetOwner());
    return owner != nullptr && owner->MayView() && HasSelection();
}

// ---------------------------------------------------------------- list window

CBasicListWindow::CBasicListWindow(int32_t kind) : info_(FindListKind(kind)) {
    recordKind_ = kind;
}

void CBasicListWindow::Initialize(CDBDoc* document) {
    // An unknown kind stops here, before the document is stored. The May... methods and
    // GetWindowCode test info_ for the same reason.
    if (info_ == nullptr) return;
    document_ = document;
    title_ = WithTerms(document, info_->title);
    SetPlacementName(info_->placementName);
    SetViewTemplate(info_->windowCode);
    SetHelpTopic(info_->helpTopic);
    view_.addTip = std::string("Add ") + info_->recordName;
    view_.viewTip = std::string("View ") + info_->recordName;
    view_.editTip = std::string("Edit ") + info_->recordName;
    view_.deleteTip = std::string("Delete ") + info_->recordName;
    listView_ = view_.GetListView();
    view_.SetDocument(document, recordKind_);
    // Without a document there is no list data, and the window is still set up with a null list.
    listData_ = document != nullptr ? document->GetRecordList(recordKind_, nullptr, false, false) : nullptr;
    AttachDocument(document);
    addButton_ = view_.GetButton(kCtlListAdd);
    viewButton_ = view_.GetButton(kCtlListView);
    editButton_ = view_.GetButton(kCtlListEdit);
    deleteButton_ = view_.GetButton(kCtlListDelete);
    // Passes on the last of the edit rights: 7 for users, 20 for filters, whose pair is {84, 20}.
    // The test is needed because back() on an empty vector is undefined.
    if (!info_->editRights.empty()) SetCaptionFonts(info_->editRights.back());
    // Comes last, since it reads the list view, the buttons and the document set above.
    UpdateCommandButtons();
}

// One matching right is enough. An empty list of rights gives false, as does a missing document or
// security object.
bool CBasicListWindow::HasAny(const std::vector<int32_t>& rights) const {
    const CSecurity* security = document_ != nullptr ? document_->GetSecurity() : nullptr;
    if (security == nullptr) return false;
    for (int32_t right : rights)
        if (security->HasRight(right)) return true;
    return false;
}

bool CBasicListWindow::MayView() const {
    return info_ != nullptr && HasAny(info_->viewRights);
}
bool CBasicListWindow::MayAdd() const {
    return info_ != nullptr && HasAny(info_->addRights);
}
bool CBasicListWindow::MayEdit() const {
    return info_ != nullptr && HasAny(info_->editRights);
}
bool CBasicListWindow::MayDelete() const {
    return info_ != nullptr && HasAny(info_->deleteRights);
}

void CBasicListWindow::UpdateCommandButtons() {
    if (listView_ == nullptr) return;
    // The selection matters for View, Edit and Delete; Add depends on its right alone. Each button
    // is tested for null by itself, so a strip lacking one still has the others updated.
    const bool selected = listView_->HasSelection();
    if (addButton_ != nullptr) addButton_->setEnabled(MayAdd());
    if (viewButton_ != nullptr) viewButton_->setEnabled(selected && MayView());
    if (editButton_ != nullptr) editButton_->setEnabled(selected && MayEdit());
    if (deleteButton_ != nullptr) deleteButton_->setEnabled(selected && MayDelete());
}

// Returns 1 for a known code even when the right is missing and nothing happens, and 0 for an
// unknown code. The rights are tested here because OpenSelected and DeleteSelected do not test
// them.
int CBasicListWindow::HandleCommand(int code, int) {
    switch (code) {
        case kListAdd:
            if (MayAdd()) OpenSelected(0);
            return 1;
        case kListEdit:
            if (MayEdit()) OpenSelected(1);
            return 1;
        case kListView:
            if (MayView()) OpenSelected(2);
            return 1;
        case kListDelete:
            if (MayDelete()) DeleteSelected();
            return 1;
        case kListDefaultAction: {
            const CUserDisplaySettings* settings =
                document_ != nullptr ? document_->GetUserDisplaySettings() : nullptr;
            // Editing needs both the setting and an edit right. If either is missing, the double
            // click falls back to viewing, which needs a view right of its own.
            if (settings != nullptr && settings->doubleClickEdits != 0 && MayEdit())
                OpenSelected(1);
            else if (MayView())
                OpenSelected(2);
            return 1;
        }
        default: return 0;
    }
}

void CBasicListWindow::OpenSelected(int mode) {
    if (document_ == nullptr) return;
    // Adding ignores the selection, so it is dealt with before any ids are read.
    if (mode == 0) {
        // A report definition is added as a list report.
        document_->CreateNew(recordKind_, recordKind_ == kRecordKindReport ? 3 : 0);
        return;
    }
    // The array is freed here only when it is empty. Otherwise the pointer goes to
    // OpenRecordWindow and is not touched again in this method.
    auto* ids = new CAdvDynamicArray();
    GetSelectedRecordIds(*ids);
    if (ids->GetCount() == 0) {
        delete ids;
        return;
    }
    document_->OpenRecordWindow(recordKind_, mode, ids, 1, true, 0);
}

void CBasicListWindow::DeleteSelected() {
    if (document_ == nullptr) return;
    CAdvDynamicArray ids;
    GetSelectedRecordIds(ids);
    if (ids.GetCount() == 0) return;
    // The question is asked once for the whole selection, and any answer other than Yes leaves the
    // records alone.
    if (ShowMessage("Are you sure that you want to delete the selected item?  There is no undo available.",
                    kMbYesNo | kMbIconQuestion) != kIdYes)
        return;
    document_->DeleteRecords(recordKind_, ids);
}

int32_t CBasicListWindow::GetWindowCode() const {
    return info_ != nullptr ? info_->windowCode : 0;
}

bool CBasicListWindow::OnCmdMsg(int id, CCmdUI* ui) {
    // Only requests for a command's text and state are answered here. Carrying out a command, a
    // null ui, goes to the base class, as do ids not listed below.
    if (ui != nullptr && info_ != nullptr) {
        const bool selected = listView_ != nullptr && listView_->HasSelection();
        // The name may contain a term token, as the defect entry's does, so it has to pass through
        // WithTerms before it is shown.
        const QString name = FromAnsi(WithTerms(document_, info_->recordName));
        switch (id) {
            case kCmdViewSelected:
                ui->SetText(QStringLiteral("&View ") + name);
                ui->Enable(selected && MayView());
                return true;
            case kCmdEditSelected:
                ui->SetText(QStringLiteral("&Edit ") + name);
                ui->Enable(selected && MayEdit());
                return true;
            case kCmdDeleteSelected:
                ui->SetText(QStringLiteral("&Delete ") + name);
                ui->Enable(selected && MayDelete());
                return true;
            case kCmdDuplicate:
                ui->SetText(QStringLiteral("D&uplicate ") + name);
                // The table has no right for duplicating; the add right decides, since a duplicate
                // is a new record.
                ui->Enable(selected && MayAdd());
                return true;
            default: break;
        }
    }
    return CRecordToTrackBaseWindow::OnCmdMsg(id, ui);
}

// ---------------------------------------------------------------- record view

CBasicRecordView::CBasicRecordView(int32_t kind) {
    recordKind_ = kind;
}

// Decides whether BuildTemplate creates the edits and whether CreateNewRecord makes a CUser.
bool CBasicRecordView::IsPerson() const {
    return recordKind_ == kRecordKindUser || recordKind_ == kRecordKindCustomer;
}

// Lays out three grid rows: the name in bold, the form for persons, and the buttons. The template
// id is ignored, because the view has just this one layout.
bool CBasicRecordView::BuildTemplate(int, QSize* size) {
    auto* grid = new QGridLayout(this);
    name_ = Named(new QLabel(this), 1001);
    QFont bold = name_->font();
    bold.setBold(true);
    name_->setFont(bold);
    grid->addWidget(name_, 0, 0, 1, 5);
    if (IsPerson()) {
        auto* form = new QFormLayout();
        first_ = Named(new QLineEdit(this), 1002);
        last_ = Named(new QLineEdit(this), 1003);
        login_ = Named(new QLineEdit(this), 1004);
        email_ = Named(new QLineEdit(this), 1005);
        company_ = Named(new QLineEdit(this), 1006);
        notes_ = Named(new QPlainTextEdit(this), 1007);
        // Limits the single-line edits to 255 characters; the notes have no limit here.
        for (QLineEdit* e : {first_, last_, login_, email_, company_}) e->setMaxLength(255);
        form->addRow(QStringLiteral("First name:"), first_);
        form->addRow(QStringLiteral("Last name:"), last_);
        // The login edit is created for customers too, but hidden and left out of the form.
        // LoadControls can therefore fill all edits after testing first_ alone.
        if (recordKind_ == kRecordKindUser)
            form->addRow(QStringLiteral("Login name:"), login_);
        else
            login_->hide();
        form->addRow(QStringLiteral("E-mail:"), email_);
        form->addRow(QStringLiteral("Company:"), company_);
        form->addRow(QStringLiteral("Notes:"), notes_);
        grid->addLayout(form, 1, 0, 1, 5);
    } else {
        // With no form, the empty middle row takes the spare height and keeps the buttons at the
        // bottom.
        grid->setRowStretch(1, 1);
    }
    auto button = [this](int id, const char* text) {
        auto* b = Named(new QPushButton(QString::fromLatin1(text), this), id);
        // In a dialog, Qt makes push buttons auto-default, so Enter could press whichever has the
        // focus; this turns that off.
        b->setAutoDefault(false);
        return b;
    };
    grid->addWidget(button(kCtlPrevious, "<"), 2, 0);
    grid->addWidget(button(kCtlNext, ">"), 2, 1);
    // The spare width goes to column 2, which keeps the two step buttons at the left and the rest
    // at the right.
    grid->setColumnStretch(2, 1);
    grid->addWidget(button(kCtlLockedBy, "Locked By?"), 2, 2, Qt::AlignRight);
    grid->addWidget(button(kCtlOkAdd, "OK"), 2, 3);
    grid->addWidget(button(kCtlCancelClose, "Cancel"), 2, 4);
    *size = QSize(440, IsPerson() ? 330 : 120);
    return true;
}

void CBasicRecordView::OnInitialUpdate() {
    CItemDlgView::OnInitialUpdate();
}

QWidget* CBasicRecordView::GetFirstFocusControl() {
    // Null for kinds other than users and customers, which have no edit to focus.
    return first_;
}

std::string CBasicRecordView::GetTitle(int32_t mode) {
    const ListKindInfo* info = FindListKind(recordKind_);
    std::string name = info != nullptr ? info->recordName : "";
    // For users the client string replaces the table's name; if it can't be loaded, the table's
    // name stays.
    if (recordKind_ == kRecordKindUser) {
        CAXString text;
        if (LoadClientString(kStrRecordUser, text)) name = StdString(text);
    }
    return CItemDlgView::GetTitle(mode) + WithTerms(document_, name.c_str());
}

void CBasicRecordView::ClearControls() {
    for (QLineEdit* e : {first_, last_, login_, email_, company_})
        if (e != nullptr) e->clear();
    if (notes_ != nullptr) notes_->clear();
    changed_ = 0;
}

void CBasicRecordView::LoadControls() {
    if (record_ == nullptr) return;
    CAXString name;
    record_->GetName(name);
    name_->setText(FromAnsi(StdString(name)));
    // Only persons have more than a name to show. first_ stands for all the edits, as
    // BuildTemplate creates them together.
    if (auto* person = dynamic_cast<CNVUser*>(record_.get()); person != nullptr && first_ != nullptr) {
        first_->setText(FromAnsi(StdString(person->FirstName)));
        last_->setText(FromAnsi(StdString(person->LastName)));
        login_->setText(FromAnsi(StdString(person->LoginName)));
        CAXString email;
        person->GetPrimaryEmailAddress(email);
        email_->setText(FromAnsi(StdString(email)));
        company_->setText(FromAnsi(StdString(person->Company)));
        notes_->setPlainText(FromAnsi(StdString(person->Notes)));
    }
    UpdateControlStates();
    // The point of comparison is the record as the controls give it back.
    std::unique_ptr<CItemToTrack> readBack(record_->Clone());
    if (readBack != nullptr) {
        // StoreControls trims text, so the snapshot is taken from a clone that has been through
        // it. A stored name "Ann " comes back as "Ann"; compared with the raw record, an untouched
        // form would look changed once it is stored.
        StoreControls(readBack.get());
        TakeSnapshot(*readBack);
    }
    changed_ = 0;
}

// Writes into the record it is given, which may be the clone made in LoadControls. Records that
// are not persons are left as they are. Names, login, e-mail and company are trimmed, the notes
// are not.
void CBasicRecordView::StoreControls(CItemToTrack* record) {
    auto* person = dynamic_cast<CNVUser*>(record);
    if (person == nullptr || first_ == nullptr) return;
    person->FirstName.Assign(ToAnsi(first_->text().trimmed()).c_str());
    person->LastName.Assign(ToAnsi(last_->text().trimmed()).c_str());
    // A customer's login is hidden, so the value in the record is kept.
    if (recordKind_ == kRecordKindUser) person->LoginName.Assign(ToAnsi(login_->text().trimmed()).c_str());
    CAXString email(ToAnsi(email_->text().trimmed()).c_str());
    CAXString before;
    person->GetPrimaryEmailAddress(before);
    // Skipped only when the address is empty both before and now, so a person without one is left
    // untouched. Clearing an existing address still goes through.
    if (!(email.IsEmpty() && before.IsEmpty())) person->SetPrimaryEmailAddress(email);
    person->Company.Assign(ToAnsi(company_->text().trimmed()).c_str());
    person->Notes.Assign(ToAnsi(notes_->toPlainText()).c_str());
}

bool CBasicRecordView::Validate() {
    // Checks record_, not the edits, so typed text must have been stored first. Records other than
    // persons pass.
    auto* person = dynamic_cast<CNVUser*>(record_.get());
    if (person == nullptr) return true;
    CAXString message;
    if (person->Validate(message)) return true;
    ShowMessage(StdString(message), kMbOk | kMbIconWarning);
    return false;
}

bool CBasicRecordView::IsModified() {
    // Compares record_ with the snapshot; text that is still only in the edits does not count
    // until StoreControls has written it there.
    return record_ != nullptr && DiffersFromSnapshot(*record_);
}

void CBasicRecordView::UpdateControlStates() {
    // Read-only rather than disabled, so that the text can still be selected and copied.
    const bool readOnly = IsReadOnly();
    for (QLineEdit* e : {first_, last_, login_, email_, company_})
        if (e != nullptr) e->setReadOnly(readOnly);
    if (notes_ != nullptr) notes_->setReadOnly(readOnly);
}

void CBasicRecordView::CreateNewRecord() {
    if (IsPerson()) {
        auto* person = new CUser();
        // Users and customers share the CUser class and differ by this flag, so it must be set
        // before the record is used.
        person->IsCustomer = recordKind_ == kRecordKindCustomer ? 1 : 0;
        record_.reset(person);
    } else if (document_ != nullptr) {
        record_.reset(document_->CreateNewItem(recordKind_));
    }
    // The new record has no id of its own yet.
    recordId_ = -1;
}

// ---------------------------------------------------------------- record window

CBasicRecordWindow::CBasicRecordWindow(CDBDoc* document, int32_t kind) : CItemDlgBase(document), view_(kind) {
    SetViewTemplate(CBasicRecordView::kTemplate);
    const ax::client::ListKindInfo* info = ax::client::FindListKind(kind);
    // An unknown kind still gets a placement name, the general "RecordViewPos".
    SetPlacementName(info != nullptr ? info->recordPlacementName : "RecordViewPos");
}
