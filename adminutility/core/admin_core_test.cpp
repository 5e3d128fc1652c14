// The admin utility's windowless core: its message factory, the rules of its
// dialogs, the client keys kept private, and its connection against both
// real servers on 127.0.0.1 (the log-on steps, the default-password check,
// the keep-alive and the session id a directory test answers).
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "adminutility/core/admin_connection.h"
#include "adminutility/core/admin_message_factory.h"
#include "adminutility/core/admin_rules.h"
#include "adminutility/core/admin_servers_test_helpers.h"
#include "client/shell/document/client_registry.h"
#include "client/shell/document/client_test_fixture.h"
#include "client/shell/document/server_entry.h"
#include "foundation/protocol/ax_backend_server.h"
#include "foundation/protocol/ax_connection_messages.h"
#include "foundation/values/ax_datetime.h"
#include "messages/admin/admin_messages.h"
#include "messages/admin/admin_records.h"
#include "messages/admin/server_options_record.h"
#include "model/person.h"
#include "platform/registry/registry.h"
#include "testing/folder_snapshot.h"
#include "testing/old_project_db.h"
#include "testing/two_servers.h"

namespace {

using namespace ax::admin;
namespace reg = ax::platform::registry;

// ---------------------------------------------------------------- factory

std::unique_ptr<CAXRequest> ThroughFactory(CAXRequest& message) {
    // Writes the message to bytes and builds it anew from them, so the class that comes back
    // depends on the type stored in the buffer and not on the C++ class of the argument.
    auto buffer = message.ToBuffer();
    return CreateAdminMessage(*buffer);
}

TEST(AdminMessageFactoryTest, BuildsExactlyTheClassesOfItsTable) {
    CAXRequestResponse options;
    // A plain response only carries the type number here; the factory has to pick the derived
    // class from it.
    options.SetType(kAXTypeServerDbOptions);
    auto made = ThroughFactory(options);
    EXPECT_NE(dynamic_cast<CAXRequestServerDbOptionsResp*>(made.get()), nullptr);

    // A response of a type outside the table: the plain response, status and text kept.
    CAXRequestResponse logon;
    logon.SetType(4);
    logon.SetStatus(3);
    logon.SetMessageText("no such user");
    made = ThroughFactory(logon);
    ASSERT_NE(made, nullptr);
    // The exact class is compared because a dynamic_cast would accept a derived class too. It also
    // makes the static_cast below valid.
    EXPECT_EQ(typeid(*made), typeid(CAXRequestResponse));
    auto* plain = static_cast<CAXRequestResponse*>(made.get());
    EXPECT_EQ(plain->GetStatus(), 3);
    EXPECT_STREQ(plain->GetText().GetCString(), "no such user");

    CAXRequestAdminLogon adminLogon;
    made = ThroughFactory(adminLogon);
    EXPECT_NE(dynamic_cast<CAXRequestAdminLogon*>(made.get()), nullptr);
    // Requests outside the table, even those the common index knows, give no object.
    for (uint16_t type : {uint16_t{4}, uint16_t{1024}}) {
        // The handshake only lends its class: SetType replaces its type before it is written to
        // the buffer.
        CAXRequestHandshake other;
        other.SetType(type);
        EXPECT_EQ(ThroughFactory(other), nullptr) << type;
    }
}

// ---------------------------------------------------------------- rules

TEST(AdminRulesTest, CreateFolderChecksByTheServersKind) {
    // The Windows text for names lists the backslash and the colon, the one for paths leaves both
    // out, since a full path such as C:\dbs\New needs them. The Unix text names the slash alone.
    const std::string windowsNames =
        "A directory name cannot contain any of the following characters:\n\t \\ / : * ? \" < > |\n\nPlease "
        "reenter the directory without one of these characters.";
    const std::string windowsPaths = "A path name cannot contain any of the following characters:\n \t / * ? "
                                     "\" < > |\n\nPlease reenter the "
                                     "path without one of these characters.";
    const std::string unixNames = "A directory name cannot contain any of the following characters:\n\t "
                                  "/\n\nPlease reenter the directory "
                                  "without one of these characters.";
    // The os values 0 and 1 get the Windows texts and 2 the Unix ones; full tells a whole path
    // from a single name. So "a/b" fails as a Windows path under 0 and as a Unix name under 2,
    // while a Unix path with slashes passes.
    const struct {
        const char* text;
        int16_t os;
        bool full;
        std::string problem;
    } cases[] = {
        {"", 2, false, "You need to specify the directory name."},
        {" Lead", 2, false,
         "The first character of the directory name cannot be a space. Please reenter the name."},
        {"C:\\dbs\\New", 1, false, windowsNames},
        {"C:\\dbs\\New", 1, true, ""},
        {"a/b", 0, true, windowsPaths},
        {"a/b", 2, false, unixNames},
        {"/srv/ambrix/AXDbs/New", 2, true, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CreateFolderProblem(c.text, c.os, c.full), c.problem) << c.text << " os " << c.os;
    // Dots and spaces are taken off in any mixture until another character ends the text, not just
    // one run of either.
    EXPECT_EQ(WithoutTrailingDotsAndSpaces("Project . .."), "Project");
    EXPECT_EQ(AddPathProblem("a/b", 2, false), "Please only enter the relative path name.");
    EXPECT_EQ(AddPathProblem("Existing", 2, false), "");
}

TEST(AdminRulesTest, MinutesFieldsOnLeaving) {
    // Both rules raise anything below 5 to 5, even the smallest 32-bit number. They differ at the
    // top: the SOAP rule brings 1441 down to 1440, the number of minutes in a day, and leaves 1440
    // itself alone, while the web rule passes 2000 through.
    const struct {
        int64_t (*rule)(int64_t);
        int64_t typed;
        int64_t shown;
    } cases[] = {
        {&WebMinutesOnLeave, 4, 5},       {&WebMinutesOnLeave, -2147483648LL, 5}, {&WebMinutesOnLeave, 5, 5},
        {&WebMinutesOnLeave, 2000, 2000},  // above the range it stays, for the page's check to refuse
        {&SoapMinutesOnLeave, 4, 5},      {&SoapMinutesOnLeave, 20, 20},         {&SoapMinutesOnLeave, 1440, 1440},
        {&SoapMinutesOnLeave, 1441, 1440},
    };
    for (const auto& c : cases) EXPECT_EQ(c.rule(c.typed), c.shown) << c.typed;
}

TEST(AdminRulesTest, ChoicesOrdersAndTexts) {
    // Codes count from 1 and list positions from 0, so position 2 is code 3. Code 7 is held to the
    // last position, 4, and "no selection" (-1) and code 0 stand for each other.
    EXPECT_EQ(RefreshCodeIndex(7), 4) << "above 5: \"1 hour\"";
    EXPECT_EQ(RefreshCodeIndex(0), -1) << "0: no selection";
    EXPECT_EQ(RefreshCodeOf(-1), 0);
    EXPECT_EQ(RefreshCodeOf(2), 3);
    // The empty list is a case of its own: 4 gives 4 + 1 = 5, but the same sum would turn -1 into
    // 0 where the first project needs 1.
    EXPECT_EQ(NewProjectOrder(-1), 1) << "an empty list";
    EXPECT_EQ(NewProjectOrder(4), 5);
    EXPECT_EQ(AboutVersionText(""), "version 6.0.3");
    EXPECT_STREQ(MailTypeText(1), "Internet");
    // A level out of range gives an empty text and not a null pointer, which this comparison would
    // not accept as equal.
    EXPECT_STREQ(LogLevelText(9), "");
    EXPECT_TRUE(SmtpNoteInBlack(128, 0, 0));
    EXPECT_FALSE(SmtpNoteInBlack(212, 208, 200)) << "the usual grey background keeps the dark red";
}

TEST(AdminRulesTest, TheCutOffOfADayIsItsLastSecond) {
    // The expected value is built from local time, 23:59:59 on the same date, so a cut-off at
    // midnight of the next day or one reckoned in UTC without conversion would not compare as
    // equal.
    CNVDate day(2026, 5, 17);
    CNVDateTime cutOff = LastSecondOf(day);
    CNVDateTime lastSecond;
    lastSecond.SetFromLocal(CNVDateTime(2026, 5, 17, 23, 59, 59));
    EXPECT_EQ(cutOff.Compare(lastSecond, true), 0);
}

// ---------------------------------------------------------------- client keys

class ClientKeysTest : public ax::testing::ClientTest {
protected:
    // Uses lstat, so a link is looked at itself and not its target. The mask drops the file type
    // and keeps the permission and special bits. A failed call leaves the zeroed struct, so 0 is
    // returned along with the test failure.
    static mode_t ModeOf(const std::string& path) {
        struct stat st {};
        EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
        return st.st_mode & 07777;
    }
};

TEST_F(ClientKeysTest, EveryServerKeyOfAnyNameLengthIsLeftToItsOwnerAlone) {
    reg::Key servers;
    ASSERT_EQ(ax::client::CreateUserKey(ax::client::kServerListKey, &servers), 0);
    // The lengths 127 and 128 sit on both sides of a power of two, with a very short and a much
    // longer name around them.
    const std::vector<std::string> names = {"A", std::string(127, 'b'), std::string(128, 'c'),
                                            std::string(200, 'd')};
    // The two parent folders come first and the server keys after them, so folders.back() further
    // down is the key with the longest name.
    std::vector<std::string> folders = {UserKeyFolder("SOFTWARE/Norvane Software/Ambrix Pro/Ambrix Client"),
                                        servers.Folder()};
    for (const std::string& name : names) {
        reg::Key server;
        ASSERT_EQ(servers.CreateSub(ax::client::ServerEntryKeyName(name), &server), 0);
        ASSERT_EQ(server.WriteString("Address", "127.0.0.1"), 0);
        folders.push_back(server.Folder());
    }
    // What an older program left: keys open to everyone.
    for (const std::string& folder : folders) {
        ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
        // A folder that holds no values of its own may have no such file, and chmod on a missing
        // one would fail the test.
        if (std::filesystem::exists(folder + "/.values"))
            ASSERT_EQ(::chmod((folder + "/.values").c_str(), 0666), 0);
    }
    // A link in place of a key's values leaves its target alone.
    const std::string outsider = PathOf("outsider");
    { std::ofstream(outsider) << "x"; }
    // 0644 differs from both 0666 and 0600, so a change made through the link would show.
    ASSERT_EQ(::chmod(outsider.c_str(), 0644), 0);
    // Creating a link fails where a file already stands, so the values file goes first.
    std::filesystem::remove(folders.back() + "/.values");
    std::filesystem::create_symlink(outsider, folders.back() + "/.values");

    std::string why;
    ASSERT_EQ(ax::client::KeepClientKeysPrivate(&why), 0) << why;
    for (const std::string& folder : folders) {
        EXPECT_EQ(ModeOf(folder), 0700u) << folder;
        const std::string values = folder + "/.values";
        // exists follows the link and finds its target, so the link needs the second check: ModeOf
        // would read the mode of the link itself, which is not 0600.
        if (std::filesystem::exists(values) && !std::filesystem::is_symlink(values))
            EXPECT_EQ(ModeOf(values), 0600u) << values;
    }
    EXPECT_EQ(ModeOf(outsider), 0644u);
}

// ---------------------------------------------------------------- the connection on both servers

class AdminConnectionTest : public ax::testing::ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        ax::testing::TwoServersSetup setup;
        // Every line of the product server's log, to count its log-ons.
        setup.logToStartupLog = true;
        // An ASSERT inside Start only leaves Start. As it is called from SetUp, the framework then
        // skips the test's body, so no test runs without its servers.
        Start(setup);
    }
    void TearDown() override {
        // The client side goes before the servers stop, so that no connection outlives the server
        // it talks to.
        connection_.reset();
        if (servers_) EXPECT_TRUE(servers_->Stop());
        servers_.reset();
        ClientTest::TearDown();
    }
    void Start(const ax::testing::TwoServersSetup& setup) {
        servers_ = std::make_unique<ax::testing::TwoServers>(
            PathOf("servers"),
            ax::testing::ServerPrograms{AX_SERVER_BINARY, AX_DIRSERVER_BINARY, AX_DIRECTORY_DTD});
        std::string why;
        ASSERT_TRUE(servers_->Start(setup, &why)) << why;
    }
    // A new connection that sent its Connect.
    CAdminConnection& Dial() {
        // The new session is made before the assignment destroys the old one. A reference from an
        // earlier Dial is dead after this line.
        connection_ = ax::testing::DialAdminSession(*servers_);
        EXPECT_TRUE(services_->boxes.empty()) << ::testing::PrintToString(services_->Texts());
        return *connection_;
    }
    AdminLogonResult LogOn(const std::string& login, const std::string& password) {
        AdminLogonResult result = Dial().AdminLogon(login, password);
        // AdminLogon leaves this flag to its caller. Without it CheckSuperUserPassword answers
        // false without asking, and the tick uses the plain keep-alive instead of a handshake.
        connection_->SetLoggedOn(result.ok);
        return result;
    }
    // The directory user becomes the server's one administrator, then logs on.
    void LogOnAsNamedAdministrator() {
        // The server must know the administrator before the log-on is sent; otherwise it is
        // refused with status 3, as the next test shows.
        ax::testing::MakeOnlyAdministrator(*servers_, servers_->Login());
        const AdminLogonResult named = LogOn(servers_->Login(), servers_->Password());
        ASSERT_TRUE(named.ok) << named.status;
        EXPECT_FALSE(named.localAdmin);
    }

