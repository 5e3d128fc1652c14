// The server maintenance thread in-process over real parts: a server
// database with a project in a temporary folder, the real user-session
// manager, the real directory server program on 127.0.0.1, and a test clock
// that the test moves so that no wait takes real time.
#include "server/app/maintenance_thread.h"

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "server/app/directory_child_test_helpers.h"
#include "server/app/server_app.h"
#include "server/cache/project_cache_handle.h"
#include "server/db/serverdb/norvane_server_db.h"
#include "server/db/serverdb/nv_db_list.h"
#include "server/db/serverdb/serverdb_fixture_test_helpers.h"
#include "server/db/serverdb/server_tables.h"
#include "server/directory/directory_connection.h"
#include "server/directory/directory_pairing.h"
#include "server/db/serverdb/mail_queue_records.h"
#include "server/runtime/connection_thread.h"
#include "server/session/user_session.h"
#include "server/session/user_session_mgr.h"
#include "testing/reserved_port.h"
#include "testing/mail_servers.h"
#include "testing/scripted_peer.h"
#include "testing/temp_folder.h"
#include "testing/values.h"

namespace {

using ax::testing::AxText;

using namespace std::chrono_literals;
using ax::testing::ScopedEnv;

constexpr auto kRealGuard = std::chrono::minutes(2);
constexpr int32_t kProjectId = 1;

TEST(MaintThreadOwnerTest, WaitForWorkPutsPendingWorkBeforeAStop) {
    struct Case {
        bool signal, stop;
        std::vector<uint16_t> results;
    };
    const Case cases[] = {
        {true, true, {1, 0}},
        {false, true, {0}},
        {true, false, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "signal " << c.signal << " stop " << c.stop);
        ax::platform::TestClock clock;
        struct NoHost : CMaintServerHost {
            bool IsRegisteredWithDirectoryServer() override { return false; }
            void OnDirectoryServerConnected(bool) override {}
            CNorvaneServerDB& GetServerDB() override { std::abort(); }
            CAXUserSessionMgr& GetSessionMgr() override { std::abort(); }
            CNVThreadMgr& GetThreadMgr() override { std::abort(); }
            CAXDirectoryServerUpdate& GetDirectoryUsers() override { std::abort(); }
        } host;
        CMaintThreadServerInterface owner(host, &clock);
        if (c.signal) owner.SignalRequest(CMaintThreadServerInterface::kOptionsChanged);
        if (c.stop) owner.Stop();
        for (uint16_t expected : c.results) EXPECT_EQ(owner.WaitForWork(30000), expected);
        bool options = false, mail = false;
        owner.TakeRequests(options, mail);
        EXPECT_EQ(options, c.signal);
        EXPECT_FALSE(mail);
        // Nothing left: the wait runs until the clock passes its time-out,
        // which counts as work.
        auto waited = std::async(std::launch::async, [&] { return owner.WaitForWork(30000); });
        clock.AwaitWaiters(1);
        clock.Advance(29s);
        EXPECT_EQ(waited.wait_for(0s), std::future_status::timeout);
        clock.Advance(1s);
        EXPECT_EQ(waited.get(), 1);
    }
}

class MaintenanceThreadTest : public ax::testing::TempFolderTest, public CMaintServerHost {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        registryEnv_ = std::make_unique<ScopedEnv>("AX_REGISTRY_ROOT", PathOf("reg").c_str());
        // Held until a test starts the directory server there (its listener shares the address).
        directoryPort_ = directoryReserved_.Port();
        ASSERT_GT(directoryPort_, 0);
        const std::string data = PathOf("data");
        std::string why;
        ASSERT_TRUE(StoreCommunicationPassword(data, AxText("Sesame"), &why)) << why;
        {
            // One active project whose administrator's login is the
            // directory's own administrator.
            CAmbrixServerDB maker;
            std::string why;
            ASSERT_EQ(ax::server::db::testing::MakeServerWithProject(maker, data + "/", "Project", "Administrator",
                                                                     &why),
                      kProjectId)
                << why;
        }
        db_ = std::make_unique<CAmbrixServerDB>(&clock_, MakeAmbrixCacheFactory(true, data + "/"));
        ASSERT_TRUE(db_->Initialize(AxText(data + "/"), true));
        directoryOptions_ = std::make_unique<CServerDbDirectoryOptions>(*db_);
        SetDirectoryOptionsSource(directoryOptions_.get());
        SetDirectoryUserCache(&directoryUsers_);
        SetDirectoryServerLocation(AxText("127.0.0.1"), static_cast<uint32_t>(directoryPort_));
    }
    void TearDown() override {
        owner_.reset();
        SetDirectoryUserCache(nullptr);
        SetDirectoryOptionsSource(nullptr);
        sessions_.DeleteDetachedSessions();
        db_.reset();
        children_.reset();
        TempFolderTest::TearDown();
    }

