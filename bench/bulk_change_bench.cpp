// A bulk change over every defect of a 100,000-defect project beside two
// desktop clients saving defects and a client renumbering one, against both
// real server programs on 127.0.0.1. The change puts a text in front of every
// summary; the last defect of the selection has a summary that would grow
// beyond its field, so the change is refused whole after every defect was
// checked and nothing is written: what is measured is the check of the whole
// selection. Printed: the bulk change's duration, the savers' and the
// renumberer's p50, p95 and worst alone and beside the bulk changes, what was
// done and refused, and the load average before and after each loop. The
// same loops run against a previous build's two server programs in the same
// run, one build after the other, each on a project of its own.
//
// AX_BENCH_PREVIOUS: the previous build's folder (filled_servers.h); without
// it only this build runs. AX_BENCH_SMOKE (bench_run.h); AX_BENCH_DIR chooses the folder (default:
// the temp folder), AX_BENCH_DEFECTS the project's size (100000),
// AX_BENCH_SECONDS the length of each loop (10), AX_BENCH_SERVER_CPUS as
// bench_web_page. A failed save or renumber, or a bulk change not refused as
// planned, is a failed step (bench_run.h).
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_run.h"
#include "bench/defect_edit.h"
#include "bench/filled_servers.h"
#include "bench/process_figures.h"
#include "messages/ax_config_messages.h"
#include "messages/ax_defect_messages.h"
#include "model/bulk_change.h"
#include "model/record_kinds.h"
#include "model/record_list.h"
#include "server/session/server_message_factory.h"
#include "testing/two_servers.h"

namespace fs = std::filesystem;
using ax::bench::LoadAverage;
using ax::bench::Ms;
using ax::bench::Percentile;
using ax::bench::SteadyClock;

namespace {

constexpr int kSavers = 2;
const char* const kBulker = "bulker";
const char* const kRenumberer = "renumberer";

std::string SaverLogin(int i) {
    return "saver" + std::to_string(i);
}

// What one loop measured.
struct Loop {
    std::vector<double> saveMs, renumberMs, bulkMs;
    long saves = 0, failedSaves = 0, renumbers = 0, failedRenumbers = 0, bulks = 0, failedBulks = 0;
    std::string loadBefore, loadAfter;
};

class BulkChange {
public:
    BulkChange(ax::bench::ServerBuild build, int defects) : build_(std::move(build)), defects_(defects) {}

    bool Start() {
        ax::bench::FilledServers s;
        s.program = "bench_bulk_change";
        s.folderTag = "_" + build_.name;
        s.programs = build_.programs;
        s.defects = defects_;
        s.logins = {kBulker, kRenumberer};
        for (int i = 0; i < kSavers; ++i) s.logins.push_back(SaverLogin(i));
        int cores = 0;
        return ax::bench::StartFilledServers(s, &servers_, &folder_, &cores) && Prepare();
    }

    void Run() {
        alone_ = Measure(false);
        beside_ = Measure(true);
        Print();
    }

    void Finish() {
        for (auto& c : clients_)
            if (c) c->LogOff();
        clients_.clear();
        if (!servers_) return;
        servers_->Stop();
        servers_.reset();
        fs::remove_all(folder_);
    }

private:
    std::unique_ptr<ax::testing::TrackerClient> LogOn(const std::string& login) {
        auto c = std::make_unique<ax::testing::TrackerClient>(servers_->ServerPort());
        auto logon = c->Connect() ? c->LogOn(servers_->ProjectId(), login, servers_->PasswordOf(login)) : nullptr;
        if (!logon || logon->GetStatus() != 0) {
            ax::bench::Failed(login + " could not log on: " + c->StatusText());
            return nullptr;
        }
        return c;
    }

