/*
 * Lists the project's email templates and edits one at a time in a second dialog. The list dialog
 * fetches the templates with their lock, keeps their serialized bytes as a snapshot, and on OK
 * sends the list back if the bytes differ. The second dialog writes straight into the template it
 * is handed and keeps a snapshot of its own for Cancel. Whether a name is unique is tested by the
 * list dialog after the second one has closed, so adding and editing run it in a loop. Templates
 * the server already knows are marked when deleted and moved to the end of the list.
 */
#include "client/config/email_template_dialogs.h"

#include <algorithm>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "client/config/config_texts.h"
#include "client/config/records/config_list_edit.h"
#include "client/config/value_list_dialogs.h"
#include "client/shell/controls/dropdown_controls.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"
#include "foundation/values/ax_dropdown.h"
#include "model/email_template.h"
#include "model/field_definition.h"
#include "model/lookup.h"
#include "model/record_kinds.h"
#include "model/record_lock.h"
#include "model/user.h"

namespace ax::client {

namespace {

constexpr char kTemplatesHelp[] = "Configure_template.html";
constexpr char kDuplicateTemplateName[] =
    "The name selected for this email template already exists.  Please choose a unique name.";

// Copies by stored length instead of stopping at the first zero byte, so comparisons in NameTaken
// cover the whole text.
std::string TemplateText(const CAXString& text) {
    return std::string(text.GetCString(), static_cast<size_t>(text.GetLength()));
}

// The group of the document's user; -1 when the user is not in the lookup.
int32_t CurrentUserGroup(CDBDoc* document) {
    // Each step passes a null on, so a missing document, lookup or user list ends in -1, just like
    // an unknown user. Fill then shows no templates, and the one-template dialog ticks no group in
    // advance.
    const CAXLookup* lookup = document != nullptr ? document->GetLookup() : nullptr;
    const CUserList* users = lookup != nullptr ? lookup->m_users.list : nullptr;
    const auto* user = users != nullptr ? dynamic_cast<const CUser*>(users->FindById(document->GetCurrentUserId()))
                                        : nullptr;
    return user != nullptr ? user->idUsrGroup : -1;
}

QPushButton* TemplateButton(QWidget* parent, const char* text, const char* name) {
    auto* button = new QPushButton(QString::fromLatin1(text), parent);
    button->setObjectName(QString::fromLatin1(name));
    // Push buttons in a QDialog are auto-default unless told otherwise, and one that has the focus
    // would then take the Enter key as a click.
    button->setAutoDefault(false);
    return button;
}

}  // namespace

// ---------------------------------------------------------------- the list

CEditEmailTemplates::CEditEmailTemplates(QWidget* parent)
    : CHelpDialog(kTemplate, QStringLiteral("Edit Email Templates"), parent) {
    SetHelpTopic(kTemplatesHelp);
    auto* layout = new QVBoxLayout(this);
    auto* middle = new QHBoxLayout();
    rows_ = new QListWidget(this);
    rows_->setObjectName(QStringLiteral("templates"));
    middle->addWidget(rows_, 1);
    auto* side = new QVBoxLayout();
    QPushButton* add = TemplateButton(this, "&Add...", "add");
    QPushButton* view = TemplateButton(this, "&View...", "view");
    QPushButton* edit = TemplateButton(this, "&Edit...", "edit");
    QPushButton* remove = TemplateButton(this, "&Delete...", "delete");
    for (QPushButton* button : {add, view, edit, remove}) side->addWidget(button);
    side->addStretch(1);
    middle->addLayout(side);
    layout->addLayout(middle, 1);
    layout->addWidget(new QLabel(QStringLiteral("Description:"), this));
    description_ = new QLabel(this);
    description_->setObjectName(QStringLiteral("description"));
    description_->setWordWrap(true);
    description_->setMinimumHeight(48);
    description_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    description_->setFrameShape(QFrame::StyledPanel);
    layout->addWidget(description_);
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
    AddOkCancelButtons(this, layout, &ok, &cancel);
    connect(add, &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(view, &QPushButton::clicked, this, [this] { OnView(); });
    connect(edit, &QPushButton::clicked, this, [this] { OnEdit(); });
    connect(remove, &QPushButton::clicked, this, [this] { OnDelete(); });
    // Moving the selection, by the user or by setCurrentRow, refreshes the description through
    // this signal.
    connect(rows_, &QListWidget::currentRowChanged, this, [this] { ShowDescription(); });
    connect(rows_, &QListWidget::itemDoubleClicked, this, [this] { OnEdit(); });
    resize(520, 420);
}

// Defined here, where the types behind the header's unique_ptr members are complete; the header
// only declares them.
CEditEmailTemplates::~CEditEmailTemplates() = default;

int CEditEmailTemplates::DoModal() {
    if (document_ == nullptr) return 3;
    CRecordLock* rawLock = nullptr;
    // The stamp arrives together with the list and goes back unchanged with the save in accept().
    list_.reset(document_->GetEmailTemplateList(&rawLock, &stamp_));
    if (!EditListReceived(*document_, list_.get(), rawLock, "Server failed to return list of email templates.")) {
        list_.reset();
        return 3;
    }
    // Taken before any editing, since accept() and reject() both detect changes by comparing the
    // list's bytes with this snapshot.
    snapshot_ = WireBytes(*list_);
    // The callback fetches the list again just to obtain a new lock. The fetched copy is dropped
    // and the edits in list_ stay, and as no stamp is asked for, stamp_ keeps the value of the
    // first read.
    editLock_ = std::make_unique<EditLockAcrossResumption>(
        *document_, "the email templates", [this](std::unique_ptr<CRecordLock>* holder) {
            CRecordLock* raw = nullptr;
            std::unique_ptr<CEmailTemplateList> fresh(document_->GetEmailTemplateList(&raw));
            holder->reset(raw);
            return fresh != nullptr;
        });
    Fill();
    // Selecting a row shows its description through the signal; the direct call below also covers
    // an empty list, where no row can be selected.
    if (rows_->count() > 0) rows_->setCurrentRow(0);
    ShowDescription();
    const int result = RunModal();
    // Reached after Cancel and also after an OK with nothing to save, because saved_ is set only
    // by a save that succeeded.
    if (!saved_) document_->UnlockItem(AXFourCC("etmp"), 0);
    return result;
}

void CEditEmailTemplates::accept() {
    // Unchanged bytes skip the save and just close. When the lock cannot be used or the save is
    // refused, the early returns leave the dialog open with the edits intact.
    if (list_ != nullptr && document_ != nullptr && WireBytes(*list_) != snapshot_) {
        if (editLock_ != nullptr && !editLock_->MaySave()) return;
        // A refused save was told; the templates stay in the dialog.
        if (!document_->SaveEmailTemplateList(list_.get(), stamp_)) return;
        saved_ = true;
    }
    CHelpDialog::accept();
}

void CEditEmailTemplates::Fill() {
    rows_->clear();
    // Only the templates the current user may use; none when the user is unknown.
    const int32_t group = CurrentUserGroup(document_);
    if (group == -1) return;
    for (int32_t i = 1; i <= list_->GetCount(); ++i) {
        // List positions count from 1. Entries that are not a CEmailTemplate, and deleted ones,
        // get no row, so a row number is not a list position.
        const auto* item = dynamic_cast<const CEmailTemplate*>(list_->GetTemplate(i));
        if (item == nullptr || item->IsDeleted()) continue;
        // A template limited to groups 4 and 7 is listed for a user of group 7 but left out for
        // one of group 5. It stays in list_ and is saved with the rest.
        if (item->m_allUsersCanView == 0 && !item->HasId(group)) continue;
        rows_->addItem(FromAnsi(WithTerms(document_, TemplateText(item->m_name).c_str())));
    }
}

CEmailTemplate* CEditEmailTemplates::SelectedTemplate() const {
    const QListWidgetItem* row = rows_->currentItem();
    if (row == nullptr || list_ == nullptr) return nullptr;
    // The lookup goes by text because rows and list positions differ. Fill() must therefore build
    // the row text with the same conversion as the comparison below, or no template would be
    // found.
    const std::string text = ToAnsi(row->text());
    for (int32_t i = 1; i <= list_->GetCount(); ++i)
        if (auto* item = dynamic_cast<CEmailTemplate*>(list_->GetTemplate(i));
            item != nullptr && WithTerms(document_, TemplateText(item->m_name).c_str()) == text)
            return item;
    return nullptr;
}

void CEditEmailTemplates::ShowDescription() {
    const CEmailTemplate* item = SelectedTemplate();
    std::string text = item != nullptr ? TemplateText(item->m_description) : std::string();
    // The description names records by the project's words for them.
    for (const char* token : {"%DFLS_L%", "%DFLP_L%"}) {
        // Passing the bare token through WithTerms gives the project's word for it.
        const std::string term = WithTerms(document_, token);
        // The search resumes behind the inserted word, so a word that itself contained the token
        // could not loop forever. With "Bugs" as the term, "See %DFLS_L%." matches at 4, becomes
        // "See Bugs." and is searched on from 8.
        for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + term.size()))
            text.replace(at, std::string(token).size(), term);
    }
    description_->setText(FromAnsi(text));
}

