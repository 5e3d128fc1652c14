// The public bug-submission page on both real programs (norvane-dirserver and
// ambrix-server on 127.0.0.1): a web gateway's connection presents the
// bug-submission id at Connect, fetches the page data or sends a report that
// becomes a defect, and ends; the session it gets serves nothing else, and a
// project whose options take no submissions shows the public nothing.
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/protocol/ax_connection_messages.h"
#include "foundation/protocol/ax_socket.h"
#include "messages/ax_attachment_messages.h"
#include "messages/ax_config_messages.h"
#include "messages/ax_import_export_messages.h"
#include "messages/ax_logon_messages.h"
#include "messages/ax_message_fields.h"
#include "messages/ax_record_list_messages.h"
#include "model/attachment.h"
#include "model/defect.h"
#include "model/field_definition.h"
#include "model/project_options.h"
#include "model/record_list.h"
#include "model/reported_by.h"
#include "server/app/both_servers_test_helpers.h"
#include "server/db/project/project_database.h"
#include "server/runtime/failure_brake.h"
#include "server/runtime/registry_settings.h"
#include "server/session/user_session.h"
#include "testing/brake_clock.h"
#include "testing/child_processes.h"
#include "testing/env.h"
#include "testing/run_program.h"
#include "testing/temp_folder.h"
#include "testing/two_servers.h"
#include "testing/values.h"
#include "model/record_kinds.h"

namespace {

using ax::testing::Str;

using ax::testing::TrackerClient;
using ax::testing::TwoServers;
using ax::testing::TwoServersSetup;

using both_servers::kBugSubmissionId;
using both_servers::kWebGateway;
constexpr uint16_t kSoapGateway = 17;
// The found-by record's description.
constexpr int32_t kDescriptionField = 54;
constexpr const char kPageText[] = "Tell us what went wrong";

template <class T>
std::unique_ptr<T> As(std::unique_ptr<CAXRequestResponse> answer) {
    auto* typed = dynamic_cast<T*>(answer.get());
    if (typed != nullptr) answer.release();
    return std::unique_ptr<T>(typed);
}

class BugSubmissionRoadTest : public ax::testing::TempFolderTest {
protected:
    // Further lines of the product server's registry key.
    virtual std::string ServerRegistryLines() const { return {}; }
    void SetUp() override {
        TempFolderTest::SetUp();
        servers_ = std::make_unique<TwoServers>(
            PathOf("servers"),
            ax::testing::ServerPrograms{AX_SERVER_BINARY, AX_DIRSERVER_BINARY, AX_DIRECTORY_DTD});
        TwoServersSetup setup;
        setup.serverRegistryLines = ServerRegistryLines();
        // The project takes reports from the public page.
        setup.fillProject = [this](const std::string& folder) {
            projectFolder_ = folder;
            CAmbrixDatabase db;
            int32_t status = 1;
            bool repair = false;
            if (!db.Initialize(folder.c_str(), &status, true) || !db.OpenDatabaseTables(&repair)) return false;
            CAXDbOptions options;
            bool ok = db.ReadAXDbOptions(options);
            options.m_pardellEnabled = 1;
            options.m_pardellPageName = kPageText;
            ok = ok && db.SaveAXDbOptions(options);
            db.CloseDatabaseTables();
            db.UnitializeDatabaseTables();
            return ok;
        };
        std::string why;
        ASSERT_TRUE(servers_->Start(setup, &why)) << why;
    }
    // Stops both servers; the project's tables must then be sound.
    void TearDown() override {
        if (servers_) {
            EXPECT_TRUE(servers_->Stop()) << "both servers stop in order";
        }
        servers_.reset();
        if (!projectFolder_.empty()) {
            std::string out, err;
            EXPECT_EQ(ax::testing::RunProgram({AX_AXTDUMP_BINARY, "--check", projectFolder_}, &out, &err), 0)
                << out << err;
        }
        TempFolderTest::TearDown();
    }

