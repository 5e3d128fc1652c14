// The xBase engine against SQLite on the same work, in one run:
//   bulk append of 100,000 rows, 100,000 random seeks by id,
//   10,000 updates in transactions of 10, and a full walk.
// Both keep one table with an index on id and make their work durable the way
// they promise it (SQLite: WAL with synchronous=FULL; the engine: commit syncs
// its log, a flush syncs the table). At the end a summary prints engine/SQLite
// for each line; below 1.0 means the engine is faster.
//
// AX_BENCH_DIR chooses the folder for the files (default: the temp folder).
#include "platform/xbase/xbase.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;
namespace xb = ax::platform::xbase;

namespace {

constexpr int kRows = 100000;
constexpr int kSeeks = 100000;
constexpr int kUpdates = 10000;
constexpr int kUpdatesPerTransaction = 10;

std::string rowName(int i) {
    return "item " + std::to_string(i) + " of the bench table";
}
double rowAmount(int i) {
    return double(i % 10007) + 0.25;
}

std::vector<int> randomIds(int count, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> pick(1, kRows);
    std::vector<int> ids(count);
    for (int& id : ids) id = pick(rng);
    return ids;
}

fs::path benchFolder() {
    const char* env = std::getenv("AX_BENCH_DIR");
    fs::path base = env && *env ? fs::path(env) : fs::temp_directory_path();
    fs::path folder = base / ("ax_bench_xbase." + std::to_string(getpid()));
    fs::create_directories(folder);
    return folder;
}

// SQLite side of the comparison: the same table and the same work.
class SqliteSide {
public:
    explicit SqliteSide(const fs::path& folder) : path_(folder / "bench.sqlite") {}
    ~SqliteSide() { close(); }

    void create() {
        close();
        fs::remove(path_);
        fs::remove(path_.string() + "-wal");
        fs::remove(path_.string() + "-shm");
        check(sqlite3_open(path_.c_str(), &db_), "open");
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=FULL");
        exec("CREATE TABLE items(id INTEGER NOT NULL, name TEXT, amount REAL, flag INTEGER)");
        exec("CREATE INDEX items_id ON items(id)");
        prepare();
    }

    void bulkAppend(int rows) {
        exec("BEGIN");
        for (int i = 1; i <= rows; ++i) {
            sqlite3_bind_int(insert_, 1, i);
            std::string name = rowName(i);
            sqlite3_bind_text(insert_, 2, name.c_str(), int(name.size()), SQLITE_TRANSIENT);
            sqlite3_bind_double(insert_, 3, rowAmount(i));
            sqlite3_bind_int(insert_, 4, i % 2);
            step(insert_);
        }
        exec("COMMIT");
    }

    // Returns the sum of the amounts found so that the work is not optimised away.
    double seeks(const std::vector<int>& ids) {
        double sum = 0;
        for (int id : ids) {
            sqlite3_bind_int(select_, 1, id);
            if (sqlite3_step(select_) == SQLITE_ROW)
                sum += sqlite3_column_double(select_, 1);
            else
                throw std::runtime_error("sqlite: id not found");
            sqlite3_reset(select_);
        }
        return sum;
    }

    void updates(const std::vector<int>& ids, int perTransaction) {
        for (size_t i = 0; i < ids.size(); i += perTransaction) {
            exec("BEGIN");
            for (size_t j = i; j < ids.size() && j < i + perTransaction; ++j) {
                sqlite3_bind_double(update_, 1, double(j) + 0.5);
                sqlite3_bind_int(update_, 2, ids[j]);
                step(update_);
            }
            exec("COMMIT");
        }
    }

