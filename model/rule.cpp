/*
 * Carries filter rules and their actions between the wire, a posted web form and the texts that
 * describe them. Reading and writing go from a rule through its action list to each action, and a
 * subclass puts its own fields behind the common ones. For a posted form, the assign and notify
 * rules first set their own fields from tag and text pairs, then let the action check boxes add,
 * update or delete actions by target kind. Actions marked deleted can remain in the list, so
 * searches and checks skip them. Positions in lists and arrays count from 1.
 */
#include "model/rule.h"

#include <memory>
#include <vector>

#include "foundation/values/ax_dropdown.h"
#include "foundation/values/ax_req_buffer.h"
#include "foundation/values/ax_string_list.h"

namespace {

// The smallest action on the wire: the base record (6), five i32, an empty
// text (4), the value and the id count.
constexpr uint32_t kMinActionBytes = 6 + 4 * 4 + 4 + 4 + 4;

// Swaps the four bytes end for end, so 0x01020304 becomes 0x04030201 and "FILT" becomes "TLIF".
// Applying it twice gives the original tag, which lets the same function build a posted tag and
// turn one back.
int32_t ReverseTag(int32_t tag) {
    return static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(tag)));
}

// The text of the entry with that tag, false when there is none.
bool FindTaggedText(const CAXDropdownData& values, int32_t tag, CAXString& text) {
    // Index 0 means not found, since entries count from 1. In that case the caller's text keeps
    // its old contents.
    const int32_t index = values.FindId(tag);
    if (index == 0) return false;
    text.Empty();
    values.GetAt(index, nullptr, &text);
    return true;
}

// A tag as a web page posts it: every field of a rule form, the action check
// boxes and menus as much as the rule's own fields, arrives with its bytes
// reversed.
int32_t PostedTag(const char (&tag)[5]) {
    return ReverseTag(AXFourCC(tag));
}

