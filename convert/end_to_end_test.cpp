// The converted projects served by the real programs: the rich projects are
// converted with their users merged into the directory database that
// norvane-dirserver then opens, the converted tables take the place of
// projects of ambrix-server, and a desktop client logs on as a converted user
// with the old password, lists the defects and opens them with their events.
// The rich 5.0 project goes through the conversion's steps one by one; every
// format through the conversion run, in place and into a new folder each,
// its old files written by another program with each kind of index file.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "convert/conversion_test_helpers.h"
#include "convert/converted_road_test_helpers.h"
#include "convert/converter.h"
#include "messages/ax_record_list_messages.h"
#include "model/defect.h"
#include "model/record_kinds.h"
#include "model/record_list.h"
#include "model/report.h"
#include "testing/old_project_db.h"
#include "testing/password_hashes.h"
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
    // New reports take ids of their own (the converted ones are 1 to 4):
    // adding, reading and deleting them leaves the converted reports as they were.
    const auto reportIds = [&] {
        CAXRequestGetItemToTrackList request;
        request.m_kind = kRecordKindReport;
        auto answer = client.Ask(request);
        auto* list = dynamic_cast<CAXRequestGetItemToTrackListResp*>(answer.get());
        std::set<int32_t> ids;
        for (int32_t i = 1; list != nullptr && list->m_list.object && i <= list->m_list.object->GetCount(); ++i)
            ids.insert(list->m_list.object->GetItem(i)->GetRecordId());
        return ids;
    };
    const std::set<int32_t> convertedReports = reportIds();
    ASSERT_FALSE(convertedReports.empty()) << client.StatusText();
    CDetailReport detail;
    detail.m_name = "Details since the conversion";
    CListReport listReport;
    listReport.m_name = "A list since the conversion";
    for (CReport* fresh : {static_cast<CReport*>(&detail), static_cast<CReport*>(&listReport)}) {
        CAXRequestSaveItemToTrack save;
        save.m_kind = kRecordKindReport;
        save.m_record.Point(fresh);
        auto saved = client.Ask(save);
        ASSERT_NE(saved, nullptr) << client.StatusText();
        EXPECT_EQ(saved->GetStatus(), 0) << client.StatusText();
    }
    CAXRequestDeleteRecords remove;
    remove.m_kind = kRecordKindReport;
    for (int32_t id : reportIds()) {
        if (convertedReports.count(id) != 0) continue;
        EXPECT_GT(id, 4) << "a converted report's id";
        remove.m_recordIds.AppendValue(id);
    }
    ASSERT_EQ(remove.m_recordIds.GetCount(), 2);
    auto removed = client.Ask(remove);
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(removed->GetStatus(), 0) << client.StatusText();
    EXPECT_EQ(reportIds(), convertedReports);
    EXPECT_NE(client.LogOff(), nullptr);

    // A wrong password is refused.
    TrackerClient stranger(servers.ServerPort());
    ASSERT_NE(stranger.Connect(), nullptr);
    auto refused = stranger.LogOn(servers.ProjectId(), rich.aliceLogin, "wrong-password");
    EXPECT_TRUE(refused == nullptr || refused->GetStatus() != 0);
    EXPECT_TRUE(servers.Stop());
}

// What a client sees of one converted defect: its events (by their notes)
// and the texts of its custom values.
struct ServedDefect {
    std::vector<std::string> eventNotes;
    std::multiset<std::string> customValues;
    bool operator==(const ServedDefect&) const = default;
};

ServedDefect Served(const CDefect& defect) {
    ServedDefect served;
    for (int32_t i = 1; i <= defect.GetEventCount(); ++i)
        served.eventNotes.push_back(defect.GetEventAt(i)->m_notes.GetCString());
    for (int32_t i = 1; i <= defect.m_customValues.GetCount(); ++i) {
        const CAXString& text = defect.m_customValues.GetValue(i)->m_text;
        if (!text.IsEmpty()) served.customValues.insert(text.GetCString());
    }
    return served;
}

void PrintTo(const ServedDefect& defect, std::ostream* out) {
    *out << ::testing::PrintToString(defect.eventNotes) << " " << ::testing::PrintToString(defect.customValues);
}

