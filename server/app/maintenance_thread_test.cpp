// The server maintenance thread in-process over real parts: a server
// database with a project in a temporary folder, the real user-session
// manager, the real directory server program on 127.0.0.1, and a test clock
// that the test moves so that no wait takes real time.
#include "server/app/maintenance_thread.h"

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "server/app/directory_child_test_helpers.h"
#include "server/app/server_app.h"
#include "server/cache/project_cache_handle.h"
#include "server/db/serverdb/norvane_server_db.h"
#include "server/db/serverdb/server_tables.h"
#include "server/directory/directory_connection.h"
#include "server/directory/directory_pairing.h"
#include "server/runtime/connection_thread.h"
#include "server/session/user_session.h"
#include "server/session/user_session_mgr.h"
#include "testing/free_port.h"
#include "testing/temp_folder.h"

namespace {

using namespace std::chrono_literals;
using ax::testing::ScopedEnv;

constexpr auto kRealGuard = std::chrono::minutes(2);
constexpr int32_t kProjectId = 1;

CAXString Text(const std::string& text) {
    CAXString t;
    t.Assign(text.c_str());
    return t;
}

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
        directoryPort_ = ax::testing::FreeLoopbackPort(SOCK_STREAM);
        ASSERT_GT(directoryPort_, 0);
        const std::string data = PathOf("data");
        std::string why;
        ASSERT_TRUE(StoreCommunicationPassword(data, Text("Sesame"), &why)) << why;
        {
            // One active project whose administrator's login is the
            // directory's own administrator.
            CAmbrixServerDB maker;
            ASSERT_TRUE(maker.Initialize(Text(data + "/"), true));
            ASSERT_EQ(maker.CreateNewDatabase("proj", false, -1, "Administrator"), 0);
            CAXDbProject project;
            project.m_description = "Project";
            project.m_folder = "proj";
            project.m_active = true;
            CAXString path;
            bool opened = false;
            int32_t status = 0;
            ASSERT_EQ(maker.SaveDbProjectRecord(project, path, opened, status), kProjectId);
        }
        db_ = std::make_unique<CAmbrixServerDB>(nullptr, MakeAmbrixCacheFactory(true, data + "/"));
        ASSERT_TRUE(db_->Initialize(Text(data + "/"), true));
        directoryOptions_ = std::make_unique<CServerDbDirectoryOptions>(*db_);
        SetDirectoryOptionsSource(directoryOptions_.get());
        SetDirectoryUserCache(&directoryUsers_);
        SetDirectoryServerLocation(Text("127.0.0.1"), static_cast<uint32_t>(directoryPort_));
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
        auto session = std::make_unique<CAXUserSession>(&clock_);
        session->SetFlags(CAXSession::kFlagWeb);
        session->SetDatabaseId(kProjectId);
        session->SetSessionId(sessions_.MakeSessionId(kProjectId));
        const int32_t id = session->GetSessionId();
        EXPECT_TRUE(sessions_.AddSession(session.get()));
        sessions_.KeepDetachedSession(std::move(session));
        return id;
    }
    CAmbrixDbCache* Project() {
        auto* handle = dynamic_cast<CAmbrixProjectCacheHandle*>(db_->GetDbCache(kProjectId));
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
    int directoryPort_ = 0;
    std::unique_ptr<CAmbrixServerDB> db_;
    std::unique_ptr<CServerDbDirectoryOptions> directoryOptions_;
    CAXDirectoryServerUpdate directoryUsers_;
    CAXUserSessionMgr sessions_{&clock_};
    CNVThreadMgr threads_;
    std::atomic<bool> registered_{false};
    std::unique_ptr<CMaintThreadServerInterface> owner_;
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

}  // namespace
