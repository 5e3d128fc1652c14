// Saves and deletes of the records other than defects: users and
// customers, user groups, test configurations, filters, reports and tasks,
// their duplicates, user activation, the project options and a user's
// display and source-control settings. Each writes through the project
// database first and changes the cache only once the files hold the change.
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "model/custom_value.h"
#include "model/email_template.h"
#include "model/event.h"
#include "model/field_definition.h"
#include "model/history.h"
#include "model/record_kinds.h"
#include "model/reported_by.h"
#include "server/cache/ambrix_db_cache.h"
#include "server/runtime/error_log.h"

namespace {

// The full codes serve three ends: the kind of a record lock, the kind in a change notification
// and the kind in a change stamp key. The brief codes are used for notifications only and tell
// windows that show just a list of names that the list has changed.
constexpr int32_t kUserCode = AXFourCC("user");
constexpr int32_t kCustomerCode = AXFourCC("cust");
constexpr int32_t kGroupCode = AXFourCC("ugrp");
constexpr int32_t kGroupBriefCode = AXFourCC("ugrb");
constexpr int32_t kConfigCode = AXFourCC("scfg");
constexpr int32_t kConfigBriefCode = AXFourCC("scfb");
constexpr int32_t kFilterCode = AXFourCC("dflt");
constexpr int32_t kFilterBriefCode = AXFourCC("fltb");
constexpr int32_t kSaveReportCode = AXFourCC("rprt");
constexpr int32_t kSaveTaskCode = AXFourCC("task");
constexpr int32_t kSaveDefectCode = AXFourCC("dfct");
constexpr int32_t kOptionsCode = AXFourCC("dbop");
constexpr int32_t kSaveTemplatesCode = AXFourCC("etmp");
constexpr int32_t kProjectPathsCode = AXFourCC("scpp");

// Names of groups, test configurations, filters and reports.
constexpr int32_t kSaveRecordNameMax = 32;
// The highest number a duplicate's name is given.
constexpr int32_t kDuplicateMax = 9999;

// Customers and users live in the same list, m_users, and are locked under kUserCode alike. Only
// notifications tell them apart, so this code must not be used to check or remove a lock.
int32_t PersonCode(const CUser& user) {
    return user.IsCustomer != 0 ? kCustomerCode : kUserCode;
}

// Trimmed at both ends and cut to 32 characters: how names are stored.
CAXString StoredName(const CAXString& name) {
    // Trimmed before it is cut, so leading blanks do not use up any of the 32 characters.
    CAXString stored(name);
    stored.Trim();
    if (stored.GetLength() > kSaveRecordNameMax) stored.Truncate(kSaveRecordNameMax);
    return stored;
}

bool SameName(const CAXString& a, const CAXString& b) {
    return a.Compare(b, true) == 0;
}

// The name of a duplicate: the base cut so that ".n" fits behind it.
CAXString NumberedName(const CAXString& base, int32_t number) {
    // With number 12 the suffix ".12" has 3 characters, which leaves room for 29: a base of 32
    // characters loses its last 3 and the name is 32 long again. A base of 29 or fewer stays
    // whole.
    const std::string suffix = "." + std::to_string(number);
    CAXString name(base);
    const int32_t room = kSaveRecordNameMax - static_cast<int32_t>(suffix.size());
    if (name.GetLength() > room) name.Truncate(room);
    name += suffix.c_str();
    return name;
}

// Inserts the item where it keeps the list in ascending record-id order
// (ids compared unsigned, as the halving search of the list compares them).
bool InsertById(CItemToTrackList& list, CItemToTrack* item) {
    // Finds the first position whose id is greater. For ids 3, 7, 9 and a new 8 the search runs
    // from 1 to 4: position 2 holds 7, so low becomes 3; position 3 holds 9, so high becomes 3,
    // and the record goes in at 3. Appending instead would break FindById for a list that is out
    // of order.
    const auto id = static_cast<uint32_t>(item->GetRecordId());
    int32_t low = 1;
    int32_t high = list.GetCount() + 1;
    while (low < high) {
        const int32_t middle = low + (high - low) / 2;
        const CItemToTrack* other = list.GetItem(middle);
        if (other != nullptr && static_cast<uint32_t>(other->GetRecordId()) <= id)
            low = middle + 1;
        else
            high = middle;
    }
    // On false the list has not taken the item, so the caller still owns it and must release its
    // pointer only on true.
    return list.InsertItems(1, low, &item) != 0;
}

// Whether a user's change shows in user lists: names, login name, group,
// e-mail address and its kind, active flag.
bool UserListFieldsDiffer(const CUser& a, const CUser& b) {
    CAXString addressA;
    CAXString addressB;
    a.GetPrimaryEmailAddress(addressA);
    b.GetPrimaryEmailAddress(addressB);
    return a.FirstName.Compare(b.FirstName) != 0 || a.LastName.Compare(b.LastName) != 0 ||
           a.LoginName.Compare(b.LoginName) != 0 || a.idUsrGroup != b.idUsrGroup ||
           addressA.Compare(addressB) != 0 || a.GetPrimaryEmailType() != b.GetPrimaryEmailType() ||
           a.Active != b.Active;
}

std::string NameOf(const CUser& user) {
    CAXString name;
    user.GetFullName(name);
    return std::string(name.GetCString(), static_cast<size_t>(name.GetLength()));
}

// The four source-control texts of a user's settings stay as stored: only
// the source-control settings save writes them.
void KeepSccLogin(const CUserDisplaySettings& stored, CUserDisplaySettings& saved) {
    saved.m_sccUserName = stored.m_sccUserName;
    saved.m_sccPassword = stored.m_sccPassword;
    saved.m_sccProjectName = stored.m_sccProjectName;
    saved.m_sccDbPath = stored.m_sccDbPath;
}

// Every list window of to becomes a copy of from's.
void CopyListWindows(const CUserDisplaySettings& from, CUserDisplaySettings& to) {
    for (int32_t kind : CUserDisplaySettings::kKinds) {
        const CListWindowAttribute* source = from.GetWindowAttribute(kind);
        CListWindowAttribute* target = to.GetWindowAttribute(kind);
        // A window that one side lacks is passed over, and the other side keeps what it has.
        if (source != nullptr && target != nullptr) CopyThroughBuffer(*source, *target);
    }
}

}  // namespace

// The save, delete and duplicate patterns shared by every record kind.
struct CacheRecordSaves {
    // validate(copy, cached or null) -> 0 or a status; write(copy) -> the
    // stored id or -1; after(copy, cached or null, notifications) runs once
    // the files hold the record, before the copy replaces the cached record.
    // roads(copy, cached or null, changed), for a kind whose records carry
    // change stamps: the record and what else its save changes
    // (changed) get new stamps with the write (WriteStamped), and a copy
    // read before another save of the record is refused (kCacheSaveStale).
    template <class Record, class Validate, class Write, class After, class Roads = std::nullptr_t>
    static int32_t Save(CAmbrixDbCache& cache, std::unique_ptr<Record> copy, int32_t sessionId,
                        int32_t& recordId, CItemToTrackList& list, int32_t lockKind, const char* place,
                        Validate validate, Write write, After after, Roads roads = nullptr) {
        // Set first, so each early return leaves the caller with -1 instead of an old id.
        recordId = -1;
        if (!copy) return kCacheSaveFailed;
        // This and the replaced record are declared outside the try block, so they outlive the
        // lock inside it. The notifications are sent and the old record is freed only when other
        // threads can use the cache again.
        CChangeNotificationList notifications;
        std::unique_ptr<CItemToTrack> replaced;
        try {
            CNVDbCacheLock lock(&cache);
            if (copy->IsDeleted() || !lock.ObtainIntentionToWriteLock()) return kCacheSaveFailed;
            const int32_t oldId = copy->m_recordId;
            // A new record has the id -1 here, so its lock is looked up under -1 for this kind and
            // session. Without the lock another session might be editing the same record.
            if (!cache.IsRecordLockHeldWithoutCacheLock(oldId, lockKind, sessionId))
                return kCacheSaveLockNotHeld;
            int32_t index = 0;
            Record* cached = nullptr;
            if (oldId != -1) {
                cached = dynamic_cast<Record*>(list.FindByIdWithIndex(oldId, &index));
                // A record that was deleted in the meantime is refused, not stored again as a new
                // one.
                if (cached == nullptr) return kCacheSaveFailed;
            }
            // Validation comes before the write lock and the database lock are asked for, so a
            // refused record never takes either. It may change the copy, for example to trim its
            // name, and what it leaves is what gets written.
            if (const int32_t status = validate(*copy, cached); status != kCacheSaveDone) return status;
            if (!lock.ObtainWriteLock() || !lock.ObtainDatabaseLock()) return kCacheSaveFailed;
            int32_t id = -1;
            // Kinds without change stamps pass no roads, and for them the branch with WriteStamped
            // is not compiled at all, as a null pointer could not be called.
            if constexpr (std::is_same_v<Roads, std::nullptr_t>) {
                id = write(*copy);
                if (id == -1) return cache.FailedWriteResult();
            } else {
                // The key names the record whose stamp is checked against the editor's. A new
                // record has none to compare, which {0, 0} stands for.
                const CChangeStamps::Key edited =
                    oldId != -1 ? CChangeStamps::Key{lockKind, oldId} : CChangeStamps::Key{0, 0};
                const int32_t written =
                    cache.WriteStamped(edited, sessionId, [&](std::vector<CChangeStamps::Key>& changed) {
                        // Runs before the write and before the cache changes, because it compares
                        // the copy with the old state to find which other records the save
                        // touches. After the save that difference would be gone.
                        roads(*copy, cached, changed);
                        id = write(*copy);
                        return id != -1;
                    });
                if (written != kCacheSaveDone) return written;
            }
            // The id must be set before after runs: it goes into the notifications and into links
            // such as a group's member list, and for a new record it was -1 until now.
            copy->m_recordId = id;
            after(*copy, cached, notifications);
            if (cached != nullptr) {
                // The index found above still holds, because the lock has been kept since. The
                // replaced pointer is handed to the outer unique_ptr, as it must not be freed
                // while a reader could reach it.
                list.SetItemAt(index, static_cast<CItemToTrack*>(copy.get()));
                replaced.reset(cached);
            } else if (!InsertById(list, copy.get())) {
                cache.LogForDatabase(kLogError, "Unable to add a saved record to the cache.", 0, -1);
                return kCacheSaveFailed;
            }
            // Released only once the list holds the record; on the paths that return earlier the
            // unique_ptr still frees it.
            copy.release();
            // Named to an editor whose copy this save made old.
            cache.NoteSave(oldId, lockKind, sessionId);
            cache.RemoveRecordLocks(id, lockKind, sessionId);
            recordId = id;
        } catch (...) {
            LogUnexpectedError(kLogError, place, 0, cache.GetDirectory());
            return kCacheSaveFailed;
        }
        // The lock ended with the try block. Freeing and notifying here keeps listeners from being
        // called while this thread holds the cache.
        replaced.reset();
        cache.SendOutChangeNotifications(notifications);
        return kCacheSaveDone;
    }

