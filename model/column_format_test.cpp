/*
 * Checks single report column formats first, then the list that holds them. A format keeps its
 * settings as numbers in which -1 stands for "<use xsl>", and texts are turned into those numbers
 * and back. In the list a format is found by a key made of an area number and a field id, so 3007
 * is field 7 in area 3000, while 3000 alone is the area itself. Whether a format has a record id
 * decides how removal treats it: a stored one stays and is flagged, an unsaved one leaves the
 * list. The list tests therefore build formats, mark them stored where needed, and only then
 * remove or copy them.
 */
#include "model/column_format.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/values/ax_req_buffer.h"
#include "testing/wire.h"

namespace {

// The keys of the formats not flagged deleted, in list order.
std::vector<int32_t> Keys(const CReportColumnFormatList& list) {
    std::vector<int32_t> keys;
    // List positions are 1-based, so the loop runs up to and including GetCount().
    for (int32_t i = 1; i <= list.GetCount(); ++i) {
        if (!list.GetFormat(i)->IsDeleted()) keys.push_back(list.GetFormat(i)->GetKey());
    }
    return keys;
}

// Gives the format at position i the record id 100 + i, so the second gets 102. From then on the
// list treats these formats as stored, and formats added later still count as unsaved.
void MarkStored(CReportColumnFormatList& list) {
    for (int32_t i = 1; i <= list.GetCount(); ++i) list.GetFormat(i)->m_recordId = 100 + i;
}

TEST(ReportColumnFormatTest, ParseColorAndColorName) {
    struct Case {
        const char* text;
        int32_t value;
    };
    // Colour names must match in case: "Red" is a name, but "red" is neither a name nor a hex
    // number and gives -1. Other texts are read as hex with or without "0x", up to FFFFFF;
    // "1000000" is one past that and is refused.
    const Case cases[] = {
        {"Red", 0xFF0000}, {"red", -1},          {"ff", 0x0000FF}, {"1000000", -1},       {"<use xsl>", -1},
        {"", -1},          {"FFFFFF", 0xFFFFFF}, {"0x80", 0x80},   {"Fuchsia", 0xFF00FF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.value, CReportColumnFormat::ParseColor(CAXString(c.text))) << c.text;

    CAXString name;
    // A value without a name comes back as hex digits in capitals, while 255 is 0x0000FF and so
    // has the name Blue.
    CReportColumnFormat::GetColorName(0x123456, name);
    EXPECT_STREQ("123456", name.GetCString());
    CReportColumnFormat::GetColorName(255, name);
    EXPECT_STREQ("Blue", name.GetCString());
    CReportColumnFormat::GetColorName(-1, name);
    EXPECT_STREQ("<use xsl>", name.GetCString());
    CReportColumnFormat::GetColorName(0xabcdef, name);
    EXPECT_STREQ("ABCDEF", name.GetCString());
    // Every named colour reads back as itself.
    for (const ReportColor& color : kReportColors) {
        CReportColumnFormat::GetColorName(color.value, name);
        EXPECT_EQ(color.value, CReportColumnFormat::ParseColor(name)) << color.name;
    }
}

TEST(ReportColumnFormatTest, ValueTextsLeadWithUseXsl) {
    // The value -1 picks the leading entry, and the names proper start at 0. With a count of 4 the
    // value 3 is the last name; with a count of 5 the value 5 is one too far and gives null.
    EXPECT_STREQ("<use xsl>", GetFormatValueText(kHorizontalAlignNames, 4, -1));
    EXPECT_STREQ("Justify", GetFormatValueText(kHorizontalAlignNames, 4, 3));
    EXPECT_STREQ("Baseline", GetFormatValueText(kVerticalAlignNames, 4, 3));
    EXPECT_STREQ("900", GetFormatValueText(kFontWeightNames, 9, 8));
    EXPECT_EQ(nullptr, GetFormatValueText(kFontFamilyNames, 5, 5));
    EXPECT_STREQ("Report Footer", GetReportAreaName(8000));
    EXPECT_EQ(nullptr, GetReportAreaName(0));
}

TEST(ReportColumnFormatTest, TextSettersKeepTheValueForTextsOutOfRange) {
    CReportColumnFormat format;
    format.m_fontSize = 12;
    // A refused text returns false and leaves the 12 in place. 96 is the largest size taken, and
    // "12pt" fails because letters follow the number.
    EXPECT_FALSE(format.SetFontSizeText(CAXString("3")));
    EXPECT_FALSE(format.SetFontSizeText(CAXString("97")));
    EXPECT_FALSE(format.SetFontSizeText(CAXString("12pt")));
    EXPECT_EQ(12, format.m_fontSize);
    EXPECT_TRUE(format.SetFontSizeText(CAXString("96")));
    EXPECT_EQ(96, format.m_fontSize);
    // An empty text counts as a choice, not an error: it puts the setting back to -1.
    EXPECT_TRUE(format.SetFontSizeText(CAXString("")));
    EXPECT_EQ(-1, format.m_fontSize);

    format.m_height = 20;
    // Zero is judged per setting: a height of 0 is refused, but a border size of 0 is a real value
    // and differs from -1.
    EXPECT_FALSE(format.SetHeightText(CAXString("0")));
    EXPECT_EQ(20, format.m_height);
    EXPECT_TRUE(format.SetBorderSizeText(CAXString("0")));
    EXPECT_EQ(0, format.m_borderSize);
    EXPECT_FALSE(format.SetCellPaddingText(CAXString("-1")));
    EXPECT_TRUE(format.SetCellSpacingText(CAXString("<use xsl>")));

    EXPECT_TRUE(CReportColumnFormat::IsValidFontSizeText(CAXString("<use xsl>")));
    EXPECT_FALSE(CReportColumnFormat::IsValidWidthText(CAXString("0")));
    EXPECT_TRUE(CReportColumnFormat::IsValidColorText(CAXString("Navy")));
    EXPECT_FALSE(CReportColumnFormat::IsValidColorText(CAXString("navy")));

    // A colour setter stores what ParseColor makes of any text.
    EXPECT_FALSE(format.SetFontColorText(CAXString("nope")));
    EXPECT_EQ(-1, format.m_fontColor);
    EXPECT_TRUE(format.SetTableBackgroundColorText(CAXString("C0C0C0")));

    CAXString text;
    format.GetTableBackgroundColorText(text);
    EXPECT_STREQ("Silver", text.GetCString());
    format.GetFontSizeText(text);
    EXPECT_STREQ("<use xsl>", text.GetCString());
    // The border size set to 0 above must read "0"; only -1 reads "<use xsl>".
    format.GetBorderSizeText(text);
    EXPECT_STREQ("0", text.GetCString());
}

TEST(ReportColumnFormatTest, FormatTags) {
    struct Case {
        const char* tag;
        const char* text;
        int32_t result;
    };
    // The result is 0 for a tag that was handled, 3 for an empty text and 1 for NAME. WDTH with
    // "0" also gives 0 although the width setter refuses it, so a result of 0 does not prove that
    // the field changed.
    const Case cases[] = {
        {"FONT", "2", 0},  {"SIZE", "14", 0}, {"WGHT", "6", 0}, {"COLR", "255", 0},
        {"BCLR", "16", 0}, {"HALG", "2", 0},  {"VALG", "1", 0}, {"HGHT", "30", 0},
        {"WDTH", "0", 0},  {"BSZE", "1", 0},  {"TBCL", "7", 0}, {"CPAD", "4", 0},
        {"CSPC", "2", 0},  {"WRAP", "1", 0},  {"FONT", "", 3},  {"NAME", "x", 1},
    };
    // One format takes the cases in turn, so the later empty FONT meets the 2 stored by the first
    // case.
    CReportColumnFormat format;
    for (const Case& c : cases) {
        // Packs the four characters into one number with the first in the highest byte: "FONT"
        // becomes 0x464F4E54.
        const int32_t tag = (c.tag[0] << 24) | (c.tag[1] << 16) | (c.tag[2] << 8) | c.tag[3];
        EXPECT_EQ(c.result, format.SetFieldFromText(tag, CAXString(c.text))) << c.tag;
    }
    EXPECT_EQ(2, format.m_fontFamily);  // the empty FONT changed nothing
    EXPECT_EQ(14, format.m_fontSize);
    EXPECT_EQ(6, format.m_fontWeight);
    EXPECT_EQ(255, format.m_fontColor);
    EXPECT_EQ(16, format.m_backgroundColor);
    EXPECT_EQ(2, format.m_horizontalAlign);
    EXPECT_EQ(1, format.m_verticalAlign);
    EXPECT_EQ(30, format.m_height);
    EXPECT_EQ(-1, format.m_width);  // the setter refused 0
    EXPECT_EQ(1, format.m_borderSize);
    EXPECT_EQ(7, format.m_tableBackgroundColor);
    EXPECT_EQ(4, format.m_cellPadding);
    EXPECT_EQ(2, format.m_cellSpacing);
}

TEST(ReportColumnFormatTest, CopiesCarryTheRecordBaseAndAreaNames) {
    CReportColumnFormat format;
    format.m_recordId = 4;
    format.m_deleted = 1;
    format.m_area = kAreaRowTotals;
    format.m_parentArea = kAreaRowTotals;
    format.m_fontColor = 0x112233;
    CReportColumnFormat copy(format);
    // The record id and the deleted flag must travel with the copy; without them a stored format
    // would pass for an unsaved one and be removed without a flag.
    EXPECT_EQ(4, copy.m_recordId);
    EXPECT_EQ(1, copy.m_deleted);
    EXPECT_TRUE(ax::testing::RoundTrips(format, copy));
    EXPECT_EQ(6000, copy.GetKey());

    CAXString name("kept");
    copy.GetAreaName(name);
    EXPECT_STREQ("Row Totals", name.GetCString());
    // Area 0 has no name, and GetAreaName then leaves the caller's text alone instead of clearing
    // it.
    copy.m_area = 0;
    name = "kept";
    copy.GetAreaName(name);
    EXPECT_STREQ("kept", name.GetCString());
}

TEST(ReportColumnFormatListTest, DefaultFormatsByReportType) {
    CReportColumnFormatList list;
    list.AddDefaultFormats(3);
    EXPECT_EQ((std::vector<int32_t>{1000, 2000, 3000, 5000, 8000}), Keys(list));
    // A second call finds the areas already present and adds nothing, so the count stays at 5.
    list.AddDefaultFormats(3);
    EXPECT_EQ(5, list.GetCount());
    for (int32_t type : {2, 4}) {
        CReportColumnFormatList graphing;
        graphing.AddDefaultFormats(type);
        EXPECT_EQ((std::vector<int32_t>{1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000}), Keys(graphing));
    }
    const CReportColumnFormat* header = list.FindByArea(1000);
    ASSERT_NE(nullptr, header);
    // A default format sets nothing of its own: its size is -1, and field id 0 marks it as
    // belonging to the whole area.
    EXPECT_EQ(-1, header->m_fontSize);
    EXPECT_EQ(0, header->m_fieldId);
}

TEST(ReportColumnFormatListTest, ColumnFormatsAreAddedOnceAndRemovedByFlag) {
    CReportColumnFormatList list;
    // One field gets three formats, in areas 3000, 5000 and 7000, and asking again adds none.
    ASSERT_TRUE(list.EnsureColumnFormats(7));
    EXPECT_EQ((std::vector<int32_t>{3007, 5007, 7007}), Keys(list));
    ASSERT_TRUE(list.EnsureColumnFormats(7));
    EXPECT_EQ(3, list.GetCount());
    EXPECT_TRUE(list.HasColumnFormats(7));

    MarkStored(list);
    list.RemoveColumnFormats(7);
    EXPECT_EQ(3, list.GetCount());  // stored formats stay, flagged
    EXPECT_FALSE(list.HasColumnFormats(7));
    // Flagged formats no longer count as present, so three fresh ones join the three flagged ones,
    // making 6.
    ASSERT_TRUE(list.EnsureColumnFormats(7));
    EXPECT_EQ(6, list.GetCount());
    EXPECT_TRUE(list.FindByArea(3007)->IsDeleted());  // the first with the key, deleted or not

    list.RemoveColumnFormats(7);
    EXPECT_EQ(3, list.GetCount());  // the unsaved ones went at once
    // The three left are stored, so even DeleteAll keeps them in the list.
    list.DeleteAll();
    EXPECT_EQ(3, list.GetCount());
}

TEST(ReportColumnFormatListTest, MovingAColumnMovesItsThreeFormats) {
    CReportColumnFormatList list;
    list.AddDefaultFormats(3);
    for (int32_t field : {10, 20, 30}) list.EnsureColumnFormats(field);
    // Swaps field 10 with the next column: 10, 20, 30 becomes 20, 10, 30.
    list.MoveColumnLater(10);
    LList headings;
    list.CollectAreaColumnFormats(headings, 3000);
    ASSERT_EQ(3, headings.GetCount());
    const int32_t expected[] = {20, 10, 30};
    for (int32_t i = 1; i <= 3; ++i)
        EXPECT_EQ(expected[i - 1], static_cast<CReportColumnFormat*>(headings.GetItemPtrAt(i))->m_fieldId);
    // The same order must show in another area, since a move has to shift the column's formats in
    // all three areas together.
    LList cells;
    list.CollectColumnFormats(cells, *list.FindByArea(5000));
    EXPECT_EQ(20, static_cast<CReportColumnFormat*>(cells.GetItemPtrAt(1))->m_fieldId);

    // From 20, 10, 30 this gives 20, 30, 10. Field 10 is then last, so the next call changes
    // nothing.
    list.MoveColumnEarlier(30);
    list.MoveColumnLater(10);  // the last column cannot move later
    LList totals;
    list.CollectAreaColumnFormats(totals, 7000);
    const int32_t after[] = {20, 30, 10};
    for (int32_t i = 1; i <= 3; ++i)
        EXPECT_EQ(after[i - 1], static_cast<CReportColumnFormat*>(totals.GetItemPtrAt(i))->m_fieldId);

    LList none;
    list.CollectColumnFormats(none, *list.FindByArea(3010));  // a column format has area 0
    EXPECT_EQ(0, none.GetCount());
}

TEST(ReportColumnFormatListTest, ReadingReplacesCopyingDuplicatesAndMissingListsEmpty) {
    CReportColumnFormatList list;
    list.AddDefaultFormats(2);
    list.EnsureColumnFormats(5);
    MarkStored(list);
    list.GetFormat(2)->m_deleted = 1;
    CReportColumnFormatList copy;
    // The copy starts with five formats of its own, so equal counts after the round trip show that
    // reading replaced them and did not append.
    copy.AddDefaultFormats(3);
    ASSERT_TRUE(ax::testing::RoundTrips(list, copy));
    EXPECT_EQ(list.GetCount(), copy.GetCount());

    CReportColumnFormatList target;
    list.CopyTo(target);
    ASSERT_EQ(list.GetCount(), target.GetCount());
    EXPECT_TRUE(target.GetFormat(2)->IsDeleted());
    EXPECT_EQ(102, target.GetFormat(2)->m_recordId);
    // CopyTo makes new formats: the target holds the same data but not the list's own objects.
    EXPECT_FALSE(target.Contains(list.GetFormat(1)));
    EXPECT_TRUE(target.Contains(target.GetFormat(1)));

    CAXReqBuffer missing;
    // A count of -1 stands for a missing list. The position then goes back to just behind the
    // header so that the read meets this count; it returns false and still empties the target.
    missing.WriteInt(-1);
    missing.SetPosition(CAXReqBuffer::kHeaderSize);
    EXPECT_FALSE(target.ReadFromBuffer(missing));
    EXPECT_EQ(0, target.GetCount());
}

}  // namespace
