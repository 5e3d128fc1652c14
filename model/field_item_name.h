// The values of a project's pick lists (types, priorities, products, custom
// pop-up fields ...) and the editable form the value-list dialogs work on.
// One thread at a time.
#pragma once

#include <cstdint>

#include "foundation/values/ax_string.h"
#include "model/record_base.h"

class CAXReqBuffer;

// The replacement of a deleted value that names no value.
constexpr int32_t kNoReplacement = -4;

// One value of a pick list. Wire form: the base record, i32 FieldOrder,
// string Descriptor.
class CFieldItemName : public CItemToTrack {
public:
    CFieldItemName();
    CFieldItemName(int32_t recordId, const char* descriptor, int32_t order);
    ~CFieldItemName() override;

    bool WriteToBuffer(CAXReqBuffer& buffer) const override;
    bool ReadFromBuffer(CAXReqBuffer& buffer) override;
    // A deep copy through a request buffer.
    CItemToTrack* Clone() const override;
    // Record id -1, both flags clear, the text empty and order 0: the state
    // before a stored row is read into the item.
    void Reset() override;
    // The Descriptor, also when empty; returns the text's characters.
    const char* GetName(CAXString& text) const override;

    CAXString m_Descriptor;
    // The value's place in its list.
    int32_t m_FieldOrder = 0;
};

// The values of one list in FieldOrder order. The list always deletes its
// items, whatever its owns-items byte says.
class CFieldItemNameList : public CItemToTrackList {
public:
    CFieldItemNameList(int32_t listCode, int32_t contextValue);
    ~CFieldItemNameList() override;

    // FieldOrder, compared unsigned; a null item sorts first.
    int32_t CompareItems(const void* a, const void* b) const override;
    CItemToTrack* CreateItem() const override;
    CItemToTrackList* CreateEmptyList() const override;

    // The first item not flagged deleted with that FieldOrder and its 1-based
    // index (index may be null); none (index 0) when absent.
    CFieldItemName* FindByOrder(int32_t order, int32_t* index) const;
    // Makes target a copy of this list: sort settings and context value, then
    // a clone of every item (deleted-flagged ones only with includeDeleted)
    // at the same index. The target's items are deleted first.
    virtual void CopyTo(CFieldItemNameList& target, bool includeDeleted) const;
    CFieldItemName* GetName(int32_t index) const;
    // Server side: a new value (the list's item class) with the text, order
    // and record id, inserted in order; none when it could not be made.
    CFieldItemName* AddNewValue(const CAXString& text, int16_t order, int32_t recordId);

protected:
    void CopyItemsTo(CFieldItemNameList& target, bool includeDeleted) const;
};

// A value as the value-list dialogs edit it. Wire form: that of
// CFieldItemName, then u8 in use, i32 value.
class CFieldItemNameEditObj : public CFieldItemName {
public:
    CFieldItemNameEditObj();
    ~CFieldItemNameEditObj() override;

    bool WriteToBuffer(CAXReqBuffer& buffer) const override;
    bool ReadFromBuffer(CAXReqBuffer& buffer) override;
    CItemToTrack* Clone() const override;

    // Set when records or a field relationship use the value.
    uint8_t m_inUse = 0;
    // For a deleted value, the value that replaces it in records
    // (kNoReplacement for none).
    int32_t m_value = 0;
};

// The editable list. Wire form: u8 flag, then the CFieldItemNameList form.
class CFieldItemNameEditObjList : public CFieldItemNameList {
public:
    CFieldItemNameEditObjList(int32_t listCode, int32_t contextValue);
    ~CFieldItemNameEditObjList() override;

    CItemToTrack* CreateItem() const override;
    CItemToTrackList* CreateEmptyList() const override;
    bool WriteToBuffer(CAXReqBuffer& buffer) const override;
    bool ReadFromBuffer(CAXReqBuffer& buffer) override;
    // As the base, flag byte included; a target that is not an edit list is
    // left alone.
    void CopyTo(CFieldItemNameList& target, bool includeDeleted) const override;

    // --- server side
    // Whether a value at another 1-based index than skipIndex, not flagged
    // deleted, has exactly this text (case counts).
    bool HasDuplicateText(const CAXString& text, int32_t skipIndex) const;
    // Values not flagged deleted get the orders 1, 2, ... in list order;
    // each deleted value's replacement (other than kNoReplacement) follows
    // the value it names to that value's new order.
    void Renumber();
    // Every deleted value replaced by the old order is replaced by the new one.
    void RedirectReplacements(int32_t oldOrder, int32_t newOrder);
    // Whether a value has not been stored yet (record id -1).
    bool HasNewValue() const;
    // Sorts every value (deleted ones too) by text ignoring case, an empty
    // text first; direction 1 ascending, 0 the reverse. Then Renumber.
    void SortByText(int32_t direction);

    uint8_t m_flag = 1;
};
