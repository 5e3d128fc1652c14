/*
 * Lets a user set, one field group at a time, which fields are required and which default value
 * they get. DoModal obtains a locked edit list from the document, Open records its bytes and fills
 * the group box, and BuildRows makes a row for each editable field of the chosen group. A row
 * keeps its changes to itself until CommitRows copies them into the list, so that has to happen
 * before rows are deleted or the list is compared. Whether there is anything to save is decided by
 * comparing the list's bytes with those recorded at the start.
 */
#include "client/config/required_fields_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include "client/config/config_texts.h"
#include "client/config/records/config_list_edit.h"
#include "client/config/value_list_dialogs.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/document/document_dialogs.h"
#include "client/shell/framework/commands.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"
#include "foundation/values/ax_dropdown.h"
#include "model/field_definition.h"
#include "model/lookup.h"
#include "model/record_kinds.h"
#include "model/record_lock.h"
#include "model/workflow.h"

namespace ax::client {

namespace {

constexpr int32_t kRequiredKind = AXFourCC("dfct");
// The width the label column takes in every row and in the headings.
constexpr int kRequiredLabelWidth = 200;

// Packs the entity into the high 16 bits and the field into the low 16: entity 2 with field 5
// gives 0x20005. The mask keeps the sign bits of a negative field id out of the entity half.
// CanBeRequired takes the number apart the same way.
int32_t RequiredRowFieldId(const CAXFieldDefinition& definition) {
    return (definition.m_EntityRID << 16) | (static_cast<int32_t>(definition.m_FieldID) & 0xFFFF);
}

// Gives null for a missing list as well as for an unknown field, so callers test the result before
// using it.
CAXFieldDefinition* RequiredDefinitionOf(CAXFieldDefinitionListEditObj* list, int32_t fieldId) {
    return list != nullptr ? list->FindPacked(kRequiredKind, fieldId) : nullptr;
}

}  // namespace

// ---------------------------------------------------------------- a row

CReqDefectFieldRow::CReqDefectFieldRow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("314"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    label_ = Named(new QLabel(this), 1632);
    label_->setFixedWidth(kRequiredLabelWidth);
    requiredBox_ = Named(new QCheckBox(this), 1019);
    default_ = Named(new QComboBox(this), 1022);
    layout->addWidget(label_);
    layout->addWidget(requiredBox_);
    layout->addWidget(default_, 1);
    // User changes go into the row's members at once, and CommitTo reads only those, not the
    // controls.
    connect(requiredBox_, &QCheckBox::toggled, this, [this](bool on) { required_ = on ? 1 : 0; });
    connect(default_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Index -1 means nothing is selected; the stored value is then kept.
        if (index >= 0) defaultValue_ = default_->itemData(index).toInt();
    });
}

// lookup_ and fieldId_ are set first because CanBeRequired and the list of choices below depend on
// them.
void CReqDefectFieldRow::Init(const std::string& label, const CAXFieldDefinition& definition, CAXLookup* lookup) {
    lookup_ = lookup;
    fieldId_ = RequiredRowFieldId(definition);
    required_ = definition.m_Required;
    defaultEnabled_ = definition.m_AllowDeflt;
    defaultValue_ = definition.m_DefaultVal;
    // This changes the stored value and not just the display, so CommitTo writes 0 back for such a
    // field.
    if (defaultValue_ == -1 && definition.m_FieldType == kFieldTypePopup) defaultValue_ = 0;
    label_->setText(FromAnsi(label.c_str()));
    // A check box with no default chosen is left unchecked: its row shows so
    // (and keeps the value until the user picks one).
    const int32_t value =
        defaultValue_ == kNoDefaultChosen && definition.m_FieldType == kFieldTypeCheckBox ? 0 : defaultValue_;
    // Signals are blocked so that filling the box does not run the handler, which would replace
    // the stored flag with a plain 0 or 1.
    requiredBox_->blockSignals(true);
    requiredBox_->setChecked(required_ != 0);
    requiredBox_->setEnabled(CanBeRequired(fieldId_));
    requiredBox_->blockSignals(false);
    CAXDropdownData choices;
    if (lookup_ != nullptr) lookup_->FillDefaultValueChoices(kRequiredKind, fieldId_, choices);
    // The first item added to an empty combo box becomes current. Unblocked, that signal would
    // overwrite defaultValue_ with the id of the first choice.
    default_->blockSignals(true);
    default_->clear();
    for (int32_t i = 1; i <= choices.GetCount(); ++i) {
        int32_t id = 0;
        CAXString text;
        choices.GetAt(i, &id, &text);
        default_->addItem(FromAnsi(text.GetCString()), id);
    }
    // A value that is not among the choices gives index -1: the box shows blank and defaultValue_
    // stays as it was.
    default_->setCurrentIndex(default_->findData(value));
    default_->setEnabled(defaultEnabled_ != 0);
    default_->blockSignals(false);
}

