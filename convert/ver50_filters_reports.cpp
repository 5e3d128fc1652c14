// The version 5.0 reader's filters (with the old restriction texts) and
// report definitions (with charts, column formats and sorting).
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>

#include "convert/ver50_db.h"
#include "model/date_range.h"
#include "model/filter.h"
#include "model/report.h"
#include "model/restriction.h"

namespace {

// The tokens of a restriction text, each ending at the next comma (consumed)
// or the end. A token other than a string is absent at the end of the text;
// the presence of the last token read decides whether the text was whole.
class RestrictionTokens {
public:
    // A null text is read as an empty one, so the first number read from it is reported absent and
    // no reader has to test the pointer.
    explicit RestrictionTokens(const char* text) : m_text(text != nullptr ? text : "") {}

    // Yields 0 both for a missing token and for one without digits, but only the missing one
    // clears m_present. For "12x,5" the value is 12, the rest of the token is skipped with its
    // comma, and the next read starts at the 5.
    int32_t Number() {
        if (AtEnd()) return Absent(0);
        const char* start = m_text.c_str() + m_pos;
        while (*start == ' ') ++start;
        char* end = nullptr;
        errno = 0;
        const long value = std::strtol(start, &end, 10);
        SkipToken();
        return Present(end == start ? 0 : static_cast<int32_t>(value));
    }
    // Tests the low byte alone, so 1 and -1 read as true while 256 reads as false. A missing token
    // reads as false and leaves LastPresent false.
    bool Flag() { return (Number() & 0xFF) != 0; }
    // Follows the same rules as Number: an empty token between two commas is a present 0.0, while
    // the end of the text is an absent 0.0. Whatever strtod does not consume is skipped up to the
    // comma.
    double Float() {
        if (AtEnd()) return Absent(0.0);
        const char* start = m_text.c_str() + m_pos;
        char* end = nullptr;
        const double value = std::strtod(start, &end);
        SkipToken();
        return Present(end == start ? 0.0 : value);
    }
    // Up to the next comma that is not escaped; a backslash takes the next
    // character literally. Always present, empty at the end of the text.
    std::string String() {
        // For the text a\,b,c the result is "a,b" and the next read starts at c. A backslash that
        // ends the text adds nothing.
        std::string value;
        while (m_pos < m_text.size() && m_text[m_pos] != ',') {
            if (m_text[m_pos] == '\\') {
                ++m_pos;
                if (m_pos < m_text.size()) value += m_text[m_pos++];
                continue;
            }
            value += m_text[m_pos++];
        }
        if (m_pos < m_text.size()) ++m_pos;
        // Overwrites an absence noted by an earlier token, so a reader that ends on a string
        // counts an empty one as present.
        m_present = true;
        return value;
    }
    // Exactly 16 characters as a stamp, then past its separator.
    CNVDate Date() {
        // The stamp has a fixed width and no comma is searched for: from position 0 the next token
        // starts at 17. The clamp to the text's size keeps m_pos valid for the substr of a later
        // read when the stamp ends the text without a separator.
        CNVDate date;
        if (AtEnd()) return Absent(date);
        const std::string stamp = m_text.substr(m_pos, 16);
        m_pos = std::min(m_text.size(), m_pos + 17);
        date.ParseStamp(stamp.c_str(), true);
        return Present(date);
    }
    // One flag is enough for a run of numbers, flags and dates: the position never moves back, so
    // once one of them is missing, those after it are missing too.
    bool LastPresent() const { return m_present; }

private:
    // A text that ends right after a comma is also at its end, so an empty final token cannot be
    // told from a missing one.
    bool AtEnd() const { return m_pos >= m_text.size(); }
    void SkipToken() {
        while (m_pos < m_text.size() && m_text[m_pos] != ',') ++m_pos;
        if (m_pos < m_text.size()) ++m_pos;
    }
    // Absent and Present record the flag and hand the value through, which lets each reader set
    // both in its return statement.
    template <class T>
    T Absent(T value) {
        m_present = false;
        return value;
    }
    template <class T>
    T Present(T value) {
        m_present = true;
        return value;
    }

