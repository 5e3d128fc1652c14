/*
 * Runs the life of a project database, from locking a folder to closing its tables, and wraps
 * changes to it in transactions. Both constructors register their tables in one shared list, and
 * opening, packing, flushing and closing walk that list from its end. Initialize has to succeed
 * before OpenDatabaseTables, and m_initialized, which CAmbrixDatabase sets when its own part is
 * done, guards the work that follows. A change goes through ChangeDurably or SaveJoined, which
 * commit or roll back according to its result, or between BeginSave and a commit or FailSave.
 */
#include "server/db/project/project_database.h"

#include <cstring>
#include <string>

#include "platform/common/errno_text.h"
#include "server/db/db_log.h"
#include "server/db/server_files.h"

namespace {

const char* const kAlreadyInitialisedText =
    "Unable to initialize Database object because it was already initialized.";

}  // namespace

// ---------------------------------------------------------------- CNorvaneDatabase

CNorvaneDatabase::CNorvaneDatabase() {
    // The base's tables must fill the first 26 places of the list, since both destructors split it
    // at that number. A table added or removed here means changing 26 in both.
    AddTable(&m_fldDfntn);
    AddTable(&m_fldCustm);
    AddTable(&m_custmVal);
    AddTable(&m_rpDetl);
    AddTable(&m_rpDist);
    AddTable(&m_emailTmp);
    AddTable(&m_fldComp);
    AddTable(&m_fldDispo);
    AddTable(&m_dispName);
    AddTable(&m_fldPrior);
    AddTable(&m_fldProd);
    AddTable(&m_fieldRel);
    AddTable(&m_fldRepro);
    AddTable(&m_fldResol);
    AddTable(&m_fldSever);
    AddTable(&m_fldVersn);
    AddTable(&m_attachmt);
    AddTable(&m_filter);
    AddTable(&m_filtDisp);
    AddTable(&m_rpList);
    AddTable(&m_winInfo);
    AddTable(&m_colInfo);
    AddTable(&m_rpIds);
    AddTable(&m_rpTrend);
    AddTable(&m_rpChrt);
    AddTable(&m_rpFrmt);
}

// Only the first 26 entries may be touched: by now the derived class's table members are
// destroyed, and their pointers in the list no longer lead to live objects.
CNorvaneDatabase::~CNorvaneDatabase() {
    // The derived tables are closed by their own destructors first; the
    // base's close here, before the connection goes.
    for (size_t i = 26; i > 0 && i <= m_tables.size(); --i) m_tables[i - 1]->CloseTable();
    // This table is not among the 26 registered by the base, so it is closed by name.
    // CAmbrixDatabase registers it in its own part of the list, and for that class this is a
    // second close.
    m_fldType.CloseTable();
    m_ownerLock.CloseTable();
    m_connection.CloseConnection();
}

// The result is never null, so it can be appended to a std::string, where a null pointer would be
// undefined behaviour.
const char* CNorvaneDatabase::ErrorOf(const CCbDbTblGeneric& table) {
    return table.GetErrorText() ? table.GetErrorText() : "";
}

void CNorvaneDatabase::LogDatabaseMessage(int32_t kind, const char* text, int32_t errorNumber) const {
    DbLogMessage(kind, text, errorNumber, m_folder.GetCString(), nullptr);
}

void CNorvaneDatabase::LogDatabaseError(int32_t kind, const char* prefix, const char* reason,
                                        int32_t errorNumber) const {
    std::string text(prefix ? prefix : "");
    if (reason) text += reason;
    LogDatabaseMessage(kind, text.c_str(), errorNumber);
}

