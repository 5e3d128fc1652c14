/*
 * Holds fixed-size items in one contiguous heap block addressed from 1, and finds, orders and
 * edits them through a replaceable comparator. Insertions and removals both go through
 * AdjustCount, which sizes the block, ShiftItems, which moves the tail, and a final notice to the
 * attached cursors. m_sorted tells the lookups whether a binary search is allowed; inserting,
 * overwriting, swapping or moving in a plain array clears it, and Sort sets it again. m_keepSorted
 * makes an insertion look up its own position and turns swaps and moves into no-ops. Lookups and
 * Sort raise the lock count while they call the comparator.
 */
#include "foundation/values/ax_array.h"

#include <cstdlib>
#include <cstring>

#include "foundation/values/ax_bytes.h"
#include "foundation/values/ax_warning.h"

namespace {

const char kInsertLocked[] = "Can't insert into a locked Array";
const char kRemoveLocked[] = "Can't remove from a locked Array";
const char kNilComparator[] = "nil Comparator not allowed";

// Counts stay below the end index so that it can never name a real item.
constexpr uint64_t kMaxCount = 2147483646u;

struct SearchResult {
    int32_t found;     // index of an item that compared equal, 0 when none
    int32_t insertAt;  // where the sought item goes: before an equal item
};

// Binary search over the items 1..count; order(i) gives item i against the
// sought one (negative: the item sorts first, the search goes right).
template <typename Order>
SearchResult BinarySearch(uint32_t count, Order order) {
    // With items 10, 20, 30, 40 and 25 sought, middle is 2 (go right), then 3 (go left), and the
    // loop ends with insertAt 3. A count of 0 skips the loop and gives insertAt 1. The bounds are
    // 64-bit so that low + high cannot overflow.
    int64_t low = 1, high = count;
    int32_t middle = 1;
    int32_t c = 0;
    while (low <= high) {
        middle = static_cast<int32_t>((low + high) / 2);
        c = order(middle);
        if (c == 0) return {middle, middle};
        if (c < 0)
            low = middle + 1;
        else
            high = middle - 1;
    }
    // The last probe is next to the gap: the sought item goes behind it when it sorted first,
    // otherwise in its place.
    return {0, c < 0 ? middle + 1 : middle};
}

}  // namespace

// ===========================================================================
// LArray

// Keeps the array locked while a search runs, so that a comparator cannot
// change it underneath.
class LArray::SearchLock {
public:
    // Lock and Unlock are const and work on a mutable counter, so const lookups can use them and
    // nested locks unwind one by one. The destructor also releases the lock when a comparator
    // throws.
    explicit SearchLock(const LArray& array) : m_array(array) { m_array.Lock(); }
    ~SearchLock() { m_array.Unlock(); }

private:
    const LArray& m_array;
};

LArray::LArray(uint32_t itemSize, LComparator* comparator, bool keepSorted) {
    Init(itemSize, comparator, keepSorted);
}

// Four-byte items are compared as signed numbers. Bytewise order would be wrong for them on a
// little-endian machine: 256 is stored as 00 01 00 00 and would sort before 1, stored as 01 00 00
// 00.
LComparator* LArray::DefaultComparator(uint32_t itemSize) {
    return itemSize == 4 ? static_cast<LComparator*>(LLongComparator::GetDefault())
                         : LComparator::GetDefault();
}

void LArray::Init(uint32_t itemSize, LComparator* comparator, bool keepSorted) {
    m_itemSize = itemSize;
    if (comparator) {
        m_comparator = comparator;
        // The two shared defaults are static objects, so they are recognised by address and never
        // deleted, even when a caller passes one in explicitly.
        m_ownsComparator =
            comparator != LComparator::GetDefault() && comparator != LLongComparator::GetDefault();
    } else {
        m_comparator = DefaultComparator(itemSize);
        m_ownsComparator = false;
    }
    // An empty array counts as sorted; the first insertion then sets the flag to m_keepSorted.
    m_sorted = true;
    m_keepSorted = keepSorted;
    m_count = 0;
    m_usedBytes = 0;
    m_capacity = 0;
    m_storage = nullptr;
    m_lockCount = 0;
    m_firstCursor = nullptr;
}

