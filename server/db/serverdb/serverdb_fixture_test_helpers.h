// A server data folder with one active project in it, made as the server's
// administrator would make it, for the tests and benchmarks that need the
// server database with a project behind it. One thread at a time.
#pragma once

#include <cstdint>
#include <string>

#include "server/db/serverdb/norvane_server_db.h"

namespace ax::server::db::testing {

// Initializes the server database in data (a folder name ending in '/'),
// creates the project "proj" with the administrator's login and records it,
// active, under the description. The project's id; -1 with *why set when a
// step fails (why may be null).
inline int32_t MakeServerWithProject(CAmbrixServerDB& maker, const std::string& data, const char* description,
                                     const char* administrator, std::string* why = nullptr) {
    auto fail = [why](const std::string& text) {
        if (why != nullptr) *why = text;
        return -1;
    };
    if (!maker.Initialize(CAXString(data.c_str()), true)) return fail("the server database does not initialize");
    if (const uint8_t created = maker.CreateNewDatabase("proj", false, -1, administrator); created != 0)
        return fail("creating the project gave " + std::to_string(created));
    CAXDbProject project;
    project.m_description = description;
    project.m_folder = "proj";
    project.m_active = true;
    CAXString path;
    bool opened = false;
    int32_t status = 0;
    const int32_t id = maker.SaveDbProjectRecord(project, path, opened, status);
    if (id < 0) return fail("the project record is not saved (status " + std::to_string(status) + ")");
    return id;
}

}  // namespace ax::server::db::testing
