/*
 * Checks the sparse storage of access levels, the separation of the two contexts, and the exact
 * wire bytes. Buffers are filled by hand or by WriteToBuffer, moved back to the start of the body
 * and then read into a list. The cases with empty slots and bad counts need hand-made buffers,
 * because the setter cannot produce them.
 */
#include "model/field_security.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/values/ax_req_buffer.h"
#include "testing/wire.h"

namespace {

using ax::testing::RoundTrips;
using ax::testing::WrittenBody;

constexpr int32_t kSummary = 2;
// Record id 3 in the high half and field number 4 in the low half: 3 * 65536 + 4 = 196612.
constexpr int32_t kEventNotes = (3 << 16) | 4;

TEST(FieldSecurityTest, LevelZeroNeverCreatesAndRemovesAgain) {
    CFieldSecurityList list;
    list.SetFieldSecurity(kSummary, kFieldSecurityEdit, kFieldReadWrite);
    // Read/write is already the default, so setting it must not even create the list.
    EXPECT_FALSE(list.HasList());

    list.SetFieldSecurity(kSummary, kFieldSecurityEdit, kFieldReadOnly);
    ASSERT_TRUE(list.HasList());
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetFieldSecurity(kSummary, kFieldSecurityEdit), kFieldReadOnly);

    list.SetFieldSecurity(kSummary, kFieldSecurityEdit, kFieldHidden);
    EXPECT_EQ(list.GetCount(), 1);  // updated in place
    EXPECT_TRUE(list.IsFieldHidden(kSummary));

    list.SetFieldSecurity(kSummary, kFieldSecurityEdit, kFieldReadWrite);
    // The entry is gone, not kept with level 0; the next line still reads 0 because that is the
    // default.
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetFieldSecurity(kSummary, kFieldSecurityEdit), kFieldReadWrite);
}

TEST(FieldSecurityTest, AddAndEditSettingsAreIndependent) {
    CFieldSecurityList list;
    list.SetFieldSecurity(kEventNotes, kFieldSecurityAdd, kFieldHidden);
    list.SetFieldSecurity(kEventNotes, kFieldSecurityEdit, kFieldReadOnly);
    EXPECT_TRUE(list.IsFieldHiddenWhenAdding(kEventNotes));
    EXPECT_FALSE(list.IsFieldHidden(kEventNotes));
    EXPECT_EQ(list.GetFieldSecurity(kEventNotes, kFieldSecurityEdit), kFieldReadOnly);
    // The whole packed id is compared, so 4 does not match 196612.
    EXPECT_EQ(list.GetFieldSecurity(4, kFieldSecurityAdd), kFieldReadWrite);  // same field number, no event
    EXPECT_EQ(CFieldSecurityList().GetFieldSecurity(kEventNotes, kFieldSecurityAdd), kFieldReadWrite);
}

TEST(FieldSecurityTest, WireFormRoundTripsWithEmptySlots) {
    CFieldSecurityList empty;
    EXPECT_EQ(WrittenBody(empty), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_TRUE(RoundTrips(empty));

    CFieldSecurityList list;
    list.SetFieldSecurity(kSummary, kFieldSecurityAdd, kFieldReadOnly);
    // Low byte first: count 1, presence byte 1, field id 2, context 1 (add), level 1 (read-only),
    // 13 bytes together.
    EXPECT_EQ(WrittenBody(list), (std::vector<uint8_t>{1, 0, 0, 0, 1, 2, 0, 0, 0, 1, 0, 1, 0}));

    CAXReqBuffer buffer;
    // Slot 1 hides the event field when editing; slot 2 is a lone presence byte 0.
    buffer.WriteInt(3).WriteByte(1).WriteInt(kEventNotes).WriteShort(2).WriteShort(2).WriteByte(0);
    buffer.WriteByte(1).WriteInt(kSummary).WriteShort(1).WriteShort(1);
    // Writing leaves the position at the end, so it is moved back to the first body byte before
    // reading.
    buffer.SetPosition(CAXReqBuffer::kHeaderSize);
    CFieldSecurityList read;
    EXPECT_TRUE(read.ReadFromBuffer(buffer));
    EXPECT_EQ(read.GetCount(), 3);
    // The empty slot keeps its place, so the summary entry stays at index 3.
    EXPECT_EQ(read.GetAt(2), nullptr);
    EXPECT_TRUE(read.IsFieldHidden(kEventNotes));
    EXPECT_EQ(read.GetFieldSecurity(kSummary, kFieldSecurityAdd), kFieldReadOnly);
    CFieldSecurityList copy;
    EXPECT_TRUE(RoundTrips(read, copy));
    EXPECT_EQ(copy.GetCount(), 3);
}

TEST(FieldSecurityTest, ReadAppendsAndRefusesOversizedCounts) {
    CFieldSecurityList source;
    source.SetFieldSecurity(kSummary, kFieldSecurityEdit, kFieldHidden);
    CAXReqBuffer buffer;
    source.WriteToBuffer(buffer);
    buffer.SetPosition(CAXReqBuffer::kHeaderSize);
    CFieldSecurityList target;
    target.SetFieldSecurity(kEventNotes, kFieldSecurityEdit, kFieldReadOnly);
    EXPECT_TRUE(target.ReadFromBuffer(buffer));
    // One entry was there before and one was read: reading appends.
    EXPECT_EQ(target.GetCount(), 2);

    // Only one body byte follows the count, so 100000 entries cannot fit; a negative count is
    // refused as well.
    for (int32_t count : {-1, 100000}) {
        CAXReqBuffer bad;
        bad.WriteInt(count).WriteByte(0);
        bad.SetPosition(CAXReqBuffer::kHeaderSize);
        CFieldSecurityList list;
        EXPECT_FALSE(list.ReadFromBuffer(bad)) << count;
        EXPECT_EQ(list.GetCount(), 0);
    }
}

}  // namespace
