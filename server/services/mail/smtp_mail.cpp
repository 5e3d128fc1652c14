/*
 * Speaks SMTP over one socket: Connect opens it, greets the host, encrypts when STARTTLS is
 * offered and logs in; SendMailMessage then runs the MAIL, RCPT and DATA dialogue for a message;
 * Quit ends the session. Commands go out through SendLine and answers come back through ReadReply,
 * which keeps bytes that belong to a later reply in pending_. Helpers turn names and subjects into
 * folded or encoded header lines. The body goes out with its dots doubled or as quoted-printable,
 * a choice that headers and body must make alike. A failed Connect leaves no socket, and
 * SendMailMessage needs one.
 */
#include "server/services/mail/smtp_mail.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <strings.h>

#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "server/db/serverdb/mail_queue_records.h"
#include "server/runtime/error_log.h"
#include "server/services/mail/mail_socket.h"

// The index is the mechanism's number throughout: FindAuthMechanism returns it, Authenticate
// branches on it and puts the name behind "AUTH ". Moving an entry means changing those branches
// too. Only 1 to 3 are searched.
const char* const AuthMechanismNames[8] = {"", "PLAIN", "LOGIN", "CRAM-MD5", "", "", "", ""};

namespace {

constexpr int kReplyChunk = 255;
// Both limits count empty polls in a row within one ReadReply: the first 100 are repeated at once,
// 101 to 300 each wait first, and the 301st gives up.
constexpr int kEmptyPollsBeforeWaiting = 100;
constexpr int kEmptyPollsGiveUp = 300;
// Body text is handed to the socket in pieces of about this size, so a long body is never built up
// as a second whole copy in its encoded form.
constexpr int32_t kPieceCharacters = 2048;
// The fixed sizes the encoded forms of the authentication must fit.
constexpr int32_t kEncodedUserMax = 1023;
// Base64 lengths are multiples of four, so 1024 lets 768 bytes through, while the 1023 above stops
// at 1020 characters, which is 765 bytes.
constexpr int32_t kEncodedPasswordMax = 1024;
// Counted in decoded bytes; the check in Authenticate converts it to characters, 1024 * 4 / 3 =
// 1365.
constexpr int32_t kChallengeMax = 1024;

constexpr char kTimeoutText[] =
    "Sending an outgoing email failed because the Ambrix Server timed out while waiting for the SMTP host's "
    "reply.";
constexpr char kTooLongText[] =
    "The SMTP username, password or challenge is too long for the SMTP authentication.";

// A character's position is its 6-bit value; DecodeValue is the inverse and must keep the same
// order.
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int DecodeValue(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Encodes into a buffer of max characters and returns the result by its length, because
// Base64Encode writes no terminator when the text fills the buffer exactly. An empty string comes
// back both for empty input and for a text that is too long, so only fits tells the two apart.
std::string Base64Of(const std::string& bytes, int32_t max, bool* fits) {
    std::vector<char> out(static_cast<size_t>(max) + 1);
    int32_t length = 0;
    const int32_t rc = Base64Encode(reinterpret_cast<const uint8_t*>(bytes.data()),
                                    static_cast<int32_t>(bytes.size()), out.data(), max, &length);
    *fits = rc >= 0;
    return rc >= 0 ? std::string(out.data(), static_cast<size_t>(length)) : std::string();
}

// A header text on one line: each run of CR and LF becomes one blank.
std::string OneLine(const char* text) {
    std::string out;
    // Remembers that the last character was a line break, so "a\r\n\r\nb" becomes "a b" with a
    // single blank. Without this step a break inside a name or subject would end the header line
    // and let the rest pass as a header of its own.
    bool inBreak = false;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '\r' || *p == '\n') {
            if (!inBreak) out += ' ';
            inBreak = true;
            continue;
        }
        inBreak = false;
        out += *p;
    }
    return out;
}

// A display name inside double quotes: on one line, without quotes or backslashes.
std::string QuotableName(const char* text) {
    // Quotes and backslashes are dropped rather than escaped, so DisplayName can put the result
    // between quotes without looking at it again.
    std::string out;
    for (char c : OneLine(text))
        if (c != '"' && c != '\\') out += c;
    return out;
}

// Whether an address can stand between angle brackets on a command line.
bool IsSendableAddress(const char* address) {
    // A line break would end the command early and a bracket would end the address early. An empty
    // address passes, which gives "<>".
    for (const char* p = address; *p != '\0'; ++p)
        if (*p == '\r' || *p == '\n' || *p == '<' || *p == '>') return false;
    return true;
}

