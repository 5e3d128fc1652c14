#include "server/db/tables/report_tables.h"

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
const TAG4INFO kRecordIdTags[] = {
    AX_RECORD_ID_TAG,
    AX_TAGS_END,
};

}  // namespace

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

bool CCbDbTblDetailReport::InitTableDefinition(CCbDbConnection* connection) {
    return SetTableDefinition(connection, "RPDETL", kDetailFields, kRecordIdTags);
}

bool CCbDbTblDetailReport::InitFieldsAndTags() {
    try {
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

bool CCbDbTblDistributionReport::InitTableDefinition(CCbDbConnection* connection) {
    return SetTableDefinition(connection, "RPDIST", kDistributionFields, kRecordIdTags);
}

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

bool CCbDbTblListReport::InitTableDefinition(CCbDbConnection* connection) {
    return SetTableDefinition(connection, "RPLIST", kListFields, kRecordIdTags);
}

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

bool DeleteRowsOfReport(CCbDbTblGeneric& table, CAXField4& reportColumn, int32_t reportId,
                        const char* place) {
    try {
        DATA4* data = table.GetDataHandle();
        if (data == nullptr) return false;
        d4tagSelect(data, nullptr);
        for (int r = d4top(data); r == 0 && !d4eof(data); r = d4skip(data, 1)) {
            if (d4deleted(data) || reportColumn.GetLong() != reportId) continue;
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

bool CCbDbTblReportFormat::DeleteColumnFormatsForReportFromDatabase(int32_t reportId) {
    return DeleteRowsOfReport(*this, m_chrtRptId, reportId,
                              "CCbDbTblReportFormat::DeleteColumnFormatsForReportFromDatabase");
}
