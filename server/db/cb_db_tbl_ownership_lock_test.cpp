/*
 * Covers who may open a database: the right version gets the lock, while another version, a
 * missing table or a second server is turned away with its own status or text. Tests build a
 * database with MakeDatabase, which closes everything again, and then open it with Obtain as a
 * server would. The lock member holds the table open until it is closed, so it has to be released
 * before its connection goes. The case of two servers uses a forked process that reports back
 * through a pipe.
 */
#include "server/db/cb_db_tbl_ownership_lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "server/db/db_fixture_test_helpers.h"

using ax::server::db::testing::DbFolderTest;

namespace {

class CbDbTblOwnershipLockTest : public DbFolderTest {
protected:
    // A database folder whose OWNERLCK row holds the version (none: no row).
    void MakeDatabase(const char* version) {
        Connect();
        CCbDbTblOwnershipLock table;
        ASSERT_TRUE(CreateOrOpen(table));
        if (version != nullptr) ASSERT_TRUE(table.InsertVersionRow(version));
        // Table and connection are both closed so that nothing left from building the database
        // stands in the way of the exclusive open in Obtain.
        table.CloseTable();
        connection->CloseConnection();
    }
    // Opens the folder as a server would; the lock stays held by `lock`.
    bool Obtain(const char* expected, int32_t* status) {
        Connect();
        return lock.ObtainDatabaseLock(connection.get(), expected, status);
    }
    void TearDown() override {
        // The lock's table was opened through the connection that the base TearDown destroys, so
        // it is closed first.
        lock.CloseTable();
        DbFolderTest::TearDown();
    }
    CCbDbTblOwnershipLock lock;
};

TEST_F(CbDbTblOwnershipLockTest, DatabaseOfThisVersionOpens) {
    MakeDatabase(kDatabaseVersion);
    // The starting value 1 is none of the lock status codes, so finding it unchanged shows that
    // success does not write the status.
    int32_t status = 1;
    ASSERT_TRUE(Obtain("6.0", &status)) << lock.GetErrorText();
    EXPECT_EQ(1, status);
    EXPECT_TRUE(lock.IsOpen());
}

TEST_F(CbDbTblOwnershipLockTest, OtherVersionsAreRefused) {
    struct Case {
        const char* stored;
        const char* text;
    } cases[] = {
        {"5.0", "Error opening database.  Database has a version of 5.0 but the server was expecting a "
                "version of 6.0."},
        {"6.0a", "Error opening database.  Database has a version of 6.0a but the server was expecting a "
                 "version of 6.0."},
    };
    for (const Case& c : cases) {
        lock.CloseTable();
        // The same lock object serves both cases. Dropping its definition lets the next Obtain
        // define it again on the new connection.
        lock.ResetTableDefinition();
        ax::testing::TempFolder other;
        // MakeDatabase and Obtain work on the folder member, so pointing it at the temporary
        // folder gives each case its own database.
        folder = other.Path() + "/";
        MakeDatabase(c.stored);
        int32_t status = 1;
        EXPECT_FALSE(Obtain("6.0", &status));
        EXPECT_EQ(kLockStatusVersion, status);
        EXPECT_STREQ(c.text, lock.GetErrorText());
        // The table and then the connection are closed before the temporary folder goes out of
        // scope at the end of the turn.
        lock.CloseTable();
        connection.reset();
    }
}

TEST_F(CbDbTblOwnershipLockTest, VersionComparisonHeedsLetterCase) {
    MakeDatabase("V6");
    int32_t status = 0;
    EXPECT_FALSE(Obtain("v6", &status));
    EXPECT_EQ(kLockStatusVersion, status);
}

TEST_F(CbDbTblOwnershipLockTest, SecondServerOnTheSameFolderIsRefused) {
    MakeDatabase(kDatabaseVersion);
    ASSERT_TRUE(Obtain("6.0", nullptr));
    connection->MarkLastLogOk();  // the running server has opened every table
    int pipeFds[2];
    ASSERT_EQ(0, pipe(pipeFds));
    // A separate process stands in for the second server, with connection and lock objects of its
    // own instead of the inherited ones.
    pid_t child = fork();
    ASSERT_NE(-1, child);
    if (child == 0) {
        // The second process opens the folder as a server of its own would, with its log.
        close(pipeFds[0]);
        CCbDbConnection second;
        CCbDbTblOwnershipLock secondLock;
        int32_t status = 0;
        // If Initialize fails, the lock is not attempted and status keeps its 0.
        bool ok = second.Initialize(folder.c_str(), false) &&
                  secondLock.ObtainDatabaseLock(&second, "6.0", &status);
        std::string text = secondLock.GetErrorText() ? secondLock.GetErrorText() : "";
        // The reply is one digit for success, then the status, then the error text. A version
        // mismatch, for example, would begin with "04".
        text = std::string(ok ? "1" : "0") + std::to_string(status) + text;
        ssize_t written = write(pipeFds[1], text.data(), text.size());
        // _exit skips the destructors and exit handlers copied from the parent, so the child does
        // not tear down the fixture or go on running tests.
        _exit(written == static_cast<ssize_t>(text.size()) ? 0 : 1);
    }
    // The parent must close its own write end, or the read loop below would never see the end of
    // the pipe.
    close(pipeFds[1]);
    std::string reply;
    char buffer[512];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) reply.append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    int childStatus = 0;
    // Waiting comes after the pipe is drained, so a long reply cannot block the child while the
    // parent waits for it.
    waitpid(child, &childStatus, 0);
    ASSERT_TRUE(WIFEXITED(childStatus) && WEXITSTATUS(childStatus) == 0);
    // Refused at its log already: the running server's log is in use, and renaming
    // it away would hide the running server's transactions from a later repair.
    EXPECT_EQ("00", reply);
    // The active log is still under its own name and no AXLAST.LOG has appeared, so the second
    // process did not rename it.
    EXPECT_EQ(0, access((folder + "Log/AXACTIVE.LOG").c_str(), F_OK));
    EXPECT_NE(0, access((folder + "Log/AXLAST.LOG").c_str(), F_OK));
    // The running server goes on working.
    ASSERT_TRUE(connection->StartTransaction());
    EXPECT_TRUE(connection->CommitTransaction());
}