// Every old format, its files written by another program and its index files
// absent, empty or another program's, converts in place and into a new
// folder; the real servers serve the eight projects, and a client lists every
// defect of each and opens it with its events and custom values. The old
// files are never written: in place they are as they were when the switch
// begins (and lie so in the backup folder), out of place the whole old folder is.
TEST(ConvertedProjectRoadTest, EveryOldFormatConvertsInPlaceAndOutOfPlaceAndEveryDefectIsServedWithItsEventsAndValues) {
    TempFolder temp("ax_convert_older_road");
    const std::string serversFolder = temp.PathOf("servers");
    const std::string directoryFolder = serversFolder + "/directory/DirectoryServDb";
    fs::create_directories(serversFolder + "/directory");
    // Eight merges into the directory: cheap password hashes while they run.
    auto cheap = std::make_unique<CheapPasswordHashes>();
    struct Case {
        int32_t format;
        OldIndexFiles inPlace;
        OldIndexFiles outOfPlace;
    };
    // Each kind of index file in both modes, each format in both.
    const Case cases[] = {
        {5, OldIndexFiles::kForeign, OldIndexFiles::kAbsent},
        {4, OldIndexFiles::kEmpty, OldIndexFiles::kForeign},
        {3, OldIndexFiles::kAbsent, OldIndexFiles::kEmpty},
        {2, OldIndexFiles::kForeign, OldIndexFiles::kAbsent},
    };
    struct Converted {
        std::string project;
        std::string folder;
    };
    std::vector<Converted> converted;
    RichOldProject rich;
    CProDbConverter converter;
    CAXString directory(directoryFolder.c_str());
    for (const Case& c : cases) {
        SCOPED_TRACE(OldFormatVersionText(c.format));
        const std::string number = std::to_string(c.format);
        std::string why;
        // Folder names as users give them: blanks, quotes, "$", ";" and a leading "-".
        const std::string inPlace = temp.PathOf("-in place '" + number + "' $HOME;");
        OldProjectBuilder inPlaceBuilder(inPlace, c.format);
        inPlaceBuilder.SetIndexFiles(c.inPlace);
        rich = FillRichOldProject(inPlaceBuilder);
        ASSERT_TRUE(inPlaceBuilder.Write(&why)) << why;
        // The table files (the Attach folder stays where it is).
        auto oldFiles = FolderContents(inPlace, false);
        std::erase_if(oldFiles, [](const auto& entry) { return entry.second == "<folder>"; });
        RecordingConversionHost host;
        std::string atTheSwitch = "the switch never began";
        host.onProgress = [&](const std::string& text) {
            if (text != "Moving old database files to backup directory") return;
            // The old files as they are now; the run's own journal lies beside them.
            auto now = FolderContents(inPlace, false);
            std::erase_if(now, [&](const auto& entry) { return oldFiles.count(entry.first) == 0; });
            atTheSwitch = SnapshotDifference(oldFiles, now);
        };
        CAXString backup;
        ASSERT_TRUE(converter.PerformConversion(inPlace.c_str(), "", true, backup, directory, &host))
            << host.AllLines();
        EXPECT_EQ(atTheSwitch, "");
        EXPECT_EQ(std::string(backup.GetCString()), inPlace + "/old");
        EXPECT_EQ(SnapshotDifference(oldFiles, FolderContents(backup.GetCString())), "");
        EXPECT_FALSE(fs::exists(inPlace + "/temp"));
        EXPECT_FALSE(fs::exists(inPlace + "/CONVERSION.JNL"));
        EXPECT_TRUE(fs::is_directory(inPlace + "/StyleSheets/Trend"));
        converted.push_back({"InPlace" + number, inPlace});

        const std::string old = temp.PathOf("-old \"" + number + "\" $x;");
        const std::string fresh = temp.PathOf("new; " + number);
        OldProjectBuilder builder(old, c.format);
        builder.SetIndexFiles(c.outOfPlace);
        FillRichOldProject(builder);
        ASSERT_TRUE(builder.Write(&why)) << why;
        const auto before = FolderContents(old);
        CAXString noBackup("left over");
        RecordingConversionHost outHost;
        ASSERT_TRUE(converter.PerformConversion(old.c_str(), fresh.c_str(), false, noBackup,
                                                directory, &outHost))
            << outHost.AllLines();
        EXPECT_TRUE(noBackup.IsEmpty());
        EXPECT_EQ(SnapshotDifference(before, FolderContents(old)), "");
        converted.push_back({"OutOfPlace" + number, fresh});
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
    // Assigned, estimated, fixed, released, commented and closed; assigned,
    // released to the customer and verified by them; re-opened. The pop-up
    // value is its item's id, the date a stamp; the date that did not parse is empty.
    const std::map<int32_t, ServedDefect> expected = {
        {1,
         {{"Take this", "Two hours", "Fixed it", "In the release", "Looks good", "Closing"},
          {"2004050600:00:00", "7"}}},
        {2, {{"Unassigned", "To the customer", "Customer checked"}, {"T-77"}}},
        {4, {{"Again"}, {}}},
    };
    for (const Converted& project : converted) {
        SCOPED_TRACE(project.project);
        TrackerClient client(servers.ServerPort());
        ASSERT_NE(client.Connect(), nullptr) << client.StatusText();
        auto logon = client.LogOn(servers.ProjectIdOf(project.project), rich.bobLogin, rich.bobPassword);
        ASSERT_NE(logon, nullptr) << client.StatusText();
        ASSERT_EQ(logon->GetStatus(), 0) << client.StatusText();
        auto list = client.List(kRecordKindDefect);
        ASSERT_TRUE(list && list->GetStatus() == 0 && list->m_recordList.object != nullptr) << client.StatusText();
        std::map<int32_t, ServedDefect> served;
        for (int32_t row = 1; row <= list->m_recordList.object->GetRowCount(); ++row) {
            const int32_t id = list->m_recordList.object->GetRowRecordId(row);
            const ConvertedDefectAnswer opened = OpenConvertedDefect(client, id);
            ASSERT_NE(opened.defect, nullptr) << id << ": " << client.StatusText();
            served[id] = Served(*opened.defect);
        }
        EXPECT_EQ(served, expected);
        EXPECT_NE(client.LogOff(), nullptr);
    }
    EXPECT_TRUE(servers.Stop());
}

}  // namespace
}  // namespace ax::testing
