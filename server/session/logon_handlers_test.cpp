// Log-on, log-off, time-outs and change delivery of user sessions against a
// real norvane-dirserver on 127.0.0.1 and a real project made by the project
// database builder in a temporary folder, opened into a project cache. The
// connection-thread rules run over real loopback connections.
#include "server/session/logon_handlers.h"

#include <algorithm>
#include <atomic>
#include <barrier>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/socket.h>

#include "messages/ax_all_messages.h"
#include "messages/ax_defect_messages.h"
#include "messages/ax_logon_messages.h"
#include "messages/ax_people_messages.h"
#include "messages/ax_record_list_messages.h"
#include "messages/ax_session_messages.h"
#include "foundation/protocol/ax_backend_server.h"
#include "foundation/protocol/ax_connection_messages.h"
#include "foundation/values/ax_req_buffer.h"
#include "foundation/values/ax_string_list.h"
#include "model/defect.h"
#include "model/display_settings.h"
#include "model/field_display_name.h"
#include "model/filter_list.h"
#include "model/group.h"
#include "model/lookup.h"
#include "model/project_options.h"
#include "model/reported_by.h"
#include "model/test_config.h"
#include "model/user.h"
#include "server/cache/ambrix_db_cache.h"
#include "server/db/project/db_builder.h"
#include "server/db/project/project_fixture_test_helpers.h"
#include "server/directory/directory_connection.h"
#include "server/runtime/connection_listener.h"
#include "server/runtime/error_log.h"
#include "server/runtime/error_log_test_helpers.h"
#include "server/runtime/reactor.h"
#include "server/runtime/registry_settings.h"
#include "server/session/record_list_handlers.h"
#include "server/session/server_context.h"
#include "server/session/server_session.h"
#include "server/session/server_message_factory.h"
#include "server/session/server_thread.h"
#include "server/session/user_session.h"
#include "server/session/user_session_mgr.h"
#include "testing/child_processes.h"
#include "testing/directory_server.h"
#include "testing/env.h"
#include "testing/held_process.h"
#include "testing/temp_folder.h"

namespace {

using ax::testing::ScopedEnv;

constexpr int32_t kProject = 5;

class PasswordSource : public CDirectoryOptionsSource {
public:
    bool IsInitialized() override { return true; }
    bool ReadDirectoryPassword(CAXString& out) override {
        out.Assign("Sesame");
        return true;
    }
};

class ProjectContext : public CAXServerContext {
public:
    bool IsRegisteredWithDirectoryServer() override { return true; }
    bool UseTransactionEncryption() override { return false; }
    std::string GetWelcomeText() override { return ""; }
    bool GetDatabaseList(DatabaseFlag, DatabaseList* out) override {
        out->assign(1, {kProject, "Sample"});
        return true;
    }
    bool FindDatabase(int32_t id, bool* active) override {
        *active = id == kProject;
        return id == kProject;
    }
    CAXRegistryInd& Registry() override { return registry; }
    // Counts the copies given out that are still held, as the server's
    // project list does for a removal.
    std::shared_ptr<CAmbrixDbCache> GetProjectCache(int32_t id) override {
        if (id != kProject) return nullptr;
        ++inUse;
        return std::shared_ptr<CAmbrixDbCache>(cache, [this](CAmbrixDbCache*) { --inUse; });
    }
    int GetDatabaseName(int32_t id, std::string* name, uint32_t) override {
        *name = id == kProject ? "Sample" : "";
        return id == kProject ? 1 : 0;
    }
    CAXRegistry registry;
    CAmbrixDbCache* cache = nullptr;
    std::atomic<int> inUse{0};
};

struct Person {
    const char* login;
    const char* first;
    const char* password;
    bool mustChange;
    bool activeInProject;
};
// "admin" is the project's administrator from the builder; the others join it.
const Person kPeople[] = {
    {"admin", "Ada", "Admin2026", false, true},
    {"jane", "Jane", "Jane2026", false, true},
    {"kim", "Kim", "Kim2026x", true, true},
    {"eve", "Eve", "Eve2026x", false, false},
};

class LogonTest : public ax::testing::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        RegisterAllMessages();
        RegisterLogonHandlers();
        RegisterRecordListHandlers();
        lines_ = std::make_unique<ax::testing::RecordedLog>();
        SetDirectoryOptionsSource(&password_);
        SetDirectoryUserCache(&globalUsers_);
        ClearDirectoryLogonFailureReported();
        env_.push_back(std::make_unique<ScopedEnv>("AX_REGISTRY_ROOT", PathOf("reg").c_str()));
        StartDirectory();
        MakeProject();
        context_.cache = cache_.get();
        SetCacheSessionLink(&sessions_);
    }
    void TearDown() override {
        StopServer();
        sessions_.DeleteDetachedSessions();
        SetCacheSessionLink(nullptr);
        if (cache_) cache_->CloseDatabase();
        cache_.reset();
        children_.reset();
        SetDirectoryUserCache(nullptr);
        SetDirectoryOptionsSource(nullptr);
        lines_.reset();
        env_.clear();
        TempFolderTest::TearDown();
    }

    static std::unique_ptr<CAXRequestResponse> Transact(CAXBackendServer& backend, CAXRequest& request) {
        std::unique_ptr<CAXRequestResponse> answer;
        backend.Transact(&request, answer);
        return answer;
    }

    // The directory server with the communication password "Sesame" and the people.
    void StartDirectory() {
        std::string why;
        directoryPort_ = ax::testing::StartDirectoryServer(*children_, AX_DIRSERVER_BINARY, AX_DIRECTORY_DTD,
                                                           PathOf("dir"), 0, env_, &why, &directoryPid_);
        ASSERT_GT(directoryPort_, 0) << why;
        SetDirectoryServerLocation(CAXString("127.0.0.1"), static_cast<uint32_t>(directoryPort_));
        std::vector<ax::testing::DirectoryPerson> people;
        // The administrator may administer global users (directory right 1),
        // the others may not.
        for (const Person& p : kPeople)
            people.push_back({p.login, p.first, "Roe", p.password, p.mustChange,
                              std::string(p.login) == "admin" ? "2" : "1,2"});
        // zoe is known to the directory only.
        people.push_back({"zoe", "Zoe", "Poe", "Zoe2026x"});
        ASSERT_TRUE(ax::testing::SetUpDirectory(directoryPort_, "Sesame", people, &why)) << why;
    }

    // The project "Sample" (id 5) with the people as users of the
    // administrator's group, opened into the cache.
    void MakeProject() {
        folder_ = dir_ + "/proj/";
        ASSERT_EQ(ax::server::db::testing::MakeDefaultProject(dir_, folder_), kCreateOk);
        OpenCache();
        CUser* admin = cache_->GetUsers().FindByLoginName(CAXString("admin"));
        ASSERT_NE(admin, nullptr);
        adminId_ = admin->m_recordId;
        // kim's group may not log on through the desktop client.
        CUserGroup desktopless;
        desktopless.m_recordId = -1;
        desktopless.Name = "No desktop";
        auto* denied = new CAdvDynamicArray();
        denied->AppendValue(112);
        desktopless.SetDeniedRights(denied);
        const int32_t desktoplessId = cache_->GetDatabase().SaveUserGroupRecord(&desktopless);
        ASSERT_NE(desktoplessId, -1);
        for (const Person& p : kPeople) {
            if (std::string(p.login) == "admin") continue;
            CUser user;
            user.m_recordId = -1;
            user.FirstName = p.first;
            user.LastName = "Roe";
            user.LoginName = p.login;
            user.idUsrGroup = std::string(p.login) == "kim" ? desktoplessId : admin->idUsrGroup;
            user.Active = p.activeInProject ? 1 : 0;
            ASSERT_NE(cache_->GetDatabase().SaveUserRecord(&user, false), -1) << p.login;
        }
        OpenCache();
    }
    void OpenCache() {
        if (cache_) cache_->CloseDatabase();
        cache_ = std::make_unique<CAmbrixDbCache>();
        ASSERT_TRUE(cache_->Initialize(kProject, folder_.c_str(), false, nullptr));
        context_.cache = cache_.get();
    }
    // The directory's users as the cache's global users, the project's
    // administrator linked to its directory user (whose rights it then has).
    void LinkAdministrator() {
        CAdvDynamicArray ids;
        ids.AppendValue(adminId_);
        CAXStringList names;
        names.AddText("admin");
        cache_->TakeOverGlobalUsers(RequestGlobalUserList().release(), ids, names);
    }
    int32_t UserId(const char* login) {
        const CUser* user = cache_->GetUsers().FindByLoginName(CAXString(login));
        return user != nullptr ? user->m_recordId : 0;
    }

    // A session of the project built directly, as the connection thread builds it.
    std::shared_ptr<CAXUserSession> NewSession(uint32_t kindFlags = 0, ax::platform::Clock* clock = nullptr) {
        auto session = std::make_shared<CAXUserSession>(clock);
        session->SetFlags(kindFlags);
        session->SetSessionId(sessions_.MakeSessionId(kProject));
        session->SetClientAddress("10.0.0.7");
        session->SetDatabaseId(kProject);
        session->SetServerContext(&context_);
        session->SetSessionRegistry(&sessions_);
        session->SetDbCache(cache_.get());
        return session;
    }
    static std::unique_ptr<CAXRequestLogon> LogonRequest(const char* login, const char* password) {
        auto logon = std::make_unique<CAXRequestLogon>();
        logon->m_databaseId = kProject;
        logon->m_userName.Assign(login);
        logon->m_password.Assign(password);
        logon->m_value = 9;
        return logon;
    }
    // The session's answer to a log-on, read back from its wire form.
    static std::unique_ptr<CAXRequestLogonResp> LogOn(CAXUserSession& session, const char* login,
                                                      const char* password) {
        auto request = LogonRequest(login, password);
        return OverTheWire<CAXRequestLogonResp>(session.HandleRequest(*request));
    }
    template <class T>
    static std::unique_ptr<T> OverTheWire(std::unique_ptr<CAXRequestResponse> response) {
        if (!response) return nullptr;
        response->PrepareForSend();
        std::unique_ptr<CAXReqBuffer> bytes = response->ToBuffer();
        auto copy = std::make_unique<T>();
        EXPECT_TRUE(copy->FromBuffer(*bytes));
        return copy;
    }

    // --- the product server on 127.0.0.1
    void StartServer() {
        ASSERT_EQ(reactor_.Open(), 0);
        threads_.SetReactor(&reactor_);
        threads_.SetSessionRegistry(&sessions_);
        reactor_.SetSocketEventSink([this](int h, bool r, bool c) { threads_.OnSocketEvent(h, r, c); });
        listener_ =
            std::make_unique<CAXConnectionListener>(reactor_, threads_, [this](std::unique_ptr<CAXSocket> s) {
                s->SetMessageFactory(&ServerMessageFactory());
                return std::make_unique<CAXServerThread>(threads_, std::move(s), context_);
            });
        ASSERT_TRUE(listener_->Listen(0, "127.0.0.1"));
        loop_ = std::thread([this] { reactor_.Run(); });
    }
    void StopServer() {
        if (!loop_.joinable()) return;
        threads_.KillAllThreads();
        reactor_.Stop();
        loop_.join();
        listener_.reset();
    }
    // A client of the kind whose Connect was accepted (from the address, when given).
    std::unique_ptr<CAXBackendServer> Client(uint16_t kind, const char* from = nullptr) {
        auto client = std::make_unique<CAXBackendServer>();
        EXPECT_TRUE(client->CreateSocket(false));
        if (from != nullptr)
            EXPECT_TRUE(client->GetSocket()->CreateAndBind(0, SOCK_STREAM, from) &&
                        client->GetSocket()->ConnectTo("127.0.0.1", listener_->GetPort()))
                << from;
        EXPECT_TRUE(client->Connect("127.0.0.1", listener_->GetPort()));
        CAXRequestConnect connect;
        connect.SetClientKind(kind);
        connect.SetProtocolNumber(GetClientProtocolVersion(kind));
        connect.SetSessionId(-1);
        auto answer = Transact(*client, connect);
        EXPECT_TRUE(answer && answer->GetStatus() == 0);
        return client;
    }
    std::unique_ptr<CAXRequestResponse> RemoteLogOn(CAXBackendServer& client, const char* login,
                                                    const char* password, const char* text = "",
                                                    uint8_t force = 0) {
        auto request = LogonRequest(login, password);
        request->m_clientText.Assign(text);
        request->m_flag = force;
        auto answer = Transact(client, *request);
        if (answer && answer->GetStatus() == 0) client.SetSessionId(answer->GetSessionId());
        return answer;
    }
    // Waits until the gateway session of that id has outlived its connection
    // (or is gone).
    // Its connection lets the thread go first and the session's mutex only
    // once the list keeps it: parked means both.
    void AwaitDetached(int32_t id) {
        for (;;) {
            bool attached = false;
            sessions_.ForEach([&](CAXSession& s) {
                if (attached || s.GetSessionId() != id) return;
                attached = s.GetThread() != nullptr || !s.GetMutex().Lock(0);
                if (!attached) s.GetMutex().Unlock();
            });
            if (!attached) return;
            std::this_thread::yield();
        }
    }

    // Every log line, for the texts the rules log.
    std::unique_ptr<ax::testing::RecordedLog> lines_;
    PasswordSource password_;
    CAXDirectoryServerUpdate globalUsers_;
    std::vector<std::unique_ptr<ScopedEnv>> env_;
    std::unique_ptr<ax::testing::ChildProcesses> children_ = std::make_unique<ax::testing::ChildProcesses>();
    pid_t directoryPid_ = -1;
    int directoryPort_ = 0;
    std::string folder_;
    std::unique_ptr<CAmbrixDbCache> cache_;
    int32_t adminId_ = 0;
    ProjectContext context_;
    CAXUserSessionMgr sessions_;
    CAXReactor reactor_;
    CNVThreadMgr threads_;
    std::unique_ptr<CAXConnectionListener> listener_;
    std::thread loop_;
};

