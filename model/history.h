// The change history of a defect: one entry per change and the list that
// sorts them for the history tab. One thread at a time per list; an entry
// may be held by several lists (the versions of one defect a save leaves in
// the server's cache share what they have in common), and those lists may
// live on different threads: a held entry is released, never deleted, and a
// list changes an entry only through GetEntryToChange.
#pragma once

#include <atomic>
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
    // A deep copy through a request buffer (held by nobody else).
    virtual CDefectHistoryEvent* Clone() const;

    // One more holder; Release drops one and deletes the entry with the
    // last. A new entry has one holder (the list it goes into).
    void Hold() const { m_holders.fetch_add(1, std::memory_order_relaxed); }
    static void Release(const CDefectHistoryEvent* entry);
    // Whether another list holds the entry too.
    bool IsShared() const { return m_holders.load(std::memory_order_acquire) > 1; }

    int32_t m_userId = 0;
    CNVDateTime m_date;
    CAXString m_text;

private:
    mutable std::atomic<int32_t> m_holders{1};
};

// The history of one defect, kept sorted by the chosen column (date newest
// first by default). The list holds its entries (see Hold); the defect
// releases them (DeleteAll), as does a list that drops one.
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
    // Entries may be shared: read them here, change them through
    // GetEntryToChange.
    const CDefectHistoryEvent* GetEntry(int32_t index) const;
    // The entry at the index made the list's own first (a copy replaces a
    // shared one); null for an index out of range.
    CDefectHistoryEvent* GetEntryToChange(int32_t index);
    // Releases every entry and empties the list.
    void DeleteAll();
    // Drops the entry at the index (released); false out of range.
    bool RemoveEntryAt(int32_t index);
    // Replaces the list's entries with other's, held by both and not copied:
    // what a save keeps of the stored history costs a pointer an entry.
    // The order is other's when both sort alike, this list's otherwise.
    void ShareEntriesOf(const CDefectHistoryList& other);

    CNVLookup* m_lookup = nullptr;
    int32_t m_sortDirection = 2;
    int32_t m_sortColumn = kSortByDate;
};