    std::unique_ptr<ax::testing::TwoServers> servers_;
    std::unique_ptr<CAdminConnection> connection_;
};

TEST_F(AdminConnectionTest, LogOnStepsAnswerTheModesAndTheServersTexts) {
    // All three log-ons below use this one connection, which shows that a refusal does not close
    // it.
    CAdminConnection& connection = Dial();
    EXPECT_TRUE(connection.VerifyDirectoryServerConnection());
    // The directory user is not one of the server's administrators yet.
    AdminLogonResult named = connection.AdminLogon(servers_->Login(), servers_->Password());
    EXPECT_FALSE(named.ok);
    EXPECT_EQ(named.status, 3u);
    // An empty name stands for the local administrator, so this is a wrong password for that
    // account and not an unknown user.
    AdminLogonResult wrong = connection.AdminLogon("", "not the password");
    EXPECT_FALSE(wrong.ok);
    EXPECT_EQ(connection.StatusText(),
              "The username or password you entered is not valid. Enter a valid username and password.");
    AdminLogonResult local = connection.AdminLogon("", servers_->LocalAdminPassword());
    ASSERT_TRUE(local.ok) << local.status;
    EXPECT_TRUE(local.localAdmin);
    EXPECT_GT(connection.Server().GetSessionId(), 0);
    // The local administrator's session has no say on the default-password prompt.
    connection.SetLoggedOn(true);
    EXPECT_FALSE(connection.CheckSuperUserPassword());
    // AdminLogon turns the warning of Exchange off, so even the two refusals above have opened no
    // box.
    EXPECT_TRUE(services_->boxes.empty()) << ::testing::PrintToString(services_->Texts());
    EXPECT_TRUE(connection.Logoff());
}

