// The readers of the four old project database formats. COldFormatReader
// reads every format: it owns one object of each old table class, hands the
// driver those of its format (with the format's declarations, see
// OldFormatTableDeclarations) and turns each old row, with everything that
// hangs on a defect, into a record of the current format, as version 5.0
// keeps it. Where an older format lacks a table, the operation that needs it
// reads nothing and succeeds; where it lacks a column, the record keeps the
// value of a newly made one (the column's member is unbound). What the older
// formats do otherwise is said at each operation; the four derived readers
// add their version text and the 2.0u reader its own filters, notification
// bits and column numbers. One thread at a time.
#pragma once

#include <cstdint>
#include <memory>

#include "convert/old_tables_v5.h"
#include "convert/ver_independent_db.h"

class CDefectWorkflow;
class CReport;
class CReportedByRecord;
class CFieldItemName;
class CFieldRestriction;

class COldFormatReader : public CVerIndependentAmbrixProDB {
public:
    ~COldFormatReader() override;

    // Versions before 5.0: no ticket id (3.0e, 2.0u), no created-by and
    // modified-by ids, change log or assigning user (2.0u), no source files
    // (3.0e, 2.0u); a 2.0u fix always ends in "Fixed", and its release to
    // testing and verification carry no version.
    bool ReadDefect(CDefect& defect, CVerIndependentAmbrixProDB& reader, CAmbrixDatabase& newDb) override;
    bool ReadTask(CTask& task) override;
    bool ReadUser(CUser& user) override;
    bool ReadSystemConfiguration(CSystem& configuration) override;
    bool ReadFilter(CFilter& filter) override;
    bool ReadFilterDisplayLines(CFilter& filter) override;
    bool ReadUserSettings(CConversionUserDisplaySettings& settings) override;
    bool ReadEmailTemplate(CEmailTemplate& emailTemplate) override;
    bool ReadUserGroup(CUserGroup& group) override;
    bool ReadFieldItem(CCbDbConversionTblGeneric* table, CFieldItemName& item) override;
    bool ReadCustomFieldDefinitions(CCustomFieldDefinitionEditObjList& list) override;
    // Before 5.0 a report has no style sheet, sorting, chart or format of its
    // own: it gets the default style sheet of its kind, a list report's grid
    // lines become a border of its area 2000, and distribution, list and
    // trend reports get the data provider -1. A 2.0u defect list report
    // numbers its columns as the later formats do (LaterDefectColumnNumber).
    bool ReadDetailReport(CDetailReport& report) override;
    bool ReadDistributionReport(CDistribReport& report) override;
    bool ReadListReport(CListReport& report) override;
    bool ReadTrendReport(CTrendReport& report) override;
    bool ReadReportCharts(CGraphingReport& report) override;
    bool ReadReportFormat(CListReport& report) override;
    bool ReadFieldDefaults(CAXFieldDefaultList& defaults) override;
    bool ReadFieldRelationship(CRelationalFieldRecord& relationship) override;
    bool ReadSCCIProject(SCCIProjectPathRecord& path) override;
    bool ReadFieldDisplayName(CFieldDisplayName& name) override;
    // 4.0 converts each relationship's field numbers; one that cannot be
    // converted is left out (logged) and the result is false.
    bool ReadFieldRelationships(CRelationalFieldRecordList& list) override;
    bool ReadSCCIProjectPaths(SCCIProjectPathRecordList& list) override;
    // Before 5.0 the sorting stays as it is.
    bool ConvertReportSorting(CReportSorting& sorting) override;
    bool ReadListWindowSettings(int32_t userId, CConversionUserDisplaySettings& settings) override;
    bool SetNewProjectOptions(CVerIndependentAmbrixProDB& reader, CAXDbOptions& options,
                              CCbDbTblAmbrixDbOptions& oldOptions) override;
    void GetAttachmentFileName(CAXString& name) override;
    // 5.0 from its rule table; the older formats keep one assignment per
    // defect action in the project options, which becomes that action's
    // default rule (see OldAssignmentTypeRow).
    bool ReadAutoAssignRules(CDefectActionRules& rules, CCbDbTblAmbrixDbOptions& oldOptions) override;
    bool ConvertFieldDisplayNames(CFieldDisplayNameList& names) override;

