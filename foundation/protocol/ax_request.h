// CAXRequest and the common message bases. One thread at a time per message:
// a message belongs to the connection thread that reads or writes it.
#pragma once

// Base classes of every protocol message. A message writes itself into a
// CAXReqBuffer behind the 11-byte header: first the common prefix (the 32-bit
// session id at offset 11), then its own fields through Write; Read takes them
// back in the same order. A request and its response share the type id; the
// response flag tells them apart.
//
// Read convention for every message class: a body that was merely cut short
// reads its missing fields as 0 and empty strings (the request buffer does
// that) and Read still answers true; Read answers false only when the body
// must be refused, i.e. a count of items or bytes exceeds the bytes that
// remain. CreateMessageFromBuffer drops a message whose Read refused.

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/values/ax_req_buffer.h"
#include "foundation/values/ax_string.h"

class CAXFile;

class CAXRequest {
public:
    // Header flags.
    static constexpr uint32_t kFlagResponse = kAXMsgResponse;
    static constexpr uint32_t kFlagPrepared = kAXMsgPrepared;
    static constexpr uint32_t kFlagStatusNotice = kAXMsgStatusNotice;
    static constexpr uint32_t kFlagFilePayload = kAXMsgFilePayload;
    static constexpr uint32_t kFlagSubMessages = kAXMsgSubMessages;
    static constexpr uint32_t kFlagCompressAllowed = kAXMsgCompressionAllowed;
    static constexpr uint32_t kFlagChangesWaiting = kAXMsgNotificationsWaiting;
    static constexpr uint32_t kFlagLookupChanged = kAXMsgLookupChanged;
    static constexpr uint32_t kFlagError = kAXMsgError;

    static constexpr int32_t kNoSession = -1;
    // Offset of the session id, the first field of every body.
    static constexpr uint32_t kBodyOffset = 11;

    CAXRequest();
    CAXRequest(const CAXRequest&) = delete;
    CAXRequest& operator=(const CAXRequest&) = delete;
    // Deletes a pre-built buffer still held and the sub-requests.
    virtual ~CAXRequest();

    // The message text; none for requests.
    virtual CAXString* GetMessageTextPtr();
    // Copies the message text; leaves out alone for requests.
    virtual void GetMessageText(CAXString& out) const;
    // Puts the derived class's fields back to their defaults.
    virtual bool Reset() = 0;
    // Last work before sending (open a file, compute a size).
    virtual bool Prepare() = 0;
    // The derived class's fields, behind the common prefix.
    virtual bool Write(CAXReqBuffer& buffer) = 0;
    virtual bool Read(CAXReqBuffer& buffer) = 0;

    // Clears kFlagPrepared; a message of type 0 fails. Otherwise Prepare, and
    // kFlagPrepared set when it succeeded. The result is Prepare's.
    bool PrepareForSend();
    // The message's byte image: a pre-built buffer when one is held (handed
    // out and forgotten), else a fresh buffer with header, session id and the
    // fields. Never null. With keepSplices (the sending socket) shared bytes
    // may stay references (CAXReqBuffer::GetSplices); otherwise the image is
    // whole.
    std::unique_ptr<CAXReqBuffer> ToBuffer(bool keepSplices = false);
    // Takes sequence, type and flags from the header, reads the session id at
    // offset 11 and then the fields. Returns Read's result (false: refused).
    bool FromBuffer(CAXReqBuffer& buffer);
    // Server side: replaces a held pre-built buffer with a new one built now
    // by ToBuffer (shared bytes kept as references), handed out by the next
    // ToBuffer.
    void PrebuildBuffer();
    bool HasPrebuiltBuffer() const { return m_prebuilt != nullptr; }

    uint32_t GetFlags() const { return m_flags; }
    void SetFlags(uint32_t flags) { m_flags = flags; }
    void AddFlags(uint32_t flags) { m_flags |= flags; }
    void ClearFlags(uint32_t flags) { m_flags &= ~flags; }
    // True when every bit of flags is set.
    bool HasFlags(uint32_t flags) const { return (m_flags & flags) == flags; }
    bool IsResponse() const { return (m_flags & kFlagResponse) != 0; }

