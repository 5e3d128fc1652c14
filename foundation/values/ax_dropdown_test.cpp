/*
 * Pins down the contents of drop-down and list-box objects from two sides: the exact bytes they
 * put into a request buffer, and the results of inserting, finding, removing and replacing entries
 * directly. Wire tests write first and then set the position back to kHeaderSize, because a read
 * starts wherever the last operation stopped. Targets are often filled with marker values
 * beforehand, so a refused or partial read shows as a change to them. The two helpers turn an
 * entry into plain values that the expectations can compare.
 */
#include "foundation/values/ax_dropdown.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/values/ax_req_buffer.h"
#include "testing/wire.h"

namespace {

using ax::testing::Body;

// Builds the result from pointer and length, so a text containing zero bytes is not cut short. The
// outcome of GetAt is not checked here, so a test should also establish the count or the returned
// index.
std::string TextAt(const CAXDropdownData& data, int32_t index) {
    CAXString text;
    data.GetAt(index, nullptr, &text);
    return std::string(text.GetCString(), static_cast<size_t>(text.GetLength()));
}

int32_t IdAt(const CAXDropdownData& data, int32_t index) {
    // No test inserts the id 12345, so a lookup that stored nothing shows up in the comparison.
    int32_t id = 12345;
    data.GetIdAt(index, &id);
    return id;
}

TEST(DropdownDataTest, EmptyObjectIsEightBytesAndReadsBack) {
    CAXDropdownData empty;
    CAXReqBuffer buffer;
    buffer.WriteDropdownData(&empty);
    EXPECT_EQ(Body(buffer), (std::vector<uint8_t>{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));

    buffer.SetPosition(CAXReqBuffer::kHeaderSize);
    CAXDropdownData read;
    // A selection of 5 beforehand proves that the read overwrites it: the -1 expected below comes
    // from the four 0xFF bytes.
    read.SetSelectedIndex(5);
    EXPECT_TRUE(buffer.ReadDropdownData(read));
    EXPECT_EQ(read.GetCount(), 0);
    EXPECT_EQ(read.GetSelectedIndex(), -1);
    EXPECT_EQ(buffer.GetRemaining(), 0u);
}

TEST(DropdownDataTest, MissingObjectWritesMinusOneAndLeavesTargetAlone) {
    CAXReqBuffer buffer;
    buffer.WriteDropdownData(nullptr);
    EXPECT_EQ(Body(buffer), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));

    buffer.SetPosition(CAXReqBuffer::kHeaderSize);
    CAXDropdownData target;
    target.InsertAt(-1, 7, "kept");
    target.SetSelectedIndex(1);
    EXPECT_FALSE(buffer.ReadDropdownData(target));
    EXPECT_EQ(target.GetCount(), 1);
    EXPECT_EQ(target.GetSelectedIndex(), 1);
    EXPECT_EQ(TextAt(target, 1), "kept");

    // The refused read has already consumed the count, so the position must go back before the
    // same bytes can be read again.
    buffer.SetPosition(CAXReqBuffer::kHeaderSize);
    EXPECT_EQ(buffer.ReadNewDropdownData(), nullptr);
}

TEST(DropdownDataTest, EntriesRoundTripWithWireLayoutAndClone) {
    CAXDropdownData data;
    EXPECT_EQ(data.InsertAt(-1, 10, "ab"), 1);
    EXPECT_EQ(data.InsertAt(-1, -2, ""), 2);
    // Inserting at 1 shifts the others: 400 stands at 1, 10 at 2 and -2 at 3. The selection set
    // next therefore means the entry -2.
    EXPECT_EQ(data.InsertAt(1, 400, "front"), 1);
    data.SetSelectedIndex(3);

    CAXReqBuffer buffer;
    buffer.WriteDropdownData(&data);
    // Numbers are 32-bit with the low byte first: 400 is 0x190, hence 0x90, 1. Each text follows
    // its length and has no terminating zero.
    const std::vector<uint8_t> expected = {
        3,    0,    0,    0,                                          // count
        3,    0,    0,    0,                                          // selected index
        0x90, 1,    0,    0,    5, 0, 0, 0, 'f', 'r', 'o', 'n', 't',  // 400 "front"
        10,   0,    0,    0,    2, 0, 0, 0, 'a', 'b',                 // 10 "ab"
        0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0,                           // -2 ""
    };
    EXPECT_EQ(Body(buffer), expected);

    buffer.SetPosition(CAXReqBuffer::kHeaderSize);
    std::unique_ptr<CAXDropdownData> read(buffer.ReadNewDropdownData());
    ASSERT_NE(read, nullptr);
    std::unique_ptr<CAXDropdownData> clone(data.Clone());
    for (const CAXDropdownData* copy : {read.get(), clone.get()}) {
        ASSERT_EQ(copy->GetCount(), 3);
        EXPECT_EQ(copy->GetSelectedIndex(), 3);
        EXPECT_EQ(IdAt(*copy, 1), 400);
        EXPECT_EQ(TextAt(*copy, 1), "front");
        EXPECT_EQ(IdAt(*copy, 3), -2);
        EXPECT_EQ(TextAt(*copy, 3), "");
    }
    // The clone owns its own texts.
    CAXString* original = nullptr;
    CAXString* copied = nullptr;
    ASSERT_TRUE(data.GetTextPtrAt(1, &original));
    ASSERT_TRUE(clone->GetTextPtrAt(1, &copied));
    // Equal pointers would mean that two owners delete the same text.
    EXPECT_NE(original, copied);
}

TEST(DropdownDataTest, ReadAppendsToWhatTheObjectHolds) {
    CAXDropdownData source;
    source.InsertAt(-1, 2, "two");
    CAXReqBuffer buffer;
    source.WriteToBuffer(buffer);
    buffer.SetPosition(CAXReqBuffer::kHeaderSize);

    CAXDropdownData target;
    target.InsertAt(-1, 1, "one");
    // Reading does not clear the target, so its own entry keeps index 1 and the entry read lands
    // behind it.
    ASSERT_TRUE(target.ReadFromBuffer(buffer));
    ASSERT_EQ(target.GetCount(), 2);
    EXPECT_EQ(TextAt(target, 1), "one");
    EXPECT_EQ(TextAt(target, 2), "two");
}

TEST(DropdownDataTest, InsertSortedPutsNewTextBeforeEqualOnes) {
    CAXDropdownData data;
    data.InsertSorted(1, "beta");
    data.InsertSorted(2, "Alpha");
    // "alpha" and "Alpha" compare equal when case is ignored, so the newcomer takes index 1 and
    // pushes the older one to 2.
    EXPECT_EQ(data.InsertSorted(3, "alpha"), 1);
    ASSERT_EQ(data.GetCount(), 3);
    EXPECT_EQ(TextAt(data, 1), "alpha");
    EXPECT_EQ(TextAt(data, 2), "Alpha");
    EXPECT_EQ(TextAt(data, 3), "beta");
    EXPECT_EQ(data.InsertSorted(4, CAXString("zeta")), 4);
}

TEST(DropdownDataTest, FindersAnswerTheHighestMatch) {
    CAXDropdownData data;
    data.InsertAt(-1, 5, "Same");
    data.InsertAt(-1, 6, "other");
    data.InsertAt(-1, 5, "SAME");
    // Id 5 stands at 1 and 3, and the higher index wins. Because entries are 1-based, 0 is free to
    // mean not found.
    EXPECT_EQ(data.FindId(5), 3);
    EXPECT_EQ(data.FindId(99), 0);
    EXPECT_EQ(data.FindText(CAXString("same")), 3);
    EXPECT_EQ(data.FindTextC("OTHER"), 2);
    EXPECT_EQ(data.FindTextC("none"), 0);

    CAXString text("untouched");
    EXPECT_FALSE(data.GetTextForId(99, text));
    EXPECT_STREQ(text.GetCString(), "untouched");
    EXPECT_TRUE(data.GetTextForId(6, text));
    EXPECT_STREQ(text.GetCString(), "other");
}

TEST(DropdownDataTest, RemoveAtClearsOnlyTheRemovedSelection) {
    CAXDropdownData data;
    for (int32_t id = 1; id <= 4; ++id) data.InsertAt(-1, id, "x");
    data.SetSelectedIndex(3);
    // The ids 1, 2, 3, 4 become 2, 3, 4. Index 3 stays selected but now means id 4, which the next
    // removal takes out, leaving 2 and 3.
    data.RemoveAt(1);
    EXPECT_EQ(data.GetSelectedIndex(), 3);  // not shifted
    EXPECT_EQ(data.GetCount(), 3);
    data.RemoveAt(3);
    EXPECT_EQ(data.GetSelectedIndex(), -1);
    EXPECT_EQ(data.GetCount(), 2);
    data.RemoveAt(9);  // outside the entries: nothing
    EXPECT_EQ(data.GetCount(), 2);
    EXPECT_EQ(IdAt(data, 1), 2);
    EXPECT_EQ(IdAt(data, 2), 3);
}

TEST(DropdownDataTest, AppendTextReplaceAndClear) {
    CAXDropdownData data;
    const CAXString label("%DFUS_L% Number");
    EXPECT_EQ(data.AppendText(1, &label), 1);
    EXPECT_EQ(data.AppendText(2, nullptr), 2);
    EXPECT_EQ(TextAt(data, 2), "");
    data.ReplaceInTexts("%DFUS_L%", "Defect");
    EXPECT_EQ(TextAt(data, 1), "Defect Number");

    int32_t id = 77;
    CAXString text("before");
    EXPECT_FALSE(data.GetAt(3, &id, &text));
    EXPECT_EQ(id, 77);
    EXPECT_STREQ(text.GetCString(), "before");

    data.SetSelectedIndex(2);
    data.Clear();
    EXPECT_EQ(data.GetCount(), 0);
    EXPECT_EQ(data.GetSelectedIndex(), -1);
}

// Counts that the remaining bytes cannot hold are refused before they size
// anything; the target is left as it was.
TEST(DropdownDataTest, HostileCountsAreRefused) {
    struct Case {
        const char* name;
        int32_t count;
        int32_t extraBytes;
    };
    // In the last case the drop-down uses 4 bytes for the selected index, leaving 15 where two
    // entries need at least 2 * 8 = 16. The list box has no selected index, so all 19 bytes
    // remain, but two of its entries need at least 2 * 10 = 20. One byte is missing for both.
    const Case cases[] = {
        {"huge", 0x7FFFFFFF, 16},
        {"negative", -5, 16},
        {"one short", 2, 4 + 8 + 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAXReqBuffer buffer;
        buffer.WriteInt(c.count);
        for (int32_t i = 0; i < c.extraBytes; ++i) buffer.WriteByte(0);
        buffer.SetPosition(CAXReqBuffer::kHeaderSize);
        CAXDropdownData data;
        EXPECT_FALSE(data.ReadFromBuffer(buffer));
        EXPECT_EQ(data.GetCount(), 0);
        EXPECT_EQ(data.GetSelectedIndex(), -1);

        buffer.SetPosition(CAXReqBuffer::kHeaderSize);
        CAXListboxData listbox;
        EXPECT_FALSE(listbox.ReadFromBuffer(buffer));
        EXPECT_EQ(listbox.GetCount(), 0);
    }
}

TEST(ListboxDataTest, StateIsTwoBytesAndTextsKeepZeroBytes) {
    CAXListboxData data;
    // The explicit length 3 keeps the bytes after the zero; a length taken from the C string would
    // be 1.
    const CAXString withZero("a\0b", 3);
    EXPECT_EQ(data.InsertAt(-1, 9, 1, withZero), 1);

    CAXReqBuffer buffer;
    buffer.WriteListboxData(&data);
    // An entry here takes 4 bytes of id, 2 of state, 4 of length and 3 of text; with the count
    // that makes 17 bytes.
    EXPECT_EQ(Body(buffer), (std::vector<uint8_t>{1, 0, 0, 0, 9, 0, 0, 0, 1, 0, 3, 0, 0, 0, 'a', 0, 'b'}));

    buffer.SetPosition(CAXReqBuffer::kHeaderSize);
    std::unique_ptr<CAXListboxData> read(buffer.ReadNewListboxData());
    ASSERT_NE(read, nullptr);
    int32_t id = 0;
    int16_t state = 0;
    CAXString text;
    ASSERT_TRUE(read->GetAt(1, &id, &state, &text));
    EXPECT_EQ(id, 9);
    EXPECT_EQ(state, 1);
    ASSERT_EQ(text.GetLength(), 3);
    EXPECT_EQ(text.GetAt(2), 'b');
}

TEST(ListboxDataTest, MissingAndEmptyObjects) {
    CAXReqBuffer buffer;
    buffer.WriteListboxData(nullptr);
    CAXListboxData empty;
    buffer.WriteListboxData(&empty);
    EXPECT_EQ(Body(buffer), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}));

