/*
 * Exercises the server-side record operations on small objects built in memory, one test for each
 * group of them. Beside the plain results the tests pin down who owns a list or entry that is
 * handed over, that copies are independent of their source, and what the calls answer for
 * positions, ids and null pointers that name nothing.
 */
#include <gtest/gtest.h>

#include "model/added_field_item.h"
#include "model/column_attributes.h"
#include "model/defect.h"
#include "model/field_definition.h"
#include "model/field_item_name.h"
#include "model/report.h"
#include "model/scc_file.h"
#include "model/task.h"
#include "testing/values.h"

namespace {

using ax::testing::Str;

TEST(RecordServerOpsTest, CommentsAreJoinedWithACommaOnlyBehindText) {
    SCCFileRecord file;
    file.AppendComment(CAXString("b"));
    EXPECT_EQ(Str(file.m_version), "b");
    // Sets the text directly, so the next call meets a field that is already filled and has to add
    // the separator.
    file.m_version = "a";
    file.AppendComment(CAXString("b"));
    EXPECT_EQ(Str(file.m_version), "a, b");
}

TEST(RecordServerOpsTest, ATaskStandsForADefectWithItsOwnCopyOfTheAssignees) {
    CDefect defect;
    defect.m_recordId = 12;
    defect.m_priority = 61;
    defect.m_assignees.AppendValue(4);
    defect.m_assignees.AppendValue(9);
    CTask task;
    // This earlier assignee must be gone after SetFromDefect, which shows that the list is
    // replaced and not extended.
    task.m_assignees.AppendValue(1);
    task.SetFromDefect(defect);
    EXPECT_EQ(task.GetRecordId(), 12);
    EXPECT_EQ(task.m_priority, 61);
    ASSERT_EQ(task.m_assignees.GetCount(), 2);
    EXPECT_EQ(task.m_assignees.IndexOfValue(1), 0);
    defect.m_assignees.AppendValue(5);
    EXPECT_EQ(task.m_assignees.GetCount(), 2) << "a copy, not the defect's list";
}

TEST(RecordServerOpsTest, TrendReportTakesOverAnIdList) {
    CTrendReport report;
    auto* ids = new CAdvDynamicArray();
    ids->AppendValue(3);
    ids->AppendValue(8);
    report.SetIdList(ids);  // deleted by the report (ASan would report a leak)
    EXPECT_EQ(report.m_secondIds.GetCount(), 2);
    EXPECT_EQ(report.m_secondIds.IndexOfValue(8), 2);
    // Null empties the list filled above instead of leaving it alone.
    report.SetIdList(nullptr);
    EXPECT_EQ(report.m_secondIds.GetCount(), 0);
}

TEST(RecordServerOpsTest, ColumnsByIndexExistOrRefuse) {
    CListWindowAttribute window;
    window.m_columns.AddColumn(5, 80);
    window.m_columns.AddColumn(6, 90);
    CListWindowAttribute source;
    source.m_columns.AddColumn(7, 120);

    EXPECT_TRUE(window.m_columns.SetColumnWidth(2, 44));
    EXPECT_EQ(window.m_columns.GetColumnWidth(2), 44);
    // The window has two columns, so 3 lies just behind the last one and 0 just before the first,
    // as positions count from 1.
    EXPECT_FALSE(window.m_columns.SetColumnWidth(3, 44));
    EXPECT_EQ(window.m_columns.GetColumnWidth(3), 0);
    EXPECT_EQ(window.m_columns.GetColumnWidth(0), 0);

    EXPECT_TRUE(window.CopyFrom(1, source));
    EXPECT_EQ(window.m_columns.GetColumn(1)->m_column, 7);
    EXPECT_EQ(window.m_columns.GetColumnWidth(1), 120);
    // Position 2 exists in the window but not in the source, so the call refuses and column 6
    // stays in place.
    EXPECT_FALSE(window.CopyFrom(2, source)) << "the source has no second column";
    EXPECT_EQ(window.m_columns.GetColumn(2)->m_column, 6);
}

TEST(RecordServerOpsTest, DefaultValueTextNamesTheValueOrNotSet) {
    CAXFieldDefinition definition;
    CAXString text;
    definition.GetDefaultValueText(text);
    EXPECT_EQ(Str(text), "<not set>") << "no value list";
    auto* high = new CFieldItemName();
    high->m_recordId = 61;
    high->m_Descriptor = "High";
    definition.AddValue(high);
    // The default refers to the value by its record id, not by its position in the value list.
    definition.m_DefaultVal = 61;
    definition.GetDefaultValueText(text);
    EXPECT_EQ(Str(text), "High");
    // No value has the id 62, so the text must go back to the mark although it still holds "High"
    // from the call before.
    definition.m_DefaultVal = 62;
    definition.GetDefaultValueText(text);
    EXPECT_EQ(Str(text), "<not set>");
}

TEST(RecordServerOpsTest, AddedItemsAreFoundByTheirField) {
    CAddedFieldItemList list;
    auto* first = new CAddedFieldItem(301);
    first->AppendValue(17);
    ASSERT_TRUE(list.Add(first));
    ASSERT_TRUE(list.Add(new CAddedFieldItem(305)));
    EXPECT_FALSE(list.Add(nullptr));
    // Compares pointers: the list keeps the very object it was given, and owns it from then on.
    EXPECT_EQ(list.FindByField(301), first);
    EXPECT_EQ(list.FindByField(301)->IndexOfValue(17), 1);
    EXPECT_EQ(list.FindByField(305)->GetFieldId(), 305);
    EXPECT_EQ(list.FindByField(302), nullptr);
}

}  // namespace
