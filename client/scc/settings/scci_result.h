// SCCIResult: the outcome of every source-control operation of the client,
// and the texts it carries. Controllers and tool wrappers report through
// SCCIResult::SetResult; the windows show FormatForProvider (or ShowMessage)
// to the user. One thread at a time per record.
//
// Result codes (0 is success). The controllers and wrappers use:
//   1 completed with a warning        2 failure without further information
//   4 not supported by the provider   6 invalid source-control object
//   7 invalid parameter               8 unhandled provider error (where, code)
//   9 unknown error (where, code)     30 checked out exclusively
//   31 not checked out                32 file does not exist in the provider
//   33 not found locally              34 file not modified (nothing to check in)
//   35 invalid file path              36 checked out
//   63 merge conflict (own message)   65 out of date, cannot check in
//   66 no permission to check in      100 provider not initialised
//   103 project not open              104 connection succeeded
//   105-107, 110, 113 unable to log in (105 repository, 106 user, 107 password,
//   110 connection refused)           111 insufficient provider rights
//   114 provider module not loaded    115 provider function missing
//   116 no project paths configured   117-120, 122 the caller's own message
//   (117 working folder missing, 118 tool error, 119 tool "[Error]",
//   120 provider error, 122 a tool's error text)
//   123 server refuses absolute paths 124 files could not be retrieved
// plus the two automation values 0x80004002 and 0x8004D757. Codes without a
// text of their own (13, 17-29, 47-51, 53, 54, 56, 57, 59, 63, 67-84, 93-99,
// 117-120, 122, 128 and up, other negative values) keep the message the
// record had; the caller sets it with SetMessage.
#pragma once

#include <cstdint>

#include "foundation/values/ax_string.h"

class CSccLocalSettings;

class SCCIResult {
public:
    static constexpr int32_t kUnsupportedVersion = int32_t(0x80004002u);
    static constexpr int32_t kPinnedFile = int32_t(0x8004D757u);

    SCCIResult() = default;
    SCCIResult(const SCCIResult&) = default;
    SCCIResult& operator=(const SCCIResult&) = default;

    // Every setter does nothing for a null record.
    // Sets the codes, where and the detail, then builds the message.
    static void SetResult(SCCIResult* result, int32_t code, int32_t providerCode, const CAXString& where,
                          const char* detail);
    static void SetResultCode(SCCIResult* result, int32_t code);
    static void SetProviderCode(SCCIResult* result, int32_t providerCode);
    static void SetWhere(SCCIResult* result, const CAXString& where);
    // Replaces the message only.
    static void SetMessage(SCCIResult* result, const CAXString& message);
    // The message of the result code (the record's own for codes without one).
    static void BuildMessage(SCCIResult* result);
    // The text to show the user, with the configured provider's names filled
    // in (settings may be null: the names are then empty). Empty for success
    // and for codes 3, 6 and 7.
    static CAXString FormatForProvider(const SCCIResult& result, const CSccLocalSettings* settings);
    // Shows FormatForProvider in a message box with an OK button; nothing for
    // an empty text.
    static void ShowMessage(const SCCIResult& result, const CSccLocalSettings* settings);

    const CAXString& GetWhere() const { return m_where; }
    // The provider code in decimal ("-11").
    CAXString GetProviderCodeText() const;
    bool Succeeded() const { return m_code == 0; }

    int32_t m_code = 0;
    int32_t m_providerCode = 0;
    CAXString m_where;
    CAXString m_detail;
    CAXString m_message;
};
