/*
 * Builds a scrolling page with one row for each custom field to be shown, a label beside a control
 * that suits the field's type, and moves values between these controls and a value list it shares
 * with the caller. Init comes first: it picks and sorts the fields, adds the rows, loads the
 * values and applies field security. Edits stay in the controls until StoreValues writes them to
 * the list, while Refresh refills the popups in between. The value list, lookup, security list and
 * record are held as plain pointers, so they must stay valid while the page uses them.
 */
#include "client/records/defects/custom_field_tab.h"

#include <algorithm>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>

#include "client/records/defects/defect_controls.h"
#include "client/reports/html_preview.h"
#include "client/shell/controls/date_time_ctrl.h"
#include "client/shell/framework/commands.h"
#include "client/shell/services/ansi_text.h"
#include "foundation/values/ax_datetime.h"
#include "foundation/values/ax_dropdown.h"
#include "model/custom_value.h"
#include "model/defect.h"
#include "model/field_definition.h"
#include "model/field_security.h"
#include "model/lookup.h"
#include "model/record_kinds.h"

using namespace ax::client;

namespace {

constexpr int32_t kCodeVersions = AXFourCC("vrsn");

// Cuts blanks, tabs and line ends from both ends, and gives an empty text when nothing else is
// there. For " ab " first is 1 and last is 2, so two characters are taken.
std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

}  // namespace

// The grid is built on page_, so page_ must be declared before grid_ in the class. setWidget hands
// the page to the scroll area, which then owns it with its layout and row controls.
CCustomFieldEditViewTab::CCustomFieldEditViewTab() : page_(new QWidget()), grid_(new QGridLayout(page_)) {
    setObjectName(ControlName(450));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    grid_->setColumnStretch(1, 3);
    grid_->setColumnStretch(0, 1);
    grid_->setVerticalSpacing(5);
    setWidget(page_);
}

CCustomFieldEditViewTab::~CCustomFieldEditViewTab() = default;

// Packs the owner into the upper 16 bits and the field id into the lower: owner 2 and field 5 give
// 0x20005. Ids stay distinct as long as the field id fits in 16 bits.
int32_t CCustomFieldEditViewTab::FieldIdOf(const CAXFieldDefinition* definition) const {
    return (definition->m_EntityRID << 16) | definition->m_FieldID;
}

// Deleting a widget also takes it out of the grid. Control pointers handed out earlier by
// RowControl or FindPopupControl are dead after this.
void CCustomFieldEditViewTab::ClearControls() {
    for (Row& row : rows_) {
        delete row.label;
        delete row.control;
    }
    rows_.clear();
}

// May be called again for another record, as the old rows go first. With no definitions the page
// stays empty, but the new pointers and flags are already in place.
void CCustomFieldEditViewTab::Init(int16_t mode, const CAXFieldDefinitionList* definitions,
                                   const CFieldSecurityList* security, CCustomValueList* values, CAXLookup* lookup,
                                   CDBDoc* document, bool readOnly, int16_t skipCount, bool versionsEditable,
                                   bool keepUnlistedVersion, bool bulk, CDefect* record) {
    ClearControls();
    mode_ = mode;
    security_ = security;
    values_ = values;
    lookup_ = lookup;
    document_ = document;
    record_ = record;
    versionsEditable_ = versionsEditable;
    keepUnlistedVersion_ = keepUnlistedVersion;
    bulk_ = bulk;
    if (definitions == nullptr || definitions->GetCount() == 0) return;
    // The list counts from 1. Its first definition decides which record kind and owner the page
    // shows; definitions of others are passed over.
    const CAXFieldDefinition* first = definitions->GetDefinition(1);
    if (first == nullptr) return;
    // The kind's and owner's custom fields in their order.
    std::vector<const CAXFieldDefinition*> fields;
    for (int32_t i = 1; i <= definitions->GetCount(); ++i) {
        const CAXFieldDefinition* d = definitions->GetDefinition(i);
        if (d != nullptr && d->m_EntityType == first->m_EntityType && d->m_EntityRID == first->m_EntityRID &&
            d->m_FieldID > kFirstCustomFieldId && d->m_deleted == 0)
            fields.push_back(d);
    }
    // The stable sort leaves fields with equal positions in the order of the list.
    std::stable_sort(fields.begin(), fields.end(), [](const CAXFieldDefinition* a, const CAXFieldDefinition* b) {
        return a->m_Position < b->m_Position;
    });
    // Modes 1 and 2 are judged by the edit rights, other modes by the add rights. ApplySecurity
    // repeats this rule, so the two must change together.
    const int16_t context = mode == 1 || mode == 2 ? kFieldSecurityEdit : kFieldSecurityAdd;
    int skipped = 0;
    for (const CAXFieldDefinition* d : fields) {
        // Skipping counts sorted fields before hidden and inactive ones are dropped. With
        // skipCount 2 and a hidden first field, the page still begins at the third field or later.
        if (skipped < skipCount) {
            ++skipped;
            continue;
        }
        if (security != nullptr && security->GetFieldSecurity(FieldIdOf(d), context) == kFieldHidden) continue;
        const char* text = values != nullptr ? values->GetValueText(d->GetRecordId()) : nullptr;
        // An inactive field gets a row only while it still holds a value, so existing data stays
        // in view.
        if (d->m_Active == 0 && (text == nullptr || *text == '\0')) continue;
        AddRow(d);
    }
    // The empty row below the last field takes the spare height and keeps the fields together at
    // the top.
    grid_->setRowStretch(static_cast<int>(rows_.size()), 1);
    LoadValues();
    ApplySecurity(readOnly);
}

