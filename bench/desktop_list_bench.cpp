// The desktop client's whole defect list on a project of 10,000 and one of
// 100,000 defects, against both real server programs on 127.0.0.1 (cipher on,
// passwords hashed as the product does): 1 and then 50 clients, each a
// directory user of its own, in a closed loop of one of two kinds: a log-on
// loop (connect, log on, fetch the whole defect list, log off), and a refresh
// loop, as a desktop client refreshes its list window: each client connects
// and logs on once before the loop is timed, fetches the whole list again and
// again, and logs off after it (the clients' CPU includes that one log-on
// and log-off; the servers' is counted from the first refresh on). The same loops run against a previous build's
// two server programs in the same run, one build after the other on the same
// project size, and the two are printed side by side: the list's p50 and p95,
// the round's p50, loops per second, the product server's CPU per loop (and
// the directory server's, and the clients'), and the peak of both servers'
// summed proportional memory (PSS, sampled) and summed peak resident memory
// during the loop; the load average before and after each loop, since the
// clients share the machine with the servers (and so may other work). Run
// under taskset (taskset -c 2,3 bench_desktop_list), servers and clients
// share the CPUs it names, as on a small machine that runs both.
//
// AX_BENCH_PREVIOUS: the previous build's folder (its server/app/ambrix-server
// and directory/server/norvane-dirserver); without it only this build runs.
// AX_BENCH_SMOKE (bench_run.h); AX_BENCH_DIR chooses the folder (default: the
// temp folder), AX_BENCH_DEFECTS the project sizes ("10000,100000"),
// AX_BENCH_CLIENTS the client counts ("1,50"), AX_BENCH_SECONDS the length of
// each loop (10), AX_BENCH_PROCESSES=1 a process per client (threads of this
// program otherwise). AX_BENCH_LOOPS the loop kinds ("logon,refresh", either
// alone). AX_BENCH_SERVER_CPUS as bench_team_load. A failed round is a failed
// step (bench_run.h).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_run.h"
#include "bench/defect_edit.h"
#include "bench/filled_servers.h"
#include "bench/process_figures.h"
#include "foundation/protocol/ax_message_factory.h"
#include "messages/ax_record_list_messages.h"
#include "model/record_list.h"
#include "server/session/server_message_factory.h"
#include "testing/two_servers.h"

namespace fs = std::filesystem;
using ax::bench::CpuSeconds;
using ax::bench::LoadAverage;
using ax::bench::Ms;
using ax::bench::Percentile;
using ax::bench::SteadyClock;

namespace {

constexpr int32_t kDefects = AXFourCC("dfct");

std::vector<int> Numbers(const char* variable, const char* normal, const char* smoke) {
    const char* text = std::getenv(variable);
    std::istringstream parts(text != nullptr && *text != '\0' ? text : ax::bench::Smoke() ? smoke : normal);
    std::vector<int> numbers;
    std::string part;
    while (std::getline(parts, part, ','))
        if (std::atoi(part.c_str()) > 0) numbers.push_back(std::atoi(part.c_str()));
    return numbers;
}

std::string Login(int i) {
    return "desk" + std::to_string(i);
}

// AX_BENCH_PROCESSES=1: each client is a process of its own, as desktop
// clients are, instead of a thread of this program (threads share one address
// space, whose memory map the kernel locks for every thread's growth).
bool InProcesses() {
    const char* text = std::getenv("AX_BENCH_PROCESSES");
    return text != nullptr && std::atoi(text) > 0;
}

// The two kinds of loop.
enum class LoopKind { kLogOn, kRefresh };

const char* LoopName(LoopKind kind) {
    return kind == LoopKind::kLogOn ? "connect, log on, list, log off" : "list refreshed on an open session";
}

std::vector<LoopKind> LoopKinds() {
    const char* text = std::getenv("AX_BENCH_LOOPS");
    std::istringstream parts(text != nullptr && *text != '\0' ? text : "logon,refresh");
    std::vector<LoopKind> kinds;
    std::string part;
    while (std::getline(parts, part, ',')) {
        if (part == "logon") kinds.push_back(LoopKind::kLogOn);
        if (part == "refresh") kinds.push_back(LoopKind::kRefresh);
    }
    return kinds;
}

// What one loop measured.
struct Figures {
    int clients = 0;
    std::vector<double> listMs, roundMs;
    long failures = 0;
    double seconds = 0, serverCpu = 0, directoryCpu = 0, clientCpu = 0, peakPssMiB = 0, peakRssMiB = 0;
    std::string loadBefore, loadAfter;
    double PerLoop(double cpu) const { return roundMs.empty() ? 0 : cpu * 1000.0 / roundMs.size(); }
};

// A client process's figures through a pipe: failures, the counts, then the times.
bool WriteAll(int fd, const void* data, size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t done = ::write(fd, p, n);
        if (done <= 0) return false;
        p += done;
        n -= static_cast<size_t>(done);
    }
    return true;
}
bool ReadAll(int fd, void* data, size_t n) {
    char* p = static_cast<char*>(data);
    while (n > 0) {
        const ssize_t done = ::read(fd, p, n);
        if (done <= 0) return false;
        p += done;
        n -= static_cast<size_t>(done);
    }
    return true;
}

