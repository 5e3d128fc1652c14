// The directory server's single in-memory copy of its database (users,
// options, update time stamp) with its scoped reader/writer lock
// CDSDbCacheLock: many readers, one writer that announces its intention,
// waits for the readers to leave and then writes under the database lock.
// Safe for concurrent use through those locks; a lock object is used by the
// one thread that made it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "messages/directory/ds_records.h"
#include "directory/server/ds_db.h"
#include "model/person.h"
#include "platform/common/clock.h"
#include "server/runtime/sync.h"

// Time-outs of the cache locks in milliseconds (tests shorten them).
struct CDSCacheTimeouts {
    uint32_t readLock = 30000;
    uint32_t intentionLock = 30000;
    uint32_t writeWaitForReaders = 20000;
    uint32_t writeWaitAfterCleanUp = 10000;
    uint32_t databaseLock = 20000;
};

// Results of ValidateUser and SaveUser.
enum : int32_t {
    kDSSaveOk = 0,
    kDSSaveFailed = 1,
    kDSLoginInUse = 5,
    kDSNameMissing = 7,
    kDSNameInUse = 11,
    kDSLoginMissing = 13,
};

class CDirectoryServerDbCache;

class CDSDbCacheLock {
public:
    explicit CDSDbCacheLock(CDirectoryServerDbCache* cache);
    virtual ~CDSDbCacheLock();
    CDSDbCacheLock(const CDSDbCacheLock&) = delete;
    CDSDbCacheLock& operator=(const CDSDbCacheLock&) = delete;

    // Each is true when the lock is held afterwards; failures are logged, and
    // a failed read, intention or write lock writes the status report.
    bool ObtainReadLock();
    bool ObtainIntentionToWriteLock();
    bool ObtainWriteLock();
    bool ObtainDatabaseLock();
    void ReleaseReadLock();
    void ReleaseIntentionLock();
    void ReleaseDatabaseLock();
    void ReleaseAll();

    bool HoldsReadLock() const { return m_readHeld; }
    uint16_t WriteState() const { return m_writeState; }
    bool HoldsDatabaseLock() const { return m_databaseHeld; }

private:
    bool AttemptReadLockOnce(uint32_t timeoutMs);
    bool AttemptIntentionLockOnce();
    bool WaitForReadLocksToClear(uint32_t timeoutMs);

    CDirectoryServerDbCache* m_cache;
    bool m_readHeld = false;
    ax::platform::Clock::WallTime m_readStamp{};
    uint16_t m_writeState = 0;
    bool m_databaseHeld = false;
    CAXMutexMgr m_cacheMutexHolder;
    CAXMutexMgr m_databaseMutexHolder;
};

class CDirectoryServerDbCache {
public:
    explicit CDirectoryServerDbCache(CDSCacheTimeouts timeouts = {}, ax::platform::Clock* clock = nullptr);
    virtual ~CDirectoryServerDbCache();
    CDirectoryServerDbCache(const CDirectoryServerDbCache&) = delete;
    CDirectoryServerDbCache& operator=(const CDirectoryServerDbCache&) = delete;

    // Opens (or creates) "DirectoryServDb/" below the folder and loads it. False, logged, on failure.
    bool Initialize(const char* folder, bool flushAfterWrite);
    bool IsInitialized() const { return m_initialized; }

    // 0 valid or a code of the enum above; trims and cuts the names of the record.
    int32_t ValidateUser(CNVUser& user, const CNVUser* stored);
    // ValidateUser without a stored record under a read lock; 1 for no user.
    int32_t ValidateNewUser(CNVUser* user);
    // Saves a copy of the user. The password is a plain new password, the
    // unchanged marker (keep the stored one) or, with passwordIsHash, a stored
    // hash (the XML import). The history is the stored record's, grown by the
    // replaced password. 0 with recordId set, 1 on failure, or a validation
    // code. The caller must hold no lock of this cache.
    int32_t SaveUser(const CNVUser* user, int32_t* recordId, bool passwordIsHash = false);
    // 0 deleted, 1 failure; actingUserId names the deleting user in the log (-1 none).
    int32_t DeleteUser(int32_t recordId, int32_t actingUserId);

    // A copy of the options under a read lock; false when the lock failed.
    bool ReadDSDbOptions(CDSDbOptions& out);
    // 0 saved, 1 failure (the cached options stay as they were).
    int32_t SaveDSDbOptions(const CDSDbOptions& options);
    void GetUpdateTimeStamp(CNVDateTime& out);
    // The full name of the user of that id; empty when none.
    void LookupUserNameByID(int32_t recordId, CAXString& out);
    // Marks users whose password outlived the expiry days; now is the scan's time.
    void CheckUserPasswordsForExpiration(const CNVBaseDateTime& now);

    // Copies of the users for a client: the password replaced by the
    // unchanged marker and no password history; with keepEmptyPasswords an
    // empty password stays empty (the admin program warns of it). Caller
    // holds a read lock.
    std::unique_ptr<CNVUserList> CopyUsersForClient(bool keepEmptyPasswords = false) const;
    static std::unique_ptr<CNVUser> CopyUserForClient(const CNVUser& user, bool keepEmptyPassword = false);

    // Called after options were saved (the maintenance thread and the log reload).
    void SetOptionsChangedCallback(std::function<void()> callback) { m_optionsChanged = std::move(callback); }

    // Read under a CDSDbCacheLock.
    CNVUserList& Users() { return m_users; }
    CDSDbOptions& Options() { return m_options; }
    CDirectoryServerDB& Database() { return m_db; }
    const std::string& GetFolder() const { return m_folder; }

private:
    friend class CDSDbCacheLock;
    bool InitializeDatabase(bool flushAfterWrite);
    bool LoadFromDatabase();
    void RecordPasswordChange(CNVUser& copy, const CNVUser* stored, bool passwordIsHash);
    CNVUser* FindById(int32_t recordId, int32_t* position) const;
    void Touch();

    CDSCacheTimeouts m_timeouts;
    ax::platform::Clock* m_clock;
    bool m_initialized = false;
    CAXMutex m_cacheMutex;
    CAXMutex m_databaseMutex;
    CNVTrackLocksByThreadIdList m_readLocks;
    std::mutex m_stampMutex;
    CNVDateTime m_updateTimeStamp;
    std::string m_folder;
    CDirectoryServerDB m_db;
    CNVUserList m_users;
    CDSDbOptions m_options;
    std::function<void()> m_optionsChanged;
};
