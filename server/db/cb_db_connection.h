// The server's handle on one database folder: one engine context with its
// transaction log, transactions across the folder's tables, and the names of
// every file and sub-folder of a database. One thread at a time.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/values/ax_string.h"
#include "platform/xbase/xbase.h"

// Access modes of CCbDbConnection::OpenDataFile.
inline constexpr int32_t kDbAccessShared = 0;
inline constexpr int32_t kDbAccessDenyWrite = 1;
inline constexpr int32_t kDbAccessDenyAll = 2;
inline constexpr int32_t kDbAccessKeep = -7;  // the connection's own mode

// Names of the transaction logs in the folder's "Log/" sub-folder.
inline constexpr const char* kActiveLogName = "AXACTIVE.LOG";
inline constexpr const char* kLastLogName = "AXLAST.LOG";
inline constexpr const char* kLastOkLogName = "AXLASTOK.LOG";

class CCbDbConnection {
public:
    // What kept a change out of the files, for the answer its saver gives.
    enum class StorageFailure { kNone, kWriteFailed, kDiskFull };

    CCbDbConnection();
    CCbDbConnection(const CCbDbConnection&) = delete;
    CCbDbConnection& operator=(const CCbDbConnection&) = delete;
    virtual ~CCbDbConnection();

    // Prepares the connection for a database folder. Without noLog the tables
    // open exclusively and the active log is created (the previous one kept as
    // "AXLAST.LOG"); with it the tables open shared and read-only, and nothing
    // in the folder is written: each table's tags are built from its class's
    // declaration in scratch space, its index file never opened (the folders
    // of the old formats hold another program's index files, or none). False,
    // with a log entry, on failure or when already initialised.
    bool Initialize(const char* folder, bool noLog);
    // Where a read-only connection builds its tables' tags (nameless files);
    // empty, the default: the system's temporary folder.
    void SetScratchFolder(const char* folder) { m_context.scratchFolder = folder ? folder : ""; }
    // Names the three transaction logs in place of the "AX" names (a program
    // with a database of its own keeps its logs apart); call before Initialize.
    void SetLogFileNames(const char* active, const char* last, const char* lastOk);
    // Rolls back an active transaction, flushes and closes every file and
    // releases the engine context. False (logged with the cause, "the disk is
    // full" when it is) when a file could not be written: committed changes
    // then stay in the transaction log, which repairs the tables at the next
    // open, and the log is kept for that.
    bool CloseConnection();

    // True when started; false (logged) otherwise, always without a log.
    bool StartTransaction();
    // True only when a transaction was active and committed.
    bool CommitTransaction();
    // Group commit (see code4tranCommitQueue): ends the active transaction with
    // its unit in the log but not yet synced; *ticket names it. False (rolled
    // back, logged) on failure. In the writers' turn, like every other call.
    bool QueueCommit(long long* ticket);
    // Waits outside the writers' turn until the ticket's unit is durable, one log
    // sync serving every commit queued before it began: true then, and only then
    // may the commit be reported done. False (logged with its reason) when that
    // sync failed; the failed work leaves memory at the next SettleCommits,
    // StartTransaction or QueueCommit.
    bool WaitForCommit(long long ticket, StorageFailure* failure = nullptr);
    // What the engine's last error says of the files (the context's code and
    // text): a failed create, write or log write is kWriteFailed, kDiskFull
    // when its text names a full disk or the folder's file system has no
    // room; anything else is kNone. Call in the writers' turn.
    StorageFailure LastStorageFailure() const;
    // The same for a failure text of the engine (a commit's wait).
    StorageFailure StorageFailureOf(int32_t code, const std::string& why) const;
    // Whether the ticket's unit is durable already (any thread, no waiting):
    // false also when its sync failed or has not ended.
    bool IsCommitDurable(long long ticket);
    // In the writers' turn: writes durable queued rows into their files and takes
    // back the work of a failed sync.
    void SettleCommits();
    // Undoes the active transaction; nothing without one.
    void RollbackTransaction();
    bool IsTransactionActive() const;

