/*
 * Turns buttons, menu commands and double clicks on a list into record windows, deletions and
 * duplications. Session rights from the document's CSecurity enable the commands, then the row
 * bits cut the selected ids to the records the command may touch. OpenRecords makes that cut for
 * viewing and editing, PermittedSelection for deleting and duplicating; when nothing is left, both
 * show a message and the document is not called. The AccessListTerms table is held by reference,
 * so it must outlive the view and the window.
 */
#include "client/shell/framework/access_list_window.h"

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
#include "model/record_list.h"
#include "model/session_rights.h"

using namespace ax::client;

namespace {

constexpr uint32_t kAccessListBitNameOrder = 0x20000000;

// A missing document or security object counts as having no right, so callers need no null test of
// their own.
bool DocumentHasRight(CDBDoc* document, int32_t right) {
    const CSecurity* security = document != nullptr ? document->GetSecurity() : nullptr;
    return security != nullptr && security->HasRight(right);
}

bool DocumentHasRight(CDBDoc* document, AccessRights rights) {
    return DocumentHasRight(document, rights.first) || DocumentHasRight(document, rights.second);
}

// Without a document or settings the answer is false, which leaves viewing as the default action.
bool DoubleClickEdits(CDBDoc* document) {
    const CUserDisplaySettings* settings = document != nullptr ? document->GetUserDisplaySettings() : nullptr;
    return settings != nullptr && settings->doubleClickEdits != 0;
}

}  // namespace

// ---------------------------------------------------------------- list view

bool CAccessListView::CanEdit() const {
    CDBDoc* document = GetOwner() != nullptr ? GetOwner()->GetDocument() : nullptr;
    return DocumentHasRight(document, terms_.edit);
}

bool CAccessListView::CanView() const {
    CDBDoc* document = GetOwner() != nullptr ? GetOwner()->GetDocument() : nullptr;
    return DocumentHasRight(document, terms_.view);
}

// Expects a menu that already holds View, Edit and Delete and only renames them: the noun "Filter"
// gives "View Filter...". A command not found is skipped, while Duplicate is added here.
void CAccessListView::OnBuildContextMenu(QMenu* menu) {
    const QString noun = QString::fromLatin1(terms_.noun);
    menu->setTitle(noun + QStringLiteral(" Actions"));
    const struct {
        int id;
        QString text;
    } texts[] = {{kCmdViewSelected, QStringLiteral("View ") + noun + QStringLiteral("...")},
                 {kCmdEditSelected, QStringLiteral("Edit ") + noun + QStringLiteral("...")},
                 {kCmdDeleteSelected, QStringLiteral("Delete ") + noun}};
    for (const auto& t : texts)
        if (QAction* action = FindCommandAction(menu, t.id)) action->setText(t.text);
    menu->addSeparator();
    AddCommand(menu, kCmdDuplicate, QStringLiteral("Duplicate ") + noun);
}

// Columns are numbered from 1. The first one showing the owner field is enough, because one
// repaint of the viewport covers all visible rows.
void CAccessListView::OnLookupChange(uint32_t changeBits) {
    if ((changeBits & kAccessListBitNameOrder) == 0) return;
    for (int i = 1; i <= GetColumnCount(); ++i)
        if (const CRecordListColumn* column = GetColumnRecord(i);
            column != nullptr && column->field == terms_.ownerField) {
            viewport()->update();
            return;
        }
}

void SetAccessListTips(CRecordToTrackBaseView& strip, const AccessListTerms& terms) {
    const std::string noun = terms.noun;
    strip.addTip = "Add " + noun;
    strip.viewTip = "View " + noun;
    strip.editTip = "Edit " + noun;
    strip.deleteTip = "Delete " + noun;
}

// ---------------------------------------------------------------- window

CAccessListWindow::CAccessListWindow(const AccessListTerms& terms, int32_t recordKind) : terms_(terms) {
    recordKind_ = recordKind;
}

bool CAccessListWindow::HasRight(int32_t right) const {
    return DocumentHasRight(document_, right);
}

bool CAccessListWindow::HasSelection() const {
    return listView_ != nullptr && listView_->GetSelectedCount() != 0;
}

// Strip() is pure virtual, so this must not be called from a constructor. StartListWindow comes
// first because the two calls after it return early while the button pointers are null.
void CAccessListWindow::Initialize(CDBDoc* document) {
    StartListWindow(document, Strip(), std::string(terms_.noun) + "s", terms_.placementName, terms_.viewTemplate,
                    terms_.helpTopic);
    ApplyDefaultButtonFont();
    UpdateCommandButtons();
}

void CAccessListWindow::ApplyDefaultButtonFont() {
    if (viewButton_ == nullptr || editButton_ == nullptr) return;
    // Font 4 marks the default button, font 3 the other one. With an edit right and the
    // double-click setting on, View gets 3 and Edit 4; otherwise View gets 4 and Edit 3. Keep this
    // test in step with kListDefaultAction below, or the marked button no longer matches the
    // double click.
    const bool swap = HasRight(terms_.edit) && DoubleClickEdits(document_);
    viewButton_->setFont(SharedFont(swap ? 3 : 4));
    editButton_->setFont(SharedFont(swap ? 4 : 3));
}

