// The server options: the table SERVOPTN (one row per option, numbered as
// below) with one getter and setter per option, over CServerDbOptions
// (messages/admin/server_options_record.h), the in-memory record that the
// server keeps and sends to the administration tool. The local super-user
// password is kept as a salted hash and never leaves the server: the record
// carries CNVUser::kUnchangedPassword in its place.
// One thread at a time.
#pragma once

#include <cstdint>

#include "foundation/values/ax_req_buffer.h"
#include "foundation/values/ax_string.h"
#include "messages/admin/server_options_record.h"
#include "server/db/cb_db_tbl_options.h"

// The default of the local super-user password, used when its row is missing
// and written (hashed) when the server database is created.
inline constexpr const char* kDefaultLocalAdminPassword = "pelix";

//   X(number, Name, "stored name", Form, default when missing, value at creation)
#define AX_SERVER_OPTIONS(X)                                                                                 \
    X(1, WebTimeout, "Web inactivity logout time", Short, 15, 15)                                            \
    X(2, ServerDbLogLevel, "Log level written to ServerDB", Short, 4, 4)                                     \
    X(3, EventLogLevel, "Log level written to NT/Unix log", Short, 1, 1)                                     \
    X(4, MailLogLevel, "Log level for email notification", Short, 0, 0)                                      \
    X(5, LogMailAddress, "Email address for log messages", Text, "", "")                                     \
    X(6, SmtpEnabled, "Enable SMTP sending of mail", Bool, false, false)                                     \
    X(7, SmtpHost, "SMTP Host", Text, "", "")                                                                \
    X(8, MapiEnabled, "Enable MAPI sending of mail", Bool, false, false)                                     \
    X(9, MapiPassword, "MAPI Password", Text, "", "")                                                        \
    X(10, MapiProfile, "MAPI Profile", Text, "", "")                                                         \
    X(11, WebWelcomeText, "Web welcome text", Text, "Welcome to Ambrix Pro", "Welcome to Ambrix Pro")        \
    X(12, SmtpPaused, "Pause SMTP mail", Bool, false, false)                                                 \
    X(13, MapiPaused, "Pause MAPI mail", Bool, false, false)                                                 \
    X(14, LogReturnAddress, "Return Email address for logging", Text, "", "")                                \
    X(15, WriteAllToStartupLog, "Write all info to startup log", Bool, false, false)                         \
    X(16, WarnNotService, "Warn if not start as NT service", Bool, true, true)                               \
    X(17, LogMailAddressType, "Email address type for logging", Short, 1, 1)                                 \
    X(19, WarnNoAdminPassword, "Warn about no admin password", Bool, true, true)                             \
    X(20, OneMailPerConnection, "Send one email per SMTP connect", Bool, false, false)                       \
    X(21, ProcessRequestOrder, "Process request order", WriteOnlyBool, true, true)                           \
    X(22, SmtpUserName, "SMTP Username", Text, "", "")                                                       \
    X(23, SmtpPassword, "SMTP Password", Scrambled, "", "")                                                  \
    X(24, SoapTimeout, "SOAP inactivity logout time", Short, 10, 10)                                         \
    X(25, UseEncryption, "Use Transaction Encryption", Bool, false, false)                                   \
    X(28, DirectoryPassword, "Directory Server Password", Scrambled, "", "")                                 \
    X(29, UserCacheRefreshCode, "Directory Server Refresh User Cache", Short, 1, 1)                          \
    X(30, LocalAdminPassword, "Local AXPro Admin Password", Hashed, kDefaultLocalAdminPassword,              \
      kDefaultLocalAdminPassword)                                                                            \
    X(31, WarnNoLocalAdminPassword, "Warn about no local AXPro admin password", Bool, true, true)

class CCbDbTblServerOptions : public CCbDbTblOptionsGeneric {
public:
    // Scramble strengths of the two scrambled options.
    static constexpr int32_t kSmtpPasswordKey = 11;
    static constexpr int32_t kDirectoryPasswordKey = 13;
    // The older scrambled form of option 30, still read.
    static constexpr int32_t kLocalAdminPasswordKey = 17;
    static constexpr int32_t kScrambleMinLength = 90;

    bool InitTableDefinition(CCbDbConnection* connection) override;
    bool HasMemoFile() override { return false; }

#define AX_SERVER_OPTION_ACCESSORS_Text(Name)                                                                \
    const char* Get##Name(CAXString& out);                                                                   \
    bool Set##Name(const char* value);
#define AX_SERVER_OPTION_ACCESSORS_Scrambled(Name) AX_SERVER_OPTION_ACCESSORS_Text(Name)
#define AX_SERVER_OPTION_ACCESSORS_Bool(Name)                                                                \
    bool Get##Name();                                                                                        \
    bool Set##Name(bool value);
#define AX_SERVER_OPTION_ACCESSORS_WriteOnlyBool(Name) bool Set##Name(bool value);
#define AX_SERVER_OPTION_ACCESSORS_Short(Name)                                                               \
    int16_t Get##Name();                                                                                     \
    bool Set##Name(int16_t value);
#define AX_SERVER_OPTION_ACCESSORS_Hashed(Name)                                                              \
    /* Whether the password matches the stored one (the default when missing). */                            \
    bool Check##Name(const char* password);                                                                  \
    bool Set##Name(const char* password);
#define AX_SERVER_OPTION_DECLARE(number, Name, stored, Form, missing, created)                               \
    AX_SERVER_OPTION_ACCESSORS_##Form(Name)
    AX_SERVER_OPTIONS(AX_SERVER_OPTION_DECLARE)
#undef AX_SERVER_OPTION_DECLARE

    // Every member from its option (defaults for missing rows); the local
    // super-user password becomes the unchanged marker. Always true.
    bool ReadAllOptions(CServerDbOptions& options);
    // The 25 options the record holds (the local super-user password only
    // when it is not the unchanged marker); the writes go on after a
    // failure; true only when every write succeeded.
    bool WriteAllOptions(const CServerDbOptions& options);
    // Every option with its value at creation, in order. True when all were written.
    bool WriteDefaultOptions();
};
