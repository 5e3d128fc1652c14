// The defect and task windows of the client as the add-in runs them inside
// an IDE: each list or record window is the client's own, made inside a
// CAddInWindowDialog and run modally by the add-in's window manager
// (addins/core/addin_window_manager.h). What the client does when it shows
// a new window on its MDI frame happens here once, before the modal run
// starts:
// - a list window gets its views' initial update, the document, its stored
//   placement (620 by 430 at 0,0 within its size limits without one), its
//   list, and, when the placement says it was visible, its pop-ups shown and
//   the keyboard focus;
// - a record window gets its views' initial update, its pop-ups shown, and
//   the document with the view mode and the record arguments in one call;
//   Enter presses the view's default button and Escape its Cancel/Close
//   button; a task record window opened for viewing has the focus on that
//   default button.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "addins/core/addin_window_manager.h"
#include "client/shell/framework/window_installation.h"

class CDBDoc;
class CItemDlgBase;
class CRecordToTrackBaseWindow;

namespace ax::addins {

class CAddInWindowDialog;

// A client list window run in a dialog.
class CAddInListWindow : public CAddInWindow {
public:
    using Factory = std::function<CRecordToTrackBaseWindow*()>;
    CAddInListWindow(CDBDoc& document, Factory factory);
    ~CAddInListWindow() override;

    void RunModal() override;
    void AskToClose() override;
    void LookupChanged(uint32_t changeBits) override;
    void ChangeNotifications(CChangeNotificationList* notices) override;
    void RefillFilters() override;

    // While the run lasts: the dialog and the client window in it.
    CAddInWindowDialog* Dialog() const { return dialog_; }
    CRecordToTrackBaseWindow* Window() const;

    // Called once the window is on screen and before the run waits for the
    // user (tests act on the window from here); null: nothing.
    static void SetOnRunning(std::function<void(CAddInListWindow&)> hook);

private:
    CDBDoc& document_;
    Factory factory_;
    CAddInWindowDialog* dialog_ = nullptr;
};

// A client record window run in a dialog.
class CAddInRecordWindow : public CAddInWindow {
public:
    // (document, mode) -> a record window not yet created.
    using Factory = std::function<CItemDlgBase*(CDBDoc*, int32_t mode)>;
    CAddInRecordWindow(CDBDoc& document, const CAddInRecordArgs& args, Factory factory);
    // A list handed over and never given to a view is deleted here.
    ~CAddInRecordWindow() override;

    void RunModal() override;
    void AskToClose() override;
    void LookupChanged(uint32_t changeBits) override;
    void ChangeNotifications(CChangeNotificationList* notices) override;

    CAddInWindowDialog* Dialog() const { return dialog_; }
    CItemDlgBase* Window() const;

    static void SetOnRunning(std::function<void(CAddInRecordWindow&)> hook);

private:
    CDBDoc& document_;
    CAddInRecordArgs args_;
    Factory factory_;
    CAddInWindowDialog* dialog_ = nullptr;
    bool listHandedOver_ = false;
};

// Installs, for its lifetime, the add-in's defect and task windows with the
// add-in's window manager, the document's dialogs the client's defect and
// people windows serve, and the report output of their print and preview
// commands (run on the server); everything comes back out when it goes,
// once the print jobs those commands started have ended.
class CAddInWindowsInstallation {
public:
    CAddInWindowsInstallation();
    ~CAddInWindowsInstallation();
    CAddInWindowsInstallation(const CAddInWindowsInstallation&) = delete;
    CAddInWindowsInstallation& operator=(const CAddInWindowsInstallation&) = delete;

private:
    ax::client::WindowInstallation client_;
    AddInListWindowMaker previousLists_[2];
    AddInRecordWindowMaker previousRecords_[2];
};

}  // namespace ax::addins
