/*
 * Orders lists of filters and writes them to request buffers, in full or in a brief form without
 * descriptions and rows. Both list classes compare through CompareFilters, which needs the lookup
 * in m_lookup to order owners by name; the full list adds the description key and its own rule for
 * ties. CAXReqBuffer::WriteFilterList picks the wire form from the list's record kind, so
 * m_recordKind has to stay right for a list to go out briefly.
 */
#include "model/filter_list.h"

#include "foundation/values/ax_req_buffer.h"
#include "foundation/values/ax_utils.h"
#include "model/nv_lookup.h"
#include "model/record_kinds.h"

namespace {

// The keys both list classes share; description is only known to full lists.
int32_t CompareFilters(int32_t field, const CFilterBase* a, const CFilterBase* b, CNVLookup* lookup) {
    // Null also stands for an item that failed the callers' dynamic_cast. Such items sort before
    // real filters and tie with each other.
    if (a == nullptr || b == nullptr) return a == b ? 0 : (a == nullptr ? -1 : 1);
    switch (field) {
        case kFilterSortName: return CompareStringsIgnoreCase(a->m_name, b->m_name);
        case kFilterSortOwner: {
            // Without a lookup owners tie, so a full list moves on to its secondary key or the
            // name.
            if (lookup == nullptr) return 0;
            CAXString ownerA;
            CAXString ownerB;
            lookup->FormatUserName(ownerA, a->m_owner);
            lookup->FormatUserName(ownerB, b->m_owner);
            return CompareStringsIgnoreCase(ownerA, ownerB);
        }
        case kFilterSortAccess: return CompareInts(a->m_accessStatus, b->m_accessStatus);
        case CItemToTrackList::kSortByRecordId: return CompareInts(a->m_recordId, b->m_recordId);
        default: return 0;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// CFilterBaseList

CFilterBaseList::CFilterBaseList(int32_t recordKind, int32_t contextValue)
    : CAXItemToTrackList(recordKind, contextValue) {}

CItemToTrack* CFilterBaseList::CreateItem() const {
    return new CFilterBase();
}

CItemToTrackList* CFilterBaseList::CreateEmptyList() const {
    return new CFilterBaseList(m_recordKind, m_contextValue);
}

int32_t CFilterBaseList::CompareByField(int32_t field, const CItemToTrack* a, const CItemToTrack* b) const {
    return CompareFilters(field, dynamic_cast<const CFilterBase*>(a), dynamic_cast<const CFilterBase*>(b),
                          m_lookup);
}

bool CFilterBaseList::WriteBasesToBuffer(const CItemToTrackList* list, CAXReqBuffer& buffer) {
    if (list == nullptr) {
        buffer.WriteInt(-1);
        return true;
    }
    list->WriteHeader(buffer, kRecordKindFilterBase);
    for (int32_t i = 1; i <= list->GetCount(); ++i) {
        const CItemToTrack* item = list->GetItem(i);
        // A full filter's WriteToBuffer would also send its description and rows, which do not
        // belong under the brief kind in the header, so the base part is asked for directly.
        if (const auto* filter = dynamic_cast<const CFilterBase*>(item))
            filter->WriteBaseToBuffer(buffer);
        else if (item != nullptr)
            item->WriteToBuffer(buffer);
    }
    return true;
}

// ---------------------------------------------------------------------------
// CFilterList

CFilterList::CFilterList(int32_t recordKind, int32_t contextValue)
    : CAXItemToTrackList(recordKind, contextValue) {}

CItemToTrackList* CFilterList::CreateEmptyList() const {
    return new CFilterList(m_recordKind, m_contextValue);
}

int32_t CFilterList::CompareByField(int32_t field, const CItemToTrack* a, const CItemToTrack* b) const {
    if (field == kFilterSortDescription) {
        const auto* filterA = dynamic_cast<const CFilter*>(a);
        const auto* filterB = dynamic_cast<const CFilter*>(b);
        // An item that is not a full filter has no description to compare and ties, which leaves
        // the order to the next key.
        if (filterA == nullptr || filterB == nullptr) return 0;
        return CompareStringsIgnoreCase(filterA->m_description, filterB->m_description);
    }
    return CompareFilters(field, dynamic_cast<const CFilterBase*>(a), dynamic_cast<const CFilterBase*>(b),
                          m_lookup);
}

// On a tie, a secondary field of -1 means that none is set and the name decides, unless it was the
// primary key already. The sign is turned last, so m_primaryDirection governs ties too and
// m_secondaryDirection plays no part: beta, delta and alpha with access 1, 1 and 3 come out
// descending as alpha, delta, beta.
int32_t CFilterList::CompareItems(const void* a, const void* b) const {
    const auto* itemA = static_cast<const CItemToTrack*>(a);
    const auto* itemB = static_cast<const CItemToTrack*>(b);
    int32_t result = CompareSign(CompareByField(m_primaryField, itemA, itemB));
    if (result == 0) {
        if (m_secondaryField != -1)
            result = CompareSign(CompareByField(m_secondaryField, itemA, itemB));
        else if (m_primaryField != kFilterSortName)
            result = CompareSign(CompareByField(kFilterSortName, itemA, itemB));
    }
    return m_primaryDirection == kDescending ? -result : result;
}

// ---------------------------------------------------------------------------
// CDefectFilterList

CDefectFilterList::CDefectFilterList(int32_t contextValue)
    : CFilterList(kRecordKindDefectFilter, contextValue) {}

CItemToTrack* CDefectFilterList::CreateItem() const {
    return new CDefectFilter();
}

CItemToTrackList* CDefectFilterList::CreateEmptyList() const {
    auto* list = new CDefectFilterList(m_contextValue);
    // The constructor sets the kind to kRecordKindDefectFilter, so a different kind on this list
    // has to be carried over separately.
    list->m_recordKind = m_recordKind;
    return list;
}

// ---------------------------------------------------------------------------

CAXReqBuffer& CAXReqBuffer::WriteFilterList(const CItemToTrackList* list) {
    // A null list takes the other branch, where WriteList writes the count -1.
    if (list != nullptr && list->m_recordKind == kRecordKindDefectFilter)
        CFilterBaseList::WriteBasesToBuffer(list, *this);
    else
        CItemToTrackList::WriteList(list, *this);
    return *this;
}
