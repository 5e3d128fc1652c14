/*
 * Turns a line edit into a number box by keeping a rule beside the text and reading the text
 * against it on demand. SetInputKind picks a rule and passes it to SetNumberRule. Typing runs
 * OnTyped, which only shows or hides a tip, while CheckTypedText is the step that refuses.
 */
#include "client/shell/controls/ax_edit.h"

#include "client/shell/controls/basic_controls.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"

using ax::client::NumberReading;
using ax::client::NumberRule;

CAXEdit::CAXEdit(QWidget* parent) : QLineEdit(parent) {
    // textEdited reports the user's edits only; setText and clear do not come through here.
    connect(this, &QLineEdit::textEdited, this, [this] { OnTyped(); });
}

void CAXEdit::SetInputKind(int32_t kind, bool signAllowed, bool clearText) {
    if (kind == kDecimal)
        SetNumberRule(NumberRule::Decimal(signAllowed ? NumberRule::Decimal().low : 0));
    else if (kind == kInteger)
        SetNumberRule(NumberRule::Whole(signAllowed ? NumberRule::Whole().low : 0));
    else
        SetNumberRule(NumberRule());
    // SetNumberRule has just set a number kind, so any-text is put back after it. The length limit
    // is lifted for this kind too, so a limit on a text field has to be set afterwards.
    if (kind != kDecimal && kind != kInteger) m_inputKind = kAnyText;
    if (clearText || !ReadNumber().Readable()) clear();
}

void CAXEdit::SetNumberRule(const NumberRule& rule) {
    m_rule = rule;
    m_inputKind = rule.kind == NumberRule::Kind::kDecimal ? kDecimal : kInteger;
    // No length cuts a number short: a key past it would be dropped without
    // a word, and "2147483648" would read as 214748364.
    setMaxLength(32767);
    ax::client::HideInputRefusal(this);
}

NumberReading CAXEdit::ReadNumber() const {
    if (!IsNumberBox()) {
        NumberReading any;
        any.normal = ax::client::ToAnsi(text());
        any.empty = text().isEmpty();
        return any;
    }
    return ax::client::ReadNumberText(ax::client::ToAnsi(text()), m_rule);
}

bool CAXEdit::CheckTypedText() {
    const NumberReading reading = ReadNumber();
    if (reading.Readable()) return true;
    ax::client::ShowMessage(
        ax::client::NumberRefusalText(FieldNameForTexts(), ax::client::ToAnsi(text()), m_rule, reading.fault),
        ax::client::kMbOk | ax::client::kMbIconWarning);
    setFocus(Qt::OtherFocusReason);
    selectAll();
    return false;
}

void CAXEdit::OnTyped() {
    if (!IsNumberBox()) return;
    const NumberReading reading = ReadNumber();
    // A lone "-" does not read yet but may still become a number, so it brings no tip.
    if (!reading.Readable() && !reading.mayGoOn)
        ax::client::ShowInputRefusal(this, ax::client::NumberRuleText(FieldNameForTexts(), m_rule, reading.fault));
    else
        ax::client::HideInputRefusal(this);
}
