/*
 * Serves the attachment requests of a user session: adding, removing and downloading an attachment
 * of the defect being edited, and storing or fetching an archive file by its name. A file coming
 * in passes through StoreReceivedFile, which moves the temporary file into the archive under a
 * generated name; a file going out passes through SendArchiveFile, which puts its path into the
 * response for the transfer to send. The handlers run their work inside hf::Run and report a
 * failure through the response's status. Temporary files belong to the request until they are
 * moved, so each way out either moves or drops them.
 */
#include "server/session/attachment_handlers.h"

#include <cstring>
#include <string>

#include "foundation/protocol/ax_request.h"
#include "foundation/values/ax_file.h"
#include "messages/ax_attachment_messages.h"
#include "model/attachment.h"
#include "model/defect.h"
#include "model/event.h"
#include "model/record_kinds.h"
#include "model/reported_by.h"
#include "server/cache/ambrix_db_cache.h"
#include "server/runtime/error_log.h"
#include "server/session/handler_frame.h"
#include "server/session/user_session.h"

namespace hf = handler_frame;

namespace {

// The rights the attachment tab of a defect checks before it asks: add,
// remove, view or extract the attachments of reported-by records; and the
// same three of workflow events.
constexpr int32_t kRightViewDefects = 2;
constexpr int32_t kRightAddAttachments = 94;
constexpr int32_t kRightRemoveAttachments = 95;
constexpr int32_t kRightViewAttachments = 96;
constexpr int32_t kRightAddEventAttachments = 127;
constexpr int32_t kRightViewEventAttachments = 129;

// Also the answer when the session has no database cache, so it does not always mean that the name
// was bad.
constexpr const char* kInvalidNameText = "Invalid/empty filename.";

// The reported-by record of the defect the session edits, and its
// attachment: status 7 when the session does not edit that defect, 6 when
// the record or the attachment (position 0: not asked for) does not exist.
struct AttachmentTarget {
    // Both pointers are borrowed from the session's copy of the defect and stay valid only as long
    // as that copy does. The record may be set even when the attachment was not found, so go by
    // FindTarget's status.
    CReportedByRecord* record = nullptr;
    CFileAttachment* attachment = nullptr;
};

// Looks the target up step by step and stops at the first that is missing. The defect comes from
// the session's editing records and not from the cache, so changes made through target stay in the
// edited copy until it is saved.
uint8_t FindTarget(CAXUserSession& session, int32_t defectId, int32_t reportedBy, int32_t position,
                   AttachmentTarget& target) {
    // The cast also gives null when nothing is being edited under that id, so a single check
    // covers both cases.
    auto* defect = dynamic_cast<CDefect*>(session.GetEditingRecord(kRecordKindDefect, defectId));
    if (defect == nullptr) return hf::kStatusNotEditing;
    target.record = defect->GetReportedByAt(reportedBy);
    if (target.record == nullptr) return CAXUserSession::kStatusNotFound;
    if (position == 0) return 0;
    target.attachment = target.record->GetAttachmentAt(position);
    return target.attachment != nullptr ? 0 : CAXUserSession::kStatusNotFound;
}

// The attachment a request names in the edited defect, under the right; null
// with the response's status set (5 without the right, FindTarget's status,
// 6 for position 0, which names no attachment).
template <class In>
CFileAttachment* NamedAttachment(CAXUserSession& session, int32_t right, const In& in,
                                 CAXRequestResponse& out) {
    // The right comes first, so a session without it gets the same answer whether or not the
    // attachment exists.
    if (!session.HasSecurityRight(right)) {
        out.SetStatus(CAXUserSession::kStatusInsufficientRights);
        return nullptr;
    }
    AttachmentTarget target;
    // Position 0 makes FindTarget succeed without an attachment. Without the second condition,
    // null would be returned with status 0 and the caller would report success for work it never
    // did.
    if (uint8_t status = FindTarget(session, in.m_defectId, in.m_reportedBy, in.m_position, target);
        status != 0 || in.m_position == 0) {
        out.SetStatus(status != 0 ? status : CAXUserSession::kStatusNotFound);
        return nullptr;
    }
    return target.attachment;
}

// Whether an attachment of the holder (a reported-by record, an event) names the archive file.
template <class Holder>
bool NamesArchiveFile(const Holder& holder, const CAXString& archiveName) {
    // Positions count from 1 up to and including the count, as they do in the requests.
    for (int32_t i = 1; i <= holder.GetAttachmentCount(); ++i) {
        const CFileAttachment* attachment = holder.GetAttachmentAt(i);
        if (attachment != nullptr && attachment->m_archivedName.Compare(archiveName) == 0) return true;
    }
    return false;
}

// Whether the session may fetch the archive file: it belongs to a defect the
// user sees (right 2 and the group's visibility), as an attachment of a
// reported-by record (right 96) or of a workflow event (right 129).
bool MaySeeArchiveFile(CAXUserSession& session, const CAXString& archiveName) {
    // Without the right to view defects, neither of the two attachment rights counts.
    if (!session.HasSecurityRight(kRightViewDefects)) return false;
    const bool records = session.HasSecurityRight(kRightViewAttachments);
    const bool events = session.HasSecurityRight(kRightViewEventAttachments);
    CAmbrixDbCache* cache = session.GetAmbrixDbCache();
    // An empty name has to be refused here, because it would compare equal to the name of any
    // attachment that has no archive file yet.
    if ((!records && !events) || cache == nullptr || archiveName.IsEmpty()) return false;
    // The read lock is taken before the visibility and the defect list are used and is held until
    // the function returns, since the pointers below lead straight into the cache.
    hf::ScopedRead read(cache);
    const CAXRecordVisibility visibility(*cache, &hf::LookupOf(session, cache), session.GetViewer());
    const CDefectList& defects = cache->GetDefects();
    for (int32_t d = 1; d <= defects.GetCount(); ++d) {
        const CDefect* defect = defects.GetDefect(d);
        if (defect == nullptr) continue;
        bool names = false;
        // The right is part of the loop condition: without it the reported-by records are not
        // searched at all, and a match ends the search early.
        for (int32_t r = 1; records && !names && r <= defect->GetReportedByCount(); ++r)
            if (const CReportedByRecord* record = defect->GetReportedByAt(r))
                names = NamesArchiveFile(*record, archiveName);
        // Events are searched only if the records gave no match, and only under their own right. A
        // user with right 129 but not 96 can thus reach files of events and not those of records.
        for (int32_t e = 1; events && !names && e <= defect->GetEventCount(); ++e)
            if (const CNVEvent* event = defect->GetEventAt(e)) names = NamesArchiveFile(*event, archiveName);
        // Visibility is tested only for a defect that names the file. If the user may not see that
        // defect the search goes on, because a later one may name the same file and be visible.
        if (names && visibility.Sees(kRecordKindDefect, defect)) return true;
    }
    return false;
}

}  // namespace

