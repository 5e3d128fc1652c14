#pragma once

// The protocol's socket: raw byte operations on a non-blocking IPv4 stream
// socket (waits are poll(2) with deadlines), and whole messages on top of
// them: a frame of a 16-byte head and a 12-byte tail around the message
// buffer, the session cipher over the body, a file payload in 32768-byte
// chunks with its CRC-32, and sub-messages. PROTOCOL.md describes the frame.
// One thread at a time per socket (a client's connection or one server
// connection thread).

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/protocol/ax_crypt.h"
#include "foundation/values/ax_string.h"

class CAXRequest;
class CAXReqBuffer;
class CAXFile;
class CAXFileTransferPayload;
class CAXMessageFactory;
namespace ax::platform {
class Clock;
}

// Progress callback: status notices (and null as a tick before each received
// sub-message, and every tenth of a second while a receive waits in silence
// for the next frame, so that a caller waiting on its user-interface thread
// can paint and take its user's Cancel). The message stays the caller's of
// SendMessage/ReceiveMessage.
using AXProgressCallback = std::function<void(CAXRequest*)>;

// Starts and stops the socket layer (asks for version 1.1).
bool StartWinSock();
void StopWinSock();
// The text of the last socket error of this thread.
void GetWinSockErrorText(CAXString& out);
// The text of a given socket error code.
void GetWinSockErrorTextFor(int code, CAXString& out);

// The abstract socket of the protocol: the state every transport shares (the
// socket flags, the first error of a transfer with its kind and text, the
// last activity for the keep-alive, the session cipher) and the raw byte
// operations that CAXSocket implements on a POSIX stream socket.
class CAXSocketInd {
public:
    // Socket flags.
    static constexpr uint32_t kFlagEncipher = 0x1;
    static constexpr uint32_t kFlagConnected = 0x2;
    static constexpr uint32_t kFlagTransfer = 0x4;
    static constexpr uint32_t kFlagError = 0x80000000u;

    // Error kinds.
    enum ErrorKind : int32_t {
        kErrNone = 0,
        kErrWinSock = 1,
        kErrChecksum = 2,
        kErrTailChecksum = 3,
        kErrClosed = 4,
        kErrTimeout = 5,
        kErrFileTransfer = 6,
        kErrFormat = 7,
    };

    // Activity kinds.
    static constexpr int32_t kActivitySend = 2;
    static constexpr int32_t kActivityReceive = 3;

    CAXSocketInd();
    CAXSocketInd(const CAXSocketInd&) = delete;
    CAXSocketInd& operator=(const CAXSocketInd&) = delete;
    virtual ~CAXSocketInd();

    virtual bool CreateAndBind(int port, int type, const char* address) = 0;
    virtual bool ConnectTo(const char* host, int port) = 0;
    virtual bool Open(const char* host, int port) = 0;
    virtual void Close() = 0;
    virtual int ReceiveBytes(void* target, int n, int flags, int timeoutSeconds) = 0;
    virtual int RecvRaw(void* target, int n, int flags) = 0;
    virtual int SendBytes(const void* bytes, int n, int flags) = 0;
    virtual bool Accept(CAXSocketInd& other) = 0;
    virtual bool GetPeerAddress(CAXString& out) = 0;
    virtual bool GetLocalAddress(CAXString& out) = 0;
    virtual int DetachHandle() = 0;
    virtual bool IsOpen() const = 0;
    virtual bool SetBlocking(bool blocking) = 0;
    virtual int BytesAvailable() = 0;
    virtual void DiscardPending() = 0;

    // Records the first error of a transfer: nothing when the error flag is
    // already set; otherwise the flag, the kind and its text, with the extra
    // text (when given) in front of it.
    // Only the thread that owns the socket sets, clears or reads the error
    // through these; another thread (the status report) reads its text with
    // CopyErrorText.
    void SetError(int32_t kind, const char* extraText = nullptr);
    void ClearError() { m_flags &= ~kFlagError; }
    bool HasError() const { return (m_flags & kFlagError) != 0; }
    const CAXString& GetErrorText() const { return m_errorText; }
    int32_t GetErrorKind() const { return m_errorKind; }
    // The error's text as it stands, for a thread that does not own the
    // socket: empty without an error. Never sees a text half written.
    std::string CopyErrorText() const;

