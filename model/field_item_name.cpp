/*
 * Stores, orders and copies the values of pick lists, in a plain form and in an edit form that
 * adds an in-use byte and a replacement value. Each class writes its fields around the form of its
 * base class, and its reader takes them in the same order. Single values are cloned by way of that
 * wire form, and copying a list clones its values one by one. The virtual Clone and CreateItem
 * keep edit values from turning into plain ones.
 */
#include "model/field_item_name.h"

#include "foundation/values/ax_req_buffer.h"

// ---------------------------------------------------------------------------
// CFieldItemName

CFieldItemName::CFieldItemName() = default;

CFieldItemName::CFieldItemName(int32_t recordId, const char* descriptor, int32_t order)
    : m_Descriptor(descriptor), m_FieldOrder(order) {
    // Set in the body because a constructor's initializer list cannot name a member of a base
    // class.
    m_recordId = recordId;
}

CFieldItemName::~CFieldItemName() = default;

bool CFieldItemName::WriteToBuffer(CAXReqBuffer& buffer) const {
    CItemToTrack::WriteToBuffer(buffer);
    buffer.WriteInt(m_FieldOrder);
    buffer.WriteString(m_Descriptor);
    return true;
}

bool CFieldItemName::ReadFromBuffer(CAXReqBuffer& buffer) {
    CItemToTrack::ReadFromBuffer(buffer);
    m_FieldOrder = buffer.ReadInt();
    buffer.ReadString(m_Descriptor);
    return true;
}

// Carries over only what WriteToBuffer and ReadFromBuffer handle, so a new field must be added to
// both or clones lose it.
CItemToTrack* CFieldItemName::Clone() const {
    return CloneThroughBuffer(*this);
}

// The returned pointer belongs to text, not to this item, and lasts only while the caller keeps
// text unchanged.
const char* CFieldItemName::GetName(CAXString& text) const {
    text.AssignString(m_Descriptor);
    return text.GetCString();
}

// ---------------------------------------------------------------------------
// CFieldItemNameList

CFieldItemNameList::CFieldItemNameList(int32_t listCode, int32_t contextValue)
    : CItemToTrackList(listCode, contextValue) {
    m_primaryField = 0;
}

CFieldItemNameList::~CFieldItemNameList() {
    // Set before the deletion so that a list marked as not owning still frees its items. An item
    // must therefore never sit in two such lists.
    m_ownsItems = 1;
    DeleteAllItems();
}

int32_t CFieldItemNameList::CompareItems(const void* a, const void* b) const {
    // The void pointers hold CItemToTrack pointers, so the cast goes through that base before it
    // steps down to the value class.
    const auto* nameA = static_cast<const CFieldItemName*>(static_cast<const CItemToTrack*>(a));
    const auto* nameB = static_cast<const CFieldItemName*>(static_cast<const CItemToTrack*>(b));
    if (nameA == nullptr || nameB == nullptr) return nameA == nameB ? 0 : (nameA == nullptr ? -1 : 1);
    // As unsigned, order -1 becomes 4294967295 and sorts last. Comparing instead of subtracting
    // avoids wrap-around.
    const auto orderA = static_cast<uint32_t>(nameA->m_FieldOrder);
    const auto orderB = static_cast<uint32_t>(nameB->m_FieldOrder);
    return orderA < orderB ? -1 : (orderA > orderB ? 1 : 0);
}

CItemToTrack* CFieldItemNameList::CreateItem() const {
    return new CFieldItemName();
}

CItemToTrackList* CFieldItemNameList::CreateEmptyList() const {
    return new CFieldItemNameList(m_recordKind, m_contextValue);
}

CFieldItemName* CFieldItemNameList::GetName(int32_t index) const {
    return static_cast<CFieldItemName*>(GetItem(index));
}

