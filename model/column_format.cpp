/*
 * Converts report format settings between stored numbers, user text and wire bytes, and manages
 * the list that owns a report's formats. Number texts pass through ParseSetting and colour texts
 * through ParseColor, so setters and validity checks follow the same rules. In the list, area
 * formats carry their own area code while column formats carry area 0 and point to their area
 * through the parent. Deleting only flags a format that has a record id, so lookups that want live
 * formats must skip flagged ones. A format belongs to the list only once AddFormat has accepted
 * it; until then a unique_ptr holds it.
 */
#include "model/column_format.h"

#include <cctype>
#include <cstring>
#include <memory>
#include <new>

#include "foundation/values/ax_req_buffer.h"
#include "model/field_value.h"
#include "model/list_items.h"

namespace {

// The record base, 12 shorts and 4 ints.
constexpr uint32_t kFormatBytes = 6 + 12 * 2 + 4 * 4;

bool MeansUseXsl(const CAXString& text) {
    return text.IsEmpty() || text.CompareText(kUseXslText) == 0;
}

// A whole text that is a decimal number (blanks around it allowed); false for
// anything else, so that a typing slip is refused rather than taken as 0.
bool ParseDecimal(const CAXString& text, int32_t& value) {
    // The output value is written only on success. " -12 " gives -12, while "12pt" and "1 2" are
    // refused because something other than blanks follows the digits.
    const char* p = text.GetCString();
    while (*p == ' ' || *p == '\t') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (!isdigit(static_cast<unsigned char>(*p))) return false;
    int64_t number = 0;
    while (isdigit(static_cast<unsigned char>(*p))) {
        number = number * 10 + (*p++ - '0');
        // Testing after each digit keeps the 64-bit number from overflowing on a long text. The
        // limit applies before the sign, so -2147483647 is the lowest number accepted.
        if (number > 0x7FFFFFFF) return false;
    }
    while (*p == ' ' || *p == '\t') ++p;
    if (*p != 0) return false;
    value = static_cast<int32_t>(negative ? -number : number);
    return true;
}

// "<use xsl>" and the empty text give -1; otherwise a decimal number of at
// least minimum (and at most maximum). False when the text is neither.
bool ParseSetting(const CAXString& text, int32_t minimum, int32_t maximum, int16_t& value) {
    if (MeansUseXsl(text)) {
        value = kUseXsl;
        return true;
    }
    int32_t number = 0;
    // Callers pass a minimum of 0 or more, so a typed "-1" is refused and -1 can come only from
    // the branch above. Their maximum never exceeds 0x7FFF, which keeps the cast below from losing
    // bits.
    if (!ParseDecimal(text, number) || number < minimum || number > maximum) return false;
    value = static_cast<int16_t>(number);
    return true;
}

// Runs the same parse into a throwaway value, so a text is valid exactly when the matching setter
// would take it.
bool IsValidSetting(const CAXString& text, int32_t minimum, int32_t maximum) {
    int16_t scratch = 0;
    return ParseSetting(text, minimum, maximum, scratch);
}

void FormatSetting(int32_t value, CAXString& text) {
    if (value == kUseXsl)
        text.Assign(kUseXslText);
    else
        text.SetInt(value);
}

// Both bounds are inclusive: 4 and 96 are accepted, 3 and 97 are not.
constexpr int32_t kFontSizeMin = 4;
constexpr int32_t kFontSizeMax = 96;
constexpr int32_t kShortMax = 0x7FFF;

}  // namespace

const char* GetFormatValueText(const char* const* names, int32_t count, int32_t value) {
    if (value == kUseXsl) return kUseXslText;
    // The value is an index, not the number shown: for the font weights 3 gives "400". The count
    // must be that of the names table, since it is the only upper bound checked.
    return value >= 0 && value < count ? names[value] : nullptr;
}