    uint32_t GetSequence() const { return m_sequence; }
    void SetSequence(uint32_t sequence) { m_sequence = sequence; }
    uint16_t GetType() const { return m_type; }
    void SetType(uint16_t type) { m_type = type; }
    int32_t GetSessionId() const { return m_sessionId; }
    void SetSessionId(int32_t sessionId) { m_sessionId = sessionId; }

    // Sub-requests (kFlagSubMessages). The count travels on the wire behind
    // the session id when the flag is set; the socket then receives that many
    // sub-requests and adds each here. AddSubRequest sets the count to the
    // list's size, so a receiver takes the count before it adds.
    void AddSubRequest(std::unique_ptr<CAXRequest> request);
    // 1-based; null outside the list.
    CAXRequest* GetSubRequest(int32_t index) const;
    int32_t GetSubRequestCount() const { return m_subCount; }

protected:
    explicit CAXRequest(uint16_t type);

    // Number of sub-messages announced or held (requests and responses).
    int32_t m_subCount = 0;

private:
    uint32_t m_flags = 0;
    uint32_t m_sequence = 0;
    uint16_t m_type = 0;
    int32_t m_sessionId = kNoSession;
    std::unique_ptr<CAXReqBuffer> m_prebuilt;
    std::vector<std::unique_ptr<CAXRequest>> m_subRequests;
};

// The plain response, and the base of every response: the response prefix
// (status byte, the session id once more, message text) comes first in every
// response body.
class CAXRequestResponse : public CAXRequest {
public:
    CAXRequestResponse();
    ~CAXRequestResponse() override;

    CAXString* GetMessageTextPtr() override;
    void GetMessageText(CAXString& out) const override;
    bool Reset() override;
    bool Prepare() override;
    // The response prefix; derived responses call it first. With
    // kFlagSubMessages the sub-response count follows the message text.
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    // Takes the request's sequence number, type id and session id, and
    // kFlagCompressAllowed when the request has it.
    virtual void CopyHeaderFrom(const CAXRequest& request);
    // Response flag set, error flag clear, same type id and sequence number.
    virtual bool IsResponseTo(const CAXRequest& request) const;

    // Stores the status byte; a status other than 0 sets kFlagError, 0 clears it.
    void SetStatus(uint8_t status);
    uint8_t GetStatus() const { return m_status; }
    void SetMessageText(const char* text) { m_messageText.Assign(text); }
    const CAXString& GetText() const { return m_messageText; }

    void AddSubResponse(std::unique_ptr<CAXRequestResponse> response);
    CAXRequestResponse* GetSubResponse(int32_t index) const;  // 1-based
    int32_t GetSubResponseCount() const { return m_subCount; }

protected:
    explicit CAXRequestResponse(uint16_t type);

    uint8_t m_status = 0;
    CAXString m_messageText;

private:
    std::vector<std::unique_ptr<CAXRequestResponse>> m_subResponses;
};

// A response carrying only a status and a text; with kFlagStatusNotice it is
// also the progress notice of long transfers.
class CAXRequestStatusResponse : public CAXRequestResponse {
public:
    CAXRequestStatusResponse();
    explicit CAXRequestStatusResponse(const char* text);
};

// The payload part shared by the two file-carrying bases: the file travels
// behind the frame (kFlagFilePayload). The socket reaches it through
// GetFileTransferPayload.
class CAXFileTransferPayload {
public:
    CAXFileTransferPayload();
    CAXFileTransferPayload(const CAXFileTransferPayload&) = delete;
    CAXFileTransferPayload& operator=(const CAXFileTransferPayload&) = delete;
    // Deletes the file object when owned, and the compressed temporary file
    // (object and file on disk).
    virtual ~CAXFileTransferPayload();

