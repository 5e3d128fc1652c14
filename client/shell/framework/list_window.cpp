/*
 * Shows the document's list of one record kind in a window with a strip of buttons above it, and
 * keeps the rows, title, Edit menu and display settings in step with that list. StartListWindow
 * joins the parts: the strip supplies the list view and buttons, the document supplies the data.
 * The strip turns clicks, double clicks and Enter into HandleCommand calls on the window and
 * reports selection changes to it. Change notices, refreshes and new data go through ReloadList,
 * which matches the view's row count to the data, sorts and repaints. Window and view share one
 * data pointer, so code that replaces it gives the new one to the view before reloading.
 */
#include "client/shell/framework/list_window.h"

#include <algorithm>
#include <cstdio>

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>

#include "client/shell/document/client_host.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/document/document_dialogs.h"
#include "client/shell/document/general_prefs.h"
#include "client/shell/document/term_tokens.h"
#include "client/shell/framework/command_ids.h"
#include "client/shell/framework/frame_access.h"
#include "client/shell/framework/print_options.h"
#include "client/shell/framework/record_list_view.h"
#include "client/shell/framework/window_manager.h"
#include "client/shell/services/ansi_text.h"
#include "foundation/values/ax_array.h"
#include "model/change_notification.h"
#include "model/display_settings.h"
#include "model/lookup.h"
#include "model/record_kinds.h"
#include "model/record_list.h"
#include "model/session_rights.h"

using namespace ax::client;

namespace {

constexpr int kStripButtonHeight = 26;
constexpr int kStripMargin = 4;

CAXWindowManager* ListManagerOf(CDBDoc* document) {
    // Null without a document, and also when the document's manager is of another class, so
    // callers need only one test.
    return document != nullptr ? dynamic_cast<CAXWindowManager*>(document->GetWindowManager()) : nullptr;
}

// The access bits of a filter or report row: the server puts them into the
// row's flags (the row's access word holds its view and edit permission).
int32_t AccessOf(const CAXRecordListData* data, int32_t id, bool* found) {
    *found = false;
    // A linear search over rows counted from 1. Access bits of 0 are a valid answer for a row that
    // exists, so a missing row is told apart through found, not through the result.
    const CAXRecordList* list = data != nullptr ? data->m_list : nullptr;
    for (int32_t i = 1; list != nullptr && i <= list->GetRowCount(); ++i) {
        const CAXRecordListRow* row = list->GetRowAt(i);
        if (row != nullptr && row->m_recordId == id) {
            *found = true;
            return static_cast<int32_t>(row->m_flags);
        }
    }
    return 0;
}

}  // namespace

// Drops from ids each record whose row is missing from data or lacks the access bit. Without data
// nothing can be checked and ids stays as it was.
void KeepPermittedRecords(const CAXRecordListData* data, CAdvDynamicArray& ids, int32_t bit) {
    if (data == nullptr) return;
    // Runs from the last position down, so that a removal shifts only entries already looked at.
    // With ids 5, 8, 9 and 8 refused, position 2 goes and position 1 is still 5.
    for (int32_t i = ids.GetCount(); i >= 1; --i) {
        bool found = false;
        const int32_t access = AccessOf(data, ids.GetValueAt(i), &found);
        if (!found || (access & bit) == 0) ids.RemoveItems(1, i);
    }
}

// ---------------------------------------------------------------- window

CRecordToTrackBaseWindow::CRecordToTrackBaseWindow() = default;
CRecordToTrackBaseWindow::~CRecordToTrackBaseWindow() = default;

// Does not look at the selection: once there is a list view, the three buttons are enabled. The
// menu commands test for a selection themselves in OnCmdMsg.
void CRecordToTrackBaseWindow::UpdateCommandButtons() {
    if (listView_ == nullptr) return;
    for (QPushButton* b : {viewButton_, editButton_, deleteButton_})
        if (b != nullptr) b->setEnabled(true);
}

