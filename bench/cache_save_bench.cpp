// What the project cache adds to saving a defect: new defects saved through
// the cache as the server opens it (history, statistics, a change
// notification to a listening session manager and one notification mail
// queued in the server database) from 1, 8 and 50 threads, beside the
// project database's save of the same defect alone. Prints saves per second
// and the ratio to the database's own rate.
//
// AX_BENCH_DIR chooses the folder for the files (default: the temp folder);
// AX_BENCH_SAVES the number of defects per run (2000); AX_BENCH_SMOKE
// (bench_run.h). A failed save is a failed step.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_run.h"
#include "model/defect.h"
#include "model/reported_by.h"
#include "model/user.h"
#include "server/cache/ambrix_db_cache.h"
#include "server/cache/notification_mail.h"
#include "server/cache/project_cache_handle.h"
#include "server/db/project/project_database.h"
#include "server/db/serverdb/norvane_server_db.h"
#include "server/db/serverdb/serverdb_fixture_test_helpers.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t kAdmin = 1;

int SaveCount() {
    return ax::bench::Setting("AX_BENCH_SAVES", 2000, 100);
}

fs::path BenchFolder(const char* name) {
    const char* base = std::getenv("AX_BENCH_DIR");
    fs::path folder = fs::path(base && *base ? base : fs::temp_directory_path().string()) /
                      (std::string("ax_bench_cache_") + name + "_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Counts what the sessions would receive.
class CountingSessions : public CCacheSessionLink {
public:
    CacheSessionLookup FindSession(int32_t) override { return CacheSessionLookup::kFound; }
    void HandleChangeNotifications(int32_t, const CChangeNotificationList& list) override {
        received += list.GetCount();
    }
    void HandleChangeNotification(int32_t, const CChangeNotification&) override { ++received; }
    std::atomic<int64_t> received{0};
};

// The defect every run saves: one report, a summary, a user to mail.
std::unique_ptr<CDefect> MakeDefect(int32_t notify) {
    auto defect = std::make_unique<CDefect>();
    auto* report = new CReportedByRecord();
    report->m_foundBy = kAdmin;
    report->m_dateFound = CNVDate(2025, 3, 4);
    report->m_description = "Steps: open the file, save it, watch it crash.";
    defect->AddReportedBy(report, true);
    defect->SetSummary(CAXString("A defect summary of a usual length for the benchmark"));
    defect->m_enteredBy = kAdmin;
    defect->m_addLocation = 1;
    defect->m_notifyList.AppendValue(notify);
    return defect;
}

// A server folder with one project and a user to mail; the server database open with its cache.
struct Server {
    explicit Server(const char* name) : data(BenchFolder(name).string() + "/") {
        {
            CAmbrixServerDB maker;
            if (ax::server::db::testing::MakeServerWithProject(maker, data, "Bench", "admin") != 1) std::exit(1);
            CServerDbOptions options;
            maker.ReadServerDbOptions(options);
            options.m_smtpEnabled = true;
            maker.SaveServerDbOptions(options);
        }
        {
            CAmbrixDatabase db;
            int32_t status = 0;
            bool repair = false;
            const std::string folder = data + "AXServDb/AXDbs/proj/";
            if (!db.Initialize(folder.c_str(), &status, true) || !db.OpenDatabaseTables(&repair))
                std::exit(1);
            CUser user;
            user.FirstName = "Bea";
            user.LastName = "Stone";
            user.LoginName = "bea";
            user.idUsrGroup = 1;
            user.SetPrimaryEmailAddress(CAXString("bea@example.org"));
            user.SetPrimaryEmailType(1);
            mailed = db.SaveUserRecord(&user, false);
            db.CloseDatabaseTables();
            db.UnitializeDatabaseTables();
        }
        db = std::make_unique<CAmbrixServerDB>(nullptr, MakeAmbrixCacheFactory(true, data));
        if (!db->Initialize(CAXString(data.c_str()), true)) std::exit(1);
        db->InitializeNVDatabaseList();
        // Held in use for the whole run, as a request holds it.
        inUse = db->UseDbCache(1);
        auto* handle = dynamic_cast<CAmbrixProjectCacheHandle*>(inUse.get());
        if (handle == nullptr) std::exit(1);
        cache = &handle->GetCache();
        link = std::make_unique<CServerDbMailLink>(*db);
        SetCacheMailLink(link.get());
    }
    ~Server() {
        SetCacheMailLink(nullptr);
        link.reset();
        inUse.reset();
        db.reset();
        fs::remove_all(fs::path(data).parent_path());
    }
    std::string data;
    std::shared_ptr<CProjectCacheHandle> inUse;
    int32_t mailed = -1;
    std::unique_ptr<CAmbrixServerDB> db;
    std::unique_ptr<CServerDbMailLink> link;
    CAmbrixDbCache* cache = nullptr;
};

// Saves per second through the cache from the number of threads.
double ThroughTheCache(int threads, int saves, int64_t* mails, int64_t* notifications) {
    CountingSessions sessions;
    SetCacheSessionLink(&sessions);
    Server server("threads");
    std::vector<std::vector<std::unique_ptr<CDefect>>> batches(static_cast<size_t>(threads));
    for (int i = 0; i < saves; ++i)
        batches[static_cast<size_t>(i % threads)].push_back(MakeDefect(server.mailed));
    std::atomic<int> failed{0};
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (const auto& defect : batches[static_cast<size_t>(t)]) {
                int32_t id = -1;
                if (server.cache->SaveDefect(*defect, kAdmin, 100 + t, id) != kCacheSaveDone) ++failed;
            }
        });
    }
    for (std::thread& worker : workers) worker.join();
    const double seconds = Seconds(start);
    CAXMailMessageList queued;
    server.db->ReadAllMailMessagesIntoList(queued);
    *mails = queued.GetCount();
    *notifications = sessions.received.load();
    SetCacheSessionLink(nullptr);
    if (failed.load() != 0)
        ax::bench::Failed(std::to_string(failed.load()) + " saves from " + std::to_string(threads) +
                          " threads failed");
    return saves / seconds;
}