// Each refused log-on is logged once, with the database and the login name
// typed, in the words of whoever refused it: the project (no such user,
// inactive, not a user of the project) or the directory (the password).
TEST_F(LogonTest, LogOnChecksTheUserInTheProjectAndThePasswordAtTheDirectory) {
    struct Case {
        const char* login;
        const char* password;
        uint8_t status;
        // The one line logged (null: nothing), with its error number.
        const char* logged;
        int32_t errorNumber = 0;
        // What the answer says beside its status (null: not looked at).
        const char* text = nullptr;
    };
    const char* invalidName = "An attempt to log into the database from [10.0.0.7] failed due to an invalid username.";
    const char* invalidPassword =
        "A user's attempt to log into the database from [10.0.0.7] failed due to an invalid password.";
    const Case cases[] = {
        {"JANE", "jane2026", 0, nullptr},
        {"jane", "wrong", 4, invalidPassword, 2067},
        {"nobody", "x", 3, invalidName, 2067},
        {"", "", 3, invalidName},
        {"eve", "Eve2026x", 108,
         "An attempt to log into the database from [10.0.0.7] failed because the user was inactive."},
        // A directory user who is no user of the project, with the right
        // password: told so; with a wrong one, nothing more than anyone.
        {"zoe", "Zoe2026x", 3,
         "An attempt to log into the database from [10.0.0.7] failed because the user is not a user of the "
         "database.",
         0, "You do not have access to the database \"Sample\"."},
        {"zoe", "Wrong2026", 3, invalidPassword, 2067, ""},
    };
    lines_->NameDatabase(kProject, "Sample");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.login) + "/" + c.password);
        const size_t before = lines_->Lines().size();
        auto session = NewSession();
        auto answer = LogOn(*session, c.login, c.password);
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer->GetStatus(), c.status);
        if (c.text != nullptr) EXPECT_STREQ(answer->GetText().GetCString(), c.text);
        EXPECT_EQ(session->IsLoggedOn(), c.status == 0);
        const std::vector<ax::testing::RecordedLog::Line> lines = lines_->Lines();
        if (c.logged != nullptr) {
            ASSERT_EQ(lines.size(), before + 1) << "logged once";
            EXPECT_EQ(lines.back().text, c.logged);
            EXPECT_EQ(lines.back().errorNumber, c.errorNumber);
            EXPECT_EQ(lines.back().database, "Sample");
            EXPECT_EQ(lines.back().user, c.login);
        }
        if (c.status != 0) {
            EXPECT_EQ(answer->m_payload.lookup.object, nullptr);
            continue;
        }
        // A desktop session gets the whole start data.
        EXPECT_EQ(answer->m_value, UserId("jane"));
        EXPECT_EQ(answer->m_sessionFlags & 1, 1);
        EXPECT_STREQ(answer->m_text1.GetCString(), "Sample");
        EXPECT_STREQ(answer->m_text2.GetCString(), "Roe, Jane");
        ASSERT_NE(answer->m_payload.lookup.object, nullptr);
        EXPECT_NE(answer->m_payload.lookup.object->m_users.list, nullptr);
        EXPECT_NE(answer->m_payload.options.object, nullptr);
        EXPECT_NE(answer->m_payload.workflow.object, nullptr);
        EXPECT_NE(answer->m_payload.deniedRights.object, nullptr);
        EXPECT_NE(answer->m_payload.fieldSecurity.object, nullptr);
        EXPECT_EQ(answer->m_displayNameLookup.object, nullptr);
        EXPECT_EQ(session->GetUserName(), "Jane Roe");
    }
}

