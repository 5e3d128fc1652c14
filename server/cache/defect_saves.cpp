// Defect saves through the project cache: adding and changing a defect with
// its change history, auto-assignment, notification mail and change
// notifications; deleting defects and history; sequence numbers; the users'
// defect statistics. The cached list changes only after the database has
// committed, and a replaced defect is deleted only once every lock is gone,
// so that readers holding it under their own read lock are not affected.
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "model/custom_value.h"
#include "model/defect.h"
#include "model/event.h"
#include "model/history.h"
#include "model/record_kinds.h"
#include "model/reported_by.h"
#include "model/rule.h"
#include "model/scc_file.h"
#include "model/user.h"
#include "server/cache/action_on_def_list.h"
#include "server/cache/ambrix_db_cache.h"
#include "server/cache/change_history.h"
#include "server/db/serverdb/mail_queue_records.h"
#include "server/runtime/error_log.h"

namespace {

// The wire form of a defect with what a save itself sets levelled out: who
// modified it and when, its number and how it was created (a client changes
// neither), its history, its view flag and the change marks of it, its
// events and its reported-by records and their attachments.
std::vector<uint8_t> StoredForm(const CDefect& defect, const CDefect& stored) {
    std::unique_ptr<CDefect> copy(static_cast<CDefect*>(defect.Clone()));
    copy->m_dateModified = stored.m_dateModified;
    copy->m_modifiedBy = stored.m_modifiedBy;
    copy->m_number = stored.m_number;
    copy->m_addLocation = stored.m_addLocation;
    copy->m_viewFlag = 0;
    copy->m_historyIncluded = 0;
    copy->SetChanged(false);
    for (int32_t i = 1; i <= copy->GetEventCount(); ++i) {
        CNVEvent* event = copy->GetEventAt(i);
        event->SetChanged(false);
        for (int32_t a = 1; a <= event->GetAttachmentCount(); ++a) event->GetAttachmentAt(a)->SetChanged(false);
    }
    for (int32_t i = 1; i <= copy->GetReportedByCount(); ++i) {
        CReportedByRecord* record = copy->GetReportedByAt(i);
        record->SetChanged(false);
        for (int32_t a = 1; a <= record->GetAttachmentCount(); ++a) record->GetAttachmentAt(a)->SetChanged(false);
    }
    CAXReqBuffer buffer;
    copy->WriteToBuffer(buffer);
    return std::vector<uint8_t>(buffer.GetData(), buffer.GetData() + buffer.GetLength());
}

// Whether an update, its texts trimmed as the tables keep them, holds what
// the stored defect holds: such a save would change nothing.
bool ChangesNothing(const CDefect& update, const CDefect& stored) {
    return StoredForm(update, stored) == StoredForm(stored, stored);
}

// The numbering option of a creation method; a method without one always
// numbers.
bool NumbersNewDefects(const CAXDbOptions& options, int16_t method) {
    switch (method) {
        case kCreatedByClient:
        case kCreatedByDuplication:
        case kCreatedBySourceControl: return options.m_numberClientDefects != 0;
        case kCreatedByPardell: return options.m_numberPardellDefects != 0;
        case kCreatedByFennick: return options.m_numberReporterDefects != 0;
        case kCreatedByMailImport: return options.m_numberMailDefects != 0;
        case kCreatedByTextImport:
        case kCreatedByXmlImport: return options.m_numberImportDefects != 0;
        case kCreatedBySoap: return options.m_numberSoapDefects != 0;
        default: return true;
    }
}

bool KeepsItsOwnNumber(int16_t method) {
    return method == kCreatedByTextImport || method == kCreatedByXmlImport || method == kCreatedBySoap;
}

// Removes the list's entries flagged deleted (deleting them) and makes the
// others new: record id -1, changed flag cleared. False (with the reason)
// at a missing entry.
template <class Get, class Remove>
bool MakeEntriesNew(int32_t count, Get get, Remove remove, const char* reason, const char*& failure) {
    for (int32_t i = count; i >= 1; --i) {
        CItemWithDBRecordId* entry = get(i);
        if (entry == nullptr) {
            failure = reason;
            return false;
        }
        if (entry->IsDeleted()) {
            remove(i);
            continue;
        }
        entry->m_recordId = -1;
        entry->SetChanged(false);
    }
    return true;
}

// The distinct finders of a defect with the latest date each found it.
struct Finder {
    int32_t userId;
    CNVDate latest;
};

std::vector<Finder> FindersOf(const CDefect& defect) {
    std::vector<Finder> finders;
    for (int32_t i = 1; i <= defect.GetReportedByCount(); ++i) {
        const CReportedByRecord* record = defect.GetReportedByAt(i);
        if (record == nullptr || record->IsDeleted() || record->m_foundBy == 0) continue;
        Finder* known = nullptr;
        for (Finder& f : finders)
            if (f.userId == record->m_foundBy) known = &f;
        if (known == nullptr) {
            finders.push_back({record->m_foundBy, record->m_dateFound});
        } else if (record->m_dateFound.IsSet() &&
                   (!known->latest.IsSet() || record->m_dateFound.Compare(known->latest, true) > 0)) {
            known->latest = record->m_dateFound;
        }
    }
    return finders;
}

const Finder* FindFinder(const std::vector<Finder>& finders, int32_t userId) {
    for (const Finder& f : finders)
        if (f.userId == userId) return &f;
    return nullptr;
}

void Decrease(int32_t& count) {
    if (count > 0) --count;
}

void RaiseLatestFound(CUserStats& stats, const CNVDate& found) {
    if (found.IsSet() && (!stats.m_lastReported.IsSet() || found.Compare(stats.m_lastReported, true) > 0))
        stats.m_lastReported = found;
}

}  // namespace

// ---------------------------------------------------------------- helpers

CNVDateTime CAmbrixDbCache::NowUtc() const {
    std::time_t seconds = m_clock->WallSeconds();
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    CNVDateTime now;
    now.Set(static_cast<int16_t>(parts.tm_year + 1900), static_cast<int16_t>(parts.tm_mon + 1),
            static_cast<int16_t>(parts.tm_mday), static_cast<int16_t>(parts.tm_hour),
            static_cast<int16_t>(parts.tm_min), static_cast<int16_t>(parts.tm_sec));
    return now;
}

