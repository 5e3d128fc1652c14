/*
 * Exercises record lists end to end: rows go out in wire form and come back, are sorted, merged,
 * cut short and compared byte for byte with what the row writer produces. Small helpers build cell
 * lists and sample rows, and the expected values are spelled out by hand. Cell objects are created
 * with new and handed to rows that own them, so the tests seldom free a cell themselves. The
 * sorting and merging tests run twice, on rows built in memory and on rows read from the wire,
 * because the two kinds of row store their cells differently.
 */
#include "model/record_list.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/values/ax_datetime.h"
#include "foundation/values/ax_req_buffer.h"
#include "model/defect_test_fixture.h"
#include "model/field_definition.h"
#include "model/person.h"
#include "testing/wire.h"

using namespace defect_fixture;

namespace {

// Makes the heap-allocated cell list AddRow expects. The row takes it over, so callers pass the
// result straight in and never delete it. Values must come in column order, one per column.
LList* Cells(std::vector<AXRecordListCell> values) {
    auto* cells = new LList(sizeof(AXRecordListCell), 0);
    for (AXRecordListCell value : values) cells->AppendItem(&value);
    return cells;
}
// Turns an object pointer into a cell. The cell carries no type, so the object must match the
// value kind of the column it lands in, or it is later read and freed as the wrong type.
template <class T>
AXRecordListCell Obj(T* object) {
    return reinterpret_cast<AXRecordListCell>(object);
}

// Record ids in row order, which is how the tests observe sorting, merging and removal. Row
// indexes start at 1.
std::vector<int32_t> Ids(const CAXRecordList& list) {
    std::vector<int32_t> ids;
    for (int32_t i = 1; i <= list.GetRowCount(); ++i) ids.push_back(list.GetRowRecordId(i));
    return ids;
}

// One row per value kind that holds an object, plus plain values, absent cells and a pick list.
std::unique_ptr<CAXRecordList> EveryKind() {
    auto list = std::make_unique<CAXRecordList>();
    list->m_listKind = AXFourCC("dfct");
    const int32_t kinds[] = {1, 2, 4, 7, 16, 25, 26, 30, 42, 43, AXFourCC("prio")};
    // The column code is the count before the add plus one, so codes run 1 to 11 and equal the
    // column's position: kind 30, eighth in the array, gets code 8.
    for (int32_t kind : kinds) list->AddColumn(static_cast<int32_t>(list->GetColumnCount() + 1), kind);
    auto* phone = new CPhoneNumber();
    phone->Number = "555-1234";
    auto* status = new CAXDefectStatusColumn();
    status->m_stateId = 2;
    status->m_assignees.AppendValue(31);
    auto* phones = new CNVPhoneList();
    phones->AddEntry(1, "0123");
    // Longer than the 32 characters an entry keeps, so the cut happens here, when the entry is
    // added, and not on the wire.
    phones->AddEntry(5, "a number that is longer than thirty-two characters");
    auto* ids = new CAdvDynamicArray();
    ids->AppendValue(7);
    auto* custom = new CAXCustomFieldColumn();
    custom->m_recordKind = AXFourCC("dfct");
    custom->m_fieldId = 301;
    custom->m_value = "x";
    // The true argument makes the row own the objects in its cells, so they are freed with the
    // list.
    list->AddRow(11, 0x3,
                 Cells({7, Obj(new CAXString("Crash")), Obj(new double(1.5)), Obj(phone), Obj(status),
                        Obj(new CNVDate(Date(2024, 1, 2))), Obj(new CNVDateTime(2024, 1, 2, 3, 4, 5)),
                        Obj(phones), Obj(ids), Obj(custom), 4}),
                 true, 9, 2);
    // Zero means an absent object in the object columns but the plain value 0 in the first and
    // last columns.
    list->AddRow(12, 0, Cells({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), true, 0, 0);
    return list;
}

TEST(RecordListTest, EveryValueKindRoundTripsAndAbsentCellsStayAbsent) {
    std::unique_ptr<CAXRecordList> list = EveryKind();
    CAXRecordList copy;
    ASSERT_TRUE(ax::testing::RoundTrips(*list, copy));
    AXRecordListCell cell = 0;
    int32_t kind = 0;
    // Code 8 is the phone list column, kind 30; its second entry is the one with the overlong
    // number.
    ASSERT_TRUE(copy.GetCellByColumnCode(1, 8, &cell, &kind));
    EXPECT_EQ(kind, 30);
    EXPECT_STREQ(reinterpret_cast<CNVPhoneList*>(cell)->GetEntry(2).number,
                 "a number that is longer than thi");
    // Row 2 holds only zeros, so its text cell must come back as 0 and not as an empty string
    // object.
    ASSERT_TRUE(copy.GetCellAt(2, 2, &cell, &kind));
    EXPECT_EQ(cell, 0);
    EXPECT_EQ(copy.GetRowFlags(1), 0x3u);

    // The empty row: plain cells are 4 bytes of 0, object cells one 0 byte.
    CAXRecordList single;
    single.AddColumn(1, 1);
    single.AddColumn(2, 2);
    single.AddRow(5, 0, Cells({0, 0}), true, 0, 0);
    std::vector<uint8_t> body = ax::testing::WrittenBody(single);
    ASSERT_GE(body.size(), 5u);
    // The cells end the body, so its last five bytes are these two cells: four for the plain 0 and
    // one presence byte for the missing text.
    EXPECT_EQ(std::vector<uint8_t>(body.end() - 5, body.end()), std::vector<uint8_t>({0, 0, 0, 0, 0}));
}

TEST(RecordListTest, MissingAndEmptyListsOnTheWire) {
    CAXReqBuffer buffer;
    buffer.Reset();
    buffer.WriteRecordList(nullptr);
    CAXRecordList columnsOnly;
    columnsOnly.AddColumn(1, 19);
    columnsOnly.m_listKind = AXFourCC("task");
    columnsOnly.m_sortDirection = 2;
    columnsOnly.m_primaryCode = 1;
    buffer.WriteRecordList(&columnsOnly);
    // Writing left the position at the end; reading starts again just behind the header. The two
    // lists must then be read in the order written.
    buffer.SetPosition(CAXReqBuffer::kHeaderSize);
    // The missing list is only the count -1. Reading it must stop right there, or the list that
    // follows would be read from the wrong place.
    EXPECT_EQ(buffer.ReadNewRecordList(), nullptr);
    std::unique_ptr<CAXRecordList> read(buffer.ReadNewRecordList());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetColumnCount(), 1);
    EXPECT_EQ(read->GetRowCount(), 0);
    EXPECT_EQ(read->m_sortDirection, 2);
    EXPECT_EQ(read->m_listKind, AXFourCC("task"));

    // A row count far beyond the bytes that follow is refused.
    CAXReqBuffer inflated;
    inflated.Reset();
    // Zero columns, list kind 0, direction 1, primary 0, secondary -1, then 0x10000000 rows. Even
    // a row without cells takes 20 bytes (five 32-bit values) and none follow, so the count must
    // be rejected.
    inflated.WriteInt(0).WriteInt(0).WriteShort(1).WriteInt(0).WriteInt(-1).WriteInt(0x10000000);
    inflated.SetPosition(CAXReqBuffer::kHeaderSize);
    EXPECT_EQ(inflated.ReadNewRecordList(), nullptr);
}

TEST(RecordListTest, LongTextsAreCutToTheMaximumLength) {
    struct Case {
        int16_t max;
        std::string written;
    };
    // The dots count towards the limit: 10 keeps seven characters plus three dots. A text of
    // exactly 12 fits a limit of 12, and limits of 0 and 3 leave the text whole.
    const Case cases[] = {{10, "abcdefg..."}, {3, "abcdefghijkl"}, {0, "abcdefghijkl"}, {12, "abcdefghijkl"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.max);
        CAXRecordList list;
        list.AddColumn(2, 2);
        list.AddRow(1, 0, Cells({Obj(new CAXString("abcdefghijkl"))}), true, 0, 0);
        // Set on the source list, since the cut is made while Clone writes it; the copy receives
        // the shortened text.
        list.m_maxTextLength = c.max;
        std::unique_ptr<CAXRecordList> copy(list.Clone());
        AXRecordListCell cell = 0;
        ASSERT_TRUE(copy->GetCellAt(1, 1, &cell, nullptr));
        EXPECT_EQ(Str(*reinterpret_cast<CAXString*>(cell)), c.written);
    }
}

// Rows of defects with a number, a summary, a priority and a version column:
// built row by row, or read from the wire as a client gets them (rows in the
// list's own store).
class RecordListSortTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        lookup_.AddItem(AXFourCC("prio"), 1, "High", 1);
        lookup_.AddItem(AXFourCC("prio"), 2, "Low", 2);
        CAXRecordList built;
        // In the wire variant the rows are built in a temporary list and list_ is filled only by
        // reading; otherwise they go straight into list_.
        CAXRecordList& list = GetParam() ? built : list_;
        list.m_listKind = AXFourCC("dfct");
        list.AddColumn(1, 19);
        list.AddColumn(2, 2);
        list.AddColumn(5, AXFourCC("prio"));
        list.AddColumn(12, 33);
        Row(list, 10, 3, "beta", 2, "1.10");
        Row(list, 11, 1, "Alpha", 1, "1.9");
        Row(list, 12, 2, "alpha", 2, "1.2");
        Row(list, 13, 2, "gamma", 1, nullptr);
        if (GetParam()) ASSERT_TRUE(ax::testing::RoundTrips(built, list_));
    }
    static void Row(CAXRecordList& list, int32_t id, int32_t number, const char* summary, int32_t priority,
                    const char* version) {
        // A null version becomes cell 0, an absent text, which the sort has to place without an
        // object to look at.
        list.AddRow(id, 0,
                    Cells({number, Obj(new CAXString(summary)), priority,
                           version != nullptr ? Obj(new CAXString(version)) : 0}),
                    true, 0, 0);
    }
    // Sorts the same list again for each case, so a case starts from the order the previous one
    // left, not from the order the rows were added.
    std::vector<int32_t> SortedBy(int32_t primary, int32_t secondary, int16_t direction) {
        list_.m_primaryCode = primary;
        list_.m_secondaryCode = secondary;
        list_.m_sortDirection = direction;
        list_.Sort(&lookup_);
        return Ids(list_);
    }

    FixtureLookup lookup_;
    CAXRecordList list_;
};

