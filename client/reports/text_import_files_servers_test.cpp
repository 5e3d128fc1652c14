// Text import files as users make them, through the import dialog into a real
// project: files written by Python's csv module (quoted commas, doubled
// quotes, line breaks in fields, empty fields, short rows; CRLF and LF;
// UTF-8 with and without a byte-order mark, Windows-1252) and files a user
// spoiled by hand (a quote that never closes, a character the project's
// character set cannot hold). What the server stores equals the file, or the
// row is refused with its reason and nothing of it is stored, not even a
// value of a pick list.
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
                if (c == '\n') {
                    out += "\\n";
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
            status = ax::client::ToAnsi(FindControl<QLineEdit>(dialog, 1516)->text());
            auto* list = FindControl<QListWidget>(dialog, 1519);
            for (int row = 0; row < list->count(); ++row) notes.push_back(ax::client::ToAnsi(list->item(row)->text()));
            Press(dialog, 1);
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
        {"a character outside the project's character set",
         {{"Cosmetic", finder, "F1 plain", "x"},
          {"Junk type F", finder, "F2 \xe4\xb8\xad\xe6\x96\x87", "y"},
          {"Cosmetic", finder, "F3 plain", "z"}},
         "utf-8",
         "crlf",
         {},
         {{"F1 plain", {"x", "Cosmetic"}}, {"F3 plain", {"z", "Cosmetic"}}},
         {"Record 2: the character U+4E2D on line 2 cannot be stored in the project's character set "
          "(Windows-1252)."},
         "Import complete. 3 records read, 2 imported, 1 refused.",
         {"Junk type F"}},
    };
    ASSERT_NO_FATAL_FAILURE(LogOn("Fourth"));
    size_t expectedCount = Stored().size();
    for (const ImportFileCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [status, notes] = Import(WriteFile(c));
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
    }

    // What was stored exports as text and imports into another project as
    // it was: line breaks, quotes and the characters of the code page.
    const auto stored = Stored();
    const std::string exported = ExportDefects("fourth.csv", kColumns);
    // A line break of a text is written as the project keeps it.
    EXPECT_NE(exported.find("\"first line\r\nsecond line\""), std::string::npos) << exported;
    ASSERT_NO_FATAL_FAILURE(LogOn("Fifth"));
    // The export writes its columns in the template's order, under headings.
    const auto again = Import(Put("fourth again.csv", exported), {2, 4, 9, 54}, true);
    EXPECT_EQ(again.second, std::vector<std::string>{});
    EXPECT_EQ(Stored(), stored);
}

}  // namespace
