/*
 * Moves values between the widgets of the defect windows and the program's own types: drop-down
 * entries, custom numbers, dates and short texts. CustomNumberRule decides which formats are
 * numbers, and both the setup of an edit box and the storing of its text ask it, so typing and
 * saving follow one rule. Filling or selecting in a combo and setting a picker's value block the
 * widget's signals, so loading a record does not look like an edit by the user. A null widget is
 * accepted throughout and reads as having no value.
 */
#include "client/records/defects/defect_controls.h"

#include <cstdint>
#include <cstdio>

#include <QLineEdit>

#include "client/shell/document/term_tokens.h"
#include "client/shell/services/ansi_text.h"
#include "foundation/values/ax_datetime.h"
#include "foundation/values/ax_dropdown.h"
#include "model/field_definition.h"

namespace ax::client {

namespace {

// A decimal number has at most this many digits: the server keeps fifteen.
constexpr int32_t kDecimalDigits = 15;

}  // namespace

// On false the rule is left untouched, so callers test the result before they use it.
bool CustomNumberRule(int32_t format, NumberRule* rule) {
    if (format == kFieldOptsInteger) {
        *rule = NumberRule::Whole();
        return true;
    }
    if (format == kFieldOptsDecimal) {
        *rule = NumberRule::Decimal().KeepingDigits(kDecimalDigits);
        return true;
    }
    return false;
}

void LimitToNumberFormat(CAXEdit* edit, int32_t format, const std::string& fieldName) {
    if (edit == nullptr) return;
    NumberRule rule;
    // A slot that showed a number field before may show a text field now.
    if (!CustomNumberRule(format, &rule)) {
        edit->SetInputKind(CAXEdit::kAnyText, false, false);
        return;
    }
    edit->SetNumberRule(rule);
    edit->SetFieldName(fieldName);
}

std::string NumberTextToStore(int32_t format, const std::string& text) {
    NumberRule rule;
    if (!CustomNumberRule(format, &rule)) return text;
    // Empty or unreadable text comes back as typed, so clearing the box does not turn into a
    // number.
    const NumberReading reading = ReadNumberText(text, rule);
    return reading.Readable() && !reading.empty ? reading.normal : text;
}

void FillComboFromDropdown(QComboBox* combo, const CAXDropdownData& data) {
    if (combo == nullptr) return;
    // Clearing, adding the first entry and selecting each change the current index; unblocked,
    // handlers would run on a half-filled list.
    const QSignalBlocker quiet(combo);
    combo->clear();
    for (int32_t i = 1; i <= data.GetCount(); ++i) {
        int32_t id = 0;
        CAXString text;
        data.GetAt(i, &id, &text);
        combo->addItem(FromAnsi(text.GetCString()), id);
    }
    // The data counts from 1, the combo from 0: selected index 3 becomes row 2, and 0 becomes -1,
    // no selection. This also replaces the selection Qt makes when the first entry is added.
    combo->setCurrentIndex(data.GetSelectedIndex() >= 1 ? data.GetSelectedIndex() - 1 : -1);
}

bool SelectComboId(QComboBox* combo, int32_t id) {
    if (combo == nullptr) return false;
    const QSignalBlocker quiet(combo);
    // findData gives -1 for an unknown id, which then clears the selection; among duplicate ids
    // the first wins.
    const int index = combo->findData(id);
    combo->setCurrentIndex(index);
    return index >= 0;
}

int32_t SelectedComboId(const QComboBox* combo, int32_t missing) {
    if (combo == nullptr || combo->currentIndex() < 0) return missing;
    // An entry without item data would convert to 0 and could pass for a real id.
    const QVariant data = combo->currentData();
    return data.isValid() ? data.toInt() : missing;
}

void AddComboEntry(QComboBox* combo, const std::string& text, int32_t id) {
    if (combo != nullptr) combo->addItem(FromAnsi(text), id);
}

std::string ComboText(const QComboBox* combo) {
    if (combo == nullptr) return {};
    return ToAnsi(combo->isEditable() && combo->lineEdit() != nullptr ? combo->lineEdit()->text()
                                                                       : combo->currentText());
}

void SetupDatePicker(CNVDateTimeCtrl* picker, bool withTime) {
    if (picker == nullptr) return;
    picker->SetFormatMode(withTime ? CNVDateTimeCtrl::kDateAndTime : CNVDateTimeCtrl::kDate);
    SetPickerNotSet(picker);
}

void SetPickerValue(CNVDateTimeCtrl* picker, const CNVBaseDateTime& value) {
    if (picker == nullptr) return;
    const QSignalBlocker quiet(picker);
    picker->ShowValue(value);
}

bool GetPickerValue(const CNVDateTimeCtrl* picker, CNVBaseDateTime& value) {
    value.Clear();
    return picker != nullptr && picker->GetShownValue(value);
}

bool IsPickerNotSet(const CNVDateTimeCtrl* picker) {
    return picker == nullptr || picker->IsNotSet();
}

void SetPickerNotSet(CNVDateTimeCtrl* picker) {
    if (picker == nullptr) return;
    const QSignalBlocker quiet(picker);
    picker->ShowNotSet();
}

// 99999 reads "99999", 100000 reads "97K", 9999999 reads "9765K" and 10000000 reads "9MB": the
// division drops the remainder.
std::string AttachmentSizeText(int64_t bytes) {
    char text[32];
    if (bytes < 100000)
        std::snprintf(text, sizeof text, "%ld", static_cast<long>(bytes));
    else if (bytes < 10000000)
        std::snprintf(text, sizeof text, "%ldK", static_cast<long>(bytes / 1024));
    else
        std::snprintf(text, sizeof text, "%ldMB", static_cast<long>(bytes / 1048576));
    return text;
}

std::string BaseNameOf(const std::string& name) {
    // A name that ends in a separator gives an empty text.
    const size_t cut = name.find_last_of("\\/");
    return cut == std::string::npos ? name : name.substr(cut + 1);
}

std::string ShortDateText(const CNVBaseDateTime& value) {
    if (!value.IsSet()) return {};
    CAXString text;
    value.FormatShortDate(text);
    return std::string(text.GetCString(), static_cast<size_t>(text.GetLength()));
}

}  // namespace ax::client
