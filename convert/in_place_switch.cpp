/*
 * Replaces a database's table files with those of a new database built in a temporary folder
 * beside them, so that an interrupted run can be undone from a text journal on disk.
 * CreateTemporaryFolder writes a first journal with the folder's name and keeps the name in
 * m_temporary, which MoveOldFilesToBackup needs; that method rewrites the journal with the full
 * plan, renames file by file and unlinks the journal at the end. RollBackInPlaceConversion needs
 * no CInPlaceSwitch object: it parses the journal and walks the plan backwards. The order
 * throughout is journal first, change second, journal removed last; a change made before it is
 * journaled could not be undone.
 */
#include "convert/in_place_switch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "convert/conversion_log.h"
#include "directory/server/ds_db.h"
#include "model/person.h"
#include "platform/common/errno_text.h"
#include "platform/common/file_names.h"
#include "server/db/server_files.h"

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------- names

std::vector<std::string> TableFiles(std::initializer_list<std::pair<const char*, const char*>> tables) {
    // Each extension string is split at blanks, so {"DEFECTS", ".FPT .AXI .AXT"} gives
    // DEFECTS.FPT, DEFECTS.AXI and DEFECTS.AXT, in that order.
    std::vector<std::string> names;
    for (const auto& [table, extensions] : tables) {
        std::istringstream words(extensions);
        std::string extension;
        while (words >> extension) names.push_back(std::string(table) + extension);
    }
    return names;
}

