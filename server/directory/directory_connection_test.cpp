// Drives the product server's directory link against the real
// norvane-dirserver on 127.0.0.1, each test with its own data folder,
// registry root and discovery port.
#include "server/directory/directory_connection.h"
#include "server/directory/directory_pairing.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "messages/directory/ds_messages.h"
#include "foundation/protocol/ax_connection_messages.h"
#include "server/db/serverdb/norvane_server_db.h"
#include "server/db/serverdb/server_options.h"
#include "server/runtime/error_log.h"
#include "server/runtime/registry_settings.h"
#include "testing/child_processes.h"
#include "testing/counting_proxy.h"
#include "testing/directory_server.h"
#include "testing/env.h"
#include "testing/loopback_server.h"
#include "testing/reserved_port.h"
#include "testing/temp_folder.h"

namespace {

using ax::testing::ScopedEnv;

constexpr const char* kWrongPasswordText =
    "Ambrix could not connect to directory server because the password to connect to the directory server is "
    "incorrect.";
constexpr const char* kCommunicationText =
    "A communication error occurred logging into the directory server.";

// Collects the rows the server log would write to its database.
class RecordingTarget : public CErrorLogTarget {
public:
    bool ReadLogOptions(CLogOptions* out) override {
        out->databaseLevel = 5;
        return true;
    }
    void WriteLogRow(int32_t, const std::string& text, int32_t errorNumber, const std::string&,
                     const std::string&) override {
        rows.push_back(text + "|" + std::to_string(errorNumber));
    }
    bool QueueLogMail(const CLogMail&) override { return true; }
    bool DatabaseName(int32_t, std::string*) override { return false; }
    std::vector<std::string> rows;
};

// The server database's part in an exchange, without a server database.
class FixedOptions : public CDirectoryOptionsSource {
public:
    bool IsInitialized() override { return initialised; }
    bool ReadDirectoryPassword(CAXString& out) override {
        out.Assign(password.c_str());
        return true;
    }
    bool initialised = true;
    std::string password = "Sesame";
};

class DirectoryConnectionTest : public ax::testing::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        log_ = std::make_unique<CErrorLogging>(&target_, nullptr, [](int, const std::string&) {});
        log_->Start(false);
        SetServerErrorLog(log_.get());
        SetDirectoryOptionsSource(&options_);
        SetDirectoryUserCache(&cache_);
        ClearDirectoryLogonFailureReported();
    }
    void TearDown() override {
        SetDirectoryUserCache(nullptr);
        SetDirectoryOptionsSource(nullptr);
        SetServerErrorLog(nullptr);
        children_.reset();
        env_.clear();
        TempFolderTest::TearDown();
    }

    // Starts the directory server with the communication password "Sesame"
    // and the user jane (password "Jane2026"); points the product side at it.
    void StartDirectory() {
        env_.push_back(std::make_unique<ScopedEnv>("AX_REGISTRY_ROOT", PathOf("reg").c_str()));
        std::string why;
        port_ = ax::testing::StartDirectoryServer(*children_, AX_DIRSERVER_BINARY, AX_DIRECTORY_DTD,
                                                  PathOf("data"), 0, env_, &why);
        ASSERT_GT(port_, 0) << why;
        SetDirectoryServerLocation(Text("127.0.0.1"), static_cast<uint32_t>(port_));
        ASSERT_TRUE(ax::testing::SetUpDirectory(port_, "Sesame", {{"jane", "Jane", "Roe", "Jane2026"}}, &why))
            << why;
    }

    static CAXString Text(const char* s) {
        CAXString t;
        t.Assign(s);
        return t;
    }

    int Logged(const std::string& text) const {
        int n = 0;
        for (const std::string& row : target_.rows)
            if (row.rfind(text, 0) == 0) ++n;
        return n;
    }
    // A user logon through a fresh connection; the answer's status, or -1
    // when none came.
    int UserLogon(const char* login, const char* password) {
        CDSRequestUserLogon request;
        request.m_loginName.Assign(login);
        request.m_password.Assign(password);
        request.m_clientAddress.Assign("10.0.0.7");
        std::unique_ptr<CAXRequestResponse> answer;
        CAXDirectoryServerConnection connection;
        connection.SendRequest(&request, answer, {}, false, false);
        return answer ? answer->GetStatus() : -1;
    }

    RecordingTarget target_;
    std::unique_ptr<CErrorLogging> log_;
    FixedOptions options_;
    CAXDirectoryServerUpdate cache_;
    std::vector<std::unique_ptr<ScopedEnv>> env_;
    std::unique_ptr<ax::testing::ChildProcesses> children_ = std::make_unique<ax::testing::ChildProcesses>();
    int port_ = 0;
    // A port where nothing answers.
    ax::testing::ReservedLoopbackPort nobody_;
};

