/*
 * Checks the text export at two levels: the quoting of single values, and whole files written from
 * a record list built in memory. A small lookup supplies the heading names and a list class
 * supplies typed cells, so no document or server is needed. Files are compared byte for byte or
 * read back with Python's csv module, an independent reader that would not share a quoting mistake
 * with the writer. The last test makes the write fail midway and looks at what is left in the
 * folder.
 */
#include "client/reports/transfer/text_export.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/values/ax_array.h"
#include "foundation/values/ax_string.h"
#include "model/field_definition.h"
#include "model/field_value.h"
#include "model/lookup.h"
#include "model/record_kinds.h"
#include "model/record_list.h"
#include "testing/file_size_limit.h"
#include "testing/run_program.h"
#include "testing/temp_folder.h"

namespace {

using ax::client::ExportFieldText;
using ax::client::TextExportOptions;

// Defect fields 1 "Number", 2 "Summary", 54 "Description".
class ExportTestLookup : public CAXLookup {
public:
    // Short and long names are the same, so the heading does not depend on which of the two the
    // export asks for. The comma in the third name makes a heading need quotes when the separator
    // is a comma.
    ExportTestLookup() {
        auto* fields = new CAXFieldDefinitionList();
        for (auto [number, name] : std::initializer_list<std::pair<int16_t, const char*>>{
                 {1, "Number"}, {2, "Summary"}, {54, "Description, long"}}) {
            auto* field = new CAXFieldDefinition();
            field->m_recordId = number;
            field->m_EntityType = kRecordKindDefect;
            field->m_FieldID = number;
            field->m_ShortName = name;
            field->m_LongName = name;
            fields->AddItem(field);
        }
        m_fieldDefinitions.Set(fields, true);
    }
};

// A record list of defects with the columns number, summary, description.
class ExportTestList {
public:
    // The first argument is the code by which the export looks a cell up, the same number as the
    // template entry's field id. An id without a column here, such as 55, has no cell and is
    // exported as an empty field.
    ExportTestList() {
        list_.AddColumn(1, kValueInteger);
        list_.AddColumn(2, kValueText);
        list_.AddColumn(54, kValueMultiLineText);
    }
    void Add(int32_t number, const std::string& summary, const std::string& description) {
        auto* cells = new LList();
        const CAXString summaryText(summary.c_str()), descriptionText(description.c_str());
        AXFieldValue value;
        value.number = number;
        // The cells go in by position and must keep the order of the constructor's columns:
        // number, summary, description. Each is made with the same value kind as its column, since
        // the export decides by kind whether to take the stored text or ask the lookup to format
        // it.
        for (AXRecordListCell cell : {RecordListCellFromValue(value, kValueInteger),
                                      RecordListCellFromValue(AXFieldValue{0, 0, &summaryText}, kValueText),
                                      RecordListCellFromValue(AXFieldValue{0, 0, &descriptionText}, kValueMultiLineText)}) {
            const void* item = reinterpret_cast<void*>(cell);
            cells->AppendItem(&item, sizeof item);
        }
        list_.AddRow(number, 0, cells, true, 0, 0);
    }
    const CAXRecordList& List() const { return list_; }

private:
    CAXRecordList list_;
};

class TextExportTest : public ax::testing::TempFolderTest {
protected:
    // The rows of a file as Python's csv module reads them, one line per
    // row, fields joined by "|" (values hold none), CR and LF inside a
    // field shown as "<CR>" and "<LF>".
    std::string ReadWithPythonCsv(const std::string& path, char separator) {
        // newline='' stops Python from translating line ends, so a CR LF inside a field reaches
        // the csv reader unchanged. Latin-1 gives each byte a character, so decoding cannot fail
        // on any byte. The doubled backslashes leave \r and \n for Python to interpret.
        const std::string script =
            "import csv,sys\n"
            "with open(sys.argv[1], newline='', encoding='latin-1') as f:\n"
            "    for row in csv.reader(f, delimiter=sys.argv[2]):\n"
            "        print('|'.join(v.replace('\\r', '<CR>').replace('\\n', '<LF>') for v in row))\n";
        std::string out, err;
        // An EXPECT is needed here: googletest's ASSERT macros return without a value and do not
        // compile in a function that returns a string.
        EXPECT_EQ(ax::testing::RunProgram({"/usr/bin/python3", "-c", script, path, std::string(1, separator)}, &out,
                                          &err),
                  0)
            << err;
        return out;
    }
    ExportTestLookup lookup_;
};

TEST(TextExportFieldTest, ValuesAreQuotedAsCommaSeparatedFilesWant) {
    TextExportOptions comma;
    comma.separator = ',';
    TextExportOptions tab;
    // Copied after the separator is set, so it differs from comma in convertEols alone.
    TextExportOptions blanks = comma;
    blanks.convertEols = true;
    // The same value appears under different options where the separator decides: "a, b" is quoted
    // for a comma but not for a tab. With convertEols, "line\r\nnext" becomes "line next" with one
    // blank, because the LF after a CR is skipped, and it stays quoted because the line break was
    // noticed before it was replaced. An empty value stays empty and does not become a pair of
    // quotes.
    const struct {
        const char* value;
        const TextExportOptions& options;
        const char* written;
    } cases[] = {
        {"plain", comma, "plain"},
        {"a, b", comma, "\"a, b\""},
        {"a, b", tab, "a, b"},
        {"tab\there", tab, "\"tab\there\""},
        {"tab\there", comma, "tab\there"},
        {"\tleading tab", comma, "\"\tleading tab\""},
        {"trailing blank ", tab, "\"trailing blank \""},
        {"say \"hi\"", comma, "\"say \"\"hi\"\"\""},
        {"one \" quote", tab, "\"one \"\" quote\""},
        {"line\rnext", comma, "\"line\rnext\""},
        {"line\nnext", tab, "\"line\nnext\""},
        {"line\rnext", blanks, "\"line next\""},
        {"line\r\nnext", blanks, "\"line next\""},
        {"line\r\nnext", comma, "\"line\r\nnext\""},
        {"<not set>", comma, "<not set>"},
        {"", comma, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ExportFieldText(c.value, c.options), c.written) << c.value;
}

TEST_F(TextExportTest, TheFileReadsBackWithPythonsCsvModuleToTheSameValues) {
    ExportTestList records;
    records.Add(1, "Crash, on start", "First line\r\nsecond \"quoted\" line");
    // This summary is a stored text that happens to read "<not set>", so it must survive, while
    // the empty description gives an empty last field.
    records.Add(2, "<not set>", "");
    records.Add(3, "Plain\ttabbed", "x");
    TextExportOptions options;
    options.separator = ',';
    // The last entry unselected: the header still has no trailing separator.
    const ImportExportFields fields{{1, 1}, {2, 1}, {54, 1}, {999, 0}};
    std::string why;
    const std::string path = PathOf("out.csv");
    int progressCalls = 0;
    ASSERT_TRUE(ax::client::WriteTextExportFile(path, records.List(), lookup_, kRecordKindDefect, fields, options,
                                                [&](int32_t, int32_t rows) {
                                                    ++progressCalls;
                                                    EXPECT_EQ(rows, 3);
                                                },
                                                &why))
        << why;
    // Progress is reported once per record; the heading row does not count.
    EXPECT_EQ(progressCalls, 3);
    // The 38 characters cover the heading row with its CR LF (36) and the start of the first
    // record. Only the name holding a comma is quoted.
    EXPECT_EQ(Slurp(path).substr(0, 38), "Number,Summary,\"Description, long\"\r\n1,");
    EXPECT_EQ(ReadWithPythonCsv(path, ','),
              "Number|Summary|Description, long\n"
              "1|Crash, on start|First line<CR><LF>second \"quoted\" line\n"
              "2|<not set>|\n"
              "3|Plain\ttabbed|x\n");
}

// An entry whose value the list lacks is an empty field, so the row keeps
// one field per header name.
TEST_F(TextExportTest, EveryRowHasAFieldPerSelectedEntry) {
    ExportTestList records;
    records.Add(7, "Seven", "Notes");
    TextExportOptions options;
    options.headings = false;
    // The columns follow this order, not the list's: summary, the absent 55, then description. The
    // unselected number leaves no field at all, whereas 55 leaves an empty one between two tabs.
    const ImportExportFields fields{{2, 1}, {1, 0}, {55, 1}, {54, 1}};
    std::string why;
    ASSERT_TRUE(ax::client::WriteTextExportFile(PathOf("out.txt"), records.List(), lookup_, kRecordKindDefect, fields,
                                                options, {}, &why));
    EXPECT_EQ(Slurp(PathOf("out.txt")), "Seven\t\tNotes\r\n");
}

TEST_F(TextExportTest, AWriteErrorLeavesTheEarlierFileAndNoPartOfTheNewOne) {
    ExportTestList records;
    // At more than 240 bytes a row the export comes to over 480000 bytes, far beyond the 65536
    // allowed below, so the write has to fail partway.
    for (int i = 1; i <= 2000; ++i) records.Add(i, "A summary long enough to fill the disk soon", std::string(200, 'd'));
    const std::string path = Put("out.txt", "the earlier export\r\n");
    std::string why;
    // Starts as true so that the false expected below can only come from the call.
    bool written = true;
    {
        // The limit lives in this inner block, so the checks that follow run after it is gone.
        ax::testing::FileSizeLimit disk(64 * 1024);
        written = ax::client::WriteTextExportFile(path, records.List(), lookup_, kRecordKindDefect,
                                                  {{1, 1}, {2, 1}, {54, 1}}, TextExportOptions(), {}, &why);
    }
    EXPECT_FALSE(written);
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(Slurp(path), "the earlier export\r\n");
    // The folder holds the earlier file and nothing else, so no partly written file is left under
    // another name.
    EXPECT_EQ(Entries(), (std::vector<std::string>{"out.txt"}));
}

}  // namespace
