// The sending half of the socket's messages: the frame around a message
// buffer, the wrapped Connect response, file payloads and sub-messages.
#include "foundation/protocol/ax_socket.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "foundation/protocol/ax_connection_messages.h"
#include "foundation/protocol/ax_request.h"
#include "foundation/protocol/ax_socket_frame.h"
#include "foundation/values/ax_block_pool.h"
#include "foundation/values/ax_file.h"
#include "foundation/values/ax_req_buffer.h"
#include "platform/net/ax_net.h"

using namespace ax::protocol::frame;

// ------------------------------------------------------------ held frames

namespace {

// What waiting frames of every socket keep in memory (SetHeldFrameLimit).
std::atomic<uint64_t> g_heldBytes{0};

// An unlinked file of the folder (empty: the system's temporary folder) for
// reading and writing; -1 when none can be made.
int OpenSpoolFile(const std::string& folder) {
    const char* at = folder.empty() ? nullptr : folder.c_str();
    if (at == nullptr) {
        at = std::getenv("TMPDIR");
        if (at == nullptr || *at == '\0') at = "/tmp";
    }
    int fd = ::open(at, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    // A file system without unnamed files: a named one, gone from its folder at once.
    CAXString path;
    if (!MakeTempFileName(path, at)) return -1;
    fd = ::open(path.GetCString(), O_RDWR | O_CLOEXEC);
    ::unlink(path.GetCString());
    return fd;
}

}  // namespace

uint64_t CAXSocket::TotalHeldBytes() {
    return g_heldBytes.load();
}

class CAXSocket::HeldFrame {
public:
    // frameBytes: the frame's bytes in all (head, body and tail).
    HeldFrame(CAXSocket& socket, uint64_t frameBytes) : m_socket(socket), m_left(frameBytes) {}
    ~HeldFrame() {
        if (m_fd >= 0) ::close(m_fd);
        g_heldBytes.fetch_sub(m_held);
    }
    HeldFrame(const HeldFrame&) = delete;
    HeldFrame& operator=(const HeldFrame&) = delete;

    // The frame's next bytes, as they go on the wire.
    void Put(const uint8_t* bytes, uint32_t n, int flags) {
        if (n == 0 || m_socket.HasError()) return;
        m_left -= std::min<uint64_t>(m_left, n);
        if (m_mode == Mode::kFile) {
            const uint32_t kept = Append(bytes, n);
            if (kept == n) return;
            // No room for the rest: what the file holds goes, then the rest from memory.
            SendFile();
            bytes += kept;
            n -= kept;
        }
        if (m_mode == Mode::kMemory) {
            m_socket.SendBytes(bytes, static_cast<int>(n), flags);
            return;
        }
        // What the peer takes without waiting goes at once.
        m_socket.Touch(kActivitySend);
        long rc = ax::platform::net::Send(m_socket.m_handle, bytes, n, flags);
        if (rc < 0) {
            if (ax::platform::net::LastError() != ax::platform::net::WSAEWOULDBLOCK) {
                m_socket.SetError(kErrWinSock);
                return;
            }
            rc = 0;
        }
        const auto sent = static_cast<uint32_t>(rc);
        if (sent == n) return;
        // The peer falls behind: the rest of the frame waits for it.
        const uint64_t waiting = m_left + (n - sent);
        const bool over = m_socket.m_heldFrameBytes != 0 &&
                          (waiting > m_socket.m_heldFrameBytes ||
                           g_heldBytes.load() + waiting > m_socket.m_heldTotalBytes);
        uint32_t from = sent;
        if (over && (m_fd = OpenSpoolFile(m_socket.m_payloadFolder)) >= 0) {
            m_mode = Mode::kFile;
            from += Append(bytes + sent, n - sent);
            if (from == n) return;
            SendFile();
        } else {
            m_mode = Mode::kMemory;
            m_held = waiting;
            g_heldBytes.fetch_add(m_held);
        }
        m_socket.SendBytes(bytes + from, static_cast<int>(n - from), flags);
    }

    // Whether the rest waits in the file (the caller's buffers may go).
    bool InFile() const { return m_mode == Mode::kFile; }

    // Sends what the file holds; the frame's last bytes end the send.
    void Finish() {
        if (m_mode == Mode::kFile) SendFile();
    }

private:
    enum class Mode { kTrying, kFile, kMemory };

    // Writes the bytes behind the file's end; how many it took (all but on a
    // failed write, a full disk say).
    uint32_t Append(const uint8_t* bytes, uint32_t n) {
        uint32_t done = 0;
        while (done < n) {
            const ssize_t w = ::write(m_fd, bytes + done, n - done);
            if (w <= 0) break;
            done += static_cast<uint32_t>(w);
        }
        m_inFile += done;
        m_socket.m_spooledBytes += done;
        return done;
    }

    // Sends the file's bytes from its start; what follows goes from memory.
    void SendFile() {
        constexpr uint32_t kPiece = 256u << 10;
        struct GiveBack {
            void operator()(uint8_t* block) const { ax::BlockPool::Give(block); }
        };
        std::unique_ptr<uint8_t, GiveBack> piece(static_cast<uint8_t*>(ax::BlockPool::Take(kPiece)));
        uint64_t at = 0;
        while (at < m_inFile && !m_socket.HasError()) {
            const auto want = static_cast<size_t>(std::min<uint64_t>(m_inFile - at, kPiece));
            const ssize_t got = ::pread(m_fd, piece.get(), want, static_cast<off_t>(at));
            if (got <= 0) {
                // The frame cannot be completed: the connection ends with it.
                m_socket.SetError(kErrFileTransfer);
                break;
            }
            at += static_cast<uint64_t>(got);
            const int more = at < m_inFile || m_left > 0 ? ax::platform::net::MoreFlag() : 0;
            m_socket.SendBytes(piece.get(), static_cast<int>(got), more);
        }
        ::close(m_fd);
        m_fd = -1;
        m_inFile = 0;
        m_mode = Mode::kMemory;
    }