TEST_F(DirectoryConnectionTest, LogsOnRegistersAndLogsAUserOn) {
    StartDirectory();
    CAXDirectoryServerConnection probe;
    EXPECT_TRUE(probe.CanLogOn());
    EXPECT_TRUE(probe.IsLoggedOn());

    CDSRequestProductServerStartup startup;
    startup.m_productCode = kDirectoryProductCode;
    std::unique_ptr<CAXRequestResponse> answer;
    CAXDirectoryServerConnection registration;
    ASSERT_TRUE(registration.SendRequest(&startup, answer, {}, false, true));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->GetStatus(), 0);
    // Without the update check the cache is still empty.
    EXPECT_EQ(cache_.CloneUserList(), nullptr);

    EXPECT_EQ(UserLogon("JANE", "jane2026"), 0);
    EXPECT_NE(UserLogon("jane", "wrong"), 0);

    // The exchanges with the update check filled the cache with the directory's users.
    std::unique_ptr<CNVUserList> users(cache_.CloneUserList());
    ASSERT_NE(users, nullptr);
    EXPECT_EQ(users->GetCount(), 2);
    EXPECT_NE(users->FindByLoginName(Text("jane")), nullptr);
    EXPECT_TRUE(cache_.GetTimeStamp().IsSet());
    CNVDateTime unset;
    EXPECT_TRUE(cache_.IsUpdateNeeded(unset));
    EXPECT_FALSE(cache_.IsUpdateNeeded(cache_.GetTimeStamp()));

    auto fetched = RequestGlobalUserList();
    ASSERT_NE(fetched, nullptr);
    EXPECT_EQ(fetched->GetCount(), 2);
}

TEST_F(DirectoryConnectionTest, WrongPasswordIsLoggedOnceUntilALogonSucceeds) {
    StartDirectory();
    options_.password = "wrong";
    for (int i = 0; i < 3; ++i) {
        CAXDirectoryServerConnection connection;
        EXPECT_FALSE(connection.CanLogOn());
        EXPECT_EQ(connection.GetStatus(), 4);
    }
    EXPECT_EQ(Logged(kWrongPasswordText), 1);

    options_.password = "Sesame";
    CAXDirectoryServerConnection good;
    EXPECT_TRUE(good.CanLogOn());
    EXPECT_FALSE(IsDirectoryLogonFailureReported());

    options_.password = "wrong";
    CAXDirectoryServerConnection again;
    EXPECT_FALSE(again.CanLogOn());
    EXPECT_EQ(Logged(kWrongPasswordText), 2);
}

TEST_F(DirectoryConnectionTest, TestConnectionTakesTheGivenServerAndPassword) {
    StartDirectory();
    // The configured location is not used.
    SetDirectoryServerLocation(Text("127.0.0.1"), nobody_.Port());
    CAXDirectoryServerConnection right;
    EXPECT_TRUE(right.TestConnection("127.0.0.1", port_, Text("Sesame")));
    // A refused logon breaks the exchange: 127, not the directory's 4.
    CAXDirectoryServerConnection wrong;
    EXPECT_FALSE(wrong.TestConnection("127.0.0.1", port_, Text("nope")));
    EXPECT_EQ(wrong.GetStatus(), 127);
    EXPECT_FALSE(IsDirectoryLogonFailureReported());
}

