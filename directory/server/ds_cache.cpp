/*
 * Keeps the users and options in memory in step with the database, guarded by a scoped lock. A
 * reader holds the cache mutex just long enough to enter a stamp in a shared list; a writer keeps
 * the mutex, which shuts out new readers, and then waits for that list to empty. Saves and deletes
 * go to the database first and to memory after, so a write the database refuses leaves the cached
 * copy as it was. Code that needs both locks takes the cache lock before the database lock, and
 * keeping that one order prevents two writers from blocking each other.
 */
#include "directory/server/ds_cache.h"

#include <vector>

#include "messages/directory/ds_password.h"
#include "server/db/db_log.h"

namespace {

void LogCacheEvent(int32_t kind, const char* text, const char* user = nullptr) {
    DbLogMessage(kind, text, 0, kDirectoryDbLogName, user);
}

bool SameText(const CAXString& a, const CAXString& b) {
    return a.Compare(b, true) == 0;
}

// Trims before cutting, so leading blanks do not use up the 32 characters that are kept.
void TrimAndCut(CAXString& text) {
    text.Trim();
    text.Truncate(32);
}

}  // namespace

// ---------------------------------------------------------------- lock

CDSDbCacheLock::CDSDbCacheLock(CDirectoryServerDbCache* cache)
    : m_cache(cache), m_cacheMutexHolder(cache != nullptr ? &cache->m_cacheMutex : nullptr),
      m_databaseMutexHolder(cache != nullptr ? &cache->m_databaseMutex : nullptr) {}

CDSDbCacheLock::~CDSDbCacheLock() {
    ReleaseAll();
}

// Returns true once the cache mutex was obtained, even if the entry in the read-lock list failed;
// the caller has to look at m_readHeld for the real outcome.
bool CDSDbCacheLock::AttemptReadLockOnce(uint32_t timeoutMs) {
    if (!m_cacheMutexHolder.GetLock(timeoutMs)) return false;
    try {
        // The stamp identifies this lock's entry: ReleaseReadLock hands the same value to
        // DeleteLock, so it must not change while the lock is held.
        m_readStamp = m_cache->m_clock->WallNow();
        if (m_cache->m_readLocks.AddLock(m_readStamp))
            m_readHeld = true;
        else
            LogCacheEvent(kLogError, "Error adding lock to the list of cache read locks.");
    } catch (...) {
        LogCacheEvent(kLogError, "An unexpected error occurred in CDSDbCacheLock::AttemptReadLockOnce()");
    }
    // The mutex goes back at once and the list entry alone stands for the read lock. Readers can
    // therefore overlap, while a writer that keeps the mutex stops new ones at GetLock.
    m_cacheMutexHolder.Release();
    return true;
}

bool CDSDbCacheLock::ObtainReadLock() {
    if (m_cache == nullptr) return false;
    if (m_readHeld) return true;
    // In write state 1 or 2 this object already owns the cache mutex, so it may read without an
    // entry. Adding one would bar its own later step from intention to write lock.
    if (m_writeState == 0 && !AttemptReadLockOnce(m_cache->m_timeouts.readLock)) {
        LogCacheEvent(kLogError, "Unable to obtain a CDSDbCacheLock read cache lock.");
        WriteServerStatusReport();
    }
    return m_readHeld || m_writeState != 0;
}

// m_writeState is 0 with nothing held, 1 with the cache mutex held while earlier readers may still
// be at work, and 2 once the read list was found empty. The mutex is taken only on the step from 0
// to 1, so a single Release undoes either state.
bool CDSDbCacheLock::AttemptIntentionLockOnce() {
    if (m_writeState != 0) return true;
    if (!m_cacheMutexHolder.GetLock(m_cache->m_timeouts.intentionLock)) return false;
    m_writeState = 1;
    return true;
}

// An object that holds a read lock is refused at once and without a log entry: going on to write
// would mean waiting for its own entry to leave the list.
bool CDSDbCacheLock::ObtainIntentionToWriteLock() {
    if (m_cache == nullptr || m_readHeld) return false;
    if (AttemptIntentionLockOnce()) return true;
    LogCacheEvent(kLogError, "Unable to obtain a CDSDbCacheLock intention to write cache lock.");
    WriteServerStatusReport();
    return false;
}

bool CDSDbCacheLock::WaitForReadLocksToClear(uint32_t timeoutMs) {
    return m_cache->m_readLocks.WaitUntilEmpty(timeoutMs);
}

