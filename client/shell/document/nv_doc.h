// The base of the client's document: the one object through which every
// window, dialog and command talks to the server while a project database is
// open. It owns the round trip (SendRequest: send through the connection,
// wait up to 120 seconds, report a failure once, refresh the lookup and then
// fetch the change notices that the response flags announce), hands the
// notices to the record cache, the windows and itself, keeps the session
// alive from the main frame's timer, records the open list windows when the
// database is closed, and offers the small one-request operations. The
// concrete document of a project database is CDBDoc (db_doc.h).
//
// A lost connection (the server stopped or was restarted: the connection
// object, ax_backend_server.h, counts as lost): the document says so once,
// keeps every window open with what was typed in it, and has the session
// resumed (ResumeLostSession: connect and log on again as the same user to
// the same database) at once before each request and every
// kReconnectInterval seconds from the timer. The log-on the user typed is
// sent once for that; a refused one is never sent again, and the user is
// asked to log on (the Login dialog). One refused only because another user
// changes the project alone is kept and sent again at the next attempt.
// While it stays lost, requests
// fail with "There is not a connection with the server." and the timer
// shows nothing. No message stacks on another: a loss found while another
// box is open (the timer runs in its event loop) is told by the first timer
// step after that box closed. A session the server itself
// ended (status 17) is another matter: the database is closed.
//
// Ownership: the caller of SendRequest owns the request and the response that
// comes back. Objects a response carries belong to it until an operation
// takes them over (AXOwnedObject::TakeOver); operations that return an
// object hand it to their caller. Records fetched into the cache stay the
// cache's.
// Thread rule: the user-interface thread only. Message boxes go through the
// client services (client_services.h), the application and main frame
// through the client host (client_host.h).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "client/shell/document/client_host.h"
#include "foundation/protocol/ax_socket.h"
#include "foundation/values/ax_string.h"
#include "platform/common/clock.h"

class CAdvDynamicArray;
class CAXBackendServer;
class CAXCache;
class CAXFieldDefinitionListEditObj;
class CAXRecordList;
class CEmailTemplateList;
class CFieldDisplayNameList;
class CFieldItemNameEditObjList;
class CRelationalFieldRecordList;
class CAXDropdownData;
class CAXLookup;
class CAXRecordListData;
class CAXReportData;
class CAXRequest;
class CAXRequestLogonResp;
class CAXRequestResponse;
class CChangeNotificationList;
class CDefectFilter;
class CDisplaySettings;
class CFieldSecurityList;
class CItemToTrack;
class CItemToTrackList;
class CNVUserList;
class CRecordLock;
class CUserDisplaySettings;
class CUserList;
class CWorkflow;

// The record window modes.
constexpr int32_t kModeAdd = 0;
constexpr int32_t kModeEdit = 1;
constexpr int32_t kModeView = 2;
constexpr int32_t kModeAddAndClose = 3;

class CNVDoc {
public:
    // Seconds between two handshakes of an idle client.
    static constexpr uint32_t kServerCheckInterval = 30;
    // Intervals of the main frame's timer 1 that the document sets.
    static constexpr uint32_t kTimerAfterHandshakeMs = 1000;
    static constexpr uint32_t kTimerCheckNowMs = 50;
    // Seconds between two attempts to resume a lost session from the timer.
    static constexpr uint32_t kReconnectInterval = 5;
    // What the user is told, once, when the connection is lost; and when it
    // was lost because the user stopped waiting for the server's answer.
    static const char kConnectionLostText[];
    static const char kWaitCancelledText[];

    CNVDoc();
    CNVDoc(const CNVDoc&) = delete;
    CNVDoc& operator=(const CNVDoc&) = delete;
    virtual ~CNVDoc();

