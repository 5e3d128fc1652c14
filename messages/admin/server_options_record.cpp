/*
 * Moves the server's option record in and out of a request buffer and edits it by tagged text
 * values. Write and Read carry the same fields in the same order and Read finds a field by its
 * place alone, so a field added, dropped or moved in one must change likewise in the other. CopyTo
 * runs the two in turn on a private buffer and so copies just what they carry. SetFieldByTag works
 * on the members directly, through small helpers that turn text into numbers and flags.
 */
#include "messages/admin/server_options_record.h"

#include <cstdlib>

// ---------------------------------------------------------------- record

void CServerDbOptions::Write(CAXReqBuffer& buffer) const {
    buffer.WriteShort(static_cast<int16_t>(m_webTimeout));
    buffer.WriteShort(static_cast<int16_t>(m_serverDbLogLevel));
    buffer.WriteShort(static_cast<int16_t>(m_eventLogLevel));
    buffer.WriteShort(static_cast<int16_t>(m_mailLogLevel));
    buffer.WriteString(m_logMailAddress);
    buffer.WriteByte(m_smtpEnabled ? 1 : 0);
    // Goes out right after m_smtpEnabled although the class declares it further down; Read relies
    // on the order here, not on the order of the declarations.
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
    // The chain stops at the first field that cannot be read: the fields before it already hold
    // new values, those after it keep their old ones.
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
    // Write leaves the position behind the last field, so it has to go back to the first one,
    // right after the header, before target can read.
    buffer.SetPosition(CAXReqBuffer::kHeaderSize);
    return target.Read(buffer);
}

namespace {

// Takes the leading number of the text, 0 when there is none, and keeps its low 16 bits: "70000"
// becomes 70000 - 65536 = 4464.
uint16_t Number(const char* value) {
    return static_cast<uint16_t>(std::atoi(value != nullptr ? value : ""));
}

// Limits the value while it is still an int, since narrowing first would turn -1 into 65535 and so
// into the upper limit. With limits 5 and 1440, "3" gives 5, "2000" gives 1440 and a text without
// a number gives 5.
uint16_t Clamped(const char* value, int low, int high) {
    int n = std::atoi(value != nullptr ? value : "");
    if (n < low) n = low;
    if (n > high) n = high;
    return static_cast<uint16_t>(n);
}

// Can only raise the flag: a text whose number is not 1, such as "0" or an empty one, leaves it as
// it was.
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
        // Assigned either way, unlike the flags that go through SetIfOne: "0" turns this one off.
        case OptionTag("UTEN"): m_useEncryption = std::atoi(text) == 1; break;
        case OptionTag("WLCM"): m_webWelcomeText.Assign(text); break;
        case OptionTag("WTIM"): m_webTimeout = Clamped(text, 5, 1440); break;
        // Leaves before the test for an empty text, so an unknown tag gives 1 whatever its value.
        default: return 1;
    }
    // The switch has already stored the value by now: an empty text for "WTIM" sets the timeout to
    // 5 and returns 3.
    return *text == '\0' ? 3 : 0;
}

// The default code 2 has no case of its own and takes the 300 seconds of the default branch, as
// does a code outside the list such as 0 or 9.
uint32_t CServerDbOptions::GetUserCacheRefreshSeconds() const {
    switch (m_userCacheRefreshCode) {
        case 1: return 60;
        case 3: return 600;
        case 4: return 1800;
        case 5: return 3600;
        default: return 300;
    }
}
