#include "server/cache/cache_locks.h"

#include "server/runtime/error_log.h"

CNVDbCacheLock::CNVDbCacheLock(CNVLockableCache* cache)
    : m_cache(cache), m_cacheMutexHolder(cache != nullptr ? &cache->m_cacheMutex : nullptr),
      m_turnMutexHolder(cache != nullptr ? &cache->m_writerTurnMutex : nullptr),
      m_databaseMutexHolder(cache != nullptr ? &cache->m_databaseMutex : nullptr) {}

CNVDbCacheLock::~CNVDbCacheLock() {
    ReleaseAll();
}

bool CNVDbCacheLock::AddReadEntry() {
    m_readStamp = m_cache->m_clock->WallNow();
    if (m_cache->m_readLocks.AddLock(m_readStamp)) {
        m_readHeld = true;
        return true;
    }
    LogMessage(kLogError, "Error adding lock to the list of cache read locks.");
    return false;
}

bool CNVDbCacheLock::AttemptReadLockOnce(uint16_t timeoutMs) {
    if (m_cache->m_intentionsHeld.load() == 0) {
        // No writer about: the entry goes in without the cache mutex. A
        // writer that takes its intention lock meanwhile either sees the
        // entry and waits for it, or is seen here, and this reader steps
        // back to queue for the mutex behind it.
        try {
            if (!AddReadEntry()) return true;
        } catch (...) {
            LogUnexpectedError(kLogError, "CNVDbCacheLock::AttemptReadLockOnce()");
            return true;
        }
        if (m_cache->m_intentionsHeld.load() == 0) return true;
        ReleaseReadLock();
    }
    if (!m_cacheMutexHolder.GetLock(timeoutMs)) return false;
    try {
        AddReadEntry();
    } catch (...) {
        LogUnexpectedError(kLogError, "CNVDbCacheLock::AttemptReadLockOnce()");
    }
    m_cacheMutexHolder.Release();
    return true;
}

bool CNVDbCacheLock::ObtainReadLock() {
    if (m_cache == nullptr) return false;
    if (m_readHeld || m_writeState != 0) return true;
    if (!AttemptReadLockOnce(static_cast<uint16_t>(kCacheReadLockWait))) {
        LogMessage(kLogError, "Unable to obtain a CNVDbCacheLock read cache lock.");
        WriteServerStatusReport();
    }
    return m_readHeld || m_writeState != 0;
}

bool CNVDbCacheLock::AttemptIntentionLockOnce(bool publishing) {
    if (m_writeState != 0) return true;
    // Saves in the log that the cache has not caught up with go first
    // (their publishing is the one writer that may not wait for them); a
    // thread that holds the mutex already has had them go.
    const bool holdBack = !publishing && !m_cache->m_cacheMutex.HeldByCaller();
    uint64_t hold = 0;
    if (holdBack && !m_cache->HoldBackSaves(kCacheIntentionLockWait, &hold)) return false;
    // The writers' turn first (without keeping readers out meanwhile), then
    // the cache mutex: always in this order. Held, the turn keeps every save
    // from numbering or writing beside this writer, which reads the next
    // number and the defect list as they stay until it writes.
    const bool turn = m_turnMutexHolder.GetLock(kCacheIntentionLockWait);
    const bool locked = turn && m_cacheMutexHolder.GetLock(kCacheIntentionLockWait);
    if (locked) {
        m_writeState = 1;
        // From here on new readers queue for the cache mutex this lock holds.
        m_cache->m_intentionsHeld.fetch_add(1);
        m_cache->m_exclusiveLocksTaken.fetch_add(1, std::memory_order_relaxed);
        // Readers beside record writes wait for it from here on too, before
        // saves are let go and the hook runs.
        if (!publishing) CountFullIntention();
    } else if (turn) {
        m_turnMutexHolder.Release();
    }
    // Saves held back may queue again: they wait for the turn this lock holds.
    if (holdBack) m_cache->LetSavesGo(hold);
    if (locked && !publishing && m_cache->m_onIntentionHeld) m_cache->m_onIntentionHeld();
    return locked;
}

