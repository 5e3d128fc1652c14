/*
 * Keeps the server's queue of outgoing mail and its message log in tables of the server database.
 * A message is queued together with its recipients in one transaction; a sender then walks the
 * queue by record id, stores the outcome of the attempt, drops the recipients that were served and
 * finally drops the message once no recipient row is left. Table work runs under m_dbMutex, and
 * the private helpers without a lock of their own rely on their caller holding it. Log entries
 * that find the mutex taken wait in m_pendingLog, guarded by m_pendingMutex, until a later entry
 * gets through and writes them first.
 */
#include <memory>

#include "server/db/db_log.h"
#include "server/db/serverdb/norvane_server_db.h"
#include "server/runtime/error_log.h"

namespace {
// The test is "greater than", so a message with 3 recorded tries is still offered and one with 4
// is passed over until an administrator resets it.
constexpr int32_t kMaxTries = 3;
// A message last tried at 10:00 is offered again from 11:00 on; at 10:59 it is still held back.
constexpr int32_t kRetryMinutes = 60;
}  // namespace

// ---------------------------------------------------------------- mail queue

bool CNorvaneServerDB::WriteMessageWithRecipients(CAXMailMessage& message, int32_t* rowId,
                                                  CAXString& reason) {
    // m_now is refreshed before each message write, as the table would otherwise work with the
    // time of an earlier one.
    m_mailMessages.m_now = NowUtc();
    // The message goes first because its row id is what the recipients are written under. On
    // failure the helper only passes the reason on: rolling back and logging are the caller's
    // part, so it must run inside a transaction.
    if (!m_mailMessages.WriteRecordToDatabase(&message, rowId, 0)) {
        reason.Assign(m_mailMessages.GetErrorText());
        return false;
    }
    for (int32_t i = 1; i <= message.m_recipients.GetCount(); ++i) {
        int32_t recipientId = -1;
        if (!m_mailRecipients.WriteRecordToDatabase(message.m_recipients.GetAt(i), &recipientId, *rowId)) {
            reason.Assign(m_mailRecipients.GetErrorText());
            return false;
        }
    }
    return true;
}

// Returns the message's record id, or -1 when nothing was stored. The message row and its
// recipients share one transaction, so a recipient that cannot be written takes the message with
// it.
int32_t CNorvaneServerDB::SaveMailMessage(CAXMailMessage& message) {
    static constexpr const char* kPrefix = "Unable to save mail message record because ";
    // Declared outside the try block, so that the rollback in the catch handler still runs under
    // the mutex.
    CAXMutexMgr lock(&m_dbMutex);
    if (!m_initialized) {
        LogErrorWithReason(kLogError, kPrefix, "CNorvaneServerDB is not initialized.", 0);
        return -1;
    }
    if (!lock.GetLock(kWaitForever)) {
        LogErrorWithReason(kLogError, kPrefix, "error getting server database lock.", 0);
        return -1;
    }
    if (message.IsDeleted()) {
        LogErrorWithReason(kLogWarning, kPrefix, "mail message is marked as deleted.", 0);
        return -1;
    }
    if (!m_connection.StartTransaction()) {
        LogErrorWithReason(kLogError, kPrefix, "could not start a transaction.", 0);
        return -1;
    }
    try {
        int32_t rowId = -1;
        CAXString reason;
        if (!WriteMessageWithRecipients(message, &rowId, reason)) {
            m_connection.RollbackTransaction();
            LogErrorWithReason(kLogError, kPrefix, reason.GetCString(), 0);
            return -1;
        }
        if (!CommitAndFlush()) return -1;
        // The new id is handed to the caller's object after the commit, so that a failed save does
        // not leave it with the id of a row that was rolled back. A message that already had an id
        // keeps it.
        if (message.m_recordId == -1) message.m_recordId = rowId;
        return message.m_recordId;
    } catch (...) {
        m_connection.RollbackTransaction();
        LogErrorWithReason(kLogError, kPrefix, "an unexpected error occurred.", 0);
        return -1;
    }
}

