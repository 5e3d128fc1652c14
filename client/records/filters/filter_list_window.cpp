/*
 * Turns the user's selection in the filter list into open, delete and duplicate requests on the
 * document, and keeps the buttons, menu texts and fonts in step with the user's rights. Two checks
 * apply in turn: session rights decide whether a command is enabled, then the access bits of the
 * list rows thin out the selected ids just before a request is made. Strip codes arrive through
 * HandleCommand and menu commands through OnCmdMsg, and both rely on the document, list view, list
 * data and button pointers that Initialize sets. Until then these pointers may be null, so the
 * methods test them first.
 */
#include "client/records/filters/filter_list_window.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>

#include "client/shell/document/db_doc.h"
#include "client/shell/document/term_tokens.h"
#include "client/shell/framework/command_ids.h"
#include "client/shell/framework/frame_access.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"
#include "foundation/values/ax_array.h"
#include "model/display_settings.h"
#include "model/record_kinds.h"
#include "model/record_list.h"
#include "model/session_rights.h"

using namespace ax::client;

namespace {

// The filter list's columns and the column menu's command of each.
constexpr int kColumnName = 32844;
constexpr int kColumnDescription = 32845;
constexpr int kColumnOwner = 32846;
constexpr int kColumnAccess = 32847;

// One bit of the mask passed to OnLookupChange; it is tested with a bitwise and, so other changes
// reported in the same call do not hide it.
constexpr uint32_t kBitNameOrder = 0x20000000;

const CSecurity* SecurityOf(CDBDoc* document) {
    return document != nullptr ? document->GetSecurity() : nullptr;
}

// A missing document or security object counts as a right not held, so commands stay disabled
// rather than enabled when there is no session to ask.
bool Has(CDBDoc* document, int32_t right) {
    const CSecurity* security = SecurityOf(document);
    return security != nullptr && security->HasRight(right);
}

// Without user settings the answer is false, which makes viewing the default action.
bool DoubleClickEdits(CDBDoc* document) {
    const CUserDisplaySettings* settings = document != nullptr ? document->GetUserDisplaySettings() : nullptr;
    return settings != nullptr && settings->doubleClickEdits != 0;
}

std::string WithTerms(CDBDoc* document, const char* text) {
    CAXString s(text);
    SubstituteTermTokens(document, s);
    // The length is read after the substitution, because replacing a token can make the text
    // longer or shorter.
    return std::string(s.GetCString(), static_cast<size_t>(s.GetLength()));
}

}  // namespace

// ---------------------------------------------------------------- list view

CFilterListView::CFilterListView() {
    // Column numbers start at 1, as in the loop of OnLookupChange.
    SetCommandTable({{1, kColumnName}, {2, kColumnDescription}, {3, kColumnOwner}, {4, kColumnAccess}});
}

// Either right is enough. A view without an owner has no document, and Has then answers false.
bool CFilterListView::CanEdit() const {
    CRecordToTrackBaseWindow* owner = GetOwner();
    CDBDoc* document = owner != nullptr ? owner->GetDocument() : nullptr;
    return Has(document, 84) || Has(document, 20);
}

bool CFilterListView::CanView() const {
    CRecordToTrackBaseWindow* owner = GetOwner();
    CDBDoc* document = owner != nullptr ? owner->GetDocument() : nullptr;
    return Has(document, 83) || Has(document, 19);
}

void CFilterListView::OnBuildContextMenu(QMenu* menu) {
    menu->setTitle(QStringLiteral("Filter Actions"));
    const struct {
        int id;
        const char* text;
    } texts[] = {{kCmdViewSelected, "View Filter..."}, {kCmdEditSelected, "Edit Filter..."},
                 {kCmdDeleteSelected, "Delete Filter"}};
    // The standard entries are only renamed here; an entry that is not in the menu is skipped
    // without an error.
    for (const auto& t : texts)
        if (QAction* action = FindCommandAction(menu, t.id)) action->setText(QString::fromLatin1(t.text));
    menu->addSeparator();
    AddCommand(menu, kCmdDuplicate, QStringLiteral("Duplicate Filter"));
}