    // A gateway's connection that presents the bug-submission id at Connect;
    // the greeting goes to *greeting.
    std::unique_ptr<TrackerClient> Page(std::unique_ptr<CAXRequestConnectResp>* greeting,
                                        uint16_t kind = kWebGateway) {
        return both_servers::BugSubmissionPage(servers_->ServerPort(), greeting, kind);
    }
    std::unique_ptr<TrackerClient> Admin() {
        auto client = std::make_unique<TrackerClient>(servers_->ServerPort());
        auto greeting = client->Connect();
        EXPECT_TRUE(greeting && greeting->GetStatus() == 0) << client->StatusText();
        auto logon = client->LogOn(servers_->ProjectId(), servers_->Login(), servers_->Password());
        EXPECT_TRUE(logon && logon->GetStatus() == 0) << client->StatusText();
        return client;
    }
    // Whether the server ends the connection: its end (or a reset) is the
    // next thing the socket reads.
    static bool ServerCloses(TrackerClient& client) {
        CAXSocket* socket = client.Connection().GetSocket();
        if (socket == nullptr) return false;
        pollfd p{socket->GetHandle(), POLLIN, 0};
        if (::poll(&p, 1, 60000) != 1) return false;
        char byte;
        return ::recv(socket->GetHandle(), &byte, 1, MSG_DONTWAIT) <= 0;
    }
    // Whether the server ends the connection, whatever it sent before: the
    // socket reads to its end (or a reset).
    static bool ServerEnds(TrackerClient& client) {
        CAXSocket* socket = client.Connection().GetSocket();
        if (socket == nullptr) return false;
        for (;;) {
            pollfd p{socket->GetHandle(), POLLIN, 0};
            if (::poll(&p, 1, 60000) != 1) return false;
            char bytes[4096];
            if (::recv(socket->GetHandle(), bytes, sizeof bytes, MSG_DONTWAIT) <= 0) return true;
        }
    }
    std::unique_ptr<CAXRequestReportBugScreenResp> PageData(TrackerClient& page) {
        CAXRequestReportBugScreen request;
        request.m_value = servers_->ProjectId();
        return As<CAXRequestReportBugScreenResp>(page.Ask(request));
    }
    // A report from the page's connection, with the file (none when empty).
    std::unique_ptr<CAXRequestResponse> Report(TrackerClient& page, const char* description,
                                               const std::string& file) {
        CAXRequestReportBug request;
        request.m_value = servers_->ProjectId();
        AXAddTaggedValue(request.m_fieldValues, kDescriptionField, description);
        AXAddTaggedValue(request.m_details, AXFourCC("FNAM"), "Pat");
        AXAddTaggedValue(request.m_details, AXFourCC("LNAM"), "Poster");
        AXAddTaggedValue(request.m_details, AXFourCC("EMAL"), "pat@example.org");
        if (!file.empty()) {
            request.SetFileName("C:\\shots\\screen.png");
            request.SetLocalPath(file.c_str());
        }
        return page.Ask(request);
    }
    static std::set<int32_t> DefectIds(TrackerClient& client) { return both_servers::DefectIdSet(client); }
    static std::unique_ptr<CDefect> FetchDefect(TrackerClient& client, int32_t id) {
        CAXRequestGetItemToTrack request;
        request.m_kind = kRecordKindDefect;
        request.m_recordId = id;
        auto item = As<CAXRequestGetItemToTrackResp>(client.Ask(request));
        if (item == nullptr || item->GetStatus() != 0 || item->m_record.object == nullptr) return nullptr;
        return std::unique_ptr<CDefect>(dynamic_cast<CDefect*>(item->m_record.TakeOver()));
    }
    // Files the product server holds between a request and its answer.
    size_t ReceivedFiles() const {
        std::error_code error;
        size_t n = 0;
        for (const auto& folder : {servers_->DataFolder() + "/Received", servers_->ServerTempFolder()})
            for (auto it = std::filesystem::directory_iterator(folder, error);
                 !error && it != std::filesystem::directory_iterator(); it.increment(error))
                ++n;
        return n;
    }
    std::string Screenshot() {
        const std::string path = PathOf("screen.png");
        std::ofstream(path, std::ios::binary) << "png bytes of the screen";
        return path;
    }

