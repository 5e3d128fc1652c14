// CServerDbOptions: the server's option record as the server keeps it in
// memory, copies through a request buffer, sends to the administration
// programs and edits by four-letter tags ("SDLL", "HOST", ...). The server's
// options table (server/db/serverdb/server_options.h) stores it; the admin
// utility edits it. One thread at a time per object.
#pragma once

#include <cstdint>

#include "foundation/values/ax_req_buffer.h"
#include "foundation/values/ax_string.h"

class CServerDbOptions {
public:
    CServerDbOptions() = default;
    virtual ~CServerDbOptions() = default;

    // The 25 fields in their fixed order.
    void Write(CAXReqBuffer& buffer) const;
    // False when the buffer ran short (the fields read so far are kept).
    bool Read(CAXReqBuffer& buffer);
    // Makes target a copy of this record through a request buffer.
    bool CopyTo(CServerDbOptions& target) const;
    // Applies one tagged value: 0 applied, 1 unknown tag (nothing changes),
    // 3 a known tag with an absent or empty text (still applied).
    int32_t SetFieldByTag(uint32_t tag, const char* value);
    // The refresh interval of the directory server's user cache.
    uint32_t GetUserCacheRefreshSeconds() const;

    uint16_t m_webTimeout = 15;
    uint16_t m_serverDbLogLevel = 0;
    uint16_t m_eventLogLevel = 0;
    uint16_t m_mailLogLevel = 0;
    CAXString m_logMailAddress;
    bool m_smtpEnabled = false;
    CAXString m_smtpHost;
    CAXString m_smtpUserName;
    CAXString m_smtpPassword;
    bool m_mapiEnabled = false;
    CAXString m_mapiPassword;
    CAXString m_mapiProfile;
    CAXString m_webWelcomeText;
    bool m_smtpPaused = false;
    bool m_mapiPaused = false;
    bool m_oneMailPerConnection = false;
    CAXString m_logReturnAddress;
    bool m_writeAllToStartupLog = false;
    bool m_warnNotService = true;
    uint16_t m_logMailAddressType = 1;
    uint16_t m_soapTimeout = 10;
    bool m_useEncryption = false;
    CAXString m_directoryPassword;
    uint16_t m_userCacheRefreshCode = 2;
    CAXString m_localAdminPassword;
};

// Four-letter tag value: the first letter in the most significant byte.
constexpr uint32_t OptionTag(const char (&t)[5]) {
    return (static_cast<uint32_t>(static_cast<uint8_t>(t[0])) << 24) |
           (static_cast<uint32_t>(static_cast<uint8_t>(t[1])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(t[2])) << 8) |
           static_cast<uint32_t>(static_cast<uint8_t>(t[3]));
}