// ------------------------------------------------------------------ names

std::string AttachmentBaseName(const char* senderPath) {
    // Both separators count, since the sender may run on another system. "C:\docs\..report.txt"
    // loses everything up to its last separator and then the leading dots, which leaves
    // "report.txt". Null, a path ending in a separator and a name made only of dots all give an
    // empty string, and the caller has to supply a name.
    std::string name = senderPath != nullptr ? senderPath : "";
    const size_t separator = name.find_last_of("/\\");
    if (separator != std::string::npos) name.erase(0, separator + 1);
    const size_t first = name.find_first_not_of('.');
    return first == std::string::npos ? std::string() : name.substr(first);
}

bool IsArchiveFileName(const char* name) {
    // Refusing a leading dot also rules out "." and "..", and refusing both separators keeps the
    // name to a single step below the archive folder: "a..b" passes, "a/b" does not.
    if (name == nullptr || *name == '\0' || *name == '.') return false;
    return std::strpbrk(name, "/\\") == nullptr;
}

void DropReceivedFile(CAXFileTransferPayload& received) {
    // The pointer belongs to the payload's own string, so the file has to be deleted before the
    // path is cleared. An empty path makes a second call do nothing, which matters because
    // StoreReceivedFile and the handler that called it may both drop the same file.
    const char* path = received.GetLocalPath().GetCString();
    if (path != nullptr && *path != '\0') CAXFile(path).Delete();
    received.SetLocalPath("");
}

