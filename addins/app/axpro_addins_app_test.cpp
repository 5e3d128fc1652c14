// The add-in application's commands against both real servers: connecting,
// logging on with stored logins, the workspace options, the list and add
// commands with their rights, the options lock and the about box.
#include "addins/app/axpro_addins_app.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTimer>

#include "addins/app/addin_app_test_fixture.h"
#include "addins/core/addin_document.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/framework/server_wait.h"
#include "client/shell/services/client_services.h"
#include "foundation/protocol/ax_backend_server.h"
#include "foundation/values/ax_array.h"
#include "messages/ax_logon_messages.h"
#include "model/record_kinds.h"
#include "model/session_rights.h"
#include "platform/common/clock.h"
#include "platform/registry/registry.h"
#include "testing/counting_proxy.h"
#include "testing/qt/dialog_script.h"
#include "testing/qt/user_input.h"
#include "testing/reserved_port.h"

namespace ax::addins {
namespace {

using ax::client::kIdNo;
using ax::client::kIdYes;

// A list or record window that only counts that it ran.
class CountedAddInWindow : public CAddInWindow {
public:
    explicit CountedAddInWindow(int* runs) : runs_(runs) {}
    void RunModal() override { ++*runs_; }
    void AskToClose() override {}
    void LookupChanged(uint32_t) override {}
    void ChangeNotifications(CChangeNotificationList*) override {}

private:
    int* runs_;
};

class AddInAppTest : public AddInAppServersTest, public ax::testing::DialogScript {
protected:
    void SetUp() override {
        AddInAppServersTest::SetUp();
        SaveServer("Alpha", servers_->ServerPort());
        StartDialogScript();
    }
    void TearDown() override {
        app_.reset();
        StopDialogScript();
        AddInAppServersTest::TearDown();
    }

    CAXProAddInsApp& App() {
        if (app_ == nullptr) {
            app_ = std::make_unique<CAXProAddInsApp>();
            app_->InitInstance();
        }
        return *app_;
    }
    // Logs on with the administrator's login on Alpha.
    void LogOnToAlpha() {
        CLoginInfo login;
        FillAdminLogin(login, "Alpha");
        App().LoginToDatabase(login);
        ASSERT_TRUE(App().IsLoggedOn()) << ::testing::PrintToString(services_.Texts());
        services_.boxes.clear();
    }
    std::vector<std::string> BoxTexts() const { return services_.Texts(); }