void CCustomFieldEditViewTab::AddRow(const CAXFieldDefinition* d) {
    // The number of rows so far serves as grid row and as offset of the control's object name, so
    // names follow the rows added and not the definitions.
    const int n = static_cast<int>(rows_.size());
    Row row;
    row.recordKind = d->m_EntityType;
    row.owner = d->m_EntityRID;
    row.fieldId = d->m_FieldID;
    row.valueId = d->GetRecordId();
    row.type = d->m_FieldType;
    row.format = d->m_FieldOpts;
    row.withTime = d->m_FieldOpts == kFieldOptsDateTime;
    row.name = StdString(d->m_ShortName);
    const QString name = FromAnsi(row.name);
    // A check box carries the field's name itself, so its label stays empty.
    row.label = new QLabel(d->m_FieldType == kFieldTypeCheckBox ? QString() : name + QStringLiteral(":  "), page_);
    switch (d->m_FieldType) {
        case kFieldTypePopup:
        case kFieldTypeVersionPopup: {
            auto* combo = new QComboBox(page_);
            combo->setEditable(d->m_FieldType == kFieldTypeVersionPopup && versionsEditable_);
            // Only an editable combo has a line edit; for the others the pointer is null.
            if (combo->lineEdit() != nullptr) combo->lineEdit()->setMaxLength(32);
            const int32_t field = d->m_FieldID;
            // The activated signal comes from the user's choices and not from selections made in
            // code, so filling a popup does not call onSelectionChanged. The id is captured by
            // value, leaving no tie to the definition.
            connect(combo, qOverload<int>(&QComboBox::activated), this, [this, field](int) {
                if (onSelectionChanged) onSelectionChanged(field);
            });
            row.control = combo;
            break;
        }
        case kFieldTypeCheckBox: row.control = new QCheckBox(name, page_); break;
        case kFieldTypeDate: {
            auto* picker = new CNVDateTimeCtrl(page_);
            SetupDatePicker(picker, d->m_FieldOpts == kFieldOptsDateTime);
            picker->SetFieldName(row.name);
            row.control = picker;
            break;
        }
        default: {
            auto* edit = new CAXEdit(page_);
            // A size of 0 means no limit is set; passing 0 on to Qt would let nothing be typed.
            if (d->m_MaxSize > 0) edit->setMaxLength(d->m_MaxSize);
            LimitToNumberFormat(edit, d->m_FieldOpts, row.name);
            if (d->m_FieldOpts == kFieldOptsHyperlink) {
                QAction* follow = edit->addAction(style()->standardIcon(QStyle::SP_ArrowRight), QLineEdit::TrailingPosition);
                follow->setToolTip(QStringLiteral("Open the link"));
                // Follows the text now in the box, stored or not, and does nothing when it is
                // blank. The connection ends with the edit, so the captured pointer cannot outlive
                // it.
                connect(follow, &QAction::triggered, edit, [edit] {
                    const std::string link = ToAnsi(edit->text().trimmed());
                    if (!link.empty()) ShowHtmlPreviewWindow(link, link, false, false);
                });
            }
            row.control = edit;
            break;
        }
    }
    row.control->setObjectName(ControlName(kCtlFirstCustomField + n));
    grid_->addWidget(row.label, n, 0);
    grid_->addWidget(row.control, n, 1);
    rows_.push_back(row);
}

