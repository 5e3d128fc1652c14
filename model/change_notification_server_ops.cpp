// Plain appends with which the server's cache operations collect their
// change notifications before sending them out.
#include <memory>

#include "model/change_notification.h"

// The new entry is released only once the list has accepted it, so a refused one is deleted. The
// index is not touched.
bool CChangeNotificationList::Add(int32_t recordId, int32_t recordKind, int16_t changeType) {
    auto entry = std::make_unique<CChangeNotification>(recordId, recordKind, changeType);
    if (!AppendIfNotNull(entry.get())) return false;
    entry.release();
    return true;
}

bool CChangeNotificationList::AddCopies(const CChangeNotificationList& other) {
    // Appending a list to itself would push the loop's end ahead with each entry.
    if (&other == this) return false;
    bool all = true;
    for (int32_t i = 1; i <= other.GetCount(); ++i) {
        const CChangeNotification* entry = other.GetItem(i);
        if (entry != nullptr) all &= Add(entry->m_recordId, entry->m_recordKind, entry->m_changeType);
    }
    return all;
}

bool CChangeNotificationList::AddAll(const CAdvDynamicArray& triples) {
    bool all = true;
    // With seven values i takes 1 and 4; at 7 the test 9 <= 7 fails. A refused entry does not stop
    // the later ones.
    for (int32_t i = 1; i + 2 <= triples.GetCount(); i += 3)
        all &= Add(triples.GetValueAt(i), triples.GetValueAt(i + 1),
                   static_cast<int16_t>(triples.GetValueAt(i + 2)));
    return all;
}
