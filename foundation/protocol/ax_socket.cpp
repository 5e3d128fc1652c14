/*
 * Implements a socket on top of the platform net layer, with WinSock-style error codes turned into
 * readable text. One handle, m_handle, is owned by the object, and a negative value means there is
 * none; the opening, binding, attaching and closing methods all keep to that. Sending and
 * receiving try the call first and wait only when it would block or falls short, against deadlines
 * that move as bytes get through. A failure goes through SetError, which keeps the first error and
 * reads the last net error, so it has to run before another net call can replace that code.
 */
#include "foundation/protocol/ax_socket.h"

#include <chrono>
#include <thread>

#include "foundation/protocol/ax_message_factory.h"
#include "platform/common/clock.h"
#include "platform/net/ax_net.h"

namespace net = ax::platform::net;

namespace {

// A partial peek cannot be waited for with poll (data is already there).
constexpr int kPeekRetryMs = 1;

// kErrWinSock is not listed, because SetError takes that text from the last net error instead of
// from this table.
const char* ErrorKindText(int32_t kind) {
    switch (kind) {
        case CAXSocketInd::kErrChecksum: return "Checksum Error";
        case CAXSocketInd::kErrTailChecksum: return "Tail/Checksum Error";
        case CAXSocketInd::kErrClosed: return "Socket closed";
        case CAXSocketInd::kErrTimeout: return "Timeout";
        case CAXSocketInd::kErrFileTransfer: return "File Transfer Error";
        case CAXSocketInd::kErrFormat: return "Unrecognized Buffer Format";
        default: return "Unknown CAXSocket Error";
    }
}

// Null means that the code has no sentence here, which sends GetWinSockErrorTextFor on to its next
// form.
const char* WinSockSentence(int code) {
    switch (code) {
        case net::WSAEINVAL: return "Invalid host address.";
        case net::WSAEMFILE: return "Too many open sockets.";
        case net::WSAEDESTADDRREQ: return "A destination address is required.";
        case net::WSAEADDRINUSE: return "The specified address is already in use.";
        case net::WSAEADDRNOTAVAIL: return "The specified address is not available from the local machine.";
        case net::WSAENETDOWN: return "WSAError: Network is down.";
        case net::WSAENETUNREACH: return "The network cannot be reached from this host at this time.";
        case net::WSAENETRESET: return "The connection has been dropped by a network reset.";
        case net::WSAECONNABORTED: return "The socket connection has been aborted.";
        case net::WSAECONNRESET: return "The socket connection has been reset.";
        case net::WSAENOBUFS: return "No buffer space is available. The socket cannot be connected.";
        case net::WSAEISCONN: return "The socket is already connected.";
        case net::WSAENOTCONN: return "The socket is not connected.";
        case net::WSAESHUTDOWN: return "The socket has been shut down.";
        case net::WSAETIMEDOUT: return "The request timed out.";
        case net::WSAECONNREFUSED: return "The attempt to connect was rejected.";
        case net::WSAEHOSTDOWN: return "The host is down.";
        case net::WSAEHOSTUNREACH: return "The host is unreachable.";
        default: return nullptr;
    }
}

// The codes whose text is "WSAError: " and their name.
bool IsNamedOnlyCode(int code) {
    switch (code) {
        case net::WSAEWOULDBLOCK:
        case net::WSAEINPROGRESS:
        case net::WSAEALREADY:
        case net::WSAENOTSOCK:
        case net::WSAEMSGSIZE:
        case net::WSAEPROTOTYPE:
        case net::WSAENOPROTOOPT:
        case net::WSAEPROTONOSUPPORT:
        case net::WSAESOCKTNOSUPPORT:
        case net::WSAEOPNOTSUPP:
        case net::WSAEPFNOSUPPORT:
        case net::WSAEAFNOSUPPORT:
        case net::WSAETOOMANYREFS:
        case net::WSAELOOP:
        case net::WSAENAMETOOLONG:
        case net::WSAENOTEMPTY:
        case net::WSAEPROCLIM:
        case net::WSAEUSERS:
        case net::WSAEDQUOT:
        case net::WSAESTALE:
        case net::WSAEREMOTE:
        case net::WSASYSNOTREADY:
        case net::WSAVERNOTSUPPORTED:
        case net::WSANOTINITIALISED:
        case net::WSAEDISCON: return true;
        default: return false;
    }
}

}  // namespace

