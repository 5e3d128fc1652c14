// The client document fetching the defect list into its record cache, on
// both real server programs on 127.0.0.1, for a project of 10,000 and one of
// 100,000 defects:
// - the time of one fetch through the document (request, wait, decode, the
//   rows into the cache) beside the protocol core's transfer of the same
//   response bytes (the loopback test server answers with a copy of them):
//   the ratio fetch / transfer (goal: at most 1.5);
// - the same server's answers read by the protocol core alone, which
//   separates what the document adds from the server's own work;
// - the cache's memory per defect (the heap's growth when the list data
//   enters a cache that held none, divided by the defects).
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

#include "bench/bench_run.h"
#include "client/shell/document/ax_cache.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/document/logon.h"
#include "foundation/protocol/ax_backend_server.h"
#include "foundation/protocol/ax_message_factory.h"
#include "foundation/values/ax_dropdown.h"
#include "messages/ax_all_messages.h"
#include "messages/ax_record_list_messages.h"
#include "model/record_kinds.h"
#include "model/record_list.h"
#include "testing/loopback_server.h"
#include "testing/two_servers.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFetches = 10;

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Figures {
    int defects = 0;
    double fillSeconds = 0;
    double fetchMs = 0, transferMs = 0, coreFetchMs = 0;
    uint32_t responseBytes = 0;
    double bytesPerDefect = 0;
    bool ok = false;
};
std::vector<Figures> g_figures;

size_t HeapInUse() {
    return mallinfo2().uordblks;
}

bool Measure(int defects, Figures& out) {
    out.defects = defects;
    const char* base = std::getenv("AX_BENCH_DIR");
    const std::string folder =
        (fs::path(base && *base ? base : fs::temp_directory_path().string()) /
         ("ax_bench_client_" + std::to_string(::getpid()) + "_" + std::to_string(defects)))
            .string();
    fs::remove_all(folder);
    fs::create_directories(folder);
    ax::testing::TwoServers servers(
        folder, ax::testing::ServerPrograms{AX_SERVER_BINARY, AX_DIRSERVER_BINARY, AX_DIRECTORY_DTD});
    ax::testing::TwoServersSetup setup;
    setup.productPasswordHashing = !ax::bench::Smoke();
    setup.fillProject = [&](const std::string& project) {
        std::string why;
        const auto start = std::chrono::steady_clock::now();
        const bool ok = ax::testing::AddDefects(project, defects, &why);
        out.fillSeconds = Seconds(start);
        if (!ok) std::fprintf(stderr, "bench_client_document: %s\n", why.c_str());
        return ok;
    };
    std::string why;
    if (!servers.Start(setup, &why)) {
        std::fprintf(stderr, "bench_client_document: %s\n", why.c_str());
        return false;
    }

    bool ok = true;
    {
        CAXBackendServer connection;
        auto databases = ax::client::ConnectAndListDatabases(connection, "127.0.0.1", servers.ServerPort());
        auto logon =
            databases ? ax::client::LogonToDatabase(connection, nullptr, *databases, servers.Login().c_str(),
                                                    servers.Password().c_str(), "Sample")
                      : ax::client::LogonResult{};
        ok = logon.document != nullptr;
        if (ok) {
            CDBDoc& document = *logon.document;
            // The first fetch into an empty cache measures the memory it keeps.
            const size_t before = HeapInUse();
            CAXRecordListData* data = document.GetRecordList(kRecordKindDefect, nullptr, true, false);
            const size_t after = HeapInUse();
            ok = data != nullptr && data->m_list != nullptr && data->m_list->GetRowCount() == defects;
            out.bytesPerDefect = static_cast<double>(after - before) / defects;
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < kFetches && ok; ++i) {
                data = document.GetRecordList(kRecordKindDefect, nullptr, true, false);
                ok = data != nullptr && data->m_list != nullptr && data->m_list->GetRowCount() == defects;
            }
            out.fetchMs = Seconds(start) * 1000.0 / kFetches;
        }
    }

    // The same response bytes through the protocol core alone.
    if (ok) {
        ax::testing::TrackerClient client(servers.ServerPort());
        client.Connect();
        client.LogOn(servers.ProjectId(), servers.Login(), servers.Password());
        auto sample = client.List(kRecordKindDefect);
        // The same server's answers read by the protocol core alone, without
        // the document: what the document itself adds.
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kFetches && sample; ++i) {
            auto list = client.List(kRecordKindDefect);
            ok = ok && list && list->m_recordList.object &&
                 list->m_recordList.object->GetRowCount() == defects;
        }
        out.coreFetchMs = Seconds(start) * 1000.0 / kFetches;
        client.LogOff();
        ok = ok && sample && sample->GetStatus() == 0;
        if (ok) {
            std::shared_ptr<CAXReqBuffer> bytes(sample->ToBuffer().release());
            out.responseBytes = bytes->GetLength();
            ax::testing::TestServerOptions options;
            options.encipher = false;
            options.answer = [bytes](CAXRequest& request) -> std::unique_ptr<CAXRequest> {
                if (request.GetType() != kAXTypeGetRecordList) return nullptr;
                CAXReqBuffer copy(*bytes);
                std::unique_ptr<CAXRequest> reply = CAXMessageFactory::Common().CreateMessage(copy);
                if (auto* response = dynamic_cast<CAXRequestResponse*>(reply.get())) {
                    response->CopyHeaderFrom(request);
                    response->SetStatus(0);
                }
                return reply;
            };
            ax::testing::TestServer raw(options);
            ok = raw.Start();
            if (ok) {
                ax::testing::TrackerClient rawClient(raw.Port());
                rawClient.Connect();
                rawClient.Connection().SetLoggedOn(true);
                const auto start = std::chrono::steady_clock::now();
                for (int i = 0; i < kFetches && ok; ++i) {
                    auto list = rawClient.List(kRecordKindDefect);
                    ok = list && list->m_recordList.object &&
                         list->m_recordList.object->GetRowCount() == defects;
                }
                out.transferMs = Seconds(start) * 1000.0 / kFetches;
            }
        }
    }
    servers.Stop();
    fs::remove_all(folder);
    out.ok = ok;
    return ok;
}