    // ------------------------------------------------------------ the slots
    // The base stores the database id and the connection, warns that the
    // derived class must do it, and returns 1.
    virtual int OpenDocument(int32_t databaseId, CAXRequestLogonResp* logon, CAXBackendServer* connection);
    // Records the open list windows (once), sets the database id to -1 and
    // closes every window; false when the user kept a record window open.
    virtual bool CloseDocument();
    // Fetches a record into the cache (mode 1 asks for the edit lock).
    virtual void GetItemToTrack(int32_t kind, int32_t id, int32_t mode, int32_t* extra) = 0;
    // stamp: for a group, a user or a customer, the change stamp its editor
    // read (RecordStampRead, kept by the editor as its own), so that the
    // server refuses to store over a newer save; 0 is held to the stamp the
    // editor's lock read.
    virtual bool SaveItemToTrack(int32_t kind, CItemToTrack* record, int32_t stamp, int32_t* extra) = 0;
    // The display settings of a user (the caller owns them); with lockHolder
    // they are fetched for editing and *lockHolder is the other holder's lock.
    virtual CDisplaySettings* GetDisplaySettings(int32_t id, CRecordLock** lockHolder) = 0;
    virtual void SaveDisplaySettings(int32_t listWindowKind) = 0;
    virtual void RefreshLookup(bool partial, uint32_t changeBits) = 0;
    virtual void GetReportData(int32_t reportId, CAXReportData** data) = 0;
    // Nothing in the base.
    virtual void OnChangeNotifications(CChangeNotificationList* notices);
    virtual void SetUserRights(const CAdvDynamicArray* denied, const CAdvDynamicArray* restrictions,
                               const CAdvDynamicArray* deniedExtra) = 0;
    virtual CItemToTrack* CreateNewItem(int32_t kind) = 0;
    virtual CWorkflow* GetWorkflow(int32_t kind) = 0;
    // Next check now, and timer 1 at 50 ms so that it runs at once.
    virtual void ScheduleServerCheck();
    // Connects and logs on again after the connection was lost (mayAsk: the
    // user may be asked to log on when the server refused the log-on kept
    // from before). True when the session is back; false, quietly, otherwise.
    // Nothing in the base.
    virtual bool ResumeLostSession(bool mayAsk) { return false; }

    // ------------------------------------------------------------ round trip
    // The caller has prepared the request. Not connected: string 2004 as a
    // warning (unless quiet) and false. Otherwise Transact (120 s). Success is
    // a response without the error bit: flag 0x200 refreshes the lookup
    // (partial, with changeBits), then flag 0x100 fetches the notices (unless
    // a fetch is running). Any other outcome is reported (unless quiet) and
    // gives false. A handshake never shows the wait cursor; every other
    // request does, also when the connection is down. answeredStatus (0:
    // none) is a status with which the server gives the request's own answer
    // (its messages in the text): a response with it counts as success.
    bool SendRequest(CAXRequest* request, std::unique_ptr<CAXRequestResponse>& response,
                     const AXProgressCallback& progress = {}, uint32_t changeBits = 0, bool quiet = false,
                     uint8_t answeredStatus = 0);
    // Request 68, straight through the connection; the notices go to the
    // cache, the window manager and OnChangeNotifications, in that order.
    void FetchChangeNotifications();
    // Shows the connection's status text (term tokens replaced) as a warning,
    // except for a lost session whose text was shown once already; marks the
    // session lost when the connection is no longer logged on. A lost
    // connection is told once ("The connection to the Ambrix Pro server was
    // lost. ..."), then failures are quiet until the session is back.
    void ReportRequestFailure();
    // "The connection to the Ambrix Pro server was lost. ..." once, never
    // over another box: with one open it stays untold, and the first timer
    // step after the box closed tells it (while still lost).
    void TellConnectionLost();
    // The status bar says "Not connected to the server." from the moment a
    // request or the timer finds the connection lost, whether or not the
    // warning could be shown yet; a resumed session says it is back.
    void ShowLossInStatusBar();
    // A save (a record, a configuration, a change to many records). A
    // server restarted unnoticed must be found before the save goes, never by
    // it: a save that met the loss may or may not have been stored, and is
    // never sent again by itself. So a handshake goes first (FindLossBeforeSave).
    // The save is not sent, and the user is told that the changes were not
    // saved and are still where he typed them, when the session cannot be
    // made again, or when it was made again here and the caller's lock went
    // with the old one (mayFollowResumption false; true for a save that
    // needs no lock it took before, such as a new record). A save that meets
    // the loss itself is told as one that may not have reached the server.
    // Otherwise as SendRequest.
    bool SendSave(CAXRequest* request, std::unique_ptr<CAXRequestResponse>& response, bool mayFollowResumption,
                  const AXProgressCallback& progress = {}, uint32_t changeBits = 0, bool quiet = false,
                  uint8_t answeredStatus = 0);
    // A handshake unless the connection is known lost, then the session made
    // again when lost (the record windows take their locks again as it comes
    // back). True when there is a session to save through.
    bool FindLossBeforeSave();
    // How often a lost session was resumed so far: an edit that began at
    // another count holds no lock in the current session.
    uint32_t SessionsResumed() const { return m_sessionsResumed; }
    // What a save that was not sent, or met the loss, tells the user.
    static const char kSaveNotSentLostText[];
    static const char kSaveNotSentResumedText[];
    static const char kSaveCutOffText[];
    // A handshake through SendRequest, then timer 1 at 1000 ms.
    void SendHandshake();
    // Connected and not busy: SendHandshake and the next check 30 s ahead.
    void CheckServer();
    void ResetServerCheckTime();
    // The timer step: a lost session asks the host to close the database; a
    // lost connection is resumed when its next attempt is due; otherwise a
    // due check runs. A step never runs inside another.
    void PeriodicServerCheck();
    // The progress callback of long round trips: an interim response's text
    // goes into the progress window.
    static void ProgressCallback(CAXRequest* interim);
    // The progress callback of a round trip whose work the user may stop
    // from the stoppable progress window (a long XML import or export): the
    // notices' texts go into the window, which takes its input at every call
    // (the ticks of a silent wait too); once its user pressed Cancel the
    // server is asked, once, to stop after the record it is at.
    AXProgressCallback StoppableProgress();
    int32_t GetSessionId() const;

