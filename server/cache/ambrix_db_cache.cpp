/*
 * Answers searches over a project's cached records, keeps its users in step with the global user
 * directory, and gives readers defect lists and sorted orders they can share. The searches by
 * name, number or criteria walk the cached lists under a read lock and report a failed lock apart
 * from "not found". Record writes note their changed defects in a journal under consecutive
 * numbers. Snapshots and sorted orders remember the write count they stand for and use that
 * journal to patch an earlier result instead of building a new one. A replaced defect is handed to
 * a snapshot, which keeps it alive for readers that still point to it.
 */
#include "server/cache/ambrix_db_cache.h"

#include "foundation/values/ax_string_list.h"
#include "model/record_kinds.h"
#include <algorithm>
#include <memory>
#include <string>

#include "server/runtime/error_log.h"

namespace {

// Record names longer than this are compared by their first characters only.
constexpr int32_t kRecordNameMax = 32;

bool SameText(const CAXString& a, const CAXString& b) {
    return a.Compare(b, true) == 0;
}

// The name is trimmed before it is cut, so leading blanks do not use up the 32 characters. The
// searches below pass both the wanted and the stored name through here; two 40-character names
// that share their first 32 therefore count as the same.
CAXString RecordName(const CAXString& name) {
    CAXString trimmed(name);
    trimmed.Trim();
    if (trimmed.GetLength() > kRecordNameMax) trimmed.Truncate(kRecordNameMax);
    return trimmed;
}

// An empty search text admits every field, so a criterion left blank does not narrow the result.
// With startsWith, only a hit at position 0 counts.
bool MatchesSearch(const CAXString& field, const CAXString& search, bool startsWith) {
    if (search.IsEmpty()) return true;
    int32_t pos = -1;
    if (!field.FindString(search, &pos, true)) return false;
    return !startsWith || pos == 0;
}

// Whether the project's user table stores the two persons alike in all that
// unlinking from the directory may change (the global flag, the primary
// e-mail entry, both phone entries; the global-active flag is not stored).
bool StoredAlikeWhenUnlinked(const CUser& a, const CUser& b) {
    // An exact comparison of the characters: a mere change of case counts as a difference and
    // leads to a write.
    const auto same = [](const CAXString& x, const CAXString& y) {
        return std::string(x.GetCString()) == std::string(y.GetCString());
    };
    CAXString x, y;
    a.GetPrimaryEmailAddress(x);
    b.GetPrimaryEmailAddress(y);
    if (a.IsGlobal != b.IsGlobal || a.GetPrimaryEmailType() != b.GetPrimaryEmailType() || !same(x, y))
        return false;
    for (int32_t slot = 0; slot < 2; ++slot) {
        a.GetPhoneNumber(slot, x);
        b.GetPhoneNumber(slot, y);
        if (a.GetPhoneType(slot) != b.GetPhoneType(slot) || !same(x, y)) return false;
    }
    return true;
}

}  // namespace

// The place of a code in this array is the index of its list in m_pickLists, so codes must not be
// reordered without the users of those indexes. The lists belong to this object and are deleted in
// the destructor.
CAmbrixDbCache::CAmbrixDbCache(ax::platform::Clock* clock) : CNorvaneDbCache(clock) {
    static constexpr int32_t kItemCodes[kCachePickListCount] = {
        AXFourCC("type"), AXFourCC("prio"), AXFourCC("sevr"), AXFourCC("prod"),
        AXFourCC("stat"), AXFourCC("rpro"), AXFourCC("comp"), AXFourCC("vrsn")};
    for (int32_t i = 0; i < kCachePickListCount; ++i)
        m_pickLists[i] = new CFieldItemNameList(kItemCodes[i], 0);
}

CAmbrixDbCache::~CAmbrixDbCache() {
    // The lookup shares the pick lists; it must not reach them once they go.
    for (auto& slot : m_lookup.m_pickLists) slot.Drop();
    // The workflow pointer is only cleared, not deleted, unlike the pick lists that follow.
    m_lookup.m_workflow = nullptr;
    for (CFieldItemNameList*& list : m_pickLists) {
        delete list;
        list = nullptr;
    }
}

// Null for every kind but defects, so callers must check the result.
CItemToTrackList* CAmbrixDbCache::GetRecordList(int32_t recordKind) {
    return recordKind == kRecordKindDefect ? &m_defects : nullptr;
}

