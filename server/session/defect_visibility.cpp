/*
 * Prepares a group's restrictions once in the constructor, then tests single defects against them.
 */
#include "server/session/defect_visibility.h"

#include "model/defect.h"
#include "model/filter.h"
#include "server/cache/ambrix_db_cache.h"

CAXDefectVisibility::CAXDefectVisibility(CAmbrixDbCache& cache, CNVLookup* lookup, int32_t userId,
                                         int32_t groupFilterId, bool ownRecordsOnly)
    : lookup_(lookup), userId_(userId), ownRecordsOnly_(ownRecordsOnly) {
    if (groupFilterId == 0) return;
    const auto* saved = dynamic_cast<const CFilter*>(cache.GetFilters().FindById(groupFilterId));
    if (saved == nullptr || saved->IsDeleted()) return;
    // The restriction tree is built in a private copy, so the cached filter stays unchanged.
    groupFilter_.reset(saved->Clone());
    if (groupFilter_) groupFilter_->BuildRestrictionTree(true);
}

CAXDefectVisibility::~CAXDefectVisibility() = default;

bool CAXDefectVisibility::Sees(const CDefect& defect) const {
    if (defect.IsDeleted()) return false;
    // The restrictions add up: a defect must pass the own-records test and also match the filter.
    if (ownRecordsOnly_ && !defect.HasReportedByUser(userId_)) return false;
    return !groupFilter_ || groupFilter_->IsMatch(&defect, userId_, lookup_);
}
