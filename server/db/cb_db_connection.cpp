/*
 * Runs one database folder through a single engine context. Initialize stores the folder, renews
 * the context and, unless the caller wants no log, rotates and creates the transaction log before
 * the connection counts as open. Transaction calls then work on that context, singly or as steps
 * of a joined transaction tracked by m_joined and m_joinedFailed. CloseConnection releases the
 * context, after which Initialize may be called again. The free functions at the end build paths
 * from a folder alone and need no connection.
 */
#include "server/db/cb_db_connection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "foundation/values/ax_utils.h"
#include "platform/common/errno_text.h"
#include "server/db/db_log.h"
#include "server/db/server_files.h"

namespace {

bool EndsWithSlash(const char* text) {
    size_t n = text ? std::strlen(text) : 0;
    return n > 0 && text[n - 1] == '/';
}

// The slash is added only when missing, so "/db" and "/db/" both give "/db/"; a null or empty
// folder gives "/".
void FolderWithSlash(CAXString& out, const char* folder) {
    out.Assign(folder ? folder : "");
    if (!EndsWithSlash(out.GetCString())) out += "/";
}

}  // namespace

CCbDbConnection::CCbDbConnection() {
    InitEngineContext();
}

// A successful CloseConnection has already released the context and cleared m_contextInitialized,
// so the second line serves a connection that was never opened or whose Initialize or release
// failed.
CCbDbConnection::~CCbDbConnection() {
    if (m_initialized) CloseConnection();
    if (m_contextInitialized) code4initUndo(&m_context);
}

bool CCbDbConnection::InitEngineContext() {
    if (m_contextInitialized) {
        code4initUndo(&m_context);
        m_contextInitialized = false;
    }
    m_contextInitialized =
        code4initLow(&m_context, nullptr, ax::platform::xbase::kInterfaceVersion, 1611, 0) == 0;
    return m_contextInitialized;
}

// m_initialized turns true only as the last step of either path, so a failed call may be repeated
// on the same object. The argument checks come first: a refused call leaves an open connection's
// folder as it was.
bool CCbDbConnection::Initialize(const char* folder, bool noLog) {
    try {
        if (m_initialized) {
            DbLogMessage(kLogError,
                         "Unable to initialize CCbDbConnection object because it was already initialized.", 0,
                         nullptr, nullptr);
            return false;
        }
        if (folder == nullptr) {
            DbLogMessage(kLogError,
                         "Unable to initialize CCbDbConnection object because database directory is NULL.", 0,
                         nullptr, nullptr);
            return false;
        }
        // Without a folder the transaction log would go to "Log/" of whatever
        // the working folder is: outside every folder the program owns.
        if (*folder == '\0' && !noLog) {
            DbLogMessage(kLogError,
                         "Unable to initialize CCbDbConnection object because database directory is empty.",
                         0, nullptr, nullptr);
            return false;
        }
        FolderWithSlash(m_folder, folder);
        m_ranOutOfRoom = false;
        if (!InitEngineContext()) {
            DbLogMessage(kLogError, "Initialization of Code4 object failed.", m_context.errorCode,
                         m_folder.GetCString(), nullptr);
            return false;
        }
        // This path returns before CreateLogFiles, so it neither touches a log nor asks whether
        // another program holds one: such a connection can open beside a writing one.
        if (noLog) {
            m_context.accessMode = kDbAccessShared;
            m_context.readOnly = 1;
            m_initialized = true;
            return true;
        }
        m_context.accessMode = kDbAccessDenyAll;
        m_context.readOnly = 0;
        if (!CreateLogFiles()) return false;
        m_initialized = true;
        return true;
    } catch (...) {
        DbLogUnexpectedError(kLogError, "CCbDbConnection::Initialize", 0, nullptr, nullptr);
        return false;
    }
}

