#include "server/db/tables/report_tables.h"

#include <gtest/gtest.h>

#include "server/db/tables/tables_fixture_test_helpers.h"

using ax::server::db::testing::TableTest;

namespace {

class ReportTablesTest : public TableTest {
protected:
    // Appends a row with a new id whose report column holds reportId.
    static int32_t AddRow(CCbDbTblGeneric& table, CAXField4& reportColumn, int32_t reportId) {
        int32_t id = -1;
        EXPECT_TRUE(table.GetNextAvailableRecordId(id, nullptr));
        EXPECT_EQ(0, d4appendStart(table.GetDataHandle(), 0));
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
    for (int32_t report : {4, 5, 4, 4}) AddRow(charts, charts.m_chrtRptId, report);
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
    for (int32_t type : {1, 3, 2}) given.push_back(AddRow(ids, ids.m_type, type));
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3}), given);
    ASSERT_TRUE(ids.DeleteRecordFromDatabase(3));
    ids.CloseTable();
    ASSERT_TRUE(ids.OpenTable(kDbAccessKeep));
    EXPECT_EQ(4, AddRow(ids, ids.m_type, 4)) << "a deleted report's id is not handed out again";
}

}  // namespace
