// Notification and auto-assignment rules with their actions: fields, wire
// forms, validation texts, trigger texts, tagged-value editing and the
// clean-ups that run when events or users disappear. No rule evaluates a
// change: the server's project cache does that. One thread at a time.
#pragma once

#include <cstdint>

#include "foundation/values/ax_array.h"
#include "foundation/values/ax_string.h"
#include "model/record_base.h"

class CAXDropdownData;
class CAXReqBuffer;
class CAXStringList;

// Trigger types of a rule (what change to a defect the rule reacts to).
enum RuleTriggerType : int32_t {
    kTriggerStateChange = 1,  // trigger value: the state entered, 0 = any state change
    kTriggerCreated = 2,
    kTriggerMerged = 3,
    kTriggerNumberAssigned = 4,
    kTriggerRenumbered = 5,
    kTriggerChanged = 6,
    kTriggerEventChanged = 7,
    kTriggerAssigned = 8,
};

// Rule set kinds: the perspective the editors and texts take.
enum RuleSetKind : int32_t {
    kRuleSetAutoAssign = 1,
    kRuleSetSystemNotify = 2,
    kRuleSetOwnNotify = 3,
    kRuleSetOtherUserNotify = 4,
};

// Action types and target kinds of a rule action.
enum RuleActionType : int32_t {
    kActionAssign = 1,
    kActionSendEmail = 2,
};

enum RuleTargetKind : int32_t {
    kTargetUnassign = 1,       // make the defect unassigned
    kTargetEnteredBy = 2,      // the user who entered the defect
    kTargetFoundBy = 3,        // value: 1 first, 2 last, 3 all found-by users
    kTargetLastOfEvent = 4,    // value: the event definition id
    kTargetListedUsers = 5,    // user ids (and their text form)
    kTargetRuleSetOwner = 6,   // the owner of a personal rule set
    kTargetAssignedUsers = 7,  // everyone the defect is assigned to
};

// The longest rule name.
constexpr int32_t kMaxRuleNameLength = 100;

// One thing a rule does when a defect passes it.
// Wire form: the base record, i32 owner table code, i32 owner rule id, i32
// action type, i32 target kind, text, i32 value, i32 id count, the ids.
class CRuleAction : public CItemWithDBRecordId {
public:
    CRuleAction();
    ~CRuleAction() override;

    // Record base reset, action type, kind and value 0, text and ids emptied.
    // The owner table code and owner rule id are left alone.
    void Reset() override;
    bool WriteToBuffer(CAXReqBuffer& buffer) const override;
    // Appends the ids read to the id list. False when the id count cannot
    // stand in the remaining bytes (no id is read then).
    bool ReadFromBuffer(CAXReqBuffer& buffer) override;
    // False, with the reason appended to message, for a listed-users action
    // without users; true otherwise.
    virtual bool Validate(CAXString& message) const;

    // 'ntfy' or 'aass'; set by the project database.
    int32_t m_ownerTableCode = 0;
    int32_t m_ownerRuleId = 0;
    int32_t m_actionType = 0;
    int32_t m_targetKind = 0;
    // For listed users: the ids in decimal joined by commas.
    CAXString m_text;
    int32_t m_value = 0;
    CAdvDynamicArray m_userIds;
};

// A rule's actions; owns them.
// Wire form: i32 reserved, i32 reserved, i32 count (-1 = none), the actions.
class CRuleActionList : public CItemWithDBRecordIdList {
public:
    CRuleActionList();

    CItemWithDBRecordId* CreateItem() const override;
    // Deletes the actions first; false for a missing list (count -1) and for a
    // count the remaining bytes cannot hold.
    bool ReadFromBuffer(CAXReqBuffer& buffer) override;
    bool WriteToBuffer(CAXReqBuffer& buffer) const override;

    // The first action not flagged deleted with that target kind; none when absent.
    CRuleAction* FindActionByKind(int32_t kind) const;
    // Deletes (DeleteItem) every action not flagged deleted of that target
    // kind, last first. Whether any was deleted.
    bool DeleteActionsOfKind(int32_t kind);
    CRuleAction* GetAction(int32_t index) const;

    int32_t m_reserved1 = 0;
    int32_t m_reserved2 = 0;
};

// A rule: a trigger, a saved filter and actions.
// Wire form: the ordered record (id, changed, deleted, order), name, i32
// filter id, u8 disabled, the action list, i32 trigger type, i32 trigger value.
class CFilterRule : public COrderedItemWithDBRecordID {
public:
    CFilterRule();
    ~CFilterRule() override;

