// Renumbering defects, numbering unnumbered ones and merging several defects
// into one, each written through one database transaction. The database
// works on copies of the cached defects; the copies replace the cached ones
// only after the commit.
#include <algorithm>
#include <ctime>
#include <memory>
#include <set>
#include <vector>

#include "model/defect.h"
#include "model/field_display_name.h"
#include "model/history.h"
#include "model/record_kinds.h"
#include "model/rule.h"
#include "model/user.h"
#include "server/cache/action_on_def_list.h"
#include "server/cache/ambrix_db_cache.h"
#include "server/cache/change_history.h"
#include "server/db/project/merge_lists.h"
#include "server/db/serverdb/mail_queue_records.h"
#include "server/runtime/error_log.h"

namespace {

// Held in 64 bits to match the running numbers in the functions below. Those can count past the
// 32-bit range and are compared with this limit before anything reaches the database.
constexpr int64_t kHighestNumber = kHighestDefectNumber;

// Puts the separator in front of every number but the first, so {5, 6} appends "5, 6" and an empty
// vector leaves the text as it was.
void AppendNumbers(CAXString& text, const std::vector<int32_t>& numbers) {
    for (size_t i = 0; i < numbers.size(); ++i) {
        if (i > 0) text += ", ";
        text.AppendInt(numbers[i]);
    }
}

// A cached defect that an operation replaces by its copy.
struct Replacement {
    // Index in m_defects, taken while the intention to write is held and used again by SetItemAt
    // after the commit. It stays right because these operations replace items in place and remove
    // none.
    int32_t position;
    // The object m_defects holds until the swap. Afterwards it is handed to replacedOld, which
    // deletes it.
    CDefect* cached;
    // Owns the clone until release() passes it to m_defects. On any earlier return it is deleted
    // with the work list, and the cached defect remains untouched.
    std::unique_ptr<CDefect> copy;
};

}  // namespace

// ---------------------------------------------------------------- renumbering