void CCustomFieldEditViewTab::FillPopup(const Row& row, QComboBox* combo, int32_t value) {
    CAXDropdownData data;
    if (lookup_ != nullptr) {
        // The record takes part in choosing the values only when the field's owner is 0; otherwise
        // the field's own definition supplies them. Without a lookup no values are added.
        if (row.owner == 0 && record_ != nullptr) {
            lookup_->FillRelatedFieldValues(data, row.fieldId, record_, true, 1);
        } else if (const CAXFieldDefinition* definition =
                       lookup_->GetFieldDefinitionEx(row.recordKind, row.owner, row.fieldId)) {
            lookup_->FillDefinitionValues(data, definition, 0, false, true);
        }
    }
    // The added entry carries -1, the value LoadRow keeps in bulk mode for a field that has none.
    if (bulk_) data.InsertAt(1, -1, "<Do Not Change>");
    FillComboFromDropdown(combo, data);
    SelectComboId(combo, value);
}

void CCustomFieldEditViewTab::FillVersions(QComboBox* combo, const std::string& text) {
    CAXDropdownData data;
    if (lookup_ != nullptr) lookup_->FillListDropdown(kCodeVersions, &data, 0, false, false, 0);
    FillComboFromDropdown(combo, data);
    // Versions are matched by their whole text, case included, so "v1" does not find "V1".
    const int found = text.empty() ? -1 : combo->findText(FromAnsi(text), Qt::MatchFixedString | Qt::MatchCaseSensitive);
    const QSignalBlocker quiet(combo);
    if (text.empty()) {
        combo->setCurrentIndex(combo->count() > 0 ? 0 : -1);
    } else if (found >= 0) {
        combo->setCurrentIndex(found);
    } else if (versionsEditable_ || keepUnlistedVersion_) {
        // A version missing from the list is added on top and selected, so that the record's text
        // stays on show. This needs versions to be editable or unlisted ones to be kept; otherwise
        // the first entry is selected.
        combo->insertItem(0, FromAnsi(text), 0);
        combo->setCurrentIndex(0);
    } else {
        combo->setCurrentIndex(combo->count() > 0 ? 0 : -1);
    }
    if (combo->isEditable() && !text.empty() && found < 0 && versionsEditable_) combo->setEditText(FromAnsi(text));
}

// Shows the stored value and then writes it back in the form the control holds. A missing check
// box value becomes "N", for instance, and a date that cannot be parsed becomes empty.
void CCustomFieldEditViewTab::LoadRow(Row& row) {
    if (values_ == nullptr) return;
    const int32_t id = row.valueId;
    const char* stored = values_->GetValueText(id);
    const std::string text = stored != nullptr ? stored : "";
    switch (row.type) {
        case kFieldTypePopup: {
            int32_t value = bulk_ ? values_->GetValueLongOrNone(id) : values_->GetValueLong(id);
            // Outside bulk mode -1 has no entry of its own, so it is turned into 0.
            if (!bulk_ && value == -1) value = 0;
            FillPopup(row, static_cast<QComboBox*>(row.control), value);
            values_->SetValueLong(id, value);
            break;
        }
        case kFieldTypeVersionPopup:
            FillVersions(static_cast<QComboBox*>(row.control), text);
            values_->SetValueText(id, CAXString(text.c_str()));
            break;
        case kFieldTypeCheckBox: {
            // Only an exact "Y" counts as checked; an empty text or "y" gives "N".
            const bool checked = text == "Y";
            static_cast<QCheckBox*>(row.control)->setChecked(checked);
            values_->SetValueText(id, CAXString(checked ? "Y" : "N"));
            break;
        }
        case kFieldTypeDate: {
            auto* picker = static_cast<CNVDateTimeCtrl*>(row.control);
            CNVDateTime value;
            const bool withTime = row.withTime;
            if (!text.empty() && value.ParseStamp(text.c_str(), withTime) && value.IsSet()) {
                SetPickerValue(picker, value);
                CAXString stamp;
                value.FormatStamp(stamp);
                values_->SetValueText(id, stamp);
            } else {
                SetPickerNotSet(picker);
                values_->SetValueText(id, CAXString(""));
            }
            break;
        }
        default: {
            auto* edit = static_cast<QLineEdit*>(row.control);
            edit->setText(FromAnsi(text));
            // Read back from the box because Qt cuts the text to the box's maximum length: with a
            // limit of 5, "abcdefg" is put back as "abcde".
            values_->SetValueText(id, CAXString(ToAnsi(edit->text()).c_str()));
            break;
        }
    }
}

void CCustomFieldEditViewTab::LoadValues() {
    for (Row& row : rows_) LoadRow(row);
}

