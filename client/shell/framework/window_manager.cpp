/*
 * Opens, tracks, informs and closes the windows of one document inside the frame's MDI area. Each
 * record kind has at most one list window, held in a slot; record, report and preview windows are
 * tracked in registered_ until they are destroyed. Factory tables shared by the whole process
 * decide which classes are created, with basic windows for kinds that have no factory. Closing and
 * broadcasting walk the MDI area from the active window down and skip the list and record windows
 * of other documents, while searches and counts of record windows walk registered_.
 */
#include "client/shell/framework/window_manager.h"

#include <map>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "client/shell/document/client_host.h"
#include "client/shell/document/client_registry.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/document/general_prefs.h"
#include "client/shell/document/term_tokens.h"
#include "client/shell/framework/basic_windows.h"
#include "client/shell/framework/command_ids.h"
#include "client/shell/framework/frame_access.h"
#include "client/shell/framework/item_dlg.h"
#include "client/shell/framework/list_window.h"
#include "client/shell/framework/print_options.h"
#include "client/shell/framework/record_list_view.h"
#include "client/shell/services/client_services.h"
#include "foundation/values/ax_file.h"
#include "model/display_settings.h"
#include "model/record_kinds.h"
#include "model/report_data.h"
#include "model/session_rights.h"

namespace reg = ax::platform::registry;
using namespace ax::client;

namespace {

// The window manager's order of the kinds.
constexpr int32_t kKinds[8] = {kRecordKindDefect,     kRecordKindUser,       kRecordKindCustomer,
                               kRecordKindTestConfig, kRecordKindUserGroup,  kRecordKindDefectFilter,
                               kRecordKindReport,     kRecordKindTask};

// One table for the process, not one for each manager: a registration affects every document's
// later windows but none already open.
std::map<int32_t, CAXWindowManager::ListWindowFactory>& ListFactories() {
    static std::map<int32_t, CAXWindowManager::ListWindowFactory> factories;
    return factories;
}

std::map<int32_t, CAXWindowManager::RecordWindowFactory>& RecordFactories() {
    static std::map<int32_t, CAXWindowManager::RecordWindowFactory> factories;
    return factories;
}

// Empty while no report window is installed; AddReportWindow tests for that.
CAXWindowManager::ReportWindowFactory& ReportFactory() {
    static CAXWindowManager::ReportWindowFactory factory;
    return factory;
}

// The framework windows of the MDI area, from the active one down the z-order.
std::vector<QMdiSubWindow*> ActiveFirst() {
    // The result is a copy, so callers may close windows while they walk it. With A, B, C from
    // bottom to top and B active, the order is B, A, C; with C active it is C, B, A.
    std::vector<QMdiSubWindow*> out;
    QMdiArea* area = GetMdiArea();
    if (area == nullptr) return out;
    const QList<QMdiSubWindow*> bottomFirst = area->subWindowList(QMdiArea::StackingOrder);
    QMdiSubWindow* active = area->currentSubWindow();
    // An empty area gives -1 here, and then neither loop runs.
    qsizetype start = bottomFirst.size() - 1;
    if (active != nullptr && bottomFirst.contains(active)) start = bottomFirst.indexOf(active);
    for (qsizetype i = start; i >= 0; --i) out.push_back(bottomFirst[i]);
    // Windows above the active one (none in the usual order) come after it.
    for (qsizetype i = bottomFirst.size() - 1; i > start; --i) out.push_back(bottomFirst[i]);
    return out;
}

// False for a subwindow that is no TWindow as well, so after this test a cast to TWindow cannot
// fail.
bool Live(QMdiSubWindow* window) {
    auto* t = dynamic_cast<TWindow*>(window);
    return t != nullptr && !t->IsClosing();
}

// Whether the window is a list or record window of another document (two
// documents may share the frame, as the tests of two clients do).
bool OfOtherDocument(QMdiSubWindow* window, const CDBDoc* document) {
    // A window that has no document yet is not counted as another's, and neither is one that is
    // neither list nor record window.
    if (auto* list = dynamic_cast<CRecordToTrackBaseWindow*>(window))
        return list->GetDocument() != nullptr && list->GetDocument() != document;
    if (auto* record = dynamic_cast<CItemDlgBase*>(window))
        return record->GetDocument() != nullptr && record->GetDocument() != document;
    return false;
}

}  // namespace