TEST_P(RecordListSortTest, SortsByKindWithTheSecondaryColumnAndRecordIds) {
    struct Case {
        int32_t primary;
        int32_t secondary;
        int16_t direction;
        std::vector<int32_t> ids;
    };
    // Traced for the last case: versions are 1.10 (row 10), 1.9 (11), 1.2 (12) and none (13).
    // Natural order compares the numbers after the dot as 2, 9, 10, giving 13, 12, 11, 10; plain
    // character order would put 1.10 before 1.2.
    const Case cases[] = {
        {1, -1, 1, {11, 12, 13, 10}},  // equal numbers: column 1 again, then record ids
        {1, -1, 2, {10, 13, 12, 11}},  // descending reverses the id tie-break too
        {2, 1, 1, {11, 12, 10, 13}},   // texts without regard to case, then number
        {5, 2, 1, {11, 13, 12, 10}},   // pick-list order, then summary
        {12, 1, 1, {13, 12, 11, 10}},  // natural order, a missing text first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.primary);
        EXPECT_EQ(SortedBy(c.primary, c.secondary, c.direction), c.ids);
    }
}

TEST_P(RecordListSortTest, WithoutALookupTheRowsKeepTheirOrder) {
    list_.m_primaryCode = 2;
    // Sorting by column 2 would move record 10 behind 11 and 12, so an unchanged order shows that
    // nothing was sorted.
    list_.Sort(nullptr);
    EXPECT_EQ(Ids(list_), std::vector<int32_t>({10, 11, 12, 13}));
}