    // remove(recordId) -> whether the database deleted the rows; after(cached
    // record, notifications) runs once they are on disk, before the record
    // leaves the list. roads(cached record, changed): the stamped records
    // the delete changes, which get new stamps with it (WriteStamped).
    template <class Remove, class After, class Roads = std::nullptr_t>
    static int32_t Delete(CAmbrixDbCache& cache, int32_t recordId, CItemToTrackList& list, int32_t lockKind,
                          const char* place, Remove remove, After after, Roads roads = nullptr) {
        if (recordId == -1) return kCacheSaveFailed;
        CChangeNotificationList notifications;
        std::unique_ptr<CItemToTrack> removed;
        try {
            CNVDbCacheLock lock(&cache);
            // Unlike Save, which validates first, a delete asks for the write lock at once: there
            // is no copy to check, and the test for record locks must stay true until the record
            // is gone.
            if (!lock.ObtainWriteLock() || !lock.ObtainDatabaseLock()) return kCacheSaveFailed;
            // A lock on the record refuses the delete, so nobody loses a record from under an open
            // editor.
            if (cache.IsLockedBySession(recordId, lockKind)) return kCacheSaveRecordLocked;
            int32_t index = 0;
            CItemToTrack* cached = list.FindByIdWithIndex(recordId, &index);
            if (cached == nullptr) return kCacheSaveFailed;
            // The database's delete is whole and on the disk when it reports success.
            if constexpr (std::is_same_v<Roads, std::nullptr_t>) {
                if (!remove(recordId)) return cache.FailedWriteResult();
            } else {
                const int32_t written =
                    cache.WriteStamped({0, 0}, 0, [&](std::vector<CChangeStamps::Key>& changed) {
                        // Collected before remove, since after the delete the cached links that
                        // tell which records are affected are cleared.
                        roads(*cached, changed);
                        return remove(recordId);
                    });
                if (written != kCacheSaveDone) return written;
            }
            // The record is still in the list here and its index is used right after, so after
            // must not add to or remove from this same list. DropUserRecords, for one, takes items
            // only out of other lists.
            after(*cached, notifications);
            list.RemoveItems(1, index);
            // RemoveItems only takes the pointer out of the list; the record itself is handed over
            // here and freed after the lock has ended.
            removed.reset(cached);
            // Sent under the lock kind for each delete, so the after callbacks add only further
            // kinds, such as the brief code or the customer code.
            notifications.Add(recordId, lockKind, kChangeDeleted);
        } catch (...) {
            LogUnexpectedError(kLogError, place, 0, cache.GetDirectory());
            return kCacheSaveFailed;
        }
        removed.reset();
        cache.SendOutChangeNotifications(notifications);
        return kCacheSaveDone;
    }

    // A copy of the cached record made new, or null when the read lock could
    // not be had or the record is unknown.
    template <class Record>
    static std::unique_ptr<Record> NewCopyOf(CAmbrixDbCache& cache, CItemToTrackList& list,
                                             int32_t recordId) {
        CNVDbCacheLock lock(&cache);
        if (!lock.ObtainReadLock()) return nullptr;
        const auto* cached = dynamic_cast<const Record*>(list.FindById(recordId));
        if (cached == nullptr) return nullptr;
        std::unique_ptr<Record> copy(static_cast<Record*>(cached->Clone()));
        // With -1 the later Save treats the copy as a new record and inserts it; with the old id
        // it would replace the original.
        if (copy) copy->m_recordId = -1;
        return copy;
    }

    // Saves the copy under name.1, name.2 ... while save answers retryOn.
    template <class Record, class Name, class SaveFn>
    static int32_t Duplicate(Record& copy, Name name, int32_t retryOn, SaveFn save) {
        // The base is taken once, before the loop. Each try numbers this base and not the name of
        // the try before, so "Open" gives "Open.1" and then "Open.2", never "Open.1.2". A copy of
        // a record that is itself called "Open.1" becomes "Open.1.1".
        const CAXString base = StoredName(name(copy));
        int32_t status = kCacheSaveFailed;
        for (int32_t number = 1; number <= kDuplicateMax; ++number) {
            name(copy) = NumberedName(base, number);
            status = save(copy);
            // Any status other than "name taken" ends the loop, success and failure alike. If all
            // 9999 names are taken, the caller gets retryOn back.
            if (status != retryOn) break;
        }
        return status;
    }

    // The user is forgotten wherever a defect names it, as the delete of the
    // user does in the files; each defect changed is notified.
    static void ForgetUserInDefects(CAmbrixDbCache& cache, int32_t userId,
                                    CChangeNotificationList& notifications) {
        for (int32_t i = 1; i <= cache.m_defects.GetCount(); ++i) {
            CDefect* defect = cache.m_defects.GetDefect(i);
            if (defect == nullptr) continue;
            bool changed = false;
            // -1 marks a user that is gone. The three kinds of change are tracked apart because
            // two of them need a follow-up step below.
            for (int32_t* by : {&defect->m_enteredBy, &defect->m_createdBy, &defect->m_modifiedBy})
                if (*by == userId) {
                    *by = -1;
                    changed = true;
                }
            bool findersChanged = false;
            for (int32_t r = 1; r <= defect->GetReportedByCount(); ++r) {
                CReportedByRecord* record = defect->GetReportedByAt(r);
                if (record != nullptr && record->m_foundBy == userId) {
                    record->m_foundBy = -1;
                    findersChanged = true;
                }
            }
            // The defect carries values of its first reported-by record itself; they are brought
            // into line once all records are changed, or it would go on naming the deleted finder.
            if (findersChanged) defect->SyncFirstReportedBy();
            for (int32_t h = 1; h <= defect->m_history.GetCount(); ++h) {
                const CDefectHistoryEvent* entry = defect->m_history.GetEntry(h);
                if (entry != nullptr && entry->m_userId == userId) {
                    // The entry is looked at through a const pointer first and fetched for change
                    // only when it names the user, so other entries are not touched.
                    defect->m_history.GetEntryToChange(h)->m_userId = -1;
                    changed = true;
                }
            }
            bool eventsChanged = false;
            for (int32_t e = 1; e <= defect->GetEventCount(); ++e) {
                CNVEvent* event = defect->GetEventAt(e);
                if (event == nullptr) continue;
                for (int32_t* by : {&event->m_byUser, &event->m_overrideUser})
                    if (*by == userId) {
                        *by = -1;
                        eventsChanged = true;
                    }
                // Positions count from 1 and 0 means not found, which ends the loop. It repeats
                // because a list might hold the same user twice.
                while (const int32_t at = event->m_assignees.IndexOfValue(userId)) {
                    event->m_assignees.RemoveItems(1, at);
                    eventsChanged = true;
                }
            }
            // State and assignees follow from the events, so they are worked out again once the
            // user is out of them all. Without this the defect would still show as assigned to the
            // deleted user.
            if (eventsChanged) defect->UpdateWorkflowState(cache.m_workflow);
            if (changed || findersChanged || eventsChanged)
                notifications.Add(defect->m_recordId, kSaveDefectCode, kChangeChanged);
        }
    }

    // The user's filters and reports stay without owner when shared and
    // go otherwise; its tasks go. As the delete of the user does in the files.
    static void DropUserRecords(CAmbrixDbCache& cache, int32_t userId,
                                CChangeNotificationList& notifications) {
        // All three loops run from the end, because removing item i moves only the items behind
        // it, which have been visited already. Going forward would skip the item after each
        // removed one.
        for (int32_t i = cache.m_filters.GetCount(); i >= 1; --i) {
            auto* filter = dynamic_cast<CFilterBase*>(cache.m_filters.GetItem(i));
            if (filter == nullptr || filter->m_owner != userId) continue;
            if (filter->m_accessStatus == kFilterShared) {
                // Others may be using a shared filter, so it stays, with owner 0 for nobody. Both
                // codes are notified because the owner belongs to the record and may show in
                // lists.
                filter->m_owner = 0;
                notifications.Add(filter->m_recordId, kFilterCode, kChangeChanged);
                notifications.Add(filter->m_recordId, kFilterBriefCode, kChangeChanged);
                continue;
            }
            notifications.Add(filter->m_recordId, kFilterCode, kChangeDeleted);
            notifications.Add(filter->m_recordId, kFilterBriefCode, kChangeDeleted);
            cache.m_filters.RemoveItems(1, i);
            // The list gives up the pointer without freeing it, so the delete has to follow; doing
            // it before RemoveItems would leave a dangling pointer in the list.
            delete filter;
        }
        for (int32_t i = cache.m_reports.GetCount(); i >= 1; --i) {
            CReport* report = cache.m_reports.GetReport(i);
            if (report == nullptr || report->m_owner != userId) continue;
            if (report->m_accessStatus == kReportShared) {
                report->m_owner = 0;
                notifications.Add(report->m_recordId, kSaveReportCode, kChangeChanged);
                continue;
            }
            notifications.Add(report->m_recordId, kSaveReportCode, kChangeDeleted);
            cache.m_reports.RemoveItems(1, i);
            delete report;
        }
        for (int32_t i = cache.m_tasks.GetCount(); i >= 1; --i) {
            auto* task = dynamic_cast<CTask*>(cache.m_tasks.GetItem(i));
            // A task without an assignee counts as 0, which matches no real user id, so it stays.
            if (task == nullptr || task->GetAssignee().value_or(0) != userId) continue;
            notifications.Add(task->m_recordId, kSaveTaskCode, kChangeDeleted);
            cache.m_tasks.RemoveItems(1, i);
            delete task;
        }
    }

    static void RemoveUserFromRules(CFilterRulesManager& manager, int32_t userId) {
        for (int32_t i = 1; i <= manager.GetRuleListCount(); ++i)
            if (CFilterRuleList* list = manager.GetRuleList(i)) list->RemoveUserFromRules(userId, 0);
    }

    static CUserGroup* FindGroup(CAmbrixDbCache& cache, int32_t groupId) {
        // 0 is the id of "no group" and must not be looked up. The result is null for an unknown
        // group too, so callers test it before use.
        if (groupId == 0) return nullptr;
        return dynamic_cast<CUserGroup*>(cache.m_userGroups.FindById(groupId));
    }

