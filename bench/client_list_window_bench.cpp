// The defect list window of a 10,000- and a 100,000-defect project, on both
// real server programs on 127.0.0.1 and Qt's offscreen platform:
// - the document's fetch of the defect list (request, wait, decode, the rows
//   into the record cache);
// - from the list in the cache to the first painted rows: the window made,
//   its rows reloaded and sorted, shown, and its visible rows drawn;
// - a re-sort by a header click, drawn again;
// - the open window's memory per row (the heap's growth while the window is
//   made and painted, divided by the rows).
//
// AX_BENCH_DIR chooses the folder (default: the temp folder),
// AX_BENCH_DEFECTS a single project size instead of the two; AX_BENCH_SMOKE
// (bench_run.h).
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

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
#include "client/shell/document/ax_cache.h"
#include "client/shell/document/client_host.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/document/logon.h"
#include "client/shell/framework/frame_access.h"
#include "client/shell/framework/list_window.h"
#include "client/shell/framework/record_list_view.h"
#include "client/shell/framework/window_manager.h"
#include "foundation/protocol/ax_backend_server.h"
#include "foundation/values/ax_dropdown.h"
#include "messages/ax_all_messages.h"
#include "model/record_kinds.h"
#include "model/record_list.h"

namespace fs = std::filesystem;

namespace {

using ax::bench::Ms;

size_t HeapInUse() {
    return mallinfo2().uordblks;
}

struct Figures {
    int defects = 0;
    double fetchMs = 0, firstPaintMs = 0, resortMs = 0;
    double bytesPerRow = 0;
    int painted = 0;
};
std::vector<Figures> g_figures;

bool Measure(int defects, Figures& out) {
    out.defects = defects;
    const std::string folder = ax::bench::FreshBenchFolder("ax_bench_list_window_" + std::to_string(::getpid()) + "_" + std::to_string(defects));
    ax::bench::BenchServers servers(folder, defects, "bench_client_list_window");
    if (!servers.Start()) return false;
    bool ok = true;
    {
        ax::bench::LoggedOnFrame logon(servers.Servers());
        ok = logon.Document() != nullptr;
        if (ok) {
            CDBDoc& document = *logon.Document();
            CAXWindowManager* manager = logon.Manager();
            // The log-on opened the defect list of a project without rows to
            // remember: close it, so that the measured one starts from nothing.
            manager->CloseAllWindows();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            auto start = std::chrono::steady_clock::now();
            CAXRecordListData* data = document.GetRecordList(kRecordKindDefect, nullptr, true, false);
            out.fetchMs = Ms(start);
            ok = data != nullptr && data->m_list != nullptr && data->m_list->GetRowCount() == defects;

            const size_t before = HeapInUse();
            start = std::chrono::steady_clock::now();
            ok = ok && manager->OpenListWindow(kRecordKindDefect) == 1;
            CRecordToTrackBaseWindow* list = manager->GetListWindow(kRecordKindDefect);
            ok = ok && list != nullptr;
            if (ok) {
                // grab() paints the visible rows now.
                (void)list->GetListView()->viewport()->grab();
                out.firstPaintMs = Ms(start);
                out.bytesPerRow = static_cast<double>(HeapInUse() - before) / defects;
                CRecordListView* view = list->GetListView();
                out.painted = view->rowAt(view->viewport()->height() - 1) - view->rowAt(0) + 1;
                ok = view->GetItemCount() == defects;
                start = std::chrono::steady_clock::now();
                view->OnColumnClick(view->HasFixedColumn() ? 1 : 0, false);
                (void)view->viewport()->grab();
                out.resortMs = Ms(start);
            }
            document.CloseDocument();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    servers.Servers().Stop();
    fs::remove_all(folder);
    return ok;
}

void BM_DefectListWindowOpens(benchmark::State& state) {
    const int defects = static_cast<int>(state.range(0));
    Figures figures;
    for (auto _ : state) {
        if (!Measure(defects, figures)) {
            state.SkipWithError("the defect list window could not be opened");
            return;
        }
    }
    state.counters["fetch_ms"] = figures.fetchMs;
    state.counters["first_paint_ms"] = figures.firstPaintMs;
    state.counters["resort_ms"] = figures.resortMs;
    state.counters["window_bytes_per_row"] = figures.bytesPerRow;
    g_figures.push_back(figures);
}

}  // namespace

int main(int argc, char** argv) {
    ax::bench::OffscreenClientProgram program(argc, argv);
    std::vector<int64_t> sizes = {10000, 100000};
    if (const int only = ax::bench::Setting("AX_BENCH_DEFECTS", 0, 200); only > 0) sizes = {only};
    auto* bench = benchmark::RegisterBenchmark("BM_DefectListWindowOpens", BM_DefectListWindowOpens);
    for (int64_t size : sizes) bench->Arg(size);
    bench->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
    ax::bench::Initialize(&argc, argv);
    ax::bench::RunBenchmarks();
    for (const Figures& f : g_figures)
        std::printf("%d defects: document fetch %.1f ms; from the cached list to the first %d painted rows "
                    "%.1f ms (%.2f of the fetch); a header click's re-sort and repaint %.1f ms; the open window "
                    "%.1f bytes per row\n",
                    f.defects, f.fetchMs, f.painted, f.firstPaintMs, f.fetchMs > 0 ? f.firstPaintMs / f.fetchMs : 0.0,
                    f.resortMs, f.bytesPerRow);
    ax::client::SetClientHost(nullptr);
    benchmark::Shutdown();
    return ax::bench::ExitStatus();
}