// Goes through the intention state first, so no new reader can enter while it waits for the
// present ones. A caller already in state 1 continues from there, and one in state 2 succeeds at
// once.
bool CDSDbCacheLock::ObtainWriteLock() {
    if (m_cache == nullptr || m_readHeld) return false;
    if (m_writeState != 2) {
        const uint16_t previous = m_writeState;
        AttemptIntentionLockOnce();
        if (m_writeState == 1) {
            if (WaitForReadLocksToClear(m_cache->m_timeouts.writeWaitForReaders)) {
                m_writeState = 2;
            } else {
                // Entries still present after the first wait get one clean-up and a second wait.
                // With the default time-outs a writer waits up to 20 s and then up to 10 s before
                // it gives up.
                m_cache->m_readLocks.CleanUpInvalidLocks(0);
                if (WaitForReadLocksToClear(m_cache->m_timeouts.writeWaitAfterCleanUp)) m_writeState = 2;
            }
        }
        // Only an intention lock taken by this very call is given back. A caller that came with
        // one keeps it after the failure and remains responsible for it.
        if (m_writeState == 1 && previous == 0) ReleaseIntentionLock();
    }
    if (m_writeState == 2) return true;
    LogCacheEvent(kLogError, "Unable to obtain a CDSDbCacheLock write cache lock.");
    WriteServerStatusReport();
    return false;
}

bool CDSDbCacheLock::ObtainDatabaseLock() {
    if (m_cache == nullptr) return false;
    if (!m_databaseHeld) m_databaseHeld = m_databaseMutexHolder.GetLock(m_cache->m_timeouts.databaseLock);
    if (!m_databaseHeld) LogCacheEvent(kLogError, "Unable to obtain a CDSDbCacheLock database lock.");
    return m_databaseHeld;
}

void CDSDbCacheLock::ReleaseReadLock() {
    if (!m_readHeld) return;
    m_cache->m_readLocks.DeleteLock(m_readStamp);
    m_readHeld = false;
    m_readStamp = {};
}

// Ends the write lock as well, since both states rest on the same mutex.
void CDSDbCacheLock::ReleaseIntentionLock() {
    if (m_writeState == 0) return;
    m_cacheMutexHolder.Release();
    m_writeState = 0;
}

void CDSDbCacheLock::ReleaseDatabaseLock() {
    if (!m_databaseHeld) return;
    m_databaseMutexHolder.Release();
    m_databaseHeld = false;
}

void CDSDbCacheLock::ReleaseAll() {
    ReleaseReadLock();
    ReleaseIntentionLock();
    ReleaseDatabaseLock();
}

// ---------------------------------------------------------------- cache

CDirectoryServerDbCache::CDirectoryServerDbCache(CDSCacheTimeouts timeouts, ax::platform::Clock* clock)
    : m_timeouts(timeouts), m_clock(clock != nullptr ? clock : &ax::platform::Clock::System()),
      m_cacheMutex(m_clock), m_databaseMutex(m_clock), m_readLocks(m_clock) {
    m_updateTimeStamp.SetNowUtc();
}

CDirectoryServerDbCache::~CDirectoryServerDbCache() {
    m_db.Close();
}

bool CDirectoryServerDbCache::Initialize(const char* folder, bool flushAfterWrite) {
    constexpr const char* kPrefix = "Unable to initialize the database cache object because ";
    try {
        CAXString text(kPrefix);
        if (m_initialized) {
            text += "it was already initialized.";
            LogCacheEvent(kLogError, text.GetCString());
            return false;
        }
        if (folder == nullptr) {
            text += "the directory parameter was NULL.";
            LogCacheEvent(kLogError, text.GetCString());
            return false;
        }
        m_folder = folder;
        if (m_folder.size() > 240) {
            text += "the specified directory is too long.";
            LogCacheEvent(kLogError, text.GetCString());
            return false;
        }
        return InitializeDatabase(flushAfterWrite);
    } catch (...) {
        DbLogUnexpectedError(kLogError, "CDirectoryServerDbCache::Initialize", 0, kDirectoryDbLogName,
                             nullptr);
        return false;
    }
}

// m_initialized is set last, so after a failed open or load Initialize can be called again and
// LookupUserNameByID still answers with an empty name.
bool CDirectoryServerDbCache::InitializeDatabase(bool flushAfterWrite) {
    if (!m_db.Initialize(m_folder.c_str(), flushAfterWrite, false)) return false;
    if (!LoadFromDatabase()) return false;
    m_initialized = true;
    return true;
}

bool CDirectoryServerDbCache::LoadFromDatabase() {
    CDSDbCacheLock lock(this);
    if (!lock.ObtainWriteLock() || !lock.ObtainDatabaseLock()) return false;
    // Emptying the list first keeps a repeated load from adding every user twice.
    m_users.DeleteAllItems();
    return m_db.ReadAllUsersIntoUserList(m_users) && m_db.ReadDSDbOptions(m_options);
}

