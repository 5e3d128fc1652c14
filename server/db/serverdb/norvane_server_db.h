// The server database: the folder "AXServDb/" below the server program with
// the project database list (AXDBS), the administrators (SERVUSER), the
// server options (SERVOPTN), the message log (MSGLOG) and the mail queue
// (MAILMSG, MAILRECP). CNorvaneServerDB creates it when missing, opens it for
// exclusive use (repairing it once from the log when a table is damaged),
// packs its tables at every start, keeps the options in memory, validates
// administrators, keeps the list of open project databases, and queues mail
// and log entries. CAmbrixServerDB adds what depends on defect-tracking
// project databases. Safe for concurrent use: the server database lock
// serialises every use of the tables, the server cache lock guards the
// options record and the list mutex guards the project list.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "foundation/values/ax_datetime.h"
#include "foundation/values/ax_dropdown.h"
#include "foundation/values/ax_string.h"
#include "platform/common/clock.h"
#include "server/db/cb_db_connection.h"
#include "server/db/cb_db_tbl_ownership_lock.h"
#include "server/db/serverdb/mail_queue_records.h"
#include "server/db/serverdb/nv_db_list.h"
#include "server/db/serverdb/server_options.h"
#include "server/db/serverdb/server_tables.h"
#include "server/db/tables_left_for_repair.h"
#include "server/db/tables/email_tables.h"
#include "server/db/tables/rule_tables.h"
#include "server/runtime/sync.h"

class CChangeNotification;

// Server folder and sub-folder names.
inline constexpr const char* kServerDbFolderName = "AXServDb/";
inline constexpr const char* kProjectDbsFolderName = "AXDbs/";
// The database text of the server database's log entries.
inline constexpr const char* kServerDatabaseName = "Server Database";

// Status bytes of the validation and project operations.
inline constexpr uint8_t kLoginOk = 0;
inline constexpr uint8_t kLoginUnknownUser = 3;
inline constexpr uint8_t kLoginNoAdministrators = 128;
inline constexpr uint8_t kStatusFailed = 255;
inline constexpr uint8_t kFolderNotDatabase = 1;
inline constexpr uint8_t kFolderListed = 28;
// A folder that a conversion left unfinished (UnfinishedConversionMark); the
// administrator session answers it as kFolderNotDatabase with
// kUnfinishedConversionText.
inline constexpr uint8_t kFolderConversionUnfinished = 200;
inline constexpr uint8_t kCreateBlankFolder = 27;

// Replays the previous run's transaction log (the path of "AXLAST.LOG") onto
// the tables of its database folder; logs the outcome with the database text.
// True when repaired.
bool RepairDatabaseFromLog(const char* lastLogPath, const char* database);

// What the server database needs of the running server: the sessions, the
// maintenance threads and the mail sender. The base answers as a server with
// no session and no thread would; the runtime installs its own.
class CServerDbRuntime {
public:
    virtual ~CServerDbRuntime() = default;
    // Passes a change notification to the sessions of every database.
    virtual void HandleChangeNotification(const CChangeNotification& notification) {}
    // Logs out the sessions using the project database; answers how many still use it.
    virtual int32_t LogoutSessionsUsingDB(int32_t recordId) { return 0; }
    virtual void StartDatabaseThread(int32_t recordId) {}
    virtual void StopDatabaseThread(int32_t recordId) {}
    // Queued mail waits: wake the sender.
    virtual void SignalMailQueued() {}
    // The orderly shutdown has begun.
    virtual bool IsStopping() { return false; }
};

class CNorvaneServerDB {
public:
    // clock gives the dates of log entries and mail retries and paces waits (default: the system's).
    explicit CNorvaneServerDB(ax::platform::Clock* clock = nullptr);
    CNorvaneServerDB(const CNorvaneServerDB&) = delete;
    CNorvaneServerDB& operator=(const CNorvaneServerDB&) = delete;
    // Deletes the project list (closing every project), then closes the tables.
    virtual ~CNorvaneServerDB();

    // --- virtual operations in their slot order
    virtual void* ReservedLookup(int32_t);
    // True in the base; CAmbrixServerDB creates a project database.
    virtual uint8_t CreateNewDatabase(const char* folder, bool fromTemplate, int32_t templateId,
                                      const char* adminLogin);
    virtual bool ReservedCheck(int32_t, int32_t, int32_t);
    virtual CNVDbList* GetDbList();
    virtual void* ReservedObject();
    virtual uint8_t CanDatabaseDirectoryBeAdded(const char* folder) = 0;

