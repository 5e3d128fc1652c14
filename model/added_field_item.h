// The value lists that gained values during one save of custom field
// definitions: per custom field number, the record ids of its new values
// (CAddedFieldItem), and the list of such entries (CAddedFieldItemList).
// Server side. One thread at a time.
#pragma once

#include <cstdint>

#include "foundation/values/ax_array.h"

class CAddedFieldItem : public CAdvDynamicArray {
public:
    explicit CAddedFieldItem(int32_t fieldId) : m_fieldId(fieldId) {}
    ~CAddedFieldItem() override;

    int32_t GetFieldId() const { return m_fieldId; }

private:
    int32_t m_fieldId;
};

// Owns its entries.
class CAddedFieldItemList : public LList {
public:
    CAddedFieldItemList() = default;
    CAddedFieldItemList(const CAddedFieldItemList&) = delete;
    CAddedFieldItemList& operator=(const CAddedFieldItemList&) = delete;
    ~CAddedFieldItemList() override;

    // The entry of that field; null when there is none.
    CAddedFieldItem* FindByField(int32_t fieldId) const;
    // Appends and takes the entry over; false (the entry deleted) when it
    // could not be appended, and for none.
    bool Add(CAddedFieldItem* entry);
};
