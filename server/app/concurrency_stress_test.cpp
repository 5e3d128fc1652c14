// Both servers under writers and log-ons at once, for a fixed number of
// rounds (AX_STRESS_ROUNDS, 2 unless given) or, with AX_STRESS_SECONDS, for
// that long: new defects (four desktop savers), event saves, bulk changes,
// text-import lines, XML imports, merges, renumbers, record deletes, user
// saves, To Do items, Database Options saves (whose notices reach every
// session and whose options the imports and the web pages read), reports
// from the public bug page (whose connection takes the project's id and
// cache while notices go out to every session), web sessions that list and
// save, the source-control server's adds, mail imports (the project's
// maintenance thread reads the test's POP3 mailbox, and is woken by the
// client's import request too),
// report runs, attachments added to a defect and fetched again, and eight
// log-on/log-off loops, each on a thread and a session of its own. Made to
// be run under ThreadSanitizer (make tsan), where the servers' own reports
// are what counts; in any build it proves that every kind of request still
// goes through beside the others (and, in a timed run, is still answered in
// the last tenth of the run), that no two defects ever share a number, and
// that the servers stop in order with sound tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
#include "messages/ax_attachment_messages.h"
#include "messages/ax_config_messages.h"
#include "messages/ax_defect_messages.h"
#include "messages/ax_import_export_messages.h"
#include "messages/ax_message_fields.h"
#include "messages/ax_record_list_messages.h"
#include "messages/ax_report_messages.h"
#include "model/bulk_change.h"
#include "model/defect.h"
#include "model/event.h"
#include "model/field_definition.h"
#include "model/field_item_name.h"
#include "model/project_options.h"
#include "model/record_kinds.h"
#include "model/report.h"
#include "model/report_data.h"
#include "model/reported_by.h"
#include "model/task.h"
#include "model/user.h"
#include "server/app/both_servers_test_helpers.h"
#include "server/db/project/project_database.h"
#include "testing/env.h"
#include "testing/mail_servers.h"
#include "testing/reserved_port.h"
#include "testing/two_servers.h"

