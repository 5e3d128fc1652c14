#include "client/shell/framework/print_options.h"

#include <cctype>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>
#include <utility>
#include <vector>

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMainWindow>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBrowser>
#include <QTextDocument>
#include <QVBoxLayout>

#include "client/shell/document/client_host.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/document/general_prefs.h"
#include "client/shell/framework/command_ids.h"
#include "client/shell/framework/commands.h"
#include "client/shell/framework/frame_access.h"
#include "client/shell/framework/list_window.h"
#include "client/shell/framework/record_list_view.h"
#include "client/shell/framework/widget_services.h"
#include "client/shell/framework/window_manager.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"
#include "foundation/values/ax_array.h"
#include "foundation/values/ax_file.h"
#include "model/lookup.h"
#include "model/record_base.h"
#include "model/record_form.h"
#include "model/record_kinds.h"
#include "model/record_list.h"
#include "model/report.h"
#include "model/report_data.h"
#include "model/style_sheet.h"

using namespace ax::client;

namespace {

constexpr int kTemplateReportBody = 9302;

// Every CR that no LF follows becomes CR LF.
std::string ConvertLoneCRToCRLF(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        out.push_back(text[i]);
        if (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')) out.push_back('\n');
    }
    return out;
}

// The index of the local options' detail style sheet of a record kind.
int DetailSheetIndex(int32_t kind) {
    switch (kind) {
        case kRecordKindCustomer: return 1;
        case kRecordKindDefect: return 2;
        case kRecordKindDefectFilter: return 3;
        case kRecordKindReport: return 4;
        case kRecordKindUser: return 5;
        case kRecordKindUserGroup: return 6;
        case kRecordKindTestConfig: return 7;
        case kRecordKindTask: return 8;
        default: return 2;
    }
}

}  // namespace

// ---------------------------------------------------------------- print options dialog

