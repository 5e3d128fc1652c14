/*
 * Renders report data blocks into files and compares the HTML with golden files or searched
 * fragments, then sends blocks through request buffers and checks what is read back. Small helpers
 * build rows, columns, cells and lookups on the heap; the blocks and lists they are handed to own
 * them. Rendering tests on the fixture get a fixed clock, locale and time zone, since the heading
 * shows a local date. Wire tests write a block, move the position back to just behind the buffer
 * header and read, so a change of field order or width shows up as a failed read or unequal bytes.
 */
#include "model/report_data.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "foundation/values/ax_file.h"
#include "foundation/values/ax_req_buffer.h"
#include "model/field_definition.h"
#include "model/field_item_name.h"
#include "model/lookup.h"
#include "model/record_kinds.h"
#include "model/record_list.h"
#include "model/report.h"
#include "model/test_config.h"
#include "model/user.h"
#include "platform/common/clock.h"
#include "testing/env.h"
#include "testing/null_lookup.h"
#include "testing/temp_folder.h"
#include "testing/wire.h"

namespace {

// 2026-03-05 14:00:00 UTC.
constexpr std::time_t kToday = 1772719200;

// Read in binary mode, so that line ends are compared byte for byte. A file that cannot be opened
// gives an empty string, which then fails the comparison with any block that renders something.
std::string Golden(const std::string& name) {
    std::ifstream in(std::string(AX_TESTDATA) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Answers just the two calls whose results the detail golden file depends on: it swaps one term
// placeholder for "Other" and names every display name id "No". Changing either text changes the
// expected file.
class TermLookup : public ax::testing::NullLookup {
public:
    bool ReplaceTerms(CAXString& text) override { return text.Replace("%HWSW_L%", "Other"); }
    CAXString GetDisplayNameText(int32_t) override { return CAXString("No"); }
};

// The caller has to pass the returned row to AddRow, which takes it over; until then nothing owns
// it. Fewer values than the block has columns is allowed and makes a short row.
CAXReportDataRowInfo* Row(const char* label, std::initializer_list<double> values) {
    auto* row = new CAXReportDataRowInfo();
    row->m_label = label;
    row->m_values.assign(values);
    return row;
}

// Handed over to AddColumn in the same way. The total is stored as given and not computed from
// rows, so it can differ from the sum of the column's values.
ReportDataColumnInfo* Column(const char* heading, int32_t key, double total) {
    auto* column = new ReportDataColumnInfo();
    column->m_heading = heading;
    column->m_key = key;
    column->m_total = total;
    return column;
}

// Blocks render into real files in a temporary folder, on a fixed day, in the
// C locale and UTC, so that the heading's date is the same everywhere.
class ReportDataTest : public ax::testing::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        // The environment members below are constructed before SetUp runs, so TZ is already UTC
        // here. The C library has to be told to read it again, or local dates could still follow
        // the machine's zone.
        tzset();
    }
    void TearDown() override {
        TempFolderTest::TearDown();
        tzset();
    }

    // Each call writes to the same path in the test's folder. Tests that render several times, and
    // expect an empty string from the last render, rely on every opening starting with an empty
    // file.
    std::string Render(CAXReportData& block, CNVLookup* lookup = nullptr) {
        block.SetClock(&clock_);
        const std::string path = PathOf("report.html");
        {
            // The inner scope ends the file object's life before the path is read back, so the
            // comparison sees the finished file and not one still open for writing.
            CAXFile file(path.c_str());
            EXPECT_TRUE(file.Open(0));
            block.RenderHtml(&file, lookup, nullptr);
        }
        return Slurp(path);
    }

    // A trend or distribution block with two columns and rows.
    template <class Block>
    std::unique_ptr<Block> GraphBlock(int32_t rows) {
        // The column totals stay 7 and 2.5 whatever the row count. With 0 rows the block still
        // gets an empty row list, so a test can add its own rows through GetRows without a null
        // check.
        auto block = std::make_unique<Block>();
        auto* columns = new CAXReportDataColumnInfoList();
        columns->AddColumn(Column("Open", 11, 7));
        columns->AddColumn(Column("Closed", 12, 2.5));
        block->SetColumns(columns);
        auto* list = new CAXReportDataRowInfoList();
        for (int32_t i = 1; i <= rows; ++i) list->AddRow(Row("Row", {1, 2}));
        block->SetRows(list);
        return block;
    }

    // Fixture members are constructed before SetUp and outlive the test body, so the settings hold
    // for each render. The clock must also outlive the rendering, because the block keeps just a
    // pointer to it.
    ax::testing::ScopedEnv locale_{"LC_ALL", "C"};
    ax::testing::ScopedEnv zone_{"TZ", "UTC"};
    ax::platform::TestClock clock_{kToday};
};

// The title holds angle brackets and one record name an ampersand, so the golden file also pins
// the escaping of definition and record texts.
TEST_F(ReportDataTest, DetailBlockMatchesItsGoldenFile) {
    auto* report = new CDetailReport();
    report->m_title = "Lab machines <all>";
    auto* list = new CSystemList();
    for (const char* name : {"Build & test", "Laptop"}) {
        auto* system = new CSystem();
        system->m_name = name;
        system->m_os = "Debian";
        system->m_osVersion = "12";
        list->Add(system);
    }
    CAXItemDetailReportData block;
    // Passing true hands the report and, below, the list to the block, which is why the test
    // deletes neither.
    block.SetReport(report, true);
    block.SetItemList(list, true);
    TermLookup lookup;
    EXPECT_EQ(Golden("report_detail.html"), Render(block, &lookup));
}

// GraphBlock's column totals are the sums of these two rows: 3 + 4 = 7 for "Open" and 0.5 + 2 =
// 2.5 for "Closed". Changing a value here means changing the totals there to keep the table
// consistent. The values mix whole and fractional numbers, so both ways of printing are pinned.
TEST_F(ReportDataTest, TrendBlockMatchesItsGoldenFile) {
    auto block = GraphBlock<CAXItemTrendReportData>(0);
    block->GetRows()->AddRow(Row("Week 1 <new>", {3, 0.5}));
    block->GetRows()->AddRow(Row("Week 2", {4, 2}));
    auto* report = new CTrendReport();
    report->m_title = "Open & closed";
    block->SetReport(report, true);
    EXPECT_EQ(Golden("report_trend.html"), Render(*block));
}

TEST_F(ReportDataTest, DistributionBlockMatchesItsGoldenFile) {
    // A null column and a null row keep their places; a short row shows "?".
    auto block = std::make_unique<CAXItemDistribReportData>();
    auto* columns = new CAXReportDataColumnInfoList();
    columns->AddColumn(Column("High", 1, 5));
    columns->AddColumn(nullptr);
    // Tests two things at once: quotes in a heading, and a large total, 1e7, whose printed form is
    // fixed by the golden file. The total is deliberately unrelated to the single 3 in this
    // column.
    columns->AddColumn(Column("Low \"x\"", 3, 1e7));
    block->SetColumns(columns);
    auto* rows = new CAXReportDataRowInfoList();
    rows->AddRow(Row("Anna", {1, 2, 3}));
    rows->AddRow(nullptr);
    // One value for three columns: GetValue succeeds for j = 1 and is false for j = 2 and 3.
    rows->AddRow(Row("Ben & Co", {4}));
    block->SetRows(rows);
    auto* report = new CDistribReport();
    report->m_title = "By assignee";
    block->SetReport(report, true);
    EXPECT_EQ(Golden("report_distribution.html"), Render(*block));
}

// The list is created with the size of a cell as its element size, and cells follow the order of
// the columns. Nothing here checks that their number matches the column count, so short rows can
// be built.
LList* Cells(std::initializer_list<AXRecordListCell> values) {
    auto* cells = new LList(sizeof(AXRecordListCell), 0);
    for (AXRecordListCell value : values) cells->AppendItem(&value);
    return cells;
}

// Stores the address of a heap string in the cell itself. The cell does not say that it is a
// pointer, only its column's value type does, so the result belongs under a kValueText column; a
// plain number there would be taken for an address.
AXRecordListCell Text(const char* text) {
    return reinterpret_cast<AXRecordListCell>(new CAXString(text));
}

// A session lookup with the labels, one pick list and the users that the
// list fixtures name.
class ListLookup : public CAXLookup {
public:
    // The numbers have to agree with DefectRows: fields 1, 2, 4 and 9 are its columns, items 51
    // and 52 its type cells, and record id 1 its user cell. A cell without a counterpart here
    // would have no name to show.
    ListLookup() {
        auto* fields = new CAXFieldDefinitionList();
        for (auto [number, name] : std::initializer_list<std::pair<int16_t, const char*>>{
                 {1, "Number"}, {2, "Summary"}, {4, "Type & Kind"}, {9, "Found by"}}) {
            auto* field = new CAXFieldDefinition();
            field->m_recordId = number;
            // Every definition belongs to the defect kind, so a list of another kind finds no
            // heading among them.
            field->m_EntityType = kRecordKindDefect;
            field->m_FieldID = number;
            field->m_ShortName = name;
            field->m_LongName = name;
            fields->AddItem(field);
        }
        m_fieldDefinitions.Set(fields, true);
        auto* types = new CFieldItemNameList(AXFourCC("type"), 0);
        types->Add(new CFieldItemName(51, "Crash", 1));
        types->Add(new CFieldItemName(52, "<Cosmetic>", 2));
        m_pickLists[0].Set(types, true);  // the slot of 'type'
        auto* users = new CUserList();
        auto* zoe = new CUser();
        zoe->m_recordId = 1;
        zoe->FirstName = "Zoe";
        zoe->LastName = "O'Hara";
        users->Add(zoe);
        m_users.Set(users, true);
        m_nameOrder = 0;
    }
};

// Defects as a list window shows them: number, summary, type, found by.
std::unique_ptr<CAXRecordList> DefectRows() {
    // Row 101 resolves fully: 51 is "Crash" and user 1 is Zoe. Row 102 has empty text and zero for
    // both type and user, which match no entry of ListLookup. Row 103 has three cells for four
    // columns.
    auto list = std::make_unique<CAXRecordList>();
    list->m_listKind = kRecordKindDefect;
    list->AddColumn(1, kValueNumberOrDash);
    list->AddColumn(2, kValueText);
    list->AddColumn(4, AXFourCC("type"));
    list->AddColumn(9, AXFourCC("user"));
    list->AddRow(101, 0, Cells({7, Text("Crash on <Save>"), 51, 1}), true, 0, 0);
    list->AddRow(102, 0, Cells({8, Text(""), 0, 0}), true, 0, 0);
    // A row short of cells leaves the missing ones out.
    list->AddRow(103, 0, Cells({9, Text("Say \"hi\" & bye"), 52}), true, 0, 0);
    return list;
}

// Shading is switched on here, and the title, a heading, a pick-list item and the summaries
// contain characters that need escaping, so one golden file covers these together with the empty
// and missing cells.
TEST_F(ReportDataTest, ListBlockMatchesItsGoldenFile) {
    auto* report = new CListReport();
    report->m_title = "Open <bugs>";
    report->m_shadeAlternateRows = 1;
    CAXItemListReportData block;
    block.SetReport(report, true);
    block.SetRecordList(DefectRows().release(), true);
    ListLookup lookup;
    EXPECT_EQ(Golden("report_list.html"), Render(block, &lookup));
}

TEST_F(ReportDataTest, ListRowsAreShadedOnlyWhenItsListReportAsks) {
    auto* report = new CListReport();
    CAXItemListReportData block;
    block.SetReport(report, true);
    block.SetRecordList(DefectRows().release(), true);
    ListLookup lookup;
    std::string html = Render(block, &lookup);
    EXPECT_EQ(std::string::npos, html.find("#EEEEEE"));
    // A list report with an empty title shows that empty title; the fallback is used just when the
    // block holds no report of its own type, as the next render shows.
    EXPECT_NE(std::string::npos, html.find("<FONT SIZE=5></FONT>"));

    // Another kind's report: untitled, and no shading whatever it says.
    auto* trend = new CTrendReport();
    trend->m_title = "Trend";
    // Replaces and deletes the first report, so the pointer named report must not be used from
    // here on.
    block.SetReport(trend, true);
    html = Render(block, &lookup);
    EXPECT_NE(std::string::npos, html.find("<FONT SIZE=5>Untitled List Report</FONT>"));
    EXPECT_EQ(std::string::npos, html.find("#EEEEEE"));

    CAXItemListReportData empty;  // no record list: nothing at all
    empty.SetReport(new CListReport(), true);
    EXPECT_EQ("", Render(empty, &lookup));
}

// Both renders use the same list of the user kind, so the difference comes from the report's
// record type alone. ListLookup defines no field 5, hence "Company" cannot come from its
// definitions.
TEST_F(ReportDataTest, ListHeadingsOfACustomerReportAreCustomerFields) {
    auto list = std::make_unique<CAXRecordList>();
    list->m_listKind = kRecordKindUser;
    list->AddColumn(5, kValueText);
    list->AddRow(1, 0, Cells({Text("Acme")}), true, 0, 0);
    auto* report = new CListReport();
    report->m_recordType = kReportRecordCustomer;
    CAXItemListReportData block;
    block.SetReport(report, true);
    block.SetRecordList(list.release(), true);
    ListLookup lookup;
    EXPECT_NE(std::string::npos, Render(block, &lookup).find("<TD ALIGN=LEFT>Company</TD>"));
    // The block owns the report, but the pointer stays valid while the block holds it, so the
    // setting can be changed between two renders.
    report->m_recordType = kReportRecordUser;
    EXPECT_EQ(std::string::npos, Render(block, &lookup).find("Company"));
}

TEST_F(ReportDataTest, ListOutputStopsAtTheSizeLimitOnlyAfterEveryFiftiethRow) {
    // 49 rows already pass the limit; the 50th is still written, then output stops.
    auto list = std::make_unique<CAXRecordList>();
    list->m_listKind = kRecordKindDefect;
    list->AddColumn(2, kValueText);
    // Each text is 145001 bytes: 48 rows make 6960048 bytes, below the limit of 7000000, and 49
    // make 7105049, above it. The check comes after row 50, so 50 of the 60 rows are expected.
    // Changing the length or either constant can invalidate the test.
    const std::string bulk = "R" + std::string(145000, 'x');
    for (int32_t id = 1; id <= 60; ++id) list->AddRow(id, 0, Cells({Text(bulk.c_str())}), true, 0, 0);
    CAXItemListReportData block;
    block.SetRecordList(list.release(), true);
    block.SetClock(&clock_);
    ListLookup lookup;
    CAXMemFile file;
    ASSERT_TRUE(file.Open(0));
    block.RenderHtml(&file, &lookup, nullptr);
    const std::string html(reinterpret_cast<const char*>(file.GetData()), file.GetEnd());
    size_t rows = 0;
    // There is one column and the text has a single "R" at its start, so each match stands for one
    // row.
    for (size_t at = html.find("VALIGN=TOP>R"); at != std::string::npos;
         at = html.find("VALIGN=TOP>R", at + 1))
        ++rows;
    EXPECT_EQ(50u, rows);
    // The closing tags take 33 characters. They have to follow even when the rows stop early, or
    // the nested tables would stay open.
    EXPECT_EQ("</TR>\n</TABLE>\n</TD></TR></TABLE>", html.substr(html.size() - 33));
}

// The totals row takes its shade from the row count: two rows expect #EEEEEE and three expect
// #FFFFFF. No setting is needed for totals to appear with a new trend report, so the test clears
// the flag afterwards to see them vanish.
TEST_F(ReportDataTest, GraphRowsAlternateAndTheTotalsRowFollowsTheCount) {
    struct Case {
        int32_t rows;
        const char* totalsColor;
    };
    for (const Case& c : {Case{2, "#EEEEEE"}, Case{3, "#FFFFFF"}}) {
        auto block = GraphBlock<CAXItemTrendReportData>(c.rows);
        auto* report = new CTrendReport();
        block->SetReport(report, true);
        const std::string html = Render(*block);
        const std::string totals = std::string("<TR BGCOLOR=") + c.totalsColor + "><TD ALIGN=LEFT>Totals";
        EXPECT_NE(std::string::npos, html.find(totals)) << c.rows;
        EXPECT_NE(std::string::npos, html.find("<TR BGCOLOR=#FFFFFF><TD ALIGN=LEFT>Row</TD><TD>&nbsp;</TD>"));
        report->m_includeTotals = 0;
        EXPECT_EQ(std::string::npos, Render(*block).find("Totals"));
    }
}

// A report of another type counts as none for both title and totals, even though a new trend
// report asks for totals.
TEST_F(ReportDataTest, GraphBlocksOfAnotherReportAreUntitledAndWithoutTotals) {
    auto distrib = GraphBlock<CAXItemDistribReportData>(1);
    distrib->SetReport(new CTrendReport(), true);
    std::string html = Render(*distrib);
    EXPECT_NE(std::string::npos, html.find("<FONT SIZE=5>Untitled Distribution Report</FONT>"));
    EXPECT_EQ(std::string::npos, html.find("Totals"));

    // Has neither column nor row list, yet a graph block still writes its heading and a header
    // row, unlike detail and list blocks, which write nothing without their records.
    CAXItemTrendReportData empty;
    html = Render(empty);
    EXPECT_NE(std::string::npos, html.find("Untitled Trend Report"));
    EXPECT_NE(std::string::npos,
              html.find("<TR BGCOLOR=#99CCFF><TD ALIGN=LEFT>&nbsp;</TD><TD>&nbsp;</TD></TR>\n"
                        "</TABLE>\n</TD></TR></TABLE>"));

    CAXItemDetailReportData detail;  // no records: nothing at all
    EXPECT_EQ("", Render(detail));
    CAXReportData bare;
    EXPECT_EQ("", Render(bare));
}

// A record whose HTML is a large block of text, to fill files quickly.
class BulkyRecord : public CSystem {
public:
    explicit BulkyRecord(int32_t id) { m_recordId = id; }
    // Ignores the lookup, so the size test can pass null for it. The leading "R" lands directly
    // behind the row's opening tags, where the test counts it.
    void WriteHtml(CAXFile* output, CNVLookup*, int32_t, const CFieldSecurityList*) const override {
        output->WriteTextPadded("R", 0);
        output->WriteString(CAXString(std::string(145000, 'x').c_str()), 0);
    }
};

TEST_F(ReportDataTest, DetailOutputStopsAtTheSizeLimitOnlyAfterEveryFiftiethRecord) {
    // 49 records already pass the limit; the 50th is still written, then output stops.
    auto* list = new CSystemList();
    // The 60 records differ in nothing but their id, so this is the field that gives them distinct
    // sort keys.
    list->m_primaryField = CItemToTrackList::kSortByRecordId;
    for (int32_t id = 1; id <= 60; ++id) list->Add(new BulkyRecord(id));
    CAXItemDetailReportData block;
    block.SetItemList(list, true);
    block.SetClock(&clock_);
    CAXMemFile file;
    ASSERT_TRUE(file.Open(0));
    block.RenderHtml(&file, nullptr, nullptr);
    const std::string html(reinterpret_cast<const char*>(file.GetData()), file.GetEnd());
    size_t records = 0;
    for (size_t at = html.find("<TR><TD>R"); at != std::string::npos; at = html.find("<TR><TD>R", at + 1))
        ++records;
    EXPECT_EQ(50u, records);
    EXPECT_EQ("</TD></TR>\n</TABLE>", html.substr(html.size() - 19));
}

TEST_F(ReportDataTest, RowsSortByPrimaryThenSecondaryColumn) {
    CAXReportDataRowInfoList rows;
    rows.AddRow(Row("a", {2, 1}));
    rows.AddRow(Row("b", {1, 5}));
    rows.AddRow(Row("c", {2, 3}));
    rows.AddRow(nullptr);
    rows.Sort();  // no sort setting: nothing moves
    EXPECT_STREQ("a", rows.GetRow(1)->m_label.GetCString());

    rows.m_primaryColumn = 0;
    // Any non-zero direction other than 1 means descending. Column 0 holds 2, 1, 2 for a, b, c, so
    // b goes last of the three; a and c tie and column 1, ascending, puts 1 before 3. Column
    // indexes count from 0 but GetRow counts from 1.
    rows.m_primaryDirection = 2;
    rows.m_secondaryColumn = 1;
    rows.m_secondaryDirection = 1;
    rows.Sort();
    const char* expected[] = {"a", "c", "b"};
    for (int32_t i = 1; i <= 3; ++i) EXPECT_STREQ(expected[i - 1], rows.GetRow(i)->m_label.GetCString());
    EXPECT_EQ(nullptr, rows.GetRow(4));  // descending: the null row sorts last

    // The list is not sorted again, so positions remain a, c, b. Without the secondary column a
    // and c are equal at 2; with the primary ascending, b with 1 comes before a with 2.
    rows.m_secondaryDirection = 0;
    EXPECT_EQ(0, rows.CompareItems(rows.GetRow(1), rows.GetRow(2)));
    rows.m_primaryDirection = 1;
    EXPECT_EQ(-1, rows.CompareItems(rows.GetRow(3), rows.GetRow(1)));
}

// The null column is last and the null row first, so a reader that dropped absent entries would
// shift or lose a position. Non-default values in the shared fields show that they travel too.
TEST(ReportDataWireTest, GraphBlocksRoundTripWithNullEntries) {
    auto* report = new CDistribReport();
    report->m_title = "t";
    CAXItemDistribReportData block;
    block.SetReport(report, true);
    block.m_recordHtmlOption = 3;
    block.m_reportText = "prepared";
    block.m_rowHeading = "Assigned To";
    auto* columns = new CAXReportDataColumnInfoList();
    columns->AddColumn(Column("a", 1, 2));
    columns->AddColumn(nullptr);
    block.SetColumns(columns);
    auto* rows = new CAXReportDataRowInfoList();
    rows->AddRow(nullptr);
    rows->AddRow(Row("r", {1.5, -2}));
    block.SetRows(rows);

    CAXItemDistribReportData copy;
    ASSERT_TRUE(ax::testing::RoundTrips(block, copy));
    ASSERT_NE(nullptr, copy.GetReport());
    EXPECT_EQ(kReportTypeDistribution, copy.GetReport()->GetReportType());
    EXPECT_STREQ("Assigned To", copy.m_rowHeading.GetCString());
    EXPECT_EQ(nullptr, copy.GetColumns()->GetColumn(2));
    EXPECT_EQ(nullptr, copy.GetRows()->GetRow(1));
    CAXString name;
    copy.GetReportTitle(name);
    EXPECT_STREQ("t", name.GetCString());

    CAXItemTrendReportData trend;  // no report, no lists
    CAXItemTrendReportData trendCopy;
    ASSERT_TRUE(ax::testing::RoundTrips(trend, trendCopy));
    EXPECT_EQ(nullptr, trendCopy.GetRows());
    EXPECT_TRUE(trendCopy.m_reportText.IsEmpty());
    trendCopy.GetReportName(name);
    EXPECT_TRUE(name.IsEmpty());
    // Ten bytes for an empty trend block: the i32 HTML option, then three i16 zeros for report,
    // columns and rows. Report type and text are left out when there is no report.
    std::vector<uint8_t> expected;
    ax::testing::AppendInt(expected, 0);
    ax::testing::AppendShort(expected, 0);
    ax::testing::AppendShort(expected, 0);
    ax::testing::AppendShort(expected, 0);
    EXPECT_EQ(expected, ax::testing::WrittenBody(trend));
}

TEST(ReportDataWireTest, ListBlocksRoundTripWithTheirRecordList) {
    auto* report = new CListReport();
    report->m_title = "Mine";
    report->m_shadeAlternateRows = 1;
    CAXItemListReportData block;
    block.SetReport(report, true);
    block.m_reportText = "prepared";
    block.SetRecordList(DefectRows().release(), true);

    CAXReqBuffer buffer;
    WriteReportDataBlock(&block, buffer);
    buffer.SetPosition(CAXReqBuffer::kHeaderSize);
    std::unique_ptr<CAXReportData> read(ReadReportDataBlock(buffer));
    ASSERT_NE(nullptr, read);
    // The read has to consume exactly what was written; a remainder would be taken for the start
    // of whatever follows in a message.
    EXPECT_EQ(buffer.GetLength(), buffer.GetPosition());
    auto* copy = dynamic_cast<CAXItemListReportData*>(read.get());
    ASSERT_NE(nullptr, copy);
    // The record list of a list block is reached through GetItemList; GetRecordList answers for
    // detail blocks and stays null here.
    EXPECT_EQ(nullptr, copy->GetRecordList());
    ASSERT_NE(nullptr, copy->GetItemList());
    EXPECT_EQ(3, copy->GetItemList()->GetRowCount());
    EXPECT_EQ(4, copy->GetItemList()->GetColumnCount());
    EXPECT_EQ(kReportTypeList, copy->GetReport()->GetReportType());
    // Writing the copy again and comparing bytes covers the cells, including the short row,
    // without checking each value.
    EXPECT_EQ(ax::testing::WrittenBody(block), ax::testing::WrittenBody(*copy));

    CAXItemListReportData bare;  // no report, no list
    CAXItemListReportData bareCopy;
    ASSERT_TRUE(ax::testing::RoundTrips(bare, bareCopy));
    EXPECT_EQ(nullptr, bareCopy.GetItemList());
}

TEST(ReportDataWireTest, ABlockCutShortIsRefusedAtEveryLength) {
    std::vector<std::unique_ptr<CAXReportData>> blocks;
    auto distrib = std::make_unique<CAXItemDistribReportData>();
    distrib->SetReport(new CDistribReport(), true);
    auto* columns = new CAXReportDataColumnInfoList();
    columns->AddColumn(Column("a", 1, 2));
    columns->AddColumn(nullptr);
    distrib->SetColumns(columns);
    auto* rows = new CAXReportDataRowInfoList();
    rows->AddRow(Row("r", {1, 2}));
    rows->AddRow(nullptr);
    distrib->SetRows(rows);
    // The row heading is the last field of a distribution block, so cuts near the end fall inside
    // this text and test the final read.
    distrib->m_rowHeading = "h";
    blocks.push_back(std::move(distrib));
    auto detail = std::make_unique<CAXItemDetailReportData>();
    auto* systems = new CSystemList();
    auto* system = new CSystem();
    system->m_name = "box";
    systems->Add(system);
    detail->SetItemList(systems, true);
    blocks.push_back(std::move(detail));
    auto list = std::make_unique<CAXItemListReportData>();
    list->SetReport(new CListReport(), true);
    list->SetRecordList(DefectRows().release(), true);
    blocks.push_back(std::move(list));

    for (const auto& block : blocks) {
        CAXReqBuffer whole;
        WriteReportDataBlock(block.get(), whole);
        const std::vector<uint8_t> body = ax::testing::Body(whole);
        // Tries each proper prefix, from no bytes to all but one; the full length is left out
        // because it would succeed. A null result also means the partly built block was not handed
        // to the caller.
        for (size_t length = 0; length < body.size(); ++length) {
            CAXReqBuffer buffer;
            buffer.WriteBytes(body.data(), static_cast<uint32_t>(length));
            buffer.SetPosition(CAXReqBuffer::kHeaderSize);
            std::unique_ptr<CAXReportData> read(ReadReportDataBlock(buffer));
            EXPECT_EQ(nullptr, read) << "type " << block->GetReportType() << " cut at " << length;
        }
    }
}

// The block writes the list's kind code ahead of the list, and the reader picks the list class
// from it. The copy starts without a list, so a CReportList in it can only come from that code.
TEST(ReportDataWireTest, DetailBlocksReadTheListOfTheirKind) {
    auto* list = new CReportList();
    auto* inner = new CListReport();
    inner->m_name = "inner";
    list->Add(inner);
    CAXItemDetailReportData block;
    block.SetReport(new CDetailReport(), true);
    block.SetItemList(list, true);
    CAXItemDetailReportData copy;
    ASSERT_TRUE(ax::testing::RoundTrips(block, copy));
    ASSERT_NE(nullptr, dynamic_cast<CReportList*>(copy.GetRecordList()));
    EXPECT_EQ(kRecordKindReport, copy.GetRecordList()->m_recordKind);
    EXPECT_EQ(1, copy.GetRecordList()->GetCount());

    struct Case {
        const char* kind;
        bool made;
    };
    for (const Case c :
         {Case{"cust", true}, Case{"user", true}, Case{"dfct", true}, Case{"dflt", true}, Case{"scfg", true},
          Case{"task", true}, Case{"ugrp", true}, Case{"rprt", true}, Case{"xxxx", false}}) {
        // Packs four letters with the first in the highest byte: "cust" becomes 0x63757374. The
        // returned list belongs to the caller, hence the unique_ptr.
        const int32_t code = (c.kind[0] << 24) | (c.kind[1] << 16) | (c.kind[2] << 8) | c.kind[3];
        std::unique_ptr<CItemToTrackList> made(CAXItemDetailReportData::CreateListForKind(code));
        EXPECT_EQ(c.made, made != nullptr) << c.kind;
        if (made) {
            EXPECT_EQ(99, made->m_contextValue);
        }
    }
}

TEST(ReportDataWireTest, BlocksTravelBehindPresenceAndTypeAndUnknownOnesAreRefused) {
    auto block = std::make_unique<CAXItemTrendReportData>();
    block->SetReport(new CTrendReport(), true);
    CAXReqBuffer buffer;
    WriteReportDataBlock(block.get(), buffer);
    // A second, absent block follows in the same buffer. The reads below must take them in the
    // written order, and the absent one uses up its presence byte alone.
    WriteReportDataBlock(nullptr, buffer);
    buffer.SetPosition(CAXReqBuffer::kHeaderSize);
    std::unique_ptr<CAXReportData> read(ReadReportDataBlock(buffer));
    ASSERT_NE(nullptr, read);
    EXPECT_EQ(kReportTypeTrend, read->GetReportType());
    EXPECT_EQ(nullptr, ReadReportDataBlock(buffer));
    EXPECT_EQ(buffer.GetLength(), buffer.GetPosition());

    // 0 and 5 lie just outside the valid types 1 to 4. The zeros behind the type form a complete
    // shared part without a report, so the type itself is the reason for the refusal.
    for (int16_t type : {0, 5}) {
        CAXReqBuffer bad;
        bad.WriteByte(1);
        bad.WriteShort(type);
        bad.WriteInt(0);
        bad.WriteShort(0);
        bad.SetPosition(CAXReqBuffer::kHeaderSize);
        EXPECT_EQ(nullptr, ReadReportDataBlock(bad)) << type;
    }
    // A report of an unknown type inside a block ends the read.
    CAXReqBuffer inner;
    // The HTML option, the mark that a report is present, then report type 9, which does not
    // exist. Reading has to stop there and leave the block without a report.
    inner.WriteInt(0);
    inner.WriteShort(1);
    inner.WriteShort(9);
    inner.SetPosition(CAXReqBuffer::kHeaderSize);
    CAXItemTrendReportData trend;
    EXPECT_FALSE(trend.ReadFromBuffer(inner));
    EXPECT_EQ(nullptr, trend.GetReport());

    // Counts beyond the bytes are refused before anything is sized by them.
    CAXReqBuffer huge;
    // Claims 2147483647 rows with no bytes behind the count.
    huge.WriteInt(0x7FFFFFFF);
    huge.SetPosition(CAXReqBuffer::kHeaderSize);
    CAXReportDataRowInfoList rows;
    EXPECT_FALSE(rows.ReadFromBuffer(huge));
    CAXReqBuffer manyValues;
    // One present row with an empty label and a claim of 30000 values, which would need 240000
    // bytes; none follow. The list is reused after the first refusal and must still be empty at
    // the end, so neither failed read may leave a row behind.
    manyValues.WriteInt(1);
    manyValues.WriteShort(1);
    manyValues.WriteInt(0);
    manyValues.WriteShort(30000);
    manyValues.SetPosition(CAXReqBuffer::kHeaderSize);
    EXPECT_FALSE(rows.ReadFromBuffer(manyValues));
    EXPECT_EQ(0, rows.GetCount());
}

}  // namespace