    // One restriction text of a FILTDISP row as a restriction of the
    // filter's kind (the filter makes it); none when the text is cut short
    // or names a kind the filter cannot make.
    CFieldRestriction* ParseRestriction(CFilter& filter, const char* text);

    // The tables (owned here; those of the format handed to the driver).
    CCbDb5TblEmailTemplate m_tEmailTmp;
    CCbDb5TblDefect m_tDefects;
    CCbDb5TblAssignmentEvent m_tAssign;
    CCbDb5TblReopenEvent m_tReopen;
    CCbDb5TblCommentEvent m_tComment;
    CCbDb5TblReleaseNoteEvent m_tRelease;
    CCbDb5TblReleaseToTestEvent m_tRelTest;
    CCbDb5TblEstimatedEvent m_tEstFix;
    CCbDb5TblFixedEvent m_tFixed;
    CCbDb5TblVerifyEvent m_tVerify;
    CCbDb5TblClosedEvent m_tClosed;
    CCbDb5TblReportedBy m_tReportBy;
    CCbDb5TblDefectLog m_tDefLog;
    CCbDb5TblCustomFieldValue m_tCustmVal;
    CCbDb5TblCustomFieldDefinition m_tCustmDef;
    CCbDb5TblCustomFieldItem m_tFldCustm;
    CCbDb5TblFieldDefectType m_tFldType;
    CCbDb5TblFieldFixedResolution m_tFldFxRes;
    CCbDb5TblFieldResolution m_tFldResol;
    CCbDb5TblFieldPriority m_tFldPrior;
    CCbDb5TblFieldSeverity m_tFldSever;
    CCbDb5TblFieldProduct m_tFldProd;
    CCbDb5TblFieldDisposition m_tFldDispo;
    CCbDb5TblFieldReproduced m_tFldRepro;
    CCbDb5TblFieldComponent m_tFldComp;
    CCbDb5TblFieldVersion m_tFldVersn;
    CCbDb5TblFieldDisplayName m_tDispName;
    CCbDb5TblAutoAssign m_tAutoAsgn;
    CCbDb5TblFileAttachment m_tAttachmt;
    CCbDb5TblFilter m_tFilter;
    CCbDb5TblFilterDisplayLine m_tFiltDisp;
    CCbDb5TblListWinAttribute m_tWinInfo;
    CCbDb5TblListWinColAttribute m_tColInfo;
    CCbDb5TblReportIdTbl m_tRpIds;
    CCbDb5TblDetailReport m_tRpDetl;
    CCbDb5TblDistributionReport m_tRpDist;
    CCbDb5TblListReport m_tRpList;
    CCbDb5TblTrendReport m_tRpTrend;
    CCbDb5TblReportChart m_tRpChrt;
    CCbDb5TblReportFormat m_tRpFrmt;
    CCbDb5TblSystemConfiguration m_tSysConf;
    CCbDb5TblFieldDefault m_tDefltFld;
    CCbDb5TblTask m_tTask;
    CCbDb5TblUser m_tUsers;
    CCbDb5TblUserSettings m_tUserSet;
    CCbDb5TblUserGroup m_tUserGrp;
    CCbDb5TblFieldRelationship m_tFieldRel;
    CCbDb5TblSCCFile m_tSccFile;
    CCbDb5TblSCCIProjects m_tSccProj;

protected:
    // The reader of that format (2 to 5): its tables take the format's
    // declarations, and those the format lacks get no role in the driver.
    explicit COldFormatReader(int32_t version);
    // The reader's class name, as its messages give it.
    virtual const char* ClassName() const = 0;

private:
    bool ReadEvents(CDefect& defect, CCbDb5TblDefectEvent& table);
    bool ReadCustomValues(CDefect& defect);
    bool ReadReportedBy(CDefect& defect);
    bool ReadAttachments(CReportedByRecord& record);
    bool ReadChangeLog(CDefect& defect);
    bool ReadSourceFiles(CDefect& defect);
    // The old columns every report table shares.
    void ReadReportCommon(CCbDb5TblReport& table, CReport& report);
    // The settings a report of a format before 5.0 takes instead of its own.
    void SetOlderReportDefaults(CReport& report, bool keepDataProvider);
    bool ReadAutoAssignRulesFromOptions(CDefectActionRules& rules, CCbDbTblAmbrixDbOptions& oldOptions);