int32_t CAmbrixDbCache::RenumberDefects(const CAdvDynamicArray& recordIds, int32_t firstNumber,
                                        bool failOnCollision, int32_t userId) {
    // Comes before the cache lock is taken, as in the other two operations.
    RefreshProjectEntryText();
    CChangeNotificationList notifications;
    // Declared outside the lock's scope, so the replaced defects outlive the lock and are freed
    // after it is gone.
    std::vector<std::unique_ptr<CDefect>> replacedOld;
    CAXString logText;
    {
        // The lock is taken in steps: the intention to write while numbers are planned and copies
        // made, the write and database locks just before the write, and a read lock while the mail
        // is built. The planning relies on the intention being held throughout, because positions
        // and taken numbers are not checked again.
        CNVDbCacheLock lock(this);
        if (!lock.ObtainIntentionToWriteLock()) return kCacheSaveFailed;
        if (recordIds.GetCount() == 0) return kCacheSaveDone;
        CRenumberList list;
        if (!list.Allocate(recordIds.GetCount())) {
            LogForDatabase(kLogError,
                           "Unable to renumber defects because the renumber list could not be initialized.",
                           0, -1);
            return kCacheSaveFailed;
        }
        std::vector<Replacement> work;
        int32_t filled = 0;
        for (int32_t i = 1; i <= recordIds.GetCount(); ++i) {
            int32_t position = 0;
            auto* cached =
                static_cast<CDefect*>(m_defects.FindByIdWithIndex(recordIds.GetValueAt(i), &position));
            // Unknown ids and repeated ids are skipped, so a defect listed twice gets one number
            // and uses up no second one.
            if (cached == nullptr || list.FindEntry(cached->m_recordId) != nullptr) continue;
            CRenumberEntry* entry = list.GetEntry(filled++);
            entry->recordId = cached->m_recordId;
            entry->oldNumber = cached->m_number;
            work.push_back(
                {position, cached, std::unique_ptr<CDefect>(static_cast<CDefect*>(cached->Clone()))});
            // The entry borrows the copy. Growing the work vector moves the unique_ptr but not the
            // defect it points to, so this pointer stays valid.
            entry->defect = work.back().copy.get();
        }
        // The list was allocated for every id passed in. The count is cut to the entries really
        // filled, so that skipped ids leave no blank entries for the database to work on.
        list.SetCount(filled);
        if (filled == 0) return kCacheSaveDone;
        // Tested after the empty case: a call that matches no defect succeeds whatever first
        // number it names.
        if (firstNumber < 1) return kCacheSaveNumberTooLow;

        // Numbers at or above the first one that other defects hold, when
        // they can be reached at all.
        const int64_t next = m_database.GetNextDefectNumber();
        std::set<int64_t> taken;
        // No scan is needed from the next number upwards, because numbers there are not in use
        // yet. Defects on the list do not count as holders, since they give up their old numbers.
        if (firstNumber < next) {
            for (int32_t i = 1; i <= m_defects.GetCount(); ++i) {
                const CDefect* defect = m_defects.GetDefect(i);
                if (defect != nullptr && defect->m_number >= firstNumber &&
                    list.FindEntry(defect->m_recordId) == nullptr)
                    taken.insert(defect->m_number);
            }
            // If the lowest taken number lies behind the whole block, nothing collides. With first
            // number 10 and two defects the block is 10 and 11, so a lowest taken number of 12
            // clears the set, while 11 keeps it.
            if (!taken.empty() && *taken.begin() >= static_cast<int64_t>(firstNumber) + filled) taken.clear();
        }
        if (!taken.empty() && failOnCollision) return kCacheSaveNumbersCollide;
        // Hands out numbers in list order and steps over the taken ones. From 10, with 11 taken
        // and 12 as the next number, two defects get 10 and 12.
        int64_t number = firstNumber;
        for (int32_t i = 0; i < filled; ++i) {
            while (number < next && taken.count(number) != 0) ++number;
            // The clamp keeps the cast to 32 bits valid when the running number goes too far. A
            // clamped number is never written, because the range check after the loop then refuses
            // the whole call.
            list.GetEntry(i)->newNumber = static_cast<int32_t>(std::min(number, kHighestNumber));
            ++number;
        }
        // The loop leaves number one past the last one given out, hence the subtraction.
        if (number - 1 > kHighestNumber) return kCacheSaveNumbersOutOfRange;

        // Up to here nothing in the cache or the database has changed, so each return above leaves
        // both as they were.
        if (!lock.ObtainWriteLock() || !lock.ObtainDatabaseLock()) return kCacheSaveFailed;
        CFieldDisplayNameLookupList labels;
        m_lookup.BuildTermList(&labels);
        // The database gets the copies through the list entries. If it fails, the cached defects
        // still carry their old numbers and history.
        if (!m_database.RenumberDefectRecord(&list, userId, &labels, m_options.m_logHistory != 0, true))
            return FailedWriteResult();

        // The mail pairs each old number with its new one, while the log line names the old
        // numbers alone. The %...% terms are replaced once the texts are complete.
        CAXString mailText("The following %DFLP_L% were renumbered:\r");
        logText = "The following %DFLP_L% were renumbered: #";
        std::vector<int32_t> oldNumbers;
        for (int32_t i = 0; i < filled; ++i) {
            const CRenumberEntry* entry = list.GetEntry(i);
            mailText += "    #";
            mailText.AppendInt(entry->oldNumber);
            mailText += " is now ";
            mailText.AppendInt(entry->newNumber);
            mailText += "\r";
            oldNumbers.push_back(entry->oldNumber);
        }
        AppendNumbers(logText, oldNumbers);
        m_lookup.ReplaceTerms(mailText);
        m_lookup.ReplaceTerms(logText);

        // work[i] and list entry i describe the same defect, because both were filled in the same
        // pass.
        for (size_t i = 0; i < work.size(); ++i) {
            Replacement& item = work[i];
            item.copy->m_number = list.GetEntry(static_cast<int32_t>(i))->newNumber;
            // From here m_defects owns the copy and replacedOld owns the defect it displaced, so
            // each object has exactly one owner.
            CDefect* stored = item.copy.release();
            m_defects.SetItemAt(item.position, stored);
            replacedOld.emplace_back(item.cached);
            item.copy.reset();
            list.GetEntry(static_cast<int32_t>(i))->defect = stored;
            notifications.Add(stored->m_recordId, kRecordKindDefect, kChangeChanged);
        }
        // Read back after the write, since the new numbers may have moved the next one:
        // renumbering a defect to 40 makes it 41.
        m_options.m_nextDefectNumber = static_cast<int32_t>(m_database.GetNextDefectNumber());
        // The cache now matches the database, so readers may go on. The mail below still reads
        // cached defects and needs the read lock.
        lock.ConvertWriteLockToReadLock(true);

        for (int32_t i = 0; i < filled; ++i) {
            const CRenumberEntry* entry = list.GetEntry(i);
            // A defect that had no number before counts as newly numbered as well, so it raises
            // the number-assigned trigger in addition to the renumbering mail.
            if (entry->oldNumber == 0)
                HandleAssignedNumberDefectEmailNotifications(*entry->defect, entry->defect, userId);
        }
        HandleReNumberDefectEmailNotifications(list, userId, mailText);
    }
    // The lock is gone here. Freeing the old defects, logging and telling the sessions therefore
    // do not hold up other users of the cache.
    replacedOld.clear();
    LogForDatabase(kLogInformation, logText.GetCString(), 0, userId);
    SendOutChangeNotifications(notifications);
    return kCacheSaveDone;
}

