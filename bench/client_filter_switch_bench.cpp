// Switching the defect list between two saved filters on a 100,000-defect
// project, on both real server programs on 127.0.0.1 and Qt's offscreen
// platform. The two filters (defect numbers 1 to 50,000; summaries that
// contain "7") are saved through the client. Each switch is timed twice:
// - the document's request alone: the filter stored as the user's (request
//   58) and the list fetched anew through it (request 7, rows decoded into
//   the record cache);
// - the whole switch as the user sees it: the same request, then the open
//   defect list window takes the new rows, re-sorts them and paints them.
// The figures are the medians of the switches.
//
// AX_BENCH_DIR chooses the folder (default: the temp folder),
// AX_BENCH_DEFECTS the project size (default 100,000), AX_BENCH_SWITCHES the
// number of switches (default 6); AX_BENCH_SMOKE (bench_run.h).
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
#include "model/defect_filter.h"
#include "model/display_settings.h"
#include "model/filter.h"
#include "model/record_kinds.h"
#include "model/record_list.h"

namespace fs = std::filesystem;

namespace {

using ax::bench::Ms;
using ax::bench::Median;

struct Figures {
    int defects = 0;
    int rowsA = 0, rowsB = 0;
    double requestMs = 0, switchMs = 0;
    int switches = 0;
};
Figures g_figures;

// Saves a filter of one row through the document; its id, or -1.
int32_t SaveFilter(CDBDoc& document, const char* name, CFieldRestriction* restriction) {
    CDefectFilter filter;
    filter.m_recordId = -1;
    filter.m_name.Assign(name);
    filter.m_owner = document.GetCurrentUserId();
    filter.m_accessStatus = kFilterPrivate;
    auto* row = new FilterRow();
    row->m_restriction = restriction;
    filter.InsertRow(1, row);
    if (!document.SaveItemToTrack(kRecordKindDefectFilter, &filter, 0, nullptr)) return -1;
    CAXRecordListData* filters = document.GetRecordList(kRecordKindDefectFilter, nullptr, true, false);
    for (int32_t r = 1; filters != nullptr && filters->m_list != nullptr && r <= filters->m_list->GetRowCount(); ++r) {
        const int32_t id = filters->m_list->GetRowRecordId(r);
        auto* stored = dynamic_cast<CFilterBase*>(document.GetCachedRecord(kRecordKindDefectFilter, id, 2, nullptr));
        if (stored != nullptr && stored->m_name.CompareText(name) == 0) return id;
    }
    return -1;
}

bool Measure(int defects, int switches, Figures& out) {
    out.defects = defects;
    const std::string folder = ax::bench::FreshBenchFolder("ax_bench_filter_switch_" + std::to_string(::getpid()));
    ax::bench::BenchServers servers(folder, defects, "bench_client_filter_switch");
    if (!servers.Start()) return false;
    bool ok = true;
    {
        ax::bench::LoggedOnFrame logon(servers.Servers());
        ok = logon.Document() != nullptr;
        if (ok) {
            CDBDoc& document = *logon.Document();
            CAXWindowManager* manager = logon.Manager();
            auto* numbers = new CDefectIntRangeRestriction();
            numbers->m_fieldId = 1;
            numbers->m_low = 1;
            numbers->m_high = defects / 2;
            auto* sevens = new CDefectStringContainsRestriction();
            sevens->m_fieldId = 2;
            sevens->m_search.Assign("7");
            const int32_t filters[2] = {SaveFilter(document, "First half", numbers),
                                        SaveFilter(document, "With a seven", sevens)};
            ok = filters[0] > 0 && filters[1] > 0 && manager->OpenListWindow(kRecordKindDefect) == 1;
            CRecordToTrackBaseWindow* list = ok ? manager->GetListWindow(kRecordKindDefect) : nullptr;
            ok = ok && list != nullptr;
            CListWindowAttribute* attribute =
                document.GetUserDisplaySettings()->GetWindowAttribute(kRecordKindDefect);
            std::vector<double> requests, wholes;
            for (int i = 0; ok && i < switches; ++i) {
                const int32_t filter = filters[i % 2];
                // The request alone.
                auto start = std::chrono::steady_clock::now();
                attribute->m_filter = filter;
                document.SaveDisplaySettings(kRecordKindDefect);
                CAXRecordListData* data = document.GetRecordList(kRecordKindDefect, nullptr, true, false);
                requests.push_back(Ms(start));
                ok = data != nullptr && data->m_list != nullptr;
                // The same switch as the window makes it: request, rows, sort, paint.
                start = std::chrono::steady_clock::now();
                attribute->m_filter = filter;
                document.SaveDisplaySettings(kRecordKindDefect);
                data = document.GetRecordList(kRecordKindDefect, nullptr, true, false);
                list->TakeListData(data);
                (void)list->GetListView()->viewport()->grab();
                wholes.push_back(Ms(start));
                const int rows = list->GetListView()->GetItemCount();
                (i % 2 == 0 ? out.rowsA : out.rowsB) = rows;
                ok = ok && rows == data->m_list->GetRowCount();
            }
            out.requestMs = Median(requests);
            out.switchMs = Median(wholes);
            out.switches = switches;
            document.CloseDocument();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    servers.Servers().Stop();
    fs::remove_all(folder);
    return ok;
}

void BM_DefectListFilterSwitch(benchmark::State& state) {
    const int defects = static_cast<int>(state.range(0));
    const int switches = static_cast<int>(state.range(1));
    for (auto _ : state) {
        if (!Measure(defects, switches, g_figures)) {
            state.SkipWithError("the defect list could not be switched between the filters");
            return;
        }
    }
    state.counters["request_ms"] = g_figures.requestMs;
    state.counters["switch_ms"] = g_figures.switchMs;
}

}  // namespace

int main(int argc, char** argv) {
    ax::bench::OffscreenClientProgram program(argc, argv);
    InstallDefectRestrictionFactory();
    const int64_t defects = ax::bench::Setting("AX_BENCH_DEFECTS", 100000, 200);
    const int64_t switches = ax::bench::Setting("AX_BENCH_SWITCHES", 6, 2);
    benchmark::RegisterBenchmark("BM_DefectListFilterSwitch", BM_DefectListFilterSwitch)
        ->Args({defects, switches})
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    ax::bench::Initialize(&argc, argv);
    ax::bench::RunBenchmarks();
    std::printf("%d defects, %d switches between filters of %d and %d rows: the document's request (store the "
                "filter, fetch the list) %.1f ms; the whole switch with the window's rows, sort and paint %.1f ms "
                "(%.2f of the request)\n",
                g_figures.defects, g_figures.switches, g_figures.rowsA, g_figures.rowsB, g_figures.requestMs,
                g_figures.switchMs, g_figures.requestMs > 0 ? g_figures.switchMs / g_figures.requestMs : 0.0);
    ax::client::SetClientHost(nullptr);
    benchmark::Shutdown();
    return ax::bench::ExitStatus();
}
