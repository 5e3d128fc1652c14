// Dynamic arrays and sorted lists of fixed-size items (LArray, LList,
// USortedList, CAdvDynamicArray), their cursors and comparators. One thread at
// a time per array; the shared default comparators hold no state and are safe
// for concurrent use.
#pragma once

#include <cstddef>
#include <cstdint>

class CAXReqBuffer;
class CAXString;
class LArray;

// ---------------------------------------------------------------------------
// Comparators. Items are passed by address with their sizes in bytes.
class LComparator {
public:
    virtual ~LComparator();
    // Bytewise (CompareBytes): first differing byte a - b, else sizeA - sizeB.
    virtual int32_t Compare(const void* a, const void* b, uint32_t sizeA, uint32_t sizeB) const;
    virtual bool IsEqualTo(const void* a, const void* b, uint32_t sizeA, uint32_t sizeB) const;
    // Key comparisons are for derived comparators; the base warns and answers 1.
    virtual int32_t CompareToKey(const void* item, uint32_t size, const void* key) const;
    virtual bool IsEqualToKey(const void* item, uint32_t size, const void* key) const;

    // Shared bytewise comparator; never freed.
    static LComparator* GetDefault();
};

// Compares the first 32-bit value of each item (-1, 0 or 1).
class LLongComparator : public LComparator {
public:
    int32_t Compare(const void* a, const void* b, uint32_t sizeA, uint32_t sizeB) const override;
    bool IsEqualTo(const void* a, const void* b, uint32_t sizeA, uint32_t sizeB) const override;

    static LLongComparator* GetDefault();
};

// ---------------------------------------------------------------------------
// A position over one LArray that survives insertions and removals. Index
// states besides 1..count: 0 before the first item, -2 past the end, -4 the
// current item was removed, -6 detached (the array was destroyed).
// Forward loop: start 0, Next until false. Backward loop: start -1, Previous
// until false. A loop may remove the item it just received.
class LArrayCursor {
public:
    static constexpr int32_t kBeforeFirst = 0;
    static constexpr int32_t kPastEnd = -2;
    static constexpr int32_t kRemoved = -4;
    static constexpr int32_t kDetached = -6;

    LArrayCursor(LArray& array, int32_t start = 0);
    LArrayCursor(const LArrayCursor&) = delete;
    LArrayCursor& operator=(const LArrayCursor&) = delete;
    ~LArrayCursor();

    // Creates a cursor on the heap / destroys one made by Attach.
    static LArrayCursor* Attach(LArray& array, int32_t start = 0);
    static void Detach(LArrayCursor* cursor);

    // -1 or a position above count: past the end.
    void ResetTo(int32_t position);
    // Steps and copies the item (destination may be null); false when none.
    bool Next(void* destination);
    bool Previous(void* destination);
    bool GetCurrent(void* destination) const;
    void StepBack();

    void OnItemsInserted(uint32_t n, int32_t index);
    void OnItemsRemoved(uint32_t n, int32_t index);

    int32_t GetCurrentIndex() const { return m_current; }
    bool IsDetached() const { return m_current == kDetached; }

private:
    friend class LArray;
    void RecomputeNext();
    int32_t Count() const;

    LArrayCursor* m_nextCursor = nullptr;
    LArray* m_array = nullptr;
    int32_t m_current = 0;
    int32_t m_nextIndex = 0;
};

// ---------------------------------------------------------------------------
// Growable array of fixed-size items, 1-based. Index 0 means "no item" in
// results and the front for insertion; kEndIndex means the last item for
// reading, setting and removing, and appends when inserting (as does any
// index past the count). A size argument of 0 means the array's item size.
// While locked (lock count above 0) insertions and removals are refused with
// a warning. Storage grows geometrically, so appending is amortised O(1).
class LArray {
public:
    static constexpr int32_t kEndIndex = 2147483647;

    // A given comparator is owned by the array; without one the shared
    // LLongComparator serves 4-byte items and the bytewise one every other size.
    explicit LArray(uint32_t itemSize, LComparator* comparator = nullptr, bool keepSorted = false);
    LArray(const LArray&) = delete;
    LArray& operator=(const LArray&) = delete;
    virtual ~LArray();

