#pragma once

// A client's connection to a server: owns one CAXSocket, connects it, stamps
// requests with the session id, sends a request and waits for its answer,
// keeps an idle connection alive and turns every failure into one status
// word with a text for the user. One thread at a time per connection (the
// busy byte keeps the keep-alive out of an exchange in progress).
//
// A lost connection: when an exchange fails because the server closed or
// reset the connection (it stopped, or was restarted), the connection closes
// its socket, keeps the server's address and port, answers
// kAXStatusConnectionLost and counts as lost (IsConnectionLost) until
// Reconnect opens it again to the same server, or Disconnect forgets it. A
// reconnected connection is not logged on: its owner sends Connect and
// logs on again (the client's logon.h does both).

#include <cstdint>
#include <functional>
#include <memory>

#include "foundation/protocol/ax_socket.h"
#include "foundation/values/ax_string.h"
#include "platform/common/clock.h"

class CAXMessageFactory;
class CAXRequest;
class CAXRequestResponse;

// Status words of the connection's own failures (below 256 they are the
// status bytes of failed responses).
constexpr uint32_t kAXStatusSendFailed = 256;
constexpr uint32_t kAXStatusInvalidRequest = 512;
constexpr uint32_t kAXStatusNullRequest = 768;
constexpr uint32_t kAXStatusRequestFailed = 1024;
constexpr uint32_t kAXStatusWrongAnswer = 1280;
constexpr uint32_t kAXStatusNotAResponse = 1536;
constexpr uint32_t kAXStatusNoSocket = 0x10000;
constexpr uint32_t kAXStatusNoSocketLayer = 0x20000;
constexpr uint32_t kAXStatusCannotCreateSocket = 0x30000;
constexpr uint32_t kAXStatusCannotConnect = 0x40000;
constexpr uint32_t kAXStatusNotConnected = 0x50000;
constexpr uint32_t kAXStatusConnectionLost = 0x60000;
// The user gave the wait for the server up (AbandonWait).
constexpr uint32_t kAXStatusWaitCancelled = 0x70000;
// The status of a server's notice, in the middle of an exchange, that it
// waits for its directory server, which does not answer; the notice's text
// names that server.
constexpr uint8_t kAXNoticeDirectorySilent = 127;
// A failed response: the session is no longer logged on.
constexpr uint32_t kAXStatusNotLoggedOn = 17;
constexpr uint32_t kAXStatusPasswordExpired = 148;

class CAXBackend {
public:
    CAXBackend();
    CAXBackend(const CAXBackend&) = delete;
    CAXBackend& operator=(const CAXBackend&) = delete;
    virtual ~CAXBackend();

    virtual void Disconnect() = 0;
    virtual bool IsConnected() const = 0;
    virtual bool IsBusy() const { return m_busy != 0; }
    virtual bool KeepAlive() { return true; }
    virtual bool Connect(const char* address, int port) = 0;
    virtual bool IsLoggedOn() const = 0;
    virtual bool SendRequest(CAXRequest* request, const AXProgressCallback& progress) = 0;
    virtual bool TransactWithTimeout(CAXRequest* request, std::unique_ptr<CAXRequestResponse>& response,
                                     int seconds, const AXProgressCallback& progress) = 0;
    virtual bool Transact(CAXRequest* request, std::unique_ptr<CAXRequestResponse>& response,
                          const AXProgressCallback& progress) = 0;
    virtual bool ReceiveResponseTo(CAXRequest* request, std::unique_ptr<CAXRequestResponse>& response,
                                   int seconds, const AXProgressCallback& progress) = 0;
    virtual bool ReceiveResponse(CAXRequest* request, std::unique_ptr<CAXRequestResponse>& response,
                                 const AXProgressCallback& progress) = 0;
    virtual bool CreateSocket(bool startWinSock) = 0;

    // Empties both texts and sets the status to 0.
    void ClearStatus();
    uint32_t GetStatus() const { return m_status; }
    const CAXString& GetDetailText() const { return m_detailText; }
    // The status word's text, then (two spaces apart) the detail text.
    void GetStatusText(CAXString& out);
    // The text of a status word alone.
    static const char* GetStatusTextFor(uint32_t status);

