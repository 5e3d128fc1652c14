/*
 * Exercises the connection and the path builders, using real files below a folder that the fixture
 * provides. Log rotation is checked by which log names exist, and what they hold, after a start
 * and after MarkLastLogOk; failures are checked by the texts written to the log. CleanRun stands
 * for one whole orderly run, so two in a row carry the first run's log from active to last-ok. The
 * configurable-folder cases only build strings and need no fixture.
 */
#include "server/db/cb_db_connection.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "server/db/db_fixture_test_helpers.h"

using ax::server::db::testing::DbFolderTest;

namespace {

class CbDbConnectionTest : public DbFolderTest {
protected:
    std::string LogFile(const char* name) const { return folder + "Log/" + name; }
    bool Exists(const char* name) const { return access(LogFile(name).c_str(), F_OK) == 0; }
    // A clean run: connect, then every table "opened".
    void CleanRun() {
        // Leaves this run's log under the active name, since a log moves on only when the next run
        // starts.
        Connect().MarkLastLogOk();
        connection->CloseConnection();
    }
};

// dir_ and folder name the same place in two spellings. Both connections can be open at once
// because neither asks for a log.
TEST_F(CbDbConnectionTest, FolderIsStoredWithOneTrailingSlash) {
    CCbDbConnection a, b;
    ASSERT_TRUE(a.Initialize(dir_.c_str(), true));
    ASSERT_TRUE(b.Initialize(folder.c_str(), true));
    EXPECT_EQ(folder, a.GetFolder());
    EXPECT_EQ(folder, b.GetFolder());
    CAXString path;
    a.GetDataFilePath(&path, "DEFECTS");
    EXPECT_EQ(folder + "DEFECTS.AXT", path.GetCString());
    a.GetIndexFilePath(&path, "DEFECTS");
    EXPECT_EQ(folder + "DEFECTS.AXI", path.GetCString());
    a.GetLastLogFilePath(&path);
    EXPECT_EQ(LogFile("AXLAST.LOG"), path.GetCString());
    EXPECT_FALSE(Exists("AXACTIVE.LOG")) << "a connection without a log touches no log file";
}

TEST_F(CbDbConnectionTest, FirstStartCreatesTheLogFolderAndActiveLog) {
    Connect();
    EXPECT_TRUE(Exists("AXACTIVE.LOG"));
    EXPECT_FALSE(Exists("AXLAST.LOG"));
    EXPECT_TRUE(log.Texts().empty());
}

// The clean run leaves its log as AXACTIVE.LOG; Connect renames it to AXLAST.LOG, where it stays
// until MarkLastLogOk puts it in place of the "older run" file.
TEST_F(CbDbConnectionTest, CleanRestartKeepsThePreviousLogUntilTheOpenCompletes) {
    CleanRun();
    Put("Log/AXLASTOK.LOG", "older run");
    Connect();
    EXPECT_TRUE(Exists("AXACTIVE.LOG"));
    EXPECT_TRUE(Exists("AXLAST.LOG"));
    connection->MarkLastLogOk();
    EXPECT_FALSE(Exists("AXLAST.LOG"));
    ASSERT_TRUE(Exists("AXLASTOK.LOG"));
    EXPECT_NE("older run", Slurp(LogFile("AXLASTOK.LOG")));
}

// CreateLogFiles renames only when no last log exists, so this file survives although the clean
// run left an active log that could have been moved.
TEST_F(CbDbConnectionTest, RestartWithThePreviousLogPresentLeavesItAlone) {
    CleanRun();
    Put("Log/AXLAST.LOG", "start that never finished");
    Connect();
    EXPECT_EQ("start that never finished", Slurp(LogFile("AXLAST.LOG")));
    EXPECT_TRUE(Exists("AXACTIVE.LOG"));
}

// A start killed right after it created its log leaves that log empty: no
// later start keeps it as the previous run's log (which no tool can read),
// and one kept so by an earlier run goes with the next orderly start.
TEST_F(CbDbConnectionTest, AnEmptyLogOfAKilledStartIsNeverKeptAsThePreviousRunsLog) {
    struct Case {
        const char* name;
        const char* emptyFile;
    } cases[] = {
        {"the killed start's active log", "Log/AXACTIVE.LOG"},
        {"kept as the last log", "Log/AXLAST.LOG"},
        {"kept as the last good log", "Log/AXLASTOK.LOG"},
    };
    std::filesystem::create_directories(folder + "Log");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case must begin with its one empty file alone; logs left by the case before would
        // change which renames happen.
        for (const char* name : {"AXACTIVE.LOG", "AXLAST.LOG", "AXLASTOK.LOG"}) unlink(LogFile(name).c_str());
        Put(c.emptyFile, "");
        CleanRun();
        for (const char* name : {"AXLAST.LOG", "AXLASTOK.LOG"})
            EXPECT_TRUE(!Exists(name) || !Slurp(LogFile(name)).empty()) << name;
        // The next orderly run keeps the log of this one.
        CleanRun();
        // This takes the second run: the first run's log was still the active one when that run
        // closed, and moved through last to last-ok only afterwards.
        ASSERT_TRUE(Exists("AXLASTOK.LOG"));
        long committed = 0;
        std::string why;
        EXPECT_EQ(ax::platform::xbase::verifyLogFile(LogFile("AXLASTOK.LOG").c_str(), &committed, &why), 0) << why;
    }
}

