/*
 * Gives one session's handlers their way into the cache, its locks and its labels, and decides
 * whether a save may replace what is stored. A failure leaves here either as a thrown Refusal or
 * Busy, which Run turns into the answer's status, or as a false or empty result that the caller
 * has to answer. SaveMayReplace notes cache, code, id and name in a thread-local context, from
 * which StaleSaveText can build the same refusal text later in that request, so it has to run
 * before the cache's own save. Run clears the context before the handler's body starts.
 */
#include "server/session/config_handler_util.h"

#include <ctime>
#include <string>

#include "model/group.h"
#include "model/lookup.h"
#include "server/cache/ambrix_db_cache.h"
#include "server/session/user_session_mgr.h"
#include "server/session/web_rights.h"

namespace config_handlers {

CAmbrixDbCache& CacheOf(CAXUserSession& session, uint8_t status) {
    CAmbrixDbCache* cache = session.GetAmbrixDbCache();
    if (cache == nullptr) throw Refusal{status};
    return *cache;
}

void RequireRight(const CAXUserSession& session, int32_t right) {
    if (!session.HasSecurityRight(right)) throw Refusal{CAXUserSession::kStatusInsufficientRights};
}

bool TakeLock(CAXUserSession& session, CAmbrixDbCache& cache, int32_t id, int32_t code,
              std::unique_ptr<CRecordLock>* holder) {
    // A record lock changes under the write side: no read lock of ours may stand in the way.
    session.ReleaseCacheReadLock();
    // Starts as null so that a refusal without a holder can be told from one that names the other
    // session.
    CRecordLock* other = nullptr;
    const bool taken =
        cache.ObtainRecordLock(id, code, session.GetUserRecordId(), session.GetSessionId(), &other);
    // Owned from here whatever the outcome, so the copy is freed on return when the caller passed
    // no holder.
    std::unique_ptr<CRecordLock> owned(other);
    if (holder != nullptr) *holder = std::move(owned);
    return taken;
}

bool TakeLockFor(CAXUserSession& session, CAmbrixDbCache& cache, int32_t id, int32_t code,
                 AXOwnedObject<CRecordLock>& lockField) {
    std::unique_ptr<CRecordLock> holder;
    if (TakeLock(session, cache, id, code, &holder)) return true;
    // A refusal without a holder leaves the response's field as it was; the caller then has only
    // the false result to go by.
    if (holder) Own(lockField, std::move(holder));
    return false;
}

void ReleaseLock(CAXUserSession& session, CAmbrixDbCache& cache, int32_t id, int32_t code) {
    session.ReleaseCacheReadLock();
    cache.ReleaseRecordLock(id, code, session.GetSessionId());
}

bool TakeDatabaseLockIfAlone(CAXUserSession& session, CAmbrixDbCache& cache) {
    auto* mgr = dynamic_cast<CAXUserSessionMgr*>(session.GetSessionRegistry());
    // The count includes this session, so 1 means alone. A registry of another class gives null
    // and counts as not alone.
    if (mgr == nullptr || mgr->GetCountOfSessionsUsingDB(session.GetDatabaseId()) != 1) return false;
    cache.SetDatabaseLockRecord(session.GetSessionId(), session.GetUserRecordId());
    return true;
}

bool OwnsDatabaseLock(const CAXUserSession& session, CAmbrixDbCache& cache) {
    // User id 0 is ruled out first, so a session without a user does not own the lock even where
    // the ids compare equal.
    return session.GetUserRecordId() != 0 && cache.GetDatabaseLockSession() == session.GetSessionId() &&
           cache.GetDatabaseLockOwner() == session.GetUserRecordId();
}

std::string HolderName(CAmbrixDbCache& cache, const CRecordLock& lock) {
    CNVDbCacheLock read(&cache);
    if (!read.ObtainReadLock()) return std::string();
    return cache.GetUserNameById(lock.m_userId);
}

std::string SlotLockHolder(CAXUserSession& session) {
    std::string holder;
    CNVDateTime when;
    if (!session.GetEditLockHolder(holder, when)) return std::string();
    return holder;
}

void DeliverNotifications(CAXUserSession& session) {
    if (IsWeb(session))
        session.ProcessChangeNotificationsForWebSession();
    else
        session.ProcessChangeNotificationsForNonWebSession();
}

void FillLabels(CAXUserSession& session, CAmbrixDbCache& cache, CFieldDisplayNameLookupList& labels) {
    CNVDbCacheLock read(&cache);
    // Both steps come before Clear: when Busy is thrown, the caller's list still holds what it
    // had.
    if (!read.ObtainReadLock() || !session.RefreshLookup(&cache)) throw handler_frame::Busy{};
    labels.Clear();
    session.GetLookup().BuildTermList(&labels);
}

void ReplaceLabels(CAXUserSession& session, CAmbrixDbCache& cache, CAXString& text) {
    CNVDbCacheLock read(&cache);
    // Unlike FillLabels, a cache that cannot be read now is no failure here: the text keeps its
    // tokens.
    if (!read.ObtainReadLock() || !session.RefreshLookup(&cache)) return;
    session.GetLookup().ReplaceTerms(text);
}

CAXString WebLines(const CAXString& text) {
    CAXString out(text);
    out.Replace("\r\n", "<br>");
    return out;
}

CAXString EscapeMarkup(const CAXString& text) {
    CAXString out;
    for (const char* p = text.GetCString(); *p != '\0'; ++p) {
        switch (*p) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += *p; break;
        }
    }
    return out;
}

