/*
 * Shows one report definition for adding, editing or viewing, and swaps in the tabs that suit its
 * kind. The record view owns the name, title and sharing controls and the tab control; a hidden
 * kind view passes loading, saving, validation and lookup changes on to the pages in that tab
 * control. LoadControls first has ShowKindView build the pages, then fills them and takes a
 * snapshot; StoreControls writes everything back, and IsModified compares against the snapshot.
 * Printing does not use the controls: it runs a copy of the definition as a detail report of its
 * own.
 */
#include "client/reports/report_view.h"

#include <map>
#include <utility>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "client/reports/report_graph_views.h"
#include "client/reports/report_list_views.h"
#include "client/reports/report_output.h"
#include "client/shell/document/client_host.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/document/general_prefs.h"
#include "client/shell/framework/command_ids.h"
#include "client/shell/framework/commands.h"
#include "client/shell/framework/frame_access.h"
#include "client/shell/framework/print_options.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"
#include "foundation/values/ax_dropdown.h"
#include "model/lookup.h"
#include "model/record_kinds.h"
#include "model/report.h"
#include "model/report_data.h"
#include "model/session_rights.h"

using namespace ax::client;

namespace {

constexpr int kReportViewMargin = 10;

// Copies by length instead of up to the first zero byte, so the whole value reaches the
// conversion.
std::string ReportViewText(const CAXString& s) {
    return std::string(s.GetCString(), static_cast<size_t>(s.GetLength()));
}

// The name of a report kind in the window's title.
const char* ReportKindTitle(int32_t kind) {
    switch (kind) {
        case kReportTypeDetail: return "Detail Report";
        case kReportTypeDistribution: return "Distribution Report";
        case kReportTypeList: return "List Report";
        default: return "Trend Report";
    }
}

}  // namespace

// ---------------------------------------------------------------- tab

void CReportTab::Attach(CDBDoc* document, int32_t mode) {
    document_ = document;
    mode_ = mode;
}

bool CReportTab::IsTabReadOnly() const {
    // Modes 0 and 3 are never read-only here, whatever the kind view says, and a page in edit mode
    // that has no kind view yet counts as writable.
    return mode_ == 2 || (mode_ == 1 && view_ != nullptr && view_->IsReadOnly());
}

// ---------------------------------------------------------------- kind view

CReportViewBase::CReportViewBase(CReportView* owner) : QWidget(owner), owner_(owner) {
    setObjectName(ControlName(371));
    // The tabs live in the record view's tab control; this window only owns them.
    hide();
}

CReportViewBase::~CReportViewBase() = default;

// The list is read from the tab control on each call, in tab order, so it follows pages that are
// added or removed. Widgets that are not report tabs are skipped, and without an owner or tab
// control the list is empty, which turns the loops below into no-ops.
std::vector<CReportTab*> CReportViewBase::Tabs() const {
    std::vector<CReportTab*> tabs;
    QTabWidget* control = owner_ != nullptr ? owner_->GetTabControl() : nullptr;
    for (int i = 0; control != nullptr && i < control->count(); ++i)
        if (auto* tab = dynamic_cast<CReportTab*>(control->widget(i))) tabs.push_back(tab);
    return tabs;
}

// Takes over the page: when it can't be inserted it is deleted here, so a caller must not go on
// using its pointer without knowing that it was accepted. The first accepted page becomes the
// current one, the page that OnTabChanging validates when the user leaves it.
void CReportViewBase::AddTab(CReportTab* page, int templateId, const std::string& label) {
    page->SetReportView(this);
    if (owner_ == nullptr || owner_->InsertPropertyPageTab(templateId, label, page) == nullptr) {
        delete page;
        return;
    }
    if (current_ == nullptr) current_ = page;
}

// Reaches just the pages that are in the tab control at this moment, and AddTab does not attach
// later ones. That is why ShowKindView calls this after InitializeView.
void CReportViewBase::Attach(CDBDoc* document, int32_t mode, bool readOnly, int32_t kind) {
    document_ = document;
    mode_ = static_cast<int16_t>(mode);
    readOnly_ = readOnly ? 1 : 0;
    kind_ = static_cast<int16_t>(kind);
    for (CReportTab* tab : Tabs()) tab->Attach(document, mode);
}

