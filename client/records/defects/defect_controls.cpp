#include "client/records/defects/defect_controls.h"

#include <cstdint>
#include <cstdio>

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QValidator>

#include "client/shell/controls/basic_controls.h"
#include "client/shell/document/term_tokens.h"
#include "client/shell/services/ansi_text.h"
#include "foundation/values/ax_datetime.h"
#include "foundation/values/ax_dropdown.h"
#include "model/field_definition.h"

namespace ax::client {

namespace {

// A decimal number has at most this many digits: the server keeps fifteen.
constexpr int kDecimalDigits = 15;

// What a number field's text may be: Acceptable a whole number (of 32 bits)
// or a decimal number, Intermediate a start of one ("", "-", "."), Invalid
// anything else.
QValidator::State NumberTextState(int32_t format, const QString& text) {
    static const QRegularExpression whole(QStringLiteral("^-?([0-9]*)$"));
    static const QRegularExpression decimal(QStringLiteral("^-?([0-9]*)\\.?([0-9]*)$"));
    const QRegularExpressionMatch match = (format == kFieldOptsInteger ? whole : decimal).match(text);
    if (!match.hasMatch()) return QValidator::Invalid;
    const QString digits = match.captured(1) + match.captured(2);
    if (digits.isEmpty()) return QValidator::Intermediate;
    if (format == kFieldOptsDecimal)
        return digits.size() <= kDecimalDigits ? QValidator::Acceptable : QValidator::Invalid;
    bool fits = false;
    const qlonglong value = text.toLongLong(&fits);
    return fits && value >= INT32_MIN && value <= INT32_MAX ? QValidator::Acceptable : QValidator::Invalid;
}

// Once a key is refused, the keys typed after it are refused too: "1.5"
// in a whole-number field would otherwise become 15, and "1e3" 13, a number
// nobody typed. The field takes keys again once its text changes otherwise
// (a deletion, a new text) or the user does something else in it (a key
// that types nothing, a click, coming back to it).
class NumberFieldValidator : public QValidator {
public:
    NumberFieldValidator(int32_t format, QLineEdit* edit) : QValidator(edit), format_(format), edit_(edit) {}
    State validate(QString& input, int&) const override {
        // Measured against the text the field holds (the line control may
        // show the attempt already, and validates the text it restores).
        const qsizetype held = shown_.size();
        if (refusing_ && input.size() > held) return Invalid;
        const State state = NumberTextState(format_, input);
        // A pasted text is refused whole and leaves nothing behind to follow.
        if (state == Invalid) refusedKey_ = input.size() == held + 1;
        return state;
    }
    void Refused() { refusing_ = refusing_ || refusedKey_; }
    void TakeKeysAgain() { refusing_ = false; }
    void Held(const QString& text) {
        shown_ = text;
        TakeKeysAgain();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::KeyPress:
                if (static_cast<QKeyEvent*>(event)->text().isEmpty() ||
                    !static_cast<QKeyEvent*>(event)->text().at(0).isPrint())
                    TakeKeysAgain();
                break;
            case QEvent::MouseButtonPress: TakeKeysAgain(); break;
            case QEvent::FocusIn: {
                // The refusal's tip takes the window's activation and gives it
                // back: that is no new visit to the field.
                const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
                if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) TakeKeysAgain();
                break;
            }
            default: break;
        }
        return QValidator::eventFilter(watched, event);
    }

private:
    int32_t format_;
    QLineEdit* edit_;
    mutable bool refusing_ = false;
    mutable bool refusedKey_ = false;
    QString shown_;
};

}  // namespace

void LimitToNumberFormat(QLineEdit* edit, int32_t format, const std::string& fieldName) {
    if (edit == nullptr || (format != kFieldOptsInteger && format != kFieldOptsDecimal)) return;
    auto* validator = new NumberFieldValidator(format, edit);
    edit->setValidator(validator);
    const std::string text = fieldName + (format == kFieldOptsInteger ? " takes a whole number, such as 42."
                                                                      : " takes a number, such as 12.5.");
    QObject::connect(edit, &QLineEdit::inputRejected, edit, [edit, validator, text] {
        validator->Refused();
        ShowInputRefusal(edit, text);
    });
    edit->installEventFilter(validator);
    validator->Held(edit->text());
    QObject::connect(edit, &QLineEdit::textChanged, validator,
                     [validator](const QString& text) { validator->Held(text); });
}

std::string NumberTextToStore(int32_t format, const std::string& text) {
    if ((format != kFieldOptsInteger && format != kFieldOptsDecimal) ||
        NumberTextState(format, FromAnsi(text)) != QValidator::Acceptable)
        return text;
    CAXFieldDefinition definition;
    definition.m_FieldType = kFieldTypeEditBox;
    definition.m_FieldOpts = format;
    CAXString normal;
    definition.NormalNumberText(CAXString(text.c_str()), normal);
    return normal.GetCString();
}

void FillComboFromDropdown(QComboBox* combo, const CAXDropdownData& data) {
    if (combo == nullptr) return;
    const QSignalBlocker quiet(combo);
    combo->clear();
    for (int32_t i = 1; i <= data.GetCount(); ++i) {
        int32_t id = 0;
        CAXString text;
        data.GetAt(i, &id, &text);
        combo->addItem(FromAnsi(text.GetCString()), id);
    }
    combo->setCurrentIndex(data.GetSelectedIndex() >= 1 ? data.GetSelectedIndex() - 1 : -1);
}

bool SelectComboId(QComboBox* combo, int32_t id) {
    if (combo == nullptr) return false;
    const QSignalBlocker quiet(combo);
    const int index = combo->findData(id);
    combo->setCurrentIndex(index);
    return index >= 0;
}

int32_t SelectedComboId(const QComboBox* combo, int32_t missing) {
    if (combo == nullptr || combo->currentIndex() < 0) return missing;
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
