/*
 * Logs users on to and off a project and answers the requests around that: password change, lookup
 * and rights reload, active-session lists and the bringing in of global users. A log-on finds the
 * user in the project's cache, has the directory server check the password with no cache lock
 * held, then fills the session's state and the answer from the cache. Cached records are looked at
 * under a CNVDbCacheLock, and what leaves the lock is a copy or finished bytes. Log-off, timeout
 * and teardown share one directory log-out and need the user record id still set when they start.
 * RegisterLogonHandlers ties the handlers to their request types.
 */
#include "server/session/logon_handlers.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "messages/directory/ds_messages.h"
#include "messages/ax_logon_messages.h"
#include "messages/ax_people_messages.h"
#include "messages/ax_session_messages.h"
#include "foundation/protocol/ax_backend_server.h"
#include "foundation/protocol/ax_connection_messages.h"
#include "foundation/protocol/ax_request.h"
#include "foundation/values/ax_dropdown.h"
#include "foundation/values/ax_req_buffer.h"
#include "model/column_attributes.h"
#include "model/defect_workflow.h"
#include "model/display_settings.h"
#include "model/field_display_name.h"
#include "model/group.h"
#include "model/lookup.h"
#include "model/project_options.h"
#include "model/scc_file.h"
#include "model/user.h"
#include "server/cache/ambrix_db_cache.h"
#include "server/cache/cache_locks.h"
#include "server/directory/directory_connection.h"
#include "server/runtime/connection_thread.h"
#include "server/runtime/error_log.h"
#include "server/session/server_context.h"
#include "server/session/user_session.h"
#include "server/session/user_session_mgr.h"

