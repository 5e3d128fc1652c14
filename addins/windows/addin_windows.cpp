/*
 * Runs the client's list and record windows modally inside a CAddInWindowDialog and installs the
 * makers that create them. Each RunModal builds the dialog on its stack, has the factory make the
 * client window, hosts it, fills it and waits in Run until it closes. Meanwhile dialog_ points at
 * that local dialog, and lookup changes, notices and close requests from outside reach the client
 * window through it; before and after the run they do nothing. CAddInWindowsInstallation registers
 * a list and a record maker for defects and for tasks, keeps the makers it replaced, and puts them
 * back when it is destroyed.
 */
#include "addins/windows/addin_windows.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMdiArea>
#include <QPushButton>

#include "addins/windows/addin_defect_windows.h"
#include "addins/windows/addin_window_dialog.h"
#include "client/records/defects/defect_list_window.h"
#include "client/records/defects/defect_view.h"
#include "client/records/people/people_windows.h"
#include "client/records/people/task_windows.h"
#include "client/reports/report_output.h"
#include "client/shell/framework/command_ids.h"
#include "client/shell/framework/item_dlg.h"
#include "client/shell/framework/list_window.h"
#include "client/shell/framework/record_list_view.h"
#include "client/shell/framework/server_wait.h"
#include "foundation/values/ax_array.h"
#include "model/record_kinds.h"

