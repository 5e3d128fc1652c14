/*
 * Keeps an ordered list of pointers to heap-allocated strings and owns them: the destructor,
 * Remove and DeleteAll free the string objects, while the base class stores the pointers.
 * Positions count from 1. Searches share one linear scan that passes over null entries. A list
 * travels through a request buffer as a count followed by its strings, and copying a list uses
 * that same form. The comparators at the end receive addresses of slots, not of strings.
 */
#include "foundation/values/ax_string_list.h"

#include <cstring>
#include <new>

#include "foundation/values/ax_req_buffer.h"
#include "foundation/values/ax_warning.h"

CAXStringList::CAXStringList() = default;

// Frees the strings whether or not the list is locked, unlike DeleteAll.
CAXStringList::~CAXStringList() {
    const int32_t count = GetCount();
    for (int32_t i = 1; i <= count; ++i) delete GetAt(i);
}

// Ownership passes to the list only when this returns true; after false the caller must still
// delete the string.
bool CAXStringList::Add(CAXString* string) {
    return AppendIfNotNull(string);
}

bool CAXStringList::AddText(const char* text) {
    if (!text) return false;
    auto* copy = new CAXString(text);
    if (!Add(copy)) {
        delete copy;
        return false;
    }
    return true;
}

CAXString* CAXStringList::GetAt(int32_t index) const {
    return static_cast<CAXString*>(GetItemPtrAt(index));
}

namespace {

// The first item for which equal(item) holds; the result says whether one did.
template <typename Equal>
bool FirstIndex(const CAXStringList& list, int32_t* index, Equal equal) {
    const int32_t count = list.GetCount();
    for (int32_t i = 1; i <= count; ++i) {
        const CAXString* item = list.GetAt(i);
        if (item && equal(*item)) {
            if (index) *index = i;
            return true;
        }
    }
    return false;
}

}  // namespace

// A null text matches nothing, since CompareText returns 1 for it.
bool CAXStringList::IndexOfText(const char* text, bool ignoreCase, int32_t* index) const {
    return FirstIndex(*this, index,
                      [&](const CAXString& item) { return item.CompareText(text, ignoreCase) == 0; });
}

bool CAXStringList::IndexOf(const CAXString& string, bool ignoreCase, int32_t* index) const {
    return FirstIndex(*this, index,
                      [&](const CAXString& item) { return item.Compare(string, ignoreCase) == 0; });
}

// Removes only the first exact-case match. The argument may be the listed object itself, in which
// case the caller's reference is dead after a true result.
bool CAXStringList::Remove(const CAXString& string) {
    int32_t index = 0;
    if (!IndexOf(string, false, &index)) return false;
    // Fetch the pointer while its slot still exists; afterwards the index may name another string.
    CAXString* item = GetAt(index);
    const int32_t before = GetCount();
    RemoveItems(1, index);
    // An unchanged count means the removal was refused, so the list still points to the item and
    // it must not be deleted.
    if (GetCount() == before) return false;
    delete item;
    return true;
}

void CAXStringList::DeleteAll() {
    // A locked list keeps its items: deleting them while the pointers stay
    // would leave the list dangling.
    if (IsLocked()) {
        ShowWarningMessage("Can't remove from a locked Array");
        return;
    }
    const int32_t count = GetCount();
    for (int32_t i = 1; i <= count; ++i) delete GetAt(i);
    RemoveItems(static_cast<uint32_t>(count), 1);
}

// A null list is written as -1, which keeps it distinct from an empty one, written as 0.
void CAXStringList::WriteToBuffer(const CAXStringList* list, CAXReqBuffer& buffer) {
    if (!list) {
        buffer.WriteInt(-1);
        return;
    }
    const int32_t count = list->GetCount();
    buffer.WriteInt(count);
    for (int32_t i = 1; i <= count; ++i) buffer.WriteString(list->GetAt(i));
}

void CAXStringList::WriteToBuffer(CAXReqBuffer& buffer) const {
    WriteToBuffer(this, buffer);
}

