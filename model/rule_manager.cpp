/*
 * Groups rules into lists, one per trigger type and trigger value, and lets a manager own those
 * lists, send them over the wire and run bulk id replacements across them. A manager finds a list
 * by its trigger pair, creates it through the virtual CreateRuleList when a rule needs one, and
 * hands bulk changes down to each list, which applies them rule by rule and returns a count to be
 * summed. Reading rebuilds everything from the buffer and depends on the damaged flag each list
 * keeps. Auto-assign lists also carry one default rule, held outside the ordinary items.
 */
#include "model/rule_manager.h"

#include <memory>

#include "foundation/values/ax_req_buffer.h"
#include "foundation/values/ax_string_list.h"

namespace {

// The smallest rule on the wire: the ordered record (10), an empty name (4),
// filter id (4), disabled (1), the action list's two reserved values and
// count (12), trigger type and value (8).
constexpr uint32_t kMinRuleBytes = 10 + 4 + 4 + 1 + 12 + 8;
// The smallest rule list: a count of -1.
constexpr uint32_t kMinRuleListBytes = 4;

// Calls change on every rule of the list not flagged deleted and counts the
// rules for which it answered true.
template <class Change>
int32_t CountChangedRules(const CFilterRuleList& list, Change change) {
    // Indexes are 1-based. Rules flagged deleted are still in the list, so they are skipped here
    // and neither altered nor counted.
    int32_t changed = 0;
    for (int32_t i = 1; i <= list.GetCount(); ++i) {
        CFilterRule* rule = list.GetRule(i);
        if (rule != nullptr && rule->m_deleted == 0 && change(*rule)) ++changed;
    }
    return changed;
}

}  // namespace

// ---------------------------------------------------------------------------
// CFilterRuleList

CFilterRuleList::CFilterRuleList() = default;

CFilterRuleList::CFilterRuleList(int32_t triggerType, int32_t triggerValue)
    : m_triggerType(triggerType), m_triggerValue(triggerValue) {}

CItemWithDBRecordId* CFilterRuleList::CreateItem() const {
    return new CFilterRule();
}

CFilterRule* CFilterRuleList::GetRule(int32_t index) const {
    return static_cast<CFilterRule*>(GetItem(index));
}

bool CFilterRuleList::WriteToBuffer(CAXReqBuffer& buffer) const {
    WriteRecordsToBuffer(this, buffer);
    buffer.WriteInt(m_triggerType);
    buffer.WriteInt(m_triggerValue);
    return true;
}

// A false result has two meanings: the list was missing (count -1) or the data was bad. Callers
// that must tell them apart check ReadDamaged() afterwards, as the manager does.
bool CFilterRuleList::ReadFromBuffer(CAXReqBuffer& buffer) {
    DeleteAllItems();
    // Set before anything is read, so every early return below counts as damaged unless it clears
    // the flag itself.
    m_readDamaged = true;
    int32_t count = 0;
    if (!buffer.ReadInt(count)) return false;
    // A missing list ends right after its count: no rules and no trigger pair are read, and the
    // trigger fields keep their earlier values.
    if (count == -1) {
        m_readDamaged = false;
        return false;
    }
    // Stops a corrupt count before the loop allocates anything. At 39 bytes for the smallest rule,
    // a count of 10 needs at least 390 bytes left.
    if (!buffer.CountFits(count, kMinRuleBytes)) return false;
    bool whole = true;
    for (int32_t i = 0; i < count; ++i) {
        // CreateItem is virtual, so a derived list reads its own rule class with that class's
        // extra trailing fields.
        std::unique_ptr<CItemWithDBRecordId> rule(CreateItem());
        // The read stands left of && so that it runs even after an earlier rule failed; the other
        // way round, later rules would be skipped without consuming their bytes.
        whole = rule->ReadFromBuffer(buffer) && whole;
        if (AddItem(rule.get()) == 0) return false;
        // The list holds the rule only once AddItem has returned non-zero; until then the
        // unique_ptr frees it on the early return.
        rule.release();
    }
    whole = buffer.ReadInt(m_triggerType) && whole;
    whole = buffer.ReadInt(m_triggerValue) && whole;
    m_readDamaged = !whole;
    return whole;
}

