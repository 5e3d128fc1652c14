// The source-control server's session on both real programs: it connects
// as its own client kind, logs on with a project user whose password the
// directory server checks against its stored hash, and asks for the defects
// assigned to a user.
#include <cctype>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "foundation/protocol/ax_connection_messages.h"
#include "messages/ax_defect_messages.h"
#include "model/defect.h"
#include "model/group.h"
#include "model/scc_file.h"
#include "model/user.h"
#include "server/db/project/project_database.h"
#include "foundation/protocol/ax_message_factory.h"
#include "testing/temp_folder.h"
#include "testing/two_servers.h"

namespace {

using ax::testing::TrackerClient;
using ax::testing::TwoServers;

constexpr uint16_t kSourceControlServer = 16;

// Two defects, and a project user "viewer" (also a directory user) in a
// group without right 1 (add defects).
bool FillProject(const std::string& folder) {
    std::string why;
    if (!ax::testing::AddDefects(folder, 2, &why)) return false;
    CAmbrixDatabase db;
    int32_t status = 1;
    bool repair = false;
    if (!db.Initialize(folder.c_str(), &status, true) || !db.OpenDatabaseTables(&repair)) return false;
    CUserGroup group;
    group.Name = "Viewers";
    auto* denied = new CAdvDynamicArray();
    denied->AppendValue(1);
    group.SetDeniedRights(denied);
    const int32_t groupId = db.SaveUserGroupRecord(&group);
    CUser viewer;
    viewer.FirstName = "Vic";
    viewer.LastName = "Viewer";
    viewer.LoginName = "viewer";
    viewer.idUsrGroup = groupId;
    const bool ok = groupId > 0 && db.SaveUserRecord(&viewer, false) > 0;
    db.CloseDatabaseTables();
    db.UnitializeDatabaseTables();
    return ok;
}

class SCMServerSessionTest : public ax::testing::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        servers_ = std::make_unique<TwoServers>(
            PathOf("servers"),
            ax::testing::ServerPrograms{AX_SERVER_BINARY, AX_DIRSERVER_BINARY, AX_DIRECTORY_DTD});
        ax::testing::TwoServersSetup setup;
        setup.otherUsers = {"viewer"};
        setup.fillProject = FillProject;
        std::string why;
        ASSERT_TRUE(servers_->Start(setup, &why)) << why;
    }
    // Stops both servers and reads the project's defects with their children.
    std::unique_ptr<CDefectList> StoppedProjectDefects() {
        EXPECT_TRUE(servers_->Stop());
        const std::string folder = ProjectFolder();
        servers_.reset();
        auto defects = std::make_unique<CDefectList>();
        CAmbrixDatabase db;
        int32_t status = 1;
        bool repair = false;
        if (!db.Initialize(folder.c_str(), &status, true) || !db.OpenDatabaseTables(&repair)) return nullptr;
        db.ReadAllDefectsIntoDefectList(defects.get(), nullptr);
        db.CloseDatabaseTables();
        db.UnitializeDatabaseTables();
        return defects;
    }
    std::string ProjectFolder() {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(servers_->DataFolder()))
            if (entry.path().stem() == "DEFECTS") return entry.path().parent_path().string() + "/";
        return "";
    }
    void TearDown() override {
        if (servers_) {
            EXPECT_TRUE(servers_->Stop());
        }
        servers_.reset();
        TempFolderTest::TearDown();
    }
    // A source-control server's connection, logged on or not: the log-on's status.
    uint8_t LogOn(TrackerClient& client, int32_t databaseId, const std::string& login, const std::string& password) {
        // The log-on's answer is the plain response, which the common factory does not make.
        static const CAXMessageTableFactory factory(
            {{kAXTypeServerLogon, AXCreateRequest<CAXRequestServerLogon>, AXCreateResponse<CAXRequestResponse>}}, {});
        client.Connection().SetMessageFactory(&factory);
        auto greeting = client.Connect(kSourceControlServer);
        EXPECT_TRUE(greeting && greeting->GetStatus() == 0) << client.StatusText();
        CAXRequestServerLogon logon;
        logon.SetDatabaseId(databaseId);
        logon.SetFirstText(login.c_str());
        logon.SetSecondText(password.c_str());
        // A server's log-on passes no client gate: it is sent as it stands.
        std::unique_ptr<CAXRequestResponse> answer;
        client.Connection().SendRequest(&logon);
        client.Connection().ReceiveResponse(&logon, answer);
        if (answer && answer->GetStatus() == 0) {
            client.Connection().SetLoggedOn(true);
            client.Connection().SetSessionId(answer->GetSessionId());
        }
        return answer ? answer->GetStatus() : 255;
    }
    static std::string Swapped(std::string text) {
        for (char& c : text)
            c = std::isupper(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c))
                                                            : static_cast<char>(std::toupper(c));
        return text;
    }

    std::unique_ptr<TwoServers> servers_;
};