// A column format's area 0 gets null here, so callers must test the result before using it.
const char* GetReportAreaName(int32_t area) {
    switch (area) {
        case kAreaReportHeader: return "Report Header";
        case kAreaDetailTable: return "Report Detail Table";
        case kAreaColumnHeading: return "Column Heading";
        case kAreaRowHeading: return "Row Heading";
        case kAreaDataCells: return "Data Cells";
        case kAreaRowTotals: return "Row Totals";
        case kAreaColumnTotals: return "Column Totals";
        case kAreaReportFooter: return "Report Footer";
        default: return nullptr;
    }
}

// ---------------------------------------------------------------------------
// CReportColumnFormat

CReportColumnFormat::CReportColumnFormat() = default;

// The base starts out default-constructed; the assignment then brings over its fields with the
// rest, so the field list stands in one place.
CReportColumnFormat::CReportColumnFormat(const CReportColumnFormat& other) : CItemWithDBRecordId() {
    *this = other;
}

CReportColumnFormat& CReportColumnFormat::operator=(const CReportColumnFormat& other) {
    if (this == &other) return *this;
    // The record id is copied as well, so a copy of a stored format counts as stored: DeleteFormat
    // on the copy flags it and does not free it.
    m_recordId = other.m_recordId;
    m_changed = other.m_changed;
    m_deleted = other.m_deleted;
    m_fontFamily = other.m_fontFamily;
    m_fontSize = other.m_fontSize;
    m_fontWeight = other.m_fontWeight;
    m_fontColor = other.m_fontColor;
    m_backgroundColor = other.m_backgroundColor;
    m_horizontalAlign = other.m_horizontalAlign;
    m_verticalAlign = other.m_verticalAlign;
    m_height = other.m_height;
    m_width = other.m_width;
    m_borderSize = other.m_borderSize;
    m_tableBackgroundColor = other.m_tableBackgroundColor;
    m_cellPadding = other.m_cellPadding;
    m_cellSpacing = other.m_cellSpacing;
    m_area = other.m_area;
    m_parentArea = other.m_parentArea;
    m_fieldId = other.m_fieldId;
    return *this;
}

CReportColumnFormat::~CReportColumnFormat() = default;

// The order and widths here must match ReadFromBuffer exactly. A new field also has to go into
// operator= and kFormatBytes, which now comes to 6 + 24 + 16 = 46 bytes.
bool CReportColumnFormat::WriteToBuffer(CAXReqBuffer& buffer) const {
    CItemWithDBRecordId::WriteToBuffer(buffer);
    buffer.WriteShort(m_fontFamily);
    buffer.WriteShort(m_fontSize);
    buffer.WriteShort(m_fontWeight);
    buffer.WriteInt(m_fontColor);
    buffer.WriteInt(m_backgroundColor);
    buffer.WriteShort(m_horizontalAlign);
    buffer.WriteShort(m_verticalAlign);
    buffer.WriteShort(m_height);
    buffer.WriteShort(m_width);
    buffer.WriteShort(m_borderSize);
    buffer.WriteInt(m_tableBackgroundColor);
    buffer.WriteShort(m_cellPadding);
    buffer.WriteShort(m_cellSpacing);
    buffer.WriteShort(m_area);
    buffer.WriteShort(m_parentArea);
    buffer.WriteInt(m_fieldId);
    return true;
}

bool CReportColumnFormat::ReadFromBuffer(CAXReqBuffer& buffer) {
    bool ok = CItemWithDBRecordId::ReadFromBuffer(buffer);
    // The read stands left of && so that it runs even after an earlier failure; ok stays false
    // once any read has failed.
    ok = buffer.ReadShort(m_fontFamily) && ok;
    ok = buffer.ReadShort(m_fontSize) && ok;
    ok = buffer.ReadShort(m_fontWeight) && ok;
    ok = buffer.ReadInt(m_fontColor) && ok;
    ok = buffer.ReadInt(m_backgroundColor) && ok;
    ok = buffer.ReadShort(m_horizontalAlign) && ok;
    ok = buffer.ReadShort(m_verticalAlign) && ok;
    ok = buffer.ReadShort(m_height) && ok;
    ok = buffer.ReadShort(m_width) && ok;
    ok = buffer.ReadShort(m_borderSize) && ok;
    ok = buffer.ReadInt(m_tableBackgroundColor) && ok;
    ok = buffer.ReadShort(m_cellPadding) && ok;
    ok = buffer.ReadShort(m_cellSpacing) && ok;
    ok = buffer.ReadShort(m_area) && ok;
    ok = buffer.ReadShort(m_parentArea) && ok;
    return buffer.ReadInt(m_fieldId) && ok;
}