namespace {

// Puts the factory in the table (an empty one takes the kind's entry out); the one it replaced.
template <class Factory>
Factory Replace(std::map<int32_t, Factory>& table, int32_t kind, Factory factory) {
    // Stays empty when the kind had no entry. Passing that empty factory back in later erases the
    // entry, which makes every replacement reversible.
    Factory before;
    if (auto found = table.find(kind); found != table.end()) before = std::move(found->second);
    if (factory)
        table[kind] = std::move(factory);
    else
        table.erase(kind);
    return before;
}

}  // namespace

CAXWindowManager::ListWindowFactory CAXWindowManager::RegisterListWindowClass(int32_t kind,
                                                                              ListWindowFactory factory) {
    return Replace(ListFactories(), kind, std::move(factory));
}

CAXWindowManager::RecordWindowFactory CAXWindowManager::RegisterRecordWindowClass(int32_t kind,
                                                                                  RecordWindowFactory factory) {
    return Replace(RecordFactories(), kind, std::move(factory));
}

CAXWindowManager::ReportWindowFactory CAXWindowManager::RegisterReportWindowClass(ReportWindowFactory factory) {
    // Moving out leaves the stored function in an unspecified state, so the assignment on the next
    // line has to follow even when the new factory is empty.
    ReportWindowFactory before = std::move(ReportFactory());
    ReportFactory() = std::move(factory);
    return before;
}

CAXWindowManager::CAXWindowManager(CDBDoc* document) : document_(document) {}

CAXWindowManager::~CAXWindowManager() {
    // The result does not matter here: a view may refuse to close, or there may be no frame any
    // more. The steps below deal with the windows that are left.
    CloseAllWindows();
    // Windows still on their way out must not reach back to the document.
    for (TWindow* window : registered_)
        if (auto* record = dynamic_cast<CItemDlgBase*>(window)) record->DetachDocument();
    // Reaches lists the sweep above did not close, for instance because it ended early at a
    // refusal.
    for (CRecordToTrackBaseWindow*& list : lists_)
        if (list != nullptr) {
            list->Close();
            list = nullptr;
        }
    registered_.clear();
}

// The position in kKinds is also the index into lists_, so the two must keep the same order and
// length. An unknown kind gives -1.
int CAXWindowManager::Slot(int32_t kind) {
    for (int i = 0; i < 8; ++i)
        if (kKinds[i] == kind) return i;
    return -1;
}

// Returns the slot itself, so that callers can fill or empty it. An unknown kind gets noList_, set
// to null again on each call, so a stray write never lands in a real slot or shows up later.
CRecordToTrackBaseWindow*& CAXWindowManager::ListSlot(int32_t kind) {
    const int slot = Slot(kind);
    if (slot < 0) {
        noList_ = nullptr;
        return noList_;
    }
    return lists_[slot];
}

CRecordToTrackBaseWindow* CAXWindowManager::GetListWindow(int32_t kind) const {
    const int slot = Slot(kind);
    return slot >= 0 ? lists_[slot] : nullptr;
}

// Compares addresses and never reads the window, so it can be called for one that is already being
// torn down. A window in no slot changes nothing.
void CAXWindowManager::ListWindowClosed(CRecordToTrackBaseWindow* window) {
    for (CRecordToTrackBaseWindow*& list : lists_)
        if (list == window) list = nullptr;
}

