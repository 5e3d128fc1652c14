/*
 * Wraps IPv4 sockets and name lookup in calls that report failures as Winsock codes. A failing
 * call normally goes through FailWithErrno or OwnError, which store the code and the system's own
 * reason in thread-local state for LastError and LastErrorReason. Success does not clear that
 * state, so it has a meaning only right after a failure on the same thread. IP addresses stay in
 * network byte order everywhere, while ports are in host order and are swapped at the system
 * calls. Calls broken off by a signal are carried on here, so callers need no EINTR loop of their
 * own.
 */
#include "platform/net/ax_net.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ax::platform::net {

namespace {

// The three values describe one error and are written together; one per thread, so that a failure
// elsewhere cannot replace the code before it is read.
thread_local int t_lastError = 0;
// What the system said of the last error: its errno, or the resolver's code
// of a failed lookup (0: the error was this layer's own).
thread_local int t_lastErrno = 0;
thread_local int t_lastLookup = 0;

// An error of this layer's own, with no word of the system's.
void OwnError(int code) {
    t_lastError = code;
    t_lastErrno = 0;
    t_lastLookup = 0;
}

// The default argument reads errno at the moment of the call, so nothing that may change errno can
// stand between the failed system call and this one. The -1 lets callers return the result
// directly.
int FailWithErrno(int err = errno) {
    t_lastError = ErrnoToWsa(err);
    t_lastErrno = err;
    t_lastLookup = 0;
    return -1;
}

struct sockaddr_in ToSockaddr(const Address& address) {
    struct sockaddr_in sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = address.ip;
    sa.sin_port = htons(address.port);
    return sa;
}

// Returns 1 when the descriptor is ready, 0 when the time ran out and -1 on failure; a negative
// time-out waits without limit.
int WaitFor(int fd, short events, int timeoutMs) {
    struct pollfd p;
    p.fd = fd;
    p.events = events;
    p.revents = 0;
    // The fixed end time keeps signals from stretching the wait: 1000 ms interrupted after 300
    // goes on with 700, not with 1000 again.
    const int64_t deadline = timeoutMs < 0 ? -1 : MonotonicMs() + timeoutMs;
    for (;;) {
        int wait = timeoutMs;
        if (deadline >= 0) {
            const int64_t left = deadline - MonotonicMs();
            // Kept at 0 or more, because poll takes a negative time as no limit. With 0 it still
            // looks once more for readiness.
            wait = left > 0 ? static_cast<int>(left) : 0;
        }
        const int rc = ::poll(&p, 1, wait);
        if (rc > 0) return 1;  // readiness, hang-up or error: the next call tells which
        if (rc == 0) return 0;
        if (errno != EINTR) return FailWithErrno();
    }
}

}  // namespace

int StreamType() {
    return SOCK_STREAM;
}
int DatagramType() {
    return SOCK_DGRAM;
}
int PeekFlag() {
    return MSG_PEEK;
}

// Passed in the flags of Send, it tells the kernel that more data follows, so a partly filled
// segment may be held back for it.
int MoreFlag() {
    return MSG_MORE;
}

int LastError() {
    return t_lastError;
}
// Only the code is compared. Setting another code drops the reason for good; setting the first
// code again afterwards does not bring it back.
void SetLastError(int code) {
    // Putting back the code of an earlier failure keeps the system's words for it.
    if (code != t_lastError) {
        t_lastErrno = 0;
        t_lastLookup = 0;
    }
    t_lastError = code;
}

// EAI_SYSTEM means that the resolver left the reason in errno, so it must be tested before
// gai_strerror is asked. The text is empty for errors made by OwnError.
std::string LastErrorReason() {
    if (t_lastLookup == EAI_SYSTEM) return t_lastErrno != 0 ? std::strerror(t_lastErrno) : "";
    if (t_lastLookup != 0) return ::gai_strerror(t_lastLookup);
    return t_lastErrno != 0 ? std::strerror(t_lastErrno) : "";
}