// The copy holds only what the wire form carries, unlike the copy constructor, which goes by
// operator=. The caller owns the result.
CReportColumnFormat* CReportColumnFormat::Clone() const {
    return CloneThroughBuffer(*this);
}

int32_t CReportColumnFormat::SetFieldFromText(int32_t tag, const CAXString& text) {
    // Emptiness is judged by the first character, and an empty text leaves the setting alone here,
    // whereas the text setters turn it into -1.
    const bool empty = text.GetAt(0) == 0;
    const int32_t value = text.ToInt();
    switch (tag) {
        case AXFourCC("FONT"):
            if (!empty) m_fontFamily = static_cast<int16_t>(value);
            break;
        case AXFourCC("SIZE"):
            // The answer of the range-checked setters is not passed on: "200" keeps the old font
            // size and the result is still 0.
            if (!empty) SetFontSizeText(text);
            break;
        case AXFourCC("WGHT"):
            if (!empty) m_fontWeight = static_cast<int16_t>(value);
            break;
        case AXFourCC("COLR"):
            // Colours arrive here as decimal numbers; names and hexadecimal are understood only by
            // the colour text setters.
            if (!empty) m_fontColor = value;
            break;
        case AXFourCC("BCLR"):
            if (!empty) m_backgroundColor = value;
            break;
        case AXFourCC("HALG"):
            if (!empty) m_horizontalAlign = static_cast<int16_t>(value);
            break;
        case AXFourCC("VALG"):
            if (!empty) m_verticalAlign = static_cast<int16_t>(value);
            break;
        case AXFourCC("HGHT"):
            if (!empty) SetHeightText(text);
            break;
        case AXFourCC("WDTH"):
            if (!empty) SetWidthText(text);
            break;
        case AXFourCC("BSZE"):
            if (!empty) SetBorderSizeText(text);
            break;
        case AXFourCC("TBCL"):
            if (!empty) m_tableBackgroundColor = value;
            break;
        case AXFourCC("CPAD"):
            if (!empty) SetCellPaddingText(text);
            break;
        case AXFourCC("CSPC"):
            if (!empty) SetCellSpacingText(text);
            break;
        // A known tag that stores nothing; without this case it would return 1 like an unknown
        // one.
        case AXFourCC("WRAP"): break;
        default: return 1;
    }
    return empty ? 3 : 0;
}

void CReportColumnFormat::GetAreaName(CAXString& text) const {
    if (const char* name = GetReportAreaName(m_area)) text.Assign(name);
}

void CReportColumnFormat::GetColorName(int32_t value, CAXString& text) {
    if (value == kUseXsl) {
        text.Assign(kUseXslText);
        return;
    }
    // The table is searched by value, so 0x0000FF shows as "Blue", while 0x000040 matches no entry
    // and shows as "000040". ParseColor turns either text back into the same number.
    for (const ReportColor& color : kReportColors) {
        if (color.value == value) {
            text.Assign(color.name);
            return;
        }
    }
    text.Format(64, "%06X", static_cast<unsigned>(value));
}

