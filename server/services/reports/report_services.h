// What the server adds to a report run's data block (list, detail, trend and
// distribution): whether the requesting user may run it, the preparation of
// its table against the project cache, and the XML data file the report
// library reads ("NorvaneReport" documents for list, trend and distribution
// reports, "AmbrixData" documents for detail reports), with the style
// resolution of report column formats that the XML needs.
//
// One thread at a time per block. The functions read the project cache: the
// caller holds its read lock for the duration of each call, or, for a run
// that reads no user's statistics (see ReadsDefectsAndSettingsOnly), a
// snapshot read with the snapshot in the context: defect saves then go
// through while the run reads the defects as they were when it began.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/values/ax_string.h"
#include "server/cache/ambrix_db_cache.h"

class CAdvDynamicArray;
class CAXDropdownData;
class CAXFile;
class CAXItemDetailReportData;
class CAXLookup;
class CAXRecordList;
class CAXReportData;
class CAXXMLSink;
class CFieldSecurityList;
class CReportColumnFormatList;
class CSecurity;
class CUser;
class CUserDisplaySettings;

// The requesting user and the project a run works on.
struct AXReportContext {
    CAmbrixDbCache* cache = nullptr;
    CAXLookup* lookup = nullptr;
    const CFieldSecurityList* fieldSecurity = nullptr;
    const CSecurity* rights = nullptr;
    // 0: nobody (no record restriction).
    int32_t userId = 0;
    // The user's record (names and display settings); may be null.
    const CUser* user = nullptr;
    // The list columns of the user's list windows (list reports without columns).
    CUserDisplaySettings* columns = nullptr;
    // The server program's folder, ending in "/" (where the schemas lie).
    std::string programFolder;
    // The defects the run reads. A caller that turns its read lock into a
    // snapshot read sets it first, under the read lock; left unset, the run
    // takes the cache's current snapshot at its first read of the defects.
    mutable std::shared_ptr<const CAmbrixDbCache::DefectSnapshot> defects;
};

// The run's defects (taken now when the context holds none: the caller holds
// the read lock then).
const CAmbrixDbCache::DefectSnapshot& ReportDefects(const AXReportContext& context);

// Whether a run of the block reads nothing that a defect save changes besides
// the defects themselves (the users' statistics above all): list and detail
// reports of defects, trend and distribution reports. Such a run may read
// its defects from a snapshot under a snapshot read.
bool ReadsDefectsAndSettingsOnly(const CAXReportData& data);

// Whether the user may run the report at all: false when a field it groups
// or counts by is hidden from the user. Always true for list and detail
// reports and without a field security list.
bool CheckReportFieldSecurity(const CAXReportData& data, const CFieldSecurityList* fieldSecurity);

// Fills the block's table for the requesting user. False on failure (logged
// as the report kind's exception text); what was built stays in the block.
bool PrepareReportData(CAXReportData& data, const AXReportContext& context);

// The table of a list report over chosen records of a kind (a four-letter
// record kind code): one column per field, a defect field hidden from the
// user left out; one row per id, in their order, that names a record of the
// kind which the user may see. Cells are the records' field values; version
// texts go as kind 33 when the project sorts versions by their parts. Null
// for a kind without records. The caller owns the table.
CAXRecordList* MakeChosenRecordsTable(int32_t kind, const std::vector<int32_t>& fields, const CAdvDynamicArray& ids,
                                      const AXReportContext& context);

// Prints a prepared detail report as plain text into the open file (in
// memory or on disk): its pages are its records, each page one "label: value"
// line (CR LF) per field of the record that the user may see (a defect's own
// active fields that the field security list does not hide; the fixed fields
// of users, customers, groups and test configurations), pages separated by a
// form feed. Stops, with *overLimit set, as soon as more than limit bytes are
// written (limit 0: no limit). False when the block holds no detail report or
// records, or a write fell short.
bool PrintDetailReportText(const CAXItemDetailReportData& data, CAXFile& file, const AXReportContext& context,
                           int64_t limit, bool* overLimit);

// Trend and distribution reports whose definition has at least one chart.
bool ReportHasCharts(const CAXReportData& data);

// Writes the block as the report library's XML data. Failures of the sink go
// unnoticed (the caller checks its file).
void WriteReportXml(const CAXReportData& data, CAXXMLSink& output, const AXReportContext& context);

// The values a field offers as report columns (id and text each).
void FillReportValueList(CAXDropdownData& values, int32_t field, CAmbrixDbCache& cache, CAXLookup& lookup,
                         bool includeInactive);

// The style of area + field of a report's column formats: the column's own
// value when set, else the area's general one; empty when neither is set.
struct AXCellStyle {
    CAXString width, hAlign, vAlign, fontColor, fontSize, fontWeight, backgroundColor, height;
    int32_t fontFamily = -1;
};
AXCellStyle ResolveCellStyle(const CReportColumnFormatList& formats, int32_t area, int32_t field);
// The table settings of one key (area + field): border size, cell padding,
// cell spacing, table background colour; empty when unset.
void ResolveTableStyle(const CReportColumnFormatList& formats, int32_t key, CAXString& border, CAXString& padding,
                       CAXString& spacing, CAXString& background);

// Log texts of preparation failures.
inline constexpr const char* kListPrepareFailure = "Exception encountered in List report PrepareReportData";
inline constexpr const char* kDetailPrepareFailure = "Exception encountered in Detail report PrepareReportData";
inline constexpr const char* kTrendPrepareFailure = "Exception encountered in Trend report PrepareReportData";
inline constexpr const char* kDistribPrepareFailure =
    "Exception encountered in Distribution report PrepareReportData";
