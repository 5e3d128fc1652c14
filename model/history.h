// The change history of a defect: one entry per change and the list that
// sorts them for the history tab. One thread at a time.
#pragma once

#include <cstdint>

#include "foundation/values/ax_array.h"
#include "foundation/values/ax_datetime.h"
#include "foundation/values/ax_string.h"
#include "model/record_base.h"

class CNVLookup;

// Wire form: the base record, i32 user id, date-time, string text.
class CDefectHistoryEvent : public CItemWithDBRecordId {
public:
    CDefectHistoryEvent();
    ~CDefectHistoryEvent() override;
    bool WriteToBuffer(CAXReqBuffer& buffer) const override;
    bool ReadFromBuffer(CAXReqBuffer& buffer) override;
    // A deep copy through a request buffer.
    virtual CDefectHistoryEvent* Clone() const;

    int32_t m_userId = 0;
    CNVDateTime m_date;
    CAXString m_text;
};

// The history of one defect, kept sorted by the chosen column (date newest
// first by default). The defect owns the entries and deletes them.
class CDefectHistoryList : public USortedList {
public:
    static constexpr int32_t kSortByDate = 1;
    static constexpr int32_t kSortByUser = 2;
    static constexpr int32_t kSortByText = 3;

    CDefectHistoryList() = default;
    CDefectHistoryList(const CDefectHistoryList&) = delete;
    CDefectHistoryList& operator=(const CDefectHistoryList&) = delete;
    ~CDefectHistoryList() override;

    // -1, 0 or 1 by the sort column, negated for the descending direction.
    int32_t CompareItems(const void* a, const void* b) const override;
    CDefectHistoryEvent* GetEntry(int32_t index) const;
    void DeleteAll();

    CNVLookup* m_lookup = nullptr;
    int32_t m_sortDirection = 2;
    int32_t m_sortColumn = kSortByDate;
};