    int32_t GetSessionId() const { return m_sessionId; }
    void SetSessionId(int32_t sessionId) { m_sessionId = sessionId; }
    void SetLoggedOn(bool on) { m_loggedOn = on ? 1 : 0; }
    bool HasLoggedOffNotice() const { return m_loggedOffNotice != 0; }
    void ClearLoggedOffNotice() { m_loggedOffNotice = 0; }
    const CAXString& GetServerAddress() const { return m_serverAddress; }
    int32_t GetPort() const { return m_port; }
    // The server closed or reset the connection, which has not been opened again.
    bool IsConnectionLost() const { return m_connectionLost != 0; }

protected:
    CAXString m_text;
    CAXString m_detailText;
    uint32_t m_status = 0;
    uint8_t m_busy = 0;
    int32_t m_sessionId = -1;
    uint8_t m_loggedOn = 0;
    uint8_t m_loggedOffNotice = 0;
    CAXString m_serverAddress;
    int32_t m_port = -1;
    uint8_t m_connectionLost = 0;
};

class CAXBackendServer : public CAXBackend {
public:
    // Seconds of the answer wait of Transact, and the idle time after which
    // the keep-alive sends a Handshake.
    static constexpr int kResponseTimeoutSeconds = 120;
    static constexpr int kKeepAliveIdleSeconds = 10;
    static constexpr int kKeepAliveTimeoutSeconds = 5;

    CAXBackendServer();
    ~CAXBackendServer() override;

    void Disconnect() override;
    bool IsConnected() const override;
    bool KeepAlive() override;
    bool Connect(const char* address, int port) override;
    bool IsLoggedOn() const override;
    bool SendRequest(CAXRequest* request, const AXProgressCallback& progress = {}) override;
    bool TransactWithTimeout(CAXRequest* request, std::unique_ptr<CAXRequestResponse>& response, int seconds,
                             const AXProgressCallback& progress = {}) override;
    bool Transact(CAXRequest* request, std::unique_ptr<CAXRequestResponse>& response,
                  const AXProgressCallback& progress = {}) override;
    bool ReceiveResponseTo(CAXRequest* request, std::unique_ptr<CAXRequestResponse>& response, int seconds,
                           const AXProgressCallback& progress = {}) override;
    bool ReceiveResponse(CAXRequest* request, std::unique_ptr<CAXRequestResponse>& response,
                         const AXProgressCallback& progress = {}) override;
    bool CreateSocket(bool startWinSock) override;
    // Opens a lost connection again to the server it had (a connected one
    // stays as it is): true when connected, not logged on, with a session id
    // of -1; false with kAXStatusCannotConnect while the server does not
    // answer, or with kAXStatusWaitCancelled after a wait the user gave up
    // (AbandonWait, AllowReconnect); the connection stays lost.
    bool Reconnect();
    // Closes a connection that is up and counts it as lost, keeping its
    // server for Reconnect (a reconnection whose Connect or log-on failed).
    void MarkLost();
    // From the progress callback of an exchange that waits for its answer:
    // sends the server a status notice asking it to stop the long work of
    // the request after the record it is at (an import, an export); the
    // answer still comes, saying where it stopped. A server that stops
    // nothing part way reads the notice past. True when it was sent; false
    // outside the wait for an answer (while the request itself still goes
    // out, its file among it, nothing may come between) or when the
    // connection failed.
    bool AskToStop();
    // What the connection waits for now: nothing, the server's answer to a
    // connect (a connect never waits past CAXSocket::kConnectTimeoutSeconds),
    // or the answer to a request.
    enum WaitKind { kNoWait = 0, kWaitConnecting = 1, kWaitAnswer = 2 };
    // Called with true about every tenth of a second while a connect waits
    // for the server or an exchange waits in silence for its answer,
    // whichever caller sent it (after the caller's own progress callback),
    // and with false once when a wait that ticked has ended: a program on a
    // user-interface thread takes its user's input there. Empty: none.
    void SetWaitHook(std::function<void(bool waiting)> hook) { m_waitHook = std::move(hook); }
    // Whether a connect or an exchange is waiting for the server now (from
    // its wait hook or its progress callback), and for what.
    bool IsWaiting() const { return m_waitKind != kNoWait; }
    WaitKind GetWaitKind() const { return m_waitKind; }
    // When the wait began, when the server was last heard in it (its start,
    // or the last status notice that came) and when it gives up, by the
    // connection's clock.
    ax::platform::Clock::TimePoint WaitStarted() const { return m_waitStarted; }
    ax::platform::Clock::TimePoint WaitLastHeard() const { return m_waitHeard; }
    ax::platform::Clock::TimePoint WaitDeadline() const { return m_waitDeadline; }
    // The text and status of the last status notice that came during the
    // wait (or the last wait); empty and 0 when none came.
    const CAXString& GetWaitNotice() const { return m_waitNotice; }
    uint8_t GetWaitNoticeStatus() const { return m_waitNoticeStatus; }
    // From the wait hook: gives the wait up. A connect fails at once with
    // kAXStatusWaitCancelled. A waiting exchange fails with
    // kAXStatusWaitCancelled too: the connection is shut down so that the
    // server, once it runs again, ends the session, and it counts as lost
    // (IsConnectionLost), the server kept for Reconnect. What the user gave
    // up is not taken up again by the work under way: Reconnect refuses
    // (kAXStatusWaitCancelled) until AllowReconnect. False outside a wait.
    bool AbandonWait();
    // Lets Reconnect open the connection again after a wait was given up
    // (once the work that waited is over).
    void AllowReconnect() { m_reconnectRefused = 0; }
    // The clock of the waits and of the socket (the system's unless a test
    // hands in its own); it must outlive the connection.
    void SetClock(ax::platform::Clock& clock);
    ax::platform::Clock& GetClock() const { return *m_clock; }

