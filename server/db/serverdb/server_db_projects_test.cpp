// Project database list of the server database: saving, ordering, opening,
// deactivating and deleting projects, and the checks of project folders.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "server/db/db_fixture_test_helpers.h"
#include "server/db/project/db_builder.h"
#include "server/db/serverdb/norvane_server_db.h"
#include "testing/crash_child.h"
#include "testing/file_size_limit.h"
#include "testing/temp_folder.h"

namespace {

using ax::server::db::testing::LogCapture;

// Makes the project table reachable, so that a test can read a row's fields or write a row
// directly, past the checks that SaveDbProjectRecord applies.
class ProjectServerDB : public CAmbrixServerDB {
public:
    using CAmbrixServerDB::CAmbrixServerDB;
    using CNorvaneServerDB::m_projects;
};

// Replaces the part of the server that logs sessions out and runs the database threads. It starts
// no thread; it only notes the ids in call order, so a test can compare which projects were
// started or stopped, and when.
class SessionRuntime : public CServerDbRuntime {
public:
    explicit SessionRuntime(ax::platform::TestClock& clock) : clock_(clock) {}
    // Returns the number of sessions still using the database. With the default of 0 a removal can
    // go on at once; with any other number each call also moves the test clock 20 seconds ahead,
    // so the server's time limit passes without a real wait.
    int32_t LogoutSessionsUsingDB(int32_t) override {
        // Sessions that never leave: the wait runs out at once.
        if (stuckSessions > 0) clock_.Advance(std::chrono::seconds(20));
        return stuckSessions;
    }
    void StartDatabaseThread(int32_t id) override { started.push_back(id); }
    void StopDatabaseThread(int32_t id) override { stopped.push_back(id); }
    int32_t stuckSessions = 0;
    std::vector<int32_t> started, stopped;

private:
    // The fixture's clock, which is the one the server database reads too; advancing it here is
    // what the server sees as time passing.
    ax::platform::TestClock& clock_;
};

// Gives each test its own temporary folder with one server database in it. The clock, the runtime
// and the log capture live for the whole test and survive Open(), so ids recorded before a restart
// are still in started and stopped afterwards.
class ServerDbProjectsTest : public ax::testing::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        Open();
    }
    void TearDown() override {
        // The database goes first, so that its tables are no longer open when the base class tears
        // the folder down.
        db.reset();
        TempFolderTest::TearDown();
    }
    // Serves as first start and as restart: a second call opens the same folder with a new object,
    // so only what was stored on disk carries over. Stored projects are not opened by this; a test
    // that wants that calls InitializeNVDatabaseList afterwards.
    void Open() {
        // Assignment alone would construct the new object while the old one still exists, because
        // the old one is destroyed only after make_unique has returned.
        db.reset();
        db = std::make_unique<ProjectServerDB>(&clock);
        db->SetRuntime(&runtime);
        ASSERT_TRUE(db->Initialize(CAXString(dir_.c_str()), true));
    }
    std::string Projects() const { return dir_ + "/AXServDb/AXDbs/"; }
    // A new project database in a folder below AXDbs/, made by the server
    // itself; version rewrites the version row afterwards.
    void MakeProjectFolder(const std::string& name, const char* version = kDatabaseVersion) {
        // Creates without a template, hence false and -1. The folder is not put on the project
        // list by this; a test does that with Save.
        ASSERT_EQ(db->CreateNewDatabase(name.c_str(), false, -1, "admin"), 0) << name;
        // Compares the text, not the pointers, so a caller may pass an equal string of its own.
        if (std::string(version) == kDatabaseVersion) return;
        CCbDbConnection connection;
        ASSERT_TRUE(connection.Initialize((Projects() + name + "/").c_str(), false));
        CCbDbTblOwnershipLock lock;
        ASSERT_TRUE(lock.InitTableDefinition(&connection) && lock.OpenTable(kDbAccessKeep));
        // The version is a field of an existing row, so the table has to be positioned on its
        // first record before the field is set; 0 is success.
        ASSERT_EQ(d4top(lock.GetDataHandle()), 0);
        ASSERT_TRUE(lock.m_dbVersion.SetString(version));
        // The changed row is written and both table and connection are closed here, so that the
        // server later opens the folder with nothing of this helper still holding it.
        lock.FlushTable();
        lock.CloseTable();
        connection.CloseConnection();
    }
    // Everything SaveDbProjectRecord reports in one value. An id of -1 means the save was refused;
    // a valid id with opened false means the row was stored but its database did not open, and
    // status tells why.
    struct Saved {
        int32_t id;
        bool opened;
        int32_t status;
        std::string path;
    };
    // Starts from a fresh record each time, so it adds a project and never updates one. Use the
    // overload below with a kept object to change a stored project.
    Saved Save(const char* name, const char* folder, int16_t order, bool active = true) {
        CAXDbProject project;
        project.m_description = name;
        project.m_folder = folder;
        project.m_listOrder = order;
        project.m_active = active;
        return Save(project);
    }
    // Takes the project by reference because the save leaves the new record id in it: saving the
    // same object again updates its row instead of adding a second one.
    Saved Save(CAXDbProject& project) {
        Saved saved{};
        CAXString path;
        saved.id = db->SaveDbProjectRecord(project, path, saved.opened, saved.status);
        saved.path = path.GetCString();
        return saved;
    }
    // Description and list order of the stored projects, in list order.
    std::vector<std::pair<std::string, int>> Stored() {
        std::vector<std::pair<std::string, int>> out;
        CAXDbProjectList list;
        EXPECT_TRUE(db->ReadAllDbProjectsIntoList(list));
        // These lists count from 1, so the loop includes GetCount() itself.
        for (int32_t i = 1; i <= list.GetCount(); ++i)
            out.emplace_back(list.GetAt(i)->m_description.GetCString(), list.GetAt(i)->m_listOrder);
        return out;
    }
    // Database ids of the open list, in its order.
    std::vector<int32_t> OpenIds() {
        std::vector<int32_t> ids;
        for (int32_t i = 1; i <= db->GetDbList()->GetCount(); ++i)
            ids.push_back(db->GetDbList()->GetAt(i)->m_databaseId);
        return ids;
    }

    // Texts() hands out the captured lines and empties the capture. A call whose result is dropped
    // therefore clears what earlier steps logged, before a test compares the lines of the next
    // step.
    LogCapture log;
    // The order of these members matters: runtime refers to clock, and db uses both, so they are
    // declared first and destroyed last.
    ax::platform::TestClock clock;
    SessionRuntime runtime{clock};
    std::unique_ptr<ProjectServerDB> db;
};