bool CReqDefectFieldRow::CanBeRequired(int32_t fieldId) const {
    const CAXFieldDefinition* definition =
        lookup_ != nullptr ? lookup_->GetFieldDefinition(kRequiredKind, fieldId) : nullptr;
    // A field the lookup does not know is not restricted.
    if (definition == nullptr) return true;
    if (definition->m_FieldType == kFieldTypeCheckBox) return false;
    const int32_t part = fieldId & 0xFFFF;
    // A nonzero high half means the field belongs to an entity such as an event; there the date
    // and the resulting state cannot be made required.
    if ((fieldId >> 16) != 0 && (part == CEventDefinition::kPartDate || part == CEventDefinition::kPartResultingState))
        return false;
    return true;
}

// The default's permission goes back as Init read it, as the row has no control for it.
void CReqDefectFieldRow::CommitTo(CAXFieldDefinition& definition) const {
    definition.m_Required = required_;
    definition.m_DefaultVal = defaultValue_;
    definition.m_AllowDeflt = defaultEnabled_;
}

// ---------------------------------------------------------------- the dialog

CRequiredDlg::CRequiredDlg(QWidget* parent)
    : CHelpDialog(313, QStringLiteral("Required Fields & Default Values"), parent) {
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout();
    groups_ = Named(new QComboBox(this), 1022);
    previous_ = Named(new QPushButton(this), 1631);
    previous_->setIcon(style()->standardIcon(QStyle::SP_ArrowLeft));
    // Push buttons in a Qt dialog are auto-default, so without this Enter could press an arrow.
    previous_->setAutoDefault(false);
    next_ = Named(new QPushButton(this), 1435);
    next_->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
    next_->setAutoDefault(false);
    top->addWidget(groups_, 1);
    top->addWidget(previous_);
    top->addWidget(next_);
    layout->addLayout(top);
    auto* headings = new QHBoxLayout();
    auto* fieldHeading = new QLabel(QStringLiteral("Required Field"), this);
    fieldHeading->setFixedWidth(kRequiredLabelWidth);
    headings->addWidget(fieldHeading);
    headings->addWidget(new QLabel(QStringLiteral("Default Value"), this), 1);
    layout->addLayout(headings);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    rowArea_ = new QWidget(scroll);
    rowLayout_ = new QVBoxLayout(rowArea_);
    rowLayout_->setContentsMargins(0, 0, 0, 0);
    // The stretch stays the last item and keeps a short list of rows at the top; BuildRows inserts
    // in front of it.
    rowLayout_->addStretch(1);
    scroll->setWidget(rowArea_);
    layout->addWidget(scroll, 1);
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
    AddOkCancelButtons(this, layout, &ok, &cancel);
    // The rows still belong to the group being left, so they are committed before BuildRows
    // deletes them. Each row carries its own field id, so it does not matter that the selection
    // has already moved.
    connect(groups_, &QComboBox::currentIndexChanged, this, [this] {
        UpdateNavigation();
        CommitRows();
        BuildRows();
    });
    connect(previous_, &QPushButton::clicked, this, [this] {
        if (groups_->currentIndex() > 0) SelectGroup(groups_->currentIndex() - 1);
    });
    connect(next_, &QPushButton::clicked, this, [this] {
        if (groups_->currentIndex() + 1 < groups_->count()) SelectGroup(groups_->currentIndex() + 1);
    });
    resize(520, 560);
}

CRequiredDlg::~CRequiredDlg() = default;

// Returns 3 when there is no lookup or the list could not be obtained, and kIdOk whenever accept()
// went through, even if nothing had changed.
int CRequiredDlg::DoModal() {
    CAXLookup* lookup = document_ != nullptr ? document_->GetLookup() : nullptr;
    if (lookup == nullptr) return 3;
    CRecordLock* rawLock = nullptr;
    owned_.reset(document_->GetRequiredFieldsEditList(kRequiredKind, &rawLock, &stamp_));
    if (!EditListReceived(*document_, owned_.get(), rawLock)) {
        owned_.reset();
        return 3;
    }
    Open(lookup, document_->GetWorkflow(kRequiredKind), owned_.get());
    // If the lock has to be taken again, the list that comes with it serves only to show success
    // and is dropped. The user's edits remain in owned_, and stamp_ keeps its first value.
    editLock_ = std::make_unique<EditLockAcrossResumption>(
        *document_, "the required fields and default values", [this](std::unique_ptr<CRecordLock>* holder) {
            CRecordLock* raw = nullptr;
            std::unique_ptr<CAXFieldDefinitionListEditObj> fresh(
                document_->GetRequiredFieldsEditList(kRequiredKind, &raw));
            holder->reset(raw);
            return fresh != nullptr;
        });
    const int result = RunModal();
    // Unchanged, the list is only let go (its lock may be an old session's).
    if (!saved_) document_->UnlockItem(AXFourCC("fldd"), 0);
    return save_ ? kIdOk : result;
}

