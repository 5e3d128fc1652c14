/*
 * Implements three modal dialogs that edit one in-memory list of parent and child field pairs and
 * write it back as a whole. The list dialog loads the records with their lock and stamp, and opens
 * the other two on top of itself: one picks a pair of fields, the next edits that pair's rules.
 * Both work on objects the caller owns, so Init must come before DoModal, and a missing argument
 * ends DoModal with 3. Changes are found by comparing serialized bytes with a snapshot taken
 * before editing. Nothing reaches the server until the list dialog is accepted.
 */
#include "client/config/relationship_dialogs.h"

#include <algorithm>

#include <vector>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "client/config/config_texts.h"
#include "client/config/records/config_list_edit.h"
#include "client/config/records/relationship_edit.h"
#include "client/config/value_list_dialogs.h"
#include "client/shell/controls/basic_controls.h"
#include "client/shell/controls/check_controls.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/document/document_dialogs.h"
#include "client/shell/framework/commands.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"
#include "foundation/values/ax_dropdown.h"
#include "model/lookup.h"
#include "model/record_kinds.h"
#include "model/record_lock.h"
#include "model/relational_field.h"

namespace ax::client {

namespace {

constexpr char kRelationshipHelp[] = "Add_relationship.html";

// Without a lookup the name comes back empty, so a row or heading can still be drawn.
QString RelationFieldName(CAXLookup* lookup, int32_t field) {
    CAXString name;
    if (lookup != nullptr) lookup->GetFieldName(AXFourCC("dfct"), field, name, true);
    return FromAnsi(name.GetCString());
}

QPushButton* RelationButton(QWidget* parent, int id, const char* text) {
    auto* button = Named(new QPushButton(QString::fromLatin1(text), parent), id);
    // Qt makes push buttons in a dialog auto-default, so Enter could press Add or Delete instead
    // of OK; this keeps them out of that choice.
    button->setAutoDefault(false);
    return button;
}

// Dropdown entries count from 1. Each id travels as the item's data, which is what the dialogs
// read back through currentData, so the row number never stands for a field.
void FillRelationCombo(QComboBox* combo, const CAXDropdownData& data) {
    combo->clear();
    for (int32_t i = 1; i <= data.GetCount(); ++i) {
        int32_t id = 0;
        CAXString text;
        data.GetAt(i, &id, &text);
        combo->addItem(FromAnsi(text.GetCString()), id);
    }
    if (combo->count() > 0) combo->setCurrentIndex(0);
}

}  // namespace

// ---------------------------------------------------------------- the list

CFieldRelationshipsDlg::CFieldRelationshipsDlg(QWidget* parent)
    : CHelpDialog(349, QStringLiteral("Field Relationship Selection"), parent) {
    SetHelpTopic(kRelationshipHelp);
    auto* layout = new QVBoxLayout(this);
    auto* middle = new QHBoxLayout();
    rows_ = Named(new QTreeWidget(this), 2107);
    rows_->setRootIsDecorated(false);
    rows_->setColumnCount(2);
    rows_->setHeaderLabels({QStringLiteral("Parent Field"), QStringLiteral("Child Field")});
    rows_->setSelectionMode(QAbstractItemView::SingleSelection);
    middle->addWidget(rows_, 1);
    auto* side = new QVBoxLayout();
    add_ = RelationButton(this, 2108, "&Add...");
    edit_ = RelationButton(this, 2109, "&Edit...");
    delete_ = RelationButton(this, 2110, "&Delete");
    side->addWidget(add_);
    side->addWidget(edit_);
    side->addWidget(delete_);
    side->addStretch(1);
    middle->addLayout(side);
    layout->addLayout(middle, 1);
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
    AddOkCancelButtons(this, layout, &ok, &cancel);
    connect(add_, &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(edit_, &QPushButton::clicked, this, [this] { OnEdit(); });
    connect(delete_, &QPushButton::clicked, this, [this] { OnDelete(); });
    connect(rows_, &QTreeWidget::currentItemChanged, this, [this] { UpdateButtons(); });
    // Double click goes through the Edit button's state, so both ways of editing obey the rule in
    // UpdateButtons.
    connect(rows_, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (edit_->isEnabled()) OnEdit();
    });
    resize(460, 300);
}

CFieldRelationshipsDlg::~CFieldRelationshipsDlg() = default;

void CFieldRelationshipsDlg::SetDocument(CDBDoc* document) {
    document_ = document;
    lookup_ = document != nullptr ? document->GetLookup() : nullptr;
}

// Loads, runs and unlocks in one pass. The snapshot is taken before the first Refill and before
// any editing, because accept and reject measure changes against it.
int CFieldRelationshipsDlg::DoModal() {
    if (document_ == nullptr || lookup_ == nullptr) return 3;
    CRecordLock* rawLock = nullptr;
    list_.reset(document_->GetFieldRelationships(&rawLock, &stamp_));
    if (!EditListReceived(*document_, list_.get(), rawLock, "Server failed to return list of field relationships.")) {
        list_.reset();
        return 3;
    }
    snapshot_ = WireBytes(*list_);
    // The callback asks for the list again only to obtain a new lock, which it hands over through
    // the holder. The fresh list is dropped, so the user's edits in list_ survive, and stamp_
    // keeps the value of the first load. A null list reports failure.
    editLock_ = std::make_unique<EditLockAcrossResumption>(
        *document_, "the field relationships", [this](std::unique_ptr<CRecordLock>* holder) {
            CRecordLock* raw = nullptr;
            std::unique_ptr<CRelationalFieldRecordList> fresh(document_->GetFieldRelationships(&raw));
            holder->reset(raw);
            return fresh != nullptr;
        });
    Refill(0);
    const int result = RunModal();
    // saved_ is set only by a successful save, so this also unlocks after OK on an unchanged list,
    // not just after a cancel.
    if (!saved_) document_->UnlockItem(AXFourCC("fldr"), 0);
    return result;
}

void CFieldRelationshipsDlg::accept() {
    // An unchanged list skips both the lock check and the save and simply closes. The order
    // matters for a changed one: MaySave is asked before anything is sent, and either refusal
    // returns with the dialog still open and saved_ still false.
    if (list_ != nullptr && document_ != nullptr && WireBytes(*list_) != snapshot_) {
        if (editLock_ != nullptr && !editLock_->MaySave()) return;
        // A refused save was told; the relationships stay in the dialog.
        if (!document_->SaveFieldRelationships(list_.get(), stamp_)) return;
        saved_ = true;
    }
    CHelpDialog::accept();
}

void CFieldRelationshipsDlg::SizeFirstColumn() {
    // A list not shown yet has no width to halve: its heading still shows whole.
    rows_->header()->resizeSection(0, std::max(rows_->viewport()->width() / 2, rows_->header()->sectionSizeHint(0)));
    WidenColumnsToTexts(rows_);
}

void CFieldRelationshipsDlg::showEvent(QShowEvent* event) {
    // The base class runs first; only a shown list has a real viewport width to halve.
    CHelpDialog::showEvent(event);
    SizeFirstColumn();
}

// Rebuilds the rows from list_ and selects the row numbered select, or the first one when that
// number is out of range. An empty list ends with no selection.
void CFieldRelationshipsDlg::Refill(int select) {
    // Clearing and selecting would fire currentItemChanged and run UpdateButtons on a half-built
    // list. It is called once at the end instead.
    rows_->blockSignals(true);
    rows_->clear();
    for (int32_t i = 1; list_ != nullptr && i <= list_->GetCount(); ++i) {
        const CRelationalFieldRecord* relation = list_->GetRecord(i);
        if (relation == nullptr || relation->IsDeleted()) continue;
        auto* row = new QTreeWidgetItem(rows_);
        row->setText(0, RelationFieldName(lookup_, relation->m_parentFieldId));
        row->setText(1, RelationFieldName(lookup_, relation->m_childFieldId));
        // Skipped records make row numbers and list positions differ, so the 1-based position is
        // kept in the row. With three records and the second deleted, rows 0 and 1 carry 1 and 3.
        // Any change to the list's order or size needs a Refill before Selected is used again.
        row->setData(0, Qt::UserRole, i);
    }
    SizeFirstColumn();
    const int count = rows_->topLevelItemCount();
    if (count > 0) rows_->setCurrentItem(rows_->topLevelItem(select >= 0 && select < count ? select : 0));
    rows_->blockSignals(false);
    UpdateButtons();
}

void CFieldRelationshipsDlg::UpdateButtons() {
    const int count = rows_->topLevelItemCount();
    // Add turns off once the rows shown reach the maximum the lookup allows; deleted records are
    // not counted, as Refill leaves them out.
    add_->setEnabled(lookup_ != nullptr && count != MaxRelationships(*lookup_));
    const bool selected = count > 0 && rows_->currentItem() != nullptr;
    edit_->setEnabled(selected);
    delete_->setEnabled(selected);
}

CRelationalFieldRecord* CFieldRelationshipsDlg::Selected() const {
    const QTreeWidgetItem* row = rows_->currentItem();
    if (row == nullptr || list_ == nullptr) return nullptr;
    return list_->GetRecord(row->data(0, Qt::UserRole).toInt());
}

// Runs the two dialogs in turn, and cancelling either adds nothing. The new record belongs to the
// unique_ptr until AddRecord accepts it; only then is it released to the list, so a refused or
// cancelled record is freed here.
void CFieldRelationshipsDlg::OnAdd() {
    CAddFieldRelationshipDlg choose(this);
    choose.Init(lookup_, list_.get());
    if (choose.DoModal() != kIdOk) return;
    auto relation = std::make_unique<CRelationalFieldRecord>();
    relation->m_parentFieldId = choose.parentFieldId;
    relation->m_childFieldId = choose.childFieldId;
    CRelateParentChildRecordsDlg values(this);
    values.Init(lookup_, relation.get());
    if (values.DoModal() != kIdOk) return;
    if (list_->AddRecord(relation.get())) relation.release();
    Refill(0);
}

void CFieldRelationshipsDlg::OnEdit() {
    CRelationalFieldRecord* relation = Selected();
    if (relation == nullptr) return;
    CRelateParentChildRecordsDlg values(this);
    values.Init(lookup_, relation);
    // The dialog edits the record in place and restores it on cancel, so the result is not needed.
    // The rows show only field names, which this dialog cannot change, so no Refill follows.
    values.DoModal();
}

void CFieldRelationshipsDlg::OnDelete() {
    CRelationalFieldRecord* relation = Selected();
    if (relation == nullptr) return;
    const int row = rows_->indexOfTopLevelItem(rows_->currentItem());
    // A record with id -1 is removed without a question. For others the second button, No, is the
    // default, and any answer but Yes keeps the record.
    if (relation->m_recordId != -1 &&
        ShowMessage("Are you sure you want to delete the specified field relationship? There is no undo available.",
                    kMbYesNo | kMbIconInformation | kMbDefButton2) != kIdYes)
        return;
    list_->DeleteRecord(relation);
    // Worked out before Refill, while the old row count still stands. Deleting row 2 of three
    // selects row 1; deleting row 0 of three selects row 0 again, now the following record.
    const bool wasLast = row == rows_->topLevelItemCount() - 1;
    Refill(wasLast && row > 0 ? row - 1 : row);
}

void CFieldRelationshipsDlg::reject() {
    if (list_ == nullptr || WireBytes(*list_) == snapshot_) {
        CHelpDialog::reject();
        return;
    }
    // Choosing to save goes through this dialog's own accept, so a refused save leaves the dialog
    // open just as it does after OK.
    AskToSaveChangesThen([this] { accept(); }, [this] { CHelpDialog::reject(); });
}

// ---------------------------------------------------------------- choosing the fields

CAddFieldRelationshipDlg::CAddFieldRelationshipDlg(QWidget* parent)
    : CHelpDialog(350, QStringLiteral("Setup Parent-Child Relationship"), parent) {
    SetHelpTopic(kRelationshipHelp);
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout();
    parents_ = Named(new QComboBox(this), 1022);
    children_ = Named(new QComboBox(this), 1023);
    auto* parentLabel = new QLabel(QStringLiteral("&Parent field:"), this);
    parentLabel->setBuddy(parents_);
    auto* childLabel = new QLabel(QStringLiteral("&Child field:"), this);
    childLabel->setBuddy(children_);
    grid->addWidget(parentLabel, 0, 0);
    grid->addWidget(parents_, 0, 1);
    grid->addWidget(childLabel, 1, 0);
    grid->addWidget(children_, 1, 1);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    QPushButton* cancel = nullptr;
    AddOkCancelButtons(this, layout, &ok_, &cancel);
    connect(parents_, &QComboBox::currentIndexChanged, this, [this] { FillChildren(); });
    resize(360, 120);
}

void CAddFieldRelationshipDlg::Init(CAXLookup* lookup, CRelationalFieldRecordList* list) {
    lookup_ = lookup;
    list_ = list;
}

int CAddFieldRelationshipDlg::DoModal() {
    if (lookup_ == nullptr || list_ == nullptr) return 3;
    CAXDropdownData parents;
    FillRelationshipParents(*lookup_, parents);
    // Adding the first item to an empty combo box already changes its index. Blocking the signal
    // avoids filling the children from an unfinished parent list; FillChildren then runs once.
    parents_->blockSignals(true);
    FillRelationCombo(parents_, parents);
    parents_->blockSignals(false);
    FillChildren();
    return RunModal();
}

// Runs again for each newly chosen parent, since the candidates depend on it and on the
// relationships already in the list. With no candidates, the child box and OK are both disabled.
void CAddFieldRelationshipDlg::FillChildren() {
    CAXDropdownData children;
    if (lookup_ != nullptr && list_ != nullptr && parents_->currentIndex() >= 0)
        FillChildCandidates(*lookup_, *list_, parents_->currentData().toInt(), children);
    FillRelationCombo(children_, children);
    children_->setEnabled(children_->count() > 0);
    ok_->setEnabled(children_->count() > 0);
}

void CAddFieldRelationshipDlg::accept() {
    // Guards calls that do not come from the OK button. The public ids are written only here, so
    // they stay 0 after a cancel.
    if (parents_->currentIndex() < 0 || children_->currentIndex() < 0) return;
    parentFieldId = parents_->currentData().toInt();
    childFieldId = children_->currentData().toInt();
    CHelpDialog::accept();
}

// ---------------------------------------------------------------- enabling child values

CRelateParentChildRecordsDlg::CRelateParentChildRecordsDlg(QWidget* parent)
    : CHelpDialog(351, QStringLiteral("Setup Field Relationships"), parent) {
    SetHelpTopic(kRelationshipHelp);
    auto* layout = new QVBoxLayout(this);
    auto* columns = new QGridLayout();
    parentName_ = Named(new QLineEdit(this), 1629);
    parentName_->setReadOnly(true);
    childName_ = Named(new QLineEdit(this), 1018);
    childName_->setReadOnly(true);
    // Control ids are unique only within one dialog: 2109 is the Edit button in the list dialog
    // and the parent values here.
    parentValues_ = Named(new QListWidget(this), 2109);
    childValues_ = Named(new CCheckableItemList(this), 1002);
    columns->addWidget(parentName_, 0, 0);
    columns->addWidget(childName_, 0, 1);
    columns->addWidget(parentValues_, 1, 0);
    columns->addWidget(childValues_, 1, 1);
    auto* marks = new QHBoxLayout();
    QPushButton* enableAll = RelationButton(this, 2110, "Enable All");
    QPushButton* disableAll = RelationButton(this, 1435, "Disable All");
    marks->addStretch(1);
    marks->addWidget(enableAll);
    marks->addWidget(disableAll);
    columns->addLayout(marks, 2, 1);
    layout->addWidget(new QLabel(QStringLiteral("Select a parent value, then tick the child values it enables."), this));
    layout->addLayout(columns, 1);
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
    AddOkCancelButtons(this, layout, &ok, &cancel);
    connect(enableAll, &QPushButton::clicked, childValues_, [this] { childValues_->CheckAll(); });
    connect(disableAll, &QPushButton::clicked, childValues_, [this] { childValues_->UncheckAll(); });
    connect(parentValues_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row < 0) return;
        // Must come before currentParentValue_ moves on: the ticks still on screen belong to the
        // previous parent value, and would otherwise be stored under the new one.
        CommitMarks();
        currentParentValue_ = parentValues_->item(row)->data(Qt::UserRole).toInt();
        ShowMarks();
    });
    resize(480, 340);
}

