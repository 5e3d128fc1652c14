/*
 * Carries bytes over one socket handle, either directly or through OpenSSL once StartTls has set
 * ssl_. Connect creates the handle when needed and ends in non-blocking mode, which the other
 * calls rely on: Receive returns 0 instead of waiting, while SendAll and StartTls wait on the
 * handle against a deadline. Failures go through the three Set...Error helpers into one text and
 * number. Close releases the TLS objects and the handle together and leaves the object ready for
 * another Create.
 */
#include "server/services/mail/mail_socket.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <string>

#include "foundation/protocol/ax_socket.h"
#include "platform/net/ax_net.h"

namespace net = ax::platform::net;

namespace {

// Gives a wait time that fits an int: 0 once the deadline has passed, at most 1000000 ms
// otherwise. A full send stall of 300 seconds gives 300000.
int MsLeft(int64_t deadline) {
    const int64_t left = deadline - net::MonotonicMs();
    return left > 0 ? static_cast<int>(left > 1000000 ? 1000000 : left) : 0;
}

}  // namespace

CMailSocket::~CMailSocket() {
    Close();
}

void CMailSocket::ClearError() {
    errorText_.Empty();
    errorNumber_ = 0;
}

void CMailSocket::SetWinSockError() {
    errorNumber_ = net::LastError();
    GetWinSockErrorTextFor(errorNumber_, errorText_);
}

void CMailSocket::SetClosedError() {
    // An orderly end by the peer leaves no system error, so it borrows the reset number; callers
    // can then still test for a number other than 0.
    errorNumber_ = net::WSAECONNRESET;
    errorText_.Assign("Socket closed");
}

void CMailSocket::SetTlsError(const char* what) {
    // A TLS failure has no socket number, so the text alone shows that there was one.
    errorNumber_ = 0;
    errorText_.Assign("TLS: ");
    errorText_.Append(what);
    const unsigned long code = ERR_get_error();
    if (code != 0) {
        char detail[256];
        ERR_error_string_n(code, detail, sizeof detail);
        errorText_.Append(" (");
        errorText_.Append(detail);
        errorText_.Append(")");
    }
    // The OpenSSL error queue belongs to the thread. Entries left in it would turn up in the next
    // failure's text and could mislead SSL_get_error.
    ERR_clear_error();
}

bool CMailSocket::Create() {
    Close();
    handle_ = net::OpenSocket(net::StreamType());
    if (handle_ < 0) {
        SetWinSockError();
        return false;
    }
    return true;
}

bool CMailSocket::Connect(const char* host, int port) {
    if (handle_ < 0 && !Create()) return false;
    uint32_t ip = 0;
    if (host == nullptr || (!net::ParseDotted(host, &ip) && !net::ResolveHost(host, &ip))) {
        net::SetLastError(net::WSAEINVAL);
        SetWinSockError();
        return false;
    }
    if (port <= 0 || port > 65535) {
        net::SetLastError(net::WSAEINVAL);
        SetWinSockError();
        return false;
    }
    if (net::Connect(handle_, net::Address{ip, static_cast<uint16_t>(port)}) != 0) {
        SetWinSockError();
        return false;
    }
    // The switch comes after the connection is made, so the result of net::Connect above is taken
    // as final and not as a connection still in progress.
    if (!net::SetBlocking(handle_, false)) {
        SetWinSockError();
        return false;
    }
    return true;
}

int CMailSocket::Receive(void* target, int n) {
    if (handle_ < 0 || n <= 0) return -1;
    if (ssl_ != nullptr) {
        const int rc = SSL_read(ssl_, target, n);
        if (rc > 0) return rc;
        const int error = SSL_get_error(ssl_, rc);
        // TLS may have to write its own records before it can read. Either case means that there
        // is no data yet, not a failure.
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) return 0;
        if (error == SSL_ERROR_ZERO_RETURN) {
            SetClosedError();
            return -1;
        }
        SetTlsError("the encrypted connection failed");
        return -1;
    }
    const long rc = net::Recv(handle_, target, static_cast<size_t>(n), 0);
    if (rc > 0) return static_cast<int>(rc);
    if (rc == 0) {
        SetClosedError();
        return -1;
    }
    if (net::LastError() == net::WSAEWOULDBLOCK) return 0;
    SetWinSockError();
    return -1;
}

bool CMailSocket::WaitReadable(int ms) {
    if (handle_ < 0) return false;
    // Bytes that OpenSSL has already decrypted no longer make the handle readable. Without this
    // test the wait could run its full time while data is at hand.
    if (ssl_ != nullptr && SSL_pending(ssl_) > 0) return true;
    return net::WaitReadable(handle_, ms) > 0;
}

