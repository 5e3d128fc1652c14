// The server database's own tables: the project database list (AXDBS), the
// administrators (SERVUSER) and the message log (MSGLOG), over the records
// that the admin protocol carries (messages/admin/admin_records.h). One
// thread at a time (the server database serialises every use of its tables).
#pragma once

#include <cstdint>

#include "foundation/values/ax_array.h"
#include "foundation/values/ax_datetime.h"
#include "foundation/values/ax_string.h"
#include "messages/admin/admin_records.h"
#include "model/record_base.h"
#include "server/db/cb_db_tbl_generic.h"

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