// All four projects are inactive, so no folder is needed and only the ordering is tested. The gap
// from 2 to 4 stays empty: after A and B hold 1 and 5, C gets 5 + 1 = 6 and D gets 6 + 1 = 7.
TEST_F(ServerDbProjectsTest, NewProjectsKeepAFreeOrderAndOtherwiseGoToTheEnd) {
    Save("A", "a", 0, false);   // asks for nothing: 1
    Save("B", "b", 5, false);   // free: kept
    Save("C", "c", 5, false);   // taken: largest + 1
    Save("D", "d", -3, false);  // not positive: largest + 1
    EXPECT_EQ(Stored(), (std::vector<std::pair<std::string, int>>{{"A", 1}, {"B", 5}, {"C", 6}, {"D", 7}}));
}

TEST_F(ServerDbProjectsTest, ActiveProjectsOpenInListOrderAndFailuresAreReported) {
    MakeProjectFolder("one");
    MakeProjectFolder("two");
    // Saved in the reverse of the list order, so that the two checks below can tell the order of
    // the list from the order of opening.
    Saved second = Save("Second", "two", 2);
    Saved first = Save("First", "one", 1);
    ASSERT_TRUE(second.opened && first.opened);
    EXPECT_EQ(first.path, Projects() + "one/");
    EXPECT_EQ(OpenIds(), (std::vector<int32_t>{first.id, second.id}));
    // Threads start as each project is saved, so the second project comes first here although it
    // is second in the open list.
    EXPECT_EQ(runtime.started, (std::vector<int32_t>{second.id, first.id}));
    EXPECT_EQ(db->GetDatabaseStartupStatus(), 0);
    // The folder was made as "one"; the look-up has to find it in capitals too.
    EXPECT_TRUE(db->IsNVDbDirInUse((Projects() + "ONE/").c_str()));
    std::shared_ptr<CProjectCacheHandle> opened = db->UseDbCache(first.id);
    ASSERT_NE(opened, nullptr);
    EXPECT_STREQ(opened->GetDatabaseFolder(), (Projects() + "one/").c_str());
    EXPECT_STREQ(opened->GetDatabaseName(), "First");
    // A handle counts as a request using the project, so it is given back before the test goes on.
    opened.reset();

    // A folder that cannot be opened does not stop the row from being stored: the id is valid,
    // while the status of the failure is returned and also kept as the startup status.
    Saved missing = Save("Missing", "nothing-here", 3);
    EXPECT_NE(missing.id, -1);
    EXPECT_FALSE(missing.opened);
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(db->GetDatabaseStartupStatus(), 1);
    EXPECT_EQ(db->UseDbCache(missing.id), nullptr);
}