// Gives the next free numbers to the listed defects that have none, in the order of the ids. It
// follows the same steps as RenumberDefects but needs no collision search, because it starts at
// the project's next number.
int32_t CAmbrixDbCache::AssignDefectNumbers(const CAdvDynamicArray& recordIds, int32_t userId) {
    RefreshProjectEntryText();
    CChangeNotificationList notifications;
    std::vector<std::unique_ptr<CDefect>> replacedOld;
    CAXString logText;
    {
        CNVDbCacheLock lock(this);
        if (!lock.ObtainIntentionToWriteLock()) return kCacheSaveFailed;
        if (recordIds.GetCount() == 0) return kCacheSaveDone;
        CRenumberList list;
        if (!list.Allocate(recordIds.GetCount())) {
            CAXString text(
                "Unable to assign %DFLS_L% numbers because the record list could not be initialized.");
            m_lookup.ReplaceTerms(text);
            LogForDatabase(kLogError, text.GetCString(), 0, -1);
            return kCacheSaveFailed;
        }
        std::vector<Replacement> work;
        int64_t number = m_database.GetNextDefectNumber();
        int32_t filled = 0;
        for (int32_t i = 1; i <= recordIds.GetCount(); ++i) {
            int32_t position = 0;
            auto* cached =
                static_cast<CDefect*>(m_defects.FindByIdWithIndex(recordIds.GetValueAt(i), &position));
            // A defect that already has a number keeps it. A list of such defects ends in
            // kCacheSaveDone without a write.
            if (cached == nullptr || cached->m_number != 0 || list.FindEntry(cached->m_recordId) != nullptr)
                continue;
            // Tested before the number is cast and stored, and after the skip above. Used-up
            // numbers thus refuse the call only if some defect really needs one, and then none of
            // the list is numbered.
            if (number > kHighestNumber) return kCacheSaveNumbersOutOfRange;
            CRenumberEntry* entry = list.GetEntry(filled++);
            entry->recordId = cached->m_recordId;
            entry->oldNumber = 0;
            entry->newNumber = static_cast<int32_t>(number++);
            work.push_back(
                {position, cached, std::unique_ptr<CDefect>(static_cast<CDefect*>(cached->Clone()))});
            entry->defect = work.back().copy.get();
        }
        list.SetCount(filled);
        if (filled == 0) return kCacheSaveDone;

        if (!lock.ObtainWriteLock() || !lock.ObtainDatabaseLock()) return kCacheSaveFailed;
        CFieldDisplayNameLookupList labels;
        m_lookup.BuildTermList(&labels);
        if (!m_database.RenumberDefectRecord(&list, userId, &labels, m_options.m_logHistory != 0, false))
            return FailedWriteResult();

        logText = "The following %DFLP_L% were assigned a %DFLS_L% number: #";
        std::vector<int32_t> newNumbers;
        for (size_t i = 0; i < work.size(); ++i) {
            CRenumberEntry* entry = list.GetEntry(static_cast<int32_t>(i));
            newNumbers.push_back(entry->newNumber);
            Replacement& item = work[i];
            item.copy->m_number = entry->newNumber;
            CDefect* stored = item.copy.release();
            m_defects.SetItemAt(item.position, stored);
            replacedOld.emplace_back(item.cached);
            entry->defect = stored;
            notifications.Add(stored->m_recordId, kRecordKindDefect, kChangeChanged);
        }
        AppendNumbers(logText, newNumbers);
        m_lookup.ReplaceTerms(logText);
        // Keeps the cached option in step with the counter the database advanced.
        m_options.m_nextDefectNumber = static_cast<int32_t>(m_database.GetNextDefectNumber());
        lock.ConvertWriteLockToReadLock(true);
        for (int32_t i = 0; i < filled; ++i) {
            const CRenumberEntry* entry = list.GetEntry(i);
            HandleAssignedNumberDefectEmailNotifications(*entry->defect, entry->defect, userId);
        }
    }
    replacedOld.clear();
    LogForDatabase(kLogInformation, logText.GetCString(), 0, userId);
    SendOutChangeNotifications(notifications);
    return kCacheSaveDone;
}

