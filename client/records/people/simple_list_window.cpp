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

bool SimpleRight(CDBDoc* document, int32_t right) {
    const CSecurity* security = document != nullptr ? document->GetSecurity() : nullptr;
    return security != nullptr && security->HasRight(right);
}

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

void CSimpleListView::OnBuildContextMenu(QMenu* menu) {
    const std::string name = kind_.name;
    menu->setTitle(FromAnsi(name + " Actions"));
    const std::pair<int, std::string> texts[] = {{kCmdViewSelected, "View " + name + "..."},
                                                 {kCmdEditSelected, "Edit " + name + "..."},
                                                 {kCmdDeleteSelected, "Delete " + name}};
    for (const auto& [id, text] : texts)
        if (QAction* action = FindCommandAction(menu, id)) action->setText(FromAnsi(text));
    menu->addSeparator();
    AddCommand(menu, kCmdDuplicate, FromAnsi("Duplicate " + name));
}

CSimpleListCtrlView::CSimpleListCtrlView(const SimpleListKind& kind) : list_(kind) {
    SetKindListTips(*this, kind);
}

void SetKindListTips(CRecordToTrackBaseView& strip, const SimpleListKind& kind) {
    const std::string name = kind.name;
    strip.addTip = "Add " + name;
    strip.viewTip = "View " + name;
    strip.editTip = "Edit " + name;
    strip.deleteTip = "Delete " + name;
}

bool ApplyRecordCommandRule(CRecordToTrackBaseWindow& window, const std::vector<RecordCommandRule>& rules, int id,
                            CCmdUI* ui) {
    CRecordListView* list = window.GetListView();
    const bool selected = list != nullptr && list->HasSelection();
    for (const RecordCommandRule& rule : rules) {
        if (rule.id != id) continue;
        const bool enabled = selected && SimpleRight(window.GetDocument(), rule.right);
        if (ui != nullptr) {
            ui->SetText(FromAnsi(rule.text));
            ui->Enable(enabled);
            return true;
        }
        if (!enabled) return true;
        if (id == kCmdViewSelected) window.ViewSelected();
        if (id == kCmdEditSelected) window.EditSelected();
        if (id == kCmdDeleteSelected) window.DeleteSelected();
        if (id == kCmdDuplicate) window.Duplicate();
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- window

CKindListWindow::CKindListWindow(const SimpleListKind& kind, int32_t addExtra) : kind_(kind), addExtra_(addExtra) {
    recordKind_ = kind.kind;
}

bool CKindListWindow::HasRight(int32_t right) const {
    return SimpleRight(document_, right);
}

bool CKindListWindow::HasSelection() const {
    return listView_ != nullptr && listView_->GetSelectedCount() != 0;
}

void CKindListWindow::Initialize(CDBDoc* document) {
    StartListWindow(document, Strip(), WithTerms(document, kind_.title), kind_.placementName, kind_.windowCode,
                    kind_.helpTopic);
    ApplyDefaultButtonFont();
    UpdateCommandButtons();
}

void CKindListWindow::ApplyDefaultButtonFont() {
    SetCaptionFonts(kind_.editRight);
}

void CKindListWindow::UpdateCommandButtons() {
    if (listView_ == nullptr || editButton_ == nullptr || deleteButton_ == nullptr) return;
    const bool selected = HasSelection();
    if (addButton_ != nullptr) addButton_->setEnabled(HasRight(kind_.addRight));
    if (viewButton_ != nullptr) viewButton_->setEnabled(selected && HasRight(kind_.viewRight));
    editButton_->setEnabled(selected && HasRight(kind_.editRight));
    deleteButton_->setEnabled(selected && HasRight(kind_.deleteRight));
}

int CKindListWindow::HandleCommand(int code, int) {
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
            UpdateCommandButtons();
            return 0;
        case kListDefaultAction:
            if (const int mode = DefaultOpenMode(document_, kind_.editRight, kind_.viewRight); mode != 0)
                OpenSelected(mode);
            return 0;
        case kCommandReapplyFonts: ApplyDefaultButtonFont(); return 0;
        default: return code;
    }
}

void CKindListWindow::OpenSelected(int mode) {
    OpenFromList(*this, mode, addExtra_);
}

void CKindListWindow::Duplicate() {
    if (HasRight(kind_.duplicateRight)) CRecordToTrackBaseWindow::Duplicate();
}

bool CKindListWindow::OnCmdMsg(int id, CCmdUI* ui) {
    const std::string name = kind_.name;
    if (ApplyRecordCommandRule(*this,
                               {{kCmdViewSelected, kind_.viewRight, "&View " + name + "...\tAlt+Enter"},
                                {kCmdEditSelected, kind_.editRight, "&Edit " + name + "...\tCtrl+E"},
                                {kCmdDeleteSelected, kind_.deleteRight, "Delete " + name + "\tAlt+Del"},
                                {kCmdDuplicate, kind_.duplicateRight, "Duplicate " + name}},
                               id, ui))
        return true;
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

CSimpleListWindow::CSimpleListWindow(const SimpleListKind& kind) : CKindListWindow(kind, 0), view_(kind) {}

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