bool IsPlainAscii(const std::string& text) {
    // The bytes are read as unsigned: where char is signed, 0x80 and above would be negative and
    // pass the comparison.
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

// The text as encoded words (RFC 2047) in the system's character set,
// separated by folding white space: 36 bytes give 48 characters, so each
// word (67 characters) stays below 75 and fits a header's first line.
std::string EncodedWords(const std::string& text) {
    // Cutting after a fixed number of bytes is right only while each character is one byte; a
    // multi-byte character could be split between two words. 36 is also a multiple of three, so
    // only the last word can carry padding: 80 bytes give words of 36, 36 and 8 bytes.
    constexpr size_t kBytesPerWord = 36;
    std::string out;
    for (size_t at = 0; at < text.size(); at += kBytesPerWord) {
        bool fits = false;
        // 36 bytes need 48 of the 64 characters allowed, so the result always fits and the flag
        // needs no check.
        const std::string word = Base64Of(text.substr(at, kBytesPerWord), 64, &fits);
        // RFC 2047 has readers drop the white space between neighbouring encoded words, so this
        // fold adds no blank to the text shown.
        if (!out.empty()) out += "\r\n ";
        out += "=?" + std::string(kMailCharset) + "?B?" + word + "?=";
    }
    return out;
}

// Whether a header text can go as it stands: plain ASCII, and nothing in it
// that a mail program would take for the start of an encoded word.
bool GoesAsItStands(const std::string& text) {
    return IsPlainAscii(text) && text.find("=?") == std::string::npos;
}

// The lengths RFC 5322 (2.1.1) sets a header line: 78 characters it should
// keep to, 998 it must.
constexpr size_t kHeaderLineShould = 78;
// Counted, like the 78, without the line end itself.
constexpr size_t kHeaderLineMust = 998;

// A plain text folded (RFC 5322, 2.2.3) for a header line that already holds
// used characters: a line end goes before a blank that follows a word
// whenever the line would pass 78 characters, so that unfolding gives the
// text back unchanged. Empty when a line would still pass 998 characters (a
// run of that many without a blank).
std::string Folded(const std::string& text, size_t used) {
    std::string out;
    size_t line = used;
    size_t wordStart = 0;
    // Appends the text from wordStart up to end and returns false once the current line is over
    // the hard limit. With "Subject: " (9) and a first word of 60 letters the line stands at 69; a
    // blank and 20 more letters would make 90, so the line end goes in first and the new line
    // starts with that blank, at 21 characters.
    const auto add = [&](size_t end) {
        const std::string_view piece(text.data() + wordStart, end - wordStart);
        // The piece starts with its blanks (but for the first one): folding
        // puts the line end before them, never so that a line holds blanks alone.
        const bool hasWord = piece.find_first_not_of(' ') != std::string_view::npos;
        // The first piece has no blank before it to fold at, hence the test of wordStart; a break
        // there would not unfold to the same text.
        if (line + piece.size() > kHeaderLineShould && wordStart > 0 && hasWord) {
            out += "\r\n";
            line = 0;
        }
        out += piece;
        line += piece.size();
        wordStart = end;
        return line <= kHeaderLineMust;
    };
    // A piece ends where a blank follows a non-blank, so a run of several blanks stays together at
    // the head of the next word.
    for (size_t at = 1; at < text.size(); ++at)
        if (text[at] == ' ' && text[at - 1] != ' ' && !add(at)) return std::string();
    if (!add(text.size())) return std::string();
    return out;
}

// The Subject header's value: the text itself, folded, when it can go as it
// stands, else encoded words.
std::string EncodedSubject(const std::string& subject) {
    if (GoesAsItStands(subject)) {
        const std::string folded = Folded(subject, std::strlen("Subject: "));
        // Folded also returns an empty string for an empty subject, which is a good result; for
        // any other subject it means the text could not be folded, and encoded words take over.
        if (!folded.empty() || subject.empty()) return folded;
    }
    return EncodedWords(subject);
}

// A display name: in double quotes when it can go as it stands, else
// encoded words (which a quoted string may not hold).
std::string DisplayName(const char* name) {
    const std::string text = QuotableName(name);
    // The quoted form is never folded, so it must fit on one line: up to 76 characters and the two
    // quotes. Longer names go out as encoded words, which can be split.
    if (GoesAsItStands(text) && text.size() + 2 <= kHeaderLineShould) return "\"" + text + "\"";
    return EncodedWords(text);
}

// A mailbox of an address header: the display name (when there is one) and
// the address in angle brackets, a line end before the address where the
// name's last line would pass a header line's length.
std::string Mailbox(const char* name, const char* address) {
    // The address is put on one line here as well, since it is written into a header and not only
    // into a command.
    const std::string bracketed = "<" + OneLine(address) + ">";
    if (name == nullptr || *name == '\0') return bracketed;
    const std::string shown = DisplayName(name);
    // A name on one line shares it with the header's name ("From: " at
    // most); the last line of a folded one begins with its blank.
    const size_t lineEnd = shown.rfind('\n');
    // For the name Ann the line holds "From: " (6) and five characters with the quotes, so 11.
    // With the blank and the comma, an address of up to 65 characters including its brackets stays
    // on that line (11 + 1 + 65 + 1 = 78); a longer one moves to the next.
    const size_t lastLine =
        lineEnd == std::string::npos ? std::strlen("From: ") + shown.size() : shown.size() - lineEnd - 1;
    // The blank before the address and the comma after it.
    const bool fits = lastLine + 1 + bracketed.size() + 1 <= kHeaderLineShould;
    return shown + (fits ? " " : "\r\n ") + bracketed;
}

// Whether a body must go quoted-printable: it holds a byte of 8 bits, which
// a host that was not asked for 8-bit transport need not carry, or a line
// longer than a mail line may be.
bool NeedsQuotedPrintable(const char* text, int32_t length) {
    constexpr int32_t kLongestLine = 998;
    int32_t line = 0;
    for (int32_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) return true;
        // Either character of a line end resets the count, so CR LF, a lone CR and a lone LF all
        // end a line. A line of 998 characters may still go as it is, one of 999 may not.
        line = c == '\r' || c == '\n' ? 0 : line + 1;
        if (line > kLongestLine) return true;
    }
    return false;
}

// A copy of an HTML body without its markup, for the text part.
std::string WithoutMarkup(const char* body) {
    // A "<" counts as the start of a tag only when a ">" follows before the line ends or another
    // "<" comes. So "a < b <i>c</i>" becomes "a < b c": the first bracket meets a second one and
    // stays, the two tags go.
    std::string out;
    const char* p = body;
    while (*p != '\0') {
        if (*p != '<') {
            out += *p++;
            continue;
        }
        const char* q = p + 1;
        while (*q != '\0' && *q != '>' && *q != '\n' && *q != '<') ++q;
        if (*q == '>') {
            p = q + 1;
        } else {
            // No closing bracket before the line or the text ends: an ordinary character.
            out += *p++;
        }
    }
    // The search resumes one character after the replacement, which is right because each
    // replacement used here is exactly one character long.
    auto replaceAll = [&out](const char* what, const char* with) {
        const size_t n = std::strlen(what);
        for (size_t at = out.find(what); at != std::string::npos; at = out.find(what, at + 1))
            out.replace(at, n, with);
    };
    // The entities are resolved after the tags are gone; the other way round "&lt;b&gt;" would
    // turn into "<b>" and be removed as markup instead of being shown.
    replaceAll("&lt;", "<");
    replaceAll("&gt;", ">");
    replaceAll("&quot;", "\"");
    return out;
}

}  // namespace