// ---------------------------------------------------------------- merging

int32_t CAmbrixDbCache::MergeDefects(const CAdvDynamicArray& recordIds, int32_t userId, int32_t& targetId) {
    RefreshProjectEntryText();
    CChangeNotificationList notifications;
    std::vector<std::unique_ptr<CDefect>> gone;
    CAXMailMessageList mail;
    CAXString summary;
    {
        CNVDbCacheLock lock(this);
        if (!lock.ObtainIntentionToWriteLock()) return kCacheSaveFailed;
        if (recordIds.GetCount() < 2) return kCacheSaveDone;
        CMergeList list;
        if (!list.Allocate(recordIds.GetCount())) {
            CAXString text(
                "Unable to assign %DFLS_L% numbers because the record list could not be initialized.");
            m_lookup.ReplaceTerms(text);
            LogForDatabase(kLogError, text.GetCString(), 0, -1);
            return kCacheSaveFailed;
        }
        std::vector<int32_t> ids;
        for (int32_t i = 1; i <= recordIds.GetCount(); ++i) ids.push_back(recordIds.GetValueAt(i));
        // Sorting and dropping repeats keeps a defect that is listed twice from being merged into
        // itself and then deleted.
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        bool locked = false;
        for (int32_t id : ids) {
            // One locked defect refuses the whole merge, since both the target and the defects
            // that would vanish may be open in an editor.
            if (IsLockedBySession(id, kRecordKindDefect)) {
                locked = true;
                continue;
            }
            int32_t position = 0;
            auto* defect = static_cast<CDefect*>(m_defects.FindByIdWithIndex(id, &position));
            // The position is stored with the defect, and the target's is used later to swap in
            // its copy.
            if (defect != nullptr) list.AddDefect(defect, position);
        }
        if (locked) return kCacheSaveRecordLocked;
        // The count leaves out the target, so zero means that fewer than two of the ids were
        // found.
        if (list.GetCount() == 0) return kCacheSaveDone;

        CDefect* target = list.GetTarget().defect;
        std::vector<int32_t> mergedNumbers;
        for (int32_t i = 0; i < list.GetCount(); ++i) mergedNumbers.push_back(list.GetEntry(i)->number);
        summary = "The following %DFLM_L% were merged into %DFLS_L% #";
        summary.AppendInt(target->m_number);
        summary += ": ";
        AppendNumbers(summary, mergedNumbers);
        CAXString details("\rMore detail:\r");
        // Works out where the merged-in reports will stand, counting on from the target's own.
        // With one report in each of three defects, the first merged-in defect gets position 2 and
        // the second 3. This holds because the merge loop below goes through the entries in the
        // same order.
        int32_t reports = target->GetReportedByCount();
        for (int32_t i = 0; i < list.GetCount(); ++i) {
            const CMergeEntry* entry = list.GetEntry(i);
            details += "   Reported by record(s) for %DFLS_L% #";
            details.AppendInt(entry->number);
            details += " are now in the merged %DFLS_L% as report(s) ";
            std::vector<int32_t> positions;
            for (int32_t r = 1; r <= entry->defect->GetReportedByCount(); ++r) positions.push_back(++reports);
            AppendNumbers(details, positions);
            details += "\r";
        }
        m_lookup.ReplaceTerms(summary);
        m_lookup.ReplaceTerms(details);

        // The merge works on a copy of the target. A merged-in defect whose
        // values the target cannot take over stops the merge before anything
        // is written: deleting it would lose those values.
        std::unique_ptr<CDefect> copy(static_cast<CDefect*>(target->Clone()));
        // One time stamp serves both the modification date and the history event, so the two
        // agree.
        const CNVDateTime now = NowUtc();
        std::time_t seconds = m_clock->WallSeconds();
        std::tm local{};
        localtime_r(&seconds, &local);
        // tm_year counts from 1900 and tm_mon from 0, while CNVDate is given the full year and
        // months from 1.
        const CNVDate today(static_cast<int16_t>(local.tm_year + 1900),
                            static_cast<int16_t>(local.tm_mon + 1), static_cast<int16_t>(local.tm_mday));
        for (int32_t i = 0; i < list.GetCount(); ++i) {
            if (copy->MergeDefect(*list.GetEntry(i)->defect, &m_lookup, &m_workflow, &today) == 0)
                return kCacheSaveMergeConflict;
        }
        copy->m_dateModified = now;
        copy->m_modifiedBy = userId;
        if (m_options.m_logHistory != 0) {
            CAXString text("%DFUM_L% #");
            AppendNumbers(text, mergedNumbers);
            text += " were merged into this %DFLS_L%";
            m_lookup.ReplaceTerms(text);
            auto* entry = new CDefectHistoryEvent();
            entry->m_userId = userId;
            entry->m_date = now;
            entry->m_text = text;
            // The event goes to the copy before the database call, so it is written in the same
            // transaction as the merge.
            copy->AddHistoryEvent(entry);
        }
        TrimDefectTextsAsStored(*copy);
        copy->SyncFirstReportedBy();

        if (!lock.ObtainWriteLock() || !lock.ObtainDatabaseLock()) return kCacheSaveFailed;
        if (!m_database.MergeDefectRecords(copy.get(), &list)) return FailedWriteResult();

        targetId = target->m_recordId;
        // Needs the target as it was and as it is now, so it runs before the swap while both are
        // at hand.
        UpdateUserStatisticsForChangedDefect(*target, *copy, notifications);
        CDefect* stored = copy.release();
        // Must precede the removals below, which shift the items behind them and could make the
        // stored position wrong.
        m_defects.SetItemAt(list.GetTarget().value, stored);
        gone.emplace_back(target);
        notifications.Add(targetId, kRecordKindDefect, kChangeChanged);
        for (int32_t i = 0; i < list.GetCount(); ++i) {
            const CMergeEntry* entry = list.GetEntry(i);
            UpdateUserStatisticsForDeletedDefect(*entry->defect, notifications);
            int32_t position = 0;
            // Looked up afresh for every entry, because each removal moves the later defects down.
            if (m_defects.FindByIdWithIndex(entry->recordId, &position) != nullptr)
                m_defects.RemoveItems(1, position);
            // Keeps the removed defect alive after the lock's scope; the list entry still points
            // to it.
            gone.emplace_back(entry->defect);
            notifications.Add(entry->recordId, kRecordKindDefect, kChangeDeleted);
        }
        // The other defects' counts: one defect fewer for every merged one.
        for (int32_t i = 1; i <= m_users.GetCount(); ++i)
            if (CUser* user = m_users.GetUser(i)) user->GetStats().m_total = m_defects.GetCount();
        lock.ConvertWriteLockToReadLock(true);
        // The mail carries the summary and the report positions; the log gets the summary alone.
        CAXString text(summary);
        text += details;
        MergedDefectEmailNotification(*stored, userId, text, mail);
    }
    gone.clear();
    // The messages were built under the read lock but are queued after it. A failure here is
    // logged and does not change the result, because the merge is already committed.
    if (mail.GetCount() > 0 && !QueueMail(mail))
        LogForDatabase(kLogError, "The notification mail of a merge could not be queued.", 0, userId);
    SendOutChangeNotifications(notifications);
    LogForDatabase(kLogInformation, summary.GetCString(), 0, userId);
    return kCacheSaveDone;
}