// A log-on uses the project's cache before its session is listed: while it
// waits for the directory's password check, a removal of the project counts
// it among the project's sessions (and so waits for it rather than closing
// the cache under it); once listed, it is the session a removal logs out.
TEST_F(LogonTest, ALogOnUnderWayCountsAmongTheProjectsSessionsForItsRemoval) {
    StartServer();
    auto client = Client(1);
    const int before = ax::testing::ConnectionsWithUnreadBytes(directoryPort_);
    std::future<std::unique_ptr<CAXRequestResponse>> logon;
    {
        ax::testing::HeldProcess directory(directoryPid_);
        ASSERT_TRUE(directory.Held());
        logon = std::async(std::launch::async, [&] { return RemoteLogOn(*client, "jane", "Jane2026"); });
        ASSERT_TRUE(ax::testing::AwaitConnectionsWithUnreadBytes(directoryPort_, before + 1));
        EXPECT_EQ(sessions_.GetCountOfSessionsUsingDB(kProject), 0);
        EXPECT_EQ(sessions_.LogoutSessionsUsingDB(kProject), 1);
        EXPECT_EQ(sessions_.LogoutSessionsUsingDB(kProject + 1), 0);
    }
    auto answer = logon.get();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->GetStatus(), 0);
    EXPECT_EQ(sessions_.GetCountOfSessionsUsingDB(kProject), 1);
    EXPECT_EQ(sessions_.LogoutSessionsUsingDB(kProject), 1);
}

// A source-control server's request holds the project's cache in use while
// it runs (a removal of the project closes the cache only once it is let
// go): its log-on while the directory checks the password is held; once
// answered, and between its later requests, the session holds nothing.
TEST_F(LogonTest, ASourceControlRequestHoldsTheProjectsCacheInUseWhileItRuns) {
    CAXServerSession scm(context_);
    scm.SetClientAddress("10.0.0.9");
    CAXRequestServerLogon logon;
    logon.SetDatabaseId(kProject);
    logon.SetFirstText("jane");
    logon.SetSecondText("Jane2026");
    const int before = ax::testing::ConnectionsWithUnreadBytes(directoryPort_);
    std::future<std::unique_ptr<CAXRequestResponse>> answer;
    {
        ax::testing::HeldProcess directory(directoryPid_);
        ASSERT_TRUE(directory.Held());
        answer = std::async(std::launch::async, [&] { return scm.HandleRequest(logon); });
        ASSERT_TRUE(ax::testing::AwaitConnectionsWithUnreadBytes(directoryPort_, before + 1));
        EXPECT_EQ(context_.inUse.load(), 1);
    }
    auto logged = answer.get();
    ASSERT_TRUE(logged);
    EXPECT_EQ(logged->GetStatus(), 0);
    EXPECT_EQ(context_.inUse.load(), 0);

    CAXRequestServerFetchLimitedDefectDataByAssignment fetch;
    auto fetched = scm.HandleRequest(fetch);
    ASSERT_TRUE(fetched);
    EXPECT_NE(fetched->GetStatus(), 17) << "logged on";
    EXPECT_EQ(context_.inUse.load(), 0);
}

TEST_F(LogonTest, ExpiredPasswordLogsOnWith148AndThePasswordChangeFinishesIt) {
    auto session = NewSession();
    auto answer = LogOn(*session, "kim", "Kim2026x");
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->GetStatus(), 148);
    EXPECT_NE(answer->m_payload.lookup.object, nullptr) << "148 brings the start data";
    EXPECT_EQ(lines_->Count(
                  "A user logging into the database from [10.0.0.7] is required to change their password."),
              1);

    // The old password must come with the new one: an open session alone
    // does not change the account's password.
    CAXRequestUserChangePassword change;
    change.m_newPassword.Assign("Fresh2027");
    for (const char* wrong : {"", "Kim2026y"}) {
        SCOPED_TRACE(wrong);
        change.m_oldPassword.Assign(wrong);
        auto refused = OverTheWire<CAXRequestUserChangePasswordResp>(session->HandleRequest(change));
        ASSERT_NE(refused, nullptr);
        EXPECT_EQ(refused->GetStatus(), 4);
        EXPECT_STREQ(refused->GetText().GetCString(), "Original password doesn't match, please try again.");
    }
    EXPECT_EQ(lines_->Count("An attempt to change the password from [10.0.0.7] failed because the original "
                           "password did not match."),
              2);
    EXPECT_EQ(LogOn(*NewSession(), "kim", "Fresh2027")->GetStatus(), 4) << "nothing was changed";
    change.m_oldPassword.Assign("Kim2026x");
    auto changed = OverTheWire<CAXRequestUserChangePasswordResp>(session->HandleRequest(change));
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ(changed->GetStatus(), 0);
    EXPECT_EQ(changed->m_value1, answer->m_sessionFlags);
    EXPECT_EQ(changed->m_value2, 9);
    EXPECT_STREQ(changed->m_text1.GetCString(), "Sample");
    EXPECT_STREQ(changed->m_text2.GetCString(), "Roe, Kim");

    auto again = NewSession();
    EXPECT_EQ(LogOn(*again, "kim", "Fresh2027")->GetStatus(), 0);
    EXPECT_NE(LogOn(*NewSession(), "kim", "Kim2026x")->GetStatus(), 0);
}

TEST_F(LogonTest, GatewaysGetOnlyTheFieldDisplayNamesAndEachKindItsSuffix) {
    struct Case {
        uint32_t flags;
        const char* display;
        bool startData;
    };
    const Case cases[] = {
        {0, "Jane Roe", true},
        {CAXSession::kFlagWeb, "Jane Roe", false},
        {CAXSession::kFlagSoap, "Jane Roe [SOAP]", false},
        {CAXSession::kFlagAddIn, "Jane Roe [Add-In]", true},
        {CAXSession::kFlagTestTool, "Jane Roe [Glimmet]", true},
        {CAXSession::kFlagAddIn | CAXSession::kFlagSoap, "Jane Roe [Add-In]", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display);
        auto session = NewSession(c.flags);
        auto answer = LogOn(*session, "jane", "Jane2026");
        ASSERT_EQ(answer->GetStatus(), 0);
        EXPECT_EQ(session->GetUserName(), c.display);
        EXPECT_EQ(answer->m_payload.lookup.object != nullptr, c.startData);
        EXPECT_EQ(answer->m_payload.options.object != nullptr, c.startData);
        EXPECT_EQ(answer->m_payload.workflow.object != nullptr, c.startData);
        EXPECT_EQ(answer->m_payload.displaySettings.object != nullptr, c.startData);
        ASSERT_EQ(answer->m_displayNameLookup.object != nullptr, !c.startData);
        if (!c.startData) EXPECT_GT(answer->m_displayNameLookup.object->GetCount(), 0);
    }
}