CPrintListWindowDlg::CPrintListWindowDlg(QWidget* parent)
    : QDialog(parent != nullptr ? parent : static_cast<QWidget*>(GetMainFrame())) {
    setObjectName(QStringLiteral("238"));
    setWindowTitle(QStringLiteral("Print Options"));
    printerAvailable = MakeDefaultPrinter() != nullptr ? 1 : 0;
    auto* layout = new QVBoxLayout(this);
    auto* kinds = new QGroupBox(QStringLiteral("Print"), this);
    auto* kindsLayout = new QVBoxLayout(kinds);
    kinds_[0] = Named(new QRadioButton(QStringLiteral("Print as list"), kinds), 1018);
    kinds_[1] = Named(new QRadioButton(QStringLiteral("Print as detail"), kinds), 1020);
    kinds_[2] = Named(new QRadioButton(QStringLiteral("Create report file from template"), kinds), 1022);
    for (QRadioButton* r : kinds_) kindsLayout->addWidget(r);
    layout->addWidget(kinds);
    gridLines_ = Named(new QCheckBox(QStringLiteral("Print grid lines"), this), 1019);
    selectedOnly_ = Named(new QCheckBox(QStringLiteral("Only print selected items"), this), 1302);
    separatePages_ = Named(new QCheckBox(QStringLiteral("Print items on separate pages"), this), 1021);
    layout->addWidget(gridLines_);
    layout->addWidget(selectedOnly_);
    layout->addWidget(separatePages_);
    auto* buttons = new QHBoxLayout();
    ok_ = Named(new QPushButton(QStringLiteral("&Print"), this), 1);
    preview_ = Named(new QPushButton(QStringLiteral("Pre&view"), this), 1301);
    auto* cancel = Named(new QPushButton(QStringLiteral("Cancel"), this), 2);
    ok_->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    buttons->addWidget(preview_);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    for (int i = 0; i < 3; ++i) connect(kinds_[i], &QRadioButton::clicked, this, [this, i] { OnKindChosen(i); });
    connect(ok_, &QPushButton::clicked, this, [this] {
        StoreControls();
        done(QDialog::Accepted);
    });
    connect(preview_, &QPushButton::clicked, this, [this] {
        StoreControls();
        done(kPreview);
    });
    connect(cancel, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
}

void CPrintListWindowDlg::OnKindChosen(int kind) {
    switch (kind) {
        case 0:
            gridLines_->setEnabled(true);
            separatePages_->setEnabled(false);
            ok_->setText(QStringLiteral("Print"));
            ok_->setEnabled(printerAvailable != 0);
            preview_->setEnabled(true);
            break;
        case 1:
            gridLines_->setEnabled(false);
            separatePages_->setEnabled(true);
            ok_->setText(QStringLiteral("Print"));
            ok_->setEnabled(printerAvailable != 0);
            preview_->setEnabled(true);
            break;
        default:
            gridLines_->setEnabled(false);
            separatePages_->setEnabled(false);
            ok_->setText(QStringLiteral("Save"));
            ok_->setEnabled(true);
            preview_->setEnabled(false);
            break;
    }
}

void CPrintListWindowDlg::LoadControls() {
    gridLines_->setChecked(printGridLines != 0);
    selectedOnly_->setChecked(printSelectedOnly != 0);
    separatePages_->setChecked(printSeparatePages != 0);
    selectedOnly_->setEnabled(hasSelection != 0);
    const int kind = printKind >= 0 && printKind <= 2 ? printKind : 0;
    kinds_[kind]->setChecked(true);
    if (kind != 2) {
        OnKindChosen(kind);
        return;
    }
    // Opened on the template choice: Print keeps its caption and both buttons
    // stay usable (either runs the template); a click on the choice changes them.
    gridLines_->setEnabled(false);
    separatePages_->setEnabled(false);
    ok_->setText(QStringLiteral("&Print"));
    ok_->setEnabled(true);
    preview_->setEnabled(true);
}

void CPrintListWindowDlg::StoreControls() {
    printGridLines = gridLines_->isChecked() ? 1 : 0;
    printSelectedOnly = selectedOnly_->isChecked() ? 1 : 0;
    printSeparatePages = separatePages_->isChecked() ? 1 : 0;
    for (int i = 0; i < 3; ++i)
        if (kinds_[i]->isChecked()) printKind = i;
}

int CPrintListWindowDlg::DoModal() {
    LoadControls();
    const int result = ExecDialog(this);
    if (result == kPreview) return kPreview;
    return result == QDialog::Accepted ? kIdOk : kIdCancel;
}

// ---------------------------------------------------------------- report body

class CItemReportBody::BodyView : public TView {
public:
    void OnAttach(TFrame*) override {}
};

CItemReportBody::CItemReportBody() : view_(new BodyView()) {
    RegisterViewTemplate(kTemplateReportBody, ViewTemplate{QSize(600, 400), [](QWidget* view) {
                                                               auto* browser = new QTextBrowser(view);
                                                               browser->setObjectName(QStringLiteral("ReportText"));
                                                               browser->setOpenLinks(false);
                                                               auto* layout = new QVBoxLayout(view);
                                                               layout->setContentsMargins(0, 0, 0, 0);
                                                               layout->addWidget(browser);
                                                           }});
    SetViewTemplate(kTemplateReportBody);
    SetPlacementName("");
}

CItemReportBody::~CItemReportBody() {
    delete data_;
    // A body that was only printed never became a window: its view has no
    // parent to delete it.
    if (view_ != nullptr && view_->parent() == nullptr) delete view_;
}

void CItemReportBody::SetReportData(CAXReportData* data) {
    if (data_ != data) delete data_;
    data_ = data;
}

void CItemReportBody::Initialize(CDBDoc* document, const std::string& title) {
    document_ = document;
    SetTitle(title);
}

std::string CItemReportBody::RenderHtml() const {
    if (data_ == nullptr) return {};
    CAXMemFile html;
    html.Open(kAXFileEmpty);
    html.WriteTextPadded("<HTML><BODY>\n", 0);
    data_->RenderHtml(&html, document_ != nullptr ? document_->GetLookup() : nullptr,
                      document_ != nullptr ? document_->GetFieldSecurity() : nullptr);
    html.WriteTextPadded("\n</BODY></HTML>\n", 0);
    return std::string(reinterpret_cast<const char*>(html.GetData()), static_cast<size_t>(html.GetEnd()));
}

bool CItemReportBody::Show(CDBDoc* document, const std::string& title, bool) {
    document_ = document;
    ClientServices().progress->Show("Preparing report...");
    const bool created = mdiArea() != nullptr || Create();
    ClientServices().progress->Close();
    if (!created) {
        ShowWarning("An error occurred while generating the report.");
        return false;
    }
    browser_ = findChild<QTextBrowser*>(QStringLiteral("ReportText"));
    if (browser_ != nullptr) browser_->setHtml(FromAnsi(RenderHtml()));
    SetTitle(title);
    const QSize client = GetMDIClientSize();
    setGeometry(25, 25, std::max(200, client.width() - 50), std::max(150, client.height() - 50));
    TWindow::ShowAndActivate();
    return true;
}

void CItemReportBody::Print(QPrinter* printer) {
    if (printer == nullptr) return;
    QTextDocument text;
    text.setHtml(FromAnsi(RenderHtml()));
    text.print(printer);
}

// ---------------------------------------------------------------- the list window's printing

namespace ax::client {

std::unique_ptr<QPrinter> MakeDefaultPrinter() {
    if (const char* pdf = std::getenv("AX_PRINT_TO_PDF"); pdf != nullptr && *pdf != '\0') {
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(QString::fromLocal8Bit(pdf));
        return printer;
    }
    if (QPrinterInfo::defaultPrinter().isNull()) return nullptr;
    return std::make_unique<QPrinter>(QPrinterInfo::defaultPrinter(), QPrinter::HighResolution);
}

void RunListPrint(CRecordToTrackBaseWindow& window) {
    CRecordListView* list = window.GetListView();
    CDBDoc* document = window.GetDocument();
    const bool selection = list != nullptr && list->HasSelection();
    CPrintListWindowDlg dialog;
    dialog.printGridLines = window.printGridLines;
    dialog.printSeparatePages = window.printSeparatePages;
    dialog.printKind = window.printKind - 1;
    dialog.hasSelection = selection ? 1 : 0;
    dialog.printSelectedOnly = selection ? window.printSelectedOnly : 0;
    const int answer = dialog.DoModal();
    if (answer == kIdCancel) return;
    window.printGridLines = static_cast<uint8_t>(dialog.printGridLines);
    window.printSeparatePages = static_cast<uint8_t>(dialog.printSeparatePages);
    window.printKind = static_cast<int16_t>(dialog.printKind + 1);
    if (selection) window.printSelectedOnly = static_cast<uint8_t>(dialog.printSelectedOnly);
    if (list != nullptr && list->SettingsChanged()) list->SaveSettingsAndReload();

    if (window.printKind == 3) {
        FileChoice open;
        open.title = "Select report template";
        open.filters = {{"Report Templates (*.rpt)", "*.rpt"}, {"Text Files (*.txt)", "*.txt"},
                        {"All Files (*.*)", "*.*"}};
        std::vector<std::string> templates;
        if (!ClientServices().files->ChooseToOpen(open, &templates) || templates.empty()) return;
        FileChoice save;
        save.title = "Save Report As";
        save.defaultName = "Untitled";
        save.filters = {{"Text Files (*.txt)", "*.txt"}, {"All Files (*.*)", "*.*"}};
        std::string target;
        if (!ClientServices().files->ChooseToSave(save, &target) || document == nullptr || list == nullptr) return;
        // Every record is had before the output file is touched; one that
        // cannot be had ends the run without a file. Each is a copy: a
        // later fetch may bring change notices that drop the cached ones.
        // The rows as they stand now (ids and whether each is printed).
        const bool onlySelected = window.printSelectedOnly != 0 && list->HasSelection();
        std::vector<std::pair<int32_t, bool>> rows;
        if (CAXRecordListData* data = window.GetListData(); data != nullptr && data->m_list != nullptr)
            for (int32_t row = 1; row <= data->m_list->GetRowCount(); ++row)
                rows.emplace_back(data->m_list->GetRowRecordId(row), !onlySelected || list->IsItemSelected(row));
        std::vector<std::unique_ptr<CItemToTrack>> records;
        for (const auto& [id, printed] : rows) {
            CItemToTrack* record = document->GetCachedRecord(window.GetRecordKind(), id, 2, nullptr);
            if (record == nullptr) return;
            if (printed) records.emplace_back(record->Clone());
        }
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        for (const std::unique_ptr<CItemToTrack>& owned : records) {
            const CItemToTrack* record = owned.get();
            // The template is read again for every record.
            CAXString body;
            body.LoadFromPath(templates.front().c_str());
            CRecordForm form;
            form.ExpandTemplate(record, body.GetCString(), body.GetLength(), document->GetLookup(), false);
            form.AppendChar('\0');
            const std::string text = ConvertLoneCRToCRLF(form.HasOutput() ? std::string(form.GetOutput()) : std::string());
            out.write(text.data(), static_cast<std::streamsize>(text.size()));
            if (!out) return;
        }
        return;
    }
    if (answer == CPrintListWindowDlg::kPreview) {
        window.PrintPreview();
        return;
    }
    std::unique_ptr<CItemReportBody> body(window.BuildReportBody());
    if (body == nullptr) return;
    body->Initialize(document, window.GetTitleText());
    std::unique_ptr<QPrinter> printer = MakeDefaultPrinter();
    body->Print(printer.get());
}

CItemReportBody* BuildRecordDetailBody(CDBDoc* document, int32_t kind, int32_t recordId, const CItemToTrack* shown) {
    if (document == nullptr) return nullptr;
    const CItemToTrack* cached = recordId != -1 ? document->FindCachedRecord(kind, recordId) : nullptr;
    const CItemToTrack* source = cached != nullptr ? cached : shown;
    if (source == nullptr) return nullptr;
    CItemToTrackList* records = CAXItemDetailReportData::CreateListForKind(kind);
    if (records == nullptr) return nullptr;
    if (CItemToTrack* copy = source->Clone()) records->Add(copy);
    auto* data = new CAXItemDetailReportData();
    data->SetItemList(records, true);
    auto* report = new CDetailReport();
    report->SetRecordTypeFromKind(kind);
    if (CGeneralPrefs* prefs = GetClientHost()->GetPrefs())
        CopyThroughBuffer(prefs->options.styleSheets[DetailSheetIndex(kind)], report->m_styleSheet);
    data->SetReport(report, true);
    auto* body = new CItemReportBody();
    body->SetReportData(data);
    return body;
}

void PreviewRecord(CDBDoc* document, int32_t kind, int32_t recordId, const CItemToTrack* shown,
                   const std::string& title) {
    ShowPrintPreview(document, BuildRecordDetailBody(document, kind, recordId, shown), title);
}

bool OpenPrintPreview(CDBDoc* document, CItemReportBody* body, const std::string& name) {
    if (body == nullptr) return false;
    body->Initialize(document, name);
    if (body->Show(document, "Print Preview [" + name + "]", true)) return true;
    body->Close();
    return false;
}

void ShowPrintPreview(CDBDoc* document, CItemReportBody* body, const std::string& name) {
    if (body == nullptr) return;
    if (auto* manager = document != nullptr ? dynamic_cast<CAXWindowManager*>(document->GetWindowManager()) : nullptr)
        manager->AddPrintPreviewWindow(body, name);
    else
        OpenPrintPreview(document, body, name);
}

void RunRecordPrint(CDBDoc* document, int32_t kind, int32_t recordId, const CItemToTrack* shown,
                    const std::string& title) {
    CPrintListWindowDlg dialog;
    dialog.printKind = 1;
    const int answer = dialog.DoModal();
    if (answer == CPrintListWindowDlg::kPreview) {
        PreviewRecord(document, kind, recordId, shown, title);
        return;
    }
    if (answer != kIdOk) return;
    std::unique_ptr<CItemReportBody> body(BuildRecordDetailBody(document, kind, recordId, shown));
    if (body == nullptr) return;
    body->Initialize(document, title);
    std::unique_ptr<QPrinter> printer = MakeDefaultPrinter();
    if (printer != nullptr) body->Print(printer.get());
}

}  // namespace ax::client

CItemReportBody* CRecordToTrackBaseWindow::BuildReportBody() {
    if (listView_ == nullptr || listData_ == nullptr || listData_->m_list == nullptr) return nullptr;
    const bool useSelection = printSelectedOnly != 0 && listView_->HasSelection();
    const bool selectedForPrinting = !useSelection;
    if (selectedForPrinting) listView_->SelectAllRows();
    CGeneralPrefs* prefs = GetClientHost()->GetPrefs();
    CItemReportBody* body = nullptr;
    if (printKind == 1) {
        CAXRecordList* copy = listData_->m_list->Clone();
        if (copy != nullptr && useSelection) {
            for (int32_t row = copy->GetRowCount(); row >= 1; --row)
                if (!listView_->IsItemSelected(row)) copy->RemoveRecord(copy->GetRowRecordId(row));
        }
        auto* data = new CAXItemListReportData();
        data->SetRecordList(copy, true);
        auto* report = new CListReport();
        if (prefs != nullptr) CopyThroughBuffer(prefs->options.styleSheets[0], report->m_styleSheet);
        data->SetReport(report, true);
        body = new CItemReportBody();
        body->SetReportData(data);
    } else if (printKind == 2 && document_ != nullptr) {
        CAdvDynamicArray ids;
        GetSelectedRecordIds(ids);
        CItemToTrackList* records = nullptr;
        if (recordKind_ == kRecordKindTask) {
            records = CAXItemDetailReportData::CreateListForKind(recordKind_);
            for (int32_t i = 1; records != nullptr && i <= ids.GetCount(); ++i) {
                const int32_t id = ids.GetValueAt(i);
                if (id < 0) continue;
                if (CItemToTrack* task = document_->GetCachedRecord(recordKind_, id, 2, nullptr))
                    if (CItemToTrack* copy = task->Clone()) records->Add(copy);
            }
        } else {
            records = document_->GetItemToTrackList(recordKind_, ids);
        }
        auto* data = new CAXItemDetailReportData();
        data->SetItemList(records, true);
        auto* report = new CDetailReport();
        report->m_printItemsOnSeparatePages = printSeparatePages;
        report->SetRecordTypeFromKind(recordKind_);
        if (prefs != nullptr)
            CopyThroughBuffer(prefs->options.styleSheets[DetailSheetIndex(recordKind_)], report->m_styleSheet);
        data->SetReport(report, true);
        body = new CItemReportBody();
        body->SetReportData(data);
    }
    if (selectedForPrinting) listView_->DeselectAllRows();
    return body;
}
