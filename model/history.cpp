/*
 * Lets several history lists hold the same entries without copying them. Each entry carries a
 * holder count: ShareEntriesOf takes a hold for the receiving list, removal gives one up, and the
 * last release deletes the entry. A change has to go through GetEntryToChange, which first swaps
 * in a private copy when the entry is shared. Entries can be ordered by date, user name or text,
 * in either direction.
 */
#include "model/history.h"

#include "foundation/values/ax_req_buffer.h"
#include "model/nv_lookup.h"

CDefectHistoryEvent::CDefectHistoryEvent() = default;
CDefectHistoryEvent::~CDefectHistoryEvent() = default;

bool CDefectHistoryEvent::WriteToBuffer(CAXReqBuffer& buffer) const {
    CItemWithDBRecordId::WriteToBuffer(buffer);
    buffer.WriteInt(m_userId).WriteDateTime(m_date).WriteString(m_text);
    return true;
}

bool CDefectHistoryEvent::ReadFromBuffer(CAXReqBuffer& buffer) {
    bool ok = CItemWithDBRecordId::ReadFromBuffer(buffer);
    // With &= each field is read even after a failure, in the order WriteToBuffer wrote them, and
    // one failure is enough to make the result false.
    ok &= buffer.ReadInt(m_userId);
    ok &= buffer.ReadDateTime(m_date);
    ok &= buffer.ReadString(m_text);
    return ok;
}

CDefectHistoryEvent* CDefectHistoryEvent::Clone() const {
    return CloneThroughBuffer(*this);
}

void CDefectHistoryEvent::Release(const CDefectHistoryEvent* entry) {
    // fetch_sub returns the count before the decrement, so 1 means this was the last holder. The
    // acquire-release order makes the other holders' earlier work on the entry visible before it
    // is deleted.
    if (entry != nullptr && entry->m_holders.fetch_sub(1, std::memory_order_acq_rel) == 1) delete entry;
}

CDefectHistoryList::~CDefectHistoryList() = default;

const CDefectHistoryEvent* CDefectHistoryList::GetEntry(int32_t index) const {
    return static_cast<const CDefectHistoryEvent*>(GetItemPtrAt(index));
}

CDefectHistoryEvent* CDefectHistoryList::GetEntryToChange(int32_t index) {
    auto* entry = static_cast<CDefectHistoryEvent*>(index >= 1 && index <= GetCount() ? GetItemPtrAt(index) : nullptr);
    // An entry that only this list holds is changed in place; an index out of range gives null.
    if (entry == nullptr || !entry->IsShared()) return entry;
    CDefectHistoryEvent* own = entry->Clone();
    USortedList::SetItemAt(index, own);
    // Released only after the copy is made and stored, because the other holders may have let go
    // meanwhile and this could delete the entry. With two holders, the old entry's count goes from
    // 2 to 1.
    CDefectHistoryEvent::Release(entry);
    return own;
}

void CDefectHistoryList::DeleteAll() {
    for (int32_t i = GetCount(); i >= 1; --i) CDefectHistoryEvent::Release(GetEntry(i));
    if (GetCount() > 0) RemoveItems(GetCount(), 1);
}

bool CDefectHistoryList::RemoveEntryAt(int32_t index) {
    if (index < 1 || index > GetCount()) return false;
    // Fetched before the removal, since the index no longer leads to this entry afterwards.
    const CDefectHistoryEvent* entry = GetEntry(index);
    RemoveItems(1, index);
    CDefectHistoryEvent::Release(entry);
    return true;
}

void CDefectHistoryList::ShareEntriesOf(const CDefectHistoryList& other) {
    // Without this check DeleteAll would empty the very list that is to be read.
    if (&other == this) return;
    DeleteAll();
    // One block, with room for the entry a save usually adds: the version
    // a save leaves in the cache then keeps no spare room.
    ReserveItems(static_cast<uint32_t>(other.GetCount()) + 1);
    // With equal sorting the source order can be taken over by appending; otherwise each entry is
    // placed by this list's own comparison.
    const bool sameOrder = other.m_sortColumn == m_sortColumn && other.m_sortDirection == m_sortDirection;
    for (int32_t i = 1; i <= other.GetCount(); ++i) {
        auto* entry = static_cast<CDefectHistoryEvent*>(other.GetItemPtrAt(i));
        if (entry == nullptr) continue;
        // The hold is taken before the entry goes in and is given back below if the list did not
        // accept it.
        entry->Hold();
        if ((sameOrder ? AppendIfNotNull(entry) : InsertSorted(entry) != 0)) continue;
        CDefectHistoryEvent::Release(entry);
    }
}

int32_t CDefectHistoryList::CompareItems(const void* a, const void* b) const {
    const auto* first = static_cast<const CDefectHistoryEvent*>(a);
    const auto* second = static_cast<const CDefectHistoryEvent*>(b);
    int32_t result = 0;
    switch (m_sortColumn) {
        case kSortByDate: result = first->m_date.Compare(second->m_date, true); break;
        case kSortByUser:
            // Without a lookup there are no names to compare, so the entries tie.
            if (m_lookup != nullptr) {
                CAXString nameA;
                CAXString nameB;
                m_lookup->FormatUserName(nameA, first->m_userId);
                m_lookup->FormatUserName(nameB, second->m_userId);
                result = CompareTextNoCase(nameA.GetCString(), nameB.GetCString());
            }
            break;
        case kSortByText:
            result = CompareTextNoCase(first->m_text.GetCString(), second->m_text.GetCString());
            break;
        default: break;
    }
    result = result < 0 ? -1 : (result > 0 ? 1 : 0);
    // Direction 2 reverses the order; ties stay 0 either way.
    return m_sortDirection == 2 ? -result : result;
}
