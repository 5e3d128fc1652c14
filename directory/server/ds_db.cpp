/*
 * Keeps the directory server's users, their phone numbers, email addresses and old passwords, the
 * server options and a message log in xbase tables. The table classes translate between table rows
 * and record objects, while CDirectoryServerDB owns the connection and the tables and runs
 * creation, repair, transactions and closing. Initialize has to succeed first, because the record
 * operations refuse to work until m_initialized is set. Saving or deleting a user covers the user
 * row and its child rows in one transaction under m_dbMutex. Passwords are stored as hashes, and
 * older scrambled ones are turned into hashes when read.
 */
#include "directory/server/ds_db.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "messages/directory/ds_password.h"
#include "foundation/values/ax_utils.h"
#include "model/person.h"
#include "platform/common/errno_text.h"
#include "platform/xbase/xbase.h"
#include "server/db/db_log.h"
#include "server/db/tables_left_for_repair.h"
#include "server/db/tables/table_support.h"

namespace {

// One name serves both the tag definition in kChildTags and its binding in CCbDbTblDSUserChild, so
// the two cannot drift apart.
constexpr const char* kUserTagName = "tUserRecId";
constexpr const char* kNotInitialized = "CDirectoryDatabase is not initialized.";

// The names here must match those bound in InitFieldsAndTags. LoginName and Password are wider
// than the other name columns because they hold scrambled or hashed text, not what the user typed.
// IsDisabled is stored the opposite way round from the record's Enabled.
const FIELD4INFO kUserFields[] = {
    AX_RECORD_ID_FIELD,           {"FirstName", 'C', 32, 0, 0},
    {"LastName", 'C', 32, 0, 0},  {"LoginName", 'C', 89, 0, 0},
    {"Password", 'C', 89, 0, 0},  {"dateLogout", 'T', 8, 0, 0},
    {"Notes", 'M', 10, 0, 0},     {"Company", 'C', 63, 0, 0},
    {"Address", 'C', 255, 0, 0},  {"IsCustomer", 'L', 1, 0, 0},
    {"IsLDAP", 'L', 1, 0, 0},     {"CommDenied", 'C', 255, 0, 0},
    {"IsDisabled", 'L', 1, 0, 0}, {"dtPwdChg", 'T', 8, 0, 0},
    {"PwdMustChg", 'L', 1, 0, 0}, AX_FIELDS_END,
};
const FIELD4INFO kTypeFields[] = {AX_RECORD_ID_FIELD, {"Type", 'N', 10, 0, 0}, AX_FIELDS_END};
const FIELD4INFO kPhoneFields[] = {
    AX_RECORD_ID_FIELD, {"UserID", 'N', 10, 0, 0}, {"TypeID", 'N', 10, 0, 0}, {"Number", 'C', 63, 0, 0},
    AX_FIELDS_END,
};
const FIELD4INFO kEmailFields[] = {
    AX_RECORD_ID_FIELD, {"UserID", 'N', 10, 0, 0}, {"TypeID", 'N', 10, 0, 0}, {"Address", 'C', 63, 0, 0},
    AX_FIELDS_END,
};
// Password has the same width as in DSUSER, since both columns take the output of
// StoredPasswordForm.
const FIELD4INFO kOldPasswordFields[] = {
    AX_RECORD_ID_FIELD, {"UserID", 'N', 10, 0, 0}, {"Password", 'C', 89, 0, 0}, {"dtLastUsed", 'T', 8, 0, 0},
    AX_FIELDS_END,
};
// Level is one digit wide, so a message kind has to stay within 0 to 9 to fit.
const FIELD4INFO kLogFields[] = {
    AX_RECORD_ID_FIELD,
    {"LogDate", 'T', 8, 0, 0},
    {"Level", 'N', 1, 0, 0},
    {"Message", 'C', 255, 0, 0},
    {"ErrorNum", 'N', 10, 0, 0},
    {"UserName", 'C', 65, 0, 0},
    AX_FIELDS_END,
};
// The tag on UserID lets the rows of one user be found by key. It is not unique because a user may
// have several phone numbers, emails or old passwords.
const TAG4INFO kChildTags[] = {
    AX_RECORD_ID_TAG,
    {kUserTagName, "UserID", nullptr, kTagNotUnique, 0},
    AX_TAGS_END,
};

void LogDb(int32_t kind, const char* text, int32_t errorNumber = 0) {
    DbLogMessage(kind, text, errorNumber, kDirectoryDbLogName, nullptr);
}
// A null reason counts as empty text, so callers can hand over a table's GetErrorText() without
// checking it; the message is then the prefix alone.
void LogDb(int32_t kind, const char* prefix, const char* reason, int32_t errorNumber = 0) {
    CAXString text(prefix);
    text += reason ? reason : "";
    LogDb(kind, text.GetCString(), errorNumber);
}
void LogUnexpected(const char* place, int32_t kind = kLogError) {
    DbLogUnexpectedError(kind, place, 0, kDirectoryDbLogName, nullptr);
}

// The scrambled text is stored only when it fits the column whole.
bool SetScrambled(CAXField4& field, const char* text, int32_t minLength, int32_t key) {
    CAXString scrambled;
    if (!ScrambleText(text, scrambled, minLength, key)) return false;
    // Cut-off scrambled text could not be turned back into the original, so it is refused instead.
    // For the 89 wide LoginName column, 89 characters still pass and 90 make the whole record
    // write fail.
    if (static_cast<uint32_t>(scrambled.GetLength()) > field.GetWidth()) return false;
    return field.SetString(scrambled.GetCString());
}

// A stored password as the store keeps it: a hash, or the empty text.
bool StoredPasswordForm(const CAXString& password, CAXString& out) {
    // A hash passes through as it is; otherwise a record that was read and saved again would have
    // its hash hashed a second time, and the password would no longer match.
    if (password.IsEmpty() || IsPasswordHash(password.GetCString())) {
        out.AssignString(password);
        return true;
    }
    // The placeholder for an unchanged password must be replaced by the real stored value before a
    // record gets here. Hashing it would overwrite the user's password with the placeholder's
    // hash, so the write is refused.
    if (password.CompareText(CNVUser::kUnchangedPassword) == 0) return false;
    const std::string hash = HashPassword(password.GetCString());
    // An empty result means hashing failed. Storing it would turn a set password into an empty
    // one.
    if (hash.empty()) return false;
    out.Assign(hash.c_str());
    return true;
}

// A password column read back: a hash as it is; a legacy scrambled plain text is hashed.
void ReadStoredPassword(CAXField4& field, int32_t legacyKey, CAXString& out) {
    CAXString stored;
    field.GetString(stored);
    // The same test as in StoredPasswordForm, so whatever that function stored comes back
    // unchanged.
    if (stored.IsEmpty() || IsPasswordHash(stored.GetCString())) {
        out.AssignString(stored);
        return;
    }
    CAXString plain;
    UnscrambleText(stored.GetCString(), plain, legacyKey);
    // Only the record gets the new hash; the row keeps its scrambled text until the record is
    // saved through WriteRecordFields. The temporary string behind c_str() lives until Assign has
    // returned.
    out.Assign(plain.IsEmpty() ? "" : HashPassword(plain.GetCString()).c_str());
}

}  // namespace

// ---------------------------------------------------------------- DSUSER

bool CCbDbTblDSUser::InitTableDefinition(CCbDbConnection* connection) {
    return SetTableDefinition(connection, "DSUSER", kUserFields, kRecordIdTags);
}

bool CCbDbTblDSUser::InitFieldsAndTags() {
    // Ties each member to its column by name, so the order here need not follow kUserFields, but
    // the spelling must.
    return BindColumns(*this, {{&m_firstName, "FirstName"},
                               {&m_lastName, "LastName"},
                               {&m_loginName, "LoginName"},
                               {&m_password, "Password"},
                               {&m_dateLogout, "dateLogout"},
                               {&m_notes, "Notes"},
                               {&m_company, "Company"},
                               {&m_address, "Address"},
                               {&m_isCustomer, "IsCustomer"},
                               {&m_isLDAP, "IsLDAP"},
                               {&m_commDenied, "CommDenied"},
                               {&m_isDisabled, "IsDisabled"},
                               {&m_dtPwdChg, "dtPwdChg"},
                               {&m_pwdMustChg, "PwdMustChg"}});
}

