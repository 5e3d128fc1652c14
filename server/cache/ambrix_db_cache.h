// The defect tracker's project cache: the record lists every session reads
// while it holds a read lock (defects, users and customers, groups, filters,
// test configurations, the directory's global users), the finds by name that
// imports and web forms use, the linking of project users to global users,
// and the defect saves with their change history, auto-assignment,
// notification mail, renumbering and merging. Safe for concurrent use: each
// find takes a read lock, each change the write lock; callers that read the
// lists directly hold a read lock.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "foundation/values/ax_string.h"
#include "model/attachment.h"
#include "model/defect.h"
#include "model/defect_workflow.h"
#include "model/field_item_name.h"
#include "model/filter_list.h"
#include "model/group.h"
#include "model/lookup.h"
#include "model/project_options.h"
#include "model/report.h"
#include "model/rule_manager.h"
#include "model/scc_file.h"
#include "model/task.h"
#include "model/test_config.h"
#include "model/user.h"
#include "server/cache/db_cache.h"
#include "server/cache/email_notification.h"
#include "server/db/project/project_database.h"

class CActionOnDefList;
class CAXMailMessage;
class CAXMailMessageList;
class CRecordForm;
class CRenumberList;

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

// The lock codes that key the stamped records (change_stamps.h): with
// record id 1, except a group's and a user's own id, and 0 for the
// project's notification rules.
namespace stamped {
inline constexpr int32_t kOptions = AXFourCC("dbop");
inline constexpr int32_t kSccSettings = AXFourCC("scpp");
inline constexpr int32_t kCustomFields = AXFourCC("cudf");
inline constexpr int32_t kFieldDefaults = AXFourCC("fldd");
inline constexpr int32_t kRelationships = AXFourCC("fldr");
inline constexpr int32_t kWorkflow = AXFourCC("wflw");
inline constexpr int32_t kNotifyRules = AXFourCC("ntfy");
inline constexpr int32_t kAutoAssignRules = AXFourCC("aass");
inline constexpr int32_t kTemplates = AXFourCC("etmp");
inline constexpr int32_t kGroup = AXFourCC("ugrp");
inline constexpr int32_t kUser = AXFourCC("user");
}  // namespace stamped

// Results of the cache's saves and deletes (the request handlers turn them
// into response statuses and texts).
enum : int32_t {
    kCacheSaveDone = 0,
    // A cache lock not had in time (logged by the lock), the record flagged
    // deleted or unknown, a failed database write, an exception.
    kCacheSaveFailed = 1,
    // Another session (or this one) holds the record's lock.
    kCacheSaveRecordLocked = 2,
    // The saving session does not hold the record's lock.
    kCacheSaveLockNotHeld = 4,
    kCacheSaveLoginInUse = 5,
    kCacheSaveNameInUse = 6,
    kCacheSaveNameEmpty = 7,
    // Renumbering: the new numbers collide and collisions were not allowed.
    kCacheSaveNumbersCollide = 8,
    // Merging: a merged-in defect has a value the target cannot take over.
    kCacheSaveMergeConflict = 9,
    kCacheSaveNamePairInUse = 11,
    // Numbers that would leave the positive 32-bit range.
    kCacheSaveNumbersOutOfRange = 12,
    // A new defect that keeps its own number, which another defect holds.
    kCacheSaveNumberInUse = 15,
    // Renumbering: a first number below 1.
    kCacheSaveNumberTooLow = 16,
    // The database could not store the change: a write or the sync of its
    // log failed (the server's log names the cause) ...
    kCacheSaveNotStored = 20,
    // ... because the disk (or the file's room on it) is full.
    kCacheSaveDiskFull = 21,
    // The stamp the saving editor read is no longer the record's: another
    // save came between (GetChangeStamp names who and when). Nothing stored.
    kCacheSaveStale = 22,
};

// The sentence a user reads for a save that the server could not store
// (kCacheSaveFailed, kCacheSaveNotStored, kCacheSaveDiskFull): that the
// change was not stored, why, and that the server's log names the cause.
// Null for every other result.
const char* NotStoredText(int32_t result);

// Creation methods of new defects (a defect's m_addLocation).
enum : int16_t {
    kCreatedByClient = 1,
    kCreatedByPardell = 2,
    kCreatedByFennick = 3,
    kCreatedByMailImport = 4,
    kCreatedByTextImport = 5,
    kCreatedByDuplication = 6,
    kCreatedByXmlImport = 7,
    kCreatedBySoap = 8,
    kCreatedBySourceControl = 9,
};

// Status values of ValidateUserRecordForSave.
enum : int32_t {
    kUserSaveValid = 0,
    kUserSaveFailed = 1,
    kUserSaveLoginInUse = 5,
    kUserSaveNameEmpty = 7,
    kUserSaveNamePairInUse = 11,
};

// Provisional ids lie far below every id a record holds: an imported
// defect names what it brings by them until its save puts the stored ids in.
inline constexpr int32_t kFirstProvisionalImportId = -1000000;

// One imported defect (a text-import line, a defect of an XML data file, a
// mail, a bug-reporter file, a web bug report) with what it brings that the
// project does not have yet: list values, custom pop-up items, persons
// (users or customers) and test configurations, each named in the defect by
// its provisional id. SaveImportedDefectLine stores it as one change.
struct CImportedDefectLine {
    struct Value {
        int32_t listCode;  // the pick list; 0 for a custom field's list
        int32_t fieldKey;  // the custom field (as AddCustomFieldItem takes it)
        CAXString name;
        int32_t provisionalId;
    };
    struct Person {
        std::unique_ptr<CUser> user;  // new (record id -1)
        int32_t provisionalId;
        bool Made() const { return user != nullptr; }
    };
    struct Config {
        std::unique_ptr<CSystem> config;  // new (record id -1)
        int32_t provisionalId;
        bool Made() const { return config != nullptr; }
    };
    std::vector<Value> values;
    std::vector<Person> people;
    std::vector<Config> configs;
    std::unique_ptr<CDefect> defect;  // new (record id -1)
    // The custom fields (definition ids) of the defect and of its events
    // whose values may be a new item's provisional id; a value of any other
    // field is never taken for one (a number field may hold such a number).
    std::set<int32_t> pendingValueFields;
    // Out, once stored: the stored id of each provisional id stored.
    std::map<int32_t, int32_t> storedIds;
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
    // worked, with the archived file's size and the time now as its dates
    // where they are not set; the path is emptied either way. True when copied.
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
    // The project's options: a Database Options save rewrites them under a
    // write lock, so they are read under a cache lock like the lists (a read
    // beside record writes is enough for every option but the next number,
    // which saves change under their record write).
    CAXDbOptions& GetOptions() { return m_options; }
    // Calls read with the options under a read beside record writes, or
    // under the read lock this thread holds already (a handler's, the
    // session's); false (read not called) when no lock could be had. For a
    // caller that holds no lock of the cache's, or may not.
    bool ReadOptions(const std::function<void(const CAXDbOptions&)>& read);
    CNotifyRulesManager& GetNotifyRules() { return m_notifyRules; }
    CAutoAssignRulesManager& GetAutoAssignRules() { return m_autoAssignRules; }
    CDefectWorkflow& GetWorkflow() { return m_workflow; }
    // Shares the cache's lists; copies nothing.
    CAXLookup& GetLookup() { return m_lookup; }
    // The counter as it stands (under a cache lock, or with no other thread at work).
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

