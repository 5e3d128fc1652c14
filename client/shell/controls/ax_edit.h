// CAXEdit: the client's one-line edit with the anchoring mix-in. As a number
// edit (decimal or integer, SetInputKind or SetNumberRule) it is the client's
// number box (number_box.h): it takes every character typed, pasted or
// dropped, reads its text whole under its rule, says by the field why a text
// is no number of it while it is typed, and refuses it, naming the field,
// when its window would take it (CheckTypedText). Nothing is ever dropped.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <string>

#include <QLineEdit>

#include "client/shell/controls/ax_location.h"
#include "client/shell/controls/number_box.h"

class CAXEdit : public QLineEdit, public CAXLocation {
public:
    static constexpr int32_t kAnyText = 0;
    static constexpr int32_t kDecimal = 1;
    static constexpr int32_t kInteger = 2;

    explicit CAXEdit(QWidget* parent = nullptr);

    // Stores the kind and the sign flag (its rule: the kind's whole range,
    // 0 and up without signs), then empties the text when clearText is set
    // or when the present text does not read under the new kind.
    void SetInputKind(int32_t kind, bool signAllowed, bool clearText);
    int32_t GetInputKind() const { return m_inputKind; }
    bool IsSignAllowed() const { return m_rule.low < 0; }
    // Makes the edit a number box of that rule (its kind follows the rule's,
    // and no length limit cuts its text); the text stays.
    void SetNumberRule(const ax::client::NumberRule& rule);
    const ax::client::NumberRule& GetNumberRule() const { return m_rule; }
    bool IsNumberBox() const { return m_inputKind != kAnyText; }

    // What the text reads as (any text edit: readable, its text as typed).
    ax::client::NumberReading ReadNumber() const;
    // The field's name in the box's texts: given here, else its label's.
    void SetFieldName(const std::string& name) { m_fieldName = name; }
    std::string FieldNameForTexts() const { return ax::client::FieldNameOf(this, m_fieldName); }
    // With a text the box cannot read: says why in a message naming the
    // field, selects the text, takes the focus and answers false. True
    // otherwise.
    bool CheckTypedText();

private:
    // Says by the field what it takes while its text can never become a
    // number of it; the tip goes once the text reads again.
    void OnTyped();

    int32_t m_inputKind = kAnyText;
    ax::client::NumberRule m_rule;
    std::string m_fieldName;
};