namespace {

// Key under which a user's display settings keep the defect list window; its filter and its
// columns are both looked up with it.
constexpr int32_t kDefectKind = AXFourCC("dfct");
// The defect filter id that stands for a find's results.
constexpr int32_t kFindResultsFilter = -2;
// Wait handed to GetDatabaseName, 25 seconds in milliseconds. A negative result means the database
// list could not be locked in that time.
constexpr uint32_t kDatabaseListWaitMs = 25000;

// Formats in two passes: the first snprintf only measures, the second writes. The length n leaves
// out the terminator, so size() + 1 is passed and the final zero lands on the string's own
// terminator. The format must hold exactly one %s. The argument is inserted as data, so percent
// signs in an address do no harm. A negative n gives an empty string.
std::string Format(const char* format, const std::string& a) {
    const int n = std::snprintf(nullptr, 0, format, a.c_str());
    std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    std::snprintf(out.data(), out.size() + 1, format, a.c_str());
    return out;
}

// The wire form of source, to be read back by CopyFrom; written under a
// cache lock, read back once the lock is gone (the reading back is most of a
// copy's time, and a save's publishing waits for every read lock held).
template <class T>
std::unique_ptr<CAXReqBuffer> BytesOf(const T& source) {
    auto buffer = std::make_unique<CAXReqBuffer>();
    source.WriteToBuffer(*buffer);
    return buffer;
}

// The copy the bytes hold, owned by the caller; null when there are no
// bytes or they could not be read back.
template <class T>
T* CopyFrom(CAXReqBuffer* bytes) {
    if (bytes == nullptr) return nullptr;
    // Reading starts behind the buffer's header; the position left by the writing is of no use for
    // it.
    bytes->SetPosition(CAXReqBuffer::kHeaderSize);
    auto* copy = new T();
    // A copy that was read only in part is deleted rather than returned, so callers test for null
    // and never see a half-filled object.
    if (!copy->ReadFromBuffer(*bytes)) {
        delete copy;
        return nullptr;
    }
    return copy;
}

// A copy through the wire form, owned by the caller; null when it could
// not be read back.
template <class T>
T* CopyOf(const T& source) {
    // Both halves run in one go here, so a caller that holds a cache lock keeps it for the reading
    // back too. The log-on calls BytesOf and CopyFrom separately to avoid just that.
    return CopyFrom<T>(BytesOf(source).get());
}

// The pointer belongs to the cache and may be used only while the caller's lock is held. Once the
// lock is gone, a save may replace and delete the record, as SaveUserThroughCache does, so later
// steps search again by id. Null when the id is unknown.
CUser* FindUser(CAmbrixDbCache& cache, int32_t id) {
    return dynamic_cast<CUser*>(cache.GetUsers().FindById(id));
}

// Passes null through, so that SettingsOf(FindUser(...)) needs a single check at the end. The
// settings belong to the user record and live no longer than it does.
CUserDisplaySettings* SettingsOf(const CUser* user) {
    return user != nullptr ? user->GetDisplaySettings() : nullptr;
}

// Runs change under the cache's write and database locks; false when they
// could not be had.
template <class Fn>
bool UnderWriteLock(CAmbrixDbCache& cache, Fn change) {
    // The write lock is asked for first and the database lock second, the same order as in
    // SaveUserThroughCache; keep it, since two orders could block each other. If either is
    // refused, change does not run at all. True says only that change ran, not that it found
    // anything to alter.
    CNVDbCacheLock lock(&cache);
    if (!lock.ObtainWriteLock() || !lock.ObtainDatabaseLock()) return false;
    change();
    return true;
}

// Starts an answer that belongs to the request, by its copied header, with status 0. A handler
// that returns early without setting a status therefore reports success, so each failure path has
// to set its own.
template <class Response>
std::unique_ptr<Response> MakeResponse(CAXRequest& request) {
    auto response = std::make_unique<Response>();
    response->CopyHeaderFrom(request);
    response->SetStatus(0);
    return response;
}

// An answer with nothing but a status, for the handshake and for requests refused before their
// handler runs.
std::unique_ptr<CAXRequestResponse> Plain(CAXRequest& request, uint8_t status) {
    auto response = MakeResponse<CAXRequestResponse>(request);
    response->SetStatus(status);
    return response;
}

// The sessions of the project for the active-sessions lists: web and SOAP
// (no bug-submission pages), and the others.
void FillSessionDropdowns(CAXUserSession& session, CAXDropdownData& web, CAXDropdownData& other) {
    // The registry is reached through its concrete type because ForEach is needed. If it is of
    // another type or null, both lists stay as they came in, which for the callers here means
    // empty.
    auto* mgr = dynamic_cast<CAXUserSessionMgr*>(session.GetSessionRegistry());
    if (mgr == nullptr) return;
    const int32_t databaseId = session.GetDatabaseId();
    mgr->ForEach([&](CAXSession& s) {
        if (!s.HasFlag(CAXSession::kFlagUserSession) || s.GetDatabaseId() != databaseId) return;
        // A user id of 0 marks a session nobody is logged on to: before log-on, after log-off and
        // after a web timeout. Such sessions are left out of both lists.
        if (s.GetUserRecordId() == 0) return;
        const bool webLike = s.HasFlag(CAXSession::kFlagWeb) || s.HasFlag(CAXSession::kFlagSoap);
        // Only web and SOAP sessions are tested for bug submission; a session of another kind goes
        // to the other list without this test.
        if (webLike && s.IsBugSubmissionSession()) return;
        (webLike ? web : other).InsertAt(-1, s.GetSessionId(), s.GetUserName().c_str());
    });
}

std::unique_ptr<CAXRequestResponse> HandleGetChangeNotificationsRequest(CAXUserSession& session,
                                                                        CAXRequest& request) {
    auto response = MakeResponse<CAXRequestGetChangeNotificationsResp>(request);
    response->m_notifications.Drop();
    // The pending notifications change hands: release gives up the session's pointer and owns
    // marks the answer's holder as the one that frees the object.
    response->m_notifications.object = session.TakePendingNotifications().release();
    response->m_notifications.owns = 1;
    return response;
}

std::unique_ptr<CAXRequestResponse> HandleGetActiveSessionsRequest(CAXUserSession& session,
                                                                   CAXRequest& request) {
    auto response = MakeResponse<CAXRequestGetActiveSessionsResp>(request);
    response->m_webSessions.Drop();
    response->m_otherSessions.Drop();
    // Both lists are created even if no session falls into them, so the client gets empty lists
    // rather than none.
    response->m_webSessions.object = new CAXDropdownData();
    response->m_otherSessions.object = new CAXDropdownData();
    FillSessionDropdowns(session, *response->m_webSessions.object, *response->m_otherSessions.object);
    return response;
}

std::unique_ptr<CAXRequestResponse> HandleTimeoutSessionsRequest(CAXUserSession& session,
                                                                 CAXRequest& request) {
    auto* timeout = dynamic_cast<CAXRequestTimeoutSessions*>(&request);
    if (timeout == nullptr) return nullptr;
    auto response = MakeResponse<CAXRequestTimeoutSessionsResp>(request);
    auto* mgr = dynamic_cast<CAXUserSessionMgr*>(session.GetSessionRegistry());
    // Only sessions of this project may be ended from it.
    auto ofThisProject = [&](int32_t id) {
        // The ids come from the client, so each is matched against the sessions that exist now, by
        // id and by project. ForEach cannot be stopped from inside, so found is carried on with
        // the or once it is true.
        bool found = false;
        if (mgr != nullptr)
            mgr->ForEach([&](CAXSession& s) {
                found = found || (s.GetSessionId() == id && s.GetDatabaseId() == session.GetDatabaseId());
            });
        return found;
    };
    // Positions in these lists start at 1, hence the bounds 1 to GetCount(). With no session
    // manager the loop does not start.
    for (int32_t i = 1; mgr != nullptr && i <= timeout->m_webSessions.GetCount(); ++i) {
        const int32_t id = timeout->m_webSessions.GetValueAt(i);
        // The asking session is passed over, as is an id of another project or of a session that
        // has ended meanwhile. Neither is reported back as an error.
        if (id != session.GetSessionId() && ofThisProject(id)) mgr->TimeoutWebSession(id, 2);
    }
    for (int32_t i = 1; i <= timeout->m_otherSessions.GetCount(); ++i) {
        const int32_t id = timeout->m_otherSessions.GetValueAt(i);
        // A session never logs itself off through this request.
        if (id == session.GetSessionId() || !ofThisProject(id)) continue;
        // These sessions are ended through the thread manager, not through the session manager as
        // the web ones are. Without a thread manager the id is skipped.
        if (CNVThreadMgr* threads = session.GetThreadMgr()) threads->LogoffSessionThread(id);
    }
    // The lists are built afresh after the calls that end sessions, so the client can replace what
    // it shows with this answer and needs no second request.
    response->m_webSessions.Drop();
    response->m_otherSessions.Drop();
    response->m_webSessions.object = new CAXDropdownData();
    response->m_otherSessions.object = new CAXDropdownData();
    FillSessionDropdowns(session, *response->m_webSessions.object, *response->m_otherSessions.object);
    return response;
}

std::unique_ptr<CAXRequestResponse> HandleGetDSUserList(CAXUserSession& session, CAXRequest& request) {
    auto response = MakeResponse<CAXRequestDSUserListResp>(request);
    response->m_users.Drop();
    // Without a cache, a read lock or a list of global users, the answer carries no list. When
    // there is one, the whole copy is made under the lock, so the answer does not point into the
    // cache.
    if (CAmbrixDbCache* cache = session.GetAmbrixDbCache()) {
        CNVDbCacheLock lock(cache);
        if (lock.ObtainReadLock() && cache->GetGlobalUsers() != nullptr)
            response->m_users.object = CopyOf(*cache->GetGlobalUsers());
    }
    return response;
}

// Saves a user record into the project and its cache for the session: 0 on
// success, else a save result (1 error, 5/7/11 the validation's, the stamped
// write's). A user who was there gets a new change stamp with the write, so
// that no copy of him read before it replaces it.
int32_t SaveUserThroughCache(CAXUserSession& session, CAmbrixDbCache* cache, CUser& user) {
    if (cache == nullptr) return 1;
    // A record the validation rejects is turned away before any write lock is taken, so a refused
    // save does not hold up other sessions.
    const int32_t result = cache->ValidateUserRecordForSave(user);
    if (result != 0) return result;
    bool added = false;
    {
        CNVDbCacheLock lock(cache);
        if (!lock.ObtainWriteLock() || !lock.ObtainDatabaseLock()) return 1;
        // A record id of -1 marks a new user. This is settled before the write because the id is
        // overwritten afterwards. For example, a record with -1 that the database stores as 57
        // leaves here with id 57 and is announced with 1, while a later save of 57 is announced
        // with 2.
        added = user.m_recordId == -1;
        int32_t id = -1;
        if (added) {
            id = cache->GetDatabase().SaveUserRecord(&user, true);
            if (id == -1) return 1;
        } else {
            // The lambda does the database write and tells WriteStamped by its result whether it
            // worked; id is set on the way. Any result but kCacheSaveDone ends the save here,
            // before the cached list is touched, so the cache does not show a record that was not
            // written.
            const int32_t written = cache->WriteStamped(
                {stamped::kUser, user.m_recordId}, session.GetSessionId(),
                [&](std::vector<CChangeStamps::Key>&) {
                    id = cache->GetDatabase().SaveUserRecord(&user, false);
                    return id != -1;
                },
                session.GetUserRecordId());
            if (written != kCacheSaveDone) return written;
        }
        // The caller's record takes the id as well, so after a successful add it stands for the
        // stored user.
        user.m_recordId = id;
        CUserList& users = cache->GetUsers();
        int32_t index = 0;
        // RemoveItems only takes the old record out of the list; the delete frees it. Pointers to
        // it die here, which is why this happens under the write lock.
        if (CItemToTrack* old = users.FindByIdWithIndex(id, &index)) {
            users.RemoveItems(1, index);
            delete old;
        }
        // In its sorted place: the list's finds by id halve it.
        CItemToTrack* copy = user.Clone();
        // Add answering 0 means the list did not take the copy, so it is freed here; otherwise the
        // list owns it.
        if (copy != nullptr && users.Add(copy) == 0) delete copy;
    }
    // Notified once the cache locks are released.
    cache->SendOutChangeNotification(CChangeNotification(
        user.m_recordId, user.IsCustomer != 0 ? AXFourCC("cust") : AXFourCC("user"), added ? 1 : 2));
    return 0;
}

// Sends the request to the directory server on a short-lived connection:
// 0 with its answer, else the failure's status (the answer's, the
// connection's, or kDirStatusUnreachable for an exchange that never started,
// which is never a success). For a session of the add-in, whose user sees a
// window while a request waits, a directory server that keeps the exchange
// waiting is named to the client by a notice.
uint8_t AskDirectoryServer(CAXRequest& request, std::unique_ptr<CAXRequestResponse>& answer,
                           CAXSession* waiting = nullptr) {
    // The watch exists only for an add-in session and is declared ahead of the connection, so it
    // covers the whole exchange and ends with the function. Other sessions, and callers that pass
    // no session, get no notice.
    std::optional<DirectorySilenceWatch> watch;
    if (waiting != nullptr && waiting->HasFlag(CAXSession::kFlagAddIn))
        watch.emplace([waiting](const std::string& text) {
            waiting->SendStatusToClient(text.c_str(), kAXNoticeDirectorySilent);
        });
    CAXDirectoryServerConnection connection;
    const bool sent = connection.SendRequest(&request, answer, {}, false, false);
    // SendRequest's result decides: true gives 0 whatever the answer holds. On false the answer's
    // status comes first, then the connection's. If that is still 0, as with no answer and a
    // connection that recorded nothing, the next line turns it into kDirStatusUnreachable, so
    // callers may read 0 as success.
    uint8_t status = sent ? 0 : (answer ? answer->GetStatus() : connection.GetStatus());
    if (!sent && status == 0) status = kDirStatusUnreachable;
    return status;
}

// The directory server's answer to the log-on's login name and password: 0
// or 148 (a password that must be changed is still the user's) when it takes
// them, else the refusal's status.
uint8_t CheckDirectoryPassword(const CAXRequestLogon& logon, const std::string& address, CAXSession* waiting) {
    // Used where only the status matters, for a name the project does not know. The main path of
    // the log-on builds the same request itself because it also needs the answer's text.
    CDSRequestUserLogon check;
    check.m_loginName = logon.m_userName;
    check.m_password = logon.m_password;
    check.m_clientAddress.Assign(address.c_str());
    check.m_productCode = kDirectoryProductCode;
    std::unique_ptr<CAXRequestResponse> answer;
    return AskDirectoryServer(check, answer, waiting);
}

// The log entry of a log-on the directory server refused: the directory's
// own words for the refusals it names, the answer's text for the others.
std::string DirectoryRefusalLogText(uint8_t status, const std::string& address, const std::string& text) {
    // Statuses 3, 4 and 108 are the bad name, the bad password and the inactive user. Any other
    // status is logged with the text the caller passes in, so that text must already be filled.
    switch (status) {
        case 3:
            return Format(
                "A user's attempt to log into the database from [%s] failed due to an invalid username.",
                address);
        case 4:
            return Format(
                "A user's attempt to log into the database from [%s] failed due to an invalid password.",
                address);
        case 108:
            return Format(
                "A user's attempt to log into the database from [%s] failed because the user was inactive.",
                address);
        default: return text;
    }
}

// A copy of the global user with the directory id, or null when the cache
// does not know it.
std::unique_ptr<CNVUser> FindGlobalUser(CAmbrixDbCache* cache, int32_t globalId) {
    if (cache == nullptr) return nullptr;
    CNVDbCacheLock lock(cache);
    if (!lock.ObtainReadLock() || cache->GetGlobalUsers() == nullptr) return nullptr;
    // The clone is made before the lock goes at the end of the function. The caller owns it and
    // may keep it through a slow exchange without holding up the cache.
    const auto* found = dynamic_cast<const CNVUser*>(cache->GetGlobalUsers()->FindById(globalId));
    return std::unique_ptr<CNVUser>(found != nullptr ? static_cast<CNVUser*>(found->Clone()) : nullptr);
}

// The users of an owned lookup copy show the log-on and log-off times the
// cache keeps aside as "last logged in" (a user who is on shows his log-on).
void ShowLogTimesKeptAside(CAmbrixDbCache& cache, CAXLookup& lookup) {
    // Overwrites the times in place, so the lookup has to be a copy of its own; on a bound one
    // this would change the cache's records. A lookup without a user list is left alone.
    CUserList* users = lookup.m_users.list;
    for (int32_t i = 1; users != nullptr && i <= users->GetCount(); ++i)
        if (CUser* user = users->GetUser(i)) {
            CNVDateTime& shown = user->GetStats().m_lastLoggedIn;
            shown = cache.GetUserLastLoggedIn(user->m_recordId, shown);
        }
}

// A failed save (result not 0) sets the response's status and the text for the user.
void SetSaveResult(const CAXUserSession& session, CAXRequestResponse& response, int32_t result) {
    // Success leaves the response untouched. When several users are saved in a row, a later
    // success therefore does not wipe out an earlier failure, and the last failure is the one the
    // client sees.
    if (result == 0) return;
    CAXString text;
    response.SetStatus(session.SaveResultToStatus(result, text));
    response.SetMessageText(text.GetCString());
}

}  // namespace

