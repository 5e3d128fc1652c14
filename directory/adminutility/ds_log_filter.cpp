#include "directory/adminutility/ds_log_filter.h"

#include <algorithm>

#include "foundation/values/ax_string.h"
#include "messages/directory/ds_records.h"

namespace {

int32_t Sign(int64_t value) {
    return value < 0 ? -1 : value > 0 ? 1 : 0;
}

// Character by character ignoring case; a missing (empty) text sorts first.
int32_t CompareTexts(const CAXString& a, const CAXString& b) {
    if (a.IsEmpty() || b.IsEmpty()) return Sign(static_cast<int64_t>(!a.IsEmpty()) - !b.IsEmpty());
    return Sign(CompareTextNoCase(a.GetCString(), b.GetCString()));
}

}  // namespace

void CDSLogMessageFilteredList::SetSort(int32_t field, bool ascending) {
    if (field == m_field) {
        if (ascending != m_ascending) std::reverse(m_items.begin(), m_items.end());
        m_ascending = ascending;
        return;
    }
    m_field = field;
    m_ascending = ascending;
    Sort();
}

void CDSLogMessageFilteredList::Fill(const CDSLogMessageList& source, int32_t kind, int32_t modifier) {
    m_items.clear();
    for (int32_t i = 1; i <= source.GetCount(); ++i) {
        const CDSLogMessage* entry = source.GetAt(i);
        const int32_t k = entry->m_kind;
        if (k == kind || (modifier == kMoreSevere && k < kind) || (modifier == kLessSevere && k > kind))
            m_items.push_back(entry);
    }
    Sort();
}

int32_t CDSLogMessageFilteredList::Compare(const CDSLogMessage& a, const CDSLogMessage& b) const {
    int32_t result = 0;
    switch (m_field) {
        case kSortDate: result = a.m_date.Compare(b.m_date, true); break;
        case kSortKind: result = Sign(a.m_kind - b.m_kind); break;
        case kSortErrorNumber: result = Sign(static_cast<int64_t>(a.m_errorNumber) - b.m_errorNumber); break;
        case kSortMessage: result = CompareTexts(a.m_message, b.m_message); break;
        case kSortUser: result = CompareTexts(a.m_userName, b.m_userName); break;
        default: break;
    }
    if (result == 0) result = Sign(static_cast<int64_t>(a.m_recordId) - b.m_recordId);
    return m_ascending ? result : -result;
}

const CDSLogMessage* CDSLogMessageFilteredList::GetAt(int32_t index) const {
    if (index < 1 || index > GetCount()) return nullptr;
    return m_items[static_cast<size_t>(index - 1)];
}

void CDSLogMessageFilteredList::Sort() {
    std::stable_sort(m_items.begin(), m_items.end(),
                     [this](const CDSLogMessage* a, const CDSLogMessage* b) { return Compare(*a, *b) < 0; });
}
