// Bug-reporter import: a file becomes a defect of the project, with a
// customer for the reporter when none matches. Files come from the project's
// watched folder (the maintenance thread), as mail attachments (the mailbox
// run) and uploaded by a client (the import request). One thread per import;
// the project cache locks itself.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "server/services/mail/fennick_file.h"

class CAmbrixDbCache;
class CFileAttachment;

// Folder modes after an import.
inline constexpr int16_t kFennickLeaveFile = 1;
inline constexpr int16_t kFennickMoveFile = 2;
inline constexpr int16_t kFennickDeleteFile = 3;
// Where a damaged file goes, below the watched folder, so it is not tried at every poll.
inline constexpr char kFennickNotImportedFolder[] = "NotImported/";

// The names of the folder's entries that are not folders, in the order the system lists them.
void ListFilesInFolder(const std::string& folder, std::vector<std::string>& names);
// Writes an attachment's data to a new file (only the data fork of a
// MacBinary file, type 1, without a resource fork); 0 on success.
int32_t WriteAttachmentDataToFile(const CFileAttachment& attachment, const std::string& path,
                                  const std::vector<uint8_t>& data);
// Imports the waiting files of inFolder (the current folder when empty),
// then leaves, moves (to outFolder) or deletes each; a damaged file is
// moved to inFolder's "NotImported/". Once stopAsked (when given) says the
// thread is to stop, no further file is taken: the rest wait for the next
// run. Returns how many were imported.
int32_t ImportFennickFolder(CAmbrixDbCache* cache, const std::string& inFolder, const std::string& outFolder,
                            int16_t mode, const std::function<bool()>& stopAsked = {});
// A mail's part: true when it was a bug-reporter file and its defect was saved.
bool ImportFennickFromMailAttachment(CAmbrixDbCache* cache, const char* path, int32_t userId,
                                     const std::string* body, const CFileAttachment* htmlBody);
// A client's upload: true on success, else errorText says why.
bool ImportFennickFileForRequest(CAmbrixDbCache* cache, const char* path, int32_t userId, std::string& errorText,
                                 const std::string& fileName);