    // CMaintServerHost
    bool IsRegisteredWithDirectoryServer() override { return registered_; }
    void OnDirectoryServerConnected(bool connected) override {
        if (connected && !registered_.exchange(true)) db_->InitializeNVDatabaseList();
    }
    CNorvaneServerDB& GetServerDB() override { return *db_; }
    CAXUserSessionMgr& GetSessionMgr() override { return sessions_; }
    CNVThreadMgr& GetThreadMgr() override { return threads_; }
    CAXDirectoryServerUpdate& GetDirectoryUsers() override { return directoryUsers_; }
    void WorkingInProject(int32_t projectId) override {
        if (workingInProject_) workingInProject_(projectId);
    }

    void StartDirectory() {
        ASSERT_EQ(ax::testing::StartDirectoryServer(*children_, PathOf("dirdata"), directoryPort_, "Sesame",
                                                    directoryEnv_),
                  directoryPort_);
    }
    void StartThread() {
        owner_ = std::make_unique<CMaintThreadServerInterface>(*this, &clock_);
        ASSERT_TRUE(owner_->Start());
    }
    // Moves the clock on by d once the thread waits, and waits for the pass
    // that follows.
    void PassAfter(ax::platform::Clock::Duration d) {
        const uint64_t done = owner_->GetCompletedPasses();
        clock_.AwaitWaiters(1);
        clock_.Advance(d);
        ASSERT_TRUE(owner_->WaitForPasses(done + 1, kRealGuard));
    }
    // Wakes the thread with a request and waits for its pass.
    void PassOnRequest(uint32_t request) {
        const uint64_t done = owner_->GetCompletedPasses();
        owner_->SignalRequest(request);
        ASSERT_TRUE(owner_->WaitForPasses(done + 1, kRealGuard));
    }
    // A web session whose gateway connection has ended, its last request now.
    int32_t AddWebSession() {
        auto session = std::make_shared<CAXUserSession>(&clock_);
        session->SetFlags(CAXSession::kFlagWeb);
        session->SetDatabaseId(kProjectId);
        session->SetSessionId(sessions_.MakeSessionId(kProjectId));
        const int32_t id = session->GetSessionId();
        EXPECT_TRUE(sessions_.AddSession(session));
        sessions_.KeepDetachedSession(std::move(session));
        return id;
    }
    CAmbrixDbCache* Project() {
        auto* handle = dynamic_cast<CAmbrixProjectCacheHandle*>(db_->UseDbCache(kProjectId).get());
        return handle != nullptr ? &handle->GetCache() : nullptr;
    }
    // The first name of the project's user of that login name.
    std::string FirstNameOf(const char* login) {
        CAmbrixDbCache* cache = Project();
        if (cache == nullptr) return "<no project>";
        for (int32_t i = 1; i <= cache->GetUsers().GetCount(); ++i) {
            CUser* user = cache->GetUsers().GetUser(i);
            if (user != nullptr && std::string(user->LoginName.GetCString()) == login)
                return user->FirstName.GetCString();
        }
        return "<no user>";
    }

    ax::platform::TestClock clock_;
    std::unique_ptr<ScopedEnv> registryEnv_;
    std::vector<std::unique_ptr<ScopedEnv>> directoryEnv_;
    std::unique_ptr<ax::testing::ChildProcesses> children_ = std::make_unique<ax::testing::ChildProcesses>();
    ax::testing::ReservedLoopbackPort directoryReserved_;
    int directoryPort_ = 0;
    std::unique_ptr<CAmbrixServerDB> db_;
    std::unique_ptr<CServerDbDirectoryOptions> directoryOptions_;
    CAXDirectoryServerUpdate directoryUsers_;
    CAXUserSessionMgr sessions_{&clock_};
    CNVThreadMgr threads_;
    std::atomic<bool> registered_{false};
    std::unique_ptr<CMaintThreadServerInterface> owner_;
    // Set before the pass it is for; called on the thread.
    std::function<void(int32_t)> workingInProject_;
};

