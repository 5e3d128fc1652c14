// The main road under load, on both real server programs on 127.0.0.1:
// - a project of 10,000 defects made through the project database in
//   process and added to the server database, then served by ambrix-server
//   beside a real norvane-dirserver;
// - 50 concurrent clients, each a directory user of its own, that connect,
//   log on, fetch the defect list and log off, in a loop: log-ons per second
//   and list fetches per second;
// - the time of one defect-list fetch by a logged-on client beside the
//   protocol core's transfer of the same response bytes (the loopback test
//   server answers the same request with a copy of that response): the
//   ratio fetch / transfer (goal: at most 2).
//
// AX_BENCH_DIR chooses the folder (default: the temp folder), AX_BENCH_DEFECTS
// the number of defects (10000), AX_BENCH_SECONDS the length of the client
// loop (10).
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "messages/ax_record_list_messages.h"
#include "foundation/protocol/ax_message_factory.h"
#include "model/record_list.h"
#include "server/session/server_message_factory.h"
#include "testing/loopback_server.h"
#include "testing/two_servers.h"

namespace fs = std::filesystem;

namespace {

constexpr int kClients = 50;
constexpr int kFetches = 20;
constexpr int32_t kDefects = AXFourCC("dfct");

int EnvNumber(const char* name, int fallback) {
    const char* text = std::getenv(name);
    const int n = text != nullptr ? std::atoi(text) : 0;
    return n > 0 ? n : fallback;
}

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string ClientLogin(int i) {
    return "bench" + std::to_string(i);
}

struct Run {
    std::unique_ptr<ax::testing::TwoServers> servers;
    std::string folder;
    int defects = 0;
    double fillSeconds = 0;
    double logonsPerSecond = 0, listsPerSecond = 0;
    long failures = 0;
    double fetchMs = 0, transferMs = 0;
    uint32_t responseBytes = 0;
};
Run g_run;

bool StartServers() {
    const char* base = std::getenv("AX_BENCH_DIR");
    g_run.folder = (fs::path(base && *base ? base : fs::temp_directory_path().string()) /
                    ("ax_bench_main_road_" + std::to_string(::getpid())))
                       .string();
    fs::remove_all(g_run.folder);
    fs::create_directories(g_run.folder);
    g_run.defects = EnvNumber("AX_BENCH_DEFECTS", 10000);
    g_run.servers = std::make_unique<ax::testing::TwoServers>(
        g_run.folder, ax::testing::ServerPrograms{AX_SERVER_BINARY, AX_DIRSERVER_BINARY, AX_DIRECTORY_DTD});
    ax::testing::TwoServersSetup setup;
    for (int i = 0; i < kClients; ++i) setup.otherUsers.push_back(ClientLogin(i));
    setup.fillProject = [](const std::string& folder) {
        std::string why;
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::string> logins;
        for (int i = 0; i < kClients; ++i) logins.push_back(ClientLogin(i));
        const bool ok = ax::testing::AddDefects(folder, g_run.defects, &why) &&
                        ax::testing::AddProjectUsers(folder, logins, 0, &why);
        g_run.fillSeconds = Seconds(start);
        if (!ok) std::fprintf(stderr, "bench_main_road: %s\n", why.c_str());
        return ok;
    };
    std::string why;
    if (!g_run.servers->Start(setup, &why)) {
        std::fprintf(stderr, "bench_main_road: %s\n", why.c_str());
        return false;
    }
    return true;
}

// One client's round: connect, log on, fetch the whole defect list, log off.
// Counts the log-on and the fetch when each succeeded.
void Round(int client, std::atomic<long>& logons, std::atomic<long>& lists, std::atomic<long>& failures) {
    ax::testing::TrackerClient c(g_run.servers->ServerPort());
    auto greeting = c.Connect();
    auto logon = greeting ? c.LogOn(g_run.servers->ProjectId(), ClientLogin(client),
                                    g_run.servers->PasswordOf(ClientLogin(client)))
                          : nullptr;
    if (!logon || logon->GetStatus() != 0) {
        failures.fetch_add(1);
        return;
    }
    logons.fetch_add(1);
    auto list = c.List(kDefects);
    if (list && list->GetStatus() == 0 && list->m_totalCount == g_run.defects)
        lists.fetch_add(1);
    else
        failures.fetch_add(1);
    c.LogOff();
}

void BM_FiftyClientsLogOnListLogOff(benchmark::State& state) {
    const auto span = std::chrono::seconds(EnvNumber("AX_BENCH_SECONDS", 10));
    for (auto _ : state) {
        std::atomic<bool> stop{false};
        std::atomic<long> logons{0}, lists{0}, failures{0};
        std::vector<std::thread> clients;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kClients; ++i)
            clients.emplace_back([&, i] {
                while (!stop) Round(i, logons, lists, failures);
            });
        std::this_thread::sleep_for(span);
        stop = true;
        for (auto& c : clients) c.join();
        const double seconds = Seconds(start);
        g_run.logonsPerSecond = static_cast<double>(logons.load()) / seconds;
        g_run.listsPerSecond = static_cast<double>(lists.load()) / seconds;
        g_run.failures = failures.load();
    }
    state.counters["logons_per_s"] = g_run.logonsPerSecond;
    state.counters["lists_per_s"] = g_run.listsPerSecond;
    state.counters["failures"] = static_cast<double>(g_run.failures);
}

