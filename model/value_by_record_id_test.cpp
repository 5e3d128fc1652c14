/*
 * Checks insertion order, replacement and removal through the list's public calls.
 */
#include "model/value_by_record_id.h"

#include <gtest/gtest.h>

namespace {

TEST(ValueByRecordIdTest, NewIdsGoToTheFrontAndAnIdKeepsOneEntry) {
    CValueByRecordIdList list;
    list.SetValue(7, 1);
    list.SetValue(9, 2);
    list.SetValue(7, 4);
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetEntry(1)->m_recordId, 9);
    EXPECT_EQ(list.GetValueAt(1), 2);
    EXPECT_EQ(list.GetValueAt(2), 4);
    // Positions 3 and 0 lie outside a two-entry list.
    EXPECT_EQ(list.GetValueAt(3), 0);
    EXPECT_EQ(list.GetValueAt(0), 0);
    list.DeleteValue(9);
    // Deleting an id that has no entry changes nothing.
    list.DeleteValue(42);
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetEntry(1)->m_recordId, 7);
}

}  // namespace