    uint32_t GetFlags() const { return m_flags.load(); }
    bool IsEnciphering() const { return (m_flags & kFlagEncipher) != 0; }
    bool IsConnected() const { return (m_flags & kFlagConnected) != 0; }
    // The peer closed or reset the connection (nothing more will come); false
    // without a connection. Transports without a peer of their own answer false.
    virtual bool PeerGone() { return false; }
    bool IsTransferring() const { return (m_flags & kFlagTransfer) != 0; }
    // Written by the connection's thread, read by the inactivity sweep and
    // the status report of others.
    int32_t GetActivityKind() const { return m_activityKind.load(std::memory_order_relaxed); }
    time_t GetLastActivityTime() const { return m_lastActivity.load(std::memory_order_relaxed); }
    void SetLastActivityTime(time_t when) { m_lastActivity.store(when, std::memory_order_relaxed); }
    // The clock of the activity time (the system's unless a test hands in
    // its own); it must outlive the socket.
    void SetClock(ax::platform::Clock& clock) { m_clock = &clock; }
    ax::platform::Clock& GetClock() const { return *m_clock; }
    CNVCrypt& GetCrypt() { return *m_crypt; }

protected:
    void Touch(int32_t kind);

    // Read by other threads too (the inactivity sweep asks whether a
    // transfer runs).
    std::atomic<uint32_t> m_flags{0};
    // The owner writes the text and kind under m_errorMutex; CopyErrorText
    // reads them under it.
    mutable std::mutex m_errorMutex;
    CAXString m_errorText;
    int32_t m_errorKind = kErrNone;
    std::atomic<int32_t> m_activityKind{0};
    std::atomic<time_t> m_lastActivity{0};
    std::unique_ptr<CNVCrypt> m_crypt;
    ax::platform::Clock* m_clock;
};

class CAXSocket : public CAXSocketInd {
public:
    // Frame layout.
    static constexpr uint32_t kHeadSize = 16;
    static constexpr uint32_t kTailSize = 12;
    static constexpr uint32_t kChunkSize = 32768;
    // The largest body a receiver takes (PROTOCOL.md).
    static constexpr uint32_t kMaxBodyLength = 64u * 1024u * 1024u;
    // How deep sub-messages may nest inside sub-messages.
    static constexpr int kMaxNesting = 8;
    static constexpr int kSendDeadlineSeconds = 300;
    static constexpr int kChunkTimeoutSeconds = 120;
    // The largest file payload a receiver writes to disk unless its program
    // sets another limit (SetPayloadLimit).
    static constexpr uint32_t kDefaultPayloadLimit = 0x80000000u;  // 2 GiB
    // How long a connect waits for the other side to answer unless its
    // program sets another bound: about what the system's own retries of an
    // unanswered connect take on the platform users know.
    static constexpr int kConnectTimeoutSeconds = 20;
    // The slice of a silent wait after which its tick is called (ms).
    static constexpr int kWaitTickMs = 100;

    CAXSocket();
    ~CAXSocket() override;

