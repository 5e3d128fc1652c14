/*
 * Checks when a session's read lock on the project cache is taken and given back, mostly by
 * counting the cache's readers around each step. The cases cover a request sent through the
 * dispatcher, the lock-free look-up, the end of a connection, sessions lacking a database id or a
 * cache, and record lock work.
 */
#include <gtest/gtest.h>

#include "foundation/protocol/ax_request.h"
#include "model/record_kinds.h"
#include "server/session/session_cache_test_fixture.h"

namespace {

using ax::server::session::testing::SessionCacheTest;

// Carries only a type number, enough to reach the handler registered for that number without a
// message body.
class AnyRequest : public CAXRequest {
public:
    explicit AnyRequest(uint16_t type) : CAXRequest(type) {}
    bool Reset() override { return true; }
    bool Prepare() override { return true; }
    bool Write(CAXReqBuffer&) override { return true; }
    bool Read(CAXReqBuffer&) override { return true; }
};

class SessionCacheLockTest : public SessionCacheTest {
protected:
    // Handlers are registered on the class, not on one session, so a test's lambda, which captures
    // locals by reference, would otherwise outlive them.
    void TearDown() override {
        CAXUserSession::ClearHandlers();
        SessionCacheTest::TearDown();
    }
    size_t Readers() { return cache_->m_readLocks.GetCount(); }
};

TEST_F(SessionCacheLockTest, ALockedLookUpLastsUntilTheRequestEnds) {
    CAXUserSession& session = NewSession(adminId_);
    size_t readersInHandler = 0;
    CAmbrixDbCache* seen = nullptr;
    CAXUserSession::RegisterHandler(700, [&](CAXUserSession& s, CAXRequest& request) {
        seen = s.GetReadLockedAmbrixDbCache();
        // A second look-up reuses the lock the session holds.
        s.GetReadLockedDbCache();
        // Counted inside the handler, because the lock is gone again once HandleRequest returns.
        readersInHandler = Readers();
        auto response = std::make_unique<CAXRequestResponse>();
        response->CopyHeaderFrom(request);
        return response;
    });
    AnyRequest request(700);
    ASSERT_NE(session.HandleRequest(request), nullptr);
    EXPECT_EQ(seen, cache_.get());
    EXPECT_EQ(readersInHandler, 1u);
    EXPECT_EQ(session.GetCacheReadLock(), nullptr);
    EXPECT_EQ(Readers(), 0u) << "the dispatcher gave the read lock back";

    // The lock-free look-up gives a held lock back first; so does the end of a connection.
    ASSERT_NE(session.GetReadLockedDbCache(), nullptr);
    EXPECT_EQ(session.LookUpAmbrixDbCache(), cache_.get());
    EXPECT_EQ(Readers(), 0u);
    ASSERT_NE(session.GetReadLockedDbCache(), nullptr);
    session.ReleaseDbCache();
    EXPECT_EQ(session.GetCacheReadLock(), nullptr);
    EXPECT_EQ(Readers(), 0u);
}

TEST_F(SessionCacheLockTest, SessionsWithoutAProjectGetNoLock) {
    CAXUserSession noProject;
    // Has a cache but no database id, so the id alone causes the refusal; noCache below is the
    // reverse case.
    noProject.SetDbCache(cache_.get());
    EXPECT_FALSE(noProject.ObtainCacheReadLock()) << "database id 0";
    EXPECT_EQ(noProject.GetCacheReadLock(), nullptr);
    // The locked look-up tries to obtain the lock itself and passes the refusal on as null.
    EXPECT_EQ(noProject.GetReadLockedDbCache(), nullptr);

    CAXUserSession noCache;
    noCache.SetDatabaseId(kDatabaseId);
    EXPECT_FALSE(noCache.ObtainCacheReadLock());
    EXPECT_EQ(noCache.GetCacheReadLock(), nullptr);
    EXPECT_EQ(Readers(), 0u);
}

TEST_F(SessionCacheLockTest, RecordLockWorkGivesTheSessionsReadLockBackFirst) {
    CAXUserSession& session = NewSession(adminId_);
    const int32_t group = cache_->GetUserGroups().GetItem(1)->GetRecordId();
    int32_t status = -1;
    ASSERT_NE(session.GetReadLockedDbCache(), nullptr);
    // This succeeds although the session was a reader just before, and the checks below show that
    // it holds the edit lock instead.
    ASSERT_TRUE(session.SetEditingRecord(kRecordKindUserGroup, group, true, status));
    EXPECT_TRUE(session.IsEditLockHeld());
    EXPECT_EQ(session.GetCacheReadLock(), nullptr);

    // Releasing the record lock needs the write side: no reader of this session may stand in its way.
    ASSERT_NE(session.GetReadLockedDbCache(), nullptr);
    session.EmptyEditingSlot();
    EXPECT_EQ(session.GetCacheReadLock(), nullptr);
    EXPECT_EQ(Readers(), 0u);
    EXPECT_EQ(LockHolder(group, kRecordKindUserGroup), 0);
}

}  // namespace
