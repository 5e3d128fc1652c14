// One project database as the server holds it: CNorvaneDatabase owns the
// engine connection and one object per table in a fixed order, and offers
// initialising, opening, packing, closing and the transaction wrapper of
// every save; CAmbrixDatabase adds the defect-tracking tables and the reads,
// saves and deletes of every record kind. Saves run in one engine
// transaction each and leave nothing behind when a write fails; deletes and
// single-field updates run in one of their own (ChangeDurably), so that every
// write is whole and on the disk when it reports success. Every failure is
// logged with the database folder. One thread at a time (the project cache
// serialises use).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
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

// The failure text of a read or save on a database that was never opened.
inline constexpr const char* kDatabaseNotInitialised = "CAmbrixDatabase is not initialized.";

class CAXDbOptions;
class SCCIProjectPathRecordList;
class CAutoAssignRule;
class CAutoAssignRulesManager;
class CRelationalFieldRecordList;
class CReport;
class CReportList;
class CDefect;
class CMergeList;
class CRenumberList;
class CDefectList;
class CNVEvent;
class CCustomValueList;
class CReportedByRecord;
class CFileAttachmentList;
class CFieldDisplayNameLookupList;
class CAXFieldDefinition;
class CAXFieldDefinitionList;
class CEmailTemplateBaseList;
class CFieldDisplayNameList;
class CFieldDisplayNameLookupList;
class CFieldItemName;
class CFieldItemNameList;
class CFilter;
class CFilterList;
class CItemToTrackList;
class CListWindowAttribute;
class CNotifyRulesManager;
class CRelationalFieldRecord;
class CSystem;
class CSystemList;
class CTask;
class CTaskList;
class CUser;
class CUserDisplaySettings;
class CUserGroup;
class CUserGroupList;
class CUserList;
class CWorkflow;
class CWorkflowEditObj;
class CFilterRule;
class CItemWithDBRecordIdList;

// The texts of a defect (its own, its reported-by records', its events', its
// custom values' and its source-file links') and of one event, brought to the
// form the project's tables give back (TrimAsStored). Savers apply them
// before they check a record and before the cache keeps it.
void TrimDefectTextsAsStored(CDefect& defect);
void TrimEventTextsAsStored(CNVEvent& event);

// (record id, login name) of the global users of a project.
using UserLoginList = std::vector<std::pair<int32_t, CAXString>>;

class CNorvaneDatabase {
public:
    // The table-format version this server expects.
    static constexpr const char* kExpectedVersion = "6.0";
    // The highest field number of the standard fields.
    static constexpr int32_t kFixedFieldLimit = 300;

    CNorvaneDatabase();
    CNorvaneDatabase(const CNorvaneDatabase&) = delete;
    CNorvaneDatabase& operator=(const CNorvaneDatabase&) = delete;
    virtual ~CNorvaneDatabase();

    virtual bool DeleteFilterRecord(int32_t filterId);
    // Connection, exclusive lock (lockStatus: 2 held elsewhere, 4 another
    // version, 6 a folder that a conversion left unfinished) and table
    // definitions; the flush flag is stored first. False (logged) on failure.
    virtual bool Initialize(const char* folder, int32_t* lockStatus, bool flushAfterWrite);
    virtual bool SaveFieldItemList(CFieldItemNameList* items, CRelationalFieldRecord* relationship) = 0;
    virtual bool SaveFieldItemNameRecord(CFieldItemName* item, int32_t listKind) = 0;
    virtual bool SaveFieldDisplayNameRecord(CFieldDisplayNameLookupList* labels,
                                            CFieldDisplayNameList* names) = 0;
    virtual bool DeleteEmailTemplate(int32_t templateId);
    virtual CbDbTblCustomFieldValueBase* GetCustomDefectEventFieldsTable(int32_t recordKind);
    virtual bool SetCustomFieldsOnMainWindow(int32_t count) = 0;
    virtual int32_t GetFixedLimit() const { return kFixedFieldLimit; }

