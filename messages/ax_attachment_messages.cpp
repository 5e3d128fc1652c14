/*
 * Registers the attachment and archived-file messages and gives the field layouts of those that
 * add fields of their own. Write and Read of a class must name the same fields in the same order,
 * because Read finds a field by its place alone. Messages built on a file transfer or a response
 * let the base class handle its part first and put their own fields behind it. The download
 * requests have no code here beyond their registration: they reuse the fields of the removal
 * requests under another type number.
 */
#include "messages/ax_attachment_messages.h"

#include "foundation/protocol/ax_message_factory.h"

using namespace axmsg;

// Ties each type number to the functions that create its request and its response. Types 50, 51,
// 246 and 247 pass nullptr because this family defines no response class for them.
bool RegisterAttachmentMessages() {
    RegisterMessageClasses(kAXTypeAddAttachment, AXCreateRequest<CAXRequestAddAttachment>, nullptr);
    RegisterMessageClasses(kAXTypeRemoveAttachment, AXCreateRequest<CAXRequestRemoveAttachment>, nullptr);
    RegisterMessageClasses(kAXTypeDownloadAttachment, AXCreateRequest<CAXRequestDownloadAttachment>,
                           AXCreateResponse<CAXRequestDownloadAttachmentResp>);
    RegisterMessageClasses(kAXTypeArchiveFile, AXCreateRequest<CAXRequestArchiveFile>,
                           AXCreateResponse<CAXRequestArchiveFileResp>);
    RegisterMessageClasses(kAXTypeRetrieveArchivedFile, AXCreateRequest<CAXRequestRetrieveArchivedFile>,
                           AXCreateResponse<CAXRequestRetrieveArchivedFileResp>);
    RegisterMessageClasses(kAXTypeAddEventAttachment, AXCreateRequest<CAXRequestAddEventAttachment>, nullptr);
    RegisterMessageClasses(kAXTypeRemoveEventAttachment, AXCreateRequest<CAXRequestRemoveEventAttachment>,
                           nullptr);
    RegisterMessageClasses(kAXTypeDownloadEventAttachment, AXCreateRequest<CAXRequestDownloadEventAttachment>,
                           AXCreateResponse<CAXRequestDownloadEventAttachmentResp>);
    return true;
}

// ------------------------------------------------------------------ 50

CAXRequestAddAttachment::CAXRequestAddAttachment() : CAXRequestFileTransfer(kAXTypeAddAttachment) {}
bool CAXRequestAddAttachment::Reset() {
    // Only the two numbers are cleared here; the file-transfer part is left to the base class,
    // whose result is returned.
    m_defectId = m_reportedBy = 0;
    return CAXRequestFileTransfer::Reset();
}
bool CAXRequestAddAttachment::Write(CAXReqBuffer& buffer) {
    CAXRequestFileTransfer::Write(buffer);
    buffer.WriteInt(m_defectId).WriteInt(m_reportedBy);
    return true;
}
bool CAXRequestAddAttachment::Read(CAXReqBuffer& buffer) {
    // The two numbers lie behind the base part, so when that part cannot be read their place is
    // unknown and they keep their values.
    if (!CAXRequestFileTransfer::Read(buffer)) return false;
    buffer.ReadInt(m_defectId);
    buffer.ReadInt(m_reportedBy);
    return true;
}

// ------------------------------------------------------------------ 51, 52

CAXRequestRemoveAttachment::CAXRequestRemoveAttachment()
    : CAXRequestRemoveAttachment(kAXTypeRemoveAttachment) {}
// Takes the type from the caller so that CAXRequestDownloadAttachment can send the same three
// numbers as type 52; the public constructor passes 51.
CAXRequestRemoveAttachment::CAXRequestRemoveAttachment(uint16_t type) : CAXRequestWithFields(type) {}
bool CAXRequestRemoveAttachment::Reset() {
    // Positions count from 1, so a position of 0 names no attachment.
    m_defectId = m_reportedBy = m_position = 0;
    return true;
}
bool CAXRequestRemoveAttachment::Write(CAXReqBuffer& buffer) {
    // Three 32-bit numbers: attachment 1 of reported-by record 2 in defect 5 goes out as 5, 2, 1.
    buffer.WriteInt(m_defectId).WriteInt(m_reportedBy).WriteInt(m_position);
    return true;
}
bool CAXRequestRemoveAttachment::Read(CAXReqBuffer& buffer) {
    buffer.ReadInt(m_defectId);
    buffer.ReadInt(m_reportedBy);
    buffer.ReadInt(m_position);
    return true;
}