    // The name rules of groups, test configurations, filters and reports:
    // the stored name, 7 when empty, 6 when another record of the list has
    // it (unless mayShare says the two may).
    template <class Record, class NameOf, class MayShare>
    static int32_t ValidateName(const CItemToTrackList& list, Record& copy, NameOf nameOf,
                                MayShare mayShare) {
        // A reference into the copy: the next line rewrites the record's own name in its stored
        // form, and this form is what the caller then writes. The checks below therefore see the
        // name as it will be stored.
        CAXString& name = nameOf(copy);
        name = StoredName(name);
        if (name.IsEmpty()) return kCacheSaveNameEmpty;
        for (int32_t i = 1; i <= list.GetCount(); ++i) {
            auto* other = dynamic_cast<Record*>(list.GetItem(i));
            // The record's own cached version has the same id and must not clash with itself, or
            // no record could be saved again under its old name. For a new record the id is -1, so
            // each stored one is compared.
            if (other == nullptr || other->IsDeleted() || other->m_recordId == copy.m_recordId) continue;
            // Both names are compared in stored form. Two names of 40 characters that agree in the
            // first 32 would be stored alike and so count as the same.
            if (SameName(StoredName(nameOf(*other)), name) && !mayShare(*other)) return kCacheSaveNameInUse;
        }
        return kCacheSaveDone;
    }
};

// ---------------------------------------------------------------- users

void CAmbrixDbCache::SettleSavedUser(CUser& saved, CUser* cached, bool valueSelection,
                                     CChangeNotificationList& notifications) {
    // Brings a just-written user and the rest of the cache into line, for a changed user (cached
    // given) and a new one (cached null). Called after the id is set and before the list takes the
    // record, with the write lock held, as it changes groups too.
    const int32_t id = saved.m_recordId;
    // The rules as the files hold them now.
    CNotifyRulesManager rules;
    // The rules are read back instead of trusting the copy sent in, so the cache matches the
    // files. If the read fails, the copy keeps the rules it came with.
    if (m_database.ReadNotifyRulesManagerFor(rules, id)) {
        saved.GetNotifyRules().DeleteAll();
        rules.CopyTo(saved.GetNotifyRules());
    }
    saved.GetNotifyRules().m_ownerId = id;
    if (cached != nullptr) {
        // The statistics are kept up by the cache as defects change. The editor's copy may be
        // minutes old, so the cached figures win over it.
        saved.GetStats() = cached->GetStats();
        // Unless the value selection is saved as well, the list windows stay as the cache has
        // them. They have a save of their own, SaveUserDisplaySetting, and an older copy of the
        // user would otherwise undo it.
        if (!valueSelection && cached->GetDisplaySettings() != nullptr &&
            saved.GetDisplaySettings() != nullptr)
            CopyListWindows(*cached->GetDisplaySettings(), *saved.GetDisplaySettings());
    } else {
        // No defect refers to a new user yet, but the total is a count over the whole project, so
        // it starts at the present number of defects.
        saved.GetStats().m_total = m_defects.GetCount();
    }
    const int32_t oldGroup = cached != nullptr ? cached->idUsrGroup : 0;
    // A move from group 3 to group 5 takes the id out of 3 and puts it into 5. A new user starts
    // from 0, for which FindGroup gives null, so nothing is removed.
    if (oldGroup != saved.idUsrGroup) {
        if (CUserGroup* group = CacheRecordSaves::FindGroup(*this, oldGroup)) group->RemoveMemberId(id);
        if (CUserGroup* group = CacheRecordSaves::FindGroup(*this, saved.idUsrGroup)) group->AddMemberId(id);
    }
    if (cached == nullptr) {
        notifications.Add(id, PersonCode(saved), kChangeAdded);
        notifications.Add(id, kUserCode, kChangeAdded);
        return;
    }
    // The old kind is used on purpose: windows that list the person under that kind are the ones
    // that must hear of the change, above all when the kind itself changes.
    const int32_t code = PersonCode(*cached);
    notifications.Add(id, code, kChangeChanged);
    if (cached->IsCustomer != saved.IsCustomer)
        notifications.Add(id, code, kChangeCustomerKind);
    else if (UserListFieldsDiffer(*cached, saved))
        notifications.Add(id, kUserCode, kChangeChanged);
}

// Saves a copy, so the caller's user stays as it is. The shared Save does the locking and the
// swap; the callbacks here validate, protect the source-control login, settle rules, statistics
// and groups, and name the groups whose stamps must change.
int32_t CAmbrixDbCache::SaveUser(const CUser& user, int32_t sessionId, int32_t& recordId,
                                 bool valueSelection) {
    std::unique_ptr<CUser> copy(dynamic_cast<CUser*>(user.Clone()));
    return CacheRecordSaves::Save(
        *this, std::move(copy), sessionId, recordId, m_users, kUserCode, "CAmbrixDbCache::SaveUser",
        [this](CUser& saved, const CUser*) { return ValidateUserWithoutCacheLock(saved); },
        [this, valueSelection](CUser& saved) {
            // The source-control login is the source-control settings' own part.
            const auto* stored = dynamic_cast<const CUser*>(m_users.FindById(saved.m_recordId));
            // Taken over before the write, so the same values reach both the files and the copy
            // that later replaces the cached user. A new user has no stored record, and its own
            // values are written.
            if (stored != nullptr && stored->GetDisplaySettings() != nullptr && saved.GetDisplaySettings() != nullptr)
                KeepSccLogin(*stored->GetDisplaySettings(), *saved.GetDisplaySettings());
            return m_database.SaveUserRecord(&saved, valueSelection);
        },
        [this, valueSelection](CUser& saved, CUser* cached, CChangeNotificationList& notifications) {
            SettleSavedUser(saved, cached, valueSelection, notifications);
        },
        [](const CUser& saved, const CUser* cached, std::vector<CChangeStamps::Key>& changed) {
            // Both groups' member lists change.
            const int32_t before = cached != nullptr ? cached->idUsrGroup : 0;
            // When the group stays the same no member list changes, so no group gets a new stamp
            // and nobody editing a group is turned away for it.
            if (before == saved.idUsrGroup) return;
            if (before != 0) changed.emplace_back(kGroupCode, before);
            if (saved.idUsrGroup != 0) changed.emplace_back(kGroupCode, saved.idUsrGroup);
        });
}

namespace {

// Calls slot on every id of an imported defect that may name a provisional
// id: its pick lists and persons, its reported-by records (reproduced,
// found by, test configuration), its assignees and notify list, its events
// (by user, assignees) and the custom values of the fields that may hold a
// new item's id.
void ForEachImportedId(CDefect& defect, const std::set<int32_t>& valueFields,
                       const std::function<void(int32_t&)>& slot) {
    // Calls slot on a local copy and writes back only when the id changed. The same walk can thus
    // be used just to look at the ids or to replace them.
    auto list = [&slot](CAdvDynamicArray& ids) {
        for (int32_t i = 1; i <= ids.GetCount(); ++i) {
            int32_t id = ids.GetValueAt(i);
            const int32_t was = id;
            slot(id);
            if (id != was) ids.SetItemAt(i, &id);
        }
    };
    auto values = [&](CCustomValueList& custom) {
        for (int32_t i = 1; i <= custom.GetCount(); ++i) {
            CCustomValue* value = custom.GetValue(i);
            // Only fields known to hold an id of a new item are visited. In any other custom field
            // a number is the user's own value and could happen to equal a provisional id.
            if (value == nullptr || value->m_text.IsEmpty() || valueFields.count(value->m_fieldId) == 0)
                continue;
            int32_t id = value->GetLong();
            const int32_t was = id;
            slot(id);
            if (id != was) value->m_text.SetInt(id);
        }
    };
    // Pointers to members let one loop cover the nine plain id fields. An id field added to
    // CDefect that may hold a provisional id must be added here too, or the import would store the
    // provisional number.
    for (int32_t CDefect::*field : {&CDefect::m_type, &CDefect::m_product, &CDefect::m_priority,
                                    &CDefect::m_component, &CDefect::m_severity, &CDefect::m_disposition,
                                    &CDefect::m_enteredBy, &CDefect::m_createdBy, &CDefect::m_foundBy})
        slot(defect.*field);
    list(defect.m_assignees);
    list(defect.m_notifyList);
    values(defect.m_customValues);
    for (int32_t r = 1; r <= defect.GetReportedByCount(); ++r) {
        CReportedByRecord* record = defect.GetReportedByAt(r);
        if (record == nullptr) continue;
        slot(record->m_reproducedId);
        slot(record->m_foundBy);
        slot(record->m_configId);
    }
    for (int32_t e = 1; e <= defect.GetEventCount(); ++e) {
        CNVEvent* event = defect.GetEventAt(e);
        if (event == nullptr) continue;
        slot(event->m_byUser);
        list(event->m_assignees);
        values(event->m_customValues);
    }
}

// Whether a reported-by record of the defect names the version.
bool NamesVersion(const CDefect& defect, const CAXString& name) {
    auto same = [&name](const CAXString& text) {
        // The defect's text is trimmed before comparing, the name is not, so the name must come in
        // already trimmed for a match.
        CAXString kept(text);
        kept.Trim();
        return kept.Compare(name) == 0;
    };
    if (same(defect.m_versionFound)) return true;
    for (int32_t r = 1; r <= defect.GetReportedByCount(); ++r)
        if (const CReportedByRecord* record = defect.GetReportedByAt(r);
            record != nullptr && same(record->m_versionFound))
            return true;
    return false;
}

}  // namespace