bool CEditEmailTemplates::NameTaken(const CEmailTemplate& which, bool withDeleted) const {
    for (int32_t i = 1; i <= list_->GetCount(); ++i) {
        const CEmailTemplateBase* other = list_->GetTemplate(i);
        // The template itself is left out by address, which works both for one in the list and for
        // a new one not yet added to it.
        if (other == nullptr || other == &which || (other->IsDeleted() && !withDeleted)) continue;
        // Compares the stored names exactly, upper and lower case distinct and terms not yet
        // replaced.
        if (TemplateText(other->m_name) == TemplateText(which.m_name)) return true;
    }
    return false;
}

void CEditEmailTemplates::OnAdd() {
    // Owned here until the dialog ends with OK and the name is free; the return on Cancel frees it
    // without the list having seen it.
    auto created = std::make_unique<CEmailTemplate>();
    // An id of -1 marks a template the server has no record of. OnDelete() relies on it to tell
    // such a template from a stored one.
    created->m_recordId = -1;
    created->m_allUsersCanView = 1;
    CEditEmailTemplate dialog(this);
    dialog.SetTemplate(created.get());
    dialog.SetLookup(document_->GetLookup());
    dialog.SetDocument(document_);
    dialog.SetDefaultGroup(CurrentUserGroup(document_));
    dialog.SetAddMode(true);
    // After a duplicate name the dialog opens again with everything that was typed, because its OK
    // has already stored the entries in the template and Load() reads them back.
    for (;;) {
        if (dialog.DoModal() != kIdOk) return;
        if (!NameTaken(*created, false)) break;
        ShowMessage(kDuplicateTemplateName, kMbOk | kMbIconError);
    }
    // Deleted templates stay at the end of the list.
    int32_t after = 0;
    for (int32_t i = 1; i <= list_->GetCount(); ++i)
        if (const CEmailTemplateBase* item = list_->GetTemplate(i); item != nullptr && !item->IsDeleted()) after = i;
    // Ownership passes from the unique_ptr to the list here; a later OnDelete() of this unsaved
    // template frees it itself.
    CItemWithDBRecordId* added = created.release();
    const int32_t at = list_->AddItem(added);
    // AddItem has put the template behind the deleted ones, so it moves up to follow the last live
    // one. With three live and two deleted templates, after is 3, at is 6, and the new template
    // goes to position 4.
    if (at > after + 1) list_->MoveItem(at, after + 1);
    Fill();
}

