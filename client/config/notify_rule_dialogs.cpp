/*
 * Lets the user configure notification rules: one dialog shows a rule list, a second edits a
 * single rule. Both work on the caller's objects in place and take a byte snapshot in SetData,
 * which must come before DoModal, as the way to recognise and undo changes. The list dialog hands
 * its list, document, manager and mode to the editor and rebuilds its rows after OK. The editor
 * copies the rule into its controls, and copies them back on OK and on Cancel alike. Mode 2 is for
 * viewing only and writes nothing back.
 */
#include "client/config/notify_rule_dialogs.h"

#include <climits>

#include <QCheckBox>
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
#include "model/lookup.h"
#include "model/rule.h"
#include "model/rule_manager.h"

namespace ax::client {

namespace {

// The recipients column: the send actions' texts joined by "; ", at most 255 characters.
std::string DescribeNotifyRecipients(const CAXLookup& lookup, const CFilterRule& rule) {
    // Actions are numbered from 1, and deleted ones can still be in the collection, so they are
    // skipped. The limit counts the separators too: three texts of 100 characters make 100 + 2 +
    // 100 + 2 + 100 = 304, and the cut to 255 falls inside the third.
    std::string text;
    for (int32_t i = 1; i <= rule.m_actions.GetCount(); ++i) {
        const CRuleAction* action = rule.m_actions.GetAction(i);
        if (action == nullptr || action->m_deleted != 0) continue;
        CAXString part;
        lookup.DescribeRuleAssignment(action, part);
        if (!text.empty()) text += "; ";
        text += RuleText(part);
    }
    if (text.size() > 255) text.resize(255);
    return text;
}

}  // namespace

// ---------------------------------------------------------------- the list dialog

CConfigNotifyRulesDlg::CConfigNotifyRulesDlg(int32_t ruleSetKind, QWidget* parent)
    : CHelpDialog(457, QStringLiteral("Dialog"), parent), kind_(ruleSetKind) {
    SetHelpTopic(ruleSetKind == kRuleSetSystemNotify      ? "Define_wflow_notify.html"
                 : ruleSetKind == kRuleSetOtherUserNotify ? "Configure_user_notify.html"
                 : ruleSetKind == kRuleSetOwnNotify       ? "email_options.html"
                                                          : "");
    auto* layout = new QVBoxLayout(this);
    action_ = Named(new QLabel(QStringLiteral("Action:"), this), 2766);
    layout->addWidget(action_);
    auto* group = new QGroupBox(QStringLiteral("Notification rules using filters"), this);
    auto* inner = new QVBoxLayout(group);
    inner->addWidget(new QLabel(
        QStringLiteral(
            "All rules are evaluated. Users will not receive multiple emails from the same template."),
        group));
    rows_ = Named(new CRuleListCtrl(group), 1002);
    rows_->setMinimumSize(520, 170);
    inner->addWidget(rows_, 1);
    AddRuleListButtons(group, inner, true, &add_, &edit_, &delete_, &activate_);
    layout->addWidget(group, 1);
    problemText_ = Named(new QLabel(this), 2345);
    problemText_->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);"));
    problemText_->hide();
    layout->addWidget(problemText_);
    AddRuleOkCancel(this, layout, &ok_, &cancel_);
    connect(add_, &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(edit_, &QPushButton::clicked, this, [this] { OnEdit(); });
    connect(delete_, &QPushButton::clicked, this, [this] {
        if (mode_ != 2) Refill(DeleteSelectedRule(rows_, list_));
    });
    connect(activate_, &QPushButton::clicked, this, [this] {
        if (mode_ != 2) Refill(ToggleSelectedRule(rows_));
    });
    ConnectRuleListRows(this, rows_, [this] { OnEdit(); }, [this] { UpdateButtons(); });
}

// The list stays the caller's and is changed directly, so the snapshot is the way back. A list
// opened for viewing has none, which is why reject tests the mode before it compares bytes.
void CConfigNotifyRulesDlg::SetData(CNotifyRuleList* list, CDBDoc* document, int32_t mode,
                                    CFilterRulesManager* manager) {
    list_ = list;
    document_ = document;
    mode_ = mode;
    manager_ = manager;
    if (mode != 2 && list != nullptr) snapshot_ = WireBytes(*list);
}

int CConfigNotifyRulesDlg::DoModal() {
    if (list_ == nullptr) return kIdCancel;
    std::string trigger;
    if (!DescribeRuleListTrigger(document_, *list_, kind_, &trigger)) {
        ShowRuleError(document_,
                      "The state definition this rule list is associated with was not able to be retrieved");
        return kIdCancel;
    }
    action_->setText(FromAnsi(trigger));
    rows_->SetRuleList(list_);
    setWindowTitle(QString::fromLatin1(mode_ == 2 ? "View " : "Configure ") +
                   QString::fromLatin1(kind_ == kRuleSetSystemNotify ? "System" : "User") +
                   QStringLiteral(" Notification Rules"));
    // FillList writes into columns 1 and 2, so the columns come first. Only system rules get a
    // recipients column; for other kinds the header is null and FillList leaves column 2 alone.
    InsertRuleListColumns(rows_, kind_ == kRuleSetSystemNotify ? "Recipients" : nullptr);
    FillList(0);
    if (mode_ == 2) {
        edit_->setText(QStringLiteral("View"));
        ShowRuleDialogForViewing(ok_, cancel_);
    }
    UpdateButtons();
    return RunModal();
}

// Rebuilds the rows from the list and validates each remaining rule again, because the check is
// given the whole list and not just the one rule. The verdicts go into m_valid and the red warning
// line, while the messages are dropped. Without a lookup each listed rule counts as invalid.
void CConfigNotifyRulesDlg::FillList(int selection) {
    rows_->DeleteAllItems();
    problem_ = false;
    CAXLookup* lookup = document_ != nullptr ? document_->GetLookup() : nullptr;
    for (int32_t i = 1; i <= list_->GetCount(); ++i) {
        CFilterRule* rule = list_->GetRule(i);
        if (rule == nullptr || rule->m_deleted != 0) continue;
        const int row = rows_->InsertItem(-1, RuleText(rule->m_name));
        CAXString filter("Not Found");
        if (lookup != nullptr) lookup->FormatFilterName(filter, rule->m_filterId);
        rows_->SetItemText(row, 1, RuleText(filter));
        if (kind_ == kRuleSetSystemNotify && lookup != nullptr)
            rows_->SetItemText(row, 2, DescribeNotifyRecipients(*lookup, *rule));
        // Deleted rules have no row, so a row number does not tell the rule's place in the list;
        // that place is kept with the row instead. With rule 2 of 3 deleted, the two rows carry 1
        // and 3.
        rows_->SetItemData(row, i);
        CAXStringList messages;
        const bool valid =
            lookup != nullptr && lookup->ValidateNotifyRule(rule, list_, manager_, messages, false);
        rule->m_valid = valid ? 1 : 0;
        if (!valid) problem_ = true;
    }
    rows_->SelectItemClamped(selection);
    problemText_->setText(problem_ ? QStringLiteral("There is a problem with one or more rules!")
                                   : QString());
    problemText_->setVisible(problem_);
    rows_->viewport()->update();
}

void CConfigNotifyRulesDlg::UpdateButtons() {
    UpdateRuleListButtons(rows_, mode_ != 2, add_, edit_, delete_, activate_);
}

void CConfigNotifyRulesDlg::OnAdd() {
    if (mode_ == 2) return;
    CEditNotifyRuleDlg editor(kind_, this);
    editor.SetOwner(owner_);
    editor.SetData(0, list_, -1, document_, manager_);
    // The selection is -2 rather than -1 because Refill takes -1 to mean that nothing changed. The
    // index -1 above is not read, since mode 0 makes the editor create its own rule.
    if (editor.DoModal() == kIdOk) Refill(-2);
}

// Viewing comes through here too: the mode goes on to the editor, where 1 edits and 2 only shows
// the rule at the given index. The editor ends a viewing as cancelled even on OK, so the rows are
// not rebuilt then.
void CConfigNotifyRulesDlg::OnEdit() {
    const int row = rows_->GetSelectedIndexOrNone();
    if (row < 0) return;
    CEditNotifyRuleDlg editor(kind_, this);
    editor.SetOwner(owner_);
    editor.SetData(mode_, list_, static_cast<int32_t>(rows_->GetItemData(row)), document_, manager_);
    if (editor.DoModal() == kIdOk) Refill(row);
}

void CConfigNotifyRulesDlg::Refill(int selection) {
    if (selection == -1) return;
    FillList(selection);
    UpdateButtons();
}

void CConfigNotifyRulesDlg::reject() {
    if (mode_ == 2 || WireBytes(*list_) == snapshot_) {
        CHelpDialog::reject();
        return;
    }
    // Only the second callback restores the list from the snapshot; the first has nothing to copy
    // because the edits are already in the list.
    AskToSaveChangesThen([this] { accept(); },
                         [this] {
                             ReadWireBytes(*list_, snapshot_);
                             CHelpDialog::reject();
                         });
}

// ---------------------------------------------------------------- one rule

CEditNotifyRuleDlg::CEditNotifyRuleDlg(int32_t ruleSetKind, QWidget* parent)
    : CHelpDialog(458, QStringLiteral("Dialog"), parent), kind_(ruleSetKind) {
    // The mode is not known before SetData, so both topics are kept and HelpTopic picks one when
    // asked.
    switch (ruleSetKind) {
        case kRuleSetSystemNotify:
            addTopic_ = "add_system_notify_rule.html";
            editTopic_ = "edit_auto_notify_rule.html";
            break;
        case kRuleSetOtherUserNotify:
            addTopic_ = "add_notify_rule.html";
            editTopic_ = "edit_notify_rule.html";
            break;
        case kRuleSetOwnNotify:
            addTopic_ = "add_user_notify_rule.html";
            editTopic_ = "edit_user_notify_rule.html";
            break;
        default: break;
    }
    auto* layout = new QVBoxLayout(this);
    AddRuleNameAndFilter(this, layout, &name_, &filter_);

    auto* group = Named(new QGroupBox(QStringLiteral("Notification Action"), this), 2772);
    auto* inner = new QVBoxLayout(group);
    // The recipient controls share one parent widget so that DoModal can hide or disable them in a
    // single step.
    recipients_ = new QWidget(group);
    auto* grid = new QGridLayout(recipients_);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(Named(new QLabel(QStringLiteral("Recipient:"), recipients_), 2775), 0, 0, Qt::AlignRight);
    enteredBy_ = Named(new QCheckBox(QStringLiteral("Send to the entered by user"), recipients_), 1026);
    assigned_ = Named(new QCheckBox(QStringLiteral("Send to assigned user(s)"), recipients_), 1027);
    foundBy_ = Named(new QCheckBox(recipients_), 1021);
    foundByChoice_ = Named(new QComboBox(recipients_), 1025);
    lastOfEvent_ = Named(new QCheckBox(recipients_), 1023);
    eventChoice_ = Named(new QComboBox(recipients_), 2421);
    listed_ = Named(new QCheckBox(QStringLiteral("Send to the following user(s):"), recipients_), 1024);
    users_ = Named(new CMultiUserComboBox(recipients_), 2422);
    users_->setMinimumWidth(200);
    grid->addWidget(enteredBy_, 0, 1, 1, 2);
    grid->addWidget(assigned_, 1, 1, 1, 2);
    grid->addWidget(foundBy_, 2, 1);
    grid->addWidget(foundByChoice_, 2, 2);
    grid->addWidget(lastOfEvent_, 3, 1);
    grid->addWidget(eventChoice_, 3, 2);
    auto* listedRow = new QHBoxLayout();
    listedRow->addWidget(listed_);
    listedRow->addWidget(users_, 1);
    grid->addLayout(listedRow, 4, 1, 1, 2);
    grid->setColumnStretch(2, 1);
    inner->addWidget(recipients_);
    // The %DFLS_L% placeholder stays in the text until DoModal, because the terms come from the
    // document, which the constructor does not have.
    templateText_ = Named(
        new QLabel(QStringLiteral("Use the following email template if the %DFLS_L% passes the rule filter:"),
                   group),
        2693);
    inner->addWidget(templateText_);
    auto* templateLine = new QHBoxLayout();
    templateLine->addWidget(Named(new QLabel(QStringLiteral("Email template:"), group), 2771));
    template_ = Named(new QComboBox(group), 2767);
    templateLine->addWidget(template_);
    templateLine->addStretch(1);
    inner->addLayout(templateLine);
    ownChanges_ = Named(new QCheckBox(group), 1017);
    onlyIfAssigned_ = Named(new QCheckBox(group), 2768);
    inner->addWidget(ownChanges_);
    inner->addWidget(onlyIfAssigned_);
    // The server sends rule mail only to members of a user group.
    auto* noGroup = new QLabel(QString::fromLatin1(kNoGroupNoMailText), group);
    noGroup->setObjectName(QStringLiteral("noGroupNote"));
    noGroup->setWordWrap(true);
    inner->addWidget(noGroup);
    layout->addWidget(group, 1);
    AddRuleOkCancel(this, layout, &ok_, &cancel_);
}

CEditNotifyRuleDlg::~CEditNotifyRuleDlg() {
    // A rule borrowed from the list must survive the dialog; only a new one that is still owned
    // here is deleted.
    if (ownsRule_) delete rule_;
}

void CEditNotifyRuleDlg::SetData(int32_t mode, CNotifyRuleList* list, int32_t index, CDBDoc* document,
                                 CFilterRulesManager* manager) {
    mode_ = mode;
    list_ = list;
    document_ = document;
    manager_ = manager;
    if (list == nullptr) return;
    // Modes 1 and 2 borrow the rule from the list. The cast turns a rule of another type into
    // null, which DoModal reports as an error.
    if (mode == 1 || mode == 2) {
        rule_ = dynamic_cast<CNotifyRule*>(list->GetRule(index));
    } else {
        rule_ = new CNotifyRule();
        ownsRule_ = true;
        StartRuleOfList(*rule_, *list);
        // The user kinds hide the recipient boxes, so the mail to the owner of the rule set is
        // added up front. The snapshot below is taken afterwards, so this action does not count as
        // a change.
        if (kind_ != kRuleSetSystemNotify) rule_->AddAction(kActionSendEmail, kTargetRuleSetOwner);
    }
    if (rule_ != nullptr) snapshot_ = WireBytes(*rule_);
}

std::string CEditNotifyRuleDlg::HelpTopic() const {
    return mode_ == 0 ? addTopic_ : editTopic_;
}

int CEditNotifyRuleDlg::DoModal() {
    if (rule_ == nullptr) {
        ShowRuleError(document_,
                      "The rule you are trying to configure was unable to be retrieved or created.");
        return kIdCancel;
    }
    setWindowTitle(QString::fromLatin1(mode_ == 0   ? "Add Notification Rule"
                                       : mode_ == 1 ? "Edit Notification Rule"
                                                    : "View Notification Rule"));
    CAXDropdownData foundByChoices;
    FillFoundByChoices(foundByChoices, kind_);
    FillRuleCombo(foundByChoice_, foundByChoices, 0);
    CAXLookup* lookup = document_ != nullptr ? document_->GetLookup() : nullptr;
    // SetControlsFromRule and accept use the document and its lookup without testing them, and
    // rely on this return.
    if (lookup == nullptr) return kIdCancel;
    CAXDropdownData events;
    lookup->FillLastUserEventChoices(events, kind_);
    // Both choice boxes must be filled before SetControlsFromRule, which looks up the rule's
    // values among their entries.
    FillRuleCombo(eventChoice_, events, 0);
    SetControlsFromRule();
    if (kind_ != kRuleSetSystemNotify) recipients_->hide();
    CAXString condition;
    ownChanges_->setText(
        FromAnsi(WithTerms(document_, DescribeOwnChangesCondition(condition, kind_).GetCString())));
    onlyIfAssigned_->setText(
        FromAnsi(WithTerms(document_, DescribeOnlyIfAssignedCondition(condition, kind_).GetCString())));
    templateText_->setText(FromAnsi(WithTerms(document_, ToAnsi(templateText_->text()).c_str())));
    if (mode_ == 2) {
        // The casts give the braced list one element type, which the loop needs to compile.
        // Disabling recipients_ disables its child controls as well.
        for (QWidget* control :
             {static_cast<QWidget*>(name_), static_cast<QWidget*>(filter_), static_cast<QWidget*>(template_),
              static_cast<QWidget*>(ownChanges_), static_cast<QWidget*>(onlyIfAssigned_), recipients_})
            control->setEnabled(false);
        users_->EnableCombo(false);
        ShowRuleDialogForViewing(ok_, cancel_);
    } else {
        name_->setFocus();
    }
    adjustSize();
    return RunModal();
}

void CEditNotifyRuleDlg::SetControlsFromRule() {
    CAXLookup* lookup = document_->GetLookup();
    name_->setText(FromAnsi(RuleText(rule_->m_name)));
    // System rules take the filter owner from the current user. The other kinds use the owner
    // given through SetOwner, so that call has to come before DoModal.
    const RuleSetOwner filterOwner =
        kind_ == kRuleSetSystemNotify ? RuleSetOwnerOf(lookup, document_->GetCurrentUserId()) : owner_;
    CAXDropdownData filters;
    const int32_t filterId = lookup->FillFilterDropdownWithCurrent(
        filters, filterOwner.userId, filterOwner.customerFilters, rule_->m_filterId, true);
    FillRuleCombo(filter_, filters, filterId);
    CAXDropdownData templates;
    lookup->FillEmailTemplateDropdown(templates, filterOwner.templateKind, rule_->m_emailTemplateId);
    // A template id that is set but not among the choices becomes -1: id 7 without an entry 7
    // gives -1, while id 0 goes through as 0.
    FillRuleCombo(template_, templates,
                  rule_->m_emailTemplateId != 0 && templates.FindId(rule_->m_emailTemplateId) == 0
                      ? -1
                      : rule_->m_emailTemplateId);
    // The box has the opposite sense of the field: m_notifyOnOwnChanges 0 shows a tick, and
    // GetRuleFromControls turns a tick back into 0.
    ownChanges_->setChecked(rule_->m_notifyOnOwnChanges == 0);
    onlyIfAssigned_->setChecked(rule_->m_onlyIfAssigned == 1);
    const CAdvDynamicArray* ticked = nullptr;
    for (int32_t i = 1; i <= rule_->m_actions.GetCount(); ++i) {
        const CRuleAction* action = rule_->m_actions.GetAction(i);
        if (action == nullptr || action->m_deleted != 0) continue;
        switch (action->m_targetKind) {
            case kTargetEnteredBy: enteredBy_->setChecked(true); break;
            case kTargetAssignedUsers: assigned_->setChecked(true); break;
            case kTargetFoundBy:
                foundBy_->setChecked(true);
                // findData gives -1 for a value that is not offered. Here that falls back to the
                // first entry, whereas the event choice below takes the -1 and shows no selection.
                foundByChoice_->setCurrentIndex(std::max(0, foundByChoice_->findData(action->m_value)));
                break;
            case kTargetLastOfEvent:
                lastOfEvent_->setChecked(true);
                eventChoice_->setCurrentIndex(eventChoice_->findData(action->m_value));
                break;
            case kTargetListedUsers:
                listed_->setChecked(true);
                ticked = &action->m_userIds;
                break;
            default: break;
        }
    }
    // ticked points into the rule's own action, so the rule must not change before this call. It
    // is null when no remaining action names listed users.
    FillRuleUsers(users_, lookup, ticked, true);
}

// Writes straight into rule_, which may be the list's own object, before anything is validated.
// After a refused OK the rule already has the new values, and the snapshot from SetData is what
// still holds the old ones.
void CEditNotifyRuleDlg::GetRuleFromControls() {
    rule_->m_name = ToAnsi(name_->text().trimmed()).c_str();
    rule_->m_filterId = RuleComboId(filter_);
    rule_->m_emailTemplateId = RuleComboId(template_);
    rule_->m_onlyIfAssigned = onlyIfAssigned_->isChecked() ? 1 : 0;
    rule_->m_notifyOnOwnChanges = ownChanges_->isChecked() ? 0 : 1;
    if (kind_ == kRuleSetOwnNotify) {
        rule_->AddAction(kActionSendEmail, kTargetRuleSetOwner);
        return;
    }
    // A ticked box adds its action, an unticked one deletes the actions of its target kind. For
    // kRuleSetOtherUserNotify the hidden boxes pass through here too; the owner action from
    // SetData has a target kind that none of the boxes stands for, so it is left alone.
    auto plain = [this](QCheckBox* box, int32_t kind, int32_t value) {
        if (box->isChecked())
            rule_->AddAction(kActionSendEmail, kind, value);
        else
            rule_->m_actions.DeleteActionsOfKind(kind);
    };
    plain(enteredBy_, kTargetEnteredBy, 0);
    plain(assigned_, kTargetAssignedUsers, 0);
    plain(foundBy_, kTargetFoundBy, RuleComboId(foundByChoice_));
    plain(lastOfEvent_, kTargetLastOfEvent, RuleComboId(eventChoice_));
    if (listed_->isChecked()) {
        CAdvDynamicArray ids;
        users_->GetCheckedIds(ids);
        rule_->AddAction(kActionSendEmail, kTargetListedUsers, 0, &ids);
    } else {
        rule_->m_actions.DeleteActionsOfKind(kTargetListedUsers);
    }
}

void CEditNotifyRuleDlg::accept() {
    if (mode_ == 2) {
        CHelpDialog::reject();
        return;
    }
    GetRuleFromControls();
    CAXStringList messages;
    const bool passed = document_->GetLookup()->ValidateNotifyRule(rule_, list_, manager_, messages, false);
    // The dialog closes only when KeepCheckedRule returns true; otherwise it stays open for
    // corrections. The helper also gets the address of ownsRule_, the flag by which the destructor
    // decides whether to delete the rule.
    if (KeepCheckedRule(document_, passed, messages, list_, rule_, &ownsRule_)) CHelpDialog::accept();
}

void CEditNotifyRuleDlg::reject() {
    if (mode_ == 2) {
        CHelpDialog::reject();
        return;
    }
    // The controls go into the rule first, so that CloseRuleEditor gets it with the latest input,
    // next to the snapshot. The accept passed on is this class's own, so saving from there runs
    // the validation as well and may leave the dialog open.
    GetRuleFromControls();
    CloseRuleEditor(rule_, ownsRule_, snapshot_, [this] { accept(); }, [this] { CHelpDialog::reject(); });
}

}  // namespace ax::client
