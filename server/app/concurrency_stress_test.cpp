// Both servers under writers and log-ons at once, for a fixed number of
// rounds (AX_STRESS_ROUNDS, 2 unless given): new defects, event saves, bulk
// changes, text-import lines, merges, renumbers, record deletes, user saves,
// To Do items, reports from the public bug page (whose connection takes the
// project's id and cache while notices go out to every session) and
// log-on/log-off loops, each on a thread and a session of its own. Made to be
// run under ThreadSanitizer (make tsan), where the servers' own reports are
// what counts; in any build it proves that every kind of request still goes
// through beside the others, that no two defects ever share a number, and
// that the servers stop in order with sound tables.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foundation/protocol/ax_connection_messages.h"
#include "messages/ax_config_messages.h"
#include "messages/ax_defect_messages.h"
#include "messages/ax_import_export_messages.h"
#include "messages/ax_message_fields.h"
#include "messages/ax_record_list_messages.h"
#include "model/bulk_change.h"
#include "model/defect.h"
#include "model/event.h"
#include "model/field_definition.h"
#include "model/field_item_name.h"
#include "model/project_options.h"
#include "model/record_kinds.h"
#include "model/reported_by.h"
#include "model/task.h"
#include "model/user.h"
#include "server/app/both_servers_test_helpers.h"
#include "server/db/project/project_database.h"
#include "testing/two_servers.h"

namespace {

using ax::testing::Str;
using ax::testing::TrackerClient;
using both_servers::Answer;

// The description's field code on the bug page.
constexpr int32_t kDescriptionField = 54;

int Rounds() {
    const char* given = std::getenv("AX_STRESS_ROUNDS");
    const int rounds = given != nullptr ? std::atoi(given) : 0;
    return rounds > 0 ? rounds : 2;
}

// What the fill finds in the new project.
struct Project {
    int32_t type = 0;
    std::string typeName;
    int32_t estimate = 0;
    int32_t admin = 1;
};

// The answers of one kind of request: how many went through, and the first
// refusal's text.
struct Tally {
    std::mutex mutex;
    int done = 0;
    int refused = 0;
    std::string firstRefusal;
    void Add(const Answer& answer) {
        std::lock_guard<std::mutex> hold(mutex);
        if (answer.status == 0) {
            ++done;
            return;
        }
        if (refused++ == 0) firstRefusal = std::to_string(answer.status) + " " + answer.text;
    }
};

class ConcurrencyStressTest : public both_servers::BothServersTest {
protected:
    static constexpr const char* kWorkers[] = {"saver",   "eventer", "bulker", "importer", "merger", "renumberer",
                                               "deleter", "userer",  "logger", "tasker"};

    void SetUp() override {
        BothServersTest::SetUp();
        ax::testing::TwoServersSetup setup;
        setup.otherUsers.assign(std::begin(kWorkers), std::end(kWorkers));
        setup.fillProject = [this](const std::string& folder) {
            projectFolder_ = folder;
            std::string why;
            const bool ok = Fill(folder) &&
                            ax::testing::AddProjectUsers(folder, setup_.otherUsers, 0, &why) &&
                            ax::testing::AddDefects(folder, 4, &why);
            EXPECT_TRUE(ok) << why;
            return ok;
        };
        setup_ = setup;
        StartServers(setup);
    }

    bool Fill(const std::string& folder) {
        CAmbrixDatabase db;
        int32_t status = 1;
        bool repair = false;
        if (!db.Initialize(folder.c_str(), &status, true) || !db.OpenDatabaseTables(&repair)) return false;
        project_.type = ax::testing::FirstDefectTypeId(db);
        CFieldItemNameList types(AXFourCC("type"), 0);
        if (db.ReadFieldItemsIntoItemList(&types, db.GetFieldItemTable(AXFourCC("type"))) &&
            types.GetCount() > 0)
            project_.typeName = Str(static_cast<const CFieldItemName*>(types.GetItem(1))->m_Descriptor);
        // The project takes reports from the public page.
        CAXDbOptions options;
        bool read = db.ReadAXDbOptions(options);
        options.m_pardellEnabled = 1;
        options.m_pardellPageName = "Report a problem";
        read = read && db.SaveAXDbOptions(options);
        CAXFieldDefinitionList stored;
        read = read && db.ReadFieldDefinitionList(&stored);
        for (int32_t i = 1; read && i <= stored.GetCount(); ++i)
            if (const CAXFieldDefinition* d = stored.GetDefinition(i);
                d->m_EntityRID != 0 && Str(d->m_ShortName) == "Completion Date")
                project_.estimate = d->m_EntityRID;
        db.CloseDatabaseTables();
        db.UnitializeDatabaseTables();
        return read && project_.type != 0 && !project_.typeName.empty() && project_.estimate != 0;
    }

