/*
 * Pins down the wire form, the editing and the sort rule of the column attribute classes. The wire
 * tests use RoundTrips and WrittenBody from the test helpers, or fill a CAXReqBuffer by hand and
 * read it back. The editing tests flatten a list with ColumnsOf and compare it with literal pairs
 * of column and width. Each test builds its own objects, so no state passes between them.
 */
#include "model/column_attributes.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "foundation/values/ax_req_buffer.h"
#include "testing/wire.h"

namespace {

using ax::testing::RoundTrips;
using Columns = std::vector<std::pair<int32_t, int16_t>>;

Columns ColumnsOf(const CColumnAttributeList& list) {
    Columns columns;
    // List positions run from 1 up to and including GetCount.
    for (int32_t i = 1; i <= list.GetCount(); ++i)
        columns.emplace_back(list.GetColumn(i)->m_column, list.GetColumn(i)->m_width);
    return columns;
}

TEST(ColumnAttributesTest, RecordsRoundTripByteForByte) {
    CColumnAttribute column(7, -3);
    EXPECT_TRUE(RoundTrips(column));

    CColumnAttributeList empty;
    EXPECT_TRUE(RoundTrips(empty));
    CColumnAttributeList list;
    list.AddColumn(1, 32);
    list.AddColumn(300, 64);
    EXPECT_TRUE(RoundTrips(list));

    CListWindowAttribute fresh;
    EXPECT_TRUE(RoundTrips(fresh));
    CListWindowAttribute full;
    full.m_filter = 12;
    full.m_primarySort = 5;
    full.m_secondarySort = 2;
    full.m_sortDirection = CListWindowAttribute::kDescending;
    full.m_listSetting = 4;
    full.m_columns.AddColumn(1, 100);
    full.m_ids.AppendValue(99);
    full.m_ids.AppendValue(100);
    EXPECT_TRUE(RoundTrips(full));
}

TEST(ColumnAttributesTest, WindowAttributeSendsIdsBeforeColumnsAndKeepsThemApart) {
    CListWindowAttribute attribute;
    attribute.m_filter = 3;
    attribute.m_columns.AddColumn(9, 90);
    attribute.m_ids.AppendValue(77);
    const std::vector<uint8_t> body = ax::testing::WrittenBody(attribute);
    // filter, primary, secondary, direction, list setting = 18 bytes; then the
    // id array (item size 4, count 1, 77); then the columns (count 1, 9, 90).
    const std::vector<uint8_t> tail = {4, 0, 0, 0, 1, 0, 0, 0, 77, 0, 0, 0, 1, 0, 0, 0, 9, 0, 0, 0, 90, 0};
    // The ASSERT ends the test before begin() + 18 could pass the end of a shorter body; the whole
    // body is 18 + 22 = 40 bytes.
    ASSERT_EQ(body.size(), 18 + tail.size());
    EXPECT_EQ(std::vector<uint8_t>(body.begin() + 18, body.end()), tail);

    CListWindowAttribute copy;
    ASSERT_TRUE(RoundTrips(attribute, copy));
    ASSERT_EQ(copy.m_ids.GetCount(), 1);
    EXPECT_EQ(copy.m_ids.GetValueAt(1), 77);
    EXPECT_EQ(ColumnsOf(copy.m_columns), (Columns{{9, 90}}));
}

TEST(ColumnAttributesTest, ReadReplacesEveryColumnEvenWithCountZero) {
    CColumnAttributeList list;
    list.AddColumn(1, 10);
    list.AddColumn(2, 20);
    CAXReqBuffer buffer;
    buffer.WriteInt(0);
    // Reading has to start just past the header, where the count was written.
    buffer.SetPosition(CAXReqBuffer::kHeaderSize);
    EXPECT_TRUE(list.ReadFromBuffer(buffer));
    EXPECT_EQ(list.GetCount(), 0);

    list.AddColumn(1, 10);
    CAXReqBuffer overlong;
    // The count claims 1000 columns but the bytes of only one follow: the read must fail, and the
    // column added before it must be gone too.
    overlong.WriteInt(1000).WriteInt(5).WriteShort(50);
    overlong.SetPosition(CAXReqBuffer::kHeaderSize);
    EXPECT_FALSE(list.ReadFromBuffer(overlong));
    EXPECT_EQ(list.GetCount(), 0);
}

TEST(ColumnAttributesTest, EditingTheColumnList) {
    CColumnAttributeList list;
    EXPECT_TRUE(list.AddColumn(1, 10));
    EXPECT_TRUE(list.AddColumn(3, 30));
    // The first argument is the position: columns {1, 3} become {1, 2, 3}, and then {0, 1, 2, 3}.
    EXPECT_TRUE(list.InsertColumn(2, 2, 20));
    EXPECT_TRUE(list.InsertColumn(1, 0, CColumnAttribute::kAddedWidth));
    EXPECT_EQ(ColumnsOf(list), (Columns{{0, 64}, {1, 10}, {2, 20}, {3, 30}}));
    // Position 2 holds column 1, so that one goes; position 9 lies past the end and must change
    // nothing.
    list.DeleteItemAt(2);
    list.DeleteItemAt(9);
    EXPECT_EQ(ColumnsOf(list), (Columns{{0, 64}, {2, 20}, {3, 30}}));
    std::unique_ptr<CColumnAttribute> clone(list.GetColumn(3)->Clone());
    EXPECT_EQ(clone->m_column, 3);
    EXPECT_EQ(clone->m_width, 30);
    list.DeleteAllItems();
    EXPECT_EQ(list.GetCount(), 0);
}

TEST(ColumnAttributesTest, FillDefaultsSkipsColumnZero) {
    const int16_t table[] = {1, 32, 0, 50, 4, 112};
    CColumnAttributeList list;
    list.AddColumn(8, 8);
    // The 3 counts pairs, not array elements. Column 8 must vanish, because the defaults replace
    // what the list held.
    list.FillDefaults(table, 3);
    EXPECT_EQ(ColumnsOf(list), (Columns{{1, 32}, {4, 112}}));
}

TEST(ColumnAttributesTest, SortingByAColumnHeading) {
    struct Case {
        int32_t primary;
        int16_t direction;
        int32_t clicked;
        int32_t wantPrimary;
        int16_t wantDirection;
    };
    // A click on the current sort column turns direction 1 into 2, and 2 or 0 into 1; a click on
    // another column makes that one primary, with direction 1.
    const Case cases[] = {
        {1, 1, 1, 1, 2},
        {1, 2, 1, 1, 1},
        {1, 0, 1, 1, 1},
        {1, 2, 4, 4, 1},
    };
    for (const Case& c : cases) {
        CListWindowAttribute attribute;
        attribute.m_primarySort = c.primary;
        attribute.m_sortDirection = c.direction;
        attribute.SortByColumn(c.clicked);
        EXPECT_EQ(attribute.m_primarySort, c.wantPrimary);
        EXPECT_EQ(attribute.m_sortDirection, c.wantDirection);
    }
}

}  // namespace
