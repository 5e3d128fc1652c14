/*
 * Moves report settings, their charts and their column formats between model objects and table
 * rows. The four report tables begin with the same columns: each class handles its own and leaves
 * the shared ones to CCbDbTblReport. InitTableDefinition names the layout and InitFieldsAndTags
 * ties the column members to it, which must be done before rows are read or written. Writers fill
 * the current row and readers take from it, so the caller positions the table first. Charts and
 * formats have tables of their own, tied to a report by ChrtRptID and loaded, saved and deleted by
 * walks over the whole table.
 */
#include "server/db/tables/report_tables.h"

#include <memory>
#include <string>

#include "foundation/values/ax_datetime.h"
#include "model/report.h"
#include "server/db/db_log.h"
#include "server/db/tables/table_support.h"

namespace {

// The columns every report table begins with.
#define AX_REPORT_COMMON_FIELDS                                                                              \
    AX_RECORD_ID_FIELD, {"Name", 'C', 32, 0, 0}, {"Title", 'C', 255, 0, 0}, {"idOwner", 'N', 10, 0, 0},      \
        {"AccessStat", 'N', 1, 0, 0}, {"StyleName", 'C', 255, 0, 0}, {"StyleDir", 'C', 255, 0, 0},           \
        {"StylRepTyp", 'N', 2, 0, 0}, {"StylScope", 'N', 2, 0, 0}, {                                         \
        "StylDtPrv", 'N', 10, 0, 0                                                                           \
    }

// Records per printed page are 0 to 999; the stored layout declares 53 digits,
// the engine's numbers hold at most 20, which is more than enough.
#define AX_RECORDS_PER_PAGE_FIELD                                                                            \
    { "RecPerPg", 'N', 20, 0, 0 }

// Layout of RPDETL. The names must match those given in InitFieldsAndTags, because columns are
// bound by name and not by position, and they keep to the ten characters a dBASE field name can
// have. A two-digit number column holds -9 to 99, the sign taking a place. AX_FIELDS_END has to
// stay the last entry.
const FIELD4INFO kDetailFields[] = {
    AX_REPORT_COMMON_FIELDS,
    {"BrkAftItem", 'L', 1, 0, 0},
    {"TypeToShow", 'N', 2, 0, 0},
    {"PrintAll", 'L', 1, 0, 0},
    {"idFilter", 'N', 10, 0, 0},
    {"ShowList", 'M', 10, 0, 0},
    {"SrtPrFldID", 'N', 10, 0, 0},
    {"SrtScFldID", 'N', 10, 0, 0},
    {"SrtPrOrder", 'N', 2, 0, 0},
    {"SrtScOrder", 'N', 2, 0, 0},
    AX_FIELDS_END,
};
// Layout of RPDIST. StatsByFld has only two digits, unlike XAxisFldID and YAxisFldID with ten: it
// holds a small code that is read into a 16-bit member. ExclCols is a memo because its id list has
// no fixed length.
const FIELD4INFO kDistributionFields[] = {
    AX_REPORT_COMMON_FIELDS,       {"ReportOn", 'N', 2, 0, 0},
    {"UserAction", 'N', 10, 0, 0}, {"ReprtByFld", 'N', 10, 0, 0},
    {"StatsByFld", 'N', 2, 0, 0},  {"datePrFrom", 'T', 8, 0, 0},
    {"datePrThru", 'T', 8, 0, 0},  {"IncTotals", 'L', 1, 0, 0},
    {"idFilter", 'N', 10, 0, 0},   {"XAxisFldID", 'N', 10, 0, 0},
    {"YAxisFldID", 'N', 10, 0, 0}, {"SrtPrFldID", 'N', 10, 0, 0},
    {"SrtScFldID", 'N', 10, 0, 0}, {"SrtPrOrder", 'N', 2, 0, 0},
    {"SrtScOrder", 'N', 2, 0, 0},  {"ExclCols", 'M', 10, 0, 0},
    AX_RECORDS_PER_PAGE_FIELD,     {"HideEmptyR", 'L', 1, 0, 0},
    {"HideEmptyC", 'L', 1, 0, 0},  AX_FIELDS_END,
};
// Layout of RPLIST. Two columns carry something other than in their plain reading: GridLines holds
// the setting for shading alternate rows, and ShowList holds the report's columns, whereas the
// ShowList of RPDETL holds the selected items.
const FIELD4INFO kListFields[] = {
    AX_REPORT_COMMON_FIELDS,
    {"GridLines", 'L', 1, 0, 0},
    {"TypeToShow", 'N', 2, 0, 0},
    {"ShowList", 'M', 10, 0, 0},
    {"idFilter", 'N', 10, 0, 0},
    {"SrtPrFldID", 'N', 10, 0, 0},
    {"SrtScFldID", 'N', 10, 0, 0},
    {"SrtPrOrder", 'N', 2, 0, 0},
    {"SrtScOrder", 'N', 2, 0, 0},
    AX_RECORDS_PER_PAGE_FIELD,
    AX_FIELDS_END,
};
// Layout of RPTREND. It has no sorting columns, so the trend table is the one report table that
// does not go through WriteSorting and ReadSorting.
const FIELD4INFO kTrendFields[] = {
    AX_REPORT_COMMON_FIELDS,       {"datePrFrom", 'T', 8, 0, 0},  {"datePrThru", 'T', 8, 0, 0},
    {"PerdUnits", 'N', 2, 0, 0},   {"IncTotals", 'L', 1, 0, 0},   {"ReportOn", 'N', 2, 0, 0},
    {"DefEvtRept", 'N', 10, 0, 0}, {"SecndField", 'N', 10, 0, 0}, {"idFilter", 'N', 10, 0, 0},
    {"IncAllSts", 'L', 1, 0, 0},   {"IncTotOp", 'L', 1, 0, 0},    {"ExclCols", 'M', 10, 0, 0},
    AX_RECORDS_PER_PAGE_FIELD,     {"HideEmptyC", 'L', 1, 0, 0},  AX_FIELDS_END,
};
const FIELD4INFO kIdFields[] = {
    AX_RECORD_ID_FIELD,
    {"Type", 'N', 5, 0, 0},
    AX_FIELDS_END,
};
// Layout of RPCHRT, one row per chart. ChrtRptID holds the id of the report the chart belongs to.
// Sizes and positions have two or five digits and are read as 16-bit values; the colours have ten
// digits, enough for 2147483647, and are read at full width.
const FIELD4INFO kChartFields[] = {
    AX_RECORD_ID_FIELD,
    {"ChrtRptID", 'N', 10, 0, 0},
    {"ChrtPos", 'N', 2, 0, 0},
    {"ChrtTyp", 'N', 2, 0, 0},
    {"Title", 'C', 255, 0, 0},
    {"TitleSz", 'N', 2, 0, 0},
    {"DataFldID", 'N', 10, 0, 0},
    {"TitleClr", 'N', 10, 0, 0},
    {"Width", 'N', 5, 0, 0},
    {"Height", 'N', 5, 0, 0},
    {"BkgClr", 'N', 10, 0, 0},
    {"DatPrvLst", 'M', 10, 0, 0},
    {"PieLbls", 'L', 1, 0, 0},
    {"PieLblSz", 'N', 2, 0, 0},
    {"PieShwPcts", 'L', 1, 0, 0},
    {"PieLblPos", 'N', 5, 0, 0},
    {"PieLblClr", 'N', 10, 0, 0},
    {"BarShwGrd", 'L', 1, 0, 0},
    {"BarShowX", 'L', 1, 0, 0},
    {"BarShowY", 'L', 1, 0, 0},
    {"BarXTtle", 'C', 32, 0, 0},
    {"BarXTtleSz", 'N', 2, 0, 0},
    {"BarYTtle", 'C', 32, 0, 0},
    {"BarYTtleSz", 'N', 2, 0, 0},
    {"BarAxsLbls", 'L', 1, 0, 0},
    {"BarXLblSz", 'N', 2, 0, 0},
    {"BarXLblClr", 'N', 10, 0, 0},
    {"BarYLblSz", 'N', 2, 0, 0},
    {"BarYLblClr", 'N', 10, 0, 0},
    {"BarLblSpc", 'N', 5, 0, 0},
    {"BarDnsty", 'N', 5, 0, 0},
    {"BarXTtlClr", 'N', 10, 0, 0},
    {"BarYTtlClr", 'N', 10, 0, 0},
    {"BarGrdClr", 'N', 10, 0, 0},
    {"BarXClr", 'N', 10, 0, 0},
    {"BarYClr", 'N', 10, 0, 0},
    AX_FIELDS_END,
};
// Layout of RPFRMT, one row per column format of a list report. The owning report's id is in
// ChrtRptID here too, the same name as in the chart table, although no chart is involved.
const FIELD4INFO kFormatFields[] = {
    AX_RECORD_ID_FIELD,
    {"ChrtRptID", 'N', 10, 0, 0},
    {"FrmtFnt", 'N', 2, 0, 0},
    {"FntSz", 'N', 5, 0, 0},
    {"FntWt", 'N', 2, 0, 0},
    {"FntClr", 'N', 10, 0, 0},
    {"FntBkgClr", 'N', 10, 0, 0},
    {"HAlign", 'N', 2, 0, 0},
    {"VAlign", 'N', 2, 0, 0},
    {"Width", 'N', 5, 0, 0},
    {"Height", 'N', 5, 0, 0},
    {"BrdrSz", 'N', 5, 0, 0},
    {"TblBkgClr", 'N', 10, 0, 0},
    {"FrmtPad", 'N', 5, 0, 0},
    {"FrmtSp", 'N', 5, 0, 0},
    {"FrmtTyp", 'N', 5, 0, 0},
    {"PrntTyp", 'N', 5, 0, 0},
    {"FrmtFldID", 'N', 10, 0, 0},
    AX_FIELDS_END,
};

// A column of a 16-bit member: its low 16 bits, sign-extended.
int16_t Get16(CAXField4& column) {
    // GetLong would also do for values in range; the cast decides what happens outside it. A
    // five-digit column can hold 40000, which comes back as -25536, so only -32768 to 32767
    // survive a round trip.
    return static_cast<int16_t>(column.GetInt());
}

// Stores a whole id list in one memo column as text. ReadIds is the counterpart and relies on
// ParseIdListIntoNewArray understanding what IdListToText wrote, so the two formats can only
// change together.
bool WriteIds(CAXField4Memo& column, const CAdvDynamicArray& ids) {
    CAXString text;
    CCbDbTblGeneric::IdListToText(&ids, text);
    return column.SetString(text.GetCString());
}

// The stored list replaces the one the report holds.
void ReadIds(CAXField4Memo& column, CAdvDynamicArray& ids) {
    CAXString text;
    // The parser hands over a newly allocated array. The unique_ptr frees it once its ids are
    // copied, and also when CopyFrom throws.
    std::unique_ptr<CAdvDynamicArray> stored(
        CCbDbTblGeneric::ParseIdListIntoNewArray(column.GetString(text)));
    ids.CopyFrom(*stored);
}

void LogReason(const char* prefix, const char* reason) {
    // A null reason is turned into an empty string, since adding a null pointer to a std::string
    // is undefined. Table error texts are passed in here as they come.
    std::string text = std::string(prefix) + (reason != nullptr ? reason : "");
    DbLogMessage(kLogError, text.c_str(), 0, nullptr, nullptr);
}

// Calls visit on every live row of the table, in file order, whose report
// column holds the report id; stops at the first false visit and returns it.
template <class Visit>
bool ForEachRowOfReport(CCbDbTblGeneric& table, CAXField4& reportColumn, int32_t reportId, Visit visit) {
    DATA4* data = table.GetDataHandle();
    if (data == nullptr) return false;
    // Without a selected tag the engine steps through the rows in record order. With a tag left
    // selected by an earlier search, d4top and d4skip would follow that index instead, and the
    // order of the visits would depend on what ran before.
    d4tagSelect(data, nullptr);
    // An empty table or the end of the rows gives a non-zero code and ends the loop. A report
    // without any rows therefore counts as success and returns true without a single visit.
    for (int r = d4top(data); r == 0 && !d4eof(data); r = d4skip(data, 1)) {
        // Deleted rows stay in the file with a mark until it is packed, and d4skip steps onto them
        // as well, so they have to be passed over here. The report column is bound to the row
        // buffer and gives the value of the row just reached.
        if (d4deleted(data) || reportColumn.GetLong() != reportId) continue;
        // The visit reads the current row through the table's column members. It must leave the
        // table on that row, because d4skip goes on from wherever the table then stands.
        if (!visit()) return false;
    }
    return true;
}

// The save walk shared by charts and column formats: every item written
// (a new one takes its id), deleted ones removed from the table, then from
// the list. Item is the list's record class.
template <class Item, class List>
bool SaveReportItems(CCbDbTblGeneric& table, List& list, int32_t reportId, const char* prefix,
                     const char* invalidItem) {
    bool ok = true;
    // Testing ok in the condition stops the pass at the first item that fails. Items before it are
    // already written and keep the ids they were given. Positions in the list run from 1 to
    // GetCount.
    for (int32_t i = 1; ok && i <= list.GetCount(); ++i) {
        auto* item = static_cast<Item*>(list.GetItemPtrAt(i));
        if (item == nullptr) {
            LogReason(prefix, invalidItem);
            ok = false;
        } else if (item->IsDeleted()) {
            // The result is not looked at, so an item that was added and deleted again without
            // ever reaching the table does not stop the save. The object itself stays in the list
            // until the second pass.
            table.DeleteRecordFromDatabase(item->m_recordId);
        } else {
            // Each item that is not deleted is written, changed or not. The report id goes along
            // as the parent id, and the WriteRecordFields of charts and formats refuse it when it
            // is -1.
            int32_t id = -1;
            if (!table.WriteRecordToDatabase(item, &id, reportId)) {
                LogReason(prefix, table.GetErrorText());
                ok = false;
            } else {
                // Only a new item takes the id handed back. A chart that came in with -1 and was
                // stored as 8 holds 8 from now on, so the next save changes row 8 instead of
                // adding a second copy.
                if (item->m_recordId == -1) item->m_recordId = id;
                // Cleared only after the row was written, so an item whose write failed still
                // counts as changed.
                item->SetChanged(false);
                item->SetDeleted(false);
            }
        }
    }
    // After a failure the deleted items remain in the list with their marks, and a repeated save
    // meets them again.
    if (!ok) return false;
    // Goes from the end to the start because removing an entry moves the later ones down. With
    // items 2 and 3 of three deleted, 3 is removed first and 2 keeps its position; going upwards,
    // the old 3 would slide into place 2 and be passed over.
    for (int32_t i = list.GetCount(); i >= 1; --i) {
        auto* item = static_cast<Item*>(list.GetItemPtrAt(i));
        if (item == nullptr || !item->IsDeleted()) continue;
        // Taken out before it is deleted, so the list does not hold a pointer to a freed object.
        list.RemoveItems(1, i);
        delete item;
    }
    return true;
}

}  // namespace