int32_t CFilterRuleList::ReplaceFilterId(int32_t oldId, int32_t newId) {
    return CountChangedRules(*this, [&](CFilterRule& rule) {
        if (rule.m_filterId != oldId) return false;
        rule.m_filterId = newId;
        return true;
    });
}

int32_t CFilterRuleList::ReplaceEventReferences(int32_t oldId, int32_t newId) {
    return CountChangedRules(*this,
                             [&](CFilterRule& rule) { return rule.ReplaceEventReference(oldId, newId); });
}

int32_t CFilterRuleList::RemoveUserFromRules(int32_t userId, int32_t second) {
    return CountChangedRules(*this,
                             [&](CFilterRule& rule) { return rule.RemoveUserFromActions(userId, second); });
}

// The rule itself is recognised by address, not by record id, so an edited copy that keeps its
// name clashes with the original still in the list. Names of deleted rules are free for reuse.
bool CFilterRuleList::IsRuleNameUnique(const CFilterRule* rule) const {
    if (rule == nullptr) return true;
    for (int32_t i = 1; i <= GetCount(); ++i) {
        const CFilterRule* other = GetRule(i);
        if (other == nullptr || other == rule || other->m_deleted != 0) continue;
        if (other->m_name.Compare(rule->m_name) == 0) return false;
    }
    return true;
}

// Counts the rules not flagged deleted; enabled may be null when only the total is wanted.
int32_t CFilterRuleList::CountRules(int32_t* enabled) const {
    int32_t count = 0;
    int32_t active = 0;
    for (int32_t i = 1; i <= GetCount(); ++i) {
        const CFilterRule* rule = GetRule(i);
        if (rule == nullptr || rule->m_deleted != 0) continue;
        ++count;
        if (rule->m_disabled == 0) ++active;
    }
    if (enabled != nullptr) *enabled = active;
    return count;
}

// ---------------------------------------------------------------------------
// CNotifyRuleList

CItemWithDBRecordId* CNotifyRuleList::CreateItem() const {
    return new CNotifyRule();
}

int32_t CNotifyRuleList::ReplaceEmailTemplateId(int32_t oldId, int32_t newId) {
    return CountChangedRules(*this, [&](CFilterRule& rule) {
        // Only notification rules have a template id; a rule of another class in the list is left
        // alone and not counted.
        auto* notify = dynamic_cast<CNotifyRule*>(&rule);
        if (notify == nullptr || notify->m_emailTemplateId != oldId) return false;
        notify->m_emailTemplateId = newId;
        return true;
    });
}

// ---------------------------------------------------------------------------
// CAutoAssignRuleList

CItemWithDBRecordId* CAutoAssignRuleList::CreateItem() const {
    return new CAutoAssignRule();
}

bool CAutoAssignRuleList::WriteToBuffer(CAXReqBuffer& buffer) const {
    CFilterRuleList::WriteToBuffer(buffer);
    m_defaultRule.WriteToBuffer(buffer);
    return true;
}

// The default rule follows the list on the wire and is read even when the list was missing. In
// that case the result is false, yet ReadDamaged() stays false if the default rule came through
// whole, so the manager carries on with the next list.
bool CAutoAssignRuleList::ReadFromBuffer(CAXReqBuffer& buffer) {
    const bool whole = CFilterRuleList::ReadFromBuffer(buffer);
    m_defaultRule.Reset();
    const bool defaultWhole = m_defaultRule.ReadFromBuffer(buffer);
    m_readDamaged = m_readDamaged || !defaultWhole;
    return whole && defaultWhole;
}

// The list's trigger pair must be set first, as it is copied into the default rule. AddAction
// updates an existing unassign action instead of appending another, so repeated calls do not pile
// up actions.
void CAutoAssignRuleList::InitDefaultRule() {
    m_defaultRule.m_triggerType = m_triggerType;
    m_defaultRule.m_triggerValue = m_triggerValue;
    m_defaultRule.AddAction(kActionAssign, kTargetUnassign);
}

// ---------------------------------------------------------------------------
// CFilterRulesManager

