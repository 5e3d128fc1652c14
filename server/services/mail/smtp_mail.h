// The SMTP mail sender of the server: connects to the mail host (STARTTLS
// when the host offers it), authenticates with PLAIN, LOGIN or CRAM-MD5 when
// a user name is given, and sends queued messages as plain text or as
// multipart/alternative with a text and an HTML part. A message is MIME
// (RFC 2045): its texts declare the system's character set (kMailCharset),
// a body with 8-bit characters or an overlong line goes quoted-printable,
// and a subject or display name with 8-bit characters goes as encoded words
// (RFC 2047). Also the base64 and
// HMAC-MD5 routines of the authentication. A sender is used by one thread at
// a time; the routines are safe for concurrent use.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/values/ax_string.h"
#include "platform/common/clock.h"
#include "server/services/mail/mail_server.h"

class CAXMailMessage;
class CMailSocket;

// The character set of the texts the server sends: the system's own.
inline constexpr const char* kMailCharset = "windows-1252";

// The mechanism names by index: 0 "", 1 "PLAIN", 2 "LOGIN", 3 "CRAM-MD5", 4 to 7 "".
extern const char* const AuthMechanismNames[8];

// RFC 4648 base64 of length bytes into out (out size bytes): the number of
// characters written, -2 (nothing written) when out is too small for them; a
// closing NUL only when there is room for it.
int32_t Base64Encode(const uint8_t* data, int32_t length, char* out, int32_t outSize, int32_t* outLength);
// Decodes text (a leading "+ " skipped) into out, which must hold length * 3
// / 4 + 1 bytes, and closes it with a NUL; -1 for a text that begins with CR
// or holds a character outside the alphabet, else 0 with outLength set.
int32_t Base64Decode(const char* text, int32_t length, uint8_t* out, int32_t* outLength);
// RFC 2104 HMAC over MD5 (RFC 1321) of text with the key; the 16-byte digest.
void HmacMD5(const uint8_t* text, int32_t textLength, const uint8_t* key, int32_t keyLength,
             uint8_t digest[16]);

class CSMTPMail : public CAXMailServer {
public:
    // The boundary of the multipart/alternative body.
    static constexpr const char* kBoundary = "==NVAlternativeBoundary_$2003";

    // clock gives the Date header's time (default: the system's).
    explicit CSMTPMail(ax::platform::Clock* clock = nullptr);
    // Closes a connection that is still open (without QUIT).
    ~CSMTPMail() override;

    // Connects, reads the greeting, says EHLO (HELO when refused), starts TLS
    // when the host offers STARTTLS and authenticates when a user name is
    // given. True when the connection is ready for mail; false with the
    // error text and code set, and no connection left.
    bool Connect(const char* host, int port, const char* userName, const char* password);
    // True when the message went to at least one accepted recipient (refused
    // ones are flagged could-not-send), or when it has no recipient at all;
    // false with the error text and code set, also when every recipient was
    // refused. Call only after a successful Connect.
    bool SendMailMessage(CAXMailMessage& message) override;
    // Sends QUIT when connected (its reply is not read) and closes; always true.
    bool Quit();
    bool RequiresInternetAddresses() override { return true; }
    const char* GetName() override { return "SMTP"; }

    bool IsConnected() const { return socket_ != nullptr; }
    bool UsedTls() const;
    // The mechanism authenticated with (1 to 3), 0 for none.
    int32_t GetAuthMechanismUsed() const { return mechanismUsed_; }

    // What waits between empty polls once more than 100 came in a row (by
    // default up to 100 ms for bytes to arrive); tests count them instead.
    void SetEmptyPollWait(std::function<void()> wait) { emptyPollWait_ = std::move(wait); }

    // 0 when no authentication is needed, -1 when the host offers none that
    // is supported, else the mechanism (1 to 3) by the host's order.
    static int32_t SelectAuthMechanism(const CAXString& replyText);
    // The mechanism's index for a word: 1 to 3, 0 for the empty word, -1 otherwise.
    static int32_t FindAuthMechanism(const std::string& word);
    // The Date header's value for the clock's now, in local time.
    std::string FormatDate() const;

protected:
    // Reads one reply: the code of its last line and the texts of its lines
    // joined by LF. False on a receive error or after more than 300 empty
    // polls (the time-out warning is logged).
    bool ReadReply(int32_t& code, CAXString& text);
    bool SendLine(const std::string& line);
    bool SayHello(const char* verb, int32_t& code, CAXString& reply);
    bool StartTls(const char* host);
    bool Authenticate(int32_t mechanism);
    bool SendHeaders(const CAXMailMessage& message);
    bool SendBody(const CAXMailMessage& message);
    bool SendPlainText(const CAXMailMessage& message);
    bool SendHtmlText(const CAXMailMessage& message);
    // Streams text in pieces: a full stop that begins a line is doubled and
    // every line end goes out as CR LF.
    bool SendEscapedText(const char* text, int32_t length);
    // Streams text quoted-printable (RFC 2045), every line end as CR LF;
    // the line under way carries over to the next call, and
    // FinishQuotedPrintable sends it at the text's end.
    bool SendQuotedPrintable(const char* text, int32_t length);
    bool FinishQuotedPrintable();
    // Whether the message's body goes quoted-printable.
    static bool QuotedPrintableBody(const CAXMailMessage& message);
    // The Content-Type line of a text of the type, with the character set,
    // and the transfer encoding's line when quoted-printable.
    static std::string TextContentHeaders(const char* type, bool quotedPrintable);
    void CloseSocket();

private:
    ax::platform::Clock* clock_;
    std::unique_ptr<CMailSocket> socket_;
    uint8_t ehlo_ = 0;
    CAXString userName_;
    CAXString password_;
    int32_t mechanismUsed_ = 0;
    std::function<void()> emptyPollWait_;
    // Bytes received beyond the reply just read.
    std::string pending_;
    // Line-start state of the escaped text stream.
    bool lineStart_ = true;
    // The quoted-printable stream's line under way, and whether a CR came last.
    std::string qpLine_;
    bool qpAfterCr_ = false;
};