// Saves the whole list in one transaction: the first message that fails rolls back those written
// before it. Null and deleted entries are passed over without a log entry, whereas SaveMailMessage
// refuses a deleted message with -1.
bool CNorvaneServerDB::SaveMailMessageList(CAXMailMessageList& list) {
    static constexpr const char* kPrefix = "Unable to save mail message record because ";
    CAXMutexMgr lock(&m_dbMutex);
    if (!BeginLockedTransaction(lock, kPrefix)) return false;
    try {
        for (int32_t i = 1; i <= list.GetCount(); ++i) {
            CAXMailMessage* message = list.GetAt(i);
            if (message == nullptr || message->IsDeleted()) continue;
            int32_t rowId = -1;
            CAXString reason;
            if (!WriteMessageWithRecipients(*message, &rowId, reason)) {
                m_connection.RollbackTransaction();
                LogErrorWithReason(kLogError, kPrefix, reason.GetCString(), 0);
                return false;
            }
        }
        return CommitAndFlush();
    } catch (...) {
        m_connection.RollbackTransaction();
        LogErrorWithReason(kLogError, kPrefix, "an unexpected error occurred.", 0);
        return false;
    }
}

// Writes the message row alone, such as its tries and last try after a send attempt; changes to
// recipients go through DeleteMailMessageRecipients. There is no result, so a failure shows up
// only in the log.
void CNorvaneServerDB::SaveMailMessageChanges(CAXMailMessage& message) {
    static constexpr const char* kPrefix = "Unable to save mail message record changes because ";
    CAXMutexMgr lock(&m_dbMutex);
    if (!m_initialized) {
        LogErrorWithReason(kLogError, kPrefix, "CNorvaneServerDB is not initialized.", 0);
        return;
    }
    if (message.IsDeleted()) {
        LogErrorWithReason(kLogWarning, kPrefix, "mail message is marked as deleted.", 0);
        return;
    }
    if (!lock.GetLock(kWaitForever)) {
        LogErrorWithReason(kLogError, kPrefix, "error getting server database lock.", 0);
        return;
    }
    if (!m_connection.StartTransaction()) {
        LogErrorWithReason(kLogError, kPrefix, "could not start a transaction.", 0);
        return;
    }
    try {
        int32_t rowId = -1;
        m_mailMessages.m_now = NowUtc();
        if (!m_mailMessages.WriteRecordToDatabase(&message, &rowId, 0)) {
            m_connection.RollbackTransaction();
            LogErrorWithReason(kLogError, kPrefix, m_mailMessages.GetErrorText(), 0);
            return;
        }
        CommitAndFlush();
    } catch (...) {
        m_connection.RollbackTransaction();
        LogErrorWithReason(kLogError, kPrefix, "an unexpected error occurred.", 0);
    }
}

// Walks the recipient rows of one message on the message-id tag and appends them to the message.
// The list is not emptied here, so a caller that reuses a message object must do that first. A
// message without recipient rows gives true and an unchanged list; false means that a seek or an
// allocation failed. The caller holds the database mutex.
bool CNorvaneServerDB::ReadMailRecipients(int32_t messageId, CAXMailMessage& message) {
    bool found = false;
    bool ok = m_mailRecipients.SeekRecordId(m_mailRecipients.m_tagMailMsg, messageId, found);
    while (ok && found) {
        auto* recipient = new (std::nothrow) CAXMailRecipient();
        if (recipient == nullptr) return false;
        if (!m_mailRecipients.ReadMailRecipient(recipient) || !message.m_recipients.Add(recipient))
            delete recipient;
        ok = m_mailRecipients.SeekNextRecordId(messageId, found);
    }
    return ok;
}

