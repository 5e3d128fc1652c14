/*
 * Moves attachment records to and from message buffers and manages the list that owns them. The
 * list stores plain pointers, so it deletes the objects itself, both on destruction and before it
 * reads a new set. Writing and reading go through the fields in the same order, and a change to
 * one needs the same change in the other.
 */
#include "model/attachment.h"

#include "foundation/values/ax_req_buffer.h"

namespace {
// The smallest attachment on the wire: the six base bytes, i16, u8, empty
// string, two codes, two dates (9 bytes each), size, empty string.
constexpr uint32_t kMinAttachmentBytes = 6 + 2 + 1 + 4 + 4 + 4 + 9 + 9 + 4 + 4;
}  // namespace

CFileAttachment::CFileAttachment() = default;
CFileAttachment::~CFileAttachment() = default;

bool CFileAttachment::WriteToBuffer(CAXReqBuffer& buffer) const {
    CItemWithDBRecordId::WriteToBuffer(buffer);
    buffer.WriteShort(m_type).WriteByte(m_compressed).WriteString(m_fileName);
    buffer.WriteInt(m_fileType).WriteInt(m_creator);
    buffer.WriteDateTime(m_dateCreated).WriteDateTime(m_dateModified);
    buffer.WriteInt(m_fileSize).WriteString(m_archivedName);
    return true;
}

bool CFileAttachment::ReadFromBuffer(CAXReqBuffer& buffer) {
    m_workingText.Empty();
    // Reading goes on after a failed field and the results are combined, so a single short read
    // makes the whole result false.
    bool ok = CItemWithDBRecordId::ReadFromBuffer(buffer);
    ok &= buffer.ReadShort(m_type);
    ok &= buffer.ReadByte(m_compressed);
    ok &= buffer.ReadString(m_fileName);
    ok &= buffer.ReadInt(m_fileType);
    ok &= buffer.ReadInt(m_creator);
    ok &= buffer.ReadDateTime(m_dateCreated);
    ok &= buffer.ReadDateTime(m_dateModified);
    ok &= buffer.ReadInt(m_fileSize);
    ok &= buffer.ReadString(m_archivedName);
    return ok;
}

void CFileAttachment::SetPath(const CAXString& path) {
    m_localPath = path;
    const char* text = path.GetCString();
    int32_t start = 0;
    // Keeps the position after the last separator found. In "/tmp/a.txt" they are at 0 and 4, so
    // the name starts at 5; without any separator it starts at 0.
    for (int32_t i = 0; i < path.GetLength(); ++i) {
        if (text[i] == '/' || text[i] == ':' || text[i] == '\\') start = i + 1;
    }
    path.Mid(m_fileName, start, 0, true);
}

CFileAttachmentList::~CFileAttachmentList() {
    DeleteAll();
}

CFileAttachment* CFileAttachmentList::GetAttachment(int32_t index) const {
    if (index < 1 || index > GetCount()) return nullptr;
    return static_cast<CFileAttachment*>(GetItemPtrAt(index));
}

void CFileAttachmentList::DeleteAll() {
    // The objects go first, because their pointers are read from the list entries that the next
    // step removes.
    for (int32_t i = GetCount(); i >= 1; --i) delete GetAttachment(i);
    if (GetCount() > 0) RemoveItems(GetCount(), 1);
}

int32_t CFileAttachmentList::CountLive() const {
    int32_t live = 0;
    for (int32_t i = 1; i <= GetCount(); ++i) {
        if (!GetAttachment(i)->IsDeleted()) ++live;
    }
    return live;
}

void CFileAttachmentList::WriteAll(CAXReqBuffer& buffer) const {
    // Entries flagged deleted are counted and written too, so this number can be higher than
    // CountLive.
    buffer.WriteInt(GetCount());
    for (int32_t i = 1; i <= GetCount(); ++i) GetAttachment(i)->WriteToBuffer(buffer);
}

bool CFileAttachmentList::ReadAll(CAXReqBuffer& buffer) {
    DeleteAll();
    int32_t count = 0;
    if (!buffer.ReadInt(count)) return false;
    // An attachment takes at least 47 bytes, so with 100 bytes left a count of 3 is refused before
    // anything is allocated.
    if (!buffer.CountFits(count, kMinAttachmentBytes)) return false;
    bool ok = true;
    for (int32_t i = 0; i < count; ++i) {
        auto* attachment = new CFileAttachment();
        ok &= attachment->ReadFromBuffer(buffer);
        // Appended even after a failed read, so that the list owns the object and DeleteAll frees
        // it.
        AppendItem(&attachment);
    }
    return ok;
}

CRecordTextOutput::~CRecordTextOutput() = default;
