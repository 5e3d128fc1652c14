/*
 * Tests the directory cache against a real database in a temporary folder: validation codes,
 * password history, deletion, locking between threads and the expiry scan. The fixture opens the
 * cache, saves users through it and reads them back as clones, so a test can edit a record and
 * save it again. Tests that reopen the database destroy the cache first and then call Start on the
 * same folder.
 */
#include "directory/server/ds_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "messages/directory/ds_password.h"
#include "server/db/db_fixture_test_helpers.h"
#include "testing/temp_folder.h"

namespace {

using ax::server::db::testing::LogCapture;

class DirectoryCacheTest : public ax::testing::TempFolderTest {
protected:
    // A low iteration count keeps hashing cheap, as many tests save and verify passwords.
    static void SetUpTestSuite() { SetPasswordHashIterations(10); }
    void Start(CDSCacheTimeouts timeouts = {}) {
        cache = std::make_unique<CDirectoryServerDbCache>(timeouts);
        ASSERT_TRUE(cache->Initialize(dir_.c_str(), false));
    }
    static std::unique_ptr<CNVUser> User(const char* login, const char* first, const char* last,
                                         const char* password = "") {
        auto user = std::make_unique<CNVUser>();
        user->LoginName.Assign(login);
        user->FirstName.Assign(first);
        user->LastName.Assign(last);
        user->Password.Assign(password);
        return user;
    }
    // Folds both results into one number: the positive record id on success, or the negated code
    // on failure, such as -5 for a login name in use. A test therefore only has to check for a
    // value above 0.
    int32_t Save(const char* login, const char* first, const char* last, const char* password = "") {
        auto user = User(login, first, last, password);
        int32_t id = -1;
        const int32_t result = cache->SaveUser(user.get(), &id);
        return result == 0 ? id : -result;
    }
    // Returns a clone because the list's own record may be used only under the lock, which ends
    // with this method. Unlike a client's copy it keeps the password hash and the history.
    std::unique_ptr<CNVUser> Stored(const char* login) {
        CDSDbCacheLock lock(cache.get());
        EXPECT_TRUE(lock.ObtainReadLock());
        CNVUser* user = cache->Users().FindByLoginName(CAXString(login));
        return user ? std::unique_ptr<CNVUser>(static_cast<CNVUser*>(user->Clone())) : nullptr;
    }
    bool LoggedContaining(const std::string& part) {
        for (const auto& text : log.Texts())
            if (text.find(part) != std::string::npos) return true;
        return false;
    }
    LogCapture log;
    std::unique_ptr<CDirectoryServerDbCache> cache;
};

TEST_F(DirectoryCacheTest, ValidationCodesOfNewUsers) {
    Start();
    ASSERT_GT(Save("jdoe", "John", "Doe"), 0);
    struct Case {
        const char* login;
        const char* first;
        const char* last;
        int32_t result;
    } cases[] = {
        {"JDOE", "Other", "Person", 5},
        {"x", "john", "DOE", 11},
        {"y", "", "Only", 0},
        {"z", "", "", 7},
        {"", "", "", 7},
        {"", "No", "Login", 13},
    };
    // ValidateNewUser stores nothing, so each case meets jdoe and the users of a fresh database
    // only. JDOE gives 5 and john DOE gives 11 because case is ignored; a last name alone is
    // enough, and with everything empty the missing name is reported before the missing login.
    for (const auto& c : cases) {
        auto user = User(c.login, c.first, c.last);
        EXPECT_EQ(cache->ValidateNewUser(user.get()), c.result) << c.login << "/" << c.first << "/" << c.last;
    }
}

TEST_F(DirectoryCacheTest, NamesAreTrimmedAndCutAndUnchangedNamesSkipTheClashTests) {
    Start();
    const std::string longLast(40, 'L');
    const int32_t id = Save("  spaced  ", "Ann", longLast.c_str());
    ASSERT_GT(id, 0);
    auto stored = Stored("spaced");
    ASSERT_TRUE(stored);
    // The 40 letters are cut to 32, and the login name is found without its surrounding blanks.
    EXPECT_EQ(stored->LastName.GetLength(), 32);
    ASSERT_GT(Save("twin", "Ann", "Twin"), 0);
    // A record whose names equal another's but are unchanged itself saves.
    auto twin = Stored("twin");
    // Sharing just the last name is no clash, as first and last name must both match.
    ASSERT_GT(Save("other", "Bea", "Twin"), 0);
    twin->Notes.Assign("edited");
    EXPECT_EQ(cache->SaveUser(twin.get(), nullptr), 0);
}

// Follows one user through an equal password, a new one and a save with the unchanged marker.
TEST_F(DirectoryCacheTest, PasswordChangesKeepAHashedHistoryButACaseChangeIsNoChange) {
    Start();
    ASSERT_GT(Save("pat", "Pat", "One", "First1"), 0);
    auto pat = Stored("pat");
    EXPECT_TRUE(VerifyPassword("FIRST1", pat->Password.GetCString()));
    const CNVDateTime changed = pat->dtPwdChg;

    // Differs from First1 in case only, so the save must add no history and leave the change date
    // alone.
    pat->Password.Assign("FIRST1");
    ASSERT_EQ(cache->SaveUser(pat.get(), nullptr), 0);
    pat = Stored("pat");
    EXPECT_EQ(pat->GetOldPasswords().GetCount(), 0);
    EXPECT_EQ(pat->dtPwdChg.Compare(changed, true), 0);

    pat->Password.Assign("Second2");
    // Set to show that a real password change clears the flag.
    pat->PwdMustChg = 1;
    ASSERT_EQ(cache->SaveUser(pat.get(), nullptr), 0);
    pat = Stored("pat");
    ASSERT_EQ(pat->GetOldPasswords().GetCount(), 1);
    // The history holds the replaced hash, which still verifies against the first password.
    EXPECT_TRUE(VerifyPassword("first1", pat->GetOldPasswords().GetAt(1)->Password.GetCString()));
    EXPECT_EQ(pat->PwdMustChg, 0);

    // A client's copy carries the marker and no history; saving it keeps both.
    auto copy = CDirectoryServerDbCache::CopyUserForClient(*pat);
    EXPECT_TRUE(copy->HasUnchangedPassword());
    EXPECT_EQ(copy->GetOldPasswords().GetCount(), 0);
    ASSERT_EQ(cache->SaveUser(copy.get(), nullptr), 0);
    pat = Stored("pat");
    EXPECT_TRUE(VerifyPassword("second2", pat->Password.GetCString()));
    EXPECT_EQ(pat->GetOldPasswords().GetCount(), 1);
}

TEST_F(DirectoryCacheTest, DeletesLogTheNameAndUnknownIdsChangeNothing) {
    Start();
    const int32_t id = Save("gone", "Gone", "Soon");
    ASSERT_GT(id, 0);
    CNVDateTime before;
    cache->GetUpdateTimeStamp(before);
    EXPECT_EQ(cache->DeleteUser(-1, -1), 1);
    EXPECT_EQ(cache->DeleteUser(id, 1), 0);
    EXPECT_FALSE(Stored("gone"));
    EXPECT_TRUE(LoggedContaining("A user was deleted from the database.  The user's internal record ID was " +
                                 std::to_string(id) + " and the first/last name was Gone Soon."));
    // Reloading from disk agrees with the cache.
    cache.reset();
    Start();
    EXPECT_FALSE(Stored("gone"));
    EXPECT_TRUE(Stored("administrator"));
}

TEST_F(DirectoryCacheTest, WriteLockRefusedToAReaderAndOptionsSaveNotifies) {
    Start();
    {
        CDSDbCacheLock lock(cache.get());
        ASSERT_TRUE(lock.ObtainReadLock());
        log.Texts();
        // Both requests are refused before anything is waited for or logged, which the empty log
        // confirms.
        EXPECT_FALSE(lock.ObtainWriteLock());
        EXPECT_FALSE(lock.ObtainIntentionToWriteLock());
        EXPECT_TRUE(log.Texts().empty());
    }
    int notified = 0;
    cache->SetOptionsChangedCallback([&]() { ++notified; });
    CDSDbOptions options;
    ASSERT_TRUE(cache->ReadDSDbOptions(options));
    options.m_passwordRules.m_minLength = 4;
    ASSERT_EQ(cache->SaveDSDbOptions(options), 0);
    EXPECT_EQ(notified, 1);
    CDSDbOptions back;
    ASSERT_TRUE(cache->ReadDSDbOptions(back));
    EXPECT_EQ(back.m_passwordRules.m_minLength, 4);
}

// The first half lets a writer run out of time against a reader that stays; the second lets it
// succeed once the reader leaves.
TEST_F(DirectoryCacheTest, WriterTimesOutWhileAReaderStaysAndWaitsForOneThatLeaves) {
    CDSCacheTimeouts timeouts;
    timeouts.readLock = 1;  // a probe reader gives up at once while a writer holds the cache
    timeouts.writeWaitForReaders = 1;
    timeouts.writeWaitAfterCleanUp = 1;
    Start(timeouts);
    {
        CDSDbCacheLock reader(cache.get());
        ASSERT_TRUE(reader.ObtainReadLock());
        auto user = User("blocked", "Blocked", "Writer");
        // SaveUser makes its own lock object. It gets the intention lock, since the reader no
        // longer holds the mutex, but the read entry never leaves, so both 1 ms waits end without
        // a write lock.
        EXPECT_EQ(cache->SaveUser(user.get(), nullptr), 1);
        EXPECT_TRUE(LoggedContaining("Unable to obtain a CDSDbCacheLock write cache lock."));
    }
    cache.reset();

    timeouts = CDSCacheTimeouts();
    timeouts.readLock = 1;
    Start(timeouts);
    // Held by pointer so that the test can end the read lock at a chosen moment.
    auto reader = std::make_unique<CDSDbCacheLock>(cache.get());
    ASSERT_TRUE(reader->ObtainReadLock());
    std::atomic<int32_t> result{-1};
    std::thread writer([&]() {
        auto user = User("waits", "Patient", "Writer");
        result = cache->SaveUser(user.get(), nullptr);
    });
    // The writer holds the cache once a new reader can no longer get in.
    for (;;) {
        // The probe lives for one pass only. Kept any longer, its own read entry would hold up the
        // writer it is looking for.
        CDSDbCacheLock probe(cache.get());
        if (!probe.ObtainReadLock()) break;
        std::this_thread::yield();
    }
    // The first reader is still registered, so the save cannot have finished yet.
    EXPECT_EQ(result.load(), -1);
    reader.reset();
    writer.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_TRUE(Stored("waits"));
}

TEST_F(DirectoryCacheTest, ThreadsReadAndWriteAtOnceWithoutDeadlock) {
    Start();
    constexpr int kThreads = 4;
    constexpr int kRounds = 8;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t]() {
            for (int r = 0; r < kRounds; ++r) {
                // Thread and round make each login unique, for example u2_5. It serves as the last
                // name too, because the first name T is shared and equal full names would be
                // refused.
                const std::string login = "u" + std::to_string(t) + "_" + std::to_string(r);
                auto user = User(login.c_str(), "T", login.c_str(), "pw");
                if (cache->SaveUser(user.get(), nullptr) != 0) ++failures;
                CDSDbOptions options;
                if (!cache->ReadDSDbOptions(options)) ++failures;
                // Declared inside the loop so that it is released before the next round's
                // SaveUser, which would otherwise wait for this thread's own read lock.
                CDSDbCacheLock lock(cache.get());
                if (!lock.ObtainReadLock() ||
                    cache->Users().FindByLoginName(CAXString(login.c_str())) == nullptr)
                    ++failures;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    CDSDbCacheLock lock(cache.get());
    ASSERT_TRUE(lock.ObtainReadLock());
    // One user that a fresh database already holds plus 4 * 8 saved ones makes 33.
    EXPECT_EQ(cache->Users().GetCount(), 1 + kThreads * kRounds);
}

// The scan time is passed in, so the test moves it forward instead of waiting.
TEST_F(DirectoryCacheTest, ExpiryScanFlagsUsersPastTheirDays) {
    Start();
    CDSDbOptions options;
    ASSERT_TRUE(cache->ReadDSDbOptions(options));
    options.m_passwordRules.m_expiryDays = 90;
    ASSERT_EQ(cache->SaveDSDbOptions(options), 0);
    ASSERT_GT(Save("old", "Old", "Pass", "pw"), 0);
    auto user = Stored("old");
    CNVDateTime day90 = user->dtPwdChg;
    day90.AddDays(90);
    // Exactly 90 days is not more than the limit, so the flag must stay 0; the scan at 91 days
    // sets it.
    cache->CheckUserPasswordsForExpiration(day90);
    EXPECT_EQ(Stored("old")->PwdMustChg, 0);
    CNVDateTime day91 = user->dtPwdChg;
    day91.AddDays(91);
    cache->CheckUserPasswordsForExpiration(day91);
    auto flagged = Stored("old");
    EXPECT_EQ(flagged->PwdMustChg, 1);
    // The scan saved a copy with the unchanged marker, so the user's password must have survived.
    EXPECT_TRUE(VerifyPassword("pw", flagged->Password.GetCString()));
}

}  // namespace
