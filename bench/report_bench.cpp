// Reports over a 10,000-defect project: a list report (number, summary,
// priority, date found) and a daily trend over a year with a chart. For each:
// the preparation against the project cache, the writing of its XML, and the
// report library's transformation of that XML with the shipped style sheet.
// Beside them, the XML written to a file per second against a plain write of
// the same bytes.
//
// AX_BENCH_DIR chooses the folder for the files (default: the temp folder);
// AX_BENCH_DEFECTS the number of defects (10000); AX_BENCH_SMOKE (bench_run.h).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/bench_run.h"
#include "model/chart.h"
#include "model/defect.h"
#include "model/report.h"
#include "model/report_data.h"
#include "model/reported_by.h"
#include "model/user.h"
#include "platform/reportlib/report_module.h"
#include "server/cache/ambrix_db_cache.h"
#include "server/db/project/db_builder.h"
#include "server/services/reports/report_services.h"
#include "server/services/xml/ax_xml_format.h"

namespace fs = std::filesystem;

namespace {

// Read again on each call: by the loop that fills the project and by Prepare for its counter. The
// setting must therefore not change during a run.
int DefectCount() {
    return ax::bench::Setting("AX_BENCH_DEFECTS", 10000, 200);
}

// One project in a folder of its own, its cache holding the defects in memory.
struct Project {
    // The cache is owned here, while context holds plain pointers into it and to the
    // administrator. The context is valid only as long as the cache lives.
    std::string folder;
    std::unique_ptr<CAmbrixDbCache> cache;
    AXReportContext context;

