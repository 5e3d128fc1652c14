// The reader of an old project database and the conversion driver.
//
// CVerIndependentAmbrixProDB is the abstract reader: each old format derives
// one reader that creates its table objects, hands them to this class in the
// constructor and implements the virtual read operations (one row at the
// cursor of a table, or a whole table) in the slot order below. The same
// class is the version-independent driver: ConvertDatabase runs every
// conversion step against the opened old database and a new, empty database
// of the current format, in a fixed order, in two groups; a failure in the
// first group (settings, pop-up lists, custom fields, defaults, groups, test
// configurations, users) stops the conversion before any defect is written.
// Old record ids stay the same; pop-up values that are renumbered are
// remapped through the item maps.
//
// Life: construct (the derived reader) -> Initialize (connection on the old
// folder without a log, the exclusive lock with the reader's version text,
// table definitions) -> OpenDatabaseTables -> ConvertDatabase and
// CopyAllAttachmentsToNewFolder -> CloseDatabaseTables ->
// UnitializeDatabaseTables -> destroy. The old database is read, never
// written. Everything the conversion says goes to the running conversion
// host (conversion_log.h) with the old folder as the database. One thread at
// a time.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "convert/conversion_log.h"
#include "convert/old_records.h"
#include "convert/old_tables_v5.h"
#include "foundation/values/ax_string.h"
#include "model/defect_workflow.h"
#include "model/field_definition.h"
#include "server/db/cb_db_connection.h"
#include "server/db/cb_db_tbl_options.h"
#include "server/db/cb_db_tbl_ownership_lock.h"

class CAXDbOptions;
class CAmbrixDatabase;
class CConversionAmbrixDatabase;
class CConversionHost;
class CDefect;
class CDetailReport;
class CDirectoryServerDB;
class CDistribReport;
class CEmailTemplate;
class CFieldDisplayName;
class CFieldDisplayNameList;
class CFieldItemName;
class CFilter;
class CGraphingReport;
class CListReport;
class CNotifyRulesManager;
class CAutoAssignRule;
class CAutoAssignRulesManager;
class CNVUserList;
class CRelationalFieldRecord;
class CRelationalFieldRecordList;
class CReportSorting;
class CSystem;
class CTask;
class CTrendReport;
class CUser;
class CUserGroup;
class SCCIProjectPathRecord;
class SCCIProjectPathRecordList;

// The default states of the new workflow by their position in its state list.
enum DefaultStatePosition : int32_t {
    kDefStateOpen,
    kDefStateOpenVerifyFailed,
    kDefStateOpenReopened,
    kDefStateFixed,
    kDefStateNeedsCustomerVerification,
    kDefStateReleasedToTesting,
    kDefStateReleasedToCustomerTesting,
    kDefStateClosed,
    kDefStateClosedFixed,
    kDefStateClosedVerified,
    kDefStateClosedCustomerVerified,
};
// The default events by their position in its event list.
enum DefaultEventPosition : int32_t {
    kDefEventAssign,
    kDefEventEstimate,
    kDefEventFix,
    kDefEventReleaseToTesting,
    kDefEventVerify,
    kDefEventReleaseToCustomerTesting,
    kDefEventCustomerVerify,
    kDefEventForceClose,
    kDefEventReopen,
    kDefEventReleaseNotes,
    kDefEventComment,
};
// The names of the default states and events, by position.
const char* DefaultStateName(int32_t position);
const char* DefaultEventName(int32_t position);

// Rewrites the old field codes of a mail template text ("ASSB", "CF01",
// "FIXV" ...) into their current form with "Z_" in front. Only a whole code
// is rewritten (one not joined to letters, digits or "_" on either side).
void RewriteOldFieldCodes(CAXString& text);

// One remapped pop-up value: its record id in the old and in the new database.
class CFieldItemMapItem {
public:
    virtual ~CFieldItemMapItem();
    int32_t m_oldId = -1;
    int32_t m_newId = -1;
};