// ------------------------------------------------------------ free functions

bool StartWinSock() {
    int major = 0, minor = 0;
    if (!net::Startup(1, 1, &major, &minor)) return false;
    // Only version 1.1 exactly is accepted. Startup has already succeeded at this point, so
    // refusing the version has to be paired with Cleanup.
    if (major != 1 || minor != 1) {
        net::Cleanup();
        return false;
    }
    return true;
}

void StopWinSock() {
    net::Cleanup();
}

void GetWinSockErrorTextFor(int code, CAXString& out) {
    // Three forms are tried in turn: a full sentence, then "WSAError: " with the name, then
    // "WSAError=" with the number. WSAETIMEDOUT gives "The request timed out.", WSAENOTSOCK gives
    // its name, and WSAEINTR, which is in neither list, gives its number.
    if (const char* sentence = WinSockSentence(code)) {
        out.Assign(sentence);
        return;
    }
    if (IsNamedOnlyCode(code)) {
        out.Assign("WSAError: ");
        out.Append(net::ErrorName(code));
        return;
    }
    out.Assign("WSAError=");
    out.AppendInt(code);
}

void GetWinSockErrorText(CAXString& out) {
    GetWinSockErrorTextFor(net::LastError(), out);
}

// -------------------------------------------------------------- CAXSocketInd

CAXSocketInd::CAXSocketInd()
    : m_crypt(std::make_unique<CNVCrypt>()), m_clock(&ax::platform::Clock::System()) {
    // Idle time counts from construction, before anything has been sent or received.
    m_lastActivity = m_clock->WallSeconds();
}

CAXSocketInd::~CAXSocketInd() = default;

void CAXSocketInd::SetError(int32_t kind, const char* extraText) {
    // The first error is kept. Callers further up often report the same failure again, and this
    // keeps their more general call from replacing the original cause.
    if (m_flags & kFlagError) return;
    CAXString text;
    if (kind == kErrWinSock)
        GetWinSockErrorText(text);
    else
        text.Assign(ErrorKindText(kind));
    {
        std::lock_guard<std::mutex> hold(m_errorMutex);
        m_errorKind = kind;
        // The extra text goes in front of the standard text with nothing between them, so a caller
        // must supply its own separator.
        if (extraText && *extraText) {
            m_errorText.Assign(extraText);
            m_errorText.Append(text.GetCString());
        } else {
            m_errorText.AssignString(text);
        }
    }
    m_flags |= kFlagError;
}

std::string CAXSocketInd::CopyErrorText() const {
    // The text is copied under the lock, so the caller's string is not affected when SetError
    // later assigns m_errorText on another thread.
    std::lock_guard<std::mutex> hold(m_errorMutex);
    if (!HasError() || m_errorText.IsEmpty()) return {};
    return m_errorText.GetCString();
}

void CAXSocketInd::Touch(int32_t kind) {
    m_activityKind = kind;
    m_lastActivity = m_clock->WallSeconds();
}

// ----------------------------------------------------------------- CAXSocket

CAXSocket::CAXSocket() : m_factory(&CAXMessageFactory::Common()) {}

CAXSocket::~CAXSocket() {
    if (m_handle >= 0) net::CloseSocket(m_handle);
}

