/*
 * Fixed-capacity storage behind the two lists. Each is sized once through Allocate and then hands
 * out pointers into its vector, which stay valid because nothing resizes it afterwards. The merge
 * list keeps its target apart from the entries and swaps it whenever a lower-ranking defect
 * arrives, while the renumber list starts full of default entries for the caller to fill.
 */
#include "server/db/project/merge_lists.h"

#include "model/defect.h"

namespace {

// Whether a ranks lower than b: the lower-ranking defect is the merge target.
bool RanksLower(int32_t numberA, int32_t idA, int32_t numberB, int32_t idB) {
    if ((numberA != 0) != (numberB != 0)) return numberA != 0;
    if (numberA != numberB) return numberA < numberB;
    return idA < idB;
}

}  // namespace

bool CMergeList::Allocate(int32_t count) {
    if (!m_entries.empty() || count < 0) return false;
    m_entries.assign(static_cast<size_t>(count), CMergeEntry{});
    m_capacity = count;
    return true;
}

bool CMergeList::AddDefect(CDefect* defect, int32_t value) {
    // Fullness is tested before ranking, so a full list refuses even a better target. With
    // capacity 2, numbers 12, 7, 9 give target 7 and entries 12, 9.
    if (defect == nullptr || m_used >= m_capacity) return false;
    CMergeEntry incoming{defect->m_recordId, defect->m_number, value, defect};
    if (!m_hasTarget) {
        m_target = incoming;
        m_hasTarget = true;
    } else if (RanksLower(incoming.number, incoming.recordId, m_target.number, m_target.recordId)) {
        m_entries[static_cast<size_t>(m_used++)] = m_target;
        m_target = incoming;
    } else {
        m_entries[static_cast<size_t>(m_used++)] = incoming;
    }
    return true;
}

const CMergeEntry* CMergeList::GetEntry(int32_t index) const {
    return index >= 0 && index < m_used ? &m_entries[static_cast<size_t>(index)] : nullptr;
}

bool CRenumberList::Allocate(int32_t count) {
    if (!m_entries.empty() || count < 0) return false;
    m_entries.assign(static_cast<size_t>(count), CRenumberEntry{});
    m_count = count;
    return true;
}

bool CRenumberList::SetCount(int32_t count) {
    // m_count is also the ceiling, so a shrunk list cannot grow back.
    if (count > m_count || count < 0) return false;
    m_count = count;
    return true;
}

CRenumberEntry* CRenumberList::GetEntry(int32_t index) {
    return index >= 0 && index < m_count ? &m_entries[static_cast<size_t>(index)] : nullptr;
}

CRenumberEntry* CRenumberList::FindEntry(int32_t recordId) {
    for (int32_t i = 0; i < m_count; ++i)
        if (m_entries[static_cast<size_t>(i)].recordId == recordId) return &m_entries[static_cast<size_t>(i)];
    return nullptr;
}