void CEditEmailTemplates::OnView() {
    CEmailTemplate* item = SelectedTemplate();
    if (item == nullptr) return;
    CEditEmailTemplate dialog(this);
    dialog.SetTemplate(item);
    dialog.SetLookup(document_->GetLookup());
    dialog.SetDocument(document_);
    // Read-only mode makes both OK and Cancel leave without storing, so the result needs no check
    // and the list no refresh.
    dialog.SetEditable(false);
    dialog.DoModal();
}

void CEditEmailTemplates::OnEdit() {
    CEmailTemplate* item = SelectedTemplate();
    if (item == nullptr) return;
    // Kept outside the loop because the dialog takes a new snapshot at each run. After a duplicate
    // name that snapshot already contains the refused name, and cancelling then has to go back
    // further, to these bytes.
    const std::string before = WireBytes(*item);
    CEditEmailTemplate dialog(this);
    dialog.SetTemplate(item);
    dialog.SetLookup(document_->GetLookup());
    dialog.SetDocument(document_);
    dialog.SetDefaultGroup(CurrentUserGroup(document_));
    for (;;) {
        if (dialog.DoModal() != kIdOk) {
            ReadWireBytes(*item, before);
            break;
        }
        // No other template, deleted ones included, may have the name.
        if (!NameTaken(*item, true)) break;
        ShowMessage(kDuplicateTemplateName, kMbOk | kMbIconError);
    }
    // Read before Fill(), which clears the rows and with them the current one.
    const int row = rows_->currentRow();
    Fill();
    // An edit can take the template out of the user's view, for instance by limiting it to other
    // groups. If row 4 was the last of five and four rows remain, row 3 is selected; with no rows
    // left the value is -1, which selects nothing.
    rows_->setCurrentRow(std::min(row, rows_->count() - 1));
    ShowDescription();
}