    // =====================================================================
    // Defect saves (defect_saves.cpp). Every save below that succeeds has
    // written its change to the project database and committed it (flushed
    // when the server flushes after writes) before it touches the cached
    // lists; a save that fails leaves the cache as it was, queues no mail and
    // sends no change notification. Change notifications go to every session
    // of the project (the saving one included) after every cache lock is
    // released. Lock time-outs are logged by the lock ("Unable to obtain a
    // CNVDbCacheLock ... cache lock.") and answered with kCacheSaveFailed.
    // =====================================================================
    // Adds (record id -1) or changes a defect. The caller keeps the defect
    // it passes (its state and assignees are recomputed from the workflow);
    // the cache stores a copy with its change history, after
    // auto-assignment by the state's rules (except for new defects of
    // creation methods 5, 6 and 7). Locks: the writers' turn and the database
    // lock while it prepares and writes its transaction, whose commit only
    // queues its unit in the log (saves that wait for the turn meanwhile are
    // written in the same turn, by the thread that holds it); none while it
    // waits for the log sync, which it shares with every save queued meanwhile
    // (group commit); then, in the order the saves queued, a record write and
    // the database lock for the list update and a read lock while it works
    // out mail (shared by the saves whose syncs have ended by then). Its mail
    // is queued and its change notices go out after it is answered, before
    // those of any save queued after it. Nothing is changed in the cache and
    // nobody is told before the sync: a save whose sync fails changes nothing
    // (the engine takes its rows back) and fails.
    // Results: 0 saved (recordId set); 1 (kCacheSaveFailed) the defect is flagged
    // deleted, a lock could not be had, the preparation or the database
    // write failed (nothing changed); 4 (kCacheSaveLockNotHeld) an existing
    // defect whose record lock the session does not hold. On success the
    // session's record lock on the defect is released, ('dfct', id, 1 or 2)
    // is sent with kind 5 for every user whose statistics changed and kind 7
    // ('user', id) for every new assignee, and the notification mail of the
    // rules and fixed recipients is queued (not for new defects of creation
    // methods 5 and 7, and only while mail is enabled).
    int32_t SaveDefect(const CDefect& defect, int32_t userId, int32_t sessionId, int32_t& recordId);
    // The result of a save whose database write failed, by what the failure
    // said of the files: kCacheSaveDiskFull, kCacheSaveNotStored, or
    // kCacheSaveFailed when the files were not the cause. The first form
    // reads the database's last error (in the writers' turn, under the
    // database lock, right after the failed write).
    int32_t FailedWriteResult();
    // Where the rule of the change stamps (change_stamps.h) lives: every
    // save of a stamped record, by its editor or by any other road, writes
    // through here, under the write and database locks. edited: the record
    // (keyed as its lock is) whose editor the session is; kind 0 for a road
    // that edits no copy of its own. kCacheSaveStale when the stamp the
    // session's editor read (StampReadBy) is no longer edited's. Otherwise
    // write(alsoChanged) runs in one transaction of the database with the
    // new stamps of edited and of every record write adds to alsoChanged
    // (what else it changed), named for the user of the session's lock on
    // edited (else saverId, else the user the thread serves):
    // kCacheSaveDone when all of it is stored; else the failure's result
    // (FailedWriteResult, kCacheSaveDiskFull or kCacheSaveNotStored when the
    // stamps could not be written), nothing of it stored, no stamp changed.
    int32_t WriteStamped(const CChangeStamps::Key& edited, int32_t sessionId,
                         const std::function<bool(std::vector<CChangeStamps::Key>&)>& write, int32_t saverId = 0);
    // Called by WriteStamped once a save's stamps wait in their file, before
    // the transaction that stores the record commits (tests stop a process
    // there); set before the cache is shared between threads.
    std::function<void()> m_onChangeStampsWaiting;
    static int32_t StorageFailureResult(CCbDbConnection::StorageFailure failure);
    // Called on a saving thread once its defect save is in the log and the
    // writer's turn is let go, before the log sync (tests stand other writers
    // there); set before the cache is shared between threads.
    std::function<void()> m_onDefectSaveWritten;
    // Intention and write locks waiting in HoldBackSaves now, and saves
    // waiting to be written (for tests).
    int32_t CountWritersHoldingBackSaves();
    int32_t CountSavesWaitingToBeWritten();
    // An imported defect stored whole or not at all, the one way every import
    // stores a defect that brings what the project lacks (a refused record
    // adds nothing): of its new values, persons and test configurations
    // those that the defect names (by provisional id: entered, found and
    // created by, pick lists, reported by, events, assignees, notify list,
    // the custom fields of pendingValueFields; a version by its text) are
    // written with the defect in one transaction of the engine, and reach
    // the cache (and the sessions) only once it is committed, also across a
    // kill and a failing disk; the others are dropped. The cache's lists
    // take the new values in place (no list is read again). The session
    // must hold the record locks of the lists it adds to (else 4); a person
    // the users' rules refuse gives their code, a test configuration whose
    // name is in use 6; numbering as SaveDefect (12 out of range, 15 a kept
    // number in use); auto-assignment and notification mail as SaveDefect
    // for the defect's creation method; a failed write kCacheSaveNotStored
    // or kCacheSaveDiskFull (or 1), nothing stored then. userId may be a
    // provisional id (a web report's new reporter). recordId gets the
    // defect's record id.
    int32_t SaveImportedDefectLine(CImportedDefectLine& line, int32_t userId, int32_t sessionId,
                                   int32_t& recordId);
    // Called in SaveImportedDefectLine once the additions are written in its
    // transaction, before the defect is (tests stop the process there); set
    // before the cache is shared between threads.
    std::function<void()> m_onImportedAdditionsWritten;
    // The steps of SaveDefect on its copy, for callers holding the intention
    // lock: 0 done, 1 failed (logged "Preparing to add a defect failed. ...").
    int32_t PrepareDefectForAdd(CDefect& defect, int32_t userId);
    // A new defect's numbering (whether the database numbers it:
    // assignNumber), its creator and PrepareDefectForAdd, in the writers'
    // turn: 0, 12 for a number out of range or none left, 15 for a number it
    // keeps that another defect holds (stored or on its way into the cache),
    // 1 failed.
    int32_t PrepareNewDefect(CDefect& copy, int32_t userId, bool& assignNumber);
    // Finds the stored version (none: 1), keeps its number, flags what the
    // copy lacks as deleted, carries the stored history over and adds the
    // entries of this change; eventsChanged tells whether an event is new,
    // deleted or changed.
    int32_t PrepareDefectForUpdate(CDefect& defect, CDefect*& cached, int32_t& position, bool& eventsChanged,
                                   int32_t userId);
    // Deletes a defect with everything that hangs on it. Locks: write and
    // database. 0 deleted ('dfct', id, 3 sent, kind 5 for users whose
    // statistics changed, the deletion logged as information); 1 record id
    // -1, unknown, a lock not had or the database delete failed; 2
    // (kCacheSaveRecordLocked) a session holds the defect's record lock.
    int32_t DeleteDefect(int32_t recordId, int32_t userId);
    // History deletion, every entry (upTo null) or those dated up to upTo's
    // day: of one defect, of every closed defect (defect by defect: a
    // failure keeps the ones done), of every defect. Locks: write and
    // database. 0 done, ('dfct', id, 2) sent per defect changed (('dfct', -1,
    // 2) once for every defect); 1 a lock not had, an unknown defect or the
    // database failed (the cache keeps the entries the files keep).
    int32_t DeleteDefectHistory(int32_t recordId, const CNVBaseDateTime* upTo);
    int32_t DeleteClosedDefectsHistory(const CNVBaseDateTime* upTo);
    int32_t DeleteAllDefectHistory(const CNVBaseDateTime* upTo);
    // The next sequence number; the counter and the option "Next sequence
    // number" move on (written through the project database, under the
    // write lock: the caller holds no cache lock). -1 when a lock was not
    // had or the option could not be written (the counter stays).
    int32_t AllocateNextSequenceNumber();
    // Gives back a number whose record was not saved, when it is still the
    // last one handed out (the counter and the option move back); false
    // otherwise or when the option could not be written.
    bool ReturnSequenceNumber(int32_t number);
    // Stores the user's last log-out under the write and database locks and
    // sends ('user' or 'cust', id, 5). 0 done, 1 a lock not had, the user
    // unknown or the database failed.
    int32_t SetUserLastLogoutTime(int32_t userId, const CNVBaseDateTime& when);
    // A log-off's time, kept aside at once without any cache lock, so that a
    // log-off neither waits for readers nor keeps them out. The later of two
    // times of one user stays.
    void RecordUserLogoutTime(int32_t userId, const CNVBaseDateTime& when);
    // A log-on's time, kept aside at once under the log-off times' mutex
    // alone (no cache lock): the log-on of a burst neither waits for
    // readers nor keeps them out. The next flush writes it to the files
    // (the later of it and the user's log-off kept aside, so that "last
    // logged in" after a restart is this log-on, not "Never") and into the
    // user's statistics; until then GetUserLastLoggedIn shows it. The
    // cached user's last log-out, which the list's new and changed marks
    // compare with, stays the log-off's.
    void RecordUserLogonTime(int32_t userId, const CNVBaseDateTime& when);
    // "Last logged in" of a user: the later of the time the statistics show
    // (shown) and the log-on and log-off times kept aside for him, flushed
    // or not. A user who is on shows his log-on until a log-off follows it.
    CNVDateTime GetUserLastLoggedIn(int32_t userId, const CNVDateTime& shown);
    // The user's last log-out: a time kept aside (flushed or not), else the
    // cached user's as loaded. Callers hold a read lock, a snapshot read
    // will do: the cached user's time changes only under the log-off
    // times' mutex, which this takes.
    CNVDateTime GetUserLastLogoutTime(const CUser& user);
    // Writes the times kept aside (log-offs and log-ons) to the project
    // database in one transaction (under the database lock alone), then sets
    // them in the cached users (a log-off's as the last log-out) and their
    // statistics' "last logged in" under one record write lock, and sends
    // ('user' or 'cust', id, 5) for each: it waits for the readers of the
    // moment, not for a list still being sent, and holds no save back. The project's
    // maintenance thread calls it on every pass; closing the cache writes
    // what is left. True when nothing waits any more; false (logged by the
    // database or the lock) keeps the times for the next call. Times of
    // users no longer cached are dropped.
    bool FlushUserLogoutTimes();
    // How many log-off times wait for the flush.
    size_t CountWaitingLogoutTimes();

