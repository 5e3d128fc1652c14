#include "foundation/values/ax_array.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "foundation/values/ax_bytes.h"
#include "foundation/values/ax_string.h"
#include "foundation/values/ax_utils.h"
#include "foundation/values/ax_warning.h"

namespace {

const char kInsertLocked[] = "Can't insert into a locked Array";
const char kRemoveLocked[] = "Can't remove from a locked Array";
const char kNilComparator[] = "nil Comparator not allowed";
// Shown when a comparator without key support is asked to compare to a key.
const char kNoKeyCompare[] = "CompareToKey not implemented";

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
    return {0, c < 0 ? middle + 1 : middle};
}

}  // namespace

// ===========================================================================
// Comparators

LComparator::~LComparator() = default;

int32_t LComparator::Compare(const void* a, const void* b, uint32_t sizeA, uint32_t sizeB) const {
    return CompareBytes(a, b, sizeA, sizeB);
}

bool LComparator::IsEqualTo(const void* a, const void* b, uint32_t sizeA, uint32_t sizeB) const {
    return Compare(a, b, sizeA, sizeB) == 0;
}

int32_t LComparator::CompareToKey(const void*, uint32_t, const void*) const {
    ShowWarningMessage(kNoKeyCompare);
    return 1;
}

bool LComparator::IsEqualToKey(const void* item, uint32_t size, const void* key) const {
    return CompareToKey(item, size, key) == 0;
}

LComparator* LComparator::GetDefault() {
    static LComparator shared;
    return &shared;
}

int32_t LLongComparator::Compare(const void* a, const void* b, uint32_t, uint32_t) const {
    int32_t va, vb;
    std::memcpy(&va, a, sizeof va);
    std::memcpy(&vb, b, sizeof vb);
    // Compared rather than subtracted: the difference may not fit in 32 bits.
    return va < vb ? -1 : (va > vb ? 1 : 0);
}

bool LLongComparator::IsEqualTo(const void* a, const void* b, uint32_t, uint32_t) const {
    return std::memcmp(a, b, sizeof(int32_t)) == 0;
}

LLongComparator* LLongComparator::GetDefault() {
    static LLongComparator shared;
    return &shared;
}

// ===========================================================================
// LArray

// Keeps the array locked while a search runs, so that a comparator cannot
// change it underneath.
class LArray::SearchLock {
public:
    explicit SearchLock(const LArray& array) : m_array(array) { m_array.Lock(); }
    ~SearchLock() { m_array.Unlock(); }

private:
    const LArray& m_array;
};

LArray::LArray(uint32_t itemSize, LComparator* comparator, bool keepSorted) {
    Init(itemSize, comparator, keepSorted);
}

LComparator* LArray::DefaultComparator(uint32_t itemSize) {
    return itemSize == 4 ? static_cast<LComparator*>(LLongComparator::GetDefault())
                         : LComparator::GetDefault();
}

void LArray::Init(uint32_t itemSize, LComparator* comparator, bool keepSorted) {
    m_itemSize = itemSize;
    if (comparator) {
        m_comparator = comparator;
        m_ownsComparator =
            comparator != LComparator::GetDefault() && comparator != LLongComparator::GetDefault();
    } else {
        m_comparator = DefaultComparator(itemSize);
        m_ownsComparator = false;
    }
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
    if (index == kEndIndex) index = static_cast<int32_t>(m_count);
    return index >= 1 && static_cast<uint32_t>(index) <= m_count;
}

bool LArray::GetItemAtSized(int32_t index, void* destination, uint32_t& size) const {
    if (!ValidateIndex(index) || !destination) return false;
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
    return m_storage + static_cast<size_t>(index - 1) * m_itemSize;
}

int32_t LArray::IndexOf(const void* item, uint32_t size) const {
    if (m_count == 0 || !item) return 0;
    if (size == 0) size = m_itemSize;
    SearchLock lock(*this);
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
    if (bytes == 0) {
        std::free(m_storage);
        m_storage = nullptr;
        m_capacity = 0;
        return;
    }
    auto* block = static_cast<uint8_t*>(std::realloc(m_storage, bytes));
    if (!block) throw 1;
    m_storage = block;
    m_capacity = bytes;
}

