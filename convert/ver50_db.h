// The reader of version 5.0 project databases: one object of each table
// class of the format, handed to the driver, and the read operations that
// turn each old row (with everything that hangs on a defect) into a record
// of the current format. One thread at a time.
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

class CVer50AmbrixProDB : public CVerIndependentAmbrixProDB {
public:
    static constexpr const char* kVersionText = "5.0";

    CVer50AmbrixProDB();
    ~CVer50AmbrixProDB() override;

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
    bool ReadFieldRelationships(CRelationalFieldRecordList& list) override;
    bool ReadSCCIProjectPaths(SCCIProjectPathRecordList& list) override;
    bool ConvertReportSorting(CReportSorting& sorting) override;
    bool ReadListWindowSettings(int32_t userId, CConversionUserDisplaySettings& settings) override;
    bool SetNewProjectOptions(CVerIndependentAmbrixProDB& reader, CAXDbOptions& options,
                              CCbDbTblAmbrixDbOptions& oldOptions) override;
    void GetAttachmentFileName(CAXString& name) override;
    bool ReadAutoAssignRules(CDefectActionRules& rules, CCbDbTblAmbrixDbOptions& oldOptions) override;
    bool ConvertFieldDisplayNames(CFieldDisplayNameList& names) override;
    const char* GetVersionString() const override { return kVersionText; }

    // One restriction text of a filter row as a restriction of the filter's
    // kind (the filter makes it); none when the text is cut short or names a
    // kind the filter cannot make.
    CFieldRestriction* ParseRestriction(CFilter& filter, const char* text);

    // The tables (owned here, handed to the driver).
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

private:
    bool ReadEvents(CDefect& defect, CCbDb5TblDefectEvent& table);
    bool ReadCustomValues(CDefect& defect);
    bool ReadReportedBy(CDefect& defect);
    bool ReadAttachments(CReportedByRecord& record);
    bool ReadChangeLog(CDefect& defect);
    bool ReadSourceFiles(CDefect& defect);
    // The old columns every report table shares.
    void ReadReportCommon(CCbDb5TblReport& table, CReport& report);

    // The new database's workflow as defects compute their state from it.
    std::unique_ptr<CDefectWorkflow> m_stateWorkflow;
};
