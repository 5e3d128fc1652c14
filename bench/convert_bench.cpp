// The conversion of a version 5.0 project of 10,000 defects, each with an
// assignment, a fix and a comment event and a reported-by record, into the
// current format with its users merged into a new directory database.
// Prints the defects converted per second and the conversion's peak memory
// (the peak resident set of the process that converts, which does nothing
// else), with the machine's load average beside them.
//
// The old project is written first, in a process of its own, from the
// conversion's own table declarations (testing/old_project_db.h). AX_BENCH_DIR
// chooses the folder (default: the temp folder); AX_BENCH_DEFECTS the number of
// defects (10000); AX_BENCH_SMOKE (bench_run.h).
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "bench/bench_run.h"
#include "convert/conversion_test_helpers.h"
#include "messages/directory/ds_password.h"
#include "testing/old_project_db.h"

namespace fs = std::filesystem;

namespace {

int DefectCount() {
    return ax::bench::Setting("AX_BENCH_DEFECTS", 10000, 100);
}

std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// Runs work in a child process; its exit status (-1 when it did not exit) and
// its peak resident set in KiB.
int InChild(long& peakKiB, const std::function<int()>& work) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) ::_exit(work());
    int status = 0;
    struct rusage usage {};
    if (child < 0 || ::wait4(child, &status, 0, &usage) != child) return -1;
    peakKiB = usage.ru_maxrss;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_ConvertVersion50Project(benchmark::State& state) {
    const int defects = DefectCount();
    const char* base = std::getenv("AX_BENCH_DIR");
    const fs::path root = fs::path(base && *base ? base : fs::temp_directory_path().string()) /
                          ("ax_bench_convert_" + std::to_string(::getpid()));
    fs::remove_all(root);
    const std::string old = (root / "old").string();
    long writerPeak = 0;
    const int written = InChild(writerPeak, [&] {
        ax::testing::OldProjectBuilder builder(old);
        ax::testing::FillMinimalOldProject(builder);
        ax::testing::AddOldDefects(builder, 1, defects);
        std::string why;
        if (builder.Write(&why)) return 0;
        std::fprintf(stderr, "bench_convert: %s\n", why.c_str());
        return 1;
    });
    if (written != 0) {
        state.SkipWithError("the old project could not be written");
        return;
    }
    double seconds = 0;
    long peakKiB = 0;
    for (auto _ : state) {
        fs::remove_all(root / "new");
        fs::remove_all(root / "directory");
        const auto start = std::chrono::steady_clock::now();
        const int converted = InChild(peakKiB, [&] {
            ax::testing::RecordingConversionHost host;
            const auto outcome = ax::testing::ConvertOldProject(old, (root / "new").string(),
                                                               (root / "directory").string(), host);
            if (outcome.converted) return 0;
            std::fprintf(stderr, "bench_convert: the conversion failed:\n%s", host.AllLines().c_str());
            return 1;
        });
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (converted != 0) {
            state.SkipWithError("the conversion failed");
            break;
        }
    }
    state.counters["defects_per_s"] = seconds > 0 ? defects / seconds : 0;
    state.counters["peak_rss_mib"] = static_cast<double>(peakKiB) / 1024.0;
    std::printf("\n%d defects, 3 events and a reported-by record each\n", defects);
    std::printf("  conversion: %.2f s, %.0f defects/s, peak resident set %.1f MiB\n", seconds,
                seconds > 0 ? defects / seconds : 0.0, static_cast<double>(peakKiB) / 1024.0);
    std::printf("  load average (1, 5, 15 min): %s\n", LoadAverage().c_str());
    fs::remove_all(root);
}
BENCHMARK(BM_ConvertVersion50Project)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

AX_BENCH_MAIN()
