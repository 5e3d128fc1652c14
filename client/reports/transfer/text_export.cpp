#include "client/reports/transfer/text_export.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "client/shell/document/db_doc.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"
#include "foundation/values/ax_array.h"
#include "foundation/values/ax_string.h"
#include "model/field_definition.h"
#include "model/field_value.h"
#include "model/lookup.h"
#include "model/record_list.h"
#include "platform/common/replacing_file.h"

namespace ax::client {

namespace {

std::string ProgressText(int32_t row, int32_t rows) {
    char text[96];
    std::snprintf(text, sizeof text, "Exporting record %d of %d...", row, rows);
    return text;
}

// What the user is told once the file is written: how many records went
// where (the chooser's path is UTF-8; the message's text is the system's).
std::string ExportedText(int32_t rows, const std::string& path) {
    return "Export complete.\n" + std::to_string(rows) + (rows == 1 ? " record was" : " records were") +
           " written to " + ToAnsi(QString::fromUtf8(path.c_str())) + ".";
}

// Whether a formatted value is the lookup's text for no value of its kind
// (a date not set, ...): the same kind without a value formats the same. A
// value that names something (a pick-list value, a user, a custom pop-up
// item) keeps its name whatever it reads, "<not set>" included.
bool IsNoValueText(CAXLookup& lookup, const AXFieldValue& value, int32_t kind, const std::string& text) {
    if (text != "<not set>") return false;
    AXFieldValue none;
    CAXCustomFieldColumn column;
    if (kind == kValueCustomFieldColumn && value.object != nullptr) {
        const auto* own = static_cast<const CAXCustomFieldColumn*>(value.object);
        column.m_recordKind = own->m_recordKind;
        column.m_fieldId = own->m_fieldId;
        none.object = &column;
    }
    CAXString formatted;
    return lookup.FormatFieldValue(formatted, none, kind) && formatted.GetCString() != nullptr &&
           text == formatted.GetCString();
}

// The value of one cell as text: texts exactly as stored (line breaks CR
// LF, as the project keeps them, tabs, and a text that reads "<not set>"),
// so that the file reads back as the stored text; every other kind as the
// lookup formats it, and empty where that is the text of no value; empty
// when the row has none.
std::string CellText(const CAXRecordList& list, CAXLookup& lookup, int32_t row, int32_t field) {
    AXRecordListCell cell = 0;
    int32_t kind = 0;
    if (!list.GetCellByColumnCode(row, field, &cell, &kind)) return {};
    const AXFieldValue value = RecordListCellValue(cell, kind);
    if (kind == kValueText || kind == kValueMultiLineText)
        return value.text != nullptr && value.text->GetCString() != nullptr ? value.text->GetCString() : "";
    CAXString formatted;
    if (!lookup.FormatFieldValue(formatted, value, kind) || formatted.GetCString() == nullptr) return {};
    const std::string text = formatted.GetCString();
    if (IsNoValueText(lookup, value, kind, text)) return {};
    return text;
}

}  // namespace

std::string ExportFieldText(const std::string& value, const TextExportOptions& options) {
    std::string text;
    text.reserve(value.size());
    // A blank or tab at either end is kept only inside quotes: the import
    // trims the field outside them.
    bool quote = !value.empty() && (value.front() == ' ' || value.front() == '\t' || value.back() == ' ' ||
                                    value.back() == '\t');
    for (size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        if (c == '\r' || c == '\n') {
            quote = true;
            if (options.convertEols) {
                // A line break, CR LF or alone, is one blank.
                if (c == '\r' && i + 1 < value.size() && value[i + 1] == '\n') ++i;
                c = ' ';
            }
        }
        if (c == '"' || c == options.separator) quote = true;
        text += c;
    }
    if (!quote) return text;
    std::string out = "\"";
    for (char c : text) {
        out += c;
        if (c == '"') out += '"';
    }
    out += '"';
    return out;
}

bool WriteTextExportFile(const std::string& path, const CAXRecordList& list, CAXLookup& lookup, int32_t kind,
                         const ImportExportFields& fields, const TextExportOptions& options,
                         const std::function<void(int32_t, int32_t)>& progress, std::string* why) {
    std::vector<int32_t> columns;
    for (const ImportExportField& field : fields)
        if (field.selected != 0 && field.id != kSkippedColumnField) columns.push_back(field.id);
    ax::platform::ReplacingFile file;
    if (!file.Open(path, why)) return false;
    std::string line;
    auto endLine = [&] {
        line += "\r\n";
        file.Write(line);
        line.clear();
    };
    if (options.headings) {
        for (size_t c = 0; c < columns.size(); ++c) {
            CAXString name;
            if (c > 0) line += options.separator;
            if (lookup.GetFieldName(kind, columns[c], name, false)) line += ExportFieldText(name.GetCString(), options);
        }
        endLine();
    }
    const int32_t rows = list.GetRowCount();
    for (int32_t r = 1; r <= rows && !file.Failed(); ++r) {
        if (progress) progress(r, rows);
        for (size_t c = 0; c < columns.size(); ++c) {
            if (c > 0) line += options.separator;
            line += ExportFieldText(CellText(list, lookup, r, columns[c]), options);
        }
        endLine();
    }
    return file.Commit(why);
}

bool ExportRecordsToFile(CDBDoc& document, const std::string& path, int32_t kind, const ImportExportFields& fields,
                         const TextExportOptions& options, const CAdvDynamicArray* selection) {
    CAXLookup* lookup = document.GetLookup();
    if (lookup == nullptr) return false;
    std::vector<CNVDoc::ExportField> asked;
    for (const ImportExportField& field : fields)
        if (field.id != kSkippedColumnField) asked.push_back({field.id, field.selected});
    CAdvDynamicArray ids;
    if (selection != nullptr) ids.AppendAll(*selection);
    std::unique_ptr<CAXRecordList> list(
        document.GetExportRecordList(kind, static_cast<int32_t>(asked.size()), asked.data(), ids));
    if (!list) return false;
    if (list->GetRowCount() == 0) {
        ShowWarning("No records available to export.");
        return false;
    }
    ProgressWindows& progress = *ClientServices().progress;
    progress.Show(ProgressText(1, list->GetRowCount()));
    std::string why;
    const bool written = WriteTextExportFile(
        path, *list, *lookup, kind, fields, options,
        [&progress](int32_t row, int32_t rows) { progress.SetText(ProgressText(row, rows)); }, &why);
    progress.Close();
    if (!written) {
        ShowWarning("The export file " + path + " could not be written: " + why + ". Nothing was saved.");
        return false;
    }
    ShowMessage(ExportedText(list->GetRowCount(), path), kMbOk | kMbIconInformation);
    return true;
}

}  // namespace ax::client