// Repaints without fetching anything: the stored rows stay valid and only the way names are drawn
// has changed. One column with field 3 is enough to need it, so the search ends at the first.
void CFilterListView::OnLookupChange(uint32_t changeBits) {
    if ((changeBits & kBitNameOrder) == 0) return;
    for (int i = 1; i <= GetColumnCount(); ++i)
        if (const CRecordListColumn* column = GetColumnRecord(i); column != nullptr && column->field == 3) {
            viewport()->update();
            return;
        }
}

CFilterListCtrlView::CFilterListCtrlView() {
    addTip = "Add Filter";
    viewTip = "View Filter";
    editTip = "Edit Filter";
    deleteTip = "Delete Filter";
}

// ---------------------------------------------------------------- window

CFilterListWindow::CFilterListWindow() {
    // Set before Initialize runs, which passes the kind to the view and uses it to ask for the
    // list data.
    recordKind_ = kRecordKindDefectFilter;
}

bool CFilterListWindow::HasRight(int32_t right) const {
    return Has(document_, right);
}

bool CFilterListWindow::HasSelection() const {
    return listView_ != nullptr && listView_->GetSelectedCount() != 0;
}

int32_t CFilterListWindow::GetWindowCode() const {
    return kWindowCodeFilters;
}

// The order matters. The list view and the four buttons must be looked up before the last two
// calls, since those return without doing anything while a button pointer is null.
void CFilterListWindow::Initialize(CDBDoc* document) {
    document_ = document;
    title_ = "Filters";
    SetPlacementName("FilterListPos");
    SetViewTemplate(kViewTemplate);
    SetIcon(ApplicationIcon());
    SetHelpTopic("Filters.html");
    listView_ = view_.GetListView();
    view_.SetDocument(document, recordKind_);
    listData_ = document != nullptr ? document->GetRecordList(recordKind_, nullptr, true, false) : nullptr;
    AttachDocument(document);
    editButton_ = view_.GetButton(kCtlListEdit);
    addButton_ = view_.GetButton(kCtlListAdd);
    viewButton_ = view_.GetButton(kCtlListView);
    deleteButton_ = view_.GetButton(kCtlListDelete);
    ApplyDefaultButtonFont();
    UpdateCommandButtons();
}

// Font 4 marks the button that matches kListDefaultAction and font 3 the other one. The condition
// has to agree with that case in HandleCommand, or the marked button would differ from what a
// double click opens. A user with the setting on but neither right 84 nor 20 still gets View
// marked.
void CFilterListWindow::ApplyDefaultButtonFont() {
    if (viewButton_ == nullptr || editButton_ == nullptr) return;
    const bool swap = (HasRight(84) || HasRight(20)) && DoubleClickEdits(document_);
    viewButton_->setFont(SharedFont(swap ? 3 : 4));
    editButton_->setFont(SharedFont(swap ? 4 : 3));
}

// Add depends on its right alone; the other three also need a selection. For example, with right
// 83 only and one row selected, just View is enabled.
void CFilterListWindow::UpdateCommandButtons() {
    if (listView_ == nullptr || addButton_ == nullptr || viewButton_ == nullptr || editButton_ == nullptr ||
        deleteButton_ == nullptr)
        return;
    addButton_->setEnabled(HasRight(18));
    const bool selected = HasSelection();
    viewButton_->setEnabled(selected && (HasRight(19) || HasRight(83)));
    editButton_->setEnabled(selected && (HasRight(20) || HasRight(84)));
    deleteButton_->setEnabled(selected && (HasRight(21) || HasRight(85)));
}

// Returns 0 for a code dealt with here, even if the command then did nothing, and the code itself
// for one it does not know.
int CFilterListWindow::HandleCommand(int code, int) {
    switch (code) {
        case kListView: OpenRecords(2); return 0;
        case kListAdd: OpenRecords(0); return 0;
        case kListEdit: OpenRecords(1); return 0;
        case kListDelete:
            DeleteSelected();
            // Deleting drops the selection, so the buttons that need one have to be evaluated
            // again.
            UpdateCommandButtons();
            return 0;
        case kListDefaultAction:
            // Edit rights are tested first because only they let the double click setting choose
            // between mode 1 and mode 2. With view rights alone the setting is ignored, and with
            // neither nothing opens.
            if (HasRight(84) || HasRight(20))
                OpenRecords(DoubleClickEdits(document_) ? 1 : 2);
            else if (HasRight(83) || HasRight(19))
                OpenRecords(2);
            return 0;
        case kCommandReapplyFonts: ApplyDefaultButtonFont(); return 0;
        default: return code;
    }
}