void CAmbrixDbCache::QueueStatisticsChange(int32_t userId, CChangeNotificationList& notifications) {
    const auto* user = dynamic_cast<const CUser*>(m_users.FindById(userId));
    if (user == nullptr) return;
    const int32_t kind = user->IsCustomer != 0 ? kRecordKindCustomer : kRecordKindUser;
    for (int32_t i = 1; i <= notifications.GetCount(); ++i) {
        const CChangeNotification* known = notifications.GetItem(i);
        if (known != nullptr && known->m_recordId == userId && known->m_recordKind == kind &&
            known->m_changeType == kChangeUserStatistics)
            return;
    }
    notifications.Add(userId, kind, kChangeUserStatistics);
}

// ---------------------------------------------------------------- saving a defect

// One defect save from its queued commit to its answer. It lives on the
// saving thread, which waits until a publisher (itself or another saving
// thread) has given it its result.
struct CAmbrixDbCache::PendingDefectSave {
    enum class Sync { kRunning, kDurable, kFailed };

    std::condition_variable turn;
    const CDefect* source = nullptr;
    // Prepared and written (savedId set once it is in the log), or failed.
    bool written = false;
    // Its place among the saves as they came (m_savesArrived).
    uint64_t arrival = 0;
    long long ticket = 0;
    Sync sync = Sync::kRunning;
    // What the failed sync of its log said of the files.
    CCbDbConnection::StorageFailure syncFailure = CCbDbConnection::StorageFailure::kNone;
    bool published = false;
    int32_t result = kCacheSaveFailed;

    int32_t userId = 0;
    int32_t sessionId = 0;
    int32_t savedId = -1;
    int16_t method = 0;
    // The number a new defect took, while it counts in m_unpublishedNumbers.
    int32_t number = 0;
    bool isNew = false;
    // An update that holds what is stored: nothing is written or told.
    bool unchanged = false;
    bool eventsChanged = false;
    std::unique_ptr<CDefect> copy;
    // The cached defect the change was prepared from (updates).
    CDefect* cached = nullptr;
    // Once published: the defect in the cache and the one it replaced, with
    // the snapshot readers may still read that from.
    CDefect* stored = nullptr;
    std::unique_ptr<CDefect> replaced;
    std::shared_ptr<DefectSnapshot> replacedIn;
    CChangeNotificationList notifications;
    // Worked out while publishing: who was newly assigned, and the mail.
    CAdvDynamicArray newAssignees;
    std::unique_ptr<CAXMailMessageList> mail;
};

struct CAmbrixDbCache::PublishedSaves {
    struct Save {
        int32_t userId = 0;
        std::unique_ptr<CAXMailMessageList> mail;
        std::unique_ptr<CDefect> replaced;
        std::shared_ptr<DefectSnapshot> replacedIn;
    };
    std::vector<Save> saves;
    CChangeNotificationList notices;
};

const char* NotStoredText(int32_t result) {
    switch (result) {
        case kCacheSaveFailed: return "The server could not store the change. The server's log names the cause.";
        case kCacheSaveNotStored:
            return "The server could not store the change: a write to its disk failed. The server's log names the "
                   "cause.";
        case kCacheSaveDiskFull:
            return "The server could not store the change: its disk is full. The server's log names the cause.";
        default: return nullptr;
    }
}

int32_t CAmbrixDbCache::StorageFailureResult(CCbDbConnection::StorageFailure failure) {
    switch (failure) {
        case CCbDbConnection::StorageFailure::kDiskFull: return kCacheSaveDiskFull;
        case CCbDbConnection::StorageFailure::kWriteFailed: return kCacheSaveNotStored;
        default: return kCacheSaveFailed;
    }
}

int32_t CAmbrixDbCache::FailedWriteResult() {
    return StorageFailureResult(m_database.GetConnection().LastStorageFailure());
}

int32_t CAmbrixDbCache::SaveDefect(const CDefect& defect, int32_t userId, int32_t sessionId,
                                   int32_t& recordId) {
    if (defect.IsDeleted()) return kCacheSaveFailed;
    // The server's project list is asked before any cache lock is taken.
    RefreshProjectEntryText();
    PendingDefectSave save;
    save.source = &defect;
    save.userId = userId;
    save.sessionId = sessionId;
    WriteDefectSaves(save);
    if (save.unchanged) {
        // The edit ends as after a save; the defect, its change date and its
        // history stay, and no mail or change notice goes out.
        ReleaseRecordLock(defect.m_recordId, kRecordKindDefect, sessionId);
        recordId = defect.m_recordId;
        return kCacheSaveDone;
    }
    if (save.savedId == -1) return save.result;
    if (m_onDefectSaveWritten) m_onDefectSaveWritten();
    // In the log: this save waits for the sync, which serves every save
    // queued before it began, while the next writers take their turn.
    bool durable = false;
    try {
        durable = m_database.GetConnection().WaitForCommit(save.ticket, &save.syncFailure);
    } catch (...) {
        LogUnexpectedError(kLogError, "CAmbrixDbCache::SaveDefect");
    }
    PublishDefectSaves(save, durable);
    if (save.result == kCacheSaveDone) recordId = save.savedId;
    return save.result;
}

bool CAmbrixDbCache::MayWrite(const PendingDefectSave& save) const {
    return m_holdBarriers.empty() || save.arrival <= *m_holdBarriers.begin();
}

bool CAmbrixDbCache::QuietFor(uint64_t barrier) const {
    return !m_writing && !m_publishing && m_publishQueue.empty() &&
           (m_writeQueue.empty() || m_writeQueue.front()->arrival > barrier);
}

void CAmbrixDbCache::WriteDefectSaves(PendingDefectSave& save) {
    std::unique_lock held(m_publishMutex);
    save.arrival = ++m_savesArrived;
    m_writeQueue.push_back(&save);
    // While a writer that came before it holds saves back, it is not
    // written (LetSavesGo wakes the first one waiting).
    while (!save.written && (m_writing || !MayWrite(save))) save.turn.wait(held);
    if (save.written) return;
    m_writing = true;
    held.unlock();
    {
        // The writer's turn alone while the saves prepare and write through
        // the database: readers keep coming; only the publishing keeps them
        // out, and then only for as long as it takes.
        CNVDbCacheLock lock(this);
        const bool turn = lock.ObtainWriterTurn();
        held.lock();
        // Batch after batch of the saves that may be written, in the order
        // they came (this thread's own first among them); those a writer
        // that came before them holds back wait.
        while (!m_writeQueue.empty() && MayWrite(*m_writeQueue.front())) {
            std::deque<PendingDefectSave*> batch;
            while (!m_writeQueue.empty() && MayWrite(*m_writeQueue.front())) {
                batch.push_back(m_writeQueue.front());
                m_writeQueue.pop_front();
            }
            held.unlock();
            for (PendingDefectSave* waiting : batch)
                if (turn) WriteDefectSave(*waiting, lock);
            held.lock();
            for (PendingDefectSave* waiting : batch) {
                waiting->written = true;
                if (waiting != &save) waiting->turn.notify_one();
            }
        }
        m_writing = false;
        if (!m_holdBarriers.empty()) m_quiet.notify_all();
        held.unlock();
    }
}

