/*
 * Holds one project database's in-memory record of who has locked what, together with the latest
 * saves, the change stamps read with each lock, a separate database lock, attachment numbering and
 * the report style sheets. Lock requests are first normalised by ValidateLockRecordType, so list
 * kinds share record id 1, and then work on m_recordLocks under m_recordLocksMutex, which also
 * guards the save and stamp maps. Methods ending in Locked, as well as FindConflict and
 * AppendLock, expect the caller to hold that mutex already. Release notices go to a process-wide
 * session link after the mutex is dropped. The end of the code repairs a database through log4Fix
 * and fills the style sheet lists from disk.
 */
#include "server/cache/db_cache.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <vector>

#include "model/record_kinds.h"
#include "platform/xbase/xbase.h"
#include "server/db/tables_left_for_repair.h"
#include "server/runtime/error_log.h"

namespace {

// Shared by every cache in the process and not owned here. While it is null, notifications are
// dropped and CleanUpRecordLocks removes nothing.
std::atomic<CCacheSessionLink*> g_sessionLink{nullptr};

constexpr int32_t K(const char (&code)[5]) {
    return AXFourCC(code);
}

// Types whose lock covers a whole list (record id 1).
const int32_t kListTypes[] = {K("aass"), K("comp"), K("cudf"), K("dbop"), K("etmp"), K("fdef"),
                              K("fldd"), K("fldn"), K("fldr"), K("fres"), K("prio"), K("prod"),
                              K("reso"), K("rpro"), K("scpp"), K("sevr"), K("type"), K("usta"),
                              K("vrsn"), K("wevt"), K("wflw"), K("wste"), K("wtrn")};
// Types locked record by record.
const int32_t kRecordTypes[] = {K("dfct"), K("dflt"), K("ntfy"), K("rprt"),
                                K("scfg"), K("task"), K("ugrp"), K("user")};

// Members are tried in this order. "fdef" belongs to both groups, so a session holding the "wflw"
// group keeps another from completing the "fldr" group, and the reverse.
const std::vector<int32_t> kWorkflowGroup = {K("wflw"), K("wste"), K("wevt"), K("wtrn"), K("fdef")};
const std::vector<int32_t> kFieldRelationGroup = {K("fldr"), K("type"), K("prio"), K("sevr"), K("prod"),
                                                  K("comp"), K("usta"), K("rpro"), K("vrsn"), K("fdef")};
// Each of these conflicts with "fdef" but not with the other two; FindConflict applies the rule in
// both directions.
const int32_t kFieldDefinitionParts[] = {K("cudf"), K("fldn"), K("fldd")};

// The members a request on (recordId, kind) locks together; none for a
// plain lock.
const std::vector<int32_t>* GroupOf(int32_t recordId, int32_t recordKind) {
    // "wflw" and "fldr" are list kinds, so after ValidateLockRecordType they arrive here with id 1
    // whatever id the caller passed.
    if (recordId != 1) return nullptr;
    if (recordKind == K("wflw")) return &kWorkflowGroup;
    if (recordKind == K("fldr")) return &kFieldRelationGroup;
    return nullptr;
}

bool IsFieldDefinitionPart(int32_t recordKind) {
    for (int32_t part : kFieldDefinitionParts)
        if (part == recordKind) return true;
    return false;
}

// The caller owns the copy and must delete it. A copy is handed out because the original may be
// deleted by another thread as soon as the mutex is released.
CRecordLock* CopyOf(const CRecordLock& lock) {
    auto* copy = new CRecordLock();
    copy->m_recordId = lock.m_recordId;
    copy->m_recordKind = lock.m_recordKind;
    copy->m_session = lock.m_session;
    copy->m_userId = lock.m_userId;
    copy->m_lockTime = lock.m_lockTime;
    return copy;
}

// stat succeeds for a directory as well, so any entry with that name counts as taken.
bool FileExists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

}  // namespace

namespace {
// One value per thread, so requests served in parallel don't see each other's user; 0 means no
// scope is open.
thread_local int32_t t_saver = 0;
}  // namespace

// Scopes nest by remembering the value they replace. With a scope for user 7 and an inner one for
// user 9, Current() gives 7, then 9, then 7 again, and 0 after the outer one ends.
CCacheSaverScope::CCacheSaverScope(int32_t userId) : m_before(t_saver) {
    t_saver = userId;
}

CCacheSaverScope::~CCacheSaverScope() {
    t_saver = m_before;
}

