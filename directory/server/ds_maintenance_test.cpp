/*
 * Runs the maintenance thread against a real cache in a temporary folder and checks that saving
 * the options wakes it and makes every task due.
 */
#include "directory/server/ds_maintenance.h"

#include <gtest/gtest.h>

#include <atomic>

#include "messages/directory/ds_password.h"
#include "directory/server/ds_cache.h"
#include "directory/server/ds_sessions.h"
#include "server/db/db_fixture_test_helpers.h"
#include "testing/temp_folder.h"

namespace {

class MaintThreadDSServerInterfaceTest : public ax::testing::TempFolderTest {
protected:
    static void SetUpTestSuite() { SetPasswordHashIterations(10); }
    ax::server::db::testing::LogCapture log;
};

TEST_F(MaintThreadDSServerInterfaceTest, SavedOptionsWakeTheThreadWhichRunsEveryTask) {
    CDirectoryServerDbCache cache;
    ASSERT_TRUE(cache.Initialize(dir_.c_str(), false));
    CNVUser user;
    user.LoginName.Assign("old");
    user.LastName.Assign("Old");
    // The password is 100 days old, past the limit of 90 days that is saved further down.
    user.dtPwdChg.SetNowUtc();
    user.dtPwdChg.AddDays(-100);
    ASSERT_EQ(cache.SaveUser(&user, nullptr), 0);

    CDSConnectedProductTracker tracker;
    std::atomic<int> sweeps{0};
    CMaintThreadDSServerInterface maintenance(cache, tracker, [&] { ++sweeps; });
    // This callback is what carries the save to the thread; without it the first round would come
    // after the 30 second wait.
    cache.SetOptionsChangedCallback([&] { maintenance.NotifyOptionsChanged(); });
    ASSERT_TRUE(maintenance.StartThread());

    CDSDbOptions options;
    ASSERT_TRUE(cache.ReadDSDbOptions(options));
    options.m_passwordRules.m_expiryDays = 90;
    ASSERT_EQ(cache.SaveDSDbOptions(options), 0);
    ASSERT_TRUE(maintenance.WaitForRounds(1, 60000));
    maintenance.Stop();
    // One round ran, so one sweep. The thread has been stopped, so no later round can raise the
    // count.
    EXPECT_EQ(sweeps.load(), 1);
    CDSDbCacheLock lock(&cache);
    ASSERT_TRUE(lock.ObtainReadLock());
    EXPECT_EQ(cache.Users().FindByLoginName(CAXString("old"))->PwdMustChg, 1);
}

}  // namespace