void CAccessListWindow::UpdateCommandButtons() {
    if (listView_ == nullptr || addButton_ == nullptr || viewButton_ == nullptr || editButton_ == nullptr ||
        deleteButton_ == nullptr)
        return;
    addButton_->setEnabled(HasRight(terms_.addRight));
    const bool selected = HasSelection();
    viewButton_->setEnabled(selected && HasRight(terms_.view));
    editButton_->setEnabled(selected && HasRight(terms_.edit));
    deleteButton_->setEnabled(selected && HasRight(terms_.remove));
}

int CAccessListWindow::HandleCommand(int code, int) {
    switch (code) {
        case kListView: OpenRecords(2); return 0;
        case kListAdd: OpenRecords(0); return 0;
        case kListEdit: OpenRecords(1); return 0;
        case kListDelete:
            DeleteSelected();
            // Deleting drops the selection, on which View, Edit and Delete depend.
            UpdateCommandButtons();
            return 0;
        case kListDefaultAction:
            // With an edit right the setting only chooses between mode 1 and mode 2. With just a
            // view right the mode is 2 whatever the setting says, and with neither right nothing
            // opens.
            if (HasRight(terms_.edit))
                OpenRecords(DoubleClickEdits(document_) ? 1 : 2);
            else if (HasRight(terms_.view))
                OpenRecords(2);
            return 0;
        case kCommandReapplyFonts: ApplyDefaultButtonFont(); return 0;
        default: return code;
    }
}

void CAccessListWindow::AddRecord() {
    // No ids are passed, as the record does not exist yet. document_ is used untested: OpenRecords
    // has checked it before the call.
    document_->OpenRecordWindow(recordKind_, 0, nullptr, 1, false, 0);
}

// Mode 1 gives the edit wording, any other mode the view wording. The id is unused here but
// available to overrides.
std::string CAccessListWindow::RefusalOfOne(int32_t, int mode) {
    return std::string(mode == 1 ? "You don't have permission to edit the selected "
                                 : "You don't have permission to view the selected ") +
           terms_.lowerNoun + ".";
}

// Cuts the ids by the row bit of the mode, then by KeepOpenable. One selected record opens a
// window over the whole permitted list, several open one over just the permitted ones among them.
void CAccessListWindow::OpenRecords(int mode) {
    if (document_ == nullptr) return;
    if (mode == 0) {
        AddRecord();
        return;
    }
    // The unique_ptr frees the array on the early returns; release() in the last line gives it up,
    // so ids must not be used after that call.
    auto ids = std::make_unique<CAdvDynamicArray>();
    GetSelectedRecordIds(*ids);
    const int32_t selected = ids->GetCount();
    if (selected == 0) return;
    const bool edit = mode == 1;
    const int32_t bit = edit ? kAccessEdit : kAccessView;
    const std::string plural = std::string(terms_.lowerNoun) + "s";
    const std::string them = edit ? "edit them." : "view them.";
    int32_t position = 1;
    if (selected == 1) {
        // Read before the cut, because a refused record is no longer in ids when RefusalOfOne
        // needs its id.
        const int32_t chosen = ids->GetValueAt(1);
        KeepPermittedRecords(listData_, *ids, bit);
        KeepOpenable(*ids);
        if (ids->GetCount() == 0) {
            ShowMessage(RefusalOfOne(chosen, mode), kMbOk | kMbIconWarning);
            return;
        }
        // Every permitted record of the list, so that the record window
        // steps through them from the chosen one.
        ids->RemoveItems(static_cast<uint32_t>(ids->GetCount()), 1);
        if (listView_ != nullptr) listView_->GetAllRecordIds(*ids, chosen, &position);
        KeepPermittedRecords(listData_, *ids, bit);
        KeepOpenable(*ids);
        // The cut may have removed rows ahead of the chosen one, so its position is looked up
        // again. With rows 10, 11, 12, record 12 chosen and 10 not permitted, ids hold 11, 12 and
        // the position is 2, not 3. Index 0 means not found and falls back to the first record.
        position = ids->IndexOfValue(chosen);
        if (position == 0) position = 1;
    } else {
        KeepPermittedRecords(listData_, *ids, bit);
        KeepOpenable(*ids);
        if (ids->GetCount() == 0) {
            ShowMessage("None of the selected " + plural + " can be displayed because you don't have permission to " +
                            them,
                        kMbOk | kMbIconWarning);
            return;
        }
        // With 5 selected and 3 left, the message comes first and the window then opens on those
        // 3.
        if (ids->GetCount() < selected)
            ShowMessage("Some of the selected " + plural + " can not be displayed because you don't have permission to " +
                            them,
                        kMbOk | kMbIconWarning);
    }
    document_->OpenRecordWindow(recordKind_, mode, ids.release(), position, true, 0);
}

