// The one-row table OWNERLCK of every database: its row holds the database
// format version, and holding the table open with no other opener allowed is
// the database's exclusive-use lock. One thread at a time.
#pragma once

#include <string>

#include "server/db/cb_db_tbl_generic.h"

// The version this server writes and expects.
inline constexpr const char* kDatabaseVersion = "6.0";

// Status codes of ObtainDatabaseLock.
inline constexpr int32_t kLockStatusInUse = 2;
inline constexpr int32_t kLockStatusVersion = 4;

// A conversion's marks in a database folder: the folder a conversion builds a
// new database in holds kConversionUnfinishedName from before its first table
// until the run's last step, and a folder converted in place holds the
// conversion's journal until every new file is in place. A folder with
// either is no database to open or to add: what lies there is half made.
inline constexpr const char* kConversionUnfinishedName = "CONVERSION.UNFINISHED";
inline constexpr const char* kConversionJournalName = "CONVERSION.JNL";
// The status for such a folder where a lock status is given (CNorvaneDatabase::Initialize).
inline constexpr int32_t kLockStatusConversionUnfinished = 6;
// What the server and the tools say of such a folder.
inline constexpr const char* kUnfinishedConversionText =
    "The folder holds a database whose conversion did not finish, and it cannot be used. Convert the old "
    "database again.";
// The path of the mark the folder holds; empty when it holds none (or is no folder).
std::string UnfinishedConversionMark(const std::string& folder);

class CCbDbTblOwnershipLock : public CCbDbTblGeneric {
public:
    CCbDbTblOwnershipLock() = default;
    ~CCbDbTblOwnershipLock() override = default;

    bool InitTableDefinition(CCbDbConnection* connection) override;
    bool HasMemoFile() override { return false; }
    bool InitFieldsAndTags() override;

    // Appends the version row (id 1) to the open table; false when it cannot (also a second time).
    bool InsertVersionRow(const char* version);
    // Opens the table with no other opener allowed and checks the stored
    // version. True when the lock is held and the version matches; otherwise
    // false with the reason in the error text and, when status is given, 2
    // (the exclusive open failed) or 4 (another version).
    bool ObtainDatabaseLock(CCbDbConnection* connection, const char* expectedVersion, int32_t* status);
    // The reason ObtainDatabaseLock gives for a stored version that is not the expected one.
    static CAXString VersionMismatchText(const char* stored, const char* expected);
    // Reads the version row of the database in the folder through a read-only
    // connection of its own: nothing in the folder is written, its index files
    // are not even read, so that a folder of an older format (another
    // program's files) is looked at before anything opens it for writing.
    // True with *version; false when the row cannot be read (no table, a
    // damaged one, a database another process holds).
    static bool ReadFolderVersion(const char* folder, CAXString* version);

    CAXField4 m_dbVersion;
};