class CVerIndependentAmbrixProDB {
public:
    // The old fixed-resolution field and the old resolution field.
    static constexpr int32_t kFieldFixedResolution = 7;
    static constexpr int32_t kFieldResolution = 42;

    CVerIndependentAmbrixProDB();
    CVerIndependentAmbrixProDB(const CVerIndependentAmbrixProDB&) = delete;
    CVerIndependentAmbrixProDB& operator=(const CVerIndependentAmbrixProDB&) = delete;
    // Deletes the item maps and the workflow and closes the connection.
    virtual ~CVerIndependentAmbrixProDB();

    // ---- the reader's operations (one row at its table's cursor unless said
    // otherwise); each returns whether it succeeded
    virtual bool ConvertFilterFieldId(int32_t oldField, int32_t& out);
    virtual bool ReadDefect(CDefect& defect, CVerIndependentAmbrixProDB& reader, CAmbrixDatabase& newDb) = 0;
    virtual bool ReadTask(CTask& task) = 0;
    virtual bool ReadUser(CUser& user) = 0;
    virtual bool ReadSystemConfiguration(CSystem& configuration) = 0;
    virtual bool ReadFilter(CFilter& filter) = 0;
    virtual bool ReadFilterDisplayLines(CFilter& filter);
    virtual bool ReadUserSettings(CConversionUserDisplaySettings& settings) = 0;
    virtual bool ReadEmailTemplate(CEmailTemplate& emailTemplate) = 0;
    virtual bool ReadUserGroup(CUserGroup& group) = 0;
    virtual bool ReadFieldItem(CCbDbConversionTblGeneric* table, CFieldItemName& item) = 0;
    virtual bool ReadCustomFieldDefinitions(CCustomFieldDefinitionEditObjList& list) = 0;
    virtual bool ReadDetailReport(CDetailReport& report) = 0;
    virtual bool ReadDistributionReport(CDistribReport& report) = 0;
    virtual bool ReadListReport(CListReport& report) = 0;
    virtual bool ReadTrendReport(CTrendReport& report) = 0;
    virtual bool ReadReportCharts(CGraphingReport& report);
    virtual bool ReadReportFormat(CListReport& report);
    virtual bool ReadFieldDefaults(CAXFieldDefaultList& defaults);
    virtual bool ReadFieldRelationship(CRelationalFieldRecord& relationship);
    virtual bool ReadSCCIProject(SCCIProjectPathRecord& path);
    virtual bool ReadFieldDisplayName(CFieldDisplayName& name);
    virtual bool ReadFieldRelationships(CRelationalFieldRecordList& list);
    virtual bool ReadSCCIProjectPaths(SCCIProjectPathRecordList& list);
    virtual bool ConvertReportSorting(CReportSorting& sorting);
    virtual bool ReadListWindowSettings(int32_t userId, CConversionUserDisplaySettings& settings) = 0;
    virtual bool SetNewProjectOptions(CVerIndependentAmbrixProDB& reader, CAXDbOptions& options,
                                      CCbDbTblAmbrixDbOptions& oldOptions) = 0;
    // The archive file name of the ATTACHMT row at the cursor; empty when none.
    virtual void GetAttachmentFileName(CAXString& name) = 0;
    virtual bool ReadAutoAssignRules(CDefectActionRules& rules, CCbDbTblAmbrixDbOptions& oldOptions) = 0;
    virtual bool ConvertFieldDisplayNames(CFieldDisplayNameList& names);
    virtual const char* GetVersionString() const = 0;

    // ---- life
    // The old folder is only read: its tables open read-only, their index files
    // untouched, each table's tags built from its declaration in scratch space.
    bool Initialize(const char* folder);
    // Where those tags are built (before Initialize); empty: the system's
    // temporary folder.
    void SetScratchFolder(const std::string& folder) { m_connection.SetScratchFolder(folder.c_str()); }
    bool OpenDatabaseTables();
    void CloseDatabaseTables();
    void UnitializeDatabaseTables();
    // The old options into the record; false (logged) when they cannot be read.
    bool GetAmbrixDbOptions(CAXDbOptions& options);