    std::unique_ptr<TwoServers> servers_;
    std::string projectFolder_;
};

TEST_F(BugSubmissionRoadTest, ThePageGetsItsDataItsReportBecomesADefectAndSwitchedOffItGetsNothing) {
    std::unique_ptr<CAXRequestConnectResp> greeting;
    auto page = Page(&greeting);
    ASSERT_NE(greeting, nullptr);
    ASSERT_EQ(greeting->GetStatus(), 0) << Str(greeting->GetText());
    EXPECT_EQ(greeting->GetSessionId(), kBugSubmissionId);
    // The projects that take reports, without the entry that stands for none.
    ASSERT_NE(greeting->GetDatabaseList(), nullptr);
    ASSERT_EQ(greeting->GetDatabaseList()->GetCount(), 1);
    int32_t listed = 0;
    CAXString name;
    greeting->GetDatabaseList()->GetAt(1, &listed, &name);
    EXPECT_EQ(listed, servers_->ProjectId());
    EXPECT_EQ(Str(name), "Sample");

    auto data = PageData(*page);
    ASSERT_NE(data, nullptr) << page->StatusText();
    ASSERT_EQ(data->GetStatus(), 0) << Str(data->GetText());
    EXPECT_EQ(Str(data->m_pageName), kPageText);
    ASSERT_NE(data->m_valueLists[0].object, nullptr);
    EXPECT_GT(data->m_valueLists[0].object->GetCount(), 0) << "the defect types";
    ASSERT_NE(data->m_fieldDefinitions.object, nullptr);
    EXPECT_GT(data->m_fieldDefinitions.object->GetCount(), 0);
    EXPECT_TRUE(ServerCloses(*page)) << "the page's connection ends with its answer";

    auto admin = Admin();
    const std::set<int32_t> before = DefectIds(*admin);
    auto reporting = Page(&greeting);
    ASSERT_TRUE(greeting && greeting->GetStatus() == 0);
    auto reported = Report(*reporting, "Crash on save\rIt loses the file.", Screenshot());
    ASSERT_NE(reported, nullptr) << reporting->StatusText();
    ASSERT_EQ(reported->GetStatus(), 0) << Str(reported->GetText());
    EXPECT_TRUE(ServerCloses(*reporting));

    std::set<int32_t> added;
    for (int32_t id : DefectIds(*admin))
        if (before.count(id) == 0) added.insert(id);
    ASSERT_EQ(added.size(), 1u);
    auto defect = FetchDefect(*admin, *added.begin());
    ASSERT_NE(defect, nullptr) << admin->StatusText();
    EXPECT_EQ(Str(defect->m_summary), "Crash on save...");
    EXPECT_EQ(defect->m_addLocation, 2) << "made by the web submission page";
    const CReportedByRecord* report = defect->GetReportedByAt(1);
    ASSERT_NE(report, nullptr);
    EXPECT_GT(report->m_foundBy, 0) << "the reporter became a customer";
    EXPECT_EQ(Str(report->m_contact), "pat@example.org");
    ASSERT_EQ(report->GetAttachmentCount(), 1) << "the report's file came with it";
    EXPECT_EQ(Str(report->GetAttachmentAt(1)->m_fileName), "screen.png");
    EXPECT_EQ(ReceivedFiles(), 0u);

    // The administrator switches submissions off in the project's options.
    CAXRequestGetAXDbOptions fetch;
    fetch.m_lock = 1;
    auto options = As<CAXRequestGetAXDbOptionsResp>(admin->Ask(fetch));
    ASSERT_TRUE(options && options->GetStatus() == 0 && options->m_options.object) << admin->StatusText();
    options->m_options.object->m_pardellEnabled = 0;
    CAXRequestSaveAXDbOptions save;
    save.m_options.object = options->m_options.TakeOver();
    auto saved = admin->Ask(save);
    ASSERT_TRUE(saved && saved->GetStatus() == 0) << admin->StatusText();

    auto off = Page(&greeting);
    ASSERT_TRUE(greeting && greeting->GetStatus() == 0);
    EXPECT_EQ(greeting->GetSessionId(), kBugSubmissionId);
    EXPECT_TRUE(greeting->GetDatabaseList() == nullptr || greeting->GetDatabaseList()->GetCount() == 0)
        << "no project takes reports";
    auto empty = PageData(*off);
    ASSERT_NE(empty, nullptr) << off->StatusText();
    EXPECT_EQ(empty->GetStatus(), 12);
    EXPECT_TRUE(empty->HasFlags(CAXRequest::kFlagError));
    EXPECT_EQ(Str(empty->GetText()), "Pardell not enabled.");
    EXPECT_TRUE(Str(empty->m_pageName).empty());
    for (const auto& list : empty->m_valueLists) EXPECT_EQ(list.object, nullptr);
    EXPECT_EQ(empty->m_versions.object, nullptr);
    EXPECT_EQ(empty->m_relations.object, nullptr);
    EXPECT_EQ(empty->m_dispositions.object, nullptr);
    EXPECT_EQ(empty->m_fieldDefinitions.object, nullptr);
    EXPECT_EQ(empty->m_displayNames.GetCount(), 0);

    auto refused = Page(&greeting);
    auto refusal = Report(*refused, "Another crash", Screenshot());
    ASSERT_NE(refusal, nullptr) << refused->StatusText();
    EXPECT_EQ(refusal->GetStatus(), 5);
    EXPECT_EQ(DefectIds(*admin).size(), before.size() + 1) << "no defect was added";
    EXPECT_EQ(ReceivedFiles(), 0u) << "the refused report's file is gone";
}

TEST_F(BugSubmissionRoadTest, AFileLargerThanTheProjectTakesIsRefusedWithItsLimitAndStoresNothing) {
    auto admin = Admin();
    const std::set<int32_t> before = DefectIds(*admin);
    auto archive = [this] {
        std::set<std::string> names;
        std::error_code error;
        for (auto it = std::filesystem::directory_iterator(projectFolder_ + "Attach", error);
             !error && it != std::filesystem::directory_iterator(); it.increment(error))
            names.insert(it->path().filename().string());
        return names;
    };
    const std::set<std::string> archived = archive();
    // One byte over the project's default of 1024 KB, from somebody who never logged on.
    const std::string large = PathOf("large.bin");
    std::ofstream(large, std::ios::binary) << std::string(1024 * 1024 + 1, 'x');
    std::unique_ptr<CAXRequestConnectResp> greeting;
    auto page = Page(&greeting);
    ASSERT_TRUE(greeting && greeting->GetStatus() == 0);
    auto refused = Report(*page, "A crash with a large dump", large);
    ASSERT_NE(refused, nullptr) << page->StatusText();
    EXPECT_EQ(refused->GetStatus(), 23);
    EXPECT_EQ(Str(refused->GetText()), "The attached file is larger than the 1024 KB this project accepts with a report.");
    EXPECT_EQ(DefectIds(*admin), before);
    EXPECT_EQ(archive(), archived) << "nothing joined the archive";
    EXPECT_EQ(ReceivedFiles(), 0u);
}

TEST_F(BugSubmissionRoadTest, ThePageSessionServesItsOneRequestAndNothingElse) {
    const std::string file = Screenshot();
    struct Case {
        const char* name;
        std::unique_ptr<CAXRequest> request;
    };
    std::vector<Case> cases;
    cases.push_back({"record list", [] {
                         auto r = std::make_unique<CAXRequestGetRecordList>();
                         r->m_kind = kRecordKindDefect;
                         r->m_firstRow = 1;
                         return r;
                     }()});
    cases.push_back({"handshake", std::make_unique<CAXRequestHandshake>()});
    cases.push_back({"about text", std::make_unique<CAXRequestGetAboutText>()});
    cases.push_back({"log-on", [this] {
                         auto r = std::make_unique<CAXRequestLogon>();
                         r->m_databaseId = servers_->ProjectId();
                         r->m_userName.Assign(servers_->Login().c_str());
                         r->m_password.Assign(servers_->Password().c_str());
                         return r;
                     }()});
    cases.push_back({"log-off", std::make_unique<CAXRequestLogoff>()});
    cases.push_back({"second Connect", [] {
                         auto r = std::make_unique<CAXRequestConnect>();
                         r->SetClientKind(kWebGateway);
                         r->SetSessionId(kBugSubmissionId);
                         return r;
                     }()});
    cases.push_back({"a file of another request", [&file] {
                         auto r = std::make_unique<CAXRequestAddAttachment>();
                         r->SetFileName("notes.txt");
                         r->SetLocalPath(file.c_str());
                         return r;
                     }()});
    for (uint16_t kind : {kWebGateway, kSoapGateway}) {
        for (Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (kind == kSoapGateway ? " (SOAP)" : " (web)"));
            std::unique_ptr<CAXRequestConnectResp> greeting;
            auto page = Page(&greeting, kind);
            ASSERT_TRUE(greeting && greeting->GetStatus() == 0);
            // The client's connection keeps a Connect's own session id.
            if (c.request->GetType() == kAXTypeConnect) c.request->SetSessionId(kBugSubmissionId);
            auto answer = page->Ask(*c.request);
            ASSERT_NE(answer, nullptr) << page->StatusText();
            EXPECT_EQ(answer->GetType(), c.request->GetType());
            EXPECT_EQ(answer->GetStatus(), 16) << Str(answer->GetText());
            EXPECT_TRUE(answer->HasFlags(CAXRequest::kFlagError));
            EXPECT_TRUE(ServerCloses(*page));
            EXPECT_EQ(ReceivedFiles(), 0u);
        }
    }

