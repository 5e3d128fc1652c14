// Lists of saved filters: the brief list the session lookup keeps (filters
// without their rows) and full lists of defect filters, with their ordering
// by name, description, owner, access status or record id, and the brief
// wire form the lookup sends. One thread at a time.
#pragma once

#include <cstdint>

#include "model/filter.h"
#include "model/record_base.h"

class CAXReqBuffer;

// Sort keys of filter lists.
enum FilterSortKey : int32_t {
    kFilterSortName = 1,
    kFilterSortDescription = 2,
    kFilterSortOwner = 3,
    kFilterSortAccess = 4,
};

// Filters in their brief form (CFilterBase items).
class CFilterBaseList : public CAXItemToTrackList {
public:
    CFilterBaseList(int32_t recordKind = 0, int32_t contextValue = 0);

    CItemToTrack* CreateItem() const override;
    CItemToTrackList* CreateEmptyList() const override;
    // Name, owner (by the user names the lookup gives), access status or record id.
    int32_t CompareByField(int32_t field, const CItemToTrack* a, const CItemToTrack* b) const override;

    // The brief form of any list of filters: none writes the count -1;
    // otherwise the list header with the kind 'fltb', then each filter's
    // brief form, whatever its class. True.
    static bool WriteBasesToBuffer(const CItemToTrackList* list, CAXReqBuffer& buffer);
};

// Full filters. Ordered by one key, then by the secondary key (or the
// name), the whole result reversed when the sort direction is descending.
class CFilterList : public CAXItemToTrackList {
public:
    CFilterList(int32_t recordKind, int32_t contextValue);

    int32_t CompareItems(const void* a, const void* b) const override;
    CItemToTrackList* CreateEmptyList() const override;
    // Name, description, owner, access status or record id.
    int32_t CompareByField(int32_t field, const CItemToTrack* a, const CItemToTrack* b) const override;
};

// Full defect filters, record kind 'dflt'.
class CDefectFilterList : public CFilterList {
public:
    explicit CDefectFilterList(int32_t contextValue = 0);

    CItemToTrack* CreateItem() const override;
    CItemToTrackList* CreateEmptyList() const override;
};
