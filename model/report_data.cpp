/*
 * Holds the computed data of the four report kinds, moves it through a request buffer and renders
 * it as HTML tables. A block travels as a presence byte, a type and a body; the type picks the
 * class, and that class reads the common part (record HTML option, report, report text) before its
 * own records, columns or rows. Rendering follows one path too: WriteHeading opens an outer table,
 * the kind adds its rows, and the kind must close that table itself. Readers must take fields in
 * exactly the order the writers put them, since nothing in the stream names a field. Setters with
 * an owns flag free what they replace only if it was owned, while the column and row setters of
 * graph data take ownership unconditionally.
 */
#include "model/report_data.h"

#include <ctime>
#include <memory>

#include "foundation/values/ax_file.h"
#include "foundation/values/ax_req_buffer.h"
#include "model/defect.h"
#include "model/filter_list.h"
#include "model/group.h"
#include "model/html_text.h"
#include "model/list_items.h"
#include "model/nv_lookup.h"
#include "model/record_base.h"
#include "model/record_kinds.h"
#include "model/record_list.h"
#include "model/report.h"
#include "model/task.h"
#include "model/test_config.h"
#include "model/user.h"
#include "platform/common/clock.h"

namespace {

// The least an entry takes: its presence flag.
constexpr uint32_t kPresentBytes = 2;

// Writes markup as it stands. Text that comes from records or definitions goes through PutEscaped
// instead, or its angle brackets and ampersands would be read as markup.
void Put(CAXFile& file, const char* text) {
    file.WriteTextPadded(text, 0);
}

void Put(CAXFile& file, const CAXString& text) {
    file.WriteString(text, 0);
}

// A text from a record or a definition, escaped for the page.
void PutEscaped(CAXFile& file, const CAXString& text) {
    // Escaping changes the string in place, so it works on a copy and the record's own text stays
    // as it was.
    CAXString escaped(text);
    EscapeHtml(escaped);
    Put(file, escaped);
}

void PutNumber(CAXFile& file, double value) {
    CAXString text;
    // %g keeps six significant digits and drops trailing zeros: 12.0 prints as 12, 2.50 as 2.5,
    // and 1234567 as 1.23457e+06.
    text.Format(64, "%g", value);
    Put(file, text);
}

// Rows count from 1, so with shading on rows 1, 3 and 5 are grey and 2, 4 and 6 white; without
// shading every row is white.
const char* RowColor(int32_t row, bool shaded) {
    return shaded && row % 2 == 1 ? "<TR BGCOLOR=#EEEEEE>" : "<TR BGCOLOR=#FFFFFF>";
}

// Whether output must stop behind this row: every 50th row, once the file
// has grown beyond the limit.
bool PastSizeLimit(CAXFile& file, int32_t row) {
    // The length is asked for only on rows that are a multiple of the check interval, so output
    // can run past the limit by up to the rows between two checks. Callers ask after closing the
    // row, which keeps the table well formed when they stop.
    return row % kReportHtmlCheckRows == 0 && file.GetLength() > kReportHtmlSizeLimit;
}

// Opens a nested table inside one row of the outer table that WriteHeading left open. It has to be
// paired with kDataTableEnd.
constexpr const char kDataTableStart[] = "<TR><TD><TABLE BORDER=0 CELLSPACING=0 CELLPADDING=4 WIDTH=100%>\n";
// Closes the nested table, the row around it and then the outer table from WriteHeading.
constexpr const char kDataTableEnd[] = "</TABLE>\n</TD></TR></TABLE>";
// Ends the current cell and adds a blank one behind it, so each report column takes two table
// cells. Header, data and totals rows must all use it or their columns no longer line up.
constexpr const char kSpacerCell[] = "</TD><TD>&nbsp;</TD>";

}  // namespace

// ---------------------------------------------------------------------------
// CAXReportDataColumnInfoList

CAXReportDataColumnInfoList::CAXReportDataColumnInfoList() = default;

CAXReportDataColumnInfoList::~CAXReportDataColumnInfoList() {
    DeleteAll();
}

void CAXReportDataColumnInfoList::AddColumn(ReportDataColumnInfo* column) {
    // The list takes the column over in either case: one that could not be inserted is deleted
    // here, so the caller must not use it to clean up. A null column is inserted as an empty
    // entry.
    if (InsertItems(1, kEndIndex, &column) == 0) delete column;
}