    // --- the attachment folder
    // An uploaded file waits this long for the save that refers to it.
    static constexpr int64_t kUnreferencedAttachmentGraceSeconds = 24 * 3600;
    // Removes the files of the attachment folder that no record of the cache
    // refers to and that were last written at least minAgeSeconds ago (by the
    // cache's wall clock); only names this server gives archive files (eight
    // digits and ".dat") are touched. 0 at the project's start, when no
    // session can hold an unsaved attachment; the grace period afterwards (a
    // save that refers to a file older than that, which the sweep took, finds
    // it gone). Logs what it removed; the count, or -1 without a read lock.
    int32_t RemoveUnreferencedAttachmentFiles(int64_t minAgeSeconds);

    class DefectSnapshot;

    // --- orders of the whole defect list that sessions share
    // What a sort of the defect list depends on: the sort settings and the
    // parts of a session's lookup that comparisons read.
    struct DefectOrderKey {
        int32_t primaryField = 0;
        int32_t secondaryField = -1;
        int16_t primaryDirection = 0;
        int16_t secondaryDirection = 0;
        int16_t nameOrder = 0;
        int16_t timeZoneMode = 0;
        int32_t timeOffset = 0;
        uint8_t showAssigneesWithState = 0;
        uint8_t naturalVersionOrder = 0;
        bool operator==(const DefectOrderKey&) const = default;
    };
    // One order of every cached defect: the defects (valid while the read
    // or snapshot they were taken under lasts) and their record ids in the
    // same order, which a session may keep from one page to the next.
    struct DefectOrder {
        std::vector<CDefect*> defects;
        std::shared_ptr<const std::vector<int32_t>> ids;
    };
    // Every cached defect in the order that a list given its sort settings
    // by configure compares them in, shared by every caller with an equal
    // key while the cache stays as it was. After record writes (saves of
    // defects) the kept order is brought up to date by moving the defects
    // they changed (a sort of those alone and a search of each one's place),
    // never by sorting the whole project again; after any other write it is
    // sorted anew. The comparison must be a total order, so that each caller
    // would have sorted alike, and read nothing but the defects, the key and
    // what only writes other than record writes change. Callers hold a read
    // lock while they use the defects; or they give the snapshot they read
    // under a snapshot read, and the order holds its defects in the state of
    // that snapshot.
    std::shared_ptr<const DefectOrder>
    GetSharedDefectOrder(const DefectOrderKey& key, const std::function<void(CDefectList&)>& configure,
                         const DefectSnapshot* snapshot = nullptr);
    // Whole sorts of the defects made for shared orders so far (tests and benchmarks).
    uint64_t CountDefectOrderSorts() const { return m_defectOrderSorts.load(); }

    // --- what each record write changed
    // Called under a record write lock before it ends, by each record write:
    // the record ids of the defects it added or replaced (none for one that
    // changed no defect). A write without such a note may have changed
    // anything: what was computed before it is computed anew.
    void NoteRecordWrite(std::vector<int32_t> changedDefects);