// Fills the columns of the current row from a CNVUser; any other record type is refused. Each
// setter stands before "&& ok", so the remaining columns are still set after one has failed, and
// the result is true only if all of them worked.
bool CCbDbTblDSUser::WriteRecordFields(CItemWithDBRecordId* record, int32_t) {
    auto* user = dynamic_cast<CNVUser*>(record);
    if (user == nullptr) return false;
    CAXString password;
    // Settled before the first column is touched, so a refused password leaves the row's fields as
    // they were.
    if (!StoredPasswordForm(user->Password, password)) return false;
    bool ok = m_firstName.SetString(user->FirstName.GetCString());
    ok = m_lastName.SetString(user->LastName.GetCString()) && ok;
    // ReadUser must unscramble with the same key, or login names come back garbled.
    ok = SetScrambled(m_loginName, user->LoginName.GetCString(), kScrambleMinLength, kLoginNameKey) && ok;
    ok = m_password.SetString(password.GetCString()) && ok;
    ok = SetFieldDateTime(m_dateLogout, user->dateLogout) && ok;
    ok = m_notes.SetString(user->Notes.GetCString()) && ok;
    ok = m_company.SetString(user->Company.GetCString()) && ok;
    ok = m_address.SetString(user->Address.GetCString()) && ok;
    ok = m_isCustomer.SetBool(user->IsCustomer != 0) && ok;
    ok = m_isLDAP.SetBool(user->IsLDAP != 0) && ok;
    ok = m_commDenied.SetString(user->CommDenied.GetCString()) && ok;
    // The column holds the reverse of the record's flag: Enabled 0 stores true, Enabled 1 stores
    // false. ReadUser turns it round again.
    ok = m_isDisabled.SetBool(user->Enabled == 0) && ok;
    ok = SetFieldDateTime(m_dtPwdChg, user->dtPwdChg) && ok;
    ok = m_pwdMustChg.SetBool(user->PwdMustChg != 0) && ok;
    return ok;
}

// Reads the row the table's cursor stands on, so the caller positions it first, as
// ReadAllUsersIntoUserList does with First and Next. After false the record may be partly filled
// and should be dropped. The child lists are not read here.
bool CCbDbTblDSUser::ReadUser(CNVUser* user) {
    if (user == nullptr) return false;
    try {
        user->m_recordId = m_idRecord.GetLong();
        m_firstName.GetString(user->FirstName);
        m_lastName.GetString(user->LastName);
        m_loginName.GetUnscrambledString(user->LoginName, kLoginNameKey);
        ReadStoredPassword(m_password, kPasswordKey, user->Password);
        GetFieldDateTime(m_dateLogout, &user->dateLogout);
        m_notes.GetText(user->Notes);
        m_company.GetString(user->Company);
        m_address.GetString(user->Address);
        user->IsCustomer = m_isCustomer.GetBool() ? 1 : 0;
        user->IsLDAP = m_isLDAP.GetBool() ? 1 : 0;
        m_commDenied.GetString(user->CommDenied);
        user->Enabled = m_isDisabled.GetBool() ? 0 : 1;
        GetFieldDateTime(m_dtPwdChg, &user->dtPwdChg);
        user->PwdMustChg = m_pwdMustChg.GetBool() ? 1 : 0;
        // Not a column: every user read from this table gets the flag, whatever the record held
        // before.
        user->IsGlobal = 1;
        return true;
    } catch (...) {
        return false;
    }
}

// ---------------------------------------------------------------- PHONEEMAILTYPE

bool CCbDbTblDSPhoneEmailType::InitTableDefinition(CCbDbConnection* connection) {
    return SetTableDefinition(connection, "PHONEEMAILTYPE", kTypeFields, kRecordIdTags);
}

bool CCbDbTblDSPhoneEmailType::InitFieldsAndTags() {
    return BindColumns(*this, {{&m_type, "Type"}});
}

// ---------------------------------------------------------------- rows of a user

bool CCbDbTblDSUserChild::InitFieldsAndTags() {
    // The columns and the tag shared by all child tables are bound first, then BindOwnFields adds
    // those of the particular table. The chain stops at the first failure.
    return BindColumns(*this, {{&m_userId, "UserID"}}) && BindTag(m_tagUserRecId, kUserTagName) &&
           BindOwnFields();
}

// Deletes all child rows carrying this user's id and is used both for removing a user and for
// replacing a list. It opens no transaction of its own; SaveUserRecord and DeleteUserRecord
// provide one.
bool CCbDbTblDSUserChild::DeleteRowsOf(int32_t userId) {
    const bool ok = DeleteRowsWithKey(*this, m_tagUserRecId, userId);
    // Done whether or not the deletion worked, so that the next walk over the table is not left in
    // user id order.
    SelectTag(nullptr);
    return ok;
}

bool CCbDbTblDSPhoneNumber::InitTableDefinition(CCbDbConnection* connection) {
    return SetTableDefinition(connection, "PHONENUM", kPhoneFields, kChildTags);
}

bool CCbDbTblDSEmail::InitTableDefinition(CCbDbConnection* connection) {
    return SetTableDefinition(connection, "EMAIL", kEmailFields, kChildTags);
}

bool CCbDbTblDSPhoneNumber::BindOwnFields() {
    // TextColumn() supplies the name because it differs between the two tables: PHONENUM has
    // Number where EMAIL has Address. Both end up in m_text, which lets the code below serve
    // either.
    return BindColumns(*this, {{&m_typeId, "TypeID"}, {&m_text, TextColumn()}});
}

// The record's type decides which members are copied, not the table, so the caller must pair a
// CPhoneNumber with the phone table and a CEmail with the email table. A record that is neither
// gives false.
bool CCbDbTblDSPhoneNumber::WriteRecordFields(CItemWithDBRecordId* record, int32_t) {
    if (auto* phone = dynamic_cast<CPhoneNumber*>(record)) {
        bool ok = m_userId.SetLong(phone->UserID);
        ok = m_typeId.SetLong(phone->TypeID) && ok;
        return m_text.SetString(phone->Number.GetCString()) && ok;
    }
    if (auto* email = dynamic_cast<CEmail*>(record)) {
        bool ok = m_userId.SetLong(email->UserID);
        ok = m_typeId.SetLong(email->TypeID) && ok;
        return m_text.SetString(email->Address.GetCString()) && ok;
    }
    return false;
}

// Counterpart of WriteRecordFields: the caller passes an empty item of the right type and gets it
// filled from the current row.
bool CCbDbTblDSPhoneNumber::ReadPhoneOrEmail(CItemWithDBRecordId* item) {
    try {
        if (auto* phone = dynamic_cast<CPhoneNumber*>(item)) {
            phone->m_recordId = m_idRecord.GetLong();
            phone->UserID = m_userId.GetLong();
            phone->TypeID = m_typeId.GetLong();
            m_text.GetString(phone->Number);
            return true;
        }
        if (auto* email = dynamic_cast<CEmail*>(item)) {
            email->m_recordId = m_idRecord.GetLong();
            email->UserID = m_userId.GetLong();
            email->TypeID = m_typeId.GetLong();
            m_text.GetString(email->Address);
            return true;
        }
    } catch (...) {}
    // Reached for an item of another type as well as after an exception, which is swallowed above
    // without a log entry; the caller reports the failure.
    return false;
}

bool CCbDbTblDSOldPassword::InitTableDefinition(CCbDbConnection* connection) {
    return SetTableDefinition(connection, "OLDPASSWORD", kOldPasswordFields, kChildTags);
}