// Saves per second of the same defect through the project database alone.
double ThroughTheDatabase(int saves) {
    const fs::path folder = BenchFolder("database");
    {
        CAmbrixServerDB maker;
        if (!maker.Initialize(CAXString((folder.string() + "/").c_str()), true) ||
            maker.CreateNewDatabase("proj", false, -1, "admin") != 0)
            std::exit(1);
    }
    CAmbrixDatabase db;
    int32_t status = 0;
    bool repair = false;
    const std::string project = folder.string() + "/AXServDb/AXDbs/proj/";
    if (!db.Initialize(project.c_str(), &status, true) || !db.OpenDatabaseTables(&repair)) std::exit(1);
    std::vector<std::unique_ptr<CDefect>> defects;
    for (int i = 0; i < saves; ++i) defects.push_back(MakeDefect(kAdmin));
    const auto start = std::chrono::steady_clock::now();
    for (const auto& defect : defects)
        if (db.SaveDefectRecord(defect.get(), true) == -1) std::exit(1);
    const double seconds = Seconds(start);
    db.CloseDatabaseTables();
    db.UnitializeDatabaseTables();
    fs::remove_all(folder);
    return saves / seconds;
}

void BM_CacheSaveOverhead(benchmark::State& state) {
    const int saves = SaveCount();
    double database = 0;
    double rates[3] = {};
    int64_t mails[3] = {};
    int64_t notifications[3] = {};
    const int threads[3] = {1, 8, 50};
    for (auto _ : state) {
        database = ThroughTheDatabase(saves);
        for (int i = 0; i < 3; ++i)
            rates[i] = ThroughTheCache(threads[i], saves, &mails[i], &notifications[i]);
    }
    state.counters["database_saves_per_s"] = database;
    std::printf("\n%d new defects, one notification mail each\n", saves);
    std::printf("  project database alone: %8.0f saves/s\n", database);
    for (int i = 0; i < 3; ++i) {
        state.counters["cache_saves_per_s_" + std::to_string(threads[i])] = rates[i];
        std::printf("  cache, %2d threads:      %8.0f saves/s (%.2f of the database's rate; %lld mails, "
                    "%lld notifications)\n",
                    threads[i], rates[i], database > 0 ? rates[i] / database : 0.0,
                    static_cast<long long>(mails[i]), static_cast<long long>(notifications[i]));
    }
}
BENCHMARK(BM_CacheSaveOverhead)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

AX_BENCH_MAIN()