    std::string m_text;
    size_t m_pos = 0;
    bool m_present = true;
};

}  // namespace

// ---------------------------------------------------------------- filters

bool CVer50AmbrixProDB::ReadFilter(CFilter& filter) {
    // Copies the row the filter table currently stands on and does no seeking, so the caller
    // positions the table first. The record id must be set before ReadFilterDisplayLines runs,
    // since that method finds the filter's rows by it.
    filter.m_recordId = m_tFilter.m_idRecord.GetLong();
    filter.m_type = static_cast<int16_t>(m_tFilter.m_type.GetLong());
    filter.m_owner = m_tFilter.m_idOwner.GetLong();
    filter.m_accessStatus = static_cast<int16_t>(m_tFilter.m_accessStat.GetLong());
    m_tFilter.m_name.GetString(filter.m_name);
    m_tFilter.m_desc.GetString(filter.m_description);
    return true;
}

// The text starts with four tokens common to all kinds: kind, negation flag, old field number and
// a further flag; the rest depends on the kind. After the kind, "1,5,0,abc" of a contains
// restriction gives a negated search for "abc" on old field 5, which becomes field 4. The caller
// owns the returned object.
CFieldRestriction* CVer50AmbrixProDB::ParseRestriction(CFilter& filter, const char* text) {
    RestrictionTokens tokens(text);
    const int32_t kind = tokens.Number();
    const bool negated = tokens.Flag();
    const int32_t oldField = tokens.Number();
    const bool third = tokens.Flag();
    int32_t field = 0;
    // The result is not consulted because some numbers are written although reported false: old 12
    // gives 101, and an unlisted number gives 1. An event field whose event cannot be found leaves
    // the 0 from above.
    ConvertFilterFieldId(oldField, field);
    // Has to come before the cast below, since narrowing to 16 bits could turn a large number into
    // a valid kind.
    if (kind < kRestrictionStringContains || kind > kRestrictionBistate) return nullptr;
    std::unique_ptr<CFieldRestriction> restriction(filter.CreateRestriction(static_cast<int16_t>(kind)));
    // The filter decides what it can make, so an object of another kind is refused here. The
    // unique_ptr destroys it on this and every later early return.
    if (!restriction || restriction->GetKind() != kind) return nullptr;

    // The state of an outcome code: the state's record id, 0 when the code or the state is unknown.
    auto outcome = [&](int32_t value, std::initializer_list<std::pair<int32_t, int32_t>> codes) {
        // Each pair is an old code and a default state position. For old field 48, value 1 selects
        // kDefStateNeedsCustomerVerification and the result is that state's record id in the new
        // workflow, not the position itself.
        for (const auto& [code, position] : codes) {
            int32_t state = 0;
            if (code == value) return GetStateId(position, state) ? state : 0;
        }
        return 0;
    };
    // The reads in each case must stay in the order of the text, because every call on tokens
    // moves the position. The casts guard against a filter whose object reports the kind but has
    // another class.
    switch (kind) {
        case kRestrictionStringContains: {
            auto* contains = dynamic_cast<CStringContainsRestriction*>(restriction.get());
            if (contains == nullptr) return nullptr;
            contains->m_search = tokens.String().c_str();
            break;
        }
        case kRestrictionStringRange: {
            auto* range = dynamic_cast<CStringRangeRestriction*>(restriction.get());
            if (range == nullptr) return nullptr;
            range->m_from = tokens.String().c_str();
            range->m_through = tokens.String().c_str();
            break;
        }
        case kRestrictionDateRange: {
            auto* range = dynamic_cast<CDateRangeRestriction*>(restriction.get());
            if (range == nullptr) return nullptr;
            // Six tokens follow the common four: two stamps of fixed width, then four numbers. A
            // tail of "0,3,2,1" after the stamps means named period 0, count 3, unit 2 and mode 1.
            range->m_from = tokens.Date();
            range->m_through = tokens.Date();
            range->SetNamedPeriod(static_cast<int16_t>(tokens.Number()));
            // Count and unit are read into locals first because C++ leaves the order in which
            // arguments are evaluated open; reading both inside the call could swap them.
            const int32_t count = tokens.Number();
            const int32_t unit = tokens.Number();
            range->SetLastPeriod(static_cast<int16_t>(count), static_cast<int16_t>(unit));
            range->m_mode = static_cast<int16_t>(tokens.Number());
            break;
        }
        case kRestrictionIntRange: {
            auto* range = dynamic_cast<CIntRangeRestriction*>(restriction.get());
            if (range == nullptr) return nullptr;
            range->m_low = static_cast<int16_t>(tokens.Number());
            range->m_high = static_cast<int16_t>(tokens.Number());
            break;
        }
        case kRestrictionDoubleRange: {
            auto* range = dynamic_cast<CDoubleRangeRestriction*>(restriction.get());
            if (range == nullptr) return nullptr;
            range->m_low = tokens.Float();
            range->m_high = tokens.Float();
            break;
        }
        case kRestrictionItems: {
            auto* items = dynamic_cast<CItemsRestriction*>(restriction.get());
            if (items == nullptr) return nullptr;
            // String stops at the first plain comma, so a comma inside the list reaches the id
            // parser only when the text escapes it.
            const std::string list = tokens.String();
            std::unique_ptr<CAdvDynamicArray> ids(CCbDbTblGeneric::ParseIdListIntoNewArray(list.c_str()));
            // Positions in the array start at 1. A null array skips the loop and is passed on as
            // null below.
            for (int32_t i = 1; ids && i <= ids->GetCount(); ++i) {
                // The meaning of an id depends on the old field number, so the switch uses
                // oldField and not the converted field. A value without a rule of its own is
                // written back unchanged.
                const int32_t value = ids->GetValueAt(i);
                int32_t converted = value;
                switch (oldField) {
                    // The ids of old field 4 are old status numbers. Status 2 becomes the record
                    // id of the state at kDefStateFixed when the workflow has one, 91 stays 91,
                    // and an unlisted number such as 7 becomes 0.
                    case 4:
                        // An old status without a current state counts as none (0).
                        if (!GetStateIdForOldStatus(value, converted) && value != 91) converted = 0;
                        break;
                    // Resolution items get new ids during the conversion, so these two fields go
                    // through the item maps. ConvertDatabase therefore runs both resolution steps
                    // before the filters. An id missing from the map becomes 0.
                    case kFieldFixedResolution: converted = ConvertFieldItemId(kFieldFixedResolution, value); break;
                    case 77: converted = ConvertFieldItemId(kFieldResolution, value); break;
                    // Fields 48, 52 and 53 hold small outcome codes whose meaning differs by
                    // field: code 1 leads to a different state in each of the three. A code
                    // outside its list becomes 0.
                    case 48:
                        converted = outcome(value, {{0, kDefStateFixed},
                                                    {1, kDefStateNeedsCustomerVerification},
                                                    {2, kDefStateClosedFixed}});
                        break;
                    case 52:
                        converted = outcome(value, {{0, kDefStateOpenVerifyFailed},
                                                    {1, kDefStateClosedVerified},
                                                    {2, kDefStateNeedsCustomerVerification}});
                        break;
                    case 53:
                        converted =
                            outcome(value, {{0, kDefStateOpenVerifyFailed}, {1, kDefStateClosedCustomerVerified}});
                        break;
                    // For these fields the special value -1 is written as -2 in the new format;
                    // other ids stay as they are.
                    case 10:
                    case 12:
                    case 14:
                    case 19:
                    case 26:
                    case 28:
                    case 34:
                    case 42:
                    case 45:
                    case 47:
                    case 49:
                    case 61:
                    case 65:
                    case 72:
                        if (value == -1) converted = -2;
                        break;
                    default: break;
                }
                // Overwrites one item in place at position i, so the count and the order of the
                // list do not change.
                ids->SetItems(1, i, &converted, sizeof converted);
            }
            // Gives the array up to the restriction; without the release it would be destroyed at
            // the end of this block while the restriction still refers to it.
            items->SetItemIds(ids.release());
            break;
        }
        case kRestrictionBistate: {
            auto* bistate = dynamic_cast<CBistateRestriction*>(restriction.get());
            if (bistate == nullptr) return nullptr;
            bistate->m_exclude = tokens.Flag() ? 1 : 0;
            break;
        }
        default: return nullptr;
    }
    // Tested once, after the whole kind has been read, so that no restriction with made-up zeros
    // for missing numbers or dates reaches the filter.
    if (!tokens.LastPresent()) return nullptr;
    restriction->m_not = negated ? 1 : 0;
    restriction->m_fieldId = field;
    restriction->m_exclude = third ? 1 : 0;
    return restriction.release();
}

