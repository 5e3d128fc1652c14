/*
 * Turns typed text into a number or a reason for refusing it, and words that reason for the user.
 * ReadNumberText trims the text, settles the empty case and hands the rest to the whole or the
 * decimal reader, which fill the same NumberReading. The spin box validates, converts and checks
 * through that one function and a rule made from its own range, so its tip, message and value
 * follow the same reading. The container checks share one search for the first unreadable field;
 * CheckTypedFields then brings that field forward and lets it explain itself.
 */
#include "client/shell/controls/number_box.h"

#include <charconv>
#include <cmath>
#include <limits>

#include <QAbstractSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTabWidget>

#include "client/shell/controls/ax_edit.h"
#include "client/shell/controls/basic_controls.h"
#include "client/shell/controls/date_time_ctrl.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"
#include "model/field_definition.h"

namespace ax::client {

namespace {

// Also marks an open end: a decimal bound at this value counts as no limit when the range is put
// into words.
constexpr double kLargest = std::numeric_limits<double>::max();
// A typed text quoted in a message is cut to this many characters.
constexpr size_t kQuotedMax = 40;

// Plain comparisons do not depend on the locale and also work for negative char values, which
// isspace does not accept.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string Trimmed(const std::string& text) {
    size_t first = 0;
    size_t last = text.size();
    while (first < last && IsBlank(text[first])) ++first;
    while (last > first && IsBlank(text[last - 1])) --last;
    // For a text of blanks only, first has run up to last, and the result is empty.
    return text.substr(first, last - first);
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

size_t SkipDigits(const std::string& text, size_t at) {
    while (at < text.size() && IsDigit(text[at])) ++at;
    return at;
}

// Digits that typing on could still bring into the range: a number below a
// range that starts above it, or above one that ends below it (negative).
bool MayGrowIntoRange(double value, const NumberRule& rule) {
    // In a range from 10 to 99, 5 may still become 52, but 120 can only grow further away. In one
    // from -99 to -10, -5 may still become -52.
    return (value >= 0 && value < rule.low) || (value <= 0 && value > rule.high);
}

// Needs a text that is trimmed and not empty. On a refusal whole and normal keep their defaults,
// so a caller has to look at the fault first.
void ReadWhole(const std::string& text, const NumberRule& rule, NumberReading& reading) {
    size_t at = text[0] == '+' || text[0] == '-' ? 1 : 0;
    const bool negative = text[0] == '-';
    if (at == text.size()) {
        reading.fault = NumberFault::kNotANumber;
        reading.mayGoOn = true;
        return;
    }
    // Something other than a digit, as in "1.5" or "12a", cannot be mended by typing on at the
    // end, so mayGoOn stays false.
    if (SkipDigits(text, at) != text.size()) {
        reading.fault = NumberFault::kNotANumber;
        return;
    }
    while (at + 1 < text.size() && text[at] == '0') ++at;
    // Past eighteen digits no 32-bit range holds the number.
    if (text.size() - at > 18) {
        reading.fault = NumberFault::kOutOfRange;
        // The digits are not converted, as they might not fit 64 bits; the largest double of the
        // right sign stands in for the number.
        reading.value = negative ? -kLargest : kLargest;
        return;
    }
    // Eighteen digits at most are left, so the sum stays below 10^18 and cannot overflow. Leading
    // zeros were passed over before the count, all but the last digit, so "000" still reads as 0.
    int64_t magnitude = 0;
    for (size_t i = at; i < text.size(); ++i) magnitude = magnitude * 10 + (text[i] - '0');
    const int64_t value = negative ? -magnitude : magnitude;
    reading.value = static_cast<double>(value);
    if (reading.value < rule.low || reading.value > rule.high) {
        reading.fault = NumberFault::kOutOfRange;
        reading.mayGoOn = MayGrowIntoRange(reading.value, rule);
        return;
    }
    reading.whole = value;
    // Written from the number and not from the text, which turns "+007" into "7" and "-0" into
    // "0".
    reading.normal = std::to_string(value);
}

// Checks the form by hand first, then converts, then tests range and digits. The order decides
// which fault is reported: a number out of range is not also blamed for its digits.
void ReadDecimal(const std::string& text, const NumberRule& rule, NumberReading& reading) {
    // sign? (digits [. digits?] | . digits) ([eE] sign? digits)?
    size_t at = text[0] == '+' || text[0] == '-' ? 1 : 0;
    const size_t mantissa = at;
    size_t end = SkipDigits(text, at);
    // Digits on both sides of the point are counted together, so "5." and ".5" pass while "."
    // alone does not.
    size_t digits = end - at;
    if (end < text.size() && text[end] == '.') {
        const size_t fraction = end + 1;
        end = SkipDigits(text, fraction);
        digits += end - fraction;
    }
    const size_t mantissaEnd = end;
    if (digits == 0) {
        reading.fault = NumberFault::kNotANumber;
        // "", "-", "." and "-." are where a number starts.
        reading.mayGoOn = end == text.size();
        return;
    }
    if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
        size_t exponent = end + 1;
        if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
        end = SkipDigits(text, exponent);
        if (end == exponent) {
            reading.fault = NumberFault::kNotANumber;
            // "1e" and "1e-" may go on, since an exponent can still follow; "1ex" may not.
            reading.mayGoOn = end == text.size();
            return;
        }
    }
    if (end != text.size()) {
        reading.fault = NumberFault::kNotANumber;
        return;
    }
    // The number as the C locale writes it, whatever locale the program runs in.
    const char* first = text.data() + (text[0] == '+' ? 1 : 0);
    double value = 0;
    const auto [stop, error] = std::from_chars(first, text.data() + text.size(), value);
    if (stop != text.data() + text.size() || (error != std::errc() && error != std::errc::result_out_of_range)) {
        reading.fault = NumberFault::kNotANumber;
        return;
    }
    // Too large, or so small that it would be kept as 0: out of range.
    if (error == std::errc::result_out_of_range || !std::isfinite(value)) {
        reading.fault = NumberFault::kOutOfRange;
        reading.value = value;
        return;
    }
    reading.value = value;
    if (value < rule.low || value > rule.high) {
        reading.fault = NumberFault::kOutOfRange;
        reading.mayGoOn = MayGrowIntoRange(value, rule);
        return;
    }
    if (rule.digits > 0) {
        // The significant digits: the mantissa's, without leading and trailing zeros.
        std::string kept;
        // Only the mantissa counts, not the exponent. "0.01200" gives "001200", where the first
        // and last nonzero digits are at 2 and 3, so the count is 2. A text of zeros alone counts
        // as 0 digits.
        for (size_t i = mantissa; i < mantissaEnd; ++i)
            if (IsDigit(text[i])) kept.push_back(text[i]);
        const size_t lead = kept.find_first_not_of('0');
        const size_t trail = kept.find_last_not_of('0');
        const size_t count = lead == std::string::npos ? 0 : trail - lead + 1;
        if (count > static_cast<size_t>(rule.digits)) {
            reading.fault = NumberFault::kTooManyDigits;
            return;
        }
    }
    reading.normal = DecimalNormalForm(value);
}

std::string BoundText(double value, NumberRule::Kind kind) {
    // Whole bounds lie within 32 bits, so the cast is exact and the text has no decimal places.
    if (kind == NumberRule::Kind::kWhole) return std::to_string(static_cast<int64_t>(value));
    return DecimalNormalForm(value);
}

std::string Quoted(const std::string& typed) {
    if (typed.size() <= kQuotedMax) return typed;
    return typed.substr(0, kQuotedMax) + "...";
}

std::string LabelName(const QLabel* label) {
    QString name = label->text();
    // A doubled ampersand stands for a real one, so it is set aside before the shortcut marks go.
    // "&Save && Exit:" ends up as "Save & Exit".
    name.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    name.remove(QLatin1Char('&'));
    name.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    name = name.trimmed();
    if (name.endsWith(QLatin1Char(':'))) name.chop(1);
    return ToAnsi(name.trimmed());
}

// Whether the field is one a user may have typed into: neither it nor a
// widget between it and the container is hidden or disabled of its own,
// except the pages of a stack (a tab widget's), which only take turns.
bool InPlay(const QWidget* field, const QWidget* container) {
    for (const QWidget* w = field; w != nullptr && w != container; w = w->parentWidget()) {
        if (qobject_cast<const QStackedWidget*>(w->parentWidget()) != nullptr) continue;
        // Both tests look at the widget's own state, which is why the loop has to climb to the
        // container. isVisible would not do, as it is also false for a field on a page behind
        // another tab.
        if (w->isHidden() || w->testAttribute(Qt::WA_ForceDisabled)) return false;
    }
    if (const auto* edit = qobject_cast<const QLineEdit*>(field); edit != nullptr && edit->isReadOnly()) return false;
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(field); spin != nullptr && spin->isReadOnly())
        return false;
    return true;
}

