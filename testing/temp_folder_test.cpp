/*
 * Checks the clean-up of TempFolder and ScopedEnv by letting each object go out of scope inside
 * the test and then looking at what remains. The inner braces are therefore part of the tests, not
 * layout.
 */
#include "testing/temp_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "testing/env.h"

namespace ax::testing {
namespace {

TEST(TempFolderTest, EverythingGoesEvenWhereTheTestTookPermissionsAway) {
    std::string path;
    {
        TempFolder folder("ax_testing_test");
        path = folder.Path();
        ASSERT_FALSE(path.empty());
        EXPECT_EQ(folder.Put("a.txt", "alpha"), folder.PathOf("a.txt"));
        EXPECT_EQ(Slurp(folder.PathOf("a.txt")), "alpha");
        ASSERT_EQ(mkdir(folder.PathOf("locked").c_str(), 0700), 0);
        folder.Put("locked/inner", "x");
        ASSERT_EQ(chmod(folder.PathOf("locked").c_str(), 0), 0);
        // Mode 0500 still lets Entries read the folder but, for a user other than root, forbids
        // removing anything from it.
        ASSERT_EQ(chmod(path.c_str(), 0500), 0);
        EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"a.txt", "locked"}));
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(Slurp(path + "/a.txt"), "");
}

TEST(ScopedEnvTest, RestoresWhatWasThereOrItsAbsence) {
    unsetenv("AX_TESTING_ENV");
    {
        ScopedEnv outer("AX_TESTING_ENV", "outer");
        {
            // A null value stands for the variable being unset while inner lives.
            ScopedEnv inner("AX_TESTING_ENV", nullptr);
            EXPECT_EQ(getenv("AX_TESTING_ENV"), nullptr);
        }
        ASSERT_NE(getenv("AX_TESTING_ENV"), nullptr);
        EXPECT_STREQ(getenv("AX_TESTING_ENV"), "outer");
    }
    EXPECT_EQ(getenv("AX_TESTING_ENV"), nullptr);
}

}  // namespace
}  // namespace ax::testing