    // Packs every table; false at the first failure (logged as a warning).
    bool CompactDatabaseTables();
    // Opens every table, last to first; the first failure ends the walk
    // (tables opened stay open). repair is set when a table is damaged in a
    // way the transaction log can mend.
    bool OpenDatabaseTables(bool* repair);
    // Flushes and closes every table, then releases the exclusive lock. False
    // when a table could not be written, each such table logged with the cause
    // ("the disk is full" when it is); its committed changes stay in the
    // transaction log, which the next open repairs it from.
    bool CloseDatabaseTables();
    // Forgets every table definition and closes the connection; Initialize may
    // run again. False when the connection could not write its files (logged).
    bool UnitializeDatabaseTables();
    // Whether a write of the database found the disk full since Initialize.
    bool RanOutOfRoom() const { return m_connection.RanOutOfRoom(); }
    // Commits (a failed commit logged with its reason, nothing of it kept); flushes as the flag says.
    // Inside a joined transaction it is a step of that one, which flushes at its end.
    bool CommitTransactionWithFileFlushing();
    // change() as one joined transaction (CCbDbConnection::BeginJoinedTransaction):
    // every save it makes is a step, and all of it is committed or none.
    // True when change() answered true and the commit is durable (tables
    // flushed as the flag says); false otherwise (logged), nothing stored.
    bool SaveJoined(const std::function<bool()>& change);
    // A change that is no save of its own (a delete, a single column set):
    // outside a save it runs in a transaction of its own, so that it is whole
    // and on the disk when this returns true; inside a running save it is part
    // of that save. change returns false to undo it. False on failure (a
    // transaction that cannot start is logged after prefix).
    bool ChangeDurably(const char* prefix, const std::function<bool()>& change);
    bool OpenDbTableWithLogging(CCbDbTblGeneric* table, bool* repair);
    bool PackDbTableWithLogging(CCbDbTblGeneric* table);
    void LogDatabaseMessage(int32_t kind, const char* text, int32_t errorNumber) const;
    // prefix + reason as one error (the reason may be null).
    void LogDatabaseError(int32_t kind, const char* prefix, const char* reason, int32_t errorNumber) const;
    // Gives the list room for the table's rows before a whole-table read. liveRows:
    // the rows not marked deleted when the caller has counted them (the table is
    // then not walked to count them); -1 when not.
    void PresizeRecordList(CCbDbTblGeneric* table, LArray* list, int32_t minimum, int32_t growthPercent,
                           int64_t liveRows = -1);

    // A database written by the conversion of an old one keeps the old
    // record ids: every table inserts a record under an id it does not hold
    // yet (CCbDbTblGeneric::SetInsertsMissingIds). Off by default.
    virtual void SetKeepsOldRecordIds(bool on);
    bool KeepsOldRecordIds() const { return m_keepsOldRecordIds; }

    bool IsInitialized() const { return m_initialized; }
    bool GetFlushAfterWrite() const { return m_flushAfterWrite; }
    const char* GetFolder() const { return m_folder.GetCString(); }
    CCbDbConnection& GetConnection() { return m_connection; }
    const std::vector<CCbDbTblGeneric*>& GetTableList() const { return m_tables; }

protected:
    void AddTable(CCbDbTblGeneric* table) { m_tables.push_back(table); }
    // The save pattern's opening: the initialised check and the transaction,
    // each failure logged as prefix + reason. True when the transaction runs.
    bool BeginSave(const char* prefix, const char* notInitialised);
    // Logs prefix + reason, rolls back; false.
    bool FailSave(const char* prefix, const char* reason);
    // prefix + the table's error text, rolled back; false.
    bool FailSave(const char* prefix, const CCbDbTblGeneric& table);
    static const char* ErrorOf(const CCbDbTblGeneric& table);
    // "Unable to commit the changes to the database because ..." logged with the engine's reason.
    void LogFailedCommit();
    void FlushTables();

    bool m_initialized = false;
    bool m_flushAfterWrite = true;
    bool m_keepsOldRecordIds = false;
    // Initialize refuses a folder that a conversion left unfinished
    // (UnfinishedConversionMark, lock status kLockStatusConversionUnfinished)
    // unless this is set: by the conversion, which opens the database it is
    // still writing.
    bool m_opensUnfinishedConversion = false;
    CCbDbConnection m_connection;
    CAXString m_folder;
    CCbDbTblOwnershipLock m_ownerLock;