// Builds a title such as "Defects - (12 items, 3 selected)"; only a count of exactly 1 takes the
// singular, so an empty list reads "0 items". The row count comes from the data, not the view, so
// call this after the data has changed. A text over 511 characters is cut to fit the buffer.
void CRecordToTrackBaseWindow::UpdateTitle() {
    const int n = listData_ != nullptr && listData_->m_list != nullptr ? listData_->m_list->GetRowCount() : 0;
    const int s = listView_ != nullptr ? listView_->GetSelectedCount() : 0;
    char text[512];
    if (n == 1)
        std::snprintf(text, sizeof text, "%s - (1 item, %d selected)", title_.c_str(), s);
    else
        std::snprintf(text, sizeof text, "%s - (%d items, %d selected)", title_.c_str(), n, s);
    SetTitle(text);
}

void CRecordToTrackBaseWindow::AttachDocument(CDBDoc* document) {
    Create();
    document_ = document;
    // Both must be set before this call, or the view gets neither data nor column settings.
    if (listData_ != nullptr && listView_ != nullptr) {
        listView_->SetListData(listData_);
        listView_->LoadColumnSettings();
        UpdateCommandButtons();
    }
}

// Brings the view in line with the data. The view's rows are added empty, so only their number has
// to match the list. A data object without a list counts as no rows and empties the view.
void CRecordToTrackBaseWindow::ReloadList() {
    if (listData_ == nullptr || listView_ == nullptr) return;
    listView_->RebuildColumns();
    // Painting is held back until the rows are counted and sorted, so that no half-adjusted list
    // shows.
    listView_->setUpdatesEnabled(false);
    const int n = listData_->m_list != nullptr ? listData_->m_list->GetRowCount() : 0;
    int a = listView_->GetItemCount();
    // When the view holds over five thirds of the rows needed, it is emptied and refilled instead
    // of trimmed. For 60 records, 100 rows give 40 * 1.5 = 60, not above 60, and the last 40 are
    // deleted; 101 rows give 61.5, and all are cleared and 60 added.
    if (static_cast<double>(a - n) * 1.5 > static_cast<double>(n)) {
        listView_->DeleteAllItems();
        a = 0;
    }
    if (a < n)
        listView_->AppendEmptyRows(n - a);
    else if (a > n)
        listView_->DeleteLastItems(a - n);
    // Sorting needs the document's lookup, so without a document the rows keep the order they
    // have.
    if (listData_->m_list != nullptr && document_ != nullptr) listData_->m_list->Sort(document_->GetLookup());
    listView_->setUpdatesEnabled(true);
    listView_->GetModel()->HeaderChanged();
    listView_->viewport()->repaint();
    UpdateTitle();
}

// Replaces the pointer without deleting the former data. The view gets the new data before
// ReloadList, which would otherwise size and paint it while it still pointed to the old.
void CRecordToTrackBaseWindow::TakeListData(CAXRecordListData* data) {
    listData_ = data;
    if (listView_ != nullptr) listView_->SetListData(data);
    ReloadList();
}

void CRecordToTrackBaseWindow::GetSelectedRecordIds(CAdvDynamicArray& ids) {
    if (listView_ != nullptr) listView_->GetSelectedRecordIds(ids);
}

void CRecordToTrackBaseWindow::Print() {
    RunListPrint(*this);
}

void CRecordToTrackBaseWindow::PrintPreview() {
    ShowPrintPreview(document_, BuildReportData(), title_);
}

void CRecordToTrackBaseWindow::TextExport() {
    if (document_ == nullptr) return;
    CAdvDynamicArray ids;
    GetSelectedRecordIds(ids);
    // The ids live on the stack and are valid only until this call returns. With nothing selected,
    // null is passed, not an empty array.
    DocumentDialogs().RunTextExportDialog(*document_, ids.GetCount() > 0 ? &ids : nullptr, recordKind_);
}

void CRecordToTrackBaseWindow::XmlExport() {
    if (document_ == nullptr) return;
    // Allocated on the heap, unlike in TextExport, and not deleted here once it is passed on. An
    // empty one is deleted at once and null passed in its place.
    auto* ids = new CAdvDynamicArray();
    GetSelectedRecordIds(*ids);
    if (ids->GetCount() == 0) {
        delete ids;
        ids = nullptr;
    }
    DocumentDialogs().RunXmlExportDialog(*document_, ids, recordKind_);
}

void CRecordToTrackBaseWindow::OnSelectionChanged() {
    UpdateCommandButtons();
    UpdateTitle();
}

