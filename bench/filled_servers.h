// Both real server programs for one benchmark: a folder made anew, the
// project filled with defects and users before the product server opens it,
// and the two servers pinned to cores apart (process_figures.h).
//
// Header only; from the benchmark's main thread.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_run.h"
#include "bench/process_figures.h"
#include "testing/two_servers.h"

namespace ax::bench {

struct FilledServers {
    std::string program;     // "bench_web_page": the folder's name and the messages' start
    std::string folderTag;   // added to the folder's name, keeping two of one run apart
    ax::testing::ServerPrograms programs;
    int defects = 0;
    std::vector<std::string> logins;  // directory and project users
    int listRows = 0;                 // each user's list rows (AddProjectUsers)
    bool encryption = false;
};

// A build whose two server programs a benchmark runs: "previous" or "this".
struct ServerBuild {
    std::string name;
    ax::testing::ServerPrograms programs;
};

// The builds to measure one after the other in one run: the previous
// build's first when AX_BENCH_PREVIOUS names its build folder (its
// server/app/ambrix-server and directory/server/norvane-dirserver), then
// this build's programs. A previous program that is not there is a failed
// step, and no build is returned.
inline std::vector<ServerBuild> ComparedBuilds(const ax::testing::ServerPrograms& current) {
    namespace fs = std::filesystem;
    std::vector<ServerBuild> builds;
    if (const char* previous = std::getenv("AX_BENCH_PREVIOUS"); previous != nullptr && *previous != '\0') {
        const fs::path folder(previous);
        builds.push_back({"previous",
                          {(folder / "server/app/ambrix-server").string(),
                           (folder / "directory/server/norvane-dirserver").string(), current.dtd}});
        for (const std::string& program : {builds.back().programs.server, builds.back().programs.directory})
            if (!fs::exists(program)) {
                Failed("no previous build's program " + program);
                return {};
            }
    }
    builds.push_back({"this", current});
    return builds;
}

// Makes the folder under AX_BENCH_DIR (or the temporary folder), starts the
// servers into *servers and pins them; *serverCores gets the product
// server's cores and *fillSeconds, when given, how long the fill took. False,
// with the reason on stderr, when a step fails.
inline bool StartFilledServers(const FilledServers& s, std::unique_ptr<ax::testing::TwoServers>* servers,
                               std::string* folder, int* serverCores, double* fillSeconds = nullptr) {
    namespace fs = std::filesystem;
    const char* base = std::getenv("AX_BENCH_DIR");
    *folder = (fs::path(base && *base ? base : fs::temp_directory_path().string()) /
               ("ax_" + s.program + "_" + std::to_string(::getpid()) + s.folderTag))
                  .string();
    fs::remove_all(*folder);
    fs::create_directories(*folder);
    *servers = std::make_unique<ax::testing::TwoServers>(*folder, s.programs);
    ax::testing::TwoServersSetup setup;
    setup.encryption = s.encryption;
    setup.productPasswordHashing = !Smoke();
    setup.otherUsers = s.logins;
    setup.fillProject = [&](const std::string& project) {
        std::string why;
        const auto start = std::chrono::steady_clock::now();
        const bool ok = ax::testing::AddDefects(project, s.defects, &why) &&
                        ax::testing::AddProjectUsers(project, s.logins, s.listRows, &why);
        if (fillSeconds != nullptr)
            *fillSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!ok) std::fprintf(stderr, "%s: %s\n", s.program.c_str(), why.c_str());
        return ok;
    };
    std::string why;
    if (!(*servers)->Start(setup, &why)) {
        std::fprintf(stderr, "%s: %s\n", s.program.c_str(), why.c_str());
        return false;
    }
    return PinServersApart(s.program.c_str(), (*servers)->ServerPid(), (*servers)->DirectoryPid(), serverCores);
}

}  // namespace ax::bench