bool CAmbrixDbCache::HoldBackSaves(uint32_t timeoutMs, uint64_t* hold) {
    std::unique_lock held(m_publishMutex);
    // The saves that came before this writer go first; those after wait.
    const uint64_t barrier = m_savesArrived;
    *hold = barrier;
    m_holdBarriers.insert(barrier);
    const bool quiet = m_clock->WaitFor(held, m_quiet, std::chrono::milliseconds(timeoutMs),
                                        [this, barrier] { return QuietFor(barrier); });
    held.unlock();
    if (!quiet) LetSavesGo(barrier);
    return quiet;
}

void CAmbrixDbCache::LetSavesGo(uint64_t hold) {
    std::lock_guard held(m_publishMutex);
    if (const auto it = m_holdBarriers.find(hold); it != m_holdBarriers.end()) m_holdBarriers.erase(it);
    if (!m_writing && !m_writeQueue.empty() && MayWrite(*m_writeQueue.front()))
        m_writeQueue.front()->turn.notify_one();
}

int32_t CAmbrixDbCache::CountWritersHoldingBackSaves() {
    std::lock_guard held(m_publishMutex);
    return static_cast<int32_t>(m_holdBarriers.size());
}

int32_t CAmbrixDbCache::CountSavesWaitingToBeWritten() {
    std::lock_guard held(m_publishMutex);
    return static_cast<int32_t>(m_writeQueue.size());
}

void CAmbrixDbCache::WriteDefectSave(PendingDefectSave& save, CNVDbCacheLock& lock) {
    try {
        save.copy.reset(static_cast<CDefect*>(save.source->Clone()));
        CDefect* copy = save.copy.get();
        if (copy == nullptr) return;
        const int32_t userId = save.userId;
        // The cache keeps what the tables will give back, whichever path saves.
        TrimDefectTextsAsStored(*copy);
        copy->UpdateWorkflowState(m_workflow);
        save.isNew = copy->m_recordId == -1;
        if (!IsRecordLockHeldWithoutCacheLock(copy->m_recordId, kRecordKindDefect, save.sessionId)) {
            save.result = kCacheSaveLockNotHeld;
            return;
        }
        copy->m_history.DeleteAll();
        if (!save.isNew) {
            // Compared as stored: a blank added at a text's end is no change.
            const auto* stored = static_cast<const CDefect*>(m_defects.FindById(copy->m_recordId));
            if (stored != nullptr && ChangesNothing(*copy, *stored)) {
                save.unchanged = true;
                save.result = kCacheSaveDone;
                return;
            }
        }

        const int16_t method = save.method = copy->m_addLocation;
        bool assignNumber = false;
        if (save.isNew) {
            if (const int32_t prepared = PrepareNewDefect(*copy, userId, assignNumber);
                prepared != kCacheSaveDone) {
                if (prepared == kCacheSaveNumbersOutOfRange || prepared == kCacheSaveNumberInUse)
                    save.result = prepared;
                return;
            }
        } else {
            copy->m_modifiedBy = userId;
            int32_t position = 0;
            if (PrepareDefectForUpdate(*copy, save.cached, position, save.eventsChanged, userId) != kCacheSaveDone)
                return;
        }
        if (!(save.isNew && (method == kCreatedByTextImport || method == kCreatedByDuplication ||
                             method == kCreatedByXmlImport)))
            AutoAssign(*copy, userId);

        if (!lock.ObtainDatabaseLock()) return;
        const int32_t savedId = m_database.SaveDefectRecord(copy, assignNumber, &save.ticket);
        if (savedId == -1) {
            save.result = FailedWriteResult();
            return;
        }
        std::lock_guard held(m_publishMutex);
        save.savedId = savedId;
        m_publishQueue.push_back(&save);
        if (save.isNew && copy->m_number != 0) {
            save.number = copy->m_number;
            m_unpublishedNumbers.insert(save.number);
        }
    } catch (...) {
        LogUnexpectedError(kLogError, "CAmbrixDbCache::SaveDefect");
        // Nothing reached the log, or the save is queued and goes on.
    }
}

bool CAmbrixDbCache::FirstSaveCanPublish() {
    if (m_publishQueue.empty()) return false;
    PendingDefectSave* first = m_publishQueue.front();
    // A sync that has ended counts even while the save's thread has not woken
    // up to say so.
    if (first->sync == PendingDefectSave::Sync::kRunning && m_database.GetConnection().IsCommitDurable(first->ticket))
        first->sync = PendingDefectSave::Sync::kDurable;
    return first->sync != PendingDefectSave::Sync::kRunning;
}

