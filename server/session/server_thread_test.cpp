#include "server/session/server_thread.h"

#include <sys/socket.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/protocol/ax_connection_messages.h"
#include "foundation/protocol/ax_socket.h"
#include "messages/admin/admin_messages.h"
#include "messages/ax_logon_messages.h"
#include "server/runtime/connection_listener.h"
#include "server/runtime/reactor.h"
#include "server/runtime/registry_settings.h"
#include "server/runtime/session.h"
#include "server/session/server_context.h"
#include "server/session/fake_admin_services_test_helpers.h"
#include "server/session/server_message_factory.h"
#include "server/session/user_session.h"
#include "server/session/user_session_mgr.h"
#include "testing/env.h"
#include "testing/temp_folder.h"

namespace {

class TestContext : public CAXServerContext {
public:
    bool IsRegisteredWithDirectoryServer() override { return true; }
    bool UseTransactionEncryption() override { return false; }
    std::string GetWelcomeText() override { return "hello"; }
    bool GetDatabaseList(DatabaseFlag, DatabaseList* out) override {
        out->clear();
        return true;
    }
    bool FindDatabase(int32_t, bool* active) override {
        *active = false;
        return false;
    }
    CAXRegistryInd& Registry() override { return registry; }
    CAXAdminServices* AdminServices() override { return admin.get(); }
    CAXRegistry registry;
    std::unique_ptr<ax::testing::FakeAdminServices> admin;
};

// The product connection threads on 127.0.0.1, in this process; the thread
// manager keeps time by the clock given (the system's by default).
class ServerThreadFixture : public ax::testing::TempFolderTest {
protected:
    explicit ServerThreadFixture(ax::platform::Clock* clock = nullptr) : mgr_(clock) {}

    void SetUp() override {
        TempFolderTest::SetUp();
        env_ = std::make_unique<ax::testing::ScopedEnv>("AX_REGISTRY_ROOT", dir_.c_str());
        context_ = std::make_unique<TestContext>();
        context_->registry.SetValue("ServerPort", "0");
        ASSERT_EQ(reactor_.Open(), 0);
        mgr_.SetReactor(&reactor_);
        mgr_.SetSessionRegistry(&sessions_);
        reactor_.SetSocketEventSink([this](int h, bool r, bool c) { mgr_.OnSocketEvent(h, r, c); });
        listener_ =
            std::make_unique<CAXConnectionListener>(reactor_, mgr_, [this](std::unique_ptr<CAXSocket> s) {
                s->SetMessageFactory(&ServerMessageFactory());
                return std::make_unique<CAXServerThread>(mgr_, std::move(s), *context_);
            });
        ASSERT_TRUE(listener_->Listen(0, "127.0.0.1"));
        loop_ = std::thread([this] { reactor_.Run(); });
    }
    void TearDown() override {
        mgr_.KillAllThreads();
        reactor_.Stop();
        loop_.join();
        listener_.reset();
        TempFolderTest::TearDown();
    }