TEST_F(DirectoryConnectionTest, UnreachableDirectoryGives127AndLogsOnce) {
    SetDirectoryServerLocation(Text("127.0.0.1"), nobody_.Port());
    for (int i = 0; i < 2; ++i) {
        CAXDirectoryServerConnection connection;
        EXPECT_FALSE(connection.CanLogOn());
        EXPECT_EQ(connection.GetStatus(), 127);
    }
    CAXDirectoryServerConnection test;
    EXPECT_FALSE(test.TestConnection("127.0.0.1", nobody_.Port(), Text("Sesame")));
    EXPECT_EQ(test.GetStatus(), 127);
    EXPECT_EQ(Logged(kCommunicationText), 1);
    EXPECT_EQ(Logged("Could not establish connection to directory server."), 1);
    EXPECT_EQ(RequestGlobalUserList(), nullptr);
}

TEST_F(DirectoryConnectionTest, NothingIsSentWhileTheServerDatabaseIsClosed) {
    options_.initialised = false;
    SetDirectoryServerLocation(Text("127.0.0.1"), nobody_.Port());
    CAXDirectoryServerConnection connection;
    EXPECT_FALSE(connection.CanLogOn());
    // An exchange that never started is never taken for a success.
    EXPECT_EQ(connection.GetStatus(), kDirStatusUnreachable);
    EXPECT_TRUE(target_.rows.empty());
}

TEST_F(DirectoryConnectionTest, TheServerDatabaseSuppliesTheCommunicationPassword) {
    StartDirectory();
    CAmbrixServerDB db;
    CServerDbDirectoryOptions fromDb(db);
    SetDirectoryOptionsSource(&fromDb);
    CAXDirectoryServerConnection closed;
    EXPECT_FALSE(closed.CanLogOn());
    EXPECT_EQ(closed.GetStatus(), kDirStatusUnreachable);

    std::filesystem::create_directories(PathOf("server"));
    ASSERT_TRUE(db.Initialize(Text(PathOf("server").c_str()), true));
    CServerDbOptions options;
    ASSERT_TRUE(db.ReadServerDbOptions(options));
    options.m_directoryPassword.Assign("Sesame");
    ASSERT_TRUE(db.SaveServerDbOptions(options));
    CAXDirectoryServerConnection open;
    EXPECT_TRUE(open.CanLogOn());
    SetDirectoryOptionsSource(&options_);
    db.CloseAllDatabases();
}

// Pairing gives the directory server and a new server data folder one new
// password: the product server's side logs on with it, the old one is gone.
// A directory peer that takes the product server's log-on and answers an
// administrator's log-on with something else than its response: an answer
// of another request with status 0, the response under another sequence,
// or a request of its own. None of them is taken for the log-on's answer.
TEST_F(DirectoryConnectionTest, AnAnswerThatIsNotTheRequestsResponseNeverCountsAsIt) {
    enum class Foreign { kOtherType, kOtherSequence, kARequest };
    for (const Foreign foreign : {Foreign::kOtherType, Foreign::kOtherSequence, Foreign::kARequest}) {
        SCOPED_TRACE(static_cast<int>(foreign));
        ax::testing::TestServerOptions peer;
        peer.encipher = false;
        peer.factory = &DirectoryMessageFactory();
        peer.answer = [foreign](CAXRequest& request) -> std::unique_ptr<CAXRequest> {
            if (request.GetType() == kDSServerLogon || request.GetType() == kDSGetUpdateTimeStamp) {
                auto answer = std::make_unique<CDSTimeStampResp>(request.GetType());
                answer->CopyHeaderFrom(request);
                answer->SetSessionId(5);
                return answer;
            }
            if (request.GetType() != kDSAXAdminLogon) return nullptr;
            if (foreign == Foreign::kARequest) return std::make_unique<CDSRequestAXAdminLogon>();
            auto answer = std::make_unique<CDSTimeStampResp>(kDSGetUpdateTimeStamp);
            answer->CopyHeaderFrom(request);
            if (foreign == Foreign::kOtherType)
                answer->SetType(kDSGetUpdateTimeStamp);
            else
                answer->SetSequence(request.GetSequence() + 7);
            return answer;
        };
        ax::testing::TestServer directory(peer);
        ASSERT_TRUE(directory.Start());
        SetDirectoryServerLocation(Text("127.0.0.1"), static_cast<uint32_t>(directory.Port()));
        const int before = Logged("The directory server's answer did not belong to the request sent");
        CDSRequestAXAdminLogon logon;
        logon.m_loginName.Assign("Administrator");
        logon.m_password.Assign("");
        std::unique_ptr<CAXRequestResponse> answer;
        CAXDirectoryServerConnection connection;
        EXPECT_FALSE(connection.SendRequest(&logon, answer, {}, false, false));
        EXPECT_EQ(connection.GetStatus(), kDirStatusUnreachable);
        EXPECT_EQ(answer, nullptr);
        // A request in its place is no response at all; the others are answers out of step.
        EXPECT_EQ(Logged("The directory server's answer did not belong to the request sent"),
                  before + (foreign == Foreign::kARequest ? 0 : 1));
    }
}