TEST_F(AdminConnectionTest, TheDefaultPasswordPromptCannotBeSilencedUntilThePasswordChanges) {
    LogOnAsNamedAdministrator();
    EXPECT_TRUE(connection_->CheckSuperUserPassword()) << "the installation's default password";
    // The log-off never asks the server to stop warning: the next session is warned again.
    ASSERT_TRUE(connection_->Logoff());
    // Logoff closed the socket, so LogOn dials a new connection, and the server has to remember by
    // itself that the warning is still due.
    ASSERT_TRUE(LogOn(servers_->Login(), servers_->Password()).ok);
    EXPECT_TRUE(connection_->CheckSuperUserPassword());

    // A changed password ends the prompt.
    CAXRequestServerDbOptions load;
    std::unique_ptr<CAXRequestResponse> response;
    ASSERT_TRUE(connection_->Exchange(load, response));
    auto* options = dynamic_cast<CAXRequestServerDbOptionsResp*>(response.get());
    ASSERT_TRUE(options && options->m_options);
    // The save request takes a whole set of options, so the loaded ones go back with one field
    // changed. Only m_options is moved out of the answer; the ports and the address beside it can
    // still be read afterwards.
    CAXRequestSaveServerDbOptions save;
    save.m_options = std::move(options->m_options);
    save.m_options->m_localAdminPassword.Assign("Chosen2027");
    save.m_serverPort = options->m_serverPort;
    save.m_directoryPort = options->m_directoryPort;
    save.m_directoryAddress = options->m_directoryAddress;
    std::unique_ptr<CAXRequestResponse> saved;
    ASSERT_TRUE(connection_->Exchange(save, saved));
    // The same session asks again without a new log-on, so the server's answer follows the saved
    // password at once.
    EXPECT_FALSE(connection_->CheckSuperUserPassword());
    EXPECT_TRUE(services_->boxes.empty()) << ::testing::PrintToString(services_->Texts());
    ASSERT_TRUE(connection_->Logoff());
    EXPECT_TRUE(LogOn("", "Chosen2027").ok) << "the new password is the local administrator's";
}