    std::unique_ptr<TrackerClient> Worker(const std::string& login) {
        return LogOn(login, servers_->PasswordOf(login));
    }

    std::unique_ptr<CDefect> NewDefect(const std::string& summary) const {
        auto defect = std::make_unique<CDefect>();
        defect->m_summary.Assign(summary.c_str());
        defect->m_enteredBy = project_.admin;
        defect->m_dateEntered.SetToday();
        defect->m_type = project_.type;
        defect->m_addLocation = 1;
        auto* found = new CReportedByRecord();
        found->m_foundBy = project_.admin;
        found->m_dateFound.SetToday();
        defect->AddReportedBy(found, true);
        defect->SyncFirstReportedBy();
        return defect;
    }
    // A new defect saved through the client; its record id, 0 when refused.
    int32_t Add(TrackerClient& client, const std::string& summary, Tally& tally) {
        const std::set<int32_t> before = both_servers::DefectIdSet(client);
        std::unique_ptr<CDefect> defect = NewDefect(summary);
        const Answer answer = both_servers::SaveDefect(client, *defect);
        tally.Add(answer);
        if (answer.status != 0) return 0;
        // The newest of the session's list that was not there before and is this one.
        for (int32_t id : both_servers::DefectIdSet(client)) {
            if (before.count(id) != 0) continue;
            auto stored = both_servers::FetchRecord<CDefect>(client, kRecordKindDefect, id, false);
            if (stored && Str(stored->m_summary) == summary) return id;
        }
        return 0;
    }

