// The admin session's named administrators through a real norvane-dirserver
// on 127.0.0.1: the session runs on the server's own services and a real
// server database in a temporary folder, and one test drives the real
// ambrix-server over TCP.
#include <sys/socket.h>
#include <sys/types.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/protocol/ax_backend_server.h"
#include "foundation/protocol/ax_connection_messages.h"
#include "foundation/protocol/ax_socket.h"
#include "messages/admin/admin_messages.h"
#include "model/person.h"
#include "server/app/server_services.h"
#include "server/db/serverdb/norvane_server_db.h"
#include "server/db/serverdb/server_options.h"
#include "server/db/serverdb/server_tables.h"
#include "server/directory/directory_connection.h"
#include "server/directory/directory_pairing.h"
#include "server/runtime/error_log.h"
#include "server/runtime/registry_settings.h"
#include "server/session/admin_session.h"
#include "server/session/server_message_factory.h"
#include "testing/password_hashes.h"
#include "testing/child_processes.h"
#include "testing/directory_server.h"
#include "testing/env.h"
#include "testing/reserved_port.h"
#include "testing/temp_folder.h"
#include "testing/values.h"

namespace {

using ax::testing::AxText;

using ax::testing::ScopedEnv;

// The password the two servers share: StartDirectory gives it to the directory server and
// PrepareServerDatabase stores it in the server database, so both must use this same constant or
// no exchange comes about. It is absent from kSecrets, which holds login passwords.
constexpr const char* kCommPassword = "Sesame";
// Every login password a test types; none may show up in a log or a file.
const char* const kSecrets[] = {"Boss2026", "Jane2026", "Newbie2026", "Fresh2027", "NotBoss99"};

// Every row the server's log writes, whatever its level.
class RecordingTarget : public CErrorLogTarget {
public:
    bool ReadLogOptions(CLogOptions* out) override {
        out->databaseLevel = 5;
        return true;
    }
    // Joins text, error number and user with bars, so a test can match all three with one string
    // such as "... failed.|0|boss". The first number and the remaining string are dropped.
    void WriteLogRow(int32_t, const std::string& text, int32_t errorNumber, const std::string&,
                     const std::string& user) override {
        rows.push_back(text + "|" + std::to_string(errorNumber) + "|" + user);
    }
    bool QueueLogMail(const CLogMail&) override { return true; }
    bool DatabaseName(int32_t, std::string*) override { return false; }
    std::vector<std::string> rows;
};

// Walks the list from 1 to GetCount(), as its positions are one-based, and skips null entries; a
// null list gives an empty result. The names are sorted by byte value, so comparisons do not
// depend on the list's order and "Administrator" with its capital comes before "boss".
std::vector<std::string> LoginNames(const CNVUserList* list) {
    std::vector<std::string> names;
    for (int32_t i = 1; list != nullptr && i <= list->GetCount(); ++i)
        if (const CNVUser* user = list->GetUser(i)) names.push_back(user->LoginName.GetCString());
    std::sort(names.begin(), names.end());
    return names;
}

// A null list gives null just as an unknown login does, so a test can assert on the result without
// checking the list beforehand.
const CNVUser* Find(const CNVUserList* list, const char* login) {
    return list == nullptr ? nullptr : list->FindByLoginName(AxText(login));
}

// A directory server in dirdata/ that knows boss and newbie (server
// administrators; newbie must change the password at the next log-on) and
// jane (a global user only). The fixture's server database in data/ lists
// boss, newbie and ghost, whom the directory does not know.
class AdminDirectoryTest : public ax::testing::TempFolderTest {
protected:
    // The order matters: the registry root is set before a CAXRegistry is made, the log is
    // installed before the servers are used, and the database is filled before the services are
    // built on it. The directory's location comes last because its port is known only once
    // StartDirectory has run.
    void SetUp() override {
        TempFolderTest::SetUp();
        env_.push_back(std::make_unique<ScopedEnv>("AX_REGISTRY_ROOT", PathOf("reg").c_str()));
        log_ = std::make_unique<CErrorLogging>(&target_, nullptr, [](int, const std::string&) {});
        log_->Start(false);
        SetServerErrorLog(log_.get());
        // A failed ASSERT inside a helper leaves just that helper. This wrapper makes SetUp return
        // as well, so the later steps do not run on a missing directory server or an unprepared
        // database.
        ASSERT_NO_FATAL_FAILURE(StartDirectory());
        ASSERT_NO_FATAL_FAILURE(PrepareServerDatabase());
        registry_ = std::make_unique<CAXRegistry>();
        services_ = std::make_unique<CAXServerServices>(*db_, *registry_);
        dbOptions_ = std::make_unique<CServerDbDirectoryOptions>(*db_);
        // This call and the next hand over raw pointers to members of the fixture; TearDown has to
        // take them back before the members are destroyed.
        SetDirectoryOptionsSource(dbOptions_.get());
        SetDirectoryUserCache(&cache_);
        ClearDirectoryLogonFailureReported();
        SetDirectoryServerLocation(AxText("127.0.0.1"), static_cast<uint32_t>(directoryPort_));
    }
    // Undoes SetUp from the outside in: the pointers held outside the fixture go first, then the
    // databases are closed and the child processes released, and the base class comes last because
    // the others work with files in its temporary folder.
    void TearDown() override {
        SetDirectoryUserCache(nullptr);
        SetDirectoryOptionsSource(nullptr);
        SetServerErrorLog(nullptr);
        // db_ is null after the test with the real server program, which gives the database up
        // itself.
        if (db_) db_->CloseAllDatabases();
        children_.reset();
        env_.clear();
        TempFolderTest::TearDown();
    }

