// Text import files as users make them, through the import dialog into a real
// project: files written by Python's csv module (quoted commas, doubled
// quotes, line breaks in fields, tabs, "<not set>", empty fields, short rows;
// CRLF and LF; UTF-8 with and without a byte-order mark, Windows-1252) and
// files a user spoiled by hand (a quote that never closes, a character the
// project's character set cannot hold, a broken UTF-8 sequence, defect
// numbers that are none). What the server stores equals the file, or the row
// is refused with its reason and nothing of it is stored, not even a value of
// a pick list or a user.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/reports/transfer_servers_test_fixture.h"
#include "client/shell/services/ansi_text.h"
#include "foundation/values/ax_array.h"
#include "model/field_item_name.h"
#include "model/field_value.h"
#include "model/lookup.h"
#include "model/record_kinds.h"
#include "model/record_list.h"
#include "model/user.h"
#include "testing/run_program.h"

namespace {

using ax::client::FindControl;
using ax::testing::TransferDialogsTest;

// The columns of every file: Type, Found By, Summary, Description.
const std::vector<int32_t> kColumns = {4, 9, 2, 54};

// A file and what the project holds after its import.
struct ImportFileCase {
    const char* name;
    // Made by Python's csv writer (rows, codec, line end), or raw bytes.
    std::vector<std::vector<std::string>> rows;
    const char* encoding = nullptr;
    const char* lineEnd = "crlf";
    std::string bytes;
    // Summary -> (description, type) as stored, in Windows-1252.
    std::vector<std::pair<std::string, std::pair<std::string, std::string>>> stored;
    std::vector<std::string> notes;
    std::string status;
    // Type names that a refused row carried: the list must not have them.
    std::vector<std::string> absentTypes;
    // The file's columns.
    std::vector<int32_t> columns = kColumns;
    // Last names of people a refused row named: no user has them.
    std::vector<std::string> absentUsers = {};
    // Summary -> defect number as stored.
    std::map<std::string, int32_t> numbers = {};
};

// rows as JSON text (strings escaped; bytes above 127 are UTF-8 already).
std::string Json(const std::vector<std::vector<std::string>>& rows) {
    std::string out = "[";
    for (size_t r = 0; r < rows.size(); ++r) {
        out += r ? ",[" : "[";
        for (size_t f = 0; f < rows[r].size(); ++f) {
            if (f) out += ",";
            out += "\"";
            for (char c : rows[r][f]) {
                if (c == '"' || c == '\\') out += '\\';
                if (c == '\n' || c == '\t' || c == '\r') {
                    out += c == '\n' ? "\\n" : c == '\t' ? "\\t" : "\\r";
                    continue;
                }
                out += c;
            }
            out += "\"";
        }
        out += "]";
    }
    return out + "]";
}

class TextImportFilesTest : public TransferDialogsTest {
protected:
    std::string WriteFile(const ImportFileCase& c) {
        const std::string path = PathOf(std::string("-import $file; \"") + c.name + "\".csv");
        if (c.encoding == nullptr) return Put(path.substr(path.rfind('/') + 1), c.bytes);
        std::string out, err;
        EXPECT_EQ(ax::testing::RunProgram({"/usr/bin/python3", AX_TESTDATA "/write_csv.py", path, c.encoding,
                                           c.lineEnd, Json(c.rows)},
                                          &out, &err),
                  0)
            << err;
        return path;
    }
    // The import of the comma-separated file through the dialog, as a user
    // presses it, its columns feeding these fields: the status line and the notes.
    std::pair<std::string, std::vector<std::string>> Import(const std::string& file,
                                                            const std::vector<int32_t>& columns = kColumns,
                                                            bool headings = false) {
        services_->NextOpenChoice({file});
        std::string status;
        std::vector<std::string> notes;
        actions_.push_back([&columns, headings](QDialog* dialog) {
            Press(dialog, 1286);
            Press(dialog, 1331);
            if (headings) Press(dialog, 1019);
            MapColumns(dialog, columns);
            Press(dialog, 1);
        });
        actions_.push_back([&](QDialog* dialog) {
            WhenImportEnds(dialog, [&, dialog] {
                status = ax::client::ToAnsi(FindControl<QLineEdit>(dialog, 1516)->text());
                auto* list = FindControl<QListWidget>(dialog, 1519);
                for (int row = 0; row < list->count(); ++row)
                    notes.push_back(ax::client::ToAnsi(list->item(row)->text()));
                Press(dialog, 1);
            });
        });
        CImportDlg dialog(document_.get());
        EXPECT_EQ(dialog.DoModal(), 1);
        return {status, notes};
    }
    // Summary -> (description, type name) of every defect of the project.
    std::map<std::string, std::pair<std::string, std::string>> Stored() {
        const CNVDoc::ExportField asked[] = {{2, 1}, {54, 1}, {4, 1}};
        std::unique_ptr<CAXRecordList> list(
            document_->GetExportRecordList(kRecordKindDefect, 3, asked, CAdvDynamicArray()));
        std::map<std::string, std::pair<std::string, std::string>> out;
        EXPECT_NE(list, nullptr);
        for (int32_t row = 1; list && row <= list->GetRowCount(); ++row) {
            std::string texts[3];
            const int32_t codes[3] = {2, 54, 4};
            for (int k = 0; k < 3; ++k) {
                AXRecordListCell cell = 0;
                int32_t kind = 0;
                if (!list->GetCellByColumnCode(row, codes[k], &cell, &kind)) continue;
                const AXFieldValue value = RecordListCellValue(cell, kind);
                // As the text export writes a cell: texts as they are, other
                // kinds (the type's id) as the lookup names them.
                CAXString formatted;
                if (value.text != nullptr && value.text->GetCString() != nullptr)
                    texts[k] = value.text->GetCString();
                else if (document_->GetLookup()->FormatFieldValue(formatted, value, kind) && formatted.GetCString())
                    texts[k] = formatted.GetCString();
            }
            out[texts[0]] = {texts[1], texts[2]};
        }
        return out;
    }
    // The defect number of the defect with this summary; -1 for none.
    int32_t NumberOf(const std::string& summary) {
        const CNVDoc::ExportField asked[] = {{2, 1}, {1, 1}};
        std::unique_ptr<CAXRecordList> list(
            document_->GetExportRecordList(kRecordKindDefect, 2, asked, CAdvDynamicArray()));
        for (int32_t row = 1; list && row <= list->GetRowCount(); ++row) {
            AXRecordListCell cell = 0;
            int32_t kind = 0;
            if (!list->GetCellByColumnCode(row, 2, &cell, &kind)) continue;
            const AXFieldValue value = RecordListCellValue(cell, kind);
            if (value.text == nullptr || value.text->GetCString() == nullptr ||
                summary != value.text->GetCString())
                continue;
            if (!list->GetCellByColumnCode(row, 1, &cell, &kind)) return -1;
            return RecordListCellValue(cell, kind).number;
        }
        return -1;
    }
    // The project's users whose last name (and first name, when given) are
    // these, case ignored.
    int UsersNamed(const char* last, const char* first = nullptr) {
        int found = 0;
        const CUserList* users = document_->GetLookup()->m_users.list;
        for (int32_t i = 1; users != nullptr && i <= users->GetCount(); ++i) {
            const CUser* user = users->GetUser(i);
            if (user != nullptr && user->LastName.Compare(CAXString(last), true) == 0 &&
                (first == nullptr || user->FirstName.Compare(CAXString(first), true) == 0))
                ++found;
        }
        return found;
    }
    bool TypeListHas(const std::string& name) {
        CFieldItemNameList* types = document_->GetLookup()->GetPickList(AXFourCC("type"));
        for (int32_t i = 1; types != nullptr && i <= types->GetCount(); ++i)
            if (std::string(types->GetName(i)->m_Descriptor.GetCString()) == name) return true;
        return false;
    }
};

TEST_F(TextImportFilesTest, WhatTheServerStoresEqualsTheFileOrTheRowIsRefusedWithItsReason) {
    const std::string finder = "Tester, jdoe";
    const std::vector<ImportFileCase> cases = {
        {"rfc4180 utf-8 crlf",
         {{"Cosmetic", finder, "A1 quoted, comma", "He said \"hi\", twice"},
          {"Cosmetic", finder, "A2 line break", "first line\nsecond line"},
          {"Cosmetic", finder, "A3 empty description", ""},
          {"Cosmetic", finder, "A4 short row"},
          {"Brand-new type A", "", "A5 no finder", "refused"},
          {"Cosmetic", finder, "A6 Caf\xc3\xa9 cr\xc3\xa8me", "\xc3\x9cn\xc3\xaf" "c\xc3\xb6" "d\xc3\xa9"}},
         "utf-8",
         "crlf",
         {},
         {{"A1 quoted, comma", {"He said \"hi\", twice", "Cosmetic"}},
          {"A2 line break", {"first line\r\nsecond line", "Cosmetic"}},
          {"A3 empty description", {"", "Cosmetic"}},
          {"A4 short row", {"", "Cosmetic"}},
          {"A6 Caf\xe9 cr\xe8me", {"\xdcn\xef" "c\xf6" "d\xe9", "Cosmetic"}}},
         {"Record 5: The following field(s) are required:\nFound By"},
         "Import complete. 6 records read, 5 imported, 1 refused.",
         {"Brand-new type A"}},
        {"rfc4180 utf-8 lf",
         {{"Cosmetic", finder, "B1 lf, quoted", "line one\nline two"}, {"Cosmetic", finder, "B2 plain", "x"}},
         "utf-8",
         "lf",
         {},
         {{"B1 lf, quoted", {"line one\r\nline two", "Cosmetic"}}, {"B2 plain", {"x", "Cosmetic"}}},
         {},
         "Import complete. 2 records read, 2 imported, 0 refused.",
         {}},
        {"utf-8 with a byte-order mark",
         {{"Cosmetic", finder, "C1 \xe2\x82\xac 5", "na\xc3\xafve \xe2\x80\x9cquotes\xe2\x80\x9d"}},
         "utf-8-sig",
         "crlf",
         {},
         {{"C1 \x80 5", {"na\xefve \x93quotes\x94", "Cosmetic"}}},
         {},
         "Import complete. 1 record read, 1 imported, 0 refused.",
         {}},
        {"windows-1252",
         {{"Cosmetic", finder, "D1 \xe2\x82\xac price", "caf\xc3\xa9 \xe2\x80\x93 dash"}},
         "cp1252",
         "lf",
         {},
         {{"D1 \x80 price", {"caf\xe9 \x96 dash", "Cosmetic"}}},
         {},
         "Import complete. 1 record read, 1 imported, 0 refused.",
         {}},
        {"a quote that never closes",
         {},
         nullptr,
         "crlf",
         "Cosmetic,\"Tester, jdoe\",E1 first,one\r\n"
         "Cosmetic,\"Tester, jdoe\",E2 second,two\r\n"
         "Cosmetic,\"Tester, jdoe\",E3 third,three\r\n"
         "Junk type E,\"Tester, jdoe\",\"E4 never closed,four\r\n"
         "Cosmetic,\"Tester, jdoe\",E5 fifth,five\r\n"
         "Cosmetic,\"Tester, jdoe\",E6 sixth,six\r\n",
         {{"E1 first", {"one", "Cosmetic"}},
          {"E2 second", {"two", "Cosmetic"}},
          {"E3 third", {"three", "Cosmetic"}},
          {"E5 fifth", {"five", "Cosmetic"}},
          {"E6 sixth", {"six", "Cosmetic"}}},
         {"Record 4: the quote that opens on line 4 never closes."},
         "Import complete. 6 records read, 5 imported, 1 refused.",
         {"Junk type E"}},
        {"characters outside the project's character set, a private-use one among them",
         {{"Cosmetic", finder, "F1 plain", "x"},
          {"Junk type F", finder, "F2 \xe4\xb8\xad\xe6\x96\x87", "y"},
          {"Cosmetic", finder, "F3 plain", "z"},
          {"Junk type F", finder, "F4 private \xee\x80\x81 use", "y"}},
         "utf-8",
         "crlf",
         {},
         {{"F1 plain", {"x", "Cosmetic"}}, {"F3 plain", {"z", "Cosmetic"}}},
         {"Record 2: the character U+4E2D on line 2 cannot be stored in the project's character set "
          "(Windows-1252).",
          "Record 4: the character U+E001 on line 4 cannot be stored in the project's character set "
          "(Windows-1252)."},
         "Import complete. 4 records read, 2 imported, 2 refused.",
         {"Junk type F"}},
        {"utf-8 with a byte-order mark and broken sequences",
         {},
         nullptr,
         "crlf",
         "\xEF\xBB\xBF"
         "Cosmetic,\"Tester, jdoe\",G1 euro \xE2\x82\xAC,one\r\n"
         "Junk type G,\"Tester, jdoe\",G2 truncated \xE2\x82,two\r\n"
         "Junk type G,\"Tester, jdoe\",G3 raw \x9D byte,three\r\n"
         "Cosmetic,\"Tester, jdoe\",G4 after,four\r\n",
         {{"G1 euro \x80", {"one", "Cosmetic"}}, {"G4 after", {"four", "Cosmetic"}}},
         {"Record 2: the bytes E2 82 on line 2 are not a UTF-8 character.",
          "Record 3: the bytes 9D on line 3 are not a UTF-8 character."},
         "Import complete. 4 records read, 2 imported, 2 refused.",
         {"Junk type G"}},
        {"tabs, texts and a type that read <not set>, lone line ends",
         {{"Cosmetic", finder, "<not set>", "a\ttab-separated\tline"},
          {"Cosmetic", finder, "H2 description <not set>", "<not set>"},
          {"Cosmetic", finder, "H3 tab\tinside", "x"},
          {"<not set>", finder, "H4 a type named <not set>", "x"},
          {"Cosmetic", finder, "H5 lone line ends", "lone CR\rlone LF\nend"}},
         "utf-8",
         "crlf",
         {},
         {{"<not set>", {"a\ttab-separated\tline", "Cosmetic"}},
          {"H2 description <not set>", {"<not set>", "Cosmetic"}},
          // A summary is one line: its tab becomes a blank.
          {"H3 tab inside", {"x", "Cosmetic"}},
          {"H4 a type named <not set>", {"x", "<not set>"}},
          // The text import makes every line end of a text CR LF.
          {"H5 lone line ends", {"lone CR\r\nlone LF\r\nend", "Cosmetic"}}},
         {},
         "Import complete. 5 records read, 5 imported, 0 refused.",
         {}},
        {"one new person in two letter cases",
         {{"Type of one person", "Zedh, Amy", "ZEDH, AMY", "I1 found and entered by one person", "x"}},
         "utf-8",
         "crlf",
         {},
         {{"I1 found and entered by one person", {"x", "Type of one person"}}},
         {},
         "Import complete. 1 record read, 1 imported, 0 refused.",
         {},
         {4, 9, 28, 2, 54}},
        {"defect numbers that are no whole number in range",
         {{"-5", "Junk type J", "Nobody, Jay", "J1 minus", "x"},
          {"99999999999", "Junk type J", "Nobody, Jay", "J2 too large", "x"},
          {"2147483648", "Junk type J", "Nobody, Jay", "J3 just too large", "x"},
          {" 12abc", "Junk type J", "Nobody, Jay", "J4 letters after", "x"},
          {"abc", "Junk type J", "Nobody, Jay", "J5 letters", "x"},
          {"0", "Junk type J", "Nobody, Jay", "J6 zero", "x"},
          {"", "Cosmetic", finder, "J7 no number", "x"},
          {"4321", "Cosmetic", finder, "J8 a number", "x"}},
         "utf-8",
         "crlf",
         {},
         {{"J7 no number", {"x", "Cosmetic"}}, {"J8 a number", {"x", "Cosmetic"}}},
         {"Record 1: The Defect number \"-5\" is not a whole number from 1 to 2147483646.",
          "Record 2: The Defect number \"99999999999\" is not a whole number from 1 to 2147483646.",
          "Record 3: The Defect number \"2147483648\" is not a whole number from 1 to 2147483646.",
          "Record 4: The Defect number \"12abc\" is not a whole number from 1 to 2147483646.",
          "Record 5: The Defect number \"abc\" is not a whole number from 1 to 2147483646.",
          "Record 6: The Defect number \"0\" is not a whole number from 1 to 2147483646."},
         "Import complete. 8 records read, 2 imported, 6 refused.",
         {"Junk type J"},
         {1, 4, 9, 2, 54},
         {"Nobody"},
         {{"J8 a number", 4321}}},
    };
    ASSERT_NO_FATAL_FAILURE(LogOn("Fourth"));
    size_t expectedCount = Stored().size();
    for (const ImportFileCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [status, notes] = Import(WriteFile(c), c.columns);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(notes, c.notes);
        const auto stored = Stored();
        expectedCount += c.stored.size();
        EXPECT_EQ(stored.size(), expectedCount) << "a refused row stores nothing";
        for (const auto& [summary, values] : c.stored) {
            ASSERT_EQ(stored.count(summary), 1u) << summary;
            EXPECT_EQ(stored.at(summary), values) << summary;
        }
        for (const std::string& type : c.absentTypes) EXPECT_FALSE(TypeListHas(type)) << type;
        for (const std::string& last : c.absentUsers) EXPECT_EQ(UsersNamed(last.c_str()), 0) << last;
        for (const auto& [summary, number] : c.numbers) EXPECT_EQ(NumberOf(summary), number) << summary;
    }
    // One person named in two letter cases is one new user.
    EXPECT_EQ(UsersNamed("Zedh", "Amy"), 1);

    // What was stored exports as text and imports into another project as
    // it was: line breaks, quotes, the characters of the code page and a
    // pick-list value named "<not set>".
    const auto stored = Stored();
    const std::string exported = ExportDefects("fourth.csv", kColumns);
    // A line break of a text is written as the project keeps it.
    EXPECT_NE(exported.find("\"first line\r\nsecond line\""), std::string::npos) << exported;
    EXPECT_NE(exported.find("H4 a type named <not set>,<not set>,"), std::string::npos) << exported;
    ASSERT_NO_FATAL_FAILURE(LogOn("Fifth"));
    // The export writes its columns in the template's order, under headings.
    const auto again = Import(Put("fourth again.csv", exported), {2, 4, 9, 54}, true);
    EXPECT_EQ(again.second, std::vector<std::string>{});
    EXPECT_EQ(Stored(), stored);
}

}  // namespace