    // A web or SOAP user session waiting between two connections of the
    // gateway it was created through.
    int32_t ParkGatewaySession(uint32_t kindFlag, const std::string& gateway) {
        auto session = std::make_unique<CAXUserSession>();
        session->SetFlags(kindFlag);
        session->SetSessionId(sessions_.MakeSessionId(1));
        session->SetGatewayAddress(gateway);
        session->SetClientAddress(gateway + "::browser");
        session->SetUserName("webber");
        const int32_t id = session->GetSessionId();
        sessions_.AddSession(session.get());
        sessions_.KeepDetachedSession(std::move(session));
        return id;
    }
    // A gateway's Connect with the session id, from the address (bound as
    // the connection's source) for the client text.
    std::unique_ptr<CAXRequestResponse> GatewayConnect(int32_t sessionId, uint16_t clientKind = 3,
                                                       const char* from = "127.0.0.1", const char* text = "browser") {
        CAXSocket s;
        EXPECT_TRUE(s.CreateAndBind(0, SOCK_STREAM, from) && s.ConnectTo("127.0.0.1", listener_->GetPort()) &&
                    s.Open("127.0.0.1", listener_->GetPort()))
            << from;
        return GatewayConnectOn(s, sessionId, clientKind, text);
    }
    static std::unique_ptr<CAXRequestResponse> GatewayConnectOn(CAXSocket& s, int32_t sessionId,
                                                                uint16_t clientKind = 3,
                                                                const char* text = "browser") {
        CAXRequestConnect connect;
        connect.SetClientKind(clientKind);
        connect.SetSessionId(sessionId);
        connect.SetText(text);
        return Ask(s, connect);
    }
    static std::unique_ptr<CAXRequestResponse> Ask(CAXSocket& s, CAXRequest& request) {
        request.PrepareForSend();
        std::unique_ptr<CAXRequest> answer;
        if (!s.SendMessage(&request) || !s.ReceiveMessage(answer, 30, false)) return nullptr;
        return std::unique_ptr<CAXRequestResponse>(dynamic_cast<CAXRequestResponse*>(answer.release()));
    }

    std::unique_ptr<ax::testing::ScopedEnv> env_;
    std::unique_ptr<TestContext> context_;
    CAXReactor reactor_;
    CNVThreadMgr mgr_;
    CAXUserSessionMgr sessions_;
    std::unique_ptr<CAXConnectionListener> listener_;
    std::thread loop_;
};

class ServerThreadTest : public ServerThreadFixture {};

// The clock comes first: the fixture's thread manager is made with it.
struct ManualClock {
    ax::platform::TestClock clock_;
};

// The threads' waits on the guessing brakes, on a clock the test moves.
class GuessingBrakeTest : protected ManualClock, public ServerThreadFixture {
protected:
    GuessingBrakeTest() : ServerThreadFixture(&clock_) {}

    // Runs ask on a thread of its own; the answer is there once that thread
    // was joined. Lets the test see that nothing came before it moved the clock.
    class Pending {
    public:
        explicit Pending(std::function<std::unique_ptr<CAXRequestResponse>()> ask)
            : thread_([this, ask] {
                  answer_ = ask();
                  done_.store(true);
              }) {}
        ~Pending() {
            if (thread_.joinable()) thread_.join();
        }
        bool Done() const { return done_.load(); }
        std::unique_ptr<CAXRequestResponse> Answer() {
            thread_.join();
            return std::move(answer_);
        }

    private:
        std::unique_ptr<CAXRequestResponse> answer_;
        std::atomic<bool> done_{false};
        std::thread thread_;
    };
};

TEST_F(ServerThreadTest, GatewaySessionReattachesOnlyThroughTheGatewayItWasCreatedThrough) {
    // The skip setting of older servers no longer opens the check.
    context_->registry.SetValue("SkipWebConnectIPCheck", "1");
    struct Case {
        const char* name;
        uint32_t sessionKind;
        const char* createdThrough;
        uint16_t connectKind;
        int32_t status;
        const char* text;
    };
    const Case cases[] = {
        {"web from its own gateway", CAXSession::kFlagWeb, "127.0.0.1", 3, 0, ""},
        {"soap from its own gateway", CAXSession::kFlagSoap, "127.0.0.1", 17, 0, ""},
        // Refused as an id nobody has: a live id tells a guesser nothing.
        {"web from another address", CAXSession::kFlagWeb, "10.1.2.3", 3, 17, "Session Dropped!"},
        {"soap from another address", CAXSession::kFlagSoap, "10.1.2.3", 17, 17, "Session Dropped!"},
        {"web session through a soap gateway", CAXSession::kFlagWeb, "127.0.0.1", 17, 17, "Session Dropped!"},
        {"soap session through a web gateway", CAXSession::kFlagSoap, "127.0.0.1", 3, 17, "Session Dropped!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t id = ParkGatewaySession(c.sessionKind, c.createdThrough);
        auto answer = GatewayConnect(id, c.connectKind);
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer->GetStatus(), c.status);
        if (c.status != 0) {
            EXPECT_STREQ(answer->GetText().GetCString(), c.text);
            continue;
        }
        EXPECT_EQ(answer->GetSessionId(), id);
        EXPECT_STREQ(dynamic_cast<CAXRequestConnectResp&>(*answer).GetThirdText().GetCString(), "webber");
    }
}

TEST_F(ServerThreadTest, UnknownGatewaySessionIsDropped) {
    auto answer = GatewayConnect(0x00010203);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->GetStatus(), 17);
    EXPECT_STREQ(answer->GetText().GetCString(), "Session Dropped!");
}

