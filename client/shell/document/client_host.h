// What the windowless document needs of the client's application, main frame
// and window manager, behind two interfaces that the window layer
// implements (and tests replace with recording doubles):
// - CClientHost: the application and its main frame (wait cursor, status
//   bar, timer 1, closing the database, menus and tool bars, the
//   new-assignment notice, the preferences, the open list windows, the open
//   document and the window manager it creates for a document);
// - CWindowManager: the operations the document calls on the window manager
//   of its database (one per open document).
// Every operation of CClientHost has a harmless default so that a host
// implements only what it has. User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CAdvDynamicArray;
class CAXReportData;
class CAXRecordListData;
class CChangeNotificationList;
class CDBDoc;
class CDefectWorkflow;
class CGeneralPrefs;
class CItemToTrack;
class CNVDoc;

namespace ax::client {

class CWindowManager {
public:
    virtual ~CWindowManager() = default;

    // Closes every window of the database; false when the user kept a record
    // window open (the windows handled before it stay closed).
    virtual bool CloseAllWindows() = 0;
    // Reopens the list windows of the last session (the preferences' record).
    virtual void RestoreWindows() = 0;
    virtual int OpenListWindow(int32_t kind) = 0;
    // keep set: does nothing and returns 0.
    virtual int HideListWindow(int32_t kind, int keep) = 0;
    // Modes 0 add, 1 edit, 2 view, 3 add and close. The record stays the
    // cache's; a list the window owns (ownsList) is the window's to delete.
    virtual int OpenRecordWindow(int32_t kind, int32_t mode, CAdvDynamicArray* navigation, int32_t index,
                                 bool ownsList, CItemToTrack* record, int32_t extra) = 0;
    virtual void BroadcastLookupChange(uint32_t changeBits) = 0;
    virtual void BroadcastChangeNotifications(CChangeNotificationList* notices) = 0;
    // A report output window for the data, which it then owns; null does nothing.
    virtual void AddReportWindow(CAXReportData* data) = 0;
    // Record windows that show a record of the kind.
    virtual int32_t CountRecordWindows(int32_t kind) = 0;
    // Record windows that edit the record of the kind and id.
    virtual int32_t CountEditingWindows(int32_t kind, int32_t id) { return 0; }
    virtual bool IsDefectListVisible() = 0;
    // The record ids selected in the defect list window (none when it is not open).
    virtual void GetDefectListSelection(CAdvDynamicArray& ids) {}
    // The document's session came back after a lost connection: record
    // windows that held an edit lock take it again (keeping what was typed),
    // list windows fetch their rows again.
    virtual void OnSessionResumed() {}
    // The document is about to replace the kind's list data (a full refetch):
    // a list window that shows the previous data shows the new one from now
    // on, since the previous data is deleted right after. Null previous data
    // does nothing.
    virtual void ListDataReplaced(int32_t kind, CAXRecordListData* previous, CAXRecordListData* data) {}
};

class CClientHost {
public:
    virtual ~CClientHost() = default;

    // The preferences of the application (none: the document keeps nothing).
    virtual CGeneralPrefs* GetPrefs() { return nullptr; }
    // The database document that is open, none while none is.
    virtual CNVDoc* GetOpenDocument() { return nullptr; }
    // The window manager of a new database document; none: the document runs
    // without windows.
    virtual std::unique_ptr<CWindowManager> CreateWindowManager(CDBDoc& document) { return nullptr; }

    virtual void BeginWaitCursor() {}
    virtual void EndWaitCursor() {}
    virtual void ShowStatusText(const std::string& text) {}
    // Sets the interval of the main frame's timer 1, whose ticks run the open
    // document's PeriodicServerCheck (or the connection's KeepAlive).
    virtual void SetServerCheckTimer(uint32_t milliseconds) {}
    // The application closes the open database (and deletes the document).
    virtual void CloseDatabase() {}
    virtual void ReloadMainMenu() {}
    virtual void RebuildActivitiesMenu() {}
    // The workflow-event tool bar of the main frame for the workflow.
    virtual void RebuildEventToolbar(const CDefectWorkflow* workflow) {}
    // Whether another application's window is in front.
    virtual bool IsForegroundOther() { return false; }
    // Tray icon, sound and question of new assignments.
    virtual void ShowAssignmentNotice() {}
    // The server refused the log-on that a resumption after a lost
    // connection sent: the Login dialog for the user and the database of the
    // document (neither to be changed), the password to be typed again.
    // True with *password when the user pressed OK; false when the user
    // cancelled, and where nobody can be asked.
    virtual bool AskToLogOnAgain(const std::string& userName, const std::string& databaseName,
                                 std::string* password) {
        return false;
    }
    // Whether a file fetched from the server is saved under a progress
    // window (an IDE host has none).
    virtual bool ShowsTransferProgress() { return true; }
    // The window codes of the open list windows, the bottom-most of the
    // frame's z-order first.
    virtual std::vector<int32_t> ListWindowCodesBottomFirst() { return {}; }
};

// The application installs itself once at start-up; tests install a double
// for their lifetime. Returns the host installed before.
CClientHost* SetClientHost(CClientHost* host);
// The installed host, or a host of defaults when none is installed.
CClientHost* GetClientHost();

}  // namespace ax::client
