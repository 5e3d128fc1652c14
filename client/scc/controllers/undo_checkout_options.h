// What happens to the local files when a check-out is undone, around the
// provider's own undo (which only releases the check-out): option 0 Replace
// (the provider's copy replaces the local file), 1 Leave (the local file
// stays as it was), 2 Delete (the local file goes). Any other option does
// nothing but the bookkeeping.
//
// A backup is the file's base name, ".axpro_" and the file's number (1-based,
// in the order of the undo's file list) in the file's local folder:
// /work/main.cpp as file 2 is /work/main.axpro_2. A rename never replaces an
// existing file; a backup that is not restored stays on disk under that name.
// Failures of renaming, copying or deleting end the step quietly: the
// outcome of the undo is the provider's alone.
//
// Variant A (the controllers that name files by provider path: the
// command-line tools and SourceSafe): the local folder comes from the
// controller's GetLocalCheckoutPath. Leave moves each local file aside
// before the undo and back afterwards; a successful undo's copy is deleted
// first, but only where a backup was made, so a file without a backup is
// never lost.
// Variant B (the own library's controller, which names files by local path):
// Leave moves the files aside, Replace and Delete copy them; a failed undo
// restores them.
// Thread rule: the user-interface thread only.
#pragma once

#include <cstdint>

#include "foundation/values/ax_string_list.h"

class CSCCIControllerBase;
class QWidget;

class CSccUndoCheckoutFilesA {
public:
    // Records each file's local folder; with Leave moves the files aside.
    void HandlePreUnCheckoutOptions(CSCCIControllerBase& controller, const CAXStringList& paths, int32_t option);
    // Deletes, fetches again or restores the local files after the undo.
    void HandleUnCheckoutOptions(CSCCIControllerBase& controller, QWidget* owner, const CAXStringList& paths,
                                 int32_t option, bool succeeded);

    // For file n: its backup ("" when none was made) and its local folder.
    CAXStringList m_backups;
    CAXStringList m_localDirectories;
};

class CSccUndoCheckoutFilesB {
public:
    // Moves (Leave) or copies (Replace, Delete) each local file aside.
    void HandlePreUnCheckoutOptions(const CAXStringList& localPaths, int32_t option);
    // Restores the files after a failed undo (and for Leave); deletes the
    // backups (and for Delete the local files) after a successful one.
    void HandlePostUnCheckoutOptions(const CAXStringList& localPaths, int32_t option, bool succeeded);

    CAXStringList m_backups;
};

// Renames a file unless the target exists; false when it did not happen.
bool SccRenameNoReplace(const char* from, const char* to);
