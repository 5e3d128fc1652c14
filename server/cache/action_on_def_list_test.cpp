/*
 * Checks that the list hands pairs back in the order they were added, that a value left out reads
 * as 0, and that index 4 of three pairs gives trigger 0.
 */
#include "server/cache/action_on_def_list.h"

#include <gtest/gtest.h>

namespace {

TEST(ActionOnDefListTest, PairsKeepTheirOrderAndAMissingIndexGivesNone) {
    CActionOnDefList actions;
    ASSERT_TRUE(actions.AddAction(6));
    ASSERT_TRUE(actions.AddAction(8, 12));
    ASSERT_TRUE(actions.AddAction(1, 40));
    ASSERT_EQ(actions.GetCount(), 3);
    EXPECT_EQ(actions.GetItemSize(), 8u);
    EXPECT_EQ(actions.GetAction(1).m_trigger, 6);
    EXPECT_EQ(actions.GetAction(1).m_value, 0);
    EXPECT_EQ(actions.GetAction(2).m_value, 12);
    EXPECT_EQ(actions.GetAction(3).m_trigger, 1);
    EXPECT_EQ(actions.GetAction(4).m_trigger, 0);
}

}  // namespace
