/*
 * Drives the window that lists reports: a list view, a strip of buttons and the window object that
 * turns their commands into actions on the document. Print and Preview clicks, like the other list
 * codes, end in HandleCommand, while menu commands pass through OnCmdMsg, which sets their state
 * or blocks them. Actions on selected reports copy the selected ids, drop those
 * KeepPermittedRecords refuses, tell the user about the refusal and hand the rest to the document.
 * Rights held by the user switch the buttons; access to a particular report is checked only when a
 * command runs. Initialize has to come first, since it sets the document and the control pointers
 * the other methods test.
 */
#include "client/reports/report_list_window.h"

#include <QAction>
#include <QMenu>
#include <QPrinter>
#include <QPushButton>
#include <QResizeEvent>

#include "client/reports/report_output.h"
#include "client/reports/report_type_dialog.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/document/term_tokens.h"
#include "client/shell/framework/command_ids.h"
#include "client/shell/framework/commands.h"
#include "client/shell/framework/frame_access.h"
#include "client/shell/framework/print_options.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"
#include "foundation/values/ax_array.h"
#include "model/display_settings.h"
#include "model/record_kinds.h"
#include "model/record_list.h"
#include "model/report.h"
#include "model/report_data.h"
#include "model/session_rights.h"

using namespace ax::client;

namespace {

// The report list's columns and the column menu's command of each.
constexpr int kReportColumnName = 32844;
constexpr int kReportColumnTitle = 32845;
constexpr int kReportColumnType = 32846;
constexpr int kReportColumnOwner = 32847;
constexpr int kReportColumnAccess = 32848;
// A field number as stored in a displayed column, not a menu command; OnLookupChange searches the
// columns for it.
constexpr int32_t kReportOwnerField = 4;

constexpr uint32_t kReportBitNameOrder = 0x20000000;

// A missing document or security object counts as having no right, so the callers need no null
// test of their own.
bool ReportRight(CDBDoc* document, int32_t right) {
    const CSecurity* security = document != nullptr ? document->GetSecurity() : nullptr;
    return security != nullptr && security->HasRight(right);
}

// Without display settings the answer is false, which makes viewing the double-click action.
bool ReportDoubleClickEdits(CDBDoc* document) {
    const CUserDisplaySettings* settings = document != nullptr ? document->GetUserDisplaySettings() : nullptr;
    return settings != nullptr && settings->doubleClickEdits != 0;
}

// The substitution works in place, so the literal is first copied into a string object that can be
// changed.
std::string ReportTerms(CDBDoc* document, const char* text) {
    CAXString s(text);
    SubstituteTermTokens(document, s);
    return std::string(s.GetCString(), static_cast<size_t>(s.GetLength()));
}

// The name of a detail or list report's record type, with the project's terms.
std::string RecordTypeName(CDBDoc* document, int16_t recordType) {
    // Only the defect and test configuration names go through term substitution; the other three
    // are fixed words.
    switch (recordType) {
        case kReportRecordDefect: return ReportTerms(document, "%DFUP_L%");
        case kReportRecordUser: return "Users";
        case kReportRecordUserGroup: return "User Groups";
        case kReportRecordTestConfig: return ReportTerms(document, "%TCFG_L%");
        case kReportRecordCustomer: return "Customers";
        default: return {};
    }
}

}  // namespace

// ---------------------------------------------------------------- list view

CReportListView::CReportListView() {
    SetCommandTable({{1, kReportColumnName},
                     {2, kReportColumnTitle},
                     {3, kReportColumnType},
                     {4, kReportColumnOwner},
                     {5, kReportColumnAccess}});
}

// Either right is enough, and a list without an owner gives none. This says nothing about a
// particular report: OpenRecords still filters the selected ids by access.
bool CReportListView::CanEdit() const {
    CDBDoc* document = GetOwner() != nullptr ? GetOwner()->GetDocument() : nullptr;
    return ReportRight(document, 89) || ReportRight(document, 24);
}

