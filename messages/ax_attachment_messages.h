// The attachment and archived-file messages: adding a file to a reported-by
// record of the defect under edit or to the event under edit, removing and
// downloading such attachments, storing a file in the project's archive and
// fetching an archived file. The file-carrying ones travel with their file
// behind the frame (see CAXRequestFileTransfer). One thread at a time per
// message.
#pragma once

#include <cstdint>

#include "messages/ax_message_parts.h"

constexpr uint16_t kAXTypeAddAttachment = 50;
constexpr uint16_t kAXTypeRemoveAttachment = 51;
constexpr uint16_t kAXTypeDownloadAttachment = 52;
constexpr uint16_t kAXTypeArchiveFile = 53;
constexpr uint16_t kAXTypeRetrieveArchivedFile = 54;
constexpr uint16_t kAXTypeAddEventAttachment = 246;
constexpr uint16_t kAXTypeRemoveEventAttachment = 247;
constexpr uint16_t kAXTypeDownloadEventAttachment = 248;

// Registers the classes of this family with the message factory; true.
bool RegisterAttachmentMessages();

// Type 50: the file-transfer fields, i32 defect record id, i32 reported-by
// record number; the file follows.
class CAXRequestAddAttachment : public CAXRequestFileTransfer {
public:
    CAXRequestAddAttachment();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int32_t m_defectId = 0;
    int32_t m_reportedBy = 0;
};

// Type 51 (and the requests of 52): i32 defect id, i32 reported-by number,
// i32 1-based position of the attachment.
class CAXRequestRemoveAttachment : public CAXRequestWithFields {
public:
    CAXRequestRemoveAttachment();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int32_t m_defectId = 0;
    int32_t m_reportedBy = 0;
    int32_t m_position = 0;

protected:
    explicit CAXRequestRemoveAttachment(uint16_t type);
};

class CAXRequestDownloadAttachment : public CAXRequestRemoveAttachment {
public:
    CAXRequestDownloadAttachment() : CAXRequestRemoveAttachment(kAXTypeDownloadAttachment) {}
};

// Type 52 response: the response prefix and the file-transfer fields; the file follows.
class CAXRequestDownloadAttachmentResp : public CAXRequestFileTransferResponse {
public:
    CAXRequestDownloadAttachmentResp() : CAXRequestFileTransferResponse(kAXTypeDownloadAttachment) {}
};

// Type 53: the file-transfer fields alone; the file follows.
class CAXRequestArchiveFile : public CAXRequestFileTransfer {
public:
    CAXRequestArchiveFile() : CAXRequestFileTransfer(kAXTypeArchiveFile) {}
};

// Type 53 response: the archive name under which the server stored the file.
class CAXRequestArchiveFileResp : public CAXRequestResponse {
public:
    CAXRequestArchiveFileResp();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    CAXString m_archiveName;
};

// Type 54: the archive name.
class CAXRequestRetrieveArchivedFile : public CAXRequestWithFields {
public:
    CAXRequestRetrieveArchivedFile();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    CAXString m_archiveName;
};

class CAXRequestRetrieveArchivedFileResp : public CAXRequestFileTransferResponse {
public:
    CAXRequestRetrieveArchivedFileResp() : CAXRequestFileTransferResponse(kAXTypeRetrieveArchivedFile) {}
};

// Type 246: the file-transfer fields, i32 (unused), the event form's values
// (always present); the file follows when the announced size is not 0.
class CAXRequestAddEventAttachment : public CAXRequestFileTransfer {
public:
    CAXRequestAddEventAttachment();
    ~CAXRequestAddEventAttachment() override;
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int32_t m_unused = 0;
    AXOwnedObject<CAXDropdownData> m_values;
};

// Type 247 (and the request of 248): i32 (unused), i32 1-based position of
// the attachment in the event under edit.
class CAXRequestRemoveEventAttachment : public CAXRequestWithFields {
public:
    CAXRequestRemoveEventAttachment();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int32_t m_unused = 0;
    int32_t m_position = 0;

protected:
    explicit CAXRequestRemoveEventAttachment(uint16_t type);
};

class CAXRequestDownloadEventAttachment : public CAXRequestRemoveEventAttachment {
public:
    CAXRequestDownloadEventAttachment() : CAXRequestRemoveEventAttachment(kAXTypeDownloadEventAttachment) {}
};

class CAXRequestDownloadEventAttachmentResp : public CAXRequestFileTransferResponse {
public:
    CAXRequestDownloadEventAttachmentResp()
        : CAXRequestFileTransferResponse(kAXTypeDownloadEventAttachment) {}
};
