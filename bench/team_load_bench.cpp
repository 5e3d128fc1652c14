// A team's load on both real server programs on 127.0.0.1: ambrix-server with
// its cipher option on (every connection agrees a session cipher) beside a
// real norvane-dirserver, one project of 10,000 defects, and 50 clients, each
// logged on as a directory user of its own, in a closed loop:
//   desktop  connect, log on, fetch the whole defect list, log off
//   web      connect as the web client, log on, fetch the first page of the
//            defect list (100 rows), log off
// Each loop runs for a fixed time. Printed per loop: loops per second, the
// 50th/95th/99th percentile of each operation and of the whole round, the
// failed rounds, the CPU time of each server (seconds, cores busy, and
// milliseconds per round); at the end, the peak resident memory of both
// servers summed. The load average of the machine is printed beside each
// loop, since the clients share the machine with the servers.
//
// AX_BENCH_DIR chooses the folder (default: the temp folder), AX_BENCH_DEFECTS
// the number of defects (10000), AX_BENCH_CLIENTS the clients (50),
// AX_BENCH_SECONDS the length of each loop (10).
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/process_figures.h"
#include "foundation/protocol/ax_message_factory.h"
#include "messages/ax_record_list_messages.h"
#include "model/record_list.h"
#include "server/session/server_message_factory.h"
#include "testing/two_servers.h"

namespace fs = std::filesystem;
using ax::bench::CpuSeconds;
using ax::bench::LoadAverage;
using ax::bench::PeakRssMiB;

namespace {

constexpr int32_t kDefects = AXFourCC("dfct");
constexpr uint16_t kWebClient = 3;
constexpr int kPageRows = 100;

int EnvNumber(const char* name, int fallback) {
    const char* text = std::getenv(name);
    const int n = text != nullptr ? std::atoi(text) : 0;
    return n > 0 ? n : fallback;
}

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

std::string Login(int i) {
    return "team" + std::to_string(i);
}

enum Operation { kConnect, kLogOn, kList, kLogOff, kRound, kOperations };
const char* const kOperationNames[kOperations] = {"connect", "log on", "list", "log off", "round"};

struct Latencies {
    std::vector<double> ms[kOperations];
    long failures = 0;

    void Add(const Latencies& other) {
        for (int op = 0; op < kOperations; ++op)
            ms[op].insert(ms[op].end(), other.ms[op].begin(), other.ms[op].end());
        failures += other.failures;
    }
};

double Percentile(std::vector<double>& v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t at = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())));
    return v[at];
}

class TeamLoad {
public:
    bool Start() {
        const char* base = std::getenv("AX_BENCH_DIR");
        folder_ = (fs::path(base && *base ? base : fs::temp_directory_path().string()) /
                   ("ax_bench_team_load_" + std::to_string(::getpid())))
                      .string();
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        defects_ = EnvNumber("AX_BENCH_DEFECTS", 10000);
        clients_ = EnvNumber("AX_BENCH_CLIENTS", 50);
        servers_ = std::make_unique<ax::testing::TwoServers>(
            folder_, ax::testing::ServerPrograms{AX_SERVER_BINARY, AX_DIRSERVER_BINARY, AX_DIRECTORY_DTD});
        ax::testing::TwoServersSetup setup;
        setup.encryption = true;
        std::vector<std::string> logins;
        for (int i = 0; i < clients_; ++i) logins.push_back(Login(i));
        setup.otherUsers = logins;
        setup.fillProject = [&](const std::string& project) {
            std::string why;
            const auto start = Clock::now();
            const bool ok = ax::testing::AddDefects(project, defects_, &why) &&
                            ax::testing::AddProjectUsers(project, logins, kPageRows, &why);
            fillSeconds_ = Ms(start, Clock::now()) / 1000.0;
            if (!ok) std::fprintf(stderr, "bench_team_load: %s\n", why.c_str());
            return ok;
        };
        std::string why;
        if (!servers_->Start(setup, &why)) {
            std::fprintf(stderr, "bench_team_load: %s\n", why.c_str());
            return false;
        }
        ax::testing::TrackerClient probe(servers_->ServerPort());
        if (!probe.Connect() || !probe.IsEnciphering()) {
            std::fprintf(stderr, "bench_team_load: the connection agreed no session cipher\n");
            return false;
        }
        std::printf("%d clients (%d directory users), cipher on, %d defects (made in %.1f s)\n", clients_,
                    clients_, defects_, fillSeconds_);
        return true;
    }