LArray::~LArray() {
    if (m_ownsComparator) delete m_comparator;
    m_comparator = nullptr;
    std::free(m_storage);
    m_storage = nullptr;
    DetachCursor();
}

uint32_t LArray::GetItemSize(int32_t) const {
    return m_itemSize;
}

bool LArray::ValidateIndex(int32_t& index) const {
    // The caller's index is rewritten, so later code works with the real position. On an empty
    // array kEndIndex becomes 0 and fails the range test.
    if (index == kEndIndex) index = static_cast<int32_t>(m_count);
    return index >= 1 && static_cast<uint32_t>(index) <= m_count;
}

bool LArray::GetItemAtSized(int32_t index, void* destination, uint32_t& size) const {
    if (!ValidateIndex(index) || !destination) return false;
    // A size of 0 asks for the whole item and is left at 0, so the destination must have room for
    // m_itemSize bytes.
    if (size == 0 || size == m_itemSize) {
        CopyItemOut(index, destination);
        return true;
    }
    if (size > m_itemSize) size = m_itemSize;
    std::memcpy(destination, GetItemPtr(index), size);
    return true;
}

bool LArray::GetItemAt(int32_t index, void* destination) const {
    if (!ValidateIndex(index) || !destination) return false;
    CopyItemOut(index, destination);
    return true;
}

void* LArray::GetItemPtr(int32_t index) const {
    // Item 3 of 8-byte items starts at byte 16. The product is formed in size_t, so a high index
    // does not overflow 32 bits.
    return m_storage + static_cast<size_t>(index - 1) * m_itemSize;
}

int32_t LArray::IndexOf(const void* item, uint32_t size) const {
    if (m_count == 0 || !item) return 0;
    if (size == 0) size = m_itemSize;
    SearchLock lock(*this);
    // Among duplicates the two searches may answer differently: for 5, 5, 5 the binary search hits
    // the middle and returns 2, the linear one returns 1.
    return m_sorted ? BinaryIndexOf(item, size) : LinearIndexOf(item, size);
}

int32_t LArray::IndexOfKey(const void* key) const {
    if (m_count == 0) return 0;
    SearchLock lock(*this);
    return m_sorted ? BinaryIndexOfKey(key) : LinearIndexOfKey(key);
}

int32_t LArray::LinearIndexOf(const void* item, uint32_t size) const {
    for (uint32_t i = 1; i <= m_count; ++i) {
        if (m_comparator->IsEqualTo(item, GetItemPtr(static_cast<int32_t>(i)), size, m_itemSize))
            return static_cast<int32_t>(i);
    }
    return 0;
}

int32_t LArray::LinearIndexOfKey(const void* key) const {
    for (uint32_t i = 1; i <= m_count; ++i) {
        if (m_comparator->IsEqualToKey(GetItemPtr(static_cast<int32_t>(i)), m_itemSize, key))
            return static_cast<int32_t>(i);
    }
    return 0;
}

int32_t LArray::BinaryIndexOf(const void* item, uint32_t size) const {
    return BinarySearch(
               m_count,
               [&](int32_t i) { return m_comparator->Compare(GetItemPtr(i), item, m_itemSize, size); })
        .found;
}

int32_t LArray::BinaryIndexOfKey(const void* key) const {
    return BinarySearch(m_count,
                        [&](int32_t i) { return m_comparator->CompareToKey(GetItemPtr(i), m_itemSize, key); })
        .found;
}

int32_t LArray::FindInsertIndex(const void* item, uint32_t size) const {
    // Without an order there is no position to search for; InsertItems turns kEndIndex into an
    // append.
    if (!m_sorted || !item) return kEndIndex;
    if (size == 0) size = m_itemSize;
    SearchLock lock(*this);
    return BinarySearch(
               m_count,
               [&](int32_t i) { return m_comparator->Compare(GetItemPtr(i), item, m_itemSize, size); })
        .insertAt;
}