bool CAXSocket::CreateAndBind(int port, int type, const char* address) {
    if (m_handle >= 0) Close();
    m_handle = net::OpenSocket(type);
    if (m_handle < 0) {
        SetError(kErrWinSock);
        return false;
    }
    // Only stream sockets ask for address reuse, and it has to be set before the bind to have an
    // effect on it.
    if (type == net::StreamType()) net::SetReuseAddress(m_handle);
    if (!Bind(port, address)) {
        // The code is saved because closing the handle may change it, and put back so that both
        // SetError and the caller see why the bind failed. For a malformed address Bind has
        // already recorded the error, and the later SetError changes nothing.
        const int err = net::LastError();
        net::CloseSocket(m_handle);
        m_handle = -1;
        net::SetLastError(err);
        SetError(kErrWinSock);
        return false;
    }
    return true;
}

bool CAXSocket::Bind(int port, const char* dottedAddress) {
    uint32_t ip = net::AnyAddress();
    // A null or empty address means all local interfaces. Text that does not parse is an error and
    // does not fall back to that.
    if (dottedAddress && *dottedAddress && !net::ParseDotted(dottedAddress, &ip)) {
        net::SetLastError(net::WSAEINVAL);
        SetError(kErrWinSock);
        return false;
    }
    return BindAddress(ip, port);
}

bool CAXSocket::BindAddress(uint32_t ip, int port) {
    // Failures here leave only the return value and the last net error; recording them with
    // SetError is up to the caller. ConnectAddress works the same way.
    if (m_handle < 0) {
        net::SetLastError(net::WSAENOTSOCK);
        return false;
    }
    net::Address a{ip, static_cast<uint16_t>(port)};
    return net::Bind(m_handle, a) == 0;
}

bool CAXSocket::ConnectAddress(uint32_t ip, int port) {
    if (m_handle < 0) {
        net::SetLastError(net::WSAENOTSOCK);
        return false;
    }
    net::Address a{ip, static_cast<uint16_t>(port)};
    ax::platform::Clock& clock = GetClock();
    const auto deadline = clock.Now() + std::chrono::seconds(m_connectSeconds);
    bool givenUp = false;
    // The callback answers whether to go on waiting. It stops at a fixed deadline of
    // m_connectSeconds, or earlier when m_connectTick returns false, and that hook is asked before
    // the clock is looked at.
    const int rc = net::ConnectPolling(m_handle, a, kWaitTickMs, [&] {
        if (m_connectTick && !m_connectTick()) {
            givenUp = true;
            return false;
        }
        return clock.Now() < deadline;
    });
    // A wait ended by the hook gets its own code, so that callers can tell it from a timeout or a
    // refused connection.
    if (rc != 0 && givenUp) net::SetLastError(net::WSAEINTR);
    return rc == 0;
}

bool CAXSocket::ConnectTo(const char* host, int port) {
    uint32_t ip = 0;
    // Dotted text is tried first, so a numeric address needs no name lookup. If both fail, the
    // error is WSAEINVAL, whatever the resolver reported.
    if (!net::ParseDotted(host, &ip) && !net::ResolveHost(host, &ip)) {
        net::SetLastError(net::WSAEINVAL);
        SetError(kErrWinSock);
        return false;
    }
    if (!ConnectAddress(ip, port)) {
        SetError(kErrWinSock);
        return false;
    }
    return true;
}

bool CAXSocket::Open(const char* host, int port) {
    // With a handle already in place no connection is made and host and port are ignored, so that
    // handle must be connected beforehand. A new one is bound to any address and port 0, which
    // lets the system choose the local port.
    if (m_handle < 0) {
        m_handle = net::OpenSocket(net::StreamType());
        if (m_handle < 0 || !BindAddress(net::AnyAddress(), 0) || !ConnectTo(host, port)) {
            // Recorded before the handle is closed, while the last net error still belongs to the
            // failed step. The code is then carried across CloseSocket for the caller.
            SetError(kErrWinSock);
            const int err = net::LastError();
            if (m_handle >= 0) net::CloseSocket(m_handle);
            m_handle = -1;
            net::SetLastError(err);
            return false;
        }
    }
    // Frames go out whole; small trailing pieces (tail, CRC) must not wait for an ACK.
    net::SetNoDelay(m_handle);
    m_flags |= kFlagConnected;
    return true;
}

