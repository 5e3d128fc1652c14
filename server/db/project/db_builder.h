// Builders of new project databases: CNVDbBuilder holds the generic tables and
// the creation machinery (folders, table files, copies from a template
// project), CAXDbBuilder adds the defect-tracking tables and writes the
// defaults of a new project (pick lists, display names, administrator,
// options, field definitions and the default workflow). A builder serves one
// creation and touches only its own folder. One thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "server/db/cb_db_connection.h"
#include "server/db/cb_db_tbl_options.h"
#include "server/db/cb_db_tbl_ownership_lock.h"
#include "server/db/tables/config_tables.h"
#include "server/db/tables/custom_value_tables.h"
#include "server/db/tables/defect_tables.h"
#include "server/db/tables/email_tables.h"
#include "server/db/tables/filter_tables.h"
#include "server/db/tables/list_window_tables.h"
#include "server/db/tables/misc_tables.h"
#include "server/db/tables/report_tables.h"
#include "server/db/tables/rule_tables.h"
#include "server/db/tables/workflow_user_tables.h"

class CAXFieldDefinition;
class CAXFieldDefinitionList;
class CEventDefinition;
class CStateDefinition;
class CTransition;
class CUserDisplaySettings;

// Result codes of the creation operations.
inline constexpr uint8_t kCreateOk = 0;
inline constexpr uint8_t kCreateDefaultsFailed = 12;
inline constexpr uint8_t kCreateBadFolder = 27;
inline constexpr uint8_t kCreateFolderInUse = 28;
inline constexpr uint8_t kCreateOptionsFailed = 29;
inline constexpr uint8_t kCreateFailed = 255;

class CNVDbBuilder {
public:
    // Answers whether an open project database of the server uses the folder
    // path (ending with "/"); the server's project list installs it.
    using InUseQuery = std::function<bool(const char* folderPath)>;

    CNVDbBuilder(const CNVDbBuilder&) = delete;
    CNVDbBuilder& operator=(const CNVDbBuilder&) = delete;
    // Closes every table still open, then the engine context.
    virtual ~CNVDbBuilder();

    // Each returns one of the result codes above; failures are logged.
    virtual uint8_t CreateDatabaseWithDefaults(const char* folder, const char* loginName);
    virtual uint8_t CreateDatabaseForConversion(const char* folder);
    virtual uint8_t CreateDatabaseFromTemplate(const char* templateFolder, const char* folder);
    // Creates every listed table (last to first); false at the first failure (logged).
    virtual bool CreateAllTables();
    virtual bool InsertDefaultUsersIntoNewDatabase(const char* loginName) = 0;
    // Defines the table on the builder's connection; initialised is cleared
    // when that fails, existing set when its data or index file exists. True
    // only when those files exist.
    virtual bool InitAndCreateTable(CCbDbTblGeneric* table, bool& initialised, bool& existing);
    virtual void InsertDefaultFieldDisplayNames();
    virtual void InsertDefaultFieldItems();
    // 0 here: the generic builder has no field definitions.
    virtual uint8_t InsertDefaultFieldDefinitions();
    // Checks that the folder is free (nothing in a folder that holds a
    // database is touched: 28 then), makes the folders and defines every table.
    virtual uint8_t CreationInitialization(const char* folder);
    // Defines every table on the builder's connection: 0 when none of their
    // files exists, 28 (logged) when one does, another code when a table
    // cannot be defined.
    uint8_t DefineTablesOfFreeFolder(const char* folder);

    static void LogError(int32_t kind, const char* text, int32_t errorNumber);
    static void LogErrorWithDetail(int32_t kind, const char* text, const char* detail, int32_t errorNumber);
    // True when the folder exists and is readable, or was created (with its
    // parents); false (logged with the reason) otherwise.
    static bool CreateDatabaseDirectory(const char* path);
    // Creates the table's files and leaves it open; false (logged) on failure.
    bool CreateTableLogged(CCbDbTblGeneric* table);
    // Copies the data, index and (when it has one) memo file; false (logged)
    // unless every copy succeeded.
    bool CopyTableFiles(CCbDbTblGeneric* table, const char* templateFolder, const char* newFolder);
    // Closes every listed table that is open; OWNERLCK stays open.
    void CloseAllTables();
    // A new row of the pick list; the outcome is not looked at.
    void InsertFieldItem(CCbDbTblFieldItem& table, int32_t order, const char* text);

    void SetInUseQuery(InUseQuery query) { m_inUseQuery = std::move(query); }
    const std::vector<CCbDbTblGeneric*>& GetTableList() const { return m_tables; }
    const std::vector<CCbDbTblGeneric*>& GetCopyList() const { return m_copied; }
    const std::vector<CCbDbTblGeneric*>& GetFreshList() const { return m_fresh; }

protected:
    CNVDbBuilder();
    // Appends the table to the table list and to the copy or the fresh list.
    void AddTable(CCbDbTblGeneric* table, bool copiedFromTemplate);
    // Opens a table with the connection's mode unless it is open; true when open.
    static bool EnsureOpen(CCbDbTblGeneric& table);
    // The folder argument of the creation, as given.
    const std::string& Folder() const { return m_folderArgument; }

