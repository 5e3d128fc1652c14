/*
 * Keeps the databases a server has open as a list of items, each joining a cache handle with
 * access flags and a position. CreateDbItemAndInsertIntoList() builds an item, opens its database
 * and only then puts it in the list, sorted by list order. Removal runs in two steps:
 * TakeDbItemFromList() unlinks the item, and CloseAndDelete() waits until its users have released
 * it before closing. Indexes count from 1, and only the use count is guarded by a mutex here.
 */
#include "server/db/serverdb/nv_db_list.h"

#include "server/db/db_log.h"
#include "server/db/serverdb/server_tables.h"
#include "server/runtime/error_log.h"

// A name with a colon or slash counts as a path and is used as it is; any other name goes under
// AXDbs in the server folder, which must already end in a slash. With "/srv/", "sales" gives
// "/srv/AXDbs/sales/", while "D:\data" gives "D:/data/".
void BuildFullDbPath(const CAXString& serverFolder, const char* folder, CAXString& out) {
    CAXString trimmed(folder);
    trimmed.Trim();
    if (trimmed.Find(":") || trimmed.Find("/") || trimmed.Find("\\")) {
        out = trimmed;
        out.ReplaceChar('\\', '/');
    } else {
        out = serverFolder;
        out += "AXDbs/";
        out += trimmed;
    }
    if (!out.IsEmpty() && out.GetAt(out.GetLength() - 1) != '/') out += "/";
}

// ---------------------------------------------------------------- items

void CNVDbListItem::UpdateFromDbProject(const CAXDbProject& project) {
    m_name = project.m_description;
    if (CProjectCacheHandle* cache = GetDbCache()) cache->SetDatabaseName(m_name);
    m_active = project.m_active;
    // An inactive database admits nobody, whatever its own web and native settings say.
    m_webUsers = m_active && project.m_webUsers;
    m_nativeUsers = m_active && project.m_nativeUsers;
}

void CNVDbListItem::ClearAccessFlags() {
    m_active = false;
    m_webUsers = false;
    m_nativeUsers = false;
}

// Each hold needs exactly one ReleaseInUse(); a missing one leaves AwaitUnused() waiting forever.
void CNVDbListItem::HoldInUse() {
    std::lock_guard<std::mutex> hold(m_useMutex);
    ++m_uses;
}

void CNVDbListItem::ReleaseInUse() {
    std::lock_guard<std::mutex> hold(m_useMutex);
    // Notifies with the mutex still held: the waiter may delete the item as soon as it sees zero,
    // and the condition variable would go with it.
    if (--m_uses == 0) m_unused.notify_all();
}

void CNVDbListItem::AwaitUnused() {
    std::unique_lock<std::mutex> hold(m_useMutex);
    m_removalWaiting = true;
    // Returns at once when nobody holds the item. The wait gives up the mutex, so holders can
    // release and RemovalWaiting() can read the flag meanwhile.
    m_unused.wait(hold, [this] { return m_uses == 0; });
    m_removalWaiting = false;
}

bool CNVDbListItem::RemovalWaiting() {
    std::lock_guard<std::mutex> hold(m_useMutex);
    return m_removalWaiting;
}

bool CAXDbListItem::Initialize(const CAXDbProject& project, int32_t* status) {
    try {
        if (!m_cache) return false;
        bool compact = project.m_compactAlways || project.m_compactOnce;
        CAXString path;
        BuildFullDbPath(m_serverFolder, project.m_folder.GetCString(), path);
        // The fields below are set only once the cache has opened, so a failed open leaves them as
        // they were.
        if (!m_cache->Initialize(project.m_recordId, path.GetCString(), compact, status)) return false;
        m_name = project.m_description;
        m_cache->SetDatabaseName(m_name);
        m_databaseId = project.m_recordId;
        m_active = project.m_active;
        m_webUsers = project.m_webUsers;
        m_nativeUsers = project.m_nativeUsers;
        m_listOrder = project.m_listOrder;
        return true;
    } catch (...) {
        DbLogUnexpectedError(kLogError, "CAXDbListItem::Initialize", 0, nullptr, nullptr);
        return false;
    }
}

// ---------------------------------------------------------------- list

CNVDbList::~CNVDbList() {
    // Goes from the end, so a removal never shifts the items still to be visited. CloseDatabase()
    // is not called here; DeleteAllDbItemsFromList() does that.
    for (int32_t i = GetCount(); i >= 1; --i) {
        CNVDbListItem* item = GetAt(i);
        RemoveItems(1, i);
        delete item;
    }
}

// The list keeps ownership of the item it returns; nullptr means no match.
CNVDbListItem* CNVDbList::FindItemForDatabase(int32_t recordId) const {
    for (int32_t i = GetCount(); i >= 1; --i) {
        CNVDbListItem* item = GetAt(i);
        if (item != nullptr && item->m_databaseId == recordId) return item;
    }
    return nullptr;
}