// ------------------------------------------------------------------ procedures

std::unique_ptr<CFileAttachment> StoreReceivedFile(CAXUserSession& session, CAXFileTransferPayload& received,
                                                   CAXRequestResponse& response, std::string* archiveName) {
    // On success the caller owns the returned attachment and the file lies in the archive. On
    // failure the result is null, the response has its status and text, and the temporary file is
    // gone.
    std::string name;
    std::string path;
    // The path stays empty if there is no cache, if no new name could be made or if no path came
    // of it; the one check below answers for all three.
    if (CNorvaneDbCache* cache = session.GetDbCache();
        cache != nullptr && cache->MakeNewAttachmentFileName(name))
        path = cache->MakeAttachmentFilePath(name);
    if (path.empty()) {
        response.SetStatus(CAXUserSession::kStatusDatabaseError);
        response.SetMessageText("Error generating archive filename.");
        DropReceivedFile(received);
        return nullptr;
    }
    // The received file is always a temporary file of this server (the
    // socket sets the path); a message without a payload has none.
    CAXFile file(received.GetLocalPath().IsEmpty() ? nullptr : received.GetLocalPath().GetCString());
    if (received.GetLocalPath().IsEmpty() || !file.RenameTo(CAXString(path.c_str()), true)) {
        // The error text may be null, which a std::string must not be built from. It may also be
        // empty, and then the cause is taken to be that no file came.
        std::string why = file.GetErrorText().GetCString() != nullptr ? file.GetErrorText().GetCString() : "";
        if (why.empty()) why = "No file was received.";
        // The client learns what failed; the server's log, where.
        LogMessageForDatabase(kLogError, "Error creating archive file [" + path + "]: " + why, 0,
                              session.GetDatabaseId(), session.GetUserName());
        response.SetStatus(CAXUserSession::kStatusProcessingError);
        response.SetMessageText(("Error creating archive file " + name + ": " + why).c_str());
        DropReceivedFile(received);
        return nullptr;
    }
    // The file has moved, so the payload must forget the old path; a later DropReceivedFile would
    // otherwise try to delete there.
    received.SetLocalPath("");
    auto attachment = std::make_unique<CFileAttachment>();
    attachment->m_archivedName = name.c_str();
    // The shown name is the sender's file name without its folders. If nothing is left of it, as
    // with "...", the generated archive name is shown, so an attachment never goes without a name.
    std::string shown = AttachmentBaseName(received.GetFileName().GetCString());
    if (shown.empty()) shown = name;
    attachment->SetPath(CAXString(shown.c_str()));
    // The path of the sender's machine means nothing here.
    attachment->SetLocalPath(CAXString());
    // This is the size the sender announced, not one measured on the archived file.
    attachment->m_fileSize = static_cast<int32_t>(received.GetAnnouncedSize());
    // Adding to a defect passes null, because the attachment already carries the name; the archive
    // request needs it for its answer.
    if (archiveName != nullptr) *archiveName = name;
    return attachment;
}