// Gives an empty string when the cache is not initialized, the lock is not obtained or no user has
// the id. Deleted users are not skipped, so a log line can still name them.
std::string CAmbrixDbCache::GetUserNameById(int32_t userId) {
    if (!m_initialized) return std::string();
    // Called from any thread, with or without a lock of its own (log lines
    // after an operation), while user saves may change the list. A thread
    // that holds a lock of the cache reads under it: a lock taken anew could
    // wait for a writer that waits for this thread's own entry. Others read
    // as a reader of the users does.
    const bool held = m_cacheMutex.HeldByCaller() || m_writerTurnMutex.HeldByCaller() ||
                      m_readLocks.HeldByCaller() || m_snapshotReadLocks.HeldByCaller();
    CNVDbCacheLock lock(this);
    if (!held && !lock.ObtainReadLockBesideRecordWrites()) return std::string();
    for (int32_t i = 1; i <= m_users.GetCount(); ++i) {
        const CUser* user = m_users.GetUser(i);
        if (user == nullptr || user->m_recordId != userId) continue;
        CAXString name;
        user->GetFullName(name);
        return std::string(name.GetCString(), static_cast<size_t>(name.GetLength()));
    }
    return std::string();
}

// The result tells whether the search ran, not whether it found somebody: true with userId 0 means
// no match, false means that the lock failed or an exception was logged.
bool CAmbrixDbCache::AttemptToFindUserIdByNameOrEmail(const CAXString& firstName, const CAXString& lastName,
                                                      const CAXString* email, int32_t& userId) {
    userId = 0;
    try {
        CNVDbCacheLock lock(this);
        if (!lock.ObtainReadLock()) return false;
        userId = FindUserIdWithoutCacheLock(firstName, lastName, email);
        return true;
    } catch (...) {
        LogUnexpectedError(kLogError, "CAmbrixDbCache::AttemptToFindUserIdByNameOrEmail");
        return false;
    }
}

// Takes no lock, so the caller must hold one; FindFilterIdByName calls it under its own read lock.
// A match of both names wins over any e-mail match. The walk goes from the end, so of two users
// with the same name the later one is returned.
int32_t CAmbrixDbCache::FindUserIdWithoutCacheLock(const CAXString& firstName, const CAXString& lastName,
                                                   const CAXString* email) const {
    int32_t userId = 0;
    {
        for (int32_t i = m_users.GetCount(); i >= 1; --i) {
            const CUser* user = m_users.GetUser(i);
            if (user == nullptr || user->IsDeleted()) continue;
            if (SameText(user->FirstName, firstName) && SameText(user->LastName, lastName))
                return user->m_recordId;
        }
        if (email == nullptr || email->IsEmpty()) return 0;
        int32_t bestScore = 0;
        for (int32_t i = m_users.GetCount(); i >= 1; --i) {
            const CUser* user = m_users.GetUser(i);
            if (user == nullptr || user->IsDeleted()) continue;
            CAXString address;
            user->GetPrimaryEmailAddress(address);
            if (!SameText(address, *email)) continue;
            const bool last = SameText(user->LastName, lastName);
            const bool first = SameText(user->FirstName, firstName);
            // All candidates here share the address, and the last name weighs more than the first.
            // For Ann Lee, a user Ann Poe scores 2, Bob Lee 3 and Bob Poe 1, so Bob Lee's id is
            // returned.
            const int32_t score = last && first ? 4 : (last ? 3 : (first ? 2 : 1));
            // Equal scores keep the user found first (nearest the end).
            if (score > bestScore) {
                bestScore = score;
                userId = user->m_recordId;
            }
        }
    }
    return userId;
}

// As with the other name searches, true with filterId 0 means that no filter fits. A blank name is
// answered that way before any lock is taken.
bool CAmbrixDbCache::FindFilterIdByName(const CAXString& name, const CAXString& ownerFirstName,
                                        const CAXString& ownerLastName, bool flag, int32_t& filterId) {
    filterId = 0;
    const CAXString wanted = RecordName(name);
    if (wanted.IsEmpty()) return true;
    try {
        int32_t ownerId = 0;
        bool ownerKnown = false;
        CNVDbCacheLock lock(this);
        if (!lock.ObtainReadLock()) return false;
        for (int32_t i = m_filters.GetCount(); i >= 1; --i) {
            const auto* filter = static_cast<const CFilterBase*>(m_filters.GetItem(i));
            if (filter == nullptr || filter->IsDeleted() || !SameText(RecordName(filter->m_name), wanted))
                continue;
            bool admitted = false;
            // The name alone is not enough: status 1 is open to any caller, 3 only to the named
            // owner, 4 needs flag false and 5 needs it true. A filter refused here does not end
            // the search, as one nearer the start may have the same name and be admitted.
            switch (filter->m_accessStatus) {
                case 1: admitted = true; break;
                case 3:
                    // The owner is looked up at most once, and only when a filter with status 3
                    // turns up. ownerKnown is separate from ownerId because 0 is also the answer
                    // for an unknown owner; the test for 0 below keeps such an answer from
                    // matching a filter whose owner is 0.
                    if (!ownerKnown) {
                        ownerKnown = true;
                        ownerId = FindUserIdWithoutCacheLock(ownerFirstName, ownerLastName, nullptr);
                    }
                    admitted = ownerId != 0 && filter->m_owner == ownerId;
                    break;
                case 4: admitted = !flag; break;
                case 5: admitted = flag; break;
                default: break;
            }
            if (admitted) {
                filterId = filter->m_recordId;
                return true;
            }
        }
        return true;
    } catch (...) {
        LogUnexpectedError(kLogError, "CAmbrixDbCache::FindFilterIdByName");
        return false;
    }
}

