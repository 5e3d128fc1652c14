// What the client window benchmarks share: both real server programs on
// 127.0.0.1 with a project of sample defects, and a client logged on to it
// under an offscreen main frame with the real window manager.
//
// Header only; each benchmark is one program, run on the Qt main thread.
// Needs AX_SERVER_BINARY, AX_DIRSERVER_BINARY and AX_DIRECTORY_DTD
// (ax_add_bench's BOTH_SERVERS).
#pragma once

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>

#include "bench/bench_run.h"
#include "client/shell/document/client_host.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/document/logon.h"
#include "client/shell/framework/frame_access.h"
#include "client/shell/framework/window_manager.h"
#include "foundation/protocol/ax_backend_server.h"
#include "foundation/values/ax_dropdown.h"
#include "messages/ax_all_messages.h"
#include "testing/two_servers.h"

namespace ax::bench {

// Milliseconds since start.
inline double Ms(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The median of the values; 0 for none.
inline double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The host of the benchmark's documents: the real window manager.
class WindowManagerHost : public ax::client::CClientHost {
public:
    std::unique_ptr<ax::client::CWindowManager> CreateWindowManager(CDBDoc& document) override {
        return std::make_unique<CAXWindowManager>(&document);
    }
};

// What main makes first in a client window benchmark: the offscreen Qt
// application, the sockets, every message kind, and the real window
// manager as the client's host.
class OffscreenClientProgram {
public:
    OffscreenClientProgram(int& argc, char** argv)
        : offscreen_(setenv("QT_QPA_PLATFORM", "offscreen", 0) == 0), application_(argc, argv) {
        StartWinSock();
        RegisterAllMessages();
        ax::client::SetClientHost(&host_);
    }

private:
    [[maybe_unused]] bool offscreen_;  // set before the application reads it
    QApplication application_;
    WindowManagerHost host_;
};

// An empty folder of the given name under AX_BENCH_DIR (default: the temp
// folder); whatever stood there before is removed. The client's registry is
// kept in it (AX_REGISTRY_ROOT).
inline std::string FreshBenchFolder(const std::string& name) {
    const char* base = std::getenv("AX_BENCH_DIR");
    const std::string folder =
        (std::filesystem::path(base && *base ? base : std::filesystem::temp_directory_path().string()) / name)
            .string();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string registry = folder + "/client-registry";
    setenv("AX_REGISTRY_ROOT", registry.c_str(), 1);
    return folder;
}

// Both server programs in the folder, their project filled with the given
// number of sample defects, hashing passwords as the product does (cheaply in
// a smoke run). Start's failure is written to stderr under the benchmark's
// name and returns false.
class BenchServers {
public:
    BenchServers(const std::string& folder, int defects, const char* benchName)
        : servers_(folder, ax::testing::ServerPrograms{AX_SERVER_BINARY, AX_DIRSERVER_BINARY, AX_DIRECTORY_DTD}),
          defects_(defects),
          benchName_(benchName) {}

    bool Start() {
        ax::testing::TwoServersSetup setup;
        setup.productPasswordHashing = !Smoke();
        setup.fillProject = [this](const std::string& project) {
            std::string why;
            const bool ok = ax::testing::AddDefects(project, defects_, &why);
            if (!ok) std::fprintf(stderr, "%s: %s\n", benchName_, why.c_str());
            return ok;
        };
        std::string why;
        if (!servers_.Start(setup, &why)) {
            std::fprintf(stderr, "%s: %s\n", benchName_, why.c_str());
            return false;
        }
        return true;
    }

    ax::testing::TwoServers& Servers() { return servers_; }

private:
    ax::testing::TwoServers servers_;
    int defects_;
    const char* benchName_;
};

// A shown 1200x900 main frame with an MDI area, the client's main frame while
// it lives, and a log-on to the project "Sample" of the servers. Document()
// is null when the log-on failed.
class LoggedOnFrame {
public:
    explicit LoggedOnFrame(ax::testing::TwoServers& servers) {
        auto* area = new QMdiArea(&frame_);
        frame_.setCentralWidget(area);
        frame_.resize(1200, 900);
        frame_.show();
        ax::client::SetMainFrame(&frame_, area);
        auto databases = ax::client::ConnectAndListDatabases(connection_, "127.0.0.1", servers.ServerPort());
        if (databases)
            logon_ = ax::client::LogonToDatabase(connection_, nullptr, *databases, servers.Login().c_str(),
                                                 servers.Password().c_str(), "Sample");
    }
    ~LoggedOnFrame() { ax::client::SetMainFrame(nullptr, nullptr); }
    LoggedOnFrame(const LoggedOnFrame&) = delete;
    LoggedOnFrame& operator=(const LoggedOnFrame&) = delete;

    CDBDoc* Document() { return logon_.document.get(); }
    CAXWindowManager* Manager() { return dynamic_cast<CAXWindowManager*>(logon_.document->GetWindowManager()); }

private:
    QMainWindow frame_;
    CAXBackendServer connection_;
    ax::client::LogonResult logon_;
};

}  // namespace ax::bench