void LArray::AdjustCount(int32_t countDelta, int64_t) {
    const int64_t newCount = static_cast<int64_t>(m_count) + countDelta;
    if (newCount < 0 || static_cast<uint64_t>(newCount) > kMaxCount) throw 1;
    const uint64_t needed = static_cast<uint64_t>(newCount) * m_itemSize;
    if (needed > UINT32_MAX) throw 1;
    if (needed > m_capacity) {
        // Geometric growth keeps appending amortised constant time.
        uint64_t grown = static_cast<uint64_t>(m_capacity) + m_capacity / 2;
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
    if (count > kMaxCount - m_count) throw 1;
    if (size == 0) size = m_itemSize;
    if (IsInStorage(item)) {
        // Growing or shifting the storage would move the item underneath.
        TempByteBlock copy(m_itemSize, true);
        size = size < m_itemSize ? size : m_itemSize;
        std::memcpy(copy.Get(), item, size);
        return InsertItems(count, index, copy.Get(), size);
    }
    if (m_keepSorted && item) index = FindInsertIndex(item, size);
    if (index < 1) index = 1;
    if (static_cast<uint32_t>(index) > m_count) index = static_cast<int32_t>(m_count) + 1;
    const int32_t oldCount = static_cast<int32_t>(m_count);
    AdjustCount(static_cast<int32_t>(count), static_cast<int64_t>(count) * m_itemSize);
    if (index <= oldCount)
        ShiftItems(index, oldCount, static_cast<int32_t>(count), static_cast<int64_t>(count) * m_itemSize);
    m_sorted = m_keepSorted;
    // New items start as zero bytes; the value (when given) goes over them.
    if (m_itemSize > 0) std::memset(GetItemPtr(index), 0, static_cast<size_t>(count) * m_itemSize);
    StoreNewItems(count, index, item, size);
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
    const uint32_t available = m_count - static_cast<uint32_t>(index) + 1;
    if (count > available) count = available;
    const int32_t afterRange = index + static_cast<int32_t>(count);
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
        RemoveItems(count, index);
        const uint32_t removed = before - m_count;
        if (removed > 0 || m_lockCount > 0) InsertItems(removed > 0 ? removed : count, kEndIndex, item, size);
        return;
    }
    const uint32_t last = static_cast<uint32_t>(index) + count - 1;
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
    int32_t index = IndexOf(item, size);
    if (index > 0) RemoveItems(1, index);
}

void LArray::ReserveItems(uint32_t n) {
    const uint64_t bytes = (static_cast<uint64_t>(m_count) + n) * m_itemSize;
    if (bytes > UINT32_MAX) throw 1;
    ResizeStorage(static_cast<uint32_t>(bytes));
}

void* LArray::CompactAndGetData() {
    ReserveItems(0);
    return m_storage;
}

