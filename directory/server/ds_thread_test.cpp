// The directory server's connection threads on 127.0.0.1 in this process,
// their thread manager on a clock the test moves: the brake on guessed
// passwords of the admin program's and the product servers' log-ons.
#include "directory/server/ds_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "directory/server/ds_cache.h"
#include "directory/server/ds_sessions.h"
#include "foundation/protocol/ax_connection_messages.h"
#include "foundation/protocol/ax_socket.h"
#include "messages/directory/ds_messages.h"
#include "messages/directory/ds_password.h"
#include "server/runtime/connection_listener.h"
#include "server/runtime/reactor.h"
#include "testing/env.h"
#include "testing/temp_folder.h"

namespace {

class DirectoryThreadTest : public ax::testing::TempFolderTest {
protected:
    static void SetUpTestSuite() { SetPasswordHashIterations(10); }
    void SetUp() override {
        TempFolderTest::SetUp();
        registry_ = std::make_unique<ax::testing::ScopedEnv>("AX_REGISTRY_ROOT", (dir_ + "/registry").c_str());
        ASSERT_TRUE(cache_.Initialize(dir_.c_str(), false));
        CNVUser user;
        user.LoginName.Assign("chief");
        user.FirstName.Assign("Chief");
        user.LastName.Assign("Admin");
        user.CommDenied.Assign("");
        user.Password.Assign("ChiefPw1");
        ASSERT_EQ(cache_.SaveUser(&user, nullptr), 0);
        context_.cache = &cache_;
        context_.tracker = &tracker_;
        context_.programFolder = dir_;
        ASSERT_EQ(reactor_.Open(), 0);
        mgr_.SetReactor(&reactor_);
        mgr_.SetSessionRegistry(&sessions_);
        reactor_.SetSocketEventSink([this](int h, bool r, bool c) { mgr_.OnSocketEvent(h, r, c); });
        listener_ =
            std::make_unique<CAXConnectionListener>(reactor_, mgr_, [this](std::unique_ptr<CAXSocket> s) {
                s->SetMessageFactory(&DirectoryMessageFactory());
                return std::make_unique<CDSThread>(mgr_, std::move(s), context_);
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
    static std::unique_ptr<CAXRequestResponse> Ask(CAXSocket& s, CAXRequest& request) {
        request.PrepareForSend();
        std::unique_ptr<CAXRequest> answer;
        if (!s.SendMessage(&request) || !s.ReceiveMessage(answer, 30, false)) return nullptr;
        return std::unique_ptr<CAXRequestResponse>(dynamic_cast<CAXRequestResponse*>(answer.release()));
    }
    // A connection whose Connect as the admin program was accepted.
    std::unique_ptr<CAXSocket> AdminConnection() {
        auto s = std::make_unique<CAXSocket>();
        s->SetMessageFactory(&DirectoryMessageFactory());
        EXPECT_TRUE(s->Open("127.0.0.1", listener_->GetPort()));
        CAXRequestConnect connect;
        connect.SetClientKind(22);
        auto answer = Ask(*s, connect);
        EXPECT_TRUE(answer && answer->GetStatus() == 0);
        return s;
    }
    // A connection whose Connect as the client kind was accepted.
    std::unique_ptr<CAXSocket> Connection(uint16_t kind) {
        auto s = std::make_unique<CAXSocket>();
        s->SetMessageFactory(&DirectoryMessageFactory());
        EXPECT_TRUE(s->Open("127.0.0.1", listener_->GetPort()));
        CAXRequestConnect connect;
        connect.SetClientKind(kind);
        auto answer = Ask(*s, connect);
        EXPECT_TRUE(answer && answer->GetStatus() == 0);
        return s;
    }
    static std::unique_ptr<CAXRequestResponse> LogOn(CAXSocket& s, const char* login, const char* password) {
        CDSRequestAdminLogon logon;
        logon.m_loginName.Assign(login);
        logon.m_password.Assign(password);
        return Ask(s, logon);
    }

    ax::platform::TestClock clock_;
    std::unique_ptr<ax::testing::ScopedEnv> registry_;
    CDirectoryServerDbCache cache_;
    CDSConnectedProductTracker tracker_;
    CDSServerContext context_;
    CAXReactor reactor_;
    CNVThreadMgr mgr_{&clock_};
    CAXSessionRegistry sessions_;
    std::unique_ptr<CAXConnectionListener> listener_;
    std::thread loop_;
};

TEST_F(DirectoryThreadTest, GuessedAdminPasswordsAreAnsweredEverMoreSlowlyAndTheRightOneStillGetsIn) {
    auto s = AdminConnection();
    for (int k = 0; k < 4; ++k) {
        auto refused = LogOn(*s, "CHIEF", "guess");
        ASSERT_NE(refused, nullptr);
        EXPECT_EQ(refused->GetStatus(), 4) << "guess " << k + 1 << " is answered at once";
    }
    // Another connection from the same address waits its turn as well.
    auto other = AdminConnection();
    std::atomic<bool> done{false};
    std::unique_ptr<CAXRequestResponse> answer;
    std::thread right([&] {
        answer = LogOn(*other, "chief", "ChiefPw1");
        done.store(true);
    });
    clock_.AwaitWaiters(1);
    clock_.Advance(std::chrono::milliseconds(999));
    EXPECT_FALSE(done.load()) << "answered before its turn";
    clock_.Advance(std::chrono::milliseconds(1));
    right.join();
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->GetStatus(), 0);
    EXPECT_EQ(mgr_.GetLogonBrake().PairFailures(CLogonBrake::kPartyAdministrator, "chief", "127.0.0.1"), 0)
        << "the right password clears the name's count";
    EXPECT_EQ(mgr_.GetLogonBrake().AddressFailures(CLogonBrake::kPartyAdministrator, "127.0.0.1"), 4);
}

// A sweep of administrator log-ons made on a product server's machine: the
// administrators' failures from that address wait their turns from then on,
// while the
// product server's log-on with the communication password is answered at
// once (the clock never moves for it).
TEST_F(DirectoryThreadTest, WrongAdminLogOnsFromAProductServersAddressLeaveItsOwnLogOnAtOnce) {
    CDSDbOptions options;
    ASSERT_TRUE(cache_.ReadDSDbOptions(options));
    options.m_commPassword.Assign("Sesame");
    ASSERT_EQ(cache_.SaveDSDbOptions(options), 0);
    auto admin = AdminConnection();
    const int sweep = CLogonBrake::AddressPolicy().freeFailures + 1;
    for (int k = 0; k < sweep; ++k) {
        // Slower than the administrators' failures in total are braked.
        clock_.Advance(std::chrono::seconds(20));
        auto refused = LogOn(*admin, ("nobody" + std::to_string(k)).c_str(), "guess");
        ASSERT_NE(refused, nullptr);
        ASSERT_EQ(refused->GetStatus(), 3) << "attempt " << k + 1;
    }
    EXPECT_EQ(mgr_.GetLogonBrake().AddressFailures(CLogonBrake::kPartyAdministrator, "127.0.0.1"), sweep);
    for (int k = 0; k < 3; ++k) {
        auto server = Connection(23);
        CDSRequestServerLogon logon;
        logon.m_commPassword.Assign("Sesame");
        auto answer = Ask(*server, logon);
        ASSERT_NE(answer, nullptr) << "the product server's log-on waited";
        EXPECT_EQ(answer->GetStatus(), 0);
    }
    EXPECT_EQ(clock_.WaiterCount(), 0u);
    // The administrators of that address stay braked: with the address's
    // budget of names checked first spent by the sweep, a name not known good
    // there waits its address's turn before it is answered, its right
    // password as its wrong one.
    ASSERT_EQ(mgr_.GetLogonBrake().CheckedFirstLeft(CLogonBrake::kPartyAdministrator, "127.0.0.1"), 0);
    for (const auto& [password, status] : {std::pair{"guess", 4}, std::pair{"ChiefPw1", 0}}) {
        SCOPED_TRACE(password);
        auto other = AdminConnection();
        std::atomic<bool> done{false};
        std::unique_ptr<CAXRequestResponse> answer;
        std::thread attempt([&, password = password] {
            answer = LogOn(*other, "chief", password);
            done.store(true);
        });
        clock_.AwaitWaiters(1);
        EXPECT_FALSE(done.load());
        clock_.Advance(std::chrono::seconds(30));
        attempt.join();
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer->GetStatus(), status);
    }
}


// A client that holds the communication password logs on as a product
// server and asks the directory to check a user's password again and again:
// the checks are braked as the product server brakes the log-ons themselves
// (the login, the product server's address with the address it names for
// the user, and all users' failures): a few are answered at once, the next
// waits its turn, the right password too, and it clears the count.
TEST_F(DirectoryThreadTest, PasswordChecksOnAProductServersSessionAreBrakedAsLogOnsAre) {
    CDSDbOptions options;
    ASSERT_TRUE(cache_.ReadDSDbOptions(options));
    options.m_commPassword.Assign("Sesame");
    ASSERT_EQ(cache_.SaveDSDbOptions(options), 0);
    auto server = Connection(23);
    CDSRequestServerLogon logon;
    logon.m_commPassword.Assign("Sesame");
    auto in = Ask(*server, logon);
    ASSERT_TRUE(in && in->GetStatus() == 0);
    const int32_t session = in->GetSessionId();
    auto check = [&](const char* password) {
        CDSRequestUserLogon request;
        request.SetSessionId(session);
        request.m_loginName.Assign("chief");
        request.m_password.Assign(password);
        request.m_clientAddress.Assign("10.0.0.5");
        return Ask(*server, request);
    };
    const int free = CFailureBrakePolicy{}.freeFailures;
    for (int k = 0; k <= free; ++k) {
        auto refused = check("guess");
        ASSERT_NE(refused, nullptr);
        EXPECT_EQ(refused->GetStatus(), 4) << "guess " << k + 1 << " is answered at once";
    }
    for (const auto& [password, status] : {std::pair{"guess", 4}, std::pair{"ChiefPw1", 0}}) {
        SCOPED_TRACE(password);
        std::atomic<bool> done{false};
        std::unique_ptr<CAXRequestResponse> answer;
        std::thread attempt([&, password = password] {
            answer = check(password);
            done.store(true);
        });
        clock_.AwaitWaiters(1);
        EXPECT_FALSE(done.load()) << "answered before its turn";
        clock_.Advance(std::chrono::seconds(2));
        attempt.join();
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer->GetStatus(), status);
    }
    CLogonBrake& brake = mgr_.GetLogonBrake();
    EXPECT_EQ(brake.PairFailures(CLogonBrake::kPartyUser, "chief", "127.0.0.1 for [10.0.0.5]"), 0);
    EXPECT_EQ(brake.LoginFailures(CLogonBrake::kPartyUser, "chief"), free + 2);
    EXPECT_TRUE(brake.KnownGood(CLogonBrake::kPartyUser, "chief", "127.0.0.1 for [10.0.0.5]"));
}

}  // namespace