TEST_F(ServerThreadTest, GatewayConnectsRacingTheSessionsLogOffNeverTakeItUp) {
    // Each round: one connection has the web session and logs it off while
    // other connections of the gateway ask for it at the same moment. They
    // wait for it and then find it gone; none may touch it after it went
    // (the sanitizer build sees any use of it).
    constexpr int kRounds = 20;
    constexpr int kRacers = 6;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        const int32_t id = ParkGatewaySession(CAXSession::kFlagWeb, "127.0.0.1");
        CAXSocket owner;
        ASSERT_TRUE(owner.Open("127.0.0.1", listener_->GetPort()));
        auto attached = GatewayConnectOn(owner, id);
        ASSERT_NE(attached, nullptr);
        ASSERT_EQ(attached->GetStatus(), 0);

        std::vector<std::unique_ptr<CAXSocket>> sockets;
        for (int i = 0; i < kRacers; ++i) {
            sockets.push_back(std::make_unique<CAXSocket>());
            ASSERT_TRUE(sockets.back()->Open("127.0.0.1", listener_->GetPort()));
        }
        std::barrier start(kRacers + 1);
        std::vector<int> statuses(kRacers, -1);
        std::vector<std::thread> racers;
        for (int i = 0; i < kRacers; ++i)
            racers.emplace_back([&, i] {
                start.arrive_and_wait();
                auto answer = GatewayConnectOn(*sockets[i], id);
                statuses[i] = answer ? answer->GetStatus() : -1;
            });
        start.arrive_and_wait();
        CAXRequestLogoff logoff;
        logoff.SetSessionId(id);
        auto loggedOff = Ask(owner, logoff);
        for (std::thread& t : racers) t.join();
        ASSERT_NE(loggedOff, nullptr);
        EXPECT_EQ(loggedOff->GetSessionId(), -1);
        // Gone (17), or still busy when a racer's wait ran out (16); never attached twice.
        for (int status : statuses) EXPECT_TRUE(status == 17 || status == 16) << status;
        EXPECT_FALSE(sessions_.HasSession(id));
    }
}

TEST_F(ServerThreadTest, ThreadManagerReadsSessionsWhileTheirOwnersEndThem) {
    // The manager's log-off, sweep and report read each thread's session
    // while connections attach and log off theirs; the sanitizer build sees
    // any read of a session already deleted.
    std::atomic<bool> done{false};
    std::atomic<int32_t> current{0};
    std::thread reader([&] {
        std::string report;
        while (!done.load()) {
            // An id next to the session's: every listed session is read, none is logged off.
            for (int i = 0; i < 50; ++i) mgr_.LogoffSessionThread(current.load() + 1);
            mgr_.GenerateReportString(report);
            mgr_.KillInactiveThreads();
        }
    });
    for (int round = 0; round < 100; ++round) {
        const int32_t id = ParkGatewaySession(CAXSession::kFlagWeb, "127.0.0.1");
        current.store(id);
        CAXSocket s;
        ASSERT_TRUE(s.Open("127.0.0.1", listener_->GetPort()));
        auto attached = GatewayConnectOn(s, id);
        ASSERT_NE(attached, nullptr);
        EXPECT_EQ(attached->GetStatus(), 0);
        CAXRequestLogoff logoff;
        logoff.SetSessionId(id);
        auto loggedOff = Ask(s, logoff);
        ASSERT_NE(loggedOff, nullptr);
        EXPECT_EQ(loggedOff->GetSessionId(), -1);
    }
    done.store(true);
    reader.join();
}