void CAXReportDataColumnInfoList::DeleteAll() {
    RemoveAllItems<ReportDataColumnInfo>(*this, true);
}

bool CAXReportDataColumnInfoList::WriteToBuffer(CAXReqBuffer& buffer) const {
    buffer.WriteInt(GetCount());
    for (int32_t i = 1; i <= GetCount(); ++i) {
        const ReportDataColumnInfo* column = GetColumn(i);
        // An empty entry is written as a 0 flag alone and still counts, so the columns behind it
        // keep their positions and go on matching the row values.
        buffer.WriteShort(column != nullptr ? 1 : 0);
        if (column == nullptr) continue;
        buffer.WriteString(column->m_heading);
        buffer.WriteInt(column->m_key);
        buffer.WriteDouble(column->m_total);
    }
    return true;
}

bool CAXReportDataColumnInfoList::ReadFromBuffer(CAXReqBuffer& buffer) {
    const int32_t count = buffer.ReadInt();
    // Each entry takes at least its two-byte flag, so a count of 1000 needs 2000 bytes still to
    // come. Checking first keeps a bad count from driving the loop.
    if (!buffer.CountFits(count, kPresentBytes)) return false;
    for (int32_t i = 0; i < count; ++i) {
        int16_t present = 0;
        if (!buffer.ReadShort(present)) return false;
        if (present == 0) {
            // Keeps the place of an empty entry, so that column j here is column j on the writing
            // side.
            AddColumn(nullptr);
            continue;
        }
        auto column = std::make_unique<ReportDataColumnInfo>();
        bool ok = buffer.ReadString(column->m_heading);
        ok = buffer.ReadInt(column->m_key) && ok;
        ok = buffer.ReadDouble(column->m_total) && ok;
        // A column read short is dropped by the unique_ptr, while the columns added before it stay
        // in the list. After false the list may therefore be partly filled.
        if (!ok) return false;
        AddColumn(column.release());
    }
    return true;
}

// ---------------------------------------------------------------------------
// CAXReportDataRowInfo

CAXReportDataRowInfo::CAXReportDataRowInfo() = default;

CAXReportDataRowInfo::~CAXReportDataRowInfo() = default;

int16_t CAXReportDataRowInfo::GetValueCount() const {
    // The count travels as an i16, so it is capped at 32767; with 40000 values the ones behind the
    // cap are neither written nor returned by GetValue.
    return static_cast<int16_t>(m_values.size() > 0x7FFF ? 0x7FFF : m_values.size());
}

bool CAXReportDataRowInfo::GetValue(int32_t j, double& value) const {
    // Positions start at 1. Outside 1 to the count the result is false and value keeps what the
    // caller put there, which is how a missing value is told from a real 0.
    if (j < 1 || j > GetValueCount()) return false;
    value = m_values[static_cast<size_t>(j - 1)];
    return true;
}

// ---------------------------------------------------------------------------
// CAXReportDataRowInfoList

CAXReportDataRowInfoList::CAXReportDataRowInfoList() = default;

CAXReportDataRowInfoList::~CAXReportDataRowInfoList() {
    DeleteAll();
}

void CAXReportDataRowInfoList::AddRow(CAXReportDataRowInfo* row) {
    // As with columns, the row belongs to the list from here on, and one that could not be
    // inserted is deleted.
    if (InsertItems(1, kEndIndex, &row) == 0) delete row;
}

void CAXReportDataRowInfoList::DeleteAll() {
    // The rows are freed first and their entries removed afterwards. In between the list holds
    // dangling pointers, so nothing may look at the rows until RemoveItems is done.
    for (int32_t i = GetCount(); i >= 1; --i) delete GetRow(i);
    RemoveItems(static_cast<uint32_t>(GetCount()), 1);
}