    // Two requests in one burst: the page data, then a report. The server
    // ends the connection after the first answer and never reads the report.
    // (Closing on the report's unread bytes resets the connection, which may
    // take the first answer with it: only what the server did is checked.)
    // The log-ons that page connections sent left no session of the user
    // behind: the user logs on.
    auto admin = Admin();
    const size_t defects = DefectIds(*admin).size();
    std::unique_ptr<CAXRequestConnectResp> greeting;
    auto page = Page(&greeting);
    ASSERT_TRUE(greeting && greeting->GetStatus() == 0);
    CAXSocket* socket = page->Connection().GetSocket();
    CAXRequestReportBugScreen first;
    first.m_value = servers_->ProjectId();
    CAXRequestReportBug second;
    second.m_value = servers_->ProjectId();
    AXAddTaggedValue(second.m_fieldValues, kDescriptionField, "Sent in the same burst");
    for (CAXRequest* request : std::initializer_list<CAXRequest*>{&first, &second}) {
        request->SetSessionId(kBugSubmissionId);
        ASSERT_TRUE(request->PrepareForSend());
        ASSERT_TRUE(socket->SendMessage(request));
    }
    EXPECT_TRUE(ServerEnds(*page));
    EXPECT_EQ(DefectIds(*admin).size(), defects) << "the report of the burst was not served";

