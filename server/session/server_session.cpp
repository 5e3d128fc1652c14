#include "server/session/server_session.h"

#include <cstdio>

#include "foundation/protocol/ax_connection_messages.h"
#include "foundation/protocol/ax_request.h"
#include "messages/ax_defect_messages.h"
#include "messages/directory/ds_messages.h"
#include "model/defect.h"
#include "model/group.h"
#include "model/record_kinds.h"
#include "model/reported_by.h"
#include "model/user.h"
#include "server/cache/ambrix_db_cache.h"
#include "server/cache/cache_locks.h"
#include "server/directory/directory_connection.h"
#include "server/runtime/error_log.h"
#include "server/session/server_context.h"

namespace {

constexpr char kUnhandled[] = "Unhandled Request!.";
constexpr char kLogUser[] = "SCM Server";
constexpr int32_t kNotSetKey = 24710;

std::string FormatAddress(const char* format, const std::string& address) {
    char text[512];
    std::snprintf(text, sizeof text, format, address.c_str());
    return text;
}

template <class T>
std::unique_ptr<T> Begin(const CAXRequest& request) {
    auto response = std::make_unique<T>();
    response->CopyHeaderFrom(request);
    response->SetStatus(0);
    return response;
}

std::unique_ptr<CAXRequestResponse> Failed(const CAXRequest& request, uint8_t status, const char* text) {
    auto response = Begin<CAXRequestResponse>(request);
    response->SetStatus(status);
    if (text != nullptr) response->SetMessageText(text);
    return response;
}

// The text of a pick-list value, or the project's "<not set>".
std::string ValueText(CAmbrixDbCache& cache, int32_t listCode, int32_t id) {
    CAXString text = PickListItemName(&cache.GetLookup(), listCode, id);
    if (!text.IsEmpty()) return text.GetCString();
    const CAXString* notSet = cache.GetFieldDisplayNames().FindText(kNotSetKey);
    return notSet != nullptr && !notSet->IsEmpty() ? notSet->GetCString() : "<not set>";
}

}  // namespace

CAXServerSession::CAXServerSession(CAXServerContext& context, ax::platform::Clock* clock)
    : CAXSession(clock), m_context(context) {
    SetFlags(kFlagServerSession);
    SetUserName("Server Session Not Logged In");
    // Nothing is granted before the log-on.
    m_rights.SetDeniedRights(nullptr);
}

CAXServerSession::~CAXServerSession() {
    try {
        ReleaseSessionLocks();
    } catch (...) {}
}

CAmbrixDbCache* CAXServerSession::Cache() {
    return m_databaseId != 0 ? m_context.GetProjectCache(m_databaseId) : nullptr;
}

void CAXServerSession::CreateCacheReadLock() {
    m_cacheReadLock = std::make_unique<CNVDbCacheLock>(Cache());
}

bool CAXServerSession::ReleaseCacheReadLock() {
    if (m_cacheReadLock) m_cacheReadLock->ReleaseAll();
    m_cacheReadLock.reset();
    return true;
}

void CAXServerSession::ReleaseSessionLocks() {
    ReleaseDefectLocks(std::vector<int32_t>(m_lockedDefects));
}

bool CAXServerSession::LockDefects(const std::vector<int32_t>& ids) {
    CAmbrixDbCache* cache = Cache();
    if (cache == nullptr) return false;
    for (int32_t id : ids) {
        if (cache->IsRecordLockHeld(id, kRecordKindDefect, GetSessionId())) continue;
        if (!cache->ObtainRecordLock(id, kRecordKindDefect, GetUserRecordId(), GetSessionId(), nullptr)) return false;
        m_lockedDefects.push_back(id);
    }
    return true;
}

void CAXServerSession::ReleaseDefectLocks(const std::vector<int32_t>& ids) {
    CAmbrixDbCache* cache = Cache();
    for (int32_t id : ids) {
        if (cache != nullptr) cache->ReleaseRecordLock(id, kRecordKindDefect, GetSessionId());
        std::erase(m_lockedDefects, id);
    }
}

void CAXServerSession::UpdateRights() {
    m_rights.SetDeniedRights(nullptr);
    CAmbrixDbCache* cache = Cache();
    if (cache == nullptr || GetUserRecordId() == 0) return;
    CNVDbCacheLock lock(cache);
    if (!lock.ObtainReadLock()) return;
    const CUser* user = nullptr;
    for (int32_t i = 1; i <= cache->GetUsers().GetCount(); ++i) {
        const CUser* candidate = cache->GetUsers().GetUser(i);
        if (candidate != nullptr && candidate->m_recordId == GetUserRecordId()) user = candidate;
    }
    if (user == nullptr) return;
    const auto* group = dynamic_cast<const CUserGroup*>(cache->GetUserGroups().FindById(user->idUsrGroup));
    if (group != nullptr) m_rights.SetDeniedRights(&group->GetCommDenied());
}

void CAXServerSession::LogLogonFailure(const char* format, int32_t databaseId) {
    LogMessageForDatabase(kLogActivity, FormatAddress(format, GetClientAddress()), 0, databaseId, kLogUser);
}

