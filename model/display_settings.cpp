/*
 * Keeps a user's list settings per record kind, along with general display, source control and
 * time zone options, and carries them through a request buffer. The position of a kind in kKinds
 * links the table, its window attribute and its default columns. Writing and reading follow one
 * fixed field order, and CopyTo uses that path as well. CDisplaySettingsDispInfo separately
 * carries the choices for one record kind.
 */
#include "model/display_settings.h"

#include "foundation/values/ax_req_buffer.h"

namespace {

// (column, width) pairs of each kind's default columns, in the order of
// CUserDisplaySettings::kKinds.
constexpr int16_t kDefectColumns[] = {1, 32, 2, 234, 4, 112, 5, 78, 6, 102};
constexpr int16_t kCustomerColumns[] = {1, 276, 5, 138, 9, 138, 10, 40};
constexpr int16_t kUserColumns[] = {1, 276, 2, 138, 11, 52};
constexpr int16_t kGroupColumns[] = {1, 128, 2, 372, 3, 120};
constexpr int16_t kTestConfigColumns[] = {1, 292, 2, 88, 3, 88};
constexpr int16_t kReportColumns[] = {1, 120, 2, 252, 3, 80};
constexpr int16_t kFilterColumns[] = {1, 120, 2, 332};
constexpr int16_t kTaskColumns[] = {1, 44, 2, 36, 4, 234, 5, 112, 3, 78};

// One kind's default columns; count is the number of pairs, not of array elements.
struct DefaultColumns {
    const int16_t* pairs;
    int32_t count;
};

template <size_t N>
constexpr DefaultColumns Columns(const int16_t (&pairs)[N]) {
    // Two array elements make one pair: the ten numbers of the defect columns give a count of 5.
    return {pairs, static_cast<int32_t>(N / 2)};
}

// Entry i belongs to kKinds[i] and m_attributes[i]. A change of order in one place has to be made
// in the other, or a kind gets another kind's columns.
constexpr DefaultColumns kDefaultColumns[CUserDisplaySettings::kKindCount] = {
    Columns(kDefectColumns),     Columns(kCustomerColumns), Columns(kUserColumns),   Columns(kGroupColumns),
    Columns(kTestConfigColumns), Columns(kReportColumns),   Columns(kFilterColumns), Columns(kTaskColumns),
};

constexpr int32_t kInitialListSetting = 4;
constexpr int32_t kDefectInitialSort = 2;

}  // namespace

// ---------------------------------------------------------------------------
// CDisplaySettings

CDisplaySettings::CDisplaySettings() = default;
CDisplaySettings::~CDisplaySettings() = default;

// An unknown record kind gives no value, which a caller can tell apart from a stored filter of 0.
std::optional<int32_t> CDisplaySettings::GetWindowAttributeValue(int32_t recordKind) const {
    const CListWindowAttribute* attribute = GetWindowAttribute(recordKind);
    if (attribute == nullptr) return std::nullopt;
    return attribute->m_filter;
}

// A record kind without a window attribute is ignored and the caller is not told.
void CDisplaySettings::SetWindowAttributeValue(int32_t recordKind, int32_t value) {
    if (CListWindowAttribute* attribute = GetWindowAttribute(recordKind)) attribute->m_filter = value;
}

// The pointer leads into this object's own settings, so changes take effect directly and it must
// not outlive the object.
CColumnAttributeList* CDisplaySettings::GetColumnAttributes(int32_t recordKind) {
    CListWindowAttribute* attribute = GetWindowAttribute(recordKind);
    return attribute != nullptr ? &attribute->m_columns : nullptr;
}

// The copy goes through the buffer, so a member missing from the write and read methods is not
// copied.
bool CDisplaySettings::CopyTo(CDisplaySettings& other) const {
    return CopyThroughBuffer(*this, other);
}

// ---------------------------------------------------------------------------
// CUserDisplaySettings

const int32_t CUserDisplaySettings::kKinds[kKindCount] = {
    AXFourCC("dfct"), AXFourCC("cust"), AXFourCC("user"), AXFourCC("ugrp"),
    AXFourCC("scfg"), AXFourCC("rprt"), AXFourCC("dflt"), AXFourCC("task"),
};

CUserDisplaySettings::CUserDisplaySettings() {
    for (CListWindowAttribute& attribute : m_attributes) attribute.m_listSetting = kInitialListSetting;
    // Index 0 is the defect list, the first entry of kKinds; only that list gets this starting
    // sort. Default columns are not set here but by InstallDefaultColumns.
    m_attributes[0].m_primarySort = kDefectInitialSort;
}

CUserDisplaySettings::~CUserDisplaySettings() = default;

