// Reports on both real programs: a desktop-like client defines each of the
// four report kinds, runs it on the server with its progress texts, and
// fetches the pages and charts the report library wrote; the failures of a
// run reach the client as their statuses.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "messages/ax_record_list_messages.h"
#include "messages/ax_report_messages.h"
#include "model/chart.h"
#include "model/defect.h"
#include "model/display_settings.h"
#include "model/group.h"
#include "model/record_kinds.h"
#include "model/record_list.h"
#include "model/report.h"
#include "model/report_data.h"
#include "model/reported_by.h"
#include "model/task.h"
#include "model/user.h"
#include "server/app/both_servers_test_helpers.h"
#include "server/db/project/project_database.h"
#include "testing/env.h"
#include "testing/filter_rows.h"
#include "testing/project_fill.h"
#include "testing/temp_folder.h"
#include "testing/two_servers.h"

namespace {

using ax::testing::TrackerClient;
using ax::testing::TwoServersSetup;

constexpr int kDefectCount = 40;

// Defects found one a day from 1 March 2004, every third by the administrator.
bool FillReportProject(const std::string& folder) {
    CAmbrixDatabase db;
    int32_t status = 1;
    bool repair = false;
    if (!db.Initialize(folder.c_str(), &status, true) || !db.OpenDatabaseTables(&repair)) return false;
    bool ok = true;
    for (int i = 1; i <= kDefectCount && ok; ++i) {
        CDefect defect;
        defect.m_summary.Assign(("Defect " + std::to_string(i) + " <of> the test project").c_str());
        defect.m_enteredBy = 1;
        defect.m_dateEntered.SetDate(2004, 3, static_cast<int16_t>(1 + (i - 1) % 28));
        auto* found = new CReportedByRecord();
        found->m_foundBy = i % 3 == 0 ? 1 : 0;
        found->m_dateFound.SetDate(2004, static_cast<int16_t>(3 + (i - 1) / 28), static_cast<int16_t>(1 + (i - 1) % 28));
        found->m_description.Assign("Found while testing.");
        defect.AddReportedBy(found, true);
        ok = db.SaveDefectRecord(&defect, true) != -1;
    }
    db.CloseDatabaseTables();
    db.UnitializeDatabaseTables();
    return ok;
}

// The report project with one shared filter of the administrator's, of two
// rows: NOT (Summary contains "draft" OR Summary contains "test project").
bool FillFilterReportProject(const std::string& folder) {
    CDefectFilter filter;
    filter.m_name.Assign("Open work");
    filter.m_owner = 1;
    filter.m_accessStatus = kFilterShared;
    // Open, close, connector, negated, search.
    ax::testing::AppendContainsRows(filter, 2, {{1, 0, kConnectorOr, 1, "draft"}, {0, 1, kConnectorNone, 0, "test project"}});
    std::string why;
    const bool ok = FillReportProject(folder) && ax::testing::AddFilter(folder, filter, &why);
    EXPECT_TRUE(ok) << why;
    return ok;
}

CReportChart* Chart(int32_t type, std::initializer_list<int32_t> providers) {
    auto* chart = new CReportChart();
    chart->m_chartType = type;
    chart->m_title.Assign("Chart");
    chart->m_width = 300;
    chart->m_height = 200;
    for (int32_t p : providers) chart->m_dataProviders.AppendValue(p);
    return chart;
}

void ServerSheet(CReport& report, const char* name, int16_t kind) {
    report.m_styleSheet.m_name.Assign(name);
    report.m_styleSheet.m_reportType = kind;
    report.m_styleSheet.m_scope = kStyleScopeServer;
}

// A page and nothing more.
constexpr const char* kPlainSheet = "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                                    "<xsl:template match=\"/\"><html/></xsl:template></xsl:stylesheet>";

// 2^60 template calls: it never ends by itself.
constexpr const char* kEndlessSheet =
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
    "<xsl:template match=\"/\"><xsl:call-template name=\"t\"><xsl:with-param name=\"n\" select=\"60\"/>"
    "</xsl:call-template></xsl:template><xsl:template name=\"t\"><xsl:param name=\"n\"/>"
    "<xsl:if test=\"$n &gt; 0\"><xsl:call-template name=\"t\"><xsl:with-param name=\"n\" "
    "select=\"$n - 1\"/></xsl:call-template><xsl:call-template name=\"t\"><xsl:with-param name=\"n\" "
    "select=\"$n - 1\"/></xsl:call-template></xsl:if></xsl:template></xsl:stylesheet>";

class ReportE2ETest : public both_servers::BothServersTest {
protected:
    void Start(const std::string& registryLines = std::string(),
               bool (*fill)(const std::string& folder) = FillReportProject) {
        TwoServersSetup setup;
        setup.fillProject = fill;
        setup.serverRegistryLines = registryLines;
        StartServers(setup);
        if (HasFatalFailure()) return;
        client_ = LogOn(servers_->Login(), servers_->Password());
    }

