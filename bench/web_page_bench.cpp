// The web list's first page on a project of 10,000 and on one of 100,000
// defects, against both real server programs on 127.0.0.1 (cipher on): one
// web client in a closed loop (connect, log on, fetch the first page of the
// defect list, 100 rows, log off), first alone and then beside two desktop
// clients that each open, save and release defects of their own share in a
// loop. Printed per project, side by side: the page's p50 and p95 alone and
// beside the saves with their ratio, the pages and saves made, the product
// server's CPU per round, and the load average before and after each loop;
// at the end the page's cost at the largest project against the smallest.
//
// AX_BENCH_SMOKE (bench_run.h); AX_BENCH_DIR chooses the folder (default:
// the temp folder), AX_BENCH_DEFECTS the project sizes (a list such as
// "10000,100000", the default), AX_BENCH_SECONDS the length of each loop (10),
// AX_BENCH_SERVER_CPUS a CPU list that keeps both servers on those CPUs and
// the clients on the others (as bench_team_load).
// A failed round or save is a failed step (bench_run.h).
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_run.h"
#include "bench/defect_edit.h"
#include "bench/filled_servers.h"
#include "bench/process_figures.h"
#include "model/record_kinds.h"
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

constexpr uint16_t kWebClient = 3;
constexpr int kPageRows = 100;
constexpr int kSavers = 2;
const char* const kPager = "pager";

std::string SaverLogin(int i) {
    return "saver" + std::to_string(i);
}

std::vector<int> ProjectSizes() {
    if (ax::bench::Smoke()) return {200};
    const char* text = std::getenv("AX_BENCH_DEFECTS");
    std::vector<int> sizes;
    std::istringstream parts(text != nullptr && *text != '\0' ? text : "10000,100000");
    std::string part;
    while (std::getline(parts, part, ','))
        if (std::atoi(part.c_str()) > 0) sizes.push_back(std::atoi(part.c_str()));
    return sizes;
}

// What one loop measured.
struct PageLoop {
    std::vector<double> pageMs;
    long pages = 0, failedPages = 0, saves = 0, failedSaves = 0;
    double seconds = 0, serverCpu = 0;
    std::string loadBefore, loadAfter;
};

class WebPage {
public:
    explicit WebPage(int defects) : defects_(defects) {}

    bool Start() {
        ax::bench::FilledServers s;
        s.program = "bench_web_page";
        s.folderTag = "_" + std::to_string(defects_);
        s.programs = {AX_SERVER_BINARY, AX_DIRSERVER_BINARY, AX_DIRECTORY_DTD};
        s.defects = defects_;
        s.logins = {kPager};
        for (int i = 0; i < kSavers; ++i) s.logins.push_back(SaverLogin(i));
        s.listRows = kPageRows;
        s.encryption = true;
        int cores = 0;
        return ax::bench::StartFilledServers(s, &servers_, &folder_, &cores);
    }

    // The pager alone, then beside the savers; each for the loop's span.
    void Run() {
        alone_ = Loop(false);
        beside_ = Loop(true);
        Print();
    }

    double AloneP50() { return Percentile(alone_.pageMs, 0.50); }
    int Defects() const { return defects_; }

    void Finish() {
        servers_->Stop();
        servers_.reset();
        fs::remove_all(folder_);
    }

private:
    PageLoop Loop(bool withSaves) {
        PageLoop out;
        const auto span = std::chrono::seconds(ax::bench::Setting("AX_BENCH_SECONDS", 10, 1));
        std::vector<std::unique_ptr<ax::testing::TrackerClient>> savers;
        std::vector<int32_t> ids;
        if (withSaves && !LogOnSavers(savers, ids)) return out;
        const pid_t server = servers_->ServerPid();
        out.loadBefore = LoadAverage();
        const double cpuBefore = CpuSeconds(server);
        std::atomic<bool> stop{false};
        std::atomic<long> saves{0}, failedSaves{0};
        std::vector<std::thread> threads;
        for (size_t i = 0; i < savers.size(); ++i)
            threads.emplace_back([&, i] {
                std::mt19937 random(static_cast<uint32_t>(i) + 1);
                const size_t share = ids.size() / savers.size();
                long n = 0;
                while (!stop) {
                    const int32_t id = ids[i + savers.size() * (random() % share)];
                    const std::string summary =
                        SaverLogin(static_cast<int>(i)) + " edit " + std::to_string(++n);
                    if (ax::bench::EditDefect(*savers[i], id, summary, nullptr))
                        ++saves;
                    else
                        ++failedSaves;
                }
            });
        const auto start = SteadyClock::now();
        while (SteadyClock::now() - start < span) PageRound(out);
        out.seconds = Ms(start, SteadyClock::now()) / 1000.0;
        stop = true;
        for (auto& t : threads) t.join();
        out.serverCpu = CpuSeconds(server) - cpuBefore;
        out.saves = saves;
        out.failedSaves = failedSaves;
        out.loadAfter = LoadAverage();
        for (auto& saver : savers) saver->LogOff();
        if (out.failedPages > 0 || out.pages == 0)
            ax::bench::Failed(std::to_string(defects_) + " defects: " + std::to_string(out.failedPages) +
                              " page rounds failed, " + std::to_string(out.pages) + " went through");
        if (withSaves && (out.failedSaves > 0 || out.saves == 0))
            ax::bench::Failed(std::to_string(defects_) + " defects: " + std::to_string(out.failedSaves) +
                              " saves failed, " + std::to_string(out.saves) + " went through");
        return out;
    }