    double walk() {
        double sum = 0;
        while (sqlite3_step(walk_) == SQLITE_ROW) {
            sum += sqlite3_column_int(walk_, 0);
            sum += double(sqlite3_column_bytes(walk_, 1));
            sum += sqlite3_column_double(walk_, 2);
            sum += sqlite3_column_int(walk_, 3);
        }
        sqlite3_reset(walk_);
        return sum;
    }

private:
    void prepare() {
        check(sqlite3_prepare_v2(db_, "INSERT INTO items VALUES(?1, ?2, ?3, ?4)", -1, &insert_, nullptr),
              "prepare");
        check(sqlite3_prepare_v2(db_, "SELECT name, amount FROM items WHERE id = ?1", -1, &select_, nullptr),
              "prepare");
        check(sqlite3_prepare_v2(db_, "UPDATE items SET amount = ?1 WHERE id = ?2", -1, &update_, nullptr),
              "prepare");
        check(sqlite3_prepare_v2(db_, "SELECT id, name, amount, flag FROM items", -1, &walk_, nullptr),
              "prepare");
    }
    void close() {
        for (sqlite3_stmt* s : {insert_, select_, update_, walk_}) sqlite3_finalize(s);
        insert_ = select_ = update_ = walk_ = nullptr;
        if (db_) sqlite3_close(db_);
        db_ = nullptr;
    }
    void exec(const char* sql) { check(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr), sql); }
    void step(sqlite3_stmt* s) {
        if (sqlite3_step(s) != SQLITE_DONE) check(SQLITE_ERROR, "step");
        sqlite3_reset(s);
    }
    void check(int rc, const char* what) {
        if (rc != SQLITE_OK)
            throw std::runtime_error(std::string("sqlite: ") + what + ": " +
                                     (db_ ? sqlite3_errmsg(db_) : "no database"));
    }

    fs::path path_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
    sqlite3_stmt* select_ = nullptr;
    sqlite3_stmt* update_ = nullptr;
    sqlite3_stmt* walk_ = nullptr;
};

// The engine side: the table ITEMS with a tag on ID; a log for the transactions.
class EngineSide {
public:
    explicit EngineSide(const fs::path& folder) : folder_(folder / "engine") {}
    ~EngineSide() { close(); }

    void create() {
        close();
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "Log");
        check(code4initLow(&c_, nullptr, xb::kInterfaceVersion, 0, 0), "init");
        c_.accessMode = xb::kAccessDenyAll;
        check(code4logCreate(&c_, (folder_ / "Log" / "BENCH.LOG").c_str(), nullptr), "log");
        static const FIELD4INFO fields[] = {{"ID", 'N', 10, 0, 0},
                                            {"NAME", 'C', 30, 0, 0},
                                            {"AMOUNT", 'N', 12, 2, 0},
                                            {"FLAG", 'L', 1, 0, 0},
                                            {nullptr, 0, 0, 0, 0}};
        static const TAG4INFO tags[] = {{"ID", "ID", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};
        d_ = d4create(&c_, (folder_ / "ITEMS.AXT").c_str(), fields, tags);
        if (!d_) check(error4code(&c_), "create");
        id_ = d4field(d_, "ID");
        name_ = d4field(d_, "NAME");
        amount_ = d4field(d_, "AMOUNT");
        flag_ = d4field(d_, "FLAG");
        tag_ = d4tag(d_, "ID");
        if (!id_ || !name_ || !amount_ || !flag_ || !tag_) throw std::runtime_error("engine: table layout");
    }

    void bulkAppend(int rows) {
        d4tagSelect(d_, nullptr);
        for (int i = 1; i <= rows; ++i) {
            check(d4appendStart(d_, 0), "append start");
            f4assignLong(id_, i);
            std::string name = rowName(i);
            f4assign(name_, name.c_str());
            f4assignDouble(amount_, rowAmount(i));
            f4assignChar(flag_, i % 2 ? 'T' : 'F');
            check(d4append(d_), "append");
        }
        check(d4flush(d_), "flush");
    }

    double seeks(const std::vector<int>& ids) {
        d4tagSelect(d_, tag_);
        double sum = 0;
        for (int id : ids) {
            if (d4seekDouble(d_, id) != xb::kFound) throw std::runtime_error("engine: id not found");
            sum += f4double(amount_);
            sum += double(f4ptr(name_)[0]);
        }
        return sum;
    }

    void updates(const std::vector<int>& ids, int perTransaction) {
        d4tagSelect(d_, tag_);
        for (size_t i = 0; i < ids.size(); i += perTransaction) {
            check(code4tranStart(&c_), "transaction start");
            for (size_t j = i; j < ids.size() && j < i + perTransaction; ++j) {
                if (d4seekDouble(d_, ids[j]) != xb::kFound) throw std::runtime_error("engine: id not found");
                check(f4assignDouble(amount_, double(j) + 0.5), "assign");
            }
            check(code4tranCommit(&c_), "commit");
        }
    }