int32_t CCacheSaverScope::Current() {
    return t_saver;
}

// Stores the bare pointer without taking ownership, so the link has to outlive its use by the
// caches.
void SetCacheSessionLink(CCacheSessionLink* link) {
    g_sessionLink.store(link);
}

CCacheSessionLink* GetCacheSessionLink() {
    return g_sessionLink.load();
}

CNorvaneDbCache::CNorvaneDbCache(ax::platform::Clock* clock) : CNVLockableCache(clock) {}

// The list holds raw pointers, so the locks are deleted one by one before their slots are removed.
// Positions are 1-based, and RemoveItems takes the count first, then the position.
CNorvaneDbCache::~CNorvaneDbCache() {
    for (int32_t i = m_recordLocks.GetCount(); i >= 1; --i) delete m_recordLocks.GetItem(i);
    m_recordLocks.RemoveItems(static_cast<uint32_t>(m_recordLocks.GetCount()), 1);
}

void CNorvaneDbCache::SetProject(int32_t databaseId, const std::string& directory) {
    m_databaseId = databaseId;
    m_directory = directory;
    // Other paths are built by appending straight to m_directory, so "/data/p1" is stored as
    // "/data/p1/". An empty directory stays empty, since adding a slash would point at the file
    // system root.
    if (!m_directory.empty() && m_directory.back() != '/') m_directory += '/';
    m_changeStamps.SetFolder(m_directory);
}

// The caller must hold m_recordLocksMutex and pass an already normalised kind and id. Returns 0
// when the session has no such lock.
int32_t CNorvaneDbCache::SessionLockUserLocked(int32_t recordId, int32_t recordKind,
                                               int32_t sessionId) const {
    int32_t userId = 0;
    for (int32_t i = 1; i <= m_recordLocks.GetCount(); ++i) {
        const CRecordLock* held = m_recordLocks.GetItem(i);
        if (held != nullptr && held->m_recordId == recordId && held->m_recordKind == recordKind &&
            held->m_session == sessionId)
            userId = held->m_userId;
    }
    return userId;
}

// Call this while the session still holds its lock: the user is read from the lock entry, so after
// a release the save is noted with user 0 and time 0.
void CNorvaneDbCache::NoteSave(int32_t recordId, int32_t recordKind, int32_t sessionId) {
    // The -1 test has to come first, because ValidateLockRecordType would turn -1 into 1 for a
    // list kind.
    if (recordId == -1 || !ValidateLockRecordType(recordKind, recordId)) return;
    const std::time_t now = m_clock->WallSeconds();
    std::lock_guard<std::mutex> hold(m_recordLocksMutex);
    const int32_t userId = SessionLockUserLocked(recordId, recordKind, sessionId);
    // A save without the lock's user names nobody rather than the one before.
    m_lastSaves[{recordKind, recordId}] = LastSave{userId, userId != 0 ? now : 0};
}

// Takes the kind before the id, unlike most lock methods here. Normalising gives the same key that
// NoteSave wrote, so any id of a list kind finds the one entry.
CNorvaneDbCache::LastSave CNorvaneDbCache::LastSaveOf(int32_t recordKind, int32_t recordId) {
    if (!ValidateLockRecordType(recordKind, recordId)) return {};
    std::lock_guard<std::mutex> hold(m_recordLocksMutex);
    const auto found = m_lastSaves.find({recordKind, recordId});
    return found != m_lastSaves.end() ? found->second : LastSave{};
}

int32_t CNorvaneDbCache::SessionLockUser(int32_t recordId, int32_t recordKind, int32_t sessionId) {
    if (!ValidateLockRecordType(recordKind, recordId)) return 0;
    std::lock_guard<std::mutex> hold(m_recordLocksMutex);
    return SessionLockUserLocked(recordId, recordKind, sessionId);
}

// Returns 0 when no stamp is remembered for this session and record, which includes kinds that
// cannot be locked.
int32_t CNorvaneDbCache::StampReadBy(int32_t recordId, int32_t recordKind, int32_t sessionId) {
    if (!ValidateLockRecordType(recordKind, recordId)) return 0;
    std::lock_guard<std::mutex> hold(m_recordLocksMutex);
    const auto found = m_stampsRead.find({sessionId, recordKind, recordId});
    return found != m_stampsRead.end() ? found->second : 0;
}