void CAmbrixDbCache::PublishDefectSaves(PendingDefectSave& save, bool durable) {
    std::unique_lock held(m_publishMutex);
    save.sync = durable ? PendingDefectSave::Sync::kDurable : PendingDefectSave::Sync::kFailed;
    for (;;) {
        // Another thread may be publishing, and take this save with it; or
        // this one publishes what can go once nobody is.
        while (!save.published && (m_publishing || !FirstSaveCanPublish())) save.turn.wait(held);
        if (save.published) return;
        m_publishing = true;
        std::vector<PendingDefectSave*> run{m_publishQueue.front()};
        m_publishQueue.pop_front();
        const bool failed = run.front()->sync == PendingDefectSave::Sync::kFailed;
        while (!failed && FirstSaveCanPublish() && m_publishQueue.front()->sync == PendingDefectSave::Sync::kDurable) {
            run.push_back(m_publishQueue.front());
            m_publishQueue.pop_front();
        }
        held.unlock();
        PublishedSaves after;
        if (failed) {
            // Its rows (and those of every save that was not durable with it)
            // leave the engine before the client is told.
            CNVDbCacheLock settle(this);
            if (settle.ObtainWriterTurn() && settle.ObtainDatabaseLock()) m_database.GetConnection().SettleCommits();
            run.front()->result = StorageFailureResult(run.front()->syncFailure);
            if (run.front()->result == kCacheSaveFailed) run.front()->result = kCacheSaveNotStored;
        } else {
            PublishDurableSaves(run, after);
        }
        std::unique_lock noticeTurn(m_noticeMutex);
        held.lock();
        for (PendingDefectSave* done : run) {
            done->published = true;
            // In the cached list now, or free again with the failed sync.
            if (done->number != 0) m_unpublishedNumbers.erase(m_unpublishedNumbers.find(done->number));
            if (done != &save) done->turn.notify_one();
        }
        // The next run goes with the first waiting thread found, while this one
        // sends its run's notices. The cache has caught up with this run: a
        // writer holding saves back may come in once no other is waiting.
        m_publishing = false;
        if (!m_holdBarriers.empty() && m_publishQueue.empty()) m_quiet.notify_all();
        if (FirstSaveCanPublish()) {
            for (PendingDefectSave* waiting : m_publishQueue) {
                if (waiting != &save && waiting->sync != PendingDefectSave::Sync::kRunning) {
                    waiting->turn.notify_one();
                    break;
                }
            }
        }
        held.unlock();
        for (PublishedSaves::Save& done : after.saves) {
            try {
                RetireDefect(done.replacedIn, std::move(done.replaced));
                if (done.mail && done.mail->GetCount() > 0 && !QueueMail(*done.mail))
                    LogForDatabase(kLogError, "The notification mail of a saved defect could not be queued.", 0,
                                   done.userId);
            } catch (...) {
                LogUnexpectedError(kLogError, "CAmbrixDbCache::SaveDefect");
            }
        }
        try {
            SendOutChangeNotifications(after.notices);
        } catch (...) {
            LogUnexpectedError(kLogError, "CAmbrixDbCache::SaveDefect");
        }
        noticeTurn.unlock();
        held.lock();
    }
}

void CAmbrixDbCache::PublishDurableSaves(const std::vector<PendingDefectSave*>& run, PublishedSaves& after) {
    // Whatever fails from here on, the saves stand: at worst one's mail and
    // notifications are lost (logged).
    for (PendingDefectSave* save : run) save->result = kCacheSaveDone;
    {
        // Committed: from here on the cache follows the database. The swap
        // waits for the readers of now, not for the snapshot readers. The log
        // holds the changes durably, so the cache must follow it however long
        // the readers of now take (each failed wait is logged; readers that
        // vanished are cleared by the second wait of each try).
        CNVDbCacheLock lock(this);
        while (!lock.ObtainRecordWriteLock()) {
        }
        while (!lock.ObtainDatabaseLock()) {
        }
        for (PendingDefectSave* save : run) {
            try {
                CDefect* copy = save->copy.get();
                copy->SyncFirstReportedBy();
                const int32_t savedId = save->savedId;
                if (save->isNew) {
                    if (m_defects.Add(copy) == 0) {
                        LogForDatabase(kLogError, "A saved defect could not be added to the cache.", 0,
                                       save->userId);
                        save->result = kCacheSaveFailed;
                        continue;
                    }
                    save->stored = save->copy.release();
                    save->notifications.Add(savedId, kRecordKindDefect, kChangeAdded);
                    m_options.m_nextDefectNumber = static_cast<int32_t>(m_database.GetNextDefectNumber());
                    UpdateUserStatisticsForNewDefect(*save->stored, save->notifications);
                } else {
                    // Saves of other defects (or their deletes) may have moved
                    // it while this one waited for its sync: it is found again.
                    int32_t position = 0;
                    CDefect* now = static_cast<CDefect*>(m_defects.FindByIdWithIndex(savedId, &position));
                    if (now != save->cached) {
                        LogForDatabase(kLogError,
                                       "A saved defect had left the cache before its change could reach it.", 0,
                                       save->userId);
                        save->result = kCacheSaveFailed;
                        continue;
                    }
                    m_defects.SetItemAt(position, copy);
                    save->stored = save->copy.release();
                    save->replaced.reset(save->cached);
                    save->replacedIn = CurrentDefectSnapshot();
                    save->notifications.Add(savedId, kRecordKindDefect, kChangeChanged);
                    UpdateUserStatisticsForChangedDefect(*save->cached, *save->stored, save->notifications);
                    RemoveRecordLocks(savedId, kRecordKindDefect, save->sessionId);
                }
            } catch (...) {
                LogUnexpectedError(kLogError, "CAmbrixDbCache::SaveDefect");
            }
        }
        // What this record write changed, so that shared orders and
        // snapshots move these defects alone.
        std::vector<int32_t> changed;
        for (PendingDefectSave* save : run) changed.push_back(save->savedId);
        NoteRecordWrite(std::move(changed));
        lock.ConvertWriteLockToReadLock(true);

        for (PendingDefectSave* save : run) {
            const CDefect* stored = save->stored;
            if (stored == nullptr) continue;
            try {
                for (int32_t a = 1; a <= stored->m_assignees.GetCount(); ++a) {
                    const int32_t assignee = stored->m_assignees.GetValueAt(a);
                    if (save->isNew || !save->replaced->IsUserAssigned(assignee))
                        save->newAssignees.AppendValue(assignee);
                }
                save->mail = BuildDefectSaveMail(*stored, save->replaced.get(), save->eventsChanged,
                                                 save->newAssignees, save->userId);
            } catch (...) {
                LogUnexpectedError(kLogError, "CAmbrixDbCache::SaveDefect");
            }
        }
    }
    // In log order, so that every session sees the changes in the order they
    // were made; the notices of the run go out together.
    for (PendingDefectSave* save : run) {
        try {
            PublishedSaves::Save done;
            done.userId = save->userId;
            done.mail = std::move(save->mail);
            done.replaced = std::move(save->replaced);
            done.replacedIn = std::move(save->replacedIn);
            after.saves.push_back(std::move(done));
            if (save->stored == nullptr) continue;
            for (int32_t a = 1; a <= save->newAssignees.GetCount(); ++a)
                save->notifications.Add(save->newAssignees.GetValueAt(a), kRecordKindUser, kChangeNewAssignment);
            after.notices.AddCopies(save->notifications);
        } catch (...) {
            LogUnexpectedError(kLogError, "CAmbrixDbCache::SaveDefect");
        }
    }
}