    // The runtime's services; null restores the base's answers. Set before other threads use the object.
    void SetRuntime(CServerDbRuntime* runtime) { m_runtime = runtime != nullptr ? runtime : &m_noRuntime; }
    // The folder whose "workflowicons" give a new project's events their
    // pictures; empty (the default) is the running program's folder. Set
    // before other threads use the object.
    void SetProgramFolder(const std::string& folder) { m_programFolder = folder; }

    // --- life cycle
    // Opens the server database below baseFolder, creating it first when its
    // OWNERLCK data file is missing, and repairing it once when a table is
    // damaged, then clears up after a crash (AfterOpen). True when open.
    bool Initialize(const CAXString& baseFolder, bool flushAfterWrite);
    // Creates the folders, tables, version row, default options and the
    // default administrator. True when the administrator row was written.
    bool CreateNorvaneServerDB(const char* baseFolder);
    bool OpenServerDatabase(bool& needsRepair);
    bool GetServerDBLock(const char* serverFolder);
    bool CompactDatabaseTables();
    bool OpenDatabaseTables(bool& needsRepair);
    void CloseDatabaseTables();
    void UnitializeDatabaseTables();
    // Shutdown: closes every project database and the server tables. Each
    // database whose close left tables for the repair (a full disk kept
    // committed changes out of them), with those tables; none when every
    // table was written.
    std::vector<CDatabaseLeftForRepair> CloseAllDatabases();
    bool IsInitialized() const { return m_initialized; }
    // The server folder, ending with "/".
    const CAXString& GetServerFolder() const { return m_serverFolder; }

    // --- shared steps
    void LogForServerDatabase(int32_t kind, const char* text, int32_t errorNumber);
    void LogErrorWithReason(int32_t kind, const char* prefix, const char* reason, int32_t errorNumber);
    // The opening of a write: the database must be initialized, the lock is
    // taken and a transaction started. False, with the step that failed
    // logged after the prefix, when any of them fails.
    bool BeginLockedTransaction(CAXMutexMgr& lock, const char* prefix);
    bool CommitAndFlush();
    bool EnsureDatabaseDirectory(const char* path, bool forServerDatabase);
    void SendOutChangeNotifications(const CChangeNotification& notification);

    // --- options
    bool ReadServerDbOptionsFromDatabase();
    // A copy of the options as last read or saved; false (logged) before the
    // database is initialised. Never waits for a save.
    bool ReadServerDbOptions(CServerDbOptions& out);
    // The options as last read or saved, shared and never changed afterwards
    // (a save publishes a new object); none before they were read. For
    // callers that read a few values often: nothing is copied.
    std::shared_ptr<const CServerDbOptions> GetServerDbOptions();
    // Writes every option, logs what changed, takes the record over and tells every session.
    bool SaveServerDbOptions(const CServerDbOptions& options);
    bool GetLogOptions(uint16_t& databaseLevel, uint16_t& eventLevel, uint16_t& mailLevel,
                       CAXString& mailAddress, CAXString& returnAddress, bool& writeAllToStartupLog,
                       uint16_t& mailAddressType);
    bool IsMailSendingEnabled() const;

    // --- administrators
    // 0 known, 3 unknown, 128 no administrator at all, 255 not initialised or failed.
    uint8_t ValidateUserLogin(const char* userName);
    // The record id of an administrator "admin" without a password while
    // option 19 warns about it; -1 otherwise.
    int32_t GetAdminUserWithNoPassword();
    // Whether the password is the local super-user's (case-sensitive).
    bool ValidateSuperUserPassword(const CAXString& password);
    bool DontWarnAboutSuperUserPassword();
    // True while option 31 warns and the local super-user password is still the default.
    bool GetSuperUserChangePassword();
    bool ReadAllServerUsersIntoList(CAXServerUserList& list);
    bool SaveServerUserList(CAXServerUserList& list);
    bool DeleteServerUserRecord(int32_t recordId);
    bool DeleteAllServerUserRecords();

