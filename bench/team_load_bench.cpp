// A team's load on both real server programs on 127.0.0.1: ambrix-server with
// its cipher option on (every connection agrees a session cipher) beside a
// real norvane-dirserver, both hashing passwords as the product does, one
// project of 10,000 defects, and 50 clients, each
// logged on as a directory user of its own, in a closed loop:
//   desktop  connect, log on, fetch the whole defect list, log off
//   web      connect as the web client, log on, fetch the first page of the
//            defect list (100 rows), log off
//   edit     each client logged on once: open a random defect of its own
//            share with its lock, save it with a changed summary, release
//            it; meanwhile AX_BENCH_READERS more clients (10) fetch the whole
//            defect list in a loop, and AX_BENCH_REPORTERS more (none unless
//            set) each run a list report of every defect in a loop
// Each loop runs for a fixed time. Printed per loop: loops per second, the
// 50th/95th/99th percentile of each operation and of the whole round, the
// failed rounds, the CPU time of each server (seconds, cores busy, and
// milliseconds per round, which is one log-on; for the edit loop, per save
// and, for its clients' log-ons before it, per log-on); at the end, the peak
// resident memory of both servers summed. The load average of the machine is
// printed beside each loop, since the clients share the machine with the
// servers. A failed round or log-on is a failed step (bench_run.h): the
// program says what failed and exits with status 1.
//
// AX_BENCH_SMOKE (bench_run.h); AX_BENCH_DIR chooses the folder (default: the temp folder), AX_BENCH_DEFECTS
// the number of defects (10000), AX_BENCH_CLIENTS the clients (50),
// AX_BENCH_SECONDS the length of each loop (10), AX_BENCH_LOOPS the loops to
// run (names separated by commas; default all three). AX_BENCH_SERVER_CPUS,
// a CPU list such as "0-2", keeps both servers on those CPUs and the clients
// on the others, so that the servers' share of the machine is known: the
// desktop loop then reports its loops per second against what the servers'
// CPUs could give at the CPU the loop cost them (cores / CPU per loop).
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
#include "foundation/protocol/ax_message_factory.h"
#include "messages/ax_record_list_messages.h"
#include "messages/ax_report_messages.h"
#include "model/defect.h"
#include "model/record_list.h"
#include "model/report.h"
#include "model/report_data.h"
#include "server/session/server_message_factory.h"
#include "testing/two_servers.h"

namespace fs = std::filesystem;
using ax::bench::CpuSeconds;
using ax::bench::LoadAverage;
using ax::bench::PeakRssMiB;
using ax::bench::PinThreads;

namespace {

constexpr int32_t kDefects = AXFourCC("dfct");
constexpr uint16_t kWebClient = 3;
constexpr int kPageRows = 100;

// Like ax::bench::Setting, but a setting of 0 stands (a loop run without that kind of client).
int EnvCount(const char* name, int normal, int smoke) {
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::max(0, std::atoi(text))
           : ax::bench::Smoke()             ? smoke
                                            : normal;
}

std::chrono::seconds LoopSpan() {
    return std::chrono::seconds(ax::bench::Setting("AX_BENCH_SECONDS", 10, 1));
}

using Clock = ax::bench::SteadyClock;
using ax::bench::Ms;
using ax::bench::Percentile;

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

enum EditOperation { kOpen, kSave, kRelease, kReadList, kReport, kEditOperations };
const char* const kEditOperationNames[kEditOperations] = {"open", "save", "release", "read list", "report"};

// A page and nothing more: the run's cost is the server's (table and data file).
constexpr const char* kBenchReportSheet =
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
    "<xsl:template match=\"/\"><html/></xsl:template></xsl:stylesheet>";

// A shared list report of every defect (number and summary) with its own sheet.
void MakeBenchReportRun(CAXRequestRunReportHTMLFiles& request) {
    auto* report = new CListReport();
    report->m_columns.AppendValue(1);
    report->m_columns.AppendValue(2);
    report->m_accessStatus = kReportShared;
    report->m_styleSheet.m_name.Assign("bench.xslt");
    report->m_styleSheet.m_reportType = kReportTypeList;
    report->m_styleSheet.m_scope = kStyleScopeLocal;
    auto* data = new CAXItemListReportData();
    data->SetReport(report, true);
    data->m_reportText.Assign(kBenchReportSheet);
    request.m_data.object = data;
    request.m_graphicAddress.Assign("CLIENT/");
}

struct EditLatencies {
    std::vector<double> ms[kEditOperations];
    long failures = 0;

