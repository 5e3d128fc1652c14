// The xBase engine against SQLite on the same work, on a defect-like table (15
// columns, tags on a unique id, an assignee and a date, one memo of about 340
// bytes) at 100,000 and 1,000,000 rows:
//   open        open the cleanly closed table with its tags and do one seek
//   bulk_append append every row and make them durable
//   seeks       100,000 random seeks by id, reading two columns
//   seek_memo   10,000 random seeks by id, reading the memo, after opening the
//               table (warm: its files are in the operating system's page cache)
//   seek_memo_cold  the same after the files of both sides were evicted from the
//               operating system's page cache (see below)
//   tag_walk    walk 10,000 rows in assignee order
//   updates     10,000 updates in transactions of 10
//   full_walk   every row in record order
//   peak_rss    peak resident memory of a fresh process that opens the table and
//               walks it (in assignee order, then in record order), in MiB
// Both make their work durable the way they promise it (SQLite: WAL with
// synchronous=FULL; the engine: commit syncs its log, a flush syncs the table),
// with the same cache size; SQLite keys the id as INTEGER PRIMARY KEY and runs
// prepared statements. Each line is the median of several runs; the summary at
// the end prints engine / SQLite (below 1.0: the engine is faster or smaller).
//
// The two seek_memo lines run in rounds that alternate the sides (engine cold,
// SQLite cold, engine warm, SQLite warm; then the next round), each round with its
// own random ids, the same for both sides. Every trial closes its database and
// opens it again inside the timed part (the engine's context and log are made
// before it, as a server has them before it opens tables). "Cold" means: after closing, every file
// of both sides was synced and dropped from the kernel's page cache with
// posix_fadvise(POSIX_FADV_DONTNEED), so the trial reads from the disk what it
// touches. The summary prints, for these lines, the median of the per-round ratios,
// their spread, and what each side's trials read from the disk (/proc/self/io); for
// the engine's cold trials also the pages of its index, data and memo files that
// the kernel's page cache held afterwards (mincore), which are the pages they read.
//
// AX_BENCH_DIR chooses the folder for the files (default: the temp folder);
// AX_BENCH_ROWS="100000,1000000" the sizes; AX_BENCH_RUNS the runs per line (3);
// AX_BENCH_ROUNDS the alternating rounds of the seek_memo lines (7);
// AX_BENCH_SMOKE (bench_run.h): 2,000 rows, one run and one round, fewer seeks,
// walks and updates.
#include "platform/xbase/xbase.h"

#include <benchmark/benchmark.h>

#include "bench/bench_run.h"
#include "testing/page_cache.h"
#include <sqlite3.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;
namespace xb = ax::platform::xbase;