    struct Run {
        std::unique_ptr<CAXRequestRunReportHTMLFilesResp> response;
        std::vector<std::string> progress;
        uint8_t Status() const { return response ? response->GetStatus() : 255; }
        std::string Text() const {
            CAXString text;
            if (response) response->GetMessageText(text);
            return text.GetCString();
        }
    };

    // The desktop client starts an endless run and does not wait for its
    // answer; true once the server runs it.
    bool StartEndlessDesktopRun() {
        CAXRequestRunReportHTMLFiles endless;
        CAXReportData* data = LocalSheetList();
        data->GetReport()->m_accessStatus = kReportShared;
        data->m_reportText.Assign(kEndlessSheet);
        endless.m_data.object = data;
        endless.m_graphicAddress.Assign("CLIENT/");
        endless.SetSessionId(client_->Connection().GetSessionId());
        endless.PrepareForSend();
        return client_->Connection().GetSocket()->SendMessage(&endless) && AwaitRunningReports(1);
    }

    // A request to run a small shared list report.
    static void MakeSmallRun(CAXRequestRunReportHTMLFiles& request) {
        CAXReportData* list = LocalSheetList();
        list->GetReport()->m_accessStatus = kReportShared;
        list->m_reportText.Assign(kPlainSheet);
        request.m_data.object = list;
        request.m_graphicAddress.Assign("CLIENT/");
    }

    // Runs the report (a shared one, so that the administrator may run it).
    Run RunReport(CAXReportData* data, const char* sheetText = nullptr) {
        data->GetReport()->m_accessStatus = kReportShared;
        if (sheetText != nullptr) data->m_reportText.Assign(sheetText);
        CAXRequestRunReportHTMLFiles request;
        request.m_data.object = data;
        request.m_graphicAddress.Assign("CLIENT/");
        Run run;
        std::unique_ptr<CAXRequestResponse> answer;
        client_->Connection().Transact(&request, answer, [&run](CAXRequest* notice) {
            auto* status = dynamic_cast<CAXRequestResponse*>(notice);
            if (status == nullptr) return;
            CAXString text;
            status->GetMessageText(text);
            run.progress.push_back(text.GetCString());
        });
        run.response.reset(dynamic_cast<CAXRequestRunReportHTMLFilesResp*>(answer.release()));
        return run;
    }

    // The bytes of a file the server offers (request 196); empty when it refused.
    std::string Fetch(const std::string& serverPath, uint8_t* status = nullptr) {
        CAXRequestReportResultFile request;
        request.m_serverPath.Assign(serverPath.c_str());
        request.m_fileName.Assign("C:/client/");
        auto answer = client_->Ask(request);
        auto* file = dynamic_cast<CAXRequestReportResultFileResp*>(answer.get());
        if (status != nullptr) *status = answer ? answer->GetStatus() : 255;
        if (file == nullptr || file->GetStatus() != 0) return std::string();
        return Slurp(file->GetLocalPath().GetCString());
    }