    // --- project databases
    void InitializeNVDatabaseList();
    // What InitializeNVDatabaseList could not open, one text a project
    // ("The project "NAME" (folder F) could not be opened: WHY"), since the
    // last call, which forgets them.
    std::vector<std::string> TakeUnopenedProjects();
    // The cache of an open project, held in use until the last copy is let
    // go: a removal of the project does not close it before. Null when the
    // project is not open. The only look-up of a project's cache: whoever
    // works in it keeps the copy for as long as the work lasts.
    std::shared_ptr<CProjectCacheHandle> UseDbCache(int32_t recordId);
    bool ReadAllDbProjectsIntoList(CAXDbProjectList& list);
    // Adds or changes a project row and brings the open list up to date.
    // The saved id, or -1; path gets the full folder, opened whether an
    // active project could be opened, status the opening's status.
    // The saved project's record id; -1 when it could not be saved,
    // kProjectDescriptionTaken when another project has its description.
    int32_t SaveDbProjectRecord(CAXDbProject& project, CAXString& path, bool& opened, int32_t& status);
    static constexpr int32_t kProjectDescriptionTaken = -2;
    bool DeleteDbProjectRecord(int32_t recordId, CAXString& path);
    bool SwapDbProjectOrder(int32_t recordIdA, int32_t recordIdB);
    void GetFullDbPath(const char* folder, CAXString& out) const;
    bool IsNVDbDirInUse(const char* folder);
    // Whether a folder that a peer names may hold a project database: a
    // plain name (not starting with '.'), or an absolute path below "AXDbs/".
    bool IsAllowedDbFolder(const char* folder) const;
    bool ListAddableDatabaseDirectories(CAXDropdownData& data);
    // The OR of the statuses of the project databases that failed to open.
    int32_t GetDatabaseStartupStatus();

    // --- mail queue
    int32_t SaveMailMessage(CAXMailMessage& message);
    bool SaveMailMessageList(CAXMailMessageList& list);
    void SaveMailMessageChanges(CAXMailMessage& message);
    // The next message after the id that is due: tried at most 3 times, not
    // within the last 60 minutes, with a recipient left to serve.
    bool GetNextMailMessage(CAXMailMessage& message, int32_t afterId, bool firstTypeOnly);
    bool DeleteMailMessageRecipients(CAXMailMessage& message);
    bool DeleteMailMessageIfNoRecipients(int32_t recordId);
    bool ReadAllMailMessagesIntoList(CAXMailMessageList& list);
    // Deletes the messages (deleteThem) or resets them for sending again.
    bool ProcessMailMessageRecords(const CAdvDynamicArray* recordIds, bool deleteThem);

    // --- message log
    // Appends an entry dated now. When another thread holds the server
    // database lock the entry is kept in memory and written, in order, by the
    // next entry that gets the lock (or at shutdown): the server log calls
    // this under its own mutex, and a thread holding the lock may be waiting
    // for that mutex. The new id; 0 for an entry kept back; -1 on failure.
    int32_t AddLogMessageRecord(int16_t level, const char* text, int32_t errorNumber, const char* database,
                                const char* user);
    // The entries the message log keeps at most (the oldest go first, a
    // tenth more in between); 0: no bound. Set before other threads log.
    void SetMessageLogBound(long rows) { m_messageLogBound = rows; }
    bool DeleteAllLogMessages();
    bool DeleteLogMessagesUpToDate(const CNVBaseDateTime& upTo);
    bool ReadAllLogMessagesIntoList(CAXLogMessageList& list);
    // One page (newest first, pages counted over every entry) of the entries
    // that pass the level filter: mode 0 the level and more severe, 1 the
    // level and less severe, other only the level. total gets the number of
    // entries; pageDates the date of the first entry of every page.
    bool ReadAllLogMessagesIntoList(int16_t level, int32_t mode, int32_t page, int32_t pageSize,
                                    CAXLogMessageList& list, int32_t& total, CNVDateTimeList& pageDates);

protected:
    // The current time, UTC, from the clock.
    CNVDateTime NowUtc() const;
    bool ReadNextMailMessageAfter(CAXMailMessage& message, int32_t afterId);
    bool ReadMailRecipients(int32_t messageId, CAXMailMessage& message);
    bool DeleteRecipientsOfMailMessage(int32_t messageId);
    bool WriteMessageWithRecipients(CAXMailMessage& message, int32_t* rowId, CAXString& reason);
    // Writes the entries kept back by AddLogMessageRecord; the lock is held.
    void WritePendingLogEntries();
    // The six server tables in their order.
    std::vector<CCbDbTblGeneric*> ServerTables();
    // Whether a stored project keeps the folder its row already holds (rows
    // written before folders were checked may name any folder).
    bool KeepsStoredFolder(const CAXDbProject& project);
    void StoreStartupStatus(int32_t recordId, int32_t status);
    std::vector<std::string> m_unopenedProjects;
    void RemoveStartupStatus(int32_t recordId);