int32_t CReportColumnFormat::ParseColor(const CAXString& text) {
    if (MeansUseXsl(text)) return kUseXsl;
    // Names are tried before the hexadecimal reading, which would otherwise take the leading hex
    // digits of some of them as a number.
    for (const ReportColor& color : kReportColors) {
        if (text.CompareText(color.name) == 0) return color.value;
    }
    // Hexadecimal as "%x" reads it: blanks, an optional "0x", then the digits.
    const char* p = text.GetCString();
    while (isspace(static_cast<unsigned char>(*p))) ++p;
    if (*p == '+') ++p;
    // The prefix is skipped only when a hex digit follows; otherwise the 0 itself is read as the
    // number.
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && isxdigit(static_cast<unsigned char>(p[2]))) p += 2;
    if (!isxdigit(static_cast<unsigned char>(*p))) return kUseXsl;
    uint64_t number = 0;
    // Reading stops at the first character that is no hex digit and keeps what it has: "12zz"
    // gives 0x12, which is 18.
    while (isxdigit(static_cast<unsigned char>(*p))) {
        const char ch = static_cast<char>(tolower(static_cast<unsigned char>(*p++)));
        number = number * 16 +
                 static_cast<uint64_t>(isdigit(static_cast<unsigned char>(ch)) ? ch - '0' : ch - 'a' + 10);
        // Tested after each digit, so a long text cannot overflow the number. Leading zeros do no
        // harm: "000000FF" is still 255. Accepted colours stay at or below 0xFFFFFF and can never
        // be mistaken for -1.
        if (number >= 0x1000000) return kUseXsl;
    }
    return static_cast<int32_t>(number);
}

void CReportColumnFormat::GetFontSizeText(CAXString& text) const {
    FormatSetting(m_fontSize, text);
}
bool CReportColumnFormat::SetFontSizeText(const CAXString& text) {
    return ParseSetting(text, kFontSizeMin, kFontSizeMax, m_fontSize);
}
bool CReportColumnFormat::IsValidFontSizeText(const CAXString& text) {
    return IsValidSetting(text, kFontSizeMin, kFontSizeMax);
}

void CReportColumnFormat::GetHeightText(CAXString& text) const {
    FormatSetting(m_height, text);
}
// Height and width start at 1, so "0" is refused and the old value stays.
bool CReportColumnFormat::SetHeightText(const CAXString& text) {
    return ParseSetting(text, 1, kShortMax, m_height);
}
bool CReportColumnFormat::IsValidHeightText(const CAXString& text) {
    return IsValidSetting(text, 1, kShortMax);
}

void CReportColumnFormat::GetWidthText(CAXString& text) const {
    FormatSetting(m_width, text);
}
bool CReportColumnFormat::SetWidthText(const CAXString& text) {
    return ParseSetting(text, 1, kShortMax, m_width);
}
bool CReportColumnFormat::IsValidWidthText(const CAXString& text) {
    return IsValidSetting(text, 1, kShortMax);
}

void CReportColumnFormat::GetBorderSizeText(CAXString& text) const {
    FormatSetting(m_borderSize, text);
}
// Unlike height and width, a border size of 0 is accepted, as are a cell padding and a cell
// spacing of 0.
bool CReportColumnFormat::SetBorderSizeText(const CAXString& text) {
    return ParseSetting(text, 0, kShortMax, m_borderSize);
}
bool CReportColumnFormat::IsValidBorderSizeText(const CAXString& text) {
    return IsValidSetting(text, 0, kShortMax);
}

void CReportColumnFormat::GetCellPaddingText(CAXString& text) const {
    FormatSetting(m_cellPadding, text);
}
bool CReportColumnFormat::SetCellPaddingText(const CAXString& text) {
    return ParseSetting(text, 0, kShortMax, m_cellPadding);
}
bool CReportColumnFormat::IsValidCellPaddingText(const CAXString& text) {
    return IsValidSetting(text, 0, kShortMax);
}

void CReportColumnFormat::GetCellSpacingText(CAXString& text) const {
    FormatSetting(m_cellSpacing, text);
}
bool CReportColumnFormat::SetCellSpacingText(const CAXString& text) {
    return ParseSetting(text, 0, kShortMax, m_cellSpacing);
}
bool CReportColumnFormat::IsValidCellSpacingText(const CAXString& text) {
    return IsValidSetting(text, 0, kShortMax);
}

