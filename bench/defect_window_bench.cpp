// Opening a defect record window from the defect list of a 100,000-defect
// project, on both real server programs on 127.0.0.1 and Qt's offscreen
// platform:
// - the window: one row selected in the list, the list's Edit command
//   (the record fetched and locked, the window made with its tabs, the
//   record put into its controls) up to the window's first paint;
// - beside it, the document's request alone: the same fetch for editing
//   (request, wait, decode, into the record cache) of another defect.
// Each is taken over rows spread through the list; the figures are medians.
//
// AX_BENCH_DIR chooses the folder (default: the temp folder),
// AX_BENCH_DEFECTS another project size, AX_BENCH_OPENS how many windows;
// AX_BENCH_SMOKE (bench_run.h).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>

#include "bench/client_window_bench.h"
#include "client/records/defects/defect_list_window.h"
#include "client/records/defects/defect_view.h"
#include "client/shell/document/client_host.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/document/logon.h"
#include "client/shell/framework/window_installation.h"
#include "client/shell/framework/frame_access.h"
#include "client/shell/framework/window_manager.h"
#include "foundation/protocol/ax_backend_server.h"
#include "foundation/values/ax_dropdown.h"
#include "messages/ax_all_messages.h"
#include "model/record_kinds.h"

namespace fs = std::filesystem;

namespace {

using ax::bench::Ms;
using ax::bench::Median;

struct Figures {
    int defects = 0;
    int opens = 0;
    double windowMs = 0, requestMs = 0;
};
std::vector<Figures> g_figures;

void Settle() {
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool Measure(int defects, int opens, Figures& out) {
    out.defects = defects;
    const std::string folder = ax::bench::FreshBenchFolder("ax_bench_defect_window_" + std::to_string(::getpid()) + "_" + std::to_string(defects));
    ax::bench::BenchServers servers(folder, defects, "bench_defect_window");
    if (!servers.Start()) return false;
    bool ok = true;
    {
        ax::bench::LoggedOnFrame logon(servers.Servers());
        ok = logon.Document() != nullptr;
        if (ok) {
            CDBDoc& document = *logon.Document();
            CAXWindowManager* manager = logon.Manager();
            if (manager->GetListWindow(kRecordKindDefect) == nullptr) manager->OpenListWindow(kRecordKindDefect);
            Settle();
            auto* list = dynamic_cast<CDefectListWindow*>(manager->GetListWindow(kRecordKindDefect));
            ok = list != nullptr && list->DefectList().GetItemCount() == defects;
            std::vector<double> window, request;
            for (int i = 0; ok && i < opens; ++i) {
                // Rows spread through the list; the request alone takes the
                // row beside, so neither finds the other's record cached.
                const int row = static_cast<int>((static_cast<int64_t>(defects) - 2) * i / opens);
                CAdvDynamicArray one;
                one.AppendValue(list->DefectList().RecordIdAt(row));
                list->DefectList().SelectRecords(one, false);
                const size_t before = manager->GetRegisteredWindows().size();
                auto start = std::chrono::steady_clock::now();
                list->OpenRecords(1);
                auto* opened = manager->GetRegisteredWindows().size() > before
                                   ? dynamic_cast<CDefectViewWindow*>(manager->GetRegisteredWindows().back())
                                   : nullptr;
                ok = opened != nullptr;
                if (!ok) break;
                (void)opened->grab();
                window.push_back(Ms(start));
                opened->Close();
                Settle();

                const int32_t other = list->DefectList().RecordIdAt(row + 1);
                int32_t extra = 0;
                start = std::chrono::steady_clock::now();
                ok = document.GetCachedRecord(kRecordKindDefect, other, kModeEdit, &extra) != nullptr;
                request.push_back(Ms(start));
            }
            out.opens = static_cast<int>(window.size());
            out.windowMs = Median(window);
            out.requestMs = Median(request);
            document.CloseDocument();
            Settle();
        }
    }
    servers.Servers().Stop();
    fs::remove_all(folder);
    return ok;
}

void BM_DefectRecordWindowOpens(benchmark::State& state) {
    const int defects = static_cast<int>(state.range(0));
    const int opens = ax::bench::Setting("AX_BENCH_OPENS", 25, 3);
    Figures figures;
    for (auto _ : state) {
        if (!Measure(defects, opens, figures)) {
            state.SkipWithError("a defect record window could not be opened");
            return;
        }
    }
    state.counters["window_ms"] = figures.windowMs;
    state.counters["request_ms"] = figures.requestMs;
    g_figures.push_back(figures);
}

}  // namespace

int main(int argc, char** argv) {
    ax::bench::OffscreenClientProgram program(argc, argv);
    ax::client::WindowInstallation windows;
    ax::client::InstallDefectWindows(windows);
    const int64_t size = ax::bench::Setting("AX_BENCH_DEFECTS", 100000, 200);
    benchmark::RegisterBenchmark("BM_DefectRecordWindowOpens", BM_DefectRecordWindowOpens)
        ->Arg(size)
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    ax::bench::Initialize(&argc, argv);
    ax::bench::RunBenchmarks();
    for (const Figures& f : g_figures)
        std::printf("%d defects, median of %d: a defect record window from the list to its first paint %.2f ms; "
                    "the document's request for the record alone %.2f ms (the window %.2f times the request)\n",
                    f.defects, f.opens, f.windowMs, f.requestMs, f.requestMs > 0 ? f.windowMs / f.requestMs : 0.0);
    ax::client::SetClientHost(nullptr);
    benchmark::Shutdown();
    return ax::bench::ExitStatus();
}
