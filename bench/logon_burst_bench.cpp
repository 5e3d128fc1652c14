// A burst of log-ons against both real server programs on 127.0.0.1 (cipher
// on, passwords hashed as the product does), on servers just started and on
// servers that have first served a long warm run, in the same run, one after
// the other: AX_BENCH_BURST clients (300), each a directory user of its own,
// connect and log on at once, wait until all are logged on, then log off at
// once. Printed for each: the log-ons' and log-offs' p50, p95 and slowest,
// the failures, and the directory server's and the product server's threads
// sampled every 250 ms from the burst's start (a pool that has shrunk and
// grows again one connection at a time shows here).
//
// The warm run: AX_BENCH_ROUNDS rounds (3) of AX_BENCH_CLIENTS clients (50)
// in the desktop loop (connect, log on, whole defect list, log off) for
// AX_BENCH_SECONDS each (10), then AX_BENCH_REST seconds (0) without
// clients, so that what the servers let go after being idle a while is gone
// too. Each round prints its loops per second, failures and both servers'
// threads after it. AX_BENCH_FRESH=0 leaves the servers just started out (a
// smoke run does unless AX_BENCH_FRESH=1).
// AX_BENCH_DEFECTS: the project's defects (10000). "Servers up": the seconds
// since both servers were filled and started.
// AX_BENCH_DIR, AX_BENCH_SMOKE (bench_run.h), AX_BENCH_SERVER_CPUS as
// bench_team_load. A failed step makes the exit status 1.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <latch>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_run.h"
#include "bench/defect_edit.h"
#include "bench/filled_servers.h"
#include "bench/process_figures.h"
#include "foundation/protocol/ax_message_factory.h"
#include "messages/ax_record_list_messages.h"
#include "server/session/server_message_factory.h"
#include "testing/child_processes.h"
#include "testing/two_servers.h"

namespace fs = std::filesystem;
using ax::bench::Ms;
using ax::bench::Percentile;
using ax::bench::SteadyClock;

namespace {

constexpr int32_t kDefects = AXFourCC("dfct");

std::string Login(int i) {
    return "burst" + std::to_string(i);
}

// Both servers' threads at a moment of the burst.
struct ThreadSample {
    double seconds = 0;
    int directory = 0, server = 0;
};

struct BurstFigures {
    std::vector<double> logOnMs, logOffMs;
    long failures = 0;
    std::vector<ThreadSample> samples;
    std::string load;
};

class Servers {
public:
    explicit Servers(std::string tag) : tag_(std::move(tag)) {}

    bool Start(int defects, int users) {
        ax::bench::FilledServers s;
        s.program = "bench_logon_burst";
        s.folderTag = "_" + tag_;
        s.programs = {AX_SERVER_BINARY, AX_DIRSERVER_BINARY, AX_DIRECTORY_DTD};
        s.defects = defects;
        for (int i = 0; i < users; ++i) s.logins.push_back(Login(i));
        s.listRows = 100;
        s.encryption = true;
        int cores = 0;
        defects_ = defects;
        const bool started = ax::bench::StartFilledServers(s, &servers_, &folder_, &cores);
        started_ = SteadyClock::now();
        return started;
    }

    // One round of the desktop loop; false when a loop failed.
    bool WarmRound(int round, int clients, std::chrono::seconds span) {
        std::atomic<bool> stop{false};
        std::atomic<long> loops{0}, failures{0};
        std::vector<std::thread> threads;
        const auto start = SteadyClock::now();
        for (int i = 0; i < clients; ++i)
            threads.emplace_back([&, i] {
                while (!stop) {
                    if (DesktopLoop(i))
                        loops.fetch_add(1);
                    else
                        failures.fetch_add(1);
                }
            });
        std::this_thread::sleep_for(span);
        stop = true;
        for (auto& t : threads) t.join();
        const double seconds = Ms(start, SteadyClock::now()) / 1000.0;
        std::printf("  warm round %d: %d clients, %.1f loops/s, %ld failed; threads after: directory %d, "
                    "server %d; servers up %.0f s\n",
                    round, clients, static_cast<double>(loops.load()) / seconds, failures.load(),
                    ax::testing::ThreadsOf(servers_->DirectoryPid()),
                    ax::testing::ThreadsOf(servers_->ServerPid()), Ms(started_, SteadyClock::now()) / 1000.0);
        std::fflush(stdout);
        if (failures > 0) ax::bench::Failed(tag_ + ": warm round " + std::to_string(round) + " had failures");
        return failures == 0;
    }

