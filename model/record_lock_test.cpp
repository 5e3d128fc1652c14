/*
 * Checks the byte layout of a lock on the wire and the search and removal of locks in their list.
 * The first test compares raw bytes behind the buffer header and then reads them back; the second
 * works on five locks that differ in one key part at a time.
 */
#include "model/record_lock.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/values/ax_req_buffer.h"
#include "model/field_value.h"

namespace {

TEST(RecordLockTest, WireFormCarriesUserBeforeSession) {
    CRecordLock lock;
    lock.m_recordId = 1;
    lock.m_recordKind = AXFourCC("wflw");
    // Four different bytes make the byte order visible: the buffer must hold 0D 0C 0B 0A, lowest
    // byte first.
    lock.m_session = 0x0A0B0C0D;
    lock.m_userId = 77;
    ASSERT_TRUE(lock.m_lockTime.SetDateTime(2026, 12, 14, 6, 30, 15));

    CAXReqBuffer buffer;
    lock.WriteToBuffer(buffer);
    const uint8_t* data = buffer.GetData() + CAXReqBuffer::kHeaderSize;
    ASSERT_EQ(buffer.GetLength(), CAXReqBuffer::kHeaderSize + 16 + 9);
    // Covers the four integers of 4 bytes each and the first of the 9 date-time bytes, which is 1
    // for a time that is set.
    EXPECT_EQ(std::vector<uint8_t>(data, data + 17),
              (std::vector<uint8_t>{1, 0, 0, 0, 'w', 'l', 'f', 'w', 77, 0, 0, 0, 0x0D, 0x0C, 0x0B, 0x0A, 1}));

    buffer.SetPosition(CAXReqBuffer::kHeaderSize);
    CRecordLock read;
    ASSERT_TRUE(read.ReadFromBuffer(buffer));
    EXPECT_EQ(read.m_recordId, 1);
    EXPECT_EQ(read.m_recordKind, AXFourCC("wflw"));
    EXPECT_EQ(read.m_userId, 77);
    EXPECT_EQ(read.m_session, 0x0A0B0C0D);
    EXPECT_TRUE(read.m_lockTime.IsSet());
    EXPECT_EQ(read.m_lockTime.GetSeconds(), lock.m_lockTime.GetSeconds());

    // A lock without a time travels as not set.
    CRecordLock fresh;
    CAXReqBuffer freshBuffer;
    fresh.WriteToBuffer(freshBuffer);
    freshBuffer.SetPosition(CAXReqBuffer::kHeaderSize);
    // Reads into the object filled above, so the defaults seen below prove that the old values
    // were overwritten.
    read.ReadFromBuffer(freshBuffer);
    EXPECT_EQ(read.m_recordId, -1);
    EXPECT_EQ(read.m_userId, -1);
    EXPECT_EQ(read.m_session, 0);
    EXPECT_FALSE(read.m_lockTime.IsSet());
}

TEST(RecordLockTest, FindAndRemoveLocks) {
    const int32_t kPrio = AXFourCC("prio");
    const int32_t kType = AXFourCC("type");
    CRecordLockList list;
    const struct {
        int32_t id, kind, session;
    } locks[] = {{1, kPrio, 10}, {1, kPrio, 20}, {1, kType, 10}, {1, kPrio, 10}, {2, kPrio, 10}};
    for (const auto& l : locks) {
        auto* lock = new CRecordLock();
        lock->m_recordId = l.id;
        lock->m_recordKind = l.kind;
        lock->m_session = l.session;
        list.AppendIfNotNull(lock);
    }

    // Starts at -1 so that the 0 expected for an absent lock can only come from FindLock.
    int32_t index = -1;
    EXPECT_EQ(list.FindLock(1, kType, &index), list.GetItem(3));
    EXPECT_EQ(index, 3);
    EXPECT_EQ(list.FindLock(3, kPrio, &index), nullptr);
    EXPECT_EQ(index, 0);

    // Entries 1 and 4 match all three keys and go; the second, third and fifth move up to
    // positions 1 to 3 in their old order.
    list.RemoveLocks(1, kPrio, 10);
    ASSERT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.GetItem(1)->m_session, 20);
    EXPECT_EQ(list.GetItem(2)->m_recordKind, kType);
    EXPECT_EQ(list.GetItem(3)->m_recordId, 2);
}

}  // namespace