void CRequiredDlg::Open(CAXLookup* lookup, CWorkflow* workflow, CAXFieldDefinitionListEditObj* list) {
    lookup_ = lookup;
    workflow_ = workflow;
    list_ = list;
    // Taken before any row can write to the list, as the reference for the comparisons in accept()
    // and reject().
    snapshot_ = list_ != nullptr ? WireBytes(*list_) : std::string();
    CAXDropdownData groups;
    if (lookup_ != nullptr) lookup_->FillFieldGroups(&groups, workflow_);
    // Without the block, clearing and filling the box would commit and rebuild rows halfway
    // through. That is why UpdateNavigation and BuildRows are called by hand at the end.
    groups_->blockSignals(true);
    groups_->clear();
    for (int32_t i = 1; i <= groups.GetCount(); ++i) {
        int32_t id = 0;
        CAXString text;
        groups.GetAt(i, &id, &text);
        groups_->addItem(FromAnsi(text.GetCString()), id);
    }
    // Starts at the group with id 1; if there is none, nothing is selected and no rows are built.
    groups_->setCurrentIndex(groups_->findData(1));
    groups_->blockSignals(false);
    UpdateNavigation();
    BuildRows();
}

void CRequiredDlg::SelectGroup(int index) { groups_->setCurrentIndex(index); }

void CRequiredDlg::UpdateNavigation() {
    // Without a selection this is -1 and both arrows are off. With three groups, index 0 allows
    // only next and index 2 only previous.
    const int at = groups_->currentIndex();
    previous_->setEnabled(at > 0);
    next_->setEnabled(at >= 0 && at + 1 < groups_->count());
}

// Can run any number of times, since it copies values and leaves the rows as they are.
void CRequiredDlg::CommitRows() {
    for (const CReqDefectFieldRow* row : rows_)
        if (CAXFieldDefinition* definition = RequiredDefinitionOf(list_, row->FieldId())) row->CommitTo(*definition);
}

void CRequiredDlg::BuildRows() {
    // Deleting a row widget also takes it out of the layout. Changes not yet committed go with it.
    for (CReqDefectFieldRow* row : rows_) delete row;
    rows_.clear();
    if (lookup_ == nullptr || list_ == nullptr || groups_->currentIndex() < 0) return;
    CAXListboxData fields;
    lookup_->FillColumnNames(&fields, groups_->currentData().toInt(), workflow_);
    for (int32_t i = 1; i <= fields.GetCount(); ++i) {
        int32_t id = 0;
        int16_t state = 0;
        CAXString name;
        fields.GetAt(i, &id, &state, &name);
        const CAXFieldDefinition* definition = RequiredDefinitionOf(list_, id);
        // Fields missing from the edit list, or flagged as not editable here, get no row.
        if (definition == nullptr || definition->m_EdtReqDflt == 0) continue;
        auto* row = new CReqDefectFieldRow(rowArea_);
        lookup_->ReplaceTerms(name);
        row->Init(std::string(name.GetCString(), static_cast<size_t>(name.GetLength())), *definition, lookup_);
        // The last position belongs to the stretch, so the row goes just before it and the rows
        // keep the order of the names.
        rowLayout_->insertWidget(rowLayout_->count() - 1, row);
        // A widget added to a shown dialog stays hidden until shown itself.
        row->show();
        rows_.push_back(row);
    }
}

void CRequiredDlg::accept() {
    CommitRows();
    // A list handed to Open directly is not owned, so accepting it closes the dialog without
    // saving to the document.
    if (list_ != nullptr && WireBytes(*list_) != snapshot_ && document_ != nullptr && owned_ != nullptr) {
        // Returning here leaves the dialog open with the edits in place.
        if (editLock_ != nullptr && !editLock_->MaySave()) return;
        // A refused save was told; what was set stays in the dialog.
        if (!document_->SaveRequiredFieldsEdit(list_, stamp_)) return;
        saved_ = true;
    }
    save_ = true;
    CHelpDialog::accept();
}

void CRequiredDlg::reject() {
    // Committed first so that changes in the rows on show count when deciding whether there is
    // something to save.
    CommitRows();
    // Choosing to save goes through accept(), so the lock check and a refused save apply there
    // too.
    CancelAskingToSave(list_ != nullptr && WireBytes(*list_) != snapshot_, [this] { accept(); }, [this] {
        save_ = false;
        CHelpDialog::reject();
    });
}

void RunRequiredFields(CDBDoc* document) {
    CRequiredDlg dialog;
    dialog.SetDocument(document);
    dialog.DoModal();
}

}  // namespace ax::client
