// Server-side maintenance of rule sets: when workflow states or events are
// deleted the rules that name them go or forget them.
#include "foundation/values/ax_array.h"
#include "model/rule_manager.h"

// Returns on the first match, which is enough because a rule set holds at most one list per
// trigger.
int32_t CFilterRulesManager::DeleteStateRuleList(int32_t stateId) {
    for (int32_t i = 1; i <= m_ruleLists.GetCount(); ++i) {
        CFilterRuleList* list = GetRuleList(i);
        if (list == nullptr || list->m_triggerType != kTriggerStateChange || list->m_triggerValue != stateId)
            continue;
        // Taken before the list is freed below. GetCount includes rules flagged deleted, unlike
        // CountRules.
        const int32_t count = list->GetCount();
        m_ruleLists.RemoveItems(1, i);
        // A manager that does not own its lists just unlinks this one and leaves the list and its
        // rules to their owner.
        if (m_ownsLists != 0) {
            list->DeleteAllItems();
            delete list;
        }
        return count;
    }
    return 0;
}

int32_t CFilterRulesManager::DeleteStateRuleLists(const CAdvDynamicArray& stateIds) {
    int32_t total = 0;
    for (int32_t i = 1; i <= stateIds.GetCount(); ++i) total += DeleteStateRuleList(stateIds.GetValueAt(i));
    return total;
}

int32_t CFilterRulesManager::ReplaceInRules(int32_t oldId, int32_t newId) {
    int32_t total = 0;
    for (int32_t i = 1; i <= m_ruleLists.GetCount(); ++i)
        if (CFilterRuleList* list = GetRuleList(i)) total += list->ReplaceEventReferences(oldId, newId);
    return total;
}

int32_t CFilterRulesManager::ReplaceAllInRules(const std::vector<std::pair<int32_t, int32_t>>& pairs) {
    int32_t total = 0;
    // Pairs run in order, so a rule changed by two of them counts twice in the total.
    for (const auto& [oldId, newId] : pairs) total += ReplaceInRules(oldId, newId);
    return total;
}

// Here oldId is the user to remove, and newId goes on as the second argument of
// RemoveUserFromRules.
int32_t CFilterRulesManager::ReplaceInRulesSecond(int32_t oldId, int32_t newId) {
    int32_t total = 0;
    for (int32_t i = 1; i <= m_ruleLists.GetCount(); ++i)
        if (CFilterRuleList* list = GetRuleList(i)) total += list->RemoveUserFromRules(oldId, newId);
    return total;
}

void CFilterRule::DeleteAllActions() {
    // Runs from the end so that removing an action cannot shift those still to be visited.
    for (int32_t i = m_actions.GetCount(); i >= 1; --i) {
        CItemWithDBRecordId* action = m_actions.GetItem(i);
        if (action != nullptr) m_actions.DeleteItem(action);
    }
}
