/*
 * Treats a list of fixed-size items as an array of integers, widening each item to 32 bits on
 * reading and narrowing it on storing. The bulk operations, the set-like ones and the
 * comma-separated text form are built on GetValueAt, AppendValue and IndexOfValue, which are the
 * places that know the item size. Indexes are 1-based, and searches are linear because the values
 * are in no sorted order.
 */
#include "foundation/values/ax_array.h"

#include <cstdlib>
#include <cstring>

#include "foundation/values/ax_string.h"

// CAdvDynamicArray: an unsorted array of 16- or 32-bit values (its wire form
// is in ax_array_wire.cpp).

CAdvDynamicArray::CAdvDynamicArray(uint32_t itemSize) : LList(itemSize, 0) {
    m_sorted = false;
}

void CAdvDynamicArray::CopyFrom(const CAdvDynamicArray& other) {
    // Without this check, copying an array to itself would empty it before the copy.
    if (&other == this) return;
    RemoveItems(static_cast<uint32_t>(GetCount()), 1);
    AppendAll(other);
}

void CAdvDynamicArray::AppendAll(const CAdvDynamicArray& other) {
    // The count is fixed before the loop, so appending an array to itself doubles it and ends.
    const int32_t count = other.GetCount();
    for (int32_t i = 1; i <= count; ++i) AppendValue(other.GetValueAt(i));
}

int32_t CAdvDynamicArray::RemoveAll(const CAdvDynamicArray& other) {
    int32_t removed = 0;
    // Going from the end down, a removal shifts only items already visited.
    for (int32_t i = GetCount(); i >= 1; --i) {
        if (other.IndexOfValue(GetValueAt(i)) == 0) continue;
        RemoveItems(1, i);
        ++removed;
    }
    return removed;
}

// Values that stay keep their order and new ones go to the end: 1, 2, 3 synced with 3, 4, 4 gives
// 3, 4.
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

// Appends to the values already held and skips empty pieces, so "3,,7" adds 3 and 7.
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
    // Narrowed as AppendValue does it: 70000 is stored as 4464 and would otherwise not be found.
    if (m_itemSize == 2) value = static_cast<int16_t>(value);
    const int32_t count = GetCount();
    for (int32_t i = 1; i <= count; ++i) {
        if (GetValueAt(i) == value) return i;
    }
    return 0;
}
