// Feeds the input to the server's import of one text line, request 102, as a
// client's session sends it: the handler the session runs for it, with the
// line's checks, its new list items, custom pop-up items and persons, and the
// save of the defect through the project's own import store. The project is
// made with its defaults and a custom field of every kind on the defect and
// on the event Estimate ("XCount", "XRatio", "XDue", "XStamp", "XChecked",
// "XColour", "XCode", "XRelease"), once per process; the session holds every
// right. The first byte chooses the number of columns (its low four bits,
// 1 to 16), the separator (bits 4 and 5) and the quote handling (bit 6); one
// byte per column chooses its field (standard fields, none, one the project
// lacks, the custom fields, then every field of Estimate); the
// rest is the line. Whatever the line holds, the answer is a response (its
// status and text), and the sanitizers see no fault on the way.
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
#include <vector>

#include "foundation/protocol/ax_request.h"
#include "foundation/values/ax_array.h"
#include "messages/ax_all_messages.h"
#include "messages/ax_import_export_messages.h"
#include "model/field_definition.h"
#include "model/group.h"
#include "model/record_kinds.h"
#include "model/user.h"
#include "server/cache/ambrix_db_cache.h"
#include "server/db/project/db_builder.h"
#include "server/db/project/project_database.h"
#include "server/session/import_export_handlers.h"
#include "server/session/user_session.h"
#include "testing/custom_field_kinds.h"

namespace {

constexpr int32_t kDatabaseId = 7;

constexpr auto& kKinds = ax::testing::kEveryCustomFieldKind;

// The project in a folder of its own, its cache, and a logged-on session of
// its administrator with every right; removed when the program ends.
struct Project {
    std::string folder;
    std::unique_ptr<CAmbrixDbCache> cache;
    std::unique_ptr<CAXUserSession> session;
    std::vector<int32_t> columns;
    bool ready = false;

    Project() {
        char name[] = "/tmp/ax_fuzz_text_import_line.XXXXXX";
        if (::mkdtemp(name) == nullptr) return;
        folder = name;
        const std::string project = folder + "/proj/";
        {
            CAXDbBuilder builder;
            builder.SetProgramFolder(folder.c_str());
            if (builder.CreateDatabaseWithDefaults(project.c_str(), "admin") != kCreateOk) return;
        }
        const int32_t estimate = ax::testing::AddEveryCustomFieldKind(project);
        if (estimate == 0) return;
        cache = std::make_unique<CAmbrixDbCache>();
        if (!cache->Initialize(kDatabaseId, project.c_str(), false)) return;
        CUser* admin = cache->GetUsers().FindByLoginName(CAXString("admin"));
        if (admin == nullptr) return;
        RegisterAllMessages();
        session = std::make_unique<CAXUserSession>();
        session->SetDbCache(cache.get());
        session->SetDatabaseId(kDatabaseId);
        session->SetSessionId(0x10000 * kDatabaseId + 100);
        session->SetUserRecordId(admin->GetRecordId());
        CUserGroup group;
        group.SetDeniedRights(new CAdvDynamicArray());
        group.SetRestrictions(new CAdvDynamicArray());
        session->LoadSecurity(&group, "");
        // The defect's standard fields a line may name, none, and one the project lacks.
        for (int32_t field :
             {1, 2, 3, 4, 5, 8, 9, 11, 12, 24, 25, 27, 28, 33, 43, 51, 54, 55, 58, 64, 0, -1, 999})
            columns.push_back(field);
        // The custom fields of the defect (301 up), then every field of
        // Estimate (its own and its custom fields), as the client packs them.
        for (int32_t k = 0; k < static_cast<int32_t>(std::size(kKinds)); ++k) columns.push_back(301 + k);
        const CAXFieldDefinitionList& definitions = cache->GetFieldDefinitions();
        for (int32_t i = 1; i <= definitions.GetCount(); ++i)
            if (const CAXFieldDefinition* d = definitions.GetDefinition(i);
                d != nullptr && d->m_EntityType == kRecordKindDefect && d->m_EntityRID == estimate)
                columns.push_back(estimate * 65536 + d->m_FieldID);
        ready = columns.size() > 31 + std::size(kKinds);
    }
    ~Project() {
        session.reset();
        if (cache) cache->CloseDatabase();
        std::error_code ignored;
        if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Past the longest line the server takes, so that its refusal is reached too.
    if (size == 0 || size > kAXImportLineLimit + 64) return 0;
    static Project project;
    if (!project.ready) {
        std::fprintf(stderr, "fuzz_text_import_line: the project to import into could not be made\n");
        std::abort();
    }
    static const char kSeparators[] = {',', '\t', ';', '|'};
    const size_t count = (data[0] & 15) + 1u;
    if (size < 1 + count) return 0;
    CAXRequestImportDefect request;
    for (size_t c = 0; c < count; ++c)
        request.m_columns.AppendValue(project.columns[data[1 + c] % project.columns.size()]);
    request.m_separator = static_cast<uint8_t>(kSeparators[(data[0] >> 4) & 3]);
    request.m_quoteMode = (data[0] & 64) != 0 ? 1 : 0;
    const size_t start = 1 + count;
    request.m_line.Assign(reinterpret_cast<const char*>(data + start), static_cast<int32_t>(size - start));
    std::unique_ptr<CAXRequestResponse> response = HandleImportDefect(*project.session, request);
    if (!response) {
        std::fprintf(stderr, "fuzz_text_import_line: request 102 went without an answer\n");
        std::abort();
    }
    // Set, the answers are written out, to see which paths the inputs reach.
    if (std::getenv("AX_FUZZ_SHOW_ANSWERS") != nullptr) {
        CAXString text;
        response->GetMessageText(text);
        std::fprintf(stderr, "status %d: %s\n", response->GetStatus(),
                     text.GetCString() != nullptr ? text.GetCString() : "");
    }
    return 0;
}