    // A list report whose style sheet the run request carries.
    static CAXReportData* LocalSheetList() {
        auto* list = new CListReport();
        list->m_columns.AppendValue(2);
        list->m_styleSheet.m_name.Assign("mine.xslt");
        list->m_styleSheet.m_reportType = kReportTypeList;
        list->m_styleSheet.m_scope = kStyleScopeLocal;
        auto* data = new CAXItemListReportData();
        data->SetReport(list, true);
        return data;
    }
    // The run folders the product server keeps now.
    size_t RunFolders() const {
        size_t n = 0;
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(servers_->ServerTempFolder(), error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
            if (it->is_directory() && it->path().filename().string().rfind("report-", 0) == 0) ++n;
        return n;
    }
    // The report programs the product server runs now.
    size_t RunningReports() const {
        size_t n = 0;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
            const std::string pid = entry.path().filename().string();
            if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
            // A process may end while it is read: the stream then reads nothing.
            std::ifstream file(entry.path() / "stat");
            std::string stat;
            std::getline(file, stat);
            const size_t close = stat.rfind(')');
            if (close == std::string::npos || stat.find("(ax-report-run)") == std::string::npos) continue;
            // After the name: the state, then the parent's id.
            int parent = 0;
            char state = 0;
            if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) == 2 && state != 'Z' &&
                parent == servers_->ServerPid())
                ++n;
        }
        return n;
    }
    // Waits until the server runs that many report programs (two minutes at most).
    bool AwaitRunningReports(size_t count) const {
        for (int k = 0; k < 1200; ++k) {
            if (RunningReports() == count) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    std::unique_ptr<TrackerClient> client_;
};

// A style sheet a case of a test runs, by what it does.
struct SheetCase {
    const char* name;
    const char* sheet;
};

TEST_F(ReportE2ETest, EachReportKindRunsWithItsProgressAndItsFilesCanBeFetchedLeavingNoTemporaryFile) {
    Start();
    // The files fetched below come in under a temporary folder of this
    // test's own, and none is left there once the client has gone.
    const std::string tmp = PathOf("client-tmp");
    std::filesystem::create_directories(tmp);
    ax::testing::ScopedEnv privateTmp("TMPDIR", tmp.c_str());
    client_->LogOff();
    client_ = LogOn(servers_->Login(), servers_->Password());
    // List of defects, numbers and summaries.
    auto* list = new CListReport();
    list->m_title.Assign("All defects");
    list->m_columns.AppendValue(1);
    list->m_columns.AppendValue(2);
    ServerSheet(*list, "NonDetailReport.xslt", kReportTypeList);
    auto listData = std::make_unique<CAXItemListReportData>();
    listData->SetReport(list, true);
    Run run = RunReport(listData.release());
    ASSERT_EQ(run.Status(), 0) << run.Text();
    EXPECT_EQ(run.progress, (std::vector<std::string>{"Preparing report data.", "Generating XML.",
                                                      "Transforming XML    "}));
    ASSERT_EQ(run.response->m_htmlFiles.GetCount(), 1);
    std::string page = Fetch(run.response->m_htmlFiles.GetAt(1)->GetCString());
    EXPECT_NE(page.find("All defects"), std::string::npos);
    EXPECT_NE(page.find("Defect 17 &lt;of&gt; the test project"), std::string::npos) << page.substr(0, 2000);

    // Trend of the states by week, with a bar chart of the found ones.
    auto* trend = new CTrendReport();
    trend->m_title.Assign("Weekly");
    trend->m_periodUnits = 2;
    trend->m_reportOn = 1;
    trend->m_periodFrom.SetDate(2004, 3, 1);
    trend->m_periodThrough.SetDate(2004, 4, 30);
    trend->m_charts.AddChart(Chart(3, {400}));
    ServerSheet(*trend, "NonDetailReport.xslt", kReportTypeTrend);
    auto trendData = std::make_unique<CAXItemTrendReportData>();
    trendData->SetReport(trend, true);
    run = RunReport(trendData.release());
    ASSERT_EQ(run.Status(), 0) << run.Text();
    ASSERT_EQ(run.response->m_graphicFiles.GetCount(), 1);
    const std::string png = Fetch(run.response->m_graphicFiles.GetAt(1)->GetCString());
    EXPECT_EQ(png.substr(0, 4), "\x89PNG");
    page = Fetch(run.response->m_htmlFiles.GetAt(1)->GetCString());
    EXPECT_NE(page.find("CLIENT/chart1.png"), std::string::npos);
    EXPECT_NE(page.find("3/8/2004"), std::string::npos) << "weekly rows from the given start";

    // Distribution of the defects by the user who found them, as a pie.
    auto* distrib = new CDistribReport();
    distrib->m_title.Assign("Finders");
    distrib->m_reportOn = 1;
    distrib->m_userAction = 1;
    distrib->m_charts.AddChart(Chart(1, {92}));
    ServerSheet(*distrib, "NonDetailReport.xslt", kReportTypeDistribution);
    auto distribData = std::make_unique<CAXItemDistribReportData>();
    distribData->SetReport(distrib, true);
    run = RunReport(distribData.release());
    ASSERT_EQ(run.Status(), 0) << run.Text();
    EXPECT_EQ(run.response->m_graphicFiles.GetCount(), 1);
    page = Fetch(run.response->m_htmlFiles.GetAt(1)->GetCString());
    EXPECT_NE(page.find("Unknown"), std::string::npos);
    // The Totals row ends with the grand total, in the Totals column: every
    // defect once.
    const size_t totals = page.rfind("<th>Totals</th>");
    ASSERT_NE(totals, std::string::npos) << page;
    const std::string totalsRow = page.substr(totals, page.find("</tr>", totals) - totals);
    EXPECT_EQ(totalsRow.substr(totalsRow.rfind("<td>")),
              "<td><b>" + std::to_string(kDefectCount) + "</b></td>")
        << totalsRow;

    // Detail of every defect.
    auto* detail = new CDetailReport();
    detail->m_title.Assign("Details");
    ServerSheet(*detail, "DefectDetailReport.xslt", kReportTypeDetail);
    auto detailData = std::make_unique<CAXItemDetailReportData>();
    detailData->SetReport(detail, true);
    run = RunReport(detailData.release());
    ASSERT_EQ(run.Status(), 0) << run.Text();
    page = Fetch(run.response->m_htmlFiles.GetAt(1)->GetCString());
    EXPECT_NE(page.find("Found while testing."), std::string::npos);
    EXPECT_NE(page.find("Defect 40 &lt;of&gt; the test project"), std::string::npos);
    EXPECT_FALSE(std::filesystem::is_empty(tmp)) << "the fetched files came in elsewhere";
    client_.reset();
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(tmp)) left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{});
}

