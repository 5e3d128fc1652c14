// The fixture of the client core's tests: a temporary folder that holds the
// registry root (AX_REGISTRY_ROOT) and the temporary files (TMPDIR) of the
// test, and the recording services and host installed for its lifetime.
#pragma once

#include <memory>
#include <string>

#include "testing/env.h"
#include "testing/qt/recording_host.h"
#include "testing/qt/recording_services.h"
#include "testing/temp_folder.h"

namespace ax::testing {

class ClientTest : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        registry_ = std::make_unique<ScopedEnv>("AX_REGISTRY_ROOT", PathOf("registry").c_str());
        tmp_ = std::make_unique<ScopedEnv>("TMPDIR", dir_.c_str());
        services_ = std::make_unique<RecordingServices>();
        host_ = std::make_unique<RecordingHost>();
    }
    void TearDown() override {
        host_.reset();
        services_.reset();
        tmp_.reset();
        registry_.reset();
        TempFolderTest::TearDown();
    }
    // The folder of a user key of the registry stand-in.
    std::string UserKeyFolder(const std::string& path) const { return PathOf("registry/user/" + path); }

    std::unique_ptr<ScopedEnv> registry_, tmp_;
    std::unique_ptr<RecordingServices> services_;
    std::unique_ptr<RecordingHost> host_;
};

}  // namespace ax::testing
