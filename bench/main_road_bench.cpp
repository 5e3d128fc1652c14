// The main road under load, on both real server programs on 127.0.0.1,
// hashing passwords as the product does:
// - a project of 10,000 defects made through the project database in
//   process and added to the server database, then served by ambrix-server
//   beside a real norvane-dirserver;
// - 50 concurrent clients, each a directory user of its own, that connect,
//   log on, fetch the defect list and log off, in a loop: log-ons per second
//   and list fetches per second, and each server's CPU per log-on;
// - the time of one defect-list fetch by a logged-on client beside the
//   protocol core's transfer of the same response bytes (the loopback test
//   server answers the same request with a copy of that response): the
//   ratio fetch / transfer (goal: at most 2);
// - the daily work of a team: 50 concurrent clients that each log on, fetch
//   the defect list, open one defect under its lock, save it changed, save
//   one new defect (with the type and the finder a new defect needs) and
//   log off, in a loop: loops per second, each operation's p50 and p95, the
//   failed operations (goal: 0), each server's CPU per loop (one log-on
//   each) and the product server's peak resident memory;
// - a burst of log-ons: AX_BENCH_BURST clients (300), each a directory user
//   of its own, connect and log on at once: the log-ons' p50, p95 and
//   slowest, and both servers' threads and file descriptors before, at the
//   peak and after the clients logged off;
// - memory over load rounds: the edit loop AX_BENCH_ROUNDS times (5) without
//   a restart, each server's memory (PSS) after each round and at rest, 35
//   seconds later (the product server's maintenance hands free memory back
//   every 30 seconds).
// A failed round is a failed step: the program says which operation failed
// and how, and exits with status 1. Only what was measured is printed: a
// benchmark that did not run (--benchmark_filter) prints nothing, and CPU
// per round is given only for runs without failed rounds.
//
// AX_BENCH_DIR chooses the folder (default: the temp folder), AX_BENCH_DEFECTS
// the number of defects (10000), AX_BENCH_CLIENTS the clients (50),
// AX_BENCH_SECONDS the length of each client loop (10); AX_BENCH_SMOKE
// (bench_run.h).
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <latch>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_run.h"
#include "bench/process_figures.h"
#include "testing/child_processes.h"
#include "foundation/protocol/ax_message_factory.h"
#include "messages/ax_record_list_messages.h"
#include "model/defect.h"
#include "model/record_list.h"
#include "model/reported_by.h"
#include "server/session/server_message_factory.h"
#include "testing/loopback_server.h"
#include "testing/two_servers.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFetches = 20;
constexpr int32_t kDefects = AXFourCC("dfct");

int Clients() {
    static const int clients = ax::bench::Setting("AX_BENCH_CLIENTS", 50, 8);
    return clients;
}

int BurstClients() {
    static const int clients = ax::bench::Setting("AX_BENCH_BURST", 300, 16);
    return clients;
}

int Rounds() {
    static const int rounds = ax::bench::Setting("AX_BENCH_ROUNDS", 5, 2);
    return rounds;
}

// Directory users (and project users) made: enough for every benchmark's clients.
int Users() {
    return std::max(Clients(), BurstClients());
}

std::chrono::seconds LoopSpan() {
    return std::chrono::seconds(ax::bench::Setting("AX_BENCH_SECONDS", 10, 1));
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
    // Which of the benchmarks ran (the command line may choose some).
    bool logOnLoopRan = false, fetchRan = false;
    double logonsPerSecond = 0, listsPerSecond = 0;
    long logons = 0, failures = 0;
    // CPU seconds of each server over the log-on loop.
    double serverCpu = 0, directoryCpu = 0;
    double fetchMs = 0, transferMs = 0;
    uint32_t responseBytes = 0;
};
Run g_run;

// The edit loop's operations, in loop order.
enum EditOperation { kOpLogOn, kOpList, kOpOpen, kOpSaveChanged, kOpSaveNew, kOpLogOff, kOpCount };
const char* const kOpNames[kOpCount] = {"log on", "defect list", "open with lock", "save changed", "save new",
                                        "log off"};

struct EditRun {
    bool ran = false;
    double loopsPerSecond = 0;
    long loops = 0;
    long errors = 0;
    std::array<std::vector<double>, kOpCount> millis;
    // 0 when it could not be read (the server had ended).
    long peakRssKb = 0;
    double serverCpu = 0, directoryCpu = 0;
    std::string loadBefore, loadAfter;
};
EditRun g_edit;

