// What the tests that serve converted projects with the real programs share:
// a converted project's tables put in place of a project the server
// database made, and a defect opened as a defect window asks for it. Test
// code; failures are results. One thread at a time.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "messages/ax_record_list_messages.h"
#include "model/defect.h"
#include "model/record_kinds.h"
#include "testing/two_servers.h"

namespace ax::testing {

// The project folder made by the server database gets the converted tables
// and attachment files in place of its own (its transaction logs go too).
inline bool ReplaceProjectTables(const std::string& converted, const std::string& project) {
    namespace fs = std::filesystem;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(project, error))
        if (entry.is_regular_file()) fs::remove(entry.path(), error);
    fs::remove_all(fs::path(project) / "Log", error);
    for (const auto& entry : fs::directory_iterator(converted, error)) {
        if (!entry.is_regular_file()) continue;
        fs::copy_file(entry.path(), fs::path(project) / entry.path().filename(), fs::copy_options::overwrite_existing,
                      error);
        if (error) return false;
    }
    fs::create_directories(fs::path(project) / "Attach", error);
    for (const auto& entry : fs::directory_iterator(fs::path(converted) / "Attach", error))
        fs::copy_file(entry.path(), fs::path(project) / "Attach" / entry.path().filename(),
                      fs::copy_options::overwrite_existing, error);
    return !error;
}

// The defect with that id as the server hands it to a defect window: the
// answer, which owns it, and the defect; a null defect when the server
// refused (the client's status text says why) or sent something else.
struct ConvertedDefectAnswer {
    std::unique_ptr<CAXRequestResponse> answer;
    CDefect* defect = nullptr;
};
inline ConvertedDefectAnswer OpenConvertedDefect(TrackerClient& client, int32_t id) {
    CAXRequestGetItemToTrack request;
    request.m_kind = kRecordKindDefect;
    request.m_recordId = id;
    ConvertedDefectAnswer opened{client.Ask(request)};
    auto* response = dynamic_cast<CAXRequestGetItemToTrackResp*>(opened.answer.get());
    if (response != nullptr && response->GetStatus() == 0)
        opened.defect = dynamic_cast<CDefect*>(response->m_record.object);
    return opened;
}

}  // namespace ax::testing
