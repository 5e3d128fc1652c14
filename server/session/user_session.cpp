/*
 * Takes a client's request from arrival to finished response and keeps the rights it is checked
 * against. HandleRequest is the entry: it calls Dispatch, which picks a handler from one
 * mutex-guarded table shared by the sessions and filled through RegisterHandler. A null result or
 * an exception then becomes an error response, error texts are reworked for the client, and change
 * flags are added. A new session holds no rights, so LoadSecurity has to run before routes with a
 * required right open up. SaveResultToStatus words cache save results, with label tokens that
 * HandleRequest fills in on the way out.
 */
#include "server/session/user_session.h"

#include <cstring>

#include <cstdlib>
#include <thread>

#include "foundation/protocol/ax_request.h"
#include "foundation/values/ax_req_buffer.h"
#include "foundation/values/ax_string.h"
#include "model/event.h"
#include "model/filter.h"
#include "model/group.h"
#include "model/lookup.h"
#include "model/record_kinds.h"
#include "server/cache/ambrix_db_cache.h"
#include "server/cache/db_cache.h"
#include "server/runtime/error_log.h"
#include "server/session/config_handler_util.h"
#include "server/runtime/server_text.h"

namespace {

// Bit 16 lies above the 16-bit type, so one type can have two separate routes: type 56 gives
// 0x10038 for a logged-on session and 0x00038 before log-on.
uint32_t RouteKey(uint16_t type, bool loggedOn) {
    return (loggedOn ? 0x10000u : 0u) | type;
}

// Stops at the first right held. An empty list gives false, and a 0 in the list would make the
// result true, since HasSecurityRight grants right 0 to everyone.
bool AnyRight(const CAXUserSession& s, std::initializer_list<int32_t> rights) {
    for (int32_t r : rights)
        if (s.HasSecurityRight(r)) return true;
    return false;
}

}  // namespace

// RefreshSecurity puts the session into its no-rights state, so nothing that needs a right passes
// until LoadSecurity has run.
CAXUserSession::CAXUserSession(ax::platform::Clock* clock) : CAXSession(clock), m_notificationMutex(clock) {
    SetFlags(kFlagUserSession);
    RefreshSecurity();
}

// The body runs before any member is destroyed; the slot guard, declared last in the class, is the
// first member to go after it.
CAXUserSession::~CAXUserSession() {
    ReleaseLogonState();
}

void CAXUserSession::SetEditEvent(std::unique_ptr<CDefectEvent> event) {
    m_editEvent = std::move(event);
}

void CAXUserSession::DeleteEditEvent() {
    m_editEvent.reset();
}

// Moving out of the member leaves it null, so a second call returns null until SetEditEvent
// supplies another event.
std::unique_ptr<CDefectEvent> CAXUserSession::TakeEditEvent() {
    return std::move(m_editEvent);
}

void CAXUserSession::SetAdvancedFindFilter(std::unique_ptr<CDefectFilter> filter) {
    m_advancedFindFilter = std::move(filter);
}

std::mutex& CAXUserSession::RoutesMutex() {
    static std::mutex m;
    return m;
}

// Built at first use, so handlers can be registered from static initializers in any order. The
// caller must hold RoutesMutex for as long as it uses the reference.
std::unordered_map<uint32_t, CAXUserSession::Route>& CAXUserSession::Routes() {
    static std::unordered_map<uint32_t, Route> routes;
    return routes;
}

void CAXUserSession::RegisterHandler(uint16_t type, Handler handler, int32_t requiredRight,
                                     bool beforeLogon) {
    std::lock_guard<std::mutex> hold(RoutesMutex());
    // The flag is inverted because the key records "logged on". Registering the same type for the
    // same log-on state again replaces the earlier handler and its right.
    Routes()[RouteKey(type, !beforeLogon)] = Route{std::move(handler), requiredRight};
}

void CAXUserSession::ClearHandlers() {
    std::lock_guard<std::mutex> hold(RoutesMutex());
    Routes().clear();
}

// Copies the route out so that the handler runs after the mutex is released; a slow handler then
// does not block other sessions, and ClearHandlers cannot destroy it in mid-call. An entry with an
// empty handler counts as missing, and out is untouched when the result is false.
bool CAXUserSession::FindRoute(uint16_t type, bool loggedOn, Route& out) {
    std::lock_guard<std::mutex> hold(RoutesMutex());
    auto it = Routes().find(RouteKey(type, loggedOn));
    if (it == Routes().end() || !it->second.handler) return false;
    out = it->second;
    return true;
}

std::unique_ptr<CAXRequestResponse> CAXUserSession::MakeError(CAXRequest& request, uint8_t status,
                                                              const char* text) {
    auto response = std::make_unique<CAXRequestResponse>();
    response->CopyHeaderFrom(request);
    response->SetStatus(status);
    response->SetMessageText(text);
    return response;
}