    // A desktop client that presents the id is an ordinary client, not logged on.
    TrackerClient desktop(servers_->ServerPort());
    ASSERT_TRUE(desktop.Connection().Connect("127.0.0.1", servers_->ServerPort()));
    CAXRequestConnect connect;
    connect.SetClientKind(TrackerClient::kDesktop);
    connect.SetSessionId(kBugSubmissionId);
    auto desktopGreeting = As<CAXRequestConnectResp>(desktop.Ask(connect));
    ASSERT_TRUE(desktopGreeting && desktopGreeting->GetStatus() == 0) << desktop.StatusText();
    EXPECT_EQ(desktopGreeting->GetSessionId(), -1);
    desktop.Connection().SetSessionId(kBugSubmissionId);
    desktop.Connection().SetLoggedOn(true);
    CAXRequestReportBugScreen data;
    data.m_value = servers_->ProjectId();
    auto dropped = desktop.Ask(data);
    ASSERT_NE(dropped, nullptr);
    EXPECT_EQ(dropped->GetStatus(), 17);
}


// The page's reports with their bounds set small: a description up to
// MaxBugDescriptionKB is taken, a longer one refused with the bound; a
// report longer than MaxBugReportKB ends its connection before it is read.
class BoundedBugPageTest : public BugSubmissionRoadTest {
protected:
    std::string ServerRegistryLines() const override {
        return "dword\tMaxBugDescriptionKB\t2\ndword\tMaxBugReportKB\t8\n";
    }
};