void CNorvaneDbCache::NoteStampRead(int32_t recordId, int32_t recordKind, int32_t sessionId, int32_t stamp) {
    if (stamp == 0 || !ValidateLockRecordType(recordKind, recordId)) return;
    std::lock_guard<std::mutex> hold(m_recordLocksMutex);
    const auto found = m_stampsRead.find({sessionId, recordKind, recordId});
    // Updates an existing entry but never creates one. Entries are created by ObtainRecordLock and
    // dropped on release, so a session without the lock cannot leave a stamp behind.
    if (found != m_stampsRead.end()) found->second = stamp;
}

// The caller must hold m_recordLocksMutex. A recordKind of 0 drops everything the session has
// read; otherwise just the entry matching both kind and id goes.
void CNorvaneDbCache::ForgetStampsReadLocked(int32_t sessionId, int32_t recordKind, int32_t recordId) {
    for (auto it = m_stampsRead.begin(); it != m_stampsRead.end();) {
        const auto& [session, kind, id] = it->first;
        if (session == sessionId && (recordKind == 0 || (kind == recordKind && id == recordId)))
            it = m_stampsRead.erase(it);
        else
            ++it;
    }
}

// Rewrites its arguments in place, and the lock methods rely on that to agree on one key. ("prio",
// 57) becomes ("prio", 1), while a customer record becomes a user record with the same id, so both
// compete for one lock. An unknown kind returns false with both values untouched.
bool CNorvaneDbCache::ValidateLockRecordType(int32_t& recordKind, int32_t& recordId) {
    for (int32_t type : kListTypes) {
        if (type == recordKind) {
            recordId = 1;
            return true;
        }
    }
    if (recordKind == kRecordKindCustomer) {
        recordKind = kRecordKindUser;
        return true;
    }
    for (int32_t type : kRecordTypes)
        if (type == recordKind) return true;
    return false;
}

// Expects the mutex held and normalised arguments; the returned lock still belongs to the list. If
// "cudf" is locked, a request for "fdef" is refused, but one for "fldn" passes because the parts
// don't exclude each other.
CRecordLock* CNorvaneDbCache::FindConflict(int32_t recordId, int32_t recordKind) const {
    if (IsFieldDefinitionPart(recordKind)) {
        if (CRecordLock* lock = m_recordLocks.FindLock(1, K("fdef"), nullptr)) return lock;
    } else if (recordKind == K("fdef")) {
        for (int32_t part : kFieldDefinitionParts)
            if (CRecordLock* lock = m_recordLocks.FindLock(1, part, nullptr)) return lock;
    }
    return m_recordLocks.FindLock(recordId, recordKind, nullptr);
}

// Answers for a lock held by any session. The arguments are used as given, so a list kind must
// already come with id 1.
bool CNorvaneDbCache::IsLockedBySession(int32_t recordId, int32_t recordKind) const {
    std::lock_guard<std::mutex> hold(m_recordLocksMutex);
    return FindConflict(recordId, recordKind) != nullptr;
}

// Makes no conflict check of its own; the caller does that under the same hold of the mutex, so no
// other thread can slip in between check and append.
bool CNorvaneDbCache::AppendLock(int32_t recordId, int32_t recordKind, int32_t userId, int32_t sessionId) {
    auto lock = std::make_unique<CRecordLock>();
    lock->m_recordId = recordId;
    lock->m_recordKind = recordKind;
    lock->m_userId = userId;
    lock->m_session = sessionId;
    lock->m_lockTime.SetNowUtc();
    if (!m_recordLocks.AppendIfNotNull(lock.get())) return false;
    // Ownership passes to the list only once it has accepted the lock; on refusal the unique_ptr
    // frees it.
    lock.release();
    return true;
}