// Binds the columns shared by the four report tables. The classes for those tables call it from
// their own InitFieldsAndTags after binding what is theirs. An exception ends here as false, so
// callers have a single way of learning that a column could not be bound.
bool CCbDbTblReport::InitFieldsAndTags() {
    try {
        return BindColumns(*this, {{&m_name, "Name"},
                                   {&m_title, "Title"},
                                   {&m_idOwner, "idOwner"},
                                   {&m_accessStat, "AccessStat"},
                                   {&m_styleName, "StyleName"},
                                   {&m_styleDir, "StyleDir"},
                                   {&m_stylRepTyp, "StylRepTyp"},
                                   {&m_stylScope, "StylScope"},
                                   {&m_stylDtPrv, "StylDtPrv"}});
    } catch (...) {
        return false;
    }
}

// Writes the shared columns. A null record or one that is not a CReport is refused before any
// column is touched. The second parameter has no name because reports have no parent row to store.
bool CCbDbTblReport::WriteRecordFields(CItemWithDBRecordId* record, int32_t) {
    auto* report = dynamic_cast<CReport*>(record);
    if (report == nullptr) return false;
    const CStyleSheet& sheet = report->m_styleSheet;
    bool ok = m_name.SetString(report->m_name.GetCString());
    // The call stands to the left of && ok throughout these writers. Turned round, the first
    // failure would skip the remaining calls and leave their columns as they were; this way each
    // column is set and a failure still shows in the result.
    ok = m_title.SetString(report->m_title.GetCString()) && ok;
    ok = m_idOwner.SetLong(report->m_owner) && ok;
    ok = m_accessStat.SetLong(report->m_accessStatus) && ok;
    ok = m_styleName.SetString(sheet.m_name.GetCString()) && ok;
    ok = m_styleDir.SetString(sheet.m_folder.GetCString()) && ok;
    ok = m_stylRepTyp.SetLong(sheet.m_reportType) && ok;
    ok = m_stylScope.SetLong(sheet.m_scope) && ok;
    return m_stylDtPrv.SetLong(sheet.m_dataProvider) && ok;
}