TEST_F(SCMServerSessionTest, LogOnChecksDatabaseUserAndPasswordHash) {
    struct Case {
        int32_t database;
        std::string login;
        std::string password;
        uint8_t status;
    };
    const int32_t project = servers_->ProjectId();
    const Case cases[] = {
        {project + 40, servers_->Login(), servers_->Password(), 1},
        {project, "nobody", servers_->Password(), 3},
        {project, "", servers_->Password(), 3},
        {project, servers_->Login(), servers_->Password() + "x", 4},
        {project, servers_->Login(), "", 4},
        // The password compares without regard to case.
        {project, servers_->Login(), Swapped(servers_->Password()), 0},
        {project, servers_->Login(), servers_->Password(), 0},
    };
    for (const Case& c : cases) {
        TrackerClient client(servers_->ServerPort());
        EXPECT_EQ(LogOn(client, c.database, c.login, c.password), c.status) << c.login << " " << c.database;
    }
}

TEST_F(SCMServerSessionTest, AssignedDefectsOfAUserWithNoneAreEmptyListsAndTheRightsByte) {
    TrackerClient client(servers_->ServerPort());
    ASSERT_EQ(LogOn(client, servers_->ProjectId(), servers_->Login(), servers_->Password()), 0);

    CAXRequestServerFetchLimitedDefectDataByAssignment fetch;
    fetch.m_userName = servers_->Login().c_str();
    auto answer = client.Ask(fetch);
    auto* defects = dynamic_cast<CAXRequestServerFetchLimitedDefectDataByAssignmentResp*>(answer.get());
    ASSERT_NE(defects, nullptr) << client.StatusText();
    EXPECT_EQ(defects->GetStatus(), 0);
    EXPECT_TRUE(defects->m_recordIds.empty());
    EXPECT_EQ(defects->m_summaries.GetCount(), 0);
    EXPECT_TRUE(defects->m_unlocked.empty());
    EXPECT_EQ(defects->m_rights, 1) << "the project's administrator holds rights 3 and 104";

    fetch.m_userName = "nobody";
    answer = client.Ask(fetch);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->GetStatus(), 6);
    EXPECT_STREQ(answer->GetText().GetCString(), "Unknown Ambrix username.");
}

TEST_F(SCMServerSessionTest, AddsDefectsForTheLoggedOnUserWithTheRightAndLinksSourceFiles) {
    TrackerClient viewer(servers_->ServerPort());
    ASSERT_EQ(LogOn(viewer, servers_->ProjectId(), "viewer", servers_->PasswordOf("viewer")), 0);
    CAXRequestServerDefectAdd refused;
    refused.AddFieldValue(AXFourCC("SUMM"), "not allowed");
    auto answer = viewer.Ask(refused);
    EXPECT_TRUE(answer == nullptr || answer->HasFlags(CAXRequest::kFlagError)) << "right 1 is missing";

    TrackerClient scm(servers_->ServerPort());
    ASSERT_EQ(LogOn(scm, servers_->ProjectId(), servers_->Login(), servers_->Password()), 0);
    CAXRequestServerDefectAdd add;
    // The request's own user id is not the one that enters the defect.
    add.m_productId = 9999;
    add.AddFieldValue(AXFourCC("DESC"), "First line\rmore text");
    answer = scm.Ask(add);
    ASSERT_NE(answer, nullptr) << scm.StatusText();
    EXPECT_FALSE(answer->HasFlags(CAXRequest::kFlagError));

    CAXRequestServerAttachSCMFileToDefectActions attach;
    auto* item = new CAttachSCMFileToDefect();
    item->m_filePath = "src/main.cpp";
    item->m_defectIds.AppendValue(1);
    item->m_version = 7;
    attach.m_references.AppendIfNotNull(item);
    answer = scm.Ask(attach);
    ASSERT_NE(answer, nullptr) << scm.StatusText();
    EXPECT_EQ(answer->GetStatus(), 0) << answer->GetText().GetCString();

    auto defects = StoppedProjectDefects();
    ASSERT_NE(defects, nullptr);
    ASSERT_EQ(defects->GetCount(), 3) << "the viewer's defect was not saved";
    const CDefect* added = nullptr;
    const CDefect* linked = nullptr;
    for (int32_t i = 1; i <= defects->GetCount(); ++i) {
        const CDefect* defect = defects->GetDefect(i);
        if (defect->m_addLocation == 9) added = defect;
        if (defect->m_recordId == 1) linked = defect;
    }
    ASSERT_NE(added, nullptr);
    EXPECT_STREQ(added->m_summary.GetCString(), "First line...");
    EXPECT_NE(added->m_enteredBy, 9999);
    EXPECT_GT(added->m_enteredBy, 0);
    ASSERT_NE(linked, nullptr);
    ASSERT_EQ(linked->GetSCCFileCount(), 1);
    EXPECT_STREQ(linked->m_sccFiles.GetFile(1)->m_fileName.GetCString(), "src/main.cpp");
    EXPECT_STREQ(linked->m_sccFiles.GetFile(1)->m_version.GetCString(), "7");
}

}  // namespace