// Stores one imported defect together with the list values, people and test configurations that it
// alone introduced. The order is fixed: drop what the defect does not name, check locks and names,
// write all in one transaction while turning provisional ids into real ones, and only then change
// the cache. Mail and notifications go out at the end, without the lock. recordId is set only on
// success.
int32_t CAmbrixDbCache::SaveImportedDefectLine(CImportedDefectLine& line, int32_t userId, int32_t sessionId,
                                               int32_t& recordId) {
    recordId = -1;
    // Only new defects are taken; an import never overwrites a stored one here.
    if (!line.defect || line.defect->m_recordId != -1) return kCacheSaveFailed;
    // Done before the cache lock is taken, because this asks the server's project list, and the
    // link is to be called without a cache lock. The mail built later uses the text kept here.
    RefreshProjectEntryText();
    CChangeNotificationList notifications;
    std::unique_ptr<CAXMailMessageList> mail;
    try {
        CDefect& defect = *line.defect;
        // Only what the defect names is stored with it.
        std::set<int32_t> named;
        // This walk only collects. Provisional ids lie at or below the constant, so stored ids, 0
        // and -1 do not get into the set as long as the constant is below them.
        ForEachImportedId(defect, line.pendingValueFields, [&named](int32_t& id) {
            if (id <= kFirstProvisionalImportId) named.insert(id);
        });
        // The person the import runs for may be one of the new people, and must then be stored
        // although no field of the defect names them.
        if (userId <= kFirstProvisionalImportId) named.insert(userId);
        line.values.erase(std::remove_if(line.values.begin(), line.values.end(),
                                         [&](const CImportedDefectLine::Value& value) {
                                             // Versions are the exception: a defect holds a
                                             // version as text, not as an id, so whether it is
                                             // used can only be told by comparing names.
                                             return value.listCode == AXFourCC("vrsn")
                                                        ? !NamesVersion(defect, value.name)
                                                        : named.count(value.provisionalId) == 0;
                                         }),
                          line.values.end());
        const auto dropUnnamed = [&named](auto& records) {
            records.erase(std::remove_if(records.begin(), records.end(),
                                         [&named](const auto& record) {
                                             // A record that was not made has no user or
                                             // configuration behind it. Dropping it here is what
                                             // allows the code below to use the pointers without a
                                             // test.
                                             return !record.Made() || named.count(record.provisionalId) == 0;
                                         }),
                          records.end());
        };
        dropUnnamed(line.people);
        dropUnnamed(line.configs);

        CNVDbCacheLock lock(this);
        if (!lock.ObtainWriteLock() || !lock.ObtainDatabaseLock()) return kCacheSaveFailed;
        // Adding a value changes a whole list, so the session must hold the lock of that list,
        // record 1 of its code. Values of custom fields, with list code 0, come under the lock of
        // the field definitions.
        for (const CImportedDefectLine::Value& value : line.values)
            if (!IsRecordLockHeldWithoutCacheLock(
                    1, value.listCode != 0 ? value.listCode : kFieldDefinitionsCode, sessionId))
                return kCacheSaveLockNotHeld;
        // All people and configurations are checked before anything is written, so a bad name
        // turns the line away without a transaction having to be undone.
        for (const CImportedDefectLine::Person& person : line.people)
            if (const int32_t status = ValidateUserWithoutCacheLock(*person.user); status != kCacheSaveDone)
                return status;
        for (const CImportedDefectLine::Config& config : line.configs)
            if (const int32_t status = CacheRecordSaves::ValidateName(
                    m_testConfigs, *config.config, [](CSystem& c) -> CAXString& { return c.m_name; },
                    [](const CSystem&) { return false; });
                status != kCacheSaveDone)
                return status;

        // Everything in one transaction, with the new change stamps of the
        // lists it adds values to: nothing of the defect reaches the files
        // unless all of it does.
        const uint32_t nextBefore = m_database.GetNextDefectNumber();
        // Maps provisional ids to stored ones. It is filled as the additions are written and then
        // used to rewrite the defect.
        std::map<int32_t, int32_t> ids;
        std::vector<std::pair<const CImportedDefectLine::Value*, int32_t>> stored;  // (value, order)
        int32_t prepared = kCacheSaveDone;
        int32_t savedId = -1;
        // The callback returns whole, which stays true only while each step succeeds. The later
        // loops test it as well, so after the first failure nothing more is written. {0, 0} says
        // that no existing record is being edited.
        const int32_t written = WriteStamped({0, 0}, sessionId, [&](std::vector<CChangeStamps::Key>& changed) {
            std::map<int32_t, int32_t> lastOrders;  // of each list, the defect's own values counted
            std::set<int32_t> listsChanged;
            bool customChanged = false;
            bool whole = true;
            for (const CImportedDefectLine::Value& value : line.values) {
                const CAXFieldDefinition* definition =
                    value.listCode == 0 ? m_fieldDefinitions.FindPacked(kRecordKindDefect, value.fieldKey)
                                        : nullptr;
                CFieldItemNameList* list = nullptr;
                const CFieldItemNameList* names = nullptr;
                if (value.listCode != 0)
                    names = GetFieldItemList(list, value.listCode);
                else if (definition != nullptr && definition->m_FieldType == kFieldTypePopup)
                    names = definition->m_valueList;
                else
                    whole = false;
                // One map holds the orders for both sorts of list, so the keys must not meet. List
                // codes built from ASCII letters are positive; a custom field key of 0 or more
                // becomes negative, for example 0 gives -1 and 5 gives -6.
                const int32_t key = value.listCode != 0 ? value.listCode : -value.fieldKey - 1;
                // The last order is read from the cached list once per list. A missing or empty
                // list starts at 0, so its first value gets order 1.
                if (whole && lastOrders.count(key) == 0)
                    lastOrders[key] = names != nullptr && names->GetCount() > 0
                                          ? names->GetName(names->GetCount())->m_FieldOrder
                                          : 0;
                // The right side is 0x7FFFFFFD. A last order up to that still allows a next one of
                // at most 0x7FFFFFFE, so the increment below cannot overflow an int32.
                if (!whole || lastOrders[key] > 0x7FFFFFFE - 1) {
                    whole = false;
                    break;
                }
                // With a last order of 7, two new values get 8 and 9. The map has to do the
                // counting because the cached list takes the new values only after the
                // transaction; read from there, both would get 8.
                CFieldItemName item(-1, value.name.GetCString(), ++lastOrders[key]);
                whole = value.listCode != 0
                            ? m_database.SaveFieldItemNameRecord(&item, value.listCode)
                            : m_database.SaveCustomFieldItemNameRecord(&item, definition->m_recordId);
                if (!whole) break;
                // The database put the real id into the item during the save, so it is read only
                // afterwards.
                ids[value.provisionalId] = item.m_recordId;
                stored.emplace_back(&value, lastOrders[key]);
                if (value.listCode != 0)
                    listsChanged.insert(value.listCode);
                else
                    customChanged = true;
            }
            for (size_t p = 0; whole && p < line.people.size(); ++p) {
                CUser& user = *line.people[p].user;
                const int32_t id = m_database.SaveUserRecord(&user, false);
                whole = id != -1;
                user.m_recordId = id;
                ids[line.people[p].provisionalId] = id;
                // The new member changes the group's member list, so an editor who opened the
                // group earlier must not save over it.
                if (user.idUsrGroup != 0) changed.emplace_back(kGroupCode, user.idUsrGroup);
            }
            for (size_t c = 0; whole && c < line.configs.size(); ++c) {
                CSystem& config = *line.configs[c].config;
                // ValidateName has already brought the name to its stored form; this keeps the
                // written name within the limit in any case.
                config.m_name = StoredName(config.m_name);
                const int32_t id = m_database.SaveTestConfigRecord(&config);
                whole = id != -1;
                config.m_recordId = id;
                ids[line.configs[c].provisionalId] = id;
            }
            // An optional hook, called when the additions are written but the defect is not, all
            // still inside the transaction.
            if (whole && m_onImportedAdditionsWritten) m_onImportedAdditionsWritten();
            if (whole) {
                // The same walk as above now replaces ids. Those not in the map are real ones and
                // stay. It has to come before the defect is prepared and saved, since both use the
                // ids.
                ForEachImportedId(defect, line.pendingValueFields, [&ids](int32_t& id) {
                    if (const auto it = ids.find(id); it != ids.end()) id = it->second;
                });
                if (const auto it = ids.find(userId); it != ids.end()) userId = it->second;
                TrimDefectTextsAsStored(defect);
                defect.UpdateWorkflowState(m_workflow);
                // A new defect starts its own history, so nothing brought in with the import is
                // kept.
                defect.m_history.DeleteAll();
                bool assignNumber = false;
                prepared = PrepareNewDefect(defect, userId, assignNumber);
                const int16_t method = defect.m_addLocation;
                // Defects from text import, duplication and XML import keep the assignees they
                // came with; only others pass through the auto-assign rules. This runs before the
                // save, so the assignment is stored along with the defect.
                if (prepared == kCacheSaveDone && method != kCreatedByTextImport &&
                    method != kCreatedByDuplication && method != kCreatedByXmlImport)
                    AutoAssign(defect, userId);
                if (prepared == kCacheSaveDone)
                    savedId = m_database.SaveDefectRecord(&defect, assignNumber, nullptr);
                whole = savedId != -1;
            }
            for (int32_t listCode : listsChanged) changed.emplace_back(listCode, 1);
            if (customChanged) changed.emplace_back(stamped::kCustomFields, 1);
            return whole;
        }, userId);
        if (written != kCacheSaveDone) {
            // The number the rolled-back defect took is free again.
            m_database.SetNextDefectNumber(nextBefore);
            // When preparing the defect was refused, WriteStamped saw only false. The refusal kept
            // in prepared tells the caller more, so it goes first.
            return prepared != kCacheSaveDone ? prepared : written;
        }

        // Given to the caller, so that later lines naming the same provisional items can use the
        // stored ids.
        line.storedIds = ids;
        // Stored: the cache follows, its lists taking the new values in place.
        std::set<int32_t> listsChanged;
        bool customChanged = false;
        for (const auto& [value, order] : stored) {
            auto* item = new CFieldItemName(ids[value->provisionalId], value->name.GetCString(), order);
            if (value->listCode != 0) {
                CFieldItemNameList* list = nullptr;
                // The list owns the item once it is added. If the list is missing or refuses it,
                // the item is freed here.
                if (GetFieldItemList(list, value->listCode) == nullptr || list->Add(item) == 0) delete item;
                listsChanged.insert(value->listCode);
            } else {
                if (CAXFieldDefinition* definition =
                        m_fieldDefinitions.FindPacked(kRecordKindDefect, value->fieldKey))
                    definition->AddValue(item);
                else
                    delete item;
                customChanged = true;
            }
        }
        for (int32_t listCode : listsChanged) notifications.Add(-1, listCode, kChangeChanged);
        if (customChanged) notifications.Add(-1, kFieldDefinitionsCode, kChangeChanged);
        for (CImportedDefectLine::Person& person : line.people) {
            // A null cached user makes this count as new: the group gains the member and the
            // additions are notified.
            SettleSavedUser(*person.user, nullptr, false, notifications);
            if (!InsertById(m_users, person.user.get())) {
                LogForDatabase(kLogError, "Unable to add a saved record to the cache.", 0, -1);
                // The person is in the files already, so the loop logs and goes on. The pointer is
                // not released, and the line frees the record with itself.
                continue;
            }
            // The cached list owns the user now; without the release it would be freed a second
            // time with the line.
            person.user.release();
        }
        for (CImportedDefectLine::Config& config : line.configs) {
            const int32_t id = config.config->m_recordId;
            if (!InsertById(m_testConfigs, config.config.get())) {
                LogForDatabase(kLogError, "Unable to add a saved record to the cache.", 0, -1);
                continue;
            }
            config.config.release();
            notifications.Add(id, kConfigCode, kChangeAdded);
            notifications.Add(id, kConfigBriefCode, kChangeAdded);
        }
        // Brings the defect's own copy of the first reported-by values up to date, as the ids in
        // the records have just been replaced.
        defect.SyncFirstReportedBy();
        CDefect* added = line.defect.get();
        if (m_defects.Add(added) == 0) {
            LogForDatabase(kLogError, "A saved defect could not be added to the cache.", 0, userId);
            return kCacheSaveFailed;
        }
        // Ownership has passed to m_defects; the added pointer stays usable below because the
        // write lock is still held.
        line.defect.release();
        recordId = savedId;
        notifications.Add(savedId, kRecordKindDefect, kChangeAdded);
        // Storing the defect may have used up a number, so the options take the counter from the
        // database.
        m_options.m_nextDefectNumber = static_cast<int32_t>(m_database.GetNextDefectNumber());
        UpdateUserStatisticsForNewDefect(*added, notifications);
        for (int32_t a = 1; a <= added->m_assignees.GetCount(); ++a)
            notifications.Add(added->m_assignees.GetValueAt(a), kRecordKindUser, kChangeNewAssignment);
        // A try of its own: the defect is stored by now, and a template that cannot be filled must
        // not make the save look failed.
        try {
            mail = BuildDefectSaveMail(*added, nullptr, false, added->m_assignees, userId);
        } catch (...) {
            LogUnexpectedError(kLogError, "CAmbrixDbCache::SaveImportedDefectLine", 0, m_directory);
        }
    } catch (...) {
        LogUnexpectedError(kLogError, "CAmbrixDbCache::SaveImportedDefectLine", 0, m_directory);
        return kCacheSaveFailed;
    }
    // Queued after the lock has ended. A failure is only logged and the result stays success,
    // since the defect itself is stored.
    if (mail && mail->GetCount() > 0 && !QueueMail(*mail))
        LogForDatabase(kLogError, "The notification mail of a saved defect could not be queued.", 0, userId);
    SendOutChangeNotifications(notifications);
    return kCacheSaveDone;
}