void CReportViewBase::LoadFromReport(CReport* report) {
    for (CReportTab* tab : Tabs()) tab->LoadFromReport(report);
}

// The result is 0 in every case; what the single pages return is dropped. Refusing bad input is
// the job of Validate, which has to run before the values are relied on.
int CReportViewBase::SaveToReport(CReport* report) {
    if (report != nullptr)
        for (CReportTab* tab : Tabs()) tab->SaveToReport(report);
    return 0;
}

void CReportViewBase::ClearFields() {
    for (CReportTab* tab : Tabs()) tab->ClearFields();
}

// Stops at the first page that refuses, so the user gets the message of one page and not of
// several. A view without pages is valid.
bool CReportViewBase::Validate() {
    bool valid = true;
    for (CReportTab* tab : Tabs()) {
        valid = tab->Validate();
        if (!valid) break;
    }
    return valid;
}

void CReportViewBase::FillLookupLists() {
    for (CReportTab* tab : Tabs()) tab->FillLookupLists();
}

void CReportViewBase::EnableForMode() {
    for (CReportTab* tab : Tabs()) tab->EnableForMode();
}

void CReportViewBase::RefreshTabs() {
    for (CReportTab* tab : Tabs()) tab->Refresh();
}

// Goes by the page's present index and not a stored one, since positions depend on which pages
// were inserted. False means that the page is not in the tab control and the selection is
// unchanged.
bool CReportViewBase::SelectTabOfPage(CReportTab* page) {
    QTabWidget* control = owner_ != nullptr ? owner_->GetTabControl() : nullptr;
    const int index = control != nullptr ? control->indexOf(page) : -1;
    if (index < 0) return false;
    owner_->SelectTab(index);
    return true;
}

void CReportViewBase::BroadcastReportOn(int32_t value) {
    for (CReportTab* tab : Tabs()) tab->OnReportOnChanged(value);
}

void CReportViewBase::BroadcastLookupChange(uint32_t flags, CReport* report) {
    for (CReportTab* tab : Tabs()) tab->OnLookupChange(flags, report);
}

// Runs after the tab control has already switched, so a refusal has to switch back. Example: page
// 0 is current and the user picks page 1. If page 0 refuses, it is selected again, the nested call
// for index 0 returns at once because of the reverting flag, and page 0 remains current. If it
// accepts, page 0 gets OnLeave and page 1 gets OnEnter.
void CReportViewBase::OnTabChanging(int index) {
    // Selecting the refusing page again fires the change once more.
    if (owner_ == nullptr || reverting_) return;
    QTabWidget* control = owner_->GetTabControl();
    auto* next = control != nullptr ? dynamic_cast<CReportTab*>(control->widget(index)) : nullptr;
    if (current_ != nullptr && current_ != next) {
        if (!current_->Validate()) {
            reverting_ = true;
            SelectTabOfPage(current_);
            reverting_ = false;
            return;
        }
        current_->OnLeave();
    }
    // Without the second test, a change signal for the page that is already current would run its
    // OnEnter again.
    if (next == nullptr || next == current_) return;
    current_ = next;
    current_->OnEnter();
}

namespace ax::client {

namespace {

// A static inside the function is built on first use, so a factory can be registered while other
// static objects are still being initialised.
std::map<int32_t, ReportKindViewFactory>& ReportKindViewFactories() {
    static std::map<int32_t, ReportKindViewFactory> factories;
    return factories;
}

}  // namespace

// A later factory for the same kind replaces the earlier one. An empty one removes the entry,
// which brings back the built-in view for that kind.
void SetReportKindView(int32_t kind, ReportKindViewFactory factory) {
    if (factory)
        ReportKindViewFactories()[kind] = std::move(factory);
    else
        ReportKindViewFactories().erase(kind);
}

// A registered factory wins over the built-in views, and it must return a view because the result
// is used without a test. A kind that nothing matches gets the plain base view.
std::unique_ptr<CReportViewBase> MakeReportKindView(int32_t kind, CReportView* owner) {
    auto found = ReportKindViewFactories().find(kind);
    std::unique_ptr<CReportViewBase> view;
    if (found != ReportKindViewFactories().end())
        view = found->second(owner);
    else if (kind == kReportTypeDetail)
        view = std::make_unique<CDetailReportView>(owner);
    else if (kind == kReportTypeDistribution)
        view = std::make_unique<CDistribReportView>(owner);
    else if (kind == kReportTypeList)
        view = std::make_unique<CListReportView>(owner);
    else if (kind == kReportTypeTrend)
        view = std::make_unique<CTrendReportView>(owner);
    else
        view = std::make_unique<CReportViewBase>(owner);
    // ShowKindView compares this number to decide whether the present view can stay, so it is set
    // here for registered factories too.
    view->SetReportKind(kind);
    return view;
}

}  // namespace ax::client