// ---------------------------------------------------------------- global users (208, 214)

std::unique_ptr<CAXRequestResponse> CAXUserSession::HandlePromoteUser(CAXRequest& request) {
    // Turns a user of this project into a global one, either by having the directory server create
    // the person or by linking to a global user that exists already. The record is worked on in
    // the session's editing slot and then goes through SaveUserThroughCache, which replaces the
    // cached record and tells the other sessions.
    auto* promote = dynamic_cast<CAXRequestPromoteUser*>(&request);
    if (promote == nullptr) return nullptr;
    auto response = MakeResponse<CAXRequestResponse>(request);
    try {
        const int32_t userKind = AXFourCC("user");
        int32_t status = 0;
        // A refusal can come as a false result or as a status, so both are tested. The status is
        // passed on when there is one, else the record counts as not found.
        if (!SetEditingRecord(userKind, promote->m_userId, true, status) || status != 0) {
            response->SetStatus(static_cast<uint8_t>(status != 0 ? status : kStatusNotFound));
            return response;
        }
        auto* user = dynamic_cast<CUser*>(GetEditingRecord(userKind, promote->m_userId));
        if (user == nullptr) {
            response->SetStatus(kStatusNotFound);
            return response;
        }
        CAmbrixDbCache* cache = GetAmbrixDbCache();
        // An id of -1 asks for a new global user; any other value names one the cache should know.
        if (promote->m_globalUserId == -1) {
            // A new global user: the directory server keeps the person from now on.
            CDSRequestSaveUser save;
            auto* global = new CNVUser();
            CAXReqBuffer buffer;
            // The qualified calls write and read only the CNVUser part of the record. What CUser
            // adds belongs to the project and is not sent to the directory server.
            user->CNVUser::WriteToBuffer(buffer);
            buffer.SetPosition(CAXReqBuffer::kHeaderSize);
            global->CNVUser::ReadFromBuffer(buffer);
            global->IsGlobal = 1;
            global->LoginName = promote->m_loginName;
            // The copy brought the project's record id along; -1 takes its place, since that
            // number means nothing to the directory server.
            global->m_recordId = -1;
            save.m_user.Set(global, true);
            std::unique_ptr<CAXRequestResponse> answer;
            const uint8_t failed = AskDirectoryServer(save, answer);
            auto* saved = dynamic_cast<CDSRequestSaveUserResp*>(answer.get());
            // Three things must hold: the exchange worked, the answer is of the expected type, and
            // it carries the saved user. If only the last two fail there is no directory status to
            // pass on, so a database error is reported. The editing slot is emptied, since nothing
            // will be saved from it.
            if (failed != 0 || saved == nullptr || saved->m_user.Get() == nullptr) {
                response->SetStatus(failed != 0 ? failed : kStatusDatabaseError);
                if (answer) response->SetMessageText(answer->GetText().GetCString());
                EmptyEditingSlot();
                return response;
            }
            // The project's record id is put back after the global data is copied in, because
            // SaveUserThroughCache uses it to decide which record is written. With the global
            // user's number in its place another user could be overwritten.
            const int32_t ownId = user->m_recordId;
            user->CopyGlobalUserData(saved->m_user.Get());
            user->m_recordId = ownId;
            user->IsGlobal = 1;
        } else {
            std::unique_ptr<CNVUser> global = FindGlobalUser(cache, promote->m_globalUserId);
            if (!global) {
                EmptyEditingSlot();
                return response;
            }
            const int32_t ownId = user->m_recordId;
            user->CopyGlobalUserData(global.get());
            user->m_recordId = ownId;
            user->IsGlobal = 1;
        }
        SetSaveResult(*this, *response, SaveUserThroughCache(*this, cache, *user));
    } catch (...) {
        LogException("HandlePromoteUser");
        response->SetStatus(kStatusProcessingError);
    }
    return response;
}

