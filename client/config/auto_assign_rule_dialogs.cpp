/*
 * Runs two modal dialogs over an auto-assignment rule list that the caller passes in. SetData has
 * to come before DoModal: it stores the pointers and takes the wire bytes that OK and Cancel later
 * compare with. The list dialog changes the caller's list directly through its buttons, opens the
 * rule editor for Add and Edit, and fills its rows again after a change. On closing, the default
 * action's controls are first written into the list, so one byte comparison covers the rules and
 * the default action together. Mode 2 turns the same code into a viewer, where OK and Cancel both
 * end in a plain reject.
 */
#include "client/config/auto_assign_rule_dialogs.h"

#include <climits>

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/config/config_texts.h"
#include "client/config/records/config_list_edit.h"
#include "client/shell/controls/check_controls.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/framework/commands.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"
#include "foundation/values/ax_dropdown.h"
#include "foundation/values/ax_string_list.h"
#include "model/filter.h"
#include "model/lookup.h"
#include "model/rule.h"
#include "model/rule_manager.h"

namespace ax::client {

// ---------------------------------------------------------------- the list dialog

ConfigAutoAssignRulesDlg::ConfigAutoAssignRulesDlg(QWidget* parent)
    : CHelpDialog(460, QStringLiteral("Dialog"), parent) {
    // The constructor builds widgets only. The rows, the trigger text and the %DFLS_L%
    // placeholders wait for DoModal, because they need the document and the list that SetData
    // brings.
    auto* layout = new QVBoxLayout(this);
    action_ = Named(new QLabel(QStringLiteral("Action:"), this), 2766);
    layout->addWidget(action_);
    auto* group = new QGroupBox(QStringLiteral("Auto-assignment rules using filters"), this);
    auto* inner = new QVBoxLayout(group);
    orderText_ =
        Named(new QLabel(QStringLiteral("Rules are checked in top-down order.  If a %DFLS_L% passes a "
                                        "filter, that rule's action is applied and subsequent rules are "
                                        "not checked."),
                         group),
              2791);
    orderText_->setWordWrap(true);
    inner->addWidget(orderText_);
    auto* middle = new QHBoxLayout();
    rows_ = Named(new CRuleListCtrl(group), 1002);
    rows_->setMinimumSize(520, 170);
    middle->addWidget(rows_, 1);
    auto* side = new QVBoxLayout();
    up_ = RuleDialogButton(group, 2688, "Move Up");
    down_ = RuleDialogButton(group, 2689, "Move Down");
    side->addWidget(up_);
    side->addWidget(down_);
    side->addStretch(1);
    middle->addLayout(side);
    inner->addLayout(middle, 1);
    AddRuleListButtons(group, inner, false, &add_, &edit_, &delete_, &activate_);
    layout->addWidget(group, 1);
    auto* defaults = new QGroupBox(QStringLiteral("Default auto-assignment action"), this);
    auto* defaultLayout = new QVBoxLayout(defaults);
    defaultText_ =
        Named(new QLabel(QStringLiteral("Apply the following action if there are no auto-assignment "
                                        "rules or a %DFLS_L% does not pass a rule filter:"),
                         defaults),
              2792);
    defaultText_->setWordWrap(true);
    defaultLayout->addWidget(defaultText_);
    defaults_ = new CAssignActionControls(defaults);
    defaults_->clearsListed = true;
    defaultLayout->addWidget(defaults_);
    layout->addWidget(defaults);
    AddRuleOkCancel(this, layout, &ok_, &cancel_);
    connect(add_, &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(edit_, &QPushButton::clicked, this, [this] { OnEdit(); });
    // The helper's answer goes straight into Refill, which ignores -1, so a -1 leaves the rows as
    // they are. The mode test keeps a list that is only viewed from being changed.
    connect(delete_, &QPushButton::clicked, this, [this] {
        if (mode_ != 2) Refill(DeleteSelectedRule(rows_, list_));
    });
    connect(activate_, &QPushButton::clicked, this, [this] {
        if (mode_ != 2) Refill(ToggleSelectedRule(rows_));
    });
    connect(up_, &QPushButton::clicked, this, [this] { OnMove(true); });
    connect(down_, &QPushButton::clicked, this, [this] { OnMove(false); });
    ConnectRuleListRows(this, rows_, [this] { OnEdit(); }, [this] { UpdateButtons(); });
}

void ConfigAutoAssignRulesDlg::SetData(CAutoAssignRuleList* list, CDBDoc* document, int32_t mode,
                                       CFilterRulesManager* manager) {
    list_ = list;
    document_ = document;
    mode_ = mode;
    manager_ = manager;
    // Later edits go straight into the list, so these bytes are the dialog's only record of its
    // earlier state: accept compares with them and reject restores from them.
    if (mode != 2 && list != nullptr) snapshot_ = WireBytes(*list);
    SetHelpTopic(mode == 0 ? "Add_rule.html" : "Edit_rule.html");
}

std::string ConfigAutoAssignRulesDlg::DescribeRuleFilter(CDBDoc* document, int32_t filterId) {
    CAXLookup* lookup = document != nullptr ? document->GetLookup() : nullptr;
    if (lookup == nullptr) return "Not Found";
    // Zero is tested before the search, so an unfiltered rule is not reported as one whose filter
    // is missing.
    if (filterId == 0) return "Not Filtered";
    const CFilterBase* filter = lookup->FindFilter(filterId);
    return filter != nullptr ? RuleText(filter->m_name) : "Not Found";
}

int ConfigAutoAssignRulesDlg::DoModal() {
    CAXLookup* lookup = document_ != nullptr ? document_->GetLookup() : nullptr;
    if (lookup == nullptr || list_ == nullptr) return kIdCancel;
    setWindowTitle(QStringLiteral("Configure Auto-Assignment Rules"));
    rows_->SetRuleList(list_);
    std::string trigger;
    // A list whose trigger cannot be described is not shown at all: the dialog answers cancel
    // before a row is filled or a control reads the list.
    if (!DescribeRuleListTrigger(document_, *list_, kRuleSetAutoAssign, &trigger)) {
        ShowRuleError(document_,
                      "The state definition this rule list is associated with was not able to be retrieved");
        return kIdCancel;
    }
    action_->setText(FromAnsi(trigger));
    InsertRuleListColumns(rows_, "Action");
    FillList(0);
    defaults_->Fill(lookup, list_->m_triggerValue);
    defaults_->SetFromRule(list_->m_defaultRule);
    if (mode_ == 2) {
        edit_->setText(QStringLiteral("View"));
        ShowRuleDialogForViewing(ok_, cancel_);
        defaults_->SetReadOnly();
    } else {
        defaults_->ApplyUnassigned(true);
    }
    // The label's own text serves as the template and is then overwritten with the result, so the
    // placeholder is there only for the first DoModal of a dialog object.
    orderText_->setText(FromAnsi(WithTerms(document_, ToAnsi(orderText_->text()).c_str())));
    defaultText_->setText(FromAnsi(WithTerms(document_, ToAnsi(defaultText_->text()).c_str())));
    UpdateButtons();
    return RunModal();
}

void ConfigAutoAssignRulesDlg::FillList(int selection) {
    rows_->DeleteAllItems();
    CAXLookup* lookup = document_ != nullptr ? document_->GetLookup() : nullptr;
    for (int32_t i = 1; i <= list_->GetCount(); ++i) {
        CFilterRule* rule = list_->GetRule(i);
        // Rules marked deleted stay in the list without a row, so row numbers and list indexes can
        // drift apart.
        if (rule == nullptr || rule->m_deleted != 0) continue;
        const int row = rows_->InsertItem(-1, RuleText(rule->m_name));
        rows_->SetItemText(row, 1, DescribeRuleFilter(document_, rule->m_filterId));
        CAXString action;
        if (lookup != nullptr) lookup->DescribeAutoAssignRule(rule, action, -1);
        rows_->SetItemText(row, 2, RuleText(action));
        // The row carries the 1-based list index. With rules 1, 2 and 3 of which 2 is deleted,
        // rows 0 and 1 carry 1 and 3, and OnEdit hands the editor 3 for the second row.
        rows_->SetItemData(row, i);
    }
    rows_->SelectItemClamped(selection);
    rows_->viewport()->update();
}

void ConfigAutoAssignRulesDlg::UpdateButtons() {
    const int count = rows_->GetItemCount();
    const bool editable = mode_ != 2;
    const int selected = UpdateRuleListButtons(rows_, editable, add_, edit_, delete_, activate_);
    // The first row cannot go up and the last cannot go down. Of three rows, row 0 enables only
    // Move Down, row 1 both and row 2 only Move Up; a single row enables neither.
    up_->setEnabled(selected >= 0 && count > 1 && selected > 0 && editable);
    down_->setEnabled(selected >= 0 && count > 1 && selected < count - 1 && editable);
}

void ConfigAutoAssignRulesDlg::OnAdd() {
    if (mode_ == 2) return;
    CEditAutoAssignRuleDlg editor(this);
    editor.SetData(0, list_, -1, document_, manager_);
    // Refill skips only -1, so -2 does fill the rows again and leaves the choice of the row to
    // SelectItemClamped.
    if (editor.DoModal() == kIdOk) Refill(-2);
}

void ConfigAutoAssignRulesDlg::OnEdit() {
    const int row = rows_->GetSelectedIndexOrNone();
    if (row < 0) return;
    CEditAutoAssignRuleDlg editor(this);
    // The dialog's own mode is passed on, so a viewed list opens its rules for viewing too. The
    // editor then closes through reject, and the rows are not filled again.
    editor.SetData(mode_, list_, static_cast<int32_t>(rows_->GetItemData(row)), document_, manager_);
    if (editor.DoModal() == kIdOk) Refill(row);
}

void ConfigAutoAssignRulesDlg::Refill(int selection) {
    if (selection == -1) return;
    FillList(selection);
    UpdateButtons();
}

void ConfigAutoAssignRulesDlg::OnMove(bool up) {
    const int row = rows_->GetSelectedIndexOrNone();
    CFilterRule* rule = rows_->RuleOfRow(row);
    if (rule == nullptr || mode_ == 2) return;
    // When the list refuses the move, rows and selection stay. Otherwise the selection follows the
    // rule: from row 2, up selects row 1 and down selects row 3.
    if (!(up ? list_->MoveUp(rule) : list_->MoveDown(rule))) return;
    FillList(up ? row - 1 : row + 1);
    UpdateButtons();
}

void ConfigAutoAssignRulesDlg::accept() {
    if (mode_ == 2) {
        CHelpDialog::reject();
        return;
    }
    // The default action goes into the list before it is checked. If the check fails, the dialog
    // stays open with the new values already in the list, and a later Cancel can still undo them
    // from the snapshot.
    defaults_->GetIntoRule(list_->m_defaultRule);
    CAXStringList messages;
    CAXLookup* lookup = document_->GetLookup();
    if (!lookup->ValidateAutoAssignRule(&list_->m_defaultRule, list_, manager_, messages, true)) {
        ShowRuleProblems(
            document_, "The following problem(s) were found with the default rule configuration:", messages);
        return;
    }
    // Contents are compared, not actions: a rule moved up and then down again can leave equal
    // bytes, and OK then closes like Cancel.
    if (WireBytes(*list_) == snapshot_)
        CHelpDialog::reject();
    else
        CHelpDialog::accept();
}

void ConfigAutoAssignRulesDlg::reject() {
    if (mode_ == 2) {
        CHelpDialog::reject();
        return;
    }
    // Without this step a default action changed only on the screen would be lost without a
    // question.
    defaults_->GetIntoRule(list_->m_defaultRule);
    if (WireBytes(*list_) == snapshot_) {
        CHelpDialog::reject();
        return;
    }
    // Saving goes through accept and its validation, so it can still leave the dialog open.
    // Discarding reads the snapshot back over the whole list, which also undoes rules added,
    // edited or moved since SetData.
    AskToSaveChangesThen([this] { accept(); },
                         [this] {
                             ReadWireBytes(*list_, snapshot_);
                             CHelpDialog::reject();
                         });
}

// ---------------------------------------------------------------- one rule

CEditAutoAssignRuleDlg::CEditAutoAssignRuleDlg(QWidget* parent)
    : CHelpDialog(461, QStringLiteral("Dialog"), parent) {
    auto* layout = new QVBoxLayout(this);
    AddRuleNameAndFilter(this, layout, &name_, &filter_);
    auto* group = Named(new QGroupBox(QStringLiteral("Auto-Assign"), this), 2772);
    auto* inner = new QVBoxLayout(group);
    applyText_ =
        Named(new QLabel(QStringLiteral("Apply the following assignment if the %DFLS_L% passes the rule "
                                        "filter:"),
                         group),
              2693);
    inner->addWidget(applyText_);
    actions_ = new CAssignActionControls(group);
    inner->addWidget(actions_);
    layout->addWidget(group, 1);
    AddRuleOkCancel(this, layout, &ok_, &cancel_);
}

CEditAutoAssignRuleDlg::~CEditAutoAssignRuleDlg() {
    // Set only for a rule made in mode 0. KeepCheckedRule gets the flag's address, so ownership
    // can pass to the list there. A rule taken from the list must not be deleted here.
    if (ownsRule_) delete rule_;
}

void CEditAutoAssignRuleDlg::SetData(int32_t mode, CAutoAssignRuleList* list, int32_t index, CDBDoc* document,
                                     CFilterRulesManager* manager) {
    mode_ = mode;
    list_ = list;
    document_ = document;
    manager_ = manager;
    SetHelpTopic(mode == 0 ? "Add_rule.html" : "Edit_rule.html");
    if (list == nullptr) return;
    if (mode == 1 || mode == 2) {
        // The cast gives null for a rule of another type, and DoModal then reports the error
        // instead of opening.
        rule_ = dynamic_cast<CAutoAssignRule*>(list->GetRule(index));
    } else {
        rule_ = new CAutoAssignRule();
        ownsRule_ = true;
        StartRuleOfList(*rule_, *list);
    }
    // Taken after StartRuleOfList, so the starting values of a new rule do not count as changes by
    // the user.
    if (rule_ != nullptr) snapshot_ = WireBytes(*rule_);
}

int CEditAutoAssignRuleDlg::DoModal() {
    if (rule_ == nullptr) {
        ShowRuleError(document_,
                      "The rule you are trying to configure was unable to be retrieved or created.");
        return kIdCancel;
    }
    setWindowTitle(QString::fromLatin1(mode_ == 0   ? "Add Auto-Assignment Rule"
                                       : mode_ == 1 ? "Edit Auto-Assignment Rule"
                                                    : "View Auto-Assignment Rule"));
    CAXLookup* lookup = document_ != nullptr ? document_->GetLookup() : nullptr;
    if (lookup == nullptr) return kIdCancel;
    actions_->Fill(lookup, list_->m_triggerValue);
    const int32_t user = document_->GetCurrentUserId();
    CAXDropdownData filters;
    lookup->FillFilterDropdown(filters, user, lookup->IsCustomer(user), 0, true);
    // A stored filter id of -1 is shown as 0, the id that stands for no filter.
    FillRuleCombo(filter_, filters, rule_->m_filterId == -1 ? 0 : rule_->m_filterId);
    name_->setText(FromAnsi(RuleText(rule_->m_name)));
    actions_->SetFromRule(*rule_);
    if (mode_ == 2) {
        name_->setEnabled(false);
        filter_->setEnabled(false);
        actions_->SetReadOnly();
        ShowRuleDialogForViewing(ok_, cancel_);
    } else {
        actions_->ApplyUnassigned(false);
        name_->setFocus();
    }
    applyText_->setText(FromAnsi(WithTerms(document_, ToAnsi(applyText_->text()).c_str())));
    return RunModal();
}

void CEditAutoAssignRuleDlg::GetRuleFromControls() {
    rule_->m_name = ToAnsi(name_->text().trimmed()).c_str();
    rule_->m_filterId = RuleComboId(filter_);
    actions_->GetIntoRule(*rule_);
}

void CEditAutoAssignRuleDlg::accept() {
    if (mode_ == 2) {
        CHelpDialog::reject();
        return;
    }
    // In mode 1 this writes into the list's own rule even before the check, which is why the
    // snapshot is needed to go back.
    GetRuleFromControls();
    CAXStringList messages;
    const bool passed = document_->GetLookup()->ValidateAutoAssignRule(rule_, list_, manager_, messages, false);
    if (KeepCheckedRule(document_, passed, messages, list_, rule_, &ownsRule_)) CHelpDialog::accept();
}

void CEditAutoAssignRuleDlg::reject() {
    if (mode_ == 2) {
        CHelpDialog::reject();
        return;
    }
    GetRuleFromControls();
    // The controls were read just before, so the snapshot is compared with what the user sees. The
    // two callbacks let the helper either save through accept or close.
    CloseRuleEditor(rule_, ownsRule_, snapshot_, [this] { accept(); }, [this] { CHelpDialog::reject(); });
}

}  // namespace ax::client
