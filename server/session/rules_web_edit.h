// What a web session keeps while the web gateway edits a rule set page by
// page: the rules manager being edited (a copy the session owns, or a user's
// or customer's own rules that it borrows), the rule list of one trigger
// being edited and the rule being edited, each with a byte snapshot taken
// when its edit began. One thread at a time (the session's).
#pragma once

#include <cstdint>

#include "foundation/values/ax_req_buffer.h"

class CFilterRule;
class CFilterRuleList;
class CFilterRulesManager;

class CFilterRulesMgrWebEditObj {
public:
    CFilterRulesMgrWebEditObj();
    CFilterRulesMgrWebEditObj(const CFilterRulesMgrWebEditObj&) = delete;
    CFilterRulesMgrWebEditObj& operator=(const CFilterRulesMgrWebEditObj&) = delete;
    virtual ~CFilterRulesMgrWebEditObj();

    // Holds the manager (deleted with the edit when owned) and its snapshot;
    // whatever was held before is let go first.
    void SetManager(CFilterRulesManager* manager, bool owned);
    // The held manager when it carries that owner id; none otherwise.
    CFilterRulesManager* GetManager(int32_t managerId) const;
    CFilterRulesManager* GetManager() const { return m_manager; }
    // Hands the manager over and forgets it without deleting it.
    CFilterRulesManager* DetachManager();
    // Lets the manager go (deleted when owned), and the rule list with it.
    void ClearManager();

    // Holds the rule list being edited: borrowed (one of the manager's) or a
    // new one the edit owns until it ends.
    void SetRuleList(CFilterRuleList* list, bool borrowed);
    // The held list when its trigger matches; none otherwise.
    CFilterRuleList* GetRuleList(int32_t triggerType, int32_t triggerValue) const;
    CFilterRuleList* GetRuleList() const { return m_ruleList; }
    bool IsRuleListBorrowed() const { return m_ruleListBorrowed; }
    // A new list that changed joins the manager, one that did not is
    // deleted; the list is then let go.
    void EndRuleListEdit();
    void ClearRuleList();
    // The list as it was when its edit began (a borrowed list's snapshot
    // read back in place).
    void RestoreRuleList();

    // Holds the rule being edited and its 1-based position; a borrowed
    // rule's snapshot is written.
    void SetRule(CFilterRule* rule, int32_t index, bool borrowed);
    // The held rule when its trigger matches and the index is the held one.
    CFilterRule* GetRule(int32_t triggerType, int32_t triggerValue, int32_t index) const;
    // A new rule joins the held list (which takes it); then the rule is let go.
    void EndRuleEdit();
    void ClearRule();

    // The rule list page's remembered selection (1-based).
    int32_t m_selectedPosition = 0;
    // The change stamp of the project's rules read with the held manager
    // (0 when none was read); a save is compared with it.
    int32_t m_stampRead = 0;

private:
    CFilterRulesManager* m_manager = nullptr;
    bool m_managerOwned = false;
    CFilterRuleList* m_ruleList = nullptr;
    bool m_ruleListBorrowed = true;
    CAXReqBuffer m_managerSnapshot;
    CAXReqBuffer m_ruleListSnapshot;
    CAXReqBuffer m_ruleSnapshot;
    CFilterRule* m_rule = nullptr;
    bool m_ruleBorrowed = true;
    int32_t m_ruleIndex = 0;
};
