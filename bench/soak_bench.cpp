// A long run of a team's mixed load against both real server programs on
// 127.0.0.1 (cipher on, passwords hashed as the product does), to show what
// stays in the servers' memory once the load stops. A project of 10,000
// defects and 50 clients, each a directory user of its own, go through
// rounds of four loops, each for a fixed time:
//   desktop  connect, log on, the whole defect list, log off
//   web      connect as the web client, log on, the list's first page, log off
//   edit     each client logged on once: open a defect of its own share with
//            its lock, save it with a changed summary, release it; ten more
//            clients read the whole list meanwhile
//   create   each client logged on once saves new defects (a few per round,
//            so the project grows by a known amount)
// and then a rest without any client. At the end of each rest both servers'
// proportional memory (PSS) is read: the memory at rest. Every 5 minutes the
// last memory at rest is printed with the peak since the last line, the
// rounds and the defects so far; the same run is made against a previous
// build's server programs in the same program, one build after the other
// (or both at once with AX_BENCH_TOGETHER=1, when the time for two runs is
// short: the builds then share the machine), and at the end both are
// printed side by side.
//
// AX_BENCH_MINUTES: the length of each build's run (60); AX_BENCH_EVERY:
// the seconds between two printed lines (300); AX_BENCH_SECONDS: each loop's
// length (10); AX_BENCH_REST: the rest's seconds (10); AX_BENCH_CREATES: new
// defects per client and round (2). AX_BENCH_PREVIOUS: the previous build's
// folder (filled_servers.h); without it only this build runs. AX_BENCH_DIR,
// AX_BENCH_DEFECTS (10000), AX_BENCH_CLIENTS (50), AX_BENCH_SERVER_CPUS as
// bench_team_load; AX_BENCH_SMOKE (bench_run.h) makes a run of a few seconds.
// A failed round is a failed step (bench_run.h).
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_run.h"
#include "bench/defect_edit.h"
#include "bench/filled_servers.h"
#include "bench/process_figures.h"
#include "messages/ax_defect_messages.h"
#include "messages/ax_record_list_messages.h"
#include "model/defect.h"
#include "model/record_kinds.h"
#include "model/record_list.h"
#include "server/session/server_message_factory.h"
#include "testing/two_servers.h"

namespace fs = std::filesystem;
using ax::bench::PssMiB;
using ax::bench::SteadyClock;

namespace {

constexpr uint16_t kWebClient = 3;
constexpr int kPageRows = 100;
constexpr int kReaders = 10;

std::string Login(int i) {
    return "soak" + std::to_string(i);
}

// One printed line of a build's run.
struct Mark {
    double minutes = 0;
    int rounds = 0;
    int defects = 0;
    double serverRest = 0, directoryRest = 0;  // PSS at rest, MiB
    double serverPeak = 0, directoryPeak = 0;  // the peaks since the line before
    std::string load;
};

class Soak {
public:
    Soak(ax::bench::ServerBuild build) : build_(std::move(build)) {}

    bool Start() {
        defects_ = ax::bench::Setting("AX_BENCH_DEFECTS", 10000, 200);
        clients_ = ax::bench::Setting("AX_BENCH_CLIENTS", 50, 4);
        ax::bench::FilledServers s;
        s.program = "bench_soak";
        s.folderTag = "_" + build_.name;
        s.programs = build_.programs;
        s.defects = defects_;
        for (int i = 0; i < clients_ + kReaders; ++i) s.logins.push_back(Login(i));
        s.listRows = kPageRows;
        s.encryption = true;
        int cores = 0;
        return ax::bench::StartFilledServers(s, &servers_, &folder_, &cores);
    }

