/*
 * Stores the server's options as numbered entries of one table and moves them to and from a
 * CServerDbOptions. The typed getters and setters are generated from the AX_SERVER_OPTIONS list,
 * where each entry names the form that decides how its value is kept: plain, scrambled or hashed.
 * ReadAllOptions and WriteAllOptions go through these accessors, and WriteDefaultOptions fills a
 * new table from the same list. The local administrator password is stored as a hash, so reading
 * puts a marker in its place and writing skips that marker.
 */
#include "server/db/serverdb/server_options.h"

#include <cstdlib>
#include <string>

#include "foundation/values/ax_utils.h"
#include "model/person.h"
#include "server/db/serverdb/admin_password.h"

// ---------------------------------------------------------------- table

bool CCbDbTblServerOptions::InitTableDefinition(CCbDbConnection* connection) {
    // The layout is that of the generic option table; only the table name is particular to the
    // server.
    return CCbDbTblOptionsGeneric::InitTableDefinition(connection, "SERVOPTN");
}

namespace {
// The scramble strength of each scrambled option.
constexpr int32_t ScrambleKeyOf(int32_t number) {
    // Option 23 has a key of its own and every other scrambled option shares the second one.
    // Getter and setter both ask here, so a value is read with the key it was written with;
    // changing a key makes values already stored unreadable.
    return number == 23 ? CCbDbTblServerOptions::kSmtpPasswordKey
                        : CCbDbTblServerOptions::kDirectoryPasswordKey;
}
}  // namespace

// Here missing is what the getter gives when the option has no row, while stored is handed on to
// the setter. The text is placed in the caller's out.
#define AX_SERVER_OPTION_DEFINE_Text(number, Name, stored, missing)                                          \
    const char* CCbDbTblServerOptions::Get##Name(CAXString& out) {                                           \
        return GetStringOption(number, missing, out);                                                        \
    }                                                                                                        \
    bool CCbDbTblServerOptions::Set##Name(const char* value) {                                               \
        return SetOption(number, value, stored);                                                             \
    }
// The caller deals in plain text on both sides; only the row holds the scrambled form. The setter
// also passes a minimum length, which the getter does not need.
#define AX_SERVER_OPTION_DEFINE_Scrambled(number, Name, stored, missing)                                     \
    const char* CCbDbTblServerOptions::Get##Name(CAXString& out) {                                           \
        return GetUnscrambledOption(number, missing, out, ScrambleKeyOf(number));                            \
    }                                                                                                        \
    bool CCbDbTblServerOptions::Set##Name(const char* value) {                                               \
        return SetScrambledOption(number, value, stored, kScrambleMinLength, ScrambleKeyOf(number));         \
    }
#define AX_SERVER_OPTION_DEFINE_Bool(number, Name, stored, missing)                                          \
    bool CCbDbTblServerOptions::Get##Name() {                                                                \
        return GetBoolOption(number, missing);                                                               \
    }                                                                                                        \
    bool CCbDbTblServerOptions::Set##Name(bool value) {                                                      \
        return SetBoolOption(number, value, stored);                                                         \
    }
// Generates no getter, so such an option can be set and gets its default, but ReadAllOptions has
// no way to fill a field from it.
#define AX_SERVER_OPTION_DEFINE_WriteOnlyBool(number, Name, stored, missing)                                 \
    bool CCbDbTblServerOptions::Set##Name(bool value) {                                                      \
        return SetBoolOption(number, value, stored);                                                         \
    }
// Values are signed 16-bit numbers here, while CServerDbOptions holds them unsigned, hence the
// casts in the two functions that copy them.
#define AX_SERVER_OPTION_DEFINE_Short(number, Name, stored, missing)                                         \
    int16_t CCbDbTblServerOptions::Get##Name() {                                                             \
        return GetIntOption(number, missing);                                                                \
    }                                                                                                        \
    bool CCbDbTblServerOptions::Set##Name(int16_t value) {                                                   \
        return SetIntOption(number, value, stored);                                                          \
    }