    // Passes 0 as the port and takes the one actually in use from the return value; a value of 0
    // or less means the start failed, with the reason in why.
    void StartDirectory() {
        std::string why;
        directoryPort_ = ax::testing::StartDirectoryServer(*children_, AX_DIRSERVER_BINARY, AX_DIRECTORY_DTD,
                                                           PathOf("dirdata"), 0, env_, &why);
        ASSERT_GT(directoryPort_, 0) << why;
        // The fifth value, set for newbie alone, marks a password that must be changed at the next
        // log-on; it is what makes newbie's log-on answer 148 in the tests.
        ASSERT_TRUE(ax::testing::SetUpDirectory(directoryPort_, kCommPassword,
                                                {{"boss", "Bo", "Boss", "Boss2026"},
                                                 {"jane", "Jane", "Roe", "Jane2026"},
                                                 {"newbie", "Nell", "Newbie", "Newbie2026", true}},
                                                &why))
            << why;
    }

    // Must run after StartDirectory has succeeded but before the services are made. The options
    // are read, changed in one field and written back, so the other options keep the values
    // Initialize gave them.
    void PrepareServerDatabase() {
        const std::string data = PathOf("data");
        std::filesystem::create_directories(data);
        ASSERT_TRUE(db_->Initialize(AxText(data.c_str()), true));
        CServerDbOptions options;
        ASSERT_TRUE(db_->ReadServerDbOptions(options));
        options.m_directoryPassword.Assign(kCommPassword);
        ASSERT_TRUE(db_->SaveServerDbOptions(options));
        CAXServerUserList admins;
        // ghost gets a row although SetUpDirectory was not told of it, which gives the list test a
        // stale row to drop. The tests also expect an "Administrator" row, which is not added
        // here.
        for (const char* name : {"boss", "newbie", "ghost"}) {
            auto* user = new CAXServerUser();
            user->m_userName.Assign(name);
            admins.Add(user);
        }
        ASSERT_TRUE(db_->SaveServerUserList(admins));
    }

