/*
 * Holds the data of style sheets, moves it through request buffers and works out from a sheet
 * file's text what the sheet is for. Loading builds a path from folder and name, reads the file,
 * searches the text for a root name and then, for report type 1 only, for a quoted record kind
 * word. Fields travel without tags, so writing and reading must keep to one order. A list owns its
 * sheets and numbers them from 1.
 */
#include "model/style_sheet.h"

#include <memory>

#include "foundation/values/ax_req_buffer.h"

namespace {

// Two texts and three shorts: the least a sheet takes on the wire.
constexpr uint32_t kMinSheetBytes = 4 + 4 + 2 + 2 + 2;

// The record kind words a detail sheet names, in search order: "user_group"
// stands before "user" so that a user group sheet is not taken for a user sheet.
struct ProviderWord {
    // The double quotes belong to the search text, so a bare user in a sheet does not match, and
    // "user" is not found inside "user_group".
    const char* quoted;
    int16_t provider;
};
constexpr ProviderWord kProviderWords[] = {
    {"\"workbook\"", 10},  {"\"report\"", 9},   {"\"defect\"", 0}, {"\"filter\"", 8},
    {"\"user_group\"", 2}, {"\"customer\"", 4}, {"\"user\"", 1},   {"\"test-config\"", 3},
};

bool IsSeparator(char ch) {
    return ch == '/' || ch == '\\';
}

}  // namespace

const char* GetStyleSheetScopeText(int32_t scope) {
    switch (scope) {
        case kStyleScopeLocal: return "Local";
        case kStyleScopeServer: return "Server";
        case kStyleScopeDatabase: return "Database";
        default: return nullptr;
    }
}

// ---------------------------------------------------------------------------
// CStyleSheet

CStyleSheet::CStyleSheet() = default;

// Starts from a fresh base and leaves the rest to the assignment, so a new field has to be added
// to the copying in one place only.
CStyleSheet::CStyleSheet(const CStyleSheet& other) : CItemToTrack() {
    *this = other;
}

// The record base is not assigned: the target keeps its own record id, and a caller that needs the
// source's id must copy it as CopyTo does.
CStyleSheet& CStyleSheet::operator=(const CStyleSheet& other) {
    if (this == &other) return *this;
    m_name.AssignString(other.m_name);
    m_folder.AssignString(other.m_folder);
    m_reportType = other.m_reportType;
    m_scope = other.m_scope;
    m_dataProvider = other.m_dataProvider;
    return *this;
}

CStyleSheet::~CStyleSheet() = default;

bool CStyleSheet::WriteToBuffer(CAXReqBuffer& buffer) const {
    buffer.WriteString(m_name);
    buffer.WriteString(m_folder);
    buffer.WriteShort(m_reportType);
    buffer.WriteShort(m_scope);
    buffer.WriteShort(m_dataProvider);
    return true;
}

bool CStyleSheet::ReadFromBuffer(CAXReqBuffer& buffer) {
    bool ok = buffer.ReadString(m_name);
    // The read stands before "&& ok" so that it runs even after an earlier failure; the other way
    // round, the remaining fields would be skipped.
    ok = buffer.ReadString(m_folder) && ok;
    ok = buffer.ReadShort(m_reportType) && ok;
    ok = buffer.ReadShort(m_scope) && ok;
    ok = buffer.ReadShort(m_dataProvider) && ok;
    return ok;
}

CStyleSheet* CStyleSheet::Clone() const {
    return CloneThroughBuffer(*this);
}

int32_t CStyleSheet::SetFieldFromText(int32_t, const CAXString& text) {
    return text.GetAt(0) == 0 ? 3 : 0;
}

// The pointer returned belongs to the caller's text, so it holds only as long as that text lives
// unchanged.
const char* CStyleSheet::GetName(CAXString& text) const {
    text.AssignString(m_name);
    return text.GetCString();
}

void CStyleSheet::Clear() {
    m_name.Empty();
    m_folder.Empty();
    m_reportType = 0;
    m_scope = kStyleScopeNone;
    m_dataProvider = -1;
}

bool CStyleSheet::IsSameSheet(const CStyleSheet& other) const {
    if (m_name.Compare(other.m_name) != 0) return false;
    if (m_reportType != other.m_reportType || m_scope != other.m_scope ||
        m_dataProvider != other.m_dataProvider)
        return false;
    // For scope 2, sheets in folders "one" and "two" are the same sheet; for scope 1 they are two.
    return m_scope != kStyleScopeLocal || m_folder.Compare(other.m_folder) == 0;
}

void CStyleSheet::GetPath(CAXString& path) const {
    if (m_scope == kStyleScopeServer || m_scope == kStyleScopeDatabase) {
        path.AssignString(m_folder);
        // Avoids a doubled separator: "/srv/sheets" gains a slash, "/srv/sheets/" does not, and a
        // trailing backslash counts as well.
        if (!IsSeparator(m_folder.GetAt(m_folder.GetLength() - 1))) path.AppendChar('/');
        path.Append(m_name);
    } else {
        path.AssignString(m_name);
    }
}

