/*
 * Checks report preparation and the XML written from it against a real project cache. Each test
 * adds defects in memory, sets up a report by hand, hands it to a data block that is prepared
 * under the shared context, and then looks at the block's table, at the XML text, or at both. That
 * context takes its snapshot of the defects at the first preparation, so a test adds and edits its
 * defects before it prepares its first report. Users, groups and display settings are changed
 * directly in the cached objects, also between two reports of one test.
 */
#include "server/services/reports/report_services.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "model/defect.h"
#include "model/display_settings.h"
#include "model/field_security.h"
#include "model/group.h"
#include "model/lookup.h"
#include "model/record_list.h"
#include "model/report.h"
#include "model/report_data.h"
#include "model/reported_by.h"
#include "model/user.h"
#include "model/workflow.h"
#include "server/cache/ambrix_db_cache.h"
#include "server/db/db_fixture_test_helpers.h"
#include "server/db/project/db_builder.h"
#include "server/db/project/project_fixture_test_helpers.h"
#include "server/services/reports/report_context_test_helpers.h"
#include "server/services/xml/ax_xml_format.h"
#include "testing/temp_folder.h"

namespace {

// A project with its defaults opened into a real cache; defects are added to
// the cache's list in memory only, which is all that preparation reads.
class ReportServicesTest : public ax::testing::TempFolderTest {
protected:
    // The order matters: the base class provides the folder, the default project must lie on disk
    // before the cache can open it, and the context is built from the opened cache. The helper
    // also sets admin_, which the tests use as the requesting user.
    void SetUp() override {
        TempFolderTest::SetUp();
        const std::string folder = dir_ + "/proj/";
        ASSERT_EQ(ax::server::db::testing::MakeDefaultProject(dir_, folder), kCreateOk);
        cache_ = std::make_unique<CAmbrixDbCache>();
        ASSERT_TRUE(cache_->Initialize(7, folder.c_str(), false));
        context_ = ax::server::reports::testing::AdministratorsReportContext(*cache_, &admin_);
        ASSERT_NE(admin_, nullptr);
    }
    // The database is closed and the cache destroyed before the base class has its turn with the
    // folder that holds the project files. After this, context_ and admin_ must not be used.
    void TearDown() override {
        cache_->CloseDatabase();
        cache_.reset();
        TempFolderTest::TearDown();
    }

    // A defect with a number, found on the day by the user.
    int32_t AddDefect(int32_t number, int32_t foundBy, int day) {
        // Record ids are the number plus 1000, so defect 3 has the id 1003 and a mix-up of number
        // and id shows in the expectations. A foundBy of 0 stands for nobody: such a defect fails
        // the own-records-only rule and is counted as "Unknown" by finder.
        auto* defect = new CDefect();
        defect->m_recordId = 1000 + number;
        defect->m_number = number;
        defect->m_summary.Assign(("Defect " + std::to_string(number)).c_str());
        auto* found = new CReportedByRecord();
        found->m_foundBy = foundBy;
        found->m_dateFound.SetDate(2004, 3, static_cast<int16_t>(day));
        // The reported-by record carries both the finder and the found date, which is why a defect
        // needs one before the trend, the distribution or the own-records rule can place it.
        defect->AddReportedBy(found, true);
        cache_->GetDefects().Add(defect);
        return defect->m_recordId;
    }
    // The admin's group sees only what its members reported.
    void OwnRecordsOnly() {
        // Changes the cached group itself. The flag is read when a report is prepared, so this may
        // come before or after the defects are added, but must come before Prepared.
        auto* group = dynamic_cast<CUserGroup*>(cache_->GetUserGroups().FindById(admin_->idUsrGroup));
        ASSERT_NE(group, nullptr);
        group->OnlyMyAdd = 1;
    }
    // The texts of every element of that name, as libxml2 reads the data (UTF-8).
    static std::vector<std::string> TextsOf(const std::string& xml, const char* element) {
        // Walks the tree with a stack of its own instead of recursion. The last child pushed is
        // the first one visited, so the texts do not come in document order; callers either search
        // the result or expect a single element. Data that does not parse yields one telltale
        // text, which makes the caller's comparison fail with a readable message.
        std::vector<std::string> texts;
        xmlDocPtr document = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr, XML_PARSE_NONET);
        if (document == nullptr) return {"(the data does not parse)"};
        std::vector<xmlNodePtr> open = {xmlDocGetRootElement(document)};
        while (!open.empty()) {
            xmlNodePtr node = open.back();
            open.pop_back();
            for (xmlNodePtr child = node != nullptr ? node->children : nullptr; child != nullptr; child = child->next)
                if (child->type == XML_ELEMENT_NODE) open.push_back(child);
            // The children were pushed before this check, so elements below one with another name
            // are still reached, and so are matches nested inside a match.
            if (node == nullptr || xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>(element)) != 0) continue;
            // libxml2 returns a newly allocated copy of the text of the node and everything below
            // it, which has to be released with xmlFree once copied into the string.
            xmlChar* content = xmlNodeGetContent(node);
            texts.emplace_back(content != nullptr ? reinterpret_cast<const char*>(content) : "");
            xmlFree(content);
        }
        xmlFreeDoc(document);
        return texts;
    }
    // The distribution of defects by the user who found them.
    static CDistribReport* DistributionByFinder() {
        auto* report = new CDistribReport();
        report->m_reportOn = 1;
        report->m_userAction = 1;
        return report;
    }
    // The data made to own the report and prepared for the administrator.
    bool Prepared(CAXReportData& data, CReport* report) {
        // The block takes over the report before the preparation starts, so callers only create
        // the report and never delete it, even when the preparation returns false.
        data.SetReport(report, true);
        return PrepareReportData(data, context_);
    }
    // Writes with the same context as the preparation, so a field security list or display setting
    // under test must stay in place until the XML has been made.
    std::string Xml(const CAXReportData& data) {
        CAXXMLStringSink sink;
        WriteReportXml(data, sink, context_);
        return sink.m_text;
    }

    ax::server::db::testing::LogCapture log_;
    std::unique_ptr<CAmbrixDbCache> cache_;
    CUser* admin_ = nullptr;
    AXReportContext context_;
};

