/*
 * Builds a sorted selection from a fetched log and hands it out by 1-based index. Fill collects
 * pointers to the matching entries and SetSort changes the order; both lead to Sort, which orders
 * by Compare, except that a mere change of direction reverses the list in place. The source log
 * must stay alive while its entries are used through this list.
 */
#include "directory/adminutility/ds_log_filter.h"

#include <algorithm>

#include "foundation/values/ax_string.h"
#include "foundation/values/ax_utils.h"
#include "messages/admin/admin_records.h"
#include "messages/directory/ds_records.h"

namespace {

// Character by character ignoring case; a missing (empty) text sorts first.
int32_t CompareFilterTexts(const CAXString& a, const CAXString& b) {
    // With at least one text empty the two flags are subtracted: an empty a against "x" gives 0 -
    // 1 = -1, and two empty texts give 0.
    if (a.IsEmpty() || b.IsEmpty()) return CompareSign(static_cast<int64_t>(!a.IsEmpty()) - !b.IsEmpty());
    return CompareSign(CompareTextNoCase(a.GetCString(), b.GetCString()));
}

}  // namespace

void CDSLogMessageFilteredList::SetSort(int32_t field, bool ascending) {
    if (field == m_field) {
        // Reversing agrees with a new sort because Compare negates its whole result, the record id
        // tie-break included.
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
        // The admin programs' one level filter (its modes are this list's modifiers).
        if (PassesLogLevelFilter(entry->m_kind, kind, modifier)) m_items.push_back(entry);
    }
    Sort();
}

int32_t CDSLogMessageFilteredList::Compare(const CDSLogMessage& a, const CDSLogMessage& b) const {
    int32_t result = 0;
    switch (m_field) {
        case kSortDate: result = a.m_date.Compare(b.m_date, true); break;
        case kSortKind: result = CompareSign(a.m_kind - b.m_kind); break;
        // The difference is taken in 64 bits, as 2000000000 minus -2000000000 would not fit in 32.
        case kSortErrorNumber: result = CompareSign(static_cast<int64_t>(a.m_errorNumber) - b.m_errorNumber); break;
        case kSortMessage: result = CompareFilterTexts(a.m_message, b.m_message); break;
        case kSortUser: result = CompareFilterTexts(a.m_userName, b.m_userName); break;
        default: break;
    }
    // Equal fields, and kSortNone, fall back to the record id, so entries with different ids do
    // not tie.
    if (result == 0) result = CompareSign(static_cast<int64_t>(a.m_recordId) - b.m_recordId);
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
