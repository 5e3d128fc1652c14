// The custom field values of one record: one value per custom field, held as
// text, addressed by the record id of the field's definition, travelling
// inside the record's wire form. One thread at a time.
#pragma once

#include <cstdint>

#include "foundation/values/ax_array.h"
#include "foundation/values/ax_string.h"
#include "model/record_base.h"

class CAXReqBuffer;

// One value. Wire form: the base record, i32 field id, the text as a string.
class CCustomValue : public CItemWithDBRecordId {
public:
    CCustomValue();
    CCustomValue(int32_t fieldId, const CAXString& text);
    ~CCustomValue() override;

    bool WriteToBuffer(CAXReqBuffer& buffer) const override;
    bool ReadFromBuffer(CAXReqBuffer& buffer) override;

    // The text as a decimal integer (leading blanks, an optional sign, the
    // digits up to the first other character) accumulated in 32 bits, so that
    // "4294967295" reads back as -1; 0 for an empty text.
    int32_t GetLong() const;

    // The record id of the custom field's definition; -1 in a new value.
    int32_t m_fieldId = -1;
    CAXString m_text;
};

// The values of one record in the order they were added, at most one per
// field id; the list owns them. Wire form: i32 count (-1 = no list), then
// every value.
class CCustomValueList : public LList {
public:
    CCustomValueList();
    CCustomValueList(const CCustomValueList&) = delete;
    CCustomValueList& operator=(const CCustomValueList&) = delete;
    ~CCustomValueList() override;

    CCustomValue* GetValue(int32_t index) const;
    // The first value of the field and its 1-based position; none and 0 when absent.
    CCustomValue* FindByFieldId(int32_t fieldId, int32_t* position = nullptr) const;
    CCustomValue* FindValue(int32_t fieldId, int32_t* position = nullptr) const;
    // The value's text object; none when the field has no value.
    CAXString* GetValueString(int32_t fieldId) const;
    // The characters of the value; none when the field has no value or its
    // text was never set.
    const char* GetValueText(int32_t fieldId) const;
    // CCustomValue::GetLong of the field's value; 0 (or -1) when it has none.
    int32_t GetValueLong(int32_t fieldId) const;
    int32_t GetValueLongOrNone(int32_t fieldId) const;

    // Takes the value over. False for none or a field id of -1 (the caller
    // keeps it); a value of a field that has one takes its place and the old
    // one is deleted; otherwise it is appended. True when taken.
    bool AddValue(CCustomValue* value);
    // Sets the text of the field's value, creating the value when the field
    // has none. True.
    bool SetValueText(int32_t fieldId, const CAXString& text);
    // The number as unsigned decimal text ("%u": -1 is "4294967295").
    bool SetValueLong(int32_t fieldId, int32_t value);
    // Deletes every value.
    void DeleteAll();

    bool WriteToBuffer(CAXReqBuffer& buffer) const;
    // Adds every value read (without emptying the list first); values with
    // field id -1 are dropped and counted (DroppedOnRead). False, with the
    // list unchanged, for a missing list (count -1) or a count the remaining
    // bytes cannot hold.
    bool ReadFromBuffer(CAXReqBuffer& buffer);
    // How many values the last ReadFromBuffer dropped for want of a field, so
    // that a receiver can refuse a record that came with them.
    int32_t DroppedOnRead() const { return m_droppedOnRead; }

private:
    int32_t m_droppedOnRead = 0;
};
