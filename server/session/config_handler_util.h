// What the handlers that edit the project's configuration share: a frame in
// which a handler may answer with a response of another class than it began
// with, the record locks of the configuration lists (taken for the session,
// with the holder's name when another session has them), the whole-database
// lock of a session that is the project's only one, the delivery of the
// session's queued change notifications after a save, and the text forms the
// web pages want. One thread at a time (the session's).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

#include "foundation/protocol/ax_request.h"
#include "foundation/values/ax_string.h"
#include "model/field_display_name.h"
#include "model/record_kinds.h"
#include "model/record_lock.h"
#include "server/session/handler_frame.h"
#include "server/session/user_session.h"

namespace config_handlers {

inline constexpr uint8_t kStatusMissingParameters = 2;
inline constexpr uint8_t kStatusNotFound = 6;
inline constexpr uint8_t kStatusNotEditing = 7;
inline constexpr uint8_t kStatusInvalid = 11;
inline constexpr uint8_t kStatusNoObject = 12;
inline constexpr uint8_t kStatusUnsupported = 15;
inline constexpr uint8_t kStatusError = 16;
inline constexpr uint8_t kStatusLocked = 22;
inline constexpr uint8_t kStatusNotUnique = 86;
inline constexpr uint8_t kStatusBusy = 106;

// The web rights the configuration pages check, the record kinds and
// function codes they name, and the yes/no flags of their tables.
inline constexpr int32_t kRightRelationships = 105;
inline constexpr int32_t kRightWorkflow = 125;
inline constexpr int32_t kCodeDefect = AXFourCC("dfct");
inline constexpr int32_t kCodeWorkflow = AXFourCC("wflw");
inline constexpr int32_t kCodeCustomFields = AXFourCC("cudf");
inline constexpr uint8_t kYes = 'Y';
inline constexpr uint8_t kNo = 'N';

inline constexpr const char* kNotFoundText =
    "The object that this action was requested on was not found on the server.";

// Thrown inside a body: the handler answers with the status and, when
// given, the text (the response made so far is kept).
struct Refusal {
    uint8_t status;
    const char* text = nullptr;
};

// The response a handler builds; Use replaces it by one of another class
// that carries the request's header.
class Reply {
public:
    explicit Reply(CAXRequest& request) : m_request(request) { Use<CAXRequestResponse>(); }
    template <class R>
    R& Use() {
        auto response = std::make_unique<R>();
        response->CopyHeaderFrom(m_request);
        response->SetStatus(0);
        R& ref = *response;
        m_response = std::move(response);
        return ref;
    }
    CAXRequestResponse& Get() { return *m_response; }
    std::unique_ptr<CAXRequestResponse> Take() { return std::move(m_response); }
    void Fail(uint8_t status, const char* text = nullptr) {
        m_response->SetStatus(status);
        if (text != nullptr) m_response->SetMessageText(text);
    }

private:
    CAXRequest& m_request;
    std::unique_ptr<CAXRequestResponse> m_response;
};

// The frame: handler_frame::Busy gives 106 (with the busy text logged when
// there is one), Refusal its status and text, any other exception status 16
// and a log line: logException() where given, else "Exception encountered in
// <name> for client <address>.".
// Forgets what the last SaveMayReplace of this thread named.
void ForgetStaleContext();

template <class Body, class LogException = std::nullptr_t>
std::unique_ptr<CAXRequestResponse> Run(const char* name, const char* busyText, CAXUserSession& session,
                                        CAXRequest& request, Body body, LogException logException = nullptr) {
    std::unique_ptr<Reply> reply;
    ForgetStaleContext();
    try {
        reply = std::make_unique<Reply>(request);
        try {
            body(*reply);
        } catch (const handler_frame::Busy& busy) {
            session.ReleaseCacheReadLock();
            if (busyText != nullptr) handler_frame::LogBusyText(session, busyText);
            reply->Fail(busy.status);
        } catch (const Refusal& refusal) {
            reply->Fail(refusal.status, refusal.text);
        }
        reply->Get().PrepareForSend();
    } catch (...) {
        session.ReleaseCacheReadLock();
        if constexpr (std::is_same_v<LogException, std::nullptr_t>)
            handler_frame::LogHandlerException(name, session);
        else
            logException();
        if (!reply) return nullptr;
        reply->Fail(kStatusError);
        reply->Get().PrepareForSend();
    }
    return reply->Take();
}

using handler_frame::Own;

// A failed save's result answered: the status and text of the save-result
// table (CAXUserSession::SaveResultToStatus).
inline void AnswerSaveResult(CAXUserSession& session, Reply& reply, int32_t result) {
    CAXString text;
    const uint8_t status = session.SaveResultToStatus(result, text);
    reply.Fail(status, text.GetCString());
}
// The text of a save the cache refused as made from an old copy
// (kCacheSaveStale), naming who saved the record this thread's last
// SaveMayReplace named, and when (web: the web page's wording). False
// when no SaveMayReplace came since the request began.
bool StaleSaveText(bool web, CAXString& text);

// The session's cache as the defect tracker's; Refusal 12 without one.
CAmbrixDbCache& CacheOf(CAXUserSession& session, uint8_t status = kStatusNoObject);
// Refusal 5 without the right.
void RequireRight(const CAXUserSession& session, int32_t right);

// Takes the record lock (id, code) for the session (its read lock given back
// first). True when taken; holder (when given) then stays empty, else it
// gets a copy of the other session's lock (none when the lock was refused
// without a holder).
bool TakeLock(CAXUserSession& session, CAmbrixDbCache& cache, int32_t id, int32_t code,
              std::unique_ptr<CRecordLock>* holder);
// TakeLock with the other session's lock (when there is one) handed to a
// response's lock field; true when taken.
bool TakeLockFor(CAXUserSession& session, CAmbrixDbCache& cache, int32_t id, int32_t code,
                 AXOwnedObject<CRecordLock>& lockField);
void ReleaseLock(CAXUserSession& session, CAmbrixDbCache& cache, int32_t id, int32_t code);
// When the session is the project's only logged-on one, it takes the
// cache's whole-database lock; true then.
bool TakeDatabaseLockIfAlone(CAXUserSession& session, CAmbrixDbCache& cache);
// Whether the session's user owns the whole-database lock.
bool OwnsDatabaseLock(const CAXUserSession& session, CAmbrixDbCache& cache);
// The name of the user who holds a lock; empty when unknown.
std::string HolderName(CAmbrixDbCache& cache, const CRecordLock& lock);
// The name of the holder of the slot's lock when another session holds it;
// empty otherwise.
std::string SlotLockHolder(CAXUserSession& session);

// The session's queued change notifications delivered now: the web path for
// web sessions, the desktop path for the others.
void DeliverNotifications(CAXUserSession& session);

// The project's field labels from the session lookup (refreshed; Busy when
// the cache cannot be read now).
void FillLabels(CAXUserSession& session, CAmbrixDbCache& cache, CFieldDisplayNameLookupList& labels);

// The session's lookup lists, refreshed from the cache first (Busy when
// the cache cannot be read now).
CAXLookup& Lookup(CAXUserSession& session, CAmbrixDbCache& cache);

// The session's web rights as the pages' rights mask.
int16_t RightsMask(const CAXUserSession& session);
// Label tokens of a text replaced through the session lookup.
void ReplaceLabels(CAXUserSession& session, CAmbrixDbCache& cache, CAXString& text);

// Every "\r\n" becomes "<br>" (error texts for the web pages).
CAXString WebLines(const CAXString& text);
// "<", ">" and the double quote as "&lt;", "&gt;" and "&quot;".
CAXString EscapeMarkup(const CAXString& text);

// The change stamp of a configuration record (keyed as its lock is), for
// the response that hands the record to an editor.
int32_t StampOf(CAmbrixDbCache& cache, int32_t code, int32_t id = 1);
// Whether a save may replace the stored record (code, id keyed as its
// lock): true when the editor read the stamp the record has now. The
// stamp the editor read: stampRead; for a web session that sends none,
// the one its editing slot read with the record; for any other editor
// that sends none (0), the one the session's lock read. False when another
// save came between, with the response given status 23 and a text that
// names who saved the record and when; what names the record ("the
// database options"). The stamp is handed to the cache, whose save checks
// it again under its write lock (a road that takes no lock can slip in
// after this check): a refusal from there (kCacheSaveStale) is answered by
// AnswerSaveResult with the same text.
bool SaveMayReplace(CAXUserSession& session, CAmbrixDbCache& cache, CAXRequestResponse& response,
                    int32_t code, int32_t stampRead, const char* what, int32_t id = 1);

// What a refused save of a group names: "the rights of the group Testers",
// by the name its stored record has now.
std::string GroupForTexts(CAmbrixDbCache& cache, int32_t groupId);

// The session is a web (or SOAP) session.
inline bool IsWeb(const CAXUserSession& session) {
    return session.HasFlag(CAXSession::kFlagWeb);
}

}  // namespace config_handlers