    CCbDbTblFieldDefinitions m_fldDfntn;
    CCbDbTblCustomFieldItem m_fldCustm;
    CCbDbTblCustomFieldValue m_custmVal;
    CCbDbTblDetailReport m_rpDetl;
    CCbDbTblDistributionReport m_rpDist;
    CCbDbTblEmailTemplate m_emailTmp;
    CCbDbTblFieldComponent m_fldComp;
    CCbDbTblFieldDisposition m_fldDispo;
    CCbDbTblFieldName m_dispName;
    CCbDbTblFieldPriority m_fldPrior;
    CCbDbTblFieldProduct m_fldProd;
    CCbDbTblFieldRelationship m_fieldRel;
    CCbDbTblFieldReproduced m_fldRepro;
    CCbDbTblFieldResolution m_fldResol;
    CCbDbTblFieldSeverity m_fldSever;
    CCbDbTblFieldVersion m_fldVersn;
    CCbDbTblFileAttachment m_attachmt;
    CCbDbTblFilter m_filter;
    CCbDbTblFilterDisplayLine m_filtDisp;
    CCbDbTblListReport m_rpList;
    CCbDbTblListWinAttribute m_winInfo;
    CCbDbTblListWinColAttribute m_colInfo;
    CCbDbTblReportIdTbl m_rpIds;
    CCbDbTblTrendReport m_rpTrend;
    CCbDbTblReportChart m_rpChrt;
    CCbDbTblReportFormat m_rpFrmt;
    CCbDbTblFieldDefectType m_fldType;

private:
    std::vector<CCbDbTblGeneric*> m_tables;
};

class CAmbrixDatabase : public CNorvaneDatabase {
public:
    CAmbrixDatabase();
    ~CAmbrixDatabase() override;

    bool Initialize(const char* folder, int32_t* lockStatus, bool flushAfterWrite) override;
    // Also keeps the defects' own creation and modification stamps and
    // numbers, and writes history entries that carry an old record id.
    void SetKeepsOldRecordIds(bool on) override;
    CbDbTblCustomFieldValueBase* GetCustomDefectEventFieldsTable(int32_t recordKind) override;
    bool SetCustomFieldsOnMainWindow(int32_t count) override;

    // --- users, groups, test configurations, tasks, options, settings
    bool ReadAllUsersIntoUserList(CUserList* users, UserLoginList* globalUsers);
    // The id saved (-1 on failure); the user leaves with its ids and, for a
    // person of the project's own, no password-change time, as a read finds it.
    int32_t SaveUserRecord(CUser* user, bool writeListLayouts);
    bool SaveUserSettingRecord(CUserDisplaySettings* settings);
    bool SetUserLastLogoutDate(int32_t userId, const CNVBaseDateTime& when);
    // Several users' last log-outs in one transaction; a user the table does
    // not hold is logged and passed over. False (logged, nothing written)
    // when a seek or a write fails.
    bool SetUserLastLogoutDates(const std::vector<std::pair<int32_t, CNVDateTime>>& dates);
    bool DeleteUserRecord(int32_t userId);
    bool ReadAllUserGroupsIntoUserGroupList(CUserGroupList* groups);
    int32_t SaveUserGroupRecord(CUserGroup* group);
    bool DeleteUserGroupRecord(int32_t groupId);
    bool ReadAllSystemsIntoSystemList(CSystemList* configurations);
    int32_t SaveTestConfigRecord(CSystem* configuration);
    bool DeleteTestConfigRecord(int32_t configurationId);
    bool ReadAllTasksIntoTaskList(CTaskList* tasks);
    // The id saved (-1 on failure); the task leaves as a read finds it.
    int32_t SaveTaskRecord(CTask* task);
    bool DeleteTaskRecord(int32_t taskId);
    bool ReadAXDbOptions(CAXDbOptions& options);
    bool SaveAXDbOptions(const CAXDbOptions& options);
    // The option "Next sequence number", on the disk when this returns true.
    bool SaveNextSequenceNumber(int32_t next);
    // The token of the last save whose change stamps the database holds
    // (0: none). The set runs inside the caller's save, so that the token
    // and the record are stored together or not at all.
    int32_t ReadChangeStampToken() { return m_options.GetChangeStampToken(); }
    bool SaveChangeStampToken(int32_t token);
    bool SaveListWindowAttributeRecord(int32_t userId, int32_t listKind, const CListWindowAttribute* layout);
    bool ReadSCCIProjectPathsIntoList(SCCIProjectPathRecordList* paths);
    // The user's source-control settings, the project paths (when given) and
    // the source-control options 73, 58, 89 and 90 (when given), in one transaction.
    bool SaveSCCIConfigurationInfo(SCCIProjectPathRecordList* paths, const CAXDbOptions* sourceControl,
                                   CUserDisplaySettings* settings);