// Deletes a user and removes each trace of it from the cache, mirroring what the database delete
// does in the files: group membership, filters, reports, tasks, defects, and the rules of other
// users and of the project.
int32_t CAmbrixDbCache::DeleteUser(int32_t recordId, int32_t userId) {
    return CacheRecordSaves::Delete(
        *this, recordId, m_users, kUserCode, "CAmbrixDbCache::DeleteUser",
        [this](int32_t id) { return m_database.DeleteUserRecord(id); },
        [this, userId](CItemToTrack& record, CChangeNotificationList& notifications) {
            auto& user = static_cast<CUser&>(record);
            const int32_t id = user.m_recordId;
            if (CUserGroup* group = CacheRecordSaves::FindGroup(*this, user.idUsrGroup)) {
                group->RemoveMemberId(id);
                notifications.Add(group->m_recordId, kGroupCode, kChangeChanged);
            }
            CacheRecordSaves::DropUserRecords(*this, id, notifications);
            CacheRecordSaves::ForgetUserInDefects(*this, id, notifications);
            // The deleted user is still in the list at this point and is visited too, which does
            // no harm, as its rules go with it.
            for (int32_t i = 1; i <= m_users.GetCount(); ++i)
                if (CUser* other = m_users.GetUser(i))
                    CacheRecordSaves::RemoveUserFromRules(other->GetNotifyRules(), id);
            CacheRecordSaves::RemoveUserFromRules(m_notifyRules, id);
            CacheRecordSaves::RemoveUserFromRules(m_autoAssignRules, id);
            const bool customer = user.IsCustomer != 0;
            LogForDatabase(kLogInformation,
                           std::string(customer
                                           ? "A customer was deleted from the database.  The customer's "
                                             "internal record ID was "
                                           : "A user was deleted from the database.  The user's internal "
                                             "record ID was ") +
                               std::to_string(id) + " and the first/last name was " + NameOf(user) + ".",
                           0, userId);
            // The delete's own notification is ('user', 3); a customer's list hears of it too.
            if (customer) notifications.Add(id, kCustomerCode, kChangeDeleted);
        },
        [this](const CItemToTrack& record, std::vector<CChangeStamps::Key>& changed) {
            const auto& user = static_cast<const CUser&>(record);
            if (user.idUsrGroup != 0) changed.emplace_back(kGroupCode, user.idUsrGroup);
            const int32_t id = user.m_recordId;
            // NoteRulesChangedBy runs the given edit on sets of rules and notes the stamps where
            // it reports changes. The edit returns the number of rules changed, so a count of 0
            // tells that a set would stay as it is.
            NoteRulesChangedBy(
                [id](CFilterRulesManager& rules) {
                    int32_t changedRules = 0;
                    for (int32_t i = 1; i <= rules.GetRuleListCount(); ++i)
                        if (CFilterRuleList* list = rules.GetRuleList(i))
                            changedRules += list->RemoveUserFromRules(id, 0);
                    return changedRules;
                },
                changed);
        });
}

int32_t CAmbrixDbCache::DuplicateUser(int32_t recordId, int32_t sessionId, int32_t& newId) {
    newId = -1;
    std::unique_ptr<CUser> copy = CacheRecordSaves::NewCopyOf<CUser>(*this, m_users, recordId);
    if (!copy) return kCacheSaveFailed;
    // The login name identifies one person and the password belongs to it, so the copy starts with
    // neither and cannot log in as the original.
    copy->LoginName.Empty();
    copy->Password.Empty();
    copy->IsGlobal = 0;
    // The figures count the original's defects; none of them belongs to the copy.
    copy->GetStats() = CUserStats();
    // A user's name is the pair of first and last name, so only the last name is numbered and the
    // retry waits for the "pair in use" status. Each try is a full SaveUser, which sets newId when
    // it succeeds.
    return CacheRecordSaves::Duplicate(
        *copy, [](CUser& user) -> CAXString& { return user.LastName; }, kCacheSaveNamePairInUse,
        [&](CUser& user) { return SaveUser(user, sessionId, newId, true); });
}

// Switches a user on or off without the editor's record lock. The change is made on a clone,
// written, and then swapped into the list, so a failed write leaves the cached user as it was.
int32_t CAmbrixDbCache::ChangeUserActivation(int32_t userId, bool active, int32_t changerId) {
    CChangeNotificationList notifications;
    std::unique_ptr<CItemToTrack> replaced;
    try {
        CNVDbCacheLock lock(this);
        if (!lock.ObtainIntentionToWriteLock()) return kCacheSaveFailed;
        // Any session's lock refuses the change: an editor with the user open would otherwise save
        // the old active flag back over it.
        if (GetRecordLock(userId, kUserCode, nullptr)) return kCacheSaveRecordLocked;
        int32_t index = 0;
        auto* cached = dynamic_cast<CUser*>(m_users.FindByIdWithIndex(userId, &index));
        if (cached == nullptr) {
            LogForDatabase(kLogError, "Unable to change user activation because the record did not exist.", 0,
                           changerId);
            return kCacheSaveFailed;
        }
        // Already in the wanted state: success without a write, a log entry or a notification.
        if ((cached->Active != 0) == active) return kCacheSaveDone;
        std::unique_ptr<CUser> copy(dynamic_cast<CUser*>(cached->Clone()));
        if (!copy) return kCacheSaveFailed;
        copy->Active = active ? 1 : 0;
        // Inactive users belong to no group; activation does not bring one back.
        if (!active) copy->idUsrGroup = 0;
        if (!lock.ObtainWriteLock() || !lock.ObtainDatabaseLock()) return kCacheSaveFailed;
        const int32_t written = WriteStamped({0, 0}, 0, [&](std::vector<CChangeStamps::Key>& changed) {
            // The user gets a new stamp, so copies read before this change are old. The group gets
            // one only when the user leaves it, which happens on inactivation; there the old group
            // is not 0, because the two ids differ.
            changed.emplace_back(kUserCode, userId);
            if (cached->idUsrGroup != copy->idUsrGroup) changed.emplace_back(kGroupCode, cached->idUsrGroup);
            return m_database.SaveUserRecord(copy.get(), false) != -1;
        }, changerId);
        if (written != kCacheSaveDone) return written;
        // Copied after the write lock was taken, so the statistics are the current ones and not
        // those from the time of the clone.
        copy->GetStats() = cached->GetStats();
        if (cached->idUsrGroup != copy->idUsrGroup)
            if (CUserGroup* group = CacheRecordSaves::FindGroup(*this, cached->idUsrGroup))
                group->RemoveMemberId(userId);
        const bool customer = cached->IsCustomer != 0;
        LogForDatabase(
            kLogInformation,
            std::string(customer ? "A customer, with a first/last name of "
                                 : "A user, with a first/last name of ") +
                NameOf(*cached) +
                (active ? ", was activated."
                        : ", was inactivated.  They will no longer be able to login or receive email."),
            0, changerId);
        notifications.Add(userId, PersonCode(*cached), kChangeChanged);
        notifications.Add(userId, kUserCode, kChangeChanged);
        // Here the list takes over the copy and replaced takes over the old user, which is freed
        // below once the lock has ended.
        m_users.SetItemAt(index, static_cast<CItemToTrack*>(copy.release()));
        replaced.reset(cached);
    } catch (...) {
        LogUnexpectedError(kLogError, "CAmbrixDbCache::ChangeUserActivation", 0, m_directory);
        return kCacheSaveFailed;
    }
    replaced.reset();
    SendOutChangeNotifications(notifications);
    return kCacheSaveDone;
}

// ---------------------------------------------------------------- groups

