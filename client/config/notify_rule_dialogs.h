// The notification rules of one trigger: CConfigNotifyRulesDlg (template
// 457) lists the rules of a notification rule list, adds, edits, deletes
// and activates them, and marks in red the rules that fail their check;
// CEditNotifyRuleDlg (template 458) edits one rule: its name, filter,
// recipients (system rules only: personal rules always go to the owner of
// the rule set), e-mail template and the two sending conditions. Both work
// on the list in memory; the caller of the rule set sends its manager to
// the server. Rule set kinds: 2 system, 3 the user's own, 4 another user's
// rules; modes 0 add (editor only), 1 edit, 2 view. Control ids are the
// widgets' object names; the editor's note that a recipient without a user
// group gets no mail is "noGroupNote". User-interface thread only.
#pragma once

#include <cstdint>
#include <string>

#include "client/config/rule_dialog_parts.h"
#include "client/shell/framework/help_dialog.h"

class CDBDoc;
class CFilterRulesManager;
class CNotifyRule;
class CNotifyRuleList;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace ax::client {

// The editor's note: the server sends rule mail only to members of a user group.
inline constexpr const char* kNoGroupNoMailText =
    "A recipient who belongs to no user group gets no mail from notification rules.";

class CConfigNotifyRulesDlg : public CHelpDialog {
public:
    explicit CConfigNotifyRulesDlg(int32_t ruleSetKind, QWidget* parent = nullptr);

    // Keeps a snapshot of the list unless the mode is 2.
    void SetData(CNotifyRuleList* list, CDBDoc* document, int32_t mode, CFilterRulesManager* manager);
    void SetOwner(const RuleSetOwner& owner) { owner_ = owner; }
    // 1 (OK) or 2; 2 after an error box when the list's state is missing.
    int DoModal();

    // Whether some listed rule failed its check at the last filling.
    bool HasProblem() const { return problem_; }

protected:
    void reject() override;

private:
    void FillList(int selection);
    void UpdateButtons();
    void OnAdd();
    void OnEdit();
    // The list filled again with the row selected, and the buttons updated; nothing for -1.
    void Refill(int selection);

    int32_t kind_;
    int32_t mode_ = 1;
    CNotifyRuleList* list_ = nullptr;
    CDBDoc* document_ = nullptr;
    CFilterRulesManager* manager_ = nullptr;
    RuleSetOwner owner_;
    std::string snapshot_;
    bool problem_ = false;

    QLabel* action_;
    CRuleListCtrl* rows_;
    QPushButton* add_;
    QPushButton* edit_;
    QPushButton* activate_;
    QPushButton* delete_;
    QLabel* problemText_;
    QPushButton* ok_;
    QPushButton* cancel_;
};

class CEditNotifyRuleDlg : public CHelpDialog {
public:
    explicit CEditNotifyRuleDlg(int32_t ruleSetKind, QWidget* parent = nullptr);
    // Frees a new rule that was not handed to the list.
    ~CEditNotifyRuleDlg() override;

    // Modes 1 and 2 take the list's rule at the 1-based index; mode 0 makes
    // a new rule of the list's trigger (with the owner action but for
    // system rules).
    void SetData(int32_t mode, CNotifyRuleList* list, int32_t index, CDBDoc* document,
                 CFilterRulesManager* manager);
    void SetOwner(const RuleSetOwner& owner) { owner_ = owner; }
    // 1 when the rule was stored in the list, else 2.
    int DoModal();

    std::string HelpTopic() const override;

protected:
    void accept() override;
    void reject() override;

private:
    void SetControlsFromRule();
    void GetRuleFromControls();

    int32_t kind_;
    int32_t mode_ = 0;
    CNotifyRuleList* list_ = nullptr;
    CNotifyRule* rule_ = nullptr;
    bool ownsRule_ = false;
    CDBDoc* document_ = nullptr;
    CFilterRulesManager* manager_ = nullptr;
    RuleSetOwner owner_;
    std::string snapshot_;
    std::string addTopic_;
    std::string editTopic_;

    QLineEdit* name_;
    QComboBox* filter_;
    QWidget* recipients_;
    QCheckBox* enteredBy_;
    QCheckBox* assigned_;
    QCheckBox* foundBy_;
    QComboBox* foundByChoice_;
    QCheckBox* lastOfEvent_;
    QComboBox* eventChoice_;
    QCheckBox* listed_;
    CMultiUserComboBox* users_;
    QLabel* templateText_;
    QComboBox* template_;
    QCheckBox* ownChanges_;
    QCheckBox* onlyIfAssigned_;
    QPushButton* ok_;
    QPushButton* cancel_;
};

}  // namespace ax::client