// The password can be checked but not read back. A null password counts as empty. FindOption tells
// an absent row from an empty one, and an absent row means comparing with the missing value. A row
// is either a hash, which is verified as such, or scrambled text, which is unscrambled and
// compared. The setter writes only hashes, so a scrambled row becomes a hash at the next change;
// if hashing gives an empty string, the setter returns false and leaves the row as it was.
#define AX_SERVER_OPTION_DEFINE_Hashed(number, Name, stored, missing)                                        \
    bool CCbDbTblServerOptions::Check##Name(const char* password) {                                          \
        CAXString value;                                                                                     \
        GetStringOption(number, "", value);                                                                  \
        const char* given = password != nullptr ? password : "";                                             \
        bool found = false;                                                                                  \
        if (!FindOption(number, found, false) || !found) return CAXString(missing).CompareText(given) == 0;  \
        if (IsAdminPasswordHash(value.GetCString())) return VerifyAdminPassword(value.GetCString(), given);  \
        CAXString plain;                                                                                     \
        UnscrambleText(value.GetCString(), plain, kLocalAdminPasswordKey);                                   \
        return plain.CompareText(given) == 0;                                                                \
    }                                                                                                        \
    bool CCbDbTblServerOptions::Set##Name(const char* password) {                                            \
        std::string hash = HashAdminPassword(password);                                                      \
        return !hash.empty() && SetOption(number, hash.c_str(), stored);                                     \
    }
// Pastes the form onto the macro name, so an entry with the form Bool uses
// AX_SERVER_OPTION_DEFINE_Bool. A new form needs a macro of that pattern. The created value is not
// used here but in WriteDefaultOptions.
#define AX_SERVER_OPTION_DEFINE(number, Name, stored, Form, missing, created)                                \
    AX_SERVER_OPTION_DEFINE_##Form(number, Name, stored, missing)
AX_SERVER_OPTIONS(AX_SERVER_OPTION_DEFINE)
#undef AX_SERVER_OPTION_DEFINE

bool CCbDbTblServerOptions::ReadAllOptions(CServerDbOptions& o) {
    // The cast undoes the one in WriteAllOptions: 40000 is passed to the setter as -25536 and
    // becomes 40000 again here.
    o.m_webTimeout = static_cast<uint16_t>(GetWebTimeout());
    o.m_serverDbLogLevel = static_cast<uint16_t>(GetServerDbLogLevel());
    o.m_eventLogLevel = static_cast<uint16_t>(GetEventLogLevel());
    o.m_mailLogLevel = static_cast<uint16_t>(GetMailLogLevel());
    GetLogMailAddress(o.m_logMailAddress);
    o.m_smtpEnabled = GetSmtpEnabled();
    GetSmtpHost(o.m_smtpHost);
    o.m_mapiEnabled = GetMapiEnabled();
    GetMapiPassword(o.m_mapiPassword);
    GetMapiProfile(o.m_mapiProfile);
    GetWebWelcomeText(o.m_webWelcomeText);
    o.m_smtpPaused = GetSmtpPaused();
    o.m_mapiPaused = GetMapiPaused();
    GetLogReturnAddress(o.m_logReturnAddress);
    o.m_writeAllToStartupLog = GetWriteAllToStartupLog();
    o.m_warnNotService = GetWarnNotService();
    o.m_logMailAddressType = static_cast<uint16_t>(GetLogMailAddressType());
    o.m_oneMailPerConnection = GetOneMailPerConnection();
    GetSmtpUserName(o.m_smtpUserName);
    GetSmtpPassword(o.m_smtpPassword);
    o.m_soapTimeout = static_cast<uint16_t>(GetSoapTimeout());
    o.m_useEncryption = GetUseEncryption();
    GetDirectoryPassword(o.m_directoryPassword);
    o.m_userCacheRefreshCode = static_cast<uint16_t>(GetUserCacheRefreshCode());
    // A hash cannot be turned back into the password, so the field gets the marker that
    // WriteAllOptions recognises. Options that are read and written back unchanged thus keep the
    // stored password.
    o.m_localAdminPassword.Assign(CNVUser::kUnchangedPassword);
    // An option without a row comes back as its missing value, not as a failure, so there is no
    // other result to report.
    return true;
}