    // The savers logged on, and the defects' ids from the first one's list.
    bool LogOnSavers(std::vector<std::unique_ptr<ax::testing::TrackerClient>>& savers,
                     std::vector<int32_t>& ids) {
        for (int i = 0; i < kSavers; ++i) {
            auto c = std::make_unique<ax::testing::TrackerClient>(servers_->ServerPort());
            const std::string login = SaverLogin(i);
            auto logon =
                c->Connect() ? c->LogOn(servers_->ProjectId(), login, servers_->PasswordOf(login)) : nullptr;
            if (!logon || logon->GetStatus() != 0) {
                ax::bench::Failed(login + " could not log on: " + c->StatusText());
                return false;
            }
            savers.push_back(std::move(c));
        }
        auto list = savers.front()->List(kRecordKindDefect);
        for (int32_t r = 1;
             list && list->m_recordList.object && r <= list->m_recordList.object->GetRowCount(); ++r)
            ids.push_back(list->m_recordList.object->GetRowRecordId(r));
        if (ids.size() < static_cast<size_t>(kSavers)) {
            ax::bench::Failed("the list held " + std::to_string(ids.size()) + " defects");
            return false;
        }
        return true;
    }

    // One web round; only the page's request is timed.
    void PageRound(PageLoop& out) {
        ax::testing::TrackerClient c(servers_->ServerPort());
        auto greeting = c.Connect(kWebClient);
        auto logon = greeting && greeting->GetStatus() == 0
                         ? c.LogOn(servers_->ProjectId(), kPager, servers_->PasswordOf(kPager))
                         : nullptr;
        if (!logon || logon->GetStatus() != 0) {
            ++out.failedPages;
            return;
        }
        const auto t0 = SteadyClock::now();
        auto page = c.List(kRecordKindDefect);
        const auto t1 = SteadyClock::now();
        const bool whole = page && page->GetStatus() == 0 && page->m_totalCount == defects_ &&
                           page->m_rowCount == std::min(kPageRows, defects_);
        auto logoff = c.LogOff();
        if (!whole || !logoff || logoff->GetStatus() != 0) {
            ++out.failedPages;
            return;
        }
        ++out.pages;
        out.pageMs.push_back(Ms(t0, t1));
    }

    void Print() {
        const double a50 = Percentile(alone_.pageMs, 0.50), a95 = Percentile(alone_.pageMs, 0.95);
        const double b50 = Percentile(beside_.pageMs, 0.50), b95 = Percentile(beside_.pageMs, 0.95);
        auto ratio = [](double beside, double alone) { return alone > 0 ? beside / alone : 0.0; };
        auto cpuPerRound = [](const PageLoop& l) {
            return l.pages > 0 ? l.serverCpu * 1000.0 / l.pages : 0.0;
        };
        std::printf("\n%d defects: web first page (%d rows), ms  %10s %14s %8s\n", defects_, kPageRows,
                    "alone", "beside saves", "ratio");
        std::printf("  %-38s %10.2f %14.2f %8.2f\n", "p50", a50, b50, ratio(b50, a50));
        std::printf("  %-38s %10.2f %14.2f %8.2f\n", "p95", a95, b95, ratio(b95, a95));
        std::printf("  %-38s %10ld %14ld\n", "pages", alone_.pages, beside_.pages);
        std::printf("  %-38s %10s %14.1f\n", "saves/s (two clients)", "-",
                    beside_.seconds > 0 ? static_cast<double>(beside_.saves) / beside_.seconds : 0.0);
        std::printf("  %-38s %10.2f %14.2f\n", "ambrix-server CPU per page round, ms", cpuPerRound(alone_),
                    cpuPerRound(beside_));
        std::printf("  load average: alone %s -> %s; beside saves %s -> %s\n", alone_.loadBefore.c_str(),
                    alone_.loadAfter.c_str(), beside_.loadBefore.c_str(), beside_.loadAfter.c_str());
    }

    int defects_;
    std::string folder_;
    std::unique_ptr<ax::testing::TwoServers> servers_;
    PageLoop alone_, beside_;
};

}  // namespace

int main() {
    StartWinSock();
    ServerMessageFactory();
    std::printf("CPUs this program may use: %zu\n", ax::bench::AllowedCpus(::getpid()).size());
    std::vector<std::pair<int, double>> alone;
    // Each project's servers are kept apart from the clients anew: this
    // program's threads get back every CPU it was given first.
    const std::vector<int> given = ax::bench::AllowedCpus(::getpid());
    for (int defects : ProjectSizes()) {
        ax::bench::PinThreads(::getpid(), given);
        WebPage bench(defects);
        if (!bench.Start()) {
            ax::bench::Failed("the servers with " + std::to_string(defects) + " defects did not start");
            continue;
        }
        bench.Run();
        alone.emplace_back(defects, bench.AloneP50());
        bench.Finish();
    }
    if (alone.size() > 1 && alone.front().second > 0)
        std::printf(
            "\nweb first page alone, p50: %.2f ms at %d defects, %.2f ms at %d defects (%.2f times)\n",
            alone.front().second, alone.front().first, alone.back().second, alone.back().first,
            alone.back().second / alone.front().second);
    return ax::bench::ExitStatus();
}
