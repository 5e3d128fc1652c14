/*
 * Turns messages into byte images and back, and settles the files that some of them carry. A
 * sender calls PrepareForSend and then ToBuffer, which writes the header and session id and lets
 * the class's Write add its fields; a receiver calls FromBuffer, whose Read must take the fields
 * in the same order. Responses put a common prefix before their own fields. For file messages,
 * Prepare attaches the file and its size, and CompressPayload may then change the size and the
 * compressed mark, so it has to run before the image is built.
 */
#include "foundation/protocol/ax_request.h"

#include "foundation/values/ax_file.h"
#include "foundation/values/ax_lzw.h"
#include "foundation/values/ax_req_buffer.h"

namespace {

// Payloads this small never pay for the compression header and the work.
constexpr uint32_t kMinCompressSize = 512;
// Counted on top of the compressor's output wherever a compressed size is judged or announced.
constexpr uint32_t kCompressHeaderBytes = 6;

}  // namespace

// ---------------------------------------------------------------- CAXRequest

CAXRequest::CAXRequest() = default;

CAXRequest::CAXRequest(uint16_t type) : m_type(type) {}

CAXRequest::~CAXRequest() = default;

CAXString* CAXRequest::GetMessageTextPtr() {
    return nullptr;
}

void CAXRequest::GetMessageText(CAXString& out) const {}

bool CAXRequest::PrepareForSend() {
    // Cleared first so that a failed attempt does not keep the mark of an earlier successful one.
    ClearFlags(kFlagPrepared);
    if (m_type == 0) return false;
    const bool prepared = Prepare();
    if (prepared) AddFlags(kFlagPrepared);
    return prepared;
}

std::unique_ptr<CAXReqBuffer> CAXRequest::ToBuffer(bool keepSplices) {
    // Moving the pointer out empties m_prebuilt, so the image is used once and the next call
    // builds a fresh one. Fields changed after PrebuildBuffer do not show in the held image.
    std::unique_ptr<CAXReqBuffer> buffer = std::move(m_prebuilt);
    if (buffer) {
        // A held image was built with shared bytes kept as references, so a caller that wants it
        // whole needs them copied in now.
        if (!keepSplices) buffer->Flatten();
        return buffer;
    }
    buffer = std::make_unique<CAXReqBuffer>();
    buffer->Reset();
    // References are allowed only while this message's fields are written; the switch goes off
    // again before the buffer is handed out.
    buffer->KeepSplices(keepSplices);
    buffer->SetSequence(m_sequence);
    buffer->SetType(m_type);
    buffer->SetFlags(m_flags);
    buffer->WriteInt(m_sessionId);
    // A response writes its sub-message count in its prefix, behind the text.
    if (!IsResponse() && (m_flags & kFlagSubMessages) != 0) buffer->WriteInt(m_subCount);
    Write(*buffer);
    buffer->KeepSplices(false);
    return buffer;
}

bool CAXRequest::FromBuffer(CAXReqBuffer& buffer) {
    m_sequence = buffer.GetSequence();
    m_type = buffer.GetType();
    // Must be taken before the body is read: the response and sub-message bits decide whether a
    // count stands behind the session id.
    m_flags = buffer.GetFlags();
    buffer.SetPosition(kBodyOffset);
    m_sessionId = kNoSession;
    buffer.ReadInt(m_sessionId);
    if (!IsResponse() && (m_flags & kFlagSubMessages) != 0) {
        // The sub-requests follow as frames of their own, so the body can
        // bound nothing but the sign here.
        if (!AXReadBoundedCount(buffer, 0, false, m_subCount)) return false;
    }
    return Read(buffer);
}

void CAXRequest::PrebuildBuffer() {
    // Without this, ToBuffer would hand back the old held image instead of building a new one.
    m_prebuilt.reset();
    m_prebuilt = ToBuffer(true);
}

void CAXRequest::AddSubRequest(std::unique_ptr<CAXRequest> request) {
    if (!request) return;
    m_subRequests.push_back(std::move(request));
    // Replaces an announced count by the number held. After a header that announced 3, the first
    // added request makes the count 1. Adding does not set kFlagSubMessages, without which the
    // count is not written.
    m_subCount = static_cast<int32_t>(m_subRequests.size());
}