    std::unique_ptr<CAXAdminSession> NewSession() {
        auto session = std::make_unique<CAXAdminSession>(*services_);
        // This fixed address is the one the expected log rows quote in brackets, so changing it
        // means changing those texts too.
        session->SetClientAddress("10.1.2.3");
        return session;
    }
    // Calls the session directly, without a socket. The answer is returned whatever its status, so
    // a test can check refusals as well as successes.
    static std::unique_ptr<CAXRequestResponse> LogOn(CAXAdminSession& session, const char* login,
                                                     const char* password) {
        CAXRequestAdminLogon logon;
        logon.m_loginName.Assign(login);
        logon.m_password.Assign(password);
        return session.HandleRequest(logon);
    }
    // A session logged on as boss.
    std::unique_ptr<CAXAdminSession> Boss() {
        auto session = NewSession();
        EXPECT_EQ(LogOn(*session, "boss", "Boss2026")->GetStatus(), 0);
        return session;
    }
    // With keep the session opens an edit and holds the lists for later moves; without it the
    // lists are just read. The answer is handed over as its own class so that tests can reach
    // m_admins and m_others.
    static std::unique_ptr<CAXRequestUserListResp> ListAdmins(CAXAdminSession& session, bool keep) {
        CAXRequestUserList list;
        list.m_keepForEdit = keep ? 1 : 0;
        auto answer = session.HandleRequest(list);
        return std::unique_ptr<CAXRequestUserListResp>(
            dynamic_cast<CAXRequestUserListResp*>(answer.release()));
    }
    // Reads the stored rows through the services and not through a session, so moves pending in an
    // open edit do not show up here until they are saved.
    std::vector<std::string> AdministratorRows() {
        std::vector<std::pair<int32_t, std::string>> rows;
        EXPECT_TRUE(services_->ReadAdministrators(&rows));
        std::vector<std::string> names;
        for (const auto& row : rows) names.push_back(row.second);
        std::sort(names.begin(), names.end());
        return names;
    }
    // Matches the beginning of a row: rfind with position 0 can find the text at the start and
    // nowhere else. A longer row that begins with the given text counts as a match too.
    bool Logged(const std::string& start) const {
        for (const std::string& row : target_.rows)
            if (row.rfind(start, 0) == 0) return true;
        return false;
    }
    // No typed password in a log row nor in any file under the test folder
    // (both servers' logs and databases included).
    void ExpectNoPasswordInTheClear() {
        // Looks for the plain bytes of the password, in the recorded rows and in the full contents
        // of the files. Files are read in binary mode, so a match inside a database file is found
        // as well as one in a text log.
        for (const char* secret : kSecrets) {
            for (const std::string& row : target_.rows) EXPECT_EQ(row.find(secret), std::string::npos) << row;
            for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_)) {
                if (!entry.is_regular_file()) continue;
                std::ifstream in(entry.path(), std::ios::binary);
                // The extra parentheses around the first iterator are needed: without them the
                // line would declare a function named bytes instead of building a string.
                const std::string bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
                EXPECT_EQ(bytes.find(secret), std::string::npos) << secret << " in " << entry.path();
            }
        }
    }

    // Members are destroyed in reverse order, so target_ stands before log_, which points to it,
    // and db_ and registry_ stand before the services and options built on them. Keep that order
    // when adding members.
    RecordingTarget target_;
    std::unique_ptr<CErrorLogging> log_;
    std::unique_ptr<CAmbrixServerDB> db_ = std::make_unique<CAmbrixServerDB>();
    std::unique_ptr<CAXRegistry> registry_;
    std::unique_ptr<CAXServerServices> services_;
    std::unique_ptr<CServerDbDirectoryOptions> dbOptions_;
    CAXDirectoryServerUpdate cache_;
    std::vector<std::unique_ptr<ScopedEnv>> env_;
    std::unique_ptr<ax::testing::ChildProcesses> children_ = std::make_unique<ax::testing::ChildProcesses>();
    int directoryPort_ = 0;
    // A port where nothing answers.
    ax::testing::ReservedLoopbackPort nobody_;
};

