/*
 * Decides what one viewer may do with a cached record, and answers with the record or the reason
 * it is withheld. The constructor works out once whether the viewer is a customer and prepares a
 * private copy of the group's forced filter. Find picks the cache list for a kind and hands the
 * record to SightOf, which confirms the record's type before it weighs rights, the defect
 * restriction or the sharing rules. The right checks end in HasRight, so a viewer without a rights
 * object passes them.
 */
#include "server/cache/record_visibility.h"

#include "model/defect.h"
#include "model/field_security.h"
#include "model/filter.h"
#include "model/group.h"
#include "model/record_kinds.h"
#include "model/report.h"
#include "model/session_rights.h"
#include "model/task.h"
#include "model/test_config.h"
#include "model/user.h"
#include "server/cache/ambrix_db_cache.h"

int32_t ViewRightOfKind(int32_t kind) {
    switch (kind) {
        case kRecordKindDefect: return 2;
        case kRecordKindUser: return 6;
        case kRecordKindCustomer: return 57;
        case kRecordKindUserGroup: return 10;
        case kRecordKindTestConfig: return 15;
        case kRecordKindTask: return 43;
        default: return 0;
    }
}

// Carries the same right numbers as ViewRightOfKind under the report's own type codes, so a number
// changed in one switch has to change in the other.
int32_t ViewRightOfReportRecordType(int32_t recordType) {
    switch (recordType) {
        case kReportRecordDefect: return 2;
        case kReportRecordUser: return 6;
        case kReportRecordUserGroup: return 10;
        case kReportRecordTestConfig: return 15;
        case kReportRecordCustomer: return 57;
        case kReportRecordTask: return 43;
        default: return 0;
    }
}

CAXRecordVisibility::CAXRecordVisibility(CAmbrixDbCache& cache, CNVLookup* lookup, const AXViewer& viewer)
    : m_cache(cache), m_lookup(lookup), m_viewer(viewer) {
    // Users and customers are in one list, so this finds either; a viewer with no record there
    // keeps m_customer false and counts as a user.
    if (const auto* self = dynamic_cast<const CUser*>(cache.GetUsers().FindById(viewer.userId)))
        m_customer = self->IsCustomer != 0;
    if (viewer.groupFilterId == 0) return;
    const auto* saved = dynamic_cast<const CFilter*>(cache.GetFilters().FindById(viewer.groupFilterId));
    if (saved == nullptr || saved->IsDeleted()) return;
    // The restriction tree is built on a clone, which leaves the cache's shared record unchanged.
    m_groupFilter.reset(saved->Clone());
    if (m_groupFilter) m_groupFilter->BuildRestrictionTree(true);
}

// Defined here because the header only forward-declares CFilter, and deleting it through
// unique_ptr needs the complete type.
CAXRecordVisibility::~CAXRecordVisibility() = default;

bool CAXRecordVisibility::HasRight(int32_t right) const {
    // Right 0 stands for "none needed", which is what the two mapping functions return for codes
    // they don't list.
    return right == 0 || m_viewer.rights == nullptr || m_viewer.rights->HasRight(right);
}

bool CAXRecordVisibility::MayViewKind(int32_t kind) const {
    return HasRight(ViewRightOfKind(kind));
}

bool CAXRecordVisibility::PassesGroupRestriction(const CDefect& defect) const {
    if (defect.IsDeleted()) return false;
    if (m_viewer.ownRecordsOnly && !defect.HasReportedByUser(m_viewer.userId)) return false;
    // Both restrictions apply together: with own-records-only set, a defect the filter matches
    // must still have been reported by the viewer.
    return !m_groupFilter || m_groupFilter->IsMatch(&defect, m_viewer.userId, m_lookup);
}

bool CAXRecordVisibility::RestrictsDefects() const {
    return !MayViewKind(kRecordKindDefect) || m_viewer.ownRecordsOnly || m_groupFilter != nullptr;
}

bool CAXRecordVisibility::IsDefectFieldHidden(int32_t field) const {
    return m_viewer.fieldSecurity != nullptr && m_viewer.fieldSecurity->IsFieldHidden(field);
}

