/*
 * Converts the admin protocol's records and record lists to wire bytes and back, and sorts and
 * filters log entries. A list is a count followed by its records; two templates do this for the
 * lists, while each record writes and reads its own fields. Nothing in the bytes names a field, so
 * the read order must equal the write order. Lists count from 1 and delete their records, except
 * the filtered log list, which borrows entries from a source list that must outlive it.
 */
#include "messages/admin/admin_records.h"

#include <memory>

#include "foundation/values/ax_utils.h"

namespace {

// Any nonzero byte counts as true. When the read fails, the flag keeps its old value.
bool ReadFlag(CAXReqBuffer& buffer, bool& flag) {
    uint8_t byte = 0;
    if (!buffer.ReadByte(byte)) return false;
    flag = byte != 0;
    return true;
}

// Smallest wire form of a record: the base (6 bytes).
constexpr uint32_t kMinRecordBytes = 6;

// On failure, the records added so far stay in the list, so a false result means a partly filled
// list.
template <class List, class Record, class AddFn>
bool ReadRecordList(CAXReqBuffer& buffer, List& list, AddFn add) {
    int32_t count = 0;
    // A count of -1 is treated as a failed read, not as an empty list; an empty list has count 0.
    if (!buffer.ReadInt(count) || count == -1) return false;
    // Checks the count before anything is allocated: 1000 records need at least 6000 bytes.
    if (!buffer.CountFits(count, kMinRecordBytes)) return false;
    for (int32_t i = 0; i < count; ++i) {
        auto record = std::make_unique<Record>();
        if (!record->ReadFromBuffer(buffer)) return false;
        if (!add(list, record.get())) return false;
        // Ownership passes to the list only once add has succeeded. Releasing earlier would leak a
        // refused record; not releasing would leave the list with a deleted one.
        record.release();
    }
    return true;
}

template <class List>
bool WriteRecordList(const List& list, CAXReqBuffer& buffer) {
    buffer.WriteInt(list.GetCount());
    // Positions run from 1 to the count, and every entry must be non-null.
    for (int32_t i = 1; i <= list.GetCount(); ++i) list.GetAt(i)->WriteToBuffer(buffer);
    return true;
}

}  // namespace

// ---------------------------------------------------------------- records

bool CAXDbProject::WriteToBuffer(CAXReqBuffer& buffer) const {
    // The base part goes first because ReadFromBuffer expects it first.
    CItemWithDBRecordId::WriteToBuffer(buffer);
    buffer.WriteString(m_description);
    buffer.WriteString(m_folder);
    buffer.WriteShort(m_listOrder);
    buffer.WriteByte(m_active ? 1 : 0);
    buffer.WriteByte(m_webUsers ? 1 : 0);
    buffer.WriteByte(m_nativeUsers ? 1 : 0);
    buffer.WriteByte(m_compactAlways ? 1 : 0);
    buffer.WriteByte(m_compactOnce ? 1 : 0);
    return true;
}

bool CAXDbProject::ReadFromBuffer(CAXReqBuffer& buffer) {
    // The chain stops at the first failed read, leaving earlier fields new and later ones old.
    return CItemWithDBRecordId::ReadFromBuffer(buffer) && buffer.ReadString(m_description) &&
           buffer.ReadString(m_folder) && buffer.ReadShort(m_listOrder) && ReadFlag(buffer, m_active) &&
           ReadFlag(buffer, m_webUsers) && ReadFlag(buffer, m_nativeUsers) &&
           ReadFlag(buffer, m_compactAlways) && ReadFlag(buffer, m_compactOnce);
}

void CAXDbProject::Reset() {
    CItemWithDBRecordId::Reset();
    m_description.Empty();
    m_folder.Empty();
    m_listOrder = 0;
    // A reset project is not all zeros: it is active and open to both kinds of users.
    m_active = m_webUsers = m_nativeUsers = true;
    m_compactAlways = m_compactOnce = false;
}

