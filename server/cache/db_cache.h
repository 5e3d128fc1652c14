// The base of a project's in-memory cache: its locks (through
// CNVLockableCache), the record locks with which sessions claim records and
// whole lists for editing, the whole-database lock record, the names of
// attachment archive files, and the change notifications it hands to the
// project's sessions once its cache locks are released. Safe for concurrent
// use (each operation takes the cache lock it needs).
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>

#include "model/change_notification.h"
#include "model/email_template.h"
#include "model/field_definition.h"
#include "model/field_display_name.h"
#include "model/record_lock.h"
#include "model/relational_field.h"
#include "model/report.h"
#include "model/style_sheet.h"
#include "server/cache/cache_locks.h"
#include "server/cache/change_stamps.h"

// What the user-session manager answers when a cache asks about a session.
enum class CacheSessionLookup {
    kFound,
    kNotFound,
    // Its own mutex could not be had in time: the session may well be alive.
    kBusy,
};

// The user-session manager as the caches see it. Implementations are safe
// for concurrent use; the caches call them only while they hold no cache lock.
class CCacheSessionLink {
public:
    virtual ~CCacheSessionLink() = default;
    virtual CacheSessionLookup FindSession(int32_t sessionId) = 0;
    // Queues the notifications in every logged-on session of the project,
    // the sender's included.
    virtual void HandleChangeNotifications(int32_t databaseId, const CChangeNotificationList& list) = 0;
    virtual void HandleChangeNotification(int32_t databaseId, const CChangeNotification& notification) = 0;
};

// The user whose request the calling thread serves, for the saves that
// name their saver with the records' change stamps (a road that holds no
// lock of the record it changes): set by the session for each request, 0
// (nobody known) elsewhere. Per thread.
class CCacheSaverScope {
public:
    explicit CCacheSaverScope(int32_t userId);
    ~CCacheSaverScope();
    CCacheSaverScope(const CCacheSaverScope&) = delete;
    CCacheSaverScope& operator=(const CCacheSaverScope&) = delete;
    static int32_t Current();

private:
    int32_t m_before;
};

// The link every cache uses; none (the default) drops notifications and
// answers every session look-up as busy, so no lock is ever swept away.
// The link must outlive its use.
void SetCacheSessionLink(CCacheSessionLink* link);
CCacheSessionLink* GetCacheSessionLink();

// Change kinds the cache sends.
enum : int16_t {
    kChangeAdded = 1,
    kChangeChanged = 2,
    kChangeDeleted = 3,
    kChangeCustomerKind = 4,
    kChangeUserStatistics = 5,
    kChangeLockReleased = 6,
    kChangeNewAssignment = 7,
    kChangeReadAllDefects = 8,
    kChangeVersionSorting = 9,
};

// The sub-folder of a project folder that holds attachment archive files.
inline constexpr const char* kAttachmentFolder = "Attach/";
// The sub-folder of the program and project folders that holds style sheets.
inline constexpr const char* kStyleSheetFolder = "StyleSheets/";

// Replays the transaction log at logPath (the previous run's log of a
// database folder) onto that folder's tables; the outcome is logged with the
// database text. True when the folder was repaired.
bool FixNorvaneDatabase(const char* databaseText, const char* logPath);

class CNorvaneDbCache : public CNVLockableCache {
public:
    explicit CNorvaneDbCache(ax::platform::Clock* clock = nullptr);
    ~CNorvaneDbCache() override;
    CNorvaneDbCache(const CNorvaneDbCache&) = delete;
    CNorvaneDbCache& operator=(const CNorvaneDbCache&) = delete;

    // Whole-list types set the record id to 1 and 'cust' becomes 'user';
    // false for a code that is no lock type.
    static bool ValidateLockRecordType(int32_t& recordKind, int32_t& recordId);