namespace {

const bool kSmoke = ax::bench::Smoke();
const int kSeeks = kSmoke ? 2000 : 100000;
const int kMemoSeeks = kSmoke ? 500 : 10000;
const int kTagWalk = kSmoke ? 500 : 10000;
const int kUpdates = kSmoke ? 100 : 10000;
constexpr int kUpdatesPerTransaction = 10;
constexpr int kAssignees = 1000;
constexpr long kCacheKiB = 4096;  // both sides

std::vector<int> sizes() {
    std::vector<int> out;
    const char* env = std::getenv("AX_BENCH_ROWS");
    std::string list = env && *env ? env : kSmoke ? "2000" : "100000,1000000";
    size_t pos = 0;
    while (pos < list.size()) {
        size_t comma = list.find(',', pos);
        int n = std::atoi(list.substr(pos, comma - pos).c_str());
        if (n > 0) out.push_back(n);
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    return out;
}

int runs() {
    return ax::bench::Setting("AX_BENCH_RUNS", 3, 1);
}

// The row of defect i, derived from i alone.
struct Defect {
    int id;
    std::string title;
    const char* status;
    int priority;
    int severity;
    int assignee;
    int reporter;
    const char* product;
    const char* version;
    const char* component;
    std::string created;   // CCYYMMDDhh:mm:ss
    std::string modified;  // the same
    double estimate;
    bool active;
    std::string notes;
};

std::string stamp(int i, int salt) {
    int day = 1 + (i * 7 + salt) % 28;
    int month = 1 + (i / 28 + salt) % 12;
    int year = 2010 + (i / 336) % 15;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d:%02d:%02d", year, month, day, i % 24, (i / 24) % 60,
                  (i / 1440) % 60);
    return buf;
}

Defect defectOf(int i) {
    static const char* kStatus[] = {"Open", "Fixed", "Closed", "Verified"};
    static const char* kProducts[] = {"Ambrix Pro", "Norvane", "Toolbox", "Web Portal"};
    static const char* kComponents[] = {"Server", "Client", "Database", "Reports", "Mail"};
    Defect d;
    d.id = i;
    d.title = "Defect " + std::to_string(i) + ": the window does not redraw after a resize";
    d.status = kStatus[i % 4];
    d.priority = 1 + i % 5;
    d.severity = 1 + (i / 5) % 4;
    d.assignee = 1 + int((uint32_t(i) * 2654435761u) % kAssignees);
    d.reporter = 1 + (i * 31) % kAssignees;
    d.product = kProducts[i % 4];
    d.version = "2.4.1";
    d.component = kComponents[i % 5];
    d.created = stamp(i, 0);
    d.modified = stamp(i, 3);
    d.estimate = (i % 400) * 0.25;
    d.active = i % 3 != 0;
    d.notes = "Steps: open the defect list, resize the window, look at row " + std::to_string(i) + ". ";
    while (d.notes.size() < 340) d.notes += "Expected a full redraw; saw stale rows. ";
    d.notes.resize(340);
    return d;
}

std::vector<int> randomIds(int count, int rows, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> pick(1, rows);
    std::vector<int> ids(static_cast<size_t>(count));
    for (int& id : ids) id = pick(rng);
    return ids;
}

int rounds() {
    return ax::bench::Setting("AX_BENCH_ROUNDS", 7, 1);
}

// Syncs every file under folder and drops its pages from the kernel's page cache,
// so that the next reads of it go to the disk.
void evictFromPageCache(const fs::path& folder) {
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        if (!ax::testing::EvictFromPageCache(entry.path().string()))
            throw std::runtime_error("cannot evict " + entry.path().string() + " from the page cache");
    }
}

// Bytes this process has caused to be read from the disk so far (page cache misses).
double diskBytesRead() {
    std::ifstream in("/proc/self/io");
    std::string key;
    double value = 0;
    while (in >> key >> value) {
        if (key == "read_bytes:") return value;
    }
    return 0;
}

// The pages of the file the kernel's page cache holds now; after the file was
// evicted, the pages read since (what was asked for and what the kernel read ahead).
double residentPages(const fs::path& file) {
    const long pages = ax::testing::ResidentPages(file.string());
    if (pages < 0) throw std::runtime_error("cannot open " + file.string());
    return double(pages);
}

std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

fs::path benchFolder() {
    const char* env = std::getenv("AX_BENCH_DIR");
    fs::path base = env && *env ? fs::path(env) : fs::temp_directory_path();
    fs::path folder = base / ("ax_bench_xbase." + std::to_string(getpid()));
    fs::create_directories(folder);
    return folder;
}

long peakRssKiB() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return 0;
}

// ---- SQLite ---------------------------------------------------------------------

class SqliteSide {
public:
    explicit SqliteSide(const fs::path& folder) : path_(folder / "defects.sqlite") {}
    ~SqliteSide() { close(); }

    void create() {
        close();
        for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(path_.string() + suffix);
        open();
        exec("CREATE TABLE defects(id INTEGER PRIMARY KEY, title TEXT, status TEXT, priority INTEGER,"
             " severity INTEGER, assignee INTEGER, reporter INTEGER, product TEXT, version TEXT,"
             " component TEXT, created TEXT, modified TEXT, estimate REAL, active INTEGER, notes BLOB)");
        exec("CREATE INDEX defects_assignee ON defects(assignee)");
        exec("CREATE INDEX defects_created ON defects(created)");
    }

    void open() {
        close();
        check(sqlite3_open(path_.c_str(), &db_), "open");
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=FULL");
        std::string cache = "PRAGMA cache_size=-" + std::to_string(kCacheKiB);
        exec(cache.c_str());
    }

