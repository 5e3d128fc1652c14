// The in-memory list of the project databases that the server has open: one
// item per open project, ordered by list order, each owning the project's
// cache. The list's mutex guards membership, order and the items' flags; the
// caller takes it (CAXMutexMgr, 25000 ms) around every list operation, and a
// cache is used after the mutex is let go. Safe for concurrent use under that
// mutex.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "foundation/values/ax_array.h"
#include "foundation/values/ax_string.h"
#include "server/runtime/sync.h"

class CAXDbProject;

// The list mutex's time-out.
inline constexpr uint32_t kDbListMutexWait = 25000;

// Statuses that opening a project database leaves: 1 nothing more precise,
// 2 another process holds it, 4 its version differs.
inline constexpr int32_t kOpenStatusUnknown = 1;

// What the project database list needs of the cache of one open project
// database: opening, closing, its folder and name. The project cache of the
// server's sessions plugs in behind it through the list's cache factory.
class CProjectCacheHandle {
public:
    CProjectCacheHandle() = default;
    CProjectCacheHandle(const CProjectCacheHandle&) = delete;
    CProjectCacheHandle& operator=(const CProjectCacheHandle&) = delete;
    virtual ~CProjectCacheHandle() = default;

    // Opens the project database in the folder (packing its tables when
    // compact is set). False on failure, with *status set to 2 or 4 where
    // that is known (the caller sets it to 1 beforehand).
    virtual bool Initialize(int32_t recordId, const char* folder, bool compact, int32_t* status) = 0;
    // Closes the project database under the cache's write lock.
    virtual void CloseDatabase() = 0;
    // The folder the cache was opened on, with a trailing "/".
    const char* GetDatabaseFolder() const { return m_folder.GetCString(); }
    int32_t GetDatabaseId() const { return m_recordId; }
    // The project's name, as log entries about the project show it.
    const char* GetDatabaseName() const { return m_name.GetCString(); }
    void SetDatabaseName(const CAXString& name) { m_name = name; }

protected:
    CAXString m_folder;
    CAXString m_name;
    int32_t m_recordId = -1;
};

// Builds the cache of a new list item; the server database installs one that
// opens defect-tracking project databases.
using DbCacheFactory = std::function<std::unique_ptr<CProjectCacheHandle>()>;

class CNVDbListItem {
public:
    CNVDbListItem() = default;
    CNVDbListItem(const CNVDbListItem&) = delete;
    CNVDbListItem& operator=(const CNVDbListItem&) = delete;
    virtual ~CNVDbListItem() = default;

    // Opens the item's project database. True on success (the item takes
    // over the project's name, id, flags and list order).
    virtual bool Initialize(const CAXDbProject& project, int32_t* status) = 0;
    virtual CProjectCacheHandle* GetDbCache() = 0;
    virtual bool NeedsMaintenanceThread() = 0;
    virtual bool IsReserved() = 0;

    // Takes over the project's name and active flag; its user flags only
    // while active (both false otherwise). Id, order and cache stay.
    void UpdateFromDbProject(const CAXDbProject& project);
    // No new logon is admitted while these are false.
    void ClearAccessFlags();

    // A request that uses the item's cache without a listed session holds
    // it in use from its look-up (under the list's mutex) to its end; the
    // item's removal takes it out of the list, then waits until no request
    // holds it before it closes the cache (AwaitUnused).
    void HoldInUse();
    void ReleaseInUse();
    void AwaitUnused();
    // Whether a removal is waiting in AwaitUnused.
    bool RemovalWaiting();

    CAXString m_name;
    int32_t m_databaseId = -1;
    bool m_active = false;
    bool m_webUsers = false;
    bool m_nativeUsers = false;
    int16_t m_listOrder = 0;

private:
    std::mutex m_useMutex;
    std::condition_variable m_unused;
    int m_uses = 0;
    bool m_removalWaiting = false;
};

class CAXDbListItem : public CNVDbListItem {
public:
    explicit CAXDbListItem(std::unique_ptr<CProjectCacheHandle> cache) : m_cache(std::move(cache)) {}
    bool Initialize(const CAXDbProject& project, int32_t* status) override;
    CProjectCacheHandle* GetDbCache() override { return m_cache.get(); }
    bool NeedsMaintenanceThread() override { return true; }
    bool IsReserved() override { return false; }

    // The server folder that plain folder names resolve below.
    CAXString m_serverFolder;

private:
    std::unique_ptr<CProjectCacheHandle> m_cache;
};

class CNVDbList : public LList {
public:
    CNVDbList() = default;
    // Deletes every item, last to first.
    ~CNVDbList() override;

    virtual CNVDbListItem* CreateDbItem(const CAXDbProject& project) = 0;

    CNVDbListItem* GetAt(int32_t index) const { return static_cast<CNVDbListItem*>(GetItemPtrAt(index)); }
    // Searches from the last item; null when none has the id.
    CNVDbListItem* FindItemForDatabase(int32_t recordId) const;
    // The item whose cache's folder equals the text ignoring case; null for a null text or none.
    CNVDbListItem* FindItemForDirectory(const char* folder) const;
    // Exchanges the places and the list orders of the two items; nothing when either is missing.
    void SwapListOrder(int32_t recordIdA, int32_t recordIdB);
    // Removes the item of the id from the list (no look-up finds it from
    // then on) and hands it over; null when there is none. The caller lets
    // the list's mutex go and hands it to CloseAndDelete, which waits until
    // no request holds it in use, then closes its cache and deletes it.
    std::unique_ptr<CNVDbListItem> TakeDbItemFromList(int32_t recordId);
    static void CloseAndDelete(std::unique_ptr<CNVDbListItem> item);
    void DeleteAllDbItemsFromList();
    // Inserts after the last item whose list order is <= the item's.
    bool InsertByListOrder(CNVDbListItem* item);

    CAXMutex m_mutex;
};

class CAXDbList : public CNVDbList {
public:
    CAXDbList(DbCacheFactory factory, CAXString serverFolder)
        : m_factory(std::move(factory)), m_serverFolder(std::move(serverFolder)) {}
    // Null when no cache could be made.
    CNVDbListItem* CreateDbItem(const CAXDbProject& project) override;
    // Creates, opens and inserts an item; false (the item deleted) when it
    // cannot be opened. The caller holds the list mutex.
    bool CreateDbItemAndInsertIntoList(const CAXDbProject& project, int32_t* status);

    void SetServerFolder(const CAXString& folder) { m_serverFolder = folder; }

private:
    DbCacheFactory m_factory;
    CAXString m_serverFolder;
};

// The folder of a project database as stored in DbPath, made absolute: a text
// holding ':', '/' or '\' is a path of its own (trimmed), any other a folder
// below "AXDbs/" of the server folder; the result ends with "/" unless empty.
void BuildFullDbPath(const CAXString& serverFolder, const char* folder, CAXString& out);
