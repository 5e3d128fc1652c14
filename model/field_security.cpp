/*
 * Keeps field access levels as a sparse list: a missing entry stands for read/write, so the setter
 * stores nothing but restrictions. Lookups and changes share one backward search, whose result 0
 * can mean "none" because positions start at 1. The list holds bare pointers to entries this class
 * owns, so taking an entry out also means deleting it. Reading from a buffer bypasses the setter
 * and can therefore bring in duplicates, empty slots and explicit level 0 entries.
 */
#include "model/field_security.h"

#include "foundation/values/ax_req_buffer.h"
#include "model/list_items.h"

namespace {

// An empty slot is its presence byte alone.
constexpr uint32_t kMinEntryBytes = 1;

}  // namespace

// ---------------------------------------------------------------------------
// CFieldSecurity

CFieldSecurity::~CFieldSecurity() = default;

void CFieldSecurity::WriteToBuffer(CAXReqBuffer& buffer) const {
    buffer.WriteInt(m_fieldId);
    buffer.WriteShort(m_context);
    buffer.WriteShort(m_level);
}

void CFieldSecurity::ReadFromBuffer(CAXReqBuffer& buffer) {
    m_fieldId = buffer.ReadInt();
    m_context = buffer.ReadShort();
    m_level = buffer.ReadShort();
}

// ---------------------------------------------------------------------------
// CFieldSecurityList

CFieldSecurityList::CFieldSecurityList() = default;

// The entries are allocated one by one and m_list holds just their pointers, so they are deleted
// while the list still exists.
CFieldSecurityList::~CFieldSecurityList() {
    DeleteAll();
}

int32_t CFieldSecurityList::GetCount() const {
    return m_list ? m_list->GetCount() : 0;
}

CFieldSecurity* CFieldSecurityList::GetAt(int32_t index) const {
    return m_list ? static_cast<CFieldSecurity*>(m_list->GetItemPtrAt(index)) : nullptr;
}

void CFieldSecurityList::DeleteAll() {
    if (m_list) RemoveAllItems<CFieldSecurity>(*m_list, true);
}

int32_t CFieldSecurityList::FindLast(int32_t fieldId, int16_t context) const {
    // Starting at the end lets an entry appended later, for instance by ReadFromBuffer, win over
    // an earlier one with the same field and context.
    for (int32_t i = GetCount(); i >= 1; --i) {
        const CFieldSecurity* entry = GetAt(i);
        if (entry != nullptr && entry->m_fieldId == fieldId && entry->m_context == context) return i;
    }
    return 0;
}

int16_t CFieldSecurityList::GetFieldSecurity(int32_t fieldId, int16_t context) const {
    const int32_t index = FindLast(fieldId, context);
    return index == 0 ? kFieldReadWrite : GetAt(index)->m_level;
}

bool CFieldSecurityList::IsFieldHiddenWhenAdding(int32_t fieldId) const {
    return GetFieldSecurity(fieldId, kFieldSecurityAdd) == kFieldHidden;
}

bool CFieldSecurityList::IsFieldHidden(int32_t fieldId) const {
    return GetFieldSecurity(fieldId, kFieldSecurityEdit) == kFieldHidden;
}

void CFieldSecurityList::SetFieldSecurity(int32_t fieldId, int16_t context, int16_t level) {
    const int32_t index = FindLast(fieldId, context);
    if (index != 0) {
        CFieldSecurity* entry = GetAt(index);
        if (level != kFieldReadWrite) {
            entry->m_level = level;
        } else {
            // The pointer leaves the list before the entry is deleted, so the list never refers to
            // freed memory.
            m_list->RemoveItems(1, index);
            delete entry;
        }
        return;
    }
    if (level == kFieldReadWrite) return;
    if (!m_list) m_list = std::make_unique<LList>();
    auto* entry = new CFieldSecurity(fieldId, context, level);
    if (!m_list->AppendIfNotNull(entry)) delete entry;
}

bool CFieldSecurityList::WriteToBuffer(CAXReqBuffer& buffer) const {
    buffer.WriteInt(GetCount());
    for (int32_t i = 1; i <= GetCount(); ++i) {
        const CFieldSecurity* entry = GetAt(i);
        buffer.WriteByte(entry != nullptr ? 1 : 0);
        if (entry != nullptr) entry->WriteToBuffer(buffer);
    }
    return true;
}

bool CFieldSecurityList::ReadFromBuffer(CAXReqBuffer& buffer) {
    const int32_t count = buffer.ReadInt();
    // Returning before the list is created keeps a missing list missing after a round trip.
    if (count == 0) return true;
    // Checked before the reservation, so a damaged count cannot ask for a huge allocation. One
    // byte is the lower bound; a filled slot takes 1 + 4 + 2 + 2 = 9.
    if (!buffer.CountFits(count, kMinEntryBytes)) return false;
    if (!m_list) m_list = std::make_unique<LList>();
    m_list->ReserveItems(static_cast<uint32_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        CFieldSecurity* entry = nullptr;
        if (buffer.ReadByte() == 1) {
            entry = new CFieldSecurity();
            entry->ReadFromBuffer(buffer);
        }
        // An empty slot is appended as a null pointer too, so positions match the sender's. On
        // failure the entries appended so far stay.
        if (m_list->AppendItem(&entry) == 0) {
            delete entry;
            return false;
        }
    }
    return true;
}
