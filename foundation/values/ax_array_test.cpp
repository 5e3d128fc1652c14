/*
 * Exercises the array family through its public calls, from positions, sorting and locking to
 * cursors, id lists and the comparison helpers. Many tests build a small array and compare its
 * whole content through Items or Format, so a wrong shift anywhere shows up. Tests that expect
 * warnings derive from WarningsTest, which swaps in a recording handler and puts the old one back
 * afterwards. Indexes are one-based, and a failed search or refused insertion answers 0.
 */
#include "foundation/values/ax_array.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/values/ax_bytes.h"
#include "foundation/values/ax_req_buffer.h"
#include "foundation/values/ax_string.h"
#include "foundation/values/ax_warning.h"

namespace {

// Global because the handler is a plain function with no object to write to. It outlives each
// test, so SetUp has to empty it.
std::vector<std::string> g_warnings;

int RecordWarning(const char* text) {
    // Stores a copy of the text, so the caller's buffer need not live on until the comparison.
    g_warnings.emplace_back(text);
    return 0;
}

// Collects the warnings shown while a test runs.
class WarningsTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_warnings.clear();
        m_previous = SetWarningMessageHandler(RecordWarning);
    }
    // Without this, later tests in the same process would go on writing to g_warnings.
    void TearDown() override { SetWarningMessageHandler(m_previous); }

private:
    AXWarningHandler m_previous = nullptr;
};

// Reads the array as 32-bit items from 1 to the count, and also checks that every index in that
// range is readable.
std::vector<int32_t> Items(const LArray& a) {
    std::vector<int32_t> out;
    for (int32_t i = 1; i <= a.GetCount(); ++i) {
        int32_t v = 0;
        EXPECT_TRUE(a.GetItemAt(i, &v));
        out.push_back(v);
    }
    return out;
}

// Inserts one value at a time, so a keep-sorted array places each by its order: {3, 1, 2} ends up
// as 1, 2, 3.
void Append(LArray& a, std::initializer_list<int32_t> values) {
    for (int32_t v : values) a.InsertItems(1, LArray::kEndIndex, &v);
}

using V = std::vector<int32_t>;

TEST(LArrayTest, EndIndexAndInsertPositions) {
    LArray a(4);
    Append(a, {1, 2, 3});
    int32_t v = 0;
    EXPECT_TRUE(a.GetItemAt(LArray::kEndIndex, &v));
    EXPECT_EQ(v, 3);
    // Valid indexes run from 1 to the count, here 3. Both neighbours of that range are refused.
    EXPECT_FALSE(a.GetItemAt(0, &v));
    EXPECT_FALSE(a.GetItemAt(4, &v));

    v = 0;
    EXPECT_EQ(a.InsertItems(1, 0, &v), 1);  // 0 inserts at the front
    v = 4;
    EXPECT_EQ(a.InsertItems(1, 5, &v), 5);  // count + 1 appends
    v = 5;
    // A position far past the end is clamped to count + 1, so with 5 items the new one lands at 6.
    EXPECT_EQ(a.InsertItems(1, 1000, &v), 6);
    v = 6;
    // Inserting several items repeats the one source item and returns the index of the first copy.
    EXPECT_EQ(a.InsertItems(2, LArray::kEndIndex, &v), 7);
    EXPECT_EQ(Items(a), (V{0, 1, 2, 3, 4, 5, 6, 6}));

    v = 9;
    a.SetItems(1, LArray::kEndIndex, &v);
    a.RemoveItems(1, 1);
    EXPECT_EQ(Items(a), (V{1, 2, 3, 4, 5, 6, 9}));
    a.RemoveItems(1, LArray::kEndIndex);
    EXPECT_EQ(Items(a), (V{1, 2, 3, 4, 5, 6}));

    // Removing 5 items from count - 1 removes the last two.
    a.RemoveItems(5, a.GetCount() - 1);
    EXPECT_EQ(Items(a), (V{1, 2, 3, 4}));
    // Index 0, an index past the count of 4 and a removal of no items all leave the array alone.
    a.RemoveItems(1, 0);
    a.RemoveItems(1, 5);
    a.RemoveItems(0, 1);
    EXPECT_EQ(a.GetCount(), 4);

    // Setting several items is clipped at the count.
    v = 7;
    a.SetItems(10, 3, &v);
    EXPECT_EQ(Items(a), (V{1, 2, 7, 7}));
    // Inserting no items has no first index to return, hence 0.
    EXPECT_EQ(a.InsertItems(0, 1, &v), 0);
}