// Each case gets a fresh session, so no log-on state carries over. The cases tell a wrong password
// (4) from a user who may not administer (3) and from a password that must be changed (148). BOSS
// shows that the login matches in either case while the session keeps it as typed, and ghost that
// a row in the database is not enough without a directory user.
TEST_F(AdminDirectoryTest, NamedAdministratorIsAuthenticatedByTheDirectoryServer) {
    const struct {
        const char *login, *password;
        uint8_t status;
        const char* userName;  // the session's afterwards
        const char* logStart;  // the activity row it leaves, or null
    } cases[] = {
        {"boss", "Boss2026", 0, "boss", nullptr},
        {"BOSS", "Boss2026", 0, "BOSS", nullptr},
        {"boss", "NotBoss99", 4, "Admin Session Not Logged In",
         "An attempt to log into the server database from [10.1.2.3] failed.|0|boss"},
        {"jane", "Jane2026", 3, "Admin Session Not Logged In",
         "An attempt to log into the server database from [10.1.2.3] failed because the user was not defined "
         "as an Ambrix administrator.|0|jane"},
        {"ghost", "Boss2026", 3, "Admin Session Not Logged In", nullptr},
        {"newbie", "Newbie2026", 148, "newbie",
         "A user logging into the server database from [10.1.2.3] is required to change their password.|0|"
         "newbie"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.login) + "/" + c.password);
        auto session = NewSession();
        auto answer = LogOn(*session, c.login, c.password);
        auto* logon = dynamic_cast<CAXRequestAdminLogonResp*>(answer.get());
        ASSERT_NE(logon, nullptr);
        EXPECT_EQ(logon->GetStatus(), c.status);
        // The error flag goes with every status but 0, so 148 carries it too, although that
        // session already bears the user's name.
        EXPECT_EQ(logon->HasFlags(CAXRequest::kFlagError), c.status != 0);
        EXPECT_EQ(logon->m_localAdmin, 0);
        EXPECT_EQ(session->GetUserName(), c.userName);
        EXPECT_FALSE(session->IsLocalAdmin());
        if (c.status == 0) {
            EXPECT_EQ(logon->m_startupStatus, db_->GetDatabaseStartupStatus());
        }
        if (c.logStart != nullptr) {
            EXPECT_TRUE(Logged(c.logStart));
        }
    }
    ExpectNoPasswordInTheClear();
}

// Both servers' data are intact here; just the location is pointed at a port where nothing
// answers. SetUp sets the location again for the next test.
TEST_F(AdminDirectoryTest, UnreachableDirectoryServerRefusesNamedAdministratorsWith127) {
    SetDirectoryServerLocation(AxText("127.0.0.1"),
                               static_cast<uint32_t>(nobody_.Port()));
    auto session = NewSession();
    EXPECT_EQ(LogOn(*session, "boss", "Boss2026")->GetStatus(), 127);
    EXPECT_TRUE(Logged("An attempt to log into the server database from [10.1.2.3] failed.|0|boss"));
    // jane has no administrator row, yet the answer is 127 and not the 3 she gets from a reachable
    // directory: the failed exchange decides before the missing row does.
    EXPECT_EQ(LogOn(*session, "jane", "Jane2026")->GetStatus(), 127);
    EXPECT_TRUE(Logged("Ambrix Server could not communicate with the directory server.|0|jane"));

    // The local administrator still gets in, and learns that the directory is away.
    auto local = NewSession();
    EXPECT_EQ(LogOn(*local, "", "pelix")->GetStatus(), 0);
    EXPECT_FALSE(local->IsDirectoryReachable());
    // The log-on itself succeeded with 0, so the state of the directory reaches the local
    // administrator through this request's status instead.
    CAXRequestAdminIsSuperUser superUser;
    EXPECT_EQ(local->HandleRequest(superUser)->GetStatus(), 127);
}