// On a conflict, holder receives a copy that the caller must delete. If the result is false and
// holder is still null, the kind was invalid, the append failed or an exception was caught.
bool CNorvaneDbCache::ObtainRecordLock(int32_t recordId, int32_t recordKind, int32_t userId,
                                       int32_t sessionId, CRecordLock** holder) {
    if (holder != nullptr) *holder = nullptr;
    if (!ValidateLockRecordType(recordKind, recordId)) {
        LogMessage(kLogError, "An invalid lock record type was requested.");
        return false;
    }
    try {
        std::lock_guard<std::mutex> hold(m_recordLocksMutex);
        // A group is granted whole or not at all. For "wflw" five separate locks are appended, one
        // per member, so later requests for a single member such as "wste" also meet a conflict.
        if (const std::vector<int32_t>* group = GroupOf(recordId, recordKind)) {
            size_t walked = 0;
            bool complete = true;
            for (int32_t member : *group) {
                ++walked;
                if (CRecordLock* existing = m_recordLocks.FindLock(1, member, nullptr)) {
                    if (holder != nullptr) *holder = CopyOf(*existing);
                    complete = false;
                    break;
                }
                if (!AppendLock(1, member, userId, sessionId)) {
                    complete = false;
                    break;
                }
            }
            if (!complete) {
                // Takes back what this attempt has appended, so a refused request doesn't leave
                // half a group blocking others.
                for (size_t i = 0; i < walked; ++i) m_recordLocks.RemoveLocks(1, (*group)[i], sessionId);
            } else {
                // A group keeps a single stamp, filed under the requested kind and not under its
                // members. It is read under the mutex, together with the grant.
                m_stampsRead[{sessionId, recordKind, recordId}] = m_changeStamps.Get(recordKind, recordId).stamp;
            }
            return complete;
        }
        if (CRecordLock* existing = FindConflict(recordId, recordKind)) {
            if (holder != nullptr) *holder = CopyOf(*existing);
            return false;
        }
        if (!AppendLock(recordId, recordKind, userId, sessionId)) return false;
        // What an editor that names no stamp of its own read with the lock.
        m_stampsRead[{sessionId, recordKind, recordId}] = m_changeStamps.Get(recordKind, recordId).stamp;
        return true;
    } catch (...) {
        return false;
    }
}

// A group has to be released through the kind that obtained it: releasing "fldr" drops all ten
// members, whereas releasing "prio" drops just that one.
void CNorvaneDbCache::RemoveRecordLocks(int32_t recordId, int32_t recordKind, int32_t sessionId) {
    if (!ValidateLockRecordType(recordKind, recordId)) return;
    std::lock_guard<std::mutex> hold(m_recordLocksMutex);
    ForgetStampsReadLocked(sessionId, recordKind, recordId);
    if (const std::vector<int32_t>* group = GroupOf(recordId, recordKind)) {
        for (int32_t member : *group) m_recordLocks.RemoveLocks(1, member, sessionId);
        return;
    }
    m_recordLocks.RemoveLocks(recordId, recordKind, sessionId);
}

void CNorvaneDbCache::ReleaseRecordLock(int32_t recordId, int32_t recordKind, int32_t sessionId) {
    // Checked before anything else, since for a list kind -1 would be normalised to 1 and release
    // a real lock.
    if (recordId == -1) return;
    try {
        RemoveRecordLocks(recordId, recordKind, sessionId);
        // Sent after RemoveRecordLocks has let go of the mutex. std::mutex is not recursive, so a
        // link calling back into the lock methods would otherwise deadlock.
        SendOutChangeNotification(CChangeNotification(recordId, recordKind, kChangeLockReleased));
    } catch (...) {}
}

void CNorvaneDbCache::ReleaseSessionRecordLocks(int32_t sessionId) {
    // Collected under the mutex and sent as one batch after the inner block ends, for the same
    // reason as in ReleaseRecordLock.
    CChangeNotificationList released;
    {
        std::lock_guard<std::mutex> hold(m_recordLocksMutex);
        ForgetStampsReadLocked(sessionId);
        // Runs from the end so that removing position i doesn't shift the entries still to be
        // visited.
        for (int32_t i = m_recordLocks.GetCount(); i >= 1; --i) {
            CRecordLock* held = m_recordLocks.GetItem(i);
            if (held == nullptr || held->m_session != sessionId) continue;
            released.Add(held->m_recordId, held->m_recordKind, kChangeLockReleased);
            m_recordLocks.RemoveItems(1, i);
            delete held;
        }
    }
    if (released.GetCount() > 0) SendOutChangeNotifications(released);
}

// Looks for a lock on exactly this kind and id, without the "fdef" rule of FindConflict. True
// means locked, and a non-null holder then receives a copy to delete.
bool CNorvaneDbCache::GetRecordLock(int32_t recordId, int32_t recordKind, CRecordLock** holder) {
    if (holder != nullptr) *holder = nullptr;
    if (!ValidateLockRecordType(recordKind, recordId)) {
        LogMessage(kLogError, "An invalid lock record type was being checked.");
        return false;
    }
    std::lock_guard<std::mutex> hold(m_recordLocksMutex);
    CRecordLock* existing = m_recordLocks.FindLock(recordId, recordKind, nullptr);
    if (existing != nullptr && holder != nullptr) *holder = CopyOf(*existing);
    return existing != nullptr;
}