TEST_F(LogonTest, LogOffReleasesLocksRecordsTheTimeAndLogsOutAtTheDirectoryOnce) {
    auto session = NewSession();
    ASSERT_EQ(LogOn(*session, "jane", "Jane2026")->GetStatus(), 0);
    const int32_t kDefect = AXFourCC("dfct");
    ASSERT_TRUE(cache_->ObtainRecordLock(3, kDefect, UserId("jane"), session->GetSessionId(), nullptr));
    cache_->SetDatabaseLockRecord(session->GetSessionId(), UserId("jane"));

    CAXRequestLogoff logoff;
    auto answer = session->HandleRequest(logoff);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->GetStatus(), 0);
    EXPECT_FALSE(session->IsLoggedOn());
    EXPECT_EQ(session->GetUserName(), "Logged Out");
    EXPECT_TRUE(session->IsDirectoryLogoutDone());
    EXPECT_TRUE(cache_->IsRecordUnlocked(3, kDefect));
    EXPECT_EQ(cache_->GetDatabaseLockSession(), 0);
    // The time is kept aside at once and reaches the files on the next flush.
    const CUser* jane = cache_->GetUsers().FindByLoginName(CAXString("jane"));
    EXPECT_TRUE(cache_->GetUserLastLogoutTime(*jane).IsSet());
    EXPECT_TRUE(cache_->FlushUserLogoutTimes());
    EXPECT_TRUE(jane->dateLogout.IsSet());

    // A second log-out goes nowhere: with the directory gone it still succeeds.
    auto other = NewSession();
    ASSERT_EQ(LogOn(*other, "jane", "Jane2026")->GetStatus(), 0);
    EXPECT_EQ(other->LogoutFromDirectoryServer(nullptr, false), 0);
    children_.reset();
    EXPECT_EQ(other->LogoutFromDirectoryServer(nullptr, false), 0);
    auto third = NewSession();
    third->SetUserRecordId(UserId("jane"));
    std::string why;
    EXPECT_EQ(third->LogoutFromDirectoryServer(&why, false), 127);
    EXPECT_EQ(
        why,
        "An attempt to logout from the directory server failed because a connection to the directory server "
        "could not be established.");
    third->SetUserRecordId(0);
}

// A desktop round with nothing to change (log on, whole list, log off) never
// keeps the other sessions' readers out; the log-off time still reaches the
// files, through the flush that the maintenance thread runs.
TEST_F(LogonTest, ARoundWithoutChangesTakesNoWriteLock) {
    const uint64_t before = cache_->m_exclusiveLocksTaken;
    auto session = NewSession();
    ASSERT_EQ(LogOn(*session, "jane", "Jane2026")->GetStatus(), 0);
    CAXRequestGetRecordList list;
    list.m_kind = AXFourCC("dfct");
    auto rows = session->HandleRequest(list);
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->GetStatus(), 0);
    CAXRequestLogoff logoff;
    ASSERT_EQ(session->HandleRequest(logoff)->GetStatus(), 0);
    EXPECT_EQ(cache_->m_exclusiveLocksTaken, before);
    EXPECT_EQ(cache_->CountWaitingLogoutTimes(), 1u);

    // The next log-on of the user sees the time in its list flags already.
    const CUser* jane = cache_->GetUsers().FindByLoginName(CAXString("jane"));
    const CNVDateTime kept = cache_->GetUserLastLogoutTime(*jane);
    ASSERT_TRUE(kept.IsSet());
    EXPECT_FALSE(jane->dateLogout.IsSet());
    EXPECT_TRUE(cache_->FlushUserLogoutTimes());
    EXPECT_EQ(cache_->CountWaitingLogoutTimes(), 0u);
    EXPECT_EQ(cache_->m_exclusiveLocksTaken, before + 1) << "one write lock for the whole flush";
    session.reset();
    OpenCache();
    jane = cache_->GetUsers().FindByLoginName(CAXString("jane"));
    EXPECT_EQ(jane->dateLogout.Compare(kept, true), 0);
}

// "Last logged in" of a user who is on is the time of his log-on: in the
// lookup his log-on answer carries and wherever the cache is asked, with no
// write lock on the log-on. The next flush stores it, so that a restart
// (or a kill) after it shows the log-on, not "Never"; the last log-out the
// list marks compare with stays unset meanwhile. Once he is off it is the
// log-off's time, in the statistics too.
TEST_F(LogonTest, LastLoggedInIsTheLogOnWhileOnAndTheLogOffAfter) {
    const int32_t janeId = UserId("jane");
    auto jane = [&] { return cache_->GetUsers().FindByLoginName(CAXString("jane")); };
    ASSERT_NE(jane(), nullptr);
    ASSERT_FALSE(jane()->dateLogout.IsSet()) << "never logged off";
    auto shown = [&] { return cache_->GetUserLastLoggedIn(janeId, jane()->GetStats().m_lastLoggedIn); };

    const uint64_t locks = cache_->m_exclusiveLocksTaken;
    CNVDateTime before;
    before.SetNowUtc();
    auto session = NewSession();
    auto answer = LogOn(*session, "jane", "Jane2026");
    CNVDateTime after;
    after.SetNowUtc();
    ASSERT_EQ(answer->GetStatus(), 0);
    EXPECT_EQ(cache_->m_exclusiveLocksTaken, locks) << "the log-on took a write lock";
    const CNVDateTime on = shown();
    ASSERT_TRUE(on.IsSet()) << "a user who is on was never logged in";
    EXPECT_LE(before.Compare(on, true), 0);
    EXPECT_GE(after.Compare(on, true), 0);
    ASSERT_NE(answer->m_payload.lookup.object, nullptr);
    ASSERT_NE(answer->m_payload.lookup.object->m_users.list, nullptr);
    const auto* sent =
        dynamic_cast<const CUser*>(answer->m_payload.lookup.object->m_users.list->FindById(janeId));
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->GetStats().m_lastLoggedIn.Compare(on, true), 0);

    // The pass stores it: the statistics show it, the list marks' log-out stays.
    ASSERT_TRUE(cache_->FlushUserLogoutTimes());
    EXPECT_EQ(cache_->m_exclusiveLocksTaken, locks + 1) << "one write lock for the whole flush";
    EXPECT_EQ(jane()->GetStats().m_lastLoggedIn.Compare(on, true), 0);
    EXPECT_FALSE(jane()->dateLogout.IsSet()) << "a log-on changed the last log-out of the list marks";
    EXPECT_FALSE(cache_->GetUserLastLogoutTime(*jane()).IsSet());

    // The files hold it: a restart shows the log-on, as would one after a
    // kill. A log-on still kept aside goes into the files as the cache closes.
    auto second = NewSession();
    ASSERT_EQ(LogOn(*second, "admin", "Admin2026")->GetStatus(), 0);
    session.reset();
    second.reset();
    OpenCache();
    ASSERT_NE(jane(), nullptr);
    EXPECT_EQ(jane()->GetStats().m_lastLoggedIn.Compare(on, true), 0);
    EXPECT_TRUE(cache_->GetUsers().FindByLoginName(CAXString("admin"))->GetStats().m_lastLoggedIn.IsSet())
        << "a log-on kept aside was lost when the cache closed";

    // Off: the log-off's time, at once and in the statistics after the flush.
    session = NewSession();
    ASSERT_EQ(LogOn(*session, "jane", "Jane2026")->GetStatus(), 0);
    const CNVDateTime again = shown();
    EXPECT_GE(again.Compare(on, true), 0);
    CAXRequestLogoff logoff;
    ASSERT_EQ(session->HandleRequest(logoff)->GetStatus(), 0);
    const CNVDateTime off = cache_->GetUserLastLogoutTime(*jane());
    ASSERT_TRUE(off.IsSet());
    EXPECT_EQ(shown().Compare(off, true), 0);
    ASSERT_TRUE(cache_->FlushUserLogoutTimes());
    EXPECT_EQ(jane()->dateLogout.Compare(off, true), 0);
    EXPECT_EQ(jane()->GetStats().m_lastLoggedIn.Compare(off, true), 0);
}