// Mode 0 needs no selection and opens an empty record window at once. For the other modes one
// selected filter is widened to the whole permitted list, while several selected filters are kept
// as they are.
void CFilterListWindow::OpenRecords(int mode) {
    if (document_ == nullptr) return;
    if (mode == 0) {
        document_->OpenRecordWindow(recordKind_, 0, nullptr, 1, false, 0);
        return;
    }
    // Allocated on the heap because it is handed to OpenRecordWindow at the end. Each return
    // before that call has to delete it.
    auto* ids = new CAdvDynamicArray();
    GetSelectedRecordIds(*ids);
    const int32_t selected = ids->GetCount();
    if (selected == 0) {
        delete ids;
        return;
    }
    const bool edit = mode == 1;
    const int32_t bit = edit ? kAccessEdit : kAccessView;
    int32_t position = 1;
    if (selected == 1) {
        // Remembered now, because the array is emptied and refilled below and the chosen id must
        // be found again in it.
        const int32_t chosen = ids->GetValueAt(1);
        // Checks the chosen filter alone first, so that a refusal is reported instead of opening
        // some other permitted filter.
        KeepPermittedRecords(listData_, *ids, bit);
        if (ids->GetCount() == 0) {
            delete ids;
            ShowMessage(edit ? "You don't have permission to edit the selected filter."
                             : "You don't have permission to view the selected filter.",
                        kMbOk | kMbIconWarning);
            return;
        }
        // Every permitted filter of the list, so that the record window
        // steps through them from the chosen one.
        ids->RemoveItems(static_cast<uint32_t>(ids->GetCount()), 1);
        // The list is read in full, without regard to access, so it has to go through the
        // permission check again.
        if (listView_ != nullptr) listView_->GetAllRecordIds(*ids, chosen, &position);
        KeepPermittedRecords(listData_, *ids, bit);
        // Dropping ids moves the later ones forward, so the position is looked up anew. With ids 1
        // to 10 and 6 chosen, losing 2, 5, 7 and 9 leaves 1, 3, 4, 6, 8, 10 and moves 6 from
        // position 6 to 4. A result of 0 means not found, and the first entry is used.
        position = ids->IndexOfValue(chosen);
        if (position == 0) position = 1;
    } else {
        KeepPermittedRecords(listData_, *ids, bit);
        if (ids->GetCount() == 0) {
            delete ids;
            ShowMessage(edit ? "None of the selected filters can be displayed because you don't have permission "
                               "to edit them."
                             : "None of the selected filters can be displayed because you don't have permission "
                               "to view them.",
                        kMbOk | kMbIconWarning);
            return;
        }
        // Only a notice: the permitted filters still open after it, starting at position 1.
        if (ids->GetCount() < selected)
            ShowMessage(edit ? "Some of the selected filters can not be displayed because you don't have "
                               "permission to edit them."
                             : "Some of the selected filters can not be displayed because you don't have "
                               "permission to view them.",
                        kMbOk | kMbIconWarning);
    }
    document_->OpenRecordWindow(recordKind_, mode, ids, position, true, 0);
}

// Narrows the selection to the deletable filters before asking, so the question can say whether
// some will stay. With three selected and one permitted, the counts 1 and 3 differ and the partial
// wording is used.
void CFilterListWindow::DeleteSelected() {
    if (document_ == nullptr) return;
    CAdvDynamicArray ids;
    GetSelectedRecordIds(ids);
    const int32_t selected = ids.GetCount();
    if (selected == 0) return;
    KeepPermittedRecords(listData_, ids, kAccessDelete);
    if (ids.GetCount() == 0) {
        ShowMessage(selected == 1 ? "You don't have permission to delete the selected filter."
                                  : "You don't have permission to delete any of the selected filters.",
                    kMbOk | kMbIconWarning);
        return;
    }
    const char* question =
        ids.GetCount() == selected
            ? "Are you sure that you want to delete the selected item(s)? There is no undo available."
            : "Not all of the selected filters will be deleted because you don't have permission to delete them. "
              "Are you sure you want to delete some of the filter(s)? There is no undo available.";
    // Cancel is the preselected button, so a stray Enter deletes nothing; any answer but OK leaves
    // both the filters and the selection alone.
    if (ShowMessage(question, kMbOkCancel | kMbIconWarning | kMbDefButton2) != kIdOk) return;
    document_->DeleteRecords(recordKind_, ids);
    // The change notices that follow take the rows away; the window only
    // lets go of its selection.
    if (listView_ != nullptr) listView_->DeselectAllRows();
    UpdateTitle();
}

