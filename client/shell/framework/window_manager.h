// The window manager of one open database document: the only place that
// creates list windows and record windows. It keeps at most one list window
// per record kind, keeps the record, report and preview windows it created
// in a list (in registration order), passes change notices and lookup
// changes to every open window, closes all windows when the database is
// closed, and reopens the list windows of the last session.
//
// The window classes of each record kind come from a table that the record
// subsystems fill (RegisterListWindowClass, RegisterRecordWindowClass,
// through WindowInstallation); a kind without a class of its own gets the
// framework's basic list window and basic record window (basic_windows.h).
//
// The open-list-windows record of the preferences: a 16-bit count, then that
// many 32-bit window codes (little-endian), the bottom-most list window
// first. User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <vector>

#include <QObject>

#include "client/shell/document/client_host.h"

class CDBDoc;
class CItemDlgBase;
class CRecordToTrackBaseWindow;
class TWindow;

class CAXWindowManager : public ax::client::CWindowManager {
public:
    using ListWindowFactory = std::function<CRecordToTrackBaseWindow*()>;
    // (document, mode, report kind) -> a record window not yet created.
    using RecordWindowFactory = std::function<CItemDlgBase*(CDBDoc*, int32_t, int32_t)>;

    // The window classes of a kind (the framework's basic ones while none is
    // registered; an empty factory takes the kind's back). Each returns the
    // factory it replaced. Subsystems register through WindowInstallation
    // (window_installation.h), which puts the earlier ones back.
    static ListWindowFactory RegisterListWindowClass(int32_t kind, ListWindowFactory factory);
    static RecordWindowFactory RegisterRecordWindowClass(int32_t kind, RecordWindowFactory factory);
    // (document, report data taken over) -> the report output window, run
    // and shown; null when nothing could be shown (the data is gone then).
    // Without one a stored report says that it could not be made.
    using ReportWindowFactory = std::function<TWindow*(CDBDoc*, CAXReportData*)>;
    static ReportWindowFactory RegisterReportWindowClass(ReportWindowFactory factory);

    explicit CAXWindowManager(CDBDoc* document);
    // Closes every window and lets go of those still on their way out.
    ~CAXWindowManager() override;

    // --- the document's operations
    // Closes the windows from the active one down the z-order: a record
    // window first asks to close (false ends the walk and the result), a
    // list window saves its placement. "LastMaximizedState" records whether
    // the active window was maximised.
    bool CloseAllWindows() override;
    void RestoreWindows() override;
    // Brings an open list window forward; else, when the user holds one of
    // the kind's rights, creates, places, fills and shows it.
    int OpenListWindow(int32_t kind) override;
    int HideListWindow(int32_t kind, int keep) override;
    int OpenRecordWindow(int32_t kind, int32_t mode, CAdvDynamicArray* navigation, int32_t index, bool ownsList,
                         CItemToTrack* record, int32_t extra) override;
    void BroadcastLookupChange(uint32_t changeBits) override;
    void BroadcastChangeNotifications(CChangeNotificationList* notices) override;
    void AddReportWindow(CAXReportData* data) override;
    int32_t CountRecordWindows(int32_t kind) override;
    bool IsDefectListVisible() override;
    void GetDefectListSelection(CAdvDynamicArray& ids) override;
    void OnSessionResumed() override;
    void ListDataReplaced(int32_t kind, CAXRecordListData* previous, CAXRecordListData* data) override;

    // --- the windows' operations
    void CloseAllListWindows();
    // Saves the list window's placement and closes it (only while the
    // frame is the active window of the system).
    void CloseListWindow(int32_t kind);
    // Nonzero when a list window is visible; else opens the defect list.
    int AnyListWindowVisible();
    void RemoveWindow(TWindow* window);
    CItemDlgBase* FindEditingWindow(int32_t kind, int32_t id);
    int32_t CountEditingWindows(int32_t kind, int32_t id) override;
    void ActivateWindow(TWindow* window);
    // Places the record window at the corner of the MDI area, shows it,
    // registers and activates it.
    void AddRecordWindow(CItemDlgBase* window);
    // The print preview of the report data (taken over) titled
    // "Print Preview [" + name + "]" (print_options.h), kept and activated
    // when it is shown.
    void AddPrintPreviewWindow(CAXReportData* data, const std::string& name);
    // The record window of a filter in advanced-find mode; none when none is open.
    CItemDlgBase* FindAdvancedFindWindow();
    CRecordToTrackBaseWindow* GetListWindow(int32_t kind) const;
    // A list window tells the manager it is closing.
    void ListWindowClosed(CRecordToTrackBaseWindow* window);
    // The codes of the list windows, the bottom-most of the z-order first.
    std::vector<int32_t> ListWindowCodesBottomFirst() const;
    // The registered windows, in registration order.
    const std::list<TWindow*>& GetRegisteredWindows() const { return registered_; }
    CDBDoc* GetDocument() const { return document_; }

private:
    // Slot of a kind's list window; -1 for an unknown kind.
    static int Slot(int32_t kind);
    CRecordToTrackBaseWindow*& ListSlot(int32_t kind);
    // Registers the window and forgets it when it is destroyed.
    void Track(TWindow* window);

    CDBDoc* document_;
    std::list<TWindow*> registered_;
    // Defects, users, customers, test configurations, user groups, filters,
    // report definitions, tasks.
    CRecordToTrackBaseWindow* lists_[8] = {};
    CRecordToTrackBaseWindow* noList_ = nullptr;
    // The context of the windows' destroyed connections; it goes (and they
    // with it) before the list.
    QObject tracker_;
};