namespace {

// One column's order of two rows; a null row or a missing value sorts first.
int32_t CompareColumn(const CAXReportDataRowInfo* a, const CAXReportDataRowInfo* b, int32_t column,
                      int16_t direction) {
    double valueA = 0.0;
    double valueB = 0.0;
    // Sort columns count from 0 and GetValue counts from 1, so column 0 compares the first value
    // of each row.
    const bool hasA = a != nullptr && a->GetValue(column + 1, valueA);
    const bool hasB = b != nullptr && b->GetValue(column + 1, valueB);
    int32_t result = 0;
    if (hasA != hasB)
        result = hasA ? 1 : -1;
    else if (hasA && valueA < valueB)
        result = -1;
    else if (hasA && valueA > valueB)
        result = 1;
    // Direction 1 is ascending and any other value turns the result round. Values 3 and 5 give -1
    // with direction 1 and 1 otherwise. The turn covers missing values as well, which then come
    // behind the present ones.
    return direction == 1 ? result : -result;
}

}  // namespace

int32_t CAXReportDataRowInfoList::CompareItems(const void* a, const void* b) const {
    const auto* rowA = static_cast<const CAXReportDataRowInfo*>(a);
    const auto* rowB = static_cast<const CAXReportDataRowInfo*>(b);
    // The secondary column is consulted only when the primary one ties, and only when it has both
    // a column and a direction. Rows equal in both compare as 0.
    const int32_t result = CompareColumn(rowA, rowB, m_primaryColumn, m_primaryDirection);
    if (result != 0) return result;
    if (m_secondaryColumn == -1 || m_secondaryDirection == 0) return 0;
    return CompareColumn(rowA, rowB, m_secondaryColumn, m_secondaryDirection);
}

void CAXReportDataRowInfoList::Sort() {
    // Column -1 together with direction 0 means no sorting was asked for, and the rows keep the
    // order they were added in.
    if (m_primaryColumn == -1 && m_primaryDirection == 0) return;
    USortedList::Sort();
}

bool CAXReportDataRowInfoList::WriteToBuffer(CAXReqBuffer& buffer) const {
    buffer.WriteInt(GetCount());
    for (int32_t i = 1; i <= GetCount(); ++i) {
        const CAXReportDataRowInfo* row = GetRow(i);
        buffer.WriteShort(row != nullptr ? 1 : 0);
        if (row == nullptr) continue;
        buffer.WriteString(row->m_label);
        // The written count and the loop below use the same capped number; taking the vector's
        // size for either one would put the reader out of step with the stream.
        const int16_t count = row->GetValueCount();
        buffer.WriteShort(count);
        for (int16_t j = 0; j < count; ++j) buffer.WriteDouble(row->m_values[static_cast<size_t>(j)]);
    }
    return true;
}

bool CAXReportDataRowInfoList::ReadFromBuffer(CAXReqBuffer& buffer) {
    const int32_t count = buffer.ReadInt();
    if (!buffer.CountFits(count, kPresentBytes)) return false;
    for (int32_t i = 0; i < count; ++i) {
        int16_t present = 0;
        if (!buffer.ReadShort(present)) return false;
        if (present == 0) {
            AddRow(nullptr);
            continue;
        }
        auto row = std::make_unique<CAXReportDataRowInfo>();
        int16_t values = 0;
        bool ok = buffer.ReadString(row->m_label);
        ok = buffer.ReadShort(values) && ok;
        // The values must fit in the remaining bytes before the vector is sized: three doubles
        // need 24 bytes. With that settled, the reads in the loop below have their bytes and their
        // results need no check.
        if (!ok || !buffer.CountFits(values, sizeof(double))) return false;
        row->m_values.resize(static_cast<size_t>(values));
        for (double& value : row->m_values) buffer.ReadDouble(value);
        AddRow(row.release());
    }
    return true;
}

// ---------------------------------------------------------------------------
// CAXReportData

CAXReportData::CAXReportData() = default;

CAXReportData::~CAXReportData() {
    SetReport(nullptr, false);
}

CItemToTrackList* CAXReportData::GetRecordList() const {
    return nullptr;
}

int16_t CAXReportData::GetReportType() const {
    return m_reportType;
}

void CAXReportData::RenderHtml(CAXFile*, CNVLookup*, const CFieldSecurityList*) const {}

bool CAXReportData::WriteToBuffer(CAXReqBuffer& buffer) const {
    buffer.WriteInt(m_recordHtmlOption);
    // The flag covers both the report and its text, so without a report m_reportText does not
    // travel.
    buffer.WriteShort(m_report != nullptr ? 1 : 0);
    if (m_report != nullptr) {
        WriteTypedReport(*m_report, buffer);
        buffer.WriteString(m_reportText);
    }
    return true;
}