bool CCbDbTblServerOptions::WriteAllOptions(const CServerDbOptions& o) {
    // In each of the following lines the setter stands before "&& ok", so it runs even after an
    // earlier one failed. Turned round, the first failure would skip all later options; as it is,
    // the rest are still written and the result is false.
    bool ok = SetWebTimeout(static_cast<int16_t>(o.m_webTimeout));
    ok = SetServerDbLogLevel(static_cast<int16_t>(o.m_serverDbLogLevel)) && ok;
    ok = SetEventLogLevel(static_cast<int16_t>(o.m_eventLogLevel)) && ok;
    ok = SetMailLogLevel(static_cast<int16_t>(o.m_mailLogLevel)) && ok;
    ok = SetLogMailAddress(o.m_logMailAddress.GetCString()) && ok;
    ok = SetSmtpEnabled(o.m_smtpEnabled) && ok;
    ok = SetSmtpHost(o.m_smtpHost.GetCString()) && ok;
    ok = SetMapiEnabled(o.m_mapiEnabled) && ok;
    ok = SetMapiPassword(o.m_mapiPassword.GetCString()) && ok;
    ok = SetMapiProfile(o.m_mapiProfile.GetCString()) && ok;
    ok = SetWebWelcomeText(o.m_webWelcomeText.GetCString()) && ok;
    ok = SetSmtpPaused(o.m_smtpPaused) && ok;
    ok = SetMapiPaused(o.m_mapiPaused) && ok;
    ok = SetLogReturnAddress(o.m_logReturnAddress.GetCString()) && ok;
    ok = SetWriteAllToStartupLog(o.m_writeAllToStartupLog) && ok;
    ok = SetWarnNotService(o.m_warnNotService) && ok;
    ok = SetLogMailAddressType(static_cast<int16_t>(o.m_logMailAddressType)) && ok;
    ok = SetOneMailPerConnection(o.m_oneMailPerConnection) && ok;
    ok = SetSmtpUserName(o.m_smtpUserName.GetCString()) && ok;
    ok = SetSmtpPassword(o.m_smtpPassword.GetCString()) && ok;
    ok = SetSoapTimeout(static_cast<int16_t>(o.m_soapTimeout)) && ok;
    ok = SetUseEncryption(o.m_useEncryption) && ok;
    ok = SetDirectoryPassword(o.m_directoryPassword.GetCString()) && ok;
    ok = SetUserCacheRefreshCode(static_cast<int16_t>(o.m_userCacheRefreshCode)) && ok;
    // Without this test the marker itself would be hashed and stored as the new password.
    if (o.m_localAdminPassword.CompareText(CNVUser::kUnchangedPassword) != 0)
        ok = SetLocalAdminPassword(o.m_localAdminPassword.GetCString()) && ok;
    return ok;
}

bool CCbDbTblServerOptions::WriteDefaultOptions() {
    bool ok = true;
// Uses the created value, which an entry gives separately from missing: one is written into a new
// table, the other is answered when no row exists.
#define AX_SERVER_OPTION_CREATE(number, Name, stored, Form, missing, created) ok = Set##Name(created) && ok;
    // Expands to one setter call for each entry, write-only and hashed ones included. A new entry
    // in the list gets its default here by itself, whereas ReadAllOptions and WriteAllOptions need
    // a line added by hand.
    AX_SERVER_OPTIONS(AX_SERVER_OPTION_CREATE)
#undef AX_SERVER_OPTION_CREATE
    return ok;
}
