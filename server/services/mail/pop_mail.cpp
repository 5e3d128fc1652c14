/*
 * Fetches mail over POP3 and turns each message into a defect import. CPOPMail speaks the
 * protocol: it sends a command, parses the one-line reply and reads the dotted data that may
 * follow, sharing one receive buffer between the two readers. CImportingEmail drives it from
 * ImportDefects through RunPop3Exchange, which logs in and handles one message after another. A
 * message is deleted once it was processed without a reported import failure or was copied to a
 * folder. Fatal errors are logged and thrown as AbortRun, which ImportDefects catches.
 */
#include "server/services/mail/pop_mail.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <new>

#include "server/cache/ambrix_db_cache.h"
#include "server/runtime/error_log.h"
#include "server/services/mail/mail_socket.h"

namespace {

// This many polls without data pass before the wait hook is first called. Both readers allow wait
// * 10 more; at 100 ms each, a wait of 30 gives 300 waiting polls, or about 30 seconds of silence.
constexpr int kFreeEmptyPolls = 140;
constexpr int kDataChunk = 1024;
constexpr size_t kPendingMax = 2024;
// Account names and passwords go into a command line of 256 characters.
constexpr size_t kMaxCredentialLength = 250;
// A message bigger than this is not held in memory.
constexpr int64_t kMaxMessageSize = 256LL * 1024 * 1024;

constexpr char kImportPrefix[] = "Error importing defects via email.  ";

// A line break inside a name or password would end the command early and make the server read the
// rest as another command. With the five characters of "USER " or "PASS ", the longest text
// allowed gives 255.
bool IsCommandSafe(const char* text) {
    if (text == nullptr) return false;
    size_t n = 0;
    for (const char* p = text; *p != '\0'; ++p, ++n)
        if (*p == '\r' || *p == '\n') return false;
    return n <= kMaxCredentialLength;
}

// The number after the first blank of a text (blanks and tabs skipped); -1 when there is none.
int64_t NumberAfterFirstBlank(const std::string& text) {
    // The reply text has lost its leading plus sign by now, so "OK 3 1200" gives 3. A text such as
    // "OK" without a blank gives -1.
    size_t at = text.find(' ');
    if (at == std::string::npos) return -1;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    if (at >= text.size() || !std::isdigit(static_cast<unsigned char>(text[at]))) return -1;
    int64_t value = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
        value = value * 10 + (text[at] - '0');
        // Giving up above 2^40 stops the value long before the multiplication could overflow.
        if (value > (1LL << 40)) return -1;
    }
    return value;
}

}  // namespace

// ---------------------------------------------------------------- CPOPMail

CPOPMail::CPOPMail(uint16_t initialWait, uint16_t otherWait) : initialWait_(initialWait), otherWait_(otherWait) {
    // The lambda looks up socket_ at each call, so it keeps working after a reconnect. The wait
    // ends early when bytes arrive.
    emptyPollWait_ = [this] {
        if (socket_) socket_->WaitReadable(100);
    };
}

CPOPMail::~CPOPMail() {
    Close();
}

// The buffer positions and the parser state go back to their start too; otherwise bytes left from
// the old connection would be taken for replies on the next one.
void CPOPMail::Close() {
    if (socket_) socket_->Close();
    socket_.reset();
    received_ = 0;
    position_ = 0;
    state_ = ParseState::kNewLine;
}

bool CPOPMail::Connect(const char* host, int port, CAXString& errorText) {
    Close();
    socket_ = std::make_unique<CMailSocket>();
    bool ok = true;
    if (!socket_->Create()) {
        errorText.Assign("Error creating the socket connection.");
        ok = false;
    } else if (!socket_->Connect(host, port)) {
        errorText.Assign("Unable to establish the socket connection to port ");
        errorText.AppendInt(port);
        errorText.Append(" on host ");
        errorText.Append(host != nullptr ? host : "");
        errorText.Append(".  Please verify the host IP address is correct.");
        ok = false;
    }
    if (!ok) {
        // The socket owns its error text, so the text must be copied before the reset below
        // destroys it.
        if (!socket_->GetErrorText().IsEmpty()) {
            errorText.Append("  Socket Error:");
            errorText.Append(socket_->GetErrorText());
        }
        socket_.reset();
    }
    return ok;
}