    // --- the defects as long list readers see them
    // The cached defects in the list's order at one moment. A reader takes it
    // under its read lock and turns that lock into a snapshot read
    // (CNVDbCacheLock::ConvertReadLockToSnapshotRead), so that defect saves
    // need not wait for it. Its defects stay allocated while any reader holds
    // it: a defect a save replaces is freed with the snapshot that was
    // current at that save, and each snapshot keeps the next one alive.
    // Every other write waits for the snapshot readers.
    class DefectSnapshot {
    public:
        DefectSnapshot() = default;
        DefectSnapshot(const DefectSnapshot&) = delete;
        DefectSnapshot& operator=(const DefectSnapshot&) = delete;
        ~DefectSnapshot();
        const std::vector<CDefect*>& Defects() const { return m_defects; }
        // As the cache's lists count: 1 to GetCount().
        int32_t GetCount() const { return static_cast<int32_t>(m_defects.size()); }
        CDefect* GetItem(int32_t index) const { return m_defects[static_cast<size_t>(index - 1)]; }
        // The defect of the record id; none when the snapshot holds none.
        CDefect* FindById(int32_t recordId) const;
        // The record ids of Defects() in their order, made once and shared
        // by every caller (lists of the whole snapshot compare by them).
        std::shared_ptr<const std::vector<int32_t>> Ids() const;

    private:
        friend class CAmbrixDbCache;
        std::vector<CDefect*> m_defects;
        bool m_byRecordId = false;
        uint64_t m_writesEnded = 0;
        // The count of writes ended up to which its defects are the cache's
        // (record writes that changed no defect leave it current); kept
        // under the cache's snapshot mutex.
        uint64_t m_currentThrough = 0;
        mutable std::once_flag m_idsMade;
        mutable std::shared_ptr<const std::vector<int32_t>> m_ids;
        std::mutex m_replacedMutex;
        std::vector<std::unique_ptr<CDefect>> m_replaced;
        // Set by the cache while it holds this snapshot, taken by the
        // release of an older one on another thread.
        std::mutex m_newerMutex;
        std::shared_ptr<DefectSnapshot> m_newer;
    };
    // The snapshot published since the last write ended, else a new one:
    // after record writes alone the last one with the defects they changed
    // put in (the last one itself when they changed none, so that what
    // readers share with it stays shared), else a copy of the cache's list.
    // Callers hold a read lock.
    std::shared_ptr<const DefectSnapshot> GetDefectSnapshot();

    // --- user statistics (callers hold the write lock)
    // Every user's counts from the cached defects (at load); the last
    // log-out stays.
    void ComputeAllUserStatistics();
    void UpdateUserStatisticsForNewDefect(const CDefect& defect, CChangeNotificationList& notifications);
    void UpdateUserStatisticsForDeletedDefect(const CDefect& defect, CChangeNotificationList& notifications);
    void UpdateUserStatisticsForChangedDefect(const CDefect& before, const CDefect& after,
                                              CChangeNotificationList& notifications);

    // --- auto-assignment (auto_assign.cpp); callers hold the intention lock
    // When the defect is open and has no assignee, applies the first rule of
    // the state a new event (or a new defect) moves it into: adds an
    // assignment event by user -2 with the rule's users.
    void AutoAssign(CDefect& defect, int32_t userId);
    void AutoAssignForState(CDefect& defect, int32_t stateId, int32_t userId, bool& found, CAdvDynamicArray& userIds,
                            int32_t& eventId, CAXString& ruleName);
    bool IsAutoAssignEventUsable(const CAutoAssignRule& rule);
    void ResolveAutoAssignTargets(const CDefect& defect, const CAutoAssignRule& rule, int32_t userId,
                                  CAdvDynamicArray& userIds);
    // Only existing users that are not deleted and are active, each once.
    bool AddUserToAutoAssignRuleAssignedUsersList(CAdvDynamicArray& userIds, int32_t userId);
    void AddAutoAssignEvent(CDefect& defect, int32_t eventId, const CAdvDynamicArray& userIds,
                            const CAXString& ruleName);

    // --- notification mail (notification_mail.cpp); callers hold a read lock
    // The project option "Enable sending of mail" is on and the server sends mail.
    bool IsMailEnabled();
    // Adds (user, template) for every rule of the users' own rule sets and of
    // the project's that the actions trigger and the defect passes; the
    // number of entries added.
    int32_t GetRulesBasedNotifications(CEmailNotificationList& recipients, const CActionOnDefList& actions,
                                       int32_t changingUserId, const CDefect& defect);
    // The close notification, the notification list and the
    // acknowledgements of imported defects (previous: the stored version,
    // none for a new defect).
    void GetNonRulesBasedNotifications(CEmailNotificationList& recipients, const CDefect& defect,
                                       const CDefect* previous);
    // The notification mail of a defect's save, built while the lists cannot
    // change: stored as it is now, replaced the version before (null for a
    // new defect), newAssignees those the save assigned. None while mail is
    // off and for a new defect of a text or XML import.
    std::unique_ptr<CAXMailMessageList> BuildDefectSaveMail(const CDefect& stored, const CDefect* replaced,
                                                            bool eventsChanged,
                                                            const CAdvDynamicArray& newAssignees,
                                                            int32_t userId);
    // One message per template of the recipients, appended to out; the count.
    int32_t BuildMailMessages(CEmailNotificationList& recipients, CAXMailMessageList& out, const CDefect* defect,
                              int32_t changingUserId, const CAXString& changeText);
    // None when the template is unknown or has no recipient with an address.
    // The subject (a mail header) keeps no line break; in an HTML template
    // every text taken from records is HTML-escaped.
    std::unique_ptr<CAXMailMessage> BuildNotificationMailMessage(CEmailNotificationList& recipients,
                                                                 int32_t templateId, int32_t changingUserId,
                                                                 const CDefect* defect, const CAXString& changeText);
    // Expands the template text for the defect (none: the record tokens stay)
    // and replaces "%PRNM%", "%FILE%" and the label tokens.
    void FillTemplateForDefect(CRecordForm& form, const CDefect* defect, const CAXString& templateText, bool html);
    // Free text from a user to users: 0 queued, 30 mail is not enabled, 31
    // some users could not receive it (the others' mail queued), 255 no list,
    // no sender, no recipient, no read lock or the queue failed.
    int32_t SendEmailMessageToUserList(const CAdvDynamicArray* userIds, int32_t senderId, const CAXString& subject,
                                       const CAXString& body);
    // The first live template named exactly so (no lock); false and -1 when none.
    bool FindEmailTemplateIDByName(const CAXString& name, int32_t& templateId);

