// The defect tracker's project cache: the record lists every session reads
// while it holds a read lock (defects, users and customers, groups, filters,
// test configurations, the directory's global users), the finds by name that
// imports and web forms use, and the linking of project users to global
// users. Safe for concurrent use: each find takes a read lock, each change
// the write lock; callers that read the lists directly hold a read lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/values/ax_string.h"
#include "model/attachment.h"
#include "model/defect.h"
#include "model/defect_workflow.h"
#include "model/field_item_name.h"
#include "model/filter_list.h"
#include "model/group.h"
#include "model/lookup.h"
#include "model/project_options.h"
#include "model/rule_manager.h"
#include "model/scc_file.h"
#include "model/task.h"
#include "model/test_config.h"
#include "model/user.h"
#include "server/cache/db_cache.h"
#include "server/db/project/project_database.h"

// Status values of FindCustomersBySearchCriteria.
enum : int32_t {
    kFindStatusDone = 0,
    kFindStatusListNotEmpty = 11,
    kFindStatusMissingEntry = 12,
    kFindStatusFailed = 255,
};

// The user directory server as a loading cache sees it. Implementations are
// safe for concurrent use.
class CCacheDirectoryLink {
public:
    virtual ~CCacheDirectoryLink() = default;
    // The directory's list of global users (the caller owns it); none when
    // the exchange failed or the directory answered with a non-zero status.
    virtual std::unique_ptr<CNVUserList> GetUserList() = 0;
};

// The link every loading cache asks; none (the default) leaves the global
// users unlinked. The link must outlive its use.
void SetCacheDirectoryLink(CCacheDirectoryLink* link);
CCacheDirectoryLink* GetCacheDirectoryLink();

// The pick lists of the cache, in load order.
inline constexpr int32_t kCachePickListCount = 8;

// Status values of ValidateUserRecordForSave.
enum : int32_t {
    kUserSaveValid = 0,
    kUserSaveFailed = 1,
    kUserSaveLoginInUse = 5,
    kUserSaveNameEmpty = 7,
    kUserSaveNamePairInUse = 11,
};

class CAmbrixDbCache : public CNorvaneDbCache {
public:
    explicit CAmbrixDbCache(ax::platform::Clock* clock = nullptr);
    ~CAmbrixDbCache() override;

    // --- opening and closing
    // Opens the project database of the directory (packing every table first
    // when compactFirst is set) and reads every list into memory. A damaged
    // table is repaired from the previous run's log once, and the opening
    // repeated with packing. False (logged) when the cache was initialised
    // before, the directory is missing or too long, or the project could not
    // be opened or read; lockStatus (when given) then tells 2 for a project
    // another process holds and 4 for one of another version.
    bool Initialize(int32_t databaseId, const char* directory, bool compactFirst,
                    int32_t* lockStatus = nullptr);
    // The full load, under the write and database locks: every list, the
    // numbering state, the directory's global users and the style sheets.
    // False (logged by the database) at the first list that cannot be read.
    bool ReadAllIntoCache();
    // Closes every table of the project database (under the database lock).
    void CloseDatabase();
    // Whether saves flush the files after each write (the server's
    // "FlushFilesAfterWrite" setting); set before Initialize.
    void SetFlushAfterWrite(bool flush) { m_flushAfterWrite = flush; }

    // Copies the file the attachment's path names into the attachment folder
    // under a new archive name, which the attachment keeps when the copy
    // worked; the path is emptied either way. True when copied.
    bool ArchiveAttachmentFile(CFileAttachment& attachment);

    // The project database the cache reads from and saves through.
    CAmbrixDatabase& GetDatabase() { return m_database; }

    // --- lists (read under a read lock)
    // The defect list for 'dfct'; none for another code.
    CItemToTrackList* GetRecordList(int32_t recordKind);
    CDefectList& GetDefects() { return m_defects; }
    CUserList& GetUsers() { return m_users; }
    CUserGroupList& GetUserGroups() { return m_userGroups; }
    CDefectFilterList& GetFilters() { return m_filters; }
    CSystemList& GetTestConfigs() { return m_testConfigs; }
    CTaskList& GetTasks() { return m_tasks; }
    SCCIProjectPathRecordList& GetProjectPaths() { return m_projectPaths; }
    CAXDbOptions& GetOptions() { return m_options; }
    CNotifyRulesManager& GetNotifyRules() { return m_notifyRules; }
    CAutoAssignRulesManager& GetAutoAssignRules() { return m_autoAssignRules; }
    CDefectWorkflow& GetWorkflow() { return m_workflow; }
    // Shares the cache's lists; copies nothing.
    CAXLookup& GetLookup() { return m_lookup; }
    int32_t GetNextSequenceNumber() const { return m_nextSequenceNumber; }
    // The pick list of 'comp', 'prio', 'prod', 'rpro', 'sevr', 'type',
    // 'usta' or 'vrsn' (also returned); none for another code.
    CFieldItemNameList* GetFieldItemList(CFieldItemNameList*& list, int32_t listCode);
    // Empties ids, then adds the key of every field display name of the
    // standard labels (26001 to 26028). No cache lock: callers hold one.
    void GetSystemFieldIds(CAdvDynamicArray& ids);
    // Under a read lock, whether the user may be saved as it stands: 0 when
    // it may; 7 both names empty; 5 the login name (new or changed) belongs
    // to another user; 11 another user has the same first and last name; 1
    // when no read lock could be had. Deleted users are not compared.
    int32_t ValidateUserRecordForSave(const CUser& user);
    // None until the directory server sent its list.
    CNVUserList* GetGlobalUsers() { return m_globalUsers.get(); }

