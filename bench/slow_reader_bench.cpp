// Slow readers of the whole defect list of a 100,000-defect project against
// both real server programs on 127.0.0.1 (cipher on, passwords hashed as the
// product does): 50 clients, each a directory user of its own, in a closed
// loop (connect, log on, the whole defect list, log off) over a link that
// hands the server's bytes to the client at a bounded rate, as a slow network
// or a busy client does; beside them a few clients on a plain link in the
// same loop. The servers' memory is sampled while they work: the product
// server's peak proportional memory (PSS) and both servers' summed peak, and
// the product server's PSS once the clients have gone. Printed beside it: the
// slow readers' rounds and list p50, the others' rounds and list p50 and p95
// (what a slow reader costs the others), and the load average before and
// after. The same loop runs against a previous build's server programs in the
// same run, one build after the other, each on a project of its own.
//
// AX_BENCH_PREVIOUS: the previous build's folder (filled_servers.h); without
// it only this build runs. AX_BENCH_DEFECTS (100000), AX_BENCH_CLIENTS: the
// slow readers (50), AX_BENCH_FAST: the clients on a plain link (5),
// AX_BENCH_RATE: each slow link's KiB per second (1024), AX_BENCH_SECONDS:
// the loop's length (30); AX_BENCH_DIR, AX_BENCH_SERVER_CPUS as
// bench_team_load, AX_BENCH_SMOKE (bench_run.h). A failed round is a failed
// step (bench_run.h).
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_run.h"
#include "bench/defect_edit.h"
#include "bench/filled_servers.h"
#include "bench/process_figures.h"
#include "messages/ax_record_list_messages.h"
#include "model/record_kinds.h"
#include "server/session/server_message_factory.h"
#include "testing/two_servers.h"

namespace fs = std::filesystem;
using ax::bench::Ms;
using ax::bench::Percentile;
using ax::bench::PssMiB;
using ax::bench::SteadyClock;

namespace {

std::string Login(int i) {
    return "slow" + std::to_string(i);
}

// A link to the product server for one client at a time: the client
// connects to Port(), and each of its connections is relayed to the server,
// the client's bytes as they come and the server's at most bytesPerSecond,
// read through a small receive window so that the server's send waits as it
// would for a slow reader.
class SlowLink {
public:
    SlowLink(int serverPort, int bytesPerSecond) : serverPort_(serverPort), rate_(bytesPerSecond) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listener_, 4) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &n) != 0)
            return;
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Run(); });
    }
    ~SlowLink() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (listener_ >= 0) ::close(listener_);
    }
    int Port() const { return port_; }

private:
    static constexpr int kWindow = 64 << 10;
    static constexpr int kChunk = 16 << 10;

    void Run() {
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 100) != 1) continue;
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0) continue;
            const int server = ::socket(AF_INET, SOCK_STREAM, 0);
            int window = kWindow;
            ::setsockopt(server, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(static_cast<uint16_t>(serverPort_));
            if (server >= 0 && ::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) Relay(client, server);
            ::close(client);
            if (server >= 0) ::close(server);
        }
    }

    static bool WriteAll(int fd, const char* p, ssize_t n) {
        while (n > 0) {
            const ssize_t done = ::send(fd, p, static_cast<size_t>(n), MSG_NOSIGNAL);
            if (done <= 0) return false;
            p += done;
            n -= done;
        }
        return true;
    }

    void Relay(int client, int server) {
        std::vector<char> buffer(kChunk);
        const auto start = SteadyClock::now();
        double relayed = 0;
        while (!stop_) {
            // The server's next bytes are due once the rate allows them.
            const double due = relayed / rate_ * 1000.0 - Ms(start, SteadyClock::now());
            pollfd p[2] = {{client, POLLIN, 0}, {server, static_cast<short>(due <= 0 ? POLLIN : 0), 0}};
            const int wait = due <= 0 ? 100 : std::min(100, static_cast<int>(due) + 1);
            if (::poll(p, 2, wait) < 0) return;
            if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::recv(client, buffer.data(), buffer.size(), 0);
                if (n <= 0 || !WriteAll(server, buffer.data(), n)) return;
            }
            if (p[1].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::recv(server, buffer.data(), buffer.size(), 0);
                if (n <= 0 || !WriteAll(client, buffer.data(), n)) return;
                relayed += static_cast<double>(n);
            }
        }
    }

    int serverPort_;
    double rate_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