// Returns the count before the cut, so that callers can detect refused records by comparing it
// with ids.GetCount(): 4 selected with 3 permitted returns 4 and leaves 3 ids.
int32_t CAccessListWindow::PermittedSelection(CAdvDynamicArray& ids, int32_t bit, const char* verb) {
    if (document_ == nullptr) return 0;
    GetSelectedRecordIds(ids);
    const int32_t selected = ids.GetCount();
    if (selected == 0) return 0;
    KeepPermittedRecords(listData_, ids, bit);
    if (ids.GetCount() != 0) return selected;
    const std::string one = terms_.lowerNoun;
    ShowMessage(selected == 1 ? std::string("You don't have permission to ") + verb + " the selected " + one + "."
                              : std::string("You don't have permission to ") + verb + " any of the selected " + one +
                                    "s.",
                kMbOk | kMbIconWarning);
    return 0;
}

void CAccessListWindow::DeleteSelected() {
    CAdvDynamicArray ids;
    const int32_t selected = PermittedSelection(ids, kAccessDelete, "delete");
    // 0 also covers a missing document, so document_ needs no further test below.
    if (selected == 0) return;
    const std::string one = terms_.lowerNoun;
    const std::string question =
        ids.GetCount() == selected
            ? std::string("Are you sure that you want to delete the selected item(s)? There is no undo available.")
            : "Not all of the selected " + one +
                  "s will be deleted because you don't have permission to delete them. Are you sure you want to "
                  "delete some of the " +
                  one + "(s)? There is no undo available.";
    // The second button, Cancel, is preselected, so a stray Enter deletes nothing.
    if (ShowMessage(question, kMbOkCancel | kMbIconWarning | kMbDefButton2) != kIdOk) return;
    document_->DeleteRecords(recordKind_, ids);
    // The change notices that follow take the rows away; the window only
    // lets go of its selection.
    if (listView_ != nullptr) listView_->DeselectAllRows();
    UpdateTitle();
}

void CAccessListWindow::DuplicateSelected() {
    CAdvDynamicArray ids;
    const int32_t selected = PermittedSelection(ids, kAccessDuplicate, "duplicate");
    if (selected == 0) return;
    // Only a partly refused selection raises a question; a fully permitted one is duplicated at
    // once.
    if (ids.GetCount() < selected &&
        ShowMessage(terms_.duplicateSomeQuestion, kMbOkCancel | kMbIconWarning | kMbDefButton2) != kIdOk)
        return;
    document_->DuplicateRecords(recordKind_, ids);
}

std::string CAccessListWindow::GetMessageString(int id) const {
    // The other commands have no prompt of their own in these windows.
    return WithTerms(document_, id == kCmdDuplicate ? "Duplicate " + std::string(terms_.noun) + "(s)" : "");
}

void CAccessListWindow::UpdateMenus() {
    // The base goes first, so that the tip is set on the menu as the base leaves it.
    CRecordToTrackBaseWindow::UpdateMenus();
    if (QMenu* edit = FindTopMenu(QStringLiteral("&Edit")))
        if (QAction* duplicate = FindCommandAction(edit, kCmdDuplicate))
            duplicate->setStatusTip(FromAnsi(GetMessageString(kCmdDuplicate)));
}

bool CAccessListWindow::OnCmdMsg(int id, CCmdUI* ui) {
    const bool mayPrintList = (HasRight(terms_.view) || HasRight(terms_.edit)) && HasRight(terms_.printRight);
    // A non-null ui asks for a command's text and state; a null one means that the command is to
    // be carried out.
    if (ui != nullptr) {
        const bool selected = HasSelection();
        const QString noun = QString::fromLatin1(terms_.noun);
        switch (id) {
            case kCmdDeleteSelected:
                ui->SetText(QStringLiteral("Delete ") + noun + QStringLiteral("\tAlt+Del"));
                ui->Enable(selected && HasRight(terms_.remove));
                return true;
            case kCmdViewSelected:
                ui->SetText(QStringLiteral("&View ") + noun + QStringLiteral("...\tAlt+Enter"));
                ui->Enable(selected && HasRight(terms_.view));
                return true;
            case kCmdEditSelected:
                ui->SetText(QStringLiteral("&Edit ") + noun + QStringLiteral("...\tCtrl+E"));
                ui->Enable(selected && HasRight(terms_.edit));
                return true;
            case kCmdDuplicate:
                ui->SetText(QStringLiteral("Duplicate ") + noun);
                ui->Enable(selected && HasRight(terms_.duplicate));
                return true;
            case kCmdPrint: ui->Enable(mayPrintList); return true;
            default: break;
        }
    } else if (id == kCmdPrint && !mayPrintList) {
        // Returning true ends the command here, so that printing without the rights does not reach
        // the base class.
        return true;
    }
    return CRecordToTrackBaseWindow::OnCmdMsg(id, ui);
}