// The report project with a second user, a copy of the administrator who
// wants the status without the assignment.
bool FillReportProjectWithPlainStatusUser(const std::string& folder) {
    if (!FillReportProject(folder)) return false;
    CAmbrixDatabase db;
    int32_t status = 1;
    bool repair = false;
    if (!db.Initialize(folder.c_str(), &status, true) || !db.OpenDatabaseTables(&repair)) return false;
    CUserList users;
    bool ok = db.ReadAllUsersIntoUserList(&users, nullptr) && users.GetCount() > 0;
    if (ok) {
        std::unique_ptr<CUser> user(static_cast<CUser*>(users.GetItem(1)->Clone()));
        user->m_recordId = -1;
        user->LoginName.Assign(both_servers::kSecondLogin);
        user->FirstName.Assign(both_servers::kSecondLogin);
        ok = user->GetDisplaySettings() != nullptr;
        if (ok) {
            user->GetDisplaySettings()->m_recordId = -1;
            user->GetDisplaySettings()->statusWithAssignment = 0;
            ok = db.SaveUserRecord(user.get(), true) != -1;
        }
    }
    db.CloseDatabaseTables();
    db.UnitializeDatabaseTables();
    return ok;
}

// Two users who differ in whether the status shows the assignment: each
// one's detail report of the same defects shows the status that user's way.
TEST_F(ReportE2ETest, EachUsersDetailReportShowsTheStatusAsThatUsersSettingsAsk) {
    TwoServersSetup setup;
    setup.fillProject = FillReportProjectWithPlainStatusUser;
    setup.otherUsers = {both_servers::kSecondLogin};
    StartServers(setup);
    ASSERT_FALSE(HasFatalFailure());
    // The status of the first defect, alone on the page.
    const char* statusSheet =
        "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
        "<xsl:output method=\"text\"/><xsl:template match=\"/\"><xsl:value-of "
        "select=\"(//defect-status)[1]\"/></xsl:template></xsl:stylesheet>";
    const struct {
        std::string login, password;
        bool assignment;
    } users[] = {{servers_->Login(), servers_->Password(), true},
                 {both_servers::kSecondLogin, servers_->PasswordOf(both_servers::kSecondLogin), false}};
    std::vector<std::string> statuses;
    for (const auto& user : users) {
        SCOPED_TRACE(user.login);
        client_ = LogOn(user.login, user.password);
        auto* detail = new CDetailReport();
        detail->m_title.Assign("Status");
        detail->m_styleSheet.m_name.Assign("status.xslt");
        detail->m_styleSheet.m_reportType = kReportTypeDetail;
        detail->m_styleSheet.m_scope = kStyleScopeLocal;
        auto data = std::make_unique<CAXItemDetailReportData>();
        data->SetReport(detail, true);
        const Run run = RunReport(data.release(), statusSheet);
        ASSERT_EQ(run.Status(), 0) << run.Text();
        statuses.push_back(Fetch(run.response->m_htmlFiles.GetAt(1)->GetCString()));
        EXPECT_EQ(statuses.back().find(", not assigned") != std::string::npos, user.assignment)
            << statuses.back();
        client_->LogOff();
        client_.reset();
    }
    ASSERT_EQ(statuses.size(), 2u);
    EXPECT_EQ(statuses[0], statuses[1] + ", not assigned") << "the same state, shown two ways";
}

// The report project whose administrator sees only the defects he found
// (every third).
bool FillOwnDefectsOnlyProject(const std::string& folder) {
    std::string why;
    const bool ok =
        FillReportProject(folder) && ax::testing::EditUserGroups(
                                         folder, [](CUserGroup& group) { group.OnlyMyAdd = 1; }, &why);
    EXPECT_TRUE(ok) << why;
    return ok;
}

