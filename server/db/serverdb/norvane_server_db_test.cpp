/*
 * Exercises the server database on real table files in a temporary folder: first start, reopening,
 * refusal, repair, logons, options and the message log. The fixture opens one database before each
 * test, and Open() closes and reopens it, so a test can tell what reached the disk from what was
 * only in memory. Log lines pass from the capture through TakeLog() into the fixture's own list,
 * where HasText() looks them up. The crash tests close the fixture's database first, let a child
 * process work on the same folder and die, then open that folder again here.
 */
#include "server/db/serverdb/norvane_server_db.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "model/change_notification.h"
#include "server/db/db_fixture_test_helpers.h"
#include "server/db/server_files.h"
#include "server/db/tables_left_for_repair.h"
#include "testing/crash_child.h"
#include "testing/dbf_bytes.h"
#include "testing/run_program.h"
#include "testing/temp_folder.h"

namespace {

using ax::server::db::testing::LogCapture;
using ax::server::db::testing::LoggedLine;

// Opens the tables of the server database to the test.
class OpenServerDB : public CAmbrixServerDB {
public:
    using CAmbrixServerDB::CAmbrixServerDB;
    using CNorvaneServerDB::m_mailMessages;
    using CNorvaneServerDB::m_mailRecipients;
    using CNorvaneServerDB::m_messageLog;
    using CNorvaneServerDB::m_optionsTable;
    using CNorvaneServerDB::m_projects;
    using CNorvaneServerDB::m_users;
};

// Records what the server database asks of the running server.
class RecordingRuntime : public CServerDbRuntime {
public:
    // The kind is recorded before the hook runs, so it is already counted while a hook keeps the
    // saving thread waiting here.
    void HandleChangeNotification(const CChangeNotification& n) override {
        kinds.push_back(n.m_recordKind);
        if (whileNotifying) whileNotifying();
    }
    // Runs on the saving thread while it holds the server database lock.
    std::function<void()> whileNotifying;
    void StartDatabaseThread(int32_t id) override { started.push_back(id); }
    void StopDatabaseThread(int32_t id) override { stopped.push_back(id); }
    void SignalMailQueued() override { ++mailSignals; }
    // Gives the same answer for any database id: the number in sessions, which is zero unless a
    // test sets it.
    int32_t LogoutSessionsUsingDB(int32_t) override { return sessions; }
    std::vector<int32_t> kinds, started, stopped;
    int32_t mailSignals = 0;
    int32_t sessions = 0;
};

class ServerDbTest : public ax::testing::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        base = dir_;
        Open();
    }
    // Closes the tables before the base class finishes with the folder they lie in.
    void TearDown() override {
        db.reset();
        TempFolderTest::TearDown();
    }
    // Closes the current database, if there is one, before opening the folder again, because a
    // folder that is still open is refused. A failed open is recorded by EXPECT_TRUE but does not
    // stop the test, which then goes on with a database that is not initialized.
    OpenServerDB& Open() {
        db.reset();
        db = std::make_unique<OpenServerDB>(&clock);
        db->SetRuntime(&runtime);
        EXPECT_TRUE(db->Initialize(CAXString(base.c_str()), true));
        return *db;
    }
    std::string ServerFolder() const { return base + "/AXServDb/"; }
    // Compares the whole text, not a part of it, and sees only lines that TakeLog() has already
    // moved over.
    bool HasText(const std::string& text) {
        for (const LoggedLine& line : lines)
            if (line.text == text) return true;
        return false;
    }
    // Adds to the lines of earlier calls instead of replacing them. A test that wants only later
    // messages has to drop the earlier ones first, with log.Take() for those still in the capture
    // and lines.clear() for those already moved.
    void TakeLog() {
        auto taken = log.Take();
        lines.insert(lines.end(), taken.begin(), taken.end());
    }

    LogCapture log;
    std::vector<LoggedLine> lines;
    ax::platform::TestClock clock;
    RecordingRuntime runtime;
    std::string base;
    // Declared last and so destroyed first, while the clock and the runtime it was given pointers
    // to still exist.
    std::unique_ptr<OpenServerDB> db;
};