TEST_F(DirectoryConnectionTest, PairingGivesBothSidesOneNewPassword) {
    StartDirectory();
    std::string why;
    CAXString password, another;
    ASSERT_TRUE(DrawCommunicationPassword(password, &why)) << why;
    ASSERT_TRUE(DrawCommunicationPassword(another, &why)) << why;
    EXPECT_EQ(password.GetLength(), 24);
    EXPECT_STRNE(password.GetCString(), another.GetCString());

    EXPECT_FALSE(
        SaveDirectoryCommunicationPassword("127.0.0.1", port_, "Administrator", "wrong", password, &why));
    EXPECT_NE(why.find("log-on"), std::string::npos) << why;
    ASSERT_TRUE(SaveDirectoryCommunicationPassword("127.0.0.1", port_, "Administrator", "", password, &why))
        << why;
    ASSERT_TRUE(StoreCommunicationPassword(PathOf("server/data"), password, &why)) << why;

    CAmbrixServerDB db;
    ASSERT_TRUE(db.Initialize(Text(PathOf("server/data").c_str()), true));
    CServerDbDirectoryOptions fromDb(db);
    CAXString stored;
    ASSERT_TRUE(fromDb.ReadDirectoryPassword(stored));
    db.CloseAllDatabases();
    EXPECT_STREQ(stored.GetCString(), password.GetCString());
    CAXDirectoryServerConnection paired;
    EXPECT_TRUE(paired.TestConnection("127.0.0.1", port_, stored));
    CAXDirectoryServerConnection old;
    EXPECT_FALSE(old.TestConnection("127.0.0.1", port_, Text("Sesame")));
}

// A counting relay between the product side and the directory server shows
// how many connections the exchanges really open.
class DirectoryPoolTest : public DirectoryConnectionTest {
protected:
    void StartBehindProxy() {
        StartDirectory();
        proxy_ = std::make_unique<ax::testing::CountingProxy>(static_cast<uint16_t>(port_));
        std::string why;
        ASSERT_TRUE(proxy_->Start(&why)) << why;
        SetDirectoryServerLocation(Text("127.0.0.1"), proxy_->Port());
    }
    void TearDown() override {
        CloseDirectoryConnections();
        proxy_.reset();
        DirectoryConnectionTest::TearDown();
    }
    // jane's log-off at the directory: a cheap exchange. True when answered 0.
    static bool UserLogoff() {
        CDSRequestUserLogoff request;
        request.m_loginName.Assign("jane");
        request.m_clientAddress.Assign("10.0.0.7");
        std::unique_ptr<CAXRequestResponse> answer;
        CAXDirectoryServerConnection connection;
        return connection.SendRequest(&request, answer, {}, false, false) && answer && answer->GetStatus() == 0;
    }

    std::unique_ptr<ax::testing::CountingProxy> proxy_;
};

TEST_F(DirectoryPoolTest, LogOnsAndLogOffsInARowShareTheirConnections) {
    StartBehindProxy();
    // Each log-on costs the directory server a password hash: a hundred in a
    // row show the reuse as well as thousands would, in a time that does not
    // depend on how busy the machine is.
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(UserLogon("jane", "Jane2026"), 0) << i;
        ASSERT_TRUE(UserLogoff()) << i;
    }
    // The first exchange's update check fetched the global users over a
    // second connection, which joined the pool too.
    EXPECT_EQ(proxy_->Accepted(), 2);
    // A logon alone proves the logon on a connection of its own.
    CAXDirectoryServerConnection probe;
    EXPECT_TRUE(probe.CanLogOn());
    EXPECT_EQ(proxy_->Accepted(), 3);
    EXPECT_EQ(Logged(kCommunicationText), 0);
}