TEST_F(MaintenanceThreadTest, RegistersOnTheFirstPassAfterTheDirectoryServerComesUp) {
    // The server's own link: a project that opens asks the directory for its global users.
    CAXCacheDirectoryLink link;
    SetCacheDirectoryLink(&link);
    struct Unlink {
        ~Unlink() { SetCacheDirectoryLink(nullptr); }
    } unlink;
    StartThread();
    PassAfter(30s);
    EXPECT_FALSE(registered_);
    EXPECT_EQ(Project(), nullptr) << "an unregistered server opens no project";

    StartDirectory();
    PassAfter(30s);
    EXPECT_TRUE(registered_);
    EXPECT_EQ(FirstNameOf("Administrator"), "System") << "the project's user was linked as it loaded";
}

TEST_F(MaintenanceThreadTest, TimeoutSweepLogsOutAnIdleWebSessionAndKeepsAFreshOne) {
    // The options' web time-out is 15 minutes.
    const int32_t idle = AddWebSession();
    clock_.Advance(16min);
    const int32_t fresh = AddWebSession();
    StartThread();
    PassAfter(30s);
    EXPECT_EQ(sessions_.FindUserSessionUsingCookie(idle), 0);
    EXPECT_EQ(sessions_.FindUserSessionUsingCookie(fresh), fresh);
}

TEST_F(MaintenanceThreadTest, GlobalUserRefreshReachesAnOpenProjectsCacheAtTheSavedInterval) {
    StartDirectory();
    StartThread();
    PassAfter(30s);
    ASSERT_NE(Project(), nullptr);
    // Loaded without a directory link: the project's user is not linked yet.
    EXPECT_EQ(FirstNameOf("Administrator"), "Project Admin");

    // Saved options are read again at once: a refresh every minute from now.
    CServerDbOptions options;
    ASSERT_TRUE(db_->ReadServerDbOptions(options));
    options.m_userCacheRefreshCode = 1;
    ASSERT_TRUE(db_->SaveServerDbOptions(options));
    PassOnRequest(CMaintThreadServerInterface::kOptionsChanged);
    PassAfter(30s);
    EXPECT_EQ(FirstNameOf("Administrator"), "Project Admin") << "refreshed before its time";
    PassAfter(30s);
    EXPECT_EQ(FirstNameOf("Administrator"), "System");
    ASSERT_NE(Project()->GetGlobalUsers(), nullptr);
}

// The pass that hands the global users to a project holds the project's
// cache in use: the project's removal takes it out of the list at once but
// closes and frees the cache only after the pass let it go. Under
// AddressSanitizer a cache freed under the pass is a report.
TEST_F(MaintenanceThreadTest, AProjectsRemovalWaitsForThePassWorkingInIt) {
    StartDirectory();
    StartThread();
    PassAfter(30s);
    ASSERT_NE(Project(), nullptr);
    CNVDbListItem* item = db_->GetDbList()->FindItemForDatabase(kProjectId);
    ASSERT_NE(item, nullptr);

    std::promise<void> inside;
    std::promise<void> resume;
    std::shared_future<void> resumed = resume.get_future().share();
    bool first = true;
    workingInProject_ = [&](int32_t projectId) {
        if (projectId != kProjectId || !first) return;
        first = false;
        inside.set_value();
        resumed.wait();
    };
    // Declared before the pass is resumed on the way out, so that a failed
    // assertion resumes the pass before it waits for the removal.
    CAXString path;
    std::future<bool> removal;
    struct Resume {
        std::promise<void>& promise;
        bool done = false;
        void operator()() {
            if (!std::exchange(done, true)) promise.set_value();
        }
        ~Resume() { (*this)(); }
    } resumeOnExit{resume};

    // The users' refresh is due: the pass reaches the project and stops there.
    const uint64_t done = owner_->GetCompletedPasses();
    clock_.AwaitWaiters(1);
    clock_.Advance(24h);
    ASSERT_EQ(inside.get_future().wait_for(kRealGuard), std::future_status::ready);

    removal = std::async(std::launch::async, [&] { return db_->DeleteDbProjectRecord(kProjectId, path); });
    bool waiting = false;
    const auto giveUp = std::chrono::steady_clock::now() + kRealGuard;
    while (!waiting && std::chrono::steady_clock::now() < giveUp) {
        waiting = item->RemovalWaiting();
        if (!waiting) std::this_thread::yield();
    }
    ASSERT_TRUE(waiting) << "the removal does not wait for the pass";
    EXPECT_EQ(db_->UseDbCache(kProjectId), nullptr) << "no later look-up finds the project";
    EXPECT_EQ(removal.wait_for(0s), std::future_status::timeout);

    // The pass goes on in the cache (the refreshed users), then lets it go.
    resumeOnExit();
    ASSERT_TRUE(owner_->WaitForPasses(done + 1, kRealGuard));
    EXPECT_TRUE(removal.get());
    EXPECT_EQ(db_->GetDbList()->GetCount(), 0);
}

}  // namespace

