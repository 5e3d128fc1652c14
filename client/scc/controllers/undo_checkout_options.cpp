/*
 * Sets local files aside before a check-out is undone and deletes, restores or fetches them again
 * once the outcome is known, in three variants. Each variant works as a pair: the first call fills
 * m_backups by file number and the second reads it, so both need the same object, the same file
 * list and the same option, in that order. Variant A reaches local files through folders the
 * controller gives, while the other two take local paths. The SCC-API variant moves the files
 * aside for all three options; variant B moves them only for Leave and copies them otherwise.
 */
#include "client/scc/controllers/undo_checkout_options.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

#include "client/scc/controllers/scci_controller_base.h"
#include "client/scc/settings/scc_paths.h"
#include "foundation/values/ax_utils.h"

namespace {

// A null list entry reads as empty text, which the loops over m_backups skip like a file without a
// backup.
std::string Text(const CAXString* s) {
    return s != nullptr ? std::string(s->GetCString()) : std::string();
}

// The folder and a "/" unless it ends with a separator already.
std::string InFolder(const std::string& folder, const std::string& name) {
    if (SccEndsWithSeparator(folder)) return folder + name;
    return folder + "/" + name;
}

std::string FileName(const std::string& path) {
    CAXString directory, name;
    SplitFilename3(CAXString(path.c_str()), directory, name);
    return name.GetCString();
}

// Drops the extension, so main.cpp and main.h both give "main". Only the number added behind it
// keeps their backups apart: main.axpro_1 and main.axpro_2.
std::string BaseName(const std::string& path) {
    CAXString directory, base, extension;
    SplitFilename4(CAXString(path.c_str()), directory, base, extension);
    return base.GetCString();
}

}  // namespace

// The kernel tests for the target and renames in one step, so no other process can create the
// target between a check and the rename. Any error gives false, not just an existing target.
bool SccRenameNoReplace(const char* from, const char* to) {
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0;
}

// ---------------------------------------------------------------- variant A

void CSccUndoCheckoutFilesA::HandlePreUnCheckoutOptions(CSCCIControllerBase& controller, const CAXStringList& paths,
                                                        int32_t option) {
    // Both lists are emptied first because the second call pairs their entries with the files by
    // number; leftovers of an earlier undo would shift that pairing.
    m_backups.DeleteAll();
    m_localDirectories.DeleteAll();
    for (int32_t i = 1; i <= paths.GetCount(); ++i) {
        CAXString folder;
        if (const CAXString* path = paths.GetAt(i)) controller.GetLocalCheckoutPath(*path, folder);
        // Added even when the path is null or no folder was found, so that entry n still belongs
        // to file n.
        m_localDirectories.AddText(folder.GetCString());
    }
    // The folders above are recorded for every option, since Replace and Delete need them after
    // the undo; only Leave makes backups.
    if (option != 1) return;
    for (int32_t n = 1; n <= paths.GetCount() && n <= m_localDirectories.GetCount(); ++n) {
        const std::string path = Text(paths.GetAt(n));
        const std::string folder = Text(m_localDirectories.GetAt(n));
        const std::string backup = InFolder(folder, BaseName(path) + ".axpro_" + std::to_string(n));
        if (!SccRenameNoReplace(InFolder(folder, FileName(path)).c_str(), backup.c_str())) {
            // No backup for this file, nor for the ones after it.
            m_backups.AddText("");
            break;
        }
        m_backups.AddText(backup.c_str());
    }
}

void CSccUndoCheckoutFilesA::HandleUnCheckoutOptions(CSCCIControllerBase& controller, QWidget* owner,
                                                     const CAXStringList& paths, int32_t option, bool succeeded) {
    // The second call may be given another number of paths than the first recorded, so the shorter
    // list sets the limit.
    const int32_t files = paths.GetCount() < m_localDirectories.GetCount() ? paths.GetCount()
                                                                           : m_localDirectories.GetCount();
    auto deleteLocalCopies = [&] {
        if (!succeeded) return;
        for (int32_t n = 1; n <= files; ++n) {
            const CAXString* path = paths.GetAt(n);
            const CAXString* folder = m_localDirectories.GetAt(n);
            if (path != nullptr && folder != nullptr) controller.DeleteLocalFile(*path, *folder);
        }
    };
    if (option == 2) {
        deleteLocalCopies();
    } else if (option == 0) {
        // After a failed undo nothing is deleted and nothing fetched: the local file stays as it
        // is.
        if (!succeeded) return;
        deleteLocalCopies();
        for (int32_t n = 1; n <= files; ++n) {
            const CAXString* path = paths.GetAt(n);
            const CAXString* folder = m_localDirectories.GetAt(n);
            if (path != nullptr && folder != nullptr) controller.GetFile(owner, *path, *folder, false, nullptr);
        }
    } else if (option == 1) {
        // m_backups can be shorter than the file list, because the first call stops at the first
        // file it could not move.
        for (int32_t n = 1; n <= files && n <= m_backups.GetCount(); ++n) {
            const std::string backup = Text(m_backups.GetAt(n));
            if (backup.empty()) continue;
            const CAXString* path = paths.GetAt(n);
            const CAXString* folder = m_localDirectories.GetAt(n);
            // The copy a successful undo left goes only where the user's own
            // file is waiting to come back.
            if (succeeded) controller.DeleteLocalFile(*path, *folder);
            // The target is put together from the same folder and file name as before the undo.
            // The first rename that fails ends the loop, and the later backups stay on disk.
            if (!SccRenameNoReplace(backup.c_str(), InFolder(Text(folder), FileName(Text(path))).c_str())) break;
        }
    }
}