// ---------------------------------------------------------------- window

CReportViewWindow::CReportViewWindow(CDBDoc* document, int32_t kind) : CItemDlgBase(document), view_(kind) {
    SetPlacementName("ReportViewPos");
    SetViewTemplate(CReportView::kTemplate);
    SetIcon(ApplicationIcon());
    setObjectName(QStringLiteral("ReportViewWindow"));
}

// ---------------------------------------------------------------- record view

CReportView::CReportView(int32_t kind) : kind_(kind) {
    recordKind_ = kRecordKindReport;
}

CReportView::~CReportView() {
    // The kind view's pages go with the tab control; the kind view first.
    kindView_.reset();
}

// Null when there is no record or the record is not a report, so callers have to test it.
CReport* CReportView::Report() const {
    return dynamic_cast<CReport*>(record_.get());
}

// A missing document or security object counts as not having the right.
bool CReportView::HasRight(int32_t right) const {
    return document_ != nullptr && document_->GetSecurity() != nullptr && document_->GetSecurity()->HasRight(right);
}

// Positions derive from the 600 by 480 size and the margin of 10. The sharing box starts at 380
// and is 600 - 10 - 370 - 10 = 210 wide, ending at 590. The tab control starts at 76 and is 480 -
// 10 - 66 - 44 = 360 high, which ends it at 436 and leaves 44 at the bottom for the frame buttons.
bool CReportView::BuildTemplate(int, QSize* size) {
    *size = QSize(600, 480);
    const int m = kReportViewMargin;
    auto* nameLabel = Named(new QLabel(QStringLiteral("Name:"), this), 2017);
    nameLabel->setGeometry(m, m + 3, 50, 20);
    name_ = Named(new QLineEdit(this), kName);
    name_->setMaxLength(32);
    name_->setGeometry(m + 55, m, 250, 24);
    shareLabel_ = Named(new QLabel(QStringLiteral("Share:"), this), kShareLabel);
    shareLabel_->setGeometry(m + 320, m + 3, 45, 20);
    share_ = Named(new QComboBox(this), kShare);
    share_->setGeometry(m + 370, m, size->width() - m - 370 - m, 24);
    auto* titleLabel = Named(new QLabel(QStringLiteral("Title:"), this), kTitleLabel);
    titleLabel->setGeometry(m, m + 33, 50, 20);
    title_ = Named(new QLineEdit(this), kTitle);
    title_->setMaxLength(255);
    title_->setGeometry(m + 55, m + 30, size->width() - 2 * m - 55, 24);
    tabs_ = Named(new QTabWidget(this), kCtlPageTabs);
    tabs_->setGeometry(m, m + 66, size->width() - 2 * m, size->height() - m - 66 - 44);
    PlaceFrameButtons(size->width(), size->height(), m);
    resize(*size);
    return true;
}

