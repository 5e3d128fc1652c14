// The lookup's checks and texts of notification and auto-assignment rules,
// and the trigger choices of the rule dialogs.

#include <string>

#include "foundation/values/ax_dropdown.h"
#include "foundation/values/ax_string_list.h"
#include "model/email_template.h"
#include "model/filter.h"
#include "model/lookup.h"
#include "model/rule.h"
#include "model/rule_manager.h"
#include "model/user.h"
#include "model/workflow.h"

namespace {

constexpr const char* kNoWorkflow = "The workflow configuration was unable to be retrieved.";
constexpr const char* kWrongRuleType = "Invalid rule type passed in for validation";

// Accepts null so that the result of a dynamic_cast can be passed straight in; an item of another
// type then counts as not live and is skipped.
bool IsLiveAction(const CRuleAction* action) {
    return action != nullptr && action->m_deleted == 0;
}

}  // namespace

// Gathers problems instead of stopping at the first: the manager's own check sets the starting
// result, and later checks can only turn it to false. Missing parameters or a missing workflow end
// the call early.
bool CAXLookup::ValidateRule(const CFilterRule* rule, const CFilterRuleList* ruleSet,
                             const CFilterRulesManager* check, CAXStringList& messages, bool skipName) const {
    if (rule == nullptr || ruleSet == nullptr || check == nullptr) {
        messages.AddText("Invalid parameters were passed to the CAXLookup::ValidateRule(...).");
        return false;
    }
    if (m_workflow == nullptr) {
        messages.AddText(kNoWorkflow);
        return false;
    }
    bool valid = check->ValidateRule(rule, ruleSet, messages, skipName);
    // skipName leaves out the filter check as well as the name check.
    if (!skipName) {
        if (!ruleSet->IsRuleNameUnique(rule)) {
            messages.AddText("The rule name you entered is not unique within this rule set.  Please enter a "
                             "unique rule name.");
            valid = false;
        }
        // 0 and -1 mean the rule has no filter.
        if (rule->m_filterId > 0 && FindFilter(rule->m_filterId) == nullptr) {
            messages.AddText("This rule has an invalid filter specified.");
            valid = false;
        }
    }
    // Items are numbered from 1. Only for kTargetLastOfEvent is m_value looked up as an event id,
    // and the break keeps the message from being added once per faulty action.
    for (int32_t i = 1; i <= rule->m_actions.GetCount(); ++i) {
        const auto* action = dynamic_cast<const CRuleAction*>(rule->m_actions.GetItem(i));
        if (!IsLiveAction(action) || action->m_targetKind != kTargetLastOfEvent) continue;
        if (m_workflow->FindEvent(action->m_value) == nullptr) {
            messages.AddText("This rule's action is referencing an invalid state.");
            valid = false;
            break;
        }
    }
    return valid;
}

bool CAXLookup::ValidateNotifyRule(const CFilterRule* rule, const CFilterRuleList* ruleSet,
                                   const CFilterRulesManager* check, CAXStringList& messages,
                                   bool skipName) const {
    // The cast gives null for a null rule too, so that case is reported as a wrong type and never
    // reaches ValidateRule.
    const auto* notify = dynamic_cast<const CNotifyRule*>(rule);
    if (notify == nullptr) {
        messages.AddText(kWrongRuleType);
        return false;
    }
    bool valid = ValidateRule(rule, ruleSet, check, messages, skipName);
    const CEmailTemplateBaseList* templates = m_emailTemplates.list;
    if (templates != nullptr && notify->m_emailTemplateId != 0 &&
        templates->FindById(notify->m_emailTemplateId) == nullptr) {
        messages.AddText("This rule has an invalid email template specified.");
        valid = false;
    }
    return valid;
}

bool CAXLookup::ValidateAutoAssignRule(const CFilterRule* rule, const CFilterRuleList* ruleSet,
                                       const CFilterRulesManager* check, CAXStringList& messages,
                                       bool skipName) const {
    const auto* assign = dynamic_cast<const CAutoAssignRule*>(rule);
    if (assign == nullptr) {
        messages.AddText(kWrongRuleType);
        return true;
    }
    bool valid = ValidateRule(rule, ruleSet, check, messages, skipName);
    // ValidateRule accepts 0 and -1 as a rule without a filter; an auto-assignment rule needs a
    // real one, unless skipName is set.
    if (!skipName && rule->m_filterId <= 0) {
        messages.AddText("A filter must be selected");
        valid = false;
    }
    bool hasActions = false;
    for (int32_t i = 1; i <= rule->m_actions.GetCount(); ++i) {
        const auto* action = dynamic_cast<const CRuleAction*>(rule->m_actions.GetItem(i));
        if (!IsLiveAction(action)) continue;
        // One live unassign action settles the result, even beside other actions, because a rule
        // that unassigns needs no assigning event.
        if (action->m_targetKind == kTargetUnassign) return valid;
        hasActions = true;
    }
    if (!hasActions) return valid;
    if (m_workflow == nullptr) {
        messages.AddText(kNoWorkflow);
        return false;
    }
    if (m_workflow->FindEvent(assign->m_assignEventId) == nullptr) {
        messages.AddText("An assignment type event must be selected");
        valid = false;
    }
    return valid;
}