// ---------------------------------------------------------------- routines

int32_t Base64Encode(const uint8_t* data, int32_t length, char* out, int32_t outSize, int32_t* outLength) {
    // Returns the number of characters written, or -2 when a size is negative or the result would
    // not fit; nothing is written in that case.
    if (length < 0 || outSize < 0) return -2;
    // Each started group of three bytes takes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
    // The 64-bit type keeps a length near the 32-bit limit from overflowing.
    const int64_t needed = (static_cast<int64_t>(length) + 2) / 3 * 4;
    if (needed > outSize) return -2;
    int32_t o = 0;
    for (int32_t i = 0; i < length; i += 3) {
        const uint32_t b0 = data[i];
        // Missing bytes of the last group count as zero and show as "=": the two bytes "Ma" give
        // "TWE=".
        const uint32_t b1 = i + 1 < length ? data[i + 1] : 0;
        const uint32_t b2 = i + 2 < length ? data[i + 2] : 0;
        const uint32_t group = (b0 << 16) | (b1 << 8) | b2;
        out[o++] = kAlphabet[(group >> 18) & 63];
        out[o++] = kAlphabet[(group >> 12) & 63];
        out[o++] = i + 1 < length ? kAlphabet[(group >> 6) & 63] : '=';
        out[o++] = i + 2 < length ? kAlphabet[group & 63] : '=';
    }
    // The terminator is a courtesy when there is room; a caller with an exactly filled buffer must
    // go by the length.
    if (o < outSize) out[o] = '\0';
    if (outLength != nullptr) *outLength = o;
    return o;
}

// Returns 0, or -1 for a character outside the alphabet or a misplaced "=". The caller's buffer
// must hold three bytes for every four characters and one more for the closing zero, as no size is
// passed in. The decoded bytes may contain zeros, so outLength is what tells their number.
int32_t Base64Decode(const char* text, int32_t length, uint8_t* out, int32_t* outLength) {
    int32_t at = 0;
    if (at < length && text[at] == '+') ++at;
    if (at < length && text[at] == ' ') ++at;
    if (at < length && text[at] == '\r') return -1;
    int32_t o = 0;
    for (; at + 4 <= length; at += 4) {
        int v[4];
        int pads = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[at + k];
            // Padding may stand only in the third and fourth place of a group, and once it has
            // begun nothing else may follow in that group: "TQ==" is one byte, "TQ=A" is refused.
            if (c == '=' && k >= 2) {
                v[k] = 0;
                ++pads;
                continue;
            }
            if (pads > 0) return -1;
            v[k] = DecodeValue(c);
            if (v[k] < 0) return -1;
        }
        const uint32_t group = (static_cast<uint32_t>(v[0]) << 18) | (static_cast<uint32_t>(v[1]) << 12) |
                               (static_cast<uint32_t>(v[2]) << 6) | static_cast<uint32_t>(v[3]);
        out[o++] = static_cast<uint8_t>(group >> 16);
        if (pads < 2) out[o++] = static_cast<uint8_t>(group >> 8);
        if (pads < 1) out[o++] = static_cast<uint8_t>(group);
        if (pads > 0) break;
    }
    // One to three characters left over after the last full group produce no bytes, but they must
    // still belong to the alphabet or be "=".
    for (int32_t k = at; k < length; ++k)
        if (text[k] != '=' && DecodeValue(text[k]) < 0) return -1;
    out[o] = 0;
    if (outLength != nullptr) *outLength = o;
    return 0;
}

// The text comes first and the key second here, while OpenSSL's HMAC takes the key first; both are
// plain byte pointers, so the compiler would not notice a swap.
void HmacMD5(const uint8_t* text, int32_t textLength, const uint8_t* key, int32_t keyLength,
             uint8_t digest[16]) {
    unsigned int length = 16;
    // OpenSSL's HMAC replaces a key longer than the block by its digest, as RFC 2104 asks.
    if (HMAC(EVP_md5(), key, keyLength, text, static_cast<size_t>(textLength), digest, &length) == nullptr)
        std::memset(digest, 0, 16);
}

// ---------------------------------------------------------------- the sender

CSMTPMail::CSMTPMail(ax::platform::Clock* clock)
    : clock_(clock != nullptr ? clock : &ax::platform::Clock::System()) {
    // The wait is kept as a callable that ReadReply runs between empty polls. It holds this, so it
    // belongs to this one object, and it checks the socket because the callable outlives any
    // single connection.
    emptyPollWait_ = [this] {
        if (socket_) socket_->WaitReadable(100);
    };
}

CSMTPMail::~CSMTPMail() {
    CloseSocket();
}

// Answers for the current connection only: after CloseSocket there is no socket and the result is
// false, so ask before Quit.
bool CSMTPMail::UsedTls() const {
    return socket_ != nullptr && socket_->IsTls();
}

// May be called at any time, also without a socket. Clearing pending_ matters: bytes left from the
// old connection would otherwise be read as the greeting of the next.
void CSMTPMail::CloseSocket() {
    if (socket_) socket_->Close();
    socket_.reset();
    pending_.clear();
}

// Adds the final CR LF. A line may contain line ends of its own, which the folded headers rely on.
bool CSMTPMail::SendLine(const std::string& line) {
    if (!socket_) return false;
    return socket_->SendText(line + "\r\n");
}