// Several errno values share one code, and one without a case becomes WSAEINVAL. The exact cause
// is still in LastErrorReason, since FailWithErrno keeps the errno itself.
int ErrnoToWsa(int err) {
    switch (err) {
        case 0: return kWsaNoError;
        case EINTR: return WSAEINTR;
        case EBADF: return WSAEBADF;
        case EACCES:
        case EPERM: return WSAEACCES;
        case EFAULT: return WSAEFAULT;
        case EINVAL: return WSAEINVAL;
        case EMFILE:
        case ENFILE: return WSAEMFILE;
#if EAGAIN != EWOULDBLOCK
        // Where both names have the same value, as on Linux, a second case label would not
        // compile.
        case EAGAIN:
#endif
        case EWOULDBLOCK: return WSAEWOULDBLOCK;
        case EINPROGRESS: return WSAEINPROGRESS;
        case EALREADY: return WSAEALREADY;
        case ENOTSOCK: return WSAENOTSOCK;
        case EDESTADDRREQ: return WSAEDESTADDRREQ;
        case EMSGSIZE: return WSAEMSGSIZE;
        case EPROTOTYPE: return WSAEPROTOTYPE;
        case ENOPROTOOPT: return WSAENOPROTOOPT;
        case EPROTONOSUPPORT: return WSAEPROTONOSUPPORT;
        case ESOCKTNOSUPPORT: return WSAESOCKTNOSUPPORT;
        case EOPNOTSUPP: return WSAEOPNOTSUPP;
        case EPFNOSUPPORT: return WSAEPFNOSUPPORT;
        case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
        case EADDRINUSE: return WSAEADDRINUSE;
        case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
        case ENETDOWN: return WSAENETDOWN;
        case ENETUNREACH: return WSAENETUNREACH;
        case ENETRESET: return WSAENETRESET;
        case ECONNABORTED: return WSAECONNABORTED;
        case ECONNRESET:
        // Writing to a connection that is gone can give either error, so callers have one code to
        // test for a lost connection.
        case EPIPE: return WSAECONNRESET;
        case ENOBUFS:
        case ENOMEM: return WSAENOBUFS;
        case EISCONN: return WSAEISCONN;
        case ENOTCONN: return WSAENOTCONN;
        case ESHUTDOWN: return WSAESHUTDOWN;
        case ETOOMANYREFS: return WSAETOOMANYREFS;
        case ETIMEDOUT: return WSAETIMEDOUT;
        case ECONNREFUSED: return WSAECONNREFUSED;
        case ELOOP: return WSAELOOP;
        case ENAMETOOLONG: return WSAENAMETOOLONG;
        case EHOSTDOWN: return WSAEHOSTDOWN;
        case EHOSTUNREACH: return WSAEHOSTUNREACH;
        case ENOTEMPTY: return WSAENOTEMPTY;
        case EUSERS: return WSAEUSERS;
        case EDQUOT: return WSAEDQUOT;
        case ESTALE: return WSAESTALE;
        case EREMOTE: return WSAEREMOTE;
        default: return WSAEINVAL;
    }
}

// Returns nullptr for a code without a case, kWsaNoError included, so the result must be checked
// before it is printed. Some names, such as WSAEPROCLIM, belong to codes that ErrnoToWsa does not
// produce.
const char* ErrorName(int code) {
    switch (code) {
        case WSAEINTR: return "WSAEINTR";
        case WSAEBADF: return "WSAEBADF";
        case WSAEACCES: return "WSAEACCES";
        case WSAEFAULT: return "WSAEFAULT";
        case WSAEINVAL: return "WSAEINVAL";
        case WSAEMFILE: return "WSAEMFILE";
        case WSAEWOULDBLOCK: return "WSAEWOULDBLOCK";
        case WSAEINPROGRESS: return "WSAEINPROGRESS";
        case WSAEALREADY: return "WSAEALREADY";
        case WSAENOTSOCK: return "WSAENOTSOCK";
        case WSAEDESTADDRREQ: return "WSAEDESTADDRREQ";
        case WSAEMSGSIZE: return "WSAEMSGSIZE";
        case WSAEPROTOTYPE: return "WSAEPROTOTYPE";
        case WSAENOPROTOOPT: return "WSAENOPROTOOPT";
        case WSAEPROTONOSUPPORT: return "WSAEPROTONOSUPPORT";
        case WSAESOCKTNOSUPPORT: return "WSAESOCKTNOSUPPORT";
        case WSAEOPNOTSUPP: return "WSAEOPNOTSUPP";
        case WSAEPFNOSUPPORT: return "WSAEPFNOSUPPORT";
        case WSAEAFNOSUPPORT: return "WSAEAFNOSUPPORT";
        case WSAEADDRINUSE: return "WSAEADDRINUSE";
        case WSAEADDRNOTAVAIL: return "WSAEADDRNOTAVAIL";
        case WSAENETDOWN: return "WSAENETDOWN";
        case WSAENETUNREACH: return "WSAENETUNREACH";
        case WSAENETRESET: return "WSAENETRESET";
        case WSAECONNABORTED: return "WSAECONNABORTED";
        case WSAECONNRESET: return "WSAECONNRESET";
        case WSAENOBUFS: return "WSAENOBUFS";
        case WSAEISCONN: return "WSAEISCONN";
        case WSAENOTCONN: return "WSAENOTCONN";
        case WSAESHUTDOWN: return "WSAESHUTDOWN";
        case WSAETOOMANYREFS: return "WSAETOOMANYREFS";
        case WSAETIMEDOUT: return "WSAETIMEDOUT";
        case WSAECONNREFUSED: return "WSAECONNREFUSED";
        case WSAELOOP: return "WSAELOOP";
        case WSAENAMETOOLONG: return "WSAENAMETOOLONG";
        case WSAEHOSTDOWN: return "WSAEHOSTDOWN";
        case WSAEHOSTUNREACH: return "WSAEHOSTUNREACH";
        case WSAENOTEMPTY: return "WSAENOTEMPTY";
        case WSAEPROCLIM: return "WSAEPROCLIM";
        case WSAEUSERS: return "WSAEUSERS";
        case WSAEDQUOT: return "WSAEDQUOT";
        case WSAESTALE: return "WSAESTALE";
        case WSAEREMOTE: return "WSAEREMOTE";
        case WSASYSNOTREADY: return "WSASYSNOTREADY";
        case WSAVERNOTSUPPORTED: return "WSAVERNOTSUPPORTED";
        case WSANOTINITIALISED: return "WSANOTINITIALISED";
        case WSAEDISCON: return "WSAEDISCON";
        default: return nullptr;
    }
}