    // --- filters, rules and e-mail templates
    int32_t SaveFilterRecord(CFilter* filter);
    bool ReadAllFiltersIntoFilterList(CFilterList* filters);
    bool DeleteFilterRecord(int32_t filterId) override;
    bool ReadNotifyRulesManagerFor(CNotifyRulesManager& manager, int32_t ownerId);
    bool ReadRuleActionsFor(CFilterRule* rule, int32_t ownerTableCode, int32_t ruleId);
    // Writes the manager's rules inside the caller's transaction.
    bool SaveNotifyRulesManager(CNotifyRulesManager& manager);
    bool SaveSystemNotifyRulesManager(CNotifyRulesManager& manager);
    bool ReadAutoAssignRules(CAutoAssignRulesManager& manager);
    // Writes every rule of the manager and commits whatever was written.
    bool SaveSystemAutoAssignRulesManager(CAutoAssignRulesManager& manager);
    // A report of any kind with its charts or column formats; its record id, or -1.
    int32_t SaveReportRecord(CReport* report);
    bool ReadAllDetailReportsIntoReportList(CReportList* reports);
    bool ReadAllDistribReportsIntoReportList(CReportList* reports);
    bool ReadAllListReportsIntoReportList(CReportList* reports);
    bool ReadAllTrendReportsIntoReportList(CReportList* reports);
    bool DeleteReportRecord(int32_t reportId);
    // The table of a report type (1 detail, 2 distribution, 3 list, 4 trend); none for another.
    CCbDbTblReport* GetReportTable(int32_t reportType);
    bool SaveFieldRelationshipList(CRelationalFieldRecordList* relationships);
    bool ReadFieldRelationshipsIntoList(CRelationalFieldRecordList* relationships);
    bool SaveEmailTemplates(CEmailTemplateBaseList* templates, CAdvDynamicArray* deletedIds);
    bool ReadEmailTemplates(CEmailTemplateBaseList* templates);
    bool DeleteEmailTemplate(int32_t templateId) override;

    // --- defects
    // The defect with all its children in one transaction; its record id, or -1.
    // With queued given, a save that can (no archive file to remove, no number
    // of its own to carry on) only queues its commit (*queued: the ticket, to
    // WaitForCommit outside the writers' turn before anyone is told); otherwise
    // it commits durably here and *queued is 0. The tables are not flushed
    // after a queued commit: its log unit is what makes it durable.
    int32_t SaveDefectRecord(CDefect* defect, bool assignNumber, long long* queued = nullptr);
    bool ReadAllDefectsIntoDefectList(CDefectList* defects, const CWorkflow* workflow);
    bool DeleteDefectRecord(int32_t defectId);
    // History rows of the defect up to the date (every row without one).
    bool DeleteDefectHistoryRecordByDefectID(int32_t defectId, const CNVBaseDateTime* upTo);
    bool DeleteAllDefectHistory(const CNVBaseDateTime* upTo);
    // One more than the highest archive file number of ATTACHMT (1 when none).
    int32_t GetNextArchiveFileNumber();
    uint32_t GetNextDefectNumber() const { return m_defects.GetNextDefectNumber(); }
    // Raises the next defect number to number; a lower number changes nothing.
    void RaiseNextDefectNumber(uint32_t number) {
        if (number > m_defects.GetNextDefectNumber()) m_defects.UpdateNextDefectNumber(number, false);
    }
    // Sets the next defect number; a number lower than the current one is
    // taken only down to one past the highest stored defect number.
    void SetNextDefectNumber(uint32_t number) { m_defects.UpdateNextDefectNumber(number, true); }
    // The clock of the defects' creation and modification stamps (tests).
    void SetDefectClock(const ax::platform::Clock* clock) { m_defects.SetClock(clock); }