void CReportView::AttachControls() {
    // The sharing values in their order, with the lookup's texts.
    CAXDropdownData shares;
    if (CAXLookup* lookup = document_ != nullptr ? document_->GetLookup() : nullptr)
        lookup->FillFilterAccess(shares, true, kReportPrivate);
    const char* fallback[] = {"Private", "Shared With Everyone", "Shared With Users", "Shared With Customers"};
    const int16_t values[] = {kReportPrivate, kReportShared, kReportSharedWithUsers, kReportSharedWithCustomers};
    for (int i = 0; i < 4; ++i) {
        CAXString text;
        const int32_t entry = shares.FindId(values[i]);
        // Only a positive position is read. When the lookup is absent or lacks the value, the text
        // stays empty and the built-in English one is shown, so the combo always has its four
        // entries.
        if (entry > 0) shares.GetAt(entry, nullptr, &text);
        share_->addItem(text.IsEmpty() ? QString::fromLatin1(fallback[i]) : FromAnsi(ReportViewText(text)), values[i]);
    }
    name_->setToolTip(QStringLiteral("The name that tells this report from the others"));
    title_->setToolTip(QStringLiteral("The title at the top of the report"));
    // Cancel, OK and the navigation store the controls into the report first.
    for (QPushButton* button : {okAdd_, cancelClose_, next_, previous_}) {
        if (button == nullptr) continue;
        // Drops earlier connections from this button's click to this view. Otherwise the old
        // handler would run as well as the new one, and one click could act twice.
        disconnect(button, &QPushButton::clicked, this, nullptr);
        connect(button, &QPushButton::clicked, this, [this, button] {
            if (record_ != nullptr) StoreControls(record_.get());
            if (button == okAdd_)
                OnOkAdd();
            else if (button == cancelClose_)
                OnCancelClose();
            else
                button == next_ ? Next() : Previous();
        });
    }
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
        // The kind view is null while ShowKindView removes the old pages, and removing them
        // changes the current tab; those signals are ignored here.
        if (kindView_ != nullptr) kindView_->OnTabChanging(index);
    });
}

QWidget* CReportView::GetFirstFocusControl() {
    return name_;
}

// The kind is settled before the base class sets up the item, because the title and a new record
// are made from it. When adding (modes 0 and 3) the extra value names the kind if it lies between
// the detail and trend constants; another value keeps the kind given to the constructor. In the
// other modes a record that is already present decides.
void CReportView::SetupForItem(CDBDoc* document, int32_t mode, CAdvDynamicArray* navigation, int32_t index,
                               bool ownsList, int32_t extra) {
    document_ = document;
    mode_ = static_cast<int16_t>(mode);
    if (mode == 0 || mode == 3) {
        if (extra >= kReportTypeDetail && extra <= kReportTypeTrend) kind_ = extra;
    } else if (const CReport* report = Report()) {
        kind_ = report->GetReportType();
    }
    // The owner and sharing of the report about to be shown (a new report:
    // the user's own, private), before its first load.
    if (mode == 0 || mode == 3) {
        // StoreControls later writes this owner into an added report, and ClearControls puts this
        // sharing back into the combo.
        noteOwner_ = document != nullptr ? document->GetCurrentUserId() : 0;
        noteSharing_ = kReportPrivate;
    } else if (const CReport* report = Report()) {
        noteOwner_ = report->m_owner;
        noteSharing_ = report->m_accessStatus;
    }
    if (window_ != nullptr) window_->SetHelpTopic(mode == 2 ? "View_settings.html" : mode == 1 ? "Edit_report.html"
                                                                                            : nullptr);
    CItemDlgView::SetupForItem(document, mode, navigation, index, ownsList, extra);
}

void CReportView::SetKindHelpTopic(const char* topic) {
    if (window_ != nullptr) window_->SetHelpTopic(topic);
}

std::string CReportView::GetTitle(int32_t mode) {
    // The kind's name is appended to the base class's text, so the title has to be refreshed when
    // the kind changes, as ShowKindView does.
    return CItemDlgView::GetTitle(mode) + ReportKindTitle(kind_);
}

void CReportView::ShowKindView(int32_t kind) {
    // For an unchanged kind the pages are kept and just refreshed, so reloading a record of the
    // same kind does not rebuild the tabs.
    if (kind == kind_ && kindView_ != nullptr && kindView_->GetReportKind() == kind) {
        kindView_->RefreshTabs();
        return;
    }
    if (kindView_ != nullptr) {
        kindView_->setEnabled(false);
        // The kind view goes before its pages, and the member is null from here until the new view
        // is made, so tab signals in between reach no half-removed view.
        kindView_.reset();
    }
    while (tabs_ != nullptr && tabs_->count() > 0) {
        QWidget* page = tabs_->widget(0);
        tabs_->removeTab(0);
        // Removing a tab does not delete its widget, so each page is deleted by hand. Index 0 is
        // taken each time because the rest move down.
        delete page;
    }
    kind_ = kind;
    kindView_ = MakeReportKindView(kind, this);
    // The order matters from here on. InitializeView comes before Attach because Attach reaches
    // only pages already inserted, and Attach comes before FillPickLists so that the pages know
    // their document and mode when they fill their lists.
    kindView_->InitializeView();
    if (tabs_ != nullptr && tabs_->count() > 0) SelectTab(0);
    kindView_->Attach(document_, mode_, IsReadOnly(), kind);
    FillPickLists();
    ShowTitle();
    kindView_->RefreshTabs();
}