// A kind that cannot be locked is reported as unlocked, since GetRecordLock returns false for it.
bool CNorvaneDbCache::IsRecordUnlocked(int32_t recordId, int32_t recordKind) {
    CRecordLock* holder = nullptr;
    const bool locked = GetRecordLock(recordId, recordKind, &holder);
    delete holder;
    return !locked;
}

bool CNorvaneDbCache::IsRecordLockHeld(int32_t recordId, int32_t recordKind, int32_t sessionId) {
    return IsRecordLockHeldWithoutCacheLock(recordId, recordKind, sessionId);
}

// Takes m_recordLocksMutex itself, so it must not be called with that mutex held.
bool CNorvaneDbCache::IsRecordLockHeldWithoutCacheLock(int32_t recordId, int32_t recordKind,
                                                       int32_t sessionId) {
    // Id -1 counts as held without a lookup, in line with NoteSave and ReleaseRecordLock, which
    // ignore it. Normalising first would hide the -1 of a list kind.
    if (recordId == -1) return true;
    if (!ValidateLockRecordType(recordKind, recordId)) {
        LogMessage(kLogError, "An invalid lock record type was being checked.");
        return false;
    }
    std::lock_guard<std::mutex> hold(m_recordLocksMutex);
    for (int32_t i = 1; i <= m_recordLocks.GetCount(); ++i) {
        const CRecordLock* held = m_recordLocks.GetItem(i);
        if (held != nullptr && held->m_recordId == recordId && held->m_recordKind == recordKind &&
            held->m_session == sessionId)
            return true;
    }
    return false;
}

void CNorvaneDbCache::CleanUpRecordLocks() {
    // The sessions are looked up while no lock is held (the session
    // manager's mutex comes after the cache locks), then the locks of the
    // vanished ones go.
    std::set<int32_t> sessions;
    {
        std::lock_guard<std::mutex> hold(m_recordLocksMutex);
        for (int32_t i = 1; i <= m_recordLocks.GetCount(); ++i)
            if (const CRecordLock* held = m_recordLocks.GetItem(i)) sessions.insert(held->m_session);
    }
    if (sessions.empty()) return;
    CCacheSessionLink* link = GetCacheSessionLink();
    std::set<int32_t> vanished;
    // A busy answer ends the questioning but keeps the results so far. With sessions 3, 5 and 8,
    // if 3 is not found and 5 is busy, the locks of 3 go now and 8 waits for the next sweep. A
    // null link counts as busy.
    for (int32_t session : sessions) {
        const CacheSessionLookup answer =
            link != nullptr ? link->FindSession(session) : CacheSessionLookup::kBusy;
        // A manager that cannot answer now is asked again at the next sweep:
        // its sessions may be alive and their locks must stay.
        if (answer == CacheSessionLookup::kBusy) break;
        if (answer == CacheSessionLookup::kNotFound) vanished.insert(session);
    }
    if (vanished.empty()) return;
    std::lock_guard<std::mutex> hold(m_recordLocksMutex);
    for (int32_t session : vanished) ForgetStampsReadLocked(session);
    // The list is scanned afresh because it may have changed while the mutex was free during the
    // lookups; positions from the first pass would no longer be reliable.
    for (int32_t i = m_recordLocks.GetCount(); i >= 1; --i) {
        CRecordLock* held = m_recordLocks.GetItem(i);
        if (held == nullptr || vanished.count(held->m_session) == 0) continue;
        m_recordLocks.RemoveItems(1, i);
        delete held;
    }
}

// Counts entries, not requests: one granted "wflw" request adds five.
int32_t CNorvaneDbCache::CountRecordLocks() {
    std::lock_guard<std::mutex> hold(m_recordLocksMutex);
    return m_recordLocks.GetCount();
}

// Exceptions end here as a logged warning, because the change being announced has already happened
// and the caller has nothing to undo.
void CNorvaneDbCache::SendOutChangeNotifications(const CChangeNotificationList& list) {
    try {
        if (CCacheSessionLink* link = GetCacheSessionLink())
            link->HandleChangeNotifications(m_databaseId, list);
    } catch (...) {
        LogUnexpectedError(kLogWarning, "CNorvaneDbCache::SendOutChangeNotifications");
    }
}

