// Report tables of a project database: the four report kinds (RPDETL,
// RPDIST, RPLIST, RPTREND) on CCbDbTblReport with the columns common to every
// report, the report id table RPIDS, charts (RPCHRT) and list column formats
// (RPFRMT). One thread at a time.
#pragma once

#include "server/db/cb_db_tbl_generic.h"

class CDetailReport;
class CDistribReport;
class CGraphingReport;
class CListReport;
class CReport;
class CReportChart;
class CReportColumnFormat;
class CReportSorting;
class CTrendReport;

// The columns every report table begins with.
class CCbDbTblReport : public CCbDbTblGeneric {
public:
    bool InitFieldsAndTags() override;
    // Fills the common columns from a CReport; false for another record
    // class or a failed column write. Each kind writes these first.
    bool WriteRecordFields(CItemWithDBRecordId* record, int32_t parentId) override;
    // Name, title, owner, access status and the style sheet's five members
    // from the current row (the sheet's record id is not stored).
    void ReadCommonColumns(CReport& report);

protected:
    // The sorting columns of the detail, distribution and list tables.
    static bool WriteSorting(const CReportSorting& sorting, CAXField4& primaryField,
                             CAXField4& secondaryField, CAXField4& primaryOrder, CAXField4& secondaryOrder);
    static void ReadSorting(CReportSorting& sorting, CAXField4& primaryField, CAXField4& secondaryField,
                            CAXField4& primaryOrder, CAXField4& secondaryOrder);

    CAXField4 m_name, m_title, m_idOwner, m_accessStat, m_styleName, m_styleDir, m_stylRepTyp, m_stylScope,
        m_stylDtPrv;
};

class CCbDbTblDetailReport : public CCbDbTblReport {
public:
    bool InitTableDefinition(CCbDbConnection* connection) override;
    bool HasMemoFile() override { return true; }
    bool InitFieldsAndTags() override;
    // The common columns, then the kind's own; false for a report of another
    // kind or a failed column write.
    bool WriteRecordFields(CItemWithDBRecordId* record, int32_t parentId) override;
    // Fills the report from the current row; false when none is given.
    bool ReadDetailReportRecord(CDetailReport* report);

    CAXField4 m_brkAftItem, m_typeToShow, m_printAll, m_idFilter, m_srtPrFldId, m_srtScFldId, m_srtPrOrder,
        m_srtScOrder;
    CAXField4Memo m_showList;
};

class CCbDbTblDistributionReport : public CCbDbTblReport {
public:
    bool InitTableDefinition(CCbDbConnection* connection) override;
    bool HasMemoFile() override { return true; }
    bool InitFieldsAndTags() override;
    // The common columns, then the kind's own; false for a report of another
    // kind or a failed column write.
    bool WriteRecordFields(CItemWithDBRecordId* record, int32_t parentId) override;
    // Fills the report from the current row; false when none is given.
    bool ReadDistributionReportRecord(CDistribReport* report);

    CAXField4 m_reportOn, m_userAction, m_reprtByFld, m_statsByFld, m_datePrFrom, m_datePrThru, m_incTotals,
        m_idFilter, m_xAxisFldId, m_yAxisFldId, m_srtPrFldId, m_srtScFldId, m_srtPrOrder, m_srtScOrder,
        m_recPerPg, m_hideEmptyR, m_hideEmptyC;
    CAXField4Memo m_exclCols;
};

class CCbDbTblListReport : public CCbDbTblReport {
public:
    bool InitTableDefinition(CCbDbConnection* connection) override;
    bool HasMemoFile() override { return true; }
    bool InitFieldsAndTags() override;
    // The common columns, then the kind's own; false for a report of another
    // kind or a failed column write.
    bool WriteRecordFields(CItemWithDBRecordId* record, int32_t parentId) override;
    // Fills the report from the current row; false when none is given.
    bool ReadListReportRecord(CListReport* report);

    CAXField4 m_gridLines, m_typeToShow, m_idFilter, m_srtPrFldId, m_srtScFldId, m_srtPrOrder, m_srtScOrder,
        m_recPerPg;
    CAXField4Memo m_showList;
};

class CCbDbTblTrendReport : public CCbDbTblReport {
public:
    bool InitTableDefinition(CCbDbConnection* connection) override;
    bool HasMemoFile() override { return true; }
    bool InitFieldsAndTags() override;
    // The common columns, then the kind's own; false for a report of another
    // kind or a failed column write.
    bool WriteRecordFields(CItemWithDBRecordId* record, int32_t parentId) override;
    // Fills the report from the current row; false when none is given.
    bool ReadTrendReportRecord(CTrendReport* report);