void CAXSocket::Close() {
    if (m_handle >= 0) net::CloseSocket(m_handle);
    m_handle = -1;
    m_errorKind = kErrNone;
    // Encryption and connection belong to the handle that was just closed; left set, they would
    // apply to the next one.
    m_flags &= ~(kFlagEncipher | kFlagConnected);
}

bool CAXSocket::Listen(int backlog) {
    if (m_handle < 0 || net::Listen(m_handle, backlog) != 0) {
        SetError(kErrWinSock);
        return false;
    }
    return true;
}

void CAXSocket::AttachHandle(int handle, bool connected) {
    // The socket takes ownership of the new handle and closes the one it held. Attaching the same
    // handle again must not close it, hence the comparison.
    if (m_handle >= 0 && m_handle != handle) net::CloseSocket(m_handle);
    m_handle = handle;
    if (connected && handle >= 0) {
        net::SetNoDelay(handle);
        m_flags |= kFlagConnected;
    }
}

int CAXSocket::GetLocalPort() {
    net::Address a;
    // After a bind to port 0 this is how to learn the port that the system chose. A result of 0
    // means there is no handle or the query failed.
    if (m_handle < 0 || !net::LocalAddress(m_handle, &a)) return 0;
    return a.port;
}

int CAXSocket::WaitMs(int64_t deadline) const {
    // A deadline that has passed gives 0, a check without waiting, rather than a negative number;
    // one 200 ms in the past gives 0, not -200. A very distant one is cut to what an int can hold.
    const int64_t left = deadline - net::MonotonicMs();
    return left > 0 ? (left > INT32_MAX ? INT32_MAX : static_cast<int>(left)) : 0;
}

int CAXSocket::SendBytes(const void* bytes, int n, int flags) {
    if (m_handle < 0) return 0;
    Touch(kActivitySend);
    if (n <= 0) return 0;
    const auto* p = static_cast<const uint8_t*>(bytes);
    long rc = net::Send(m_handle, p, static_cast<size_t>(n), flags);
    if (rc < 0) {
        if (net::LastError() != net::WSAEWOULDBLOCK) {
            SetError(kErrWinSock);
            return -1;
        }
        // Would-block on the first try counts as nothing sent, and the loop below takes over.
        rc = 0;
    }
    int sent = static_cast<int>(rc);
    if (sent == n) return n;
    // The rest goes as the peer takes it; the deadline moves with progress.
    int64_t deadline = net::MonotonicMs() + kSendDeadlineSeconds * 1000LL;
    while (sent < n) {
        const int ready = net::WaitWritable(m_handle, WaitMs(deadline));
        if (ready < 0) {
            SetError(kErrWinSock);
            return -1;
        }
        // A wait that ends without the socket becoming writable is a failure only once the
        // deadline has passed; otherwise the loop waits again. The error is set to would-block
        // because the peer took nothing for the whole span.
        if (ready == 0 && net::MonotonicMs() >= deadline) {
            net::SetLastError(net::WSAEWOULDBLOCK);
            SetError(kErrWinSock);
            return -1;
        }
        // Goes on after the bytes already taken: if the first call took 600 of 1000, this one
        // offers the 400 from p + 600.
        rc = net::Send(m_handle, p + sent, static_cast<size_t>(n - sent), flags);
        if (rc > 0) {
            sent += static_cast<int>(rc);
            Touch(kActivitySend);
            deadline = net::MonotonicMs() + kSendDeadlineSeconds * 1000LL;
        } else if (rc < 0 && net::LastError() != net::WSAEWOULDBLOCK) {
            SetError(kErrWinSock);
            return -1;
        }
    }
    return n;
}