    std::unique_ptr<CAXProAddInsApp> app_;
};

TEST_F(AddInAppTest, AWorkspaceLoginIsFoundForItsServerByAddressAndPort) {
    // Beta runs on the same host as Alpha, on another port, where nothing
    // answers now; its login names the same database and user.
    ax::testing::ReservedLoopbackPort betaPort;
    ASSERT_NE(betaPort.Port(), 0);
    SaveServer("Beta", betaPort.Port());
    auto* beta = new CWSSpecificLoginInfo(kWorkspaceOfDevStudio);
    FillAdminLogin(*beta, "Beta");
    beta->m_saveFullPath = true;
    beta->m_location.Assign("/home/dev/beta/beta.dsw");
    StoreOptions("Alpha", kWSOpenedLogOnWorkspace, kNoWSDoNothing, beta);
    LogOnToAlpha();

    App().OnWorkspaceOpened("/home/dev/beta/beta.dsw", kWorkspaceOfDevStudio);

    // Alpha's database is not taken for Beta's: the add-in went to Beta.
    EXPECT_FALSE(App().IsConnected());
    EXPECT_EQ(App().GetDocument(), nullptr);
    const std::string expected = "A connection to the Ambrix Pro server \"Beta\" could not be established.\r\nPlease "
                                 "verify that the Ambrix Pro server at address 127.0.0.1 and port " +
                                 std::to_string(betaPort.Port()) + " is running.";
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{expected});
}

TEST_F(AddInAppTest, ALoginForTheOpenDatabaseKeepsItForTheSameUserAndLogsOnAgainForAnother) {
    LogOnToAlpha();
    const int sessions = OtherSessions();
    CDBDoc* open = App().GetDocument();

    // The same user name in other letter case: nothing is sent.
    CLoginInfo same;
    FillAdminLogin(same, "Alpha");
    std::string shouted = servers_->Login();
    for (char& c : shouted) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    same.m_userName.Assign(shouted.c_str());
    App().LoginToDatabase(same);
    EXPECT_EQ(App().GetDocument(), open);
    EXPECT_EQ(OtherSessions(), sessions);
    EXPECT_TRUE(BoxTexts().empty()) << ::testing::PrintToString(BoxTexts());

    // Another user: the database closes and a log-on goes out on the same
    // connection; the server refuses this user, so the add-in ends up disconnected.
    CLoginInfo other;
    FillAdminLogin(other, "Alpha", "nobody-here");
    App().LoginToDatabase(other);
    EXPECT_EQ(App().GetDocument(), nullptr);
    EXPECT_FALSE(App().IsConnected());
    EXPECT_EQ(OtherSessions(), sessions - 1);
    EXPECT_EQ(BoxTexts().size(), 1u);
}

TEST_F(AddInAppTest, ALoginTheSavedListOrTheServerCannotServeClosesTheDatabaseAndDisconnects) {
    struct Case {
        const char* server;
        const char* database;
        const char* message;
    } cases[] = {
        {"Gamma", "Sample",
         "Could not find the server Gamma in the server list. Please either reconfigure your server list or change "
         "the default server information."},
        {"Alpha", "Nowhere", "The database Nowhere does not exist on the server Alpha."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        LogOnToAlpha();
        CLoginInfo login;
        FillAdminLogin(login, c.server);
        login.m_databaseName.Assign(c.database);
        App().LoginToDatabase(login);
        EXPECT_EQ(App().GetDocument(), nullptr);
        EXPECT_FALSE(App().IsConnected());
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{c.message});
    }
}

TEST_F(AddInAppTest, TheWorkspaceOptionsDecideWhatOpeningAWorkspaceDoes) {
    struct Case {
        int32_t wsOpened;
        int32_t noWorkspace;
        bool loggedOnBefore;
        bool loggedOnAfter;
        bool connectedAfter;
    } cases[] = {
        {kWSOpenedDoNothing, kNoWSDisconnect, false, false, false},
        {kWSOpenedLogOnDefault, kNoWSDoNothing, false, true, true},
        {kWSOpenedLogOnWorkspace, kNoWSDoNothing, true, true, true},
        {kWSOpenedLogOnWorkspace, kNoWSLogOnDefault, false, true, true},
        // The workspace has no login and the user wants none: the database
        // closes quietly and the connection drops.
        {kWSOpenedLogOnWorkspace, kNoWSDisconnect, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.wsOpened << "/" << c.noWorkspace << "/" << c.loggedOnBefore);
        StoreOptions("Alpha", c.wsOpened, c.noWorkspace);
        if (c.loggedOnBefore) LogOnToAlpha();
        App().OnWorkspaceOpened("/home/dev/none/none.dsw", kWorkspaceOfDevStudio);
        EXPECT_EQ(App().IsLoggedOn(), c.loggedOnAfter);
        EXPECT_EQ(App().IsConnected(), c.connectedAfter);
        EXPECT_TRUE(BoxTexts().empty()) << ::testing::PrintToString(BoxTexts());
        App().CloseOpenDatabase(false);
        if (App().IsConnected()) App().GetConnection()->Disconnect();
    }
}

TEST_F(AddInAppTest, ConnectWhileLoggedOnAsksFirstThenClosesDisconnectsAndOffersTheServers) {
    LogOnToAlpha();
    services_.AnswerNext(kIdNo);
    App().OnConnect();
    EXPECT_TRUE(App().IsLoggedOn());
    EXPECT_TRUE(shown_.empty());

    services_.AnswerNext(kIdYes);
    App().OnConnect();  // the script cancels the server dialog
    EXPECT_EQ(App().GetDocument(), nullptr);
    EXPECT_FALSE(App().IsConnected());
    EXPECT_EQ(shown_, std::vector<std::string>{"283"});
    EXPECT_EQ(BoxTexts().size(), 2u) << "the two questions and nothing else";
}

TEST_F(AddInAppTest, DisconnectAsksOnlyWithADatabaseOpen) {
    CServerEntryList saved;
    ASSERT_TRUE(App().ConnectToServer(saved.FindByName("Alpha")));
    App().OnDisconnect();
    EXPECT_FALSE(App().IsConnected());
    EXPECT_TRUE(BoxTexts().empty());

    LogOnToAlpha();
    const int sessions = OtherSessions();
    services_.AnswerNext(kIdYes);
    App().OnDisconnect();
    EXPECT_FALSE(App().IsConnected());
    EXPECT_EQ(OtherSessions(), sessions - 1) << "logged off";
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"This command will close the database and server that you "
                                                   "currently have open.\nDo you want to continue?"});
}