// Appends to the strings already present. On a failed Add, those read before it stay in the list.
bool CAXStringList::ReadFromBuffer(CAXReqBuffer& buffer) {
    int32_t count = 0;
    // Every string takes at least its 4-byte count; -1 is no list.
    if (!buffer.ReadInt(count) || !buffer.CountFits(count, 4)) return false;
    for (int32_t i = 0; i < count; ++i) {
        auto* item = new CAXString();
        buffer.ReadString(*item);
        if (!Add(item)) {
            delete item;
            return false;
        }
    }
    return true;
}

// Makes new string objects, so the two lists share no ownership. The target's existing strings are
// kept and the copies follow them.
void CAXStringList::CopyTo(CAXStringList& target) const {
    CAXReqBuffer buffer;
    WriteToBuffer(buffer);
    // Reading has to start just behind the header, where the count was written.
    buffer.SetPosition(CAXReqBuffer::kHeaderSize);
    target.ReadFromBuffer(buffer);
}

// Appends to out without clearing it, and writes prefix and suffix even when no item was joined.
// Returns the number of items joined.
int32_t CAXStringList::Join(CAXString& out, const char* separator, const char* prefix, const char* suffix,
                            bool keepEmpty, const char* lastWord) const {
    if (!separator) separator = "\r\n";
    if (prefix) out.Append(prefix);
    int32_t joined = 0;
    int32_t lastStart = out.GetLength();
    const int32_t count = GetCount();
    for (int32_t i = 1; i <= count; ++i) {
        const CAXString* item = GetAt(i);
        if (!item) continue;
        if (joined > 0 && item->IsEmpty() && !keepEmpty) continue;
        if (joined > 0) out.Append(separator);
        // Taken after the separator, so it marks the first character of the latest item.
        lastStart = out.GetLength();
        out.Append(*item);
        ++joined;
    }
    // With "a", "b", "c", the separator ", " and an empty out, the text is "a, b, c" and lastStart
    // is 6; inserting "and " there gives "a, b, and c".
    if (lastWord && joined > 1) out.Insert(lastWord, lastStart);
    if (suffix) out.Append(suffix);
    return joined;
}

// With pairForm, exactly two non-empty strings give "a and b"; without it they give "a, and b".
int32_t CAXStringList::JoinAsSentence(CAXString& out, bool pairForm, const char* prefix,
                                      const char* suffix) const {
    if (pairForm) {
        int32_t nonEmpty = 0;
        const int32_t count = GetCount();
        for (int32_t i = 1; i <= count; ++i) {
            const CAXString* item = GetAt(i);
            if (item && !item->IsEmpty()) ++nonEmpty;
        }
        if (nonEmpty == 2) {
            if (prefix) out.Append(prefix);
            int32_t joined = 0;
            for (int32_t i = 1; i <= count; ++i) {
                const CAXString* item = GetAt(i);
                if (!item || item->IsEmpty()) continue;
                if (joined++ > 0) out.Append(" and ");
                out.Append(*item);
            }
            if (suffix) out.Append(suffix);
            return joined;
        }
    }
    return Join(out, ", ", prefix, suffix, false, "and ");
}

// ---------------------------------------------------------------------------

namespace {

// The item is the address of a slot holding a pointer; memcpy reads that pointer without assuming
// alignment.
const CAXString* ItemString(const void* item) {
    const CAXString* s = nullptr;
    std::memcpy(&s, item, sizeof s);
    return s;
}

}  // namespace

bool CAXStringListComparator::IsEqualTo(const void* a, const void* b, uint32_t, uint32_t) const {
    const CAXString* sa = ItemString(a);
    const CAXString* sb = ItemString(b);
    // Two nulls are equal; a null never equals a string.
    if (!sa || !sb) return sa == sb;
    return sa->Compare(sb, false) == 0;
}

int32_t CAXStringListAscendingComparator::Compare(const void* a, const void* b, uint32_t, uint32_t) const {
    return CompareStringsIgnoreCase2(ItemString(a), ItemString(b));
}

int32_t CAXStringListDescendingComparator::Compare(const void* a, const void* b, uint32_t, uint32_t) const {
    // Swapping the sign reverses the whole order, including where null entries fall.
    return -CompareStringsIgnoreCase2(ItemString(a), ItemString(b));
}