    ax::platform::Clock* m_clock;
    CServerDbRuntime m_noRuntime;
    // What is left to do once the database is open (the project folders' repair).
    virtual void AfterOpen() {}

    CServerDbRuntime* m_runtime = &m_noRuntime;
    std::atomic<bool> m_initialized{false};
    bool m_flushAfterWrite = true;
    // Owned; created by the derived class.
    CNVDbList* m_dbList = nullptr;
    CCbDbConnection m_connection;
    CAXString m_serverFolder;
    // The data folder (the program's, unless the server names another), ending with "/".
    CAXString m_baseFolder;
    std::string m_programFolder;
    CServerDbOptions m_options;
    // m_options as readers see it, replaced whole after each read or save.
    std::mutex m_publishedMutex;
    std::shared_ptr<const CServerDbOptions> m_published;
    void PublishOptions();
    // (project record id, status) of the project databases that failed to open.
    std::vector<std::pair<int32_t, int32_t>> m_startupStatus;
    CCbDbTblOwnershipLock m_ownerLock;
    CCbDbTblAXDatabase m_projects;
    CCbDbTblServerUsers m_users;
    CCbDbTblServerOptions m_optionsTable;
    CCbDbTblMessageLog m_messageLog;
    CCbDbTblMailMessageRows m_mailMessages;
    CCbDbTblMailRecipientRows m_mailRecipients;
    CAXMutex m_cacheMutex;
    CAXMutex m_dbMutex;
    struct PendingLogEntry {
        int16_t level;
        std::string text;
        int32_t errorNumber;
        std::string database;
        std::string user;
        CNVDateTime when;
    };
    std::mutex m_pendingMutex;
    std::vector<PendingLogEntry> m_pendingLog;
    long m_messageLogBound = 0;
};

class CAmbrixServerDB : public CNorvaneServerDB {
public:
    // The file that a project folder holds while the server creates the
    // project database in it; a folder that still holds it at start-up was
    // left by a creation that never finished.
    static constexpr const char* kCreatingMarker = ".AXCreating";

    // factory builds the cache of each opened project (default: one that
    // opens the project database with its tables, packing them when asked
    // and repairing them once from the log).
    explicit CAmbrixServerDB(ax::platform::Clock* clock = nullptr, DbCacheFactory factory = nullptr);
    uint8_t CreateNewDatabase(const char* folder, bool fromTemplate, int32_t templateId,
                              const char* adminLogin) override;
    CNVDbList* GetDbList() override;
    // A folder whose creation never finished is no project database;
    // neither is one a conversion left unfinished (kFolderConversionUnfinished).
    uint8_t CanDatabaseDirectoryBeAdded(const char* folder) override;
    // Removes every folder below the project folder that a creation left
    // unfinished and that no project row names (logged as a warning each);
    // the number removed.
    int RemoveUnfinishedDatabaseFolders();
    // Removes the folder of a project database created and never put on the
    // list (its creator cancelled it), logged; full gets its path. 0, or
    // kFolderListed when a project row names it, kStatusFailed when it
    // could not be removed (it is then left as it is).
    uint8_t RemoveUnlistedDatabase(const char* folder, CAXString& full);

protected:
    void AfterOpen() override { RemoveUnfinishedDatabaseFolders(); }

private:
    // Whether a live project row names the folder (a full path); the caller
    // holds the server database's lock.
    bool ListsFolder(const CAXString& full);
    // Makes the folder (or takes an empty one) and marks it as being created;
    // false when it holds something already or could not be made or marked.
    bool BeginCreation(const std::string& folder);
    // Ends the creation: the mark goes; a failed creation also removes the
    // folder it made.
    void EndCreation(const std::string& folder, bool marked, bool created);

    // One creation at a time: the folder checks and the build are one step.
    std::mutex m_createMutex;
};
