/*
 * Writes list window settings and their columns to a request buffer and reads them back, and edits
 * the column lists. The buffer carries no field tags, so each read must take the values in exactly
 * the order and sizes of the matching write. A column list holds raw pointers and owns the
 * objects: new columns stay in a unique_ptr until the list has taken them, and removal deletes
 * them.
 */
#include "model/column_attributes.h"

#include <memory>

#include "foundation/values/ax_req_buffer.h"

namespace {

// Bytes of one column on the wire, 6; must change together with CColumnAttribute::WriteToBuffer,
// since the count check relies on it.
constexpr uint32_t kColumnBytes = 4 + 2;

}  // namespace

// ---------------------------------------------------------------------------
// CColumnAttribute

CColumnAttribute::~CColumnAttribute() = default;

bool CColumnAttribute::WriteToBuffer(CAXReqBuffer& buffer) const {
    buffer.WriteInt(m_column);
    buffer.WriteShort(m_width);
    return true;
}

bool CColumnAttribute::ReadFromBuffer(CAXReqBuffer& buffer) {
    m_column = buffer.ReadInt();
    m_width = buffer.ReadShort();
    return true;
}

CColumnAttribute* CColumnAttribute::Clone() const {
    auto* copy = new CColumnAttribute();
    CAXReqBuffer buffer;
    WriteToBuffer(buffer);
    // Moves back to the first byte after the header, where the written values start; reading from
    // the end position would not find them.
    buffer.SetPosition(CAXReqBuffer::kHeaderSize);
    copy->ReadFromBuffer(buffer);
    return copy;
}

// ---------------------------------------------------------------------------
// CColumnAttributeList

CColumnAttributeList::~CColumnAttributeList() {
    DeleteAllItems();
}

bool CColumnAttributeList::AddColumn(int32_t column, int16_t width) {
    return InsertColumn(kEndIndex, column, width);
}

bool CColumnAttributeList::InsertColumn(int32_t position, int32_t column, int16_t width) {
    auto attribute = std::make_unique<CColumnAttribute>(column, width);
    const CColumnAttribute* pointer = attribute.get();
    // The list stores the pointer itself, hence its address is passed. On failure the unique_ptr
    // still deletes the column.
    if (InsertItems(1, position, &pointer) == 0) return false;
    attribute.release();
    return true;
}

void CColumnAttributeList::DeleteItemAt(int32_t index) {
    CColumnAttribute* column = GetColumn(index);
    if (column == nullptr) return;
    // The slot goes first, so the list never holds a pointer to a deleted column.
    RemoveItems(1, index);
    delete column;
}

void CColumnAttributeList::DeleteAllItems() {
    // Deleting the objects leaves the slots in place, so GetCount is still the full number for the
    // removal below.
    for (int32_t i = GetCount(); i >= 1; --i) delete GetColumn(i);
    RemoveItems(static_cast<uint32_t>(GetCount()), 1);
}

bool CColumnAttributeList::WriteToBuffer(CAXReqBuffer& buffer) const {
    buffer.WriteInt(GetCount());
    for (int32_t i = 1; i <= GetCount(); ++i) {
        if (const CColumnAttribute* column = GetColumn(i)) column->WriteToBuffer(buffer);
    }
    return true;
}

bool CColumnAttributeList::ReadFromBuffer(CAXReqBuffer& buffer) {
    DeleteAllItems();
    const int32_t count = buffer.ReadInt();
    // Checked before anything is allocated: a count of 3 needs 18 more bytes.
    if (!buffer.CountFits(count, kColumnBytes)) return false;
    for (int32_t i = 0; i < count; ++i) {
        auto column = std::make_unique<CColumnAttribute>();
        column->ReadFromBuffer(buffer);
        if (!AppendIfNotNull(column.get())) return false;
        column.release();
    }
    return true;
}

void CColumnAttributeList::FillDefaults(const int16_t* table, int32_t count) {
    DeleteAllItems();
    if (table == nullptr) return;
    for (int32_t i = 0; i < count; ++i) {
        // Pairs lie flat in the table: {2, 150, 0, 80, 4, 60} with count 3 adds columns 2 and 4.
        const int16_t column = table[2 * i];
        if (column != 0) AddColumn(column, table[2 * i + 1]);
    }
}

// ---------------------------------------------------------------------------
// CListWindowAttribute

CListWindowAttribute::~CListWindowAttribute() = default;

bool CListWindowAttribute::WriteToBuffer(CAXReqBuffer& buffer) const {
    buffer.WriteInt(m_filter);
    buffer.WriteInt(m_primarySort);
    buffer.WriteInt(m_secondarySort);
    buffer.WriteShort(m_sortDirection);
    buffer.WriteInt(m_listSetting);
    m_ids.WriteToBuffer(buffer);
    m_columns.WriteToBuffer(buffer);
    return true;
}

bool CListWindowAttribute::ReadFromBuffer(CAXReqBuffer& buffer) {
    m_filter = buffer.ReadInt();
    m_primarySort = buffer.ReadInt();
    m_secondarySort = buffer.ReadInt();
    m_sortDirection = buffer.ReadShort();
    m_listSetting = buffer.ReadInt();
    const bool ids = m_ids.ReadFromBuffer(buffer);
    // Read even when the ids were refused; a short-circuit would leave the old columns in place.
    const bool columns = m_columns.ReadFromBuffer(buffer);
    return ids && columns;
}

void CListWindowAttribute::SortByColumn(int32_t column) {
    // From the defaults, clicking 1, 4, 4 gives 1 descending, 4 ascending, 4 descending.
    if (column == m_primarySort) {
        m_sortDirection = m_sortDirection == kAscending ? kDescending : kAscending;
    } else {
        m_primarySort = column;
        m_sortDirection = kAscending;
    }
}
