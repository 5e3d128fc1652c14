// Opening a project into its cache: the project database, the repair of a
// damaged folder, the full load of every list and the closing.
#include <algorithm>
#include <atomic>
#include <climits>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include "foundation/values/ax_string_list.h"
#include "model/attachment.h"
#include "model/record_kinds.h"
#include "server/cache/ambrix_db_cache.h"
#include "server/runtime/error_log.h"

namespace {

// The longest project folder the engine's paths leave room for.
constexpr size_t kDirectoryMax = 240;

constexpr const char* kInitializeFailed = "Unable to initialize the database cache object because ";

// The pick-list codes in load order; the status list's items carry 'stat'.
constexpr int32_t kPickListCodes[kCachePickListCount] = {AXFourCC("type"), AXFourCC("prio"), AXFourCC("sevr"),
                                                         AXFourCC("prod"), AXFourCC("usta"), AXFourCC("rpro"),
                                                         AXFourCC("comp"), AXFourCC("vrsn")};

// The position in kPickListCodes is also the index into m_pickLists, so the two must keep the same
// order. An unknown code gives -1, which callers have to test before indexing.
int32_t PickListSlot(int32_t listCode) {
    for (int32_t i = 0; i < kCachePickListCount; ++i)
        if (kPickListCodes[i] == listCode) return i;
    return -1;
}

// Atomic, so one thread can set the link while another reads it. The link is not owned here and
// must outlive its use by the caches.
std::atomic<CCacheDirectoryLink*> g_directoryLink{nullptr};

}  // namespace

void SetCacheDirectoryLink(CCacheDirectoryLink* link) {
    g_directoryLink.store(link);
}

CCacheDirectoryLink* GetCacheDirectoryLink() {
    return g_directoryLink.load();
}

// Gives the cache's own list, not a copy, both through the parameter and as the result; null for a
// code without a pick list. No lock is taken here.
CFieldItemNameList* CAmbrixDbCache::GetFieldItemList(CFieldItemNameList*& list, int32_t listCode) {
    const int32_t slot = PickListSlot(listCode);
    list = slot < 0 ? nullptr : m_pickLists[slot];
    return list;
}

// Replaces whatever ids held. Both ends of the label key range are included.
void CAmbrixDbCache::GetSystemFieldIds(CAdvDynamicArray& ids) {
    ids.RemoveItems(static_cast<uint32_t>(ids.GetCount()), 1);
    for (int32_t i = 1; i <= m_displayNames.GetCount(); ++i) {
        const CFieldDisplayName* name = m_displayNames.GetItem(i);
        if (name != nullptr && name->m_recordId >= kFirstLabelKey && name->m_recordId <= kLastLabelKey)
            ids.AppendValue(name->m_recordId);
    }
}

// The read lock ends with the call, so the answer holds only for that moment. A failed lock or an
// exception gives kUserSaveFailed, never a valid result.
int32_t CAmbrixDbCache::ValidateUserRecordForSave(const CUser& user) {
    try {
        CNVDbCacheLock lock(this);
        if (!lock.ObtainReadLock()) return kUserSaveFailed;
        return ValidateUserWithoutCacheLock(user);
    } catch (...) {
        LogUnexpectedError(kLogError, "CAmbrixDbCache::ValidateUserRecordForSave", 0, m_directory);
        return kUserSaveFailed;
    }
}

// Finds the stored form of the user first, then looks for a clash with the others. Only a changed
// login or name is tested, so a user who already shares a name with another can still be saved
// with other changes. The caller has to hold the cache lock.
int32_t CAmbrixDbCache::ValidateUserWithoutCacheLock(const CUser& user) const {
    if (user.FirstName.IsEmpty() && user.LastName.IsEmpty()) return kUserSaveNameEmpty;
    const CUser* stored = nullptr;
    // A user without a positive id is new: the search is skipped, stored stays null, and login and
    // names both count as changed.
    for (int32_t i = 1; i <= m_users.GetCount() && user.m_recordId > 0; ++i) {
        const CUser* other = m_users.GetUser(i);
        if (other != nullptr && other->m_recordId == user.m_recordId) stored = other;
    }
    const bool loginChanged = stored == nullptr || stored->LoginName.Compare(user.LoginName, true) != 0;
    const bool namesChanged = stored == nullptr || stored->FirstName.Compare(user.FirstName, true) != 0 ||
                              stored->LastName.Compare(user.LastName, true) != 0;
    for (int32_t i = 1; i <= m_users.GetCount(); ++i) {
        const CUser* other = m_users.GetUser(i);
        // Deleted users do not keep their login or name reserved.
        if (other == nullptr || other->IsDeleted() || other == stored) continue;
        if (other->m_recordId == user.m_recordId && user.m_recordId > 0) continue;
        // An empty login is not a clash, so several users can be without one.
        if (loginChanged && !user.LoginName.IsEmpty() && other->LoginName.Compare(user.LoginName, true) == 0)
            return kUserSaveLoginInUse;
        // Both names have to match: "Ann Lee" clashes with another "Ann Lee" but not with "Ann
        // Ray".
        if (namesChanged && other->FirstName.Compare(user.FirstName, true) == 0 &&
            other->LastName.Compare(user.LastName, true) == 0)
            return kUserSaveNamePairInUse;
    }
    return kUserSaveValid;
}

