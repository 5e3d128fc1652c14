// The window manager of the add-in's document. Inside an IDE there is no
// main frame and no MDI area: the defect and task windows run as modal
// windows owned by the IDE, at most one list window and one record window at
// a time, each made when asked, run until the user closes it, and deleted.
// The client document and the client's window code call it through
// CWindowManager exactly as they call the desktop client's window manager.
//
// The windows themselves come from the makers the add-in's windows register
// (one per record kind, for list and for record windows); a kind without a
// maker opens nothing. While a window runs, the idle work of the host goes
// on, so lookup changes and change notifications reach the open windows
// through the manager. User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "client/shell/document/client_host.h"

class CAdvDynamicArray;
class CChangeNotificationList;
class CDBDoc;
class CItemToTrack;

namespace ax::addins {

// A list or record window as the manager runs it.
class CAddInWindow {
public:
    virtual ~CAddInWindow() = default;
    // Runs the window until the user closes it.
    virtual void RunModal() = 0;
    // Asks the window to close (a record window may keep itself open).
    virtual void AskToClose() = 0;
    virtual void LookupChanged(uint32_t changeBits) = 0;
    virtual void ChangeNotifications(CChangeNotificationList* notices) = 0;
    // The defect list refills its filter list before a lookup change.
    virtual void RefillFilters() {}
};

// What the manager needs of the add-in's application object.
class CAddInApplicationLink {
public:
    virtual ~CAddInApplicationLink() = default;
    // The document to work on, or null (the application has said why).
    virtual CDBDoc* GetConnectedDocument() = 0;
    // Closes the open database (the log-on was lost).
    virtual void CloseDatabase() = 0;
};

// The arguments of a record window, handed on unchanged.
struct CAddInRecordArgs {
    int32_t kind = 0;
    int32_t mode = 0;
    CAdvDynamicArray* navigation = nullptr;
    int32_t index = 0;
    bool ownsList = false;
    CItemToTrack* record = nullptr;
    int32_t extra = 0;
};

using AddInListWindowMaker = std::function<std::unique_ptr<CAddInWindow>(CDBDoc& document, int32_t kind)>;
using AddInRecordWindowMaker =
    std::function<std::unique_ptr<CAddInWindow>(CDBDoc& document, const CAddInRecordArgs& args)>;

// Registers the maker of a kind's list or record window; an empty one takes
// the kind's back. Returns the maker it replaced.
AddInListWindowMaker RegisterAddInListWindow(int32_t kind, AddInListWindowMaker maker);
AddInRecordWindowMaker RegisterAddInRecordWindow(int32_t kind, AddInRecordWindowMaker maker);

class CAXAddInWindowManager : public ax::client::CWindowManager {
public:
    CAXAddInWindowManager(CDBDoc* document, CAddInApplicationLink& application);
    ~CAXAddInWindowManager() override;

    // Asks each open window to close; true only when none was open.
    bool CloseAllWindows() override;
    // No windows are restored inside the IDE.
    void RestoreWindows() override {}
    // 'dfct' with right 2, 1, 3 or 4, 'task' with right 43, 42, 44 or 45:
    // runs the list window; nothing while one is open or without a document.
    // Afterwards a lost log-on closes the database. 1 when a window ran.
    int OpenListWindow(int32_t kind) override;
    int HideListWindow(int32_t kind, int keep) override { return 0; }
    // Runs the record window of a 'dfct' or 'task' record; nothing while one
    // is open or without a document. Mode 0 becomes 3 when the user's
    // settings close the window after an add. Afterwards a lost log-on
    // closes the database. 1 when a window ran.
    int OpenRecordWindow(int32_t kind, int32_t mode, CAdvDynamicArray* navigation, int32_t index, bool ownsList,
                         CItemToTrack* record, int32_t extra) override;
    void BroadcastLookupChange(uint32_t changeBits) override;
    void BroadcastChangeNotifications(CChangeNotificationList* notices) override;
    // There are no report windows inside the IDE: the data is deleted.
    void AddReportWindow(CAXReportData* data) override;
    int32_t CountRecordWindows(int32_t kind) override;
    // Whether the defect list window is open.
    bool IsDefectListVisible() override;

    bool HasListWindow() const { return list_ != nullptr; }
    bool HasRecordWindow() const { return record_ != nullptr; }

private:
    // Runs the window with *slot pointing at it, then deletes it.
    void Run(std::unique_ptr<CAddInWindow> window, CAddInWindow** slot);
    void CloseIfLogOnLost(CDBDoc& document);

    CDBDoc* document_;
    CAddInApplicationLink& application_;
    CAddInWindow* list_ = nullptr;
    int32_t listKind_ = 0;
    CAddInWindow* record_ = nullptr;
    int32_t recordKind_ = 0;
};

}  // namespace ax::addins