// The folder is a complete database whose version row alone was rewritten, so the version is the
// only cause of the refusal. It gives 4, where a folder that does not exist gives 1.
TEST_F(ServerDbProjectsTest, ADatabaseOfAnotherVersionGivesItsStatus) {
    MakeProjectFolder("old", "5.0");
    Saved saved = Save("Old", "old", 1);
    EXPECT_FALSE(saved.opened);
    EXPECT_EQ(saved.status, 4);
    EXPECT_EQ(db->GetDatabaseStartupStatus(), 4);
}

// The order has a unique tag, so writing 2 into A while B still holds 2 would be refused. The swap
// has to get past that state and end with both rows exchanged, in the table and in the open list.
TEST_F(ServerDbProjectsTest, SwappingOrdersPassesTheUniqueOrderTag) {
    MakeProjectFolder("one");
    MakeProjectFolder("two");
    Saved a = Save("A", "one", 1);
    Saved b = Save("B", "two", 2);
    ASSERT_TRUE(db->SwapDbProjectOrder(a.id, b.id));
    EXPECT_EQ(Stored(), (std::vector<std::pair<std::string, int>>{{"B", 1}, {"A", 2}}));
    EXPECT_EQ(OpenIds(), (std::vector<int32_t>{b.id, a.id}));
    EXPECT_EQ(db->GetDbList()->FindItemForDatabase(a.id)->m_listOrder, 2);
    // No project has the id 999, so the swap fails as a whole and A must keep its 2.
    EXPECT_FALSE(db->SwapDbProjectOrder(a.id, 999));
    EXPECT_EQ(Stored(), (std::vector<std::pair<std::string, int>>{{"B", 1}, {"A", 2}})) << "rolled back";
}

TEST_F(ServerDbProjectsTest, DeactivatingClosesTheDoorAndDeletingRemovesTheProject) {
    MakeProjectFolder("one");
    CAXDbProject project;
    project.m_description = "One";
    project.m_folder = "one";
    Saved saved = Save(project);
    ASSERT_TRUE(saved.opened);

    project.m_active = false;
    // The object still carries the id from its first save, so this changes the stored row rather
    // than adding a project.
    ASSERT_EQ(Save(project).id, saved.id);
    CNVDbListItem* item = db->GetDbList()->FindItemForDatabase(saved.id);
    ASSERT_NE(item, nullptr) << "the open cache stays until the next start";
    // Saving the project as inactive clears all three flags of the open item, which shuts out new
    // logons without closing the cache.
    EXPECT_FALSE(item->m_active || item->m_webUsers || item->m_nativeUsers);

    CAXString path;
    ASSERT_TRUE(db->DeleteDbProjectRecord(saved.id, path));
    EXPECT_EQ(std::string(path.GetCString()), Projects() + "one/");
    EXPECT_EQ(db->GetDbList()->GetCount(), 0);
    // The deactivation above must not have stopped the thread; only the deletion does, and once.
    EXPECT_EQ(runtime.stopped, std::vector<int32_t>{saved.id});
    EXPECT_TRUE(Stored().empty());
    EXPECT_EQ(access((Projects() + "one/OWNERLCK.AXT").c_str(), R_OK), 0) << "files stay";

    // The row is gone, so a second deletion fails and fills the path with a fixed text instead of
    // leaving the previous folder in it.
    EXPECT_FALSE(db->DeleteDbProjectRecord(saved.id, path));
    EXPECT_STREQ(path.GetCString(), "<unknown path location>");
}