std::unique_ptr<CAXRequestResponse> CAXUserSession::HandleSaveAddGlobalUsers(CAXRequest& request) {
    auto* add = dynamic_cast<CAXRequestSaveAddGlobalUsers*>(&request);
    if (add == nullptr) return nullptr;
    auto response = MakeResponse<CAXRequestResponse>(request);
    try {
        CAmbrixDbCache* cache = GetAmbrixDbCache();
        // Each id is saved on its own, with its own locks and notification. A failure does not
        // stop the loop, and users saved before it stay saved.
        for (int32_t i = 1; i <= add->m_globalUserIds.GetCount(); ++i) {
            CUser user;
            user.m_recordId = -1;
            if (std::unique_ptr<CNVUser> global = FindGlobalUser(cache, add->m_globalUserIds.GetValueAt(i))) {
                user.CopyGlobalUserData(global.get());
                user.IsGlobal = 1;
            }
            // Set again because the copied global data may have brought an id along; -1 is what
            // makes SaveUserThroughCache add a new user instead of updating one.
            user.m_recordId = -1;
            SetSaveResult(*this, *response, SaveUserThroughCache(*this, cache, user));
        }
        // The new users' flags go out with this very answer.
        ProcessChangeNotificationsForNonWebSession();
    } catch (...) {
        LogException("HandleSaveAddGlobalUsers");
        response->SetStatus(kStatusProcessingError);
    }
    return response;
}

// ---------------------------------------------------------------- session state

void CAXUserSession::GetDatabaseAndUserName(std::string& database, std::string& user) {
    // The two results are filled independently. The user falls back to the session's display text,
    // and the database stays empty when there is no server context or the list could not be
    // locked, so callers have to expect an empty name.
    database.clear();
    // Without the user's record the display text stands in.
    user = GetUserName();
    if (CAmbrixDbCache* cache = GetAmbrixDbCache()) {
        CNVDbCacheLock lock(cache);
        if (lock.ObtainReadLock()) {
            if (const CUser* record = FindUser(*cache, GetUserRecordId())) {
                CAXString name;
                const CUserDisplaySettings* settings = SettingsOf(record);
                record->FormatName(name, settings != nullptr ? settings->nameOrder : 0);
                user = name.GetCString();
            }
        }
    }
    if (m_serverContext == nullptr) return;
    std::string name;
    const int found = m_serverContext->GetDatabaseName(m_databaseId, &name, kDatabaseListWaitMs);
    if (found < 0) {
        LogMessage(
            kLogError,
            "Unable to get database and session name because database list mutex could not be locked.");
        return;
    }
    database = name;
}

// This form returns true only when the database name was found. The user name is looked up first
// and may be filled in even when the result is false. The timeout limits only the wait for the
// database name, not the read lock taken for the user.
bool CAXUserSession::GetDatabaseAndUserName(std::string& database, std::string& user, uint32_t timeoutMs) {
    database = "Unknown";
    user = "Unknown";
    if (CAmbrixDbCache* cache = GetAmbrixDbCache()) {
        CNVDbCacheLock lock(cache);
        if (lock.ObtainReadLock())
            if (const CUser* record = FindUser(*cache, GetUserRecordId())) {
                CAXString name;
                const CUserDisplaySettings* settings = SettingsOf(record);
                record->FormatName(name, settings != nullptr ? settings->nameOrder : 0);
                user = name.GetCString();
            }
    }
    if (m_serverContext == nullptr) return false;
    std::string name;
    const int found = m_serverContext->GetDatabaseName(m_databaseId, &name, timeoutMs);
    if (found < 0) {
        LogMessage(kLogWarning,
                   "Timed out in waiting for mutex in method CAXUserSession::GetDatabaseAndUserName");
        database = "Name was unable to be retrieved in time allotted";
        return false;
    }
    // Here 0 means there was no name to give, as opposed to the negative value for a wait that ran
    // out; database keeps the text Unknown.
    if (found == 0) return false;
    database = name;
    return true;
}

// Safe to repeat is the rule here: log-off, session end and teardown each call this, and once a
// log-out has succeeded the flag turns further calls into a quick 0. After a failure the flag
// stays unset, so the next caller tries again. The user record id must still be set when it is
// called.
uint8_t CAXUserSession::LogoutFromDirectoryServer(std::string* text, bool logFailure) {
    if (text) text->clear();
    if (m_directoryLogoutDone) return 0;
    CAmbrixDbCache* cache = GetAmbrixDbCache();
    if (cache == nullptr) return 16;
    CAXString login;
    {
        // The user's login name: nothing a defect's save changes.
        CNVDbCacheLock lock(cache);
        if (!lock.ObtainReadLockBesideRecordWrites()) return 16;
        const CUser* user = FindUser(*cache, GetUserRecordId());
        // With no user record, as after the id was set to 0, there is nobody to log out, and that
        // counts as success.
        if (user == nullptr) return 0;
        // The record's login name is preferred; the one kept from the log-on stands in when the
        // record has none. It is copied out here so that the exchange below runs without the cache
        // lock.
        login = user->LoginName.IsEmpty() ? m_loginName : user->LoginName;
    }
    CDSRequestUserLogoff logoff;
    logoff.m_loginName = login;
    logoff.m_clientAddress.Assign(GetClientAddress().c_str());
    logoff.m_productCode = kDirectoryProductCode;
    std::unique_ptr<CAXRequestResponse> answer;
    // An exchange that never started is no log-out.
    const uint8_t status = AskDirectoryServer(logoff, answer);
    if (status == 0) {
        m_directoryLogoutDone = true;
        return 0;
    }
    // The server's own words come first. If there are none, the text tells an exchange that never
    // started from one that was refused. The caller gets the text even if it asked for no log
    // entry.
    std::string why = answer ? answer->GetText().GetCString() : "";
    if (why.empty())
        why = status == kDirStatusUnreachable ? "An attempt to logout from the directory server failed "
                                                "because a connection to the directory "
                                                "server could not be established."
                                              : "An attempt to logout from the directory server failed.";
    if (text) *text = why;
    if (logFailure) {
        std::string database, user;
        GetDatabaseAndUserName(database, user);
        LogMessage(kLogWarning, why, 0, database, GetUserName());
    }
    return status;
}

// A find leaves its results filter in the user's stored settings, and those results mean nothing
// to the next session. This puts back the filter noted at log-on. For example, with 14 noted and
// -2 stored, 14 is written; with 9 stored, the read check returns and no write lock is taken.
void CAXUserSession::RestoreSavedDefectFilter() {
    CAmbrixDbCache* cache = GetAmbrixDbCache();
    if (cache == nullptr) return;
    const int32_t userId = GetUserRecordId();
    const int32_t saved = m_savedDefectFilterId;
    {
        // Almost every log-off has nothing to restore: that is seen under a
        // read beside the saves of defects, and readers are not kept out for it.
        CNVDbCacheLock lock(cache);
        if (!lock.ObtainReadLockBesideRecordWrites()) return;
        const CUserDisplaySettings* settings = SettingsOf(FindUser(*cache, userId));
        // The cast is needed only because GetWindowAttribute is not const; nothing is changed
        // under this read lock.
        const CListWindowAttribute* defects =
            settings ? const_cast<CUserDisplaySettings*>(settings)->GetWindowAttribute(kDefectKind) : nullptr;
        if (defects == nullptr || defects->m_filter != kFindResultsFilter) return;
    }
    UnderWriteLock(*cache, [&] {
        // The settings are searched and tested again, since the read lock was given up in between:
        // the record may have been replaced, or another session of the same user may have chosen a
        // filter, which must not be overwritten.
        CUserDisplaySettings* settings = SettingsOf(FindUser(*cache, userId));
        CListWindowAttribute* defects = settings ? settings->GetWindowAttribute(kDefectKind) : nullptr;
        if (defects == nullptr || defects->m_filter != kFindResultsFilter) return;
        defects->m_filter = saved;
        cache->GetDatabase().SaveListWindowAttributeRecord(userId, kDefectKind, defects);
    });
}