// A null return means "no answer", which HandleRequest turns into status 16 with kUnhandledText.
// The order of the tests decides which error a client sees: log-on state first, then whether a
// route exists, then the right.
std::unique_ptr<CAXRequestResponse> CAXUserSession::Dispatch(CAXRequest& request) {
    const uint16_t type = request.GetType();
    if (IsBugSubmissionSession()) {
        // A bug-submission page gets one answer and its connection ends.
        SetFlags(kFlagEndAfterResponse);
        if (type != kTypeReportBug && type != kTypeReportBugScreen) return nullptr;
        Route route;
        // The handler registered for use before log-on is preferred; the logged-on one is the
        // fallback. This branch returns before notifications are delivered and before the log-on
        // tests below.
        if (!FindRoute(type, false, route) && !FindRoute(type, true, route)) return nullptr;
        return route.handler(*this, request);
    }

    // SOAP sessions fetch their changes themselves.
    if (!HasFlag(kFlagSoap)) ProcessQueuedNotifications();

    const bool loggedOn = IsLoggedOn();
    if (!loggedOn) {
        // Before log-on a connect request is answered as unhandled rather than as "not logged in";
        // after log-on it is looked up in the table like other types.
        if (type == kTypeConnect) return nullptr;
        // Handshake and log-on alone get past this point without a user. A handler registered with
        // beforeLogon for another type is therefore not reached from here, whatever the table
        // says.
        if (type != kTypeHandshake && type != kTypeLogon)
            return MakeError(request, kStatusInsufficientRights, kNotLoggedInText);
    } else if (type == kTypeLogon) {
        return MakeError(request, kStatusInsufficientRights, kAlreadyLoggedInText);
    }
    Route route;
    // Looked up before the right is tested, so a type without a route is reported as unhandled and
    // not as a lack of rights.
    if (!FindRoute(type, loggedOn, route)) return nullptr;
    // The server tests the rights the client tests: a handler never runs
    // for a session that lacks the right of its request.
    if (route.requiredRight != 0 && !HasSecurityRight(route.requiredRight))
        return MakeError(request, kStatusInsufficientRights, "");
    return route.handler(*this, request);
}

// Works in two guarded steps so that a throwing handler still leads to an answer: the first block
// produces the response, the second completes it. If the exception comes after Dispatch has
// returned, for instance while the text is reworked, the response already made is kept and sent.
std::unique_ptr<CAXRequestResponse> CAXUserSession::HandleRequest(CAXRequest& request) {
    std::unique_ptr<CAXRequestResponse> response;
    try {
        TouchLastRequest();
        lastRequestType_ = request.GetType();
        // Who saved, for the change stamps of what this request's saves change.
        const CCacheSaverScope saver(GetUserRecordId());
        config_handlers::ForgetStaleContext();
        response = Dispatch(request);
        if (!response) response = MakeError(request, kStatusProcessingError, kUnhandledText);
        // Labels are replaced before paths are hidden, so the message that HideServerPathsInError
        // logs already has the project's own words in it.
        ReplaceLabelTokensInError(*response);
        HideServerPathsInError(*response);
    } catch (...) {
        LogUnexpectedError(kLogError, "CAXUserSession::HandleRequest");
    }
    try {
        // Still empty here only when the first block threw before it had a response.
        if (!response) response = MakeError(request, kStatusProcessingError, kExceptionText);
        if (HasFlag(kFlagWeb) && HasFlag(kFlagLogoutRequested)) {
            // Timed out while busy: the answer still goes, then the session ends.
            HandleWebTimeout(0);
            // Cleared so that a further request does not run the time-out a second time.
            ClearFlags(kFlagLogoutRequested);
            SetFlags(kFlagEndAfterResponse);
        }
        // Done after the handler has run, so changes flagged during this request are announced in
        // its own response.
        ApplyChangeFlags(*response);
        // A read lock a handler took lasts for its request only.
        ReleaseCacheReadLock();
    } catch (...) {
        LogUnexpectedError(kLogError, "CAXUserSession::HandleRequest");
    }
    return response;
}

void CAXUserSession::ReplaceLabelTokensInError(CAXRequestResponse& response) {
    // Texts such as "%DFLP_L%" reach the client in the project's own words;
    // a response already written into its buffer stays as it is.
    if (!response.HasFlags(CAXRequest::kFlagError) || response.HasPrebuiltBuffer()) return;
    const CAXString& text = response.GetText();
    // Most texts hold no token; testing for the percent sign first spares them the cache lock.
    if (text.IsEmpty() || !text.Find("%")) return;
    CAmbrixDbCache* cache = GetAmbrixDbCache();
    if (cache == nullptr) return;
    CNVDbCacheLock read(cache);
    // RefreshLookup binds the lookup to the cache's lists, so the read lock must be held first and
    // stay held through ReplaceTerms. If either step fails, the client gets the text with its
    // tokens unreplaced.
    if (!read.ObtainReadLock() || !RefreshLookup(cache)) return;
    CAXString replaced(text);
    m_lookup.ReplaceTerms(replaced);
    response.SetMessageText(replaced.GetCString());
}

