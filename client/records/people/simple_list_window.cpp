/*
 * Runs a list window whose texts, columns, record kind and five rights come from one
 * SimpleListKind table. Commands arrive as list codes in HandleCommand or as menu ids in OnCmdMsg,
 * and both check the matching right before they act. The window and its list view keep references
 * to the table, so it must outlive them. Initialize supplies the document and the buttons, on
 * which the right checks and the button states depend.
 */
#include "client/records/people/simple_list_window.h"

#include <string>

#include <QAction>
#include <QMenu>
#include <QPushButton>

#include "client/records/defects/defect_controls.h"
#include "client/records/people/people_list_window.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/framework/command_ids.h"
#include "client/shell/framework/commands.h"
#include "client/shell/framework/frame_access.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"
#include "foundation/values/ax_array.h"
#include "model/session_rights.h"

using namespace ax::client;

namespace {

// A missing document or security object counts as a missing right, so callers need no null test of
// their own.
bool SimpleRight(CDBDoc* document, int32_t right) {
    const CSecurity* security = document != nullptr ? document->GetSecurity() : nullptr;
    return security != nullptr && security->HasRight(right);
}

// The view reaches the document through its owner at the time of each call. Without an owner the
// result is null, which SimpleRight turns into a refusal.
CDBDoc* SimpleOwnerDocument(const CRecordListView* view) {
    return view->GetOwner() != nullptr ? view->GetOwner()->GetDocument() : nullptr;
}

}  // namespace

CSimpleListView::CSimpleListView(const SimpleListKind& kind) : kind_(kind) {
    SetCommandTable(kind.columns);
}

bool CSimpleListView::CanEditSelection() {
    return SimpleRight(SimpleOwnerDocument(this), kind_.editRight);
}

bool CSimpleListView::CanViewSelection() {
    return SimpleRight(SimpleOwnerDocument(this), kind_.viewRight);
}

// Renames the entries already in the menu to this kind's name and then appends Duplicate. With the
// name "Test Config" the edit entry reads "Edit Test Config...".
void CSimpleListView::OnBuildContextMenu(QMenu* menu) {
    const std::string name = kind_.name;
    menu->setTitle(FromAnsi(name + " Actions"));
    const std::pair<int, std::string> texts[] = {{kCmdViewSelected, "View " + name + "..."},
                                                 {kCmdEditSelected, "Edit " + name + "..."},
                                                 {kCmdDeleteSelected, "Delete " + name}};
    // An entry that is not in the menu is skipped rather than added.
    for (const auto& [id, text] : texts)
        if (QAction* action = FindCommandAction(menu, id)) action->setText(FromAnsi(text));
    menu->addSeparator();
    AddCommand(menu, kCmdDuplicate, FromAnsi("Duplicate " + name));
}

CSimpleListCtrlView::CSimpleListCtrlView(const SimpleListKind& kind) : list_(kind) {
    const std::string name = kind.name;
    addTip = "Add " + name;
    viewTip = "View " + name;
    editTip = "Edit " + name;
    deleteTip = "Delete " + name;
}

// The record kind is set here because Initialize passes it to the view and to the document's
// record list.
CSimpleListWindow::CSimpleListWindow(const SimpleListKind& kind) : kind_(kind), view_(kind) {
    recordKind_ = kind.kind;
}

bool CSimpleListWindow::HasRight(int32_t right) const {
    return SimpleRight(document_, right);
}

// The buttons are fetched before UpdateCommandButtons runs, since that method returns early while
// the list view, Edit or Delete pointer is null.
void CSimpleListWindow::Initialize(CDBDoc* document) {
    document_ = document;
    title_ = kind_.title;
    SetPlacementName(kind_.placementName);
    SetViewTemplate(kind_.windowCode);
    SetIcon(ApplicationIcon());
    SetHelpTopic(kind_.helpTopic);
    listView_ = view_.GetListView();
    view_.SetDocument(document, recordKind_);
    listData_ = document != nullptr ? document->GetRecordList(recordKind_, nullptr, true, false) : nullptr;
    AttachDocument(document);
    addButton_ = view_.GetButton(kCtlListAdd);
    viewButton_ = view_.GetButton(kCtlListView);
    editButton_ = view_.GetButton(kCtlListEdit);
    deleteButton_ = view_.GetButton(kCtlListDelete);
    SetCaptionFonts(kind_.editRight);
    UpdateCommandButtons();
}