// The records a client sends with a detail report (what the list and record
// windows print) are reported as they came, but a defect the user may not
// see stays out: sent as a defect, or as the Workbook's item of a defect
// assigned to him, which the report writes as the project's defect.
TEST_F(ReportE2ETest, SentRecordsAreReportedAndADefectTheUserMayNotSeeStaysOut) {
    Start(std::string(), FillOwnDefectsOnlyProject);
    ASSERT_NE(client_, nullptr);
    const auto run = [&](int32_t kind, CItemToTrackList* records, const char* sheet) {
        auto* detail = new CDetailReport();
        detail->SetRecordTypeFromKind(kind);
        detail->m_title.Assign("Printed");
        ServerSheet(*detail, sheet, kReportTypeDetail);
        detail->m_styleSheet.m_dataProvider = detail->m_recordType;
        auto data = std::make_unique<CAXItemDetailReportData>();
        data->SetItemList(records, true);
        data->SetReport(detail, true);
        Run done = RunReport(data.release());
        EXPECT_EQ(done.Status(), 0) << done.Text();
        return done.Status() == 0 && done.response->m_htmlFiles.GetCount() > 0
                   ? Fetch(done.response->m_htmlFiles.GetAt(1)->GetCString())
                   : std::string();
    };
    // Defects 3 and 1 sent: the administrator found 3, not 1.
    auto* defects = new CDefectList();
    for (int32_t id : {3, 1}) {
        auto* defect = new CDefect();
        defect->m_recordId = id;
        defect->m_summary.Assign(("Defect " + std::to_string(id) + " as the client sent it").c_str());
        defects->Add(defect);
    }
    std::string page = run(kRecordKindDefect, defects, "DefectDetailReport.xslt");
    EXPECT_NE(page.find("Defect 3 as the client sent it"), std::string::npos) << page;
    EXPECT_EQ(page.find("Defect 1 as the client sent it"), std::string::npos) << page;

    // A task of the user's own and the Workbook's items of defects 3 and 1.
    auto* tasks = new CTaskList();
    auto* ownTask = new CTask();
    ownTask->m_recordId = 7;
    ownTask->m_text.Assign("Write the release notes");
    tasks->Add(ownTask);
    for (int32_t id : {3, 1}) {
        auto* item = new CTask();
        item->m_recordId = id;
        item->m_itemKind = 1;
        item->m_defect = id;
        tasks->Add(item);
    }
    page = run(kRecordKindTask, tasks, "WorkbookDetailReport.xslt");
    EXPECT_NE(page.find("Write the release notes"), std::string::npos) << page;
    EXPECT_NE(page.find("Defect 3 &lt;of&gt; the test project"), std::string::npos) << page;
    EXPECT_EQ(page.find("Defect 1 &lt;of&gt; the test project"), std::string::npos) << page;
}

// The detail report of a filter words each of its rows as the filter editor
// does, with its negation, parentheses and connector.
TEST_F(ReportE2ETest, AFilterDetailReportHoldsEveryRowOfTheFilter) {
    Start(std::string(), FillFilterReportProject);
    ASSERT_NE(client_, nullptr);
    auto filters = client_->List(kRecordKindDefectFilter);
    ASSERT_TRUE(filters && filters->m_recordList.object) << client_->StatusText();
    ASSERT_EQ(filters->m_recordList.object->GetRowCount(), 1);
    CAXRequestDynamicReportHTML request;
    request.m_recordKind = kRecordKindDefectFilter;
    request.m_reportKind = kReportTypeDetail;
    request.m_recordIds.AppendValue(filters->m_recordList.object->GetRowRecordId(1));
    auto answer = client_->Ask(request);
    auto* report = dynamic_cast<CAXRequestDynamicReportHTMLResp*>(answer.get());
    ASSERT_NE(report, nullptr) << client_->StatusText();
    ASSERT_EQ(report->GetStatus(), 0) << ax::testing::Str(report->GetText());
    const std::string page = report->m_html.GetCString();
    EXPECT_NE(page.find("Open work"), std::string::npos) << page;
    // A row's leading blank is kept as a no-break space (0xA0 in the page's Latin-1).
    for (const char* row : {"\xA0NOT (Summary contains the string \"draft\" OR ",
                            "Summary contains the string \"test project\")"})
        EXPECT_NE(page.find(row), std::string::npos) << row << "\n" << page;
}