void CAXUserSession::HideServerPathsInError(CAXRequestResponse& response) {
    // The client learns what failed; where the server keeps its files goes
    // to the server's log alone.
    if (!response.HasFlags(CAXRequest::kFlagError) || response.HasPrebuiltBuffer()) return;
    const char* text = response.GetText().GetCString();
    // A cheap test: without a slash the text is left alone and nothing is logged.
    if (text == nullptr || std::strchr(text, '/') == nullptr) return;
    const std::string shown = WithoutServerPaths(text);
    if (shown == text) return;
    // Logged before SetMessageText, while text still refers to the full message.
    LogMessageForDatabase(kLogWarning,
                          "A request from [" + GetClientAddress() + "] failed: " + std::string(text), 0,
                          GetDatabaseId(), GetUserName());
    response.SetMessageText(shown.c_str());
}

bool CAXUserSession::HasSecurityRight(int32_t right) const {
    if (right == 0) return true;
    return m_security.HasRight(right);
}

bool CAXUserSession::MayOpenRecordOfKind(int32_t kind, bool forEditing) const {
    struct KindRights {
        int32_t kind, view, edit;
    };
    // View and edit rights are tested independently. A session with right 3 but not 2 gets true
    // for editing a defect and false for viewing it.
    static constexpr KindRights kRights[] = {
        {kRecordKindDefect, 2, 3},      {kRecordKindUser, 6, 7},         {kRecordKindCustomer, 57, 58},
        {kRecordKindUserGroup, 10, 11}, {kRecordKindTestConfig, 15, 16}, {kRecordKindTask, 43, 44},
    };
    for (const KindRights& r : kRights)
        if (r.kind == kind) return HasSecurityRight(forEditing ? r.edit : r.view);
    return true;
}

// True says only that one right of the group is held, not that records can be viewed: right 1
// alone is enough here, while MayOpenRecordOfKind wants 2 or 3. The HasAny methods below work the
// same way.
bool CAXUserSession::HasAnyDefectRight() const {
    return AnyRight(*this, {2, 1, 3, 4});
}
bool CAXUserSession::HasAnyCustomerRight() const {
    return AnyRight(*this, {57, 56, 58, 59});
}
bool CAXUserSession::HasAnyUserRight() const {
    return AnyRight(*this, {6, 5, 7, 8});
}
bool CAXUserSession::HasAnyGroupRight() const {
    return AnyRight(*this, {10, 9, 11, 12});
}
bool CAXUserSession::HasAnyTestConfigRight() const {
    return AnyRight(*this, {15, 14, 16, 17});
}
bool CAXUserSession::HasAnyFilterRight() const {
    return AnyRight(*this, {83, 19, 18, 84, 20, 85, 21});
}
bool CAXUserSession::HasAnyReportRight() const {
    return AnyRight(*this, {88, 23, 22, 89, 24, 90, 25, 91, 26});
}
bool CAXUserSession::HasAnyTaskRight() const {
    return AnyRight(*this, {43, 42, 44, 45});
}
bool CAXUserSession::HasAnyConfigurationRight() const {
    return AnyRight(*this, {28, 30, 29, 93, 105, 118, 119, 120, 123});
}

void CAXUserSession::RefreshSecurity() {
    m_security.SetDeniedRights(nullptr);
    m_security.SetDeniedExtraRights(nullptr);
    m_security.SetRestrictionList(nullptr);
    m_fieldSecurity.DeleteAll();
    m_groupFilterId = 0;
    m_groupOwnRecordsOnly = false;
}

// Resets first, so nothing of a previous group survives. With a null group it stops there, and
// deniedExtraRights is not read.
void CAXUserSession::LoadSecurity(const CUserGroup* group, const std::string& deniedExtraRights) {
    RefreshSecurity();
    if (group == nullptr) return;
    m_security.SetDeniedRights(&group->GetCommDenied());
    m_security.SetRestrictionList(&group->GetEvtDenied());
    CAXReqBuffer buffer;
    group->GetFieldSec().WriteToBuffer(buffer);
    // The field security is copied by writing it to a buffer and reading it back; the position
    // must be moved past the buffer's header first, or the header would be read as data.
    buffer.SetPosition(CAXReqBuffer::kHeaderSize);
    m_fieldSecurity.ReadFromBuffer(buffer);
    m_groupFilterId = group->idDefFilt;
    m_groupOwnRecordsOnly = group->OnlyMyAdd != 0;

    // The parsed array is destroyed when this statement ends, so the pointer must not be kept
    // beyond the call. An empty text passes an empty array, which denies nothing, unlike the null
    // that RefreshSecurity passes.
    m_security.SetDeniedExtraRights(ParseDeniedExtraRights(deniedExtraRights).get());
}

