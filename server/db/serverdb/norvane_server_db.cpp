/*
 * Runs the server-wide database: creates it when missing, opens it with one repair attempt, serves
 * options and administrators, and closes it. Initialize takes the ownership lock, packs and opens
 * the tables and loads the options; the table operations offered afterwards check m_initialized
 * and then hold m_dbMutex. Changes that span several rows run in a transaction ended by
 * CommitAndFlush or a rollback. The options exist as the working copy m_options and as a published
 * snapshot that is replaced whole, so reading the snapshot does not wait for database work.
 */
#include "server/db/serverdb/norvane_server_db.h"

#include <cerrno>
#include <ctime>
#include <string>
#include <unistd.h>
#include <vector>

#include "model/change_notification.h"
#include "server/db/db_log.h"
#include "server/db/server_files.h"
#include "server/db/tables_left_for_repair.h"
#include "server/runtime/error_log.h"

namespace {

// The four-letter code of a change of the server options: 'srvo'.
constexpr int32_t kServerOptionsKind = 0x7372766F;

// An empty path becomes "/". The emptiness test comes first so that GetAt is not asked for index
// -1.
CAXString WithSlash(const char* folder) {
    CAXString out(folder);
    if (out.IsEmpty() || out.GetAt(out.GetLength() - 1) != '/') out += "/";
    return out;
}

// The returned text may lie inside out, so the caller keeps out alive for as long as it uses the
// pointer.
const char* LevelName(int32_t level, std::string& out) {
    return GetLogKindName(level, out).c_str();
}

}  // namespace

// Returns true whenever log4Fix reports no error, even if no table needed repair; repairedAny
// tells the two cases apart. It is cleared first, so a failure or an exception leaves it false.
bool RepairDatabaseFromLog(const char* lastLogPath, const char* database, bool* repairedAny) {
    if (repairedAny != nullptr) *repairedAny = false;
    try {
        std::string why;
        std::vector<ax::platform::xbase::Log4FixTable> repaired;
        int rc = log4Fix(lastLogPath, &why, &repaired);
        if (rc != 0) {
            DbLogMessage(kLogSevere, kRepairCouldNotFixText, rc, database, nullptr);
            return false;
        }
        if (!repaired.empty()) DbLogMessage(kLogWarning, RepairedTablesText(repaired).c_str(), 0, database, nullptr);
        if (repairedAny != nullptr) *repairedAny = !repaired.empty();
        return true;
    } catch (...) {
        DbLogUnexpectedError(kLogError, "FixNorvaneDatabase", 0, database, nullptr);
        return false;
    }
}

// ---------------------------------------------------------------- life cycle

CNorvaneServerDB::CNorvaneServerDB(ax::platform::Clock* clock)
    : m_clock(clock != nullptr ? clock : &ax::platform::Clock::System()), m_cacheMutex(m_clock),
      m_dbMutex(m_clock) {}

// The list goes first, while the tables and the connection still exist. The ownership table is
// closed after the data tables, so ownership is kept until they are closed, and the connection
// they all use goes last.
CNorvaneServerDB::~CNorvaneServerDB() {
    delete m_dbList;
    m_dbList = nullptr;
    CloseDatabaseTables();
    m_ownerLock.CloseTable();
    m_connection.CloseConnection();
}

void* CNorvaneServerDB::ReservedLookup(int32_t) {
    return nullptr;
}
uint8_t CNorvaneServerDB::CreateNewDatabase(const char*, bool, int32_t, const char*) {
    return 1;
}
bool CNorvaneServerDB::ReservedCheck(int32_t, int32_t, int32_t) {
    return true;
}
CNVDbList* CNorvaneServerDB::GetDbList() {
    return nullptr;
}
void* CNorvaneServerDB::ReservedObject() {
    return nullptr;
}

CNVDateTime CNorvaneServerDB::NowUtc() const {
    // The time comes from the clock given to the constructor, so a substitute clock decides the
    // dates that are stored.
    std::time_t seconds = m_clock->WallSeconds();
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    CNVDateTime now;
    // tm counts years from 1900 and months from 0: January 2020 arrives as 120 and 0 and leaves as
    // 2020 and 1.
    now.Set(static_cast<int16_t>(parts.tm_year + 1900), static_cast<int16_t>(parts.tm_mon + 1),
            static_cast<int16_t>(parts.tm_mday), static_cast<int16_t>(parts.tm_hour),
            static_cast<int16_t>(parts.tm_min), static_cast<int16_t>(parts.tm_sec));
    return now;
}