    // --- renumbering, numbering and merging (defect_merge.cpp)
    // Each takes the intention lock, then the write and database locks for
    // one database transaction; mail (trigger 5, 4 or 3) is queued and
    // ('dfct', id, 2/3) sent only after the commit. Results: 0 done (also
    // when there was nothing to do); 1 a lock not had, a list not made or the
    // database failed (nothing changed); 8 (renumber) the new numbers collide
    // and collisions were not allowed; 12 the numbers would leave the
    // positive 32-bit range; 16 (renumber) a first number below 1.
    int32_t RenumberDefects(const CAdvDynamicArray& recordIds, int32_t firstNumber, bool failOnCollision,
                            int32_t userId);
    int32_t AssignDefectNumbers(const CAdvDynamicArray& recordIds, int32_t userId);
    // Merges the defects into the one that ranks first (numbered before
    // unnumbered, lower number, lower record id): targetId gets its id.
    // Results as above, and 2 (kCacheSaveRecordLocked) a session holds the record lock
    // of one of them, 9 (kCacheSaveMergeConflict) a merged-in defect has a value
    // the target cannot take over: then nothing is merged or deleted.
    int32_t MergeDefects(const CAdvDynamicArray& recordIds, int32_t userId, int32_t& targetId);
    void HandleReNumberDefectEmailNotifications(CRenumberList& renumbered, int32_t userId, const CAXString& text);
    void HandleAssignedNumberDefectEmailNotifications(const CDefect& defect, const CDefect* previous,
                                                      int32_t userId);
    void MergedDefectEmailNotification(const CDefect& defect, int32_t userId, const CAXString& text,
                                       CAXMailMessageList& messages);

    // --- saves and deletes of the records other than defects
    //
    // Every save works on a copy of the record (the caller keeps its object):
    // under the intention-to-write lock the record must not be flagged
    // deleted and the session must hold the record's lock (a new record, id
    // -1, needs none; else kCacheSaveLockNotHeld), then the copy is validated
    // against the cached version; under the write and database locks it is
    // written through the project database in one transaction, and only
    // after the commit does the copy replace the cached version (a new
    // record is inserted in record-id order), the kind's bookkeeping run and
    // the session's record lock go. The change notifications are sent once
    // every cache lock is released, and only for a save that was stored: a
    // failed save leaves the cache, the files and the sessions as they were.
    // Results: kCacheSaveDone with recordId the stored id; otherwise the
    // validation's status, or kCacheSaveFailed when a cache lock could not be
    // had (the lock logged why), the record is flagged deleted or no longer
    // cached, or the database refused (logged by the database).
    //
    // Every delete takes the write and database locks: record id -1 gives
    // kCacheSaveFailed, a record any session has locked kCacheSaveRecordLocked;
    // the database deletes the rows in one transaction of its own, so the
    // delete returns only once they are on disk (a failed delete:
    // kCacheSaveFailed, cache and files unchanged); then the cached record goes, the kind's bookkeeping runs
    // and (code, id, 3) with the kind's further notifications is sent.
    //
    // A duplicate saves a new copy of the cached record under its name
    // followed by "." and 1, 2, ... (cut to fit 32 characters), trying the
    // next number while the save answers that the name is in use (up to
    // 9999); the result is the last save's.

    // Users and customers ('user' lock). Validation as
    // ValidateUserRecordForSave. Notifications: new ('user' or 'cust', 1) and
    // ('user', 1); existing (the kind's code before the save, 2), then
    // (that code, 4) when the user became a customer or back, else ('user',
    // 2) when a field shown in user lists changed. The cached user keeps its
    // statistics; its list windows are those the files now hold: the saved
    // ones when valueSelection (the database writes them), else the cached
    // ones. A changed group moves the user between the groups' member lists.
    int32_t SaveUser(const CUser& user, int32_t sessionId, int32_t& recordId, bool valueSelection);
    // Groups ('ugrp' lock): name empty 7, used by another group 6. Members
    // listed move into the group (out of their former one), users no longer
    // listed leave it; each gets ('user' or 'cust', 2) and ('user', 2).
    // ('ugrp', 1|2), and ('ugrb', 1), or ('ugrb', 2) when the brief form changed.
    int32_t SaveUserGroup(const CUserGroup& group, int32_t sessionId, int32_t& recordId);
    // Test configurations ('scfg' lock): name empty 7, used 6; ('scfg', 1|2)
    // and ('scfb', 1), or ('scfb', 2) when the name changed.
    int32_t SaveTestConfig(const CSystem& configuration, int32_t sessionId, int32_t& recordId);
    // Filters ('dflt' lock): an unchanged name, sharing kind and owner pass;
    // name empty 7, used 6 (two private filters of different owners may share
    // a name); ('dflt', 1|2) and ('fltb', 1), or ('fltb', 2) when a field of
    // filter lists changed.
    int32_t SaveFilter(const CFilter& filter, int32_t sessionId, int32_t& recordId);
    // Reports ('rprt' lock): the filter's rules for names; ('rprt', 1|2).
    int32_t SaveReport(const CReport& report, int32_t sessionId, int32_t& recordId);
    // Tasks ('task' lock): an empty summary gives 7; ('task', 1|2).
    int32_t SaveTask(const CTask& task, int32_t sessionId, int32_t& recordId);

    // userId is the deleting user (named in the log).
    // A user or customer: its filters and reports stay without owner when
    // shared and go otherwise, its tasks go, and every defect, rule and
    // notification list forgets it as the files do; logged (information).
    // (code, 3), ('user', 3), ('ugrp', group, 2) for its group, and (code,
    // 3) for each filter, report and task that went.
    int32_t DeleteUser(int32_t recordId, int32_t userId);
    // Members lose their group (each notified); templates that offered the
    // group drop it ('etmp', -1, 2 when any did); logged; ('ugrp', 3), ('ugrb', 3).
    int32_t DeleteUserGroup(int32_t recordId, int32_t userId);
    // ('scfg', 3), ('scfb', 3).
    int32_t DeleteTestConfig(int32_t recordId, int32_t userId);
    // Rules naming the filter name none (-1) instead; ('dflt', 3), ('fltb', 3).
    int32_t DeleteFilter(int32_t recordId, int32_t userId);
    // ('task', 3).
    int32_t DeleteTask(int32_t recordId, int32_t userId);
    // ('rprt', 3).
    int32_t DeleteReport(int32_t recordId);

    // The duplicate of a user drops login name and password, and is numbered
    // in its last name, trying the next number while the names pair is in use.
    int32_t DuplicateUser(int32_t recordId, int32_t sessionId, int32_t& newId);
    int32_t DuplicateUserGroup(int32_t recordId, int32_t sessionId, int32_t& newId);
    int32_t DuplicateTestConfig(int32_t recordId, int32_t sessionId, int32_t& newId);
    int32_t DuplicateFilter(int32_t recordId, int32_t sessionId, int32_t& newId);
    int32_t DuplicateReport(int32_t recordId, int32_t sessionId, int32_t& newId);

    // Under the intention lock: a user any session has locked gives 2, an
    // unknown user 1 (logged), an unchanged flag 0. Otherwise the user is
    // saved with the new flag under the write and database locks (an
    // inactivated user leaves its group), logged (information), and
    // ('user' or 'cust', 2) and ('user', 2) are sent.
    int32_t ChangeUserActivation(int32_t userId, bool active, int32_t changerId);

