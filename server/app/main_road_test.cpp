// The main road on both real programs: norvane-dirserver and ambrix-server
// on 127.0.0.1 in a temporary folder, a directory user who administers a
// project, and clients that connect, log on, list and log off as the desktop
// client does; and make run's setup tool against a fresh pair of servers.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "messages/admin/admin_messages.h"
#include "messages/ax_filter_messages.h"
#include "messages/ax_people_messages.h"
#include "messages/ax_session_messages.h"
#include "foundation/protocol/ax_backend_server.h"
#include "foundation/values/ax_dropdown.h"
#include "model/bitmap.h"
#include "model/change_notification.h"
#include "model/defect_filter.h"
#include "model/defect_workflow.h"
#include "model/filter.h"
#include "model/person.h"
#include "model/record_kinds.h"
#include "model/record_list.h"
#include "model/workflow.h"
#include "server/app/both_servers_test_helpers.h"
#include "server/db/project/project_database.h"
#include "server/session/server_message_factory.h"
#include "testing/run_program.h"
#include "testing/temp_folder.h"
#include "testing/two_servers.h"

namespace {

using ax::testing::TrackerClient;
using ax::testing::TwoServersSetup;

constexpr int32_t kUsers = AXFourCC("user");

class MainRoadTest : public both_servers::BothServersTest {
protected:
    static TwoServersSetup WithDefects(int count) {
        TwoServersSetup setup;
        setup.fillProject = [count](const std::string& folder) {
            std::string why;
            const bool ok = ax::testing::AddDefects(folder, count, &why);
            EXPECT_TRUE(ok) << why;
            return ok;
        };
        return setup;
    }

    // A desktop client connected and logged on as the project's administrator.
    std::unique_ptr<TrackerClient> LoggedOn(uint16_t kind = TrackerClient::kDesktop) {
        auto client = std::make_unique<TrackerClient>(servers_->ServerPort());
        auto greeting = client->Connect(kind);
        EXPECT_TRUE(greeting && greeting->GetStatus() == 0) << client->StatusText();
        auto logon = client->LogOn(servers_->ProjectId(), servers_->Login(), servers_->Password());
        EXPECT_TRUE(logon && logon->GetStatus() == 0) << client->StatusText();
        return client;
    }