// A list report on the fly reports the chosen defects with the session's
// list columns: the request's ids, else the session's current list.
TEST_F(ReportE2ETest, AListReportOnTheFlyHoldsTheCellsOfTheChosenDefects) {
    Start();
    const int32_t kDefectsKind = kRecordKindDefect;
    auto fetchList = [&](const CAdvDynamicArray& ids) {
        CAXRequestGetRecordList request;
        request.m_kind = kDefectsKind;
        request.m_recordIds.CopyFrom(ids);
        return client_->Ask(request);
    };
    auto whole = fetchList(CAdvDynamicArray());
    auto* listed = dynamic_cast<CAXRequestGetRecordListResp*>(whole.get());
    ASSERT_NE(listed, nullptr);
    ASSERT_NE(listed->m_recordList.object, nullptr);
    const CAXRecordList& rows = *listed->m_recordList.object;
    ASSERT_EQ(rows.GetRowCount(), kDefectCount);
    // The summaries of the defects by record id, as the page shows them.
    auto summaryOf = [&](int32_t recordId) {
        for (int32_t c = 1; c <= rows.GetColumnCount(); ++c) {
            if (rows.GetColumnCode(c) != 2) continue;
            for (int32_t r = 1; r <= rows.GetRowCount(); ++r) {
                AXRecordListCell cell = 0;
                int32_t kind = 0;
                if (rows.GetRowRecordId(r) == recordId && rows.GetCellAt(r, c, &cell, &kind))
                    return std::string(RecordListCellValue(cell, kind).text->GetCString());
            }
        }
        return std::string();
    };
    CAdvDynamicArray chosen;
    for (int32_t r : {3, 17, 29}) chosen.AppendValue(rows.GetRowRecordId(r));
    const int32_t other = rows.GetRowRecordId(5);
    ASSERT_FALSE(summaryOf(other).empty()) << "the session's defect columns hold the summary";

    auto runOnTheFly = [&](const CAdvDynamicArray& ids) {
        CAXRequestDynamicReportHTML request;
        request.m_recordKind = kDefectsKind;
        request.m_reportKind = kReportTypeList;
        request.m_recordIds.CopyFrom(ids);
        auto answer = client_->Ask(request);
        auto* report = dynamic_cast<CAXRequestDynamicReportHTMLResp*>(answer.get());
        EXPECT_NE(report, nullptr) << client_->StatusText();
        EXPECT_EQ(answer ? answer->GetStatus() : 255, 0) << ax::testing::Str(answer ? answer->GetText() : nullptr);
        return report != nullptr ? std::string(report->m_html.GetCString()) : std::string();
    };
    auto escaped = [](std::string text) {
        for (size_t at = 0; (at = text.find_first_of("<>", at)) != std::string::npos;)
            text.replace(at, 1, text[at] == '<' ? "&lt;" : "&gt;");
        return text;
    };
    // The request's ids: those defects alone.
    std::string page = runOnTheFly(chosen);
    for (int32_t i = 1; i <= chosen.GetCount(); ++i)
        EXPECT_NE(page.find(escaped(summaryOf(chosen.GetValueAt(i)))), std::string::npos)
            << summaryOf(chosen.GetValueAt(i)) << "\n" << page.substr(0, 3000);
    EXPECT_EQ(page.find(escaped(summaryOf(other))), std::string::npos);
    // No ids: the session's current list, here every defect.
    const CAdvDynamicArray none;
    page = runOnTheFly(none);
    for (int32_t r = 1; r <= rows.GetRowCount(); ++r)
        EXPECT_NE(page.find(escaped(summaryOf(rows.GetRowRecordId(r)))), std::string::npos) << r;
    // Ids that name no defect make no page.
    CAXRequestDynamicReportHTML nothing;
    nothing.m_recordKind = kDefectsKind;
    nothing.m_reportKind = kReportTypeList;
    nothing.m_recordIds.AppendValue(999999);
    auto refused = client_->Ask(nothing);
    ASSERT_NE(refused, nullptr) << client_->StatusText();
    EXPECT_EQ(refused->GetStatus(), 16);
    EXPECT_EQ(ax::testing::Str(refused->GetText()), "Report contained no pages to print.");
}

TEST_F(ReportE2ETest, RunsThatCannotBeMadeEndWithTheirStatus) {
    Start();
    auto listWith = [](int16_t scope, const char* name) {
        auto* list = new CListReport();
        list->m_columns.AppendValue(2);
        list->m_styleSheet.m_name.Assign(name);
        list->m_styleSheet.m_reportType = kReportTypeList;
        list->m_styleSheet.m_scope = scope;
        auto* data = new CAXItemListReportData();
        data->SetReport(list, true);
        return data;
    };
    EXPECT_EQ(RunReport(listWith(kStyleScopeServer, "Missing.xslt")).Status(), 101);
    // A name that climbs out of the style sheet folder is no sheet of it.
    EXPECT_EQ(RunReport(listWith(kStyleScopeServer, "../../AmbrixData.dtd")).Status(), 101);
    EXPECT_EQ(RunReport(listWith(7, "NonDetailReport.xslt")).Status(), 102);
    Run broken = RunReport(listWith(kStyleScopeLocal, "mine.xslt"), "<xsl:stylesheet");
    EXPECT_EQ(broken.Status(), 103);
    EXPECT_EQ(broken.Text().rfind("The style sheet could not be compiled.", 0), 0u) << broken.Text();
    // The client learns which file, not where the server keeps it.
    EXPECT_EQ(broken.Text().find(servers_->ServerTempFolder()), std::string::npos) << broken.Text();
    // ... and by the name the user gave it, not the server's file of it.
    EXPECT_NE(broken.Text().find("mine.xslt:1:"), std::string::npos) << broken.Text();
    EXPECT_EQ(broken.Text().find("ax-"), std::string::npos) << broken.Text();
    // A client's sheet runs in the same sandbox as the shipped ones.
    Run prying = RunReport(listWith(kStyleScopeLocal, "mine.xslt"),
                           "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                           "<xsl:template match=\"/\"><p><xsl:value-of select=\"document('/etc/passwd')\"/></p>"
                           "</xsl:template></xsl:stylesheet>");
    if (prying.Status() == 0 && prying.response->m_htmlFiles.GetCount() > 0)
        EXPECT_EQ(Fetch(prying.response->m_htmlFiles.GetAt(1)->GetCString()).find("root:"), std::string::npos);
}

