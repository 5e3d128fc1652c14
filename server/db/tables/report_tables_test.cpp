/*
 * These tests check that report definitions, with their charts and column formats, survive a trip
 * through their database tables. A round trip fills a model object, stores it as a row, closes and
 * reopens the table, seeks the row, reads it into a fresh object and compares the wire forms of
 * both. The other tests cover the ids a table hands out, deletion by report, and the inputs a
 * write or read must refuse. Literal ids such as 1 or 2 count on the table being empty when the
 * test starts.
 */
#include "server/db/tables/report_tables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/report.h"
#include "server/db/tables/tables_fixture_test_helpers.h"
#include "testing/wire.h"

using ax::server::db::testing::TableTest;

namespace {

// The wire form of a record: equal forms mean every field that travels is equal.
template <class Record>
std::vector<uint8_t> WireOf(const Record& record) {
    CAXReqBuffer buffer;
    record.WriteToBuffer(buffer);
    return ax::testing::Body(buffer);
}

// Sets the members that the four report kinds share, so each round trip adds only those of its own
// kind. The three style sheet numbers 3, 2 and 4 differ, which makes swapped columns show up in
// the comparison.
void FillCommon(CReport& report) {
    report.m_name.Assign("Weekly");
    report.m_title.Assign("Weekly overview");
    report.m_owner = 7;
    report.m_accessStatus = kReportPrivate;
    report.m_styleSheet.m_name.Assign("overview.xsl");
    report.m_styleSheet.m_folder.Assign("StyleSheets/custom");
    report.m_styleSheet.m_reportType = 3;
    report.m_styleSheet.m_scope = 2;
    report.m_styleSheet.m_dataProvider = 4;
}

// The fields differ (12 and 13) and so do the orders, so a primary value stored in the secondary
// column cannot go unnoticed.
void FillSorting(CReportSorting& sorting) {
    sorting.m_primaryField = 12;
    sorting.m_secondaryField = 13;
    sorting.m_primaryOrder = kSortDescending;
    sorting.m_secondaryOrder = kSortAscending;
}

// The chart is allocated with new and returned as a raw pointer, so the caller has to place it:
// the tests either pass it to AddChart or hold it in a unique_ptr.
CReportChart* NewChart(int32_t position, const char* title) {
    auto* chart = new CReportChart();
    chart->m_position = position;
    chart->m_chartType = 9;
    chart->m_title.Assign(title);
    chart->m_titleSize = 5;
    chart->m_dataFieldId = 301;
    // Three different bytes make a changed byte order visible: reversed, 0x112233 would come back
    // as 0x332211.
    chart->m_titleColor = 0x112233;
    chart->m_width = 640;
    chart->m_height = 480;
    chart->m_backgroundColor = 0xFFFFF0;
    chart->m_dataProviders.AppendValue(3);
    chart->m_dataProviders.AppendValue(kChartColumnTotals);
    chart->m_showPieLabels = 0;
    chart->m_pieLabelSize = 1;
    chart->m_showPiePercentages = 0;
    chart->m_pieLabelPosition = 2;
    chart->m_pieLabelColor = 0x00FF00;
    chart->m_showGrid = 0;
    chart->m_showXAxis = 0;
    chart->m_showYAxis = 0;
    chart->m_xAxisTitle.Assign("Week");
    chart->m_xAxisTitleSize = 1;
    chart->m_yAxisTitle.Assign("Count");
    chart->m_yAxisTitleSize = 2;
    chart->m_showAxisLabels = 0;
    chart->m_xAxisLabelSize = 4;
    chart->m_xAxisLabelColor = 0x010203;
    chart->m_yAxisLabelSize = 5;
    chart->m_yAxisLabelColor = 0x040506;
    chart->m_labelSpacing = 7;
    chart->m_labelDensity = 60;
    chart->m_xAxisTitleColor = 0x0A0B0C;
    chart->m_yAxisTitleColor = 0x0D0E0F;
    chart->m_gridColor = 0x101010;
    chart->m_xAxisColor = 0x202020;
    chart->m_yAxisColor = 0x303030;
    return chart;
}

class ReportTablesTest : public TableTest {
protected:
    // After the close and open, the next read has to come from the table as it was stored, not
    // from a record buffer left by the write. ASSERT_TRUE needs a function returning void, and a
    // failure here leaves only this helper, so the calling test runs on.
    static void Reopen(CCbDbTblGeneric& table) {
        table.CloseTable();
        ASSERT_TRUE(table.OpenTable(kDbAccessKeep)) << table.GetErrorText();
    }