bool CMailSocket::SendAll(const void* bytes, int n) {
    if (handle_ < 0) {
        net::SetLastError(net::WSAENOTSOCK);
        SetWinSockError();
        return false;
    }
    const auto* p = static_cast<const char*>(bytes);
    int sent = 0;
    // The deadline bounds a stall, not the whole send: it starts again after each accepted piece,
    // so a slow peer may take longer than 300 seconds in all.
    int64_t deadline = net::MonotonicMs() + kSendStallSeconds * 1000LL;
    while (sent < n) {
        bool wantRead = false;
        long rc = 0;
        if (ssl_ != nullptr) {
            rc = SSL_write(ssl_, p + sent, n - sent);
            if (rc <= 0) {
                const int error = SSL_get_error(ssl_, static_cast<int>(rc));
                if (error == SSL_ERROR_WANT_READ) {
                    // SSL_write can need incoming TLS data first. The wait below must then be for
                    // reading, since a writable handle would return at once and the loop would
                    // spin.
                    wantRead = true;
                } else if (error != SSL_ERROR_WANT_WRITE) {
                    SetTlsError("sending over the encrypted connection failed");
                    return false;
                }
                rc = 0;
            }
        } else {
            rc = net::Send(handle_, p + sent, static_cast<size_t>(n - sent), 0);
            if (rc < 0) {
                if (net::LastError() != net::WSAEWOULDBLOCK) {
                    SetWinSockError();
                    return false;
                }
                rc = 0;
            }
        }
        if (rc > 0) {
            sent += static_cast<int>(rc);
            deadline = net::MonotonicMs() + kSendStallSeconds * 1000LL;
            continue;
        }
        if (net::MonotonicMs() >= deadline) {
            net::SetLastError(net::WSAETIMEDOUT);
            SetWinSockError();
            return false;
        }
        const int ready =
            wantRead ? net::WaitReadable(handle_, MsLeft(deadline)) : net::WaitWritable(handle_, MsLeft(deadline));
        if (ready < 0) {
            SetWinSockError();
            return false;
        }
    }
    return true;
}

bool CMailSocket::StartTls(const char* host) {
    // A second handshake on the same connection is refused here without setting an error text.
    if (handle_ < 0 || ssl_ != nullptr) return false;
    context_ = SSL_CTX_new(TLS_client_method());
    if (context_ == nullptr) {
        SetTlsError("no TLS context");
        return false;
    }
    SSL_CTX_set_min_proto_version(context_, TLS1_2_VERSION);
    // The system's trust store, or the file SSL_CERT_FILE names where a site
    // signs its mail hosts' certificates itself.
    if (SSL_CTX_set_default_verify_paths(context_) != 1) {
        SetTlsError("the trusted certificates could not be read");
        return false;
    }
    SSL_CTX_set_verify(context_, SSL_VERIFY_PEER, nullptr);
    ssl_ = SSL_new(context_);
    if (ssl_ == nullptr || SSL_set_fd(ssl_, handle_) != 1) {
        SetTlsError("no TLS connection");
        return false;
    }
    // Partial writes let SendAll see progress after each record and renew its deadline. The other
    // mode lets a repeated write use a different buffer address.
    SSL_set_mode(ssl_, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    // The certificate must be for the host the settings name: its address,
    // or its name.
    uint32_t ip = 0;
    const bool dotted = host != nullptr && net::ParseDotted(host, &ip);
    const bool named = host != nullptr && *host != '\0' && !dotted;
    // Server name indication carries host names and not addresses, so a dotted host is left out
    // here and is checked against the certificate's addresses below.
    if (named) SSL_set_tlsext_host_name(ssl_, host);
    X509_VERIFY_PARAM* checks = SSL_get0_param(ssl_);
    if (host == nullptr || *host == '\0' ||
        (dotted ? X509_VERIFY_PARAM_set1_ip_asc(checks, host) : X509_VERIFY_PARAM_set1_host(checks, host, 0)) != 1) {
        SetTlsError("no host to check the certificate against");
        return false;
    }
    // Unlike the deadline in SendAll, this one is never renewed: the 60 seconds cover the whole
    // handshake, however many round trips it takes.
    const int64_t deadline = net::MonotonicMs() + kTlsHandshakeSeconds * 1000LL;
    for (;;) {
        const int rc = SSL_connect(ssl_);
        if (rc == 1) return true;
        const int error = SSL_get_error(ssl_, rc);
        int ready = 0;
        if (error == SSL_ERROR_WANT_READ)
            ready = net::WaitReadable(handle_, MsLeft(deadline));
        else if (error == SSL_ERROR_WANT_WRITE)
            ready = net::WaitWritable(handle_, MsLeft(deadline));
        else
            ready = -1;
        // A wait that timed out gives 0 and a failure gives -1; both end the handshake, as does a
        // passed deadline.
        if (ready <= 0 || net::MonotonicMs() >= deadline) {
            const long verdict = SSL_get_verify_result(ssl_);
            if (verdict != X509_V_OK) {
                const std::string why = std::string("the mail host's certificate is not trusted (") +
                                        X509_verify_cert_error_string(verdict) + ")";
                SetTlsError(why.c_str());
            } else {
                SetTlsError("the TLS handshake with the mail host failed");
            }
            return false;
        }
    }
}

void CMailSocket::Close() {
    // SSL_set_fd does not hand over the handle, so freeing the TLS objects leaves it open and it
    // is closed separately afterwards. Clearing each member makes a repeated Close harmless.
    if (ssl_ != nullptr) {
        SSL_free(ssl_);
        ssl_ = nullptr;
    }
    if (context_ != nullptr) {
        SSL_CTX_free(context_);
        context_ = nullptr;
    }
    if (handle_ >= 0) net::CloseSocket(handle_);
    handle_ = -1;
}