    // The connection comes first so that every table closes before it goes.
    CCbDbConnection m_connection;
    CCbDbTblOwnershipLock m_ownerLock;
    CCbDbTblCustomFieldItem m_fldCustm;
    CCbDbTblDetailReport m_rpDetl;
    CCbDbTblDistributionReport m_rpDist;
    CCbDbTblEmailTemplate m_emailTmp;
    CCbDbTblFieldComponent m_fldComp;
    CCbDbTblFieldDefectType m_fldType;
    CCbDbTblFieldDisposition m_fldDispo;
    CCbDbTblFieldName m_dispName;
    CCbDbTblFieldPriority m_fldPrior;
    CCbDbTblFieldProduct m_fldProd;
    CCbDbTblFieldRelationship m_fieldRel;
    CCbDbTblFieldReproduced m_fldRepro;
    CCbDbTblFieldResolution m_fldResol;
    CCbDbTblFieldSeverity m_fldSever;
    CCbDbTblFieldVersion m_fldVersn;
    CCbDbTblFilter m_filter;
    CCbDbTblFilterDisplayLine m_filtDisp;
    CCbDbTblListReport m_rpList;
    CCbDbTblListWinAttribute m_winInfo;
    CCbDbTblListWinColAttribute m_colInfo;
    CCbDbTblReportIdTbl m_rpIds;
    CCbDbTblTrendReport m_rpTrend;
    CCbDbTblReportChart m_rpChrt;
    CCbDbTblReportFormat m_rpFrmt;
    CCbDbTblCustomFieldValue m_custmVal;
    CCbDbTblFileAttachment m_attachmt;

private:
    std::vector<CCbDbTblGeneric*> m_tables;
    std::vector<CCbDbTblGeneric*> m_copied;
    std::vector<CCbDbTblGeneric*> m_fresh;
    size_t m_ownTableCount = 0;
    InUseQuery m_inUseQuery;
    std::string m_folderArgument;
};

class CAXDbBuilder : public CNVDbBuilder {
public:
    // The version text of the OWNERLCK row.
    static constexpr const char* kVersion = "6.0";
    // Part number of the hours field of an event.
    static constexpr int32_t kHoursField = 4;

    CAXDbBuilder();
    ~CAXDbBuilder() override;

    uint8_t CreateDatabaseWithDefaults(const char* folder, const char* loginName) override;
    uint8_t CreateDatabaseFromTemplate(const char* templateFolder, const char* folder) override;
    bool CreateAllTables() override;
    bool InsertDefaultUsersIntoNewDatabase(const char* loginName) override;
    void InsertDefaultFieldDisplayNames() override;
    void InsertDefaultFieldItems() override;
    uint8_t InsertDefaultFieldDefinitions() override;
    uint8_t CreationInitialization(const char* folder) override;

    // The list-window layout of one record kind for one user (WININFO, then COLINFO).
    void WriteDefaultListWindow(CUserDisplaySettings& settings, int32_t userId, int32_t kind);

    // The default field definitions and then the default workflow, each in
    // its tables opened for it and closed again (0, or the first failing
    // result code).
    uint8_t InsertDefaultFieldsAndWorkflow(bool releaseToTesting, bool customerTesting, bool customerVerification);
    // The default workflow (0, or 12 when a row could not be written). The
    // customer-testing stage needs the customer-verification one.
    uint8_t InsertDefaultWorkflow(bool releaseToTesting, bool customerTesting, bool customerVerification);
    bool WriteStateRecord(CStateDefinition* state);
    bool WriteEventRecord(CEventDefinition* event, CAXFieldDefinitionList& fields);
    bool WriteEventFieldDefinitions(CAXFieldDefinitionList* fields);
    bool WriteCustomFieldValueItems(CAXFieldDefinition* definition, int32_t definitionId);
    bool WriteTransitionRecord(CTransition* transition);
    // The folder of the server program + "workflowicons/" + the file name.
    const char* GetWorkflowIconPath(const char* fileName, CAXString& out) const;
    // The folder the icon folder lies in (ends with "/"); the program's own folder by default.
    void SetProgramFolder(const char* folder) { m_programFolder = folder ? folder : ""; }

    // Record ids of the default "Estimate" and "Fix" events of the last workflow written (-1 before).
    int32_t GetEstimateEventId() const { return m_estimateEventId; }
    int32_t GetFixEventId() const { return m_fixEventId; }

protected:
    // Whether the default workflow's two "Resolution" event fields get the
    // standard resolution values; a converted project brings its own.
    bool m_fillResolutionItems = true;

    CCbDbTblDefect m_defects;
    CCbDbTblDefectLog m_defLog;
    CCbDbTblReportedBy m_reportBy;
    CCbDbTblSCCFile m_sccFile;
    CCbDbTblTask m_task;
    CCbDbTblAmbrixDbOptions m_options;
    CCbDbTblSCCIProjects m_sccProj;
    CCbDbTblSystemConfiguration m_sysConf;
    CCbDbTblUser m_users;
    CCbDbTblUserGroup m_userGrp;
    CCbDbTblUserSettings m_userSet;
    CCbDbTblNotifyRules m_ntfyRule;
    CCbDbTblAutoAssignRules m_aasgnRule;
    CCbDbTblRuleActions m_ruleActn;
    CCbDbTblFieldDefinitions m_fldDfntn;
    CbDbTblStateDefinitions m_states;
    CbDbTblEventDefinitions m_events;
    CbDbTblTransitions m_transition;
    CCbDbTblDefectEvent m_defectEvts;
    CbDbTblCustomDefectEventFields m_cstDevtVal;

private:
    std::string m_programFolder;
    int32_t m_estimateEventId = -1;
    int32_t m_fixEventId = -1;
};

// The folder of the running program, ending with "/"; empty when unknown.
std::string GetProgramFolder();