bool Startup(int wantMajor, int wantMinor, int* grantedMajor, int* grantedMinor) {
    // The sockets are always there; the version handshake only keeps the
    // callers' check meaningful.
    if (wantMajor < 1 || (wantMajor == 1 && wantMinor < 1)) {
        OwnError(WSAVERNOTSUPPORTED);
        return false;
    }
    // Any request from 1.1 up is granted as 1.1: asking for 2.2 succeeds and reports 1.1, while
    // 1.0 is refused above.
    if (grantedMajor) *grantedMajor = 1;
    if (grantedMinor) *grantedMinor = 1;
    return true;
}

// Startup acquires nothing, so there is nothing to release and the calls need not be paired.
void Cleanup() {}

// Takes only the full form of four decimal parts: "127.1" is refused. On failure *ip is left as it
// was and no error is recorded, so LastError says nothing about it.
bool ParseDotted(const char* text, uint32_t* ip) {
    if (!text || !*text) return false;
    struct in_addr a;
    if (::inet_pton(AF_INET, text, &a) != 1) return false;
    if (ip) *ip = a.s_addr;
    return true;
}

// Blocks until the resolver answers, and yields the first IPv4 address in its list. *ip is written
// only on success.
bool ResolveHost(const char* name, uint32_t* ip) {
    if (!name || !*name) {
        OwnError(WSAEINVAL);
        return false;
    }
    struct addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    // Without a socket type the resolver would list the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo* found = nullptr;
    const int looked = ::getaddrinfo(name, nullptr, &hints, &found);
    if (looked != 0 || !found) {
        // OwnError clears the other two values, so it has to come before they are set. It leaves
        // errno alone, which is still the resolver's when it is read below.
        OwnError(WSAEINVAL);
        t_lastLookup = looked;
        t_lastErrno = looked == EAI_SYSTEM ? errno : 0;
        return false;
    }
    bool ok = false;
    for (struct addrinfo* p = found; p; p = p->ai_next) {
        if (p->ai_family == AF_INET && p->ai_addr) {
            if (ip) *ip = reinterpret_cast<struct sockaddr_in*>(p->ai_addr)->sin_addr.s_addr;
            ok = true;
            break;
        }
    }
    ::freeaddrinfo(found);
    if (!ok) OwnError(WSAEINVAL);
    return ok;
}

std::string FormatAddress(uint32_t ip) {
    char text[INET_ADDRSTRLEN] = {0};
    struct in_addr a;
    a.s_addr = ip;
    ::inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

// Swapped to network order like every address here, so the result can go straight into
// Address::ip.
uint32_t AnyAddress() {
    return htonl(INADDR_ANY);
}
uint32_t LoopbackAddress() {
    return htonl(INADDR_LOOPBACK);
}

int OpenSocket(int type) {
    // Setting close-on-exec in the same call leaves no moment in which another thread could start
    // a program that inherits the socket.
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0) return FailWithErrno();
    return fd;
}