int CAXSocket::ReceiveBytes(void* target, int n, int flags, int timeoutSeconds) {
    // Returns n when complete. Anything less is a short read: 0 if the peer had closed at the
    // first try, -1 for a failure at the first try, and the bytes so far if the loop ends early.
    // That can be 0 after an error too, so callers need HasError to tell it from a close.
    if (m_handle < 0) return 0;
    Touch(kActivityReceive);
    if (n <= 0) return 0;
    auto* p = static_cast<uint8_t*>(target);
    const bool peek = (flags & net::PeekFlag()) != 0;
    long rc = net::Recv(m_handle, p, static_cast<size_t>(n), flags);
    if (rc == n) {
        Touch(kActivityReceive);
        return n;
    }
    if (rc == 0) return 0;  // the peer closed
    int have = 0;
    if (rc < 0) {
        if (net::LastError() != net::WSAEWOULDBLOCK) {
            SetError(kErrWinSock);
            return -1;
        }
        // A timeout of 0 means not waiting for the first byte: with nothing there, the call fails
        // at once.
        if (timeoutSeconds == 0) {
            SetError(kErrTimeout);
            return -1;
        }
    } else {
        have = static_cast<int>(rc);
        Touch(kActivityReceive);
    }
    // Widened before multiplying, because 3,000,000 seconds in milliseconds would no longer fit in
    // 32 bits.
    const int64_t span = static_cast<int64_t>(timeoutSeconds) * 1000;
    int64_t deadline = net::MonotonicMs() + span;
    // The wait for each byte moves with progress; the arrival limit of the
    // frame or chunk does not.
    auto until = [&] {
        return m_arrivalDeadline > 0 && m_arrivalDeadline < deadline ? m_arrivalDeadline : deadline;
    };
    while (have < n) {
        int ready;
        if (peek && have > 0) {
            // Bytes are waiting but not enough of them: poll would not block.
            if (net::PeerClosed(m_handle)) break;  // no more will come
            std::this_thread::sleep_for(std::chrono::milliseconds(kPeekRetryMs));
            // Forces another peek after the short sleep. The time check at the end of the loop
            // still applies, so a peer that stops halfway is given up on.
            ready = 1;
        } else {
            ready = net::WaitReadable(m_handle, WaitMs(until()));
        }
        if (ready < 0) {
            SetError(kErrWinSock);
            break;
        }
        if (ready > 0) {
            // A peek sees the waiting bytes from their start each time.
            rc = peek ? net::Recv(m_handle, p, static_cast<size_t>(n), flags)
                      : net::Recv(m_handle, p + have, static_cast<size_t>(n - have), flags);
            if (rc > 0) {
                if (peek) {
                    // Only a larger count is progress. Each peek sees the old bytes again, and
                    // moving the deadline for them would put off the timeout forever. For the same
                    // reason have is replaced here and not added to: 3 bytes, then 5, means 5.
                    if (rc > have) deadline = net::MonotonicMs() + span;
                    have = static_cast<int>(rc);
                } else {
                    have += static_cast<int>(rc);
                    deadline = net::MonotonicMs() + span;
                }
                Touch(kActivityReceive);
            } else if (rc == 0) {
                break;  // the peer closed
            } else if (net::LastError() != net::WSAEWOULDBLOCK) {
                SetError(kErrWinSock);
                break;
            }
        }
        // Checked after the read, so bytes that arrive just in time still count. m_arrivalExpired
        // records that the limit for the whole frame or chunk ran out, and not merely the wait for
        // the next byte.
        if (have < n && net::MonotonicMs() >= until()) {
            if (m_arrivalDeadline > 0 && net::MonotonicMs() >= m_arrivalDeadline) m_arrivalExpired = true;
            SetError(kErrTimeout);
            break;
        }
    }
    return have;
}