bool CPOPMail::StartTls(const char* host) {
    // Every received byte must have been consumed first. Plain bytes still in the buffer would
    // otherwise be read later as if they had come over the encrypted connection.
    return socket_ != nullptr && received_ == position_ && socket_->StartTls(host);
}

// Walks the buffer with a state that outlives the call, so a line end split between two receives
// is still recognised. "+OK 2 320" with its line end gives status 1 and the text "OK 2 320"; a
// first character other than a plus sign leaves the status at -1.
bool CPOPMail::ParseResponse(int32_t from, CAXString& text, int16_t& status) {
    text.Empty();
    for (int32_t i = from; i < received_; ++i) {
        const char c = buffer_[i];
        if (state_ == ParseState::kNewLine) {
            status = -1;
            state_ = ParseState::kFirstChar;
        }
        switch (state_) {
            case ParseState::kNewLine:
            case ParseState::kFirstChar:
                firstChar_ = c;
                if (c == '+') status = 1;
                state_ = ParseState::kText;
                break;
            // Blanks before the text are skipped and characters past 254 are dropped, but the scan
            // goes on to the line end, so a long reply does not spill into the next one.
            case ParseState::kText:
                if (c == '\r')
                    state_ = ParseState::kAfterCr;
                else if (!(text.IsEmpty() && c == ' ') && text.GetLength() < 254)
                    text.AppendChar(c);
                break;
            case ParseState::kAfterCr:
                if (c == '\n') {
                    state_ = ParseState::kNewLine;
                    // Whatever follows the line stays in the buffer. After RETR or CAPA it is the
                    // start of the data, which ReceiveMessageData picks up from here.
                    position_ = static_cast<int16_t>(i + 1);
                    return true;
                }
                state_ = ParseState::kText;
                break;
        }
    }
    position_ = received_;
    return false;
}

int32_t CPOPMail::ReadResponseLine(uint16_t wait, bool initial, int16_t& status, CAXString& text) {
    status = 0;
    text.Empty();
    if (!socket_) return kNoResponse;
    // Bytes left over from the last receive come first, before the socket is asked for more, so
    // that the order of the stream is kept.
    if (position_ < received_ && ParseResponse(position_, text, status)) return kOk;
    const int limit = wait * 10 + kFreeEmptyPolls;
    int emptyPolls = 0;
    for (;;) {
        const int n = socket_->Receive(buffer_, static_cast<int>(sizeof buffer_));
        if (n < 0) return kNoResponse;
        if (n == 0) {
            ++emptyPolls;
            // This is the timeout, not a broken connection: a receive error above returns with the
            // status unchanged, so a server that closes at once is not taken as willing.
            if (emptyPolls > limit) {
                // A server that never greets is taken as a willing one.
                if (initial) status = 1;
                return kNoResponse;
            }
            if (emptyPolls > kFreeEmptyPolls && emptyPollWait_) emptyPollWait_();
            continue;
        }
        // Any data starts the count again, so the limit applies to silence and not to the whole
        // reply.
        emptyPolls = 0;
        received_ = static_cast<int16_t>(n);
        position_ = 0;
        if (ParseResponse(0, text, status)) return kOk;
    }
}

int32_t CPOPMail::ReadInitialResponse(int16_t& status, CAXString& text) {
    return ReadResponseLine(initialWait_, true, status, text);
}

int32_t CPOPMail::ReadResponse(int16_t& status, CAXString& text) {
    return ReadResponseLine(otherWait_, false, status, text);
}

int32_t CPOPMail::SendCommand(const char* text, int16_t& status, CAXString& response) {
    status = 0;
    response.Empty();
    // A failed send has its own result, apart from a missing reply, because StartTlsWhenOffered
    // treats the two differently.
    if (!socket_ || !socket_->SendText(std::string(text) + "\r\n")) return kSendFailed;
    return ReadResponse(status, response);
}