// An item taken from the array itself stays valid while the insertion grows
// or shifts the storage.
TEST(LArrayTest, InsertingAnItemOfTheArrayItself) {
    LArray a(4);
    Append(a, {5, 6});
    while (a.GetCapacity() > static_cast<uint32_t>(a.GetCount()) * 4) Append(a, {7});
    // The loop above stops once the capacity is used up, so this insertion needs a larger block
    // while its source pointer still refers to the old one.
    a.InsertItems(1, LArray::kEndIndex, a.GetItemPtr(1));  // grows the block
    EXPECT_EQ(Items(a).back(), 5);
    // Both copies must hold the 6 that stood at index 2 before the shift, not whatever slides into
    // that slot.
    a.InsertItems(2, 1, a.GetItemPtr(2));  // shifts it up
    EXPECT_EQ(Items(a)[0], 6);
    EXPECT_EQ(Items(a)[1], 6);

    LArray sorted(4, nullptr, true);
    Append(sorted, {1, 3, 9});
    // Removing 1 moves 9 down a slot before it is inserted again, so the value must be preserved
    // across the removal.
    sorted.SetItems(1, 1, sorted.GetItemPtr(3));  // removes 1, then inserts 9
    EXPECT_EQ(Items(sorted), (V{3, 9, 9}));
}

TEST(LArrayTest, SizedReadsCopyTheSmallerSize) {
    LArray a(8);
    uint64_t big = 0x1122334455667788ull;
    a.InsertItems(1, 1, &big);
    uint32_t small = 0;
    uint32_t size = 4;
    // The size argument goes in as the room at the destination and comes back as the number of
    // bytes copied. The first four bytes of a little-endian 64-bit value are its low half,
    // 0x55667788.
    ASSERT_TRUE(a.GetItemAtSized(1, &small, size));
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(small, 0x55667788u);
    uint8_t wide[16] = {};
    size = 16;
    ASSERT_TRUE(a.GetItemAtSized(1, wide, size));
    EXPECT_EQ(size, 8u);
    // A smaller item stored into a larger slot leaves the rest zero.
    uint16_t s = 0xABCD;
    a.InsertItems(1, 2, &s, sizeof s);
    // Starts non-zero so that the comparison proves all eight bytes were overwritten.
    uint64_t out = 1;
    a.GetItemAt(2, &out);
    EXPECT_EQ(out, 0xABCDu);
}

TEST_F(WarningsTest, LockedArrayRefusesChanges) {
    LArray a(4);
    Append(a, {1, 2});
    a.Lock();
    int32_t v = 3;
    // A locked array answers 0 and shows a warning; the content check below proves that neither
    // call changed anything.
    EXPECT_EQ(a.InsertItems(1, 1, &v), 0);
    a.RemoveItems(1, 1);
    EXPECT_EQ(Items(a), (V{1, 2}));
    EXPECT_EQ(g_warnings, (std::vector<std::string>{"Can't insert into a locked Array",
                                                    "Can't remove from a locked Array"}));
    a.Unlock();
    EXPECT_EQ(a.InsertItems(1, 1, &v), 1);

    // A keep-sorted array sets by removing and inserting: both are refused.
    LArray sorted(4, nullptr, true);
    Append(sorted, {3, 1, 2});
    // Drops the messages of the first half so that the next comparison sees only those from
    // SetItems.
    g_warnings.clear();
    sorted.Lock();
    v = 10;
    sorted.SetItems(1, 1, &v);
    sorted.Unlock();
    EXPECT_EQ(Items(sorted), (V{1, 2, 3}));
    EXPECT_EQ(g_warnings, (std::vector<std::string>{"Can't remove from a locked Array",
                                                    "Can't insert into a locked Array"}));
    // Once unlocked, the same call removes the 1 at index 1 and lets 10 find its sorted place at
    // the end.
    sorted.SetItems(1, 1, &v);
    EXPECT_EQ(Items(sorted), (V{2, 3, 10}));
}

TEST(LArrayTest, ReplaceValueChangesEveryEqualItemAndKeepsASortedArraySorted) {
    CAdvDynamicArray ids;
    for (int32_t v : {7, 3, 7, 9}) ids.AppendValue(v);
    // Both 7s become 1, giving 1, 3, 1, 9. The result is the number of items changed, not a
    // position.
    EXPECT_EQ(ids.ReplaceValue(7, 1), 2);
    EXPECT_EQ(ids.IndexOfValue(7), 0);
    EXPECT_EQ(ids.IndexOfValue(1), 1);
    EXPECT_EQ(ids.ReplaceValue(42, 5), 0);

    LArray sorted(4, LLongComparator::GetDefault(), true);
    for (int32_t v : {1, 5, 9}) sorted.AppendItem(&v);
    // Overwriting in place would give 6, 5, 9. The changed item has to move behind 5 to keep the
    // order.
    EXPECT_EQ(sorted.ReplaceValue(1, 6), 1);
    std::vector<int32_t> order;
    for (int32_t i = 1; i <= sorted.GetCount(); ++i) {
        int32_t v = 0;
        sorted.GetItemAt(i, &v);
        order.push_back(v);
    }
    EXPECT_EQ(order, (std::vector<int32_t>{5, 6, 9}));

    LArray wide(8);
    EXPECT_EQ(wide.ReplaceValue(0, 1), 0) << "only 32-bit items are values";
}

