// The lists with which the project cache hands a merge or a renumbering of
// defects to the project database: CMergeList (the defects merged into one
// target, which is the lowest-ranking defect added) and CRenumberList (old
// and new number per defect). Fixed in size once allocated. One thread at a time.
#pragma once

#include <cstdint>
#include <vector>

class CDefect;

struct CMergeEntry {
    int32_t recordId = -1;
    int32_t number = 0;
    int32_t value = 0;
    CDefect* defect = nullptr;
};

class CMergeList {
public:
    // False when entries exist already.
    bool Allocate(int32_t count);
    // The first defect becomes the target; a later one replaces it when it
    // ranks lower (numbered before unnumbered, then the lower number, then
    // the lower record id), and the one not chosen becomes an entry. False
    // when the list is full or the defect is null (nothing changes then).
    bool AddDefect(CDefect* defect, int32_t value);
    // Entries 0 .. count - 1; none outside.
    const CMergeEntry* GetEntry(int32_t index) const;
    int32_t GetCount() const { return m_used; }
    bool HasTarget() const { return m_hasTarget; }
    const CMergeEntry& GetTarget() const { return m_target; }

private:
    std::vector<CMergeEntry> m_entries;
    int32_t m_used = 0;
    int32_t m_capacity = 0;
    CMergeEntry m_target;
    bool m_hasTarget = false;
};

struct CRenumberEntry {
    int32_t recordId = -1;
    int32_t oldNumber = 0;
    int32_t newNumber = 0;
    CDefect* defect = nullptr;
};

class CRenumberList {
public:
    // False when entries exist already.
    bool Allocate(int32_t count);
    // Shrinks the count; false (count kept) for a larger one.
    bool SetCount(int32_t count);
    CRenumberEntry* GetEntry(int32_t index);
    CRenumberEntry* FindEntry(int32_t recordId);
    int32_t GetCount() const { return m_count; }

private:
    std::vector<CRenumberEntry> m_entries;
    int32_t m_count = 0;
};