TEST_F(DirectoryPoolTest, ConcurrentExchangesOpenNoMoreConnectionsThanAreInFlight) {
    StartBehindProxy();
    ASSERT_TRUE(UserLogoff());  // the global users fetched once, over a second connection
    const int opened = proxy_->Accepted();
    constexpr int kThreads = 24;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20; ++i)
                if (!UserLogoff()) ++failures;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures, 0);
    EXPECT_LE(proxy_->Accepted(), opened + kThreads);
}

// Far beyond an exchange, and below the two minutes an exchange waits for an answer.
constexpr auto kInFlightGuard = std::chrono::seconds(60);

// Log-ons in flight each get a connection of their own at once: none waits
// for a connection another holds, however many are waiting for the
// directory's answer. A refresh of the global users meanwhile gets one too.
TEST_F(DirectoryPoolTest, LogOnsInFlightEachHaveAConnectionOfTheirOwn) {
    StartBehindProxy();
    // More than any fixed handful of connections a pool might keep.
    constexpr int kInFlight = 12;
    // Each log-on of a user of its own: the directory brakes many attempts
    // in flight for one login, which is not what this test is about.
    std::vector<ax::testing::DirectoryPerson> people;
    for (int t = 0; t < kInFlight; ++t)
        people.push_back({"user" + std::to_string(t), "User", std::to_string(t), "Pass" + std::to_string(t) + "x2026"});
    std::string why;
    ASSERT_TRUE(ax::testing::AddDirectoryPeople(port_, people, &why)) << why;
    proxy_->HoldRepliesOfNext(kInFlight);
    std::atomic<int> refused{0};
    std::vector<std::thread> logons;
    for (int t = 0; t < kInFlight; ++t)
        logons.emplace_back([&, t] {
            if (UserLogon(people[t].login.c_str(), people[t].password.c_str()) != 0) ++refused;
        });
    // Every log-on has opened its connection while none has had an answer.
    const bool allOpened = proxy_->AwaitAccepted(kInFlight, kInFlightGuard);
    const int opened = proxy_->Accepted();

    CNVDateTime stamp;
    stamp.SetNowUtc();
    auto refresh =
        std::async(std::launch::async, [&] { return cache_.PerformUpdateFromDirectoryServer(stamp); });
    const bool refreshed = refresh.wait_for(kInFlightGuard) == std::future_status::ready;
    proxy_->ReleaseReplies();
    for (auto& t : logons) t.join();
    EXPECT_TRUE(allOpened) << opened << " of " << kInFlight << " log-ons had a connection";
    ASSERT_TRUE(refreshed) << "the refresh waited for a connection";
    EXPECT_TRUE(refresh.get());
    EXPECT_EQ(refused, 0);
}

// Each exchange asks for the directory's update time stamp itself: a log-on
// answered while another exchange's check is still out is done without
// waiting for that check.
TEST_F(DirectoryPoolTest, ALogOnNeverWaitsForAnotherExchangesUpdateCheck) {
    StartBehindProxy();
    ASSERT_TRUE(UserLogoff());  // the global users fetched once
    class HeldCheck : public CAXDirectoryServerConnection {
    public:
        std::promise<void> started;
        std::shared_future<void> go;
        bool HandleCheckForUpdate() override {
            started.set_value();
            go.wait();
            return CAXDirectoryServerConnection::HandleCheckForUpdate();
        }
    };
    std::promise<void> release;
    HeldCheck held;
    held.go = release.get_future().share();
    std::future<void> heldStarted = held.started.get_future();
    auto first = std::async(std::launch::async, [&] {
        CDSRequestUserLogoff request;
        request.m_loginName.Assign("jane");
        request.m_clientAddress.Assign("10.0.0.7");
        std::unique_ptr<CAXRequestResponse> answer;
        return held.SendRequest(&request, answer, {}, false, false);
    });
    heldStarted.wait();
    auto second = std::async(std::launch::async, [&] { return UserLogon("jane", "Jane2026"); });
    const bool secondDone = second.wait_for(kInFlightGuard) == std::future_status::ready;
    release.set_value();
    EXPECT_TRUE(first.get());
    ASSERT_TRUE(secondDone) << "the log-on waited for the other exchange's update check";
    EXPECT_EQ(second.get(), 0);
}