TEST(LArrayTest, RemoveAllDropsEveryCopyOfTheOtherListsIds) {
    CAdvDynamicArray ids;
    for (int32_t v : {4, 2, 4, 8}) ids.AppendValue(v);
    CAdvDynamicArray gone;
    gone.AppendValue(4);
    gone.AppendValue(5);
    // Both 4s go although the other list names 4 just once, and the 5 that has no match is
    // ignored. The result counts removed items.
    EXPECT_EQ(ids.RemoveAll(gone), 2);
    ASSERT_EQ(ids.GetCount(), 2);
    EXPECT_EQ(ids.GetValueAt(1), 2);
    EXPECT_EQ(ids.GetValueAt(2), 8);
}

TEST(LArrayTest, SortThenBinarySearchUntilTheNextInsertion) {
    LArray a(4);
    EXPECT_TRUE(a.IsSorted());  // created empty and sorted
    Append(a, {3, 1, 2});
    EXPECT_FALSE(a.IsSorted());
    a.Sort();
    EXPECT_TRUE(a.IsSorted());
    EXPECT_EQ(Items(a), (V{1, 2, 3}));
    int32_t two = 2;
    EXPECT_EQ(a.IndexOf(&two), 2);
    int32_t missing = 7;
    EXPECT_EQ(a.IndexOf(&missing), 0);
    // 7 belongs after the last of three items, so the insert position is count + 1.
    EXPECT_EQ(a.FindInsertIndex(&missing), 4);
    Append(a, {0});
    EXPECT_FALSE(a.IsSorted());
    // Without a sorted order there is no right place to compute, so the answer is the end marker.
    EXPECT_EQ(a.FindInsertIndex(&missing), LArray::kEndIndex);
    int32_t zero = 0;
    EXPECT_EQ(a.IndexOf(&zero), 4);  // linear again

    // Large array: every value lands in order.
    LArray big(4);
    for (int32_t i = 0; i < 1000; ++i) {
        // 7919 and 1000 share no factor, so the remainders take each value from 0 to 999 once, in
        // scattered order. Subtracting 500 gives -500 to 499 and brings negative numbers into the
        // sort.
        int32_t v = (i * 7919) % 1000 - 500;
        big.InsertItems(1, LArray::kEndIndex, &v);
    }
    big.Sort();
    V items = Items(big);
    for (size_t i = 1; i < items.size(); ++i) ASSERT_LE(items[i - 1], items[i]);
    EXPECT_EQ(items.front(), -500);
}

// Items of two 32-bit numbers: a key and a tag; only the key orders.
struct Tagged {
    int32_t key;
    int32_t tag;
};

// Ignores the tag, so items with the same key compare as equal and the tests can tell them apart
// by tag. CompareToKey takes a bare 32-bit key instead of a whole Tagged item.
class KeyComparator : public LComparator {
public:
    int32_t Compare(const void* a, const void* b, uint32_t, uint32_t) const override {
        return CompareInts(static_cast<const Tagged*>(a)->key, static_cast<const Tagged*>(b)->key);
    }
    int32_t CompareToKey(const void* item, uint32_t, const void* key) const override {
        return CompareInts(static_cast<const Tagged*>(item)->key, *static_cast<const int32_t*>(key));
    }
};

TEST(LArrayTest, KeepSortedInsertsBeforeAnEqualItem) {
    LArray a(sizeof(Tagged), new KeyComparator, true);
    for (Tagged t : {Tagged{3, 1}, Tagged{2, 2}, Tagged{1, 3}, Tagged{2, 4}}) {
        // The requested index 1 carries no weight in a keep-sorted array. The key decides the
        // position.
        a.InsertItems(1, 1, &t);
        EXPECT_TRUE(a.IsSorted());
    }
    Tagged n{2, 99};
    int32_t at = a.InsertItems(1, LArray::kEndIndex, &n);
    // The keys so far are 1, 2, 2, 3. The new 2 may land at index 2 or 3, since the search
    // promises a place before some equal item but not which one. At index 4 its successor would be
    // the 3, and the check below would fail.
    ASSERT_GE(at, 2);
    Tagged next{};
    ASSERT_TRUE(a.GetItemAt(at + 1, &next));
    EXPECT_EQ(next.key, 2);  // directly before one of the existing 2s
    std::vector<int32_t> keys;
    for (int32_t i = 1; i <= a.GetCount(); ++i) {
        Tagged t{};
        a.GetItemAt(i, &t);
        keys.push_back(t.key);
    }
    EXPECT_EQ(keys, (V{1, 2, 2, 2, 3}));
    int32_t key = 3;
    EXPECT_EQ(a.IndexOfKey(&key), 5);
    key = 4;
    EXPECT_EQ(a.IndexOfKey(&key), 0);
    // Key 4 is greater than all five items, so it would go in at 6.
    EXPECT_EQ(a.FindInsertIndexForKey(&key), 6);

    // Swapping and moving are ignored in a keep-sorted array.
    a.SwapItems(1, 5);
    a.MoveItem(1, 5);
    Tagged first{};
    a.GetItemAt(1, &first);
    EXPECT_EQ(first.key, 1);
}

