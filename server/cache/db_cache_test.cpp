/*
 * Checks the cache's record locks, its whole-database lock and its attachment numbering in a
 * temporary folder. The fixture installs a fake session manager as the process-wide link, so a
 * sweep's session look-ups end in a table the test fills, and release notifications end in a list
 * the test compares. Most tests claim locks for invented sessions and then read the cache's state
 * back through its public calls. The link has to be in place before a release or a sweep, and is
 * taken out again before the fake is destroyed.
 */
#include "server/cache/db_cache.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "model/record_kinds.h"
#include "testing/temp_folder.h"

namespace {

// The four-letter code of a text (the texts of the tables below).
int32_t K(const char* code) {
    // The four characters are copied so that AXFourCC receives a terminated array of exactly five
    // bytes instead of a pointer of unknown length. The text must therefore have four letters.
    char exact[5] = {code[0], code[1], code[2], code[3], 0};
    return AXFourCC(exact);
}

// The session manager: answers from a table (unknown ids: not found) and
// records the notifications it is handed.
class FakeSessions : public CCacheSessionLink {
public:
    // A session missing from answers_ counts as gone, so a test must list each session whose locks
    // a sweep should keep.
    CacheSessionLookup FindSession(int32_t sessionId) override {
        std::lock_guard<std::mutex> guard(mutex_);
        ++lookups_;
        auto it = answers_.find(sessionId);
        return it != answers_.end() ? it->second : CacheSessionLookup::kNotFound;
    }
    void HandleChangeNotifications(int32_t databaseId, const CChangeNotificationList& list) override {
        // The list counts from 1. mutex_ is not taken here because the single call takes it for
        // each item, and a std::mutex locked twice by one thread would deadlock.
        for (int32_t i = 1; i <= list.GetCount(); ++i) HandleChangeNotification(databaseId, *list.GetItem(i));
    }
    void HandleChangeNotification(int32_t databaseId, const CChangeNotification& n) override {
        std::lock_guard<std::mutex> guard(mutex_);
        // The order is database id, record id, record kind, change type; expected values must be
        // written the same way.
        sent_.emplace_back(databaseId, n.m_recordId, n.m_recordKind, n.m_changeType);
    }

    std::mutex mutex_;
    std::map<int32_t, CacheSessionLookup> answers_;
    std::vector<std::tuple<int32_t, int32_t, int32_t, int16_t>> sent_;
    int lookups_ = 0;
};

// Makes the protected SetProject callable, so a test can give the cache a project id and folder
// without running an initialisation.
class NorvaneTestCache : public CNorvaneDbCache {
public:
    using CNorvaneDbCache::CNorvaneDbCache;
    using CNorvaneDbCache::SetProject;
};

class DbCacheTest : public ax::testing::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        SetCacheSessionLink(&sessions_);
        // The 7 is the database id that comes back as the first value of each notification
        // recorded.
        cache_.SetProject(7, dir_);
    }
    void TearDown() override {
        // The link is a global pointer to a member of this fixture; left set, it would dangle once
        // the test object is gone.
        SetCacheSessionLink(nullptr);
        TempFolderTest::TearDown();
    }
    // Obtains and answers the holder's (record id, kind, session), or
    // nothing when the lock was granted.
    std::tuple<int32_t, int32_t, int32_t> Refused(int32_t id, int32_t kind, int32_t session) {
        // The user id is derived from the session (session 2 asks as user 102). On refusal the
        // cache hands over a new copy of the conflicting lock, which the unique_ptr frees. All -1
        // means refused without a holder, which stays distinct from the zeros of a granted lock.
        CRecordLock* holder = nullptr;
        if (cache_.ObtainRecordLock(id, kind, 100 + session, session, &holder)) return {0, 0, 0};
        std::unique_ptr<CRecordLock> owned(holder);
        return owned ? std::make_tuple(owned->m_recordId, owned->m_recordKind, owned->m_session)
                     : std::make_tuple(-1, -1, -1);
    }
    bool Held(int32_t id, int32_t kind, int32_t session) {
        return cache_.IsRecordLockHeld(id, kind, session);
    }

    // Declared before cache_, which keeps its address: members are built in this order and
    // destroyed in reverse, so the clock outlives the cache.
    ax::platform::TestClock clock_;
    NorvaneTestCache cache_{&clock_};
    FakeSessions sessions_;
};

