// The kinds of change one save made to a defect, gathered for the
// notification mail: (trigger kind, value) pairs in the order they were
// added, the trigger kinds being those of the notification rules (1 enters a
// state, 2 created, 3 merged, 4 assigned a number, 5 renumbered, 6 changed,
// 7 event added, edited or deleted, 8 assigned). One thread at a time.
#pragma once

#include <cstdint>

#include "foundation/values/ax_array.h"

// One pair of the list: the trigger kind and its value (a state id, an
// assigned user id, or 0 for none).
struct CActionOnDef {
    int32_t m_trigger = 0;
    int32_t m_value = 0;
};

// An array of 8-byte pairs, 1-based.
class CActionOnDefList : public LArray {
public:
    CActionOnDefList() : LArray(sizeof(CActionOnDef)) {}

    // Appends the pair; false when the array refused it.
    bool AddAction(int32_t trigger, int32_t value = 0) {
        const CActionOnDef action{trigger, value};
        return AppendItem(&action) != 0;
    }
    // The pair at the 1-based index; {0, 0} when there is none.
    CActionOnDef GetAction(int32_t index) const {
        CActionOnDef action;
        if (!GetItemAt(index, &action)) return CActionOnDef{};
        return action;
    }
};