TEST_F(WarningsTest, ComparatorRules) {
    LArray a(4);
    Append(a, {2, 1});
    a.SetComparator(nullptr);
    EXPECT_EQ(g_warnings, (std::vector<std::string>{"nil Comparator not allowed"}));
    // The default comparator of a byte array has no key support.
    LArray bytes(3);
    uint8_t item[3] = {1, 2, 3};
    bytes.InsertItems(1, 1, item);
    // Keeps an item in the array for the key search to compare, which is what triggers the
    // warning.
    bytes.InsertItems(1, 1, item);
    int32_t key = 0;
    EXPECT_EQ(bytes.IndexOfKey(&key), 0);
    EXPECT_EQ(g_warnings.back(), "CompareToKey not implemented");

    auto* owned = new KeyComparator;
    a.SetComparator(owned);
    // Deleting the old comparator before noticing that it is the new one would leave the array
    // with a dangling pointer.
    a.SetComparator(owned);  // the same object is kept, not deleted
    EXPECT_EQ(a.GetComparator(), owned);
    a.SetComparator(LLongComparator::GetDefault());  // shared: never owned
    // Turning the mode on sorts what is already there, so 2, 1 becomes 1, 2.
    a.SetKeepSorted(true);
    EXPECT_EQ(Items(a), (V{1, 2}));
}

TEST(LArrayTest, SwapMoveReserveAndCompact) {
    LArray a(4);
    Append(a, {1, 2, 3, 4, 5});
    a.SwapItems(1, LArray::kEndIndex);
    EXPECT_EQ(Items(a), (V{5, 2, 3, 4, 1}));
    // The target is the index the item has after the move: 5 leaves index 1, the others close up,
    // and it ends at index 4.
    a.MoveItem(1, 4);
    EXPECT_EQ(Items(a), (V{2, 3, 4, 5, 1}));
    a.MoveItem(5, 1);
    EXPECT_EQ(Items(a), (V{1, 2, 3, 4, 5}));
    // A target beyond the count makes the move a no-op rather than a move to the end.
    a.MoveItem(2, 9);
    EXPECT_EQ(Items(a), (V{1, 2, 3, 4, 5}));

    a.ReserveItems(10);
    // The reserve comes on top of the items present: 5 + 10 items of 4 bytes make 60 bytes.
    // Capacity is counted in bytes, not items.
    EXPECT_EQ(a.GetCapacity(), 15u * 4);
    int32_t* data = static_cast<int32_t*>(a.CompactAndGetData());
    EXPECT_EQ(a.GetCapacity(), 5u * 4);
    EXPECT_EQ(data[4], 5);
    // Emptying the compacted array and appending again checks that storage can still grow from
    // there.
    a.RemoveItems(5, 1);
    EXPECT_EQ(a.GetCount(), 0);
    Append(a, {8});
    EXPECT_EQ(Items(a), (V{8}));
    int32_t eight = 8;
    a.RemoveItem(&eight);
    EXPECT_EQ(a.GetCount(), 0);
}

TEST(LArrayCursorTest, ForwardLoopRemovingEveryItemVisitsEachOnce) {
    LArray a(4);
    Append(a, {1, 2, 3, 4, 5});
    LArrayCursor cursor(a, 0);
    V seen;
    int32_t v;
    while (cursor.Next(&v)) {
        seen.push_back(v);
        // The current index is 1 on each pass. Removing it leaves the next index at 1, where the
        // following item has just arrived, until the array is empty and the loop ends.
        a.RemoveItems(1, cursor.GetCurrentIndex());
    }
    EXPECT_EQ(seen, (V{1, 2, 3, 4, 5}));
    EXPECT_EQ(a.GetCount(), 0);
}

