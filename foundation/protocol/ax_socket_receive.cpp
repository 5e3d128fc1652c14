// The receiving half of the socket's messages: frame heads and
// resynchronisation, bodies, the key agreement's inner response, file
// payloads and sub-messages.
#include "foundation/protocol/ax_socket.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/protocol/ax_connection_messages.h"
#include "foundation/protocol/ax_message_factory.h"
#include "foundation/protocol/ax_request.h"
#include "foundation/protocol/ax_socket_frame.h"
#include "foundation/values/ax_file.h"
#include "foundation/values/ax_lzw.h"
#include "foundation/values/ax_req_buffer.h"
#include "platform/net/ax_net.h"

namespace net = ax::platform::net;
using namespace ax::protocol::frame;

namespace {

constexpr int kHeadTimeoutWhenWaiting = 4;
constexpr int kResyncTimeout = 2;
// A buffer grows by this much, or by as much as has come when that is more,
// beyond the bytes that have come: a head that announces much and sends
// little costs little memory, and a large body takes few reallocations.
constexpr uint32_t kBodyGrowStep = 1024u * 1024u;

}  // namespace

void DeleteReceivedFiles(CAXRequest* message) {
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
            DeleteReceivedFiles(sub);
        }
    } else {
        const int32_t count = message->GetSubRequestCount();
        for (int32_t k = 1; k <= count; ++k) {
            CAXRequest* sub = message->GetSubRequest(k);
            if (!sub) break;
            DeleteReceivedFiles(sub);
        }
    }
}

namespace {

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
        // The disk refused what the cap allowed (a full disk).
        if (written < static_cast<int32_t>(n) && m_refused.empty())
            m_refused = GetErrorText().IsEmpty() ? "short write" : GetErrorText().GetCString();
        return written;
    }
    // Why the disk refused a write within the cap; empty when it never did.
    const std::string& Refused() const { return m_refused; }

private:
    uint64_t m_cap;
    uint64_t m_written = 0;
    std::string m_refused;
};

// What is left of a request whose body was refused: its header alone.
class UnreadableRequest : public CAXRequestHeaderOnly {
public:
    using CAXRequestHeaderOnly::CAXRequestHeaderOnly;
};

}  // namespace

// ------------------------------------------------------------ frame reading

void CAXSocket::StartArrivalClock() {
    m_arrivalDeadline =
        m_arrivalLimitSeconds > 0 ? net::MonotonicMs() + static_cast<int64_t>(m_arrivalLimitSeconds) * 1000 : 0;
}

