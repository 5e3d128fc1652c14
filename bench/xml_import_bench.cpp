// What an XML import costs against the size of its file: files of 10,000,
// 100,000 and 1,000,000 items (an item is one element the import acts on: a
// workflow event, a custom value, a new pop-up item, a record) each imported
// into a new project through the project cache, as the server's import does
// (the validation pass, then the import pass, whose defects the cache
// stores). Three kinds of file: defects of ten Estimate events with four
// custom values each (a new pop-up item on every twentieth defect); defects
// that each bring a new pop-up item and 99 events (the additions of one
// import, up to its limit, and long event lists); and as many records that
// are all refused (empty defects), whose answer is bounded. Prints the time
// and the time per item of each size, and the ratio of the time per item of
// each size to the smallest's: linear growth keeps it near 1.
//
// AX_BENCH_DIR chooses the folder for the files (default: the temp folder);
// AX_BENCH_IMPORT_ITEMS the largest size (1,000,000; the smaller sizes are
// it divided by 10 and 100); AX_BENCH_SMOKE (bench_run.h). An import that
// does not store or refuse what its file holds is a failed step.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/bench_run.h"
#include "model/defect.h"
#include "model/lookup.h"
#include "model/user.h"
#include "server/cache/ambrix_db_cache.h"
#include "server/cache/cache_locks.h"
#include "server/db/project/db_builder.h"
#include "server/db/project/project_database.h"
#include "server/services/xml/ax_xml_import.h"
#include "testing/custom_field_kinds.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t kAdmin = 1;
constexpr int32_t kSession = 7;
// Items of one stored defect: ten Estimate events of four custom values.
constexpr int kItemsPerDefect = 50;

// Saves through the project cache, as a session's import store does.
class CacheStore : public CAXImportStore {
public:
    explicit CacheStore(CAmbrixDbCache& cache) : m_cache(cache) {}
    int32_t SaveUser(const CUser& user, int32_t& id) override {
        return m_cache.SaveUser(user, kSession, id, false);
    }
    int32_t SaveTestConfig(const CSystem& config, int32_t& id) override {
        return m_cache.SaveTestConfig(config, kSession, id);
    }
    int32_t SaveDefect(const CDefect& defect, int32_t& id) override {
        return m_cache.SaveDefect(defect, kAdmin, kSession, id);
    }
    int32_t SaveDefectLine(CImportedDefectLine& line, int32_t& id) override {
        return m_cache.SaveImportedDefectLine(line, kAdmin, kSession, id);
    }
    int32_t SaveGlobalUser(const CUser&) override { return 13; }
    bool IsGlobalLoginTaken(const CAXString&) override { return false; }
    std::string SaveErrorText(int32_t code) override { return "save code " + std::to_string(code); }

private:
    CAmbrixDbCache& m_cache;
};