std::unique_ptr<CAXMailMessageList>
CAmbrixDbCache::BuildDefectSaveMail(const CDefect& stored, const CDefect* replaced, bool eventsChanged,
                                    const CAdvDynamicArray& newAssignees, int32_t userId) {
    const bool isNew = replaced == nullptr;
    if ((isNew &&
         (stored.m_addLocation == kCreatedByTextImport || stored.m_addLocation == kCreatedByXmlImport)) ||
        !IsMailEnabled())
        return nullptr;
    // What the save did, for the rules.
    CActionOnDefList actions;
    actions.AddAction(isNew ? kTriggerCreated : kTriggerChanged, 0);
    if (eventsChanged) actions.AddAction(kTriggerEventChanged, 0);
    for (int32_t a = 1; a <= newAssignees.GetCount(); ++a)
        actions.AddAction(kTriggerAssigned, newAssignees.GetValueAt(a));
    if (isNew || replaced->m_stateId != stored.m_stateId) {
        actions.AddAction(kTriggerStateChange, stored.m_stateId);
        actions.AddAction(kTriggerStateChange, 0);
    }
    CEmailNotificationList recipients;
    GetRulesBasedNotifications(recipients, actions, userId, stored);
    GetNonRulesBasedNotifications(recipients, stored, replaced);
    CAXString change;
    if (replaced != nullptr) BuildDefectChangeText(m_lookup, *replaced, stored, change, m_workflow);
    auto mail = std::make_unique<CAXMailMessageList>();
    BuildMailMessages(recipients, *mail, &stored, userId, change);
    return mail;
}

int32_t CAmbrixDbCache::PrepareNewDefect(CDefect& copy, int32_t userId, bool& assignNumber) {
    const int16_t method = copy.m_addLocation;
    assignNumber = NumbersNewDefects(m_options, method);
    if (KeepsItsOwnNumber(method)) {
        if (!assignNumber)
            copy.m_number = 0;
        else if (copy.m_number != 0)
            assignNumber = false;
    }
    // A number the project could not go on from, or none left to hand out
    // (read in the writers' turn: no other writer numbers meanwhile).
    const bool outOfRange =
        assignNumber ? m_database.GetNextDefectNumber() > static_cast<uint32_t>(kHighestDefectNumber)
                     : copy.m_number < 0 || copy.m_number > kHighestDefectNumber;
    if (outOfRange) return kCacheSaveNumbersOutOfRange;
    // A kept number is decided here, where no other writer may store one
    // meanwhile: a check made before the save (under a read lock) may have
    // been overtaken.
    if (!assignNumber && KeepsItsOwnNumber(method) && copy.m_number != 0 && IsDefectNumberHeld(copy.m_number))
        return kCacheSaveNumberInUse;
    copy.m_createdBy = userId;
    copy.m_modifiedBy = userId;
    return PrepareDefectForAdd(copy, userId);
}

bool CAmbrixDbCache::IsDefectNumberHeld(int32_t number) {
    {
        std::lock_guard held(m_publishMutex);
        if (m_unpublishedNumbers.count(number) != 0) return true;
    }
    for (int32_t i = m_defects.GetCount(); i >= 1; --i) {
        const CDefect* defect = m_defects.GetDefect(i);
        if (defect != nullptr && !defect->IsDeleted() && defect->m_number == number) return true;
    }
    return false;
}

int32_t CAmbrixDbCache::PrepareDefectForAdd(CDefect& defect, int32_t userId) {
    const char* failure = nullptr;
    bool ok = MakeEntriesNew(
        defect.GetEventCount(), [&](int32_t i) { return defect.GetEventAt(i); },
        [&](int32_t i) {
            CNVEvent* event = defect.GetEventAt(i);
            defect.m_events.RemoveItems(1, i);
            delete event;
        },
        "a defect event record was invalid.", failure);
    for (int32_t r = defect.GetReportedByCount(); ok && r >= 1; --r) {
        CReportedByRecord* record = defect.GetReportedByAt(r);
        if (record == nullptr) {
            failure = "a defect reported by record was invalid.";
            ok = false;
            break;
        }
        if (record->IsDeleted()) {
            defect.DeleteReportedByAt(r);
            continue;
        }
        record->m_recordId = -1;
        record->SetChanged(false);
        ok = MakeEntriesNew(
            record->GetAttachmentCount(), [&](int32_t i) { return record->GetAttachmentAt(i); },
            [&](int32_t i) { record->DeleteAttachmentAt(i); }, "an attachment record was invalid.", failure);
    }
    ok = ok &&
         MakeEntriesNew(
             defect.m_customValues.GetCount(), [&](int32_t i) { return defect.m_customValues.GetValue(i); },
             [&](int32_t i) {
                 CCustomValue* value = defect.m_customValues.GetValue(i);
                 defect.m_customValues.RemoveItems(1, i);
                 delete value;
             },
             "a custom field record was invalid.", failure);
    ok = ok &&
         MakeEntriesNew(
             defect.m_sccFiles.GetCount(), [&](int32_t i) { return defect.m_sccFiles.GetFile(i); },
             [&](int32_t i) { defect.DeleteSourceFileAt(i); }, "an SCC file record was invalid.", failure);
    const CNVDateTime now = NowUtc();
    if (ok && m_options.m_logHistory != 0 && defect.m_addLocation == kCreatedByClient &&
        !LogNewDefectHistory(m_lookup, defect, userId, now, m_workflow)) {
        failure = "could not create history log";
        ok = false;
    }
    if (!ok) {
        LogForDatabase(kLogError,
                       std::string("Preparing to add a defect failed. The defect was not added because ") +
                           failure,
                       0, userId);
        return kCacheSaveFailed;
    }
    defect.m_dateCreated = now;
    defect.m_dateModified = now;
    return kCacheSaveDone;
}