// A connection without a folder would write its log below the working
// folder: refused, and nothing is made there.
TEST_F(CbDbConnectionTest, AnEmptyFolderIsRefusedAndNothingIsWrittenInTheWorkingFolder) {
    char here[4096];
    ASSERT_NE(::getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(::chdir(dir_.c_str()), 0);
    CCbDbConnection empty;
    EXPECT_FALSE(empty.Initialize("", false));
    EXPECT_NE(access("Log", F_OK), 0) << "no Log folder in the working folder";
    // The checks since the folder change are EXPECTs, so a failed one still lets the process get
    // its working folder back for the tests that follow.
    ASSERT_EQ(::chdir(here), 0);
    EXPECT_EQ(log.Texts(),
              std::vector<std::string>{
                  "Unable to initialize CCbDbConnection object because database directory is empty."});
}

TEST_F(CbDbConnectionTest, SecondInitializeIsRefused) {
    Connect();
    // Refused before m_folder is written, which is why GetFolder still gives the first folder.
    EXPECT_FALSE(connection->Initialize((folder + "other").c_str(), false));
    EXPECT_EQ(folder, connection->GetFolder());
    EXPECT_EQ(
        std::vector<std::string>{
            "Unable to initialize CCbDbConnection object because it was already initialized."},
        log.Texts());
    // Needs an object of its own: on the open connection the already-initialized check would
    // answer before the null check is reached.
    CCbDbConnection none;
    EXPECT_FALSE(none.Initialize(nullptr, false));
    EXPECT_EQ(
        std::vector<std::string>{
            "Unable to initialize CCbDbConnection object because database directory is NULL."},
        log.Texts());
}

TEST_F(CbDbConnectionTest, CloseAndInitializeAgain) {
    Connect();
    connection->CloseConnection();
    EXPECT_FALSE(connection->IsInitialized());
    EXPECT_TRUE(connection->Initialize(folder.c_str(), false));
}

TEST_F(CbDbConnectionTest, TransactionsNeedALogAndAnActiveTransaction) {
    Connect();
    EXPECT_FALSE(connection->CommitTransaction());
    connection->RollbackTransaction();
    ASSERT_TRUE(connection->StartTransaction());
    EXPECT_TRUE(connection->IsTransactionActive());
    EXPECT_TRUE(connection->CommitTransaction());
    EXPECT_FALSE(connection->IsTransactionActive());

    CCbDbConnection reader;
    ASSERT_TRUE(reader.Initialize(folder.c_str(), true));
    EXPECT_FALSE(reader.StartTransaction());
    auto lines = log.Take();
    // A single entry also shows that the refused commit and the rollback without a transaction
    // above logged nothing.
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ("Unable to start transaction due to database error", lines[0].text);
    EXPECT_NE(0, lines[0].errorNumber);
}

TEST_F(CbDbConnectionTest, LogFolderThatCannotBeCreatedFailsTheStart) {
    Put("Log", "a file where the folder belongs");
    CCbDbConnection c;
    EXPECT_FALSE(c.Initialize(folder.c_str(), false));
    EXPECT_FALSE(c.IsInitialized());
    auto texts = log.Texts();
    // CreateLogFiles reports the cause and Initialize passes its false on without a second entry.
    ASSERT_EQ(1u, texts.size());
    EXPECT_EQ("Could not create directory " + folder + "Log/", texts[0]);
}

// Only a separator makes the configured value count: "Incoming" gives way to the default name,
// while the last entry, which C++ reads as \\server\in, becomes "//server/in/".
TEST(DatabasePathsTest, ConfigurableFolders) {
    struct Case {
        const char* configured;
        const char* expected;
    } cases[] = {
        {"Fennick_In", "/db/Fennick_In/"},  {"Incoming", "/db/Fennick_In/"}, {"", "/db/Fennick_In/"},
        {nullptr, "/db/Fennick_In/"},       {"  /srv/in  ", "/srv/in/"},     {"/srv/in/", "/srv/in/"},
        {"\\\\server\\in", "//server/in/"},
    };
    for (const Case& c : cases) {
        CAXString out;
        BuildFennickInFolderPath(&out, "/db", c.configured);
        EXPECT_STREQ(c.expected, out.GetCString()) << (c.configured ? c.configured : "(null)");
    }
    CAXString out;
    BuildFennickOutFolderPath(&out, "/db/", "x");
    EXPECT_STREQ("/db/Fennick_Out/", out.GetCString());
    BuildStyleSheetsFolderPath(&out, "/db", nullptr);
    EXPECT_STREQ("/db/StyleSheets/", out.GetCString());
    BuildMemoFilePath(&out, "/db", "DEFECTS");
    EXPECT_STREQ("/db/DEFECTS.FPT", out.GetCString());
    BuildLogFolderPath(&out, "/db/");
    EXPECT_STREQ("/db/Log/", out.GetCString());
    BuildAttachFolderPath(&out, "/db");
    EXPECT_STREQ("/db/Attach/", out.GetCString());
    BuildDataFilePath(nullptr, "/db", "X");  // nothing to write into
}

TEST_F(CbDbConnectionTest, CopiesDatabaseFilesByteForByte) {
    // 5000 is no multiple of the copy's 2-KB block, so the last read is a short one, and the
    // pattern includes zero bytes, which a copy working on C strings would stop at.
    std::string bytes(5000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    Put("SRC.AXT", bytes);
    Put("EMPTY.AXT", "");
    Put("OLD.AXT", "longer old contents");
    EXPECT_TRUE(CopyDatabaseFile(PathOf("SRC.AXT").c_str(), PathOf("DST.AXT").c_str()));
    EXPECT_EQ(bytes, Slurp(PathOf("DST.AXT")));
    // An empty source has to leave the target empty: the old contents go when the target is
    // opened, not when bytes are written.
    EXPECT_TRUE(CopyDatabaseFile(PathOf("EMPTY.AXT").c_str(), PathOf("OLD.AXT").c_str()));
    EXPECT_EQ("", Slurp(PathOf("OLD.AXT")));
    EXPECT_FALSE(CopyDatabaseFile(PathOf("NONE.AXT").c_str(), PathOf("X.AXT").c_str()));
}

}  // namespace