void SendArchiveFile(CAXUserSession& session, const CAXString& archiveName, const CAXString& shownName,
                     CAXRequestFileTransferResponse& response) {
    CNorvaneDbCache* cache = session.GetDbCache();
    // The name is checked here for both callers, so a name stored in a defect's attachment has to
    // pass the same test as one sent by a client.
    if (cache == nullptr || !IsArchiveFileName(archiveName.GetCString())) {
        response.SetStatus(CAXUserSession::kStatusDatabaseError);
        response.SetMessageText(kInvalidNameText);
        return;
    }
    const std::string path = cache->MakeAttachmentFilePath(archiveName.GetCString());
    CAXFile file(path.c_str());
    // Opened only to find out now whether it can be read, while an error can still be reported as
    // a status. It is closed again below, and the response carries just the path.
    if (!file.Open(kAXFileRead)) {
        std::string text = "Archive file error: ";
        if (file.GetErrorText().GetCString() != nullptr) text += file.GetErrorText().GetCString();
        LogMessageForDatabase(kLogError, text + " [" + path + " ]", 0, session.GetDatabaseId(),
                              session.GetUserName());
        response.SetStatus(CAXUserSession::kStatusProcessingError);
        // The client gets the archive name, while the log line above has the full path on the
        // server.
        response.SetMessageText((text + " [" + archiveName.GetCString() + " ]").c_str());
        return;
    }
    file.Close();
    // The name may be null or empty, as it is when a file is fetched by its archive name; the
    // response then has no shown name.
    response.SetFileName(shownName.GetCString() != nullptr ? shownName.GetCString() : "");
    response.SetLocalPath(path.c_str());
    // Size 0: the transfer sends the file as it lies, whatever a record says.
    response.SetAnnouncedSize(0);
    response.SetStartOffset(0);
}

// ------------------------------------------------------------------ 50

std::unique_ptr<CAXRequestResponse> HandleAddAttachmentRequest(CAXUserSession& session, CAXRequest& request) {
    // Not const, because storing or dropping the file clears the path inside the request.
    auto& in = static_cast<CAXRequestAddAttachment&>(request);
    auto response = hf::Run<CAXRequestResponse>(
        "HandleAddAttachmentRequest", nullptr, session, request, [&](CAXRequestResponse& out) {
            if (!session.HasSecurityRight(kRightAddAttachments)) {
                out.SetStatus(CAXUserSession::kStatusInsufficientRights);
                return;
            }
            AttachmentTarget target;
            // Position 0 asks for the reported-by record alone, as the new attachment has no
            // position yet. This comes before the file is stored, so a wrong target leaves nothing
            // in the archive.
            if (uint8_t status = FindTarget(session, in.m_defectId, in.m_reportedBy, 0, target);
                status != 0) {
                out.SetStatus(status);
                return;
            }
            // The record takes over the attachment through release(). On failure StoreReceivedFile
            // has already set the status, so there is nothing more to do here.
            if (std::unique_ptr<CFileAttachment> attachment = StoreReceivedFile(session, in, out, nullptr))
                target.record->AddAttachment(attachment.release());
        });
    // A refused request leaves no temporary file behind.
    if (response && response->GetStatus() != 0) DropReceivedFile(in);
    return response;
}

// ------------------------------------------------------------------ 51

std::unique_ptr<CAXRequestResponse> HandleRemoveAttachmentRequest(CAXUserSession& session,
                                                                  CAXRequest& request) {
    return hf::Run<CAXRequestResponse>(
        "HandleRemoveAttachmentRequest", nullptr, session, request, [&](CAXRequestResponse& out) {
            const auto& in = static_cast<const CAXRequestRemoveAttachment&>(request);
            // This points into the edited defect, so the mark set below takes effect there and not
            // in the cache.
            CFileAttachment* attachment = NamedAttachment(session, kRightRemoveAttachments, in, out);
            if (attachment == nullptr) return;
            // The save acts on the mark; the archive file stays.
            attachment->SetDeleted(true);
        });
}

// ------------------------------------------------------------------ 52