fs::path BenchFolder() {
    const char* base = std::getenv("AX_BENCH_DIR");
    fs::path folder = fs::path(base && *base ? base : fs::temp_directory_path().string()) /
                      ("ax_bench_xml_import_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

enum class Kind { kStored, kNewItems, kRefused };
// Items of a defect of each kind.
int ItemsPerDefect(Kind kind) {
    return kind == Kind::kStored ? kItemsPerDefect : kind == Kind::kNewItems ? 100 : 1;
}

// A file of items written as another program writes one.
std::string File(int items, Kind kind) {
    std::string file = "<?xml version=\"1.0\" encoding=\"iso-8859-1\" standalone=\"no\"?>\r\n"
                       "<!DOCTYPE AmbrixData SYSTEM \"AmbrixData.dtd\">\r\n<AmbrixData>\r\n";
    if (kind == Kind::kRefused) {
        for (int i = 0; i < items; ++i) file += "<defect/>\r\n";
        return file + "</AmbrixData>\r\n";
    }
    const std::string author =
        "<event-author><last-name>Importer</last-name><first-name>Ivy</first-name></event-author>";
    for (int d = 0; d < items / ItemsPerDefect(kind); ++d) {
        file +=
            "<defect><summary>Imported " + std::to_string(d) +
            "</summary><entered-by><last-name>Importer</last-name><first-name>Ivy</first-name></entered-by>"
            "<date-entered>5/6/2024</date-entered>";
        if (kind == Kind::kNewItems) {
            // A pop-up item the project lacks, and a long history of comments.
            file += "<custom-field-value field-name=\"XColour\" field-value=\"colour " + std::to_string(d) +
                    "\"/>";
            for (int e = 0; e < 99; ++e)
                file += "<defect-event><event-name>Comment</event-name><event-date>5/7/2024</event-date>" +
                        author + "<notes>note " + std::to_string(e) + "</notes></defect-event>";
            file += "</defect>\r\n";
            continue;
        }
        // Every twentieth defect brings a pop-up item the project lacks.
        if (d % 20 == 0)
            file += "<custom-field-value field-name=\"XColour\" field-value=\"colour " + std::to_string(d) +
                    "\"/>";
        for (int e = 0; e < 10; ++e)
            file += "<defect-event><event-name>Estimate</event-name><event-date>5/" +
                    std::to_string(7 + e % 20) + "/2024</event-date>" + author +
                    "<custom-field-value field-name=\"XColour\" field-value=\"red\"/>"
                    "<custom-field-value field-name=\"XCount\" field-value=\"" +
                    std::to_string(e) +
                    "\"/>"
                    "<custom-field-value field-name=\"XChecked\" field-value=\"true\"/>"
                    "<custom-field-value field-name=\"XDue\" field-value=\"6/1/2024\"/></defect-event>";
        file += "</defect>\r\n";
    }
    return file + "</AmbrixData>\r\n";
}

struct Run {
    double seconds = 0;
    int32_t defects = 0;
    size_t answer = 0;
};

// Imports the file into a new project in folder/name; false (a failed step)
// when the project cannot be made.
bool Import(const fs::path& folder, const std::string& name, const std::string& bytes, Run& run) {
    const std::string project = (folder / name).string() + "/";
    {
        CAXDbBuilder builder;
        builder.SetProgramFolder(folder.c_str());
        if (builder.CreateDatabaseWithDefaults(project.c_str(), "admin") != kCreateOk) return false;
    }
    if (ax::testing::AddEveryCustomFieldKind(project) == 0) return false;
    CAmbrixDbCache cache;
    if (!cache.Initialize(1, project.c_str(), false)) return false;
    // The locks the server's import holds on the lists it may add to.
    for (const int32_t code : {AXFourCC("sevr"), AXFourCC("reso"), AXFourCC("fres"), AXFourCC("comp"),
                               AXFourCC("rpro"), AXFourCC("usta"), AXFourCC("prio"), AXFourCC("type"),
                               AXFourCC("prod"), AXFourCC("fdef"), AXFourCC("vrsn")})
        if (!cache.ObtainRecordLock(1, code, kAdmin, kSession, nullptr)) return false;
    CAXLookup lookup;
    lookup.m_users.Set(&cache.GetUsers(), false);
    lookup.m_groups.Set(&cache.GetUserGroups(), false);
    lookup.m_testConfigs.Set(&cache.GetTestConfigs(), false);
    lookup.m_filters.Set(&cache.GetFilters(), false);
    for (int32_t i = 0; i < CAXLookup::kPickListCount; ++i) {
        if (CAXLookup::kPickListCodes[i] == AXFourCC("stat")) continue;
        CFieldItemNameList* list = nullptr;
        lookup.m_pickLists[i].Set(cache.GetFieldItemList(list, CAXLookup::kPickListCodes[i]), false);
    }
    lookup.m_workflow = &cache.GetWorkflow();
    lookup.m_displayNames.Set(&cache.GetFieldDisplayNames(), false);
    lookup.m_fieldDefinitions.Set(&cache.GetFieldDefinitions(), false);
    lookup.m_relationships.Set(&cache.GetFieldRelationships(), false);
    lookup.m_emailTemplates.Set(&cache.GetEmailTemplates(), false);
    const std::string file = (folder / (name + ".xml")).string();
    std::ofstream(file, std::ios::binary) << bytes;

    AXXmlImportRequest request;
    request.localPath = file;
    request.fileName = "import.xml";
    request.dtdPath = AX_DATA_DTD;
    request.userId = kAdmin;
    CacheStore store(cache);
    CAXString text;
    const auto start = std::chrono::steady_clock::now();
    ValidateXmlDataFile(request, text);
    text.Empty();
    RunXmlImportPass(request, cache, lookup, &store, text, [](const char*) {});
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.answer = static_cast<size_t>(text.GetLength());
    {
        CNVDbCacheLock read(&cache);
        run.defects = read.ObtainReadLock() ? cache.GetDefects().GetCount() : -1;
    }
    cache.CloseDatabase();
    fs::remove_all(project);
    fs::remove(file);
    return true;
}

void BM_XmlImportCostAgainstSize(benchmark::State& state) {
    const int largest = ax::bench::Setting("AX_BENCH_IMPORT_ITEMS", 1000000, 5000);
    if (!StartXmlImportLibrary()) {
        ax::bench::Failed("the XML library did not start");
        return;
    }
    const fs::path folder = BenchFolder();
    const int sizes[3] = {largest / 100, largest / 10, largest};
    const struct {
        Kind kind;
        const char* title;
        const char* counter;
    } kinds[] = {
        {Kind::kStored, "Stored defects (50 items each: 10 events of 4 custom values)",
         "stored_us_per_item_"},
        {Kind::kNewItems, "Defects each bringing a new pop-up item, with 99 events (100 items each)",
         "new_items_us_per_item_"},
        {Kind::kRefused, "Refused records (empty defects)", "refused_us_per_item_"},
    };
    for (auto _ : state) {
        for (const auto& k : kinds) {
            std::printf("\n%s\n", k.title);
            std::printf("  %9s %10s %12s %9s %10s %12s\n", "items", "seconds", "us per item", "ratio",
                        "defects", "answer bytes");
            double first = 0;
            for (const int items : sizes) {
                Run run;
                if (!Import(folder, std::string(k.counter) + std::to_string(items), File(items, k.kind),
                            run)) {
                    ax::bench::Failed("the project for " + std::to_string(items) +
                                      " items could not be made");
                    continue;
                }
                const int per = ItemsPerDefect(k.kind);
                int32_t expected = k.kind == Kind::kRefused ? 0 : items / per;
                // The additions of one import end at its limit: the defects that would add more are refused.
                if (k.kind == Kind::kNewItems && expected > static_cast<int32_t>(kMostNewItemsOfAnImport))
                    expected = static_cast<int32_t>(kMostNewItemsOfAnImport);
                if (run.defects != expected)
                    ax::bench::Failed(std::to_string(items) + " items stored " + std::to_string(run.defects) +
                                      " defects, not " + std::to_string(expected));
                if (run.answer > kMostAnswerText + 200)
                    ax::bench::Failed("the answer of " + std::to_string(items) + " items has " +
                                      std::to_string(run.answer) + " bytes");
                const double perItem = run.seconds * 1e6 / items;
                if (first == 0) first = perItem;
                std::printf("  %9d %10.2f %12.2f %9.2f %10d %12zu\n", items, run.seconds, perItem,
                            first > 0 ? perItem / first : 0.0, run.defects, run.answer);
                state.counters[k.counter + std::to_string(items)] = perItem;
            }
        }
    }
    fs::remove_all(folder);
}
BENCHMARK(BM_XmlImportCostAgainstSize)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

AX_BENCH_MAIN()

// The XML library keeps the root element declaration it makes for a document
// type declaration beyond the parser's life; that is its memory, not ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libxerces-c\n";
}