    // ---- the driver
    // Every conversion step into the new database; the directory database
    // may be absent (then every user is written into the project), the host
    // answers the user merge's questions. True when every step succeeded.
    // The directory is only read: the users merged into it wait for
    // SaveMergedDirectoryUsers, so that a run that stops before its end
    // (failed or killed) has written nothing into the directory.
    bool ConvertDatabase(CConversionAmbrixDatabase& newDb, CDirectoryServerDB* directory, CConversionHost* host);
    // The login names of the merged users that are new to the directory.
    std::vector<std::string> NewDirectoryUserLogins() const;
    // Writes the merged users into the directory (a progress text each);
    // true when there were none or every one was written, false (logged)
    // otherwise.
    bool SaveMergedDirectoryUsers(CDirectoryServerDB& directory);
    // Copies the attachment files of the old "Attach" folder into the new
    // database's "Attach" folder. Only plain file names are copied: a name
    // with a folder part or ".." is refused (logged) and nothing is read for
    // it, and a file that is not a regular file of that folder (a symbolic
    // link, for instance) is not copied.
    bool CopyAllAttachmentsToNewFolder(CAmbrixDatabase& newDb);
    // Whether an attachment copy, or the tags built for the old tables in the
    // scratch folder, found the disk full.
    bool RanOutOfRoom() const { return m_attachmentsOutOfRoom || m_connection.RanOutOfRoom(); }

    // ---- lookups shared by the readers and the steps
    // The record id of a default state or event of the new workflow; false
    // (out untouched) before the workflow is loaded or when it has no entry there.
    bool GetStateId(int32_t position, int32_t& out) const;
    bool GetEventId(int32_t position, int32_t& out) const;
    // The record id of a default event as the new database was created with
    // it (known from the project settings step on, before the workflow is
    // loaded); false before or when there is none.
    bool GetRecordedEventId(int32_t position, int32_t& out) const;

    // One old filter numbering: the numbers that stayed defect fields, those
    // written with a false result, and those that became a field of a
    // default event (the event's position, the field within the event).
    struct EventFieldNumber {
        int32_t event;
        int32_t part;
    };
    struct FilterNumbering {
        const std::map<int32_t, int32_t>& plain;
        const std::map<int32_t, int32_t>& writtenButFalse;
        const std::map<int32_t, EventFieldNumber>& eventFields;
    };
    // The current number of an old filter field by that numbering: true for
    // a defect field or a resolved event field; false with the number
    // written for the ones written but false, with nothing written when the
    // event is missing, and with 1 written for a number it lacks.
    bool MapFilterFieldId(const FilterNumbering& numbering, int32_t oldField, int32_t& out) const;
    // An old status code as a default state's record id; true for the known
    // codes whether or not the state was found, false for the others (91
    // writes 91).
    bool GetStateIdForOldStatus(int32_t oldStatus, int32_t& out) const;
    // The new id of an old pop-up value of field 7 or 42; 0 when unmapped.
    int32_t ConvertFieldItemId(int32_t field, int32_t oldItemId) const;
    // An old field number in the current numbering (event fields packed as
    // event id * 65536 + part); false with out untouched when it has none.
    bool ConvertFieldId(int32_t oldField, int32_t& out) const;
    // The assignment type of an old format's stored assignment type: for a
    // new defect (defect action 0) 1 becomes 2 and 2 becomes 6; for the other
    // actions 1, 2 and 3 become 1, 2 and 6; anything else becomes 0.
    static int32_t AssignTypeOfNewDefect(int32_t stored);
    static int32_t AssignTypeOfDefectAction(int32_t stored);
    // One conversion log line with the old folder as the database.
    void LogMessage(int32_t severity, const char* text, int32_t number = 0) const;