std::unique_ptr<CAXRequestResponse> HandleDownloadAttachmentRequest(CAXUserSession& session,
                                                                    CAXRequest& request) {
    return hf::Run<CAXRequestDownloadAttachmentResp>(
        "HandleDownloadAttachmentRequest", nullptr, session, request,
        [&](CAXRequestDownloadAttachmentResp& out) {
            const auto& in = static_cast<const CAXRequestDownloadAttachment&>(request);
            CFileAttachment* attachment = NamedAttachment(session, kRightViewAttachments, in, out);
            if (attachment == nullptr) return;
            // The archive name finds the file, and the attachment's own file name is the one the
            // client is shown.
            SendArchiveFile(session, attachment->m_archivedName, attachment->m_fileName, out);
        });
}

// ------------------------------------------------------------------ 53

std::unique_ptr<CAXRequestResponse> HandleArchiveFileRequest(CAXUserSession& session, CAXRequest& request) {
    auto& in = static_cast<CAXRequestArchiveFile&>(request);
    auto response = hf::Run<CAXRequestArchiveFileResp>(
        "HandleArchiveFileRequest", nullptr, session, request, [&](CAXRequestArchiveFileResp& out) {
            // The client archives the new attachments of reported-by records
            // and of events when it saves them.
            if (!session.HasSecurityRight(kRightAddAttachments) &&
                !session.HasSecurityRight(kRightAddEventAttachments)) {
                // Reached only if both rights are missing. Either one is enough, because the
                // request does not say whether the file is for a record or an event.
                out.SetStatus(CAXUserSession::kStatusInsufficientRights);
                return;
            }
            std::string name;
            // Only the generated name is wanted. The attachment object returned is discarded at
            // once while the file stays in the archive, and the client refers to it by name when
            // it saves.
            if (StoreReceivedFile(session, in, out, &name)) out.m_archiveName = name.c_str();
        });
    // Covers the refusal for missing rights, where StoreReceivedFile never ran and the temporary
    // file would be left behind. After a failed store the path is already empty and this does
    // nothing.
    if (response && response->GetStatus() != 0) DropReceivedFile(in);
    return response;
}

// ------------------------------------------------------------------ 54

std::unique_ptr<CAXRequestResponse> HandleRetrieveArchivedFileRequest(CAXUserSession& session,
                                                                      CAXRequest& request) {
    return hf::Run<CAXRequestRetrieveArchivedFileResp>(
        "HandleRetrieveArchivedFileRequest", nullptr, session, request,
        [&](CAXRequestRetrieveArchivedFileResp& out) {
            const auto& in = static_cast<const CAXRequestRetrieveArchivedFile&>(request);
            // (A name that cannot be an archive file's is refused as such below.)
            if (IsArchiveFileName(in.m_archiveName.GetCString()) && !MaySeeArchiveFile(session, in.m_archiveName)) {
                // A file that no visible defect names gets this status whether or not it exists in
                // the archive, so the answer does not tell the two apart.
                out.SetStatus(CAXUserSession::kStatusInsufficientRights);
                return;
            }
            // No attachment record is at hand here, so the shown name stays empty.
            SendArchiveFile(session, in.m_archiveName, CAXString(), out);
        });
}

// Ties each request type to its handler; a new attachment request needs its entry here as well.
void RegisterAttachmentHandlers() {
    CAXUserSession::RegisterHandler(kAXTypeAddAttachment, HandleAddAttachmentRequest);
    CAXUserSession::RegisterHandler(kAXTypeRemoveAttachment, HandleRemoveAttachmentRequest);
    CAXUserSession::RegisterHandler(kAXTypeDownloadAttachment, HandleDownloadAttachmentRequest);
    CAXUserSession::RegisterHandler(kAXTypeArchiveFile, HandleArchiveFileRequest);
    CAXUserSession::RegisterHandler(kAXTypeRetrieveArchivedFile, HandleRetrieveArchivedFileRequest);
}