namespace {

// A log file that holds nothing, not even its header: what a start killed
// right after creating its log leaves. It never held work, so it is no
// previous run's log to keep (and no tool could read it as one).
bool EmptyLogFile(const char* path) {
    struct stat st {};
    return ::stat(path, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0;
}

// Here a file that another process still writes can be renamed under it, so the
// rotation asks first: the engine holds a lock on the first byte of the log it
// writes. Renaming a running server's log would leave its transactions in a file
// that no repair looks for.
bool ActiveLogInUse(const char* path) {
    // Read access is enough, since the lock is only asked about and not taken. A log that is
    // missing or cannot be opened counts as not in use.
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // The braces also set l_pid to 0, which the F_OFD commands demand.
    struct flock probe {};
    // A write lock conflicts with read and write locks alike, so asking for one finds either kind
    // on byte 0.
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 0;
    probe.l_len = 1;
    // The kernel sets l_type to F_UNLCK when nothing stands in the way and otherwise describes the
    // lock it found. If fcntl itself fails, the log counts as free.
    const bool inUse = ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    ::close(fd);
    return inUse;
}

}  // namespace

// The order matters: the lock question comes before anything is deleted or renamed, an empty log
// goes before the rename, and the rename comes before the engine creates a new log under the
// active name.
bool CCbDbConnection::CreateLogFiles() {
    try {
        CAXString logFolder, activeLog, lastLog;
        BuildLogFolderPath(&logFolder, m_folder.GetCString());
        GetLogFilePath(&activeLog, m_activeLogName.GetCString());
        GetLastLogFilePath(&lastLog);
        if (!CheckFileAccess(logFolder.GetCString(), 'r', nullptr)) {
            if (!CreateDirectoryPath(logFolder.GetCString(), false)) {
                CAXString text("Could not create directory ");
                text += logFolder;
                DbLogMessage(kLogError, text.GetCString(), 0, m_folder.GetCString(), nullptr);
                return false;
            }
        }
        if (ActiveLogInUse(activeLog.GetCString())) {
            DbLogMessage(
                kLogError,
                "Unable to open database because another application has the database open.  Unable to "
                "create a CodeBase log file.",
                ax::platform::xbase::kErrInUse, m_folder.GetCString(), nullptr);
            return false;
        }
        if (EmptyLogFile(activeLog.GetCString())) DeleteFileAtPath(activeLog.GetCString());
        // A last log still present was not moved on by MarkLastLogOk, so it is left alone and the
        // active log keeps its name. Without one, the active log becomes the last log; if that
        // rename fails, the start is given up before code4logCreate is called.
        if (!CheckFileAccess(lastLog.GetCString(), 0, nullptr) &&
            CheckFileAccess(activeLog.GetCString(), 0, nullptr)) {
            if (!RenameFileWithLog(activeLog.GetCString(), lastLog.GetCString(), kLogError)) return false;
        }
        if (code4logCreate(&m_context, activeLog.GetCString(), nullptr) == 0) return true;
        // The engine's last call was the one that failed (a close after it keeps errno).
        const int err = errno;
        const std::string why = error4text(&m_context);
        std::string text = "Unable to create a CodeBase log file: " + why;
        // The engine's in-use code also covers a program that took the log after ActiveLogInUse
        // looked. A full disk is tested before write access, as that last test cannot tell why the
        // log is not writable.
        if (m_context.errorCode == ax::platform::xbase::kErrInUse) {
            text = "Unable to open database because another application has the database open.  Unable to "
                   "create a CodeBase log file.";
        } else if (ax::platform::IsNoRoomError(err) || ax::platform::FileSystemFull(logFolder.GetCString())) {
            m_ranOutOfRoom = true;
            text = "Unable to open database because the disk is full: " + why;
        } else if (!CheckFileAccess(activeLog.GetCString(), 'w', nullptr)) {
            text = "Unable to open database because of a permission error: " + why;
        }
        DbLogMessage(kLogError, text.c_str(), m_context.errorCode, m_folder.GetCString(), nullptr);
        return false;
    } catch (...) {
        DbLogMessage(kLogError, "Unable to create a CodeBase log file due to an unexpected error.",
                     m_context.errorCode, m_folder.GetCString(), nullptr);
        return false;
    }
}

// Closing an unopened connection succeeds. m_initialized is cleared at once, so a second call or
// the destructor does not repeat the work, even after a failure.
bool CCbDbConnection::CloseConnection() {
    if (!m_initialized) return true;
    m_initialized = false;
    ++m_closeCount;
    if (IsTransactionActive()) code4tranRollback(&m_context);
    std::string failure;
    int failureErrno = 0;
    // Each step reports its own failure; the first one is the cause told.
    for (int (*step)(CODE4*) : {&code4flush, &code4close}) {
        // Clearing the error keeps each step's text and number its own. code4close runs even when
        // code4flush failed; if both fail, the message names the flush.
        error4set(&m_context, 0);
        if (step(&m_context) == 0 || !failure.empty()) continue;
        failure = error4text(&m_context);
        failureErrno = error4errno(&m_context);
    }
    // Released only after the failure text and number were read from the context. If the release
    // fails, m_contextInitialized stays true and InitEngineContext or the destructor tries again.
    if (m_contextInitialized && code4initUndo(&m_context) == 0) m_contextInitialized = false;
    if (failure.empty()) return true;
    NoteSystemError(failureErrno);
    const std::string text = std::string("Unable to write the database to the disk ") +
                             (ax::platform::IsNoRoomError(failureErrno) ? "because the disk is full: "
                                                                         : "due to the following error: ") +
                             failure;
    DbLogMessage(kLogError, text.c_str(), ax::platform::xbase::kErrWrite, m_folder.GetCString(), nullptr);
    return false;
}

void CCbDbConnection::NoteSystemError(int err) {
    if (ax::platform::IsNoRoomError(err)) m_ranOutOfRoom = true;
}

bool CCbDbConnection::IsTransactionActive() const {
    return m_contextInitialized && code4tranStatus(&m_context) == 1;
}

// Inside a joined transaction nothing new is started, as the engine's transaction is already
// running: the save learns only whether the whole still stands.
bool CCbDbConnection::StartTransaction() {
    if (m_joined) return !m_joinedFailed && IsTransactionActive();
    int result = code4tranStart(&m_context);
    if (result != 0) {
        DbLogMessage(kLogError, "Unable to start transaction due to database error", result, nullptr,
                     nullptr);
        return false;
    }
    return true;
}

bool CCbDbConnection::CommitTransaction() {
    if (m_joined) return !m_joinedFailed && IsTransactionActive();
    if (!IsTransactionActive()) return false;
    if (code4tranCommit(&m_context) == 0) return true;
    NoteSystemError(error4errno(&m_context));
    return false;
}

// Refused without a log entry when joined, since queueing would end the transaction that other
// saves still share.
bool CCbDbConnection::QueueCommit(long long* ticket) {
    if (m_joined || !IsTransactionActive()) return false;
    const int result = code4tranCommitQueue(&m_context, ticket);
    if (result != 0) {
        NoteSystemError(error4errno(&m_context));
        DbLogMessage(kLogError, (std::string("Unable to commit the changes to the database because ") +
                                 error4text(&m_context)).c_str(),
                     result, m_folder.GetCString(), nullptr);
        return false;
    }
    return true;
}

// The reason arrives in a local string and is not read from the context: this runs outside the
// writers' turn, when another thread may have changed the context's error. *failure is set on both
// outcomes, so no old value survives.
bool CCbDbConnection::WaitForCommit(long long ticket, StorageFailure* failure) {
    std::string why;
    const int result = code4tranCommitWait(&m_context, ticket, &why);
    if (result != 0) {
        DbLogMessage(kLogError, ("Unable to commit the changes to the database because " + why).c_str(), result,
                     m_folder.GetCString(), nullptr);
        if (failure != nullptr) *failure = StorageFailureOf(result, why);
        return false;
    }
    if (failure != nullptr) *failure = StorageFailure::kNone;
    return true;
}

CCbDbConnection::StorageFailure CCbDbConnection::LastStorageFailure() const {
    return StorageFailureOf(m_context.errorCode, error4text(&m_context));
}

// Codes other than these three end as kNone before the file system is asked. For the three, a text
// naming no room is enough for kDiskFull; otherwise the folder's file system is checked as it
// stands now, not as it was at the failure.
CCbDbConnection::StorageFailure CCbDbConnection::StorageFailureOf(int32_t code, const std::string& why) const {
    using namespace ax::platform::xbase;
    if (code != kErrWrite && code != kErrLog && code != kErrCreate) return StorageFailure::kNone;
    if (ax::platform::TextNamesNoRoomError(why) ||
        (m_folder.GetCString() != nullptr && ax::platform::FileSystemFull(m_folder.GetCString())))
        return StorageFailure::kDiskFull;
    return StorageFailure::kWriteFailed;
}

bool CCbDbConnection::IsCommitDurable(long long ticket) {
    return code4tranCommitDurable(&m_context, ticket) == 1;
}

void CCbDbConnection::SettleCommits() {
    if (m_contextInitialized) code4tranSettle(&m_context);
}

// m_joined stays set, so that later saves of the group still meet the joined branch and get false
// instead of starting a transaction of their own.
void CCbDbConnection::RollbackTransaction() {
    if (m_joined) m_joinedFailed = true;
    if (IsTransactionActive()) code4tranRollback(&m_context);
}

// StartTransaction runs while m_joined is still false, which makes it start a real engine
// transaction; the flag follows only on success. A second call within a group gives false and
// leaves the group untouched.
bool CCbDbConnection::BeginJoinedTransaction() {
    if (m_joined || !StartTransaction()) return false;
    m_joined = true;
    m_joinedFailed = false;
    return true;
}

// m_joined is cleared first so that CommitTransaction reaches the engine instead of its joined
// branch. Example: save A commits (true, nothing stored yet), save B rolls back, which undoes A's
// work too and sets m_joinedFailed; save C's start gives false, and so does this call.
bool CCbDbConnection::CommitJoinedTransaction() {
    if (!m_joined) return false;
    m_joined = false;
    if (m_joinedFailed || !IsTransactionActive()) {
        RollbackTransaction();
        return false;
    }
    return CommitTransaction();
}

// The wanted mode is lent to the context for this one d4open and put back before the result is
// looked at, so a failed open leaves no foreign mode behind. The error is zeroed first, so that
// the checks below do not see an older one.
bool CCbDbConnection::OpenDataFile(DATA4*& handle, const char* path, int32_t accessMode) {
    int remembered = m_context.accessMode;
    error4set(&m_context, 0);
    if (accessMode != kDbAccessKeep) m_context.accessMode = accessMode;
    handle = d4open(&m_context, path);
    m_context.accessMode = remembered;
    if (handle == nullptr) {
        if (m_context.errorCode == 0) m_context.errorCode = ax::platform::xbase::kErrOpen;
        return false;
    }
    // Only negative codes count as errors here, so false can come with a handle that is not null.
    return m_context.errorCode >= 0;
}

void CCbDbConnection::GetDataFilePath(CAXString* out, const char* tableName) const {
    if (out == nullptr) return;
    out->AssignString(m_folder);
    *out += tableName ? tableName : "";
    *out += ".AXT";
}

void CCbDbConnection::GetIndexFilePath(CAXString* out, const char* tableName) const {
    if (out == nullptr) return;
    out->AssignString(m_folder);
    *out += tableName ? tableName : "";
    *out += ".AXI";
}

void CCbDbConnection::SetLogFileNames(const char* active, const char* last, const char* lastOk) {
    m_activeLogName.Assign(active);
    m_lastLogName.Assign(last);
    m_lastOkLogName.Assign(lastOk);
}

void CCbDbConnection::GetLogFilePath(CAXString* out, const char* fileName) const {
    if (out == nullptr) return;
    BuildLogFolderPath(out, m_folder.GetCString());
    *out += fileName ? fileName : "";
}

void CCbDbConnection::GetLastLogFilePath(CAXString* out) const {
    GetLogFilePath(out, m_lastLogName.GetCString());
}

// Second half of the rotation that CreateLogFiles began. With the default names, run 1 writes
// AXACTIVE.LOG, the start of run 2 renames it to AXLAST.LOG, and this call, once run 2 has its
// tables open, makes it AXLASTOK.LOG.
void CCbDbConnection::MarkLastLogOk() {
    try {
        CAXString lastLog, lastOkLog;
        GetLastLogFilePath(&lastLog);
        GetLogFilePath(&lastOkLog, m_lastOkLogName.GetCString());
        // One kept by an earlier run from a start killed before its log held anything goes too.
        if (EmptyLogFile(lastOkLog.GetCString())) DeleteFileAtPath(lastOkLog.GetCString());
        // Removed before the test below, so that an empty last log makes the call return there and
        // a good older last-ok log survives.
        if (EmptyLogFile(lastLog.GetCString())) DeleteFileAtPath(lastLog.GetCString());
        if (!CheckFileAccess(lastLog.GetCString(), 0, nullptr)) return;
        if (CheckFileAccess(lastOkLog.GetCString(), 0, nullptr)) DeleteFileAtPath(lastOkLog.GetCString());
        std::rename(lastLog.GetCString(), lastOkLog.GetCString());
    } catch (...) {}
}

// ---------------------------------------------------------------- paths

namespace {

void FolderPlus(CAXString* out, const char* folder, const char* name, const char* suffix) {
    if (out == nullptr) return;
    FolderWithSlash(*out, folder);
    *out += name ? name : "";
    *out += suffix;
}

// A configured value with a path separator names its own folder; anything else
// (also a plain name) gives the default sub-folder of the database.
void ConfigurableFolder(CAXString* out, const char* folder, const char* configured, const char* defaultName) {
    if (out == nullptr) return;
    bool isPath = configured != nullptr && (std::strchr(configured, '/') || std::strchr(configured, '\\'));
    if (isPath) {
        out->Assign(configured);
        out->Trim();
        out->ReplaceChar('\\', '/');
    } else {
        // The configured text itself is dropped here: "Incoming" still gives the default name
        // below the folder.
        FolderPlus(out, folder, defaultName, "");
    }
    if (!out->IsEmpty() && !EndsWithSlash(out->GetCString())) *out += "/";
}

}  // namespace

void BuildDataFilePath(CAXString* out, const char* folder, const char* tableName) {
    FolderPlus(out, folder, tableName, ".AXT");
}
void BuildIndexFilePath(CAXString* out, const char* folder, const char* tableName) {
    FolderPlus(out, folder, tableName, ".AXI");
}
void BuildMemoFilePath(CAXString* out, const char* folder, const char* tableName) {
    FolderPlus(out, folder, tableName, ".FPT");
}
void BuildFolderPath(CAXString* out, const char* folder, const char* name) {
    FolderPlus(out, folder, name, "");
}
void BuildLogFolderPath(CAXString* out, const char* folder) {
    FolderPlus(out, folder, "Log/", "");
}
void BuildAttachFolderPath(CAXString* out, const char* folder) {
    FolderPlus(out, folder, "Attach/", "");
}
void BuildFennickInFolderPath(CAXString* out, const char* folder, const char* configured) {
    ConfigurableFolder(out, folder, configured, "Fennick_In");
}
void BuildFennickOutFolderPath(CAXString* out, const char* folder, const char* configured) {
    ConfigurableFolder(out, folder, configured, "Fennick_Out");
}
void BuildStyleSheetsFolderPath(CAXString* out, const char* folder, const char* configured) {
    ConfigurableFolder(out, folder, configured, "StyleSheets");
}

// The source is opened first, so a missing source leaves an existing target as it was instead of
// emptying it.
bool CopyDatabaseFile(const char* source, const char* target) {
    if (source == nullptr || target == nullptr) return false;
    std::unique_ptr<FILE, int (*)(FILE*)> in(std::fopen(source, "rb"), &std::fclose);
    if (!in) return false;
    std::unique_ptr<FILE, int (*)(FILE*)> out(std::fopen(target, "wb"), &std::fclose);
    if (!out) return false;
    // A 5000-byte file passes in blocks of 2048, 2048 and 904 bytes; the write takes n and not the
    // block's size, so the short last block brings no leftovers with it.
    char block[2048];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, in.get())) > 0) std::fwrite(block, 1, n, out.get());
    return true;
}