// Covers a list read without an edit, first with the directory reachable and then without it. The
// first read also changes the database, since it removes the row of a user the directory does not
// know.
TEST_F(AdminDirectoryTest, AdministratorListCarriesTheDirectorysUsersAndDropsUnknownRows) {
    auto session = Boss();
    auto list = ListAdmins(*session, false);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetStatus(), 0);
    EXPECT_EQ(LoginNames(list->m_admins.get()),
              (std::vector<std::string>{"Administrator", "boss", "newbie"}));
    const std::vector<std::string> others = LoginNames(list->m_others.get());
    // Checks that jane is among the others and boss is not, rather than comparing the whole list,
    // so further directory users would not fail the test.
    EXPECT_NE(std::find(others.begin(), others.end(), "jane"), others.end());
    EXPECT_EQ(std::find(others.begin(), others.end(), "boss"), others.end());
    const CNVUser* newbie = Find(list->m_admins.get(), "newbie");
    ASSERT_NE(newbie, nullptr);
    EXPECT_STREQ(newbie->FirstName.GetCString(), "Nell");
    EXPECT_STREQ(newbie->LastName.GetCString(), "Newbie");
    // The lists must carry the placeholder in place of a password for users on both sides,
    // administrators or not.
    for (const CNVUserList* users : {list->m_admins.get(), list->m_others.get()})
        for (int32_t i = 1; i <= users->GetCount(); ++i)
            EXPECT_STREQ(users->GetUser(i)->Password.GetCString(), CNVUser::kUnchangedPassword);
    EXPECT_EQ(AdministratorRows(), (std::vector<std::string>{"Administrator", "boss", "newbie"}))
        << "ghost is no global user any more";

    // Without an edit the session keeps nothing to move.
    CAXRequestAddRemoveAdminUsers move;
    move.m_ids.Assign("1");
    // Status 7 is the answer when no edit is open; the edit test gets it again after its save.
    EXPECT_EQ(session->HandleRequest(move)->GetStatus(), 7);

    SetDirectoryServerLocation(AxText("127.0.0.1"),
                               static_cast<uint32_t>(nobody_.Port()));
    // The counterpart of ghost's removal: with no directory to ask, every administrator would look
    // unknown. The answer must therefore carry no list and leave the rows alone, or an outage
    // would empty the table of administrators.
    list = ListAdmins(*session, false);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetStatus(), 127);
    EXPECT_EQ(list->m_admins, nullptr);
    EXPECT_EQ(AdministratorRows(), (std::vector<std::string>{"Administrator", "boss", "newbie"}))
        << "a failed read drops no row";
}

// Follows one edit from opening to saving: the moves change the lists the session holds, the
// stored rows stay as they were until the save, and log-ons follow the saved rows.
TEST_F(AdminDirectoryTest, AdministratorListEditMovesUsersAndSavesTheRows) {
    auto session = Boss();
    auto list = ListAdmins(*session, true);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetStatus(), 0);
    // Moves name users by record id, so the ids are taken from the lists the session has just
    // returned. list must stay alive while jane and newbie are used below.
    const CNVUser* jane = Find(list->m_others.get(), "jane");
    const CNVUser* newbie = Find(list->m_admins.get(), "newbie");
    ASSERT_TRUE(jane != nullptr && newbie != nullptr);

    CAXRequestAddRemoveAdminUsers add;
    // If jane's id were 12 the text would be "12,,0": the empty entry and the zero must be passed
    // over, and the request still answers 0.
    add.m_ids.Assign((std::to_string(jane->m_recordId) + ",,0").c_str());
    EXPECT_EQ(session->HandleRequest(add)->GetStatus(), 0);
    CAXRequestAddRemoveAdminUsers remove;
    remove.m_remove = 1;
    remove.m_ids.Assign(std::to_string(newbie->m_recordId).c_str());
    EXPECT_EQ(session->HandleRequest(remove)->GetStatus(), 0);
    CAXRequestAddRemoveAdminUsers again;
    again.m_remove = 1;
    again.m_ids.Assign(std::to_string(newbie->m_recordId).c_str());
    EXPECT_EQ(session->HandleRequest(again)->GetStatus(), 12) << "newbie is no administrator any more";

    // A plain read shows the saved rows and leaves the edit open; the edited
    // lists come back as they stand, without a new directory read.
    auto saved = ListAdmins(*session, false);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(LoginNames(saved->m_admins.get()),
              (std::vector<std::string>{"Administrator", "boss", "newbie"}));
    auto edited = ListAdmins(*session, true);
    ASSERT_NE(edited, nullptr);
    EXPECT_EQ(LoginNames(edited->m_admins.get()),
              (std::vector<std::string>{"Administrator", "boss", "jane"}));
    EXPECT_NE(Find(edited->m_others.get(), "newbie"), nullptr);
    EXPECT_EQ(AdministratorRows(), (std::vector<std::string>{"Administrator", "boss", "newbie"}))
        << "nothing saved yet";

    // Sent with its default values, this request saves the edit.
    CAXRequestSaveCancelAdminUsers save;
    EXPECT_EQ(session->HandleRequest(save)->GetStatus(), 0);
    EXPECT_EQ(AdministratorRows(), (std::vector<std::string>{"Administrator", "boss", "jane"}));
    EXPECT_EQ(session->HandleRequest(add)->GetStatus(), 7) << "the save closed the edit";
    // jane now gets in and newbie is refused with 3, no longer 148: the missing administrator row
    // counts before the password change that is still due. The temporary session lives until the
    // end of the statement, long enough for the log-on.
    EXPECT_EQ(LogOn(*NewSession(), "jane", "Jane2026")->GetStatus(), 0);
    EXPECT_EQ(LogOn(*NewSession(), "newbie", "Newbie2026")->GetStatus(), 3);
}