int32_t CAmbrixDbCache::SaveUserGroup(const CUserGroup& group, int32_t sessionId, int32_t& recordId) {
    // The copy's member list decides who belongs to the group. After the write the users in the
    // cache are moved to fit it, as a user holds its group id and the group holds its member ids,
    // and the two must agree.
    std::unique_ptr<CUserGroup> copy(dynamic_cast<CUserGroup*>(group.Clone()));
    return CacheRecordSaves::Save(
        *this, std::move(copy), sessionId, recordId, m_userGroups, kGroupCode,
        "CAmbrixDbCache::SaveUserGroup",
        [this](CUserGroup& saved, const CUserGroup*) {
            return CacheRecordSaves::ValidateName(
                m_userGroups, saved, [](CUserGroup& g) -> CAXString& { return g.Name; },
                [](const CUserGroup&) { return false; });
        },
        [this](CUserGroup& saved) { return m_database.SaveUserGroupRecord(&saved); },
        [this](CUserGroup& saved, CUserGroup* cached, CChangeNotificationList& notifications) {
            const int32_t id = saved.m_recordId;
            // The members as the files now hold them: listed users join,
            // users no longer listed leave.
            for (int32_t i = 1; i <= m_users.GetCount(); ++i) {
                CUser* user = m_users.GetUser(i);
                if (user == nullptr) continue;
                // Four cases follow from listed and the user's present group: listed but elsewhere
                // joins, not listed but in this group leaves, and the two that agree already are
                // skipped without a notification.
                const bool listed = saved.GetMemberIds().IndexOfValue(user->m_recordId) != 0;
                if (listed && user->idUsrGroup != id) {
                    // A joining user leaves the former group's member list as well. Without this,
                    // two groups would claim the user, and the next save of the former group would
                    // pull it back.
                    if (CUserGroup* former = CacheRecordSaves::FindGroup(*this, user->idUsrGroup))
                        former->RemoveMemberId(user->m_recordId);
                    user->idUsrGroup = id;
                } else if (!listed && user->idUsrGroup == id) {
                    user->idUsrGroup = 0;
                } else {
                    continue;
                }
                notifications.Add(user->m_recordId, PersonCode(*user), kChangeChanged);
                notifications.Add(user->m_recordId, kUserCode, kChangeChanged);
            }
            if (cached == nullptr) {
                notifications.Add(id, kGroupCode, kChangeAdded);
                notifications.Add(id, kGroupBriefCode, kChangeAdded);
                return;
            }
            notifications.Add(id, kGroupCode, kChangeChanged);
            // The brief list hears of a change only when the old and new group differ by this
            // comparison. cached is still the old record here, as the swap comes later.
            if (cached->DiffersFrom(&saved)) notifications.Add(id, kGroupBriefCode, kChangeChanged);
        },
        [this](const CUserGroup& saved, const CUserGroup*, std::vector<CChangeStamps::Key>& changed) {
            // Each user who joins or leaves, and the group a joining user leaves.
            for (int32_t i = 1; i <= m_users.GetCount(); ++i) {
                const CUser* user = m_users.GetUser(i);
                if (user == nullptr) continue;
                const bool listed = saved.GetMemberIds().IndexOfValue(user->m_recordId) != 0;
                // A new group has the id -1, so nobody counts as a member yet and each listed user
                // is one who joins.
                const bool member = saved.m_recordId != -1 && user->idUsrGroup == saved.m_recordId;
                if (listed == member) continue;
                changed.emplace_back(kUserCode, user->m_recordId);
                // With user 12 moving from group 3 to this one, the keys noted are the user 12 and
                // the group 3. The group being saved gets its stamp from Save itself.
                if (listed && user->idUsrGroup != 0) changed.emplace_back(kGroupCode, user->idUsrGroup);
            }
        });
}

int32_t CAmbrixDbCache::DeleteUserGroup(int32_t recordId, int32_t userId) {
    return CacheRecordSaves::Delete(
        *this, recordId, m_userGroups, kGroupCode, "CAmbrixDbCache::DeleteUserGroup",
        [this](int32_t id) { return m_database.DeleteUserGroupRecord(id); },
        [this, userId](CItemToTrack& record, CChangeNotificationList& notifications) {
            auto& group = static_cast<CUserGroup&>(record);
            const int32_t id = group.m_recordId;
            // The members stay as users without a group. Until they are given another, rules send
            // them no mail, because admit requires a group.
            for (int32_t i = 1; i <= m_users.GetCount(); ++i) {
                CUser* user = m_users.GetUser(i);
                if (user == nullptr || user->idUsrGroup != id) continue;
                user->idUsrGroup = 0;
                notifications.Add(user->m_recordId, PersonCode(*user), kChangeChanged);
                notifications.Add(user->m_recordId, kUserCode, kChangeChanged);
            }
            // -1 stands for the templates as a whole: the notification tells listeners to read the
            // set again and names no single one.
            if (m_emailTemplates.CountItemsReferencing(id) > 0)
                notifications.Add(-1, kSaveTemplatesCode, kChangeChanged);
            LogForDatabase(kLogInformation,
                           "A user group was deleted from the database.  The user group's internal record ID "
                           "was " +
                               std::to_string(id) + " and the group name was " + group.Name.GetCString() +
                               ".",
                           0, userId);
            notifications.Add(id, kGroupBriefCode, kChangeDeleted);
        },
        [this](const CItemToTrack& record, std::vector<CChangeStamps::Key>& changed) {
            const int32_t id = record.m_recordId;
            for (int32_t i = 1; i <= m_users.GetCount(); ++i)
                if (const CUser* user = m_users.GetUser(i); user != nullptr && user->idUsrGroup == id)
                    changed.emplace_back(kUserCode, user->m_recordId);
            // Read only: the delete itself drops the group from the templates.
            for (int32_t i = 1; i <= m_emailTemplates.GetCount(); ++i)
                if (const auto* offered = dynamic_cast<const CEmailTemplateBase*>(m_emailTemplates.GetItem(i));
                    offered != nullptr && !offered->IsDeleted() && offered->m_viewerGroups.IndexOfValue(id) != 0) {
                    changed.emplace_back(kSaveTemplatesCode, 1);
                    // All templates share one stamp, so the first that offers the group is enough.
                    break;
                }
        });
}

int32_t CAmbrixDbCache::DuplicateUserGroup(int32_t recordId, int32_t sessionId, int32_t& newId) {
    newId = -1;
    std::unique_ptr<CUserGroup> copy = CacheRecordSaves::NewCopyOf<CUserGroup>(*this, m_userGroups, recordId);
    if (!copy) return kCacheSaveFailed;
    // The members stay with the original group.
    copy->ClearMembers();
    // SaveUserGroup checks the name against the whole list and answers "in use" until a free
    // number is found. The copy has no members, so these saves move no user.
    return CacheRecordSaves::Duplicate(
        *copy, [](CUserGroup& group) -> CAXString& { return group.Name; }, kCacheSaveNameInUse,
        [&](CUserGroup& group) { return SaveUserGroup(group, sessionId, newId); });
}

// ---------------------------------------------------------------- test configurations

int32_t CAmbrixDbCache::SaveTestConfig(const CSystem& configuration, int32_t sessionId, int32_t& recordId) {
    std::unique_ptr<CSystem> copy(dynamic_cast<CSystem*>(configuration.Clone()));
    return CacheRecordSaves::Save(
        *this, std::move(copy), sessionId, recordId, m_testConfigs, kConfigCode,
        "CAmbrixDbCache::SaveTestConfig",
        [this](CSystem& saved, const CSystem*) {
            // No two configurations may share a name, as the second function always answers no.
            // Filters and reports pass a looser rule there.
            return CacheRecordSaves::ValidateName(
                m_testConfigs, saved, [](CSystem& c) -> CAXString& { return c.m_name; },
                [](const CSystem&) { return false; });
        },
        [this](CSystem& saved) { return m_database.SaveTestConfigRecord(&saved); },
        [](CSystem& saved, CSystem* cached, CChangeNotificationList& notifications) {
            const int32_t id = saved.m_recordId;
            if (cached == nullptr) {
                notifications.Add(id, kConfigCode, kChangeAdded);
                notifications.Add(id, kConfigBriefCode, kChangeAdded);
                return;
            }
            notifications.Add(id, kConfigCode, kChangeChanged);
            // The full code goes out at each save, the brief one only when a field shown in lists
            // has changed, which spares list windows a needless refresh.
            if (cached->DiffersInListFields(saved)) notifications.Add(id, kConfigBriefCode, kChangeChanged);
        });
}

int32_t CAmbrixDbCache::DeleteTestConfig(int32_t recordId, int32_t) {
    return CacheRecordSaves::Delete(
        *this, recordId, m_testConfigs, kConfigCode, "CAmbrixDbCache::DeleteTestConfig",
        [this](int32_t id) { return m_database.DeleteTestConfigRecord(id); },
        [](CItemToTrack& record, CChangeNotificationList& notifications) {
            notifications.Add(record.m_recordId, kConfigBriefCode, kChangeDeleted);
        });
}

int32_t CAmbrixDbCache::DuplicateTestConfig(int32_t recordId, int32_t sessionId, int32_t& newId) {
    newId = -1;
    std::unique_ptr<CSystem> copy = CacheRecordSaves::NewCopyOf<CSystem>(*this, m_testConfigs, recordId);
    if (!copy) return kCacheSaveFailed;
    // The copy keeps the stored configuration's values and gets only a new id and a numbered name.
    return CacheRecordSaves::Duplicate(
        *copy, [](CSystem& config) -> CAXString& { return config.m_name; }, kCacheSaveNameInUse,
        [&](CSystem& config) { return SaveTestConfig(config, sessionId, newId); });
}

// ---------------------------------------------------------------- filters and reports

namespace {

// The name rule of filters and reports: two private records of different
// owners may share a name; a record whose name, sharing and owner did not
// change passes as it is.
template <class Record>
bool KeepsItsName(const Record& saved, const Record* cached) {
    // Lets an unchanged name through even if another record has the same one, for example after
    // data came in with equal names. Without this such a filter could not be edited until it was
    // renamed. All three parts must match, because sharing and owner decide whether a clash
    // matters.
    return cached != nullptr && cached->m_name.Compare(saved.m_name) == 0 &&
           cached->m_accessStatus == saved.m_accessStatus && cached->m_owner == saved.m_owner;
}

template <class Record>
bool MayShareName(const Record& saved, const Record& other, int16_t privateStatus) {
    // Two private records named "Mine" of owners 4 and 9 may exist side by side, as neither owner
    // is offered the other's. If one of them is shared, or both belong to owner 4, the name is in
    // use.
    return saved.m_accessStatus == privateStatus && other.m_accessStatus == privateStatus &&
           saved.m_owner != other.m_owner;
}

}  // namespace

