/*
 * Keeps pairs of record id and value as heap entries that the list frees itself, finding an id by
 * scanning positions from 1.
 */
#include "model/value_by_record_id.h"

CValueByRecordIdList::~CValueByRecordIdList() {
    for (int32_t i = 1; i <= GetCount(); ++i) delete GetEntry(i);
}

void CValueByRecordIdList::SetValue(int32_t recordId, int32_t value) {
    for (int32_t i = 1; i <= GetCount(); ++i) {
        CValueByRecordId* entry = GetEntry(i);
        if (entry != nullptr && entry->m_recordId == recordId) {
            entry->m_value = value;
            return;
        }
    }
    auto* entry = new CValueByRecordId(recordId, value);
    // A result of 0 means the list did not take the entry, so it is freed here.
    if (InsertItems(1, 1, &entry) == 0) delete entry;
}

void CValueByRecordIdList::DeleteValue(int32_t recordId) {
    // Going from the end, a removal does not move entries still to be visited.
    for (int32_t i = GetCount(); i >= 1; --i) {
        CValueByRecordId* entry = GetEntry(i);
        if (entry == nullptr || entry->m_recordId != recordId) continue;
        RemoveItems(1, i);
        delete entry;
    }
}

int32_t CValueByRecordIdList::GetValueAt(int32_t index) const {
    const CValueByRecordId* entry = GetEntry(index);
    return entry != nullptr ? entry->m_value : 0;
}