CAXLookup& Lookup(CAXUserSession& session, CAmbrixDbCache& cache) {
    if (!session.RefreshLookup(&cache)) throw handler_frame::Busy{};
    return session.GetLookup();
}

int32_t StampOf(CAmbrixDbCache& cache, int32_t code, int32_t id) {
    return cache.GetChangeStamp(code, id).stamp;
}

namespace {

// What the request's last SaveMayReplace named, for a refusal that comes
// from the cache's own check (StaleSaveText). Per thread: a request is
// handled on one.
struct StaleContext {
    CAmbrixDbCache* cache = nullptr;
    int32_t code = 0;
    int32_t id = 0;
    std::string what;
};
thread_local StaleContext t_stale;

std::string StaleText(CAmbrixDbCache& cache, bool web, int32_t code, const std::string& what, int32_t id) {
    const CChangeStamps::Entry stored = cache.GetChangeStamp(code, id);
    std::string who;
    // The name falls back to "another user" when no user id is stored or the id no longer gives a
    // name; a time of 0 drops the date.
    if (stored.userId > 0) who = cache.GetUserNameById(stored.userId);
    if (who.empty()) who = "another user";
    std::string text = "Your changes to " + what + " were not saved: " + who + " saved " + what;
    if (stored.when > 0) {
        std::tm parts{};
        localtime_r(&stored.when, &parts);
        // With a four-digit year the text takes 26 characters, so 40 bytes hold it.
        char when[40];
        std::strftime(when, sizeof when, " on %m/%d/%Y at %H:%M:%S", &parts);
        text += when;
    }
    // A web page's edit lives in the session, which a refused save may end.
    text += web ? " after you opened them for editing. Open them again to see the saved version."
                : " after this dialog read them. Your changes are still in this dialog: copy what you need, "
                  "press Cancel, and open the dialog again to see the saved version.";
    return text;
}

}  // namespace

void ForgetStaleContext() {
    // The null cache of a fresh context is what makes StaleSaveText return false.
    t_stale = StaleContext{};
}

bool StaleSaveText(bool web, CAXString& text) {
    if (t_stale.cache == nullptr) return false;
    text.Assign(StaleText(*t_stale.cache, web, t_stale.code, t_stale.what, t_stale.id).c_str());
    return true;
}

bool SaveMayReplace(CAXUserSession& session, CAmbrixDbCache& cache, CAXRequestResponse& response,
                    int32_t code, int32_t stampRead, const char* what, int32_t id) {
    // Noted before the comparison, because a save that passes here can still be refused by the
    // cache.
    t_stale = StaleContext{&cache, code, id, what};
    const int32_t sessionId = session.GetSessionId();
    // Example: a desktop save sends 0 and its lock read 7. With 8 stored now the answer is false;
    // with 7 it is true. A stamp still 0 after these steps passes.
    if (stampRead == 0 && IsWeb(session)) stampRead = session.GetEditStampRead(code, id);
    // The cache checks again under its write lock, against the stamp this
    // editor read; an editor that names none is held to the one its lock read.
    if (stampRead != 0)
        cache.NoteStampRead(id, code, sessionId, stampRead);
    else
        stampRead = cache.StampReadBy(id, code, sessionId);
    // No lock of this session on the record: the save's own lock check refuses it.
    if (stampRead == 0 || cache.GetChangeStamp(code, id).stamp == stampRead) return true;
    response.SetStatus(CAXUserSession::kStatusInvalidData);
    response.SetMessageText(StaleText(cache, IsWeb(session), code, what, id).c_str());
    return false;
}

std::string GroupForTexts(CAmbrixDbCache& cache, int32_t groupId) {
    // Held until the name is copied into the text, as the group belongs to the cache. A missing or
    // unnamed group leaves the text without a name.
    handler_frame::ScopedRead read(&cache);
    const auto* group = dynamic_cast<const CUserGroup*>(cache.GetUserGroups().FindById(groupId));
    std::string text = "the rights of the group";
    if (group != nullptr && !group->Name.IsEmpty()) text += std::string(" ") + group->Name.GetCString();
    return text;
}

int16_t RightsMask(const CAXUserSession& session) {
    return static_cast<int16_t>(GetWebRightsMask(session));
}

}  // namespace config_handlers