// The folder is examined first, then the connection and the ownership lock are set up, and last
// the registered tables are defined. Opening them is left to OpenDatabaseTables. The two refusals
// that test the folder's state put their reason in lockStatus when it is given.
bool CNorvaneDatabase::Initialize(const char* folder, int32_t* lockStatus, bool flushAfterWrite) {
    m_flushAfterWrite = flushAfterWrite;
    try {
        if (m_initialized) {
            LogDatabaseMessage(kLogError, kAlreadyInitialisedText, 0);
            return false;
        }
        if (folder == nullptr) {
            LogDatabaseMessage(
                kLogError,
                "Unable to initialize Database object because pAXDbLock parameter had no database "
                "directory.",
                0);
            return false;
        }
        // Half a conversion's output is no database: it is refused before
        // anything opens it (an open for writing would take it for one).
        if (const std::string mark = m_opensUnfinishedConversion ? "" : UnfinishedConversionMark(folder);
            !mark.empty()) {
            const std::string text = std::string("Unable to open the database: ") + kUnfinishedConversionText +
                                     " (" + mark + ")";
            // The folder argument is logged directly, because m_folder is not filled until the
            // connection is up.
            DbLogMessage(kLogError, text.c_str(), 0, folder, nullptr);
            if (lockStatus != nullptr) *lockStatus = kLockStatusConversionUnfinished;
            return false;
        }
        // A folder of another version is told apart before anything is written
        // into it: opening for writing makes the log and the index files, and an
        // older version's folder belongs to the conversion, which only reads it.
        if (CAXString stored; CCbDbTblOwnershipLock::ReadFolderVersion(folder, &stored) &&
                              std::strcmp(stored.GetCString(), kExpectedVersion) != 0) {
            const CAXString text = CCbDbTblOwnershipLock::VersionMismatchText(stored.GetCString(), kExpectedVersion);
            DbLogMessage(kLogError, text.GetCString(), 0, folder, nullptr);
            if (lockStatus != nullptr) *lockStatus = kLockStatusVersion;
            return false;
        }
        if (!m_connection.Initialize(folder, false)) return false;
        m_folder.Assign(folder);
        if (!m_ownerLock.ObtainDatabaseLock(&m_connection, kExpectedVersion, lockStatus)) {
            // The error is logged before the reset, so its text and code are read while the lock
            // table still holds them.
            LogDatabaseMessage(kLogError, ErrorOf(m_ownerLock), m_ownerLock.GetErrorCode());
            m_ownerLock.ResetTableDefinition();
            m_connection.CloseConnection();
            return false;
        }
        bool all = true;
        for (auto it = m_tables.rbegin(); it != m_tables.rend(); ++it) {
            if (*it == nullptr) {
                LogDatabaseMessage(kLogError, "Error initializing database due to a NULL table pointer.", 0);
                all = false;
                continue;
            }
            if (!(*it)->IsDefined() && !(*it)->InitTableDefinition(&m_connection)) all = false;
        }
        if (!all) {
            LogDatabaseMessage(kLogError, "The Database object's table initialization failed.", 0);
            return false;
        }
        // m_initialized is still false here. CAmbrixDatabase::Initialize sets it after its own
        // folders, and until then OpenDatabaseTables refuses to run.
        return true;
    } catch (...) {
        DbLogUnexpectedError(kLogError, "CNorvaneDatabase::Initialize", 0, m_folder.GetCString(), nullptr);
        return false;
    }
}

// The repair flag is raised but not cleared here, so the caller has to start it at false. Error
// code -200 alone raises it; other failures are just logged.
bool CNorvaneDatabase::OpenDbTableWithLogging(CCbDbTblGeneric* table, bool* repair) {
    if (table->OpenTable(kDbAccessKeep)) return true;
    std::string text = std::string("Unable to open the ") + table->GetTableName() +
                       " table due to the following error: " + ErrorOf(*table);
    LogDatabaseMessage(kLogError, text.c_str(), table->GetErrorCode());
    if (table->GetErrorCode() == -200 && repair != nullptr) *repair = true;
    return false;
}

bool CNorvaneDatabase::PackDbTableWithLogging(CCbDbTblGeneric* table) {
    if (table->PackDatabaseTable()) return true;
    std::string text = std::string("Unable to pack the ") + table->GetTableName() +
                       " table due to the following error: " + ErrorOf(*table);
    LogDatabaseMessage(kLogWarning, text.c_str(), table->GetErrorCode());
    return false;
}

// Stops at the first table that fails, without closing those opened before it.
bool CNorvaneDatabase::OpenDatabaseTables(bool* repair) {
    try {
        if (!m_initialized) {
            LogDatabaseMessage(
                kLogError,
                "Unable to open database tables because the Database object is not yet initialized.", 0);
            return false;
        }
        for (auto it = m_tables.rbegin(); it != m_tables.rend(); ++it) {
            if (*it == nullptr) {
                LogDatabaseMessage(kLogError, "Error opening database due to a NULL table pointer.", 0);
                return false;
            }
            if (!OpenDbTableWithLogging(*it, repair)) return false;
        }
        m_connection.MarkLastLogOk();
        return true;
    } catch (...) {
        DbLogUnexpectedError(kLogError, "CNorvaneDatabase::OpenDatabaseTables", 0, m_folder.GetCString(),
                             nullptr);
        return false;
    }
}