TEST(LArrayCursorTest, ChangesAroundTheCursor) {
    LArray a(4);
    Append(a, {1, 2, 3, 4, 5});
    LArrayCursor cursor(a, 0);
    V seen;
    int32_t v;
    while (cursor.Next(&v)) {
        seen.push_back(v);
        if (v == 2) {
            // Leaves 1, 2, 3, 5 with the cursor on index 2. The two insertions below then give 10,
            // 1, 2, 3, 40, 5 and move the cursor to index 3, still on the value 2.
            a.RemoveItems(1, 4);  // 4 lies ahead: never visited
            int32_t ahead = 40, behind = 10;
            a.InsertItems(1, 4, &ahead);   // inserted after: visited
            a.InsertItems(1, 1, &behind);  // inserted before: not visited
        }
        // The cursor stands on index 5 here. Dropping 10 and 1 moves it to 3, so the next step
        // reaches the 5 at index 4.
        if (v == 40) a.RemoveItems(2, 1);  // the range wholly before the cursor
    }
    EXPECT_EQ(seen, (V{1, 2, 3, 40, 5}));
    EXPECT_EQ(Items(a), (V{2, 3, 40, 5}));
}

TEST(LArrayCursorTest, BackwardLoopAndRemovedState) {
    LArray a(4);
    Append(a, {1, 2, 3, 4});
    {
        // Starting at -1 places the cursor past the end, so the first Previous yields the last
        // item.
        LArrayCursor back(a, -1);
        V seen;
        int32_t v;
        while (back.Previous(&v)) {
            seen.push_back(v);
            // Removing index 3 leaves the next index at 3, where 4 now stands. Stepping back goes
            // to 2, so 4 is not visited twice.
            if (v == 3) a.RemoveItems(1, back.GetCurrentIndex());
        }
        EXPECT_EQ(seen, (V{4, 3, 2, 1}));
    }
    EXPECT_EQ(Items(a), (V{1, 2, 4}));

    // After its item is removed the cursor steps on to the neighbours.
    LArrayCursor c(a, 2);
    int32_t v = 0;
    EXPECT_TRUE(c.GetCurrent(&v));
    EXPECT_EQ(v, 2);
    // Leaves 1, 4 with the next index at 2, so Previous steps to index 1 and finds the 1.
    a.RemoveItems(1, 2);
    EXPECT_EQ(c.GetCurrentIndex(), LArrayCursor::kRemoved);
    EXPECT_FALSE(c.GetCurrent(&v));
    EXPECT_TRUE(c.Previous(&v));
    EXPECT_EQ(v, 1);
    // Only 4 is left, now at index 1, which is where the next step goes.
    a.RemoveItems(1, 1);
    EXPECT_TRUE(c.Next(&v));
    EXPECT_EQ(v, 4);
    EXPECT_FALSE(c.Next(&v));
    // Removing everything ahead of a pending cursor stays within the array.
    LArrayCursor d(a, 0);
    // The cursor still stands before the first item. The removal recomputes its next index against
    // a count of 0, which gives the end.
    a.RemoveItems(1, 1);
    EXPECT_FALSE(d.Next(&v));
}

TEST(LArrayCursorTest, DestroyedArrayDetachesItsCursors) {
    auto* a = new LArray(4);
    Append(*a, {1, 2});
    LArrayCursor cursor(*a, 0);
    auto* heapCursor = LArrayCursor::Attach(*a, 1);
    int32_t v;
    EXPECT_TRUE(cursor.Next(&v));
    // The array goes first on purpose: it must mark both cursors as detached, because each would
    // otherwise reach into freed memory later.
    delete a;
    EXPECT_TRUE(cursor.IsDetached());
    EXPECT_FALSE(cursor.Next(&v));
    EXPECT_FALSE(cursor.Previous(&v));
    LArrayCursor::Detach(heapCursor);  // touches nothing
}

TEST(LListTest, PointerItems) {
    LList list;
    EXPECT_EQ(list.GetItemSize(), sizeof(void*));
    int a = 1, b = 2;
    EXPECT_FALSE(list.AppendIfNotNull(nullptr));
    EXPECT_TRUE(list.AppendIfNotNull(&a));
    EXPECT_TRUE(list.AppendIfNotNull(&b));
    EXPECT_EQ(list.GetItemPtrAt(1), &a);
    EXPECT_EQ(list.GetItemPtrAt(2), &b);
    EXPECT_EQ(list.GetItemPtrAt(0), nullptr);
    EXPECT_EQ(list.GetItemPtrAt(3), nullptr);
    int* pb = &b;
    // The items are pointers, so a search takes the address of a variable holding the pointer, not
    // the pointer itself.
    EXPECT_EQ(list.IndexOf(&pb), 2);
    int* pa = &a;
    list.SetItemAt(2, &pa);
    EXPECT_EQ(list.GetItemPtrAt(2), &a);

    LList numbers(4, 100);
    // The second argument reserves room for 100 items of 4 bytes, which is 400 bytes.
    EXPECT_EQ(numbers.GetCapacity(), 400u);
    EXPECT_EQ(numbers.GetItemSize(), 4u);
}