// Tries a directory server named in the request itself, next to the configured one. The list read
// at the end shows that the two failed attempts did not disturb the configured link.
TEST_F(AdminDirectoryTest, TestConnectionLogsOnToTheGivenDirectoryServer) {
    auto session = Boss();
    const struct {
        int port;
        const char* password;
        uint8_t status;
    } cases[] = {
        {directoryPort_, kCommPassword, 0},
        {directoryPort_, "Open sesame", 127},  // a refused log-on breaks the exchange
        {nobody_.Port(), kCommPassword, 127},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.port) + "/" + c.password);
        // Without this, the failure row of the second case would still be there in the third and
        // satisfy its check even if that case logged nothing.
        target_.rows.clear();
        CAXRequestAdminTestConnection test;
        test.m_address.Assign("127.0.0.1");
        // The message holds the port as a signed 16-bit number, so a port above 32767 turns
        // negative: 40000 becomes -25536. The receiving side has to read it back as unsigned.
        test.m_port = static_cast<int16_t>(c.port);
        test.m_password.Assign(c.password);
        EXPECT_EQ(session->HandleRequest(test)->GetStatus(), c.status);
        // Compares in both directions: a failed attempt must leave the row, and a successful one
        // must not.
        EXPECT_EQ(
            Logged("Ambrix Server could not establish a test connection with the directory server.|0|boss"),
            c.status != 0);
        // These passwords are not among kSecrets, so the rows are searched for them here.
        for (const std::string& row : target_.rows) EXPECT_EQ(row.find(c.password), std::string::npos) << row;
    }
    // The configured link is left as it was.
    EXPECT_EQ(ListAdmins(*session, false)->GetStatus(), 0);
}

// First breaks the link on purpose, then repairs it by saving the right place through the session.
// The change must reach both the registry and the location in use, without a restart.
TEST_F(AdminDirectoryTest, SavedDirectoryServerPlaceHoldsForTheNextExchangeAtOnce) {
    auto session = Boss();
    SetDirectoryServerLocation(AxText("127.0.0.1"),
                               static_cast<uint32_t>(nobody_.Port()));
    // Proves that the directory is out of reach, so that the success at the end can come only from
    // the saved place.
    ASSERT_EQ(ListAdmins(*session, false)->GetStatus(), 127);

    CAXRequestServerDbOptions read;
    auto answer = session->HandleRequest(read);
    // The cast to a reference throws std::bad_cast when the answer is of another class, which ends
    // the test there.
    auto& current = dynamic_cast<CAXRequestServerDbOptionsResp&>(*answer);
    ASSERT_NE(current.m_options, nullptr);
    CAXRequestSaveServerDbOptions save;
    // The options just read are moved into the save, so they go back as they came and the test
    // changes just the ports and the address.
    save.m_options = std::move(current.m_options);
    save.m_serverPort = 4242;
    // An ephemeral port is above 32767: on the wire it is a negative 16-bit number.
    save.m_directoryPort = static_cast<int16_t>(directoryPort_);
    save.m_directoryAddress.Assign("localhost");
    ASSERT_EQ(session->HandleRequest(save)->GetStatus(), 0);

    std::string value;
    // A registry object of its own reads the value back. It must be the unsigned port: 50000
    // travels as -15536 but has to be stored as "50000".
    CAXRegistry registry;
    registry.Open();
    EXPECT_TRUE(registry.GetValue("RebootDirectoryServerPort", value));
    EXPECT_EQ(value, std::to_string(directoryPort_));
    CAXString address;
    uint32_t port = 0;
    // The location in use must already be the saved one, "localhost" in place of the earlier
    // numeric address, with the port widened back to its positive value.
    GetDirectoryServerLocation(address, port);
    EXPECT_STREQ(address.GetCString(), "localhost");
    EXPECT_EQ(port, static_cast<uint32_t>(directoryPort_));
    EXPECT_EQ(ListAdmins(*session, false)->GetStatus(), 0);
}

