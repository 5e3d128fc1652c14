/*
 * Resets, copies and serialises two sort fields with their orders. Reading and writing must go
 * through the four members in the same order and widths, because cloning passes through that form
 * too.
 */
#include "model/report_sorting.h"

#include "foundation/values/ax_req_buffer.h"
#include "foundation/values/ax_string.h"
#include "model/record_base.h"

CReportSorting::~CReportSorting() = default;

void CReportSorting::Reset() {
    m_primaryField = 0;
    m_secondaryField = 0;
    m_primaryOrder = kSortAscending;
    m_secondaryOrder = kSortAscending;
}

CReportSorting* CReportSorting::Clone() const {
    return CloneThroughBuffer(*this);
}

bool CReportSorting::ReadFromBuffer(CAXReqBuffer& buffer) {
    bool ok = buffer.ReadInt(m_primaryField);
    // The read stands before the && so that it runs even after an earlier one failed.
    ok = buffer.ReadInt(m_secondaryField) && ok;
    ok = buffer.ReadShort(m_primaryOrder) && ok;
    return buffer.ReadShort(m_secondaryOrder) && ok;
}

bool CReportSorting::WriteToBuffer(CAXReqBuffer& buffer) const {
    buffer.WriteInt(m_primaryField);
    buffer.WriteInt(m_secondaryField);
    buffer.WriteShort(m_primaryOrder);
    buffer.WriteShort(m_secondaryOrder);
    return true;
}

int32_t CReportSorting::SetFieldFromText(int32_t, const CAXString& text) {
    return text.GetAt(0) == 0 ? 3 : 0;
}
