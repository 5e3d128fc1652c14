// The project database's overhead on defects: 10,000 defects with 5 events
// each saved through CAmbrixDatabase (one transaction per defect, with its
// child rows) and read back whole, beside the engine's raw work on the same
// tables: appending the same rows in one transaction per defect and walking
// them in record order. Prints each time and the ratio layer / engine; a read
// is the median of several (the first one included), its list freed untimed.
//
// AX_BENCH_DIR chooses the folder for the files (default: the temp folder);
// AX_BENCH_DEFECTS the number of defects (10000); AX_BENCH_READS the reads of
// each side (5).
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

#include "model/defect.h"
#include "model/event.h"
#include "platform/xbase/xbase.h"
#include "server/db/project/db_builder.h"
#include "server/db/project/project_database.h"

namespace fs = std::filesystem;

namespace {

constexpr int kEventsPerDefect = 5;

int DefectCount() {
    const char* env = std::getenv("AX_BENCH_DEFECTS");
    int n = env ? std::atoi(env) : 0;
    return n > 0 ? n : 10000;
}

int ReadCount() {
    const char* env = std::getenv("AX_BENCH_READS");
    int n = env ? std::atoi(env) : 0;
    return n > 0 ? n : 5;
}

// The median of the times that read() gives, one per read.
template <class Read>
double MedianRead(Read read) {
    std::vector<double> times;
    for (int i = 0; i < ReadCount(); ++i) times.push_back(read());
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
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

struct Times {
    double save = 0;
    double read = 0;
};

Times ThroughTheLayer(int defects) {
    const std::string folder = NewProject("layer");
    Times times;
    {
        CAmbrixDatabase db;
        int32_t status = 1;
        bool repair = false;
        if (!db.Initialize(folder.c_str(), &status, true) || !db.OpenDatabaseTables(&repair)) std::exit(1);
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < defects; ++i) {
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
            if (db.SaveDefectRecord(&defect, true) == -1) std::exit(1);
        }
        times.save = Seconds(start);
        times.read = MedianRead([&] {
            CDefectList list;
            const auto begin = std::chrono::steady_clock::now();
            if (!db.ReadAllDefectsIntoDefectList(&list, nullptr) || list.GetCount() != defects) std::exit(1);
            return Seconds(begin);
        });
        db.CloseDatabaseTables();
        db.UnitializeDatabaseTables();
    }
    fs::remove_all(folder);
    return times;
}

DATA4* OpenTable(CODE4* c, const std::string& folder, const char* name) {
    DATA4* d = d4open(c, (folder + name + ".AXT").c_str());
    if (d == nullptr) std::exit(1);
    if (d4numTags(d) == 0) i4open(d, (folder + name + ".AXI").c_str());
    return d;
}

Times ThroughTheEngine(int defects) {
    const std::string folder = NewProject("engine");
    Times times;
    CODE4 c;
    if (code4initLow(&c, nullptr, ax::platform::xbase::kInterfaceVersion, 0, 0) != 0) std::exit(1);
    c.accessMode = ax::platform::xbase::kAccessDenyAll;
    if (code4logCreate(&c, (folder + "Log/BENCH.LOG").c_str(), nullptr) != 0) std::exit(1);
    DATA4* defectsTable = OpenTable(&c, folder, "DEFECTS");
    DATA4* events = OpenTable(&c, folder, "DEFECTEVTS");
    FIELD4* id = d4field(defectsTable, "idRecord");
    FIELD4* number = d4field(defectsTable, "DefectNum");
    FIELD4* summary = d4field(defectsTable, "Summary");
    FIELD4* enteredBy = d4field(defectsTable, "idEnterBy");
    FIELD4* eventId = d4field(events, "idRecord");
    FIELD4* parent = d4field(events, "ParentID");
    FIELD4* definition = d4field(events, "EvtDefID");
    FIELD4* order = d4field(events, "OrderNum");
    FIELD4* user = d4field(events, "idUser");
    FIELD4* notes = d4field(events, "Notes");
    auto start = std::chrono::steady_clock::now();
    int nextEvent = 1;
    for (int i = 1; i <= defects; ++i) {
        if (code4tranStart(&c) != 0) std::exit(1);
        d4appendStart(defectsTable, 0);
        d4blank(defectsTable);
        f4assignLong(id, i);
        f4assignLong(number, i);
        f4assign(summary, "A defect summary of a usual length for the benchmark");
        f4assignLong(enteredBy, 1);
        if (d4append(defectsTable) != 0) std::exit(1);
        for (int e = 0; e < kEventsPerDefect; ++e) {
            d4appendStart(events, 0);
            d4blank(events);
            f4assignLong(eventId, nextEvent++);
            f4assignLong(parent, i);
            f4assignLong(definition, 1 + e);
            f4assignLong(order, e + 1);
            f4assignLong(user, 1);
            f4memoAssign(notes, "Notes of one workflow event, a sentence or two long.");
            if (d4append(events) != 0) std::exit(1);
        }
        if (code4tranCommit(&c) != 0) std::exit(1);
    }
    d4flush(defectsTable);
    d4flush(events);
    times.save = Seconds(start);
    times.read = MedianRead([&] {
        const auto begin = std::chrono::steady_clock::now();
        long sum = 0;
        for (DATA4* d : {defectsTable, events}) {
            d4tagSelect(d, nullptr);
            for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
                for (int j = 1; j <= d4numFields(d); ++j)
                    sum += static_cast<long>(std::strlen(f4str(d4fieldJ(d, j))));
            }
        }
        benchmark::DoNotOptimize(sum);
        return Seconds(begin);
    });
    code4initUndo(&c);
    fs::remove_all(folder);
    return times;
}

void BM_ProjectDatabaseOverhead(benchmark::State& state) {
    const int defects = DefectCount();
    Times layer;
    Times engine;
    for (auto _ : state) {
        layer = ThroughTheLayer(defects);
        engine = ThroughTheEngine(defects);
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
}
BENCHMARK(BM_ProjectDatabaseOverhead)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