bool CAXSocket::ReadFrameHeader(uint8_t* head, int timeoutSeconds, bool resync) {
    m_arrivalDeadline = 0;
    for (;;) {
        int t = timeoutSeconds;
        if (t == 0 && BytesAvailable() > 0) t = kHeadTimeoutWhenWaiting;
        if (m_arrivalLimitSeconds > 0 && m_arrivalDeadline == 0) {
            // Silence before a frame is the caller's to bound; from its first
            // byte on, the frame has the arrival limit.
            if (t > 0) {
                // Waiting for a frame is receiving: a wait that ends in silence
                // must not be taken for a failure of the answer sent before it.
                m_activityKind = kActivityReceive;
                const int ready = net::WaitReadable(m_handle, t * 1000);
                if (ready < 0) {
                    SetError(kErrWinSock);
                    return false;
                }
                if (ready == 0) {
                    SetError(kErrTimeout);
                    return false;
                }
            }
            StartArrivalClock();
        }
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
        if (m_invalidHeadNotice) m_invalidHeadNotice();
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
    if (path && *path && !writable) {
        // Nothing is stored; the payload is still read past below.
        std::string text = "The received file could not be created (";
        text += file.GetErrorText().IsEmpty() ? "no reason given" : file.GetErrorText().GetCString();
        text += "). ";
        SetError(kErrFileTransfer, text.c_str());
    }
    uint32_t received = 0;  // bytes taken from the stream
    uint32_t written = 0;
    const bool notify = progress && size > kChunkSize;
    while (received < size) {
        const uint32_t want = size - received < kChunkSize ? size - received : kChunkSize;
        StartArrivalClock();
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
    m_arrivalDeadline = 0;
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
                               const AXProgressCallback& progress, bool store) {
    const bool response = message->IsResponse();
    if (response) {
        Notify(progress, payload.GetFileName().GetCString());
        payload.SetStartOffset(0);
    }
    const uint32_t announced = payload.GetAnnouncedSize();
    if (!store) {
        payload.SetLocalPath("");
        DropPayload(announced, timeoutSeconds);
        return;
    }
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
    const char* folder = m_payloadFolder.empty() ? nullptr : m_payloadFolder.c_str();
    MakeTempFileName(path, folder);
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
    CAXFile packed(path.GetCString());
    CAXString plainPath;
    bool unpacked = false;
    std::string refused;
    if (MakeTempFileName(plainPath, folder)) {
        // The unpacked file is held to the same limit as a payload: a few
        // kilobytes of LZW codes can stand for many megabytes.
        CappedFile plain(plainPath.GetCString(), m_payloadLimit);
        auto decompressor = std::make_unique<CNVDecompressor>();
        unpacked = decompressor->Decompress(packed, plain) == 0;
        refused = plain.Refused();
        plain.Close();
        if (unpacked) {
            payload.SetLocalPath(plainPath.GetCString());
            payload.SetAnnouncedSize(decompressor->GetOutputCount());
            payload.SetReceivedChecksum(decompressor->GetOutputCrc());
        } else {
            plain.Delete();
        }
    }
    packed.Close();
    // A request never reaches its handler with the packed bytes in place of the file.
    if (!unpacked && response) return;
    packed.Delete();
    if (!unpacked) {
        char text[160];
        std::snprintf(text, sizeof text, "The received file could not be unpacked within the limit of %u bytes. ",
                      m_payloadLimit);
        // A disk that took the packed file but not the unpacked one says so,
        // as a payload it could not take does.
        SetError(kErrFileTransfer,
                 refused.empty() ? text
                                 : ("The received file could not be written (" + refused + "). ").c_str());
        payload.SetLocalPath("");
    }
}

int CAXSocket::WaitWithTicks(int timeoutSeconds, const AXProgressCallback& progress) {
    if (!progress || timeoutSeconds <= 0 || BytesAvailable() > 0) return timeoutSeconds;
    const int64_t deadline = net::MonotonicMs() + static_cast<int64_t>(timeoutSeconds) * 1000;
    for (;;) {
        const int64_t left = deadline - net::MonotonicMs();
        if (left <= 0) return 0;
        const int ready = net::WaitReadable(m_handle, left < kWaitTickMs ? static_cast<int>(left) : kWaitTickMs);
        // A ready or broken socket is for the head's read to take and report.
        if (ready != 0) {
            const int64_t rest = (deadline - net::MonotonicMs() + 999) / 1000;
            return rest > 0 ? static_cast<int>(rest) : 1;
        }
        progress(nullptr);
    }
}

bool CAXSocket::ReceiveOne(std::unique_ptr<CAXRequest>& out, int timeoutSeconds, bool resync,
                           const AXProgressCallback& progress, int depth) {
    out.reset();
    uint8_t head[kHeadSize];
    if (!ReadFrameHeader(head, WaitWithTicks(timeoutSeconds, progress), resync)) return false;
    const uint32_t length = GetU32(head + 4);
    const uint32_t checksum = GetU32(head + 8);
    if (length > m_bodyLimit) {
        m_bodyLimitExceeded = true;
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
        const uint32_t grow = std::max(kBodyGrowStep, have);
        const bool last = step <= grow;
        if (!last) step = grow;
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
    m_arrivalDeadline = 0;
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
    if (depth > 0 && !ChargeSubMessage(length)) return false;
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
        if (refused) {
            SetError(kErrFormat);
            if (depth == 0 && (buffer.GetFlags() & CAXRequest::kFlagResponse) == 0)
                out = std::make_unique<UnreadableRequest>(buffer);
        } else {
            if ((buffer.GetFlags() & CAXRequest::kFlagFilePayload) != 0) SkipUnclaimedPayload(buffer, timeoutSeconds);
            // A request of a type nobody reads still deserves its answer.
            // (One with sub-messages cannot be read past them: it stays unanswered.)
            if (depth == 0 && (buffer.GetFlags() & (CAXRequest::kFlagResponse | CAXRequest::kFlagSubMessages)) == 0 &&
                !HasError()) {
                out = std::make_unique<CAXRequestUnknownType>(buffer);
                return true;
            }
        }
        return false;
    }
    if (message->GetType() == kAXTypeConnect && message->IsResponse())
        message = CompleteKeyAgreement(std::move(message));

    if (CAXFileTransferPayload* payload = GetFileTransferPayload(message.get())) {
        if (message->HasFlags(CAXRequest::kFlagFilePayload)) {
            const bool store = m_payloadsAccepted || (depth == 0 && m_payloadType != 0 &&
                                                      !message->IsResponse() && message->GetType() == m_payloadType);
            ReceivePayload(message.get(), *payload, timeoutSeconds, progress, store);
        } else {
            // The peer's local path names a file of the peer, or any file of
            // ours it chose: a receiver's local path is only ever the
            // temporary file that took a payload.
            payload->SetLocalPath("");
        }
    } else if (message->HasFlags(CAXRequest::kFlagFilePayload)) {
        SkipUnclaimedPayload(buffer, timeoutSeconds);
        message->ClearFlags(CAXRequest::kFlagFilePayload);
    }

    if (message->HasFlags(CAXRequest::kFlagSubMessages)) {
        // Without its sub-messages the message is not whole; its announced
        // count must not reach a caller.
        if (HasError()) {
            DeleteReceivedFiles(message.get());
            return false;
        }
        if (depth >= kMaxNesting) {
            SetError(kErrFormat);
            DeleteReceivedFiles(message.get());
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
                    DeleteReceivedFiles(sub.get());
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
            DeleteReceivedFiles(message.get());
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
        DeleteReceivedFiles(out.get());
        out.reset();
    }
}

bool CAXSocket::ChargeSubMessage(uint32_t length) {
    ++m_subCount;
    m_subBytes += static_cast<uint64_t>(kHeadSize) + length + kTailSize;
    if (m_subCount <= m_subBudgetCount && m_subBytes <= m_subBudgetBytes) return true;
    m_subBudgetExceeded = true;
    SetError(kErrFormat, "Too many sub-messages. ");
    return false;
}

bool CAXSocket::ReceiveMessage(std::unique_ptr<CAXRequest>& out, int timeoutSeconds, bool resync,
                               const AXProgressCallback& progress) {
    m_subBudgetExceeded = false;
    m_bodyLimitExceeded = false;
    m_arrivalExpired = false;
    for (;;) {
        m_subCount = 0;
        m_subBytes = 0;
        m_flags &= ~kFlagError;
        m_flags |= kFlagTransfer;
        const bool ok = ReceiveOne(out, timeoutSeconds, resync, progress, 0);
        m_flags &= ~kFlagTransfer;
        if (out && out->HasFlags(CAXRequest::kFlagStatusNotice)) {
            if (progress) progress(out.get());
            DeleteReceivedFiles(out.get());  // a notice is deleted, and nobody takes its file
            out.reset();
            continue;
        }
        return ok && out != nullptr;
    }
}

bool CAXSocket::ReceiveNext(std::unique_ptr<CAXRequest>& out, int timeoutSeconds) {
    m_subBudgetExceeded = false;
    m_bodyLimitExceeded = false;
    m_arrivalExpired = false;
    m_subCount = 0;
    m_subBytes = 0;
    m_flags &= ~kFlagError;
    m_flags |= kFlagTransfer;
    const bool ok = ReceiveOne(out, timeoutSeconds, false, {}, 0);
    m_flags &= ~kFlagTransfer;
    return ok && out != nullptr;
}