    // One transaction that several saves join, so that they are stored
    // together or not at all (also across a kill). From BeginJoinedTransaction
    // on, each save's StartTransaction and commit are steps of it that answer
    // whether it is still whole (nothing is committed); a save's rollback
    // rolls the whole back, and every later step fails. CommitJoinedTransaction
    // ends it: true only when every step held and the commit is durable (the
    // engine's last error tells a failure). Not with QueueCommit. In the
    // writers' turn, like every other call.
    bool BeginJoinedTransaction();
    bool CommitJoinedTransaction();
    // Between the two: the saves' commits are steps of the joined transaction.
    bool IsJoined() const { return m_joined; }

    // Opens a data file under the access mode (kDbAccessKeep: the connection's).
    // True when the engine reports no error; handle receives the open file.
    bool OpenDataFile(DATA4*& handle, const char* path, int32_t accessMode);

    void GetDataFilePath(CAXString* out, const char* tableName) const;
    void GetIndexFilePath(CAXString* out, const char* tableName) const;
    void GetLogFilePath(CAXString* out, const char* fileName) const;
    void GetLastLogFilePath(CAXString* out) const;

    // Once every table of the database has opened: the previous run's log
    // "AXLAST.LOG" becomes "AXLASTOK.LOG" (replacing an older one). Never fails.
    // An empty log (a start killed before its log held anything) is never
    // kept as either: the start removes an empty active log instead of
    // keeping it as the last one, and this removes an empty last or last-ok log.
    void MarkLastLogOk();

    bool IsInitialized() const { return m_initialized; }
    bool IsReadOnly() const { return m_context.readOnly != 0; }
    // The folder, ending with "/" once initialised.
    const char* GetFolder() const { return m_folder.GetCString(); }
    CODE4* GetContext() { return &m_context; }
    // The engine's last error code.
    int32_t GetErrorCode() const { return m_context.errorCode; }
    // Counts closes: a file handle opened under another count was closed with the context.
    uint32_t GetCloseCount() const { return m_closeCount; }
    // After an engine call of this connection or its tables failed with the
    // system's error number err: remembers a full disk (ENOSPC, EDQUOT, or a
    // file grown past the size the system allows).
    void NoteSystemError(int err);
    // Whether a write of this connection found the disk full since Initialize.
    bool RanOutOfRoom() const { return m_ranOutOfRoom; }

protected:
    bool CreateLogFiles();

private:
    bool InitEngineContext();

    CODE4 m_context;
    bool m_contextInitialized = false;
    bool m_initialized = false;
    bool m_ranOutOfRoom = false;
    bool m_joined = false;
    bool m_joinedFailed = false;
    uint32_t m_closeCount = 0;
    CAXString m_folder;
    CAXString m_activeLogName{kActiveLogName};
    CAXString m_lastLogName{kLastLogName};
    CAXString m_lastOkLogName{kLastOkLogName};
};

// Paths inside a database folder; each adds "/" after the folder when it lacks
// one and does nothing when out is null.
void BuildDataFilePath(CAXString* out, const char* folder, const char* tableName);
void BuildIndexFilePath(CAXString* out, const char* folder, const char* tableName);
void BuildMemoFilePath(CAXString* out, const char* folder, const char* tableName);
void BuildFolderPath(CAXString* out, const char* folder, const char* name);
void BuildLogFolderPath(CAXString* out, const char* folder);
void BuildAttachFolderPath(CAXString* out, const char* folder);
// The configurable folders: a configured value holding "/" or "\" is a path of
// its own (trimmed, "\" read as "/"); any other value gives the folder's
// default sub-folder. The result ends with "/".
void BuildFennickInFolderPath(CAXString* out, const char* folder, const char* configured);
void BuildFennickOutFolderPath(CAXString* out, const char* folder, const char* configured);
void BuildStyleSheetsFolderPath(CAXString* out, const char* folder, const char* configured);

// Copies a database file byte for byte (the target is created or truncated).
// True when both files opened.
bool CopyDatabaseFile(const char* source, const char* target);
