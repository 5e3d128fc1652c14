// The server database's own tables and their records: the project database
// list (AXDBS, CAXDbProject), the administrators (SERVUSER, CAXServerUser) and
// the message log (MSGLOG, CAXLogMessage), with the list classes that carry
// them to the administration tool. One thread at a time (the server database
// serialises every use of its tables).
#pragma once

#include <cstdint>

#include "foundation/values/ax_array.h"
#include "foundation/values/ax_datetime.h"
#include "foundation/values/ax_string.h"
#include "model/record_base.h"
#include "server/db/cb_db_tbl_generic.h"

// ---------------------------------------------------------------- records

// One AXDBS row: a project database that the server serves.
class CAXDbProject : public CItemWithDBRecordId {
public:
    CAXDbProject() = default;
    bool WriteToBuffer(CAXReqBuffer& buffer) const override;
    bool ReadFromBuffer(CAXReqBuffer& buffer) override;
    void Reset() override;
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

// Log entries sorted by a column: 1 date, 2 level, 3 error number, 4 message,
// 5 database, 6 user; ties (and other columns) go by record id.
class CAXLogMessageFilteredList : public CAXLogMessageList {
public:
    int32_t CompareItems(const void* a, const void* b) const override;
    // The same column in the other direction reverses the list; another
    // column sorts it again (column 0 keeps the present order).
    void SetSortOrder(int32_t column, bool ascending);

    int32_t m_sortColumn = 0;
    bool m_ascending = true;
};

// ---------------------------------------------------------------- tables

// Walks over live rows, in the order of the tag (null: record order). Each
// returns false when no live row is left.
bool FirstLiveRowOf(CCbDbTblGeneric& table, TAG4* tag);
bool NextLiveRowOf(CCbDbTblGeneric& table);
bool LastLiveRowOf(CCbDbTblGeneric& table, TAG4* tag);
bool PreviousLiveRowOf(CCbDbTblGeneric& table);
// Makes the live row of the id current (on tRecordId); false when there is none.
bool SeekLiveRecordId(CCbDbTblGeneric& table, int32_t id);

class CCbDbTblAXDatabase : public CCbDbTblGeneric {
public:
    static constexpr uint32_t kMaxProjectRecordId = 32767;
    CCbDbTblAXDatabase();
    bool InitTableDefinition(CCbDbConnection* connection) override;
    bool HasMemoFile() override { return false; }
    bool InitFieldsAndTags() override;
    bool WriteRecordFields(CItemWithDBRecordId* record, int32_t extra) override;
    // The current row into the project; false for a null record.
    bool ReadDbProject(CAXDbProject* project);

    TAG4* m_tagListOrder = nullptr;
    CAXField4 m_dbDesc, m_dbPath, m_listOrder, m_active, m_webUser, m_nativeUser, m_compAlw, m_compOnce;
};

class CCbDbTblServerUsers : public CCbDbTblGeneric {
public:
    // Scramble strength of the user name column.
    static constexpr int32_t kUserNameKey = 5;
    static constexpr int32_t kScrambleMinLength = 32;

    bool InitTableDefinition(CCbDbConnection* connection) override;
    bool HasMemoFile() override { return false; }
    bool InitFieldsAndTags() override;
    // Stores the name scrambled and the password as a salted hash; an empty
    // password stays empty and the unchanged marker keeps the stored value.
    bool WriteRecordFields(CItemWithDBRecordId* record, int32_t extra) override;
    // The current row; the password reads as empty when none is stored and as
    // the unchanged marker otherwise (hashes never leave the server).
    bool ReadServerUser(CAXServerUser* user);
    // True at the first live row whose name equals the text ignoring case.
    bool FindUserName(const char* name);
    // The current row's name, unscrambled.
    const char* GetUserName(CAXString& out);
    // Whether the current row stores no password.
    bool HasEmptyPassword();
    // Whether the current row's stored password matches the text.
    bool CheckPassword(const char* password);
    // The conversion tool's log-on: true when a live row has the name (letter
    // case aside) and exactly the password (a stored hash, or a row in the
    // older scrambled form); false otherwise or when the table cannot be read.
    bool IsValidLogin(const char* userName, const char* password);

    CAXField4 m_userName, m_password;
};

class CCbDbTblMessageLog : public CCbDbTblGeneric {
public:
    bool InitTableDefinition(CCbDbConnection* connection) override;
    bool HasMemoFile() override { return false; }
    bool InitFieldsAndTags() override;
    bool WriteRecordFields(CItemWithDBRecordId* record, int32_t extra) override;
    bool ReadLogMessage(CAXLogMessage* entry);
    // Appends an entry dated now (UTC); idOut gets the id, or -1 on failure.
    bool AddLogMessage(int32_t* idOut, int16_t level, const char* message, int32_t errorNumber,
                       const char* database, const char* user, const CNVBaseDateTime& now);
    // Marks every row deleted.
    void DeleteAllRows();

    CAXField4 m_logDate, m_level, m_message, m_errorNum, m_database, m_userName;
};