// Closes from the active window down and stops at the first record view that refuses. It then
// returns false, and the windows closed up to that point stay closed. Without an MDI area or main
// frame there is nothing to do, which counts as success.
bool CAXWindowManager::CloseAllWindows() {
    QMdiArea* area = GetMdiArea();
    if (area == nullptr || GetMainFrame() == nullptr) return true;
    QMdiSubWindow* active = area->currentSubWindow();
    if (active == nullptr) {
        // Nothing is active: the windows are closed all the same.
        const QList<QMdiSubWindow*> all = area->subWindowList(QMdiArea::StackingOrder);
        if (all.isEmpty()) return true;
    }
    reg::Key key;
    // Stored as a single byte. The string is built with an explicit length because a zero byte
    // would otherwise end it. If the key cannot be opened, only this memory is lost and the
    // closing goes on.
    if (active != nullptr && CreateClientKey(&key) == 0)
        key.WriteBinary("LastMaximizedState", std::string(1, active->isMaximized() ? '\1' : '\0'));
    for (QMdiSubWindow* window : ActiveFirst()) {
        if (!Live(window) || OfOtherDocument(window, document_)) continue;
        auto* frame = dynamic_cast<TWindow*>(window);
        if (auto* record = dynamic_cast<CItemDlgBase*>(window)) {
            CItemDlgView* view = record->GetItemView();
            if (view != nullptr) {
                // Asked before anything is done to the window, so a refusal leaves it as it was.
                if (!view->QueryClose()) return false;
                // The question has been settled by QueryClose, so the view no longer counts as
                // changed when Close() runs.
                view->SetChanged(false);
            }
        } else if (auto* list = dynamic_cast<CRecordToTrackBaseWindow*>(window)) {
            // Must come before Close(), while the window still has its position and size.
            list->SaveWindowPlacement();
        }
        frame->Close();
    }
    return true;
}

void CAXWindowManager::CloseAllListWindows() {
    for (int32_t kind : {kRecordKindDefect, kRecordKindUser, kRecordKindCustomer, kRecordKindUserGroup,
                         kRecordKindTestConfig, kRecordKindDefectFilter, kRecordKindReport, kRecordKindTask})
        CloseListWindow(kind);
}

// Does nothing when none of the application's windows is active, so the list then stays open and
// in its slot.
void CAXWindowManager::CloseListWindow(int32_t kind) {
    CRecordToTrackBaseWindow*& list = ListSlot(kind);
    if (list == nullptr || QApplication::activeWindow() == nullptr) return;
    list->SaveWindowPlacement();
    // The slot is emptied before the window closes, so whatever Close() sets off no longer finds
    // it through GetListWindow. list refers to the slot itself, hence the separate pointer.
    CRecordToTrackBaseWindow* closing = list;
    list = nullptr;
    closing->Close();
}

// Makes sure that some list is on screen: 1 if one is visible already, otherwise the result of
// opening the defect list, which is 0 when the user lacks the rights.
int CAXWindowManager::AnyListWindowVisible() {
    for (int32_t kind : {kRecordKindDefect, kRecordKindUser, kRecordKindCustomer, kRecordKindUserGroup,
                         kRecordKindTestConfig, kRecordKindDefectFilter, kRecordKindReport, kRecordKindTask}) {
        CRecordToTrackBaseWindow* list = GetListWindow(kind);
        if (list != nullptr && list->isVisible()) return 1;
    }
    return OpenListWindow(kRecordKindDefect);
}