void CNVDbCacheLock::CountFullIntention() {
    if (m_fullIntention) return;
    m_fullIntention = true;
    m_cache->m_fullIntentionsHeld.fetch_add(1);
}

bool CNVDbCacheLock::ObtainIntentionToWriteLock() {
    if (m_turnOnly) ReleaseTurn();
    if (m_cache == nullptr || m_readHeld) return false;
    if (AttemptIntentionLockOnce(false)) {
        CountFullIntention();
        return true;
    }
    LogMessage(kLogError, "Unable to obtain a CNVDbCacheLock intention to write cache lock.");
    WriteServerStatusReport();
    return false;
}

bool CNVDbCacheLock::WaitForEntriesToClear(CNVTrackLocksByThreadIdList& entries) {
    if (entries.WaitUntilEmpty(kCacheWriteWaitForReaders)) return true;
    entries.CleanUpInvalidLocks(m_cache->m_maintenanceThreadId.load());
    return entries.WaitUntilEmpty(kCacheWriteWaitAfterCleanUp);
}

bool CNVDbCacheLock::ObtainWriteLock() {
    return ObtainWrite(false);
}

bool CNVDbCacheLock::ObtainRecordWriteLock() {
    return ObtainWrite(true);
}

bool CNVDbCacheLock::ObtainWrite(bool record) {
    if (m_turnOnly) ReleaseTurn();
    if (m_cache == nullptr || m_readHeld || m_snapshotHeld) return false;
    // A write held serves either; a record write serves a record write.
    if (m_writeState == 2 && (record || !m_recordWrite)) return true;
    const uint16_t onEntry = m_writeState;
    if (AttemptIntentionLockOnce(record)) {
        // Counted before it waits for the snapshot readers: readers beside
        // record writes that come later queue behind it.
        if (!record) CountFullIntention();
        // Both wait for the readers; a write for the snapshot readers too.
        const bool clear = (m_writeState == 2 || WaitForEntriesToClear(m_cache->m_readLocks)) &&
                           (record || WaitForEntriesToClear(m_cache->m_snapshotReadLocks));
        if (clear) {
            m_writeState = 2;
            m_recordWrite = record;
            return true;
        }
        if (onEntry == 0) ReleaseIntentionLock();
    }
    LogMessage(kLogError, "Unable to obtain a CNVDbCacheLock write cache lock.");
    WriteServerStatusReport();
    return false;
}

bool CNVDbCacheLock::ObtainWriterTurn() {
    if (m_cache == nullptr || m_readHeld || m_snapshotHeld) return false;
    if (m_writeState != 0) return true;
    bool had = m_turnMutexHolder.GetLock(kCacheIntentionLockWait);
    if (had) {
        // A reader of the cache while it prepares its saves: what it reads
        // stays put until it gives the turn up.
        had = AttemptReadLockOnce(static_cast<uint16_t>(kCacheReadLockWait)) && m_readHeld;
        if (!had) m_turnMutexHolder.Release();
    }
    if (!had) {
        LogMessage(kLogError, "Unable to obtain a CNVDbCacheLock intention to write cache lock.");
        WriteServerStatusReport();
        return false;
    }
    m_writeState = 1;
    m_turnOnly = true;
    return true;
}

void CNVDbCacheLock::ReleaseTurn() {
    if (!m_turnOnly) return;
    ReleaseReadLock();
    m_turnMutexHolder.Release();
    m_writeState = 0;
    m_turnOnly = false;
}

bool CNVDbCacheLock::AddSnapshotEntry() {
    m_snapshotStamp = m_cache->m_clock->WallNow();
    bool added = false;
    try {
        added = m_cache->m_snapshotReadLocks.AddLock(m_snapshotStamp);
    } catch (...) {
        LogUnexpectedError(kLogError, "CNVDbCacheLock::AddSnapshotEntry()");
    }
    if (!added) LogMessage(kLogError, "Error adding lock to the list of cache snapshot read locks.");
    m_snapshotHeld = added;
    return added;
}