// A removed project or server user leaves nothing that refuses a new one:
// neither its place in the list, nor its description, nor its name, whether
// it was removed alone or in a transaction with others, and without a restart.
TEST_F(ServerDbProjectsTest, ARemovedProjectOrUserBlocksNoNewOne) {
    CAXString path;
    // Both rounds use the folder "x" and expect order 1, so the second fails if the first project
    // left its folder or its place behind.
    for (const char* name : {"X1", "X2"}) {
        Saved only = Save(name, "x", 0, false);
        ASSERT_NE(only.id, -1) << name << "\n" << ::testing::PrintToString(log.Texts());
        EXPECT_EQ(Stored(), (std::vector<std::pair<std::string, int>>{{name, 1}}));
        ASSERT_TRUE(db->DeleteDbProjectRecord(only.id, path));
    }
    Save("A", "a", 0, false);
    Saved middle = Save("B", "b", 0, false);
    Save("C", "c", 0, false);
    ASSERT_TRUE(db->DeleteDbProjectRecord(middle.id, path));
    // With B deleted, A holds 1 and C holds 3. The new B asks for 2 and has to get exactly that,
    // under the description of the removed one.
    EXPECT_NE(Save("B", "b2", 2, false).id, -1) << ::testing::PrintToString(log.Texts());
    // Asks for no order and so goes to the end: 3 + 1 = 4.
    EXPECT_NE(Save("X1", "x", 0, false).id, -1) << ::testing::PrintToString(log.Texts());
    EXPECT_EQ(Stored(),
              (std::vector<std::pair<std::string, int>>{{"A", 1}, {"B", 2}, {"C", 3}, {"X1", 4}}));

    // The second round saves the same two names that it has just deleted, which a leftover name of
    // the first round would refuse.
    for (int round = 0; round < 2; ++round) {
        CAXServerUserList users;
        for (const char* name : {"Administrator", "Keeper"}) {
            auto* user = new CAXServerUser();
            user->m_userName = name;
            user->m_password = "Pass-Word";
            users.Add(user);
        }
        ASSERT_TRUE(db->DeleteAllServerUserRecords()) << round;
        ASSERT_TRUE(db->SaveServerUserList(users)) << round << "\n" << ::testing::PrintToString(log.Texts());
    }
    CAXServerUserList read;
    ASSERT_TRUE(db->ReadAllServerUsersIntoList(read));
    // Two and not four: the users of the first round are gone, not merely hidden from the name
    // check.
    EXPECT_EQ(read.GetCount(), 2);
}

// A request that took the project's cache (the source-control session, a
// web bug submission, the bug-submission project list) holds it in use: the
// removal takes the project out of the list at once, so that no later
// request finds it, but closes and frees the cache only once the request let
// it go. Under AddressSanitizer a cache freed under the holder is a report.
TEST_F(ServerDbProjectsTest, ARemovalClosesTheCacheOnlyOnceNoRequestHoldsItInUse) {
    MakeProjectFolder("one");
    Saved saved = Save("One", "one", 1);
    std::shared_ptr<CProjectCacheHandle> held = db->UseDbCache(saved.id);
    ASSERT_NE(held, nullptr);
    // The id after the only project belongs to nothing, and an unknown id gives null rather than
    // another project's cache.
    EXPECT_EQ(db->UseDbCache(saved.id + 1), nullptr);

    // Fetched before the removal starts, because the item can no longer be looked up once the
    // removal has taken it off the list.
    CNVDbListItem* item = db->GetDbList()->FindItemForDatabase(saved.id);
    ASSERT_NE(item, nullptr);

    CAXString path;
    // Runs on a thread of its own, since the call does not return while held exists; made on this
    // thread it would block the test for good.
    std::future<bool> removal =
        std::async(std::launch::async, [&] { return db->DeleteDbProjectRecord(saved.id, path); });
    // The removal waits for the request, the project already out of the list.
    bool waiting = false;
    // Uses the real clock, as the other thread runs in real time and nobody advances the test
    // clock. The limit turns a removal that never begins to wait into a failed check.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!waiting && std::chrono::steady_clock::now() < giveUp) {
        waiting = item->RemovalWaiting();
        if (!waiting) std::this_thread::yield();
    }
    ASSERT_TRUE(waiting);
    EXPECT_EQ(db->UseDbCache(saved.id), nullptr) << "no later look-up finds it";
    // A wait of zero seconds only asks for the state: timeout means that the deletion has not
    // returned yet.
    EXPECT_EQ(removal.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    EXPECT_EQ(std::string(held->GetDatabaseFolder()), Projects() + "one/");
    EXPECT_EQ(held->GetDatabaseId(), saved.id);
    // Has to come before get(), which would otherwise wait for a removal that itself waits for
    // this handle.
    held.reset();
    EXPECT_TRUE(removal.get());
    EXPECT_EQ(db->GetDbList()->GetCount(), 0);
    EXPECT_TRUE(Stored().empty());
}