// Reads the first live message whose id is above afterId, with its recipients. False stands for
// the end of the queue as well as for a failure, so a walk ends on either.
bool CNorvaneServerDB::ReadNextMailMessageAfter(CAXMailMessage& message, int32_t afterId) {
    try {
        // Seeks past the id on the record-id tag, so that a walk through the
        // queue reads each row once instead of scanning from the top per message.
        auto after = static_cast<uint32_t>(afterId);
        // The id is compared as unsigned, which makes -1 the highest value, 0xFFFFFFFF: no id can
        // follow it. A double holds every 32-bit integer exactly, so adding 1.0 to any other value
        // gives a precise seek key.
        if (after == 0xFFFFFFFFu) return false;
        DATA4* data = m_mailMessages.GetDataHandle();
        if (data == nullptr || !m_mailMessages.SelectTag(m_mailMessages.m_tagRecordId)) return false;
        int rc = d4seekDouble(data, static_cast<double>(after) + 1.0);
        // An exact hit is not needed. With ids 4 and 9 in the table and afterId 4, the seek for 5
        // stops at 9 and reports "after", which is the wanted row.
        if (rc != ax::platform::xbase::kFound && rc != ax::platform::xbase::kAfter) return false;
        ++m_mailMessages.m_rowsVisited;
        // Rows marked as deleted can still be met through the tag, so the walk steps over them; a
        // failing skip, which includes reaching the end, ends the search.
        while (!d4eof(data) && d4deleted(data)) {
            if (d4skip(data, 1) != 0) return false;
            ++m_mailMessages.m_rowsVisited;
        }
        if (d4eof(data)) return false;
        if (!m_mailMessages.ReadMailMessage(&message)) return false;
        return ReadMailRecipients(message.m_recordId, message);
    } catch (...) {
        return false;
    }
}

// Offers the sender the next message after afterId that is due and has someone left to send to.
// The caller passes 0 to start and then the id of the message it was given last. With
// firstTypeOnly, recipients that are not Internet ones are left out, and a message that has no
// others is passed over.
bool CNorvaneServerDB::GetNextMailMessage(CAXMailMessage& message, int32_t afterId, bool firstTypeOnly) {
    static constexpr const char* kPrefix = "Unable to get next mail message record because ";
    // Taken once before the walk, so that all messages looked at in this call are measured against
    // the same moment.
    CNVDateTime cutOff = NowUtc();
    cutOff.AddMinutes(-kRetryMinutes);
    CAXMutexMgr lock(&m_dbMutex);
    if (!m_initialized) {
        LogErrorWithReason(kLogError, kPrefix, "CNorvaneServerDB is not initialized.", 0);
        return false;
    }
    if (!lock.GetLock(kWaitForever)) {
        LogErrorWithReason(kLogError, kPrefix, "error getting server database lock.", 0);
        return false;
    }
    try {
        int32_t after = afterId;
        for (;;) {
            // The same message object serves for each round and ReadMailRecipients appends, so
            // without this the recipients of a skipped message would be added to the next one.
            message.m_recipients.DeleteAll();
            if (!ReadNextMailMessageAfter(message, after)) return false;
            // Set before any of the "continue" branches below, so that each round moves on. Since
            // the walk resumes from an id and not from a row position, deleting the current
            // message does not disturb it.
            after = message.m_recordId;
            // Nobody can be sent a message without recipient rows, so it is removed from the queue
            // on the way. This count is taken before the filters below: a message whose recipients
            // are merely filtered out stays in the table.
            if (message.GetRecipientCount() == 0) {
                m_mailMessages.DeleteRecordFromDatabase(message.m_recordId);
                continue;
            }
            // With the clock at 12:00 the cut-off is 11:00: a last try at 11:01 is too recent, one
            // at 11:00 or earlier is due. A message that was never tried has no last try set and
            // passes this part.
            if (message.m_numberOfTries > kMaxTries ||
                (message.m_lastTry.IsSet() && message.m_lastTry.Compare(cutOff, true) > 0))
                continue;
            message.m_recipients.RemoveFailedRecipients();
            if (firstTypeOnly) message.m_recipients.RemoveNonInternetRecipients();
            if (message.GetRecipientCount() > 0) return true;
        }
    } catch (...) {
        return false;
    }
}

