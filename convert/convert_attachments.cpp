// The copy of the old database's attachment files into the new database.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <string>

#include "convert/ver_independent_db.h"
#include "foundation/values/ax_utils.h"
#include "platform/common/errno_text.h"
#include "server/db/project/project_database.h"

namespace {

// Ends the path with exactly one slash: "/old" and "/old/" both give "/old/", so the attachment
// folder name can be appended directly.
std::string WithSlash(const char* folder) {
    std::string path = folder != nullptr ? folder : "";
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

// An archive name may only name a file of the attachment folder itself.
bool IsPlainFileName(const std::string& name) {
    // Both separators are refused: "a/b.png" and "a\b.png" fail, while "..a.png" passes because
    // only the exact names "." and ".." are special.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos;
}

}  // namespace

// Walks the attachment rows and copies each named file under the same name. The row callback
// returns true on every path, so one bad file does not end the copy; the failure is kept in ok and
// becomes the result. A file missing from the source is a warning and leaves the result true.
bool CVerIndependentAmbrixProDB::CopyAllAttachmentsToNewFolder(CAmbrixDatabase& newDb) {
    if (m_attachmt == nullptr) {
        LogMessage(kConvError, "Converting defect file attachments failed due to a NULL table pointer.");
        return false;
    }
    // Cleared first, so that the flag speaks of this run and not of an earlier one.
    m_attachmentsOutOfRoom = false;
    try {
        const std::string source = WithSlash(m_folder.GetCString()) + "Attach/";
        const std::string target = WithSlash(newDb.GetFolder()) + "Attach/";
        struct stat folder {};
        if (::stat(target.c_str(), &folder) != 0) ::mkdir(target.c_str(), 0755);
        bool ok = true;
        // Names copied during this run. They tell a repeated row from a file that was in the
        // target folder before the run began.
        std::set<std::string> copied;
        WalkRows(m_attachmt, "Converting defect file attachments %ld of %ld", "",
                 "CVerIndependentAmbrixProDB::CopyAllAttachmentsToNewFolder", [&] {
                     CAXString text;
                     GetAttachmentFileName(text);
                     const std::string name = text.GetCString();
                     // A row without a file name has nothing to copy and is not a failure.
                     if (name.empty()) return true;
                     if (!IsPlainFileName(name)) {
                         LogMessage(kConvError, ("A defect file attachment names a file outside the attachment "
                                                 "folder and was not copied:\r\n\t" +
                                                 name)
                                                    .c_str());
                         ok = false;
                         return true;
                     }
                     const std::string from = source + name;
                     const std::string to = target + name;
                     struct stat info {};
                     // lstat looks at a link itself, not at what it points to. If lstat fails, the
                     // row goes on to the copy, whose errno then chooses the message.
                     if (::lstat(from.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
                         // A link or a device in the folder could reach outside it.
                         LogMessage(kConvError, ("A defect file attachment is not a plain file and was not "
                                                 "copied:\r\n\t" +
                                                 from)
                                                    .c_str());
                         ok = false;
                         return true;
                     }
                     // A failed lstat above leaves its own errno behind; cleared so that it cannot
                     // be taken for the reason of a failed copy.
                     errno = 0;
                     if (CopyFileTo(from.c_str(), to.c_str(), true)) {
                         copied.insert(name);
                         return true;
                     }
                     // Kept at once, because the calls that follow, unlink and the logging among
                     // them, may change errno.
                     const int error = errno;
                     if (ax::platform::IsNoRoomError(error)) {
                         // A part of the file is no copy of it (the copy made the file: it fails on one
                         // that is there).
                         ::unlink(to.c_str());
                         // Lets the caller tell a full disk from the other failures, which also
                         // return false.
                         m_attachmentsOutOfRoom = true;
                         LogMessage(kConvError, ("Not enough disk space to copy a defect file attachment to the "
                                                 "new location.\r\n\t" +
                                                 from)
                                                    .c_str());
                         ok = false;
                         return true;
                     }
                     switch (error) {
                         // ok is left alone here: the old folder had already lost the file.
                         case ENOENT:
                             LogMessage(kConvWarning,
                                        ("A defect file attachment was not found in the source database.\r\n\t" + from)
                                            .c_str());
                             break;
                         case EACCES:
                         case EPERM:
                             LogMessage(kConvError,
                                        ("Unable to copy a defect file attachment due to denied access.\r\n\t" + from)
                                            .c_str());
                             ok = false;
                             break;
                         // With two rows naming a.png, the first copies it and the second fails
                         // because the target exists. The name is in copied, so the second row is
                         // passed over without a message. A target file that this run did not make
                         // is reported as an error.
                         default:
                             // Several rows may name one archive file: an earlier row copied it.
                             if (::stat(to.c_str(), &info) == 0 && copied.count(name) != 0) break;
                             LogMessage(kConvError,
                                        ("Unable to copy a defect file attachment to the new location.\r\n\t" + from)
                                            .c_str());
                             ok = false;
                             break;
                     }
                     return true;
                 });
        return ok;
    } catch (...) {
        CatchAllLog(kConvError, "CVerIndependentAmbrixProDB::CopyAllAttachmentsToNewFolder");
        return false;
    }
}