    void Add(const EditLatencies& other) {
        for (int op = 0; op < kEditOperations; ++op)
            ms[op].insert(ms[op].end(), other.ms[op].begin(), other.ms[op].end());
        failures += other.failures;
    }
};

class TeamLoad {
public:
    bool Start() {
        defects_ = ax::bench::Setting("AX_BENCH_DEFECTS", 10000, 200);
        clients_ = ax::bench::Setting("AX_BENCH_CLIENTS", 50, 4);
        readers_ = EnvCount("AX_BENCH_READERS", 10, 2);
        reporters_ = EnvCount("AX_BENCH_REPORTERS", 0, 1);
        ax::bench::FilledServers s;
        s.program = "bench_team_load";
        s.programs = {AX_SERVER_BINARY, AX_DIRSERVER_BINARY, AX_DIRECTORY_DTD};
        s.defects = defects_;
        for (int i = 0; i < clients_ + readers_ + reporters_; ++i) s.logins.push_back(Login(i));
        s.listRows = kPageRows;
        s.encryption = true;
        if (!ax::bench::StartFilledServers(s, &servers_, &folder_, &serverCores_, &fillSeconds_)) return false;
        ax::testing::TrackerClient probe(servers_->ServerPort());
        if (!probe.Connect() || !probe.IsEnciphering()) {
            std::fprintf(stderr, "bench_team_load: the connection agreed no session cipher\n");
            return false;
        }
        std::printf(
            "%d clients (%d directory users), cipher on, passwords hashed %s, %d defects (made in %.1f s)\n",
            clients_, clients_,
            ax::bench::Smoke() ? "at the tests' cheap work factor" : "as the product does", defects_,
            fillSeconds_);
        return true;
    }

    // Runs one loop for the configured time and prints its figures.
    void Loop(const char* name, uint16_t kind, bool wholeList) {
        const auto span = LoopSpan();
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
        if (all.failures > 0 || rounds == 0)
            ax::bench::Failed(std::string(name) + " loop: " + std::to_string(all.failures) +
                              " rounds failed, " + std::to_string(rounds) + " went through");
        std::printf("  CPU: ambrix-server %.2f s (%.2f cores, %.2f ms per round), norvane-dirserver %.2f s "
                    "(%.2f cores, %.2f ms per round); a round is one log-on\n",
                    serverUsed, serverUsed / seconds, serverUsed * perRound, directoryUsed,
                    directoryUsed / seconds, directoryUsed * perRound);
        const double msPerRound = (serverUsed + directoryUsed) * perRound;
        if (rounds > 0 && msPerRound > 0) {
            const double bound = serverCores_ * 1000.0 / msPerRound;
            std::printf("  bound by CPU: %.1f loops/s is %.0f%% of %.1f (%d cores of the servers / %.2f ms of both "
                        "servers' CPU per round)\n",
                        static_cast<double>(rounds) / seconds, 100.0 * static_cast<double>(rounds) / seconds / bound,
                        bound, serverCores_, msPerRound);
        }
    }