void LArray::Sort() {
    if (m_sorted || m_count < 2) return;
    SearchLock lock(*this);
    TempByteBlock scratch(m_itemSize, true);
    uint8_t* item = scratch.Get();
    const uint32_t count = m_count;
    uint32_t gap = 1;
    while (gap < count / 9) gap = 3 * gap + 1;
    for (; gap > 0; gap /= 3) {
        for (uint32_t i = gap + 1; i <= count; ++i) {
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
    if (comparator != m_comparator) {
        if (m_ownsComparator) delete m_comparator;
        m_comparator = comparator;
        // The shared defaults live for the whole process.
        m_ownsComparator =
            comparator != LComparator::GetDefault() && comparator != LLongComparator::GetDefault();
    }
    if (m_count > 1) m_sorted = false;
    if (m_keepSorted) Sort();
}

void LArray::AddCursor(LArrayCursor* cursor) {
    cursor->m_nextCursor = m_firstCursor;
    m_firstCursor = cursor;
}

void LArray::RemoveCursor(LArrayCursor* cursor) {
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
        LArrayCursor* next = cursor->m_nextCursor;
        cursor->m_current = LArrayCursor::kDetached;
        cursor->m_nextIndex = LArrayCursor::kDetached;
        cursor->m_array = nullptr;
        cursor->m_nextCursor = nullptr;
        cursor = next;
    }
}

void LArray::NotifyCursorsInserted(uint32_t n, int32_t index) {
    for (LArrayCursor* c = m_firstCursor; c; c = c->m_nextCursor) c->OnItemsInserted(n, index);
}

void LArray::NotifyCursorsRemoved(uint32_t n, int32_t index) {
    for (LArrayCursor* c = m_firstCursor; c; c = c->m_nextCursor) c->OnItemsRemoved(n, index);
}

// ===========================================================================
// LArrayCursor

LArrayCursor::LArrayCursor(LArray& array, int32_t start) : m_array(&array) {
    array.AddCursor(this);
    ResetTo(start);
}

LArrayCursor::~LArrayCursor() {
    if (m_current != kDetached && m_array) m_array->RemoveCursor(this);
}

LArrayCursor* LArrayCursor::Attach(LArray& array, int32_t start) {
    return new LArrayCursor(array, start);
}

void LArrayCursor::Detach(LArrayCursor* cursor) {
    delete cursor;
}

int32_t LArrayCursor::Count() const {
    return m_array ? m_array->GetCount() : 0;
}

void LArrayCursor::RecomputeNext() {
    if (m_current == kPastEnd) {
        m_nextIndex = kPastEnd;
        return;
    }
    int64_t next = static_cast<int64_t>(m_current) + 1;
    m_nextIndex = next > Count() ? kPastEnd : static_cast<int32_t>(next);
}

void LArrayCursor::ResetTo(int32_t position) {
    if (m_current == kDetached) return;
    if (position == -1 || position > Count())
        m_current = kPastEnd;
    else
        m_current = position < 0 ? 0 : position;
    RecomputeNext();
}

bool LArrayCursor::Next(void* destination) {
    if (m_current == kDetached) return false;
    m_current = m_nextIndex;
    if (m_current < 1 || m_current > Count()) m_current = kPastEnd;
    RecomputeNext();
    if (m_current == kPastEnd) return false;
    return destination ? m_array->GetItemAt(m_current, destination) : true;
}

void LArrayCursor::StepBack() {
    if (m_current == kDetached) return;
    const int32_t count = Count();
    if (m_current == kRemoved)
        m_current = m_nextIndex == kPastEnd ? count : m_nextIndex - 1;
    else if (m_current == kPastEnd)
        m_current = count;
    else if (m_current > 0)
        m_current -= 1;
    if (m_current > count) m_current = count;
    if (m_current < 0) m_current = 0;
    RecomputeNext();
}

bool LArrayCursor::Previous(void* destination) {
    if (m_current == kDetached) return false;
    StepBack();
    if (m_current < 1) return false;
    return destination ? m_array->GetItemAt(m_current, destination) : true;
}

bool LArrayCursor::GetCurrent(void* destination) const {
    if (m_current < 1 || !m_array || !destination) return false;
    return m_array->GetItemAt(m_current, destination);
}

void LArrayCursor::OnItemsInserted(uint32_t n, int32_t index) {
    if (m_current == kDetached) return;
    if (m_current == kRemoved) {
        if (m_nextIndex != kPastEnd && index <= m_nextIndex) m_nextIndex += static_cast<int32_t>(n);
        return;
    }
    if (m_current >= 1 && index <= m_current) m_current += static_cast<int32_t>(n);
    RecomputeNext();
}

void LArrayCursor::OnItemsRemoved(uint32_t n, int32_t index) {
    if (m_current == kDetached || m_current == kPastEnd) return;
    const int64_t lastRemoved = static_cast<int64_t>(index) + n - 1;
    if (m_current == kRemoved) {
        // Keep the pending next item in step with a further removal.
        if (m_nextIndex == kPastEnd || index > m_nextIndex) return;
        if (lastRemoved < m_nextIndex)
            m_nextIndex -= static_cast<int32_t>(n);
        else
            m_nextIndex = index;
        if (m_nextIndex > Count()) m_nextIndex = kPastEnd;
        return;
    }
    if (index > m_current) {
        RecomputeNext();
        return;
    }
    if (lastRemoved >= m_current) {
        m_current = kRemoved;
        m_nextIndex = index > Count() ? kPastEnd : index;
        return;
    }
    m_current -= static_cast<int32_t>(n);
    RecomputeNext();
}

// ===========================================================================
// LList

LList::LList() : LArray(sizeof(void*)) {}

LList::LList(uint32_t itemSize, uint32_t reserve) : LArray(itemSize) {
    if (reserve > 0) ReserveItems(reserve);
}

void LList::SetItemAt(int32_t index, const void* itemAddress) {
    SetItems(1, index, itemAddress, 0);
}

bool LList::AppendIfNotNull(const void* pointer) {
    if (!pointer) return false;
    return InsertItems(1, GetCount() + 1, &pointer, sizeof pointer) != 0;
}

void* LList::GetItemPtrAt(int32_t index) const {
    if (index < 1 || index > GetCount()) return nullptr;
    void* pointer = nullptr;
    uint32_t size = sizeof pointer;
    GetItemAtSized(index, &pointer, size);
    return pointer;
}

// ===========================================================================
// USortedList

USortedList::USortedList() = default;

int32_t USortedList::InsertSorted(void* item) {
    int32_t low = 0;
    int32_t high = GetCount() + 1;
    while (low < high - 1) {
        int32_t middle = low + (high - low) / 2;
        void* other = nullptr;
        if (!GetItemAt(middle, &other)) break;
        // Only an exact -1 counts as "less": equal items keep insertion order.
        if (CompareItems(item, other) == -1)
            high = middle;
        else
            low = middle;
    }
    return InsertItems(1, high, &item, sizeof item);
}

bool USortedList::RemoveEqual(const void* item) {
    int32_t index = FindEqual(item);
    if (index == 0) return false;
    const int32_t before = GetCount();
    RemoveItems(1, index);
    return GetCount() < before;
}

int32_t USortedList::CompareItems(const void* a, const void* b) const {
    auto va = reinterpret_cast<uintptr_t>(a);
    auto vb = reinterpret_cast<uintptr_t>(b);
    return va < vb ? -1 : (va > vb ? 1 : 0);
}

void USortedList::SortWith(USortedCompareFn fn, void* user) {
    if (!fn) return;
    const int32_t count = GetCount();
    int64_t gap = 1;
    do gap = 3 * gap + 1;
    while (gap <= count);
    do {
        gap /= 3;
        for (int64_t i = gap + 1; i <= count; ++i) {
            void* taken = ItemAt(static_cast<int32_t>(i));
            int64_t j = i;
            while (j > gap && fn(ItemAt(static_cast<int32_t>(j - gap)), taken, user) >= 1) {
                SetItemAt(static_cast<int32_t>(j), ItemAt(static_cast<int32_t>(j - gap)));
                j -= gap;
            }
            SetItemAt(static_cast<int32_t>(j), taken);
        }
    } while (gap > 1);
}

void* USortedList::ItemAt(int32_t index) const {
    if (index < 1) return nullptr;
    void* pointer = nullptr;
    if (!GetItemAt(index, &pointer)) return nullptr;
    return pointer;
}

void USortedList::SetItemAt(int32_t index, void* pointer) {
    LList::SetItemAt(index, &pointer);
}

void USortedList::SetItemAt(int32_t index, const void* itemAddress) {
    LList::SetItemAt(index, itemAddress);
}

int32_t USortedList::FindEqual(const void* item) const {
    const int32_t count = GetCount();
    for (int32_t i = 1; i <= count; ++i) {
        if (CompareItems(item, ItemAt(i)) == 0) return i;
    }
    return 0;
}

void USortedList::Sort() {
    SortWith([](const void* a, const void* b,
                void* user) { return static_cast<USortedList*>(user)->CompareItems(a, b); },
             this);
}

// ===========================================================================
// CAdvDynamicArray (the wire form lives beside the request buffer)

CAdvDynamicArray::CAdvDynamicArray(uint32_t itemSize) : LList(itemSize, 0) {
    m_sorted = false;
}

void CAdvDynamicArray::CopyFrom(const CAdvDynamicArray& other) {
    if (&other == this) return;
    RemoveItems(static_cast<uint32_t>(GetCount()), 1);
    AppendAll(other);
}

void CAdvDynamicArray::AppendAll(const CAdvDynamicArray& other) {
    const int32_t count = other.GetCount();
    for (int32_t i = 1; i <= count; ++i) AppendValue(other.GetValueAt(i));
}

void CAdvDynamicArray::SyncWith(const CAdvDynamicArray* other) {
    if (!other) return;
    for (int32_t i = GetCount(); i >= 1; --i) {
        if (other->IndexOfValue(GetValueAt(i)) == 0) RemoveItems(1, i);
    }
    const int32_t count = other->GetCount();
    for (int32_t i = 1; i <= count; ++i) {
        int32_t value = other->GetValueAt(i);
        if (IndexOfValue(value) == 0) AppendValue(value);
    }
}

int32_t CAdvDynamicArray::AddUnique(int32_t value) {
    if (IndexOfValue(value) != 0) return 0;
    return AppendValue(value);
}

void CAdvDynamicArray::ParseList(const CAXString& text) {
    if (text.IsEmpty()) return;
    const char* p = text.GetCString();
    const int32_t len = text.GetLength();
    int32_t start = 0;
    while (start < len) {
        int32_t end = start;
        while (end < len && p[end] != ',') ++end;
        // atoi stops at the comma, so each piece converts where it stands.
        if (end > start) AppendValue(std::atoi(p + start));
        start = end + 1;
    }
}

void CAdvDynamicArray::FormatList(CAXString& out) const {
    const int32_t count = GetCount();
    for (int32_t i = 1; i <= count; ++i) {
        if (i > 1) out.AppendChar(',');
        out.AppendInt(GetValueAt(i));
    }
}

int32_t CAdvDynamicArray::GetValueAt(int32_t index) const {
    if (!ValidateIndex(index)) return 0;
    if (m_itemSize == 2) {
        int16_t v;
        std::memcpy(&v, GetItemPtr(index), sizeof v);
        return v;
    }
    if (m_itemSize == 4) {
        int32_t v;
        std::memcpy(&v, GetItemPtr(index), sizeof v);
        return v;
    }
    return 0;
}

int32_t CAdvDynamicArray::AppendValue(int32_t value) {
    if (m_itemSize == 2) {
        auto v = static_cast<int16_t>(value);
        return InsertItems(1, kEndIndex, &v, sizeof v);
    }
    if (m_itemSize == 4) return InsertItems(1, kEndIndex, &value, sizeof value);
    return 0;
}

int32_t CAdvDynamicArray::IndexOfValue(int32_t value) const {
    if (m_itemSize == 2) value = static_cast<int16_t>(value);
    const int32_t count = GetCount();
    for (int32_t i = 1; i <= count; ++i) {
        if (GetValueAt(i) == value) return i;
    }
    return 0;
}

// ===========================================================================
// Three-way comparisons

int32_t CompareInts(int32_t a, int32_t b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

int32_t CompareNumericText(const char* a, const char* b) {
    const bool emptyA = !a || !*a;
    const bool emptyB = !b || !*b;
    if (emptyA || emptyB) return emptyA == emptyB ? 0 : (emptyA ? -1 : 1);
    int32_t va = 0, vb = 0;
    ParseIntText(a, &va);
    ParseIntText(b, &vb);
    return CompareInts(va, vb);
}

int32_t CompareDoubles(double a, double b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

int32_t CompareDoublePtrs(const double* a, const double* b) {
    if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
    return CompareDoubles(*a, *b);
}

int32_t CompareFlags(uint8_t a, uint8_t b) {
    if (a == b) return 0;
    return a == 1 ? 1 : -1;
}

int32_t CompareTextIgnoreCase(const char* a, const char* b) {
    if (a == b) return 0;
    if (!a) return -1;
    if (!b) return 1;
    // Characters are signed bytes here: only a-z change case, and bytes of
    // 128 and above sort before plain ASCII.
    auto upper = [](char c) -> int {
        return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : static_cast<signed char>(c);
    };
    for (;; ++a, ++b) {
        if (*a == 0 || *b == 0) return *a == *b ? 0 : (*a == 0 ? -1 : 1);
        int ca = upper(*a);
        int cb = upper(*b);
        if (ca != cb) return ca < cb ? -1 : 1;
    }
}

namespace {
const char* TextOf(const CAXString* s) {
    return s && s->GetData() ? s->GetCString() : nullptr;
}
}  // namespace

int32_t CompareStringsIgnoreCase(const CAXString& a, const CAXString& b) {
    return CompareTextIgnoreCase(TextOf(&a), TextOf(&b));
}

int32_t CompareStringsIgnoreCase2(const CAXString* a, const CAXString* b) {
    return CompareTextIgnoreCase(TextOf(a), TextOf(b));
}