// The runtime reports two sessions at every call and moves the clock on, so the wait for them ends
// unsuccessfully. The deletion still succeeds: the row is removed, while the open item stays in
// the list with all its flags off.
TEST_F(ServerDbProjectsTest, AProjectStillInUseStaysOpenButClosedToLogons) {
    MakeProjectFolder("one");
    Saved saved = Save("One", "one", 1);
    runtime.stuckSessions = 2;
    CAXString path;
    ASSERT_TRUE(db->DeleteDbProjectRecord(saved.id, path));
    CNVDbListItem* item = db->GetDbList()->FindItemForDatabase(saved.id);
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->m_active || item->m_webUsers || item->m_nativeUsers);
    EXPECT_TRUE(Stored().empty());
}

TEST_F(ServerDbProjectsTest, StartUpOpensActiveProjectsAndPacksAFailedOneNextTime) {
    MakeProjectFolder("one");
    Save("Good", "one", 1);
    // Its folder does not exist yet. The project is active, so the next start tries to open it and
    // fails.
    Saved bad = Save("Bad", "later", 2);
    Save("Idle", "idle", 3, false);
    Open();
    // Saving "Good" already recorded a start before the restart; without clearing, the count below
    // would include it.
    runtime.started.clear();
    db->InitializeNVDatabaseList();
    // Only "Good" is open: "Bad" has no folder and "Idle" is inactive, which is no failure and
    // does not affect the startup status.
    ASSERT_EQ(db->GetDbList()->GetCount(), 1);
    EXPECT_EQ(runtime.started.size(), 1u);
    EXPECT_EQ(db->GetDatabaseStartupStatus(), 1);
    // Moves the table to the row of the failed project, since m_compOnce reads the current row.
    ASSERT_TRUE(SeekLiveRecordId(db->m_projects, bad.id));
    EXPECT_TRUE(db->m_projects.m_compOnce.GetBool()) << "packed at its next opening";

    Open();
    // Now the folder the stored row names does exist. The restart after it shows that the project
    // opens from its unchanged row, without being saved again.
    MakeProjectFolder("later");
    Open();
    db->InitializeNVDatabaseList();
    EXPECT_EQ(db->GetDbList()->GetCount(), 2);
    EXPECT_EQ(db->GetDatabaseStartupStatus(), 0);
    ASSERT_TRUE(SeekLiveRecordId(db->m_projects, bad.id));
    EXPECT_FALSE(db->m_projects.m_compOnce.GetBool()) << "cleared once it opened";
}

TEST_F(ServerDbProjectsTest, FullPathsResolvePlainNamesBelowTheProjectFolder) {
    const std::string server = dir_ + "/AXServDb/";
    struct Case {
        const char* stored;
        std::string full;
    };
    // Outer blanks are cut, backslashes become slashes and one closing slash is ensured. A leading
    // slash or a drive letter marks a full path, which is kept; other names go below AXDbs/, so an
    // empty one gives that folder itself.
    const Case cases[] = {
        {"Alpha", server + "AXDbs/Alpha/"},
        {"  /srv/dbs/Beta  ", "/srv/dbs/Beta/"},
        {"/srv/dbs/Gamma/", "/srv/dbs/Gamma/"},
        {"C:\\dbs\\Delta", "C:/dbs/Delta/"},
        {"", server + "AXDbs/"},
    };
    for (const Case& c : cases) {
        CAXString out;
        db->GetFullDbPath(c.stored, out);
        EXPECT_EQ(std::string(out.GetCString()), c.full) << c.stored;
    }
}