// The one list behind registering, packing, opening, flushing, closing and resetting, so a table
// added here takes part in all of them. CreateNorvaneServerDB keeps its own list of local tables
// and must be extended as well. m_ownerLock is left out because it is obtained before these tables
// and closed after them.
std::vector<CCbDbTblGeneric*> CNorvaneServerDB::ServerTables() {
    return {&m_projects, &m_users, &m_optionsTable, &m_messageLog, &m_mailMessages, &m_mailRecipients};
}

// Makes at most two attempts to open: a table reported as damaged leads to one repair from the log
// and one more open. Other failures return false at once.
bool CNorvaneServerDB::Initialize(const CAXString& baseFolder, bool flushAfterWrite) {
    try {
        m_flushAfterWrite = flushAfterWrite;
        m_baseFolder = WithSlash(baseFolder.GetCString());
        m_serverFolder = WithSlash(baseFolder.GetCString());
        m_serverFolder += kServerDbFolderName;
        // The cast gives null both for a missing list and for a list of another type, and the
        // folder is then not passed on.
        if (auto* list = dynamic_cast<CAXDbList*>(m_dbList)) list->SetServerFolder(m_serverFolder);

        CAXString lockFile;
        BuildDataFilePath(&lockFile, m_serverFolder.GetCString(), "OWNERLCK");
        // The ownership table's file stands for the whole database: when it cannot be read,
        // creation is tried. The result is not used, since the open that follows decides whether
        // there is a usable database.
        if (access(lockFile.GetCString(), R_OK) != 0) CreateNorvaneServerDB(baseFolder.GetCString());

        bool needsRepair = false;
        if (OpenServerDatabase(needsRepair)) {
            AfterOpen();
            return true;
        }
        // Set only when a table failed to open as damaged. A lock held elsewhere or a failed
        // registration leaves it false, and the log is not applied.
        if (!needsRepair) return false;

        // The path is taken before the connection closes. Tables and connection are then shut, so
        // the repair works on files this object no longer holds open.
        CAXString lastLog;
        m_connection.GetLastLogFilePath(&lastLog);
        CloseDatabaseTables();
        // The second open registers each table again on a newly initialized connection, so the old
        // definitions are dropped first.
        UnitializeDatabaseTables();
        m_connection.CloseConnection();
        bool repairedAny = false;
        if (!RepairDatabaseFromLog(lastLog.GetCString(), kServerDatabaseName, &repairedAny)) return false;
        // Cleared so that the messages below speak of the second open alone.
        needsRepair = false;
        if (OpenServerDatabase(needsRepair)) {
            AfterOpen();
            return true;
        }
        // A repair that repaired nothing did not succeed at what the open needed.
        if (needsRepair && repairedAny)
            LogForServerDatabase(
                kLogError,
                "Fixing the database returned successfully, but the server database still could "
                "not be opened.",
                0);
        else if (needsRepair)
            LogForServerDatabase(kLogSevere, kRepairCouldNotFixText, 0);
        return false;
    } catch (...) {
        DbLogUnexpectedError(kLogError, "CNorvaneServerDB::Initialize", 0, kServerDatabaseName, nullptr);
        return false;
    }
}

// Creates one level only, so a caller must ask for the parent folder before the folders inside it.
bool CNorvaneServerDB::EnsureDatabaseDirectory(const char* path, bool forServerDatabase) {
    if (IsDirectory(path, 'r')) return true;
    if (CreateDirectoryPath(path, false)) return true;
    // Copied at once, because building the text and logging may change errno.
    int error = errno;
    CAXString text("Unable to create directory for the ");
    text += forServerDatabase ? "ServerDB" : "new Ambrix database";
    // A plain file of that name fails IsDirectory and then makes mkdir report EEXIST, which is how
    // this case arises.
    if (error == EEXIST) text += " because the name matched an existing file or device";
    if (error == ENOENT) text += " because the parent directory does not exist";
    if (error == EACCES) text += " because permission was denied";
    text += ".  Directory name is ";
    text += path;
    LogForServerDatabase(kLogError, text.GetCString(), error);
    return false;
}