// The counterpart of WriteRecordFields above for the shared columns. It leaves the record id
// alone; each Read method that calls it sets that itself. Several numbers are cut to 16 bits,
// among them StylDtPrv, whose column would have room for ten digits.
void CCbDbTblReport::ReadCommonColumns(CReport& report) {
    CStyleSheet& sheet = report.m_styleSheet;
    m_name.GetString(report.m_name);
    m_title.GetString(report.m_title);
    report.m_owner = m_idOwner.GetLong();
    report.m_accessStatus = static_cast<int16_t>(m_accessStat.GetLong());
    m_styleName.GetString(sheet.m_name);
    m_styleDir.GetString(sheet.m_folder);
    sheet.m_reportType = static_cast<int16_t>(m_stylRepTyp.GetLong());
    sheet.m_scope = static_cast<int16_t>(m_stylScope.GetLong());
    sheet.m_dataProvider = static_cast<int16_t>(m_stylDtPrv.GetLong());
}

// The detail, distribution and list tables each have sorting columns of their own, so the columns
// come in as parameters. All four have the same type, and a swapped pair would compile without
// complaint: the order is both fields first, then both directions.
bool CCbDbTblReport::WriteSorting(const CReportSorting& sorting, CAXField4& primaryField,
                                  CAXField4& secondaryField, CAXField4& primaryOrder,
                                  CAXField4& secondaryOrder) {
    bool ok = primaryField.SetLong(sorting.m_primaryField);
    ok = secondaryField.SetLong(sorting.m_secondaryField) && ok;
    ok = primaryOrder.SetLong(sorting.m_primaryOrder) && ok;
    return secondaryOrder.SetLong(sorting.m_secondaryOrder) && ok;
}

// Takes the columns in the same order as WriteSorting. The fields are read at full width, the two
// directions as 16-bit values.
void CCbDbTblReport::ReadSorting(CReportSorting& sorting, CAXField4& primaryField, CAXField4& secondaryField,
                                 CAXField4& primaryOrder, CAXField4& secondaryOrder) {
    sorting.m_primaryField = primaryField.GetLong();
    sorting.m_secondaryField = secondaryField.GetLong();
    sorting.m_primaryOrder = static_cast<int16_t>(primaryOrder.GetLong());
    sorting.m_secondaryOrder = static_cast<int16_t>(secondaryOrder.GetLong());
}

// ---------------------------------------------------------------- RPDETL

bool CCbDbTblDetailReport::InitTableDefinition(CCbDbConnection* connection) {
    return SetTableDefinition(connection, "RPDETL", kDetailFields, kRecordIdTags);
}

bool CCbDbTblDetailReport::InitFieldsAndTags() {
    try {
        // The result is kept in own, and the shared columns are bound in the return statement
        // before own is looked at. Both groups are thus tried even if the first fails, and true
        // means that all of them were found.
        bool own = BindColumns(*this, {{&m_brkAftItem, "BrkAftItem"},
                                       {&m_typeToShow, "TypeToShow"},
                                       {&m_printAll, "PrintAll"},
                                       {&m_idFilter, "idFilter"},
                                       {&m_showList, "ShowList"},
                                       {&m_srtPrFldId, "SrtPrFldID"},
                                       {&m_srtScFldId, "SrtScFldID"},
                                       {&m_srtPrOrder, "SrtPrOrder"},
                                       {&m_srtScOrder, "SrtScOrder"}});
        return CCbDbTblReport::InitFieldsAndTags() && own;
    } catch (...) {
        return false;
    }
}