    // The name under which the file travels.
    const CAXString& GetFileName() const { return m_fileName; }
    void SetFileName(const char* name) { m_fileName.Assign(name); }
    // Sending side: the file to send. Receiving side: the temporary file that
    // received the payload.
    const CAXString& GetLocalPath() const { return m_localPath; }
    void SetLocalPath(const char* path) { m_localPath.Assign(path); }
    CAXString& LocalPath() { return m_localPath; }
    // Number of payload bytes that follow the frame.
    uint32_t GetAnnouncedSize() const { return m_announcedSize; }
    void SetAnnouncedSize(uint32_t size) { m_announcedSize = size; }
    uint32_t GetStartOffset() const { return m_startOffset; }
    void SetStartOffset(uint32_t offset) { m_startOffset = offset; }
    // CRC-32 that came behind the payload (receiver only; not in the body).
    uint32_t GetReceivedChecksum() const { return m_receivedChecksum; }
    void SetReceivedChecksum(uint32_t crc) { m_receivedChecksum = crc; }
    bool GetDoNotCompress() const { return m_doNotCompress != 0; }
    void SetDoNotCompress(bool on) { m_doNotCompress = on ? 1 : 0; }
    bool IsCompressed() const { return m_compressed != 0; }
    void SetCompressed(bool on) { m_compressed = on ? 1 : 0; }

    // The file object; owned when owns is set (a previous owned one is deleted).
    void SetFile(CAXFile* file, bool owns);
    CAXFile* GetFile() const { return m_file; }
    bool OwnsFile() const { return m_ownsFile != 0; }
    // A receiver takes the file object over by clearing the owns byte.
    void SetOwnsFile(bool owns) { m_ownsFile = owns ? 1 : 0; }
    // The temporary file holding the compressed payload, or null.
    CAXFile* GetCompressedFile() const { return m_compressedFile.get(); }

    // Compresses the payload into a temporary file when that pays (do-not-
    // compress clear, offset 0, more than 512 bytes, a file object, a file the
    // compression filter accepts, and a result plus its 6 header bytes below
    // the announced size). Runs once; later calls return the first result.
    // The result is the compressed byte.
    bool CompressPayload();

protected:
    void ResetPayload();
    // file name, local path, announced size, start offset, do-not-compress, compressed.
    void WritePayloadFields(CAXReqBuffer& buffer) const;
    void ReadPayloadFields(CAXReqBuffer& buffer);
    // Attaches or makes the file object and settles the announced size;
    // clears kFlagFilePayload in flags when no payload goes.
    void PreparePayload(bool responseForm, uint32_t& flags);

private:
    void DropCompressedFile();

    CAXString m_fileName;
    CAXString m_localPath;
    uint32_t m_announcedSize = 0;
    uint32_t m_startOffset = 0;
    uint32_t m_receivedChecksum = 0;
    uint8_t m_doNotCompress = 0;
    uint8_t m_compressed = 0;
    CAXFile* m_file = nullptr;
    uint8_t m_ownsFile = 0;
    std::unique_ptr<CAXFile> m_compressedFile;
    bool m_compressionDone = false;
};

// Base of requests that carry a file behind their frame (kFlagFilePayload set
// at construction).
class CAXRequestFileTransfer : public CAXRequest, public CAXFileTransferPayload {
public:
    CAXRequestFileTransfer();
    ~CAXRequestFileTransfer() override;

    bool Reset() override;
    bool Prepare() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

protected:
    explicit CAXRequestFileTransfer(uint16_t type);
};

// Base of responses that carry a file behind their frame: the response prefix,
// then the same payload fields (kFlagResponse | kFlagFilePayload at construction).
class CAXRequestFileTransferResponse : public CAXRequestResponse, public CAXFileTransferPayload {
public:
    CAXRequestFileTransferResponse();
    ~CAXRequestFileTransferResponse() override;

    bool Reset() override;
    bool Prepare() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

protected:
    explicit CAXRequestFileTransferResponse(uint16_t type);
};

// The payload part of a file-carrying message, or null for any other message.
CAXFileTransferPayload* GetFileTransferPayload(CAXRequest* message);

// Reads a 32-bit item count for a Read operation and checks it against the
// bytes that remain: true when 0 <= count and count * minItemBytes fits in
// them (or, with allowNone, when the count is -1, "no list"). False means the
// body must be refused; count then holds what was read.
bool AXReadBoundedCount(CAXReqBuffer& buffer, uint32_t minItemBytes, bool allowNone, int32_t& count);