int32_t LArray::FindInsertIndexForKey(const void* key) const {
    if (!m_sorted) return kEndIndex;
    SearchLock lock(*this);
    return BinarySearch(m_count,
                        [&](int32_t i) { return m_comparator->CompareToKey(GetItemPtr(i), m_itemSize, key); })
        .insertAt;
}

void LArray::ResizeStorage(uint32_t bytes) {
    if (bytes == m_capacity && (bytes == 0 || m_storage)) return;
    // Zero is handled apart because realloc with size 0 is not portable and may return null, which
    // would look like a failed allocation.
    if (bytes == 0) {
        std::free(m_storage);
        m_storage = nullptr;
        m_capacity = 0;
        return;
    }
    auto* block = static_cast<uint8_t*>(std::realloc(m_storage, bytes));
    // A failed realloc leaves the old block valid, and m_storage still points to it, so the array
    // keeps its items when this throws.
    if (!block) throw 1;
    m_storage = block;
    m_capacity = bytes;
}

void LArray::AdjustCount(int32_t countDelta, int64_t) {
    const int64_t newCount = static_cast<int64_t>(m_count) + countDelta;
    if (newCount < 0 || static_cast<uint64_t>(newCount) > kMaxCount) throw 1;
    const uint64_t needed = static_cast<uint64_t>(newCount) * m_itemSize;
    // Byte totals are stored in 32 bits, so larger ones are refused before any narrowing cast.
    if (needed > UINT32_MAX) throw 1;
    if (needed > m_capacity) {
        // Geometric growth keeps appending amortised constant time.
        uint64_t grown = static_cast<uint64_t>(m_capacity) + m_capacity / 2;
        // Growth is the larger of one spare item and half the capacity, cut to whole items. Seven
        // 8-byte items in 56 bytes plus one more need 64: target is 72, grown is 84, and the block
        // becomes 80 bytes. If that passes 32 bits, the exact need is used.
        uint64_t target = needed + m_itemSize;
        if (grown > target && m_itemSize > 0) target = grown - grown % m_itemSize;
        if (target > UINT32_MAX) target = needed;
        ResizeStorage(static_cast<uint32_t>(target));
    } else if (countDelta < 0) {
        // Shrinks by what was removed, keeping the spare room.
        ResizeStorage(static_cast<uint32_t>(m_capacity - m_usedBytes + needed));
    }
    m_count = static_cast<uint32_t>(newCount);
    m_usedBytes = static_cast<uint32_t>(needed);
}

void LArray::ShiftItems(int32_t first, int32_t last, int32_t countDelta, int64_t) {
    if (first > last || m_itemSize == 0) return;
    // Source and destination usually overlap, which memmove allows and memcpy does not. The block
    // must already reach the destination, so an insertion grows it first.
    std::memmove(GetItemPtr(first + countDelta), GetItemPtr(first), GetRangeSize(first, last));
}

uint32_t LArray::GetRangeSize(int32_t a, int32_t b) const {
    return static_cast<uint32_t>(b - a + 1) * m_itemSize;
}

void LArray::CopyItemOut(int32_t index, void* destination) const {
    if (m_itemSize == 4)
        std::memcpy(destination, GetItemPtr(index), 4);
    else if (m_itemSize > 0)
        std::memcpy(destination, GetItemPtr(index), m_itemSize);
}

void LArray::StoreItem(int32_t index, const void* item, uint32_t size) {
    // A longer value is cut to the item size. A shorter one overwrites only the leading bytes, and
    // the rest of the item keeps what it held.
    if (size > m_itemSize) size = m_itemSize;
    if (size > 0) std::memcpy(GetItemPtr(index), item, size);
}

void LArray::StoreNewItems(uint32_t count, int32_t index, const void* item, uint32_t size) {
    if (!item) return;
    for (uint32_t k = 0; k < count; ++k) StoreItem(index + static_cast<int32_t>(k), item, size);
}

void LArray::CopyItemInternal(int32_t from, int32_t to) {
    if (from != to && m_itemSize > 0) std::memmove(GetItemPtr(to), GetItemPtr(from), m_itemSize);
}