bool CReportListView::CanView() const {
    CDBDoc* document = GetOwner() != nullptr ? GetOwner()->GetDocument() : nullptr;
    return ReportRight(document, 88) || ReportRight(document, 23);
}

void CReportListView::OnBuildContextMenu(QMenu* menu) {
    menu->setTitle(QStringLiteral("Report Actions"));
    const struct {
        int id;
        const char* text;
    } texts[] = {{kCmdViewSelected, "View Report..."}, {kCmdEditSelected, "Edit Report..."},
                 {kCmdDeleteSelected, "Delete Report"}};
    // Relabels entries that are already in the menu; one that is absent is passed over. Duplicate
    // is not among them and is added below.
    for (const auto& t : texts)
        if (QAction* action = FindCommandAction(menu, t.id)) action->setText(QString::fromLatin1(t.text));
    menu->addSeparator();
    AddCommand(menu, kCmdDuplicate, QStringLiteral("Duplicate Report"));
}

void CReportListView::OnLookupChange(uint32_t changeBits) {
    if ((changeBits & kReportBitNameOrder) == 0) return;
    // Column numbers start at 1. The rows are neither reloaded nor sorted, only repainted, and
    // only if the owner column is displayed: with just name and type showing, the loop ends
    // without any repaint.
    for (int i = 1; i <= GetColumnCount(); ++i)
        if (const CRecordListColumn* column = GetColumnRecord(i);
            column != nullptr && column->field == kReportOwnerField) {
            viewport()->update();
            return;
        }
}

// ---------------------------------------------------------------- strip

CReportListCtrlView::CReportListCtrlView() {
    addTip = "Add Report";
    viewTip = "View Report";
    editTip = "Edit Report";
    deleteTip = "Delete Report";
}

bool CReportListCtrlView::BuildTemplate(int templateId, QSize* size) {
    // The base has to build first, because its Delete button is the anchor from which the two
    // extra buttons take their position and size.
    if (!CRecordToTrackBaseView::BuildTemplate(templateId, size)) return false;
    // Print and Preview follow the four buttons of the base.
    const QRect last = GetButton(kCtlListDelete)->geometry();
    print_ = Named(new QPushButton(QStringLiteral("Print"), this), kPrint);
    preview_ = Named(new QPushButton(QStringLiteral("Preview"), this), kPreview);
    const int gap = 4;
    // QRect::right() is left + width - 1, hence the added 1. With Delete at x 100 and 60 wide,
    // right() is 159, Print starts at 164 and Preview at 228.
    printInitial_ = QRect(last.right() + 1 + gap, last.top(), last.width(), last.height());
    previewInitial_ = printInitial_.translated(last.width() + gap, 0);
    print_->setGeometry(printInitial_);
    preview_->setGeometry(previewInitial_);
    // Tab can reach these buttons, but a mouse click on them does not take the keyboard focus.
    for (QPushButton* b : {print_, preview_}) b->setFocusPolicy(Qt::TabFocus);
    // The owner is looked up at the time of the click, so the buttons may be connected before the
    // strip has one.
    connect(print_, &QPushButton::clicked, this, [this] {
        if (Owner() != nullptr) Owner()->HandleCommand(CReportListWindow::kListPrint, 0);
    });
    connect(preview_, &QPushButton::clicked, this, [this] {
        if (Owner() != nullptr) Owner()->HandleCommand(CReportListWindow::kListPreview, 0);
    });
    return true;
}

void CReportListCtrlView::OnInitialUpdate() {
    CRecordToTrackBaseView::OnInitialUpdate();
    // Both start disabled, and UpdateCommandButtons in the window enables them later. The pointers
    // are used without a test, so BuildTemplate must have succeeded before this runs.
    print_->setEnabled(false);
    preview_->setEnabled(false);
    print_->setToolTip(QStringLiteral("Print Report"));
    preview_->setToolTip(QStringLiteral("Preview Report"));
}

