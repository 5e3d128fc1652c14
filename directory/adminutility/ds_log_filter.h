// The directory admin program's view of the server log: the entries of a
// fetched log that pass a filter by log kind, sorted by one field. The
// filtered list points into the log it was filled from and owns nothing.
// One thread at a time.
#pragma once

#include <cstdint>
#include <vector>

class CDSLogMessage;
class CDSLogMessageList;

class CDSLogMessageFilteredList {
public:
    enum SortField : int32_t { kSortNone = 0, kSortDate, kSortKind, kSortErrorNumber, kSortMessage, kSortUser };
    // Modifiers of Fill.
    enum Modifier : int32_t { kMoreSevere = 0, kLessSevere = 1, kOnly = 2 };

    // A new field is stored with its direction and the list sorted again;
    // the same field with the other direction only reverses the list.
    void SetSort(int32_t field, bool ascending);
    // Empties the list, then takes every entry of the source whose kind k
    // equals kind, or is smaller (more severe) with kMoreSevere, or greater
    // with kLessSevere; sorted afterwards.
    void Fill(const CDSLogMessageList& source, int32_t kind, int32_t modifier);
    // Negative, 0 or positive as a sorts before, with or after b.
    int32_t Compare(const CDSLogMessage& a, const CDSLogMessage& b) const;

    int32_t GetCount() const { return static_cast<int32_t>(m_items.size()); }
    // 1-based; null outside the list.
    const CDSLogMessage* GetAt(int32_t index) const;

private:
    void Sort();

    std::vector<const CDSLogMessage*> m_items;
    int32_t m_field = kSortNone;
    bool m_ascending = true;
};