// Collects one whole reply, however the bytes are split between reads. State 1 gathers the three
// digits, 2 looks at the character behind them, 3 takes text and 4 expects the LF after a CR. From
// "250-mail\r\n250 AUTH PLAIN\r\n" come code 250 and the text "mail\nAUTH PLAIN". The code is that
// of the last line read. True means that a reply arrived, not that it was a good one.
bool CSMTPMail::ReadReply(int32_t& code, CAXString& text) {
    code = 0;
    text.Empty();
    if (!socket_) return false;
    int state = 1;
    // Starts as true so that a bare "250\r\n", which has no separator to look at, still ends the
    // reply.
    bool lastLine = true;
    std::string digits;
    std::string line;
    int emptyPolls = 0;
    char chunk[kReplyChunk];
    for (;;) {
        // Bytes left over from the previous call are used up before the socket is read again.
        if (pending_.empty()) {
            const int n = socket_->Receive(chunk, kReplyChunk);
            if (n < 0) {
                CAXString error("Socket Error occurred: ");
                error.Append(socket_->GetErrorText());
                SetError(error.GetCString(), 0);
                return false;
            }
            if (n == 0) {
                ++emptyPolls;
                if (emptyPolls > kEmptyPollsGiveUp) {
                    LogMessageNoMail(kLogWarning, kTimeoutText);
                    SetError(kTimeoutText, 0);
                    return false;
                }
                if (emptyPolls > kEmptyPollsBeforeWaiting && emptyPollWait_) emptyPollWait_();
                continue;
            }
            // Only silence without a break counts; a slow host that keeps sending something is not
            // given up.
            emptyPolls = 0;
            pending_.assign(chunk, static_cast<size_t>(n));
        }
        size_t used = 0;
        bool done = false;
        for (; used < pending_.size() && !done; ++used) {
            const char c = pending_[used];
            switch (state) {
                case 1:
                    digits += c;
                    if (digits.size() == 3) {
                        int value = 0;
                        // Conversion stops at the first character that is no digit: "2x0" gives 2
                        // and "abc" gives 0, so such a line matches none of the codes the callers
                        // expect.
                        for (char d : digits) {
                            if (!std::isdigit(static_cast<unsigned char>(d))) break;
                            value = value * 10 + (d - '0');
                        }
                        code = value;
                        digits.clear();
                        state = 2;
                    }
                    break;
                case 2:
                    if (c == '\r') {
                        state = 4;
                    } else {
                        // A "-" behind the code announces further lines; with a blank or anything
                        // else this line is the last.
                        lastLine = c != '-';
                        state = 3;
                    }
                    break;
                case 3:
                    if (c == '\r')
                        state = 4;
                    else
                        text.AppendChar(c);
                    break;
                case 4:
                    if (c == '\n') {
                        if (lastLine) {
                            done = true;
                        } else {
                            // Lines are joined by a bare LF. Connect and SelectAuthMechanism split
                            // the text at exactly this character.
                            text.AppendChar('\n');
                            state = 1;
                        }
                    } else {
                        state = 3;
                    }
                    break;
            }
        }
        // Removes only what this reply used, its final LF included. The rest stays for the next
        // call, and StartTls tests that there is none.
        pending_.erase(0, used);
        if (done) return true;
    }
}

// True means a reply was read, whatever its code, so the caller must still compare it with 250. On
// false the socket is closed already.
bool CSMTPMail::SayHello(const char* verb, int32_t& code, CAXString& reply) {
    char host[128] = {};
    std::string line = verb;
    // The buffer is zeroed and its last byte kept out of the call, so the name is terminated even
    // if it was cut. Without a host name the verb goes out alone.
    if (gethostname(host, sizeof host - 1) == 0 && host[0] != '\0') line += std::string(" ") + host;
    if (!SendLine(line) || !ReadReply(code, reply)) {
        SetError(
            "Unable to read the reply code after sending the HELO command to the SMTP server.  We were able to "
            "continue communications with the SMTP host.",
            code);
        LogMessageNoMail(kLogWarning, m_errorText.GetCString(), code);
        CloseSocket();
        return false;
    }
    return true;
}

bool CSMTPMail::StartTls(const char* host) {
    int32_t code = 0;
    CAXString reply;
    // The order of the tests is the order of the protocol: the handshake may start only after a
    // 220. pending_ must be empty because bytes that came in the clear behind the 220 would later
    // be read as if they had arrived encrypted.
    if (!SendLine("STARTTLS") || !ReadReply(code, reply) || code != 220 || !pending_.empty() ||
        !socket_->StartTls(host)) {
        // The host offered encryption: nothing, the password least of all, goes on in the clear.
        SetSocketError(
            "The SMTP host offered STARTTLS, but the encrypted connection could not be started.  The mail was "
            "not sent in the clear.",
            code, socket_.get());
        CloseSocket();
        return false;
    }
    return true;
}

