#include "convert/converter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>

#include "convert/conversion_db.h"
#include "convert/conversion_log.h"
#include "convert/in_place_switch.h"
#include "convert/old_readers.h"
#include "directory/server/ds_db.h"
#include "platform/common/errno_text.h"
#include "platform/common/file_names.h"
#include "platform/registry/registry.h"
#include "server/db/cb_db_connection.h"
#include "server/db/cb_db_tbl_ownership_lock.h"

namespace fs = std::filesystem;

namespace {

bool SyncOutputFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

void Log(int32_t severity, const std::string& text, int32_t number = 0) {
    AddConversionLogMessage(severity, text.c_str(), number, nullptr, nullptr);
}

// The old formats by their OWNERLCK text.
int32_t VersionOfText(const std::string& text) {
    if (text == "2.0u") return 2;
    if (text == "3.0e") return 3;
    if (text == "4.0") return 4;
    if (text == "5.0") return 5;
    return 0;
}

const char* Text(const CAXString& text) {
    return text.GetCString() != nullptr ? text.GetCString() : "";
}

// Every table of the new database opens as it is, without asking for the
// repair from its transaction log; false (logged) otherwise.
bool NewTablesAreWhole(const std::string& folder) {
    CCbDbConnection connection;
    if (!connection.Initialize(folder.c_str(), true)) return false;
    bool whole = true;
    for (const std::string& name : CurrentFormatTableFiles()) {
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".AXT") != 0) continue;
        const std::string path = JoinPath(folder, name);
        DATA4* data = nullptr;
        if (connection.OpenDataFile(data, path.c_str(), kDbAccessShared)) {
            d4close(data);
            continue;
        }
        whole = false;
        Log(kConvError, "A table of the new Ambrix Pro database is not complete on the disk:\r\n\t" + path + " (" +
                            error4text(connection.GetContext()) + ")",
            connection.GetErrorCode());
    }
    connection.CloseConnection();
    return whole;
}

// Every path below folder, relative to it.
std::set<std::string> PathsBelow(const std::string& folder) {
    std::set<std::string> paths;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        paths.insert(fs::relative(it->path(), folder, error).string());
    return paths;
}

// Removes what lies below folder and is not among before (a folder that was
// not there goes whole); false when something could not be removed.
bool RemoveAddedPaths(const std::string& folder, const std::set<std::string>& before) {
    bool removed = true;
    for (const std::string& path : PathsBelow(folder)) {
        if (before.count(path) != 0) continue;
        // A folder that went whole took what lay below it.
        const fs::path parent = fs::path(path).parent_path();
        if (!parent.empty() && before.count(parent.string()) == 0) continue;
        std::error_code error;
        fs::remove_all(fs::path(folder) / path, error);
        if (error) removed = false;
    }
    return removed;
}

}  // namespace

std::string RegisteredDirectoryDatabaseFolder() {
    namespace registry = ax::platform::registry;
    registry::Key key;
    if (registry::Key::Open(registry::Root::Machine, kDirectoryServerRegistryKey, &key) != 0) return "";
    std::string folder;
    if (key.ReadString(kDirectoryServerFolderValue, &folder) != 0 || folder.empty()) return "";
    return JoinPath(JoinPath(folder, "DirectoryServDb"), "");
}

CProDbConverter::CProDbConverter() = default;

CProDbConverter::~CProDbConverter() {
    CleanUp(m_directory != nullptr);
}

bool CProDbConverter::RecoverInterruptedConversion(const char* databaseFolder, CConversionHost* host) {
    CRunningConversion running(host);
    if (databaseFolder == nullptr || *databaseFolder == '\0') return true;
    switch (RollBackInPlaceConversion(databaseFolder)) {
        case RollBackResult::kNothingToDo: return true;
        case RollBackResult::kRolledBack:
            Log(kConvWarning, "A conversion of this database that did not finish was rolled back: the database "
                              "folder holds its old files as before.");
            return true;
        case RollBackResult::kFailed: break;
    }
    return false;
}

