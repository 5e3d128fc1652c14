/*
 * Checks charts, chart lists and the report sorting through their buffer form and their editing
 * rules. Expected bytes are built by hand and compared with what an object writes, so a changed
 * field order or default shows up. The list tests hand charts made by NewChart to a list, which
 * then owns them, and use the record id to tell stored charts from new ones.
 */
#include "model/chart.h"

#include <gtest/gtest.h>

#include <memory>

#include "foundation/values/ax_req_buffer.h"
#include "model/report_sorting.h"
#include "testing/wire.h"

namespace {

// The default record id -1 makes a chart that counts as never stored, so DeleteChart drops it at
// once. The caller must pass the result to a list, which frees it.
CReportChart* NewChart(int32_t position, const char* title, int32_t recordId = -1) {
    auto* chart = new CReportChart();
    chart->m_position = position;
    chart->m_title = title;
    chart->m_recordId = recordId;
    return chart;
}

TEST(ReportChartTest, NewChartWritesItsDefaultsInWireOrder) {
    CReportChart chart;
    using ax::testing::AppendInt;
    using ax::testing::AppendShort;
    std::vector<uint8_t> expected;
    // The record id -1 as four bytes; with the two zero bytes after it, the base takes six.
    AppendInt(expected, 0xFFFFFFFF);  // record base
    expected.insert(expected.end(), {0, 0});
    AppendInt(expected, 0);  // position
    AppendInt(expected, 3);  // Bar
    // An empty text takes four zero bytes and nothing more.
    AppendInt(expected, 0);  // title
    AppendInt(expected, 4);
    AppendInt(expected, 0);
    AppendInt(expected, 0);
    AppendShort(expected, 400);
    AppendShort(expected, 400);
    AppendInt(expected, 0xFFFFFF);
    expected.push_back(1);
    AppendInt(expected, 2);
    expected.push_back(1);
    AppendShort(expected, 0);
    AppendInt(expected, 0);
    expected.insert(expected.end(), {1, 1, 1});
    AppendInt(expected, 0);  // X title
    AppendInt(expected, 3);
    AppendInt(expected, 0);  // Y title
    AppendInt(expected, 3);
    expected.push_back(1);
    // Size 2 and colour 0 for the X axis labels, then the same pair for the Y axis.
    for (uint32_t v : {2u, 0u, 2u, 0u}) AppendInt(expected, v);
    AppendShort(expected, 5);
    AppendShort(expected, 80);
    // The two axis title colours, then the grid, X axis and Y axis colours.
    for (uint32_t v : {0x80u, 0x80u, 0xC0C0C0u, 0xC0C0C0u, 0xC0C0C0u}) AppendInt(expected, v);
    AppendInt(expected, 4);  // id array: item size, count
    AppendInt(expected, 0);
    EXPECT_EQ(expected, ax::testing::WrittenBody(chart));
}

TEST(ReportChartTest, ChartsRoundTripWithEveryFieldAndTheirFlagsClear) {
    CReportChart chart;
    chart.m_recordId = 8;
    chart.m_deleted = 1;
    chart.m_title = "Open by state";
    chart.m_xAxisTitle = "State";
    chart.m_yAxisTitle = "Count";
    chart.m_chartType = 10;
    chart.m_labelDensity = 60;
    chart.m_dataProviders.AppendValue(401);
    chart.m_dataProviders.AppendValue(7);
    chart.m_typeChanged = 1;
    CReportChart copy;
    ASSERT_TRUE(ax::testing::RoundTrips(chart, copy));
    // The source holds 1 here, so the 0 shows that the flag was not sent.
    EXPECT_EQ(0, copy.m_typeChanged);  // memory only
    EXPECT_EQ(1, copy.m_deleted);

    EXPECT_FALSE(chart.ClearFlags(0));
    EXPECT_EQ(0, chart.m_showPieLabels + chart.m_showPiePercentages + chart.m_showGrid + chart.m_showXAxis +
                     chart.m_showYAxis + chart.m_showAxisLabels);
    EXPECT_EQ(3, chart.SetFieldFromText(AXFourCC("CTLE"), CAXString()));
    EXPECT_EQ(0, chart.SetFieldFromText(AXFourCC("CTLE"), CAXString("x")));
    // The call with "x" returned 0 yet left the title as it was.
    EXPECT_STREQ("Open by state", chart.m_title.GetCString());
}

TEST(ReportChartTest, TypeAndSizeTexts) {
    // Type 8 sits in the sixth row of the table and 5 falls in its gap, so both results depend on
    // a search by value.
    EXPECT_STREQ("3D Area", GetChartTypeText(8));
    EXPECT_EQ(nullptr, GetChartTypeText(5));
    EXPECT_STREQ("Very Small", GetReportSizeText(1));
    EXPECT_STREQ("Very Large", GetReportSizeText(5));
    EXPECT_EQ(nullptr, GetReportSizeText(0));
}

TEST(ReportChartListTest, NextChartNameFillsTheFirstGapCountingDeletedCharts) {
    CReportChartList list;
    CAXString name;
    list.NextChartName(name);
    EXPECT_STREQ("Chart_1", name.GetCString());
    list.AddChart(NewChart(1, "Chart_1"));
    list.AddChart(NewChart(2, "Chart_3"));
    list.NextChartName(name);
    EXPECT_STREQ("Chart_2", name.GetCString());
    // Record id 40 makes this a stored chart: after DeleteChart it stays in the list and still
    // blocks "Chart_2". With 1, 2 and 3 taken, the next name is "Chart_4".
    CReportChart* stored = NewChart(3, "Chart_2", 40);
    list.AddChart(stored);
    list.DeleteChart(stored);
    list.NextChartName(name);
    EXPECT_STREQ("Chart_4", name.GetCString());
}

TEST(ReportChartListTest, StoredChartsAreFlaggedAndNewOnesDropped) {
    CReportChartList list;
    CReportChart* stored = NewChart(2, "a", 11);
    CReportChart* fresh = NewChart(2, "b");
    list.AddChart(stored);
    list.AddChart(fresh);
    // Both charts have position 2; the one added first is returned.
    EXPECT_EQ(stored, list.FindById(2));
    ASSERT_TRUE(list.DeleteChart(stored));
    EXPECT_EQ(2, list.GetCount());
    EXPECT_EQ(fresh, list.FindById(2));  // skips the flagged chart
    ASSERT_TRUE(list.DeleteChart(fresh));
    EXPECT_EQ(1, list.GetCount());
    // The stored chart is still in the list but flagged, and the fresh one is gone, so position 2
    // finds nothing.
    EXPECT_EQ(nullptr, list.FindById(2));
    EXPECT_TRUE(list.Contains(stored));
    CReportChart other;
    EXPECT_FALSE(list.Contains(&other));
    EXPECT_FALSE(list.DeleteChart(&other));
}

TEST(ReportChartListTest, ReadingAppendsCopyingReplacesAndMissingListsAreRefused) {
    CReportChartList list;
    list.AddChart(NewChart(1, "one", 3));
    list.AddChart(NewChart(2, "two"));
    CReportChartList copy;
    ASSERT_TRUE(ax::testing::RoundTrips(list, copy));

    CAXReqBuffer buffer;
    list.WriteToBuffer(buffer);
    // Moves back to just behind the header, where the written list begins, so that the same buffer
    // can be read.
    buffer.SetPosition(CAXReqBuffer::kHeaderSize);
    EXPECT_TRUE(copy.ReadFromBuffer(buffer));
    // Two charts from the round trip plus two from this read.
    EXPECT_EQ(4, copy.GetCount());

    list.CopyTo(copy);
    ASSERT_EQ(2, copy.GetCount());
    // Different objects with the same record id: the copy is made of clones, not shared pointers.
    EXPECT_NE(list.GetChart(1), copy.GetChart(1));
    EXPECT_EQ(3, copy.GetChart(1)->m_recordId);

    copy.ClearAllFlags(0);
    EXPECT_EQ(0, copy.GetChart(2)->m_showGrid);

    CAXReqBuffer missing;
    missing.WriteInt(-1);
    missing.SetPosition(CAXReqBuffer::kHeaderSize);
    EXPECT_FALSE(copy.ReadFromBuffer(missing));
    CAXReqBuffer huge;
    huge.WriteInt(50000);
    huge.SetPosition(CAXReqBuffer::kHeaderSize);
    EXPECT_FALSE(copy.ReadFromBuffer(huge));
    // Both refused reads stop at the count, so the two charts from CopyTo remain.
    EXPECT_EQ(2, copy.GetCount());
}

TEST(ReportSortingTest, DefaultsResetCloneAndWireForm) {
    CReportSorting sorting;
    sorting.m_primaryField = 6;
    sorting.m_secondaryField = 3;
    sorting.m_secondaryOrder = kSortDescending;
    std::vector<uint8_t> expected;
    ax::testing::AppendInt(expected, 6);
    ax::testing::AppendInt(expected, 3);
    // The primary order, left at its default, gives 1; the descending secondary order gives 2.
    ax::testing::AppendShort(expected, 1);
    ax::testing::AppendShort(expected, 2);
    EXPECT_EQ(expected, ax::testing::WrittenBody(sorting));
    EXPECT_TRUE(ax::testing::RoundTrips(sorting));
    std::unique_ptr<CReportSorting> clone(sorting.Clone());
    EXPECT_EQ(expected, ax::testing::WrittenBody(*clone));

    sorting.Reset();
    EXPECT_EQ(0, sorting.m_primaryField);
    EXPECT_EQ(0, sorting.m_secondaryField);
    EXPECT_EQ(kSortAscending, sorting.m_secondaryOrder);
    EXPECT_EQ(3, sorting.SetFieldFromText(AXFourCC("PSRT"), CAXString("")));
    EXPECT_EQ(0, sorting.SetFieldFromText(AXFourCC("PSRT"), CAXString("5")));
    // Neither SetFieldFromText call changed the field: "5" was accepted with 0, but the value is
    // still the one Reset left.
    EXPECT_EQ(0, sorting.m_primaryField);
}

}  // namespace