// Works in two passes: first every row of the filter is read and parsed, then the rows are
// inserted in their stored order. A row that cannot be parsed ends the read before the filter has
// received any row.
bool CVer50AmbrixProDB::ReadFilterDisplayLines(CFilter& filter) {
    const int32_t id = filter.m_recordId;
    bool found = false;
    if (!m_tFiltDisp.SeekRecordId(m_tFiltDisp.m_tagFiltId, id, found)) return false;
    // The sorter holds bare pointers, while the vector owns the rows until they are inserted and
    // frees them on an early return.
    CCbDbListSorter sorter;
    std::vector<std::unique_ptr<FilterRow>> rows;
    while (found) {
        auto row = std::make_unique<FilterRow>();
        row->m_not = m_tFiltDisp.m_not.GetBool() ? 1 : 0;
        row->m_openCount = static_cast<int16_t>(m_tFiltDisp.m_openParen.GetLong());
        row->m_closeCount = static_cast<int16_t>(m_tFiltDisp.m_closeParen.GetLong());
        row->m_connector = static_cast<int16_t>(m_tFiltDisp.m_type.GetLong());
        CAXString text;
        m_tFiltDisp.m_restrict.GetString(text);
        row->m_restriction = ParseRestriction(filter, text.GetCString());
        if (row->m_restriction == nullptr) return false;
        // The rows come from the table in the order of the filter id tag, which says nothing about
        // their place in the expression; m_order does, so it is the sort key.
        sorter.Add(row.get(), static_cast<uint32_t>(m_tFiltDisp.m_order.GetLong()), 0);
        rows.push_back(std::move(row));
        // found turns false after the filter's last row and ends the loop normally; a false result
        // is a read failure and discards the rows collected so far.
        if (!m_tFiltDisp.SeekNextRecordId(id, found)) return false;
    }
    for (int32_t i = 1; i <= sorter.GetCount(); ++i) {
        // The vector must let go of the row before the filter takes it, or it would destroy a row
        // the filter still uses. Inserting at the row count plus one appends.
        auto* row = static_cast<FilterRow*>(sorter.GetAt(i)->m_object);
        for (auto& held : rows)
            if (held.get() == row) held.release();
        filter.InsertRow(filter.GetRowCount() + 1, row);
    }
    return true;
}

