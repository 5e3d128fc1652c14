// Auto-assignment: when a save moves a defect into a state and nobody is
// assigned at that point, the first rule of that state whose filter the
// defect passes adds an assignment event with the rule's users.
#include <ctime>
#include <memory>

#include "model/defect.h"
#include "model/event.h"
#include "model/history.h"
#include "model/rule.h"
#include "model/rule_manager.h"
#include "model/user.h"
#include "model/workflow.h"
#include "server/cache/ambrix_db_cache.h"
#include "server/runtime/error_log.h"

namespace {

// The by-user of the events auto-assignment adds, its marker, and the user of its history entry.
constexpr int32_t kAutoAssignUser = -2;
constexpr int16_t kAutoAssignMarker = 2;
constexpr int32_t kAutoAssignHistoryUser = -5;

}  // namespace

// Replays the defect's events in order to know who is assigned after each one, and asks the rules
// only at unsaved events that change the state while nobody is assigned. At most one event is
// added, and only after the loop, so the list is not changed while it is walked.
void CAmbrixDbCache::AutoAssign(CDefect& defect, int32_t userId) {
    if (defect.IsClosed() || defect.m_assignees.GetCount() > 0) return;
    bool found = false;
    CAdvDynamicArray users;
    int32_t eventId = -1;
    CAXString ruleName;
    // A new defect without events has no event that could name a state, so the defect's own state
    // is used.
    if (defect.m_recordId == -1 && defect.GetEventCount() == 0) {
        AutoAssignForState(defect, defect.m_stateId, userId, found, users, eventId, ruleName);
        if (found) AddAutoAssignEvent(defect, eventId, users, ruleName);
        return;
    }
    CAdvDynamicArray running;
    for (int32_t i = 1; i <= defect.GetEventCount(); ++i) {
        CNVEvent* event = defect.GetEventAt(i);
        if (event == nullptr || event->IsDeleted() || event->m_parentId != -1) continue;
        // A record id of -1 marks an event that is not stored yet. Stored events still count for
        // who is assigned, but do not trigger rules again.
        const bool isNew = event->m_recordId == -1;
        // An unsaved event takes its effect from the workflow's definition; a stored one keeps the
        // effect saved with it.
        if (isNew) {
            if (const CEventDefinition* definition = m_workflow.FindEvent(event->m_definitionId))
                event->m_assignEffect = definition->m_AssignEff;
        }
        // A change of assignment made by a later event outranks what a rule found earlier. If a
        // new event into state 4 found user 7 and the next event assigns user 9, running holds 9,
        // found is false and nothing is added.
        if (event->m_assignEffect == kAssignClears) {
            running.RemoveItems(static_cast<uint32_t>(running.GetCount()), 1);
            found = false;
        } else if (event->m_assignEffect == kAssignNew) {
            running.CopyFrom(event->m_assignees);
            found = false;
        }
        // The rule's users do not go into running, so a later new event into another state asks
        // again. Say state 3 gave user 7: if state 5 has no rule list, user 7 stands; if it has
        // one, its outcome replaces user 7, even when that outcome is nobody.
        if (isNew && event->m_resultState != 0 && running.GetCount() == 0)
            AutoAssignForState(defect, event->m_resultState, userId, found, users, eventId, ruleName);
    }
    if (found) AddAutoAssignEvent(defect, eventId, users, ruleName);
}