    double walk() {
        d4tagSelect(d_, nullptr);
        double sum = 0;
        for (int rc = d4top(d_); rc == 0 && !d4eof(d_); rc = d4skip(d_, 1)) {
            sum += f4long(id_);
            sum += double(f4ptr(name_)[0]);
            sum += f4double(amount_);
            sum += f4true(flag_);
        }
        return sum;
    }

private:
    void close() {
        if (c_.state) code4initUndo(&c_);
        d_ = nullptr;
    }
    void check(int rc, const char* what) {
        if (rc < 0) throw std::runtime_error(std::string("engine: ") + what + ": " + error4text(&c_));
    }

    fs::path folder_;
    CODE4 c_;
    DATA4* d_ = nullptr;
    FIELD4* id_ = nullptr;
    FIELD4* name_ = nullptr;
    FIELD4* amount_ = nullptr;
    FIELD4* flag_ = nullptr;
    TAG4* tag_ = nullptr;
};

const char* const kWorks[] = {"bulk_append", "random_seeks", "updates_tx10", "full_walk"};

// Both sides live for the whole run; each line of work runs once per side. The
// summary of the ratios prints when the run ends.
struct Sides {
    fs::path folder = benchFolder();
    EngineSide engine{folder};
    SqliteSide sqlite{folder};
    bool engineFilled = false;
    bool sqliteFilled = false;
    std::map<std::string, std::map<std::string, double>> seconds;  // work -> side -> time

    ~Sides() {
        printSummary();
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    void printSummary() {
        std::printf("\n%-14s %12s %12s %16s\n", "work", "engine (s)", "sqlite (s)", "engine/sqlite");
        for (const char* work : kWorks) {
            auto& row = seconds[work];
            if (!row.count("engine") || !row.count("sqlite")) {
                std::printf("%-14s %12s %12s %16s\n", work, "-", "-", "-");
                continue;
            }
            double e = row["engine"], q = row["sqlite"];
            std::printf("%-14s %12.4f %12.4f %16.3f\n", work, e, q, q > 0 ? e / q : 0.0);
        }
        std::fflush(stdout);
    }
};

Sides& sides() {
    static Sides s;
    return s;
}

template <typename Side>
void ensureFilled(Side& side, bool& filled) {
    if (filled) return;
    side.create();
    side.bulkAppend(kRows);
    filled = true;
}

template <typename Work>
void timed(benchmark::State& state, const char* work, const char* side, Work&& body) {
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        body();
        std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        sides().seconds[work][side] = took.count();
    }
}

void run(benchmark::State& state, const char* work, bool engine) {
    Sides& s = sides();
    const char* side = engine ? "engine" : "sqlite";
    try {
        std::string w = work;
        if (w == "bulk_append") {
            if (engine)
                s.engine.create();
            else
                s.sqlite.create();
            timed(state, work, side, [&] {
                if (engine)
                    s.engine.bulkAppend(kRows);
                else
                    s.sqlite.bulkAppend(kRows);
            });
            (engine ? s.engineFilled : s.sqliteFilled) = true;
            state.counters["rows"] = kRows;
            return;
        }
        if (engine)
            ensureFilled(s.engine, s.engineFilled);
        else
            ensureFilled(s.sqlite, s.sqliteFilled);
        if (w == "random_seeks") {
            std::vector<int> ids = randomIds(kSeeks, 7);
            timed(state, work, side,
                  [&] { benchmark::DoNotOptimize(engine ? s.engine.seeks(ids) : s.sqlite.seeks(ids)); });
            state.counters["seeks"] = kSeeks;
        } else if (w == "updates_tx10") {
            std::vector<int> ids = randomIds(kUpdates, 11);
            timed(state, work, side, [&] {
                if (engine)
                    s.engine.updates(ids, kUpdatesPerTransaction);
                else
                    s.sqlite.updates(ids, kUpdatesPerTransaction);
            });
            state.counters["updates"] = kUpdates;
        } else {
            timed(state, work, side,
                  [&] { benchmark::DoNotOptimize(engine ? s.engine.walk() : s.sqlite.walk()); });
            state.counters["rows"] = kRows;
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

// The lines of work in the order they must run: engine, then SQLite, for each.
bool registerAll() {
    for (const char* work : kWorks) {
        for (bool engine : {true, false}) {
            std::string name = std::string(engine ? "engine/" : "sqlite/") + work;
            benchmark::RegisterBenchmark(name.c_str(),
                                         [work, engine](benchmark::State& st) { run(st, work, engine); })
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
    return true;
}
const bool registered = registerAll();

}  // namespace

BENCHMARK_MAIN();