// The class check comes before the shared part is called. CCbDbTblReport accepts any CReport, so
// without this check a list report, for instance, would have its shared columns written before the
// mismatch showed.
bool CCbDbTblDetailReport::WriteRecordFields(CItemWithDBRecordId* record, int32_t parentId) {
    auto* report = dynamic_cast<CDetailReport*>(record);
    if (report == nullptr) return false;
    bool ok = CCbDbTblReport::WriteRecordFields(record, parentId);
    ok = m_brkAftItem.SetBool(report->m_printItemsOnSeparatePages != 0) && ok;
    ok = m_typeToShow.SetLong(report->m_recordType) && ok;
    ok = m_printAll.SetBool(report->m_printAllItems != 0) && ok;
    ok = m_idFilter.SetLong(report->m_filter) && ok;
    ok = WriteIds(m_showList, report->m_selectedItems) && ok;
    return WriteSorting(report->m_sorting, m_srtPrFldId, m_srtScFldId, m_srtPrOrder, m_srtScOrder) && ok;
}

// Fills the report from the row the table stands on and does no search of its own. Nothing here
// looks at whether that row is deleted or is the one wanted; the caller settles that. False means
// only that no report was given.
bool CCbDbTblDetailReport::ReadDetailReportRecord(CDetailReport* report) {
    if (report == nullptr) return false;
    ReadCommonColumns(*report);
    // Taking over the row's id makes a later write of this report go to the same row; with -1 it
    // would be added as a new one.
    report->m_recordId = m_idRecord.GetLong();
    // Flags are whole numbers in the model and logical values in the table. Any value other than 0
    // is stored as true and comes back as 1, so a 5 does not survive the round trip as 5.
    report->m_printItemsOnSeparatePages = m_brkAftItem.GetBool() ? 1 : 0;
    report->m_recordType = static_cast<int16_t>(m_typeToShow.GetLong());
    report->m_printAllItems = m_printAll.GetBool() ? 1 : 0;
    report->m_filter = m_idFilter.GetLong();
    ReadIds(m_showList, report->m_selectedItems);
    ReadSorting(report->m_sorting, m_srtPrFldId, m_srtScFldId, m_srtPrOrder, m_srtScOrder);
    return true;
}

// ---------------------------------------------------------------- RPDIST

bool CCbDbTblDistributionReport::InitTableDefinition(CCbDbConnection* connection) {
    return SetTableDefinition(connection, "RPDIST", kDistributionFields, kRecordIdTags);
}

// Binds the columns that only this table has, then the shared ones. A new setting needs an entry
// here, one in kDistributionFields under the same name, and a line each in the write and read
// methods below.
bool CCbDbTblDistributionReport::InitFieldsAndTags() {
    try {
        bool own = BindColumns(*this, {{&m_reportOn, "ReportOn"},
                                       {&m_userAction, "UserAction"},
                                       {&m_reprtByFld, "ReprtByFld"},
                                       {&m_statsByFld, "StatsByFld"},
                                       {&m_datePrFrom, "datePrFrom"},
                                       {&m_datePrThru, "datePrThru"},
                                       {&m_incTotals, "IncTotals"},
                                       {&m_idFilter, "idFilter"},
                                       {&m_xAxisFldId, "XAxisFldID"},
                                       {&m_yAxisFldId, "YAxisFldID"},
                                       {&m_srtPrFldId, "SrtPrFldID"},
                                       {&m_srtScFldId, "SrtScFldID"},
                                       {&m_srtPrOrder, "SrtPrOrder"},
                                       {&m_srtScOrder, "SrtScOrder"},
                                       {&m_exclCols, "ExclCols"},
                                       {&m_recPerPg, "RecPerPg"},
                                       {&m_hideEmptyR, "HideEmptyR"},
                                       {&m_hideEmptyC, "HideEmptyC"}});
        return CCbDbTblReport::InitFieldsAndTags() && own;
    } catch (...) {
        return false;
    }
}

// Accepts only a CDistribReport. The two ends of the period go through SetFieldDateTime and not
// through a plain setter, because the columns are of the date and time type.
bool CCbDbTblDistributionReport::WriteRecordFields(CItemWithDBRecordId* record, int32_t parentId) {
    auto* report = dynamic_cast<CDistribReport*>(record);
    if (report == nullptr) return false;
    bool ok = CCbDbTblReport::WriteRecordFields(record, parentId);
    ok = m_reportOn.SetLong(report->m_reportOn) && ok;
    ok = m_userAction.SetLong(report->m_userAction) && ok;
    ok = m_reprtByFld.SetLong(report->m_reportByField) && ok;
    ok = m_statsByFld.SetLong(report->m_statisticsBy) && ok;
    ok = SetFieldDateTime(m_datePrFrom, report->m_periodFrom) && ok;
    ok = SetFieldDateTime(m_datePrThru, report->m_periodThrough) && ok;
    ok = m_incTotals.SetBool(report->m_includeTotals != 0) && ok;
    ok = m_idFilter.SetLong(report->m_filter) && ok;
    ok = m_xAxisFldId.SetLong(report->m_xAxisField) && ok;
    ok = m_yAxisFldId.SetLong(report->m_yAxisField) && ok;
    // The arguments must stay in the order ReadDistributionReportRecord uses; otherwise field ids
    // would land in the two-digit columns meant for the directions.
    ok = WriteSorting(report->m_sorting, m_srtPrFldId, m_srtScFldId, m_srtPrOrder, m_srtScOrder) && ok;
    ok = WriteIds(m_exclCols, report->m_excludedColumns) && ok;
    ok = m_recPerPg.SetLong(report->m_recordsPerPage) && ok;
    ok = m_hideEmptyR.SetBool(report->m_hideEmptyRows != 0) && ok;
    return m_hideEmptyC.SetBool(report->m_hideEmptyColumns != 0) && ok;
}

bool CCbDbTblDistributionReport::ReadDistributionReportRecord(CDistribReport* report) {
    if (report == nullptr) return false;
    ReadCommonColumns(*report);
    report->m_recordId = m_idRecord.GetLong();
    report->m_reportOn = static_cast<int16_t>(m_reportOn.GetLong());
    report->m_userAction = m_userAction.GetLong();
    report->m_reportByField = m_reprtByFld.GetLong();
    report->m_statisticsBy = static_cast<int16_t>(m_statsByFld.GetLong());
    GetFieldDate(m_datePrFrom, report->m_periodFrom);
    GetFieldDate(m_datePrThru, report->m_periodThrough);
    report->m_includeTotals = m_incTotals.GetBool() ? 1 : 0;
    report->m_filter = m_idFilter.GetLong();
    report->m_xAxisField = m_xAxisFldId.GetLong();
    report->m_yAxisField = m_yAxisFldId.GetLong();
    ReadSorting(report->m_sorting, m_srtPrFldId, m_srtScFldId, m_srtPrOrder, m_srtScOrder);
    ReadIds(m_exclCols, report->m_excludedColumns);
    // The column is 20 digits wide but the member takes 16 bits. The page size of at most 999 fits
    // both, so the cast loses nothing for values in that range.
    report->m_recordsPerPage = static_cast<int16_t>(m_recPerPg.GetLong());
    report->m_hideEmptyRows = m_hideEmptyR.GetBool() ? 1 : 0;
    report->m_hideEmptyColumns = m_hideEmptyC.GetBool() ? 1 : 0;
    return true;
}