TEST_F(AddInAppTest, TheListAndAddCommandsNeedALogOnAndOneOfTheirRights) {
    // The application installs the real windows as it starts: the counted
    // ones go in after it.
    App();
    int runs = 0;
    auto listMaker = [&runs](CDBDoc&, int32_t) { return std::make_unique<CountedAddInWindow>(&runs); };
    auto recordMaker = [&runs](CDBDoc&, const CAddInRecordArgs&) {
        return std::make_unique<CountedAddInWindow>(&runs);
    };
    AddInListWindowMaker lists[] = {RegisterAddInListWindow(kRecordKindDefect, listMaker),
                                    RegisterAddInListWindow(kRecordKindTask, listMaker)};
    AddInRecordWindowMaker records[] = {RegisterAddInRecordWindow(kRecordKindDefect, recordMaker),
                                        RegisterAddInRecordWindow(kRecordKindTask, recordMaker)};

    struct Case {
        void (CAXProAddInsApp::*command)();
        std::vector<int32_t> rights;
    } cases[] = {
        {&CAXProAddInsApp::OnDefectList, {1, 2, 3, 4}},
        {&CAXProAddInsApp::OnAddDefect, {1}},
        {&CAXProAddInsApp::OnTaskList, {42, 43, 44, 45}},
        {&CAXProAddInsApp::OnAddTask, {42}},
    };
    for (const Case& c : cases) (App().*c.command)();
    EXPECT_EQ(BoxTexts(), std::vector<std::string>(4, kNotConnectedText));
    services_.boxes.clear();

    LogOnToAlpha();
    CSecurity* security = App().GetDocument()->GetSecurity();
    ASSERT_NE(security, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rights.front());
        runs = 0;
        (App().*c.command)();
        EXPECT_EQ(runs, 1) << ::testing::PrintToString(BoxTexts());
        // Without the command's rights it says so and opens nothing.
        CAdvDynamicArray denied;
        for (int32_t right : c.rights) denied.AppendValue(right);
        security->SetDeniedRights(&denied);
        (App().*c.command)();
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(BoxTexts(),
                  std::vector<std::string>{"You do not have sufficient security privileges to execute the command."});
        services_.boxes.clear();
        CAdvDynamicArray none;
        security->SetDeniedRights(&none);
    }
    RegisterAddInListWindow(kRecordKindDefect, lists[0]);
    RegisterAddInListWindow(kRecordKindTask, lists[1]);
    RegisterAddInRecordWindow(kRecordKindDefect, records[0]);
    RegisterAddInRecordWindow(kRecordKindTask, records[1]);
}