    // The new database's workflow as defects compute their state from it.
    std::unique_ptr<CDefectWorkflow> m_stateWorkflow;
};

// Version 5.0 ("5.0").
class CVer50AmbrixProDB : public COldFormatReader {
public:
    static constexpr const char* kVersionText = "5.0";
    CVer50AmbrixProDB() : COldFormatReader(5) {}
    const char* GetVersionString() const override { return kVersionText; }

protected:
    const char* ClassName() const override { return "CVer50AmbrixProDB"; }
};

// Version 4.0 ("4.0"): 5.0 without auto-assignment rule table, report charts
// and report formats.
class CVer40AmbrixProDB : public COldFormatReader {
public:
    static constexpr const char* kVersionText = "4.0";
    CVer40AmbrixProDB() : COldFormatReader(4) {}
    const char* GetVersionString() const override { return kVersionText; }

protected:
    const char* ClassName() const override { return "CVer40AmbrixProDB"; }
};

// Version 3.0e ("3.0e"): 4.0 without fixed resolutions, field relationships,
// source files and projects and field labels.
class CVer30AmbrixProDB : public COldFormatReader {
public:
    static constexpr const char* kVersionText = "3.0e";
    CVer30AmbrixProDB() : COldFormatReader(3) {}
    const char* GetVersionString() const override { return kVersionText; }

protected:
    const char* ClassName() const override { return "CVer30AmbrixProDB"; }
};

// Version 2.0u ("2.0u"): 3.0e without change log, field defaults, versions
// and filter rows; each filter keeps its conditions in one "Restrict By"
// text, each user one notification filter and notification bits of their
// own meaning, and defect lists number their columns 200 to 209 where later
// formats use 54 to 63.
class CVer20AmbrixProDB : public COldFormatReader {
public:
    static constexpr const char* kVersionText = "2.0u";
    CVer20AmbrixProDB() : COldFormatReader(2) {}
    const char* GetVersionString() const override { return kVersionText; }

    // The 2.0u filter numbering 1 to 42 (not the one of the later formats).
    // An event field needs the new workflow: without it the result is false
    // and nothing is written; a number without a counterpart writes 1 and
    // gives false.
    bool ConvertFilterFieldId(int32_t oldField, int32_t& out) override;
    // The FILTER row, then its "Restrict By" text as the filter's rows; a
    // text that cannot be read whole is logged as a warning and the rows
    // read before the fault stay. Always true.
    bool ReadFilter(CFilter& filter) override;
    // The one notification filter serves assignment, addition and change;
    // the 2.0u notification bits become the later ones.
    bool ReadUserSettings(CConversionUserDisplaySettings& settings) override;
    // The defect list's columns 200 to 209 become 54 to 63 (so do those of
    // a defect list report, see COldFormatReader::ReadListReport).
    bool ReadListWindowSettings(int32_t userId, CConversionUserDisplaySettings& settings) override;

    // Appends the rows of one "Restrict By" text to the filter, joined by
    // AND; false when the text cannot be read whole (the rows before the
    // fault stay). An empty text gives no row.
    bool ParseRestrictBy(CFilter& filter, const char* text);
    // The later notification bits of a 2.0u MailFlags value.
    static uint32_t TranslateMailFlags(uint32_t oldFlags);

protected:
    const char* ClassName() const override { return "CVer20AmbrixProDB"; }
};

// A 2.0u defect list column in the numbering of the later formats: 200 to
// 209 become 54 to 63, any other stays.
int32_t LaterDefectColumnNumber(int32_t column);

// The reader of a version number (2 to 5); none for another.
std::unique_ptr<COldFormatReader> MakeOldFormatReader(int32_t version);
