#include "model/history.h"

#include "foundation/values/ax_req_buffer.h"
#include "model/nv_lookup.h"

CDefectHistoryEvent::CDefectHistoryEvent() = default;
CDefectHistoryEvent::~CDefectHistoryEvent() = default;

bool CDefectHistoryEvent::WriteToBuffer(CAXReqBuffer& buffer) const {
    CItemWithDBRecordId::WriteToBuffer(buffer);
    buffer.WriteInt(m_userId).WriteDateTime(m_date).WriteString(m_text);
    return true;
}

bool CDefectHistoryEvent::ReadFromBuffer(CAXReqBuffer& buffer) {
    bool ok = CItemWithDBRecordId::ReadFromBuffer(buffer);
    ok &= buffer.ReadInt(m_userId);
    ok &= buffer.ReadDateTime(m_date);
    ok &= buffer.ReadString(m_text);
    return ok;
}

CDefectHistoryEvent* CDefectHistoryEvent::Clone() const {
    return CloneThroughBuffer(*this);
}

CDefectHistoryList::~CDefectHistoryList() = default;

CDefectHistoryEvent* CDefectHistoryList::GetEntry(int32_t index) const {
    return static_cast<CDefectHistoryEvent*>(GetItemPtrAt(index));
}

void CDefectHistoryList::DeleteAll() {
    for (int32_t i = GetCount(); i >= 1; --i) delete GetEntry(i);
    if (GetCount() > 0) RemoveItems(GetCount(), 1);
}

int32_t CDefectHistoryList::CompareItems(const void* a, const void* b) const {
    const auto* first = static_cast<const CDefectHistoryEvent*>(a);
    const auto* second = static_cast<const CDefectHistoryEvent*>(b);
    int32_t result = 0;
    switch (m_sortColumn) {
        case kSortByDate: result = first->m_date.Compare(second->m_date, true); break;
        case kSortByUser:
            if (m_lookup != nullptr) {
                CAXString nameA;
                CAXString nameB;
                m_lookup->FormatUserName(nameA, first->m_userId);
                m_lookup->FormatUserName(nameB, second->m_userId);
                result = CompareTextNoCase(nameA.GetCString(), nameB.GetCString());
            }
            break;
        case kSortByText:
            result = CompareTextNoCase(first->m_text.GetCString(), second->m_text.GetCString());
            break;
        default: break;
    }
    result = result < 0 ? -1 : (result > 0 ? 1 : 0);
    return m_sortDirection == 2 ? -result : result;
}