void CReportColumnFormat::GetFontColorText(CAXString& text) const {
    GetColorName(m_fontColor, text);
}
bool CReportColumnFormat::SetFontColorText(const CAXString& text) {
    // The colour is stored before the text is judged: an unreadable text resets it to -1 and
    // returns false, where a number setter would keep the old value. The other two colour setters
    // work the same way.
    m_fontColor = ParseColor(text);
    return IsValidColorText(text);
}

void CReportColumnFormat::GetBackgroundColorText(CAXString& text) const {
    GetColorName(m_backgroundColor, text);
}
bool CReportColumnFormat::SetBackgroundColorText(const CAXString& text) {
    m_backgroundColor = ParseColor(text);
    return IsValidColorText(text);
}

void CReportColumnFormat::GetTableBackgroundColorText(CAXString& text) const {
    GetColorName(m_tableBackgroundColor, text);
}
bool CReportColumnFormat::SetTableBackgroundColorText(const CAXString& text) {
    m_tableBackgroundColor = ParseColor(text);
    return IsValidColorText(text);
}

// ParseColor gives -1 both for a deliberate "<use xsl>" and for an unreadable text; the first test
// tells the two apart.
bool CReportColumnFormat::IsValidColorText(const CAXString& text) {
    return MeansUseXsl(text) || ParseColor(text) != kUseXsl;
}

// ---------------------------------------------------------------------------
// CReportColumnFormatList

CReportColumnFormatList::CReportColumnFormatList() = default;

// Pointers handed out by GetFormat, FindByArea or the collecting methods are dead after this.
CReportColumnFormatList::~CReportColumnFormatList() {
    DestroyAll();
}

void CReportColumnFormatList::CopyTo(CReportColumnFormatList& target) const {
    // Without this test, copying a list onto itself would delete the formats about to be copied.
    if (&target == this) return;
    target.DestroyAll();
    for (int32_t i = 1; i <= GetCount(); ++i) {
        const CReportColumnFormat* format = GetFormat(i);
        if (format == nullptr) continue;
        auto copy = std::make_unique<CReportColumnFormat>(*format);
        // The copy is released only once the target has accepted it; a refused one is freed by its
        // unique_ptr.
        if (target.AddFormat(copy.get())) copy.release();
    }
}

bool CReportColumnFormatList::ReadFromBuffer(CAXReqBuffer& buffer) {
    DestroyAll();
    const int32_t count = buffer.ReadInt();
    // Each format takes 46 bytes, so a count of 3 needs 138 left in the buffer. The check comes
    // before anything is allocated for a false count.
    if (!buffer.CountFits(count, kFormatBytes)) return false;
    for (int32_t i = 0; i < count; ++i) {
        auto format = std::make_unique<CReportColumnFormat>();
        // The format being read is freed on failure, but those read before it stay in the list.
        if (!format->ReadFromBuffer(buffer)) return false;
        if (!AddFormat(format.get())) return false;
        format.release();
    }
    return true;
}

bool CReportColumnFormatList::WriteToBuffer(CAXReqBuffer& buffer) const {
    // Formats flagged deleted are counted and written too, so the count agrees with what follows
    // it.
    buffer.WriteInt(GetCount());
    for (int32_t i = 1; i <= GetCount(); ++i) {
        if (const CReportColumnFormat* format = GetFormat(i)) format->WriteToBuffer(buffer);
    }
    return true;
}

bool CReportColumnFormatList::HasColumnFormats(int32_t fieldId) const {
    for (int32_t i = 1; i <= GetCount(); ++i) {
        const CReportColumnFormat* format = GetFormat(i);
        // Area formats carry field id 0, so asking for field 0 answers true as soon as a live area
        // format exists.
        if (format != nullptr && !format->IsDeleted() && format->m_fieldId == fieldId) return true;
    }
    return false;
}