bool CCbDbTblDSOldPassword::BindOwnFields() {
    return BindColumns(*this, {{&m_password, "Password"}, {&m_dtLastUsed, "dtLastUsed"}});
}

// Takes the same route as the user's own password, so an old password is also stored as a hash and
// an entry that still holds the placeholder is refused.
bool CCbDbTblDSOldPassword::WriteRecordFields(CItemWithDBRecordId* record, int32_t) {
    auto* old = dynamic_cast<COldPassword*>(record);
    if (old == nullptr) return false;
    CAXString password;
    if (!StoredPasswordForm(old->Password, password)) return false;
    bool ok = m_userId.SetLong(old->UserID);
    ok = m_password.SetString(password.GetCString()) && ok;
    return SetFieldDateTime(m_dtLastUsed, old->dtLastUsed) && ok;
}

bool CCbDbTblDSOldPassword::ReadOldPassword(COldPassword* item) {
    if (item == nullptr) return false;
    try {
        item->m_recordId = m_idRecord.GetLong();
        item->UserID = m_userId.GetLong();
        // The number is the key for rows that still hold scrambled text. Rows holding a hash never
        // use it.
        ReadStoredPassword(m_password, 11, item->Password);
        GetFieldDateTime(m_dtLastUsed, &item->dtLastUsed);
        return true;
    } catch (...) {
        return false;
    }
}

// ---------------------------------------------------------------- MSGLOG

bool CCbDbTblDSMessageLog::InitTableDefinition(CCbDbConnection* connection) {
    return SetTableDefinition(connection, "MSGLOG", kLogFields, kRecordIdTags);
}

bool CCbDbTblDSMessageLog::InitFieldsAndTags() {
    return BindColumns(*this, {{&m_logDate, "LogDate"},
                               {&m_level, "Level"},
                               {&m_message, "Message"},
                               {&m_errorNum, "ErrorNum"},
                               {&m_userName, "UserName"}});
}

// Copies a CDSLogMessage into the row. As in the other tables, later columns are still set after
// an earlier one fails.
bool CCbDbTblDSMessageLog::WriteRecordFields(CItemWithDBRecordId* record, int32_t) {
    auto* entry = dynamic_cast<CDSLogMessage*>(record);
    if (entry == nullptr) return false;
    bool ok = SetFieldDateTime(m_logDate, entry->m_date);
    ok = m_level.SetLong(entry->m_kind) && ok;
    ok = m_message.SetString(entry->m_message.GetCString()) && ok;
    ok = m_errorNum.SetLong(entry->m_errorNumber) && ok;
    return m_userName.SetString(entry->m_userName.GetCString()) && ok;
}

// Builds an entry stamped with the current UTC time and writes it as a new row. Returns the new
// row's id, or -1 on any failure, exceptions included. A failure is reported only through the
// result, not logged from here.
int32_t CCbDbTblDSMessageLog::AppendLogMessage(int32_t kind, const char* text, int32_t errorNumber,
                                               const char* userName) {
    try {
        CDSLogMessage entry;
        entry.m_date.SetNowUtc();
        entry.m_kind = static_cast<int16_t>(kind);
        entry.m_message.Assign(text);
        entry.m_errorNumber = errorNumber;
        entry.m_userName.Assign(userName);
        int32_t id = -1;
        return WriteRecordToDatabase(&entry, &id, 0) ? id : -1;
    } catch (...) {
        return -1;
    }
}

// Reads the row under the cursor. The kind is narrowed to 16 bits, which loses nothing for the one
// digit column.
bool CCbDbTblDSMessageLog::ReadLogMessage(CDSLogMessage* entry) {
    if (entry == nullptr) return false;
    try {
        entry->m_recordId = m_idRecord.GetLong();
        GetFieldDateTime(m_logDate, &entry->m_date);
        entry->m_kind = static_cast<int16_t>(m_level.GetLong());
        m_message.GetString(entry->m_message);
        entry->m_errorNumber = m_errorNum.GetLong();
        m_userName.GetString(entry->m_userName);
        return true;
    } catch (...) {
        return false;
    }
}

// ---------------------------------------------------------------- SERVOPTN

namespace {
// Pairs an option's number with the descriptive text stored beside its value.
struct OptionRow {
    int32_t number;
    const char* name;
};
// The number is the key under which an option is written and read, so renumbering an entry would
// detach it from the values in existing databases. The numbers have a gap: 13 is followed by 18.
constexpr OptionRow kOpt[] = {
    {1, "LogDb level written to ServerDB"},
    {2, "LogDb level written to NT/Unix log"},
    {3, "Write all info to startup log"},
    {4, "Warn if not start as NT service"},
    {5, "Use Transaction Encryption"},
    {6, "Port"},
    {7, "Communication Password"},
    {8, "Minimum password length"},
    {9, "Min alpha pswd chars"},
    {10, "Min numeric pswd chars"},
    {11, "Min non-alphanumeric pswd chars"},
    {12, "Pswd not username"},
    {13, "Pswd no have usr/first/last name"},
    {18, "Pswd expires after XX days"},
    {19, "Pswd reuse option"},
    {20, "Pswd cannot be reused for XX days"},
    {21, "Warn about no adminstrator password"},
    {22, "Warn about no communication password"},
};
// Searches the short table from the start. An unknown number gives empty text instead of null, so
// the result can go straight into the setters.
const char* OptName(int32_t number) {
    for (const auto& row : kOpt)
        if (row.number == number) return row.name;
    return "";
}
}  // namespace

bool CCbDbTblDSDbOptions::InitTableDefinition(CCbDbConnection* connection) {
    return CCbDbTblOptionsGeneric::InitTableDefinition(connection, "SERVOPTN");
}

// Fills a new database's options table. The values must agree with the fallbacks in
// ReadDSDbOptions; the port, for instance, is 9999 in both places. Options 18 and 20 get no row
// here, and ReadDSDbOptions passes 0 as their fallback.
bool CCbDbTblDSDbOptions::WriteDefaultOptions() {
    bool ok = SetIntOption(1, 4, OptName(1));
    ok = SetIntOption(2, 1, OptName(2)) && ok;
    ok = SetBoolOption(3, false, OptName(3)) && ok;
    ok = SetBoolOption(4, true, OptName(4)) && ok;
    ok = SetBoolOption(5, true, OptName(5)) && ok;
    ok = SetIntOption(6, 9999, OptName(6)) && ok;
    // The four minimum counts for passwords start at 0, so a new database demands no length and no
    // particular characters.
    for (int32_t n : {8, 9, 10, 11}) ok = SetIntOption(n, 0, OptName(n)) && ok;
    ok = SetBoolOption(12, false, OptName(12)) && ok;
    ok = SetBoolOption(13, false, OptName(13)) && ok;
    ok = SetIntOption(19, 0, OptName(19)) && ok;
    // Stored scrambled, unlike the other options, and under the same key that ReadDSDbOptions uses
    // to read it back.
    ok = SetScrambledOption(7, "", OptName(7), kCommPasswordMinLength, kCommPasswordKey) && ok;
    ok = SetBoolOption(21, true, OptName(21)) && ok;
    ok = SetBoolOption(22, true, OptName(22)) && ok;
    return ok;
}