    int32_t GetVersion() const { return m_version; }
    bool IsInitialized() const { return m_initialized; }
    bool IsWorkflowLoaded() const { return m_workflowLoaded; }
    const char* GetFolder() const { return m_folder.GetCString(); }
    const CAXFieldDefinitionList& GetFieldDefinitions() const { return m_fieldDefinitions; }
    const CDefectWorkflowEditObj* GetWorkflow() const { return m_workflow.get(); }
    CCbDbTblAmbrixDbOptions& GetOldOptionsTable() { return m_optionsTable; }

    // The user merge's choice, carried between the databases of one run.
    int32_t m_mergeAction = 0;
    uint8_t m_mergeActionRemembered = 0;

    // ---- the steps (each returns whether it succeeded and logs its own failure)
    bool ConvertAllProjectSettings(CConversionAmbrixDatabase& newDb);
    bool ConvertAllFieldItems(CConversionAmbrixDatabase& newDb, int32_t listCode, CCbDbConversionTblGeneric* table,
                              const char* label);
    bool ConvertAllCustomFieldDefinitions(CConversionAmbrixDatabase& newDb);
    bool ConvertCustomFieldDefinitions(CAXFieldDefinitionList& target, const CCustomFieldDefinitionEditObjList& old);
    bool ConvertResolutionItems(CConversionAmbrixDatabase& newDb, CCbDbConversionTblGeneric* table,
                                const char* label, int32_t oldField, std::vector<CFieldItemMapItem>& map);
    bool ConvertAllFieldDefaults(CConversionAmbrixDatabase& newDb);
    bool ConvertFieldDefaultValues(CAXFieldDefinitionList* definitions, const CAXFieldDefaultList* defaults);
    bool ConvertAllUserGroups(CConversionAmbrixDatabase& newDb);
    void SetNewGroupSecurityItems(CUserGroup& group);
    bool ConvertAllSystemConfigurations(CConversionAmbrixDatabase& newDb);
    bool ConvertAllUsers(CConversionAmbrixDatabase& newDb, CDirectoryServerDB* directory, CConversionHost* host);
    bool FindMatchingUsers(CNVUserList& directoryUsers, const std::vector<CUser*>& mergeList, bool& conflict);
    bool ConvertAllEmailTemplates(CConversionAmbrixDatabase& newDb);
    bool ConvertEmailTemplate(CEmailTemplate& emailTemplate);
    bool ConvertAllDefects(CConversionAmbrixDatabase& newDb);
    // The defect numbers of one conversion: those the old table's live rows
    // hold, those given so far (each with the record that has it), the next
    // one after the highest of the table and, once that passed 2147483647,
    // the lowest that may be free; and the next record id no row has.
    struct ConvertedDefectNumbers {
        std::set<int32_t> old;
        std::map<int32_t, std::string> given;
        int64_t next = 1;
        int64_t lowest = 1;
        int64_t nextId = 1;
    };
    // Walks the old table for the numbers its live rows hold (those that read
    // as one) and its highest record id.
    void ReadOldDefectNumbers(ConvertedDefectNumbers& numbers);
    // A number no row holds and no converted defect took; false when every
    // number from 1 to 2147483647 is gone.
    bool TakeFreeDefectNumber(ConvertedDefectNumbers& numbers, int32_t& number);
    // A defect read from the row at the defects table's cursor, held to what
    // the new project can hold: a number below 1 or one an earlier defect
    // took becomes a free number, a pick-list value that names no converted
    // value becomes none; each with a warning naming the table, the record
    // and the field. False (logged) when no number is free.
    bool CheckConvertedDefect(CDefect& defect, ConvertedDefectNumbers& numbers);
    bool ConvertAllTasks(CConversionAmbrixDatabase& newDb);
    bool ConvertAllFilters(CConversionAmbrixDatabase& newDb);
    bool ConvertAllDetailReports(CConversionAmbrixDatabase& newDb);
    bool ConvertAllDistribReports(CConversionAmbrixDatabase& newDb);
    bool ConvertAllListReports(CConversionAmbrixDatabase& newDb);
    bool ConvertAllTrendReports(CConversionAmbrixDatabase& newDb);
    bool ConvertDistribReportAction(CDistribReport& report);
    bool ConvertListReport(CListReport& report);
    bool ConvertTrendReport(CTrendReport& report);
    bool ConvertAllUserSettings(CConversionAmbrixDatabase& newDb);
    bool ConvertUserDisplaySettings(CConversionUserDisplaySettings& settings);
    bool CreateInitialRules(int32_t userId, const CConversionUserDisplaySettings& settings,
                            CNotifyRulesManager& manager);
    bool ConvertAllAutoAssignments(CConversionAmbrixDatabase& newDb);
    bool BuildAutoAssignRuleLists(CDefectActionRules& rules, CAutoAssignRulesManager& manager, bool& workflowChanged);
    CAutoAssignRule* ConvertAutoAssignRule(const CAssignRule* rule);
    bool ConvertAllFieldRelationships(CConversionAmbrixDatabase& newDb);
    bool ConvertFieldRelationshipRecord(CRelationalFieldRecord* relationship);
    bool ConvertAllSCCIProjects(CConversionAmbrixDatabase& newDb);
    bool ConvertAllFieldLabels(CConversionAmbrixDatabase& newDb);