int32_t CAmbrixDbCache::SaveFilter(const CFilter& filter, int32_t sessionId, int32_t& recordId) {
    std::unique_ptr<CFilter> copy(filter.Clone());
    return CacheRecordSaves::Save(
        *this, std::move(copy), sessionId, recordId, m_filters, kFilterCode, "CAmbrixDbCache::SaveFilter",
        [this](CFilter& saved, const CFilter* cached) {
            // The cast gives this return the same type as ValidateName's, because a lambda with
            // two return statements needs one type.
            if (KeepsItsName(saved, cached)) return static_cast<int32_t>(kCacheSaveDone);
            return CacheRecordSaves::ValidateName(
                m_filters, saved, [](CFilter& f) -> CAXString& { return f.m_name; },
                [&saved](const CFilter& other) { return MayShareName(saved, other, kFilterPrivate); });
        },
        [this](CFilter& saved) { return m_database.SaveFilterRecord(&saved); },
        [](CFilter& saved, CFilter* cached, CChangeNotificationList& notifications) {
            const int32_t id = saved.m_recordId;
            if (cached == nullptr) {
                notifications.Add(id, kFilterCode, kChangeAdded);
                notifications.Add(id, kFilterBriefCode, kChangeAdded);
                return;
            }
            notifications.Add(id, kFilterCode, kChangeChanged);
            if (cached->DiffersInListFields(saved)) notifications.Add(id, kFilterBriefCode, kChangeChanged);
        });
}

int32_t CAmbrixDbCache::DeleteFilter(int32_t recordId, int32_t) {
    return CacheRecordSaves::Delete(
        *this, recordId, m_filters, kFilterCode, "CAmbrixDbCache::DeleteFilter",
        [this](int32_t id) { return m_database.DeleteFilterRecord(id); },
        [this](CItemToTrack& record, CChangeNotificationList& notifications) {
            const int32_t id = record.m_recordId;
            // Rules that named the filter name none, as in the files.
            m_autoAssignRules.ReplaceFilterId(id, -1);
            m_notifyRules.ReplaceFilterId(id, -1);
            // Personal notification rules can name any filter, so each user's set is gone through,
            // not just the project's two. FilterPasses answers false for -1, so these rules stop
            // matching rather than matching each defect.
            for (int32_t i = 1; i <= m_users.GetCount(); ++i)
                if (CUser* user = m_users.GetUser(i)) user->GetNotifyRules().ReplaceFilterId(id, -1);
            notifications.Add(id, kFilterBriefCode, kChangeDeleted);
        },
        [this](const CItemToTrack& record, std::vector<CChangeStamps::Key>& changed) {
            const int32_t id = record.m_recordId;
            // The edit's return value tells how many rules named the filter; it decides which sets
            // of rules need a new stamp.
            NoteRulesChangedBy([id](CFilterRulesManager& rules) { return rules.ReplaceFilterId(id, -1); }, changed);
        });
}

int32_t CAmbrixDbCache::DuplicateFilter(int32_t recordId, int32_t sessionId, int32_t& newId) {
    newId = -1;
    std::unique_ptr<CFilter> copy = CacheRecordSaves::NewCopyOf<CFilter>(*this, m_filters, recordId);
    if (!copy) return kCacheSaveFailed;
    // The copy keeps owner and sharing of the original, so it may not share that owner's names and
    // the numbering goes on until one is free.
    return CacheRecordSaves::Duplicate(
        *copy, [](CFilter& filter) -> CAXString& { return filter.m_name; }, kCacheSaveNameInUse,
        [&](CFilter& filter) { return SaveFilter(filter, sessionId, newId); });
}

int32_t CAmbrixDbCache::SaveReport(const CReport& report, int32_t sessionId, int32_t& recordId) {
    std::unique_ptr<CReport> copy(report.Clone());
    return CacheRecordSaves::Save(
        *this, std::move(copy), sessionId, recordId, m_reports, kSaveReportCode, "CNorvaneDbCache::SaveReport",
        [this](CReport& saved, const CReport* cached) {
            // As for filters: a report with unchanged name, sharing and owner is not checked
            // again.
            if (KeepsItsName(saved, cached)) return static_cast<int32_t>(kCacheSaveDone);
            return CacheRecordSaves::ValidateName(
                m_reports, saved, [](CReport& r) -> CAXString& { return r.m_name; },
                [&saved](const CReport& other) { return MayShareName(saved, other, kReportPrivate); });
        },
        [this](CReport& saved) { return m_database.SaveReportRecord(&saved); },
        [](CReport& saved, CReport* cached, CChangeNotificationList& notifications) {
            notifications.Add(saved.m_recordId, kSaveReportCode,
                              cached == nullptr ? kChangeAdded : kChangeChanged);
        });
}

int32_t CAmbrixDbCache::DeleteReport(int32_t recordId) {
    return CacheRecordSaves::Delete(
        *this, recordId, m_reports, kSaveReportCode, "CNorvaneDbCache::DeleteReport",
        [this](int32_t id) { return m_database.DeleteReportRecord(id); },
        [](CItemToTrack&, CChangeNotificationList&) {});
}

int32_t CAmbrixDbCache::DuplicateReport(int32_t recordId, int32_t sessionId, int32_t& newId) {
    newId = -1;
    std::unique_ptr<CReport> copy = CacheRecordSaves::NewCopyOf<CReport>(*this, m_reports, recordId);
    if (!copy) return kCacheSaveFailed;
    return CacheRecordSaves::Duplicate(
        *copy, [](CReport& report) -> CAXString& { return report.m_name; }, kCacheSaveNameInUse,
        [&](CReport& report) { return SaveReport(report, sessionId, newId); });
}

// ---------------------------------------------------------------- tasks

int32_t CAmbrixDbCache::SaveTask(const CTask& task, int32_t sessionId, int32_t& recordId) {
    std::unique_ptr<CTask> copy(dynamic_cast<CTask*>(task.Clone()));
    return CacheRecordSaves::Save(
        *this, std::move(copy), sessionId, recordId, m_tasks, kSaveTaskCode, "CAmbrixDbCache::SaveTask",
        [](CTask& saved, const CTask*) {
            // A task has no name that must be unique; only an empty text is refused, with the
            // status other records use for an empty name. No record is compared.
            return static_cast<int32_t>(saved.m_text.IsEmpty() ? kCacheSaveNameEmpty : kCacheSaveDone);
        },
        [this](CTask& saved) { return m_database.SaveTaskRecord(&saved); },
        [](CTask& saved, CTask* cached, CChangeNotificationList& notifications) {
            notifications.Add(saved.m_recordId, kSaveTaskCode, cached == nullptr ? kChangeAdded : kChangeChanged);
        });
}

int32_t CAmbrixDbCache::DeleteTask(int32_t recordId, int32_t) {
    return CacheRecordSaves::Delete(
        *this, recordId, m_tasks, kSaveTaskCode, "CAmbrixDbCache::DeleteTask",
        [this](int32_t id) { return m_database.DeleteTaskRecord(id); },
        [](CItemToTrack&, CChangeNotificationList&) {});
}

// ---------------------------------------------------------------- options and settings

bool CAmbrixDbCache::ReadOptions(const std::function<void(const CAXDbOptions&)>& read) {
    try {
        // A lock this thread holds already keeps the options as they are; a
        // second one taken beside it could queue behind a writer that waits
        // for the first.
        if (m_cacheMutex.HeldByCaller() || m_readLocks.HeldByCaller() || m_snapshotReadLocks.HeldByCaller()) {
            // read gets the options by reference and runs under the lock, so it must copy what it
            // needs and not keep the reference.
            read(m_options);
            return true;
        }
        CNVDbCacheLock lock(this);
        // The callback is not called when the lock cannot be had, so false means that nothing was
        // read.
        if (!lock.ObtainReadLockBesideRecordWrites()) return false;
        read(m_options);
        return true;
    } catch (...) {
        LogUnexpectedError(kLogError, "CAmbrixDbCache::ReadOptions", 0, m_directory);
        return false;
    }
}

int32_t CAmbrixDbCache::SaveDbOptions(const CAXDbOptions& options, int32_t sessionId) {
    CChangeNotificationList notifications;
    try {
        CNVDbCacheLock lock(this);
        if (!lock.ObtainWriteLock() || !lock.ObtainDatabaseLock()) return kCacheSaveFailed;
        // The options are a single record, locked under the id 1. The test comes after the write
        // lock, so the record lock cannot change hands between the test and the write.
        if (!IsRecordLockHeldWithoutCacheLock(1, kOptionsCode, sessionId)) return kCacheSaveLockNotHeld;
        CAXDbOptions saved;
        // Works on a copy, so the cached options stay as they are until the files hold the new
        // ones.
        options.CopyTo(saved);
        // The source-control settings and the custom fields own these, and
        // write them with their own saves, never from here.
        saved.m_checkInTemplate = m_options.m_checkInTemplate;
        saved.m_sccGetAllDirectories = m_options.m_sccGetAllDirectories;
        saved.m_offerFixEvent = m_options.m_offerFixEvent;
        saved.m_fixEventId = m_options.m_fixEventId;
        saved.m_customFieldsOnMain = m_options.m_customFieldsOnMain;
        // A counter moves on while the options are open; the editor's copy
        // sets one only when its user typed another number (else it sends 0).
        if (saved.m_nextDefectNumber <= 0) saved.m_nextDefectNumber = m_options.m_nextDefectNumber;
        // The current sequence number is kept in a member of its own, which may be ahead of the
        // one in the options, so that member is used here. If the editor sent 0 and the cache
        // stands at 120, then 120 is written.
        if (saved.m_nextSequenceNumber <= 0) saved.m_nextSequenceNumber = m_nextSequenceNumber;
        const int32_t written = WriteStamped({kOptionsCode, 1}, sessionId, [&](std::vector<CChangeStamps::Key>&) {
            return m_database.SaveAXDbOptions(saved);
        });
        if (written != kCacheSaveDone) return written;
        // Compared before the next line overwrites the old setting. Changed version sorting gets a
        // notification of its own, since lists must then be put in a new order and not just
        // refreshed.
        const bool sortingChanged = saved.m_advancedVersionSort != m_options.m_advancedVersionSort;
        saved.CopyTo(m_options);
        RemoveRecordLocks(1, kOptionsCode, sessionId);
        // The database hands out the numbers, so a number typed by the user has to be passed on to
        // it. The value is then read back, so the options show what the database will really give
        // next.
        if (m_options.m_nextDefectNumber > 0)
            m_database.SetNextDefectNumber(static_cast<uint32_t>(m_options.m_nextDefectNumber));
        m_options.m_nextDefectNumber = static_cast<int32_t>(m_database.GetNextDefectNumber());
        m_nextSequenceNumber = m_options.m_nextSequenceNumber;
        notifications.Add(-1, kOptionsCode, kChangeChanged);
        if (sortingChanged) notifications.Add(-1, kOptionsCode, kChangeVersionSorting);
    } catch (...) {
        LogUnexpectedError(kLogError, "CAmbrixDbCache::SaveDbOptions", 0, m_directory);
        return kCacheSaveFailed;
    }
    SendOutChangeNotifications(notifications);
    return kCacheSaveDone;
}