TEST_P(RecordListSortTest, PartialRefreshesMergeAsCopies) {
    CAXRecordList refresh;
    refresh.m_listKind = AXFourCC("dfct");
    for (int32_t i = 1; i <= list_.GetColumnCount(); ++i)
        refresh.AddColumn(list_.GetColumnCode(i), list_.GetColumnType(i));
    // The second argument is a 1-based row index, not a record id: row 2 is record 11.
    ASSERT_TRUE(refresh.MergeRows(&list_, 2));
    EXPECT_EQ(Ids(refresh), std::vector<int32_t>({11}));
    EXPECT_TRUE(refresh.MergeRows(&list_, 9));  // beyond the rows: nothing copied
    EXPECT_EQ(refresh.GetRowCount(), 1);
    list_.RemoveRecord(11);  // the copy owns its own cells
    AXRecordListCell cell = 0;
    ASSERT_TRUE(refresh.GetCellAt(1, 2, &cell, nullptr));
    EXPECT_EQ(Str(*reinterpret_cast<CAXString*>(cell)), "Alpha");
    // Index 0 appends every row of the source. It has three left after the removal, so the one row
    // already here becomes four; existing rows are not replaced.
    ASSERT_TRUE(refresh.MergeRows(&list_, 0));
    EXPECT_EQ(refresh.GetRowCount(), 4);

    CAXRecordList otherKind;
    otherKind.m_listKind = AXFourCC("task");
    for (int32_t i = 1; i <= list_.GetColumnCount(); ++i) otherKind.AddColumn(list_.GetColumnCode(i), 0);
    EXPECT_FALSE(otherKind.MergeRows(&list_, 0));
    CAXRecordList fewer;
    fewer.m_listKind = AXFourCC("dfct");
    fewer.AddColumn(1, 19);
    EXPECT_FALSE(fewer.MergeRows(&list_, 0));
    EXPECT_FALSE(fewer.MergeRows(nullptr, 0));
    // Same list kind, column count and codes, but value kind 0 throughout. Copying text objects
    // into columns that call them plain would leave nobody to free them, so the merge must be
    // refused.
    CAXRecordList wrongType;
    wrongType.m_listKind = AXFourCC("dfct");
    for (int32_t i = 1; i <= list_.GetColumnCount(); ++i) wrongType.AddColumn(list_.GetColumnCode(i), 0);
    wrongType.AddRow(1, 0, Cells({0, 0, 0, 0}), true, 0, 0);
    EXPECT_FALSE(wrongType.MergeRows(&list_, 0));
}

