// For the product server's tests: the real directory server program started
// as a child process with its data in a test folder and a communication
// password of the test's choosing. One thread at a time.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/child_processes.h"
#include "testing/directory_server.h"
#include "testing/env.h"

namespace ax::testing {

// Starts norvane-dirserver with its data in dataFolder (made here), listening
// on port (0: a free one of its choosing) under the registry root the
// caller's AX_REGISTRY_ROOT names, and saves password as its communication
// password. The environment it needs stays set in env. Its port, or 0.
inline int StartDirectoryServer(ChildProcesses& children, const std::string& dataFolder, int port,
                                const char* password, std::vector<std::unique_ptr<ScopedEnv>>& env) {
    std::string why;
    const int listening =
        StartDirectoryServer(children, AX_DIRSERVER_BINARY, AX_DIRECTORY_DTD, dataFolder, port, env, &why);
    EXPECT_GT(listening, 0) << why;
    if (listening <= 0) return 0;
    EXPECT_TRUE(SetUpDirectory(listening, password, {}, &why)) << why;
    return listening;
}

}  // namespace ax::testing