// Orders pointers to ints by the value they point at.
class IntPtrList : public USortedList {
public:
    int32_t CompareItems(const void* a, const void* b) const override {
        return CompareInts(*static_cast<const int*>(a), *static_cast<const int*>(b));
    }
};

TEST(USortedListTest, InsertSortedGoesAfterEqualItems) {
    int values[] = {5, 3, 5, 1, 5};
    IntPtrList list;
    // Taken by reference so that the list holds addresses in values. A copy would give the address
    // of a loop variable that is gone after each pass.
    for (int& v : values) list.InsertSorted(&v);
    ASSERT_EQ(list.GetCount(), 5);
    EXPECT_EQ(list.ItemAt(1), &values[3]);
    EXPECT_EQ(list.ItemAt(2), &values[1]);
    // The three 5s in insertion order.
    EXPECT_EQ(list.ItemAt(3), &values[0]);
    EXPECT_EQ(list.ItemAt(4), &values[2]);
    EXPECT_EQ(list.ItemAt(5), &values[4]);
    EXPECT_EQ(list.ItemAt(0), nullptr);
    EXPECT_EQ(list.ItemAt(6), nullptr);

    int probe = 5;
    // Of the three equal items at 3 to 5, the first is found. Removing by value takes that same
    // one, so &values[2] moves up to index 3.
    EXPECT_EQ(list.FindEqual(&probe), 3);
    EXPECT_TRUE(list.RemoveEqual(&probe));
    EXPECT_EQ(list.ItemAt(3), &values[2]);
    probe = 4;
    EXPECT_FALSE(list.RemoveEqual(&probe));
}

TEST(USortedListTest, ItemsThatComeInOrderStayInOrderOfArrival) {
    // Equal items keep the order they came in, whether inserted sorted or
    // appended and sorted.
    int values[] = {1, 2, 2, 3, 3, 3, 4};
    IntPtrList inserted, sorted;
    for (int& v : values) {
        inserted.InsertSorted(&v);
        sorted.AppendIfNotNull(&v);
    }
    sorted.Sort();
    for (int32_t i = 1; i <= 7; ++i) {
        // Comparing addresses rather than values is what makes a swap between two equal numbers
        // visible.
        EXPECT_EQ(inserted.ItemAt(i), &values[i - 1]) << i;
        EXPECT_EQ(sorted.ItemAt(i), &values[i - 1]) << i;
    }
}

TEST(USortedListTest, SortKeepsEqualItemsInOrder) {
    std::vector<int> values;
    // The values are the digits 0 to 9, each 20 times, so the sort meets many equal items.
    for (int i = 0; i < 200; ++i) values.push_back((i * 37) % 10);
    IntPtrList list;
    // Addresses are taken only once the vector is full, because a later push_back could move the
    // ints and leave the list with dangling pointers.
    for (int& v : values) list.AppendIfNotNull(&v);
    list.Sort();
    for (int32_t i = 2; i <= list.GetCount(); ++i) {
        const int* prev = static_cast<const int*>(list.ItemAt(i - 1));
        const int* cur = static_cast<const int*>(list.ItemAt(i));
        ASSERT_LE(*prev, *cur);
    }

    // Without an overridden comparison the list orders by address, and the addresses inside one
    // array rise with the index.
    USortedList byPointer;
    int x[3];
    byPointer.AppendIfNotNull(&x[2]);
    byPointer.AppendIfNotNull(&x[0]);
    byPointer.AppendIfNotNull(&x[1]);
    byPointer.Sort();
    EXPECT_EQ(byPointer.ItemAt(1), &x[0]);
    EXPECT_EQ(byPointer.ItemAt(3), &x[2]);
    byPointer.SetItemAt(1, &x[1]);
    EXPECT_EQ(byPointer.ItemAt(1), &x[1]);
}

// FormatList appends to the string it is given, so a fresh one is needed to get the list alone.
std::string Format(const CAdvDynamicArray& a) {
    CAXString out;
    a.FormatList(out);
    return out.GetCString();
}