TEST_F(ServerDbTest, FirstStartCreatesTheDatabaseWithItsDefaultsAndAdministrator) {
    TakeLog();
    EXPECT_TRUE(HasText("The ServerDB database did not exists, so one was created."));
    // Each table is checked as a file of its own; access() returns 0 when the file exists and can
    // be read.
    for (const char* table : {"AXDBS", "SERVUSER", "SERVOPTN", "MSGLOG", "MAILMSG", "MAILRECP", "OWNERLCK"})
        EXPECT_EQ(access((ServerFolder() + table + ".AXT").c_str(), R_OK), 0) << table;
    EXPECT_EQ(access((ServerFolder() + "AXDbs").c_str(), R_OK), 0);
    EXPECT_EQ(access((ServerFolder() + "Log").c_str(), R_OK), 0);

    CServerDbOptions options;
    ASSERT_TRUE(db->ReadServerDbOptions(options));
    EXPECT_EQ(options.m_serverDbLogLevel, 4);
    EXPECT_STREQ(options.m_webWelcomeText.GetCString(), "Welcome to Ambrix Pro");

    CAXServerUserList users;
    ASSERT_TRUE(db->ReadAllServerUsersIntoList(users));
    ASSERT_EQ(users.GetCount(), 1);
    // These lists count from 1, so the only entry is at index 1, not 0.
    EXPECT_STREQ(users.GetAt(1)->m_userName.GetCString(), "Administrator");
    EXPECT_TRUE(users.GetAt(1)->m_password.IsEmpty());
}

TEST_F(ServerDbTest, ReopenKeepsTheDataAndPacksDeletedRows) {
    for (int i = 0; i < 5; ++i) db->AddLogMessageRecord(5, "entry", 0, "", "");
    ASSERT_TRUE(db->DeleteAllLogMessages());
    db->AddLogMessageRecord(2, "kept", 0, "", "");
    // d4recCount also counts rows that are only marked deleted: five deleted entries plus the kept
    // one make 6. The open packs the table, which leaves 1.
    EXPECT_EQ(d4recCount(db->m_messageLog.GetDataHandle()), 6);
    // Throws away the lines of the first start; otherwise its creation message would be found
    // below and blamed on the reopen.
    log.Take();
    Open();
    TakeLog();
    EXPECT_FALSE(HasText("The ServerDB database did not exists, so one was created."));
    EXPECT_EQ(d4recCount(db->m_messageLog.GetDataHandle()), 1);
    CAXLogMessageList entries;
    ASSERT_TRUE(db->ReadAllLogMessagesIntoList(entries));
    ASSERT_EQ(entries.GetCount(), 1);
    EXPECT_STREQ(entries.GetAt(1)->m_message.GetCString(), "kept");
}

// A table without the lock table beside it is not taken for a new, empty folder: the open must
// fail and must neither add tables nor remove the one it found.
TEST_F(ServerDbTest, AFolderWithSomeTablesButNoLockTableIsLeftAlone) {
    const std::string other = base + "/other";
    const std::string folder = other + "/AXServDb/";
    ASSERT_TRUE(CreateDirectoryPath(folder.c_str(), true));
    {
        // The inner scope ends the connection before the server database tries the folder, so the
        // refusal cannot come from a table still open here.
        CCbDbConnection connection;
        ASSERT_TRUE(connection.Initialize(folder.c_str(), false));
        CCbDbTblServerUsers users;
        ASSERT_TRUE(users.InitTableDefinition(&connection) && users.CreateTable());
        users.CloseTable();
        connection.CloseConnection();
    }
    OpenServerDB stray(&clock);
    EXPECT_FALSE(stray.Initialize(CAXString(other.c_str()), true));
    EXPECT_NE(access((folder + "OWNERLCK.AXT").c_str(), F_OK), 0) << "nothing was created";
    EXPECT_NE(access((folder + "AXDBS.AXT").c_str(), F_OK), 0);
    EXPECT_EQ(access((folder + "SERVUSER.AXT").c_str(), F_OK), 0);
}

// The fixture's database already has the folder open, so a second one in the same process must
// fail without disturbing the first.
TEST_F(ServerDbTest, ASecondServerOnTheSameFolderIsRefused) {
    OpenServerDB second(&clock);
    EXPECT_FALSE(second.Initialize(CAXString(base.c_str()), true));
    EXPECT_FALSE(second.IsInitialized());
    EXPECT_EQ(db->ValidateUserLogin("Administrator"), kLoginOk) << "the first server keeps working";
}