// The shared end of web and other sessions. An exception is logged and goes no further, so the
// caller's next step, such as clearing the user id, still runs.
void CAXUserSession::EndSession(int32_t reason, bool web) {
    const char* place = web ? "HandleWebTimeout" : "HandleNonWebLogout";
    try {
        // Comes first because the log-out finds the user by the record id, which HandleWebTimeout
        // clears as soon as this returns.
        LogoutFromDirectoryServer(nullptr, true);
        std::string database = "Unknown";
        if (GetUserRecordId() != 0 && m_cache != nullptr) {
            ReleaseSessionLocks();
            std::string user;
            GetDatabaseAndUserName(database, user);
            // The lookup clears the name when it finds none, so the placeholder has to be set a
            // second time for the log entry.
            if (database.empty()) database = "Unknown";
        }
        LogMessage(kLogInformation, web ? "Web Session Timeout" : "NonWeb Session Logout", reason, database,
                   GetUserName());
    } catch (...) {
        LogException(place);
    }
}

void CAXUserSession::HandleWebTimeout(int32_t reason) {
    EndSession(reason, true);
    // From here the session counts as having no user: it drops out of the active-session lists,
    // and ReleaseLogonState skips its user part. The non-web path keeps the id, so that part still
    // runs there.
    SetUserRecordId(0);
}

void CAXUserSession::HandleNonWebLogout(int32_t reason) {
    EndSession(reason, false);
}

// Gives back what the log-on took. The log text names the session's destructor as the place, and
// an exception leaving a destructor would end the process, so everything is caught here. After an
// orderly log-off the user id is 0 and only the two collected objects are dropped.
void CAXUserSession::ReleaseLogonState() {
    try {
        if (GetUserRecordId() != 0) {
            LogoutFromDirectoryServer(nullptr, true);
            RestoreSavedDefectFilter();
            ReleaseSessionLocks();
        }
        m_lookupChanges.reset();
        m_pendingNotifications.reset();
    } catch (...) {
        LogUnexpectedError(kLogError, "CAXUserSession::~CAXUserSession");
    }
}

// ---------------------------------------------------------------- log-on (4)

