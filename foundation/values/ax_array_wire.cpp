// Wire form of CAdvDynamicArray: i32 item size, i32 count, then the items.
#include "foundation/values/ax_array.h"

#include <cstring>

#include "foundation/values/ax_req_buffer.h"

CAdvDynamicArray::CAdvDynamicArray(CAXReqBuffer& buffer) : CAdvDynamicArray(0u) {
    if (buffer.GetRemaining() > 0) ReadFromBuffer(buffer);
}

void CAdvDynamicArray::WriteToBuffer(CAXReqBuffer& buffer) const {
    buffer.WriteInt(static_cast<int32_t>(m_itemSize));
    buffer.WriteInt(static_cast<int32_t>(m_count));
    if (m_itemSize == 0 || m_count == 0) return;
    // Items lie in memory in the wire's own byte order (little-endian).
    buffer.WriteBytes(m_storage, m_usedBytes);
}

bool CAdvDynamicArray::ReadFromBuffer(CAXReqBuffer& buffer) {
    int32_t itemSize = 0;
    int32_t count = 0;
    if (!buffer.ReadInt(itemSize) || !buffer.ReadInt(count)) return false;
    // Only 2- and 4-byte ids exist; an empty array of no item size is what an
    // array made from an empty buffer writes.
    if (itemSize != 2 && itemSize != 4 && !(itemSize == 0 && count == 0)) return false;
    if (!buffer.CountFits(count, static_cast<uint32_t>(itemSize))) return false;
    const uint32_t bytes = static_cast<uint32_t>(itemSize) * static_cast<uint32_t>(count);
    if (IsLocked()) return false;
    const uint32_t oldCount = m_count;
    if (oldCount > 0) {
        m_count = 0;
        m_usedBytes = 0;
        NotifyCursorsRemoved(oldCount, 1);
    }
    m_itemSize = static_cast<uint32_t>(itemSize);
    // A shared comparator follows the item size (the 32-bit one would read
    // past 2-byte items); an owned one stays.
    if (!m_ownsComparator) m_comparator = DefaultComparator(m_itemSize);
    ResizeStorage(bytes);
    if (bytes > 0 && !buffer.ReadBytes(m_storage, bytes)) {
        ResizeStorage(0);
        return false;
    }
    m_count = static_cast<uint32_t>(count);
    m_usedBytes = bytes;
    m_sorted = false;
    if (m_count > 0) NotifyCursorsInserted(m_count, 1);
    return true;
}