void BM_DocumentFetchesTheDefectList(benchmark::State& state) {
    const int defects = static_cast<int>(state.range(0));
    Figures figures;
    for (auto _ : state) {
        if (!Measure(defects, figures)) {
            state.SkipWithError("the defect list could not be fetched");
            return;
        }
    }
    state.counters["fetch_ms"] = figures.fetchMs;
    state.counters["transfer_ms"] = figures.transferMs;
    state.counters["core_fetch_ms"] = figures.coreFetchMs;
    state.counters["ratio"] = figures.transferMs > 0 ? figures.fetchMs / figures.transferMs : 0;
    state.counters["cache_bytes_per_defect"] = figures.bytesPerDefect;
    g_figures.push_back(figures);
}

}  // namespace

int main(int argc, char** argv) {
    StartWinSock();
    RegisterAllMessages();
    std::vector<int64_t> sizes = {10000, 100000};
    if (const int only = ax::bench::Setting("AX_BENCH_DEFECTS", 0, 200); only > 0) sizes = {only};
    auto* bench =
        benchmark::RegisterBenchmark("BM_DocumentFetchesTheDefectList", BM_DocumentFetchesTheDefectList);
    for (int64_t size : sizes) bench->Arg(size);
    bench->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
    ax::bench::Initialize(&argc, argv);
    ax::bench::RunBenchmarks();
    for (const Figures& f : g_figures)
        std::printf("%d defects (made in %.1f s): response %u bytes, document fetch %.2f ms, protocol core "
                    "transfer %.2f ms, ratio %.2f (goal <= 1.5); the same server read by the protocol core "
                    "alone %.2f ms (document / core %.2f); cache %.0f bytes per defect\n",
                    f.defects, f.fillSeconds, f.responseBytes, f.fetchMs, f.transferMs,
                    f.transferMs > 0 ? f.fetchMs / f.transferMs : 0.0, f.coreFetchMs,
                    f.coreFetchMs > 0 ? f.fetchMs / f.coreFetchMs : 0.0, f.bytesPerDefect);
    benchmark::Shutdown();
    return ax::bench::ExitStatus();
}