void CAmbrixDbCache::AutoAssignForState(CDefect& defect, int32_t stateId, int32_t userId, bool& found,
                                        CAdvDynamicArray& userIds, int32_t& eventId, CAXString& ruleName) {
    if (m_workflow.FindState(stateId) == nullptr) return;
    const auto* list = dynamic_cast<const CAutoAssignRuleList*>(
        m_autoAssignRules.FindRuleList(kTriggerStateChange, stateId));
    // Leaving before the resets below keeps the result of an earlier state.
    if (list == nullptr) return;
    found = false;
    userIds.RemoveItems(static_cast<uint32_t>(userIds.GetCount()), 1);
    eventId = -1;
    ruleName.Empty();
    // Writes the results only when the rule's event is usable and at least one user remains;
    // otherwise the search moves on to the next rule.
    auto tryRule = [&](const CAutoAssignRule& rule) {
        if (!IsAutoAssignEventUsable(rule)) return false;
        CAdvDynamicArray targets;
        ResolveAutoAssignTargets(defect, rule, userId, targets);
        if (targets.GetCount() == 0) return false;
        found = true;
        userIds.CopyFrom(targets);
        eventId = rule.m_assignEventId;
        ruleName = rule.m_name;
        return true;
    };
    for (int32_t i = 1; i <= list->GetCount(); ++i) {
        const auto* rule = dynamic_cast<const CAutoAssignRule*>(list->GetRule(i));
        if (rule == nullptr || rule->IsDeleted() || rule->m_disabled != 0) continue;
        // A rule whose filter is missing or deleted is skipped, not taken as matching every
        // defect.
        const CItemToTrack* filter = m_filters.FindById(rule->m_filterId);
        if (filter == nullptr || filter->IsDeleted()) continue;
        if (FilterPasses(rule->m_filterId, defect, userId) && tryRule(*rule)) return;
    }
    // Reached when no listed rule gave a user. The default rule is tried without a filter, but its
    // event and targets must pass the same tests.
    tryRule(list->m_defaultRule);
}

bool CAmbrixDbCache::IsAutoAssignEventUsable(const CAutoAssignRule& rule) {
    const CEventDefinition* event = m_workflow.FindEvent(rule.m_assignEventId);
    if (event == nullptr || event->IsDeleted() || event->m_Active == 0 ||
        event->m_AssignEff == kAssignUnchanged)
        return false;
    // The added event must not move the defect to another state. No resulting states, or the
    // single value 0, is accepted; a list such as {4} or {0, 4} is refused.
    const CResultingStatesList& results = event->m_RsltStates;
    return results.GetCount() == 0 || (results.GetCount() == 1 && results.GetValueAt(1) == 0);
}

// Goes through the actions in order and gathers their users without duplicates. An empty result
// makes the caller treat the rule as not applying.
void CAmbrixDbCache::ResolveAutoAssignTargets(const CDefect& defect, const CAutoAssignRule& rule, int32_t,
                                              CAdvDynamicArray& userIds) {
    userIds.RemoveItems(static_cast<uint32_t>(userIds.GetCount()), 1);
    for (int32_t i = 1; i <= rule.m_actions.GetCount(); ++i) {
        const CRuleAction* action = rule.m_actions.GetAction(i);
        if (action == nullptr || action->IsDeleted()) continue;
        switch (action->m_targetKind) {
            // Drops the users that earlier actions added and ends the rule, so later actions have
            // no effect.
            case kTargetUnassign: userIds.RemoveItems(static_cast<uint32_t>(userIds.GetCount()), 1); return;
            case kTargetEnteredBy:
                AddUserToAutoAssignRuleAssignedUsersList(userIds, defect.m_enteredBy);
                break;
            case kTargetFoundBy: {
                const int32_t count = defect.GetReportedByCount();
                for (int32_t r = 1; r <= count; ++r) {
                    // With three reported-by records, value 1 takes the first, 2 the third and 3
                    // all of them. With a single record all three values give the same user.
                    if (action->m_value == 3 || (action->m_value == 1 && r == 1) ||
                        (action->m_value == 2 && r == count))
                        AddUserToAutoAssignRuleAssignedUsersList(userIds,
                                                                 defect.GetReportedByAt(r)->m_foundBy);
                }
                break;
            }
            case kTargetLastOfEvent:
                AddUserToAutoAssignRuleAssignedUsersList(userIds, defect.GetLatestEventUser(action->m_value));
                break;
            case kTargetListedUsers:
                for (int32_t k = 1; k <= action->m_userIds.GetCount(); ++k)
                    AddUserToAutoAssignRuleAssignedUsersList(userIds, action->m_userIds.GetValueAt(k));
                break;
            default: break;
        }
    }
}

