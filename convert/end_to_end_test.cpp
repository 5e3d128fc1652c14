// The converted project served by the real programs: the rich 5.0 project is
// converted with its users merged into the directory database that
// norvane-dirserver then opens, the converted tables take the place of a
// project of ambrix-server, and a desktop client logs on as a converted user
// with the old password, lists the defects and opens each of them.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "convert/conversion_test_helpers.h"
#include "messages/ax_record_list_messages.h"
#include "messages/directory/ds_password.h"
#include "model/defect.h"
#include "model/record_kinds.h"
#include "model/record_list.h"
#include "testing/old_project_db.h"
#include "testing/temp_folder.h"
#include "testing/two_servers.h"

namespace ax::testing {
namespace {

namespace fs = std::filesystem;

// The project folder made by the server database gets the converted tables
// and attachment files in place of its own (its transaction logs go too).
bool ReplaceProjectTables(const std::string& converted, const std::string& project) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(project, error))
        if (entry.is_regular_file()) fs::remove(entry.path(), error);
    fs::remove_all(fs::path(project) / "Log", error);
    for (const auto& entry : fs::directory_iterator(converted, error)) {
        if (!entry.is_regular_file()) continue;
        fs::copy_file(entry.path(), fs::path(project) / entry.path().filename(),
                      fs::copy_options::overwrite_existing, error);
        if (error) return false;
    }
    fs::create_directories(fs::path(project) / "Attach", error);
    for (const auto& entry : fs::directory_iterator(fs::path(converted) / "Attach", error))
        fs::copy_file(entry.path(), fs::path(project) / "Attach" / entry.path().filename(),
                      fs::copy_options::overwrite_existing, error);
    return !error;
}

TEST(ConvertedProjectRoadTest, ConvertedUsersLogOnWithTheirOldPasswordsAndOpenEveryConvertedDefect) {
    TempFolder temp("ax_convert_road");
    const std::string serversFolder = temp.PathOf("servers");
    // The directory server's database lies in its data folder ("directory").
    const std::string directoryFolder = serversFolder + "/directory/DirectoryServDb";
    OldProjectBuilder builder(temp.PathOf("old"));
    const RichOldProject rich = FillRichVersion50(builder);
    std::string why;
    ASSERT_TRUE(builder.Write(&why)) << why;
    fs::create_directories(serversFolder + "/directory");
    RecordingConversionHost host;
    const ConversionOutcome outcome = ConvertVersion50(temp.PathOf("old"), temp.PathOf("converted"),
                                                       directoryFolder, host);
    ASSERT_TRUE(outcome.converted && outcome.attachments) << host.AllLines();

    TwoServers servers(serversFolder, ServerPrograms{AX_SERVER_BINARY, AX_DIRSERVER_BINARY, AX_DIRECTORY_DTD});
    TwoServersSetup setup;
    setup.project = "Converted";
    setup.fillProject = [&](const std::string& projectFolder) {
        return ReplaceProjectTables(temp.PathOf("converted"), projectFolder);
    };
    ASSERT_TRUE(servers.Start(setup, &why)) << why;

    {
        // The login in another letter case names the converted user too.
        TrackerClient alice(servers.ServerPort());
        ASSERT_NE(alice.Connect(), nullptr) << alice.StatusText();
        auto logon = alice.LogOn(servers.ProjectId(), "ALICE", rich.alicePassword);
        ASSERT_NE(logon, nullptr) << alice.StatusText();
        EXPECT_EQ(logon->GetStatus(), 0) << alice.StatusText();
        EXPECT_NE(alice.LogOff(), nullptr);
    }
    // Bob's list window has no filter of the old project (alice's does), so he sees every defect.
    TrackerClient client(servers.ServerPort());
    ASSERT_NE(client.Connect(), nullptr) << client.StatusText();
    auto logon = client.LogOn(servers.ProjectId(), rich.bobLogin, rich.bobPassword);
    ASSERT_NE(logon, nullptr) << client.StatusText();
    ASSERT_EQ(logon->GetStatus(), 0) << client.StatusText();

    auto list = client.List(kRecordKindDefect);
    ASSERT_TRUE(list && list->GetStatus() == 0) << client.StatusText();
    ASSERT_NE(list->m_recordList.object, nullptr);
    std::set<int32_t> listed;
    for (int32_t row = 1; row <= list->m_recordList.object->GetRowCount(); ++row)
        listed.insert(list->m_recordList.object->GetRowRecordId(row));
    EXPECT_EQ(listed, std::set<int32_t>(rich.defectIds.begin(), rich.defectIds.end()));

    for (int32_t id : rich.defectIds) {
        SCOPED_TRACE(id);
        CAXRequestGetItemToTrack request;
        request.m_kind = kRecordKindDefect;
        request.m_recordId = id;
        auto answer = client.Ask(request);
        auto* opened = dynamic_cast<CAXRequestGetItemToTrackResp*>(answer.get());
        ASSERT_NE(opened, nullptr) << client.StatusText();
        ASSERT_EQ(opened->GetStatus(), 0) << client.StatusText();
        auto* defect = dynamic_cast<CDefect*>(opened->m_record.object);
        ASSERT_NE(defect, nullptr);
        EXPECT_EQ(defect->m_recordId, id);
        if (id == 1) {
            EXPECT_STREQ(defect->m_summary.GetCString(), "Crash when saving");
            EXPECT_EQ(defect->GetEventCount(), 6);
            EXPECT_EQ(defect->GetReportedByCount(), 1);
        }
    }
    EXPECT_NE(client.LogOff(), nullptr);

    // A wrong password is refused.
    TrackerClient stranger(servers.ServerPort());
    ASSERT_NE(stranger.Connect(), nullptr);
    auto refused = stranger.LogOn(servers.ProjectId(), rich.aliceLogin, "wrong-password");
    EXPECT_TRUE(refused == nullptr || refused->GetStatus() != 0);
    EXPECT_TRUE(servers.Stop());
}

}  // namespace
}  // namespace ax::testing