    // Every client logged on, the defects' ids, and the last one's summary
    // made as long as its field holds.
    bool Prepare() {
        for (const std::string& login : {std::string(kBulker), std::string(kRenumberer)}) {
            clients_.push_back(LogOn(login));
            if (!clients_.back()) return false;
        }
        for (int i = 0; i < kSavers; ++i) {
            clients_.push_back(LogOn(SaverLogin(i)));
            if (!clients_.back()) return false;
        }
        auto list = clients_[0]->List(kRecordKindDefect);
        for (int32_t r = 1;
             list && list->m_recordList.object && r <= list->m_recordList.object->GetRowCount(); ++r)
            ids_.push_back(list->m_recordList.object->GetRowRecordId(r));
        if (ids_.size() < static_cast<size_t>(kSavers + 2)) {
            ax::bench::Failed("the list held " + std::to_string(ids_.size()) + " defects");
            return false;
        }
        if (!ax::bench::EditDefect(*clients_[0], ids_.back(), std::string(255, 'x'), nullptr)) {
            ax::bench::Failed("the last defect's summary could not be made long");
            return false;
        }
        return true;
    }

    // The savers and the renumberer for the loop's span, the bulker beside
    // them when asked.
    Loop Measure(bool withBulk) {
        Loop out;
        const auto span = std::chrono::seconds(ax::bench::Setting("AX_BENCH_SECONDS", 10, 1));
        out.loadBefore = LoadAverage();
        std::atomic<bool> stop{false};
        std::mutex figures;
        std::vector<std::thread> threads;
        for (int i = 0; i < kSavers; ++i)
            threads.emplace_back([&, i] {
                ax::testing::TrackerClient& c = *clients_[2 + i];
                long n = 0;
                while (!stop) {
                    // Each saver edits defects of its own, never the renumbered
                    // first one nor the long last one.
                    const size_t at =
                        1 + (static_cast<size_t>(n) * kSavers + static_cast<size_t>(i)) % (ids_.size() - 2);
                    const auto t0 = SteadyClock::now();
                    const bool ok =
                        ax::bench::EditDefect(c, ids_[at], SaverLogin(i) + " edit " + std::to_string(++n), nullptr);
                    const double ms = Ms(t0, SteadyClock::now());
                    std::lock_guard hold(figures);
                    if (ok) {
                        ++out.saves;
                        out.saveMs.push_back(ms);
                    } else {
                        ++out.failedSaves;
                    }
                }
            });
        threads.emplace_back([&] {
            ax::testing::TrackerClient& c = *clients_[1];
            int32_t first = 50000000;
            while (!stop) {
                CAXRequestRenumberDefects renumber;
                renumber.m_firstNumber = first++;
                renumber.m_conflictCheck = 1;
                renumber.m_defectIds.AppendValue(ids_.front());
                const auto t0 = SteadyClock::now();
                auto answer = c.Ask(renumber);
                const double ms = Ms(t0, SteadyClock::now());
                std::lock_guard hold(figures);
                if (answer && answer->GetStatus() == 0) {
                    ++out.renumbers;
                    out.renumberMs.push_back(ms);
                } else {
                    ++out.failedRenumbers;
                }
            }
        });
        if (withBulk)
            threads.emplace_back([&] {
                ax::testing::TrackerClient& c = *clients_[0];
                while (!stop) {
                    auto change = std::make_unique<CBulkFieldChange>();
                    for (int32_t id : ids_) change->m_defectIds.AppendValue(id);
                    change->m_general->m_text = "BULK ";
                    CAXRequestSaveEditBulkFieldChanges request;
                    request.m_change.object = change.release();
                    request.m_change.owns = 1;
                    const auto t0 = SteadyClock::now();
                    auto answer = c.Ask(request);
                    const double ms = Ms(t0, SteadyClock::now());
                    std::lock_guard hold(figures);
                    // Refused at the last defect: every one was checked, none written.
                    if (answer && answer->GetStatus() != 0) {
                        ++out.bulks;
                        out.bulkMs.push_back(ms);
                    } else {
                        ++out.failedBulks;
                    }
                }
            });
        const auto start = SteadyClock::now();
        while (SteadyClock::now() - start < span) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        stop = true;
        for (auto& t : threads) t.join();
        out.loadAfter = LoadAverage();
        const std::string where = withBulk ? " beside bulk changes" : " alone";
        if (out.failedSaves > 0 || out.saves == 0)
            ax::bench::Failed(std::to_string(out.failedSaves) + " saves failed" + where + ", " +
                              std::to_string(out.saves) + " went through");
        if (out.failedRenumbers > 0 || out.renumbers == 0)
            ax::bench::Failed(std::to_string(out.failedRenumbers) + " renumbers failed" + where + ", " +
                              std::to_string(out.renumbers) + " went through");
        if (withBulk && (out.failedBulks > 0 || out.bulks == 0))
            ax::bench::Failed(std::to_string(out.failedBulks) + " bulk changes were not refused as planned, " +
                              std::to_string(out.bulks) + " were");
        return out;
    }