// Returns true only when the user was added. Missing, deleted and inactive users are refused here,
// so every kind of target goes through the same test.
bool CAmbrixDbCache::AddUserToAutoAssignRuleAssignedUsersList(CAdvDynamicArray& userIds, int32_t userId) {
    try {
        const auto* user = dynamic_cast<const CUser*>(m_users.FindById(userId));
        if (user == nullptr || user->IsDeleted() || user->Active == 0) return false;
        // Positions count from 1, so 0 means the user is not in the list yet.
        if (userIds.IndexOfValue(userId) != 0) return false;
        userIds.AppendValue(userId);
        return true;
    } catch (...) {
        // An exception counts as a user not added, so the remaining targets are still tried.
        LogUnexpectedError(kLogError, "CAmbrixDbCache::AddUserToAutoAssignRuleAssignedUsersList");
        return false;
    }
}

void CAmbrixDbCache::AddAutoAssignEvent(CDefect& defect, int32_t eventId, const CAdvDynamicArray& userIds,
                                        const CAXString& ruleName) {
    const CEventDefinition* definition = m_workflow.FindEvent(eventId);
    if (definition == nullptr) return;
    // The pointer owns the event until AddEvent takes it, so an early exit through an exception
    // frees it.
    std::unique_ptr<CNVEvent> event(defect.m_events.CreateEvent());
    event->ApplyEventDefaults(&m_lookup, kAutoAssignUser, definition);
    event->CopyDefinitionValues(*definition);
    // Set after the defaults and the definition's values, so that neither can leave another user
    // here.
    event->m_byUser = kAutoAssignUser;
    event->m_generatedBy = kAutoAssignMarker;

    // Today, or the date of the defect's latest event when that is later.
    const CNVDateTime now = NowUtc();
    // The event carries the server's local calendar day, while the history entry below carries the
    // UTC time in now.
    std::time_t seconds = m_clock->WallSeconds();
    std::tm local{};
    localtime_r(&seconds, &local);
    CNVDate today;
    // tm_year counts from 1900 and tm_mon from 0, so 124, 2, 5 becomes 2024, 3, 5.
    today.SetDate(static_cast<int16_t>(local.tm_year + 1900), static_cast<int16_t>(local.tm_mon + 1),
                  static_cast<int16_t>(local.tm_mday));
    event->m_date = today;
    // Without this, an event a user dated tomorrow would be followed by an assignment dated before
    // it.
    if (const CNVEvent* latest = defect.m_events.GetLatestEvent(true)) {
        if (latest->m_date.IsSet() && latest->m_date.Compare(event->m_date, false) > 0)
            event->m_date = CNVDate(latest->m_date);
    }
    event->SetAssignees(userIds);
    event->m_notes = "This assignment was auto generated by Ambrix.";

    if (m_options.m_logHistory != 0) {
        CAXString text("Assign to user ");
        for (int32_t i = 1; i <= userIds.GetCount(); ++i) {
            if (i > 1) text += ", ";
            CAXString name;
            m_lookup.FormatUserName(name, userIds.GetValueAt(i));
            text += name;
        }
        text += " by AutoAssign rule ";
        text += ruleName;
        if (const CStateDefinition* state = m_workflow.FindState(defect.m_stateId)) {
            text += " when %DFUS_L% moved into state ";
            text += state->m_Name;
            text += " ";
        }
        text += " on ";
        CAXString date;
        event->m_date.FormatShortDate(date);
        text += date;
        text += ".";
        // Must come after the text is put together, because the placeholder %DFUS_L% is appended
        // above.
        m_lookup.ReplaceTerms(text);
        auto* entry = new CDefectHistoryEvent();
        entry->m_userId = kAutoAssignHistoryUser;
        entry->m_date = now;
        entry->m_text = text;
        defect.AddHistoryEvent(entry);
    }
    // release() hands the event over to the defect, so it must not be used through the pointer
    // after this.
    defect.AddEvent(event.release(), true, &m_workflow);
    // Comes after AddEvent so that the workflow state is worked out with the new event in the
    // list.
    defect.UpdateWorkflowState(m_workflow);
}
