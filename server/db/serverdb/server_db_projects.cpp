/*
 * Keeps the server's project databases in step in three places: the rows of m_projects, the open
 * databases in m_dbList, and the folders on disk. Startup reads the active rows and opens each
 * through the list; saving, deleting and reordering then change the row first, under m_dbMutex,
 * and the list item afterwards, under the list's own mutex. Where both are held, m_dbMutex is
 * taken first. Creating a database leaves a marker file in its folder until the work ends, so an
 * interrupted creation can be recognized and removed later. Creating and removing folders share
 * m_createMutex, which is taken before m_dbMutex.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "server/db/db_log.h"
#include "server/db/project/db_builder.h"
#include "server/db/project/project_database.h"
#include "server/db/server_files.h"
#include "server/db/serverdb/norvane_server_db.h"
#include "server/runtime/error_log.h"

namespace {

constexpr const char* kUnreadableFormat =
    "Database %s is unreadable due to a problem with one of its database files.";
// Project folders of 241 characters or more are refused.
constexpr int32_t kMaxProjectFolderLength = 240;

// A missing file and one without read permission both give false, so callers cannot tell the two
// apart. On POSIX, access() checks with the real user id, not the effective one.
bool Readable(const char* path) {
    return access(path, R_OK) == 0;
}

// The project database of one list item, opened with every table. Loading
// its records into memory is the sessions' project cache, which replaces
// this through the list's cache factory.
class CProjectDatabaseCache : public CProjectCacheHandle {
public:
    explicit CProjectDatabaseCache(bool flushAfterWrite) : m_flushAfterWrite(flushAfterWrite) {}
    ~CProjectDatabaseCache() override { CloseDatabase(); }

    // Opens the database in folder. If that fails with m_repair set, the database is repaired from
    // its last log and opened once more, this time without compacting. A second failure is final,
    // so repair and open cannot alternate without end. The lock is held throughout, so
    // CloseDatabase waits until the attempt is over.
    bool Initialize(int32_t recordId, const char* folder, bool compact, int32_t* status) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_recordId = recordId;
        m_folder.Assign(folder);
        if (m_folder.GetLength() > kMaxProjectFolderLength) return false;
        CAXString lockFile;
        BuildDataFilePath(&lockFile, folder, "OWNERLCK");
        // Without a readable OWNERLCK file nothing in the folder is opened. Here, as with a folder
        // name that is too long, *status keeps the value the caller put there.
        if (!Readable(lockFile.GetCString())) return false;
        if (Open(folder, compact, status)) return true;
        if (!m_repair) return false;
        CAXString lastLog;
        // The connection is asked for its log path before Close, and the tables are closed before
        // the repair works on the same folder.
        m_database.GetConnection().GetLastLogFilePath(&lastLog);
        Close();
        if (!RepairDatabaseFromLog(lastLog.GetCString(), folder)) return false;
        return Open(folder, false, status);
    }

    void CloseDatabase() override {
        std::lock_guard<std::mutex> lock(m_mutex);
        Close();
    }

private:
    // A failed open closes the tables itself, except when m_repair was set: then they stay as they
    // are, because Initialize still has to ask the connection for the last log and calls Close
    // afterwards.
    bool Open(const char* folder, bool compact, int32_t* status) {
        m_repair = false;
        if (!m_database.Initialize(folder, status, m_flushAfterWrite)) {
            Close();
            return false;
        }
        if (compact) m_database.CompactDatabaseTables();
        if (!m_database.OpenDatabaseTables(&m_repair)) {
            if (!m_repair) Close();
            return false;
        }
        // Reached only when the tables have opened, so the log of a failed open is not marked and
        // stays available to the repair.
        m_database.GetConnection().MarkLastLogOk();
        return true;
    }
    // Does not lock: Initialize calls it with m_mutex already held, and a std::mutex must not be
    // locked twice by the same thread. Code outside the class goes through CloseDatabase.
    void Close() {
        m_database.CloseDatabaseTables();
        m_database.UnitializeDatabaseTables();
    }

    std::mutex m_mutex;
    bool m_flushAfterWrite;
    // Filled by OpenDatabaseTables when a failed open calls for a repair from the log. Each Open
    // clears it first, so the value of an earlier attempt cannot trigger a repair.
    bool m_repair = false;
    CAmbrixDatabase m_database;
};

}  // namespace

// ---------------------------------------------------------------- paths

void CNorvaneServerDB::GetFullDbPath(const char* folder, CAXString& out) const {
    BuildFullDbPath(m_serverFolder, folder, out);
}

// Accepts a bare folder name, or a path starting with a slash that ends up below the project
// folder. "Sales" passes at the separator check, "a/b" is refused because it has a separator but
// no leading slash, and "/x/../y" is refused at its ".." step. Blank names and names starting with
// a dot are refused before anything else, which also covers a bare "..".
bool CNorvaneServerDB::IsAllowedDbFolder(const char* folder) const {
    CAXString text(folder);
    text.Trim();
    if (text.IsEmpty() || text.GetAt(0) == '.') return false;
    if (!text.Find("/") && !text.Find("\\") && !text.Find(":")) return true;
    text.ReplaceChar('\\', '/');
    if (text.GetAt(0) != '/') return false;
    // No "." or ".." step may lead the path out of the project folder.
    std::string path(text.GetCString());
    size_t start = 0;
    // Splits at each slash and looks at the last step too, which has no slash after it. "/a/b" has
    // size 4 and gives the steps "", "a" and "b"; start is then 5 and the loop ends.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string step = path.substr(start, end - start);
        if (step == "." || step == "..") return false;
        start = end + 1;
    }
    // Comparing the beginning of the text is enough only because dot steps were refused above; a
    // prefix test would not notice a ".." further on. The length test refuses the project folder
    // itself, which is not a database folder.
    CAXString root(m_serverFolder);
    root += kProjectDbsFolderName;
    CAXString full;
    GetFullDbPath(text.GetCString(), full);
    return full.GetLength() > root.GetLength() && full.StartsWith(root);
}

// Lets a saved project keep the folder already in its row even where IsAllowedDbFolder refuses it;
// any other folder text has to pass that check. A record id of -1 means the project has no row
// yet, so there is nothing to keep. The caller must hold m_dbMutex, and the seek moves the cursor
// of m_projects.
bool CNorvaneServerDB::KeepsStoredFolder(const CAXDbProject& project) {
    if (project.m_recordId == -1 || !SeekLiveRecordId(m_projects, project.m_recordId)) return false;
    CAXString stored;
    m_projects.m_dbPath.GetString(stored);
    CAXString given(project.m_folder);
    given.Trim();
    return stored.Compare(given) == 0;
}

// ---------------------------------------------------------------- startup status

void CNorvaneServerDB::StoreStartupStatus(int32_t recordId, int32_t status) {
    for (auto& entry : m_startupStatus) {
        if (entry.first == recordId) {
            entry.second = status;
            return;
        }
    }
    m_startupStatus.emplace_back(recordId, status);
}

void CNorvaneServerDB::RemoveStartupStatus(int32_t recordId) {
    std::erase_if(m_startupStatus, [recordId](const auto& entry) { return entry.first == recordId; });
}

// Combines the stored statuses bit by bit: entries of 1 and 4 give 5. With no entries the result
// is 0, as it is before initialization or when the lock cannot be taken.
int32_t CNorvaneServerDB::GetDatabaseStartupStatus() {
    if (!m_initialized) return 0;
    CAXMutexMgr lock(&m_dbMutex);
    if (!lock.GetLock(kWaitForever)) return 0;
    int32_t status = 0;
    for (const auto& entry : m_startupStatus) status |= entry.second;
    return status;
}

// ---------------------------------------------------------------- the list

void CNorvaneServerDB::InitializeNVDatabaseList() {
    try {
        if (!m_initialized || m_dbList == nullptr) return;
        // Null when the list is of another type; every project read below then counts as not
        // opened.
        auto* list = dynamic_cast<CAXDbList*>(m_dbList);
        // The server database lock first, as every other list operation takes them.
        CAXMutexMgr dbLock(&m_dbMutex);
        if (!dbLock.GetLock(kWaitForever)) return;
        CAXMutexMgr listLock(&m_dbList->m_mutex);
        if (!listLock.GetLock(kDbListMutexWait)) {
            LogForServerDatabase(
                kLogError,
                "Initializing the database list failed because the list mutex could not be locked.", 0);
            return;
        }
        // Rows are read first: opening a project may move the table's cursor through flushes.
        std::vector<CAXDbProject*> projects;
        // A stop request ends the reading early, but the projects collected up to then are still
        // opened below.
        for (bool more = FirstLiveRowOf(m_projects, nullptr); more && !m_runtime->IsStopping();
             more = NextLiveRowOf(m_projects)) {
            if (!m_projects.m_active.GetBool()) continue;
            auto* project = new CAXDbProject();
            m_projects.ReadDbProject(project);
            projects.push_back(project);
        }
        CErrorLogging* log = ServerErrorLog();
        for (CAXDbProject* project : projects) {
            int32_t status = kOpenStatusUnknown;
            CAXString folder;
            GetFullDbPath(project->m_folder.GetCString(), folder);
            // The result is dropped on purpose: it clears out an earlier error for this folder, so
            // the text taken after a failed open belongs to this attempt.
            if (log != nullptr) log->TakeFirstErrorOf(folder.GetCString());
            bool opened = list != nullptr && list->CreateDbItemAndInsertIntoList(*project, &status);
            if (opened) {
                // The compaction flag is cleared only after a successful open, so a request that
                // was not carried out survives. The row has to be sought again because the reading
                // loop left the cursor elsewhere and opening may have moved it.
                if (project->m_compactOnce && SeekLiveRecordId(m_projects, project->m_recordId))
                    m_projects.m_compOnce.SetBool(false);
                RemoveStartupStatus(project->m_recordId);
            } else {
                StoreStartupStatus(project->m_recordId, status);
                CAXString text;
                text.Format(300, kUnreadableFormat, project->GetDbDesc());
                LogForServerDatabase(kLogError, text.GetCString(), 0);
                const std::string why =
                    log != nullptr ? log->TakeFirstErrorOf(folder.GetCString()) : std::string();
                m_unopenedProjects.push_back("The project \"" + std::string(project->GetDbDesc()) +
                                             "\" (folder " + folder.GetCString() + ") could not be opened" +
                                             (why.empty() ? std::string(".") : ": " + why));
                // A project that failed to open is flagged for compaction, which the next
                // successful open carries out and clears.
                if (SeekLiveRecordId(m_projects, project->m_recordId)) m_projects.m_compOnce.SetBool(true);
            }
            delete project;
        }
        m_projects.FlushTable();
        // Maintenance threads start only after every collected project has been tried. List
        // positions run from 1 to GetCount(), not from 0.
        for (int32_t i = m_dbList->GetCount(); i >= 1; --i) {
            CNVDbListItem* item = m_dbList->GetAt(i);
            if (item->NeedsMaintenanceThread()) m_runtime->StartDatabaseThread(item->m_databaseId);
        }
    } catch (...) {
        DbLogUnexpectedError(kLogError, "CNorvaneServerDB::InitializeNVDatabaseList", 0, kServerDatabaseName,
                             nullptr);
    }
}

// Moves the texts out and leaves an empty vector behind, so each text is handed over once.
std::vector<std::string> CNorvaneServerDB::TakeUnopenedProjects() {
    CAXMutexMgr dbLock(&m_dbMutex);
    if (!dbLock.GetLock(kWaitForever)) return {};
    return std::exchange(m_unopenedProjects, {});
}

// The returned pointer does not own the cache: its deleter only gives back the in-use hold on the
// list item. The hold is taken while the list mutex is still locked, so DeleteDbProjectRecord,
// which removes items under the same mutex, cannot take the item out between the lookup and the
// hold. Null stands for no list, a lock that timed out, an unknown record or an item without a
// cache.
std::shared_ptr<CProjectCacheHandle> CNorvaneServerDB::UseDbCache(int32_t recordId) {
    if (m_dbList == nullptr) return nullptr;
    CAXMutexMgr lock(&m_dbList->m_mutex);
    if (!lock.GetLock(kDbListMutexWait)) {
        LogForServerDatabase(
            kLogError, "Accessing a database cache object failed because list mutex could not be locked.", 0);
        return nullptr;
    }
    CNVDbListItem* item = m_dbList->FindItemForDatabase(recordId);
    CProjectCacheHandle* cache = item != nullptr ? item->GetDbCache() : nullptr;
    if (cache == nullptr) return nullptr;
    item->HoldInUse();
    return std::shared_ptr<CProjectCacheHandle>(cache, [item](CProjectCacheHandle*) { item->ReleaseInUse(); });
}

// The list is emptied first, even when the call then fails. A row that cannot be read or inserted
// is logged and skipped while the rest are still added, so false can come with a partly filled
// list. A project is deleted here only if the list did not take it.
bool CNorvaneServerDB::ReadAllDbProjectsIntoList(CAXDbProjectList& list) {
    static constexpr const char* kPrefix =
        "Unable to read the list of database projects from the server database because ";
    list.DeleteAll();
    try {
        if (!m_initialized) return false;
        CAXMutexMgr lock(&m_dbMutex);
        if (!lock.GetLock(kWaitForever)) return false;
        bool ok = true;
        for (bool more = FirstLiveRowOf(m_projects, nullptr); more; more = NextLiveRowOf(m_projects)) {
            auto* project = new CAXDbProject();
            if (!m_projects.ReadDbProject(project) || !list.InsertByListOrder(project)) {
                LogErrorWithReason(kLogError, kPrefix, "reading the database project object failed", 0);
                delete project;
                ok = false;
            }
        }
        return ok;
    } catch (...) {
        LogErrorWithReason(kLogError, kPrefix,
                           "an unexpected error occurred in CNorvaneServerDB::ReadAllDbProjectsIntoList.", 0);
        return false;
    }
}

// Returns the record id, -1 on failure, or kProjectDescriptionTaken. The row is committed before
// the list is touched, so a project whose database does not open is still saved: the id is valid,
// opened is false and status tells more.
int32_t CNorvaneServerDB::SaveDbProjectRecord(CAXDbProject& project, CAXString& path, bool& opened,
                                              int32_t& status) {
    static constexpr const char* kPrefix = "Unable to save database project record because ";
    opened = true;
    status = kOpenStatusUnknown;
    CAXMutexMgr lock(&m_dbMutex);
    if (!m_initialized) {
        LogErrorWithReason(kLogError, kPrefix, "CNorvaneServerDB is not initialized.", 0);
        return -1;
    }
    if (!lock.GetLock(kWaitForever)) {
        LogErrorWithReason(kLogError, kPrefix, "error getting server database lock.", 0);
        return -1;
    }
    if (!IsAllowedDbFolder(project.m_folder.GetCString()) && !KeepsStoredFolder(project)) {
        LogErrorWithReason(kLogError, kPrefix,
                           "the database directory is not a folder below the AXDbs folder.", 0);
        return -1;
    }
    if (!m_connection.StartTransaction()) {
        LogErrorWithReason(kLogError, kPrefix, "could not start a transaction.", 0);
        return -1;
    }
    int32_t savedId = -1;
    try {
        // The description names the project in every list: another project's is refused by name.
        CAXString wanted(project.m_description);
        wanted.Trim();
        // Names are compared trimmed and with case, so "Sales " clashes with "Sales" but "sales"
        // does not. The project's own row is skipped, otherwise saving it without renaming would
        // be refused. Holding m_dbMutex from here to the commit keeps another save from adding the
        // same name in between.
        for (bool more = FirstLiveRowOf(m_projects, nullptr); more; more = NextLiveRowOf(m_projects)) {
            CAXDbProject other;
            if (!m_projects.ReadDbProject(&other) || other.m_recordId == project.m_recordId) continue;
            other.m_description.Trim();
            if (std::strcmp(other.m_description.GetCString(), wanted.GetCString()) == 0) {
                m_connection.RollbackTransaction();
                return kProjectDescriptionTaken;
            }
        }
        // A new project keeps the order number it asks for only if that is positive and free;
        // otherwise it goes to the end. With rows at 1, 2 and 5, a request for 3 stays, while a
        // request for 2 is reset to 0 by the loop and becomes 6. In an empty table a project
        // without a number gets 1.
        if (project.m_recordId == -1) {
            int16_t largest = 0;
            for (bool more = FirstLiveRowOf(m_projects, nullptr); more; more = NextLiveRowOf(m_projects)) {
                auto order = static_cast<int16_t>(m_projects.m_listOrder.GetLong());
                if (order > largest) largest = order;
                if (order == project.m_listOrder) project.m_listOrder = 0;
            }
            if (project.m_listOrder <= 0) project.m_listOrder = static_cast<int16_t>(largest + 1);
        }
        if (!m_projects.WriteRecordToDatabase(&project, &savedId, 0)) {
            m_connection.RollbackTransaction();
            LogErrorWithReason(kLogError, kPrefix, m_projects.GetErrorText(), 0);
            return -1;
        }
        if (!CommitAndFlush()) return -1;
    } catch (...) {
        m_connection.RollbackTransaction();
        LogErrorWithReason(kLogError, kPrefix, "an unexpected error occurred.", 0);
        return -1;
    }

    // From here on the row is saved, so a list mutex that times out is logged but does not turn
    // the save into a failure.
    if (m_dbList != nullptr) {
        CAXMutexMgr listLock(&m_dbList->m_mutex);
        if (!listLock.GetLock(kDbListMutexWait)) {
            LogErrorWithReason(kLogError, kPrefix, "list mutex could not be locked.", 0);
        } else {
            // The list item is made from project, and a new project still carries -1 until this
            // line.
            project.m_recordId = savedId;
            auto* list = dynamic_cast<CAXDbList*>(m_dbList);
            // A project already in the list is updated in place, whether or not it is still
            // active. Only an active project that is not in the list is opened, and its thread
            // starts only if that succeeds.
            if (CNVDbListItem* item = m_dbList->FindItemForDatabase(savedId)) {
                item->UpdateFromDbProject(project);
            } else if (project.m_active && list != nullptr) {
                if (list->CreateDbItemAndInsertIntoList(project, &status)) {
                    m_runtime->StartDatabaseThread(savedId);
                    RemoveStartupStatus(savedId);
                } else {
                    StoreStartupStatus(savedId, status);
                    CAXString text;
                    text.Format(300, kUnreadableFormat, project.GetDbDesc());
                    LogForServerDatabase(kLogError, text.GetCString(), 0);
                    opened = false;
                }
            }
        }
    }
    project.m_recordId = savedId;
    GetFullDbPath(project.m_folder.GetCString(), path);
    return savedId;
}

// Deletes the row first, then stops the project's thread, logs its sessions out and takes the item
// out of the list. Once the row is gone the result is true, even if the item has to stay because
// sessions did not leave in time or a mutex was not obtained. path receives the folder the row
// named, or a placeholder text when no live row was found.
bool CNorvaneServerDB::DeleteDbProjectRecord(int32_t recordId, CAXString& path) {
    static constexpr const char* kPrefix = "Unable to delete database project record because ";
    try {
        bool deleted = false;
        {
            // This block ends before the wait for sessions below, so the server database is not
            // locked for up to 15 seconds.
            CAXMutexMgr lock(&m_dbMutex);
            if (!m_initialized) {
                LogErrorWithReason(kLogError, kPrefix, "CNorvaneServerDB is not initialized.", 0);
                return false;
            }
            if (!lock.GetLock(kWaitForever)) {
                LogErrorWithReason(kLogError, kPrefix, "error getting server database lock.", 0);
                return false;
            }
            // The folder has to be read before the deletion, because afterwards the row can no
            // longer be sought by its id.
            if (SeekLiveRecordId(m_projects, recordId)) {
                CAXString folder;
                m_projects.m_dbPath.GetString(folder);
                GetFullDbPath(folder.GetCString(), path);
            } else {
                path.Assign("<unknown path location>");
            }
            deleted = m_projects.DeleteRecordFromDatabase(recordId);
            if (deleted) m_projects.FlushTable();
        }
        if (!deleted) return false;

        m_runtime->StopDatabaseThread(recordId);
        if (m_dbList != nullptr) {
            CAXMutexMgr listLock(&m_dbList->m_mutex);
            if (!listLock.GetLock(kDbListMutexWait)) {
                LogErrorWithReason(kLogError, kPrefix, "error getting database list mutex locked.", 0);
            } else if (CNVDbListItem* item = m_dbList->FindItemForDatabase(recordId)) {
                item->ClearAccessFlags();
                // Other list operations can go on during the wait. The list may change meanwhile,
                // so item is not used after this point and the entry is looked up again by record
                // id.
                listLock.Release();
                // Sessions still using the project get up to 15 seconds to leave.
                auto deadline = m_clock->Now() + std::chrono::milliseconds(15000);
                int32_t remaining = m_runtime->LogoutSessionsUsingDB(recordId);
                // Each round repeats the logout and gets the number of sessions still there. With
                // a pause of 100 ms that makes at most about 150 rounds before the deadline.
                while (remaining > 0 && m_clock->Now() < deadline) {
                    m_clock->SleepFor(std::chrono::milliseconds(100));
                    remaining = m_runtime->LogoutSessionsUsingDB(recordId);
                }
                if (remaining <= 0) {
                    // Keeps the item alive once it has left the list, so it can be closed after
                    // the list mutex is released and a slow request does not hold up other users
                    // of the list.
                    std::unique_ptr<CNVDbListItem> taken;
                    if (!listLock.GetLock(kDbListMutexWait))
                        LogErrorWithReason(kLogError, kPrefix, "error getting database list mutex locked.",
                                           0);
                    else
                        taken = m_dbList->TakeDbItemFromList(recordId);
                    listLock.Release();
                    // Requests still in the cache end before it is closed.
                    CNVDbList::CloseAndDelete(std::move(taken));
                }
            }
        }
        // m_startupStatus is guarded by m_dbMutex, which was given up after the row was deleted
        // and has to be taken again.
        CAXMutexMgr lock(&m_dbMutex);
        if (!lock.GetLock(kDbListMutexWait)) {
            LogErrorWithReason(kLogError, kPrefix, "error getting server database lock.", 0);
        } else {
            RemoveStartupStatus(recordId);
        }
        return true;
    } catch (...) {
        DbLogUnexpectedError(kLogError, "CNorvaneServerDB::DeleteDbProjectRecord", 0, kServerDatabaseName,
                             nullptr);
        return false;
    }
}

// Both rows change within one transaction, so an error on the way leaves both with their old
// numbers. The open list follows only after the commit.
bool CNorvaneServerDB::SwapDbProjectOrder(int32_t recordIdA, int32_t recordIdB) {
    static constexpr const char* kPrefix = "Unable to swap order of database project records because ";
    CAXMutexMgr lock(&m_dbMutex);
    if (!BeginLockedTransaction(lock, kPrefix)) return false;
    try {
        const char* reason = nullptr;
        int32_t orderA = 0;
        int32_t orderB = 0;
        if (!SeekLiveRecordId(m_projects, recordIdA)) {
            reason = "unable to find the record in the database.";
        } else {
            orderA = m_projects.m_listOrder.GetLong();
            if (!SeekLiveRecordId(m_projects, recordIdB))
                reason = "unable to find the record in the database.";
        }
        if (reason == nullptr) {
            // The cursor is on B at this point. With A at 2 and B at 5, B goes to 0, A takes 5,
            // and B then takes 2; writing 5 to A straight away would clash with B. d4skip by 0
            // stays on the row, and its result is tested so that the chain stops at a failed step.
            orderB = m_projects.m_listOrder.GetLong();
            // The order tag is unique: B takes a value no row holds while A moves,
            // then the final value. Order numbers are positive, so 0 is free.
            if (!m_projects.m_listOrder.SetLong(0) || d4skip(m_projects.GetDataHandle(), 0) != 0 ||
                !SeekLiveRecordId(m_projects, recordIdA) || !m_projects.m_listOrder.SetLong(orderB) ||
                !SeekLiveRecordId(m_projects, recordIdB) || !m_projects.m_listOrder.SetLong(orderA) ||
                d4skip(m_projects.GetDataHandle(), 0) != 0) {
                reason = m_projects.GetErrorText() != nullptr ? m_projects.GetErrorText()
                                                              : "unable to find the record in the database.";
            }
        }
        if (reason != nullptr) {
            m_connection.RollbackTransaction();
            LogErrorWithReason(kLogError, kPrefix, reason, 0);
            return false;
        }
        if (!CommitAndFlush()) return false;
    } catch (...) {
        m_connection.RollbackTransaction();
        LogErrorWithReason(kLogError, kPrefix, "an unexpected error occurred.", 0);
        return false;
    }
    // Swapping the items in memory is secondary: if the list mutex is not obtained the method
    // still returns true, because the rows are already committed.
    if (m_dbList != nullptr) {
        CAXMutexMgr listLock(&m_dbList->m_mutex);
        if (listLock.GetLock(kDbListMutexWait)) m_dbList->SwapListOrder(recordIdA, recordIdB);
    }
    return true;
}

// Looks at the items of the open list only. A project that has a row but no item does not count
// here, unlike in ListsFolder. A lock that times out is logged and gives false.
bool CNorvaneServerDB::IsNVDbDirInUse(const char* folder) {
    if (m_dbList == nullptr) return false;
    CAXMutexMgr lock(&m_dbList->m_mutex);
    if (!lock.GetLock(kDbListMutexWait)) {
        LogForServerDatabase(kLogError, "IsNVDbDirInUse failed because list mutex could not be locked.", 0);
        return false;
    }
    return m_dbList->FindItemForDirectory(folder) != nullptr;
}

// Returns true in every case; a project folder that is absent or unreadable simply adds nothing to
// data. Ids start at 1 and are used up only by folders that are offered.
bool CNorvaneServerDB::ListAddableDatabaseDirectories(CAXDropdownData& data) {
    CAXString folder;
    GetFullDbPath("", folder);
    if (folder.IsEmpty() || !IsDirectory(folder.GetCString(), 'r')) return true;
    char name[261] = {};
    intptr_t search = FindFirstInDirectory(folder.GetCString(), name, sizeof name);
    if (search == -1) return true;
    int32_t id = 0;
    do {
        // In a do-while loop, continue jumps to the condition, so the search still moves on to the
        // next entry.
        if (name[0] == '\0') continue;
        CAXString entry(folder);
        entry += name;
        // Any nonzero answer keeps a folder out: already listed, not a complete database, still
        // marked as being created, or left by an unfinished conversion.
        if (IsDirectory(entry.GetCString(), 'r') && CanDatabaseDirectoryBeAdded(name) == 0)
            data.InsertAt(-1, ++id, name);
    } while (FindNextInDirectory(search, name, sizeof name));
    CloseDirectorySearch(search);
    return true;
}

std::vector<CDatabaseLeftForRepair> CNorvaneServerDB::CloseAllDatabases() {
    // Each closed folder is asked afterwards which tables its close left for
    // the repair: the open marks in the files hold whatever path the close took.
    std::vector<std::pair<std::string, std::string>> closed;  // the database as named, its folder
    try {
        if (!m_initialized) return {};
        if (m_dbList != nullptr) {
            CAXMutexMgr listLock(&m_dbList->m_mutex);
            if (!listLock.GetLock(kDbListMutexWait))
                LogForServerDatabase(kLogWarning,
                                     "Unable to obtain database list's mutex when closing all databases.", 0);
            // Name and folder are copied into strings of our own, because they come from the items
            // that DeleteAllDbItemsFromList removes right after this loop.
            for (int32_t i = 1; i <= m_dbList->GetCount(); ++i) {
                CNVDbListItem* item = m_dbList->GetAt(i);
                const CProjectCacheHandle* cache = item != nullptr ? item->GetDbCache() : nullptr;
                const char* folder = cache != nullptr ? cache->GetDatabaseFolder() : nullptr;
                if (folder == nullptr || *folder == '\0') continue;
                const char* name = cache->GetDatabaseName();
                closed.emplace_back(
                    std::string("the project ") + (name != nullptr && *name != '\0' ? name : folder), folder);
            }
            m_dbList->DeleteAllDbItemsFromList();
        }
        // The list mutex was released at the end of the block above. Waiting for m_dbMutex while
        // holding it would reverse the lock order used elsewhere and could deadlock.
        CAXMutexMgr lock(&m_dbMutex);
        lock.GetLock(kWaitForever);
        // Waiting log entries are written while the tables are still open. m_initialized is
        // cleared before the tables close, so methods that test it turn back from then on.
        WritePendingLogEntries();
        m_initialized = false;
        CloseDatabaseTables();
        closed.emplace_back("the server database", m_serverFolder.GetCString());
    } catch (...) {}
    // Each is closed now (the server database's ownership lock, which no
    // close marks, still keeps it ours): what its close could not write is
    // written from its log where the disk has room again.
    std::vector<CDatabaseLeftForRepair> left;
    // Covers the databases noted in closed, even if an exception ended the closing early. For each
    // one, entry.tables receives what is still left for the repair and entry.written what could be
    // written now; a database with neither is not reported.
    for (const auto& [database, folder] : closed) {
        CAXString activeLog;
        BuildLogFolderPath(&activeLog, folder.c_str());
        activeLog += kActiveLogName;
        CDatabaseLeftForRepair entry{database, {}, {}};
        entry.tables = WriteTablesLeftForRepair(folder, activeLog.GetCString(), &entry.written);
        if (!entry.tables.empty() || !entry.written.empty()) left.push_back(std::move(entry));
    }
    return left;
}

// ---------------------------------------------------------------- CAmbrixServerDB

CAmbrixServerDB::CAmbrixServerDB(ax::platform::Clock* clock, DbCacheFactory factory)
    : CNorvaneServerDB(clock) {
    // The default factory reads m_flushAfterWrite each time it makes a cache, so a value set after
    // construction applies to databases opened later. It captures this and must not be called once
    // the object is gone.
    if (!factory)
        factory = [this] {
            return std::unique_ptr<CProjectCacheHandle>(new CProjectDatabaseCache(m_flushAfterWrite));
        };
    m_dbList = new CAXDbList(std::move(factory), m_serverFolder);
}

CNVDbList* CAmbrixServerDB::GetDbList() {
    return m_dbList;
}

// A nonzero result tells why the folder cannot be added, with kStatusFailed for an exception. The
// file checks come first, so m_dbMutex is needed only for a folder that looks like a finished
// database.
uint8_t CAmbrixServerDB::CanDatabaseDirectoryBeAdded(const char* folder) {
    try {
        if (folder == nullptr || !IsAllowedDbFolder(folder)) return kFolderNotDatabase;
        CAXString full;
        GetFullDbPath(folder, full);
        CAXString lockFile;
        CAXString defectsFile;
        BuildDataFilePath(&lockFile, full.GetCString(), "OWNERLCK");
        BuildDataFilePath(&defectsFile, full.GetCString(), "DEFECTS");
        CAXString marker(full);
        marker += kCreatingMarker;
        // Both files must be there and the creation marker must not: while the marker exists, the
        // folder is being built or its creation was cut short, even if the two files are already
        // in place.
        if (!Readable(lockFile.GetCString()) || !Readable(defectsFile.GetCString()) ||
            Readable(marker.GetCString()))
            return kFolderNotDatabase;
        if (!UnfinishedConversionMark(full.GetCString()).empty()) return kFolderConversionUnfinished;
        CAXMutexMgr lock(&m_dbMutex);
        if (!lock.GetLock(kWaitForever)) {
            LogForServerDatabase(
                kLogError, "CanDatabaseDirectoryBeAdded failed due to an error getting server database lock.",
                0);
            return 0;
        }
        return ListsFolder(full) ? kFolderListed : 0;
    } catch (...) {
        return kStatusFailed;
    }
}

// Checks the name and the folder, marks the folder, runs the builder and finishes with
// EndCreation, which keeps the folder only for kCreateOk. No project row is written here, so a
// database that was created successfully is not yet on the list.
uint8_t CAmbrixServerDB::CreateNewDatabase(const char* folder, bool fromTemplate, int32_t templateId,
                                           const char* adminLogin) {
    static constexpr const char* kPrefix = "Unable to create Ambrix database project because ";
    if (!m_initialized) {
        LogErrorWithReason(kLogError, kPrefix, "CAmbrixServerDB is not initialized.", 0);
        return kStatusFailed;
    }
    if (folder == nullptr || *folder == '\0') {
        LogErrorWithReason(kLogWarning, kPrefix, "the specified directory name was blank.", 0);
        return kCreateBlankFolder;
    }
    if (!IsAllowedDbFolder(folder)) {
        LogErrorWithReason(kLogWarning, kPrefix,
                           "the database directory is not a folder below the AXDbs folder.", 0);
        return kCreateBlankFolder;
    }
    CAXString projects(m_serverFolder);
    projects += kProjectDbsFolderName;
    if (!EnsureDatabaseDirectory(projects.GetCString(), false)) return kCreateBlankFolder;
    // Held until the method returns. From the test for an empty folder to EndCreation, no other
    // creation and neither of the two removal methods can work on the same folder.
    std::lock_guard<std::mutex> creating(m_createMutex);
    CAXString full;
    GetFullDbPath(folder, full);
    std::string path = full.GetCString();
    // BeginCreation and EndCreation append the marker's name directly to this text, so it has to
    // end in a slash.
    if (path.empty() || path.back() != '/') path += '/';
    // A folder that holds something is no place for a new database: said
    // for the folder, whatever of it the builder would meet first.
    {
        std::error_code error;
        // An existing empty folder is accepted. is_empty is asked only of a directory; a plain
        // file of that name is refused by the test before it.
        if (std::filesystem::exists(path, error) &&
            (!std::filesystem::is_directory(path, error) || !std::filesystem::is_empty(path, error))) {
            CAXString lockFile;
            BuildDataFilePath(&lockFile, path.c_str(), "OWNERLCK");
            const std::string reason = "the folder " + path + " exists already" +
                                       (Readable(lockFile.GetCString())
                                            ? " and holds a database (Add Existing Database puts it on the list)."
                                            : " and holds files.");
            LogErrorWithReason(kLogWarning, kPrefix, reason.c_str(), 0);
            return kCreateFolderInUse;
        }
    }
    // Both are declared outside the try block so that EndCreation sees them after an exception.
    // Returning early for an unknown template needs no cleanup, because nothing has been marked by
    // then.
    bool marked = false;
    uint8_t result = kStatusFailed;
    try {
        CAXString templatePath;
        if (fromTemplate) {
            // The lock covers only reading the template's row. It is released before the builder
            // runs, so the server database stays usable during a long copy.
            CAXMutexMgr lock(&m_dbMutex);
            if (!lock.GetLock(kWaitForever) || !SeekLiveRecordId(m_projects, templateId)) {
                LogErrorWithReason(kLogWarning, kPrefix,
                                   "the specified database template record was not found.", 0);
                return kStatusFailed;
            }
            CAXString templateFolder;
            m_projects.m_dbPath.GetString(templateFolder);
            GetFullDbPath(templateFolder.GetCString(), templatePath);
        }
        // Marked before its first table exists: a creation killed part-way
        // is found at the next start.
        marked = BeginCreation(path);
        CAXDbBuilder builder;
        if (!m_programFolder.empty()) builder.SetProgramFolder(m_programFolder.c_str());
        // The builder's question is answered through IsNVDbDirInUse, which takes the list mutex.
        // The callback captures this, which outlives the builder.
        builder.SetInUseQuery([this](const char* inUse) { return IsNVDbDirInUse(inUse); });
        result = fromTemplate ? builder.CreateDatabaseFromTemplate(templatePath.GetCString(), full.GetCString())
                              : builder.CreateDatabaseWithDefaults(full.GetCString(), adminLogin);
    } catch (...) {
        LogErrorWithReason(kLogError, kPrefix, "an unexpected error occurred.", 0);
        result = kStatusFailed;
    }
    // Placed after the catch so that an exception also undoes the half-built folder.
    EndCreation(path, marked, result == kCreateOk);
    return result;
}

// True means the folder was new or empty and now carries the marker. That is what allows
// EndCreation to delete the whole folder later, so false must be returned for a folder with
// content.
bool CAmbrixServerDB::BeginCreation(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code error;
    if (fs::exists(folder, error)) {
        // A folder with something in it is no creation of ours to undo.
        if (!fs::is_directory(folder, error) || !fs::is_empty(folder, error) || error) return false;
    } else if (!CNVDbBuilder::CreateDatabaseDirectory(folder.c_str())) {
        return false;
    }
    const std::string marker = folder + kCreatingMarker;
    const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // The marker is flushed before the builder writes its first table. The result is kept in a
    // variable so that the descriptor is closed whether or not the flush succeeded.
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

// An unmarked folder is left alone, since its content may not come from this creation. Success
// removes only the marker; failure removes the folder with everything built so far. Errors are
// swallowed, and a marker left behind is handled by RemoveUnfinishedDatabaseFolders.
void CAmbrixServerDB::EndCreation(const std::string& folder, bool marked, bool created) {
    if (!marked) return;
    std::error_code error;
    if (created)
        std::filesystem::remove(folder + kCreatingMarker, error);
    else
        std::filesystem::remove_all(folder, error);
}

// Compares full paths, because rows may hold a bare name or a path. Inactive projects count as
// well, so their folders are neither offered nor deleted. The caller must hold m_dbMutex, as the
// walk moves the cursor of m_projects.
bool CAmbrixServerDB::ListsFolder(const CAXString& full) {
    CAXString rowFolder;
    CAXString rowFull;
    for (bool more = FirstLiveRowOf(m_projects, nullptr); more; more = NextLiveRowOf(m_projects)) {
        m_projects.m_dbPath.GetString(rowFolder);
        GetFullDbPath(rowFolder.GetCString(), rowFull);
        if (rowFull.Compare(full, true) == 0) return true;
    }
    return false;
}

// Undoes a finished creation that never got a project row; a folder named by a row is refused with
// kFolderListed. A folder that does not exist gives 0 as well, because remove_all does not treat
// that as an error. full is filled in even when the removal is refused or fails.
uint8_t CAmbrixServerDB::RemoveUnlistedDatabase(const char* folder, CAXString& full) {
    namespace fs = std::filesystem;
    if (folder == nullptr || *folder == '\0' || !IsAllowedDbFolder(folder)) return kStatusFailed;
    std::lock_guard<std::mutex> creating(m_createMutex);
    GetFullDbPath(folder, full);
    {
        CAXMutexMgr lock(&m_dbMutex);
        if (!lock.GetLock(kWaitForever)) return kStatusFailed;
        if (ListsFolder(full)) return kFolderListed;
    }
    std::error_code error;
    fs::remove_all(full.GetCString(), error);
    if (error) {
        const std::string text = "The new project database folder " + std::string(full.GetCString()) +
                                 " could not be removed: " + error.message();
        LogForServerDatabase(kLogWarning, text.c_str(), 0);
        return kStatusFailed;
    }
    const std::string text = "The new project database folder " + std::string(full.GetCString()) +
                             " was removed: its creation was cancelled before the database was put on the list.";
    LogForServerDatabase(kLogInformation, text.c_str(), 0);
    return 0;
}

int CAmbrixServerDB::RemoveUnfinishedDatabaseFolders() {
    namespace fs = std::filesystem;
    CAXString projects;
    GetFullDbPath("", projects);
    std::error_code error;
    if (projects.IsEmpty() || !fs::is_directory(projects.GetCString(), error)) return 0;
    int removed = 0;
    // A creation in progress has the marker in its folder too. Waiting for this mutex lets it
    // finish first, so its folder is not mistaken for an abandoned one.
    std::lock_guard<std::mutex> creating(m_createMutex);
    for (const auto& entry : fs::directory_iterator(projects.GetCString(), error)) {
        std::error_code entryError;
        if (!entry.is_directory(entryError) || !fs::exists(entry.path() / kCreatingMarker, entryError)) continue;
        const std::string name = entry.path().filename().string();
        bool listed = false;
        {
            CAXMutexMgr lock(&m_dbMutex);
            // Without the lock it is unknown whether a row names this folder, so it is left as it
            // is.
            if (!lock.GetLock(kWaitForever)) continue;
            CAXString full;
            GetFullDbPath(name.c_str(), full);
            listed = ListsFolder(full);
        }
        // A project row naming it was written after the creation ended: only
        // the mark was left behind.
        if (listed) {
            fs::remove(entry.path() / kCreatingMarker, entryError);
            continue;
        }
        // remove_all reports failure through its largest return value and through the error code.
        // Such a folder is neither counted nor logged as removed, and the loop goes on with the
        // next.
        if (fs::remove_all(entry.path(), entryError) == static_cast<std::uintmax_t>(-1) || entryError) continue;
        ++removed;
        const std::string text = "The project database folder " + entry.path().string() +
                                 " was removed because its creation never finished.";
        LogForServerDatabase(kLogWarning, text.c_str(), 0);
    }
    return removed;
}