int CAXSocket::RecvRaw(void* target, int n, int flags) {
    if (m_handle < 0) return 0;
    Touch(kActivityReceive);
    // A single attempt without waiting. A result of 0 can mean that nothing has arrived or that
    // the peer has closed, which PeerGone can tell apart.
    const long rc = net::Recv(m_handle, target, n > 0 ? static_cast<size_t>(n) : 0, flags);
    if (rc < 0) {
        if (net::LastError() == net::WSAEWOULDBLOCK) return 0;
        SetError(kErrWinSock);
        return -1;
    }
    if (rc > 0) Touch(kActivityReceive);
    return static_cast<int>(rc);
}

bool CAXSocket::Accept(CAXSocketInd& other) {
    if (m_handle < 0) return false;
    const int h = net::Accept(m_handle, nullptr);
    if (h < 0) return false;
    auto* socket = dynamic_cast<CAXSocket*>(&other);
    if (!socket) {
        // No other object could take over the accepted handle, so it is closed here rather than
        // leaked.
        net::CloseSocket(h);
        return false;
    }
    socket->AttachHandle(h, true);
    return true;
}

namespace {

// The dotted address of one end of a connection.
bool DottedAddress(bool (*query)(int, net::Address*), int handle, CAXString& out) {
    net::Address a;
    // The query is either the peer or the local lookup, chosen by the two callers below. On
    // failure out is left as it was.
    if (handle < 0 || !query(handle, &a)) return false;
    out.Assign(net::FormatAddress(a.ip).c_str());
    return true;
}

}  // namespace

bool CAXSocket::GetPeerAddress(CAXString& out) {
    return DottedAddress(net::PeerAddress, m_handle, out);
}

bool CAXSocket::GetLocalAddress(CAXString& out) {
    return DottedAddress(net::LocalAddress, m_handle, out);
}

int CAXSocket::DetachHandle() {
    const int h = m_handle;
    // Ownership passes to the caller. With the member at -1, neither Close nor the destructor will
    // close the returned handle.
    m_handle = -1;
    m_flags &= ~kFlagConnected;
    return h;
}

bool CAXSocket::IsOpen() const {
    return m_handle >= 0;
}

bool CAXSocket::SetBlocking(bool blocking) {
    if (m_handle < 0) return false;
    return net::SetBlocking(m_handle, blocking);
}

bool CAXSocket::PeerGone() {
    // A socket without the connected flag, such as a listening one, answers false without asking
    // the system.
    return m_handle >= 0 && IsConnected() && net::PeerClosed(m_handle);
}

int CAXSocket::BytesAvailable() {
    if (m_handle < 0) return 0;
    const long n = net::BytesWaiting(m_handle);
    // A failed query, which is negative, is reported as nothing waiting.
    return n > 0 ? static_cast<int>(n) : 0;
}

void CAXSocket::DiscardPending() {
    uint8_t scratch[4096];
    for (int waiting = BytesAvailable(); waiting > 0; waiting = BytesAvailable()) {
        // Asks for no more than is already waiting, so the read has no cause to block. With 10000
        // bytes pending the rounds take 4096, 4096 and 1808. A read that yields nothing ends the
        // loop even if the count still says otherwise.
        const long rc = net::Recv(m_handle, scratch, static_cast<size_t>(waiting < 4096 ? waiting : 4096), 0);
        if (rc <= 0) break;
    }
}

void CAXSocket::SetMessageFactory(const CAXMessageFactory* factory) {
    // Null brings back the common factory, so m_factory always points somewhere. The socket does
    // not delete it, so a custom factory has to outlive its use here.
    m_factory = factory != nullptr ? factory : &CAXMessageFactory::Common();
}

uint32_t CAXSocket::AgreeAndGetLocalValue(uint32_t peerValue) {
    // The local value is read before the key is agreed, so the peer gets the one that went into
    // the agreement. A result of 0 means that AgreeKey refused the peer's value.
    const uint32_t local = m_crypt->GetLocalValue();
    return m_crypt->AgreeKey(peerValue) ? local : 0;
}
