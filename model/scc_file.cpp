/*
 * Moves source-control links, attach requests and project paths between memory and the request
 * buffer, and searches and copies the lists that hold them. The lists keep raw pointers to records
 * made with new and delete them themselves, so a record handed over must not be deleted elsewhere.
 * Positions run from 1 to GetCount(). A list read takes the count, checks it against the bytes
 * left, then lets each record read its fields in the order its write method put them, so both
 * sides must change together.
 */
#include "model/scc_file.h"

#include "foundation/values/ax_req_buffer.h"

namespace {
// Six base bytes, two empty strings and a date.
constexpr uint32_t kMinFileBytes = 6 + 4 + 4 + 9;
// Empty path, no ids, version, date, empty text.
constexpr uint32_t kMinReferenceBytes = 4 + 4 + 4 + 9 + 4;
}  // namespace

SCCFileRecord::SCCFileRecord() = default;
SCCFileRecord::~SCCFileRecord() = default;

bool SCCFileRecord::WriteToBuffer(CAXReqBuffer& buffer) const {
    CItemWithDBRecordId::WriteToBuffer(buffer);
    buffer.WriteString(m_fileName).WriteString(m_version).WriteDateTime(m_date);
    return true;
}

bool SCCFileRecord::ReadFromBuffer(CAXReqBuffer& buffer) {
    bool ok = CItemWithDBRecordId::ReadFromBuffer(buffer);
    // The &= still makes the call when ok is already false, so one failed read does not skip the
    // later fields, yet it is enough to make the result false.
    ok &= buffer.ReadString(m_fileName);
    ok &= buffer.ReadString(m_version);
    ok &= buffer.ReadDateTime(m_date);
    return ok;
}

SCCFileList::~SCCFileList() {
    DeleteAll();
}

SCCFileRecord* SCCFileList::GetFile(int32_t index) const {
    return static_cast<SCCFileRecord*>(GetItemPtrAt(index));
}

void SCCFileList::AddFile(SCCFileRecord* file) {
    // The list stores the pointer, so it gets the address and size of the pointer, not of the
    // record.
    if (file != nullptr) InsertItems(1, 1, &file, sizeof file);
}

SCCFileRecord* SCCFileList::FindByName(const CAXString& fileName, int32_t* position) const {
    for (int32_t i = 1; i <= GetCount(); ++i) {
        if (GetFile(i)->m_fileName.Compare(fileName) == 0) {
            if (position != nullptr) *position = i;
            return GetFile(i);
        }
    }
    if (position != nullptr) *position = 0;
    return nullptr;
}

bool SCCFileList::Append(SCCFileRecord* file) {
    return file != nullptr && AppendIfNotNull(file);
}

SCCFileRecord* SCCFileList::FindById(int32_t recordId) const {
    for (int32_t i = 1; i <= GetCount(); ++i)
        if (GetFile(i)->m_recordId == recordId) return GetFile(i);
    return nullptr;
}

// Marks only the first link with the path. The link stays in the list, so later searches by path
// or id still return it.
bool SCCFileList::MarkRemovedByPath(const CAXString& path) {
    SCCFileRecord* file = FindByPath(path);
    if (file == nullptr) return false;
    file->SetDeleted(true);
    return true;
}

bool SCCFileList::Equals(const SCCFileRecord& a, const SCCFileRecord& b, bool full) {
    if (a.m_fileName.Compare(b.m_fileName) != 0) return false;
    if (!full) return true;
    return a.m_version.Compare(b.m_version) == 0 && a.m_date.Compare(b.m_date, true) == 0;
}

void SCCFileList::CopyTo(SCCFileList& target) const {
    // Without this check, copying a list onto itself would delete the links before they are read.
    if (&target == this) return;
    target.DeleteAll();
    for (int32_t i = 1; i <= GetCount(); ++i) {
        // Only path, version and date are carried over: a link with id 7 yields a copy with the
        // default id, and a deleted mark stays behind.
        auto* copy = new SCCFileRecord();
        copy->m_fileName.AssignString(GetFile(i)->m_fileName);
        copy->m_version.AssignString(GetFile(i)->m_version);
        copy->m_date.Copy(GetFile(i)->m_date);
        target.Append(copy);
    }
}