void CReportView::LoadControls() {
    CReport* report = Report();
    if (report == nullptr) return;
    // Must come before LoadFromReport below, which hands the report to the pages that exist at
    // that time.
    ShowKindView(report->GetReportType());
    noteOwner_ = report->m_owner;
    noteSharing_ = report->m_accessStatus;
    // Only the owner sees the sharing; only right 87 changes it.
    const bool owner = document_ != nullptr && report->m_owner == document_->GetCurrentUserId();
    shareLabel_->setVisible(owner);
    share_->setVisible(owner);
    // The combo is set even when it is hidden from someone who is not the owner, because
    // StoreControls reads the sharing back from it regardless of visibility.
    const int at = share_->findData(report->m_accessStatus);
    if (at >= 0) share_->setCurrentIndex(at);
    name_->setText(FromAnsi(ReportViewText(report->m_name)));
    title_->setText(FromAnsi(ReportViewText(report->m_title)));
    if (kindView_ != nullptr) kindView_->LoadFromReport(report);
    if (mode_ != 2) {
        name_->setFocus();
        name_->selectAll();
    }
    // Comes after loading, so that the pages can enable their controls according to the values
    // they now hold.
    UpdateControlStates();
    // The snapshot is the report as the controls give it back.
    SnapshotThroughControls();
}

// Writes the controls into the given record without checking them; a record that is not a report
// is left alone.
void CReportView::StoreControls(CItemToTrack* record) {
    auto* report = dynamic_cast<CReport*>(record);
    if (report == nullptr) return;
    report->m_name.Assign(ToAnsi(name_->text().left(255)).c_str());
    report->m_title.Assign(ToAnsi(title_->text().left(255)).c_str());
    if (kindView_ != nullptr) kindView_->SaveToReport(report);
    // The owner is set only when adding. Editing another user's report therefore does not make it
    // the editor's own.
    if (mode_ == 0 || mode_ == 3) report->m_owner = noteOwner_;
    if (share_->currentIndex() >= 0) report->m_accessStatus = static_cast<int16_t>(share_->currentData().toInt());
}

// Resets the sharing to the noted value, not to the first entry, and has the pages clear
// themselves.
void CReportView::ClearControls() {
    name_->clear();
    title_->clear();
    const int at = share_->findData(noteSharing_);
    if (at >= 0) share_->setCurrentIndex(at);
    if (kindView_ != nullptr) kindView_->ClearFields();
    name_->setFocus();
}

bool CReportView::Validate() {
    // Blanks alone count as empty, although StoreControls keeps the text untrimmed. The name is
    // tested first, then the title, then the pages, and the first refusal ends the check with the
    // focus on the field at fault.
    if (name_->text().trimmed().isEmpty()) {
        ShowMessage("Please enter a unique name for this report to distinguish it from other reports.",
                    kMbOk | kMbIconWarning);
        name_->setFocus();
        return false;
    }
    if (title_->text().trimmed().isEmpty()) {
        ShowMessage("Please enter a title for this report. The title appears at the top of the report when it is "
                    "displayed or printed.",
                    kMbOk | kMbIconWarning);
        title_->setFocus();
        return false;
    }
    return kindView_ == nullptr || kindView_->Validate();
}

bool CReportView::IsModified() {
    // The snapshot is the one taken at the end of LoadControls, so changes made since then count.
    return ControlsDifferFromSnapshot();
}

void CReportView::PrepareNextAdd() {
    // The next report has the same kind as the one just added, since the kind member is not
    // touched. The id of -1 marks it as not stored, which also makes DefinitionReportData skip the
    // cache.
    CreateNewRecord();
    recordId_ = -1;
}

