// CAXStringList, an owning list of strings, and its comparators. One thread at
// a time per list; the comparators hold no state and are safe for concurrent use.
#pragma once

#include <cstdint>

#include "foundation/values/ax_array.h"
#include "foundation/values/ax_string.h"

class CAXReqBuffer;

// Owning list of CAXString pointers: the strings are deleted when the list is
// destroyed or emptied. Indices are 1-based.
class CAXStringList : public LList {
public:
    CAXStringList();
    CAXStringList(const CAXStringList&) = delete;
    CAXStringList& operator=(const CAXStringList&) = delete;
    ~CAXStringList() override;

    // Appends and takes over the string; false for null (or a refused
    // insertion, the caller then keeps it).
    bool Add(CAXString* string);
    // Appends a new copy of the text; false for null.
    bool AddText(const char* text);
    // Null when there is no item at the index.
    CAXString* GetAt(int32_t index) const;
    // The first item equal by CAXString::CompareText (length first).
    bool IndexOfText(const char* text, bool ignoreCase, int32_t* index) const;
    bool IndexOf(const CAXString& string, bool ignoreCase, int32_t* index) const;
    using LList::IndexOf;
    // Deletes and removes the first item equal (case-sensitively) to string.
    bool Remove(const CAXString& string);
    // Deletes every item and empties the list.
    void DeleteAll();

    // i32 count (-1 for a null list), then each string.
    static void WriteToBuffer(const CAXStringList* list, CAXReqBuffer& buffer);
    void WriteToBuffer(CAXReqBuffer& buffer) const;
    // Appends the strings read. False for the count -1 and for a count the
    // remaining bytes cannot hold (nothing is read then).
    bool ReadFromBuffer(CAXReqBuffer& buffer);
    // Appends copies of every item to target (through the wire form).
    void CopyTo(CAXStringList& target) const;

    // Appends to out: prefix, the items joined by separator (CR LF when null;
    // empty items after the first skipped unless keepEmpty; null items
    // skipped), lastWord before the last joined item when more than one was
    // joined, then suffix. Returns how many items were joined.
    int32_t Join(CAXString& out, const char* separator = nullptr, const char* prefix = nullptr,
                 const char* suffix = nullptr, bool keepEmpty = false, const char* lastWord = nullptr) const;
    // 'a, b, and c'; with pairForm and exactly two non-empty items 'a and b'.
    int32_t JoinAsSentence(CAXString& out, bool pairForm = false, const char* prefix = nullptr,
                           const char* suffix = nullptr) const;
};

// Comparators over the list's items (addresses of CAXString pointers).
// Equality is case-sensitive; order is case-insensitive.
class CAXStringListComparator : public LComparator {
public:
    bool IsEqualTo(const void* a, const void* b, uint32_t sizeA, uint32_t sizeB) const override;
};

class CAXStringListAscendingComparator : public CAXStringListComparator {
public:
    int32_t Compare(const void* a, const void* b, uint32_t sizeA, uint32_t sizeB) const override;
};

class CAXStringListDescendingComparator : public CAXStringListComparator {
public:
    int32_t Compare(const void* a, const void* b, uint32_t sizeA, uint32_t sizeB) const override;
};