    // --- merging and renumbering
    bool MergeDefectRecords(CDefect* target, CMergeList* mergeList);
    bool RenumberDefectRecord(CRenumberList* renumberList, int32_t userId,
                              CFieldDisplayNameLookupList* labels, bool writeHistory, bool renumbered);

    // --- field definitions
    bool ReadFieldDefinitionList(CAXFieldDefinitionList* definitions);
    bool SaveCustomFieldItemNameRecord(CFieldItemName* item, int32_t definitionId);
    // Deletes one value of a pick list (listKind its code) or of a custom
    // pop-up field (listKind 0) that no record refers to, in a transaction of
    // its own: an import taking back a value it added for a record it could
    // not store. False (logged) when it could not.
    bool DeleteUnusedFieldItemRecord(int32_t listKind, int32_t itemId);
    // Mode bits: 1 the definition columns, 2 the default-value columns (2
    // alone touches nothing else), 16 new definitions keep their numbers.
    bool SaveCustomFieldDefsList(int32_t recordKind, CAXFieldDefinitionList* definitions,
                                 int32_t mainWindowCount, int32_t mode, bool* relationshipsChanged);
    // Replaces the item's references (values and default) by the new item and
    // removes the item's row.
    virtual bool SaveCustomFieldItems(int32_t recordKind, CAXFieldDefinition* definition, int32_t oldItemId,
                                      int32_t newItemId);

    // --- workflow, pick lists and display names
    bool ReadWorkflowDefinition(CWorkflow& workflow);
    bool SaveWorkflowDefinition(CWorkflowEditObj& workflow);
    virtual bool SaveStateDefinition(int32_t stateId);
    // The pick-list table of a list kind ('type', 'prio' ...); none for another.
    CCbDbTblFieldItem* GetFieldItemTable(int32_t listKind);
    bool ReadFieldItemsIntoItemList(CFieldItemNameList* items, CCbDbTblFieldItem* table);
    bool SaveFieldItemList(CFieldItemNameList* items, CRelationalFieldRecord* relationship) override;
    bool SaveFieldItemNameRecord(CFieldItemName* item, int32_t listKind) override;
    bool ReadAllFieldDisplayNamesIntoList(CFieldDisplayNameList* names);
    bool SaveFieldDisplayNameRecord(CFieldDisplayNameLookupList* labels,
                                    CFieldDisplayNameList* names) override;

    // Rewrites every reference to a pick-list item (defects, tasks, found-by
    // rows, the field's default value).
    void ReplaceItemValue(int32_t listKind, int32_t oldId, int32_t newId);
    // Rewrites stored version texts (found-by rows, events, version-type custom event values).
    void ReplaceVersionText(const char* oldText, const char* newText);
    // The first live FLDDFNTN row of the field and owner holding the old default gets the new one.
    void ReplaceDefaultValue(int32_t owner, int32_t fieldNumber, int32_t oldValue, int32_t newValue);

protected:
    bool SaveDefectEventRecords(CDefect* defect, int32_t defectId);
    bool SaveCustomValueRecords(CDefect* defect, int32_t defectId);
    bool SaveEventCustomValueRecords(CNVEvent* event, int32_t eventId);
    // Writes every value of the list into the table under the owner's id and
    // marks it saved; false, logged after the prefix, at the first failure.
    bool SaveCustomValues(CCustomValueList& values, CbDbTblCustomFieldValueBase& table, int32_t ownerId,
                          const char* prefix);
    bool SaveReportedByRecords(CDefect* defect, int32_t defectId);
    bool SaveAttachments(CFileAttachmentList& attachments, int32_t ownerId, int32_t ownerKind);
    bool SaveSCCFileRecords(CDefect* defect, int32_t defectId);
    bool SaveNewDefectHistoryRecords(CDefect* defect, int32_t defectId);
    bool ReadDefectChildren(CDefect* defect);
    // Every live defect with its children into out, in record order, each child
    // table walked once; the defects are made by the list. False (nothing logged)
    // when anything failed or an id stands on two live rows: the caller then reads
    // defect by defect.
    bool ReadAllDefectsByWalks(CDefectList* factory, std::vector<std::unique_ptr<CDefect>>* out);
    bool ReadAttachmentRecords(CFileAttachmentList& list, int32_t ownerId, int32_t ownerKind);
    void DeleteDefectEventRecords(int32_t defectId);
    void DeleteReportedByRecords(int32_t defectId);
    void DeleteReportedByRecord(int32_t recordId);
    void DeleteSCCFileRecords(int32_t defectId);
    void DeleteCustomValueRecords(int32_t defectId);
    void DeleteEventCustomValueRecords(int32_t eventId);
    void DeleteAttachmentRecords(int32_t ownerId, int32_t ownerKind);
    void DeleteAttachmentRecord(int32_t attachmentId);
    // Removes the archive file when no live ATTACHMT row names it; inside a
    // save or a defect's delete the removal waits for the commit (a rollback
    // brings the row back, a crash before it would leave the row naming a
    // file that is gone).
    void RemoveArchiveFileIfUnreferenced(const CAXString& name);
    bool IsArchiveFileReferenced(const std::string& name);
    // After a save: removes the files its deletes left unreferenced (on
    // commit) or forgets them (on rollback).
    void FinishArchiveRemovals(bool committed);