void CRelateParentChildRecordsDlg::Init(CAXLookup* lookup, CRelationalFieldRecord* relation) {
    lookup_ = lookup;
    relation_ = relation;
}

// Edits relation_ directly while the dialog runs, so the bytes taken at the start are the only way
// back if the user cancels.
int CRelateParentChildRecordsDlg::DoModal() {
    if (lookup_ == nullptr || relation_ == nullptr) return 3;
    parentName_->setText(QStringLiteral("Parent: ") + RelationFieldName(lookup_, relation_->m_parentFieldId));
    childName_->setText(QStringLiteral("Child: ") + RelationFieldName(lookup_, relation_->m_childFieldId));
    snapshot_ = WireBytes(*relation_);
    CAXDropdownData parents;
    // The parent's values start with the not-set entry, id 0, so a rule can also cover records
    // without a parent value. The child's values are requested without that entry.
    lookup_->FillFieldValues(&parents, relation_->m_parentFieldId, true);
    // With signals on, selecting the first row would call CommitMarks before ShowMarks has loaded
    // the ticks, overwriting a stored rule with marks the user never made.
    parentValues_->blockSignals(true);
    for (int32_t i = 1; i <= parents.GetCount(); ++i) {
        int32_t id = 0;
        CAXString text;
        parents.GetAt(i, &id, &text);
        auto* item = new QListWidgetItem(FromAnsi(text.GetCString()), parentValues_);
        item->setData(Qt::UserRole, id);
    }
    CAXDropdownData children;
    lookup_->FillFieldValues(&children, relation_->m_childFieldId, false);
    childValues_->FillFromDropdownData(&children, true, false);
    if (parentValues_->count() > 0) {
        parentValues_->setCurrentRow(0);
        currentParentValue_ = parentValues_->item(0)->data(Qt::UserRole).toInt();
    }
    parentValues_->blockSignals(false);
    ShowMarks();
    const int result = RunModal();
    if (result == kIdOk) {
        relation_->SetChanged(true);
    } else {
        // Switching between parent values has already written marks into the record, so its rules
        // are cleared before the snapshot is read back.
        relation_->DeleteAllRules();
        ReadWireBytes(*relation_, snapshot_);
    }
    return result;
}

