// Field relationships: a child pop-up field whose values depend on the value
// of a parent pop-up field. For each parent value a rule lists the child
// values that are disabled. The relationships of a project form a forest
// (one parent per field, no cycles). They travel inside the lookup and the
// field relationship messages. One thread at a time.
#pragma once

#include <cstdint>

#include "foundation/values/ax_array.h"
#include "model/record_base.h"

class CAXReqBuffer;
class CFieldItemNameList;

// The child value ids disabled for one parent value. Wire form: i32 parent
// value id, i32 count, the ids.
class CParentChildRule : public LList {
public:
    CParentChildRule();
    ~CParentChildRule() override;

    bool WriteToBuffer(CAXReqBuffer& buffer) const;
    // Appends the ids read (the list is not emptied first). False, reading
    // no ids, for a negative count or one the remaining bytes cannot hold.
    bool ReadFromBuffer(CAXReqBuffer& buffer);

    int32_t GetValueAt(int32_t index) const;
    bool Contains(int32_t childValueId) const;
    int32_t AppendValue(int32_t childValueId) { return AppendItem(&childValueId); }

    int32_t m_parentValueId = -1;
};

// One relationship. Wire form: the base record, i32 parent field id, i32
// child field id, i32 rule count, the rules.
class CRelationalFieldRecord : public CItemWithDBRecordId {
public:
    CRelationalFieldRecord();
    ~CRelationalFieldRecord() override;

    bool WriteToBuffer(CAXReqBuffer& buffer) const override;
    // Appends the rules read to those held. False for a negative count or
    // one the remaining bytes cannot hold.
    bool ReadFromBuffer(CAXReqBuffer& buffer) override;

    CParentChildRule* GetRule(int32_t index) const;
    int32_t GetRuleCount() const { return m_rules.GetCount(); }
    // None when the parent value has no rule.
    CParentChildRule* FindRuleForParentValue(int32_t parentValueId) const;
    void RemoveRuleForParentValue(int32_t parentValueId);
    void DeleteAllRules();
    // True when no rule covers the parent value or its rule omits the child value.
    bool IsChildValueAllowed(int32_t parentValueId, int32_t childValueId) const;
    // The record owns the rule from then on; false for none.
    bool AddRule(CParentChildRule* rule);

    // --- server side
    // A new copy through a request buffer; the caller owns it.
    CRelationalFieldRecord* Clone() const;
    // Appends the child value to the list of every rule, in rule order,
    // stopping at the first failure; true when every append worked.
    bool AllowChildValueEverywhere(int32_t childValueId);
    // An empty rule for every value of the list that has none (in list
    // order), then one for parent value 0 (not set) when missing; false when
    // a rule could not be added.
    bool EnsureRulesForParentValues(const CFieldItemNameList* parentValues);
    // An empty rule for the parent value unless it has one; false when it
    // could not be added.
    bool EnsureRuleForParentValue(int32_t parentValueId);

    int32_t m_parentFieldId = 0;
    int32_t m_childFieldId = 0;
    LList m_rules;
};

// Bits of CRelationalFieldRecordList::GetFieldRoles.
constexpr int32_t kFieldRoleParent = 0x01;
constexpr int32_t kFieldRoleChild = 0x10;

// All relationships of a project; the list owns them. Queries skip
// deleted-flagged records except GetFieldRoles. Wire form: i32 count, the
// records.
class CRelationalFieldRecordList : public LList {
public:
    CRelationalFieldRecordList();
    CRelationalFieldRecordList(const CRelationalFieldRecordList&) = delete;
    CRelationalFieldRecordList& operator=(const CRelationalFieldRecordList&) = delete;
    ~CRelationalFieldRecordList() override;

    virtual bool WriteToBuffer(CAXReqBuffer& buffer) const;
    // Deletes the records held, then reads the new ones. False for a
    // negative count or one the remaining bytes cannot hold.
    virtual bool ReadFromBuffer(CAXReqBuffer& buffer);

    CRelationalFieldRecord* GetRecord(int32_t index) const;
    // Appends and takes over; false for none.
    bool AddRecord(CRelationalFieldRecord* record);
    // A never-stored record is removed and deleted (the pointer cleared); a
    // stored one is only flagged deleted. False when the list lacks it.
    bool DeleteRecord(CRelationalFieldRecord*& record);
    void DeleteAllItems();

    // 0 when the field has no parent.
    int32_t GetParentField(int32_t childFieldId) const;
    // The topmost ancestor; 0 when the field has no parent.
    int32_t GetRootField(int32_t fieldId) const;
    bool IsParentField(int32_t fieldId) const;
    CRelationalFieldRecord* FindByChildField(int32_t fieldId) const;
    // A new list (the caller's; the records stay this list's) of the
    // relationships whose parent is the field; none when there are none.
    LList* GetRelationsOfParentField(int32_t fieldId) const;
    // kFieldRoleParent and kFieldRoleChild, deleted records included.
    int32_t GetFieldRoles(int32_t fieldId) const;

    // --- server side
    // A new copy through a request buffer; the caller owns it.
    CRelationalFieldRecordList* Clone() const;
    // Deletes and removes the relationship at a 1-based index; nothing for
    // another index.
    void DeleteAt(int32_t index);
    // A new list (the caller's) of the parent fields, each once in list
    // order, of the relationships not flagged deleted whose parent is no
    // child of another relationship; none when there is none.
    CAdvDynamicArray* GetRootParentFields() const;
};

// The defect field a built-in pick list fills ('prod' 3, 'type' 4, 'prio' 5,
// 'rpro' 11, 'vrsn' 12, 'scfg' 13, 'comp' 24, 'sevr' 33, 'usta' 43); 0 for
// another code. FieldToPickListCode is the reverse, 0 for another field.
int32_t PickListCodeToField(int32_t listCode);
int32_t FieldToPickListCode(int32_t fieldId);
