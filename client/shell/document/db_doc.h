// The document of one open project database (CDBDoc on CNVDoc, nv_doc.h).
// The application creates it after a successful log-on (logon.h), opens it
// with the log-on response, makes it the open document and deletes it when
// the database is closed. It owns the record cache, the window manager that
// the host creates for it, the user's rights, the project options, the defect
// workflow and the project's source-control paths, and implements fetching
// and saving records, display settings, the lookup, report data, options and
// the source-control configuration, the reaction to change notices and the
// creation of new records.
//
// Change notices of added records: besides the list windows' own refresh,
// the document adds the rows of records that other sessions added to the
// cached list data of their kind, so that a list window opened later from the
// cache does not lack them.
// Thread rule: the user-interface thread only.
#pragma once

#include <cstdint>

#include "client/shell/document/nv_doc.h"
#include "model/record_kinds.h"

class CAXDbOptions;
class CAXRecordList;
class CAXSccSpecificDbOptions;
class CDefectWorkflow;
class CSecurity;
class SCCIProjectPathRecordList;

class CDBDoc : public CNVDoc {
public:
    // Creates the cache (recording itself in it), the window manager of the
    // host, rights granting everything; no options, paths or workflow.
    CDBDoc();
    ~CDBDoc() override;

    // Takes over what the log-on response carries (lookup, display settings,
    // options, source-control paths, rights, field security, workflow),
    // restores the list windows of the last session and enables the server
    // checks. Returns 1.
    int OpenDocument(int32_t databaseId, CAXRequestLogonResp* logon, CAXBackendServer* connection) override;

    // Request 62. The record goes into the cache; a customer's history
    // replaces the cached one; a user's or customer's group is cached under
    // 'ugrp' and *extra is the response's user flag; in mode 1 the record's
    // lock entry is replaced by the lock the response brings (when another
    // session holds the edit lock).
    void GetItemToTrack(int32_t kind, int32_t id, int32_t mode, int32_t* extra) override;
    // Request 63; true when the round trip succeeded.
    bool SaveItemToTrack(int32_t kind, CItemToTrack* record, int32_t flags, int32_t* extra) override;
    CDisplaySettings* GetDisplaySettings(int32_t id, CRecordLock** lockHolder) override;
    void SaveDisplaySettings(int32_t listWindowKind) override;
    // Request 56 straight through the connection (so that it cannot start
    // another refresh): partial merges into the lookup, full replaces it;
    // then the main menu (bit 0x80000) and the windows hear of the change.
    void RefreshLookup(bool partial, uint32_t changeBits) override;
    void GetReportData(int32_t reportId, CAXReportData** data) override;
    // Change kind 7 announces a new assignment (once per list); added
    // records get their rows in the cached list data.
    void OnChangeNotifications(CChangeNotificationList* notices) override;
    void SetUserRights(const CAdvDynamicArray* denied, const CAdvDynamicArray* restrictions,
                       const CAdvDynamicArray* deniedExtra) override;
    // A new defect (with a reported-by record and the project's defaults for
    // the current user) or to-do task for the caller to own; null for other kinds.
    CItemToTrack* CreateNewItem(int32_t kind) override;
    CWorkflow* GetWorkflow(int32_t kind) override;

    // Copies the settings in; changed display options tell the windows
    // (0x40000000 the status column, 0x20000000 the name order).
    void ApplyDisplaySettings(CDisplaySettings* settings);
    void SetWorkflow(CDefectWorkflow* workflow);
    // Another application in front: the full notice; else the sound only.
    void NotifyNewAssignment();

    // Request 69: the options replace the document's; in mode 1 an editable
    // copy is returned (the caller owns it) with the lock of another holder.
    CAXDbOptions* GetDbOptions(int32_t mode, CRecordLock** lockHolder);
    // Request 70; waiting notices are fetched at once (fetchNow) or by a
    // server check scheduled now.
    bool SaveDbOptions(CAXDbOptions* options, bool fetchNow);
    // Request 60: the project paths replace the document's, the
    // configuration goes into the options; forEdit asks for the lock.
    bool GetSccConfiguration(bool forEdit, CRecordLock** lockHolder);
    // Request 59 (the request does not own the objects).
    bool SaveSccConfiguration(SCCIProjectPathRecordList* paths, CAXSccSpecificDbOptions* configuration,
                              CUserDisplaySettings* extra);

    // The show-list command of a kind: opens its list window when the user
    // holds one of the kind's rights, hides it otherwise. Nothing while not
    // connected.
    void ShowList(int32_t kind);
    void ShowDefectList() { ShowList(AXFourCC("dfct")); }
    void ShowUserList() { ShowList(AXFourCC("user")); }
    void ShowCustomerList() { ShowList(AXFourCC("cust")); }
    void ShowUserGroupList() { ShowList(AXFourCC("ugrp")); }
    void ShowTestConfigList() { ShowList(AXFourCC("scfg")); }
    void ShowFilterList() { ShowList(AXFourCC("dflt")); }
    void ShowReportList() { ShowList(AXFourCC("rprt")); }
    void ShowTaskList() { ShowList(AXFourCC("task")); }
    // The create command of a kind: a record window in mode 0.
    void CreateNew(int32_t kind, int32_t extra);

    // The history the cache keeps for a customer, or null.
    CAXRecordList* FindCustomerHistory(int32_t customerId);

    CSecurity* GetSecurity() const { return m_rights; }
    CAXDbOptions* GetDbOptionsRecord() const { return m_options; }
    SCCIProjectPathRecordList* GetProjectPaths() const { return m_projectPaths; }
    CDefectWorkflow* GetDefectWorkflow() const { return m_workflow; }

private:
    std::unique_ptr<ax::client::CWindowManager> m_ownedWindowManager;
    CSecurity* m_rights = nullptr;
    CAXDbOptions* m_options = nullptr;
    SCCIProjectPathRecordList* m_projectPaths = nullptr;
    CDefectWorkflow* m_workflow = nullptr;
};
