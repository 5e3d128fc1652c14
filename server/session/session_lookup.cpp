// The user session's lookup and its ways into the project cache's lists.
#include "model/defect.h"
#include "model/field_value.h"
#include "model/record_kinds.h"
#include "server/cache/ambrix_db_cache.h"
#include "server/session/server_context.h"
#include "server/session/user_session.h"

namespace {

// "Currently Assigned To": hiding it also hides the assignees in the status text.
constexpr int32_t kAssignedToField = 101;
// Holding it, a user may enter events on defects assigned to anyone.
constexpr int32_t kRightEditAssignedToAnyone = 117;

// The one pick list that belongs to the session: GetCacheList reads it from the lookup, and
// RefreshLookup leaves its slot alone.
constexpr int32_t kLookupCodeStat = AXFourCC("stat");

}  // namespace

// The result is null both without a cache and when the cache is of another type, so callers test
// it before use.
CAmbrixDbCache* CAXUserSession::GetAmbrixDbCache() const {
    return dynamic_cast<CAmbrixDbCache*>(GetDbCache());
}

CAXDbOptions* CAXUserSession::GetDbOptions() const {
    CAmbrixDbCache* cache = GetAmbrixDbCache();
    return cache != nullptr ? &cache->GetOptions() : nullptr;
}

CItemToTrackList* CAXUserSession::GetCacheList(int32_t code) const {
    CAmbrixDbCache* cache = GetAmbrixDbCache();
    if (cache == nullptr) return nullptr;
    switch (code) {
        case kRecordKindDefect: return &cache->GetDefects();
        case kRecordKindUser:
        case kRecordKindCustomer: return &cache->GetUsers();
        case kRecordKindUserGroup: return &cache->GetUserGroups();
        case kRecordKindTestConfig: return &cache->GetTestConfigs();
        case kRecordKindDefectFilter: return &cache->GetFilters();
        case kRecordKindReport: return &cache->GetReports();
        case kRecordKindTask: return &cache->GetTasks();
        // Answered before the loop below, because kPickListCodes holds this code too and the loop
        // would ask the cache for it.
        case kLookupCodeStat: return m_lookup.GetPickList(kLookupCodeStat);
        default: break;
    }
    for (int32_t listCode : CAXLookup::kPickListCodes) {
        if (listCode != code) continue;
        CFieldItemNameList* list = nullptr;
        return cache->GetFieldItemList(list, code);
    }
    return nullptr;
}

CUser* CAXUserSession::GetUserRecord() const {
    CAmbrixDbCache* cache = GetAmbrixDbCache();
    // Record id 0 means the session has no user, so the list is not searched.
    if (cache == nullptr || GetUserRecordId() == 0) return nullptr;
    return static_cast<CUser*>(cache->GetUsers().FindById(GetUserRecordId()));
}

// The viewer is given the addresses of the session's own security objects, so it is meant for use
// while the session lives.
AXViewer CAXUserSession::GetViewer() const {
    return AXViewer{GetUserRecordId(), &m_security, &m_fieldSecurity, m_groupFilterId, m_groupOwnRecordsOnly};
}

// A missing cache, a failed read lock and a failed refresh all give kHidden, the value the search
// also starts from. The lock comes before the refresh, which reads the cache's lists, and the
// refresh before the search, which uses the lookup.
AXSight CAXUserSession::SightOfRecord(int32_t kind, int32_t id, AXRecordAccess access) {
    CAmbrixDbCache* cache = GetAmbrixDbCache();
    if (cache == nullptr) return AXSight::kHidden;
    CNVDbCacheLock read(cache);
    if (!read.ObtainReadLock() || !RefreshLookup(cache)) return AXSight::kHidden;
    AXSight sight = AXSight::kHidden;
    CAXRecordVisibility(*cache, &m_lookup, GetViewer()).Find(kind, id, access, &sight);
    return sight;
}