    BurstFigures Burst(int n) {
        BurstFigures out;
        out.load = ax::bench::LoadAverage();
        std::mutex sampleMutex;
        std::atomic<bool> sampling{true};
        const auto start = SteadyClock::now();
        std::thread sampler([&] {
            while (sampling) {
                ThreadSample s{Ms(start, SteadyClock::now()) / 1000.0,
                               ax::testing::ThreadsOf(servers_->DirectoryPid()),
                               ax::testing::ThreadsOf(servers_->ServerPid())};
                {
                    std::lock_guard<std::mutex> lock(sampleMutex);
                    out.samples.push_back(s);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
            }
        });
        std::vector<double> on(static_cast<size_t>(n), -1.0), off(static_cast<size_t>(n), -1.0);
        std::atomic<long> failures{0};
        std::latch ready(n), loggedOn(n);
        std::vector<std::thread> clients;
        for (int i = 0; i < n; ++i)
            clients.emplace_back([&, i] {
                ax::testing::TrackerClient c(servers_->ServerPort());
                ready.arrive_and_wait();
                const auto t0 = SteadyClock::now();
                auto greeting = c.Connect();
                auto logon = greeting && greeting->GetStatus() == 0
                                 ? c.LogOn(servers_->ProjectId(), Login(i), servers_->PasswordOf(Login(i)))
                                 : nullptr;
                const bool ok = logon && logon->GetStatus() == 0;
                if (ok)
                    on[static_cast<size_t>(i)] = Ms(t0, SteadyClock::now());
                else
                    failures.fetch_add(1);
                loggedOn.arrive_and_wait();
                if (!ok) return;
                const auto t1 = SteadyClock::now();
                auto logoff = c.LogOff();
                if (logoff && logoff->GetStatus() == 0)
                    off[static_cast<size_t>(i)] = Ms(t1, SteadyClock::now());
                else
                    failures.fetch_add(1);
            });
        for (auto& c : clients) c.join();
        // A second more, to see the threads after the log-offs.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        sampling = false;
        sampler.join();
        for (double ms : on)
            if (ms >= 0) out.logOnMs.push_back(ms);
        for (double ms : off)
            if (ms >= 0) out.logOffMs.push_back(ms);
        out.failures = failures.load();
        if (out.failures > 0)
            ax::bench::Failed(tag_ + ": " + std::to_string(out.failures) +
                              " log-ons or log-offs of the burst failed");
        return out;
    }

    double UpSeconds() const { return Ms(started_, SteadyClock::now()) / 1000.0; }

    void Finish() {
        servers_->Stop();
        servers_.reset();
        fs::remove_all(folder_);
    }

private:
    bool DesktopLoop(int client) {
        ax::testing::TrackerClient c(servers_->ServerPort());
        auto greeting = c.Connect();
        if (!greeting || greeting->GetStatus() != 0) return false;
        auto logon = c.LogOn(servers_->ProjectId(), Login(client), servers_->PasswordOf(Login(client)));
        if (!logon || logon->GetStatus() != 0) return false;
        auto list = c.List(kDefects);
        if (!list || list->GetStatus() != 0 || list->m_rowCount != defects_) return false;
        auto logoff = c.LogOff();
        return logoff && logoff->GetStatus() == 0;
    }

    std::string tag_;
    int defects_ = 0;
    std::string folder_;
    SteadyClock::time_point started_;
    std::unique_ptr<ax::testing::TwoServers> servers_;
};

void Print(const char* what, double upSeconds, BurstFigures f) {
    std::printf("\n%s (servers up %.0f s; load average before: %s)\n", what, upSeconds, f.load.c_str());
    std::printf("  log-on  p50 %8.1f ms  p95 %8.1f ms  slowest %8.1f ms  (%zu)\n",
                Percentile(f.logOnMs, 0.50), Percentile(f.logOnMs, 0.95), Percentile(f.logOnMs, 1.0),
                f.logOnMs.size());
    std::printf("  log-off p50 %8.1f ms  p95 %8.1f ms  slowest %8.1f ms  (%zu)\n",
                Percentile(f.logOffMs, 0.50), Percentile(f.logOffMs, 0.95), Percentile(f.logOffMs, 1.0),
                f.logOffMs.size());
    std::printf("  failures: %ld\n  threads (s: directory / server):", f.failures);
    for (size_t i = 0; i < f.samples.size(); ++i)
        std::printf("%s %.2f: %d / %d", i % 6 == 0 ? "\n   " : ";", f.samples[i].seconds,
                    f.samples[i].directory, f.samples[i].server);
    std::printf("\n");
    std::fflush(stdout);
}

}  // namespace

int main() {
    StartWinSock();
    ServerMessageFactory();
    const int defects = ax::bench::Setting("AX_BENCH_DEFECTS", 10000, 200);
    const int burst = ax::bench::Setting("AX_BENCH_BURST", 300, 20);
    const int clients = std::min(burst, ax::bench::Setting("AX_BENCH_CLIENTS", 50, 4));
    const int rounds = ax::bench::Setting("AX_BENCH_ROUNDS", 3, 1);
    const auto span = std::chrono::seconds(ax::bench::Setting("AX_BENCH_SECONDS", 10, 1));
    const char* restText = std::getenv("AX_BENCH_REST");
    const int rest = restText != nullptr ? std::max(0, std::atoi(restText)) : 0;
    std::printf("CPUs this program may use: %zu; cipher on; %d defects; burst of %d log-ons\n",
                ax::bench::AllowedCpus(::getpid()).size(), defects, burst);
    const std::vector<int> given = ax::bench::AllowedCpus(::getpid());
    // A smoke run leaves the servers just started out: the burst is the same code.
    const char* freshText = std::getenv("AX_BENCH_FRESH");
    const bool runFresh =
        freshText != nullptr && *freshText != '\0' ? std::atoi(freshText) != 0 : !ax::bench::Smoke();
    if (runFresh) {
        ax::bench::PinThreads(::getpid(), given);
        Servers fresh("fresh");
        if (!fresh.Start(defects, burst)) {
            ax::bench::Failed("the fresh servers did not start");
            return ax::bench::ExitStatus();
        }
        const double up = fresh.UpSeconds();
        Print("Burst on servers just started", up, fresh.Burst(burst));
        fresh.Finish();
    }
    {
        ax::bench::PinThreads(::getpid(), given);
        Servers warm("warm");
        if (!warm.Start(defects, burst)) {
            ax::bench::Failed("the warm run's servers did not start");
            return ax::bench::ExitStatus();
        }
        std::printf("\nWarm run: %d rounds of %d clients, %lld s each, then %d s at rest\n", rounds, clients,
                    static_cast<long long>(span.count()), rest);
        for (int r = 1; r <= rounds; ++r) warm.WarmRound(r, clients, span);
        std::this_thread::sleep_for(std::chrono::seconds(rest));
        const double up = warm.UpSeconds();
        Print("Burst after the warm run", up, warm.Burst(burst));
        warm.Finish();
    }
    return ax::bench::ExitStatus();
}