bool CProDbConverter::PerformConversion(const char* inputFolder, const char* outputFolder, bool inPlace,
                                        CAXString& backupFolder, CAXString& directoryFolder, CConversionHost* host) {
    CRunningConversion running(host);
    m_reader.reset();
    m_newDb.reset();
    m_directory.reset();
    m_switch.reset();
    m_host = host;
    m_inputFolder = inputFolder != nullptr ? inputFolder : "";
    m_outputFolder = outputFolder != nullptr ? outputFolder : "";
    backupFolder.Empty();
    m_outOfRoom = false;
    m_outputCreated = false;
    m_outputMark.clear();
    m_outputFolderMade = false;
    m_directoryFolder.clear();
    m_addedDirectoryUsers.clear();
    // Out of place, what the run adds to the output folder is known by what was there.
    std::error_code noFolder;
    const bool outputExisted = !inPlace && !m_outputFolder.empty() && fs::exists(m_outputFolder, noFolder);
    const std::set<std::string> outputBefore = outputExisted ? PathsBelow(m_outputFolder) : std::set<std::string>();
    bool directoryInitialized = false;
    bool result = false;
    try {
        result = Convert(inPlace, backupFolder, directoryFolder, directoryInitialized);
    } catch (...) {
        CatchAllLog(kConvError, "CProDbConverter::PerformConversion");
        result = false;
    }
    // A step that failed early tells why before its objects go.
    if ((m_switch && m_switch->RanOutOfRoom()) || (m_reader && m_reader->RanOutOfRoom()) ||
        (m_newDb && m_newDb->RanOutOfRoom()))
        m_outOfRoom = true;
    CleanUp(directoryInitialized);
    // Out of place the users a failed run added to the directory go again
    // (in place the roll-back below takes them out).
    if (!inPlace && !result && !m_addedDirectoryUsers.empty())
        RemoveAddedDirectoryUsers(m_directoryFolder, m_addedDirectoryUsers);
    if (!result && (m_outOfRoom || (!m_outputFolder.empty() && ax::platform::FileSystemFull(m_outputFolder))))
        Log(kConvError, "The conversion failed because the disk is full.");
    if (!inPlace && !result && !m_outputMark.empty() && !m_outputCreated) {
        // Only the mark (and the folder made for it) is the run's in a folder the builder refused.
        ::unlink(m_outputMark.c_str());
        if (m_outputFolderMade) ::rmdir(m_outputFolder.c_str());
    }
    if (!inPlace && !result && !m_outputFolder.empty() && m_outputCreated) {
        // A half-made database must not pass for a converted one.
        bool removed = false;
        if (outputExisted) {
            removed = RemoveAddedPaths(m_outputFolder, outputBefore);
        } else {
            std::error_code error;
            fs::remove_all(m_outputFolder, error);
            removed = !error;
        }
        if (removed)
            Log(kConvNote, "The conversion did not finish; the partly converted database was removed from the output "
                           "folder.");
        else
            Log(kConvSevere, "The conversion did not finish and the partly converted database could not be removed "
                             "from the output folder:\r\n\t" +
                                 m_outputFolder);
    }
    if (inPlace && !result && !m_inputFolder.empty()) {
        backupFolder.Empty();
        // Whatever the failed run made or moved goes back.
        switch (RollBackInPlaceConversion(m_inputFolder)) {
            case RollBackResult::kRolledBack:
                Log(kConvNote, "The conversion did not finish; the database folder holds its old files as before.");
                break;
            case RollBackResult::kFailed:
                Log(kConvSevere, "The conversion did not finish and the database folder could not be restored; the "
                                 "next conversion of this folder tries again.");
                break;
            case RollBackResult::kNothingToDo: break;
        }
    }
    m_host = nullptr;
    return result;
}