    // The product server's administrators as its local administrator reads
    // them (request 77); with add, first saves them with that login added.
    std::vector<std::string> Administrators(const char* add = nullptr) {
        TrackerClient local(servers_->ServerPort());
        local.Connection().SetMessageFactory(&ServerMessageFactory());
        auto greeting = local.Connect(4);
        EXPECT_TRUE(greeting && greeting->GetStatus() == 0) << local.StatusText();
        CAXRequestAdminLogon logon;
        logon.m_password.Assign("pelix");
        auto loggedOn = local.Ask(logon);
        EXPECT_TRUE(loggedOn && loggedOn->GetStatus() == 0) << local.StatusText();
        if (!loggedOn) return {};
        local.Connection().SetSessionId(loggedOn->GetSessionId());
        CAXRequestUserList read;
        auto answer = local.Ask(read);
        auto* list = dynamic_cast<CAXRequestUserListResp*>(answer.get());
        EXPECT_TRUE(list && list->GetStatus() == 0 && list->m_admins) << local.StatusText();
        std::vector<std::string> names;
        for (int32_t i = 1; list && list->m_admins && i <= list->m_admins->GetCount(); ++i)
            names.push_back(list->m_admins->GetUser(i)->LoginName.GetCString());
        if (add != nullptr) {
            names.push_back(add);
            CAXRequestSaveCancelAdminUsers save;
            save.m_admins = std::make_unique<CNVUserList>();
            for (const std::string& name : names) {
                auto* user = new CNVUser();
                user->LoginName.Assign(name.c_str());
                save.m_admins->AppendIfNotNull(user);
            }
            auto saved = local.Ask(save);
            EXPECT_TRUE(saved && saved->GetStatus() == 0) << local.StatusText();
        }
        CAXRequestAdminLogoff logoff;
        local.Ask(logoff);
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(MainRoadTest, ScriptedClientConnectsEncipheredLogsOnListsAndLogsOff) {
    TwoServersSetup setup = WithDefects(3);
    setup.encryption = true;
    StartServers(setup);

    // A client that offers no key is refused by a server that wants the cipher.
    TrackerClient plain(servers_->ServerPort());
    auto refused = plain.Connect(TrackerClient::kDesktop, false);
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->GetStatus(), 10);
    EXPECT_EQ(
        plain.StatusText(),
        "A communication error occurred during the transaction.  Connection rejected. Invalid encryption "
        "key.");

    TrackerClient client(servers_->ServerPort());
    auto greeting = client.Connect();
    ASSERT_NE(greeting, nullptr) << client.StatusText();
    EXPECT_EQ(greeting->GetStatus(), 0);
    EXPECT_FALSE(greeting->HasFlags(CAXRequest::kFlagError));
    EXPECT_TRUE(client.IsEnciphering());
    EXPECT_STREQ(greeting->GetWelcomeText().GetCString(), "Welcome to Ambrix Pro");
    CAXString name;
    ASSERT_TRUE(greeting->GetDatabaseList()->GetTextForId(servers_->ProjectId(), name));
    EXPECT_STREQ(name.GetCString(), "Sample");

    auto logon = client.LogOn(servers_->ProjectId(), servers_->Login(), servers_->Password());
    ASSERT_NE(logon, nullptr) << client.StatusText();
    EXPECT_EQ(logon->GetStatus(), 0) << client.StatusText();
    EXPECT_FALSE(logon->HasFlags(CAXRequest::kFlagError));
    EXPECT_EQ(client.Status(), 0u);
    EXPECT_GT(logon->GetSessionId(), 0);
    // The session's project and the user's name, for the client's title bar.
    const std::string texts = std::string(logon->m_text1.GetCString()) + "|" + logon->m_text2.GetCString();
    EXPECT_NE(texts.find("Sample"), std::string::npos) << texts;
    EXPECT_NE(texts.find(servers_->Login()), std::string::npos) << texts;
    EXPECT_NE(logon->m_payload.lookup.object, nullptr) << "a desktop client gets its lookup";

    auto list = client.List(kRecordKindDefect);
    ASSERT_NE(list, nullptr) << client.StatusText();
    EXPECT_EQ(list->GetStatus(), 0) << client.StatusText();
    EXPECT_EQ(list->m_totalCount, 3);
    ASSERT_NE(list->m_recordList.object, nullptr);
    ASSERT_EQ(list->m_recordList.object->GetRowCount(), 3);
    EXPECT_GT(list->m_recordList.object->GetColumnCount(), 0) << "the user's default defect columns";
    for (int32_t row = 1; row <= 3; ++row) EXPECT_GT(list->m_recordList.object->GetRowRecordId(row), 0);

    auto logoff = client.LogOff();
    ASSERT_NE(logoff, nullptr) << client.StatusText();
    EXPECT_EQ(logoff->GetStatus(), 0);
    EXPECT_EQ(logoff->GetSessionId(), -1);
    // Logged off, the connection's session is gone.
    auto dropped = client.Handshake();
    ASSERT_NE(dropped, nullptr);
    EXPECT_EQ(dropped->GetStatus(), 17);
    EXPECT_EQ(client.StatusText(),
              "You are not logged into the database.  Your session has been dropped by an administrator.");
}

// A defect filter passing the numbers 1 to 5, as a client sends one.
std::unique_ptr<CDefectFilter> NumbersOneToFive(const char* name) {
    auto filter = std::make_unique<CDefectFilter>();
    filter->m_name = name;
    filter->m_type = kFilterTypeDefect;
    auto* range = new CDefectIntRangeRestriction();
    range->m_fieldId = 1;
    range->m_low = 1;
    range->m_high = 5;
    auto* row = new FilterRow();
    row->m_restriction = range;
    row->m_connector = kConnectorNone;
    filter->InsertRow(1, row);
    return filter;
}

// Filters are readable from the server's start: a project with a saved filter
// row loads with it, and a request carrying a filter is read, before any
// session has built a defect list.
TEST_F(MainRoadTest, FiltersAreReadFromTheStartBeforeAnyDefectList) {
    TwoServersSetup setup;
    setup.fillProject = [](const std::string& folder) {
        CAmbrixDatabase db;
        int32_t status = 1;
        bool repair = false;
        bool ok = db.Initialize(folder.c_str(), &status, true) && db.OpenDatabaseTables(&repair);
        auto filter = NumbersOneToFive("Saved before the start");
        ok = ok && db.SaveFilterRecord(filter.get()) > 0;
        db.CloseDatabaseTables();
        db.UnitializeDatabaseTables();
        EXPECT_TRUE(ok) << "the filter is saved into the project";
        return ok;
    };
    StartServers(setup);

    auto client = LoggedOn();
    auto filters = client->List(kRecordKindDefectFilter);
    ASSERT_NE(filters, nullptr) << client->StatusText();
    EXPECT_EQ(filters->GetStatus(), 0) << client->StatusText();
    EXPECT_EQ(filters->m_totalCount, 1) << "the saved filter was loaded with the project";

    // The session, which has built no defect list, sends a filter (request
    // 118): the server reads it and answers.
    CAXRequestAdvancedFindDefects find;
    find.m_filter.object = NumbersOneToFive("Sent").release();
    auto answer = client->Ask(find);
    EXPECT_NE(answer, nullptr) << "the filter request was refused: " << client->StatusText();
}

// A start killed after it marked a table open, and before its log held any
// work, leaves the mark; the next start replaces that empty log. The next
// orderly start that finds the mark reads the table through and clears it,
// so no later start or stop sees it, and the table checker finds the folder
// sound.
TEST_F(MainRoadTest, AnOrderlyStartChecksTheTableAKilledStartLeftMarkedAndClearsTheMark) {
    TwoServersSetup setup;
    setup.fillProject = [this](const std::string& folder) {
        projectFolder_ = folder;
        return true;
    };
    StartServers(setup);
    ASSERT_EQ(servers_->StopServerWithin(120), 0) << servers_->ServerOutput();
    const std::string table = (std::filesystem::path(projectFolder_) / "CSTDEVTVAL.AXT").string();
    auto mark = [&] {
        std::ifstream f(table, std::ios::binary);
        f.seekg(14);
        return f.get();
    };
    {
        // The open flag (header byte 14) and the salt of a log no longer there.
        std::fstream f(table, std::ios::in | std::ios::out | std::ios::binary);
        ASSERT_TRUE(f.is_open());
        f.seekp(14);
        f.put(1);
        f.seekp(20);
        f.write("\x5A\xA5\x5A\xA5", 4);
    }
    ASSERT_EQ(mark(), 1);
    std::string why;
    ASSERT_TRUE(servers_->StartServerAgain(&why)) << why;
    LoggedOn()->LogOff();
    EXPECT_EQ(mark(), 0) << "the start cleared it";
    ASSERT_EQ(servers_->StopServerWithin(120), 0) << servers_->ServerOutput();
    EXPECT_EQ(mark(), 0);
}

TEST_F(MainRoadTest, WrongPasswordOrUnknownUserIsRefusedWithTheUsersTextAndTheRightOneStillWorks) {
    StartServers(TwoServersSetup{});
    TrackerClient client(servers_->ServerPort());
    ASSERT_NE(client.Connect(), nullptr);
    const struct {
        std::string login, password;
        uint8_t status;
    } cases[] = {
        {servers_->Login(), "Wrong1password", 4},
        {servers_->Login(), "", 4},
        {"nobody", servers_->Password(), 3},
        {"", servers_->Password(), 3},
    };
    for (const auto& c : cases) {
        auto refused = client.LogOn(servers_->ProjectId(), c.login, c.password);
        ASSERT_NE(refused, nullptr) << c.login;
        EXPECT_EQ(refused->GetStatus(), c.status) << c.login << "/" << c.password;
        EXPECT_TRUE(refused->HasFlags(CAXRequest::kFlagError));
        // The directory server's own text for the refusal follows the client's.
        EXPECT_EQ(
            client.StatusText().rfind(
                "The username or password you entered is not valid. Enter a valid username and password.", 0),
            0u)
            << client.StatusText();
    }
    auto logon = client.LogOn(servers_->ProjectId(), servers_->Login(), servers_->Password());
    ASSERT_NE(logon, nullptr);
    EXPECT_EQ(logon->GetStatus(), 0) << client.StatusText();
}

TEST_F(MainRoadTest, ASecondSessionsChangeReachesTheFirstAsFlagsAndItsListRefreshShowsIt) {
    TwoServersSetup setup;
    setup.otherUsers = {"asmith"};
    // Adding a global user takes directory right 1.
    setup.loginDenied = "2";
    StartServers(setup);
    auto first = LoggedOn();
    auto before = first->List(kUsers);
    ASSERT_TRUE(before && before->GetStatus() == 0) << first->StatusText();
    const int32_t usersBefore = before->m_totalCount;

    // The second session, an add-in of the same user, adds the other
    // directory user to the project.
    auto second = LoggedOn(TrackerClient::kAddIn);
    CAXRequestDSUserList globals;
    auto known = second->Ask(globals);
    auto* globalList = dynamic_cast<CAXRequestDSUserListResp*>(known.get());
    ASSERT_TRUE(globalList && globalList->m_users.object) << second->StatusText();
    int32_t globalId = -1;
    for (int32_t i = 1; i <= globalList->m_users.object->GetCount(); ++i)
        if (CNVUser* user = globalList->m_users.object->GetUser(i);
            user && user->LoginName.CompareText("asmith", true) == 0)
            globalId = user->m_recordId;
    ASSERT_GT(globalId, 0) << "the directory's user is among the project's global users";
    CAXRequestSaveAddGlobalUsers add;
    add.m_globalUserIds.AppendValue(globalId);
    auto added = second->Ask(add);
    ASSERT_TRUE(added && added->GetStatus() == 0) << second->StatusText();

    // The first session's next request carries both flags until it fetches them.
    auto keepAlive = first->Handshake();
    ASSERT_NE(keepAlive, nullptr);
    EXPECT_TRUE(keepAlive->HasFlags(CAXRequest::kFlagChangesWaiting));
    EXPECT_TRUE(keepAlive->HasFlags(CAXRequest::kFlagLookupChanged));
    CAXRequestGetChangeNotifications fetch;
    auto changes = first->Ask(fetch);
    auto* notifications = dynamic_cast<CAXRequestGetChangeNotificationsResp*>(changes.get());
    ASSERT_TRUE(notifications && notifications->m_notifications.object) << first->StatusText();
    int32_t newUser = -1;
    for (int32_t i = 1; i <= notifications->m_notifications.object->GetCount(); ++i) {
        auto* n = static_cast<CChangeNotification*>(notifications->m_notifications.object->GetItemPtrAt(i));
        if (n && n->m_recordKind == kUsers && n->m_changeType == 1) newUser = n->m_recordId;
    }
    ASSERT_GT(newUser, 0) << "an added user arrives as a notification";
    auto again = first->Handshake();
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(again->HasFlags(CAXRequest::kFlagChangesWaiting)) << "fetched notifications are gone";

    auto after = first->List(kUsers);
    ASSERT_TRUE(after && after->GetStatus() == 0 && after->m_recordList.object) << first->StatusText();
    EXPECT_EQ(after->m_totalCount, usersBefore + 1);
    bool listed = false;
    for (int32_t row = 1; row <= after->m_recordList.object->GetRowCount(); ++row)
        listed = listed || after->m_recordList.object->GetRowRecordId(row) == newUser;
    EXPECT_TRUE(listed) << "the refreshed list shows the new user";
}

// Every file below the folder, read whole, for a text that must not be there.
bool AnyFileHolds(const std::string& folder, const std::string& text) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.find(text) != std::string::npos) return true;
    }
    return false;
}

