#include "convert/converter.h"

#include <string>

#include "convert/conversion_db.h"
#include "convert/conversion_log.h"
#include "convert/in_place_switch.h"
#include "convert/old_readers.h"
#include "directory/server/ds_db.h"
#include "platform/registry/registry.h"
#include "server/db/cb_db_connection.h"
#include "server/db/cb_db_tbl_ownership_lock.h"

namespace {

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

// The directory server's data folder as its settings name it; empty when none.
std::string RegisteredDirectoryFolder() {
    namespace registry = ax::platform::registry;
    registry::Key key;
    if (registry::Key::Open(registry::Root::Machine, kDirectoryServerRegistryKey, &key) != 0) return "";
    std::string folder;
    if (key.ReadString(kDirectoryServerFolderValue, &folder) != 0) return "";
    return folder;
}

const char* Text(const CAXString& text) {
    return text.GetCString() != nullptr ? text.GetCString() : "";
}

}  // namespace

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
    bool directoryInitialized = false;
    bool result = false;
    try {
        result = Convert(inPlace, backupFolder, directoryFolder, directoryInitialized);
    } catch (...) {
        CatchAllLog(kConvError, "CProDbConverter::PerformConversion");
        result = false;
    }
    CleanUp(directoryInitialized);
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
    if (inPlace) {
        // A run that ended unfinished is undone before anything else.
        if (!RecoverInterruptedConversion(m_inputFolder.c_str(), m_host)) return false;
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
    bool created = CreateAXProDatabase(m_outputFolder.c_str(), m_reader->GetVersion(), options);
    if (created) {
        m_newDb = std::make_unique<CConversionAmbrixDatabase>();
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
        m_newDb->CloseDatabaseTables();
        m_newDb->UnitializeDatabaseTables();
    }
    m_reader->CloseDatabaseTables();
    m_reader->UnitializeDatabaseTables();
    m_mergeAction = m_reader->m_mergeAction;
    m_mergeActionRemembered = m_reader->m_mergeActionRemembered;

    if (result && inPlace) {
        std::string backup;
        result = m_switch->MoveOldFilesToBackup(backup);
        if (result) backupFolder = backup.c_str();
    }
    return result;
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
        std::string proposed = RegisteredDirectoryFolder();
        if (!proposed.empty()) proposed = JoinPath(JoinPath(proposed, "DirectoryServDb"), "");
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
    return m_directory->Initialize(Text(folder), false, true);
}