TEST_F(ReportE2ETest, OnlyTheFilesOfTheSessionsRunsAreServed) {
    Start();
    uint8_t status = 0;
    for (const std::string& path : {servers_->DataFolder() + "/AXServDb/Servers.axt", std::string("/etc/passwd"),
                                    servers_->ServerTempFolder() + "/../registry"}) {
        EXPECT_EQ(Fetch(path, &status), "") << path;
        EXPECT_EQ(status, 16) << path;
    }
    // A graphic by name (198): the session's page is served; a name of no
    // file, or one that climbs out, is refused with its status and text.
    Run run = RunReport(LocalSheetList(), kPlainSheet);
    ASSERT_EQ(run.Status(), 0) << run.Text();
    ASSERT_EQ(run.response->m_htmlFiles.GetCount(), 1);
    const std::string page = run.response->m_htmlFiles.GetAt(1)->GetCString();
    for (const std::string& name : {page.substr(page.rfind('/') + 1), std::string("missing.png"),
                                    std::string("../../../../../../etc/passwd")}) {
        SCOPED_TRACE(name);
        CAXRequestGetGraphicFile graphic;
        graphic.m_fileName.Assign(name.c_str());
        auto answer = client_->Ask(graphic);
        auto* file = dynamic_cast<CAXRequestGetGraphicFileResp*>(answer.get());
        ASSERT_NE(file, nullptr) << client_->StatusText();
        if (name == "missing.png" || name.find('/') != std::string::npos) {
            EXPECT_EQ(file->GetStatus(), 16);
            EXPECT_EQ(ax::testing::Str(file->GetText()),
                      "Ambrix was unable to locate one or more images included in this report's XSLT file.");
            EXPECT_EQ(file->GetLocalPath().GetLength(), 0);
        } else {
            EXPECT_EQ(file->GetStatus(), 0) << ax::testing::Str(file->GetText());
            EXPECT_EQ(Slurp(file->GetLocalPath().GetCString()), Slurp(page));
        }
    }
}