// Hands over the addresses of the cache's lists, which is why it can run before the load fills
// them.
void CAmbrixDbCache::ShareListsWithLookup() {
    m_lookup.m_displayNames.Set(&m_displayNames, false);
    m_lookup.m_relationships.Set(&m_relationships, false);
    m_lookup.m_fieldDefinitions.Set(&m_fieldDefinitions, false);
    m_lookup.m_testConfigs.Set(&m_testConfigs, false);
    m_lookup.m_groups.Set(&m_userGroups, false);
    m_lookup.m_users.Set(&m_users, false);
    m_lookup.m_filters.Set(&m_filters, false);
    // The lookup has its own order of codes, so each list is matched by code and not by index. A
    // code the cache does not know leaves that entry unset.
    for (int32_t i = 0; i < CAXLookup::kPickListCount; ++i) {
        const int32_t slot = PickListSlot(CAXLookup::kPickListCodes[i]);
        if (slot >= 0) m_lookup.m_pickLists[i].Set(m_pickLists[slot], false);
    }
    m_lookup.m_detailSheets.Set(&m_detailSheets, false);
    m_lookup.m_trendSheets.Set(&m_trendSheets, false);
    m_lookup.m_distribSheets.Set(&m_distribSheets, false);
    m_lookup.m_listSheets.Set(&m_listSheets, false);
    m_lookup.m_emailTemplates.Set(&m_emailTemplates, false);
    m_lookup.m_workflow = &m_workflow;
}

// Makes at most two attempts to open the project, the second only after a repair the first one
// asked for. A null lockStatus is allowed.
bool CAmbrixDbCache::Initialize(int32_t databaseId, const char* directory, bool compactFirst,
                                int32_t* lockStatus) {
    try {
        if (m_initialized) {
            LogForDatabase(kLogError, std::string(kInitializeFailed) + "it was already initialized.", 0, -1);
            return false;
        }
        if (directory == nullptr) {
            LogForDatabase(kLogError, std::string(kInitializeFailed) + "the directory parameter was NULL.", 0,
                           -1);
            return false;
        }
        // Must come before OpenAndLoad, which takes the folder from m_directory.
        SetProject(databaseId, directory);
        ShareListsWithLookup();

        // Stays false when the folder path is too long or the database does not initialize, so
        // those failures end without a repair.
        bool repair = false;
        if (OpenAndLoad(compactFirst, lockStatus, &repair)) {
            m_initialized = true;
            // Only after a complete load: the sweep treats each generated file that no loaded
            // record names as unreferenced, so on a partly filled cache it would delete
            // attachments still in use.
            RemoveUnreferencedAttachmentFiles(0);
            return true;
        }
        if (!repair) return false;

        CAXString lastLog;
        // Taken before the tables are closed and the database is shut down; the repair below needs
        // the path and works on the closed folder.
        m_database.GetConnection().GetLastLogFilePath(&lastLog);
        m_database.CloseDatabaseTables();
        m_database.UnitializeDatabaseTables();
        if (!FixNorvaneDatabase(m_directory.c_str(), lastLog.GetCString())) return false;
        // One repair only: a folder still damaged afterwards stays closed.
        repair = false;
        // After a repair the tables are packed whatever the caller asked for.
        if (OpenAndLoad(true, lockStatus, &repair)) {
            m_initialized = true;
            RemoveUnreferencedAttachmentFiles(0);
            return true;
        }
        if (repair)
            LogForDatabase(kLogError,
                           "Fixing the database returned successfully, but the database still could not be "
                           "opened.",
                           0, -1);
        return false;
    } catch (...) {
        LogUnexpectedError(kLogError, "CAmbrixDbCache::Initialize", 0, m_directory);
        return false;
    }
}