    // ------------------------------------------------------------ records and windows
    // Mode 1 always fetches (dropping the cached copy first); other modes
    // fetch only when nothing is cached. A fetch that finds the connection
    // lost goes once more, through the session made again. The cache's
    // record, or null.
    CItemToTrack* GetCachedRecord(int32_t kind, int32_t id, int32_t mode, int32_t* extra);
    CItemToTrack* FindCachedRecord(int32_t kind, int32_t id);
    void CacheRecord(int32_t kind, CItemToTrack* record);
    void ForgetRecordLock(int32_t id, int32_t kind);
    CUserDisplaySettings* FindUserDisplaySettings(int32_t userId);
    // Modes 1 and 2 take the id at the 1-based index of the navigation list
    // and fetch the record; without one "Could not retrieve item from server".
    int OpenRecordWindow(int32_t kind, int32_t mode, CAdvDynamicArray* navigation, int32_t index,
                         bool ownsList, int32_t extra);
    void ShowReportData(int32_t reportId);
    // The cache's list data of the kind, fetched first when there is none or
    // force or partial is set. A fetch replaces the kind's list data: a
    // pointer from an earlier call is then stale, while the open list window
    // of the kind is moved to the new data.
    CAXRecordListData* GetRecordList(int32_t kind, const CAdvDynamicArray* ids, bool force, bool partial);
    // Request 7 for the kind (a partial one for the ids); the rows replace
    // the cached list data, or merge into it when partial. A replacement
    // deletes the previous list data, after the window manager has moved the
    // list window that showed it to the new data.
    void FetchRecordList(int32_t kind, const CAdvDynamicArray* ids, bool partial);