    CAXSocket* GetSocket() const { return m_socket.get(); }
    // The factory that rebuilds the answers (null: the common one), for the
    // socket now and for one created later. It must outlive the connection.
    void SetMessageFactory(const CAXMessageFactory* factory);

private:
    // Types that go out before log-on.
    static bool PassesLogonGate(uint16_t type);
    static bool IsLogonType(uint16_t type);
    // The log-on gate, then SendRequest (with the progress callback only for
    // a request that carries a file). gated: the request was held back.
    bool SendGated(CAXRequest* request, const AXProgressCallback& progress, bool& gated);
    // Moves the socket's error text into the detail text and clears its flag.
    void TakeSocketError();
    // Whether the socket's error is the peer's closing.
    bool SocketSaysClosed() const;
    // After a failed exchange: when the server closed or reset the connection
    // (closed: the socket said so), closes it and marks it lost (status
    // kAXStatusConnectionLost; the detail text stays the socket's).
    void NoteLostConnection(bool closed);
    bool Receive(std::unique_ptr<CAXRequest>& message, int seconds, const AXProgressCallback& progress);

    std::unique_ptr<CAXSocket> m_socket;
    // What is awaited now (AskToStop may send only while an answer is).
    WaitKind m_waitKind = kNoWait;
    // AbandonWait gave the wait up; and Reconnect waits for AllowReconnect.
    uint8_t m_abandoned = 0;
    uint8_t m_reconnectRefused = 0;
    std::function<void(bool)> m_waitHook;
    ax::platform::Clock* m_clock = &ax::platform::Clock::System();
    ax::platform::Clock::TimePoint m_waitStarted{};
    ax::platform::Clock::TimePoint m_waitHeard{};
    ax::platform::Clock::TimePoint m_waitDeadline{};
    CAXString m_waitNotice;
    uint8_t m_waitNoticeStatus = 0;
    // The server of a lost connection.
    CAXString m_lostAddress;
    int32_t m_lostPort = -1;
    uint8_t m_cleanupOwed = 1;
    const CAXMessageFactory* m_factory = nullptr;
};