int32_t CAmbrixDbCache::PrepareDefectForUpdate(CDefect& defect, CDefect*& cached, int32_t& position,
                                               bool& eventsChanged, int32_t userId) {
    cached = static_cast<CDefect*>(m_defects.FindByIdWithIndex(defect.m_recordId, &position));
    eventsChanged = false;
    if (cached == nullptr) return kCacheSaveFailed;
    // Neither its number nor how it was created is the client's to change.
    defect.m_number = cached->m_number;
    defect.m_addLocation = cached->m_addLocation;

    // What the stored version has and the copy lacks goes in flagged
    // deleted, so that the database removes it.
    for (int32_t i = 1; i <= cached->GetEventCount(); ++i) {
        const CNVEvent* event = cached->GetEventAt(i);
        bool present = false;
        for (int32_t k = 1; k <= defect.GetEventCount() && !present; ++k)
            present = defect.GetEventAt(k)->m_recordId == event->m_recordId;
        if (present) continue;
        CNVEvent* gone = event->Clone();
        gone->SetDeleted(true);
        defect.m_events.AppendIfNotNull(gone);
    }
    for (int32_t i = 1; i <= cached->GetReportedByCount(); ++i) {
        const CReportedByRecord* record = cached->GetReportedByAt(i);
        CReportedByRecord* kept = defect.m_reportedBy.FindById(record->m_recordId, nullptr);
        if (kept == nullptr) {
            CReportedByRecord* gone = record->Clone();
            gone->SetDeleted(true);
            defect.m_reportedBy.AppendIfNotNull(gone);
            continue;
        }
        for (int32_t a = 1; a <= record->GetAttachmentCount(); ++a) {
            const CFileAttachment* attachment = record->GetAttachmentAt(a);
            bool present = false;
            for (int32_t k = 1; k <= kept->GetAttachmentCount() && !present; ++k)
                present = kept->GetAttachmentAt(k)->m_recordId == attachment->m_recordId;
            if (present) continue;
            CFileAttachment* gone = attachment->Clone();
            gone->SetDeleted(true);
            kept->m_attachments.AppendIfNotNull(gone);
        }
    }
    for (int32_t i = 1; i <= cached->m_sccFiles.GetCount(); ++i) {
        const SCCFileRecord* file = cached->m_sccFiles.GetFile(i);
        bool present = false;
        for (int32_t k = 1; k <= defect.m_sccFiles.GetCount() && !present; ++k)
            present = defect.m_sccFiles.GetFile(k)->m_recordId == file->m_recordId;
        if (present) continue;
        SCCFileRecord* gone = CloneThroughBuffer(*file);
        gone->SetDeleted(true);
        defect.m_sccFiles.AppendIfNotNull(gone);
    }

    const CNVDateTime now = NowUtc();
    LogChangedDefectHistory(m_lookup, defect, *cached, userId, now, m_options.m_logHistory != 0, m_workflow);
    defect.m_dateModified = now;
    for (int32_t i = 1; i <= defect.GetEventCount() && !eventsChanged; ++i) {
        const CNVEvent* event = defect.GetEventAt(i);
        eventsChanged = event->m_recordId == -1 || event->IsDeleted() || event->IsChanged();
    }
    return kCacheSaveDone;
}

// ---------------------------------------------------------------- deleting

int32_t CAmbrixDbCache::DeleteDefect(int32_t recordId, int32_t userId) {
    if (recordId == -1) return kCacheSaveFailed;
    std::unique_ptr<CDefect> removed;
    CChangeNotificationList notifications;
    std::string text;
    try {
        CNVDbCacheLock lock(this);
        if (!lock.ObtainWriteLock() || !lock.ObtainDatabaseLock()) return kCacheSaveFailed;
        int32_t position = 0;
        auto* defect = static_cast<CDefect*>(m_defects.FindByIdWithIndex(recordId, &position));
        if (defect == nullptr) return kCacheSaveFailed;
        if (IsLockedBySession(recordId, kRecordKindDefect)) return kCacheSaveRecordLocked;
        if (!m_database.DeleteDefectRecord(recordId)) return FailedWriteResult();
        m_defects.RemoveItems(1, position);
        removed.reset(defect);
        UpdateUserStatisticsForDeletedDefect(*defect, notifications);
        notifications.Add(recordId, kRecordKindDefect, kChangeDeleted);

        CAXString log("A %DFLS_L% was deleted from the database.  The %DFLS_L%'s internal record ID was ");
        log.AppendInt(recordId);
        log += " and the %DFLS_L% number was ";
        if (defect->m_number != 0)
            log.AppendInt(defect->m_number);
        else
            log += "not set";
        log += ".";
        m_lookup.ReplaceTerms(log);
        text = log.GetCString();
        lock.ConvertWriteLockToReadLock(true);
        LogForDatabase(kLogInformation, text, 0, userId);
    } catch (...) {
        LogUnexpectedError(kLogError, "CAmbrixDbCache::DeleteDefect");
        if (!removed) return kCacheSaveFailed;
    }
    removed.reset();
    SendOutChangeNotifications(notifications);
    return kCacheSaveDone;
}

int32_t CAmbrixDbCache::DeleteDefectHistory(int32_t recordId, const CNVBaseDateTime* upTo) {
    CChangeNotificationList notifications;
    {
        CNVDbCacheLock lock(this);
        if (!lock.ObtainWriteLock() || !lock.ObtainDatabaseLock()) return kCacheSaveFailed;
        auto* defect = static_cast<CDefect*>(m_defects.FindById(recordId));
        if (defect == nullptr) return kCacheSaveFailed;
        if (!m_database.DeleteDefectHistoryRecordByDefectID(recordId, upTo)) return FailedWriteResult();
        defect->DeleteHistory(upTo);
        notifications.Add(recordId, kRecordKindDefect, kChangeChanged);
    }
    SendOutChangeNotifications(notifications);
    return kCacheSaveDone;
}

int32_t CAmbrixDbCache::DeleteClosedDefectsHistory(const CNVBaseDateTime* upTo) {
    CChangeNotificationList notifications;
    int32_t result = kCacheSaveDone;
    {
        CNVDbCacheLock lock(this);
        if (!lock.ObtainWriteLock() || !lock.ObtainDatabaseLock()) return kCacheSaveFailed;
        for (int32_t i = 1; i <= m_defects.GetCount(); ++i) {
            CDefect* defect = m_defects.GetDefect(i);
            if (defect == nullptr || !defect->IsClosed()) continue;
            // Defect by defect, so that a failure leaves the ones done in
            // the cache and the files alike.
            if (!m_database.DeleteDefectHistoryRecordByDefectID(defect->m_recordId, upTo)) {
                result = FailedWriteResult();
                break;
            }
            defect->DeleteHistory(upTo);
            notifications.Add(defect->m_recordId, kRecordKindDefect, kChangeChanged);
        }
    }
    SendOutChangeNotifications(notifications);
    return result;
}

int32_t CAmbrixDbCache::DeleteAllDefectHistory(const CNVBaseDateTime* upTo) {
    CChangeNotificationList notifications;
    {
        CNVDbCacheLock lock(this);
        if (!lock.ObtainWriteLock() || !lock.ObtainDatabaseLock()) return kCacheSaveFailed;
        if (!m_database.DeleteAllDefectHistory(upTo)) return FailedWriteResult();
        for (int32_t i = 1; i <= m_defects.GetCount(); ++i)
            if (CDefect* defect = m_defects.GetDefect(i)) defect->DeleteHistory(upTo);
        notifications.Add(-1, kRecordKindDefect, kChangeChanged);
    }
    SendOutChangeNotifications(notifications);
    return kCacheSaveDone;
}