TEST_F(DbCacheTest, LockTypesAndTheirRecordIds) {
    struct Case {
        const char* kind;
        int32_t id;
        bool valid;
        const char* storedKind;
        int32_t storedId;
    };
    // 'cust' changes its kind but keeps id 12, while the whole-list kinds 'comp' and 'wflw' lose
    // their ids 7 and 9 to 1. The invalid code must come back unchanged.
    const Case cases[] = {
        {"cust", 12, true, "user", 12}, {"comp", 7, true, "comp", 1}, {"wflw", 9, true, "wflw", 1},
        {"dfct", 33, true, "dfct", 33}, {"ntfy", 4, true, "ntfy", 4}, {"bogs", 1, false, "bogs", 1},
    };
    for (const Case& c : cases) {
        // Copies, because the call rewrites both arguments in place.
        int32_t kind = K(c.kind);
        int32_t id = c.id;
        EXPECT_EQ(CNorvaneDbCache::ValidateLockRecordType(kind, id), c.valid) << c.kind;
        EXPECT_EQ(kind, K(c.storedKind)) << c.kind;
        EXPECT_EQ(id, c.storedId) << c.kind;
    }
    ASSERT_TRUE(cache_.ObtainRecordLock(12, K("cust"), 100, 1, nullptr));
    EXPECT_TRUE(Held(12, K("user"), 1));
    // The lock is stored as 'user', so a query by 'cust' finds it only if queries convert the kind
    // as claims do.
    EXPECT_FALSE(cache_.IsRecordUnlocked(12, K("cust")));
    ASSERT_TRUE(cache_.ObtainRecordLock(7, K("comp"), 100, 1, nullptr));
    EXPECT_TRUE(Held(1, K("comp"), 1));
    EXPECT_FALSE(cache_.ObtainRecordLock(1, K("bogs"), 100, 1, nullptr));
}

TEST_F(DbCacheTest, ConflictingLocksAreRefusedWithTheirHolder) {
    ASSERT_TRUE(cache_.ObtainRecordLock(1, K("wtrn"), 102, 2, nullptr));
    // The group claim fails on one member held by session 2, and the holder names that member, not
    // the kind asked for. The loop below shows that no other member stays claimed after the
    // failure.
    EXPECT_EQ(Refused(1, K("wflw"), 1), std::make_tuple(1, K("wtrn"), 2));
    for (const char* member : {"wflw", "wste", "wevt"})
        EXPECT_TRUE(cache_.IsRecordUnlocked(1, K(member))) << member;

    ASSERT_TRUE(cache_.ObtainRecordLock(1, K("fdef"), 103, 3, nullptr));
    EXPECT_EQ(Refused(1, K("cudf"), 1), std::make_tuple(1, K("fdef"), 3));
    cache_.ReleaseRecordLock(1, K("fdef"), 3);
    ASSERT_TRUE(cache_.ObtainRecordLock(1, K("fldd"), 103, 3, nullptr));
    EXPECT_EQ(Refused(1, K("fdef"), 1), std::make_tuple(1, K("fldd"), 3));

    // Asking again for one's own lock is refused, with oneself as holder.
    ASSERT_TRUE(cache_.ObtainRecordLock(44, K("dfct"), 101, 1, nullptr));
    EXPECT_EQ(Refused(44, K("dfct"), 1), std::make_tuple(44, K("dfct"), 1));

    // A whole group is taken and released together.
    cache_.ReleaseRecordLock(1, K("wtrn"), 2);
    ASSERT_TRUE(cache_.ObtainRecordLock(1, K("wflw"), 101, 1, nullptr));
    for (const char* member : {"wflw", "wste", "wevt", "wtrn", "fdef"})
        EXPECT_TRUE(Held(1, K(member), 1)) << member;
    // Both groups contain 'fdef', so holding one group shuts other sessions out of the other.
    EXPECT_EQ(Refused(1, K("fldr"), 2), std::make_tuple(1, K("fdef"), 1));
    EXPECT_TRUE(cache_.IsRecordUnlocked(1, K("fldr"))) << "the members walked are given back";
    cache_.ReleaseRecordLock(1, K("wflw"), 1);
    EXPECT_TRUE(cache_.IsRecordUnlocked(1, K("wste")));
    EXPECT_TRUE(cache_.IsRecordUnlocked(1, K("fdef")));
}

TEST_F(DbCacheTest, ReleasesNotifyTheProjectsSessions) {
    ASSERT_TRUE(cache_.ObtainRecordLock(5, K("dfct"), 101, 1, nullptr));
    ASSERT_TRUE(cache_.ObtainRecordLock(6, K("task"), 101, 1, nullptr));
    ASSERT_TRUE(cache_.ObtainRecordLock(8, K("dfct"), 102, 2, nullptr));

    cache_.ReleaseRecordLock(-1, K("dfct"), 1);
    EXPECT_TRUE(sessions_.sent_.empty());
    EXPECT_TRUE(cache_.IsRecordLockHeldWithoutCacheLock(-1, K("dfct"), 9))
        << "an unstored record counts as held";

    cache_.ReleaseRecordLock(5, K("dfct"), 1);
    // Record 5 is already released, so only the task is left to session 1 and one further
    // notification follows. Session 2's lock on record 8 accounts for the final count of 1.
    cache_.ReleaseSessionRecordLocks(1);
    using Sent = std::tuple<int32_t, int32_t, int32_t, int16_t>;
    EXPECT_EQ(sessions_.sent_, (std::vector<Sent>{{7, 5, K("dfct"), 6}, {7, 6, K("task"), 6}}));
    EXPECT_EQ(cache_.CountRecordLocks(), 1);
}