void CReportListCtrlView::resizeEvent(QResizeEvent* event) {
    // The offset is measured from the initial width and applied to the initial rectangles, so
    // repeated resizing cannot add up errors. If the strip grows from 400 to 460, a Print button
    // first placed at 164 moves to 224; a narrower strip gives a negative offset. The null tests
    // cover a resize that arrives before the buttons exist.
    CRecordToTrackBaseView::resizeEvent(event);
    // Print and Preview move right by the width the strip gained.
    const int grow = event->size().width() - GetInitialSize().width();
    if (print_ != nullptr) print_->setGeometry(printInitial_.translated(grow, 0));
    if (preview_ != nullptr) preview_->setGeometry(previewInitial_.translated(grow, 0));
}

// ---------------------------------------------------------------- window

CReportListWindow::CReportListWindow() {
    // Set here because Initialize already passes it to the view and to the record list request.
    recordKind_ = kRecordKindReport;
}

bool CReportListWindow::HasRight(int32_t right) const {
    return ReportRight(document_, right);
}

bool CReportListWindow::HasSelection() const {
    return listView_ != nullptr && listView_->GetSelectedCount() != 0;
}

int32_t CReportListWindow::GetWindowCode() const {
    return kWindowCodeReports;
}

void CReportListWindow::Initialize(CDBDoc* document) {
    // Must precede the two calls at the end of this method, which read the user's rights and
    // settings through document_.
    document_ = document;
    title_ = "Reports";
    SetPlacementName("ReportListPos");
    SetViewTemplate(kViewTemplate);
    SetIcon(ApplicationIcon());
    SetHelpTopic("Aboutreports.html");
    listView_ = view_.GetListView();
    view_.SetDocument(document, recordKind_);
    // Kept for the later commands, which pass it to KeepPermittedRecords with the ids they want
    // checked.
    listData_ = document != nullptr ? document->GetRecordList(recordKind_, nullptr, true, false) : nullptr;
    AttachDocument(document);
    addButton_ = view_.GetButton(kCtlListAdd);
    editButton_ = view_.GetButton(kCtlListEdit);
    viewButton_ = view_.GetButton(kCtlListView);
    deleteButton_ = view_.GetButton(kCtlListDelete);
    // These two are looked up by control id because the strip adds them itself, beside the buttons
    // of the base.
    printButton_ = FindControl<QPushButton>(&view_, CReportListCtrlView::kPrint);
    previewButton_ = FindControl<QPushButton>(&view_, CReportListCtrlView::kPreview);
    ApplyDefaultButtonFont();
    UpdateCommandButtons();
}

// Gives font 4 to the button that a double click stands for and font 3 to the other. Edit gets it
// only if the user may edit and has chosen editing on double click; otherwise View does, in line
// with the default action in HandleCommand.
void CReportListWindow::ApplyDefaultButtonFont() {
    if (viewButton_ == nullptr || editButton_ == nullptr) return;
    const bool swap = (HasRight(89) || HasRight(24)) && ReportDoubleClickEdits(document_);
    viewButton_->setFont(SharedFont(swap ? 3 : 4));
    editButton_->setFont(SharedFont(swap ? 4 : 3));
}

void CReportListWindow::UpdateCommandButtons() {
    if (listView_ == nullptr || addButton_ == nullptr || viewButton_ == nullptr || editButton_ == nullptr ||
        deleteButton_ == nullptr || printButton_ == nullptr || previewButton_ == nullptr)
        return;
    // Adding needs no selection, so it is settled before the early return for an empty one.
    addButton_->setEnabled(HasRight(22));
    if (!HasSelection()) {
        for (QPushButton* b : {viewButton_, editButton_, deleteButton_, printButton_, previewButton_})
            b->setEnabled(false);
        return;
    }
    // From here on, either right of a pair is enough. An enabled button is no promise for the
    // selected reports, whose own access is checked when the command runs.
    viewButton_->setEnabled(HasRight(88) || HasRight(23));
    editButton_->setEnabled(HasRight(89) || HasRight(24));
    deleteButton_->setEnabled(HasRight(90) || HasRight(25));
    // Preview depends on the rights alone, while Print is switched on only if a printer object can
    // also be made.
    if (HasRight(91) || HasRight(26)) {
        previewButton_->setEnabled(true);
        // Print keeps its state when no printer can be had.
        if (MakeDefaultPrinter() != nullptr) printButton_->setEnabled(true);
    } else {
        previewButton_->setEnabled(false);
        printButton_->setEnabled(false);
    }
}