// Group names are compared trimmed and cut on both sides, and the match nearest the end of the
// list wins. A groupId of 0 is an answer only when the result is true.
bool CAmbrixDbCache::FindUserGroupIdByName(const CAXString& name, int32_t& groupId) {
    groupId = 0;
    const CAXString wanted = RecordName(name);
    if (wanted.IsEmpty()) return true;
    try {
        CNVDbCacheLock lock(this);
        if (!lock.ObtainReadLock()) return false;
        for (int32_t i = m_userGroups.GetCount(); i >= 1; --i) {
            const auto* group = static_cast<const CUserGroup*>(m_userGroups.GetItem(i));
            if (group != nullptr && !group->IsDeleted() && SameText(RecordName(group->Name), wanted)) {
                groupId = group->m_recordId;
                return true;
            }
        }
        return true;
    } catch (...) {
        LogUnexpectedError(kLogError, "CAmbrixDbCache::FindUserGroupIdByName");
        return false;
    }
}

// Follows the same rules as FindUserGroupIdByName: deleted entries are passed over, and false is
// kept for a failed lock or an exception.
bool CAmbrixDbCache::FindTestConfigIdByName(const CAXString& name, int32_t& configId) {
    configId = 0;
    const CAXString wanted = RecordName(name);
    if (wanted.IsEmpty()) return true;
    try {
        CNVDbCacheLock lock(this);
        if (!lock.ObtainReadLock()) return false;
        for (int32_t i = m_testConfigs.GetCount(); i >= 1; --i) {
            const auto* config = static_cast<const CSystemBase*>(m_testConfigs.GetItem(i));
            if (config != nullptr && !config->IsDeleted() && SameText(RecordName(config->m_name), wanted)) {
                configId = config->m_recordId;
                return true;
            }
        }
        return true;
    } catch (...) {
        LogUnexpectedError(kLogError, "CAmbrixDbCache::FindTestConfigIdByName");
        return false;
    }
}

// The result tells whether the question could be answered; exists holds the answer. Number 0 never
// exists and needs no lock, and the number of a deleted defect counts as free.
bool CAmbrixDbCache::DoesDefectNumberExist(int32_t number, bool& exists) {
    exists = false;
    if (number == 0) return true;
    try {
        CNVDbCacheLock lock(this);
        if (!lock.ObtainReadLock()) return false;
        for (int32_t i = m_defects.GetCount(); i >= 1; --i) {
            const auto* defect = static_cast<const CDefect*>(m_defects.GetItem(i));
            if (defect != nullptr && !defect->IsDeleted() && defect->m_number == number) {
                exists = true;
                break;
            }
        }
        return true;
    } catch (...) {
        LogUnexpectedError(kLogError, "CAmbrixDbCache::DoesDefectNumberExist");
        return false;
    }
}

// Fills the caller's empty list with copies, so the result does not depend on cached users once
// the lock is released. The three texts must all match. When the walk breaks off early, the copies
// made so far stay in the list, sorted, and status tells the reason.
bool CAmbrixDbCache::FindCustomersBySearchCriteria(CUserList& out, const CAXString& firstName,
                                                   const CAXString& lastName, const CAXString& company,
                                                   bool includeUsers, bool includeCustomers, int32_t& status,
                                                   bool startsWith) {
    status = kFindStatusDone;
    if (out.GetCount() != 0) {
        status = kFindStatusListNotEmpty;
        return false;
    }
    try {
        CNVDbCacheLock lock(this);
        if (!lock.ObtainReadLock()) {
            status = kFindStatusFailed;
            return false;
        }
        for (int32_t i = m_users.GetCount(); i >= 1; --i) {
            const CUser* user = m_users.GetUser(i);
            if (user == nullptr) {
                status = kFindStatusMissingEntry;
                break;
            }
            if (user->IsDeleted()) continue;
            // Each person is tested against one switch only, chosen by IsCustomer. With both
            // switches false nobody is found, and the status is still kFindStatusDone.
            if (!(user->IsCustomer != 0 ? includeCustomers : includeUsers)) continue;
            if (!MatchesSearch(user->FirstName, firstName, startsWith) ||
                !MatchesSearch(user->LastName, lastName, startsWith) ||
                !MatchesSearch(user->Company, company, startsWith))
                continue;
            auto* copy = static_cast<CUser*>(user->Clone());
            // A copy the list refused still belongs to this method and must be deleted here;
            // deleting null does nothing.
            if (copy == nullptr || out.Add(copy) == 0) {
                delete copy;
                status = kFindStatusFailed;
                break;
            }
        }
        out.Sort();
        return status == kFindStatusDone;
    } catch (...) {
        LogUnexpectedError(kLogError, "CAmbrixDbCache::FindCustomersBySearchCriteria");
        status = kFindStatusFailed;
        return false;
    }
}