// Both servers' threads and file descriptors at one moment.
struct ServerCounts {
    int serverThreads = 0, serverDescriptors = 0, directoryThreads = 0, directoryDescriptors = 0;
};

struct BurstRun {
    bool ran = false;
    std::vector<double> logOnMillis;
    long failures = 0;
    ServerCounts before, peak, after;
    std::string load;
};
BurstRun g_burst;

// Each server's memory after each round of the edit loop, and at rest.
struct MemoryRun {
    bool ran = false;
    double serverStart = 0, directoryStart = 0;
    std::vector<double> serverAfter, directoryAfter;
    double serverRest = 0, directoryRest = 0;
    long failedRounds = 0;
    std::string load;
};
MemoryRun g_memory;

bool StartServers() {
    const char* base = std::getenv("AX_BENCH_DIR");
    g_run.folder = (fs::path(base && *base ? base : fs::temp_directory_path().string()) /
                    ("ax_bench_main_road_" + std::to_string(::getpid())))
                       .string();
    fs::remove_all(g_run.folder);
    fs::create_directories(g_run.folder);
    g_run.defects = ax::bench::Setting("AX_BENCH_DEFECTS", 10000, 200);
    g_run.servers = std::make_unique<ax::testing::TwoServers>(
        g_run.folder, ax::testing::ServerPrograms{AX_SERVER_BINARY, AX_DIRSERVER_BINARY, AX_DIRECTORY_DTD});
    ax::testing::TwoServersSetup setup;
    setup.productPasswordHashing = !ax::bench::Smoke();
    for (int i = 0; i < Users(); ++i) setup.otherUsers.push_back(ClientLogin(i));
    setup.fillProject = [](const std::string& folder) {
        std::string why;
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::string> logins;
        for (int i = 0; i < Users(); ++i) logins.push_back(ClientLogin(i));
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

// The first failure of each kind, told once on stderr as a failed step.
void FailedOnce(const std::string& what) {
    static std::mutex mutex;
    static std::set<std::string> told;
    std::lock_guard<std::mutex> hold(mutex);
    if (told.insert(what).second) ax::bench::Failed(what);
}

// What a refused or missing answer says.
std::string Outcome(ax::testing::TrackerClient& client, const CAXRequestResponse* answer) {
    if (answer == nullptr) return "no answer (" + client.StatusText() + ")";
    return "status " + std::to_string(answer->GetStatus()) + " " + answer->GetText().GetCString();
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
        FailedOnce("log-on loop: log on: " + Outcome(c, logon.get()));
        failures.fetch_add(1);
        return;
    }
    logons.fetch_add(1);
    auto list = c.List(kDefects);
    if (list && list->GetStatus() == 0 && list->m_totalCount == g_run.defects) {
        lists.fetch_add(1);
    } else {
        FailedOnce("log-on loop: defect list: " + Outcome(c, list.get()));
        failures.fetch_add(1);
    }
    auto off = c.LogOff();
    if (!off || off->GetStatus() != 0) {
        FailedOnce("log-on loop: log off: " + Outcome(c, off.get()));
        failures.fetch_add(1);
    }
}

// The defect ids of the project, in list order (client i edits those at
// positions i, i + clients, ...: no two clients ask for the same lock).
std::vector<int32_t> g_defectIds;

double Millis(std::chrono::steady_clock::time_point start) {
    return Seconds(start) * 1000.0;
}

// One client's loop round of the edit benchmark; false when an operation
// failed (the first failure of each operation is told as a failed step).
bool EditRound(int client, long round, std::array<std::vector<double>, kOpCount>& millis) {
    ax::testing::TrackerClient c(g_run.servers->ServerPort());
    const auto refused = [&](EditOperation op, const CAXRequestResponse* answer) {
        FailedOnce(std::string("edit loop: ") + kOpNames[op] + ": " + Outcome(c, answer));
        return false;
    };
    auto start = std::chrono::steady_clock::now();
    auto greeting = c.Connect();
    auto logon = greeting ? c.LogOn(g_run.servers->ProjectId(), ClientLogin(client),
                                    g_run.servers->PasswordOf(ClientLogin(client)))
                          : nullptr;
    if (!logon || logon->GetStatus() != 0) return refused(kOpLogOn, logon.get());
    millis[kOpLogOn].push_back(Millis(start));

    start = std::chrono::steady_clock::now();
    auto list = c.List(kDefects);
    if (!list || list->GetStatus() != 0) return refused(kOpList, list.get());
    millis[kOpList].push_back(Millis(start));

    const size_t clients = static_cast<size_t>(Clients());
    const size_t count = g_defectIds.size() / clients;
    const int32_t id =
        g_defectIds[static_cast<size_t>(client) + clients * (static_cast<size_t>(round) % count)];
    start = std::chrono::steady_clock::now();
    CAXRequestGetItemToTrack open;
    open.m_kind = kDefects;
    open.m_recordId = id;
    open.m_forEditing = 1;
    auto opened = c.Ask(open);
    auto* item = dynamic_cast<CAXRequestGetItemToTrackResp*>(opened.get());
    if (item == nullptr || item->GetStatus() != 0 || item->m_record.object == nullptr || item->m_lock.object != nullptr)
        return refused(kOpOpen, opened.get());
    millis[kOpOpen].push_back(Millis(start));

    std::unique_ptr<CDefect> defect(static_cast<CDefect*>(item->m_record.TakeOver()));
    defect->SetSummary(CAXString(("Edited by " + ClientLogin(client) + " in round " + std::to_string(round)).c_str()));
    start = std::chrono::steady_clock::now();
    CAXRequestSaveItemToTrack save;
    save.m_kind = kDefects;
    save.m_record.Point(defect.get());
    auto saved = c.Ask(save);
    if (!saved || saved->GetStatus() != 0) return refused(kOpSaveChanged, saved.get());
    millis[kOpSaveChanged].push_back(Millis(start));

    // What a new defect of the project needs: a type (the project's own, as
    // the defect just edited has it) and who found it.
    CDefect fresh;
    fresh.SetSummary(CAXString(("New from " + ClientLogin(client)).c_str()));
    fresh.m_enteredBy = logon->m_value;
    fresh.m_type = defect->m_type;
    auto* found = new CReportedByRecord();
    found->m_foundBy = logon->m_value;
    fresh.AddReportedBy(found, true);
    start = std::chrono::steady_clock::now();
    CAXRequestSaveItemToTrack add;
    add.m_kind = kDefects;
    add.m_record.Point(&fresh);
    auto added = c.Ask(add);
    if (!added || added->GetStatus() != 0) return refused(kOpSaveNew, added.get());
    millis[kOpSaveNew].push_back(Millis(start));

    start = std::chrono::steady_clock::now();
    auto off = c.LogOff();
    if (!off || off->GetStatus() != 0) return refused(kOpLogOff, off.get());
    millis[kOpLogOff].push_back(Millis(start));
    return true;
}

// The CPU seconds both servers spend while work runs.
template <class Work>
void MeasureServersCpu(Work&& work, double* serverCpu, double* directoryCpu) {
    const pid_t server = g_run.servers->ServerPid(), directory = g_run.servers->DirectoryPid();
    const double serverBefore = ax::bench::CpuSeconds(server),
                 directoryBefore = ax::bench::CpuSeconds(directory);
    work();
    *serverCpu = ax::bench::CpuSeconds(server) - serverBefore;
    *directoryCpu = ax::bench::CpuSeconds(directory) - directoryBefore;
}

// Fetches the project's defect ids (once); false when there are too few.
bool LoadDefectIds() {
    if (g_defectIds.empty()) {
        ax::testing::TrackerClient c(g_run.servers->ServerPort());
        c.Connect();
        c.LogOn(g_run.servers->ProjectId(), g_run.servers->Login(), g_run.servers->Password());
        auto list = c.List(kDefects);
        for (int32_t row = 1; list && list->m_recordList.object && row <= list->m_recordList.object->GetRowCount();
             ++row)
            g_defectIds.push_back(list->m_recordList.object->GetRowRecordId(row));
        c.LogOff();
    }
    return g_defectIds.size() >= static_cast<size_t>(Clients());
}

// One run of the edit loop by every client for the loop span: its loops,
// failed rounds and operation times go into run.
void RunEditLoop(EditRun& run) {
    std::atomic<bool> stop{false};
    std::atomic<long> loops{0}, errors{0};
    std::mutex merge;
    std::vector<std::thread> clients;
    run.loadBefore = ax::bench::LoadAverage();
    const auto start = std::chrono::steady_clock::now();
    MeasureServersCpu(
        [&] {
            for (int i = 0; i < Clients(); ++i)
                clients.emplace_back([&, i] {
                    std::array<std::vector<double>, kOpCount> own;
                    for (long round = 0; !stop; ++round) {
                        if (EditRound(i, round, own))
                            loops.fetch_add(1);
                        else
                            errors.fetch_add(1);
                    }
                    std::lock_guard<std::mutex> hold(merge);
                    for (int op = 0; op < kOpCount; ++op)
                        run.millis[op].insert(run.millis[op].end(), own[op].begin(), own[op].end());
                });
            std::this_thread::sleep_for(LoopSpan());
            stop = true;
            for (auto& c : clients) c.join();
        },
        &run.serverCpu, &run.directoryCpu);
    const double seconds = Seconds(start);
    run.loadAfter = ax::bench::LoadAverage();
    run.loops = loops.load();
    run.errors = errors.load();
    run.loopsPerSecond = static_cast<double>(run.loops) / seconds;
    run.peakRssKb = static_cast<long>(ax::bench::PeakRssMiB(g_run.servers->ServerPid()) * 1024.0);
}

void BM_ClientsEditLoop(benchmark::State& state) {
    for (auto _ : state) {
        if (!LoadDefectIds()) {
            state.SkipWithError("the project has too few defects");
            return;
        }
        g_edit.ran = true;
        RunEditLoop(g_edit);
    }
    if (g_edit.loops == 0) state.SkipWithError("no edit round went through");
    state.counters["loops_per_s"] = g_edit.loopsPerSecond;
    state.counters["errors"] = static_cast<double>(g_edit.errors);
    state.counters["server_peak_rss_mb"] = static_cast<double>(g_edit.peakRssKb) / 1024.0;
}

ServerCounts CountsNow() {
    const pid_t server = g_run.servers->ServerPid(), directory = g_run.servers->DirectoryPid();
    return {ax::testing::ThreadsOf(server), ax::testing::DescriptorsOf(server), ax::testing::ThreadsOf(directory),
            ax::testing::DescriptorsOf(directory)};
}

void BM_LogOnBurst(benchmark::State& state) {
    for (auto _ : state) {
        g_burst.ran = true;
        g_burst.before = CountsNow();
        g_burst.peak = g_burst.before;
        g_burst.load = ax::bench::LoadAverage();
        // The peak: both servers sampled while the burst runs.
        std::atomic<bool> sampling{true};
        std::thread sampler([&] {
            while (sampling) {
                const ServerCounts now = CountsNow();
                g_burst.peak.serverThreads = std::max(g_burst.peak.serverThreads, now.serverThreads);
                g_burst.peak.serverDescriptors = std::max(g_burst.peak.serverDescriptors, now.serverDescriptors);
                g_burst.peak.directoryThreads = std::max(g_burst.peak.directoryThreads, now.directoryThreads);
                g_burst.peak.directoryDescriptors =
                    std::max(g_burst.peak.directoryDescriptors, now.directoryDescriptors);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        const int n = BurstClients();
        std::vector<double> millis(static_cast<size_t>(n), -1.0);
        std::atomic<long> failures{0};
        std::latch ready(n), loggedOn(n);
        std::vector<std::thread> clients;
        for (int i = 0; i < n; ++i)
            clients.emplace_back([&, i] {
                ax::testing::TrackerClient c(g_run.servers->ServerPort());
                ready.arrive_and_wait();
                const auto start = std::chrono::steady_clock::now();
                auto greeting = c.Connect();
                auto logon = greeting ? c.LogOn(g_run.servers->ProjectId(), ClientLogin(i),
                                                g_run.servers->PasswordOf(ClientLogin(i)))
                                      : nullptr;
                if (logon && logon->GetStatus() == 0) {
                    millis[static_cast<size_t>(i)] = Millis(start);
                } else {
                    FailedOnce("log-on burst: log on: " + Outcome(c, logon.get()));
                    failures.fetch_add(1);
                }
                // Logged on together, then off.
                loggedOn.arrive_and_wait();
                if (logon && logon->GetStatus() == 0) c.LogOff();
            });
        for (auto& c : clients) c.join();
        sampling = false;
        sampler.join();
        g_burst.failures = failures.load();
        for (double ms : millis)
            if (ms >= 0) g_burst.logOnMillis.push_back(ms);
        // After: once the clients' connections have ended on both servers
        // (the pooled directory connections stay for the next exchanges).
        ServerCounts after = CountsNow();
        for (int k = 0; k < 100 && after.serverThreads > g_burst.before.serverThreads; ++k) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            after = CountsNow();
        }
        g_burst.after = after;
    }
    if (g_burst.logOnMillis.empty()) state.SkipWithError("no log-on of the burst went through");
    state.counters["failures"] = static_cast<double>(g_burst.failures);
}

void BM_MemoryOverEditRounds(benchmark::State& state) {
    for (auto _ : state) {
        if (!LoadDefectIds()) {
            state.SkipWithError("the project has too few defects");
            return;
        }
        g_memory.ran = true;
        g_memory.load = ax::bench::LoadAverage();
        const pid_t server = g_run.servers->ServerPid(), directory = g_run.servers->DirectoryPid();
        g_memory.serverStart = ax::bench::PssMiB(server);
        g_memory.directoryStart = ax::bench::PssMiB(directory);
        for (int round = 0; round < Rounds(); ++round) {
            EditRun run;
            RunEditLoop(run);
            g_memory.failedRounds += run.errors;
            g_memory.serverAfter.push_back(ax::bench::PssMiB(server));
            g_memory.directoryAfter.push_back(ax::bench::PssMiB(directory));
        }
        std::this_thread::sleep_for(std::chrono::seconds(ax::bench::Smoke() ? 1 : 35));
        g_memory.serverRest = ax::bench::PssMiB(server);
        g_memory.directoryRest = ax::bench::PssMiB(directory);
    }
}

// The p-th percentile (0..100) of the sorted values; 0 for none.
double Percentile(std::vector<double>& values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t index = static_cast<size_t>(p / 100.0 * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

void BM_ClientsLogOnListLogOff(benchmark::State& state) {
    for (auto _ : state) {
        g_run.logOnLoopRan = true;
        std::atomic<bool> stop{false};
        std::atomic<long> logons{0}, lists{0}, failures{0};
        std::vector<std::thread> clients;
        const auto start = std::chrono::steady_clock::now();
        MeasureServersCpu(
            [&] {
                for (int i = 0; i < Clients(); ++i)
                    clients.emplace_back([&, i] {
                        while (!stop) Round(i, logons, lists, failures);
                    });
                std::this_thread::sleep_for(LoopSpan());
                stop = true;
                for (auto& c : clients) c.join();
            },
            &g_run.serverCpu, &g_run.directoryCpu);
        const double seconds = Seconds(start);
        g_run.logons = logons.load();
        g_run.logonsPerSecond = static_cast<double>(logons.load()) / seconds;
        g_run.listsPerSecond = static_cast<double>(lists.load()) / seconds;
        g_run.failures = failures.load();
    }
    if (g_run.logons == 0) state.SkipWithError("no log-on went through");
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
        g_run.fetchRan = true;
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

BENCHMARK(BM_ClientsLogOnListLogOff)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListFetchBesideRawTransfer)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClientsEditLoop)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LogOnBurst)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryOverEditRounds)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// Each server's CPU per round, in milliseconds: only over a run whose every
// round went through (the CPU of a failed round is no round's); otherwise
// the CPU the run took in all.
void PrintCpuPerRound(const char* round, long rounds, long failed, double serverCpu, double directoryCpu) {
    if (rounds > 0 && failed == 0) {
        std::printf("  CPU per %s: ambrix-server %.2f ms, norvane-dirserver %.2f ms\n", round,
                    serverCpu * 1000.0 / static_cast<double>(rounds),
                    directoryCpu * 1000.0 / static_cast<double>(rounds));
    } else if (rounds + failed > 0) {
        std::printf("  CPU of the whole run (%ld of its rounds failed): ambrix-server %.2f s, norvane-dirserver "
                    "%.2f s\n",
                    failed, serverCpu, directoryCpu);
    }
}

void PrintCounts(const char* when, const ServerCounts& c) {
    std::printf("  %-8s ambrix-server %4d threads %5d descriptors, norvane-dirserver %4d threads %5d descriptors\n",
                when, c.serverThreads, c.serverDescriptors, c.directoryThreads, c.directoryDescriptors);
}

}  // namespace

int main(int argc, char** argv) {
    StartWinSock();
    ServerMessageFactory();
    if (!StartServers()) return 1;
    ax::bench::Initialize(&argc, argv);
    ax::bench::RunBenchmarks();
    std::printf("Project of %d defects made in %.1f s; passwords hashed %s.\n", g_run.defects,
                g_run.fillSeconds,
                ax::bench::Smoke() ? "at the tests' cheap work factor" : "as the product hashes them");
    if (g_run.logOnLoopRan) {
        std::printf("%d clients: %.1f log-ons/s, %.1f defect-list fetches/s (%ld failed rounds)\n", Clients(),
                    g_run.logonsPerSecond, g_run.listsPerSecond, g_run.failures);
        PrintCpuPerRound("log-on (one round)", g_run.logons, g_run.failures, g_run.serverCpu, g_run.directoryCpu);
    }
    if (g_run.fetchRan && g_run.transferMs > 0)
        std::printf("Defect list of %u bytes: fetch %.2f ms, protocol core transfer %.2f ms, ratio %.2f "
                    "(goal <= 2)\n",
                    g_run.responseBytes, g_run.fetchMs, g_run.transferMs, g_run.fetchMs / g_run.transferMs);
    if (g_edit.ran && g_edit.loops + g_edit.errors > 0) {
        std::printf("%d clients editing: %.1f loops/s (%ld loops, %ld failed)", Clients(), g_edit.loopsPerSecond,
                    g_edit.loops, g_edit.errors);
        if (g_edit.peakRssKb > 0)
            std::printf(", server peak RSS %.1f MiB", static_cast<double>(g_edit.peakRssKb) / 1024.0);
        std::printf(" (load average %s, after %s)\n", g_edit.loadBefore.c_str(), g_edit.loadAfter.c_str());
        PrintCpuPerRound("loop (one log-on each)", g_edit.loops, g_edit.errors, g_edit.serverCpu,
                         g_edit.directoryCpu);
        for (int op = 0; op < kOpCount; ++op)
            if (!g_edit.millis[op].empty())
                std::printf("  %-15s p50 %8.2f ms  p95 %8.2f ms  (%zu)\n", kOpNames[op],
                            Percentile(g_edit.millis[op], 50), Percentile(g_edit.millis[op], 95),
                            g_edit.millis[op].size());
    }
    if (g_burst.ran && !g_burst.logOnMillis.empty()) {
        std::printf("%d log-ons at once: p50 %.0f ms, p95 %.0f ms, slowest %.0f ms (%zu logged on, %ld failed; load "
                    "average %s)\n",
                    BurstClients(), Percentile(g_burst.logOnMillis, 50), Percentile(g_burst.logOnMillis, 95),
                    Percentile(g_burst.logOnMillis, 100), g_burst.logOnMillis.size(), g_burst.failures,
                    g_burst.load.c_str());
        PrintCounts("before", g_burst.before);
        PrintCounts("at peak", g_burst.peak);
        PrintCounts("after", g_burst.after);
    }
    if (g_memory.ran && !g_memory.serverAfter.empty()) {
        std::printf("Memory (PSS) over %zu rounds of the edit loop (%ld failed rounds; load average %s):\n",
                    g_memory.serverAfter.size(), g_memory.failedRounds, g_memory.load.c_str());
        std::printf("  at the start  ambrix-server %7.1f MiB, norvane-dirserver %7.1f MiB\n", g_memory.serverStart,
                    g_memory.directoryStart);
        for (size_t k = 0; k < g_memory.serverAfter.size(); ++k)
            std::printf("  after round %zu ambrix-server %7.1f MiB, norvane-dirserver %7.1f MiB\n", k + 1,
                        g_memory.serverAfter[k], g_memory.directoryAfter[k]);
        std::printf("  at rest       ambrix-server %7.1f MiB, norvane-dirserver %7.1f MiB\n", g_memory.serverRest,
                    g_memory.directoryRest);
    }
    benchmark::Shutdown();
    g_run.servers->Stop();
    g_run.servers.reset();
    fs::remove_all(g_run.folder);
    return ax::bench::ExitStatus();
}