// Writes the text for one action and returns false when it can only say "not found". The deleted
// flag is not looked at here; DescribeAutoAssignRule filters such actions out before calling.
bool CAXLookup::DescribeRuleAssignment(const CRuleAction* action, CAXString& text) const {
    text.Empty();
    if (action == nullptr ||
        (action->m_actionType != kActionAssign && action->m_actionType != kActionSendEmail)) {
        text = "not found";
        return false;
    }
    switch (action->m_targetKind) {
        case kTargetUnassign: text = "Make it unassigned"; return true;
        case kTargetEnteredBy: text = "Entered by user"; return true;
        case kTargetFoundBy:
            // 1 is the first and 2 the last finder; other values, such as 3, read as every finder.
            text = action->m_value == 1 ? "First" : (action->m_value == 2 ? "Last" : "Every");
            text.Append(" found by user");
            return true;
        case kTargetLastOfEvent: {
            const CEventDefinition* event =
                m_workflow != nullptr ? m_workflow->FindEvent(action->m_value) : nullptr;
            if (event == nullptr) {
                text = "not found";
                return false;
            }
            text = "Last user(s) to enter a(n) ";
            text.Append(event->m_Name);
            text.Append(" event");
            return true;
        }
        // One unknown user replaces the names gathered so far with "not found". An empty list
        // returns true with an empty text. Names are joined with ";" without a space, while
        // DescribeAutoAssignRule puts "; " between actions.
        case kTargetListedUsers:
            for (int32_t i = 1; i <= action->m_userIds.GetCount(); ++i) {
                const CUser* user = FindUser(action->m_userIds.GetValueAt(i));
                if (user == nullptr) {
                    text = "not found";
                    return false;
                }
                if (i > 1) text.Append(";");
                CAXString name;
                user->FormatName(name, m_nameOrder);
                text.Append(name);
            }
            return true;
        case kTargetAssignedUsers: text = "All assigned users"; return true;
        default: text = "not found"; return false;
    }
}

// Builds the event name, " to " and the live actions, such as "Fix to Entered by user; First found
// by user". It returns false for a rule of another type or when an action cannot be described, but
// in the latter case the other actions are still written.
bool CAXLookup::DescribeAutoAssignRule(const CFilterRule* rule, CAXString& text, int32_t limit) const {
    text.Empty();
    const auto* assign = dynamic_cast<const CAutoAssignRule*>(rule);
    if (assign == nullptr) return false;
    // A rule that only makes the record unassigned records no event: its
    // text is its actions alone, never an "Unknown Event" in front of them.
    const CEventDefinition* event =
        m_workflow != nullptr ? m_workflow->FindEvent(assign->m_assignEventId) : nullptr;
    if (event != nullptr) {
        text = event->m_Name;
        text.Append(" to ");
    }
    bool described = true;
    bool first = true;
    for (int32_t i = 1; i <= rule->m_actions.GetCount(); ++i) {
        const auto* action = dynamic_cast<const CRuleAction*>(rule->m_actions.GetItem(i));
        if (!IsLiveAction(action)) continue;
        CAXString part;
        if (!DescribeRuleAssignment(action, part)) described = false;
        if (!first) text.Append("; ");
        text.Append(part);
        first = false;
    }
    // A negative limit means no cut. With limit 6, "Fix to Entered by user" becomes "Fix to".
    if (limit >= 0 && text.GetLength() > limit) text.Truncate(limit);
    return described;
}

