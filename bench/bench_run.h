// What every benchmark program shares: how it runs and ends, its settings
// from the environment, and its smoke run.
//
// A benchmark program exits with status 1 when a benchmark ended with an
// error or a step of its own failed (Failed), so that a broken benchmark
// cannot print a figure of nothing and pass. AX_BENCH_SMOKE=1 makes a smoke
// run, as CI makes one of each program: the sizes and loops of Setting's
// smoke values, one short pass of each microbenchmark and the servers' cheap
// password hashes of the tests. It proves that every step works; its figures
// mean nothing.
//
// Header only. Failed may be called from any thread; the rest from main.
#pragma once

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace ax::bench {

// Whether this is a smoke run (AX_BENCH_SMOKE set to anything but "" or "0").
inline bool Smoke() {
    const char* text = std::getenv("AX_BENCH_SMOKE");
    return text != nullptr && *text != '\0' && std::strcmp(text, "0") != 0;
}

// The whole positive number the environment variable holds; when it holds
// none, smoke in a smoke run and normal otherwise.
inline int Setting(const char* name, int normal, int smoke) {
    const char* text = std::getenv(name);
    const int n = text != nullptr ? std::atoi(text) : 0;
    return n > 0 ? n : Smoke() ? smoke : normal;
}

inline std::atomic<int>& FailedSteps() {
    static std::atomic<int> failed{0};
    return failed;
}

// Records a step that failed and says which on stderr; the program's exit
// status is then 1.
inline void Failed(const std::string& what) {
    FailedSteps().fetch_add(1);
    std::fprintf(stderr, "FAILED: %s\n", what.c_str());
}

// The console's report of each run, counting a run that ended with an error
// as a failed step. Programs that read the runs derive from it.
class Reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.error_occurred) Failed(run.benchmark_name() + ": " + run.error_message);
        ConsoleReporter::ReportRuns(runs);
    }
};

// benchmark::Initialize; a smoke run asks each microbenchmark for one short
// pass (benchmarks of a fixed iteration count keep theirs).
inline void Initialize(int* argc, char** argv) {
    static std::vector<char*> args;
    static char shortPass[] = "--benchmark_min_time=0.001";
    args.assign(argv, argv + *argc);
    if (Smoke()) args.push_back(shortPass);
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
}

// Runs the benchmarks the command line chose, reported by reporter (a plain
// Reporter when null).
inline void RunBenchmarks(Reporter* reporter = nullptr) {
    Reporter plain;
    benchmark::RunSpecifiedBenchmarks(reporter != nullptr ? reporter : &plain);
}

// The program's exit status: 0 when nothing failed, else 1 after a line that
// counts the failures.
inline int ExitStatus() {
    const int failed = FailedSteps().load();
    if (failed == 0) return 0;
    std::fprintf(stderr, "%d step(s) failed\n", failed);
    return 1;
}

}  // namespace ax::bench

// main of a program of microbenchmarks alone.
#define AX_BENCH_MAIN()                                                                                      \
    int main(int argc, char** argv) {                                                                        \
        ax::bench::Initialize(&argc, argv);                                                                  \
        ax::bench::RunBenchmarks();                                                                          \
        benchmark::Shutdown();                                                                               \
        return ax::bench::ExitStatus();                                                                      \
    }
