/*
 * Checks the sheet's defaults, wire bytes, comparison, path and classification, then the ordering,
 * searching, reading and copying of lists. Classification is tried three ways: on short texts in
 * memory, on the detail sheets the server ships, and on files written to a temporary folder.
 * Buffer tests write first and then set the position back to just behind the header before they
 * read.
 */
#include "model/style_sheet.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/values/ax_req_buffer.h"
#include "testing/temp_folder.h"
#include "testing/wire.h"

namespace {

// The record id stays that of a new sheet, so tests that need one set it afterwards.
CStyleSheet MakeSheet(const char* name, const char* folder, int16_t type, int16_t scope, int16_t provider) {
    CStyleSheet sheet;
    sheet.m_name = name;
    sheet.m_folder = folder;
    sheet.m_reportType = type;
    sheet.m_scope = scope;
    sheet.m_dataProvider = provider;
    return sheet;
}

TEST(StyleSheetTest, NewAndClearedSheetsHoldTheDefaults) {
    CStyleSheet sheet = MakeSheet("a.xslt", "dir", 3, 2, 4);
    sheet.m_recordId = 7;
    sheet.Clear();
    EXPECT_TRUE(sheet.m_name.IsEmpty());
    EXPECT_TRUE(sheet.m_folder.IsEmpty());
    EXPECT_EQ(0, sheet.m_reportType);
    EXPECT_EQ(0, sheet.m_scope);
    EXPECT_EQ(-1, sheet.m_dataProvider);
    EXPECT_EQ(7, sheet.m_recordId);  // the record base is not the sheet's to clear
    // A new sheet must not start at 0, because 0 is a real provider, the one for "defect".
    EXPECT_EQ(-1, CStyleSheet().m_dataProvider);
}

TEST(StyleSheetTest, WireFormCarriesNoRecordBaseAndRoundTrips) {
    CStyleSheet sheet = MakeSheet("List.xslt", "/srv/sheets", 3, 2, -1);
    sheet.m_recordId = 12;
    // The expected bytes are built by hand: if writing and reading changed their order together, a
    // round trip alone would still pass.
    std::vector<uint8_t> expected;
    ax::testing::AppendText(expected, "List.xslt");
    ax::testing::AppendText(expected, "/srv/sheets");
    ax::testing::AppendShort(expected, 3);
    ax::testing::AppendShort(expected, 2);
    // The data provider -1 as an unsigned 16-bit value.
    ax::testing::AppendShort(expected, 0xFFFF);
    EXPECT_EQ(expected, ax::testing::WrittenBody(sheet));

    CStyleSheet copy;
    // A value that differs from the source's 12 shows that reading neither takes over nor resets
    // the record id.
    copy.m_recordId = 99;
    ASSERT_TRUE(ax::testing::RoundTrips(sheet, copy));
    EXPECT_TRUE(copy.IsSameSheet(sheet));
    EXPECT_EQ(99, copy.m_recordId);

    std::unique_ptr<CStyleSheet> clone(sheet.Clone());
    EXPECT_TRUE(clone->IsSameSheet(sheet));
}

// The tag plays no part; the result depends only on whether the text is empty.
TEST(StyleSheetTest, TaggedValuesChangeNothing) {
    CStyleSheet sheet = MakeSheet("a", "", 1, 1, 0);
    EXPECT_EQ(3, sheet.SetFieldFromText(AXFourCC("NAME"), CAXString("")));
    EXPECT_EQ(0, sheet.SetFieldFromText(AXFourCC("NAME"), CAXString("b")));
    EXPECT_STREQ("a", sheet.m_name.GetCString());
    CAXString name;
    EXPECT_STREQ("a", sheet.GetName(name));
}

TEST(StyleSheetTest, FoldersMatterOnlyForLocalSheets) {
    // Scope 0 is included to show that a sheet without a scope ignores the folder just as scopes 2
    // and 3 do.
    for (int16_t scope : {0, 1, 2, 3}) {
        CStyleSheet a = MakeSheet("x.xslt", "one", 1, scope, 0);
        CStyleSheet b = MakeSheet("x.xslt", "two", 1, scope, 0);
        EXPECT_EQ(scope != 1, a.IsSameSheet(b)) << "scope " << scope;
    }
    const CStyleSheet base = MakeSheet("x.xslt", "f", 1, 2, 0);
    // Each of these sheets differs from the base in one field, so a failing line points at the
    // field that is not compared. The first shows that letter case in names counts.
    EXPECT_FALSE(base.IsSameSheet(MakeSheet("X.xslt", "f", 1, 2, 0)));
    EXPECT_FALSE(base.IsSameSheet(MakeSheet("x.xslt", "f", 3, 2, 0)));
    EXPECT_FALSE(base.IsSameSheet(MakeSheet("x.xslt", "f", 1, 3, 0)));
    EXPECT_FALSE(base.IsSameSheet(MakeSheet("x.xslt", "f", 1, 2, 1)));
}

TEST(StyleSheetTest, ClassificationFollowsRootThenProviderWord) {
    struct Case {
        const char* contents;
        int16_t type;
        int16_t provider;
    };
    // The rows cover a root in lower case, both roots at once (type 3 wins), "user_group" winning
    // over "user" in either order, "WORKBOOK" winning although it comes last in the text, a word
    // without quotes that does not count, and a text with no known root, which leaves type 0 and
    // provider -1.
    const Case cases[] = {
        {"<xsl:template match=\"ambrixdata\">", 1, -1},
        {"<AmbrixData/><NorvaneReport/>", 3, -1},
        {"<x match=\"AmbrixData\"> \"user_group\" then \"user\"", 1, 2},
        {"<AmbrixData> \"user\" then \"user_group\"", 1, 2},
        {"<AmbrixData> \"defect\" \"report\" \"WORKBOOK\"", 1, 10},
        {"<AmbrixData> \"test-config\"", 1, 3},
        {"<AmbrixData> \"Customer\"", 1, 4},
        {"<AmbrixData> user without quotes", 1, -1},
        {"<html>nothing known</html>", 0, -1},
    };
    for (const Case& c : cases) {
        CStyleSheet sheet;
        const CAXString contents(c.contents);
        sheet.ClassifyByRoot(contents);
        // Repeats the step LoadAndClassify takes after reading, so that texts can be tested
        // without files.
        if (sheet.m_reportType == 1) sheet.ClassifyDataProvider(contents);
        EXPECT_EQ(c.type, sheet.m_reportType) << c.contents;
        EXPECT_EQ(c.provider, sheet.m_dataProvider) << c.contents;
    }
}

// Each detail sheet the server ships is taken for the record kind it is
// made for, as the server lists it and the client's local options name it:
// a sheet that fits no record kind makes every print of that kind ask for
// another sheet.
TEST(StyleSheetTest, EachShippedDetailSheetIsTakenForItsOwnRecordKind) {
    const struct {
        const char* name;
        int16_t provider;
    } cases[] = {
        {"CustomerDetailReport.xslt", 4},  {"DefectDetailReport.xslt", 0},     {"FilterDetailReport.xslt", 8},
        {"ReportDetailReport.xslt", 9},    {"TestConfigDetailReport.xslt", 3}, {"UserDetailReport.xslt", 1},
        {"UserGroupDetailReport.xslt", 2}, {"WorkbookDetailReport.xslt", 10},
    };
    for (const auto& c : cases) {
        // The folder already ends in a slash, so GetPath adds none. The provider starts at -1,
        // which no case expects, so the value checked below must come from the file.
        CStyleSheet sheet = MakeSheet(c.name, AX_REPORT_FILES "/StyleSheets/Detail/", 1, 2, -1);
        ASSERT_TRUE(sheet.LoadAndClassify()) << c.name;
        EXPECT_EQ(1, sheet.m_reportType) << c.name;
        EXPECT_EQ(c.provider, sheet.m_dataProvider) << c.name;
    }
}

// Adds nothing to the temporary folder fixture; it only gives the file tests a suite name of their
// own.
class StyleSheetFileTest : public ax::testing::TempFolderTest {};

TEST_F(StyleSheetFileTest, FolderAndNameAreJoinedOnlyForServerAndDatabaseSheets) {
    Put("Detail.xslt", "<AmbrixData> \"customer\"");
    struct Case {
        std::string folder;
        int16_t scope;
        std::string name;
    };
    // The first folder lacks the slash and gets one, the second has it and gets no other. The
    // third sheet is local: its name is the full path, and a folder that does not exist must do no
    // harm.
    const Case cases[] = {
        {dir_, 2, "Detail.xslt"},
        {dir_ + "/", 3, "Detail.xslt"},
        {"/no/such/folder", 1, PathOf("Detail.xslt")},
    };
    for (const Case& c : cases) {
        CStyleSheet sheet = MakeSheet(c.name.c_str(), c.folder.c_str(), 0, c.scope, -1);
        CAXString path;
        sheet.GetPath(path);
        EXPECT_EQ(PathOf("Detail.xslt"), path.GetCString());
        ASSERT_TRUE(sheet.LoadAndClassify()) << c.folder;
        EXPECT_EQ(1, sheet.m_reportType);
        EXPECT_EQ(4, sheet.m_dataProvider);
    }
}

TEST_F(StyleSheetFileTest, AnUnreadableFileLeavesTheSheetAlone) {
    Put("List.xslt", "<NorvaneReport> \"defect\"");
    CStyleSheet sheet = MakeSheet("Missing.xslt", dir_.c_str(), 0, 2, -1);
    EXPECT_FALSE(sheet.LoadAndClassify());
    EXPECT_EQ(0, sheet.m_reportType);

    // A non-detail sheet is not searched for a data provider.
    sheet.m_name = "List.xslt";
    ASSERT_TRUE(sheet.LoadAndClassify());
    EXPECT_EQ(3, sheet.m_reportType);
    // The file does contain "defect", so a search would have set 0 here.
    EXPECT_EQ(-1, sheet.m_dataProvider);
}

TEST(StyleSheetListTest, ListsRoundTripAndReadingAppends) {
    CListStyleSheetList list;
    // The list takes over the new sheet and deletes it later.
    list.AppendIfNotNull(new CStyleSheet(MakeSheet("b.xslt", "", 3, 2, -1)));
    list.AppendIfNotNull(new CStyleSheet(MakeSheet("a.xslt", "", 3, 3, -1)));
    CListStyleSheetList copy;
    ASSERT_TRUE(ax::testing::RoundTrips(list, copy));
    ASSERT_EQ(2, copy.GetCount());
    // "b.xslt" stays first although "a.xslt" would sort before it: neither appending nor reading
    // sorts the list.
    EXPECT_STREQ("b.xslt", copy.GetSheet(1)->m_name.GetCString());

    CAXReqBuffer buffer;
    list.WriteToBuffer(buffer);
    buffer.SetPosition(CAXReqBuffer::kHeaderSize);
    EXPECT_TRUE(copy.ReadFromBuffer(buffer));
    // The two sheets from the round trip stay and two more are appended, so reading the same list
    // again doubles it.
    EXPECT_EQ(4, copy.GetCount());
}

TEST(StyleSheetListTest, MissingAndOversizedListsAreRefused) {
    CAXReqBuffer missing;
    missing.WriteInt(-1);
    missing.SetPosition(CAXReqBuffer::kHeaderSize);
    CStyleSheetList list;
    EXPECT_FALSE(list.ReadFromBuffer(missing));

    CAXReqBuffer huge;
    huge.WriteInt(1000000);
    // Leaves 4 bytes behind the count, far too few for a million sheets of at least 14 bytes each.
    huge.WriteInt(0);
    huge.SetPosition(CAXReqBuffer::kHeaderSize);
    EXPECT_FALSE(list.ReadFromBuffer(huge));
    EXPECT_EQ(0, list.GetCount());
}

TEST(StyleSheetListTest, SearchesOrderAndCopies) {
    CDetailStyleSheetList list;
    // Unlike AppendIfNotNull, Add puts a sheet at its sorted place: "Zed.xslt" with 8 characters
    // goes before "Longer.xslt" with 11, though it is added second.
    list.Add(new CStyleSheet(MakeSheet("Longer.xslt", "", 1, 2, 0)));
    list.Add(new CStyleSheet(MakeSheet("Zed.xslt", "", 1, 2, 1)));
    list.GetSheet(1)->m_recordId = 5;
    EXPECT_STREQ("Zed.xslt", list.GetSheet(1)->m_name.GetCString());  // shorter names first

    EXPECT_TRUE(list.ContainsName(CAXString("Zed.xslt")));
    EXPECT_FALSE(list.ContainsName(CAXString("zed.xslt")));
    EXPECT_EQ(list.GetSheet(2), list.FindByName(CAXString("Longer.xslt")));
    EXPECT_EQ(nullptr, list.FindByName(CAXString("None")));
    // The folder "other" is ignored at scope 2. The next line asks for provider 0, which only
    // "Longer.xslt" has, so name and provider must match on the same sheet.
    EXPECT_TRUE(list.ContainsSheet(MakeSheet("Zed.xslt", "other", 1, 2, 1)));
    EXPECT_FALSE(list.ContainsSheet(MakeSheet("Zed.xslt", "", 1, 2, 0)));

    CDetailStyleSheetList target;
    // This sheet has to be gone after the copy; were it kept, the count would be 3.
    target.Add(new CStyleSheet(MakeSheet("old", "", 0, 0, -1)));
    list.CopyTo(target);
    ASSERT_EQ(2, target.GetCount());
    // The copies must be sheets of their own, because both lists delete what they hold.
    EXPECT_NE(list.GetSheet(1), target.GetSheet(1));
    EXPECT_TRUE(target.GetSheet(1)->IsSameSheet(*list.GetSheet(1)));
    EXPECT_EQ(5, target.GetSheet(1)->m_recordId);  // the server's number of the sheet stays
}

}  // namespace
