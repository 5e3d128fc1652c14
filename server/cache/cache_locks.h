// The reader/writer lock of one project cache. Lock objects are scoped and
// used by one thread only (the thread that obtains also releases); the cache
// parts they lock are safe for concurrent use.
//
// Its modes, and what each holds:
//   R  read            an entry in the read-lock list
//   S  snapshot read   an entry in the snapshot list (ObtainReadLockBesideRecordWrites,
//                      or a read turned into one by ConvertReadLockToSnapshotRead)
//   T  writer's turn   the turn mutex and a read entry (ObtainWriterTurn)
//   I  intention       the turn mutex and the cache mutex (ObtainIntentionToWriteLock)
//   RW record write    I, and the read-lock list seen empty (ObtainRecordWriteLock)
//   W  write           I, and both lists seen empty (ObtainWriteLock)
//   D  database        the database mutex (ObtainDatabaseLock), apart from the others
//
// One mode held (row) against another asked for by another thread (column):
// "+" runs beside it, "w" waits until it is released (or times out).
//
//   held \ asked   R   S   T   I   RW  W   D
//   R              +   +   +   +   w   w   +
//   S              +   +   +   +   +   w   +
//   T              +   +   w   w   w   w   +
//   I              w   w   w   w   w   w   +
//   RW             w   +   w   w   w   w   +
//   W              w   w   w   w   w   w   +
//   D              +   +   +   +   +   +   w
//
// So: one writer at a time of any kind (T, I, RW, W all hold the turn
// mutex), which is what keeps a number handed out by a save (under T) apart
// from one read or handed out by a renumber, merge or numbering (under I
// then W). Readers never wait for a writer's turn, only for a writer that
// holds the cache mutex; a reader already in when an intention comes stays
// until it leaves (the intention's write waits for it). A record write
// changes only what snapshot readers leave alone, so they run beside it.
// An intention and a write ask the cache to hold back saves whose change is
// in the log but not yet in the cache first (HoldBackSaves), so what they
// read holds every save acknowledged before them.
// Order: the turn mutex before the cache mutex before the database mutex.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "platform/common/clock.h"
#include "server/runtime/sync.h"

// Time-outs in milliseconds.
inline constexpr uint32_t kCacheReadLockWait = 30000;
inline constexpr uint32_t kCacheIntentionLockWait = 30000;
inline constexpr uint32_t kCacheWriteWaitForReaders = 20000;
inline constexpr uint32_t kCacheWriteWaitAfterCleanUp = 10000;
inline constexpr uint32_t kCacheDatabaseLockWait = 20000;

// The parts of a project cache that its locks use; the cache owns them.
class CNVLockableCache {
public:
    explicit CNVLockableCache(ax::platform::Clock* clock = nullptr)
        : m_clock(clock != nullptr ? clock : &ax::platform::Clock::System()), m_cacheMutex(m_clock, true),
          m_writerTurnMutex(m_clock, true), m_databaseMutex(m_clock), m_readLocks(m_clock),
          m_snapshotReadLocks(m_clock) {}
    virtual ~CNVLockableCache() = default;

    ax::platform::Clock* m_clock;
    // Fair: a reader queued behind a writer is not passed by later writers.
    CAXMutex m_cacheMutex;
    // The writers' turn: held by every writer (T, I, RW, W above), so one
    // writer at a time reads what it changes and writes through the
    // database. Apart from the cache mutex, so that no reader ever queues
    // behind a writer that only takes its turn.
    CAXMutex m_writerTurnMutex;
    CAXMutex m_databaseMutex;
    CNVTrackLocksByThreadIdList m_readLocks;
    // The list readers that read a published snapshot (and the parts of the
    // cache record writes leave alone) without a read-lock entry.
    CNVTrackLocksByThreadIdList m_snapshotReadLocks;
    // The project's maintenance thread (its read entries survive the clean-up
    // of vanished threads); 0 until it starts.
    std::atomic<uint32_t> m_maintenanceThreadId{0};
    // Intention (and so write) locks taken so far: each keeps new readers
    // out while it is held. Counted for tests and benchmarks.
    std::atomic<uint64_t> m_exclusiveLocksTaken{0};
    // Intention locks held now. While there is none, a reader adds its entry
    // without the cache mutex (and steps back behind a writer that came in
    // meanwhile), so that readers do not queue for the mutex among themselves.
    std::atomic<uint32_t> m_intentionsHeld{0};
    // Intention and write locks held now that are not record writes: a
    // reader beside record writes (ObtainReadLockBesideRecordWrites) waits
    // only while there is one.
    std::atomic<uint32_t> m_fullIntentionsHeld{0};
    // Intention (and write) locks released so far: what readers computed
    // from the cache stays valid while this count stays.
    std::atomic<uint64_t> m_writesEnded{0};
    // Called on a reader's thread each time its read lock became a snapshot
    // read (tests hold a long reader there while writers come and go); set
    // before the cache is shared between threads.
    std::function<void()> m_onSnapshotRead;
    // Called on a writer's thread each time it came to hold an intention
    // (not a record write's): saves let go meanwhile queue for the turn it
    // holds (tests hold the writer there). Set before the cache is shared.
    std::function<void()> m_onIntentionHeld;

