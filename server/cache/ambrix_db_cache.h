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
#include "model/defect.h"
#include "model/filter_list.h"
#include "model/group.h"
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

class CAmbrixDbCache : public CNorvaneDbCache {
public:
    explicit CAmbrixDbCache(ax::platform::Clock* clock = nullptr);
    ~CAmbrixDbCache() override;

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
};