bool CProDbConverter::Convert(bool inPlace, CAXString& backupFolder, CAXString& directoryFolder,
                              bool& directoryInitialized) {
    // A run in place that ended unfinished is undone before anything else.
    if (inPlace && !RecoverInterruptedConversion(m_inputFolder.c_str(), m_host)) return false;
    // A folder that a conversion left half made holds no database to convert.
    if (const std::string mark = UnfinishedConversionMark(m_inputFolder); !mark.empty()) {
        Log(kConvError, std::string("The input database cannot be converted. ") + kUnfinishedConversionText +
                            "\r\n\t" + mark);
        return false;
    }
    // An output folder that holds a database, finished or not, is refused
    // before anything is opened or made: neither it nor the directory
    // database is touched.
    if (!inPlace && !OutputFreeOfUnfinishedConversion()) return false;
    if (!inPlace && OutputHoldsDatabase()) {
        Log(kConvError, "Conversion failed because the output directory already contains a database.");
        return false;
    }
    if (inPlace) {
        m_switch = std::make_unique<CInPlaceSwitch>(m_inputFolder);
        if (!m_switch->CreateTemporaryFolder(m_outputFolder)) {
            Log(kConvError, "Unable to create a temp directory:\r\n\t" + m_outputFolder);
            return false;
        }
    }
    SetConversionProgressText("Opening old Ambrix Pro database");
    if (!DetermineVersionOfDatabaseFormat(m_inputFolder.c_str())) return false;
    if (!m_reader) {
        Log(kConvError, "Unable to create the input Ambrix Pro database object");
        return false;
    }
    if (!InitializeDirectoryDatabase(directoryFolder, m_reader->GetVersion())) {
        Log(kConvError, "Unable to initialize the directory database object, the directory server database may be "
                        "in use by a running directory server");
        return false;
    }
    directoryInitialized = true;
    // In place the old tables' tags are built in the run's temporary folder,
    // on the disk the new database goes to.
    if (inPlace) m_reader->SetScratchFolder(m_outputFolder);
    if (!m_reader->Initialize(m_inputFolder.c_str())) {
        Log(kConvError, "Unable to initialize the input Ambrix Pro database object");
        return false;
    }
    if (!m_reader->OpenDatabaseTables()) {
        Log(kConvError, "Unable to open the input Ambrix Pro database object");
        return false;
    }
    m_reader->m_mergeAction = m_mergeAction;
    m_reader->m_mergeActionRemembered = m_mergeActionRemembered;

    bool result = true;
    SetConversionProgressText("Creating new Ambrix Pro database");
    CConversionDbOptions options;
    m_reader->GetAmbrixDbOptions(options);
    bool created = (inPlace || MarkOutputUnfinished()) &&
                   CreateAXProDatabase(m_outputFolder.c_str(), m_reader->GetVersion(), options);
    if (created) {
        m_newDb = std::make_unique<CConversionAmbrixDatabase>();
        // In place the project ends in its own folder, not in the temporary one.
        if (inPlace) m_newDb->SetFinalFolder(JoinPath(m_inputFolder, "").c_str());
        bool repair = false;
        if (!m_newDb->InitializeForConversion(m_outputFolder.c_str())) {
            Log(kConvError, "Unable to initialize the output Ambrix Pro database object");
            created = false;
        } else if (!m_newDb->OpenDatabaseTables(&repair)) {
            Log(kConvError, "Unable to open the Ambrix Pro database tables");
            created = false;
        }
    }
    if (!created) {
        result = false;
    } else {
        result = m_reader->ConvertDatabase(*m_newDb, m_directory.get(), m_host);
        if (result && !inPlace) result = m_reader->CopyAllAttachmentsToNewFolder(*m_newDb);
    }
    if (m_newDb) {
        SetConversionProgressText("Writing the new Ambrix Pro database");
        // A commit is durable once its log is: a table that cannot take it
        // afterwards (a full disk) fails only here, and then the run fails.
        const bool written = m_newDb->CloseDatabaseTables();
        if (!m_newDb->UnitializeDatabaseTables() || !written) {
            Log(kConvError, "The new Ambrix Pro database could not be written to the disk.");
            result = false;
        }
        if (m_newDb->RanOutOfRoom()) m_outOfRoom = true;
    }
    if (m_reader->RanOutOfRoom()) m_outOfRoom = true;
    m_reader->CloseDatabaseTables();
    m_reader->UnitializeDatabaseTables();
    m_mergeAction = m_reader->m_mergeAction;
    m_mergeActionRemembered = m_reader->m_mergeActionRemembered;
    // Nothing counts as converted that waits for a repair.
    if (result && created) result = NewTablesAreWhole(m_outputFolder);
    // The users merged into the directory are written in the run's last
    // step, once the new database is whole, and are on the disk before the
    // run counts as done: a run that stops before has written nothing into
    // the directory and left none of its tables to be repaired. In place the
    // switch's journal names the users added, so that a roll-back takes them
    // out again; out of place a failure takes them out at once.
    if (result && inPlace) {
        if (m_directory) m_switch->NoteDirectoryUsers(m_directoryFolder, m_reader->NewDirectoryUserLogins());
        std::string backup;
        result = m_switch->MoveOldFilesToBackup(backup, [this] { return SaveDirectoryUsers(); });
        if (result) backupFolder = backup.c_str();
    }
    if (result && !inPlace) {
        if (m_directory) m_addedDirectoryUsers = m_reader->NewDirectoryUserLogins();
        result = SaveDirectoryUsers() && RemoveOutputMark();
    }
    return result;
}

