#include "client/reports/report_output.h"

#include <cctype>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>

#include <QCoreApplication>
#include <QFileInfo>
#include <QMdiArea>
#include <QPrinter>
#include <QTextDocument>
#include <QThreadPool>
#include <QUrl>

#include "client/shell/framework/frame_access.h"
#include "client/shell/framework/print_options.h"
#include "client/shell/framework/server_wait.h"
#include "client/shell/framework/window_installation.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"
#include "model/report.h"
#include "model/report_data.h"

using namespace ax::client;

namespace {

namespace fs = std::filesystem;

constexpr char kPrintFailedText[] = "An error occurred while attempting to print the report.";
constexpr char kCopyFailedText[] = "An error occurred while copying the files for the report.";

void RemoveFiles(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        std::error_code error;
        fs::remove(path, error);
    }
}

bool ReadWhole(const std::string& path, std::string* text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream contents;
    contents << in.rdbuf();
    *text = contents.str();
    return !in.bad();
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    if (from.empty()) return;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// A message of the print job, shown on the user-interface thread.
void ShowOnInterfaceThread(const char* text) {
    if (QCoreApplication* application = QCoreApplication::instance())
        RunOutsideServerWaits(application, [text] { ShowMessage(text, kMbOk | kMbIconWarning); });
}

// The print jobs still running, so that the program (and a test) can wait
// for them to end instead of polling.
struct PrintJobCount {
    std::mutex mutex;
    std::condition_variable ended;
    int running = 0;
};

PrintJobCount& PrintJobs() {
    static PrintJobCount count;
    return count;
}

// The print jobs' threads: Qt's own (the document lays itself out with
// timers, which only Qt's threads may start), in a pool of this code's, so
// that waiting for them leaves no thread in it (a library that holds it may
// be unloaded then).
QThreadPool& PrintThreads() {
    static QThreadPool pool;
    return pool;
}

// A document that loads only local files (a report page names its pictures
// by their paths), never anything from a network.
class LocalReportDocument : public QTextDocument {
protected:
    QVariant loadResource(int type, const QUrl& name) override {
        const QString scheme = name.scheme().toLower();
        if (!scheme.isEmpty() && scheme != QStringLiteral("file")) return {};
        const QUrl resolved = baseUrl().resolved(name);
        const QString path = resolved.isLocalFile() ? resolved.toLocalFile() : name.toString();
        if (type == QTextDocument::ImageResource && QFileInfo(path).isFile()) {
            QImage image(path);
            if (!image.isNull()) return image;
        }
        return QTextDocument::loadResource(type, name);
    }
};

// Qt's rich text breaks a page only at a paragraph or a table, never at a
// division. A page whose style sheet breaks the page after the divisions of
// a class ("div.page { page-break-after: always }": a detail report's
// records with "Print items on separate pages") gets that break as Qt
// honours it: each such division that follows another starts a page with
// its tables and paragraphs, so that every record starts a page and no
// blank page follows the last. The rules to add to the page's own; empty
// when it breaks at no division.
std::string DivisionPageBreaks(const std::string& html) {
    const auto lowered = [](std::string text) {
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    const auto trimmed = [](const std::string& text) {
        const size_t first = text.find_first_not_of(" \t\r\n");
        return first == std::string::npos ? std::string()
                                          : text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
    };
    const std::string lower = lowered(html);
    std::string rules;
    for (size_t open = lower.find("<style"); open != std::string::npos;
         open = lower.find("<style", open + 1)) {
        const size_t body = lower.find('>', open);
        const size_t close = body == std::string::npos ? body : lower.find("</style", body);
        if (close == std::string::npos) break;
        const std::string sheet = html.substr(body + 1, close - body - 1);
        for (size_t start = 0, brace; (brace = sheet.find('{', start)) != std::string::npos;) {
            const size_t end = sheet.find('}', brace);
            if (end == std::string::npos) break;
            std::string declarations = lowered(sheet.substr(brace + 1, end - brace - 1));
            std::erase_if(declarations,
                          [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; });
            const bool breaksAfter = declarations.find("page-break-after:always") != std::string::npos ||
                                     declarations.find("break-after:page") != std::string::npos;
            const std::string selectors = sheet.substr(start, brace - start);
            start = end + 1;
            if (!breaksAfter) continue;
            for (size_t from = 0; from <= selectors.size();) {
                size_t comma = selectors.find(',', from);
                if (comma == std::string::npos) comma = selectors.size();
                const std::string selector = trimmed(selectors.substr(from, comma - from));
                from = comma + 1;
                const std::string name = selector.size() > 4 ? selector.substr(4) : std::string();
                if (name.empty() || lowered(selector.substr(0, 4)) != "div." ||
                    name.find_first_not_of(
                        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-") !=
                        std::string::npos)
                    continue;
                const std::string pair = "div." + name + " + div." + name;
                rules += pair + " > table, " + pair + " > p { page-break-before: always; }\n";
            }
        }
    }
    return rules;
}

// What the print thread owns: copies of the file lists and the printer.
struct ReportPrintJob {
    std::vector<std::string> pages;
    std::vector<std::string> graphics;
    std::unique_ptr<QPrinter> printer;
};

// The print thread: renders the first page to the printer, then deletes
// every file of the job, whatever happened.
void RunReportPrintJob(std::unique_ptr<ReportPrintJob> job) {
    std::string html;
    if (!job->pages.empty() && ReadWhole(job->pages.front(), &html)) {
        LocalReportDocument document;
        const QFileInfo page(QString::fromLocal8Bit(job->pages.front().c_str()));
        document.setBaseUrl(QUrl::fromLocalFile(page.absolutePath() + QLatin1Char('/')));
        document.setDefaultStyleSheet(QString::fromStdString(DivisionPageBreaks(html)));
        document.setHtml(FromHtmlPage(QByteArray(html.data(), static_cast<qsizetype>(html.size()))));
        document.print(job->printer.get());
        if (job->printer->printerState() == QPrinter::Error) ShowOnInterfaceThread(kPrintFailedText);
    }
    job->printer.reset();
    RemoveFiles(job->pages);
    RemoveFiles(job->graphics);
    PrintJobCount& count = PrintJobs();
    {
        std::lock_guard<std::mutex> lock(count.mutex);
        --count.running;
    }
    count.ended.notify_all();
}

}  // namespace

// ---------------------------------------------------------------- window

CReportBody::CReportBody() {
    setObjectName(QStringLiteral("ReportOutputWindow"));
}

CReportBody::~CReportBody() {
    DeleteListedFiles();
}

void CReportBody::DeleteListedFiles() {
    RemoveFiles(pages_);
    RemoveFiles(graphics_);
    pages_.clear();
    graphics_.clear();
}

void CReportBody::SetReportData(CAXReportData* data) {
    data_.reset(data);
}

bool CReportBody::Initialize(CDBDoc* document, const std::string& text) {
    document_ = document;
    title_ = "Preview Report - " + text;
    SetAllowSave(true);
    if (!CHtmlPreviewWindow::Initialize(text)) return false;
    SetTitle(title_);
    return true;
}

bool CReportBody::ShowReport() {
    if (document_ == nullptr) return false;
    ClientServices().progress->Show("Preparing report...");
    document_->RunReport(*this);
    ClientServices().progress->Close();
    if (pages_.empty()) return false;
    std::string first;
    if (!QFileInfo(QString::fromLocal8Bit(pages_.front().c_str())).isFile()) return false;
    if (!ReadWhole(pages_.front(), &first)) {
        ShowMessage("An error occurred while generating the report.", kMbOk | kMbIconWarning);
        return false;
    }
    // The window deletes its own files; the view only shows the page.
    View().ShowFile(pages_.front(), false, true);
    if (QMdiArea* area = GetMdiArea()) {
        const QSize room = area->viewport()->size();
        setGeometry(25, 25, std::max(200, room.width() - 50), std::max(150, room.height() - 50));
    }
    ShowAndActivate();
    return true;
}

void CReportBody::PrintReport() {
    if (document_ == nullptr) return;
    ClientServices().progress->Show("Preparing report...");
    document_->RunReport(*this);
    ClientServices().progress->Close();
    if (pages_.empty()) {
        DeleteListedFiles();
        return;
    }
    auto job = std::make_unique<ReportPrintJob>();
    job->printer = MakeDefaultPrinter();
    if (job->printer == nullptr) {
        ShowMessage(kPrintFailedText, kMbOk | kMbIconWarning);
        DeleteListedFiles();
        return;
    }
    // From here the files are the job's: the window's lists let go of them.
    job->pages = std::move(pages_);
    job->graphics = std::move(graphics_);
    pages_.clear();
    graphics_.clear();
    {
        std::lock_guard<std::mutex> lock(PrintJobs().mutex);
        ++PrintJobs().running;
    }
    ReportPrintJob* handed = job.release();
    PrintThreads().start([handed] { RunReportPrintJob(std::unique_ptr<ReportPrintJob>(handed)); });
}

void CReportBody::SaveReportFiles() {
    FileChoice choice;
    choice.title = "Save Report Files...";
    CAXString title;
    if (data_ != nullptr) data_->GetReportTitle(title);
    choice.defaultName = std::string(title.GetCString(), static_cast<size_t>(title.GetLength())) + ".html";
    choice.filters = {{"HTML Files (*.html)", "*.html"}};
    std::string target;
    if (!ClientServices().files->ChooseToSave(choice, &target)) return;
    fs::path chosen(target);
    if (!chosen.has_extension()) chosen += ".html";
    // Everything goes into the chosen folder, never the process's current one.
    const fs::path folder = chosen.has_parent_path() ? chosen.parent_path() : fs::current_path();
    const std::string base = chosen.stem().string();
    // (temporary path, new relative name) of every file the pages may name.
    std::vector<std::pair<std::string, std::string>> names;
    for (size_t i = 0; i < graphics_.size(); ++i) {
        const std::string& source = graphics_[i];
        const size_t dot = source.find_last_of('.');
        const std::string extension = dot == std::string::npos ? std::string() : source.substr(dot + 1);
        const std::string name = base + "_Graphic_" + std::to_string(i + 1) + (extension.empty() ? "" : "." + extension);
        std::error_code error;
        if (!fs::is_regular_file(source, error)) {
            ShowMessage(kCopyFailedText, kMbOk | kMbIconWarning);
            return;
        }
        if (!fs::copy_file(source, folder / name, fs::copy_options::overwrite_existing, error) || error) {
            ShowMessage("An error occurred while creating a copy of a graphic file used in the report.",
                        kMbOk | kMbIconWarning);
            return;
        }
        names.emplace_back(source, name);
    }
    std::vector<fs::path> targets;
    for (size_t k = 0; k < pages_.size(); ++k) {
        const std::string name = k == 0 ? chosen.filename().string() : base + "_Page_" + std::to_string(k + 1) + ".html";
        targets.push_back(folder / name);
        names.emplace_back(pages_[k], name);
    }
    for (size_t k = 0; k < pages_.size(); ++k) {
        std::string text;
        if (!ReadWhole(pages_[k], &text)) {
            ShowMessage(kCopyFailedText, kMbOk | kMbIconWarning);
            return;
        }
        // A file address first, so that no "file://" is left before a relative name.
        for (const auto& [from, to] : names) {
            ReplaceAll(text, "file://" + from, to);
            ReplaceAll(text, from, to);
        }
        std::ofstream out(targets[k], std::ios::binary | std::ios::trunc);
        out << text;
        out.close();
        if (!out) {
            ShowMessage("An error occurred while creating a copy of the report file.", kMbOk | kMbIconWarning);
            return;
        }
    }
}

// ---------------------------------------------------------------- the list and record windows' body

CItemReportBody::CItemReportBody() {
    setObjectName(QStringLiteral("ItemReportBody"));
}

bool CItemReportBody::Show(CDBDoc*, const std::string& title, bool) {
    // The page sets the window's title again from GetTitleText.
    previewTitle_ = title;
    SetTitle(title);
    return ShowReport();
}

std::string CItemReportBody::GetTitleText() const {
    return previewTitle_.empty() ? CReportBody::GetTitleText() : previewTitle_;
}

// ---------------------------------------------------------------- openers

namespace ax::client {

CReportBody* OpenReportOutput(CDBDoc* document, CAXReportData* data) {
    if (data == nullptr) return nullptr;
    auto* window = new CReportBody();
    window->SetReportData(data);
    CAXString title;
    data->GetReportTitle(title);
    if (!window->Initialize(document, title.GetCString()) || !window->ShowReport()) {
        window->Close();
        return nullptr;
    }
    return window;
}

void PrintReportOutput(CDBDoc* document, CAXReportData* data) {
    if (data == nullptr) return;
    auto* window = new CReportBody();
    window->SetReportData(data);
    CAXString title;
    data->GetReportTitle(title);
    if (window->Initialize(document, title.GetCString())) window->PrintReport();
    window->Close();
}

namespace {

// A report the window made for its records has no title of its own: the
// page's heading and the name Save As offers become the window's name.
void TitleByName(CAXReportData& data, const std::string& name) {
    if (CReport* report = data.GetReport(); report != nullptr && report->m_title.IsEmpty())
        report->m_title.Assign(name.c_str());
}

}  // namespace

CItemReportBody* OpenItemReportPreview(CDBDoc* document, CAXReportData* data, const std::string& name) {
    if (data == nullptr) return nullptr;
    TitleByName(*data, name);
    auto* window = new CItemReportBody();
    window->SetReportData(data);
    if (!window->Initialize(document, name) ||
        !window->Show(document, "Print Preview [" + name + "]", true)) {
        window->Close();
        return nullptr;
    }
    return window;
}

void PrintItemReportOutput(CDBDoc* document, CAXReportData* data, const std::string& name) {
    if (data == nullptr) return;
    TitleByName(*data, name);
    auto* window = new CItemReportBody();
    window->SetReportData(data);
    if (window->Initialize(document, name)) window->PrintReport();
    window->Close();
}

void InstallItemReportOutput(WindowInstallation& windows) {
    ItemReportOutput output;
    output.preview = [](CDBDoc* document, CAXReportData* data, const std::string& name) -> TWindow* {
        return OpenItemReportPreview(document, data, name);
    };
    output.print = [](CDBDoc* document, CAXReportData* data, const std::string& name) {
        PrintItemReportOutput(document, data, name);
    };
    windows.PrintOutput(std::move(output));
}

void WaitForReportPrintJobs() {
    PrintJobCount& count = PrintJobs();
    {
        std::unique_lock<std::mutex> lock(count.mutex);
        count.ended.wait(lock, [&count] { return count.running == 0; });
    }
    // Every job has ended: its thread leaves the pool too.
    PrintThreads().waitForDone();
}

}  // namespace ax::client