// Derives the members of each group from the group id stored in the users. It only adds: members a
// group already has are not removed here. It takes no lock of its own.
void CAmbrixDbCache::RebuildGroupMembership() {
    for (int32_t i = 1; i <= m_users.GetCount(); ++i) {
        const CUser* user = m_users.GetUser(i);
        if (user == nullptr || user->idUsrGroup == 0) continue;
        for (int32_t g = 1; g <= m_userGroups.GetCount(); ++g) {
            auto* group = static_cast<CUserGroup*>(m_userGroups.GetItem(g));
            if (group != nullptr && group->m_recordId == user->idUsrGroup)
                group->AddMemberId(user->m_recordId);
        }
    }
}

bool CAmbrixDbCache::SaveUserToDatabase(CUser& user) {
    // A user editor's copy read before this change never replaces it.
    const int32_t id = user.m_recordId;
    // The callback names the user's key as changed and then writes the record; -1 from the
    // database means the write failed. The id is copied out beforehand, so the key does not depend
    // on what the save does to the user.
    return WriteStamped({0, 0}, 0, [&](std::vector<CChangeStamps::Key>& changed) {
               changed.emplace_back(stamped::kUser, id);
               return m_database.SaveUserRecord(&user, false) != -1;
           }) == kCacheSaveDone;
}

void CAmbrixDbCache::LinkToGlobalUser(CUser& user, const CNVUser& global) {
    // The local record keeps its own id; the rest of the person is the directory's.
    const int32_t ownId = user.m_recordId;
    // The id is saved before the copy and put back after it, and the flag is set last, so both
    // hold whatever the copy writes to those fields.
    user.CopyGlobalUserData(&global);
    user.m_recordId = ownId;
    user.IsGlobal = 1;
}

// Takes ownership of the list and frees the previous one; null leaves the cache without a
// directory. Ids and login names belong together by their 1-based place, and a surplus in either
// is ignored: 5 ids with 3 names give 3 pairs. The users are changed in memory only, and no lock
// is taken here.
void CAmbrixDbCache::TakeOverGlobalUsers(CNVUserList* globalUsers, const CAdvDynamicArray& linkedUserIds,
                                         const CAXStringList& linkedLoginNames) {
    m_globalUsers.reset(globalUsers);
    if (!m_globalUsers) return;
    const int32_t pairs = std::min(linkedUserIds.GetCount(), linkedLoginNames.GetCount());
    for (int32_t p = 1; p <= pairs; ++p) {
        const CAXString* login = linkedLoginNames.GetAt(p);
        const CNVUser* global = login != nullptr ? m_globalUsers->FindByLoginName(*login) : nullptr;
        if (global == nullptr) continue;
        for (int32_t i = 1; i <= m_users.GetCount(); ++i) {
            CUser* user = m_users.GetUser(i);
            if (user != nullptr && user->m_recordId == linkedUserIds.GetValueAt(p))
                LinkToGlobalUser(*user, *global);
        }
    }
}

// Owns the passed list from the start, so it is freed even when a lock is refused, the one case
// that returns false. A failed save is logged and the walk goes on with the next user.
bool CAmbrixDbCache::UpdateGlobalUserList(CNVUserList* globalUsers) {
    if (globalUsers == nullptr) return true;
    std::unique_ptr<CNVUserList> incoming(globalUsers);
    CChangeNotificationList changed;
    try {
        CNVDbCacheLock lock(this);
        if (!lock.ObtainWriteLock() || !lock.ObtainDatabaseLock()) return false;
        m_globalUsers = std::move(incoming);
        for (int32_t i = 1; i <= m_users.GetCount(); ++i) {
            CUser* user = m_users.GetUser(i);
            if (user == nullptr) continue;
            const CNVUser* global =
                user->LoginName.IsEmpty() ? nullptr : m_globalUsers->FindByLoginName(user->LoginName);
            // A linked user is refreshed in memory only; the database write belongs to the branch
            // for users without a directory entry.
            if (global != nullptr) {
                LinkToGlobalUser(*user, *global);
            } else {
                // A purely local person, with neither the flag nor a login name, is left alone and
                // not reported. One with a login name the directory lacks goes on, even if the
                // flag is already 0.
                if (user->IsGlobal == 0 && user->LoginName.IsEmpty()) continue;
                // A user unlinked before (by an earlier refresh, also one
                // before a restart) is not written again: the write would
                // give his record a new stamp, and refuse the save of an
                // editor who read him for a change nobody made.
                std::unique_ptr<CUser> before(dynamic_cast<CUser*>(user->Clone()));
                HandleGlobalUserDeleted(*user);
                // Without a copy to compare with, the user is saved, since a change cannot be
                // ruled out.
                if (!before || !StoredAlikeWhenUnlinked(*before, *user)) {
                    if (!SaveUserToDatabase(*user)) {
                        LogForDatabase(kLogError, "Unable to save a user whose global user was deleted.", 0,
                                       user->m_recordId);
                    }
                }
            }
            // Reached for linked and unlinked users alike, also when the record was not written
            // again.
            changed.Add(user->m_recordId, user->IsCustomer != 0 ? kRecordKindCustomer : kRecordKindUser,
                        kChangeChanged);
        }
    } catch (...) {
        LogUnexpectedError(kLogSevere, "CAmbrixDbCache::UpdateGlobalUserList");
    }
    // Sent after the block that holds the lock object has ended, so the notifications do not go
    // out under the locks taken there.
    if (changed.GetCount() > 0) SendOutChangeNotifications(changed);
    return true;
}

