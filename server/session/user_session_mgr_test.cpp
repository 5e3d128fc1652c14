#include "server/session/user_session_mgr.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <set>
#include <thread>
#include <vector>

#include "model/change_notification.h"
#include "model/field_value.h"
#include "server/session/user_session.h"
#include "testing/threads_at_once.h"

namespace {

using namespace std::chrono_literals;

class UserSessionMgrTest : public ::testing::Test {
protected:
    ~UserSessionMgrTest() override { mgr.DeleteDetachedSessions(); }

    // A listed session whose connection has ended: the list owns it.
    CAXUserSession* Add(uint32_t flags, int32_t db = 1, int32_t user = 12, const std::string& gateway = "") {
        auto session = std::make_unique<CAXUserSession>(&clock);
        session->SetFlags(flags);
        session->SetDatabaseId(db);
        session->SetUserRecordId(user);
        session->SetGatewayAddress(gateway);
        session->SetSessionId(mgr.MakeSessionId(db));
        CAXUserSession* raw = session.get();
        EXPECT_TRUE(mgr.AddSession(raw));
        mgr.KeepDetachedSession(std::move(session));
        return raw;
    }

    ax::platform::TestClock clock;
    CAXUserSessionMgr mgr{&clock};
};

// Holds a session's mutex on another thread until released.
class Holder {
public:
    explicit Holder(CAXSession& s) {
        auto ready = taken_.get_future();
        thread_ = std::thread([&s, this] {
            s.GetMutex().Lock();
            taken_.set_value();
            release_.get_future().wait();
            s.GetMutex().Unlock();
        });
        ready.wait();
    }
    ~Holder() {
        release_.set_value();
        thread_.join();
    }

private:
    std::promise<void> taken_;
    std::promise<void> release_;
    std::thread thread_;
};

TEST_F(UserSessionMgrTest, SessionIdsAreRandomDistinctAndCarryTheDatabase) {
    std::set<int32_t> lows;
    for (int i = 0; i < 300; ++i) {
        CAXUserSession* s = Add(0, 7);
        const uint32_t id = static_cast<uint32_t>(s->GetSessionId());
        EXPECT_EQ(id >> 16, 7u);
        EXPECT_NE(id & 0xFFFF, 0u);
        EXPECT_TRUE(lows.insert(static_cast<int32_t>(id & 0xFFFF)).second) << "id reused";
    }
    // A counter would give ids that rise in small steps; drawn ids do not.
    int smallSteps = 0;
    int32_t prev = -1;
    for (int32_t low : lows) {
        if (prev >= 0 && low - prev <= 8) ++smallSteps;
        prev = low;
    }
    EXPECT_LT(smallSteps, 150);
}

TEST_F(UserSessionMgrTest, GatewaySessionReattachesOnlyThroughItsOwnGateway) {
    CAXUserSession* web = Add(CAXSession::kFlagWeb, 1, 12, "10.0.0.5");
    CAXUserSession* soap = Add(CAXSession::kFlagSoap, 1, 13, "10.0.0.6");
    CAXUserSession* desktop = Add(0, 1, 14);
    struct Case {
        CAXUserSession* session;
        uint32_t kind;
        const char* address;
        bool found;
    };
    const Case cases[] = {
        {web, CAXSession::kFlagWeb, "10.0.0.5", true},   {web, CAXSession::kFlagWeb, "10.0.0.9", false},
        {web, CAXSession::kFlagSoap, "10.0.0.5", false}, {web, 0, "", false},
        {soap, CAXSession::kFlagSoap, "10.0.0.6", true}, {soap, CAXSession::kFlagWeb, "10.0.0.6", false},
        {desktop, CAXSession::kFlagWeb, "", false},      {desktop, 0, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        std::unique_ptr<CAXUserSession> got =
            mgr.LockUserSessionUsingCookie(c.session->GetSessionId(), -1, c.kind, c.address);
        EXPECT_EQ(got != nullptr, c.found);
        if (got) {
            EXPECT_EQ(got.get(), c.session);
            // Parked again for the next case; the list lets its mutex go.
            mgr.KeepDetachedSession(std::move(got), true);
        }
    }
    EXPECT_EQ(mgr.LockUserSessionUsingCookie(0x7FFF0001, -1, 0, ""), nullptr);
}

TEST_F(UserSessionMgrTest, LockUsingCookieGivesUpOnABusySession) {
    CAXUserSession* s = Add(0);
    Holder busy(*s);
    auto got = std::async(std::launch::async,
                          [&] { return mgr.LockUserSessionUsingCookie(s->GetSessionId(), -1, 0, ""); });
    clock.AwaitWaiters(1);
    clock.Advance(5001ms);
    EXPECT_EQ(got.get(), nullptr);
}

TEST_F(UserSessionMgrTest, FindsUserSessionsAndCountsThem) {
    CAXUserSession* addIn = Add(CAXSession::kFlagAddIn, 1, 12);
    CAXUserSession* desktop = Add(0, 1, 12);
    Add(CAXSession::kFlagWeb, 2, 12);
    Add(CAXSession::kFlagSoap, 1, 20);
    Add(CAXSession::kFlagWeb | CAXSession::kFlagBugSubmission, 1, 0);

    EXPECT_EQ(mgr.FindUserSessionUsingUserRecordID(12, 1, false, false, false), desktop->GetSessionId());
    EXPECT_EQ(mgr.FindUserSessionUsingUserRecordID(12, 1, false, false, true), desktop->GetSessionId());
    EXPECT_EQ(mgr.FindUserSessionUsingUserRecordID(20, 1, true, true, true), 0);
    EXPECT_EQ(mgr.FindUserSessionUsingUserRecordID(12, 3, false, false, false), 0);
    desktop->SetUserRecordId(99);
    EXPECT_EQ(mgr.FindUserSessionUsingUserRecordID(12, 1, false, false, false), addIn->GetSessionId());
    EXPECT_EQ(mgr.FindUserSessionUsingUserRecordID(12, 1, true, false, false), 0);

    EXPECT_EQ(mgr.GetCountOfSessions(), 5);
    EXPECT_EQ(mgr.GetCountOfSessionsUsingDB(1), 4);
    EXPECT_EQ(mgr.GetCountOfWebSessions(), 1);
    EXPECT_EQ(mgr.GetCountOfSoapSessions(), 1);
    EXPECT_EQ(mgr.GetCountOfAdminSessions(), 0);

    std::string address;
    desktop->SetClientAddress("192.0.2.4");
    EXPECT_TRUE(mgr.GetClientIPAddr(desktop->GetSessionId(), address));
    EXPECT_EQ(address, "192.0.2.4");
    EXPECT_EQ(mgr.FindUserSessionUsingCookie(desktop->GetSessionId()), desktop->GetSessionId());
    EXPECT_EQ(mgr.FindUserSessionUsingCookie(0x7FFF0001), 0);
}

TEST_F(UserSessionMgrTest, IdleWebAndSoapSessionsAreLoggedOutBusyOnesLater) {
    Add(CAXSession::kFlagWeb);
    CAXUserSession* busyWeb = Add(CAXSession::kFlagWeb);
    CAXUserSession* desktop = Add(0);
    Add(CAXSession::kFlagSoap);
    clock.Advance(60s);
    CAXUserSession* recent = Add(CAXSession::kFlagWeb);
    recent->TouchLastRequest();
    const auto cutoff = clock.WallNow() - 30s;

    {
        Holder busy(*busyWeb);
        auto done =
            std::async(std::launch::async, [&] { return mgr.TimeoutWebSessionsInactiveSince(cutoff, 1); });
        clock.AwaitWaiters(1);
        clock.Advance(101ms);
        EXPECT_EQ(done.get(), 1);
    }
    EXPECT_EQ(mgr.GetCountOfWebSessions(), 2);  // the busy one and the recent one
    EXPECT_EQ(mgr.TimeoutSoapSessionsInactiveSince(cutoff, 1), 1);
    EXPECT_EQ(mgr.TimeoutWebSessionsInactiveSince(cutoff, 1), 1);  // the busy one, now free
    EXPECT_EQ(mgr.GetCountOfSessions(), 2);
    EXPECT_EQ(mgr.FindUserSessionUsingCookie(desktop->GetSessionId()), desktop->GetSessionId());
    EXPECT_EQ(mgr.FindUserSessionUsingCookie(recent->GetSessionId()), recent->GetSessionId());
}

TEST_F(UserSessionMgrTest, TimeoutOfOneSession) {
    CAXUserSession* desktop = Add(0);
    CAXUserSession* web = Add(CAXSession::kFlagWeb);
    EXPECT_EQ(mgr.TimeoutWebSession(desktop->GetSessionId(), 1), -1);
    EXPECT_EQ(mgr.TimeoutWebSession(0x7FFF0001, 1), -1);
    {
        Holder busy(*web);
        auto done =
            std::async(std::launch::async, [&] { return mgr.TimeoutWebSession(web->GetSessionId(), 1); });
        clock.AwaitWaiters(1);
        clock.Advance(101ms);
        EXPECT_EQ(done.get(), -1);
        EXPECT_TRUE(web->HasFlag(CAXUserSession::kFlagLogoutRequested));
    }
    const int32_t id = web->GetSessionId();
    EXPECT_EQ(mgr.TimeoutWebSession(id, 1), 0);
    EXPECT_EQ(mgr.FindUserSessionUsingCookie(id), 0);
    EXPECT_EQ(mgr.GetCountOfSessions(), 1);
}

TEST_F(UserSessionMgrTest, TimedOutSessionLeavesNoLocksBehind) {
    CNorvaneDbCache cache(&clock);
    CAXUserSession* web = Add(CAXSession::kFlagWeb);
    CAXUserSession* desktop = Add(0);
    web->SetDbCache(&cache);
    desktop->SetDbCache(&cache);
    const int32_t kDefect = AXFourCC("dfct");
    ASSERT_TRUE(cache.ObtainRecordLock(5, kDefect, 12, web->GetSessionId(), nullptr));
    ASSERT_TRUE(cache.ObtainRecordLock(6, kDefect, 12, desktop->GetSessionId(), nullptr));
    cache.SetDatabaseLockRecord(web->GetSessionId(), 12);

    EXPECT_EQ(mgr.TimeoutWebSession(web->GetSessionId(), 1), 0);
    EXPECT_TRUE(cache.IsRecordUnlocked(5, kDefect));
    EXPECT_FALSE(cache.IsRecordUnlocked(6, kDefect));
    EXPECT_EQ(cache.GetDatabaseLockSession(), 0);
    // The fixture's sessions outlive this cache.
    desktop->SetDbCache(nullptr);
}

TEST_F(UserSessionMgrTest, LogoutOfARemovedProjectTakesItsGatewaySessions) {
    Add(CAXSession::kFlagWeb, 4);
    Add(CAXSession::kFlagSoap, 4);
    CAXUserSession* desktop = Add(0, 4);
    Add(CAXSession::kFlagWeb, 5);
    EXPECT_EQ(mgr.LogoutSessionsUsingDB(4), 3);
    EXPECT_EQ(mgr.GetCountOfSessionsUsingDB(4), 1);  // its own thread logs the desktop off
    EXPECT_EQ(mgr.FindUserSessionUsingCookie(desktop->GetSessionId()), desktop->GetSessionId());
    EXPECT_EQ(mgr.GetCountOfSessionsUsingDB(5), 1);
}

TEST_F(UserSessionMgrTest, NotificationsReachTheProjectsSessionsOnly) {
    CAXUserSession* a = Add(0, 1);
    CAXUserSession* b = Add(0, 1, 13);
    CAXUserSession* other = Add(0, 2);
    CChangeNotificationList empty;
    mgr.HandleChangeNotifications(1, empty);

    CChangeNotificationList list;
    const int32_t kDefect = AXFourCC("dfct");
    list.AddMerged(new CChangeNotification(3, kDefect, 2));
    mgr.HandleChangeNotifications(1, list);
    mgr.HandleChangeNotification(1, CChangeNotification(4, kDefect, 1));
    for (CAXUserSession* s : {a, b, other}) s->ProcessQueuedNotifications();

    for (CAXUserSession* s : {a, b}) {
        auto pending = s->TakePendingNotifications();
        ASSERT_NE(pending, nullptr);
        EXPECT_EQ(pending->GetCount(), 2);
    }
    EXPECT_EQ(other->TakePendingNotifications(), nullptr);
}

// Senders at once: one of them hands out what the others queue meanwhile.
// Every notice arrives, each sender's in the order it sent them, and every
// session of the project sees the same order.
TEST_F(UserSessionMgrTest, NoticesOfConcurrentSendersReachEverySessionWholeAndInOneOrder) {
    CAXUserSession* a = Add(0, 1);
    CAXUserSession* b = Add(0, 1, 13);
    CAXUserSession* other = Add(0, 2);
    const int32_t kDefect = AXFourCC("dfct");
    constexpr int kSenders = 6;
    constexpr int kRounds = 40;
    ax::testing::RunAtOnce(kSenders, [&](int t) {
        for (int k = 0; k < kRounds; k += 2) {
            mgr.HandleChangeNotification(1, CChangeNotification(t * 1000 + k, kDefect, 2));
            CChangeNotificationList two;
            two.Add(t * 1000 + k + 1, kDefect, 2);
            two.Add(t * 1000 + k + 1, kDefect, 2);  // merged on arrival
            mgr.HandleChangeNotifications(1, two);
        }
    });
    std::vector<std::vector<int32_t>> seen;
    for (CAXUserSession* s : {a, b}) {
        s->ProcessQueuedNotifications();
        auto pending = s->TakePendingNotifications();
        ASSERT_NE(pending, nullptr);
        seen.emplace_back();
        for (int32_t i = 1; i <= pending->GetCount(); ++i) seen.back().push_back(pending->GetItem(i)->m_recordId);
    }
    EXPECT_EQ(seen[0], seen[1]);
    ASSERT_EQ(seen[0].size(), size_t(kSenders * kRounds));
    std::vector<int32_t> last(kSenders, -1);
    for (int32_t id : seen[0]) {
        EXPECT_GT(id % 1000, last[size_t(id / 1000)]) << id;
        last[size_t(id / 1000)] = id % 1000;
    }
    other->ProcessQueuedNotifications();
    EXPECT_EQ(other->TakePendingNotifications(), nullptr);
}

TEST_F(UserSessionMgrTest, CacheLookupOfALockOwner) {
    CAXUserSession* s = Add(0);
    CCacheSessionLink& link = mgr;
    EXPECT_EQ(link.FindSession(s->GetSessionId()), CacheSessionLookup::kFound);
    EXPECT_EQ(link.FindSession(0x7FFF0001), CacheSessionLookup::kNotFound);
}

TEST_F(UserSessionMgrTest, StatusReport) {
    std::string out;
    mgr.GenerateReportString(out);
    EXPECT_EQ(out, "Number of UserSessions: 0 \r\n");

    CAXUserSession* s = Add(CAXSession::kFlagWeb);
    s->SetClientAddress("192.0.2.4");
    s->SetUserName("ann");
    mgr.GenerateReportString(out);
    char head[64];
    std::snprintf(head, sizeof head, " Session: 0x%x [web] ", static_cast<unsigned>(s->GetSessionId()));
    EXPECT_EQ(out.rfind("Number of UserSessions: 1 \r\n", 0), 0u);
    EXPECT_NE(out.find(head), std::string::npos);
    EXPECT_NE(out.find("\r\n      ann  [192.0.2.4] [0  "), std::string::npos);
}

}  // namespace