    ax::testing::TwoServersSetup setup_;
    Project project_;
};

TEST_F(ConcurrencyStressTest, EveryKindOfWriteAndLogOnAtOnceKeepsNumbersApartAndTheServersSound) {
    const int rounds = Rounds();
    std::map<std::string, Tally> tallies;
    for (const char* name :
         {"save", "event", "bulk", "import", "merge", "renumber", "delete", "user", "logon", "bug page", "to do"})
        tallies[name];
    std::vector<std::thread> threads;
    auto run = [&](const char* login, std::function<void(TrackerClient&, int)> round) {
        threads.emplace_back([this, login, round, rounds] {
            std::unique_ptr<TrackerClient> client = Worker(login);
            for (int r = 0; r < rounds; ++r) round(*client, r);
            client->LogOff();
        });
    };
    run("saver", [&](TrackerClient& c, int r) { Add(c, "saved " + std::to_string(r), tallies["save"]); });
    run("eventer", [&](TrackerClient& c, int r) {
        const int32_t id = Add(c, "with events " + std::to_string(r), tallies["save"]);
        if (id == 0) return;
        auto* event = new CDefectEvent();
        event->m_definitionId = project_.estimate;
        event->m_byUser = project_.admin;
        event->m_date.SetToday();
        event->m_notes.Assign("estimated");
        tallies["event"].Add(both_servers::SaveDefectEvent(c, id, event));
    });
    run("bulker", [&](TrackerClient& c, int r) {
        const int32_t id = Add(c, "bulk " + std::to_string(r), tallies["save"]);
        if (id == 0) return;
        auto change = std::make_unique<CBulkFieldChange>();
        change->m_defectIds.AppendValue(id);
        change->m_general->m_text = "BULK ";  // put in front of the summary
        CAXRequestSaveEditBulkFieldChanges request;
        request.m_change.object = change.release();
        request.m_change.owns = 1;
        tallies["bulk"].Add(both_servers::AnswerOf(c.Ask(request)));
    });
    run("importer", [&](TrackerClient& c, int r) {
        CAXRequestImportDefect request;
        for (int32_t column : {2, 3, 4, 9}) request.m_columns.AppendValue(column);
        // A summary, a product value and a finder the project does not have yet.
        const std::string n = std::to_string(r);
        const std::string line =
            "imported " + n + ",Product " + n + "," + project_.typeName + ",Finder Number" + n;
        request.m_line.Assign(line.data(), static_cast<int32_t>(line.size()));
        request.m_separator = ',';
        request.m_quoteMode = 1;
        tallies["import"].Add(both_servers::AnswerOf(c.Ask(request)));
    });
    run("merger", [&](TrackerClient& c, int r) {
        const int32_t a = Add(c, "merge a " + std::to_string(r), tallies["save"]);
        const int32_t b = Add(c, "merge b " + std::to_string(r), tallies["save"]);
        if (a == 0 || b == 0) return;
        CAXRequestMergeDefects merge;
        merge.m_ids.AppendValue(a);
        merge.m_ids.AppendValue(b);
        tallies["merge"].Add(both_servers::AnswerOf(c.Ask(merge)));
    });
    run("renumberer", [&](TrackerClient& c, int r) {
        const int32_t id = Add(c, "renumbered " + std::to_string(r), tallies["save"]);
        if (id == 0) return;
        CAXRequestRenumberDefects renumber;
        renumber.m_firstNumber = 1000000 * (r + 1);  // far above every number handed out meanwhile
        renumber.m_defectIds.AppendValue(id);
        tallies["renumber"].Add(both_servers::AnswerOf(c.Ask(renumber)));
    });
    run("deleter", [&](TrackerClient& c, int r) {
        const int32_t id = Add(c, "deleted " + std::to_string(r), tallies["save"]);
        if (id == 0) return;
        CAXRequestDeleteRecords remove;
        remove.m_kind = kRecordKindDefect;
        remove.m_recordIds.AppendValue(id);
        tallies["delete"].Add(both_servers::AnswerOf(c.Ask(remove)));
    });
    run("userer", [&](TrackerClient& c, int r) {
        CUser user;
        user.FirstName.Assign("Stress");
        user.LastName.Assign(("Person " + std::to_string(r)).c_str());
        user.m_recordId = -1;
        CAXRequestSaveItemToTrack request;
        request.m_kind = kRecordKindUser;
        request.m_record.Point(&user);
        tallies["user"].Add(both_servers::AnswerOf(c.Ask(request)));
    });
    threads.emplace_back([&] {
        for (int r = 0; r < rounds; ++r) {
            TrackerClient client(servers_->ServerPort());
            auto greeting = client.Connect();
            auto logon = client.LogOn(servers_->ProjectId(), "logger", servers_->PasswordOf("logger"));
            tallies["logon"].Add(
                both_servers::AnswerOf(std::unique_ptr<CAXRequestResponse>(logon.release())));
            client.LogOff();
        }
    });
    run("tasker", [&](TrackerClient& c, int r) {
        CTask task;
        task.m_recordId = -1;
        task.m_text.Assign(("to do " + std::to_string(r)).c_str());
        task.m_date.SetToday();
        CAXRequestSaveItemToTrack request;
        request.m_kind = kRecordKindTask;
        request.m_record.Point(&task);
        tallies["to do"].Add(both_servers::AnswerOf(c.Ask(request)));
    });
    threads.emplace_back([&] {
        for (int r = 0; r < rounds; ++r) {
            std::unique_ptr<CAXRequestConnectResp> greeting;
            auto page = both_servers::BugSubmissionPage(servers_->ServerPort(), &greeting);
            if (!greeting || greeting->GetStatus() != 0) {
                tallies["bug page"].Add(Answer{greeting ? greeting->GetStatus() : -1, "no greeting"});
                continue;
            }
            CAXRequestReportBug report;
            report.m_value = servers_->ProjectId();
            AXAddTaggedValue(report.m_fieldValues, kDescriptionField, ("reported " + std::to_string(r)).c_str());
            AXAddTaggedValue(report.m_details, AXFourCC("FNAM"), "Pat");
            AXAddTaggedValue(report.m_details, AXFourCC("LNAM"), "Poster");
            tallies["bug page"].Add(both_servers::AnswerOf(page->Ask(report)));
        }
    });
    for (std::thread& t : threads) t.join();

    for (auto& [name, tally] : tallies) {
        EXPECT_GT(tally.done, 0) << name << " never went through: " << tally.firstRefusal;
        std::cout << name << ": " << tally.done << " done, " << tally.refused << " refused"
                  << (tally.refused > 0 ? " (first: " + tally.firstRefusal + ")" : "") << "\n";
    }

    // No two defects share a number, now and after a restart.
    auto numbers = [this](const char* when) {
        std::unique_ptr<TrackerClient> client = Worker("saver");
        std::set<int32_t> seen;
        for (int32_t id : both_servers::DefectIdSet(*client)) {
            auto defect = both_servers::FetchRecord<CDefect>(*client, kRecordKindDefect, id, false);
            ASSERT_NE(defect, nullptr) << when;
            if (defect->m_number == 0) continue;
            EXPECT_TRUE(seen.insert(defect->m_number).second)
                << when << ": two defects hold #" << defect->m_number;
        }
        client->LogOff();
    };
    numbers("while running");
    // A refusal's cause is in the server's log.
    if (HasFailure()) std::cout << servers_->StartupLog();
    std::string why;
    EXPECT_EQ(servers_->StopServerWithin(120), 0) << servers_->ServerOutput();
    ASSERT_TRUE(servers_->StartServerAgain(&why)) << why;
    numbers("after a restart");
}

}  // namespace