TEST(CAdvDynamicArrayTest, TextForms) {
    CAdvDynamicArray a;
    EXPECT_FALSE(a.IsSorted());
    a.AppendValue(7);
    a.AppendValue(12);
    a.AppendValue(300);
    EXPECT_EQ(Format(a), "7,12,300");
    CAXString prefix("ids:");
    a.FormatList(prefix);
    EXPECT_STREQ(prefix.GetCString(), "ids:7,12,300");

    CAdvDynamicArray p;
    p.ParseList(CAXString("7,,12"));
    // The empty field between the two commas adds no item, not a 0.
    EXPECT_EQ(Format(p), "7,12");
    p.ParseList(CAXString("x"));
    // Parsing appends to what is there, and text that is no number counts as 0.
    EXPECT_EQ(Format(p), "7,12,0");
    p.ParseList(CAXString(""));
    EXPECT_EQ(p.GetCount(), 3);

    CAdvDynamicArray s(2);
    s.ParseList(CAXString("-5,40000"));
    // 40000 does not fit a signed 16-bit item and wraps to 40000 - 65536 = -25536.
    EXPECT_EQ(Format(s), "-5,-25536");  // 16-bit items print signed
}

TEST(CAdvDynamicArrayTest, SetOperations) {
    CAdvDynamicArray a, b;
    a.ParseList(CAXString("1,2,3,4"));
    b.ParseList(CAXString("4,9,2,8"));
    EXPECT_EQ(a.AddUnique(3), 0);
    // A value already present answers 0 and adds nothing; a new one answers its index.
    EXPECT_EQ(a.AddUnique(5), 5);
    // Items missing from b go first, leaving 2, 4 in their old order. Those a lacks are then
    // appended in b's order, 9 and 8.
    a.SyncWith(&b);
    EXPECT_EQ(Format(a), "2,4,9,8");
    a.SyncWith(nullptr);
    EXPECT_EQ(Format(a), "2,4,9,8");
    CAdvDynamicArray c;
    c.ParseList(CAXString("1"));
    c.AppendAll(b);
    EXPECT_EQ(Format(c), "1,4,9,2,8");
    c.CopyFrom(a);
    EXPECT_EQ(Format(c), "2,4,9,8");
}

TEST(CAdvDynamicArrayTest, WireForm) {
    CAXReqBuffer buffer;
    CAdvDynamicArray empty;
    empty.WriteToBuffer(buffer);
    CAdvDynamicArray narrow(2);
    narrow.ParseList(CAXString("-2,300"));
    narrow.WriteToBuffer(buffer);
    // The empty array writes item size 4 and count 0. The narrow one writes size 2, count 2 and
    // its items with the low byte first: -2 is 0xFFFE and 300 is 0x012C.
    const uint8_t expected[] = {4, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 0xFE, 0xFF, 0x2C, 0x01};
    ASSERT_EQ(buffer.GetLength(), 11 + sizeof expected);
    EXPECT_EQ(0, memcmp(buffer.GetData() + 11, expected, sizeof expected));

    // Written values start at offset 11, so reading begins there. Each constructor consumes
    // exactly its own array and leaves the position at the next one.
    buffer.SetPosition(11);
    CAdvDynamicArray first(buffer);
    EXPECT_EQ(first.GetCount(), 0);
    EXPECT_EQ(first.GetItemSize(), 4u);
    CAdvDynamicArray second(buffer);
    EXPECT_EQ(second.GetItemSize(), 2u);
    EXPECT_EQ(Format(second), "-2,300");

    CAXReqBuffer none;
    none.SetPosition(11);
    CAdvDynamicArray fromNothing(none);
    // With nothing left to read, the constructor skips the read and keeps the item size of 0 it
    // started with.
    EXPECT_EQ(fromNothing.GetItemSize(), 0u);
}

TEST(CAdvDynamicArrayTest, HostileWireFormsAreRefused) {
    struct Case {
        int32_t itemSize;
        int32_t count;
        uint32_t payload;
    } cases[] = {
        {3, 1, 3},                       // no such item size
        {8, 1, 8},  {4, 1000000000, 8},  // count beyond the bytes that remain
        {4, -1, 0}, {2, 3, 4},           // one item short
        {0, 5, 0},
    };
    // Each form is refused before the array is cleared, so the 42 and the item size of 4 must
    // survive. The form of size 2 and count 3, for example, needs 6 bytes and has 4.
    for (const Case& c : cases) {
        CAXReqBuffer buffer;
        buffer.WriteInt(c.itemSize).WriteInt(c.count);
        std::vector<uint8_t> payload(c.payload, 0x11);
        buffer.WriteBytes(payload.data(), c.payload);
        buffer.SetPosition(11);
        CAdvDynamicArray a;
        a.AppendValue(42);
        EXPECT_FALSE(a.ReadFromBuffer(buffer)) << c.itemSize << " " << c.count;
        EXPECT_EQ(Format(a), "42");
        EXPECT_EQ(a.GetItemSize(), 4u);
    }
}