// Ids guessed at a gateway's address: past their free failures each further
// attempt of that client and address waits its turn, and the right id
// presented by another client of the gateway too; the session's own client
// (the gateway's address and the client text the session keeps) takes it
// up at once, whatever was guessed.
TEST_F(GuessingBrakeTest, GuessedGatewaySessionIdsAreAnsweredEverMoreSlowlyAndTheOwnClientAttachesAtOnce) {
    const int32_t id = ParkGatewaySession(CAXSession::kFlagWeb, "127.0.0.1");
    // Ids that no session ever had, as a sweep of the id space meets them.
    int32_t guess = 0x00010000;
    auto nextGuess = [&] {
        do {
            ++guess;
        } while (guess == id);
        return guess;
    };
    const int free = CAttachBrake::SourcePolicy().freeFailures;
    for (int k = 0; k <= free; ++k) {
        auto answer = GatewayConnect(nextGuess());
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer->GetStatus(), 17) << "guess " << k + 1 << " is answered at once";
    }
    auto own = GatewayConnect(id);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->GetStatus(), 0) << "the session's own client, at once";
    // Each further attempt from the address waits its turn, the right id
    // from another of the gateway's clients too.
    struct Turn {
        int32_t wanted;
        const char* text;
        int delayMs;
        int status;
    };
    for (const Turn& t : {Turn{nextGuess(), "browser", 250, 17}, Turn{id, "another browser", 500, 0}}) {
        SCOPED_TRACE(t.text);
        Pending attempt([&] { return GatewayConnect(t.wanted, 3, "127.0.0.1", t.text); });
        clock_.AwaitWaiters(1);
        clock_.Advance(std::chrono::milliseconds(t.delayMs - 1));
        EXPECT_FALSE(attempt.Done()) << "answered before its turn";
        clock_.Advance(std::chrono::milliseconds(1));
        auto answer = attempt.Answer();
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer->GetStatus(), t.status);
    }
    EXPECT_EQ(mgr_.GetAttachBrake().PeerFailures("127.0.0.1"), free + 2);
    EXPECT_EQ(mgr_.GetAttachBrake().ClientFailures("127.0.0.1::browser"), free + 2);
}

// A live id presented from another address is answered as a free id is;
// ids probed from a new address each time pass no address's brake, but the
// brake on all attaches lets no more go at once than its free failures, and
// the next waits its turn; the session's own client attaches at once
// meanwhile.
TEST_F(GuessingBrakeTest, ProbedIdsAreAnsweredAlikeAndBrakedInTotalWhileTheOwnClientGetsIn) {
    const int32_t id = ParkGatewaySession(CAXSession::kFlagWeb, "127.0.0.1");
    auto live = GatewayConnect(id, 3, "127.0.0.2");
    auto free = GatewayConnect(id ^ 0x0100, 3, "127.0.0.2");
    ASSERT_TRUE(live && free);
    EXPECT_EQ(live->GetStatus(), 17);
    EXPECT_EQ(live->GetStatus(), free->GetStatus());
    EXPECT_STREQ(live->GetText().GetCString(), free->GetText().GetCString());
    int32_t probe = 0x00020000;
    auto from = [](int k) {
        return "127.3." + std::to_string(k / 250) + "." + std::to_string(k % 250 + 1);
    };
    const int atOnce = CFailureBrake::MostWithin(CAttachBrake::TotalPolicy(), std::chrono::seconds(0));
    for (int k = 0; k < atOnce - 2; ++k) {
        auto answer = GatewayConnect(++probe, 3, from(k).c_str(), "prober");
        ASSERT_NE(answer, nullptr);
        ASSERT_EQ(answer->GetStatus(), 17) << "probe " << k + 1 << " is answered at once";
    }
    Pending waiting([&] { return GatewayConnect(++probe, 3, from(atOnce).c_str(), "prober"); });
    clock_.AwaitWaiters(1);
    EXPECT_FALSE(waiting.Done());
    auto own = GatewayConnect(id);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->GetStatus(), 0) << "the session's own client, at once";
    clock_.Advance(CAttachBrake::TotalPolicy().firstDelay);
    auto answer = waiting.Answer();
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->GetStatus(), 17);
    EXPECT_EQ(mgr_.GetAttachBrake().TotalFailures(), atOnce + 1);
}

