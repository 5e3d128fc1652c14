/*
 * Asks for the print options, turns a list or a single record into report data and hands that to
 * the installed print or preview function; the template choice of a list writes a text file
 * instead. RunListPrint and RunRecordPrint each fill a CPrintListWindowDlg, read its answer and
 * build the data after it. Report data travels as a raw pointer whose ownership moves with the
 * call, so whoever gets it from a builder must pass it on or delete it. SetItemReportOutput has to
 * install the functions first; a print without them ends in a warning.
 */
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
#include "model/task.h"
#include "platform/common/windows_1252.h"

using namespace ax::client;

namespace {

constexpr char kGenerateFailedText[] = "An error occurred while generating the report.";
constexpr char kPrintFailedText[] = "An error occurred while attempting to print the report.";
constexpr char kNothingToPrintText[] = "There is nothing to print: the list holds no records.";

// Built at the first call, so it can be set at any point of the start-up. Its print and preview
// functions stay empty until SetItemReportOutput fills them, and callers test for that before use.
ItemReportOutput& InstalledOutput() {
    static ItemReportOutput output;
    return output;
}

// A report file is UTF-8, as text files are here. Its template is taken as
// UTF-8 when it is (with or without a byte-order mark), else as the
// project's Windows-1252; the texts of the records come in Windows-1252 and
// are converted once, as they are put in.
class Utf8ReportForm : public CRecordForm {
public:
    Utf8ReportForm(const CItemToTrack* record, CNVLookup* lookup) : record_(record), lookup_(lookup) {}

    bool ResolveOwnToken(const CAXString& name, CAXString& text) override {
        // The base class goes first, so a name it knows wins over a record field of the same name.
        // The field's text is converted without a test, since Windows-1252 text can happen to be
        // valid UTF-8.
        if (CRecordForm::ResolveOwnToken(name, text)) {
            // A date in the C library's words, which are UTF-8 in a UTF-8 locale.
            if (!ax::platform::IsUtf8(text.GetCString())) text = ax::platform::Windows1252ToUtf8(text.GetCString()).c_str();
            return true;
        }
        if (record_ == nullptr || !record_->GetFieldTextByName(name, text, lookup_, 0)) return false;
        text = ax::platform::Windows1252ToUtf8(std::string(text.GetCString(), static_cast<size_t>(text.GetLength()))).c_str();
        return true;
    }

private:
    const CItemToTrack* record_;
    CNVLookup* lookup_;
};

constexpr char kUtf8Mark[] = "\xEF\xBB\xBF";

// The template file in UTF-8, without its byte-order mark (*marked says
// whether it had one); empty when it cannot be read.
std::string TemplateInUtf8(const std::string& path, bool* marked) {
    CAXString loaded;
    *marked = false;
    if (!loaded.LoadFromPath(path.c_str())) return {};
    std::string bytes(loaded.GetCString(), static_cast<size_t>(loaded.GetLength()));
    *marked = bytes.rfind(kUtf8Mark, 0) == 0;
    if (*marked) bytes.erase(0, 3);
    // A mark is taken at its word; without one the bytes decide. Plain ASCII is valid UTF-8 and
    // passes unchanged, while a byte E9 followed by a space is not and becomes C3 A9.
    return *marked || ax::platform::IsUtf8(bytes) ? bytes : ax::platform::Windows1252ToUtf8(bytes);
}

// Every CR that no LF follows becomes CR LF.
std::string ConvertLoneCRToCRLF(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        out.push_back(text[i]);
        // A CR at the very end of the text counts as lone too. CR LF stays as it is, and so does
        // an LF without a CR.
        if (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')) out.push_back('\n');
    }
    return out;
}

// The index of the local options' style sheet of a report: 0 for a list
// report, else that of its record type's detail sheet.
int SheetIndex(const CReport& report) {
    const auto* detail = dynamic_cast<const CDetailReport*>(&report);
    if (detail == nullptr) return 0;
    // The numbers index the style sheets in the preferences, so a new record type needs a sheet
    // there as well as a case here; without a case it takes sheet 2, the one of defects.
    switch (detail->m_recordType) {
        case kReportRecordCustomer: return 1;
        case kReportRecordDefect: return 2;
        case kReportRecordFilter: return 3;
        case kReportRecordReport: return 4;
        case kReportRecordUser: return 5;
        case kReportRecordUserGroup: return 6;
        case kReportRecordTestConfig: return 7;
        case kReportRecordTask: return 8;
        default: return 2;
    }
}

}  // namespace