void SendFigures(int fd, const Figures& f) {
    const int64_t head[3] = {f.failures, static_cast<int64_t>(f.listMs.size()),
                             static_cast<int64_t>(f.roundMs.size())};
    if (WriteAll(fd, head, sizeof head) && WriteAll(fd, f.listMs.data(), f.listMs.size() * sizeof(double)))
        WriteAll(fd, f.roundMs.data(), f.roundMs.size() * sizeof(double));
    ::close(fd);
}

bool ReadFigures(int fd, Figures& f) {
    int64_t head[3] = {};
    if (!ReadAll(fd, head, sizeof head) || head[1] < 0 || head[2] < 0 || head[1] > (1 << 24) ||
        head[2] > (1 << 24))
        return false;
    f.failures += head[0];
    f.listMs.resize(static_cast<size_t>(head[1]));
    f.roundMs.resize(static_cast<size_t>(head[2]));
    return ReadAll(fd, f.listMs.data(), f.listMs.size() * sizeof(double)) &&
           ReadAll(fd, f.roundMs.data(), f.roundMs.size() * sizeof(double));
}

// The CPU seconds of the clients so far: this program's own (its threads,
// with its sampling of the servers' memory) and its client processes' that
// have ended.
double ClientCpuSeconds() {
    double seconds = 0;
    for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        if (::getrusage(who, &usage) != 0) continue;
        for (const timeval& t : {usage.ru_utime, usage.ru_stime})
            seconds += static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    }
    return seconds;
}

class DesktopList {
public:
    DesktopList(ax::bench::ServerBuild build, int defects, int clients)
        : build_(std::move(build)), defects_(defects), clients_(clients) {}

    bool Start() {
        ax::bench::FilledServers s;
        s.program = "bench_desktop_list";
        s.folderTag = "_" + std::to_string(defects_);
        s.programs = build_.programs;
        s.defects = defects_;
        for (int i = 0; i < clients_; ++i) s.logins.push_back(Login(i));
        s.listRows = 100;
        s.encryption = true;
        int cores = 0;
        return ax::bench::StartFilledServers(s, &servers_, &folder_, &cores);
    }