    buffer.SetPosition(CAXReqBuffer::kHeaderSize);
    // The missing object takes up just its count, so the next read starts exactly at the empty
    // object's count.
    EXPECT_EQ(buffer.ReadNewListboxData(), nullptr);
    CAXListboxData read;
    EXPECT_TRUE(buffer.ReadListboxData(read));
    EXPECT_EQ(read.GetCount(), 0);
}

TEST(ListboxDataTest, SortedInsertOutParametersAndReplacement) {
    CAXListboxData data;
    // Ignoring case puts "customers" before "Users", whereas a plain byte comparison would put the
    // capital U first. The plain insert at 1 pays no heed to the order, so the result is
    // "<Unknown>", "customers", "Users".
    data.InsertSorted(1, 0, "Users");
    data.InsertSorted(2, 1, "customers");
    data.InsertAt(1, 0, 0, "<Unknown>");
    ASSERT_EQ(data.GetCount(), 3);

    CAXString text;
    int16_t state = -1;
    EXPECT_TRUE(data.GetAt(2, nullptr, &state, &text));
    EXPECT_EQ(state, 1);
    EXPECT_STREQ(text.GetCString(), "customers");
    EXPECT_TRUE(data.GetAt(3, nullptr, nullptr, nullptr));
    EXPECT_FALSE(data.GetAt(4, nullptr, &state, nullptr));

    data.InsertAt(-1, 5, 0, "Users and Users");
    // Entry 3 equals the search text as a whole and changes; entry 4 merely contains it and must
    // wait for the call without wholeText.
    data.ReplaceInTexts("Users", "People", true);
    data.GetAt(3, nullptr, nullptr, &text);
    EXPECT_STREQ(text.GetCString(), "People");
    data.GetAt(4, nullptr, nullptr, &text);
    EXPECT_STREQ(text.GetCString(), "Users and Users");
    data.ReplaceInTexts("Users", "People", false);
    data.GetAt(4, nullptr, nullptr, &text);
    EXPECT_STREQ(text.GetCString(), "People and People");

    data.Clear();
    EXPECT_EQ(data.GetCount(), 0);
}

}  // namespace