void CEditEmailTemplates::OnDelete() {
    CEmailTemplate* item = SelectedTemplate();
    if (item == nullptr) return;
    if (ShowMessage("Are you sure you want to delete this email template?", kMbYesNo | kMbIconQuestion) != kIdYes)
        return;
    // The list calls below need the position, so the selected object is searched for by address.
    int32_t at = 0;
    for (int32_t i = 1; i <= list_->GetCount(); ++i)
        if (list_->GetTemplate(i) == item) at = i;
    // A template added since the dialog opened has nothing to delete on the server, so it is taken
    // out of the list and freed.
    if (item->m_recordId == -1) {
        list_->RemoveItems(1, at);
        delete item;
    } else {
        // A stored template must stay in the list with its mark, so that the save can tell the
        // server of the deletion. Moving it to the end keeps the order OnAdd() counts on.
        item->SetDeleted(true);
        list_->MoveItem(at, list_->GetCount());
    }
    description_->clear();
    Fill();
}

void CEditEmailTemplates::reject() {
    // Also reached by Escape, which QDialog turns into reject(). Choosing to save goes through
    // accept(), so a refused save keeps the dialog open here as well.
    CancelAskingToSave(list_ != nullptr && WireBytes(*list_) != snapshot_, [this] { accept(); },
                       [this] { CHelpDialog::reject(); });
}

// ---------------------------------------------------------------- one template

CEditEmailTemplate::CEditEmailTemplate(QWidget* parent)
    : CHelpDialog(kTemplate, QStringLiteral("Edit Email Template"), parent) {
    SetHelpTopic(kTemplatesHelp);
    Build();
}

CEditEmailTemplate::~CEditEmailTemplate() = default;