// ---------------------------------------------------------------- mail of these operations

void CAmbrixDbCache::HandleReNumberDefectEmailNotifications(CRenumberList& renumbered, int32_t userId,
                                                            const CAXString& text) {
    // Runs after the commit, so an exception is logged here instead of making a finished
    // renumbering look failed. The other two mail functions do the same.
    try {
        if (!IsMailEnabled()) return;
        CActionOnDefList actions;
        actions.AddAction(kTriggerRenumbered, 0);
        CEmailNotificationList recipients;
        for (int32_t i = 0; i < renumbered.GetCount(); ++i) {
            const CDefect* defect = renumbered.GetEntry(i)->defect;
            if (defect == nullptr) continue;
            // Recipients come from two sources: the users on each defect's notify list, unless
            // deleted or not able to get mail, and those the notification rules name for the
            // renumbered trigger.
            for (int32_t k = 1; k <= defect->m_notifyList.GetCount(); ++k) {
                const auto* user =
                    dynamic_cast<const CUser*>(m_users.FindById(defect->m_notifyList.GetValueAt(k)));
                if (user != nullptr && !user->IsDeleted() && user->CanBeSentEmail(false))
                    recipients.Add(user->m_recordId, m_options.m_notificationTemplateId);
            }
            GetRulesBasedNotifications(recipients, actions, userId, *defect);
        }
        CAXMailMessageList mail;
        // No single defect is passed, because one text covers the whole renumbering. A user listed
        // on one of two renumbered defects gets one mail that names both.
        BuildMailMessages(recipients, mail, nullptr, userId, text);
        if (!QueueMail(mail))
            LogForDatabase(kLogError, "The notification mail of a renumbering could not be queued.", 0,
                           userId);
    } catch (...) {
        LogUnexpectedError(kLogError, "CAmbrixDbCache::HandleReNumberDefectEmailNotifications");
    }
}

