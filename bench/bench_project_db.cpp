// The project database's overhead on defects: 10,000 defects with 5 events
// each saved through CAmbrixDatabase (one transaction per defect, with its
// child rows) and read back whole, beside the engine's raw work on the same
// tables: appending the same rows in one transaction per defect and walking
// them in record order. Prints each time and the ratio layer / engine; a read
// is the median of several (the first one included; the two sides take turns),
// its list freed untimed; the fastest read of each side beside it.
//
// AX_BENCH_DIR chooses the folder for the files (default: the temp folder);
// AX_BENCH_DEFECTS the number of defects (10000); AX_BENCH_READS the reads of
// each side (5); AX_BENCH_SMOKE (bench_run.h). A failed step ends the program
// with status 1.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_run.h"
#include "model/defect.h"
#include "model/event.h"
#include "platform/xbase/xbase.h"
#include "server/db/project/db_builder.h"
#include "server/db/project/project_database.h"

namespace fs = std::filesystem;

namespace {

constexpr int kEventsPerDefect = 5;

int DefectCount() {
    return ax::bench::Setting("AX_BENCH_DEFECTS", 10000, 100);
}

int ReadCount() {
    return ax::bench::Setting("AX_BENCH_READS", 5, 1);
}

double Median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times.empty() ? 0.0 : times[times.size() / 2];
}

std::string NewProject(const char* name) {
    const char* base = std::getenv("AX_BENCH_DIR");
    fs::path folder = fs::path(base && *base ? base : fs::temp_directory_path().string()) /
                      (std::string("ax_bench_projdb_") + name + "_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    CAXDbBuilder builder;
    if (builder.CreateDatabaseWithDefaults(folder.c_str(), "admin") != kCreateOk) {
        std::fprintf(stderr, "bench_project_db: cannot create %s\n", folder.c_str());
        std::exit(1);
    }
    return folder.string() + "/";
}

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Defects saved and read through the project database.
class Layer {
public:
    explicit Layer(int defects) : folder_(NewProject("layer")), defects_(defects) {
        int32_t status = 1;
        bool repair = false;
        if (!db_.Initialize(folder_.c_str(), &status, true) || !db_.OpenDatabaseTables(&repair)) std::exit(1);
    }
    ~Layer() {
        db_.CloseDatabaseTables();
        db_.UnitializeDatabaseTables();
        fs::remove_all(folder_);
    }

    double Save() {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < defects_; ++i) {
            CDefect defect;
            defect.m_summary = "A defect summary of a usual length for the benchmark";
            defect.m_enteredBy = 1;
            for (int e = 0; e < kEventsPerDefect; ++e) {
                auto* event = new CDefectEvent();
                event->m_definitionId = 1 + e;
                event->m_byUser = 1;
                event->m_notes = "Notes of one workflow event, a sentence or two long.";
                event->m_eventNumber = static_cast<int16_t>(e + 1);
                defect.m_events.AppendIfNotNull(event);
            }
            if (db_.SaveDefectRecord(&defect, true) == -1) std::exit(1);
        }
        return Seconds(start);
    }

    // Not inlined, so that a profile (callgrind --toggle-collect='*Layer::Read*')
    // can count each side alone.
    [[gnu::noinline]] double Read() {
        CDefectList list;
        const auto start = std::chrono::steady_clock::now();
        if (!db_.ReadAllDefectsIntoDefectList(&list, nullptr) || list.GetCount() != defects_) std::exit(1);
        return Seconds(start);
    }

private:
    std::string folder_;
    int defects_;
    CAmbrixDatabase db_;
};

// The same rows appended and walked through the engine alone.
class Engine {
public:
    explicit Engine(int defects) : folder_(NewProject("engine")), defects_(defects) {
        if (code4initLow(&c_, nullptr, ax::platform::xbase::kInterfaceVersion, 0, 0) != 0) std::exit(1);
        c_.accessMode = ax::platform::xbase::kAccessDenyAll;
        if (code4logCreate(&c_, (folder_ + "Log/BENCH.LOG").c_str(), nullptr) != 0) std::exit(1);
        defects_table_ = OpenTable("DEFECTS");
        events_ = OpenTable("DEFECTEVTS");
    }
    ~Engine() {
        code4initUndo(&c_);
        fs::remove_all(folder_);
    }