void CNorvaneDbCache::SendOutChangeNotification(const CChangeNotification& notification) {
    try {
        if (CCacheSessionLink* link = GetCacheSessionLink())
            link->HandleChangeNotification(m_databaseId, notification);
    } catch (...) {
        LogUnexpectedError(kLogWarning, "CNorvaneDbCache::SendOutChangeNotifications");
    }
}

// The database lock lives outside m_recordLocks, under its own mutex, and so never conflicts with
// record locks here. Kind 0 marks it as belonging to no record kind. A record already present is
// replaced and freed.
void CNorvaneDbCache::SetDatabaseLockRecord(int32_t sessionId, int32_t userId) {
    auto lock = std::make_unique<CRecordLock>();
    lock->m_recordId = 1;
    lock->m_recordKind = 0;
    lock->m_session = sessionId;
    lock->m_userId = userId;
    lock->m_lockTime.SetNowUtc();
    std::lock_guard<std::mutex> guard(m_databaseLockMutex);
    m_databaseLock = std::move(lock);
}

// Returns 0 when no database lock is recorded.
int32_t CNorvaneDbCache::GetDatabaseLockOwner() const {
    std::lock_guard<std::mutex> guard(m_databaseLockMutex);
    return m_databaseLock ? m_databaseLock->m_userId : 0;
}

int32_t CNorvaneDbCache::GetDatabaseLockSession() const {
    std::lock_guard<std::mutex> guard(m_databaseLockMutex);
    return m_databaseLock ? m_databaseLock->m_session : 0;
}

void CNorvaneDbCache::ReleaseDatabaseLockRecord() {
    std::lock_guard<std::mutex> guard(m_databaseLockMutex);
    m_databaseLock.reset();
}

void CNorvaneDbCache::ReleaseDatabaseLockRecordForSession(int32_t sessionId) {
    std::lock_guard<std::mutex> guard(m_databaseLockMutex);
    // The session is compared under the mutex, so a session that is ending cannot clear a lock
    // recorded for another one.
    if (m_databaseLock && m_databaseLock->m_session == sessionId) m_databaseLock.reset();
}

std::string CNorvaneDbCache::MakeAttachmentFilePath(const std::string& fileName) const {
    return m_directory + kAttachmentFolder + fileName;
}

// Hands out a name but does not create the file. On failure fileName is left unchanged.
bool CNorvaneDbCache::MakeNewAttachmentFileName(std::string& fileName) {
    for (;;) {
        uint32_t number = m_nextAttachmentNumber.load();
        // The limit also keeps the name within its buffer: the largest number used has ten digits,
        // which with ".dat" and the terminator makes 15 of the 16 bytes.
        if (number >= 0x7FFFFFFFu) {
            LogMessage(
                kLogError,
                "The file attachment archive number has hit the maximum value.  The database cannot accept "
                "any additional file attachments.");
            return false;
        }
        // Claims the number before the name is tried, so two threads never get the same one. A
        // failed exchange, which the weak form may also report spuriously, just starts over with a
        // fresh load.
        if (!m_nextAttachmentNumber.compare_exchange_weak(number, number + 1)) continue;
        char name[16];
        std::snprintf(name, sizeof name, "%08lu.dat", static_cast<unsigned long>(number));
        // Skips numbers whose file is already on disk. If the counter stands at 41 and
        // "00000041.dat" exists, the next round tries "00000042.dat".
        if (FileExists(MakeAttachmentFilePath(name))) continue;
        fileName = name;
        return true;
    }
}

std::string CNorvaneDbCache::GetUserNameById(int32_t) {
    return std::string();
}

void CNorvaneDbCache::LogForDatabase(int32_t kind, const std::string& text, int32_t errorNumber,
                                     int32_t userId) {
    // User id -1 means the entry concerns no user, so the name lookup is skipped.
    const std::string user = userId != -1 ? GetUserNameById(userId) : std::string();
    LogMessage(kind, text, errorNumber, m_directory, user);
}

void CNorvaneDbCache::LogForDatabaseWithReason(int32_t kind, const std::string& text,
                                               const std::string& reason, int32_t errorNumber) {
    // The two texts are joined without a separator, so text has to bring its own trailing space or
    // punctuation.
    LogMessage(kind, text + reason, errorNumber, m_directory);
}

// ---------------------------------------------------------------- repair