void CEditEmailTemplate::Build() {
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    name_ = new QLineEdit(this);
    name_->setObjectName(QStringLiteral("name"));
    name_->setMaxLength(32);
    description_ = new QLineEdit(this);
    description_->setObjectName(QStringLiteral("description"));
    subject_ = new QLineEdit(this);
    subject_->setObjectName(QStringLiteral("subject"));
    subject_->setMaxLength(254);
    body_ = new QPlainTextEdit(this);
    body_->setObjectName(QStringLiteral("body"));
    fieldCodes_ = new QComboBox(this);
    fieldCodes_->setObjectName(QStringLiteral("fieldCodes"));
    form->addRow(QStringLiteral("Name:"), name_);
    form->addRow(QStringLiteral("Description:"), description_);
    form->addRow(QStringLiteral("Field codes:"), fieldCodes_);
    form->addRow(QStringLiteral("Subject:"), subject_);
    form->addRow(QStringLiteral("Body:"), body_);
    layout->addLayout(form, 1);

    auto* recipients = new QGroupBox(QStringLiteral("Recipients"), this);
    auto* recipientLayout = new QVBoxLayout(recipients);
    single_ = new QRadioButton(QStringLiteral("Each email has a single recipient (ensures privacy of email addresses)"),
                               recipients);
    single_->setObjectName(QStringLiteral("single"));
    multiple_ = new QRadioButton(QStringLiteral("Email contains multiple recipients (can see who received mail)"),
                                 recipients);
    multiple_->setObjectName(QStringLiteral("multiple"));
    recipientLayout->addWidget(single_);
    recipientLayout->addWidget(multiple_);
    layout->addWidget(recipients);

    auto* access = new QGroupBox(QStringLiteral("Access"), this);
    auto* accessLayout = new QVBoxLayout(access);
    allUsers_ = new QRadioButton(QStringLiteral("All users can view this template"), access);
    allUsers_->setObjectName(QStringLiteral("allUsers"));
    groupsOnly_ =
        new QRadioButton(QStringLiteral("Only allow users in the following groups to view this template:"), access);
    groupsOnly_->setObjectName(QStringLiteral("groupsOnly"));
    groups_ = new CAXMultiSelectDropdownDataMenu(access);
    groups_->setObjectName(QStringLiteral("groups"));
    groups_->SetMultiSelect(true);
    accessLayout->addWidget(allUsers_);
    accessLayout->addWidget(groupsOnly_);
    accessLayout->addWidget(groups_);
    layout->addWidget(access);
    // Each pair is a group of its own.
    auto* recipientGroup = new QButtonGroup(this);
    recipientGroup->addButton(single_);
    recipientGroup->addButton(multiple_);
    auto* accessGroup = new QButtonGroup(this);
    accessGroup->addButton(allUsers_);
    accessGroup->addButton(groupsOnly_);

    html_ = new QCheckBox(QStringLiteral("Send email in HTML format"), this);
    html_->setObjectName(QStringLiteral("html"));
    layout->addWidget(html_);
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
    AddOkCancelButtons(this, layout, &ok, &cancel);
    // The signal fires for setChecked() in Load() too, not just for clicks. FollowAccess() depends
    // on the current state alone, so the second call from the other button does no harm.
    connect(allUsers_, &QRadioButton::toggled, this, [this] { FollowAccess(); });
    connect(groupsOnly_, &QRadioButton::toggled, this, [this] { FollowAccess(); });
    resize(560, 600);
}

int CEditEmailTemplate::DoModal() {
    if (template_ == nullptr || lookup_ == nullptr) return 3;
    Load();
    // Holds the template as it was at the start of this run, not of the whole edit; OnEdit() keeps
    // the older state.
    snapshot_ = WireBytes(*template_);
    return RunModal();
}

void CEditEmailTemplate::Load() {
    const std::string name = TemplateText(template_->m_name);
    setWindowTitle(FromAnsi(add_ ? std::string("Add Email Template")
                                 : WithTerms(document_, ("Edit Email Template - " + name).c_str())));
    name_->setText(FromAnsi(name));
    description_->setText(FromAnsi(TemplateText(template_->m_description)));
    subject_->setText(FromAnsi(TemplateText(template_->m_subject)));
    body_->setPlainText(FromAnsi(TemplateText(template_->m_body)));
    (template_->m_multipleRecipients != 0 ? multiple_ : single_)->setChecked(true);
    (template_->m_allUsersCanView != 0 ? allUsers_ : groupsOnly_)->setChecked(true);
    html_->setChecked(template_->m_htmlFormat != 0);

    CAXDropdownData groups;
    lookup_->FillListDropdown(AXFourCC("ugrp"), &groups, -1, false, false, 0);
    // Load() runs again when the dialog is reopened after a duplicate name, so the previous
    // entries must go first; the field codes below are cleared for the same reason.
    groups_->Clear();
    groups_->FillFromDropdownData(&groups);
    // A template naming no groups gets just the user's own group ticked, as a proposal. With
    // groups 3 and 5 stored, those are ticked instead and the default is ignored; without a
    // default, as when viewing, an empty template shows no ticks.
    if (template_->m_viewerGroups.GetCount() == 0 && defaultGroup_ != -1) {
        groups_->SetAllChecks(false);
        groups_->SetCheckByRecordId(defaultGroup_, true);
    } else {
        for (int32_t i = 1; i <= template_->m_viewerGroups.GetCount(); ++i)
            groups_->SetCheckByRecordId(template_->m_viewerGroups.GetValueAt(i), true);
    }

    // The defect fields' codes, for reference while writing subject and body.
    fieldCodes_->clear();
    const CAXFieldDefinitionList* fields = lookup_->m_fieldDefinitions.list;
    for (int32_t i = 1; fields != nullptr && i <= fields->GetCount(); ++i) {
        const auto* field = dynamic_cast<const CAXFieldDefinition*>(fields->GetItem(i));
        // The test for an empty code must come before code.front() below, which is undefined on an
        // empty string.
        if (field == nullptr || field->m_EntityType != kRecordKindDefect || field->m_FieldCode.IsEmpty()) continue;
        std::string code = TemplateText(field->m_FieldCode);
        // Codes are shown in the form with percent signs: a code stored as "ABC" is listed as
        // "%ABC%", while one that already starts with "%" is taken as it is.
        if (code.front() != '%') code = "%" + code + "%";
        fieldCodes_->addItem(FromAnsi(code + " --- " + WithTerms(document_, TemplateText(field->m_LongName).c_str())));
    }

    // The group menu is not in this list because it depends on the access choice as well;
    // FollowAccess() sets it afterwards.
    for (QWidget* widget : std::initializer_list<QWidget*>{subject_, body_, name_, description_, single_, multiple_,
                                                           allUsers_, groupsOnly_, html_})
        widget->setEnabled(editable_);
    FollowAccess();
    name_->setFocus();
}