int CloseSocket(int fd) {
    // A negative number is reported as WSAENOTSOCK without asking the system; a number that is
    // merely not open comes back from close as WSAEBADF.
    if (fd < 0) {
        OwnError(WSAENOTSOCK);
        return -1;
    }
    // close(2) releases the descriptor even when it reports EINTR; never retry.
    if (::close(fd) != 0 && errno != EINTR) return FailWithErrno();
    return 0;
}

// Changes only O_NONBLOCK and keeps the other status flags; when the mode is already right, the
// second system call is left out.
bool SetBlocking(int fd, bool blocking) {
    const int flags = ::fcntl(fd, F_GETFL, 0);
    if (flags < 0) {
        FailWithErrno();
        return false;
    }
    const int wanted = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    if (wanted != flags && ::fcntl(fd, F_SETFL, wanted) != 0) {
        FailWithErrno();
        return false;
    }
    return true;
}

// Has to be called before Bind to have an effect on it. It lets a server take its port again while
// old connections on it are still in TIME_WAIT.
bool SetReuseAddress(int fd) {
    const int on = 1;
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
        FailWithErrno();
        return false;
    }
    return true;
}

// Turns off Nagle's algorithm, so small writes go out at once instead of waiting for earlier data
// to be acknowledged.
bool SetNoDelay(int fd) {
    const int on = 1;
    if (::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0) {
        FailWithErrno();
        return false;
    }
    return true;
}

// With port 0 the system picks a free port, which LocalAddress then tells.
int Bind(int fd, const Address& address) {
    const struct sockaddr_in sa = ToSockaddr(address);
    if (::bind(fd, reinterpret_cast<const struct sockaddr*>(&sa), sizeof sa) != 0) return FailWithErrno();
    return 0;
}

int Listen(int fd, int backlog) {
    if (::listen(fd, backlog) != 0) return FailWithErrno();
    return 0;
}

// Meant for a blocking socket: on a non-blocking one an attempt under way comes back as a failure
// with WSAEINPROGRESS.
int Connect(int fd, const Address& address) {
    const struct sockaddr_in sa = ToSockaddr(address);
    for (;;) {
        if (::connect(fd, reinterpret_cast<const struct sockaddr*>(&sa), sizeof sa) == 0) return 0;
        if (errno == EINTR) {
            // The attempt goes on in the background; wait for its outcome.
            if (WaitWritable(fd, -1) < 0) return -1;
            // Writable only means that the attempt is over; SO_ERROR says how it ended, 0 being
            // success.
            int err = 0;
            socklen_t len = sizeof err;
            if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return FailWithErrno();
            if (err == 0) return 0;
            return FailWithErrno(err);
        }
        return FailWithErrno();
    }
}