std::unique_ptr<CAXRequestResponse> CAXUserSession::HandleUserLogonRequest(CAXRequest& request) {
    // The log-on goes through fixed stages: find the user in the project, have the password
    // checked, take the user and rights into the session, then build the start data. The cache
    // lock is released between stages, so each one finds the user again by id. A failure after the
    // user was taken undoes that in the catch blocks.
    auto* logon = dynamic_cast<CAXRequestLogon*>(&request);
    if (logon == nullptr) return nullptr;
    auto response = MakeResponse<CAXRequestLogonResp>(request);
    try {
        // Taken over before anything can fail, since the database name lookups and the log entries
        // of refused log-ons use it.
        m_databaseId = logon->m_databaseId;
        CAmbrixDbCache* cache = GetAmbrixDbCache();
        if (cache == nullptr) {
            response->SetStatus(kStatusDatabaseError);
            return response;
        }
        // Status 3 stands for the whole first stage, so the returns for an unknown user need not
        // set it. A person the directory knows but the project does not gets the same status and
        // differs only by the message text.
        response->SetStatus(3);
        int32_t userId = 0;
        bool inactive = false;
        // The user, the user's settings and rights and the project's lists
        // are read beside the saves of defects, which change none of them.
        {
            CNVDbCacheLock lock(cache);
            // The cast matters: the catch for uint8_t passes the thrown status on to the client,
            // while a plain int would end in the general catch and be reported as a database
            // error.
            if (!lock.ObtainReadLockBesideRecordWrites()) throw static_cast<uint8_t>(106);
            const CUser* user =
                logon->m_userName.IsEmpty() ? nullptr : cache->GetUsers().FindByLoginName(logon->m_userName);
            // A deleted user is treated exactly like a name the project has never had.
            if (user != nullptr && user->IsDeleted()) user = nullptr;
            if (user != nullptr) {
                // Only the id and the flag leave the lock. The record itself may be replaced while
                // the directory server is being asked.
                userId = user->m_recordId;
                inactive = user->Active == 0;
            }
        }
        // Each refused log-on is logged once, with the database and the
        // login name typed.
        const std::string loginName = logon->m_userName.GetCString();
        if (userId == 0) {
            // A directory user who is no user of this project is told so, but
            // only once the password proved it is that user: nobody learns who
            // belongs to a project by guessing names.
            const uint8_t checked =
                logon->m_userName.IsEmpty() ? uint8_t{3} : CheckDirectoryPassword(*logon, GetClientAddress(), this);
            if (checked == 0 || checked == 148) {
                std::string databaseName;
                if (m_serverContext == nullptr ||
                    m_serverContext->GetDatabaseName(m_databaseId, &databaseName, kDatabaseListWaitMs) < 0)
                    databaseName.clear();
                response->SetMessageText(
                    (databaseName.empty() ? std::string("You do not have access to this database.")
                                          : "You do not have access to the database \"" + databaseName + "\".")
                        .c_str());
                LogMessage(
                    kLogActivity,
                    Format("An attempt to log into the database from [%s] failed because the user is not "
                           "a user of the database.",
                           GetClientAddress()),
                    0, databaseName, loginName);
                return response;
            }
            // The project knows no such user; a password the directory
            // refused is said to be that.
            const std::string unknown =
                Format("An attempt to log into the database from [%s] failed due to an invalid username.",
                       GetClientAddress());
            // Only status 4 is logged as a wrong password. Every other outcome here, an
            // unreachable directory server included, is logged as an invalid name. An empty name
            // was never sent to the directory, so its entry carries 0 instead of kDSUserLogon.
            LogMessageForDatabase(kLogActivity,
                                  checked == 4 ? DirectoryRefusalLogText(checked, GetClientAddress(), unknown)
                                               : unknown,
                                  logon->m_userName.IsEmpty() ? 0 : kDSUserLogon, m_databaseId, loginName);
            return response;
        }
        // An inactive user is refused before the password is looked at, so the directory server is
        // not asked at all.
        if (inactive) {
            response->SetStatus(108);
            LogMessageForDatabase(
                kLogActivity,
                Format("An attempt to log into the database from [%s] failed because the user was inactive.",
                       GetClientAddress()),
                0, m_databaseId, loginName);
            return response;
        }

        // The directory server checks the password.
        CDSRequestUserLogon directoryLogon;
        directoryLogon.m_loginName = logon->m_userName;
        directoryLogon.m_password = logon->m_password;
        directoryLogon.m_clientAddress.Assign(GetClientAddress().c_str());
        directoryLogon.m_productCode = kDirectoryProductCode;
        std::unique_ptr<CAXRequestResponse> answer;
        // An exchange that could not even start is a failure, never a log-on.
        const uint8_t status = AskDirectoryServer(directoryLogon, answer, this);
        // 148 goes on like 0: the password was right but has to be changed. The log-on is
        // completed and the status is handed to the client at the end.
        if (status != 0 && status != 148) {
            std::string text = answer ? answer->GetText().GetCString() : "";
            if (text.empty())
                text = status == kDirStatusUnreachable ? kDirectoryServerNotFoundText
                                                       : CAXBackendServer::GetStatusTextFor(status);
            response->SetStatus(status);
            response->SetMessageText(text.c_str());
            LogMessageForDatabase(kLogActivity, DirectoryRefusalLogText(status, GetClientAddress(), text),
                                  kDSUserLogon, m_databaseId, loginName);
            return response;
        }

        // Logged on: the session takes the user.
        std::string databaseName;
        // Not having the name does not stop a log-on. It is logged, and the session and the answer
        // go on with an empty database name.
        if (m_serverContext != nullptr &&
            m_serverContext->GetDatabaseName(m_databaseId, &databaseName, kDatabaseListWaitMs) < 0) {
            LogMessage(kLogError,
                       "Unable to handle login request because database list mutex could not be locked.");
            databaseName.clear();
        }
        m_databaseName.Assign(databaseName.c_str());
        response->m_text1 = m_databaseName;

        bool saveColumns = false;
        {
            CNVDbCacheLock lock(cache);
            if (!lock.ObtainReadLockBesideRecordWrites()) throw static_cast<uint8_t>(106);
            CUser* user = FindUser(*cache, userId);
            // The user was there before the password check but may have been removed during it;
            // the log-on then ends with 106.
            if (user == nullptr) throw static_cast<uint8_t>(106);
            // From this line the session counts as logged on. Every later failure has to leave by
            // an exception, because the catch blocks are what sets the id back to 0.
            SetUserRecordId(userId);
            CAXString name;
            user->FormatName(name, 0);
            std::string display = name.GetCString();
            // One suffix at most, the first flag that fits winning, so an add-in session that also
            // had the SOAP flag would show as Name [Add-In]. The suffix is part of the session's
            // display name only; m_userFullName is formatted separately, in the order the user
            // chose.
            if (HasFlag(kFlagAddIn))
                display += " [Add-In]";
            else if (HasFlag(kFlagTestTool))
                display += " [Glimmet]";
            else if (HasFlag(kFlagSoap))
                display += " [SOAP]";
            SetUserName(display);
            const CUserDisplaySettings* settings = SettingsOf(user);
            user->FormatName(m_userFullName, settings != nullptr ? settings->nameOrder : 0);
            response->m_text2 = m_userFullName;
            if (settings != nullptr) {
                // The session keeps its own copy; the lookup takes its time-zone values.
                CAXReqBuffer buffer;
                settings->WriteToBuffer(buffer);
                buffer.SetPosition(CAXReqBuffer::kHeaderSize);
                m_displaySettings.ReadFromBuffer(buffer);
                m_lookup.m_timeZoneMode = m_displaySettings.m_timeZoneOption;
                m_lookup.m_timeOffset = m_displaySettings.m_timeZoneOffset;
                // A results filter left behind by an earlier session is not noted as the one to
                // restore; otherwise RestoreSavedDefectFilter would write -2 back over -2.
                if (const CListWindowAttribute* defects =
                        const_cast<CUserDisplaySettings*>(settings)->GetWindowAttribute(kDefectKind))
                    if (defects->m_filter != kFindResultsFilter) m_savedDefectFilterId = defects->m_filter;
            }
            const auto* group =
                dynamic_cast<const CUserGroup*>(cache->GetUserGroups().FindById(user->idUsrGroup));
            // Has to come before the column check below and the rights tests further down, since
            // IsFieldHidden and HasSecurityRight answer from what is loaded here.
            LoadSecurity(group, user->CommDenied.GetCString());
            // Only looks for a hidden column, and stops at the first. Removing it needs the write
            // lock, which is worth taking only if there is something to remove.
            if (settings != nullptr)
                if (const CListWindowAttribute* defects =
                        const_cast<CUserDisplaySettings*>(settings)->GetWindowAttribute(kDefectKind))
                    for (int32_t i = defects->m_columns.GetCount(); i >= 1 && !saveColumns; --i)
                        if (const CColumnAttribute* c = defects->m_columns.GetColumn(i))
                            saveColumns = IsFieldHidden(c->m_column);
        }
        if (saveColumns) {
            // Columns of fields the user may not see leave the user's list for good.
            UnderWriteLock(*cache, [&] {
                CUserDisplaySettings* settings = SettingsOf(FindUser(*cache, userId));
                CListWindowAttribute* defects =
                    settings ? settings->GetWindowAttribute(kDefectKind) : nullptr;
                if (defects == nullptr) return;
                // Runs from the end so that a deletion does not move entries still to be visited.
                // With columns 3 and 4 hidden, a forward loop would delete 3, find the old 4 in
                // its place and step past it.
                for (int32_t i = defects->m_columns.GetCount(); i >= 1; --i)
                    if (const CColumnAttribute* c = defects->m_columns.GetColumn(i))
                        if (IsFieldHidden(c->m_column)) defects->m_columns.DeleteItemAt(i);
                cache->GetDatabase().SaveListWindowAttributeRecord(userId, kDefectKind, defects);
            });
        }

        {
            // The user is on from now: "last logged in" shows this log-on
            // until a log-off comes after it. Kept aside without a cache
            // lock; the maintenance thread's next pass stores it.
            CNVDateTime now;
            now.SetNowUtc();
            cache->RecordUserLogonTime(userId, now);
        }

        {
            CNVDbCacheLock lock(cache);
            // The lookup is refreshed under the lock because its bound lists point into the cache,
            // and the state list is made from it before the lock goes.
            if (!lock.ObtainReadLockBesideRecordWrites() || !RefreshLookup(cache)) throw static_cast<uint8_t>(106);
            m_lookup.CreateStateList();
        }

        // Bit 1 is set for every log-on, 2 is added for security right 1 and 4 for any task right.
        // A user with a task right but without right 1 gets 5, one with both gets 7. The value is
        // kept because the password change answers with it again.
        m_logonFlags = 1;
        if (HasSecurityRight(1)) m_logonFlags |= 2;
        if (HasAnyTaskRight()) m_logonFlags |= 4;
        response->m_sessionFlags = m_logonFlags;
        m_clientValue = logon->m_value;

        {
            // The start data's bytes are written under the cache lock and read
            // back into the answer's own copies once it is gone. What defect
            // saves change (the users' statistics in the lookup, the next
            // number in the options) is written under a read lock; the rest
            // beside the saves, which then need not wait for it.
            std::unique_ptr<CAXReqBuffer> lookup, options, settings, paths, workflow, denied, restrictions,
                fieldSecurity;
            CNVDbCacheLock lock(cache);
            if (!lock.ObtainReadLock()) throw static_cast<uint8_t>(106);
            const CUser* user = FindUser(*cache, userId);
            // Web and SOAP-like sessions are answered with the field display names only; the other
            // clients receive the full start data.
            if (!IsWebLike()) {
                response->m_value = userId;
                if (!RefreshLookup(cache)) throw static_cast<uint8_t>(106);
                lookup = BytesOf(m_lookup);
                options = BytesOf(cache->GetOptions());
                // The order counts: the lookup and the options, which defect saves change, are
                // written above under the full read lock. From here on the lock is weaker, and
                // only data those saves leave alone may be written below.
                if (!lock.ConvertReadLockToSnapshotRead()) throw static_cast<uint8_t>(106);
                if (const CUserDisplaySettings* own = SettingsOf(user)) settings = BytesOf(*own);
                // An empty list is not sent; CopyFrom turns the absent bytes into a null part.
                if (cache->GetProjectPaths().GetCount() > 0) paths = BytesOf(cache->GetProjectPaths());
                workflow = BytesOf(cache->GetWorkflow());
                const auto* group =
                    user != nullptr
                        ? dynamic_cast<const CUserGroup*>(cache->GetUserGroups().FindById(user->idUsrGroup))
                        : nullptr;
                // A group can only have been found through a user, so user needs no check of its
                // own inside. Without a group the rights parts of the answer stay null.
                if (group != nullptr) {
                    denied = BytesOf(group->GetCommDenied());
                    response->m_payload.deniedExtraRights.object = CAXUserSession::ParseDeniedExtraRights(user->CommDenied.GetCString()).release();
                    restrictions = BytesOf(group->GetEvtDenied());
                    fieldSecurity = BytesOf(group->GetFieldSec());
                }
                // All bytes are complete at this point. From here the code must not touch user,
                // group or another pointer into the cache.
                lock.ReleaseAll();
                // An owned copy: nothing of the answer points into the cache once it leaves here.
                response->m_payload.lookup.object = CopyFrom<CAXLookup>(lookup.get());
                // The client cannot start without the lookup and the options, so either one
                // failing ends the log-on. The parts further down may be null, either because
                // there was nothing to send or because they could not be read back.
                if (response->m_payload.lookup.object == nullptr) throw static_cast<uint8_t>(106);
                ShowLogTimesKeptAside(*cache, *response->m_payload.lookup.object);
                response->m_payload.options.object = CopyFrom<CAXDbOptions>(options.get());
                if (response->m_payload.options.object == nullptr) throw static_cast<uint8_t>(106);
                // The options' passwords leave the server only as the unchanged marker.
                response->m_payload.options.object->MaskSecrets();
                response->m_payload.displaySettings.object = CopyFrom<CUserDisplaySettings>(settings.get());
                response->m_payload.sccPaths.object = CopyFrom<SCCIProjectPathRecordList>(paths.get());
                response->m_payload.workflow.object = CopyFrom<CDefectWorkflow>(workflow.get());
                response->m_payload.deniedRights.object = CopyFrom<CAdvDynamicArray>(denied.get());
                response->m_restrictions.object = CopyFrom<CAdvDynamicArray>(restrictions.get());
                response->m_payload.fieldSecurity.object = CopyFrom<CFieldSecurityList>(fieldSecurity.get());
            } else {
                auto* names = new CFieldDisplayNameLookupList();
                response->m_displayNameLookup.object = names;
                if (!RefreshLookup(cache)) throw static_cast<uint8_t>(106);
                // The terms are built while the lock is still held, since the lookup they come
                // from is bound to the cache's lists.
                m_lookup.BuildTermList(names);
            }
        }
        // The name as typed is kept for the password change, and for the directory log-out when
        // the user's record has no login name.
        m_loginName = logon->m_userName;

        // The session is fully logged on in both cases. With 148 the client is told to have the
        // password changed, and HandleUserChangePassword can do that on this same session.
        if (status == 148) {
            LogMessageForDatabase(
                kLogActivity,
                Format("A user logging into the database from [%s] is required to change their "
                       "password.",
                       GetClientAddress()),
                0, m_databaseId, m_loginName.GetCString());
            response->SetStatus(148);
        } else {
            response->SetStatus(0);
        }
        return response;
    } catch (uint8_t status) {
        LogMessage(kLogActivity,
                   "Unable to handle login request because database list mutex could not be locked.");
        // Takes back the user set halfway through, so the session is not listed or treated as
        // logged on after a refused answer.
        SetUserRecordId(0);
        response->SetStatus(status);
        return response;
    } catch (...) {
        LogMessage(kLogError, "Exception encountered in a client logon attempt.");
        SetUserRecordId(0);
        response->SetStatus(kStatusDatabaseError);
        return response;
    }
}