    void close() {
        for (auto& [sql, s] : statements_) sqlite3_finalize(s);
        statements_.clear();
        if (db_) sqlite3_close(db_);
        db_ = nullptr;
    }

    void bulkAppend(int rows) {
        sqlite3_stmt* s =
            statement("INSERT INTO defects VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15)");
        exec("BEGIN");
        for (int i = 1; i <= rows; ++i) {
            Defect d = defectOf(i);
            sqlite3_bind_int(s, 1, d.id);
            sqlite3_bind_text(s, 2, d.title.c_str(), int(d.title.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(s, 3, d.status, -1, SQLITE_STATIC);
            sqlite3_bind_int(s, 4, d.priority);
            sqlite3_bind_int(s, 5, d.severity);
            sqlite3_bind_int(s, 6, d.assignee);
            sqlite3_bind_int(s, 7, d.reporter);
            sqlite3_bind_text(s, 8, d.product, -1, SQLITE_STATIC);
            sqlite3_bind_text(s, 9, d.version, -1, SQLITE_STATIC);
            sqlite3_bind_text(s, 10, d.component, -1, SQLITE_STATIC);
            sqlite3_bind_text(s, 11, d.created.c_str(), 16, SQLITE_TRANSIENT);
            sqlite3_bind_text(s, 12, d.modified.c_str(), 16, SQLITE_TRANSIENT);
            sqlite3_bind_double(s, 13, d.estimate);
            sqlite3_bind_int(s, 14, d.active);
            sqlite3_bind_blob(s, 15, d.notes.data(), int(d.notes.size()), SQLITE_TRANSIENT);
            step(s);
        }
        exec("COMMIT");
    }

    double openAndSeek(int id) {
        open();
        sqlite3_stmt* s = statement("SELECT title FROM defects WHERE id = ?1");
        sqlite3_bind_int(s, 1, id);
        double got = sqlite3_step(s) == SQLITE_ROW ? double(sqlite3_column_bytes(s, 0)) : -1;
        sqlite3_reset(s);
        if (got < 0) throw std::runtime_error("sqlite: id not found");
        return got;
    }

    double seeks(const std::vector<int>& ids) {
        sqlite3_stmt* s = statement("SELECT title, estimate FROM defects WHERE id = ?1");
        double sum = 0;
        for (int id : ids) {
            sqlite3_bind_int(s, 1, id);
            if (sqlite3_step(s) != SQLITE_ROW) throw std::runtime_error("sqlite: id not found");
            sum += sqlite3_column_double(s, 1) + double(sqlite3_column_bytes(s, 0));
            sqlite3_reset(s);
        }
        return sum;
    }

    double seekMemos(const std::vector<int>& ids) {
        sqlite3_stmt* s = statement("SELECT notes FROM defects WHERE id = ?1");
        double sum = 0;
        for (int id : ids) {
            sqlite3_bind_int(s, 1, id);
            if (sqlite3_step(s) != SQLITE_ROW) throw std::runtime_error("sqlite: id not found");
            const void* p = sqlite3_column_blob(s, 0);
            sum += double(sqlite3_column_bytes(s, 0)) + (p ? double(static_cast<const char*>(p)[0]) : 0);
            sqlite3_reset(s);
        }
        return sum;
    }

    double tagWalk(int rows) {
        sqlite3_stmt* s = statement("SELECT * FROM defects ORDER BY assignee LIMIT ?1");
        sqlite3_bind_int(s, 1, rows);
        double sum = 0;
        while (sqlite3_step(s) == SQLITE_ROW) sum += sqlite3_column_int(s, 5) + sqlite3_column_bytes(s, 1);
        sqlite3_reset(s);
        return sum;
    }

    void updates(const std::vector<int>& ids) {
        sqlite3_stmt* s = statement("UPDATE defects SET status = ?1, modified = ?2 WHERE id = ?3");
        for (size_t i = 0; i < ids.size(); i += kUpdatesPerTransaction) {
            exec("BEGIN");
            for (size_t j = i; j < ids.size() && j < i + kUpdatesPerTransaction; ++j) {
                std::string when = stamp(int(j), 5);
                sqlite3_bind_text(s, 1, j % 2 ? "Fixed" : "Open", -1, SQLITE_STATIC);
                sqlite3_bind_text(s, 2, when.c_str(), 16, SQLITE_TRANSIENT);
                sqlite3_bind_int(s, 3, ids[j]);
                step(s);
            }
            exec("COMMIT");
        }
    }

    double fullWalk() {
        sqlite3_stmt* s = statement("SELECT id, title, status, priority, assignee, estimate FROM defects");
        double sum = 0;
        while (sqlite3_step(s) == SQLITE_ROW) {
            sum += sqlite3_column_int(s, 0) + sqlite3_column_bytes(s, 1) + sqlite3_column_bytes(s, 2) +
                   sqlite3_column_int(s, 3) + sqlite3_column_int(s, 4) + sqlite3_column_double(s, 5);
        }
        sqlite3_reset(s);
        return sum;
    }

private:
    sqlite3_stmt* statement(const char* sql) {
        auto it = statements_.find(sql);
        if (it != statements_.end()) return it->second;
        sqlite3_stmt* s = nullptr;
        check(sqlite3_prepare_v2(db_, sql, -1, &s, nullptr), "prepare");
        statements_[sql] = s;
        return s;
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
    std::map<std::string, sqlite3_stmt*> statements_;
};

// ---- The engine -------------------------------------------------------------------

const FIELD4INFO kFields[] = {
    {"ID", 'N', 10, 0, 0},        {"TITLE", 'C', 120, 0, 0},  {"STATUS", 'C', 10, 0, 0},
    {"PRIORITY", 'N', 2, 0, 0},   {"SEVERITY", 'N', 2, 0, 0}, {"ASSIGNEE", 'N', 6, 0, 0},
    {"REPORTER", 'N', 6, 0, 0},   {"PRODUCT", 'C', 20, 0, 0}, {"VERSION", 'C', 12, 0, 0},
    {"COMPONENT", 'C', 20, 0, 0}, {"CREATED", 'T', 8, 0, 0},  {"MODIFIED", 'T', 8, 0, 0},
    {"ESTIMATE", 'N', 8, 2, 0},   {"ACTIVE", 'L', 1, 0, 0},   {"NOTES", 'M', 4, 0, 0},
    {nullptr, 0, 0, 0, 0}};
const TAG4INFO kTags[] = {{"ID", "ID", nullptr, xb::kErrUnique, 0},
                          {"ASSIGNEE", "ASSIGNEE", nullptr, 0, 0},
                          {"CREATED", "CREATED", nullptr, 0, 0},
                          {nullptr, nullptr, nullptr, 0, 0}};

class EngineSide {
public:
    explicit EngineSide(const fs::path& folder) : folder_(folder / "engine") {}
    ~EngineSide() { close(); }

    fs::path table() const { return folder_ / "DEFECTS.AXT"; }

    void create() {
        close();
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "Log");
        init();
        d_ = d4create(&c_, table().c_str(), kFields, kTags);
        if (!d_) check(error4code(&c_), "create");
        bind();
    }

    // A fresh context with its log, as a server has before it opens tables.
    void prepareOpen() {
        close();
        init();
    }

    // Opens the table with its tags.
    void openTable() {
        if (!c_.state) init();
        d_ = d4open(&c_, table().c_str());
        if (!d_) check(error4code(&c_), "open");
        if (!i4open(d_, (folder_ / "DEFECTS.AXI").c_str())) check(error4code(&c_), "index");
        bind();
    }

    // Opens the table with its tags and seeks one id.
    double openAndSeek(int id) {
        openTable();
        d4tagSelect(d_, byId_);
        if (d4seekDouble(d_, id) != xb::kFound) throw std::runtime_error("engine: id not found");
        return double(f4ptr(title_)[0]);
    }

    void close() {
        if (c_.state) check(code4initUndo(&c_), "close");
        d_ = nullptr;
    }

    void bulkAppend(int rows) {
        d4tagSelect(d_, nullptr);
        for (int i = 1; i <= rows; ++i) {
            Defect r = defectOf(i);
            check(d4appendStart(d_, 0), "append start");
            f4assignLong(f_[0], r.id);
            f4assign(f_[1], r.title.c_str());
            f4assign(f_[2], r.status);
            f4assignInt(f_[3], r.priority);
            f4assignInt(f_[4], r.severity);
            f4assignInt(f_[5], r.assignee);
            f4assignInt(f_[6], r.reporter);
            f4assign(f_[7], r.product);
            f4assign(f_[8], r.version);
            f4assign(f_[9], r.component);
            f4assignDateTime(f_[10], r.created.c_str());
            f4assignDateTime(f_[11], r.modified.c_str());
            f4assignDouble(f_[12], r.estimate);
            f4assignChar(f_[13], r.active ? 'T' : 'F');
            f4memoAssignN(f_[14], r.notes.data(), unsigned(r.notes.size()));
            check(d4append(d_), "append");
        }
        check(d4flush(d_), "flush");
    }

    double seeks(const std::vector<int>& ids) {
        d4tagSelect(d_, byId_);
        double sum = 0;
        for (int id : ids) {
            if (d4seekDouble(d_, id) != xb::kFound) throw std::runtime_error("engine: id not found");
            sum += f4double(f_[12]) + double(f4ptr(title_)[0]);
        }
        return sum;
    }

    double seekMemos(const std::vector<int>& ids) {
        d4tagSelect(d_, byId_);
        double sum = 0;
        for (int id : ids) {
            if (d4seekDouble(d_, id) != xb::kFound) throw std::runtime_error("engine: id not found");
            sum += double(f4memoLen(f_[14])) + double(f4memoPtr(f_[14])[0]);
        }
        return sum;
    }

    double tagWalk(int rows) {
        d4tagSelect(d_, byAssignee_);
        double sum = 0;
        int n = 0;
        for (int rc = d4top(d_); rc == 0 && !d4eof(d_) && n < rows; rc = d4skip(d_, 1), ++n) {
            sum += f4long(f_[5]) + double(f4ptr(title_)[0]);
        }
        return sum;
    }

    void updates(const std::vector<int>& ids) {
        d4tagSelect(d_, byId_);
        for (size_t i = 0; i < ids.size(); i += kUpdatesPerTransaction) {
            check(code4tranStart(&c_), "transaction start");
            for (size_t j = i; j < ids.size() && j < i + kUpdatesPerTransaction; ++j) {
                if (d4seekDouble(d_, ids[j]) != xb::kFound) throw std::runtime_error("engine: id not found");
                check(f4assign(f_[2], j % 2 ? "Fixed" : "Open"), "assign");
                check(f4assignDateTime(f_[11], stamp(int(j), 5).c_str()), "assign");
            }
            check(code4tranCommit(&c_), "commit");
        }
    }

    double fullWalk() {
        d4tagSelect(d_, nullptr);
        double sum = 0;
        for (int rc = d4top(d_); rc == 0 && !d4eof(d_); rc = d4skip(d_, 1)) {
            sum += f4long(f_[0]) + double(f4ptr(title_)[0]) + double(f4ptr(f_[2])[0]) + f4long(f_[3]) +
                   f4long(f_[5]) + f4double(f_[12]);
        }
        return sum;
    }

private:
    void init() {
        check(code4initLow(&c_, nullptr, xb::kInterfaceVersion, 0, 0), "init");
        c_.accessMode = xb::kAccessDenyAll;
        check(code4logCreate(&c_, (folder_ / "Log" / "AXACTIVE.LOG").c_str(), nullptr), "log");
    }
    void bind() {
        for (int j = 0; j < 15; ++j) f_[j] = d4fieldJ(d_, j + 1);
        title_ = f_[1];
        byId_ = d4tag(d_, "ID");
        byAssignee_ = d4tag(d_, "ASSIGNEE");
        if (!byId_ || !byAssignee_ || !f_[14]) throw std::runtime_error("engine: table layout");
    }
    void check(int rc, const char* what) {
        if (rc < 0) throw std::runtime_error(std::string("engine: ") + what + ": " + error4text(&c_));
    }

    fs::path folder_;
    CODE4 c_;
    DATA4* d_ = nullptr;
    FIELD4* f_[15] = {};
    FIELD4* title_ = nullptr;
    TAG4* byId_ = nullptr;
    TAG4* byAssignee_ = nullptr;
};

// ---- Peak memory: a fresh process opens and walks -----------------------------------

const char* const kRssFlag = "--ax-peak-rss";

int measureRss(const std::string& side, const fs::path& folder) {
    try {
        if (side == "engine") {
            EngineSide e(folder);
            e.openAndSeek(1);
            benchmark::DoNotOptimize(e.tagWalk(kTagWalk));
            benchmark::DoNotOptimize(e.fullWalk());
            e.close();
        } else {
            SqliteSide q(folder);
            q.openAndSeek(1);
            benchmark::DoNotOptimize(q.tagWalk(kTagWalk));
            benchmark::DoNotOptimize(q.fullWalk());
            q.close();
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::printf("%ld\n", peakRssKiB());
    return 0;
}

// Runs this program again in peak-memory mode; its answer in KiB.
double childPeakRss(const char* side, const fs::path& folder) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        execl("/proc/self/exe", "bench_xbase", kRssFlag, side, folder.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string out;
    char buf[256];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("peak memory child failed");
    return std::atof(out.c_str());
}

// ---- Runs and summary ----------------------------------------------------------------

const char* const kLines[] = {"bulk_append", "open",    "seeks",     "seek_memo", "seek_memo_cold",
                              "tag_walk",    "updates", "full_walk", "peak_rss"};
const char* const kAlternating = "seek_memo";  // runs both sides and both seek_memo lines

struct Sides {
    fs::path folder = benchFolder();
    // size -> line -> side -> one value per run (seconds; KiB for peak_rss)
    std::map<int, std::map<std::string, std::map<std::string, std::vector<double>>>> values;
    // size -> line -> engine / SQLite of each alternating round
    std::map<int, std::map<std::string, std::vector<double>>> ratios;
    std::map<int, std::string> loads;  // size -> load average when its rounds began
    // size -> line -> side -> bytes read from the disk in each alternating round
    std::map<int, std::map<std::string, std::map<std::string, std::vector<double>>>> disk;
    // size -> engine file ("index", "data", "memo") -> pages its cold trials read
    std::map<int, std::map<std::string, std::vector<double>>> coldPages;

    ~Sides() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    static double median(std::vector<double> v) {
        if (v.empty()) return 0;
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    }

    void printSummary() {
        for (auto& [rows, lines] : values) {
            std::printf("\n%d rows (median of %d runs; peak_rss in MiB, the rest in seconds)\n", rows,
                        runs());
            std::printf("%-12s %12s %12s %14s\n", "line", "engine", "sqlite", "engine/sqlite");
            for (const char* line : kLines) {
                auto& row = lines[line];
                if (row["engine"].empty() || row["sqlite"].empty()) {
                    std::printf("%-12s %12s %12s %14s\n", line, "-", "-", "-");
                    continue;
                }
                double e = median(row["engine"]), q = median(row["sqlite"]);
                double scale = std::string(line) == "peak_rss" ? 1.0 / 1024 : 1.0;
                // Lines run in alternating rounds: the median of their per-round ratios.
                auto r = ratios[rows].find(line);
                double ratio = r != ratios[rows].end() ? median(r->second) : (q > 0 ? e / q : 0.0);
                std::printf("%-12s %12.4f %12.4f %14.3f\n", line, e * scale, q * scale, ratio);
            }
            auto& rs = ratios[rows];
            if (!rs.empty()) {
                std::printf("seek_memo rounds (engine and SQLite alternating, each trial opens its database;"
                            " cold: every file of both sides synced and evicted from the kernel's page cache"
                            " with posix_fadvise(POSIX_FADV_DONTNEED) before each trial), load average %s\n",
                            loads[rows].c_str());
                for (const char* line : {"seek_memo", "seek_memo_cold"}) {
                    std::vector<double> r = rs[line];
                    if (r.empty()) continue;
                    std::sort(r.begin(), r.end());
                    auto& bytes = disk[rows][line];
                    std::printf("  %-15s ratio median %.3f, spread %.3f-%.3f over %zu rounds;"
                                " read from the disk per trial: engine %.1f MiB, SQLite %.1f MiB\n",
                                line, median(r), r.front(), r.back(), r.size(), median(bytes["engine"]) / 1048576,
                                median(bytes["sqlite"]) / 1048576);
                }
                auto& pages = coldPages[rows];
                if (!pages["data"].empty())
                    std::printf(
                        "  the engine's cold trial of %d seeks read pages of 4 KiB: index %.0f, data %.0f,"
                        " memo %.0f (%.2f per seek); SQLite %.2f per seek\n",
                        kMemoSeeks, median(pages["index"]), median(pages["data"]), median(pages["memo"]),
                        (median(pages["index"]) + median(pages["data"]) + median(pages["memo"])) / kMemoSeeks,
                        median(disk[rows]["seek_memo_cold"]["sqlite"]) / 4096 / kMemoSeeks);
            }
        }
        std::fflush(stdout);
    }
};

Sides& sides() {
    static Sides s;
    return s;
}

template <class Work>
double timed(Work&& work) {
    auto start = std::chrono::steady_clock::now();
    work();
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return took.count();
}

// One line at one size on one side: every run of it, each as one benchmark
// iteration. The table of that size exists once bulk_append has run.
struct SidesAt {
    fs::path folder;
    std::unique_ptr<EngineSide>& e;
    std::unique_ptr<SqliteSide>& q;
};

SidesAt sidesAt(int rows) {
    static std::map<int, std::unique_ptr<EngineSide>> engines;
    static std::map<int, std::unique_ptr<SqliteSide>> sqlites;
    fs::path folder = sides().folder / std::to_string(rows);
    fs::create_directories(folder);
    auto& e = engines[rows];
    auto& q = sqlites[rows];
    if (!e) e = std::make_unique<EngineSide>(folder);
    if (!q) q = std::make_unique<SqliteSide>(folder);
    return {folder, e, q};
}

// Both seek_memo lines at one size: rounds of engine cold, SQLite cold, engine
// warm, SQLite warm, each round with its own ids. A warm trial follows an untimed
// pass of the same work on its side, so that the kernel's page cache holds what it
// reads. Both databases stay open afterwards.
void runSeekMemoRounds(benchmark::State& state, int rows) {
    Sides& s = sides();
    auto [folder, e, q] = sidesAt(rows);
    s.loads[rows] = loadAverage();
    try {
        for (auto _ : state) {
            double total = 0;
            for (int round = 0; round < rounds(); ++round) {
                std::vector<int> ids = randomIds(kMemoSeeks, rows, 5 + unsigned(round));
                for (bool cold : {true, false}) {
                    const char* line = cold ? "seek_memo_cold" : "seek_memo";
                    e->close();
                    q->close();
                    if (cold) {
                        evictFromPageCache(folder);
                    } else {
                        e->openTable();
                        benchmark::DoNotOptimize(e->seekMemos(ids));
                    }
                    e->prepareOpen();
                    double before = diskBytesRead();
                    double engine = timed([&] {
                        e->openTable();
                        benchmark::DoNotOptimize(e->seekMemos(ids));
                    });
                    s.disk[rows][line]["engine"].push_back(diskBytesRead() - before);
                    e->close();
                    if (cold) {
                        const fs::path table = e->table();
                        s.coldPages[rows]["index"].push_back(
                            residentPages(fs::path(table).replace_extension(".AXI")));
                        s.coldPages[rows]["data"].push_back(residentPages(table));
                        s.coldPages[rows]["memo"].push_back(
                            residentPages(fs::path(table).replace_extension(".FPT")));
                    }
                    if (cold) {
                        evictFromPageCache(folder);
                    } else {
                        q->open();
                        benchmark::DoNotOptimize(q->seekMemos(ids));
                        q->close();
                    }
                    before = diskBytesRead();
                    double sqlite = timed([&] {
                        q->open();
                        benchmark::DoNotOptimize(q->seekMemos(ids));
                    });
                    s.disk[rows][line]["sqlite"].push_back(diskBytesRead() - before);
                    s.values[rows][line]["engine"].push_back(engine);
                    s.values[rows][line]["sqlite"].push_back(sqlite);
                    s.ratios[rows][line].push_back(engine / sqlite);
                    total += engine + sqlite;
                }
            }
            state.SetIterationTime(total);
        }
        e->prepareOpen();
        e->openTable();
    } catch (const std::exception& ex) {
        state.SkipWithError(ex.what());
    }
}

void runLine(benchmark::State& state, int rows, const std::string& line, bool engine) {
    Sides& s = sides();
    auto [folder, e, q] = sidesAt(rows);
    const char* side = engine ? "engine" : "sqlite";
    auto& out = s.values[rows][line][side];
    try {
        for (auto _ : state) {
            double took = 0;
            if (line == "bulk_append") {
                if (engine) {
                    e->create();
                    took = timed([&] { e->bulkAppend(rows); });
                    e->close();
                } else {
                    q->create();
                    took = timed([&] { q->bulkAppend(rows); });
                    q->close();
                }
            } else if (line == "open") {
                int id = rows / 2;
                if (engine) {
                    e->prepareOpen();
                    took = timed([&] { benchmark::DoNotOptimize(e->openAndSeek(id)); });
                } else {
                    q->close();
                    took = timed([&] { benchmark::DoNotOptimize(q->openAndSeek(id)); });
                }
            } else if (line == "seeks") {
                std::vector<int> ids = randomIds(kSeeks, rows, 7);
                took = timed([&] {
                    if (engine)
                        benchmark::DoNotOptimize(e->seeks(ids));
                    else
                        benchmark::DoNotOptimize(q->seeks(ids));
                });
            } else if (line == "tag_walk") {
                took = timed(
                    [&] { benchmark::DoNotOptimize(engine ? e->tagWalk(kTagWalk) : q->tagWalk(kTagWalk)); });
            } else if (line == "updates") {
                std::vector<int> ids = randomIds(kUpdates, rows, 11 + unsigned(out.size()));
                took = timed([&] {
                    if (engine)
                        e->updates(ids);
                    else
                        q->updates(ids);
                });
            } else if (line == "full_walk") {
                took = timed([&] { benchmark::DoNotOptimize(engine ? e->fullWalk() : q->fullWalk()); });
            } else if (line == "peak_rss") {
                if (engine)
                    e->close();
                else
                    q->close();
                double kib = childPeakRss(side, folder);
                out.push_back(kib);
                state.SetIterationTime(0.001);
                state.counters["peak_MiB"] = kib / 1024;
                if (engine) {
                    e->prepareOpen();
                    e->openAndSeek(1);
                } else {
                    q->openAndSeek(1);
                }
                continue;
            }
            out.push_back(took);
            state.SetIterationTime(took);
        }
    } catch (const std::exception& ex) {
        state.SkipWithError(ex.what());
    }
    if (line == "peak_rss") {
        // The last line of this size: its files go.
        if (engine) {
            e.reset();
        } else {
            q.reset();
            std::error_code ec;
            fs::remove_all(folder, ec);
        }
    }
}

// Lines in the order they must run, each size in turn: engine, then SQLite.
bool registerAll() {
    for (int rows : sizes()) {
        for (const char* line : kLines) {
            if (std::string(line) == "seek_memo_cold") continue;
            if (std::string(line) == kAlternating) {
                std::string name = std::string("alternating/") + line + "/" + std::to_string(rows);
                benchmark::RegisterBenchmark(name.c_str(),
                                             [rows](benchmark::State& st) { runSeekMemoRounds(st, rows); })
                    ->Iterations(1)
                    ->UseManualTime()
                    ->Unit(benchmark::kMillisecond);
                continue;
            }
            for (bool engine : {true, false}) {
                std::string name =
                    std::string(engine ? "engine/" : "sqlite/") + line + "/" + std::to_string(rows);
                std::string l = line;
                benchmark::RegisterBenchmark(
                    name.c_str(), [rows, l, engine](benchmark::State& st) { runLine(st, rows, l, engine); })
                    ->Iterations(runs())
                    ->UseManualTime()
                    ->Unit(benchmark::kMillisecond);
            }
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], kRssFlag) == 0) return measureRss(argv[2], argv[3]);
    registerAll();
    ax::bench::Initialize(&argc, argv);
    ax::bench::RunBenchmarks();
    benchmark::Shutdown();
    sides().printSummary();
    return ax::bench::ExitStatus();
}