// Add depends on its right alone because it needs no selected row; the other three need both a
// selection and their right. The Add and View buttons may be absent, but without Edit or Delete
// nothing is updated.
void CSimpleListWindow::UpdateCommandButtons() {
    if (listView_ == nullptr || editButton_ == nullptr || deleteButton_ == nullptr) return;
    const bool selected = listView_->HasSelection();
    if (addButton_ != nullptr) addButton_->setEnabled(HasRight(kind_.addRight));
    if (viewButton_ != nullptr) viewButton_->setEnabled(selected && HasRight(kind_.viewRight));
    editButton_->setEnabled(selected && HasRight(kind_.editRight));
    deleteButton_->setEnabled(selected && HasRight(kind_.deleteRight));
}

// Returns 0 for a code it knows, even when the right is missing and nothing happens, and hands an
// unknown code back unchanged. The open modes are 0 for add, 1 for edit and 2 for view.
int CSimpleListWindow::HandleCommand(int code, int) {
    switch (code) {
        case kListView:
            if (HasRight(kind_.viewRight)) OpenSelected(2);
            return 0;
        case kListAdd:
            if (HasRight(kind_.addRight)) OpenSelected(0);
            return 0;
        case kListEdit:
            if (HasRight(kind_.editRight)) OpenSelected(1);
            return 0;
        case kListDelete:
            if (HasRight(kind_.deleteRight)) DeleteSelected();
            // Deleting can take the selection away, so the button states are worked out again;
            // this also runs after a refusal or a cancelled question.
            UpdateCommandButtons();
            return 0;
        case kListDefaultAction:
            // Here 0 means that nothing may be opened. It must not reach OpenSelected, where 0 is
            // the add mode.
            if (const int mode = DefaultOpenMode(document_, kind_.editRight, kind_.viewRight); mode != 0)
                OpenSelected(mode);
            return 0;
        case CPeopleListWindow::kCommandReapplyFonts: SetCaptionFonts(kind_.editRight); return 0;
        default: return code;
    }
}

void CSimpleListWindow::OpenSelected(int mode) {
    OpenFromList(*this, mode, 0);
}

// Does not check the delete right itself: HandleCommand and OnCmdMsg do so before calling, and a
// new caller must too. An empty selection returns before the question is shown, and any answer but
// OK leaves the records alone.
void CSimpleListWindow::DeleteSelected() {
    if (document_ == nullptr) return;
    CAdvDynamicArray ids;
    GetSelectedRecordIds(ids);
    if (ids.GetCount() == 0) return;
    if (ShowMessage("Are you sure that you want to delete the selected item(s)? There is no undo available.",
                    kMbOkCancel | kMbIconWarning | kMbDefButton2) != kIdOk)
        return;
    document_->DeleteRecords(recordKind_, ids);
    UpdateTitle();
}

// Checks the right itself, so a direct call that bypasses OnCmdMsg is covered as well.
void CSimpleListWindow::Duplicate() {
    if (HasRight(kind_.duplicateRight)) CRecordToTrackBaseWindow::Duplicate();
}

// Serves two calls: with a ui object it only sets the text and enabled state of the command,
// without one it carries the command out. For the four commands in the table it returns true even
// when refused, so the base class never handles them.
bool CSimpleListWindow::OnCmdMsg(int id, CCmdUI* ui) {
    const bool selected = listView_ != nullptr && listView_->HasSelection();
    const std::string name = kind_.name;
    const struct {
        int id;
        int32_t right;
        std::string text;
    } rules[] = {{kCmdViewSelected, kind_.viewRight, "&View " + name + "...\tAlt+Enter"},
                 {kCmdEditSelected, kind_.editRight, "&Edit " + name + "...\tCtrl+E"},
                 {kCmdDeleteSelected, kind_.deleteRight, "Delete " + name + "\tAlt+Del"},
                 {kCmdDuplicate, kind_.duplicateRight, "Duplicate " + name}};
    for (const auto& rule : rules) {
        if (rule.id != id) continue;
        const bool enabled = selected && HasRight(rule.right);
        if (ui != nullptr) {
            ui->SetText(FromAnsi(rule.text));
            ui->Enable(enabled);
            return true;
        }
        if (!enabled) return true;
        if (id == kCmdViewSelected) ViewSelected();
        if (id == kCmdEditSelected) EditSelected();
        if (id == kCmdDeleteSelected) DeleteSelected();
        if (id == kCmdDuplicate) Duplicate();
        return true;
    }
    // Printing needs right 26 together with the view or the edit right; right 26 alone is not
    // enough. A permitted print falls through to the base class, while a state query or a refusal
    // ends here.
    if (id == kCmdPrint) {
        const bool may = (HasRight(kind_.viewRight) || HasRight(kind_.editRight)) && HasRight(26);
        if (ui != nullptr) {
            ui->Enable(may);
            return true;
        }
        if (!may) return true;
    }
    return CRecordToTrackBaseWindow::OnCmdMsg(id, ui);
}
