// The user directory database: its table classes (DSUSER, PHONEEMAILTYPE,
// PHONENUM, EMAIL, OLDPASSWORD, MSGLOG, SERVOPTN and the version table) and
// CDirectoryServerDB, which creates, opens, repairs and closes the database
// in "DirectoryServDb/" and reads and saves users, options and log entries.
// The database mutex serialises the list reads and the log; everything else
// is one thread at a time (the directory cache serialises it).
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "messages/directory/ds_records.h"
#include "server/db/cb_db_connection.h"
#include "server/db/cb_db_tbl_generic.h"
#include "server/db/cb_db_tbl_options.h"
#include "server/db/cb_db_tbl_ownership_lock.h"

class CNVUser;
class CNVUserList;
class CPhoneNumberList;
class CEmailList;
class COldPasswordList;
class COldPassword;

inline constexpr const char* kDirectoryDbVersion = "1.0b";
inline constexpr const char* kDirectoryDbFolderName = "DirectoryServDb";
// The database text of the directory server's log entries.
inline constexpr const char* kDirectoryDbLogName = "Server Database";
// The directory database's transaction log in its "Log/" folder (its own
// names, apart from a product server database's).
inline constexpr const char* kDirectoryActiveLogName = "DSACTIVE.LOG";
// The file the database folder holds while the database is created in it:
// the paths of the files the creation makes, one a line. One still there at
// an open was left by a creation that never finished, and those files go.
inline constexpr const char* kDirectoryCreatingMarker = ".DSCreating";

class CCbDbTblDSUser : public CCbDbTblGeneric {
public:
    static constexpr int32_t kLoginNameKey = 6;
    static constexpr int32_t kScrambleMinLength = 32;
    // Legacy stores kept the password scrambled under this key.
    static constexpr int32_t kPasswordKey = 16;

    bool InitTableDefinition(CCbDbConnection* connection) override;
    bool HasMemoFile() override { return true; }
    bool InitFieldsAndTags() override;
    // False for another record class and for a password that is neither a
    // stored hash nor empty (the cache hashes before it saves).
    bool WriteRecordFields(CItemWithDBRecordId* record, int32_t extra) override;
    // The current row into the user; a legacy plain password is hashed.
    bool ReadUser(CNVUser* user);
    // Walk over the live rows in record order; false at the end.
    bool First() { return FirstLiveRow(nullptr); }
    bool Next() { return NextLiveRow(); }

    CAXField4 m_firstName, m_lastName, m_loginName, m_password, m_dateLogout, m_company, m_address,
        m_isCustomer, m_isLDAP, m_commDenied, m_isDisabled, m_dtPwdChg, m_pwdMustChg;
    CAXField4Memo m_notes;
};

class CCbDbTblDSPhoneEmailType : public CCbDbTblGeneric {
public:
    bool InitTableDefinition(CCbDbConnection* connection) override;
    bool HasMemoFile() override { return false; }
    bool InitFieldsAndTags() override;
    bool WriteRecordFields(CItemWithDBRecordId*, int32_t) override { return true; }
    CAXField4 m_type;
};

// Rows owned by a user (UserID) with the tag tUserRecId; the row walk of the
// list reads and the replacement of a user's rows.
class CCbDbTblDSUserChild : public CCbDbTblGeneric {
public:
    bool InitFieldsAndTags() override;
    bool HasMemoFile() override { return false; }
    // Visits the live rows of the owner in record order; visit returns false to fail the walk.
    template <class Visit>
    bool ForEachRowOf(int32_t userId, Visit visit) {
        bool ok = true;
        for (bool more = FirstLiveRow(nullptr); more; more = NextLiveRow()) {
            if (m_userId.GetLong() == userId && !visit()) ok = false;
        }
        return ok;
    }
    // Marks every row of the owner deleted. False on an engine error.
    bool DeleteRowsOf(int32_t userId);

    CAXField4 m_userId;
    TAG4* m_tagUserRecId = nullptr;

protected:
    virtual bool BindOwnFields() = 0;
};

// PHONENUM and EMAIL share one layout.
class CCbDbTblDSPhoneNumber : public CCbDbTblDSUserChild {
public:
    bool InitTableDefinition(CCbDbConnection* connection) override;
    bool WriteRecordFields(CItemWithDBRecordId* record, int32_t extra) override;
    // Reads the current row into a CPhoneNumber or a CEmail.
    bool ReadPhoneOrEmail(CItemWithDBRecordId* item);
    CAXField4 m_typeId, m_text;

protected:
    bool BindOwnFields() override;
    virtual const char* TextColumn() const { return "Number"; }
};

class CCbDbTblDSEmail : public CCbDbTblDSPhoneNumber {
public:
    bool InitTableDefinition(CCbDbConnection* connection) override;

protected:
    const char* TextColumn() const override { return "Address"; }
};

class CCbDbTblDSOldPassword : public CCbDbTblDSUserChild {
public:
    bool InitTableDefinition(CCbDbConnection* connection) override;
    bool WriteRecordFields(CItemWithDBRecordId* record, int32_t extra) override;
    bool ReadOldPassword(COldPassword* item);
    CAXField4 m_password, m_dtLastUsed;

protected:
    bool BindOwnFields() override;
};