void LArray::SwapItemsInternal(int32_t a, int32_t b, void* scratch) {
    std::memcpy(scratch, GetItemPtr(a), m_itemSize);
    CopyItemInternal(b, a);
    std::memcpy(GetItemPtr(b), scratch, m_itemSize);
}

void LArray::MoveItemInternal(int32_t from, int32_t to, void* scratch) {
    // The moved item is saved first because the shift overwrites its slot. Moving item 1 of A B C
    // D to 3 shifts B and C down by one and stores A behind them, giving B C A D.
    std::memcpy(scratch, GetItemPtr(from), m_itemSize);
    if (from < to)
        ShiftItems(from + 1, to, -1, -static_cast<int64_t>(m_itemSize));
    else
        ShiftItems(to, from - 1, 1, m_itemSize);
    std::memcpy(GetItemPtr(to), scratch, m_itemSize);
}

int32_t LArray::InsertItems(uint32_t count, int32_t index, const void* item, uint32_t size) {
    if (count == 0) return 0;
    if (m_lockCount > 0) {
        ShowWarningMessage(kInsertLocked);
        return 0;
    }
    // m_count never exceeds kMaxCount, so the subtraction cannot wrap, and an accepted count fits
    // the signed casts below.
    if (count > kMaxCount - m_count) throw 1;
    if (size == 0) size = m_itemSize;
    if (IsInStorage(item)) {
        // Growing or shifting the storage would move the item underneath.
        TempByteBlock copy(m_itemSize, true);
        size = size < m_itemSize ? size : m_itemSize;
        std::memcpy(copy.Get(), item, size);
        // The copy lies outside the storage, so this second call passes the test above and
        // recurses no further.
        return InsertItems(count, index, copy.Get(), size);
    }
    if (m_keepSorted && item) index = FindInsertIndex(item, size);
    // Any index below 1 inserts at the front, and any index past the count, kEndIndex included,
    // appends.
    if (index < 1) index = 1;
    if (static_cast<uint32_t>(index) > m_count) index = static_cast<int32_t>(m_count) + 1;
    const int32_t oldCount = static_cast<int32_t>(m_count);
    // The block grows before the tail shifts, since the shifted items land beyond the old end.
    AdjustCount(static_cast<int32_t>(count), static_cast<int64_t>(count) * m_itemSize);
    if (index <= oldCount)
        ShiftItems(index, oldCount, static_cast<int32_t>(count), static_cast<int64_t>(count) * m_itemSize);
    // In a plain array the caller chose the position, so the order is no longer known and lookups
    // turn linear until the next Sort.
    m_sorted = m_keepSorted;
    // New items start as zero bytes; the value (when given) goes over them.
    if (m_itemSize > 0) std::memset(GetItemPtr(index), 0, static_cast<size_t>(count) * m_itemSize);
    StoreNewItems(count, index, item, size);
    // Cursors are told last, when the count and the items are already in their final state.
    NotifyCursorsInserted(count, index);
    return index;
}

bool LArray::IsInStorage(const void* item) const {
    const auto* p = static_cast<const uint8_t*>(item);
    return p && m_storage && p >= m_storage && p < m_storage + m_capacity;
}

void LArray::RemoveItems(uint32_t count, int32_t index) {
    if (count == 0) return;
    if (m_lockCount > 0) {
        ShowWarningMessage(kRemoveLocked);
        return;
    }
    if (!ValidateIndex(index)) return;
    // A count reaching past the end is cut down: with 10 items, index 8 and count 5, three items
    // are available and three go.
    const uint32_t available = m_count - static_cast<uint32_t>(index) + 1;
    if (count > available) count = available;
    const int32_t afterRange = index + static_cast<int32_t>(count);
    // The tail moves down before AdjustCount runs, because that call shrinks the block and would
    // cut off items still at the end.
    if (static_cast<uint32_t>(afterRange) <= m_count)
        ShiftItems(afterRange, static_cast<int32_t>(m_count), -static_cast<int32_t>(count),
                   -static_cast<int64_t>(count) * m_itemSize);
    AdjustCount(-static_cast<int32_t>(count), -static_cast<int64_t>(count) * m_itemSize);
    NotifyCursorsRemoved(count, index);
}

