/*
 * Stores the database format version in a one-row table and uses an exclusive open of that table
 * as the lock on the whole database. A new database gets its row from InsertVersionRow; a server
 * later calls ObtainDatabaseLock, which opens the table, compares the version and keeps the table
 * open for as long as the lock is needed. ReadFolderVersion looks at the version without taking
 * that lock, and UnfinishedConversionMark checks a folder for marks using the file system alone.
 */
#include "server/db/cb_db_tbl_ownership_lock.h"

#include <sys/stat.h>

#include <cstring>

#include "server/db/cb_db_connection.h"

namespace {

// An entry with a null name ends the list, here and in kTags, so new entries go before it.
const FIELD4INFO kFields[] = {
    {"idRecord", 'N', 10, 0, 0},
    {"DbVersion", 'C', 10, 0, 0},
    {nullptr, 0, 0, 0, 0},
};

// The unique key on idRecord keeps the table to one version row: InsertVersionRow always uses id
// 1, so a second append fails.
const TAG4INFO kTags[] = {
    {"tRecordId", "idRecord", nullptr, kTagUnique, 0},
    {nullptr, nullptr, nullptr, 0, 0},
};

}  // namespace

bool CCbDbTblOwnershipLock::InitTableDefinition(CCbDbConnection* connection) {
    return SetTableDefinition(connection, "OWNERLCK", kFields, kTags);
}

bool CCbDbTblOwnershipLock::InitFieldsAndTags() {
    return BindField(m_dbVersion, "DbVersion");
}

bool CCbDbTblOwnershipLock::InsertVersionRow(const char* version) {
    try {
        if (!IsOpen()) return false;
        // The row is built in the record buffer: started, blanked so no old content remains, then
        // filled. It joins the table at d4append, so an earlier return adds no row.
        if (d4appendStart(GetDataHandle(), 0) != 0) return false;
        d4blank(GetDataHandle());
        SetModified();
        if (!m_idRecord.SetLong(1) || !m_dbVersion.SetString(version)) return false;
        return d4append(GetDataHandle()) == 0;
    } catch (...) {
        return false;
    }
}

// Status is written just for a failed open or a version mismatch, so callers should set it
// beforehand. After a mismatch the table is still open, and the caller must close it to let others
// in.
bool CCbDbTblOwnershipLock::ObtainDatabaseLock(CCbDbConnection* connection, const char* expectedVersion,
                                               int32_t* status) {
    try {
        if (!InitTableDefinition(connection)) {
            SetError("Error opening database due to CCbDbTblOwnershipLock initialization error");
            return false;
        }
        if (!OpenTable(kDbAccessDenyAll)) {
            CAXString text("Unable to obtain an exclusive lock on database due to the following error: ");
            // The open error is copied into text before SetError replaces it.
            if (GetErrorText() != nullptr) text += GetErrorText();
            SetError(text.GetCString());
            if (status != nullptr) *status = kLockStatusInUse;
            return false;
        }
        d4top(GetDataHandle());
        CAXString stored;
        m_dbVersion.GetString(stored);
        const char* expected = expectedVersion ? expectedVersion : "";
        // The comparison is exact, including letter case and length: "6.0a" does not match "6.0".
        // A null expected version counts as empty.
        if (std::strcmp(stored.GetCString(), expected) != 0) {
            SetError(VersionMismatchText(stored.GetCString(), expected).GetCString());
            if (status != nullptr) *status = kLockStatusVersion;
            return false;
        }
        return true;
    } catch (...) {
        SetError("An unknown error occurred in CCbDbTblOwnershipLock::ObtainDatabaseLock");
        return false;
    }
}

CAXString CCbDbTblOwnershipLock::VersionMismatchText(const char* stored, const char* expected) {
    CAXString text("Error opening database.  Database has a version of ");
    text += stored ? stored : "";
    text += " but the server was expecting a version of ";
    text += expected ? expected : "";
    text += ".";
    return text;
}

bool CCbDbTblOwnershipLock::ReadFolderVersion(const char* folder, CAXString* version) {
    try {
        CCbDbConnection connection;
        if (folder == nullptr || !connection.Initialize(folder, true)) return false;
        CCbDbTblOwnershipLock owner;
        bool read = false;
        // The checks run left to right, so the field is read after the table is open and on a row.
        // An empty table gives false and leaves *version untouched.
        if (owner.InitTableDefinition(&connection) && owner.OpenTable(kDbAccessKeep) &&
            d4top(owner.GetDataHandle()) == 0 && !d4eof(owner.GetDataHandle())) {
            owner.m_dbVersion.GetString(*version);
            read = true;
        }
        owner.CloseTable();
        connection.CloseConnection();
        return read;
    } catch (...) {
        return false;
    }
}

std::string UnfinishedConversionMark(const std::string& folder) {
    // An empty name would otherwise become "/", and the marks would be looked for in the root
    // directory.
    if (folder.empty()) return "";
    const std::string base = folder.back() == '/' ? folder : folder + "/";
    for (const char* name : {kConversionUnfinishedName, kConversionJournalName}) {
        struct stat info {};
        // lstat examines the entry itself, so a symbolic link whose target is gone still counts as
        // a mark.
        if (::lstat((base + name).c_str(), &info) == 0) return base + name;
    }
    return "";
}
