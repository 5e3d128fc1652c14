/*
 * Moves projects, server users and log messages between three forms: objects in memory, a request
 * buffer, and rows of the tables AXDBS, SERVUSER and MSGLOG. The record lists own their objects
 * unless told otherwise, and rebuild themselves from a buffer through one shared template. The
 * table classes work on the table's current row, so a walk or seek has to position the table
 * before a read or password check means anything. User passwords take a special path: they are
 * stored as hashes, an older scrambled form is still read, and a marker goes out in place of the
 * stored text.
 */
#include "server/db/serverdb/server_tables.h"

#include <memory>
#include <string>

#include "foundation/values/ax_utils.h"
#include "model/person.h"
#include "server/db/serverdb/admin_password.h"
#include "server/db/tables/table_support.h"

namespace {

// The column names here must match the strings that InitFieldsAndTags binds. ListOrder is five
// characters wide, enough for 32767, the largest int16_t that the record can hold.
const FIELD4INFO kProjectFields[] = {
    AX_RECORD_ID_FIELD,           {"DbDesc", 'C', 32, 0, 0},
    {"DbPath", 'C', 255, 0, 0},   {"ListOrder", 'N', 5, 0, 0},
    {"Active", 'L', 1, 0, 0},     {"WebUser", 'L', 1, 0, 0},
    {"NativeUser", 'L', 1, 0, 0}, {"CompAlw", 'L', 1, 0, 0},
    {"CompOnce", 'L', 1, 0, 0},   AX_FIELDS_END,
};
const TAG4INFO kProjectTags[] = {
    AX_RECORD_ID_TAG,
    {"tDbDesc", "DbDesc", nullptr, kTagUnique, 0},
    {"tListOrder", "ListOrder", nullptr, kTagUnique, 0},
    AX_TAGS_END,
};
// UserName holds scrambled text and Password holds a hash or the older scrambled form, so both are
// wider than a readable name would need.
const FIELD4INFO kUserFields[] = {
    AX_RECORD_ID_FIELD,
    {"UserName", 'C', 89, 0, 0},
    {"Password", 'C', 89, 0, 0},
    AX_FIELDS_END,
};
// The tag orders rows by the scrambled name, not the readable one. That is why name lookups below
// walk the rows and unscramble each name instead of seeking.
const TAG4INFO kUserTags[] = {
    AX_RECORD_ID_TAG,
    {"tUserName", "UserName", nullptr, kTagUnique, 0},
    AX_TAGS_END,
};
// Level is one character wide, so a single digit, 0 to 9, is what fits.
const FIELD4INFO kLogFields[] = {
    AX_RECORD_ID_FIELD,          {"LogDate", 'T', 8, 0, 0},
    {"Level", 'N', 1, 0, 0},     {"Message", 'C', 255, 0, 0},
    {"ErrorNum", 'N', 10, 0, 0}, {"Database", 'C', 255, 0, 0},
    {"UserName", 'C', 65, 0, 0}, AX_FIELDS_END,
};
const TAG4INFO kLogTags[] = {
    AX_RECORD_ID_TAG,
    AX_TAGS_END,
};

// Any non-zero byte counts as true, so 2 reads as true although the writers send only 0 or 1. On a
// failed read the flag keeps its old value.
bool ReadFlag(CAXReqBuffer& buffer, bool& flag) {
    uint8_t byte = 0;
    if (!buffer.ReadByte(byte)) return false;
    flag = byte != 0;
    return true;
}

// Smallest wire form of a record: the base (6 bytes).
constexpr uint32_t kMinRecordBytes = 6;

// Reads a count and then that many records, handing each to the add callback, which decides its
// position. On failure the records already added stay in the list, so a false result can leave it
// partly filled.
template <class List, class Record, class AddFn>
bool ReadRecordList(CAXReqBuffer& buffer, List& list, AddFn add) {
    int32_t count = 0;
    if (!buffer.ReadInt(count) || count == -1) return false;
    // Checked before the loop allocates anything: a count of 1000 has to be backed by at least
    // 6000 bytes at the 6-byte minimum.
    if (!buffer.CountFits(count, kMinRecordBytes)) return false;
    for (int32_t i = 0; i < count; ++i) {
        auto record = std::make_unique<Record>();
        if (!record->ReadFromBuffer(buffer)) return false;
        if (!add(list, record.get())) return false;
        // The list takes ownership only once add has succeeded. Releasing earlier would leak a
        // record that the list refused; not releasing would delete one that the list still points
        // to.
        record.release();
    }
    return true;
}

// Writes the count first, as ReadRecordList expects. List positions start at 1, so the loop runs
// up to and including the count.
template <class List>
bool WriteRecordList(const List& list, CAXReqBuffer& buffer) {
    buffer.WriteInt(list.GetCount());
    for (int32_t i = 1; i <= list.GetCount(); ++i) list.GetAt(i)->WriteToBuffer(buffer);
    return true;
}

}  // namespace