namespace {

using ax::testing::Str;
using ax::testing::TrackerClient;
using both_servers::Answer;

// The description's field code on the bug page.
constexpr int32_t kDescriptionField = 54;
// The project's mailbox (a test account of the POP3 server the test starts).
constexpr const char* kMailAccount = "support";
constexpr const char* kMailPassword = "Pop-Pa55";
// A page that holds nothing: the run, not the page, is what is stressed.
constexpr const char* kPlainSheet = "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                                    "<xsl:template match=\"/\"><html/></xsl:template></xsl:stylesheet>";

using SteadyClock = std::chrono::steady_clock;

// How long the stress runs: rounds per thread, or a time.
struct RunLimit {
    int rounds = 2;
    std::chrono::seconds length{0};
    SteadyClock::time_point start = SteadyClock::now();
    bool Timed() const { return length.count() > 0; }
    // Whether a thread goes on with its round r.
    bool Going(int r) const { return Timed() ? SteadyClock::now() - start < length : r < rounds; }
    // The tenth of a timed run that has come (0 to 9).
    size_t Tenth() const {
        if (!Timed()) return 0;
        const auto part = (SteadyClock::now() - start) * 10 / length;
        return static_cast<size_t>(std::min<int64_t>(9, std::max<int64_t>(0, part)));
    }
};

RunLimit Limit() {
    RunLimit limit;
    if (const char* seconds = std::getenv("AX_STRESS_SECONDS"); seconds != nullptr && std::atoi(seconds) > 0)
        limit.length = std::chrono::seconds(std::atoi(seconds));
    const char* given = std::getenv("AX_STRESS_ROUNDS");
    if (given != nullptr && std::atoi(given) > 0) limit.rounds = std::atoi(given);
    return limit;
}

// What the fill finds in the new project.
struct Project {
    int32_t type = 0;
    std::string typeName;
    int32_t estimate = 0;
    int32_t admin = 1;
};

// The answers of one kind of request: how many went through, how many were
// refused and how many got no answer at all, the first refusal's text, and
// the answers (done or refused) of each tenth of a timed run.
struct Tally {
    const RunLimit* limit = nullptr;
    std::mutex mutex;
    int done = 0;
    int refused = 0;
    int unanswered = 0;
    std::string firstRefusal;
    std::array<int, 10> answeredByTenth{};
    void Add(const Answer& answer) {
        const size_t tenth = limit != nullptr ? limit->Tenth() : 0;
        std::lock_guard<std::mutex> hold(mutex);
        if (answer.status == -1) {
            ++unanswered;
            return;
        }
        ++answeredByTenth[tenth];
        if (answer.status == 0) {
            ++done;
            return;
        }
        if (refused++ == 0) firstRefusal = std::to_string(answer.status) + " " + answer.text;
    }
};

// The two imports take the project's value lists for their run and refuse at
// once when the other holds them: each goes again (counting every answer)
// until it gets them, a few hundred times at most.
constexpr int kImportTries = 300;
constexpr const char* kListsHeld = "Could not obtain record lock.";
void AddUntilListsHad(Tally& tally, const std::function<Answer()>& import) {
    for (int tries = 0; tries < kImportTries; ++tries) {
        const Answer answer = import();
        tally.Add(answer);
        if (answer.status == 0 || answer.text != kListsHeld) return;
    }
}

class ConcurrencyStressTest : public both_servers::BothServersTest {
protected:
    static constexpr const char* kWorkers[] = {
        "saver",   "saver2",  "saver3",  "saver4",  "eventer", "bulker",  "importer", "xmler",
        "merger",  "renumberer", "deleter", "userer", "tasker",  "optioner", "webber", "scmer",
        "mailer",  "reporter", "attacher", "logger1", "logger2", "logger3", "logger4", "logger5",
        "logger6", "logger7", "logger8"};
    static constexpr int kLogOnLoops = 8;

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
        // The mailbox the project reads, on a port of its own that the
        // product server is told; without it (no dovecot) the woken imports
        // find no server and end, which is a road too.
        mailbox_ = std::make_unique<ax::testing::Pop3TestServer>(PathOf("mail"));
        mailboxUp_ = mailbox_->Start(kMailAccount, kMailPassword);
        std::cout << "mailbox: " << (mailboxUp_ ? "up" : "not available") << "\n";
        // Kept for the restart too.
        pop3Port_ = std::make_unique<ax::testing::ScopedEnv>(
            "AX_TEST_POP3_PORT", std::to_string(mailboxUp_ ? mailbox_->Port() : nothingThere_.Port()).c_str());
        StartServers(setup);
    }
    void TearDown() override {
        // The servers end before the mailbox they read, and it before its folder.
        StopServers();
        mailbox_.reset();
        pop3Port_.reset();
        BothServersTest::TearDown();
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
        // And defects from its mailbox, when the client asks and on the interval.
        options.m_importMail = 1;
        options.m_pop3Host = "127.0.0.1";
        options.m_pop3Account = kMailAccount;
        options.m_pop3Password = kMailPassword;
        options.m_mailLookInterval = 1;
        options.m_mailInitialWait = 1;
        options.m_mailOtherWait = 5;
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
    std::unique_ptr<ax::testing::Pop3TestServer> mailbox_;
    bool mailboxUp_ = false;
    // Where the product server reads mail: the mailbox, or where nothing answers.
    ax::testing::ReservedLoopbackPort nothingThere_;
    std::unique_ptr<ax::testing::ScopedEnv> pop3Port_;
};

TEST_F(ConcurrencyStressTest, EveryKindOfWriteAndLogOnAtOnceKeepsNumbersApartAndTheServersSound) {
    RunLimit limit = Limit();
    std::map<std::string, Tally> tallies;
    for (const char* name :
         {"save", "event", "bulk", "import", "xml import", "merge", "renumber", "delete", "user", "logon",
          "bug page", "to do", "options", "web list", "web save", "scm add", "mail import", "report",
          "attach add", "attach fetch"})
        tallies[name].limit = &limit;
    // The defect the attachments go to, with the reported-by record they belong to.
    int32_t attachedTo = 0;
    {
        std::unique_ptr<TrackerClient> client = Worker("attacher");
        attachedTo = Add(*client, "attachments", tallies["save"]);
        client->LogOff();
    }
    ASSERT_NE(attachedTo, 0);
    const std::string attachment = PathOf("trace log.txt");
    std::ofstream(attachment, std::ios::binary) << "trace bytes\r\n";
    // The XML importer's file: one defect, its summary changed each round.
    const std::string xmlFile = PathOf("stress import.xml");
    std::vector<std::thread> threads;
    auto run = [&](const char* login, std::function<void(TrackerClient&, int)> round) {
        threads.emplace_back([this, login, round, &limit] {
            std::unique_ptr<TrackerClient> client = Worker(login);
            for (int r = 0; limit.Going(r); ++r) {
                round(*client, r);
                // A request left without an answer closes the connection:
                // the worker logs on again (the request was counted).
                if (!client->Connection().IsConnected()) client = Worker(login);
            }
            client->LogOff();
        });
    };
    // A timed run is timed from here.
    limit.start = SteadyClock::now();
    run("saver", [&](TrackerClient& c, int r) { Add(c, "saved " + std::to_string(r), tallies["save"]); });
    // Savers that do not look for their defect afterwards.
    for (const char* saver : {"saver2", "saver3", "saver4"})
        run(saver, [&, saver](TrackerClient& c, int r) {
            std::unique_ptr<CDefect> defect = NewDefect(std::string(saver) + " " + std::to_string(r));
            tallies["save"].Add(both_servers::SaveDefect(c, *defect));
        });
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
        AddUntilListsHad(tallies["import"], [&] { return both_servers::AnswerOf(c.Ask(request)); });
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
    for (int loop = 1; loop <= kLogOnLoops; ++loop)
        threads.emplace_back([&, loop] {
            const std::string login = "logger" + std::to_string(loop);
            for (int r = 0; limit.Going(r); ++r) {
                TrackerClient client(servers_->ServerPort());
                auto greeting = client.Connect();
                auto logon = client.LogOn(servers_->ProjectId(), login, servers_->PasswordOf(login));
                tallies["logon"].Add(
                    both_servers::AnswerOf(std::unique_ptr<CAXRequestResponse>(logon.release())));
                client.LogOff();
            }
        });
    run("xmler", [&](TrackerClient& c, int r) {
        std::ofstream(xmlFile, std::ios::binary | std::ios::trunc)
            << "<?xml version=\"1.0\" encoding=\"iso-8859-1\" standalone=\"no\"?>\r\n"
               "<!DOCTYPE AmbrixData SYSTEM \"AmbrixData.dtd\">\r\n<AmbrixData><defect><summary>xml "
            << r << "</summary><type>" << project_.typeName << "</type></defect></AmbrixData>\r\n";
        AddUntilListsHad(tallies["xml import"], [&] {
            CAXRequestImportXMLFile request;
            request.SetLocalPath(xmlFile.c_str());
            request.SetFileName("stress import.xml");
            return both_servers::AnswerOf(c.Ask(request));
        });
    });
    // Database Options saves: the options held for editing, one of them
    // changed, saved (every session is told).
    run("optioner", [&](TrackerClient& c, int r) {
        CAXRequestGetAXDbOptions fetch;
        fetch.m_lock = 1;
        auto answer = c.Ask(fetch);
        auto* options = dynamic_cast<CAXRequestGetAXDbOptionsResp*>(answer.get());
        if (options == nullptr || options->GetStatus() != 0 || options->m_options.object == nullptr)
            return tallies["options"].Add(both_servers::AnswerOf(answer));
        options->m_options.object->m_webReplaceGraphics = static_cast<uint8_t>(r % 2);
        CAXRequestSaveAXDbOptions save;
        save.m_options.object = options->m_options.TakeOver();
        tallies["options"].Add(both_servers::AnswerOf(c.Ask(save)));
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
        for (int r = 0; limit.Going(r); ++r) {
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
    // A web session lists the defects and saves a new one from its form.
    auto webRun = [&](const char* login, std::function<void(TrackerClient&, int)> round) {
        threads.emplace_back([this, login, round, &limit] {
            auto connect = [&] {
                auto web = std::make_unique<TrackerClient>(servers_->ServerPort());
                auto greeting = web->Connect(both_servers::kWebGateway);
                auto logon = web->LogOn(servers_->ProjectId(), login, servers_->PasswordOf(login));
                EXPECT_TRUE(logon && logon->GetStatus() == 0) << login << ": " << web->StatusText();
                return web;
            };
            std::unique_ptr<TrackerClient> web = connect();
            for (int r = 0; limit.Going(r); ++r) {
                round(*web, r);
                if (!web->Connection().IsConnected()) web = connect();
            }
            web->LogOff();
        });
    };
    webRun("webber", [&](TrackerClient& web, int r) {
        auto list = web.List(kRecordKindDefect);
        tallies["web list"].Add(Answer{list ? list->GetStatus() : -1, web.StatusText()});
        CAXRequestLoadEditDefect load;
        load.m_defectId = -1;
        load.m_reportedBy = 1;
        load.m_mode = 0;
        const Answer loaded = both_servers::AnswerOf(web.Ask(load));
        if (loaded.status != 0) return tallies["web save"].Add(loaded);
        CAXRequestUpdateDefect update;
        update.m_defectId = -1;
        update.m_reportedBy = 1;
        update.m_mode = 1;
        const std::string admin = std::to_string(project_.admin);
        update.m_values.object->InsertAt(-1, 2, ("web " + std::to_string(r)).c_str());
        update.m_values.object->InsertAt(-1, 28, admin.c_str());
        update.m_values.object->InsertAt(-1, 9, admin.c_str());
        update.m_values.object->InsertAt(-1, 4, project_.typeName.c_str());
        const Answer updated = both_servers::AnswerOf(web.Ask(update));
        if (updated.status != 0) return tallies["web save"].Add(updated);
        CAXRequestSaveEditRecord save;
        save.m_value = -1;
        save.m_kind = kRecordKindDefect;
        tallies["web save"].Add(both_servers::AnswerOf(web.Ask(save)));
    });
    // An attachment added to a defect under edit and saved, then fetched back.
    webRun("attacher", [&](TrackerClient& web, int) {
        CAXRequestLoadEditDefect edit;
        edit.m_defectId = attachedTo;
        edit.m_reportedBy = 1;
        edit.m_mode = 1;
        const Answer editing = both_servers::AnswerOf(web.Ask(edit));
        if (editing.status != 0) return tallies["attach add"].Add(editing);
        CAXRequestAddAttachment add;
        add.m_defectId = attachedTo;
        add.m_reportedBy = 1;
        add.SetFileName(attachment.c_str());
        add.SetLocalPath(attachment.c_str());
        const Answer added = both_servers::AnswerOf(web.Ask(add));
        if (added.status != 0) return tallies["attach add"].Add(added);
        CAXRequestSaveEditRecord save;
        save.m_value = attachedTo;
        save.m_kind = kRecordKindDefect;
        tallies["attach add"].Add(both_servers::AnswerOf(web.Ask(save)));
        CAXRequestLoadEditDefect view;
        view.m_defectId = attachedTo;
        view.m_reportedBy = 1;
        view.m_mode = 2;
        const Answer viewing = both_servers::AnswerOf(web.Ask(view));
        if (viewing.status != 0) return tallies["attach fetch"].Add(viewing);
        CAXRequestDownloadAttachment fetch;
        fetch.m_defectId = attachedTo;
        fetch.m_reportedBy = 1;
        fetch.m_position = 1;
        auto answer = web.Ask(fetch);
        tallies["attach fetch"].Add(both_servers::AnswerOf(answer));
        if (auto* file = dynamic_cast<CAXRequestFileTransferResponse*>(answer.get());
            file != nullptr && !file->GetLocalPath().IsEmpty()) {
            std::error_code gone;
            std::filesystem::remove(file->GetLocalPath().GetCString(), gone);
        }
    });
    threads.emplace_back([&] {
        auto scm = std::make_unique<TrackerClient>(servers_->ServerPort());
        uint8_t logon =
            both_servers::LogOnSourceControl(*scm, servers_->ProjectId(), "scmer", servers_->PasswordOf("scmer"));
        for (int r = 0; limit.Going(r); ++r) {
            if (logon != 0) {
                tallies["scm add"].Add(Answer{logon, "log-on refused"});
                continue;
            }
            CAXRequestServerDefectAdd add;
            add.AddFieldValue(AXFourCC("DESC"), ("from source control " + std::to_string(r)).c_str());
            auto answer = scm->Ask(add);
            tallies["scm add"].Add(answer && !answer->HasFlags(CAXRequest::kFlagError)
                                       ? Answer{0, ""}
                                       : both_servers::AnswerOf(answer));
            if (!scm->Connection().IsConnected()) {
                scm = std::make_unique<TrackerClient>(servers_->ServerPort());
                logon = both_servers::LogOnSourceControl(*scm, servers_->ProjectId(), "scmer",
                                                         servers_->PasswordOf("scmer"));
            }
        }
    });
    run("mailer", [&](TrackerClient& c, int r) {
        // A few mails wait at most: the wakes come far faster than a run
        // takes a mail, and the mailbox never grows with the run's length.
        if (mailboxUp_ && mailbox_->CountMails() < 4)
            mailbox_->Deliver("From: Mia Mail <mia@example.org>\r\nSubject: mailed " + std::to_string(r) +
                            "\r\n\r\nBy mail.\r\n");
        CAXRequestPerformServerImport wake;
        tallies["mail import"].Add(both_servers::AnswerOf(c.Ask(wake)));
    });
    run("reporter", [&](TrackerClient& c, int) {
        auto* list = new CListReport();
        list->m_columns.AppendValue(1);
        list->m_columns.AppendValue(2);
        list->m_styleSheet.m_name.Assign("stress.xslt");
        list->m_styleSheet.m_reportType = kReportTypeList;
        list->m_styleSheet.m_scope = kStyleScopeLocal;
        list->m_accessStatus = kReportShared;
        auto* data = new CAXItemListReportData();
        data->SetReport(list, true);
        data->m_reportText.Assign(kPlainSheet);
        CAXRequestRunReportHTMLFiles request;
        request.m_data.object = data;
        request.m_graphicAddress.Assign("CLIENT/");
        std::vector<std::string> progress;
        tallies["report"].Add(both_servers::AnswerOf(c.Ask(request, progress)));
    });
    for (std::thread& t : threads) t.join();

    for (auto& [name, tally] : tallies) {
        EXPECT_GT(tally.done, 0) << name << " never went through: " << tally.firstRefusal;
        EXPECT_EQ(tally.unanswered, 0) << name << ": requests without an answer";
        std::cout << name << ": " << tally.done << " done, " << tally.refused << " refused, " << tally.unanswered
                  << " unanswered" << (tally.refused > 0 ? " (first: " + tally.firstRefusal + ")" : "") << "\n";
        if (!limit.Timed()) continue;
        // Served to the end: answered in the last tenth of the run too.
        std::cout << "  answered by tenth of the run:";
        for (int n : tally.answeredByTenth) std::cout << " " << n;
        std::cout << "\n";
        EXPECT_GT(tally.answeredByTenth.back(), 0) << name << " got no answer in the last tenth of the run";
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
    if (mailboxUp_) std::cout << "mails left in the mailbox: " << mailbox_->CountMails() << "\n";
    // A refusal's cause is in the server's log.
    if (HasFailure()) std::cout << servers_->StartupLog();
    std::string why;
    EXPECT_EQ(servers_->StopServerWithin(120), 0) << servers_->ServerOutput();
    ASSERT_TRUE(servers_->StartServerAgain(&why)) << why;
    numbers("after a restart");
}

}  // namespace