    bool ReadUserSettings(CUser* user);
    bool ReadListWindowAttributes(int32_t userId, CUserDisplaySettings* settings);
    bool SaveListWindowAttributes(CUserDisplaySettings* settings, int32_t userId);
    bool InsertListWindowAttribute(const CListWindowAttribute* layout, int32_t userId, int32_t listKind);
    bool SaveRuleActions(CFilterRule* rule, int32_t ownerTableCode, int32_t ruleId);
    bool WriteSCCIProjectPathList(SCCIProjectPathRecordList* paths);
    bool SaveAutoAssignRule(CAutoAssignRule* rule);
    template <class Report, class Read>
    bool ReadReports(CReportList* reports, CCbDbTblReport& table, const char* kind, Read read);
    bool DeleteRuleActions(int32_t ruleId, int32_t ownerTableCode);
    bool DeleteNotifyRulesOfOwner(int32_t ownerId);
    void ReplaceRuleFilter(int32_t filterId, int32_t newValue);
    void ReplaceRuleEmailTemplate(int32_t templateId, int32_t newValue);
    void ReplaceTemplateOptions(int32_t templateId, int32_t newValue);
    // Deletes the event's custom fields with their items and values.
    bool DeleteCustomField(int32_t recordKind, int32_t definitionId, int32_t fieldNumberAndOwner);
    // The body of SaveCustomFieldDefsList, inside the caller's transaction.
    bool SaveCustomFieldDefs(int32_t recordKind, CAXFieldDefinitionList* definitions, int32_t mainWindowCount,
                             int32_t mode, bool* relationshipsChanged);
    bool SaveCustomFieldItemList(int32_t recordKind, CAXFieldDefinition* definition, int32_t definitionId,
                                 std::vector<int32_t>* addedIds);
    bool ApplyFieldDisplayNameChangeToFieldDef(CFieldDisplayNameLookupList* labels, int32_t key,
                                               const char* text);

    CCbDbTblDefect m_defects;
    CCbDbTblDefectLog m_defLog;
    CCbDbTblReportedBy m_reportBy;
    CCbDbTblSCCFile m_sccFile;
    CCbDbTblSCCIProjects m_sccProj;
    CCbDbTblSystemConfiguration m_sysConf;
    CCbDbTblTask m_task;
    CCbDbTblAmbrixDbOptions m_options;
    CCbDbTblUser m_users;
    CCbDbTblUserGroup m_userGrp;
    CCbDbTblUserSettings m_userSet;
    CCbDbTblNotifyRules m_ntfyRule;
    CCbDbTblAutoAssignRules m_aasgnRule;
    CCbDbTblRuleActions m_ruleActn;
    CbDbTblStateDefinitions m_states;
    CbDbTblEventDefinitions m_events;
    CbDbTblTransitions m_transition;
    CCbDbTblDefectEvent m_defectEvts;
    CbDbTblCustomDefectEventFields m_cstDevtVal;
    CCbDbTblFieldFixedResolution m_fldFxRes;

private:
    bool m_deferArchiveRemoval = false;
    std::vector<std::string> m_pendingArchiveRemovals;
};