// False runs the suite on rows with their own cell lists, true on rows living in the list's store;
// the lambda gives each run a readable name.
INSTANTIATE_TEST_SUITE_P(BuiltOrRead, RecordListSortTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "ReadFromTheWire" : "BuiltRowByRow"; });

// A list read from the wire and then emptied reads again in place; a list
// cut off anywhere is refused with what it read so far freed as the list
// goes (LeakSanitizer), every kind of cell included, and lists no row it
// did not begin to read.
TEST(RecordListTest, ReadListsEmptyAndRereadAndCutListsAreRefused) {
    const std::vector<uint8_t> body = ax::testing::WrittenBody(*EveryKind());
    // Puts body bytes behind a fresh header and moves the position back to the first of them,
    // ready for reading.
    auto bufferOf = [](const std::vector<uint8_t>& bytes) {
        auto buffer = std::make_unique<CAXReqBuffer>();
        buffer->Reset();
        buffer->WriteBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
        buffer->SetPosition(CAXReqBuffer::kHeaderSize);
        return buffer;
    };
    CAXRecordList list;
    // The buffer is destroyed at the end of this statement, so the checks below use the list after
    // its source bytes are gone.
    ASSERT_TRUE(list.ReadFromBuffer(*bufferOf(body)));
    list.RemoveRecord(11);
    EXPECT_EQ(Ids(list), std::vector<int32_t>({12}));
    // Needed before the second read, because ReadFromBuffer appends: without it the columns and
    // rows of both reads would pile up.
    list.DeleteAll();
    ASSERT_TRUE(list.ReadFromBuffer(*bufferOf(body)));
    EXPECT_EQ(ax::testing::WrittenBody(list), body);

    // Tries each proper prefix of the body, from one byte to one byte short of the whole, so the
    // cut falls inside each field and cell object in turn.
    for (size_t cut = 1; cut < body.size(); ++cut) {
        CAXRecordList partial;
        EXPECT_FALSE(partial.ReadFromBuffer(*bufferOf({body.begin(), body.begin() + static_cast<long>(cut)})))
            << cut;
        // Only rows begun are listed: no entry of a row never read.
        for (int32_t r = 1; r <= partial.GetRowCount(); ++r) EXPECT_NE(partial.GetRowAt(r), nullptr) << cut;
    }
}