// Returns 0 for a handled code and the code itself for an unknown one, so the caller can tell them
// apart. The modes given to OpenRecords are 0 for add, 1 for edit and 2 for view.
int CReportListWindow::HandleCommand(int code, int) {
    switch (code) {
        case kListView: OpenRecords(2); return 0;
        case kListAdd: OpenRecords(0); return 0;
        case kListEdit: OpenRecords(1); return 0;
        case kListDelete:
            DeleteSelected();
            // A completed deletion clears the selection, so the buttons that need one must be
            // switched off.
            UpdateCommandButtons();
            return 0;
        case kListPrint: PrintSelected(); return 0;
        case kListPreview: PreviewSelected(); return 0;
        case kListDefaultAction:
            // The double-click setting counts only for users who may edit. Those who may only view
            // get the view whatever the setting says, and with neither right nothing happens.
            if (HasRight(89) || HasRight(24))
                OpenRecords(ReportDoubleClickEdits(document_) ? 1 : 2);
            else if (HasRight(88) || HasRight(23))
                OpenRecords(2);
            return 0;
        case kCommandReapplyFonts: ApplyDefaultButtonFont(); return 0;
        default: return code;
    }
}

// Builds the message for a single refused report. The caller passes the id separately because
// filtering has already emptied its list, and it must have made sure that document_ is set.
std::string CReportListWindow::RefusalOfOne(int32_t reportId, int mode) {
    std::string text = mode == 1 ? "You don't have permission to edit the selected "
                                 : "You don't have permission to view the selected ";
    // Only the report's kind and record type are needed: the report is
    // fetched for viewing, so that no edit lock is taken for a window that
    // never opens.
    const auto* report = dynamic_cast<const CReport*>(document_->GetCachedRecord(recordKind_, reportId, 2, nullptr));
    // A dynamic_cast of a null pointer gives null, so a report that was not fetched, or is of
    // another kind, falls through to the general sentence. A detail report on users ends in
    // "Detailed Users report."
    if (const auto* detail = dynamic_cast<const CDetailReport*>(report))
        return text + "Detailed " + RecordTypeName(document_, detail->m_recordType) + " report.";
    if (const auto* list = dynamic_cast<const CListReport*>(report))
        return text + "List " + RecordTypeName(document_, list->m_recordType) + " report.";
    return text + "report.";
}

