/*
 * Checks the merging of queued notifications and their wire form. The merge rules are written out
 * a second time as a table, which serves both the pairwise test and a simple walk that a long
 * random run is compared with. Lists are turned into plain entries first, so that order, position
 * and content are compared together. The remaining tests cover exact bytes, merging while reading,
 * the missing list and counts that do not fit.
 */
#include "model/change_notification.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include "foundation/values/ax_req_buffer.h"
#include "model/field_value.h"
#include "model/record_kinds.h"

namespace {


struct Entry {
    int32_t id;
    int32_t kind;
    int16_t type;
    bool operator==(const Entry& other) const {
        return id == other.id && kind == other.kind && type == other.type;
    }
};

// Dereferences every item, so it suits only lists without null entries.
std::vector<Entry> Entries(const CChangeNotificationList& list) {
    std::vector<Entry> entries;
    for (int32_t i = 1; i <= list.GetCount(); ++i) {
        const CChangeNotification* n = list.GetItem(i);
        entries.push_back({n->m_recordId, n->m_recordKind, n->m_changeType});
    }
    return entries;
}

// Each allocated notification passes to the list, which also disposes of those it absorbs.
void Queue(CChangeNotificationList& list, std::initializer_list<Entry> entries) {
    for (const Entry& e : entries) list.AddMerged(new CChangeNotification(e.id, e.kind, e.type));
}

// The merge rules as a table: for a new notification of each type, the
// queued types (same record) that absorb it and those that it replaces.
struct MergeRow {
    int16_t added;
    std::set<int16_t> absorbedBy;
    std::set<int16_t> replaces;
};

// Has to be kept in step with Decide in the source. A queued type found in neither set means that
// both entries stay.
const MergeRow kMergeTable[] = {
    {1, {1, 3}, {2, 5, 6}},
    {2, {1, 2, 3}, {5, 6}},
    {3, {3}, {1, 2, 4, 5, 6, 7, 8, 9, 0}},
    {4, {3, 4}, {}},
    {5, {1, 2, 3, 5}, {}},
    {6, {1, 2, 3, 6}, {}},
    {7, {3, 7}, {}},
    {8, {8}, {}},
    {9, {}, {}},
    {0, {}, {}},
};

TEST(ChangeNotificationTest, MergeTable) {
    for (const MergeRow& row : kMergeTable) {
        // Ten added types against ten queued ones make 100 pairs, each on a fresh list so that no
        // earlier entry can interfere.
        for (int16_t queued = 0; queued <= 9; ++queued) {
            SCOPED_TRACE(testing::Message() << "added " << row.added << " after " << queued);
            CChangeNotificationList list;
            Queue(list, {{5, kRecordKindDefect, queued}});
            EXPECT_TRUE(list.AddMerged(new CChangeNotification(5, kRecordKindDefect, row.added)));
            std::vector<Entry> expected;
            if (row.absorbedBy.count(queued) != 0)
                expected = {{5, kRecordKindDefect, queued}};
            else if (row.replaces.count(queued) != 0)
                expected = {{5, kRecordKindDefect, row.added}};
            else
                expected = {{5, kRecordKindDefect, queued}, {5, kRecordKindDefect, row.added}};
            EXPECT_EQ(Entries(list), expected);
        }
    }
}

TEST(ChangeNotificationTest, WalkOrderAndPositions) {
    // A replacement takes the queued entry's place.
    CChangeNotificationList replaced;
    Queue(replaced, {{1, kRecordKindUser, 2}, {5, kRecordKindDefect, 2}, {6, kRecordKindDefect, 2}});
    replaced.AddMerged(new CChangeNotification(5, kRecordKindDefect, 1));
    EXPECT_EQ(Entries(replaced), (std::vector<Entry>{{1, kRecordKindUser, 2}, {5, kRecordKindDefect, 1}, {6, kRecordKindDefect, 2}}));

    // An entry that decides nothing lets the walk go on to a later one.
    CChangeNotificationList walked;
    Queue(walked, {{5, kRecordKindDefect, 4}, {5, kRecordKindDefect, 1}});
    // The new 2 passes the queued 4 and is then absorbed by the 1, so nothing is appended.
    walked.AddMerged(new CChangeNotification(5, kRecordKindDefect, 2));
    EXPECT_EQ(Entries(walked), (std::vector<Entry>{{5, kRecordKindDefect, 4}, {5, kRecordKindDefect, 1}}));

    // Type 3 ends the walk at the first entry about the same record.
    CChangeNotificationList typeThree;
    Queue(typeThree, {{5, kRecordKindDefect, 7}, {5, kRecordKindDefect, 4}});
    // The 7 at position 1 is replaced and the walk stops there, which is why the 4 behind it
    // survives although 3 would replace it too.
    typeThree.AddMerged(new CChangeNotification(5, kRecordKindDefect, 3));
    EXPECT_EQ(Entries(typeThree), (std::vector<Entry>{{5, kRecordKindDefect, 3}, {5, kRecordKindDefect, 4}}));

    // Another record, or the same id of another kind, never merges.
    CChangeNotificationList others;
    // If the kind were ignored, the user entry 5 of type 2 would be absorbed by the defect entry 5
    // of type 1 and the count would be 3.
    Queue(others, {{5, kRecordKindDefect, 1}, {6, kRecordKindDefect, 2}, {5, kRecordKindUser, 2}, {-1, kRecordKindDefect, 2}});
    EXPECT_EQ(others.GetCount(), 4);

    EXPECT_FALSE(others.AddMerged(nullptr));
}

// The list finds a record's entries through an index; a walk over the whole
// list with the merge table is the reference it must agree with, across
// plain appends, replacements and emptying.
TEST(ChangeNotificationTest, IndexedMergingAgreesWithWalkingTheList) {
    // Mirrors AddMerged without an index: the first entry of the same record that absorbs or is
    // replaced ends the walk, and otherwise the new one goes to the end.
    const auto walk = [](std::vector<Entry>& list, const Entry& added) {
        for (Entry& queued : list) {
            if (queued.id != added.id || queued.kind != added.kind) continue;
            for (const MergeRow& row : kMergeTable) {
                if (row.added != added.type) continue;
                if (row.absorbedBy.count(queued.type) != 0) return;
                if (row.replaces.count(queued.type) != 0) {
                    queued = added;
                    return;
                }
            }
        }
        list.push_back(added);
    };
    // The fixed seed makes a failing step repeatable.
    std::mt19937 random(46);
    CChangeNotificationList list;
    std::vector<Entry> expected;
    for (int step = 0; step < 4000; ++step) {
        // Ids run from -1 to 38 in two kinds, at most 80 records over 4000 steps, so the same
        // record comes up often enough to build chains. Braced values are evaluated left to right,
        // which keeps the draws in a fixed order.
        const Entry e{static_cast<int32_t>(random() % 40) - 1,
                      random() % 3 == 0 ? kRecordKindUser : kRecordKindDefect,
                      static_cast<int16_t>(random() % 10)};
        // About 1 step in 100 empties the list, 5 append without merging and the rest merge. The
        // plain appends leave the index behind, so the next merge has to catch up.
        const uint32_t what = random() % 100;
        if (what == 0) {
            list.DeleteAllItems();
            expected.clear();
        } else if (what < 6) {
            ASSERT_TRUE(list.Add(e.id, e.kind, e.type));
            expected.push_back(e);
        } else {
            ASSERT_TRUE(list.AddMerged(new CChangeNotification(e.id, e.kind, e.type)));
            walk(expected, e);
        }
        ASSERT_EQ(Entries(list), expected) << "after step " << step;
    }
}

TEST(ChangeNotificationTest, WireFormAndMergingRead) {
    CChangeNotification single(0x11223344, AXFourCC("dbop"), 9);
    CAXReqBuffer one;
    single.WriteToBuffer(one);
    const uint8_t* data = one.GetData() + CAXReqBuffer::kHeaderSize;
    // Integers go out low byte first, so 0x11223344 starts with 0x44 and the letters of the kind
    // code appear in reverse.
    EXPECT_EQ(std::vector<uint8_t>(data, data + 10),
              (std::vector<uint8_t>{0x44, 0x33, 0x22, 0x11, 'p', 'o', 'b', 'd', 9, 0}));
    EXPECT_EQ(one.GetLength(), CAXReqBuffer::kHeaderSize + 10);

    // Written by hand without merging: two type-2 entries of one record.
    CAXReqBuffer buffer;
    buffer.WriteInt(3);
    for (const Entry& e : {Entry{8, kRecordKindDefect, 2}, Entry{8, kRecordKindDefect, 2}, Entry{9, kRecordKindDefect, 6}}) {
        buffer.WriteInt(e.id).WriteInt(e.kind).WriteShort(e.type);
    }
    buffer.SetPosition(CAXReqBuffer::kHeaderSize);
    CChangeNotificationList read;
    // Reading merges as it goes: the second entry for record 8 is absorbed by the first, and three
    // entries on the wire become two.
    ASSERT_TRUE(read.ReadFromBuffer(buffer));
    EXPECT_EQ(Entries(read), (std::vector<Entry>{{8, kRecordKindDefect, 2}, {9, kRecordKindDefect, 6}}));

    CAXReqBuffer copy;
    read.WriteToBuffer(copy);
    // Two lists now follow each other in one buffer, the second being only the count -1.
    CChangeNotificationList::WriteToBuffer(nullptr, copy);
    copy.SetPosition(CAXReqBuffer::kHeaderSize);
    CChangeNotificationList again;
    ASSERT_TRUE(again.ReadFromBuffer(copy));
    EXPECT_EQ(Entries(again), Entries(read));
    // The refusal leaves the two entries read before in place.
    EXPECT_FALSE(again.ReadFromBuffer(copy));  // the missing list
    EXPECT_EQ(again.GetCount(), 2);
}

TEST(ChangeNotificationTest, CountsBeyondTheBytesAreRefused) {
    // After the count 11 bytes remain, one entry of 10 and a spare one. A count of 2 needs 20, -3
    // is negative, and 0x7FFFFFFF times 10 would not fit in 32 bits.
    for (int32_t count : {0x7FFFFFFF, -3, 2}) {
        SCOPED_TRACE(count);
        CAXReqBuffer buffer;
        buffer.WriteInt(count);
        buffer.WriteInt(1).WriteInt(kRecordKindDefect).WriteShort(1);  // one entry's bytes
        buffer.WriteByte(0);
        buffer.SetPosition(CAXReqBuffer::kHeaderSize);
        CChangeNotificationList list;
        EXPECT_FALSE(list.ReadFromBuffer(buffer));
        // Not even the entry whose bytes are present may be added, since the count is refused
        // before any entry is read.
        EXPECT_EQ(list.GetCount(), 0);
    }
}

}  // namespace