// Builds the database through a connection and table objects of its own, leaving the members
// untouched for the regular open in Initialize. It returns false without creating a table when
// files of even one table exist, so existing data is not overwritten.
bool CNorvaneServerDB::CreateNorvaneServerDB(const char* baseFolder) {
    try {
        if (baseFolder == nullptr) {
            LogForServerDatabase(kLogError, "CreateNorvaneServerDB: pszDbDirectory parameter is NULL", 0);
            return false;
        }
        CAXString folder = WithSlash(baseFolder);
        folder += kServerDbFolderName;
        CAXString projects(folder);
        projects += kProjectDbsFolderName;
        CAXString logFolder;
        BuildLogFolderPath(&logFolder, folder.GetCString());
        // The server folder comes first because the other two lie inside it and parents are not
        // created on the way.
        if (!EnsureDatabaseDirectory(folder.GetCString(), true) ||
            !EnsureDatabaseDirectory(projects.GetCString(), true) ||
            !EnsureDatabaseDirectory(logFolder.GetCString(), true))
            return false;

        // Declared before the tables, so on every return C++ destroys the tables first and the
        // connection they refer to last.
        CCbDbConnection connection;
        if (!connection.Initialize(folder.GetCString(), false)) return false;
        CCbDbTblAXDatabase projectsTable;
        CCbDbTblServerUsers users;
        CCbDbTblServerOptions options;
        CCbDbTblMessageLog messageLog;
        CCbDbTblMailMessageRows mailMessages;
        CCbDbTblMailRecipientRows mailRecipients;
        CCbDbTblOwnershipLock ownerLock;
        CCbDbTblGeneric* tables[] = {&projectsTable, &users,          &options,  &messageLog,
                                     &mailMessages,  &mailRecipients, &ownerLock};
        // This pass registers and inspects every table before the next one creates any, so a
        // single existing file is noticed while nothing has been written yet.
        bool registered = true;
        bool anyExists = false;
        for (CCbDbTblGeneric* table : tables) {
            if (!table->InitTableDefinition(&connection))
                registered = false;
            else if (table->TableFilesExist())
                anyExists = true;
        }
        if (!registered) {
            LogForServerDatabase(kLogError, "CreateNorvaneServerDB: unable to initialize the table objects",
                                 0);
            return false;
        }
        if (anyExists) return false;

        bool created = true;
        for (CCbDbTblGeneric* table : tables) {
            if (!table->CreateTable()) {
                CAXString text("Unable to create the ");
                text += table->GetTableName();
                text += " table due to the following error: ";
                if (table->GetErrorText() != nullptr) text += table->GetErrorText();
                LogForServerDatabase(kLogError, text.GetCString(), table->GetErrorCode());
                created = false;
                break;
            }
        }
        if (created) {
            // The ownership table gets the same version that GetServerDBLock later passes to
            // ObtainDatabaseLock. The default options follow only once that row is in.
            if (!ownerLock.InsertVersionRow(kDatabaseVersion)) {
                LogForServerDatabase(
                    kLogError, "Error creating the ServerDB.  Unable to write to the owner lock table", 0);
            } else {
                options.WriteDefaultOptions();
                LogForServerDatabase(kLogWarning, "The ServerDB database did not exists, so one was created.",
                                     0);
            }
        }
        // With an empty user table ValidateUserLogin would answer kLoginNoAdministrators, so a
        // first user is stored here.
        CAXServerUser administrator;
        administrator.m_userName.Assign("Administrator");
        int32_t id = -1;
        if (!users.WriteRecordToDatabase(&administrator, &id, 0)) {
            LogForServerDatabase(kLogWarning, users.GetErrorText() != nullptr ? users.GetErrorText() : "",
                                 users.GetErrorCode());
            return false;
        }
        // Flushed before the tables close, because Initialize goes on to open the same files
        // through another connection.
        code4flush(connection.GetContext());
        for (CCbDbTblGeneric* table : tables) table->CloseTable();
        return true;
    } catch (...) {
        DbLogUnexpectedError(kLogError, "CNorvaneServerDB::CreateNorvaneServerDB", 0, kServerDatabaseName,
                             nullptr);
        return false;
    }
}

// Ownership is settled before any data table is registered, so a server that cannot own the folder
// stops without touching the others. It also runs on the second attempt after a repair, which is
// why it initializes the connection itself.
bool CNorvaneServerDB::GetServerDBLock(const char* serverFolder) {
    try {
        if (!m_connection.Initialize(serverFolder, false)) return false;
        if (!m_ownerLock.ObtainDatabaseLock(&m_connection, kDatabaseVersion, nullptr)) {
            LogForServerDatabase(kLogError,
                                 m_ownerLock.GetErrorText() != nullptr ? m_ownerLock.GetErrorText() : "",
                                 m_ownerLock.GetErrorCode());
            return false;
        }
        for (CCbDbTblGeneric* table : ServerTables()) {
            if (!table->InitTableDefinition(&m_connection)) {
                LogForServerDatabase(kLogError, "The CNorvaneServerDB object's table initialization failed.",
                                     0);
                return false;
            }
        }
        return true;
    } catch (...) {
        DbLogUnexpectedError(kLogError, "CNorvaneServerDB::GetServerDBLock", 0, kServerDatabaseName, nullptr);
        return false;
    }
}