TEST_F(CbDbTblOwnershipLockTest, MissingTableIsAnOpenFailure) {
    int32_t status = 0;
    EXPECT_FALSE(Obtain("6.0", &status));
    // A missing table gives the same status as one in use, since any failed open does; the error
    // text tells them apart.
    EXPECT_EQ(kLockStatusInUse, status);
    EXPECT_EQ(
        "Unable to obtain an exclusive lock on database due to the following error: Unable to find the data "
        "file " +
            folder + "OWNERLCK.AXT",
        lock.GetErrorText());
}

TEST_F(CbDbTblOwnershipLockTest, SecondVersionRowIsRefused) {
    Connect();
    ASSERT_TRUE(CreateOrOpen(lock));
    EXPECT_TRUE(lock.InsertVersionRow("6.0"));
    // Both calls write id 1, so the unique key refuses the second and the count stays at 1.
    EXPECT_FALSE(lock.InsertVersionRow("6.0"));
    EXPECT_EQ(1, lock.CountRecords());
}

TEST_F(CbDbTblOwnershipLockTest, ReleasedWhenClosed) {
    MakeDatabase(kDatabaseVersion);
    ASSERT_TRUE(Obtain("6.0", nullptr));
    lock.CloseTable();
    CCbDbConnection again;
    // The first connection is still open and only its table was closed. The exclusive open below
    // therefore shows that closing the table is enough to release the lock.
    ASSERT_TRUE(again.Initialize(folder.c_str(), true));
    CCbDbTblOwnershipLock another;
    EXPECT_TRUE(another.ObtainDatabaseLock(&again, "6.0", nullptr)) << another.GetErrorText();
    another.CloseTable();
}

}  // namespace