// The pages that hold the field come to the front, outermost last.
void BringForward(QWidget* field, const QWidget* container) {
    for (QWidget* w = field; w != nullptr && w != container; w = w->parentWidget()) {
        auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget());
        if (stack == nullptr) continue;
        // A tab widget keeps its pages in an inner stack, so it is the stack's parent. The page is
        // chosen through the tab widget so that the tab bar moves along with it.
        if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget()))
            tabs->setCurrentWidget(w);
        else
            stack->setCurrentWidget(w);
    }
}

// The first field in play that cannot read its text; null when none.
QWidget* FirstUnreadable(QWidget* container) {
    if (container == nullptr) return nullptr;
    // First means first in the order of findChildren, which follows the tree of children and not
    // the tab order.
    for (QWidget* w : container->findChildren<QWidget*>()) {
        if (auto* edit = dynamic_cast<CAXEdit*>(w)) {
            if (edit->IsNumberBox() && !edit->ReadNumber().Readable() && InPlay(edit, container)) return edit;
        } else if (auto* spin = dynamic_cast<CAXSpinButtonCtrl*>(w)) {
            if (spin->KeepsTypedText() && InPlay(spin, container)) return spin;
        } else if (auto* date = dynamic_cast<CNVDateTimeCtrl*>(w)) {
            if (!date->HoldsValidText() && InPlay(date, container)) return date;
        }
    }
    return nullptr;
}

}  // namespace

