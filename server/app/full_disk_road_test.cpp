// Both real programs (norvane-dirserver and ambrix-server on 127.0.0.1) with
// the product server's data folder on a small real file system (a tmpfs in a
// child's own mount namespace) that becomes full while the server runs: each
// request the disk refuses tells its user that the disk is full, an orderly
// stop names every table it could not write on the console and in
// Startup.log and ends with a failure status, and the next start says why it
// repaired them and loses nothing that was acknowledged. One run of the
// servers serves every test of the suite.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "messages/ax_attachment_messages.h"
#include "messages/ax_defect_messages.h"
#include "messages/ax_import_export_messages.h"
#include "messages/ax_people_messages.h"
#include "messages/ax_record_list_messages.h"
#include "model/defect.h"
#include "model/filter.h"
#include "model/record_kinds.h"
#include "model/reported_by.h"
#include "model/user.h"
#include "server/app/both_servers_test_helpers.h"
#include "server/db/project/project_database.h"
#include "testing/env.h"
#include "testing/folder_snapshot.h"
#include "testing/run_program.h"
#include "testing/small_file_system.h"
#include "testing/temp_folder.h"
#include "testing/two_servers.h"

namespace {

namespace fs = std::filesystem;
using ax::testing::TrackerClient;
using ax::testing::TwoServers;
using ax::testing::TwoServersSetup;
using both_servers::Str;

constexpr const char* kChangeNotStored =
    "The server could not store the change: its disk is full. The server's log names the cause.";
constexpr const char* kUploadNotStored =
    "The server could not store the uploaded file: its disk is full. The server's log names the cause.";
constexpr int kLeavers = 8;
constexpr int kFilters = 16;

// What the run on the small file system saw, by name, carried back to the
// test as text.
class FullDiskFindings {
public:
    void Set(const std::string& key, const std::string& value) { values_[key] = value; }
    std::string Get(const std::string& key) const {
        const auto found = values_.find(key);
        return found != values_.end() ? found->second : std::string();
    }
    std::string Text() const {
        std::string out;
        for (const auto& [key, value] : values_) out += key + '\x1F' + value + '\x1E';
        return out;
    }
    static FullDiskFindings Of(const std::string& text) {
        FullDiskFindings out;
        std::istringstream in(text);
        for (std::string record; std::getline(in, record, '\x1E');) {
            const size_t split = record.find('\x1F');
            if (split != std::string::npos) out.values_[record.substr(0, split)] = record.substr(split + 1);
        }
        return out;
    }
    // Everything, for a failure's message.
    std::string All() const {
        std::string out;
        for (const auto& [key, value] : values_) out += "== " + key + ": " + value + "\n";
        return out;
    }

private:
    std::map<std::string, std::string> values_;
};

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The project the disk fills under: four defects, users to delete and shared filters.
bool FillFullDiskProject(const std::string& folder) {
    std::vector<std::string> leavers;
    for (int i = 1; i <= kLeavers; ++i) leavers.push_back("leaver" + std::to_string(i));
    std::string why;
    if (!ax::testing::AddDefects(folder, 4, &why) || !ax::testing::AddProjectUsers(folder, leavers, 0, &why))
        return false;
    CAmbrixDatabase db;
    int32_t status = 1;
    bool repair = false;
    if (!db.Initialize(folder.c_str(), &status, true) || !db.OpenDatabaseTables(&repair)) return false;
    bool ok = true;
    for (int i = 1; ok && i <= kFilters; ++i) {
        CDefectFilter filter;
        filter.m_name.Assign(("Filter to delete " + std::to_string(i)).c_str());
        filter.m_owner = 1;
        filter.m_accessStatus = 1;
        ok = db.SaveFilterRecord(&filter) > 0;
    }
    db.CloseDatabaseTables();
    db.UnitializeDatabaseTables();
    return ok;
}

// The record ids of a list, in the list's order.
std::vector<int32_t> ListIds(TrackerClient& client, int32_t kind) {
    std::vector<int32_t> ids;
    auto list = client.List(kind);
    const CAXRecordList* records = list ? list->m_recordList.object : nullptr;
    for (int32_t row = 1; records != nullptr && row <= records->GetRowCount(); ++row)
        ids.push_back(records->GetRowRecordId(row));
    return ids;
}

std::string Joined(const std::vector<int32_t>& ids) {
    std::vector<int32_t> sorted = ids;
    std::sort(sorted.begin(), sorted.end());
    std::string out;
    for (int32_t id : sorted) out += (out.empty() ? "" : " ") + std::to_string(id);
    return out;
}

class FullDiskRoadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        temp_ = new ax::testing::TempFolder("ax_full_disk");
        const std::string folder = temp_->PathOf("servers");
        const std::string back = temp_->PathOf("disk");
        fs::create_directories(folder);
        // The product server's data folder lies on the small file system.
        fs::create_directory_symlink(back + ".mount", folder + "/data");
        const ax::testing::SmallFileSystemRun run = ax::testing::RunOnSmallFileSystem(
            "", 64u << 20, back, [&](const std::string& mounted) { return RunServers(folder, mounted); });
        skipped_ = new std::string(run.ran ? "" : "no small file system here: " + run.skipped);
        found_ = new FullDiskFindings(FullDiskFindings::Of(run.output));
    }
    static void TearDownTestSuite() {
        delete found_;
        delete skipped_;
        delete temp_;
        found_ = nullptr;
        skipped_ = nullptr;
        temp_ = nullptr;
    }
    void SetUp() override {
        if (!skipped_->empty()) GTEST_SKIP() << *skipped_;
        ASSERT_EQ(found_->Get("failed"), "") << found_->All();
    }

    static void Record(FullDiskFindings& found, const std::string& name,
                       const std::unique_ptr<CAXRequestResponse>& answer) {
        found.Set(name, answer ? std::to_string(answer->GetStatus()) + " " + Str(answer->GetText()) : "none");
    }
    static std::unique_ptr<CAXRequestResponse> SaveDefect(TrackerClient& client, int32_t type,
                                                          const std::string& summary, size_t description) {
        CDefect defect;
        defect.m_summary.Assign(summary.c_str());
        defect.m_enteredBy = 1;
        defect.m_dateEntered.SetToday();
        defect.m_type = type;
        defect.m_addLocation = 1;
        auto* reported = new CReportedByRecord();
        reported->m_foundBy = 1;
        reported->m_dateFound.SetToday();
        reported->m_description.Assign(std::string(description, 'f').c_str());
        defect.AddReportedBy(reported, true);
        defect.SyncFirstReportedBy();
        CAXRequestSaveItemToTrack request;
        request.m_kind = kRecordKindDefect;
        request.m_record.Point(&defect);
        return client.Ask(request);
    }
    // Saves defects summarised "prefix N", ever smaller, each size until the
    // disk refuses one (that answer under "refusal N bytes"): how many were
    // acknowledged.
    static int SaveUntilRefused(TrackerClient& client, int32_t type, const std::string& prefix,
                                const std::string& refusal, FullDiskFindings& found) {
        int acknowledged = 0;
        for (size_t size : {size_t(256) << 10, size_t(16) << 10, size_t(1) << 10, size_t(1)}) {
            for (int i = 0; i < 400; ++i) {
                auto answer = SaveDefect(client, type, prefix + std::to_string(acknowledged), size);
                if (answer && answer->GetStatus() == 0) {
                    ++acknowledged;
                    continue;
                }
                Record(found, refusal + std::to_string(size) + " bytes", answer);
                break;
            }
        }
        return acknowledged;
    }
    // How many defects of the project are summarised "prefix ...".
    static int CountSaved(TrackerClient& client, const std::string& prefix) {
        int saved = 0;
        for (int32_t id : ListIds(client, kRecordKindDefect)) {
            auto defect = both_servers::FetchRecord<CDefect>(client, kRecordKindDefect, id, false);
            if (defect && Str(defect->m_summary).rfind(prefix, 0) == 0) ++saved;
        }
        return saved;
    }
    static std::unique_ptr<CAXRequestResponse> Delete(TrackerClient& client, int32_t kind, int32_t id) {
        CAXRequestDeleteRecords remove;
        remove.m_kind = kind;
        remove.m_recordIds.AppendValue(id);
        return client.Ask(remove);
    }
    // Deletes the records one by one until the disk refuses one: that answer.
    static void DeleteUntilRefused(TrackerClient& client, int32_t kind, const std::vector<int32_t>& ids,
                                   FullDiskFindings& found, const std::string& name) {
        for (int32_t id : ids) {
            auto answer = Delete(client, kind, id);
            if (answer && answer->GetStatus() == 0) continue;
            Record(found, name, answer);
            found.Set(name + " id", std::to_string(id));
            return;
        }
        found.Set(name, "every delete was acknowledged");
    }
    // The uploaded file as request 53 (an archive file) or 103 (a bug
    // reporter's file) sends it; compressed when the request allows it.
    static std::unique_ptr<CAXRequestResponse> Upload(TrackerClient& client, const std::string& path,
                                                      bool reporter, bool compressed) {
        std::unique_ptr<CAXRequestFileTransfer> upload;
        if (reporter)
            upload = std::make_unique<CAXRequestImportFennickFile>();
        else
            upload = std::make_unique<CAXRequestArchiveFile>();
        upload->SetFileName(("C:\\logs\\" + fs::path(path).filename().string()).c_str());
        upload->SetLocalPath(path.c_str());
        upload->SetDoNotCompress(!compressed);
        if (compressed) upload->AddFlags(CAXRequest::kFlagCompressAllowed);
        return client.Ask(*upload);
    }

    // Runs in the child that owns the small file system mounted under the
    // product server's data folder; what it saw goes back as text.
    static std::string RunServers(const std::string& folder, const std::string& mounted) {
        FullDiskFindings found;
        // What the test's helpers keep for later stays in the test's folder.
        const std::string scratch = temp_->PathOf("child-tmp");
        fs::create_directories(scratch);
        ax::testing::ScopedEnv tmp("TMPDIR", scratch.c_str());
        TwoServers servers(
            folder, ax::testing::ServerPrograms{AX_SERVER_BINARY, AX_DIRSERVER_BINARY, AX_DIRECTORY_DTD});
        TwoServersSetup setup;
        setup.serverErrorsInOutput = true;
        setup.fillProject = [](const std::string& project) { return FillFullDiskProject(project); };
        std::string why;
        if (!servers.Start(setup, &why)) {
            found.Set("failed", "start: " + why);
            return found.Text();
        }
        const std::string data = servers.DataFolder() + "/";
        const std::string project = data + "AXServDb/AXDbs/Sample/";
        auto client = std::make_unique<TrackerClient>(servers.ServerPort());
        auto logon = client->Connect()
                         ? client->LogOn(servers.ProjectId(), servers.Login(), servers.Password())
                         : nullptr;
        if (!logon || logon->GetStatus() != 0) {
            found.Set("failed", "log-on: " + client->StatusText());
            return found.Text();
        }
        // Starts the server again (its start-up log under logKey) and logs a
        // new client on; false, with the reason under "failed", when the
        // server does not start.
        auto restart = [&](const std::string& step, const std::string& logKey) {
            std::string reason;
            if (!servers.RestartServer(&reason)) {
                found.Set("failed", step + ": " + reason + "\n" + ReadWhole(data + "Startup.log"));
                return false;
            }
            found.Set(logKey, ReadWhole(data + "Startup.log"));
            client = std::make_unique<TrackerClient>(servers.ServerPort());
            logon = client->Connect()
                        ? client->LogOn(servers.ProjectId(), servers.Login(), servers.Password())
                        : nullptr;
            return true;
        };
        const std::vector<int32_t> defects = ListIds(*client, kRecordKindDefect);
        std::vector<int32_t> users = ListIds(*client, kRecordKindUser);
        std::sort(users.begin(), users.end());
        const std::vector<int32_t> leavers(users.end() - std::min<size_t>(users.size(), kLeavers),
                                           users.end());
        const std::vector<int32_t> filters = ListIds(*client, kRecordKindDefectFilter);
        const auto first = defects.empty() ? nullptr
                                           : both_servers::FetchRecord<CDefect>(*client, kRecordKindDefect,
                                                                                defects[0], false);
        if (defects.size() != 4 || leavers.size() != size_t(kLeavers) || filters.size() != size_t(kFilters) ||
            !first) {
            found.Set("failed", "the project's records are not there");
            return found.Text();
        }
        found.Set("defects before", Joined(defects));
        found.Set("users before", Joined(users));
        found.Set("filters before", Joined(filters));

        // Room for the few kilobytes of a compressed upload's codes, not for the file they unpack to.
        const std::string big = temp_->Put("big upload.log", std::string(3u << 20, 'u'));
        ax::testing::LeaveFreeOnSmallFileSystem(mounted, 256u << 10);
        Record(found, "upload compressed", Upload(*client, big, false, true));

        // The disk becomes full; saves go on until even a small one finds no
        // room left in the transaction log either. Each acknowledged one must
        // survive.
        if (!ax::testing::LeaveFreeOnSmallFileSystem(mounted, 0)) found.Set("failed", "cannot fill the disk");
        found.Set("acknowledged saves",
                  std::to_string(SaveUntilRefused(*client, first->m_type, "Filling ", "save of ", found)));

        DeleteUntilRefused(*client, kRecordKindDefectFilter, filters, found, "filter delete");
        DeleteUntilRefused(*client, kRecordKindUser, leavers, found, "user delete");
        CAXRequestMergeDefects merge;
        merge.m_ids.AppendValue(defects[0]);
        merge.m_ids.AppendValue(defects[1]);
        Record(found, "merge", client->Ask(merge));
        CAXRequestRenumberDefects renumber;
        renumber.m_firstNumber = 900;
        renumber.m_defectIds.AppendValue(defects[2]);
        Record(found, "renumber", client->Ask(renumber));
        Record(found, "defect delete", Delete(*client, kRecordKindDefect, defects[3]));
        const std::string small = temp_->Put("small upload.log", "ten bytes.");
        Record(found, "upload small", Upload(*client, small, false, false));
        found.Set("upload small as the user reads it", client->StatusText());
        Record(found, "upload large", Upload(*client, big, false, false));
        Record(found, "upload of a bug reporter's file", Upload(*client, big, true, false));
        client.reset();

        // An orderly stop on the full disk.
        found.Set("stop status", std::to_string(servers.StopServerWithin(120)));
        found.Set("stop output", servers.ServerOutput());
        found.Set("stop startup log", ReadWhole(data + "Startup.log"));
        found.Set("marked project tables", ax::testing::MarkedTablesIn(project));
        found.Set("marked server tables", ax::testing::MarkedTablesIn(data + "AXServDb"));

        // Room again: the next start repairs what the stop left, and has
        // everything that was acknowledged.
        ax::testing::LeaveFreeOnSmallFileSystem(mounted, 64u << 20);
        if (!restart("restart", "restart startup log")) return found.Text();
        found.Set("restart log-on", logon ? std::to_string(logon->GetStatus()) : "none");
        std::vector<int32_t> kept;
        int filling = 0;
        for (int32_t id : ListIds(*client, kRecordKindDefect)) {
            auto defect = both_servers::FetchRecord<CDefect>(*client, kRecordKindDefect, id, false);
            if (defect && Str(defect->m_summary).rfind("Filling ", 0) == 0)
                ++filling;
            else
                kept.push_back(id);
            if (defect && id == defects[2])
                found.Set("renumbered defect's number", std::to_string(defect->m_number));
        }
        found.Set("defects after", Joined(kept));
        found.Set("acknowledged saves after", std::to_string(filling));
        found.Set("users after", Joined(ListIds(*client, kRecordKindUser)));
        found.Set("filters after", Joined(ListIds(*client, kRecordKindDefectFilter)));

        // Full once more, and room again before the stop: the saves go on,
        // and the stop writes what the full disk kept out of the files.
        ax::testing::LeaveFreeOnSmallFileSystem(mounted, 0);
        int again = SaveUntilRefused(*client, first->m_type, "Again ", "again: save of ", found);
        ax::testing::LeaveFreeOnSmallFileSystem(mounted, 64u << 20);
        auto saved = SaveDefect(*client, first->m_type, "Again " + std::to_string(again), 1u << 10);
        Record(found, "again: save with room", saved);
        if (saved && saved->GetStatus() == 0) ++again;
        found.Set("again: acknowledged saves", std::to_string(again));
        client.reset();
        const size_t output = servers.ServerOutput().size();
        found.Set("again: stop status", std::to_string(servers.StopServerWithin(120)));
        found.Set("again: stop output", servers.ServerOutput().substr(output));
        found.Set("again: stop startup log", ReadWhole(data + "Startup.log"));
        found.Set("again: marked",
                  ax::testing::MarkedTablesIn(project) + ax::testing::MarkedTablesIn(data + "AXServDb"));
        std::string checked, checkErrors;
        found.Set("again: check status", std::to_string(ax::testing::RunProgram(
                                             {AX_AXTDUMP_BINARY, "--check", data}, &checked, &checkErrors)));
        found.Set("again: check", checked + checkErrors);
        if (!restart("second restart", "again: restart startup log")) return found.Text();
        found.Set("again: acknowledged saves after",
                  logon && logon->GetStatus() == 0 ? std::to_string(CountSaved(*client, "Again ")) : "none");
        client.reset();
        found.Set("restart stop status", std::to_string(servers.StopServerWithin(120)));
        found.Set("marked after the restart", ax::testing::MarkedTablesIn(project) + ax::testing::MarkedTablesIn(data + "AXServDb"));
        return found.Text();
    }

    static ax::testing::TempFolder* temp_;
    static std::string* skipped_;
    static FullDiskFindings* found_;
};