void CRecordToTrackBaseWindow::OnChangeNotifications(CChangeNotificationList* notices) {
    if (notices == nullptr || listData_ == nullptr || listData_->m_list == nullptr) return;
    CAdvDynamicArray selected;
    // The selection is read before any row goes, so that ApplyRowChanges can put it back by record
    // id.
    GetSelectedRecordIds(selected);
    CAdvDynamicArray refetch;
    bool removed = false;
    for (int32_t i = 1; i <= notices->GetCount(); ++i) {
        const CChangeNotification* n = notices->GetItem(i);
        if (n == nullptr || n->m_recordKind != recordKind_) continue;
        // Types 1 and 2 drop the row and ask for it again; type 3 only drops it. Notices (1,
        // record 7) and (3, record 9) thus remove both rows and leave 7 alone in refetch. Notices
        // for other record kinds are passed over.
        if (n->m_changeType == 1 || n->m_changeType == 2) {
            listData_->m_list->RemoveRecord(n->m_recordId);
            refetch.AppendValue(n->m_recordId);
            removed = true;
        } else if (n->m_changeType == 3) {
            listData_->m_list->RemoveRecord(n->m_recordId);
            removed = true;
        }
    }
    ApplyRowChanges(refetch, removed, selected);
}

void CRecordToTrackBaseWindow::ApplyRowChanges(CAdvDynamicArray& refetch, bool changed,
                                               const CAdvDynamicArray& selected) {
    // The fetch comes before ReloadList, so that rows it puts into the list are counted and sorted
    // with the rest.
    if (refetch.GetCount() > 0 && document_ != nullptr) document_->FetchRecordList(recordKind_, &refetch, true);
    if (changed) {
        ReloadList();
        // Selected again after the reload, by id, because sorting may have moved the records to
        // other rows.
        if (listView_ != nullptr) listView_->SelectRecords(selected, false);
    }
}

// Connects the window, its strip and the document. The record kind must already be set, as both
// the strip and the record list are asked for by it.
void CRecordToTrackBaseWindow::StartListWindow(CDBDoc* document, CRecordToTrackBaseView& strip,
                                               const std::string& title, const char* placementName,
                                               int viewTemplate, const char* helpTopic) {
    document_ = document;
    title_ = title;
    // The placement name, template, icon and help topic are set before AttachDocument, which calls
    // Create.
    SetPlacementName(placementName);
    SetViewTemplate(viewTemplate);
    SetIcon(ApplicationIcon());
    SetHelpTopic(helpTopic);
    listView_ = strip.GetListView();
    strip.SetDocument(document, recordKind_);
    // Fetched before AttachDocument, which hands the data to the view only when it is there.
    listData_ = document != nullptr ? document->GetRecordList(recordKind_, nullptr, true, false) : nullptr;
    AttachDocument(document);
    // Taken after AttachDocument, so the UpdateCommandButtons call in there does not yet act on
    // this strip's buttons.
    addButton_ = strip.GetButton(kCtlListAdd);
    viewButton_ = strip.GetButton(kCtlListView);
    editButton_ = strip.GetButton(kCtlListEdit);
    deleteButton_ = strip.GetButton(kCtlListDelete);
}

void CRecordToTrackBaseWindow::OnLookupChange(uint32_t changeBits) {
    if (listView_ != nullptr) {
        listView_->OnLookupChange(changeBits);
        listView_->GetModel()->HeaderChanged();
    }
}

void CRecordToTrackBaseWindow::Refresh() {
    if (listData_ != nullptr && listData_->m_list != nullptr) {
        // The rows and both codes of the list are reset together before the document is asked for
        // the list again.
        listData_->m_list->DeleteAll();
        listData_->m_list->m_primaryCode = 0;
        listData_->m_list->m_secondaryCode = -1;
    }
    if (document_ == nullptr) return;
    // Changed column settings are saved before the list is fetched and the columns are rebuilt.
    // Clearing the flag keeps Close from saving the same settings a second time.
    if (listView_ != nullptr && listView_->SettingsChanged()) {
        document_->SaveDisplaySettings(recordKind_);
        listView_->ClearSettingsChanged();
    }
    listData_ = document_->GetRecordList(recordKind_, nullptr, true, false);
    if (listView_ != nullptr) listView_->SetListData(listData_);
    ReloadList();
    if (listView_ != nullptr) listView_->RebuildColumns();
}