// Reopens the lists named in the stored record: a 16-bit count, then one 32-bit window code for
// each. Codes stored bottom first, the order ListWindowCodesBottomFirst gives, rebuild the stack,
// as each list shown goes on top of those before it.
void CAXWindowManager::RestoreWindows() {
    CGeneralPrefs* prefs = GetClientHost()->GetPrefs();
    std::unique_ptr<CAXMemFile> record = prefs != nullptr ? prefs->GetWindowStateFile() : nullptr;
    if (record != nullptr) {
        int16_t count = 0;
        // A short read, a zero or a negative count all mean that there is nothing to restore.
        if (record->Read(&count, sizeof count) == sizeof count && count > 0) {
            for (int16_t i = 0; i < count; ++i) {
                int32_t code = 0;
                // A record cut short ends the loop: with a count of 3 and only two codes, two
                // lists are opened.
                if (record->Read(&code, sizeof code) != sizeof code) break;
                const char* status = nullptr;
                int32_t kind = 0;
                switch (code) {
                    case kWindowCodeDefects:
                        status = "Opening %DFLS_L% list window...";
                        kind = kRecordKindDefect;
                        break;
                    case kWindowCodeUsers:
                        status = "Opening user list window...";
                        kind = kRecordKindUser;
                        break;
                    case kWindowCodeUserGroups:
                        status = "Opening group list window...";
                        kind = kRecordKindUserGroup;
                        break;
                    case kWindowCodeTestConfigs:
                        status = "Opening test config list window...";
                        kind = kRecordKindTestConfig;
                        break;
                    case kWindowCodeReports:
                        status = "Opening report list window...";
                        kind = kRecordKindReport;
                        break;
                    case kWindowCodeTasks:
                        status = "Opening workbook window...";
                        kind = kRecordKindTask;
                        break;
                    case kWindowCodeFilters:
                        status = "Opening filter list window...";
                        kind = kRecordKindDefectFilter;
                        break;
                    case kWindowCodeCustomers:
                        status = "Opening customer window...";
                        kind = kRecordKindCustomer;
                        break;
                    // Continues the for loop, not the switch: an unknown code is passed over and
                    // the codes after it are still read.
                    default: continue;
                }
                CAXString text(status);
                // Replaces tokens such as %DFLS_L% with the document's own terms before the text
                // is shown.
                SubstituteTermTokens(document_, text);
                GetClientHost()->ShowStatusText(text.GetCString());
                OpenListWindow(kind);
            }
        }
    }
    // Covers an empty record, and one whose lists were all refused or stayed hidden.
    AnyListWindowVisible();
}

// Brings the kind's list to the front, creating it if need be. Returns 1 when the window exists
// afterwards, even if it stays hidden, and 0 for an unknown kind, a missing right or a window that
// could not be made.
int CAXWindowManager::OpenListWindow(int32_t kind) {
    const ListKindInfo* info = FindListKind(kind);
    if (info == nullptr || Slot(kind) < 0) return 0;
    CRecordToTrackBaseWindow*& list = ListSlot(kind);
    // An existing window, hidden or minimised, is reused with its data. The rights are checked
    // only when a new one is created.
    if (list != nullptr) {
        list->show();
        list->raise();
        list->setEnabled(true);
        if (list->isMinimized()) list->showNormal();
        ActivateWindow(list);
        return 1;
    }
    const CSecurity* security = document_ != nullptr ? document_->GetSecurity() : nullptr;
    bool allowed = false;
    // Any one of the listed rights is enough. Without a document or its security object no right
    // is found, and the list is refused.
    for (int32_t right : info->openRights)
        if (security != nullptr && security->HasRight(right)) {
            allowed = true;
            break;
        }
    if (!allowed) return 0;
    auto factory = ListFactories().find(kind);
    CRecordToTrackBaseWindow* window =
        factory != ListFactories().end() ? factory->second() : new CBasicListWindow(kind);
    if (window == nullptr) return 0;
    // Stored before Initialize so that calls made back into the manager during it find the window,
    // and ListWindowClosed can clear it.
    list = window;
    window->Initialize(document_);
    if (window->mdiArea() == nullptr) {
        // Without an MDI area the window cannot exist.
        list = nullptr;
        // The slot was emptied just above, so it never points at the deleted window.
        delete window;
        return 0;
    }
    // Zero means that the window is to stay hidden. It is loaded all the same and keeps its slot,
    // so a later call only has to show it.
    const int visible = window->RestoreWindowPlacement(true, QSize(620, 430), QSize(400, 200), QSize(-1, -1));
    window->ReloadList();
    if (visible != 0) {
        window->ShowAndActivate();
        if (window->GetListView() != nullptr) window->GetListView()->setFocus();
    }
    return 1;
}