// Stops at the first table that cannot be packed. The failure is a warning, and OpenServerDatabase
// continues without looking at the result.
bool CNorvaneServerDB::CompactDatabaseTables() {
    for (CCbDbTblGeneric* table : ServerTables()) {
        if (!table->PackDatabaseTable()) {
            CAXString text("Unable to pack the ");
            text += table->GetTableName();
            text += " table due to the following error: ";
            if (table->GetErrorText() != nullptr) text += table->GetErrorText();
            LogForServerDatabase(kLogWarning, text.GetCString(), table->GetErrorCode());
            return false;
        }
    }
    return true;
}

bool CNorvaneServerDB::OpenDatabaseTables(bool& needsRepair) {
    for (CCbDbTblGeneric* table : ServerTables()) {
        if (!table->OpenTable(kDbAccessKeep)) {
            CAXString text("Unable to open the ");
            text += table->GetTableName();
            text += " table due to the following error: ";
            if (table->GetErrorText() != nullptr) text += table->GetErrorText();
            LogForServerDatabase(kLogError, text.GetCString(), table->GetErrorCode());
            // The flag is only ever raised here, never lowered, so the caller must start it at
            // false. The tables opened before the failing one stay open; the repair path closes
            // them.
            if (table->GetErrorCode() == ax::platform::xbase::kErrDamaged) needsRepair = true;
            return false;
        }
    }
    return true;
}

// The order matters: ownership first, packing before the tables are opened for regular use, and
// the options last, since they are read from an open table.
bool CNorvaneServerDB::OpenServerDatabase(bool& needsRepair) {
    if (!GetServerDBLock(m_serverFolder.GetCString())) return false;
    CompactDatabaseTables();
    if (!OpenDatabaseTables(needsRepair)) return false;
    // Reached only when every table has opened, so the log is not marked as good while a repair
    // might still need it.
    m_connection.MarkLastLogOk();
    // A failed read is logged but does not stop the server; it goes on with the values m_options
    // then holds.
    if (!ReadServerDbOptionsFromDatabase()) {
        LogErrorWithReason(kLogError, "Unable to read the server database options from the database because ",
                           m_optionsTable.GetErrorText() != nullptr ? m_optionsTable.GetErrorText() : "", 0);
    }
    // Set last, so operations that test it turn callers away until the tables are open.
    m_initialized = true;
    return true;
}

// Also called from the destructor, so exceptions end here instead of leaving it. The flush needs
// the connection's context and is skipped when no connection was initialized.
void CNorvaneServerDB::CloseDatabaseTables() {
    try {
        if (m_connection.IsInitialized()) code4flush(m_connection.GetContext());
        for (CCbDbTblGeneric* table : ServerTables()) table->CloseTable();
    } catch (...) {
        DbLogUnexpectedError(kLogWarning, "CNorvaneServerDB::CloseDatabaseTables", 0, kServerDatabaseName,
                             nullptr);
    }
}

void CNorvaneServerDB::UnitializeDatabaseTables() {
    try {
        for (CCbDbTblGeneric* table : ServerTables()) table->ResetTableDefinition();
        // Reset along with the others, because a second open obtains the ownership lock again from
        // the start.
        m_ownerLock.ResetTableDefinition();
    } catch (...) {
        DbLogUnexpectedError(kLogWarning, "CNorvaneServerDB::UnitializeDatabaseTables", 0,
                             kServerDatabaseName, nullptr);
    }
}

// ---------------------------------------------------------------- shared steps

void CNorvaneServerDB::LogForServerDatabase(int32_t kind, const char* text, int32_t errorNumber) {
    DbLogMessage(kind, text, errorNumber, kServerDatabaseName, nullptr);
}

void CNorvaneServerDB::LogErrorWithReason(int32_t kind, const char* prefix, const char* reason,
                                          int32_t errorNumber) {
    // A null reason is accepted and logs the prefix alone, so callers may pass GetErrorText() as
    // it comes.
    CAXString text(prefix);
    if (reason != nullptr) text += reason;
    LogForServerDatabase(kind, text.GetCString(), errorNumber);
}

// The lock object belongs to the caller, so the mutex is still held on return and covers the row
// changes and the commit or rollback. When false comes back no transaction is running, and the
// caller must not roll back.
bool CNorvaneServerDB::BeginLockedTransaction(CAXMutexMgr& lock, const char* prefix) {
    if (!m_initialized) {
        LogErrorWithReason(kLogError, prefix, "CNorvaneServerDB is not initialized.", 0);
        return false;
    }
    if (!lock.GetLock(kWaitForever)) {
        LogErrorWithReason(kLogError, prefix, "error getting server database lock.", 0);
        return false;
    }
    if (!m_connection.StartTransaction()) {
        LogErrorWithReason(kLogError, prefix, "could not start a transaction.", 0);
        return false;
    }
    return true;
}

