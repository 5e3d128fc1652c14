// Mail in: CPOPMail, a line-oriented POP3 client (STLS when the server
// offers it), and CImportingEmail, the mailbox run that logs on, fetches each
// message, hands it to the decoders of a derived class and deletes what was
// taken. A mail that cannot be imported, or that breaks the line limit, is
// kept aside in the project's folder and logged instead of blocking the
// mailbox; QUIT always follows, so the server deletes exactly what was taken.
// One run per object, used by one thread (a project's maintenance thread).
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "foundation/values/ax_string.h"

class CAmbrixDbCache;
class CMailSocket;

class CPOPMail {
public:
    // Results of the exchanges.
    static constexpr int32_t kOk = 0;
    static constexpr int32_t kNoResponse = 1;
    static constexpr int32_t kSendFailed = 2;
    static constexpr int32_t kReceiveError = 3;
    // The longest message line (without CR LF) the client accepts.
    static constexpr int32_t kMaxLineLength = 1000;

    // The waits in seconds for the greeting and for every other response.
    CPOPMail(uint16_t initialWait, uint16_t otherWait);
    ~CPOPMail();
    CPOPMail(const CPOPMail&) = delete;
    CPOPMail& operator=(const CPOPMail&) = delete;

    // True when connected; otherwise errorText says why (with the socket's text).
    bool Connect(const char* host, int port, CAXString& errorText);
    void Close();
    // Sends the text and CR LF and reads the response line: kOk, kNoResponse
    // or kSendFailed. status is +1 for a line starting with "+", else -1.
    int32_t SendCommand(const char* text, int16_t& status, CAXString& response);
    // kOk when a line was read, kNoResponse otherwise. The greeting's wait
    // running out counts as a positive greeting.
    int32_t ReadInitialResponse(int16_t& status, CAXString& text);
    int32_t ReadResponse(int16_t& status, CAXString& text);
    // Reads a multi-line body up to its terminating line into out (dot
    // stuffing undone, lines ended CR LF): kOk at the terminating line,
    // kReceiveError on a receive error, a silent server or more than
    // maxBytes. tooLong is set when a line was longer than kMaxLineLength
    // (the whole body is still read, so the session can go on).
    int32_t ReceiveMessageData(std::string& out, size_t maxBytes, bool& tooLong);
    // Upgrades the connection to TLS; false (socket text set) when it failed.
    bool StartTls(const char* host);

    CMailSocket* GetSocket() const { return socket_.get(); }
    // What waits between empty polls once the free ones are used up (by
    // default up to 100 ms for bytes); tests count them instead.
    void SetEmptyPollWait(std::function<void()> wait) { emptyPollWait_ = std::move(wait); }

private:
    // Reads one response line within wait seconds of empty polls.
    int32_t ReadResponseLine(uint16_t wait, bool initial, int16_t& status, CAXString& text);
    // Feeds bytes [from, count) of the receive buffer to the line parser;
    // true when a line completed (position_ is then just after it).
    bool ParseResponse(int32_t from, CAXString& text, int16_t& status);

    std::unique_ptr<CMailSocket> socket_;
    char buffer_[512] = {};
    int16_t received_ = 0;
    int16_t position_ = 0;
    uint16_t initialWait_;
    uint16_t otherWait_;
    enum class ParseState { kNewLine, kFirstChar, kText, kAfterCr } state_ = ParseState::kNewLine;
    char firstChar_ = 0;
    std::function<void()> emptyPollWait_;
    std::function<bool()> stopAsked_;
};

class CImportingEmail {
public:
    CImportingEmail();
    virtual ~CImportingEmail();
    CImportingEmail(const CImportingEmail&) = delete;
    CImportingEmail& operator=(const CImportingEmail&) = delete;

    // --- virtual operations in their slot order
    virtual CAmbrixDbCache* GetDbCache() = 0;
    // Non-zero when the decoder took the message.
    virtual int32_t DecodeMime(const char* data, int32_t length) = 0;
    virtual int32_t DecodeUU(const char* data, int32_t length) = 0;
    virtual int32_t ImportPlainMessage(const char* data, int32_t length) = 0;

    // The user id and creation method of the defects made.
    void SetContext(int32_t userId, int16_t creationMethod);
    // The mailbox run on host:port. Never throws; every error is logged once.
    // Returns whether the mailbox held at least one message.
    bool ImportDefects(const char* host, int port, const char* account, const char* password,
                       uint16_t initialWait, uint16_t otherWait);
    // The decoders in order; true unless the run is to stop.
    bool ProcessMessage(const char* data, int32_t length);

    // Logs "Error importing defects via email.  " + text as an error.
    void LogImportError(const std::string& text, int32_t number);
    // Logs, sets the abort flag and throws (the run ends).
    [[noreturn]] void ReportErrorAndAbort(const std::string& text, int32_t number);
    // text, a blank and detail: logged, or with abort reported and aborted.
    void ReportError(const std::string& text, const std::string& detail, int32_t number, bool abort);
    // A derived class's import of the current message failed (its defect or
    // customer could not be saved): the message is kept aside.
    void SetImportFailed() { m_importFailed = true; }

    bool HadMessages() const { return m_hadMessages != 0; }
    bool Aborted() const { return m_abort != 0; }
    // The messages taken (imported or kept aside) and deleted in the last run.
    int32_t TakenCount() const { return m_taken; }
    CPOPMail* GetPOPMail() const { return m_pop.get(); }
    // Where messages that could not be imported are kept; by default the
    // folder "Email_NotImported" below the project's folder.
    virtual std::string GetAsideFolder();

    // The empty-poll wait given to each new POP3 client (tests count polls).
    void SetEmptyPollWait(std::function<void()> wait) { emptyPollWait_ = std::move(wait); }
    // Whether the run is to end (its server stops): asked before each
    // message. Once it says so the run takes no further message; what it
    // took is deleted and QUIT ends the session, the rest stays in the
    // mailbox for the next run.
    void SetStopAsked(std::function<bool()> asked) { stopAsked_ = std::move(asked); }

protected:
    // The database text of the log entries (the project's folder).
    std::string LogDatabaseText();

    int32_t m_userId = -1;
    int16_t m_creationMethod = 0;
    int16_t m_responseStatus = 1;
    CAXString m_responseText;
    int32_t m_exchangeStatus = 0;
    uint8_t m_hadMessages = 0;
    uint8_t m_abort = 0;
    bool m_errorReported = false;
    bool m_importFailed = false;
    int32_t m_taken = 0;

private:
    struct AbortRun : std::exception {};

    void RunPop3Exchange(const char* host, const char* account, const char* password);
    // One exchange; a failure reports and aborts.
    void Command(const std::string& text);
    // Asks for the capabilities and upgrades to TLS when STLS is offered;
    // aborts when it is offered but cannot be started.
    void StartTlsWhenOffered(const char* host);
    // Writes the message into the aside folder; its path, empty on failure.
    std::string KeepAside(const std::string& data);
    void SendQuit();

    std::unique_ptr<CPOPMail> m_pop;
    std::function<void()> emptyPollWait_;
    std::function<bool()> stopAsked_;
};