class CCbDbTblDSMessageLog : public CCbDbTblGeneric {
public:
    bool InitTableDefinition(CCbDbConnection* connection) override;
    bool HasMemoFile() override { return false; }
    bool InitFieldsAndTags() override;
    bool WriteRecordFields(CItemWithDBRecordId* record, int32_t extra) override;
    // Appends a row stamped now; the new id, -1 when the append failed.
    int32_t AppendLogMessage(int32_t kind, const char* text, int32_t errorNumber, const char* userName);
    bool ReadLogMessage(CDSLogMessage* entry);
    // Walk helpers over the live rows in record order.
    bool First() { return FirstLiveRow(nullptr); }
    bool Next() { return NextLiveRow(); }

    CAXField4 m_logDate, m_level, m_message, m_errorNum, m_userName;
};

class CCbDbTblDSDbOptions : public CCbDbTblOptionsGeneric {
public:
    static constexpr int32_t kCommPasswordKey = 7;
    static constexpr int32_t kCommPasswordMinLength = 90;

    bool InitTableDefinition(CCbDbConnection* connection) override;
    bool HasMemoFile() override { return false; }
    // Options 1-6, 8-13, 19, 7, 21, 22 with their defaults (sixteen rows).
    bool WriteDefaultOptions();
    // Every field from its row, the default for a missing one. Always true.
    bool ReadDSDbOptions(CDSDbOptions& options);
    // All eighteen options, each even after a failure; true when all succeeded.
    bool WriteDSDbOptions(const CDSDbOptions& options);
};

class CDirectoryServerDB {
public:
    CDirectoryServerDB();
    CDirectoryServerDB(const CDirectoryServerDB&) = delete;
    CDirectoryServerDB& operator=(const CDirectoryServerDB&) = delete;
    virtual ~CDirectoryServerDB();

    // Creates the database when its version table file is missing, then
    // opens it (one repair from the last log when a table is damaged).
    bool Initialize(const char* folder, bool flushAfterWrite, bool folderIsFinal);
    // Creates folder, tables, version row, default options and user 1. On a
    // failure after the first file was made, everything it made is removed.
    bool CreateDirectoryServerDB(const char* folder, bool folderIsFinal);
    bool OpenDatabase(bool& repairNeeded);
    bool GetServerDBLock();
    bool CompactDatabaseTables();
    bool OpenDatabaseTables(bool& repairNeeded);
    // Closes every table; false when a table could not be written (each
    // logged with the cause, "the disk is full" when it is), its committed
    // changes then waiting in the transaction log for the next open's repair.
    bool CloseDatabaseTables();
    void UnitializeDatabaseTables();

    // Fills an empty list with every user and their three lists.
    bool ReadAllUsersIntoUserList(CNVUserList& list);
    // The user's record id, or -1. The user's child rows are replaced by its lists.
    int32_t SaveUserRecord(CNVUser& user);
    bool ReadPhoneNumberList(CNVUser& user);
    bool ReadEmailList(CNVUser& user);
    bool ReadOldPasswordList(CNVUser& user);
    bool SavePhoneNumberList(CPhoneNumberList& list, int32_t userId);
    bool SaveEmailList(CEmailList& list, int32_t userId);
    bool SaveOldPasswordList(COldPasswordList& list, int32_t userId);
    bool DeleteUserRecord(int32_t recordId);

    bool SaveAXDbOptions(const CDSDbOptions& options);
    bool ReadDSDbOptions(CDSDbOptions& options);

    // Appends an entry; the log keeps at most the bound's entries (the
    // oldest go first, a tenth more in between; 0: no bound, set before
    // other threads log).
    int32_t AddLogMessage(int32_t kind, const char* text, int32_t errorNumber, const char* database,
                          const char* userName);
    void SetMessageLogBound(long rows) { m_messageLogBound = rows; }
    bool ReadAllLogMessagesIntoList(CDSLogMessageList& list);
    bool DeleteAllLogMessages();
    bool DeleteLogMessagesUpToDate(const CNVBaseDateTime& limit);
    // Closes the tables and the connection; false when something could not
    // be written (logged).
    bool Close();

    bool IsInitialized() const { return m_initialized; }
    // The database folder, ending with "/".
    const std::string& GetFolder() const { return m_folder; }
    bool CommitTransactionWithFileFlushing();

protected:
    // Appends the version row to the new version table; a seam for the creation's failure path.
    virtual bool WriteVersionRow(CCbDbTblOwnershipLock& table) {
        return table.InsertVersionRow(kDirectoryDbVersion);
    }

private:
    static std::string BuildFolder(const char* folder, bool folderIsFinal);
    // Removes what a creation that never finished left in the database
    // folder (see kDirectoryCreatingMarker), saying so; false, logged, when
    // some of it cannot be removed.
    bool RemoveUnfinishedCreation(const std::string& dbFolder);
    CCbDbTblGeneric* Table(int index);
    static constexpr int kTableCount = 7;

    CCbDbTblOwnershipLock m_versionTable;
    CCbDbTblDSUser m_users;
    CCbDbTblDSDbOptions m_options;
    CCbDbTblDSPhoneEmailType m_phoneEmailTypes;
    CCbDbTblDSPhoneNumber m_phones;
    CCbDbTblDSEmail m_emails;
    CCbDbTblDSOldPassword m_oldPasswords;
    CCbDbTblDSMessageLog m_log;
    CCbDbConnection m_connection;
    std::string m_folder;
    std::recursive_mutex m_dbMutex;
    bool m_initialized = false;
    long m_messageLogBound = 0;
    bool m_flushAfterWrite = true;
};