struct Figures {
    std::vector<double> slowListMs, fastListMs;
    long failures = 0;
    double serverPeak = 0, bothPeak = 0, serverAfter = 0, serverBefore = 0;
    std::string loadBefore, loadAfter;
};

class SlowReaders {
public:
    explicit SlowReaders(ax::bench::ServerBuild build) : build_(std::move(build)) {}

    bool Start() {
        defects_ = ax::bench::Setting("AX_BENCH_DEFECTS", 100000, 200);
        slow_ = ax::bench::Setting("AX_BENCH_CLIENTS", 50, 3);
        fast_ = ax::bench::Setting("AX_BENCH_FAST", 5, 1);
        ax::bench::FilledServers s;
        s.program = "bench_slow_reader";
        s.folderTag = "_" + build_.name;
        s.programs = build_.programs;
        s.defects = defects_;
        for (int i = 0; i < slow_ + fast_; ++i) s.logins.push_back(Login(i));
        s.listRows = 100;
        s.encryption = true;
        int cores = 0;
        return ax::bench::StartFilledServers(s, &servers_, &folder_, &cores);
    }

    Figures Loop() {
        Figures out;
        const auto span = std::chrono::seconds(ax::bench::Setting("AX_BENCH_SECONDS", 30, 2));
        const int rate = ax::bench::Setting("AX_BENCH_RATE", 1024, 4096) * 1024;
        const pid_t server = servers_->ServerPid(), directory = servers_->DirectoryPid();
        out.serverBefore = PssMiB(server);
        out.loadBefore = ax::bench::LoadAverage();
        std::vector<std::unique_ptr<SlowLink>> links;
        for (int i = 0; i < slow_; ++i) {
            links.push_back(std::make_unique<SlowLink>(servers_->ServerPort(), rate));
            if (links.back()->Port() == 0) {
                ax::bench::Failed("no slow link could listen");
                return out;
            }
        }
        std::atomic<bool> stop{false};
        std::vector<Figures> perClient(static_cast<size_t>(slow_ + fast_));
        std::vector<std::thread> threads;
        for (int i = 0; i < slow_ + fast_; ++i)
            threads.emplace_back([&, i] {
                const bool slow = i < slow_;
                const int port = slow ? links[static_cast<size_t>(i)]->Port() : servers_->ServerPort();
                Figures& mine = perClient[static_cast<size_t>(i)];
                while (!stop) Round(port, Login(i), slow ? mine.slowListMs : mine.fastListMs, mine.failures);
            });
        const auto start = SteadyClock::now();
        while (SteadyClock::now() - start < span) {
            const double s = PssMiB(server);
            out.serverPeak = std::max(out.serverPeak, s);
            out.bothPeak = std::max(out.bothPeak, s + PssMiB(directory));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        stop = true;
        // A slow reader ends its round: its answer still comes whole.
        for (auto& t : threads) {
            t.join();
            const double s = PssMiB(server);
            out.serverPeak = std::max(out.serverPeak, s);
            out.bothPeak = std::max(out.bothPeak, s + PssMiB(directory));
        }
        links.clear();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        out.serverAfter = PssMiB(server);
        out.loadAfter = ax::bench::LoadAverage();
        for (const Figures& f : perClient) {
            out.slowListMs.insert(out.slowListMs.end(), f.slowListMs.begin(), f.slowListMs.end());
            out.fastListMs.insert(out.fastListMs.end(), f.fastListMs.begin(), f.fastListMs.end());
            out.failures += f.failures;
        }
        if (out.failures > 0 || out.slowListMs.empty() || out.fastListMs.empty())
            ax::bench::Failed(build_.name + ": " + std::to_string(out.failures) + " rounds failed, " +
                              std::to_string(out.slowListMs.size()) + " slow and " +
                              std::to_string(out.fastListMs.size()) + " other rounds went through");
        return out;
    }

    void Finish() {
        servers_->Stop();
        servers_.reset();
        fs::remove_all(folder_);
    }

    int Slow() const { return slow_; }
    int Fast() const { return fast_; }

private:
    void Round(int port, const std::string& login, std::vector<double>& listMs, long& failures) {
        ax::testing::TrackerClient c(port);
        auto greeting = c.Connect();
        auto logon = greeting && c.IsEnciphering() ? c.LogOn(servers_->ProjectId(), login, servers_->PasswordOf(login))
                                                   : nullptr;
        if (!logon || logon->GetStatus() != 0) {
            ++failures;
            return;
        }
        const auto t0 = SteadyClock::now();
        auto list = c.List(kRecordKindDefect);
        const auto t1 = SteadyClock::now();
        if (!list || list->GetStatus() != 0 || list->m_rowCount != defects_) {
            ++failures;
            return;
        }
        auto logoff = c.LogOff();
        if (!logoff || logoff->GetStatus() != 0) {
            ++failures;
            return;
        }
        listMs.push_back(Ms(t0, t1));
    }

    ax::bench::ServerBuild build_;
    int defects_ = 0, slow_ = 0, fast_ = 0;
    std::string folder_;
    std::unique_ptr<ax::testing::TwoServers> servers_;
};

}  // namespace