CNVDbListItem* CNVDbList::FindItemForDirectory(const char* folder) const {
    if (folder == nullptr) return nullptr;
    for (int32_t i = GetCount(); i >= 1; --i) {
        CNVDbListItem* item = GetAt(i);
        if (item == nullptr) continue;
        CProjectCacheHandle* cache = item->GetDbCache();
        if (cache != nullptr && CAXString(cache->GetDatabaseFolder()).CompareText(folder, true) == 0)
            return item;
    }
    return nullptr;
}

void CNVDbList::SwapListOrder(int32_t recordIdA, int32_t recordIdB) {
    int32_t a = 0;
    int32_t b = 0;
    for (int32_t i = 1; i <= GetCount(); ++i) {
        if (GetAt(i)->m_databaseId == recordIdA) a = i;
        if (GetAt(i)->m_databaseId == recordIdB) b = i;
    }
    if (a == 0 || b == 0) return;
    CNVDbListItem* itemA = GetAt(a);
    CNVDbListItem* itemB = GetAt(b);
    // Order values and positions are swapped together, which keeps the list sorted for
    // InsertByListOrder(). If either id is missing, nothing changes.
    std::swap(itemA->m_listOrder, itemB->m_listOrder);
    SwapItems(a, b);
}

bool CNVDbList::InsertByListOrder(CNVDbListItem* item) {
    if (item == nullptr) return false;
    // Walks back past larger orders, so equal ones keep their order of arrival: adding 3 to 1, 3,
    // 7 stops at index 2 and inserts at 3. An empty list gives index 1.
    int32_t index = GetCount();
    while (index >= 1 && GetAt(index)->m_listOrder > item->m_listOrder) --index;
    CNVDbListItem* pointer = item;
    return InsertItems(1, index + 1, &pointer) != 0;
}

// Only unlinks the item and hands it to the caller; its database stays open and others may still
// hold it.
std::unique_ptr<CNVDbListItem> CNVDbList::TakeDbItemFromList(int32_t recordId) {
    for (int32_t i = GetCount(); i >= 1; --i) {
        CNVDbListItem* item = GetAt(i);
        if (item == nullptr || item->m_databaseId != recordId) continue;
        RemoveItems(1, i);
        return std::unique_ptr<CNVDbListItem>(item);
    }
    return nullptr;
}

void CNVDbList::CloseAndDelete(std::unique_ptr<CNVDbListItem> item) {
    try {
        if (item == nullptr) return;
        // The item must be off the list by now, so that no new user finds it. A caller that still
        // holds it itself would wait forever.
        item->AwaitUnused();
        if (CProjectCacheHandle* cache = item->GetDbCache()) cache->CloseDatabase();
        item.reset();
    } catch (...) {
        DbLogUnexpectedError(kLogError, "CNVDbList::CloseAndDelete", 0, nullptr, nullptr);
    }
}

void CNVDbList::DeleteAllDbItemsFromList() {
    try {
        for (int32_t i = GetCount(); i >= 1; --i) {
            CNVDbListItem* item = GetAt(i);
            RemoveItems(1, i);
            // The inner try lets the loop go on to the other databases when one fails to close.
            // Use counts are not awaited here, so no thread may still hold an item.
            try {
                if (item != nullptr && item->GetDbCache() != nullptr) item->GetDbCache()->CloseDatabase();
                delete item;
            } catch (...) {
                DbLogMessage(kLogWarning,
                             "While cleaning up the database item list, an unexpected error occurred.", 0,
                             nullptr, nullptr);
            }
        }
    } catch (...) {
        DbLogUnexpectedError(kLogWarning, "CNVDbList::DeleteAllDbItemsFromList", 0, nullptr, nullptr);
    }
}

// Gives nullptr without a factory or a cache. The server folder is copied in because Initialize()
// builds the path from it.
CNVDbListItem* CAXDbList::CreateDbItem(const CAXDbProject&) {
    std::unique_ptr<CProjectCacheHandle> cache = m_factory ? m_factory() : nullptr;
    if (!cache) return nullptr;
    auto* item = new (std::nothrow) CAXDbListItem(std::move(cache));
    if (item != nullptr) item->m_serverFolder = m_serverFolder;
    return item;
}

bool CAXDbList::CreateDbItemAndInsertIntoList(const CAXDbProject& project, int32_t* status) {
    try {
        CNVDbListItem* item = CreateDbItem(project);
        if (item == nullptr) {
            DbLogMessage(kLogError,
                         "Creating a database item failed because a DB list item could not be created.", 0,
                         nullptr, nullptr);
            return false;
        }
        if (!item->Initialize(project, status)) {
            delete item;
            return false;
        }
        if (!InsertByListOrder(item)) {
            // The database is already open at this point, so it is closed before the item that
            // never reached the list is deleted.
            if (item->GetDbCache() != nullptr) item->GetDbCache()->CloseDatabase();
            delete item;
            return false;
        }
        return true;
    } catch (...) {
        DbLogUnexpectedError(kLogSevere, "CAXDbList::CreateDbItemAndInsertIntoList", 0, nullptr, nullptr);
        return false;
    }
}
