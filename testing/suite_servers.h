// Both real server programs (two_servers.h) shared by every test of a suite:
// started once from SetUpTestSuite in a temporary folder of the suite's own
// and stopped from TearDownTestSuite. One thread at a time.
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "testing/temp_folder.h"
#include "testing/two_servers.h"

namespace ax::testing {

// Starts both programs in the folder's "servers" with the setup; null, with
// a failed expectation, when they did not start.
inline TwoServers* StartSuiteServers(const TempFolder& folder, const ServerPrograms& programs,
                                     const TwoServersSetup& setup = {}) {
    auto servers = std::make_unique<TwoServers>(folder.PathOf("servers"), programs);
    std::string why;
    if (servers->Start(setup, &why)) return servers.release();
    ADD_FAILURE() << why;
    return nullptr;
}

// Stops them (each program must end cleanly) and removes them and the folder.
inline void StopSuiteServers(TwoServers*& servers, TempFolder*& folder) {
    if (servers != nullptr) EXPECT_TRUE(servers->Stop());
    delete servers;
    servers = nullptr;
    delete folder;
    folder = nullptr;
}

}  // namespace ax::testing