bool CAXReportData::ReadFromBuffer(CAXReqBuffer& buffer) {
    bool ok = buffer.ReadInt(m_recordHtmlOption);
    int16_t present = 0;
    ok = buffer.ReadShort(present) && ok;
    if (!ok) return false;
    // Without a report on the wire the call succeeds and leaves the report and text this object
    // already has.
    if (present == 0) return true;
    bool whole = false;
    CReport* report = ReadTypedReport(buffer, &whole);
    if (report == nullptr) return false;
    // A report read short is still taken over, which gives it an owner that frees it. The text is
    // then read as well, and the result is false because whole stayed false.
    SetReport(report, true);
    return buffer.ReadString(m_reportText) && whole;
}

void CAXReportData::GetReportName(CAXString& text) const {
    if (m_report != nullptr)
        text.AssignString(m_report->m_name);
    else
        text.Empty();
}

void CAXReportData::GetReportTitle(CAXString& text) const {
    if (m_report != nullptr)
        text.AssignString(m_report->m_title);
    else
        text.Empty();
}

void CAXReportData::SetReport(CReport* report, bool owns) {
    // Setting the pointer already held must not delete it; such a call only changes who owns it.
    // Passing null releases an owned report and clears the flag, which is how the destructor uses
    // it.
    if (m_report != report && m_ownsReport != 0) delete m_report;
    m_report = report;
    m_ownsReport = report != nullptr && owns ? 1 : 0;
}

// Must know each type that a GetReportType of the kinds below returns, since ReadReportDataBlock
// builds the object from that number. Any other type gives null.
CAXReportData* CAXReportData::CreateReportData(int32_t type) {
    switch (type) {
        case kReportTypeDetail: return new CAXItemDetailReportData();
        case kReportTypeDistribution: return new CAXItemDistribReportData();
        case kReportTypeList: return new CAXItemListReportData();
        case kReportTypeTrend: return new CAXItemTrendReportData();
        default: return nullptr;
    }
}

// Guards the downcasts in the renderers: m_report is cast to a kind's class only after its type
// has matched.
bool CAXReportData::HasReportOfType(int16_t type) const {
    return m_report != nullptr && m_report->GetReportType() == type;
}

void CAXReportData::GetTitleOr(int16_t type, const char* fallback, CAXString& title) const {
    // Type 0 accepts a report of any kind. With another type, a report of a different kind gives
    // the fallback just as a missing one does. An empty title is used as it is.
    if (m_report != nullptr && (type == 0 || HasReportOfType(type)))
        title.AssignString(m_report->m_title);
    else
        title.Assign(fallback);
}

void CAXReportData::WriteHeading(CAXFile& file, const CAXString& title) const {
    // A clock set on the object takes the place of the system clock, which makes the printed date
    // controllable.
    const ax::platform::Clock& clock = m_clock != nullptr ? *m_clock : ax::platform::Clock::System();
    const std::time_t now = clock.WallSeconds();
    struct tm local {};
    CAXString date;
    // If the local time cannot be worked out, the date stays empty and its heading row is written
    // without text.
    if (localtime_r(&now, &local) != nullptr) {
        // struct tm counts years from 1900 and months from 0, so tm_year 124 with tm_mon 0 becomes
        // January 2024.
        const CNVDate today(static_cast<int16_t>(local.tm_year + 1900),
                            static_cast<int16_t>(local.tm_mon + 1), static_cast<int16_t>(local.tm_mday));
        today.FormatShortDate(date);
    }
    Put(file, "<TABLE BORDER=0 CELLSPACING=4 BGCOLOR=#6699CC >\n");
    Put(file, "<TR><TD><TABLE BORDER=0 CELLSPACING=0 WIDTH=100%>\n");
    Put(file, "<TR><TD BGCOLOR=#6699CC ALIGN=CENTER><FONT SIZE=5>");
    PutEscaped(file, title);
    Put(file, "</FONT></TD></TR>\n");
    Put(file, "<TR><TD BGCOLOR=#6699CC ALIGN=CENTER><FONT SIZE=4>");
    Put(file, date);
    Put(file, "</FONT></TD></TR>\n");
    // Closes the heading's inner table only. The outer table stays open for the caller's rows, and
    // each renderer has to close it.
    Put(file, "</TABLE></TD></TR>\n");
}