// Starts over from a closed socket, so it can be called again on the same object. Null for the
// user name or password counts as empty, and an empty user name means no login. Each way out with
// false leaves the socket closed.
bool CSMTPMail::Connect(const char* host, int port, const char* userName, const char* password) {
    userName_.Assign(userName != nullptr ? userName : "");
    password_.Assign(password != nullptr ? password : "");
    ClearError();
    mechanismUsed_ = 0;
    ehlo_ = 0;
    CloseSocket();
    socket_ = std::make_unique<CMailSocket>();
    if (!socket_->Create()) {
        // The error is taken from the socket, so it has to be recorded before CloseSocket destroys
        // it; the same order holds at the other failures.
        SetSocketError("Error creating the socket connection.", 0, socket_.get());
        CloseSocket();
        return false;
    }
    if (!socket_->Connect(host, port)) {
        CAXString text("Unable to establish the socket connection to port ");
        text.AppendInt(port);
        text.Append(" on host ");
        text.Append(host != nullptr ? host : "");
        text.Append(".  Please verify the host IP address is correct.");
        SetSocketError(text.GetCString(), 0, socket_.get());
        CloseSocket();
        return false;
    }
    int32_t code = 0;
    CAXString reply;
    if (!ReadReply(code, reply)) {
        CAXString text("Unable to read the reply code while establishing the socket connection.  ");
        text.Append(reply);
        SetError(text.GetCString(), code);
        CloseSocket();
        return false;
    }
    if (code != 220) {
        // A host that does not greet with 220 will not take mail: the run
        // fails here and is tried again later.
        SetReplyError("The SMTP host's greeting reply code was ", code, ", but it was expected to be 220.",
                      reply.GetCString());
        SendLine("QUIT");
        CloseSocket();
        return false;
    }
    ehlo_ = 1;
    if (!SayHello("EHLO", code, reply)) return false;
    if (code != 250) {
        // A host that refuses EHLO gets the older HELO, which announces no extensions. This path
        // therefore ends without STARTTLS or login, and mechanismUsed_ stays 0.
        ehlo_ = 0;
        if (!SayHello("HELO", code, reply)) return false;
        if (code != 250) {
            SetReplyError(
                "The SMTP host returned an unexpected reply code to the HELO command, but we were still able to "
                "continue communications with the SMTP host.  The reply code was ",
                code, ", but it was expected to be 250.", reply.GetCString());
            // The log line reads m_errorText, so it must come before ClearError. The odd HELO code
            // is only a warning: the connection is kept and the error does not reach the caller.
            LogMessageNoMail(kLogWarning, m_errorText.GetCString(), code);
            ClearError();
        }
        return true;
    }
    // STARTTLS offered: encrypt before anything else, then greet again.
    bool offersTls = false;
    // Whole lines are compared, without regard to case and without trailing blanks, so a greeting
    // that merely mentions STARTTLS is not an offer. Setting start one past the end also finishes
    // the loop after the last line.
    std::string lines = reply.GetCString();
    for (size_t start = 0; start <= lines.size();) {
        size_t end = lines.find('\n', start);
        if (end == std::string::npos) end = lines.size();
        std::string word = lines.substr(start, end - start);
        while (!word.empty() && (word.back() == ' ' || word.back() == '\t')) word.pop_back();
        if (strcasecmp(word.c_str(), "STARTTLS") == 0) offersTls = true;
        start = end + 1;
    }
    if (offersTls) {
        if (!StartTls(host)) return false;
        // The second EHLO replaces the reply text, so the mechanism below is chosen from what the
        // host offers over the encrypted connection, which may differ from its first list. There
        // is no fallback to HELO here.
        if (!SayHello("EHLO", code, reply)) return false;
        if (code != 250) {
            SetReplyError("The SMTP host's reply code to the EHLO command was ", code,
                          ", but it was expected to be 250.", reply.GetCString());
            CloseSocket();
            return false;
        }
    }
    const int32_t mechanism = SelectAuthMechanism(reply);
    if (mechanism == 0) return true;
    if (mechanism < 0) {
        // A list without a usable mechanism is an error only when there is a user name to log in
        // with.
        if (userName_.IsEmpty()) return true;
        SetError(
            "The SMTP host does not support any of the SMTP authentication mechanisms that we support. We will "
            "not be able to perform authentication on this SMTP host.",
            0);
        CloseSocket();
        return false;
    }
    if (!Authenticate(mechanism)) {
        CloseSocket();
        return false;
    }
    return true;
}

int32_t CSMTPMail::FindAuthMechanism(const std::string& word) {
    // An empty word arises from two blanks in a row; 0 lets the scan go on. An unknown name gives
    // -1. The comparison respects case.
    if (word.empty()) return 0;
    for (int32_t i = 1; i <= 3; ++i)
        if (word == AuthMechanismNames[i]) return i;
    return -1;
}

int32_t CSMTPMail::SelectAuthMechanism(const CAXString& replyText) {
    int32_t at = 0;
    int32_t listStart = -1;
    if (replyText.FindFrom("AUTH ", 1, &at, true)) {
        listStart = at + 5;
    } else {
        if (!replyText.FindFrom("AUTH", 1, &at, true)) return 0;
        if (replyText.FindFrom("\n", at)) return 0;
        listStart = at + 5;
    }
    const std::string text = replyText.GetCString();
    if (listStart >= static_cast<int32_t>(text.size())) return 0;
    size_t end = text.find('\n', static_cast<size_t>(listStart));
    if (end == std::string::npos) end = text.size();
    const std::string list = text.substr(static_cast<size_t>(listStart), end - static_cast<size_t>(listStart));
    if (list.empty()) return 0;
    int32_t result = 0;
    size_t start = 0;
    // The host's order decides, not the order of the table: "CRAM-MD5 PLAIN" picks 3, and "GSSAPI
    // LOGIN PLAIN" passes over the first word and picks 2. GSSAPI alone gives -1.
    for (;;) {
        const size_t blank = list.find(' ', start);
        const std::string word = list.substr(start, blank == std::string::npos ? std::string::npos : blank - start);
        result = FindAuthMechanism(word);
        if (result >= 1) return result;
        if (blank == std::string::npos) return result;
        start = blank + 1;
    }
}