TEST_F(AdminConnectionTest, TheKeepAliveSendsAHandshakeOnlyAfterATickWithoutRequests) {
    // Trace: the log-on sets the activity flag, so the first tick only clears it and the count
    // stays 0. The second finds it clear and sends one handshake. The exchange sets it again, so
    // the third tick sends nothing and the count stays 1.
    ASSERT_TRUE(LogOn("", servers_->LocalAdminPassword()).ok);
    connection_->KeepAliveTick();
    EXPECT_EQ(connection_->HandshakesSent(), 0) << "the log-on was a request";
    connection_->KeepAliveTick();
    EXPECT_EQ(connection_->HandshakesSent(), 1);
    CAXRequestServerDbOptions busy;
    std::unique_ptr<CAXRequestResponse> response;
    ASSERT_TRUE(connection_->Exchange(busy, response));
    connection_->KeepAliveTick();
    EXPECT_EQ(connection_->HandshakesSent(), 1) << "an administrator at work sees no handshakes";
    EXPECT_TRUE(services_->boxes.empty());
    EXPECT_TRUE(connection_->IsLoggedOn());
}

using ax::testing::TimerDuringBoxes;

TEST_F(AdminConnectionTest, AFailedHandshakeShowsOneWarningAndTheTimerDoesNotComeInMeanwhile) {
    ASSERT_TRUE(LogOn("", servers_->LocalAdminPassword()).ok);
    // With the flag clear, the very next tick sends a handshake instead of using that tick to
    // clear it.
    connection_->SetRequestActivity(false);
    ASSERT_EQ(servers_->StopServerWithin(60), 0);
    TimerDuringBoxes boxes;
    // Stands for the timer firing in the event loop of the box. The inner tick finds inKeepAlive_
    // set by the outer one and returns, so it adds neither a box nor a handshake.
    boxes.duringBox = [this] { connection_->KeepAliveTick(); };
    connection_->KeepAliveTick();
    EXPECT_EQ(boxes.boxes.size(), 1u) << ::testing::PrintToString(boxes.Texts());
    // The handshake is counted before it is sent, so the failed one is the 1 here.
    EXPECT_EQ(connection_->HandshakesSent(), 1);
}