// ---------------------------------------------------------------- reports

void CVer50AmbrixProDB::ReadReportCommon(CCbDb5TblReport& table, CReport& report) {
    // The record id set here is what ReadReportCharts and ReadReportFormat match their rows
    // against, so a report has to be read before its charts and column formats.
    report.m_recordId = table.m_idRecord.GetLong();
    table.m_name.GetString(report.m_name);
    table.m_title.GetString(report.m_title);
    report.m_owner = table.m_idOwner.GetLong();
    report.m_accessStatus = static_cast<int16_t>(table.m_accessStat.GetLong());
    table.m_styleName.GetString(report.m_styleSheet.m_name);
    table.m_styleDir.GetString(report.m_styleSheet.m_folder);
    report.m_styleSheet.m_reportType = static_cast<int16_t>(table.m_stylRepTyp.GetLong());
    report.m_styleSheet.m_scope = static_cast<int16_t>(table.m_stylScope.GetLong());
    report.m_styleSheet.m_dataProvider = static_cast<int16_t>(table.m_stylDtPrv.GetLong());
}

namespace {

// The field numbers are copied in the old numbering; ConvertReportSorting renumbers them
// afterwards.
void ReadSorting(CAXField4& primary, CAXField4& secondary, CAXField4& primaryOrder, CAXField4& secondaryOrder,
                 CReportSorting& sorting) {
    sorting.m_primaryField = primary.GetLong();
    sorting.m_secondaryField = secondary.GetLong();
    sorting.m_primaryOrder = static_cast<int16_t>(primaryOrder.GetLong());
    sorting.m_secondaryOrder = static_cast<int16_t>(secondaryOrder.GetLong());
}

void ReadPeriod(CCbDbTblGeneric& table, CAXField4& fromColumn, CAXField4& throughColumn, CNVDate& from,
                CNVDate& through) {
    table.GetFieldDate(fromColumn, from);
    table.GetFieldDate(throughColumn, through);
}

// Empties the array first, from position 1 for its whole count, so that ids from an earlier use of
// the report object do not mix with the stored ones.
void ReadIds(CAXField4Memo& memo, CAdvDynamicArray& ids) {
    CAXString text;
    ids.RemoveItems(static_cast<uint32_t>(ids.GetCount()), 1);
    CCbDbTblGeneric::ParseIdList(memo.GetString(text), &ids);
}

}  // namespace