void CRecordToTrackBaseWindow::Duplicate() {
    if (document_ == nullptr) return;
    CAdvDynamicArray ids;
    GetSelectedRecordIds(ids);
    if (ids.GetCount() > 0) document_->DuplicateRecords(recordKind_, ids);
}

// Swaps the two buttons' fonts when a double click edits and the user has the given right; in
// other cases, also without settings or security, View has font 4 and Edit font 3. A right of -1
// leaves the fonts alone.
void CRecordToTrackBaseWindow::SetCaptionFonts(int32_t right) {
    if (right == -1 || viewButton_ == nullptr || editButton_ == nullptr) return;
    const CUserDisplaySettings* settings = document_ != nullptr ? document_->GetUserDisplaySettings() : nullptr;
    const bool swap = document_ != nullptr && document_->GetSecurity() != nullptr &&
                      document_->GetSecurity()->HasRight(right) && settings != nullptr &&
                      settings->doubleClickEdits != 0;
    viewButton_->setFont(SharedFont(swap ? 3 : 4));
    editButton_->setFont(SharedFont(swap ? 4 : 3));
}

std::vector<int> CRecordToTrackBaseWindow::KindMenuCommands() const {
    switch (recordKind_) {
        case kRecordKindDefect: return {kCmdTransfer};
        case kRecordKindCustomer:
            return {kCmdTransfer, kCmdActivate, kCmdInactivate, kCmdPromoteCustomer, kCmdAddGlobalCustomer};
        case kRecordKindUser: return {kCmdTransfer, kCmdActivate, kCmdInactivate, kCmdPromoteUser, kCmdAddGlobalUser};
        default: return {};
    }
}

void CRecordToTrackBaseWindow::UpdateMenus() {
    QMenu* edit = FindTopMenu(QStringLiteral("&Edit"));
    if (edit == nullptr) return;
    // The items of the window active before (one closed without being
    // deactivated among them) make way for this window's.
    RemoveRecordCommands();
    QAction* selectAll = FindCommandAction(edit, kCmdSelectAll);
    if (selectAll == nullptr) return;
    const QList<QAction*> actions = edit->actions();
    const qsizetype at = actions.indexOf(selectAll);
    // The items go in front of the action after Select All; when Select All is the last action
    // there is none, and nothing is inserted.
    if (at < 0 || at + 1 >= actions.size()) return;
    QAction* before = actions[at + 1];
    // Each item takes its text and shortcut from this window's update handler.
    auto insert = [this, edit, before](int id) {
        CCmdUI ui(id);
        const bool stated = id != 0 && OnCmdMsg(id, &ui) && ui.GetText().has_value();
        InsertCommand(edit, before, id, stated ? *ui.GetText() : QString());
    };
    // Each item is inserted before the same action, so the menu shows them in the order of these
    // calls.
    insert(0);
    insert(kCmdDuplicate);
    for (int id : KindMenuCommands()) insert(id);
    insert(0);
    insert(kCmdViewSelected);
    insert(kCmdEditSelected);
    insert(kCmdDeleteSelected);
}

void CRecordToTrackBaseWindow::OnMDIActivate(bool activate) {
    TWindow::OnMDIActivate(activate);
    if (activate) UpdateMenus();
}

void CRecordToTrackBaseWindow::Close() {
    SaveWindowPlacement();
    if (CAXWindowManager* manager = ListManagerOf(document_)) manager->ListWindowClosed(this);
    if (listView_ != nullptr && listView_->SettingsChanged() && document_ != nullptr) {
        document_->SaveDisplaySettings(recordKind_);
        listView_->ClearSettingsChanged();
    }
    // Comes last, as the steps above still use the window, its view and its document.
    TWindow::Close();
}