    // Order 0, name emptied, filter id -1, enabled, actions freed, trigger
    // 0/0, valid. The record id and both flags stay.
    void Reset() override;
    bool WriteToBuffer(CAXReqBuffer& buffer) const override;
    // False when the action list could not be read whole.
    bool ReadFromBuffer(CAXReqBuffer& buffer) override;
    // Appends one message per problem to errors; every check runs. True
    // when the rule is valid.
    virtual bool Validate(CAXStringList& errors, bool skipNameCheck) const;
    virtual bool ValidateActions(CAXStringList& errors) const;
    // Actions that name the event oldId as their event get -1. Whether
    // anything changed.
    virtual bool ReplaceEventReference(int32_t oldId, int32_t newId);
    // Removes the user from every listed-users action (the ids are taken
    // from the action's text). Whether anything changed.
    virtual bool RemoveUserFromActions(int32_t userId, int32_t unused);
    // "FILT", "NAME" and "ORDR" (tags in their byte-reversed form): true when
    // the tag was recognised.
    virtual bool SetFromTaggedValue(int32_t tag, const CAXString& text);
    // Nothing in the base rule.
    virtual void SetFromTaggedValues(const CAXDropdownData& values, int32_t ruleSetKind);
    // The actions from the check boxes and menus of a web form, whose tags
    // arrive byte-reversed like those of the rule's fields.
    virtual void SetActionsFromTaggedValues(const CAXDropdownData& values, int32_t ruleSetKind);

    // Updates the first action not flagged deleted of that kind, or appends a
    // new one: type, kind and value set; with ids, the action's users become
    // that set (kept in their order, new ones appended) and its text lists
    // them. Returns true.
    bool AddAction(int32_t actionType, int32_t kind, int32_t value = 0,
                   const CAdvDynamicArray* ids = nullptr);
    // target becomes a deep copy (record id, actions and flags included).
    void CopyTo(CFilterRule& target) const;
    // Server side: every action through the action list's delete, the last
    // first (stored actions stay, flagged deleted, until the rule is saved).
    void DeleteAllActions();

    CAXString m_name;
    int32_t m_filterId = -1;
    uint8_t m_disabled = 0;
    CRuleActionList m_actions;
    int32_t m_triggerType = 0;
    int32_t m_triggerValue = 0;
    // Not sent: the editors keep the latest validation result here.
    uint8_t m_valid = 1;
};

// A rule that assigns the defect when it enters a state. Wire form: the
// rule's, then i32 assign event id.
class CAutoAssignRule : public CFilterRule {
public:
    CAutoAssignRule();

    bool WriteToBuffer(CAXReqBuffer& buffer) const override;
    bool ReadFromBuffer(CAXReqBuffer& buffer) override;
    // Also moves the assign event from oldId to newId.
    bool ReplaceEventReference(int32_t oldId, int32_t newId) override;
    // "ASEV", then the base tags.
    bool SetFromTaggedValue(int32_t tag, const CAXString& text) override;
    void SetFromTaggedValues(const CAXDropdownData& values, int32_t ruleSetKind) override;

    // The event definition under which the assignment is recorded; 0 = not set.
    int32_t m_assignEventId = 0;
};

// A rule that sends an e-mail. Wire form: the rule's, then i32 template id,
// u8 notify on own changes, u8 only if assigned.
class CNotifyRule : public CFilterRule {
public:
    CNotifyRule();

    bool WriteToBuffer(CAXReqBuffer& buffer) const override;
    bool ReadFromBuffer(CAXReqBuffer& buffer) override;
    // "DNOC", "EMTM", "OIAC", then the base tags.
    bool SetFromTaggedValue(int32_t tag, const CAXString& text) override;
    void SetFromTaggedValues(const CAXDropdownData& values, int32_t ruleSetKind) override;

    int32_t m_emailTemplateId = 0;
    // 1: the person who made the change is notified too.
    uint8_t m_notifyOnOwnChanges = 1;
    // 1: only when the defect is assigned to the rule set's owner.
    uint8_t m_onlyIfAssigned = 0;
};

// The text of a trigger ("%DFUS_L% is created" ...): for type 1 with a state
// the argument is the state's name, for type 8 the rule set kind in decimal
// (empty = 0). Empty for an unknown type. Returns text.
CAXString& DescribeRuleTrigger(CAXString& text, int32_t triggerType, int32_t stateId, const char* argument);
// "Don't send email if ... made the change". Returns text.
CAXString& DescribeOwnChangesCondition(CAXString& text, int32_t ruleSetKind);
// "Only send email if %DFLS_L% is assigned to ...". Returns text.
CAXString& DescribeOnlyIfAssignedCondition(CAXString& text, int32_t ruleSetKind);
// Appends the three found-by choices (3 all, 1 first, 2 last) worded for the rule set kind.
void FillFoundByChoices(CAXDropdownData& choices, int32_t ruleSetKind);