TEST_F(ServerDbTest, ADamagedTableIsRepairedFromTheLogOnce) {
    // Closed before the fork, so the child can open the folder and does not inherit this process's
    // open tables.
    db.reset();
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A server that dies while its tables are open for writing.
        OpenServerDB dying(&clock);
        // Each exit code names a step: 2 for a failed open, 3 for a failed save, 0 for reaching
        // the planned death.
        if (!dying.Initialize(CAXString(base.c_str()), true)) _exit(2);
        dying.AddLogMessageRecord(2, "before the crash", 0, "", "");
        CAXServerUserList users;
        auto* user = new CAXServerUser();
        user->m_userName = "late";
        users.Add(user);
        if (!dying.SaveServerUserList(users)) _exit(3);
        // _exit() ends the process without running destructors, so the database is never closed
        // and the next open finds the tables as a crash leaves them.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Anything but a normal exit with 0 means the child never reached the state to be repaired,
    // and the checks below would prove nothing.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    Open();
    TakeLog();
    EXPECT_TRUE(
        HasText("Database file was successfully recovered.  The database file had to be recovered, most "
                "likely because of an ungraceful shutdown (ex: machine lost power)."));
    // The user was saved as "late"; the upper case spelling also shows that logon names ignore
    // case.
    EXPECT_EQ(db->ValidateUserLogin("LATE"), kLoginOk) << "the committed save survived";
}

// A table the open refuses for its header (it counts a row more than its
// file holds) is nothing a log repairs: the repair that runs repairs no
// table, and the log says the recovery could not fix the server database,
// never that a repair succeeded.
TEST_F(ServerDbTest, ATableRefusedForItsHeaderIsNeverReportedRepaired) {
    db.reset();
    std::vector<std::string> tables;
    for (const auto& entry : std::filesystem::directory_iterator(ServerFolder()))
        if (entry.path().extension() == ".AXT") tables.push_back(entry.path().string());
    ASSERT_FALSE(tables.empty());
    // A directory is listed in no fixed order, so sorting makes every run damage the same table.
    std::sort(tables.begin(), tables.end());
    std::string said;
    ASSERT_EQ(ax::testing::RunProgram({"/usr/bin/python3", "-c", ax::testing::kAddDbfRowCountScript, tables[0], "1"},
                                      &said),
              0)
        << said;
    OpenServerDB refused(&clock);
    refused.SetRuntime(&runtime);
    EXPECT_FALSE(refused.Initialize(CAXString(base.c_str()), true)) << tables[0];
    TakeLog();
    // The lines of the fixture's own first open are in here too, so no line since the start of the
    // test may speak of success.
    for (const LoggedLine& line : lines)
        EXPECT_EQ(line.text.find("successfully"), std::string::npos) << line.text;
    EXPECT_TRUE(HasText(kRepairCouldNotFixText));
}

// The server is killed right after it acknowledged the removal of an
// administrator: the administrator stays removed after the restart.
TEST_F(ServerDbTest, AnAcknowledgedAdministratorDeleteSurvivesAKill) {
    // Two users are needed: with the last one gone, a logon would give kLoginNoAdministrators
    // instead of the kLoginUnknownUser checked at the end.
    CAXServerUserList list;
    for (const char* name : {"keeper", "leaver"}) {
        auto* user = new CAXServerUser();
        user->m_userName = name;
        list.Add(user);
    }
    ASSERT_TRUE(db->SaveServerUserList(list));
    ASSERT_EQ(db->ValidateUserLogin("leaver"), kLoginOk);
    CAXServerUserList stored;
    ASSERT_TRUE(db->ReadAllServerUsersIntoList(stored));
    // Record ids are given out by the save, so the id is looked up in the stored list; -1 stands
    // for not found.
    int32_t leaver = -1;
    for (int32_t i = 1; i <= stored.GetCount(); ++i)
        if (stored.GetAt(i)->m_userName.CompareText("leaver", true) == 0)
            leaver = stored.GetAt(i)->m_recordId;
    ASSERT_NE(leaver, -1);
    db.reset();

    // The child reports one letter before it is killed: o when the open failed, y when the delete
    // was acknowledged, n when it was refused. Only y makes the check after the restart
    // meaningful.
    char answer = ax::testing::RunKilledAfterReport([&] {
        // Never closed: the child is killed with its database open.
        auto* dying = new OpenServerDB(&clock);
        if (!dying->Initialize(CAXString(base.c_str()), true)) return 'o';
        return dying->DeleteServerUserRecord(leaver) ? 'y' : 'n';
    });
    ASSERT_EQ(answer, 'y');
    Open();
    EXPECT_EQ(db->ValidateUserLogin("leaver"), kLoginUnknownUser) << "the acknowledged delete was lost";
    EXPECT_EQ(db->ValidateUserLogin("keeper"), kLoginOk);
}

