// The user session's attachment requests: adding, removing and downloading
// the attachments of a reported-by record of the defect under edit (50, 51,
// 52), storing a bare file in the project's archive (53) and fetching an
// archived file (54); and the two procedures that the event and bug
// submission handlers share with them: storing a received file as a new
// archive file, and sending an archive file back. Archive files live in the
// project's attachment folder under names the cache generates; records hold
// only the attachments that name them. Registration is meant for start-up;
// each handler and procedure runs on the thread that holds its session.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class CAXFileTransferPayload;
class CAXRequest;
class CAXRequestFileTransferResponse;
class CAXRequestResponse;
class CAXString;
class CAXUserSession;
class CFileAttachment;

// Installs the handlers of 50 to 54 with CAXUserSession::RegisterHandler.
void RegisterAttachmentHandlers();

std::unique_ptr<CAXRequestResponse> HandleAddAttachmentRequest(CAXUserSession& session, CAXRequest& request);
std::unique_ptr<CAXRequestResponse> HandleRemoveAttachmentRequest(CAXUserSession& session,
                                                                  CAXRequest& request);
std::unique_ptr<CAXRequestResponse> HandleDownloadAttachmentRequest(CAXUserSession& session,
                                                                    CAXRequest& request);
std::unique_ptr<CAXRequestResponse> HandleArchiveFileRequest(CAXUserSession& session, CAXRequest& request);
std::unique_ptr<CAXRequestResponse> HandleRetrieveArchivedFileRequest(CAXUserSession& session,
                                                                      CAXRequest& request);

// The file name a user sees for a file a peer sent under senderPath: the
// part after its last "\" or "/", without leading dots. Empty when nothing
// is left (the caller then names the file itself).
std::string AttachmentBaseName(const char* senderPath);
// Whether a name from a record or the wire can only name a file directly in
// the attachment folder: not empty, no "/" or "\", not beginning with ".".
bool IsArchiveFileName(const char* name);

// Moves the file the request received (the payload's local path) into the
// session's attachment folder under a new archive name. On success: status
// 0 stays, archiveName (when given) gets the name, and the result is a new
// attachment naming the archive file, the user's file name (the base name
// of the sender's path; the archive name when that is empty) and the size
// the transfer announced. On failure: the response gets status 12 "Error
// generating archive filename." (no name could be made, or no cache) or 16
// "Error creating archive file <name>: <system error>" (the full path goes
// to the server's log), the received file
// is deleted, and the result is none.
std::unique_ptr<CFileAttachment> StoreReceivedFile(CAXUserSession& session, CAXFileTransferPayload& received,
                                                   CAXRequestResponse& response, std::string* archiveName);

// Fills the file-transfer response with the archive file (shown under
// shownName; the file goes whole): status 0. A name that is not an archive
// file name, or a session without a cache, gives status 12 "Invalid/empty
// filename."; a file that cannot be opened status 16 "Archive file error:
// <system error> [<name> ]" (the full path goes to the server's log).
void SendArchiveFile(CAXUserSession& session, const CAXString& archiveName, const CAXString& shownName,
                     CAXRequestFileTransferResponse& response);

// Deletes the file a request received, if any (refused requests).
void DropReceivedFile(CAXFileTransferPayload& received);