    // Appends a row with a new id whose report column holds reportId.
    static int32_t AddRow(CCbDbTblGeneric& table, CAXField4& reportColumn, int32_t reportId) {
        // The helper returns a value, which rules out the ASSERT macros; a failed step is reported
        // and the remaining steps still run.
        int32_t id = -1;
        EXPECT_TRUE(table.GetNextAvailableRecordId(id, nullptr));
        EXPECT_EQ(0, d4appendStart(table.GetDataHandle(), 0));
        // The order matters: the append is started, the buffer is blanked, the two columns are
        // set, and d4append then writes the row. Blanking after the column writes would erase
        // them, and without it the other columns could carry over whatever the buffer held.
        d4blank(table.GetDataHandle());
        table.m_idRecord.SetLong(id);
        reportColumn.SetLong(reportId);
        EXPECT_EQ(0, d4append(table.GetDataHandle()));
        return id;
    }
};

TEST_F(ReportTablesTest, EveryReportTableIsCreatedAndOpensAgain) {
    CCbDbTblDetailReport detail;
    CCbDbTblDistributionReport distribution;
    CCbDbTblListReport list;
    CCbDbTblTrendReport trend;
    CCbDbTblReportIdTbl ids;
    CCbDbTblReportChart charts;
    CCbDbTblReportFormat formats;
    // Pointers to the base class let one loop drive all seven tables through the same calls; the
    // table name in the failure text tells which one broke.
    CCbDbTblGeneric* all[] = {&detail, &distribution, &list, &trend, &ids, &charts, &formats};
    for (CCbDbTblGeneric* table : all) {
        ASSERT_TRUE(table->InitTableDefinition(connection.get()));
        ASSERT_TRUE(table->CreateTable()) << table->GetTableName() << ": " << table->GetErrorText();
        table->CloseTable();
        ASSERT_TRUE(table->OpenTable(kDbAccessKeep))
            << table->GetTableName() << ": " << table->GetErrorText();
    }
    // Records per page up to 999 fit the column.
    AddRow(list, list.m_idFilter, 0);
    // The row just added is the first of a new table, so its id is 1. The second seek below
    // positions on it again before the value is read back.
    ASSERT_TRUE(Seek(list, 1));
    ASSERT_TRUE(list.m_recPerPg.SetLong(999));
    ASSERT_TRUE(Seek(list, 1));
    EXPECT_EQ(999, list.m_recPerPg.GetLong());
}

TEST_F(ReportTablesTest, ChartsAndFormatsOfOneReportAreDeleted) {
    CCbDbTblReportChart charts;
    CCbDbTblReportFormat formats;
    Use(charts);
    Use(formats);
    // The rows get ids 1 to 4 in this order, so report 4 owns rows 1, 3 and 4 and report 5 owns
    // row 2.
    for (int32_t report : {4, 5, 4, 4}) AddRow(charts, charts.m_chrtRptId, report);
    // Row 3 goes first, so the delete by report meets an already deleted row among those of report
    // 4. It must still remove rows 1 and 4, leaving only row 2.
    ASSERT_TRUE(charts.DeleteRecordFromDatabase(3));
    ASSERT_TRUE(charts.DeleteChartsForReportFromDatabase(4));
    EXPECT_EQ(1, charts.CountRecords());
    EXPECT_TRUE(Seek(charts, 2));

    for (int32_t report : {7, 7}) AddRow(formats, formats.m_chrtRptId, report);
    ASSERT_TRUE(formats.DeleteColumnFormatsForReportFromDatabase(7));
    EXPECT_EQ(0, formats.CountRecords());
    EXPECT_TRUE(formats.DeleteColumnFormatsForReportFromDatabase(8)) << "nothing to delete";
}

TEST_F(ReportTablesTest, ReportIdsAreUniqueAcrossKinds) {
    CCbDbTblReportIdTbl ids;
    Use(ids);
    std::vector<int32_t> given;
    // Here the last argument of AddRow is a report type, not a report id. Ids follow the order of
    // insertion whatever the type: types 1, 3, 2 get ids 1, 2, 3.
    for (int32_t type : {1, 3, 2}) given.push_back(AddRow(ids, ids.m_type, type));
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3}), given);
    // Id 3 is the highest one given. After the reopen, a next id worked out from the highest live
    // row would be 3 again, so the expected 4 shows that the last id given outlives both the
    // delete and the close.
    ASSERT_TRUE(ids.DeleteRecordFromDatabase(3));
    ids.CloseTable();
    ASSERT_TRUE(ids.OpenTable(kDbAccessKeep));
    // The two fours are unrelated: the argument is the type to store, the expected value is the
    // next id.
    EXPECT_EQ(4, AddRow(ids, ids.m_type, 4)) << "a deleted report's id is not handed out again";
}