    // The tables every format has, in the order they are opened, and the
    // optional ones the reader's format has.
    std::vector<CCbDbConversionTblGeneric*> MandatoryTables() const;
    std::vector<CCbDbConversionTblGeneric*> OptionalTables() const;

protected:
    // The row loop of the table steps: per row the progress text, deleted
    // rows and rows whose record id cannot be read skipped (the latter with a
    // warning), convert called for the others; false when the table is
    // missing (logged) or a row failed.
    template <class ConvertRow>
    bool WalkRows(CCbDbConversionTblGeneric* table, const char* progressFormat, const char* nullTableText,
                  const char* stepName, ConvertRow convert);
    // The new database's workflow and field definitions, read into the driver.
    bool LoadNewWorkflow(CAmbrixDatabase& newDb);

    CCbDbConnection m_connection;
    CAXString m_folder;
    // The users ConvertAllUsers merged into the directory, not yet written.
    std::unique_ptr<CNVUserList> m_mergedDirectoryUsers;
    // Set while ReadDefect is to read the defect's own row alone, without
    // what hangs on its record id (events, reported-by records, custom
    // values, change log, source files).
    bool m_readDefectRowOnly = false;
    // The ids of the pop-up values converted, by list code.
    std::map<int32_t, std::set<int32_t>> m_convertedItems;
    bool m_attachmentsOutOfRoom = false;
    CCbDbTblOwnershipLock m_ownerLock;
    CCbDbTblAmbrixDbOptions m_optionsTable;