// Only the low byte of keep counts: 1 leaves the list alone, while 0x100 has a zero low byte and
// hides it. Hiding keeps the window in its slot for OpenListWindow to show again.
int CAXWindowManager::HideListWindow(int32_t kind, int keep) {
    if ((keep & 0xFF) != 0) return 0;
    if (CRecordToTrackBaseWindow* list = GetListWindow(kind)) list->hide();
    return 0;
}

// With ownsList set, the caller gives up navigation whatever the outcome: each failing exit goes
// through dropList, which deletes it, and on success it passes to the view with the flag. The
// caller must not use it after a return of 0.
int CAXWindowManager::OpenRecordWindow(int32_t kind, int32_t mode, CAdvDynamicArray* navigation, int32_t index,
                                       bool ownsList, CItemToTrack* record, int32_t extra) {
    auto dropList = [&] {
        if (ownsList) delete navigation;
        return 0;
    };
    // Settled before anything else, so that the checks, the factory and the view all work with the
    // final mode.
    if (mode == 0 && document_ != nullptr && document_->GetUserDisplaySettings() != nullptr &&
        document_->GetUserDisplaySettings()->afterAddAction == 2)
        mode = 3;
    if (FindListKind(kind) == nullptr) return dropList();
    // A report needs an extra value from 1 to 4 unless the mode is 1 or 2. Extra 0 with mode 2
    // passes, extra 0 with mode 0 or 3 is refused, and extra 3 passes in any mode.
    if (kind == kRecordKindReport && !(extra >= 1 && extra <= 4) && mode != 1 && mode != 2) return dropList();
    auto factory = RecordFactories().find(kind);
    // The basic window is given neither mode nor extra value; both reach its view through
    // SetupForItem below.
    CItemDlgBase* window = factory != RecordFactories().end() ? factory->second(document_, mode, extra)
                                                               : new CBasicRecordWindow(document_, kind);
    if (window == nullptr) return dropList();
    window->Create();
    CItemDlgView* view = window->GetItemView();
    // Create() should have made the view. Without one the window is closed here and never tracked.
    if (view == nullptr) {
        window->Close();
        return dropList();
    }
    // Set ahead of SetupForItem, so the view already holds the extra value and the initial record
    // while it is being set up.
    view->SetExtra(extra);
    if (record != nullptr) view->SetInitialRecord(record);
    view->SetupForItem(document_, mode, navigation, index, ownsList, extra);
    // Shown and tracked last, so the window first appears with its record set up.
    AddRecordWindow(window);
    return 1;
}

void CAXWindowManager::AddRecordWindow(CItemDlgBase* window) {
    if (window == nullptr) return;
    window->move(0, 0);
    window->ShowAndActivate();
    Track(window);
    ActivateWindow(window);
}

// Takes data over from the caller: it goes to the installed factory, or is deleted here when there
// is none.
void CAXWindowManager::AddReportWindow(CAXReportData* data) {
    if (data == nullptr) return;
    if (ReportFactory()) {
        if (TWindow* window = ReportFactory()(document_, data)) {
            Track(window);
            ActivateWindow(window);
        }
        // Also reached when the factory returned no window. Nothing is tracked then, and no
        // warning is given here.
        return;
    }
    // No report windows are installed: the report cannot be made here.
    delete data;
    ShowWarning("An error occurred while generating the report.");
}

// Null from OpenPrintPreview means that there is no window to track. Unlike AddReportWindow, this
// neither deletes the data nor warns.
void CAXWindowManager::AddPrintPreviewWindow(CAXReportData* data, const std::string& name) {
    TWindow* window = OpenPrintPreview(document_, data, name);
    if (window == nullptr) return;
    Track(window);
    ActivateWindow(window);
}