// Collects a multi-line reply up to the line with a single dot, with the dot stuffing removed and
// without that last line. On an error, out may hold part of the data.
int32_t CPOPMail::ReceiveMessageData(std::string& out, size_t maxBytes, bool& tooLong) {
    out.clear();
    tooLong = false;
    if (!socket_) return kReceiveError;
    std::string pending;
    // The first part of the data often arrives together with the status line. It moves to pending,
    // and the buffer is marked as used up so that it is not parsed again as a reply.
    if (position_ < received_) pending.assign(buffer_ + position_, static_cast<size_t>(received_ - position_));
    position_ = received_;
    // Inside a line that was too long to wait for its end.
    bool midLine = false;
    const int limit = otherWait_ * 10 + kFreeEmptyPolls;
    int emptyPolls = 0;
    char chunk[kDataChunk];
    for (;;) {
        for (size_t end = pending.find("\r\n"); end != std::string::npos; end = pending.find("\r\n")) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 2);
            if (!midLine) {
                // A dot counts as the end or as stuffing only at the true start of a line. In the
                // tail of an overlong line it is ordinary text, hence the midLine test. A line
                // "..a" is stored as ".a".
                if (line == ".") return kOk;
                if (line.rfind("..", 0) == 0) line.erase(0, 1);
            }
            // The line is kept in full even when it is too long; the flag lets the caller set the
            // message aside instead of importing it.
            if (midLine || line.size() > static_cast<size_t>(kMaxLineLength)) tooLong = true;
            midLine = false;
            out += line;
            out += "\r\n";
            // The bound is checked after each line and each flushed piece, so a server that sends
            // far more than it announced cannot fill the memory.
            if (out.size() > maxBytes) return kReceiveError;
        }
        if (pending.size() > kPendingMax) {
            // A line longer than any allowed: keep its bytes, the end comes later.
            tooLong = true;
            // A carriage return at the very end may be the first half of a line end whose line
            // feed is still to come. It stays in pending, otherwise the search above would miss
            // that line end.
            const size_t keep = pending.back() == '\r' ? 1 : 0;
            if (!midLine && pending.rfind("..", 0) == 0) pending.erase(0, 1);
            out.append(pending, 0, pending.size() - keep);
            pending.erase(0, pending.size() - keep);
            midLine = true;
            if (out.size() > maxBytes) return kReceiveError;
        }
        const int n = socket_->Receive(chunk, kDataChunk);
        if (n < 0) return kReceiveError;
        if (n == 0) {
            // A server that stops in the middle of a message does not hold the thread for ever.
            if (++emptyPolls > limit) return kReceiveError;
            if (emptyPolls > kFreeEmptyPolls && emptyPollWait_) emptyPollWait_();
            continue;
        }
        emptyPolls = 0;
        pending.append(chunk, static_cast<size_t>(n));
    }
}

// ---------------------------------------------------------------- CImportingEmail

CImportingEmail::CImportingEmail() = default;

CImportingEmail::~CImportingEmail() = default;

void CImportingEmail::SetContext(int32_t userId, int16_t creationMethod) {
    m_userId = userId;
    m_creationMethod = creationMethod;
}

std::string CImportingEmail::LogDatabaseText() {
    CAmbrixDbCache* cache = GetDbCache();
    return cache != nullptr ? cache->GetDirectory() : std::string();
}

void CImportingEmail::LogImportError(const std::string& text, int32_t number) {
    LogMessage(kLogError, kImportPrefix + text, number, LogDatabaseText());
}

// Does not return: callers rely on the throw to leave the exchange. m_errorReported tells the
// handler in ImportDefects that the failure is already logged, so it is not logged a second time.
void CImportingEmail::ReportErrorAndAbort(const std::string& text, int32_t number) {
    LogImportError(text, number);
    m_errorReported = true;
    m_abort = 1;
    throw AbortRun();
}

void CImportingEmail::ReportError(const std::string& text, const std::string& detail, int32_t number,
                                  bool abort) {
    const std::string joined = text + " " + detail;
    // The call throws, so the line below is reached only without abort and the error is logged
    // once in either case.
    if (abort) ReportErrorAndAbort(joined, number);
    LogImportError(joined, number);
}

std::string CImportingEmail::GetAsideFolder() {
    CAmbrixDbCache* cache = GetDbCache();
    // The folder name is joined without a separator, so the directory text has to end in a slash.
    return cache != nullptr ? cache->GetDirectory() + "Email_NotImported/" : std::string();
}