// The second argument of each getter repeats the default from WriteDefaultOptions, so change both
// together. The result is true in every case; only an exception, caught by
// CDirectoryServerDB::ReadDSDbOptions, signals trouble.
bool CCbDbTblDSDbOptions::ReadDSDbOptions(CDSDbOptions& o) {
    o.m_dbLogLevel = GetIntOption(1, 4);
    o.m_eventLogLevel = GetIntOption(2, 1);
    o.m_startupLogDetail = GetBoolOption(3, false) ? 1 : 0;
    o.m_serviceWarning = GetBoolOption(4, true) ? 1 : 0;
    o.m_transactionEncryption = GetBoolOption(5, true) ? 1 : 0;
    // The option is read as a long and narrowed to 16 bits, so only values from 0 to 65535 come
    // back as they were stored; the default 9999 does.
    o.m_port = static_cast<uint16_t>(GetLongOption(6, 9999));
    GetUnscrambledOption(7, "", o.m_commPassword, kCommPasswordKey);
    o.m_passwordRules.m_minLength = GetLongOption(8, 0);
    o.m_passwordRules.m_minLetters = GetLongOption(9, 0);
    o.m_passwordRules.m_minDigits = GetLongOption(10, 0);
    o.m_passwordRules.m_minOthers = GetLongOption(11, 0);
    o.m_passwordRules.m_notLoginName = GetBoolOption(12, false) ? 1 : 0;
    o.m_passwordRules.m_noNamesInside = GetBoolOption(13, false) ? 1 : 0;
    o.m_passwordRules.m_expiryDays = GetIntOption(18, 0);
    o.m_passwordRules.m_reuseOption = GetIntOption(19, 0);
    o.m_passwordRules.m_reuseDays = GetIntOption(20, 0);
    o.m_adminPasswordWarning = GetBoolOption(21, true) ? 1 : 0;
    o.m_commPasswordWarning = GetBoolOption(22, true) ? 1 : 0;
    return true;
}

// Writes every option, including 18 and 20, which the defaults leave out. One failed setter does
// not stop the others, so false can mean a partly written set; SaveAXDbOptions runs this in a
// transaction and rolls it back.
bool CCbDbTblDSDbOptions::WriteDSDbOptions(const CDSDbOptions& o) {
    const CAXPasswordOptions& r = o.m_passwordRules;
    bool ok = SetIntOption(1, o.m_dbLogLevel, OptName(1));
    ok = SetIntOption(2, o.m_eventLogLevel, OptName(2)) && ok;
    ok = SetBoolOption(3, o.m_startupLogDetail != 0, OptName(3)) && ok;
    ok = SetBoolOption(4, o.m_serviceWarning != 0, OptName(4)) && ok;
    ok = SetBoolOption(5, o.m_transactionEncryption != 0, OptName(5)) && ok;
    ok = SetIntOption(6, o.m_port, OptName(6)) && ok;
    ok = SetScrambledOption(7, o.m_commPassword.GetCString(), OptName(7), kCommPasswordMinLength,
                            kCommPasswordKey) &&
         ok;
    ok = SetBoolOption(21, o.m_adminPasswordWarning != 0, OptName(21)) && ok;
    ok = SetBoolOption(22, o.m_commPasswordWarning != 0, OptName(22)) && ok;
    ok = SetIntOption(8, r.m_minLength, OptName(8)) && ok;
    ok = SetIntOption(9, r.m_minLetters, OptName(9)) && ok;
    ok = SetIntOption(10, r.m_minDigits, OptName(10)) && ok;
    ok = SetIntOption(11, r.m_minOthers, OptName(11)) && ok;
    ok = SetBoolOption(12, r.m_notLoginName != 0, OptName(12)) && ok;
    ok = SetBoolOption(13, r.m_noNamesInside != 0, OptName(13)) && ok;
    ok = SetIntOption(18, r.m_expiryDays, OptName(18)) && ok;
    ok = SetIntOption(19, r.m_reuseOption, OptName(19)) && ok;
    ok = SetIntOption(20, r.m_reuseDays, OptName(20)) && ok;
    return ok;
}

// ---------------------------------------------------------------- CDirectoryServerDB

CDirectoryServerDB::CDirectoryServerDB() = default;

// Close does nothing if the database never became initialized, for example when opening stopped
// half way. The three calls after it release whatever such an attempt left behind, and they also
// run after a successful Close, so they must cope with things already closed.
CDirectoryServerDB::~CDirectoryServerDB() {
    Close();
    CloseDatabaseTables();
    UnitializeDatabaseTables();
    m_connection.CloseConnection();
}

// The index must lie between 0 and kTableCount - 1; it is not checked. The version table is not in
// the array, so loops over Table() have to handle m_versionTable separately. The array's order is
// also the order of packing, opening and closing.
CCbDbTblGeneric* CDirectoryServerDB::Table(int index) {
    CCbDbTblGeneric* tables[kTableCount] = {
        &m_users, &m_options, &m_phoneEmailTypes, &m_phones, &m_emails, &m_oldPasswords, &m_log};
    return tables[index];
}

// Turns backslashes into slashes and makes sure the path ends in one. With folderIsFinal,
// "srv\data" becomes "srv/data/"; without it, the database's own folder name and a further slash
// follow. A null or empty folder starts from "/".
std::string CDirectoryServerDB::BuildFolder(const char* folder, bool folderIsFinal) {
    std::string path = folder ? folder : "";
    for (char& c : path)
        if (c == '\\') c = '/';
    // Callers append file names directly to the result, so the closing slash has to be there
    // exactly once.
    if (path.empty() || path.back() != '/') path += '/';
    if (!folderIsFinal) path += std::string(kDirectoryDbFolderName) + "/";
    return path;
}