// Reads m_users without locking, so the caller must hold a read, intention or write lock. Names
// are compared without regard to case, and the checks run in a fixed order: missing name, missing
// login, then clashes record by record.
int32_t CDirectoryServerDbCache::ValidateUser(CNVUser& user, const CNVUser* stored) {
    // A record that keeps its three names passes without the clash search, so an edit of other
    // fields cannot fail over names that were accepted earlier.
    if (stored != nullptr && SameText(stored->LoginName, user.LoginName) &&
        SameText(stored->FirstName, user.FirstName) && SameText(stored->LastName, user.LastName))
        return kDSSaveOk;
    TrimAndCut(user.LoginName);
    TrimAndCut(user.FirstName);
    TrimAndCut(user.LastName);
    if (user.FirstName.IsEmpty() && user.LastName.IsEmpty()) return kDSNameMissing;
    // Customers never log on, so only users need a login name.
    if (user.LoginName.IsEmpty() && !user.IsCustomer) return kDSLoginMissing;
    // A changed last name alone does not put the login name to the test again; the search then
    // looks for a full-name clash only.
    const bool checkLogin = stored == nullptr || !SameText(stored->LoginName, user.LoginName);
    for (int32_t i = 1; i <= m_users.GetCount(); ++i) {
        const CNVUser* other = m_users.GetUser(i);
        // Skipping the record's own id lets a user be renamed without clashing with its own stored
        // entry.
        if (other == nullptr || other->m_recordId == user.m_recordId) continue;
        if (checkLogin && !user.LoginName.IsEmpty() && SameText(other->LoginName, user.LoginName))
            return kDSLoginInUse;
        if (SameText(other->FirstName, user.FirstName) && SameText(other->LastName, user.LastName))
            return kDSNameInUse;
    }
    return kDSSaveOk;
}

int32_t CDirectoryServerDbCache::ValidateNewUser(CNVUser* user) {
    if (user == nullptr) return kDSSaveFailed;
    CDSDbCacheLock lock(this);
    if (!lock.ObtainReadLock()) return kDSSaveFailed;
    const int32_t saved = user->m_recordId;
    // With id -1 the search does not skip the stored user whose id the record happens to carry.
    // The caller's id is put back afterwards, but the names stay trimmed and cut.
    user->m_recordId = -1;
    const int32_t result = ValidateUser(*user, nullptr);
    user->m_recordId = saved;
    return result;
}

// Positions count from 1, and 0 reports that nothing was found. The pointer belongs to m_users, so
// it may be used only while the caller's lock lasts.
CNVUser* CDirectoryServerDbCache::FindById(int32_t recordId, int32_t* position) const {
    for (int32_t i = 1; i <= m_users.GetCount(); ++i) {
        CNVUser* user = m_users.GetUser(i);
        if (user != nullptr && user->m_recordId == recordId) {
            if (position) *position = i;
            return user;
        }
    }
    if (position) *position = 0;
    return nullptr;
}

// Settles the password, history and change date of the copy about to be saved. There are three
// outcomes: the marker keeps the stored password, an equal password keeps it too, and a different
// one replaces it and moves the old hash into the history.
void CDirectoryServerDbCache::RecordPasswordChange(CNVUser& copy, const CNVUser* stored,
                                                   bool passwordIsHash) {
    // The history is the store's: a client's record carries none.
    copy.GetOldPasswords().DeleteAll();
    if (stored != nullptr) {
        for (int32_t i = 1; i <= stored->GetOldPasswords().GetCount(); ++i) {
            const COldPassword* old = stored->GetOldPasswords().GetAt(i);
            auto* entry = new COldPassword();
            entry->m_recordId = old->m_recordId;
            entry->UserID = old->UserID;
            entry->Password.AssignString(old->Password);
            entry->dtLastUsed = old->dtLastUsed;
            copy.GetOldPasswords().Append(entry);
        }
    }
    const CAXString storedPassword(stored != nullptr ? stored->Password.GetCString() : "");
    // This return leaves PwdMustChg alone, which the expiry scan relies on: it sets the flag on a
    // copy that carries the marker.
    if (copy.HasUnchangedPassword()) {
        copy.Password.AssignString(storedPassword);
        return;
    }
    bool same;
    if (passwordIsHash)
        same = copy.Password.Compare(storedPassword) == 0;
    else
        same = VerifyPassword(copy.Password.GetCString(), storedPassword.GetCString());
    // The stored hash is kept instead of hashing again. If First1 is stored and FIRST1 arrives,
    // VerifyPassword accepts it, so neither the history nor dtPwdChg changes.
    if (same) {
        copy.Password.AssignString(storedPassword);
        return;
    }
    if (!passwordIsHash) copy.Password.Assign(HashPassword(copy.Password.GetCString()).c_str());
    // A new record has no earlier password, so it gets no history entry and keeps the dtPwdChg and
    // PwdMustChg it came with.
    if (stored == nullptr) return;
    auto* entry = new COldPassword();
    entry->Password.AssignString(storedPassword);
    entry->dtLastUsed.SetNowUtc();
    copy.GetOldPasswords().Append(entry);
    copy.dtPwdChg.SetNowUtc();
    copy.PwdMustChg = 0;
}