// tracker_ is the connection's context, so the connection ends with the manager, and a window
// destroyed after that does not call into it.
void CAXWindowManager::Track(TWindow* window) {
    registered_.push_back(window);
    // A window that goes by itself (a preview closed, or deleted after the
    // database closed it) must leave the list before anything reads it again.
    QObject::connect(window, &QObject::destroyed, &tracker_, [this, window] { RemoveWindow(window); });
}

// Called from the destroyed signal, when only the QObject part of the window is left, so it must
// only compare addresses. A window that is not in the list is ignored.
void CAXWindowManager::RemoveWindow(TWindow* window) {
    if (window == nullptr) return;
    for (auto it = registered_.begin(); it != registered_.end(); ++it)
        if (*it == window) {
            registered_.erase(it);
            return;
        }
}

// The first tracked window whose view holds the edit lock on this record, or null.
// CountEditingWindows asks the view a different question, IsEditing, so the two need not agree.
CItemDlgBase* CAXWindowManager::FindEditingWindow(int32_t kind, int32_t id) {
    for (TWindow* window : registered_)
        if (auto* record = dynamic_cast<CItemDlgBase*>(window))
            if (CItemDlgView* view = record->GetItemView(); view != nullptr && view->IsHoldingLockFor(kind, id))
                return record;
    return nullptr;
}

// Goes by tracked windows, not by what is visible: a window that is closing counts until it is
// removed from registered_.
int32_t CAXWindowManager::CountRecordWindows(int32_t kind) {
    int32_t count = 0;
    for (TWindow* window : registered_)
        if (auto* record = dynamic_cast<CItemDlgBase*>(window))
            if (CItemDlgView* view = record->GetItemView(); view != nullptr && view->GetRecordKind() == kind) ++count;
    return count;
}

int32_t CAXWindowManager::CountEditingWindows(int32_t kind, int32_t id) {
    int32_t count = 0;
    for (TWindow* window : registered_)
        if (auto* record = dynamic_cast<CItemDlgBase*>(window))
            if (CItemDlgView* view = record->GetItemView(); view != nullptr && view->IsEditing(kind, id)) ++count;
    return count;
}

void CAXWindowManager::ActivateWindow(TWindow* window) {
    QMdiArea* area = GetMdiArea();
    if (area == nullptr || GetMainFrame() == nullptr || window == nullptr) return;
    // A window that is already current is left alone, so it is not activated a second time.
    if (area->currentSubWindow() != window) area->setActiveSubWindow(window);
}

// The window is recognised by its kind together with the extra value 2 it was opened with. Other
// windows of the defect filter kind carry a different value and are passed over.
CItemDlgBase* CAXWindowManager::FindAdvancedFindWindow() {
    for (TWindow* window : registered_)
        if (auto* record = dynamic_cast<CItemDlgBase*>(window))
            if (CItemDlgView* view = record->GetItemView();
                view != nullptr && view->GetRecordKind() == kRecordKindDefectFilter && view->GetExtra() == 2)
                return record;
    return nullptr;
}

bool CAXWindowManager::IsDefectListVisible() {
    CRecordToTrackBaseWindow* list = GetListWindow(kRecordKindDefect);
    return list != nullptr && list->isVisible();
}

// Without a defect list window, ids is left as it came in.
void CAXWindowManager::GetDefectListSelection(CAdvDynamicArray& ids) {
    if (CRecordToTrackBaseWindow* list = GetListWindow(kRecordKindDefect)) list->GetSelectedRecordIds(ids);
}