TEST_F(ReportTablesTest, DetailReportRoundTrip) {
    CCbDbTblDetailReport table;
    Use(table);
    CDetailReport report;
    FillCommon(report);
    report.m_recordType = kReportRecordTask;
    report.m_printItemsOnSeparatePages = 0;
    report.m_printAllItems = 0;
    report.m_filter = 4;
    // The ids are not in ascending order; a list sorted on its way through the table would come
    // back as 3, 9, 27.
    for (int32_t id : {9, 3, 27}) report.m_selectedItems.AppendValue(id);
    FillSorting(report.m_sorting);
    // Store returns the id of the new row, and the source object takes it over so that both
    // objects stand for the same record when compared.
    report.m_recordId = Store(table, report);
    ASSERT_EQ(1, report.m_recordId);
    Reopen(table);
    ASSERT_TRUE(Seek(table, 1));
    CDetailReport back;
    // The target starts with a leftover id. Reading must give 9, 3, 27; a reader that appended
    // would give 1, 9, 3, 27 and fail the comparison.
    back.m_selectedItems.AppendValue(1);
    ASSERT_TRUE(table.ReadDetailReportRecord(&back));
    EXPECT_EQ(kSortDescending, back.m_sorting.m_primaryOrder);
    EXPECT_EQ(kSortAscending, back.m_sorting.m_secondaryOrder);
    EXPECT_EQ(WireOf(report), WireOf(back)) << "every stored field, the stored id list replacing";
    EXPECT_FALSE(table.ReadDetailReportRecord(nullptr));
    // A list report offered to the detail table must be turned down by its class, even though both
    // are reports.
    CListReport otherKind;
    EXPECT_FALSE(table.WriteRecordToDatabase(&otherKind, nullptr, 0));
}

TEST_F(ReportTablesTest, DistributionReportRoundTrip) {
    CCbDbTblDistributionReport table;
    Use(table);
    CDistribReport report;
    FillCommon(report);
    report.m_recordsPerPage = 999;
    report.m_periodFrom.SetDate(2025, 1, 6);
    report.m_periodThrough.SetDate(2025, 3, 31);
    report.m_reportOn = 4;
    report.m_userAction = 22;
    report.m_reportByField = 8;
    report.m_statisticsBy = 3;
    report.m_includeTotals = 0;
    report.m_filter = 5;
    report.m_xAxisField = 10;
    report.m_yAxisField = 11;
    FillSorting(report.m_sorting);
    for (int32_t id : {401, 2}) report.m_excludedColumns.AppendValue(id);
    report.m_hideEmptyRows = 1;
    report.m_hideEmptyColumns = 1;
    report.m_recordId = Store(table, report);
    Reopen(table);
    ASSERT_TRUE(Seek(table, report.m_recordId));
    CDistribReport back;
    ASSERT_TRUE(table.ReadDistributionReportRecord(&back));
    // Checked apart from the wire comparison, so a value cut to fewer than three digits is
    // reported as a plain number.
    EXPECT_EQ(999, back.m_recordsPerPage);
    CAXString text;
    back.m_periodThrough.FormatStamp(text);
    // The stamp is the date as eight digits directly followed by the time: 20250331, then
    // 00:00:00, since only a date was set.
    EXPECT_STREQ("2025033100:00:00", text.GetCString());
    EXPECT_EQ(WireOf(report), WireOf(back));
}

TEST_F(ReportTablesTest, ListReportRoundTrip) {
    CCbDbTblListReport table;
    Use(table);
    CListReport report;
    FillCommon(report);
    report.m_recordsPerPage = 50;
    report.m_recordType = kReportRecordCustomer;
    report.m_shadeAlternateRows = 1;
    report.m_filter = 6;
    // The column ids are unsorted, so the order of the list is part of what must survive.
    for (int32_t id : {5, 1, 301}) report.m_columns.AppendValue(id);
    FillSorting(report.m_sorting);
    report.m_recordId = Store(table, report);
    Reopen(table);
    ASSERT_TRUE(Seek(table, report.m_recordId));
    CListReport back;
    ASSERT_TRUE(table.ReadListReportRecord(&back));
    EXPECT_EQ(WireOf(report), WireOf(back));
}