// The stamp has its own mutex, so GetUpdateTimeStamp can be answered without waiting for a writer
// that holds the cache.
void CDirectoryServerDbCache::Touch() {
    std::lock_guard<std::mutex> guard(m_stampMutex);
    m_updateTimeStamp.SetNowUtc();
}

// Works on a clone, so the caller's record is not altered by trimming, hashing or the new id.
int32_t CDirectoryServerDbCache::SaveUser(const CNVUser* user, int32_t* recordId, bool passwordIsHash) {
    try {
        if (user == nullptr) return kDSSaveFailed;
        std::unique_ptr<CNVUser> copy(static_cast<CNVUser*>(user->Clone()));
        if (!copy || copy->IsDeleted()) return kDSSaveFailed;
        CDSDbCacheLock lock(this);
        // The intention lock keeps other writers out from the search to the save, so stored,
        // position and the validation result stay true. Readers already inside carry on, and a
        // record that fails validation never has to wait for them.
        if (!lock.ObtainIntentionToWriteLock()) return kDSSaveFailed;
        int32_t position = 0;
        CNVUser* stored = copy->m_recordId != -1 ? FindById(copy->m_recordId, &position) : nullptr;
        // An id the cache does not know is saved as a new record.
        if (stored == nullptr) copy->m_recordId = -1;
        const int32_t valid = ValidateUser(*copy, stored);
        if (valid != kDSSaveOk) return valid;
        if (!lock.ObtainWriteLock() || !lock.ObtainDatabaseLock()) return kDSSaveFailed;
        RecordPasswordChange(*copy, stored, passwordIsHash);
        copy->IsGlobal = 1;
        if (m_db.SaveUserRecord(*copy) == -1) return kDSSaveFailed;
        // The id is read now because the copy is handed to the list below.
        const int32_t id = copy->m_recordId;
        if (stored != nullptr) {
            // The new record takes the old one's place before the old one is freed. The write lock
            // guarantees that no reader still uses the stored pointer.
            m_users.SetItemAt(position, copy.release());
            delete stored;
        } else if (!m_users.AppendIfNotNull(copy.get())) {
            return kDSSaveFailed;
        } else {
            // Ownership is given up only after the list accepted the record.
            copy.release();
        }
        Touch();
        if (recordId) *recordId = id;
        return kDSSaveOk;
    } catch (...) {
        return kDSSaveFailed;
    }
}

int32_t CDirectoryServerDbCache::DeleteUser(int32_t recordId, int32_t actingUserId) {
    try {
        if (recordId == -1) return kDSSaveFailed;
        CAXString acting;
        // The lookup takes a read lock of its own, so it comes before the write lock. It also
        // still finds the name when users delete their own record.
        if (actingUserId != -1) LookupUserNameByID(actingUserId, acting);
        std::unique_ptr<CNVUser> removed;
        {
            CDSDbCacheLock lock(this);
            if (!lock.ObtainWriteLock() || !lock.ObtainDatabaseLock()) return kDSSaveFailed;
            if (!m_db.DeleteUserRecord(recordId)) return kDSSaveFailed;
            int32_t position = 0;
            if (CNVUser* user = FindById(recordId, &position)) {
                m_users.RemoveItems(1, position);
                removed.reset(user);
            }
            Touch();
        }
        // The record was moved out of the list under the lock, so the message can be built and
        // logged after other threads may use the cache again. An id that was not in the list
        // leaves no message.
        if (removed) {
            CAXString text(
                removed->IsCustomer
                    ? "A customer was deleted from the database.  The customer's internal record ID was "
                    : "A user was deleted from the database.  The user's internal record ID was ");
            text.AppendInt(recordId);
            text += " and the first/last name was ";
            CAXString name;
            removed->GetFullName(name);
            text += name;
            text += ".";
            LogCacheEvent(kLogInformation, text.GetCString(), actingUserId != -1 ? acting.GetCString() : nullptr);
        }
        return kDSSaveOk;
    } catch (...) {
        return kDSSaveFailed;
    }
}

