// File attachments of reported-by records and events: the attachment record
// and its plain owning list. One thread at a time.
#pragma once

#include <cstdint>

#include "foundation/values/ax_array.h"
#include "foundation/values/ax_datetime.h"
#include "foundation/values/ax_string.h"
#include "model/field_value.h"
#include "model/record_base.h"

// One attached file. The local path and the working text stay on the machine
// that holds the record. Wire form: the base record, i16 attachment type, u8
// compressed flag, string file name, i32 file type code, i32 creator code,
// date-time created, date-time modified, i32 file size, string archived name.
class CFileAttachment : public CItemWithDBRecordId {
public:
    CFileAttachment();
    // An attachment of a file on disk: kind 2, the path as local path and
    // working text, the file name after the last separator, size = the
    // file's length (0 when it cannot be read).
    explicit CFileAttachment(const CAXString& path);
    ~CFileAttachment() override;

    // A new attachment with every field copied (flags included).
    CFileAttachment* Clone() const;
    // Writes attachment data that arrived inside a bug-reporter file to a
    // new file at path (created or truncated). A kind-1 attachment carries a
    // MacBinary image: when its resource fork is empty and its data fork not,
    // only the data fork is written. 0 done, 1 failure.
    int32_t WriteDataToFile(const char* path, const uint8_t* data, uint32_t length) const;

    bool WriteToBuffer(CAXReqBuffer& buffer) const override;
    // Empties the working text first; false for a short read.
    bool ReadFromBuffer(CAXReqBuffer& buffer) override;

    // Stores the local path and, as file name, the part after the last "/",
    // ":" or "\".
    void SetPath(const CAXString& path);
    // Stores only the local path.
    void SetLocalPath(const CAXString& path) { m_localPath = path; }
    void GetLocalPath(CAXString& path) const { path = m_localPath; }

    int16_t m_type = 1;
    uint8_t m_compressed = 0;
    CAXString m_fileName;
    CAXString m_localPath;
    int32_t m_fileType = AXFourCC("????");
    int32_t m_creator = AXFourCC("????");
    CNVDateTime m_dateCreated;
    CNVDateTime m_dateModified;
    int32_t m_fileSize = 0;
    CAXString m_workingText;
    CAXString m_archivedName;
};

// A plain list of attachments that its owner deletes.
class CFileAttachmentList : public LList {
public:
    CFileAttachmentList() = default;
    CFileAttachmentList(const CFileAttachmentList&) = delete;
    CFileAttachmentList& operator=(const CFileAttachmentList&) = delete;
    ~CFileAttachmentList() override;

    // 1-based; none outside 1..count.
    CFileAttachment* GetAttachment(int32_t index) const;
    // Deletes every attachment and empties the list.
    void DeleteAll();
    // Attachments not flagged deleted.
    int32_t CountLive() const;
    // i32 count (never -1), then every attachment.
    void WriteAll(CAXReqBuffer& buffer) const;
    // Deletes what is held, then reads the count and appends one new
    // attachment per entry. False for a count the remaining bytes cannot hold
    // (nothing read then) or a short read.
    bool ReadAll(CAXReqBuffer& buffer);
};

// Where record texts go when a record renders itself as plain text: a text
// and a layout hint (40 for the found-by part, 0 elsewhere).
class CRecordTextOutput {
public:
    virtual ~CRecordTextOutput();
    virtual void Output(const CAXString& text, int32_t hint) = 0;
};
