// The text export: the records of one kind written as delimited text (tab or
// comma), one row per record, the selected template entries as columns in
// template order. The file follows the common rules of comma-separated files
// (as spreadsheet programs and Python's csv module read them): every row has
// one field per selected entry (an absent value is an empty field), a value
// that holds the separator, a double quote, CR or LF is written between
// double quotes with its own double quotes doubled, rows end with CR LF.
// A value is written as stored, its tabs and line breaks (CR LF, as the
// project keeps them) included, between double quotes where it begins or
// ends with a blank or tab; a text or a pick-list value that reads
// "<not set>" stays, while the lookup's "<not set>" for no value is an
// empty field. With
// convertEols every line break (CR LF, CR or LF) becomes one blank.
// The file is written whole or not at all (a failed write leaves any earlier
// file of that name as it was). Windowless; user-interface thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "model/import_export_template.h"

class CAdvDynamicArray;
class CAXLookup;
class CAXRecordList;
class CDBDoc;

namespace ax::client {

struct TextExportOptions {
    char separator = '\t';
    bool headings = true;
    bool convertEols = false;
};

// One value as the file holds it (quoted where needed).
std::string ExportFieldText(const std::string& value, const TextExportOptions& options);

// The file from a record list; progress (may be empty) hears (row, rows)
// before each row. False with *why when the file could not be written.
bool WriteTextExportFile(const std::string& path, const CAXRecordList& list, CAXLookup& lookup, int32_t kind,
                         const ImportExportFields& fields, const TextExportOptions& options,
                         const std::function<void(int32_t, int32_t)>& progress, std::string* why);

// The export as the dialog runs it: asks the server for the selected fields
// of the records (request 101; the selection's ids when given), warns "No
// records available to export." for an empty list, writes the file under the
// progress window "Exporting record %d of %d..." and warns when the file
// could not be written. True when the file was written; the user is then
// told "Export complete." with the number of records and the file's path.
bool ExportRecordsToFile(CDBDoc& document, const std::string& path, int32_t kind, const ImportExportFields& fields,
                         const TextExportOptions& options, const CAdvDynamicArray* selection);

}  // namespace ax::client