NumberRule NumberRule::Whole(int64_t low, int64_t high) {
    NumberRule rule;
    rule.kind = Kind::kWhole;
    // Bounds within 32 bits fit a double exactly, so comparing with them later loses nothing.
    rule.low = static_cast<double>(low);
    rule.high = static_cast<double>(high);
    return rule;
}

NumberRule NumberRule::Decimal(double low, double high) {
    NumberRule rule;
    rule.kind = Kind::kDecimal;
    rule.low = low;
    rule.high = high;
    return rule;
}

bool NumberRule::HasFullRange() const {
    if (kind == Kind::kWhole) return low <= -2147483648.0 && high >= 2147483647.0;
    return low <= -kLargest && high >= kLargest;
}

NumberReading ReadNumberText(const std::string& typed, const NumberRule& rule) {
    NumberReading reading;
    const std::string text = Trimmed(typed);
    // The no-value text must match the trimmed text exactly, case included. Leaving here on an
    // empty text is what lets both readers look at text[0].
    if (text.empty() || (!rule.noValueText.empty() && text == rule.noValueText)) {
        reading.empty = true;
        // Set even when empty is a fault, so clearing a field to type anew brings up no tip, while
        // taking the empty field is still refused.
        reading.mayGoOn = true;
        if (!rule.emptyAllowed) reading.fault = NumberFault::kEmpty;
        return reading;
    }
    if (rule.kind == NumberRule::Kind::kWhole)
        ReadWhole(text, rule, reading);
    else
        ReadDecimal(text, rule, reading);
    return reading;
}

std::string NumberRuleText(const std::string& field, const NumberRule& rule, NumberFault fault) {
    const bool whole = rule.kind == NumberRule::Kind::kWhole;
    // A decimal's whole range is no range to name: its bounds are hundreds of digits long.
    const bool range = !rule.HasFullRange() || (whole && fault == NumberFault::kOutOfRange);
    std::string text = field + (whole ? " takes a whole number" : " takes a number");
    if (!whole && rule.digits > 0) text += " of at most " + std::to_string(rule.digits) + " digits";
    // With both ends open range is already false, so at most one end is open here and only the
    // other bound is named.
    if (range && !whole && rule.high >= kLargest) return text + " from " + BoundText(rule.low, rule.kind) + " up.";
    if (range && !whole && rule.low <= -kLargest) return text + " up to " + BoundText(rule.high, rule.kind) + ".";
    if (range) return text + " from " + BoundText(rule.low, rule.kind) + " to " + BoundText(rule.high, rule.kind) + ".";
    return text + (whole ? ", such as 42." : ", such as 12.5.");
}

// For a field Port from 1 to 65535, "70000" gives "70000 is out of range. Port takes a whole
// number from 1 to 65535." A text without a fault gives an empty message.
std::string NumberRefusalText(const std::string& field, const std::string& typedText, const NumberRule& rule,
                              NumberFault fault) {
    const std::string typed = Quoted(Trimmed(typedText));
    std::string why;
    switch (fault) {
        case NumberFault::kNone: return {};
        case NumberFault::kEmpty: why = field + " is empty."; break;
        case NumberFault::kNotANumber:
            why = "\"" + typed + "\" is not " + (rule.kind == NumberRule::Kind::kWhole ? "a whole number." : "a number.");
            break;
        case NumberFault::kOutOfRange: why = typed + " is out of range."; break;
        case NumberFault::kTooManyDigits: why = typed + " has more digits than " + field + " keeps."; break;
    }
    return why + " " + NumberRuleText(field, rule, fault);
}

