/*
 * Keeps the text and code of a sender's last failure. Each setter replaces both as a whole, so
 * nothing of an earlier failure remains, and a null text counts as an empty one.
 * BuildSendFailureText reads the kept text, so it must run before the next ClearError.
 */
#include "server/services/mail/mail_server.h"

#include "server/services/mail/mail_socket.h"

void CAXMailServer::ClearError() {
    m_errorText.Empty();
    m_errorCode = 0;
}

void CAXMailServer::SetError(const char* text, int32_t code) {
    m_errorText.Assign(text != nullptr ? text : "");
    m_errorCode = code;
}

void CAXMailServer::SetReplyError(const char* prefix, int32_t code, const char* suffix, const char* reply) {
    m_errorText.Assign(prefix != nullptr ? prefix : "");
    m_errorText.AppendInt(code);
    m_errorText.Append(suffix != nullptr ? suffix : "");
    // A null or empty reply adds nothing, which keeps an empty pair of quotes out of the text.
    if (reply != nullptr && *reply != '\0') {
        m_errorText.Append("  The reply text was \"");
        m_errorText.Append(reply);
        m_errorText.Append("\".");
    }
    m_errorCode = code;
}

void CAXMailServer::SetSocketError(const char* text, int32_t code, const CMailSocket* socket) {
    m_errorText.Assign(text != nullptr ? text : "");
    if (socket != nullptr && !socket->GetErrorText().IsEmpty()) {
        m_errorText.Append("  Socket Error:");
        m_errorText.Append(socket->GetErrorText());
    }
    m_errorCode = code;
}

void CAXMailServer::BuildSendFailureText(CAXString& out) {
    out.Assign("Sending email via ");
    out.Append(GetName());
    out.Append(" failed due to a send error.  ");
    out.Append(m_errorText);
}

void CAXMailServer::ThrowIfNull(const void* pointer, const char* text) {
    if (pointer != nullptr) return;
    SetError(text, 0);
    // The thrown value is a plain int, so a loader has to catch int, as CMAPIMail::Initialize
    // does.
    throw 0;
}
