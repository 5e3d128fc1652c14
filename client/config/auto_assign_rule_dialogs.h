// The auto-assignment rules of one state: ConfigAutoAssignRulesDlg
// (template 460) lists the rules of an auto-assignment rule list in their
// order (the first rule a defect passes decides its assignment), adds,
// edits, deletes, activates and moves them, and edits the list's default
// action, which applies when no rule does; CEditAutoAssignRuleDlg
// (template 461) edits one rule. Both work on the list in memory. The list
// dialog's OK answers 1 only when the list differs from what it was, so
// that the caller counts the rule set as changed only then. Modes: 0 add
// (editor only), 1 edit, 2 view. Control ids are the widgets' object
// names. User-interface thread only.
#pragma once

#include <cstdint>
#include <string>

#include "client/config/rule_dialog_parts.h"
#include "client/shell/framework/help_dialog.h"

class CAutoAssignRule;
class CAutoAssignRuleList;
class CDBDoc;
class CFilterRulesManager;
class QLabel;
class QLineEdit;
class QPushButton;

namespace ax::client {

class ConfigAutoAssignRulesDlg : public CHelpDialog {
public:
    explicit ConfigAutoAssignRulesDlg(QWidget* parent = nullptr);

    // Keeps a snapshot of the list and its default rule unless the mode is 2.
    void SetData(CAutoAssignRuleList* list, CDBDoc* document, int32_t mode, CFilterRulesManager* manager);
    // 1 when OK found the list changed; 2 otherwise (also after an error
    // box when the list's state is missing).
    int DoModal();

    // "Not Found" without a lookup or for a filter it lacks, "Not Filtered" for 0, else the filter's name.
    static std::string DescribeRuleFilter(CDBDoc* document, int32_t filterId);

protected:
    void accept() override;
    void reject() override;

private:
    void FillList(int selection);
    void UpdateButtons();
    void OnAdd();
    void OnEdit();
    void OnMove(bool up);
    // The list filled again with the row selected, and the buttons updated; nothing for -1.
    void Refill(int selection);

    int32_t mode_ = 1;
    CAutoAssignRuleList* list_ = nullptr;
    CDBDoc* document_ = nullptr;
    CFilterRulesManager* manager_ = nullptr;
    std::string snapshot_;

    QLabel* action_;
    QLabel* orderText_;
    CRuleListCtrl* rows_;
    QPushButton* add_;
    QPushButton* edit_;
    QPushButton* delete_;
    QPushButton* activate_;
    QPushButton* up_;
    QPushButton* down_;
    QLabel* defaultText_;
    CAssignActionControls* defaults_;
    QPushButton* ok_;
    QPushButton* cancel_;
};

class CEditAutoAssignRuleDlg : public CHelpDialog {
public:
    explicit CEditAutoAssignRuleDlg(QWidget* parent = nullptr);
    // Frees a new rule that was not handed to the list.
    ~CEditAutoAssignRuleDlg() override;

    // Modes 1 and 2 take the list's rule at the 1-based index; mode 0 makes
    // a new rule of the list's trigger with filter 0.
    void SetData(int32_t mode, CAutoAssignRuleList* list, int32_t index, CDBDoc* document,
                 CFilterRulesManager* manager);
    // 1 when the rule was stored in the list, else 2.
    int DoModal();

protected:
    void accept() override;
    void reject() override;

private:
    void GetRuleFromControls();

    int32_t mode_ = 0;
    CAutoAssignRuleList* list_ = nullptr;
    CAutoAssignRule* rule_ = nullptr;
    bool ownsRule_ = false;
    CDBDoc* document_ = nullptr;
    CFilterRulesManager* manager_ = nullptr;
    std::string snapshot_;

    QLineEdit* name_;
    QComboBox* filter_;
    QLabel* applyText_;
    CAssignActionControls* actions_;
    QPushButton* ok_;
    QPushButton* cancel_;
};

}  // namespace ax::client
