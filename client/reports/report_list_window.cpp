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

const AccessListTerms kReportTerms = {
    .noun = "Report",
    .lowerNoun = "report",
    .viewTemplate = CReportListWindow::kViewTemplate,
    .helpTopic = "Aboutreports.html",
    .placementName = "ReportListPos",
    .addRight = 22,
    .view = {88, 23},
    .edit = {89, 24},
    .remove = {90, 25},
    .duplicate = {92, 54},
    .printRight = 26,
    .duplicateSomeQuestion = "Not all of the selected reports will be duplicated because you don't have permission "
                             "to duplicate them. Do you still want to duplicate the other(s)?",
    .ownerField = 4,
};

std::string ReportTerms(CDBDoc* document, const char* text) {
    CAXString s(text);
    SubstituteTermTokens(document, s);
    return std::string(s.GetCString(), static_cast<size_t>(s.GetLength()));
}

// The name of a detail or list report's record type, with the project's terms.
std::string RecordTypeName(CDBDoc* document, int16_t recordType) {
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

CReportListView::CReportListView() : CAccessListView(kReportTerms) {
    SetCommandTable({{1, kReportColumnName},
                     {2, kReportColumnTitle},
                     {3, kReportColumnType},
                     {4, kReportColumnOwner},
                     {5, kReportColumnAccess}});
}

// ---------------------------------------------------------------- strip

CReportListCtrlView::CReportListCtrlView() {
    SetAccessListTips(*this, kReportTerms);
}

bool CReportListCtrlView::BuildTemplate(int templateId, QSize* size) {
    if (!CRecordToTrackBaseView::BuildTemplate(templateId, size)) return false;
    // Print and Preview follow the four buttons of the base.
    const QRect last = GetButton(kCtlListDelete)->geometry();
    print_ = Named(new QPushButton(QStringLiteral("Print"), this), kPrint);
    preview_ = Named(new QPushButton(QStringLiteral("Preview"), this), kPreview);
    const int gap = 4;
    printInitial_ = QRect(last.right() + 1 + gap, last.top(), last.width(), last.height());
    previewInitial_ = printInitial_.translated(last.width() + gap, 0);
    print_->setGeometry(printInitial_);
    preview_->setGeometry(previewInitial_);
    for (QPushButton* b : {print_, preview_}) b->setFocusPolicy(Qt::TabFocus);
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
    print_->setEnabled(false);
    preview_->setEnabled(false);
    print_->setToolTip(QStringLiteral("Print Report"));
    preview_->setToolTip(QStringLiteral("Preview Report"));
}

void CReportListCtrlView::resizeEvent(QResizeEvent* event) {
    CRecordToTrackBaseView::resizeEvent(event);
    // Print and Preview move right by the width the strip gained.
    const int grow = event->size().width() - GetInitialSize().width();
    if (print_ != nullptr) print_->setGeometry(printInitial_.translated(grow, 0));
    if (preview_ != nullptr) preview_->setGeometry(previewInitial_.translated(grow, 0));
}

// ---------------------------------------------------------------- window

CReportListWindow::CReportListWindow() : CAccessListWindow(kReportTerms, kRecordKindReport) {}

int32_t CReportListWindow::GetWindowCode() const {
    return kWindowCodeReports;
}

void CReportListWindow::Initialize(CDBDoc* document) {
    CAccessListWindow::Initialize(document);
    printButton_ = FindControl<QPushButton>(&view_, CReportListCtrlView::kPrint);
    previewButton_ = FindControl<QPushButton>(&view_, CReportListCtrlView::kPreview);
    UpdateCommandButtons();
}

void CReportListWindow::UpdateCommandButtons() {
    if (printButton_ == nullptr || previewButton_ == nullptr) return;
    CAccessListWindow::UpdateCommandButtons();
    if (listView_ == nullptr || addButton_ == nullptr || viewButton_ == nullptr || editButton_ == nullptr ||
        deleteButton_ == nullptr)
        return;
    if (HasSelection() && HasRight(AccessRights{91, 26})) {
        previewButton_->setEnabled(true);
        // Print keeps its state when no printer can be had.
        if (MakeDefaultPrinter() != nullptr) printButton_->setEnabled(true);
    } else {
        previewButton_->setEnabled(false);
        printButton_->setEnabled(false);
    }
}

int CReportListWindow::HandleCommand(int code, int argument) {
    switch (code) {
        case kListPrint: PrintSelected(); return 0;
        case kListPreview: PreviewSelected(); return 0;
        default: return CAccessListWindow::HandleCommand(code, argument);
    }
}

void CReportListWindow::AddRecord() {
    CReportTypeDlg dialog(document_);
    const int32_t kind = dialog.DoModal() == kIdOk ? dialog.GetChosenKind() : 0;
    // The window manager opens nothing for a kind outside 1 to 4.
    document_->OpenRecordWindow(recordKind_, 0, nullptr, 1, false, kind);
}

void CReportListWindow::KeepOpenable(CAdvDynamicArray& ids) {
    document_->FilterReportListByHiddenFields(ids);
}

std::string CReportListWindow::RefusalOfOne(int32_t reportId, int mode) {
    std::string text = mode == 1 ? "You don't have permission to edit the selected "
                                 : "You don't have permission to view the selected ";
    // Only the report's kind and record type are needed: the report is
    // fetched for viewing, so that no edit lock is taken for a window that
    // never opens.
    const auto* report = dynamic_cast<const CReport*>(document_->GetCachedRecord(recordKind_, reportId, 2, nullptr));
    if (const auto* detail = dynamic_cast<const CDetailReport*>(report))
        return text + "Detailed " + RecordTypeName(document_, detail->m_recordType) + " report.";
    if (const auto* list = dynamic_cast<const CListReport*>(report))
        return text + "List " + RecordTypeName(document_, list->m_recordType) + " report.";
    return text + "report.";
}

int32_t CReportListWindow::FirstRunnableSelection(bool print) {
    if (document_ == nullptr) return 0;
    CAdvDynamicArray ids;
    GetSelectedRecordIds(ids);
    if (ids.GetCount() == 0) return 0;
    const int32_t first = ids.GetValueAt(1);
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
    CAXReportData* data = nullptr;
    document_->GetReportData(id, &data);
    if (data != nullptr) PrintReportOutput(document_, data);
}

bool CReportListWindow::OnCmdMsg(int id, CCmdUI* ui) {
    // Duplicate reached without its menu item still needs a selection and the right.
    if (ui == nullptr && id == kCmdDuplicate && !(HasSelection() && HasRight(kReportTerms.duplicate))) return true;
    return CAccessListWindow::OnCmdMsg(id, ui);
}