// Tells a record withheld from the user from one that is not there. Seen gives false and a missing
// right gives true; for the remaining sight the cache list decides: a record that is present and
// not deleted is withheld, while an unknown or deleted id gives false.
bool CAXUserSession::IsKeptFromSession(int32_t kind, int32_t id, AXRecordAccess access) {
    // A negative task id stands for the defect with the opposite id: task -42 is judged by defect
    // 42. Here anything but kSeen counts as withheld, without the later look into the list.
    if (kind == kRecordKindTask && id < 0) return SightOfRecord(kRecordKindDefect, -id) != AXSight::kSeen;
    const AXSight sight = SightOfRecord(kind, id, access);
    if (sight == AXSight::kSeen) return false;
    if (sight == AXSight::kNoRight) return true;
    CAmbrixDbCache* cache = GetAmbrixDbCache();
    if (cache == nullptr) return false;
    CNVDbCacheLock read(cache);
    // When the lock fails the record's presence cannot be checked, so it is reported as withheld.
    if (!read.ObtainReadLock()) return true;
    CItemToTrackList* list = GetCacheList(kind);
    const CItemToTrack* record = list != nullptr ? list->FindById(id) : nullptr;
    return record != nullptr && !record->IsDeleted();
}

bool CAXUserSession::RefreshLookup(CAmbrixDbCache* cache) {
    if (cache == nullptr) return false;
    // Every list is the cache's own: Set(..., false) leaves them unowned, so
    // the session never deletes what the cache keeps.
    m_lookup.m_users.Set(&cache->GetUsers(), false);
    // Other users' passwords stay on the server; the client gets markers.
    m_lookup.SetSecretsReader(GetUserRecordId());
    m_lookup.m_groups.Set(&cache->GetUserGroups(), false);
    m_lookup.m_testConfigs.Set(&cache->GetTestConfigs(), false);
    m_lookup.m_filters.Set(&cache->GetFilters(), false);
    // Slot i of m_pickLists belongs to code i of kPickListCodes, so both must keep the same order.
    for (int32_t i = 0; i < CAXLookup::kPickListCount; ++i) {
        const int32_t code = CAXLookup::kPickListCodes[i];
        // The state list is the session's own.
        if (code == kLookupCodeStat) continue;
        CFieldItemNameList* list = nullptr;
        m_lookup.m_pickLists[i].Set(cache->GetFieldItemList(list, code), false);
    }
    m_lookup.m_workflow = &cache->GetWorkflow();
    m_lookup.m_displayNames.Set(&cache->GetFieldDisplayNames(), false);
    m_lookup.m_fieldDefinitions.Set(&cache->GetFieldDefinitions(), false);
    m_lookup.m_relationships.Set(&cache->GetFieldRelationships(), false);
    m_lookup.m_detailSheets.Set(cache->GetStyleSheets(1), false);
    m_lookup.m_distribSheets.Set(cache->GetStyleSheets(2), false);
    m_lookup.m_listSheets.Set(cache->GetStyleSheets(3), false);
    m_lookup.m_trendSheets.Set(cache->GetStyleSheets(4), false);
    m_lookup.m_emailTemplates.Set(&cache->GetEmailTemplates(), false);

    // These settings are copied, so a later change to the display settings reaches the lookup only
    // with the next refresh.
    m_lookup.m_nameOrder = m_displaySettings.nameOrder;
    m_lookup.m_timeZoneMode = m_displaySettings.m_timeZoneOption;
    m_lookup.m_timeOffset = m_displaySettings.m_timeZoneOffset;

    m_lookup.m_showAssigneesWithState =
        IsFieldHidden(kAssignedToField) ? 0 : m_displaySettings.statusWithAssignment;
    // Both flags are cleared again when the call fails, so a value written before the failure is
    // not used.
    bool smtp = false;
    bool mapi = false;
    if (m_serverContext == nullptr || !m_serverContext->GetMailMethods(&smtp, &mapi)) smtp = mapi = false;
    m_lookup.m_smtpConfigured = smtp ? 1 : 0;
    m_lookup.m_mapiConfigured = mapi ? 1 : 0;
    m_lookup.m_naturalVersionOrder = cache->GetOptions().m_advancedVersionSort;
    return true;
}

bool CAXUserSession::CanApplyEvent(int32_t eventId, const CDefect& defect) const {
    // Without a restriction list no event may be entered.
    if (!IsEventNotRestricted(eventId)) return false;
    CAmbrixDbCache* cache = GetAmbrixDbCache();
    if (cache == nullptr) return false;
    // A view flag of 1 counts as an assignment, both for the workflow check and for the final
    // test.
    const bool assigned = defect.IsUserAssigned(GetUserRecordId()) || defect.m_viewFlag == 1;
    if (!cache->GetWorkflow().IsEventAllowed(eventId, defect.m_stateId, assigned)) return false;
    // Right 117 replaces only the assignment; it does not lift an event restriction or a refusal
    // by the workflow.
    return assigned || HasSecurityRight(kRightEditAssignedToAnyone);
}