bool CDirectoryServerDbCache::ReadDSDbOptions(CDSDbOptions& out) {
    try {
        CDSDbCacheLock lock(this);
        if (!lock.ObtainReadLock()) {
            LogCacheEvent(kLogError, "Unable to read the server database options from cache because of an error "
                           "getting the cache lock.");
            return false;
        }
        out.CopyFrom(m_options);
        return true;
    } catch (...) {
        DbLogUnexpectedError(kLogError, "CDirectoryServerDbCache::ReadDSDbOptions", 0, kDirectoryDbLogName,
                             nullptr);
        return false;
    }
}

int32_t CDirectoryServerDbCache::SaveDSDbOptions(const CDSDbOptions& options) {
    try {
        {
            CDSDbCacheLock lock(this);
            if (!lock.ObtainWriteLock() || !lock.ObtainDatabaseLock()) return kDSSaveFailed;
            if (!m_db.SaveAXDbOptions(options)) return kDSSaveFailed;
            m_options.CopyFrom(options);
        }
        // Runs after the locks are gone, so the callback can call ReadDSDbOptions and see the new
        // values.
        if (m_optionsChanged) m_optionsChanged();
        return kDSSaveOk;
    } catch (...) {
        return kDSSaveFailed;
    }
}

void CDirectoryServerDbCache::GetUpdateTimeStamp(CNVDateTime& out) {
    std::lock_guard<std::mutex> guard(m_stampMutex);
    out = m_updateTimeStamp;
}

void CDirectoryServerDbCache::LookupUserNameByID(int32_t recordId, CAXString& out) {
    out.Empty();
    if (!m_initialized) return;
    CDSDbCacheLock lock(this);
    if (!lock.ObtainReadLock()) return;
    if (const CNVUser* user = FindById(recordId, nullptr)) user->GetFullName(out);
}

// The marker stands in for the stored hash, so the hash stays on the server; when the client sends
// the record back, RecordPasswordChange turns the marker into the stored password again.
std::unique_ptr<CNVUser> CDirectoryServerDbCache::CopyUserForClient(const CNVUser& user,
                                                                    bool keepEmptyPassword) {
    std::unique_ptr<CNVUser> copy(static_cast<CNVUser*>(user.Clone()));
    if (!copy) return nullptr;
    if (!keepEmptyPassword || !copy->Password.IsEmpty()) copy->SetUnchangedPassword();
    copy->GetOldPasswords().DeleteAll();
    return copy;
}

std::unique_ptr<CNVUserList> CDirectoryServerDbCache::CopyUsersForClient(bool keepEmptyPasswords) const {
    auto list = std::make_unique<CNVUserList>();
    for (int32_t i = 1; i <= m_users.GetCount(); ++i) {
        const CNVUser* user = m_users.GetUser(i);
        if (user == nullptr) continue;
        auto copy = CopyUserForClient(*user, keepEmptyPasswords);
        if (copy && list->AppendIfNotNull(copy.get())) copy.release();
    }
    return list;
}

// Collects copies under the read lock and saves them once it is released. SaveUser needs the write
// lock, and would wait in vain for a read lock held by this same thread.
void CDirectoryServerDbCache::CheckUserPasswordsForExpiration(const CNVBaseDateTime& now) {
    try {
        std::vector<std::unique_ptr<CNVUser>> expired;
        {
            CDSDbCacheLock lock(this);
            if (!lock.ObtainReadLock()) return;
            const int32_t days = m_options.m_passwordRules.m_expiryDays;
            if (days <= 0) return;
            for (int32_t i = 1; i <= m_users.GetCount(); ++i) {
                const CNVUser* user = m_users.GetUser(i);
                if (user == nullptr || !user->Enabled || user->IsDeleted()) continue;
                // The limit itself is still allowed: with 90 expiry days a password 90 whole days
                // old passes, and one of 91 days is flagged.
                if (WholeDaysBetween(user->dtPwdChg, now) > days) {
                    auto copy = CopyUserForClient(*user);
                    if (copy) expired.push_back(std::move(copy));
                }
            }
        }
        for (auto& user : expired) {
            user->PwdMustChg = 1;
            SaveUser(user.get(), nullptr);
        }
    } catch (...) {
        DbLogUnexpectedError(kLogError, "CDirectoryServerDbCache::CheckUserPasswordsForExpiration", 0,
                             kDirectoryDbLogName, nullptr);
    }
}