// Turns a directory person into a disabled local one with at most one address and two phone
// numbers. It changes only the object passed in; saving is up to the caller, which compares the
// result with a copy made before.
void CAmbrixDbCache::HandleGlobalUserDeleted(CUser& user) {
    try {
        user.Enabled = 0;
        user.IsGlobal = 0;
        // The first live address becomes the only one.
        CAXString address;
        // Type 1 and an empty address remain when no live address is found. The address is copied
        // out first because DeleteAll below empties the list it comes from.
        int32_t addressType = 1;
        for (int32_t i = 1; i <= user.GetEmails().GetCount(); ++i) {
            const CEmail* email = user.GetEmails().GetAt(i);
            if (email == nullptr || email->IsDeleted() || email->Address.IsEmpty()) continue;
            address = email->Address;
            addressType = email->TypeID;
            break;
        }
        user.GetEmails().DeleteAll();
        user.SetPrimaryEmailAddress(address);
        user.SetPrimaryEmailType(addressType);
        // The first two live numbers become the two entries.
        CAXString numbers[2];
        int32_t types[2] = {1, 2};
        int32_t kept = 0;
        // For a deleted entry followed by numbers A, B and C, slot 0 gets A, slot 1 gets B, and C
        // is dropped. With A alone, slot 1 is set to an empty number of type 2.
        for (int32_t i = 1; i <= user.GetPhoneNumbers().GetCount() && kept < 2; ++i) {
            const CPhoneNumber* phone = user.GetPhoneNumbers().GetAt(i);
            if (phone == nullptr || phone->IsDeleted() || phone->Number.IsEmpty()) continue;
            numbers[kept] = phone->Number;
            types[kept] = phone->TypeID;
            ++kept;
        }
        user.GetPhoneNumbers().DeleteAll();
        for (int32_t slot = 0; slot < 2; ++slot) {
            user.SetPhoneNumber(slot, numbers[slot]);
            user.SetPhoneType(slot, types[slot]);
        }
    } catch (...) {
        LogUnexpectedError(kLogSevere, "CAmbrixDbCache::HandleGlobalUserDeleted");
    }
}

// ---------------------------------------------------------------- defect snapshots

CAmbrixDbCache::DefectSnapshot::~DefectSnapshot() {
    // The chain of newer snapshots is let go one by one, not by recursion.
    // A newer snapshot's link is read under its mutex: the count seen here
    // says that no other owner is left, but not that the cache's setting of
    // the link (on another thread) is seen.
    std::shared_ptr<DefectSnapshot> next = std::move(m_newer);
    // A count of 1 means this loop is the sole owner. The link is moved out before the snapshot is
    // let go, so its own destructor finds nothing to follow and a long chain does not deepen the
    // stack. The loop stops at a snapshot someone else holds; its last owner continues from there.
    while (next && next.use_count() == 1) {
        std::shared_ptr<DefectSnapshot> newer;
        {
            std::lock_guard<std::mutex> hold(next->m_newerMutex);
            newer = std::move(next->m_newer);
        }
        next = std::move(newer);
    }
}

// The binary search is valid only when the snapshot was taken from a list sorted by record id;
// otherwise each defect is looked at in turn. Compared unsigned, an id of -1 comes after all
// positive ones.
CDefect* CAmbrixDbCache::DefectSnapshot::FindById(int32_t recordId) const {
    if (m_byRecordId) {
        // The list's own order: record ids compared unsigned.
        const auto wanted = static_cast<uint32_t>(recordId);
        auto at = std::lower_bound(m_defects.begin(), m_defects.end(), wanted, [](const CDefect* d, uint32_t id) {
            return static_cast<uint32_t>(d->GetRecordId()) < id;
        });
        return at != m_defects.end() && static_cast<uint32_t>((*at)->GetRecordId()) == wanted ? *at : nullptr;
    }
    for (CDefect* defect : m_defects)
        if (defect->GetRecordId() == recordId) return defect;
    return nullptr;
}