// Records the outcome of a send attempt for the recipients that the message object holds. Those
// marked as could-not-send keep their row with the flag set, so that a later retry can find them;
// the others count as served and lose their row. Recipients that GetNextMailMessage filtered out
// are not in the object, so their rows stay untouched.
bool CNorvaneServerDB::DeleteMailMessageRecipients(CAXMailMessage& message) {
    static constexpr const char* kPrefix = "Unable to delete mail message recipient record because ";
    try {
        CAXMutexMgr lock(&m_dbMutex);
        if (!m_initialized) {
            LogErrorWithReason(kLogError, kPrefix, "CNorvaneServerDB is not initialized.", 0);
            return false;
        }
        if (message.m_recordId == -1) {
            LogErrorWithReason(kLogError, kPrefix, "record ID is invalid.", 0);
            return false;
        }
        if (!lock.GetLock(kWaitForever)) {
            LogErrorWithReason(kLogError, kPrefix, "error getting server database lock.", 0);
            return false;
        }
        for (int32_t i = 1; i <= message.m_recipients.GetCount(); ++i) {
            CAXMailRecipient* recipient = message.m_recipients.GetAt(i);
            if (recipient->m_couldNotSend != 0) {
                if (SeekLiveRecordId(m_mailRecipients, recipient->m_recordId))
                    m_mailRecipients.m_cldNotSend.SetBool(true);
            } else {
                m_mailRecipients.DeleteRecordFromDatabase(recipient->m_recordId);
            }
        }
        // No transaction is started here, so the result rests on flushing the table.
        return m_mailRecipients.FlushTable() == 0;
    } catch (...) {
        DbLogUnexpectedError(kLogError, "CNorvaneServerDB::DeleteMailMessageRecipients", 0,
                             kServerDatabaseName, nullptr);
        return false;
    }
}

// The last step after a send attempt, to be called after DeleteMailMessageRecipients. A recipient
// row flagged as could-not-send counts as a recipient too and keeps the message. True means that
// the check was made, whether or not the message was deleted.
bool CNorvaneServerDB::DeleteMailMessageIfNoRecipients(int32_t recordId) {
    static constexpr const char* kPrefix = "Unable to delete mail message record because ";
    try {
        CAXMutexMgr lock(&m_dbMutex);
        if (!m_initialized) {
            LogErrorWithReason(kLogError, kPrefix, "CNorvaneServerDB is not initialized.", 0);
            return false;
        }
        if (recordId == -1) {
            LogErrorWithReason(kLogError, kPrefix, "record ID is invalid.", 0);
            return false;
        }
        if (!lock.GetLock(kWaitForever)) {
            LogErrorWithReason(kLogError, kPrefix, "error getting server database lock.", 0);
            return false;
        }
        bool found = false;
        // A failed seek must not pass for "no recipients", or a message that still has some would
        // be deleted.
        if (!m_mailRecipients.SeekRecordId(m_mailRecipients.m_tagMailMsg, recordId, found)) return false;
        if (!found) {
            m_mailMessages.DeleteRecordFromDatabase(recordId);
            m_mailMessages.FlushTable();
        }
        return true;
    } catch (...) {
        DbLogUnexpectedError(kLogError, "CNorvaneServerDB::DeleteMailMessageIfNoRecipients", 0,
                             kServerDatabaseName, nullptr);
        return false;
    }
}

// Fills the list with the entire queue, due or not. The list is emptied first, even if the read
// then fails. A row that cannot be read is logged and left out while the walk goes on, so false
// can come with a partly filled list.
bool CNorvaneServerDB::ReadAllMailMessagesIntoList(CAXMailMessageList& list) {
    static constexpr const char* kPrefix =
        "Unable to read the list of mail messages from the server database because ";
    list.DeleteAll();
    try {
        if (!m_initialized) return false;
        CAXMutexMgr lock(&m_dbMutex);
        if (!lock.GetLock(kWaitForever)) return false;
        // Messages first, then their recipients: the recipient seeks do not disturb the walk.
        bool ok = true;
        for (bool more = FirstLiveRowOf(m_mailMessages, nullptr); more;
             more = NextLiveRowOf(m_mailMessages)) {
            auto message = std::make_unique<CAXMailMessage>();
            if (!m_mailMessages.ReadMailMessage(message.get())) {
                LogErrorWithReason(kLogError, kPrefix, "reading the database mail message failed", 0);
                ok = false;
                continue;
            }
            // The list owns the message once it has accepted it; until then the unique_ptr deletes
            // it.
            if (list.Add(message.get())) message.release();
        }
        for (int32_t i = 1; i <= list.GetCount(); ++i) {
            CAXMailMessage* message = list.GetAt(i);
            if (!ReadMailRecipients(message->m_recordId, *message)) {
                LogErrorWithReason(kLogError, kPrefix, "of an error reading the list of mail recipients", 0);
                ok = false;
            }
        }
        return ok;
    } catch (...) {
        LogErrorWithReason(kLogError, kPrefix,
                           "an unexpected error occurred in CNorvaneServerDB::ReadAllMailMessagesIntoList.",
                           0);
        return false;
    }
}