ax::testing::TempFolder* FullDiskRoadTest::temp_ = nullptr;
std::string* FullDiskRoadTest::skipped_ = nullptr;
FullDiskFindings* FullDiskRoadTest::found_ = nullptr;

// Every request the full disk refused, by its road, answers that the disk is
// full, and what it would have changed is as before once the server starts again.
TEST_F(FullDiskRoadTest, EveryRequestTheDiskRefusesSaysTheDiskIsFull) {
    const std::string change = std::string("12 ") + kChangeNotStored;
    const std::string upload = std::string("12 ") + kUploadNotStored;
    const std::map<std::string, std::string> expected = {
        {"save of 1 bytes", change},   {"filter delete", change},
        {"user delete", change},       {"merge", change},
        {"renumber", change},          {"defect delete", change},
        {"upload small", upload},      {"upload large", upload},
        {"upload compressed", upload}, {"upload of a bug reporter's file", upload},
    };
    for (const auto& [road, answer] : expected) EXPECT_EQ(found_->Get(road), answer) << road;
    EXPECT_NE(found_->Get("upload small as the user reads it").find(kUploadNotStored), std::string::npos)
        << found_->Get("upload small as the user reads it");

    EXPECT_EQ(found_->Get("restart log-on"), "0");
    EXPECT_EQ(found_->Get("defects after"), found_->Get("defects before")) << "nothing merged or deleted";
    EXPECT_NE(found_->Get("renumbered defect's number"), "900");
    // The one refused delete of each kind left its record; the ones before it are gone.
    for (const char* kind : {"user", "filter"}) {
        const std::string after = " " + found_->Get(std::string(kind) + "s after") + " ";
        EXPECT_NE(after.find(" " + found_->Get(std::string(kind) + " delete id") + " "), std::string::npos)
            << kind;
    }
}