// Like the other report readers, it takes the row its table currently stands on; the caller does
// the stepping.
bool CVer50AmbrixProDB::ReadDetailReport(CDetailReport& report) {
    CCbDb5TblDetailReport& row = m_tRpDetl;
    ReadReportCommon(row, report);
    report.m_recordType = static_cast<int16_t>(row.m_typeToShow.GetLong());
    report.m_filter = row.m_idFilter.GetLong();
    report.m_printItemsOnSeparatePages = row.m_brkAftItem.GetBool() ? 1 : 0;
    report.m_printAllItems = row.m_printAll.GetBool() ? 1 : 0;
    ReadIds(row.m_showList, report.m_selectedItems);
    ReadSorting(row.m_srtPrFldId, row.m_srtScFldId, row.m_srtPrOrder, row.m_srtScOrder, report.m_sorting);
    return true;
}

bool CVer50AmbrixProDB::ReadDistributionReport(CDistribReport& report) {
    CCbDb5TblDistributionReport& row = m_tRpDist;
    ReadReportCommon(row, report);
    report.m_reportOn = static_cast<int16_t>(row.m_reportOn.GetLong());
    report.m_userAction = row.m_userAction.GetLong();
    report.m_reportByField = row.m_reprtByFld.GetLong();
    report.m_statisticsBy = static_cast<int16_t>(row.m_statsByFld.GetLong());
    report.m_includeTotals = row.m_incTotals.GetBool() ? 1 : 0;
    ReadPeriod(row, row.m_datePrFrom, row.m_datePrThru, report.m_periodFrom, report.m_periodThrough);
    report.m_filter = row.m_idFilter.GetLong();
    report.m_xAxisField = static_cast<int16_t>(row.m_xAxisFldId.GetLong());
    report.m_yAxisField = static_cast<int16_t>(row.m_yAxisFldId.GetLong());
    ReadSorting(row.m_srtPrFldId, row.m_srtScFldId, row.m_srtPrOrder, row.m_srtScOrder, report.m_sorting);
    ReadIds(row.m_exclCols, report.m_excludedColumns);
    report.m_recordsPerPage = static_cast<int16_t>(row.m_recPerPg.GetLong());
    return true;
}

bool CVer50AmbrixProDB::ReadListReport(CListReport& report) {
    CCbDb5TblListReport& row = m_tRpList;
    ReadReportCommon(row, report);
    report.m_shadeAlternateRows = row.m_gridLines.GetBool() ? 1 : 0;
    report.m_recordType = static_cast<int16_t>(row.m_typeToShow.GetLong());
    report.m_filter = row.m_idFilter.GetLong();
    CAXString text;
    // Unlike ReadIds, which refills an array inside the report, this makes a new array and hands
    // it over to the report.
    report.SetChartArray(CCbDbTblGeneric::ParseIdListIntoNewArray(row.m_showList.GetString(text)));
    ReadSorting(row.m_srtPrFldId, row.m_srtScFldId, row.m_srtPrOrder, row.m_srtScOrder, report.m_sorting);
    report.m_recordsPerPage = static_cast<int16_t>(row.m_recPerPg.GetLong());
    return true;
}