// ---------------------------------------------------------------- RPLIST

bool CCbDbTblListReport::InitTableDefinition(CCbDbConnection* connection) {
    return SetTableDefinition(connection, "RPLIST", kListFields, kRecordIdTags);
}

// The sorting members bound here belong to this class, not to CCbDbTblReport, since RPTREND has no
// such columns and binding them in the shared part would fail for it.
bool CCbDbTblListReport::InitFieldsAndTags() {
    try {
        bool own = BindColumns(*this, {{&m_gridLines, "GridLines"},
                                       {&m_typeToShow, "TypeToShow"},
                                       {&m_showList, "ShowList"},
                                       {&m_idFilter, "idFilter"},
                                       {&m_srtPrFldId, "SrtPrFldID"},
                                       {&m_srtScFldId, "SrtScFldID"},
                                       {&m_srtPrOrder, "SrtPrOrder"},
                                       {&m_srtScOrder, "SrtScOrder"},
                                       {&m_recPerPg, "RecPerPg"}});
        return CCbDbTblReport::InitFieldsAndTags() && own;
    } catch (...) {
        return false;
    }
}

bool CCbDbTblListReport::WriteRecordFields(CItemWithDBRecordId* record, int32_t parentId) {
    auto* report = dynamic_cast<CListReport*>(record);
    if (report == nullptr) return false;
    bool ok = CCbDbTblReport::WriteRecordFields(record, parentId);
    // The column keeps its name GridLines, but what is stored is whether alternate rows are
    // shaded. ReadListReportRecord makes the same turn back, so a change on one side has to be
    // made on the other.
    ok = m_gridLines.SetBool(report->m_shadeAlternateRows != 0) && ok;
    ok = m_typeToShow.SetLong(report->m_recordType) && ok;
    ok = WriteIds(m_showList, report->m_columns) && ok;
    ok = m_idFilter.SetLong(report->m_filter) && ok;
    ok = WriteSorting(report->m_sorting, m_srtPrFldId, m_srtScFldId, m_srtPrOrder, m_srtScOrder) && ok;
    return m_recPerPg.SetLong(report->m_recordsPerPage) && ok;
}

bool CCbDbTblListReport::ReadListReportRecord(CListReport* report) {
    if (report == nullptr) return false;
    ReadCommonColumns(*report);
    report->m_recordId = m_idRecord.GetLong();
    report->m_shadeAlternateRows = m_gridLines.GetBool() ? 1 : 0;
    report->m_recordType = static_cast<int16_t>(m_typeToShow.GetLong());
    // Replaces any columns the report object already had, so reading into a used object does not
    // mix two column lists. The column formats are not touched here; CCbDbTblReportFormat loads
    // those separately.
    ReadIds(m_showList, report->m_columns);
    report->m_filter = m_idFilter.GetLong();
    ReadSorting(report->m_sorting, m_srtPrFldId, m_srtScFldId, m_srtPrOrder, m_srtScOrder);
    report->m_recordsPerPage = static_cast<int16_t>(m_recPerPg.GetLong());
    return true;
}

// ---------------------------------------------------------------- RPTREND

bool CCbDbTblTrendReport::InitTableDefinition(CCbDbConnection* connection) {
    return SetTableDefinition(connection, "RPTREND", kTrendFields, kRecordIdTags);
}

bool CCbDbTblTrendReport::InitFieldsAndTags() {
    try {
        bool own = BindColumns(*this, {{&m_datePrFrom, "datePrFrom"},
                                       {&m_datePrThru, "datePrThru"},
                                       {&m_perdUnits, "PerdUnits"},
                                       {&m_incTotals, "IncTotals"},
                                       {&m_reportOn, "ReportOn"},
                                       {&m_defEvtRept, "DefEvtRept"},
                                       {&m_secndField, "SecndField"},
                                       {&m_idFilter, "idFilter"},
                                       {&m_incAllSts, "IncAllSts"},
                                       {&m_incTotOp, "IncTotOp"},
                                       {&m_exclCols, "ExclCols"},
                                       {&m_recPerPg, "RecPerPg"},
                                       {&m_hideEmptyC, "HideEmptyC"}});
        return CCbDbTblReport::InitFieldsAndTags() && own;
    } catch (...) {
        return false;
    }
}

// Accepts only a CTrendReport. As in the other report writers, every column is set again from the
// report, so nothing of what the row held before is left in the columns bound here.
bool CCbDbTblTrendReport::WriteRecordFields(CItemWithDBRecordId* record, int32_t parentId) {
    auto* report = dynamic_cast<CTrendReport*>(record);
    if (report == nullptr) return false;
    bool ok = CCbDbTblReport::WriteRecordFields(record, parentId);
    ok = SetFieldDateTime(m_datePrFrom, report->m_periodFrom) && ok;
    ok = SetFieldDateTime(m_datePrThru, report->m_periodThrough) && ok;
    ok = m_perdUnits.SetLong(report->m_periodUnits) && ok;
    ok = m_incTotals.SetBool(report->m_includeTotals != 0) && ok;
    ok = m_reportOn.SetLong(report->m_reportOn) && ok;
    ok = m_defEvtRept.SetLong(report->m_eventToReport) && ok;
    ok = m_secndField.SetLong(report->m_secondField) && ok;
    ok = m_idFilter.SetLong(report->m_filter) && ok;
    ok = m_incAllSts.SetBool(report->m_includeAllStateEvents != 0) && ok;
    ok = m_incTotOp.SetBool(report->m_includeTotalOpen != 0) && ok;
    ok = WriteIds(m_exclCols, report->m_excludedColumns) && ok;
    ok = m_recPerPg.SetLong(report->m_recordsPerPage) && ok;
    return m_hideEmptyC.SetBool(report->m_hideEmptyColumns != 0) && ok;
}

// Reads in the order of the writer above, though the order has no effect: each column is taken
// from the same current row. Members the table has no column for keep what the object held.
bool CCbDbTblTrendReport::ReadTrendReportRecord(CTrendReport* report) {
    if (report == nullptr) return false;
    ReadCommonColumns(*report);
    report->m_recordId = m_idRecord.GetLong();
    GetFieldDate(m_datePrFrom, report->m_periodFrom);
    GetFieldDate(m_datePrThru, report->m_periodThrough);
    report->m_periodUnits = static_cast<int16_t>(m_perdUnits.GetLong());
    report->m_includeTotals = m_incTotals.GetBool() ? 1 : 0;
    report->m_reportOn = static_cast<int16_t>(m_reportOn.GetLong());
    report->m_eventToReport = m_defEvtRept.GetLong();
    report->m_secondField = m_secndField.GetLong();
    report->m_filter = m_idFilter.GetLong();
    report->m_includeAllStateEvents = m_incAllSts.GetBool() ? 1 : 0;
    report->m_includeTotalOpen = m_incTotOp.GetBool() ? 1 : 0;
    ReadIds(m_exclCols, report->m_excludedColumns);
    report->m_recordsPerPage = static_cast<int16_t>(m_recPerPg.GetLong());
    report->m_hideEmptyColumns = m_hideEmptyC.GetBool() ? 1 : 0;
    return true;
}