// The foreign defect is selected first, so the test would notice a report that merely kept the
// first selected item. The user's restriction wins over the explicit selection: two ids go in, one
// record comes out.
TEST_F(ReportServicesTest, DetailReportOfSelectedDefectsLeavesOutWhatTheUserMayNotSee) {
    OwnRecordsOnly();
    const int32_t own = AddDefect(1, admin_->GetRecordId(), 1);
    const int32_t foreign = AddDefect(2, 0, 2);
    auto* report = new CDetailReport();
    report->m_printAllItems = 0;
    report->m_selectedItems.AppendValue(foreign);
    report->m_selectedItems.AppendValue(own);
    CAXItemDetailReportData data;
    ASSERT_TRUE(Prepared(data, report));
    ASSERT_NE(data.GetRecordList(), nullptr);
    ASSERT_EQ(data.GetRecordList()->GetCount(), 1);
    EXPECT_EQ(data.GetRecordList()->GetItem(1)->GetRecordId(), own);
    const std::string xml = Xml(data);
    EXPECT_NE(xml.find("Defect 1"), std::string::npos);
    EXPECT_EQ(xml.find("Defect 2"), std::string::npos);
}

// A defect's status in a detail report shows its assignment as the
// requesting user's display settings ask, and never to a user who may not see
// who is assigned.
TEST_F(ReportServicesTest, ADetailReportsStatusShowsTheAssignmentAsTheRequestingUsersSettingsAsk) {
    const int32_t id = AddDefect(1, admin_->GetRecordId(), 1);
    auto* defect = dynamic_cast<CDefect*>(cache_->GetDefects().FindById(id));
    ASSERT_NE(defect, nullptr);
    const CStateDefinitionList* states = cache_->GetWorkflow().GetStates();
    ASSERT_TRUE(states != nullptr && states->GetCount() > 0);
    const CStateDefinition* open = states->GetState(1);
    ASSERT_NE(open, nullptr);
    defect->m_stateId = open->m_recordId;
    defect->m_assignees.AppendValue(admin_->GetRecordId());
    const std::string plain = open->m_Name.GetCString();
    ASSERT_FALSE(plain.empty());
    CFieldSecurityList assigneesHidden;
    assigneesHidden.SetFieldSecurity(101, kFieldSecurityEdit, kFieldHidden);
    ASSERT_NE(admin_->GetDisplaySettings(), nullptr);
    // The assignment may appear only when the setting is on and field 101 is not hidden. The
    // second case switches off the setting alone, the third hides the field alone, so each
    // condition is shown to be enough to suppress it.
    const struct {
        uint8_t setting;
        const CFieldSecurityList* security;
        bool assigned;
    } cases[] = {{1, nullptr, true}, {0, nullptr, false}, {1, &assigneesHidden, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.setting) + (c.security != nullptr ? " hidden" : ""));
        admin_->GetDisplaySettings()->statusWithAssignment = c.setting;
        context_.fieldSecurity = c.security;
        auto* report = new CDetailReport();
        report->m_printAllItems = 1;
        CAXItemDetailReportData data;
        ASSERT_TRUE(Prepared(data, report));
        const std::string xml = Xml(data);
        const size_t start = xml.find("<defect-status");
        ASSERT_NE(start, std::string::npos) << xml;
        // The search above leaves out the closing bracket because the opening tag may carry
        // attributes; the status text begins after the next bracket that closes the tag.
        const size_t text = xml.find('>', start) + 1;
        const std::string status = xml.substr(text, xml.find("</defect-status>", text) - text);
        // Something must follow the prefix, namely the assignee. With a state named "Open" the
        // prefix "Open, assigned to " has 18 characters, so the status needs at least 19.
        if (c.assigned) EXPECT_GT(status.size(), (plain + ", assigned to ").size()) << status;
        // With an assignment only the prefix is compared, as the form of the assignee's name is
        // not the subject here. Without one the length is npos, so the whole status must equal the
        // state's name and nothing may follow it.
        EXPECT_EQ(status.substr(0, c.assigned ? (plain + ", assigned to ").size() : std::string::npos),
                  c.assigned ? plain + ", assigned to " : plain);
    }
    // The list it may point to is local to this test, so the context must not keep the pointer
    // beyond it.
    context_.fieldSecurity = nullptr;
}