// Runs the dialogue for one mechanism: 1 sends everything in a single line, 2 answers two prompts,
// 3 answers one challenge with a digest. Without a user name it succeeds and sends nothing. It
// never closes the socket; Connect does that when false comes back.
bool CSMTPMail::Authenticate(int32_t mechanism) {
    if (userName_.IsEmpty()) return true;
    const std::string user = userName_.GetCString();
    const std::string password = password_.GetCString();
    const std::string verb = std::string("AUTH ") + AuthMechanismNames[mechanism];
    int32_t code = 0;
    CAXString reply;
    // Returns false itself, so that a failed send can be recorded and left in one statement.
    auto sendFailed = [this] {
        CAXString text("Socket Error occurred: ");
        text.Append(socket_->GetErrorText());
        SetError(text.GetCString(), 0);
        return false;
    };
    // Reads a 334 challenge and decodes it into challenge.
    auto readChallenge = [&](std::string& challenge) {
        if (!ReadReply(code, reply) || code != 334) {
            SetReplyError(
                "The SMTP host returned an unexpected challenge reply code to the AUTH command during "
                "authentication.  The reply code was ",
                code, ", but it was expected to be 334.", reply.GetCString());
            return false;
        }
        if (reply.GetLength() > kChallengeMax * 4 / 3) {
            SetError(kTooLongText, code);
            return false;
        }
        std::vector<uint8_t> decoded(static_cast<size_t>(reply.GetLength()) + 4);
        int32_t length = 0;
        // A text that is not Base64 is treated as an empty challenge. The four extra bytes above
        // leave room for the decoder's closing zero, even for an empty reply.
        if (Base64Decode(reply.GetCString(), reply.GetLength(), decoded.data(), &length) != 0) length = 0;
        challenge.assign(reinterpret_cast<const char*>(decoded.data()), static_cast<size_t>(length));
        return true;
    };
    auto expectWord = [&](const std::string& challenge, const char* word, const char* quoted) {
        // The word is searched for without its colon, so a host that leaves it out is accepted;
        // the form with the colon appears only in the error text.
        if (CAXString(challenge.c_str()).Find(word, nullptr, true)) return true;
        std::string text =
            "The SMTP host returned an unexpected challenge to the AUTH LOGIN command during authentication.  "
            "The challenge was " +
            challenge + ", but it was expected to be \"" + quoted + "\".";
        SetError(text.c_str(), code);
        return false;
    };
    bool fits = false;
    if (mechanism == 1) {
        std::string plain = user;
        // PLAIN separates its fields by zero bytes, and the name stands twice, once as the
        // identity to act for and once as the one that logs in. The zeros are added as single
        // characters because appending an empty literal would add nothing. Name, name, password
        // and both zeros together may take 765 bytes.
        plain += '\0';
        plain += user;
        plain += '\0';
        plain += password;
        const std::string encoded = Base64Of(plain, kEncodedUserMax, &fits);
        if (!fits) {
            SetError(kTooLongText, 0);
            return false;
        }
        if (!SendLine(verb + " " + encoded)) return sendFailed();
    } else if (mechanism == 2) {
        if (!SendLine(verb)) return sendFailed();
        // The name may go only after the first prompt and the password only after the second; each
        // prompt is checked before anything is sent in answer to it.
        std::string challenge;
        if (!readChallenge(challenge) || !expectWord(challenge, "Username", "Username:")) return false;
        const std::string encodedUser = Base64Of(user, kEncodedUserMax, &fits);
        if (!fits) {
            SetError(kTooLongText, 0);
            return false;
        }
        if (!SendLine(encodedUser)) return sendFailed();
        if (!readChallenge(challenge) || !expectWord(challenge, "Password", "Password:")) return false;
        const std::string encodedPassword = Base64Of(password, kEncodedPasswordMax, &fits);
        if (!fits) {
            SetError(kTooLongText, 0);
            return false;
        }
        if (!SendLine(encodedPassword)) return sendFailed();
    } else {
        if (!SendLine(verb)) return sendFailed();
        std::string challenge;
        if (!readChallenge(challenge)) return false;
        uint8_t digest[16];
        // The decoded challenge is the text and the password is the key, so the password itself
        // never goes over the line.
        HmacMD5(reinterpret_cast<const uint8_t*>(challenge.data()), static_cast<int32_t>(challenge.size()),
                reinterpret_cast<const uint8_t*>(password.data()), static_cast<int32_t>(password.size()), digest);
        std::string response = user + " ";
        // Two digits and the terminator. The answer is the name, a blank and 32 lower-case hex
        // digits, encoded as a whole.
        char hex[3];
        for (uint8_t b : digest) {
            std::snprintf(hex, sizeof hex, "%02x", b);
            response += hex;
        }
        const std::string encoded = Base64Of(response, kEncodedPasswordMax, &fits);
        if (!fits) {
            SetError(kTooLongText, 0);
            return false;
        }
        if (!SendLine(encoded)) return sendFailed();
    }
    if (!ReadReply(code, reply) || code != 235) {
        SetReplyError(
            "Authentication of the SMTP username/password was unsuccessful.  The reply code to the AUTH command "
            "was ",
            code, ", but it was expected to be 235.", reply.GetCString());
        return false;
    }
    // Set only after the host's 235, so a value other than 0 means a login that was accepted.
    mechanismUsed_ = mechanism;
    return true;
}

std::string CSMTPMail::FormatDate() const {
    // The names are fixed English ones, as mail dates require, whatever locale the process runs
    // in.
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t now = clock_->WallSeconds();
    std::tm local{};
    localtime_r(&now, &local);
    std::tm utc{};
    gmtime_r(&now, &utc);
    // Local time minus UTC in whole hours, cut toward zero.
    utc.tm_isdst = local.tm_isdst;
    // mktime reads the UTC fields as if they were local time, so the difference is the zone's
    // offset; taking over tm_isdst keeps summer time from shifting one side only. Two hours ahead
    // gives 7200 / 3600 = 2, printed as "+02" and "00", so "+0200"; five hours behind gives
    // "-0500".
    const long offsetSeconds = static_cast<long>(std::difftime(std::mktime(&local), std::mktime(&utc)));
    const long hours = offsetSeconds / 3600;
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d %+03ld00", kDays[local.tm_wday % 7],
                  local.tm_mday, kMonths[local.tm_mon % 12], local.tm_year + 1900, local.tm_hour, local.tm_min,
                  local.tm_sec, hours);
    return text;
}

