// The fixture of the mail import tests: a project made with its defaults in
// the test's temporary folder ("proj/") and opened into a real cache, as the
// server opens it, with the server's log recorded for failure messages. The
// cache is closed when the test ends. One thread (the test's).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "server/cache/ambrix_db_cache.h"
#include "server/db/project/db_builder.h"
#include "server/db/project/project_fixture_test_helpers.h"
#include "testing/log_recorder.h"
#include "testing/temp_folder.h"

namespace mail_testing {

class ProjectCacheTest : public ax::testing::TempFolderTest {
protected:
    // A failed creation or opening fails the test (fatally).
    void SetUp() override {
        TempFolderTest::SetUp();
        const std::string project = dir_ + "/proj/";
        ASSERT_EQ(ax::server::db::testing::MakeDefaultProject(dir_, project), kCreateOk);
        cache_ = std::make_unique<CAmbrixDbCache>();
        ASSERT_TRUE(cache_->Initialize(5, project.c_str(), false)) << log_.AllText();
    }
    void TearDown() override {
        if (cache_) cache_->CloseDatabase();
        cache_.reset();
        TempFolderTest::TearDown();
    }

    ax::testing::LogRecorder log_;
    std::unique_ptr<CAmbrixDbCache> cache_;
};

}  // namespace mail_testing