    // "First Last" of the user (either name alone without a blank); empty
    // when the cache is not initialised or no user has the id. No cache lock:
    // callers hold one.
    std::string GetUserNameById(int32_t userId) override;

    // --- finds: false when no read lock could be had; true with id 0 (or
    // exists false) when nothing was found. Names compare ignoring case;
    // lists are walked from the last entry; deleted records are skipped.
    // The user whose first and last names both match; failing that, among
    // the users with the e-mail address (when given) the best match by names.
    bool AttemptToFindUserIdByNameOrEmail(const CAXString& firstName, const CAXString& lastName,
                                          const CAXString* email, int32_t& userId);
    // Names are trimmed and cut to 32 characters; an empty name finds nothing.
    // A filter qualifies by its access status: 1 always, 3 when its owner is
    // the user of those names, 4 with the flag off, 5 with the flag on.
    bool FindFilterIdByName(const CAXString& name, const CAXString& ownerFirstName,
                            const CAXString& ownerLastName, bool flag, int32_t& filterId);
    bool FindUserGroupIdByName(const CAXString& name, int32_t& groupId);
    bool FindTestConfigIdByName(const CAXString& name, int32_t& configId);
    // Number 0 answers at once: exists false.
    bool DoesDefectNumberExist(int32_t number, bool& exists);
    // Adds copies of the users and/or customers whose non-empty search texts
    // each match the start (startsWith) or any part of the first name, last
    // name and company. out must be empty (else status 11); the copies come
    // sorted by name.
    bool FindCustomersBySearchCriteria(CUserList& out, const CAXString& firstName, const CAXString& lastName,
                                       const CAXString& company, bool includeUsers, bool includeCustomers,
                                       int32_t& status, bool startsWith);
    // Every user joins the member list of the group it names (at load).
    void RebuildGroupMembership();

    // --- global users
    // Takes over the directory's list and links each (local user id, global
    // login name) pair; for use while the cache loads (write lock held).
    void TakeOverGlobalUsers(CNVUserList* globalUsers, const CAdvDynamicArray& linkedUserIds,
                             const CAXStringList& linkedLoginNames);
    // Takes over a refreshed list: users whose login name the list holds take
    // the global data over; the others that were linked or have a login name
    // become plain local users and are saved. Every user either way is
    // notified (kind 2). False when no write lock could be had.
    bool UpdateGlobalUserList(CNVUserList* globalUsers);
    // The user is no longer global: not globally active, one e-mail address
    // and two phone numbers kept.
    void HandleGlobalUserDeleted(CUser& user);

protected:
    // The find of AttemptToFindUserIdByNameOrEmail for callers holding a
    // cache lock; 0 when nobody matches.
    int32_t FindUserIdWithoutCacheLock(const CAXString& firstName, const CAXString& lastName,
                                       const CAXString* email) const;
    // Writes a changed user to the project database; false (logged by the
    // database) when it could not.
    virtual bool SaveUserToDatabase(CUser& user);
    // Links the local user to the global user: the person data is copied.
    void LinkToGlobalUser(CUser& user, const CNVUser& global);

    CAmbrixDatabase m_database;
    CDefectList m_defects;
    CUserList m_users;
    CUserGroupList m_userGroups;
    CDefectFilterList m_filters;
    CSystemList m_testConfigs;
    std::unique_ptr<CNVUserList> m_globalUsers;
    int32_t m_nextSequenceNumber = 1;
    bool m_flushAfterWrite = true;
    CAXLookup m_lookup;
    CTaskList m_tasks;
    // 'type', 'prio', 'sevr', 'prod', 'usta' (items coded 'stat'), 'rpro', 'comp', 'vrsn'.
    CFieldItemNameList* m_pickLists[kCachePickListCount] = {};
    SCCIProjectPathRecordList m_projectPaths;
    CAXDbOptions m_options;
    CNotifyRulesManager m_notifyRules;
    CAutoAssignRulesManager m_autoAssignRules;
    CDefectWorkflow m_workflow;

private:
    // Opens every table (packing them first on request) and loads the lists.
    bool OpenAndLoad(bool compactFirst, int32_t* lockStatus, bool* repair);
    // Points the lookup's lists at the cache's own.
    void ShareListsWithLookup();
};
