// Records that hold data of the old project formats while a conversion reads
// it: the old auto-assignment rules per defect action, the old custom field
// definitions with their pop-up items, the field defaults with the standard
// ones, the display-setting additions the old formats kept in their user
// settings, the old attachment description read from a byte stream, and the
// small helpers the readers and the driver share (old custom field numbers,
// right lists, dates). One thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "foundation/values/ax_array.h"
#include "foundation/values/ax_datetime.h"
#include "foundation/values/ax_string.h"
#include "model/display_settings.h"
#include "model/field_item_name.h"
#include "model/record_base.h"

class CAXReqBuffer;
class CFileAttachment;

// ---------------------------------------------------------------- auto-assignment

// One old auto-assignment rule. Wire form: the base record, name, i32 filter,
// i32 user, u8 disabled (only 1 reads as true), i32 type, i32 defect action,
// i32 order.
class CAssignRule : public CItemWithDBRecordId {
public:
    CAssignRule();
    ~CAssignRule() override;
    bool WriteToBuffer(CAXReqBuffer& buffer) const override;
    bool ReadFromBuffer(CAXReqBuffer& buffer) override;

    CAXString m_name;
    // -1: no filter.
    int32_t m_filterId = -1;
    // 0: no user.
    int32_t m_userId = 0;
    uint8_t m_disabled = 0;
    int32_t m_assignType = 0;
    // 0 to 7.
    int32_t m_defectAction = 0;
    // -1 marks the default rule of its defect action.
    int32_t m_order = 0;
};

// The rules of one defect action in ascending order of their order values,
// and the action's default rule; owns both.
class CAssignRuleList : public USortedList {
public:
    CAssignRuleList() = default;
    CAssignRuleList(const CAssignRuleList&) = delete;
    CAssignRuleList& operator=(const CAssignRuleList&) = delete;
    ~CAssignRuleList() override;

    int32_t CompareItems(const void* a, const void* b) const override;
    // Deletes every rule and the default rule; the flag is cleared.
    void Clear();
    // Takes the rule as the default rule; false (the caller keeps it) when
    // the list has one already.
    bool SetDefaultRule(CAssignRule* rule);
    CAssignRule* GetDefaultRule() const { return m_defaultRule; }
    bool HasDefaultRule() const { return m_hasDefault; }
    CAssignRule* GetRule(int32_t index) const { return static_cast<CAssignRule*>(ItemAt(index)); }

private:
    CAssignRule* m_defaultRule = nullptr;
    bool m_hasDefault = false;
};

// The old rules of the eight defect actions (0 added, 1 fix, 2 release to
// test, 3 verify, 4 verification test, 5 release to customer test, 6
// customer verify, 7 re-open).
class CDefectActionRules {
public:
    static constexpr int32_t kActionCount = 8;
    CDefectActionRules();
    ~CDefectActionRules();
    CDefectActionRules(const CDefectActionRules&) = delete;
    CDefectActionRules& operator=(const CDefectActionRules&) = delete;
    // The list of an action 0 to 7; none for another.
    CAssignRuleList* GetList(int32_t action);

private:
    std::unique_ptr<CAssignRuleList> m_lists[kActionCount];
};

// ---------------------------------------------------------------- custom fields

// An old custom field definition. Wire form: the base record, i16
// position, field name, i16 control type, i16 control options, i16 maximum size.
class CCustomFieldDefinitionBase : public CItemWithDBRecordId {
public:
    CCustomFieldDefinitionBase();
    ~CCustomFieldDefinitionBase() override;
    bool WriteToBuffer(CAXReqBuffer& buffer) const override;
    bool ReadFromBuffer(CAXReqBuffer& buffer) override;

    int16_t m_position = 0;
    CAXString m_fieldName;
    // 1 pop-up, 2 edit box, 3 check box, 4 date.
    int16_t m_controlType = 2;
    int16_t m_controlOptions = 1;
    int16_t m_maxSize = 255;
    // Two texts of the record that no old format fills.
    CAXString m_spare1;
    CAXString m_spare2;
};