// Packs until the first failure; tables packed before it stay packed. An uninitialized database
// gives false without a log entry.
bool CNorvaneDatabase::CompactDatabaseTables() {
    if (!m_initialized) return false;
    try {
        for (auto it = m_tables.rbegin(); it != m_tables.rend(); ++it) {
            if (*it == nullptr) {
                LogDatabaseMessage(kLogError, "Error compacting database due to a NULL table pointer.", 0);
                return false;
            }
            if (!PackDbTableWithLogging(*it)) return false;
        }
        return true;
    } catch (...) {
        DbLogUnexpectedError(kLogError, "CNorvaneDatabase::CompactDatabaseTables", 0, m_folder.GetCString(),
                             nullptr);
        return false;
    }
}

// Unlike opening, this goes on after a table fails: the failure is logged and turns the result
// false, and the other tables are still closed. m_initialized stays set, so OpenDatabaseTables can
// run again without a new Initialize.
bool CNorvaneDatabase::CloseDatabaseTables() {
    if (!m_initialized) return true;
    bool written = true;
    try {
        // The flush writes the tables in one go; whatever it could not write, each
        // table's close tries again and reports.
        if (m_connection.IsInitialized()) code4flush(m_connection.GetContext());
        auto close = [&](CCbDbTblGeneric& table) {
            if (!table.IsOpen() || table.CloseTable()) return;
            written = false;
            const bool full = ax::platform::IsNoRoomError(table.GetSystemError());
            const std::string text = std::string("Unable to write the ") + table.GetTableName() +
                                     " table to the disk " +
                                     (full ? "because the disk is full: " : "due to the following error: ") +
                                     ErrorOf(table);
            LogDatabaseMessage(kLogError, text.c_str(), table.GetErrorCode());
        };
        for (auto it = m_tables.rbegin(); it != m_tables.rend(); ++it)
            if (*it != nullptr) close(**it);
        // Closed last, so the ownership lock table stays open while the data tables are being
        // written.
        close(m_ownerLock);
    } catch (...) {
        DbLogUnexpectedError(kLogWarning, "CNorvaneDatabase::CloseDatabaseTables", 0, m_folder.GetCString(),
                             nullptr);
        written = false;
    }
    return written;
}

// Undoes Initialize: tables are closed, definitions reset and the connection closed before the
// flag is cleared, after which Initialize is accepted again. If one of these steps throws, the
// flag stays set.
bool CNorvaneDatabase::UnitializeDatabaseTables() {
    if (!m_initialized) return true;
    // Tables still open are written and reported as a close does.
    bool written = CloseDatabaseTables();
    try {
        for (auto it = m_tables.rbegin(); it != m_tables.rend(); ++it)
            if (*it != nullptr) (*it)->ResetTableDefinition();
        m_ownerLock.ResetTableDefinition();
        // CloseConnection stands on the left of && so that it runs even when a table could not be
        // written.
        written = m_connection.CloseConnection() && written;
        m_initialized = false;
    } catch (...) {
        DbLogUnexpectedError(kLogWarning, "CNorvaneDatabase::UnitializeDatabaseTables", 0,
                             m_folder.GetCString(), nullptr);
        written = false;
    }
    return written;
}

void CNorvaneDatabase::SetKeepsOldRecordIds(bool on) {
    m_keepsOldRecordIds = on;
    for (CCbDbTblGeneric* table : m_tables) table->SetInsertsMissingIds(on);
}

bool CNorvaneDatabase::CommitTransactionWithFileFlushing() {
    // This is read before the commit, which ends the transaction. It keeps a commit made with no
    // transaction open from being logged as a failure.
    const bool active = m_connection.IsTransactionActive();
    bool committed = m_connection.CommitTransaction();
    if (!committed && active) LogFailedCommit();
    // Within a joined transaction the flush is left to SaveJoined, which does it once after the
    // final commit.
    if (committed && m_flushAfterWrite && !m_connection.IsJoined()) FlushTables();
    return committed;
}

void CNorvaneDatabase::LogFailedCommit() {
    const char* reason = error4text(m_connection.GetContext());
    std::string text = "Unable to commit the changes to the database";
    if (reason != nullptr && *reason != '\0') text += std::string(" because ") + reason;
    LogDatabaseMessage(kLogError, text.c_str(), m_connection.GetErrorCode());
}

void CNorvaneDatabase::FlushTables() {
    for (auto it = m_tables.rbegin(); it != m_tables.rend(); ++it) (*it)->FlushTable();
}