// The defects go in as 3, 1, 2 and the report sets no sort order of its own, yet the rows come out
// as 1 and 3. Defect 2, found by nobody, falls to the own-records rule.
TEST_F(ReportServicesTest, ListReportKeepsTheUsersDefectsInSortOrderWithEscapedCells) {
    AddDefect(3, admin_->GetRecordId(), 3);
    AddDefect(1, admin_->GetRecordId(), 1);
    AddDefect(2, 0, 2);
    cache_->GetDefects().GetDefect(1)->m_summary.Assign("a < b & \xe9");
    OwnRecordsOnly();
    auto* report = new CListReport();
    report->m_columns.AppendValue(1);
    report->m_columns.AppendValue(2);
    CAXItemListReportData data;
    ASSERT_TRUE(Prepared(data, report));
    const CAXRecordList* list = data.GetItemList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetRowCount(), 2);
    EXPECT_EQ(list->GetRowRecordId(1), 1001);
    EXPECT_EQ(list->GetRowRecordId(2), 1003);
    const std::string xml = Xml(data);
    // Searching backwards from position 0 can match only at the very start, so this demands that
    // the document begins with exactly these lines, CR LF included.
    EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                        "<!-- Non-Detail Report XML data file generated by Ambrix Pro -->\r\n<NorvaneReport ",
                        0),
              0u);
    // The two markup characters are written as entities, and the byte E9 as a numeric character
    // reference: 14 * 16 + 9 = 233.
    EXPECT_NE(xml.find("<Data>a &lt; b &amp; &#233;</Data>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<ColHeading ID=\"2\">"), std::string::npos);
}