// Deletes each recipient row of the message, whatever its could-not-send flag says. It neither
// locks nor commits: ProcessMailMessageRecords calls it inside its own transaction.
bool CNorvaneServerDB::DeleteRecipientsOfMailMessage(int32_t messageId) {
    bool found = false;
    bool ok = m_mailRecipients.SeekRecordId(m_mailRecipients.m_tagMailMsg, messageId, found);
    while (ok && found) {
        m_mailRecipients.DeleteCurrentRecordIfId(m_mailRecipients.m_idRecord.GetLong());
        ok = m_mailRecipients.SeekNextRecordId(messageId, found);
    }
    return ok;
}

// The administrator's action on chosen messages: deletes them with their recipients, or makes them
// due again. All ids are handled in one transaction. For a retry, an id without a live row is
// skipped and is not an error.
bool CNorvaneServerDB::ProcessMailMessageRecords(const CAdvDynamicArray* recordIds, bool deleteThem) {
    static constexpr const char* kPrefix = "Unable to process mail message records because ";
    CAXMutexMgr lock(&m_dbMutex);
    if (!m_initialized) {
        LogErrorWithReason(kLogError, kPrefix, "CNorvaneServerDB is not initialized.", 0);
        return false;
    }
    if (recordIds == nullptr) {
        LogErrorWithReason(kLogError, kPrefix, "list of mail messages has a NULL pointer.", 0);
        return false;
    }
    if (!lock.GetLock(kWaitForever)) {
        LogErrorWithReason(kLogError, kPrefix, "error getting server database lock.", 0);
        return false;
    }
    if (!m_connection.StartTransaction()) {
        LogErrorWithReason(kLogError, kPrefix, "could not start a transaction.", 0);
        return false;
    }
    try {
        bool ok = true;
        for (int32_t i = 1; i <= recordIds->GetCount(); ++i) {
            int32_t id = recordIds->GetValueAt(i);
            if (deleteThem) {
                m_mailMessages.DeleteRecordFromDatabase(id);
                DeleteRecipientsOfMailMessage(id);
                continue;
            }
            if (!SeekLiveRecordId(m_mailMessages, id)) continue;
            // A retry undoes each of the things that hold a message back in GetNextMailMessage:
            // the number of tries, the last try and the recipients' could-not-send flags. Leaving
            // out any one could keep it from being offered. The call stands before "&& ok" so that
            // it runs even after an earlier failure.
            ok = m_mailMessages.m_numOfTries.SetLong(0) && ok;
            ok = m_mailMessages.m_dateLstTry.SetDateTime(CNVDateTime()) && ok;
            bool found = false;
            bool seek = m_mailRecipients.SeekRecordId(m_mailRecipients.m_tagMailMsg, id, found);
            while (seek && found) {
                ok = m_mailRecipients.m_cldNotSend.SetBool(false) && ok;
                seek = m_mailRecipients.SeekNextRecordId(id, found);
            }
            // The inner loop also ends when a seek fails, so that is told apart here from having
            // no more recipients.
            ok = seek && ok;
        }
        if (!ok) {
            m_connection.RollbackTransaction();
            LogErrorWithReason(kLogError, kPrefix, "", 0);
            return false;
        }
        if (!CommitAndFlush()) return false;
        // Signalled after the commit, so that the sender finds the reset rows when it looks. A
        // deletion leaves nothing new to send and gives no signal.
        if (!deleteThem) m_runtime->SignalMailQueued();
        return true;
    } catch (...) {
        m_connection.RollbackTransaction();
        LogErrorWithReason(kLogError, kPrefix, "an unexpected error occurred.", 0);
        return false;
    }
}