// Ends the transaction opened by BeginLockedTransaction or SaveServerDbOptions. Tables are flushed
// only when Initialize was told to flush after writes.
bool CNorvaneServerDB::CommitAndFlush() {
    bool committed = m_connection.CommitTransaction();
    if (committed && m_flushAfterWrite) {
        for (CCbDbTblGeneric* table : ServerTables()) table->FlushTable();
    }
    // Rows the transaction deleted hold their unique keys no longer.
    if (committed) {
        // Done only after the commit, because until then a rollback could still bring the deleted
        // rows back. A table that fails here is logged as a warning and the result stays true,
        // since the data itself is committed.
        for (CCbDbTblGeneric* table : ServerTables()) {
            if (!table->DropDeletedRowsHoldingUniqueKeys())
                LogForServerDatabase(kLogWarning, table->GetErrorText(), table->GetErrorCode());
        }
    }
    return committed;
}

// Called after the change is stored, so an exception from the receiver is logged as a warning and
// does not turn a finished save into a failure.
void CNorvaneServerDB::SendOutChangeNotifications(const CChangeNotification& notification) {
    try {
        m_runtime->HandleChangeNotification(notification);
    } catch (...) {
        DbLogUnexpectedError(kLogWarning, "CNorvaneServerDB::SendOutChangeNotifications", 0,
                             kServerDatabaseName, nullptr);
    }
}

// ---------------------------------------------------------------- options

void CNorvaneServerDB::PublishOptions() {
    // The new snapshot is filled before the mutex is taken, so readers wait only for the pointer
    // to be exchanged. A reader that holds the previous snapshot keeps it unchanged.
    auto published = std::make_shared<CServerDbOptions>();
    m_options.CopyTo(*published);
    std::lock_guard<std::mutex> hold(m_publishedMutex);
    m_published = std::move(published);
}

// The shared pointer keeps this snapshot alive after a later publish replaces it. It is null until
// options have been published once.
std::shared_ptr<const CServerDbOptions> CNorvaneServerDB::GetServerDbOptions() {
    std::lock_guard<std::mutex> hold(m_publishedMutex);
    return m_published;
}

bool CNorvaneServerDB::ReadServerDbOptionsFromDatabase() {
    try {
        const bool read = m_optionsTable.ReadAllOptions(m_options);
        // Published even when the read reports failure, so that readers find a snapshot with the
        // values in memory rather than none.
        PublishOptions();
        return read;
    } catch (...) {
        DbLogUnexpectedError(kLogError, "CNorvaneServerDB::ReadServerDbOptionsFromDatabase", 0,
                             kServerDatabaseName, nullptr);
        return false;
    }
}

bool CNorvaneServerDB::ReadServerDbOptions(CServerDbOptions& out) {
    static constexpr const char* kPrefix = "Unable to read the server database options from cache because ";
    try {
        if (!m_initialized) {
            LogErrorWithReason(kLogError, kPrefix, "CNorvaneServerDB is not initialized.", 0);
            return false;
        }
        // Works on its own reference, so the copy into out runs without a mutex and cannot mix
        // values from two saves.
        const std::shared_ptr<const CServerDbOptions> published = GetServerDbOptions();
        if (!published) {
            LogErrorWithReason(kLogError, kPrefix, "of an error getting the server cache lock.", 0);
            return false;
        }
        return published->CopyTo(out);
    } catch (...) {
        DbLogUnexpectedError(kLogError, "CNorvaneServerDB::ReadServerDbOptions", 0, kServerDatabaseName,
                             nullptr);
        return false;
    }
}

