/*
 * Checks CDirectoryServerDB against real files in a temporary folder: creation and reopening,
 * users with their child rows, the options, the message log, and what an open does after a kill, a
 * full disk or a damaged header. The tests share a fixture whose Open makes or opens the database,
 * and whose captured log messages show which way an open went. An open database is held
 * exclusively, so the object that has it must be closed before a reopen can succeed. The crash
 * tests work in a child process that is killed on purpose, and the parent then opens what the
 * child left behind.
 */
#include "directory/server/ds_db.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "messages/directory/ds_password.h"
#include "model/person.h"
#include "server/db/db_fixture_test_helpers.h"
#include "server/db/tables_left_for_repair.h"
#include "testing/crash_child.h"
#include "testing/dbf_bytes.h"
#include "testing/file_size_limit.h"
#include "testing/run_program.h"
#include "testing/temp_folder.h"

namespace {

using ax::server::db::testing::LogCapture;
namespace fs = std::filesystem;

class DirectoryServerDBTest : public ax::testing::TempFolderTest {
protected:
    // Ten iterations keep password hashing cheap; the tests here depend on a hash being made and
    // verified, not on its cost.
    static void SetUpTestSuite() { SetPasswordHashIterations(10); }
    std::string DbFolder() const { return dir_ + "/DirectoryServDb/"; }
    // A failed Initialize is recorded as a test failure but the object is still returned, so a
    // test that cannot go on without an open database has to check IsInitialized itself. The first
    // flag asks for a flush after each save; tests that need rows still waiting call Initialize
    // with false instead.
    std::unique_ptr<CDirectoryServerDB> Open() {
        auto db = std::make_unique<CDirectoryServerDB>();
        EXPECT_TRUE(db->Initialize(dir_.c_str(), true, false));
        return db;
    }
    // The user found belongs to the local list and goes with it on return, so the caller gets a
    // clone of its own. Null means that no user has this login name.
    static std::unique_ptr<CNVUser> ReadUser(CDirectoryServerDB& db, const char* login) {
        CNVUserList list;
        EXPECT_TRUE(db.ReadAllUsersIntoUserList(list));
        CNVUser* found = list.FindByLoginName(CAXString(login));
        return found ? std::unique_ptr<CNVUser>(static_cast<CNVUser*>(found->Clone())) : nullptr;
    }
    // The login name doubles as the last name, so users with different logins differ in their full
    // names as well.
    static std::unique_ptr<CNVUser> NewUser(const char* login) {
        auto user = std::make_unique<CNVUser>();
        user->LoginName.Assign(login);
        user->FirstName.Assign("First");
        user->LastName.Assign(login);
        return user;
    }
    static void AddEmail(CNVUser& user, const char* address) {
        auto* email = new CEmail();
        email->Address.Assign(address);
        user.GetEmails().Append(email);
    }
    // The lists count from 1, so the loop runs up to and including the count; an empty list gives
    // an empty vector.
    static std::vector<std::string> Emails(const CNVUser& user) {
        std::vector<std::string> out;
        for (int32_t i = 1; i <= user.GetEmails().GetCount(); ++i)
            out.push_back(user.GetEmails().GetAt(i)->Address.GetCString());
        return out;
    }
    LogCapture log;
};

TEST_F(DirectoryServerDBTest, FirstInitializeCreatesTheDatabaseAndTheSecondOnlyOpensIt) {
    {
        // The block closes this first database before the second open below, which would otherwise
        // be refused.
        auto db = Open();
        EXPECT_EQ(db->GetFolder(), DbFolder());
        for (const char* table : {"DSUSER", "PHONEEMAILTYPE", "PHONENUM", "EMAIL", "OLDPASSWORD", "MSGLOG",
                                  "SERVOPTN", "OWNERLCK"})
            EXPECT_TRUE(fs::exists(DbFolder() + table + ".AXT")) << table;
        EXPECT_TRUE(fs::exists(DbFolder() + "Log/DSACTIVE.LOG"));
        CNVUserList users;
        ASSERT_TRUE(db->ReadAllUsersIntoUserList(users));
        ASSERT_EQ(users.GetCount(), 1);
        const CNVUser* admin = users.GetUser(1);
        EXPECT_EQ(admin->m_recordId, 1);
        EXPECT_STREQ(admin->LoginName.GetCString(), "Administrator");
        EXPECT_STREQ(admin->FirstName.GetCString(), "System");
        EXPECT_TRUE(admin->Password.IsEmpty());
        EXPECT_TRUE(admin->CommDenied.IsEmpty());
        EXPECT_EQ(admin->Enabled, 1);
        CDSDbOptions options;
        ASSERT_TRUE(db->ReadDSDbOptions(options));
        EXPECT_EQ(options.m_dbLogLevel, 4);
        EXPECT_EQ(options.m_eventLogLevel, 1);
        EXPECT_EQ(options.m_port, 9999);
        EXPECT_EQ(options.m_transactionEncryption, 1);
        EXPECT_TRUE(options.m_commPassword.IsEmpty());
        // A refused list that already holds users is left as it is.
        EXPECT_FALSE(db->ReadAllUsersIntoUserList(users));
        EXPECT_EQ(users.GetCount(), 1);
    }
    // Drops the messages of the creation, so that the loop below sees what the second open logged
    // and nothing older.
    log.Texts();
    auto again = Open();
    for (const auto& text : log.Texts()) EXPECT_EQ(text.find("did not exist"), std::string::npos) << text;
    CNVUserList users;
    ASSERT_TRUE(again->ReadAllUsersIntoUserList(users));
    // Still one user: opening an existing database does not add the Administrator a second time.
    EXPECT_EQ(users.GetCount(), 1);
    // The database is held for exclusive use while open.
    CDirectoryServerDB second;
    EXPECT_FALSE(second.Initialize(dir_.c_str(), true, false));
}

// A process killed after it saved a user, its rows still waiting to be
// written into the tables: the next open repairs the tables from the log the
// killed process wrote, and the user is there.
TEST_F(DirectoryServerDBTest, AUserSavedByAProcessKilledBeforeItClosedIsThereAfterTheRepair) {
    Open();  // made, and closed again
    // The letter tells the parent how far the child got: 'i' when the database did not open, 'n'
    // when the save failed, 'y' when the user was saved. The kill comes at the stop call, so the
    // child's database object is never destroyed and never closes its tables.
    const char saved = ax::testing::RunKilledWhereStopped([&](const std::function<void(char)>& stop) {
        CDirectoryServerDB db;
        // As the conversion writes it: no flush after each save.
        if (!db.Initialize(dir_.c_str(), false, false)) stop('i');
        auto user = NewUser("survivor");
        stop(db.SaveUserRecord(*user) > 0 ? 'y' : 'n');
    });
    ASSERT_EQ(saved, 'y');
    auto db = Open();
    // Open only records a failure and carries on, so this stops the test before ReadUser works on
    // a database that did not open.
    ASSERT_TRUE(db->IsInitialized());
    EXPECT_NE(ReadUser(*db, "survivor"), nullptr);
}

// A close on a full disk leaves the user table to the repair; once the disk
// has room again, the stop writes it from the directory database's own log,
// and the next open finds the user without a repair.
TEST_F(DirectoryServerDBTest, AStopWithRoomAgainWritesTheTablesTheFullDiskKeptOutFromItsOwnLog) {
    Open();  // made, and closed again
    {
        CDirectoryServerDB db;
        // No flush after each save: the row waits for the close.
        ASSERT_TRUE(db.Initialize(dir_.c_str(), false, false));
        ASSERT_GT(db.SaveUserRecord(*NewUser("kept")), 0);
        // The limit is the table's present size, so the waiting row cannot be added at the file's
        // end, just as on a full disk. It ends with the block, and from then on there is room
        // again.
        ax::testing::FileSizeLimit full(fs::file_size(DbFolder() + "DSUSER.AXT"));
        // The close has to be called here. Locals are destroyed in reverse order, so the limit
        // would be lifted before the destructor of db ran, and a close left to that destructor
        // would find room to write.
        db.Close();
    }
    const auto left = TablesLeftForRepair(DbFolder());
    // Without a table left behind the comparisons below would have nothing to compare and the test
    // would prove nothing.
    ASSERT_FALSE(left.empty());
    std::vector<ax::platform::xbase::Log4FixTable> written;
    EXPECT_TRUE(WriteTablesLeftForRepair(DbFolder(), DbFolder() + "Log/" + kDirectoryActiveLogName, &written)
                    .empty());
    ASSERT_EQ(written.size(), left.size());
    // The tables written must be the tables left, in the same order, each still carrying the mark
    // of a close on a full disk.
    for (size_t i = 0; i < left.size(); ++i) {
        EXPECT_EQ(written[i].name, left[i].name);
        EXPECT_EQ(written[i].mark, ax::platform::xbase::kOpenMarkClosedDiskFull) << written[i].name;
    }
    EXPECT_TRUE(TablesLeftForRepair(DbFolder()).empty());
    log.Texts();
    auto db = Open();
    for (const auto& text : log.Texts()) EXPECT_EQ(text.find("recovered"), std::string::npos) << text;
    EXPECT_NE(ReadUser(*db, "kept"), nullptr);
}

// A table the open refuses for its header (it counts a row more than its
// file holds) is nothing a log repairs: the repair that runs repairs no
// table, and the log says the recovery could not fix the directory database,
// never that a repair succeeded.
TEST_F(DirectoryServerDBTest, ATableRefusedForItsHeaderIsNeverReportedRepaired) {
    Open();  // made, and closed again
    std::string said;
    // The script raises the row count in the table's header by 1 and adds no row to the file. Its
    // output goes to said, which is shown if the script does not end with 0.
    ASSERT_EQ(ax::testing::RunProgram({"/usr/bin/python3", "-c", ax::testing::kAddDbfRowCountScript,
                                       DbFolder() + "DSUSER.AXT", "1"},
                                      &said),
              0)
        << said;
    log.Texts();
    CDirectoryServerDB db;
    EXPECT_FALSE(db.Initialize(dir_.c_str(), true, false));
    const auto texts = log.Texts();
    for (const auto& text : texts) EXPECT_EQ(text.find("successfully"), std::string::npos) << text;
    EXPECT_NE(std::find(texts.begin(), texts.end(), kRepairCouldNotFixText), texts.end());
}

// A first open that creates the database (as a conversion run makes it),
// killed at any write that grows a file (the system's own kill, SIGXFSZ):
// the next open removes what the creation left and creates the database
// afresh, with its administrator, instead of failing on its user table.
TEST_F(DirectoryServerDBTest, ACreationKilledAnywhereIsMadeAfreshByTheNextOpen) {
    Open();
    EXPECT_FALSE(fs::exists(DbFolder() + kDirectoryCreatingMarker)) << "a finished creation leaves no mark";
    // The sizes of the finished files serve as the places to kill at. Duplicates are dropped after
    // sorting, since they would repeat the same run: sizes 512, 1024 and 512 give the two limits
    // 512 and 1024.
    std::vector<uintmax_t> limits;
    for (const auto& entry : fs::recursive_directory_iterator(DbFolder()))
        if (entry.is_regular_file() && entry.file_size() > 0) limits.push_back(entry.file_size());
    std::sort(limits.begin(), limits.end());
    limits.erase(std::unique(limits.begin(), limits.end()), limits.end());
    int madeAfresh = 0;
    for (uintmax_t limit : limits) {
        SCOPED_TRACE("killed at a write past " + std::to_string(limit) + " bytes");
        // Each round starts without a database folder, so the child has to create everything again
        // under its own limit.
        fs::remove_all(DbFolder());
        const char created = ax::testing::RunKilledWhereStopped([&](const std::function<void(char)>& report) {
            // The limits are set inside the child, so the test process keeps its own. No core file
            // is wanted from a planned kill, and the signal is put back to its default because an
            // ignored SIGXFSZ would make the write fail with an error instead of ending the
            // process.
            const rlimit noCore{0, 0}, fileSize{limit, RLIM_INFINITY};
            setrlimit(RLIMIT_CORE, &noCore);
            signal(SIGXFSZ, SIG_DFL);
            setrlimit(RLIMIT_FSIZE, &fileSize);
            CDirectoryServerDB db;
            report(db.Initialize(dir_.c_str(), false, false) ? 'y' : 'n');
        });
        // An 'n' would mean that creation failed and returned in good order, which is not the case
        // under test. A 'y' is allowed: under the largest limit the creation can finish.
        EXPECT_NE(created, 'n');
        log.Texts();
        CDirectoryServerDB db;
        const bool opened = db.Initialize(dir_.c_str(), false, false);
        std::string said;
        for (const auto& text : log.Texts()) said += text + "\n";
        // On failure the log of this open is shown, since the limit alone would not tell why the
        // database was refused.
        ASSERT_TRUE(opened) << said;
        EXPECT_NE(ReadUser(db, "Administrator"), nullptr);
        // Counts the rounds in which this open really cleared away a broken creation. Not every
        // limit has to lead here, but if none did, the loop would have tested plain opens only.
        if (said.find("The directory server database in " + DbFolder() +
                      " was removed because its creation never finished.\n") != std::string::npos)
            ++madeAfresh;
    }
    EXPECT_GT(madeAfresh, 0) << "no kill fell among the tables' creation";
}

TEST_F(DirectoryServerDBTest, ChildRowsAreReplacedOnSaveAndReadBackInSavedOrder) {
    auto db = Open();
    auto owned = NewUser("alice");
    CNVUser& user = *owned;
    user.Password.Assign("Secret1");
    AddEmail(user, "a@x");
    AddEmail(user, "b@x");
    auto* phone = new CPhoneNumber();
    phone->Number.Assign("555");
    user.GetPhoneNumbers().Append(phone);
    const int32_t id = db->SaveUserRecord(user);
    // Record 1 is the Administrator made with the database, so a new user's id lies above it.
    ASSERT_GT(id, 1);
    // Saving a user just as it was read must change nothing. If a save added child rows instead of
    // replacing them, the second round would find a@x, b@x, a@x, b@x; if it hashed the stored hash
    // again, "secret1" would no longer verify. Looking up "ALICE" and verifying "secret1" also
    // show that case does not matter for either.
    for (int round = 0; round < 2; ++round) {
        auto stored = ReadUser(*db, "ALICE");
        ASSERT_TRUE(stored);
        EXPECT_EQ(Emails(*stored), (std::vector<std::string>{"a@x", "b@x"}));
        EXPECT_TRUE(IsPasswordHash(stored->Password.GetCString()));
        EXPECT_TRUE(VerifyPassword("secret1", stored->Password.GetCString()));
        ASSERT_EQ(db->SaveUserRecord(*stored), id);
    }
    auto stored = ReadUser(*db, "alice");
    CEmail* first = stored->GetEmails().GetAt(1);
    // Two ways of removing a child row are tried: marking one email as deleted, which the save
    // must honour, and emptying the list of phone numbers.
    first->SetDeleted(true);
    stored->GetPhoneNumbers().DeleteAll();
    ASSERT_EQ(db->SaveUserRecord(*stored), id);
    db.reset();
    db = Open();  // through a close and a pack
    stored = ReadUser(*db, "alice");
    EXPECT_EQ(Emails(*stored), (std::vector<std::string>{"b@x"}));
    EXPECT_EQ(stored->GetPhoneNumbers().GetCount(), 0);
}

TEST_F(DirectoryServerDBTest, DeletingAUserRemovesItsRows) {
    auto db = Open();
    auto owned = NewUser("bob");
    CNVUser& user = *owned;
    AddEmail(user, "bob@x");
    auto* old = new COldPassword();
    old->Password.Assign("former");
    user.GetOldPasswords().Append(old);
    const int32_t id = db->SaveUserRecord(user);
    ASSERT_GT(id, 0);
    EXPECT_FALSE(db->DeleteUserRecord(-1));
    ASSERT_TRUE(db->DeleteUserRecord(id));
    EXPECT_FALSE(ReadUser(*db, "bob"));
    // An empty user that carries just the deleted id reads the child tables directly, which shows
    // whether rows stayed behind that no user leads to any more.
    CNVUser probe;
    probe.m_recordId = id;
    ASSERT_TRUE(db->ReadEmailList(probe));
    ASSERT_TRUE(db->ReadOldPasswordList(probe));
    EXPECT_EQ(probe.GetEmails().GetCount(), 0);
    EXPECT_EQ(probe.GetOldPasswords().GetCount(), 0);
}

TEST_F(DirectoryServerDBTest, OptionsSaveAllRowsWithTheCommunicationPasswordScrambled) {
    auto db = Open();
    CDSDbOptions options;
    ASSERT_TRUE(db->ReadDSDbOptions(options));
    EXPECT_EQ(options.m_passwordRules.m_expiryDays, 0);
    options.m_commPassword.Assign("Sesame-Word");
    options.m_passwordRules.m_expiryDays = 45;
    options.m_passwordRules.m_reuseDays = 12;
    options.m_transactionEncryption = 0;
    ASSERT_TRUE(db->SaveAXDbOptions(options));
    CDSDbOptions back;
    ASSERT_TRUE(db->ReadDSDbOptions(back));
    EXPECT_STREQ(back.m_commPassword.GetCString(), "Sesame-Word");
    EXPECT_EQ(back.m_passwordRules.m_expiryDays, 45);
    EXPECT_EQ(back.m_passwordRules.m_reuseDays, 12);
    EXPECT_EQ(back.m_transactionEncryption, 0);
    // Closes the database before its file is read as plain bytes, so that the saved options are in
    // it.
    db.reset();
    EXPECT_EQ(Slurp(DbFolder() + "SERVOPTN.AXT").find("Sesame-Word"), std::string::npos);
}

TEST_F(DirectoryServerDBTest, LogEntriesAreCutToTheirColumnsAndDeletedUpToADate) {
    auto db = Open();
    // Both texts are longer than their columns: of 300 characters 255 are kept, and of the 80 of
    // the user name 65.
    const std::string longText(300, 'x');
    const std::string longUser(80, 'u');
    ASSERT_GT(db->AddLogMessage(3, longText.c_str(), 7, "Server Database", longUser.c_str()), 0);
    ASSERT_GT(db->AddLogMessage(5, "second", 0, nullptr, nullptr), 0);
    CDSLogMessageList list;
    ASSERT_TRUE(db->ReadAllLogMessagesIntoList(list));
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetAt(1)->m_message.GetLength(), 255);
    EXPECT_EQ(list.GetAt(1)->m_userName.GetLength(), 65);
    EXPECT_EQ(list.GetAt(1)->m_kind, 3);
    EXPECT_EQ(list.GetAt(1)->m_errorNumber, 7);
    CNVDateTime unset;
    EXPECT_FALSE(db->DeleteLogMessagesUpToDate(unset));
    // The limit is the first entry's own date: it goes, an equal date included.
    CNVDateTime limit = list.GetAt(1)->m_date;
    ASSERT_TRUE(db->DeleteLogMessagesUpToDate(limit));
    // Reading into a list that already has entries replaces them, whereas the list of users
    // refuses such a read.
    ASSERT_TRUE(db->ReadAllLogMessagesIntoList(list));
    // The second entry may bear the same date as the first and then goes with it, so the test
    // checks what is left against the limit and expects no fixed count.
    for (int32_t i = 1; i <= list.GetCount(); ++i) EXPECT_GT(list.GetAt(i)->m_date.Compare(limit, true), 0);
    ASSERT_TRUE(db->DeleteAllLogMessages());
    ASSERT_TRUE(db->ReadAllLogMessagesIntoList(list));
    EXPECT_EQ(list.GetCount(), 0);
}