bool CReportColumnFormatList::Contains(const CReportColumnFormat* format) const {
    if (format == nullptr) return false;
    for (int32_t i = 1; i <= GetCount(); ++i) {
        // Compares addresses only and never looks inside the format; an equal copy does not count.
        if (GetFormat(i) == format) return true;
    }
    return false;
}

void CReportColumnFormatList::AddDefaultFormats(int32_t reportType) {
    // Types 2 and 4 get all eight areas, any other type five. Calling this again adds nothing for
    // an area that still has a live format.
    const bool graphing = reportType == 2 || reportType == 4;
    EnsureAreaFormat(kAreaReportHeader);
    EnsureAreaFormat(kAreaDetailTable);
    EnsureAreaFormat(kAreaColumnHeading);
    if (graphing) EnsureAreaFormat(kAreaRowHeading);
    EnsureAreaFormat(kAreaDataCells);
    if (graphing) {
        EnsureAreaFormat(kAreaRowTotals);
        EnsureAreaFormat(kAreaColumnTotals);
    }
    EnsureAreaFormat(kAreaReportFooter);
}

void CReportColumnFormatList::EnsureAreaFormat(int16_t area) {
    for (int32_t i = 1; i <= GetCount(); ++i) {
        const CReportColumnFormat* format = GetFormat(i);
        // A flagged format does not count, so a new one can be appended beside it. Column formats
        // cannot match an area code, because their area is 0.
        if (format != nullptr && !format->IsDeleted() && format->m_area == area) return;
    }
    auto format = std::make_unique<CReportColumnFormat>();
    format->m_area = area;
    // With the parent equal to the area and field id 0, GetKey returns the plain area code, which
    // is what FindByArea is given to find an area format.
    format->m_parentArea = area;
    format->m_fieldId = 0;
    if (AddFormat(format.get())) format.release();
}

bool CReportColumnFormatList::EnsureColumnFormats(int32_t fieldId) {
    if (HasColumnFormats(fieldId)) return true;
    // All three are built before the list is touched, so a failed allocation needs no undoing.
    std::unique_ptr<CReportColumnFormat> made[3];
    const int16_t parents[3] = {kAreaColumnHeading, kAreaDataCells, kAreaColumnTotals};
    for (int i = 0; i < 3; ++i) {
        made[i].reset(new (std::nothrow) CReportColumnFormat());
        if (!made[i]) return false;  // "Failed to create format objects": the others go with made
        made[i]->m_area = 0;
        made[i]->m_parentArea = parents[i];
        made[i]->m_fieldId = fieldId;
    }
    const int32_t before = GetCount();
    for (auto& format : made) {
        // The array still owns the formats here and frees them on return, so those already
        // appended must leave the list first. With 8 formats before and the third one refused,
        // RemoveItems(2, 9) takes back two from position 9.
        if (!AddFormat(format.get())) {
            // Take back what was appended, so that the column gets all three or none.
            RemoveItems(static_cast<uint32_t>(GetCount() - before), before + 1);
            return false;
        }
    }
    // Ownership passes to the list only now that all three are in it.
    for (auto& format : made) format.release();
    return true;
}

void CReportColumnFormatList::RemoveColumnFormats(int32_t fieldId) {
    // Runs backwards because DeleteFormat may take the entry out, which shifts only the positions
    // after it. Field id 0 would match the area formats.
    for (int32_t i = GetCount(); i >= 1; --i) {
        CReportColumnFormat* format = GetFormat(i);
        if (format != nullptr && format->m_fieldId == fieldId) DeleteFormat(format);
    }
}

bool CReportColumnFormatList::DeleteFormat(CReportColumnFormat* format) {
    if (format == nullptr) return false;
    for (int32_t i = GetCount(); i >= 1; --i) {
        // The format is looked up by address before it is touched, so a pointer that the list does
        // not hold is never followed.
        if (GetFormat(i) != format) continue;
        format->m_deleted = 1;
        // A record id of -1 means there is no stored record to delete, so the object goes at once
        // and the caller's pointer dies with it. Any other format stays in the list, flagged.
        if (format->m_recordId == -1) {
            RemoveItems(1, i);
            delete format;
        }
        return true;
    }
    return false;
}