bool CNVDbCacheLock::ConvertReadLockToSnapshotRead() {
    if (m_cache == nullptr || !m_readHeld) return false;
    // The entry goes in before the read entry goes: a writer waiting for the
    // readers finds it once the read entry is gone.
    const bool added = AddSnapshotEntry();
    ReleaseReadLock();
    if (!added) return false;
    if (m_cache->m_onSnapshotRead) m_cache->m_onSnapshotRead();
    return true;
}

bool CNVDbCacheLock::ObtainReadLockBesideRecordWrites() {
    if (m_cache == nullptr) return false;
    if (m_readHeld || m_snapshotHeld || m_writeState != 0) return true;
    if (m_cache->m_fullIntentionsHeld.load() == 0) {
        // As the plain read does: a writer that takes its intention
        // meanwhile either sees the entry and waits for it, or is seen here
        // and this reader steps back to queue behind it.
        if (!AddSnapshotEntry()) return false;
        if (m_cache->m_fullIntentionsHeld.load() == 0) return true;
        ReleaseSnapshotRead();
    }
    // A writer of more than records is about: the plain read queues behind
    // it, and the entry moves to the snapshot readers once in.
    if (!ObtainReadLock()) return false;
    const bool added = AddSnapshotEntry();
    ReleaseReadLock();
    return added;
}

void CNVDbCacheLock::ReleaseSnapshotRead() {
    if (!m_snapshotHeld) return;
    m_cache->m_snapshotReadLocks.DeleteLock(m_snapshotStamp);
    m_snapshotHeld = false;
}

bool CNVDbCacheLock::ObtainDatabaseLock() {
    if (m_cache == nullptr) return false;
    if (m_databaseHeld) return true;
    if (!m_databaseMutexHolder.GetLock(kCacheDatabaseLockWait)) {
        LogMessage(kLogError, "Unable to obtain a CNVDbCacheLock database lock.");
        return false;
    }
    m_databaseHeld = true;
    return true;
}

bool CNVDbCacheLock::ConvertWriteLockToReadLock(bool alsoReleaseDatabaseLock) {
    if (m_cache == nullptr) return false;
    if (m_writeState == 0) {
        LogMessage(kLogWarning, "Unable to convert a CNVDbCacheLock write cache lock to a read lock.");
        return false;
    }
    if (m_turnOnly) {
        // The turn's read entry stays.
        m_turnMutexHolder.Release();
        m_writeState = 0;
        m_turnOnly = false;
        if (alsoReleaseDatabaseLock) ReleaseDatabaseLock();
        return true;
    }
    // Added while the cache mutex is still held: no writer can come in between.
    AddReadEntry();
    ReleaseIntentionLock();
    if (alsoReleaseDatabaseLock) ReleaseDatabaseLock();
    return true;
}

void CNVDbCacheLock::ReleaseReadLock() {
    if (!m_readHeld) return;
    m_cache->m_readLocks.DeleteLock(m_readStamp);
    m_readHeld = false;
}

void CNVDbCacheLock::ReleaseIntentionLock() {
    if (m_writeState == 0) return;
    if (m_turnOnly) {
        ReleaseTurn();
        return;
    }
    if (m_fullIntention) {
        m_fullIntention = false;
        m_cache->m_fullIntentionsHeld.fetch_sub(1);
    }
    m_cache->m_intentionsHeld.fetch_sub(1);
    m_cache->m_writesEnded.fetch_add(1);
    m_cacheMutexHolder.Release();
    m_turnMutexHolder.Release();
    m_writeState = 0;
    m_recordWrite = false;
}

void CNVDbCacheLock::ReleaseDatabaseLock() {
    if (!m_databaseHeld) return;
    m_databaseMutexHolder.Release();
    m_databaseHeld = false;
}

void CNVDbCacheLock::ReleaseAll() {
    ReleaseReadLock();
    ReleaseSnapshotRead();
    ReleaseIntentionLock();
    ReleaseDatabaseLock();
}