// The server stops while another box is up (a warning of the user's own
// work): the keep-alive's tick in that box's event loop finds the connection
// lost and says nothing over it, though the status bar says so at once; the
// first tick after the box closed says it.
TEST_F(AdminConnectionTest, ALostConnectionIsNeverToldOverAnotherBox) {
    ASSERT_TRUE(LogOn("", servers_->LocalAdminPassword()).ok);
    connection_->SetRequestActivity(false);
    std::vector<std::string> notices;
    connection_->SetStatusNotice([&](const std::string& text) { notices.push_back(text); });
    TimerDuringBoxes boxes;
    // Once, in the first box (the hook stays set: it is running).
    bool stopped = false;
    // Inside this box the tick's handshake fails and ReportLost runs. The notice goes out, but the
    // warning finds a box open, so lostTold_ stays false and the loss is still to be told.
    boxes.duringBox = [&] {
        if (stopped) return;
        stopped = true;
        ASSERT_EQ(servers_->StopServerWithin(60), 0);
        connection_->KeepAliveTick();
        EXPECT_TRUE(connection_->IsConnectionLost());
        EXPECT_EQ(boxes.boxes.size(), 1u) << ::testing::PrintToString(boxes.Texts());
        // The status bar says so at once; only the warning waits.
        EXPECT_EQ(notices, std::vector<std::string>{"Not connected to the server."});
    };
    // The box of this warning runs the hook above, so the server has stopped by the time the call
    // returns.
    ax::client::ShowWarning("The user's own warning.");
    EXPECT_FALSE(ax::client::MessageBoxOpen());
    // The connection is already marked lost, so this tick tries to resume, gets no answer from the
    // stopped server and shows the warning. The second tick fails in the same way but finds
    // lostTold_ set and stays quiet.
    connection_->KeepAliveTick();
    connection_->KeepAliveTick();
    EXPECT_EQ(boxes.Texts(),
              (std::vector<std::string>{"The user's own warning.", CAdminConnection::kConnectionLostText}));
    EXPECT_EQ(notices, std::vector<std::string>{"Not connected to the server."});
}