// Makes the creation fail at the version row, so that the clean-up after a half-made database can
// be tested without damaging files.
class FailingVersionRowDB : public CDirectoryServerDB {
protected:
    bool WriteVersionRow(CCbDbTblOwnershipLock&) override { return false; }
};

TEST_F(DirectoryServerDBTest, FailedCreationStopsWithAnErrorAndLeavesNoHalfDatabase) {
    FailingVersionRowDB db;
    EXPECT_FALSE(db.Initialize(dir_.c_str(), true, false));
    EXPECT_FALSE(fs::exists(DbFolder()));
    bool logged = false;
    for (const auto& text : log.Texts())
        if (text.find("version row could not be written") != std::string::npos) logged = true;
    EXPECT_TRUE(logged);
    // The next start creates it whole.
    auto good = Open();
    EXPECT_TRUE(good->IsInitialized());
}

// Without Initialize each operation must report failure by its own return value: -1 where a record
// id is expected, false elsewhere.
TEST_F(DirectoryServerDBTest, OperationsRefuseAnUninitialisedDatabase) {
    CDirectoryServerDB db;
    auto owned = NewUser("x");
    CNVUser& user = *owned;
    CNVUserList list;
    CDSDbOptions options;
    CDSLogMessageList entries;
    EXPECT_EQ(db.SaveUserRecord(user), -1);
    EXPECT_FALSE(db.ReadAllUsersIntoUserList(list));
    EXPECT_FALSE(db.SaveAXDbOptions(options));
    EXPECT_FALSE(db.ReadAllLogMessagesIntoList(entries));
    EXPECT_EQ(db.AddLogMessage(1, "x", 0, nullptr, nullptr), -1);
}

}  // namespace