    // The rounds until the run's minutes are over; a line at each period's end.
    void Run() {
        const auto length = ax::bench::Smoke() ? std::chrono::seconds(3)
                                                : std::chrono::seconds(60 * ax::bench::Setting("AX_BENCH_MINUTES", 60, 1));
        const auto every = std::chrono::seconds(ax::bench::Setting("AX_BENCH_EVERY", 300, 1));
        std::printf("\n%s build: %d defects, %d clients; minute, rounds, defects, PSS at rest and peak (MiB)\n",
                    build_.name.c_str(), defects_, clients_);
        marks_.push_back(Sample(0, 0));
        std::fflush(stdout);
        const auto start = SteadyClock::now();
        auto next = start + every;
        int rounds = 0;
        while (SteadyClock::now() - start < length) {
            Round();
            ++rounds;
            Rest();
            if (SteadyClock::now() >= next || SteadyClock::now() - start >= length) {
                marks_.push_back(Sample(std::chrono::duration<double>(SteadyClock::now() - start).count() / 60, rounds));
                next += every;
            }
            if (failures_ > 0) break;
        }
        if (failures_ > 0)
            ax::bench::Failed(build_.name + ": " + std::to_string(failures_) + " failed steps, the first: " + firstFailure_);
    }

    // Counts a failed step; the first one's text is kept for the report.
    void Fail(const std::string& what, ax::testing::TrackerClient* c) {
        ++failures_;
        std::lock_guard<std::mutex> hold(firstFailureMutex_);
        if (firstFailure_.empty()) firstFailure_ = what + (c != nullptr ? ": " + c->StatusText() : std::string());
    }

    // Stops the servers (when they started) and removes the run's folder.
    void Finish() {
        if (servers_) servers_->Stop();
        servers_.reset();
        if (!folder_.empty()) fs::remove_all(folder_);
    }

    const std::vector<Mark>& Marks() const { return marks_; }
    const std::string& Name() const { return build_.name; }

private:
    // The memory now, with the peaks sampled since the last mark.
    Mark Sample(double minutes, int rounds) {
        Mark m;
        m.minutes = minutes;
        m.rounds = rounds;
        m.defects = defects_ + created_.load();
        m.serverRest = PssMiB(servers_->ServerPid());
        m.directoryRest = PssMiB(servers_->DirectoryPid());
        m.serverPeak = std::max(serverPeak_.load(), m.serverRest);
        m.directoryPeak = std::max(directoryPeak_.load(), m.directoryRest);
        serverPeak_ = 0;
        directoryPeak_ = 0;
        m.load = ax::bench::LoadAverage();
        std::printf("  %-8s %6.1f %6d %7d   server %6.1f (peak %6.1f)   directory %5.1f (peak %5.1f)   load %s\n",
                    build_.name.c_str(), m.minutes, m.rounds, m.defects, m.serverRest, m.serverPeak, m.directoryRest,
                    m.directoryPeak, m.load.c_str());
        std::fflush(stdout);
        return m;
    }

