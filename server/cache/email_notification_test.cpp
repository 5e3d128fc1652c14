/*
 * Checks the list's order, uniqueness and extraction, mostly by comparing whole contents as
 * (recipient, template) pairs. Each test fills its own lists, so none depends on another.
 */
#include "server/cache/email_notification.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using Pairs = std::vector<std::pair<int32_t, int32_t>>;

// Leaves m_value out, so entries that differ only in it look alike here.
Pairs Entries(const CEmailNotificationList& list) {
    Pairs out;
    for (int32_t i = 1; i <= list.GetCount(); ++i)
        out.emplace_back(list.GetEntry(i)->m_recipient, list.GetEntry(i)->m_template);
    return out;
}

TEST(EmailNotificationListTest, EntriesStayUniqueAndGroupedByTemplate) {
    CEmailNotificationList list;
    EXPECT_NE(list.Add(7, 2), 0);
    EXPECT_NE(list.Add(3, 2), 0);
    EXPECT_NE(list.Add(5, 1), 0);
    // Repeats the first entry: the result is still non-zero, but the list stays at three.
    EXPECT_NE(list.Add(7, 2), 0);
    EXPECT_EQ(Entries(list), (Pairs{{5, 1}, {3, 2}, {7, 2}}));

    // The same pair with another value is another notification.
    list.Add(7, 2, 9);
    EXPECT_EQ(list.GetCount(), 4);
    EXPECT_EQ(list.GetEntry(4)->m_value, 9);

    CAdvDynamicArray templates;
    templates.AppendValue(2);
    list.GetTemplateIds(templates);
    ASSERT_EQ(templates.GetCount(), 2);
    // The 2 put in beforehand stays first and is not added again; only 1 is appended.
    EXPECT_EQ(templates.GetValueAt(2), 1);

    EXPECT_EQ(list.AddUnique(nullptr), 0);
}

TEST(EmailNotificationListTest, ExtractingATemplateMovesItsEntries) {
    CEmailNotificationList list;
    CAdvDynamicArray users;
    // The second 7 is dropped on adding, hence two entries for template 2.
    for (int32_t id : {7, 3, 7}) users.AppendValue(id);
    list.AddRecipients(users, 2);
    list.Add(5, 1);

    CEmailNotificationList out;
    EXPECT_EQ(list.ExtractTemplate(out, 2), 2);
    EXPECT_EQ(Entries(list), (Pairs{{5, 1}}));
    EXPECT_EQ(Entries(out), (Pairs{{3, 2}, {7, 2}}));
    // No entry matches 9; the result counts the two that out held already.
    EXPECT_EQ(list.ExtractTemplate(out, 9), 2);
}

TEST(EmailNotificationListTest, IdsCompareUnsigned) {
    CEmailNotificationList list;
    list.Add(1, -1);
    list.Add(1, 1);
    EXPECT_EQ(Entries(list), (Pairs{{1, 1}, {1, -1}}));
}

}  // namespace
