// POSIX sockets with WinSock's names and error codes. Safe for concurrent use:
// the last error is kept per thread; a socket is used by one thread at a time.
#pragma once

// Our POSIX stand-in for the small part of WinSock 1.1 the protocol uses:
// IPv4 stream sockets, non-blocking mode, the bytes-waiting query, peeking
// receives and host-name lookup. Failures are reported as -1 (or false) with
// the error kept per thread as a WinSock code, because log and status texts
// show the WinSock names.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace ax::platform::net {

// WinSock error codes (numbering as WinSock defines it).
enum WsaError : int {
    kWsaNoError = 0,
    WSAEINTR = 10004,
    WSAEBADF = 10009,
    WSAEACCES = 10013,
    WSAEFAULT = 10014,
    WSAEINVAL = 10022,
    WSAEMFILE = 10024,
    WSAEWOULDBLOCK = 10035,
    WSAEINPROGRESS = 10036,
    WSAEALREADY = 10037,
    WSAENOTSOCK = 10038,
    WSAEDESTADDRREQ = 10039,
    WSAEMSGSIZE = 10040,
    WSAEPROTOTYPE = 10041,
    WSAENOPROTOOPT = 10042,
    WSAEPROTONOSUPPORT = 10043,
    WSAESOCKTNOSUPPORT = 10044,
    WSAEOPNOTSUPP = 10045,
    WSAEPFNOSUPPORT = 10046,
    WSAEAFNOSUPPORT = 10047,
    WSAEADDRINUSE = 10048,
    WSAEADDRNOTAVAIL = 10049,
    WSAENETDOWN = 10050,
    WSAENETUNREACH = 10051,
    WSAENETRESET = 10052,
    WSAECONNABORTED = 10053,
    WSAECONNRESET = 10054,
    WSAENOBUFS = 10055,
    WSAEISCONN = 10056,
    WSAENOTCONN = 10057,
    WSAESHUTDOWN = 10058,
    WSAETOOMANYREFS = 10059,
    WSAETIMEDOUT = 10060,
    WSAECONNREFUSED = 10061,
    WSAELOOP = 10062,
    WSAENAMETOOLONG = 10063,
    WSAEHOSTDOWN = 10064,
    WSAEHOSTUNREACH = 10065,
    WSAENOTEMPTY = 10066,
    WSAEPROCLIM = 10067,
    WSAEUSERS = 10068,
    WSAEDQUOT = 10069,
    WSAESTALE = 10070,
    WSAEREMOTE = 10071,
    WSASYSNOTREADY = 10091,
    WSAVERNOTSUPPORTED = 10092,
    WSANOTINITIALISED = 10093,
    WSAEDISCON = 10101,
};

constexpr int kInvalidSocket = -1;

// Socket types and receive flags, as the callers pass them.
int StreamType();
int DatagramType();
int PeekFlag();
// A send flag: more follows at once, so the bytes may wait to share packets with it.
int MoreFlag();

// The last error of a call of this layer on this thread (WSAGetLastError).
int LastError();
void SetLastError(int code);
// The system's words for that error ("Connection refused", or the
// resolver's for a name it could not look up); empty when the error was
// this layer's own, or set by SetLastError with another code.
std::string LastErrorReason();
// The WinSock code for a POSIX errno value.
int ErrnoToWsa(int err);
// The symbolic name ("WSAEWOULDBLOCK"), or null for a code we do not know.
const char* ErrorName(int code);

// Start-up asking for a version; grants 1.1 and reports what was granted.
// False (with WSAVERNOTSUPPORTED) when the caller asks for less than 1.1.
bool Startup(int wantMajor, int wantMinor, int* grantedMajor, int* grantedMinor);
void Cleanup();

// An IPv4 endpoint: address in network byte order, port in host order.
struct Address {
    uint32_t ip = 0;
    uint16_t port = 0;
};

// Parses a dotted IPv4 address ("127.0.0.1").
bool ParseDotted(const char* text, uint32_t* ip);
// Looks a host name up (IPv4 only); false with WSAEINVAL when it cannot be resolved.
bool ResolveHost(const char* name, uint32_t* ip);
std::string FormatAddress(uint32_t ip);
uint32_t AnyAddress();
uint32_t LoopbackAddress();

int OpenSocket(int type);  // AF_INET, close-on-exec
int CloseSocket(int fd);
bool SetBlocking(int fd, bool blocking);
bool SetReuseAddress(int fd);
bool SetNoDelay(int fd);
int Bind(int fd, const Address& address);
int Listen(int fd, int backlog);
int Connect(int fd, const Address& address);
// Connects without blocking for more than sliceMs at a time: after each
// slice in which the attempt neither succeeded nor failed, keepWaiting() is
// asked whether to go on. 0 when connected; -1 with the attempt's own error,
// or with WSAETIMEDOUT when keepWaiting() answered false (the socket is then
// in no defined state: the caller closes it). The socket keeps the blocking
// mode it had.
int ConnectPolling(int fd, const Address& address, int sliceMs, const std::function<bool()>& keepWaiting);
// Returns the new handle or -1 (WSAEWOULDBLOCK when nothing waits on a non-blocking listener).
int Accept(int fd, Address* peer);
// send/recv without SIGPIPE; EINTR is retried.
long Send(int fd, const void* bytes, size_t n, int flags);
long Recv(int fd, void* target, size_t n, int flags);
// Bytes that can be read without blocking (FIONREAD); -1 on error.
long BytesWaiting(int fd);
bool PeerAddress(int fd, Address* address);
bool LocalAddress(int fd, Address* address);
int Shutdown(int fd);

// Waiting with poll(2): 1 ready, 0 timed out, -1 error. A negative timeout waits without end.
int WaitReadable(int fd, int timeoutMs);
int WaitWritable(int fd, int timeoutMs);

// True when the peer has shut its sending side (or the connection is gone):
// no more bytes will come beyond those already waiting.
bool PeerClosed(int fd);

// Milliseconds of a monotonic clock, for deadlines.
int64_t MonotonicMs();

}  // namespace ax::platform::net