TEST_F(ServerDbTest, AdministratorLogonsGiveTheirStatusCodes) {
    OpenServerDB closed(&clock);
    // A database that was never initialized answers with a general failure, not with an unknown
    // user.
    EXPECT_EQ(closed.ValidateUserLogin("Administrator"), kStatusFailed);
    EXPECT_EQ(db->ValidateUserLogin("ADMINISTRATOR"), kLoginOk);
    EXPECT_EQ(db->ValidateUserLogin("nobody"), kLoginUnknownUser);
    ASSERT_TRUE(db->DeleteAllServerUserRecords());
    // An empty user table has its own status, so the same name that could log on above now gives
    // neither kLoginOk nor kLoginUnknownUser.
    EXPECT_EQ(db->ValidateUserLogin("Administrator"), kLoginNoAdministrators);

    CAXServerUserList list;
    for (const char* name : {"admin", "ops"}) {
        auto* user = new CAXServerUser();
        user->m_userName = name;
        list.Add(user);
    }
    ASSERT_TRUE(db->SaveServerUserList(list));
    CAXServerUserList read;
    ASSERT_TRUE(db->ReadAllServerUsersIntoList(read));
    ASSERT_EQ(read.GetCount(), 2);
    EXPECT_NE(read.GetAt(1)->m_recordId, read.GetAt(2)->m_recordId);
    // Neither user was given a password, and the first one in the list is the one reported.
    EXPECT_EQ(db->GetAdminUserWithNoPassword(), read.GetAt(1)->m_recordId);
    ASSERT_TRUE(db->DeleteServerUserRecord(read.GetAt(1)->m_recordId));
    // The remaining user has no password either, yet -1 is expected: an empty password alone does
    // not make a user count here.
    EXPECT_EQ(db->GetAdminUserWithNoPassword(), -1);
}

TEST_F(ServerDbTest, TheLocalSuperUserPasswordIsASettingWithItsDefault) {
    EXPECT_TRUE(db->ValidateSuperUserPassword(CAXString("pelix")));
    // Unlike logon names, this password is compared with its case.
    EXPECT_FALSE(db->ValidateSuperUserPassword(CAXString("PELIX")));
    EXPECT_TRUE(db->GetSuperUserChangePassword());
    CAXString stored;
    ASSERT_TRUE(SeekLiveRecordId(db->m_optionsTable, 30));
    db->m_optionsTable.m_optValue.GetString(stored);
    EXPECT_FALSE(stored.Find("pelix")) << "stored hashed";

    ASSERT_TRUE(db->DontWarnAboutSuperUserPassword());
    EXPECT_FALSE(db->GetSuperUserChangePassword());
    // Reopening shows that the choice was written to the options table and not just remembered by
    // the object.
    Open();
    EXPECT_FALSE(db->GetSuperUserChangePassword()) << "the choice is kept";

    CServerDbOptions options;
    ASSERT_TRUE(db->ReadServerDbOptions(options));
    // The option takes the new password in plain form; after the save the default no longer works.
    options.m_localAdminPassword = "Better-1";
    ASSERT_TRUE(db->SaveServerDbOptions(options));
    EXPECT_TRUE(db->ValidateSuperUserPassword(CAXString("Better-1")));
    EXPECT_FALSE(db->ValidateSuperUserPassword(CAXString("pelix")));
}