void LArray::SetItems(uint32_t count, int32_t index, const void* item, uint32_t size) {
    if (count == 0 || !ValidateIndex(index)) return;
    if (size == 0) size = m_itemSize;
    if (m_keepSorted) {
        if (IsInStorage(item)) {
            // The removal below would move the item underneath.
            TempByteBlock copy(m_itemSize, true);
            size = size < m_itemSize ? size : m_itemSize;
            std::memcpy(copy.Get(), item, size);
            SetItems(count, index, copy.Get(), size);
            return;
        }
        const uint32_t before = m_count;
        // A changed value may belong elsewhere, so the items are taken out and inserted again at
        // the place the comparator gives; for a non-null item the kEndIndex below is ignored. Only
        // as many copies return as were removed: with 3 items, index 2 and count 5, that is two.
        RemoveItems(count, index);
        const uint32_t removed = before - m_count;
        if (removed > 0 || m_lockCount > 0) InsertItems(removed > 0 ? removed : count, kEndIndex, item, size);
        return;
    }
    const uint32_t last = static_cast<uint32_t>(index) + count - 1;
    // The sum may wrap in 32 bits: index 5 with count 4294967295 gives last 3, which is below the
    // index and therefore read as "up to the end".
    const uint32_t end = last > m_count || last < static_cast<uint32_t>(index) ? m_count : last;
    for (uint32_t i = static_cast<uint32_t>(index); i <= end; ++i)
        StoreItem(static_cast<int32_t>(i), item, size);
    m_sorted = false;
}

void LArray::SwapItems(int32_t a, int32_t b) {
    if (m_keepSorted || !ValidateIndex(a) || !ValidateIndex(b)) return;
    TempByteBlock scratch(m_itemSize, true);
    SwapItemsInternal(a, b, scratch.Get());
    m_sorted = false;
}

void LArray::MoveItem(int32_t from, int32_t to) {
    if (m_keepSorted || !ValidateIndex(from) || !ValidateIndex(to) || from == to) return;
    TempByteBlock scratch(m_itemSize, true);
    MoveItemInternal(from, to, scratch.Get());
    m_sorted = false;
}

void LArray::RemoveItem(const void* item, uint32_t size) {
    // One item goes per call; with duplicates it is the one IndexOf happens to hit.
    int32_t index = IndexOf(item, size);
    if (index > 0) RemoveItems(1, index);
}

int32_t LArray::ReplaceValue(int32_t oldValue, int32_t newValue) {
    if (m_itemSize != sizeof(int32_t)) return 0;
    int32_t replaced = 0;
    // In place: SetItems would move items of a kept-sorted array under the walk.
    for (int32_t i = 1; i <= GetCount(); ++i) {
        auto* item = static_cast<uint8_t*>(GetItemPtr(i));
        int32_t value = 0;
        if (item == nullptr) continue;
        // Values are matched by their 32 bits, not by the comparator, and copied with memcpy so
        // that the block needs no particular alignment.
        std::memcpy(&value, item, sizeof value);
        if (value != oldValue) continue;
        std::memcpy(item, &newValue, sizeof newValue);
        ++replaced;
    }
    if (replaced > 0) {
        m_sorted = false;
        if (m_keepSorted) Sort();
    }
    return replaced;
}

void LArray::ReserveItems(uint32_t n) {
    const uint64_t bytes = (static_cast<uint64_t>(m_count) + n) * m_itemSize;
    if (bytes > UINT32_MAX) throw 1;
    ResizeStorage(static_cast<uint32_t>(bytes));
}

void* LArray::CompactAndGetData() {
    // Reserving no extra items trims the capacity to the count. For an empty array this frees the
    // block and the result is null.
    ReserveItems(0);
    return m_storage;
}