// ---------------------------------------------------------------------------
// CAXItemDetailReportData

CAXItemDetailReportData::CAXItemDetailReportData() = default;

CAXItemDetailReportData::~CAXItemDetailReportData() {
    SetItemList(nullptr, false);
}

int16_t CAXItemDetailReportData::GetReportType() const {
    return kReportTypeDetail;
}

void CAXItemDetailReportData::SetItemList(CItemToTrackList* list, bool owns) {
    // Same ownership rule as SetReport: the old list is freed only if it was owned and is really
    // being replaced.
    if (m_items != list && m_ownsItems != 0) delete m_items;
    m_items = list;
    m_ownsItems = list != nullptr && owns ? 1 : 0;
}

CItemToTrackList* CAXItemDetailReportData::CreateListForKind(int32_t recordKind) {
    constexpr int32_t kListValue = 99;
    switch (recordKind) {
        // Customers and users share one list class, so both record kinds produce a CUserList.
        case kRecordKindCustomer:
        case kRecordKindUser: return new CUserList(kListValue);
        case kRecordKindDefect: return new CDefectList(kListValue);
        case kRecordKindDefectFilter: return new CDefectFilterList(kListValue);
        case kRecordKindReport: return new CReportList(kListValue);
        case kRecordKindTestConfig: return new CSystemList(kListValue);
        case kRecordKindTask: return new CTaskList(kListValue);
        case kRecordKindUserGroup: return new CUserGroupList(kListValue);
        default: return nullptr;
    }
}

void CAXItemDetailReportData::RenderHtml(CAXFile* file, CNVLookup* lookup,
                                         const CFieldSecurityList* argument) const {
    if (file == nullptr || m_items == nullptr) return;
    CAXString title;
    GetTitleOr(0, "Untitled Detail Report", title);
    WriteHeading(*file, title);
    for (int32_t i = 1; i <= m_items->GetCount(); ++i) {
        if (const CItemToTrack* record = m_items->GetItem(i)) {
            Put(*file, "<TR><TD>");
            // Each record writes its own HTML inside one row of the outer table. The option that
            // travels with the report data and the field security are handed on to it.
            record->WriteHtml(file, lookup, m_recordHtmlOption, argument);
            Put(*file, "</TD></TR>\n");
        }
        // The check counts list positions, including missing records, so it still comes round when
        // the list has gaps.
        if (PastSizeLimit(*file, i)) break;
    }
    Put(*file, "</TABLE>");
}

bool CAXItemDetailReportData::WriteToBuffer(CAXReqBuffer& buffer) const {
    CAXReportData::WriteToBuffer(buffer);
    buffer.WriteByte(m_reserved);
    // The record kind doubles as the presence flag: 0 says that no list follows, any other value
    // tells the reader which list class to create.
    buffer.WriteInt(m_items != nullptr ? m_items->m_recordKind : 0);
    if (m_items != nullptr) m_items->WriteToBuffer(buffer);
    return true;
}

bool CAXItemDetailReportData::ReadFromBuffer(CAXReqBuffer& buffer) {
    if (!CAXReportData::ReadFromBuffer(buffer)) return false;
    bool ok = buffer.ReadByte(m_reserved);
    int32_t recordKind = 0;
    ok = buffer.ReadInt(recordKind) && ok;
    if (!ok) return false;
    if (recordKind == 0) return true;
    std::unique_ptr<CItemToTrackList> list(CreateListForKind(recordKind));
    // A kind without a list class ends the read, because the length of its body is not known and
    // it cannot be skipped.
    if (!list) return false;
    // A record list does not tell an item read short from a whole one; a
    // strict buffer throws at the first short read, which ends this read.
    const bool strict = buffer.IsStrict();
    // The former mode must be put back on both ways out, or later reads from the same buffer would
    // throw at callers that expect a false result.
    buffer.SetStrict(true);
    bool whole = false;
    try {
        whole = list->ReadFromBuffer(buffer);
    } catch (int) {
        buffer.SetStrict(strict);
        // A caller that had set the buffer strict itself expects the exception, so it is passed
        // on; others get false. In both cases the unfinished list is freed and the one held before
        // stays.
        if (strict) throw;
        return false;
    }
    buffer.SetStrict(strict);
    // The list owns its records and this object owns the list, so replacing or destroying the list
    // releases both.
    list->m_ownsItems = 1;
    SetItemList(list.release(), true);
    return whole;
}