namespace {

// The mail step over the real server database's queue: the SMTP host is a
// real aiosmtpd server or a scripted host on 127.0.0.1, and the test clock
// decides when a try is due.
class MaintenanceMailTest : public MaintenanceThreadTest {
protected:
    int GetSmtpPort() override { return smtpPort_; }

    void EnableSmtp(bool oneMailPerConnection = false) {
        CServerDbOptions options;
        ASSERT_TRUE(db_->ReadServerDbOptions(options));
        options.m_smtpEnabled = true;
        options.m_smtpHost = "127.0.0.1";
        options.m_smtpUserName = "mailer";
        options.m_smtpPassword = "Pa55-word";
        options.m_oneMailPerConnection = oneMailPerConnection;
        ASSERT_TRUE(db_->SaveServerDbOptions(options));
    }
    int32_t Queue(const char* subject, std::vector<const char*> recipients = {"ann@example.com"}) {
        CAXMailMessage message;
        message.m_senderAddress = "ambrix@example.com";
        message.m_subject = subject;
        message.m_body = "Defect 7 was assigned to you.\r\nPlease look.";
        for (const char* address : recipients) message.AddRecipient("", address, 1, 1);
        return db_->SaveMailMessage(message);
    }
    std::vector<std::unique_ptr<CAXMailMessage>> Queued() {
        CAXMailMessageList list;
        EXPECT_TRUE(db_->ReadAllMailMessagesIntoList(list));
        std::vector<std::unique_ptr<CAXMailMessage>> out;
        while (list.GetCount() > 0) {
            out.emplace_back(list.GetAt(1));
            list.RemoveItems(1, 1);
        }
        return out;
    }
    void StartScriptedHost(std::string greeting, std::function<std::string(const std::string&)> reply) {
        ASSERT_TRUE(peer_.Start(std::move(greeting),
                                [reply = std::move(reply)](const std::string& line, int) { return reply(line); }));
        smtpPort_ = peer_.Port();
    }

    // Until a test starts its host: a port where nothing answers, never the
    // product's own (a mail server of the machine may listen there).
    ax::testing::ReservedLoopbackPort nothingThere_;
    int smtpPort_ = nothingThere_.Port();
    ax::testing::ScriptedPeer peer_;
};

// A willing host: 250 to everything, 354 to DATA, nothing while data comes.
std::function<std::string(const std::string&)> WillingHost() {
    auto inData = std::make_shared<bool>(false);
    return [inData](const std::string& line) -> std::string {
        if (*inData) {
            if (line != ".") return ax::testing::ScriptedPeer::kNothing;
            *inData = false;
            return "250 queued\r\n";
        }
        if (line == "DATA") {
            *inData = true;
            return "354 go\r\n";
        }
        if (line == "QUIT") return ax::testing::ScriptedPeer::kDrop;
        return "250 ok\r\n";
    };
}

TEST_F(MaintenanceMailTest, QueuedMailReachesARealServerAfterTheFirstMinute) {
    ax::testing::SmtpTestServer server(PathOf("smtp"));
    ASSERT_TRUE(server.Start({"mailer", "Pa55-word", false, ""}));
    smtpPort_ = server.Port();
    EnableSmtp();
    ASSERT_GT(Queue("Assigned: defect 7", {"ann@example.com", "bob@example.com"}), 0);
    StartThread();
    PassAfter(30s);
    EXPECT_TRUE(server.Mails().empty()) << "no mail goes during the first minute";
    PassAfter(31s);
    const auto mails = server.Mails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].login, "mailer");
    EXPECT_EQ(mails[0].to, (std::vector<std::string>{"ann@example.com", "bob@example.com"}));
    EXPECT_NE(mails[0].data.find("Defect 7 was assigned to you.\r\nPlease look."), std::string::npos);
    EXPECT_TRUE(Queued().empty()) << "a delivered message leaves the queue";

    // Mail queued later goes at once when the thread is woken.
    ASSERT_GT(Queue("Second"), 0);
    PassOnRequest(CMaintThreadServerInterface::kMailQueued);
    EXPECT_EQ(server.Mails().size(), 2u);
}