void LArray::Sort() {
    if (m_sorted || m_count < 2) return;
    SearchLock lock(*this);
    TempByteBlock scratch(m_itemSize, true);
    uint8_t* item = scratch.Get();
    const uint32_t count = m_count;
    // The gaps follow 1, 4, 13, 40: 100 items start at 13, then use 4 and 1. Below 18 items only
    // gap 1 runs, a plain insertion sort. Wider gaps can carry an item past its equals, so larger
    // arrays do not keep the order of equal items overall.
    uint32_t gap = 1;
    while (gap < count / 9) gap = 3 * gap + 1;
    for (; gap > 0; gap /= 3) {
        for (uint32_t i = gap + 1; i <= count; ++i) {
            // Lifting the item out leaves a hole that larger items move into, gap positions at a
            // time. For 30, 10, 20 with gap 1, 10 is lifted, 30 moves to 2 and 10 goes to 1.
            std::memcpy(item, GetItemPtr(static_cast<int32_t>(i)), m_itemSize);
            uint32_t j = i;
            // Stops behind an equal item: the pass keeps equal items in order.
            while (j > gap && m_comparator->Compare(item, GetItemPtr(static_cast<int32_t>(j - gap)),
                                                    m_itemSize, m_itemSize) < 0) {
                CopyItemInternal(static_cast<int32_t>(j - gap), static_cast<int32_t>(j));
                j -= gap;
            }
            std::memcpy(GetItemPtr(static_cast<int32_t>(j)), item, m_itemSize);
        }
    }
    m_sorted = true;
}

void LArray::SetKeepSorted(bool keepSorted) {
    m_keepSorted = keepSorted;
    if (keepSorted) Sort();
}

void LArray::SetComparator(LComparator* comparator) {
    if (!comparator) {
        ShowWarningMessage(kNilComparator);
        return;
    }
    // Passing the current comparator again must not delete it, as the array goes on using it; the
    // items are still sorted anew below.
    if (comparator != m_comparator) {
        if (m_ownsComparator) delete m_comparator;
        m_comparator = comparator;
        // The shared defaults live for the whole process.
        m_ownsComparator =
            comparator != LComparator::GetDefault() && comparator != LLongComparator::GetDefault();
    }
    // Items ordered by the old rule would mislead a binary search under the new one.
    if (m_count > 1) m_sorted = false;
    if (m_keepSorted) Sort();
}

void LArray::AddCursor(LArrayCursor* cursor) {
    cursor->m_nextCursor = m_firstCursor;
    m_firstCursor = cursor;
}

void LArray::RemoveCursor(LArrayCursor* cursor) {
    // Walking the links rather than the cursors lets the first cursor be unhooked like any other.
    // A cursor that is not in the chain changes nothing.
    for (LArrayCursor** link = &m_firstCursor; *link; link = &(*link)->m_nextCursor) {
        if (*link == cursor) {
            *link = cursor->m_nextCursor;
            cursor->m_nextCursor = nullptr;
            return;
        }
    }
}

void LArray::DetachCursor() {
    LArrayCursor* cursor = m_firstCursor;
    m_firstCursor = nullptr;
    while (cursor) {
        // The successor is read before the link is cleared, or the walk would end after one
        // cursor. Clearing m_array leaves no cursor with a pointer to a destroyed array.
        LArrayCursor* next = cursor->m_nextCursor;
        cursor->m_current = LArrayCursor::kDetached;
        cursor->m_nextIndex = LArrayCursor::kDetached;
        cursor->m_array = nullptr;
        cursor->m_nextCursor = nullptr;
        cursor = next;
    }
}

void LArray::NotifyCursorsInserted(uint32_t n, int32_t index) {
    // The next link is read after the call, so a cursor has to stay in the chain while it is being
    // notified.
    for (LArrayCursor* c = m_firstCursor; c; c = c->m_nextCursor) c->OnItemsInserted(n, index);
}

void LArray::NotifyCursorsRemoved(uint32_t n, int32_t index) {
    for (LArrayCursor* c = m_firstCursor; c; c = c->m_nextCursor) c->OnItemsRemoved(n, index);
}