CAXRequest* CAXRequest::GetSubRequest(int32_t index) const {
    // Index 1 is the first element; 0, negative numbers and size + 1 give null. The bound is the
    // list, not m_subCount, which may already announce more than has arrived.
    if (index < 1 || static_cast<size_t>(index) > m_subRequests.size()) return nullptr;
    return m_subRequests[static_cast<size_t>(index) - 1].get();
}

// ---------------------------------------------------------------- CAXRequestResponse

CAXRequestResponse::CAXRequestResponse() {
    SetFlags(kFlagResponse);
}

CAXRequestResponse::CAXRequestResponse(uint16_t type) : CAXRequest(type) {
    SetFlags(kFlagResponse);
}

CAXRequestResponse::~CAXRequestResponse() = default;

CAXString* CAXRequestResponse::GetMessageTextPtr() {
    return &m_messageText;
}

void CAXRequestResponse::GetMessageText(CAXString& out) const {
    out.AssignString(m_messageText);
}

bool CAXRequestResponse::Reset() {
    return true;
}

bool CAXRequestResponse::Prepare() {
    return true;
}

bool CAXRequestResponse::Write(CAXReqBuffer& buffer) {
    buffer.WriteByte(m_status);
    buffer.WriteInt(GetSessionId());
    buffer.WriteString(m_messageText);
    // The base writes this count behind the session id for requests only, so a response carries it
    // once, here.
    if ((GetFlags() & kFlagSubMessages) != 0) buffer.WriteInt(m_subCount);
    return true;
}

bool CAXRequestResponse::Read(CAXReqBuffer& buffer) {
    m_status = 0;
    buffer.ReadByte(m_status);
    int32_t sessionId = 0;
    buffer.ReadInt(sessionId);
    // Overrides the session id that FromBuffer took from offset 11. A body cut off behind that
    // first id therefore ends up with session id 0.
    SetSessionId(sessionId);
    buffer.ReadString(m_messageText);
    // With 0 bytes per item only a negative count is refused, because the sub-responses are not
    // part of this body.
    if ((GetFlags() & kFlagSubMessages) != 0) return AXReadBoundedCount(buffer, 0, false, m_subCount);
    return true;
}

void CAXRequestResponse::CopyHeaderFrom(const CAXRequest& request) {
    SetSequence(request.GetSequence());
    SetType(request.GetType());
    SetSessionId(request.GetSessionId());
    // No other flag of the request is carried over; the response keeps those of its own, such as
    // kFlagResponse.
    if ((request.GetFlags() & kFlagCompressAllowed) != 0) AddFlags(kFlagCompressAllowed);
}

bool CAXRequestResponse::IsResponseTo(const CAXRequest& request) const {
    // A response with the error flag never matches, even with the right type and sequence, so a
    // false result does not by itself mean that the answer belongs to another request.
    return (GetFlags() & kFlagResponse) != 0 && (GetFlags() & kFlagError) == 0 &&
           GetType() == request.GetType() && GetSequence() == request.GetSequence();
}

// Keeps the status byte and the header flag in step on the sending side. Read stores the byte
// directly and relies on the flag that came with the header.
void CAXRequestResponse::SetStatus(uint8_t status) {
    m_status = status;
    if (status != 0)
        AddFlags(kFlagError);
    else
        ClearFlags(kFlagError);
}

void CAXRequestResponse::AddSubResponse(std::unique_ptr<CAXRequestResponse> response) {
    if (!response) return;
    m_subResponses.push_back(std::move(response));
    // Shares m_subCount with the sub-requests of the base class, although the two lists are
    // separate.
    m_subCount = static_cast<int32_t>(m_subResponses.size());
}

CAXRequestResponse* CAXRequestResponse::GetSubResponse(int32_t index) const {
    if (index < 1 || static_cast<size_t>(index) > m_subResponses.size()) return nullptr;
    return m_subResponses[static_cast<size_t>(index) - 1].get();
}

// ---------------------------------------------------------------- CAXRequestStatusResponse

CAXRequestStatusResponse::CAXRequestStatusResponse() {
    SetFlags(kFlagResponse | kFlagStatusNotice);
}

// Delegates to the default constructor, so the notice flag is set here as well.
CAXRequestStatusResponse::CAXRequestStatusResponse(const char* text) : CAXRequestStatusResponse() {
    m_messageText.Assign(text);
}

// ---------------------------------------------------------------- CAXFileTransferPayload

