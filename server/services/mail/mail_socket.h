// The byte stream under the mail clients: an IPv4 stream socket in
// non-blocking mode with a receive that never waits, a send that waits for
// the peer with a bound, and TLS through OpenSSL once the server has agreed
// to STARTTLS or STLS. Error texts are the protocol socket's ("WSAError: ..."
// and "Socket closed"). One thread at a time.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/values/ax_string.h"

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

class CMailSocket {
public:
    // A send that makes no progress for this long fails.
    static constexpr int kSendStallSeconds = 300;
    // The TLS handshake fails when it has not finished in this long.
    static constexpr int kTlsHandshakeSeconds = 60;

    CMailSocket() = default;
    CMailSocket(const CMailSocket&) = delete;
    CMailSocket& operator=(const CMailSocket&) = delete;
    // Closes what is still open.
    ~CMailSocket();

    // Makes the stream handle; false with the error text set.
    bool Create();
    // Connects (the host a dotted address or a name) and switches to
    // non-blocking mode; false with the error text set.
    bool Connect(const char* host, int port);
    // Reads what is waiting, at most n bytes: the count, 0 when nothing is
    // waiting, -1 on an error or a connection the peer closed (text set).
    int Receive(void* target, int n);
    // Sends every byte, waiting while the peer does not take them; false
    // after kSendStallSeconds without progress or on an error (text set).
    bool SendAll(const void* bytes, int n);
    bool SendText(const std::string& text) { return SendAll(text.data(), static_cast<int>(text.size())); }
    // Waits up to ms for bytes (or a closed connection) to read; true when
    // something is there.
    bool WaitReadable(int ms);
    // Runs the TLS handshake over the open connection. The server's
    // certificate must chain to the system's trust store (or to the file the
    // SSL_CERT_FILE environment variable names, for a site that signs its
    // own mail hosts) and be for host, the address or name the connection
    // was made to. False (text set, naming an untrusted certificate) when
    // the handshake fails; the connection must then be closed.
    bool StartTls(const char* host);
    bool IsTls() const { return ssl_ != nullptr; }
    bool IsOpen() const { return handle_ >= 0; }
    void Close();

    // The text of the last failure ("WSAError: WSAECONNREFUSED", "Socket
    // closed", "TLS: ..."), empty when there was none.
    const CAXString& GetErrorText() const { return errorText_; }
    // The socket error number of the last failure (a WinSock code), 0 when none.
    int GetErrorNumber() const { return errorNumber_; }
    // Drops the recorded failure.
    void ClearError();

private:
    void SetWinSockError();
    void SetClosedError();
    void SetTlsError(const char* what);

    int handle_ = -1;
    SSL_CTX* context_ = nullptr;
    SSL* ssl_ = nullptr;
    CAXString errorText_;
    int errorNumber_ = 0;
};
