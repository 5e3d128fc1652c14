#pragma once

#include <cstdint>

#include "foundation/values/ax_array.h"

// Removes every entry of a list of pointers; when the list owns its items,
// each is deleted first (as a T, whose destructor is virtual), last to first.
template <class T>
void RemoveAllItems(LList& list, bool deleteItems) {
    if (deleteItems) {
        for (int32_t i = list.GetCount(); i >= 1; --i) delete static_cast<T*>(list.GetItemPtrAt(i));
    }
    list.RemoveItems(static_cast<uint32_t>(list.GetCount()), 1);
}