TEST_F(FullDiskRoadTest, NothingAcknowledgedOnTheFullDiskIsLost) {
    EXPECT_GT(std::stoi(found_->Get("acknowledged saves")), 0)
        << "some saves went into the transaction log's room";
    EXPECT_EQ(found_->Get("acknowledged saves after"), found_->Get("acknowledged saves"));
}

// The stop names each table it left for the repair where an administrator
// reads it at once, and its status says it did not end well.
TEST_F(FullDiskRoadTest, TheStopNamesEveryTableItCouldNotWriteOnTheConsoleAndInTheStartupLog) {
    EXPECT_EQ(found_->Get("stop status"), "6");
    const std::string output = found_->Get("stop output");
    const std::string log = found_->Get("stop startup log");
    for (const auto& [database, marked] :
         {std::pair{std::string("the project Sample"), found_->Get("marked project tables")},
          std::pair{std::string("the server database"), found_->Get("marked server tables")}}) {
        ASSERT_NE(marked, "") << database << " has tables the stop could not write";
        const std::string said =
            "Ambrix Pro Server stopped without writing these tables of " + database +
            " to the disk because the disk is full: " + marked +
            ". Their committed changes are kept in the transaction log, from which the next "
            "start repairs them once the disk has room again.";
        EXPECT_NE(output.find(said + "\n"), std::string::npos) << output;
        EXPECT_NE(log.find("<Severe>   " + said + "\n"), std::string::npos) << log;
    }
}

