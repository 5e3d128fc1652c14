/*
 * Keeps which values of a child field are ruled out by the value of its parent field, and carries
 * these relationships through a request buffer. The list owns its records, a record owns its
 * rules, and a rule holds one parent value id with the child value ids it bars. Writing and
 * reading walk that nesting in the same order, a count ahead of the items, so the two sides must
 * change together. Positions in the lists count from 1. A deleted record may stay in the list with
 * a mark, which FindByChildField and the walks built on it pass over.
 */
#include "model/relational_field.h"

#include <memory>

#include "foundation/values/ax_req_buffer.h"
#include "model/list_items.h"

namespace {

// The least a rule takes in the buffer: its parent value id and a zero count, 4 bytes each. A
// count of rules that the buffer cannot hold at this size is refused before a rule is allocated.
constexpr uint32_t kMinRelationRuleBytes = 8;
// The base class part takes 6 bytes, then come the parent field id, the child field id and the
// count of rules. Adding a field to the written form means raising this sum.
constexpr uint32_t kMinRelationRecordBytes = 6 + 4 + 4 + 4;

bool IsLive(const CRelationalFieldRecord* record) {
    return record != nullptr && record->m_deleted == 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// CParentChildRule

CParentChildRule::CParentChildRule() : LList(4, 0) {}
CParentChildRule::~CParentChildRule() = default;

bool CParentChildRule::WriteToBuffer(CAXReqBuffer& buffer) const {
    buffer.WriteInt(m_parentValueId);
    buffer.WriteInt(GetCount());
    for (int32_t i = 1; i <= GetCount(); ++i) buffer.WriteInt(GetValueAt(i));
    return true;
}

// Values are appended to those the rule holds already, so it expects a freshly made rule. On false
// the parent value id is set but no child value was read.
bool CParentChildRule::ReadFromBuffer(CAXReqBuffer& buffer) {
    m_parentValueId = buffer.ReadInt();
    const int32_t count = buffer.ReadInt();
    if (!buffer.CountFits(count, 4)) return false;
    for (int32_t i = 0; i < count; ++i) AppendValue(buffer.ReadInt());
    return true;
}

int32_t CParentChildRule::GetValueAt(int32_t index) const {
    // Stays 0 if GetItemAt copies nothing out.
    int32_t value = 0;
    GetItemAt(index, &value);
    return value;
}

bool CParentChildRule::Contains(int32_t childValueId) const {
    for (int32_t i = 1; i <= GetCount(); ++i)
        if (GetValueAt(i) == childValueId) return true;
    return false;
}

// ---------------------------------------------------------------------------
// CRelationalFieldRecord

CRelationalFieldRecord::CRelationalFieldRecord() = default;

CRelationalFieldRecord::~CRelationalFieldRecord() {
    DeleteAllRules();
}

bool CRelationalFieldRecord::WriteToBuffer(CAXReqBuffer& buffer) const {
    CItemWithDBRecordId::WriteToBuffer(buffer);
    buffer.WriteInt(m_parentFieldId);
    buffer.WriteInt(m_childFieldId);
    buffer.WriteInt(m_rules.GetCount());
    // The rule is used without a null check; this rests on AddRule, which takes no null.
    for (int32_t i = 1; i <= m_rules.GetCount(); ++i) GetRule(i)->WriteToBuffer(buffer);
    return true;
}

bool CRelationalFieldRecord::ReadFromBuffer(CAXReqBuffer& buffer) {
    CItemWithDBRecordId::ReadFromBuffer(buffer);
    m_parentFieldId = buffer.ReadInt();
    m_childFieldId = buffer.ReadInt();
    const int32_t count = buffer.ReadInt();
    if (!buffer.CountFits(count, kMinRelationRuleBytes)) return false;
    for (int32_t i = 0; i < count; ++i) {
        auto rule = std::make_unique<CParentChildRule>();
        const bool read = rule->ReadFromBuffer(buffer);
        // The rule is handed over before the result is looked at, so a half-read one belongs to
        // the record and goes with it. After a false the record holds only part of its rules.
        AddRule(rule.release());
        if (!read) return false;
    }
    return true;
}

CParentChildRule* CRelationalFieldRecord::GetRule(int32_t index) const {
    return static_cast<CParentChildRule*>(m_rules.GetItemPtrAt(index));
}

CParentChildRule* CRelationalFieldRecord::FindRuleForParentValue(int32_t parentValueId) const {
    for (int32_t i = 1; i <= m_rules.GetCount(); ++i) {
        CParentChildRule* rule = GetRule(i);
        if (rule != nullptr && rule->m_parentValueId == parentValueId) return rule;
    }
    return nullptr;
}

void CRelationalFieldRecord::RemoveRuleForParentValue(int32_t parentValueId) {
    for (int32_t i = 1; i <= m_rules.GetCount(); ++i) {
        CParentChildRule* rule = GetRule(i);
        if (rule != nullptr && rule->m_parentValueId == parentValueId) {
            // Taken out of the list before it is deleted, so the list never holds a dangling
            // pointer. The shift of later positions does no harm, as the walk ends here; a second
            // rule for the same parent value would stay.
            m_rules.RemoveItems(1, i);
            delete rule;
            return;
        }
    }
}

void CRelationalFieldRecord::DeleteAllRules() {
    RemoveAllItems<CParentChildRule>(m_rules, true);
}

// A rule lists what is barred, not what is allowed. With one rule for parent value 10 holding 21
// and 22, the pair 10 and 21 is refused, 10 and 23 passes, and parent value 11, having no rule,
// allows any child value.
bool CRelationalFieldRecord::IsChildValueAllowed(int32_t parentValueId, int32_t childValueId) const {
    const CParentChildRule* rule = FindRuleForParentValue(parentValueId);
    return rule == nullptr || !rule->Contains(childValueId);
}

bool CRelationalFieldRecord::AddRule(CParentChildRule* rule) {
    return m_rules.AppendIfNotNull(rule);
}

// ---------------------------------------------------------------------------
// CRelationalFieldRecordList

CRelationalFieldRecordList::CRelationalFieldRecordList() = default;

CRelationalFieldRecordList::~CRelationalFieldRecordList() {
    DeleteAllItems();
}

bool CRelationalFieldRecordList::WriteToBuffer(CAXReqBuffer& buffer) const {
    buffer.WriteInt(GetCount());
    for (int32_t i = 1; i <= GetCount(); ++i) GetRecord(i)->WriteToBuffer(buffer);
    return true;
}

bool CRelationalFieldRecordList::ReadFromBuffer(CAXReqBuffer& buffer) {
    // The old records go before the count is checked, so a failed read does not bring them back.
    DeleteAllItems();
    const int32_t count = buffer.ReadInt();
    if (!buffer.CountFits(count, kMinRelationRecordBytes)) return false;
    for (int32_t i = 0; i < count; ++i) {
        auto record = std::make_unique<CRelationalFieldRecord>();
        const bool read = record->ReadFromBuffer(buffer);
        AddRecord(record.release());
        if (!read) return false;
    }
    return true;
}

CRelationalFieldRecord* CRelationalFieldRecordList::GetRecord(int32_t index) const {
    return static_cast<CRelationalFieldRecord*>(GetItemPtrAt(index));
}

bool CRelationalFieldRecordList::AddRecord(CRelationalFieldRecord* record) {
    return AppendIfNotNull(record);
}

// True with the caller's pointer set to null means the object is gone; true with the pointer kept
// means it is only marked and still owned by the list. A null or a record of another list gives
// false and changes nothing.
bool CRelationalFieldRecordList::DeleteRecord(CRelationalFieldRecord*& record) {
    if (record == nullptr) return false;
    for (int32_t i = 1; i <= GetCount(); ++i) {
        if (GetRecord(i) != record) continue;
        if (record->m_recordId == -1) {
            RemoveItems(1, i);
            delete record;
            record = nullptr;
        } else {
            record->m_deleted = 1;
        }
        return true;
    }
    return false;
}

void CRelationalFieldRecordList::DeleteAllItems() {
    RemoveAllItems<CRelationalFieldRecord>(*this, true);
}

// 0 stands for no parent, which GetRootField takes as the end of a chain.
int32_t CRelationalFieldRecordList::GetParentField(int32_t childFieldId) const {
    const CRelationalFieldRecord* record = FindByChildField(childFieldId);
    return record != nullptr ? record->m_parentFieldId : 0;
}

// Climbs from child to parent and answers the topmost field, or 0 if the field has no parent
// itself. With 1 the parent of 2 and 2 the parent of 3, field 3 goes to 2, then 1, then finds 0
// and answers 1; field 1 answers 0.
int32_t CRelationalFieldRecordList::GetRootField(int32_t fieldId) const {
    // The dialogs keep the relationships a forest; a chain from the wire is
    // still cut after as many steps as there are relationships.
    int32_t root = 0;
    int32_t field = fieldId;
    for (int32_t steps = 0; steps <= GetCount(); ++steps) {
        const int32_t parent = GetParentField(field);
        if (parent == 0) break;
        root = parent;
        field = parent;
    }
    return root;
}

bool CRelationalFieldRecordList::IsParentField(int32_t fieldId) const {
    for (int32_t i = 1; i <= GetCount(); ++i) {
        const CRelationalFieldRecord* record = GetRecord(i);
        if (IsLive(record) && record->m_parentFieldId == fieldId) return true;
    }
    return false;
}

// The first unmarked record wins, so a child field has one parent here even if two records name
// it. Passing over marked ones lets a new relationship for the same child be found behind a
// deleted one.
CRelationalFieldRecord* CRelationalFieldRecordList::FindByChildField(int32_t fieldId) const {
    for (int32_t i = 1; i <= GetCount(); ++i) {
        CRelationalFieldRecord* record = GetRecord(i);
        if (IsLive(record) && record->m_childFieldId == fieldId) return record;
    }
    return nullptr;
}

// Answers null, not an empty list, when nothing matches. Otherwise the caller owns the new list
// but not the records in it, which still belong to this one.
LList* CRelationalFieldRecordList::GetRelationsOfParentField(int32_t fieldId) const {
    LList* relations = nullptr;
    for (int32_t i = 1; i <= GetCount(); ++i) {
        CRelationalFieldRecord* record = GetRecord(i);
        if (!IsLive(record) || record->m_parentFieldId != fieldId) continue;
        if (relations == nullptr) relations = new LList();
        relations->AppendIfNotNull(record);
    }
    return relations;
}

// The roles are bits joined over the records, so a field in the middle of a chain gets both.
// Records marked deleted count here too, unlike in IsParentField.
int32_t CRelationalFieldRecordList::GetFieldRoles(int32_t fieldId) const {
    int32_t roles = 0;
    for (int32_t i = 1; i <= GetCount(); ++i) {
        const CRelationalFieldRecord* record = GetRecord(i);
        if (record == nullptr) continue;
        if (record->m_parentFieldId == fieldId) roles |= kFieldRoleParent;
        if (record->m_childFieldId == fieldId) roles |= kFieldRoleChild;
    }
    return roles;
}
