/*
 * Edits the names a pick list offers, through one shared dialog body used both for a project's own
 * lists and for a custom pop-up field. Each derived dialog points list_ at the values, renumbers
 * them, calls Open and runs modally; the button handlers then change list_ in place, and Refresh
 * rebuilds shown_, whose indexes are the row numbers. A project list is fetched from the server
 * with a lock and sent back on OK if its bytes differ from a snapshot, while a pop-up list stays
 * with the caller. Two small dialogs ask for a replacement name and a sort direction.
 */
#include "client/config/value_list_dialogs.h"

#include <memory>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "client/config/config_texts.h"
#include "client/config/records/config_list_edit.h"
#include "client/shell/app/small_dialogs.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/document/document_dialogs.h"
#include "client/shell/document/term_tokens.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"
#include "model/display_settings.h"
#include "model/field_item_name.h"
#include "model/lookup.h"
#include "model/project_options.h"
#include "model/record_kinds.h"
#include "model/record_lock.h"
#include "model/relational_field.h"
#include "model/session_rights.h"

namespace ax::client {

namespace {

// Matters just for a field that is a parent and not a child: without this right Open hides the
// relationship box. A child field gets its question either way.
constexpr int32_t kFieldRelationshipRight = 105;

// The wording for one kind of list. The caption becomes the window title; the phrase ends the
// header sentence and, without its period, names the list for the edit lock; in item the %s gives
// way to Add or Edit. WithTerms fills in the percent tokens at display time.
struct ListTexts {
    int32_t code;
    const char* caption;
    const char* phrase;
    const char* item;
};
// The codes in this table are also the ones IsValueListAllowed accepts, so a new row opens the
// dialog for that list as well as giving it texts.
constexpr ListTexts kListTexts[] = {
    {AXFourCC("type"), "Setup %TYPE_L% Names", "%TYPE_L% names.", "%s %TYPE_L%"},
    {AXFourCC("prio"), "Setup %PRIO_L% Names", "%PRIO_L% names.", "%s %PRIO_L%"},
    {AXFourCC("prod"), "Setup %PROD_L% Names", "%PROD_L% names.", "%s %PROD_L%"},
    {AXFourCC("rpro"), "Setup %REPR_L% Names", "%REPR_L% names.", "%s %REPR_L%"},
    {AXFourCC("sevr"), "Setup %SEVR_L% Names", "%SEVR_L% names.", "%s %SEVR_L%"},
    {AXFourCC("comp"), "Setup %COMP_L% Names", "%COMP_L% names.", "%s %COMP_L%"},
    {AXFourCC("usta"), "Setup %DISP_L% Names", "%DISP_L% names.", "%s %DISP_L%"},
    {AXFourCC("vrsn"), "Setup %VERS_L% Names", "%VERS_L% names.", "%s %VERS_L%"},
    {AXFourCC("reso"), "Setup Closed Resolutions", "closed resolution names.", "%s Closed Resolution"},
    {AXFourCC("fres"), "Setup Fixed Resolutions", "fixed resolution names.", "%s Fixed Resolution"},
};
// The fallback of TextsOf for a code without a row. CSetupItemListDialog::DoModal turns such codes
// away before it needs any text.
constexpr ListTexts kOtherListTexts = {0, "Setup Item Names", "item names.", "%s Item"};

// The reference is to constant data of this file, so callers may hold on to it.
const ListTexts& TextsOf(int32_t listCode) {
    for (const ListTexts& texts : kListTexts)
        if (texts.code == listCode) return texts;
    return kOtherListTexts;
}

// InitTexts appends the phrase of the list, which brings the closing period; the space at the end
// is needed.
const char kHeaderStart[] = "Use this dialog to add, edit, delete, or re-order the ";
const char kChildText[] = "This is a child field in a field relationship.\r\nAssociate new child items being added with...";
const char kParentText[] = "This is a parent field in a field relationship.\r\nConfigure field relationships for any new "
                           "items being added from the Setup Field Relationships window.";

// Gives 0 when there is no document, no relationship list or no field number. Open reads 0 as "in
// no relationship" and hides the box.
int32_t RolesOf(CDBDoc* document, int32_t field) {
    CAXLookup* lookup = document != nullptr ? document->GetLookup() : nullptr;
    if (lookup == nullptr || lookup->m_relationships.list == nullptr || field == 0) return 0;
    return lookup->m_relationships.list->GetFieldRoles(field);
}

// A missing document or security record counts as not having the right.
bool HasRight(CDBDoc* document, int32_t right) {
    return document != nullptr && document->GetSecurity() != nullptr && document->GetSecurity()->HasRight(right);
}

// The user's "Warn me when values are changed due to field relationship rules".
bool WarnsOnRelationshipChange(CDBDoc* document) {
    // Without display settings the answer is no, and ConfirmDelete then lets the deletion go on
    // without a question.
    return document != nullptr && document->GetUserDisplaySettings() != nullptr &&
           document->GetUserDisplaySettings()->GetWarnOnRelationshipChange() != 0;
}

}  // namespace

// Both out pointers are written without a check, so neither may be null. The buttons belong to the
// button box and through it to the dialog; the caller must not delete them.
void AddOkCancelButtons(QDialog* dialog, QBoxLayout* layout, QPushButton** ok, QPushButton** cancel) {
    auto* buttons = new QDialogButtonBox(dialog);
    *ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    (*ok)->setObjectName(QStringLiteral("ok"));
    *cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    (*cancel)->setObjectName(QStringLiteral("cancel"));
    layout->addWidget(buttons);
    // QDialog::accept and reject are virtual, so a dialog that overrides them gets its own
    // versions called from here.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
}

bool IsValueListAllowed(int32_t listCode) {
    for (const ListTexts& texts : kListTexts)
        if (texts.code == listCode) return true;
    return false;
}

// ---------------------------------------------------------------- the shared body

CValueListDialogBase::CValueListDialogBase(QWidget* parent) : CHelpDialog(230, QStringLiteral("Setup"), parent) {
    auto* layout = new QVBoxLayout(this);
    header_ = new QLabel(this);
    header_->setObjectName(QStringLiteral("header"));
    header_->setWordWrap(true);
    layout->addWidget(header_);
    auto* middle = new QHBoxLayout();
    rows_ = new QListWidget(this);
    rows_->setObjectName(QStringLiteral("items"));
    middle->addWidget(rows_, 1);
    auto* side = new QVBoxLayout();
    // Makes one button of the side column. The name is the object name by which a button can be
    // found with findChild.
    auto button = [this, side](const char* name, const char* text) {
        auto* b = new QPushButton(QString::fromLatin1(text), this);
        b->setObjectName(QString::fromLatin1(name));
        // Push buttons in a dialog are auto-default unless told otherwise, and Enter would then
        // press the one with the focus instead of OK.
        b->setAutoDefault(false);
        side->addWidget(b);
        return b;
    };
    add_ = button("add", "&Add...");
    edit_ = button("edit", "&Edit...");
    delete_ = button("delete", "&Delete...");
    up_ = button("up", "Move &Up");
    down_ = button("down", "Move D&own");
    sort_ = button("sort", "&Sort...");
    side->addStretch(1);
    middle->addLayout(side);
    layout->addLayout(middle, 1);
    // Built in full for each dialog, because the roles of the field are not known until Open,
    // which hides what does not apply.
    relation_ = new QGroupBox(this);
    relation_->setObjectName(QStringLiteral("relationship"));
    auto* relationLayout = new QVBoxLayout(relation_);
    relationText_ = new QLabel(relation_);
    relationText_->setObjectName(QStringLiteral("relationshipText"));
    relationText_->setWordWrap(true);
    all_ = new QRadioButton(QStringLiteral("All of the parent menu items"), relation_);
    all_->setObjectName(QStringLiteral("associateAll"));
    none_ = new QRadioButton(QStringLiteral("None of the parent menu items"), relation_);
    none_->setObjectName(QStringLiteral("associateNone"));
    relationLayout->addWidget(relationText_);
    relationLayout->addWidget(all_);
    relationLayout->addWidget(none_);
    layout->addWidget(relation_);
    AddOkCancelButtons(this, layout, &ok_, &cancel_);
    connect(add_, &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(edit_, &QPushButton::clicked, this, [this] { OnEdit(); });
    connect(delete_, &QPushButton::clicked, this, [this] { OnDelete(); });
    connect(up_, &QPushButton::clicked, this, [this] { OnMove(-1); });
    connect(down_, &QPushButton::clicked, this, [this] { OnMove(1); });
    connect(sort_, &QPushButton::clicked, this, [this] { OnSort(); });
    connect(rows_, &QListWidget::currentRowChanged, this, [this] { UpdateButtons(); });
    // OnEdit itself does not ask MayEdit, so a double click has to go by the state of the Edit
    // button.
    connect(rows_, &QListWidget::itemDoubleClicked, this, [this] {
        if (!viewMode_ && edit_->isEnabled()) OnEdit();
    });
    setMinimumSize(420, 360);
}

int CValueListDialogBase::SelectedRow() const { return rows_->currentRow(); }

void CValueListDialogBase::SelectRow(int row) { rows_->setCurrentRow(row); }

// Fits the relationship box to the field's roles and fills the rows. A child field gets the
// question with the two radio buttons, whether or not it is a parent too; a field that is just a
// parent gets an explanation, if the user has the right; otherwise the box is hidden. list_ must
// be set before, since both the checked button and the rows come from it.
void CValueListDialogBase::Open(int32_t roles, bool relationshipRight, bool bothInParentPlace) {
    const bool parent = (roles & kFieldRoleParent) != 0;
    const bool child = (roles & kFieldRoleChild) != 0;
    if (child) {
        const char* both = bothInParentPlace
                               ? "This is both a parent && child field in a field relationship.\r\nAssociate new "
                                 "child items being added with..."
                               : "This is both a parent and a child field in a field relationship.\r\nAssociate new "
                                 "child items being added with...";
        relationText_->setText(FromAnsi(parent ? both : kChildText).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        (list_ != nullptr && list_->m_flag != 0 ? all_ : none_)->setChecked(true);
    } else if (parent && relationshipRight) {
        relationText_->setText(FromAnsi(kParentText).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        // There is nothing to choose for a parent. Hidden buttons also make StoreAssociation leave
        // m_flag alone.
        all_->hide();
        none_->hide();
    } else {
        relation_->hide();
    }
    Refresh(0);
}

// Rebuilds shown_ and the visible rows together, so that a row number is an index into shown_. It
// must follow each change of list_, or the handlers would work on outdated pointers. A select
// outside the rows falls back to the first one.
void CValueListDialogBase::Refresh(int select) {
    shown_ = list_ != nullptr ? ValueListRows(*list_) : std::vector<CFieldItemNameEditObj*>{};
    // Without the block, clearing and refilling could run UpdateButtons while the widget and
    // shown_ do not match yet.
    rows_->blockSignals(true);
    rows_->clear();
    for (CFieldItemNameEditObj* value : shown_) rows_->addItem(FromAnsi(value->m_Descriptor.GetCString()));
    rows_->blockSignals(false);
    if (!shown_.empty()) rows_->setCurrentRow(select >= 0 && select < static_cast<int>(shown_.size()) ? select : 0);
    else rows_->setFocus();
    // Called directly as well, because setCurrentRow sends no signal when the row does not change
    // and is not called at all for an empty list.
    UpdateButtons();
}

// In view mode it returns at once; otherwise selecting a row would enable again what SetViewMode
// has disabled.
void CValueListDialogBase::UpdateButtons() {
    if (viewMode_) return;
    const int row = SelectedRow();
    const int count = static_cast<int>(shown_.size());
    const CFieldItemNameEditObj* value = row >= 0 && row < count ? shown_[static_cast<size_t>(row)] : nullptr;
    up_->setEnabled(value != nullptr && row > 0);
    down_->setEnabled(value != nullptr && row < count - 1);
    edit_->setEnabled(value != nullptr && MayEdit(*value));
    // A record id of -1 marks a value added but not stored yet. It can be deleted even when stored
    // values cannot.
    delete_->setEnabled(value != nullptr && (MayDeleteStored() || value->m_recordId == -1));
    sort_->setEnabled(count >= 2);
}

// The visibility test limits this to fields that were asked the question. It holds only while the
// dialog is on screen, so accept and reject call this before they close it.
void CValueListDialogBase::StoreAssociation() {
    if (list_ != nullptr && all_->isVisible()) list_->m_flag = all_->isChecked() ? 1 : 0;
}

// Call it after Open, whose Refresh sets the buttons by the selected row. The list itself stays
// enabled, so the rows can still be browsed.
void CValueListDialogBase::SetViewMode() {
    viewMode_ = true;
    for (QWidget* w : {static_cast<QWidget*>(add_), static_cast<QWidget*>(edit_), static_cast<QWidget*>(delete_),
                       static_cast<QWidget*>(up_), static_cast<QWidget*>(down_), static_cast<QWidget*>(sort_),
                       static_cast<QWidget*>(all_), static_cast<QWidget*>(none_),
                       static_cast<QWidget*>(relationText_)})
        w->setEnabled(false);
    ok_->hide();
    // With the real OK hidden, this button closes the dialog and still ends in reject.
    cancel_->setText(QStringLiteral("OK"));
}

void CValueListDialogBase::OnAdd() {
    if (viewMode_ || list_ == nullptr) return;
    CAddEditNameDialog names(this);
    names.caption = ItemCaption(false);
    names.prompt = ItemPrompt();
    names.list = list_;
    names.SetHelpTopic(ItemHelpTopic(false));
    if (IsVersionList()) names.maxLength = 32;
    if (names.DoModal() != kIdOk) return;
    auto* value = new CFieldItemNameEditObj();
    value->m_Descriptor = names.name.c_str();
    // Orders count from 1: with four rows shown the new value gets order 5 and goes last.
    value->m_FieldOrder = static_cast<int32_t>(shown_.size()) + 1;
    list_->Add(value);
    Changed();
    // shown_ still has its old size when the argument is worked out, which is the index of the new
    // last row: 4 after four rows.
    Refresh(static_cast<int>(shown_.size()));
}

void CValueListDialogBase::OnEdit() {
    const int row = SelectedRow();
    if (viewMode_ || row < 0 || row >= static_cast<int>(shown_.size())) return;
    CFieldItemNameEditObj* value = shown_[static_cast<size_t>(row)];
    CAddEditNameDialog names(this);
    names.caption = ItemCaption(true);
    names.prompt = ItemPrompt();
    names.list = list_;
    names.editedItem = value;
    names.name = value->m_Descriptor.GetCString();
    names.SetHelpTopic(ItemHelpTopic(true));
    if (IsVersionList()) names.maxLength = 32;
    if (names.DoModal() != kIdOk) return;
    value->m_Descriptor = names.name.c_str();
    Changed();
    Refresh(row);
}

// Works in up to three steps: a confirmation for a value that is stored or in use, a choice of
// replacement for one in use, then the deletion. Cancelling either question leaves the list
// untouched. A new, unused value goes without any question.
void CValueListDialogBase::OnDelete() {
    const int row = SelectedRow();
    if (viewMode_ || list_ == nullptr || row < 0 || row >= static_cast<int>(shown_.size())) return;
    CFieldItemNameEditObj* value = shown_[static_cast<size_t>(row)];
    const bool storedOrUsed = value->m_recordId != -1 || value->m_inUse != 0;
    if (storedOrUsed && !ConfirmDelete(*value)) return;
    int32_t replacement = kReplacementNone;
    if (value->m_inUse != 0) {
        CReassignItemDialog reassign(this);
        reassign.list = list_;
        reassign.deletedName = value->m_Descriptor.GetCString();
        // With no lookup the re-assign dialog returns 3 without opening, and the value in use is
        // kept.
        reassign.lookup = document_ != nullptr ? document_->GetLookup() : nullptr;
        reassign.SetHelpTopic(ReassignHelpTopic());
        reassign.offerLeaveAsIs = IsVersionList();
        if (reassign.DoModal() != kIdOk) return;
        if (reassign.chosen != nullptr) {
            // The replacement is noted by its order in the list, since a new value has no record
            // id yet. For a project list, accept turns it into a record id in the copy it sends.
            replacement = reassign.chosen->m_FieldOrder;
            // The chosen name takes over the records of the deleted one, so deleting it later must
            // ask for a replacement in turn.
            reassign.chosen->m_inUse = 1;
        } else if (IsVersionList() && reassign.chosenIndex == 1) {
            // Index 0 and index 1 both come back with a null chosen; the index tells "<Leave as
            // is>" from "<not set>", which keeps kReplacementNone.
            replacement = kReplacementLeaveAsIs;
        }
    }
    DeleteValue(*list_, value, replacement);
    Changed();
    // shown_ still holds the deleted row here. Of three rows, deleting row 0 selects row 0 again,
    // the former row 1; deleting row 2 selects row 1. Deleting the sole row passes -1, which
    // Refresh handles.
    const int remaining = static_cast<int>(shown_.size()) - 1;
    Refresh(row < remaining ? row : row - 1);
}

// The step is -1 for up and 1 for down. Both ends are checked here too, so a move past the first
// or last row does nothing. The selection follows the moved value.
void CValueListDialogBase::OnMove(int step) {
    const int row = SelectedRow();
    const int other = row + step;
    const int count = static_cast<int>(shown_.size());
    if (viewMode_ || list_ == nullptr || row < 0 || row >= count || other < 0 || other >= count) return;
    SwapValues(*list_, *shown_[static_cast<size_t>(row)], *shown_[static_cast<size_t>(other)]);
    Changed();
    Refresh(other);
}

void CValueListDialogBase::OnSort() {
    if (viewMode_ || list_ == nullptr) return;
    CSortDialog sort(this);
    sort.SetHelpTopic(SortHelpTopic());
    if (sort.DoModal() != kIdOk || shown_.size() < 2) return;
    bool natural = false;
    // Natural order applies to version names alone, and then just when the project option asks for
    // it.
    if (IsVersionList() && document_ != nullptr && document_->GetDbOptionsRecord() != nullptr)
        natural = document_->GetDbOptionsRecord()->m_advancedVersionSort != 0;
    SortValues(*list_, sort.ascending, natural);
    Changed();
    Refresh(0);
}

// ---------------------------------------------------------------- a project list

CSetupItemListDialog::CSetupItemListDialog(QWidget* parent) : CValueListDialogBase(parent) {
    SetHelpTopic("Configure_values.html");
}

// The list from GetFieldItemNameEditList belongs to this dialog. list_ points to the same object
// and must not be deleted separately.
CSetupItemListDialog::~CSetupItemListDialog() { delete owned_; }

void CSetupItemListDialog::SetList(CDBDoc* document, int32_t listCode) {
    document_ = document;
    listCode_ = listCode;
}

bool CSetupItemListDialog::IsVersionList() const { return listCode_ == AXFourCC("vrsn"); }

std::string CSetupItemListDialog::ItemCaption(bool edit) const {
    std::string text = TextsOf(listCode_).item;
    // The placeholder is replaced first, so "%s %TYPE_L%" becomes "Edit %TYPE_L%" before the term
    // is filled in. Each item text must contain %s, or replace would throw.
    text.replace(text.find("%s"), 2, edit ? "Edit" : "Add");
    return WithTerms(document_, text.c_str());
}

std::string CSetupItemListDialog::ItemPrompt() const { return "Enter a unique name for this item."; }

std::string CSetupItemListDialog::ItemHelpTopic(bool edit) const {
    return edit ? "Edit_fieldvalue.html" : "Add_fieldvalue.html";
}

// While someone else uses the database, stored version names are fixed, but one added in this
// session can still be renamed. Other lists have no such limit.
bool CSetupItemListDialog::MayEdit(const CFieldItemNameEditObj& value) const {
    return !IsVersionList() || fullRights_ || value.m_recordId == -1;
}

// Returning true without a question is the usual case: the warning comes up just for a value in
// use, in a parent field, for a user who wants such warnings.
bool CSetupItemListDialog::ConfirmDelete(const CFieldItemNameEditObj& value) {
    CAXLookup* lookup = document_->GetLookup();
    const bool parent = lookup != nullptr && lookup->m_relationships.list != nullptr &&
                        lookup->m_relationships.list->IsParentField(document_->GetLookup()->PickListFieldNumber(listCode_));
    if (!parent || value.m_inUse == 0 || !WarnsOnRelationshipChange(document_)) return true;
    return MessageBoxWithTerms("This action may result in %DFLP_L% that do not follow the field relationship "
                               "rules. Do you wish to continue?",
                               kMbYesNo | kMbIconWarning) == kIdYes;
}

void CSetupItemListDialog::InitTexts() {
    const ListTexts& texts = TextsOf(listCode_);
    setWindowTitle(FromAnsi(WithTerms(document_, texts.caption)));
    std::string phrase = WithTerms(document_, texts.phrase);
    // Done after the terms are filled in, as it would change the letters of the tokens too. The
    // cast to unsigned char is required because tolower is undefined for negative values, which
    // ANSI letters above 127 can be.
    for (char& c : phrase) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    header_->setText(FromAnsi(kHeaderStart + phrase));
}

// Fetches the list with its lock, runs the dialog and releases the lock unless a save went
// through. The result 3 means the dialog was not shown: no document, a list code outside the
// table, or no list from the server.
int CSetupItemListDialog::DoModal() {
    if (document_ == nullptr || document_->GetLookup() == nullptr || !IsValueListAllowed(listCode_)) return 3;
    CRecordLock* rawLock = nullptr;
    bool full = false;
    owned_ = document_->GetFieldItemNameEditList(listCode_, &full, &rawLock, &stamp_);
    fullRights_ = full;
    if (!EditListReceived(*document_, owned_, rawLock, "Server failed to return list of items to edit.")) return 3;
    list_ = owned_;
    RenumberValueList(*list_);
    // Taken after the renumbering, so that new order numbers alone do not count as a change by the
    // user.
    snapshot_ = WireBytes(*list_);
    std::string what = WithTerms(document_, TextsOf(listCode_).phrase);
    if (!what.empty() && what.back() == '.') what.pop_back();
    // The callback asks the server for the list again but keeps just the lock that comes with it.
    // The fresh list is deleted, so the user's edits in list_ stay as they are.
    editLock_ = std::make_unique<EditLockAcrossResumption>(
        *document_, "the " + what, [this](std::unique_ptr<CRecordLock>* holder) {
            bool alone = false;
            CRecordLock* raw = nullptr;
            CFieldItemNameEditObjList* fresh = document_->GetFieldItemNameEditList(listCode_, &alone, &raw);
            holder->reset(raw);
            const bool given = fresh != nullptr;
            delete fresh;
            return given;
        });
    InitTexts();
    Open(RolesOf(document_, document_->GetLookup()->PickListFieldNumber(listCode_)), HasRight(document_, kFieldRelationshipRight), true);
    if (!fullRights_) {
        MessageBoxWithTerms(IsVersionList() ? "Someone else is currently using the database.\r\nYou will not be able "
                                              "to edit or delete any %VERS_LL% names."
                                            : "Someone else is currently using the database.\r\nYou will not be able "
                                              "to delete any items.",
                            kMbOk | kMbIconInformation);
    }
    const int result = RunModal();
    // Covers Cancel as well as OK on an unchanged list, where nothing was sent.
    if (!saved_) document_->UnlockItem(listCode_, 0);
    return result;
}

// The radio choice goes into the list before the comparison with the snapshot. An unchanged list
// closes without a request; if the lock does not allow saving or the server refuses, the method
// returns early and the dialog stays open with its edits.
void CSetupItemListDialog::accept() {
    StoreAssociation();
    if (list_ != nullptr && WireBytes(*list_) != snapshot_ && document_ != nullptr && owned_ != nullptr) {
        if (editLock_ != nullptr && !editLock_->MaySave()) return;
        // The server names replacements by record id; the dialog keeps its
        // own form, for a save that is refused leaves the dialog open.
        CFieldItemNameEditObjList sent(list_->m_recordKind, list_->m_contextValue);
        list_->CopyTo(sent, true);
        ReplacementsToRecordIds(sent);
        // The stamp is the one received with the list. After a refusal saved_ stays false, so a
        // later Cancel still unlocks the list.
        if (!document_->SaveFieldItemNameEditList(&sent, stamp_)) return;
        saved_ = true;
    }
    CValueListDialogBase::accept();
}

void CSetupItemListDialog::reject() {
    StoreAssociation();
    if (list_ == nullptr || WireBytes(*list_) == snapshot_) {
        CValueListDialogBase::reject();
        return;
    }
    // Saving from here takes the same path as OK, so a refused save leaves the dialog open in this
    // case too.
    AskToSaveChangesThen([this] { accept(); }, [this] { CValueListDialogBase::reject(); });
}

// ---------------------------------------------------------------- a custom pop-up field

CSetupCustomDropDownItems::CSetupCustomDropDownItems(QWidget* parent) : CValueListDialogBase(parent) {
    SetHelpTopic("Configure_values.html");
}

std::string CSetupCustomDropDownItems::ItemCaption(bool edit) const {
    return edit ? "Edit Pop-up Menu Item" : "Add Pop-up Menu Item";
}

// Edits the caller's list directly and sends nothing to the server. The caller sets the public
// fields first; a document is required only with a field number, as the helpers used here accept a
// null one.
int CSetupCustomDropDownItems::DoModal() {
    if (list == nullptr || (fieldNumber != 0 && document == nullptr)) return 3;
    list_ = list;
    document_ = document;
    RenumberValueList(*list_);
    setWindowTitle(mode == 2 ? QStringLiteral("View Custom Pop-up Menu") : QStringLiteral("Setup Custom Pop-up Menu"));
    header_->setText(QStringLiteral(
        "Use this dialog to add, edit, delete, or re-order the custom pop-up menu items."));
    CAXLookup* lookup = document != nullptr ? document->GetLookup() : nullptr;
    // Roles are looked up for a field that has a number, is no version pop-up and lives in a
    // project with at least one relationship. In any other case 0 goes to Open and the box stays
    // hidden.
    const bool asked = fieldNumber != 0 && !versionPopup && lookup != nullptr &&
                       lookup->m_relationships.list != nullptr && lookup->m_relationships.list->GetCount() > 0;
    Open(asked ? RolesOf(document, fieldNumber) : 0, HasRight(document, kFieldRelationshipRight), false);
    if (mode == 2) {
        SetViewMode();
    } else if (!fullRights) {
        ShowMessage("Someone else is currently using the database.\r\nYou will not be able to delete any existing "
                    "items.",
                    kMbOk | kMbIconInformation);
    } else if (windowsOpen) {
        MessageBoxWithTerms("You currently have %DFLS_L% view/edit windows open. \r\nYou will not be able to delete "
                            "any existing items.",
                            kMbOk | kMbIconInformation);
    }
    return RunModal();
}

void CSetupCustomDropDownItems::accept() {
    // A viewed list must not come back as accepted, so an accept ends as a reject, before m_flag
    // could be written.
    if (mode == 2) {
        CValueListDialogBase::reject();
        return;
    }
    StoreAssociation();
    CValueListDialogBase::accept();
}

// The question comes up just after a change and outside view mode; any answer but Yes keeps the
// dialog open.
void CSetupCustomDropDownItems::reject() {
    if (mode != 2 && changed &&
        ShowMessage("You have made changes to the pop-up menu items, do you really want to cancel?",
                    kMbYesNo | kMbIconQuestion) != kIdYes)
        return;
    CValueListDialogBase::reject();
}

// ---------------------------------------------------------------- re-assign

CReassignItemDialog::CReassignItemDialog(QWidget* parent)
    : CHelpDialog(231, QStringLiteral("Re-Assign Name"), parent) {
    auto* layout = new QVBoxLayout(this);
    text_ = new QLabel(this);
    text_->setObjectName(QStringLiteral("explanation"));
    text_->setWordWrap(true);
    layout->addWidget(text_);
    choices_ = new QComboBox(this);
    choices_->setObjectName(QStringLiteral("choices"));
    layout->addWidget(choices_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    setMinimumWidth(360);
}

// Offers the remaining names as replacements. entries_ runs parallel to the combo box, with null
// for the entries that are not names, so each addItem needs its push_back. chosen and chosenIndex
// are set on OK alone.
int CReassignItemDialog::DoModal() {
    if (list == nullptr || lookup == nullptr) return 3;
    CAXString text("One or more %DFLP_L% use this field name.  Ambrix Pro will change these %DFLP_L% to use the "
                   "field name you choose from the pop-up menu.");
    SubstituteTermTokens(lookup, text);
    text_->setText(FromAnsi(text.GetCString()));
    entries_.clear();
    choices_->clear();
    choices_->addItem(QStringLiteral("<not set>"));
    entries_.push_back(nullptr);
    if (offerLeaveAsIs) {
        choices_->addItem(QStringLiteral("<Leave as is>"));
        entries_.push_back(nullptr);
    }
    for (CFieldItemNameEditObj* value : ValueListRows(*list)) {
        // The value being deleted is still in the list at this point and must not be offered as
        // its own replacement. It is recognised by its name.
        if (deletedName == value->m_Descriptor.GetCString()) continue;
        choices_->addItem(FromAnsi(value->m_Descriptor.GetCString()));
        entries_.push_back(value);
    }
    choices_->setCurrentIndex(0);
    const int result = RunModal();
    if (result == kIdOk) {
        chosenIndex = choices_->currentIndex();
        chosen = chosenIndex >= 0 ? entries_[static_cast<size_t>(chosenIndex)] : nullptr;
    }
    return result;
}

// ---------------------------------------------------------------- sort

CSortDialog::CSortDialog(QWidget* parent) : CHelpDialog(316, QStringLiteral("Sort Confirmation"), parent) {
    auto* layout = new QVBoxLayout(this);
    ascending_ = new QRadioButton(QStringLiteral("Ascending (A-Z)"), this);
    ascending_->setObjectName(QStringLiteral("ascending"));
    auto* descending = new QRadioButton(QStringLiteral("Descending (Z-A)"), this);
    descending->setObjectName(QStringLiteral("descending"));
    layout->addWidget(ascending_);
    layout->addWidget(descending);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Starts from ascending on each run. The field is written after Cancel as well, so callers must
// check the result before they use it.
int CSortDialog::DoModal() {
    ascending_->setChecked(true);
    const int result = RunModal();
    ascending = ascending_->isChecked();
    return result;
}

// The result is dropped, since the dialog saves and unlocks by itself; the fetched list is freed
// when it goes out of scope.
void RunValueListSetup(CDBDoc* document, int32_t listCode) {
    CSetupItemListDialog dialog;
    dialog.SetList(document, listCode);
    dialog.DoModal();
}

}  // namespace ax::client