bool CStyleSheet::LoadAndClassify() {
    CAXString path;
    GetPath(path);
    CAXString contents;
    if (!contents.LoadFromPath(path.GetCString())) return false;
    ClassifyByRoot(contents);
    // Tests the field, not the result of ClassifyByRoot: a sheet that had type 1 before is
    // searched even when its text names no root.
    if (m_reportType == 1) ClassifyDataProvider(contents);
    return true;
}

bool CStyleSheet::ClassifyByRoot(const CAXString& contents) {
    // The report root first: a sheet that names both is a non-detail sheet.
    if (contents.Find("NorvaneReport", nullptr, true)) {
        m_reportType = 3;
        return true;
    }
    if (contents.Find("AmbrixData", nullptr, true)) {
        m_reportType = 1;
        return true;
    }
    return false;
}

bool CStyleSheet::ClassifyDataProvider(const CAXString& contents) {
    // Table order decides, not the place in the text: with "defect", "report" and "WORKBOOK"
    // present, the first row matches and the provider becomes 10.
    for (const ProviderWord& word : kProviderWords) {
        if (contents.Find(word.quoted, nullptr, true)) {
            m_dataProvider = word.provider;
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// CStyleSheetList

CStyleSheetList::CStyleSheetList(int32_t recordKind, int32_t contextValue)
    : CItemToTrackList(recordKind, contextValue) {}

CStyleSheetList::~CStyleSheetList() = default;

int32_t CStyleSheetList::CompareItems(const void* a, const void* b) const {
    return static_cast<const CStyleSheet*>(a)->m_name.Compare(static_cast<const CStyleSheet*>(b)->m_name);
}

CItemToTrack* CStyleSheetList::CreateItem() const {
    return nullptr;
}

// The new list is a plain CStyleSheetList, also when called on one of the derived lists; the
// caller owns it.
CItemToTrackList* CStyleSheetList::CreateEmptyList() const {
    return new CStyleSheetList(m_recordKind, m_contextValue);
}

bool CStyleSheetList::WriteToBuffer(CAXReqBuffer& buffer) const {
    buffer.WriteInt(GetCount());
    for (int32_t i = 1; i <= GetCount(); ++i) {
        if (const CStyleSheet* sheet = GetSheet(i)) sheet->WriteToBuffer(buffer);
    }
    return true;
}

bool CStyleSheetList::ReadFromBuffer(CAXReqBuffer& buffer) {
    const int32_t count = buffer.ReadInt();
    // Checked before anything is allocated. Each sheet needs at least 14 bytes, so a count of
    // 1000000 with 4 bytes left is refused, and so is -1.
    if (!buffer.CountFits(count, kMinSheetBytes)) return false;
    for (int32_t i = 0; i < count; ++i) {
        auto sheet = std::make_unique<CStyleSheet>();
        // Sheets appended before a failure stay in the list; a caller that wants all or nothing
        // must empty it.
        if (!sheet->ReadFromBuffer(buffer)) return false;
        if (!AppendIfNotNull(sheet.get())) return false;
        // The list owns the sheet only once it has accepted it; until then the unique_ptr deletes
        // it on the early returns.
        sheet.release();
    }
    return true;
}

void CStyleSheetList::CopyTo(CStyleSheetList& target) const {
    // Without this test, copying a list to itself would delete its sheets before they could be
    // copied.
    if (&target == this) return;
    target.DeleteAllItems();
    for (int32_t i = 1; i <= GetCount(); ++i) {
        const CStyleSheet* sheet = GetSheet(i);
        if (sheet == nullptr) continue;
        auto copy = std::make_unique<CStyleSheet>(*sheet);
        // The copy constructor leaves the record id out, yet reports refer to a sheet by it, so it
        // is carried over here.
        copy->m_recordId = sheet->m_recordId;
        if (target.AppendIfNotNull(copy.get())) copy.release();
    }
}

bool CStyleSheetList::ContainsName(const CAXString& name) const {
    return FindByName(name) != nullptr;
}

bool CStyleSheetList::ContainsSheet(const CStyleSheet& sheet) const {
    for (int32_t i = 1; i <= GetCount(); ++i) {
        const CStyleSheet* item = GetSheet(i);
        if (item != nullptr && item->IsSameSheet(sheet)) return true;
    }
    return false;
}

// Names may repeat; the one with the lowest index is found. The sheet stays the list's, so the
// pointer dies when the list deletes its items.
CStyleSheet* CStyleSheetList::FindByName(const CAXString& name) const {
    for (int32_t i = 1; i <= GetCount(); ++i) {
        CStyleSheet* item = GetSheet(i);
        if (item != nullptr && item->m_name.Compare(name) == 0) return item;
    }
    return nullptr;
}