// Fields carry no tags, so order and width are the format. ReadFromBuffer has to change in step: a
// byte read where a short was written shifts everything after it.
bool CUserDisplaySettings::WriteToBuffer(CAXReqBuffer& buffer) const {
    CItemWithDBRecordId::WriteToBuffer(buffer);
    for (const CListWindowAttribute& attribute : m_attributes) attribute.WriteToBuffer(buffer);
    buffer.WriteByte(playSound);
    buffer.WriteByte(showDialog);
    buffer.WriteByte(doubleClickEdits);
    buffer.WriteShort(nameOrder);
    buffer.WriteByte(statusWithAssignment);
    buffer.WriteShort(m_recordsPerPage);
    buffer.WriteByte(greyClosed);
    buffer.WriteByte(warnOnRelationshipChange);
    buffer.WriteShort(afterAddAction);
    buffer.WriteString(m_sccUserName);
    buffer.WriteString(m_sccPassword);
    buffer.WriteString(m_sccProjectName);
    buffer.WriteString(m_sccDbPath);
    buffer.WriteShort(m_timeZoneOption);
    buffer.WriteInt(m_timeZoneOffset);
    return true;
}

bool CUserDisplaySettings::ReadFromBuffer(CAXReqBuffer& buffer) {
    CItemWithDBRecordId::ReadFromBuffer(buffer);
    bool ok = true;
    // The read stands before "&& ok" so that it runs even after an earlier failure; skipping one
    // would leave its bytes to be taken for the next fields.
    for (CListWindowAttribute& attribute : m_attributes) ok = attribute.ReadFromBuffer(buffer) && ok;
    playSound = buffer.ReadByte();
    showDialog = buffer.ReadByte();
    doubleClickEdits = buffer.ReadByte();
    nameOrder = buffer.ReadShort();
    statusWithAssignment = buffer.ReadByte();
    m_recordsPerPage = buffer.ReadShort();
    greyClosed = buffer.ReadByte();
    warnOnRelationshipChange = buffer.ReadByte();
    afterAddAction = buffer.ReadShort();
    buffer.ReadString(m_sccUserName);
    buffer.ReadString(m_sccPassword);
    buffer.ReadString(m_sccProjectName);
    buffer.ReadString(m_sccDbPath);
    m_timeZoneOption = buffer.ReadShort();
    m_timeZoneOffset = buffer.ReadInt();
    return ok;
}

void CUserDisplaySettings::InstallDefaultColumns() {
    for (int32_t i = 0; i < kKindCount; ++i)
        m_attributes[i].m_columns.FillDefaults(kDefaultColumns[i].pairs, kDefaultColumns[i].count);
}

// Null for a kind outside kKinds; otherwise a pointer to the attribute at the same index.
CListWindowAttribute* CUserDisplaySettings::GetWindowAttribute(int32_t recordKind) {
    for (int32_t i = 0; i < kKindCount; ++i) {
        if (kKinds[i] == recordKind) return &m_attributes[i];
    }
    return nullptr;
}

// Returns 0 when the value is stored, 1 for a tag other than the two time zone tags and 3 for an
// empty text. Tag TZOF with "60" sets the offset to 60; the two failures change nothing.
int32_t CUserDisplaySettings::SetFieldFromTag(int32_t tag, const CAXString& text) {
    const bool offset = tag == AXFourCC("TZOF");
    if (!offset && tag != AXFourCC("TZOP")) return 1;
    if (text.IsEmpty()) return 3;
    if (offset)
        m_timeZoneOffset = text.ToInt();
    else
        m_timeZoneOption = static_cast<int16_t>(text.ToInt());
    return 0;
}

// Compares just these three settings; a difference in sound, page size or time zone does not count
// as a display change.
bool CUserDisplaySettings::DisplayChangesFrom(const CUserDisplaySettings& other) const {
    return greyClosed != other.greyClosed || statusWithAssignment != other.statusWithAssignment ||
           nameOrder != other.nameOrder;
}

// ---------------------------------------------------------------------------
// CDisplaySettingsDispInfo

CDisplaySettingsDispInfo::CDisplaySettingsDispInfo() {
    // Sharing Reset gives a new object and a reused one the same starting state, including
    // m_mayView at 1.
    Reset();
}

CDisplaySettingsDispInfo::~CDisplaySettingsDispInfo() = default;

void CDisplaySettingsDispInfo::Reset() {
    m_recordKind = 0;
    m_listWindows.Clear();
    m_filters.Clear();
    m_availableColumns.Clear();
    m_displayedColumns.Clear();
    m_mayView = 1;
}

// The four lists follow in the order that Read goes through them; with no markers between them,
// swapping two would put the choices into the wrong list.
bool CDisplaySettingsDispInfo::Write(CAXReqBuffer& buffer) const {
    buffer.WriteInt(m_recordKind);
    m_listWindows.WriteToBuffer(buffer);
    m_filters.WriteToBuffer(buffer);
    m_availableColumns.WriteToBuffer(buffer);
    m_displayedColumns.WriteToBuffer(buffer);
    buffer.WriteByte(m_mayView);
    return true;
}

bool CDisplaySettingsDispInfo::Read(CAXReqBuffer& buffer) {
    m_recordKind = buffer.ReadInt();
    bool ok = true;
    for (CAXDropdownData* list : {&m_listWindows, &m_filters, &m_availableColumns, &m_displayedColumns}) {
        // The list's own read appends: start from an empty one.
        list->Clear();
        // As in the user settings, each list is read even after one has failed, and any failure
        // makes the result false.
        ok = list->ReadFromBuffer(buffer) && ok;
    }
    m_mayView = buffer.ReadByte();
    return ok;
}