TEST_F(ServerDbProjectsTest, FoldersFromAPeerCannotLeaveTheProjectFolder) {
    const std::string inside = Projects() + "Alpha";
    struct Case {
        std::string folder;
        bool allowed;
    };
    // A plain name and a full path below the project folder are both allowed. Backslashes separate
    // folders too, so "a\..\..\b" climbs out of it. The project folder itself and an empty name
    // are refused, as a project needs a folder of its own, and so is a name beginning with a dot.
    const Case cases[] = {
        {"Alpha", true},
        {inside, true},
        {"..", false},
        {".hidden", false},
        {"../AXServDb", false},
        {"/etc", false},
        {inside + "/../..", false},
        {"a\\..\\..\\b", false},
        {"C:rel", false},
        {Projects(), false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(db->IsAllowedDbFolder(c.folder.c_str()), c.allowed) << c.folder;

    CAXDbProject escape;
    escape.m_description = "Escape";
    escape.m_folder = "../../etc";
    // The same check guards saving and creating: the save gives no id and stores no row, and the
    // creation below is refused before it makes a folder.
    EXPECT_EQ(Save(escape).id, -1);
    EXPECT_TRUE(Stored().empty());
    EXPECT_EQ(db->CreateNewDatabase("../outside", false, -1, "admin"), kCreateBlankFolder);

    // A row stored earlier with a folder elsewhere can still be renamed, not moved.
    CAXDbProject legacy;
    legacy.m_description = "Legacy";
    legacy.m_folder = "/srv/legacy";
    legacy.m_active = false;
    int32_t id = -1;
    // Written straight into the table, because SaveDbProjectRecord would refuse this folder for a
    // new project.
    ASSERT_TRUE(db->m_projects.WriteRecordToDatabase(&legacy, &id, 0));
    // The direct write returns the id only through its argument; with the id set, the saves below
    // are updates of this row.
    legacy.m_recordId = id;
    legacy.m_description = "Legacy renamed";
    EXPECT_EQ(Save(legacy).id, id);
    // A changed folder is checked again, and this one lies outside the project folder.
    legacy.m_folder = "/srv/other";
    EXPECT_EQ(Save(legacy).id, -1);
    // "../outside" counted from AXDbs/ would be this path, so it must not exist.
    EXPECT_EQ(access((dir_ + "/AXServDb/outside").c_str(), F_OK), -1);
}

TEST_F(ServerDbProjectsTest, NewProjectDatabasesAreCreatedWithDefaultsOrFromATemplate) {
    MakeProjectFolder("first");
    Saved first = Save("First", "first", 1);
    ASSERT_TRUE(first.opened) << "a created project opens with every table";
    EXPECT_EQ(db->CreateNewDatabase("first", false, -1, "admin"), 28) << "its folder is in use";
    EXPECT_EQ(db->CreateNewDatabase("", false, -1, "admin"), kCreateBlankFolder);
    // No open project has the id 999, so there is no template to copy. The failure leaves the name
    // "copy" free, which the next line relies on.
    EXPECT_EQ(db->CreateNewDatabase("copy", true, 999, "admin"), kStatusFailed);
    EXPECT_EQ(db->CreateNewDatabase("copy", true, first.id, "admin"), 0);
    Saved copy = Save("Copy", "copy", 2);
    EXPECT_TRUE(copy.opened);
    EXPECT_EQ(db->CanDatabaseDirectoryBeAdded("copy"), kFolderListed);
}

TEST_F(ServerDbProjectsTest, OnlyUnlistedProjectFoldersCanBeAdded) {
    MakeProjectFolder("Listed");
    MakeProjectFolder("Free");
    ASSERT_EQ(mkdir((Projects() + "Empty").c_str(), 0700), 0);
    // Stored in capitals and inactive: a project blocks its folder whether or not it is open.
    Save("Listed", "LISTED", 1, false);
    EXPECT_EQ(db->CanDatabaseDirectoryBeAdded(".."), kFolderNotDatabase);
    EXPECT_EQ(db->CanDatabaseDirectoryBeAdded("Empty"), kFolderNotDatabase);
    EXPECT_EQ(db->CanDatabaseDirectoryBeAdded("Listed"), kFolderListed)
        << "listed paths compare ignoring case";
    EXPECT_EQ(db->CanDatabaseDirectoryBeAdded("Free"), 0);

    CAXDropdownData addable;
    // Of the three folders only "Free" is offered: "Empty" holds no database and "Listed" is on
    // the list already.
    ASSERT_TRUE(db->ListAddableDatabaseDirectories(addable));
    ASSERT_EQ(addable.GetCount(), 1);
    CAXString name;
    int32_t id = 0;
    ASSERT_TRUE(addable.GetAt(1, &id, &name));
    EXPECT_STREQ(name.GetCString(), "Free");
    EXPECT_EQ(id, 1);
}

// A folder a conversion left unfinished (its output marked, or a folder
// converted in place with the journal of the switch) holds tables of the
// current version, but no database: it is neither offered, nor added, nor
// opened, and the log says why. Once the mark is gone it is a project again.
TEST_F(ServerDbProjectsTest, AFolderThatAConversionLeftUnfinishedIsNeitherAddedNorOpened) {
    // Runs on through both rounds, so the four saves ask for 1 to 4 and none collides with the
    // project that the first round leaves stored.
    int16_t order = 0;
    for (const char* mark : {kConversionUnfinishedName, kConversionJournalName}) {
        SCOPED_TRACE(mark);
        // Compares pointers, which is enough because mark was taken from that very constant. The
        // rounds use the folders "half-written" and "half-switched".
        const std::string name = std::string("half-") + (mark == kConversionJournalName ? "switched" : "written");
        MakeProjectFolder(name);
        const std::string markPath = Projects() + name + "/" + mark;
        // Creates an empty file: the name alone marks the folder, whatever the file holds.
        std::ofstream(markPath).flush();
        EXPECT_EQ(db->CanDatabaseDirectoryBeAdded(name.c_str()), kFolderConversionUnfinished);
        CAXDropdownData addable;
        ASSERT_TRUE(db->ListAddableDatabaseDirectories(addable));
        // Entries count from 1, so 0 means that the name was not found.
        EXPECT_EQ(addable.FindTextC(name.c_str()), 0) << "offered to be added";
        log.Texts();
        Saved saved = Save(name.c_str(), name.c_str(), ++order);
        EXPECT_FALSE(saved.opened);
        EXPECT_EQ(saved.status, kLockStatusConversionUnfinished);
        const std::string refusal = std::string("Unable to open the database: ") + kUnfinishedConversionText + " (" +
                                    markPath + ")";
        const std::vector<std::string> texts = log.Texts();
        // Searches for the line rather than comparing the whole log, as the save may log other
        // lines as well.
        EXPECT_NE(std::find(texts.begin(), texts.end(), refusal), texts.end()) << ::testing::PrintToString(texts);
        EXPECT_TRUE(std::filesystem::exists(markPath)) << "the refused folder is left as it is";
        CAXString path;
        // The refused project was stored all the same; its row has to go before the folder can
        // count as unlisted again.
        ASSERT_TRUE(db->DeleteDbProjectRecord(saved.id, path));

        std::filesystem::remove(markPath);
        EXPECT_EQ(db->CanDatabaseDirectoryBeAdded(name.c_str()), 0);
        EXPECT_TRUE(Save(name.c_str(), name.c_str(), ++order).opened);
    }
}

TEST_F(ServerDbProjectsTest, ACreationThatDiesPartWayIsRemovedAtTheNextStartAndItsNameIsFreeAgain) {
    namespace fs = std::filesystem;
    MakeProjectFolder("finished");  // made whole but never listed: it stays
    // Closed before the child process opens the same folder with a server of its own.
    db.reset();
    // Gives 0 if the child died without reporting. An 'o' says that its server did not open and a
    // 'y' that the creation ran to its end, so either one fails the check below.
    const char answer = ax::testing::RunKilledAfterReport([&] {
        // Never closed: the child dies with its databases open.
        auto* dying = new ProjectServerDB(&clock);
        if (!dying->Initialize(CAXString(dir_.c_str()), true)) return 'o';
        // The system kills the process at the first write that makes a file
        // grow past 4 KiB, somewhere among the new project's tables.
        rlimit noCore{0, 0};
        // The signal used here writes a core file by default, which is of no use for a planned
        // death.
        setrlimit(RLIMIT_CORE, &noCore);
        // The default action ends the process. If the signal were ignored, the write would merely
        // fail, and the creation could clean up after itself, which is the other case tested
        // below.
        std::signal(SIGXFSZ, SIG_DFL);
        // Set only after Initialize has succeeded, so that the limit hits the new project and not
        // the opening of the server's own tables.
        rlimit small{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &small);
        dying->CreateNewDatabase("halfway", false, -1, "admin");
        return 'y';
    });
    ASSERT_EQ(answer, 0) << "the creation was not cut short";
    ASSERT_TRUE(fs::is_directory(Projects() + "halfway")) << "the creation left nothing to clear up";

    // The clearing up belongs to Initialize, so the folder is gone before any project is opened or
    // created.
    Open();
    EXPECT_FALSE(fs::exists(Projects() + "halfway"));
    const std::string removed =
        "The project database folder " + Projects() + "halfway was removed because its creation never finished.";
    bool logged = false;
    for (const std::string& text : log.Texts()) logged = logged || text.find(removed) != std::string::npos;
    EXPECT_TRUE(logged) << removed;
    EXPECT_EQ(db->CanDatabaseDirectoryBeAdded("finished"), 0) << "a finished folder is left alone";
    EXPECT_EQ(db->CreateNewDatabase("halfway", false, -1, "admin"), 0);
    EXPECT_TRUE(Save("Halfway", "halfway", 1).opened);

    // A creation that fails while the server runs removes its folder at once.
    {
        // Here a write past 4096 bytes fails and the process lives on. The limit ends with this
        // block, so the same name can be created in full afterwards.
        ax::testing::FileSizeLimit full(4096);
        EXPECT_NE(db->CreateNewDatabase("failing", false, -1, "admin"), 0);
    }
    EXPECT_FALSE(fs::exists(Projects() + "failing"));
    EXPECT_EQ(db->CreateNewDatabase("failing", false, -1, "admin"), 0);
}

// A new database in a folder that is there already is refused for the
// folder, saying whether a database lies in it, never by a table's name. A
// creation its creator cancelled before listing it is removed; a listed
// project's folder is not.
TEST_F(ServerDbProjectsTest, AFolderThatIsThereIsRefusedByItsNameAndACancelledCreationIsRemoved) {
    namespace fs = std::filesystem;
    MakeProjectFolder("kept");
    // A folder with a file but no database, to get the second of the two refusal texts.
    fs::create_directories(Projects() + "files");
    std::ofstream(Projects() + "files/notes.txt") << "not a database";
    log.Texts();
    EXPECT_EQ(db->CreateNewDatabase("kept", false, -1, "admin"), kCreateFolderInUse);
    EXPECT_EQ(db->CreateNewDatabase("files", false, -1, "admin"), kCreateFolderInUse);
    const std::string prefix = "Unable to create Ambrix database project because the folder ";
    const std::vector<std::string> texts = log.Texts();
    // Compared as a whole: each refusal logs exactly one line, in the order of the calls, and no
    // message about a single table slips in.
    EXPECT_EQ(texts, (std::vector<std::string>{
                         prefix + Projects() + "kept/ exists already and holds a database (Add Existing Database "
                                               "puts it on the list).",
                         prefix + Projects() + "files/ exists already and holds files."}));
    EXPECT_TRUE(fs::exists(Projects() + "files/notes.txt"));

    CAXString full;
    // "kept" was created but never saved as a project, which is the state a cancelled creation
    // leaves. The full path comes back with its closing slash.
    EXPECT_EQ(db->RemoveUnlistedDatabase("kept", full), 0);
    EXPECT_EQ(std::string(full.GetCString()), Projects() + "kept/");
    EXPECT_FALSE(fs::exists(Projects() + "kept"));
    EXPECT_EQ(log.Texts(), (std::vector<std::string>{"The new project database folder " + Projects() +
                                                     "kept/ was removed: its creation was cancelled before the "
                                                     "database was put on the list."}));
    EXPECT_EQ(db->CreateNewDatabase("kept", false, -1, "admin"), 0) << "the name is free again";
    ASSERT_TRUE(Save("Kept", "kept", 1).opened);
    // Now that the project is listed, the same call is refused with the code that also refuses
    // adding a listed folder, and its tables stay.
    EXPECT_EQ(db->RemoveUnlistedDatabase("kept", full), kFolderListed);
    EXPECT_TRUE(fs::exists(Projects() + "kept/DEFECTS.AXT"));
}

}  // namespace