    bool CreateAndBind(int port, int type, const char* address) override;
    bool ConnectTo(const char* host, int port) override;
    bool Open(const char* host, int port) override;
    void Close() override;
    int ReceiveBytes(void* target, int n, int flags, int timeoutSeconds) override;
    int RecvRaw(void* target, int n, int flags) override;
    int SendBytes(const void* bytes, int n, int flags) override;
    bool Accept(CAXSocketInd& other) override;
    bool GetPeerAddress(CAXString& out) override;
    bool GetLocalAddress(CAXString& out) override;
    int DetachHandle() override;
    bool IsOpen() const override;
    bool SetBlocking(bool blocking) override;
    int BytesAvailable() override;
    bool PeerGone() override;
    void DiscardPending() override;
    // Address in network byte order, port in host order. A connect never
    // blocks past its bound (SetConnectLimit, by the socket's clock): an
    // address that does not answer fails with WSAETIMEDOUT then, and one
    // that the tick gives up (SetConnectTick) with WSAEINTR, as a cancelled
    // blocking call does.
    virtual bool ConnectAddress(uint32_t ip, int port);
    virtual bool BindAddress(uint32_t ip, int port);
    virtual bool Bind(int port, const char* dottedAddress);

    // A bound stream socket starts listening (server side).
    bool Listen(int backlog);
    // Takes a handle made elsewhere (an accepted connection, a socket pair);
    // a handle held before is closed.
    void AttachHandle(int handle, bool connected);
    int GetHandle() const { return m_handle; }
    // The port a bound socket has (0 without one).
    int GetLocalPort();

    // Sends one message with its payload and sub-messages; true when no error
    // was recorded.
    bool SendMessage(CAXRequest* message, const AXProgressCallback& progress = {});
    // Receives the next message that is not a status notice; the caller owns
    // it. True when a message came and no error was recorded. A request whose
    // body arrived whole but had to be refused (a count beyond its bytes)
    // comes out as a message of its header alone, with false and the format
    // error recorded, so that the receiver can still answer it.
    bool ReceiveMessage(std::unique_ptr<CAXRequest>& out, int timeoutSeconds, bool resync,
                        const AXProgressCallback& progress = {});
    // Receives the next message whatever it is, a status notice too, without
    // searching the stream for a head; otherwise as ReceiveMessage.
    bool ReceiveNext(std::unique_ptr<CAXRequest>& out, int timeoutSeconds);
    // Sends a status notice in the middle of an exchange (a progress text
    // while a request is answered, a client's request to stop): as
    // SendMessage, except that what the peer sent meanwhile is left in the
    // stream for the next receive.
    bool SendNotice(CAXRequest* notice);
    // The bound of a connect in seconds of the socket's clock
    // (kConnectTimeoutSeconds unless set; at least 1).
    void SetConnectLimit(int seconds) { m_connectSeconds = seconds > 0 ? seconds : 1; }
    int GetConnectLimit() const { return m_connectSeconds; }
    // Called about every tenth of a second while a connect waits for the
    // other side's answer; false gives the connect up. Empty: none.
    void SetConnectTick(std::function<bool()> tick) { m_connectTick = std::move(tick); }

    // Reads and checks a frame head (16 bytes).
    bool ReadFrameHeader(uint8_t* head, int timeoutSeconds, bool resync);
    // Sends the payload from the file's current start; returns the bytes sent,
    // crc gets the CRC-32 of the plain bytes (1 when the file came up short).
    uint32_t SendFile(CAXFile& file, uint32_t size, uint32_t& crc, const AXProgressCallback& progress);
    // Receives size bytes into the file at path (dropped when it cannot be
    // created); returns the bytes written, crc the CRC-32 of what came.
    uint32_t ReceiveFile(const char* path, uint32_t size, uint32_t& crc, const AXProgressCallback& progress);

    // Server side of the key agreement: the local public value after agreeing
    // the key with the peer's value, or 0 when the peer value is refused.
    uint32_t AgreeAndGetLocalValue(uint32_t peerValue);

    // The factory that rebuilds received messages: a program that receives
    // messages of its own hands in its factory, which falls back to the
    // common one. Null restores the common factory. The factory must outlive
    // the socket's receives.
    void SetMessageFactory(const CAXMessageFactory* factory);
    const CAXMessageFactory& GetMessageFactory() const { return *m_factory; }