// Stays on the session that was answered 148: it may ask for the change, and a refused attempt
// leaves it able to ask again.
TEST_F(AdminDirectoryTest, PasswordChangeMakesTheNextLogOnNeedTheNewPassword) {
    auto session = NewSession();
    ASSERT_EQ(LogOn(*session, "newbie", "Newbie2026")->GetStatus(), 148);
    CAXRequestAdminUserChangePassword change;
    change.m_newPassword.Assign("Newbie2026");
    auto refused = session->HandleRequest(change);
    EXPECT_EQ(refused->GetStatus(), 148) << "the directory refuses the current one";
    EXPECT_STREQ(refused->GetText().GetCString(),
                 "The current password cannot be reused.  Please select another password.");
    change.m_newPassword.Assign("Fresh2027");
    auto answer = session->HandleRequest(change);
    ASSERT_NE(dynamic_cast<CAXRequestAdminUserChangePasswordResp*>(answer.get()), nullptr);
    EXPECT_EQ(answer->GetStatus(), 0);

    // The old password now gives 4 and not 148, so it counts as wrong and not as one due for a
    // change.
    EXPECT_EQ(LogOn(*NewSession(), "newbie", "Newbie2026")->GetStatus(), 4);
    EXPECT_EQ(LogOn(*NewSession(), "newbie", "Fresh2027")->GetStatus(), 0) << "and no change is due any more";

    // The local administrator has no directory account to change.
    auto local = NewSession();
    ASSERT_EQ(LogOn(*local, "", "pelix")->GetStatus(), 0);
    EXPECT_TRUE(local->IsDirectoryReachable());
    // The request still holds the new password that was accepted above; 129 comes from who is
    // asking, as the same request succeeded for newbie.
    EXPECT_EQ(local->HandleRequest(change)->GetStatus(), 129);
    ExpectNoPasswordInTheClear();
}