// Writes the options in a transaction, then logs what changed, then replaces the copy in memory,
// publishes it and notifies. Each step relies on the one before: the log lines need the old
// values, and receivers of the notification should find the new ones.
bool CNorvaneServerDB::SaveServerDbOptions(const CServerDbOptions& options) {
    static constexpr const char* kPrefix = "Unable to save database options because ";
    CAXMutexMgr dbLock(&m_dbMutex);
    CAXMutexMgr cacheLock(&m_cacheMutex);
    if (!m_initialized) {
        LogErrorWithReason(kLogError, kPrefix, "CNorvaneServerDB is not initialized.", 0);
        return false;
    }
    // The database lock is taken before the cache lock. Code that needs both has to keep this
    // order, or two threads could each wait for the lock the other holds.
    if (!dbLock.GetLock(kWaitForever)) {
        LogErrorWithReason(kLogError, kPrefix, "error getting server database lock.", 0);
        return false;
    }
    if (!cacheLock.GetLock(kWaitForever)) {
        LogErrorWithReason(kLogError, kPrefix, "error getting server cache lock.", 0);
        return false;
    }
    if (!m_connection.StartTransaction()) {
        LogErrorWithReason(kLogError, kPrefix, "could not start a transaction.", 0);
        return false;
    }
    try {
        if (!m_optionsTable.WriteAllOptions(options)) {
            m_connection.RollbackTransaction();
            LogErrorWithReason(kLogError, kPrefix,
                               m_optionsTable.GetErrorText() != nullptr ? m_optionsTable.GetErrorText() : "",
                               0);
            return false;
        }
        // m_options is still untouched here, so when the commit fails the memory keeps the values
        // from before the save.
        if (!CommitAndFlush()) return false;

        // A reference, not a copy: the comparisons below have to finish before m_options is
        // overwritten.
        const CServerDbOptions& old = m_options;
        auto info = [this](const char* text) { LogForServerDatabase(kLogInformation, text, 0); };
        if (options.m_smtpEnabled != old.m_smtpEnabled)
            info(options.m_smtpEnabled
                     ? "Sending mail via SMTP was enabled through the Server Admin Utility."
                     : "Sending mail via SMTP was disabled through the Server Admin Utility.");
        if (options.m_mapiEnabled != old.m_mapiEnabled)
            info(options.m_mapiEnabled
                     ? "Sending mail via MAPI was enabled through the Server Admin Utility."
                     : "Sending mail via MAPI was disabled through the Server Admin Utility.");
        if (options.m_smtpPaused != old.m_smtpPaused)
            info(options.m_smtpPaused
                     ? "Sending mail via SMTP was paused through the Server Admin Utility."
                     : "Sending mail via SMTP was un-paused through the Server Admin Utility.");
        if (options.m_mapiPaused != old.m_mapiPaused)
            info(options.m_mapiPaused
                     ? "Sending mail via MAPI was paused through the Server Admin Utility."
                     : "Sending mail via MAPI was un-paused through the Server Admin Utility.");
        if (options.m_serverDbLogLevel != old.m_serverDbLogLevel) {
            std::string oldName, newName;
            CAXString text("Log options have changed through the Server Admin Utility.  The log level being "
                           "written to the "
                           "server database has changed from '");
            text += LevelName(old.m_serverDbLogLevel, oldName);
            text += "' to '";
            text += LevelName(options.m_serverDbLogLevel, newName);
            text += "'.";
            info(text.GetCString());
            // The old level is tested, so the change itself is judged by the setting that was in
            // force before it.
            if (old.m_serverDbLogLevel < 5)
                AddLogMessageRecord(kLogInformation, text.GetCString(), 0, kServerDatabaseName, nullptr);
        }
        // The super-user password never comes back to the record in memory.
        CServerDbOptions copy;
        options.CopyTo(copy);
        // The copy takes the password value m_options already had, and all else from the caller,
        // so the published snapshot does not carry a newly set one either.
        // ValidateSuperUserPassword therefore asks the table and not this copy.
        copy.m_localAdminPassword.Assign(m_options.m_localAdminPassword.GetCString());
        copy.CopyTo(m_options);
        PublishOptions();
        // Released before the notification, so a receiver on another thread that calls
        // GetLogOptions does not wait for this call to end. The database lock stays held.
        cacheLock.Release();
        SendOutChangeNotifications(CChangeNotification(-1, kServerOptionsKind, 2));
        return true;
    } catch (...) {
        m_connection.RollbackTransaction();
        LogErrorWithReason(kLogError, kPrefix, "an unexpected error occurred.", 0);
        return false;
    }
}

bool CNorvaneServerDB::GetLogOptions(uint16_t& databaseLevel, uint16_t& eventLevel, uint16_t& mailLevel,
                                     CAXString& mailAddress, CAXString& returnAddress,
                                     bool& writeAllToStartupLog, uint16_t& mailAddressType) {
    if (!m_initialized) return false;
    // All seven values are copied under one lock, so they come from the same save. On a false
    // return the outputs are left as they were.
    CAXMutexMgr lock(&m_cacheMutex);
    if (!lock.GetLock(kWaitForever)) return false;
    databaseLevel = m_options.m_serverDbLogLevel;
    eventLevel = m_options.m_eventLogLevel;
    mailLevel = m_options.m_mailLogLevel;
    mailAddress.AssignString(m_options.m_logMailAddress);
    returnAddress.AssignString(m_options.m_logReturnAddress);
    writeAllToStartupLog = m_options.m_writeAllToStartupLog;
    mailAddressType = m_options.m_logMailAddressType;
    return true;
}