bool CProDbConverter::SaveDirectoryUsers() {
    if (!m_directory) return true;
    const bool saved = m_reader->SaveMergedDirectoryUsers(*m_directory);
    if (!m_directory->Close()) {
        Log(kConvError, "The user directory database could not be written to the disk.");
        return false;
    }
    return saved;
}

bool CProDbConverter::OutputFreeOfUnfinishedConversion() {
    const std::string mark = UnfinishedConversionMark(m_outputFolder);
    if (mark.empty()) return true;
    Log(kConvError, "Conversion failed because the output directory holds a database whose conversion did not "
                    "finish; remove it or choose another directory:\r\n\t" +
                        mark);
    return false;
}

bool CProDbConverter::MarkOutputUnfinished() {
    if (!OutputFreeOfUnfinishedConversion()) return false;
    // A folder with table files is refused by the builder and is not the run's to mark.
    if (OutputHoldsDatabase()) return true;
    if (::mkdir(m_outputFolder.c_str(), 0777) == 0) {
        m_outputFolderMade = true;
    } else if (errno != EEXIST) {
        // The builder says why the folder cannot be made.
        return true;
    }
    // The mark is its name: an empty file, durable before the first table.
    const std::string mark = JoinPath(m_outputFolder, kConversionUnfinishedName);
    const int fd = ::open(mark.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int error = fd < 0 ? errno : 0;
    if (fd >= 0) {
        m_outputMark = mark;
        if (::fsync(fd) != 0) error = errno;
        ::close(fd);
    }
    if (error == 0 && !SyncOutputFolder(m_outputFolder)) error = errno != 0 ? errno : EIO;
    if (error == 0) return true;
    if (ax::platform::IsNoRoomError(error)) m_outOfRoom = true;
    Log(kConvError, "Unable to mark the output directory as holding an unfinished conversion:\r\n\t" + mark + " (" +
                        ax::platform::ErrnoText(error) + ")",
        error);
    return false;
}

bool CProDbConverter::OutputHoldsDatabase() const {
    for (const std::string& name : CurrentFormatTableFiles())
        if (!ax::platform::FilesNamedIgnoringCase(m_outputFolder, name).empty()) return true;
    return false;
}

bool CProDbConverter::RemoveOutputMark() {
    if (m_outputMark.empty()) return true;
    if (::unlink(m_outputMark.c_str()) != 0 || !SyncOutputFolder(m_outputFolder)) {
        const int error = errno;
        if (ax::platform::IsNoRoomError(error)) m_outOfRoom = true;
        Log(kConvError, "Unable to remove the mark of the unfinished conversion:\r\n\t" + m_outputMark + " (" +
                            ax::platform::ErrnoText(error) + ")",
            error);
        return false;
    }
    m_outputMark.clear();
    return true;
}

void CProDbConverter::CleanUp(bool directoryInitialized) {
    if (m_newDb) {
        m_newDb->CloseDatabaseTables();
        m_newDb->UnitializeDatabaseTables();
    }
    m_reader.reset();
    m_newDb.reset();
    if (directoryInitialized && m_directory) {
        m_directory->CloseDatabaseTables();
        m_directory->UnitializeDatabaseTables();
    }
    m_directory.reset();
    m_switch.reset();
}

bool CProDbConverter::DetermineVersionOfDatabaseFormat(const char* folder) {
    try {
        if (folder == nullptr || *folder == '\0') {
            Log(kConvError, "Unable to determine input DB version because database parameter is NULL.");
            return false;
        }
        CCbDbConnection connection;
        if (!connection.Initialize(folder, true)) return false;
        CCbDbTblOwnershipLock owner;
        auto failure = [&](const char* opening) {
            std::string text = opening;
            if (owner.GetErrorText() != nullptr && *owner.GetErrorText() != '\0')
                text += std::string("\r\n\t") + owner.GetErrorText();
            Log(kConvError, text, connection.GetErrorCode());
            owner.CloseTable();
            connection.CloseConnection();
            return false;
        };
        if (!owner.InitTableDefinition(&connection))
            return failure("Unable to initialize the ownership database table");
        if (!owner.OpenTable(kDbAccessKeep)) return failure("Unable to open the ownership database table");
        d4top(owner.GetDataHandle());
        CAXString stored;
        owner.m_dbVersion.GetString(stored);
        owner.CloseTable();
        connection.CloseConnection();
        const std::string version = Text(stored);
        if (const int32_t number = VersionOfText(version); number != 0) {
            m_reader = MakeOldFormatReader(number);
            return true;
        }
        if (version == kDatabaseVersion) {
            Log(kConvWarning, "The input database is already in the current format and does not need to be converted.");
        } else if (version == "2.0g") {
            Log(kConvWarning, "The input database is a Ambrix Pro server database.\r\n\tThe database is in an older "
                              "format and needs to be converted.");
        } else {
            Log(kConvError, "The input database is not in a known format.  The database has a version of \"" + version +
                                "\"");
        }
        return false;
    } catch (...) {
        CatchAllLog(kConvError, "CProDbConverter::DetermineVersionOfDatabaseFormat");
        return false;
    }
}

bool CProDbConverter::CreateAXProDatabase(const char* folder, int32_t version, const CConversionDbOptions& oldOptions) {
    CConversionDbBuilder builder;
    const uint8_t code = builder.CreateDatabaseForConversionWithWorkflow(folder, version, &oldOptions);
    // A database that was there before is never the run's to remove.
    m_outputCreated = code != kCreateFolderInUse;
    // The new database's tables are on the disk whole before they are filled.
    const bool written = builder.FinishWriting();
    if (builder.RanOutOfRoom()) m_outOfRoom = true;
    if (code == kCreateOk && (!written || m_outOfRoom)) {
        Log(kConvError, "The new Ambrix Pro database could not be written to the disk.");
        return false;
    }
    switch (code) {
        case kCreateOk: return true;
        case kCreateBadFolder: Log(kConvError, "Conversion failed because of an error creating the output directory."); break;
        case kCreateFolderInUse:
            Log(kConvError, "Conversion failed because the output directory already contains a database.");
            break;
        default: CatchAllLog(kConvError, "CProDbConverter::CreateAXProDatabase"); break;
    }
    return false;
}

bool CProDbConverter::InitializeDirectoryDatabase(CAXString& folder, int32_t version) {
    if (version > 5) return true;
    if (folder.IsEmpty()) {
        const std::string proposed = RegisteredDirectoryDatabaseFolder();
        std::string chosen;
        if (m_host == nullptr || !m_host->SelectDirectoryDatabaseFolder(proposed, chosen) || chosen.empty()) {
            if (m_host != nullptr)
                m_host->ShowMessage("Converting Ambrix Database",
                                    "A directory server database must be selected to continue.");
            return false;
        }
        folder = chosen.c_str();
    }
    m_directory = std::make_unique<CDirectoryServerDB>();
    m_directoryFolder = Text(folder);
    return m_directory->Initialize(Text(folder), false, true);
}
