// The server's services over a real server database in a temporary folder.
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "server/app/server_services.h"
#include "server/db/serverdb/norvane_server_db.h"
#include "server/runtime/registry_settings.h"
#include "testing/env.h"
#include "testing/temp_folder.h"

namespace {

class ServerServicesTest : public ax::testing::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        registryRoot_ = std::make_unique<ax::testing::ScopedEnv>("AX_REGISTRY_ROOT", PathOf("reg").c_str());
        std::filesystem::create_directories(PathOf("data"));
        CAXString folder;
        folder.Assign(PathOf("data").c_str());
        ASSERT_TRUE(db_.Initialize(folder, true));
        services_ = std::make_unique<CAXServerServices>(db_, registry_);
    }
    void TearDown() override {
        services_.reset();
        db_.CloseAllDatabases();
        TempFolderTest::TearDown();
    }
    std::vector<std::pair<int32_t, std::string>> Administrators() {
        std::vector<std::pair<int32_t, std::string>> rows;
        EXPECT_TRUE(services_->ReadAdministrators(&rows));
        return rows;
    }

    std::unique_ptr<ax::testing::ScopedEnv> registryRoot_;
    CAmbrixServerDB db_;
    CAXRegistry registry_;
    std::unique_ptr<CAXServerServices> services_;
};

// A saved list that keeps an administrator used to delete the row and write
// the name again, which collided now and then with the deleted row's key.
TEST_F(ServerServicesTest, ReplacingAdministratorsKeepsTheRowsOfNamesThatStay) {
    const auto first = Administrators();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].second, "Administrator");
    std::vector<std::string> names = {"Administrator"};
    for (int i = 0; i < 40; ++i) {
        names.push_back("admin" + std::to_string(i));
        ASSERT_TRUE(services_->ReplaceAdministrators(names)) << "save " << i;
    }
    auto rows = Administrators();
    ASSERT_EQ(rows.size(), names.size());
    EXPECT_EQ(rows[0], first[0]) << "the kept administrator's row is the same row";

    // Names that go are deleted; the ones that stay keep their rows.
    ASSERT_TRUE(services_->ReplaceAdministrators({"admin3", "ADMINISTRATOR"}));
    rows = Administrators();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], first[0]);
    EXPECT_EQ(rows[1].second, "admin3");
}

}  // namespace