    // ------------------------------------------------------------ one-request operations
    // The response's record list (the caller owns it), or null.
    CItemToTrackList* GetItemToTrackList(int32_t kind, const CAdvDynamicArray& ids);
    void UnlockItem(int32_t kind, int32_t id);
    void DeleteRecords(int32_t kind, const CAdvDynamicArray& ids);
    void ChangeActivation(int32_t kind, const CAdvDynamicArray& ids, uint8_t active);
    // More than 10 ids show a progress window while the server works.
    void DuplicateRecords(int32_t kind, const CAdvDynamicArray& ids);
    void ToggleUserCustomer(const CAdvDynamicArray& ids, uint8_t makeCustomers);
    // The directory's users (the caller owns the list), or null.
    CNVUserList* GetDirectoryUserList();
    // Request 197; true with *results (the caller owns them) when a response came.
    bool FindCustomer(const char* firstName, const char* lastName, const char* loginName, uint8_t customers,
                      uint8_t users, uint8_t listFlags, CUserList** results);
    // Request 122: the server writes the XML file of the kind and the further
    // kinds in fields (the defects with their history when includeHistory)
    // and sends it; the received copy is moved to the target (replacing it).
    // "XML file name is blank." without a target, "Failure to save XML file."
    // when the move fails. The server's "There were no records to export." is
    // shown as it stands, as information, not as the failure of the action.
    bool ExportRecords(int32_t kind, uint8_t selectedOnly, const char* targetFile,
                       const CAdvDynamicArray* fields, const CAdvDynamicArray* ids, uint8_t includeHistory = 0);
    // The two halves of ExportRecords, for a caller that asks for the target
    // only once the file came: the received copy's path (empty when the
    // server sent none, having said why), then its move to the target (the
    // copy is deleted when that fails). The user may stop the export from a
    // stoppable progress window (StoppableProgress): the file then holds the
    // records up to where it stopped, and the server's note that says so
    // goes to cancelNote (emptied otherwise), or without one into a box.
    std::string FetchExportedRecords(int32_t kind, uint8_t selectedOnly, const CAdvDynamicArray* fields,
                                     const CAdvDynamicArray* ids, uint8_t includeHistory = 0,
                                     std::string* cancelNote = nullptr);
    bool SaveExportedRecords(const std::string& received, const char* targetFile);
    // Request 53: sends the local file; the archive name the server stored it
    // under, or empty on failure.
    std::string ArchiveFile(const char* localPath);
    // Request 54 (quiet: the caller reports a failure): the archived file
    // arrives in the private temporary folder under the base name of the
    // name the server gives. The local path, or empty.
    // A file that came but could not be written here (a full disk) is told
    // (TellFileNotWritten), with *told set.
    std::string RetrieveArchivedFile(const char* archiveName, bool* told = nullptr);
    // Request 196: fetches a result file (report HTML, graph image) into the
    // private temporary folder under the base name of the name the server
    // gives. The local path, or empty when nothing arrived; a file that came
    // but could not be written here is told, with *told set.
    std::string FetchResultFile(const char* serverName, bool* told = nullptr);