// Changes only the cached options: it takes no lock, writes nothing and sends nothing itself. The
// caller must hold the write lock and send the collected notifications afterwards. An equal count
// adds no notification.
void CAmbrixDbCache::SetOptionAndNotify(int16_t count, CChangeNotificationList& notifications) {
    if (count == m_options.m_customFieldsOnMain) return;
    m_options.m_customFieldsOnMain = count;
    notifications.Add(-1, kOptionsCode, kChangeChanged);
}

// Fills settings with the user's own and returns true, or fills in the defaults and returns false
// when the user or its settings are missing. If the lock cannot be had, the result is also false,
// but settings is left untouched.
bool CAmbrixDbCache::GetUserDisplaySettings(int32_t userId, CUserDisplaySettings& settings) {
    try {
        CNVDbCacheLock lock(this);
        if (!lock.ObtainReadLock()) return false;
        const CUser* user = dynamic_cast<const CUser*>(m_users.FindById(userId));
        if (user != nullptr && user->GetDisplaySettings() != nullptr) {
            // Copied while the read lock is held, because the cached settings can be changed in
            // place by SaveUserDisplaySetting and SaveUserSettings.
            CopyThroughBuffer(*user->GetDisplaySettings(), settings);
            return true;
        }
        const CUserDisplaySettings defaults;
        CopyThroughBuffer(defaults, settings);
        return false;
    } catch (...) {
        LogUnexpectedError(kLogError, "CAmbrixDbCache::GetUserDisplaySettings", 0, m_directory);
        return false;
    }
}

// Stores the layout of one list window directly into the cached user. It needs no record lock,
// gives no new stamp and notifies nobody, so a user can rearrange a window while someone edits the
// user record; SettleSavedUser later keeps this layout.
int32_t CAmbrixDbCache::SaveUserDisplaySetting(int32_t userId, int32_t listKind,
                                               const CListWindowAttribute& layout) {
    try {
        // The cached user's settings change, so no reader may look meanwhile.
        CNVDbCacheLock lock(this);
        if (!lock.ObtainWriteLock() || !lock.ObtainDatabaseLock()) return kCacheSaveFailed;
        CUser* user = dynamic_cast<CUser*>(m_users.FindById(userId));
        CListWindowAttribute* target = user != nullptr && user->GetDisplaySettings() != nullptr
                                           ? user->GetDisplaySettings()->GetWindowAttribute(listKind)
                                           : nullptr;
        // Checked before the write, so a layout for an unknown user or list kind never reaches the
        // files.
        if (target == nullptr) return kCacheSaveFailed;
        if (!m_database.SaveListWindowAttributeRecord(userId, listKind, &layout)) return FailedWriteResult();
        // The cache follows only after the write has succeeded; a failed write leaves the old
        // layout in both places.
        CopyThroughBuffer(layout, *target);
        return kCacheSaveDone;
    } catch (...) {
        LogUnexpectedError(kLogError, "CAmbrixDbCache::SaveUserDisplaySetting", 0, m_directory);
        return kCacheSaveFailed;
    }
}

// Saves a user's settings under that user's record lock, because they share the stamp of the user.
// The four source-control texts are left as they are stored, as SaveSCCIConfiguration is their
// only writer.
int32_t CAmbrixDbCache::SaveUserSettings(const CUserDisplaySettings& settings, int32_t sessionId) {
    const int32_t userId = settings.m_recordId;
    try {
        CNVDbCacheLock lock(this);
        if (!lock.ObtainWriteLock() || !lock.ObtainDatabaseLock()) return kCacheSaveFailed;
        if (userId == -1 || !IsRecordLockHeldWithoutCacheLock(userId, kUserCode, sessionId))
            return kCacheSaveLockNotHeld;
        CUser* user = dynamic_cast<CUser*>(m_users.FindById(userId));
        if (user == nullptr || user->GetDisplaySettings() == nullptr) return kCacheSaveFailed;
        CUserDisplaySettings saved;
        CopyThroughBuffer(settings, saved);
        // Set explicitly, so the record is written under the user's id whatever the copying
        // carried over.
        saved.m_recordId = userId;
        // Must run before the write, or an older login sent in by the client would replace the
        // stored one in the files.
        KeepSccLogin(*user->GetDisplaySettings(), saved);
        const int32_t written = WriteStamped({kUserCode, userId}, sessionId, [&](std::vector<CChangeStamps::Key>&) {
            return m_database.SaveUserSettingRecord(&saved);
        });
        if (written != kCacheSaveDone) return written;
        // The cached settings object stays and takes the new values, so the user record itself
        // does not have to be replaced.
        user->GetDisplaySettings()->CopyValues(saved);
        RemoveRecordLocks(userId, kUserCode, sessionId);
    } catch (...) {
        LogUnexpectedError(kLogError, "CAmbrixDbCache::SaveUserSettings", 0, m_directory);
        return kCacheSaveFailed;
    }
    // Sent after the try block, when the lock has ended. It goes out for the user, as the settings
    // have no code of their own.
    SendOutChangeNotification(CChangeNotification(userId, kUserCode, kChangeChanged));
    return kCacheSaveDone;
}

bool CAmbrixDbCache::GetSCCProjectPaths(SCCIProjectPathRecordList& paths) {
    CNVDbCacheLock lock(this);
    if (!lock.ObtainReadLock()) return false;
    // Emptied only after the lock was obtained, so on a failed lock the caller keeps its old list.
    paths.DeleteAll();
    return CopyThroughBuffer(m_projectPaths, paths);
}

// Saves up to three things in one database call: the project paths, the source-control options of
// the project and the user's login. A null paths or projectSettings leaves that part alone. The
// project's parts need a record lock; the user's own login can be saved without one.
int32_t CAmbrixDbCache::SaveSCCIConfiguration(const SCCIProjectPathRecordList* paths,
                                              const CAXDbOptions* projectSettings,
                                              const CUserDisplaySettings& userSettings, int32_t userId,
                                              int32_t sessionId) {
    CChangeNotificationList notifications;
    try {
        CNVDbCacheLock lock(this);
        if (!lock.ObtainIntentionToWriteLock()) return kCacheSaveFailed;
        CUser* user = dynamic_cast<CUser*>(m_users.FindById(userId));
        if (user == nullptr || user->GetDisplaySettings() == nullptr) return kCacheSaveFailed;
        if (!lock.ObtainWriteLock() || !lock.ObtainDatabaseLock()) return kCacheSaveFailed;
        // Either project part is enough to require the lock on the project paths, record 1, since
        // both are edited together.
        const bool projectWide = paths != nullptr || projectSettings != nullptr;
        if (projectWide && !IsRecordLockHeldWithoutCacheLock(1, kProjectPathsCode, sessionId))
            return kCacheSaveLockNotHeld;
        // The user's settings as stored, with the four source-control texts given.
        CUserDisplaySettings settings;
        // Starting from the stored settings keeps the list windows and all else as it is; only the
        // four texts are taken from the caller. Writing userSettings as a whole would store
        // whatever else the caller's object holds.
        CopyThroughBuffer(*user->GetDisplaySettings(), settings);
        settings.m_recordId = userId;
        settings.m_sccUserName = userSettings.m_sccUserName;
        settings.m_sccPassword = userSettings.m_sccPassword;
        settings.m_sccProjectName = userSettings.m_sccProjectName;
        settings.m_sccDbPath = userSettings.m_sccDbPath;
        SCCIProjectPathRecordList pathCopy;
        if (paths != nullptr) CopyThroughBuffer(*paths, pathCopy);
        CAXDbOptions optionCopy;
        // A copy is written, so the caller's options stay constant and the cache can take over
        // below just what was written.
        if (projectSettings != nullptr) projectSettings->CopyTo(optionCopy);
        // One function for both branches below: the project-wide save runs it inside WriteStamped,
        // the user's own save calls it directly without a stamp.
        const auto write = [&] {
            return m_database.SaveSCCIConfigurationInfo(paths != nullptr ? &pathCopy : nullptr,
                                                        projectSettings != nullptr ? &optionCopy : nullptr,
                                                        &settings);
        };
        // The project's part is a record of its own (the user's login is the
        // user's part, which no other editor writes).
        if (projectWide) {
            const int32_t written =
                WriteStamped({kProjectPathsCode, 1}, sessionId, [&](std::vector<CChangeStamps::Key>&) { return write(); });
            if (written != kCacheSaveDone) return written;
        } else if (!write()) {
            return FailedWriteResult();
        }
        if (paths != nullptr) {
            SCCIProjectPathRecordList stored;
            // Read back from the files, so the cached paths carry what was really stored. If the
            // reading fails, the cache keeps its old paths while the save still counts as done.
            if (m_database.ReadSCCIProjectPathsIntoList(&stored)) {
                m_projectPaths.DeleteAll();
                for (int32_t i = 1; i <= stored.GetCount(); ++i) m_projectPaths.AddPath(stored.GetPath(i));
                // The path objects now belong to m_projectPaths. All of them, counted from
                // position 1, are taken out of the local list, which would otherwise free them at
                // the end of the block.
                stored.RemoveItems(static_cast<uint32_t>(stored.GetCount()), 1);
            }
        }
        if (projectSettings != nullptr) {
            // Only these four options belong to this save. SaveDbOptions leaves the same four
            // alone, so the two saves do not overwrite each other's part.
            m_options.m_sccGetAllDirectories = optionCopy.m_sccGetAllDirectories;
            m_options.m_checkInTemplate = optionCopy.m_checkInTemplate;
            m_options.m_offerFixEvent = optionCopy.m_offerFixEvent;
            m_options.m_fixEventId = optionCopy.m_fixEventId;
            notifications.Add(-1, kOptionsCode, kChangeChanged);
        }
        // Only the login texts change in the cached settings, in place, under the write lock.
        CUserDisplaySettings& cached = *user->GetDisplaySettings();
        cached.m_sccUserName = settings.m_sccUserName;
        cached.m_sccPassword = settings.m_sccPassword;
        cached.m_sccProjectName = settings.m_sccProjectName;
        cached.m_sccDbPath = settings.m_sccDbPath;
        RemoveRecordLocks(1, kProjectPathsCode, sessionId);
        // Sent after each successful save, also when just the login has changed; listeners then
        // read the paths again and find them unchanged.
        notifications.Add(-1, kProjectPathsCode, kChangeChanged);
    } catch (...) {
        LogUnexpectedError(kLogError, "CAmbrixDbCache::SaveSCCIConfiguration", 0, m_directory);
        return kCacheSaveFailed;
    }
    SendOutChangeNotifications(notifications);
    return kCacheSaveDone;
}