// ---------------------------------------------------------------- RPIDS

bool CCbDbTblReportIdTbl::InitTableDefinition(CCbDbConnection* connection) {
    return SetTableDefinition(connection, "RPIDS", kIdFields, kRecordIdTags);
}

bool CCbDbTblReportIdTbl::InitFieldsAndTags() {
    try {
        return BindField(m_type, "Type");
    } catch (...) {
        return false;
    }
}

// Takes any class derived from CReport, whereas each of the four report tables takes one kind
// only. The column set here is the type, asked from the object through GetReportType, so this
// table can tell of which kind a report is without opening the others.
bool CCbDbTblReportIdTbl::WriteRecordFields(CItemWithDBRecordId* record, int32_t) {
    auto* report = dynamic_cast<CReport*>(record);
    if (report == nullptr) return false;
    return m_type.SetLong(report->GetReportType());
}

// Deletes the live rows of one report and is shared by charts and column formats. Finding no row
// is success. A missing data file handle or a row that cannot be deleted gives false, and rows
// deleted before that stay deleted. Exceptions are logged under the name passed as place and
// become false as well.
bool DeleteRowsOfReport(CCbDbTblGeneric& table, CAXField4& reportColumn, int32_t reportId,
                        const char* place) {
    try {
        DATA4* data = table.GetDataHandle();
        if (data == nullptr) return false;
        // Record order is needed here for the same reason as in ForEachRowOfReport: the walk must
        // reach each row of the table once, whatever tag was selected before.
        d4tagSelect(data, nullptr);
        for (int r = d4top(data); r == 0 && !d4eof(data); r = d4skip(data, 1)) {
            if (d4deleted(data) || reportColumn.GetLong() != reportId) continue;
            // The current row's own id is passed, so the check inside the call is made against the
            // very row the walk stands on. The call has to leave the table there, because d4skip
            // carries on from that position.
            if (!table.DeleteCurrentRecordIfId(table.m_idRecord.GetLong())) return false;
        }
        return true;
    } catch (...) {
        DbLogUnexpectedError(kLogError, place, 0, nullptr, nullptr);
        return false;
    }
}

bool CCbDbTblReportChart::InitTableDefinition(CCbDbConnection* connection) {
    return SetTableDefinition(connection, "RPCHRT", kChartFields, kRecordIdTags);
}

// Pairs each column member with its name in kChartFields. The braces hold pointers to members of
// one type, so a wrong pairing is not caught by the compiler; it would show only as values
// changing places.
bool CCbDbTblReportChart::InitFieldsAndTags() {
    try {
        return BindColumns(
            *this,
            {{&m_chrtRptId, "ChrtRptID"},   {&m_chrtPos, "ChrtPos"},       {&m_chrtTyp, "ChrtTyp"},
             {&m_title, "Title"},           {&m_titleSz, "TitleSz"},       {&m_dataFldId, "DataFldID"},
             {&m_titleClr, "TitleClr"},     {&m_width, "Width"},           {&m_height, "Height"},
             {&m_bkgClr, "BkgClr"},         {&m_datPrvLst, "DatPrvLst"},   {&m_pieLbls, "PieLbls"},
             {&m_pieLblSz, "PieLblSz"},     {&m_pieShwPcts, "PieShwPcts"}, {&m_pieLblPos, "PieLblPos"},
             {&m_pieLblClr, "PieLblClr"},   {&m_barShwGrd, "BarShwGrd"},   {&m_barShowX, "BarShowX"},
             {&m_barShowY, "BarShowY"},     {&m_barXTtle, "BarXTtle"},     {&m_barXTtleSz, "BarXTtleSz"},
             {&m_barYTtle, "BarYTtle"},     {&m_barYTtleSz, "BarYTtleSz"}, {&m_barAxsLbls, "BarAxsLbls"},
             {&m_barXLblSz, "BarXLblSz"},   {&m_barXLblClr, "BarXLblClr"}, {&m_barYLblSz, "BarYLblSz"},
             {&m_barYLblClr, "BarYLblClr"}, {&m_barLblSpc, "BarLblSpc"},   {&m_barDnsty, "BarDnsty"},
             {&m_barXTtlClr, "BarXTtlClr"}, {&m_barYTtlClr, "BarYTtlClr"}, {&m_barGrdClr, "BarGrdClr"},
             {&m_barXClr, "BarXClr"},       {&m_barYClr, "BarYClr"}});
    } catch (...) {
        return false;
    }
}

bool CCbDbTblReportChart::DeleteChartsForReportFromDatabase(int32_t reportId) {
    return DeleteRowsOfReport(*this, m_chrtRptId, reportId,
                              "CCbDbTblReportChart::DeleteChartsForReportFromDatabase");
}

// Stores one chart under the report reportId. An id of -1 means the report has no row yet, and its
// charts could not be found again, so the report must be written before its charts. Any record
// that is not a CReportChart is refused as well, both before a column is set.
bool CCbDbTblReportChart::WriteRecordFields(CItemWithDBRecordId* record, int32_t reportId) {
    auto* chart = dynamic_cast<CReportChart*>(record);
    if (chart == nullptr || reportId == -1) return false;
    bool ok = m_chrtRptId.SetLong(reportId);
    ok = m_chrtPos.SetLong(chart->m_position) && ok;
    ok = m_chrtTyp.SetLong(chart->m_chartType) && ok;
    ok = m_title.SetString(chart->m_title.GetCString()) && ok;
    ok = m_titleSz.SetLong(chart->m_titleSize) && ok;
    ok = m_dataFldId.SetLong(chart->m_dataFieldId) && ok;
    ok = m_titleClr.SetLong(chart->m_titleColor) && ok;
    ok = m_width.SetLong(chart->m_width) && ok;
    ok = m_height.SetLong(chart->m_height) && ok;
    ok = m_bkgClr.SetLong(chart->m_backgroundColor) && ok;
    // The only column of a chart with no fixed length: the ids go into a memo as one text.
    ok = WriteIds(m_datPrvLst, chart->m_dataProviders) && ok;
    ok = m_pieLbls.SetBool(chart->m_showPieLabels != 0) && ok;
    ok = m_pieLblSz.SetLong(chart->m_pieLabelSize) && ok;
    ok = m_pieShwPcts.SetBool(chart->m_showPiePercentages != 0) && ok;
    ok = m_pieLblPos.SetLong(chart->m_pieLabelPosition) && ok;
    ok = m_pieLblClr.SetLong(chart->m_pieLabelColor) && ok;
    ok = m_barShwGrd.SetBool(chart->m_showGrid != 0) && ok;
    ok = m_barShowX.SetBool(chart->m_showXAxis != 0) && ok;
    ok = m_barShowY.SetBool(chart->m_showYAxis != 0) && ok;
    ok = m_barXTtle.SetString(chart->m_xAxisTitle.GetCString()) && ok;
    ok = m_barXTtleSz.SetLong(chart->m_xAxisTitleSize) && ok;
    ok = m_barYTtle.SetString(chart->m_yAxisTitle.GetCString()) && ok;
    ok = m_barYTtleSz.SetLong(chart->m_yAxisTitleSize) && ok;
    ok = m_barAxsLbls.SetBool(chart->m_showAxisLabels != 0) && ok;
    ok = m_barXLblSz.SetLong(chart->m_xAxisLabelSize) && ok;
    ok = m_barXLblClr.SetLong(chart->m_xAxisLabelColor) && ok;
    ok = m_barYLblSz.SetLong(chart->m_yAxisLabelSize) && ok;
    ok = m_barYLblClr.SetLong(chart->m_yAxisLabelColor) && ok;
    ok = m_barLblSpc.SetLong(chart->m_labelSpacing) && ok;
    ok = m_barDnsty.SetLong(chart->m_labelDensity) && ok;
    ok = m_barXTtlClr.SetLong(chart->m_xAxisTitleColor) && ok;
    ok = m_barYTtlClr.SetLong(chart->m_yAxisTitleColor) && ok;
    ok = m_barGrdClr.SetLong(chart->m_gridColor) && ok;
    ok = m_barXClr.SetLong(chart->m_xAxisColor) && ok;
    return m_barYClr.SetLong(chart->m_yAxisColor) && ok;
}

