// The converted projects served by the real programs: the rich projects are
// converted with their users merged into the directory database that
// norvane-dirserver then opens, the converted tables take the place of
// projects of ambrix-server, and a desktop client logs on as a converted user
// with the old password, lists the defects and opens them with their events.
// The rich 5.0 project goes through the conversion's steps one by one; those
// of 4.0, 3.0e and 2.0u through the conversion run, in place and into a new
// folder each.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "convert/conversion_test_helpers.h"
#include "convert/converted_road_test_helpers.h"
#include "convert/converter.h"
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

TEST(ConvertedProjectRoadTest, ConvertedUsersLogOnWithTheirOldPasswordsAndOpenEveryConvertedDefect) {
    TempFolder temp("ax_convert_road");
    const std::string serversFolder = temp.PathOf("servers");
    // The directory server's database lies in its data folder ("directory").
    const std::string directoryFolder = serversFolder + "/directory/DirectoryServDb";
    OldProjectBuilder builder(temp.PathOf("old"));
    const RichOldProject rich = FillRichOldProject(builder);
    std::string why;
    ASSERT_TRUE(builder.Write(&why)) << why;
    fs::create_directories(serversFolder + "/directory");
    RecordingConversionHost host;
    const ConversionOutcome outcome = ConvertOldProject(temp.PathOf("old"), temp.PathOf("converted"),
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
        const ConvertedDefectAnswer opened = OpenConvertedDefect(client, id);
        const CDefect* defect = opened.defect;
        ASSERT_NE(defect, nullptr) << client.StatusText();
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

TEST(ConvertedProjectRoadTest, OlderFormatsConvertInPlaceAndOutOfPlaceAndTheServerOpensTheirDefectsWithEvents) {
    TempFolder temp("ax_convert_older_road");
    const std::string serversFolder = temp.PathOf("servers");
    const std::string directoryFolder = serversFolder + "/directory/DirectoryServDb";
    fs::create_directories(serversFolder + "/directory");
    // Six merges into the directory: cheap password hashes while they run.
    struct CheapHashes {
        CheapHashes() { SetPasswordHashIterations(1000); }
        ~CheapHashes() { SetPasswordHashIterations(60000); }
    };
    auto cheap = std::make_unique<CheapHashes>();
    struct Converted {
        std::string project;
        std::string folder;
    };
    std::vector<Converted> converted;
    RichOldProject rich;
    for (int32_t format : {4, 3, 2}) {
        SCOPED_TRACE(OldFormatVersionText(format));
        const std::string number = std::to_string(format);
        std::string why;
        // In place: the new database takes the old one's place, whose table
        // files lie in the backup folder as they were.
        const std::string inPlace = temp.PathOf("inplace" + number);
        OldProjectBuilder inPlaceBuilder(inPlace, format);
        rich = FillRichOldProject(inPlaceBuilder);
        ASSERT_TRUE(inPlaceBuilder.Write(&why)) << why;
        // The table files (the Attach folder stays where it is).
        auto oldFiles = FolderContents(inPlace, false);
        std::erase_if(oldFiles, [](const auto& entry) { return entry.second == "<folder>"; });
        CProDbConverter converter;
        RecordingConversionHost host;
        CAXString backup;
        CAXString directory(directoryFolder.c_str());
        ASSERT_TRUE(converter.PerformConversion(inPlace.c_str(), "", true, backup, directory, &host))
            << host.AllLines();
        EXPECT_EQ(std::string(backup.GetCString()), inPlace + "/old");
        EXPECT_EQ(SnapshotDifference(oldFiles, FolderContents(backup.GetCString())), "");
        EXPECT_FALSE(fs::exists(inPlace + "/temp"));
        EXPECT_FALSE(fs::exists(inPlace + "/CONVERSION.JNL"));
        EXPECT_TRUE(fs::is_directory(inPlace + "/StyleSheets/Trend"));
        converted.push_back({"InPlace" + number, inPlace});

        // Into a new folder: the old one is only read.
        const std::string old = temp.PathOf("old" + number);
        OldProjectBuilder builder(old, format);
        FillRichOldProject(builder);
        ASSERT_TRUE(builder.Write(&why)) << why;
        const auto before = FolderContents(old);
        CAXString noBackup("left over");
        ASSERT_TRUE(converter.PerformConversion(old.c_str(), temp.PathOf("new" + number).c_str(), false, noBackup,
                                                directory, &host))
            << host.AllLines();
        EXPECT_TRUE(noBackup.IsEmpty());
        EXPECT_EQ(SnapshotDifference(before, FolderContents(old)), "");
        converted.push_back({"OutOfPlace" + number, temp.PathOf("new" + number)});
    }
    cheap.reset();

    TwoServers servers(serversFolder, ServerPrograms{AX_SERVER_BINARY, AX_DIRSERVER_BINARY, AX_DIRECTORY_DTD});
    TwoServersSetup setup;
    setup.project = converted.front().project;
    for (size_t i = 1; i < converted.size(); ++i) setup.moreProjects.push_back(converted[i].project);
    setup.fillProject = [&](const std::string& projectFolder) {
        const std::string name = fs::path(projectFolder).parent_path().filename().string();
        for (const Converted& project : converted)
            if (project.project == name) return ReplaceProjectTables(project.folder, projectFolder);
        return false;
    };
    std::string why;
    ASSERT_TRUE(servers.Start(setup, &why)) << why;
    for (const Converted& project : converted) {
        SCOPED_TRACE(project.project);
        TrackerClient client(servers.ServerPort());
        ASSERT_NE(client.Connect(), nullptr) << client.StatusText();
        auto logon = client.LogOn(servers.ProjectIdOf(project.project), rich.bobLogin, rich.bobPassword);
        ASSERT_NE(logon, nullptr) << client.StatusText();
        ASSERT_EQ(logon->GetStatus(), 0) << client.StatusText();
        auto list = client.List(kRecordKindDefect);
        ASSERT_TRUE(list && list->GetStatus() == 0 && list->m_recordList.object != nullptr) << client.StatusText();
        EXPECT_EQ(list->m_recordList.object->GetRowCount(), static_cast<int32_t>(rich.defectIds.size()));
        const ConvertedDefectAnswer opened = OpenConvertedDefect(client, 1);
        const CDefect* defect = opened.defect;
        ASSERT_NE(defect, nullptr) << client.StatusText();
        EXPECT_STREQ(defect->m_summary.GetCString(), "Crash when saving");
        // Assigned, estimated, fixed, released, commented and closed.
        ASSERT_EQ(defect->GetEventCount(), 6);
        EXPECT_STREQ(defect->GetEventAt(3)->m_notes.GetCString(), "Fixed it");
        EXPECT_STREQ(defect->GetEventAt(6)->m_notes.GetCString(), "Closing");
        EXPECT_EQ(defect->GetReportedByCount(), 1);
        EXPECT_NE(client.LogOff(), nullptr);
    }
    EXPECT_TRUE(servers.Stop());
}

}  // namespace
}  // namespace ax::testing
