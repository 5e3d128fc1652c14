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
#include <memory>
#include <string>

#include "client/shell/document/nv_doc.h"
#include "model/record_kinds.h"

class CAutoAssignRulesManager;
class CAXDbOptions;
class CAXRecordList;
class CBulkFieldChange;
class CDefectWorkflowEditObj;
class CDefectEvent;
class CNotifyRulesManager;
class CReport;
class CNVDate;
class CAXSccSpecificDbOptions;
class CDefectWorkflow;
class CSCCIControllerBase;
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
    // A lost connection made again (ReconnectToServer, logon.h) and logged
    // on as the current user with the kept log-on (KeepLogOn), which is sent
    // once: when the server refuses it, its password is forgotten (here and
    // in the preferences) and never sent again. A refusal only because
    // another user changes the project alone (kLogOnProjectLocked) keeps it
    // (a typed password as well): the user is told once, when mayAsk, that
    // the project is in use by that user, is not asked to log on, and the
    // next attempt sends it again. Without a kept log-on the
    // user is asked, when mayAsk, through the host's Login dialog
    // (CClientHost::AskToLogOnAgain) until the server takes the typed
    // password or the user cancels; a demanded new password is asked for as
    // at log-on. Nothing to log on with and nobody to ask: nothing is sent,
    // not even a connection is made. A cancelled Login leaves the connection
    // lost; the timer then asks no more, the user's own requests ask again.
    // The new session's rights and lookup are taken (the lookup merged, so
    // the windows keep theirs); the windows then hear of it (the record
    // windows take their edit locks again, the list windows fetch their
    // rows) and the status bar says so. False while the session is not back.
    bool ResumeLostSession(bool mayAsk) override;
    // The log-on a resumption sends: the login name and password the user
    // typed for this document's database, and the kind of client the
    // Connect of a reconnection names (logon.h). Kept in memory only.
    void KeepLogOn(const char* userName, const char* password, uint16_t clientKind);
    // A user as the texts about a record's lock or change name one: "you, in
    // another window or session" for the current user, else the user's
    // formatted name, "another user" for one the lookup does not know.
    std::string UserNameForTexts(int32_t userId);

    // Request 62. The record goes into the cache; a customer's history
    // replaces the cached one; a user's or customer's group is cached under
    // 'ugrp' and *extra is the response's user flag; in mode 1 the record's
    // lock entry is replaced by the lock the response brings (when another
    // session holds the edit lock).
    void GetItemToTrack(int32_t kind, int32_t id, int32_t mode, int32_t* extra) override;
    // Request 63; true when the round trip succeeded.
    bool SaveItemToTrack(int32_t kind, CItemToTrack* record, int32_t stamp, int32_t* extra) override;
    // Request 262: the current user's own password, changed from
    // oldPassword to newPassword. The directory server keeps the passwords
    // and changes one only for its old password, under its password rules.
    // Sent as a save (SendSave). True when the server took it; the kept
    // log-on then carries the new password.
    bool ChangeOwnPassword(const char* oldPassword, const char* newPassword);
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
    // copy is returned (the caller owns it) with the lock of another holder
    // and *stamp (when asked) the change stamp read with them.
    CAXDbOptions* GetDbOptions(int32_t mode, CRecordLock** lockHolder, int32_t* stamp = nullptr);
    // Request 70; waiting notices are fetched at once (fetchNow) or by a
    // server check scheduled now.
    // stamp: the change stamp the editor read with the options; 0 is held
    // to the stamp its lock read.
    bool SaveDbOptions(CAXDbOptions* options, bool fetchNow, int32_t stamp = 0);
    // Request 60: the project paths replace the document's (in the same list
    // object), the configuration goes into the options; forEdit asks for the
    // lock; *stamp (when asked) gets the change stamp of the project's
    // source-control settings as read. intoDocument false leaves the
    // document's paths and options as they are (a lock taken again while
    // the settings sheet edits them).
    bool GetSccConfiguration(bool forEdit, CRecordLock** lockHolder, int32_t* stamp = nullptr,
                             bool intoDocument = true);
    // Request 59 (the request does not own the objects), with the stamp the
    // editor read (as for 70). False when not saved: the server's reason (or
    // the lost connection) has then been shown.
    bool SaveSccConfiguration(SCCIProjectPathRecordList* paths, CAXSccSpecificDbOptions* configuration,
                              CUserDisplaySettings* extra, int32_t stamp = 0);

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

    // ------------------------------------------------------------ configuration under its lock
    // Each get-for-edit answers the object to edit or the lock of the user
    // who holds the configuration lock (shown in the lock dialog by the
    // flows below); the caller owns what comes back.
    // Request 203 (view only for mode 2).
    void LoadEditWorkflow(CDefectWorkflowEditObj** edit, bool* canEdit, CRecordLock** lockHolder, int mode,
                          int32_t* stamp = nullptr);
    // Request 204: lets the workflow lock go.
    void CancelEditWorkflow();
    // Request 205; the workflow the server answers becomes the document's.
    // False when the save did not happen: the server's reason (or the lost
    // connection) has then been shown to the user, once.
    // stamp: the change stamp read with the workflow; 0 is held to the one its lock read.
    bool SaveEditWorkflow(CDefectWorkflowEditObj* edit, int32_t stamp = 0);
    // Request 243; *error gets the response's text whenever one came.
    void GetNotifyRulesForEdit(int32_t value, CNotifyRulesManager** manager, CRecordLock** lockHolder,
                               std::string* error, int32_t* stamp = nullptr);
    // Request 244; false when the server refused or did not answer. The
    // refusal (the server's text) or the missing connection has been shown
    // then and *error is empty; *error holds the default text only when the
    // request could not be made, for the caller to show.
    // stamp as for SaveEditWorkflow.
    bool EndEditNotifyRules(int32_t value, bool save, std::string* error, CNotifyRulesManager* manager,
                            int32_t stamp = 0);
    // Request 257.
    void EditAutoAssignRules(CAutoAssignRulesManager** manager, CRecordLock** lockHolder, std::string* error,
                             int32_t* stamp = nullptr);
    // Request 258 (the manager goes only with save); false as for 244.
    // stamp as for SaveEditWorkflow.
    bool SaveCancelAutoAssignRules(CAutoAssignRulesManager* manager, std::string* error, bool save,
                                   int32_t stamp = 0);
    // The command flows: fetch for editing, show the holder of the lock or
    // the dialog, save or let the lock go.
    void ConfigureWorkflow();
    void ConfigureNotificationRules();
    void ConfigureAutoAssignRules();
    void ConfigureCustomFields();

    // ------------------------------------------------------------ people
    // Request 214; false as for 244 with its own default text.
    bool SaveAddGlobalUsers(const CAdvDynamicArray& globalIds, std::string* error);
    // Promotes a project user or customer to a global user (request 208):
    // the response's status, 16 when nothing went or the user cancelled, 23
    // for a new global user without a login name.
    int32_t PromoteUser(int32_t kind, int32_t userRecordId);

    // ------------------------------------------------------------ reports
    // What a report run hands to the window that shows it.
    class ReportWindow {
    public:
        virtual ~ReportWindow() = default;
        virtual CAXReportData* GetReportData() = 0;
        virtual void AddHtmlFile(const std::string& path) = 0;
        virtual void AddGraphFile(const std::string& path) = 0;
    };
    // Why a style sheet does not fit where it is used, as the user reads
    // it; name is the sheet's, basedOn the name of the record kind a detail
    // sheet is made for (kOtherRecordType only).
    enum class StyleSheetMismatch { kNone, kNotDetail, kDetail, kOtherRecordType, kNotOffered };
    static std::string StyleSheetMismatchText(StyleSheetMismatch why, const std::string& name,
                                              const std::string& basedOn = {});
    // The missing-style-sheet dialog with the message that fits the
    // report's sheet; true when a sheet was chosen (it is in the report).
    bool ChooseReportStyleSheet(CAXReportData* data);
    // Repeats until the report's sheet fits or the user gives up. A sheet
    // the user chose for a stored report is kept with it (KeepReportStyleSheet).
    bool CheckReportStyleSheet(CAXReportData* data);
    // Stores the report's style sheet with the stored report of its id, so
    // that the next run does not ask again: quietly, and only when the user
    // may edit that report and nobody (no window of this client either)
    // edits it now. Whether it was stored.
    bool KeepReportStyleSheet(const CReport& report);
    // Request 195, then 196 for each HTML and graph file it names.
    void RunReport(ReportWindow& window);
    // Request 260 and the graph file; *path is the local copy.
    void RunWorkflowGraph(const char* name, std::string* path, std::string* error);
    // The settings of request 162 (collected by the release notes dialog).
    struct ReleaseNoteSettings {
        std::string fromVersion, throughVersion, prefix;
        int32_t filterId = 0, productId = 0;
        bool selectedOnly = false, newestFirst = false, blankLine = false;
    };
    // The local path of the release notes file; empty when none came.
    std::string GenerateReleaseNotes(const ReleaseNoteSettings& settings);

    // ------------------------------------------------------------ batch operations on defects
    // Request 29 (more than 10 ids with a progress window): the response's
    // status (the document shows its text), 255 when none came or nothing
    // was sent; 0 without ids.
    int32_t SaveDefectAction(CDefectEvent* event, int16_t eventId, const CAdvDynamicArray& ids);
    // Request 44, quiet, only with at least 2 ids: the response's status, 255 without one.
    int32_t MergeDefects(const CAdvDynamicArray& ids, int32_t* newRecordId);
    // Request 46: the next number, -1 on failure.
    int32_t LoadRenumber();
    // Request 47; true when something was sent.
    bool RenumberDefects(const CAdvDynamicArray& ids, uint8_t conflictCheck, int32_t firstNumber);
    // Request 45.
    bool NumberDefects(const CAdvDynamicArray& ids);
    // Request 123: mode 1 with the ids, 2 and 3 with the date only.
    void DeleteDefectHistory(int16_t mode, const CNVDate* date, const CAdvDynamicArray* ids);
    // Request 201 under a progress window; a refusal's text in the bulk change messages.
    void SaveBulkFieldChanges(CBulkFieldChange* changes);
    // Request 104: the server imports bug-reporter files and mail at once.
    void PerformServerImport();

    // ------------------------------------------------------------ find
    // Request 118: the server keeps the result for the special filter -2.
    void AdvancedFindDefects(CDefectFilter* filter);
    // The find command: the find dialog, a new restriction on the current
    // filter or a new one, the advanced find, the defect list on filter -2.
    void FindDefects();
    void OpenAdvancedFind();
    // The advanced-find window's filter becomes the find filter and runs.
    void ApplyAdvancedFind(const CDefectFilter* filter);
    // Request 26: opens the defect of that number (mode 1 edit, 2 view).
    void GoToDefectNumber(int32_t number, int32_t mode);
    // A copy of the current filter of the defect list; null for none (0).
    // A copy, so that nothing held points into the record cache, whose
    // records change notices may drop.
    std::unique_ptr<CDefectFilter> CurrentDefectFilter();

    // ------------------------------------------------------------ bug-reporter files
    // Request 103 with the file; the name is the text after the last
    // separator of the path when none is given. True on success.
    bool ImportFennickFile(const char* fileName, const char* path);
    // The file chooser, then ImportFennickFile for every chosen file.
    void LoadFennickFiles();

    // ------------------------------------------------------------ source control
    // The master controller of the configured provider, or none; made by
    // client/scc/controllers/scc_controller_factory.h. The document owns it;
    // windows and dialogs ask for it each time and keep no pointer to it.
    using SccControllerOwner = std::unique_ptr<CSCCIControllerBase, void (*)(CSCCIControllerBase*)>;
    CSCCIControllerBase* GetSccController() const { return m_sccController.get(); }
    // Deletes the current controller, then takes this one (null: none).
    void SetSccController(SccControllerOwner controller);

    CSecurity* GetSecurity() const { return m_rights; }
    CAXDbOptions* GetDbOptionsRecord() const { return m_options; }
    SCCIProjectPathRecordList* GetProjectPaths() const { return m_projectPaths; }
    CDefectWorkflow* GetDefectWorkflow() const { return m_workflow; }