// Connects in non-blocking mode and asks keepWaiting after each slice without an outcome. With
// slices of 100 ms and a fifth answer of false, it gives up after about 500 ms with WSAETIMEDOUT.
// A negative sliceMs would wait without limit and never ask. The socket stays open whatever the
// result, so closing it is up to the caller.
int ConnectPolling(int fd, const Address& address, int sliceMs, const std::function<bool()>& keepWaiting) {
    const int flags = ::fcntl(fd, F_GETFL, 0);
    if (flags < 0) return FailWithErrno();
    const bool wasBlocking = (flags & O_NONBLOCK) == 0;
    if (wasBlocking && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return FailWithErrno();
    // The outcome's error survives putting the mode back.
    const auto finish = [fd, flags, wasBlocking](int err) {
        if (wasBlocking) ::fcntl(fd, F_SETFL, flags);
        if (err == 0) return 0;
        // A negative value is this function's own mark for giving up; it cannot be mistaken for an
        // errno, which is positive.
        if (err < 0) {
            OwnError(WSAETIMEDOUT);
            return -1;
        }
        return FailWithErrno(err);
    };
    const struct sockaddr_in sa = ToSockaddr(address);
    if (::connect(fd, reinterpret_cast<const struct sockaddr*>(&sa), sizeof sa) == 0) return finish(0);
    // After either error the attempt goes on in the kernel, so the loop waits for it; anything
    // else is final.
    if (errno != EINPROGRESS && errno != EINTR) return finish(errno);
    for (;;) {
        struct pollfd p;
        p.fd = fd;
        p.events = POLLOUT;
        p.revents = 0;
        const int rc = ::poll(&p, 1, sliceMs);
        if (rc < 0 && errno != EINTR) return finish(errno);
        if (rc > 0) {
            int err = 0;
            socklen_t len = sizeof err;
            if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return finish(errno);
            return finish(err);
        }
        // A poll broken off by a signal starts a new slice without asking keepWaiting, since no
        // full slice has passed.
        if (rc == 0 && !keepWaiting()) return finish(-1);
    }
}

// Returns a new descriptor that the caller must close. On Linux it does not inherit O_NONBLOCK, so
// it blocks even when the listening socket does not. peer may be null.
int Accept(int fd, Address* peer) {
    for (;;) {
        struct sockaddr_in sa;
        // accept4 overwrites the length, so it is set afresh for each try.
        socklen_t len = sizeof sa;
        const int h = ::accept4(fd, reinterpret_cast<struct sockaddr*>(&sa), &len, SOCK_CLOEXEC);
        if (h >= 0) {
            if (peer) {
                peer->ip = sa.sin_addr.s_addr;
                peer->port = ntohs(sa.sin_port);
            }
            return h;
        }
        if (errno != EINTR) return FailWithErrno();
    }
}

// May send fewer than n bytes, so the caller has to go on with the rest. Without MSG_NOSIGNAL,
// writing to a closed connection would raise SIGPIPE, which ends the process by default; this way
// it is an ordinary error.
long Send(int fd, const void* bytes, size_t n, int flags) {
    for (;;) {
        const ssize_t rc = ::send(fd, bytes, n, flags | MSG_NOSIGNAL);
        if (rc >= 0) return static_cast<long>(rc);
        if (errno != EINTR) return FailWithErrno();
    }
}

// Returns what is there, often fewer than n bytes. On a stream, 0 for a non-zero n means that the
// peer has finished sending.
long Recv(int fd, void* target, size_t n, int flags) {
    for (;;) {
        const ssize_t rc = ::recv(fd, target, n, flags);
        if (rc >= 0) return static_cast<long>(rc);
        if (errno != EINTR) return FailWithErrno();
    }
}

// A 0 does not tell an idle connection from one that the peer has closed; PeerClosed does.
long BytesWaiting(int fd) {
    int n = 0;
    if (::ioctl(fd, FIONREAD, &n) != 0) return FailWithErrno();
    return n;
}

namespace {

// getpeername and getsockname share their form.
using NameQuery = int (*)(int, struct sockaddr*, socklen_t*);

// address may be null when only success matters; it is left unchanged on failure.
bool QueryAddress(NameQuery query, int fd, Address* address) {
    struct sockaddr_in sa;
    socklen_t len = sizeof sa;
    if (query(fd, reinterpret_cast<struct sockaddr*>(&sa), &len) != 0) {
        FailWithErrno();
        return false;
    }
    if (address) {
        address->ip = sa.sin_addr.s_addr;
        address->port = ntohs(sa.sin_port);
    }
    return true;
}

}  // namespace

// Fails with WSAENOTCONN while the socket has no peer.
bool PeerAddress(int fd, Address* address) {
    return QueryAddress(::getpeername, fd, address);
}

bool LocalAddress(int fd, Address* address) {
    return QueryAddress(::getsockname, fd, address);
}

// Ends both directions but keeps the descriptor, which still has to go to CloseSocket.
int Shutdown(int fd) {
    if (::shutdown(fd, SHUT_RDWR) != 0) return FailWithErrno();
    return 0;
}

// Readable also covers a connection waiting on a listening socket and a peer that has closed,
// where Recv then returns 0 at once.
int WaitReadable(int fd, int timeoutMs) {
    return WaitFor(fd, POLLIN, timeoutMs);
}
int WaitWritable(int fd, int timeoutMs) {
    return WaitFor(fd, POLLOUT, timeoutMs);
}

// Looks without waiting and takes no data, so unread bytes may still be there when it returns
// true. A failed poll counts as not closed and records no error.
bool PeerClosed(int fd) {
    struct pollfd p;
    p.fd = fd;
    p.events = POLLRDHUP;
    p.revents = 0;
    // POLLHUP and POLLERR are reported without being asked for, hence only POLLRDHUP in events.
    if (::poll(&p, 1, 0) <= 0) return false;
    return (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

// Counts from an arbitrary start and is not moved when the system time is set, so only differences
// between two results mean anything.
int64_t MonotonicMs() {
    struct timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    // Widened before the multiplication, so a 32-bit time_t cannot overflow; 2 s and 345678901 ns
    // give 2345.
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace ax::platform::net