// ---------------------------------------------------------------------------
// CAXItemListReportData

CAXItemListReportData::CAXItemListReportData() = default;

CAXItemListReportData::~CAXItemListReportData() {
    SetRecordList(nullptr, false);
}

int16_t CAXItemListReportData::GetReportType() const {
    return kReportTypeList;
}

void CAXItemListReportData::SetRecordList(CAXRecordList* list, bool owns) {
    if (m_list != list && m_ownsList != 0) delete m_list;
    m_list = list;
    m_ownsList = list != nullptr && owns ? 1 : 0;
}

void CAXItemListReportData::RenderHtml(CAXFile* file, CNVLookup* lookup, const CFieldSecurityList*) const {
    if (file == nullptr || m_list == nullptr) return;
    const CListReport* report =
        HasReportOfType(kReportTypeList) ? static_cast<const CListReport*>(m_report) : nullptr;
    CAXString title;
    GetTitleOr(kReportTypeList, "Untitled List Report", title);
    WriteHeading(*file, title);
    Put(*file, kDataTableStart);

    // A list report over customers names its columns as customer fields.
    int32_t headingKind = m_list->m_listKind;
    // Customer rows come in a list of kind user, so only the report's record type can tell them
    // apart. Without a list report the headings stay user fields.
    if (headingKind == kRecordKindUser && report != nullptr && report->m_recordType == kReportRecordCustomer)
        headingKind = kRecordKindCustomer;
    Put(*file, "<TR BGCOLOR=#99CCFF>");
    for (int32_t j = 1; j <= m_list->GetColumnCount(); ++j) {
        CAXString heading;
        // Without a lookup the heading stays empty, but its cell is still written so that the
        // columns keep their places.
        if (lookup != nullptr) lookup->GetFieldName(headingKind, m_list->GetColumnCode(j), heading, false);
        Put(*file, "<TD ALIGN=LEFT>");
        PutEscaped(*file, heading);
        Put(*file, kSpacerCell);
    }
    Put(*file, "</TR>\n");

    const bool shaded = report != nullptr && report->m_shadeAlternateRows != 0;
    for (int32_t i = 1; i <= m_list->GetRowCount(); ++i) {
        Put(*file, RowColor(i, shaded));
        for (int32_t j = 1; j <= m_list->GetColumnCount(); ++j) {
            AXRecordListCell cell = 0;
            int32_t kind = 0;
            if (!m_list->GetCellAt(i, j, &cell, &kind)) continue;
            CAXString text;
            if (lookup != nullptr) lookup->FormatValue(text, RecordListCellValue(cell, kind), kind, false);
            Put(*file, "<TD ALIGN=LEFT VALIGN=TOP>");
            // A blank value gets a non-breaking space so that the cell is not left empty. The same
            // happens to each cell when there is no lookup to format it.
            if (text.IsEmpty())
                Put(*file, "&nbsp;");
            else
                PutEscaped(*file, text);
            Put(*file, kSpacerCell);
        }
        Put(*file, "</TR>\n");
        if (PastSizeLimit(*file, i)) break;
    }
    Put(*file, kDataTableEnd);
}

bool CAXItemListReportData::WriteToBuffer(CAXReqBuffer& buffer) const {
    CAXReportData::WriteToBuffer(buffer);
    buffer.WriteByte(m_reserved);
    buffer.WriteShort(m_list != nullptr ? 1 : 0);
    if (m_list != nullptr) m_list->WriteToBuffer(buffer);
    return true;
}

bool CAXItemListReportData::ReadFromBuffer(CAXReqBuffer& buffer) {
    if (!CAXReportData::ReadFromBuffer(buffer)) return false;
    bool ok = buffer.ReadByte(m_reserved);
    int16_t present = 0;
    ok = buffer.ReadShort(present) && ok;
    if (!ok) return false;
    if (present == 0) return true;
    auto list = std::make_unique<CAXRecordList>();
    // The list is adopted only after a complete read; on failure the new one is freed and the list
    // held before remains.
    if (!list->ReadFromBuffer(buffer)) return false;
    SetRecordList(list.release(), true);
    return true;
}

