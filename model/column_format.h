// Formatting of list reports: fonts, colours, alignment and table settings
// for a whole report area or for one column's heading, cells or total; the
// list of a report's formats; the colour names and the other value texts
// that the formatting choices show. One thread at a time.
#pragma once

#include <cstdint>

#include "foundation/values/ax_array.h"
#include "foundation/values/ax_string.h"
#include "model/record_base.h"

class CAXReqBuffer;

// The value of a setting left to the style sheet, and its text.
constexpr int32_t kUseXsl = -1;
inline constexpr const char kUseXslText[] = "<use xsl>";

// The 16 named colours, in the order the colour choices show them.
struct ReportColor {
    const char* name;
    int32_t value;
};
inline constexpr ReportColor kReportColors[] = {
    {"Black", 0x000000},  {"Navy", 0x000080},    {"Blue", 0x0000FF},   {"Green", 0x008000},
    {"Teal", 0x008080},   {"Lime", 0x00FF00},    {"Aqua", 0x00FFFF},   {"Maroon", 0x800000},
    {"Purple", 0x800080}, {"Olive", 0x808000},   {"Gray", 0x808080},   {"Silver", 0xC0C0C0},
    {"Red", 0xFF0000},    {"Fuchsia", 0xFF00FF}, {"Yellow", 0xFFFF00}, {"White", 0xFFFFFF},
};

// Texts of the other format settings, indexed by their value.
inline constexpr const char* kFontFamilyNames[] = {"Serif", "Sans Serif", "Cursive", "Monospace", "Fantasy"};
inline constexpr const char* kFontWeightNames[] = {"100", "200", "300", "400", "500",
                                                   "600", "700", "800", "900"};
inline constexpr const char* kHorizontalAlignNames[] = {"Left", "Center", "Right", "Justify"};
inline constexpr const char* kVerticalAlignNames[] = {"Top", "Middle", "Bottom", "Baseline"};

// The text of a value of one of the tables above, "<use xsl>" for -1; null
// for a value outside the table.
const char* GetFormatValueText(const char* const* names, int32_t count, int32_t value);

// Report areas; a column format's parent area is 3000, 5000 or 7000.
enum ReportArea : int16_t {
    kAreaReportHeader = 1000,
    kAreaDetailTable = 2000,
    kAreaColumnHeading = 3000,
    kAreaRowHeading = 4000,
    kAreaDataCells = 5000,
    kAreaRowTotals = 6000,
    kAreaColumnTotals = 7000,
    kAreaReportFooter = 8000,
};
// The name of an area code; null for any other value.
const char* GetReportAreaName(int32_t area);

// One format. Every setting may be -1 (the style sheet's own). Wire form: the
// record base, then i16 font family, i16 font size, i16 font weight, i32 font
// colour, i32 background colour, i16 horizontal and i16 vertical alignment,
// i16 height, i16 width, i16 border size, i32 table background colour, i16
// cell padding, i16 cell spacing, i16 area, i16 parent area, i32 field id.
class CReportColumnFormat : public CItemWithDBRecordId {
public:
    CReportColumnFormat();
    // Every field, the record base included.
    CReportColumnFormat(const CReportColumnFormat& other);
    CReportColumnFormat& operator=(const CReportColumnFormat& other);
    ~CReportColumnFormat() override;

    bool WriteToBuffer(CAXReqBuffer& buffer) const override;
    // False when the buffer ran short.
    bool ReadFromBuffer(CAXReqBuffer& buffer) override;
    // A new equal format (through a request buffer).
    virtual CReportColumnFormat* Clone() const;
    // The format tags: 0 applied, 3 a known tag with an empty text (nothing
    // changed), 1 a tag formats do not know.
    virtual int32_t SetFieldFromText(int32_t tag, const CAXString& text);

    // Parent area plus field id.
    int32_t GetKey() const { return m_parentArea + m_fieldId; }
    // The area's name; the text is left alone for a format whose area is no area code.
    void GetAreaName(CAXString& text) const;
    // The colour's name, "<use xsl>" for -1, else six upper-case hex digits.
    static void GetColorName(int32_t value, CAXString& text);
    // -1 for "<use xsl>", an empty text, an unknown text and a value above
    // 0xFFFFFF; a colour name (exact case) gives its value; else hexadecimal.
    static int32_t ParseColor(const CAXString& text);