// Unlike deletion, this asks only when some of the selected filters must be left out; if all are
// permitted the request goes out without a question.
void CFilterListWindow::DuplicateSelected() {
    if (document_ == nullptr) return;
    CAdvDynamicArray ids;
    GetSelectedRecordIds(ids);
    const int32_t selected = ids.GetCount();
    if (selected == 0) return;
    KeepPermittedRecords(listData_, ids, kAccessDuplicate);
    if (ids.GetCount() == 0) {
        ShowMessage(selected == 1 ? "You don't have permission to duplicate the selected filter."
                                  : "You don't have permission to duplicate any of the selected filters.",
                    kMbOk | kMbIconWarning);
        return;
    }
    if (ids.GetCount() < selected &&
        ShowMessage("Not all of the selected filters will be duplicated because you don't have permission to "
                    "duplicate them. Are you sure you want to duplicate the others?",
                    kMbOkCancel | kMbIconWarning | kMbDefButton2) != kIdOk)
        return;
    document_->DuplicateRecords(recordKind_, ids);
}

std::string CFilterListWindow::GetMessageString(int id) const {
    // The other commands have no prompt of their own in this window.
    return WithTerms(document_, id == kCmdDuplicate ? "Duplicate Filter(s)" : "");
}

void CFilterListWindow::UpdateMenus() {
    // The base class runs first, so that the prompt is set on the menu as the base leaves it.
    CRecordToTrackBaseWindow::UpdateMenus();
    if (QMenu* edit = FindTopMenu(QStringLiteral("&Edit")))
        if (QAction* duplicate = FindCommandAction(edit, kCmdDuplicate))
            duplicate->setStatusTip(FromAnsi(GetMessageString(kCmdDuplicate)));
}

// With a ui object the call only asks for a command's text and state; without one the command is
// to be carried out. Commands not settled here go on to the base class in both cases.
bool CFilterListWindow::OnCmdMsg(int id, CCmdUI* ui) {
    if (ui != nullptr) {
        const bool selected = HasSelection();
        switch (id) {
            case kCmdDeleteSelected:
                ui->SetText(QStringLiteral("Delete Filter\tAlt+Del"));
                ui->Enable(selected && (HasRight(21) || HasRight(85)));
                return true;
            case kCmdViewSelected:
                ui->SetText(QStringLiteral("&View Filter...\tAlt+Enter"));
                ui->Enable(selected && (HasRight(19) || HasRight(83)));
                return true;
            case kCmdEditSelected:
                ui->SetText(QStringLiteral("&Edit Filter...\tCtrl+E"));
                ui->Enable(selected && (HasRight(20) || HasRight(84)));
                return true;
            case kCmdDuplicate:
                ui->SetText(QStringLiteral("Duplicate Filter"));
                ui->Enable(selected && (HasRight(53) || HasRight(86)));
                return true;
            case kCmdPrint:
                // Printing needs right 26 together with one of the view or edit rights, but no
                // selection.
                ui->Enable((HasRight(83) || HasRight(84) || HasRight(19) || HasRight(20)) && HasRight(26));
                return true;
            default: break;
        }
    } else if (id == kCmdPrint && !((HasRight(83) || HasRight(84) || HasRight(19) || HasRight(20)) && HasRight(26))) {
        // Reporting the command as handled keeps it from the base class, so printing without the
        // rights does nothing.
        return true;
    }
    return CRecordToTrackBaseWindow::OnCmdMsg(id, ui);
}