    // The project options ('dbop' lock, record 1; else 4), under the write and
    // database locks, with their change stamp (WriteStamped). The options
    // given keep the cached check-in template, get-all-directories flag, fix
    // event option and fix event (the source-control settings' part) and
    // custom-field count (saved elsewhere); a next defect or sequence number
    // of 0 or less (the editor's user typed none) keeps the counter as it is.
    // Afterwards the defect table's next number follows "Next defect number"
    // (lowered no further than past the highest stored number) and the
    // option takes the table's value; the next sequence number follows its
    // option. ('dbop', -1, 2), and ('dbop', -1, 9) when the advanced version
    // sorting changed.
    int32_t SaveDbOptions(const CAXDbOptions& options, int32_t sessionId);
    // For callers holding the write lock: a changed count of custom fields on
    // the main window is stored and ('dbop', -1, 2) queued.
    void SetOptionAndNotify(int16_t count, CChangeNotificationList& notifications);

    // A copy of the user's display settings under a read lock; false (the
    // settings left as they were) when no read lock could be had or the user
    // is unknown.
    bool GetUserDisplaySettings(int32_t userId, CUserDisplaySettings& settings);
    // One list window of the user, written through and set in the cached
    // user under the write and database locks: 0 done, 1 failure.
    int32_t SaveUserDisplaySetting(int32_t userId, int32_t listKind, const CListWindowAttribute& layout);
    // The user's option values ('user' lock of settings.m_recordId; else 4):
    // written, copied into the cached user, ('user', id, 2).
    int32_t SaveUserSettings(const CUserDisplaySettings& settings, int32_t sessionId);
    // A copy of the source-control project paths under a read lock; false
    // when no read lock could be had.
    bool GetSCCProjectPaths(SCCIProjectPathRecordList& paths);
    // The user's four source-control texts from userSettings, and, when
    // given, the project paths and the project's source-control options
    // (which need the 'scpp' lock, else 4, and are a record with a change
    // stamp of their own, 'scpp'), in one transaction. The cache
    // takes the paths as stored, the options and the user's texts;
    // ('dbop', -1, 2) with options, then ('scpp', -1, 2). 1 for an unknown
    // user, a lock not had or a failed write.
    int32_t SaveSCCIConfiguration(const SCCIProjectPathRecordList* paths, const CAXDbOptions* projectSettings,
                                  const CUserDisplaySettings& userSettings, int32_t userId, int32_t sessionId);

    // --- configuration records: field definitions, pick lists, field
    // relationships, display names, e-mail templates, style sheets
    //
    // Each save takes the write and database locks (a lock not had: 1), needs
    // the session's lock on the whole list (record 1 of the code; else 4),
    // writes a copy through the project database in one transaction (a
    // refusal: 1, the cache and files unchanged), then reads the changed
    // lists back from the files and brings the cached defects, tasks, rules
    // and options into line with the rows the database rewrote. The session's
    // list lock goes and the notifications named are sent once the cache locks
    // are released; a failed save sends none (except as said below).

    // The definitions of a record kind, under the lock code given ('fdef',
    // 'cudf' or 'fldd'). mode as the database's (2: the default values
    // alone); mainWindowCount -1 leaves the option alone. Unless the mode is
    // 2, a deleted custom field leaves every defect, relationship and defect
    // list report, and the defects holding a deleted value of a custom
    // pop-up field take the value it names as its replacement (else 0). The
    // session's lock goes and ('fdef', -1, 2) is sent in every case, also
    // after a failure; ('fldr', -1, 2) when a custom field came or went or
    // the relationships changed; ('dfct', id, 2) for every defect changed.
    int32_t SaveFieldDefinitionList(int32_t recordKind, const CAXFieldDefinitionList& definitions, int32_t mode,
                                    int32_t sessionId, int32_t lockCode, int32_t mainWindowCount);
    // A new value at the end of a custom pop-up field's list ('fdef' lock);
    // fieldKey is the defect field's owner * 65536 + field number. 1 for an
    // empty name, a field that is not a pop-up menu or an order past the
    // last; ('fdef', -1, 2).
    int32_t AddCustomFieldItem(const CAXString& name, int32_t fieldKey, int32_t sessionId, int32_t& itemId);
    // A new value at the end of a pick list (the list's code as lock); 1 for
    // an empty name or an unknown code; (code, -1, 2).
    int32_t AddFieldItem(const CAXString& name, int32_t listCode, int32_t sessionId, int32_t& itemId);
    // A pick list edited whole (its code as lock). The records holding a
    // deleted value take the stored value it names as replacement, else 0
    // (versions: that value's text, else empty; a replacement of -3 keeps
    // the texts); renamed versions rename in every record; new values join
    // the rules of the relationship whose child the field is, unless the
    // list's flag is set. (code, -1, 2), ('fldr', -1, 2) with a
    // relationship, and ('dfct'/'task', id, 2) or ('fldd', field, 2) for
    // what changed.
    int32_t SaveFieldItemList(const CFieldItemNameEditObjList& items, int32_t sessionId);
    // The whole list ('fldr' group lock); ('fldr', -1, 2).
    int32_t SaveFieldRelationships(const CRelationalFieldRecordList& relationships, int32_t sessionId);
    // The labels ('fldn' lock); oldNames are the texts they replace (the
    // defect fields' long labels follow); none to save gives 1. ('fdef', -1,
    // 2) and ('fldn', -1, 2).
    int32_t SaveFieldDisplayName(const CFieldDisplayNameLookupList* oldNames, const CFieldDisplayNameList* newNames,
                                 int32_t sessionId);
    // The whole list ('etmp' lock); rules and options naming a template the
    // save deleted name none (-1) instead; ('etmp', -1, 2).
    int32_t SaveEmailTemplates(const CEmailTemplateList& templates, int32_t sessionId);

    // Edit copies for the configuration editors, under a read lock (false
    // when none could be had; out is emptied first). The custom fields of
    // defects, their values marked in use where a defect holds them.
    bool BuildCustomFieldEditObjList(CAXFieldDefinitionListEditObj& out);
    bool BuildFieldDefinitionEditObjList(int32_t recordKind, CAXFieldDefinitionListEditObj& out);
    // A pick list's values (false, logged, for an unknown code), each marked
    // in use where records hold it when markUse, else all marked.
    bool BuildFieldItemEditObjList(CFieldItemNameEditObjList& out, int32_t listCode, bool markUse);
    // The style sheets read again under the write lock; ('styd', 'styt',
    // 'styb', 'styl', -1, 2). False when no write lock could be had or a
    // folder could not be read.
    bool RefreshStyleSheets(const std::string& folder);