void CAXWindowManager::BroadcastLookupChange(uint32_t changeBits) {
    if (GetMainFrame() == nullptr) return;
    QMdiArea* area = GetMdiArea();
    for (QMdiSubWindow* window : ActiveFirst()) {
        if (!Live(window) || OfOtherDocument(window, document_)) continue;
        if (auto* list = dynamic_cast<CRecordToTrackBaseWindow*>(window)) {
            list->OnLookupChange(changeBits);
            // Only the list that is current rebuilds its menus, and only for this bit: 0x80001
            // does so, 0x1 does not. OnLookupChange has run by then, so the menus follow the new
            // values.
            if ((changeBits & 0x80000) != 0 && area != nullptr && area->currentSubWindow() == window)
                list->UpdateMenus();
        } else if (auto* record = dynamic_cast<CItemDlgBase*>(window)) {
            record->OnLookupChange(changeBits);
        }
    }
}

// All windows are given the same list of notices in turn. It is not freed here and stays the
// caller's.
void CAXWindowManager::BroadcastChangeNotifications(CChangeNotificationList* notices) {
    if (notices == nullptr || GetMainFrame() == nullptr) return;
    for (QMdiSubWindow* window : ActiveFirst()) {
        if (!Live(window) || OfOtherDocument(window, document_)) continue;
        if (auto* list = dynamic_cast<CRecordToTrackBaseWindow*>(window))
            list->OnChangeNotifications(notices);
        else if (auto* record = dynamic_cast<CItemDlgBase*>(window))
            record->OnChangeNotifications(notices);
    }
}

void CAXWindowManager::OnSessionResumed() {
    // The edit windows take their locks again before the lists fetch their
    // rows: nothing of this client comes between a lost lock and its retaking.
    for (QMdiSubWindow* window : ActiveFirst()) {
        if (!Live(window) || OfOtherDocument(window, document_)) continue;
        // A record window without a view has no lock to take back.
        if (auto* record = dynamic_cast<CItemDlgBase*>(window); record != nullptr && record->GetItemView())
            record->GetItemView()->RetakeEditLock();
    }
    for (QMdiSubWindow* window : ActiveFirst()) {
        if (!Live(window) || OfOtherDocument(window, document_)) continue;
        if (auto* list = dynamic_cast<CRecordToTrackBaseWindow*>(window)) list->Refresh();
    }
}

// Moves the windows of a kind from one set of rows to another. It has to run before previous is
// freed, since a window left on the old pointer would paint from freed memory. Null or unchanged
// data needs no move.
void CAXWindowManager::ListDataReplaced(int32_t kind, CAXRecordListData* previous, CAXRecordListData* data) {
    if (previous == nullptr || previous == data) return;
    // Closing windows too: they may paint once more before they go.
    for (QMdiSubWindow* window : ActiveFirst()) {
        if (OfOtherDocument(window, document_)) continue;
        auto* list = dynamic_cast<CRecordToTrackBaseWindow*>(window);
        if (list == nullptr || list->GetRecordKind() != kind) continue;
        // The window and its view each have a data pointer, and they may differ for a while.
        // Either one still on the old data is reason enough to hand over the new.
        const CRecordListView* view = list->GetListView();
        // A window still being built holds no data yet and takes what its
        // own fetch returns.
        if (list->GetListData() == previous || (view != nullptr && view->GetListData() == previous))
            list->TakeListData(data);
    }
}

// Lists only, from the bottom of the stack up: with the filter list lowest, a record window above
// it and the defect list on top, the result is the filter code and then the defect code.
std::vector<int32_t> CAXWindowManager::ListWindowCodesBottomFirst() const {
    std::vector<int32_t> codes;
    QMdiArea* area = GetMdiArea();
    if (area == nullptr) return codes;
    for (QMdiSubWindow* window : area->subWindowList(QMdiArea::StackingOrder)) {
        if (!Live(window) || OfOtherDocument(window, document_)) continue;
        if (auto* list = dynamic_cast<CRecordToTrackBaseWindow*>(window)) codes.push_back(list->GetWindowCode());
    }
    return codes;
}
