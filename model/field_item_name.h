// The values of a project's pick lists (types, priorities, products, custom
// pop-up fields ...) and the editable form the value-list dialogs work on.
// One thread at a time.
#pragma once

#include <cstdint>

#include "foundation/values/ax_string.h"
#include "model/record_base.h"

class CAXReqBuffer;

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

    // The first item with that FieldOrder and its 1-based index (index may be
    // null); none (index 0) when absent.
    CFieldItemName* FindByOrder(int32_t order, int32_t* index) const;
    // Makes target a copy of this list: sort settings and context value, then
    // a clone of every item (deleted-flagged ones only with includeDeleted)
    // at the same index. The target's items are deleted first.
    virtual void CopyTo(CFieldItemNameList& target, bool includeDeleted) const;
    CFieldItemName* GetName(int32_t index) const;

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

    // Set when a field relationship uses the value.
    uint8_t m_inUse = 0;
    // Carried with the item for the dialogs.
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

    uint8_t m_flag = 1;
};