// A log-on writes its start data under the cache lock and reads the copies
// back once it is gone: only the users' statistics and the options (what
// defect saves change) are written under a read lock, the rest beside the
// saves. A defect save that comes while the log-on writes the rest goes
// through at once, and the answer shows the project as it was before it.
TEST_F(LogonTest, ADefectSaveGoesThroughWhileALogOnWritesItsStartDataAndTheAnswerIsTheStateBefore) {
    const int32_t jane = UserId("jane");
    const int32_t totalBefore = cache_->GetDefects().GetCount();
    const int32_t nextBefore = cache_->GetOptions().m_nextDefectNumber;
    int32_t saved = -1;
    int32_t result = -1;
    bool ran = false;
    cache_->m_onSnapshotRead = [&] {
        if (ran) return;
        ran = true;
        // Another session's new defect, found by jane, on a thread of its
        // own: it returns only once published (a record write), so the
        // log-on holds no read lock here.
        std::thread saver([&] {
            CDefect defect;
            auto* found = new CReportedByRecord();
            defect.AddReportedBy(found, true);
            defect.ApplyNewDefectDefaults(&cache_->GetLookup(), jane, false, &cache_->GetWorkflow());
            found->m_foundBy = jane;
            defect.SyncFirstReportedBy();
            defect.SetSummary(CAXString("Saved during a log-on"));
            defect.m_addLocation = 1;
            result = cache_->SaveDefect(defect, jane, 4343, saved);
        });
        saver.join();
    };
    auto session = NewSession();
    auto answer = LogOn(*session, "jane", "Jane2026");
    cache_->m_onSnapshotRead = nullptr;
    ASSERT_TRUE(ran) << "the log-on never read beside the saves";
    ASSERT_EQ(result, kCacheSaveDone);
    ASSERT_NE(saved, -1);
    ASSERT_NE(answer, nullptr);
    ASSERT_EQ(answer->GetStatus(), 0);

    // The cache moved on; the answer is the project before the save, whole.
    const CUser* cached = cache_->GetUsers().FindByLoginName(CAXString("jane"));
    ASSERT_NE(cached, nullptr);
    EXPECT_EQ(cached->GetStats().m_total, totalBefore + 1);
    ASSERT_NE(answer->m_payload.lookup.object, nullptr);
    ASSERT_NE(answer->m_payload.lookup.object->m_users.list, nullptr);
    const auto* sent = dynamic_cast<const CUser*>(answer->m_payload.lookup.object->m_users.list->FindById(jane));
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->GetStats().m_total, totalBefore);
    EXPECT_EQ(sent->GetStats().m_reported, cached->GetStats().m_reported - 1);
    ASSERT_NE(answer->m_payload.options.object, nullptr);
    EXPECT_EQ(answer->m_payload.options.object->m_nextDefectNumber, nextBefore);
    EXPECT_NE(cache_->GetOptions().m_nextDefectNumber, nextBefore);
    // The parts read beside the saves are there too.
    EXPECT_NE(answer->m_payload.workflow.object, nullptr);
    EXPECT_NE(answer->m_payload.displaySettings.object, nullptr);
    EXPECT_NE(answer->m_payload.deniedRights.object, nullptr);
    EXPECT_NE(answer->m_payload.fieldSecurity.object, nullptr);
    EXPECT_NE(answer->m_restrictions.object, nullptr);
}

// A log-off after a find puts the remembered defect filter back, which is a
// change: that one takes the write lock. A time not yet flushed when the
// cache closes is written all the same.
TEST_F(LogonTest, ALogOffAfterAFindRestoresTheFilterAndClosingKeepsItsTime) {
    auto session = NewSession();
    ASSERT_EQ(LogOn(*session, "jane", "Jane2026")->GetStatus(), 0);
    const int32_t jane = UserId("jane");
    CUserDisplaySettings settings;
    ASSERT_TRUE(cache_->GetUserDisplaySettings(jane, settings));
    CListWindowAttribute* defects = settings.GetWindowAttribute(AXFourCC("dfct"));
    ASSERT_NE(defects, nullptr);
    const int32_t chosen = defects->m_filter;
    ASSERT_NE(chosen, -2);
    defects->m_filter = -2;  // the find's results
    ASSERT_EQ(cache_->SaveUserDisplaySetting(jane, AXFourCC("dfct"), *defects), 0);

    const uint64_t before = cache_->m_exclusiveLocksTaken;
    CAXRequestLogoff logoff;
    ASSERT_EQ(session->HandleRequest(logoff)->GetStatus(), 0);
    EXPECT_EQ(cache_->m_exclusiveLocksTaken, before + 1);
    ASSERT_TRUE(cache_->GetUserDisplaySettings(jane, settings));
    EXPECT_EQ(settings.GetWindowAttribute(AXFourCC("dfct"))->m_filter, chosen);

    const CNVDateTime kept =
        cache_->GetUserLastLogoutTime(*cache_->GetUsers().FindByLoginName(CAXString("jane")));
    session.reset();
    OpenCache();
    const CUser* reread = cache_->GetUsers().FindByLoginName(CAXString("jane"));
    EXPECT_EQ(reread->dateLogout.Compare(kept, true), 0);
    ASSERT_TRUE(cache_->GetUserDisplaySettings(jane, settings));
    EXPECT_EQ(settings.GetWindowAttribute(AXFourCC("dfct"))->m_filter, chosen);
}

TEST_F(LogonTest, IdleWebSessionIsTimedOutAndReleasesItsLocks) {
    ax::platform::TestClock clock;
    CAXUserSessionMgr sessions(&clock);
    auto make = [&](uint32_t flags) {
        auto session = NewSession(flags, &clock);
        session->SetSessionRegistry(&sessions);
        EXPECT_EQ(LogOn(*session, flags ? "jane" : "admin", flags ? "Jane2026" : "Admin2026")->GetStatus(),
                  0);
        CAXUserSession* raw = session.get();
        sessions.AddSession(session);
        sessions.KeepDetachedSession(std::move(session));
        return raw;
    };
    CAXUserSession* web = make(CAXSession::kFlagWeb);
    CAXUserSession* desktop = make(0);
    const int32_t kDefect = AXFourCC("dfct");
    ASSERT_TRUE(cache_->ObtainRecordLock(3, kDefect, UserId("jane"), web->GetSessionId(), nullptr));
    const int32_t webId = web->GetSessionId();

    clock.Advance(std::chrono::minutes(20));
    const auto since = clock.WallNow() - std::chrono::minutes(10);
    EXPECT_EQ(sessions.TimeoutWebSessionsInactiveSince(since, 1), 1);
    EXPECT_EQ(sessions.FindUserSessionUsingCookie(webId), 0);
    EXPECT_NE(sessions.FindUserSessionUsingCookie(desktop->GetSessionId()), 0)
        << "only web sessions time out";
    EXPECT_TRUE(cache_->IsRecordUnlocked(3, kDefect));
    EXPECT_EQ(lines_->Count("Web Session Timeout"), 1);
    sessions.DeleteDetachedSessions();
}