// Every text of report data reaches the report library (read back with
// libxml2) as it was typed: each Windows-1252 byte as its character, those
// of 0x80-0x9F too (euro sign, dash, quotes); indentation, runs of spaces
// and tabs kept for the page as no-break spaces; a byte XML cannot hold left
// out. So in a list report's cells, in a distribution's row labels, which
// its charts draw, and in a detail report's single-line and multi-line
// fields.
TEST_F(ReportServicesTest, EveryReportTextReachesTheLibraryAsTyped) {
    const std::string nbsp = "\xC2\xA0";
    // In the second case leading spaces all become no-break spaces, while a run inside the text
    // keeps its first space plain. Tabs fill up to stops eight columns apart: the first gives 8
    // no-break spaces, x then takes column 9, and the second tab fills the remaining 7 as one
    // plain space and 6 no-break ones. In the last case the literal is split because the b would
    // otherwise be read as another digit of the hex escape.
    const struct {
        const char* stored;  // Windows-1252
        std::string read;    // UTF-8
    } cases[] = {
        {"\xe9 \xfc \xdf \x80 \x97 \x93q\x94", "\xC3\xA9 \xC3\xBC \xC3\x9F \xE2\x82\xAC \xE2\x80\x94 \xE2\x80\x9Cq\xE2\x80\x9D"},
        {"  two  spaces ", nbsp + nbsp + "two " + nbsp + "spaces "},
        {"\tx\ty", nbsp + nbsp + nbsp + nbsp + nbsp + nbsp + nbsp + nbsp + "x " + nbsp + nbsp + nbsp + nbsp + nbsp + nbsp + "y"},
        {"a\x1f""b\x01", "ab"},
    };
    // Every defect is added first: the reports read a snapshot of them. One
    // defect a case, with the case as its summary, and one with them all as
    // the lines of its description.
    for (size_t i = 0; i < std::size(cases); ++i) {
        const int32_t id = AddDefect(static_cast<int32_t>(i + 1), admin_->GetRecordId(), 1);
        dynamic_cast<CDefect*>(cache_->GetDefects().FindById(id))->m_summary.Assign(cases[i].stored);
    }
    // Number 9 stays clear of the numbers 1 to 4 given out by the loop.
    const int32_t id = AddDefect(9, admin_->GetRecordId(), 1);
    // Detail: the summary (a single line) and the description, whose lines
    // the page breaks with "<br>".
    {
        auto* defect = dynamic_cast<CDefect*>(cache_->GetDefects().FindById(id));
        defect->m_summary.Assign(cases[0].stored);
        std::string description;
        for (const auto& c : cases) description += std::string(c.stored) + "\r\n";
        defect->m_description.Assign(description.c_str());
        defect->GetReportedByAt(1)->m_description.Assign(description.c_str());
        auto* report = new CDetailReport();
        report->m_printAllItems = 0;
        report->m_selectedItems.AppendValue(id);
        CAXItemDetailReportData data;
        ASSERT_TRUE(Prepared(data, report));
        const std::string xml = Xml(data);
        EXPECT_EQ(TextsOf(xml, "summary"), std::vector<std::string>{cases[0].read}) << xml;
        // Every line of the description ends in CR LF, the last one too, so the expected text also
        // ends in a break. The break is part of the element's text as libxml2 returns it, not a
        // child element. Comparing with a vector of one text also demands that the element occurs
        // exactly once.
        std::string lines;
        for (const auto& c : cases) lines += c.read + "<br>";
        EXPECT_EQ(TextsOf(xml, "description"), std::vector<std::string>{lines}) << xml;
    }
    // List: the summaries.
    {
        auto* report = new CListReport();
        report->m_columns.AppendValue(2);
        CAXItemListReportData data;
        ASSERT_TRUE(Prepared(data, report));
        const std::vector<std::string> cells = TextsOf(Xml(data), "Data");
        // Looks for each text anywhere among the cells, since the order of TextsOf is not the
        // order of the rows. Defect 9 is listed as well and repeats the text of the first case.
        for (const auto& c : cases)
            EXPECT_NE(std::find(cells.begin(), cells.end(), c.read), cells.end())
                << c.stored << " in " << ::testing::PrintToString(cells);
    }
    // Distribution by finder: the row of the admin, named as stored.
    for (const auto& c : cases) {
        // The name is changed after the snapshot was taken and still shows up, because users are
        // not part of the defects' snapshot. Only the start of the label is compared, as more than
        // the last name may stand in it.
        admin_->LastName.Assign(c.stored);
        CAXItemDistribReportData data;
        ASSERT_TRUE(Prepared(data, DistributionByFinder()));
        const std::vector<std::string> labels = TextsOf(Xml(data), "Label");
        EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                                [&c](const std::string& label) { return label.rfind(c.read, 0) == 0; }))
            << c.stored << " in " << ::testing::PrintToString(labels);
    }
}

// A defect without a product has the value 0 in that column: the cell is
// kept, so the number and the summary stay under their own headings.
TEST_F(ReportServicesTest, ListReportKeepsZeroCellsInTheirColumns) {
    AddDefect(7, admin_->GetRecordId(), 1);
    auto* report = new CListReport();
    // The field expected to be 0 comes first on purpose: if its cell were dropped, the number 7
    // would move into column 1 and both later checks would fail.
    for (int32_t field : {3, 1, 26}) report->m_columns.AppendValue(field);
    CAXItemListReportData data;
    ASSERT_TRUE(Prepared(data, report));
    const CAXRecordList* list = data.GetItemList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetRowCount(), 1);
    // Rows and columns count from 1, so the cells 1 to 3 match the fields 3, 1 and 26 in the order
    // they were appended.
    AXRecordListCell cell = 0;
    int32_t kind = 0;
    ASSERT_TRUE(list->GetCellAt(1, 1, &cell, &kind));
    EXPECT_EQ(cell, 0) << "no product";
    ASSERT_TRUE(list->GetCellAt(1, 2, &cell, &kind));
    EXPECT_EQ(cell, 7) << "the number under its own heading";
    ASSERT_TRUE(list->GetCellAt(1, 3, &cell, &kind));
    EXPECT_EQ(cell, 1) << "one reported-by record";
}