// A guess waiting for its turn whose client hangs up (a guesser that never
// waits for its answers) ends its thread at once, without the clock moving:
// it holds neither a thread nor its request until its turn.
TEST_F(GuessingBrakeTest, AGuessWaitingForItsTurnEndsWhenItsClientHangsUp) {
    const int free = CAttachBrake::SourcePolicy().freeFailures;
    for (int k = 0; k <= free; ++k) ASSERT_NE(GatewayConnect(0x00030000 + k), nullptr);
    {
        CAXSocket s;
        ASSERT_TRUE(s.Open("127.0.0.1", listener_->GetPort()));
        CAXRequestConnect connect;
        connect.SetClientKind(3);
        connect.SetSessionId(0x00040000);
        connect.SetText("browser");
        connect.PrepareForSend();
        ASSERT_TRUE(s.SendMessage(&connect));
        clock_.AwaitWaiters(1);
    }
    for (int k = 0; k < 6000 && mgr_.GetLiveThreadCount() > 0; ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(mgr_.GetLiveThreadCount(), 0u) << "the waiting guess still holds its thread";
    EXPECT_EQ(clock_.WaiterCount(), 0u);
}

TEST_F(GuessingBrakeTest, AGatewayComingBackWithTheIdOfAnEndedSessionIsNoGuesser) {
    for (int k = 0; k < 30; ++k) {
        const int32_t id = ParkGatewaySession(CAXSession::kFlagWeb, "127.0.0.1");
        ASSERT_EQ(sessions_.TimeoutWebSession(id, 1), 0);
        auto answer = GatewayConnect(id);
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer->GetStatus(), 17);
    }
    EXPECT_EQ(mgr_.GetAttachBrake().PeerFailures("127.0.0.1"), 0);
    EXPECT_EQ(mgr_.GetAttachBrake().TotalFailures(), 0);
}

TEST_F(GuessingBrakeTest, WrongAdminPasswordsAreAnsweredEverMoreSlowlyAndTheRightOneStillGetsIn) {
    context_->admin = std::make_unique<ax::testing::FakeAdminServices>();
    CAXSocket s;
    ASSERT_TRUE(s.Open("127.0.0.1", listener_->GetPort()));
    CAXRequestConnect connect;
    connect.SetClientKind(4);
    auto connected = Ask(s, connect);
    ASSERT_TRUE(connected && connected->GetStatus() == 0);
    auto logOn = [&](const char* password) {
        CAXRequestAdminLogon logon;
        logon.m_password.Assign(password);
        return Ask(s, logon);
    };
    for (int k = 0; k < 4; ++k) {
        auto refused = logOn("guess");
        ASSERT_NE(refused, nullptr);
        EXPECT_EQ(refused->GetStatus(), 4) << "guess " << k + 1 << " is answered at once";
    }
    Pending right([&] { return logOn("pelix"); });
    clock_.AwaitWaiters(1);
    clock_.Advance(std::chrono::milliseconds(999));
    EXPECT_FALSE(right.Done()) << "answered before its turn";
    clock_.Advance(std::chrono::milliseconds(1));
    auto answer = right.Answer();
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->GetStatus(), 0);
    EXPECT_EQ(mgr_.GetLogonBrake().PairFailures(CLogonBrake::kPartyAdministrator, "local administrator", "127.0.0.1"), 0)
        << "the right password clears the count";
}

}  // namespace