    // A received payload announced above this many bytes is refused with a
    // file-transfer error and read past without being stored; a compressed
    // payload that unpacks to more is refused the same way.
    void SetPayloadLimit(uint32_t bytes) { m_payloadLimit = bytes; }
    uint32_t GetPayloadLimit() const { return m_payloadLimit; }

    // Whether received payloads are stored at all (a server takes none
    // before log-on). Without, a payload is read past and its message
    // arrives with an empty local path and without an error.
    void SetPayloadsAccepted(bool accepted) { m_payloadsAccepted = accepted; }
    // While payloads are not accepted, still stores the payload of a request
    // of this one type that comes on its own (never one of a sub-message):
    // the bug report of a public page carries its file. 0 (the default): none.
    void SetPayloadTypeAccepted(uint16_t type) { m_payloadType = type; }
    // The folder of the temporary files that take received payloads; empty
    // (the default) for the system's temporary folder.
    void SetPayloadFolder(const std::string& folder) { m_payloadFolder = folder; }

    // What the sub-messages of one received message may amount to, counting
    // every level: at most count messages of at most bytes frame bytes in
    // all (unbounded by default). A message beyond either is refused whole
    // with the format error "Too many sub-messages." and
    // ExceededSubMessageBudget tells so until the next receive (the rest of
    // its sub-messages is left in the stream).
    void SetSubMessageBudget(uint32_t count, uint64_t bytes) {
        m_subBudgetCount = count;
        m_subBudgetBytes = bytes;
    }
    bool ExceededSubMessageBudget() const { return m_subBudgetExceeded; }

    // The longest body a head may announce, at most kMaxBodyLength (the
    // default): a server takes far shorter messages before log-on. A head
    // beyond it is refused as one beyond the cap is, nothing of its body
    // read, and BodyLimitExceeded tells so until the next receive.
    void SetBodyLimit(uint32_t bytes) { m_bodyLimit = bytes < kMaxBodyLength ? bytes : kMaxBodyLength; }
    uint32_t GetBodyLimit() const { return m_bodyLimit; }
    bool BodyLimitExceeded() const { return m_bodyLimitExceeded; }

    // A frame must arrive whole within this many seconds of its first byte
    // (0, the default: no bound beyond the time-out of each wait), and so
    // must each payload chunk from the moment it is awaited, however the
    // bytes trickle in. A receive cut short by it fails with a time-out and
    // ArrivalLimitPassed tells so until the next receive.
    void SetArrivalLimit(int seconds) { m_arrivalLimitSeconds = seconds > 0 ? seconds : 0; }
    int GetArrivalLimit() const { return m_arrivalLimitSeconds; }
    bool ArrivalLimitPassed() const { return m_arrivalExpired; }

    // Answers kept for slow readers. A frame the peer cannot take at once
    // (its send would wait) is kept in memory only while it is at most
    // `frameBytes` and while every such waiting frame of the process keeps
    // at most `totalBytes` in all (TotalHeldBytes); beyond either, what the
    // peer has not taken yet goes to an unlinked file of the payload folder,
    // enciphered as it goes on the wire, the frame's buffers are let go, and
    // the bytes go from the file as the peer reads them: a slow reader waits
    // for its own answer without the sender's memory growing. 0 (the
    // default): every frame goes from memory. Where no file can be made or
    // written (a full disk), the rest goes from memory as before.
    void SetHeldFrameLimit(uint32_t frameBytes, uint64_t totalBytes) {
        m_heldFrameBytes = frameBytes;
        m_heldTotalBytes = totalBytes;
    }
    // The bytes this socket's frames have put into such files so far.
    uint64_t GetSpooledBytes() const { return m_spooledBytes.load(); }
    // What frames of every socket that wait for their peers keep in memory now.
    static uint64_t TotalHeldBytes();