    // The reader's tables (owned by the reader); the optional ones stay null
    // in the formats that lack them.
    CCbDbConversionTblGeneric* m_emailTmp = nullptr;
    CCbDbConversionTblGeneric* m_defects = nullptr;
    CCbDb5TblDefectEvent* m_assign = nullptr;
    CCbDb5TblDefectEvent* m_reopen = nullptr;
    CCbDb5TblDefectEvent* m_comment = nullptr;
    CCbDb5TblDefectEvent* m_release = nullptr;
    CCbDb5TblDefectEvent* m_relTest = nullptr;
    CCbDb5TblDefectEvent* m_estFix = nullptr;
    CCbDb5TblDefectEvent* m_fixed = nullptr;
    CCbDb5TblDefectEvent* m_verify = nullptr;
    CCbDb5TblDefectEvent* m_closed = nullptr;
    CCbDbConversionTblGeneric* m_reportBy = nullptr;
    CCbDbConversionTblGeneric* m_custmVal = nullptr;
    CCbDbConversionTblGeneric* m_custmDef = nullptr;
    CCbDbConversionTblGeneric* m_fldCustm = nullptr;
    CCbDbConversionTblGeneric* m_fldType = nullptr;
    CCbDbConversionTblGeneric* m_fldResol = nullptr;
    CCbDbConversionTblGeneric* m_fldPrior = nullptr;
    CCbDbConversionTblGeneric* m_fldSever = nullptr;
    CCbDbConversionTblGeneric* m_fldProd = nullptr;
    CCbDbConversionTblGeneric* m_fldDispo = nullptr;
    CCbDbConversionTblGeneric* m_fldRepro = nullptr;
    CCbDbConversionTblGeneric* m_fldComp = nullptr;
    CCbDbConversionTblGeneric* m_attachmt = nullptr;
    CCbDbConversionTblGeneric* m_filter = nullptr;
    CCbDbConversionTblGeneric* m_winInfo = nullptr;
    CCbDbConversionTblGeneric* m_colInfo = nullptr;
    CCbDbConversionTblGeneric* m_rpIds = nullptr;
    CCbDbConversionTblGeneric* m_rpDetl = nullptr;
    CCbDbConversionTblGeneric* m_rpDist = nullptr;
    CCbDbConversionTblGeneric* m_rpList = nullptr;
    CCbDbConversionTblGeneric* m_rpTrend = nullptr;
    CCbDbConversionTblGeneric* m_sysConf = nullptr;
    CCbDbConversionTblGeneric* m_task = nullptr;
    CCbDbConversionTblGeneric* m_users = nullptr;
    CCbDbConversionTblGeneric* m_userSet = nullptr;
    CCbDbConversionTblGeneric* m_userGrp = nullptr;
    CCbDbConversionTblGeneric* m_fldVersn = nullptr;
    CCbDbConversionTblGeneric* m_fldFxRes = nullptr;
    CCbDbConversionTblGeneric* m_defLog = nullptr;
    CCbDbConversionTblGeneric* m_defltFld = nullptr;
    CCbDbConversionTblGeneric* m_filtDisp = nullptr;
    CCbDbConversionTblGeneric* m_fieldRel = nullptr;
    CCbDbConversionTblGeneric* m_sccFile = nullptr;
    CCbDbConversionTblGeneric* m_sccProj = nullptr;
    CCbDbConversionTblGeneric* m_dispName = nullptr;
    CCbDbConversionTblGeneric* m_rpChrt = nullptr;
    CCbDbConversionTblGeneric* m_rpFrmt = nullptr;
    CCbDbConversionTblGeneric* m_autoAsgn = nullptr;

    CAXFieldDefinitionList m_fieldDefinitions;
    std::vector<CFieldItemMapItem> m_fixedResolutionMap;
    std::vector<CFieldItemMapItem> m_resolutionMap;
    bool m_initialized = false;
    int32_t m_version = 0;
    bool m_workflowLoaded = false;
    std::unique_ptr<CDefectWorkflowEditObj> m_workflow;
    std::vector<int32_t> m_recordedEventIds;
};

// ---------------------------------------------------------------- the row loop

template <class ConvertRow>
bool CVerIndependentAmbrixProDB::WalkRows(CCbDbConversionTblGeneric* table, const char* progressFormat,
                                          const char* nullTableText, const char* stepName, ConvertRow convert) {
    if (table == nullptr || table->GetDataHandle() == nullptr) {
        LogMessage(2, nullTableText);
        return false;
    }
    try {
        DATA4* data = table->GetDataHandle();
        const long count = static_cast<long>(d4recCount(data));
        bool ok = true;
        long row = 0;
        d4tagSelect(data, nullptr);
        for (int rc = d4top(data); rc == 0 && !d4eof(data);
             rc = d4skip(data, 1)) {
            ++row;
            CAXString progress;
            progress.Format(100, progressFormat, row, count);
            SetConversionProgressText(progress.GetCString());
            if (d4deleted(data) || table->SkipsUnreadableRecord()) continue;
            if (!convert()) ok = false;
        }
        return ok;
    } catch (...) {
        CatchAllLog(2, stepName);
        return false;
    }
}
