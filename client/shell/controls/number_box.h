// The client's one number box: what a field that takes a number reads from
// the text typed into it, and what it says when it cannot. Every edit, spin
// box, sheet, grid cell and filter of the desktop client, of the admin
// programs and of the add-in windows that takes a number goes through it.
//
// The rule: nothing typed is ever dropped or changed. A text is read whole,
// blanks at both ends aside: "1,5", "1.5" in a whole-number field, "1e3" in
// one, inner blanks, letters and numbers beyond the field's range are no
// number of the field, and say so by the field (a tip while they are typed,
// naming the reason: out of range is not "not a whole number") and in a
// message naming the field when the window would take them (its OK, a page
// change, a save). The window stays open with the text as typed. A text that
// reads is stored in its normal form ("-0" as 0, "+7" as 7, "1e3" in a
// decimal field as 1000).
//
// NumberRule, ReadNumberText and the texts are plain functions (any thread);
// the widgets are for the user-interface thread only.
#pragma once

#include <cstdint>
#include <string>

#include <QSpinBox>

#include "client/shell/controls/ax_location.h"
#include "client/shell/controls/typed_text_spin_box.h"

namespace ax::client {

// What a number box takes.
struct NumberRule {
    enum class Kind { kWhole, kDecimal };
    Kind kind = Kind::kWhole;
    // The range, both ends included. A whole number lies within 32 bits.
    double low = -2147483648.0;
    double high = 2147483647.0;
    // Whether the box may be left empty (it then holds no value).
    bool emptyAllowed = true;
    // Decimals: the most significant digits the field keeps (0: no limit).
    int32_t digits = 0;
    // A text that stands for no value, read as an empty box ("<not set>").
    std::string noValueText;

    // Whole numbers from low to high (both within 32 bits).
    static NumberRule Whole(int64_t low = -2147483648LL, int64_t high = 2147483647LL);
    // Decimal numbers from low to high (finite).
    static NumberRule Decimal(double low = -1.7976931348623157e308, double high = 1.7976931348623157e308);
    NumberRule& Required() {
        emptyAllowed = false;
        return *this;
    }
    NumberRule& KeepingDigits(int32_t count) {
        digits = count;
        return *this;
    }
    NumberRule& WithNoValueText(const std::string& text) {
        noValueText = text;
        return *this;
    }
    // The whole range of the kind (a whole number: all 32 bits).
    bool HasFullRange() const;
};

// Why a text is no number of the box.
enum class NumberFault {
    kNone,          // a number of the box, or empty where empty is allowed
    kEmpty,         // empty where the box needs a value
    kNotANumber,    // no number of the box's kind ("1,5", "1.5" in a whole-number box, "1e3", "a")
    kOutOfRange,    // a number of the kind outside the box's range
    kTooManyDigits  // a decimal with more significant digits than the box keeps
};

// What a text reads as under a rule.
struct NumberReading {
    NumberFault fault = NumberFault::kNone;
    bool empty = false;     // no value (blanks only, or the rule's no-value text)
    double value = 0;       // the number (0 when none)
    int64_t whole = 0;      // a whole number's value
    std::string normal;     // the number's normal text ("" when empty or refused)
    // Typing on at the end could still make a number of the box ("", "-",
    // "1e", a number below a range that starts higher): no tip yet.
    bool mayGoOn = false;
    bool Readable() const { return fault == NumberFault::kNone; }
};

NumberReading ReadNumberText(const std::string& text, const NumberRule& rule);

// What the box takes, as the tip says it: "Count takes a whole number,
// such as 42.", "Port takes a whole number from 1 to 65535.", "Cost takes a
// number, such as 12.5." The range is named whenever the fault is the
// range, or the range is not the kind's whole one.
std::string NumberRuleText(const std::string& field, const NumberRule& rule, NumberFault fault);
// The message that refuses a typed text: why (""1,5" is not a number.",
// "2147483648 is out of range.", "Port is empty.") and what the field takes.
std::string NumberRefusalText(const std::string& field, const std::string& typed, const NumberRule& rule,
                              NumberFault fault);

// The name a field goes by in these texts: the given one, else the text of
// the label whose buddy it (or its spin box, or its combo box) is, without
// its shortcut mark and colon, else "This field".
std::string FieldNameOf(const QWidget* field, const std::string& given);

// The fields in the container (its own and its pages', a page behind
// another tab included) whose text cannot be read, checked in turn: the
// first such one is brought to the front, says why naming itself (a message
// box), takes the focus with its text selected, and the answer is false.
// True when every field reads. Fields that are hidden by their window (not
// by a tab), disabled or read only are left alone: nobody typed there.
// Number boxes (CAXEdit, CAXSpinButtonCtrl) and date pickers are checked.
bool CheckTypedFields(QWidget* container);
// Whether a field of the container holds a text it cannot read (as
// CheckTypedFields finds them), without saying so.
bool HoldsUnreadableText(QWidget* container);

}  // namespace ax::client

// A spin box that is a number box: typed text stays as typed, is read whole
// under the box's rule (its range is the spin box's), and a text that does
// not read says so by the field and keeps the last value until it is
// mended; leaving the field never puts the old value back over it.
class CAXSpinButtonCtrl : public CTypedTextSpinBox<QSpinBox>, public CAXLocation {
public:
    explicit CAXSpinButtonCtrl(QWidget* parent = nullptr);

    void SetFieldName(const std::string& name) { m_fieldName = name; }
    std::string FieldNameForTexts() const { return ax::client::FieldNameOf(this, m_fieldName); }
    ax::client::NumberRule Rule() const;
    ax::client::NumberReading ReadNumber() const;
    // As CAXEdit::CheckTypedText.
    bool CheckTypedText();
    // Whether the text now shown was typed and does not read (leaving,
    // hiding and showing the box keep it: typed_text_spin_box.h).
    bool KeepsTypedText() const override { return m_typedUnread && !ReadNumber().Readable(); }

protected:
    QValidator::State validate(QString& input, int& pos) const override;
    int valueFromText(const QString& text) const override;

private:
    std::string m_fieldName;
    bool m_typedUnread = false;
};