void CAmbrixDbCache::HandleAssignedNumberDefectEmailNotifications(const CDefect& defect,
                                                                  const CDefect* previous, int32_t userId) {
    try {
        if (!IsMailEnabled()) return;
        CActionOnDefList actions;
        actions.AddAction(kTriggerNumberAssigned, 0);
        CEmailNotificationList recipients;
        GetRulesBasedNotifications(recipients, actions, userId, defect);
        for (int32_t k = 1; k <= defect.m_notifyList.GetCount(); ++k) {
            const auto* user =
                dynamic_cast<const CUser*>(m_users.FindById(defect.m_notifyList.GetValueAt(k)));
            if (user != nullptr && !user->IsDeleted() && user->CanBeSentEmail(false))
                recipients.Add(user->m_recordId, m_options.m_notificationTemplateId);
        }
        CAXString change;
        // Without a previous state the change text stays empty and the mail is still built.
        if (previous != nullptr) BuildDefectChangeText(m_lookup, *previous, defect, change, m_workflow);
        CAXMailMessageList mail;
        BuildMailMessages(recipients, mail, &defect, userId, change);
        if (!QueueMail(mail))
            LogForDatabase(kLogError, "The notification mail of a numbering could not be queued.", 0, userId);
    } catch (...) {
        LogUnexpectedError(kLogError, "CAmbrixDbCache::HandleAssignedNumberDefectEmailNotifications");
    }
}

// Adds its messages to the caller's list instead of queueing them, so that MergeDefects can queue
// after its lock is released. Recipients come from the rules alone; the defect's notify list is
// not consulted.
void CAmbrixDbCache::MergedDefectEmailNotification(const CDefect& defect, int32_t userId,
                                                   const CAXString& text, CAXMailMessageList& messages) {
    try {
        if (!IsMailEnabled()) return;
        CActionOnDefList actions;
        actions.AddAction(kTriggerMerged, 0);
        CEmailNotificationList recipients;
        GetRulesBasedNotifications(recipients, actions, userId, defect);
        BuildMailMessages(recipients, messages, &defect, userId, text);
    } catch (...) {
        LogUnexpectedError(kLogError, "CAmbrixDbCache::MergedDefectEmailNotification");
    }
}