void CReportColumnFormatList::DeleteAll() {
    // Formats with a record id remain, flagged, so the list need not be empty afterwards;
    // DestroyAll is the one that empties it.
    for (int32_t i = GetCount(); i >= 1; --i) DeleteFormat(GetFormat(i));
}

void CReportColumnFormatList::DestroyAll() {
    RemoveAllItems<CReportColumnFormat>(*this, true);
}

void CReportColumnFormatList::CollectColumnFormats(LList& out, const CReportColumnFormat& areaFormat) const {
    // Area 0 marks a column format, which has no columns beneath it.
    if (areaFormat.m_area == 0) return;
    CollectAreaColumnFormats(out, areaFormat.m_area);
}

void CReportColumnFormatList::CollectAreaColumnFormats(LList& out, int32_t area) const {
    for (int32_t i = 1; i <= GetCount(); ++i) {
        CReportColumnFormat* format = GetFormat(i);
        // The area test is needed because an area format also names its own area as parent. The
        // results come in list order and still belong to this list.
        if (format != nullptr && !format->IsDeleted() && format->m_area == 0 && format->m_parentArea == area)
            out.AppendIfNotNull(format);
    }
}

void CReportColumnFormatList::MoveColumnLater(int32_t fieldId) {
    MoveColumn(fieldId, true);
}

void CReportColumnFormatList::MoveColumnEarlier(int32_t fieldId) {
    MoveColumn(fieldId, false);
}

void CReportColumnFormatList::MoveColumn(int32_t fieldId, bool later) {
    // The column's three formats lie apart in the list, so each is moved within its own group:
    // past the neighbouring live format with the same parent.
    for (int32_t area : {kAreaColumnHeading, kAreaDataCells, kAreaColumnTotals}) {
        LList column;
        CollectAreaColumnFormats(column, area);
        const int32_t count = column.GetCount();
        // The bounds leave out the format that has no neighbour: the last when moving later, the
        // first when moving earlier. The loop walks the collected list, whose order does not
        // change when MoveItem alters this one.
        for (int32_t i = later ? 1 : 2; later ? i < count : i <= count; ++i) {
            auto* format = static_cast<CReportColumnFormat*>(column.GetItemPtrAt(i));
            if (format->m_fieldId != fieldId) continue;
            void* neighbour = column.GetItemPtrAt(later ? i + 1 : i - 1);
            // Positions in the group differ from those in the whole list, so both are looked up
            // again. With two columns appended one after the other to an empty list, the headings
            // are 1 and 2 in their group but 1 and 4 here.
            const int32_t from = IndexOf(&format);
            const int32_t to = IndexOf(&neighbour);
            if (from != 0 && to != 0) MoveItem(from, to);
        }
    }
}

CReportColumnFormat* CReportColumnFormatList::FindByArea(int32_t key) const {
    for (int32_t i = 1; i <= GetCount(); ++i) {
        CReportColumnFormat* format = GetFormat(i);
        // A column format's key is its parent plus its field id, so the heading of field 12
        // answers to 3012. When several formats share a key, the first in the list wins.
        if (format != nullptr && format->GetKey() == key) return format;
    }
    return nullptr;
}

bool CReportColumnFormatList::RebuildForColumns(const CAdvDynamicArray& fieldIds, int16_t grouping) {
    // Nothing is cleared first: existing formats keep their settings, and those of columns absent
    // from fieldIds stay. After a false result, the columns handled so far keep their formats.
    AddDefaultFormats(grouping);
    for (int32_t i = 1; i <= fieldIds.GetCount(); ++i)
        if (!EnsureColumnFormats(fieldIds.GetValueAt(i))) return false;
    return true;
}