// An array made for 4-byte ids that reads 2-byte ids searches them by their
// own width: a 4-byte comparison would read past the last item.
TEST(CAdvDynamicArrayTest, ReadNarrowIdsSearchesByTheirWidth) {
    CAXReqBuffer buffer;
    // Item size 2 and count 2, followed by the two ids as 16-bit values.
    buffer.WriteInt(2).WriteInt(2).WriteShort(7).WriteShort(-3);
    buffer.SetPosition(11);
    CAdvDynamicArray ids;
    ASSERT_TRUE(ids.ReadFromBuffer(buffer));
    int16_t minusThree = -3;
    EXPECT_EQ(ids.IndexOf(&minusThree, sizeof minusThree), 2);
    ids.RemoveItem(&minusThree, sizeof minusThree);
    EXPECT_EQ(Format(ids), "7");
}

TEST(ComparisonFunctionsTest, ThreeWayResults) {
    EXPECT_EQ(CompareNumericText("", ""), 0);
    EXPECT_EQ(CompareNumericText("", "5"), -1);
    EXPECT_EQ(CompareNumericText("5", nullptr), 1);
    // As plain text, "10" would sort before "9"; here the numbers decide.
    EXPECT_EQ(CompareNumericText("10", "9"), 1);
    EXPECT_EQ(CompareNumericText("-3", "2"), -1);
    EXPECT_EQ(CompareNumericText("x", "0"), 0);

    // A comparison by subtraction would overflow for these two values.
    EXPECT_EQ(CompareInts(INT32_MIN, INT32_MAX), -1);
    EXPECT_EQ(CompareDoubles(1.5, 1.5), 0);
    double one = 1, two = 2;
    EXPECT_EQ(CompareDoublePtrs(nullptr, nullptr), 0);
    EXPECT_EQ(CompareDoublePtrs(nullptr, &one), -1);
    EXPECT_EQ(CompareDoublePtrs(&two, &one), 1);
    EXPECT_EQ(CompareFlags(1, 1), 0);
    EXPECT_EQ(CompareFlags(1, 0), 1);
    EXPECT_EQ(CompareFlags(0, 1), -1);

    EXPECT_EQ(CompareTextIgnoreCase("abc", "ABC"), 0);
    EXPECT_EQ(CompareTextIgnoreCase(nullptr, "a"), -1);
    EXPECT_EQ(CompareTextIgnoreCase("ab", "abc"), -1);
    EXPECT_EQ(CompareTextIgnoreCase("ab\xE9", "ab"), 1);  // ends first: first
    // As a signed char 0xE9 is -23, which lies below 'a' at 97.
    EXPECT_EQ(CompareTextIgnoreCase("\xE9", "a"), -1);    // signed bytes
    EXPECT_EQ(CompareTextIgnoreCase("b", "A"), 1);
    CAXString blockless;
    CAXString emptyWithBlock("x");
    emptyWithBlock.Assign("");
    EXPECT_EQ(CompareStringsIgnoreCase(blockless, emptyWithBlock), -1);  // no block: null
    EXPECT_EQ(CompareStringsIgnoreCase2(nullptr, nullptr), 0);
    CAXString q("Q");
    EXPECT_EQ(CompareStringsIgnoreCase2(&q, nullptr), 1);

    LLongComparator longs;
    int32_t lo = INT32_MIN, hi = INT32_MAX;
    EXPECT_LT(longs.Compare(&lo, &hi, 4, 4), 0);  // no overflow
}

TEST(ByteHelpersTest, CompareBytesAndDoubleToUnsigned) {
    // The first differing byte decides and the result is the difference, not just a sign. If one
    // run is a prefix of the other, the shorter comes first with -1.
    EXPECT_EQ(CompareBytes("abc", "abd", 3, 3), 'c' - 'd');
    EXPECT_EQ(CompareBytes("\xFF", "\x01", 1, 1), 254);  // unsigned bytes
    EXPECT_EQ(CompareBytes("ab", "abc", 2, 3), -1);
    EXPECT_EQ(CompareBytes("abz", "ab", 3, 2), 1);
    EXPECT_EQ(CompareBytes("", "", 0, 0), 0);

    EXPECT_EQ(DoubleToUnsigned(3.0), 3u);
    EXPECT_EQ(DoubleToUnsigned(3.999), 3u);
    EXPECT_EQ(DoubleToUnsigned(86399.0), 86399u);
    EXPECT_EQ(DoubleToUnsigned(4294967295.0), 4294967295u);
    // Values outside the unsigned 32-bit range are clamped to its nearest end: negative ones to 0,
    // and 1e12 to 4294967295.
    EXPECT_EQ(DoubleToUnsigned(-1.0), 0u);
    EXPECT_EQ(DoubleToUnsigned(1e12), 4294967295u);

    TempByteBlock block(16, true);
    ASSERT_TRUE(block);
    EXPECT_EQ(block.GetSize(), 16u);
    // Writes the last of the 16 bytes to show that the whole size can be used.
    block.Get()[15] = 1;
}

}  // namespace
