// The user session's share of change notifications: queueing them from any
// thread, filtering them for the client at the start of each request (desktop
// kinds) or handing them to the web list code (web sessions), the lookup
// change set, and the two fetch requests 68 and 56.
#include "messages/ax_session_messages.h"
#include "foundation/protocol/ax_request.h"
#include "foundation/values/ax_req_buffer.h"
#include "model/filter.h"
#include "model/filter_list.h"
#include "model/group.h"
#include "model/lookup.h"
#include "model/report.h"
#include "model/task.h"
#include "model/test_config.h"
#include "model/user.h"
#include "server/cache/ambrix_db_cache.h"
#include "server/cache/cache_locks.h"
#include "server/runtime/error_log.h"
#include "server/session/user_session.h"

namespace {

// How long the session's notification mutex is waited for to deliver.
constexpr uint32_t kDeliverWaitMs = 10000;

constexpr int32_t Code(const char (&c)[5]) {
    return AXFourCC(c);
}

// The change-set bits a notification code sets.
int32_t LookupBitsOf(int32_t code) {
    struct Entry {
        int32_t code;
        int32_t bits;
    };
    static const Entry kTable[] = {
        {Code("scfb"), kLookupTestConfigs},
        {Code("ugrb"), kLookupGroups},
        {Code("user"), kLookupUsers},
        {Code("cust"), kLookupUsers},
        {Code("fltb"), kLookupFilters},
        {Code("type"), kLookupType},
        {Code("reso"), kLookupReso},
        {Code("prio"), kLookupPrio},
        {Code("prod"), kLookupProd},
        {Code("rpro"), kLookupRpro},
        {Code("comp"), kLookupComp},
        {Code("sevr"), kLookupSevr},
        {Code("usta"), kLookupUsta},
        {Code("stat"), kLookupStat},
        {Code("fdef"), kLookupFieldDefinitions},
        {Code("vrsn"), kLookupVrsn},
        {Code("fldr"), kLookupRelationships},
        {Code("fres"), kLookupFres},
        {Code("srvo"), kLookupProjectFlags},
        {Code("fldn"), kLookupDisplayNames},
        // A detail style sheet change touches every report kind's list; each
        // narrower code the kinds after it.
        {Code("styd"), kLookupDetailSheets | kLookupTrendSheets | kLookupDistribSheets | kLookupListSheets},
        {Code("styt"), kLookupTrendSheets | kLookupDistribSheets | kLookupListSheets},
        {Code("styb"), kLookupDistribSheets | kLookupListSheets},
        {Code("styl"), kLookupListSheets},
        {Code("etmp"), kLookupEmailTemplates},
    };
    for (const Entry& e : kTable)
        if (e.code == code) return e.bits;
    return 0;
}

// A copy of the notification, owned by the caller.
CChangeNotification* Copy(const CChangeNotification& n) {
    return new CChangeNotification(n.m_recordId, n.m_recordKind, n.m_changeType);
}

}  // namespace

void CAXUserSession::HandleChangeNotification(const CChangeNotification& notification) {
    try {
        std::lock_guard hold(m_incomingMutex);
        m_incomingNotifications->AddMerged(Copy(notification));
    } catch (...) {
        LogMessage(kLogError, "An unexpected error occurred in CAXUserSession::HandleChangeNotification()");
    }
}

void CAXUserSession::HandleChangeNotifications(const CChangeNotificationList& list) {
    try {
        std::lock_guard hold(m_incomingMutex);
        for (int32_t i = 1; i <= list.GetCount(); ++i)
            if (const CChangeNotification* n = list.GetItem(i)) m_incomingNotifications->AddMerged(Copy(*n));
    } catch (...) {
        LogMessage(kLogError, "An unexpected error occurred in CAXUserSession::HandleChangeNotifications()");
    }
}

std::unique_ptr<CChangeNotificationList> CAXUserSession::TakeIncomingNotifications() {
    auto taken = std::make_unique<CChangeNotificationList>();
    std::lock_guard hold(m_incomingMutex);
    taken.swap(m_incomingNotifications);
    return taken;
}

bool CAXUserSession::ProcessQueuedNotifications() {
    if (IsBugSubmissionSession() || HasFlag(kFlagSoap)) return true;
    CAXMutexMgr hold(&m_notificationMutex);
    if (!hold.GetLock(kDeliverWaitMs)) return false;
    if (HasFlag(kFlagWeb))
        ProcessChangeNotificationsForWebSession();
    else
        ProcessChangeNotificationsForNonWebSession();
    return true;
}

void CAXUserSession::ProcessChangeNotificationsForNonWebSession() {
    try {
        CAXMutexMgr hold(&m_notificationMutex);
        if (!hold.GetLock(kDeliverWaitMs)) return;
        const std::unique_ptr<CChangeNotificationList> incoming = TakeIncomingNotifications();
        // One read lock for the whole burst: each save sends several
        // notices, and a lock taken for each would wait for each write.
        CNVDbCacheLock read(GetAmbrixDbCache());
        for (int32_t i = 1; i <= incoming->GetCount(); ++i) {
            const CChangeNotification* n = incoming->GetItem(i);
            if (n == nullptr) continue;
            if (AddToLookupChanges(*n, read)) SetFlags(kFlagLookupsChanged);
            if (!PassesToClient(*n, read)) continue;
            if (!m_pendingNotifications) m_pendingNotifications = std::make_unique<CChangeNotificationList>();
            m_pendingNotifications->AddMerged(Copy(*n));
            SetFlags(kFlagChangesWaiting);
        }
    } catch (...) {
        LogMessage(
            kLogError,
            "An unexpected error occurred in CAXUserSession::ProcessChangeNotificationsForNonWebSession()");
    }
}

