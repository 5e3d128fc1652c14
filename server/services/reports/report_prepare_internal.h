// What the preparations of the four report kinds share: the defects the
// requesting user may see, and the hours sums of a defect. One thread at a
// time; the caller holds the cache's read lock.
#pragma once

#include <cstdint>
#include <memory>

#include "server/cache/record_visibility.h"
#include "server/services/reports/report_services.h"

class CDefect;
class CFilter;

namespace ax::reports {

// The record restriction of the requesting user (the group's filter and its
// own-records-only flag, as the record check keeps them) and, when given, the
// report's own filter.
class DefectRestriction {
public:
    // ownOnlyWithoutGroup: the own-records-only flag a user without a group
    // (or without a known group) keeps. False when the user id names nobody
    // and requireUser is set.
    bool Setup(const AXReportContext& context, int32_t reportFilterId, bool ownOnlyWithoutGroup,
               bool requireUser);
    // Not deleted, reported by the user where the flag says so, and matched
    // by both filters.
    bool Passes(const CDefect& defect);
    // The same without the report's filter.
    bool PassesUserRestriction(const CDefect& defect);
    bool MatchesReportFilter(const CDefect& defect);
    ~DefectRestriction();

private:
    std::unique_ptr<CAXRecordVisibility> m_visibility;
    std::unique_ptr<CFilter> m_reportFilter;
    int32_t m_userId = 0;
    CAXLookup* m_lookup = nullptr;
};

// Copies the filter with that id, prepared for matching; none for 0 or a
// missing filter.
std::unique_ptr<CFilter> CopyFilter(CAmbrixDbCache& cache, int32_t filterId);

// The defect's found date: its first reported-by record's.
CNVDate FoundDate(const CDefect& defect);
// The date of its closing event when closed; unset otherwise.
CNVDate ClosedDate(const CDefect& defect, CAmbrixDbCache& cache);
// The sums over the project's actual-hours and estimated-hours fields; -1
// each when the defect has none of the fields.
void HoursOf(const CDefect& defect, CAmbrixDbCache& cache, CAXLookup& lookup, double& actual, double& estimated);

bool PrepareTrend(CAXReportData& data, const AXReportContext& context);
bool PrepareDistrib(CAXReportData& data, const AXReportContext& context);
bool TrendFieldSecurity(const CAXReportData& data, const CFieldSecurityList& fieldSecurity);
bool DistribFieldSecurity(const CAXReportData& data, const CFieldSecurityList& fieldSecurity);

}  // namespace ax::reports