// The ids are gathered on the first call, and threads that come at the same time wait for that one
// run. Later calls share the same vector, which outlives the snapshot for as long as a caller
// holds it.
std::shared_ptr<const std::vector<int32_t>> CAmbrixDbCache::DefectSnapshot::Ids() const {
    std::call_once(m_idsMade, [this] {
        auto ids = std::make_shared<std::vector<int32_t>>();
        ids->reserve(m_defects.size());
        for (const CDefect* defect : m_defects) ids->push_back(defect->GetRecordId());
        m_ids = std::move(ids);
    });
    return m_ids;
}

// Returns the last snapshot if it is still current, moves its mark forward if no defect changed,
// or makes a new one. The caller must hold a read lock throughout. The snapshot holds pointers to
// the cached defects, not copies, and the mutex is kept until the end so that concurrent readers
// share one result.
std::shared_ptr<const CAmbrixDbCache::DefectSnapshot> CAmbrixDbCache::GetDefectSnapshot() {
    // Under the caller's read lock no write can end meanwhile.
    const uint64_t writesEnded = m_writesEnded.load();
    std::lock_guard<std::mutex> hold(m_snapshotMutex);
    if (m_defectSnapshot && m_defectSnapshot->m_currentThrough == writesEnded) return m_defectSnapshot;
    std::vector<int32_t> changed;
    // True only when the journal has a note for every write since the last snapshot. With a gap,
    // the changes are not fully known and the whole list is copied.
    const bool recordWritesOnly =
        m_defectSnapshot && DefectsChangedBetween(m_defectSnapshot->m_currentThrough, writesEnded, &changed);
    if (recordWritesOnly && changed.empty()) {
        // Writes that changed no defect (log-off times, say): the defects
        // are still those of the last one.
        m_defectSnapshot->m_currentThrough = writesEnded;
        return m_defectSnapshot;
    }
    auto fresh = std::make_shared<DefectSnapshot>();
    // m_writesEnded stays at the count the snapshot was made at, while m_currentThrough moves on
    // when later writes change no defect.
    fresh->m_writesEnded = writesEnded;
    fresh->m_currentThrough = writesEnded;
    fresh->m_byRecordId = m_defects.m_primaryField == CItemToTrackList::kSortByRecordId;
    // Patching relies on binary search, so both the old snapshot and the live list must be sorted
    // by record id.
    if (recordWritesOnly && fresh->m_byRecordId && m_defectSnapshot->m_byRecordId) {
        // The last snapshot with the defects the record writes since changed.
        fresh->m_defects = m_defectSnapshot->m_defects;
        std::vector<CDefect*>& defects = fresh->m_defects;
        for (int32_t id : changed) {
            const auto wanted = static_cast<uint32_t>(id);
            auto at =
                std::lower_bound(defects.begin(), defects.end(), wanted, [](const CDefect* d, uint32_t key) {
                    return static_cast<uint32_t>(d->GetRecordId()) < key;
                });
            const bool held = at != defects.end() && static_cast<uint32_t>((*at)->GetRecordId()) == wanted;
            auto* now = static_cast<CDefect*>(m_defects.FindById(id));
            // With ids 2, 5, 9 and changes to 5, 7 and 9, a 5 still in the live list has its
            // pointer replaced, a new 7 is inserted before 9, and a 9 no longer there is erased.
            // The insertion point is the lower bound, so the order holds for the next id.
            if (now != nullptr && held)
                *at = now;
            else if (now != nullptr)
                defects.insert(at, now);
            else if (held)
                defects.erase(at);
        }
    } else {
        fresh->m_defects.reserve(static_cast<size_t>(m_defects.GetCount()));
        for (int32_t i = 1; i <= m_defects.GetCount(); ++i)
            if (CDefect* defect = m_defects.GetDefect(i)) fresh->m_defects.push_back(defect);
    }
    if (m_defectSnapshot) {
        std::lock_guard<std::mutex> link(m_defectSnapshot->m_newerMutex);
        // The old snapshot owns the newer one. A defect retired into a later snapshot thus stays
        // alive while a reader holds an earlier one that may still point to it.
        m_defectSnapshot->m_newer = fresh;
    }
    m_defectSnapshot = fresh;
    return fresh;
}

// Returns the last snapshot made, without checking that it is current, and null if there has been
// none.
std::shared_ptr<CAmbrixDbCache::DefectSnapshot> CAmbrixDbCache::CurrentDefectSnapshot() {
    std::lock_guard<std::mutex> hold(m_snapshotMutex);
    return m_defectSnapshot;
}