// Copies the record id too, so the copy stands for the same database row. A new field must be
// added here as well as in Reset, WriteToBuffer and ReadFromBuffer.
void CAXDbProject::CopyFrom(const CAXDbProject& other) {
    m_recordId = other.m_recordId;
    m_description = other.m_description;
    m_folder = other.m_folder;
    m_listOrder = other.m_listOrder;
    m_active = other.m_active;
    m_webUsers = other.m_webUsers;
    m_nativeUsers = other.m_nativeUsers;
    m_compactAlways = other.m_compactAlways;
    m_compactOnce = other.m_compactOnce;
}

bool CAXServerUser::WriteToBuffer(CAXReqBuffer& buffer) const {
    CItemWithDBRecordId::WriteToBuffer(buffer);
    buffer.WriteString(m_userName);
    buffer.WriteString(m_password);
    return true;
}

bool CAXServerUser::ReadFromBuffer(CAXReqBuffer& buffer) {
    return CItemWithDBRecordId::ReadFromBuffer(buffer) && buffer.ReadString(m_userName) &&
           buffer.ReadString(m_password);
}

void CAXServerUser::Reset() {
    CItemWithDBRecordId::Reset();
    m_userName.Empty();
    m_password.Empty();
}

bool CAXLogMessage::WriteToBuffer(CAXReqBuffer& buffer) const {
    CItemWithDBRecordId::WriteToBuffer(buffer);
    m_date.Write(buffer);
    buffer.WriteShort(m_level);
    buffer.WriteString(m_message);
    buffer.WriteInt(m_errorNumber);
    buffer.WriteString(m_database);
    buffer.WriteString(m_userName);
    return true;
}

bool CAXLogMessage::ReadFromBuffer(CAXReqBuffer& buffer) {
    return CItemWithDBRecordId::ReadFromBuffer(buffer) && m_date.Read(buffer) && buffer.ReadShort(m_level) &&
           buffer.ReadString(m_message) && buffer.ReadInt(m_errorNumber) && buffer.ReadString(m_database) &&
           buffer.ReadString(m_userName);
}

void CAXLogMessage::Reset() {
    CItemWithDBRecordId::Reset();
    m_date.Clear();
    m_level = 0;
    m_message.Empty();
    m_errorNumber = 0;
    m_database.Empty();
    m_userName.Empty();
}

// ---------------------------------------------------------------- lists

CAXDbProjectList::~CAXDbProjectList() {
    DeleteAll();
}

void CAXDbProjectList::DeleteAll() {
    for (int32_t i = GetCount(); i >= 1; --i) delete GetAt(i);
    // The arguments are the count and the first position. Without this step the list would keep
    // pointers to deleted records.
    RemoveItems(GetCount(), 1);
}

// Searches from the end for the last entry whose order is not greater, so equal orders keep their
// order of arrival. With orders 1, 3, 3, 5 a new 3 goes to position 4. The list owns the project
// only if the result is true.
bool CAXDbProjectList::InsertByListOrder(CAXDbProject* project) {
    if (project == nullptr) return false;
    int32_t index = GetCount();
    while (index >= 1 && GetAt(index)->m_listOrder > project->m_listOrder) --index;
    CAXDbProject* pointer = project;
    return InsertItems(1, index + 1, &pointer) != 0;
}

bool CAXDbProjectList::WriteToBuffer(CAXReqBuffer& buffer) const {
    return WriteRecordList(*this, buffer);
}

bool CAXDbProjectList::ReadFromBuffer(CAXReqBuffer& buffer) {
    DeleteAll();
    return ReadRecordList<CAXDbProjectList, CAXDbProject>(
        buffer, *this, [](CAXDbProjectList& list, CAXDbProject* p) { return list.InsertByListOrder(p); });
}

CAXServerUserList::~CAXServerUserList() {
    DeleteAll();
}

void CAXServerUserList::DeleteAll() {
    for (int32_t i = GetCount(); i >= 1; --i) delete GetAt(i);
    RemoveItems(GetCount(), 1);
}

bool CAXServerUserList::WriteToBuffer(CAXReqBuffer& buffer) const {
    return WriteRecordList(*this, buffer);
}

