// What one viewer sees of a project's records: the one check that every
// read and write of a record for a session goes through (the user sessions'
// handlers, their lists, finds, reports, exports, attachments and change
// notices, the source-control server's session). It holds in one place
//   - the view right of the record's kind (defects 2, users 6, customers 57,
//     user groups 10, test configurations 15, tasks 43; a person's own record
//     always);
//   - the viewer's group's restriction of defects: with own-records-only only
//     the defects with a reported-by record of the viewer, with a forced
//     filter only those it matches (a filter the cache no longer has forces
//     nothing);
//   - the sharing of filters and reports (the owner's own, one shared with
//     everyone, with users or with customers as the viewer is one) and the
//     rights of reading them (own 83/88, another's 19/23) or editing them
//     (84/89, 20/24); a list or detail report also needs the view right of the
//     kind it lists;
//   - field security: the defect fields the viewer's group hides.
// A record the viewer may not see is neither read nor written: a caller
// answers a record hidden by the group's restriction as one that does not
// exist (kHidden), and a kind or a filter or report the viewer has no right
// to with the rights status (kNoRight).
//
// Made for one request under a read lock (or a snapshot read) of the cache,
// and used on that thread while the lock is held; it keeps a prepared copy
// of the group's forced filter.
#pragma once

#include <cstdint>
#include <memory>

class CAmbrixDbCache;
class CDefect;
class CFieldSecurityList;
class CFilter;
class CItemToTrack;
class CNVLookup;
class CReport;
class CSecurity;

// What a caller does with a record.
enum class AXRecordAccess : uint8_t {
    kList,  // a row of a list (a filter or report by its sharing alone)
    kRead,  // the record itself, to show or to act on
    kEdit,  // the record to change (filters and reports by their edit rights)
};

// The check's answer.
enum class AXSight : uint8_t {
    kSeen,
    kNoRight,  // the viewer lacks the kind's right, or a filter's or report's
    kHidden,   // no such record, deleted, of another kind, or kept from the viewer by its group
};

// Who looks, as the session's log-on gave it.
struct AXViewer {
    int32_t userId = 0;
    // Null: every right (the server's own look).
    const CSecurity* rights = nullptr;
    // Null: no field hidden.
    const CFieldSecurityList* fieldSecurity = nullptr;
    int32_t groupFilterId = 0;
    bool ownRecordsOnly = false;
};

class CAXRecordVisibility {
public:
    // lookup: what the group's forced filter is matched with (may be null).
    CAXRecordVisibility(CAmbrixDbCache& cache, CNVLookup* lookup, const AXViewer& viewer);
    ~CAXRecordVisibility();
    CAXRecordVisibility(const CAXRecordVisibility&) = delete;
    CAXRecordVisibility& operator=(const CAXRecordVisibility&) = delete;

    // Whether the viewer holds the view right of the kind (true for filters,
    // reports and other codes, whose records decide).
    bool MayViewKind(int32_t kind) const;
    // The group's restriction of defects alone (no right): false for a
    // deleted defect.
    bool PassesGroupRestriction(const CDefect& defect) const;
    // The check of one record under its kind code ('dfct', 'user', 'cust',
    // 'ugrp', 'scfg', 'task', 'dflt', 'rprt'; any other code: kSeen for a
    // record, kHidden for none).
    AXSight SightOf(int32_t kind, const CItemToTrack* record,
                    AXRecordAccess access = AXRecordAccess::kRead) const;
    bool Sees(int32_t kind, const CItemToTrack* record, AXRecordAccess access = AXRecordAccess::kRead) const {
        return SightOf(kind, record, access) == AXSight::kSeen;
    }
    // The cache's record of the kind and id when the viewer sees it; null
    // otherwise, with the reason in sight when given. Users and customers
    // share one cache list; another person of the other kind is kHidden (the
    // viewer's own record is seen under either code).
    CItemToTrack* Find(int32_t kind, int32_t id, AXRecordAccess access = AXRecordAccess::kRead,
                       AXSight* sight = nullptr) const;
    // Whether the check keeps any defect from the viewer (the view right
    // missing, own-records-only, or a forced filter).
    bool RestrictsDefects() const;
    // Whether the viewer's group hides the defect field (packed field id).
    bool IsDefectFieldHidden(int32_t field) const;
    // Whether the viewer has the right (every right without a rights object).
    bool HasRight(int32_t right) const;
    int32_t UserId() const { return m_viewer.userId; }

private:
    AXSight SharedRecordSight(int32_t owner, int16_t sharing, bool filter, const CReport* report,
                              AXRecordAccess access) const;

    CAmbrixDbCache& m_cache;
    CNVLookup* m_lookup;
    AXViewer m_viewer;
    bool m_customer = false;
    std::unique_ptr<CFilter> m_groupFilter;
};

// The view right of a record kind code (0 for filters, reports and other
// codes) and of a list or detail report's record type (0 for none).
int32_t ViewRightOfKind(int32_t kind);
int32_t ViewRightOfReportRecordType(int32_t recordType);