CAXFileTransferPayload::CAXFileTransferPayload() = default;

// Defined here because the header only declares CAXFile, and deleting both file objects needs the
// complete class.
CAXFileTransferPayload::~CAXFileTransferPayload() {
    SetFile(nullptr, false);
    DropCompressedFile();
}

void CAXFileTransferPayload::SetFile(CAXFile* file, bool owns) {
    // Handing in the file already held must not delete it; such a call changes only the ownership.
    if (m_file != nullptr && m_ownsFile != 0 && m_file != file) delete m_file;
    m_file = file;
    m_ownsFile = (file != nullptr && owns) ? 1 : 0;
}

void CAXFileTransferPayload::DropCompressedFile() {
    if (m_compressedFile) {
        // Removes the file on disk; releasing the object comes after it, as the object is needed
        // for that.
        m_compressedFile->Delete();
        m_compressedFile.reset();
    }
}

// Also forgets the compression result, so CompressPayload decides anew for the next file. File
// name and local path stay as they are.
void CAXFileTransferPayload::ResetPayload() {
    m_announcedSize = 0;
    m_startOffset = 0;
    m_receivedChecksum = 0;
    m_doNotCompress = 0;
    m_compressed = 0;
    m_compressionDone = false;
    SetFile(nullptr, false);
    DropCompressedFile();
}

void CAXFileTransferPayload::WritePayloadFields(CAXReqBuffer& buffer) const {
    buffer.WriteString(m_fileName);
    buffer.WriteString(m_localPath);
    buffer.WriteInt(static_cast<int32_t>(m_announcedSize));
    buffer.WriteInt(static_cast<int32_t>(m_startOffset));
    buffer.WriteByte(m_doNotCompress);
    buffer.WriteByte(m_compressed);
}

void CAXFileTransferPayload::ReadPayloadFields(CAXReqBuffer& buffer) {
    buffer.ReadString(m_fileName);
    buffer.ReadString(m_localPath);
    buffer.ReadInt(m_announcedSize);
    buffer.ReadInt(m_startOffset);
    buffer.ReadByte(m_doNotCompress);
    buffer.ReadByte(m_compressed);
}

// Works on a copy of the message's flags, since this class is no CAXRequest; each Prepare stores
// the copy back. responseForm selects how a size that is still 0 is filled in.
void CAXFileTransferPayload::PreparePayload(bool responseForm, uint32_t& flags) {
    if (m_file != nullptr) {
        CAXString path;
        // A file object given by the caller decides the path and overrides any local path set
        // before.
        m_file->GetPath(path);
        m_localPath.AssignString(path);
    } else {
        SetFile(new CAXFile(m_localPath.IsEmpty() ? nullptr : m_localPath.GetCString()), true);
    }

    const bool havePath = !m_localPath.IsEmpty();
    // A response with neither size nor offset takes the whole file's length and returns before the
    // existence check below, so its payload flag stays set.
    if (responseForm && m_announcedSize == 0 && m_startOffset == 0 && havePath) {
        m_announcedSize = static_cast<uint32_t>(m_file->GetLength());
        return;
    }
    if (havePath && m_file->Exists()) {
        // A size or offset set by the caller stays: a request set to 1000 bytes from offset 4096
        // announces exactly these, whatever the file's length.
        if (!responseForm && m_announcedSize == 0 && m_startOffset == 0)
            m_announcedSize = static_cast<uint32_t>(m_file->GetLength());
        return;
    }
    // There is no path or no file, so no payload may be announced; otherwise the receiver would
    // expect bytes that do not come.
    flags &= ~CAXRequest::kFlagFilePayload;
    m_announcedSize = 0;
}

