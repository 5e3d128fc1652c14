/*
 * Supplies the test configuration windows: the list is the simple list window fed with one table,
 * and the record view edits a CSystem through a name field and the configuration pages.
 * LoadControls copies the record into the controls and takes a snapshot, against which IsModified
 * compares. StoreControls copies the controls back. Validate looks at the record, not the
 * controls, so typed values must be stored before it can judge them.
 */
#include "client/records/people/system_windows.h"

#include <memory>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "client/records/defects/defect_controls.h"
#include "client/records/people/record_view_parts.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/framework/command_ids.h"
#include "client/shell/framework/commands.h"
#include "client/shell/framework/print_options.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"
#include "model/record_kinds.h"
#include "model/test_config.h"

using namespace ax::client;

namespace {

// The static table is built on the first call and then stays at one address, which the list window
// and its view need because they hold references to it. The numbers 14, 15, 16, 17 and 52 are the
// add, view, edit, delete and duplicate rights, in that order.
const SimpleListKind& SystemListKind() {
    static const SimpleListKind kind{
        kRecordKindTestConfig, kWindowCodeTestConfigs, "Test Configs", "ConfigListPos", "About_test_configs.html",
        "Test Config", 14, 15, 16, 17, 52,
        {{1, 32844},  {2, 32845},  {3, 32846},  {4, 32847},  {5, 32848},  {6, 32849},  {7, 32850},  {8, 32851},
         {9, 32852},  {10, 32853}, {11, 32854}, {12, 32855}, {13, 32856}, {14, 32857}, {15, 32858}, {16, 32859},
         {17, 32860}}};
    return kind;
}

}  // namespace

CSystemListWindow::CSystemListWindow() : CSimpleListWindow(SystemListKind()) {}

CSystemView::CSystemView() {
    recordKind_ = kRecordKindTestConfig;
}

// Null when there is no record or it is of another type, so callers test the result.
CSystem* CSystemView::Configuration() const {
    return dynamic_cast<CSystem*>(record_.get());
}

QWidget* CSystemView::Page(int templateId) const {
    return TabPage(tabs_, templateId);
}

// The tab control is created without pages; AttachControls puts them in later through pages_.
bool CSystemView::BuildTemplate(int, QSize* size) {
    auto* layout = new QVBoxLayout(this);
    auto* header = new QHBoxLayout();
    name_ = Named(new QLineEdit(this), kName);
    name_->setMaxLength(32);
    header->addWidget(new QLabel(QStringLiteral("Name:"), this));
    header->addWidget(name_, 1);
    layout->addLayout(header);
    layout->addWidget(Named(new QTabWidget(this), kCtlPageTabs), 1);
    layout->addLayout(RecordButtonRow(this));
    *size = QSize(560, 420);
    return true;
}

void CSystemView::AttachControls() {
    if (tabs_ == nullptr) return;
    pages_.Insert(*this);
    tabs_->setCurrentIndex(0);
}

QWidget* CSystemView::GetFirstFocusControl() {
    return name_;
}

std::string CSystemView::GetTitle(int32_t mode) {
    return CItemDlgView::GetTitle(mode) + "Test Config";
}

// The document and mode are set ahead of the base call, so overrides that run during it, such as
// ClearControls with its test of mode_, see the new values.
void CSystemView::SetupForItem(CDBDoc* document, int32_t mode, CAdvDynamicArray* navigation, int32_t index,
                               bool ownsList, int32_t extra) {
    document_ = document;
    mode_ = static_cast<int16_t>(mode);
    pages_.SetOtherHardwareLabel(WithTerms(document, "%HWSW_L%:"));
    // Modes 0 and 3 share the add topic, 2 gets the view topic, and what remains, such as 1, gets
    // the edit topic.
    if (window_ != nullptr)
        window_->SetHelpTopic(mode == 0 || mode == 3 ? "Add_config.html" : mode == 2 ? "View_config.html" : "Edit_config.html");
    CItemDlgView::SetupForItem(document, mode, navigation, index, ownsList, extra);
    if (mode != 2) name_->setFocus();
}

// The record and the view both carry id -1, and record_ takes ownership of the new object.
void CSystemView::CreateNewRecord() {
    auto* system = new CSystem();
    system->m_recordId = -1;
    record_.reset(system);
    recordId_ = -1;
}

void CSystemView::ClearControls() {
    name_->clear();
    pages_.Clear();
    if (mode_ != 2) name_->setFocus();
}

void CSystemView::LoadControls() {
    CSystem* system = Configuration();
    if (system == nullptr) return;
    name_->setText(FromAnsi(system->m_name.GetCString()));
    pages_.Load(*system);
    if (mode_ != 2) {
        name_->setFocus();
        name_->selectAll();
    }
    UpdateControlStates();
    // Taken after the controls are filled; an earlier snapshot would make the loaded values look
    // like the user's edits.
    SnapshotThroughControls();
    changed_ = 0;
}

// Writes to the record passed in, which need not be record_. A record of another type is left
// untouched.
void CSystemView::StoreControls(CItemToTrack* record) {
    auto* system = dynamic_cast<CSystem*>(record);
    if (system == nullptr) return;
    system->m_name = CAXString(ToAnsi(name_->text()).c_str());
    pages_.Store(*system);
}

// Without a configuration it fails silently; a rejected one shows the record's own message and
// returns the user to the name.
bool CSystemView::Validate() {
    const CSystem* system = Configuration();
    if (system == nullptr) return false;
    CAXString message;
    if (system->Validate(message)) return true;
    ShowMessage(message.GetCString(), kMbOk | kMbIconWarning);
    name_->setFocus();
    name_->selectAll();
    return false;
}

bool CSystemView::IsModified() {
    return ControlsDifferFromSnapshot();
}

void CSystemView::UpdateControlStates() {
    const bool editable = !IsReadOnly();
    // Read-only rather than disabled, so the name can still be selected and copied.
    name_->setReadOnly(!editable);
    pages_.Enable(editable);
}

void CSystemView::Print() {
    RunRecordPrint(document_, recordKind_, recordId_, record_.get(), "Test Configs");
}

void CSystemView::Preview() {
    PreviewRecord(document_, recordKind_, recordId_, record_.get(), "Test Configs");
}

// The base class sees the command only if the print handler did not take it.
bool CSystemView::OnCmdMsg(int id, CCmdUI* ui) {
    // Printing shows the stored record: only a window that edits nothing prints.
    return HandleViewModePrint(id, ui) || CItemDlgView::OnCmdMsg(id, ui);
}

// The placement name differs from the list window's "ConfigListPos", so the two do not share a
// stored position.
CSystemViewWindow::CSystemViewWindow(CDBDoc* document) : CItemDlgBase(document) {
    SetViewTemplate(CSystemView::kTemplate);
    SetPlacementName("ConfigViewPos");
}