    // Makes a real database on disk, opens a cache on it and then adds the defects to the cache
    // alone. The checks on admin after Failed keep the constructor going without an administrator,
    // with user id 0.
    Project() {
        const char* base = std::getenv("AX_BENCH_DIR");
        // The process id keeps runs at the same time apart. A folder left by an earlier process
        // with the same id is cleared before use.
        folder = (base ? std::string(base) : fs::temp_directory_path().string()) + "/ax_report_bench_" +
                 std::to_string(::getpid());
        fs::remove_all(folder);
        fs::create_directories(folder);
        {
            // The builder lives in a block of its own, so it is gone before the cache opens the
            // same project.
            CAXDbBuilder builder;
            builder.SetProgramFolder(folder.c_str());
            if (builder.CreateDatabaseWithDefaults((folder + "/proj/").c_str(), "admin") != kCreateOk)
                ax::bench::Failed("the project could not be made in " + folder);
        }
        cache = std::make_unique<CAmbrixDbCache>();
        cache->Initialize(7, (folder + "/proj/").c_str(), false);
        CUser* admin = cache->GetUsers().FindByLoginName(CAXString("admin"));
        if (admin == nullptr) ax::bench::Failed("the project's cache holds no administrator");
        for (int i = 1; i <= DefectCount(); ++i) {
            auto* defect = new CDefect();
            // Record ids start at 100001 and defect numbers at 1, so both are unique within the
            // loop and neither can be taken for the other.
            defect->m_recordId = 100000 + i;
            defect->m_number = i;
            // The ampersand must be escaped in XML, so every summary gives the writer some
            // escaping to do.
            defect->m_summary.Assign(("Defect " + std::to_string(i) + " & a summary of ordinary length").c_str());
            // Cycles through 1 to 5: defect 1 gets 2, defect 4 gets 5 and defect 5 gets 1.
            defect->m_priority = 1 + i % 5;
            auto* found = new CReportedByRecord();
            found->m_foundBy = admin != nullptr ? admin->GetRecordId() : 0;
            CNVDate day(2004, 1, 1);
            // Spreads the dates evenly from 1 January to 30 December 2004, the furthest being 364
            // days on. Defect 365 starts again at 1 January.
            day.AddDays(i % 365);
            found->m_dateFound = day;
            defect->AddReportedBy(found, true);
            cache->GetDefects().Add(defect);
        }
        context.cache = cache.get();
        context.lookup = &cache->GetLookup();
        context.userId = admin != nullptr ? admin->GetRecordId() : 0;
        context.user = admin;
    }
    ~Project() {
        // The database is closed and the cache freed before the folder with its files is removed.
        cache->CloseDatabase();
        cache.reset();
        fs::remove_all(folder);
    }
};

// Built on the first call and shared by all benchmarks of the program; its destructor removes the
// folder at exit. Each benchmark calls it before its loop, so the building is not timed.
Project& Shared() {
    static Project project;
    return project;
}

// Returns new, unprepared data on every call, which is what lets Prepare repeat the preparation
// from the start.
std::unique_ptr<CAXReportData> ListReport() {
    auto* report = new CListReport();
    for (int32_t field : {1, 2, 5, 8}) report->m_columns.AppendValue(field);
    auto data = std::make_unique<CAXItemListReportData>();
    data->SetReport(report, true);
    return data;
}

std::unique_ptr<CAXReportData> TrendReport() {
    auto* report = new CTrendReport();
    report->m_periodUnits = 1;
    report->m_reportOn = 1;
    // The period covers all dates that Project gives its defects, so none falls outside the trend.
    // A change to the dates there needs a matching change here.
    report->m_periodFrom.SetDate(2004, 1, 1);
    report->m_periodThrough.SetDate(2004, 12, 31);
    auto* chart = new CReportChart();
    chart->m_chartType = 9;
    chart->m_dataProviders.AppendValue(400);
    report->m_charts.AddChart(chart);
    auto data = std::make_unique<CAXItemTrendReportData>();
    data->SetReport(report, true);
    return data;
}

// Gathers the whole document in memory and returns a copy of the sink's text. WriteXml calls it
// inside its loop, so its rate includes that copy.
std::string XmlOf(CAXReportData& data) {
    CAXXMLStringSink sink;
    WriteReportXml(data, sink, Shared().context);
    return sink.m_text;
}

template <class Make>
void Prepare(benchmark::State& state, Make make) {
    Project& project = Shared();
    for (auto _ : state) {
        // PrepareReportData works on the object it is given, so every iteration needs a new one.
        // Making it is a small part of the measured time.
        auto data = make();
        benchmark::DoNotOptimize(PrepareReportData(*data, project.context));
    }
    state.counters["defects"] = DefectCount();
}

template <class Make>
void WriteXml(benchmark::State& state, Make make) {
    auto data = make();
    PrepareReportData(*data, Shared().context);
    size_t bytes = 0;
    // The sum runs over all iterations, so it goes to SetBytesProcessed as it is, without being
    // multiplied by their number.
    for (auto _ : state) bytes += XmlOf(*data).size();
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

// Times the report library alone: the data is prepared and its XML stored in data.xml before the
// loop. The list and trend runs use the same file name, which works because each writes its own
// XML first and they run one after the other.
template <class Make>
void Transform(benchmark::State& state, Make make, const char* kind, bool charts) {
    Project& project = Shared();
    auto data = make();
    PrepareReportData(*data, project.context);
    const std::string xml = XmlOf(*data);
    const std::string path = project.folder + "/data.xml";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(xml.data(), 1, xml.size(), f);
        std::fclose(f);
    }
    // kind names the folder of the sheet: "List" leads to StyleSheets/List/NonDetailReport.xslt.
    const std::string sheet = std::string(AX_REPORT_FILES) + "/StyleSheets/" + kind + "/NonDetailReport.xslt";
    for (auto _ : state) {
        CReportModule module;
        if (module.GenerateReport(path.c_str(), sheet.c_str(), "./", charts) != 0) {
            state.SkipWithError(module.GetErrorText());
            break;
        }
        // Each run leaves a folder of output. It is removed on every turn so that the folders do
        // not pile up, with the clock stopped so that the removal is not counted.
        state.PauseTiming();
        fs::remove_all(module.GetRunFolder());
        state.ResumeTiming();
    }
    // The rate refers to the XML read, not to the size of the pages produced.
    state.SetBytesProcessed(static_cast<int64_t>(xml.size() * state.iterations()));
}

void BM_ListPrepare(benchmark::State& state) { Prepare(state, ListReport); }
void BM_ListWriteXml(benchmark::State& state) { WriteXml(state, ListReport); }
void BM_ListTransform(benchmark::State& state) { Transform(state, ListReport, "List", false); }
void BM_TrendPrepare(benchmark::State& state) { Prepare(state, TrendReport); }
void BM_TrendWriteXml(benchmark::State& state) { WriteXml(state, TrendReport); }
void BM_TrendTransform(benchmark::State& state) { Transform(state, TrendReport, "Trend", true); }

// The list report's XML written into a file through the writer's file sink,
// beside one plain write of the same bytes.
void BM_ListXmlToFile(benchmark::State& state) {
    Project& project = Shared();
    auto data = ListReport();
    PrepareReportData(*data, project.context);
    const std::string path = project.folder + "/out.xml";
    size_t bytes = 0;
    for (auto _ : state) {
        // Mode "wb" empties the file on each turn, so it always holds one report. Opening and
        // closing are timed here and in BM_PlainWriteSameBytes alike.
        FILE* f = std::fopen(path.c_str(), "wb");
        CAXXMLFileSink sink(f);
        WriteReportXml(*data, sink, project.context);
        // Must be read before fclose. The position counts bytes still in the stream's buffer too,
        // so no flush is needed.
        bytes += static_cast<size_t>(std::ftell(f));
        std::fclose(f);
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void BM_PlainWriteSameBytes(benchmark::State& state) {
    Project& project = Shared();
    auto data = ListReport();
    PrepareReportData(*data, project.context);
    // The text is made once before the loop, so only the file work remains to be timed. The gap to
    // BM_ListXmlToFile is the cost of producing the XML and passing it through the sink.
    const std::string xml = XmlOf(*data);
    const std::string path = project.folder + "/plain.xml";
    for (auto _ : state) {
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(xml.data(), 1, xml.size(), f);
        std::fclose(f);
    }
    state.SetBytesProcessed(static_cast<int64_t>(xml.size() * state.iterations()));
}

BENCHMARK(BM_ListPrepare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListWriteXml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListTransform)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrendPrepare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrendWriteXml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrendTransform)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListXmlToFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWriteSameBytes)->Unit(benchmark::kMillisecond);

}  // namespace

AX_BENCH_MAIN()