TEST_F(AddInAppTest, TheIdleTimerClosesADatabaseWhoseLogOnTheServerEnded) {
    LogOnToAlpha();
    EXPECT_EQ(App().IdleTimerInterval(), 1000u);
    // The server ends the session behind the add-in's back.
    CAXRequestLogoff logoff;
    std::unique_ptr<CAXRequestResponse> gone;
    ASSERT_TRUE(logoff.PrepareForSend() && App().GetConnection()->SendRequest(&logoff));
    ASSERT_TRUE(App().GetConnection()->ReceiveResponse(&logoff, gone));

    // The next ticks check the server, find the log-on gone and close the
    // database; the connection stays.
    App().GetDocument()->ScheduleServerCheck();
    for (int tick = 0; tick < 3 && App().GetDocument() != nullptr; ++tick) App().OnIdleTimer();
    EXPECT_EQ(App().GetDocument(), nullptr);
    EXPECT_TRUE(App().IsConnected());
}

TEST_F(AddInAppTest, OptionsBeingEditedElsewhereAreNotOpenedTwice) {
    // Another add-in holds the options.
    const std::string lockPath =
        ax::platform::registry::RootFolder(ax::platform::registry::Root::User) + "/AXDevStudioAddIn.dll-Options";
    const int other = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    App().OnOptions("/home/dev/a/a.dsw", kWorkspaceOfDevStudio);
    EXPECT_TRUE(shown_.empty());
    ASSERT_EQ(services_.boxes.size(), 1u);
    EXPECT_EQ(services_.boxes[0].text, "The options are currently being edited from another instance of the add-in.");
    EXPECT_EQ(services_.boxes[0].type & 0xF0u, ax::client::kMbIconInformation);
    ::close(other);

    // Let go, the sheet opens (and the script cancels it).
    App().OnOptions("/home/dev/a/a.dsw", kWorkspaceOfDevStudio);
    EXPECT_EQ(shown_, std::vector<std::string>{"1241"});
    EXPECT_EQ(services_.boxes.size(), 1u);
}

TEST_F(AddInAppTest, TheAboutBoxShowsTheAddInVersion) {
    std::string versionShown;
    actions_.push_back([&versionShown](QDialog* dialog) {
        for (QLabel* label : dialog->findChildren<QLabel*>())
            if (label->text().startsWith(QStringLiteral("version"))) versionShown = label->text().toStdString();
    });
    App().OnAbout();
    EXPECT_EQ(versionShown, "version 6.0.3");
}