void CEditEmailTemplate::FollowAccess() {
    groups_->setEnabled(editable_ && groupsOnly_->isChecked());
}

void CEditEmailTemplate::Store(CEmailTemplate& into) const {
    into.m_subject.Assign(ToAnsi(subject_->text()).c_str());
    // The edit shows line ends as "\n"; a body is kept with "\r\n", as mail
    // carries it. A body left as shown keeps its stored bytes.
    QString body = body_->toPlainText();
    QString shown = FromAnsi(TemplateText(into.m_body));
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (body != shown) {
        body.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
        into.m_body.Assign(ToAnsi(body).c_str());
    }
    into.m_name.Assign(ToAnsi(name_->text()).c_str());
    into.m_description.Assign(ToAnsi(description_->text()).c_str());
    into.m_multipleRecipients = single_->isChecked() ? 0 : 1;
    into.m_htmlFormat = html_->isChecked() ? 1 : 0;
    into.m_allUsersCanView = allUsers_->isChecked() ? 1 : 0;
    // The groups count only while the template is limited to them; the one
    // ticked in advance for a template that names none is no change.
    if (!groupsOnly_->isChecked()) return;
    // The ticked groups replace the stored ones entirely. When all users may view the template,
    // the return above leaves its earlier groups in place.
    into.ClearIds();
    CAdvDynamicArray checked;
    groups_->GetCheckedIds(checked);
    for (int32_t i = 1; i <= checked.GetCount(); ++i) into.AddId(checked.GetValueAt(i));
}

void CEditEmailTemplate::accept() {
    // In a read-only dialog OK acts as Cancel, so nothing is stored.
    if (!editable_) {
        CHelpDialog::reject();
        return;
    }
    // Tested before Store(), so a missing name leaves the template untouched and the dialog open.
    if (name_->text().isEmpty()) {
        ShowWarning("The Email Template name is a required field.");
        return;
    }
    Store(*template_);
    // Only a real difference marks the template as changed; OK without edits leaves the mark
    // alone.
    if (WireBytes(*template_) != snapshot_) template_->SetChanged(true);
    CHelpDialog::accept();
}

void CEditEmailTemplate::reject() {
    if (!editable_) {
        CHelpDialog::reject();
        return;
    }
    // The entries go into a scratch copy, so the template is not altered while the user is still
    // being asked. The copy starts from the snapshot so that values this dialog does not show are
    // equal and only the user's edits can differ.
    CEmailTemplate entered;
    ReadWireBytes(entered, snapshot_);
    Store(entered);
    CancelAskingToSave(WireBytes(entered) != snapshot_, [this] { accept(); }, [this] {
        ReadWireBytes(*template_, snapshot_);
        CHelpDialog::reject();
    });
}

void RunEmailTemplates(CDBDoc* document) {
    CEditEmailTemplates dialog;
    dialog.SetDocument(document);
    // DoModal() itself turns away a null document, and its result is not needed here.
    dialog.DoModal();
}

}  // namespace ax::client
