#include "foundation/protocol/ax_socket.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "foundation/protocol/ax_connection_messages.h"
#include "foundation/protocol/ax_message_factory.h"
#include "foundation/protocol/ax_request.h"
#include "foundation/values/ax_file.h"
#include "foundation/values/ax_lzw.h"
#include "foundation/values/ax_req_buffer.h"
#include "platform/net/ax_net.h"

namespace net = ax::platform::net;

namespace {

constexpr char kHeadMagic1[4] = {'A', 'M', 'B', 'X'};
constexpr char kHeadMagic2[4] = {'R', 'I', 'X', 'Q'};
constexpr char kTailMagic1[4] = {'a', 'm', 'b', 'x'};
constexpr char kTailMagic2[4] = {'r', 'i', 'x', 'q'};
constexpr int kHeadTimeoutWhenWaiting = 4;
constexpr int kResyncTimeout = 2;
// A buffer grows by at most this much beyond the bytes that have come, so a
// head that announces much and sends little costs little memory.
constexpr uint32_t kBodyGrowStep = 1024u * 1024u;
// A partial peek cannot be waited for with poll (data is already there).
constexpr int kPeekRetryMs = 1;

void PutU32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

uint32_t GetU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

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

// Removes the temporary files that a refused message and its sub-messages
// received: nobody will take them over.
void DropReceivedFiles(CAXRequest* message) {
    if (!message) return;
    // A received message's local path is empty or the temporary file that
    // took its payload.
    if (CAXFileTransferPayload* payload = GetFileTransferPayload(message)) {
        const char* path = payload->GetLocalPath().GetCString();
        if (path && *path) CAXFile(path).Delete();
    }
    if (message->IsResponse()) {
        auto* response = static_cast<CAXRequestResponse*>(message);
        const int32_t count = response->GetSubResponseCount();
        for (int32_t k = 1; k <= count; ++k) {
            CAXRequestResponse* sub = response->GetSubResponse(k);
            if (!sub) break;
            DropReceivedFiles(sub);
        }
    } else {
        const int32_t count = message->GetSubRequestCount();
        for (int32_t k = 1; k <= count; ++k) {
            CAXRequest* sub = message->GetSubRequest(k);
            if (!sub) break;
            DropReceivedFiles(sub);
        }
    }
}

// The file fields of any message, read to learn the size of a payload that
// the message's own class does not take.
class AnyFileRequest : public CAXRequestFileTransfer {
public:
    AnyFileRequest() : CAXRequestFileTransfer(0) {}
};

class AnyFileResponse : public CAXRequestFileTransferResponse {
public:
    AnyFileResponse() : CAXRequestFileTransferResponse(0) {}
};

// A file that refuses to grow beyond a cap, as a full disk would.
class CappedFile : public CAXFile {
public:
    CappedFile(const char* path, uint64_t cap) : CAXFile(path), m_cap(cap) {}
    int32_t Write(const void* source, uint32_t n) override {
        if (m_written + n > m_cap) {
            errno = EFBIG;
            SetErrorText(2);
            return 0;
        }
        const int32_t written = CAXFile::Write(source, n);
        if (written > 0) m_written += static_cast<uint64_t>(written);
        return written;
    }

private:
    uint64_t m_cap;
    uint64_t m_written = 0;
};

void Notify(const AXProgressCallback& progress, const char* text) {
    if (!progress) return;
    CAXRequestStatusResponse notice(text);
    progress(&notice);
}

}  // namespace

// ------------------------------------------------------------ free functions