// Runs change in a joined transaction, so that the saves made inside it stand or fall together. An
// exception counts as a false result.
bool CNorvaneDatabase::SaveJoined(const std::function<bool()>& change) {
    const char* prefix = "Unable to save the changes because ";
    if (!m_initialized) {
        LogDatabaseError(kLogError, prefix, "the database is not initialized.", 0);
        return false;
    }
    if (!m_connection.BeginJoinedTransaction()) {
        LogDatabaseError(kLogError, prefix, "could not start a transaction.", 0);
        return false;
    }
    bool ok = false;
    try {
        ok = change();
    } catch (...) {
        DbLogUnexpectedError(kLogError, "CNorvaneDatabase::SaveJoined", 0, m_folder.GetCString(), nullptr);
        ok = false;
    }
    if (!ok) m_connection.RollbackTransaction();
    // This is called after a rollback too, so that the joined transaction begun above is ended on
    // both paths. A failed commit is logged only when the change itself had succeeded.
    const bool committed = m_connection.CommitJoinedTransaction();
    if (ok && !committed) LogFailedCommit();
    if (committed && m_flushAfterWrite) FlushTables();
    return ok && committed;
}

// With a transaction already open, change simply runs inside it: commit and rollback stay with
// whoever opened it, and exceptions pass through. Otherwise the method opens its own transaction,
// and a false result or an exception rolls it back.
bool CNorvaneDatabase::ChangeDurably(const char* prefix, const std::function<bool()>& change) {
    if (m_connection.IsTransactionActive()) return change();
    if (!BeginSave(prefix, "the database is not initialized.")) return false;
    bool ok = false;
    try {
        ok = change();
    } catch (...) {
        DbLogUnexpectedError(kLogError, "CNorvaneDatabase::ChangeDurably", 0, m_folder.GetCString(), nullptr);
        ok = false;
    }
    if (!ok) {
        m_connection.RollbackTransaction();
        return false;
    }
    return CommitTransactionWithFileFlushing();
}

// Reserves list capacity from the size of the table. With 2000 records, liveRows of 1500, a
// minimum of 200 and growth of 10 percent, the capacity is 1500 + 150 = 1650, and a list that
// already holds 50 items reserves 1600 more. With liveRows of 50 the minimum of 200 would win.
void CNorvaneDatabase::PresizeRecordList(CCbDbTblGeneric* table, LArray* list, int32_t minimum,
                                         int32_t growthPercent, int64_t liveRows) {
    if (table == nullptr || list == nullptr || table->GetDataHandle() == nullptr) return;
    int64_t rows = d4recCountDo2(table->GetDataHandle());
    // Up to 100 records, or when they do not exceed the minimum, the raw count is used and the
    // cost of counting is spared. A negative liveRows means the caller has no number, so the table
    // is counted.
    if (rows > 100 && minimum < rows) rows = liveRows >= 0 ? liveRows : table->CountRecords();
    int64_t capacity;
    if (rows >= minimum) {
        capacity = (rows > 0xFFFFF || growthPercent <= 0) ? rows : rows + growthPercent * rows / 100;
    } else {
        capacity = minimum;
    }
    if (capacity > 0 && capacity > list->GetCount())
        list->ReserveItems(static_cast<uint32_t>(capacity - list->GetCount()));
}

// After true a transaction is open, and the caller must end it with a commit, a rollback or
// FailSave. After false none was started here and the reason is already logged.
bool CNorvaneDatabase::BeginSave(const char* prefix, const char* notInitialised) {
    if (!m_initialized) {
        LogDatabaseError(kLogError, prefix, notInitialised, 0);
        return false;
    }
    if (!m_connection.StartTransaction()) {
        LogDatabaseError(kLogError, prefix, "could not start a transaction.", 0);
        return false;
    }
    return true;
}

bool CNorvaneDatabase::FailSave(const char* prefix, const char* reason) {
    LogDatabaseError(kLogError, prefix, reason, 0);
    m_connection.RollbackTransaction();
    return false;
}

// The table's error is read and logged before the rollback, so the rollback cannot replace it. The
// result is false each time, which lets a caller return the call itself.
bool CNorvaneDatabase::FailSave(const char* prefix, const CCbDbTblGeneric& table) {
    LogDatabaseError(kLogError, prefix, ErrorOf(table), table.GetErrorCode());
    m_connection.RollbackTransaction();
    return false;
}

// Callers have to expect null unless a derived class overrides this, as CAmbrixDatabase does.
CbDbTblCustomFieldValueBase* CNorvaneDatabase::GetCustomDefectEventFieldsTable(int32_t) {
    return nullptr;
}