bool CAmbrixDbCache::OpenAndLoad(bool compactFirst, int32_t* lockStatus, bool* repair) {
    // A path of 240 characters passes and one of 241 is refused, before any database file is
    // touched.
    if (m_directory.size() > kDirectoryMax) {
        LogForDatabase(kLogError, std::string(kInitializeFailed) + "the specified directory is too long.", 0,
                       -1);
        return false;
    }
    // Stands in for the caller's status when none was passed, so the database has somewhere to
    // write it.
    int32_t status = 1;
    if (!m_database.Initialize(m_directory.c_str(), lockStatus != nullptr ? lockStatus : &status,
                               m_flushAfterWrite))
        return false;
    // A table that does not pack still opens; the database logged why.
    if (compactFirst) m_database.CompactDatabaseTables();
    // Packing, when asked for, comes before this. The repair flag is handed only to this call, and
    // Initialize reads it to choose between repairing and giving up.
    if (!m_database.OpenDatabaseTables(repair)) return false;
    return ReadAllIntoCache();
}

// Fills every list under the write lock and the database lock, so code that takes the cache's read
// lock does not see a half-loaded project. The values that depend on several lists are worked out
// last.
bool CAmbrixDbCache::ReadAllIntoCache() {
    UserLoginList linked;
    bool ok = false;
    {
        CNVDbCacheLock lock(this);
        if (!lock.ObtainWriteLock() || !lock.ObtainDatabaseLock()) return false;
        CAmbrixDatabase& db = m_database;
        // Stamps whose save the database never committed give way to the ones before.
        m_changeStamps.SetCommittedToken(db.ReadChangeStampToken());
        // The first read that fails stops the chain and the lists after it are not read. The
        // workflow comes first because reading the defects needs it; the four report reads all
        // fill the same list.
        ok = db.ReadWorkflowDefinition(m_workflow) &&
             db.ReadAllDefectsIntoDefectList(&m_defects, &m_workflow) &&
             db.ReadAllUsersIntoUserList(&m_users, &linked) &&
             db.ReadAllUserGroupsIntoUserGroupList(&m_userGroups) && db.ReadAllTasksIntoTaskList(&m_tasks) &&
             db.ReadAllSystemsIntoSystemList(&m_testConfigs) &&
             db.ReadAllDetailReportsIntoReportList(&m_reports) &&
             db.ReadAllListReportsIntoReportList(&m_reports) &&
             db.ReadAllDistribReportsIntoReportList(&m_reports) &&
             db.ReadAllTrendReportsIntoReportList(&m_reports);
        // Slot i is filled from the table of code i, which fixes the order PickListSlot relies on.
        for (int32_t i = 0; ok && i < kCachePickListCount; ++i)
            ok = db.ReadFieldItemsIntoItemList(m_pickLists[i], db.GetFieldItemTable(kPickListCodes[i]));
        ok = ok && db.ReadAllFieldDisplayNamesIntoList(&m_displayNames) &&
             db.ReadAllFiltersIntoFilterList(&m_filters) && db.ReadEmailTemplates(&m_emailTemplates) &&
             db.ReadSCCIProjectPathsIntoList(&m_projectPaths) &&
             db.ReadFieldRelationshipsIntoList(&m_relationships) && db.ReadAXDbOptions(m_options) &&
             db.ReadFieldDefinitionList(&m_fieldDefinitions) &&
             db.ReadNotifyRulesManagerFor(m_notifyRules, 0) && db.ReadAutoAssignRules(m_autoAssignRules);
        if (ok) {
            // Needs both the users and the groups, which are loaded by now.
            RebuildGroupMembership();
            // The table's counter never goes below the option; the option
            // then keeps what the table will hand out next.
            if (m_options.m_nextDefectNumber > 0)
                db.RaiseNextDefectNumber(static_cast<uint32_t>(m_options.m_nextDefectNumber));
            // With 500 in the option and 480 in the table, both end at 500; with 520 in the table,
            // the option moves up to 520.
            m_options.m_nextDefectNumber = static_cast<int32_t>(db.GetNextDefectNumber());
            const int32_t archive = db.GetNextArchiveFileNumber();
            // A number of zero or less from the database starts the attachment names at 1.
            SetNextAttachmentNumber(archive > 0 ? static_cast<uint32_t>(archive) : 1);
            m_nextSequenceNumber = m_options.m_nextSequenceNumber;
            ComputeAllUserStatistics();

            // Without the directory the project's global users stay unlinked.
            CCacheDirectoryLink* directory = GetCacheDirectoryLink();
            std::unique_ptr<CNVUserList> global = directory != nullptr ? directory->GetUserList() : nullptr;
            if (global) {
                // The two lists run in parallel: position i in both belongs to the same linked
                // user, so they have to be appended to together.
                CAdvDynamicArray ids;
                CAXStringList names;
                for (const auto& [id, login] : linked) {
                    ids.AppendValue(id);
                    names.AddText(login.GetCString());
                }
                // release() gives up ownership of the global list, so the called method becomes
                // responsible for it.
                TakeOverGlobalUsers(global.release(), ids, names);
            }
        }
        // Runs even when a read above failed, and its outcome does not change the result.
        ReadStyleSheets(m_directory);
    }
    return ok;
}