private:
    // The kept log-on's password becomes password (the preferences' too when
    // they hold this log-on); ForgetPassword empties it and stops sending it.
    void RememberPassword(const std::string& password);
    void ForgetPassword();
    // The Login dialog of a resumption until the server takes the typed
    // password (each refusal shown) or the user cancels; the session, or null.
    // A password refused only because the project is in use is kept, and the
    // dialog asks no more.
    std::unique_ptr<CAXRequestLogonResp> LogOnAsTyped();
    // The new password the server demands (asked for as at log-on), then the
    // log-on with it; null when the user cancelled or it failed.
    std::unique_ptr<CAXRequestLogonResp> LogOnAfterPasswordChange(const std::string& oldPassword);
    // Says, once until the session is back, that the project is in use by
    // the user the last log-on refusal named.
    void TellProjectInUse();

    // The contents of the paths replace the document's list, which stays the
    // same object; the document takes the list over when it has none.
    void TakeProjectPaths(SCCIProjectPathRecordList* paths);

    std::unique_ptr<ax::client::CWindowManager> m_ownedWindowManager;
    CSecurity* m_rights = nullptr;
    CAXDbOptions* m_options = nullptr;
    SCCIProjectPathRecordList* m_projectPaths = nullptr;
    CDefectWorkflow* m_workflow = nullptr;
    SccControllerOwner m_sccController{nullptr, nullptr};
    // The log-on of a resumption; the password is empty, and not sent, once
    // the server refused it.
    std::string m_keptUser;
    std::string m_keptPassword;
    bool m_logOnKept = false;
    // The server refused the kept log-on and the user was not yet told.
    bool m_keptRefusalUntold = false;
    // The user was told the project is in use (TellProjectInUse); again
    // only after the session is back.
    bool m_projectInUseTold = false;
    uint16_t m_clientKind = 1;
};