    double Save() {
        FIELD4* id = d4field(defects_table_, "idRecord");
        FIELD4* number = d4field(defects_table_, "DefectNum");
        FIELD4* summary = d4field(defects_table_, "Summary");
        FIELD4* enteredBy = d4field(defects_table_, "idEnterBy");
        FIELD4* eventId = d4field(events_, "idRecord");
        FIELD4* parent = d4field(events_, "ParentID");
        FIELD4* definition = d4field(events_, "EvtDefID");
        FIELD4* order = d4field(events_, "OrderNum");
        FIELD4* user = d4field(events_, "idUser");
        FIELD4* notes = d4field(events_, "Notes");
        const auto start = std::chrono::steady_clock::now();
        int nextEvent = 1;
        for (int i = 1; i <= defects_; ++i) {
            if (code4tranStart(&c_) != 0) std::exit(1);
            d4appendStart(defects_table_, 0);
            d4blank(defects_table_);
            f4assignLong(id, i);
            f4assignLong(number, i);
            f4assign(summary, "A defect summary of a usual length for the benchmark");
            f4assignLong(enteredBy, 1);
            if (d4append(defects_table_) != 0) std::exit(1);
            for (int e = 0; e < kEventsPerDefect; ++e) {
                d4appendStart(events_, 0);
                d4blank(events_);
                f4assignLong(eventId, nextEvent++);
                f4assignLong(parent, i);
                f4assignLong(definition, 1 + e);
                f4assignLong(order, e + 1);
                f4assignLong(user, 1);
                f4memoAssign(notes, "Notes of one workflow event, a sentence or two long.");
                if (d4append(events_) != 0) std::exit(1);
            }
            if (code4tranCommit(&c_) != 0) std::exit(1);
        }
        d4flush(defects_table_);
        d4flush(events_);
        return Seconds(start);
    }

    // Every column of every row of both tables, in record order.
    [[gnu::noinline]] double Read() {
        const auto start = std::chrono::steady_clock::now();
        long sum = 0;
        for (DATA4* d : {defects_table_, events_}) {
            d4tagSelect(d, nullptr);
            for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
                for (int j = 1; j <= d4numFields(d); ++j)
                    sum += static_cast<long>(std::strlen(f4str(d4fieldJ(d, j))));
            }
        }
        benchmark::DoNotOptimize(sum);
        return Seconds(start);
    }

private:
    DATA4* OpenTable(const char* name) {
        DATA4* d = d4open(&c_, (folder_ + name + ".AXT").c_str());
        if (d == nullptr) std::exit(1);
        if (d4numTags(d) == 0) i4open(d, (folder_ + name + ".AXI").c_str());
        return d;
    }

    std::string folder_;
    int defects_;
    CODE4 c_;
    DATA4* defects_table_ = nullptr;
    DATA4* events_ = nullptr;
};

void BM_ProjectDatabaseOverhead(benchmark::State& state) {
    const int defects = DefectCount();
    struct {
        double save = 0, read = 0, fastest = 0;
        unsigned long long readCalls = 0, bytesRead = 0;  // by the engine in the last read
    } layer, engine;
    for (auto _ : state) {
        Layer throughTheLayer(defects);
        Engine throughTheEngine(defects);
        layer.save = throughTheLayer.Save();
        engine.save = throughTheEngine.Save();
        // The reads take turns, so that a change in the machine's load meets both.
        std::vector<double> layerReads, engineReads;
        auto counted = [](auto& side, auto read) {
            const auto before = ax::platform::xbase::ioCounters();
            const double took = read();
            const auto after = ax::platform::xbase::ioCounters();
            side.readCalls = after.readCalls - before.readCalls;
            side.bytesRead = after.bytesRead - before.bytesRead;
            return took;
        };
        for (int i = 0; i < ReadCount(); ++i) {
            layerReads.push_back(counted(layer, [&] { return throughTheLayer.Read(); }));
            engineReads.push_back(counted(engine, [&] { return throughTheEngine.Read(); }));
        }
        layer.read = Median(layerReads);
        engine.read = Median(engineReads);
        layer.fastest = *std::min_element(layerReads.begin(), layerReads.end());
        engine.fastest = *std::min_element(engineReads.begin(), engineReads.end());
    }
    state.counters["layer_save_s"] = layer.save;
    state.counters["engine_save_s"] = engine.save;
    state.counters["layer_read_s"] = layer.read;
    state.counters["engine_read_s"] = engine.read;
    std::printf("\n%d defects with %d events each\n", defects, kEventsPerDefect);
    std::printf("  save: project database %.3f s, engine %.3f s, ratio %.2f\n", layer.save, engine.save,
                engine.save > 0 ? layer.save / engine.save : 0.0);
    std::printf("  read: project database %.3f s, engine %.3f s, ratio %.2f\n", layer.read, engine.read,
                engine.read > 0 ? layer.read / engine.read : 0.0);
    // The fastest read of each side is the figure a busy machine disturbs least.
    std::printf("  fastest read: project database %.3f s, engine %.3f s, ratio %.2f\n", layer.fastest,
                engine.fastest, engine.fastest > 0 ? layer.fastest / engine.fastest : 0.0);
    std::printf("  file reads of one read: project database %llu (%.1f MiB), engine %llu (%.1f MiB)\n",
                layer.readCalls, static_cast<double>(layer.bytesRead) / (1 << 20), engine.readCalls,
                static_cast<double>(engine.bytesRead) / (1 << 20));
}
BENCHMARK(BM_ProjectDatabaseOverhead)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

AX_BENCH_MAIN()