// ---------------------------------------------------------------------------
// CAXItemGraphReportData

CAXItemGraphReportData::~CAXItemGraphReportData() {
    SetColumns(nullptr);
    SetRows(nullptr);
}

void CAXItemGraphReportData::SetColumns(CAXReportDataColumnInfoList* columns) {
    // There is no ownership flag here: the object always owns its columns, so a caller must pass a
    // heap list and not delete it later.
    if (m_columns != columns) delete m_columns;
    m_columns = columns;
}

void CAXItemGraphReportData::SetRows(CAXReportDataRowInfoList* rows) {
    // Rows follow the same rule as columns. Handing in the list already held changes nothing.
    if (m_rows != rows) delete m_rows;
    m_rows = rows;
}

void CAXItemGraphReportData::RenderTable(CAXFile& file, const CAXString& title, bool totals) const {
    WriteHeading(file, title);
    Put(file, kDataTableStart);
    // A missing column list counts as 0 columns, so the loops below never reach through the null
    // pointer.
    const int32_t columnCount = m_columns != nullptr ? m_columns->GetCount() : 0;
    Put(file, "<TR BGCOLOR=#99CCFF><TD ALIGN=LEFT>&nbsp;</TD><TD>&nbsp;</TD>");
    for (int32_t j = 1; j <= columnCount; ++j) {
        Put(file, "<TD ALIGN=RIGHT>");
        if (const ReportDataColumnInfo* column = m_columns->GetColumn(j)) PutEscaped(file, column->m_heading);
        Put(file, kSpacerCell);
    }
    Put(file, "</TR>\n");

    const int32_t rowCount = m_rows != nullptr ? m_rows->GetCount() : 0;
    for (int32_t i = 1; i <= rowCount; ++i) {
        Put(file, RowColor(i, true));
        const CAXReportDataRowInfo* row = m_rows->GetRow(i);
        Put(file, "<TD ALIGN=LEFT>");
        if (row != nullptr) PutEscaped(file, row->m_label);
        Put(file, kSpacerCell);
        // The column list decides the width of each row. With 4 columns and a row of 3 values the
        // fourth cell shows a question mark; values beyond the columns are not printed.
        for (int32_t j = 1; j <= columnCount; ++j) {
            Put(file, "<TD ALIGN=RIGHT>");
            double value = 0.0;
            if (row != nullptr && row->GetValue(j, value))
                PutNumber(file, value);
            else
                Put(file, "?");
            Put(file, kSpacerCell);
        }
        Put(file, "</TR>\n");
    }

    if (totals) {
        // The totals row continues the striping: behind 3 rows it is row 4 and white, behind 2
        // rows it is row 3 and grey.
        Put(file, RowColor(rowCount + 1, true));
        Put(file, "<TD ALIGN=LEFT>Totals");
        Put(file, kSpacerCell);
        for (int32_t j = 1; j <= columnCount; ++j) {
            Put(file, "<TD ALIGN=RIGHT>");
            // Totals are printed as they arrived with the columns; they are not summed from the
            // rows here.
            if (const ReportDataColumnInfo* column = m_columns->GetColumn(j))
                PutNumber(file, column->m_total);
            else
                Put(file, "?");
            Put(file, kSpacerCell);
            Put(file, "\n");
        }
        Put(file, "</TR>");
    }
    Put(file, kDataTableEnd);
}

void CAXItemGraphReportData::WriteLists(CAXReqBuffer& buffer) const {
    // Columns and rows have separate flags, so either list can be missing without the other.
    buffer.WriteShort(m_columns != nullptr ? 1 : 0);
    if (m_columns != nullptr) m_columns->WriteToBuffer(buffer);
    buffer.WriteShort(m_rows != nullptr ? 1 : 0);
    if (m_rows != nullptr) m_rows->WriteToBuffer(buffer);
}