TEST_F(ReportTablesTest, TrendReportRoundTrip) {
    CCbDbTblTrendReport table;
    Use(table);
    CTrendReport report;
    FillCommon(report);
    report.m_recordsPerPage = 12;
    // A leap day: 29 February exists in 2024, and a date conversion that ignored leap years would
    // move or reject it.
    report.m_periodFrom.SetDate(2024, 2, 29);
    report.m_periodThrough.SetDate(2024, 12, 31);
    report.m_periodUnits = 3;
    report.m_includeTotals = 0;
    report.m_reportOn = 2;
    report.m_eventToReport = 6;
    report.m_secondField = 9;
    report.m_filter = 8;
    report.m_includeAllStateEvents = 1;
    report.m_includeTotalOpen = 1;
    report.m_excludedColumns.AppendValue(4);
    report.m_hideEmptyColumns = 1;
    report.m_recordId = Store(table, report);
    Reopen(table);
    ASSERT_TRUE(Seek(table, report.m_recordId));
    CTrendReport back;
    ASSERT_TRUE(table.ReadTrendReportRecord(&back));
    EXPECT_EQ(WireOf(report), WireOf(back));
}

TEST_F(ReportTablesTest, ReportIdRowHoldsTheReportType) {
    CCbDbTblReportIdTbl ids;
    Use(ids);
    CTrendReport trend;
    CDetailReport detail;
    // The same call stores reports of different classes, and the type column has to follow from
    // the object passed. Both kinds draw on one sequence of ids, so the trend report gets 1 and
    // the detail report 2.
    ASSERT_EQ(1, Store(ids, trend));
    ASSERT_EQ(2, Store(ids, detail));
    ASSERT_TRUE(Seek(ids, 1));
    EXPECT_EQ(kReportTypeTrend, ids.m_type.GetLong());
    ASSERT_TRUE(Seek(ids, 2));
    EXPECT_EQ(kReportTypeDetail, ids.m_type.GetLong());
    // A chart is a database record as well, but it has no report type to store, so the write must
    // fail.
    CReportChart notAReport;
    EXPECT_FALSE(ids.WriteRecordToDatabase(&notAReport, nullptr, 0));
}

TEST_F(ReportTablesTest, SavingChartsAppendsRewritesAndDeletes) {
    CCbDbTblReportChart charts;
    Use(charts);
    CDistribReport report;
    report.m_recordId = 30;
    ASSERT_TRUE(report.m_charts.AddChart(NewChart(1, "kept")));
    ASSERT_TRUE(report.m_charts.AddChart(NewChart(2, "dropped")));
    ASSERT_TRUE(charts.SaveChartsForReport(&report, 30));
    // Saving puts the id of each new row back into its chart, which ties the chart to that row for
    // the next save.
    EXPECT_EQ(1, report.m_charts.GetChart(1)->m_recordId);
    EXPECT_EQ(2, report.m_charts.GetChart(2)->m_recordId);

    report.m_charts.GetChart(1)->m_title.Assign("changed");
    // The title was assigned directly to the member, so the test sets the changed flag itself. The
    // save below has to rewrite row 1 and clear the flag.
    report.m_charts.GetChart(1)->SetChanged(true);
    ASSERT_TRUE(report.m_charts.DeleteChart(report.m_charts.GetChart(2)));
    ASSERT_TRUE(report.m_charts.AddChart(NewChart(2, "new")));
    ASSERT_TRUE(charts.SaveChartsForReport(&report, 30));
    // The second save handles three charts at once: it rewrites row 1, deletes row 2 and appends
    // the new chart. The new one gets id 3, not the freed 2, so the table ends with rows 1 and 3.
    ASSERT_EQ(2, report.m_charts.GetCount()) << "the deleted chart leaves the list";
    EXPECT_STREQ("changed", report.m_charts.GetChart(1)->m_title.GetCString());
    EXPECT_FALSE(report.m_charts.GetChart(1)->IsChanged());
    EXPECT_EQ(3, report.m_charts.GetChart(2)->m_recordId);
    EXPECT_EQ(2, charts.CountRecords());
    EXPECT_FALSE(Seek(charts, 2));

    Reopen(charts);
    CDistribReport back;
    back.m_recordId = 30;
    ASSERT_TRUE(charts.ReadChartsForReport(&back));
    EXPECT_EQ(WireOf(report.m_charts), WireOf(back.m_charts)) << "every member, in row order";

    // A list that already holds charts is not read into.
    EXPECT_FALSE(charts.ReadChartsForReport(&back));
    EXPECT_EQ(2, back.m_charts.GetCount());
    // The whole log is compared, so the refused read must leave exactly this one message.
    EXPECT_EQ(std::vector<std::string>{"Unable to read the list of charts from the database because the "
                                       "specified list is not empty."},
              log.Texts());

    std::unique_ptr<CReportChart> chart(NewChart(1, "x"));
    EXPECT_FALSE(charts.WriteRecordToDatabase(chart.get(), nullptr, -1)) << "report id -1";
    // A report is a record of the wrong class for this table. The count below shows that neither
    // refused write left a row behind.
    EXPECT_FALSE(charts.WriteRecordToDatabase(&report, nullptr, 30)) << "not a chart";
    EXPECT_EQ(2, charts.CountRecords());
}