    void Print() {
        auto row = [](const char* what, std::vector<double>& alone, std::vector<double>& beside) {
            const double aWorst = alone.empty() ? 0 : Percentile(alone, 1.0);
            const double bWorst = beside.empty() ? 0 : Percentile(beside, 1.0);
            std::printf("  %-28s %9.2f %9.2f %9.2f   %9.2f %9.2f %9.2f\n", what, Percentile(alone, 0.50),
                        Percentile(alone, 0.95), aWorst, Percentile(beside, 0.50), Percentile(beside, 0.95),
                        bWorst);
        };
        std::printf("\n%s build, %d defects, ms %9s %9s %9s   %9s %9s %9s\n", build_.name.c_str(), defects_,
                    "p50", "p95", "worst", "p50", "p95", "worst");
        std::printf("  %-28s %29s   %29s\n", "", "alone", "beside bulk changes");
        row("defect edit (2 savers)", alone_.saveMs, beside_.saveMs);
        row("renumber of one defect", alone_.renumberMs, beside_.renumberMs);
        std::vector<double> none;
        row("bulk change (all defects)", none, beside_.bulkMs);
        std::printf("  edits %ld / %ld, renumbers %ld / %ld, bulk changes %ld (failed %ld + %ld, %ld + %ld)\n",
                    alone_.saves, beside_.saves, alone_.renumbers, beside_.renumbers, beside_.bulks,
                    alone_.failedSaves, beside_.failedSaves, alone_.failedRenumbers, beside_.failedRenumbers);
        std::printf("  load average: alone %s -> %s; beside bulk changes %s -> %s\n", alone_.loadBefore.c_str(),
                    alone_.loadAfter.c_str(), beside_.loadBefore.c_str(), beside_.loadAfter.c_str());
    }

    ax::bench::ServerBuild build_;
    int defects_;
    std::string folder_;
    std::unique_ptr<ax::testing::TwoServers> servers_;
    std::vector<std::unique_ptr<ax::testing::TrackerClient>> clients_;
    std::vector<int32_t> ids_;
    Loop alone_, beside_;
};

}  // namespace

int main() {
    StartWinSock();
    ServerMessageFactory();
    const int defects = ax::bench::Smoke() ? 200 : ax::bench::Setting("AX_BENCH_DEFECTS", 100000, 200);
    const std::vector<int> given = ax::bench::AllowedCpus(::getpid());
    for (const ax::bench::ServerBuild& build :
         ax::bench::ComparedBuilds({AX_SERVER_BINARY, AX_DIRSERVER_BINARY, AX_DIRECTORY_DTD})) {
        // Each build's servers are pinned apart anew from all the cores this program was given.
        ax::bench::PinThreads(::getpid(), given);
        BulkChange bench(build, defects);
        if (bench.Start()) {
            bench.Run();
        } else {
            ax::bench::Failed(build.name + "'s servers with " + std::to_string(defects) + " defects did not start");
        }
        bench.Finish();
    }
    return ax::bench::ExitStatus();
}
