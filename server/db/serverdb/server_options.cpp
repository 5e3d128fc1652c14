#include "server/db/serverdb/server_options.h"

#include <cstdlib>
#include <string>

#include "foundation/values/ax_utils.h"
#include "model/person.h"
#include "server/db/serverdb/admin_password.h"

// ---------------------------------------------------------------- record

void CServerDbOptions::Write(CAXReqBuffer& buffer) const {
    buffer.WriteShort(static_cast<int16_t>(m_webTimeout));
    buffer.WriteShort(static_cast<int16_t>(m_serverDbLogLevel));
    buffer.WriteShort(static_cast<int16_t>(m_eventLogLevel));
    buffer.WriteShort(static_cast<int16_t>(m_mailLogLevel));
    buffer.WriteString(m_logMailAddress);
    buffer.WriteByte(m_smtpEnabled ? 1 : 0);
    buffer.WriteByte(m_oneMailPerConnection ? 1 : 0);
    buffer.WriteString(m_smtpHost);
    buffer.WriteString(m_smtpUserName);
    buffer.WriteString(m_smtpPassword);
    buffer.WriteByte(m_mapiEnabled ? 1 : 0);
    buffer.WriteString(m_mapiPassword);
    buffer.WriteString(m_mapiProfile);
    buffer.WriteString(m_webWelcomeText);
    buffer.WriteByte(m_smtpPaused ? 1 : 0);
    buffer.WriteByte(m_mapiPaused ? 1 : 0);
    buffer.WriteString(m_logReturnAddress);
    buffer.WriteByte(m_writeAllToStartupLog ? 1 : 0);
    buffer.WriteByte(m_warnNotService ? 1 : 0);
    buffer.WriteShort(static_cast<int16_t>(m_logMailAddressType));
    buffer.WriteShort(static_cast<int16_t>(m_soapTimeout));
    buffer.WriteByte(m_useEncryption ? 1 : 0);
    buffer.WriteString(m_directoryPassword);
    buffer.WriteShort(static_cast<int16_t>(m_userCacheRefreshCode));
    buffer.WriteString(m_localAdminPassword);
}

bool CServerDbOptions::Read(CAXReqBuffer& buffer) {
    return buffer.ReadShort(m_webTimeout) && buffer.ReadShort(m_serverDbLogLevel) &&
           buffer.ReadShort(m_eventLogLevel) && buffer.ReadShort(m_mailLogLevel) &&
           buffer.ReadString(m_logMailAddress) && buffer.ReadByte(m_smtpEnabled) &&
           buffer.ReadByte(m_oneMailPerConnection) && buffer.ReadString(m_smtpHost) &&
           buffer.ReadString(m_smtpUserName) && buffer.ReadString(m_smtpPassword) &&
           buffer.ReadByte(m_mapiEnabled) && buffer.ReadString(m_mapiPassword) &&
           buffer.ReadString(m_mapiProfile) && buffer.ReadString(m_webWelcomeText) &&
           buffer.ReadByte(m_smtpPaused) && buffer.ReadByte(m_mapiPaused) &&
           buffer.ReadString(m_logReturnAddress) && buffer.ReadByte(m_writeAllToStartupLog) &&
           buffer.ReadByte(m_warnNotService) && buffer.ReadShort(m_logMailAddressType) &&
           buffer.ReadShort(m_soapTimeout) && buffer.ReadByte(m_useEncryption) &&
           buffer.ReadString(m_directoryPassword) && buffer.ReadShort(m_userCacheRefreshCode) &&
           buffer.ReadString(m_localAdminPassword);
}

bool CServerDbOptions::CopyTo(CServerDbOptions& target) const {
    CAXReqBuffer buffer;
    Write(buffer);
    buffer.SetPosition(CAXReqBuffer::kHeaderSize);
    return target.Read(buffer);
}

namespace {

uint16_t Number(const char* value) {
    return static_cast<uint16_t>(std::atoi(value != nullptr ? value : ""));
}

uint16_t Clamped(const char* value, int low, int high) {
    int n = std::atoi(value != nullptr ? value : "");
    if (n < low) n = low;
    if (n > high) n = high;
    return static_cast<uint16_t>(n);
}

void SetIfOne(bool& flag, const char* value) {
    if (std::atoi(value != nullptr ? value : "") == 1) flag = true;
}

}  // namespace