// Returns the path once the whole message is on disk, and an empty string on any failure. The
// caller deletes the mail on the strength of that path, so a partly written file must never count
// as success.
std::string CImportingEmail::KeepAside(const std::string& data) {
    const std::string folder = GetAsideFolder();
    if (folder.empty()) return std::string();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return std::string();
    // The counter is shared by the whole process, so two messages kept within the same second
    // still get different names.
    static std::atomic<uint32_t> counter{0};
    char name[64];
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::snprintf(name, sizeof name, "%04d%02d%02d-%02d%02d%02d-%u.eml", parts.tm_year + 1900,
                      parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                      static_cast<unsigned>(++counter));
        const std::string path = folder + name;
        // O_EXCL makes open fail on an existing file instead of overwriting it; the loop then
        // tries the next counter value. Mode 0600 limits the file to the account of the server.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return std::string();
        }
        size_t written = 0;
        while (written < data.size()) {
            // A write may take fewer bytes than asked, so the loop continues from where it
            // stopped. A result of 0 or less ends it and the length test below fails.
            const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
            if (n <= 0) break;
            written += static_cast<size_t>(n);
        }
        // Flushing comes before success is reported, because the server's copy is deleted next and
        // a crash could otherwise lose both.
        const bool ok = written == data.size() && ::fsync(fd) == 0;
        ::close(fd);
        if (!ok) {
            ::unlink(path.c_str());
            return std::string();
        }
        return path;
    }
    return std::string();
}

// Returns only when the server answered with a plus sign; any other outcome is logged and thrown.
// Callers can therefore read m_responseText straight away without a check of their own.
void CImportingEmail::Command(const std::string& text) {
    m_responseText.Empty();
    m_exchangeStatus = m_pop->SendCommand(text.c_str(), m_responseStatus, m_responseText);
    if (m_responseStatus == 1 && m_exchangeStatus == CPOPMail::kOk) return;
    std::string message = "The error occurred sending information to the POP3 server.  Status=" +
                          std::to_string(m_exchangeStatus) + "  Response code=" + std::to_string(m_responseStatus);
    if (!m_responseText.IsEmpty()) message += std::string("  Response string='") + m_responseText.GetCString() + "'";
    CMailSocket* socket = m_pop->GetSocket();
    if (socket != nullptr && socket->GetErrorNumber() != 0)
        message += std::string("  SocketError=") + socket->GetErrorText().GetCString();
    // Only the verb: a password never reaches the log.
    const std::string verb = text.substr(0, 4);
    message += "  Command='" + verb + "'";
    // A refused DELE comes after the message was dealt with, so the text tells the reader that the
    // mail is still on the server.
    if (strcasecmp(verb.c_str(), "DELE") == 0)
        message += ".  The defect was imported, but the email message could not be deleted from the mail server.";
    ReportErrorAndAbort(message, 0);
}

// Asks for the capabilities before any credentials are sent. A server without STLS carries on
// unencrypted; one that offers it must complete the handshake, or the run ends here.
void CImportingEmail::StartTlsWhenOffered(const char* host) {
    int16_t status = 0;
    CAXString response;
    // SendCommand is used instead of Command because a server may reject CAPA; that is no reason
    // to abort, it merely means that no encryption is offered.
    const int32_t rc = m_pop->SendCommand("CAPA", status, response);
    if (rc == CPOPMail::kSendFailed) Command("CAPA");
    if (rc != CPOPMail::kOk || status != 1) return;
    std::string capabilities;
    bool tooLong = false;
    if (m_pop->ReceiveMessageData(capabilities, 65536, tooLong) != CPOPMail::kOk)
        ReportErrorAndAbort("The POP3 server's capability list could not be read.", 0);
    bool offered = false;
    for (size_t start = 0; start < capabilities.size();) {
        size_t end = capabilities.find("\r\n", start);
        if (end == std::string::npos) end = capabilities.size();
        const std::string line = capabilities.substr(start, end - start);
        // The whole line must match, in any letter case, so a capability that merely contains
        // these letters does not count.
        if (strcasecmp(line.c_str(), "STLS") == 0) offered = true;
        start = end + 2;
    }
    if (!offered) return;
    // The order matters: the handshake starts after the server has agreed to STLS, since the first
    // TLS bytes would otherwise reach a server still reading plain commands.
    if (m_pop->SendCommand("STLS", status, response) != CPOPMail::kOk || status != 1 || !m_pop->StartTls(host)) {
        std::string text =
            "The POP3 server offered STLS, but the encrypted connection could not be started.  The account name "
            "and password were not sent.";
        CMailSocket* socket = m_pop->GetSocket();
        if (socket != nullptr && !socket->GetErrorText().IsEmpty())
            text += std::string("  SocketError=") + socket->GetErrorText().GetCString();
        ReportErrorAndAbort(text, 0);
    }
}