// With ui set the call only asks for a command's text and state; with null it runs the command.
// TFrame goes first, and what it handles does not reach the cases below.
bool CRecordToTrackBaseWindow::OnCmdMsg(int id, CCmdUI* ui) {
    if (TFrame::OnCmdMsg(id, ui)) return true;
    // For commands that are enabled whenever asked about. Reports the command as handled in both
    // uses.
    auto run = [ui](auto&& f) {
        if (ui != nullptr)
            ui->Enable(true);
        else
            f();
        return true;
    };
    switch (id) {
        case kCmdViewSelected:
            if (ui != nullptr) {
                ui->SetText(QStringLiteral("&View"));
                ui->Enable(listView_ != nullptr && listView_->HasSelection());
                return true;
            }
            ViewSelected();
            return true;
        case kCmdEditSelected:
            if (ui != nullptr) {
                ui->SetText(QStringLiteral("&Edit"));
                ui->Enable(listView_ != nullptr && listView_->HasSelection());
                return true;
            }
            EditSelected();
            return true;
        case kCmdDeleteSelected:
            if (ui != nullptr) {
                ui->SetText(QStringLiteral("&Delete"));
                ui->Enable(listView_ != nullptr && listView_->HasSelection());
                return true;
            }
            DeleteSelected();
            return true;
        case kCmdDuplicate:
            if (ui != nullptr) {
                ui->SetText(QStringLiteral("D&uplicate"));
                ui->Enable(listView_ != nullptr && listView_->HasSelection());
                return true;
            }
            Duplicate();
            return true;
        case kCmdSelectAll:
            return run([this] {
                if (listView_ != nullptr) listView_->SelectAllRows();
            });
        case kCmdRefresh: return run([this] { Refresh(); });
        case kCmdPrint:
            // A state query is answered with false, so this case does not itself enable Print.
            if (ui != nullptr) return false;
            Print();
            return true;
        case kCmdPrintPreview: {
            // The preview of what Print prints, under Print's rule.
            CCmdUI print(kCmdPrint);
            // Asks for Print's state without printing. Preview needs both a true return and an
            // enabled state, so a query nobody answers leaves it disabled.
            const bool may = OnCmdMsg(kCmdPrint, &print) && print.IsEnabled();
            if (ui != nullptr)
                ui->Enable(may);
            else if (may)
                PrintPreview();
            return true;
        }
        case kCmdTextExport:
            if (ui != nullptr) return false;
            TextExport();
            return true;
        case kCmdXmlExport:
            if (ui != nullptr) return false;
            XmlExport();
            return true;
        default: return false;
    }
}

// ---------------------------------------------------------------- strip view

CRecordToTrackBaseView::CRecordToTrackBaseView() = default;

CRecordToTrackBaseWindow* CRecordToTrackBaseView::Owner() const {
    return dynamic_cast<CRecordToTrackBaseWindow*>(GetOwnerWindow());
}

// The positions follow the order in which BuildTemplate makes the buttons: View, Add, Edit,
// Delete. OnInitialUpdate relies on the same order.
QPushButton* CRecordToTrackBaseView::GetButton(int id) const {
    switch (id) {
        case kCtlListView: return buttons_[0];
        case kCtlListAdd: return buttons_[1];
        case kCtlListEdit: return buttons_[2];
        case kCtlListDelete: return buttons_[3];
        default: return nullptr;
    }
}

