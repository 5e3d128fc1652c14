// For the product server's tests: the real directory server program started
// as a child process with its data in a test folder and a communication
// password of the test's choosing. One thread at a time.
#pragma once

#include <sys/socket.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/values/ax_string.h"
#include "server/directory/directory_pairing.h"
#include "server/runtime/registry_settings.h"
#include "testing/child_processes.h"
#include "testing/env.h"
#include "testing/free_port.h"

namespace ax::testing {

// Starts norvane-dirserver with its data in dataFolder (made here), listening
// on port (0: a free one of its choosing) under the registry root the
// caller's AX_REGISTRY_ROOT names, and saves password as its communication
// password. The environment it needs stays set in env. Its port, or 0.
inline int StartDirectoryServer(ChildProcesses& children, const std::string& dataFolder, int port,
                                const char* password, std::vector<std::unique_ptr<ScopedEnv>>& env) {
    std::filesystem::create_directories(dataFolder);
    std::filesystem::copy_file(AX_DIRECTORY_DTD, dataFolder + "/NorvaneDirectoryServerData.dtd",
                               std::filesystem::copy_options::overwrite_existing);
    env.push_back(std::make_unique<ScopedEnv>("AX_DIRSERVER_DIR", dataFolder.c_str()));
    env.push_back(std::make_unique<ScopedEnv>("AX_DS_DISCOVERY_PORT",
                                              std::to_string(FreeLoopbackPort(SOCK_DGRAM)).c_str()));
    {
        CAXRegistry registry("Software\\Norvane Software\\Directory Server\\Directory Server");
        registry.Open();
        EXPECT_TRUE(registry.SetValue("ServerPort", std::to_string(port)));
        EXPECT_TRUE(registry.SetValue("RebootServerPort", std::to_string(port)));
    }
    int out = -1;
    EXPECT_GT(children.Start(AX_DIRSERVER_BINARY, &out), 0);
    std::string seen;
    const int listening = ReadListeningPort(out, &seen);
    EXPECT_GT(listening, 0) << seen;
    if (listening <= 0) return 0;
    CAXString text;
    text.Assign(password);
    std::string why;
    // The directory administrator's save of the communication password.
    EXPECT_TRUE(SaveDirectoryCommunicationPassword("127.0.0.1", listening, "Administrator", "", text, &why))
        << why;
    return listening;
}

}  // namespace ax::testing