namespace ax::addins {

namespace {

// One hook for the whole process, built at first use; it stays set across windows until it is
// replaced or set to null.
std::function<void(CAddInListWindow&)>& AddInListRunningHook() {
    static std::function<void(CAddInListWindow&)> hook;
    return hook;
}

std::function<void(CAddInRecordWindow&)>& AddInRecordRunningHook() {
    static std::function<void(CAddInRecordWindow&)> hook;
    return hook;
}

// The button Enter presses in a record view: OK/Add, else Cancel/Close,
// whichever the view shows first; null when that one is disabled.
QPushButton* AddInDefaultButton(const CItemDlgView& view) {
    // The first button that is shown decides, enabled or not: with OK visible but disabled the
    // answer is null, and Cancel is not tried, so Enter does not close a record the user meant to
    // save.
    for (int id : {ax::client::kCtlOkAdd, ax::client::kCtlCancelClose})
        if (QPushButton* button = view.GetButton(id); button != nullptr && button->isVisibleTo(&view))
            return button->isEnabled() ? button : nullptr;
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- list windows

CAddInListWindow::CAddInListWindow(CDBDoc& document, Factory factory)
    : document_(document), factory_(std::move(factory)) {}

CAddInListWindow::~CAddInListWindow() = default;

void CAddInListWindow::SetOnRunning(std::function<void(CAddInListWindow&)> hook) {
    AddInListRunningHook() = std::move(hook);
}

CRecordToTrackBaseWindow* CAddInListWindow::Window() const {
    // The cast needs no check because RunModal hosts nothing but what the factory returned. Once
    // the window has closed this is null even while dialog_ is still set, which keeps late notices
    // away from it.
    return dialog_ != nullptr && dialog_->IsOpen() ? static_cast<CRecordToTrackBaseWindow*>(dialog_->Hosted())
                                                   : nullptr;
}

void CAddInListWindow::RunModal() {
    // The dialog has to exist before the window is made, since its constructor registers the MDI
    // area the window is created in.
    CAddInWindowDialog dialog;
    CRecordToTrackBaseWindow* window = factory_ ? factory_() : nullptr;
    if (window == nullptr) return;
    // Creating the window in the dialog's area gives its views their initial
    // update; the document names it and loads its filters and list.
    window->Initialize(&document_);
    // A window that did not land in an MDI area was not created. The dialog has not taken it yet,
    // so it is deleted here.
    if (window->mdiArea() == nullptr) {
        delete window;
        return;
    }
    dialog_ = &dialog;
    dialog.Host(window);
    dialog.InitialUpdate();
    // Passing true for hide keeps the dialog off the screen until the list is loaded. The answer
    // is still the stored visible flag, and it decides below about pop-ups and focus.
    const bool visible = dialog.RestoreWindowPlacement(true, QSize(kAddInWindowWidth, kAddInWindowHeight),
                                                       QSize(400, 200), QSize(-1, -1));
    window->ReloadList();
    window->ShowAndActivate();
    if (visible) {
        dialog.ShowOwnedWindows();
        if (CRecordListView* list = window->GetListView()) list->setFocus();
    }
    // The hook is tested again inside the call because it may have been replaced or cleared by the
    // time the call runs.
    if (AddInListRunningHook())
        ax::client::RunOutsideServerWaits(&dialog, [this] {
            if (AddInListRunningHook()) AddInListRunningHook()(*this);
        });
    dialog.Run();
    // The dialog is a local object, so the pointer is cleared before it goes out of scope.
    dialog_ = nullptr;
}

void CAddInListWindow::AskToClose() {
    if (dialog_ != nullptr) dialog_->AskToClose();
}

void CAddInListWindow::LookupChanged(uint32_t changeBits) {
    if (CRecordToTrackBaseWindow* window = Window()) window->OnLookupChange(changeBits);
}

void CAddInListWindow::ChangeNotifications(CChangeNotificationList* notices) {
    if (CRecordToTrackBaseWindow* window = Window()) window->OnChangeNotifications(notices);
}

void CAddInListWindow::RefillFilters() {
    // A closed window gives null and a task list fails the cast, so both are passed over.
    if (auto* defects = dynamic_cast<CDefectListWindow*>(Window())) defects->RefreshFilterDropdown();
}

// ---------------------------------------------------------------- record windows

CAddInRecordWindow::CAddInRecordWindow(CDBDoc& document, const CAddInRecordArgs& args, Factory factory)
    : document_(document), args_(args), factory_(std::move(factory)) {}

CAddInRecordWindow::~CAddInRecordWindow() {
    // Covers a run that never reached SetupForItem: no run at all, a factory that made nothing, or
    // a window without a view.
    if (!listHandedOver_ && args_.ownsList) delete args_.navigation;
}

void CAddInRecordWindow::SetOnRunning(std::function<void(CAddInRecordWindow&)> hook) {
    AddInRecordRunningHook() = std::move(hook);
}

CItemDlgBase* CAddInRecordWindow::Window() const {
    return dialog_ != nullptr && dialog_->IsOpen() ? static_cast<CItemDlgBase*>(dialog_->Hosted()) : nullptr;
}

void CAddInRecordWindow::RunModal() {
    CAddInWindowDialog dialog;
    CItemDlgBase* window = factory_ ? factory_(&document_, args_.mode) : nullptr;
    if (window == nullptr) return;
    dialog_ = &dialog;
    // Creating the window builds its view and gives it its initial update.
    const bool created = window->Create();
    dialog.Host(window);
    dialog.InitialUpdate();
    dialog.ShowOwnedWindows();
    CItemDlgView* view = created ? window->GetItemView() : nullptr;
    // Without a view nothing can take the record or the list. listHandedOver_ stays false, so the
    // destructor still deletes a list that came with ownsList.
    if (view == nullptr) {
        window->Close();
        dialog_ = nullptr;
        return;
    }
    view->SetExtra(args_.extra);
    if (args_.record != nullptr) view->SetInitialRecord(args_.record);
    view->SetupForItem(&document_, args_.mode, args_.navigation, args_.index, args_.ownsList, args_.extra);
    // From here the list is no longer this object's to delete; leaving the flag false would have
    // the destructor delete it a second time.
    listHandedOver_ = true;
    if (auto* defect = dynamic_cast<CAddInDefectViewWindow*>(window)) defect->UpdateEventButtons();
    // The qualified name calls TWindow's own version, passing by any override in the record window
    // classes.
    window->TWindow::ShowAndActivate();
    // Enter and Escape that no control of the view takes.
    dialog.SetOkHandler([view] {
        if (QPushButton* button = AddInDefaultButton(*view)) button->click();
    });
    dialog.SetCancelHandler([view] { view->OnCancelClose(); });
    QWidget* focus = view->GetFirstFocusControl();
    // For a task in mode 2 this replaces the view's first control, and it may be null when the
    // default button is disabled; the focus is then left where it is.
    if (dynamic_cast<CTaskViewWindow*>(window) != nullptr && view->GetMode() == 2) focus = AddInDefaultButton(*view);
    if (focus != nullptr) focus->setFocus();
    if (AddInRecordRunningHook())
        ax::client::RunOutsideServerWaits(&dialog, [this] {
            if (AddInRecordRunningHook()) AddInRecordRunningHook()(*this);
        });
    dialog.Run();
    dialog_ = nullptr;
}

void CAddInRecordWindow::AskToClose() {
    if (dialog_ != nullptr) dialog_->AskToClose();
}

void CAddInRecordWindow::LookupChanged(uint32_t changeBits) {
    if (CItemDlgBase* window = Window()) window->OnLookupChange(changeBits);
}

void CAddInRecordWindow::ChangeNotifications(CChangeNotificationList* notices) {
    if (CItemDlgBase* window = Window()) window->OnChangeNotifications(notices);
}

// ---------------------------------------------------------------- installation

CAddInWindowsInstallation::CAddInWindowsInstallation() {
    ax::client::InstallDefectWindows(client_);
    ax::client::InstallPeopleWindows(client_);
    ax::client::InstallItemReportOutput(client_);
    auto list = [](CAddInListWindow::Factory factory) {
        return [factory](CDBDoc& document, int32_t) -> std::unique_ptr<CAddInWindow> {
            return std::make_unique<CAddInListWindow>(document, factory);
        };
    };
    auto record = [](CAddInRecordWindow::Factory factory) {
        return [factory](CDBDoc& document, const CAddInRecordArgs& args) -> std::unique_ptr<CAddInWindow> {
            return std::make_unique<CAddInRecordWindow>(document, args, factory);
        };
    };
    // Slot 0 holds the defect maker and slot 1 the task maker that were registered before; the
    // destructor relies on the same numbering.
    previousLists_[0] =
        RegisterAddInListWindow(kRecordKindDefect, list([]() -> CRecordToTrackBaseWindow* { return new CAddInDefectListWindow(); }));
    previousLists_[1] =
        RegisterAddInListWindow(kRecordKindTask, list([]() -> CRecordToTrackBaseWindow* { return new CAddInTaskListWindow(); }));
    previousRecords_[0] = RegisterAddInRecordWindow(
        kRecordKindDefect, record([](CDBDoc* document, int32_t) -> CItemDlgBase* { return new CAddInDefectViewWindow(document); }));
    previousRecords_[1] = RegisterAddInRecordWindow(
        kRecordKindTask, record([](CDBDoc* document, int32_t) -> CItemDlgBase* { return new CTaskViewWindow(document); }));
}

CAddInWindowsInstallation::~CAddInWindowsInstallation() {
    // The print jobs the windows started run this library's code on threads
    // of their own, and tell their failures through the host's event queue:
    // both are done before the library may be unloaded.
    ax::client::WaitForReportPrintJobs();
    if (QCoreApplication* application = QCoreApplication::instance())
        QCoreApplication::sendPostedEvents(application, QEvent::MetaCall);
    // The makers go back before client_ is destroyed, as members outlive the destructor's body, so
    // the add-in's windows are unregistered while the client's installations they build on are
    // still in place.
    RegisterAddInRecordWindow(kRecordKindTask, std::move(previousRecords_[1]));
    RegisterAddInRecordWindow(kRecordKindDefect, std::move(previousRecords_[0]));
    RegisterAddInListWindow(kRecordKindTask, std::move(previousLists_[1]));
    RegisterAddInListWindow(kRecordKindDefect, std::move(previousLists_[0]));
}

}  // namespace ax::addins