AXSight CAXRecordVisibility::SharedRecordSight(int32_t owner, int16_t sharing, bool filter,
                                               const CReport* report, AXRecordAccess access) const {
    const bool own = owner == m_viewer.userId;
    // A sharing value that fits none of these tests leaves the record to its owner alone.
    const bool shared = own || sharing == kFilterShared ||
                        (sharing == kReportSharedWithUsers && !m_customer) ||
                        (sharing == kReportSharedWithCustomers && m_customer);
    if (!shared) return AXSight::kNoRight;
    // Lists stop here, before any right is checked, so a shared filter still gets its row when the
    // viewer lacks right 19 to read it.
    if (access == AXRecordAccess::kList) return AXSight::kSeen;
    const bool edit = access == AXRecordAccess::kEdit;
    // Exactly one right is picked: editing another's filter gives filter true, own false, edit
    // true, hence 20. The read right 19 is not asked for as well.
    const int32_t right =
        filter ? (own ? (edit ? 84 : 83) : (edit ? 20 : 19)) : (own ? (edit ? 89 : 88) : (edit ? 24 : 23));
    if (!HasRight(right)) return AXSight::kNoRight;
    if (report != nullptr) {
        // Stays -1 for a report that is neither a detail nor a list report, which skips the check
        // of the listed kind below.
        int32_t recordType = -1;
        if (const auto* detail = dynamic_cast<const CDetailReport*>(report))
            recordType = detail->m_recordType;
        else if (const auto* list = dynamic_cast<const CListReport*>(report))
            recordType = list->m_recordType;
        if (recordType >= 0 && !HasRight(ViewRightOfReportRecordType(recordType))) return AXSight::kNoRight;
    }
    return AXSight::kSeen;
}

AXSight CAXRecordVisibility::SightOf(int32_t kind, const CItemToTrack* record, AXRecordAccess access) const {
    if (record == nullptr || record->IsDeleted()) return AXSight::kHidden;
    switch (kind) {
        case kRecordKindUser:
        case kRecordKindCustomer: {
            const auto* person = dynamic_cast<const CUser*>(record);
            // A record of the wrong type is hidden before rights are looked at, so the answer is
            // kHidden even when the kind's right is missing too.
            if (person == nullptr) return AXSight::kHidden;
            // The own record under either code (a customer's preferences are a user's).
            if (person->GetRecordId() == m_viewer.userId) return AXSight::kSeen;
            // Customer 21 asked for as a user compares true with false and is hidden. The
            // own-record test has to come first, or a customer could not reach their own record
            // under the user code.
            if ((person->IsCustomer != 0) != (kind == kRecordKindCustomer)) return AXSight::kHidden;
            return MayViewKind(kind) ? AXSight::kSeen : AXSight::kNoRight;
        }
        case kRecordKindDefect: {
            const auto* defect = dynamic_cast<const CDefect*>(record);
            if (defect == nullptr) return AXSight::kHidden;
            // The right comes before the group's restriction, so without it the answer is kNoRight
            // for restricted and unrestricted defects alike.
            if (!MayViewKind(kind)) return AXSight::kNoRight;
            return PassesGroupRestriction(*defect) ? AXSight::kSeen : AXSight::kHidden;
        }
        case kRecordKindUserGroup:
            if (dynamic_cast<const CUserGroup*>(record) == nullptr) return AXSight::kHidden;
            return MayViewKind(kind) ? AXSight::kSeen : AXSight::kNoRight;
        case kRecordKindTestConfig:
            if (dynamic_cast<const CSystem*>(record) == nullptr) return AXSight::kHidden;
            return MayViewKind(kind) ? AXSight::kSeen : AXSight::kNoRight;
        case kRecordKindTask:
            if (dynamic_cast<const CTask*>(record) == nullptr) return AXSight::kHidden;
            return MayViewKind(kind) ? AXSight::kSeen : AXSight::kNoRight;
        case kRecordKindDefectFilter: {
            const auto* filter = dynamic_cast<const CFilterBase*>(record);
            if (filter == nullptr) return AXSight::kHidden;
            return SharedRecordSight(filter->m_owner, filter->m_accessStatus, true, nullptr, access);
        }
        case kRecordKindReport: {
            const auto* report = dynamic_cast<const CReport*>(record);
            if (report == nullptr) return AXSight::kHidden;
            return SharedRecordSight(report->m_owner, report->m_accessStatus, false, report, access);
        }
        default: return AXSight::kSeen;
    }
}

CItemToTrack* CAXRecordVisibility::Find(int32_t kind, int32_t id, AXRecordAccess access,
                                        AXSight* sight) const {
    CItemToTrackList* list = nullptr;
    switch (kind) {
        case kRecordKindDefect: list = &m_cache.GetDefects(); break;
        case kRecordKindUser:
        case kRecordKindCustomer: list = &m_cache.GetUsers(); break;
        case kRecordKindUserGroup: list = &m_cache.GetUserGroups(); break;
        case kRecordKindTestConfig: list = &m_cache.GetTestConfigs(); break;
        case kRecordKindTask: list = &m_cache.GetTasks(); break;
        case kRecordKindDefectFilter: list = &m_cache.GetFilters(); break;
        case kRecordKindReport: list = &m_cache.GetReports(); break;
        default: break;
    }
    // Id -1 is never looked up; the null record then makes SightOf answer kHidden.
    CItemToTrack* record = list != nullptr && id != -1 ? list->FindById(id) : nullptr;
    // A kind without a list is kHidden here, although SightOf alone would answer kSeen for a live
    // record of such a kind.
    const AXSight found = list != nullptr ? SightOf(kind, record, access) : AXSight::kHidden;
    if (sight != nullptr) *sight = found;
    return found == AXSight::kSeen ? record : nullptr;
}