bool CNorvaneServerDB::IsMailSendingEnabled() const {
    // The paused flags play no part: a channel that is enabled but paused still counts as enabled.
    return m_options.m_smtpEnabled || m_options.m_mapiEnabled;
}

// ---------------------------------------------------------------- administrators

uint8_t CNorvaneServerDB::ValidateUserLogin(const char* userName) {
    try {
        if (!m_initialized) return kStatusFailed;
        CAXMutexMgr lock(&m_dbMutex);
        if (!lock.GetLock(kWaitForever)) return kStatusFailed;
        // Asked before the name lookup, so an empty table is reported as having no administrators
        // and not as an unknown user. Only the name is looked up here; no password is involved.
        if (m_users.CountRecords() == 0) return kLoginNoAdministrators;
        return m_users.FindUserName(userName) ? kLoginOk : kLoginUnknownUser;
    } catch (...) {
        DbLogUnexpectedError(kLogError, "CNorvaneServerDB::ValidateUserLogin", 0, kServerDatabaseName,
                             nullptr);
        return kStatusFailed;
    }
}

// Returns a record id, or -1 for every other outcome: not initialized, no lock, the warning
// switched off, no matching user, or an exception.
int32_t CNorvaneServerDB::GetAdminUserWithNoPassword() {
    try {
        if (!m_initialized) return -1;
        CAXMutexMgr lock(&m_dbMutex);
        if (!lock.GetLock(kWaitForever)) return -1;
        // Tested first, so a switched-off warning saves the walk over the users.
        if (!m_optionsTable.GetWarnNoAdminPassword()) return -1;
        CAXString name;
        for (bool more = FirstLiveRowOf(m_users, nullptr); more; more = NextLiveRowOf(m_users)) {
            m_users.GetUserName(name);
            if (name.CompareText("admin", true) == 0 && m_users.HasEmptyPassword())
                return m_users.m_idRecord.GetLong();
        }
        return -1;
    } catch (...) {
        DbLogUnexpectedError(kLogError, "CNorvaneServerDB::GetAdminUserWithNoPassword", 0,
                             kServerDatabaseName, nullptr);
        return -1;
    }
}

bool CNorvaneServerDB::ValidateSuperUserPassword(const CAXString& password) {
    try {
        if (!m_initialized) return false;
        CAXMutexMgr lock(&m_dbMutex);
        if (!lock.GetLock(kWaitForever)) return false;
        // Checked against the stored options, because the copy in memory does not receive a
        // password changed by SaveServerDbOptions.
        return m_optionsTable.CheckLocalAdminPassword(password.GetCString());
    } catch (...) {
        DbLogUnexpectedError(kLogError, "CNorvaneServerDB::ValidateSuperUserPassword", 0, kServerDatabaseName,
                             nullptr);
        return false;
    }
}

bool CNorvaneServerDB::DontWarnAboutSuperUserPassword() {
    try {
        if (!m_initialized) return false;
        CAXMutexMgr lock(&m_dbMutex);
        if (!lock.GetLock(kWaitForever)) return false;
        bool ok = m_optionsTable.SetWarnNoLocalAdminPassword(false);
        // The flush stands first in the expression, so it runs even when the setter failed;
        // success needs both.
        return m_optionsTable.FlushTable() == 0 && ok;
    } catch (...) {
        DbLogUnexpectedError(kLogError, "CNorvaneServerDB::DontWarnAboutSuperUserPassword", 0,
                             kServerDatabaseName, nullptr);
        return false;
    }
}

// True only while the warning is switched on and the stored password still matches the default
// one. DontWarnAboutSuperUserPassword therefore ends the prompt without a password change.
bool CNorvaneServerDB::GetSuperUserChangePassword() {
    try {
        if (!m_initialized) return false;
        CAXMutexMgr lock(&m_dbMutex);
        if (!lock.GetLock(kWaitForever)) return false;
        if (!m_optionsTable.GetWarnNoLocalAdminPassword()) return false;
        return m_optionsTable.CheckLocalAdminPassword(kDefaultLocalAdminPassword);
    } catch (...) {
        DbLogUnexpectedError(kLogError, "CNorvaneServerDB::GetSuperUserChangePassword", 0,
                             kServerDatabaseName, nullptr);
        return false;
    }
}