// ---------------------------------------------------------------- message log

int32_t CNorvaneServerDB::AddLogMessageRecord(int16_t level, const char* text, int32_t errorNumber,
                                              const char* database, const char* user) {
    try {
        if (!m_initialized) return -1;
        CAXMutexMgr lock(&m_dbMutex);
        // A time-out of 0 means that logging does not wait for the database mutex, so a thread is
        // not held up by a long database operation just to log. The entry is copied into strings
        // of its own, since the caller's texts may be gone when it is written, and keeps the time
        // at which it was made.
        if (!lock.GetLock(0)) {
            std::lock_guard<std::mutex> hold(m_pendingMutex);
            m_pendingLog.push_back({level, text != nullptr ? text : "", errorNumber,
                                    database != nullptr ? database : "", user != nullptr ? user : "",
                                    NowUtc()});
            return 0;
        }
        // Entries that were put aside are older than this one, so they are written first to keep
        // the log in order of time.
        WritePendingLogEntries();
        int32_t id = -1;
        bool ok = m_messageLog.AddLogMessage(&id, level, text, errorNumber, database, user, NowUtc());
        if (m_messageLog.GetDataHandle() != nullptr) d4flush(m_messageLog.GetDataHandle());
        // A storm of entries cannot fill the disk: the oldest go first.
        m_messageLog.KeepNewestRows(m_messageLogBound, m_messageLogBound / 10);
        return ok ? id : -1;
    } catch (...) {
        return -1;
    }
}

// Writes the entries that AddLogMessageRecord put aside. The caller holds the database mutex.
void CNorvaneServerDB::WritePendingLogEntries() {
    std::vector<PendingLogEntry> pending;
    {
        // Swapping the entries into a local vector keeps m_pendingMutex held for a moment only, so
        // that other threads can put entries aside while these are being written.
        std::lock_guard<std::mutex> hold(m_pendingMutex);
        pending.swap(m_pendingLog);
    }
    for (const PendingLogEntry& e : pending) {
        int32_t id = -1;
        m_messageLog.AddLogMessage(&id, e.level, e.text.c_str(), e.errorNumber, e.database.c_str(),
                                   e.user.c_str(), e.when);
    }
}

bool CNorvaneServerDB::DeleteAllLogMessages() {
    try {
        if (!m_initialized) return false;
        CAXMutexMgr lock(&m_dbMutex);
        if (!lock.GetLock(kWaitForever)) return false;
        m_messageLog.DeleteAllRows();
        return m_messageLog.FlushTable() == 0;
    } catch (...) {
        return false;
    }
}

// The bound is inclusive: with entries at 0:00, 0:01 and 0:02 and upTo 0:01, the entry at 0:02 is
// left. An unset date is refused, so it cannot be taken for a bound.
bool CNorvaneServerDB::DeleteLogMessagesUpToDate(const CNVBaseDateTime& upTo) {
    try {
        if (!m_initialized || !upTo.IsSet()) return false;
        CAXMutexMgr lock(&m_dbMutex);
        if (!lock.GetLock(kWaitForever)) return false;
        // One transaction: the deletes are durable together at its commit.
        if (!m_connection.StartTransaction()) return false;
        CNVDateTime date;
        bool ok = true;
        for (bool more = FirstLiveRowOf(m_messageLog, nullptr); more; more = NextLiveRowOf(m_messageLog)) {
            m_messageLog.m_logDate.GetDateTime(date);
            if (date.Compare(upTo, true) > 0) continue;
            if (!m_messageLog.DeleteCurrentRecordIfId(m_messageLog.m_idRecord.GetLong())) {
                ok = false;
                break;
            }
        }
        // One row that cannot be deleted brings back all those deleted before it.
        if (!ok) {
            m_connection.RollbackTransaction();
            return false;
        }
        return CommitAndFlush();
    } catch (...) {
        m_connection.RollbackTransaction();
        return false;
    }
}