    // Runs one loop for the configured time and prints its figures.
    void Loop(const char* name, uint16_t kind, bool wholeList) {
        const auto span = std::chrono::seconds(EnvNumber("AX_BENCH_SECONDS", 10));
        const std::string loadBefore = LoadAverage();
        const pid_t server = servers_->ServerPid(), directory = servers_->DirectoryPid();
        const double serverCpu = CpuSeconds(server), directoryCpu = CpuSeconds(directory);
        std::atomic<bool> stop{false};
        std::vector<Latencies> perClient(static_cast<size_t>(clients_));
        std::vector<std::thread> threads;
        const auto start = Clock::now();
        for (int i = 0; i < clients_; ++i)
            threads.emplace_back([&, i] {
                while (!stop) Round(i, kind, wholeList, perClient[static_cast<size_t>(i)]);
            });
        std::this_thread::sleep_for(span);
        stop = true;
        for (auto& t : threads) t.join();
        const double seconds = Ms(start, Clock::now()) / 1000.0;
        const double serverUsed = CpuSeconds(server) - serverCpu;
        const double directoryUsed = CpuSeconds(directory) - directoryCpu;

        Latencies all;
        for (const Latencies& l : perClient) all.Add(l);
        const size_t rounds = all.ms[kRound].size();
        const double perRound = rounds > 0 ? 1000.0 / static_cast<double>(rounds) : 0;
        std::printf("\n%s loop: %zu rounds in %.1f s, %.1f loops/s, %ld failed (load average %s, after %s)\n",
                    name, rounds, seconds, static_cast<double>(rounds) / seconds, all.failures,
                    loadBefore.c_str(), LoadAverage().c_str());
        std::printf("  %-10s %9s %9s %9s\n", "ms", "p50", "p95", "p99");
        for (int op = 0; op < kOperations; ++op) {
            std::vector<double>& v = all.ms[op];
            std::printf("  %-10s %9.2f %9.2f %9.2f\n", kOperationNames[op], Percentile(v, 0.50),
                        Percentile(v, 0.95), Percentile(v, 0.99));
        }
        std::printf("  CPU: ambrix-server %.2f s (%.2f cores, %.2f ms per round), norvane-dirserver %.2f s "
                    "(%.2f cores, %.2f ms per round)\n",
                    serverUsed, serverUsed / seconds, serverUsed * perRound, directoryUsed,
                    directoryUsed / seconds, directoryUsed * perRound);
    }

    void Finish() {
        const double server = PeakRssMiB(servers_->ServerPid());
        const double directory = PeakRssMiB(servers_->DirectoryPid());
        std::printf("\nPeak RSS of both servers: %.1f MiB (ambrix-server %.1f, norvane-dirserver %.1f)\n",
                    server + directory, server, directory);
        servers_->Stop();
        servers_.reset();
        fs::remove_all(folder_);
    }

private:
    // One round of one client; a failed step ends the round, counted as failed.
    void Round(int client, uint16_t kind, bool wholeList, Latencies& out) {
        ax::testing::TrackerClient c(servers_->ServerPort());
        const auto t0 = Clock::now();
        auto greeting = c.Connect(kind);
        const auto t1 = Clock::now();
        if (!greeting || greeting->GetStatus() != 0 || !c.IsEnciphering()) {
            ++out.failures;
            return;
        }
        auto logon = c.LogOn(servers_->ProjectId(), Login(client), servers_->PasswordOf(Login(client)));
        const auto t2 = Clock::now();
        if (!logon || logon->GetStatus() != 0) {
            ++out.failures;
            return;
        }
        auto list = c.List(kDefects);
        const auto t3 = Clock::now();
        const int32_t rows = wholeList ? defects_ : std::min(kPageRows, defects_);
        if (!list || list->GetStatus() != 0 || list->m_totalCount != defects_ || list->m_rowCount != rows) {
            ++out.failures;
            return;
        }
        auto logoff = c.LogOff();
        const auto t4 = Clock::now();
        if (!logoff || logoff->GetStatus() != 0) {
            ++out.failures;
            return;
        }
        out.ms[kConnect].push_back(Ms(t0, t1));
        out.ms[kLogOn].push_back(Ms(t1, t2));
        out.ms[kList].push_back(Ms(t2, t3));
        out.ms[kLogOff].push_back(Ms(t3, t4));
        out.ms[kRound].push_back(Ms(t0, t4));
    }

    std::unique_ptr<ax::testing::TwoServers> servers_;
    std::string folder_;
    int defects_ = 0;
    int clients_ = 0;
    double fillSeconds_ = 0;
};

}  // namespace

int main() {
    StartWinSock();
    ServerMessageFactory();
    TeamLoad load;
    if (!load.Start()) return 1;
    load.Loop("desktop", ax::testing::TrackerClient::kDesktop, true);
    load.Loop("web", kWebClient, false);
    load.Finish();
    return 0;
}