TEST_F(LogonTest, DesktopDeliveryPassesWhatTheClientShouldSeeAndFlagsResponses) {
    auto session = NewSession();
    ASSERT_EQ(LogOn(*session, "jane", "Jane2026")->GetStatus(), 0);
    const int32_t jane = UserId("jane");
    const int32_t dfct = AXFourCC("dfct");
    struct Case {
        int32_t id;
        int32_t code;
        int16_t kind;
        bool passes;
    };
    const int32_t group = cache_->GetUsers().FindByLoginName(CAXString("jane"))->idUsrGroup;
    // A record's notice goes only to a session that sees the record (one that
    // is not there is none it sees); a deletion, and a notice of anything but
    // a record, as their kinds say.
    const Case cases[] = {
        {adminId_, AXFourCC("user"), 6, true},   // a released lock of a record the session sees
        {11, dfct, 6, false},                    // of a record it does not
        {12, AXFourCC("xxxx"), 6, true},         // of anything but a record
        {jane, AXFourCC("user"), 7, true},       // addressed to this user
        {adminId_, AXFourCC("user"), 7, false},  // addressed to another
        {13, dfct, 1, false},
        {14, dfct, 3, true},
        {15, dfct, 5, false},
        {group, AXFourCC("ugrp"), 2, true},
        {17, AXFourCC("prio"), 2, false},  // only the lookup part
        {18, AXFourCC("zzzz"), 2, false},
    };
    CChangeNotificationList list;
    for (const Case& c : cases) list.Add(c.id, c.code, c.kind);
    sessions_.AddSession(session);
    sessions_.HandleChangeNotifications(kProject, list);
    sessions_.RemoveSession(session.get());

    CAXRequestHandshake handshake;
    auto keepAlive = session->HandleRequest(handshake);
    EXPECT_EQ(keepAlive->GetStatus(), 0);
    EXPECT_TRUE(keepAlive->HasFlags(CAXRequest::kFlagChangesWaiting));
    EXPECT_TRUE(keepAlive->HasFlags(CAXRequest::kFlagLookupChanged));

    CAXRequestGetChangeNotifications fetch;
    auto fetched = OverTheWire<CAXRequestGetChangeNotificationsResp>(session->HandleRequest(fetch));
    ASSERT_NE(fetched->m_notifications.object, nullptr);
    std::vector<int32_t> got;
    for (int32_t i = 1; i <= fetched->m_notifications.object->GetCount(); ++i)
        got.push_back(fetched->m_notifications.object->GetItem(i)->m_recordId);
    std::vector<int32_t> expected;
    for (const Case& c : cases)
        if (c.passes) expected.push_back(c.id);
    EXPECT_EQ(got, expected);
    EXPECT_FALSE(fetched->HasFlags(CAXRequest::kFlagChangesWaiting)) << "fetched, so no longer waiting";
    EXPECT_TRUE(fetched->HasFlags(CAXRequest::kFlagLookupChanged));

    CAXRequestGetLookupObject lookup;
    lookup.m_pending = 1;
    auto changes = OverTheWire<CAXRequestGetLookupObjectResp>(session->HandleRequest(lookup));
    ASSERT_NE(changes->m_lookup.object, nullptr);
    EXPECT_EQ(changes->m_lookup.object->m_contentsMask, kLookupUsers | kLookupPrio);
    EXPECT_FALSE(changes->HasFlags(CAXRequest::kFlagLookupChanged));
    EXPECT_NE(changes->m_lookup.object->GetPickList(AXFourCC("prio")), nullptr);
    EXPECT_FALSE(session->HandleRequest(handshake)->HasFlags(CAXRequest::kFlagLookupChanged));

    // Without the changes-only byte the whole session lookup comes.
    lookup.m_pending = 0;
    auto whole = OverTheWire<CAXRequestGetLookupObjectResp>(session->HandleRequest(lookup));
    ASSERT_NE(whole->m_lookup.object, nullptr);
    ASSERT_NE(whole->m_lookup.object->m_users.list, nullptr);
    EXPECT_EQ(whole->m_lookup.object->m_users.list->GetCount(), cache_->GetUsers().GetCount());
}

TEST_F(LogonTest, WebDeliveryDropsTheListsAChangeMakesStaleAndQueuesNothing) {
    auto web = NewSession(CAXSession::kFlagWeb);
    ASSERT_EQ(LogOn(*web, "jane", "Jane2026")->GetStatus(), 0);
    const int32_t dfct = AXFourCC("dfct");
    CAXRequestGetRecordList list;
    list.m_kind = dfct;
    ASSERT_EQ(web->HandleRequest(list)->GetStatus(), 0);
    ASSERT_NE(web->GetRecordLists().PeekSessionList(dfct), nullptr);

    CAXRequestHandshake handshake;
    web->HandleChangeNotification(CChangeNotification(1, AXFourCC("scfg"), 2));
    web->HandleRequest(handshake);
    EXPECT_NE(web->GetRecordLists().PeekSessionList(dfct), nullptr) << "an unrelated change keeps the list";
    web->HandleChangeNotification(CChangeNotification(77, dfct, 1));
    auto answer = web->HandleRequest(handshake);
    EXPECT_EQ(web->GetRecordLists().PeekSessionList(dfct), nullptr);
    EXPECT_FALSE(answer->HasFlags(CAXRequest::kFlagChangesWaiting)) << "a web client fetches nothing";
    EXPECT_EQ(web->TakePendingNotifications(), nullptr);
}

TEST_F(LogonTest, LookupChangeSetCollectsStyleSheetPartsAndDeletedUsers) {
    auto session = NewSession();
    ASSERT_EQ(LogOn(*session, "jane", "Jane2026")->GetStatus(), 0);
    struct Case {
        const char code[5];
        int32_t mask;
    };
    const Case cases[] = {
        {"styd", kLookupDetailSheets | kLookupTrendSheets | kLookupDistribSheets | kLookupListSheets},
        {"styt", kLookupTrendSheets | kLookupDistribSheets | kLookupListSheets},
        {"styb", kLookupDistribSheets | kLookupListSheets},
        {"styl", kLookupListSheets},
        {"etmp", kLookupEmailTemplates},
        {"srvo", kLookupProjectFlags},
    };
    CAXRequestHandshake handshake;
    CAXRequestGetLookupObject lookup;
    lookup.m_pending = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        session->HandleChangeNotification(CChangeNotification(-1, AXFourCC(c.code), 2));
        session->HandleRequest(handshake);
        auto changes = OverTheWire<CAXRequestGetLookupObjectResp>(session->HandleRequest(lookup));
        ASSERT_NE(changes->m_lookup.object, nullptr);
        EXPECT_EQ(changes->m_lookup.object->m_contentsMask, c.mask);
    }

    // A deleted user that the cache no longer holds still reaches the client,
    // as its id with the deleted mark; a changed one as the cache's copy.
    session->HandleChangeNotification(CChangeNotification(4242, AXFourCC("user"), 3));
    session->HandleChangeNotification(CChangeNotification(adminId_, AXFourCC("user"), 2));
    session->HandleChangeNotification(CChangeNotification(4343, AXFourCC("user"), 2));  // gone again
    session->HandleRequest(handshake);
    auto changes = OverTheWire<CAXRequestGetLookupObjectResp>(session->HandleRequest(lookup));
    ASSERT_NE(changes->m_lookup.object, nullptr);
    const CUserList* users = changes->m_lookup.object->m_users.list;
    ASSERT_NE(users, nullptr);
    ASSERT_EQ(users->GetCount(), 2);
    const CItemToTrack* deleted = users->FindById(4242);
    ASSERT_NE(deleted, nullptr);
    EXPECT_TRUE(deleted->IsDeleted());
    const CItemToTrack* admin = users->FindById(adminId_);
    ASSERT_NE(admin, nullptr);
    EXPECT_STREQ(static_cast<const CUser*>(admin)->LoginName.GetCString(), "admin");
}

TEST_F(LogonTest, SecurityListIsTheGroupsAndReloadsTheRights) {
    auto session = NewSession();
    ASSERT_EQ(LogOn(*session, "kim", "Kim2026x")->GetStatus(), 148);
    EXPECT_FALSE(session->HasSecurityRight(112));
    CAXRequestGetSessionSecurityList request;
    auto answer = OverTheWire<CAXRequestGetSessionSecurityListResp>(session->HandleRequest(request));
    ASSERT_EQ(answer->GetStatus(), 0);
    ASSERT_NE(answer->m_deniedRights.object, nullptr);
    EXPECT_NE(answer->m_deniedRights.object->IndexOfValue(112), 0);
    EXPECT_NE(answer->m_fieldSecurity.object, nullptr);
    EXPECT_NE(answer->m_deniedDirectoryRights.object, nullptr);

    // A user whose record is gone gets 17.
    auto orphan = NewSession();
    orphan->SetUserRecordId(4242);
    EXPECT_EQ(orphan->HandleRequest(request)->GetStatus(), 17);
    orphan->SetUserRecordId(0);
}

