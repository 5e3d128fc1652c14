/*
 * Registers one request handler that passes the received file's local path to the import service
 * together with the session's cache and user. A failed or throwing import becomes a status, 12
 * without a cache and 16 otherwise, so control still reaches the common tail, which removes the
 * file and then processes the session's queued notifications.
 */
#include "server/session/bug_report_upload.h"

#include <unistd.h>

#include <string>

#include "foundation/protocol/ax_request.h"
#include "messages/ax_import_export_messages.h"
#include "server/runtime/error_log.h"
#include "server/services/mail/fennick_import.h"
#include "server/session/user_session.h"

namespace {

constexpr int32_t kRightAddDefects = 1;

std::unique_ptr<CAXRequestResponse> HandleImportFennickFile(CAXUserSession& session, CAXRequest& request) {
    auto* upload = dynamic_cast<CAXRequestImportFennickFile*>(&request);
    // A request of another type gets no response object, and its file is left alone.
    if (upload == nullptr) return nullptr;
    auto response = std::make_unique<CAXRequestResponse>();
    response->CopyHeaderFrom(request);
    response->SetStatus(0);
    // Taken before the try block, so the path is still at hand for the deletion after it, whether
    // the import succeeded, failed or threw.
    const CAXString path = upload->GetLocalPath();
    try {
        if (session.IsWebLike()) session.ReleaseCacheReadLock();
        CAmbrixDbCache* cache = session.GetAmbrixDbCache();
        std::string error;
        if (cache == nullptr) {
            response->SetStatus(12);
        } else if (path.IsEmpty() ||
                   !ImportFennickFileForRequest(cache, path.GetCString(), session.GetUserRecordId(), error,
                                                upload->GetFileName().GetCString())) {
            response->SetStatus(16);
            response->SetMessageText(error.c_str());
        }
    } catch (...) {
        LogMessage(kLogError, "Exception encountered in HandleImportFennickFile for client " +
                                  session.GetClientAddress() + ".");
        response->SetStatus(16);
    }
    // The received file is the server's own temporary copy.
    if (!path.IsEmpty()) ::unlink(path.GetCString());
    session.ProcessQueuedNotifications();
    return response;
}

}  // namespace

void RegisterBugReportUploadHandler() {
    CAXUserSession::RegisterHandler(kAXTypeImportFennickFile, HandleImportFennickFile, kRightAddDefects);
}
