/*
 * Serves the two ends of one value-list edit: a fetch that locks the list and sends it with a
 * stamp, and a save that brings a whole list and a stamp back. Both pass the same gate,
 * CacheForList, before they touch a lock. The state that joins them is kept in the cache: a record
 * lock keyed by 1 and the list code, and a database lock keyed by session. A fetch that cannot
 * send the list undoes its locks; otherwise they outlive the request.
 */
#include "server/session/value_list_handlers.h"

#include "messages/ax_value_list_messages.h"
#include "model/field_item_name.h"
#include "model/record_lock.h"
#include "server/cache/ambrix_db_cache.h"
#include "server/session/config_handler_util.h"
#include "server/session/handler_frame.h"
#include "server/session/user_session.h"
#include "server/session/user_session_mgr.h"

using namespace handler_frame;

namespace {

constexpr int32_t kVersions = AXFourCC("vrsn");
// Setup Project Fields, and Setup Versions for the versions list.
constexpr int32_t kRightSetupFields = 29;
constexpr int32_t kRightSetupVersions = 93;

bool IsEditableListCode(int32_t code) {
    static constexpr int32_t kCodes[] = {AXFourCC("comp"), AXFourCC("fres"), AXFourCC("prio"),
                                         AXFourCC("prod"), AXFourCC("reso"), AXFourCC("rpro"),
                                         AXFourCC("sevr"), AXFourCC("stat"), AXFourCC("type"),
                                         AXFourCC("usta"), kVersions};
    for (int32_t c : kCodes)
        if (c == code) return true;
    return false;
}

// The checks both list requests make: a code of an editable list (status 11
// otherwise), the right to edit that list (5) and the session's cache (the
// database error). The cache, or null with the status set.
CAmbrixDbCache* CacheForList(CAXUserSession& session, int32_t code, CAXRequestResponse& response) {
    // The code is checked before the right because it decides which right is asked for: vrsn needs
    // 93, the other ten codes need 29. A code such as user thus gives 11 even to a session that
    // lacks both rights.
    if (!IsEditableListCode(code)) {
        response.SetStatus(kStatusInvalid);
        return nullptr;
    }
    if (!session.HasSecurityRight(code == kVersions ? kRightSetupVersions : kRightSetupFields)) {
        response.SetStatus(CAXUserSession::kStatusInsufficientRights);
        return nullptr;
    }
    CAmbrixDbCache* cache = session.GetAmbrixDbCache();
    if (cache == nullptr) response.SetStatus(CAXUserSession::kStatusDatabaseError);
    return cache;
}

}  // namespace

// ====================================================================== 65

std::unique_ptr<CAXRequestResponse> HandleGetFieldItemNameEditObjListRequest(CAXUserSession& session,
                                                                             CAXRequest& request) {
    const auto& in = static_cast<const CAXRequestGetFieldItemNameEditObjList&>(request);
    return Run<CAXRequestGetFieldItemNameEditObjListResp>(
        "HandleGetFieldItemNameEditObjListRequest", nullptr, session, request,
        [&](CAXRequestGetFieldItemNameEditObjListResp& response) {
            const int32_t code = in.m_listCode;
            CAmbrixDbCache* cache = CacheForList(session, code, response);
            if (cache == nullptr) return;
            session.ReleaseCacheReadLock();
            const int32_t sessionId = session.GetSessionId();
            CRecordLock* holder = nullptr;
            // Failure takes two forms: another holder's lock goes back in m_lock, while with no
            // holder, as for stat in the tests, the answer has neither list nor lock. Neither form
            // sets an error status here.
            if (!cache->ObtainRecordLock(1, code, session.GetUserRecordId(), sessionId, &holder)) {
                if (holder != nullptr) Own(response.m_lock, holder);
            } else {
                bool exclusive = false;
                auto* mgr = dynamic_cast<CAXUserSessionMgr*>(session.GetSessionRegistry());
                // A count of one means that no other session uses this database. A registry of
                // another class gives a null mgr, and the list is then treated as shared.
                if (mgr != nullptr && mgr->GetCountOfSessionsUsingDB(session.GetDatabaseId()) == 1) {
                    cache->SetDatabaseLockRecord(sessionId, session.GetUserRecordId());
                    exclusive = true;
                }
                // Taken before the list is built: a change between the two would leave an old
                // stamp on newer values, which a later comparison can notice, and not a new stamp
                // on old values.
                response.m_stamp = config_handlers::StampOf(*cache, code);
                auto list = std::make_unique<CFieldItemNameEditObjList>(code, 0);
                CFieldItemNameList* kept = nullptr;
                // kept just shows that the cache has the list; the values sent come from
                // BuildFieldItemEditObjList, which is also told whether the session is alone.
                if (cache->GetFieldItemList(kept, code) != nullptr &&
                    cache->BuildFieldItemEditObjList(*list, code, exclusive)) {
                    response.m_onlySession = exclusive ? 1 : 0;
                    Own(response.m_valueList.list, list.release());
                } else {
                    // A list the cache cannot give keeps no lock behind.
                    cache->ReleaseRecordLock(1, code, sessionId);
                    // With a second session exclusive is false, and the record lock was all there
                    // was to undo.
                    if (exclusive) cache->ReleaseDatabaseLockRecordForSession(sessionId);
                }
            }
            response.PrepareForSend();
            session.ApplyChangeFlags(response);
        });
}

// ====================================================================== 66

std::unique_ptr<CAXRequestResponse> HandleSaveFieldItemNameEditObjListRequest(CAXUserSession& session,
                                                                              CAXRequest& request) {
    const auto& in = static_cast<const CAXRequestSaveFieldItemNameEditObjList&>(request);
    return Run<CAXRequestResponse>(
        "HandleSaveFieldItemNameEditObjListRequest", nullptr, session, request,
        [&](CAXRequestResponse& response) {
            const CFieldItemNameEditObjList* list = in.m_valueList.list.object;
            // Must come before the gate, which needs the code stored in the list itself.
            if (list == nullptr) {
                response.SetStatus(kStatusInvalid);
                return;
            }
            CAmbrixDbCache* cache = CacheForList(session, list->m_recordKind, response);
            if (cache == nullptr) return;
            // A refusal returns here without releasing any edit lock.
            if (!config_handlers::SaveMayReplace(session, *cache, response, list->m_recordKind, in.m_stamp,
                                                 "the values of this list"))
                return;
            session.ReleaseCacheReadLock();
            // A failed save keeps the database lock, so the session does not lose its exclusive
            // edit along with the error.
            if (ReportSaveResult(session, response, cache->SaveFieldItemList(*list, session.GetSessionId())))
                cache->ReleaseDatabaseLockRecordForSession(session.GetSessionId());
            session.ProcessQueuedNotifications();
        });
}

// The handlers use static_cast on the request, so each type must be registered with the handler
// written for its class.
void RegisterValueListHandlers() {
    CAXUserSession::RegisterHandler(kAXTypeGetFieldItemNameEditObjList,
                                    HandleGetFieldItemNameEditObjListRequest);
    CAXUserSession::RegisterHandler(kAXTypeSaveFieldItemNameEditObjList,
                                    HandleSaveFieldItemNameEditObjListRequest);
}