    CAXSocket& m_socket;
    uint64_t m_left;
    Mode m_mode = Mode::kTrying;
    int m_fd = -1;
    uint64_t m_inFile = 0;
    uint64_t m_held = 0;
};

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

bool CAXSocket::SendOne(CAXRequest* message, const AXProgressCallback& progress, bool discardPending) {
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
    std::unique_ptr<CAXReqBuffer> buffer = toSend->ToBuffer(true);
    const bool spliced = !buffer->GetSplices().empty();
    const uint32_t length = static_cast<uint32_t>(buffer->GetSplicedLength());
    const uint32_t checksum = buffer->GetSplicedChecksum();
    // A spliced image is enciphered piece by piece as it goes.
    if (IsEnciphering() && !spliced)
        m_crypt->Apply(*buffer, 0);
    else if (wrapper)
        m_flags |= kFlagEncipher;  // everything behind this frame is enciphered

    if (discardPending) DiscardPending();
    uint8_t head[kHeadSize];
    std::memcpy(head, kHeadMagic1, 4);
    PutU32(head + 4, length);
    PutU32(head + 8, checksum);
    std::memcpy(head + 12, kHeadMagic2, 4);
    uint8_t tail[kTailSize];
    std::memcpy(tail, kTailMagic1, 4);
    PutU32(tail + 4, checksum);
    std::memcpy(tail + 8, kTailMagic2, 4);
    if (spliced) {
        HeldFrame out(*this, uint64_t{kHeadSize} + length + kTailSize);
        out.Put(head, kHeadSize, ax::platform::net::MoreFlag());
        SendSplicedBody(*buffer, out);
        buffer.reset();
        out.Put(tail, kTailSize, 0);
        out.Finish();
    } else if (length <= kChunkSize) {
        // Head, body and tail leave in one call.
        std::vector<uint8_t> frame(kHeadSize + length + kTailSize);
        std::memcpy(frame.data(), head, kHeadSize);
        if (length) std::memcpy(frame.data() + kHeadSize, buffer->GetData(), length);
        std::memcpy(frame.data() + kHeadSize + length, tail, kTailSize);
        buffer.reset();
        if (!HasError()) SendBytes(frame.data(), static_cast<int>(frame.size()), 0);
    } else {
        // A large body is not copied into a frame of its own: head and body
        // go flagged as followed by more, so the kernel packs them with the tail as it
        // would one call.
        // Its bytes go as the peer takes them; a peer that falls behind
        // waits for the rest from a file (SetHeldFrameLimit).
        const int more = ax::platform::net::MoreFlag();
        HeldFrame out(*this, uint64_t{kHeadSize} + length + kTailSize);
        out.Put(head, kHeadSize, more);
        out.Put(buffer->GetData(), length, more);
        buffer.reset();
        out.Put(tail, kTailSize, 0);
        out.Finish();
    }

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

void CAXSocket::SendSplicedBody(CAXReqBuffer& buffer, HeldFrame& out) {
    // Pieces of a few hundred kilobytes: few calls, and little memory per sender.
    constexpr uint32_t kPiece = 256u << 10;
    const int more = ax::platform::net::MoreFlag();
    const bool cipher = IsEnciphering();
    if (cipher) m_crypt->InitKeyStream();
    uint8_t* own = buffer.GetData();
    uint32_t from = 0;
    auto sendOwn = [&](uint32_t to) {
        if (to > from && !HasError()) {
            if (cipher) m_crypt->XorKeyStream(own + from, to - from);
            out.Put(own + from, to - from, more);
        }
        from = to;
    };
    // Every byte of a piece is copied in before it is used: not zeroed first.
    // Its block is one of those that answers reuse.
    struct GiveBack {
        void operator()(uint8_t* block) const { ax::BlockPool::Give(block); }
    };
    std::unique_ptr<uint8_t, GiveBack> piece;
    uint32_t pieceSize = 0;
    for (const CAXReqBuffer::Splice& splice : buffer.GetSplices()) {
        sendOwn(splice.at);
        const uint32_t size = splice.bytes->Size();
        if (pieceSize < std::min(size, kPiece)) {
            pieceSize = std::min(size, kPiece);
            piece.reset(static_cast<uint8_t*>(ax::BlockPool::Take(pieceSize)));
        }
        for (uint32_t at = 0; at < size && !HasError();) {
            const uint32_t n = std::min(size - at, kPiece);
            splice.bytes->CopyOut(at, piece.get(), n);
            if (cipher) m_crypt->XorKeyStream(piece.get(), n);
            out.Put(piece.get(), n, more);
            at += n;
        }
    }
    sendOwn(static_cast<uint32_t>(buffer.GetLength()));
}

bool CAXSocket::SendMessage(CAXRequest* message, const AXProgressCallback& progress) {
    m_flags &= ~kFlagError;
    if (!message) return false;
    m_flags |= kFlagTransfer;
    SendOne(message, progress);
    m_flags &= ~kFlagTransfer;
    return !HasError();
}

bool CAXSocket::SendNotice(CAXRequest* notice) {
    if (!notice) return false;
    // A client asks from inside its receive, whose transfer (and any error
    // it met) goes on as it was.
    const bool receiving = (m_flags & kFlagTransfer) != 0;
    if (receiving && HasError()) return false;
    m_flags &= ~kFlagError;
    m_flags |= kFlagTransfer;
    SendOne(notice, {}, false);
    if (!receiving) m_flags &= ~kFlagTransfer;
    return !HasError();
}
