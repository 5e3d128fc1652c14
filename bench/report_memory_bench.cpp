// The product server's memory around a burst of list reports: 16 clients,
// each logged on as a user of its own, run a list report of a 10,000-defect
// project (number, summary, status, priority and type of every defect) at
// the same moment. Counted: the server's resident memory before the burst,
// its peak during it and what it keeps once the burst is over, the seconds
// the burst took, and the load average of the machine beside them.
//
// AX_BENCH_DIR chooses the folder (default: the temp folder), AX_BENCH_DEFECTS
// the number of defects (10000), AX_BENCH_REPORTS the reports at once (16);
// AX_BENCH_SMOKE (bench_run.h). A failed report is a failed step.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_run.h"
#include "bench/process_figures.h"
#include "messages/ax_report_messages.h"
#include "model/report.h"
#include "model/report_data.h"
#include "testing/two_servers.h"

namespace {

std::string ReportMemoryLogin(int i) {
    return "reporter" + std::to_string(i);
}

// One client's list report of every defect, shared so that any user runs it.
std::unique_ptr<CAXRequestResponse> RunDefectListReport(ax::testing::TrackerClient& client) {
    auto* report = new CListReport();
    report->m_title.Assign("Every defect");
    for (int32_t field : {1, 2, 6, 3, 4}) report->m_columns.AppendValue(field);
    report->m_styleSheet.m_name.Assign("NonDetailReport.xslt");
    report->m_styleSheet.m_reportType = kReportTypeList;
    report->m_styleSheet.m_scope = kStyleScopeServer;
    report->m_accessStatus = kReportShared;
    auto* data = new CAXItemListReportData();
    data->SetReport(report, true);
    CAXRequestRunReportHTMLFiles request;
    request.m_data.object = data;
    request.m_data.owns = 1;
    request.m_graphicAddress.Assign("CLIENT/");
    return client.Ask(request);
}

void BM_ServerMemoryAroundListReportsAtOnce(benchmark::State& state) {
    namespace fs = std::filesystem;
    const char* base = std::getenv("AX_BENCH_DIR");
    const std::string folder = (fs::path(base && *base ? base : fs::temp_directory_path().string()) /
                                ("ax_bench_report_memory_" + std::to_string(::getpid())))
                                   .string();
    fs::remove_all(folder);
    fs::create_directories(folder);
    const int defects = ax::bench::Setting("AX_BENCH_DEFECTS", 10000, 200);
    const int reports = ax::bench::Setting("AX_BENCH_REPORTS", 16, 2);
    std::vector<std::string> logins;
    for (int i = 0; i < reports; ++i) logins.push_back(ReportMemoryLogin(i));
    auto servers = std::make_unique<ax::testing::TwoServers>(
        folder, ax::testing::ServerPrograms{AX_SERVER_BINARY, AX_DIRSERVER_BINARY, AX_DIRECTORY_DTD});
    ax::testing::TwoServersSetup setup;
    setup.productPasswordHashing = !ax::bench::Smoke();
    setup.otherUsers = logins;
    setup.fillProject = [&](const std::string& project) {
        std::string why;
        const bool ok = ax::testing::AddDefects(project, defects, &why) &&
                        ax::testing::AddProjectUsers(project, logins, 0, &why);
        if (!ok) std::fprintf(stderr, "bench_reports: %s\n", why.c_str());
        return ok;
    };
    std::string why;
    if (!servers->Start(setup, &why)) {
        state.SkipWithError(("the servers did not start: " + why).c_str());
        return;
    }
    std::vector<std::unique_ptr<ax::testing::TrackerClient>> clients;
    for (int i = 0; i < reports; ++i) {
        auto client = std::make_unique<ax::testing::TrackerClient>(servers->ServerPort());
        auto logon = client->Connect() ? client->LogOn(servers->ProjectId(), logins[static_cast<size_t>(i)],
                                                       servers->PasswordOf(logins[static_cast<size_t>(i)]))
                                       : nullptr;
        if (!logon || logon->GetStatus() != 0) {
            state.SkipWithError(("a client could not log on: " + client->StatusText()).c_str());
            return;
        }
        clients.push_back(std::move(client));
    }
    const pid_t server = servers->ServerPid();
    double before = 0, peak = 0, after = 0, seconds = 0;
    long failed = 0;
    std::string load;
    for (auto _ : state) {
        load = ax::bench::LoadAverage();
        before = ax::bench::RssMiB(server);
        ax::bench::ResetPeakRss(server);
        std::vector<uint8_t> statuses(clients.size(), 255);
        std::vector<std::thread> threads;
        const auto start = std::chrono::steady_clock::now();
        for (size_t i = 0; i < clients.size(); ++i)
            threads.emplace_back([&, i] {
                auto answer = RunDefectListReport(*clients[i]);
                statuses[i] = answer ? answer->GetStatus() : 255;
            });
        for (auto& t : threads) t.join();
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        peak = ax::bench::PeakRssMiB(server);
        after = ax::bench::RssMiB(server);
        for (uint8_t status : statuses) failed += status != 0 ? 1 : 0;
    }
    state.counters["rss_before_MiB"] = before;
    state.counters["rss_peak_MiB"] = peak;
    state.counters["rss_after_MiB"] = after;
    state.counters["burst_s"] = seconds;
    state.counters["failed"] = static_cast<double>(failed);
    if (failed > 0) ax::bench::Failed(std::to_string(failed) + " of the reports at once failed");
    std::printf("%d list reports of %d defects at once: ambrix-server RSS %.1f MiB before, peak %.1f, %.1f after "
                "(kept %+.1f MiB); %.1f s, %ld failed (load average %s, after %s)\n",
                reports, defects, before, peak, after, after - before, seconds, failed, load.c_str(),
                ax::bench::LoadAverage().c_str());
    clients.clear();
    servers->Stop();
    servers.reset();
    fs::remove_all(folder);
}

}  // namespace

BENCHMARK(BM_ServerMemoryAroundListReportsAtOnce)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