// A check that finds the directory's users changed while a refresh of them
// runs leaves the refresh to that thread, which ends with the change.
TEST_F(DirectoryPoolTest, AnUpdateCheckNeverWaitsForARefreshAnotherMakes) {
    // Far beyond an exchange, and below the time a refresh waits for another.
    constexpr auto kGuard = std::chrono::milliseconds(CAXDirectoryServerUpdate::kRefreshWaitMs / 2);
    StartBehindProxy();
    proxy_->HoldRepliesOfNext(1);
    CNVDateTime stamp;
    stamp.SetNowUtc();
    auto refresh = std::async(std::launch::async, [&] { return cache_.PerformUpdateFromDirectoryServer(stamp); });
    // The refresh holds its turn, waiting for the directory's answer.
    ASSERT_TRUE(proxy_->AwaitAccepted(1, kInFlightGuard));
    std::string why;
    ASSERT_TRUE(ax::testing::AddDirectoryPeople(port_, {{"newbie", "New", "Bie", "Newbie2026"}}, &why))
        << why;
    // This exchange's check finds the new users' stamp while the refresh runs.
    auto logoff = std::async(std::launch::async, [&] { return UserLogoff(); });
    const bool logoffDone = logoff.wait_for(kGuard) == std::future_status::ready;
    proxy_->ReleaseReplies();
    EXPECT_TRUE(refresh.get());
    ASSERT_TRUE(logoffDone) << "the update check waited for the refresh another thread makes";
    EXPECT_TRUE(logoff.get());
    std::unique_ptr<CNVUserList> users(cache_.CloneUserList());
    ASSERT_NE(users, nullptr);
    EXPECT_NE(users->FindByLoginName(Text("newbie")), nullptr);
}

TEST_F(DirectoryPoolTest, AConnectionTheDirectoryEndedIsReplacedUnseen) {
    StartBehindProxy();
    ASSERT_TRUE(UserLogoff());
    const int opened = proxy_->Accepted();
    // The directory side ends every connection, as its idle sweep does.
    proxy_->CutAll();
    EXPECT_EQ(UserLogon("jane", "Jane2026"), 0);
    EXPECT_EQ(proxy_->Accepted(), opened + 1);
    EXPECT_TRUE(UserLogoff());
    EXPECT_EQ(proxy_->Accepted(), opened + 1);
    EXPECT_EQ(Logged(kCommunicationText), 0);
    EXPECT_FALSE(IsDirectoryLogonFailureReported());
}

TEST_F(DirectoryPoolTest, ANewPasswordOrPlaceTakesANewConnection) {
    StartBehindProxy();
    ASSERT_TRUE(UserLogoff());
    const int opened = proxy_->Accepted();
    // The pooled connections logged on with the old password do not serve the new one.
    options_.password = "wrong";
    EXPECT_FALSE(UserLogoff());
    EXPECT_EQ(Logged(kWrongPasswordText), 1);
    options_.password = "Sesame";
    EXPECT_TRUE(UserLogoff());
    EXPECT_EQ(proxy_->Accepted(), opened + 2);
    // Straight to the directory server: the relay sees nothing more.
    SetDirectoryServerLocation(Text("127.0.0.1"), static_cast<uint32_t>(port_));
    EXPECT_TRUE(UserLogoff());
    EXPECT_EQ(proxy_->Accepted(), opened + 2);
}

// Start-up and an administrator's save write the location while exchanges
// read it: a reader always sees an address with its own port.
TEST(DirectoryServerLocationTest, AddressAndPortChangeAsOnePair) {
    std::atomic<bool> stop{false};
    std::atomic<int> mismatches{0};
    std::thread writer([&] {
        CAXString a, b;
        a.Assign("10.0.0.1");
        b.Assign("directory.example.internal");
        for (int i = 0; i < 20000; ++i) SetDirectoryServerLocation(i % 2 ? a : b, i % 2 ? 1001 : 2002);
        stop = true;
    });
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r)
        readers.emplace_back([&] {
            CAXString address;
            uint32_t port = 0;
            while (!stop) {
                GetDirectoryServerLocation(address, port);
                const std::string text = address.GetCString();
                if ((text == "10.0.0.1" && port != 1001) ||
                    (text == "directory.example.internal" && port != 2002))
                    ++mismatches;
            }
        });
    writer.join();
    for (auto& t : readers) t.join();
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
