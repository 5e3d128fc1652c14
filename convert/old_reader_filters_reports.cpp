// The old-format reader's filters (with the restriction texts of the
// FILTDISP rows) and report definitions (with charts, column formats and
// sorting in 5.0, with the defaults that stand in for them before).
#include <memory>
#include <string>

#include "convert/old_readers.h"
#include "convert/restriction_tokens.h"
#include "model/date_range.h"
#include "model/filter.h"
#include "model/report.h"
#include "model/restriction.h"
#include "model/column_format.h"

int32_t LaterDefectColumnNumber(int32_t column) {
    return column >= 200 && column <= 209 ? column - 200 + 54 : column;
}

// ---------------------------------------------------------------- filters

bool COldFormatReader::ReadFilter(CFilter& filter) {
    filter.m_recordId = m_tFilter.m_idRecord.GetLong();
    filter.m_type = static_cast<int16_t>(m_tFilter.m_type.GetLong());
    filter.m_owner = m_tFilter.m_idOwner.GetLong();
    filter.m_accessStatus = static_cast<int16_t>(m_tFilter.m_accessStat.GetLong());
    m_tFilter.m_name.GetString(filter.m_name);
    m_tFilter.m_desc.GetString(filter.m_description);
    return true;
}

CFieldRestriction* COldFormatReader::ParseRestriction(CFilter& filter, const char* text) {
    COldRestrictionTokens tokens(text, COldRestrictionTokens::Layout::kOneCondition);
    const int32_t kind = tokens.Number();
    const bool negated = tokens.Flag();
    const int32_t oldField = tokens.Number();
    const bool third = tokens.Flag();
    int32_t field = 0;
    ConvertFilterFieldId(oldField, field);
    if (kind < kRestrictionStringContains || kind > kRestrictionBistate) return nullptr;
    std::unique_ptr<CFieldRestriction> restriction(filter.CreateRestriction(static_cast<int16_t>(kind)));
    if (!restriction || restriction->GetKind() != kind) return nullptr;

    // The state of an outcome code: the state's record id, 0 when the code or the state is unknown.
    auto outcome = [&](int32_t value, std::initializer_list<std::pair<int32_t, int32_t>> codes) {
        for (const auto& [code, position] : codes) {
            int32_t state = 0;
            if (code == value) return GetStateId(position, state) ? state : 0;
        }
        return 0;
    };
    switch (kind) {
        case kRestrictionStringContains: {
            auto* contains = dynamic_cast<CStringContainsRestriction*>(restriction.get());
            if (contains == nullptr) return nullptr;
            contains->m_search = tokens.Text().c_str();
            break;
        }
        case kRestrictionStringRange: {
            auto* range = dynamic_cast<CStringRangeRestriction*>(restriction.get());
            if (range == nullptr) return nullptr;
            range->m_from = tokens.Text().c_str();
            range->m_through = tokens.Text().c_str();
            break;
        }
        case kRestrictionDateRange: {
            auto* range = dynamic_cast<CDateRangeRestriction*>(restriction.get());
            if (range == nullptr) return nullptr;
            range->m_from = tokens.Date(true);
            range->m_through = tokens.Date(true);
            range->SetNamedPeriod(static_cast<int16_t>(tokens.Number()));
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
            const std::string list = tokens.Text();
            std::unique_ptr<CAdvDynamicArray> ids(CCbDbTblGeneric::ParseIdListIntoNewArray(list.c_str()));
            for (int32_t i = 1; ids && i <= ids->GetCount(); ++i) {
                const int32_t value = ids->GetValueAt(i);
                int32_t converted = value;
                switch (oldField) {
                    case 4:
                        // An old status without a current state counts as none (0).
                        if (!GetStateIdForOldStatus(value, converted) && value != 91) converted = 0;
                        break;
                    case kFieldFixedResolution: converted = ConvertFieldItemId(kFieldFixedResolution, value); break;
                    case 77: converted = ConvertFieldItemId(kFieldResolution, value); break;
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
                ids->SetItems(1, i, &converted, sizeof converted);
            }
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
    if (!tokens.LastPresent()) return nullptr;
    restriction->m_not = negated ? 1 : 0;
    restriction->m_fieldId = field;
    restriction->m_exclude = third ? 1 : 0;
    return restriction.release();
}

bool COldFormatReader::ReadFilterDisplayLines(CFilter& filter) {
    // 2.0u kept the conditions in the filter row itself.
    if (m_filtDisp == nullptr) return true;
    const int32_t id = filter.m_recordId;
    bool found = false;
    if (!m_tFiltDisp.SeekRecordId(m_tFiltDisp.m_tagFiltId, id, found)) return false;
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
        sorter.Add(row.get(), static_cast<uint32_t>(m_tFiltDisp.m_order.GetLong()), 0);
        rows.push_back(std::move(row));
        if (!m_tFiltDisp.SeekNextRecordId(id, found)) return false;
    }
    for (int32_t i = 1; i <= sorter.GetCount(); ++i) {
        auto* row = static_cast<FilterRow*>(sorter.GetAt(i)->m_object);
        for (auto& held : rows)
            if (held.get() == row) held.release();
        filter.InsertRow(filter.GetRowCount() + 1, row);
    }
    return true;
}

// ---------------------------------------------------------------- reports

void COldFormatReader::ReadReportCommon(CCbDb5TblReport& table, CReport& report) {
    report.m_recordId = table.m_idRecord.GetLong();
    table.m_name.GetString(report.m_name);
    table.m_title.GetString(report.m_title);
    report.m_owner = table.m_idOwner.GetLong();
    report.m_accessStatus = static_cast<int16_t>(table.m_accessStat.GetLong());
    // The style sheet columns came with 5.0.
    if (!table.m_styleName.IsBound()) return;
    table.m_styleName.GetString(report.m_styleSheet.m_name);
    table.m_styleDir.GetString(report.m_styleSheet.m_folder);
    report.m_styleSheet.m_reportType = static_cast<int16_t>(table.m_stylRepTyp.GetLong());
    report.m_styleSheet.m_scope = static_cast<int16_t>(table.m_stylScope.GetLong());
    report.m_styleSheet.m_dataProvider = static_cast<int16_t>(table.m_stylDtPrv.GetLong());
}

void COldFormatReader::SetOlderReportDefaults(CReport& report, bool keepDataProvider) {
    if (m_version >= 5) return;
    // A report of a kind or record type without a standard sheet keeps its own.
    report.GetDefaultStyleSheet(report.m_styleSheet);
    if (auto* list = dynamic_cast<CListReport*>(&report); list != nullptr && list->m_shadeAlternateRows != 0) {
        // The old grid lines are the border of the list's body area.
        if (CReportColumnFormat* body = list->m_columnFormats.FindByArea(kAreaDetailTable)) {
            body->m_borderSize = 1;
            list->m_shadeAlternateRows = 0;
        }
    }
    if (!keepDataProvider) report.m_styleSheet.m_dataProvider = -1;
}

namespace {

// The sort columns came with 5.0; before, the report keeps its sorting.
void ReadSorting(CAXField4& primary, CAXField4& secondary, CAXField4& primaryOrder, CAXField4& secondaryOrder,
                 CReportSorting& sorting) {
    if (!primary.IsBound()) return;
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

// Where the column is bound: the value; else the member keeps its value.
template <class T>
void ReadNumber(CAXField4& column, T& member) {
    if (column.IsBound()) member = static_cast<T>(column.GetLong());
}

void ReadIds(CAXField4Memo& memo, CAdvDynamicArray& ids) {
    if (!memo.IsBound()) return;
    CAXString text;
    ids.RemoveItems(static_cast<uint32_t>(ids.GetCount()), 1);
    CCbDbTblGeneric::ParseIdList(memo.GetString(text), &ids);
}

}  // namespace

bool COldFormatReader::ReadDetailReport(CDetailReport& report) {
    CCbDb5TblDetailReport& row = m_tRpDetl;
    ReadReportCommon(row, report);
    report.m_recordType = static_cast<int16_t>(row.m_typeToShow.GetLong());
    report.m_filter = row.m_idFilter.GetLong();
    report.m_printItemsOnSeparatePages = row.m_brkAftItem.GetBool() ? 1 : 0;
    report.m_printAllItems = row.m_printAll.GetBool() ? 1 : 0;
    ReadIds(row.m_showList, report.m_selectedItems);
    ReadSorting(row.m_srtPrFldId, row.m_srtScFldId, row.m_srtPrOrder, row.m_srtScOrder, report.m_sorting);
    SetOlderReportDefaults(report, true);
    return true;
}

bool COldFormatReader::ReadDistributionReport(CDistribReport& report) {
    CCbDb5TblDistributionReport& row = m_tRpDist;
    ReadReportCommon(row, report);
    report.m_reportOn = static_cast<int16_t>(row.m_reportOn.GetLong());
    report.m_userAction = row.m_userAction.GetLong();
    report.m_reportByField = row.m_reprtByFld.GetLong();
    report.m_statisticsBy = static_cast<int16_t>(row.m_statsByFld.GetLong());
    report.m_includeTotals = row.m_incTotals.GetBool() ? 1 : 0;
    ReadPeriod(row, row.m_datePrFrom, row.m_datePrThru, report.m_periodFrom, report.m_periodThrough);
    ReadNumber(row.m_idFilter, report.m_filter);
    ReadNumber(row.m_xAxisFldId, report.m_xAxisField);
    ReadNumber(row.m_yAxisFldId, report.m_yAxisField);
    ReadSorting(row.m_srtPrFldId, row.m_srtScFldId, row.m_srtPrOrder, row.m_srtScOrder, report.m_sorting);
    ReadIds(row.m_exclCols, report.m_excludedColumns);
    ReadNumber(row.m_recPerPg, report.m_recordsPerPage);
    SetOlderReportDefaults(report, false);
    return true;
}

bool COldFormatReader::ReadListReport(CListReport& report) {
    CCbDb5TblListReport& row = m_tRpList;
    ReadReportCommon(row, report);
    report.m_shadeAlternateRows = row.m_gridLines.GetBool() ? 1 : 0;
    report.m_recordType = static_cast<int16_t>(row.m_typeToShow.GetLong());
    report.m_filter = row.m_idFilter.GetLong();
    CAXString text;
    CAdvDynamicArray* columns = CCbDbTblGeneric::ParseIdListIntoNewArray(row.m_showList.GetString(text));
    if (m_version == 2 && columns != nullptr && report.m_recordType == kReportRecordDefect) {
        for (int32_t i = 1; i <= columns->GetCount(); ++i) {
            const int32_t column = LaterDefectColumnNumber(columns->GetValueAt(i));
            columns->SetItems(1, i, &column, sizeof column);
        }
    }
    report.SetChartArray(columns);
    ReadSorting(row.m_srtPrFldId, row.m_srtScFldId, row.m_srtPrOrder, row.m_srtScOrder, report.m_sorting);
    ReadNumber(row.m_recPerPg, report.m_recordsPerPage);
    SetOlderReportDefaults(report, false);
    return true;
}

bool COldFormatReader::ReadTrendReport(CTrendReport& report) {
    CCbDb5TblTrendReport& row = m_tRpTrend;
    ReadReportCommon(row, report);
    report.m_periodUnits = static_cast<int16_t>(row.m_perdUnits.GetLong());
    report.m_reportOn = static_cast<int16_t>(row.m_reportOn.GetLong());
    report.m_eventToReport = static_cast<int16_t>(row.m_defEvtRept.GetLong());
    report.m_secondField = static_cast<int16_t>(row.m_secndField.GetLong());
    report.m_includeTotals = row.m_incTotals.GetBool() ? 1 : 0;
    ReadPeriod(row, row.m_datePrFrom, row.m_datePrThru, report.m_periodFrom, report.m_periodThrough);
    // 4.0 has the filter, 3.0e and 2.0u not; the state options came with 5.0.
    ReadNumber(row.m_idFilter, report.m_filter);
    if (row.m_incAllSts.IsBound()) {
        report.m_includeAllStateEvents = row.m_incAllSts.GetBool() ? 1 : 0;
        report.m_includeTotalOpen = row.m_incTotOp.GetBool() ? 1 : 0;
    }
    ReadIds(row.m_exclCols, report.m_excludedColumns);
    ReadNumber(row.m_recPerPg, report.m_recordsPerPage);
    SetOlderReportDefaults(report, false);
    return true;
}

namespace {

// Every live row of the table that belongs to the report, converted and
// appended; false at the first that cannot be converted or appended.
template <class Table, class Convert, class Append>
bool AppendRowsOfReport(Table& table, int32_t reportId, Convert convert, Append append) {
    for (bool more = table.First(); more; more = table.Next()) {
        if (table.m_chrtRptId.GetLong() != reportId) continue;
        auto row = convert(table);
        if (!row || !append(row.get())) return false;
        row.release();
    }
    return true;
}

}  // namespace

bool COldFormatReader::ReadReportCharts(CGraphingReport& report) {
    if (m_rpChrt == nullptr) return true;
    if (report.m_charts.GetCount() > 0) return false;
    return AppendRowsOfReport(
        m_tRpChrt, report.m_recordId,
        [](CCbDb5TblReportChart& table) { return std::unique_ptr<CReportChart>(table.ConvertChart()); },
        [&](CReportChart* chart) { return report.m_charts.AddChart(chart); });
}

bool COldFormatReader::ReadReportFormat(CListReport& report) {
    if (m_rpFrmt == nullptr) return true;
    CReportColumnFormatList* formats = report.GetColumnFormats();
    if (formats == nullptr) return true;
    formats->DestroyAll();
    return AppendRowsOfReport(
        m_tRpFrmt, report.m_recordId,
        [](CCbDb5TblReportFormat& table) { return std::unique_ptr<CReportColumnFormat>(table.ConvertFormat()); },
        [&](CReportColumnFormat* format) { return formats->AddFormat(format); });
}

bool COldFormatReader::ConvertReportSorting(CReportSorting& sorting) {
    // No format before 5.0 kept a report's sorting.
    if (m_version < 5) return true;
    try {
        int32_t field = 0;
        sorting.m_primaryField = ConvertFieldId(sorting.m_primaryField, field) ? field : 0;
        field = 0;
        sorting.m_secondaryField = ConvertFieldId(sorting.m_secondaryField, field) ? field : 0;
        return true;
    } catch (...) {
        CatchAllLog(kConvError, "CVerIndependentAmbrixProDB::ConvertReportSorting");
        return false;
    }
}
