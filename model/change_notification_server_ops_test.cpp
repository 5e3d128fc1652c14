/*
 * Checks that the plain appends keep duplicates and order, whether entries come singly, as flat
 * triples or from another list.
 */
#include <gtest/gtest.h>

#include "model/change_notification.h"
#include "model/record_kinds.h"

namespace {


TEST(ChangeNotificationServerOpsTest, CollectingKeepsEveryEntryInOrder) {
    CChangeNotificationList collected;
    // Unlike the session queue, a cache operation's list never merges.
    ASSERT_TRUE(collected.Add(5, kRecordKindDefect, 2));
    ASSERT_TRUE(collected.Add(5, kRecordKindDefect, 2));
    CAdvDynamicArray triples;
    // Seven values make two triples and a stray 99, so the count becomes 2 + 2 = 4.
    for (int32_t v : {7, kRecordKindUser, 1, -1, kRecordKindDefect, 8, 99}) triples.AppendValue(v);
    ASSERT_TRUE(collected.AddAll(triples));
    ASSERT_EQ(collected.GetCount(), 4);
    EXPECT_EQ(collected.GetItem(3)->m_recordId, 7);
    EXPECT_EQ(collected.GetItem(3)->m_recordKind, kRecordKindUser);
    EXPECT_EQ(collected.GetItem(4)->m_recordId, -1);
    EXPECT_EQ(collected.GetItem(4)->m_changeType, 8);

    CChangeNotificationList copies;
    copies.Add(1, kRecordKindUser, 3);
    ASSERT_TRUE(copies.AddCopies(collected));
    ASSERT_EQ(copies.GetCount(), 5);
    EXPECT_EQ(copies.GetItem(2)->m_recordId, 5);
    // The copy must be a separate object, because each list deletes its own entries.
    EXPECT_NE(copies.GetItem(2), collected.GetItem(1));
    EXPECT_EQ(copies.GetItem(5)->m_changeType, 8);
}

}  // namespace