    virtual uint32_t GetItemSize(int32_t index = 0) const;
    // Copies the item; a caller size that differs copies the smaller of the
    // two and stores it back. False for an invalid index.
    virtual bool GetItemAtSized(int32_t index, void* destination, uint32_t& size) const;
    virtual bool GetItemAt(int32_t index, void* destination) const;
    virtual int32_t IndexOf(const void* item, uint32_t size = 0) const;
    // Inserts count copies (count copies of nothing: left as they are when item
    // is null); returns the index used, 0 when refused.
    virtual int32_t InsertItems(uint32_t count, int32_t index, const void* item, uint32_t size = 0);
    virtual void RemoveItems(uint32_t count, int32_t index);
    virtual void SetItems(uint32_t count, int32_t index, const void* item, uint32_t size = 0);
    virtual void SwapItems(int32_t a, int32_t b);
    virtual void MoveItem(int32_t from, int32_t to);
    virtual void RemoveItem(const void* item, uint32_t size = 0);
    // Every 32-bit item equal to oldValue becomes newValue (a kept-sorted
    // array is sorted again); the number replaced, 0 for other item sizes.
    int32_t ReplaceValue(int32_t oldValue, int32_t newValue);
    // Address of the item; the index is not checked.
    virtual void* GetItemPtr(int32_t index) const;
    // Capacity becomes (count + n) items: shrinks as well as grows.
    virtual void ReserveItems(uint32_t n);
    virtual void Sort();
    virtual int32_t IndexOfKey(const void* key) const;
    virtual int32_t FindInsertIndex(const void* item, uint32_t size = 0) const;
    virtual int32_t FindInsertIndexForKey(const void* key) const;
    virtual void RemoveCursor(LArrayCursor* cursor);

    // Replaces 2147483647 by the count, then accepts 1..count.
    bool ValidateIndex(int32_t& index) const;
    // Trims the block to the items and returns it.
    void* CompactAndGetData();
    void Lock() const { ++m_lockCount; }
    void Unlock() const {
        if (m_lockCount > 0) --m_lockCount;
    }
    // Setting the flag sorts the array.
    void SetKeepSorted(bool keepSorted);
    // The array owns the new comparator; null is refused with a warning.
    void SetComparator(LComparator* comparator);
    int32_t LinearIndexOf(const void* item, uint32_t size) const;
    int32_t LinearIndexOfKey(const void* key) const;
    int32_t BinaryIndexOf(const void* item, uint32_t size) const;
    int32_t BinaryIndexOfKey(const void* key) const;
    void AddCursor(LArrayCursor* cursor);
    // Marks every attached cursor detached and forgets them.
    void DetachCursor();
    void NotifyCursorsInserted(uint32_t n, int32_t index);
    void NotifyCursorsRemoved(uint32_t n, int32_t index);

    int32_t GetCount() const { return static_cast<int32_t>(m_count); }
    uint32_t GetCapacity() const { return m_capacity; }
    bool IsSorted() const { return m_sorted; }
    bool IsKeepSorted() const { return m_keepSorted; }
    bool IsLocked() const { return m_lockCount > 0; }
    LComparator* GetComparator() const { return m_comparator; }
    // Appends one item (count + 1); returns its index, 0 when refused.
    int32_t AppendItem(const void* item, uint32_t size = 0) { return InsertItems(1, kEndIndex, item, size); }

protected:
    void Init(uint32_t itemSize, LComparator* comparator, bool keepSorted);
    // The shared comparator an array of that item size uses when given none.
    static LComparator* DefaultComparator(uint32_t itemSize);
    // Whether the address lies inside the storage block.
    bool IsInStorage(const void* item) const;

    virtual void CopyItemOut(int32_t index, void* destination) const;
    virtual void StoreItem(int32_t index, const void* item, uint32_t size);
    // Reallocates the block to exactly that many bytes; throws the int 1 when
    // a non-zero size cannot be allocated.
    virtual void ResizeStorage(uint32_t bytes);
    virtual void AdjustCount(int32_t countDelta, int64_t byteDelta);
    virtual void ShiftItems(int32_t first, int32_t last, int32_t countDelta, int64_t byteDelta);
    virtual void StoreNewItems(uint32_t count, int32_t index, const void* item, uint32_t size);
    virtual void SwapItemsInternal(int32_t a, int32_t b, void* scratch);
    virtual void MoveItemInternal(int32_t from, int32_t to, void* scratch);
    virtual void CopyItemInternal(int32_t from, int32_t to);
    virtual uint32_t GetRangeSize(int32_t a, int32_t b) const;

    uint32_t m_itemSize = 0;
    uint32_t m_count = 0;
    uint32_t m_usedBytes = 0;
    uint32_t m_capacity = 0;
    uint8_t* m_storage = nullptr;
    mutable uint32_t m_lockCount = 0;
    LArrayCursor* m_firstCursor = nullptr;
    LComparator* m_comparator = nullptr;
    bool m_ownsComparator = false;
    bool m_sorted = true;
    bool m_keepSorted = false;

private:
    friend class CAdvDynamicArray;
    class SearchLock;
};

// ---------------------------------------------------------------------------
// LArray of pointer-sized items (8 bytes here). Lists of 32-bit numbers are
// made with the sized constructor: LList(4, reserve).
class LList : public LArray {
public:
    LList();
    // Item size and the number of items to reserve.
    LList(uint32_t itemSize, uint32_t reserve);