// The counter is part of the options, which readers copy under a read lock
// (a log-on hands them out): it moves only under the write lock, which also
// serialises the callers and the options save.
int32_t CAmbrixDbCache::AllocateNextSequenceNumber() {
    CNVDbCacheLock lock(this);
    if (!lock.ObtainWriteLock() || !lock.ObtainDatabaseLock()) return -1;
    const int32_t next = m_nextSequenceNumber;
    if (!m_database.SaveNextSequenceNumber(next + 1)) return -1;
    m_nextSequenceNumber = next + 1;
    m_options.m_nextSequenceNumber = next + 1;
    return next;
}

bool CAmbrixDbCache::ReturnSequenceNumber(int32_t number) {
    CNVDbCacheLock lock(this);
    if (!lock.ObtainWriteLock() || !lock.ObtainDatabaseLock()) return false;
    if (number <= 0 || m_nextSequenceNumber != number + 1) return false;
    if (!m_database.SaveNextSequenceNumber(number)) return false;
    m_nextSequenceNumber = number;
    m_options.m_nextSequenceNumber = number;
    return true;
}

int32_t CAmbrixDbCache::SetUserLastLogoutTime(int32_t userId, const CNVBaseDateTime& when) {
    CChangeNotificationList notifications;
    {
        CNVDbCacheLock lock(this);
        if (!lock.ObtainWriteLock() || !lock.ObtainDatabaseLock()) return kCacheSaveFailed;
        auto* user = dynamic_cast<CUser*>(m_users.FindById(userId));
        if (user == nullptr || !m_database.SetUserLastLogoutDate(userId, when)) return kCacheSaveFailed;
        {
            std::lock_guard<std::mutex> hold(m_logoutMutex);
            user->dateLogout = when;
            m_writtenLogouts[userId] = when;
        }
        user->GetStats().m_lastLoggedIn = when;
        QueueStatisticsChange(userId, notifications);
    }
    SendOutChangeNotifications(notifications);
    return kCacheSaveDone;
}

void CAmbrixDbCache::RecordUserLogonTime(int32_t userId, const CNVBaseDateTime& when) {
    std::lock_guard<std::mutex> hold(m_logoutMutex);
    CNVDateTime& kept = m_waitingLogons[userId];
    if (!kept.IsSet() || kept.Compare(when, true) < 0) kept = when;
}

CNVDateTime CAmbrixDbCache::GetUserLastLoggedIn(int32_t userId, const CNVDateTime& shown) {
    CNVDateTime latest = shown;
    std::lock_guard<std::mutex> hold(m_logoutMutex);
    for (const auto* kept : {&m_waitingLogons, &m_waitingLogouts, &m_writtenLogouts}) {
        auto it = kept->find(userId);
        if (it != kept->end() && (!latest.IsSet() || latest.Compare(it->second, true) < 0)) latest = it->second;
    }
    return latest;
}

void CAmbrixDbCache::RecordUserLogoutTime(int32_t userId, const CNVBaseDateTime& when) {
    std::lock_guard<std::mutex> hold(m_logoutMutex);
    CNVDateTime& kept = m_waitingLogouts[userId];
    if (!kept.IsSet() || kept.Compare(when, true) < 0) kept = when;
}

CNVDateTime CAmbrixDbCache::GetUserLastLogoutTime(const CUser& user) {
    std::lock_guard<std::mutex> hold(m_logoutMutex);
    for (const auto* kept : {&m_waitingLogouts, &m_writtenLogouts}) {
        auto it = kept->find(user.m_recordId);
        if (it != kept->end()) return it->second;
    }
    return user.dateLogout;
}

size_t CAmbrixDbCache::CountWaitingLogoutTimes() {
    std::lock_guard<std::mutex> hold(m_logoutMutex);
    return m_waitingLogouts.size();
}

namespace {
// Keeps the later of the two times in kept.
void KeepLater(CNVDateTime& kept, const CNVDateTime& when) {
    if (!kept.IsSet() || kept.Compare(when, true) < 0) kept = when;
}
}  // namespace

std::vector<std::pair<int32_t, CNVDateTime>> CAmbrixDbCache::LogTimesToStore(
    const std::map<int32_t, CNVDateTime>& logouts, const std::map<int32_t, CNVDateTime>& logons) {
    // Called with the log-off times' mutex held. A log-on is stored only
    // when it is later than the log-off the files hold already.
    std::map<int32_t, CNVDateTime> stored(logouts.begin(), logouts.end());
    for (const auto& [userId, when] : logons) {
        auto written = m_writtenLogouts.find(userId);
        if (written != m_writtenLogouts.end() && written->second.Compare(when, true) >= 0) continue;
        KeepLater(stored[userId], when);
    }
    return {stored.begin(), stored.end()};
}

bool CAmbrixDbCache::FlushUserLogoutTimes() {
    std::vector<std::pair<int32_t, CNVDateTime>> batch, logons, stored;
    {
        std::lock_guard<std::mutex> hold(m_logoutMutex);
        batch.assign(m_waitingLogouts.begin(), m_waitingLogouts.end());
        logons.assign(m_waitingLogons.begin(), m_waitingLogons.end());
        stored = LogTimesToStore(m_waitingLogouts, m_waitingLogons);
    }
    if (batch.empty() && logons.empty()) return true;
    if (!stored.empty()) {
        // The files first, without keeping readers out.
        CNVDbCacheLock lock(this);
        if (!lock.ObtainDatabaseLock() || !m_database.SetUserLastLogoutDates(stored)) return false;
    }
    // A record write: the times change only the users' own entries and
    // their statistics, which a list still being sent reads through
    // GetUserLastLogoutTime alone.
    CChangeNotificationList notifications;
    {
        CNVDbCacheLock lock(this);
        if (!lock.ObtainRecordWriteLock()) return false;
        NoteRecordWrite({});
        std::lock_guard<std::mutex> hold(m_logoutMutex);
        for (const auto& [userId, when] : batch) {
            if (auto* user = dynamic_cast<CUser*>(m_users.FindById(userId))) {
                user->dateLogout = when;
                m_writtenLogouts[userId] = when;
                KeepLater(user->GetStats().m_lastLoggedIn, when);
                QueueStatisticsChange(userId, notifications);
            }
            // A later log-off that came meanwhile stays for the next flush.
            auto it = m_waitingLogouts.find(userId);
            if (it != m_waitingLogouts.end() && it->second.Compare(when, true) == 0) m_waitingLogouts.erase(it);
        }
        for (const auto& [userId, when] : logons) {
            if (auto* user = dynamic_cast<CUser*>(m_users.FindById(userId))) {
                KeepLater(user->GetStats().m_lastLoggedIn, when);
                QueueStatisticsChange(userId, notifications);
            }
            auto it = m_waitingLogons.find(userId);
            if (it != m_waitingLogons.end() && it->second.Compare(when, true) == 0) m_waitingLogons.erase(it);
        }
    }
    SendOutChangeNotifications(notifications);
    return true;
}