void CReportView::FillPickLists() {
    if (kindView_ != nullptr) kindView_->FillLookupLists();
}

// Sharing needs right 87 on top of a writable view, so a user may be able to edit the name and
// title while the sharing stays disabled. The pages are updated last and decide about their own
// controls.
void CReportView::UpdateControlStates() {
    const bool readOnly = IsReadOnly();
    name_->setEnabled(!readOnly);
    title_->setEnabled(!readOnly);
    const bool mayShare = !readOnly && HasRight(87);
    shareLabel_->setEnabled(mayShare);
    share_->setEnabled(mayShare);
    if (kindView_ != nullptr) kindView_->EnableForMode();
}

void CReportView::CreateNewRecord() {
    std::unique_ptr<CReport> report;
    switch (kind_) {
        case kReportTypeDetail: report = std::make_unique<CDetailReport>(); break;
        case kReportTypeDistribution: report = std::make_unique<CDistribReport>(); break;
        case kReportTypeList: report = std::make_unique<CListReport>(); break;
        case kReportTypeTrend: report = std::make_unique<CTrendReport>(); break;
        // For an unknown kind the present record stays in place.
        default: return;
    }
    report->m_owner = document_ != nullptr ? document_->GetCurrentUserId() : 0;
    report->m_accessStatus = kReportPrivate;
    // A new report runs with its kind's own sheet until the user picks another.
    report->m_styleSheet = OfferedDefaultStyleSheet(document_ != nullptr ? document_->GetLookup() : nullptr, *report);
    record_ = std::move(report);
}

void CReportView::OnLookupChange(uint32_t changeBits) {
    // The report passed along may be null when no record is loaded, so the pages must allow for
    // that.
    if (kindView_ != nullptr) kindView_->BroadcastLookupChange(changeBits, Report());
}

// Null without a document or a record to show; otherwise the caller owns the result.
std::unique_ptr<CAXReportData> CReportView::DefinitionReportData() const {
    // The definition as stored (the cache's copy, else the one shown) runs
    // on the server as a detail report of reports, with the local options'
    // style sheet for it.
    const CItemToTrack* cached = document_ != nullptr && recordId_ != -1
                                     ? document_->FindCachedRecord(kRecordKindReport, recordId_)
                                     : nullptr;
    const CItemToTrack* source = cached != nullptr ? cached : record_.get();
    if (document_ == nullptr || source == nullptr) return nullptr;
    auto reports = std::make_unique<CReportList>();
    // A copy is added because the list is handed over to the report data, while the cached or
    // shown record keeps its own owner. If cloning gives nothing, the list stays empty.
    if (CItemToTrack* copy = source->Clone()) reports->Add(copy);
    auto data = std::make_unique<CAXItemDetailReportData>();
    // The raw pointer is released together with the ownership flag, here and for the report below,
    // so that neither object is deleted twice.
    data->SetItemList(reports.release(), true);
    auto detail = std::make_unique<CDetailReport>();
    detail->SetRecordTypeFromKind(kRecordKindReport);
    detail->m_title.Assign("Reports");
    SetApplicationStyleSheet(*detail);
    data->SetReport(detail.release(), true);
    return data;
}

void CReportView::Print() {
    // Built once just to learn whether there is anything to print, before the options are asked
    // for, and thrown away. The data that is printed is built anew after the dialog closes.
    if (DefinitionReportData() == nullptr) return;
    CPrintListWindowDlg options;
    options.printKind = 2;
    const int answer = options.DoModal();
    // Preview is an answer of its own and is tested first, because the next test treats everything
    // but OK as cancelled.
    if (answer == CPrintListWindowDlg::kPreview) {
        Preview();
        return;
    }
    if (answer != kIdOk) return;
    PrintItemReport(document_, DefinitionReportData().release(), "Reports");
}

void CReportView::Preview() {
    ShowPrintPreview(document_, DefinitionReportData().release(), "Reports");
}

bool CReportView::OnCmdMsg(int id, CCmdUI* ui) {
    // The print commands get the first chance; what they do not handle goes to the base class.
    if (HandleViewModePrint(id, ui)) return true;
    return CItemDlgView::OnCmdMsg(id, ui);
}