void CAXUserSession::ProcessChangeNotificationsForWebSession() {
    try {
        CAXMutexMgr hold(&m_notificationMutex);
        if (!hold.GetLock(kDeliverWaitMs)) return;
        // A web client fetches nothing: the lists a change makes stale are
        // dropped, and its next list request rebuilds them.
        const std::unique_ptr<CChangeNotificationList> incoming = TakeIncomingNotifications();
        for (int32_t i = 1; i <= incoming->GetCount(); ++i)
            if (const CChangeNotification* n = incoming->GetItem(i)) GetRecordLists().ApplyWebChangeNotification(*n);
    } catch (...) {
        LogMessage(
            kLogError,
            "An unexpected error occurred in CAXUserSession::ProcessChangeNotificationsForWebSession()");
    }
}

bool CAXUserSession::PassesToClient(const CChangeNotification& n, CNVDbCacheLock& lock) const {
    const int32_t code = n.m_recordKind;
    if (n.m_changeType == 7) return n.m_recordId == GetUserRecordId();
    const bool record = code == Code("dfct") || code == Code("cust") || code == Code("user") ||
                        code == Code("ugrp") || code == Code("scfg") || code == Code("rprt") ||
                        code == Code("dflt") || code == Code("task");
    // A released lock (6) of anything but a record goes to every session.
    if (n.m_changeType == 6 && !record) return true;
    if (!record) return code == Code("dbop");
    const bool toldOfRecord = n.m_changeType == 1 || n.m_changeType == 2 || n.m_changeType == 6;
    if (code == Code("dfct") && !toldOfRecord && n.m_changeType != 3) return false;
    // A deletion names a record that is gone: the client drops its copy.
    if (!toldOfRecord) return true;
    // A record added, changed or released from its lock is told only to a
    // session that sees it (the one record check; filters and reports by
    // their sharing, tasks by their assignee).
    const bool shared = code == Code("rprt") || code == Code("dflt");
    CAmbrixDbCache* cache = GetAmbrixDbCache();
    // A session without a project reads no record the notice could tell of.
    if (cache == nullptr) return !shared && code != Code("task");
    if (lock.GetLockedCache() != cache || !lock.ObtainReadLock()) return false;
    const CAXRecordVisibility visibility(*cache, &cache->GetLookup(), GetViewer());
    const CItemToTrack* found =
        visibility.Find(code, n.m_recordId, shared ? AXRecordAccess::kList : AXRecordAccess::kRead);
    if (code == Code("task")) {
        const auto* task = dynamic_cast<const CTask*>(found);
        return task != nullptr && task->GetAssignee() == GetUserRecordId();
    }
    return found != nullptr;
}

bool CAXUserSession::AddToLookupChanges(const CChangeNotification& n, CNVDbCacheLock& lock) {
    const int32_t bits = LookupBitsOf(n.m_recordKind);
    if (bits == 0) return false;
    const bool deleted = n.m_changeType == 3;
    // The record-base parts collect one base record per notification: a
    // copy of the cache's record, or for a deletion just its id.
    CItemToTrack* record = nullptr;
    if (bits & (kLookupTestConfigs | kLookupGroups | kLookupUsers | kLookupFilters)) {
        if (deleted) {
            if (bits & kLookupTestConfigs) record = new CSystemBase();
            if (bits & kLookupGroups) record = new CUserGroupBase();
            if (bits & kLookupUsers) record = new CUser();
            if (bits & kLookupFilters) record = new CFilterBase();
            record->m_recordId = n.m_recordId;
            record->SetDeleted(true);
        } else {
            CAmbrixDbCache* cache = GetAmbrixDbCache();
            if (cache == nullptr || lock.GetLockedCache() != cache || !lock.ObtainReadLock()) return false;
            CItemToTrackList* source = nullptr;
            if (bits & kLookupTestConfigs) source = &cache->GetTestConfigs();
            if (bits & kLookupGroups) source = &cache->GetUserGroups();
            if (bits & kLookupUsers) source = &cache->GetUsers();
            if (bits & kLookupFilters) source = &cache->GetFilters();
            const CItemToTrack* found = source->FindById(n.m_recordId);
            // A record that is gone again says nothing new.
            if (found == nullptr) return false;
            record = found->Clone();
        }
    }
    if (!m_lookupChanges) m_lookupChanges = std::make_unique<CAXLookup>();
    CAXLookup& changes = *m_lookupChanges;
    changes.m_contentsMask |= bits;
    if (record != nullptr) {
        CItemToTrackList* list = nullptr;
        if (bits & kLookupTestConfigs) {
            if (!changes.m_testConfigs.list) changes.m_testConfigs.Set(new CSystemBaseList(), true);
            list = changes.m_testConfigs.list;
        } else if (bits & kLookupGroups) {
            if (!changes.m_groups.list) changes.m_groups.Set(new CUserGroupBaseList(), true);
            list = changes.m_groups.list;
        } else if (bits & kLookupUsers) {
            if (!changes.m_users.list) changes.m_users.Set(new CUserList(), true);
            list = changes.m_users.list;
        } else {
            if (!changes.m_filters.list) changes.m_filters.Set(new CFilterBaseList(0, 0), true);
            list = changes.m_filters.list;
        }
        if (!list->AppendIfNotNull(record)) delete record;
    }
    return true;
}

std::unique_ptr<CAXLookup> CAXUserSession::TakeLookupChanges() {
    ClearFlags(kFlagLookupsChanged);
    return std::move(m_lookupChanges);
}

std::unique_ptr<CChangeNotificationList> CAXUserSession::TakePendingNotifications() {
    ClearFlags(kFlagChangesWaiting);
    return std::move(m_pendingNotifications);
}