    // Text forms of the settings the formatting page edits: "<use xsl>" for
    // -1; colours by GetColorName, numbers in decimal. A setter answers true
    // when it took the text ("<use xsl>" and the empty text give -1) and
    // false, with the value unchanged, for a number out of range or no number.
    // A colour setter always stores ParseColor of the text.
    void GetFontSizeText(CAXString& text) const;
    bool SetFontSizeText(const CAXString& text);
    static bool IsValidFontSizeText(const CAXString& text);
    void GetHeightText(CAXString& text) const;
    bool SetHeightText(const CAXString& text);
    static bool IsValidHeightText(const CAXString& text);
    void GetWidthText(CAXString& text) const;
    bool SetWidthText(const CAXString& text);
    static bool IsValidWidthText(const CAXString& text);
    void GetBorderSizeText(CAXString& text) const;
    bool SetBorderSizeText(const CAXString& text);
    static bool IsValidBorderSizeText(const CAXString& text);
    void GetCellPaddingText(CAXString& text) const;
    bool SetCellPaddingText(const CAXString& text);
    static bool IsValidCellPaddingText(const CAXString& text);
    void GetCellSpacingText(CAXString& text) const;
    bool SetCellSpacingText(const CAXString& text);
    static bool IsValidCellSpacingText(const CAXString& text);
    void GetFontColorText(CAXString& text) const;
    bool SetFontColorText(const CAXString& text);
    void GetBackgroundColorText(CAXString& text) const;
    bool SetBackgroundColorText(const CAXString& text);
    void GetTableBackgroundColorText(CAXString& text) const;
    bool SetTableBackgroundColorText(const CAXString& text);
    static bool IsValidColorText(const CAXString& text);

    int16_t m_fontFamily = kUseXsl;
    int16_t m_fontSize = kUseXsl;
    int16_t m_fontWeight = kUseXsl;
    int32_t m_fontColor = kUseXsl;
    int32_t m_backgroundColor = kUseXsl;
    int16_t m_horizontalAlign = kUseXsl;
    int16_t m_verticalAlign = kUseXsl;
    int16_t m_height = kUseXsl;
    int16_t m_width = kUseXsl;
    int16_t m_borderSize = kUseXsl;
    int32_t m_tableBackgroundColor = kUseXsl;
    int16_t m_cellPadding = kUseXsl;
    int16_t m_cellSpacing = kUseXsl;
    // An area code for an area format, 0 for a column format.
    int16_t m_area = kUseXsl;
    // The area itself for an area format; 3000, 5000 or 7000 for a column format.
    int16_t m_parentArea = kUseXsl;
    // 0 for an area format.
    int32_t m_fieldId = 0;
};

// The formats of a list report, area and column formats together; owns them.
// Wire form: i32 count (-1 = no list), then each format.
class CReportColumnFormatList : public LList {
public:
    CReportColumnFormatList();
    CReportColumnFormatList(const CReportColumnFormatList&) = delete;
    CReportColumnFormatList& operator=(const CReportColumnFormatList&) = delete;
    ~CReportColumnFormatList() override;

    // Empties the target (deleting its formats), then appends a copy of every format.
    virtual void CopyTo(CReportColumnFormatList& target) const;
    // Deletes every format first, then reads. False for a missing list
    // (count -1, the list stays empty), for a count the remaining bytes
    // cannot hold and for a format that could not be read whole.
    virtual bool ReadFromBuffer(CAXReqBuffer& buffer);
    virtual bool WriteToBuffer(CAXReqBuffer& buffer) const;
    // Whether a format not flagged deleted has that field id.
    virtual bool HasColumnFormats(int32_t fieldId) const;
    // Whether the list holds that very object.
    virtual bool Contains(const CReportColumnFormat* format) const;

    // The area formats a report of that type has: 1000, 2000, 3000, 5000 and
    // 8000, with 4000, 6000 and 7000 for distribution and trend reports.
    void AddDefaultFormats(int32_t reportType);
    // The default formats (grouping value as for AddDefaultFormats), then the
    // formats of each column in order; false at the first that cannot be made.
    bool RebuildForColumns(const CAdvDynamicArray& fieldIds, int16_t grouping);
    // Appends a format of every setting -1 for the area unless a format not
    // flagged deleted has it.
    void EnsureAreaFormat(int16_t area);
    // Appends the heading, cells and total formats of a column unless a
    // format not flagged deleted has the field id; false, with nothing
    // appended, when they could not be made.
    bool EnsureColumnFormats(int32_t fieldId);
    // DeleteFormat on every format of the field id, from the last.
    void RemoveColumnFormats(int32_t fieldId);
    // Flags the format deleted; one never stored is removed and deleted at
    // once. False when the list does not hold it.
    bool DeleteFormat(CReportColumnFormat* format);
    // DeleteFormat on every format, from the last.
    void DeleteAll();
    // Deletes every format and empties the list.
    void DestroyAll();
    // Appends to out (not owning) the column formats not flagged deleted
    // whose parent is the given area format's area; nothing for a format of area 0.
    void CollectColumnFormats(LList& out, const CReportColumnFormat& areaFormat) const;
    void CollectAreaColumnFormats(LList& out, int32_t area) const;
    // Moves the column's heading, cells and total formats behind (before)
    // those of the next (previous) column.
    void MoveColumnLater(int32_t fieldId);
    void MoveColumnEarlier(int32_t fieldId);
    // The first format, deleted ones included, whose key equals the value.
    CReportColumnFormat* FindByArea(int32_t key) const;

    CReportColumnFormat* GetFormat(int32_t index) const {
        return static_cast<CReportColumnFormat*>(GetItemPtrAt(index));
    }
    // Appends and takes over the format; false (the caller keeps it) when refused.
    bool AddFormat(CReportColumnFormat* format) { return AppendIfNotNull(format); }

private:
    void MoveColumn(int32_t fieldId, bool later);
};