// Reads no sorting, unlike the other three report readers; a trend report's period and units come
// from its own columns.
bool CVer50AmbrixProDB::ReadTrendReport(CTrendReport& report) {
    CCbDb5TblTrendReport& row = m_tRpTrend;
    ReadReportCommon(row, report);
    report.m_periodUnits = static_cast<int16_t>(row.m_perdUnits.GetLong());
    report.m_reportOn = static_cast<int16_t>(row.m_reportOn.GetLong());
    report.m_eventToReport = static_cast<int16_t>(row.m_defEvtRept.GetLong());
    report.m_secondField = static_cast<int16_t>(row.m_secndField.GetLong());
    report.m_includeTotals = row.m_incTotals.GetBool() ? 1 : 0;
    ReadPeriod(row, row.m_datePrFrom, row.m_datePrThru, report.m_periodFrom, report.m_periodThrough);
    report.m_filter = row.m_idFilter.GetLong();
    report.m_includeAllStateEvents = row.m_incAllSts.GetBool() ? 1 : 0;
    report.m_includeTotalOpen = row.m_incTotOp.GetBool() ? 1 : 0;
    ReadIds(row.m_exclCols, report.m_excludedColumns);
    report.m_recordsPerPage = static_cast<int16_t>(row.m_recPerPg.GetLong());
    return true;
}

namespace {

// Every live row of the table that belongs to the report, converted and
// appended; false at the first that cannot be converted or appended.
template <class Table, class Convert, class Append>
bool AppendRowsOfReport(Table& table, int32_t reportId, Convert convert, Append append) {
    // Walks the whole table for each report instead of seeking. The rows are appended in table
    // order, and those appended before a failure stay in the report.
    for (bool more = table.First(); more; more = table.Next()) {
        if (table.m_chrtRptId.GetLong() != reportId) continue;
        auto row = convert(table);
        // The row stays owned here until the append has accepted it, so a refused row is freed;
        // the release after that avoids freeing it twice.
        if (!row || !append(row.get())) return false;
        row.release();
    }
    return true;
}

}  // namespace

bool CVer50AmbrixProDB::ReadReportCharts(CGraphingReport& report) {
    // Refuses a report that already has charts, so a second call cannot append them again.
    if (report.m_charts.GetCount() > 0) return false;
    return AppendRowsOfReport(
        m_tRpChrt, report.m_recordId,
        [](CCbDb5TblReportChart& table) { return std::unique_ptr<CReportChart>(table.ConvertChart()); },
        [&](CReportChart* chart) { return report.m_charts.AddChart(chart); });
}

bool CVer50AmbrixProDB::ReadReportFormat(CListReport& report) {
    CReportColumnFormatList* formats = report.GetColumnFormats();
    // A report without a format list has nothing to fill, which counts as success. Otherwise the
    // list is emptied first, so the stored formats replace what was there, where ReadReportCharts
    // would refuse.
    if (formats == nullptr) return true;
    formats->DestroyAll();
    return AppendRowsOfReport(
        m_tRpFrmt, report.m_recordId,
        [](CCbDb5TblReportFormat& table) { return std::unique_ptr<CReportColumnFormat>(table.ConvertFormat()); },
        [&](CReportColumnFormat* format) { return formats->AddFormat(format); });
}

bool CVer50AmbrixProDB::ConvertReportSorting(CReportSorting& sorting) {
    try {
        int32_t field = 0;
        // Renumbers in place, so it must run once per sorting. Old field 5 stays 5, and old 14
        // with an Assign event of id 3 becomes 3 * 65536 + 2 = 196610. A field that cannot be
        // converted becomes 0 and is no failure; old 59 ends that way too, because ConvertFieldId
        // reports it false.
        sorting.m_primaryField = ConvertFieldId(sorting.m_primaryField, field) ? field : 0;
        field = 0;
        sorting.m_secondaryField = ConvertFieldId(sorting.m_secondaryField, field) ? field : 0;
        return true;
    } catch (...) {
        CatchAllLog(kConvError, "CVerIndependentAmbrixProDB::ConvertReportSorting");
        return false;
    }
}