namespace {

// Shared by the creation's temporary connection and by m_connection, so both use the same log
// names. It is called before Initialize on either connection.
void SetDirectoryLogNames(CCbDbConnection& connection) {
    connection.SetLogFileNames(kDirectoryActiveLogName, "DSLAST.LOG", "DSLASTOK.LOG");
}

// Writes the creation's mark with the paths of the files it is about to make,
// on the disk before the first of them: whole or not at all (written beside
// it, then renamed), so that a kill never leaves a list cut short.
bool WriteCreationMark(const std::string& marker, const std::vector<std::string>& files) {
    std::string text;
    for (const std::string& file : files) text += file + "\n";
    // The temporary file lies in the same folder as the mark, so the rename stays within one file
    // system and replaces the name in a single step.
    const std::string written = marker + ".new";
    const int fd = ::open(written.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = true;
    // A write may take only part of the text. If 200 of 300 bytes are accepted, the next pass
    // starts at offset 200 with 100 left. An interrupted call is repeated without moving on, and a
    // write of 0 bytes counts as failure, which also keeps the loop from spinning.
    for (size_t done = 0; ok && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    // The contents must reach the disk before the rename; otherwise a crash could leave the final
    // name on an incomplete list.
    ok = ok && ::fsync(fd) == 0;
    ::close(fd);
    ok = ok && ::rename(written.c_str(), marker.c_str()) == 0;
    if (!ok) ::unlink(written.c_str());
    return ok;
}

// Succeeds if the folder is already there or could be made. The created flag is true only for a
// folder made by this call, and the undo step relies on it to leave older folders alone. On
// failure errno holds the cause for LogFolderFailure.
bool MakeFolder(const std::string& path, bool& created) {
    created = false;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        // The stat call succeeded and so left no error code; this one is set by hand for the
        // caller to log.
        errno = EEXIST;
        return false;
    }
    // Makes a single level only. A missing parent fails with ENOENT, for which LogFolderFailure
    // has its own wording.
    if (::mkdir(path.c_str(), 0755) != 0) return false;
    created = true;
    return true;
}

// Adds a cause for three known error codes. Any other code gives the sentence without a cause, but
// the number is still passed to the log.
void LogFolderFailure(const std::string& path, int error) {
    CAXString text("Unable to create directory for the DirectoryServerDB");
    if (error == EEXIST)
        text += " because the name matched an existing file or device";
    else if (error == ENOENT)
        text += " because the parent directory does not exist";
    else if (error == EACCES)
        text += " because permission was denied";
    text += ".  Directory name is ";
    text += path.c_str();
    LogDb(kLogError, text.GetCString(), error);
}

}  // namespace

// Brings the database up in a fixed order: clear away an unfinished creation, create the database
// if it is missing, then open it. If a damaged table stops the opening, one repair from the last
// log is tried, followed by one more opening. Returns true only once OpenDatabase has succeeded.
bool CDirectoryServerDB::Initialize(const char* folder, bool flushAfterWrite, bool folderIsFinal) {
    try {
        m_flushAfterWrite = flushAfterWrite;
        const std::string dbFolder = BuildFolder(folder, folderIsFinal);
        // Has to come before the check for the version file. A creation killed after making that
        // file would otherwise pass for a finished database.
        if (!RemoveUnfinishedCreation(dbFolder)) return false;
        CAXString versionFile;
        // The data file of OWNERLCK stands for the whole database: if it cannot be read, a
        // creation is tried. Whether that worked shows in OpenDatabase below.
        BuildDataFilePath(&versionFile, dbFolder.c_str(), "OWNERLCK");
        if (!CheckFileAccess(versionFile.GetCString(), 'r', nullptr))
            CreateDirectoryServerDB(folder, folderIsFinal);
        m_folder = dbFolder;
        bool repair = false;
        if (OpenDatabase(repair)) return true;
        // A failure without the repair flag, such as a lock that could not be obtained, is nothing
        // a repair could mend, so it ends here.
        if (!repair) return false;
        // The repair works on the table files themselves, so the tables, their definitions and the
        // connection are all released first. OpenDatabase sets them up again afterwards.
        CloseDatabaseTables();
        UnitializeDatabaseTables();
        m_connection.CloseConnection();
        // The previous run's log, where the connection keeps it.
        CAXString lastLog;
        m_connection.GetLastLogFilePath(&lastLog);
        std::string message;
        std::vector<ax::platform::xbase::Log4FixTable> repaired;
        if (log4Fix(lastLog.GetCString(), &message, &repaired) != 0) {
            LogDb(kLogError, "Fixing the database failed: ", message.c_str());
            return false;
        }
        LogDb(kLogWarning, RepairedTablesText(repaired).c_str());
        // OpenDatabase resets the flag before it starts, so afterwards it tells whether the second
        // attempt failed on damage again. There is no third attempt.
        if (OpenDatabase(repair)) return true;
        if (repair)
            LogDb(kLogError, "Fixing the database returned successfully, but the server database still could "
                           "not be opened.");
        return false;
    } catch (...) {
        LogUnexpected("CDirectoryServerDB::Initialize");
        return false;
    }
}

// Finds the mark a killed creation left behind and deletes the files listed in it. True means the
// way is clear, including the usual case of no mark at all; false means leftovers remain and the
// database must not be opened.
bool CDirectoryServerDB::RemoveUnfinishedCreation(const std::string& dbFolder) {
    namespace fs = std::filesystem;
    const std::string marker = dbFolder + kDirectoryCreatingMarker;
    std::error_code error;
    fs::remove(marker + ".new", error);  // a mark never put in place
    std::ifstream listed(marker);
    if (!listed) return true;
    // A listed file that does not exist is no failure, since the creation may have been killed
    // before making it. The folder ends in a slash, so for "a/b/" the parent path is "a/b", the
    // same as for a listed "a/b/x"; a path in any other folder is skipped.
    bool removed = true;
    // Only the files of this folder that the creation named.
    for (std::string file; std::getline(listed, file);)
        if (fs::path(file).parent_path() == fs::path(dbFolder).parent_path() &&
            fs::is_regular_file(file, error) && !fs::remove(file, error) && error)
            removed = false;
    listed.close();
    // The mark goes last and only if all the files went. After a failure it stays, so the next
    // start tries the removal again.
    if (!removed || (!fs::remove(marker, error) && error)) {
        const std::string text = "Unable to remove the directory server database in " + dbFolder +
                                 ", whose creation never finished: " + error.message();
        LogDb(kLogError, text.c_str(), error.value());
        return false;
    }
    const std::string text =
        "The directory server database in " + dbFolder + " was removed because its creation never finished.";
    LogDb(kLogWarning, text.c_str());
    return true;
}

// Builds a complete database with its own connection and table objects, leaving m_connection and
// the member tables untouched. The steps are folders, table definitions, check for existing files,
// creation mark, tables, version row, default options, administrator and finally removal of the
// mark. A failure on the way takes back what this call made.
bool CDirectoryServerDB::CreateDirectoryServerDB(const char* folder, bool folderIsFinal) {
    if (folder == nullptr) {
        LogDb(kLogError, "CreateNorvaneServerDB: pszDbDirectory parameter is NULL");
        return false;
    }
    const std::string dbFolder = BuildFolder(folder, folderIsFinal);
    bool createdFolder = false, createdLog = false;
    if (!MakeFolder(dbFolder, createdFolder)) {
        LogFolderFailure(dbFolder, errno);
        return false;
    }
    m_folder = dbFolder;
    const std::string logFolder = dbFolder + "LogDb/";
    if (!MakeFolder(logFolder, createdLog)) {
        LogFolderFailure(logFolder, errno);
        // Only a folder made by this call is removed, and rmdir deletes it only if it is empty.
        if (createdFolder) ::rmdir(dbFolder.c_str());
        return false;
    }

    CCbDbConnection connection;
    SetDirectoryLogNames(connection);
    CCbDbTblDSUser users;
    CCbDbTblDSDbOptions options;
    CCbDbTblDSPhoneEmailType types;
    CCbDbTblDSPhoneNumber phones;
    CCbDbTblDSEmail emails;
    CCbDbTblDSOldPassword oldPasswords;
    CCbDbTblDSMessageLog log;
    CCbDbTblOwnershipLock version;
    // The version table belongs to this list, unlike the one behind Table(), because its files
    // must also be created, listed in the mark and undone.
    CCbDbTblGeneric* tables[] = {&users, &options, &types, &phones, &emails, &oldPasswords, &log, &version};

    // Everything this creation made goes again when it fails part way, so
    // that the next start creates the database afresh instead of opening a
    // half one.
    std::vector<std::string> madeFiles;
    // The tables close before the connection they were defined on.
    auto closeAll = [&]() {
        for (auto* table : tables) {
            table->CloseTable();
            table->ResetTableDefinition();
        }
        connection.CloseConnection();
    };
    // Closes everything first and then deletes. As long as madeFiles is empty no table file is
    // touched, and the folders go only if this call created them.
    auto undo = [&]() {
        closeAll();
        std::error_code ec;
        for (const auto& file : madeFiles) std::filesystem::remove(file, ec);
        if (createdLog) std::filesystem::remove_all(logFolder, ec);
        if (createdFolder) std::filesystem::remove_all(dbFolder, ec);
    };

    if (!connection.Initialize(dbFolder.c_str(), false)) {
        undo();
        return false;
    }
    for (auto* table : tables) {
        if (!table->InitTableDefinition(&connection)) {
            LogDb(kLogError, "CreateNorvaneServerDB: unable to initialize the table objects");
            undo();
            return false;
        }
    }
    // Must run before madeFiles is filled. Files found here belong to an earlier database, so this
    // exit only closes and never calls undo; one existing file of any table is enough to stop the
    // creation.
    for (auto* table : tables) {
        if (table->TableFilesExist()) {
            closeAll();
            return false;
        }
    }
    // Collects the data, index and memo path of every table before any of them exists, because the
    // mark has to name them in advance. A table without a memo file is listed all the same;
    // removing a path that has no file is no error.
    for (auto* table : tables) {
        CAXString data, index, memo;
        BuildDataFilePath(&data, dbFolder.c_str(), table->GetTableName());
        BuildIndexFilePath(&index, dbFolder.c_str(), table->GetTableName());
        BuildMemoFilePath(&memo, dbFolder.c_str(), table->GetTableName());
        madeFiles.insert(madeFiles.end(), {data.GetCString(), index.GetCString(), memo.GetCString()});
    }
    // A process killed from here on leaves files that are no database: the
    // mark lets the next open remove them and create the database afresh.
    const std::string marker = dbFolder + kDirectoryCreatingMarker;
    if (!WriteCreationMark(marker, madeFiles)) {
        // Saved at once, since the logging that follows may change errno.
        const int error = errno;
        LogDb(kLogError,
              "Unable to create the directory server database because its creation mark could not be "
              "written.",
              error);
        std::error_code ec;
        std::filesystem::remove(marker, ec);
        undo();
        return false;
    }
    // Added after the table files, so undo deletes the mark after them. If the process is killed
    // during the undo, the mark is still there to name what is left.
    madeFiles.push_back(marker);
    // From the first table on, each failure is logged before undo runs, because undo resets the
    // table that holds the error text.
    for (auto* table : tables) {
        if (!table->CreateTable()) {
            CAXString text("Unable to create the ");
            text += table->GetTableName();
            text += " table due to the following error: ";
            text += table->GetErrorText() ? table->GetErrorText() : "";
            LogDb(kLogError, text.GetCString(), table->GetErrorCode());
            undo();
            return false;
        }
    }
    if (!WriteVersionRow(version)) {
        LogDb(kLogError,
            "Unable to create the directory server database because its version row could not be written.");
        undo();
        return false;
    }
    if (!options.WriteDefaultOptions()) {
        LogDb(kLogError,
            "Unable to create the directory server database because its options could not be written.");
        undo();
        return false;
    }
    LogDb(kLogWarning, "The directory server database did not exist, so one was created.");
    // A new database gets one user, so that there is an account to log in with. Its login name is
    // stored scrambled like any other, through WriteRecordFields.
    CNVUser admin;
    admin.FirstName.Assign("System");
    admin.LastName.Assign("Administrator");
    admin.LoginName.Assign("Administrator");
    admin.Password.Empty();
    admin.CommDenied.Empty();
    int32_t id = -1;
    if (!users.WriteRecordToDatabase(&admin, &id, 0)) {
        LogDb(kLogError,
            "Unable to create the directory server database because its administrator could not be "
            "written.");
        undo();
        return false;
    }
    // All tables are flushed and closed while the mark still exists. Removing it earlier could
    // leave a half written database that the next start takes for a complete one.
    for (auto* table : tables) table->FlushTable();
    closeAll();
    std::error_code ec;
    // This is the moment the creation counts as finished. A kill before it makes the next
    // Initialize delete the files and start again.
    std::filesystem::remove(marker, ec);
    return true;
}

// Prepares the connection, obtains the lock through the version table and then defines the data
// tables. Steps already done are skipped, so it can be called again after a partial attempt. No
// data table is opened here.
bool CDirectoryServerDB::GetServerDBLock() {
    try {
        if (!m_connection.IsInitialized()) {
            SetDirectoryLogNames(m_connection);
            if (!m_connection.Initialize(m_folder.c_str(), false)) return false;
        }
        int32_t status = 0;
        // The lock is obtained before any data table is packed or opened, and the expected version
        // is handed over with it. On failure the error text is logged before the version table is
        // closed.
        if (!m_versionTable.ObtainDatabaseLock(&m_connection, kDirectoryDbVersion, &status)) {
            LogDb(kLogError, m_versionTable.GetErrorText() ? m_versionTable.GetErrorText() : "",
                m_versionTable.GetErrorCode());
            m_versionTable.CloseTable();
            return false;
        }
        for (int i = 0; i < kTableCount; ++i) {
            if (!Table(i)->IsDefined() && !Table(i)->InitTableDefinition(&m_connection)) {
                LogDb(kLogError, "The CDirectoryServerDB object's table initialization failed.");
                return false;
            }
        }
        return true;
    } catch (...) {
        LogUnexpected("CDirectoryServerDB::GetServerDBLock");
        return false;
    }
}

// Packs the tables in turn and stops at the first failure, leaving the later ones unpacked. That
// is logged only as a warning, and OpenDatabase carries on regardless, since an unpacked table can
// still be used.
bool CDirectoryServerDB::CompactDatabaseTables() {
    for (int i = 0; i < kTableCount; ++i) {
        if (!Table(i)->PackDatabaseTable()) {
            CAXString text("Unable to pack the ");
            text += Table(i)->GetTableName();
            text += " table due to the following error: ";
            text += Table(i)->GetErrorText() ? Table(i)->GetErrorText() : "";
            LogDb(kLogWarning, text.GetCString(), Table(i)->GetErrorCode());
            return false;
        }
    }
    return true;
}

// Opens the tables in order and stops at the first that fails. Only damage sets repairNeeded;
// other errors leave it as it was. Tables opened before the failure stay open, so the caller has
// to close them.
bool CDirectoryServerDB::OpenDatabaseTables(bool& repairNeeded) {
    for (int i = 0; i < kTableCount; ++i) {
        if (!Table(i)->OpenTable(kDbAccessKeep)) {
            CAXString text("Unable to open the ");
            text += Table(i)->GetTableName();
            text += " table due to the following error: ";
            text += Table(i)->GetErrorText() ? Table(i)->GetErrorText() : "";
            LogDb(kLogError, text.GetCString(), Table(i)->GetErrorCode());
            if (Table(i)->GetErrorCode() == ax::platform::xbase::kErrDamaged) repairNeeded = true;
            return false;
        }
    }
    return true;
}

// Packing takes place under the lock and before the tables are opened for normal work. The last
// log is marked as good only after every table has opened, and m_initialized is set at the very
// end, so no record operation starts on a half open database.
bool CDirectoryServerDB::OpenDatabase(bool& repairNeeded) {
    repairNeeded = false;
    if (!GetServerDBLock()) return false;
    CompactDatabaseTables();
    if (!OpenDatabaseTables(repairNeeded)) return false;
    m_connection.MarkLastLogOk();
    m_initialized = true;
    return true;
}

// Tries to close every table even if one fails, since a failed close can mean data that did not
// reach the disk. Each failure is logged by itself, and false says that at least one occurred.
bool CDirectoryServerDB::CloseDatabaseTables() {
    bool written = true;
    try {
        auto close = [&](CCbDbTblGeneric& table) {
            if (table.CloseTable()) return;
            written = false;
            CAXString text("Unable to write the ");
            text += table.GetTableName() ? table.GetTableName() : "";
            text += ax::platform::IsNoRoomError(table.GetSystemError()) ? " table to the disk because the disk is full: "
                                                                         : " table to the disk due to the following error: ";
            text += table.GetErrorText() ? table.GetErrorText() : "";
            LogDb(kLogError, text.GetCString(), table.GetErrorCode());
        };
        for (int i = 0; i < kTableCount; ++i) close(*Table(i));
        // The version table, through which the lock was obtained, closes after the data tables.
        close(m_versionTable);
    } catch (...) {
        LogUnexpected("CDirectoryServerDB::CloseDatabaseTables", kLogWarning);
        written = false;
    }
    return written;
}

// Drops the definitions so that GetServerDBLock builds them anew; it skips tables that are still
// defined. The tables should be closed first, as all callers here do.
void CDirectoryServerDB::UnitializeDatabaseTables() {
    try {
        for (int i = 0; i < kTableCount; ++i) Table(i)->ResetTableDefinition();
        m_versionTable.ResetTableDefinition();
    } catch (...) {
        LogUnexpected("CDirectoryServerDB::UnitializeDatabaseTables", kLogWarning);
    }
}

bool CDirectoryServerDB::Close() {
    std::lock_guard<std::recursive_mutex> lock(m_dbMutex);
    if (!m_initialized) return true;
    // Cleared under the mutex before anything is closed, so an operation that was waiting for the
    // lock finds the flag down and refuses. A second Close returns true at once.
    m_initialized = false;
    try {
        const bool written = CloseDatabaseTables();
        UnitializeDatabaseTables();
        // CloseConnection stands first so that it runs even when a table could not be written; the
        // result still reports that failure.
        return m_connection.CloseConnection() && written;
    } catch (...) {
        return false;
    }
}

// Flushes the tables only after a successful commit and only if Initialize was asked for it. The
// result is that of the commit alone; the flushes do not affect it.
bool CDirectoryServerDB::CommitTransactionWithFileFlushing() {
    const bool ok = m_connection.CommitTransaction();
    if (ok && m_flushAfterWrite)
        for (int i = 0; i < kTableCount; ++i) Table(i)->FlushTable();
    return ok;
}

// ---------------------------------------------------------------- users

bool CDirectoryServerDB::ReadAllUsersIntoUserList(CNVUserList& list) {
    constexpr const char* kPrefix = "Unable to read the list of users from the database because ";
    try {
        if (!m_initialized) {
            LogDb(kLogError, kPrefix, kNotInitialized);
            return false;
        }
        // Only an empty list is accepted, so reading into a filled one cannot add the same users
        // twice.
        if (list.GetCount() != 0) {
            LogDb(kLogError, kPrefix);
            return false;
        }
        bool ok = true;
        // Holds the users between the two walks. Each pointer later goes either to the list or to
        // delete.
        std::vector<CNVUser*> users;
        for (bool more = m_users.First(); more; more = m_users.Next()) {
            auto user = std::make_unique<CNVUser>();
            if (!m_users.ReadUser(user.get())) {
                LogDb(kLogError, kPrefix, "reading the user object failed");
                // One unreadable row does not end the walk: the remaining users are still
                // delivered, and the false result tells the caller that the list is incomplete.
                ok = false;
                continue;
            }
            users.push_back(user.release());
        }
        // The child tables are walked after the user walk: each walk moves its own table's cursor only.
        for (CNVUser* user : users) {
            const char* reason = nullptr;
            if (!ReadPhoneNumberList(*user))
                reason = "the user phone number list could not be read.";
            else if (!ReadEmailList(*user))
                reason = "the user email list could not be read.";
            else if (!ReadOldPasswordList(*user))
                reason = "the old password list could not be read.";
            // A user whose child lists are incomplete is dropped altogether. Saving such a record
            // later would replace all its child rows by the shorter list and lose the unread ones.
            // The append is tried only when there is no reason to refuse.
            if (reason != nullptr || !list.AppendIfNotNull(user)) {
                if (reason) LogDb(kLogError, kPrefix, reason);
                delete user;
                ok = false;
            }
        }
        return ok;
    } catch (...) {
        LogUnexpected("CDirectoryServerDatabase::ReadAllUsersIntoUserList");
        return false;
    }
}

namespace {

// Common body of the three child list readers, which differ only in the table, the item type and
// the function that reads a row.
template <class List, class Item, class Table, class ReadRow>
bool ReadChildList(std::recursive_mutex& mutex, bool initialized, Table& table, CNVUser& user, List& list,
                   const char* prefix, const char* readFailed, ReadRow readRow) {
    // Emptied before anything can fail, so no entries from an earlier read survive a false result.
    list.DeleteAll();
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (!initialized) return false;
    return table.ForEachRowOf(user.m_recordId, [&]() {
        // The item is freed automatically if reading fails; otherwise release() hands it over to
        // the list.
        auto item = std::make_unique<Item>();
        if (!readRow(item.get())) {
            LogDb(kLogError, prefix, readFailed);
            return false;
        }
        return list.Append(item.release()) != 0;
    });
}

// Replaces the owner's rows by the list: every earlier row goes, then each
// entry not marked deleted is written as a new row in list order.
template <class List, class Table>
bool ReplaceChildRows(Table& table, List& list, int32_t userId, const char* prefix) {
    // Deleting comes first, so a failure later on has already removed the old rows. Only the
    // caller's transaction can bring them back, which is why this must run inside one.
    if (!table.DeleteRowsOf(userId)) {
        LogDb(kLogError, prefix, table.GetErrorText());
        return false;
    }
    // List positions count from 1, so the last one equals GetCount().
    for (int32_t i = 1; i <= list.GetCount(); ++i) {
        auto* item = list.GetAt(i);
        if (item == nullptr || item->IsDeleted()) continue;
        item->UserID = userId;
        // The old row is already gone, so the entry is written as a new one with a new id. Ids of
        // child rows therefore change with every save and should not be kept elsewhere.
        item->m_recordId = -1;
        int32_t id = -1;
        if (!table.WriteRecordToDatabase(item, &id, 0)) {
            LogDb(kLogError, prefix, table.GetErrorText());
            return false;
        }
        item->m_recordId = id;
    }
    // Entries marked deleted are gone from the store now, and from the record too.
    for (int32_t i = list.GetCount(); i >= 1; --i) {
        auto* item = list.GetAt(i);
        if (item != nullptr && item->IsDeleted()) {
            // Taking out an entry moves the later ones down, hence the walk from the end. With
            // three entries and the second deleted, the third moves to position 2, which is
            // already behind the loop. The entry is taken out of the list first and freed
            // afterwards.
            list.RemoveItems(1, i);
            delete item;
        }
    }
    return true;
}

}  // namespace

// Takes the mutex itself inside ReadChildList. The mutex is recursive, so the call also works from
// a thread that already holds it.
bool CDirectoryServerDB::ReadPhoneNumberList(CNVUser& user) {
    try {
        return ReadChildList<CPhoneNumberList, CPhoneNumber>(
            m_dbMutex, m_initialized, m_phones, user, user.GetPhoneNumbers(),
            "Unable to read the phone number because ", "the phone number could not be read.",
            [&](CPhoneNumber* item) { return m_phones.ReadPhoneOrEmail(item); });
    } catch (...) {
        LogUnexpected("CDirectoryServerDB::ReadPhoneNumberList");
        return false;
    }
}

bool CDirectoryServerDB::ReadEmailList(CNVUser& user) {
    try {
        return ReadChildList<CEmailList, CEmail>(
            m_dbMutex, m_initialized, m_emails, user, user.GetEmails(),
            "Unable to read the email list because ", "the email could not be read.",
            [&](CEmail* item) { return m_emails.ReadPhoneOrEmail(item); });
    } catch (...) {
        LogUnexpected("CDirectoryServerDB::ReadEmailList");
        return false;
    }
}

bool CDirectoryServerDB::ReadOldPasswordList(CNVUser& user) {
    try {
        return ReadChildList<COldPasswordList, COldPassword>(
            m_dbMutex, m_initialized, m_oldPasswords, user, user.GetOldPasswords(),
            "Unable to read the old password list because ", "the old password could not be read.",
            [&](COldPassword* item) { return m_oldPasswords.ReadOldPassword(item); });
    } catch (...) {
        LogUnexpected("CDirectoryServerDB::ReadOldPasswordList");
        return false;
    }
}

// Neither this nor the two methods after it locks or opens a transaction; SaveUserRecord does both
// before calling them. Any other caller has to do the same, because the old rows are deleted
// before the new ones are written.
bool CDirectoryServerDB::SavePhoneNumberList(CPhoneNumberList& list, int32_t userId) {
    return ReplaceChildRows(m_phones, list, userId, "Unable to save phone number because ");
}
bool CDirectoryServerDB::SaveEmailList(CEmailList& list, int32_t userId) {
    return ReplaceChildRows(m_emails, list, userId, "Unable to save email address because ");
}
bool CDirectoryServerDB::SaveOldPasswordList(COldPasswordList& list, int32_t userId) {
    return ReplaceChildRows(m_oldPasswords, list, userId, "Unable to save old password because ");
}

// Writes the user and its three child lists as one unit and returns the user's record id, or -1 if
// anything failed. Once the transaction has started, each failure before the commit rolls it back,
// so the tables never keep a user with half its lists.
int32_t CDirectoryServerDB::SaveUserRecord(CNVUser& user) {
    constexpr const char* kPrefix = "Unable to save user record because ";
    std::lock_guard<std::recursive_mutex> lock(m_dbMutex);
    if (!m_initialized) {
        LogDb(kLogError, kPrefix, kNotInitialized);
        return -1;
    }
    if (!m_connection.StartTransaction()) {
        LogDb(kLogError, kPrefix, "could not start a transaction.");
        return -1;
    }
    try {
        int32_t id = -1;
        // The user row goes first because a new user gets its id here, and the child rows need
        // that id in their UserID column.
        if (!m_users.WriteRecordToDatabase(&user, &id, 0)) {
            LogDb(kLogError, kPrefix,
                m_users.GetErrorText() ? m_users.GetErrorText() : "the user could not be written.");
            m_connection.RollbackTransaction();
            return -1;
        }
        user.m_recordId = id;
        const char* reason = nullptr;
        if (!SavePhoneNumberList(user.GetPhoneNumbers(), id))
            reason = "the user phone number list could not be saved.";
        else if (!SaveEmailList(user.GetEmails(), id))
            reason = "the user email list could not be saved.";
        else if (!SaveOldPasswordList(user.GetOldPasswords(), id))
            reason = "the old password list could not be saved.";
        if (reason != nullptr) {
            LogDb(kLogError, kPrefix, reason);
            m_connection.RollbackTransaction();
            return -1;
        }
        // The record now matches what is about to be committed, so it no longer counts as changed
        // or deleted.
        user.m_changed = 0;
        user.m_deleted = 0;
        return CommitTransactionWithFileFlushing() ? id : -1;
    } catch (...) {
        LogUnexpected("CDirectoryServerDatabase::SaveUserRecord");
        m_connection.RollbackTransaction();
        return -1;
    }
}

bool CDirectoryServerDB::DeleteUserRecord(int32_t recordId) {
    constexpr const char* kPrefix = "Unable to delete user record because ";
    std::lock_guard<std::recursive_mutex> lock(m_dbMutex);
    if (!m_initialized) {
        LogDb(kLogError, kPrefix, kNotInitialized);
        return false;
    }
    // A record that has never been stored carries -1, so there is no row to look for.
    if (recordId == -1) {
        LogDb(kLogError, kPrefix, "reading the user object failed");
        return false;
    }
    try {
        if (!m_connection.StartTransaction()) {
            LogDb(kLogError, kPrefix, "could not start a transaction.");
            return false;
        }
        bool ok = m_users.DeleteRecordFromDatabase(recordId);
        // Each step runs only if the one before it worked. Without these deletions the child rows
        // would stay behind with the id of a user that no longer exists; the rollback below
        // restores the user row if one of them fails.
        ok = ok && m_phones.DeleteRowsOf(recordId) && m_emails.DeleteRowsOf(recordId) &&
             m_oldPasswords.DeleteRowsOf(recordId);
        if (!ok) {
            m_connection.RollbackTransaction();
            return false;
        }
        return CommitTransactionWithFileFlushing();
    } catch (...) {
        LogUnexpected("CDirectoryServerDatabase::DeleteUserRecord");
        m_connection.RollbackTransaction();
        return false;
    }
}

// ---------------------------------------------------------------- options

bool CDirectoryServerDB::SaveAXDbOptions(const CDSDbOptions& options) {
    constexpr const char* kPrefix = "Unable to save database options because ";
    std::lock_guard<std::recursive_mutex> lock(m_dbMutex);
    if (!m_initialized) {
        LogDb(kLogError, kPrefix, kNotInitialized);
        return false;
    }
    if (!m_connection.StartTransaction()) {
        LogDb(kLogError, kPrefix, "could not start a transaction.");
        return false;
    }
    try {
        // The error text is logged before the rollback, while the table still holds the error of
        // the failed write.
        if (!m_options.WriteDSDbOptions(options)) {
            LogDb(kLogError, kPrefix, m_options.GetErrorText() ? m_options.GetErrorText() : "");
            m_connection.RollbackTransaction();
            return false;
        }
        return CommitTransactionWithFileFlushing();
    } catch (...) {
        LogUnexpected("CDirectoryServerDatabase::SaveAXDbOptions");
        m_connection.RollbackTransaction();
        return false;
    }
}

// Reading needs the mutex but no transaction, since nothing is changed.
bool CDirectoryServerDB::ReadDSDbOptions(CDSDbOptions& options) {
    std::lock_guard<std::recursive_mutex> lock(m_dbMutex);
    if (!m_initialized) {
        LogDb(kLogError, "Unable to read the database options from the database because ", kNotInitialized);
        return false;
    }
    try {
        return m_options.ReadDSDbOptions(options);
    } catch (...) {
        LogUnexpected("CDirectoryServerDatabase::ReadDSDbOptions");
        return false;
    }
}

// ---------------------------------------------------------------- message log

int32_t CDirectoryServerDB::AddLogMessage(int32_t kind, const char* text, int32_t errorNumber, const char*,
                                          const char* userName) {
    std::lock_guard<std::recursive_mutex> lock(m_dbMutex);
    // Gives up silently here, unlike the user and option methods, which log that the database is
    // not initialized.
    if (!m_initialized) return -1;
    try {
        const int32_t id = m_log.AppendLogMessage(kind, text, errorNumber, userName);
        // Flushed with every message, whatever m_flushAfterWrite says, so the latest entries are
        // on record if the server stops abruptly.
        m_log.FlushTable();
        // Trims the log after the new row has been added, so that row counts too. The second
        // argument is a tenth by integer division: a bound of 1000 passes 100, and a bound below
        // 10 passes 0.
        m_log.KeepNewestRows(m_messageLogBound, m_messageLogBound / 10);
        return id;
    } catch (...) {
        return -1;
    }
}

bool CDirectoryServerDB::ReadAllLogMessagesIntoList(CDSLogMessageList& list) {
    constexpr const char* kPrefix = "Unable to read the list of log messages from the database because ";
    // Happens before the checks, so the list is empty even when the database is not open.
    list.DeleteAll();
    std::lock_guard<std::recursive_mutex> lock(m_dbMutex);
    if (!m_initialized) return false;
    try {
        bool ok = true;
        for (bool more = m_log.First(); more; more = m_log.Next()) {
            auto entry = std::make_unique<CDSLogMessage>();
            if (!m_log.ReadLogMessage(entry.get())) {
                LogDb(kLogError, kPrefix, "reading the log message object failed");
                ok = false;
                // An unreadable entry is skipped, and the rest are still delivered along with a
                // false result.
                continue;
            }
            list.Append(std::move(entry));
        }
        return ok;
    } catch (...) {
        LogDb(kLogError, kPrefix,
            "an unexpected error occurred in CDirectoryServerDB::ReadAllLogMessagesIntoList.");
        return false;
    }
}

bool CDirectoryServerDB::DeleteAllLogMessages() {
    std::lock_guard<std::recursive_mutex> lock(m_dbMutex);
    if (!m_initialized) return false;
    for (bool more = m_log.First(); more; more = m_log.Next()) {
        // d4delete works directly on the data handle, past the table object, so the object has to
        // be told about the change first.
        m_log.SetModified();
        // This only marks the row as deleted; the space is reclaimed when the table is packed,
        // which happens in CompactDatabaseTables at the next opening.
        d4delete(m_log.GetDataHandle());
    }
    return true;
}

bool CDirectoryServerDB::DeleteLogMessagesUpToDate(const CNVBaseDateTime& limit) {
    // A limit without a date is refused, because comparing against it could not tell which entries
    // are old.
    if (!m_initialized || !limit.IsSet()) return false;
    std::lock_guard<std::recursive_mutex> lock(m_dbMutex);
    for (bool more = m_log.First(); more; more = m_log.Next()) {
        CNVDateTime date;
        m_log.GetFieldDateTime(m_log.m_logDate, &date);
        // The limit itself is included: an entry that compares equal to it is deleted, and only
        // later ones stay.
        if (date.Compare(limit, true) <= 0) {
            m_log.SetModified();
            // Stops at the first failure. There is no transaction here, so rows already marked
            // stay deleted, and calling again simply continues with the rest.
            if (d4delete(m_log.GetDataHandle()) != 0) return false;
        }
    }
    m_log.FlushTable();
    return true;
}
