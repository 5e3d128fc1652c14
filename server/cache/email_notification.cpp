/*
 * Builds an ordered, duplicate-free list of owned notifications on top of USortedList. Add,
 * AddRecipients and ExtractTemplate all go through AddUnique, whose search and insertion rely on
 * the order of CompareItems, so the compared fields of a listed entry must not change. Indexes
 * start at 1, which leaves 0 free to mean none.
 */
#include "server/cache/email_notification.h"

namespace {

// Negative ids sort last: -1 becomes 4294967295 and so compares above 1.
int32_t CompareUnsigned(int32_t a, int32_t b) {
    const auto ua = static_cast<uint32_t>(a);
    const auto ub = static_cast<uint32_t>(b);
    return ua < ub ? -1 : (ua > ub ? 1 : 0);
}

}  // namespace

CEmailNotificationList::~CEmailNotificationList() {
    DeleteAllEntries();
}

void CEmailNotificationList::DeleteAllEntries() {
    for (int32_t i = GetCount(); i >= 1; --i) delete GetEntry(i);
    // Until this call the slots hold pointers to deleted entries; it takes a count, then the first
    // index.
    RemoveItems(static_cast<uint32_t>(GetCount()), 1);
}

int32_t CEmailNotificationList::CompareItems(const void* a, const void* b) const {
    const auto* left = static_cast<const CEmailNotification*>(a);
    const auto* right = static_cast<const CEmailNotification*>(b);
    if (left == nullptr || right == nullptr) return left == right ? 0 : (left == nullptr ? -1 : 1);
    if (int32_t c = CompareUnsigned(left->m_template, right->m_template)) return c;
    if (int32_t c = CompareUnsigned(left->m_recipient, right->m_recipient)) return c;
    return CompareUnsigned(left->m_value, right->m_value);
}

int32_t CEmailNotificationList::AddUnique(CEmailNotification* entry) {
    if (entry == nullptr) return 0;
    if (const int32_t present = FindEqual(entry); present != 0) {
        // The caller's pointer is dead from here on; the returned index leads to the listed entry.
        delete entry;
        return present;
    }
    const int32_t index = InsertSorted(entry);
    if (index == 0) delete entry;
    return index;
}

int32_t CEmailNotificationList::Add(int32_t recipient, int32_t templateId, int32_t value) {
    return AddUnique(new CEmailNotification(recipient, templateId, value));
}

void CEmailNotificationList::AddRecipients(const CAdvDynamicArray& userIds, int32_t templateId) {
    for (int32_t i = 1; i <= userIds.GetCount(); ++i) Add(userIds.GetValueAt(i), templateId);
}

void CEmailNotificationList::GetTemplateIds(CAdvDynamicArray& out) const {
    for (int32_t i = 1; i <= GetCount(); ++i) {
        const CEmailNotification* entry = GetEntry(i);
        if (entry != nullptr && out.IndexOfValue(entry->m_template) == 0) out.AppendValue(entry->m_template);
    }
}

int32_t CEmailNotificationList::ExtractTemplate(CEmailNotificationList& out, int32_t templateId) {
    // Counting down keeps the indexes still to visit valid, since a removal shifts only later
    // entries.
    for (int32_t i = GetCount(); i >= 1; --i) {
        CEmailNotification* entry = GetEntry(i);
        if (entry == nullptr || entry->m_template != templateId) continue;
        // Unlinked before the handover, because AddUnique deletes the entry when out already holds
        // an equal one.
        RemoveItems(1, i);
        out.AddUnique(entry);
    }
    return out.GetCount();
}