bool CNorvaneServerDB::ReadAllServerUsersIntoList(CAXServerUserList& list) {
    static constexpr const char* kPrefix =
        "Unable to read the list of server users from the database because ";
    // Emptied before any check, so a failed call leaves no users of an earlier read behind.
    list.DeleteAll();
    try {
        if (!m_initialized) return false;
        CAXMutexMgr lock(&m_dbMutex);
        if (!lock.GetLock(kWaitForever)) return false;
        bool ok = true;
        for (bool more = FirstLiveRowOf(m_users, nullptr); more; more = NextLiveRowOf(m_users)) {
            auto* user = new CAXServerUser();
            if (!m_users.ReadServerUser(user)) {
                LogErrorWithReason(kLogError, kPrefix, "reading the server user object failed", 0);
                delete user;
                ok = false;
                // One unreadable row does not end the walk: the remaining users are still listed,
                // and the false result tells that the list is incomplete.
                continue;
            }
            // A successful Add hands the object to the list; a refused one is still owned here and
            // must be deleted.
            if (!list.Add(user)) {
                delete user;
                ok = false;
            }
        }
        return ok;
    } catch (...) {
        LogErrorWithReason(kLogError, kPrefix,
                           "an unexpected error occurred in CNorvaneServerDB::ReadAllServerUsersIntoList.",
                           0);
        return false;
    }
}

// Stores all users of the list or none: a failure at the third rolls back the first two. Users in
// the table that the list does not name are left alone.
bool CNorvaneServerDB::SaveServerUserList(CAXServerUserList& list) {
    static constexpr const char* kPrefix = "Unable to save server user list because ";
    // Declared outside the try block, so the mutex is still held while the catch handler rolls
    // back.
    CAXMutexMgr lock(&m_dbMutex);
    if (!BeginLockedTransaction(lock, kPrefix)) return false;
    try {
        // The list counts from 1, so the last valid index is GetCount() itself.
        for (int32_t i = 1; i <= list.GetCount(); ++i) {
            int32_t id = -1;
            if (!m_users.WriteRecordToDatabase(list.GetAt(i), &id, 0)) {
                m_connection.RollbackTransaction();
                LogErrorWithReason(kLogError, kPrefix, m_users.GetErrorText(), 0);
                return false;
            }
        }
        return CommitAndFlush();
    } catch (...) {
        m_connection.RollbackTransaction();
        LogErrorWithReason(kLogError, kPrefix,
                           "an unexpected error occurred in CNorvaneServerDB::SaveServerUserList.", 0);
        return false;
    }
}

bool CNorvaneServerDB::DeleteServerUserRecord(int32_t recordId) {
    static constexpr const char* kPrefix = "Unable to delete server user record because ";
    try {
        CAXMutexMgr lock(&m_dbMutex);
        if (!m_initialized) {
            LogErrorWithReason(kLogError, kPrefix, "CNorvaneServerDB is not initialized.", 0);
            return false;
        }
        if (!lock.GetLock(kWaitForever)) {
            LogErrorWithReason(kLogError, kPrefix, "error getting server database lock.", 0);
            return false;
        }
        // A single row is deleted without a transaction here, so there is nothing to roll back
        // when the table refuses.
        return m_users.DeleteRecordFromDatabase(recordId);
    } catch (...) {
        DbLogUnexpectedError(kLogError, "CNorvaneServerDB::DeleteServerUserRecord", 0, kServerDatabaseName,
                             nullptr);
        return false;
    }
}

// Deletes the users in one transaction, so a failure partway through brings back those already
// deleted.
bool CNorvaneServerDB::DeleteAllServerUserRecords() {
    static constexpr const char* kPrefix = "Unable to delete the server users from the database because ";
    CAXMutexMgr lock(&m_dbMutex);
    if (!BeginLockedTransaction(lock, kPrefix)) return false;
    try {
        for (bool more = LastLiveRowOf(m_users, nullptr); more; more = PreviousLiveRowOf(m_users)) {
            // The id is read from the row the walk stands on and handed straight back, so the
            // delete applies to that row.
            if (!m_users.DeleteCurrentRecordIfId(m_users.m_idRecord.GetLong())) {
                m_connection.RollbackTransaction();
                LogErrorWithReason(kLogError, kPrefix, m_users.GetErrorText(), 0);
                return false;
            }
        }
        // After the commit the deleted rows are dropped where they hold unique keys, so the same
        // users can be saved again.
        return CommitAndFlush();
    } catch (...) {
        m_connection.RollbackTransaction();
        LogErrorWithReason(kLogError, kPrefix,
                           "an unexpected error occurred in CNorvaneServerDB::DeleteAllServerUserRecords.",
                           0);
        return false;
    }
}