TEST_F(AdminConnectionTest, ARestartIsToldOnceAndTheTypedLogOnIsSentOnceAfterIt) {
    LogOnAsNamedAdministrator();
    std::vector<std::string> notices;
    connection_->SetStatusNotice([&](const std::string& text) { notices.push_back(text); });
    int asked = 0;
    // Always declines, so the count tells how often the user would have been asked.
    connection_->SetLogonAgain([&] {
        ++asked;
        return false;
    });
    auto restart = [this] {
        ASSERT_EQ(servers_->StopServerWithin(60), 0);
        std::string why;
        ASSERT_TRUE(servers_->StartServerAgain(&why)) << why;
    };
    // Counts each place in the server's log where the text occurs, so one start of a sentence can
    // catch all its variants.
    auto logged = [this](const std::string& text) {
        const std::string log = servers_->StartupLog();
        int count = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
        return count;
    };

    restart();
    // The server is up again, but the client does not yet know that its old socket is dead. With
    // the flag clear, the first tick's handshake finds the loss and tells it; the second tick
    // reconnects and logs on with the kept password.
    connection_->SetRequestActivity(false);
    connection_->KeepAliveTick();
    EXPECT_TRUE(connection_->IsConnectionLost());
    connection_->KeepAliveTick();
    EXPECT_FALSE(connection_->IsConnectionLost());
    EXPECT_TRUE(connection_->IsLoggedOn());
    EXPECT_EQ(notices,
              (std::vector<std::string>{"Not connected to the server.", "Connected to the server again."}));
    CAXRequestServerDbOptions load;
    std::unique_ptr<CAXRequestResponse> response;
    // A real request proves more than the flags: the server accepts the session id that the
    // resumed log-on took.
    EXPECT_TRUE(connection_->Exchange(load, response)) << connection_->StatusText();
    EXPECT_EQ(services_->Texts(), std::vector<std::string>{CAdminConnection::kConnectionLostText});
    EXPECT_EQ(connection_->ResumedLogons(), 1);
    EXPECT_EQ(logged("An attempt to log into the server database"), 0) << servers_->StartupLog();

    // Restarted again, and the directory user is no administrator of the
    // server any more: the kept log-on is refused once and never sent again.
    restart();
    ax::testing::MakeOnlyAdministrator(*servers_, "Administrator");
    // This request finds the new loss and tells it. The first tick then reconnects, has the kept
    // log-on refused, connects again and asks the user, who declines. That sets gaveUp_, so the
    // remaining ticks and the next Exchange fail without sending a log-on.
    EXPECT_FALSE(connection_->Exchange(load, response));
    for (int tick = 0; tick < 3; ++tick) connection_->KeepAliveTick();
    EXPECT_FALSE(connection_->Exchange(load, response));
    // One log-on accepted after the first restart and one refused after the second; refused ones
    // count too.
    EXPECT_EQ(connection_->ResumedLogons(), 2);
    EXPECT_EQ(asked, 1) << "the user was asked once, and declined";
    EXPECT_EQ(
        logged("An attempt to log into the server database from [127.0.0.1] failed because the user was not "
               "defined as an Ambrix administrator."),
        1)
        << servers_->StartupLog();
    // The resumption between the restarts cleared lostTold_, so the second loss has its own
    // warning.
    EXPECT_EQ(services_->Texts(), (std::vector<std::string>{CAdminConnection::kConnectionLostText,
                                                            CAdminConnection::kConnectionLostText}));
    // Lost, back and lost again: the refused resumption never reports the connection as back.
    EXPECT_EQ(notices.size(), 3u);

    // A new connection (File > New Server Connection) on the lost one
    // starts afresh: its Connect goes out and the typed log-on works.
    ASSERT_TRUE(connection_->ConnectSocket("127.0.0.1", static_cast<uint32_t>(servers_->ServerPort())));
    EXPECT_TRUE(connection_->SendConnect()) << connection_->StatusText();
    EXPECT_TRUE(connection_->AdminLogon("", servers_->LocalAdminPassword()).ok) << connection_->StatusText();
}