bool FixNorvaneDatabase(const char* databaseText, const char* logPath) {
    // Used just to label the log entries; the repair itself works from logPath. Both pointers may
    // be null, and constructing a std::string from null would be undefined.
    const std::string database = databaseText != nullptr ? databaseText : "";
    try {
        std::string path = logPath != nullptr ? logPath : "";
        if (path.size() > 269) path.resize(269);
        // The repair tells which tables it took up and why they needed it.
        std::vector<ax::platform::xbase::Log4FixTable> repaired;
        const int rc = log4Fix(path.c_str(), nullptr, &repaired);
        if (rc != 0) {
            LogMessage(kLogSevere,
                       "The recovery function could not fix the database problem.  Please call Norvane "
                       "Software for assistance with this problem.",
                       rc, database);
            return false;
        }
        // A successful repair is still logged as a warning, so that the log shows which tables
        // were altered.
        LogMessage(kLogWarning, RepairedTablesText(repaired), 0, database);
        return true;
    } catch (...) {
        LogUnexpectedError(kLogError, "FixNorvaneDatabase", 0, database);
        return false;
    }
}

// ---------------------------------------------------------------- style sheets

CStyleSheetList* CNorvaneDbCache::GetStyleSheets(int32_t reportType) {
    // The returned list is a member of the cache and must not be deleted. An unknown report type
    // gives null.
    switch (reportType) {
        case 1: return &m_detailSheets;
        case 2: return &m_distribSheets;
        case 3: return &m_listSheets;
        case 4: return &m_trendSheets;
        default: return nullptr;
    }
}

namespace {

// Adds (or updates by name) a sheet for every "*.xslt" file of the folder.
// A missing folder holds no sheets; false when it exists but cannot be read.
bool AddStyleSheetsOf(const std::string& folder, int16_t reportType, int16_t scope, CStyleSheetList& list) {
    // The error_code overloads keep file system failures from throwing, so they can be reported
    // through the return value.
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) return true;
    std::vector<std::string> names;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (it->is_directory(error)) continue;
        std::string name = it->path().filename().string();
        if (name.find(".xslt") != std::string::npos) names.push_back(name);
    }
    // Leaves before any sheet is touched, so a listing that broke off midway adds nothing from
    // this folder.
    if (error) return false;
    // Directory iteration has no defined order; sorting makes the result the same on every run.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        // A name already in the list is updated in place, which lets a later folder take over a
        // sheet from an earlier one.
        CStyleSheet* sheet = list.FindByName(CAXString(name.c_str()));
        if (sheet == nullptr) {
            sheet = new CStyleSheet();
            sheet->m_name = name.c_str();
            list.InsertSorted(sheet);
        }
        sheet->m_folder = folder.c_str();
        sheet->m_reportType = reportType;
        sheet->m_scope = scope;
        // Detail sheets serve other report kinds too: their root says which.
        if (reportType == 1) sheet->LoadAndClassify();
    }
    return true;
}

}  // namespace

bool CNorvaneDbCache::ReadStyleSheets(const std::string& folder) {
    struct Kind {
        int16_t type;
        const char* name;
    };
    // The type numbers must be ones GetStyleSheets knows, because its result is dereferenced below
    // without a null check.
    static const Kind kinds[] = {{1, "Detail"}, {4, "Trend"}, {2, "Distribution"}, {3, "List"}};
    const std::string own = folder.empty() ? std::string("./") : folder;
    bool ok = true;
    for (const Kind& kind : kinds) {
        CStyleSheetList* list = GetStyleSheets(kind.type);
        CStyleSheetList fresh;
        // The server's folder is read before the database's own, so if both contain "summary.xslt"
        // the entry ends up with the database's folder and scope. The call stands left of "&& ok"
        // so that an earlier failure doesn't short-circuit the reading.
        if (!m_programFolder.empty())
            ok = AddStyleSheetsOf(m_programFolder + kStyleSheetFolder + kind.name + "/", kind.type,
                                  kStyleScopeServer, fresh) &&
                 ok;
        ok = AddStyleSheetsOf(own + kStyleSheetFolder + kind.name + "/", kind.type, kStyleScopeDatabase,
                              fresh) &&
             ok;
        // Each kind is gathered in a fresh list first and copied even when a folder failed, so the
        // sheets that could be read remain usable while the method returns false.
        fresh.CopyTo(*list);
    }
    if (!ok) LogForDatabase(kLogError, "Failed to read the style sheet files into the cache.", 0, -1);
    return ok;
}