// ---------------------------------------------------------------- statistics

void CAmbrixDbCache::ComputeAllUserStatistics() {
    for (int32_t i = 1; i <= m_users.GetCount(); ++i) {
        CUser* user = m_users.GetUser(i);
        if (user == nullptr) continue;
        CUserStats& stats = user->GetStats();
        stats.m_total = m_defects.GetCount();
        stats.m_reported = 0;
        stats.m_assigned = 0;
        stats.m_closed = 0;
        stats.m_lastReported.Clear();
        stats.m_lastLoggedIn = user->dateLogout;
    }
    auto statsOf = [this](int32_t userId) -> CUserStats* {
        auto* user = dynamic_cast<CUser*>(m_users.FindById(userId));
        return user != nullptr ? &user->GetStats() : nullptr;
    };
    for (int32_t d = 1; d <= m_defects.GetCount(); ++d) {
        const CDefect* defect = m_defects.GetDefect(d);
        if (defect == nullptr) continue;
        for (int32_t i = 1; i <= defect->m_assignees.GetCount(); ++i)
            if (CUserStats* stats = statsOf(defect->m_assignees.GetValueAt(i))) ++stats->m_assigned;
        if (CUserStats* stats = statsOf(defect->GetClosedByUser())) ++stats->m_closed;
        for (const Finder& finder : FindersOf(*defect)) {
            CUserStats* stats = statsOf(finder.userId);
            if (stats == nullptr) continue;
            ++stats->m_reported;
            RaiseLatestFound(*stats, finder.latest);
        }
    }
}

void CAmbrixDbCache::ChangeUserStatistics(int32_t userId, const std::function<void(CUserStats&)>& change,
                                          CChangeNotificationList& notifications) {
    auto* user = dynamic_cast<CUser*>(m_users.FindById(userId));
    if (user == nullptr) return;
    change(user->GetStats());
    QueueStatisticsChange(userId, notifications);
}

void CAmbrixDbCache::UpdateUserStatisticsForNewDefect(const CDefect& defect,
                                                      CChangeNotificationList& notifications) {
    auto touch = [&](int32_t userId, const auto& change) {
        ChangeUserStatistics(userId, change, notifications);
    };
    for (int32_t i = 1; i <= defect.m_assignees.GetCount(); ++i)
        touch(defect.m_assignees.GetValueAt(i), [](CUserStats& s) { ++s.m_assigned; });
    if (const int32_t closer = defect.GetClosedByUser()) touch(closer, [](CUserStats& s) { ++s.m_closed; });
    for (const Finder& finder : FindersOf(defect)) {
        touch(finder.userId, [&](CUserStats& s) {
            ++s.m_reported;
            RaiseLatestFound(s, finder.latest);
        });
    }
    for (int32_t i = 1; i <= m_users.GetCount(); ++i)
        if (CUser* user = m_users.GetUser(i)) user->GetStats().m_total = m_defects.GetCount();
}

void CAmbrixDbCache::UpdateUserStatisticsForDeletedDefect(const CDefect& defect,
                                                          CChangeNotificationList& notifications) {
    auto touch = [&](int32_t userId, const auto& change) {
        ChangeUserStatistics(userId, change, notifications);
    };
    for (int32_t i = 1; i <= defect.m_assignees.GetCount(); ++i)
        touch(defect.m_assignees.GetValueAt(i), [](CUserStats& s) { Decrease(s.m_assigned); });
    if (const int32_t closer = defect.GetClosedByUser())
        touch(closer, [](CUserStats& s) { Decrease(s.m_closed); });
    for (const Finder& finder : FindersOf(defect)) {
        touch(finder.userId, [](CUserStats& s) {
            Decrease(s.m_reported);
            if (s.m_reported == 0) s.m_lastReported.Clear();
        });
    }
    for (int32_t i = 1; i <= m_users.GetCount(); ++i)
        if (CUser* user = m_users.GetUser(i)) user->GetStats().m_total = m_defects.GetCount();
}

void CAmbrixDbCache::UpdateUserStatisticsForChangedDefect(const CDefect& before, const CDefect& after,
                                                          CChangeNotificationList& notifications) {
    auto touch = [&](int32_t userId, const auto& change) {
        ChangeUserStatistics(userId, change, notifications);
    };
    for (int32_t i = 1; i <= before.m_assignees.GetCount(); ++i) {
        const int32_t user = before.m_assignees.GetValueAt(i);
        if (!after.IsUserAssigned(user)) touch(user, [](CUserStats& s) { Decrease(s.m_assigned); });
    }
    for (int32_t i = 1; i <= after.m_assignees.GetCount(); ++i) {
        const int32_t user = after.m_assignees.GetValueAt(i);
        if (!before.IsUserAssigned(user)) touch(user, [](CUserStats& s) { ++s.m_assigned; });
    }
    const int32_t oldCloser = before.GetClosedByUser();
    const int32_t newCloser = after.GetClosedByUser();
    if (oldCloser != newCloser) {
        if (newCloser != 0) touch(newCloser, [](CUserStats& s) { ++s.m_closed; });
        if (oldCloser != 0) touch(oldCloser, [](CUserStats& s) { Decrease(s.m_closed); });
    }
    const std::vector<Finder> oldFinders = FindersOf(before);
    const std::vector<Finder> newFinders = FindersOf(after);
    for (const Finder& finder : oldFinders) {
        if (FindFinder(newFinders, finder.userId) != nullptr) continue;
        touch(finder.userId, [](CUserStats& s) {
            Decrease(s.m_reported);
            if (s.m_reported == 0) s.m_lastReported.Clear();
        });
    }
    for (const Finder& finder : newFinders) {
        const Finder* old = FindFinder(oldFinders, finder.userId);
        if (old == nullptr) {
            touch(finder.userId, [&](CUserStats& s) {
                ++s.m_reported;
                RaiseLatestFound(s, finder.latest);
            });
        } else if (finder.latest.IsSet() &&
                   (!old->latest.IsSet() || finder.latest.Compare(old->latest, true) > 0)) {
            touch(finder.userId, [&](CUserStats& s) { RaiseLatestFound(s, finder.latest); });
        }
    }
}
