// The fixture of the wrapper tests that run a tool's stand-in: the client
// test folder (registry and TMPDIR), the recording services, and the
// stand-in installed under the tools' names in "bin", found through the
// machine registry keys each wrapper reads.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "client/shell/document/client_test_fixture.h"
#include "platform/registry/registry.h"
#include "testing/scc_tools.h"

namespace ax::testing {

class ToolStandinTest : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        tools_ = std::make_unique<ToolStandins>(PathOf("bin"), AX_SCC_TOOL_STANDIN,
                                                std::vector<std::string>{"p4", "pcli", "soscmd", "slowtool"});
    }
    void TearDown() override {
        tools_.reset();
        ClientTest::TearDown();
    }
    // A machine registry value, as the tool's installer leaves it.
    void MachineValue(const std::string& key, const std::string& name, const std::string& value) {
        ax::platform::registry::Key k;
        ASSERT_EQ(ax::platform::registry::Key::Create(ax::platform::registry::Root::Machine, key, &k), 0);
        ASSERT_EQ(k.WriteString(name, value), 0);
    }
    // The arguments of every call of the tool, in order.
    std::vector<std::vector<std::string>> CallsOf(const std::string& name) const {
        std::vector<std::vector<std::string>> calls;
        for (const auto& call : tools_->Calls())
            if (call.name == name) calls.push_back(call.args);
        return calls;
    }

    std::unique_ptr<ToolStandins> tools_;
};

}  // namespace ax::testing