// Once the disk has room again, the stop writes the tables the full disk
// kept out of the files (from the transaction log, as the next start would)
// and stops in order: nothing is left for a repair, the folder check passes
// it, and every save acknowledged on the full disk is there.
TEST_F(FullDiskRoadTest, AStopAfterTheDiskHasRoomAgainWritesEveryTableAndLeavesNothingToRepair) {
    EXPECT_EQ(found_->Get("again: save of 1 bytes"), std::string("12 ") + kChangeNotStored);
    EXPECT_EQ(found_->Get("again: save with room").substr(0, 2), "0 ")
        << found_->Get("again: save with room");
    EXPECT_EQ(found_->Get("again: stop status"), "0") << found_->Get("again: stop output");
    const std::string stop = found_->Get("again: stop output");
    EXPECT_EQ(stop.find("stopped without writing"), std::string::npos) << stop;
    // It says what it did, on the console and in the start-up log.
    const std::string wrote =
        "It wrote them from the transaction log before it stopped; the next start has no "
        "repair of them to do.";
    EXPECT_NE(stop.find("Ambrix Pro Server could not write these tables of the project "), std::string::npos)
        << stop;
    EXPECT_NE(stop.find(" to the disk when it closed them because the disk was full: "), std::string::npos)
        << stop;
    EXPECT_NE(stop.find(wrote), std::string::npos) << stop;
    EXPECT_NE(found_->Get("again: stop startup log").find(wrote), std::string::npos)
        << found_->Get("again: stop startup log");
    EXPECT_EQ(found_->Get("again: marked"), "");
    EXPECT_EQ(found_->Get("again: check status"), "0") << found_->Get("again: check");
    EXPECT_NE(found_->Get("again: stop startup log").find("Ambrix Pro server has shut down in order."),
              std::string::npos)
        << found_->Get("again: stop startup log");
    const std::string log = found_->Get("again: restart startup log");
    EXPECT_EQ(log.find("recovered"), std::string::npos) << log;
    EXPECT_GT(std::stoi(found_->Get("again: acknowledged saves")), 1);
    EXPECT_EQ(found_->Get("again: acknowledged saves after"), found_->Get("again: acknowledged saves"));
}

TEST_F(FullDiskRoadTest, TheNextStartSaysWhyItRepairedTheTablesTheStopCouldNotWrite) {
    const std::string log = found_->Get("restart startup log");
    EXPECT_EQ(log.find("ungraceful shutdown"), std::string::npos) << log;
    for (const char* marked : {"marked project tables", "marked server tables"})
        EXPECT_NE(
            log.find(
                "Database file was successfully recovered.  The last close of the database could not write "
                "these tables to the disk because the disk was full; they were repaired from the "
                "transaction log: " +
                found_->Get(marked) + ".\n"),
            std::string::npos)
            << log;
    EXPECT_EQ(found_->Get("marked after the restart"), "");
    EXPECT_EQ(found_->Get("restart stop status"), "0");
}

}  // namespace