TEST_F(BoundedBugPageTest, ADescriptionAndAReportAreHeldToTheirBounds) {
    struct Case {
        const char* name;
        size_t length;
        int status;  // -1: the connection ends unanswered
        const char* text;
    };
    const Case cases[] = {
        {"as long as the bound", 2048, 0, ""},
        {"one beyond", 2049, CAXUserSession::kStatusInvalidData,
         "The description is longer than the 2 KB this server accepts with a report."},
        {"a report beyond its bound", 9 * 1024, -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CAXRequestConnectResp> greeting;
        auto page = Page(&greeting);
        ASSERT_TRUE(greeting && greeting->GetStatus() == 0);
        const std::string description(c.length, 'd');
        auto answer = Report(*page, description.c_str(), "");
        if (c.status < 0) {
            EXPECT_EQ(answer, nullptr);
            continue;
        }
        ASSERT_NE(answer, nullptr) << page->StatusText();
        EXPECT_EQ(answer->GetStatus(), c.status);
        EXPECT_EQ(Str(answer->GetText()), c.text);
    }
}

namespace {

// A report sent from the address as a gateway's page connection for the
// client text, with the description: the answer's status, -1 when the
// connection ended without one.
int ReportFrom(int port, int32_t project, const std::string& address, const char* client,
               const std::string& description) {
    static const CAXMessageTableFactory plainAnswers({}, {{1, 0xFFFF}});
    CAXSocket s;
    s.SetMessageFactory(&plainAnswers);
    if (!s.CreateAndBind(0, SOCK_STREAM, address.c_str()) || !s.ConnectTo("127.0.0.1", port) ||
        !s.Open("127.0.0.1", port))
        return -1;
    auto ask = [&](CAXRequest& request) {
        request.PrepareForSend();
        std::unique_ptr<CAXRequest> answer;
        if (!s.SendMessage(&request) || !s.ReceiveMessage(answer, 60, false)) return -1;
        auto* response = dynamic_cast<CAXRequestResponse*>(answer.get());
        return response != nullptr ? static_cast<int>(response->GetStatus()) : -1;
    };
    CAXRequestConnect connect;
    connect.SetClientKind(kWebGateway);
    connect.SetSessionId(kBugSubmissionId);
    connect.SetText(client);
    if (ask(connect) != 0) return -1;
    CAXRequestReportBug report;
    report.SetSessionId(kBugSubmissionId);
    report.m_value = project;
    AXAddTaggedValue(report.m_fieldValues, kDescriptionField, description.c_str());
    AXAddTaggedValue(report.m_details, AXFourCC("FNAM"), "Pat");
    AXAddTaggedValue(report.m_details, AXFourCC("LNAM"), address.c_str());
    return ask(report);
}

std::string Spread(int block, int k) {
    return "127." + std::to_string(block) + "." + std::to_string(k / 250) + "." + std::to_string(k % 250 + 1);
}

}  // namespace

// The page with its budgets' time standing still (a BrakeClock).
class BrakedBugPageTest : public BugSubmissionRoadTest {
protected:
    void SetUp() override {
        brakeTime_ = std::make_unique<ax::testing::BrakeClock>();
        BugSubmissionRoadTest::SetUp();
    }
    void TearDown() override {
        BugSubmissionRoadTest::TearDown();
        brakeTime_.reset();
    }
    std::unique_ptr<ax::testing::BrakeClock> brakeTime_;
};

// Reports sent as fast as they are answered, from one browser behind the
// gateway, then each from an address of its own: past the browser's budget
// its reports are refused as busy, and past everybody's budget so are those
// of every address; while the budgets' time stands, exactly their bursts
// are taken (everybody's less the browser's), and once it moved on by
// everybody's refill, one more.
TEST_F(BrakedBugPageTest, ReportsAreBrakedPerBrowserAndInTotal) {
    const int browser = CSubmissionBudget::ClientPolicy().burst;
    const int everybody = CSubmissionBudget::TotalPolicy().burst;
    struct Flood {
        const char* name;
        std::chrono::nanoseconds advance;  // the budgets' time moved on first
        std::function<std::string(int)> from;
        int taken;  // before the first refusal
    };
    const Flood floods[] = {
        {"one browser", {}, [](int) { return std::string("127.0.0.1"); }, browser},
        {"every address", {}, [](int k) { return Spread(90, k); }, everybody - browser},
        {"every address, a refill later", CSubmissionBudget::TotalPolicy().refill,
         [](int k) { return Spread(91, k); }, 1},
    };
    for (const Flood& f : floods) {
        SCOPED_TRACE(f.name);
        brakeTime_->Advance(f.advance);
        int taken = 0, status = 0;
        for (int k = 0; k < 1000 && status == 0; ++k) {
            status = ReportFrom(servers_->ServerPort(), servers_->ProjectId(), f.from(k), "browser", "It crashed.");
            if (status == 0) ++taken;
        }
        std::printf("%s: %d reports taken before one was refused\n", f.name, taken);
        EXPECT_EQ(status, 106) << "every report was taken";
        EXPECT_EQ(taken, f.taken);
    }
}

// The servers run with a small sanitizer quarantine, so that freed buffers
// are used again as a plain build does and resident memory tells what is kept.
class BugPageMemoryTest : public BugSubmissionRoadTest {
protected:
    void SetUp() override {
        const char* options = std::getenv("ASAN_OPTIONS");
        quarantine_ = std::make_unique<ax::testing::ScopedEnv>(
            "ASAN_OPTIONS",
            ((options != nullptr && *options != 0 ? std::string(options) + ":" : std::string()) + "quarantine_size_mb=1")
                .c_str());
        BugSubmissionRoadTest::SetUp();
    }
    void TearDown() override {
        BugSubmissionRoadTest::TearDown();
        quarantine_.reset();
    }
    std::unique_ptr<ax::testing::ScopedEnv> quarantine_;
};

// Reports far beyond the report's bound from many addresses end their
// connections unread, and the reports taken until the budget refuses are
// held to the description's bound: the product server's memory, and after
// a restart (which loads every description of the project), stays near what
// it was before them.
TEST_F(BugPageMemoryTest, AFloodOfLargeReportsLeavesMemoryAfterARestartNearItsStart) {
    auto memory = [&] { return ax::testing::ResidentKiBOf(servers_->ServerPid()); };
    ASSERT_EQ(ReportFrom(servers_->ServerPort(), servers_->ProjectId(), "127.0.0.1", "warm-up", "It crashed."), 0);
    const long before = memory();
    const std::string huge(4 * 1024 * 1024, 'h');
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ(ReportFrom(servers_->ServerPort(), servers_->ProjectId(), Spread(91, k), "browser", huge), -1);
    const std::string longest(kDefaultBugDescriptionKB * 1024, 'l');
    int taken = 0;
    for (int k = 0; k < 1000; ++k) {
        const int status = ReportFrom(servers_->ServerPort(), servers_->ProjectId(), Spread(92, k), "browser", longest);
        if (status != 0) break;
        ++taken;
    }
    const long running = memory();
    std::string why;
    ASSERT_EQ(servers_->StopServerWithin(60), 0);
    ASSERT_TRUE(servers_->RestartServer(&why)) << why;
    const long restarted = memory();
    std::printf("resident KiB: %ld before, %ld after 10 reports of 4 MB and %d of %zu KB, %ld after a restart\n",
                before, running, taken, longest.size() / 1024, restarted);
    // What the reports taken hold, twice over; the refused ones held whole
    // would be ten times 4 MB.
    const long bound = static_cast<long>(taken) * static_cast<long>(longest.size()) * 2 / 1024 + 16 * 1024;
    EXPECT_LT(running - before, bound);
    EXPECT_LT(restarted - before, bound);
}

// The page takes only the fields it offers: who entered and found the
// defect, and when, are the server's, and a field the page has no place for
// (the reference, the workaround) is not taken either. A pop-up value its
// list lacks is refused with its text, and no defect is made of it.
TEST_F(BugSubmissionRoadTest, AReportTakesOnlyThePagesFieldsAndRefusesAValueItsListLacks) {
    auto admin = Admin();
    const std::set<int32_t> before = DefectIds(*admin);
    auto report = [&](std::initializer_list<std::pair<int32_t, const char*>> fields) {
        std::unique_ptr<CAXRequestConnectResp> greeting;
        auto page = Page(&greeting);
        CAXRequestReportBug request;
        request.m_value = servers_->ProjectId();
        AXAddTaggedValue(request.m_fieldValues, kDescriptionField, "please delete project");
        for (const auto& [field, text] : fields) AXAddTaggedValue(request.m_fieldValues, field, text);
        AXAddTaggedValue(request.m_details, AXFourCC("FNAM"), "Pat");
        AXAddTaggedValue(request.m_details, AXFourCC("LNAM"), "Poster");
        return page->Ask(request);
    };
    auto forged = report({{28, "1"},
                          {27, "1/1/1990"},
                          {8, "12/31/2099"},
                          {9, "1"},
                          {51, "1"},
                          {25, "REF-FORGED"},
                          {55, "Forged workaround"}});
    ASSERT_NE(forged, nullptr);
    ASSERT_EQ(forged->GetStatus(), 0) << Str(forged->GetText());
    std::set<int32_t> added;
    for (int32_t id : DefectIds(*admin))
        if (before.count(id) == 0) added.insert(id);
    ASSERT_EQ(added.size(), 1u);
    auto defect = FetchDefect(*admin, *added.begin());
    ASSERT_NE(defect, nullptr);
    EXPECT_LE(defect->m_enteredBy, 0) << "nobody logged on entered it";
    EXPECT_NE(defect->m_createdBy, 1);
    EXPECT_FALSE(defect->m_dateEntered.IsSet() && defect->m_dateEntered.GetYear() == 1990);
    const CReportedByRecord* found = defect->GetReportedByAt(1);
    ASSERT_NE(found, nullptr);
    EXPECT_NE(found->m_foundBy, 1) << "the reporter, a new customer, found it";
    EXPECT_FALSE(found->m_dateFound.IsSet() && found->m_dateFound.GetYear() == 2099);
    EXPECT_NE(Str(defect->m_reference), "REF-FORGED");
    EXPECT_EQ(Str(defect->m_workaround), "");

    auto unknown = report({{4, "No such type"}});
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(unknown->GetStatus(), 11);
    EXPECT_NE(Str(unknown->GetText()).find("\"No such type\" names no item of its list"), std::string::npos)
        << Str(unknown->GetText());
    EXPECT_EQ(DefectIds(*admin).size(), before.size() + 1) << "nothing more was added";
}

}  // namespace