bool CAXFileTransferPayload::CompressPayload() {
    if (m_compressionDone) return m_compressed != 0;
    // Set before the checks, so a refusal is remembered too. A size or file changed later is not
    // looked at again until ResetPayload.
    m_compressionDone = true;
    m_compressed = 0;

    // Exactly 512 bytes go uncompressed, 513 may be compressed. A transfer from an offset sends
    // the file's own bytes, to which the offset refers.
    if (m_doNotCompress != 0 || m_startOffset != 0 || m_announcedSize <= kMinCompressSize ||
        m_file == nullptr)
        return false;
    // The compressor reads the whole file: an announced size that covers only
    // part of it must go as it is.
    if (m_file->GetLength() != static_cast<int64_t>(m_announcedSize)) return false;
    if (!ShouldCompressFile(*m_file)) return false;

    auto temp = std::make_unique<CAXFile>();
    if (!temp->CreateTempFile(nullptr)) {
        temp->Delete();
        return false;
    }
    CNVCompressor compressor;
    // Allows three quarters of the size, so that compression must save about a quarter: for 10000
    // bytes the limit is 7500.
    compressor.SetOutputLimit(m_announcedSize - m_announcedSize / 4);
    const int result = compressor.Compress(*m_file, *temp);
    const uint32_t packed = compressor.GetOutputCount();
    if (result == 0 && packed + kCompressHeaderBytes < m_announcedSize) {
        // From here on the announced size is that of the compressed payload: 10000 bytes packed to
        // 7000 are announced as 7006.
        m_announcedSize = packed + kCompressHeaderBytes;
        m_compressed = 1;
        // Keeps the temporary file alive for sending; it goes with ResetPayload or the destructor.
        m_compressedFile = std::move(temp);
        return true;
    }
    temp->Close();
    temp->Delete();
    return false;
}

// ---------------------------------------------------------------- CAXRequestFileTransfer

CAXRequestFileTransfer::CAXRequestFileTransfer() {
    AddFlags(kFlagFilePayload);
}

CAXRequestFileTransfer::CAXRequestFileTransfer(uint16_t type) : CAXRequest(type) {
    AddFlags(kFlagFilePayload);
}

CAXRequestFileTransfer::~CAXRequestFileTransfer() = default;

bool CAXRequestFileTransfer::Reset() {
    ResetPayload();
    return true;
}

bool CAXRequestFileTransfer::Prepare() {
    uint32_t flags = GetFlags();
    PreparePayload(false, flags);
    // Needed for a cleared payload flag to reach the header.
    SetFlags(flags);
    return true;
}

bool CAXRequestFileTransfer::Write(CAXReqBuffer& buffer) {
    WritePayloadFields(buffer);
    return true;
}

bool CAXRequestFileTransfer::Read(CAXReqBuffer& buffer) {
    ReadPayloadFields(buffer);
    return true;
}

// ---------------------------------------------------------------- CAXRequestFileTransferResponse

CAXRequestFileTransferResponse::CAXRequestFileTransferResponse() {
    // Added, not set, to keep the response flag that the base constructor has already put in.
    AddFlags(kFlagFilePayload);
}

CAXRequestFileTransferResponse::CAXRequestFileTransferResponse(uint16_t type) : CAXRequestResponse(type) {
    AddFlags(kFlagFilePayload);
}

CAXRequestFileTransferResponse::~CAXRequestFileTransferResponse() = default;

bool CAXRequestFileTransferResponse::Reset() {
    ResetPayload();
    return true;
}

bool CAXRequestFileTransferResponse::Prepare() {
    uint32_t flags = GetFlags();
    PreparePayload(true, flags);
    SetFlags(flags);
    return true;
}

bool CAXRequestFileTransferResponse::Write(CAXReqBuffer& buffer) {
    CAXRequestResponse::Write(buffer);
    WritePayloadFields(buffer);
    return true;
}

bool CAXRequestFileTransferResponse::Read(CAXReqBuffer& buffer) {
    // A refused prefix ends the reading, since the payload fields behind it can no longer be
    // located.
    if (!CAXRequestResponse::Read(buffer)) return false;
    ReadPayloadFields(buffer);
    return true;
}

// ---------------------------------------------------------------- helpers

CAXFileTransferPayload* GetFileTransferPayload(CAXRequest* message) {
    // The message and payload bases are unrelated, so only a dynamic cast gets from one to the
    // other; a null message gives null.
    return dynamic_cast<CAXFileTransferPayload*>(message);
}

bool AXReadBoundedCount(CAXReqBuffer& buffer, uint32_t minItemBytes, bool allowNone, int32_t& count) {
    count = 0;
    buffer.ReadInt(count);
    // Passes with count still -1, so a caller that allows this must test for it before using the
    // count as a size.
    if (count == -1 && allowNone) return true;
    // With 12 bytes per item and 12 bytes left, a count of 1 passes and 1000 is refused. A count
    // missing from a cut-off body reads as 0 and passes.
    return buffer.CountFits(count, minItemBytes);
}