bool StartWinSock() {
    int major = 0, minor = 0;
    if (!net::Startup(1, 1, &major, &minor)) return false;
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

CAXSocketInd::CAXSocketInd() : m_lastActivity(time(nullptr)), m_crypt(std::make_unique<CNVCrypt>()) {}

CAXSocketInd::~CAXSocketInd() = default;

void CAXSocketInd::SetError(int32_t kind, const char* extraText) {
    if (m_flags & kFlagError) return;
    m_flags |= kFlagError;
    m_errorKind = kind;
    CAXString text;
    if (kind == kErrWinSock)
        GetWinSockErrorText(text);
    else
        text.Assign(ErrorKindText(kind));
    if (extraText && *extraText) {
        m_errorText.Assign(extraText);
        m_errorText.Append(text.GetCString());
    } else {
        m_errorText.AssignString(text);
    }
}

void CAXSocketInd::Touch(int32_t kind) {
    m_activityKind = kind;
    m_lastActivity = time(nullptr);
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
    if (type == net::StreamType()) net::SetReuseAddress(m_handle);
    if (!Bind(port, address)) {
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
    if (dottedAddress && *dottedAddress && !net::ParseDotted(dottedAddress, &ip)) {
        net::SetLastError(net::WSAEINVAL);
        SetError(kErrWinSock);
        return false;
    }
    return BindAddress(ip, port);
}

bool CAXSocket::BindAddress(uint32_t ip, int port) {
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
    return net::Connect(m_handle, a) == 0;
}

bool CAXSocket::ConnectTo(const char* host, int port) {
    uint32_t ip = 0;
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
    if (m_handle < 0) {
        m_handle = net::OpenSocket(net::StreamType());
        if (m_handle < 0 || !BindAddress(net::AnyAddress(), 0) || !ConnectTo(host, port)) {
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
    if (m_handle >= 0 && m_handle != handle) net::CloseSocket(m_handle);
    m_handle = handle;
    if (connected && handle >= 0) {
        net::SetNoDelay(handle);
        m_flags |= kFlagConnected;
    }
}

int CAXSocket::GetLocalPort() {
    net::Address a;
    if (m_handle < 0 || !net::LocalAddress(m_handle, &a)) return 0;
    return a.port;
}

int CAXSocket::WaitMs(int64_t deadline) const {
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
        if (ready == 0 && net::MonotonicMs() >= deadline) {
            net::SetLastError(net::WSAEWOULDBLOCK);
            SetError(kErrWinSock);
            return -1;
        }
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
        if (timeoutSeconds == 0) {
            SetError(kErrTimeout);
            return -1;
        }
    } else {
        have = static_cast<int>(rc);
        Touch(kActivityReceive);
    }
    const int64_t span = static_cast<int64_t>(timeoutSeconds) * 1000;
    int64_t deadline = net::MonotonicMs() + span;
    while (have < n) {
        int ready;
        if (peek && have > 0) {
            // Bytes are waiting but not enough of them: poll would not block.
            if (net::PeerClosed(m_handle)) break;  // no more will come
            std::this_thread::sleep_for(std::chrono::milliseconds(kPeekRetryMs));
            ready = 1;
        } else {
            ready = net::WaitReadable(m_handle, WaitMs(deadline));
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
        if (have < n && net::MonotonicMs() >= deadline) {
            SetError(kErrTimeout);
            break;
        }
    }
    return have;
}

int CAXSocket::RecvRaw(void* target, int n, int flags) {
    if (m_handle < 0) return 0;
    Touch(kActivityReceive);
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

int CAXSocket::BytesAvailable() {
    if (m_handle < 0) return 0;
    const long n = net::BytesWaiting(m_handle);
    return n > 0 ? static_cast<int>(n) : 0;
}

void CAXSocket::DiscardPending() {
    uint8_t scratch[4096];
    for (int waiting = BytesAvailable(); waiting > 0; waiting = BytesAvailable()) {
        const long rc = net::Recv(m_handle, scratch, static_cast<size_t>(waiting < 4096 ? waiting : 4096), 0);
        if (rc <= 0) break;
    }
}

void CAXSocket::SetMessageFactory(const CAXMessageFactory* factory) {
    m_factory = factory != nullptr ? factory : &CAXMessageFactory::Common();
}

uint32_t CAXSocket::AgreeAndGetLocalValue(uint32_t peerValue) {
    const uint32_t local = m_crypt->GetLocalValue();
    return m_crypt->AgreeKey(peerValue) ? local : 0;
}

// ------------------------------------------------------------ frame reading

bool CAXSocket::ReadFrameHeader(uint8_t* head, int timeoutSeconds, bool resync) {
    for (;;) {
        int t = timeoutSeconds;
        if (t == 0 && BytesAvailable() > 0) t = kHeadTimeoutWhenWaiting;
        const int got = ReceiveBytes(head, static_cast<int>(kHeadSize), 0, t);
        if (got == 0) {
            SetError(kErrClosed);
            return false;
        }
        if (got < 0) {
            if (net::LastError() != net::WSAEWOULDBLOCK) SetError(kErrWinSock);
            return false;
        }
        if (got == static_cast<int>(kHeadSize) && std::memcmp(head, kHeadMagic1, 4) == 0 &&
            std::memcmp(head + 12, kHeadMagic2, 4) == 0)
            return true;
        if (!resync || got != static_cast<int>(kHeadSize)) return false;
        // Search the stream in steps of two bytes for the head's first letters.
        for (;;) {
            uint8_t two[2];
            if (ReceiveBytes(two, 2, net::PeekFlag(), kResyncTimeout) != 2) return false;
            if (two[0] == 'A' && two[1] == 'M') break;
            if (ReceiveBytes(two, 2, 0, kResyncTimeout) != 2) return false;
        }
    }
}

std::unique_ptr<CAXRequest> CAXSocket::CompleteKeyAgreement(std::unique_ptr<CAXRequest> message) {
    auto* outer = dynamic_cast<CAXRequestConnectResp*>(message.get());
    if (!outer || outer->GetKeyValue() == 0) return message;
    if (!m_crypt->AgreeKey(outer->GetKeyValue())) return message;
    m_flags |= kFlagEncipher;
    const CAXBuffer& wrapped = outer->GetKeyBytes();
    if (wrapped.GetSize() == 0) return message;
    // A block shorter than a header holds no response. The block is still
    // enciphered, so LoadMessage's format check means nothing yet.
    CAXReqBuffer inner;
    if (wrapped.GetSize() < CAXReqBuffer::kHeaderSize) return message;
    inner.LoadMessage(wrapped);
    m_crypt->Apply(inner, 0);
    if (inner.GetFormatByte() != 'g') return message;
    std::unique_ptr<CAXRequest> unwrapped = m_factory->CreateMessage(inner);
    if (!unwrapped || unwrapped->GetType() != kAXTypeConnect || !unwrapped->IsResponse()) return message;
    auto* innerResp = dynamic_cast<CAXRequestConnectResp*>(unwrapped.get());
    if (innerResp && innerResp->GetKeyBytes().GetSize() > 0) m_crypt->SetSessionKey(innerResp->GetKeyBytes());
    return unwrapped;
}

uint32_t CAXSocket::ReceiveFile(const char* path, uint32_t size, uint32_t& crc,
                                const AXProgressCallback& progress) {
    Crc32State sum;
    CAXFile file(path);
    std::vector<uint8_t> chunk(size < kChunkSize ? (size ? size : 1) : kChunkSize);
    bool writable = path && *path && file.Open(0);
    uint32_t received = 0;  // bytes taken from the stream
    uint32_t written = 0;
    const bool notify = progress && size > kChunkSize;
    while (received < size) {
        const uint32_t want = size - received < kChunkSize ? size - received : kChunkSize;
        const int got = ReceiveBytes(chunk.data(), static_cast<int>(want), 0, kChunkTimeoutSeconds);
        if (got != static_cast<int>(want)) break;
        received += want;
        if (IsEnciphering()) m_crypt->ApplyBytes(chunk.data(), want, want);
        sum.Update(chunk.data(), want);
        if (writable) {
            if (file.Write(chunk.data(), want) == static_cast<int32_t>(want)) {
                written += want;
            } else {
                // A full disk: nothing more is written, but the rest of the
                // payload is still read, so the next frame is found.
                std::string text = "The received file could not be written (";
                text += file.GetErrorText().IsEmpty() ? "short write" : file.GetErrorText().GetCString();
                text += "). ";
                SetError(kErrFileTransfer, text.c_str());
                file.Close();
                writable = false;
            }
        }
        if (notify) {
            char text[64];
            std::snprintf(text, sizeof text, "%d of %d kb", static_cast<int>(received / 1024),
                          static_cast<int>(size / 1024));
            Notify(progress, text);
        }
    }
    file.Close();
    crc = sum.Value();
    return written;
}

void CAXSocket::DropPayload(uint32_t size, int timeoutSeconds) {
    uint32_t crc = 0;
    ReceiveFile(nullptr, size, crc, {});
    uint8_t crcBytes[4];
    if (ReceiveBytes(crcBytes, 4, 0, timeoutSeconds) != 4) SetError(kErrFileTransfer);
}

void CAXSocket::SkipUnclaimedPayload(CAXReqBuffer& buffer, int timeoutSeconds) {
    // The sender wrote the file fields where a file-carrying message has
    // them; they give the number of bytes to read past.
    std::unique_ptr<CAXRequest> view;
    if ((buffer.GetFlags() & CAXRequest::kFlagResponse) != 0)
        view = std::make_unique<AnyFileResponse>();
    else
        view = std::make_unique<AnyFileRequest>();
    if (!view->FromBuffer(buffer)) {
        SetError(kErrFormat);
        return;
    }
    DropPayload(GetFileTransferPayload(view.get())->GetAnnouncedSize(), timeoutSeconds);
}

void CAXSocket::ReceivePayload(CAXRequest* message, CAXFileTransferPayload& payload, int timeoutSeconds,
                               const AXProgressCallback& progress) {
    const bool response = message->IsResponse();
    if (response) {
        Notify(progress, payload.GetFileName().GetCString());
        payload.SetStartOffset(0);
    }
    const uint32_t announced = payload.GetAnnouncedSize();
    if (announced > m_payloadLimit) {
        char text[160];
        std::snprintf(text, sizeof text, "A file of %u bytes is above the limit of %u bytes. ", announced,
                      m_payloadLimit);
        SetError(kErrFileTransfer, text);
        payload.SetLocalPath("");
        DropPayload(announced, timeoutSeconds);
        return;
    }
    CAXString path;
    MakeTempFileName(path, nullptr);
    payload.SetLocalPath(path.GetCString());
    uint32_t crc = 0;
    const uint32_t written = ReceiveFile(path.GetCString(), announced, crc, progress);
    bool failed = false;
    if (written < announced) {
        // Nobody can reach a file whose path is blanked: remove it.
        CAXFile(path.GetCString()).Delete();
        const std::vector<char> zeros(static_cast<size_t>(payload.GetLocalPath().GetLength()), '\0');
        payload.LocalPath().Assign(zeros.data(), static_cast<int32_t>(zeros.size()));
        SetError(kErrFileTransfer);
        failed = true;
    }
    uint8_t crcBytes[4];
    if (ReceiveBytes(crcBytes, 4, 0, timeoutSeconds) != 4) {
        SetError(kErrFileTransfer);
        failed = true;
    } else {
        const uint32_t sent = GetU32(crcBytes);
        payload.SetReceivedChecksum(sent);
        if (!failed && sent != 0 && crc != 0 && sent != crc) {
            SetError(kErrFileTransfer);
            failed = true;
        }
    }
    if (failed) {
        if (!response) CAXFile(path.GetCString()).Delete();
        return;
    }
    if (!payload.IsCompressed()) return;
    CAXString plainPath;
    if (!MakeTempFileName(plainPath, nullptr)) return;
    CAXFile packed(path.GetCString());
    // The unpacked file is held to the same limit as a payload.
    CappedFile plain(plainPath.GetCString(), m_payloadLimit);
    auto decompressor = std::make_unique<CNVDecompressor>();
    if (decompressor->Decompress(packed, plain) == 0) {
        packed.Close();
        packed.Delete();
        payload.SetLocalPath(plainPath.GetCString());
        payload.SetAnnouncedSize(decompressor->GetOutputCount());
        payload.SetReceivedChecksum(decompressor->GetOutputCrc());
    } else {
        plain.Close();
        plain.Delete();
    }
}

bool CAXSocket::ReceiveOne(std::unique_ptr<CAXRequest>& out, int timeoutSeconds, bool resync,
                           const AXProgressCallback& progress, int depth) {
    out.reset();
    uint8_t head[kHeadSize];
    if (!ReadFrameHeader(head, timeoutSeconds, resync)) return false;
    const uint32_t length = GetU32(head + 4);
    const uint32_t checksum = GetU32(head + 8);
    if (length > kMaxBodyLength) {
        SetError(kErrFormat);
        return false;
    }
    // The body grows as its bytes come, never far beyond them. The tail
    // rides along with the last piece of the body (one receive call less).
    CAXReqBuffer buffer;
    CAXBuffer& block = buffer;
    uint32_t have = 0;
    bool whole = true;
    uint8_t tail[kTailSize];
    for (;;) {
        uint32_t step = length - have;
        const bool last = step <= kBodyGrowStep;
        if (!last) step = kBodyGrowStep;
        const uint32_t want = last ? step + kTailSize : step;
        if (!block.SetSize(have + want)) {
            SetError(kErrFormat);
            return false;
        }
        const int got = ReceiveBytes(block.GetData() + have, static_cast<int>(want), 0, timeoutSeconds);
        if (got != static_cast<int>(want)) {
            whole = false;
            break;
        }
        have += step;
        if (last) {
            std::memcpy(tail, block.GetData() + length, kTailSize);
            block.SetSize(length > 0 ? length : 1);
            break;
        }
    }
    if (!whole) {
        SetError(kErrTailChecksum);
        return false;
    }
    if (std::memcmp(tail, kTailMagic1, 4) != 0 || std::memcmp(tail + 8, kTailMagic2, 4) != 0 ||
        GetU32(tail + 4) != checksum) {
        SetError(kErrTailChecksum);
        return false;
    }
    if (length < CAXRequest::kBodyOffset) {
        SetError(kErrFormat);
        return false;
    }
    buffer.LoadMessage(block.GetData(), length);  // in place: no copy
    if (IsEnciphering()) m_crypt->Apply(buffer, 0);
    if (buffer.Checksum() != checksum || buffer.GetFormatByte() != 'g') {
        SetError(buffer.GetFormatByte() == 'g' ? kErrChecksum : kErrFormat);
        return false;
    }
    bool refused = false;
    std::unique_ptr<CAXRequest> message = m_factory->CreateMessage(buffer, &refused);
    if (!message) {
        // A request type without a class fails without an error kind (its
        // payload is read past); a body whose counts exceed its bytes is
        // refused as a bad format.
        if (refused)
            SetError(kErrFormat);
        else if ((buffer.GetFlags() & CAXRequest::kFlagFilePayload) != 0)
            SkipUnclaimedPayload(buffer, timeoutSeconds);
        return false;
    }
    if (message->GetType() == kAXTypeConnect && message->IsResponse())
        message = CompleteKeyAgreement(std::move(message));

    if (CAXFileTransferPayload* payload = GetFileTransferPayload(message.get())) {
        if (message->HasFlags(CAXRequest::kFlagFilePayload))
            ReceivePayload(message.get(), *payload, timeoutSeconds, progress);
        else
            // The peer's local path names a file of the peer, or any file of
            // ours it chose: a receiver's local path is only ever the
            // temporary file that took a payload.
            payload->SetLocalPath("");
    } else if (message->HasFlags(CAXRequest::kFlagFilePayload)) {
        SkipUnclaimedPayload(buffer, timeoutSeconds);
        message->ClearFlags(CAXRequest::kFlagFilePayload);
    }

    if (message->HasFlags(CAXRequest::kFlagSubMessages)) {
        // Without its sub-messages the message is not whole; its announced
        // count must not reach a caller.
        if (HasError()) {
            DropReceivedFiles(message.get());
            return false;
        }
        if (depth >= kMaxNesting) {
            SetError(kErrFormat);
            DropReceivedFiles(message.get());
            return false;
        }
        // A message whose announced sub-messages do not all arrive cannot be
        // read whole: it is refused, and a hostile count never outlives it.
        bool complete = true;
        if (message->IsResponse()) {
            auto* response = static_cast<CAXRequestResponse*>(message.get());
            const int32_t count = response->GetSubResponseCount();
            for (int32_t k = 0; k < count && complete; ++k) {
                if (progress) progress(nullptr);
                std::unique_ptr<CAXRequest> sub;
                ReceiveSub(sub, timeoutSeconds, resync, progress, depth + 1);
                if (!sub || !sub->IsResponse()) {
                    DropReceivedFiles(sub.get());
                    complete = false;
                    break;
                }
                auto* subResponse = static_cast<CAXRequestResponse*>(sub.release());
                if (HasError()) {
                    subResponse->SetStatus(16);
                    subResponse->SetMessageText(m_errorText.GetCString());
                }
                response->AddSubResponse(std::unique_ptr<CAXRequestResponse>(subResponse));
            }
        } else {
            const int32_t count = message->GetSubRequestCount();
            for (int32_t k = 0; k < count && complete; ++k) {
                std::unique_ptr<CAXRequest> sub;
                ReceiveSub(sub, timeoutSeconds, resync, progress, depth + 1);
                if (!sub)
                    complete = false;
                else
                    message->AddSubRequest(std::move(sub));
            }
        }
        if (!complete) {
            SetError(kErrFormat);
            DropReceivedFiles(message.get());
            return false;
        }
    }
    out = std::move(message);
    return !HasError();
}

void CAXSocket::ReceiveSub(std::unique_ptr<CAXRequest>& out, int timeoutSeconds, bool resync,
                           const AXProgressCallback& progress, int depth) {
    for (;;) {
        ReceiveOne(out, timeoutSeconds, resync, progress, depth);
        if (!out || !out->HasFlags(CAXRequest::kFlagStatusNotice)) return;
        if (progress) progress(out.get());
        DropReceivedFiles(out.get());
        out.reset();
    }
}

bool CAXSocket::ReceiveMessage(std::unique_ptr<CAXRequest>& out, int timeoutSeconds, bool resync,
                               const AXProgressCallback& progress) {
    for (;;) {
        m_flags &= ~kFlagError;
        m_flags |= kFlagTransfer;
        const bool ok = ReceiveOne(out, timeoutSeconds, resync, progress, 0);
        m_flags &= ~kFlagTransfer;
        if (out && out->HasFlags(CAXRequest::kFlagStatusNotice)) {
            if (progress) progress(out.get());
            DropReceivedFiles(out.get());  // a notice is deleted, and nobody takes its file
            out.reset();
            continue;
        }
        return ok && out != nullptr;
    }
}

// ------------------------------------------------------------ frame sending

uint32_t CAXSocket::SendFile(CAXFile& file, uint32_t size, uint32_t& crc,
                             const AXProgressCallback& progress) {
    Crc32State sum;
    crc = sum.Value();
    const bool opened = !file.IsOpen();
    if (opened && !file.Open(kAXFileRead)) {
        crc = 1;
        return 0;
    }
    std::vector<uint8_t> chunk(size < kChunkSize ? (size ? size : 1) : kChunkSize);
    uint32_t sent = 0;
    bool shortRead = false;
    const bool notify = progress && size > kChunkSize;
    while (sent < size && !HasError()) {
        const uint32_t want = size - sent < kChunkSize ? size - sent : kChunkSize;
        const int32_t got = file.Read(chunk.data(), want);
        if (got != static_cast<int32_t>(want)) {
            shortRead = true;
            break;
        }
        sum.Update(chunk.data(), want);
        if (IsEnciphering()) m_crypt->ApplyBytes(chunk.data(), want, want);
        if (SendBytes(chunk.data(), static_cast<int>(want), 0) != static_cast<int>(want)) break;
        sent += want;
        if (notify) {
            char text[64];
            std::snprintf(text, sizeof text, "%d of %d KB", static_cast<int>(sent / 1024),
                          static_cast<int>(size / 1024));
            Notify(progress, text);
        }
    }
    if (opened) file.Close();
    // A file that came up short makes the receiver's comparison fail.
    crc = shortRead ? 1 : sum.Value();
    return sent;
}

void CAXSocket::SendPayload(CAXRequest* message, CAXFileTransferPayload& payload,
                            const AXProgressCallback& progress) {
    if (!message->IsResponse()) Notify(progress, payload.GetLocalPath().GetCString());
    CAXFile* source = nullptr;
    uint32_t offset = payload.GetStartOffset();
    if (payload.IsCompressed() && payload.GetCompressedFile()) {
        source = payload.GetCompressedFile();
        offset = 0;
    } else {
        source = payload.GetFile();
    }
    const uint32_t announced = payload.GetAnnouncedSize();
    uint32_t crc = 1;
    uint32_t sent = 0;
    if (source) {
        const bool wasOpen = source->IsOpen();
        if (wasOpen || source->Open(kAXFileRead)) {
            if (source->Seek(offset)) sent = SendFile(*source, announced, crc, progress);
            if (!wasOpen) source->Close();
        }
    }
    if (sent < announced) {
        crc = 1;
        // Keep the frame's promise of the announced byte count.
        std::vector<uint8_t> pad(kChunkSize, '?');
        while (sent < announced && !HasError()) {
            const uint32_t n = announced - sent < kChunkSize ? announced - sent : kChunkSize;
            if (IsEnciphering()) m_crypt->ApplyBytes(pad.data(), n, n);
            if (SendBytes(pad.data(), static_cast<int>(n), 0) != static_cast<int>(n)) break;
            if (IsEnciphering()) std::memset(pad.data(), '?', n);
            sent += n;
        }
    }
    if (!HasError()) {
        uint8_t crcBytes[4];
        PutU32(crcBytes, crc);
        SendBytes(crcBytes, 4, 0);
    }
}

bool CAXSocket::SendOne(CAXRequest* message, const AXProgressCallback& progress) {
    std::unique_ptr<CAXRequestConnectResp> wrapper;
    CAXRequest* toSend = message;
    if (message->GetType() == kAXTypeConnect) {
        if (!message->IsResponse()) {
            if (auto* connect = dynamic_cast<CAXRequestConnect*>(message))
                connect->SetKeyValue(m_crypt->GetLocalValue());
        } else if (m_crypt->GetSharedValue() != 0) {
            if (auto* inner = dynamic_cast<CAXRequestConnectResp*>(message)) {
                wrapper = std::make_unique<CAXRequestConnectResp>();
                wrapper->SetSequence(inner->GetSequence());
                wrapper->SetSessionId(-1);
                wrapper->SetStatus(inner->GetStatus());
                wrapper->SetKeyValue(inner->GetKeyValue());
                std::unique_ptr<CAXReqBuffer> innerBuffer = inner->ToBuffer();
                m_crypt->Apply(*innerBuffer, 0);
                CAXBuffer& keyBytes = wrapper->KeyBytes();
                keyBytes.Free();
                keyBytes.AppendBytes(innerBuffer->GetData(), static_cast<uint32_t>(innerBuffer->GetLength()));
                if (inner->GetKeyBytes().GetSize() > 0) m_crypt->SetSessionKey(inner->GetKeyBytes());
                toSend = wrapper.get();
            }
        }
    }

    if (toSend->HasFlags(CAXRequest::kFlagCompressAllowed)) {
        if (toSend->HasFlags(CAXRequest::kFlagFilePayload)) {
            if (CAXFileTransferPayload* payload = GetFileTransferPayload(toSend)) payload->CompressPayload();
        }
        if (toSend->HasFlags(CAXRequest::kFlagSubMessages)) {
            const bool response = toSend->IsResponse();
            const int32_t count = response ? static_cast<CAXRequestResponse*>(toSend)->GetSubResponseCount()
                                           : toSend->GetSubRequestCount();
            for (int32_t k = 1; k <= count; ++k) {
                CAXRequest* sub = response ? static_cast<CAXRequest*>(
                                                 static_cast<CAXRequestResponse*>(toSend)->GetSubResponse(k))
                                           : toSend->GetSubRequest(k);
                if (sub && sub->HasFlags(CAXRequest::kFlagFilePayload)) {
                    if (CAXFileTransferPayload* payload = GetFileTransferPayload(sub))
                        payload->CompressPayload();
                }
            }
        }
    }

    // Only a file-carrying class sends a payload; the flag must not promise one.
    if (toSend->HasFlags(CAXRequest::kFlagFilePayload) && GetFileTransferPayload(toSend) == nullptr)
        toSend->ClearFlags(CAXRequest::kFlagFilePayload);
    std::unique_ptr<CAXReqBuffer> buffer = toSend->ToBuffer();
    const uint32_t length = static_cast<uint32_t>(buffer->GetLength());
    const uint32_t checksum = buffer->Checksum();
    if (IsEnciphering())
        m_crypt->Apply(*buffer, 0);
    else if (wrapper)
        m_flags |= kFlagEncipher;  // everything behind this frame is enciphered

    DiscardPending();
    // Head, body and tail leave in one call.
    std::vector<uint8_t> frame(kHeadSize + length + kTailSize);
    std::memcpy(frame.data(), kHeadMagic1, 4);
    PutU32(frame.data() + 4, length);
    PutU32(frame.data() + 8, checksum);
    std::memcpy(frame.data() + 12, kHeadMagic2, 4);
    if (length) std::memcpy(frame.data() + kHeadSize, buffer->GetData(), length);
    uint8_t* tail = frame.data() + kHeadSize + length;
    std::memcpy(tail, kTailMagic1, 4);
    PutU32(tail + 4, checksum);
    std::memcpy(tail + 8, kTailMagic2, 4);
    buffer.reset();
    if (!HasError()) SendBytes(frame.data(), static_cast<int>(frame.size()), 0);
    frame.clear();

    if (toSend->HasFlags(CAXRequest::kFlagFilePayload) && !HasError()) {
        if (CAXFileTransferPayload* payload = GetFileTransferPayload(toSend))
            SendPayload(toSend, *payload, progress);
    }
    if (toSend->HasFlags(CAXRequest::kFlagSubMessages) && !HasError()) {
        if (toSend->IsResponse()) {
            auto* response = static_cast<CAXRequestResponse*>(toSend);
            const int32_t count = response->GetSubResponseCount();
            for (int32_t k = 1; k <= count && !HasError(); ++k)
                if (CAXRequestResponse* sub = response->GetSubResponse(k)) SendOne(sub, {});
        } else {
            const int32_t count = toSend->GetSubRequestCount();
            for (int32_t k = 1; k <= count && !HasError(); ++k)
                if (CAXRequest* sub = toSend->GetSubRequest(k)) SendOne(sub, progress);
        }
    }
    return !HasError();
}

bool CAXSocket::SendMessage(CAXRequest* message, const AXProgressCallback& progress) {
    m_flags &= ~kFlagError;
    if (!message) return false;
    m_flags |= kFlagTransfer;
    SendOne(message, progress);
    m_flags &= ~kFlagTransfer;
    return !HasError();
}