// The reply is ignored because there is nothing left to do with it. The tests at the top let the
// error path call this whatever state the run ended in.
void CImportingEmail::SendQuit() {
    if (!m_pop || m_pop->GetSocket() == nullptr) return;
    int16_t status = 0;
    CAXString response;
    m_pop->SendCommand("QUIT", status, response);
}

// Runs greeting, optional encryption, login and then LIST, RETR, import and DELE for each message.
// In POP3 the server carries out the deletions at QUIT, so message numbers stay valid throughout
// the loop and a connection lost before QUIT leaves the mails in place.
void CImportingEmail::RunPop3Exchange(const char* host, const char* account, const char* password) {
    int16_t status = 0;
    CAXString text;
    // The result is not looked at, because a server that stays silent gives kNoResponse with
    // status 1 and is accepted. The status alone decides.
    m_pop->ReadInitialResponse(status, text);
    if (status != 1)
        ReportErrorAndAbort(std::string("GetExtraResponse failed with response string = ") + text.GetCString(), 0);
    StartTlsWhenOffered(host);
    if (!IsCommandSafe(account) || !IsCommandSafe(password))
        ReportErrorAndAbort(
            "The POP3 account name or password cannot be sent: it is longer than 250 characters or holds a line "
            "break.",
            0);
    Command(std::string("USER ") + account);
    Command(std::string("PASS ") + password);
    Command("STAT");
    // STAT answers with the count and the total size: "OK 3 1200" gives 3. Without a number the
    // count is -1 and the loop does not run.
    const int64_t count = NumberAfterFirstBlank(m_responseText.GetCString());
    if (count > 0) m_hadMessages = 1;
    for (int64_t n = 1; n <= count && m_abort == 0; ++n) {
        // A stop ends the run between messages, never within one.
        if (stopAsked_ && stopAsked_()) break;
        Command("LIST " + std::to_string(n));
        // The message number starts at the first digit; the size follows the next blank.
        const std::string list = m_responseText.GetCString();
        const size_t digit = list.find_first_of("0123456789");
        if (digit == std::string::npos) continue;
        // The reply "OK 2 1500" is cut to "2 1500" first, which gives the size 1500; searching the
        // whole reply would give the message number 2.
        const int64_t size = NumberAfterFirstBlank(list.substr(digit));
        // A message with no usable size is passed over and stays in the mailbox.
        if (size <= 0) continue;
        if (size > kMaxMessageSize) {
            char message[96];
            std::snprintf(message, sizeof message, "Cannot allocate space to hold message. Size = %lld",
                          static_cast<long long>(size));
            ReportErrorAndAbort(message, 0);
        }
        std::string data;
        try {
            // The memory is reserved before RETR, so a shortage shows up while the server is not
            // yet sending the message.
            data.reserve(static_cast<size_t>(size) + 1);
        } catch (const std::bad_alloc&) {
            char message[96];
            std::snprintf(message, sizeof message, "Cannot allocate space to hold message. Size = %lld",
                          static_cast<long long>(size));
            ReportErrorAndAbort(message, 0);
        }
        Command("RETR " + std::to_string(n));
        bool tooLong = false;
        // Dot stuffing and line ends may grow a message beyond its listed size, not twice over.
        const size_t maxBytes = static_cast<size_t>(size) * 2 + 65536;
        if (m_pop->ReceiveMessageData(data, maxBytes, tooLong) != CPOPMail::kOk) {
            CMailSocket* socket = m_pop->GetSocket();
            ReportError("ReceiveData failed with read error.",
                        socket != nullptr ? socket->GetErrorText().GetCString() : "",
                        socket != nullptr ? socket->GetErrorNumber() : 0, true);
        }
        bool keepAside = false;
        if (tooLong) {
            // Measures the longest line for the log. Each stored line ends in a carriage return
            // and line feed, which are not counted.
            int32_t longest = 0;
            for (size_t start = 0; start < data.size();) {
                size_t end = data.find("\r\n", start);
                if (end == std::string::npos) end = data.size();
                longest = std::max<int32_t>(longest, static_cast<int32_t>(end - start));
                start = end + 2;
            }
            char message[160];
            std::snprintf(message, sizeof message,
                          "Unable to process email import data because the SMTP line is too long.  Length is %d",
                          longest);
            LogImportError(message, 0);
            keepAside = true;
        } else if (!data.empty()) {
            // The flag is cleared for each message, so one failure does not mark the following
            // mails. It carries the import result here; the return value of ProcessMessage is not
            // used.
            m_importFailed = false;
            ProcessMessage(data.c_str(), static_cast<int32_t>(data.size()));
            keepAside = m_importFailed;
        }
        // An abort during the import leaves before DELE, so the message is still there for the
        // next run.
        if (m_abort != 0) break;
        if (keepAside) {
            // One mail that cannot be imported must not hold up the mailbox at every run.
            const std::string path = KeepAside(data);
            if (path.empty()) {
                LogImportError("The email message could not be imported, nor kept aside; it stays in the mailbox.",
                               0);
                // Without a copy on disk the server holds the only one, so the DELE below must be
                // skipped.
                continue;
            }
            LogImportError("The email message could not be imported.  It was kept as " + path +
                               " and deleted from the mailbox.",
                           0);
        }
        // Reached after an import without failure, after a copy was kept, or for an empty message.
        // Command throws on a refusal, so m_taken counts accepted deletions.
        Command("DELE " + std::to_string(n));
        ++m_taken;
    }
    SendQuit();
}

