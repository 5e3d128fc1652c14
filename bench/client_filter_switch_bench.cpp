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
// number of switches (default 6).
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
#include "testing/two_servers.h"

namespace fs = std::filesystem;

namespace {

double Ms(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

class Host : public ax::client::CClientHost {
public:
    std::unique_ptr<ax::client::CWindowManager> CreateWindowManager(CDBDoc& document) override {
        return std::make_unique<CAXWindowManager>(&document);
    }
};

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
    const char* base = std::getenv("AX_BENCH_DIR");
    const std::string folder = (fs::path(base && *base ? base : fs::temp_directory_path().string()) /
                                ("ax_bench_filter_switch_" + std::to_string(::getpid())))
                                   .string();
    fs::remove_all(folder);
    fs::create_directories(folder);
    setenv("AX_REGISTRY_ROOT", (folder + "/client-registry").c_str(), 1);
    ax::testing::TwoServers servers(
        folder, ax::testing::ServerPrograms{AX_SERVER_BINARY, AX_DIRSERVER_BINARY, AX_DIRECTORY_DTD});
    ax::testing::TwoServersSetup setup;
    setup.fillProject = [defects](const std::string& project) {
        std::string why;
        const bool ok = ax::testing::AddDefects(project, defects, &why);
        if (!ok) std::fprintf(stderr, "bench_client_filter_switch: %s\n", why.c_str());
        return ok;
    };
    std::string why;
    if (!servers.Start(setup, &why)) {
        std::fprintf(stderr, "bench_client_filter_switch: %s\n", why.c_str());
        return false;
    }
    bool ok = true;
    {
        QMainWindow frame;
        auto* area = new QMdiArea(&frame);
        frame.setCentralWidget(area);
        frame.resize(1200, 900);
        frame.show();
        ax::client::SetMainFrame(&frame, area);
        CAXBackendServer connection;
        auto databases = ax::client::ConnectAndListDatabases(connection, "127.0.0.1", servers.ServerPort());
        auto logon = databases ? ax::client::LogonToDatabase(connection, nullptr, *databases,
                                                             servers.Login().c_str(), servers.Password().c_str(),
                                                             "Sample")
                               : ax::client::LogonResult{};
        ok = logon.document != nullptr;
        if (ok) {
            CDBDoc& document = *logon.document;
            auto* manager = dynamic_cast<CAXWindowManager*>(document.GetWindowManager());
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
        ax::client::SetMainFrame(nullptr, nullptr);
    }
    servers.Stop();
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
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    StartWinSock();
    RegisterAllMessages();
    InstallDefectRestrictionFactory();
    Host host;
    ax::client::SetClientHost(&host);
    int64_t defects = 100000;
    int64_t switches = 6;
    if (const char* v = std::getenv("AX_BENCH_DEFECTS"); v != nullptr && std::atoi(v) > 0) defects = std::atoi(v);
    if (const char* v = std::getenv("AX_BENCH_SWITCHES"); v != nullptr && std::atoi(v) > 0) switches = std::atoi(v);
    benchmark::RegisterBenchmark("BM_DefectListFilterSwitch", BM_DefectListFilterSwitch)
        ->Args({defects, switches})
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("%d defects, %d switches between filters of %d and %d rows: the document's request (store the "
                "filter, fetch the list) %.1f ms; the whole switch with the window's rows, sort and paint %.1f ms "
                "(%.2f of the request)\n",
                g_figures.defects, g_figures.switches, g_figures.rowsA, g_figures.rowsB, g_figures.requestMs,
                g_figures.switchMs, g_figures.requestMs > 0 ? g_figures.switchMs / g_figures.requestMs : 0.0);
    ax::client::SetClientHost(nullptr);
    benchmark::Shutdown();
    return 0;
}