// The real program: the connection thread keeps a log-on that must change
// its password, and the change goes through to the directory server.
TEST_F(AdminDirectoryTest, RealServerLetsAnAdministratorChangeAnExpiredPassword) {
    // The program takes the server database over.
    SetDirectoryOptionsSource(nullptr);
    // The options source and the services were built on *db_, so they go before it. The database
    // must be closed here before the program opens the same files.
    dbOptions_.reset();
    services_.reset();
    db_->CloseAllDatabases();
    db_.reset();
    {
        // The settings have to be in the registry before the program starts. The inner block ends
        // this registry object's life before then.
        CAXRegistry registry;
        registry.Open();
        const std::string port = std::to_string(directoryPort_);
        // Port 0 lets the system choose a free one, so the test cannot collide with another
        // listener; the actual port is read from the program's output below.
        for (const char* name : {"ServerPort", "RebootServerPort"}) ASSERT_TRUE(registry.SetValue(name, "0"));
        ASSERT_TRUE(registry.SetValue("ListenAddress", "127.0.0.1"));
        ASSERT_TRUE(registry.SetValue("PasswordHashIterations", ax::testing::kCheapHashIterations));
        // The current and the Reboot values are set alike, so it makes no difference which of the
        // two the program takes at its start.
        for (const char* name : {"DirectoryServerPort", "RebootDirectoryServerPort"})
            ASSERT_TRUE(registry.SetValue(name, port));
        for (const char* name : {"DirectoryServerAddress", "RebootDirectoryServerAddress"})
            ASSERT_TRUE(registry.SetValue(name, "127.0.0.1"));
    }
    // Points the program at the folder PrepareServerDatabase filled. It must be set before Start,
    // since a child process gets its environment when it is launched.
    env_.push_back(std::make_unique<ScopedEnv>("AX_SERVER_DIR", PathOf("data").c_str()));
    int out = -1;
    const pid_t server = children_->Start(AX_SERVER_BINARY, &out);
    ASSERT_GT(server, 0);
    std::string seen;
    const int port = ax::testing::ReadListeningPort(out, &seen);
    ASSERT_GT(port, 0) << seen << Slurp(PathOf("data/Startup.log"));

    // Sends one request and waits for its answer. Session 0 is used before a log-on. The result is
    // null when the sending failed, when nothing came, or when the message was no response, so
    // callers check it before use.
    auto ask = [](CAXSocket& s, CAXRequest& request, int32_t session = 0) {
        request.SetSessionId(session);
        request.PrepareForSend();
        std::unique_ptr<CAXRequest> answer;
        if (s.SendMessage(&request)) s.ReceiveMessage(answer, 60, false);
        return std::unique_ptr<CAXRequestResponse>(dynamic_cast<CAXRequestResponse*>(answer.release()));
    };
    // Opens a connection and introduces it, which must come before a log-on. Failures are recorded
    // without stopping, and the socket is returned in either case.
    auto dial = [&] {
        auto s = std::make_unique<CAXSocket>();
        s->SetMessageFactory(&ServerMessageFactory());
        EXPECT_TRUE(s->Open("127.0.0.1", port));
        CAXRequestConnect connect;
        connect.SetClientKind(4);
        auto answer = ask(*s, connect);
        EXPECT_TRUE(answer && answer->GetStatus() == 0);
        return s;
    };
    // Goes out with session id 0; the answer carries the id that later requests on this connection
    // must present.
    auto logOn = [&](CAXSocket& s, const char* login, const char* password) {
        CAXRequestAdminLogon logon;
        logon.m_loginName.Assign(login);
        logon.m_password.Assign(password);
        return ask(s, logon);
    };
    {
        auto s = dial();
        auto answer = logOn(*s, "newbie", "Newbie2026");
        ASSERT_NE(answer, nullptr);
        ASSERT_EQ(answer->GetStatus(), 148);
        // Taken before answer is replaced below. The 148 answer already carries an id that works
        // for the password change and the log-off.
        const int32_t session = answer->GetSessionId();
        CAXRequestAdminUserChangePassword change;
        change.m_newPassword.Assign("Fresh2027");
        answer = ask(*s, change, session);
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer->GetStatus(), 0);
        CAXRequestAdminLogoff logoff;
        answer = ask(*s, logoff, session);
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer->GetStatus(), 0);
    }
    // A second connection, so the result cannot rest on what the server kept for the first one.
    // The old password must fail, and the new one then works on the same connection.
    auto s = dial();
    auto answer = logOn(*s, "newbie", "Newbie2026");
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->GetStatus(), 4);
    answer = logOn(*s, "newbie", "Fresh2027");
    ASSERT_NE(answer, nullptr);
    ASSERT_EQ(answer->GetStatus(), 0);
    CAXRequestUserList list;
    // The session id is read from the log-on's answer before the assignment replaces that answer.
    answer = ask(*s, list, answer->GetSessionId());
    auto* admins = dynamic_cast<CAXRequestUserListResp*>(answer.get());
    ASSERT_NE(admins, nullptr);
    // ghost is gone here too: the program drops the row while reading the list, as the session
    // does in the list test.
    EXPECT_EQ(LoginNames(admins->m_admins.get()),
              (std::vector<std::string>{"Administrator", "boss", "newbie"}));
    // Stopping comes before the search for passwords, so that the files the program writes up to
    // its end are included. An exit status of 0 shows that it ended in order.
    EXPECT_EQ(children_->Stop(server, SIGTERM), 0);
    ExpectNoPasswordInTheClear();
}

}  // namespace
