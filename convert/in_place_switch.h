// The folders of a conversion in place and the switch from the old database
// files to the new ones. The new database is built in a temporary folder
// inside the database folder ("temp", or "temp1" to "temp99" when taken);
// once it is complete the old table files move into a backup folder there
// ("old", "old1" ...) and the new ones take their place.
//
// A journal in the database folder ("CONVERSION.JNL") names the temporary
// folder before it is made, then the backup folder and every move before
// anything is moved; it is removed once the last new file is in place, which
// is the moment the conversion counts as done. Before the users a run adds
// to the user directory database are written there, the journal names that
// database and their login names, so that a roll-back takes them out again.
// Until then whatever stopped
// the conversion (a failed step, a full disk, the process killed) is undone
// by RollBackInPlaceConversion from the journal alone: every moved file goes
// back, the temporary folder with the new database and the backup folder go,
// and so does the journal, so the database folder holds its old files as
// before. Each move is one rename that never replaces a file, so a file is
// always either where it was or where it went.
//
// Table file names match without regard to letter case; paths join with
// "/". Log lines go to the running conversion (conversion_log.h). One thread
// at a time, one conversion per database folder.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "server/db/cb_db_tbl_ownership_lock.h"

// The journal's name in the database folder is kConversionJournalName,
// which the server and the tools know too (cb_db_tbl_ownership_lock.h).

// The current format's 114 table files in the order they move (per table
// the memo, index and data file).
const std::vector<std::string>& CurrentFormatTableFiles();
// The 37 table files that only the old formats have.
const std::vector<std::string>& OldOnlyTableFiles();

// The folder and the name joined with "/" (none added when the folder ends with one).
std::string JoinPath(const std::string& folder, const std::string& name);

// Creates the first of base, base1 ... base99 that does not exist below
// parent (without parents; a failure is logged as a warning with the
// folder-creation text). path receives it; it is empty, and the result
// false, when all hundred exist.
bool CreateUniqueDirectory(const std::string& parent, const std::string& base, std::string& path);

class CInPlaceSwitch {
public:
    explicit CInPlaceSwitch(std::string databaseFolder) : m_folder(std::move(databaseFolder)) {}

    // Notes the first free temporary folder in the journal and creates it.
    // False (logged) when none is free, the journal cannot be written or the
    // folder cannot be made; path receives the folder, or stays empty.
    bool CreateTemporaryFolder(std::string& path);

    // The directory database (its folder as the run opened it) and the login
    // names of the users the run adds to it, for the journal of the switch.
    void NoteDirectoryUsers(const std::string& directoryFolder, const std::vector<std::string>& logins) {
        m_directoryFolder = directoryFolder;
        m_directoryUsers = logins;
    }

    // With the new database complete in the temporary folder (every table
    // written whole, so that its transaction log is not needed): creates the
    // backup folder (backupFolder receives it), moves the current-format
    // table files of the old database there (missing ones are fine), then the
    // old-only ones (those that do not move stay), then the new files from
    // the temporary folder into the database folder (each must exist),
    // runs lastStep (when given: what must be done before the conversion
    // counts as done, such as writing the directory's users; its false
    // fails the switch), removes the emptied temporary folder with the new
    // database's logs, removes the journal, lets the host's window events
    // run, and tidies up:
    // the old database's transaction logs are deleted and the style sheet
    // folders made. False (logged) when the switch did not finish; nothing
    // is undone then (RollBackInPlaceConversion does that).
    bool MoveOldFilesToBackup(std::string& backupFolder, const std::function<bool()>& lastStep = nullptr);
    // Whether writing the journal found the disk full.
    bool RanOutOfRoom() const { return m_outOfRoom; }

private:
    std::string m_folder;
    std::string m_temporary;
    std::string m_directoryFolder;
    std::vector<std::string> m_directoryUsers;
    bool m_outOfRoom = false;
};

enum class RollBackResult {
    kNothingToDo,  // no journal: no conversion was under way
    kRolledBack,   // the folder holds its old files as before
    kFailed,       // a file could not be moved back (logged); the journal stays for another try
};

// Undoes the in-place conversion that the folder's journal describes: the
// files, and the users the run added to the directory database.
RollBackResult RollBackInPlaceConversion(const std::string& databaseFolder);

// Takes the users of these login names out of the directory database in
// directoryFolder again (the users a conversion added). True when none of
// them is there any more; false (logged, naming them) when the directory
// cannot be opened or a user cannot be deleted.
bool RemoveAddedDirectoryUsers(const std::string& directoryFolder, const std::vector<std::string>& logins);