    CAXField4 m_datePrFrom, m_datePrThru, m_perdUnits, m_incTotals, m_reportOn, m_defEvtRept, m_secndField,
        m_idFilter, m_incAllSts, m_incTotOp, m_recPerPg, m_hideEmptyC;
    CAXField4Memo m_exclCols;
};

// Report record ids unique across the four report tables, with each report's type.
class CCbDbTblReportIdTbl : public CCbDbTblGeneric {
public:
    bool InitTableDefinition(CCbDbConnection* connection) override;
    bool HasMemoFile() override { return false; }
    bool InitFieldsAndTags() override;
    // Writes only Type, the report's type; false for a record that is no report.
    bool WriteRecordFields(CItemWithDBRecordId* record, int32_t parentId) override;

    CAXField4 m_type;
};

// Marks deleted every live row of the table whose report column holds the
// report id; false at the first row that cannot be deleted (logged with place).
bool DeleteRowsOfReport(CCbDbTblGeneric& table, CAXField4& reportColumn, int32_t reportId, const char* place);

class CCbDbTblReportChart : public CCbDbTblGeneric {
public:
    bool InitTableDefinition(CCbDbConnection* connection) override;
    bool HasMemoFile() override { return true; }
    bool InitFieldsAndTags() override;
    // Fills the row from a CReportChart of the report reportId; false for
    // another record class or a report id of -1 (nothing written then).
    bool WriteRecordFields(CItemWithDBRecordId* record, int32_t reportId) override;
    // Makes a chart of the current row and appends it to the report's charts;
    // false (logged) when that fails.
    virtual bool AddRowToReport(CGraphingReport& report);
    // Fills every member from the current row; false when none is given.
    bool ReadChartRecord(CReportChart* chart);
    // Appends the charts stored for the report, in row order. False (logged)
    // when the report already holds charts or a chart cannot be added.
    bool ReadChartsForReport(CGraphingReport* report);
    // Marks deleted every live row of the report; false at the first failure.
    bool DeleteChartsForReportFromDatabase(int32_t reportId);
    // Writes every chart of the report (new ones get their id), deletes the
    // rows of charts marked deleted and then drops those from the list.
    // False (logged) at the first failure.
    bool SaveChartsForReport(CGraphingReport* report, int32_t reportId);

    CAXField4 m_chrtRptId, m_chrtPos, m_chrtTyp, m_title, m_titleSz, m_dataFldId, m_titleClr, m_width,
        m_height, m_bkgClr, m_pieLbls, m_pieLblSz, m_pieShwPcts, m_pieLblPos, m_pieLblClr, m_barShwGrd,
        m_barShowX, m_barShowY, m_barXTtle, m_barXTtleSz, m_barYTtle, m_barYTtleSz, m_barAxsLbls, m_barXLblSz,
        m_barXLblClr, m_barYLblSz, m_barYLblClr, m_barLblSpc, m_barDnsty, m_barXTtlClr, m_barYTtlClr,
        m_barGrdClr, m_barXClr, m_barYClr;
    CAXField4Memo m_datPrvLst;
};

class CCbDbTblReportFormat : public CCbDbTblGeneric {
public:
    bool InitTableDefinition(CCbDbConnection* connection) override;
    bool HasMemoFile() override { return false; }
    bool InitFieldsAndTags() override;
    // Fills the row from a CReportColumnFormat of the report reportId; false
    // for another record class or a report id of -1 (nothing written then).
    bool WriteRecordFields(CItemWithDBRecordId* record, int32_t reportId) override;
    // Makes a format of the current row and appends it to the report's
    // formats; false (logged) when that fails.
    virtual bool AddRowToReport(CListReport& report);
    // Fills every member from the current row; false when none is given.
    bool ReadColumnFormatRecord(CReportColumnFormat* format);
    // Replaces the report's formats by those stored for it, in row order.
    // False (logged) when a format cannot be added.
    bool ReadColumnFormatsForReport(CListReport* report);
    // Marks deleted every live row of the report; false at the first failure.
    bool DeleteColumnFormatsForReportFromDatabase(int32_t reportId);
    // As SaveChartsForReport, for the report's column formats.
    bool SaveColumnFormatsForReport(CListReport* report, int32_t reportId);

    CAXField4 m_chrtRptId, m_frmtFnt, m_fntSz, m_fntWt, m_fntClr, m_fntBkgClr, m_hAlign, m_vAlign, m_width,
        m_height, m_brdrSz, m_tblBkgClr, m_frmtPad, m_frmtSp, m_frmtTyp, m_prntTyp, m_frmtFldId;
};