// ------------------------------------------------------------------ 53, 54

CAXRequestArchiveFileResp::CAXRequestArchiveFileResp() : CAXRequestResponse(kAXTypeArchiveFile) {}
bool CAXRequestArchiveFileResp::Reset() {
    m_archiveName.Empty();
    return CAXRequestResponse::Reset();
}
bool CAXRequestArchiveFileResp::Write(CAXReqBuffer& buffer) {
    CAXRequestResponse::Write(buffer);
    buffer.WriteString(m_archiveName);
    return true;
}
bool CAXRequestArchiveFileResp::Read(CAXReqBuffer& buffer) {
    // The response prefix comes before the name, so a prefix that cannot be read ends the read
    // with m_archiveName unchanged.
    if (!CAXRequestResponse::Read(buffer)) return false;
    buffer.ReadString(m_archiveName);
    return true;
}

CAXRequestRetrieveArchivedFile::CAXRequestRetrieveArchivedFile()
    : CAXRequestWithFields(kAXTypeRetrieveArchivedFile) {}
bool CAXRequestRetrieveArchivedFile::Reset() {
    m_archiveName.Empty();
    return true;
}
bool CAXRequestRetrieveArchivedFile::Write(CAXReqBuffer& buffer) {
    buffer.WriteString(m_archiveName);
    return true;
}
bool CAXRequestRetrieveArchivedFile::Read(CAXReqBuffer& buffer) {
    buffer.ReadString(m_archiveName);
    return true;
}

// ------------------------------------------------------------------ 246, 247, 248

CAXRequestAddEventAttachment::CAXRequestAddEventAttachment()
    : CAXRequestFileTransfer(kAXTypeAddEventAttachment) {
    // Made here because Write and Read hand m_values on without creating its object, and a caller
    // may fill the object right after construction.
    m_values.object = new CAXDropdownData();
}
CAXRequestAddEventAttachment::~CAXRequestAddEventAttachment() = default;
bool CAXRequestAddEventAttachment::Reset() {
    // The values object made by the constructor is not touched here, so m_values.object can still
    // be used after a reset.
    m_unused = 0;
    return CAXRequestFileTransfer::Reset();
}
bool CAXRequestAddEventAttachment::Write(CAXReqBuffer& buffer) {
    CAXRequestFileTransfer::Write(buffer);
    buffer.WriteInt(m_unused);
    WriteDropdown(buffer, m_values);
    return true;
}
bool CAXRequestAddEventAttachment::Read(CAXReqBuffer& buffer) {
    if (!CAXRequestFileTransfer::Read(buffer)) return false;
    buffer.ReadInt(m_unused);
    // The value list is last and decides the result: when it cannot be read, the whole read fails.
    return ReadDropdown(buffer, m_values);
}

CAXRequestRemoveEventAttachment::CAXRequestRemoveEventAttachment()
    : CAXRequestRemoveEventAttachment(kAXTypeRemoveEventAttachment) {}
CAXRequestRemoveEventAttachment::CAXRequestRemoveEventAttachment(uint16_t type)
    : CAXRequestWithFields(type) {}
bool CAXRequestRemoveEventAttachment::Reset() {
    m_unused = m_position = 0;
    return true;
}
bool CAXRequestRemoveEventAttachment::Write(CAXReqBuffer& buffer) {
    buffer.WriteInt(m_unused).WriteInt(m_position);
    return true;
}
bool CAXRequestRemoveEventAttachment::Read(CAXReqBuffer& buffer) {
    // Read although unused: it fills the first four bytes, and skipping it would put those bytes
    // into m_position.
    buffer.ReadInt(m_unused);
    buffer.ReadInt(m_position);
    return true;
}