// Fills the chart from the current row. The report id in ChrtRptID is not copied, since the chart
// object is reached through its report. As in the other readers, false stands only for a null
// pointer.
bool CCbDbTblReportChart::ReadChartRecord(CReportChart* chart) {
    if (chart == nullptr) return false;
    chart->m_recordId = m_idRecord.GetLong();
    chart->m_position = Get16(m_chrtPos);
    chart->m_chartType = Get16(m_chrtTyp);
    m_title.GetString(chart->m_title);
    chart->m_titleSize = Get16(m_titleSz);
    chart->m_dataFieldId = Get16(m_dataFldId);
    // Colours need the full width. A value such as 16711680 has 16 zero bits at its low end and
    // would come back as 0 through Get16.
    chart->m_titleColor = m_titleClr.GetLong();
    chart->m_width = Get16(m_width);
    chart->m_height = Get16(m_height);
    chart->m_backgroundColor = m_bkgClr.GetLong();
    ReadIds(m_datPrvLst, chart->m_dataProviders);
    chart->m_showPieLabels = m_pieLbls.GetBool() ? 1 : 0;
    chart->m_pieLabelSize = Get16(m_pieLblSz);
    chart->m_showPiePercentages = m_pieShwPcts.GetBool() ? 1 : 0;
    chart->m_pieLabelPosition = Get16(m_pieLblPos);
    chart->m_pieLabelColor = m_pieLblClr.GetLong();
    chart->m_showGrid = m_barShwGrd.GetBool() ? 1 : 0;
    chart->m_showXAxis = m_barShowX.GetBool() ? 1 : 0;
    chart->m_showYAxis = m_barShowY.GetBool() ? 1 : 0;
    m_barXTtle.GetString(chart->m_xAxisTitle);
    chart->m_xAxisTitleSize = Get16(m_barXTtleSz);
    m_barYTtle.GetString(chart->m_yAxisTitle);
    chart->m_yAxisTitleSize = Get16(m_barYTtleSz);
    chart->m_showAxisLabels = m_barAxsLbls.GetBool() ? 1 : 0;
    chart->m_xAxisLabelSize = Get16(m_barXLblSz);
    chart->m_xAxisLabelColor = m_barXLblClr.GetLong();
    chart->m_yAxisLabelSize = Get16(m_barYLblSz);
    chart->m_yAxisLabelColor = m_barYLblClr.GetLong();
    chart->m_labelSpacing = Get16(m_barLblSpc);
    chart->m_labelDensity = Get16(m_barDnsty);
    chart->m_xAxisTitleColor = m_barXTtlClr.GetLong();
    chart->m_yAxisTitleColor = m_barYTtlClr.GetLong();
    chart->m_gridColor = m_barGrdClr.GetLong();
    chart->m_xAxisColor = m_barXClr.GetLong();
    chart->m_yAxisColor = m_barYClr.GetLong();
    return true;
}

namespace {
// Both texts end in "because " with a space, as LogReason puts the reason directly behind them to
// make one sentence.
const char kChartReadPrefix[] = "Unable to read the list of charts from the database because ";
const char kFormatReadPrefix[] =
    "Unable to read the list of report column formats from the database because ";
}  // namespace

// Makes a chart from the current row and hands it to the report. Until AddChart has accepted it
// the unique_ptr owns it, so a refused chart is freed on return.
bool CCbDbTblReportChart::AddRowToReport(CGraphingReport& report) {
    auto chart = std::make_unique<CReportChart>();
    // The result can be ignored: the method returns false only for a null pointer, and make_unique
    // does not give one.
    ReadChartRecord(chart.get());
    if (!report.m_charts.AddChart(chart.get())) {
        LogReason(kChartReadPrefix, "adding the CReportChart object to the list failed.");
        return false;
    }
    // The list holds the chart from here on. Without the release it would be destroyed at the end
    // of this method while the list still pointed to it.
    chart.release();
    return true;
}

// Loads the charts whose ChrtRptID equals the report's record id, so that id has to be set
// beforehand. They arrive in file order and are not sorted by position. An exception is logged and
// returned as false.
bool CCbDbTblReportChart::ReadChartsForReport(CGraphingReport* report) {
    try {
        if (report == nullptr) return false;
        // A list with charts in it is refused, not emptied: loading three charts twice would
        // otherwise give six, and unsaved ones are not thrown away. The column formats below take
        // the other way and clear their list first.
        if (report->m_charts.GetCount() != 0) {
            LogReason(kChartReadPrefix, "the specified list is not empty.");
            return false;
        }
        // If one row cannot be added the walk stops, but the charts added before it stay in the
        // report. A second attempt is then refused by the check above until the list is emptied.
        return ForEachRowOfReport(*this, m_chrtRptId, report->m_recordId,
                                  [&] { return AddRowToReport(*report); });
    } catch (...) {
        DbLogUnexpectedError(kLogError, "CCbDbTblReportChart::ReadChartsForReport", 0, nullptr, nullptr);
        return false;
    }
}

// Writes, adds and removes charts by the shared save walk. The report id is a parameter of its own
// and is not taken from the report object, so the caller has to pass the id the report was stored
// under. The item class must be spelled out because it cannot be deduced from the list type.
bool CCbDbTblReportChart::SaveChartsForReport(CGraphingReport* report, int32_t reportId) {
    if (report == nullptr) return false;
    return SaveReportItems<CReportChart>(*this, report->m_charts, reportId,
                                         "Unable to save the charts for a report because ",
                                         "a CReportChart object pointer was invalid.");
}