// The entry's number, 0 when the entry is absent.
int32_t TaggedNumber(const CAXDropdownData& values, int32_t tag) {
    // An absent entry and an entry whose number is 0 give the same result, so a caller that must
    // tell them apart has to look for the tag itself.
    CAXString text;
    return FindTaggedText(values, tag, text) ? text.ToInt() : 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// CRuleAction

CRuleAction::CRuleAction() {
    Reset();
}

CRuleAction::~CRuleAction() = default;

// The user ids are cleared by removing as many entries as there are, starting at position 1.
void CRuleAction::Reset() {
    CItemWithDBRecordId::Reset();
    m_actionType = 0;
    m_targetKind = 0;
    m_text.Empty();
    m_value = 0;
    m_userIds.RemoveItems(static_cast<uint32_t>(m_userIds.GetCount()), 1);
}

// The field order here is the wire format and must stay in step with ReadFromBuffer. The id count
// comes right before the ids because the reader needs it to know how many follow.
bool CRuleAction::WriteToBuffer(CAXReqBuffer& buffer) const {
    CItemWithDBRecordId::WriteToBuffer(buffer);
    buffer.WriteInt(m_ownerTableCode);
    buffer.WriteInt(m_ownerRuleId);
    buffer.WriteInt(m_actionType);
    buffer.WriteInt(m_targetKind);
    buffer.WriteString(m_text);
    buffer.WriteInt(m_value);
    buffer.WriteInt(m_userIds.GetCount());
    for (int32_t i = 1; i <= m_userIds.GetCount(); ++i) buffer.WriteInt(m_userIds.GetValueAt(i));
    return true;
}

// Each read stands to the left of "&& whole", so it runs even after an earlier one failed, and a
// single failure still makes the result false. The ids are appended to those already held, so the
// object should be new or reset.
bool CRuleAction::ReadFromBuffer(CAXReqBuffer& buffer) {
    CItemWithDBRecordId::ReadFromBuffer(buffer);
    bool whole = buffer.ReadInt(m_ownerTableCode);
    whole = buffer.ReadInt(m_ownerRuleId) && whole;
    whole = buffer.ReadInt(m_actionType) && whole;
    whole = buffer.ReadInt(m_targetKind) && whole;
    whole = buffer.ReadString(m_text) && whole;
    whole = buffer.ReadInt(m_value) && whole;
    int32_t count = 0;
    // The count comes from the wire, so it is checked against the bytes left, at 4 per id, before
    // the loop trusts it.
    if (!buffer.ReadInt(count) || !buffer.CountFits(count, 4)) return false;
    for (int32_t i = 0; i < count; ++i) m_userIds.AppendValue(buffer.ReadInt());
    return whole;
}

// Applies just to actions aimed at listed users; the other target kinds need no ids. The message
// is appended, so a caller that wants this action's text alone passes an empty one.
bool CRuleAction::Validate(CAXString& message) const {
    if (m_targetKind == kTargetListedUsers && m_userIds.GetCount() == 0) {
        message +=
            "If \"Send to the following user(s)\" is chosen as the action for this rule, \r\n at least one "
            "user must be selected.";
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// CRuleActionList

CRuleActionList::CRuleActionList() = default;

// Gives the base list the element type that GetAction's cast relies on.
CItemWithDBRecordId* CRuleActionList::CreateItem() const {
    return new CRuleAction();
}

// The two reserved numbers are kept from reading and written back unchanged, so a list that is
// read and written again does not lose them.
bool CRuleActionList::WriteToBuffer(CAXReqBuffer& buffer) const {
    buffer.WriteInt(m_reserved1);
    buffer.WriteInt(m_reserved2);
    return WriteRecordsToBuffer(this, buffer);
}

// Replaces the current contents. A count that cannot be read, is -1 or could not fit in the
// remaining bytes ends the read with an empty list. An action that was read only in part is still
// added, but the result is then false.
bool CRuleActionList::ReadFromBuffer(CAXReqBuffer& buffer) {
    DeleteAllItems();
    m_reserved1 = buffer.ReadInt();
    m_reserved2 = buffer.ReadInt();
    int32_t count = 0;
    if (!buffer.ReadInt(count) || count == -1 || !buffer.CountFits(count, kMinActionBytes)) return false;
    bool whole = true;
    for (int32_t i = 0; i < count; ++i) {
        auto action = std::make_unique<CRuleAction>();
        whole = action->ReadFromBuffer(buffer) && whole;
        // A result of 0 means the list did not take the action, so the unique_ptr still owns and
        // deletes it. Ownership is given up only after the list has accepted it.
        if (AddItem(action.get()) == 0) return false;
        action.release();
    }
    return whole;
}

// The cast is unchecked and holds as long as nothing but CRuleAction objects is put into this
// list.
CRuleAction* CRuleActionList::GetAction(int32_t index) const {
    return static_cast<CRuleAction*>(GetItem(index));
}

// Returns the first action of that target kind that is not marked deleted, or none. AddAction uses
// this to update an action instead of adding a second one for the same target.
CRuleAction* CRuleActionList::FindActionByKind(int32_t kind) const {
    for (int32_t i = 1; i <= GetCount(); ++i) {
        CRuleAction* action = GetAction(i);
        if (action != nullptr && action->m_deleted == 0 && action->m_targetKind == kind) return action;
    }
    return nullptr;
}

bool CRuleActionList::DeleteActionsOfKind(int32_t kind) {
    bool deleted = false;
    // Goes from the last entry to the first, so that if a deletion takes an entry out, the
    // positions still to be visited do not shift.
    for (int32_t i = GetCount(); i >= 1; --i) {
        CItemWithDBRecordId* item = GetItem(i);
        auto* action = static_cast<CRuleAction*>(item);
        if (action == nullptr || action->m_deleted != 0 || action->m_targetKind != kind) continue;
        // DeleteItem stands first in the expression so that it runs for each matching action; the
        // other way round, the first success would stop further deletions.
        deleted = DeleteItem(item) || deleted;
    }
    return deleted;
}

// ---------------------------------------------------------------------------
// CFilterRule

CFilterRule::CFilterRule() {
    Reset();
}

CFilterRule::~CFilterRule() = default;

// The filter id starts at -1 rather than 0, while trigger type and value start at 0. The base
// constructor runs this before a subclass constructor sets its own trigger.
void CFilterRule::Reset() {
    m_order = 0;
    m_name.Empty();
    m_filterId = -1;
    m_disabled = 0;
    m_actions.DeleteAllItems();
    m_triggerType = 0;
    m_triggerValue = 0;
    m_valid = 1;
}

// The trigger fields follow the variable-length action list, so a reader can reach them only by
// reading the actions in full.
bool CFilterRule::WriteToBuffer(CAXReqBuffer& buffer) const {
    COrderedItemWithDBRecordID::WriteToBuffer(buffer);
    buffer.WriteString(m_name);
    buffer.WriteInt(m_filterId);
    buffer.WriteByte(m_disabled);
    m_actions.WriteToBuffer(buffer);
    buffer.WriteInt(m_triggerType);
    buffer.WriteInt(m_triggerValue);
    return true;
}

// Reads on after a failed field and reports the failure at the end, so a false result can leave
// the rule partly filled.
bool CFilterRule::ReadFromBuffer(CAXReqBuffer& buffer) {
    COrderedItemWithDBRecordID::ReadFromBuffer(buffer);
    bool whole = buffer.ReadString(m_name);
    whole = buffer.ReadInt(m_filterId) && whole;
    whole = buffer.ReadByte(m_disabled) && whole;
    whole = m_actions.ReadFromBuffer(buffer) && whole;
    whole = buffer.ReadInt(m_triggerType) && whole;
    return buffer.ReadInt(m_triggerValue) && whole;
}

// Collects all problems instead of stopping at the first, so the user sees them together. Actions
// marked deleted do not count, so a rule whose actions have all been deleted fails.
bool CFilterRule::Validate(CAXStringList& errors, bool skipNameCheck) const {
    bool valid = true;
    if (!skipNameCheck && (m_name.IsEmpty() || m_name.GetLength() > kMaxRuleNameLength)) {
        CAXString message("Rule names must be between 1 and ");
        message.AppendInt(kMaxRuleNameLength);
        message += " characters.";
        errors.AddText(message.GetCString());
        valid = false;
    }
    if (m_actions.CountNotDeleted() == 0) {
        errors.AddText("At least one action must be specified for this rule.");
        valid = false;
    }
    // ValidateActions has to come first in this expression; with the operands swapped, a bad name
    // would keep the action messages from being added.
    return ValidateActions(errors) && valid;
}

bool CFilterRule::ValidateActions(CAXStringList& errors) const {
    bool valid = true;
    for (int32_t i = 1; i <= m_actions.GetCount(); ++i) {
        const CRuleAction* action = m_actions.GetAction(i);
        if (action == nullptr || action->m_deleted != 0) continue;
        // A new message for each action keeps one action's text from being repeated in the next
        // entry.
        CAXString message;
        valid = action->Validate(message) && valid;
        if (!message.IsEmpty()) errors.AddText(message.GetCString());
    }
    return valid;
}

// An action that names the old event stays in the rule with its event set to -1. The new id is not
// used at this level.
bool CFilterRule::ReplaceEventReference(int32_t oldId, int32_t) {
    bool changed = false;
    for (int32_t i = 1; i <= m_actions.GetCount(); ++i) {
        CRuleAction* action = m_actions.GetAction(i);
        if (action == nullptr || action->m_deleted != 0 || action->m_targetKind != kTargetLastOfEvent)
            continue;
        if (action->m_value == oldId) {
            action->m_value = -1;
            changed = true;
        }
    }
    return changed;
}

// Changes just the actions aimed at listed users. Removing the last user leaves an action with an
// empty list, which Validate then refuses.
bool CFilterRule::RemoveUserFromActions(int32_t userId, int32_t) {
    bool changed = false;
    for (int32_t i = 1; i <= m_actions.GetCount(); ++i) {
        CRuleAction* action = m_actions.GetAction(i);
        if (action == nullptr || action->m_deleted != 0 || action->m_targetKind != kTargetListedUsers)
            continue;
        // The stored text is the source here: the array is emptied and filled from it before the
        // search, so it need not have been filled beforehand.
        action->m_userIds.RemoveItems(static_cast<uint32_t>(action->m_userIds.GetCount()), 1);
        action->m_userIds.ParseList(action->m_text);
        const int32_t index = action->m_userIds.IndexOfValue(userId);
        if (index == 0) continue;
        action->m_userIds.RemoveItems(1, index);
        // The text is rebuilt from the remaining ids. Otherwise the next call would parse the
        // removed user back in.
        action->m_text.Empty();
        action->m_userIds.FormatList(action->m_text);
        changed = true;
    }
    return changed;
}

// Expects the tag in its normal byte order. A false result means the tag is not one of the common
// fields, which subclasses rely on by trying their own tags first.
bool CFilterRule::SetFromTaggedValue(int32_t tag, const CAXString& text) {
    if (tag == AXFourCC("FILT")) {
        m_filterId = text.ToInt();
        return true;
    }
    if (tag == AXFourCC("NAME")) {
        // An empty name leaves the old one in place, but the tag still counts as handled.
        if (!text.IsEmpty()) m_name.AssignString(text);
        return true;
    }
    if (tag == AXFourCC("ORDR")) {
        const int32_t order = text.ToInt();
        // The rule is marked changed just when the position really differs, so sending the same
        // order again does not mark it.
        if (order != m_order) {
            m_order = order;
            m_changed = 1;
        }
        return true;
    }
    return false;
}

// The common rule takes nothing from a form; the assign and notify rules each have their own
// version.
void CFilterRule::SetFromTaggedValues(const CAXDropdownData&, int32_t) {}

// Brings the action list in line with the form's check boxes. An unchecked box is not sent, so a
// missing tag means that the action of that target kind has to go.
void CFilterRule::SetActionsFromTaggedValues(const CAXDropdownData& values, int32_t ruleSetKind) {
    // Rule sets other than these two have no choice of target: their rules get a single email
    // action to the rule set's owner, and the check boxes are not looked at.
    if (ruleSetKind != kRuleSetAutoAssign && ruleSetKind != kRuleSetSystemNotify) {
        AddAction(kActionSendEmail, kTargetRuleSetOwner);
        return;
    }
    const int32_t type = ruleSetKind == kRuleSetAutoAssign ? kActionAssign : kActionSendEmail;
    // The presence of the tag is what counts; its text is not examined.
    auto present = [&values](const char(&tag)[5]) { return values.FindId(PostedTag(tag)) != 0; };

    if (present("AUIM"))
        AddAction(kActionAssign, kTargetUnassign);
    else
        m_actions.DeleteActionsOfKind(kTargetUnassign);
    if (present("CUBE"))
        AddAction(type, kTargetEnteredBy);
    else
        m_actions.DeleteActionsOfKind(kTargetEnteredBy);
    if (present("CUTA"))
        AddAction(type, kTargetAssignedUsers);
    else
        m_actions.DeleteActionsOfKind(kTargetAssignedUsers);
    // The box says whether the action exists and the menu posted beside it supplies the action's
    // value, or 0 when the menu was not sent. The event box below works the same way.
    if (present("CUBF"))
        AddAction(type, kTargetFoundBy, TaggedNumber(values, PostedTag("MUBF")));
    else
        m_actions.DeleteActionsOfKind(kTargetFoundBy);
    if (present("CEUL"))
        AddAction(type, kTargetLastOfEvent, TaggedNumber(values, PostedTag("MEUL")));
    else
        m_actions.DeleteActionsOfKind(kTargetLastOfEvent);
    // If the box is checked but no user list was sent, the action is still made with no ids, so
    // that Validate can tell the user to select someone.
    if (present("CRUT")) {
        CAdvDynamicArray ids;
        CAXString text;
        if (FindTaggedText(values, PostedTag("RSUT"), text)) ids.ParseList(text);
        AddAction(type, kTargetListedUsers, 0, &ids);
    } else {
        m_actions.DeleteActionsOfKind(kTargetListedUsers);
    }
}

// Updates the action of this target kind if there is one, else adds a new one. The value is
// overwritten either way, with whatever default applies when the caller gives none. Without an id
// array, the existing ids and their text stay as they are.
bool CFilterRule::AddAction(int32_t actionType, int32_t kind, int32_t value, const CAdvDynamicArray* ids) {
    CRuleAction* action = m_actions.FindActionByKind(kind);
    std::unique_ptr<CRuleAction> created;
    if (action == nullptr) {
        created = std::make_unique<CRuleAction>();
        action = created.get();
    }
    action->m_actionType = actionType;
    action->m_targetKind = kind;
    action->m_value = value;
    if (ids != nullptr) {
        action->m_userIds.SyncWith(ids);
        // The text is the stored form of the ids, and the user clean-up reads
        // the ids back from it: keep both saying the same.
        action->m_text.Empty();
        action->m_userIds.FormatList(action->m_text);
    }
    // Once the list has accepted a new action, the list owns it. If it was not accepted, the
    // unique_ptr deletes it here.
    if (created && m_actions.AddItem(created.get()) != 0) created.release();
    return true;
}

// Copies by writing this rule and reading it into the target, so a field that is not on the wire
// keeps the value Reset gave it. Both rules should be of the same class, because a subclass adds
// its own bytes at the end.
void CFilterRule::CopyTo(CFilterRule& target) const {
    target.Reset();
    CopyThroughBuffer(*this, target);
}

// ---------------------------------------------------------------------------
// CAutoAssignRule

CAutoAssignRule::CAutoAssignRule() {
    // Runs after the base constructor has set the type to 0. A later Reset of the common part sets
    // it to 0 again.
    m_triggerType = kTriggerStateChange;
}

bool CAutoAssignRule::WriteToBuffer(CAXReqBuffer& buffer) const {
    CFilterRule::WriteToBuffer(buffer);
    buffer.WriteInt(m_assignEventId);
    return true;
}

bool CAutoAssignRule::ReadFromBuffer(CAXReqBuffer& buffer) {
    const bool whole = CFilterRule::ReadFromBuffer(buffer);
    return buffer.ReadInt(m_assignEventId) && whole;
}

// The common part runs first and unconditionally, so both places are updated. Replacing event 5 by
// 9 sets an action's 5 to -1 but turns an assign event of 5 into 9.
bool CAutoAssignRule::ReplaceEventReference(int32_t oldId, int32_t newId) {
    bool changed = CFilterRule::ReplaceEventReference(oldId, newId);
    if (m_assignEventId == oldId) {
        m_assignEventId = newId;
        changed = true;
    }
    return changed;
}

bool CAutoAssignRule::SetFromTaggedValue(int32_t tag, const CAXString& text) {
    if (tag == AXFourCC("ASEV")) {
        m_assignEventId = text.ToInt();
        return true;
    }
    return CFilterRule::SetFromTaggedValue(tag, text);
}

// Turns each posted tag back to its normal byte order before trying it. Tags of check boxes and
// menus are not known to SetFromTaggedValue, so they are ignored in this loop and handled by the
// call after it.
void CAutoAssignRule::SetFromTaggedValues(const CAXDropdownData& values, int32_t ruleSetKind) {
    for (int32_t i = 1; i <= values.GetCount(); ++i) {
        int32_t tag = 0;
        CAXString text;
        values.GetAt(i, &tag, &text);
        SetFromTaggedValue(ReverseTag(tag), text);
    }
    SetActionsFromTaggedValues(values, ruleSetKind);
}

// ---------------------------------------------------------------------------
// CNotifyRule

CNotifyRule::CNotifyRule() = default;

bool CNotifyRule::WriteToBuffer(CAXReqBuffer& buffer) const {
    CFilterRule::WriteToBuffer(buffer);
    buffer.WriteInt(m_emailTemplateId);
    buffer.WriteByte(m_notifyOnOwnChanges);
    buffer.WriteByte(m_onlyIfAssigned);
    return true;
}

bool CNotifyRule::ReadFromBuffer(CAXReqBuffer& buffer) {
    bool whole = CFilterRule::ReadFromBuffer(buffer);
    whole = buffer.ReadInt(m_emailTemplateId) && whole;
    whole = buffer.ReadByte(m_notifyOnOwnChanges) && whole;
    return buffer.ReadByte(m_onlyIfAssigned) && whole;
}

// The two check box tags act by being present, whatever their text says. Each can only move its
// flag one way, so SetFromTaggedValues must set the unchecked state beforehand.
bool CNotifyRule::SetFromTaggedValue(int32_t tag, const CAXString& text) {
    if (tag == AXFourCC("DNOC")) {
        m_notifyOnOwnChanges = 0;
        return true;
    }
    if (tag == AXFourCC("EMTM")) {
        m_emailTemplateId = text.ToInt();
        return true;
    }
    if (tag == AXFourCC("OIAC")) {
        m_onlyIfAssigned = 1;
        return true;
    }
    return CFilterRule::SetFromTaggedValue(tag, text);
}

void CNotifyRule::SetFromTaggedValues(const CAXDropdownData& values, int32_t ruleSetKind) {
    // Unchecked boxes send nothing, so both flags start from their unchecked state.
    m_notifyOnOwnChanges = 1;
    m_onlyIfAssigned = 0;
    for (int32_t i = 1; i <= values.GetCount(); ++i) {
        int32_t tag = 0;
        CAXString text;
        values.GetAt(i, &tag, &text);
        SetFromTaggedValue(ReverseTag(tag), text);
    }
    SetActionsFromTaggedValues(values, ruleSetKind);
}

// ---------------------------------------------------------------------------
// Texts

CAXString& DescribeRuleTrigger(CAXString& text, int32_t triggerType, int32_t stateId, const char* argument) {
    text.Empty();
    switch (triggerType) {
        case kTriggerStateChange:
            // State id 0 means any change of state, so no name is needed. Otherwise the argument
            // is the state's name: "Open" gives "enters Open state".
            if (stateId == 0) {
                text.Assign("%DFUS_L% is changing state");
            } else {
                text.Assign("%DFUS_L% enters ");
                text += argument != nullptr ? argument : "";
                text += " state";
            }
            break;
        case kTriggerCreated: text.Assign("%DFUS_L% is created"); break;
        case kTriggerMerged: text.Assign("%DFUS_L% is merged"); break;
        case kTriggerNumberAssigned: text.Assign("%DFUS_L% is assigned a number"); break;
        case kTriggerRenumbered: text.Assign("%DFUS_L% is renumbered"); break;
        case kTriggerChanged: text.Assign("%DFUS_L% is changed"); break;
        case kTriggerEventChanged: text.Assign("%DFUS_L% has action added, edited, or deleted"); break;
        case kTriggerAssigned: {
            // For this trigger the argument is not a name but the rule set kind written as a
            // number, which decides who the text refers to.
            const int32_t kind = CAXString(argument).ToInt();
            if (kind == kRuleSetAutoAssign || kind == kRuleSetSystemNotify)
                text.Assign("%DFUS_L% is assigned");
            else if (kind == kRuleSetOtherUserNotify)
                text.Assign("%DFUS_L% is assigned to user");
            else
                text.Assign("%DFUS_L% is assigned to me");
            break;
        }
        default: break;
    }
    return text;
}

namespace {

// The caller supplies the word for the user's own rules because the grammar differs: "I" before a
// verb, "me" after a preposition. That pointer may be returned as it is, so it must stay valid
// while the result is used.
const char* PersonOfRuleSet(int32_t ruleSetKind, const char* self) {
    if (ruleSetKind == kRuleSetSystemNotify) return "current user";
    if (ruleSetKind == kRuleSetOtherUserNotify) return "user";
    return self;
}

}  // namespace

CAXString& DescribeOwnChangesCondition(CAXString& text, int32_t ruleSetKind) {
    text.Assign("Don't send email if ");
    text += PersonOfRuleSet(ruleSetKind, "I");
    text += " made the change";
    return text;
}

CAXString& DescribeOnlyIfAssignedCondition(CAXString& text, int32_t ruleSetKind) {
    text.Assign("Only send email if %DFLS_L% is assigned to ");
    text += PersonOfRuleSet(ruleSetKind, "me");
    return text;
}

// The first entry offered has id 3, not 1: the ids stand for all, first and last as 3, 1 and 2.
// They identify the choices and must not be renumbered to follow the display order.
void FillFoundByChoices(CAXDropdownData& choices, int32_t ruleSetKind) {
    const bool assign = ruleSetKind == kRuleSetAutoAssign;
    choices.InsertAt(-1, 3, assign ? "Assign to all found by users" : "Send to all found by users");
    choices.InsertAt(-1, 1, assign ? "Assign to the first found by user" : "Send to the first found by user");
    choices.InsertAt(-1, 2, assign ? "Assign to the last found by user" : "Send to the last found by user");
}