// A request that waits for a silent server (its answers held back on the
// way), sent as the IDE's window and the add-in's dialog are on screen, and
// from inside the add-in's modal dialog: from the wait's first tenth of a
// second, while the connection's clock still stands at the wait's start, the
// IDE takes input and the add-in's dialog takes none; neither the work the
// add-in queued nor its timer runs inside the wait. The window that says the
// server is silent comes once the clock has passed two seconds, over the
// modal dialog in front, where a click as the window system delivers it
// reaches its Cancel. The request then says that the user stopped waiting,
// the window is gone, and the queued work and the timer run after.
TEST_F(AddInAppTest, AWaitTakesTheIdesInputAtOnceHoldsTheAddInsWorkAndShowsItsWindowAfterTwoSeconds) {
    QMainWindow ide;
    auto* ideButton = new QPushButton(QStringLiteral("Build"), &ide);
    ide.setCentralWidget(ideButton);
    ide.show();
    int ideClicks = 0;
    QObject::connect(ideButton, &QPushButton::clicked, [&] { ++ideClicks; });
    for (const bool fromModal : {false, true}) {
        SCOPED_TRACE(fromModal ? "from the add-in's modal dialog" : "from the IDE");
        // A log-on of its own, through a relay that holds the server's answers back.
        ax::testing::CountingProxy relay(static_cast<uint16_t>(servers_->ServerPort()));
        std::string why;
        ASSERT_TRUE(relay.Start(&why)) << why;
        const std::string server = fromModal ? "Relayed to the dialog" : "Relayed to the IDE";
        SaveServer(server.c_str(), relay.Port());
        CLoginInfo login;
        FillAdminLogin(login, server.c_str());
        App().LoginToDatabase(login);
        ASSERT_TRUE(App().IsLoggedOn()) << ::testing::PrintToString(services_.Texts());
        CAXBackendServer& connection = *App().GetConnection();
        ax::platform::TestClock clock;
        connection.SetClock(clock);
        QDialog addIn;
        addIn.setObjectName("AddInDialog");
        auto* addInButton = new QPushButton(QStringLiteral("OK"), &addIn);
        int addInClicks = 0;
        QObject::connect(addInButton, &QPushButton::clicked, [&] { ++addInClicks; });
        QTimer timer;
        timer.setSingleShot(true);
        int timed = 0;
        int queued = 0;
        QObject::connect(&timer, &QTimer::timeout, [&] { ++timed; });
        ideClicks = 0;

        // The user's steps, one at each tick of the wait's input.
        QObject user;
        int step = 0;
        std::function<void()> next = [&] {
            switch (step++) {
                case 0:
                    EXPECT_EQ(App().NotAnsweringWindow(), nullptr) << "no window before two seconds";
                    if (!fromModal) {
                        ax::testing::ClickOnScreen(ideButton);
                        EXPECT_EQ(ideClicks, 1) << "the IDE takes input while the clock stands still";
                    }
                    ax::testing::ClickOnScreen(addInButton);
                    EXPECT_EQ(addInClicks, 0) << "the add-in's dialog took input inside the wait";
                    EXPECT_EQ(queued + timed, 0) << "the add-in's queued work ran inside the wait";
                    clock.Advance(std::chrono::milliseconds(CAXProAddInsApp::kNotAnsweringMilliseconds));
                    break;
                case 1: {
                    QWidget* window = App().NotAnsweringWindow();
                    EXPECT_NE(window, nullptr) << "no window after two seconds";
                    if (window == nullptr) break;
                    EXPECT_EQ(window->findChild<QLabel*>("text")->text().toStdString(),
                              "The Ambrix Pro server at 127.0.0.1 is not answering.\nAmbrix Pro stops waiting in "
                              "118 seconds. Press Cancel to stop waiting now.");
                    ax::testing::ClickOnScreen(window->findChild<QPushButton*>(QString::number(ax::client::kIdCancel)));
                    break;
                }
                default:
                    // A Cancel that did not reach the window: the wait is given up here.
                    if (step > 50 && connection.AbandonWait()) ADD_FAILURE() << "the Cancel was not taken";
                    break;
            }
            QMetaObject::invokeMethod(&user, next, Qt::QueuedConnection);
        };
        bool answered = true;
        std::string status;
        const auto request = [&] {
            QMetaObject::invokeMethod(&user, next, Qt::QueuedConnection);
            ax::client::RunOutsideServerWaits(&user, [&] { ++queued; });
            timer.start(0);
            CAXRequestHandshake handshake;
            handshake.SetSequence(NextMessageSequence());
            std::unique_ptr<CAXRequestResponse> response;
            relay.HoldRepliesNow();
            answered = connection.Transact(&handshake, response);
            CAXString text;
            connection.GetStatusText(text);
            status = text.GetCString();
            EXPECT_EQ(App().NotAnsweringWindow(), nullptr) << "the window is gone when the request returns";
            if (fromModal) addIn.accept();
        };
        if (fromModal) {
            QMetaObject::invokeMethod(&user, request, Qt::QueuedConnection);
            addIn.exec();
        } else {
            addIn.show();
            request();
        }
        EXPECT_FALSE(answered);
        EXPECT_EQ(status, "You stopped waiting for the server.");
        EXPECT_EQ(addInClicks, 0);
        QCoreApplication::processEvents();
        EXPECT_EQ(queued, 1) << "the queued work runs after the wait";
        EXPECT_EQ(timed, 1) << "the timer fires after the wait";
        relay.ReleaseReplies();
        connection.SetClock(ax::platform::Clock::System());
        app_.reset();
    }
}

}  // namespace
}  // namespace ax::addins