    // Each operation below sends one request through SendRequest; what it
    // returns the caller owns; a lock holder that comes back (another user
    // holds the configuration's edit lock) is the caller's too, null when the
    // lock was granted.
    // Request 160: the list keeps the report ids the user may run (nothing
    // is sent for an empty list; a failure leaves the list as it was).
    void FilterReportListByHiddenFields(CAdvDynamicArray& reportIds);
    // Request 95; nothing is sent without recipients.
    void SendEmail(const CAdvDynamicArray& ids, const char* subject, const char* body);
    // Request 99: the custom fields to edit, with *count (the custom field
    // count) and *onlySession (no other session is logged on, so the table
    // may be restructured); null on failure.
    // Each get-for-edit below gives *stamp (when asked) the change stamp the
    // server read with what it answers: the editor keeps it as its own and
    // sends it with its save (0 from a server that sends none).
    CAXFieldDefinitionListEditObj* GetCustomFieldEditList(int32_t kind, int16_t* count, bool* onlySession,
                                                          CRecordLock** lockHolder, int32_t* stamp = nullptr);
    // Request 100 (the request does not own the list); true on success.
    // stamp: the change stamp the editor read with the list, so that the
    // server refuses to store over a newer save; 0 (none read) is held to
    // the stamp the editor's lock read.
    bool SaveCustomFieldEditList(CAXFieldDefinitionListEditObj* list, int16_t value, int32_t stamp = 0);
    // Request 215: the field definitions of the required fields and default values.
    CAXFieldDefinitionListEditObj* GetRequiredFieldsEditList(int32_t kind, CRecordLock** lockHolder,
                                                             int32_t* stamp = nullptr);
    // Request 216 with the value 2; stamp as for 100.
    bool SaveRequiredFieldsEdit(CAXFieldDefinitionListEditObj* list, int32_t stamp = 0);
    // The change stamp that the last read of the record for editing answered
    // (groups, users and customers; 0 for other kinds, for a record not read
    // so, and from a server that sends none). An editor copies it when it
    // reads the record and keeps that copy.
    int32_t RecordStampRead(int32_t kind, int32_t id) const {
        const auto found = m_recordStampsRead.find({kind, id});
        return found != m_recordStampsRead.end() ? found->second : 0;
    }
    // Who saved the record last, as the last read of it answered (0: not
    // known: a defect, which names its editor itself, a record nobody saved
    // since the server started, a server that does not say).
    int32_t RecordSavedBy(int32_t kind, int32_t id) const {
        const auto found = m_recordSavers.find({kind, id});
        return found != m_recordSavers.end() ? found->second : 0;
    }
    // Request 93: the web sessions and the other sessions; false on failure.
    bool GetActiveSessions(CAXDropdownData** webSessions, CAXDropdownData** otherSessions);
    // Request 94: ends the sessions; the lists as for 93.
    bool TimeoutSessions(const CAdvDynamicArray& web, const CAdvDynamicArray& other, CAXDropdownData** webSessions,
                         CAXDropdownData** otherSessions);
    // Requests 96 and 97.
    CEmailTemplateList* GetEmailTemplateList(CRecordLock** lockHolder, int32_t* stamp = nullptr);
    // True when saved; stamp as for 100.
    bool SaveEmailTemplateList(CEmailTemplateList* list, int32_t stamp = 0);
    // Requests 65 and 66: a value list for editing; *onlySession as for 99.
    CFieldItemNameEditObjList* GetFieldItemNameEditList(int32_t listCode, bool* onlySession,
                                                        CRecordLock** lockHolder, int32_t* stamp = nullptr);
    // True when saved; stamp as for 100.
    bool SaveFieldItemNameEditList(CFieldItemNameEditObjList* list, int32_t stamp = 0);
    // Requests 127 and 128.
    CRelationalFieldRecordList* GetFieldRelationships(CRecordLock** lockHolder, int32_t* stamp = nullptr);
    // stamp as for 100.
    bool SaveFieldRelationships(CRelationalFieldRecordList* relationships, int32_t stamp = 0);
    // Request 101: the value of each of the first count entries that is
    // selected, and every id of the list; the response's record list.
    struct ExportField {
        int32_t value = 0;
        uint8_t selected = 0;
    };
    CAXRecordList* GetExportRecordList(int32_t kind, int32_t count, const ExportField* fields,
                                       const CAdvDynamicArray& ids);
    // Requests 176 and 177 (the wire form of 177 carries the list alone).
    CFieldDisplayNameList* GetFieldDisplayNameList(CRecordLock** lockHolder, int32_t* stamp = nullptr);
    // True when saved; stamp as for 100.
    bool SaveFieldDisplayNameList(CFieldDisplayNameList* list, int32_t stamp = 0);
    // Request 120 with the file: the server validates (validateOnly) or
    // imports it; its messages are shown in the import messages dialog, a
    // clean run with "Validation completed successfully without any warnings
    // or errors." or "XML Import completed successfully without any warnings
    // or errors.". Nothing for a null path.
    void ImportXMLFile(const char* path, bool importNumbers, bool addMissingItems, bool validateOnly);

    // ------------------------------------------------------------ state
    int32_t GetDatabaseId() const { return m_databaseId; }
    // The name the server gives the database in its list (set at log-on).
    const std::string& GetDatabaseName() const { return m_databaseName; }
    void SetDatabaseName(std::string name) { m_databaseName = std::move(name); }
    int32_t GetCurrentUserId() const { return m_currentUserId; }
    CAXBackendServer* GetConnection() const { return m_connection; }
    CAXCache* GetCache() const { return m_cache; }
    ax::client::CWindowManager* GetWindowManager() const { return m_windowManager; }
    CAXLookup* GetLookup() const { return m_lookup; }
    CFieldSecurityList* GetFieldSecurity() const { return m_fieldSecurity; }
    CUserDisplaySettings* GetUserDisplaySettings() const { return m_displaySettings; }
    CDefectFilter* GetFindFilter() const { return m_findFilter; }
    bool IsSessionLost() const { return m_sessionLost != 0; }
    // The connection to the server is lost and not yet made again.
    bool IsConnectionLost() const;
    bool AreServerChecksEnabled() const { return m_serverChecksEnabled != 0; }
    uint32_t GetNextServerCheck() const { return m_nextServerCheck; }

