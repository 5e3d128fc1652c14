// A small list of 32-bit values keyed by record id (the server database
// keeps the start-up status of each project database in one). One thread at
// a time.
#pragma once

#include <cstdint>

#include "foundation/values/ax_array.h"

class CValueByRecordId {
public:
    CValueByRecordId(int32_t recordId, int32_t value) : m_recordId(recordId), m_value(value) {}
    virtual ~CValueByRecordId() = default;

    int32_t m_recordId;
    int32_t m_value;
};

// Owns its entries, 1-based.
class CValueByRecordIdList : public LList {
public:
    CValueByRecordIdList() = default;
    CValueByRecordIdList(const CValueByRecordIdList&) = delete;
    CValueByRecordIdList& operator=(const CValueByRecordIdList&) = delete;
    ~CValueByRecordIdList() override;

    // The first entry of the id (from the start) takes the value; without
    // one a new entry goes to the front of the list.
    void SetValue(int32_t recordId, int32_t value);
    // Removes and deletes every entry of the id.
    void DeleteValue(int32_t recordId);
    // The value at the 1-based position; 0 when there is none.
    int32_t GetValueAt(int32_t index) const;
    // The entry at the 1-based position; none outside the list.
    CValueByRecordId* GetEntry(int32_t index) const {
        return static_cast<CValueByRecordId*>(GetItemPtrAt(index));
    }
};