// ---------------------------------------------------------------- log-off (5)

std::unique_ptr<CAXRequestResponse> CAXUserSession::HandleLogoffRequest(CAXRequest& request) {
    auto response = MakeResponse<CAXRequestResponse>(request);
    try {
        // The log-out and the filter restore both find the user by the record id, so they have to
        // run before it is set to 0 below. A failed directory log-out is logged but does not stop
        // the log-off.
        LogoutFromDirectoryServer(nullptr, true);
        RestoreSavedDefectFilter();
        CAmbrixDbCache* cache = GetAmbrixDbCache();
        const int32_t userId = GetUserRecordId();
        if (cache != nullptr && userId != 0) {
            // Kept aside by the cache and written by the project's
            // maintenance thread: a log-off takes no write lock.
            CNVDateTime now;
            now.SetNowUtc();
            cache->RecordUserLogoutTime(userId, now);
            ReleaseSessionLocks();
        }
        SetUserRecordId(0);
        SetUserName("Logged Out");
    } catch (...) {
        LogException("HandleLogoffRequest");
        response->SetStatus(kStatusProcessingError);
    }
    return response;
}

// ---------------------------------------------------------------- password change (262)

std::unique_ptr<CAXRequestResponse> CAXUserSession::HandleUserChangePassword(CAXRequest& request) {
    auto* change = dynamic_cast<CAXRequestUserChangePassword*>(&request);
    if (change == nullptr) return nullptr;
    auto response = MakeResponse<CAXRequestUserChangePasswordResp>(request);
    try {
        // The directory server changes the password only for the old one,
        // so that a session left open is not enough to take the account over.
        CDSRequestProductUserChangePassword directory;
        // The login name is the session's own and not one from the request, so a client can change
        // only the password of the account it logged on with.
        directory.m_loginName = m_loginName;
        directory.m_newPassword = change->m_newPassword;
        directory.m_oldPassword = change->m_oldPassword;
        std::unique_ptr<CAXRequestResponse> answer;
        const uint8_t status = AskDirectoryServer(directory, answer, this);
        if (status != 0) {
            response->SetStatus(status);
            if (answer) response->SetMessageText(answer->GetText().GetCString());
            // This refusal is recognised by its text, so kOriginalPasswordMismatchText has to
            // match the directory server's wording. It gets a log entry of its own; other refusals
            // are just passed to the client.
            if (answer && answer->GetText().CompareText(kOriginalPasswordMismatchText) == 0)
                LogMessageForDatabase(kLogActivity,
                                      "An attempt to change the password from [" + GetClientAddress() +
                                          "] failed because the original password did not match.",
                                      0, m_databaseId, GetUserName());
            return response;
        }
        // Repeats the values of the log-on answer, so a client that had to change the password
        // first can go on as after a normal log-on.
        response->m_value1 = m_logonFlags;
        response->m_value2 = m_clientValue;
        response->m_text1 = m_databaseName;
        response->m_text2 = m_userFullName;
    } catch (...) {
        LogException("HandleUserChangePassword");
        response->SetStatus(kStatusProcessingError);
    }
    return response;
}

// ---------------------------------------------------------------- lookup (56) and rights (55)

