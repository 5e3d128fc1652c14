// The records of the server database that the admin protocol carries: the
// project database rows (CAXDbProject), the administrators (CAXServerUser)
// and the message log's entries (CAXLogMessage), with their lists and wire
// forms; the log's filtered and sorted view, and the level filter that the
// admin programs apply to their logs. The server's tables and the admin
// utility share them. One thread at a time per object.
#pragma once

#include <cstdint>

#include "foundation/values/ax_array.h"
#include "foundation/values/ax_datetime.h"
#include "foundation/values/ax_string.h"
#include "model/record_base.h"

// ---------------------------------------------------------------- records

// One AXDBS row: a project database that the server serves.
class CAXDbProject : public CItemWithDBRecordId {
public:
    CAXDbProject() = default;
    bool WriteToBuffer(CAXReqBuffer& buffer) const override;
    bool ReadFromBuffer(CAXReqBuffer& buffer) override;
    void Reset() override;
    // Takes over the other row's id, texts, order and flags.
    void CopyFrom(const CAXDbProject& other);
    const char* GetDbDesc() const { return m_description.GetCString(); }

    CAXString m_description;
    CAXString m_folder;
    int16_t m_listOrder = 0;
    bool m_active = true;
    bool m_webUsers = true;
    bool m_nativeUsers = true;
    bool m_compactAlways = false;
    bool m_compactOnce = false;
};

// One SERVUSER row. The password in memory is what the administration tool
// typed, or CNVUser::kUnchangedPassword for "keep the stored one".
class CAXServerUser : public CItemWithDBRecordId {
public:
    CAXServerUser() = default;
    bool WriteToBuffer(CAXReqBuffer& buffer) const override;
    bool ReadFromBuffer(CAXReqBuffer& buffer) override;
    void Reset() override;

    CAXString m_userName;
    CAXString m_password;
};

// One MSGLOG row.
class CAXLogMessage : public CItemWithDBRecordId {
public:
    CAXLogMessage() = default;
    bool WriteToBuffer(CAXReqBuffer& buffer) const override;
    bool ReadFromBuffer(CAXReqBuffer& buffer) override;
    void Reset() override;

    CNVDateTime m_date;
    int16_t m_level = 0;
    CAXString m_message;
    int32_t m_errorNumber = 0;
    CAXString m_database;
    CAXString m_userName;
};

// ---------------------------------------------------------------- lists

// Owns its projects, kept in list order. Wire form: i32 count (-1: no list), then the records.
class CAXDbProjectList : public LList {
public:
    CAXDbProjectList() = default;
    ~CAXDbProjectList() override;
    // After the last item whose list order is <= the project's, or first. True when inserted.
    bool InsertByListOrder(CAXDbProject* project);
    CAXDbProject* GetAt(int32_t index) const { return static_cast<CAXDbProject*>(GetItemPtrAt(index)); }
    void DeleteAll();
    bool WriteToBuffer(CAXReqBuffer& buffer) const;
    // False for the count -1 or a record cut short (the list keeps what was read).
    bool ReadFromBuffer(CAXReqBuffer& buffer);
};

// Owns its administrators. Wire form as the project list.
class CAXServerUserList : public LList {
public:
    CAXServerUserList() = default;
    ~CAXServerUserList() override;
    CAXServerUser* GetAt(int32_t index) const { return static_cast<CAXServerUser*>(GetItemPtrAt(index)); }
    bool Add(CAXServerUser* user) { return AppendIfNotNull(user); }
    void DeleteAll();
    bool WriteToBuffer(CAXReqBuffer& buffer) const;
    bool ReadFromBuffer(CAXReqBuffer& buffer);
};

// Log entries, owned unless told otherwise.
class CAXLogMessageList : public USortedList {
public:
    CAXLogMessageList() = default;
    ~CAXLogMessageList() override;
    // Deletes the entries when the list owns them, then empties the list.
    void EmptyListAndDeleteContents();
    CAXLogMessage* GetAt(int32_t index) const { return static_cast<CAXLogMessage*>(ItemAt(index)); }
    bool Add(CAXLogMessage* entry) { return AppendIfNotNull(entry); }
    bool WriteToBuffer(CAXReqBuffer& buffer) const;
    bool ReadFromBuffer(CAXReqBuffer& buffer);

    bool m_ownsItems = true;
};

// The level filter of the admin programs' logs (levels 1 severe error to 5
// information; the directory's log kinds alike): an entry of level L passes the chosen level C when L equals
// C, or L < C in mode 0 (C and more severe), or L > C in mode 1 (C and less
// severe); mode 2 takes C alone.
inline constexpr int32_t kLogFilterAndMoreSevere = 0;
inline constexpr int32_t kLogFilterAndLessSevere = 1;
inline constexpr int32_t kLogFilterOnly = 2;
bool PassesLogLevelFilter(int32_t level, int32_t chosen, int32_t mode);

// Log entries sorted by a column: 1 date, 2 level, 3 error number, 4 message,
// 5 database, 6 user; ties (and other columns) go by record id.
class CAXLogMessageFilteredList : public CAXLogMessageList {
public:
    int32_t CompareItems(const void* a, const void* b) const override;
    // Empties the list without deleting its entries, makes it refer to (not
    // own) the entries of source that pass the level filter, in source's
    // order, then sorts them by the list's column (none: source's order).
    void Fill(const CAXLogMessageList& source, int32_t level, int32_t mode);
    // The same column in the other direction reverses the list; another
    // column sorts it again (column 0 keeps the present order).
    void SetSortOrder(int32_t column, bool ascending);

    int32_t m_sortColumn = 0;
    bool m_ascending = true;
};
