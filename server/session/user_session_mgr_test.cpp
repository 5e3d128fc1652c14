#include "server/session/user_session_mgr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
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
        auto session = std::make_shared<CAXUserSession>(&clock);
        session->SetFlags(flags);
        session->SetDatabaseId(db);
        session->SetUserRecordId(user);
        session->SetGatewayAddress(gateway);
        session->SetSessionId(mgr.MakeSessionId(db));
        CAXUserSession* raw = session.get();
        EXPECT_TRUE(mgr.AddSession(session));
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

// A point in the code under test (a hook) where one thread is held until the
// test lets it go: Reached waits until a thread is there.
class HeldAt {
public:
    // The hook: holds the calling thread when `which` is the session held.
    void Hold(const CAXSession& s) {
        if (&s != target_) return;
        std::unique_lock<std::mutex> hold(mutex_);
        inside_ = true;
        changed_.notify_all();
        changed_.wait(hold, [this] { return released_; });
    }
    void Arm(const CAXSession* target) { target_ = target; }
    void Reached() {
        std::unique_lock<std::mutex> hold(mutex_);
        changed_.wait(hold, [this] { return inside_; });
    }
    void Release() {
        std::lock_guard<std::mutex> hold(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    std::atomic<const CAXSession*> target_{nullptr};
    std::mutex mutex_;
    std::condition_variable changed_;
    bool inside_ = false;
    bool released_ = false;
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
        std::shared_ptr<CAXUserSession> got =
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

// A sender hands out one pass, the one that takes its notices, and returns:
// notices others send meanwhile are handed out by one of them, however many
// keep coming, so that no sender (a defect save's publishing, which other
// saves wait for) hands out for ever.
TEST_F(UserSessionMgrTest, ASenderHandsOutOnePassAndReturnsWhileOthersKeepSending) {
    CAXUserSession* s = Add(0, 1);
    const int32_t kDefect = AXFourCC("dfct");
    // The passes over the session, held one at a time.
    std::mutex mutex;
    std::condition_variable changed;
    int passes = 0;
    int releasedPasses = 0;
    std::vector<std::thread::id> passThreads;
    mgr.m_onVisit = [&](CAXSession& visited) {
        if (&visited != s) return;
        std::unique_lock<std::mutex> hold(mutex);
        const int pass = ++passes;
        passThreads.push_back(std::this_thread::get_id());
        changed.notify_all();
        changed.wait(hold, [&] { return releasedPasses >= pass; });
    };
    auto passReached = [&](int pass) {
        std::unique_lock<std::mutex> hold(mutex);
        changed.wait(hold, [&] { return passes >= pass; });
    };
    auto releasePass = [&](int pass) {
        std::lock_guard<std::mutex> hold(mutex);
        releasedPasses = pass;
        changed.notify_all();
    };
    std::thread::id firstThread;
    auto first = std::async(std::launch::async, [&] {
        firstThread = std::this_thread::get_id();
        mgr.HandleChangeNotification(1, CChangeNotification(1, kDefect, 2));
    });
    passReached(1);
    auto second = std::async(std::launch::async,
                             [&] { mgr.HandleChangeNotification(1, CChangeNotification(2, kDefect, 2)); });
    auto third = std::async(std::launch::async,
                            [&] { mgr.HandleChangeNotification(1, CChangeNotification(3, kDefect, 2)); });
    // Both are queued behind the first sender's pass.
    while (mgr.CountNoticeSends() < 3) std::this_thread::yield();
    releasePass(1);
    // The next pass, with the others' notices, is not the first sender's.
    passReached(2);
    {
        std::lock_guard<std::mutex> hold(mutex);
        EXPECT_NE(passThreads[1], firstThread) << "the first sender went on handing out";
    }
    releasePass(2);
    first.get();
    second.get();
    third.get();
    mgr.m_onVisit = nullptr;
    EXPECT_EQ(passes, 2);
    s->ProcessQueuedNotifications();
    auto pending = s->TakePendingNotifications();
    ASSERT_NE(pending, nullptr);
    std::vector<int32_t> ids;
    for (int32_t i = 1; i <= pending->GetCount(); ++i) ids.push_back(pending->GetItem(i)->m_recordId);
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(ids[0], 1);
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

// A connection that ends its gateway's session: it takes the parked session
// (its mutex) as the owner, unlists it, retires it and lets its handle go.
void EndAsItsOwner(CAXUserSessionMgr& mgr, int32_t id, const std::string& gateway) {
    std::shared_ptr<CAXUserSession> owned = mgr.LockUserSessionUsingCookie(id, -1, CAXSession::kFlagWeb, gateway);
    ASSERT_NE(owned, nullptr);
    bool removed = false;
    CAXSessionHandle listed = mgr.RemoveSession(owned.get(), &removed);
    EXPECT_TRUE(removed);
    owned->Retire();
    owned->GetMutex().Unlock();
}

// While a session's owner is held in its removal (at its hook, holding the
// session's mutex), a log-on of its user, a hand-out of notices, the status
// report and the maintenance pass each reach it and end without waiting for
// the removal; once it ends, none of them finds the session any more.
TEST_F(UserSessionMgrTest, ARemovalHeldAtItsHookHoldsUpNoLogOnNoticeReportOrMaintenancePass) {
    CAXUserSession* web = Add(CAXSession::kFlagWeb, 1, 12, "10.0.0.5");
    const int32_t id = web->GetSessionId();
    clock.Advance(60s);
    const auto cutoff = clock.WallNow() - 30s;
    HeldAt removal;
    mgr.m_onRemoving = [&](CAXSession& s) { removal.Hold(s); };
    removal.Arm(web);
    // How many walks reached the session (the hook of every walk).
    std::atomic<int> reached{0};
    mgr.m_onVisit = [&](CAXSession& s) { reached += &s == web ? 1 : 0; };
    std::thread owner([&] { EndAsItsOwner(mgr, id, "10.0.0.5"); });
    removal.Reached();

    // A log-on of the same user finds the session still listed.
    auto other = std::make_shared<CAXUserSession>(&clock);
    other->SetFlags(CAXSession::kFlagWeb);
    other->SetDatabaseId(1);
    other->SetUserRecordId(12);
    other->SetSessionId(mgr.MakeSessionId(1));
    EXPECT_EQ(mgr.FindUserSessionUsingUserRecordID(12, 1, true, true, true), id);
    EXPECT_EQ(mgr.AddUnlessUserHasSession(other, true, true, true, true), id);
    EXPECT_EQ(reached.exchange(0), 1) << "the log-on";
    mgr.HandleChangeNotification(1, CChangeNotification(3, AXFourCC("dfct"), 2));
    EXPECT_EQ(reached.exchange(0), 1) << "the notice";
    std::string report;
    mgr.GenerateReportString(report);
    EXPECT_EQ(report.rfind("Number of UserSessions: 1 \r\n", 0), 0u) << report;
    EXPECT_EQ(reached.exchange(0), 1) << "the report";
    // The maintenance pass finds it busy (its owner holds it) and leaves it.
    auto pass = std::async(std::launch::async, [&] { return mgr.TimeoutWebSessionsInactiveSince(cutoff, 0); });
    clock.AwaitWaiters(1);
    clock.Advance(101ms);
    EXPECT_EQ(pass.get(), 0);
    EXPECT_EQ(reached.exchange(0), 1) << "the maintenance pass";

    removal.Release();
    owner.join();
    EXPECT_EQ(mgr.FindUserSessionUsingCookie(id), 0);
    mgr.GenerateReportString(report);
    EXPECT_EQ(report, "Number of UserSessions: 0 \r\n");
    EXPECT_EQ(mgr.TimeoutWebSessionsInactiveSince(cutoff, 0), 0);
    EXPECT_EQ(mgr.AddUnlessUserHasSession(other, true, true, true, true), 0) << "the user may log on again";
    other->GetMutex().Unlock();
    mgr.RemoveSession(other.get());
}

// A walk that has reached a session holds it by its handle and no lock of
// the list: the session's owner ends it meanwhile without waiting for the
// walk, and the session is freed when the walk lets it go, not before.
TEST_F(UserSessionMgrTest, ASessionEndedDuringAWalkLivesUntilTheWalkLetsItGo) {
    const auto cutoff = [this] { return clock.WallNow() - 30s; };
    struct Case {
        const char* walk;
        std::function<void(CAXUserSessionMgr&, ax::platform::Clock::WallTime)> run;
    };
    const Case cases[] = {
        {"log-on", [](CAXUserSessionMgr& m, auto) { m.FindUserSessionUsingUserRecordID(12, 1, true, true, true); }},
        {"notice hand-out",
         [](CAXUserSessionMgr& m, auto) { m.HandleChangeNotification(1, CChangeNotification(3, AXFourCC("dfct"), 2)); }},
        {"status report",
         [](CAXUserSessionMgr& m, auto) {
             std::string report;
             m.GenerateReportString(report);
         }},
        {"maintenance pass", [](CAXUserSessionMgr& m, auto since) { m.TimeoutWebSessionsInactiveSince(since, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.walk);
        CAXUserSession* web = Add(CAXSession::kFlagWeb, 1, 12, "10.0.0.5");
        web->SetUserName("walked");
        std::weak_ptr<CAXSession> alive;
        for (const CAXSessionHandle& listed : mgr.ListedSessions())
            if (listed.get() == web) alive = listed;
        ASSERT_FALSE(alive.expired());
        clock.Advance(60s);
        HeldAt walk;
        mgr.m_onVisit = [&](CAXSession& s) { walk.Hold(s); };
        walk.Arm(web);
        const auto since = cutoff();
        std::thread walker([&] { c.run(mgr, since); });
        walk.Reached();
        EndAsItsOwner(mgr, web->GetSessionId(), "10.0.0.5");
        EXPECT_FALSE(alive.expired()) << "freed while a walk still held it";
        walk.Release();
        walker.join();
        mgr.m_onVisit = nullptr;
        EXPECT_TRUE(alive.expired()) << "the last holder let it go";
        EXPECT_EQ(mgr.GetCountOfSessions(), 0);
    }
}

}  // namespace