void SCCFileList::DeleteAll() {
    for (int32_t i = GetCount(); i >= 1; --i) delete GetFile(i);
    // Comes after the deletes, because GetFile needs the pointers still in place.
    if (GetCount() > 0) RemoveItems(GetCount(), 1);
}

bool SCCFileList::WriteToBuffer(CAXReqBuffer& buffer) const {
    return WriteRecordsToBuffer(this, buffer);
}

bool SCCFileList::ReadFromBuffer(CAXReqBuffer& buffer) {
    DeleteAll();
    int32_t count = 0;
    // The old links are already gone, so a refused count leaves the list empty. A link takes at
    // least 23 bytes, so a count of 10 needs 230 bytes left; the check comes before any record is
    // allocated.
    if (!buffer.ReadInt(count) || !buffer.CountFits(count, kMinFileBytes)) return false;
    bool ok = true;
    for (int32_t i = 0; i < count; ++i) {
        auto* file = new SCCFileRecord();
        ok &= file->ReadFromBuffer(buffer);
        // Appended even after a failed read, so the list owns the record and frees it. The loop
        // still runs through the whole count.
        AppendItem(&file);
    }
    return ok;
}

CAttachSCMFileToDefect::CAttachSCMFileToDefect() = default;
CAttachSCMFileToDefect::~CAttachSCMFileToDefect() = default;

void CAttachSCMFileToDefect::WriteToBuffer(CAXReqBuffer& buffer) const {
    buffer.WriteString(m_filePath).WriteInt(m_defectIds.GetCount());
    for (int32_t i = 1; i <= m_defectIds.GetCount(); ++i) buffer.WriteInt(m_defectIds.GetValueAt(i));
    buffer.WriteInt(m_version).WriteDateTime(m_date).WriteString(m_text);
}

bool CAttachSCMFileToDefect::ReadFromBuffer(CAXReqBuffer& buffer) {
    m_defectIds.RemoveItems(m_defectIds.GetCount(), 1);
    bool ok = buffer.ReadString(m_filePath);
    int32_t count = 0;
    // Each id takes 4 bytes. A refused count returns with the new path and no ids, while version,
    // date and text keep their earlier values.
    if (!buffer.ReadInt(count) || !buffer.CountFits(count, 4)) return false;
    for (int32_t i = 0; i < count; ++i) m_defectIds.AppendValue(buffer.ReadInt());
    ok &= buffer.ReadInt(m_version);
    ok &= buffer.ReadDateTime(m_date);
    ok &= buffer.ReadString(m_text);
    return ok;
}

CAttachSCMFileToDefectList::~CAttachSCMFileToDefectList() {
    DeleteAllItems();
}

CAttachSCMFileToDefect* CAttachSCMFileToDefectList::GetReference(int32_t index) const {
    return static_cast<CAttachSCMFileToDefect*>(GetItemPtrAt(index));
}

void CAttachSCMFileToDefectList::DeleteAllItems() {
    for (int32_t i = GetCount(); i >= 1; --i) delete GetReference(i);
    if (GetCount() > 0) RemoveItems(GetCount(), 1);
}

void CAttachSCMFileToDefectList::WriteToBuffer(CAXReqBuffer& buffer) const {
    buffer.WriteInt(GetCount());
    for (int32_t i = 1; i <= GetCount(); ++i) GetReference(i)->WriteToBuffer(buffer);
}

bool CAttachSCMFileToDefectList::ReadFromBuffer(CAXReqBuffer& buffer) {
    DeleteAllItems();
    int32_t count = 0;
    if (!buffer.ReadInt(count) || !buffer.CountFits(count, kMinReferenceBytes)) return false;
    for (int32_t i = 0; i < count; ++i) {
        auto* reference = new CAttachSCMFileToDefect();
        bool ok = reference->ReadFromBuffer(buffer);
        // Joins the list before the result is tested, so a half-read reference is still owned and
        // freed. Unlike SCCFileList, this read stops at the first failure.
        AppendItem(&reference);
        if (!ok) return false;
    }
    return true;
}