    // --- record locks
    // The record locks have a mutex of their own, taken last and held for
    // the change alone: claiming and releasing a record never waits for the
    // cache's readers or writers, and callers may hold a cache lock or none.
    //
    // Claims the record (or the whole list, or the whole group of 'wflw' and
    // 'fldr' with record id 1) for the session. False when the type is
    // invalid or another lock conflicts; holder
    // (when given) then receives a new copy of the conflicting lock, which the
    // caller deletes. A session asking again for its own lock is refused too.
    bool ObtainRecordLock(int32_t recordId, int32_t recordKind, int32_t userId, int32_t sessionId,
                          CRecordLock** holder);
    // Removes the session's lock (or group of locks) and notifies kind 6;
    // nothing for record id -1.
    void ReleaseRecordLock(int32_t recordId, int32_t recordKind, int32_t sessionId);
    // Removes every lock of the session, one notification (kind 6) each.
    void ReleaseSessionRecordLocks(int32_t sessionId);
    // True when any session holds the lock; holder gets a new copy.
    bool GetRecordLock(int32_t recordId, int32_t recordKind, CRecordLock** holder);
    bool IsRecordUnlocked(int32_t recordId, int32_t recordKind);
    // Whether the session holds the lock.
    bool IsRecordLockHeld(int32_t recordId, int32_t recordKind, int32_t sessionId);
    // The same, named for callers that hold a cache lock; record id -1 (a
    // record not stored yet) counts as held.
    bool IsRecordLockHeldWithoutCacheLock(int32_t recordId, int32_t recordKind, int32_t sessionId);
    // Removes the session's lock or group, without a notification.
    void RemoveRecordLocks(int32_t recordId, int32_t recordKind, int32_t sessionId);
    // The maintenance sweep: removes, without notifications, every lock of a
    // session the session manager no longer knows. A session it cannot
    // answer for (busy) keeps its locks until the next sweep.
    void CleanUpRecordLocks();
    // The number of record locks (for status reports).
    int32_t CountRecordLocks();

    // --- change stamps of the stored records editors copy and save back,
    // keyed as their locks are (record id 1 and the list's code for a whole
    // list): the stamp, who saved it, when.
    CChangeStamps::Entry GetChangeStamp(int32_t recordKind, int32_t recordId = 1) {
        return m_changeStamps.Get(recordKind, recordId);
    }
    // The stamp the session's editor read of the record it holds the lock
    // of: the record's stamp when the lock was granted, unless the editor
    // said which stamp it read (NoteStampRead). It goes with the lock. 0
    // when the session holds no lock on the record.
    int32_t StampReadBy(int32_t recordId, int32_t recordKind, int32_t sessionId);
    // The stamp the session's editor says it read (0 changes nothing);
    // nothing when the session holds no lock on the record.
    void NoteStampRead(int32_t recordId, int32_t recordKind, int32_t sessionId, int32_t stamp);
    // Called in the middle of every write of the stamps' file (tests stop a
    // process there); set before the cache is shared between threads.
    void SetOnChangeStampsWriting(std::function<void()> hook) {
        m_changeStamps.m_onTemporaryWritten = std::move(hook);
    }

    // --- who saved a record last and when, for the records that do not name
    // their editor themselves (persons, groups, test configurations, tasks,
    // filters, reports), keyed as their locks are ('cust' reads as 'user').
    // Kept in memory since the server started: an editor whose copy is
    // older is told who replaced it.
    struct LastSave {
        int32_t userId = 0;  // 0: not saved since the server started
        std::time_t when = 0;
    };
    // Called under the write lock just before the session's lock on the
    // stored record goes: the saver is the user of that lock (none without it).
    void NoteSave(int32_t recordId, int32_t recordKind, int32_t sessionId);
    LastSave LastSaveOf(int32_t recordKind, int32_t recordId);

    // --- notifications (send only while holding no cache lock)
    void SendOutChangeNotifications(const CChangeNotificationList& list);
    void SendOutChangeNotification(const CChangeNotification& notification);

    // --- whole-database lock (while it exists other users cannot log on)
    void SetDatabaseLockRecord(int32_t sessionId, int32_t userId);
    // 0 when there is no such lock.
    int32_t GetDatabaseLockOwner() const;
    int32_t GetDatabaseLockSession() const;
    void ReleaseDatabaseLockRecord();
    void ReleaseDatabaseLockRecordForSession(int32_t sessionId);

    // --- attachment archive files
    // The project folder, the attachment folder, then the name.
    std::string MakeAttachmentFilePath(const std::string& fileName) const;
    // The next free "%08lu.dat" name of the attachment folder (the number
    // advances past names already taken); false, logged, once the numbers
    // are used up.
    bool MakeNewAttachmentFileName(std::string& fileName);
    void SetNextAttachmentNumber(uint32_t number) { m_nextAttachmentNumber = number; }
    uint32_t GetNextAttachmentNumber() const { return m_nextAttachmentNumber; }