TEST_F(ServerDbTest, SavingOptionsLogsEachChangeAndTellsEverySession) {
    struct Case {
        uint16_t oldLevel;
        // Whether the save is expected to leave one row in the message log table, apart from the
        // captured log lines.
        bool directRow;
    };
    for (Case c : {Case{4, true}, Case{5, false}}) {
        CServerDbOptions options;
        ASSERT_TRUE(db->ReadServerDbOptions(options));
        // Sets a known start, mail on and the old level, so that the second save makes exactly two
        // changes. The second round needs it as well, since the first one ends with mail off and
        // level 3.
        options.m_smtpEnabled = true;
        options.m_serverDbLogLevel = c.oldLevel;
        ASSERT_TRUE(db->SaveServerDbOptions(options));
        // Clears the rows, log lines and notifications that the preparing save left behind, so the
        // counts below belong to the second save alone.
        ASSERT_TRUE(db->DeleteAllLogMessages());
        log.Take();
        lines.clear();
        runtime.kinds.clear();

        options.m_smtpEnabled = false;
        options.m_serverDbLogLevel = 3;
        ASSERT_TRUE(db->SaveServerDbOptions(options));
        TakeLog();
        std::string change =
            std::string("Log options have changed through the Server Admin Utility.  The log level being "
                        "written to the server database has changed from '") +
            (c.oldLevel == 4 ? "Unusual Activity" : "Information") + "' to 'Warning'.";
        EXPECT_TRUE(HasText("Sending mail via SMTP was disabled through the Server Admin Utility."));
        EXPECT_TRUE(HasText(change));
        // Two changed options give two lines, one for mail and one for the log level.
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](auto& l) { return l.kind == 5; }), 2);
        CAXLogMessageList rows;
        ASSERT_TRUE(db->ReadAllLogMessagesIntoList(rows));
        EXPECT_EQ(rows.GetCount(), c.directRow ? 1 : 0) << c.oldLevel;
        // Two changes still cause a single notification, since the vector must hold exactly one
        // kind.
        EXPECT_EQ(runtime.kinds, std::vector<int32_t>{0x7372766F});
        CServerDbOptions now;
        ASSERT_TRUE(db->ReadServerDbOptions(now));
        EXPECT_EQ(now.m_serverDbLogLevel, 3);
        EXPECT_FALSE(db->IsMailSendingEnabled());
        // Every value checked below starts out different from what is expected, levels at 0 and
        // the flag at true, so a call that leaves them unwritten fails the test.
        uint16_t dbLevel = 0, eventLevel = 0, mailLevel = 0, addressType = 0;
        CAXString address, returnAddress;
        bool all = true;
        ASSERT_TRUE(
            db->GetLogOptions(dbLevel, eventLevel, mailLevel, address, returnAddress, all, addressType));
        EXPECT_EQ(dbLevel, 3);
        EXPECT_EQ(eventLevel, 1);
        EXPECT_FALSE(all);
    }
}

TEST_F(ServerDbTest, ALogEntryNeverWaitsForAThreadHoldingTheDatabaseLock) {
    // The saver fulfils holding once it is inside the notification, and then waits there until
    // this thread fulfils letGo.
    std::promise<void> holding, letGo;
    std::shared_future<void> letGoFuture = letGo.get_future().share();
    runtime.whileNotifying = [&] {
        holding.set_value();
        letGoFuture.wait();
    };
    CServerDbOptions options;
    ASSERT_TRUE(db->ReadServerDbOptions(options));
    std::thread saver([&] { db->SaveServerDbOptions(options); });
    // From here on the saver surely holds the database lock, because the hook runs under it.
    holding.get_future().wait();
    // The server log writes here under its own mutex, which the saver may be waiting for.
    EXPECT_EQ(db->AddLogMessageRecord(2, "kept back", 0, "", ""), 0);
    letGo.set_value();
    saver.join();
    // The hook refers to locals of this test, and a second run would set the same promise twice,
    // which throws.
    runtime.whileNotifying = nullptr;
    EXPECT_GT(db->AddLogMessageRecord(2, "written", 0, "", ""), 0);
    CAXLogMessageList rows;
    ASSERT_TRUE(db->ReadAllLogMessagesIntoList(rows));
    ASSERT_EQ(rows.GetCount(), 2);
    // The entry that was held back is not lost: it is stored, and ahead of the later one, so the
    // order of the calls is kept.
    EXPECT_STREQ(rows.GetAt(1)->m_message.GetCString(), "kept back");
    EXPECT_STREQ(rows.GetAt(2)->m_message.GetCString(), "written");
}

}  // namespace