int main() {
    StartWinSock();
    ServerMessageFactory();
    const std::vector<ax::bench::ServerBuild> builds =
        ax::bench::ComparedBuilds({AX_SERVER_BINARY, AX_DIRSERVER_BINARY, AX_DIRECTORY_DTD});
    const std::vector<int> given = ax::bench::AllowedCpus(::getpid());
    std::vector<std::pair<std::string, Figures>> runs;
    int slow = 0, fast = 0;
    for (const ax::bench::ServerBuild& build : builds) {
        ax::bench::PinThreads(::getpid(), given);
        SlowReaders bench(build);
        if (!bench.Start()) {
            ax::bench::Failed(build.name + "'s servers did not start");
            continue;
        }
        runs.emplace_back(build.name, bench.Loop());
        slow = bench.Slow();
        fast = bench.Fast();
        bench.Finish();
    }
    std::printf("\n%d slow readers at %d KiB/s and %d others, whole defect list of %d defects\n", slow,
                ax::bench::Setting("AX_BENCH_RATE", 1024, 4096), fast, ax::bench::Setting("AX_BENCH_DEFECTS", 100000, 200));
    std::printf("  %-9s %6s %9s %6s %9s %9s %11s %11s %11s %11s  %s\n", "build", "slow", "slow p50", "others",
                "p50", "p95", "server PSS", "peak", "both peak", "after", "load average before / after");
    for (auto& [name, f] : runs)
        std::printf("  %-9s %6zu %9.0f %6zu %9.1f %9.1f %11.0f %11.0f %11.0f %11.0f  %s / %s\n", name.c_str(),
                    f.slowListMs.size(), Percentile(f.slowListMs, 0.5), f.fastListMs.size(),
                    Percentile(f.fastListMs, 0.5), Percentile(f.fastListMs, 0.95), f.serverBefore, f.serverPeak,
                    f.bothPeak, f.serverAfter, f.loadBefore.c_str(), f.loadAfter.c_str());
    std::printf("  (slow, others: rounds; p50, p95: list ms; server PSS before the loop, its peak, both servers' "
                "summed peak and the server's after, MiB)\n");
    return ax::bench::ExitStatus();
}