TEST_F(LogonTest, ActiveSessionsAreListedAndOnlyOthersAreTimedOut) {
    auto admin = NewSession();
    ASSERT_EQ(LogOn(*admin, "admin", "Admin2026")->GetStatus(), 0);
    sessions_.AddSession(admin);
    auto web = NewSession(CAXSession::kFlagWeb);
    ASSERT_EQ(LogOn(*web, "jane", "Jane2026")->GetStatus(), 0);
    const int32_t webId = web->GetSessionId();
    sessions_.AddSession(web);
    sessions_.KeepDetachedSession(std::move(web));

    CAXRequestGetActiveSessions list;
    auto listed = OverTheWire<CAXRequestGetActiveSessionsResp>(admin->HandleRequest(list));
    ASSERT_EQ(listed->GetStatus(), 0);
    ASSERT_NE(listed->m_webSessions.object, nullptr);
    ASSERT_NE(listed->m_otherSessions.object, nullptr);
    EXPECT_NE(listed->m_webSessions.object->FindId(webId), 0);
    EXPECT_NE(listed->m_otherSessions.object->FindId(admin->GetSessionId()), 0);
    EXPECT_EQ(listed->m_webSessions.object->FindId(admin->GetSessionId()), 0);

    // The requesting session is never ended by its own request.
    CAXRequestTimeoutSessions timeout;
    timeout.m_webSessions.AppendValue(webId);
    timeout.m_webSessions.AppendValue(admin->GetSessionId());
    timeout.m_otherSessions.AppendValue(admin->GetSessionId());
    auto after = OverTheWire<CAXRequestTimeoutSessionsResp>(admin->HandleRequest(timeout));
    ASSERT_EQ(after->GetStatus(), 0);
    EXPECT_EQ(sessions_.FindUserSessionUsingCookie(webId), 0);
    EXPECT_TRUE(admin->IsLoggedOn());
    EXPECT_EQ(after->m_webSessions.object->GetCount(), 0);
    EXPECT_NE(after->m_otherSessions.object->FindId(admin->GetSessionId()), 0);
    sessions_.RemoveSession(admin.get());
}

TEST_F(LogonTest, GlobalUsersJoinTheProjectAndTheResponseCarriesTheirFlags) {
    LinkAdministrator();
    auto session = NewSession();
    ASSERT_EQ(LogOn(*session, "admin", "Admin2026")->GetStatus(), 0);
    sessions_.AddSession(session);

    CAXRequestDSUserList list;
    auto globals = OverTheWire<CAXRequestDSUserListResp>(session->HandleRequest(list));
    ASSERT_NE(globals->m_users.object, nullptr);
    const CNVUser* zoe = globals->m_users.object->FindByLoginName(CAXString("zoe"));
    ASSERT_NE(zoe, nullptr);
    EXPECT_EQ(zoe->Password.GetLength() == 0 || zoe->HasUnchangedPassword(), true) << "no password leaves";

    CAXRequestSaveAddGlobalUsers add;
    add.m_globalUserIds.AppendValue(zoe->m_recordId);
    auto answer = session->HandleRequest(add);
    EXPECT_EQ(answer->GetStatus(), 0);
    const CUser* joined = cache_->GetUsers().FindByLoginName(CAXString("zoe"));
    ASSERT_NE(joined, nullptr);
    EXPECT_STREQ(joined->LastName.GetCString(), "Poe");
    EXPECT_TRUE(answer->HasFlags(CAXRequest::kFlagChangesWaiting));
    EXPECT_TRUE(answer->HasFlags(CAXRequest::kFlagLookupChanged));

    // The same global user a second time: its login name is taken.
    auto again = session->HandleRequest(add);
    EXPECT_EQ(again->GetStatus(), 23);
    sessions_.RemoveSession(session.get());
}

TEST_F(LogonTest, AProjectUserIsPromotedToAnExistingGlobalUser) {
    // lou is not the last user: the promoted record must keep its place.
    int32_t louId = -1;
    for (const char* first : {"Lou", "Max"}) {
        CUser user;
        user.m_recordId = -1;
        user.FirstName = first;
        user.LastName = "Doe";
        user.idUsrGroup = cache_->GetUsers().FindByLoginName(CAXString("admin"))->idUsrGroup;
        const int32_t id = cache_->GetDatabase().SaveUserRecord(&user, false);
        ASSERT_NE(id, -1);
        if (louId == -1) louId = id;
    }
    OpenCache();
    LinkAdministrator();
    const CNVUser* zoe = cache_->GetGlobalUsers()->FindByLoginName(CAXString("zoe"));
    ASSERT_NE(zoe, nullptr);

    auto session = NewSession();
    ASSERT_EQ(LogOn(*session, "admin", "Admin2026")->GetStatus(), 0);
    const int32_t stampBefore = cache_->GetChangeStamp(AXFourCC("user"), louId).stamp;
    CAXRequestPromoteUser promote;
    promote.m_userId = louId;
    promote.m_globalUserId = zoe->m_recordId;
    promote.m_loginName.Assign("zoe");
    auto answer = session->HandleRequest(promote);
    EXPECT_EQ(answer->GetStatus(), 0);
    const CUser* promoted = dynamic_cast<const CUser*>(cache_->GetUsers().FindById(louId));
    ASSERT_NE(promoted, nullptr);
    EXPECT_STREQ(promoted->LoginName.GetCString(), "zoe");
    EXPECT_STREQ(promoted->FirstName.GetCString(), "Zoe");
    EXPECT_EQ(promoted->IsGlobal, 1);
    // The editing slot keeps the record and its lock, and the stamp the
    // promotion gave it: a copy of the local user read before it is refused.
    EXPECT_FALSE(cache_->IsRecordUnlocked(louId, AXFourCC("user")));
    const CChangeStamps::Entry stamp = cache_->GetChangeStamp(AXFourCC("user"), louId);
    EXPECT_NE(stamp.stamp, stampBefore);
    EXPECT_EQ(stamp.userId, session->GetUserRecordId());
    EXPECT_EQ(cache_->StampReadBy(louId, AXFourCC("user"), session->GetSessionId()), stamp.stamp);

    // The promoted user logs on at once, and every other user still finds
    // their record.
    for (const auto& [login, password] : {std::pair{"zoe", "Zoe2026x"}, std::pair{"jane", "Jane2026"}}) {
        auto other = NewSession();
        auto logon = LogOn(*other, login, password);
        ASSERT_NE(logon, nullptr);
        EXPECT_EQ(logon->GetStatus(), 0) << login;
    }
}

TEST_F(LogonTest, GlobalUserRequestsNeedTheDirectoryRightsTheLogOnAnswerGrants) {
    // jane's record denies both directory rights ("1,2"), admin's the second.
    struct Case {
        const char* login;
        const char* password;
        bool right1, right2;
        uint8_t status;
    };
    const Case cases[] = {{"jane", "Jane2026", false, false, 5}, {"admin", "Admin2026", true, false, 0}};
    LinkAdministrator();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.login);
        auto session = NewSession();
        auto logon = LogOn(*session, c.login, c.password);
        ASSERT_EQ(logon->GetStatus(), 0);
        // What the client is told is what the session holds.
        const CAdvDynamicArray* denied = logon->m_payload.deniedExtraRights.object;
        ASSERT_NE(denied, nullptr);
        EXPECT_EQ(denied->IndexOfValue(1) == 0, c.right1);
        EXPECT_EQ(denied->IndexOfValue(2) == 0, c.right2);
        EXPECT_EQ(session->HasExtraRight(1), c.right1);
        EXPECT_EQ(session->HasExtraRight(2), c.right2);

        CAXRequestDSUserList list;
        EXPECT_EQ(session->HandleRequest(list)->GetStatus(), c.status);
        if (c.status == 0) continue;
        // Refused before anything is looked at: eve stays local, nobody joins.
        const int32_t users = cache_->GetUsers().GetCount();
        CAXRequestPromoteUser promote;
        promote.m_userId = UserId("eve");
        promote.m_globalUserId = -1;
        promote.m_loginName.Assign("eve2");
        EXPECT_EQ(session->HandleRequest(promote)->GetStatus(), 5);
        CAXRequestSaveAddGlobalUsers add;
        add.m_globalUserIds.AppendValue(1);
        EXPECT_EQ(session->HandleRequest(add)->GetStatus(), 5);
        EXPECT_EQ(cache_->GetUsers().GetCount(), users);
        EXPECT_EQ(cache_->GetUsers().FindByLoginName(CAXString("eve2")), nullptr);
    }
}

