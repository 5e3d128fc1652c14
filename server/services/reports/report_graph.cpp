// Trend and distribution preparation: rows of periods or of field values,
// columns of counted categories, their cells and totals.
#include <algorithm>
#include <memory>
#include <vector>

#include "foundation/values/ax_dropdown.h"
#include "model/defect.h"
#include "model/event.h"
#include "model/field_definition.h"
#include "model/field_security.h"
#include "model/filter.h"
#include "model/lookup.h"
#include "model/report.h"
#include "model/report_data.h"
#include "model/user.h"
#include "model/workflow.h"
#include "server/cache/ambrix_db_cache.h"
#include "server/runtime/error_log.h"
#include "server/services/reports/report_prepare_internal.h"
#include "server/services/xml/ax_xml_format.h"

namespace ax::reports {

namespace {

// Fills the rows, columns, cells and totals of trend and distribution reports from the defects in
// the cache. PrepareTrend and PrepareDistrib are the ways in: they check the report's type, run
// the body for its mode, and turn any exception into a log line and a false result. Columns are
// normally made before rows, because each row's cell vector is sized by the column count; where
// there is a single count column, it is added last, once its total is known. Column and row
// positions count from 1, and 0 means not found. The two field security functions repeat the
// choice of fields made here, so a new mode or field must go into both.
constexpr int32_t kDay = 86400;
// The week and month values only select a branch in PeriodIndex and the row loop. The month value
// is 28 days (2419200 / 86400), but no date is reckoned with it: months go by the calendar. The
// day value is also a divisor, for period indexes and ages.
constexpr int32_t kWeek = 604800;
constexpr int32_t kMonth = 2419200;
constexpr int32_t kMaxRows = 800;

// Thrown to give up a preparation when the settings cannot make a report. It carries no text,
// since the catch in PrepareTrend or PrepareDistrib logs the message of its own mode.
struct Failure {};

// A field value of a record, deleting the object it may carry.
class FieldValue {
public:
    FieldValue(const CItemToTrack& record, int32_t field, CAXLookup* lookup) {
        // False means the record gave no value for the field. Callers test m_ok before they read
        // m_value.
        m_ok = record.GetFieldValue(field, m_value, m_kind, lookup);
    }
    // The kind tells which class the object has, so each branch casts to that class before
    // deleting. An object of a kind not listed here is left alone, so a new kind that hands over
    // an object needs its own branch.
    ~FieldValue() {
        if (m_value.object == nullptr) return;
        if (m_kind == kValueStatusColumn) delete static_cast<CAXDefectStatusColumn*>(m_value.object);
        if (m_kind == kValueIdArray) delete static_cast<CAdvDynamicArray*>(m_value.object);
        if (m_kind == kValueCustomFieldColumn) delete static_cast<CAXCustomFieldColumn*>(m_value.object);
    }
    // Two copies would delete the same object, so copying is ruled out.
    FieldValue(const FieldValue&) = delete;
    FieldValue& operator=(const FieldValue&) = delete;