// A rule holds the child values that are disabled, so everything is ticked first and the rule's
// values are then unticked. A parent value with no rule therefore enables every child value.
void CRelateParentChildRecordsDlg::ShowMarks() {
    childValues_->CheckAll();
    if (const CParentChildRule* rule = relation_->FindRuleForParentValue(currentParentValue_)) {
        for (int32_t position = 1; position <= childValues_->GetCount(); ++position)
            if (rule->Contains(childValues_->GetItemId(position))) childValues_->SetItemChecked(position, false);
    }
    childValues_->viewport()->update();
}

// The reverse of ShowMarks: gathers the unticked ids for the current parent value. With children
// 11, 12 and 13 and only 11 ticked, it stores 12 and 13. Without parent values it stores nothing,
// as currentParentValue_ would name no real entry.
void CRelateParentChildRecordsDlg::CommitMarks() {
    if (parentValues_->count() == 0) return;
    std::vector<int32_t> unticked;
    for (int32_t position = 1; position <= childValues_->GetCount(); ++position)
        if (!childValues_->IsItemChecked(position)) unticked.push_back(childValues_->GetItemId(position));
    SetDisabledChildValues(*relation_, currentParentValue_, unticked);
}

void CRelateParentChildRecordsDlg::accept() {
    // The marks of the last selected parent value have not been stored by a row change, so they
    // are written before closing.
    CommitMarks();
    CHelpDialog::accept();
}

void CRelateParentChildRecordsDlg::reject() {
    // Committed first so that the comparison also sees the ticks on screen. If the user then
    // chooses to save, the base accept is enough; if not, DoModal restores the record.
    CommitMarks();
    if (WireBytes(*relation_) == snapshot_) {
        CHelpDialog::reject();
        return;
    }
    AskToSaveChangesThen([this] { CHelpDialog::accept(); }, [this] { CHelpDialog::reject(); });
}

// ----------------------------------------------------------------

void RunFieldRelationships(CDBDoc* document) {
    CFieldRelationshipsDlg dialog;
    dialog.SetDocument(document);
    dialog.DoModal();
}

}  // namespace ax::client