TEST_F(AdminConnectionTest, ATestConnectionAnswerNeverPutsAnotherSessionsIdInPlace) {
    ASSERT_TRUE(LogOn("", servers_->LocalAdminPassword()).ok);
    const int32_t own = connection_->Server().GetSessionId();
    CAXRequestResponse foreign;
    // Any id but the session's own will do; the next one up is sure to differ.
    foreign.SetSessionId(own + 1);
    EXPECT_FALSE(connection_->TakeTestConnectionSession(foreign));
    EXPECT_EQ(connection_->Server().GetSessionId(), own);
    // The real server answers with the session's own id: the session goes on.
    CAXRequestAdminTestConnection test;
    test.m_address.Assign("127.0.0.1");
    // The field is a signed 16-bit number, so a port above 32767 is held as a negative one with
    // the same bits: 40000 becomes -25536.
    test.m_port = static_cast<int16_t>(servers_->DirectoryPort());
    test.m_password.Assign(servers_->CommunicationPassword().c_str());
    std::unique_ptr<CAXRequestResponse> response;
    ASSERT_TRUE(connection_->Exchange(test, response)) << connection_->StatusText();
    EXPECT_TRUE(connection_->TakeTestConnectionSession(*response));
    EXPECT_EQ(connection_->Server().GetSessionId(), own);
    // The server would refuse this request if the session id had been spoilt by the test
    // connection.
    CAXRequestServerDbOptions next;
    EXPECT_TRUE(connection_->Exchange(next, response)) << connection_->StatusText();
}

// Folders of the old formats, written by another program with each kind of
// index file, added as project databases: the server tells the older version
// (status 111, which the utility shows) and writes nothing into the folder,
// neither index files nor a transaction log.
TEST_F(AdminConnectionTest, AnOldFormatFolderIsAddedAsAnOlderVersionAndLeftAsItWas) {
    LogOnAsNamedAdministrator();
    // The old folders are written straight to where the server keeps its project databases, so the
    // request below can name each by its folder name alone.
    const std::string projects = servers_->DataFolder() + "/AXServDb/AXDbs/";
    struct Case {
        int32_t format;
        ax::testing::OldIndexFiles indexes;
    };
    const Case cases[] = {{5, ax::testing::OldIndexFiles::kAbsent},
                          {4, ax::testing::OldIndexFiles::kForeign},
                          {3, ax::testing::OldIndexFiles::kEmpty},
                          {2, ax::testing::OldIndexFiles::kAbsent}};
    for (const Case& c : cases) {
        const std::string name = "Old" + std::to_string(c.format);
        SCOPED_TRACE(name);
        ax::testing::OldProjectBuilder builder(projects + name, c.format);
        builder.SetIndexFiles(c.indexes);
        ax::testing::FillMinimalOldProject(builder);
        std::string why;
        ASSERT_TRUE(builder.Write(&why)) << why;
        // Taken after the builder has finished and before the server hears of the folder, so a
        // difference later can only come from the adding.
        const auto before = ax::testing::FolderContents(projects + name);
        // Each round expects exactly one box, so those of the round before must go.
        services_->boxes.clear();

        CAXRequestAddEditDataBase add;
        add.m_project = std::make_unique<CAXDbProject>();
        add.m_project->m_recordId = -1;
        add.m_project->m_description.Assign(name.c_str());
        add.m_project->m_folder.Assign(name.c_str());
        add.m_project->m_active = add.m_project->m_webUsers = add.m_project->m_nativeUsers = true;
        std::unique_ptr<CAXRequestResponse> response;
        // The exchange counts as failed although the database was added: the answer carries the
        // error flag with status 111. The default options then show its text as the one warning
        // checked below.
        EXPECT_FALSE(connection_->Exchange(add, response));
        EXPECT_EQ(connection_->Status(), 111u);
        EXPECT_EQ(
            services_->Texts(),
            std::vector<std::string>{"The database was added but is unreadable because it is an older "
                                     "version.\nPlease use the Database Conversion utility to convert it to "
                                     "the most recent database version."});
        // An empty difference means that the folder's contents are the same as before the request,
        // for each kind of index file.
        EXPECT_EQ(ax::testing::SnapshotDifference(before, ax::testing::FolderContents(projects + name)), "");
    }
}

}  // namespace