    // The clock of the keep-alive schedule (the system's unless a test sets one).
    void SetClock(ax::platform::Clock* clock) { m_clock = clock; }
    // The host this document talks to (the installed one unless set).
    void SetHost(ax::client::CClientHost* host) { m_host = host; }
    ax::client::CClientHost* GetHost() const { return m_host; }
    // The private folder (mode 0700) for files the server sends; made on
    // first use and removed with the document. Empty when it cannot be made,
    // with *why naming the folder it was to be made in and the reason.
    const std::string& GetPrivateTempFolder(std::string* why = nullptr);
    // Whether the private folder is there (made now when it was not); when
    // it cannot be made, says why (GetPrivateTempFolder's text) and answers
    // false. Every operation that fetches files from the server asks first.
    bool TempFolderReady();

protected:
    // See RecordStampRead.
    std::map<std::pair<int32_t, int32_t>, int32_t> m_recordStampsRead;
    // See RecordSavedBy.
    std::map<std::pair<int32_t, int32_t>, int32_t> m_recordSavers;
    // Whole seconds of the keep-alive clock.
    uint32_t NowSeconds() const;
    // Shows the status text and reports; the wait cursor pair of a request.
    void WaitCursor(bool on, uint16_t type);
    // Moves a received file into the private folder under the base name of
    // name (a name that reduces to nothing keeps the received file's own
    // name). The new path, or empty when the move failed.
    std::string PlaceReceivedFile(const std::string& receivedPath, const char* name);
    // After a fetch whose request failed: when the server answered and the
    // connection holds, the file it sent could not be written here (a full
    // disk). Says so, naming the folder and the reason, and answers true.
    bool TellFileNotWritten(const CAXRequestResponse* response);
    // The user-visible "There is not a connection with the server." warning.
    static void ShowNoConnection();

    int32_t m_databaseId = -1;
    std::string m_databaseName;
    int32_t m_currentUserId = -1;
    CAXBackendServer* m_connection = nullptr;
    CAXCache* m_cache = nullptr;
    ax::client::CWindowManager* m_windowManager = nullptr;
    CAXLookup* m_lookup = nullptr;
    CFieldSecurityList* m_fieldSecurity = nullptr;
    CUserDisplaySettings* m_displaySettings = nullptr;
    uint8_t m_fetchingNotices = 0;
    uint8_t m_windowsRecorded = 0;
    uint8_t m_sessionLost = 0;
    uint32_t m_serverCheckInterval = kServerCheckInterval;
    uint32_t m_nextServerCheck = 0;
    CDefectFilter* m_findFilter = nullptr;
    uint8_t m_serverChecksEnabled = 0;
    // The lost connection was told; the next resumption from the timer; the
    // user cancelled the Login of a resumption (the timer asks no more); a
    // resumption runs (its Login dialog may be open).
    uint8_t m_connectionLostShown = 0;
    // The connection was found lost while another box was open, and the
    // timer tells it once that box has closed (TellConnectionLost).
    uint8_t m_connectionLostUntold = 0;
    // The loss came from the user's stopping a wait for the server.
    uint8_t m_lossWasCancel = 0;
    // The status bar says that the connection is lost (ShowLossInStatusBar).
    uint8_t m_lossInStatusBar = 0;
    uint32_t m_nextReconnect = 0;
    uint8_t m_passwordPromptCancelled = 0;
    uint8_t m_resuming = 0;
    // How often a lost session was resumed: an edit that began before holds
    // no lock in the new session.
    uint32_t m_sessionsResumed = 0;
    ax::platform::Clock* m_clock = &ax::platform::Clock::System();
    ax::client::CClientHost* m_host = nullptr;
    std::string m_tempFolder;
};