std::string FieldNameOf(const QWidget* field, const std::string& given) {
    if (!given.empty()) return given;
    if (field == nullptr) return "This field";
    // The label whose buddy is the field or holds it (a spin box's edit).
    for (const QLabel* label : field->window()->findChildren<QLabel*>()) {
        const QWidget* buddy = label->buddy();
        if (buddy == nullptr || (buddy != field && !buddy->isAncestorOf(field))) continue;
        const std::string name = LabelName(label);
        // A label with no words, such as one showing a picture or a lone colon, gives no name, and
        // the search goes on.
        if (!name.empty()) return name;
    }
    return "This field";
}

bool CheckTypedFields(QWidget* container) {
    QWidget* field = FirstUnreadable(container);
    if (field == nullptr) return true;
    // Has to come before the check, which puts the focus in the field: that takes effect only once
    // the field's page is showing.
    BringForward(field, container);
    if (auto* edit = dynamic_cast<CAXEdit*>(field)) return edit->CheckTypedText();
    if (auto* spin = dynamic_cast<CAXSpinButtonCtrl*>(field)) return spin->CheckTypedText();
    if (auto* date = dynamic_cast<CNVDateTimeCtrl*>(field)) return date->CheckTypedText();
    return true;
}

bool HoldsUnreadableText(QWidget* container) {
    return FirstUnreadable(container) != nullptr;
}

}  // namespace ax::client

using ax::client::NumberFault;
using ax::client::NumberReading;
using ax::client::NumberRule;

// ------------------------------------------------------------- spin box

CAXSpinButtonCtrl::CAXSpinButtonCtrl(QWidget* parent) : CTypedTextSpinBox<QSpinBox>(parent) {
    // A changed text says at once what is wrong with it.
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] {
        const NumberReading reading = ReadNumber();
        // textEdited fires for the user's edits and not for text set by the program, so this marks
        // only what was typed.
        m_typedUnread = !reading.Readable();
        // The tip waits while typing on could still help: "-" brings up none, "1x" does at once.
        if (!reading.Readable() && !reading.mayGoOn)
            ax::client::ShowInputRefusal(this, ax::client::NumberRuleText(FieldNameForTexts(), Rule(), reading.fault));
        else
            ax::client::HideInputRefusal(this);
    });
}

NumberRule CAXSpinButtonCtrl::Rule() const {
    // Made afresh on each call, so a range changed later applies to the next reading.
    NumberRule rule = NumberRule::Whole(minimum(), maximum());
    rule.emptyAllowed = false;
    if (!specialValueText().isEmpty()) rule.noValueText = ax::client::ToAnsi(specialValueText());
    return rule;
}

NumberReading CAXSpinButtonCtrl::ReadNumber() const {
    QString shown = text();
    // Removed only when present, because the user may have deleted them: with the suffix " px",
    // both "12 px" and "12" read as 12.
    if (!prefix().isEmpty() && shown.startsWith(prefix())) shown.remove(0, prefix().size());
    if (!suffix().isEmpty() && shown.endsWith(suffix())) shown.chop(suffix().size());
    return ax::client::ReadNumberText(ax::client::ToAnsi(shown), Rule());
}

bool CAXSpinButtonCtrl::CheckTypedText() {
    const NumberReading reading = ReadNumber();
    if (reading.Readable()) return true;
    ax::client::ShowMessage(ax::client::NumberRefusalText(FieldNameForTexts(), ax::client::ToAnsi(text()), Rule(),
                                                          reading.fault),
                            ax::client::kMbOk | ax::client::kMbIconWarning);
    // Comes after the message, which may hold the focus while it is up. Selecting the text lets
    // the next key replace it.
    setFocus(Qt::OtherFocusReason);
    selectAll();
    return false;
}

QValidator::State CAXSpinButtonCtrl::validate(QString& input, int&) const {
    // Whatever is typed stays: what does not read is said, and refused when taken.
    QString shown = input;
    if (!prefix().isEmpty() && shown.startsWith(prefix())) shown.remove(0, prefix().size());
    if (!suffix().isEmpty() && shown.endsWith(suffix())) shown.chop(suffix().size());
    // Invalid is not among the answers, because Qt drops a keystroke that leads to it.
    // Intermediate lets "1x" stand without being accepted.
    return ax::client::ReadNumberText(ax::client::ToAnsi(shown), Rule()).Readable() ? QValidator::Acceptable
                                                                                    : QValidator::Intermediate;
}

int CAXSpinButtonCtrl::valueFromText(const QString& text) const {
    const NumberReading reading = ax::client::ReadNumberText(ax::client::ToAnsi(text), Rule());
    // A text that does not read yields the present value, so the number stays as it was. The cast
    // fits, since the rule's bounds are the spin box's own int limits.
    return reading.Readable() && !reading.empty ? static_cast<int>(reading.whole) : value();
}