// Stores the waiting log times and closes the tables. m_initialized stays set, so Initialize
// refuses a closed cache and reopening takes a new object.
void CAmbrixDbCache::CloseDatabase() {
    CNVDbCacheLock lock(this);
    if (!lock.ObtainDatabaseLock()) return;
    // Without a completed load nothing is written or closed here.
    if (!m_initialized) return;
    // The log-off and log-on times still kept aside go into the files before they close.
    std::vector<std::pair<int32_t, CNVDateTime>> waiting;
    {
        // Held only while the times are gathered, so recording a log-off does not wait for the
        // file writes below.
        std::lock_guard<std::mutex> hold(m_logoutMutex);
        waiting = LogTimesToStore(m_waitingLogouts, m_waitingLogons);
    }
    // The waiting times are cleared only once they are stored. The tables are closed either way.
    if (m_database.SetUserLastLogoutDates(waiting)) {
        std::lock_guard<std::mutex> hold(m_logoutMutex);
        m_waitingLogouts.clear();
        m_waitingLogons.clear();
    }
    m_database.CloseDatabaseTables();
}

// Copies the attachment's local file into the archive under a new generated name. Returns true
// only when the copy was made, and m_archivedName is changed only then.
bool CAmbrixDbCache::ArchiveAttachmentFile(CFileAttachment& attachment) {
    bool copied = false;
    std::string name;
    CAXString source;
    attachment.GetLocalPath(source);
    // Without a local path, or when no new name can be made, nothing is copied and the result is
    // false.
    if (!source.IsEmpty() && MakeNewAttachmentFileName(name)) {
        std::error_code error;
        std::filesystem::copy_file(source.GetCString(), MakeAttachmentFilePath(name),
                                   std::filesystem::copy_options::overwrite_existing, error);
        if (!error) {
            attachment.m_archivedName = name.c_str();
            copied = true;
            // An attachment made on the server (from a mail, a reporter's
            // file) shows its size and dates as one a user attached does:
            // what its maker did not set comes from the file archived now.
            const uintmax_t size = std::filesystem::file_size(MakeAttachmentFilePath(name), error);
            // A size already set is kept. The field has 32 bits, so a file of 3,221,225,472 bytes
            // is recorded as 2,147,483,647. When the size cannot be read, the field stays as it
            // was.
            if (attachment.m_fileSize <= 0 && !error)
                attachment.m_fileSize = static_cast<int32_t>(std::min<uintmax_t>(size, INT32_MAX));
            // A missing date becomes the time of archiving, not the date of the source file.
            if (!attachment.m_dateCreated.IsSet()) attachment.m_dateCreated.SetNowUtc();
            if (!attachment.m_dateModified.IsSet()) attachment.m_dateModified.SetNowUtc();
        } else {
            LogForDatabaseWithReason(kLogError,
                                     "Unable to copy a file attachment into the archive: ", error.message(),
                                     error.value());
        }
    }
    // Cleared on failure too, so another attempt needs the local path set again.
    attachment.SetLocalPath(CAXString());
    return copied;
}