CFilterRulesManager::CFilterRulesManager() = default;

CFilterRulesManager::~CFilterRulesManager() {
    DeleteAll();
}

CFilterRuleList* CFilterRulesManager::GetRuleList(int32_t index) const {
    return static_cast<CFilterRuleList*>(m_ruleLists.GetItemPtrAt(index));
}

bool CFilterRulesManager::WriteToBuffer(CAXReqBuffer& buffer) const {
    buffer.WriteInt(m_ownerId);
    buffer.WriteInt(m_ruleLists.GetCount());
    for (int32_t i = 1; i <= m_ruleLists.GetCount(); ++i) {
        if (const CFilterRuleList* list = GetRuleList(i)) list->WriteToBuffer(buffer);
    }
    return true;
}

bool CFilterRulesManager::ReadFromBuffer(CAXReqBuffer& buffer) {
    DeleteAll();
    m_ownerId = buffer.ReadInt();
    int32_t count = 0;
    // Four bytes is the least a list can take, namely a lone count of -1.
    if (!buffer.ReadInt(count) || !buffer.CountFits(count, kMinRuleListBytes)) return false;
    for (int32_t i = 0; i < count; ++i) {
        std::unique_ptr<CFilterRuleList> list(CreateRuleList());
        // The return value is ignored on purpose, because it is also false for a missing list,
        // which is acceptable here. Only the damaged flag ends the read.
        list->ReadFromBuffer(buffer);
        const bool damaged = list->ReadDamaged();
        if (AppendRuleList(list.get()) == 0) return false;
        list.release();
        // The damaged list has already been appended, so after a failure the manager still holds
        // what was read up to that point.
        if (damaged) return false;
    }
    return true;
}

void CFilterRulesManager::CopyTo(CFilterRulesManager& target) const {
    target.DeleteAll();
    CopyThroughBuffer(*this, target);
}

CFilterRuleList* CFilterRulesManager::CreateRuleList() const {
    return new CFilterRuleList();
}

bool CFilterRulesManager::HasRuleLists() const {
    return m_ruleLists.GetCount() > 0;
}

int32_t CFilterRulesManager::AppendRuleList(CFilterRuleList* list) {
    if (list == nullptr) return 0;
    // The array's elements are list pointers, hence the address of the pointer. A result of 0
    // means nothing was appended and the caller still owns the list.
    return m_ruleLists.AppendItem(&list);
}

// On success the list takes the rule; on false it remains the caller's. A rule with trigger 1/5
// gets a new list even if one for 1/0 exists, since the pair must match exactly.
bool CFilterRulesManager::AddRule(CFilterRule* rule) {
    if (rule == nullptr) return false;
    CFilterRuleList* list = FindRuleList(rule->m_triggerType, rule->m_triggerValue);
    if (list == nullptr) {
        std::unique_ptr<CFilterRuleList> created(CreateRuleList());
        created->m_triggerType = rule->m_triggerType;
        created->m_triggerValue = rule->m_triggerValue;
        if (AppendRuleList(created.get()) == 0) return false;
        list = created.release();
    }
    return list->AddItem(rule) != 0;
}

void CFilterRulesManager::Reset() {
    DeleteAll();
}

// Lists are freed only when the manager owns them; otherwise just the pointers are dropped. The
// owner id is left as it is.
void CFilterRulesManager::DeleteAll() {
    if (m_ownsLists != 0) {
        for (int32_t i = 1; i <= m_ruleLists.GetCount(); ++i) {
            CFilterRuleList* list = GetRuleList(i);
            if (list == nullptr) continue;
            list->DeleteAllItems();
            delete list;
        }
    }
    m_ruleLists.RemoveItems(static_cast<uint32_t>(m_ruleLists.GetCount()), 1);
}

// With a list given, the lookup is skipped. Without one, a list for the rule's trigger pair must
// already exist, although AddRule would create it.
bool CFilterRulesManager::ValidateRule(const CFilterRule* rule, const CFilterRuleList* list,
                                       CAXStringList& errors, bool skipNameCheck) const {
    if (rule == nullptr) {
        errors.AddText("An invalid object was passed in for validation.");
        return false;
    }
    if (!rule->Validate(errors, skipNameCheck)) return false;
    if (list == nullptr && FindRuleList(rule->m_triggerType, rule->m_triggerValue) == nullptr) {
        errors.AddText("The rule list this rule belongs to was unable to be retrieved.");
        return false;
    }
    return true;
}