    // For callers holding the write lock (the save operations above).
    // Reads the pick list of the code back from the files; false (logged) for
    // an unknown code or a failed read (the list stays as it was).
    bool SaveSingleNewFieldItem(int32_t listCode);
    // Whether a defect (for 'rpro' a reported-by record) holds the value;
    // false for other codes. Callers hold a cache lock.
    bool IsFieldItemInUse(int32_t listCode, int32_t itemId);
    // Whether a defect, reported-by record, event or version-type event field
    // holds the version text. Callers hold a cache lock.
    bool IsVersionInUse(const CAXString& text);
    void ReplaceFieldItemInDefects(int32_t listCode, int32_t oldId, int32_t newId,
                                   CChangeNotificationList& notifications);
    void ReplaceCustomValueInDefects(int32_t recordKind, const CAXFieldDefinition& definition, int32_t oldId,
                                     int32_t newId, CChangeNotificationList& notifications);
    void ReplaceVersionInDefects(const CAXString& oldText, const CAXString& newText,
                                 CChangeNotificationList& notifications);
    // Every rule of the users and the project, and every template option,
    // naming one of the old templates names the new one.
    void ReplaceEmailTemplateIds(const CAdvDynamicArray& oldIds, int32_t newId);
    // The stamped records whose rules a change would change, tried on
    // copies: the project's notification rules ('ntfy', 0), the
    // auto-assignment rules ('aass', 1) and each user's own rules ('user',
    // id). change answers how many rules of a manager it changed. Callers
    // hold a cache lock.
    void NoteRulesChangedBy(const std::function<int32_t(CFilterRulesManager&)>& change,
                            std::vector<CChangeStamps::Key>& changed);
    // The same for the options' template choices ('dbop', 1) and every rule
    // naming one of the templates.
    void NoteRecordsNamingTemplates(const CAdvDynamicArray& templateIds, std::vector<CChangeStamps::Key>& changed);

    // --- workflow and rules (workflow_rule_saves.cpp)
    //
    // Fills the edit object with the workflow as the project database holds
    // it, under the database lock: every event's field definitions and the
    // defect field definitions attached; withUsage marks what the cached
    // defects, filters and reports use (under a read lock as well), so that
    // the editor refuses to delete what is in use. False (logged by the
    // database) when the workflow could not be read or a lock not had.
    bool LoadWorkflowForEdit(CDefectWorkflowEditObj& workflow, bool withUsage);
    // Saves the edited workflow ('wflw' lock, record 1, else 4) through the
    // project database, under the write and database locks (else 1; a failed
    // write 1, the cache unchanged). Then the rules, options and groups
    // forget deleted states and events, the defects lose the values of event
    // fields that went, new events are granted to every group, the field
    // definitions and the workflow are read back from the files and every
    // cached defect takes its state and assignees from the new workflow.
    // The session's 'wflw' group lock goes; ('fdef', -1, 2), ('ugrp', id, 2)
    // for each group changed and ('dfct', -1, 8) are sent. The edit object
    // gets the record ids the save gave.
    int32_t SaveWorkflow(CDefectWorkflowEditObj& workflow, int32_t sessionId);
    // For callers holding the write lock (SaveWorkflow).
    // The stamped records the deletions of the edited workflow change
    // (rules, the fix event, the required fields, groups), tried on copies.
    void NoteWorkflowDeletionRoads(const CWorkflowEditObj& workflow, std::vector<CChangeStamps::Key>& changed);
    void HandleWorkflowDefinitionDeletions(const CWorkflowEditObj& workflow,
                                           CChangeNotificationList& notifications);
    void UpdateDefectCacheListAfterWorkflowChange();
    void GrantNewEventsToUserGroups(const LList& newEvents, CChangeNotificationList& notifications);
    // The project's notification rules (owner 0 only, else 1; the session's
    // lock (id, code), else 4) or auto-assignment rules ('aass' lock of id,
    // else 4), written through the project database under the write and
    // database locks and read back into the cache. 1 when a lock was not
    // had, the write failed (the session keeps its lock) or the rules could
    // not be read back ("Unable to refresh notification rules object after
    // edit save." logged). On success the session's lock goes.
    int32_t SaveNotifyRules(const CNotifyRulesManager& manager, int32_t lockCode, int32_t lockId,
                            int32_t sessionId);
    int32_t SaveAutoAssignRules(const CAutoAssignRulesManager& manager, int32_t lockId, int32_t sessionId);
    // Copies of the project's rules under a read lock; none when no read
    // lock could be had. The caller owns them.
    std::unique_ptr<CNotifyRulesManager> GetSystemNotifyRulesCopy();
    std::unique_ptr<CAutoAssignRulesManager> GetSystemAutoAssignRulesCopy();

protected:
    // ValidateUserRecordForSave for callers holding a cache lock.
    int32_t ValidateUserWithoutCacheLock(const CUser& user) const;
    // A saved user (new: no cached one) made ready for the list, under the
    // write lock: its rules, statistics, group membership and notices.
    void SettleSavedUser(CUser& saved, CUser* cached, bool valueSelection,
                         CChangeNotificationList& notifications);
    // The find of AttemptToFindUserIdByNameOrEmail for callers holding a
    // cache lock; 0 when nobody matches.
    int32_t FindUserIdWithoutCacheLock(const CAXString& firstName, const CAXString& lastName,
                                       const CAXString* email) const;
    // Writes a changed user to the project database, with the user's new
    // change stamp; false (logged by the database) when it could not.
    virtual bool SaveUserToDatabase(CUser& user);
    // Links the local user to the global user: the person data is copied.
    void LinkToGlobalUser(CUser& user, const CNVUser& global);
    // The wall clock's now (UTC) and today.
    CNVDateTime NowUtc() const;
    // Whether the saved filter passes the defect for the user: filter id 0
    // passes every defect, -1 or an unknown filter none. Callers hold a lock.
    bool FilterPasses(int32_t filterId, const CDefect& defect, int32_t userId);
    // Queues the messages in the server's mail queue; false when they could not be.
    bool QueueMail(CAXMailMessageList& messages);
    // Asks the server for the project's entry text ("%FILE%"); called while
    // no cache lock is held.
    void RefreshProjectEntryText();
    // (type 'user' or 'cust', id, kind 5) once per user.
    void QueueStatisticsChange(int32_t userId, CChangeNotificationList& notifications);
    // The user's statistics changed by change and their notification queued
    // (QueueStatisticsChange); nothing for an id that names no user.
    void ChangeUserStatistics(int32_t userId, const std::function<void(CUserStats&)>& change,
                              CChangeNotificationList& notifications);

    CAmbrixDatabase m_database;
    CDefectList m_defects;
    CUserList m_users;
    CUserGroupList m_userGroups;
    CDefectFilterList m_filters;
    CSystemList m_testConfigs;
    std::unique_ptr<CNVUserList> m_globalUsers;
    int32_t m_nextSequenceNumber = 1;
    bool m_flushAfterWrite = true;
    // Defect saves in the order their transactions reached the log, waiting
    // to be published (list update, mail, notices). One thread at a time
    // publishes, one of the waiting saves' threads, once the sync of the save
    // at the front has ended: it takes with it every save behind whose sync
    // has ended too, so that a run of saves shares one record write; each of
    // them waits on its own condition until it is done.
    //
    // Before that, saves wait here to be prepared and written; one thread at a
    // time takes the writers' turn and writes every save that waits, its own
    // and those that came meanwhile, so that the saves of a busy team do not
    // queue one by one for the turn.
    // Recipients of notification rules whose mail was skipped because they
    // belong to no user group: each is logged once a run of the server.
    std::mutex m_skippedRecipientsMutex;
    std::set<int32_t> m_skippedRecipientsLogged;
    // Logs, once per user, that the user gets no mail of the rules for want of a group.
    void LogRecipientWithoutGroup(const CUser& user);

