// Small helpers of the defect windows over the plain controls they show
// values in: a combo box filled from drop-down data (ids as item data), a
// date picker with a not-set state ("<not set>"), and the texts of the
// defect windows (term tokens, sizes of attachments). Texts are the system's
// bytes (Windows-1252), converted at the widget boundary.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <string>

#include <QComboBox>

#include "client/shell/controls/ax_edit.h"
#include "client/shell/controls/date_time_ctrl.h"
#include "client/shell/controls/number_box.h"
#include "client/shell/document/term_tokens.h"

class CAXDropdownData;
class QLineEdit;
class CNVBaseDateTime;
class CNVDoc;

namespace ax::client {

// ---------------------------------------------------------------- combo boxes
// The combo holds exactly the data's entries, each with its id as item data,
// and selects the data's selected entry (none when it has none).
void FillComboFromDropdown(QComboBox* combo, const CAXDropdownData& data);
// Selects the entry whose id equals id; none (and false) when no entry has it.
bool SelectComboId(QComboBox* combo, int32_t id);
// The selected entry's id; missing when nothing is selected.
int32_t SelectedComboId(const QComboBox* combo, int32_t missing = -1);
// Appends an entry.
void AddComboEntry(QComboBox* combo, const std::string& text, int32_t id);
// The text the combo shows (its edit's text for an editable one).
std::string ComboText(const QComboBox* combo);

// ---------------------------------------------------------------- date pickers
// A picker of a date (withTime false) or a date and time in the user's
// locale forms, that can hold no value: it then reads "<not set>"
// (date_time_ctrl.h: what the user types is checked, never changed).
void SetupDatePicker(CNVDateTimeCtrl* picker, bool withTime);
// Shows the value as it stands (no zone conversion); an unset value shows "<not set>".
void SetPickerValue(CNVDateTimeCtrl* picker, const CNVBaseDateTime& value);
// The value shown; false (value cleared) while the picker holds none.
bool GetPickerValue(const CNVDateTimeCtrl* picker, CNVBaseDateTime& value);
bool IsPickerNotSet(const CNVDateTimeCtrl* picker);
void SetPickerNotSet(CNVDateTimeCtrl* picker);

// ---------------------------------------------------------------- number fields
// The most hours one event records (its hours box's range starts at 0).
constexpr double kMostEventHours = 1e9;

// What a custom edit box of a number format takes (kFieldOptsInteger: a
// whole number of 32 bits; kFieldOptsDecimal: a number of at most 15
// digits, "." its point): the client's number box rule (number_box.h).
// False for the other formats, which take any text.
bool CustomNumberRule(int32_t format, NumberRule* rule);
// Makes a custom edit box of a number format the number box of its field,
// named in its texts; of another format, an edit of any text.
void LimitToNumberFormat(CAXEdit* edit, int32_t format, const std::string& fieldName);
// The text a custom edit box stores: a number in the form the server keeps
// ("007" is 7, "1.50" is 1.5, "-0" is 0); any other text as it is, for the
// save's check to refuse.
std::string NumberTextToStore(int32_t format, const std::string& text);

// ---------------------------------------------------------------- texts
// The size of an attachment: "%ld" below 100000, "%ldK" (divided by 1024)
// below 10000000, "%ldMB" (divided by 1048576) otherwise.
std::string AttachmentSizeText(int64_t bytes);
// The part of a name after its last "\" (or "/").
std::string BaseNameOf(const std::string& name);
// A date in the short date form; empty when not set.
std::string ShortDateText(const CNVBaseDateTime& value);

}  // namespace ax::client
