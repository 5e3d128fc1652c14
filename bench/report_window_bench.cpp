// A list report (number and summary) of a 10,000-defect project, on both
// real server programs on 127.0.0.1 and Qt's offscreen platform:
// - the server's report run alone: the report's data fetched and the run's
//   page received into the document's temporary folder, without a window;
// - from the click on the report list's Preview to the first paint of the
//   report output window (the same run, the page read and laid out, shown
//   and drawn).
// Each figure is the median of five runs.
//
// AX_BENCH_DIR chooses the folder (default: the temp folder),
// AX_BENCH_DEFECTS another project size; AX_BENCH_SMOKE (bench_run.h).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QPushButton>

#include "bench/client_window_bench.h"
#include "client/reports/report_list_window.h"
#include "client/reports/report_output.h"
#include "client/reports/report_windows.h"
#include "client/shell/framework/window_installation.h"
#include "model/lookup.h"
#include "model/record_kinds.h"
#include "model/record_list.h"
#include "model/report.h"
#include "model/report_data.h"

namespace fs = std::filesystem;

namespace {

using ax::bench::Median;
using ax::bench::Ms;

// An odd number, so the median is one of the measured times and not a mean of two.
constexpr int kReportBenchRuns = 5;

// Carries the results of one measurement from MeasureReport to the counters and to the line that
// main prints.
struct ReportFigures {
    int defects = 0;
    double runAloneMs = 0, clickToPaintMs = 0;
    size_t pageBytes = 0;
};
// Filled only by a measurement that succeeded, so main prints nothing for a failed one.
std::vector<ReportFigures> g_reportFigures;

// The document's report run without a window: the files it receives.
class BareReportRun : public CDBDoc::ReportWindow {
public:
    // Takes ownership of the data; GetReportData merely lends the pointer to the document.
    explicit BareReportRun(CAXReportData* data) : data_(data) {}
    // The received files are deleted with the object, so each run in MeasureReport clears up after
    // itself.
    ~BareReportRun() override {
        for (const std::string& path : files_) fs::remove(path);
    }
    CAXReportData* GetReportData() override { return data_.get(); }
    // Pages and graphs share one list in the order of arrival. MeasureReport takes the first entry
    // as the page when it reads the size.
    void AddHtmlFile(const std::string& path) override { files_.push_back(path); }
    void AddGraphFile(const std::string& path) override { files_.push_back(path); }
    const std::vector<std::string>& Files() const { return files_; }

private:
    std::unique_ptr<CAXReportData> data_;
    std::vector<std::string> files_;
};

// Stores a shared list report of number and summary with the server's list
// sheet; its id (0 when it was not stored).
int32_t StoreListReport(CDBDoc& document) {
    auto report = std::make_unique<CListReport>();
    report->m_columns.AppendValue(1);
    report->m_columns.AppendValue(2);
    report->m_name.Assign("All defects");
    report->m_title.Assign("All defects");
    report->m_owner = document.GetCurrentUserId();
    report->m_accessStatus = kReportShared;
    const CStyleSheetList* sheets = document.GetLookup()->m_listSheets.list;
    // The sheet must be among the list sheets that the document's lookup holds. A missing list or
    // name ends in 0 before anything is saved.
    const CStyleSheet* sheet = sheets != nullptr ? sheets->FindByName(CAXString("NonDetailReport.xslt")) : nullptr;
    if (sheet == nullptr) return 0;
    report->m_styleSheet = *sheet;
    int32_t extra = 0;
    // The document works on a borrowed pointer: report stays owned here and is freed on return.
    if (!document.SaveItemToTrack(kRecordKindReport, report.get(), 0, &extra)) return 0;
    // The id is looked up in the record list after saving. Exactly one row is accepted, which ties
    // the function to a project without other reports: with two rows it could not tell which is
    // the new one, and it returns 0. Rows are counted from 1.
    CAXRecordListData* reports = document.GetRecordList(kRecordKindReport, nullptr, true, false);
    return reports != nullptr && reports->m_list != nullptr && reports->m_list->GetRowCount() == 1
               ? reports->m_list->GetRowRecordId(1)
               : 0;
}

// Starts the servers on a new folder, logs a client on, stores the report and takes both series of
// times. Once the servers run, a failure only clears ok, which skips the remaining steps but still
// leads through the closing and removal at the end.
bool MeasureReport(int defects, ReportFigures& out) {
    out.defects = defects;
    const std::string folder = ax::bench::FreshBenchFolder("ax_bench_report_window_" + std::to_string(::getpid()));
    ax::bench::BenchServers servers(folder, defects, "bench_report_window");
    if (!servers.Start()) return false;
    bool ok = true;
    {
        ax::client::WindowInstallation windows;
        ax::client::InstallReportWindows(windows);
        // The client's objects live in this inner block, so they are destroyed before the servers
        // are stopped below.
        ax::bench::LoggedOnFrame logon(servers.Servers());
        ok = logon.Document() != nullptr;
        if (ok) {
            CDBDoc& document = *logon.Document();
            CAXWindowManager* manager = logon.Manager();
            manager->CloseAllWindows();
            // No event loop runs here, so windows marked for later deletion would stay alive.
            // Sending the deferred deletions by hand destroys them now.
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            const int32_t id = StoreListReport(document);
            ok = id != 0;
            std::vector<double> alone, clicks;
            for (int run = 0; ok && run < kReportBenchRuns; ++run) {
                // The time covers fetching the data and running the report. The file size is read
                // after the clock has been taken, and bare deletes its files at the end of the
                // pass, so neither is counted.
                auto start = std::chrono::steady_clock::now();
                CAXReportData* data = nullptr;
                document.GetReportData(id, &data);
                BareReportRun bare(data);
                ok = data != nullptr;
                if (ok) document.RunReport(bare);
                alone.push_back(Ms(start));
                // A run that delivered no file counts as failed, and Files().front() below depends
                // on this test.
                ok = ok && !bare.Files().empty();
                if (ok) out.pageBytes = static_cast<size_t>(fs::file_size(bare.Files().front()));
            }
            ok = ok && manager->OpenListWindow(kRecordKindReport) == 1;
            auto* list = dynamic_cast<CReportListWindow*>(manager->GetListWindow(kRecordKindReport));
            ok = ok && list != nullptr;
            for (int run = 0; ok && run < kReportBenchRuns; ++run) {
                // The report is selected and the buttons updated before the clock starts, so that
                // Preview is enabled and only the click itself and what follows it are timed.
                CAdvDynamicArray selection;
                selection.AppendValue(id);
                list->GetListView()->SelectRecords(selection, false);
                list->UpdateCommandButtons();
                auto* preview = ax::client::FindControl<QPushButton>(list, CReportListCtrlView::kPreview);
                ok = preview != nullptr && preview->isEnabled();
                if (!ok) break;
                const auto start = std::chrono::steady_clock::now();
                // click() runs the connected handlers before it returns. The search below does not
                // wait, so the output window must be registered by then.
                preview->click();
                CReportBody* output = nullptr;
                // The last match would win, but earlier output windows have been closed and
                // destroyed by the end of their pass, so the one found belongs to this click.
                for (TWindow* window : manager->GetRegisteredWindows())
                    if (auto* body = dynamic_cast<CReportBody*>(window)) output = body;
                ok = output != nullptr && output->View().GetHtmlCtrl() != nullptr;
                if (!ok) break;
                // grab() paints the page's first screen now.
                (void)output->View().GetHtmlCtrl()->viewport()->grab();
                // Taken after grab(), so that the painting is part of the figure.
                clicks.push_back(Ms(start));
                output->Close();
                // Without this the closed window could still be registered when the next pass
                // searches for its output.
                QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
            out.runAloneMs = Median(alone);
            out.clickToPaintMs = Median(clicks);
            // Closed while the servers still run and the client frame still exists, with the
            // deletions this causes carried out at once.
            document.CloseDocument();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // The servers keep their files in the folder, so they are stopped before it is removed.
    servers.Servers().Stop();
    fs::remove_all(folder);
    return ok;
}

// The benchmark's own time includes starting the servers and logging on, so the figures to read
// are the two counters. The repetition lies within MeasureReport, and that is why main registers a
// single iteration.
void BM_ListReportClickToFirstPaint(benchmark::State& state) {
    const int defects = static_cast<int>(state.range(0));
    ReportFigures figures;
    for (auto _ : state) {
        if (!MeasureReport(defects, figures)) {
            state.SkipWithError("the list report could not be run and shown");
            return;
        }
    }
    state.counters["run_alone_ms"] = figures.runAloneMs;
    state.counters["click_to_first_paint_ms"] = figures.clickToPaintMs;
    g_reportFigures.push_back(figures);
}

}  // namespace

int main(int argc, char** argv) {
    // Created before anything else and kept until main returns, since the windows need the
    // application object throughout.
    ax::bench::OffscreenClientProgram program(argc, argv);
    const int defects = ax::bench::Setting("AX_BENCH_DEFECTS", 10000, 200);
    // Registered by a call and not by the macro, because the argument is known only once the
    // setting has been read. It reaches the benchmark as range(0).
    benchmark::RegisterBenchmark("BM_ListReportClickToFirstPaint", BM_ListReportClickToFirstPaint)
        ->Arg(defects)
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    ax::bench::Initialize(&argc, argv);
    ax::bench::RunBenchmarks();
    // The last figure is the click time divided by the time of the run alone: 500 ms against 400
    // ms print as 1.25. A time of 0 gives 0.00 in place of a division by zero.
    for (const ReportFigures& f : g_reportFigures)
        std::printf("%d defects, list report of number and summary (a page of %zu bytes): the server's report run "
                    "alone %.1f ms; from the click on Preview to the first paint of the output %.1f ms (%.2f of the "
                    "run alone)\n",
                    f.defects, f.pageBytes, f.runAloneMs, f.clickToPaintMs,
                    f.runAloneMs > 0 ? f.clickToPaintMs / f.runAloneMs : 0.0);
    ax::client::SetClientHost(nullptr);
    benchmark::Shutdown();
    return ax::bench::ExitStatus();
}