void CCustomFieldEditViewTab::StoreRow(const Row& row) {
    if (values_ == nullptr) return;
    const int32_t id = row.valueId;
    switch (row.type) {
        case kFieldTypePopup:
            // A popup with nothing selected is stored as -1.
            values_->SetValueLong(id, SelectedComboId(static_cast<QComboBox*>(row.control), -1));
            break;
        case kFieldTypeVersionPopup:
            values_->SetValueText(id, CAXString(Trimmed(ComboText(static_cast<QComboBox*>(row.control))).c_str()));
            break;
        case kFieldTypeCheckBox:
            values_->SetValueText(id, CAXString(static_cast<QCheckBox*>(row.control)->isChecked() ? "Y" : "N"));
            break;
        case kFieldTypeDate: {
            CNVDateTime value;
            CAXString stamp;
            if (GetPickerValue(static_cast<CNVDateTimeCtrl*>(row.control), value)) value.FormatStamp(stamp);
            values_->SetValueText(id, stamp);
            break;
        }
        default: {
            const std::string text = Trimmed(ToAnsi(static_cast<QLineEdit*>(row.control)->text()));
            // Blanks are trimmed first, then the field's format decides how the text is written.
            values_->SetValueText(id, CAXString(NumberTextToStore(row.format, text).c_str()));
            break;
        }
    }
}

// Hidden and disabled rows are stored too, from whatever their controls hold.
void CCustomFieldEditViewTab::StoreValues() {
    for (const Row& row : rows_) StoreRow(row);
}

// Bit 0x2000 refills the list popups around the current choice and leaves the value list alone.
// Bit 0x10000 also covers version popups and goes through the value list.
void CCustomFieldEditViewTab::Refresh(uint32_t flags) {
    if (values_ == nullptr) return;
    for (Row& row : rows_) {
        const int16_t type = row.type;
        if ((flags & 0x2000) != 0 && type == kFieldTypePopup) {
            auto* combo = static_cast<QComboBox*>(row.control);
            FillPopup(row, combo, SelectedComboId(combo, 0));
        }
        if ((flags & 0x10000) != 0 && (type == kFieldTypePopup || type == kFieldTypeVersionPopup)) {
            // Storing has to come before loading; LoadRow would otherwise put the last stored
            // value over a choice the user has just made.
            StoreRow(row);
            LoadRow(row);
        }
    }
}

// Can be called again on its own to change the read-only state, as it works on the existing rows.
// Fields that Init left out as hidden have no row and do not appear through this call.
void CCustomFieldEditViewTab::ApplySecurity(bool readOnly) {
    readOnly_ = readOnly;
    const int16_t context = mode_ == 1 || mode_ == 2 ? kFieldSecurityEdit : kFieldSecurityAdd;
    for (Row& row : rows_) {
        const int16_t level =
            security_ != nullptr ? security_->GetFieldSecurity(row.PackedId(), context) : kFieldReadWrite;
        row.hidden = level == kFieldHidden;
        row.label->setVisible(!row.hidden);
        row.control->setVisible(!row.hidden);
        // Without a security list a row counts as read-write, but readOnly still disables every
        // control.
        row.control->setEnabled(level != kFieldReadOnly && !readOnly);
    }
}

// Expects the packed id, whereas onSelectionChanged passes the bare field id. Fields that are not
// popups give null, as an unknown id does.
QComboBox* CCustomFieldEditViewTab::FindPopupControl(int32_t fieldId) const {
    for (const Row& row : rows_)
        if ((row.type == kFieldTypePopup || row.type == kFieldTypeVersionPopup) && row.PackedId() == fieldId)
            return static_cast<QComboBox*>(row.control);
    return nullptr;
}

// Rows count from 0 here, and an index out of range gives -1.
int32_t CCustomFieldEditViewTab::RowField(int row) const {
    return row >= 0 && row < RowCount() ? rows_[static_cast<size_t>(row)].PackedId() : -1;
}

QWidget* CCustomFieldEditViewTab::RowControl(int row) const {
    return row >= 0 && row < RowCount() ? rows_[static_cast<size_t>(row)].control : nullptr;
}

std::string CCustomFieldEditViewTab::RowName(int row) const {
    return row >= 0 && row < RowCount() ? rows_[static_cast<size_t>(row)].name : std::string();
}

// An index out of range gives false, so false alone does not prove that the row exists.
bool CCustomFieldEditViewTab::IsRowHidden(int row) const {
    return row >= 0 && row < RowCount() && rows_[static_cast<size_t>(row)].hidden;
}