// The result tells whether the mailbox held messages, not whether they were imported; a run that
// aborts after STAT can still return true. Exceptions raised during the run are logged and not
// passed on.
bool CImportingEmail::ImportDefects(const char* host, int port, const char* account, const char* password,
                                    uint16_t initialWait, uint16_t otherWait) {
    // The results of an earlier run are cleared first, since the loop in RunPop3Exchange stops at
    // once when m_abort is still set.
    m_hadMessages = 0;
    m_abort = 0;
    m_errorReported = false;
    m_taken = 0;
    try {
        if (GetDbCache() == nullptr) {
            LogImportError("Unable to obtain a pointer to the database cache.", 0);
            return false;
        }
        m_pop = std::make_unique<CPOPMail>(initialWait, otherWait);
        if (emptyPollWait_) m_pop->SetEmptyPollWait(emptyPollWait_);
        CAXString error;
        if (!m_pop->Connect(host, port, error)) {
            LogImportError(error.GetCString(), 0);
        } else {
            try {
                RunPop3Exchange(host, account, password);
            } catch (...) {
                // An AbortRun has already been logged in detail; this covers other exceptions,
                // such as one thrown by the import code.
                if (!m_errorReported) LogImportError("An unexpected error occurred while talking to the POP3 server.", 0);
                // What was deleted so far was really taken: QUIT makes the server delete it.
                SendQuit();
            }
            // Closing follows QUIT on both paths, since after it there is no socket left to send
            // on.
            m_pop->Close();
        }
    } catch (...) {
        LogImportError("An unexpected error occurred in ImportDefects().", 0);
    }
    return m_hadMessages != 0;
}

// Tries the formats in order, uuencoded data, then MIME, and takes the message as plain text when
// both decoders return 0. The result is false only when the run was aborted; a failed import alone
// still gives true.
bool CImportingEmail::ProcessMessage(const char* data, int32_t length) {
    if (DecodeUU(data, length) == 0 && DecodeMime(data, length) == 0) ImportPlainMessage(data, length);
    return m_abort == 0;
}
