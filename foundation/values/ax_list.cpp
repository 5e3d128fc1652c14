#include "foundation/values/ax_array.h"

// LList, an array of items of any size, and USortedList, kept in order by its comparator.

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

// USortedList

USortedList::USortedList() = default;

int32_t USortedList::InsertSorted(void* item) {
    // Items that come in order (rows read by id) go to the end without a search;
    // an item not below the last is not below any other.
    if (GetCount() > 0) {
        void* last = nullptr;
        if (GetItemAt(GetCount(), &last) && CompareItems(item, last) != -1)
            return InsertItems(1, kEndIndex, &item, sizeof item);
    }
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
    // A list already in order stays as it is: the passes below would move nothing.
    bool ordered = true;
    for (int32_t i = 1; i < count && ordered; ++i) ordered = fn(ItemAt(i), ItemAt(i + 1), user) < 1;
    if (ordered) return;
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
