// Rule lists (the rules of one trigger) and rule managers (the lists of one
// rule set: the project's auto-assignment rules, its system notification
// rules, or one user's own notification rules), their wire forms and the
// clean-ups that run when filters, e-mail templates, events or users are
// deleted. One thread at a time.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "foundation/values/ax_array.h"
#include "model/record_base.h"
#include "model/rule.h"

class CAXReqBuffer;
class CAXStringList;

// The rules of one trigger (type and value) in order-number order; owns them.
// Wire form: i32 rule count (-1 = none), the rules (flagged-deleted ones
// included), i32 trigger type, i32 trigger value.
class CFilterRuleList : public COrderedItemWithDBRecordIDList {
public:
    CFilterRuleList();
    CFilterRuleList(int32_t triggerType, int32_t triggerValue);

    CItemWithDBRecordId* CreateItem() const override;
    // Frees the rules first. False for a missing list (count -1: the trigger
    // fields are then not read), for a count the remaining bytes cannot hold
    // and for a rule that could not be read whole.
    bool ReadFromBuffer(CAXReqBuffer& buffer) override;
    bool WriteToBuffer(CAXReqBuffer& buffer) const override;
    // After ReadFromBuffer: true when a part the body announced could not be
    // read whole. A missing list (count -1) is a form of its own, not damage.
    bool ReadDamaged() const { return m_readDamaged; }

    // Each returns the number of rules (not flagged deleted) that changed.
    virtual int32_t ReplaceFilterId(int32_t oldId, int32_t newId);
    virtual int32_t ReplaceEventReferences(int32_t oldId, int32_t newId);
    virtual int32_t RemoveUserFromRules(int32_t userId, int32_t second);

    // False when another rule of the list (not flagged deleted) has exactly
    // the same name (case respected).
    bool IsRuleNameUnique(const CFilterRule* rule) const;
    // The number of rules not flagged deleted; enabled gets how many of them
    // are enabled.
    int32_t CountRules(int32_t* enabled) const;
    CFilterRule* GetRule(int32_t index) const;

    int32_t m_triggerType = 0;
    int32_t m_triggerValue = 0;

protected:
    bool m_readDamaged = false;
};

class CNotifyRuleList : public CFilterRuleList {
public:
    using CFilterRuleList::CFilterRuleList;

    CItemWithDBRecordId* CreateItem() const override;
    // The number of rules (not flagged deleted) whose template changed.
    virtual int32_t ReplaceEmailTemplateId(int32_t oldId, int32_t newId);
};

// Auto-assignment rules of one state, plus the default rule whose actions
// apply when no rule passes (stored as the rule with order number 0, never
// renumbered). Wire form: the rule list's, then the default rule.
class CAutoAssignRuleList : public CFilterRuleList {
public:
    using CFilterRuleList::CFilterRuleList;

    CItemWithDBRecordId* CreateItem() const override;
    // Reads the default rule even when the list itself was missing.
    bool ReadFromBuffer(CAXReqBuffer& buffer) override;
    bool WriteToBuffer(CAXReqBuffer& buffer) const override;

    // The default rule takes the list's trigger and the action "make unassigned".
    void InitDefaultRule();

    CAutoAssignRule m_defaultRule;
};

// The rule lists of one rule set, at most one per trigger.
// Wire form: i32 owner id, i32 list count, the lists.
class CFilterRulesManager {
public:
    CFilterRulesManager();
    CFilterRulesManager(const CFilterRulesManager&) = delete;
    CFilterRulesManager& operator=(const CFilterRulesManager&) = delete;
    virtual ~CFilterRulesManager();

    // True.
    virtual bool WriteToBuffer(CAXReqBuffer& buffer) const;
    // Replaces every list; each list read is appended, a missing one (count
    // -1) included. False when the list count cannot stand in the remaining
    // bytes (nothing read then) or a list could not be read whole: a damaged
    // rule set is refused, never taken for the one sent.
    virtual bool ReadFromBuffer(CAXReqBuffer& buffer);
    // target becomes a deep copy (record ids, order numbers and flags kept).
    virtual void CopyTo(CFilterRulesManager& target) const;
    // A new empty list of the manager's kind.
    virtual CFilterRuleList* CreateRuleList() const;
    virtual bool HasRuleLists() const;
    // Appends the list (the manager takes it); its index, 0 for none.
    virtual int32_t AppendRuleList(CFilterRuleList* list);
    // Appends the rule to the list of its trigger, creating that list when
    // needed; the list takes the rule. False for none.
    virtual bool AddRule(CFilterRule* rule);
    virtual void Reset();
    // Frees every list and its rules (when the manager owns them) and
    // forgets them.
    virtual void DeleteAll();
    // Appends one message per problem; true when the rule is valid. list is
    // the rule's list, or none to look it up by the rule's trigger.
    virtual bool ValidateRule(const CFilterRule* rule, const CFilterRuleList* list, CAXStringList& errors,
                              bool skipNameCheck) const;
    // Each returns the total number of rules changed.
    virtual int32_t ReplaceFilterIds(const CAdvDynamicArray& oldIds, int32_t newId);
    virtual int32_t ReplaceFilterId(int32_t oldId, int32_t newId);

    // --- server side: the maintenance when workflow states, events or users go
    // Removes and frees the list of rules that fire on entering the state;
    // the number of rules it held (0 when there was none).
    int32_t DeleteStateRuleList(int32_t stateId);
    int32_t DeleteStateRuleLists(const CAdvDynamicArray& stateIds);
    // The rules' event references oldId become newId (ReplaceEventReferences
    // of every list); the number of rules changed.
    int32_t ReplaceInRules(int32_t oldId, int32_t newId);
    int32_t ReplaceAllInRules(const std::vector<std::pair<int32_t, int32_t>>& pairs);
    // The same with the lists' user removal (RemoveUserFromRules).
    int32_t ReplaceInRulesSecond(int32_t oldId, int32_t newId);

    // The list of that trigger; none when absent.
    CFilterRuleList* FindRuleList(int32_t triggerType, int32_t triggerValue) const;
    int32_t GetRuleListCount() const { return m_ruleLists.GetCount(); }
    // 1-based; none outside the lists.
    CFilterRuleList* GetRuleList(int32_t index) const;

    int32_t m_ownerId = 0;
    uint8_t m_ownsLists = 1;

protected:
    LList m_ruleLists;
};

class CAutoAssignRulesManager : public CFilterRulesManager {
public:
    CFilterRuleList* CreateRuleList() const override;
    // A rule with order number 0 is not added: it is copied into its list's
    // default rule and stays the caller's (who frees it).
    bool AddRule(CFilterRule* rule) override;

    CAutoAssignRuleList* GetAutoAssignList(int32_t index) const;
};

class CNotifyRulesManager : public CFilterRulesManager {
public:
    CFilterRuleList* CreateRuleList() const override;
    // Each returns the total number of rules changed.
    virtual int32_t ReplaceEmailTemplateIds(const CAdvDynamicArray& oldIds, int32_t newId);
    virtual int32_t ReplaceEmailTemplateId(int32_t oldId, int32_t newId);
};