TEST_F(MaintenanceMailTest, ARefusedLogOnIsTriedAgainAfter5_15_30AndThen60Minutes) {
    StartScriptedHost("554 go away\r\n", WillingHost());
    EnableSmtp();
    ASSERT_GT(Queue("Waiting"), 0);
    StartThread();
    // The offsets (in seconds from the start) at which the thread connected.
    std::vector<int> attempts;
    int seen = 0;
    for (int elapsed = 30; elapsed <= 10440 + 60; elapsed += 30) {
        PassAfter(30s);
        if (peer_.Connections() > seen) {
            seen = peer_.Connections();
            attempts.push_back(elapsed);
        }
    }
    // The passes come every 30 seconds, so each try comes within 30 seconds after it is due.
    ASSERT_EQ(attempts.size(), 6u);
    EXPECT_GT(attempts[0], 60);
    EXPECT_LE(attempts[0], 90);
    const int gaps[] = {5 * 60, 15 * 60, 30 * 60, 60 * 60, 60 * 60};
    for (size_t i = 1; i < attempts.size(); ++i) {
        EXPECT_GE(attempts[i] - attempts[i - 1], gaps[i - 1]) << "try " << i;
        EXPECT_LE(attempts[i] - attempts[i - 1], gaps[i - 1] + 30) << "try " << i;
    }
    const auto queued = Queued();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0]->m_numberOfTries, 0) << "a failed log-on is no failed send";

    // Saving the options starts the schedule afresh: the next pass tries at once.
    EnableSmtp();
    PassOnRequest(CMaintThreadServerInterface::kOptionsChanged);
    EXPECT_EQ(peer_.Connections(), seen + 1);
}

TEST_F(MaintenanceMailTest, OneMailPerConnectionSendsThreeMessagesInThreeSessionsOfOnePass) {
    StartScriptedHost("220 hi\r\n", WillingHost());
    EnableSmtp(true);
    for (const char* subject : {"one", "two", "three"}) ASSERT_GT(Queue(subject), 0);
    StartThread();
    PassAfter(30s);
    PassAfter(31s);
    EXPECT_EQ(peer_.Connections(), 3);
    EXPECT_TRUE(Queued().empty());
}

TEST_F(MaintenanceMailTest, AMessageNoRecipientTookStaysQueuedAndCountsItsTries) {
    StartScriptedHost("220 hi\r\n", [willing = WillingHost()](const std::string& line) {
        return line.rfind("RCPT", 0) == 0 ? std::string("550 unknown user\r\n") : willing(line);
    });
    EnableSmtp();
    ASSERT_GT(Queue("Nobody home"), 0);
    StartThread();
    PassAfter(30s);
    PassAfter(31s);
    auto queued = Queued();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0]->m_numberOfTries, 1);
    EXPECT_TRUE(queued[0]->m_lastTry.IsSet());
    ASSERT_EQ(queued[0]->GetRecipientCount(), 1);
    EXPECT_EQ(queued[0]->m_recipients.GetAt(1)->m_couldNotSend, 0) << "offered again at the next try";
    EXPECT_FALSE(peer_.Received("DATA"));

    // Within the hour it is not offered again; after it, it is.
    const int before = peer_.Connections();
    PassOnRequest(CMaintThreadServerInterface::kMailQueued);
    EXPECT_EQ(peer_.Connections(), before);
    PassAfter(61min);
    queued = Queued();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0]->m_numberOfTries, 2);
}

}  // namespace