// Record locks have a mutex of their own: a reader building a long list
// keeps no claim or release waiting, and neither takes the cache's
// exclusive side.
TEST_F(DbCacheTest, ClaimingAndReleasingARecordTakeNoCacheLock) {
    // The read lock stays held through every call below, so a claim or release needing the
    // exclusive side could not go through unnoticed; the counter comparison at the end confirms
    // it.
    CNVDbCacheLock reader(&cache_);
    ASSERT_TRUE(reader.ObtainReadLock());
    const uint64_t exclusiveBefore = cache_.m_exclusiveLocksTaken;
    ASSERT_TRUE(cache_.ObtainRecordLock(5, K("dfct"), 101, 1, nullptr));
    ASSERT_TRUE(cache_.ObtainRecordLock(1, K("wflw"), 101, 1, nullptr));
    EXPECT_TRUE(Held(5, K("dfct"), 1));
    EXPECT_FALSE(cache_.IsRecordUnlocked(5, K("dfct")));
    cache_.ReleaseRecordLock(5, K("dfct"), 1);
    cache_.ReleaseSessionRecordLocks(1);
    EXPECT_EQ(cache_.CountRecordLocks(), 0);
    EXPECT_EQ(cache_.m_exclusiveLocksTaken, exclusiveBefore);
}

TEST_F(DbCacheTest, TheSweepDropsOnlyLocksOfSessionsKnownToBeGone) {
    sessions_.answers_[1] = CacheSessionLookup::kFound;
    ASSERT_TRUE(cache_.ObtainRecordLock(5, K("dfct"), 101, 1, nullptr));
    ASSERT_TRUE(cache_.ObtainRecordLock(6, K("dfct"), 102, 2, nullptr));
    ASSERT_TRUE(cache_.ObtainRecordLock(7, K("dfct"), 102, 2, nullptr));
    // Emptied so that the last check sees only what the sweeps send.
    sessions_.sent_.clear();

    // The manager cannot answer for session 2 (its mutex timed out): the
    // session may be alive, so its locks stay.
    sessions_.answers_[2] = CacheSessionLookup::kBusy;
    cache_.CleanUpRecordLocks();
    EXPECT_EQ(cache_.CountRecordLocks(), 3);

    // Without a session manager nothing can be known either.
    SetCacheSessionLink(nullptr);
    cache_.CleanUpRecordLocks();
    EXPECT_EQ(cache_.CountRecordLocks(), 3);
    // Needed before the last sweep: with no link every look-up reads as busy and nothing would be
    // removed.
    SetCacheSessionLink(&sessions_);

    // At the next sweep it answers: session 2 is gone.
    sessions_.answers_.erase(2);
    cache_.CleanUpRecordLocks();
    // Session 2's locks on records 6 and 7 go, leaving one of three.
    EXPECT_EQ(cache_.CountRecordLocks(), 1);
    EXPECT_TRUE(Held(5, K("dfct"), 1));
    EXPECT_TRUE(sessions_.sent_.empty()) << "the sweep notifies nobody";
}

TEST_F(DbCacheTest, WholeDatabaseLockBelongsToOneSession) {
    EXPECT_EQ(cache_.GetDatabaseLockOwner(), 0);
    // The session comes first, then the user: 3 is the session, 42 the owner.
    cache_.SetDatabaseLockRecord(3, 42);
    EXPECT_EQ(cache_.GetDatabaseLockOwner(), 42);
    EXPECT_EQ(cache_.GetDatabaseLockSession(), 3);
    // Session 4 does not hold the lock, so its release must change nothing.
    cache_.ReleaseDatabaseLockRecordForSession(4);
    EXPECT_EQ(cache_.GetDatabaseLockOwner(), 42);
    cache_.ReleaseDatabaseLockRecordForSession(3);
    EXPECT_EQ(cache_.GetDatabaseLockOwner(), 0);
    cache_.SetDatabaseLockRecord(5, 43);
    cache_.ReleaseDatabaseLockRecord();
    EXPECT_EQ(cache_.GetDatabaseLockSession(), 0);
}

TEST_F(DbCacheTest, AttachmentArchiveNamesSkipFilesThatExist) {
    ASSERT_EQ(mkdir(PathOf("Attach").c_str(), 0700), 0);
    Put("Attach/00000005.dat", "taken");
    cache_.SetNextAttachmentNumber(5);
    std::string name;
    ASSERT_TRUE(cache_.MakeNewAttachmentFileName(name));
    EXPECT_EQ(name, "00000006.dat");
    // Number 5 is taken on disk, 6 is handed out, and the counter already stands at 7 for the next
    // call.
    EXPECT_EQ(cache_.GetNextAttachmentNumber(), 7u);
    EXPECT_EQ(cache_.MakeAttachmentFilePath(name), PathOf("Attach/00000006.dat"));

    // From this number on none are left, so the call must report failure.
    cache_.SetNextAttachmentNumber(0x7FFFFFFF);
    EXPECT_FALSE(cache_.MakeNewAttachmentFileName(name));
}

}  // namespace