// The total counts replacements, not distinct rules. With old ids 3 and 5 and new id 5, a rule on
// filter 3 is counted once for 3 and again for 5, giving 2.
int32_t CFilterRulesManager::ReplaceFilterIds(const CAdvDynamicArray& oldIds, int32_t newId) {
    int32_t total = 0;
    for (int32_t i = 1; i <= oldIds.GetCount(); ++i) total += ReplaceFilterId(oldIds.GetValueAt(i), newId);
    return total;
}

int32_t CFilterRulesManager::ReplaceFilterId(int32_t oldId, int32_t newId) {
    int32_t total = 0;
    for (int32_t i = 1; i <= m_ruleLists.GetCount(); ++i) {
        if (CFilterRuleList* list = GetRuleList(i)) total += list->ReplaceFilterId(oldId, newId);
    }
    return total;
}

// Returns the first exact match on both values; a trigger value of 0 is compared like any other
// and does not act as a wildcard.
CFilterRuleList* CFilterRulesManager::FindRuleList(int32_t triggerType, int32_t triggerValue) const {
    for (int32_t i = 1; i <= m_ruleLists.GetCount(); ++i) {
        CFilterRuleList* list = GetRuleList(i);
        if (list != nullptr && list->m_triggerType == triggerType && list->m_triggerValue == triggerValue)
            return list;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// CAutoAssignRulesManager

CFilterRuleList* CAutoAssignRulesManager::CreateRuleList() const {
    return new CAutoAssignRuleList();
}

CAutoAssignRuleList* CAutoAssignRulesManager::GetAutoAssignList(int32_t index) const {
    return dynamic_cast<CAutoAssignRuleList*>(GetRuleList(index));
}

// Order 0 marks the default rule of a trigger. It is deep-copied over the list's default rule, so
// the object passed in stays with the caller, whereas a rule with another order is handed to the
// list by the base method.
bool CAutoAssignRulesManager::AddRule(CFilterRule* rule) {
    if (rule == nullptr || rule->m_order != 0) return CFilterRulesManager::AddRule(rule);
    CFilterRuleList* found = FindRuleList(rule->m_triggerType, rule->m_triggerValue);
    auto* list = dynamic_cast<CAutoAssignRuleList*>(found);
    // Refuses when the trigger pair already belongs to a list of another class. A second list for
    // the same pair would never be reached, as FindRuleList stops at the first.
    if (found != nullptr && list == nullptr) return false;
    if (list == nullptr) {
        auto created = std::make_unique<CAutoAssignRuleList>(rule->m_triggerType, rule->m_triggerValue);
        if (AppendRuleList(created.get()) == 0) return false;
        list = created.release();
    }
    rule->CopyTo(list->m_defaultRule);
    return true;
}

// ---------------------------------------------------------------------------
// CNotifyRulesManager

CFilterRuleList* CNotifyRulesManager::CreateRuleList() const {
    return new CNotifyRuleList();
}

int32_t CNotifyRulesManager::ReplaceEmailTemplateIds(const CAdvDynamicArray& oldIds, int32_t newId) {
    int32_t total = 0;
    for (int32_t i = 1; i <= oldIds.GetCount(); ++i)
        total += ReplaceEmailTemplateId(oldIds.GetValueAt(i), newId);
    return total;
}

int32_t CNotifyRulesManager::ReplaceEmailTemplateId(int32_t oldId, int32_t newId) {
    int32_t total = 0;
    for (int32_t i = 1; i <= m_ruleLists.GetCount(); ++i) {
        // Lists that are not notification lists fail the cast and add nothing to the total.
        if (auto* list = dynamic_cast<CNotifyRuleList*>(GetRuleList(i)))
            total += list->ReplaceEmailTemplateId(oldId, newId);
    }
    return total;
}
