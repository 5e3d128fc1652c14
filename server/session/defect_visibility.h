// Which defects of a project a user sees, as the user's group decides: with
// the group's own-records-only setting only the defects with a reported-by
// record of the user, and with the group's forced filter only those it
// matches. The record lists, finds, archive files and the source-control
// server's session all ask it. Made and used under a cache read lock, on
// one thread.
#pragma once

#include <cstdint>
#include <memory>

class CAmbrixDbCache;
class CDefect;
class CFilter;
class CNVLookup;

class CAXDefectVisibility {
public:
    // groupFilterId 0: no forced filter (a filter the cache no longer has
    // forces nothing either).
    CAXDefectVisibility(CAmbrixDbCache& cache, CNVLookup* lookup, int32_t userId, int32_t groupFilterId,
                        bool ownRecordsOnly);
    ~CAXDefectVisibility();
    CAXDefectVisibility(const CAXDefectVisibility&) = delete;
    CAXDefectVisibility& operator=(const CAXDefectVisibility&) = delete;

    // Whether the user sees the defect (a deleted one never).
    bool Sees(const CDefect& defect) const;

private:
    CNVLookup* lookup_;
    int32_t userId_;
    bool ownRecordsOnly_;
    std::unique_ptr<CFilter> groupFilter_;
};
