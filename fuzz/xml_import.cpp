// Feeds the input as a received XML data file to the import: the validation
// pass against the product's document type, then the import pass, as
// validate-only and as an import whose saves a store takes without writing
// them (but for a defect that brings new list values, pop-up items, persons
// or test configurations, which the project stores with them as the server
// does, in one change), each with missing list items added and not, against
// a project made with
// its defaults and a custom field of every kind on the defect and on the
// event Estimate ("XCount", "XRatio", "XDue", "XStamp", "XChecked",
// "XColour", "XCode", "XRelease"), once per process. Whatever
// the file holds, every pass ends with its messages in the response text,
// never beyond it, and nothing it names is fetched. AX_DATA_DTD names the
// document type.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>

#include "model/field_definition.h"
#include "model/field_item_name.h"
#include "model/field_value.h"
#include "model/lookup.h"
#include "model/person.h"
#include "model/record_kinds.h"
#include "server/cache/ambrix_db_cache.h"
#include "server/db/project/db_builder.h"
#include "server/db/project/project_database.h"
#include "server/services/xml/ax_xml_import.h"
#include "testing/custom_field_kinds.h"

namespace {

// Takes every save and addition without writing it: new ids count up, so
// that the pass goes on as after a save.
class TakingStore : public CAXImportStore {
public:
    TakingStore(CAmbrixDbCache& cache, int32_t session) : m_cache(cache), m_session(session) {}
    int32_t SaveUser(const CUser&, int32_t& recordId) override { return Take(recordId); }
    int32_t SaveTestConfig(const CSystem&, int32_t& recordId) override { return Take(recordId); }
    int32_t SaveDefect(const CDefect&, int32_t& recordId) override { return Take(recordId); }
    int32_t SaveDefectLine(CImportedDefectLine& line, int32_t& recordId) override {
        return m_cache.SaveImportedDefectLine(line, 1, m_session, recordId);
    }
    int32_t SaveGlobalUser(const CUser&) override { return 0; }
    bool IsGlobalLoginTaken(const CAXString&) override { return false; }
    std::string SaveErrorText(int32_t) override { return "refused"; }

private:
    int32_t Take(int32_t& id) {
        id = ++m_next;
        return 0;
    }
    CAmbrixDbCache& m_cache;
    int32_t m_session;
    int32_t m_next = 100000;
};

constexpr int32_t kSession = 7;

// A project made with its defaults in a folder of its own, opened into a
// cache, and a lookup over the cache's lists as a session's is; made once,
// removed when the program ends (a project that cannot be made stops the
// program: the inputs would test nothing).
struct Project {
    std::string folder;
    std::string file;
    std::unique_ptr<CAmbrixDbCache> cache;
    CAXLookup lookup;
    bool ready = false;

    Project() {
        char name[] = "/tmp/ax_fuzz_xml_import.XXXXXX";
        if (::mkdtemp(name) == nullptr) return;
        folder = name;
        file = folder + "/import.xml";
        const std::string project = folder + "/proj/";
        {
            // The builder lets the project go when it goes.
            CAXDbBuilder builder;
            builder.SetProgramFolder(folder.c_str());
            if (builder.CreateDatabaseWithDefaults(project.c_str(), "admin") != kCreateOk) return;
        }
        if (ax::testing::AddEveryCustomFieldKind(project) == 0) return;
        cache = std::make_unique<CAmbrixDbCache>();
        if (!cache->Initialize(1, project.c_str(), false)) return;
        // The locks an import holds on the lists it may add to.
        for (const int32_t code : {AXFourCC("sevr"), AXFourCC("reso"), AXFourCC("fres"), AXFourCC("comp"),
                                   AXFourCC("rpro"), AXFourCC("usta"), AXFourCC("prio"), AXFourCC("type"),
                                   AXFourCC("prod"), AXFourCC("fdef"), AXFourCC("vrsn")})
            if (!cache->ObtainRecordLock(1, code, 1, kSession, nullptr)) return;
        lookup.m_users.Set(&cache->GetUsers(), false);
        lookup.m_groups.Set(&cache->GetUserGroups(), false);
        lookup.m_testConfigs.Set(&cache->GetTestConfigs(), false);
        lookup.m_filters.Set(&cache->GetFilters(), false);
        for (int32_t i = 0; i < CAXLookup::kPickListCount; ++i) {
            // The state list is a session's own.
            if (CAXLookup::kPickListCodes[i] == AXFourCC("stat")) continue;
            CFieldItemNameList* list = nullptr;
            lookup.m_pickLists[i].Set(cache->GetFieldItemList(list, CAXLookup::kPickListCodes[i]), false);
        }
        lookup.m_workflow = &cache->GetWorkflow();
        lookup.m_displayNames.Set(&cache->GetFieldDisplayNames(), false);
        lookup.m_fieldDefinitions.Set(&cache->GetFieldDefinitions(), false);
        lookup.m_relationships.Set(&cache->GetFieldRelationships(), false);
        lookup.m_emailTemplates.Set(&cache->GetEmailTemplates(), false);
        ready = StartXmlImportLibrary();
    }
    ~Project() {
        if (cache) cache->CloseDatabase();
        std::error_code ignored;
        if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Far beyond the import's limits (new items, events of a defect, the
    // answer's bound), which a larger file only repeats.
    if (size > (16u << 20)) return 0;
    static Project project;
    if (!project.ready) {
        std::fprintf(stderr, "fuzz_xml_import: the project to import into could not be made\n");
        std::abort();
    }
    FILE* out = std::fopen(project.file.c_str(), "wb");
    if (out == nullptr) return 0;
    if (size > 0) std::fwrite(data, 1, size, out);
    std::fclose(out);

    AXXmlImportRequest request;
    request.localPath = project.file;
    request.fileName = "import.xml";
    request.dtdPath = AX_DATA_DTD;
    request.userId = 1;
    CAXString text;
    ValidateXmlDataFile(request, text);
    for (const bool validateOnly : {true, false}) {
        for (const bool addMissing : {true, false}) {
            request.validateOnly = validateOnly;
            request.addMissingItems = addMissing;
            request.importNumbers = (size & 1) != 0;
            TakingStore store(*project.cache, kSession);
            text.Empty();
            RunXmlImportPass(request, *project.cache, project.lookup, &store, text, [](const char*) {});
        }
    }
    return 0;
}

// The XML library keeps the root element declaration it makes for a document
// type declaration beyond the parser's life; that is its memory, not ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libxerces-c\n";
}