// An old definition with its pop-up items (kind 'dfct'), which it owns.
// Wire form: the base's, then the item list.
class CCustomFieldDefinitionEditObj : public CCustomFieldDefinitionBase {
public:
    CCustomFieldDefinitionEditObj();
    ~CCustomFieldDefinitionEditObj() override;
    bool WriteToBuffer(CAXReqBuffer& buffer) const override;
    bool ReadFromBuffer(CAXReqBuffer& buffer) override;

    CFieldItemNameEditObjList m_items;
};

// Old definitions in ascending order of position; owns them.
class CCustomFieldDefinitionEditObjList : public USortedList {
public:
    CCustomFieldDefinitionEditObjList() = default;
    CCustomFieldDefinitionEditObjList(const CCustomFieldDefinitionEditObjList&) = delete;
    CCustomFieldDefinitionEditObjList& operator=(const CCustomFieldDefinitionEditObjList&) = delete;
    ~CCustomFieldDefinitionEditObjList() override;

    int32_t CompareItems(const void* a, const void* b) const override;
    CCustomFieldDefinitionEditObj* GetDefinition(int32_t index) const {
        return static_cast<CCustomFieldDefinitionEditObj*>(ItemAt(index));
    }
    // The first definition with that record id; none when absent.
    CCustomFieldDefinitionEditObj* FindById(int32_t recordId) const;
    // Deletes every definition.
    void DeleteAll();
};

// ---------------------------------------------------------------- field defaults

struct CAXFieldDefault {
    int32_t m_field = 0;
    uint8_t m_required = 0;
    uint8_t m_allowDefault = 0;
    int32_t m_value = 0;
};

// The defaults of the defect fields, in the order they were first set.
class CAXFieldDefaultList {
public:
    CAXFieldDefaultList() = default;
    CAXFieldDefaultList(const CAXFieldDefaultList&) = delete;
    CAXFieldDefaultList& operator=(const CAXFieldDefaultList&) = delete;
    ~CAXFieldDefaultList();

    // Updates the field's entry (searched from the last) or appends a new one.
    void SetDefault(int32_t field, uint8_t required, uint8_t allowDefault, int32_t value);
    // Replaces the list by the nineteen standard defaults.
    void SetStandardDefaults();
    // Deletes every entry and the list.
    void Clear();
    int32_t GetCount() const;
    // 1-based; none outside the entries.
    const CAXFieldDefault* GetAt(int32_t index) const;

private:
    std::unique_ptr<LList> m_list;
};

// ---------------------------------------------------------------- display settings

// A user's display settings as the old formats kept them: the current
// settings plus the notification mail flags and the three notification
// filters (assignment, addition, change) that became notification rules.
class CConversionUserDisplaySettings : public CUserDisplaySettings {
public:
    // The legacy setting codes: 0 set, 1 a code not in the table (nothing
    // changes), 3 an empty text (a number keeps its value, a flag is
    // cleared). A flag is set by a text beginning with "1"; "MLCM" (mail only
    // on changes made by others) is kept inverted and set by "0".
    int32_t SetSettingFromText(const char* code, const CAXString& text);
    void ClearMailFlags() { m_mailFlags = 0; }

    uint32_t m_mailFlags = 0;
    int32_t m_assignFilter = 0;
    int32_t m_addFilter = 0;
    int32_t m_changeFilter = 0;
};

// ---------------------------------------------------------------- small helpers

// Reads an old attachment description (big-endian: i16 format version 1 or
// 2, i16 type, i16 flag, counted file name, i32 type code, i32 creator, u32
// created and modified seconds since 1904, i32 size, i32 record id, and for
// version 2 the archive name). False for another version or a short stream.
bool ReadOldAttachmentRecord(CFileAttachment& attachment, const uint8_t* bytes, size_t length);

// Old custom field numbers 200 to 209 (or the characters "0" to "9" in digit
// form) become the field numbers 54 to 63. out is old at first; false when the
// number is not an old custom field.
bool ConvertOldCustomFieldNumber(int32_t oldNumber, int32_t& out, bool digitForm);

// Appends every right of the list; how many were appended.
int32_t AddRights(CAdvDynamicArray& rights, const CAdvDynamicArray& add);
// Sorts the rights and removes duplicates.
void SortRightsUnique(CAdvDynamicArray& rights);

// Clears the date unless keep is set; false always (the readers' form).
bool ClearDateUnless(CNVBaseDateTime& date, bool keep);