// Ownership passes to the snapshot, which keeps the defect until it is destroyed itself. With no
// snapshot, the defect is freed when this call ends.
void CAmbrixDbCache::RetireDefect(const std::shared_ptr<DefectSnapshot>& snapshot, std::unique_ptr<CDefect> defect) {
    if (!defect || !snapshot) return;
    std::lock_guard<std::mutex> hold(snapshot->m_replacedMutex);
    snapshot->m_replaced.push_back(std::move(defect));
}

// ---------------------------------------------------------------- shared orders

namespace {

// Web sessions of one project mostly sort alike; a handful of orders covers them.
constexpr size_t kSharedOrdersKept = 8;
// The record writes whose changes are kept: a kept order or snapshot older
// than these is made anew.
constexpr size_t kRecordWritesKept = 1024;

}  // namespace

// Must be called before the write's end raises the count. A write that changed no defect needs its
// note too: a missing number makes DefectsChangedBetween answer false for every span across it.
void CAmbrixDbCache::NoteRecordWrite(std::vector<int32_t> changedDefects) {
    // Under the record write lock no other write can end before this one:
    // its end gives the count one more.
    const uint64_t number = m_writesEnded.load() + 1;
    std::sort(changedDefects.begin(), changedDefects.end());
    changedDefects.erase(std::unique(changedDefects.begin(), changedDefects.end()), changedDefects.end());
    std::lock_guard<std::mutex> hold(m_journalMutex);
    m_recordWrites.emplace_back(number, std::move(changedDefects));
    while (m_recordWrites.size() > kRecordWritesKept) m_recordWrites.pop_front();
}

// Gathers the ids changed between two write counts, sorted and without duplicates. From 5 to 8 it
// needs notes 6, 7 and 8; if 7 is missing, or 6 was dropped as too old, the result is false and
// the ids are not to be used.
bool CAmbrixDbCache::DefectsChangedBetween(uint64_t from, uint64_t to, std::vector<int32_t>* ids) {
    ids->clear();
    // The order of the counts does not matter, as the same defects differ in either direction. A
    // reader of an older snapshot uses this to work back from a newer order.
    if (from > to) std::swap(from, to);
    if (from == to) return true;
    std::lock_guard<std::mutex> hold(m_journalMutex);
    // The notes are kept in the order of their numbers: every number from
    // from + 1 to to must be there.
    auto first = std::lower_bound(m_recordWrites.begin(), m_recordWrites.end(), from + 1,
                                  [](const auto& note, uint64_t number) { return note.first < number; });
    uint64_t expected = from + 1;
    for (auto it = first; it != m_recordWrites.end() && it->first <= to; ++it, ++expected) {
        if (it->first != expected) return false;
        ids->insert(ids->end(), it->second.begin(), it->second.end());
    }
    if (expected != to + 1) return false;
    std::sort(ids->begin(), ids->end());
    ids->erase(std::unique(ids->begin(), ids->end()), ids->end());
    return true;
}