bool CAXItemGraphReportData::ReadLists(CAXReqBuffer& buffer) {
    int16_t present = 0;
    if (!buffer.ReadShort(present)) return false;
    if (present != 0) {
        // The new list is attached before it is filled, so one read only in part is already owned
        // and is freed with this object. The previous columns are gone by then, even if the read
        // fails.
        SetColumns(new CAXReportDataColumnInfoList());
        if (!m_columns->ReadFromBuffer(buffer)) return false;
    }
    if (!buffer.ReadShort(present)) return false;
    if (present != 0) {
        SetRows(new CAXReportDataRowInfoList());
        if (!m_rows->ReadFromBuffer(buffer)) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// CAXItemTrendReportData

CAXItemTrendReportData::CAXItemTrendReportData() = default;

CAXItemTrendReportData::~CAXItemTrendReportData() = default;

int16_t CAXItemTrendReportData::GetReportType() const {
    return kReportTypeTrend;
}

void CAXItemTrendReportData::RenderHtml(CAXFile* file, CNVLookup*, const CFieldSecurityList*) const {
    if (file == nullptr) return;
    CAXString title;
    GetTitleOr(kReportTypeTrend, "Untitled Trend Report", title);
    // The totals setting lives in the trend report itself, so without a report of that type the
    // table has no totals row.
    const bool totals =
        HasReportOfType(kReportTypeTrend) && static_cast<CTrendReport*>(m_report)->m_includeTotals != 0;
    RenderTable(*file, title, totals);
}

bool CAXItemTrendReportData::WriteToBuffer(CAXReqBuffer& buffer) const {
    CAXReportData::WriteToBuffer(buffer);
    WriteLists(buffer);
    return true;
}

bool CAXItemTrendReportData::ReadFromBuffer(CAXReqBuffer& buffer) {
    // The lists are read only once the common part was read whole; after a short read the position
    // in the buffer could not be relied on.
    return CAXReportData::ReadFromBuffer(buffer) && ReadLists(buffer);
}

// ---------------------------------------------------------------------------
// CAXItemDistribReportData

CAXItemDistribReportData::CAXItemDistribReportData() = default;

CAXItemDistribReportData::~CAXItemDistribReportData() = default;

int16_t CAXItemDistribReportData::GetReportType() const {
    return kReportTypeDistribution;
}

void CAXItemDistribReportData::RenderHtml(CAXFile* file, CNVLookup*, const CFieldSecurityList*) const {
    if (file == nullptr) return;
    CAXString title;
    GetTitleOr(kReportTypeDistribution, "Untitled Distribution Report", title);
    const bool totals = HasReportOfType(kReportTypeDistribution) &&
                        static_cast<CDistribReport*>(m_report)->m_includeTotals != 0;
    RenderTable(*file, title, totals);
}

bool CAXItemDistribReportData::WriteToBuffer(CAXReqBuffer& buffer) const {
    CAXReportData::WriteToBuffer(buffer);
    WriteLists(buffer);
    // The row heading comes behind both lists, and ReadFromBuffer takes it last for the same
    // reason.
    buffer.WriteString(m_rowHeading);
    return true;
}

bool CAXItemDistribReportData::ReadFromBuffer(CAXReqBuffer& buffer) {
    return CAXReportData::ReadFromBuffer(buffer) && ReadLists(buffer) && buffer.ReadString(m_rowHeading);
}

// ---------------------------------------------------------------------------

void WriteReportDataBlock(const CAXReportData* block, CAXReqBuffer& buffer) {
    buffer.WriteByte(block != nullptr ? 1 : 0);
    if (block == nullptr) return;
    // This is the type of the data object, which picks the class on reading. The report inside
    // carries its own type, written by WriteTypedReport.
    buffer.WriteShort(block->GetReportType());
    block->WriteToBuffer(buffer);
}

CAXReportData* ReadReportDataBlock(CAXReqBuffer& buffer) {
    uint8_t present = 0;
    // Null stands for an absent block as well as for a short read or an unknown type, so the
    // caller cannot tell these apart from the result alone.
    if (!buffer.ReadByte(present) || present == 0) return nullptr;
    int16_t type = 0;
    if (!buffer.ReadShort(type)) return nullptr;
    std::unique_ptr<CAXReportData> block(CAXReportData::CreateReportData(type));
    // A block that was not read completely is freed here, so the caller gets a whole block, which
    // it then owns, or none.
    if (!block || !block->ReadFromBuffer(buffer)) return nullptr;
    return block.release();
}