    Figures Loop(int clients, LoopKind kind) {
        Figures out;
        out.clients = clients;
        const auto span = std::chrono::seconds(ax::bench::Setting("AX_BENCH_SECONDS", 10, 1));
        const pid_t server = servers_->ServerPid(), directory = servers_->DirectoryPid();
        const double clientCpu = ClientCpuSeconds();
        std::atomic<bool> stop{false};
        std::vector<Figures> perClient(static_cast<size_t>(clients));
        std::vector<std::thread> threads;
        std::vector<std::pair<pid_t, int>> children;  // process, the read end of its figures
        // The clients start together: a refresh loop's log on first. Each says it is ready
        // (a counter, or a byte through its pipe) and waits for the start
        // (a flag, or the end of the start pipe, which closes when every
        // client is ready).
        std::atomic<int> ready{0};
        std::atomic<bool> go{false};
        int startPipe[2] = {-1, -1};
        if (InProcesses() && ::pipe(startPipe) != 0) startPipe[0] = startPipe[1] = -1;
        auto start = SteadyClock::now();
        auto clientLoop = [&](int i, Figures& own, const std::function<void()>& readyThenWait,
                              const std::function<bool()>& goOn) {
            if (kind == LoopKind::kLogOn) {
                readyThenWait();
                while (goOn()) Round(i, own);
                return;
            }
            ax::testing::TrackerClient c(servers_->ServerPort());
            const bool open = Open(i, c, own);
            readyThenWait();
            if (!open) return;
            while (goOn()) Refresh(c, own);
            auto logoff = c.LogOff();
            if (!logoff || logoff->GetStatus() != 0) ++own.failures;
        };
        for (int i = 0; i < clients; ++i) {
            if (!InProcesses()) {
                threads.emplace_back([&, i] {
                    clientLoop(
                        i, perClient[static_cast<size_t>(i)],
                        [&] {
                            ++ready;
                            go.wait(false);
                        },
                        [&] { return !stop; });
                });
                continue;
            }
            int pipeEnds[2];
            if (::pipe(pipeEnds) != 0) break;
            const pid_t child = ::fork();
            if (child == 0) {
                ::close(pipeEnds[0]);
                if (startPipe[1] >= 0) ::close(startPipe[1]);
                Figures own;
                auto begun = SteadyClock::now();
                clientLoop(
                    i, own,
                    [&] {
                        const char byte = 1;
                        WriteAll(pipeEnds[1], &byte, 1);
                        char none = 0;
                        if (startPipe[0] >= 0) ReadAll(startPipe[0], &none, 1);  // ends at the pipe's close
                        begun = SteadyClock::now();
                    },
                    [&] { return SteadyClock::now() - begun < span; });
                SendFigures(pipeEnds[1], own);
                ::_exit(0);
            }
            ::close(pipeEnds[1]);
            if (child < 0) {
                ::close(pipeEnds[0]);
                break;
            }
            children.emplace_back(child, pipeEnds[0]);
        }
        for (auto& [child, figures] : children) {
            char byte = 0;
            ReadAll(figures, &byte, 1);
        }
        while (!InProcesses() && ready < clients) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The servers' figures from here on: a refresh loop's log-ons are behind.
        ax::bench::ResetPeakRss(server);
        ax::bench::ResetPeakRss(directory);
        out.loadBefore = LoadAverage();
        const double serverCpu = CpuSeconds(server), directoryCpu = CpuSeconds(directory);
        start = SteadyClock::now();
        go = true;
        go.notify_all();
        if (startPipe[1] >= 0) ::close(startPipe[1]);
        // The memory of both servers, sampled while the clients work: five
        // times a second, since each sample walks the server's whole memory
        // map on the CPUs the clients and servers share.
        double peakPss = 0;
        while (SteadyClock::now() - start < span) {
            peakPss = std::max(peakPss, ax::bench::PssMiB(server) + ax::bench::PssMiB(directory));
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        stop = true;
        for (auto& t : threads) t.join();
        if (startPipe[0] >= 0) ::close(startPipe[0]);
        for (size_t k = 0; k < children.size(); ++k) {
            if (!ReadFigures(children[k].second, perClient[k])) ++perClient[k].failures;
            ::close(children[k].second);
            int status = 0;
            ::waitpid(children[k].first, &status, 0);
        }
        if (InProcesses() && static_cast<int>(children.size()) < clients)
            out.failures += clients - static_cast<int>(children.size());
        out.seconds = Ms(start, SteadyClock::now()) / 1000.0;
        out.serverCpu = CpuSeconds(server) - serverCpu;
        out.directoryCpu = CpuSeconds(directory) - directoryCpu;
        out.clientCpu = ClientCpuSeconds() - clientCpu;
        out.peakPssMiB = peakPss;
        out.peakRssMiB = ax::bench::PeakRssMiB(server) + ax::bench::PeakRssMiB(directory);
        out.loadAfter = LoadAverage();
        for (const Figures& f : perClient) {
            out.listMs.insert(out.listMs.end(), f.listMs.begin(), f.listMs.end());
            out.roundMs.insert(out.roundMs.end(), f.roundMs.begin(), f.roundMs.end());
            out.failures += f.failures;
        }
        if (out.failures > 0 || out.roundMs.empty())
            ax::bench::Failed(build_.name + ", " + std::to_string(defects_) + " defects, " +
                              std::to_string(clients) + " clients: " + std::to_string(out.failures) +
                              " rounds failed, " + std::to_string(out.roundMs.size()) + " went through");
        return out;
    }

    void Finish() {
        servers_->Stop();
        servers_.reset();
        fs::remove_all(folder_);
    }

private:
    // Connects and logs on as the client; false (a failure counted) when either fails.
    bool Open(int client, ax::testing::TrackerClient& c, Figures& out) {
        auto greeting = c.Connect();
        auto logon = greeting && greeting->GetStatus() == 0 && c.IsEnciphering()
                         ? c.LogOn(servers_->ProjectId(), Login(client), servers_->PasswordOf(Login(client)))
                         : nullptr;
        if (!logon || logon->GetStatus() != 0) {
            ++out.failures;
            return false;
        }
        return true;
    }

    // One refresh of the whole list on an open session: its time is the round's too.
    void Refresh(ax::testing::TrackerClient& c, Figures& out) {
        const auto t0 = SteadyClock::now();
        auto list = c.List(kDefects);
        const auto t1 = SteadyClock::now();
        if (!list || list->GetStatus() != 0 || list->m_rowCount != defects_) {
            ++out.failures;
            return;
        }
        out.listMs.push_back(Ms(t0, t1));
        out.roundMs.push_back(Ms(t0, t1));
    }

    void Round(int client, Figures& out) {
        ax::testing::TrackerClient c(servers_->ServerPort());
        const auto t0 = SteadyClock::now();
        if (!Open(client, c, out)) return;
        const auto t1 = SteadyClock::now();
        auto list = c.List(kDefects);
        const auto t2 = SteadyClock::now();
        if (!list || list->GetStatus() != 0 || list->m_rowCount != defects_) {
            ++out.failures;
            return;
        }
        auto logoff = c.LogOff();
        if (!logoff || logoff->GetStatus() != 0) {
            ++out.failures;
            return;
        }
        out.listMs.push_back(Ms(t1, t2));
        out.roundMs.push_back(Ms(t0, SteadyClock::now()));
    }

    ax::bench::ServerBuild build_;
    int defects_;
    int clients_;
    std::string folder_;
    std::unique_ptr<ax::testing::TwoServers> servers_;
};

void Print(int defects, LoopKind kind, const std::vector<std::pair<std::string, std::vector<Figures>>>& runs) {
    std::printf("\n%d defects, whole desktop list (%s)\n", defects, LoopName(kind));
    std::printf("  %-9s %7s %9s %9s %9s %8s %10s %10s %10s %9s %9s  %s\n", "build", "clients", "list p50",
                "list p95", "round p50", "loops/s", "server ms", "dir ms", "client ms", "PSS MiB", "RSS MiB",
                "load average before / after");
    for (const auto& [name, loops] : runs)
        for (const Figures& f : loops) {
            std::vector<double> list = f.listMs, round = f.roundMs;
            std::printf("  %-9s %7d %9.1f %9.1f %9.1f %8.1f %10.2f %10.2f %10.2f %9.0f %9.0f  %s / %s\n",
                        name.c_str(), f.clients, Percentile(list, 0.50), Percentile(list, 0.95),
                        Percentile(round, 0.50),
                        f.seconds > 0 ? static_cast<double>(f.roundMs.size()) / f.seconds : 0.0,
                        f.PerLoop(f.serverCpu), f.PerLoop(f.directoryCpu), f.PerLoop(f.clientCpu), f.peakPssMiB,
                        f.peakRssMiB, f.loadBefore.c_str(), f.loadAfter.c_str());
        }
    std::printf(
        "  (server ms, dir ms, client ms: each server's CPU per loop and the clients'; PSS: the sampled peak "
        "of both servers' sum; RSS: both servers' peaks summed)\n");
}

}  // namespace