bool CCbDbTblReportFormat::InitTableDefinition(CCbDbConnection* connection) {
    return SetTableDefinition(connection, "RPFRMT", kFormatFields, kRecordIdTags);
}

bool CCbDbTblReportFormat::InitFieldsAndTags() {
    try {
        return BindColumns(*this, {{&m_chrtRptId, "ChrtRptID"},
                                   {&m_frmtFnt, "FrmtFnt"},
                                   {&m_fntSz, "FntSz"},
                                   {&m_fntWt, "FntWt"},
                                   {&m_fntClr, "FntClr"},
                                   {&m_fntBkgClr, "FntBkgClr"},
                                   {&m_hAlign, "HAlign"},
                                   {&m_vAlign, "VAlign"},
                                   {&m_width, "Width"},
                                   {&m_height, "Height"},
                                   {&m_brdrSz, "BrdrSz"},
                                   {&m_tblBkgClr, "TblBkgClr"},
                                   {&m_frmtPad, "FrmtPad"},
                                   {&m_frmtSp, "FrmtSp"},
                                   {&m_frmtTyp, "FrmtTyp"},
                                   {&m_prntTyp, "PrntTyp"},
                                   {&m_frmtFldId, "FrmtFldID"}});
    } catch (...) {
        return false;
    }
}

// Removes the rows only; a format list held in memory is not touched. The text is the name under
// which an unexpected exception is logged.
bool CCbDbTblReportFormat::DeleteColumnFormatsForReportFromDatabase(int32_t reportId) {
    return DeleteRowsOfReport(*this, m_chrtRptId, reportId,
                              "CCbDbTblReportFormat::DeleteColumnFormatsForReportFromDatabase");
}

// Follows the same rules as the chart writer: the record must be a CReportColumnFormat and the
// report must already have an id. Widths, sizes and paddings go to narrow columns, colours and the
// field id to ones with ten digits.
bool CCbDbTblReportFormat::WriteRecordFields(CItemWithDBRecordId* record, int32_t reportId) {
    auto* format = dynamic_cast<CReportColumnFormat*>(record);
    if (format == nullptr || reportId == -1) return false;
    bool ok = m_chrtRptId.SetLong(reportId);
    ok = m_frmtFnt.SetLong(format->m_fontFamily) && ok;
    ok = m_fntSz.SetLong(format->m_fontSize) && ok;
    ok = m_fntWt.SetLong(format->m_fontWeight) && ok;
    ok = m_fntClr.SetLong(format->m_fontColor) && ok;
    ok = m_fntBkgClr.SetLong(format->m_backgroundColor) && ok;
    ok = m_hAlign.SetLong(format->m_horizontalAlign) && ok;
    ok = m_vAlign.SetLong(format->m_verticalAlign) && ok;
    ok = m_width.SetLong(format->m_width) && ok;
    ok = m_height.SetLong(format->m_height) && ok;
    ok = m_brdrSz.SetLong(format->m_borderSize) && ok;
    ok = m_tblBkgClr.SetLong(format->m_tableBackgroundColor) && ok;
    ok = m_frmtPad.SetLong(format->m_cellPadding) && ok;
    ok = m_frmtSp.SetLong(format->m_cellSpacing) && ok;
    ok = m_frmtTyp.SetLong(format->m_area) && ok;
    ok = m_prntTyp.SetLong(format->m_parentArea) && ok;
    return m_frmtFldId.SetLong(format->m_fieldId) && ok;
}

// Uses Get16 where the column is narrow and GetLong for the colours and the field id. Reading one
// of those through Get16 would cut it to its low 16 bits, so that 70000 would come back as 4464.
bool CCbDbTblReportFormat::ReadColumnFormatRecord(CReportColumnFormat* format) {
    if (format == nullptr) return false;
    format->m_recordId = m_idRecord.GetLong();
    format->m_fontFamily = Get16(m_frmtFnt);
    format->m_fontSize = Get16(m_fntSz);
    format->m_fontWeight = Get16(m_fntWt);
    format->m_fontColor = m_fntClr.GetLong();
    format->m_backgroundColor = m_fntBkgClr.GetLong();
    format->m_horizontalAlign = Get16(m_hAlign);
    format->m_verticalAlign = Get16(m_vAlign);
    format->m_width = Get16(m_width);
    format->m_height = Get16(m_height);
    format->m_borderSize = Get16(m_brdrSz);
    format->m_tableBackgroundColor = m_tblBkgClr.GetLong();
    format->m_cellPadding = Get16(m_frmtPad);
    format->m_cellSpacing = Get16(m_frmtSp);
    format->m_area = Get16(m_frmtTyp);
    format->m_parentArea = Get16(m_prntTyp);
    format->m_fieldId = m_frmtFldId.GetLong();
    return true;
}

bool CCbDbTblReportFormat::AddRowToReport(CListReport& report) {
    CReportColumnFormatList* list = report.GetColumnFormats();
    // ReadColumnFormatsForReport has already returned when there is no list, so this check matters
    // only when the method is called directly. Here a missing list is an error, as there is a row
    // to put into it.
    if (list == nullptr) {
        LogReason(kFormatReadPrefix, "the column format list for the report object is NULL.");
        return false;
    }
    auto format = std::make_unique<CReportColumnFormat>();
    ReadColumnFormatRecord(format.get());
    if (!list->AddFormat(format.get())) {
        LogReason(kFormatReadPrefix, "adding the CReportColumnFormat object to the list failed.");
        return false;
    }
    // Ownership passes to the list only after it took the format, in the same way as for charts.
    format.release();
    return true;
}

bool CCbDbTblReportFormat::ReadColumnFormatsForReport(CListReport* report) {
    try {
        if (report == nullptr) return false;
        CReportColumnFormatList* list = report->GetColumnFormats();
        // A report without a format list has nothing to load, which is success and not an error.
        // SaveColumnFormatsForReport treats the case the same way.
        if (list == nullptr) return true;
        // Clearing the list first lets the method be called again on a report already loaded
        // without doubling its formats. Formats not yet saved are lost by this, and if the walk
        // fails later the list is left with only the rows read so far.
        list->DestroyAll();
        return ForEachRowOfReport(*this, m_chrtRptId, report->m_recordId,
                                  [&] { return AddRowToReport(*report); });
    } catch (...) {
        DbLogUnexpectedError(kLogError, "CCbDbTblReportFormat::ReadColumnFormatsForReport", 0, nullptr,
                             nullptr);
        return false;
    }
}

// Saves through the same walk as the charts, with the list taken from GetColumnFormats. Formats
// marked as deleted lose their row first and their object at the end, once all others are written;
// after a failure they remain in the list.
bool CCbDbTblReportFormat::SaveColumnFormatsForReport(CListReport* report, int32_t reportId) {
    if (report == nullptr) return false;
    CReportColumnFormatList* list = report->GetColumnFormats();
    if (list == nullptr) return true;
    return SaveReportItems<CReportColumnFormat>(*this, *list, reportId,
                                                "Unable to save the column formats for a report because ",
                                                "a CReportColumnFormat object pointer was invalid.");
}