    // Saves whose change is in the project's log but not yet in the cache
    // (a cache may publish its saves after their log sync, outside the
    // writer's turn). No other writer may come in between: the save's later
    // publishing would undo what it changed in the cache, or find its record
    // replaced and fail although it is stored. Intention and write locks call
    // HoldBackSaves before they take the cache mutex: it waits up to
    // timeoutMs until no such save is left and keeps saves that come after
    // it from being written (false when they did not end in time; nothing
    // held back then); LetSavesGo, once the mutex is had or not, lets them
    // be written again (hold: what HoldBackSaves gave). Saves and these
    // writers go in the order they came: a save is held back only by writers
    // that came before it, never by one that came after, so that writers
    // arriving one after another cannot keep a save waiting for ever.
    // A cache without such saves has nothing to wait for.
    virtual bool HoldBackSaves(uint32_t timeoutMs, uint64_t* hold) {
        (void)timeoutMs;
        *hold = 0;
        return true;
    }
    virtual void LetSavesGo(uint64_t hold) { (void)hold; }
};

class CNVDbCacheLock {
public:
    // Holds nothing yet. A lock over no cache obtains nothing (every obtain
    // returns false without logging).
    explicit CNVDbCacheLock(CNVLockableCache* cache);
    virtual ~CNVDbCacheLock();
    CNVDbCacheLock(const CNVDbCacheLock&) = delete;
    CNVDbCacheLock& operator=(const CNVDbCacheLock&) = delete;

    // Each returns true when the lock is held afterwards; failures are logged
    // (and a failed read, intention or write lock writes the status report).
    // The intention waits for the writer's turn of others (a save's batch)
    // and then keeps new readers out; the write waits for the readers too.
    bool ObtainReadLock();
    bool ObtainIntentionToWriteLock();
    bool ObtainWriteLock();
    bool ObtainDatabaseLock();
    // The writer's turn: no other writer of any kind, while readers still
    // come and go. It reads the cache as a reader does (a read-lock entry,
    // so record and other writes wait for it), on a mutex of its own: no
    // reader ever waits for it. Callers read the cache and write through the database;
    // they change nothing of the cache until a write lock, which gives the
    // turn up first (other writers may come in between). Reported as
    // intention (1).
    bool ObtainWriterTurn();
    // A record write: waits for the writers' turn to be free (without
    // keeping readers out meanwhile), then keeps new readers out and waits
    // for the read locks held now, not for snapshot readers. Callers change only a record's
    // entry in its list, the users' statistics and the option of the next
    // number, which snapshot readers leave alone. Saves are published under
    // it: unlike intention and write locks it does not wait for the saves
    // the cache holds in its log (HoldBackSaves).
    bool ObtainRecordWriteLock();
    // A read of what record writes leave alone: the project's configuration
    // and settings, the users and their own settings, never the defect
    // list, the users' statistics or the next number. It is a snapshot read
    // (record writes neither wait for it nor keep it out; other writes do
    // both) and waits only while an intention or write that is not a record
    // write is held. True when held (HoldsSnapshotRead); a lock that holds
    // any lock already reads under that.
    bool ObtainReadLockBesideRecordWrites();
    // A held read lock becomes a snapshot read: its entry moves to the list
    // of snapshot readers. False (nothing held afterwards) when no read lock
    // was held or the entry could not be added.
    bool ConvertReadLockToSnapshotRead();
    void ReleaseSnapshotRead();
    bool HoldsSnapshotRead() const { return m_snapshotHeld; }
    // The write or intention lock becomes a read lock without a gap; false
    // (logged as a warning) when neither is held.
    bool ConvertWriteLockToReadLock(bool alsoReleaseDatabaseLock);
    void ReleaseReadLock();
    void ReleaseIntentionLock();
    void ReleaseDatabaseLock();
    void ReleaseAll();

    bool HoldsReadLock() const { return m_readHeld; }
    // 0 none, 1 intention to write, 2 write.
    uint16_t WriteState() const { return m_writeState; }
    bool HoldsDatabaseLock() const { return m_databaseHeld; }
    CNVLockableCache* GetLockedCache() const { return m_cache; }

protected:
    bool AttemptReadLockOnce(uint16_t timeoutMs);
    // publishing: a record write, which publishes saves and does not wait
    // for them (HoldBackSaves).
    bool AttemptIntentionLockOnce(bool publishing);
    // Waits for the entries of the list, clearing those of vanished threads
    // once the first wait runs out.
    bool WaitForEntriesToClear(CNVTrackLocksByThreadIdList& entries);
    // ObtainWriteLock (record false) and ObtainRecordWriteLock (true).
    bool ObtainWrite(bool record);

private:
    bool AddReadEntry();

    CNVLockableCache* m_cache;
    bool m_readHeld = false;
    ax::platform::Clock::WallTime m_readStamp{};
    uint16_t m_writeState = 0;
    // The writer's turn alone: its mutex and a read entry, no cache mutex.
    bool m_turnOnly = false;
    // The write held is a record write.
    bool m_recordWrite = false;
    bool m_snapshotHeld = false;
    // The intention held is counted in m_fullIntentionsHeld.
    bool m_fullIntention = false;
    ax::platform::Clock::WallTime m_snapshotStamp{};
    bool m_databaseHeld = false;
    CAXMutexMgr m_cacheMutexHolder;
    CAXMutexMgr m_turnMutexHolder;
    CAXMutexMgr m_databaseMutexHolder;

    // Gives the writer's turn up: its read entry and its mutex.
    void ReleaseTurn();
    // Counts the intention held as one that is not a record write.
    void CountFullIntention();
    // Adds this lock's entry to the snapshot readers; false (logged) when it
    // could not be added.
    bool AddSnapshotEntry();
};