// Looks at the entry itself and does not follow a symbolic link, so a dangling link counts as
// existing, just as it blocks RenameNoReplace. A path whose status cannot be read counts as
// absent.
bool Exists(const std::string& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

// A folder name that the journal may name: the base, then digits only.
bool IsOwnFolderName(const std::string& name, const char* base) {
    // "temp" and "temp12" pass for the base "temp"; "template" and "temp1x" do not. The bare base
    // passes because the digit search then starts at the end of the name and finds nothing.
    const std::string prefix(base);
    if (name.compare(0, prefix.size(), prefix) != 0) return false;
    return name.find_first_not_of("0123456789", prefix.size()) == std::string::npos;
}

// A file name the journal may name below the database folder: a plain name,
// or one below the temporary or backup folder.
bool IsJournalPath(const std::string& path) {
    // ReadJournal uses this check on text from disk that later drives renames, so a path must stay
    // inside the database folder. "DEFECTS.AXT" and "old1/DEFECTS.AXT" pass; "/x", "temp/a/b" and
    // "Attach/x" do not. Two dots in a row are refused anywhere, even inside a name.
    if (path.empty() || path.front() == '/' || path.find("..") != std::string::npos) return false;
    const size_t slash = path.find('/');
    if (slash == std::string::npos) return true;
    if (path.find('/', slash + 1) != std::string::npos) return false;
    const std::string folder = path.substr(0, slash);
    return IsOwnFolderName(folder, "temp") || IsOwnFolderName(folder, "old");
}

// An fsync of a file covers its contents; creating, renaming or deleting an entry becomes durable
// with an fsync of the folder that holds it.
bool SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// ---------------------------------------------------------------- the journal

struct Move {
    // Paths describe the forward direction: an old file goes from "X" to "old/X", a new one from
    // "temp/X" to "X". The roll-back swaps the two.
    std::string from;  // relative to the database folder
    std::string to;
    bool optional = false;  // an old-only file: a failed move is no failure
};

// The in-memory form of what WriteJournal writes and ReadJournal parses. The temporary name is
// required; backup and moves are still empty in the journal that CreateTemporaryFolder writes.
struct Journal {
    std::string temporary;
    std::string backup;
    // Kept in the order of execution, since the roll-back depends on walking it in reverse.
    std::vector<Move> moves;
    // The directory database and the login names of the users the run adds to it.
    std::string directory;
    std::vector<std::string> directoryUsers;
};

// Texts of the journal that may hold any byte (folders, login names) go in hexadecimal.
std::string Hex(const std::string& text) {
    // Tabs separate the journal's fields and newlines its lines, so a raw login name holding
    // either would break the parsing. The two bytes "a" and tab become "6109".
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    // The unsigned type keeps bytes above 127 from giving a negative index into the digits.
    for (unsigned char c : text) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

bool FromHex(const std::string& hex, std::string& text) {
    // Accepts just what Hex produces: an even number of digits, with lower-case letters. On false,
    // text may hold a part of the result.
    if (hex.size() % 2 != 0) return false;
    text.clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        int value = 0;
        for (size_t k = i; k < i + 2; ++k) {
            const char c = hex[k];
            const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            if (digit < 0) return false;
            // "4a" gives 4 * 16 + 10 = 74, the letter J.
            value = value * 16 + digit;
        }
        text += static_cast<char>(value);
    }
    return true;
}

std::string JournalPath(const std::string& folder) {
    return JoinPath(folder, kConversionJournalName);
}

// Takes the error number as an argument because later calls may overwrite errno. The number goes
// into the text in words and also to the log as a value.
void LogFileError(int32_t severity, const std::string& opening, const std::string& path, int error) {
    const std::string text = opening + "\r\n\t" + path + " (" + ax::platform::ErrnoText(error) + ")";
    AddConversionLogMessage(severity, text.c_str(), error, nullptr, nullptr);
}

// Writes the journal whole or not at all: a new file made durable, then
// renamed over the old one. 0, or the system's error number (logged).
int WriteJournal(const std::string& folder, const Journal& journal) {
    // ReadJournal compares this first line exactly, so the two texts must change together.
    std::string text = "Ambrix Pro conversion journal 1\n";
    text += "temp\t" + journal.temporary + "\n";
    if (!journal.backup.empty()) text += "backup\t" + journal.backup + "\n";
    if (!journal.directory.empty()) text += "directory\t" + Hex(journal.directory) + "\n";
    for (const std::string& login : journal.directoryUsers) text += "dsuser\t" + Hex(login) + "\n";
    // Moves are written in list order with plain names; "move?" carries the optional flag across
    // to ReadJournal.
    for (const Move& move : journal.moves)
        text += std::string(move.optional ? "move?" : "move") + "\t" + move.from + "\t" + move.to + "\n";
    const std::string path = JournalPath(folder);
    const std::string fresh = path + "~";
    // O_TRUNC lets a leftover "~" file from an interrupted attempt be written over.
    const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool ok = fd >= 0;
    int error = ok ? 0 : errno;
    // write may take fewer bytes than asked for, so the loop goes on from the count done so far;
    // an interrupted call is simply repeated.
    for (size_t done = 0; ok && done < text.size();) {
        const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        if (written < 0) {
            if (errno == EINTR) continue;
            error = errno;
            ok = false;
            break;
        }
        done += static_cast<size_t>(written);
    }
    // The contents must be on disk before the rename below; otherwise a crash could leave the
    // journal's name on an incomplete file.
    if (ok && ::fsync(fd) != 0) {
        error = errno;
        ok = false;
    }
    if (fd >= 0) ::close(fd);
    // Both names lie in the same folder, so the rename swaps the files in one step. If it fails,
    // an earlier journal stays in force.
    if (ok && std::rename(fresh.c_str(), path.c_str()) != 0) {
        error = errno;
        ok = false;
    }
    if (!ok) {
        ::unlink(fresh.c_str());
        LogFileError(kConvError, "Unable to write the conversion journal:", path, error);
        // Callers take 0 as success, so a failure without an error number is reported as EIO.
        return error != 0 ? error : EIO;
    }
    // The new name should be durable before the caller starts on the changes the journal
    // describes.
    SyncFolder(folder);
    return 0;
}

// 1 read, 0 no journal, -1 a journal that cannot be read (logged).
int ReadJournal(const std::string& folder, Journal& journal) {
    // A file that exists but cannot be opened fails at the first getline and so ends as -1, not as
    // "no journal".
    const std::string path = JournalPath(folder);
    if (!Exists(path)) return 0;
    std::ifstream in(path);
    std::string line;
    bool valid = static_cast<bool>(std::getline(in, line)) && line == "Ambrix Pro conversion journal 1";
    while (valid && std::getline(in, line)) {
        std::vector<std::string> fields;
        std::istringstream split(line);
        for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
        if (fields.size() == 2 && fields[0] == "temp" && IsOwnFolderName(fields[1], "temp")) {
            journal.temporary = fields[1];
        } else if (fields.size() == 2 && fields[0] == "backup" && IsOwnFolderName(fields[1], "old")) {
            journal.backup = fields[1];
        } else if (std::string text; fields.size() == 2 && fields[0] == "directory" && FromHex(fields[1], text) &&
                                      !text.empty()) {
            journal.directory = text;
        } else if (fields.size() == 2 && fields[0] == "dsuser" && FromHex(fields[1], text)) {
            journal.directoryUsers.push_back(text);
        } else if (fields.size() == 3 && (fields[0] == "move" || fields[0] == "move?") && IsJournalPath(fields[1]) &&
                   IsJournalPath(fields[2])) {
            journal.moves.push_back({fields[1], fields[2], fields[0] == "move?"});
        } else {
            // One line that is not understood refuses the whole journal, since undoing part of a
            // plan would leave old and new files mixed.
            valid = false;
        }
    }
    // The temporary name must be there: with an empty one the roll-back's remove_all would be
    // aimed at the database folder itself.
    if (!valid || journal.temporary.empty()) {
        AddConversionLogMessage(kConvSevere,
                                ("The conversion journal cannot be read; the database folder was left as it is:\r\n\t" +
                                 path)
                                    .c_str(),
                                0, nullptr, nullptr);
        return -1;
    }
    return 1;
}

// A rename that never replaces a file of the target name.
bool RenameNoReplace(const std::string& from, const std::string& to) {
    // The kernel checks and renames in one step, so no file can appear at the target in between.
    // When the target exists the call fails, with the reason in errno for the caller's log line.
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

// The first of base, base1 ... base99 that does not exist; empty when none.
std::string FreeFolderName(const std::string& parent, const std::string& base) {
    // With "temp" and "temp1" taken the result is "temp2"; the last name tried is "temp99". The
    // name is free only at the moment of the check, which is enough with one conversion per
    // folder.
    for (int i = 0; i < 100; ++i) {
        const std::string name = i == 0 ? base : base + std::to_string(i);
        if (!Exists(JoinPath(parent, name))) return name;
    }
    return "";
}

bool MakeFolder(const std::string& path) {
    return CreateDirectoryWithLog(path.c_str(), kConvWarning, false);
}

}  // namespace

// ---------------------------------------------------------------- names and moves

const std::vector<std::string>& CurrentFormatTableFiles() {
    // Used twice by MoveOldFilesToBackup: to find the old files that must leave these names, and
    // to list the new files that must exist. A name added here therefore becomes mandatory in the
    // new database. The list is built once, at the first call.
    static const std::vector<std::string> names = TableFiles({
        {"AASGNRULE", ".AXI .AXT"}, {"ATTACHMT", ".AXI .AXT"},       {"COLINFO", ".AXI .AXT"},
        {"CSTDEVTVAL", ".AXI .AXT"}, {"CUSTMVAL", ".AXI .AXT"},      {"DEFECTEVTS", ".FPT .AXI .AXT"},
        {"DEFECTS", ".FPT .AXI .AXT"}, {"DEFLOG", ".FPT .AXI .AXT"}, {"DISPNAME", ".AXI .AXT"},
        {"EMAILTMP", ".FPT .AXI .AXT"}, {"EVENTS", ".FPT .AXI .AXT"}, {"FIELDREL", ".FPT .AXI .AXT"},
        {"FILTDISP", ".FPT .AXI .AXT"}, {"FILTER", ".AXI .AXT"},     {"FLDCOMP", ".AXI .AXT"},
        {"FLDCUSTM", ".AXI .AXT"},   {"FLDDFNTN", ".AXI .AXT"},      {"FLDDISPO", ".AXI .AXT"},
        {"FLDPRIOR", ".AXI .AXT"},   {"FLDPROD", ".AXI .AXT"},       {"FLDREPRO", ".AXI .AXT"},
        {"FLDRESOL", ".AXI .AXT"},   {"FLDSEVER", ".AXI .AXT"},      {"FLDTYPE", ".AXI .AXT"},
        {"FLDVERSN", ".AXI .AXT"},   {"NTFYRULE", ".AXI .AXT"},      {"OWNERLCK", ".AXI .AXT"},
        {"REPORTBY", ".FPT .AXI .AXT"}, {"RPCHRT", ".FPT .AXI .AXT"}, {"RPDETL", ".FPT .AXI .AXT"},
        {"RPDIST", ".FPT .AXI .AXT"}, {"RPFRMT", ".AXI .AXT"},       {"RPIDS", ".AXI .AXT"},
        {"RPLIST", ".FPT .AXI .AXT"}, {"RPTREND", ".FPT .AXI .AXT"}, {"RULEACTN", ".FPT .AXI .AXT"},
        {"SCCFILE", ".AXI .AXT"},    {"SCCPROJ", ".FPT .AXI .AXT"},  {"STATES", ".AXI .AXT"},
        {"SYSCONF", ".AXI .AXT"},    {"TASK", ".FPT .AXI .AXT"},     {"TRANSITION", ".FPT .AXI .AXT"},
        {"AXDBOPTN", ".AXI .AXT"},   {"USERGRP", ".FPT .AXI .AXT"},  {"USERS", ".FPT .AXI .AXT"},
        {"USERSET", ".AXI .AXT"},    {"WININFO", ".FPT .AXI .AXT"},
    });
    return names;
}

const std::vector<std::string>& OldOnlyTableFiles() {
    // The current list has no memo file for FILTER, so the old one is listed here. Its lower case
    // makes no difference, as names are matched ignoring case.
    static const std::vector<std::string> names = {
        "filter.fpt",   "ASSIGN.FPT",   "ASSIGN.AXI",   "ASSIGN.AXT",   "AUTOASGN.AXT", "AUTOASGN.AXI",
        "CLOSED.FPT",   "CLOSED.AXI",   "CLOSED.AXT",   "COMMENT.FPT",  "COMMENT.AXI",  "COMMENT.AXT",
        "CUSTMDEF.AXI", "CUSTMDEF.AXT", "DEFLTFLD.AXI", "DEFLTFLD.AXT", "ESTFIX.FPT",   "ESTFIX.AXI",
        "ESTFIX.AXT",   "FIXED.FPT",    "FIXED.AXI",    "FIXED.AXT",    "FLDFXRES.AXI", "FLDFXRES.AXT",
        "RELEASE.FPT",  "RELEASE.AXI",  "RELEASE.AXT",  "RELTEST.FPT",  "RELTEST.AXI",  "RELTEST.AXT",
        "REOPEN.FPT",   "REOPEN.AXI",   "REOPEN.AXT",   "VERIFY.FPT",   "VERIFY.AXI",   "VERIFY.AXT",
    };
    return names;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    // An empty folder returns the name alone, with no "/" that would make it an absolute path.
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

bool CreateUniqueDirectory(const std::string& parent, const std::string& base, std::string& path) {
    const std::string name = FreeFolderName(parent, base);
    // path is filled before the folder is made, so a false result with a non-empty path means that
    // the creation failed, not that the names ran out.
    path = name.empty() ? "" : JoinPath(parent, name);
    return !name.empty() && MakeFolder(path);
}

// ---------------------------------------------------------------- the switch

bool CInPlaceSwitch::CreateTemporaryFolder(std::string& path) {
    path.clear();
    const std::string name = FreeFolderName(m_folder, "temp");
    if (name.empty()) return false;
    // The journal names the folder before it exists, so that no run leaves
    // one behind unnoticed.
    Journal journal;
    // With no moves and no backup in it, this journal tells a roll-back just to remove the
    // temporary folder.
    journal.temporary = name;
    if (const int error = WriteJournal(m_folder, journal); error != 0) {
        // Kept for RanOutOfRoom, so that the caller can tell a full disk from other failures.
        m_outOfRoom = ax::platform::IsNoRoomError(error);
        return false;
    }
    path = JoinPath(m_folder, name);
    if (!MakeFolder(path)) return false;
    // Set only once the folder exists; MoveOldFilesToBackup refuses to run while it is empty.
    m_temporary = name;
    return true;
}

// Works in phases: plan, journal, backup folder, renames, lastStep, clean-up, removal of the
// journal. A false return before the full journal is written leaves the first one in place; after
// that the full one stays, and either can be rolled back.
bool CInPlaceSwitch::MoveOldFilesToBackup(std::string& backupFolder, const std::function<bool()>& lastStep) {
    SetConversionProgressText("Moving old database files to backup directory");
    backupFolder.clear();
    const std::string temporary = JoinPath(m_folder, m_temporary);
    const std::string backupName = FreeFolderName(m_folder, "old");
    if (m_temporary.empty() || backupName.empty()) {
        AddConversionLogMessage(kConvError, "Unable to create a directory to move the original files to:\r\n\t", 0,
                                nullptr, nullptr);
        return false;
    }
    // Every move is planned, and journaled, before the first one.
    Journal journal;
    journal.temporary = m_temporary;
    journal.backup = backupName;
    journal.directory = m_directoryFolder;
    journal.directoryUsers = m_directoryUsers;
    // Old files come first in the plan because new files take the same names and a rename does not
    // replace. If the folder holds both "defects.axt" and "DEFECTS.AXT", both are moved. A table
    // without a file adds no move.
    for (const std::string& name : CurrentFormatTableFiles())
        for (const std::string& actual : ax::platform::FilesNamedIgnoringCase(m_folder, name))
            journal.moves.push_back({actual, JoinPath(backupName, actual), false});
    for (const std::string& name : OldOnlyTableFiles())
        for (const std::string& actual : ax::platform::FilesNamedIgnoringCase(m_folder, name))
            journal.moves.push_back({actual, JoinPath(backupName, actual), true});
    // The new files are checked before the journal is rewritten, so an incomplete new database
    // stops the switch while the old files are still untouched.
    for (const std::string& name : CurrentFormatTableFiles()) {
        const std::vector<std::string> found = ax::platform::FilesNamedIgnoringCase(temporary, name);
        if (found.empty()) {
            AddConversionLogMessage(
                kConvError, ("Unable to move database file because it does not exist:\r\n\t" + JoinPath(temporary, name))
                                .c_str(),
                0, nullptr, nullptr);
            return false;
        }
        // The actual spelling found in the temporary folder is kept as the name in the database
        // folder.
        for (const std::string& actual : found)
            journal.moves.push_back({JoinPath(m_temporary, actual), actual, false});
    }
    if (const int error = WriteJournal(m_folder, journal); error != 0) {
        m_outOfRoom = ax::platform::IsNoRoomError(error);
        return false;
    }
    const std::string backup = JoinPath(m_folder, backupName);
    if (!MakeFolder(backup)) {
        AddConversionLogMessage(kConvError,
                                ("Unable to create a directory to move the original files to:\r\n\t" + backup).c_str(),
                                0, nullptr, nullptr);
        return false;
    }
    // Handed out only now, so the caller gets a non-empty path only for a folder that was created.
    backupFolder = backup;

    for (const Move& move : journal.moves) {
        // A window stays responsive while the files move.
        ProcessConversionEvents();
        const std::string from = JoinPath(m_folder, move.from);
        if (RenameNoReplace(from, JoinPath(m_folder, move.to))) continue;
        // A skipped file stays at its source, which the roll-back recognises as a move that did
        // not happen.
        if (move.optional) continue;
        LogFileError(kConvError, "Unable to move database file:", from, errno);
        return false;
    }
    // The renames should be on disk before lastStep writes outside this folder.
    SyncFolder(m_folder);
    SyncFolder(backup);
    // Runs while the journal still exists, so its failure, or a kill in the middle, can still be
    // rolled back together with the moves.
    if (lastStep && !lastStep()) return false;
    // The emptied temporary folder goes while the journal still names it, so
    // that no run ends with it left behind (a roll-back makes it again). The
    // new database's log goes with it: every table of the new database was
    // written whole before the switch.
    for (const char* log : {"AXACTIVE.LOG", "AXLASTOK.LOG"})
        DeleteFileAtPath(JoinPath(JoinPath(temporary, "Log"), log).c_str());
    // rmdir removes only empty folders, so the style sheet subfolders come before "StyleSheets"
    // and all of them before the temporary folder itself.
    for (const char* sub : {"Fennick_In", "Fennick_Out", "Attach", "Log", "StyleSheets/Detail",
                            "StyleSheets/Distribution", "StyleSheets/List", "StyleSheets/Trend", "StyleSheets"})
        ::rmdir(JoinPath(temporary, sub).c_str());
    ::rmdir(temporary.c_str());
    // Every new file is in place: the conversion is done.
    if (::unlink(JournalPath(m_folder).c_str()) != 0) {
        LogFileError(kConvError, "Unable to remove the conversion journal:", JournalPath(m_folder), errno);
        return false;
    }
    // From here on there is nothing left to roll back to; the steps below do not affect the
    // result.
    SyncFolder(m_folder);
    ProcessConversionEvents();

    // The old logs are deleted only after the journal is gone, because a roll-back could not bring
    // them back.
    for (const char* log : {"AXACTIVE.LOG", "AXLASTOK.LOG"})
        DeleteFileAtPath(JoinPath(JoinPath(m_folder, "Log"), log).c_str());
    const std::string styleSheets = JoinPath(m_folder, "StyleSheets");
    ::mkdir(styleSheets.c_str(), 0777);
    for (const char* sub : {"Detail", "Distribution", "List", "Trend"})
        ::mkdir(JoinPath(styleSheets, sub).c_str(), 0777);
    return true;
}

// ---------------------------------------------------------------- rolling back

RollBackResult RollBackInPlaceConversion(const std::string& databaseFolder) {
    // Can be repeated: after a failure the journal is still there, and a second run skips the
    // moves that are already undone.
    Journal journal;
    const int read = ReadJournal(databaseFolder, journal);
    if (read == 0) return RollBackResult::kNothingToDo;
    if (read < 0) return RollBackResult::kFailed;
    // The new files go back into the temporary folder, which a switch that
    // got that far may have removed already.
    ::mkdir(JoinPath(databaseFolder, journal.temporary).c_str(), 0755);
    // Last move first: a move happened when its file is at the target and
    // no longer at the source.
    for (auto move = journal.moves.rbegin(); move != journal.moves.rend(); ++move) {
        // Going backwards, the new "DEFECTS.AXT" returns to the temporary folder first, which
        // frees the name for the old file from the backup folder.
        const std::string from = JoinPath(databaseFolder, move->from);
        const std::string to = JoinPath(databaseFolder, move->to);
        // A source that still exists means the move never ran or is already undone; a missing
        // target means there is nothing to bring back.
        if (Exists(from) || !Exists(to)) continue;
        if (!RenameNoReplace(to, from)) {
            LogFileError(kConvSevere, "Unable to move a database file back after the failed conversion:", to, errno);
            return RollBackResult::kFailed;
        }
    }
    SyncFolder(databaseFolder);
    // The users the run added to the directory go too. Where that cannot be
    // done (a full disk, the directory in use) the log names them; the
    // database folder is rolled back all the same.
    if (!journal.directory.empty() && !journal.directoryUsers.empty())
        RemoveAddedDirectoryUsers(journal.directory, journal.directoryUsers);
    // The backup folder is empty again (a file of someone else's keeps it).
    std::error_code ignored;
    // fs::remove deletes a folder only when it is empty, so a file that did not go back is not
    // lost here.
    if (!journal.backup.empty()) fs::remove(JoinPath(databaseFolder, journal.backup), ignored);
    std::error_code error;
    // Must follow the moves: until they are undone, new files are spread over both folders. A
    // temporary folder that is already missing is no error.
    fs::remove_all(JoinPath(databaseFolder, journal.temporary), error);
    if (error) {
        LogFileError(kConvSevere, "Unable to remove the new database after the failed conversion:",
                     JoinPath(databaseFolder, journal.temporary), error.value());
        return RollBackResult::kFailed;
    }
    ::unlink((JournalPath(databaseFolder) + "~").c_str());
    // The journal goes last, so each failure above leaves it for another try. One that has already
    // disappeared is accepted.
    if (::unlink(JournalPath(databaseFolder).c_str()) != 0 && errno != ENOENT) {
        LogFileError(kConvSevere, "Unable to remove the conversion journal:", JournalPath(databaseFolder), errno);
        return RollBackResult::kFailed;
    }
    SyncFolder(databaseFolder);
    return RollBackResult::kRolledBack;
}

bool RemoveAddedDirectoryUsers(const std::string& directoryFolder, const std::vector<std::string>& logins) {
    CDirectoryServerDB directory;
    // Logs the reason with the list of login names and returns false, so a failing path can end in
    // "return failed(...)".
    const auto failed = [&](const std::string& why) {
        std::string names;
        for (const std::string& login : logins) names += (names.empty() ? "" : ", ") + login;
        AddConversionLogMessage(kConvSevere,
                                ("The users the conversion added to the directory server database could not be "
                                 "removed again (" + why + "); remove them with the directory administration: " +
                                 names + "\r\n\t" + directoryFolder)
                                    .c_str(),
                                0, nullptr, nullptr);
        return false;
    };
    if (!directory.Initialize(directoryFolder.c_str(), false, true)) return failed("it cannot be opened");
    CNVUserList users;
    bool ok = directory.ReadAllUsersIntoUserList(users);
    for (const std::string& login : logins) {
        // After the first failure the remaining names are passed over. A name that is not found is
        // no failure, which lets a repeated roll-back succeed.
        if (!ok || login.empty()) continue;
        // No user of the directory had the login name before the run added it.
        if (const CNVUser* user = users.FindByLoginName(CAXString(login.c_str())))
            ok = directory.DeleteUserRecord(user->m_recordId);
    }
    // Close stands first so that it also runs when a deletion has failed.
    ok = directory.Close() && ok;
    return ok || failed("a user could not be deleted");
}