TEST_F(ReportE2ETest, ARunOverAnyOfItsLimitsEndsWithThatLimitsTextLeavesNothingAndTheServerServesOn) {
    Start("dword\tMaxReportSize\t1\ndword\tMaxReportFiles\t5\ndword\tMaxReportMemory\t16\n");
    struct Case {
        const char* name;
        const char* sheet;
        uint8_t status;
        const char* text;
    };
    const Case cases[] = {
        {"more pages than files allowed",
         "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\" "
         "xmlns:exsl=\"http://exslt.org/common\" extension-element-prefixes=\"exsl\"><xsl:template "
         "match=\"/\">"
         "<xsl:for-each select=\"//*\"><exsl:document href=\"page{position()}.html\"><p/></exsl:document>"
         "</xsl:for-each><html/></xsl:template></xsl:stylesheet>",
         104, "The report was stopped because it wrote more files than allowed."},
        {"a page over the megabyte",
         "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\" "
         "xmlns:str=\"http://exslt.org/strings\"><xsl:template match=\"/\"><html><xsl:for-each "
         "select=\"//*\">"
         "<p><xsl:value-of select=\"str:padding(20000, 'x')\"/></p></xsl:for-each></html></xsl:template>"
         "</xsl:stylesheet>",
         104, "The report was stopped because its output grew larger than allowed."},
        // 100 kB doubled 14 times would be 1.6 GB; the run may take 16 MB.
        {"a string doubled past the memory",
         "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\" "
         "xmlns:str=\"http://exslt.org/strings\"><xsl:template match=\"/\"><xsl:call-template "
         "name=\"double\">"
         "<xsl:with-param name=\"s\" select=\"str:padding(100000, 'x')\"/><xsl:with-param name=\"n\" "
         "select=\"14\"/>"
         "</xsl:call-template></xsl:template><xsl:template name=\"double\"><xsl:param name=\"s\"/>"
         "<xsl:param name=\"n\"/><xsl:choose><xsl:when test=\"$n &gt; 0\"><xsl:call-template name=\"double\">"
         "<xsl:with-param name=\"s\" select=\"concat($s, $s)\"/><xsl:with-param name=\"n\" select=\"$n - "
         "1\"/>"
         "</xsl:call-template></xsl:when><xsl:otherwise><p><xsl:value-of select=\"string-length($s)\"/></p>"
         "</xsl:otherwise></xsl:choose></xsl:template></xsl:stylesheet>",
         103, "The report was stopped because it used more memory than allowed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Run run = RunReport(LocalSheetList(), c.sheet);
        EXPECT_EQ(run.Status(), c.status) << run.Text();
        EXPECT_EQ(run.Text(), c.text);
        ASSERT_NE(run.response, nullptr);
        EXPECT_EQ(run.response->m_htmlFiles.GetCount(), 0);
        EXPECT_EQ(RunFolders(), 0u) << "a run stopped at a limit leaves nothing behind";
    }
    // A run within the limits is served as ever.
    Run small = RunReport(LocalSheetList(), kPlainSheet);
    EXPECT_EQ(small.Status(), 0) << small.Text();
    EXPECT_EQ(RunFolders(), 1u);
}

TEST_F(ReportE2ETest, ARunLongerThanAllowedIsStopped) {
    Start("dword\tMaxReportTime\t1\n");
    const SheetCase cases[] = {
        // 2^60 template calls: it never ends by itself.
        {"endless templates", kEndlessSheet},
        // One XPath expression over every element, four deep: the time goes
        // inside one instruction of the sheet.
        {"one endless expression",
         "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
         "<xsl:template match=\"/\"><xsl:value-of select=\"count(//*[count(//*[count(//*[count(//*) &gt; 0]) "
         "&gt; "
         "0]) &gt; 0])\"/></xsl:template></xsl:stylesheet>"},
    };
    for (const SheetCase& c : cases) {
        SCOPED_TRACE(c.name);
        Run run = RunReport(LocalSheetList(), c.sheet);
        EXPECT_EQ(run.Status(), 103);
        EXPECT_EQ(run.Text(), "The report was stopped because it ran longer than allowed.");
        EXPECT_EQ(RunFolders(), 0u);
    }
}

TEST_F(ReportE2ETest, ARunEndsWithItsSessionAndOneUserRunsNoMoreAtOnceThanAllowed) {
    Start("dword\tMaxReportRunsPerUser\t1\n");
    // The desktop client starts an endless run and is gone before its answer.
    ASSERT_TRUE(StartEndlessDesktopRun());

    // Meanwhile the same user's add-in may not start another.
    TrackerClient addIn(servers_->ServerPort());
    ASSERT_NE(addIn.Connect(TrackerClient::kAddIn), nullptr);
    auto logon = addIn.LogOn(servers_->ProjectId(), servers_->Login(), servers_->Password());
    ASSERT_TRUE(logon && logon->GetStatus() == 0) << addIn.StatusText();
    auto small = [&] {
        CAXRequestRunReportHTMLFiles request;
        MakeSmallRun(request);
        return addIn.Ask(request);
    };
    auto refused = small();
    ASSERT_NE(refused, nullptr) << addIn.StatusText();
    EXPECT_EQ(refused->GetStatus(), 16);
    EXPECT_EQ(ax::testing::Str(refused->GetText()),
              "You are running as many reports at once as the server allows (1); run this one when another has "
              "ended.");

    // The desktop client goes away: its run ends with it.
    client_.reset();
    EXPECT_TRUE(AwaitRunningReports(0)) << "the run outlived its session";
    // The report program is gone before the thread that ran it has given the
    // user's place back: the add-in asks until it is served (two minutes at
    // most), as a user would.
    std::unique_ptr<CAXRequestResponse> served;
    for (int k = 0; k < 1200; ++k) {
        served = small();
        if (served == nullptr || served->GetStatus() != 16) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_NE(served, nullptr) << addIn.StatusText();
    EXPECT_EQ(served->GetStatus(), 0) << ax::testing::Str(served->GetText());
}

TEST_F(ReportE2ETest, RunsBeyondTheServersLimitWaitTheirTurn) {
    Start("dword\tMaxReportsAtOnce\t1\n");
    // The desktop client's endless run takes the only place.
    ASSERT_TRUE(StartEndlessDesktopRun());

    // The add-in's run is told that it waits, and waits.
    TrackerClient addIn(servers_->ServerPort());
    ASSERT_NE(addIn.Connect(TrackerClient::kAddIn), nullptr);
    auto logon = addIn.LogOn(servers_->ProjectId(), servers_->Login(), servers_->Password());
    ASSERT_TRUE(logon && logon->GetStatus() == 0) << addIn.StatusText();
    std::promise<size_t> toldToWait;
    std::vector<std::string> progress;
    std::unique_ptr<CAXRequestResponse> answer;
    std::thread second([&] {
        CAXRequestRunReportHTMLFiles request;
        MakeSmallRun(request);
        addIn.Connection().Transact(&request, answer, [&](CAXRequest* notice) {
            auto* status = dynamic_cast<CAXRequestResponse*>(notice);
            if (status == nullptr) return;
            CAXString text;
            status->GetMessageText(text);
            progress.push_back(text.GetCString());
            if (progress.size() == 1) toldToWait.set_value(RunningReports());
        });
    });
    std::future<size_t> told = toldToWait.get_future();
    ASSERT_EQ(told.wait_for(std::chrono::minutes(2)), std::future_status::ready);
    EXPECT_EQ(told.get(), 1u) << "only the endless run's program while the second waits";

    // The desktop client goes away: its run ends and the waiting one runs.
    client_.reset();
    second.join();
    ASSERT_NE(answer, nullptr) << addIn.StatusText();
    EXPECT_EQ(answer->GetStatus(), 0) << ax::testing::Str(answer->GetText());
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), "Waiting for other reports to end.");
    EXPECT_EQ(progress.back(), "Transforming XML    ");
}

}  // namespace
