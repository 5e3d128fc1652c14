// The frame every user-session handler of the record editing family runs in:
// a response made from the request with status 0, the body, the busy path
// (the cache or the session lookup not had in time: the handler's busy text
// logged as unusual activity with the project and user names, status 106),
// the exception path (logged "Exception encountered in <handler> for client
// <address>.", status 16), and the response prepared for sending. Also the
// scoped read lock a body takes to read the cache, and the save-result
// reporting the handlers share. One thread at a time (the session's).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/protocol/ax_request.h"
#include "foundation/values/ax_string.h"
#include "messages/ax_logon_messages.h"
#include "server/cache/ambrix_db_cache.h"
#include "server/cache/cache_locks.h"
#include "server/runtime/error_log.h"
#include "server/session/user_session.h"

namespace handler_frame {

inline constexpr uint8_t kStatusNotEditing = 7;
inline constexpr uint8_t kStatusInvalid = 11;
inline constexpr uint8_t kStatusSomeFailed = 18;
inline constexpr uint8_t kStatusBusy = 106;
inline constexpr uint8_t kStatusRights = CAXUserSession::kStatusInsufficientRights;
inline constexpr uint8_t kStatusNotFound = CAXUserSession::kStatusNotFound;
inline constexpr uint8_t kStatusDatabase = CAXUserSession::kStatusDatabaseError;
inline constexpr uint8_t kStatusLocked = CAXUserSession::kStatusRecordLocked;

// Thrown inside a body: the handler answers with the status (106 unless
// the handler says otherwise) and logs its busy text.
struct Busy {
    uint8_t status = kStatusBusy;
};

// Gives the holder a new object it owns (the old one dropped).
template <class T>
void Own(AXOwnedObject<T>& holder, T* object) {
    holder.Drop();
    holder.object = object;
    holder.owns = 1;
}
template <class T>
void Own(AXOwnedObject<T>& holder, std::unique_ptr<T> object) {
    Own(holder, object.release());
}

// Logs the busy text with the session's project and user names.
inline void LogBusyText(CAXUserSession& session, const char* text) {
    std::string database;
    std::string user;
    session.GetDatabaseAndUserName(database, user, 25000);
    LogMessage(kLogActivity, text, 0, database, user);
}

inline void LogHandlerException(const char* handler, const CAXUserSession& session) {
    LogMessage(kLogError, std::string("Exception encountered in ") + handler + " for client " +
                              session.GetClientAddress() + ".");
}

// The frame's core: a response of the class made from the request with
// status 0, the body run on it; a Busy throw gives its status after
// cutShort(), any other exception status 16 after failed(); the response
// prepared for sending (null when it could not be made).
template <class Response, class Body, class CutShort, class Failed>
std::unique_ptr<CAXRequestResponse> RunCore(CAXRequest& request, Body& body, CutShort cutShort,
                                            Failed failed) {
    std::unique_ptr<Response> response;
    try {
        response = std::make_unique<Response>();
        response->CopyHeaderFrom(request);
        response->SetStatus(0);
        try {
            body(*response);
        } catch (const Busy& busy) {
            cutShort();
            response->SetStatus(busy.status);
        }
        response->PrepareForSend();
    } catch (...) {
        failed();
        if (!response) return nullptr;
        response->SetStatus(CAXUserSession::kStatusProcessingError);
        response->PrepareForSend();
    }
    return response;
}

// The frame. busyText null: a busy throw is answered without a log line.
// onException (when given) logs in place of the frame's own text.
template <class Response, class Body>
std::unique_ptr<CAXRequestResponse> Run(const char* name, const char* busyText, CAXUserSession& session,
                                        CAXRequest& request, Body body,
                                        const std::function<void()>& onException = {}) {
    return RunCore<Response>(
        request, body,
        [&] {
            // A read lock taken by the body goes before anything is logged.
            session.ReleaseCacheReadLock();
            if (busyText != nullptr) LogBusyText(session, busyText);
        },
        [&] {
            session.ReleaseCacheReadLock();
            if (onException)
                onException();
            else
                LogHandlerException(name, session);
        });
}

// The frame of the report and import/export handlers, which keep no read
// lock of the session: as Run, but a body cut short releases nothing, and the
// busy text is logged with the session's names as GetDatabaseAndUserName
// finds them without a time limit.
template <class Response, class Body>
std::unique_ptr<CAXRequestResponse> RunUnlocked(const char* name, const char* busyText,
                                                CAXUserSession& session, CAXRequest& request, Body body) {
    return RunCore<Response>(
        request, body,
        [&] {
            if (busyText == nullptr) return;
            std::string database;
            std::string user;
            session.GetDatabaseAndUserName(database, user);
            LogMessage(kLogActivity, busyText, 0, database, user);
        },
        [&] { LogHandlerException(name, session); });
}

// A read lock of a cache for a scope; throws Busy when it cannot be had.
// Give it back (Release) before any cache write or record lock of this
// thread: a writer waits for every reader, this thread's included.
class ScopedRead {
public:
    explicit ScopedRead(CAmbrixDbCache* cache) : m_lock(cache) {
        if (cache != nullptr && !m_lock.ObtainReadLock()) throw Busy{};
    }
    void Release() { m_lock.ReleaseAll(); }

private:
    CNVDbCacheLock m_lock;
};

// The session's lookup bound to the cache; throws Busy without a cache.
// Callers hold a read lock while they use it.
inline CAXLookup& LookupOf(CAXUserSession& session, CAmbrixDbCache* cache) {
    if (cache == nullptr || !session.RefreshLookup(cache)) throw Busy{};
    return session.GetLookup();
}

// A failed save (result not 0): the response's status and text from the
// save-result table. True when the result was 0.
inline bool ReportSaveResult(const CAXUserSession& session, CAXRequestResponse& response, int32_t result) {
    if (result == 0) return true;
    CAXString text;
    response.SetStatus(session.SaveResultToStatus(result, text));
    response.SetMessageText(text.GetCString());
    return false;
}

// The response is written into its buffer now, with the change flags, for
// answers that point into the cache or the session (call under the read lock).
inline void WriteBorrowedNow(CAXUserSession& session, CAXRequestResponse& response) {
    response.PrepareForSend();
    session.ApplyChangeFlags(response);
    response.PrebuildBuffer();
}

}  // namespace handler_frame