// Gives the choices ids that AppendRuleCounts later decodes: trigger types keep their own number,
// 100 is the general state change, and 101 plus the record id is entry into one state, so state 7
// gets 108. Change both methods together.
void CAXLookup::FillNotifyTriggers(CAXDropdownData& dropdown, int32_t number) {
    CAXString text;
    const std::string kind = std::to_string(number);
    dropdown.InsertAt(-1, kTriggerAssigned, DescribeRuleTrigger(text, kTriggerAssigned, 0, kind.c_str()));
    for (int32_t type = kTriggerCreated; type <= kTriggerEventChanged; ++type)
        dropdown.InsertAt(-1, type, DescribeRuleTrigger(text, type, 0, nullptr));
    dropdown.InsertAt(-1, 100, DescribeRuleTrigger(text, kTriggerStateChange, 0, nullptr));
    const CStateDefinitionList* states = m_workflow != nullptr ? m_workflow->GetStates() : nullptr;
    for (int32_t i = 1; states != nullptr && i <= states->GetCount(); ++i) {
        const CStateDefinition* state = states->GetState(i);
        if (state == nullptr || state->m_deleted != 0 || state->m_Active == 0) continue;
        dropdown.InsertAt(
            -1, 101 + state->GetRecordId(),
            DescribeRuleTrigger(text, kTriggerStateChange, state->GetRecordId(), state->m_Name.GetCString()));
    }
    ReplaceTermsInDropdown(&dropdown);
    dropdown.SetSelectedIndex(dropdown.GetCount() > 0 ? 1 : 0);
}

// Uses the state's record id itself as the entry id, without the offset of 101 used for
// notifications. Without a workflow the drop-down is left as it was.
void CAXLookup::FillAutoAssignEvents(CAXDropdownData& dropdown) {
    if (m_workflow == nullptr) return;
    CAXDropdownData states;
    m_workflow->FillAutoAssignStates(states);
    for (int32_t i = 1; i <= states.GetCount(); ++i) {
        int32_t stateId = 0;
        CAXString name;
        states.GetAt(i, &stateId, &name);
        CAXString text;
        dropdown.InsertAt(-1, stateId,
                          DescribeRuleTrigger(text, kTriggerStateChange, stateId, name.GetCString()));
    }
    ReplaceTermsInDropdown(&dropdown);
}

// Fills a throwaway drop-down, so the answer follows the same rules as the list of events itself.
bool CAXLookup::HasAutoAssignEvents() {
    CAXDropdownData dropdown;
    FillAutoAssignEvents(dropdown);
    return dropdown.GetCount() > 0;
}

// Appends text such as " [2 rules, 1 enabled]" to the entries that have rules and leaves the
// others alone. The entry id is turned back into a trigger type and a state for FindRuleList, in a
// way that depends on the kind of manager.
void CAXLookup::AppendRuleCounts(const CFilterRulesManager* manager, CAXDropdownData& dropdown) const {
    if (manager == nullptr) return;
    const bool autoAssign = dynamic_cast<const CAutoAssignRulesManager*>(manager) != nullptr;
    for (int32_t i = 1; i <= dropdown.GetCount(); ++i) {
        int32_t id = 0;
        dropdown.GetIdAt(i, &id);
        int32_t type = kTriggerStateChange;
        int32_t state = 0;
        // For auto-assignment the id is the state. For notifications 8 is type 8 with state 0, 100
        // is a state change with state 0, and 108 is a state change into 108 - 101 = 7.
        if (autoAssign)
            state = id;
        else if (id <= 99 && id != 1)
            type = id;
        else if (id > 100)
            state = id - 101;
        const CFilterRuleList* rules = manager->FindRuleList(type, state);
        int32_t enabled = 0;
        const int32_t count = rules != nullptr ? rules->CountRules(&enabled) : 0;
        if (count == 0) continue;
        CAXString* text = nullptr;
        // The pointer leads to the entry's own text, so appending to it changes the drop-down in
        // place.
        if (!dropdown.GetTextPtrAt(i, &text) || text == nullptr) continue;
        text->Append(" [");
        text->AppendInt(count);
        text->Append(" rules, ");
        text->AppendInt(enabled);
        text->Append(" enabled]");
    }
}

// The entries must exist before AppendRuleCounts can read their ids. A null manager fails both
// casts and adds nothing.
void CAXLookup::FillRuleTriggers(CAXDropdownData& dropdown, const CFilterRulesManager* manager,
                                 int32_t number) {
    if (dynamic_cast<const CNotifyRulesManager*>(manager) != nullptr)
        FillNotifyTriggers(dropdown, number);
    else if (dynamic_cast<const CAutoAssignRulesManager*>(manager) != nullptr)
        FillAutoAssignEvents(dropdown);
    AppendRuleCounts(manager, dropdown);
}
