/*
 * Builds the controls that rule lists and rule editors have in common and moves values between
 * them and CFilterRule objects, which are changed in place. In a list, the selected row leads
 * through its item data to a rule, which the button helpers then read, delete or toggle. In an
 * editor the controls' values go into the rule first; OK then passes through KeepCheckedRule,
 * which hands a new rule to the list, and Cancel through CloseRuleEditor, which compares wire
 * bytes with a snapshot. The assignment controls need Fill before SetFromRule, and GetIntoRule
 * takes a disabled choice as not chosen.
 */
#include "client/config/rule_dialog_parts.h"

#include <algorithm>
#include <climits>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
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
#include "model/user.h"
#include "model/workflow.h"

namespace ax::client {

// The id is stored before the lookup is tested, so without a lookup the owner still carries
// userId, with kind 0 and no customer filters.
RuleSetOwner RuleSetOwnerOf(const CAXLookup* lookup, int32_t userId) {
    RuleSetOwner owner;
    owner.userId = userId;
    if (lookup == nullptr) return owner;
    owner.templateKind = lookup->GetUserGroupId(userId);
    owner.customerFilters = lookup->IsCustomer(userId);
    return owner;
}

QPushButton* RuleDialogButton(QWidget* parent, int id, const char* text) {
    auto* button = Named(new QPushButton(QString::fromLatin1(text), parent), id);
    // Qt makes push buttons inside a QDialog auto-default, so Enter would press whichever of them
    // has the focus. Turning this off leaves Enter to the button that is explicitly made the
    // default.
    button->setAutoDefault(false);
    return button;
}

void AddRuleOkCancel(QDialog* dialog, QBoxLayout* layout, QPushButton** ok, QPushButton** cancel) {
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    *ok = RuleDialogButton(dialog, 1, "OK");
    (*ok)->setDefault(true);
    *cancel = RuleDialogButton(dialog, 2, "Cancel");
    row->addWidget(*ok);
    row->addWidget(*cancel);
    layout->addLayout(row);
    // accept and reject are virtual, so a dialog that overrides them gets its own version run by
    // these connections.
    QObject::connect(*ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(*cancel, &QPushButton::clicked, dialog, &QDialog::reject);
}

void AddRuleNameAndFilter(QWidget* dialog, QBoxLayout* layout, QLineEdit** name, QComboBox** filter) {
    auto* head = new QGridLayout();
    head->addWidget(new QLabel(QStringLiteral("Rule Name:"), dialog), 0, 0, Qt::AlignRight);
    *name = Named(new QLineEdit(dialog), 1629);
    (*name)->setMaxLength(kMaxRuleNameLength);
    (*name)->setMinimumWidth(420);
    head->addWidget(*name, 0, 1, 1, 2);
    head->addWidget(new QLabel(QStringLiteral("Rule Filter:"), dialog), 1, 0, Qt::AlignRight);
    *filter = Named(new QComboBox(dialog), 1022);
    head->addWidget(*filter, 1, 1);
    // The spare width goes to column 2, which only the name field spans. The filter combo in
    // column 1 therefore keeps its natural width while the name grows with the dialog.
    head->setColumnStretch(2, 1);
    layout->addLayout(head);
}

void AddRuleListButtons(QWidget* group, QBoxLayout* layout, bool activateBeforeDelete, QPushButton** add,
                        QPushButton** edit, QPushButton** remove, QPushButton** activate) {
    auto* buttons = new QHBoxLayout();
    *add = RuleDialogButton(group, 1004, "Add");
    *edit = RuleDialogButton(group, 1435, "Edit");
    // The two locals carry only the left-to-right order. The out pointers and control ids stay
    // tied to their meaning, so callers need not know which order was chosen. Creating the buttons
    // in display order also gives them that tab order.
    QPushButton* first = nullptr;
    QPushButton* second = nullptr;
    if (activateBeforeDelete) {
        *activate = first = RuleDialogButton(group, 1437, "Activate");
        *remove = second = RuleDialogButton(group, 1436, "Delete");
    } else {
        *remove = first = RuleDialogButton(group, 1436, "Delete");
        *activate = second = RuleDialogButton(group, 1437, "Activate");
    }
    for (QPushButton* button : {*add, *edit, first, second}) buttons->addWidget(button);
    buttons->addStretch(1);
    layout->addLayout(buttons);
}

// Both functions are copied into the connections, so the caller may pass temporaries, but whatever
// they capture must live as long as context and rows do. Destroying either object ends the
// connections.
void ConnectRuleListRows(QObject* context, CRuleListCtrl* rows, const std::function<void()>& edit,
                         const std::function<void()>& update) {
    QObject::connect(rows, &QTreeWidget::itemDoubleClicked, context, [rows, edit] {
        if (rows->GetSelectedIndexOrNone() >= 0) edit();
    });
    QObject::connect(rows, &QTreeWidget::itemSelectionChanged, context, [update] { update(); });
}

// The widths come from the control's minimum width, so that must be set before this call. The last
// column takes what is left, which absorbs the rounding down: a minimum of 604 gives 600 to share,
// 270 for the name, 120 for the filter and 210 for the third column, or 330 for the filter when
// there is no third.
void InsertRuleListColumns(CRuleListCtrl* rows, const char* third) {
    const int width = rows->minimumWidth() - 4;
    const int nameWidth = static_cast<int>(width * 0.45);
    rows->InsertOwnerDrawColumn(0, "Rule Name", kColumnLeft, nameWidth, 0);
    if (third != nullptr) {
        const int filterWidth = static_cast<int>(width * 0.2);
        rows->InsertOwnerDrawColumn(1, "Filter", kColumnLeft, filterWidth, 1);
        rows->InsertOwnerDrawColumn(2, third, kColumnLeft, width - nameWidth - filterWidth, 2);
    } else {
        rows->InsertOwnerDrawColumn(1, "Filter", kColumnLeft, width - nameWidth, 1);
    }
    rows->SubclassHeader();
}

int UpdateRuleListButtons(CRuleListCtrl* rows, bool editable, QPushButton* add, QPushButton* edit,
                          QPushButton* remove, QPushButton* activate) {
    const int selected = rows->GetSelectedIndexOrNone();
    // Without a selected rule the caption keeps its last wording; the button is disabled in that
    // case anyway.
    if (const CFilterRule* rule = rows->RuleOfRow(selected))
        activate->setText(rule->m_disabled != 0 ? QStringLiteral("Activate") : QStringLiteral("Inactivate"));
    add->setEnabled(editable);
    // Edit does not depend on editable, so a rule of a list that may not be changed can still be
    // opened.
    edit->setEnabled(selected >= 0);
    remove->setEnabled(selected >= 0 && editable);
    activate->setEnabled(selected >= 0 && editable);
    return selected;
}

// Only the rule list changes here. The control's rows are left as they are, so the caller has to
// refresh them, and the returned row tells it where the deleted rule stood.
int DeleteSelectedRule(CRuleListCtrl* rows, CFilterRuleList* list) {
    const int row = rows->GetSelectedIndexOrNone();
    CItemWithDBRecordId* rule = rows->RuleOfRow(row);
    if (rule == nullptr) return -1;
    list->DeleteItem(rule);
    return row;
}

int ToggleSelectedRule(CRuleListCtrl* rows) {
    const int row = rows->GetSelectedIndexOrNone();
    CFilterRule* rule = rows->RuleOfRow(row);
    if (rule == nullptr) return -1;
    // Any nonzero flag counts as disabled and becomes 0. The rule itself is changed, while
    // repainting the row and updating the Activate caption are left to the caller.
    rule->m_disabled = rule->m_disabled != 0 ? 0 : 1;
    return row;
}

void ShowRuleDialogForViewing(QPushButton* ok, QPushButton* cancel) {
    // The remaining button is still the Cancel button, so pressing it runs the dialog's reject
    // path although it reads "OK".
    ok->hide();
    cancel->setText(QStringLiteral("OK"));
}

void StartRuleOfList(CFilterRule& rule, const CFilterRuleList& list) {
    rule.m_triggerType = list.m_triggerType;
    rule.m_triggerValue = list.m_triggerValue;
    rule.m_filterId = 0;
}

bool KeepCheckedRule(CDBDoc* document, bool passed, const CAXStringList& messages, CFilterRuleList* list,
                     CFilterRule* rule, bool* owned) {
    // A failed check returns before ownership is touched, so a new rule still belongs to the
    // editor and the user can correct it and press OK again.
    if (!passed) {
        ShowRuleProblems(document, "The following problem(s) were found with this rule configuration:", messages);
        return false;
    }
    // Clearing the flag together with the insertion keeps a second OK from inserting the same rule
    // twice, and tells the editor that it must no longer delete the rule. A rule already in the
    // list was edited in place and needs no step here.
    if (*owned) {
        list->InsertByOrder(rule, INT32_MAX, true);
        *owned = false;
    }
    return true;
}

void CloseRuleEditor(CFilterRule* rule, bool owned, const std::string& snapshot, const std::function<void()>& save,
                     const std::function<void()>& close) {
    // The snapshot has to be the WireBytes of this same rule, taken before editing; bytes made in
    // another way would make an unchanged rule look changed.
    if (WireBytes(*rule) == snapshot) {
        close();
        return;
    }
    // The snapshot and close are captured by reference, so both must still exist when the answer
    // arrives. Only a rule that is already in the list is restored, because the editor wrote the
    // controls' values straight into it; a new rule is in no list yet and has nothing to go back
    // to.
    AskToSaveChangesThen(save, [rule, owned, &snapshot, &close] {
        if (!owned) ReadWireBytes(*rule, snapshot);
        close();
    });
}

std::string RuleText(const CAXString& text) {
    // The stored length is used rather than the terminating zero, so a zero byte inside the text
    // does not cut it short.
    return std::string(text.GetCString(), static_cast<size_t>(text.GetLength()));
}

void FillRuleCombo(QComboBox* combo, const CAXDropdownData& entries, int32_t id) {
    combo->clear();
    for (int32_t i = 1; i <= entries.GetCount(); ++i) {
        int32_t entryId = 0;
        CAXString text;
        entries.GetAt(i, &entryId, &text);
        combo->addItem(FromAnsi(RuleText(text)), entryId);
    }
    // With entries 0, 5 and 9, asking for 5 selects index 1, while asking for 7 finds nothing and
    // selects index 0. An empty combo gets -1, which RuleComboId reports as 0.
    const int found = combo->findData(id);
    combo->setCurrentIndex(found >= 0 ? found : (combo->count() > 0 ? 0 : -1));
}

// The result 0 is ambiguous: it stands for no selection as well as for an entry whose id is 0,
// such as "<not set>".
int32_t RuleComboId(const QComboBox* combo) {
    return combo->currentIndex() >= 0 ? combo->currentData().toInt() : 0;
}

// The order matters: the tree is emptied, then filled, and only then ticked, since a tick needs
// its entry to be there. The text is updated last so that it reflects the ticks.
void FillRuleUsers(CMultiUserComboBox* tree, CAXLookup* lookup, const CAdvDynamicArray* ticked,
                   bool customers) {
    tree->ClearTree();
    tree->SetEmptyText("<not set>");
    tree->SetRootText("<Everyone>");
    // A person the rule names stays listed (and ticked) though he is
    // inactive now, so that saving the rule does not drop him unseen.
    CAXDropdownData users;
    CAXDropdownData others;
    if (lookup != nullptr) lookup->FillUsersAndCustomers(&users, true, &others, customers, true, ticked);
    tree->FillTree("<Users>", &users);
    // The customers branch also appears when it was not asked for but the lookup returned entries
    // for it; otherwise those entries would be missing from the tree.
    if (customers || others.GetCount() > 0) tree->FillTree("<Customers>", &others);
    for (int32_t i = 1; ticked != nullptr && i <= ticked->GetCount(); ++i)
        tree->SetCheckById(ticked->GetValueAt(i), true);
    tree->UpdateText();
    tree->update();
}

void ShowRuleProblems(CDBDoc* document, const char* heading, const CAXStringList& messages) {
    std::string text = heading;
    for (int32_t i = 1; i <= messages.GetCount(); ++i) {
        const CAXString* message = messages.GetAt(i);
        text += i == 1 ? "\r\n\r\n * " : "\r\n * ";
        // A null message still gets its bullet, with no text after it. Term tokens are replaced
        // later over the whole text, so they may stand in the heading and in the messages alike.
        if (message != nullptr) text += RuleText(*message);
    }
    ShowRuleError(document, text.c_str());
}

void ShowRuleError(CDBDoc* document, const char* text) {
    ShowMessage(WithTerms(document, text), kMbOk | kMbIconError);
}

bool DescribeRuleListTrigger(CDBDoc* document, const CFilterRuleList& list, int32_t ruleSetKind,
                             std::string* text) {
    text->clear();
    std::string argument;
    // A state-change trigger with value 0 names no state, so it skips the lookup and is described
    // with an empty argument.
    if (list.m_triggerType == kTriggerStateChange && list.m_triggerValue != 0) {
        CAXLookup* lookup = document != nullptr ? document->GetLookup() : nullptr;
        const CStateDefinition* state = lookup != nullptr && lookup->m_workflow != nullptr
                                            ? lookup->m_workflow->FindState(list.m_triggerValue)
                                            : nullptr;
        // A missing document, lookup or workflow ends here as well, because each of them leaves
        // state null. The text was cleared at the start, so the caller gets no stale line.
        if (state == nullptr) return false;
        argument = RuleText(state->m_Name);
    } else if (list.m_triggerType == kTriggerAssigned) {
        argument = std::to_string(ruleSetKind);
    }
    CAXString trigger;
    DescribeRuleTrigger(trigger, list.m_triggerType, list.m_triggerValue, argument.c_str());
    *text = WithTerms(document, ("Action: " + RuleText(trigger)).c_str());
    return true;
}

// ---------------------------------------------------------------- the rule list

CRuleListCtrl::CRuleListCtrl(QWidget* parent) : CCustomListCtrl(parent) {
    // The list helpers work on one selected row, so selecting several must not be possible.
    setSelectionMode(QAbstractItemView::SingleSelection);
}

// The rule is found through the row's item data, not the row number: if row 0 holds 3, the list's
// third rule is returned. The range test also takes the -1 of an empty selection, so callers pass
// the selected index on unchecked. When list indexes shift, the item data must be set anew.
CFilterRule* CRuleListCtrl::RuleOfRow(int row) const {
    if (list_ == nullptr || row < 0 || row >= GetItemCount()) return nullptr;
    return list_->GetRule(static_cast<int32_t>(GetItemData(row)));
}

void CRuleListCtrl::DrawItem(QPainter* painter, const QStyleOptionViewItem& option, int row) {
    const CFilterRule* rule = RuleOfRow(row);
    PaintItem(painter, option, row, rule != nullptr && rule->m_disabled != 0,
              rule != nullptr && rule->m_valid == 0);
}

// ---------------------------------------------------------------- assignment choices

namespace {

QCheckBox* AssignCheck(QWidget* parent, int id, const char* text) {
    return Named(new QCheckBox(QString::fromLatin1(text), parent), id);
}

}  // namespace

CAssignActionControls::CAssignActionControls(QWidget* parent) : QWidget(parent) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(Named(new QLabel(QStringLiteral("Action:"), this), 2776), 0, 0, Qt::AlignRight);
    unassign = AssignCheck(this, 1026, "Make it unassigned");
    enteredBy = AssignCheck(this, 1027, "Assign to the entered by user");
    // This check box and the one for the event have no text of their own; the combo placed beside
    // each one says what it assigns to.
    foundBy = AssignCheck(this, 1021, "");
    foundByChoice = Named(new QComboBox(this), 1025);
    lastOfEvent = AssignCheck(this, 1023, "");
    eventChoice = Named(new QComboBox(this), 2421);
    listed = AssignCheck(this, 1024, "Assign to the following user(s):");
    users = Named(new CMultiUserComboBox(this), 2781);
    users->setMinimumWidth(200);
    assignEventLabel = Named(new QLabel(QStringLiteral("Assign Event:"), this), 2780);
    assignEvent = Named(new QComboBox(this), 2767);
    grid->addWidget(unassign, 0, 1, 1, 2);
    grid->addWidget(enteredBy, 1, 1, 1, 2);
    grid->addWidget(foundBy, 2, 1);
    grid->addWidget(foundByChoice, 2, 2);
    grid->addWidget(lastOfEvent, 3, 1);
    grid->addWidget(eventChoice, 3, 2);
    auto* listedRow = new QHBoxLayout();
    listedRow->addWidget(listed);
    listedRow->addWidget(users, 1);
    grid->addLayout(listedRow, 4, 1, 1, 2);
    grid->addWidget(assignEventLabel, 5, 0, Qt::AlignRight);
    grid->addWidget(assignEvent, 5, 1, 1, 2, Qt::AlignLeft);
    grid->setColumnStretch(2, 1);
    // clearsListed is read at each toggle, so the owner may set it after construction. The signal
    // also comes when code changes the tick, so SetFromRule needs no call of its own to
    // ApplyUnassigned.
    connect(unassign, &QCheckBox::toggled, this, [this] { ApplyUnassigned(clearsListed); });
}

// Must run before SetFromRule, which searches these combos for the rule's values and refills the
// user tree from the lookup kept here.
void CAssignActionControls::Fill(CAXLookup* lookup, int32_t stateId) {
    lookup_ = lookup;
    CAXDropdownData foundByChoices;
    FillFoundByChoices(foundByChoices, kRuleSetAutoAssign);
    FillRuleCombo(foundByChoice, foundByChoices, 0);
    CAXDropdownData events;
    if (lookup != nullptr) lookup->FillLastUserEventChoices(events, kRuleSetAutoAssign);
    FillRuleCombo(eventChoice, events, 0);
    CAXDropdownData assigning;
    // The entry with id 0 goes in before the workflow is consulted, so the combo has a choice to
    // start on even without a workflow.
    assigning.InsertAt(-1, 0, "<not set>");
    if (lookup != nullptr && lookup->m_workflow != nullptr)
        lookup->m_workflow->FillAssigningEvents(assigning, stateId);
    FillRuleCombo(assignEvent, assigning, 0);
    FillRuleUsers(users, lookup, nullptr, false);
}

// Boxes are ticked here but not cleared directly, so the controls should start unticked. If an
// unassign action comes before another one, the later box ends up ticked but disabled, and
// GetIntoRule ignores it.
void CAssignActionControls::SetFromRule(const CFilterRule& rule) {
    const CAdvDynamicArray* ticked = nullptr;
    for (int32_t i = 1; i <= rule.m_actions.GetCount(); ++i) {
        const CRuleAction* action = rule.m_actions.GetAction(i);
        if (action == nullptr || action->m_deleted != 0) continue;
        switch (action->m_targetKind) {
            case kTargetUnassign: unassign->setChecked(true); break;
            case kTargetEnteredBy: enteredBy->setChecked(true); break;
            case kTargetFoundBy:
                foundBy->setChecked(true);
                foundByChoice->setCurrentIndex(std::max(0, foundByChoice->findData(action->m_value)));
                break;
            case kTargetLastOfEvent:
                lastOfEvent->setChecked(true);
                // Unlike the found-by combo, which falls back to its first entry, an event that is
                // not offered leaves this combo without a selection, and RuleComboId then gives 0.
                eventChoice->setCurrentIndex(eventChoice->findData(action->m_value));
                break;
            case kTargetListedUsers:
                listed->setChecked(true);
                ticked = &action->m_userIds;
                break;
            default: break;
        }
    }
    // The tree is filled again, although Fill already did so, because the ticked ids influence who
    // is listed: an inactive person named by the rule appears only when the ids are passed along.
    // The ids point into the rule and are used only during this call.
    FillRuleUsers(users, lookup_, ticked, false);
    const auto* assign = dynamic_cast<const CAutoAssignRule*>(&rule);
    // A rule that is not a CAutoAssignRule has no assign event and is shown with id 0; an event
    // not offered in the state falls back to the first entry.
    const int event = assignEvent->findData(assign != nullptr ? assign->m_assignEventId : 0);
    assignEvent->setCurrentIndex(event >= 0 ? event : 0);
}

// A choice that is off has its action deleted, so no action of an earlier setting stays behind.
// Disabled controls count as off, and SetReadOnly disables them all, so calling this on read-only
// controls would strip the rule's other actions and set its assign event to 0.
void CAssignActionControls::GetIntoRule(CFilterRule& rule) const {
    if (unassign->isChecked())
        rule.AddAction(kActionAssign, kTargetUnassign);
    else
        rule.m_actions.DeleteActionsOfKind(kTargetUnassign);
    if (enteredBy->isEnabled() && enteredBy->isChecked())
        rule.AddAction(kActionAssign, kTargetEnteredBy);
    else
        rule.m_actions.DeleteActionsOfKind(kTargetEnteredBy);
    if (foundBy->isEnabled() && foundBy->isChecked())
        rule.AddAction(kActionAssign, kTargetFoundBy, RuleComboId(foundByChoice));
    else
        rule.m_actions.DeleteActionsOfKind(kTargetFoundBy);
    if (lastOfEvent->isEnabled() && lastOfEvent->isChecked())
        rule.AddAction(kActionAssign, kTargetLastOfEvent, RuleComboId(eventChoice));
    else
        rule.m_actions.DeleteActionsOfKind(kTargetLastOfEvent);
    if (listed->isEnabled() && listed->isChecked()) {
        CAdvDynamicArray ids;
        users->GetCheckedIds(ids);
        rule.AddAction(kActionAssign, kTargetListedUsers, 0, &ids);
    } else {
        rule.m_actions.DeleteActionsOfKind(kTargetListedUsers);
    }
    if (auto* assign = dynamic_cast<CAutoAssignRule*>(&rule))
        assign->m_assignEventId = assignEvent->isEnabled() ? RuleComboId(assignEvent) : 0;
}

void CAssignActionControls::ApplyUnassigned(bool clearListed) {
    const bool on = unassign->isChecked();
    if (on) {
        enteredBy->setChecked(false);
        foundBy->setChecked(false);
        lastOfEvent->setChecked(false);
        // When the listed box keeps its tick it is still disabled below, so GetIntoRule leaves the
        // listed users out, and unticking "Make it unassigned" brings the choice back. The other
        // three ticks are not restored.
        if (clearListed) listed->setChecked(false);
    }
    for (QWidget* control : {static_cast<QWidget*>(enteredBy), static_cast<QWidget*>(foundBy),
                             static_cast<QWidget*>(lastOfEvent), static_cast<QWidget*>(foundByChoice),
                             static_cast<QWidget*>(eventChoice), static_cast<QWidget*>(listed),
                             static_cast<QWidget*>(assignEvent)})
        control->setEnabled(!on);
    users->EnableCombo(!on);
    users->setEnabled(!on);
    users->update();
}

// Disables nested child widgets too. Call it after the controls are set, since ApplyUnassigned
// enables the choices again whenever "Make it unassigned" is not ticked.
void CAssignActionControls::SetReadOnly() {
    for (QWidget* control : findChildren<QWidget*>()) control->setEnabled(false);
    users->EnableCombo(false);
}

}  // namespace ax::client