bool CNorvaneDatabase::DeleteFilterRecord(int32_t filterId) {
    const char* prefix = "Unable to delete filter record because ";
    if (!m_initialized) {
        LogDatabaseError(kLogError, prefix, "CNorvaneDatabase is not initialized.", 0);
        return false;
    }
    if (filterId == -1) {
        LogDatabaseError(kLogError, prefix, "record ID is invalid.", 0);
        return false;
    }
    // Both deletions run in one transaction, so the filter and its m_filtDisp rows are committed
    // together.
    return ChangeDurably(prefix, [&] {
        m_filter.DeleteRecordFromDatabase(filterId);
        m_filtDisp.DeleteRowsForKey(filterId);
        return true;
    });
}

bool CNorvaneDatabase::DeleteEmailTemplate(int32_t templateId) {
    const char* prefix = "Unable to delete the email template because";
    if (!m_initialized) {
        LogDatabaseError(kLogError, prefix,
                         "Unable to open database tables because the Database object is not yet initialized.",
                         0);
        return false;
    }
    if (templateId == -1) {
        LogDatabaseError(kLogError, prefix, "record ID is invalid.", 0);
        return false;
    }
    return ChangeDurably(prefix, [&] { return m_emailTmp.DeleteRecordFromDatabase(templateId); });
}

// ---------------------------------------------------------------- CAmbrixDatabase

CAmbrixDatabase::CAmbrixDatabase() {
    // These follow the base's 26 tables in the list, as the base constructor has already run.
    // m_fldType is a base member, but it is registered here and so is opened and closed with this
    // class's tables.
    AddTable(&m_defects);
    AddTable(&m_defLog);
    AddTable(&m_fldType);
    AddTable(&m_reportBy);
    AddTable(&m_sccFile);
    AddTable(&m_sccProj);
    AddTable(&m_sysConf);
    AddTable(&m_task);
    AddTable(&m_options);
    AddTable(&m_users);
    AddTable(&m_userGrp);
    AddTable(&m_userSet);
    AddTable(&m_ntfyRule);
    AddTable(&m_aasgnRule);
    AddTable(&m_ruleActn);
    AddTable(&m_states);
    AddTable(&m_events);
    AddTable(&m_transition);
    AddTable(&m_defectEvts);
    AddTable(&m_cstDevtVal);
}

CAmbrixDatabase::~CAmbrixDatabase() {
    // This class's tables close before the base's and the connection.
    const std::vector<CCbDbTblGeneric*>& tables = GetTableList();
    // With 46 tables registered this closes indexes 45 down to 26 and leaves 0 to 25 to the base
    // destructor. It has to happen here, while this class's table members still exist.
    for (size_t i = tables.size(); i > 26; --i) tables[i - 1]->CloseTable();
}

// The three folders are made if they are absent. A failure to make one is logged as a warning and
// does not stop the database from starting.
bool CAmbrixDatabase::Initialize(const char* folder, int32_t* lockStatus, bool flushAfterWrite) {
    if (!CNorvaneDatabase::Initialize(folder, lockStatus, flushAfterWrite)) return false;
    CAXString path;
    CAXString text;
    BuildAttachFolderPath(&path, folder);
    if (!IsDirectory(path.GetCString(), 'r')) CreateDirectoryWithLog(path.GetCString(), kLogWarning, false);
    BuildFennickInFolderPath(&path, folder, "Fennick_In");
    if (!IsDirectory(path.GetCString(), 'r')) CreateDirectoryWithLog(path.GetCString(), kLogWarning, false);
    BuildFennickOutFolderPath(&path, folder, "Fennick_Out");
    if (!IsDirectory(path.GetCString(), 'r')) CreateDirectoryWithLog(path.GetCString(), kLogWarning, false);
    m_initialized = true;
    return true;
}

void CAmbrixDatabase::SetKeepsOldRecordIds(bool on) {
    CNorvaneDatabase::SetKeepsOldRecordIds(on);
    m_defects.SetKeepsRecordStamps(on);
}

CbDbTblCustomFieldValueBase* CAmbrixDatabase::GetCustomDefectEventFieldsTable(int32_t) {
    return &m_cstDevtVal;
}

// Called alone, this saves in a transaction of its own; called from SaveCustomFieldDefs inside an
// open one, it takes part in that and is rolled back with it. The count is narrowed to 16 bits, so
// it must not exceed 32767.
bool CAmbrixDatabase::SetCustomFieldsOnMainWindow(int32_t count) {
    return ChangeDurably("Unable to save database options because ",
                         [&] { return m_options.SetCustomFieldsOnMain(static_cast<int16_t>(count)); });
}
