// Reports on both real programs: a desktop-like client defines each of the
// four report kinds, runs it on the server with its progress texts, and
// fetches the pages and charts the report library wrote; the failures of a
// run reach the client as their statuses.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "messages/ax_report_messages.h"
#include "model/chart.h"
#include "model/defect.h"
#include "model/report.h"
#include "model/report_data.h"
#include "model/reported_by.h"
#include "server/app/both_servers_test_helpers.h"
#include "server/db/project/project_database.h"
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

class ReportE2ETest : public both_servers::BothServersTest {
protected:

    void Start(const std::string& registryLines = std::string()) {
        TwoServersSetup setup;
        setup.fillProject = [](const std::string& folder) { return FillReportProject(folder); };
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

    std::unique_ptr<TrackerClient> client_;
};

TEST_F(ReportE2ETest, EachReportKindRunsWithItsProgressAndItsFilesCanBeFetched) {
    Start();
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
    CAXRequestGetGraphicFile graphic;
    graphic.m_fileName.Assign("../../../../../../etc/passwd");
    auto answer = client_->Ask(graphic);
    auto* file = dynamic_cast<CAXRequestGetGraphicFileResp*>(answer.get());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(Slurp(file->GetLocalPath().GetCString()).find("root:"), std::string::npos);
}

TEST_F(ReportE2ETest, PagesOverTheSizeLimitAreStillListedWithTheirStatus) {
    Start("dword\tMaxReportSize\t0\n");
    auto* list = new CListReport();
    list->m_columns.AppendValue(2);
    ServerSheet(*list, "NonDetailReport.xslt", kReportTypeList);
    auto* data = new CAXItemListReportData();
    data->SetReport(list, true);
    Run run = RunReport(data);
    EXPECT_EQ(run.Status(), 104);
    EXPECT_EQ(run.response->m_htmlFiles.GetCount(), 1);
}

TEST_F(ReportE2ETest, ARunLongerThanAllowedIsStopped) {
    Start("dword\tMaxReportTime\t1\n");
    auto* list = new CListReport();
    list->m_columns.AppendValue(2);
    list->m_styleSheet.m_name.Assign("endless.xslt");
    list->m_styleSheet.m_reportType = kReportTypeList;
    list->m_styleSheet.m_scope = kStyleScopeLocal;
    auto* data = new CAXItemListReportData();
    data->SetReport(list, true);
    // 2^60 template calls: it never ends by itself.
    Run run = RunReport(
        data, "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
              "<xsl:template match=\"/\"><xsl:call-template name=\"t\"><xsl:with-param name=\"n\" select=\"60\"/>"
              "</xsl:call-template></xsl:template><xsl:template name=\"t\"><xsl:param name=\"n\"/>"
              "<xsl:if test=\"$n &gt; 0\"><xsl:call-template name=\"t\"><xsl:with-param name=\"n\" "
              "select=\"$n - 1\"/></xsl:call-template><xsl:call-template name=\"t\"><xsl:with-param name=\"n\" "
              "select=\"$n - 1\"/></xsl:call-template></xsl:if></xsl:template></xsl:stylesheet>");
    EXPECT_EQ(run.Status(), 103);
    EXPECT_EQ(run.Text(), "The report was stopped because it ran longer than allowed.");
}

}  // namespace
