// The base of the server's mail senders (SMTP and MAPI): the text and code of
// the last failure and the texts built from them. A sender belongs to the
// one thread that made it (the server maintenance thread or an admin
// request).
#pragma once

#include <cstdint>

#include "foundation/values/ax_string.h"

class CAXMailMessage;
class CMailSocket;

class CAXMailServer {
public:
    CAXMailServer() = default;
    CAXMailServer(const CAXMailServer&) = delete;
    CAXMailServer& operator=(const CAXMailServer&) = delete;
    virtual ~CAXMailServer() = default;

    // --- virtual operations in their slot order
    // Sends the message to its recipients; true on success, false with the
    // error text and code set. Never throws.
    virtual bool SendMailMessage(CAXMailMessage& message) = 0;
    // Whether only Internet addresses (kind 1) can be sent to.
    virtual bool RequiresInternetAddresses() = 0;
    virtual const char* GetName() = 0;

    // Empties the error text, code 0. Every public operation of a sender begins with it.
    void ClearError();
    // The error text becomes text (empty for none), the code code.
    void SetError(const char* text, int32_t code);
    // prefix + code in decimal + suffix, then, for a reply text that is not
    // empty, "  The reply text was \"<reply>\"."; the code becomes code.
    void SetReplyError(const char* prefix, int32_t code, const char* suffix, const char* reply);
    // The text, then "  Socket Error:" and the socket's own error text when it has one.
    void SetSocketError(const char* text, int32_t code, const CMailSocket* socket);
    // "Sending email via <name> failed due to a send error.  " + the error text.
    void BuildSendFailureText(CAXString& out);
    // For loaders: a null pointer sets the text (code 0) and throws.
    void ThrowIfNull(const void* pointer, const char* text);

    const CAXString& GetErrorText() const { return m_errorText; }
    int32_t GetErrorCode() const { return m_errorCode; }

protected:
    CAXString m_errorText;
    int32_t m_errorCode = 0;
};