TEST(CustomerDefectHistoryListTest, SetReplacesAndAppends) {
    CCustomerDefectHistoryList histories;
    histories.Set(1, new CAXRecordList());
    histories.Set(2, new CAXRecordList());
    auto* replacement = new CAXRecordList();
    // Set frees the first history stored under 1, so only the new pointer may be used from here
    // on. The count stays 2 because the old entry goes before the new one is appended.
    histories.Set(1, replacement);
    ASSERT_EQ(histories.GetCount(), 2);
    EXPECT_EQ(histories.Find(1), replacement);
    histories.Remove(2);
    EXPECT_EQ(histories.Find(2), nullptr);
}

TEST(RecordListTest, EstimateGrowsWithColumnsAndRows) {
    std::unique_ptr<CAXRecordList> list = EveryKind();
    list->m_maxTextLength = 50;
    // 1:4, 2:30, 4:9, 7:36, 16:9, 25:10, 26:10, 30:36, 42:4, 43:38, prio:4 per row, two rows.
    EXPECT_EQ(list->EstimateSize(), 12u + 2u * 190u);
}

// The row writer's bytes are those of rows made with AddRow from the cells
// RecordListCellFromValue makes of the same values, cells of a kind that
// does not fit their column dropped: for every kind, absent values, long
// texts and the objects GetFieldValue makes for its caller.
TEST(RecordListTest, WrittenRowsAreTheBytesOfRowsMadeFromTheSameValues) {
    // Static storage lets the lambdas below use these objects without capturing them. The values
    // only point at them, so neither the cells nor the writer may free them.
    static const CAXString kShort("Crash");
    static const CAXString kLong("a summary far longer than ten characters");
    static const CNVDateTime kWhen(2024, 1, 2, 3, 4, 5);
    static CPhoneNumber phone;
    phone.Number = "555-1234";
    struct Column {
        int32_t kind;
        std::function<int32_t(AXFieldValue&)> value;  // fills the value, answers its kind
    };
    // The short lambdas use the comma operator: the assignment runs first, and the value after the
    // comma is returned as the kind.
    const std::vector<Column> columns = {
        {1, [](AXFieldValue& v) { return v.number = 7, 1; }},
        {2, [](AXFieldValue& v) { return v.text = &kShort, 2; }},
        {13, [](AXFieldValue& v) { return v.text = &kLong, 13; }},
        {33, [](AXFieldValue& v) { return v.text = nullptr, 33; }},
        {4, [](AXFieldValue& v) { return v.decimal = 2.25, 4; }},
        {7, [](AXFieldValue& v) { return v.object = &phone, 7; }},
        {16,
         [](AXFieldValue& v) {
             // A new object on each call, because whoever consumes the value takes it over and
             // frees it. The lambdas run once per row for each of the two lists, so a shared
             // object would be freed twice.
             auto* status = new CAXDefectStatusColumn();
             status->m_stateId = 3;
             status->m_assignees.AppendValue(31);
             v.object = status;
             return 16;
         }},
        {25, [](AXFieldValue& v) { return v.date = &kWhen, 25; }},
        {26, [](AXFieldValue& v) { return v.date = &kWhen, 26; }},
        {26, [](AXFieldValue& v) { return v.date = nullptr, 26; }},
        {42,
         [](AXFieldValue& v) {
             auto* ids = new CAdvDynamicArray();
             ids->AppendValue(5);
             v.object = ids;
             return 42;
         }},
        {43,
         [](AXFieldValue& v) {
             auto* custom = new CAXCustomFieldColumn();
             custom->m_fieldId = 301;
             custom->m_value = "x";
             v.object = custom;
             return 43;
         }},
        {AXFourCC("prio"), [](AXFieldValue& v) { return v.number = 4, AXFourCC("prio"); }},
        // Kinds that do not fit: dropped as absent cells of the column's kind.
        {2, [](AXFieldValue& v) { return v.number = 9, kValueNothing; }},
        {1, [](AXFieldValue& v) { return v.text = &kShort, 2; }},
        {25,
         [](AXFieldValue& v) {
             // Does not fit the date column, yet is still handed over to the consumer, which must
             // free it even though the cell goes out as absent.
             v.object = new CAdvDynamicArray();
             return 42;
         }},
        // Two plain kinds that differ keep the value.
        {AXFourCC("prio"), [](AXFieldValue& v) { return v.number = 6, 0; }},
    };
    // Both lists start from the same columns and settings, so a difference in their bytes can only
    // come from the rows.
    auto makeList = [&] {
        auto list = std::make_unique<CAXRecordList>();
        list->m_listKind = AXFourCC("dfct");
        list->m_maxTextLength = 10;
        for (size_t c = 0; c < columns.size(); ++c)
            list->AddColumn(static_cast<int32_t>(c) + 1, columns[c].kind);
        return list;
    };

    std::unique_ptr<CAXRecordList> made = makeList();
    for (int32_t row = 1; row <= 3; ++row) {
        std::vector<AXRecordListCell> cells;
        for (const Column& column : columns) {
            AXFieldValue value;
            const int32_t kind = column.value(value);
            AXRecordListCell cell = RecordListCellFromValue(value, kind);
            // Mirrors the writer's rule. A text (kind 2) for the plain column of kind 1 is
            // dropped, while kind 0 for the pick-list column stays as 6, since neither side holds
            // an object.
            if (kind != column.kind && (IsObjectValueKind(kind) || IsObjectValueKind(column.kind))) {
                // Freed by the value's own kind, not the column's: that is the type the object was
                // made with.
                FreeRecordListCell(cell, kind);
                cell = 0;
            }
            cells.push_back(cell);
        }
        // Id, flags, access and state differ from each other and from row to row (101, 0x1000, 1,
        // -1 for the first), so swapped fields would show in the bytes.
        made->AddRow(100 + row, 0x1000u * static_cast<uint32_t>(row), Cells(cells), true, row, -row);
    }

    std::unique_ptr<CAXRecordList> written = makeList();
    // Made only after the columns and text limit are in place, as the writer works from those
    // settings.
    CAXRecordListRowWriter writer(*written, 3);
    for (int32_t row = 1; row <= 3; ++row) {
        writer.BeginRow(100 + row, 0x1000u * static_cast<uint32_t>(row), row, -row);
        for (const Column& column : columns) {
            AXFieldValue value;
            const int32_t kind = column.value(value);
            // Nothing is freed here: the writer disposes of owned objects, including those it
            // drops.
            writer.AddValueCell(value, kind);
        }
    }
    EXPECT_EQ(writer.GetRowCount(), 3);
    written->TakeWrittenRows(writer);
    // Rows taken over as bytes have no row objects, so they appear only in the written count.
    EXPECT_EQ(written->GetRowCount(), 0);
    EXPECT_EQ(written->GetWrittenRowCount(), 3);
    // The bodies include the row count, so this also checks that rows without row objects are
    // counted on the wire.
    EXPECT_EQ(ax::testing::WrittenBody(*written), ax::testing::WrittenBody(*made));
    // The reserve before writing covers the rows' bytes.
    const size_t rowBytes =
        ax::testing::WrittenBody(*written).size() - ax::testing::WrittenBody(*makeList()).size();
    EXPECT_GE(written->EstimateSize(), rowBytes);
}

}  // namespace
