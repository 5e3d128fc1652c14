// The entry into a rule set. CRuleConfigSelEventSubDlg, the trigger panel,
// lists the triggers of a rule set (the kinds of change for notification
// rules, the states for auto-assignment rules) with their rule counts and
// opens the rules dialog of the chosen trigger (notify_rule_dialogs.h,
// auto_assign_rule_dialogs.h); a trigger without rules gets a new list,
// which joins the manager only when its dialog ends with OK.
// CConfigRulesMainDlg (template 456) hosts the panel for the project's
// auto-assignment (kind 1) and system notification (kind 2) rules; the
// user windows host the panel itself for a user's personal rules (kinds 3
// and 4). The caller obtained the manager for editing and sends it back,
// or cancels the edit, when the dialog closes. InstallRuleDialogs makes the
// document's rules dialog this one. User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include <QWidget>

#include "client/config/rule_dialog_parts.h"
#include "client/shell/framework/help_dialog.h"

class CDBDoc;
class CFilterRuleList;
class CFilterRulesManager;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace ax::client {

class WindowInstallation;

class CRuleConfigSelEventSubDlg : public QWidget {
public:
    explicit CRuleConfigSelEventSubDlg(int32_t ruleSetKind, QWidget* parent = nullptr);

    // The manager to edit (not owned), mode 1 edit or 2 view; fills the triggers.
    void SetData(CFilterRulesManager* manager, CDBDoc* document, int32_t mode);
    // The owner of a personal rule set, handed on to the rules dialogs.
    void SetOwner(const RuleSetOwner& owner) { owner_ = owner; }
    void SetHelpTopic(const std::string& topic) { helpTopic_ = topic; }
    const std::string& HelpTopic() const { return helpTopic_; }
    // The triggers with their rule counts; the row given (else the first) selected.
    void FillTriggerList(int selection = 0);
    // The rules dialog of the selected trigger.
    void OnConfigureRules();
    // Whether a rules dialog ended with OK since SetData.
    bool IsChanged() const { return changed_; }

    // The trigger of an entry id of the list: for auto-assignment the
    // state (1, id); otherwise an id below 100 is (id, 0), 100 is (1, 0)
    // and an id above 100 is (1, id - 101).
    static void TriggerOfEntry(int32_t ruleSetKind, int32_t entryId, int32_t* type, int32_t* value);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    int32_t kind_;
    int32_t mode_ = 2;
    CFilterRulesManager* manager_ = nullptr;
    CDBDoc* document_ = nullptr;
    RuleSetOwner owner_;
    std::string helpTopic_;
    bool changed_ = false;

    QGroupBox* group_;
    QLabel* text_;
    QListWidget* triggers_;
    QPushButton* configure_;
};

class CConfigRulesMainDlg : public CHelpDialog {
public:
    explicit CConfigRulesMainDlg(int32_t ruleSetKind, QWidget* parent = nullptr);

    // Sorts auto-assignment lists by order number, keeps a snapshot of the
    // manager unless the mode is 2, and hands all three to the panel.
    void SetData(CFilterRulesManager* manager, CDBDoc* document, int32_t mode);
    // What OK runs before the dialog closes: the save; false (refused, told)
    // keeps the dialog open with the changes.
    void SetSaveOnOk(std::function<bool()> save) { saveOnOk_ = std::move(save); }
    // 1 (OK) or 2.
    int DoModal();

    CRuleConfigSelEventSubDlg* Panel() const { return panel_; }
    std::string HelpTopic() const override;

protected:
    void accept() override;
    void reject() override;

private:
    std::function<bool()> saveOnOk_;
    int32_t kind_;
    int32_t mode_ = 2;
    CFilterRulesManager* manager_ = nullptr;
    std::string snapshot_;
    CRuleConfigSelEventSubDlg* panel_;
};

// The help page of a rule set kind's dialogs.
const char* RuleSetHelpTopic(int32_t ruleSetKind);

// The document's rules dialog becomes CConfigRulesMainDlg in edit mode.
void InstallRuleDialogs(WindowInstallation& windows);

}  // namespace ax::client
