#include "server/db/tables/defect_tables.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "foundation/values/ax_array.h"
#include "foundation/values/ax_datetime.h"
#include "model/custom_value.h"
#include "server/db/tables/custom_value_tables.h"
#include "server/db/tables/tables_fixture_test_helpers.h"

using ax::server::db::testing::TableTest;

namespace {

class DefectTablesTest : public TableTest {
protected:
    // Appends a bare defect row with a number.
    void AddDefectRow(CCbDbTblDefect& table, int32_t number) {
        int32_t id = -1;
        ASSERT_TRUE(table.GetNextAvailableRecordId(id, nullptr));
        ASSERT_EQ(0, d4appendStart(table.GetDataHandle(), 0));
        d4blank(table.GetDataHandle());
        table.m_idRecord.SetLong(id);
        table.m_defectNum.SetLong(number);
        ASSERT_EQ(0, d4append(table.GetDataHandle()));
    }
};

TEST_F(DefectTablesTest, EveryDefectTableIsCreatedAndOpensAgain) {
    CCbDbTblDefect defects;
    CCbDbTblDefectEvent events;
    CCbDbTblDefectLog history;
    CCbDbTblFileAttachment attachments;
    CCbDbTblCustomFieldValue values;
    CbDbTblCustomDefectEventFields eventValues;
    CCbDbTblGeneric* all[] = {&defects, &events, &history, &attachments, &values, &eventValues};
    for (CCbDbTblGeneric* table : all) {
        ASSERT_TRUE(table->InitTableDefinition(connection.get()));
        ASSERT_TRUE(table->CreateTable()) << table->GetTableName() << ": " << table->GetErrorText();
        table->CloseTable();
        ASSERT_TRUE(table->OpenTable(kDbAccessKeep))
            << table->GetTableName() << ": " << table->GetErrorText();
        table->CloseTable();
    }
    EXPECT_EQ(0, access(PathOf("DEFECTS.FPT").c_str(), F_OK));
    EXPECT_NE(0, access(PathOf("ATTACHMT.FPT").c_str(), F_OK));
}

TEST_F(DefectTablesTest, HighestDefectNumberSkipsDeletedRows) {
    CCbDbTblDefect defects;
    Use(defects);
    uint32_t highest = 99;
    ASSERT_TRUE(defects.GetHighestDefectNumber(highest));
    EXPECT_EQ(0u, highest);
    EXPECT_EQ(1u, defects.GetNextDefectNumber());
    AddDefectRow(defects, 12);
    AddDefectRow(defects, 40);
    AddDefectRow(defects, 7);
    ASSERT_TRUE(defects.DeleteRecordFromDatabase(2));
    ASSERT_TRUE(defects.GetHighestDefectNumber(highest));
    EXPECT_EQ(12u, highest);
    defects.CloseTable();
    ASSERT_TRUE(defects.OpenTable(kDbAccessKeep));
    EXPECT_EQ(13u, defects.GetNextDefectNumber());
}

TEST_F(DefectTablesTest, NextDefectNumberFollowsTheCallerOrTheTable) {
    struct Case {
        int32_t storedHighest;
        uint32_t next;
        uint32_t number;
        bool consult;
        uint32_t expected;
    } cases[] = {
        {12, 20, 5, true, 13},  {3, 20, 5, true, 5},    {12, 20, 25, false, 25},
        {12, 20, 25, true, 25}, {12, 20, 5, false, 20}, {0, 20, 0, true, 1},
    };
    for (const Case& c : cases) {
        ax::testing::TempFolder other;
        CCbDbConnection connection;
        ASSERT_TRUE(connection.Initialize(other.Path().c_str(), false));
        CCbDbTblDefect defects;
        defects.InitTableDefinition(&connection);
        ASSERT_TRUE(defects.CreateTable());
        if (c.storedHighest > 0) AddDefectRow(defects, c.storedHighest);
        defects.UpdateNextDefectNumber(c.next, false);
        EXPECT_TRUE(defects.UpdateNextDefectNumber(c.number, c.consult));
        EXPECT_EQ(c.expected, defects.GetNextDefectNumber())
            << "highest " << c.storedHighest << ", next " << c.next << ", number " << c.number;
        defects.CloseTable();
    }
}

TEST_F(DefectTablesTest, EventColumnsWrittenAlone) {
    CCbDbTblDefectEvent events;
    Use(events);
    ASSERT_EQ(0, d4appendStart(events.GetDataHandle(), 0));
    d4blank(events.GetDataHandle());
    events.m_idRecord.SetLong(1);
    CAdvDynamicArray users;
    users.AppendValue(4);
    users.AppendValue(9);
    ASSERT_TRUE(events.SetAssignedUsers(&users));
    ASSERT_TRUE(events.SetEventDate(CNVDateTime(2024, 5, 6, 7, 8, 9)));
    ASSERT_EQ(0, d4append(events.GetDataHandle()));
    ASSERT_TRUE(Seek(events, 1));
    CAXString text;
    EXPECT_STREQ("4 9", events.m_asgndUsers.GetString(text));
    CNVDate date;
    events.GetFieldDate(events.m_dateEvent, date);
    date.FormatStamp(text);
    EXPECT_STREQ("2024050600:00:00", text.GetCString()) << "an event date has no time";
}

TEST_F(DefectTablesTest, CustomValuesRoundTripPerOwner) {
    CCbDbTblCustomFieldValue values;
    Use(values);
    CCustomValue first(301, CAXString(std::string(300, 'v').c_str()));
    CCustomValue second(302, CAXString("two"));
    CCustomValue other(301, CAXString("other defect"));
    ASSERT_EQ(1, Store(values, first, 10));
    ASSERT_EQ(2, Store(values, other, 11));
    ASSERT_EQ(3, Store(values, second, 10));
    int32_t id = 0;
    EXPECT_FALSE(values.WriteRecordToDatabase(&second, &id, -1)) << "owner -1";

    EXPECT_EQ((std::vector<int32_t>{1, 3}), RowsFor(values, values.m_tagOwner, 10));
    ASSERT_TRUE(Seek(values, 1));
    CCustomValue back;
    ASSERT_TRUE(values.ReadCustomValue(&back));
    EXPECT_EQ(1, back.m_recordId);
    EXPECT_EQ(301, back.m_fieldId);
    EXPECT_EQ(255, back.m_text.GetLength());
    EXPECT_FALSE(values.ReadCustomValue(nullptr));

    CbDbTblCustomDefectEventFields eventValues;
    Use(eventValues);
    ASSERT_EQ(1, Store(eventValues, second, 77));
    EXPECT_EQ((std::vector<int32_t>{1}), RowsFor(eventValues, eventValues.m_tagOwner, 77));
    ASSERT_TRUE(Seek(eventValues, 1));
    ASSERT_TRUE(eventValues.ReadCustomValue(&back));
    EXPECT_STREQ("two", back.m_text.GetCString());
}

}  // namespace