bool CAXServerUserList::ReadFromBuffer(CAXReqBuffer& buffer) {
    DeleteAll();
    return ReadRecordList<CAXServerUserList, CAXServerUser>(
        buffer, *this, [](CAXServerUserList& list, CAXServerUser* u) { return list.Add(u); });
}

CAXLogMessageList::~CAXLogMessageList() {
    EmptyListAndDeleteContents();
}

void CAXLogMessageList::EmptyListAndDeleteContents() {
    // Borrowed entries are only taken out of the list; their owner deletes them.
    if (m_ownsItems) {
        for (int32_t i = GetCount(); i >= 1; --i) delete GetAt(i);
    }
    RemoveItems(GetCount(), 1);
}

bool CAXLogMessageList::WriteToBuffer(CAXReqBuffer& buffer) const {
    return WriteRecordList(*this, buffer);
}

bool CAXLogMessageList::ReadFromBuffer(CAXReqBuffer& buffer) {
    EmptyListAndDeleteContents();
    return ReadRecordList<CAXLogMessageList, CAXLogMessage>(
        buffer, *this, [](CAXLogMessageList& list, CAXLogMessage* m) { return list.Add(m); });
}

int32_t CAXLogMessageFilteredList::CompareItems(const void* a, const void* b) const {
    const auto* x = static_cast<const CAXLogMessage*>(a);
    const auto* y = static_cast<const CAXLogMessage*>(b);
    int32_t result = 0;
    switch (m_sortColumn) {
        case 1: result = CompareDateTimes(&x->m_date, &y->m_date, true); break;
        case 2: result = CompareInts(x->m_level, y->m_level); break;
        case 3: result = CompareInts(x->m_errorNumber, y->m_errorNumber); break;
        case 4: result = CompareTextIgnoreCase(x->m_message.GetCString(), y->m_message.GetCString()); break;
        case 5: result = CompareTextIgnoreCase(x->m_database.GetCString(), y->m_database.GetCString()); break;
        case 6: result = CompareTextIgnoreCase(x->m_userName.GetCString(), y->m_userName.GetCString()); break;
        default: break;
    }
    // Entries equal in the chosen column are ordered by record id, which also decides when the
    // column is unknown.
    if (result == 0) result = x->m_recordId > y->m_recordId ? 1 : -1;
    // Reduces the result to 1 or -1 before the sign is turned, since negating the smallest int
    // would overflow. Descending order is thus the exact mirror of ascending.
    if (result > 0) result = 1;
    if (result < 0) result = -1;
    return m_ascending ? result : -result;
}

// A lower number is more severe. With 3 chosen, the "and more severe" mode passes 1, 2 and 3.
bool PassesLogLevelFilter(int32_t level, int32_t chosen, int32_t mode) {
    return level == chosen || (mode == kLogFilterAndMoreSevere && level < chosen) ||
           (mode == kLogFilterAndLessSevere && level > chosen);
}

void CAXLogMessageFilteredList::Fill(const CAXLogMessageList& source, int32_t level, int32_t mode) {
    // Must come before the emptying, which would otherwise delete entries that belong to the
    // previous source.
    m_ownsItems = false;
    EmptyListAndDeleteContents();
    for (int32_t i = 1; i <= source.GetCount(); ++i) {
        CAXLogMessage* entry = source.GetAt(i);
        if (entry != nullptr && PassesLogLevelFilter(entry->m_level, level, mode)) Add(entry);
    }
    // With column 0 the entries stay in source order.
    if (m_sortColumn != 0) Sort();
}

void CAXLogMessageFilteredList::SetSortOrder(int32_t column, bool ascending) {
    if (column == m_sortColumn) {
        if (ascending == m_ascending) return;
        m_ascending = ascending;
        int32_t n = GetCount();
        // Reversing replaces a new sort because the two directions mirror each other. With five
        // entries, 1 and 5, then 2 and 4 change places, and 3 stays.
        for (int32_t i = 1; i <= n / 2; ++i) SwapItems(i, n + 1 - i);
        return;
    }
    m_sortColumn = column;
    m_ascending = ascending;
    // Switching to column 0 keeps the current order; only another Fill brings the source order
    // back.
    if (column != 0) Sort();
}