    // --- log calls: the project folder is the database text; a user id
    // other than -1 adds that user's name.
    void LogForDatabase(int32_t kind, const std::string& text, int32_t errorNumber, int32_t userId);
    void LogForDatabaseWithReason(int32_t kind, const std::string& text, const std::string& reason,
                                  int32_t errorNumber);
    // The user's full name; empty in the base.
    virtual std::string GetUserNameById(int32_t userId);

    int32_t GetDatabaseId() const { return m_databaseId; }
    const std::string& GetDirectory() const { return m_directory; }
    bool IsInitialized() const { return m_initialized; }

    // --- lists shared by every project kind (read under a read lock)
    CReportList& GetReports() { return m_reports; }
    CAXFieldDefinitionList& GetFieldDefinitions() { return m_fieldDefinitions; }
    CRelationalFieldRecordList& GetFieldRelationships() { return m_relationships; }
    CEmailTemplateList& GetEmailTemplates() { return m_emailTemplates; }
    CFieldDisplayNameList& GetFieldDisplayNames() { return m_displayNames; }
    // 1 detail, 2 distribution, 3 list, 4 trend; none for another type.
    CStyleSheetList* GetStyleSheets(int32_t reportType);

    // The server program's folder (with its trailing "/"), whose style sheet
    // folder joins the project's; empty for none.
    void SetProgramFolder(const std::string& folder) { m_programFolder = folder; }
    // Fills the four style sheet lists from the "*.xslt" files of the kind
    // folders ("Detail", "Trend", "Distribution", "List") below the program's
    // style sheet folder and then below folder's; a name found in both is the
    // project's. Callers hold the write lock. False (logged) when a folder
    // could not be read.
    bool ReadStyleSheets(const std::string& folder);

protected:
    // Where the project lives; set by the initialisation.
    void SetProject(int32_t databaseId, const std::string& directory);
    // Whether a session holds a lock that keeps the record from being
    // changed (the field definitions count as one record with their parts).
    // Takes the record-lock list's mutex: other sessions add and remove
    // locks under read locks.
    bool IsLockedBySession(int32_t recordId, int32_t recordKind) const;
    // The same, for callers holding m_recordLocksMutex.
    CRecordLock* FindConflict(int32_t recordId, int32_t recordKind) const;
    bool AppendLock(int32_t recordId, int32_t recordKind, int32_t userId, int32_t sessionId);
    // The user of the session's lock on the record (0: none), the record
    // keyed as a lock is.
    int32_t SessionLockUser(int32_t recordId, int32_t recordKind, int32_t sessionId);
    // The same for callers that hold m_recordLocksMutex and pass the lock's kind and id.
    int32_t SessionLockUserLocked(int32_t recordId, int32_t recordKind, int32_t sessionId) const;

    std::atomic<bool> m_initialized{false};
    int32_t m_databaseId = -1;
    // With its trailing "/".
    std::string m_directory;
    std::atomic<uint32_t> m_nextAttachmentNumber{1};
    std::string m_programFolder;
    CReportList m_reports;
    CAXFieldDefinitionList m_fieldDefinitions;
    CRelationalFieldRecordList m_relationships;
    CEmailTemplateList m_emailTemplates;
    CFieldDisplayNameList m_displayNames;
    CDetailStyleSheetList m_detailSheets;
    CTrendStyleSheetList m_trendSheets;
    CDistribStyleSheetList m_distribSheets;
    CListStyleSheetList m_listSheets;
    // Guarded by m_recordLocksMutex.
    CRecordLockList m_recordLocks;
    mutable std::mutex m_recordLocksMutex;
    CChangeStamps m_changeStamps;
    // Guarded by m_recordLocksMutex; see NoteSave.
    std::map<std::pair<int32_t, int32_t>, LastSave> m_lastSaves;
    // Guarded by m_recordLocksMutex; see StampReadBy. (session, kind, id) -> stamp.
    std::map<std::tuple<int32_t, int32_t, int32_t>, int32_t> m_stampsRead;
    // The entries of m_stampsRead of the session (every one: kind 0), for
    // callers holding m_recordLocksMutex.
    void ForgetStampsReadLocked(int32_t sessionId, int32_t recordKind = 0, int32_t recordId = 0);

private:
    mutable std::mutex m_databaseLockMutex;
    std::unique_ptr<CRecordLock> m_databaseLock;
};