// ---------------------------------------------------------------- SCC-API modules

namespace {

// Here the folder comes from the local path itself: "/work/main.cpp" with number 2 gives
// "/work/main.axpro_2".
std::string BackupOf(const std::string& path, int32_t n) {
    CAXString directory, base, extension;
    SplitFilename4(CAXString(path.c_str()), directory, base, extension);
    return InFolder(directory.GetCString(), std::string(base.GetCString()) + ".axpro_" + std::to_string(n));
}

}  // namespace

// Moves the file aside for Replace and Delete too, so the module finds no local file under the
// name while it undoes the check-out.
void CSccUndoCheckoutFilesScc::HandlePreUnCheckoutOptions(const CAXStringList& localPaths, int32_t option) {
    m_backups.DeleteAll();
    if (option < 0 || option > 2) return;
    for (int32_t n = 1; n <= localPaths.GetCount(); ++n) {
        const std::string path = Text(localPaths.GetAt(n));
        const std::string backup = BackupOf(path, n);
        // A file that cannot be moved gets an empty entry and the loop goes on, unlike in variant
        // A, where it ends.
        m_backups.AddText(SccRenameNoReplace(path.c_str(), backup.c_str()) ? backup.c_str() : "");
    }
}

void CSccUndoCheckoutFilesScc::HandlePostUnCheckoutOptions(const CAXStringList& localPaths, int32_t option,
                                                           bool succeeded) {
    if ((option == 0 || option == 2) && succeeded) {
        for (int32_t n = 1; n <= m_backups.GetCount(); ++n) {
            const std::string backup = Text(m_backups.GetAt(n));
            if (backup.empty()) continue;
            // A module that answered without restoring the file (it was not
            // checked out) leaves the user's own file to come back.
            const std::string path = Text(localPaths.GetAt(n));
            if (option == 0 && !path.empty() && ::access(path.c_str(), F_OK) != 0 &&
                SccRenameNoReplace(backup.c_str(), path.c_str()))
                continue;
            ::unlink(backup.c_str());
        }
        // Delete takes every listed path, also one without a backup.
        if (option == 2)
            for (int32_t n = 1; n <= localPaths.GetCount(); ++n) {
                const std::string path = Text(localPaths.GetAt(n));
                if (!path.empty()) ::unlink(path.c_str());
            }
        return;
    }
    // What gets past here is Leave with either outcome, or Replace and Delete after a failed undo.
    // All of them put the user's files back.
    if (option < 0 || option > 2) return;
    for (int32_t n = 1; n <= localPaths.GetCount() && n <= m_backups.GetCount(); ++n) {
        const std::string backup = Text(m_backups.GetAt(n));
        const std::string path = Text(localPaths.GetAt(n));
        if (backup.empty() || path.empty()) continue;
        // A successful undo's copy makes way for the user's own file.
        if (succeeded) ::unlink(path.c_str());
        SccRenameNoReplace(backup.c_str(), path.c_str());
    }
}

// ---------------------------------------------------------------- variant B

void CSccUndoCheckoutFilesB::HandlePreUnCheckoutOptions(const CAXStringList& localPaths, int32_t option) {
    m_backups.DeleteAll();
    if (option < 0 || option > 2) return;
    for (int32_t n = 1; n <= localPaths.GetCount(); ++n) {
        const std::string path = Text(localPaths.GetAt(n));
        CAXString directory, base, extension;
        SplitFilename4(CAXString(path.c_str()), directory, base, extension);
        const std::string backup =
            std::string(directory.GetCString()) + "/" + base.GetCString() + ".axpro_" + std::to_string(n);
        // Leave takes the file away from its name; for Replace and Delete a copy is enough, and
        // the local file stays in place during the undo.
        const bool made = option == 1 ? SccRenameNoReplace(path.c_str(), backup.c_str())
                                      : CopyFileTo(path.c_str(), backup.c_str(), true);
        // The first failure is recorded as an empty entry and ends the loop, so later files have
        // no entry at all.
        if (!made) {
            m_backups.AddText("");
            break;
        }
        m_backups.AddText(backup.c_str());
    }
}

void CSccUndoCheckoutFilesB::HandlePostUnCheckoutOptions(const CAXStringList& localPaths, int32_t option,
                                                         bool succeeded) {
    if (option == 0 || option == 2) {
        if (!succeeded) {
            HandlePostUnCheckoutOptions(localPaths, 1, false);
            return;
        }
        // After a successful undo the copies have served their purpose; empty entries mark files
        // for which there is nothing to delete.
        for (int32_t n = 1; n <= m_backups.GetCount(); ++n) {
            const std::string backup = Text(m_backups.GetAt(n));
            if (!backup.empty()) ::unlink(backup.c_str());
        }
        if (option == 2)
            for (int32_t n = 1; n <= localPaths.GetCount(); ++n) {
                const std::string path = Text(localPaths.GetAt(n));
                if (!path.empty()) ::unlink(path.c_str());
            }
    } else if (option == 1) {
        for (int32_t n = 1; n <= localPaths.GetCount() && n <= m_backups.GetCount(); ++n) {
            const std::string backup = Text(m_backups.GetAt(n));
            const std::string path = Text(localPaths.GetAt(n));
            if (backup.empty() || path.empty()) continue;
            if (!SccRenameNoReplace(backup.c_str(), path.c_str())) break;
        }
    }
}
