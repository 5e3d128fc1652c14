// One pair of real server programs (two_servers.h) shared by the tests of a
// suite: the fixture's SetUpTestSuite starts it in a temporary folder of its
// own and its TearDownTestSuite stops it, so the suite pays for one start. A
// pair that did not start adds its failure to the suite and reads as null,
// which the fixture's SetUp asserts against. Start with a setup names the
// programs through the test target's AX_SERVER_BINARY, AX_DIRSERVER_BINARY
// and AX_DIRECTORY_DTD (ax_runs_both_servers). One thread at a time.
//
//   static void SetUpTestSuite() { servers_.Start("ax_people", setup); }
//   static void TearDownTestSuite() { servers_.Stop(); }
//   void SetUp() override { ASSERT_NE(servers_.get(), nullptr) << "both servers run"; }
//   static inline SuiteServers servers_;
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "testing/temp_folder.h"
#include "testing/two_servers.h"

namespace ax::testing {

class SuiteServers {
public:
    // Makes and starts a pair in the folder it is given; null when it did
    // not start (having added the failure).
    using Launch = std::function<std::unique_ptr<TwoServers>(const std::string& folder)>;

    // Starts both programs with the setup in a new temporary folder whose
    // name begins with prefix. The pair, or null when it did not start.
    TwoServers* Start(const char* prefix, const TwoServersSetup& setup = TwoServersSetup{}) {
        return Start(prefix, [&setup](const std::string& folder) { return StartIn(folder, setup); });
    }
    // The same through a maker of the fixture's own (a project it fills).
    TwoServers* Start(const char* prefix, const Launch& launch) {
        folder_ = std::make_unique<TempFolder>(prefix);
        servers_ = launch(folder_->PathOf("servers"));
        return servers_.get();
    }
    // Stops the pair, expecting both programs to end in order; afterStop
    // then reads what they left in their folder. The folder goes last.
    void Stop(const std::function<void(TwoServers&)>& afterStop = nullptr) {
        if (servers_ != nullptr) {
            EXPECT_TRUE(servers_->Stop()) << "both servers stop in order";
            if (afterStop) afterStop(*servers_);
        }
        servers_.reset();
        folder_.reset();
    }

    // Both programs started with the setup in the folder: the pair, or null
    // (having added the failure) when it did not start. A Launch's last step.
    static std::unique_ptr<TwoServers> StartIn(const std::string& folder, const TwoServersSetup& setup) {
        auto servers =
            std::make_unique<TwoServers>(folder, ServerPrograms{AX_SERVER_BINARY, AX_DIRSERVER_BINARY, AX_DIRECTORY_DTD});
        std::string why;
        if (servers->Start(setup, &why)) return servers;
        ADD_FAILURE() << why;
        return nullptr;
    }

    TwoServers* get() const { return servers_.get(); }
    TwoServers* operator->() const { return servers_.get(); }
    TwoServers& operator*() const { return *servers_; }

private:
    std::unique_ptr<TempFolder> folder_;
    std::unique_ptr<TwoServers> servers_;
};

}  // namespace ax::testing