// ---------------------------------------------------------------- print options dialog

CPrintListWindowDlg::CPrintListWindowDlg(QWidget* parent)
    : QDialog(parent != nullptr ? parent : static_cast<QWidget*>(GetMainFrame())) {
    setObjectName(QStringLiteral("238"));
    setWindowTitle(QStringLiteral("Print Options"));
    // Asked once, when the dialog is built; OnKindChosen relies on the answer from then on. A set
    // AX_PRINT_TO_PDF counts as a printer.
    printerAvailable = MakeDefaultPrinter() != nullptr ? 1 : 0;
    auto* layout = new QVBoxLayout(this);
    auto* kinds = new QGroupBox(QStringLiteral("Print"), this);
    auto* kindsLayout = new QVBoxLayout(kinds);
    // The three have the group box as parent, and Qt makes radio buttons of one parent exclusive.
    // Their index, 0 to 2, is the dialog's printKind.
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
    // The clicked signal comes from the user, not from setChecked, so LoadControls has to call
    // OnKindChosen itself.
    for (int i = 0; i < 3; ++i) connect(kinds_[i], &QRadioButton::clicked, this, [this, i] { OnKindChosen(i); });
    // Print and Preview store the controls before they close; Cancel does not, so the option
    // fields then keep what the caller put in.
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

// List and detail need a printer for the Print button but not for the preview. The template choice
// writes a file, so its button reads Save and works without a printer.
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
    // A kind outside 0 to 2 falls back to the list choice, which keeps the index into kinds_ in
    // bounds.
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

// An answer other than kPreview and Accepted, such as closing the dialog with Escape, counts as
// Cancel.
int CPrintListWindowDlg::DoModal() {
    LoadControls();
    const int result = ExecDialog(this);
    if (result == kPreview) return kPreview;
    return result == QDialog::Accepted ? kIdOk : kIdCancel;
}

// ---------------------------------------------------------------- the list window's printing

namespace ax::client {

// A path in the environment variable goes before the system's printers and gives a PDF printer.
// Null means there is no default printer; the dialog and PrintItemReport call this just to learn
// that and drop the printer.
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
    // The window counts its kinds from 1 and the dialog from 0: window kind 2 (detail) is dialog
    // kind 1, and the 1 is added back below.
    dialog.printKind = window.printKind - 1;
    dialog.hasSelection = selection ? 1 : 0;
    // Without a selection the dialog is given 0 and its answer is not stored, so an earlier choice
    // of selected rows survives for the next print that has a selection.
    dialog.printSelectedOnly = selection ? window.printSelectedOnly : 0;
    const int answer = dialog.DoModal();
    if (answer == kIdCancel) return;
    window.printGridLines = static_cast<uint8_t>(dialog.printGridLines);
    window.printSeparatePages = static_cast<uint8_t>(dialog.printSeparatePages);
    window.printKind = static_cast<int16_t>(dialog.printKind + 1);
    if (selection) window.printSelectedOnly = static_cast<uint8_t>(dialog.printSelectedOnly);
    // Comes before the output reads the list, so the template run and BuildReportData both work on
    // the reloaded rows.
    if (list != nullptr && list->SettingsChanged()) list->SaveSettingsAndReload();

    // Tested before the preview answer: a dialog opened on the template choice leaves Preview
    // usable, and either button has to lead here.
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
        // Rows that are not printed are fetched too, and a failure there also ends the run. With
        // five rows and two selected, five records are asked for and two are copied.
        for (const auto& [id, printed] : rows) {
            CItemToTrack* record = document->GetCachedRecord(window.GetRecordKind(), id, 2, nullptr);
            if (record == nullptr) return;
            if (printed) records.emplace_back(record->Clone());
        }
        // Binary mode keeps the line ends that ConvertLoneCRToCRLF has set; text mode on Windows
        // would put another CR before each LF. With no records the file is made and stays empty.
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        for (size_t i = 0; i < records.size(); ++i) {
            // The template is read again for every record; a byte-order mark
            // it has begins the file once.
            bool marked = false;
            const std::string body = TemplateInUtf8(templates.front(), &marked);
            if (i == 0 && marked) out << kUtf8Mark;
            Utf8ReportForm form(records[i].get(), document->GetLookup());
            form.ExpandTemplate(nullptr, body.data(), static_cast<int32_t>(body.size()), document->GetLookup(), false);
            // Ends the output with a zero, because the next line reads it as a C string.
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
    PrintItemReport(document, window.BuildReportData(), window.GetTitleText());
}

// The cached record is preferred to the one shown; an id of -1 skips the cache and leaves shown as
// the sole source. The data gets a copy, so it does not depend on the cache keeping the record.
// Null comes back without a document, a source or a list for the kind.
CAXReportData* BuildRecordDetailData(CDBDoc* document, int32_t kind, int32_t recordId,
                                     const CItemToTrack* shown) {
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
    // Must follow SetRecordTypeFromKind: SheetIndex picks the sheet by the report's record type.
    SetApplicationStyleSheet(*report);
    data->SetReport(report, true);
    return data;
}

void PreviewRecord(CDBDoc* document, int32_t kind, int32_t recordId, const CItemToTrack* shown,
                   const std::string& title) {
    ShowPrintPreview(document, BuildRecordDetailData(document, kind, recordId, shown), title);
}

// With preferences the report takes the sheet stored there for its type, without them its own
// default.
void SetApplicationStyleSheet(CReport& report) {
    if (CGeneralPrefs* prefs = GetClientHost()->GetPrefs())
        CopyThroughBuffer(prefs->options.styleSheets[SheetIndex(report)], report.m_styleSheet);
    else
        report.GetDefaultStyleSheet(report.m_styleSheet);
}

// Gives back the functions installed before, so a caller can restore them when it is done.
ItemReportOutput SetItemReportOutput(ItemReportOutput output) {
    ItemReportOutput before = std::move(InstalledOutput());
    InstalledOutput() = std::move(output);
    return before;
}

// Takes over the data: it is deleted here when no preview function is installed, and otherwise
// passes to that function. Null data gives null without a message.
TWindow* OpenPrintPreview(CDBDoc* document, CAXReportData* data, const std::string& name) {
    if (data == nullptr) return nullptr;
    if (!InstalledOutput().preview) {
        delete data;
        ShowWarning(kGenerateFailedText);
        return nullptr;
    }
    return InstalledOutput().preview(document, data, name);
}

// A missing document, or a window manager of another class, leads to OpenPrintPreview. On either
// path the data is given away, so the caller must not use it afterwards.
void ShowPrintPreview(CDBDoc* document, CAXReportData* data, const std::string& name) {
    if (data == nullptr) return;
    if (auto* manager = document != nullptr ? dynamic_cast<CAXWindowManager*>(document->GetWindowManager()) : nullptr)
        manager->AddPrintPreviewWindow(data, name);
    else
        OpenPrintPreview(document, data, name);
}

void PrintItemReport(CDBDoc* document, CAXReportData* data, const std::string& name) {
    // Deletes the data on the early returns; release hands it to the print function at the end.
    std::unique_ptr<CAXReportData> owned(data);
    if (owned == nullptr || MakeDefaultPrinter() == nullptr) return;
    if (!InstalledOutput().print) {
        ShowWarning(kPrintFailedText);
        return;
    }
    InstalledOutput().print(document, owned.release(), name);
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
    PrintItemReport(document, BuildRecordDetailData(document, kind, recordId, shown), title);
}

}  // namespace ax::client

// Gathers the rows as a cloned list (kind 1) or as records (kind 2), then wraps them with a report
// and its style sheet. Missing list data or a failed fetch gives null.
CAXReportData* CRecordToTrackBaseWindow::BuildReportData() {
    if (listView_ == nullptr || listData_ == nullptr || listData_->m_list == nullptr) return nullptr;
    const bool useSelection = printSelectedOnly != 0 && listView_->HasSelection();
    const bool selectedForPrinting = !useSelection;
    // To print the whole list, its rows are selected for the moment, so that GetSelectedRecordIds
    // gives all their ids. A return added before DeselectAllRows would leave them selected.
    if (selectedForPrinting) listView_->SelectAllRows();
    CAXReportData* result = nullptr;
    if (printKind == 1) {
        // The report carries its rows (or records): without them the server
        // would report every record of the kind.
        CAXRecordList* copy = listData_->m_list->Clone();
        if (copy != nullptr) {
            if (useSelection) {
                // Runs from the last row up, so that the copy's row numbers still match the list
                // view's. With rows 1 to 4 and row 2 selected it drops 4, 3 and 1; starting at 1,
                // the first removal would move row 2 to place 1 and the view would be asked about
                // the wrong row.
                for (int32_t row = copy->GetRowCount(); row >= 1; --row)
                    if (!listView_->IsItemSelected(row)) copy->RemoveRecord(copy->GetRowRecordId(row));
            }
            auto* data = new CAXItemListReportData();
            data->SetRecordList(copy, true);
            auto* report = new CListReport();
            report->m_shadeAlternateRows = printGridLines != 0 ? 1 : 0;
            SetApplicationStyleSheet(*report);
            data->SetReport(report, true);
            result = data;
        }
    } else if (printKind == 2 && document_ != nullptr) {
        CAdvDynamicArray ids;
        GetSelectedRecordIds(ids);
        CItemToTrackList* records = nullptr;
        if (ids.GetCount() == 0) {
            // A detail report of no records would print a heading alone.
            ShowMessage(kNothingToPrintText, kMbOk | kMbIconInformation);
        } else if (recordKind_ == kRecordKindTask) {
            // Tasks are gathered one by one, as their list can hold negative ids that stand for
            // defects. An id of 0 is skipped, and a task that cannot be had is left out while the
            // rest go on.
            records = CAXItemDetailReportData::CreateListForKind(recordKind_);
            for (int32_t i = 1; records != nullptr && i <= ids.GetCount(); ++i) {
                const int32_t id = ids.GetValueAt(i);
                if (id == 0) continue;
                if (id < 0) {
                    // The Workbook's row of a defect assigned to the user: an
                    // item of kind 1 that the server reports as that defect.
                    auto* assigned = new CTask();
                    // The row id is the defect's id negated: row -17 gives a task with record id
                    // 17 and defect 17.
                    assigned->m_recordId = -id;
                    assigned->m_itemKind = 1;
                    assigned->m_defect = -id;
                    records->Add(assigned);
                    continue;
                }
                if (CItemToTrack* task = document_->GetCachedRecord(recordKind_, id, 2, nullptr))
                    if (CItemToTrack* copy = task->Clone()) records->Add(copy);
            }
        } else {
            // A fetch that fails says why and gives no list.
            records = document_->GetItemToTrackList(recordKind_, ids);
        }
        if (records != nullptr) {
            auto* data = new CAXItemDetailReportData();
            data->SetItemList(records, true);
            auto* report = new CDetailReport();
            report->m_printItemsOnSeparatePages = printSeparatePages;
            report->SetRecordTypeFromKind(recordKind_);
            SetApplicationStyleSheet(*report);
            data->SetReport(report, true);
            result = data;
        }
    }
    if (selectedForPrinting) listView_->DeselectAllRows();
    return result;
}