    // Runs work(client) on every client in a loop for the loop's time while
    // the servers' memory is sampled.
    void Loop(int clients, const std::function<void(int, const std::atomic<bool>&)>& work) {
        const auto span = std::chrono::seconds(ax::bench::Setting("AX_BENCH_SECONDS", 10, 1));
        std::atomic<bool> stop{false};
        std::vector<std::thread> threads;
        for (int i = 0; i < clients; ++i) threads.emplace_back([&, i] { work(i, stop); });
        const auto start = SteadyClock::now();
        while (SteadyClock::now() - start < span) {
            Peak();
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        stop = true;
        for (auto& t : threads) t.join();
        Peak();
    }

    void Peak() {
        serverPeak_ = std::max(serverPeak_.load(), PssMiB(servers_->ServerPid()));
        directoryPeak_ = std::max(directoryPeak_.load(), PssMiB(servers_->DirectoryPid()));
    }

    void Rest() {
        std::this_thread::sleep_for(std::chrono::seconds(ax::bench::Setting("AX_BENCH_REST", 10, 1)));
    }

    std::unique_ptr<ax::testing::TrackerClient> LogOn(int i) {
        auto c = std::make_unique<ax::testing::TrackerClient>(servers_->ServerPort());
        auto greeting = c->Connect();
        auto logon = greeting && c->IsEnciphering()
                         ? c->LogOn(servers_->ProjectId(), Login(i), servers_->PasswordOf(Login(i)))
                         : nullptr;
        if (!logon || logon->GetStatus() != 0) {
            Fail(Login(i) + "'s log-on", c.get());
            return nullptr;
        }
        return c;
    }

    void Round() {
        // desktop and web: a connection and a log-on per round trip
        for (const uint16_t kind : {ax::testing::TrackerClient::kDesktop, kWebClient}) {
            Loop(clients_, [&](int i, const std::atomic<bool>& stop) {
                while (!stop) {
                    ax::testing::TrackerClient c(servers_->ServerPort());
                    auto greeting = c.Connect(kind);
                    auto logon = greeting && c.IsEnciphering()
                                     ? c.LogOn(servers_->ProjectId(), Login(i), servers_->PasswordOf(Login(i)))
                                     : nullptr;
                    auto list = logon && logon->GetStatus() == 0 ? c.List(kRecordKindDefect) : nullptr;
                    auto logoff = list && list->GetStatus() == 0 ? c.LogOff() : nullptr;
                    if (!logoff || logoff->GetStatus() != 0) {
                        Fail(std::string(kind == kWebClient ? "web" : "desktop") + " round of " + Login(i), &c);
                        return;
                    }
                }
            });
        }
        // edit, with readers of the whole list
        std::vector<int32_t> ids;
        {
            auto reader = LogOn(0);
            auto list = reader ? reader->List(kRecordKindDefect) : nullptr;
            for (int32_t r = 1; list && list->m_recordList.object && r <= list->m_recordList.object->GetRowCount(); ++r)
                ids.push_back(list->m_recordList.object->GetRowRecordId(r));
            if (reader) reader->LogOff();
        }
        if (ids.size() < static_cast<size_t>(clients_)) {
            Fail("the list for the edit loop held " + std::to_string(ids.size()) + " defects", nullptr);
            return;
        }
        Loop(clients_ + kReaders, [&](int i, const std::atomic<bool>& stop) {
            auto c = LogOn(i);
            if (!c) return;
            std::mt19937 random(static_cast<uint32_t>(i) + 1);
            const size_t share = ids.size() / static_cast<size_t>(clients_);
            while (!stop) {
                if (i >= clients_) {
                    auto list = c->List(kRecordKindDefect);
                    if (!list || list->GetStatus() != 0) Fail("list of reader " + Login(i), c.get());
                    continue;
                }
                const int32_t id = ids[static_cast<size_t>(i) + static_cast<size_t>(clients_) * (random() % share)];
                if (!ax::bench::EditDefect(*c, id, "Soaked " + std::to_string(++edits_), nullptr))
                    Fail("edit of defect " + std::to_string(id) + " by " + Login(i), c.get());
            }
            c->LogOff();
        });
        // create: a few new defects per client, then the clients idle until the loop ends
        const int creates = ax::bench::Setting("AX_BENCH_CREATES", 2, 1);
        Loop(clients_, [&](int i, const std::atomic<bool>& stop) {
            auto c = LogOn(i);
            if (!c) return;
            CAXRequestGetItemToTrack open;
            open.m_kind = kRecordKindDefect;
            open.m_recordId = ids[static_cast<size_t>(i)];
            auto opened = c->Ask(open);
            auto* item = dynamic_cast<CAXRequestGetItemToTrackResp*>(opened.get());
            auto* model = item != nullptr ? dynamic_cast<CDefect*>(item->m_record.object) : nullptr;
            for (int k = 0; k < creates && !stop && model != nullptr; ++k) {
                CDefect fresh;
                fresh.SetSummary(CAXString(("Soak defect of " + Login(i)).c_str()));
                fresh.m_enteredBy = model->m_enteredBy;
                fresh.m_type = model->m_type;
                auto* found = new CReportedByRecord();
                found->m_foundBy = model->m_enteredBy;
                fresh.AddReportedBy(found, true);
                CAXRequestSaveItemToTrack add;
                add.m_kind = kRecordKindDefect;
                add.m_record.Point(&fresh);
                auto added = c->Ask(add);
                if (!added || added->GetStatus() != 0) {
                    Fail("new defect of " + Login(i), c.get());
                    break;
                }
                ++created_;
            }
            if (model == nullptr) Fail("defect to copy for " + Login(i), c.get());
            c->LogOff();
        });
    }

    ax::bench::ServerBuild build_;
    int defects_ = 0;
    int clients_ = 0;
    std::string folder_;
    std::unique_ptr<ax::testing::TwoServers> servers_;
    std::vector<Mark> marks_;
    std::atomic<double> serverPeak_{0}, directoryPeak_{0};
    std::atomic<long> failures_{0}, edits_{0};
    std::mutex firstFailureMutex_;
    std::string firstFailure_;
    std::atomic<int> created_{0};
};

}  // namespace

int main() {
    StartWinSock();
    ServerMessageFactory();
    const std::vector<ax::bench::ServerBuild> builds =
        ax::bench::ComparedBuilds({AX_SERVER_BINARY, AX_DIRSERVER_BINARY, AX_DIRECTORY_DTD});
    const std::vector<int> given = ax::bench::AllowedCpus(::getpid());
    // A build's servers started and filled; null (a failed step) when they did not start.
    auto start = [&given](const ax::bench::ServerBuild& build) {
        ax::bench::PinThreads(::getpid(), given);
        auto soak = std::make_unique<Soak>(build);
        if (soak->Start()) return soak;
        ax::bench::Failed(build.name + "'s servers did not start");
        soak->Finish();
        return std::unique_ptr<Soak>();
    };
    std::vector<std::unique_ptr<Soak>> runs;
    const char* together = std::getenv("AX_BENCH_TOGETHER");
    if (together != nullptr && std::string(together) == "1") {
        // all builds' servers filled first, then their runs at the same time
        for (const ax::bench::ServerBuild& build : builds)
            if (auto soak = start(build)) runs.push_back(std::move(soak));
        std::vector<std::thread> threads;
        for (const auto& run : runs) threads.emplace_back([&run] { run->Run(); });
        for (auto& t : threads) t.join();
        for (const auto& run : runs) run->Finish();
    } else {
        for (const ax::bench::ServerBuild& build : builds) {
            auto soak = start(build);
            if (!soak) continue;
            soak->Run();
            soak->Finish();
            runs.push_back(std::move(soak));
        }
    }
    std::printf("\nPSS at rest (MiB), both servers summed, with the product server's and its peak in brackets\n");
    std::printf("  %6s", "minute");
    for (const auto& run : runs) std::printf("  %-32s", run->Name().c_str());
    std::printf("\n");
    size_t lines = 0;
    for (const auto& run : runs) lines = std::max(lines, run->Marks().size());
    for (size_t k = 0; k < lines; ++k) {
        std::printf("  %6.0f", runs.empty() || k >= runs.front()->Marks().size() ? 0.0 : runs.front()->Marks()[k].minutes);
        for (const auto& run : runs) {
            if (k >= run->Marks().size()) {
                std::printf("  %-32s", "");
                continue;
            }
            const Mark& m = run->Marks()[k];
            char cell[64];
            std::snprintf(cell, sizeof cell, "%6.1f (%6.1f, peak %6.1f)", m.serverRest + m.directoryRest,
                          m.serverRest, m.serverPeak);
            std::printf("  %-32s", cell);
        }
        std::printf("\n");
    }
    return ax::bench::ExitStatus();
}