// Reads the whole table from its first live row on, unlike the paged overload below, which starts
// from the last. An unreadable entry is logged and left out, and the result is then false with the
// other entries in the list.
bool CNorvaneServerDB::ReadAllLogMessagesIntoList(CAXLogMessageList& list) {
    static constexpr const char* kPrefix =
        "Unable to read the list of log messages from the database because ";
    list.EmptyListAndDeleteContents();
    try {
        if (!m_initialized) return false;
        CAXMutexMgr lock(&m_dbMutex);
        if (!lock.GetLock(kWaitForever)) return false;
        bool ok = true;
        for (bool more = FirstLiveRowOf(m_messageLog, nullptr); more; more = NextLiveRowOf(m_messageLog)) {
            auto entry = std::make_unique<CAXLogMessage>();
            if (!m_messageLog.ReadLogMessage(entry.get())) {
                LogErrorWithReason(kLogError, kPrefix, "reading the log message object failed", 0);
                ok = false;
                continue;
            }
            if (list.Add(entry.get())) entry.release();
        }
        return ok;
    } catch (...) {
        LogErrorWithReason(kLogError, kPrefix,
                           "an unexpected error occurred in CNorvaneServerDB::ReadAllLogMessagesIntoList.",
                           0);
        return false;
    }
}

// Reads one page of the log, newest entry first, with pages counted from 0. Pages are cut over all
// live rows and the level filter is applied within the page, so a page can hold fewer than
// pageSize entries and total counts the filtered ones too. The walk goes on past the wanted page
// because total and pageDates need every row. Dates are appended to pageDates, which is not
// emptied here.
bool CNorvaneServerDB::ReadAllLogMessagesIntoList(int16_t level, int32_t mode, int32_t page, int32_t pageSize,
                                                  CAXLogMessageList& list, int32_t& total,
                                                  CNVDateTimeList& pageDates) {
    static constexpr const char* kPrefix =
        "Unable to read the list of log messages from the database because ";
    list.EmptyListAndDeleteContents();
    total = 0;
    try {
        if (!m_initialized) return false;
        CAXMutexMgr lock(&m_dbMutex);
        if (!lock.GetLock(kWaitForever)) return false;
        bool ok = true;
        int32_t n = 0;
        // No page has the number -1, so the first row visited starts a page and leaves its date.
        int32_t previousPage = -1;
        for (bool more = LastLiveRowOf(m_messageLog, nullptr); more;
             more = PreviousLiveRowOf(m_messageLog), ++n) {
            // With 120 rows and a page size of 50, rows 0 to 49 make page 0, 50 to 99 page 1 and
            // 100 to 119 page 2. A page size of 0 puts all rows on page 0 and avoids the division.
            int32_t rowPage = pageSize != 0 ? n / pageSize : 0;
            // The first row met of each page is its newest, and its date stands for the page.
            if (rowPage != previousPage) {
                auto* date = new CNVDateTime();
                m_messageLog.m_logDate.GetDateTime(*date);
                if (pageDates.Add(date) == 0) delete date;
                previousPage = rowPage;
            }
            // The loop header increments n, so rows skipped by this or a later "continue" are
            // still counted.
            if (rowPage != page) continue;
            auto rowLevel = static_cast<int16_t>(m_messageLog.m_level.GetLong());
            if (!PassesLogLevelFilter(rowLevel, level, mode)) continue;
            auto entry = std::make_unique<CAXLogMessage>();
            if (!m_messageLog.ReadLogMessage(entry.get())) {
                LogErrorWithReason(kLogError, kPrefix, "reading the log message object failed", 0);
                ok = false;
                continue;
            }
            if (list.Add(entry.get())) entry.release();
        }
        total = n;
        return ok;
    } catch (...) {
        LogErrorWithReason(kLogError, kPrefix,
                           "an unexpected error occurred in CNorvaneServerDB::ReadAllLogMessagesIntoList.",
                           0);
        return false;
    }
}