    struct PendingDefectSave;
    std::mutex m_publishMutex;
    std::deque<PendingDefectSave*> m_writeQueue;
    bool m_writing = false;
    std::deque<PendingDefectSave*> m_publishQueue;
    bool m_publishing = false;
    // The numbers of new defects written to the log and not yet in the cached
    // list (or given up with their failed sync).
    std::multiset<int32_t> m_unpublishedNumbers;
    // Whether a defect holds the number, in the cached list or on its way
    // there. Callers hold the writers' turn or an intention or write lock.
    bool IsDefectNumberHeld(int32_t number);
    // Saves counted as they come (each one's arrival); the writers that hold
    // saves back (HoldBackSaves), each by the count when it came: a save that
    // came after the first of them waits, one that came before is written,
    // queued and published as if none held saves back, and the writer waits
    // for it. m_quiet is told when the last run is published and when a
    // writer's batch ends.
    uint64_t m_savesArrived = 0;
    std::multiset<uint64_t> m_holdBarriers;
    std::condition_variable m_quiet;
    bool HoldBackSaves(uint32_t timeoutMs, uint64_t* hold) override;
    void LetSavesGo(uint64_t hold) override;
    // Under m_publishMutex: whether the save may be written now (no writer
    // holding saves back came before it), and whether no save that came by
    // barrier is waiting to be written, written or published.
    bool MayWrite(const PendingDefectSave& save) const;
    bool QuietFor(uint64_t barrier) const;
    // Writes save (and whatever waits with it) or waits until another thread
    // has; returns once save is in the log or has failed.
    void WriteDefectSaves(PendingDefectSave& save);
    // Prepares and writes one save in the writers' turn that lock holds; a
    // save that reaches the log joins the publishing queue.
    void WriteDefectSave(PendingDefectSave& save, CNVDbCacheLock& lock);
    // A published run's mail, notices and replaced defects, sent and freed
    // after its saves are answered, under m_noticeMutex: runs take it in
    // their order before the next run may be published, so notices leave in
    // the order of the log.
    struct PublishedSaves;
    std::mutex m_noticeMutex;
    // Publishes save (whose sync ended, durable or not) with the run of
    // saves behind it whose syncs ended too, or waits until another thread
    // has; returns once save has its result.
    void PublishDefectSaves(PendingDefectSave& save, bool durable);
    // Whether the save first in the queue is ready to publish: its sync has
    // ended, durable or failed. Under m_publishMutex.
    bool FirstSaveCanPublish();
    // The cache change and mail of saves whose sync succeeded, in their
    // order; sets each one's result and moves what follows into after.
    void PublishDurableSaves(const std::vector<PendingDefectSave*>& run, PublishedSaves& after);
    CAXLookup m_lookup;
    CTaskList m_tasks;
    // 'type', 'prio', 'sevr', 'prod', 'usta' (items coded 'stat'), 'rpro', 'comp', 'vrsn'.
    CFieldItemNameList* m_pickLists[kCachePickListCount] = {};
    SCCIProjectPathRecordList m_projectPaths;
    CAXDbOptions m_options;
    CNotifyRulesManager m_notifyRules;
    CAutoAssignRulesManager m_autoAssignRules;
    CDefectWorkflow m_workflow;
    // The project's entry text in the server's list, for "%FILE%".
    std::mutex m_entryTextMutex;
    CAXString m_projectEntryText;
    // Log-off times not yet flushed, and those flushed since the cache was
    // loaded (one per user of the project at most), by user id; taken last
    // of every lock and only for a moment.
    std::mutex m_logoutMutex;
    std::map<int32_t, CNVDateTime> m_waitingLogouts;
    std::map<int32_t, CNVDateTime> m_writtenLogouts;
    // The latest log-on of each user not yet flushed, by user id (under the
    // log-off times' mutex).
    std::map<int32_t, CNVDateTime> m_waitingLogons;
    // What the files take for the times kept aside: per user the later of
    // the log-off and a log-on later than the log-off written before (the
    // log-off times' mutex held).
    std::vector<std::pair<int32_t, CNVDateTime>> LogTimesToStore(const std::map<int32_t, CNVDateTime>& logouts,
                                                                 const std::map<int32_t, CNVDateTime>& logons);
    // The shared orders of the defect list, each with the count of ended
    // writes it was made at; a few at most, the oldest replaced.
    struct SharedOrder {
        DefectOrderKey key;
        uint64_t writesEnded = 0;
        std::shared_ptr<const DefectOrder> order;
    };
    std::mutex m_orderMutex;
    std::vector<SharedOrder> m_sharedOrders;
    std::atomic<uint64_t> m_defectOrderSorts{0};
    // The defects each of the last record writes changed, by the number its
    // end gives the count of ended writes.
    std::mutex m_journalMutex;
    std::deque<std::pair<uint64_t, std::vector<int32_t>>> m_recordWrites;
    // The union of the defects changed by the writes that ended between the
    // two counts (either may be the larger), sorted; false when one of those
    // writes left no note (or its note is gone): anything may have changed.
    bool DefectsChangedBetween(uint64_t from, uint64_t to, std::vector<int32_t>* ids);
    // The snapshot of the defects last published.
    std::mutex m_snapshotMutex;
    std::shared_ptr<DefectSnapshot> m_defectSnapshot;
    // For a save holding the record write lock: the snapshot that may hold
    // the defect it replaces now (none when no reader took one yet).
    std::shared_ptr<DefectSnapshot> CurrentDefectSnapshot();
    // Frees the replaced defect with that snapshot (at once without one).
    static void RetireDefect(const std::shared_ptr<DefectSnapshot>& snapshot, std::unique_ptr<CDefect> defect);

private:
    friend struct CacheRecordSaves;
    // The definitions and relationships read back from the files (the cached
    // list stays when the read fails); callers hold the write and database locks.
    bool RereadFieldDefinitions();
    bool RereadFieldRelationships();
    // After definitions of the record kind were saved (saved holds them as
    // written): the values of deleted custom fields leave the records, and
    // records holding a deleted value of a custom pop-up field take its
    // replacement. True when a custom field was deleted.
    bool BringRecordsInLineWithFields(int32_t recordKind, const CAXFieldDefinitionList& saved,
                                      CChangeNotificationList& notifications);
    // A deleted custom field's values leave the defects, its column the
    // defect list reports.
    void RemoveCustomFieldFromRecords(int32_t recordKind, const CAXFieldDefinition& definition,
                                      CChangeNotificationList& notifications);
    // Removes the session's list lock (taking the write lock when the save
    // did not get that far); returns result.
    int32_t FinishConfigSave(int32_t result, CNVDbCacheLock& lock, int32_t lockCode, int32_t sessionId);
    // Opens every table (packing them first on request) and loads the lists.
    bool OpenAndLoad(bool compactFirst, int32_t* lockStatus, bool* repair);
    // Points the lookup's lists at the cache's own.
    void ShareListsWithLookup();
};