    bool m_ok = false;
    AXFieldValue m_value;
    int32_t m_kind = kValueText;
};

// Returns the position of the first column with this key, counted from 1, or 0 when there is none.
// Callers use the 0 as false in their conditions, and Add ignores it.
int32_t ColumnById(const CAXReportDataColumnInfoList& columns, int32_t id) {
    for (int32_t i = 1; i <= columns.GetCount(); ++i) {
        const ReportDataColumnInfo* c = columns.GetColumn(i);
        if (c != nullptr && c->m_key == id) return i;
    }
    return 0;
}

// Like ColumnById, but for values that are known by their text alone, such as plain text and
// custom fields. With two equal headings the first one gets the counts.
int32_t ColumnByLabel(const CAXReportDataColumnInfoList& columns, const CAXString& label) {
    for (int32_t i = 1; i <= columns.GetCount(); ++i) {
        const ReportDataColumnInfo* c = columns.GetColumn(i);
        if (c != nullptr && c->m_heading.Compare(label) == 0) return i;
    }
    return 0;
}

// The new column goes to the list, and nothing here deletes it. The key is what ColumnById and the
// report's sorting settings later look for.
void AddColumn(CAXReportDataColumnInfoList& columns, const CAXString& label, int32_t id) {
    auto* column = new ReportDataColumnInfo();
    column->m_heading = label;
    column->m_key = id;
    columns.AddColumn(column);
}

// Each value's id becomes the column key and its text the heading, so a defect's value can be
// placed by either one. The list's order becomes the column order.
void ColumnsFromValues(CAXReportDataColumnInfoList& columns, const CAXDropdownData& values) {
    for (int32_t i = 1; i <= values.GetCount(); ++i) {
        int32_t id = 0;
        CAXString text;
        values.GetAt(i, &id, &text);
        AddColumn(columns, text, id);
    }
}

// Changes one cell and leaves m_total alone, because some modes total a difference and not a sum.
// A column outside the row is ignored, so the hour modes can write to columns 1 and 2 without
// first checking that both exist.
void Add(CAXReportDataRowInfo& row, int32_t column, double amount) {
    if (column < 1 || static_cast<size_t>(column) > row.m_values.size()) return;
    row.m_values[static_cast<size_t>(column) - 1] += amount;
}

// Counts the value into the row by its kind, as trend and distribution
// reports place field values; the positions counted go to counted.
void PlaceValue(const CItemToTrack& record, int32_t field, const CAXReportDataColumnInfoList& columns,
                CAXLookup* lookup, std::vector<int32_t>& counted) {
    // The object owns what v points to, so v must not be used after this function returns. Only
    // positions leave it: some callers add 1 for each position and others add hours.
    FieldValue value(record, field, lookup);
    if (!value.m_ok) return;
    const AXFieldValue& v = value.m_value;
    switch (value.m_kind) {
        case kValueText:
            if (v.text != nullptr && !v.text->IsEmpty())
                if (const int32_t c = ColumnByLabel(columns, *v.text)) counted.push_back(c);
            return;
        case kValueFlag:
            // A flag has no id to look up: when set it counts in the first column, and when clear
            // it counts nowhere.
            if (v.number != 0 && columns.GetCount() > 0) counted.push_back(1);
            return;
        case kValueStatusColumn:
            if (const auto* status = static_cast<const CAXDefectStatusColumn*>(v.object))
                if (const int32_t c = ColumnById(columns, status->m_stateId)) counted.push_back(c);
            return;
        case kValueIdArray:
            // A list counts once for each id that has a column, so one defect can give several
            // positions. With ids 5 and 8 and columns for both, it adds 1 to two cells and 2 to
            // the row's total.
            if (const auto* ids = static_cast<const CAdvDynamicArray*>(v.object))
                for (int32_t i = 1; i <= ids->GetCount(); ++i)
                    if (const int32_t c = ColumnById(columns, ids->GetValueAt(i))) counted.push_back(c);
            return;
        case kValueCustomFieldColumn: {
            CAXString text;
            // Columns of custom fields are found by text, so the value is formatted through the
            // lookup first and then compared with the headings.
            if (lookup != nullptr) lookup->FormatValue(text, v, value.m_kind, false);
            if (const int32_t c = ColumnByLabel(columns, text)) counted.push_back(c);
            return;
        }
        default: {
            int32_t id = v.number;
            // For this kind the record's -1 is looked up under the column key -3. Without the
            // change such a value would find no column with that key and go uncounted.
            if (value.m_kind == kRecordKindTestConfig && id == -1) id = -3;
            if (const int32_t c = ColumnById(columns, id)) counted.push_back(c);
            return;
        }
    }
}

// Whether the record's field holds the id (a single id, a status or a list of ids).
bool FieldHolds(const CDefect& defect, int32_t field, int32_t id, CAXLookup* lookup) {
    // A defect can have several finders, so field 9 asks its reported-by records and not a single
    // value. Id 0 matches a defect with no such record, or with m_foundBy at 0.
    if (field == 9) return id == 0 ? defect.m_reportedBy.GetCount() == 0 || defect.m_foundBy == 0
                                   : defect.HasReportedByUser(id);
    FieldValue value(defect, field, lookup);
    // A field that gives no value counts as id 0, which puts the defect into the row labelled
    // Unknown.
    if (!value.m_ok) return id == 0;
    const AXFieldValue& v = value.m_value;
    switch (value.m_kind) {
        case kValueStatusColumn: {
            const auto* status = static_cast<const CAXDefectStatusColumn*>(v.object);
            return status != nullptr && status->m_stateId == id;
        }
        case kValueIdArray: {
            const auto* ids = static_cast<const CAdvDynamicArray*>(v.object);
            // An empty list also counts as id 0. Otherwise any id in the list matches, so the same
            // defect can stand in several rows.
            if (ids == nullptr || ids->GetCount() == 0) return id == 0;
            return ids->IndexOfValue(id) != 0;
        }
        case kValueCustomFieldColumn: {
            const auto* column = static_cast<const CAXCustomFieldColumn*>(v.object);
            // The custom value is held as text, so it is turned into a number to compare it with
            // the id of the row.
            return column != nullptr && column->m_value.ToInt() == id;
        }
        // These kinds carry no id in the number, so they can match no row. Without these cases the
        // default below would compare a number that means nothing for them.
        case kValueText:
        case kValueDate:
        case kValueDateTime:
        case kValueDecimal: return false;
        default: return v.number == id;
    }
}

// Both limits belong to the range, and an unset limit is open. From 4 March through 4 March
// accepts a date on 4 March. A date that is not set passes only when neither limit is set.
bool InRange(const CNVBaseDateTime& date, const CNVDate& from, const CNVDate& through) {
    if (!date.IsSet()) return !from.IsSet() && !through.IsSet();
    CNVDate day(date);
    if (from.IsSet() && day.Compare(from, false) < 0) return false;
    if (through.IsSet() && day.Compare(through, false) > 0) return false;
    return true;
}

// --------------------------------------------------------------------- trend

int32_t PeriodIndex(const CNVDate& start, const CNVBaseDateTime& date, int32_t period) {
    // Returns the period a date falls in, counted from 0, so row r holds index r - 1. Unset dates
    // give -1. Dates before the start give a negative number that need not be -1: five days early
    // is -5 by days but -1 by weeks, so test for less than 0.
    if (!start.IsSet() || !date.IsSet()) return -1;
    const CNVDate day(date);
    const double seconds = day.GetSeconds() - start.GetSeconds();
    const int32_t days = static_cast<int32_t>(seconds / kDay);
    switch (period) {
        case kDay: return days;
        // Early dates are caught before the division, since -3 / 7 would be 0 and would put a date
        // before the start into the first week. Day 10 gives 10 / 7 = 1, the second week.
        case kWeek: return days < 0 ? -1 : days / 7;
        case kMonth:
            if (day.GetYear() == start.GetYear()) return day.GetMonth() - start.GetMonth();
            if (day.GetYear() > start.GetYear())
                return 12 * (day.GetYear() - start.GetYear()) - start.GetMonth() + day.GetMonth();
            return -1;
        default: return -1;
    }
}

// Works in four steps that depend on each other: choose the columns by m_reportOn, lay out one row
// for each period, count the defects into the cells, then total the columns. It needs the
// context's cache and lookup to be set. A report of another type gives false, and settings that
// cannot be used throw Failure.
bool PrepareTrendBody(CAXItemTrendReportData& data, const AXReportContext& context) {
    auto* report = dynamic_cast<CTrendReport*>(data.GetReport());
    if (report == nullptr) return false;
    CAmbrixDbCache& cache = *context.cache;
    const int32_t period = report->m_periodUnits == 1 ? kDay
                           : report->m_periodUnits == 2 ? kWeek
                           : report->m_periodUnits == 3 ? kMonth
                                                        : 0;
    if (period == 0) throw Failure();
    // The data holds both lists, and the references below fill them in place. After a Failure they
    // stay there partly filled, so a caller must go by the result and not by the lists.
    data.SetColumns(new CAXReportDataColumnInfoList());
    data.SetRows(new CAXReportDataRowInfoList());
    CAXReportDataColumnInfoList& columns = *data.GetColumns();
    CAXReportDataRowInfoList& rows = *data.GetRows();
    DefectRestriction restriction;
    // Setup has to come before Passes is asked for any defect.
    if (!restriction.Setup(context, report->m_filter, true, true)) throw Failure();

    CNVDate start = report->m_periodFrom;
    const std::vector<CDefect*>& defects = ReportDefects(context).Defects();
    // With no start given, the earliest found date of the defects that are not deleted is taken.
    // The report's filter is not applied here, so the first rows can be empty when the filter
    // drops the oldest defects.
    if (!start.IsSet()) {
        for (const CDefect* defect : defects) {
            if (defect == nullptr || defect->IsDeleted()) continue;
            const CNVDate found = FoundDate(*defect);
            if (found.IsSet() && (!start.IsSet() || found.Compare(start, false) < 0)) start = found;
        }
        // A start worked out here is moved back to the beginning of its week or month. A start set
        // in the report is kept as it is, so its weeks run from that very day.
        if (start.IsSet() && period == kWeek) {
            CNVDateParts parts;
            start.Split(parts);
            start.AddDays(-parts.weekDay);
        }
        if (start.IsSet() && period == kMonth) start = CNVDate(static_cast<int16_t>(start.GetYear()), static_cast<int16_t>(start.GetMonth()), 1);
    }
    CNVDate end = report->m_periodThrough.IsSet() ? report->m_periodThrough : CNVDate(1);
    // There is no period to show when no defect has a found date and no start was set, or when the
    // end lies before the start.
    if (!start.IsSet() || end.Compare(start, false) < 0) throw Failure();

    const bool inactive = cache.GetOptions().m_showInactiveStates != 0;
    const int16_t kind = report->m_reportOn;
    if (kind == 1) {
        // This column has to be added first: the counting and the totals below reach it as column
        // 1 and not by its key.
        if (report->m_includeTotalOpen != 0) AddColumn(columns, CAXString("Open at Start"), 91);
        const CStateDefinitionList* states = cache.GetWorkflow().GetStates();
        for (int32_t i = 1; states != nullptr && i <= states->GetCount(); ++i) {
            const CStateDefinition* state = states->GetState(i);
            if (state == nullptr || state->IsDeleted() || (!inactive && state->m_Active == 0)) continue;
            // State columns are keyed by the state's record id, which is what an event's
            // m_resultState is looked up with. The state named Open is shown as Found; the key
            // stays the same, so only the heading differs.
            AddColumn(columns, state->m_Name.Compare(CAXString("Open")) == 0 ? CAXString("Found") : state->m_Name,
                      state->GetRecordId());
        }
    } else if (kind == 2 || kind == 3 || kind == 4) {
        // The value list comes from the report's second field, or from field 89 for the ages and
        // field 90 for the hours. Its ids become the keys that the counting below looks for.
        CAXDropdownData values;
        FillReportValueList(values, kind == 2 ? report->m_secondField : (kind == 3 ? 89 : 90), cache, *context.lookup,
                            inactive);
        ColumnsFromValues(columns, values);
        // A field without a value list still gets one column, with no heading and key 0. A flag,
        // which PlaceValue counts in column 1, then has a cell to go to.
        if (kind == 2 && columns.GetCount() == 0) AddColumn(columns, CAXString(), 0);
    }
    // From here on the columns must not change, since every row's cells are sized by this count.
    const int32_t n = columns.GetCount();

    int32_t expected = PeriodIndex(start, end, period);
    if (expected < 0 || expected > kMaxRows) expected = kMaxRows;
    CNVDate current = start;
    // The count is tested before a row is added, so a long period stops at 801 rows. Each date is
    // reckoned from the start and not from the row before: weekly rows from 1 March begin on 1, 8
    // and 15 March.
    for (int32_t step = 1; current.Compare(end, false) <= 0 && rows.GetCount() <= kMaxRows; ++step) {
        auto* row = new CAXReportDataRowInfo();
        if (period == kMonth) {
            CAXString month;
            context.lookup->GetDisplayText(month, 20200, current.GetMonth());
            row->m_label.Format(128, "%s %d", month.GetCString(), current.GetYear());
        } else {
            FormatXmlDate(current, row->m_label);
        }
        // Keeps the row's first day, which the age mode below reads back to work out how old a
        // defect was at that time.
        row->m_period = current;
        row->m_values.assign(static_cast<size_t>(n), 0.0);
        rows.AddRow(row);
        current = start;
        if (period == kDay)
            current.AddDays(step);
        else if (period == kWeek)
            current.AddDays(7 * step);
        else
            current.AddMonths(step);
    }
    const int32_t rowCount = rows.GetCount();
    // Takes a row position counted from 1 and gives null outside the rows, for dates that lie
    // beyond the report's period.
    auto rowAt = [&](int32_t index) { return index >= 1 && index <= rowCount ? rows.GetRow(index) : nullptr; };

    for (CDefect* defect : defects) {
        if (defect == nullptr || !restriction.Passes(*defect)) continue;
        const CNVDate found = FoundDate(*defect);
        const CNVDate closed = ClosedDate(*defect, cache);
        if (kind == 1) {
            if (report->m_includeTotalOpen != 0) {
                const int32_t f = PeriodIndex(start, found, period);
                CNVDate never;
                never.SetMaxDate();
                // A defect that is not closed takes the latest date, whose index the min below
                // cuts to the last row. A negative index for a defect closed before the start
                // leaves the loop with no rows.
                const int32_t c = PeriodIndex(start, closed.IsSet() ? closed : never, period);
                // A defect is open at the start of a period if it was found in an earlier one and
                // not closed before it. Found in period 1 and closed in period 3, it counts in
                // rows 3 and 4. Found before the start, or with no found date, it counts from row
                // 1.
                const int32_t first = f < 0 ? 1 : f + 2;
                const int32_t last = c == -1 ? 0 : std::min(c + 1, rowCount);
                for (int32_t r = first; r <= last; ++r) Add(*rows.GetRow(r), 1, 1);
            }
            const int32_t q = PeriodIndex(start, found, period);
            if (q >= 0 && q < rowCount) {
                // Found defects go to the column with key 1, the state whose record id is 1. If
                // that state has no column, neither the cell nor the row's total changes.
                if (const int32_t c = ColumnById(columns, 1)) {
                    Add(*rows.GetRow(q + 1), c, 1);
                    rows.GetRow(q + 1)->m_total += 1;
                }
            }
            auto countEvent = [&](const CNVEvent& event) {
                const int32_t u = PeriodIndex(start, event.m_date, period);
                CAXReportDataRowInfo* row = u >= 1 ? rowAt(u + 1) : nullptr;
                // The column is the state the event led to. An event whose state has no column,
                // for instance an inactive state that was left out, adds nothing to the cell or
                // the total.
                const int32_t c = ColumnById(columns, event.m_resultState);
                if (row == nullptr || c == 0) return;
                Add(*row, c, 1);
                row->m_total += 1;
            };
            if (report->m_includeAllStateEvents != 0) {
                for (int32_t e = 1; e <= defect->m_events.GetCount(); ++e)
                    if (const CNVEvent* event = defect->m_events.GetEvent(e))
                        if (!event->IsDeleted()) countEvent(*event);
            } else {
                const CEventDefinitionList* events = cache.GetWorkflow().GetEvents();
                for (int32_t k = 1; events != nullptr && k <= events->GetCount(); ++k) {
                    const CEventDefinition* definition = events->GetEvent(k);
                    if (definition == nullptr || definition->m_Active == 0 || definition->IsDeleted()) continue;
                    // For each active event definition only the defect's last event in list order
                    // counts, so the search runs backwards and stops at the first match. It stops
                    // even if that event lies outside the rows: an earlier one does not take its
                    // place.
                    for (int32_t e = defect->m_events.GetCount(); e >= 1; --e) {
                        const CNVEvent* event = defect->m_events.GetEvent(e);
                        if (event != nullptr && !event->IsDeleted() &&
                            event->m_definitionId == definition->GetRecordId()) {
                            countEvent(*event);
                            break;
                        }
                    }
                }
            }
        } else if (kind == 2) {
            CNVBaseDateTime when;
            defect->GetDateEnteredState(when, report->m_eventToReport);
            const int32_t p = PeriodIndex(start, when, period);
            // Defects are only gathered by period here. Their values are placed in a second pass
            // after the loop, once each row has its records.
            if (p >= 0 && p < rowCount) rows.GetRow(p + 1)->m_records.AppendIfNotNull(defect);
        } else if (kind == 3) {
            const int32_t f = PeriodIndex(start, found, period);
            // Ages are taken on a row's first day, so a defect first counts in the row after the
            // one it was found in. One found in the last period has no such row. In weekly rows, a
            // defect found on day 10 has index 1 and starts at row 3, which begins on day 14, at
            // an age of 4 days.
            if (f >= rowCount - 1) continue;
            const int32_t first = f < 0 ? 1 : f + 2;
            const int32_t c = closed.IsSet() ? PeriodIndex(start, closed, period) : -1;
            const int32_t last = (c == -1 || c >= rowCount) ? rowCount : c + 1;
            for (int32_t r = first; r <= last; ++r) {
                CAXReportDataRowInfo* row = rows.GetRow(r);
                const int32_t age = static_cast<int32_t>((row->m_period.GetSeconds() - found.GetSeconds()) / kDay);
                if (age < 0) continue;
                // Buckets are 15 days wide and numbered from 1, with 90 days and more in bucket 7.
                // An age of 44 gives 44 / 15 + 1 = 3, and 89 gives 6. The bucket number is the
                // column key from the value list of field 89.
                const int32_t bucket = age >= 90 ? 7 : age / 15 + 1;
                if (const int32_t col = ColumnById(columns, bucket)) {
                    Add(*row, col, 1);
                    row->m_total += 1;
                }
            }
        } else if (kind == 4) {
            if (!defect->IsClosed()) continue;
            const int32_t idx = PeriodIndex(start, closed, period);
            CAXReportDataRowInfo* row = idx >= 0 ? rowAt(idx + 1) : nullptr;
            if (row == nullptr) continue;
            // Both figures start at -1, and a defect counts only when HoursOf has set both above
            // it. An estimate without actual hours would otherwise distort the difference.
            double actual = -1, estimated = -1;
            HoursOf(*defect, cache, *context.lookup, actual, estimated);
            if (actual > -1 && estimated > -1) {
                Add(*row, 1, actual);
                Add(*row, 2, estimated);
                // The total is the overrun and not a sum: 10 actual and 8 estimated hours add 2 to
                // it.
                row->m_total += actual - estimated;
            }
        }
    }
    if (kind == 2) {
        for (int32_t r = 1; r <= rowCount; ++r) {
            CAXReportDataRowInfo* row = rows.GetRow(r);
            row->m_values.assign(static_cast<size_t>(n), 0.0);
            for (int32_t i = 1; i <= row->m_records.GetCount(); ++i) {
                // The records here are the defects gathered above. One defect can give several
                // positions, so a row's total can be larger than its number of defects.
                const auto* record = static_cast<const CItemToTrack*>(row->m_records.GetItemPtrAt(i));
                std::vector<int32_t> counted;
                PlaceValue(*record, report->m_secondField, columns, context.lookup, counted);
                for (int32_t c : counted) {
                    Add(*row, c, 1);
                    row->m_total += 1;
                }
            }
            // The rows were only borrowing the cache's defects for this pass, so the list is
            // emptied once they are counted.
            row->m_records.RemoveItems(static_cast<uint32_t>(row->m_records.GetCount()), 1);
        }
    }
    // Column totals.
    for (int32_t c = 1; c <= n; ++c) {
        ReportDataColumnInfo* column = columns.GetColumn(c);
        if (column == nullptr) continue;
        double total = 0;
        if (kind == 2 && report->m_includeTotals == 0) {
            column->m_total = 0;
            continue;
        }
        // This column counts what is open at a moment, so adding its rows would count one defect
        // again for each period it stayed open. The change over the report is shown instead: 12 in
        // the first row and 15 in the last give 3.
        if (kind == 1 && c == 1 && report->m_includeTotalOpen != 0 && rowCount > 0) {
            double last = 0, first = 0;
            rows.GetRow(rowCount)->GetValue(1, last);
            rows.GetRow(1)->GetValue(1, first);
            column->m_total = last - first;
            continue;
        }
        for (int32_t r = 1; r <= rowCount; ++r) {
            double v = 0;
            rows.GetRow(r)->GetValue(c, v);
            total += v;
        }
        column->m_total = total;
    }
    return true;
}

// ------------------------------------------------------------ distribution

void ApplyRowSorting(CAXReportDataRowInfoList& rows, const CAXReportDataColumnInfoList& columns,
                     const CReportSorting& sorting) {
    // The sorting settings name columns by key. With no primary field, or one that is not a column
    // of this report, the rows keep the order in which they were built.
    if (sorting.m_primaryField == 0) return;
    const int32_t primary = ColumnById(columns, sorting.m_primaryField);
    if (primary == 0) return;
    const int32_t secondary = sorting.m_secondaryField != 0 ? ColumnById(columns, sorting.m_secondaryField) : 0;
    // The row list counts its columns from 0, so position 2 is stored as 1. With no secondary
    // column the result is -1 and the direction is 0.
    rows.m_primaryColumn = primary - 1;
    rows.m_primaryDirection = sorting.m_primaryOrder;
    rows.m_secondaryColumn = secondary - 1;
    rows.m_secondaryDirection = secondary != 0 ? sorting.m_secondaryOrder : 0;
    rows.Sort();
}

// The defects of one row: those the user may see whose field holds the id,
// found within the dates.
void RowDefects(const std::vector<CDefect*>& defects, DefectRestriction& restriction, int32_t field, int32_t id,
                const CNVDate& from, const CNVDate& through, int32_t dateField, CAXLookup* lookup,
                const CFilter* reportFilter, std::vector<const CDefect*>& out) {
    (void)reportFilter;
    for (const CDefect* defect : defects) {
        // Only the user's own restriction is applied here. Callers must still ask
        // MatchesReportFilter for each defect they get. Matches are appended to out, so callers
        // pass an empty vector for each row.
        if (defect == nullptr || !restriction.PassesUserRestriction(*defect)) continue;
        if (!FieldHolds(*defect, field, id, lookup)) continue;
        if (from.IsSet() || through.IsSet()) {
            CNVDate date = FoundDate(*defect);
            // Date field 8 stands for the defect's found date; another field is read from the
            // record. The date is copied because the value object ends with this block. A defect
            // without that date fails as soon as one limit is set.
            if (dateField != 8) {
                FieldValue value(*defect, dateField, lookup);
                date = value.m_ok && value.m_value.date != nullptr ? CNVDate(*value.m_value.date) : CNVDate();
            }
            if (!InRange(date, from, through)) continue;
        }
        out.push_back(defect);
    }
}

// Makes one row for each user who is not deleted, and a last one for Unknown, with a single column
// of counts. A defect that names two users counts in both rows, so the column's total is the sum
// of the rows and can exceed the number of defects.
bool ByUserAction(CAXItemDistribReportData& data, CDistribReport& report, const AXReportContext& context) {
    CAmbrixDbCache& cache = *context.cache;
    DefectRestriction restriction;
    restriction.Setup(context, report.m_filter, false, false);
    data.m_rowHeading = "Username";
    const bool foundBy = report.m_userAction == 1;
    // Action 1 is mapped to field 9; another action is itself the number of the field that holds
    // the user.
    const int32_t field = foundBy ? 9 : report.m_userAction;
    CAXString label = "Found by User";
    int32_t columnId = 92;
    if (!foundBy) {
        context.lookup->GetFieldName(kRecordKindDefect, field, label, false);
        columnId = field;
    }
    context.lookup->ReplaceTerms(label);
    // The date field has the same upper 16 bits as the user field and 2 in the lower ones:
    // 0x00030001 gives 0x00030002.
    const int32_t dateField = foundBy ? 8 : static_cast<int32_t>((static_cast<uint32_t>(field) & 0xFFFF0000u) | 2u);
    std::vector<const CUser*> users;
    for (int32_t i = 1; i <= cache.GetUsers().GetCount(); ++i)
        if (const CUser* user = cache.GetUsers().GetUser(i))
            if (!user->IsDeleted()) users.push_back(user);
    std::sort(users.begin(), users.end(), [](const CUser* a, const CUser* b) { return CompareUsersByName(a, b, 1) < 0; });
    CAXReportDataRowInfoList& rows = *data.GetRows();
    double total = 0;
    auto addRow = [&](const CAXString& name, const std::vector<const CDefect*>& found) {
        auto* row = new CAXReportDataRowInfo();
        row->m_label = name;
        row->m_values.assign(1, static_cast<double>(found.size()));
        row->m_total = static_cast<double>(found.size());
        total += row->m_total;
        rows.AddRow(row);
    };
    for (const CUser* user : users) {
        std::vector<const CDefect*> found;
        RowDefects(ReportDefects(context).Defects(), restriction, field, user->GetRecordId(), report.m_periodFrom, report.m_periodThrough,
                   dateField, context.lookup, nullptr, found);
        std::vector<const CDefect*> kept;
        for (const CDefect* defect : found) {
            if (!restriction.MatchesReportFilter(*defect)) continue;
            // RowDefects has tested only the defect's own found date. When several users reported
            // it, each row also needs a record by that very user within the dates. A second finder
            // whose report came a month after the range therefore gets no count.
            if (foundBy && (report.m_periodFrom.IsSet() || report.m_periodThrough.IsSet())) {
                bool inRange = false;
                for (int32_t r = 1; r <= defect->m_reportedBy.GetCount() && !inRange; ++r) {
                    const CReportedByRecord* record = defect->m_reportedBy.GetRecord(r);
                    inRange = record != nullptr && record->m_foundBy == user->GetRecordId() &&
                              InRange(record->m_dateFound, report.m_periodFrom, report.m_periodThrough);
                }
                if (!inRange) continue;
            }
            kept.push_back(defect);
        }
        CAXString name;
        user->FormatName(name, 1);
        addRow(name, kept);
    }
    std::vector<const CDefect*> unknown;
    // Id 0 collects the defects for which FieldHolds finds no user. No limits are passed, so the
    // report's dates do not narrow this row.
    RowDefects(ReportDefects(context).Defects(), restriction, field, 0, CNVDate(), CNVDate(), 8, context.lookup, nullptr, unknown);
    std::vector<const CDefect*> keptUnknown;
    for (const CDefect* defect : unknown)
        if (restriction.MatchesReportFilter(*defect)) keptUnknown.push_back(defect);
    addRow(CAXString("Unknown"), keptUnknown);
    AddColumn(*data.GetColumns(), label, columnId);
    // The list was empty until now, so the column just added is column 1. Sorting has to wait for
    // it, since ApplyRowSorting looks up the column by key.
    data.GetColumns()->GetColumn(1)->m_total = total;
    ApplyRowSorting(rows, *data.GetColumns(), report.m_sorting);
    return true;
}

// Makes one row for each value of the chosen field, with a single column of counts. Defects whose
// field is empty are gathered under Unknown.
bool ByReportedBy(CAXItemDistribReportData& data, CDistribReport& report, const AXReportContext& context) {
    CAmbrixDbCache& cache = *context.cache;
    DefectRestriction restriction;
    restriction.Setup(context, report.m_filter, false, false);
    const int32_t field = report.m_reportByField;
    context.lookup->GetFieldName(kRecordKindDefect, field, data.m_rowHeading, false);
    const bool inactive = cache.GetOptions().m_showInactiveStates != 0;
    CAXDropdownData values;
    // The option for inactive states matters only for field 6, the status. Other fields list their
    // values with the flag set to true.
    FillReportValueList(values, field, cache, *context.lookup, field == 6 ? inactive : true);
    CAXReportDataRowInfoList& rows = *data.GetRows();
    double total = 0;
    auto addRow = [&](const CAXString& label, int32_t id, bool evenEmpty) {
        std::vector<const CDefect*> found;
        RowDefects(ReportDefects(context).Defects(), restriction, field, id, report.m_periodFrom, report.m_periodThrough, 8, context.lookup,
                   nullptr, found);
        size_t count = 0;
        for (const CDefect* defect : found) count += restriction.MatchesReportFilter(*defect) ? 1 : 0;
        // A value's row is shown even with a count of 0, while the Unknown row appears only when
        // it has something to count.
        if (!evenEmpty && count == 0) return;
        auto* row = new CAXReportDataRowInfo();
        row->m_label = label;
        row->m_values.assign(1, static_cast<double>(count));
        row->m_total = static_cast<double>(count);
        total += row->m_total;
        rows.AddRow(row);
    };
    for (int32_t i = 1; i <= values.GetCount(); ++i) {
        int32_t id = 0;
        CAXString text;
        values.GetAt(i, &id, &text);
        // Id 0 is left to the Unknown row below; a row here as well would count the same defects
        // twice.
        if (id != 0) addRow(text, id, true);
    }
    addRow(CAXString("Unknown"), 0, false);
    AddColumn(*data.GetColumns(), CAXString("Found by User"), 98);
    data.GetColumns()->GetColumn(1)->m_total = total;
    ApplyRowSorting(rows, *data.GetColumns(), report.m_sorting);
    return true;
}

// Makes one row for each workflow state and, when m_statisticsBy is 1 to 4, a column for each
// value of the field it selects. With another choice there are no columns: active states appear as
// rows without cells, and inactive ones are dropped.
bool ByStatus(CAXItemDistribReportData& data, CDistribReport& report, const AXReportContext& context) {
    CAmbrixDbCache& cache = *context.cache;
    DefectRestriction restriction;
    restriction.Setup(context, report.m_filter, false, false);
    data.m_rowHeading = "Status";
    // Turns the choice into a field number: 3 gives field 3 and 4 gives field 24. Entry 0 only
    // fills the place, as choices count from 1. DistribFieldSecurity has the same table, and the
    // two must change together.
    static const int32_t fields[] = {0, 4, 5, 3, 24};
    const int32_t choice = report.m_statisticsBy;
    const int32_t columnField = choice >= 1 && choice <= 4 ? fields[choice] : 0;
    CAXReportDataColumnInfoList& columns = *data.GetColumns();
    if (columnField != 0) {
        CAXDropdownData values;
        FillReportValueList(values, columnField, cache, *context.lookup, true);
        ColumnsFromValues(columns, values);
    }
    const int32_t n = columns.GetCount();
    CAXReportDataRowInfoList& rows = *data.GetRows();
    const CStateDefinitionList* states = cache.GetWorkflow().GetStates();
    std::vector<bool> inactiveRow;
    for (int32_t i = 1; states != nullptr && i <= states->GetCount(); ++i) {
        const CStateDefinition* state = states->GetState(i);
        if (state == nullptr || state->IsDeleted()) continue;
        std::vector<const CDefect*> found;
        RowDefects(ReportDefects(context).Defects(), restriction, 6, state->GetRecordId(), report.m_periodFrom, report.m_periodThrough, 8,
                   context.lookup, nullptr, found);
        auto* row = new CAXReportDataRowInfo();
        row->m_label = state->m_Name;
        row->m_values.assign(static_cast<size_t>(n), 0.0);
        for (const CDefect* defect : found) {
            if (!restriction.MatchesReportFilter(*defect) || columnField == 0) continue;
            const int32_t c = ColumnById(columns, defect->GetFieldIntValue(columnField, 1));
            // A value without a column is left out of the row's total too, so the total matches
            // the cells.
            if (c == 0) continue;
            Add(*row, c, 1);
            row->m_total += 1;
        }
        for (int32_t c = 1; c <= n; ++c) columns.GetColumn(c)->m_total += row->m_values[static_cast<size_t>(c) - 1];
        // Inactive states are shown only while defects are counted in them. The row has not gone
        // to the list yet, so it must be deleted here. Its cells are all 0, so the column totals
        // above are not affected.
        if (state->m_Active == 0 && row->m_total == 0) {
            delete row;
            continue;
        }
        rows.AddRow(row);
    }
    ApplyRowSorting(rows, columns, report.m_sorting);
    return true;
}

// Crosses the values of two fields, the x axis as rows and the y axis as columns. Fields 89 and 90
// have no stored id to compare: 89 is an age bucket worked out for each defect, and 90 puts hours
// into the cells in place of counts.
bool FieldByField(CAXItemDistribReportData& data, CDistribReport& report, const AXReportContext& context) {
    CAmbrixDbCache& cache = *context.cache;
    DefectRestriction restriction;
    restriction.Setup(context, report.m_filter, false, false);
    const bool inactive = cache.GetOptions().m_showInactiveStates != 0;
    const int32_t rowField = report.m_xAxisField;
    const int32_t columnField = report.m_yAxisField;
    if (const CAXFieldDefinition* definition = cache.GetFieldDefinitions().FindPacked(kRecordKindDefect, rowField)) {
        // Fields compared by date or number ranges cannot make rows of values.
        if (definition->m_FieldType == 4) {
            LogMessage(kLogError, "Unsupported Restriction Type");
            throw Failure();
        }
    }
    CAXDropdownData rowValues, columnValues;
    FillReportValueList(rowValues, rowField, cache, *context.lookup, inactive);
    FillReportValueList(columnValues, columnField, cache, *context.lookup, inactive);
    CAXReportDataColumnInfoList& columns = *data.GetColumns();
    ColumnsFromValues(columns, columnValues);
    const int32_t n = columns.GetCount();
    CAXReportDataRowInfoList& rows = *data.GetRows();
    for (int32_t i = 1; i <= rowValues.GetCount(); ++i) {
        int32_t id = 0;
        CAXString text;
        rowValues.GetAt(i, &id, &text);
        std::vector<const CDefect*> found;
        if (rowField == 89) {
            // The open age bucket of each defect within the report's period.
            CNVDate start = report.m_periodFrom, end = report.m_periodThrough.IsSet() ? report.m_periodThrough : CNVDate(1);
            // An open start becomes the earliest date, because the bucket is worked out over a
            // definite period.
            if (!start.IsSet()) start.SetMinDate();
            for (const CDefect* defect : ReportDefects(context).Defects()) {
                // The row's id is the bucket number. The period goes into the bucket itself, so
                // there is no test of the found date as in the other branches.
                if (defect != nullptr && restriction.PassesUserRestriction(*defect) &&
                    defect->GetOpenAgeBucket(start, end) == id)
                    found.push_back(defect);
            }
        } else if (rowField == 90) {
            // Each row of this field takes the same defects. The rows differ only in which of the
            // two hour figures they add up further down.
            for (const CDefect* defect : ReportDefects(context).Defects()) {
                if (defect != nullptr && restriction.PassesUserRestriction(*defect) &&
                    InRange(FoundDate(*defect), report.m_periodFrom, report.m_periodThrough))
                    found.push_back(defect);
            }
        } else {
            RowDefects(ReportDefects(context).Defects(), restriction, rowField, id, report.m_periodFrom, report.m_periodThrough, 8,
                       context.lookup, nullptr, found);
        }
        auto* row = new CAXReportDataRowInfo();
        row->m_label = text;
        row->m_values.assign(static_cast<size_t>(n), 0.0);
        for (const CDefect* defect : found) {
            if (!restriction.MatchesReportFilter(*defect)) continue;
            if (columnField == 90) {
                // Hours as columns are counted for closed defects only, with the actual hours in
                // column 1 and the estimated ones in column 2.
                if (!defect->IsClosed()) continue;
                double actual = -1, estimated = -1;
                HoursOf(*defect, cache, *context.lookup, actual, estimated);
                if (actual > -1 && estimated > -1) {
                    Add(*row, 1, actual);
                    Add(*row, 2, estimated);
                }
                continue;
            }
            if (rowField == 90) {
                std::vector<int32_t> counted;
                PlaceValue(*defect, columnField, columns, context.lookup, counted);
                double actual = -1, estimated = -1;
                HoursOf(*defect, cache, *context.lookup, actual, estimated);
                // A defect without both figures is left out of each hour row, so the rows compare
                // the same set of defects.
                if (actual <= -1 || estimated <= -1) continue;
                for (int32_t c : counted) {
                    // Row id 19 adds the actual hours and another id the estimated ones. A defect
                    // with 10 and 8 hours adds 10 to its column in the first case and 8 in the
                    // second.
                    const double amount = id == 19 ? actual : estimated;
                    Add(*row, c, amount);
                    row->m_total += amount;
                }
                continue;
            }
            std::vector<int32_t> counted;
            PlaceValue(*defect, columnField, columns, context.lookup, counted);
            for (int32_t c : counted) {
                Add(*row, c, 1);
                row->m_total += 1;
            }
        }
        if (columnField == 90) {
            // Add has not touched the total, so it is set here as actual less estimated: cells of
            // 10 and 8 give 2. A column that does not exist counts as 0.
            row->m_total = (n >= 1 ? row->m_values[0] : 0) - (n >= 2 ? row->m_values[1] : 0);
        }
        // Hour rows are left out of this sum, since actual and estimated hours added together mean
        // nothing. Their column totals are set after the loop.
        if (rowField != 90)
            for (int32_t c = 1; c <= n; ++c) columns.GetColumn(c)->m_total += row->m_values[static_cast<size_t>(c) - 1];
        rows.AddRow(row);
    }
    // Each total is the first row less the second, so 10 over 8 gives 2. This must come before the
    // sorting, which could swap the two rows and turn the sign.
    if (rowField == 90 && rows.GetCount() >= 2) {
        for (int32_t c = 1; c <= n; ++c) {
            double first = 0, second = 0;
            rows.GetRow(1)->GetValue(c, first);
            rows.GetRow(2)->GetValue(c, second);
            columns.GetColumn(c)->m_total = first - second;
        }
    }
    ApplyRowSorting(rows, columns, report.m_sorting);
    return true;
}

}  // namespace

// Data or a report of another type gives false with no log line. Once the body has started, an
// exception of any kind is logged and gives false, so none reaches the caller.
bool PrepareTrend(CAXReportData& data, const AXReportContext& context) {
    auto* trend = dynamic_cast<CAXItemTrendReportData*>(&data);
    if (trend == nullptr || dynamic_cast<CTrendReport*>(data.GetReport()) == nullptr) return false;
    try {
        return PrepareTrendBody(*trend, context);
    } catch (...) {
        LogMessage(kLogError, kTrendPrepareFailure);
        return false;
    }
}

bool PrepareDistrib(CAXReportData& data, const AXReportContext& context) {
    auto* distrib = dynamic_cast<CAXItemDistribReportData*>(&data);
    auto* report = dynamic_cast<CDistribReport*>(data.GetReport());
    if (distrib == nullptr || report == nullptr) return false;
    try {
        // The four functions below use both lists without a null check, so the lists must be set
        // before one of them runs.
        distrib->SetColumns(new CAXReportDataColumnInfoList());
        distrib->SetRows(new CAXReportDataRowInfoList());
    } catch (...) {
        LogMessage(kLogError, kDistribPrepareFailure);
        return false;
    }
    struct Kind {
        bool (*run)(CAXItemDistribReportData&, CDistribReport&, const AXReportContext&);
        const char* failure;
    };
    // The order follows m_reportOn, which counts from 1: value 3 picks entry 2, ByStatus. Each
    // entry has its own log text, so the log tells which mode failed.
    static const Kind kinds[] = {
        {ByUserAction, "Exception encountered in Distribution report PrepareReportOnUserAction"},
        {ByReportedBy, "Exception encountered in Distribution report PrepareReportOnReportedBy"},
        {ByStatus, "Exception encountered in Distribution report PrepareReportOnStatusBy"},
        {FieldByField, "Exception encountered in Distribution report PrepareReportOnNewDefectEventField"},
    };
    // An unknown mode counts as success and leaves the report with empty lists. The test also
    // keeps the index within the table.
    if (report->m_reportOn < 1 || report->m_reportOn > 4) return true;
    const Kind& kind = kinds[report->m_reportOn - 1];
    try {
        return kind.run(*distrib, *report, context);
    } catch (...) {
        LogMessage(kLogError, kind.failure);
        return false;
    }
}

// False means that a field the report is built on is hidden by the given security list. The modes
// match those of PrepareTrendBody: 1 and 3 rest on the status, field 6, and mode 2 also on the
// second field. Another type of report or mode gives true.
bool TrendFieldSecurity(const CAXReportData& data, const CFieldSecurityList& fieldSecurity) {
    const auto* report = dynamic_cast<const CTrendReport*>(data.GetReport());
    if (report == nullptr) return true;
    switch (report->m_reportOn) {
        case 1:
        case 3: return !fieldSecurity.IsFieldHidden(6);
        case 2: return !fieldSecurity.IsFieldHidden(6) && !fieldSecurity.IsFieldHidden(report->m_secondField);
        // The hours mode compares two figures, so hiding either field is enough to refuse it.
        case 4: return !fieldSecurity.IsFieldHidden(31) && !fieldSecurity.IsFieldHidden(19);
        default: return true;
    }
}

// Checks the same fields that the mode's function reads, with user action 1 mapped to field 9 as
// in ByUserAction. False means that at least one of them is hidden.
bool DistribFieldSecurity(const CAXReportData& data, const CFieldSecurityList& fieldSecurity) {
    const auto* report = dynamic_cast<const CDistribReport*>(data.GetReport());
    if (report == nullptr) return true;
    switch (report->m_reportOn) {
        case 1: return !fieldSecurity.IsFieldHidden(report->m_userAction == 1 ? 9 : report->m_userAction);
        case 2: return !fieldSecurity.IsFieldHidden(report->m_reportByField);
        case 3: {
            static const int32_t fields[] = {0, 4, 5, 3, 24};
            const int32_t choice = report->m_statisticsBy;
            // The status makes the rows, so it is checked whatever the choice. A choice outside 1
            // to 4 has no column field, and the range test also guards the table index.
            return !fieldSecurity.IsFieldHidden(6) &&
                   !(choice >= 1 && choice <= 4 && fieldSecurity.IsFieldHidden(fields[choice]));
        }
        case 4:
            return !fieldSecurity.IsFieldHidden(report->m_xAxisField) &&
                   !fieldSecurity.IsFieldHidden(report->m_yAxisField);
        default: return true;
    }
}

}  // namespace ax::reports
