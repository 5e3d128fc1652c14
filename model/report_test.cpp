/*
 * Exercises the report classes through their public members: wire form, cloning, text tags,
 * private pages, default style sheets, field queries, report lists, and the editing of columns and
 * charts. FilledReports builds one report of each of the four kinds for the round trip,
 * truncation, clone and list tests; the other tests start from new reports and lean on their
 * defaults. Tag tests go through Apply, which turns a four-letter tag into the number that
 * SetFieldFromText takes. Tests that read bytes fill a buffer, set its position back to the end of
 * the header and read from there.
 */
#include "model/report.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/values/ax_req_buffer.h"
#include "model/field_security.h"
#include "testing/env.h"
#include "testing/null_lookup.h"
#include "testing/wire.h"
#include "testing/values.h"

namespace {

using ax::testing::Ids;

// Packs the first four characters into one number, the first in the highest byte: "NAME" gives
// 0x4E414D45. The text must hold at least four characters, since all four are read without a
// length check.
int32_t ReportTag(const char* code) {
    return static_cast<int32_t>((static_cast<uint32_t>(code[0]) << 24) |
                                (static_cast<uint32_t>(code[1]) << 16) |
                                (static_cast<uint32_t>(code[2]) << 8) | static_cast<uint32_t>(code[3]));
}

// Returns the result code of the tag, which the tests compare apart from the field: a tag can
// report success and change nothing, or report an empty text and still clear its field.
int32_t Apply(CReport& report, const char* tag, const char* text) {
    return report.SetFieldFromText(ReportTag(tag), CAXString(text));
}

// Gives the chart one data provider, 401, so that a test can tell whether a later tag emptied or
// replaced the list. The chart is handed over as a raw pointer and not deleted here; the returned
// pointer is for further changes while the report lives.
CReportChart* AddChart(CGraphingReport& report, int32_t position, int32_t recordId = -1) {
    auto* chart = new CReportChart();
    chart->m_position = position;
    chart->m_recordId = recordId;
    chart->m_dataProviders.AppendValue(401);
    report.m_charts.AddChart(chart);
    return chart;
}

// Sets the fields that the four kinds share. The record id 31 is expected again in the clone test,
// so the two must change together.
void FillCommon(CReport& report) {
    report.m_recordId = 31;
    report.m_changed = 1;
    report.m_name = "Weekly <status>";
    report.m_title = "Status & more";
    report.m_owner = 4;
    report.m_accessStatus = kReportSharedWithUsers;
    report.m_recordsPerPage = 25;
    report.m_styleSheet.m_name = "NonDetailReport.xslt";
    report.m_styleSheet.m_folder = "/srv/ambrix/StyleSheets";
    report.m_styleSheet.m_reportType = 3;
    report.m_styleSheet.m_scope = 2;
}

// One report of every kind with every field away from its default, deleted
// charts and formats among them.
std::vector<std::unique_ptr<CReport>> FilledReports() {
    // The order detail, list, distribution, trend is part of the contract: the clone test takes
    // index 1 as a list report and index 2 as a distribution report with a static_cast, which
    // would not notice a swap.
    std::vector<std::unique_ptr<CReport>> reports;

    auto detail = std::make_unique<CDetailReport>();
    FillCommon(*detail);
    detail->m_recordType = kReportRecordTestConfig;
    detail->m_selectedItems.AppendValue(3);
    detail->m_selectedItems.AppendValue(9);
    detail->m_printItemsOnSeparatePages = 0;
    detail->m_filter = 12;
    detail->m_printAllItems = 0;
    detail->m_sorting.m_primaryField = 2;
    detail->m_sorting.m_primaryOrder = kSortDescending;
    reports.push_back(std::move(detail));

    auto list = std::make_unique<CListReport>();
    FillCommon(*list);
    list->m_recordType = kReportRecordCustomer;
    list->m_shadeAlternateRows = 1;
    list->m_filter = 5;
    list->m_columns.AppendValue(1);
    list->m_columns.AppendValue(6);
    list->m_columnFormats.EnsureColumnFormats(1);
    list->m_columnFormats.EnsureColumnFormats(6);
    // GetFormat takes a position counted from 1, whereas EnsureColumnFormats takes a column's
    // field id. The 6 here is therefore the sixth format of the list and not the format of column
    // 6; a new list report already holds five.
    list->m_columnFormats.GetFormat(6)->m_recordId = 70;
    list->m_columnFormats.GetFormat(6)->m_deleted = 1;
    list->m_columnFormats.GetFormat(7)->m_fontColor = 0xFF0000;
    list->m_sorting.m_secondaryField = 6;
    // The key 5006 belongs to column 6: it is the one that the list tag test finds after
    // EnsureColumnFormats(6).
    list->m_currentFormatKey = 5006;
    reports.push_back(std::move(list));

    auto distrib = std::make_unique<CDistribReport>();
    FillCommon(*distrib);
    distrib->m_periodFrom.SetDate(2026, 1, 1);
    distrib->m_periodThrough.SetDate(2026, 3, 31);
    distrib->m_reportOn = 4;
    distrib->m_userAction = 1;
    distrib->m_reportByField = 24;
    distrib->m_statisticsBy = 3;
    distrib->m_includeTotals = 0;
    distrib->m_filter = 8;
    distrib->m_xAxisField = 3;
    distrib->m_yAxisField = 6;
    distrib->m_sorting.m_primaryField = 401;
    AddChart(*distrib, 1, 40)->m_title = "By state";
    // The second chart is flagged and left in place, so the body and its clone must carry two
    // charts, one of them deleted.
    AddChart(*distrib, 2, 41)->m_deleted = 1;
    distrib->m_currentChart = 1;
    distrib->m_hideEmptyRows = 1;
    distrib->m_hideEmptyColumns = 1;
    distrib->m_excludedColumns.AppendValue(17);
    reports.push_back(std::move(distrib));

    auto trend = std::make_unique<CTrendReport>();
    FillCommon(*trend);
    trend->m_periodFrom.SetDate(2025, 12, 1);
    trend->m_periodUnits = 2;
    trend->m_reportOn = 2;
    trend->m_eventToReport = 14;
    trend->m_secondField = 5;
    trend->m_filter = 2;
    trend->m_includeTotals = 0;
    trend->m_secondIds.AppendValue(77);
    trend->m_includeAllStateEvents = 1;
    trend->m_includeTotalOpen = 1;
    AddChart(*trend, 1)->m_chartType = 9;
    trend->m_currentChart = 1;
    trend->m_hideEmptyColumns = 1;
    trend->m_excludedColumns.AppendValue(3);
    reports.push_back(std::move(trend));
    return reports;
}

// Pins the values that a new report starts with. Other tests build on them without setting them
// again, such as report-on 1, the print-all flag and the totals flag.
TEST(ReportTest, NewReportsHoldTheirDefaults) {
    CListReport list;
    EXPECT_EQ(kReportTypeList, list.GetReportType());
    EXPECT_EQ(0, list.m_columns.GetCount());
    EXPECT_EQ(0, list.m_sorting.m_primaryField);
    ASSERT_EQ(5, list.m_columnFormats.GetCount());
    const int32_t areas[] = {1000, 2000, 3000, 5000, 8000};
    // Positions run from 1 to 5 while the array starts at 0, hence the i - 1.
    for (int32_t i = 1; i <= 5; ++i) EXPECT_EQ(areas[i - 1], list.m_columnFormats.GetFormat(i)->GetKey());
    EXPECT_EQ(kReportShared, list.m_accessStatus);
    EXPECT_EQ(-1, list.m_styleSheet.m_dataProvider);

    CDistribReport distrib;
    EXPECT_EQ(1, distrib.m_reportOn);
    EXPECT_EQ(9, distrib.m_userAction);
    EXPECT_EQ(6, distrib.m_reportByField);
    EXPECT_EQ(1, distrib.m_statisticsBy);
    EXPECT_EQ(4, distrib.m_xAxisField);
    EXPECT_EQ(5, distrib.m_yAxisField);
    EXPECT_EQ(1, distrib.m_includeTotals);
    EXPECT_FALSE(distrib.m_periodFrom.IsSet());

    CTrendReport trend;
    EXPECT_EQ(1, trend.m_periodUnits);
    EXPECT_EQ(1, trend.m_reportOn);
    EXPECT_EQ(1, trend.m_eventToReport);
    EXPECT_EQ(4, trend.m_secondField);
    EXPECT_EQ(1, trend.m_includeTotals);
    // A trend report answers null for both, so code that works on any report must test these
    // pointers before it uses them.
    EXPECT_EQ(nullptr, trend.GetSorting());
    EXPECT_EQ(nullptr, trend.GetColumnFormats());

    CDetailReport detail;
    EXPECT_EQ(1, detail.m_printAllItems);
    EXPECT_EQ(1, detail.m_printItemsOnSeparatePages);
    // The getters hand out the report's own members and no copies, so a change made through the
    // pointer changes the report.
    EXPECT_EQ(&detail.m_sorting, detail.GetSorting());
    EXPECT_EQ(&list.m_columnFormats, list.GetColumnFormats());
}

TEST(ReportTest, TypeAccessAndScopeTexts) {
    const char* types[] = {"Unknown", "Detail", "Distribution", "List", "Trend"};
    // The index in the array is the report type itself. Type 0 has a text of its own, while 5, the
    // first number past the known types, gives null.
    for (int32_t type = 0; type <= 4; ++type) EXPECT_STREQ(types[type], GetReportTypeText(type));
    EXPECT_EQ(nullptr, GetReportTypeText(5));
    EXPECT_STREQ("Shared With Everyone", GetReportAccessText(1));
    EXPECT_STREQ("Private", GetReportAccessText(3));
    EXPECT_STREQ("Shared With Users", GetReportAccessText(4));
    EXPECT_STREQ("Shared With Customers", GetReportAccessText(5));
    // The access numbers have a gap: 1, 3, 4 and 5 have texts and 2 has none, so a loop from 1 to
    // 5 has to expect a null.
    EXPECT_EQ(nullptr, GetReportAccessText(2));
    EXPECT_STREQ("Local", GetStyleSheetScopeText(1));
    EXPECT_STREQ("Database", GetStyleSheetScopeText(3));
    EXPECT_EQ(nullptr, GetStyleSheetScopeText(0));
}

TEST(ReportTest, DetailReportWireLayout) {
    CDetailReport report;
    report.m_name = "D";
    report.m_selectedItems.AppendValue(7);
    using namespace ax::testing;
    // The expected bytes are put together by hand in the order of the wire form and compared as a
    // whole. A field that is added, moved or given another width fails here, even where reading
    // and writing still agree with each other.
    std::vector<uint8_t> expected;
    // The record id of a new report is -1, which is written as four bytes of 0xFF.
    AppendInt(expected, 0xFFFFFFFF);
    expected.insert(expected.end(), {0, 0});
    AppendShort(expected, 1);  // report type
    AppendText(expected, "D");
    AppendText(expected, "");
    AppendInt(expected, 0);    // owner
    AppendShort(expected, 1);  // access
    AppendShort(expected, 0);  // records per page
    AppendText(expected, "");  // sheet name
    AppendText(expected, "");  // sheet folder
    AppendShort(expected, 0);
    AppendShort(expected, 0);
    AppendShort(expected, 0xFFFF);
    expected.push_back(1);     // separate pages
    AppendShort(expected, 0);  // record type
    AppendInt(expected, 0);    // filter
    expected.push_back(1);     // print all
    AppendInt(expected, 4);    // selected items
    AppendInt(expected, 1);
    AppendInt(expected, 7);
    // The sorting closes the body: two field ids of 0 for no field, then the two orders, each 1
    // for ascending.
    for (uint32_t v : {0u, 0u}) AppendInt(expected, v);  // sorting
    AppendShort(expected, 1);
    AppendShort(expected, 1);
    EXPECT_EQ(expected, WrittenBody(report));
}

TEST(ReportTest, EveryKindRoundTripsAndClones) {
    for (const auto& report : FilledReports()) {
        SCOPED_TRACE(report->GetReportType());
        // The receiving report must be of the same kind as the written one, because a report
        // refuses the body of another kind.
        std::unique_ptr<CReport> copy(CReportList::CreateReport(report->GetReportType()));
        ASSERT_TRUE(ax::testing::RoundTrips(*report, *copy));
        std::unique_ptr<CReport> clone(report->Clone());
        ASSERT_NE(nullptr, clone);
        EXPECT_EQ(report->GetReportType(), clone->GetReportType());
        // Comparing the written bodies covers the fields that are part of the wire form without
        // naming them one by one. A field missing from that form would not show up here.
        EXPECT_EQ(ax::testing::WrittenBody(*report), ax::testing::WrittenBody(*clone));
        EXPECT_EQ(31, clone->m_recordId);
    }
}

TEST(ReportTest, ABodyCutShortIsReportedAtEveryLength) {
    for (const auto& report : FilledReports()) {
        const std::vector<uint8_t> body = ax::testing::WrittenBody(*report);
        // Tries each proper prefix of the body, from no bytes at all up to one byte short. The
        // last length matters most: it fails only if the result of the very last read is passed on
        // as well.
        for (size_t length = 0; length < body.size(); ++length) {
            CAXReqBuffer buffer;
            buffer.WriteBytes(body.data(), static_cast<uint32_t>(length));
            // Writing has moved the position to the end, so it goes back to the first byte after
            // the header before the read.
            buffer.SetPosition(CAXReqBuffer::kHeaderSize);
            std::unique_ptr<CReport> copy(CReportList::CreateReport(report->GetReportType()));
            EXPECT_FALSE(copy->ReadFromBuffer(buffer))
                << "type " << report->GetReportType() << " cut at " << length;
        }
    }
}

TEST(ReportTest, ClonesKeepDeletedChartsAndFormatsFlagged) {
    auto reports = FilledReports();
    // The cast selects the kind's own Clone, whose result fits a pointer to that kind; called
    // through the base class it would yield a plain CReport pointer.
    std::unique_ptr<CListReport> list(static_cast<CListReport*>(reports[1].get())->Clone());
    EXPECT_TRUE(list->m_columnFormats.GetFormat(6)->IsDeleted());
    EXPECT_EQ(70, list->m_columnFormats.GetFormat(6)->m_recordId);
    std::unique_ptr<CDistribReport> distrib(static_cast<CDistribReport*>(reports[2].get())->Clone());
    // The count includes the chart flagged as deleted, so a loop over the charts has to ask
    // IsDeleted itself.
    ASSERT_EQ(2, distrib->m_charts.GetCount());
    EXPECT_TRUE(distrib->m_charts.GetChart(2)->IsDeleted());
    EXPECT_STREQ("By state", distrib->m_charts.GetChart(1)->m_title.GetCString());
}

TEST(ReportTest, ABodyOfAnotherKindIsRefused) {
    CTrendReport trend;
    CAXReqBuffer buffer;
    // The bytes are a complete and valid trend body, so the refusal comes from the kind and not
    // from missing data.
    trend.WriteToBuffer(buffer);
    buffer.SetPosition(CAXReqBuffer::kHeaderSize);
    CDistribReport distrib;
    EXPECT_FALSE(distrib.ReadFromBuffer(buffer));
    // The refused read must not turn the object into the other kind.
    EXPECT_EQ(kReportTypeDistribution, distrib.GetReportType());
}

TEST(ReportTest, CommonTags) {
    CDetailReport report;
    struct Case {
        const char* tag;
        const char* text;
        int32_t result;
        int16_t recordsPerPage;
    };
    const Case pages[] = {
        {"RCRD", "999", 0, 999},     {"RCRD", "1000", 0, 0}, {"RCRD", "0", 0, 0},
        {"RCRD", "<not set>", 0, 0}, {"RCRD", "", 3, 0},     {"RCRD", "12", 0, 12},
    };
    for (const Case& c : pages) {
        // The field is set to 50 before each case, so an expected 0 proves that the tag wrote it.
        // A number above 999 is not cut down to 999 but becomes 0: "999" stays 999 and "1000"
        // gives 0. The empty text returns 3 and still sets 0.
        report.m_recordsPerPage = 50;
        EXPECT_EQ(c.result, Apply(report, c.tag, c.text)) << c.text;
        EXPECT_EQ(c.recordsPerPage, report.m_recordsPerPage) << c.text;
    }

    report.m_accessStatus = kReportSharedWithUsers;
    // Unlike the page size, the access status survives both an invalid and an empty text; only the
    // result code tells the two apart.
    EXPECT_EQ(kTagInvalid, Apply(report, "SHAR", "0"));
    EXPECT_EQ(kReportSharedWithUsers, report.m_accessStatus);
    EXPECT_EQ(kTagEmpty, Apply(report, "SHAR", ""));
    EXPECT_EQ(kReportSharedWithUsers, report.m_accessStatus);
    EXPECT_EQ(kTagApplied, Apply(report, "SHAR", "5"));
    EXPECT_EQ(kReportSharedWithCustomers, report.m_accessStatus);

    EXPECT_EQ(kTagApplied, Apply(report, "NAME", "Open defects"));
    EXPECT_EQ(kTagEmpty, Apply(report, "TTLE", ""));
    EXPECT_STREQ("Open defects", report.m_name.GetCString());
    EXPECT_EQ(kTagUnknown, Apply(report, "ZZZZ", "1"));

    report.m_styleSheet.m_recordId = 4;
    EXPECT_EQ(kTagApplied, Apply(report, "STYL", "4"));
    // The flag is still 0 although the tags above have changed the name and the access status, so
    // those tags do not set it. Naming the style sheet that is already in use leaves it alone too;
    // only the change from 4 to 6 sets it.
    EXPECT_EQ(0, report.m_changed);
    EXPECT_EQ(kTagApplied, Apply(report, "STYL", "6"));
    EXPECT_EQ(6, report.m_styleSheet.m_recordId);
    EXPECT_EQ(1, report.m_changed);

    CAXString text;
    report.m_recordsPerPage = 0;
    report.GetRecordsPerPageText(text);
    // The text shown for 0 is one that the RCRD tag reads back as 0, so the value survives being
    // shown and sent back.
    EXPECT_STREQ("<not set>", text.GetCString());
    report.m_recordsPerPage = 40;
    report.GetRecordsPerPageText(text);
    EXPECT_STREQ("40", text.GetCString());
}

TEST(ReportTest, DetailTagsSelectItemsOnlyWhenNotPrintingAll) {
    CDetailReport report;
    // A new detail report prints all items, and in that state the list is accepted but ignored.
    // ALLI has to come before LIST for a selection to take hold.
    EXPECT_EQ(kTagApplied, Apply(report, "LIST", "3,0,7"));
    EXPECT_EQ(0, report.m_selectedItems.GetCount());
    EXPECT_EQ(kTagApplied, Apply(report, "ALLI", "1"));
    // The tag has the opposite sense of the field: "1" turns print-all off and "0" turns it on.
    EXPECT_EQ(0, report.m_printAllItems);
    EXPECT_EQ(kTagApplied, Apply(report, "LIST", "3,0,7"));
    // The 0 in "3,0,7" is dropped, and the other ids keep their order.
    EXPECT_EQ((std::vector<int32_t>{3, 7}), Ids(report.m_selectedItems));
    EXPECT_EQ(kTagApplied, Apply(report, "ALLI", "0"));
    EXPECT_EQ(1, report.m_printAllItems);

    report.m_filter = 9;
    EXPECT_EQ(kTagEmpty, Apply(report, "FILT", ""));
    // An empty filter text leaves the filter of a detail report as it was, unlike that of the
    // graphing reports.
    EXPECT_EQ(9, report.m_filter);
    EXPECT_EQ(kTagApplied, Apply(report, "PSRT", "6"));
    // The direction texts are not the stored values: "1" stores kSortDescending, which is 2, and
    // "0" stores kSortAscending, which is 1.
    EXPECT_EQ(kTagApplied, Apply(report, "PDIR", "1"));
    EXPECT_EQ(kTagApplied, Apply(report, "SSRT", "3"));
    EXPECT_EQ(kTagApplied, Apply(report, "SDIR", "0"));
    EXPECT_EQ(6, report.m_sorting.m_primaryField);
    EXPECT_EQ(kSortDescending, report.m_sorting.m_primaryOrder);
    EXPECT_EQ(3, report.m_sorting.m_secondaryField);
    EXPECT_EQ(kSortAscending, report.m_sorting.m_secondaryOrder);
    EXPECT_EQ(kTagApplied, Apply(report, "PGBK", "0"));
    EXPECT_EQ(0, report.m_printItemsOnSeparatePages);
    EXPECT_EQ(kTagApplied, Apply(report, "WHAT", "4"));
    EXPECT_EQ(kReportRecordCustomer, report.m_recordType);
}

TEST(ReportTest, ListTagsReachTheCurrentFormatThenTheReport) {
    CListReport report;
    report.m_columnFormats.EnsureColumnFormats(6);
    report.m_filter = 4;
    EXPECT_EQ(kTagEmpty, Apply(report, "FILT", ""));
    EXPECT_EQ(4, report.m_filter);

    // No format has the key 0: the report's own tags still apply, others are unknown.
    EXPECT_EQ(kTagApplied, Apply(report, "NAME", "Customers"));
    EXPECT_STREQ("Customers", report.m_name.GetCString());
    EXPECT_EQ(kTagUnknown, Apply(report, "SIZE", "12"));

    // For a list report this tag names the format that the following format tags go to; for a
    // detail report the same tag carries the selected items. It must come first, as SIZE was
    // unknown a moment ago and now applies.
    EXPECT_EQ(kTagApplied, Apply(report, "LIST", "5006"));
    EXPECT_EQ(kTagApplied, Apply(report, "SIZE", "12"));
    EXPECT_EQ(kTagApplied, Apply(report, "COLR", "255"));
    EXPECT_EQ(12, report.m_columnFormats.FindByArea(5006)->m_fontSize);
    EXPECT_EQ(255, report.m_columnFormats.FindByArea(5006)->m_fontColor);
    // The title is not a format tag, so it still reaches the report while a format is current.
    EXPECT_EQ(kTagApplied, Apply(report, "TTLE", "All customers"));
    EXPECT_STREQ("All customers", report.m_title.GetCString());

    EXPECT_EQ(kTagApplied, Apply(report, "GRID", "1"));
    EXPECT_EQ(1, report.m_shadeAlternateRows);
    EXPECT_EQ(kTagApplied, Apply(report, "AVAL", "x"));
    EXPECT_EQ(kTagApplied, Apply(report, "WHAT", "2"));
    EXPECT_EQ(kRecordKindUserGroup, report.GetRecordKindCode());
}

TEST(ReportTest, EmptyFilterClearsOnlyGraphingReports) {
    CDistribReport distrib;
    CTrendReport trend;
    for (CReport* report : {static_cast<CReport*>(&distrib), static_cast<CReport*>(&trend)}) {
        // The filter is set to 7 first, so that the 0 expected below can only come from the empty
        // text. That text returns kTagEmpty although it changes the field, so a caller cannot take
        // the code to mean that nothing happened.
        EXPECT_EQ(kTagApplied, Apply(*report, "FILT", "7"));
        EXPECT_EQ(kTagEmpty, Apply(*report, "FILT", ""));
    }
    EXPECT_EQ(0, distrib.m_filter);
    EXPECT_EQ(0, trend.m_filter);
}

TEST(ReportTest, ReportOnEmptiesChartDataOnlyWhenItChanges) {
    CDistribReport distrib;
    AddChart(distrib, 1);
    AddChart(distrib, 2);
    // A new report already has 1 here, so the tag repeats the value and the chart keeps its single
    // data provider. The step to 3 empties both charts, and no current chart has been chosen, so
    // the clearing is not limited to one.
    EXPECT_EQ(kTagApplied, Apply(distrib, "RPON", "1"));
    EXPECT_EQ(1, distrib.m_charts.GetChart(2)->m_dataProviders.GetCount());
    EXPECT_EQ(kTagApplied, Apply(distrib, "RPON", "3"));
    EXPECT_EQ(3, distrib.m_reportOn);
    EXPECT_EQ(0, distrib.m_charts.GetChart(1)->m_dataProviders.GetCount());
    EXPECT_EQ(0, distrib.m_charts.GetChart(2)->m_dataProviders.GetCount());

    CTrendReport trend;
    AddChart(trend, 1);
    EXPECT_EQ(kTagApplied, Apply(trend, "RPON", "2"));
    EXPECT_EQ(0, trend.m_charts.GetChart(1)->m_dataProviders.GetCount());
}

TEST(ReportTest, GraphingTagsEditTheCurrentChart) {
    CDistribReport report;
    CReportChart* first = AddChart(report, 1);
    CReportChart* second = AddChart(report, 2);
    // The current chart is named by its position, so the tags below go to the second chart. The
    // first stays as it was and serves to show that nothing leaks across.
    report.m_currentChart = 2;
    struct Case {
        const char* tag;
        const char* text;
    };
    const Case cases[] = {
        {"CTLE", "Per state"}, {"XTLE", "State"}, {"YTLE", "Count"}, {"TSZE", "5"},  {"XSZE", "1"},
        {"YSZE", "2"},         {"TCLR", "255"},   {"XCLR", "1"},     {"YCLR", "2"},  {"BCLR", "3"},
        {"WDTH", "640"},       {"HGHT", "480"},   {"LSZE", "4"},     {"LCLR", "5"},  {"LPOS", "7"},
        {"XLSE", "3"},         {"YLSE", "4"},     {"XLCR", "6"},     {"YLCR", "7"},  {"XLSP", "9"},
        {"YLDE", "50"},        {"GCLR", "8"},     {"XAXC", "9"},     {"YAXC", "10"}, {"DATA", "5,0,401"},
    };
    for (const Case& c : cases) EXPECT_EQ(kTagApplied, Apply(report, c.tag, c.text)) << c.tag;
    EXPECT_STREQ("Per state", second->m_title.GetCString());
    EXPECT_STREQ("State", second->m_xAxisTitle.GetCString());
    EXPECT_STREQ("Count", second->m_yAxisTitle.GetCString());
    EXPECT_EQ(5, second->m_titleSize);
    EXPECT_EQ(255, second->m_titleColor);
    EXPECT_EQ(3, second->m_backgroundColor);
    EXPECT_EQ(640, second->m_width);
    EXPECT_EQ(480, second->m_height);
    EXPECT_EQ(7, second->m_pieLabelPosition);
    EXPECT_EQ(9, second->m_labelSpacing);
    EXPECT_EQ(50, second->m_labelDensity);
    EXPECT_EQ(10, second->m_yAxisColor);
    // DATA replaces the list and drops zeros: the chart held 401, "5,0,401" arrives, and 5 and 401
    // remain. Appending would have left three entries.
    EXPECT_EQ((std::vector<int32_t>{5, 401}), Ids(second->m_dataProviders));
    EXPECT_TRUE(first->m_title.IsEmpty());

    EXPECT_EQ(kTagApplied, Apply(report, "TYPE", "3"));  // unchanged type keeps the data
    EXPECT_EQ(0, second->m_typeChanged);
    // A different type marks the chart and empties its data providers. The list filled by DATA
    // above is gone after this, so a form that sends both has to send TYPE before DATA to keep its
    // data.
    EXPECT_EQ(kTagApplied, Apply(report, "TYPE", "1"));
    EXPECT_EQ(1, second->m_chartType);
    EXPECT_EQ(1, second->m_typeChanged);
    EXPECT_EQ(0, second->m_dataProviders.GetCount());

    // Check boxes are only ever set by their tags; clearing a page clears them.
    report.ClearTabCheckBoxes(4);
    // Clearing the page also puts the access status back to private, and of the charts it touches
    // only the current one.
    EXPECT_EQ(kReportPrivate, report.m_accessStatus);
    EXPECT_EQ(0, second->m_showGrid);
    EXPECT_EQ(1, first->m_showGrid);
    // The tag reports success for "0", and the box stays off.
    EXPECT_EQ(kTagApplied, Apply(report, "GRID", "0"));
    EXPECT_EQ(0, second->m_showGrid);
    for (const char* tag : {"LABL", "PCTS", "GRID", "XAXS", "YAXS", "AXIS"})
        EXPECT_EQ(kTagApplied, Apply(report, tag, "1"));
    // The bitwise & gives 1 only if the lowest bit is set in all six flags, so a single box left
    // off would fail the line.
    EXPECT_EQ(1, second->m_showPieLabels & second->m_showPiePercentages & second->m_showGrid &
                     second->m_showXAxis & second->m_showYAxis & second->m_showAxisLabels);

    // These two tags only record a request in the report; an empty text leaves its request unset.
    EXPECT_EQ(kTagApplied, Apply(report, "NEWG", "1"));
    EXPECT_EQ(kTagEmpty, Apply(report, "DELG", ""));
    EXPECT_EQ(1, report.m_newChartRequested);
    EXPECT_EQ(0, report.m_deleteChartRequested);

    // Without a current chart the tags change nothing.
    report.m_currentChart = 9;
    EXPECT_EQ(kTagApplied, Apply(report, "CTLE", "lost"));
    EXPECT_STREQ("Per state", second->m_title.GetCString());
    // The tag is known to trend reports only, so the answer is unknown and not a silent success.
    EXPECT_EQ(kTagUnknown, Apply(report, "PERI", "2"));  // a trend tag
}

TEST(ReportTest, DistributionAndTrendTags) {
    ax::testing::ScopedEnv locale("LC_ALL", "C");
    CDistribReport distrib;
    // The values differ from the defaults of a new distribution report, so each tag has to write
    // its field. The POP tags depend on the kind: POP1 is the user action here and the event to
    // report in a trend report.
    const char* distribTags[][2] = {{"POP1", "1"}, {"POP2", "24"}, {"POP3", "4"},  {"POP4", "3"},
                                    {"POP5", "6"}, {"TOTL", "0"},  {"PSRT", "401"}};
    for (const auto& tag : distribTags) EXPECT_EQ(kTagApplied, Apply(distrib, tag[0], tag[1])) << tag[0];
    EXPECT_EQ(1, distrib.m_userAction);
    EXPECT_EQ(24, distrib.m_reportByField);
    EXPECT_EQ(4, distrib.m_statisticsBy);
    EXPECT_EQ(3, distrib.m_xAxisField);
    EXPECT_EQ(6, distrib.m_yAxisField);
    EXPECT_EQ(0, distrib.m_includeTotals);
    EXPECT_EQ(401, distrib.m_sorting.m_primaryField);
    EXPECT_EQ(kTagApplied, Apply(distrib, "FROM", "2026-02-01"));
    EXPECT_TRUE(distrib.m_periodFrom.IsSet());
    EXPECT_EQ(2, distrib.m_periodFrom.GetMonth());
    // A text that is no date counts as applied and clears the date that was set before; it does
    // not keep February.
    EXPECT_EQ(kTagApplied, Apply(distrib, "FROM", "no date"));
    EXPECT_FALSE(distrib.m_periodFrom.IsSet());
    EXPECT_EQ(kTagApplied, Apply(distrib, "NAME", "Reached through"));
    EXPECT_STREQ("Reached through", distrib.m_name.GetCString());

    CTrendReport trend;
    const char* trendTags[][2] = {{"PERI", "3"}, {"POP1", "12"}, {"POP2", "5"},         {"TOTL", "1"},
                                  {"STAT", "1"}, {"TOTO", "1"},  {"THRU", "2026-03-31"}};
    for (const auto& tag : trendTags) EXPECT_EQ(kTagApplied, Apply(trend, tag[0], tag[1])) << tag[0];
    EXPECT_EQ(3, trend.m_periodUnits);
    EXPECT_EQ(12, trend.m_eventToReport);
    EXPECT_EQ(5, trend.m_secondField);
    EXPECT_EQ(1, trend.m_includeAllStateEvents);
    EXPECT_EQ(1, trend.m_includeTotalOpen);
    EXPECT_EQ(31, trend.m_periodThrough.GetDay());
    // This agrees with GetSorting, which returns null for a trend report.
    EXPECT_EQ(kTagUnknown, Apply(trend, "PSRT", "4"));  // a trend report has no sorting
}

// The argument selects a page, and only the check boxes of that page are cleared, while the access
// status becomes private. For a detail report, page 1 leaves the separate-pages flag at 1 and page
// 2 clears it.
TEST(ReportTest, MakePrivateClearsThePageCheckBoxes) {
    CDetailReport detail;
    detail.MakePrivate(1);
    EXPECT_EQ(kReportPrivate, detail.m_accessStatus);
    EXPECT_EQ(1, detail.m_printItemsOnSeparatePages);
    detail.MakePrivate(2);
    EXPECT_EQ(0, detail.m_printItemsOnSeparatePages);

    CListReport list;
    list.m_shadeAlternateRows = 1;
    list.MakePrivate(7);
    EXPECT_EQ(0, list.m_shadeAlternateRows);

    CDistribReport distrib;
    distrib.m_hideEmptyRows = 1;
    distrib.m_hideEmptyColumns = 1;
    distrib.MakePrivate(3);
    EXPECT_EQ(1, distrib.m_includeTotals);
    distrib.MakePrivate(2);
    // The sum is 0 only if all three flags are 0, provided that none is negative. Two of them were
    // set by hand, and the totals flag is on in a new report.
    EXPECT_EQ(0, distrib.m_includeTotals + distrib.m_hideEmptyRows + distrib.m_hideEmptyColumns);

    CTrendReport trend;
    trend.m_includeAllStateEvents = 1;
    trend.m_includeTotalOpen = 1;
    trend.m_hideEmptyColumns = 1;
    CReportChart* chart = AddChart(trend, 1);
    trend.m_currentChart = 1;
    // The boxes of a trend report are spread over three pages: page 1 holds the two event options,
    // page 2 the totals and the hidden columns, page 3 those of the current chart. A distribution
    // report has its chart boxes on page 4 instead.
    trend.MakePrivate(1);
    EXPECT_EQ(0, trend.m_includeAllStateEvents + trend.m_includeTotalOpen);
    EXPECT_EQ(1, trend.m_includeTotals);
    trend.MakePrivate(2);
    EXPECT_EQ(0, trend.m_includeTotals + trend.m_hideEmptyColumns);
    EXPECT_EQ(1, chart->m_showAxisLabels);
    trend.MakePrivate(3);
    EXPECT_EQ(0, chart->m_showAxisLabels);
}

TEST(ReportTest, DefaultStyleSheets) {
    struct Case {
        int16_t recordType;
        const char* name;
    };
    const Case details[] = {
        {0, "DefectDetailReport.xslt"},    {1, "UserDetailReport.xslt"},
        {2, "UserGroupDetailReport.xslt"}, {3, "TestConfigDetailReport.xslt"},
        {4, "CustomerDetailReport.xslt"},  {8, "FilterDetailReport.xslt"},
        {9, "ReportDetailReport.xslt"},    {10, "WorkbookDetailReport.xslt"},
    };
    for (const Case& c : details) {
        CDetailReport report;
        report.m_recordType = c.recordType;
        CStyleSheet sheet;
        // The folder and the record id are set beforehand because the method fills in an existing
        // sheet: it must write the name, type, scope and data provider and leave these two alone.
        sheet.m_folder = "kept";
        sheet.m_recordId = 3;
        ASSERT_TRUE(report.GetDefaultStyleSheet(sheet)) << c.recordType;
        EXPECT_STREQ(c.name, sheet.m_name.GetCString());
        EXPECT_EQ(1, sheet.m_reportType);
        EXPECT_EQ(2, sheet.m_scope);
        EXPECT_EQ(c.recordType, sheet.m_dataProvider);
        EXPECT_STREQ("kept", sheet.m_folder.GetCString());
        EXPECT_EQ(3, sheet.m_recordId);
    }
    // These record types have no default sheet. The method then returns false and leaves the name
    // empty, so the result has to be tested before the sheet is used.
    for (int16_t recordType : {5, 7, 11}) {
        CDetailReport detail;
        CListReport list;
        detail.m_recordType = recordType;
        list.m_recordType = recordType;
        CStyleSheet sheet;
        EXPECT_FALSE(detail.GetDefaultStyleSheet(sheet));
        EXPECT_FALSE(list.GetDefaultStyleSheet(sheet));
        EXPECT_TRUE(sheet.m_name.IsEmpty());
    }
    CListReport list;
    list.m_recordType = 9;
    CDistribReport distrib;
    CTrendReport trend;
    const std::pair<CReport*, int16_t> graphing[] = {{&list, 3}, {&distrib, 2}, {&trend, 4}};
    for (const auto& [report, type] : graphing) {
        CStyleSheet sheet;
        ASSERT_TRUE(report->GetDefaultStyleSheet(sheet));
        EXPECT_STREQ("NonDetailReport.xslt", sheet.m_name.GetCString());
        EXPECT_EQ(type, sheet.m_reportType);
        // Only the list report passes its record type on as the data provider, here 9; the
        // distribution and trend reports give 0.
        EXPECT_EQ(type == 3 ? 9 : 0, sheet.m_dataProvider);
    }
}

TEST(ReportTest, CollectFieldIdsByKind) {
    struct Case {
        int16_t reportOn;
        int32_t userAction;
        int16_t statisticsBy;
        std::vector<int32_t> ids;
        int32_t result;
    };
    // The result is not the number of ids: report-on 3 returns 2 with one id for statistics 4 and
    // with none for statistics 5. With report-on 1 the id follows the user action, where 1 becomes
    // 92 and 14 stays 14.
    const Case distribCases[] = {
        {1, 1, 1, {92}, 1}, {1, 14, 1, {14}, 1},  {2, 9, 1, {6}, 1}, {3, 9, 4, {24}, 2},
        {3, 9, 5, {}, 2},   {4, 9, 1, {4, 5}, 2}, {5, 9, 1, {}, 0},
    };
    for (const Case& c : distribCases) {
        CDistribReport report;
        report.m_reportOn = c.reportOn;
        report.m_userAction = c.userAction;
        report.m_statisticsBy = c.statisticsBy;
        CAdvDynamicArray ids;
        EXPECT_EQ(c.result, report.CollectFieldIds(ids));
        EXPECT_EQ(c.ids, Ids(ids)) << c.reportOn << "/" << c.statisticsBy;
    }
    CTrendReport trend;
    CAdvDynamicArray ids;
    // The three calls share one array, which is looked at only after the last. That call returns 0
    // and still leaves 6 and 4 in the array, so a result of 0 does not mean that the array is
    // empty.
    EXPECT_EQ(1, trend.CollectFieldIds(ids));
    trend.m_reportOn = 2;
    EXPECT_EQ(1, trend.CollectFieldIds(ids));
    trend.m_reportOn = 3;
    EXPECT_EQ(0, trend.CollectFieldIds(ids));
    EXPECT_EQ((std::vector<int32_t>{6, 4}), Ids(ids));

    CListReport list;
    list.m_columns.AppendValue(3);
    list.m_columns.AppendValue(1);
    // The array still holds 6 and 4 from the trend report, and a list report leaves just its own
    // columns there. They come in column order, 3 before 1, and are not sorted.
    EXPECT_EQ(2, list.CollectFieldIds(ids));
    EXPECT_EQ((std::vector<int32_t>{3, 1}), Ids(ids));
    EXPECT_EQ(0, CDetailReport().CollectFieldIds(ids));
}

TEST(ReportTest, FieldValuesAndRecordTypesFromKinds) {
    CTrendReport report;
    report.m_name = "n";
    report.m_owner = 12;
    AXFieldValue value;
    int32_t kind = 0;
    ASSERT_TRUE(report.GetFieldValue(1, value, kind, nullptr));
    // The value points at the report's own name and holds no copy, so it must not be used after
    // the report is gone.
    EXPECT_EQ(&report.m_name, value.text);
    EXPECT_EQ(kValueText, kind);
    ASSERT_TRUE(report.GetFieldValue(3, value, kind, nullptr));
    EXPECT_EQ(4, value.number);
    EXPECT_EQ(kValueReportType, kind);
    ASSERT_TRUE(report.GetFieldValue(4, value, kind, nullptr));
    EXPECT_EQ(12, value.number);
    // The kind tells the caller how to read the number: an owner comes back as a user's record id
    // and has to be turned into a name elsewhere.
    EXPECT_EQ(kRecordKindUser, kind);
    ASSERT_TRUE(report.GetFieldValue(5, value, kind, nullptr));
    EXPECT_EQ(kValueReportAccess, kind);
    EXPECT_FALSE(report.GetFieldValue(6, value, kind, nullptr));

    const std::pair<int32_t, int16_t> kinds[] = {
        {kRecordKindCustomer, 4},  {kRecordKindDefect, 0},     {kRecordKindDefectFilter, 8},
        {kRecordKindReport, 9},    {kRecordKindTestConfig, 3}, {kRecordKindTask, 10},
        {kRecordKindUserGroup, 2}, {kRecordKindUser, 1},
    };
    for (const auto& [code, type] : kinds) {
        CDetailReport detail;
        // No pair expects 7, so a kind code that the method did not handle would leave 7 behind
        // and fail.
        detail.m_recordType = 7;
        detail.SetRecordTypeFromKind(code);
        EXPECT_EQ(type, detail.m_recordType);
    }
    CDetailReport detail;
    detail.m_recordType = 3;
    detail.SetRecordTypeFromKind(AXFourCC("xxxx"));
    // An unknown kind code leaves the record type untouched instead of resetting it.
    EXPECT_EQ(3, detail.m_recordType);
}

class OwnerLookup : public ax::testing::NullLookup {
public:
    void FormatUserName(CAXString& text, int32_t id) override { text = id == 1 ? "zoe" : "Adam"; }
    bool FormatValue(CAXString& text, const AXFieldValue& value, int32_t kind, bool) override {
        if (kind != kValueReportType) return false;
        text = GetReportTypeText(value.number);
        return true;
    }
};

TEST(ReportTest, FieldTextsGoThroughTheLookup) {
    OwnerLookup lookup;
    CListReport report;
    CAXString text;
    EXPECT_TRUE(report.GetFieldText(3, text, &lookup));
    EXPECT_STREQ("List", text.GetCString());
    // Even the type text needs the lookup; without one the call fails instead of falling back on
    // GetReportTypeText.
    EXPECT_FALSE(report.GetFieldText(3, text, nullptr));
    EXPECT_FALSE(report.GetFieldText(9, text, &lookup));
}

TEST(ReportListTest, CreatesEveryKindAndRoundTrips) {
    for (int32_t type : {0, 5, -1}) EXPECT_EQ(nullptr, CReportList::CreateReport(type));
    CReportList list(99);
    // The list cannot make an item without being told its type; reports are made through
    // CreateReport, which takes one.
    EXPECT_EQ(nullptr, list.CreateItem());
    // release gives up ownership as the list takes the raw pointer. Without it both the vector and
    // the list would hold the report.
    for (auto& report : FilledReports()) list.Add(report.release());
    CReportList copy;
    ASSERT_TRUE(ax::testing::RoundTrips(list, copy));
    ASSERT_EQ(4, copy.GetCount());
    EXPECT_EQ(99, copy.m_contextValue);
    EXPECT_EQ(kRecordKindReport, copy.m_recordKind);
    std::unique_ptr<CItemToTrackList> empty(list.CreateEmptyList());
    // An empty list made from this one keeps the context value and the class, but takes none of
    // the four reports along.
    EXPECT_EQ(99, empty->m_contextValue);
    EXPECT_EQ(0, empty->GetCount());
    EXPECT_NE(nullptr, dynamic_cast<CReportList*>(empty.get()));
}

TEST(ReportListTest, AnEntryOfUnknownTypeEndsTheRead) {
    CReportList list;
    list.Add(new CDetailReport());
    CAXReqBuffer buffer;
    list.WriteToBuffer(buffer);
    // Count 2: the detail report, then a type no report has.
    const std::vector<uint8_t> body = ax::testing::Body(buffer);
    CAXReqBuffer bad;
    bad.WriteInt(2);
    // The first four bytes are the count that was written, 1. They are skipped, since the 2 above
    // takes their place.
    bad.WriteBytes(body.data() + 4, static_cast<uint32_t>(body.size() - 4));
    bad.WriteShort(7);
    // The padding gives the reader bytes to go on with after the type, so the buffer does not
    // simply end there.
    for (int i = 0; i < 60; ++i) bad.WriteByte(0);
    bad.SetPosition(CAXReqBuffer::kHeaderSize);
    CReportList copy;
    EXPECT_FALSE(copy.ReadFromBuffer(bad));
    // The report read before the unknown type stays in the list, so a caller that gets false may
    // hold part of the data.
    EXPECT_EQ(1, copy.GetCount());

    CAXReqBuffer missing;
    missing.WriteInt(-1);
    missing.SetPosition(CAXReqBuffer::kHeaderSize);
    EXPECT_FALSE(copy.ReadFromBuffer(missing));
    // A count of -1 fails as well, but the list is emptied: it held one report from the read
    // before.
    EXPECT_EQ(0, copy.GetCount());
}

TEST(ReportListTest, SortKeys) {
    OwnerLookup lookup;
    CReportList list;
    auto* a = new CListReport();
    a->m_name = "beta";
    a->m_title = "Z";
    a->m_owner = 1;
    a->m_accessStatus = 3;
    a->m_recordId = 2;
    auto* b = new CTrendReport();
    b->m_name = "Alpha";
    b->m_title = "y";
    b->m_owner = 2;
    b->m_accessStatus = 1;
    b->m_recordId = 1;
    list.Add(a);
    // The list now holds both reports; a and b remain only as handles for the comparisons and must
    // not be deleted here.
    list.Add(b);
    EXPECT_EQ(b, list.GetReport(1));  // by name, ignoring case

    struct Case {
        int32_t key;
        int32_t sign;  // of CompareByField(a, b)
    };
    // Titles are compared without regard to case: "Z" comes after "y", though its character code
    // is lower. Access goes by number, 3 after 1, since by text "Private" would come before
    // "Shared With Everyone". Owners count as equal while there is no lookup.
    const Case withoutLookup[] = {{1, 1}, {2, 1}, {3, -1}, {4, 0}, {5, 1}, {23456, 1}, {6, 0}};
    for (const Case& c : withoutLookup) {
        const int32_t result = list.CompareByField(c.key, a, b);
        // Reduces the result to -1, 0 or 1, because only the sign of a comparison counts and not
        // its size.
        EXPECT_EQ(c.sign, (result > 0) - (result < 0)) << c.key;
    }
    list.SetLookup(&lookup);
    // The owner ids 1 and 2 would give a negative result, so the positive one shows that the names
    // are compared.
    EXPECT_GT(list.CompareByField(4, a, b), 0);  // "zoe" after "Adam"
}


TEST(ReportEditorTest, ColumnsOfAListReportKeepTheirFormatsAndSorting) {
    CListReport report;
    // Adding a column also creates its formats, and removing it takes them away again, so the two
    // lists stay in step.
    for (int32_t field : {2, 5, 9}) EXPECT_TRUE(report.AddColumn(field));
    EXPECT_FALSE(report.AddColumn(5)) << "a column that is one already";
    EXPECT_TRUE(report.m_columnFormats.HasColumnFormats(5));
    report.m_sorting.m_primaryField = 2;
    report.m_sorting.m_secondaryField = 9;
    EXPECT_TRUE(report.RemoveColumn(5));
    EXPECT_EQ(report.m_sorting.m_primaryField, 2) << "not a sort field: the sorting stays";
    EXPECT_FALSE(report.m_columnFormats.HasColumnFormats(5));
    EXPECT_TRUE(report.RemoveColumn(9));
    // The reset takes the primary field too, although column 2 is still in the report: a sorting
    // is kept whole or dropped whole.
    EXPECT_EQ(report.m_sorting.m_primaryField, 0) << "the secondary sort field went: the sorting resets";
    EXPECT_FALSE(report.RemoveColumn(9));
    report.AddColumn(7);
    // At this point the columns are 2 and 7. The flag gives the direction, true towards the end
    // and false towards the start, and a move past either end returns false.
    EXPECT_FALSE(report.MoveColumn(2, false)) << "the first column stays first";
    EXPECT_FALSE(report.MoveColumn(7, true)) << "the last column stays last";
    EXPECT_TRUE(report.MoveColumn(7, false));
    // Positions count from 1, so 7 is now the first column.
    EXPECT_EQ(report.m_columns.GetValueAt(1), 7);
    EXPECT_EQ(report.m_columns.GetValueAt(2), 2);
}

TEST(ReportEditorTest, HiddenFieldsMatterOnlyToDefectListReports) {
    CFieldSecurityList security;
    security.SetFieldSecurity(5, kFieldSecurityEdit, kFieldHidden);
    CListReport report;
    report.AddColumn(5);
    // The report keeps the record type it was created with, and column 5 is the hidden field.
    // Without a security list nothing counts as hidden, and for user records the same column and
    // the same list give false.
    EXPECT_TRUE(report.UsesHiddenField(&security));
    EXPECT_FALSE(report.UsesHiddenField(nullptr));
    report.m_recordType = kReportRecordUser;
    EXPECT_FALSE(report.UsesHiddenField(&security));
}

TEST(ReportEditorTest, MovingTheCurrentChartSwapsItWithItsNeighbour) {
    CDistribReport report;
    for (int32_t p = 1; p <= 3; ++p) {
        auto* chart = new CReportChart();
        chart->m_position = p;
        chart->m_title.Format(16, "c%d", p);
        report.m_charts.AddChart(chart);
    }
    report.m_currentChart = 1;
    // A move past either end returns the unchanged position, here 1, while a step of 0 returns 0.
    // A result of 0 is therefore no position to store.
    EXPECT_EQ(report.MoveCurrentChart(-1), 1) << "nothing before the first";
    EXPECT_EQ(report.MoveCurrentChart(0), 0);
    // The chart trades places with the one at its target and the charts between them stay: c1, c2,
    // c3 becomes c3, c2, c1. Shifting the others along would have put c2 first.
    EXPECT_EQ(report.MoveCurrentChart(2), 3);
    EXPECT_STREQ(report.m_charts.FindById(3)->m_title.GetCString(), "c1");
    EXPECT_STREQ(report.m_charts.FindById(1)->m_title.GetCString(), "c3");
    // Returning 3 shows that the current chart followed the moved one from 1 to 3; if it had
    // stayed at 1, this step would have led to 2.
    EXPECT_EQ(report.MoveCurrentChart(1), 3) << "nothing after the last";
    EXPECT_EQ(report.m_charts.CountActive(), 3);
}

}  // namespace