// Needs an open connection and leaves it open, also on failure. True means the host took the
// message for at least one recipient, or that there were none; the refused ones are marked by
// m_couldNotSend, so the caller should look at those flags even after success.
bool CSMTPMail::SendMailMessage(CAXMailMessage& message) {
    ClearError();
    if (!socket_) {
        SetError("The connection to the SMTP host is not open.", 0);
        return false;
    }
    int32_t code = 0;
    CAXString reply;
    const char* sender = message.m_senderAddress.GetCString();
    if (!IsSendableAddress(sender)) {
        SetError("The sender address of the message holds a line break or an angle bracket.", 0);
        return false;
    }
    if (!SendLine(std::string("MAIL FROM:<") + sender + ">") || !ReadReply(code, reply) || code != 250) {
        SetReplyError("The SMTP host's reply code to the MAIL command was ", code, ", but it was expected to be 250.",
                      reply.GetCString());
        return false;
    }
    int32_t accepted = 0;
    int32_t lastRefusal = 0;
    CAXString lastRefusalText;
    // The recipient list counts from 1. This loop must run before SendHeaders, which leaves out of
    // the To line whoever was marked here.
    for (int32_t i = 1; i <= message.m_recipients.GetCount(); ++i) {
        CAXMailRecipient* recipient = message.m_recipients.GetAt(i);
        if (recipient == nullptr) continue;
        const char* address = recipient->m_address.GetCString();
        if (!IsSendableAddress(address)) {
            recipient->m_couldNotSend = 1;
            continue;
        }
        if (!SendLine(std::string("RCPT TO:<") + address + ">")) {
            CAXString text("Socket Error occurred: ");
            text.Append(socket_->GetErrorText());
            SetError(text.GetCString(), 0);
            return false;
        }
        if (!ReadReply(code, reply)) return false;
        // 251 means the host will forward the mail, so it counts as accepted.
        if (code == 250 || code == 251) {
            recipient->m_couldNotSend = 0;
            ++accepted;
        } else {
            recipient->m_couldNotSend = 1;
            lastRefusal = code;
            lastRefusalText = reply;
        }
    }
    // Tested before the accepted count, which would otherwise report an empty list as refused by
    // everyone.
    if (message.m_recipients.GetCount() == 0) return true;
    if (accepted == 0) {
        // Nothing went out: a failure, so the message keeps its place in the queue and counts the try.
        SendLine("RSET");
        // RSET clears the sender so the connection can take another message. Its reply has to be
        // read, or it would be taken as the answer to the next command. Reading overwrites code
        // and reply, which is why the refusal was saved.
        ReadReply(code, reply);
        SetReplyError("The SMTP host refused every recipient of the message.  The last reply code to the RCPT "
                      "command was ",
                      lastRefusal, ".", lastRefusalText.GetCString());
        return false;
    }
    if (!SendLine("DATA") || !ReadReply(code, reply) || code != 354) {
        SetReplyError("The SMTP host's reply code to the DATA command was ", code, ", but it was expected to be 354.",
                      reply.GetCString());
        return false;
    }
    if (!SendHeaders(message)) {
        SetSocketError("Sending SMTP header failed.", 0, socket_.get());
        return false;
    }
    if (!SendBody(message)) {
        SetSocketError("Sending SMTP body failed.", 0, socket_.get());
        return false;
    }
    // Until this 250 the host has not taken the message, even though all its bytes were sent.
    if (!ReadReply(code, reply) || code != 250) {
        SetReplyError("After sending the message body, the SMTP host's reply code was ", code,
                      ", but it was expected to be 250.", reply.GetCString());
        return false;
    }
    return true;
}

// Runs after DATA was accepted and ends with the empty line that separates headers from body.
// Every text from the message passes through OneLine on its way into a header.
bool CSMTPMail::SendHeaders(const CAXMailMessage& message) {
    if (!SendLine("Date: " + FormatDate())) return false;
    std::string to = "To: ";
    bool first = true;
    for (int32_t i = 1; i <= message.m_recipients.GetCount(); ++i) {
        const CAXMailRecipient* recipient = message.m_recipients.GetAt(i);
        if (recipient == nullptr || recipient->m_couldNotSend != 0) continue;
        // One recipient a line: a long list stays within a line's length.
        if (!first) to += ",\r\n ";
        first = false;
        to += Mailbox(recipient->m_name.GetCString(), recipient->m_address.GetCString());
    }
    if (!SendLine(to) || !SendLine("X-Mailer: Ambrix SMTP")) return false;
    if (!SendLine("From: " + Mailbox(message.m_senderName.GetCString(), message.m_senderAddress.GetCString())))
        return false;
    if (!SendLine("Subject: " + EncodedSubject(OneLine(message.m_subject.GetCString())))) return false;
    // The texts are the system's 8-bit characters: the mail says which (RFC 2045).
    if (!SendLine("MIME-Version: 1.0")) return false;
    // The boundary announced here must be the one SendBody writes. The encoding is not named at
    // this level because each part carries its own type headers.
    if (message.m_html != 0)
        return SendLine(std::string("Content-Type: multipart/alternative; boundary=\"") + kBoundary + "\"") &&
               SendLine("");
    return SendLine(TextContentHeaders("text/plain", QuotedPrintableBody(message))) && SendLine("");
}

// The one place where the encoding is chosen. Headers and body both ask here, and always about the
// original body, so the stripped text part of an HTML mail follows the same choice and its header
// stays true.
bool CSMTPMail::QuotedPrintableBody(const CAXMailMessage& message) {
    return NeedsQuotedPrintable(message.m_body.GetCString(), message.m_body.GetLength());
}

std::string CSMTPMail::TextContentHeaders(const char* type, bool quotedPrintable) {
    std::string headers = std::string("Content-Type: ") + type + "; charset=" + kMailCharset;
    if (quotedPrintable) headers += "\r\nContent-Transfer-Encoding: quoted-printable";
    return headers;
}