    // SetItems(1, index, itemAddress, 0).
    virtual void SetItemAt(int32_t index, const void* itemAddress);
    // Appends the pointer at count + 1; false for null or a refused insertion.
    bool AppendIfNotNull(const void* pointer);
    // The pointer at a 1-based index, null when there is none.
    void* GetItemPtrAt(int32_t index) const;
};

// ---------------------------------------------------------------------------
// LList of pointers ordered by CompareItems (by pointer value in the base;
// derived lists order records by id, order number or name). It is never kept
// sorted: IndexOf on it is a linear search by pointer equality.
using USortedCompareFn = int32_t (*)(const void* a, const void* b, void* user);

class USortedList : public LList {
public:
    USortedList();

    // Upper-bound insertion: after every item that compares equal. Returns
    // the index used, 0 when refused.
    virtual int32_t InsertSorted(void* item);
    // InsertSorted for a non-null item; 0 for null.
    int32_t InsertIfNotNull(void* item) { return item == nullptr ? 0 : InsertSorted(item); }
    // Removes the first item that FindEqual matches.
    virtual bool RemoveEqual(const void* item);
    virtual int32_t CompareItems(const void* a, const void* b) const;
    // Shell sort; fn(a, b, user) of 1 or more moves a behind b.
    virtual void SortWith(USortedCompareFn fn, void* user);
    // The pointer, null for an index below 1 or a failed fetch.
    virtual void* ItemAt(int32_t index) const;
    // Stores the pointer value (LList::SetItemAt takes the item's address).
    virtual void SetItemAt(int32_t index, void* pointer);
    // Index of the first item comparing equal to item; 0 when none.
    virtual int32_t FindEqual(const void* item) const;
    // SortWith over CompareItems.
    void Sort() override;

private:
    // The item-address form stays reachable through LList only, so that a
    // const pointer value can never be taken for an item's address here.
    void SetItemAt(int32_t index, const void* itemAddress) override;
};

// ---------------------------------------------------------------------------
// Record ids, 2 or 4 bytes each (4 everywhere in the system), searched
// linearly. Wire form: int32 item size, int32 count, then the items
// (int16 or int32 each).
class CAdvDynamicArray : public LList {
public:
    explicit CAdvDynamicArray(uint32_t itemSize = 4);
    // Item size 0, then, when the buffer holds data, ReadFromBuffer.
    explicit CAdvDynamicArray(CAXReqBuffer& buffer);

    void WriteToBuffer(CAXReqBuffer& buffer) const;
    // Replaces item size and items. Refuses (false, array unchanged) an item
    // size other than 2 or 4 and a count the buffer cannot hold.
    bool ReadFromBuffer(CAXReqBuffer& buffer);

    void CopyFrom(const CAdvDynamicArray& other);
    void AppendAll(const CAdvDynamicArray& other);
    // Removes every item equal to a value of other; the number removed.
    int32_t RemoveAll(const CAdvDynamicArray& other);
    // Keeps the items other contains (in their order), then appends the ones
    // it lacks in other's order. Nothing for null.
    void SyncWith(const CAdvDynamicArray* other);
    // Appends unless present; the new index, or 0 when it was present.
    int32_t AddUnique(int32_t value);
    // Splits at "," (empty pieces skipped) and appends each number (0 for text).
    void ParseList(const CAXString& text);
    // Appends the items to out in decimal joined by ",".
    void FormatList(CAXString& out) const;

    // The item as a signed number (16-bit items sign-extended); 0 when invalid.
    int32_t GetValueAt(int32_t index) const;
    // Appends the value as a 16- or 32-bit item; the index, 0 when refused.
    int32_t AppendValue(int32_t value);
    // Index of the value, 0 when absent.
    int32_t IndexOfValue(int32_t value) const;
};

// ---------------------------------------------------------------------------
// Three-way comparisons (-1, 0, 1) for list windows and sorted lists.
int32_t CompareInts(int32_t a, int32_t b);
// An empty text sorts first; otherwise both are read as signed decimal numbers.
int32_t CompareNumericText(const char* a, const char* b);
int32_t CompareDoubles(double a, double b);
int32_t CompareDoublePtrs(const double* a, const double* b);
// 0 before 1.
int32_t CompareFlags(uint8_t a, uint8_t b);
// Upper-cased character by character (as signed bytes); null sorts first; a
// text that ends first sorts first.
int32_t CompareTextIgnoreCase(const char* a, const char* b);
int32_t CompareStringsIgnoreCase(const CAXString& a, const CAXString& b);
int32_t CompareStringsIgnoreCase2(const CAXString* a, const CAXString* b);
