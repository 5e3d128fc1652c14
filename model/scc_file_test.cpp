// The source-control link records: finding, marking, comparing and copying
// a record's links, and the project path list through its wire form (with
// and without record ids).
#include "model/scc_file.h"

#include <gtest/gtest.h>

#include "foundation/values/ax_req_buffer.h"
#include "testing/wire.h"

namespace {

// The caller gets a record made with new and passes it to a list, which then deletes it. The
// default id of -1 is the one a record has before it is stored.
SCCFileRecord* SccLinkForTest(const char* path, const char* revisions, int32_t id = -1) {
    auto* file = new SCCFileRecord();
    file->m_fileName = path;
    file->m_version = revisions;
    file->m_recordId = id;
    return file;
}

// Leaves m_hasRecord at its default of 1, so whether the id is written depends on the flag of the
// list the record joins.
SCCIProjectPathRecord* SccProjectPathForTest(const char* path, int32_t id) {
    auto* record = new SCCIProjectPathRecord();
    record->m_path = path;
    record->m_record.m_recordId = id;
    return record;
}

TEST(SCCFileListTest, FindsMarksAndCopiesLinksByExactPath) {
    SCCFileList list;
    EXPECT_FALSE(list.Append(nullptr));
    ASSERT_TRUE(list.Append(SccLinkForTest("/src/a.c", "1.2", 7)));
    ASSERT_TRUE(list.Append(SccLinkForTest("/src/B.c", "1.3", 8)));
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetFile(2)->m_recordId, 8) << "Append keeps the order";

    EXPECT_EQ(list.FindById(8), list.GetFile(2));
    EXPECT_EQ(list.FindById(9), nullptr);
    EXPECT_EQ(list.FindByPath(CAXString("/src/a.c")), list.GetFile(1));
    EXPECT_EQ(list.FindByPath(CAXString("/src/b.c")), nullptr) << "paths compare with case";

    EXPECT_FALSE(list.MarkRemovedByPath(CAXString("/src/none.c")));
    EXPECT_TRUE(list.MarkRemovedByPath(CAXString("/src/B.c")));
    EXPECT_TRUE(list.GetFile(2)->IsDeleted());

    // Gives the first link a real time, so the full comparison below has more than two default
    // dates to compare.
    list.GetFile(1)->m_date.SetDateTime(2003, 1, 2, 4, 5, 6);
    SCCFileList copy;
    // The target starts with a link of its own; a count of 2 rather than 3 after CopyTo shows that
    // it was emptied first.
    copy.Append(SccLinkForTest("/old", "", 1));
    list.CopyTo(copy);
    ASSERT_EQ(copy.GetCount(), 2);
    EXPECT_EQ(copy.GetFile(1)->m_recordId, -1) << "a copy is not a stored record";
    // The source's second link was marked deleted above, so this shows that the mark is not
    // copied.
    EXPECT_FALSE(copy.GetFile(2)->IsDeleted());
    EXPECT_TRUE(SCCFileList::Equals(*copy.GetFile(1), *list.GetFile(1), true));

    // Only the version differs now, 1.9 against 1.2, which the path-only comparison ignores and
    // the full one reports.
    copy.GetFile(1)->m_version = "1.9";
    EXPECT_TRUE(SCCFileList::Equals(*copy.GetFile(1), *list.GetFile(1), false));
    EXPECT_FALSE(SCCFileList::Equals(*copy.GetFile(1), *list.GetFile(1), true));
    // Puts the version back, so that the one added second is the only difference left.
    copy.GetFile(1)->m_version = "1.2";
    copy.GetFile(1)->m_date.AddSeconds(1);
    EXPECT_FALSE(SCCFileList::Equals(*copy.GetFile(1), *list.GetFile(1), true)) << "times compare exactly";
}

TEST(SCCFileListTest, AnEmptyListReadsBackEmptyAndTrue) {
    SCCFileList empty;
    CAXReqBuffer buffer;
    empty.WriteToBuffer(buffer);
    buffer.SetPosition(CAXReqBuffer::kHeaderSize);
    SCCFileList read;
    // This link must vanish: a count of 0 is a successful read that empties the list, not a
    // refusal that leaves it alone.
    read.Append(SccLinkForTest("/x", ""));
    EXPECT_TRUE(read.ReadFromBuffer(buffer));
    EXPECT_EQ(read.GetCount(), 0);
}

TEST(SCCIProjectPathRecordListTest, WireFormsWithAndWithoutRecordIds) {
    // An empty list is a count of 0 and reads back empty.
    SCCIProjectPathRecordList empty;
    std::vector<uint8_t> expected;
    ax::testing::AppendInt(expected, 0);
    EXPECT_EQ(ax::testing::WrittenBody(empty), expected);

    // Written without ids, a path is one byte and its text, and reads back
    // with record id -1; the list's records keep their byte set afterwards.
    SCCIProjectPathRecordList list;
    // Id 12 must not show up in the bytes, since a flag of 0 leaves out the whole record base.
    list.AddPath(SccProjectPathForTest("//depot/main", 12));
    list.m_recordFlag = 0;
    expected.clear();
    ax::testing::AppendInt(expected, 1);
    expected.push_back(0);
    ax::testing::AppendText(expected, "//depot/main");
    EXPECT_EQ(ax::testing::WrittenBody(list), expected);
    // WriteToBuffer put 0 into the record while writing and must have set it back to 1.
    EXPECT_EQ(list.GetPath(1)->m_hasRecord, 1);

    CAXReqBuffer buffer;
    list.WriteToBuffer(buffer);
    buffer.SetPosition(CAXReqBuffer::kHeaderSize);
    SCCIProjectPathRecordList back;
    ASSERT_TRUE(back.ReadFromBuffer(buffer));
    ASSERT_EQ(back.GetCount(), 1);
    // Id 12 was never written, so the new record keeps its default.
    EXPECT_EQ(back.GetPath(1)->m_record.m_recordId, -1);

    // A count of -1 leaves the target as it was and reports false.
    CAXReqBuffer none;
    none.WriteInt(-1);
    none.SetPosition(CAXReqBuffer::kHeaderSize);
    // This list's read does not empty it first, so the path read above is still there after the
    // refusal.
    EXPECT_FALSE(back.ReadFromBuffer(none));
    EXPECT_EQ(back.GetCount(), 1);
}

TEST(SCCIProjectPathRecordListTest, CopyFromKeepsPathsAndIdsAndIgnoresItselfOrNone) {
    SCCIProjectPathRecordList source;
    source.AddPath(SccProjectPathForTest("$/a", 3));
    source.AddPath(SccProjectPathForTest("$/b", 4));
    SCCIProjectPathRecordList copy;
    copy.AddPath(SccProjectPathForTest("$/old", 1));
    // The source's flag is still 1, so the ids travel through the buffer with the paths and 4
    // arrives at position 2.
    copy.CopyFrom(&source);
    ASSERT_EQ(copy.GetCount(), 2);
    EXPECT_EQ(copy.GetPath(2)->m_record.m_recordId, 4);
    EXPECT_TRUE(copy.ContainsPath(CAXString("$/a")));
    EXPECT_FALSE(copy.ContainsPath(CAXString("$/old")));
    EXPECT_FALSE(copy.ContainsPath(CAXString("$/A")));

    // Copying from itself must return before the list is emptied, or the count below would be 0.
    copy.CopyFrom(&copy);
    copy.CopyFrom(nullptr);
    EXPECT_EQ(copy.GetCount(), 2);
}

}  // namespace