int32_t CServerDbOptions::SetFieldByTag(uint32_t tag, const char* value) {
    const char* text = value != nullptr ? value : "";
    switch (tag) {
        case OptionTag("EMAD"): m_logMailAddress.Assign(text); break;
        case OptionTag("EMLL"): m_mailLogLevel = Number(text); break;
        case OptionTag("EMRT"): m_logReturnAddress.Assign(text); break;
        case OptionTag("EMTP"): m_logMailAddressType = Number(text); break;
        case OptionTag("HOST"): m_smtpHost.Assign(text); break;
        case OptionTag("LSPW"): m_directoryPassword.Assign(text); break;
        case OptionTag("LSUC"): m_userCacheRefreshCode = Number(text); break;
        case OptionTag("MAPI"): SetIfOne(m_mapiEnabled, text); break;
        case OptionTag("MPRO"): m_mapiProfile.Assign(text); break;
        case OptionTag("MPWD"): m_mapiPassword.Assign(text); break;
        case OptionTag("NTLL"): m_eventLogLevel = Number(text); break;
        case OptionTag("ONEM"): SetIfOne(m_oneMailPerConnection, text); break;
        case OptionTag("PMAP"): SetIfOne(m_mapiPaused, text); break;
        case OptionTag("PSMT"): SetIfOne(m_smtpPaused, text); break;
        case OptionTag("SDLL"): m_serverDbLogLevel = Number(text); break;
        case OptionTag("SLOG"): SetIfOne(m_writeAllToStartupLog, text); break;
        case OptionTag("SMTP"): SetIfOne(m_smtpEnabled, text); break;
        case OptionTag("SPRO"): m_smtpUserName.Assign(text); break;
        case OptionTag("SPWD"): m_smtpPassword.Assign(text); break;
        case OptionTag("STIM"): m_soapTimeout = Clamped(text, 2, 1440); break;
        case OptionTag("SUPW"): m_localAdminPassword.Assign(text); break;
        case OptionTag("SWRN"): SetIfOne(m_warnNotService, text); break;
        case OptionTag("UTEN"): m_useEncryption = std::atoi(text) == 1; break;
        case OptionTag("WLCM"): m_webWelcomeText.Assign(text); break;
        case OptionTag("WTIM"): m_webTimeout = Clamped(text, 5, 1440); break;
        default: return 1;
    }
    return *text == '\0' ? 3 : 0;
}

uint32_t CServerDbOptions::GetUserCacheRefreshSeconds() const {
    switch (m_userCacheRefreshCode) {
        case 1: return 60;
        case 3: return 600;
        case 4: return 1800;
        case 5: return 3600;
        default: return 300;
    }
}

// ---------------------------------------------------------------- table

bool CCbDbTblServerOptions::InitTableDefinition(CCbDbConnection* connection) {
    return CCbDbTblOptionsGeneric::InitTableDefinition(connection, "SERVOPTN");
}

namespace {
// The scramble strength of each scrambled option.
constexpr int32_t ScrambleKeyOf(int32_t number) {
    return number == 23 ? CCbDbTblServerOptions::kSmtpPasswordKey
                        : CCbDbTblServerOptions::kDirectoryPasswordKey;
}
}  // namespace

#define AX_SERVER_OPTION_DEFINE_Text(number, Name, stored, missing)                                          \
    const char* CCbDbTblServerOptions::Get##Name(CAXString& out) {                                           \
        return GetStringOption(number, missing, out);                                                        \
    }                                                                                                        \
    bool CCbDbTblServerOptions::Set##Name(const char* value) {                                               \
        return SetOption(number, value, stored);                                                             \
    }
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
#define AX_SERVER_OPTION_DEFINE_WriteOnlyBool(number, Name, stored, missing)                                 \
    bool CCbDbTblServerOptions::Set##Name(bool value) {                                                      \
        return SetBoolOption(number, value, stored);                                                         \
    }
#define AX_SERVER_OPTION_DEFINE_Short(number, Name, stored, missing)                                         \
    int16_t CCbDbTblServerOptions::Get##Name() {                                                             \
        return GetIntOption(number, missing);                                                                \
    }                                                                                                        \
    bool CCbDbTblServerOptions::Set##Name(int16_t value) {                                                   \
        return SetIntOption(number, value, stored);                                                          \
    }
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
#define AX_SERVER_OPTION_DEFINE(number, Name, stored, Form, missing, created)                                \
    AX_SERVER_OPTION_DEFINE_##Form(number, Name, stored, missing)
AX_SERVER_OPTIONS(AX_SERVER_OPTION_DEFINE)
#undef AX_SERVER_OPTION_DEFINE

bool CCbDbTblServerOptions::ReadAllOptions(CServerDbOptions& o) {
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
    o.m_localAdminPassword.Assign(CNVUser::kUnchangedPassword);
    return true;
}

bool CCbDbTblServerOptions::WriteAllOptions(const CServerDbOptions& o) {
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
    if (o.m_localAdminPassword.CompareText(CNVUser::kUnchangedPassword) != 0)
        ok = SetLocalAdminPassword(o.m_localAdminPassword.GetCString()) && ok;
    return ok;
}

bool CCbDbTblServerOptions::WriteDefaultOptions() {
    bool ok = true;
#define AX_SERVER_OPTION_CREATE(number, Name, stored, Form, missing, created) ok = Set##Name(created) && ok;
    AX_SERVER_OPTIONS(AX_SERVER_OPTION_CREATE)
#undef AX_SERVER_OPTION_CREATE
    return ok;
}