    // Called each time a frame head with wrong magics is met on a receive
    // that re-synchronises, before the stream is searched for the next head
    // (the server logs it). None by default.
    void SetInvalidHeadNotice(std::function<void()> notice) { m_invalidHeadNotice = std::move(notice); }

private:
    bool ReceiveOne(std::unique_ptr<CAXRequest>& out, int timeoutSeconds, bool resync,
                    const AXProgressCallback& progress, int depth);
    // One sub-message, status notices handed to the progress callback.
    void ReceiveSub(std::unique_ptr<CAXRequest>& out, int timeoutSeconds, bool resync,
                    const AXProgressCallback& progress, int depth);
    // One frame's bytes on their way out, kept in a file once the peer
    // falls behind (SetHeldFrameLimit).
    class HeldFrame;
    // discardPending: the bytes that wait unread are dropped before the frame
    // goes (a new exchange begins), not so for a notice in an exchange.
    bool SendOne(CAXRequest* message, const AXProgressCallback& progress, bool discardPending = true);
    // The body of a message image that holds shared bytes by reference: its
    // own bytes and the shared ones in order, the shared ones a piece at a
    // time, under one key stream.
    void SendSplicedBody(CAXReqBuffer& buffer, HeldFrame& out);
    // Waits up to timeoutSeconds for the first byte of a frame in short
    // slices, calling progress (with no message) after each silent one;
    // without a callback it returns at once. The seconds that are left for
    // reading the frame's head (0 once the wait ended in silence).
    int WaitWithTicks(int timeoutSeconds, const AXProgressCallback& progress);
    void SendPayload(CAXRequest* message, CAXFileTransferPayload& payload,
                     const AXProgressCallback& progress);
    // store false: the payload is read past (payloads not accepted).
    void ReceivePayload(CAXRequest* message, CAXFileTransferPayload& payload, int timeoutSeconds,
                        const AXProgressCallback& progress, bool store);
    std::unique_ptr<CAXRequest> CompleteKeyAgreement(std::unique_ptr<CAXRequest> message);
    // Reads past a payload that no file-transfer object takes (the buffer's
    // class has none, or has no class here), so the next frame is found.
    void SkipUnclaimedPayload(CAXReqBuffer& buffer, int timeoutSeconds);
    // Receives and drops size payload bytes and the CRC behind them.
    void DropPayload(uint32_t size, int timeoutSeconds);
    // Milliseconds left until the deadline, 0 once it has passed.
    int WaitMs(int64_t deadline) const;

    // Starts the arrival clock of a frame or chunk (when a limit is set).
    void StartArrivalClock();
    // Counts a received sub-message of length body bytes against the
    // budget; false (and the format error set) when it is beyond it.
    bool ChargeSubMessage(uint32_t length);

    int m_handle = -1;
    int m_connectSeconds = kConnectTimeoutSeconds;
    std::function<bool()> m_connectTick;
    const CAXMessageFactory* m_factory;
    uint32_t m_payloadLimit = kDefaultPayloadLimit;
    bool m_payloadsAccepted = true;
    uint16_t m_payloadType = 0;
    std::string m_payloadFolder;
    std::function<void()> m_invalidHeadNotice;
    uint32_t m_heldFrameBytes = 0;
    uint64_t m_heldTotalBytes = 0;
    std::atomic<uint64_t> m_spooledBytes{0};
    uint32_t m_subBudgetCount = UINT32_MAX;
    uint64_t m_subBudgetBytes = UINT64_MAX;
    uint32_t m_subCount = 0;
    uint64_t m_subBytes = 0;
    bool m_subBudgetExceeded = false;
    uint32_t m_bodyLimit = kMaxBodyLength;
    bool m_bodyLimitExceeded = false;
    int m_arrivalLimitSeconds = 0;
    // Monotonic ms by which the frame or chunk being read must be whole; 0 none.
    int64_t m_arrivalDeadline = 0;
    bool m_arrivalExpired = false;
};

// Deletes the temporary files that a received message and its sub-messages
// took their payloads into (a message's local path is empty or such a file).
// A server calls it once the request was answered: a handler that keeps a
// received file moves it and clears the local path.
void DeleteReceivedFiles(CAXRequest* message);