void CReportListWindow::OpenRecords(int mode) {
    if (document_ == nullptr) return;
    if (mode == 0) {
        CReportTypeDlg dialog(document_);
        // Cancelling becomes kind 0, so one call below serves both outcomes.
        const int32_t kind = dialog.DoModal() == kIdOk ? dialog.GetChosenKind() : 0;
        // The window manager opens nothing for a kind outside 1 to 4.
        document_->OpenRecordWindow(recordKind_, 0, nullptr, 1, false, kind);
        return;
    }
    // Allocated on the heap because the call at the end gives the list away through release();
    // each early return before that frees it.
    auto ids = std::make_unique<CAdvDynamicArray>();
    GetSelectedRecordIds(*ids);
    const int32_t selected = ids->GetCount();
    if (selected == 0) return;
    const bool edit = mode == 1;
    const int32_t bit = edit ? kAccessEdit : kAccessView;
    int32_t position = 1;
    // One selected report opens with its permitted neighbours to step through, whereas several
    // open as just that selection. The first filtering here only decides whether the chosen report
    // itself may be opened.
    if (selected == 1) {
        // Saved now, since the filters may remove it and the refusal message and the position
        // search still need it.
        const int32_t chosen = ids->GetValueAt(1);
        KeepPermittedRecords(listData_, *ids, bit);
        document_->FilterReportListByHiddenFields(*ids);
        if (ids->GetCount() == 0) {
            ShowMessage(RefusalOfOne(chosen, mode), kMbOk | kMbIconWarning);
            return;
        }
        // Every permitted report of the list, so that the record window
        // steps through them from the chosen one.
        ids->RemoveItems(static_cast<uint32_t>(ids->GetCount()), 1);
        if (listView_ != nullptr) listView_->GetAllRecordIds(*ids, chosen, &position);
        KeepPermittedRecords(listData_, *ids, bit);
        document_->FilterReportListByHiddenFields(*ids);
        // Filtering shifts positions, so the one found by GetAllRecordIds no longer holds. With
        // ids 7, 12, 15, 20 and 15 chosen it was 3; if 12 is filtered out it becomes 2. A result
        // of 0 means not found, and the first report is used.
        position = ids->IndexOfValue(chosen);
        if (position == 0) position = 1;
    } else {
        KeepPermittedRecords(listData_, *ids, bit);
        document_->FilterReportListByHiddenFields(*ids);
        if (ids->GetCount() == 0) {
            ShowMessage(edit ? "None of the selected reports can be displayed because you don't have permission "
                               "to edit them."
                             : "None of the selected reports can be displayed because you don't have permission "
                               "to view them.",
                        kMbOk | kMbIconWarning);
            return;
        }
        // The message does not stop the opening: of five selected reports with three permitted,
        // the user is told and those three still open.
        if (ids->GetCount() < selected)
            ShowMessage(edit ? "Some of the selected reports can not be displayed because you don't have "
                               "permission to edit them."
                             : "Some of the selected reports can not be displayed because you don't have "
                               "permission to view them.",
                        kMbOk | kMbIconWarning);
    }
    // After release() this method no longer owns the list and must not touch it.
    document_->OpenRecordWindow(recordKind_, mode, ids.release(), position, true, 0);
}

void CReportListWindow::DeleteSelected() {
    if (document_ == nullptr) return;
    CAdvDynamicArray ids;
    GetSelectedRecordIds(ids);
    // Counted before filtering, because the wording of the messages depends on how many reports
    // were dropped.
    const int32_t selected = ids.GetCount();
    if (selected == 0) return;
    KeepPermittedRecords(listData_, ids, kAccessDelete);
    if (ids.GetCount() == 0) {
        ShowMessage(selected == 1 ? "You don't have permission to delete the selected report."
                                  : "You don't have permission to delete any of the selected reports.",
                    kMbOk | kMbIconWarning);
        return;
    }
    // With four selected and three permitted, the second question warns that not all will go; with
    // four of four, the plain one is asked.
    const char* question =
        ids.GetCount() == selected
            ? "Are you sure that you want to delete the selected item(s)? There is no undo available."
            : "Not all of the selected reports will be deleted because you don't have permission to delete them. "
              "Are you sure you want to delete some of the report(s)? There is no undo available.";
    // The second button, Cancel, is the default, so pressing Enter does not delete anything.
    if (ShowMessage(question, kMbOkCancel | kMbIconWarning | kMbDefButton2) != kIdOk) return;
    document_->DeleteRecords(recordKind_, ids);
    if (listView_ != nullptr) listView_->DeselectAllRows();
    UpdateTitle();
}

void CReportListWindow::DuplicateSelected() {
    if (document_ == nullptr) return;
    CAdvDynamicArray ids;
    GetSelectedRecordIds(ids);
    const int32_t selected = ids.GetCount();
    if (selected == 0) return;
    KeepPermittedRecords(listData_, ids, kAccessDuplicate);
    if (ids.GetCount() == 0) {
        ShowMessage(selected == 1 ? "You don't have permission to duplicate the selected report."
                                  : "You don't have permission to duplicate any of the selected reports.",
                    kMbOk | kMbIconWarning);
        return;
    }
    // Asks only when some reports were dropped; if all are permitted, they are duplicated without
    // a question.
    if (ids.GetCount() < selected &&
        ShowMessage("Not all of the selected reports will be duplicated because you don't have permission to "
                    "duplicate them. Do you still want to duplicate the other(s)?",
                    kMbOkCancel | kMbIconWarning | kMbDefButton2) != kIdOk)
        return;
    document_->DuplicateRecords(recordKind_, ids);
}