int main() {
    StartWinSock();
    ServerMessageFactory();
    const std::vector<ax::bench::ServerBuild> builds =
        ax::bench::ComparedBuilds({AX_SERVER_BINARY, AX_DIRSERVER_BINARY, AX_DIRECTORY_DTD});
    if (builds.empty()) return ax::bench::ExitStatus();
    const std::vector<int> clientCounts = Numbers("AX_BENCH_CLIENTS", "1,50", "1,4");
    const int mostClients = *std::max_element(clientCounts.begin(), clientCounts.end());
    std::printf("CPUs this program may use: %zu; cipher on\n", ax::bench::AllowedCpus(::getpid()).size());
    const std::vector<int> given = ax::bench::AllowedCpus(::getpid());
    const std::vector<LoopKind> kinds = LoopKinds();
    if (kinds.empty()) {
        ax::bench::Failed("AX_BENCH_LOOPS names no loop kind (logon, refresh)");
        return ax::bench::ExitStatus();
    }
    for (int defects : Numbers("AX_BENCH_DEFECTS", "10000,100000", "200")) {
        // Per loop kind, each build's loops.
        std::vector<std::vector<std::pair<std::string, std::vector<Figures>>>> runs(kinds.size());
        for (const ax::bench::ServerBuild& build : builds) {
            ax::bench::PinThreads(::getpid(), given);
            DesktopList bench(build, defects, mostClients);
            if (!bench.Start()) {
                ax::bench::Failed(build.name + "'s servers with " + std::to_string(defects) +
                                  " defects did not start");
                continue;
            }
            for (size_t k = 0; k < kinds.size(); ++k) {
                std::vector<Figures> loops;
                for (int clients : clientCounts) loops.push_back(bench.Loop(clients, kinds[k]));
                runs[k].emplace_back(build.name, std::move(loops));
            }
            bench.Finish();
        }
        for (size_t k = 0; k < kinds.size(); ++k) Print(defects, kinds[k], runs[k]);
    }
    return ax::bench::ExitStatus();
}