    // The edit loop: each client logs on once, then opens, saves and
    // releases defects of its own share (no two clients ask for the same
    // defect) while the readers fetch the whole list.
    void EditLoop() {
        const auto span = LoopSpan();
        const pid_t server = servers_->ServerPid(), directory = servers_->DirectoryPid();
        std::vector<std::unique_ptr<ax::testing::TrackerClient>> editors, readers, reporters;
        std::vector<int32_t> ids;
        const int logons = clients_ + readers_ + reporters_;
        const double serverBeforeLogOns = CpuSeconds(server), directoryBeforeLogOns = CpuSeconds(directory);
        for (int i = 0; i < logons; ++i) {
            auto c = std::make_unique<ax::testing::TrackerClient>(servers_->ServerPort());
            auto logon = c->Connect() ? c->LogOn(servers_->ProjectId(), Login(i), servers_->PasswordOf(Login(i)))
                                      : nullptr;
            if (!logon || logon->GetStatus() != 0) {
                ax::bench::Failed("edit loop: " + Login(i) + " could not log on: " + c->StatusText());
                return;
            }
            (i < clients_ ? editors : i < clients_ + readers_ ? readers : reporters).push_back(std::move(c));
        }
        std::printf("\nedit loop's %d log-ons, one after the other: CPU per log-on ambrix-server %.2f ms, "
                    "norvane-dirserver %.2f ms\n",
                    logons, (CpuSeconds(server) - serverBeforeLogOns) * 1000.0 / logons,
                    (CpuSeconds(directory) - directoryBeforeLogOns) * 1000.0 / logons);
        {
            auto list = editors.front()->List(kDefects);
            for (int32_t r = 1; list && list->m_recordList.object && r <= list->m_recordList.object->GetRowCount();
                 ++r)
                ids.push_back(list->m_recordList.object->GetRowRecordId(r));
        }
        if (ids.size() < static_cast<size_t>(clients_)) {
            ax::bench::Failed("edit loop: the list held " + std::to_string(ids.size()) + " defects");
            return;
        }
        const std::string loadBefore = LoadAverage();
        const double serverCpu = CpuSeconds(server), directoryCpu = CpuSeconds(directory);
        std::atomic<bool> stop{false};
        std::vector<EditLatencies> perEditor(editors.size()), perReader(readers.size()),
            perReporter(reporters.size());
        std::vector<std::thread> threads;
        const auto start = Clock::now();
        for (size_t i = 0; i < editors.size(); ++i)
            threads.emplace_back([&, i] {
                std::mt19937 random(static_cast<uint32_t>(i) + 1);
                const size_t share = ids.size() / editors.size();
                while (!stop) {
                    const int32_t id = ids[i + editors.size() * (random() % share)];
                    EditRound(*editors[i], id, perEditor[i]);
                }
            });
        for (size_t i = 0; i < readers.size(); ++i)
            threads.emplace_back([&, i] {
                while (!stop) {
                    const auto t0 = Clock::now();
                    auto list = readers[i]->List(kDefects);
                    if (!list || list->GetStatus() != 0 || list->m_rowCount != defects_)
                        ++perReader[i].failures;
                    else
                        perReader[i].ms[kReadList].push_back(Ms(t0, Clock::now()));
                }
            });
        for (size_t i = 0; i < reporters.size(); ++i)
            threads.emplace_back([&, i] {
                while (!stop) {
                    const auto t0 = Clock::now();
                    CAXRequestRunReportHTMLFiles run;
                    MakeBenchReportRun(run);
                    std::unique_ptr<CAXRequestResponse> answer;
                    if (!reporters[i]->Connection().Transact(&run, answer, [](CAXRequest*) {}) || !answer ||
                        answer->GetStatus() != 0)
                        ++perReporter[i].failures;
                    else
                        perReporter[i].ms[kReport].push_back(Ms(t0, Clock::now()));
                }
            });
        std::this_thread::sleep_for(span);
        stop = true;
        for (auto& t : threads) t.join();
        const double seconds = Ms(start, Clock::now()) / 1000.0;
        const double serverUsed = CpuSeconds(server) - serverCpu;
        const double directoryUsed = CpuSeconds(directory) - directoryCpu;
        EditLatencies all;
        for (const EditLatencies& l : perReporter) all.Add(l);
        for (const EditLatencies& l : perEditor) all.Add(l);
        for (const EditLatencies& l : perReader) all.Add(l);
        const size_t saves = all.ms[kSave].size();
        std::printf("\nedit loop: %zu clients editing, %zu reading the whole list, %zu running reports: %zu saves in "
                    "%.1f s, %.1f saves/s, %zu lists, %zu reports, %ld errors (load average %s, after %s)\n",
                    editors.size(), readers.size(), reporters.size(), saves, seconds,
                    static_cast<double>(saves) / seconds, all.ms[kReadList].size(), all.ms[kReport].size(),
                    all.failures, loadBefore.c_str(), LoadAverage().c_str());
        std::printf("  %-10s %9s %9s %9s\n", "ms", "p50", "p95", "p99");
        for (int op = 0; op < kEditOperations; ++op) {
            std::vector<double>& v = all.ms[op];
            std::printf("  %-10s %9.2f %9.2f %9.2f\n", kEditOperationNames[op], Percentile(v, 0.50),
                        Percentile(v, 0.95), Percentile(v, 0.99));
        }
        if (all.failures > 0) ax::bench::Failed("edit loop: " + std::to_string(all.failures) + " errors");
        if (saves == 0) ax::bench::Failed("edit loop: no save went through");
        std::printf("  CPU: ambrix-server %.2f s (%.2f cores, %.3f ms per save), norvane-dirserver %.2f s\n",
                    serverUsed, serverUsed / seconds, saves > 0 ? serverUsed * 1000.0 / static_cast<double>(saves) : 0,
                    directoryUsed);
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

    // Open with lock, save with a changed summary, release; a refused or
    // failed step ends the round, counted as an error.
    void EditRound(ax::testing::TrackerClient& c, int32_t id, EditLatencies& out) {
        ax::bench::DefectEditMs ms;
        if (!ax::bench::EditDefect(c, id, "Edited " + std::to_string(++edits_), &ms)) {
            ++out.failures;
            return;
        }
        out.ms[kOpen].push_back(ms.open);
        out.ms[kSave].push_back(ms.save);
        out.ms[kRelease].push_back(ms.release);
    }

    std::unique_ptr<ax::testing::TwoServers> servers_;
    std::atomic<long> edits_{0};
    int readers_ = 0;
    int reporters_ = 0;
    std::string folder_;
    int defects_ = 0;
    int clients_ = 0;
    double fillSeconds_ = 0;
    int serverCores_ = 1;
};

}  // namespace

int main() {
    StartWinSock();
    ServerMessageFactory();
    TeamLoad load;
    if (!load.Start()) return 1;
    const char* chosen = std::getenv("AX_BENCH_LOOPS");
    const std::string loops = chosen != nullptr && *chosen ? "," + std::string(chosen) + "," : ",desktop,web,edit,";
    auto runs = [&](const char* name) { return loops.find("," + std::string(name) + ",") != std::string::npos; };
    if (runs("desktop")) load.Loop("desktop", ax::testing::TrackerClient::kDesktop, true);
    if (runs("web")) load.Loop("web", kWebClient, false);
    if (runs("edit")) load.EditLoop();
    load.Finish();
    return ax::bench::ExitStatus();
}
