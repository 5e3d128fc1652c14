/*
 * Keeps the three nested parts of one edit (manager, rule list, rule) and frees each by its own
 * owned or borrowed flag. Clearing goes inward before it deletes: ClearManager calls
 * ClearRuleList, which calls ClearRule, so an inner pointer does not outlive what it may point
 * into. A new rule reaches the manager in two steps, EndRuleEdit and then EndRuleListEdit; in the
 * other order, clearing the list deletes the rule before it has joined.
 */
#include "server/session/rules_web_edit.h"

#include "model/rule.h"
#include "model/rule_manager.h"

CFilterRulesMgrWebEditObj::CFilterRulesMgrWebEditObj() = default;

CFilterRulesMgrWebEditObj::~CFilterRulesMgrWebEditObj() {
    ClearManager();
}

void CFilterRulesMgrWebEditObj::SetManager(CFilterRulesManager* manager, bool owned) {
    ClearManager();
    m_manager = manager;
    m_managerOwned = owned;
    m_managerSnapshot.Reset();
    if (manager != nullptr) manager->WriteToBuffer(m_managerSnapshot);
}

CFilterRulesManager* CFilterRulesMgrWebEditObj::GetManager(int32_t managerId) const {
    return m_manager != nullptr && m_manager->m_ownerId == managerId ? m_manager : nullptr;
}

// An owned manager becomes the caller's to delete. Unlike ClearManager, this leaves
// m_selectedPosition and m_stampRead as they are.
CFilterRulesManager* CFilterRulesMgrWebEditObj::DetachManager() {
    ClearRuleList();
    CFilterRulesManager* manager = m_manager;
    m_manager = nullptr;
    m_managerOwned = false;
    m_managerSnapshot.Reset();
    return manager;
}

void CFilterRulesMgrWebEditObj::ClearManager() {
    // The list and the rule may belong to the manager: they go first.
    ClearRuleList();
    if (m_managerOwned) delete m_manager;
    m_manager = nullptr;
    m_managerOwned = false;
    m_managerSnapshot.Reset();
    m_selectedPosition = 0;
    m_stampRead = 0;
}

void CFilterRulesMgrWebEditObj::SetRuleList(CFilterRuleList* list, bool borrowed) {
    ClearRuleList();
    m_ruleList = list;
    m_ruleListBorrowed = borrowed;
    m_ruleListSnapshot.Reset();
    if (list != nullptr) list->WriteToBuffer(m_ruleListSnapshot);
}

CFilterRuleList* CFilterRulesMgrWebEditObj::GetRuleList(int32_t triggerType, int32_t triggerValue) const {
    if (m_ruleList == nullptr || m_ruleList->m_triggerType != triggerType ||
        m_ruleList->m_triggerValue != triggerValue)
        return nullptr;
    return m_ruleList;
}

void CFilterRulesMgrWebEditObj::EndRuleListEdit() {
    if (m_ruleList != nullptr && !m_ruleListBorrowed) {
        CAXReqBuffer now;
        m_ruleList->WriteToBuffer(now);
        // Equal bytes mean the new list was not touched, and without a manager it has nowhere to
        // go. Its flag still says not borrowed, so ClearRuleList deletes it.
        if (now.Equals(m_ruleListSnapshot) || m_manager == nullptr) {
            ClearRuleList();
            return;
        }
        m_manager->AppendRuleList(m_ruleList);
        // Set before ClearRuleList runs, which would otherwise delete a list that the manager now
        // holds.
        m_ruleListBorrowed = true;
    }
    ClearRuleList();
}

void CFilterRulesMgrWebEditObj::ClearRuleList() {
    ClearRule();
    if (!m_ruleListBorrowed && m_ruleList != nullptr) {
        m_ruleList->DeleteAllItems();
        delete m_ruleList;
    }
    m_ruleList = nullptr;
    m_ruleListBorrowed = true;
    m_ruleListSnapshot.Reset();
}

void CFilterRulesMgrWebEditObj::RestoreRuleList() {
    if (m_ruleList == nullptr || m_ruleListSnapshot.GetLength() <= CAXReqBuffer::kHeaderSize) return;
    // The held rule may be one of the list's items, which the read below may replace, so it is let
    // go first.
    ClearRule();
    m_ruleListSnapshot.SetPosition(CAXReqBuffer::kHeaderSize);
    m_ruleList->ReadFromBuffer(m_ruleListSnapshot);
}

void CFilterRulesMgrWebEditObj::SetRule(CFilterRule* rule, int32_t index, bool borrowed) {
    ClearRule();
    m_rule = rule;
    m_ruleIndex = index;
    m_ruleBorrowed = borrowed;
    if (rule != nullptr && borrowed) rule->WriteToBuffer(m_ruleSnapshot);
}

CFilterRule* CFilterRulesMgrWebEditObj::GetRule(int32_t triggerType, int32_t triggerValue,
                                                int32_t index) const {
    if (m_rule == nullptr || m_rule->m_triggerType != triggerType || m_rule->m_triggerValue != triggerValue ||
        m_ruleIndex != index)
        return nullptr;
    return m_rule;
}

void CFilterRulesMgrWebEditObj::EndRuleEdit() {
    if (m_rule != nullptr && m_ruleList != nullptr && !m_ruleBorrowed) {
        // On a result of 0 the flag stays false, the rule still belongs to the edit, and ClearRule
        // deletes it.
        if (m_ruleList->AddItem(m_rule) != 0) m_ruleBorrowed = true;
    }
    ClearRule();
}

void CFilterRulesMgrWebEditObj::ClearRule() {
    if (!m_ruleBorrowed) delete m_rule;
    m_rule = nullptr;
    m_ruleBorrowed = true;
    m_ruleSnapshot.Reset();
    m_ruleIndex = 0;
}