// --- the connection thread's rules, over loopback

TEST_F(LogonTest, SecondDesktopSessionOfAUserIsRefusedAndLoggedOffSessionsAreGone) {
    StartServer();
    auto first = Client(1);
    auto answer = RemoteLogOn(*first, "jane", "Jane2026");
    ASSERT_NE(answer, nullptr);
    ASSERT_EQ(answer->GetStatus(), 0);
    EXPECT_EQ(static_cast<uint32_t>(answer->GetSessionId()) >> 16, static_cast<uint32_t>(kProject));
    auto* logon = dynamic_cast<CAXRequestLogonResp*>(answer.get());
    ASSERT_NE(logon, nullptr);
    EXPECT_NE(logon->m_payload.lookup.object, nullptr);

    auto second = Client(1);
    EXPECT_EQ(RemoteLogOn(*second, "jane", "Jane2026")->GetStatus(), 8);
    // An add-in session of the same user does not count.
    auto addIn = Client(12);
    EXPECT_EQ(RemoteLogOn(*addIn, "jane", "Jane2026")->GetStatus(), 0);

    // The keep-alive goes through the session; after log-off it is answered 17.
    CAXRequestHandshake handshake;
    EXPECT_EQ(Transact(*first, handshake)->GetStatus(), 0);
    CAXRequestLogoff logoff;
    auto gone = Transact(*first, logoff);
    ASSERT_NE(gone, nullptr);
    EXPECT_EQ(gone->GetStatus(), 0);
    EXPECT_EQ(Transact(*first, handshake)->GetStatus(), 17);
    EXPECT_EQ(RemoteLogOn(*second, "jane", "Jane2026")->GetStatus(), 0) << "the first is gone";
}

TEST_F(LogonTest, LogOnsOfOneUserAtTheSameMomentListOneSession) {
    StartServer();
    constexpr int kClients = 16;
    std::vector<std::unique_ptr<CAXBackendServer>> clients;
    // Each from an address the user has logged on from before (both servers
    // know it): the log-on brakes, which let no more attempts of one login
    // at once than its free failures, hold none of them back.
    for (int i = 0; i < kClients; ++i) {
        const std::string from = "127.0.5." + std::to_string(i + 1);
        {
            auto before = Client(1, from.c_str());
            ASSERT_EQ(RemoteLogOn(*before, "jane", "Jane2026")->GetStatus(), 0) << from;
            CAXRequestLogoff logoff;
            ASSERT_NE(Transact(*before, logoff), nullptr);
        }
        clients.push_back(Client(1, from.c_str()));
    }
    // Every log-on is sent at once; whatever the order the server sees them
    // in, one session is listed and every other log-on is refused with 8.
    std::barrier start(kClients);
    std::vector<int> statuses(kClients, -1);
    std::vector<std::thread> threads;
    for (int i = 0; i < kClients; ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            auto answer = RemoteLogOn(*clients[i], "jane", "Jane2026");
            statuses[i] = answer ? answer->GetStatus() : -1;
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 0), 1);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 8), kClients - 1) << ::testing::PrintToString(statuses);
    EXPECT_EQ(sessions_.GetCountOfSessionsUsingDB(kProject), 1);
}

TEST_F(LogonTest, SecondWebLogOnReplacesTheFirstUnlessTheAddressCheckIsOn) {
    StartServer();
    struct Case {
        const char* check;
        const char* secondText;
        uint8_t status;
        bool firstGone;
    };
    const Case cases[] = {
        {"0", "browser-b", 0, true},
        {"1", "browser-b", 8, false},  // the check is on and the address differs
        {"1", "browser-a", 0, true},   // same address
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.check) + " " + c.secondText);
        context_.registry.SetValue("WebReloginIPCheck", c.check);
        int32_t firstId = 0;
        {
            auto first = Client(3);
            auto answer = RemoteLogOn(*first, "jane", "Jane2026", "browser-a");
            ASSERT_EQ(answer->GetStatus(), 0);
            firstId = answer->GetSessionId();
        }
        AwaitDetached(firstId);
        auto second = Client(3);
        auto answer = RemoteLogOn(*second, "jane", "Jane2026", c.secondText);
        EXPECT_EQ(answer->GetStatus(), c.status);
        EXPECT_EQ(sessions_.FindUserSessionUsingCookie(firstId) == 0, c.firstGone);
        // Leave no web session of jane for the next case.
        second.reset();
        for (int32_t id : {firstId, answer->GetStatus() == 0 ? answer->GetSessionId() : 0}) {
            if (id == 0) continue;
            AwaitDetached(id);
            sessions_.TimeoutWebSession(id, 1);
        }
    }
}

TEST_F(LogonTest, LogOnNeedsTheRightOfTheClientKindEvenWithAnExpiredPassword) {
    StartServer();
    auto desktop = Client(1);
    auto refused = RemoteLogOn(*desktop, "kim", "Kim2026x");
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->GetStatus(), 5);
    EXPECT_STREQ(refused->GetText().GetCString(),
                 "You do not have permission to login via the Windows client.  Please make sure that you are "
                 "assigned to a user group that allows login via the Windows client.");
    EXPECT_EQ(
        lines_->Count("The user kim from 127.0.0.1 was refused the log-on via the Windows client: no user "
                      "group of the user allows login via the Windows client."),
        1);
    CAXRequestHandshake handshake;
    EXPECT_EQ(Transact(*desktop, handshake)->GetStatus(), 17) << "no session was kept";

    // The add-in right is held: the expired password is reported as usual.
    auto addIn = Client(12);
    EXPECT_EQ(RemoteLogOn(*addIn, "kim", "Kim2026x")->GetStatus(), 148);
}

TEST_F(LogonTest, WholeDatabaseLockRefusesEveryOtherLogOn) {
    StartServer();
    cache_->SetDatabaseLockRecord(0x7001, adminId_);
    auto client = Client(1);
    auto answer = RemoteLogOn(*client, "jane", "Jane2026");
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->GetStatus(), 22);
    EXPECT_STREQ(answer->GetText().GetCString(),
                 ("Database locked by: " + cache_->GetUserNameById(adminId_)).c_str());
    CAXRequestHandshake handshake;
    EXPECT_EQ(Transact(*client, handshake)->GetStatus(), 17) << "no session was kept";

    cache_->ReleaseDatabaseLockRecord();
    EXPECT_EQ(RemoteLogOn(*client, "jane", "Jane2026")->GetStatus(), 0);
}

TEST_F(LogonTest, AWebUserMayForceOutAWebSessionHoldingTheDatabaseLock) {
    StartServer();
    int32_t holder = 0;
    {
        auto admin = Client(3);
        auto answer = RemoteLogOn(*admin, "admin", "Admin2026", "browser-a");
        ASSERT_EQ(answer->GetStatus(), 0);
        holder = answer->GetSessionId();
    }
    AwaitDetached(holder);
    cache_->SetDatabaseLockRecord(holder, adminId_);

    auto web = Client(3);
    EXPECT_EQ(RemoteLogOn(*web, "jane", "Jane2026", "browser-b")->GetStatus(), 35);
    EXPECT_NE(sessions_.FindUserSessionUsingCookie(holder), 0);
    auto forced = RemoteLogOn(*web, "jane", "Jane2026", "browser-b", 1);
    EXPECT_EQ(forced->GetStatus(), 0);
    EXPECT_EQ(sessions_.FindUserSessionUsingCookie(holder), 0);
    EXPECT_EQ(cache_->GetDatabaseLockSession(), 0) << "the forced-out session's lock went with it";
    EXPECT_EQ(
        lines_->Count("Ambrix Pro Web client at [127.0.0.1::browser-b] forced the logout of a web client "
                     "with an admin lock."),
        1);
}

}  // namespace