CFieldItemName* CFieldItemNameList::FindByOrder(int32_t order, int32_t* index) const {
    // Cleared first, so a search without a match leaves 0, which is no valid 1-based index.
    if (index != nullptr) *index = 0;
    for (int32_t i = 1; i <= GetCount(); ++i) {
        CFieldItemName* item = GetName(i);
        if (item != nullptr && !item->IsDeleted() && item->m_FieldOrder == order) {
            if (index != nullptr) *index = i;
            return item;
        }
    }
    return nullptr;
}

void CFieldItemNameList::CopyTo(CFieldItemNameList& target, bool includeDeleted) const {
    CopyItemsTo(target, includeDeleted);
}

void CFieldItemNameList::CopyItemsTo(CFieldItemNameList& target, bool includeDeleted) const {
    // Without this, copying a list onto itself would delete its items before the loop could clone
    // them.
    if (&target == this) return;
    target.m_primaryDirection = m_primaryDirection;
    target.m_primaryField = m_primaryField;
    target.m_contextValue = m_contextValue;
    target.m_ownsItems = 1;
    target.DeleteAllItems();
    for (int32_t i = 1; i <= GetCount(); ++i) {
        const CFieldItemName* item = GetName(i);
        if (item == nullptr || (item->IsDeleted() && !includeDeleted)) continue;
        CItemToTrack* copy = item->Clone();
        // A result of 0 means the target did not take the clone, which then still belongs to this
        // loop.
        if (copy != nullptr && target.InsertItems(1, i, &copy) == 0) delete copy;
    }
}

// ---------------------------------------------------------------------------
// CFieldItemNameEditObj

CFieldItemNameEditObj::CFieldItemNameEditObj() = default;
CFieldItemNameEditObj::~CFieldItemNameEditObj() = default;

bool CFieldItemNameEditObj::WriteToBuffer(CAXReqBuffer& buffer) const {
    CFieldItemName::WriteToBuffer(buffer);
    buffer.WriteByte(m_inUse);
    buffer.WriteInt(m_value);
    return true;
}

bool CFieldItemNameEditObj::ReadFromBuffer(CAXReqBuffer& buffer) {
    CFieldItemName::ReadFromBuffer(buffer);
    m_inUse = buffer.ReadByte();
    m_value = buffer.ReadInt();
    return true;
}

// The inherited version passes the object on as a plain CFieldItemName; this one keeps the edit
// type and with it m_inUse and m_value.
CItemToTrack* CFieldItemNameEditObj::Clone() const {
    return CloneThroughBuffer(*this);
}

// ---------------------------------------------------------------------------
// CFieldItemNameEditObjList

CFieldItemNameEditObjList::CFieldItemNameEditObjList(int32_t listCode, int32_t contextValue)
    : CFieldItemNameList(listCode, contextValue) {}

CFieldItemNameEditObjList::~CFieldItemNameEditObjList() = default;

CItemToTrack* CFieldItemNameEditObjList::CreateItem() const {
    return new CFieldItemNameEditObj();
}

CItemToTrackList* CFieldItemNameEditObjList::CreateEmptyList() const {
    return new CFieldItemNameEditObjList(m_recordKind, m_contextValue);
}

bool CFieldItemNameEditObjList::WriteToBuffer(CAXReqBuffer& buffer) const {
    // The flag precedes the list form, so a plain list cannot read these bytes: everything would
    // be shifted by one.
    buffer.WriteByte(m_flag);
    return CFieldItemNameList::WriteToBuffer(buffer);
}

bool CFieldItemNameEditObjList::ReadFromBuffer(CAXReqBuffer& buffer) {
    m_flag = buffer.ReadByte();
    return CFieldItemNameList::ReadFromBuffer(buffer);
}

void CFieldItemNameEditObjList::CopyTo(CFieldItemNameList& target, bool includeDeleted) const {
    auto* editTarget = dynamic_cast<CFieldItemNameEditObjList*>(&target);
    // Leaves before anything is changed, so a plain target keeps its old items.
    if (editTarget == nullptr) return;
    editTarget->m_flag = m_flag;
    CopyItemsTo(*editTarget, includeDeleted);
}