std::unique_ptr<CAdvDynamicArray> CAXUserSession::ParseDeniedExtraRights(const std::string& text) {
    auto out = std::make_unique<CAdvDynamicArray>();
    std::string word;
    // Runs one step past the end, where a made-up comma closes the last word. For "1, 2x,3" the
    // result is 1 and 3: the blank after the comma meets an empty word, and "2x" is dropped.
    for (size_t i = 0; i <= text.size(); ++i) {
        const char c = i < text.size() ? text[i] : ',';
        if (c != ',' && c != ' ' && c != '\t') {
            word += c;
            continue;
        }
        if (!word.empty()) {
            char* end = nullptr;
            const long n = std::strtol(word.c_str(), &end, 10);
            // The whole word must be a number: strtol has to consume at least one character and
            // stop at the terminator.
            if (end != word.c_str() && *end == '\0') out->AppendValue(static_cast<int32_t>(n));
        }
        word.clear();
    }
    return out;
}

// Fills text and returns the status; different results can share a status, so the text is what
// tells them apart. Tokens such as %DFLS_L% are left in for ReplaceLabelTokensInError, which
// handles them once the text is in an error response.
uint8_t CAXUserSession::SaveResultToStatus(int32_t result, CAXString& text) const {
    switch (result) {
        case kCacheSaveFailed:
        case kCacheSaveNotStored:
        case kCacheSaveDiskFull: text.Assign(NotStoredText(result)); return kStatusDatabaseError;
        case kCacheSaveStale:
            // StaleSaveText gets the first chance to supply a text; the general one is used when
            // it returns false.
            if (!config_handlers::StaleSaveText(HasFlag(kFlagWeb), text))
                text.Assign("Your changes were not saved: another user saved the record after you read it. Open "
                            "it again to see the saved version.");
            return kStatusInvalidData;
        case 2: text.Assign("Record was locked."); return kStatusRecordLocked;
        case 3: text.Assign("Record not found."); return kStatusNotFound;
        case 4:
            text.Assign(HasFlag(kFlagWeb) ? "Record not locked error. Use Cancel to continue."
                                          : "Record not locked error.");
            return kStatusDatabaseError;
        case 5:
            text.Assign("The specified username is already in use by another user or customer.  Please enter "
                        "a unique "
                        "username.");
            return kStatusInvalidData;
        case 6:
            text.Assign("The specified name is already in use by another item.  Please enter a unique name.");
            return kStatusInvalidData;
        case 7:
            text.Assign("The Name field is a required field.  Please enter a unique name.");
            return kStatusInvalidData;
        case 8: text.Assign("Renumber values already in use."); return kStatusNumberInUse;
        case 9: text.Assign("Conflicts during merge."); return kStatusMergeConflicts;
        case 11:
            text.Assign(
                "A user or customer already exists with the same first and last name.  Please enter a unique "
                "name.");
            return kStatusInvalidData;
        case 12:
            text.Assign(
                "The maximum %DFLS_L% number has been reached.  Please set the Next %DFUS_L% Number to an "
                "acceptable value.");
            return kStatusDatabaseError;
        case 13: text.Assign("Saving data to the Directory Server failed."); return kStatusDatabaseError;
        case kCacheSaveNumberInUse: text.Assign("%DFUS_L% number is already in database."); return kStatusNumberInUse;
        case kCacheSaveNumberTooLow:
            text.Assign("The first %DFLS_L% number is too low.  Please enter a number of 1 or more.");
            return kStatusDatabaseError;
        // A result without a case of its own keeps its number in the text, so it can still be
        // identified from what the client shows.
        default: text.Format(50, "Save error [%d] occurred.", result); return kStatusDatabaseError;
    }
}

// Reads the session's flags without clearing them, so each response repeats the announcement until
// the flags are cleared elsewhere.
void CAXUserSession::ApplyChangeFlags(CAXRequestResponse& response) const {
    if (HasFlag(kFlagLookupsChanged)) response.AddFlags(CAXRequest::kFlagLookupChanged);
    if (HasFlag(kFlagChangesWaiting)) response.AddFlags(CAXRequest::kFlagChangesWaiting);
}

// Without a cache there is nothing to release. Locks are given back by session id, and the cache
// pointer is loaded again for each call, so SetDbCache must not run in between.
void CAXUserSession::ReleaseSessionLocks() {
    if (m_cache == nullptr) return;
    GetDbCache()->ReleaseSessionRecordLocks(GetSessionId());
    GetDbCache()->ReleaseDatabaseLockRecordForSession(GetSessionId());
}