// Returns the id to run, or 0 when there is nothing to run. A refusal has already been shown by
// then, so the callers simply stop on 0.
int32_t CReportListWindow::FirstRunnableSelection(bool print) {
    if (document_ == nullptr) return 0;
    CAdvDynamicArray ids;
    GetSelectedRecordIds(ids);
    if (ids.GetCount() == 0) return 0;
    const int32_t first = ids.GetValueAt(1);
    // Comparing with the saved first id keeps a later report from taking its place: with 12 and 15
    // selected and 12 refused, the list starts with 15, which differs from 12, so nothing runs.
    KeepPermittedRecords(listData_, ids, kAccessRun);
    // Only the first selected report is ever run.
    if (ids.GetCount() == 0 || ids.GetValueAt(1) != first) {
        ShowMessage(print ? "You don't have permission to print the selected report."
                          : "You don't have permission to preview the selected report.",
                    kMbOk | kMbIconWarning);
        return 0;
    }
    return first;
}

void CReportListWindow::PreviewSelected() {
    if (const int32_t id = FirstRunnableSelection(false); id != 0) document_->ShowReportData(id);
}

void CReportListWindow::PrintSelected() {
    const int32_t id = FirstRunnableSelection(true);
    if (id == 0) return;
    // Stays null if no data is delivered, and printing is then skipped.
    CAXReportData* data = nullptr;
    document_->GetReportData(id, &data);
    if (data != nullptr) PrintReportOutput(document_, data);
}

std::string CReportListWindow::GetMessageString(int id) const {
    return ReportTerms(document_, id == kCmdDuplicate ? "Duplicate Report(s)" : "");
}

void CReportListWindow::UpdateMenus() {
    CRecordToTrackBaseWindow::UpdateMenus();
    if (QMenu* edit = FindTopMenu(QStringLiteral("&Edit")))
        if (QAction* duplicate = FindCommandAction(edit, kCmdDuplicate))
            duplicate->setStatusTip(FromAnsi(GetMessageString(kCmdDuplicate)));
}

bool CReportListWindow::OnCmdMsg(int id, CCmdUI* ui) {
    // Applies to the Print menu command, whose rule differs from the Print button's: right 26 is
    // required together with at least one of the view or edit rights, and right 91 does not
    // replace it.
    const bool mayPrintList = (HasRight(88) || HasRight(89) || HasRight(23) || HasRight(24)) && HasRight(26);
    // With a ui object the call only asks for the command's text and state; without one the
    // command is being carried out.
    if (ui != nullptr) {
        const bool selected = HasSelection();
        switch (id) {
            case kCmdDeleteSelected:
                ui->SetText(QStringLiteral("Delete Report\tAlt+Del"));
                ui->Enable(selected && (HasRight(90) || HasRight(25)));
                return true;
            case kCmdViewSelected:
                ui->SetText(QStringLiteral("&View Report...\tAlt+Enter"));
                ui->Enable(selected && (HasRight(88) || HasRight(23)));
                return true;
            case kCmdEditSelected:
                ui->SetText(QStringLiteral("&Edit Report...\tCtrl+E"));
                ui->Enable(selected && (HasRight(89) || HasRight(24)));
                return true;
            case kCmdDuplicate:
                ui->SetText(QStringLiteral("Duplicate Report"));
                ui->Enable(selected && (HasRight(92) || HasRight(54)));
                return true;
            case kCmdPrint: ui->Enable(mayPrintList); return true;
            default: break;
        }
    } else if (id == kCmdPrint && !mayPrintList) {
        // Returning true reports the command as handled, so the base never carries it out. This
        // holds even if it arrives without the menu state having been checked.
        return true;
    } else if (id == kCmdDuplicate && !(HasSelection() && (HasRight(92) || HasRight(54)))) {
        return true;
    }
    // Permitted print and duplicate commands are not carried out here either; they go on to the
    // base with everything else.
    return CRecordToTrackBaseWindow::OnCmdMsg(id, ui);
}
