// The comparators of arrays and sorted lists, and the three-way comparisons
// of list windows.
#include "foundation/values/ax_array.h"

#include <cstring>

#include "foundation/values/ax_bytes.h"
#include "foundation/values/ax_string.h"
#include "foundation/values/ax_utils.h"
#include "foundation/values/ax_warning.h"

namespace {

// Shown when a comparator without key support is asked to compare to a key.
const char kNoKeyCompare[] = "CompareToKey not implemented";

}  // namespace

// ===========================================================================
// Comparators

LComparator::~LComparator() = default;

int32_t LComparator::Compare(const void* a, const void* b, uint32_t sizeA, uint32_t sizeB) const {
    return CompareBytes(a, b, sizeA, sizeB);
}

bool LComparator::IsEqualTo(const void* a, const void* b, uint32_t sizeA, uint32_t sizeB) const {
    // Compare is virtual, so a derived comparator that overrides only Compare gets a matching
    // equality test.
    return Compare(a, b, sizeA, sizeB) == 0;
}

int32_t LComparator::CompareToKey(const void*, uint32_t, const void*) const {
    ShowWarningMessage(kNoKeyCompare);
    // A 1 means "not equal", so key lookups find nothing. A binary search reads it as "go left"
    // and warns at each probe: with 8 items it tries 4, 2 and 1.
    return 1;
}

bool LComparator::IsEqualToKey(const void* item, uint32_t size, const void* key) const {
    return CompareToKey(item, size, key) == 0;
}

LComparator* LComparator::GetDefault() {
    // Built on the first call and shared from then on; arrays compare against this address to know
    // they must not delete it.
    static LComparator shared;
    return &shared;
}

int32_t LLongComparator::Compare(const void* a, const void* b, uint32_t, uint32_t) const {
    int32_t va, vb;
    // The sizes are ignored, so both addresses must offer at least four bytes; memcpy lets them be
    // unaligned.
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
// Three-way comparisons

int32_t CompareInts(int32_t a, int32_t b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

int32_t CompareNumericText(const char* a, const char* b) {
    const bool emptyA = !a || !*a;
    const bool emptyB = !b || !*b;
    // Two empty texts are equal, and null counts as empty. The numbers decide otherwise, so "9"
    // sorts before "10", which text order would reverse.
    if (emptyA || emptyB) return emptyA == emptyB ? 0 : (emptyA ? -1 : 1);
    int32_t va = 0, vb = 0;
    ParseIntText(a, &va);
    ParseIntText(b, &vb);
    return CompareInts(va, vb);
}

int32_t CompareDoubles(double a, double b) {
    // A NaN fails both tests and so compares as equal to any number.
    return a < b ? -1 : (a > b ? 1 : 0);
}

int32_t CompareDoublePtrs(const double* a, const double* b) {
    // With at least one null, a == b holds only when both are null.
    if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
    return CompareDoubles(*a, *b);
}

int32_t CompareFlags(uint8_t a, uint8_t b) {
    if (a == b) return 0;
    // Expects flags of 0 or 1: (1, 0) gives 1 and (0, 1) gives -1.
    return a == 1 ? 1 : -1;
}

int32_t CompareTextIgnoreCase(const char* a, const char* b) {
    // Also covers two nulls, so the tests below see at most one.
    if (a == b) return 0;
    if (!a) return -1;
    if (!b) return 1;
    // Characters are signed bytes here: only a-z change case, and bytes of
    // 128 and above sort before plain ASCII.
    auto upper = [](char c) -> int {
        return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : static_cast<signed char>(c);
    };
    for (;; ++a, ++b) {
        // The end is tested before the characters because bytes of 128 and above are negative
        // here: compared with the terminator's 0, they would put the longer text first.
        if (*a == 0 || *b == 0) return *a == *b ? 0 : (*a == 0 ? -1 : 1);
        int ca = upper(*a);
        int cb = upper(*b);
        if (ca != cb) return ca < cb ? -1 : 1;
    }
}

namespace {
const char* TextOf(const CAXString* s) {
    // A string without data is passed on as null and so sorts before any string that has data.
    return s && s->GetData() ? s->GetCString() : nullptr;
}
}  // namespace

int32_t CompareStringsIgnoreCase(const CAXString& a, const CAXString& b) {
    return CompareTextIgnoreCase(TextOf(&a), TextOf(&b));
}

int32_t CompareStringsIgnoreCase2(const CAXString* a, const CAXString* b) {
    return CompareTextIgnoreCase(TextOf(a), TextOf(b));
}