TEST_F(ReportTablesTest, ChartMembersKeepOnlyTheirLow16Bits) {
    CCbDbTblReportChart charts;
    Use(charts);
    std::unique_ptr<CReportChart> chart(NewChart(1, "wide"));
    // 70000 is 65536 + 4464, so only 4464 is left after the trip. The test fixes this result for
    // values that do not fit 16 bits.
    chart->m_dataFieldId = 70000;
    ASSERT_EQ(1, Store(charts, *chart, 4));
    ASSERT_TRUE(Seek(charts, 1));
    CReportChart back;
    ASSERT_TRUE(charts.ReadChartRecord(&back));
    EXPECT_EQ(70000 - 65536, back.m_dataFieldId);
}

TEST_F(ReportTablesTest, ColumnFormatsAreReplacedByTheStoredOnes) {
    CCbDbTblReportFormat formats;
    Use(formats);
    CListReport report;
    report.m_recordId = 8;
    // A new list report already holds formats, as asserted further down. Clearing them first
    // leaves only what EnsureColumnFormats adds.
    report.m_columnFormats.DestroyAll();
    ASSERT_TRUE(report.m_columnFormats.EnsureColumnFormats(301));
    CReportColumnFormat* cells = report.m_columnFormats.GetFormat(2);
    cells->m_fontFamily = 1;
    cells->m_fontSize = 12;
    cells->m_fontWeight = 6;
    cells->m_fontColor = 0x800000;
    cells->m_backgroundColor = 0xFFFF00;
    cells->m_horizontalAlign = 2;
    cells->m_verticalAlign = 1;
    cells->m_width = 120;
    cells->m_height = 20;
    cells->m_borderSize = 1;
    cells->m_tableBackgroundColor = 0xC0C0C0;
    cells->m_cellPadding = 3;
    cells->m_cellSpacing = 2;
    ASSERT_TRUE(formats.SaveColumnFormatsForReport(&report, 8));
    // A second report shares the table, so reading the formats of report 8 has to pick rows by
    // report id instead of taking them all.
    CListReport otherReport;
    otherReport.m_recordId = 9;
    ASSERT_TRUE(formats.SaveColumnFormatsForReport(&otherReport, 9));
    Reopen(formats);

    CListReport back;
    back.m_recordId = 8;
    ASSERT_GT(back.m_columnFormats.GetCount(), 0) << "a new list report holds its area formats";
    // Unlike the chart reader, which refuses a list that is not empty, this one replaces the
    // formats the report already holds.
    ASSERT_TRUE(formats.ReadColumnFormatsForReport(&back));
    EXPECT_EQ(WireOf(report.m_columnFormats), WireOf(back.m_columnFormats));

    std::unique_ptr<CReportColumnFormat> format(new CReportColumnFormat());
    EXPECT_FALSE(formats.WriteRecordToDatabase(format.get(), nullptr, -1)) << "report id -1";
    ASSERT_TRUE(formats.DeleteColumnFormatsForReportFromDatabase(8));
    // With the rows of report 8 gone, the read still succeeds and empties the list filled by the
    // earlier read; no rows is a valid result, not an error.
    ASSERT_TRUE(formats.ReadColumnFormatsForReport(&back));
    EXPECT_EQ(0, back.m_columnFormats.GetCount());
}

}  // namespace