std::shared_ptr<const CAmbrixDbCache::DefectOrder>
CAmbrixDbCache::GetSharedDefectOrder(const DefectOrderKey& key,
                                     const std::function<void(CDefectList&)>& configure,
                                     const DefectSnapshot* snapshot) {
    // Read under the caller's read lock: no write can end until it is
    // released. A snapshot stands for the count it was taken at.
    const uint64_t writesEnded = snapshot != nullptr ? snapshot->m_writesEnded : m_writesEnded.load();
    // An order kept for the same count is returned as it is; one for another count becomes the
    // base to patch. Holding it by shared pointer keeps it alive after the mutex is released, even
    // if another thread replaces the kept entry.
    std::shared_ptr<const DefectOrder> base;
    uint64_t baseWrites = 0;
    {
        std::lock_guard<std::mutex> hold(m_orderMutex);
        for (const SharedOrder& kept : m_sharedOrders) {
            if (!(kept.key == key)) continue;
            if (kept.writesEnded == writesEnded) return kept.order;
            base = kept.order;
            baseWrites = kept.writesEnded;
        }
    }
    // This list stays empty and serves only to carry the configured sort for CompareItems.
    CDefectList compare;
    compare.m_ownsItems = 0;
    configure(compare);
    auto before = [&compare](const CDefect* a, const CDefect* b) { return compare.CompareItems(a, b) < 0; };
    // Changed defects are looked up in the same state the order is made for: the snapshot if there
    // is one, else the live list.
    auto findNow = [&](int32_t id) {
        return snapshot != nullptr ? snapshot->FindById(id) : static_cast<CDefect*>(m_defects.FindById(id));
    };

    auto order = std::make_shared<DefectOrder>();
    std::vector<int32_t> changed;
    // Patching is used only while few defects changed: for a base of 800 the limit is 800 / 8 + 16
    // = 116. Beyond it, or with a gap in the journal, everything is sorted anew.
    const bool moves = base && DefectsChangedBetween(baseWrites, writesEnded, &changed) &&
                       changed.size() <= base->defects.size() / 8 + 16;
    if (moves) {
        // The kept order without the changed defects (found by their ids: a
        // replaced defect may be freed already), then each changed one as it
        // is now at its place, found by a search of the comparison.
        std::vector<CDefect*> kept;
        std::vector<int32_t> keptIds;
        kept.reserve(base->defects.size());
        keptIds.reserve(base->defects.size());
        const std::vector<int32_t>& baseIds = *base->ids;
        for (size_t i = 0; i < baseIds.size(); ++i) {
            if (std::binary_search(changed.begin(), changed.end(), baseIds[i])) continue;
            kept.push_back(base->defects[i]);
            keptIds.push_back(baseIds[i]);
        }
        std::vector<CDefect*> moved;
        // A changed defect that no longer exists gives null and so drops out of the order.
        for (int32_t id : changed)
            if (CDefect* now = findNow(id)) moved.push_back(now);
        std::sort(moved.begin(), moved.end(), before);
        auto ids = std::make_shared<std::vector<int32_t>>();
        order->defects.reserve(kept.size() + moved.size());
        ids->reserve(kept.size() + moved.size());
        size_t from = 0;
        // Both sequences are sorted, so each search can start where the last one ended. With kept
        // A, C, E and moved B, D, the passes append A B, then C D, and E follows after the loop.
        // Defects and ids are copied in step, so the same index means the same defect in both.
        for (CDefect* defect : moved) {
            const size_t at =
                static_cast<size_t>(std::lower_bound(kept.begin() + static_cast<std::ptrdiff_t>(from),
                                                     kept.end(), defect, before) -
                                    kept.begin());
            order->defects.insert(order->defects.end(), kept.begin() + static_cast<std::ptrdiff_t>(from),
                                  kept.begin() + static_cast<std::ptrdiff_t>(at));
            ids->insert(ids->end(), keptIds.begin() + static_cast<std::ptrdiff_t>(from),
                        keptIds.begin() + static_cast<std::ptrdiff_t>(at));
            order->defects.push_back(defect);
            ids->push_back(defect->GetRecordId());
            from = at;
        }
        order->defects.insert(order->defects.end(), kept.begin() + static_cast<std::ptrdiff_t>(from),
                              kept.end());
        ids->insert(ids->end(), keptIds.begin() + static_cast<std::ptrdiff_t>(from), keptIds.end());
        order->ids = std::move(ids);
    } else {
        // This list borrows its defects; m_ownsItems is cleared before any is added so that its
        // end does not delete them.
        CDefectList all;
        all.m_ownsItems = 0;
        if (snapshot != nullptr) {
            all.ReserveItems(static_cast<uint32_t>(snapshot->GetCount()));
            for (CDefect* defect : snapshot->Defects()) all.AppendIfNotNull(defect);
        } else {
            all.ReserveItems(static_cast<uint32_t>(m_defects.GetCount()));
            for (int32_t i = 1; i <= m_defects.GetCount(); ++i) all.AppendIfNotNull(m_defects.GetDefect(i));
        }
        configure(all);
        all.Sort();
        // Counts full sorts only; a patched order does not raise it.
        m_defectOrderSorts.fetch_add(1);
        auto ids = std::make_shared<std::vector<int32_t>>();
        order->defects.reserve(static_cast<size_t>(all.GetCount()));
        ids->reserve(static_cast<size_t>(all.GetCount()));
        for (int32_t i = 1; i <= all.GetCount(); ++i) {
            order->defects.push_back(all.GetDefect(i));
            ids->push_back(all.GetDefect(i)->GetRecordId());
        }
        order->ids = std::move(ids);
    }

    // The mutex was free during the sorting, so another thread may have stored an order for this
    // key meanwhile. A kept order for count 12 is not replaced by one for count 10, but the caller
    // still gets the order made for its own state.
    std::lock_guard<std::mutex> hold(m_orderMutex);
    // One order per key, the newest: a reader of an older snapshot moves
    // its defects back from it.
    for (SharedOrder& kept : m_sharedOrders) {
        if (!(kept.key == key)) continue;
        if (kept.writesEnded < writesEnded) {
            kept.writesEnded = writesEnded;
            kept.order = order;
        }
        return order;
    }
    // The entry added first makes room. An update leaves an entry in its place, so neither use nor
    // renewal protects it from being dropped.
    if (m_sharedOrders.size() >= kSharedOrdersKept) m_sharedOrders.erase(m_sharedOrders.begin());
    m_sharedOrders.push_back({key, writesEnded, order});
    return order;
}