std::unique_ptr<CAXRequestResponse> CAXServerSession::HandleRequest(CAXRequest& request) {
    TouchLastRequest();
    std::unique_ptr<CAXRequestResponse> response;
    try {
        response = Dispatch(request);
        if (!response) response = Failed(request, 16, kUnhandled);
    } catch (...) {
        LogMessage(kLogError, "An exception occurred in CAXServerSession::HandleRequest", request.GetType(), "",
                   GetUserName());
        response = Failed(request, 16, "Exception Occurred While Processing Request");
    }
    ReleaseCacheReadLock();
    return response;
}

std::unique_ptr<CAXRequestResponse> CAXServerSession::Dispatch(CAXRequest& request) {
    switch (request.GetType()) {
        case kAXTypeHandshake: return Begin<CAXRequestResponse>(request);
        case kAXTypeServerLogon: return HandleLogon(request);
        case kAXTypeServerFetchLimitedDefectDataByAssignment:
            return IsLoggedOn() ? HandleDefectsByAssignment(request) : Failed(request, 17, nullptr);
        default: return nullptr;
    }
}

std::unique_ptr<CAXRequestResponse> CAXServerSession::HandleLogon(CAXRequest& request) {
    auto* logon = dynamic_cast<CAXRequestServerLogon*>(&request);
    if (logon == nullptr) return nullptr;
    const int32_t databaseId = logon->GetDatabaseId();
    CAmbrixDbCache* cache = m_context.GetProjectCache(databaseId);
    if (cache == nullptr) {
        LogLogonFailure("A SCM Server at [%s] attempted to log into an invalid database.", databaseId);
        return Failed(request, 1, nullptr);
    }
    int32_t userId = 0;
    CAXString displayName;
    {
        CNVDbCacheLock lock(cache);
        if (!lock.ObtainReadLock()) return Failed(request, 106, nullptr);
        const CUser* user =
            logon->GetFirstText().IsEmpty() ? nullptr : cache->GetUsers().FindByLoginName(logon->GetFirstText());
        if (user != nullptr) {
            userId = user->m_recordId;
            user->FormatName(displayName, 0);
        }
    }
    if (userId == 0) {
        LogLogonFailure("A SCM Server at [%s] attempted to log into a database with an invalid/unknown username.",
                        databaseId);
        return Failed(request, 3, nullptr);
    }
    // The directory server holds the password's salted hash (of the case-folded
    // text) and compares it; the password never meets a stored plain text here.
    CDSRequestUserLogon check;
    check.m_loginName = logon->GetFirstText();
    check.m_password = logon->GetSecondText();
    check.m_clientAddress.Assign(GetClientAddress().c_str());
    check.m_productCode = kDirectoryProductCode;
    std::unique_ptr<CAXRequestResponse> answer;
    CAXDirectoryServerConnection connection;
    const bool sent = connection.SendRequest(&check, answer, {}, false, false);
    uint8_t status = sent ? 0 : (answer ? answer->GetStatus() : connection.GetStatus());
    if (!sent && status == 0) status = kDirStatusUnreachable;
    if (status != 0 && status != 148) {
        if (status == kDirStatusUnreachable) LogMessage(kLogActivity, kDirectoryServerNotFoundText);
        LogLogonFailure("A SCM Server at [%s] attempted to log into a database with an invalid password.", databaseId);
        return Failed(request, 4, nullptr);
    }
    m_databaseId = databaseId;
    SetUserRecordId(userId);
    SetUserName(displayName.GetCString());
    UpdateRights();
    return Begin<CAXRequestResponse>(request);
}

std::unique_ptr<CAXRequestResponse> CAXServerSession::HandleDefectsByAssignment(CAXRequest& request) {
    auto* fetch = dynamic_cast<CAXRequestServerFetchLimitedDefectDataByAssignment*>(&request);
    if (fetch == nullptr) return nullptr;
    CAmbrixDbCache* cache = Cache();
    if (cache == nullptr) return Failed(request, 12, nullptr);
    auto response = Begin<CAXRequestServerFetchLimitedDefectDataByAssignmentResp>(request);
    {
        CNVDbCacheLock lock(cache);
        if (!lock.ObtainReadLock()) return Failed(request, 106, nullptr);
        const CUser* user = fetch->m_userName.IsEmpty() ? nullptr : cache->GetUsers().FindByLoginName(fetch->m_userName);
        if (user == nullptr) return Failed(request, 6, "Unknown Ambrix username.");
        const CDefectList& defects = cache->GetDefects();
        for (int32_t i = 1; i <= defects.GetCount(); ++i) {
            const CDefect* defect = defects.GetDefect(i);
            if (defect == nullptr || defect->IsDeleted() || !defect->IsUserAssigned(user->m_recordId)) continue;
            response->m_recordIds.push_back(defect->m_recordId);
            response->m_numbers.push_back(defect->m_number);
            response->m_summaries.AddText(defect->m_summary.GetCString());
            response->m_descriptions.AddText(defect->m_description.GetCString());
            response->m_products.AddText(ValueText(*cache, AXFourCC("prod"), defect->m_product).c_str());
            response->m_components.AddText(ValueText(*cache, AXFourCC("comp"), defect->m_component).c_str());
            response->m_types.AddText(ValueText(*cache, AXFourCC("type"), defect->m_type).c_str());
        }
    }
    // Asked with no cache lock held: the record-lock check takes its own.
    for (int32_t id : response->m_recordIds)
        response->m_unlocked.push_back(cache->IsRecordUnlocked(id, kRecordKindDefect) ? 1 : 0);
    response->m_rights = m_rights.HasRight(3) && m_rights.HasRight(104) ? 1 : 0;
    return response;
}