SCCIProjectPathRecord::~SCCIProjectPathRecord() = default;

void SCCIProjectPathRecord::WriteToBuffer(CAXReqBuffer& buffer) const {
    buffer.WriteByte(m_hasRecord);
    if (m_hasRecord != 0) m_record.WriteToBuffer(buffer);
    buffer.WriteString(m_path);
}

bool SCCIProjectPathRecord::ReadFromBuffer(CAXReqBuffer& buffer) {
    bool ok = buffer.ReadByte(m_hasRecord);
    if (m_hasRecord != 0) ok &= m_record.ReadFromBuffer(buffer);
    ok &= buffer.ReadString(m_path);
    return ok;
}

SCCIProjectPathRecordList::~SCCIProjectPathRecordList() {
    DeleteAll();
}

void SCCIProjectPathRecordList::DeleteAll() {
    for (int32_t i = GetCount(); i >= 1; --i) delete GetPath(i);
    if (GetCount() > 0) RemoveItems(GetCount(), 1);
}

void SCCIProjectPathRecordList::CopyFrom(const SCCIProjectPathRecordList* source) {
    if (source == nullptr || source == this) return;
    // ReadFromBuffer appends, so the old paths have to go first.
    DeleteAll();
    CAXReqBuffer buffer;
    source->WriteToBuffer(buffer);
    buffer.SetPosition(CAXReqBuffer::kHeaderSize);
    ReadFromBuffer(buffer);
}

bool SCCIProjectPathRecordList::ContainsPath(const CAXString& path) const {
    for (int32_t i = 1; i <= GetCount(); ++i)
        if (GetPath(i)->m_path.Compare(path) == 0) return true;
    return false;
}

bool SCCIProjectPathRecordList::WriteToBuffer(CAXReqBuffer& buffer) const {
    buffer.WriteInt(GetCount());
    for (int32_t i = 1; i <= GetCount(); ++i) {
        SCCIProjectPathRecord* path = GetPath(i);
        // The list's flag replaces the record's own for this one write, and afterwards the
        // record's flag is 1 whatever it was before. This const method therefore alters the
        // records for a moment.
        path->m_hasRecord = m_recordFlag;
        path->WriteToBuffer(buffer);
        path->m_hasRecord = 1;
    }
    return true;
}

bool SCCIProjectPathRecordList::ReadFromBuffer(CAXReqBuffer& buffer) {
    int32_t count = 0;
    // The shortest entry is 5 bytes: the flag byte and the 4 bytes of an empty path.
    if (!buffer.ReadInt(count) || !buffer.CountFits(count, 5)) return false;
    bool ok = true;
    for (int32_t i = 0; i < count; ++i) {
        auto* path = new SCCIProjectPathRecord();
        ok &= path->ReadFromBuffer(buffer);
        AddPath(path);
    }
    return ok;
}

CAXSccSpecificDbOptions::~CAXSccSpecificDbOptions() = default;

void CAXSccSpecificDbOptions::WriteToBuffer(CAXReqBuffer& buffer) const {
    buffer.WriteString(m_checkInTemplate).WriteByte(m_getAllDirsAtOnce).WriteByte(m_includeFixEvent);
    buffer.WriteInt(m_fixEventId);
}

bool CAXSccSpecificDbOptions::ReadFromBuffer(CAXReqBuffer& buffer) {
    // The result is true even for a short read, and the default of 1 in m_getAllDirsAtOnce does
    // not survive one.
    buffer.ReadString(m_checkInTemplate);
    m_getAllDirsAtOnce = buffer.ReadByte();
    m_includeFixEvent = buffer.ReadByte();
    m_fixEventId = buffer.ReadInt();
    return true;
}