TEST_F(ReportServicesTest, TrendCountsFoundDefectsPerPeriodFromTheGivenStart) {
    for (int day = 1; day <= 31; ++day) AddDefect(day, admin_->GetRecordId(), day);
    // March 2004 has 31 days with one defect each. Period 1 gives a row per day; period 2 gives 5
    // rows, as 31 days make four full sevens and a rest of 3; period 3 puts the whole month in one
    // row, whose label is not checked.
    const struct {
        int16_t period;
        int rows;
        const char* firstLabel;
    } cases[] = {{1, 31, "3/1/2004"}, {2, 5, "3/1/2004"}, {3, 1, nullptr}};
    for (const auto& c : cases) {
        auto* report = new CTrendReport();
        report->m_periodUnits = c.period;
        report->m_reportOn = 1;
        report->m_periodFrom.SetDate(2004, 3, 1);
        report->m_periodThrough.SetDate(2004, 3, 31);
        CAXItemTrendReportData data;
        ASSERT_TRUE(Prepared(data, report)) << c.period;
        ASSERT_EQ(data.GetRows()->GetCount(), c.rows) << c.period;
        if (c.firstLabel != nullptr) EXPECT_STREQ(data.GetRows()->GetRow(1)->m_label.GetCString(), c.firstLabel);
        double found = 0;
        // The sum catches losses as well as double counting at the borders between periods, and it
        // includes defects found on the first and the last day of the range.
        for (int32_t r = 1; r <= data.GetRows()->GetCount(); ++r) found += data.GetRows()->GetRow(r)->m_total;
        EXPECT_EQ(found, 31) << "every defect found in the range counts once";
    }
}

// A range from March 10 back to March 1 makes the preparation return false instead of giving an
// empty table.
TEST_F(ReportServicesTest, TrendWithTheEndBeforeTheStartFails) {
    auto* report = new CTrendReport();
    report->m_periodUnits = 1;
    report->m_periodFrom.SetDate(2004, 3, 10);
    report->m_periodThrough.SetDate(2004, 3, 1);
    CAXItemTrendReportData data;
    EXPECT_FALSE(Prepared(data, report));
}

TEST_F(ReportServicesTest, DistributionByFinderHasARowPerPersonAndUnknown) {
    AddDefect(1, admin_->GetRecordId(), 1);
    AddDefect(2, admin_->GetRecordId(), 2);
    AddDefect(3, 0, 3);
    CAXItemDistribReportData data;
    ASSERT_TRUE(Prepared(data, DistributionByFinder()));
    const CAXReportDataRowInfoList& rows = *data.GetRows();
    // Every user gets a row, also those who found nothing, and one more row at the end takes the
    // defects without a known finder.
    ASSERT_EQ(rows.GetCount(), cache_->GetUsers().GetCount() + 1);
    EXPECT_STREQ(rows.GetRow(rows.GetCount())->m_label.GetCString(), "Unknown");
    EXPECT_EQ(rows.GetRow(rows.GetCount())->m_total, 1);
    // The column total covers the "Unknown" row too: two defects of the administrator and one of
    // nobody make 3.
    EXPECT_EQ(data.GetColumns()->GetColumn(1)->m_total, 3);
    EXPECT_STREQ(data.m_rowHeading.GetCString(), "Username");
}

TEST_F(ReportServicesTest, ChartProvidersNameTotalsAndColumns) {
    AddDefect(1, admin_->GetRecordId(), 1);
    CDistribReport* report = DistributionByFinder();
    auto* chart = new CReportChart();
    chart->m_chartType = 1;
    // The providers come out in the order they were added: 400 becomes column 2, 401 the last row,
    // whose number equals the row count, and 92 column 1.
    chart->m_dataProviders.AppendValue(400);
    chart->m_dataProviders.AppendValue(401);
    chart->m_dataProviders.AppendValue(92);
    report->m_charts.AddChart(chart);
    CAXItemDistribReportData data;
    ASSERT_TRUE(Prepared(data, report));
    EXPECT_TRUE(ReportHasCharts(data));
    const std::string xml = Xml(data);
    const std::string rows = std::to_string(data.GetRows()->GetCount());
    EXPECT_NE(xml.find("<DataProvider><Base>col</Base><ID>2</ID></DataProvider>"
                       "<DataProvider><Base>row</Base><ID>" + rows + "</ID></DataProvider>"
                       "<DataProvider><Base>col</Base><ID>1</ID></DataProvider>"),
              std::string::npos)
        << xml;
    EXPECT_EQ(xml.find("<ChartTitle>"), std::string::npos) << "an empty title writes none";
}

}  // namespace