// Lays out the strip at its initial size of 600 by 340, from which later resizing is measured. The
// buttons start at x = 4, 72, 140 and 208.
bool CRecordToTrackBaseView::BuildTemplate(int templateId, QSize* size) {
    // Every list window's strip: four buttons in a row, the list below.
    const struct {
        int id;
        const char* text;
    } buttons[4] = {{kCtlListView, "View"}, {kCtlListAdd, "Add"}, {kCtlListEdit, "Edit"}, {kCtlListDelete, "Delete"}};
    int x = kStripMargin;
    for (int i = 0; i < 4; ++i) {
        auto* b = Named(new QPushButton(QString::fromLatin1(buttons[i].text), this), buttons[i].id);
        // Reachable by Tab but not focused by a click, so clicking a button leaves the keyboard
        // focus where it was.
        b->setFocusPolicy(Qt::TabFocus);
        b->setGeometry(x, kStripMargin, 64, kStripButtonHeight);
        x += 64 + kStripMargin;
        buttons_[i] = b;
    }
    connect(buttons_[0], &QPushButton::clicked, this, [this] {
        if (Owner() != nullptr) Owner()->HandleCommand(kListView, 0);
    });
    connect(buttons_[1], &QPushButton::clicked, this, [this] {
        if (Owner() != nullptr) Owner()->HandleCommand(kListAdd, 0);
    });
    connect(buttons_[2], &QPushButton::clicked, this, [this] {
        if (Owner() != nullptr) Owner()->HandleCommand(kListEdit, 0);
    });
    connect(buttons_[3], &QPushButton::clicked, this, [this] {
        if (Owner() == nullptr) return;
        Owner()->HandleCommand(kListDelete, 0);
        // Brings the title's item and selection counts up to date after the command.
        Owner()->OnSelectionChanged();
    });
    CRecordListView* list = GetListView();
    list->setParent(this);
    // 4 * 2 + 26 = 34, so the list starts below the buttons and has 340 - 34 = 306 of height.
    const int top = kStripMargin * 2 + kStripButtonHeight;
    listInitial_ = QRect(0, top, 600, 340 - top);
    list->setGeometry(listInitial_);
    connect(list, &QAbstractItemView::doubleClicked, this, [this] {
        if (Owner() != nullptr) Owner()->HandleCommand(kListDefaultAction, 0);
    });
    *size = QSize(600, 340);
    (void)templateId;
    return true;
}

void CRecordToTrackBaseView::SetDocument(CDBDoc* document, int32_t recordKind) {
    document_ = document;
    // Must come before the connection below, which is made to the selection model the list has at
    // that moment. Each call connects once more, so a second call with the same model would report
    // each change twice.
    GetListView()->Initialize(document, recordKind);
    // Selection changes reach the window, except those the list makes itself.
    if (QItemSelectionModel* selection = GetListView()->selectionModel())
        connect(selection, &QItemSelectionModel::selectionChanged, this, [this] {
            if (!GetListView()->IsSelecting() && Owner() != nullptr) Owner()->OnSelectionChanged();
        });
}

// When the window is not a list window the list's owner becomes null, and Owner() gives null too,
// so the strip's buttons do nothing.
void CRecordToTrackBaseView::OnAttach(TFrame* window) {
    SetOwnerWindow(window);
    GetListView()->SetOwner(dynamic_cast<CRecordToTrackBaseWindow*>(window));
}

void CRecordToTrackBaseView::OnInitialUpdate() {
    TView::OnInitialUpdate();
    // View, Edit and Delete start disabled, Add stays usable. The window's UpdateCommandButtons
    // enables them later.
    for (int i : {0, 2, 3}) buttons_[i]->setEnabled(false);
    const std::string* tips[4] = {&viewTip, &addTip, &editTip, &deleteTip};
    for (int i = 0; i < 4; ++i) {
        CAXString tip(tips[i]->c_str());
        // The terms are replaced through the document the strip has at this moment; a document set
        // later does not change the tips.
        SubstituteTermTokens(document_, tip);
        buttons_[i]->setToolTip(FromAnsi(tip.GetCString()));
    }
    tipsCreated_ = true;
    AttachListAnchor();
}

// From here on the list grows with the view; resizeEvent leaves it alone until this has run. Only
// the right and bottom edges move: a view 200 wider and 160 higher than its initial size makes the
// list 800 by 466, still starting at y = 34.
void CRecordToTrackBaseView::AttachListAnchor() {
    listAnchored_ = true;
    const QSize grow = size() - GetInitialSize();
    GetListView()->setGeometry(listInitial_.adjusted(0, 0, grow.width(), grow.height()));
}

void CRecordToTrackBaseView::HandleKey(QKeyEvent* event) {
    // Return and the keypad's Enter do what a double click does. Without an owner they go to the
    // list like other keys.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && Owner() != nullptr) {
        Owner()->HandleCommand(kListDefaultAction, 0);
        return;
    }
    GetListView()->OnKeyDown(event);
}

void CRecordToTrackBaseView::resizeEvent(QResizeEvent* event) {
    TView::resizeEvent(event);
    if (!listAnchored_) return;
    // Measured from the initial size each time, not from the last one, so repeated resizing adds
    // up no error and shrinking back restores the first layout.
    const QSize grow = event->size() - GetInitialSize();
    GetListView()->setGeometry(listInitial_.adjusted(0, 0, grow.width(), grow.height()));
}