std::unique_ptr<CAXRequestResponse> CAXUserSession::HandleGetLookupObjectRequest(CAXRequest& request) {
    auto* get = dynamic_cast<CAXRequestGetLookupObject*>(&request);
    if (get == nullptr) return nullptr;
    auto response = MakeResponse<CAXRequestGetLookupObjectResp>(request);
    response->m_lookup.Drop();
    try {
        CAmbrixDbCache* cache = GetAmbrixDbCache();
        if (cache == nullptr) {
            response->SetStatus(kStatusDatabaseError);
            return response;
        }
        // Held to the end of the try block, because the answer points into the cache until
        // PrebuildBuffer has written it out.
        CNVDbCacheLock lock(cache);
        if (!lock.ObtainReadLock()) {
            response->SetStatus(kStatusDatabaseError);
            return response;
        }
        // With the pending mark the client gets only what has changed since the last time;
        // otherwise it gets the session's whole lookup.
        if (get->m_pending != 0) {
            std::unique_ptr<CAXLookup> changes = TakeLookupChanges();
            // With nothing collected an empty lookup is used. Its mask selects no lists then, but
            // the simple settings copied below are still current.
            if (!changes) changes = std::make_unique<CAXLookup>();
            changes->SetSecretsReader(GetUserRecordId());
            // The bound parts are the cache's current lists; the record-base
            // parts stay the copies collected with the notifications.
            if (!RefreshLookup(cache)) {
                response->SetStatus(kStatusDatabaseError);
                return response;
            }
            const CAXLookup& current = m_lookup;
            const int32_t mask = changes->m_contentsMask;
            for (int32_t i = 0; i < CAXLookup::kPickListCount; ++i) {
                const int32_t code = CAXLookup::kPickListCodes[i];
                static const struct {
                    int32_t code;
                    int32_t bit;
                } kBits[] = {{AXFourCC("type"), kLookupType}, {AXFourCC("reso"), kLookupReso},
                             {AXFourCC("prio"), kLookupPrio}, {AXFourCC("prod"), kLookupProd},
                             {AXFourCC("rpro"), kLookupRpro}, {AXFourCC("comp"), kLookupComp},
                             {AXFourCC("sevr"), kLookupSevr}, {AXFourCC("usta"), kLookupUsta},
                             {AXFourCC("vrsn"), kLookupVrsn}, {AXFourCC("fres"), kLookupFres}};
                // Each pick list is matched by its code to its mask bit. If the mask has
                // kLookupPrio, only the list with the code prio is set in this loop. The false in
                // Set leaves the ownership with the cache, so these lists must not outlive the
                // lock.
                for (const auto& b : kBits)
                    if (b.code == code && (mask & b.bit))
                        changes->m_pickLists[i].Set(current.m_pickLists[i].list, false);
            }
            if (mask & kLookupFieldDefinitions)
                changes->m_fieldDefinitions.Set(current.m_fieldDefinitions.list, false);
            if (mask & kLookupRelationships)
                changes->m_relationships.Set(current.m_relationships.list, false);
            if (mask & kLookupDisplayNames) changes->m_displayNames.Set(current.m_displayNames.list, false);
            if (mask & kLookupDetailSheets) changes->m_detailSheets.Set(current.m_detailSheets.list, false);
            if (mask & kLookupTrendSheets) changes->m_trendSheets.Set(current.m_trendSheets.list, false);
            if (mask & kLookupDistribSheets)
                changes->m_distribSheets.Set(current.m_distribSheets.list, false);
            if (mask & kLookupListSheets) changes->m_listSheets.Set(current.m_listSheets.list, false);
            if (mask & kLookupEmailTemplates)
                changes->m_emailTemplates.Set(current.m_emailTemplates.list, false);
            // These settings have no bit in the mask and are sent with every answer.
            changes->m_nameOrder = current.m_nameOrder;
            changes->m_showAssigneesWithState = current.m_showAssigneesWithState;
            changes->m_mapiConfigured = current.m_mapiConfigured;
            changes->m_smtpConfigured = current.m_smtpConfigured;
            changes->m_naturalVersionOrder = current.m_naturalVersionOrder;
            response->m_lookup.object = changes.release();
        } else {
            if (!RefreshLookup(cache)) {
                response->SetStatus(kStatusDatabaseError);
                return response;
            }
            // The answer only refers to the session's own lookup here, which is another reason for
            // making the bytes before this method returns.
            response->m_lookup.Point(&m_lookup);
        }
        // Bound lists point into the cache: the bytes are made while it is locked.
        ApplyChangeFlags(*response);
        response->PrebuildBuffer();
    } catch (...) {
        LogException("HandleGetLookupObjectRequest");
        response->SetStatus(kStatusProcessingError);
    }
    return response;
}

std::unique_ptr<CAXRequestResponse> CAXUserSession::HandleGetSessionSecurityListRequest(CAXRequest& request) {
    auto response = MakeResponse<CAXRequestGetSessionSecurityListResp>(request);
    // Status 17 holds until all parts are filled, so the early returns for an absent cache, lock
    // or group need not set one.
    response->SetStatus(17);
    try {
        CAmbrixDbCache* cache = GetAmbrixDbCache();
        if (cache == nullptr) return response;
        const CUserGroup* group = nullptr;
        CAXString denied;
        {
            CNVDbCacheLock lock(cache);
            if (!lock.ObtainReadLock()) return response;
            const CUser* user = FindUser(*cache, GetUserRecordId());
            group = user ? dynamic_cast<const CUserGroup*>(cache->GetUserGroups().FindById(user->idUsrGroup))
                         : nullptr;
            if (group == nullptr) return response;
            denied = user->CommDenied;
            response->m_deniedRights.Drop();
            // Each list is copied under the lock, so the answer stays valid when the group is
            // changed afterwards.
            response->m_deniedRights.object = CopyOf(group->GetCommDenied());
            response->m_deniedDirectoryRights.Drop();
            response->m_deniedDirectoryRights.object = CAXUserSession::ParseDeniedExtraRights(denied.GetCString()).release();
            response->m_fieldSecurity.Drop();
            response->m_fieldSecurity.object = CopyOf(group->GetFieldSec());
            response->m_deniedEvents.Drop();
            response->m_deniedEvents.object = CopyOf(group->GetEvtDenied());
            // The session reloads its own rights from the same group and the same denied text it
            // sends, so the checks on the server follow what the client has just been told.
            LoadSecurity(group, denied.GetCString());
        }
        response->SetStatus(0);
        ApplyChangeFlags(*response);
    } catch (...) {
        LogException("HandleGetSessionSecurityListRequest");
        response->SetStatus(kStatusProcessingError);
    }
    return response;
}

// ---------------------------------------------------------------- registration

void RegisterLogonHandlers() {
    {
        // Turns a member function into the session-and-request form RegisterHandler takes. The
        // member pointer is captured by value, since the returned lambda outlives this call.
        auto member = [](std::unique_ptr<CAXRequestResponse> (CAXUserSession::*fn)(CAXRequest&)) {
            return [fn](CAXUserSession& s, CAXRequest& r) { return (s.*fn)(r); };
        };
        auto handshake = [](CAXUserSession&, CAXRequest& r) { return Plain(r, 0); };
        // The handshake is registered for both values of the last argument, the log-on below for
        // true alone.
        CAXUserSession::RegisterHandler(kAXTypeHandshake, handshake, 0, true);
        CAXUserSession::RegisterHandler(kAXTypeHandshake, handshake, 0, false);
        CAXUserSession::RegisterHandler(kAXTypeLogon, member(&CAXUserSession::HandleUserLogonRequest), 0,
                                        true);
        CAXUserSession::RegisterHandler(kAXTypeLogoff, member(&CAXUserSession::HandleLogoffRequest));
        CAXUserSession::RegisterHandler(kAXTypeGetSessionSecurityList,
                                        member(&CAXUserSession::HandleGetSessionSecurityListRequest));
        CAXUserSession::RegisterHandler(kAXTypeGetLookupObject,
                                        member(&CAXUserSession::HandleGetLookupObjectRequest));
        CAXUserSession::RegisterHandler(kAXTypeGetChangeNotifications, HandleGetChangeNotificationsRequest);
        CAXUserSession::RegisterHandler(kAXTypeGetActiveSessions, HandleGetActiveSessionsRequest, 30);
        CAXUserSession::RegisterHandler(kAXTypeTimeoutSessions, HandleTimeoutSessionsRequest, 75);
        // Global users are administered with directory right 1 or 2, as the
        // users and customers windows offer Promote and Add Global.
        auto globalUserAdmin = [](CAXUserSession::Handler handler) {
            // The rights are tested at each request rather than at registration, so a reload of
            // the session's rights takes effect at once. Either right is enough. A refused request
            // gets a plain status answer and its handler does not run.
            return [handler](CAXUserSession& s, CAXRequest& r) -> std::unique_ptr<CAXRequestResponse> {
                if (!s.HasExtraRight(1) && !s.HasExtraRight(2))
                    return Plain(r, CAXUserSession::kStatusInsufficientRights);
                return handler(s, r);
            };
        };
        CAXUserSession::RegisterHandler(kAXTypeDSUserList, globalUserAdmin(HandleGetDSUserList));
        CAXUserSession::RegisterHandler(kAXTypePromoteUser,
                                        globalUserAdmin(member(&CAXUserSession::HandlePromoteUser)));
        CAXUserSession::RegisterHandler(kAXTypeSaveAddGlobalUsers,
                                        globalUserAdmin(member(&CAXUserSession::HandleSaveAddGlobalUsers)));
        CAXUserSession::RegisterHandler(kAXTypeUserChangePassword,
                                        member(&CAXUserSession::HandleUserChangePassword));
    }
}