TEST_F(MainRoadTest, SetupToolMakesTheSampleProjectOnceAndPrintsItsPasswordOnce) {
    TwoServersSetup bare;
    bare.project.clear();
    bare.otherUsers = {"asmith"};
    // Every message reaches the start-up log, where the test reads it.
    bare.logToStartupLog = true;
    StartServers(bare);
    // An administrator the installation made before the tool runs.
    Administrators("asmith");
    const std::vector<std::string> tool = {AX_SETUP_TOOL, "127.0.0.1", std::to_string(servers_->ServerPort()),
                                           std::to_string(servers_->DirectoryPort())};
    std::string printed;
    ASSERT_EQ(ax::testing::RunProgram(tool, &printed), 0)
        << printed << Slurp(servers_->DataFolder() + "/Startup.log");
    const std::string intro = "with this password, shown only now:\n\n    ";
    const size_t at = printed.find(intro);
    ASSERT_NE(at, std::string::npos) << printed;
    const std::string password = printed.substr(at + intro.size(), 16);
    EXPECT_EQ(printed.substr(at + intro.size() + 16), "\n\n");
    // The tool's own log-ons are never refused: a new installation's log
    // shows no attempt that looks like an intrusion.
    EXPECT_EQ(servers_->StartupLogCount("An attempt to log into the server database"), 0)
        << servers_->StartupLog();

    // The project is offered, and its administrator logs on with that password.
    TrackerClient client(servers_->ServerPort());
    auto greeting = client.Connect();
    ASSERT_TRUE(greeting && greeting->GetStatus() == 0);
    const int32_t index = greeting->GetDatabaseList()->FindTextC("Sample");
    ASSERT_GT(index, 0);
    int32_t projectId = -1;
    ASSERT_TRUE(greeting->GetDatabaseList()->GetIdAt(index, &projectId));
    auto logon = client.LogOn(projectId, "sampleadmin", password);
    ASSERT_NE(logon, nullptr);
    EXPECT_EQ(logon->GetStatus(), 0) << client.StatusText();
    // The server made the project from nothing: each default event took its
    // tool-bar picture from beside the server program, a bitmap the clients draw.
    const CDefectWorkflow* workflow = logon->m_payload.workflow.object;
    ASSERT_NE(workflow, nullptr);
    const std::vector<std::string> pictures = {
        "AssignIcon.bmp", "EstimateIcon.bmp",   "FixIcon.bmp",   "ReleaseToTestICON.bmp", "VerifyICON.bmp",
        "RelToCustTestICON.bmp", "CustVerifyICON.bmp", "CloseICON.bmp", "ReOpenICON.bmp",
        "ReleaseNotesICON.bmp", "CommentICON.bmp"};
    ASSERT_EQ(workflow->GetEvents()->GetCount(), static_cast<int32_t>(pictures.size()));
    for (int32_t i = 1; i <= workflow->GetEvents()->GetCount(); ++i) {
        const CEventDefinition* event = workflow->GetEvents()->GetEvent(i);
        const uint8_t* info = nullptr;
        EXPECT_EQ(event->m_EventIcon.GetName().GetCString(), pictures[event->m_order - 1]) << event->m_Name.GetCString();
        ASSERT_TRUE(event->m_EventIcon.GetInfoHeader(info)) << event->m_Name.GetCString();
        int32_t size[2] = {0, 0};
        std::memcpy(size, info + 4, sizeof size);
        EXPECT_EQ(size[0], 16);
        EXPECT_EQ(size[1], 16) << "the largest picture an event takes";
    }
    auto list = client.List(kRecordKindDefect);
    ASSERT_TRUE(list && list->GetStatus() == 0) << client.StatusText();
    EXPECT_EQ(list->m_totalCount, 0);
    client.LogOff();
    // The tool added its administrator and dropped none.
    EXPECT_EQ(Administrators(), (std::vector<std::string>{"Administrator", "asmith", "sampleadmin"}));

    // Again: nothing is made and no password is shown.
    std::string second;
    ASSERT_EQ(ax::testing::RunProgram(tool, &second), 0) << second;
    EXPECT_EQ(second, "The project \"Sample\" is set up.\n");

    // Neither server wrote the password into a file, a log or a database.
    ASSERT_TRUE(servers_->Stop());
    EXPECT_FALSE(AnyFileHolds(servers_->Folder(), password));
}

}  // namespace