// ---------------------------------------------------------------- records

bool CAXDbProject::WriteToBuffer(CAXReqBuffer& buffer) const {
    // The base part goes first, and the order of the members is the wire format: ReadFromBuffer
    // must take them in the same order and with the same widths.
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
    // The chain stops at the first failed read. Members before that point already hold new values
    // and later ones keep their old ones, so a record is not usable after false.
    return CItemWithDBRecordId::ReadFromBuffer(buffer) && buffer.ReadString(m_description) &&
           buffer.ReadString(m_folder) && buffer.ReadShort(m_listOrder) && ReadFlag(buffer, m_active) &&
           ReadFlag(buffer, m_webUsers) && ReadFlag(buffer, m_nativeUsers) &&
           ReadFlag(buffer, m_compactAlways) && ReadFlag(buffer, m_compactOnce);
}

// A blank project starts active and open to both web and native users, with both compaction flags
// off.
void CAXDbProject::Reset() {
    CItemWithDBRecordId::Reset();
    m_description.Empty();
    m_folder.Empty();
    m_listOrder = 0;
    m_active = m_webUsers = m_nativeUsers = true;
    m_compactAlways = m_compactOnce = false;
}

bool CAXServerUser::WriteToBuffer(CAXReqBuffer& buffer) const {
    CItemWithDBRecordId::WriteToBuffer(buffer);
    buffer.WriteString(m_userName);
    // Sends the member as it stands. For a user filled by ReadServerUser that is either empty or
    // the unchanged marker, not the stored text.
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

// Deletes the objects first and then drops their slots, since removing items takes out just the
// pointers. The arguments of RemoveItems are the number of items and the first position.
void CAXDbProjectList::DeleteAll() {
    for (int32_t i = GetCount(); i >= 1; --i) delete GetAt(i);
    RemoveItems(GetCount(), 1);
}

// Keeps the list sorted by m_listOrder by searching from the end. With orders 1, 3, 3, a new 2
// stops at index 1 and goes in at position 2; a new 3 stops at index 3 and goes in at position 4,
// behind its equals. The list owns the project when this returns true.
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
    // Old records go before the read starts, so a failed read does not bring back the former
    // contents.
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

// A list that does not own its items forgets the pointers and leaves the messages alive for
// whoever does own them.
void CAXLogMessageList::EmptyListAndDeleteContents() {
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

// Compares by the chosen column and reduces the outcome to 1 or -1 before applying the direction.
// A column outside 1 to 6 leaves the order to the record id.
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
    // Ties are broken by record id, so two different messages do not compare as equal. Levels 2
    // and 2 with ids 5 and 9 give -1 ascending and 1 descending, which makes descending the exact
    // reverse of ascending.
    if (result == 0) result = x->m_recordId > y->m_recordId ? 1 : -1;
    if (result > 0) result = 1;
    if (result < 0) result = -1;
    return m_ascending ? result : -result;
}

// A change of direction alone needs no sort, because the two directions mirror each other. Column
// 0 records the choice but leaves the items where they are.
void CAXLogMessageFilteredList::SetSortOrder(int32_t column, bool ascending) {
    if (column == m_sortColumn) {
        if (ascending == m_ascending) return;
        m_ascending = ascending;
        int32_t n = GetCount();
        // Swaps from both ends towards the middle: with 5 items, 1 and 5, then 2 and 4, while item
        // 3 stays.
        for (int32_t i = 1; i <= n / 2; ++i) SwapItems(i, n + 1 - i);
        return;
    }
    m_sortColumn = column;
    m_ascending = ascending;
    if (column != 0) Sort();
}

// ---------------------------------------------------------------- walks

bool FirstLiveRowOf(CCbDbTblGeneric& table, TAG4* tag) {
    DATA4* data = table.GetDataHandle();
    if (data == nullptr) return false;
    d4tagSelect(data, tag);
    // The end-of-file test covers an empty table, where there is no row to stand on.
    if (d4top(data) != 0 || d4eof(data)) return false;
    if (!d4deleted(data)) return true;
    return NextLiveRowOf(table);
}

// Deleted rows stay in the file with a mark, so the loop skips over them until it meets a live row
// or the end.
bool NextLiveRowOf(CCbDbTblGeneric& table) {
    DATA4* data = table.GetDataHandle();
    if (data == nullptr) return false;
    for (;;) {
        if (d4skip(data, 1) != 0 || d4eof(data)) return false;
        if (!d4deleted(data)) return true;
    }
}

bool LastLiveRowOf(CCbDbTblGeneric& table, TAG4* tag) {
    DATA4* data = table.GetDataHandle();
    if (data == nullptr) return false;
    d4tagSelect(data, tag);
    if (d4bottom(data) != 0 || d4eof(data)) return false;
    if (!d4deleted(data)) return true;
    return PreviousLiveRowOf(table);
}

// Mirrors NextLiveRowOf, but running off the front is reported by d4bof, not d4eof.
bool PreviousLiveRowOf(CCbDbTblGeneric& table) {
    DATA4* data = table.GetDataHandle();
    if (data == nullptr) return false;
    for (;;) {
        if (d4skip(data, -1) != 0 || d4bof(data)) return false;
        if (!d4deleted(data)) return true;
    }
}

bool SeekLiveRecordId(CCbDbTblGeneric& table, int32_t id) {
    bool found = false;
    // Both results count: the seek has to succeed and also report a match. A seek that works
    // without finding the id still gives false.
    return table.SeekRecordId(table.m_tagRecordId, id, found) && found;
}

// ---------------------------------------------------------------- AXDBS

CCbDbTblAXDatabase::CCbDbTblAXDatabase() {
    // Sets the upper limit for project ids at construction, before the table can be used to hand
    // out ids.
    SetMaxRecordId(kMaxProjectRecordId);
}

bool CCbDbTblAXDatabase::InitTableDefinition(CCbDbConnection* connection) {
    return SetTableDefinition(connection, "AXDBS", kProjectFields, kProjectTags);
}

bool CCbDbTblAXDatabase::InitFieldsAndTags() {
    try {
        // The tag result is kept and tested last, so the columns are bound even when the tag is
        // not. A thrown error also ends as false.
        bool tag = BindTag(m_tagListOrder, "tListOrder");
        return BindColumns(*this, {{&m_dbDesc, "DbDesc"},
                                   {&m_dbPath, "DbPath"},
                                   {&m_listOrder, "ListOrder"},
                                   {&m_active, "Active"},
                                   {&m_webUser, "WebUser"},
                                   {&m_nativeUser, "NativeUser"},
                                   {&m_compAlw, "CompAlw"},
                                   {&m_compOnce, "CompOnce"}}) &&
               tag;
    } catch (...) {
        return false;
    }
}

bool CCbDbTblAXDatabase::WriteRecordFields(CItemWithDBRecordId* record, int32_t) {
    // The cast rejects a null pointer as well as a record of another type, before any column is
    // touched.
    auto* project = dynamic_cast<CAXDbProject*>(record);
    if (project == nullptr) return false;
    bool ok = m_dbDesc.SetString(project->m_description.GetCString());
    // The write stands to the left of ok, here and below, so later columns are still written after
    // one has failed. Swapping the operands would skip them.
    ok = m_dbPath.SetString(project->m_folder.GetCString()) && ok;
    ok = m_listOrder.SetLong(project->m_listOrder) && ok;
    ok = m_active.SetBool(project->m_active) && ok;
    ok = m_webUser.SetBool(project->m_webUsers) && ok;
    ok = m_nativeUser.SetBool(project->m_nativeUsers) && ok;
    ok = m_compAlw.SetBool(project->m_compactAlways) && ok;
    ok = m_compOnce.SetBool(project->m_compactOnce) && ok;
    return ok;
}

bool CCbDbTblAXDatabase::ReadDbProject(CAXDbProject* project) {
    if (project == nullptr) return false;
    project->m_recordId = m_idRecord.GetLong();
    m_dbDesc.GetString(project->m_description);
    m_dbPath.GetString(project->m_folder);
    // Trims the folder, which comes from a fixed-width column of 255 characters, so that padding
    // does not become part of the path.
    project->m_folder.Trim();
    project->m_listOrder = static_cast<int16_t>(m_listOrder.GetLong());
    project->m_active = m_active.GetBool();
    project->m_webUsers = m_webUser.GetBool();
    project->m_nativeUsers = m_nativeUser.GetBool();
    project->m_compactAlways = m_compAlw.GetBool();
    project->m_compactOnce = m_compOnce.GetBool();
    return true;
}

// ---------------------------------------------------------------- SERVUSER

bool CCbDbTblServerUsers::InitTableDefinition(CCbDbConnection* connection) {
    return SetTableDefinition(connection, "SERVUSER", kUserFields, kUserTags);
}

bool CCbDbTblServerUsers::InitFieldsAndTags() {
    try {
        return BindColumns(*this, {{&m_userName, "UserName"}, {&m_password, "Password"}});
    } catch (...) {
        return false;
    }
}

// Writes into the current row. The name is scrambled, and the password takes one of three ways:
// the marker keeps what is stored, an empty one clears it, and other text is hashed.
bool CCbDbTblServerUsers::WriteRecordFields(CItemWithDBRecordId* record, int32_t) {
    auto* user = dynamic_cast<CAXServerUser*>(record);
    if (user == nullptr) return false;
    bool ok = m_userName.SetScrambledString(user->m_userName.GetCString(), kScrambleMinLength, kUserNameKey);
    if (user->m_password.CompareText(CNVUser::kUnchangedPassword) == 0) {
        // A new row has nothing to keep: it stays without a password.
        CAXString stored;
        // Reads the stored text from the current row and puts the same text back. A user read by
        // ReadServerUser, renamed and written again therefore keeps the password.
        m_password.GetString(stored);
        ok = m_password.SetString(stored.GetCString()) && ok;
    } else if (user->m_password.IsEmpty()) {
        ok = m_password.SetString("") && ok;
    } else {
        std::string hash = HashAdminPassword(user->m_password.GetCString());
        // An empty hash means that hashing failed. The test comes before the write, so the old
        // password stays in the column and the method returns false.
        ok = !hash.empty() && m_password.SetString(hash.c_str()) && ok;
    }
    return ok;
}

// Tells the caller whether a password exists without giving out the hash: the member becomes empty
// or the unchanged marker, the same two values that WriteRecordFields understands.
bool CCbDbTblServerUsers::ReadServerUser(CAXServerUser* user) {
    if (user == nullptr) return false;
    user->m_recordId = m_idRecord.GetLong();
    GetUserName(user->m_userName);
    if (HasEmptyPassword()) {
        user->m_password.Empty();
    } else {
        user->m_password.Assign(CNVUser::kUnchangedPassword);
    }
    return true;
}

const char* CCbDbTblServerUsers::GetUserName(CAXString& out) {
    return m_userName.GetUnscrambledString(out, kUserNameKey);
}

bool CCbDbTblServerUsers::HasEmptyPassword() {
    CAXString stored;
    m_password.GetString(stored);
    if (stored.IsEmpty()) return true;
    if (IsAdminPasswordHash(stored.GetCString())) return false;
    // A row written in the older scrambled form.
    CAXString plain;
    // Scrambled text can be non-empty and still stand for an empty password, so it is unscrambled
    // before the test. These rows use the same key for name and password.
    UnscrambleText(stored.GetCString(), plain, kUserNameKey);
    return plain.IsEmpty();
}

// Tests the current row only. When nothing is stored, a null and an empty password both match, and
// other text is refused.
bool CCbDbTblServerUsers::CheckPassword(const char* password) {
    CAXString stored;
    m_password.GetString(stored);
    if (stored.IsEmpty()) return password == nullptr || *password == '\0';
    return VerifyAdminPassword(stored.GetCString(), password);
}

// Walks the live rows in record order, comparing names without regard to letter case. A null name
// or password is treated as empty, and an error during the walk refuses the login. On success the
// table is left on the matching row.
bool CCbDbTblServerUsers::IsValidLogin(const char* userName, const char* password) {
    const char* given = password != nullptr ? password : "";
    try {
        CAXString rowName;
        CAXString stored;
        for (bool more = FirstLiveRowOf(*this, nullptr); more; more = NextLiveRowOf(*this)) {
            GetUserName(rowName);
            if (rowName.CompareText(userName != nullptr ? userName : "", true) != 0) continue;
            m_password.GetString(stored);
            // Passwords are compared exactly: letter case is part of a password.
            if (IsAdminPasswordHash(stored.GetCString())) {
                if (VerifyAdminPassword(stored.GetCString(), given)) return true;
                // A wrong password moves on to the next row instead of ending the search, so a
                // later row whose name also matches can still succeed.
                continue;
            }
            CAXString plain;
            UnscrambleText(stored.GetCString(), plain, kUserNameKey);
            if (plain.CompareText(given, false) == 0) return true;
        }
    } catch (...) {
        return false;
    }
    return false;
}

// Ignores letter case, as IsValidLogin does. The walk moves the table's current row: a match
// leaves it on the row found, so a caller that was working on another row must position the table
// again.
bool CCbDbTblServerUsers::FindUserName(const char* name) {
    CAXString rowName;
    for (bool more = FirstLiveRowOf(*this, nullptr); more; more = NextLiveRowOf(*this)) {
        GetUserName(rowName);
        if (rowName.CompareText(name, true) == 0) return true;
    }
    return false;
}

// ---------------------------------------------------------------- MSGLOG

bool CCbDbTblMessageLog::InitTableDefinition(CCbDbConnection* connection) {
    return SetTableDefinition(connection, "MSGLOG", kLogFields, kLogTags);
}

bool CCbDbTblMessageLog::InitFieldsAndTags() {
    try {
        return BindColumns(*this, {{&m_logDate, "LogDate"},
                                   {&m_level, "Level"},
                                   {&m_message, "Message"},
                                   {&m_errorNum, "ErrorNum"},
                                   {&m_database, "Database"},
                                   {&m_userName, "UserName"}});
    } catch (...) {
        return false;
    }
}

bool CCbDbTblMessageLog::WriteRecordFields(CItemWithDBRecordId* record, int32_t) {
    auto* entry = dynamic_cast<CAXLogMessage*>(record);
    if (entry == nullptr) return false;
    bool ok = m_logDate.SetDateTime(entry->m_date);
    ok = m_level.SetLong(entry->m_level) && ok;
    ok = m_message.SetString(entry->m_message.GetCString()) && ok;
    ok = m_errorNum.SetLong(entry->m_errorNumber) && ok;
    ok = m_database.SetString(entry->m_database.GetCString()) && ok;
    ok = m_userName.SetString(entry->m_userName.GetCString()) && ok;
    return ok;
}

bool CCbDbTblMessageLog::ReadLogMessage(CAXLogMessage* entry) {
    if (entry == nullptr) return false;
    entry->m_recordId = m_idRecord.GetLong();
    m_logDate.GetDateTime(entry->m_date);
    // The cast loses nothing, as the column holds a single character.
    entry->m_level = static_cast<int16_t>(m_level.GetLong());
    m_message.GetString(entry->m_message);
    entry->m_errorNumber = m_errorNum.GetLong();
    m_database.GetString(entry->m_database);
    m_userName.GetString(entry->m_userName);
    return true;
}

// Writes one entry without building a CAXLogMessage. idOut may be null; otherwise it is set to -1
// first and gets the real id only after the row is complete, so -1 tells the caller that nothing
// usable was added.
bool CCbDbTblMessageLog::AddLogMessage(int32_t* idOut, int16_t level, const char* message,
                                       int32_t errorNumber, const char* database, const char* user,
                                       const CNVBaseDateTime& now) {
    if (idOut != nullptr) *idOut = -1;
    try {
        int32_t id = -1;
        bool recalled = false;
        if (!GetNextAvailableRecordId(id, &recalled)) return false;
        // A recalled row already exists, so it is just filled in again. A new row has to be
        // started before its columns are set and finished afterwards, which is why both steps test
        // the same flag.
        if (!recalled && !StartRowWithId(id)) return false;
        bool ok = m_idRecord.SetLong(id);
        ok = m_logDate.SetDateTime(now) && ok;
        ok = m_level.SetLong(level) && ok;
        ok = m_message.SetString(message) && ok;
        ok = m_errorNum.SetLong(errorNumber) && ok;
        ok = m_database.SetString(database) && ok;
        ok = m_userName.SetString(user) && ok;
        if (!ok) return false;
        if (!recalled && !FinishAppend()) return false;
        if (idOut != nullptr) *idOut = id;
        return true;
    } catch (...) {
        return false;
    }
}

void CCbDbTblMessageLog::DeleteAllRows() {
    DATA4* data = GetDataHandle();
    if (data == nullptr) return;
    // Uses physical order, so the walk does not depend on an index and reaches each row once.
    d4tagSelect(data, nullptr);
    for (int rc = d4top(data); rc == 0 && !d4eof(data); rc = d4skip(data, 1)) {
        // This sets the deletion mark; the row stays in the file, and the live-row walks pass over
        // it.
        if (!d4deleted(data)) d4delete(data);
    }
    SetModified();
}