bool CSMTPMail::SendQuotedPrintable(const char* text, int32_t length) {
    // RFC 2045, 6.7: lines of at most 76 characters (a soft break "=" ends
    // the longer ones), "=" and every byte outside printable ASCII as "=XX",
    // a blank or tab at a line's end too; a full stop that begins a line as
    // "=2E", so that the data's end mark cannot be taken from it. The line
    // under way carries over to the next call (FinishQuotedPrintable ends it).
    static const char kDigits[] = "0123456789ABCDEF";
    constexpr size_t kLineMax = 76;
    std::string out;
    const auto endLine = [&](bool hard) {
        if (hard && !qpLine_.empty() && (qpLine_.back() == ' ' || qpLine_.back() == '\t')) {
            const unsigned char c = static_cast<unsigned char>(qpLine_.back());
            qpLine_.pop_back();
            qpLine_ += {'=', kDigits[c >> 4], kDigits[c & 15]};
        }
        out += qpLine_;
        out += hard ? "\r\n" : "=\r\n";
        qpLine_.clear();
    };
    for (int32_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Kept as a member so that a CR LF split between two calls still ends only one line.
        if (c == '\n' && qpAfterCr_) {
            qpAfterCr_ = false;
            continue;
        }
        qpAfterCr_ = c == '\r';
        if (c == '\r' || c == '\n') {
            endLine(true);
        } else {
            const bool encoded = c == '=' || c >= 0x7F || (c < ' ' && c != '\t') || (c == '.' && qpLine_.empty());
            // One place stays free for the "=" of a soft break: with 72 characters in the line an
            // encoded byte still fits (75), with 73 the line is broken first.
            const size_t width = encoded ? 3 : 1;
            // Room for the character and, should the line go on, a soft break.
            if (qpLine_.size() + width > kLineMax - 1) endLine(false);
            if (encoded)
                qpLine_ += {'=', kDigits[c >> 4], kDigits[c & 15]};
            else
                qpLine_ += static_cast<char>(c);
        }
        // Only finished lines are in out at this point; the one being built stays in qpLine_.
        if (out.size() >= static_cast<size_t>(kPieceCharacters)) {
            if (!socket_->SendText(out)) return false;
            out.clear();
        }
    }
    return out.empty() || socket_->SendText(out);
}

bool CSMTPMail::FinishQuotedPrintable() {
    std::string last;
    // The swap empties the member even if sending then fails, so the next part begins with a fresh
    // line. No line end is added, since SendBody starts whatever follows with one.
    last.swap(qpLine_);
    qpAfterCr_ = false;
    // A blank or tab that ends the text is encoded as at any line's end.
    if (!last.empty() && (last.back() == ' ' || last.back() == '\t')) {
        const char c = last.back();
        last.pop_back();
        last += c == ' ' ? "=20" : "=09";
    }
    return last.empty() || socket_->SendText(last);
}

// Turns each kind of line end into CR LF and doubles a dot that begins a line, because a line with
// a single dot ends the data; the host removes the extra one. "a\r\n.b\nc" goes out as
// "a\r\n..b\r\nc". lineStart_ carries over, so a text may come in several calls.
bool CSMTPMail::SendEscapedText(const char* text, int32_t length) {
    std::string piece;
    // An input character yields at most two output characters, a line end or a doubled dot, so the
    // buffer does not grow.
    piece.reserve(kPieceCharacters * 2 + 4);
    int32_t taken = 0;
    for (int32_t i = 0; i < length; ++i) {
        const char c = text[i];
        if (c == '\n') {
            // After a CR its LF went out already; a lone LF ends a line too.
            if (i > 0 && text[i - 1] == '\r') continue;
            piece += "\r\n";
            lineStart_ = true;
        } else if (c == '\r') {
            piece += "\r\n";
            lineStart_ = true;
        } else {
            if (c == '.' && lineStart_) piece += '.';
            piece += c;
            lineStart_ = false;
        }
        if (++taken == kPieceCharacters) {
            if (!socket_->SendText(piece)) return false;
            piece.clear();
            taken = 0;
        }
    }
    return piece.empty() || socket_->SendText(piece);
}

bool CSMTPMail::SendPlainText(const CAXMailMessage& message) {
    lineStart_ = true;
    const bool quoted = QuotedPrintableBody(message);
    std::string stripped;
    const char* text = message.m_body.GetCString();
    int32_t length = message.m_body.GetLength();
    if (message.m_html != 0) {
        stripped = WithoutMarkup(text);
        // text now points into stripped, which must therefore live until the sending is done.
        text = stripped.data();
        length = static_cast<int32_t>(stripped.size());
    }
    if (!quoted) return SendEscapedText(text, length);
    return SendQuotedPrintable(text, length) && FinishQuotedPrintable();
}

bool CSMTPMail::SendHtmlText(const CAXMailMessage& message) {
    lineStart_ = true;
    const bool quoted = QuotedPrintableBody(message);
    const auto send = [&](const char* text, int32_t length) {
        return quoted ? SendQuotedPrintable(text, length) : SendEscapedText(text, length);
    };
    // The body is wrapped only when it has no such tag. The three sends form one text: lineStart_
    // or qpLine_ links them, and the quoted form is finished once, after the last.
    const bool wrap = !message.m_body.Find("<HTML>");
    if (wrap && !send("<HTML>", 6)) return false;
    if (!send(message.m_body.GetCString(), message.m_body.GetLength())) return false;
    if (wrap && !send("</HTML>", 7)) return false;
    return !quoted || FinishQuotedPrintable();
}

bool CSMTPMail::SendBody(const CAXMailMessage& message) {
    const std::string delimiter = std::string("--") + kBoundary + "\r\n";
    const bool quoted = QuotedPrintableBody(message);
    if (message.m_html == 0) {
        if (!SendPlainText(message)) return false;
    } else {
        // Each delimiter has to begin a line of its own, which the line ends in front of it ensure
        // whatever the preceding text ended with. The last delimiter has two more hyphens and
        // closes the multipart body.
        if (!socket_->SendText("\r\n\r\n" + delimiter + TextContentHeaders("text/plain", quoted) + "\r\n\r\n") ||
            !SendPlainText(message) ||
            !socket_->SendText("\r\n\r\n" + delimiter + TextContentHeaders("text/html", quoted) + "\r\n\r\n") ||
            !SendHtmlText(message) || !socket_->SendText(std::string("\r\n--") + kBoundary + "--\r\n"))
            return false;
    }
    // The leading line end finishes the body's last line, so that the dot stands alone and ends
    // the data.
    return socket_->SendText("\r\n.\r\n");
}

// Succeeds without a connection too, and does not wait for the host's answer to QUIT. Sending
// again needs a new Connect.
bool CSMTPMail::Quit() {
    ClearError();
    if (socket_) SendLine("QUIT");
    CloseSocket();
    return true;
}