// Mean milliseconds of kFetches list requests on one connection.
double MeanFetchMs(ax::testing::TrackerClient& client, bool* ok) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kFetches; ++i) {
        auto list = client.List(kDefects);
        *ok = *ok && list && list->GetStatus() == 0 && list->m_totalCount == g_run.defects;
    }
    return Seconds(start) * 1000.0 / kFetches;
}

void BM_ListFetchBesideRawTransfer(benchmark::State& state) {
    for (auto _ : state) {
        ax::testing::TrackerClient client(g_run.servers->ServerPort());
        client.Connect();
        auto logon =
            client.LogOn(g_run.servers->ProjectId(), g_run.servers->Login(), g_run.servers->Password());
        auto sample = client.List(kDefects);
        if (!logon || logon->GetStatus() != 0 || !sample || sample->GetStatus() != 0) {
            state.SkipWithError("the list could not be fetched");
            return;
        }
        bool ok = true;
        g_run.fetchMs = MeanFetchMs(client, &ok);
        client.LogOff();

        // The same response bytes through the protocol core alone: the
        // loopback server answers the list request with a copy of them.
        std::shared_ptr<CAXReqBuffer> bytes(sample->ToBuffer().release());
        g_run.responseBytes = bytes->GetLength();
        ax::testing::TestServerOptions options;
        options.encipher = false;
        options.answer = [bytes](CAXRequest& request) -> std::unique_ptr<CAXRequest> {
            if (request.GetType() != kAXTypeGetRecordList) return nullptr;
            CAXReqBuffer copy(*bytes);
            std::unique_ptr<CAXRequest> reply = ServerMessageFactory().CreateMessage(copy);
            if (auto* response = dynamic_cast<CAXRequestResponse*>(reply.get())) {
                response->CopyHeaderFrom(request);
                response->SetStatus(0);
            }
            return reply;
        };
        ax::testing::TestServer raw(options);
        if (!raw.Start()) {
            state.SkipWithError("the loopback server did not start");
            return;
        }
        ax::testing::TrackerClient rawClient(raw.Port());
        rawClient.Connect();
        rawClient.Connection().SetLoggedOn(true);
        g_run.transferMs = MeanFetchMs(rawClient, &ok);
        if (!ok) state.SkipWithError("a fetch failed");
    }
    state.counters["fetch_ms"] = g_run.fetchMs;
    state.counters["transfer_ms"] = g_run.transferMs;
    state.counters["response_bytes"] = g_run.responseBytes;
}

}  // namespace

BENCHMARK(BM_FiftyClientsLogOnListLogOff)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListFetchBesideRawTransfer)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    StartWinSock();
    ServerMessageFactory();
    if (!StartServers()) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("Project of %d defects made in %.1f s.\n", g_run.defects, g_run.fillSeconds);
    std::printf("%d clients: %.1f log-ons/s, %.1f defect-list fetches/s (%ld failed rounds)\n", kClients,
                g_run.logonsPerSecond, g_run.listsPerSecond, g_run.failures);
    if (g_run.transferMs > 0)
        std::printf("Defect list of %u bytes: fetch %.2f ms, protocol core transfer %.2f ms, ratio %.2f "
                    "(goal <= 2)\n",
                    g_run.responseBytes, g_run.fetchMs, g_run.transferMs, g_run.fetchMs / g_run.transferMs);
    benchmark::Shutdown();
    g_run.servers->Stop();
    g_run.servers.reset();
    fs::remove_all(g_run.folder);
    return 0;
}
