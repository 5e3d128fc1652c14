// The conversion run: the version an old folder is told by, its temporary
// and directory folders, and an in-place run that does not finish (a full
// disk, the process killed, a file gone while the files move) leaving the
// database folder as it was.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "convert/conversion_test_helpers.h"
#include "convert/converter.h"
#include "convert/in_place_switch.h"
#include "directory/server/ds_db.h"
#include "messages/directory/ds_password.h"
#include "model/defect.h"
#include "model/defect_filter.h"
#include "model/filter.h"
#include "model/filter_list.h"
#include "platform/registry/registry.h"
#include "testing/crash_child.h"
#include "testing/env.h"
#include "testing/file_size_limit.h"
#include "testing/folder_snapshot.h"
#include "testing/old_project_db.h"
#include "testing/small_file_system.h"
#include "testing/temp_folder.h"

namespace ax::testing {
namespace {

namespace fs = std::filesystem;

class ConverterTest : public ::testing::Test {
protected:
    void SetUp() override { SetPasswordHashIterations(1000); }
    void TearDown() override { SetPasswordHashIterations(60000); }

    // A minimal old project of the format in the folder (the version text
    // may differ from the format's).
    void WriteOld(const std::string& folder, int32_t format, const std::string& version = "") {
        OldProjectBuilder builder(folder, format);
        FillMinimalOldProject(builder);
        if (!version.empty()) builder.SetVersion(version);
        std::string why;
        ASSERT_TRUE(builder.Write(&why)) << why;
    }
    // An in-place run of the folder into the test's directory database.
    bool ConvertInPlace(const std::string& folder, RecordingConversionHost& host, CAXString* backupOut = nullptr) {
        CProDbConverter converter;
        CAXString backup;
        CAXString directory(temp.PathOf("directory").c_str());
        const bool converted = converter.PerformConversion(folder.c_str(), "", true, backup, directory, &host);
        if (backupOut != nullptr) *backupOut = backup;
        return converted;
    }

    TempFolder temp{"ax_converter"};
    RecordingConversionHost host;
};

TEST_F(ConverterTest, TheOwnershipVersionTextChoosesTheReaderOrSaysWhyThereIsNone) {
    struct Case {
        const char* version;
        bool reader;
        const char* line;
    };
    const Case cases[] = {
        {"3.0e", true, ""},
        // Compared whole and with its letter case.
        {"3.0E", false, "Error: The input database is not in a known format.  The database has a version of \"3.0E\""},
        {"5.0a", false, "Error: The input database is not in a known format.  The database has a version of \"5.0a\""},
        {"6.0", false,
         "Warning: The input database is already in the current format and does not need to be converted."},
        {"2.0g", false,
         "Warning: The input database is a Ambrix Pro server database.\r\n\tThe database is in an older format and "
         "needs to be converted."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        const std::string folder = temp.PathOf(std::string("v") + std::to_string(&c - cases));
        WriteOld(folder, 3, c.version);
        RecordingConversionHost versionHost;
        CRunningConversion running(&versionHost);
        CProDbConverter converter;
        EXPECT_EQ(converter.DetermineVersionOfDatabaseFormat(folder.c_str()), c.reader);
        EXPECT_EQ(versionHost.AllLines(), *c.line == '\0' ? std::string() : std::string(c.line) + "\r\n");
    }
}

TEST_F(ConverterTest, TheTemporaryAndBackupFoldersTakeTheFirstFreeNumber) {
    for (const char* taken : {"temp", "temp1", "temp2"}) fs::create_directories(temp.PathOf(taken));
    std::string path;
    ASSERT_TRUE(CreateUniqueDirectory(temp.Path(), "temp", path));
    EXPECT_EQ(path, temp.PathOf("temp3"));
    EXPECT_TRUE(fs::is_directory(path));
    for (int i = 4; i < 100; ++i) fs::create_directories(temp.PathOf("temp" + std::to_string(i)));
    EXPECT_FALSE(CreateUniqueDirectory(temp.Path(), "temp", path));
    EXPECT_EQ(path, "");

    // With every temporary name taken an in-place run stops before it reads anything.
    const std::string old = temp.PathOf("old");
    WriteOld(old, 2);
    for (int i = 0; i < 100; ++i) fs::create_directories(old + "/temp" + (i == 0 ? "" : std::to_string(i)));
    const auto before = FolderContents(old);
    EXPECT_FALSE(ConvertInPlace(old, host));
    EXPECT_TRUE(host.Logged("Error: Unable to create a temp directory:\r\n\t\r\n")) << host.AllLines();
    EXPECT_EQ(SnapshotDifference(before, FolderContents(old)), "");
}

TEST_F(ConverterTest, WithoutADirectoryFolderTheHostChoosesOneStartingFromTheRegisteredFolder) {
    ScopedEnv registryRoot("AX_REGISTRY_ROOT", temp.PathOf("registry").c_str());
    namespace registry = ax::platform::registry;
    registry::Key key;
    ASSERT_EQ(registry::Key::Create(registry::Root::Machine, kDirectoryServerRegistryKey, &key), 0);
    ASSERT_EQ(key.WriteString(kDirectoryServerFolderValue, temp.PathOf("dirserver")), 0);
    const std::string old = temp.PathOf("old");
    WriteOld(old, 4);

    // Declined: the message, and nothing is converted.
    CProDbConverter converter;
    CAXString backup;
    CAXString directory;
    EXPECT_FALSE(converter.PerformConversion(old.c_str(), temp.PathOf("new").c_str(), false, backup, directory, &host));
    EXPECT_EQ(host.proposedDirectory, temp.PathOf("dirserver") + "/DirectoryServDb/");
    EXPECT_EQ(host.messages,
              std::vector<std::string>{"Converting Ambrix Database: A directory server database must be selected to "
                                       "continue."});
    EXPECT_TRUE(host.Logged("Error: Unable to initialize the directory database object"));
    EXPECT_FALSE(fs::exists(temp.PathOf("new")));

    // Chosen: the folder is written back for the next database.
    RecordingConversionHost chooser;
    chooser.chosenDirectory = temp.PathOf("directory");
    ASSERT_TRUE(
        converter.PerformConversion(old.c_str(), temp.PathOf("new").c_str(), false, backup, directory, &chooser))
        << chooser.AllLines();
    EXPECT_STREQ(directory.GetCString(), temp.PathOf("directory").c_str());
    EXPECT_TRUE(backup.IsEmpty());

    // A second run into a folder that holds a database stops there.
    RecordingConversionHost again;
    EXPECT_FALSE(converter.PerformConversion(old.c_str(), temp.PathOf("new").c_str(), false, backup, directory, &again));
    EXPECT_EQ(again.directoryQuestions, 0);
    EXPECT_TRUE(again.Logged("Error: Conversion failed because the output directory already contains a database."))
        << again.AllLines();
}

// A project named as the output of a run is refused before the run opens
// anything: neither the project (its transaction log keeps its bytes, name
// and mode) nor the directory database changes, and no question is asked.
TEST_F(ConverterTest, AnExistingProjectNamedAsTheOutputIsRefusedBeforeAnythingIsTouched) {
    const std::string old = temp.PathOf("old");
    WriteOld(old, 4);
    const std::string project = temp.PathOf("project");
    CProDbConverter converter;
    CAXString backup;
    CAXString directory(temp.PathOf("directory").c_str());
    ASSERT_TRUE(converter.PerformConversion(old.c_str(), project.c_str(), false, backup, directory, &host))
        << host.AllLines();
    const std::string log = project + "/Log/AXACTIVE.LOG";
    ASSERT_TRUE(fs::exists(log));
    fs::permissions(log, fs::perms::owner_read | fs::perms::owner_write);
    const auto projectBefore = FolderContents(project);
    const auto directoryBefore = FolderContents(directory.GetCString());

    RecordingConversionHost again;
    EXPECT_FALSE(converter.PerformConversion(old.c_str(), project.c_str(), false, backup, directory, &again));
    EXPECT_EQ(again.AllLines(), "Error: Conversion failed because the output directory already contains a database.\r\n");
    EXPECT_EQ(again.directoryQuestions + again.conflictDialogs + again.mergeActionDialogs, 0);
    EXPECT_EQ(SnapshotDifference(projectBefore, FolderContents(project)), "");
    EXPECT_EQ(fs::status(log).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(SnapshotDifference(directoryBefore, FolderContents(directory.GetCString())), "");
}

// ---------------------------------------------------------------- in place, unfinished

// A full disk at several points of an in-place run: each run fails, says
// which step failed, and the database folder holds exactly what it held
// before. (Every database the run opens with a transaction log first grows
// the log by some MiB, so a limit below that stops the run at the first
// such open.)
TEST_F(ConverterTest, AnInPlaceRunThatFillsTheDiskLeavesTheFolderAsItWas) {
    const std::string old = temp.PathOf("old");
    WriteOld(old, 3);
    const auto before = FolderContents(old);
    // Room for every old file, and for the few index pages of each old table's
    // tags, which the run builds in scratch files.
    const uintmax_t largest = std::max<uintmax_t>(FileSizesIn(old).back(), 64 * 1024);
    struct Point {
        const char* name;
        uintmax_t limit;
        const char* line;
    };
    const Point points[] = {
        {"the old tables cannot be opened", 100, "Error: Unable to open the ownership database table"},
        // The old tables open, the new database's tables are made in the temporary folder but cannot
        // be written whole.
        {"the new database cannot be written", largest + 1,
         "Error: The new Ambrix Pro database could not be written to the disk."},
    };
    for (const Point& point : points) {
        SCOPED_TRACE(point.name);
        RecordingConversionHost fullHost;
        bool converted = true;
        {
            FileSizeLimit limit(point.limit);
            converted = ConvertInPlace(old, fullHost);
        }
        EXPECT_FALSE(converted);
        EXPECT_TRUE(fullHost.Logged(point.line)) << fullHost.AllLines();
        EXPECT_TRUE(fullHost.Logged("The conversion did not finish; the database folder holds its old files as before."))
            << fullHost.AllLines();
        EXPECT_EQ(SnapshotDifference(before, FolderContents(old)), "");
    }
    // With room again the same folder converts.
    RecordingConversionHost roomHost;
    ASSERT_TRUE(ConvertInPlace(old, roomHost)) << roomHost.AllLines();
}

// The disk fills in the middle of the conversion proper: the new database
// opened, users and settings written, and then the defects, each with a
// long workaround, no longer fit (past the transaction log's first reserve
// and below what the defects need).
TEST_F(ConverterTest, AnInPlaceRunWhoseDiskFillsWhileTheDefectsAreWrittenLeavesTheFolderAsItWas) {
    const std::string old = temp.PathOf("bulky");
    {
        // Each defect's workaround is half a MiB (12 defects: 6 MiB of memo).
        OldProjectBuilder builder(old, 3);
        FillMinimalOldProject(builder);
        for (int32_t id = 1; id <= 12; ++id)
            builder.AddRow("DEFECTS", OldRow()
                                          .Set("idRecord", id)
                                          .Set("DefectNum", id)
                                          .Set("Summary", "Bulky defect " + std::to_string(id))
                                          .Set("Status", 1)
                                          .Set("idType", 1)
                                          .Set("idEnterBy", 1)
                                          .Set("Workaround", std::string(512 * 1024, static_cast<char>('a' + id))));
        std::string why;
        ASSERT_TRUE(builder.Write(&why)) << why;
    }
    const auto before = FolderContents(old);
    bool sawDefects = false;
    host.onProgress = [&](const std::string& text) {
        if (text.rfind("Converting defect", 0) == 0) sawDefects = true;
    };
    bool converted = true;
    {
        FileSizeLimit limit(5u << 20);
        converted = ConvertInPlace(old, host);
    }
    EXPECT_FALSE(converted);
    // The run got as far as the defects, and the log says why the save failed.
    EXPECT_TRUE(sawDefects);
    EXPECT_TRUE(host.Logged("Error: Unable to commit the changes to the database because ")) << host.AllLines();
    EXPECT_TRUE(host.Logged("Error: The conversion failed because the disk is full.")) << host.AllLines();
    EXPECT_TRUE(host.Logged("The conversion did not finish; the database folder holds its old files as before."))
        << host.AllLines();
    EXPECT_EQ(SnapshotDifference(before, FolderContents(old)), "");
}

// The disk fills at chosen points of a run, in place and into a new folder:
// the run fails and says that the disk is full, the old folder is as it
// was, and nothing is left that a server or the tool would take for a
// converted project (no backup folder, no temporary folder, no journal, no
// new folder). Nothing more fits from the point on: no file of the process
// may grow past its first byte.
TEST_F(ConverterTest, ADiskThatFillsAtAChosenPointFailsTheRunAndLeavesNothingThatLooksConverted) {
    struct Point {
        const char* name;
        const char* progress;  // the disk is full from the first progress text that starts so
        bool inPlace;
        const char* line;  // what the run says besides the full disk
    };
    const Point points[] = {
        // Not even the new database's transaction log fits.
        {"the new log is made", "Creating new Ambrix Pro database", true,
         "Unable to open database because the disk is full: "},
        {"the new log is made", "Creating new Ambrix Pro database", false,
         "Unable to open database because the disk is full: "},
        {"the defects are written", "Converting defect 1 of", true, "Error: Unable to commit the changes"},
        {"the defects are written", "Converting defect 1 of", false, "Error: Unable to commit the changes"},
        {"the new tables are written", "Writing the new Ambrix Pro database", true,
         "table to the disk because the disk is full: "},
        {"the new tables are written", "Writing the new Ambrix Pro database", false,
         "table to the disk because the disk is full: "},
        {"the attachments are copied", "Converting defect file attachments 1 of", false,
         "Error: Not enough disk space to copy a defect file attachment to the new location.\r\n\t"},
        {"the files move", "Moving old database files to backup directory", true,
         "Error: Unable to write the conversion journal:"},
    };
    int trial = 0;
    for (const Point& point : points) {
        SCOPED_TRACE(std::string(point.name) + (point.inPlace ? ", in place" : ", into a new folder"));
        const std::string number = std::to_string(++trial);
        const std::string old = temp.PathOf("old" + number);
        OldProjectBuilder builder(old, 5);
        FillRichOldProject(builder);
        std::string why;
        ASSERT_TRUE(builder.Write(&why)) << why;
        const auto before = FolderContents(old);
        const std::string out = point.inPlace ? "" : temp.PathOf("new" + number);

        RecordingConversionHost full;
        std::optional<FileSizeLimit> limit;
        bool reached = false;
        full.onProgress = [&](const std::string& text) {
            if (limit || text.rfind(point.progress, 0) != 0) return;
            reached = true;
            limit.emplace(1);
        };
        CProDbConverter converter;
        CAXString backup;
        CAXString directory(temp.PathOf("directory" + number).c_str());
        const bool converted =
            converter.PerformConversion(old.c_str(), out.c_str(), point.inPlace, backup, directory, &full);
        limit.reset();

        ASSERT_TRUE(reached) << full.AllLines();
        EXPECT_FALSE(converted);
        EXPECT_TRUE(backup.IsEmpty());
        EXPECT_TRUE(full.Logged(point.line)) << full.AllLines();
        EXPECT_TRUE(full.Logged("Error: The conversion failed because the disk is full.")) << full.AllLines();
        EXPECT_EQ(SnapshotDifference(before, FolderContents(old)), "");
        if (!point.inPlace) EXPECT_FALSE(fs::exists(out)) << "the partly converted folder stays";
    }
}

// The disk of a real file system fills: the old project lies on a small
// tmpfs with more or less room left, and the run converts it in place. With
// little room the new tables cannot even be created (in the temporary
// folder, beside the old tables' tags). The transaction log reserves its
// room ahead, so with room for the log but not for the tables every commit
// succeeds and the tables fail only when they are written; whatever the
// room, a run either converts the whole project or fails saying that the
// disk is full and leaves the folder as it was.
TEST_F(ConverterTest, AnInPlaceRunOnAFileSystemThatFillsConvertsAllOrLeavesTheFolderAsItWas) {
    const std::string seed = temp.PathOf("seed");
    OldProjectBuilder builder(seed + "/old", 5);
    FillMinimalOldProject(builder);
    AddOldDefects(builder, 1, 400);
    std::string why;
    ASSERT_TRUE(builder.Write(&why)) << why;
    const auto before = FolderContents(seed + "/old");

    // What a run needs: the new database and two transaction logs, the
    // builder's and the conversion's, each reserving its room in steps of 4 MiB.
    uintmax_t needed = 8u << 20;
    {
        const std::string reference = temp.PathOf("reference");
        fs::copy(seed, reference, fs::copy_options::recursive);
        RecordingConversionHost roomy;
        CAXString backup;
        ASSERT_TRUE(ConvertInPlace(reference + "/old", roomy, &backup)) << roomy.AllLines();
        for (const auto& [path, bytes] : FolderContents(reference + "/old", false)) needed += bytes.size();
    }
    int failedWritingTables = 0;
    int failedCreatingTables = 0;
    bool converted = false;
    int trial = 0;
    const uintmax_t mebibyte = 1u << 20;
    for (const uintmax_t room : {mebibyte / 16, 5 * mebibyte / 8, 7 * mebibyte / 8, 5 * mebibyte, 6 * mebibyte,
                                 7 * mebibyte, needed + mebibyte}) {
        SCOPED_TRACE("room " + std::to_string(room));
        const std::string back = temp.PathOf("back" + std::to_string(++trial));
        const std::string directory = temp.PathOf("directory" + std::to_string(trial));
        const SmallFileSystemRun run = RunOnSmallFileSystem(seed, room, back, [&](const std::string& mounted) {
            RecordingConversionHost child;
            CProDbConverter converter;
            CAXString backup;
            CAXString directoryFolder(directory.c_str());
            const bool done = converter.PerformConversion((mounted + "/old").c_str(), "", true, backup,
                                                          directoryFolder, &child);
            return std::string(done ? "converted\n" : "failed\n") + child.AllLines();
        });
        if (!run.ran) GTEST_SKIP() << "no small file system here: " << run.skipped;
        converted = run.output.rfind("converted\n", 0) == 0;
        if (converted) {
            OpenedProject project(back + "/old");
            ASSERT_TRUE(project.ok);
            CDefectList defects;
            ASSERT_TRUE(project.db.ReadAllDefectsIntoDefectList(&defects, &project.workflow));
            EXPECT_EQ(defects.GetCount(), 400);
            continue;
        }
        EXPECT_NE(run.output.find("Error: The conversion failed because the disk is full."), std::string::npos)
            << run.output;
        EXPECT_NE(run.output.find("the database folder holds its old files as before."), std::string::npos)
            << run.output;
        if (run.output.find("table to the disk because the disk is full") != std::string::npos) ++failedWritingTables;
        if (run.output.find("/temp/") != std::string::npos &&
            run.output.find("Unable to create the ") != std::string::npos)
            ++failedCreatingTables;
        EXPECT_EQ(SnapshotDifference(before, FolderContents(back + "/old")), "");
    }
    EXPECT_GT(failedWritingTables, 0) << "no run found the disk full only when its tables were written";
    EXPECT_GT(failedCreatingTables, 0) << "no run found the disk full while its new tables were created";
    EXPECT_TRUE(converted) << "the run with room for everything converts";
}

// The converting process killed right after the in-place switch, once the
// journal is gone: the directory users the run added are on the disk, no
// temporary folder stays, the project opens with its new tables, and the
// merged users' notes name the project's folder, where they came from.
TEST_F(ConverterTest, AKillRightAfterTheInPlaceSwitchLosesNoDirectoryUserAndLeavesNoTemporaryFolder) {
    const std::string project = temp.PathOf("project");
    OldProjectBuilder builder(project, 5);
    const RichOldProject rich = FillRichOldProject(builder);
    std::string why;
    ASSERT_TRUE(builder.Write(&why)) << why;
    const std::string directory = temp.PathOf("directory");
    const char stopped = RunKilledWhereStopped([&](const std::function<void(char)>& stop) {
        RecordingConversionHost child;
        bool switching = false;
        child.onProgress = [&](const std::string& text) {
            if (text.rfind("Moving old database files", 0) == 0) switching = true;
        };
        child.onPendingEvents = [&] {
            if (switching && !fs::exists(project + "/" + kConversionJournalName)) stop('k');
        };
        CProDbConverter converter;
        CAXString backup;
        CAXString directoryFolder(directory.c_str());
        converter.PerformConversion(project.c_str(), "", true, backup, directoryFolder, &child);
    });
    ASSERT_EQ(stopped, 'k') << "the run ended before the switch was done";
    EXPECT_FALSE(fs::exists(project + "/temp"));

    // The directory as its server opens it.
    CDirectoryServerDB directoryDb;
    ASSERT_TRUE(directoryDb.Initialize(directory.c_str(), false, true));
    CNVUserList users;
    ASSERT_TRUE(directoryDb.ReadAllUsersIntoUserList(users));
    for (const std::string& login : {rich.aliceLogin, rich.bobLogin}) {
        SCOPED_TRACE(login);
        const CNVUser* user = users.FindByLoginName(CAXString(login.c_str()));
        ASSERT_NE(user, nullptr);
        const std::string notes = user->Notes.GetCString();
        EXPECT_NE(notes.find("between directory server and database " + project + "/\r\n"), std::string::npos)
            << notes;
        EXPECT_EQ(notes.find("/temp"), std::string::npos) << notes;
    }
    directoryDb.Close();

    OpenedProject opened(project);
    ASSERT_TRUE(opened.ok);
    CDefectList defects;
    ASSERT_TRUE(opened.db.ReadAllDefectsIntoDefectList(&defects, &opened.workflow));
    EXPECT_EQ(defects.GetCount(), static_cast<int32_t>(rich.defectIds.size()));
}

// A run killed at chosen points, in place and into a new folder: the
// directory database holds the users it held before, with no table left for
// the repair, once the in-place run is rolled back; a run killed before its
// last step wrote nothing there at all. The next run converts.
TEST_F(ConverterTest, AKilledRunLeavesTheDirectoryAsItWasOnceRolledBack) {
    const std::string directory = temp.PathOf("directory");
    {
        CDirectoryServerDB directoryDb;
        ASSERT_TRUE(directoryDb.Initialize(directory.c_str(), false, true));
        CNVUser carol;
        carol.LoginName = "carol";
        carol.FirstName = "Carol";
        carol.LastName = "Known";
        ASSERT_NE(directoryDb.SaveUserRecord(carol), -1);
        ASSERT_TRUE(directoryDb.Close());
    }
    const auto logins = [&] {
        CDirectoryServerDB directoryDb;
        std::set<std::string> names;
        CNVUserList users;
        if (directoryDb.Initialize(directory.c_str(), false, true) && directoryDb.ReadAllUsersIntoUserList(users))
            for (int32_t i = 1; i <= users.GetCount(); ++i) names.insert(users.GetUser(i)->LoginName.GetCString());
        directoryDb.Close();
        return names;
    };
    const std::set<std::string> before = logins();
    ASSERT_EQ(before, (std::set<std::string>{"Administrator", "carol"}));
    const struct {
        bool inPlace;
        const char* point;
    } kills[] = {
        {false, "Converting defect 1 of"},
        {true, "Converting user 1 of"},
        {true, "Converting directory server user 2 of"},
    };
    int trial = 0;
    for (const auto& kill : kills) {
        SCOPED_TRACE(kill.point);
        const std::string old = temp.PathOf("old " + std::to_string(++trial));
        OldProjectBuilder builder(old, 4);
        FillMinimalOldProject(builder);
        AddOldProjectUser(builder, 2, "Olga", "Other", "olga", "olga-pw", "olga@example.org");
        AddOldDefects(builder, 1, 1);
        std::string why;
        ASSERT_TRUE(builder.Write(&why)) << why;
        const char stopped = RunKilledWhereStopped([&](const std::function<void(char)>& stop) {
            RecordingConversionHost child;
            child.onProgress = [&](const std::string& text) {
                if (text.rfind(kill.point, 0) == 0) stop('k');
            };
            CProDbConverter converter;
            CAXString backup;
            CAXString directoryFolder(directory.c_str());
            const std::string out = kill.inPlace ? "" : temp.PathOf("new " + std::to_string(trial));
            converter.PerformConversion(old.c_str(), out.c_str(), kill.inPlace, backup, directoryFolder, &child);
        });
        ASSERT_EQ(stopped, 'k') << "the run ended before the kill point";
        if (kill.inPlace) {
            RecordingConversionHost recovery;
            EXPECT_TRUE(CProDbConverter::RecoverInterruptedConversion(old.c_str(), &recovery)) << recovery.AllLines();
        }
        EXPECT_EQ(MarkedTablesIn(directory), "");
        EXPECT_EQ(logins(), before);
    }
    CProDbConverter converter;
    CAXString backup;
    CAXString directoryFolder(directory.c_str());
    ASSERT_TRUE(converter.PerformConversion(temp.PathOf("old 1").c_str(), temp.PathOf("converted").c_str(), false,
                                            backup, directoryFolder, &host))
        << host.AllLines();
    EXPECT_EQ(logins(), (std::set<std::string>{"Administrator", "carol", "mina", "olga"}));
    EXPECT_EQ(MarkedTablesIn(directory), "");
}

// A run into a folder that was there already: on failure it takes away what
// it wrote and leaves what was there.
TEST_F(ConverterTest, AFailedRunIntoAFolderThatWasThereRemovesOnlyWhatItWrote) {
    const std::string old = temp.PathOf("old");
    OldProjectBuilder builder(old, 4);
    FillRichOldProject(builder);
    std::string why;
    ASSERT_TRUE(builder.Write(&why)) << why;
    const std::string out = temp.PathOf("out folder; $x");
    fs::create_directories(out + "/Attach");
    std::ofstream(out + "/readme.txt") << "the administrator's own notes";
    std::ofstream(out + "/Attach/kept.dat") << "kept";
    const auto before = FolderContents(out);
    std::optional<FileSizeLimit> limit;
    host.onProgress = [&](const std::string& text) {
        if (!limit && text.rfind("Converting defect file attachments", 0) == 0) limit.emplace(1);
    };
    CProDbConverter converter;
    CAXString backup;
    CAXString directory(temp.PathOf("directory").c_str());
    EXPECT_FALSE(converter.PerformConversion(old.c_str(), out.c_str(), false, backup, directory, &host));
    limit.reset();
    EXPECT_TRUE(host.Logged("the partly converted database was removed from the output folder")) << host.AllLines();
    EXPECT_EQ(SnapshotDifference(before, FolderContents(out)), "");
}

// A run into a new folder killed at chosen points: what it left is marked
// unfinished, and nothing takes it for a database. The server's project
// database refuses to open it, saying why; a conversion neither writes into
// it nor converts it. A run that finishes leaves no mark.
TEST_F(ConverterTest, AKilledRunIntoANewFolderLeavesItMarkedUnfinishedAndNothingOpensIt) {
    const std::string old = temp.PathOf("old");
    OldProjectBuilder builder(old, 4);
    FillRichOldProject(builder);
    std::string why;
    ASSERT_TRUE(builder.Write(&why)) << why;
    const char* const points[] = {"Converting defect 1 of", "Converting defect file attachments 1 of",
                                  "Writing the new Ambrix Pro database"};
    int trial = 0;
    for (const char* point : points) {
        SCOPED_TRACE(point);
        const std::string out = temp.PathOf("killed " + std::to_string(++trial));
        const std::string directory = temp.PathOf("directory " + std::to_string(trial));
        const char stopped = RunKilledWhereStopped([&](const std::function<void(char)>& stop) {
            RecordingConversionHost child;
            child.onProgress = [&](const std::string& text) {
                if (text.rfind(point, 0) == 0) stop('k');
            };
            CProDbConverter converter;
            CAXString backup;
            CAXString directoryFolder(directory.c_str());
            converter.PerformConversion(old.c_str(), out.c_str(), false, backup, directoryFolder, &child);
        });
        ASSERT_EQ(stopped, 'k') << "the run ended before the kill point";
        const std::string mark = out + "/" + kConversionUnfinishedName;
        ASSERT_TRUE(fs::exists(mark));
        const auto killed = FolderContents(out);

        RecordingConversionHost opener;
        {
            CRunningConversion running(&opener);
            OpenedProject project(out);
            EXPECT_FALSE(project.ok);
        }
        EXPECT_EQ(opener.AllLines(), std::string("Error: Unable to open the database: ") + kUnfinishedConversionText +
                                         " (" + mark + ")\r\n");

        RecordingConversionHost into;
        CProDbConverter converter;
        CAXString backup;
        CAXString directoryFolder(directory.c_str());
        EXPECT_FALSE(converter.PerformConversion(old.c_str(), out.c_str(), false, backup, directoryFolder, &into));
        EXPECT_TRUE(into.Logged("Error: Conversion failed because the output directory holds a database whose "
                                "conversion did not finish; remove it or choose another directory:\r\n\t" +
                                mark + "\r\n"))
            << into.AllLines();
        RecordingConversionHost from;
        EXPECT_FALSE(converter.PerformConversion(out.c_str(), temp.PathOf("from killed").c_str(), false, backup,
                                                 directoryFolder, &from));
        EXPECT_TRUE(from.Logged(std::string("Error: The input database cannot be converted. ") +
                                kUnfinishedConversionText + "\r\n\t" + mark + "\r\n"))
            << from.AllLines();
        EXPECT_FALSE(fs::exists(temp.PathOf("from killed")));
        EXPECT_EQ(SnapshotDifference(killed, FolderContents(out)), "") << "a refused folder is left as it is";
    }
    const std::string out = temp.PathOf("finished");
    CProDbConverter converter;
    CAXString backup;
    CAXString directory(temp.PathOf("directory").c_str());
    ASSERT_TRUE(converter.PerformConversion(old.c_str(), out.c_str(), false, backup, directory, &host))
        << host.AllLines();
    EXPECT_FALSE(fs::exists(out + "/" + kConversionUnfinishedName));
    OpenedProject project(out);
    EXPECT_TRUE(project.ok);
}

// An old folder left by a system whose file names ignore letter case: its
// tables, the old-only ones among them, are found whatever their case, the
// backup keeps them under their own names, and the new database has only its
// own files.
TEST_F(ConverterTest, AFolderOfTableFilesNamedInAnyLetterCaseConvertsInPlaceAndIntoANewFolder) {
    const std::pair<const char*, const char*> names[] = {
        {"FILTER.FPT", "filter.fpt"},   {"FILTER.AXT", "filter.axt"},     {"FILTER.AXI", "Filter.axi"},
        {"DEFECTS.AXT", "Defects.axt"}, {"DEFECTS.FPT", "defects.fpt"},   {"DEFECTS.AXI", "defects.AXI"},
        {"OWNERLCK.AXT", "ownerlck.axt"}, {"OWNERLCK.AXI", "OwnerLck.axi"}, {"COMMENT.AXT", "comment.axt"},
        {"COMMENT.FPT", "Comment.FPT"}, {"USERS.AXT", "users.axt"},
    };
    RichOldProject rich;
    const auto writeMixed = [&](const std::string& folder) {
        OldProjectBuilder builder(folder, 2);
        rich = FillRichOldProject(builder);
        for (const auto& [name, asNamed] : names) builder.NameFile(name, asNamed);
        std::string why;
        ASSERT_TRUE(builder.Write(&why)) << why;
    };
    const auto expectConverted = [&](const std::string& folder) {
        for (const auto& [name, asNamed] : names) {
            EXPECT_FALSE(fs::exists(folder + "/" + asNamed)) << asNamed;
            if (std::string(name) != "COMMENT.AXT" && std::string(name) != "COMMENT.FPT" &&
                std::string(name) != "FILTER.FPT")
                EXPECT_TRUE(fs::exists(folder + "/" + name)) << name;
        }
        OpenedProject project(folder);
        ASSERT_TRUE(project.ok);
        CDefectList defects;
        ASSERT_TRUE(project.db.ReadAllDefectsIntoDefectList(&defects, &project.workflow));
        EXPECT_EQ(defects.GetCount(), static_cast<int32_t>(rich.defectIds.size()));
        CDefectFilterList filters;
        ASSERT_TRUE(project.db.ReadAllFiltersIntoFilterList(&filters));
        const auto* restricted = dynamic_cast<CFilter*>(filters.FindById(rich.restrictFilterId));
        ASSERT_NE(restricted, nullptr);
        EXPECT_EQ(restricted->GetRowCount(), 2) << "the \"Restrict By\" text of filter.fpt";
    };

    const std::string inPlace = temp.PathOf("inplace");
    writeMixed(inPlace);
    auto tableFiles = FolderContents(inPlace, false);
    std::erase_if(tableFiles, [](const auto& entry) { return entry.second == "<folder>"; });
    CAXString backup;
    ASSERT_TRUE(ConvertInPlace(inPlace, host, &backup)) << host.AllLines();
    EXPECT_EQ(SnapshotDifference(tableFiles, FolderContents(backup.GetCString())), "");
    expectConverted(inPlace);

    const std::string old = temp.PathOf("old");
    writeMixed(old);
    const auto before = FolderContents(old);
    CProDbConverter converter;
    CAXString noBackup;
    CAXString directory(temp.PathOf("directory").c_str());
    ASSERT_TRUE(converter.PerformConversion(old.c_str(), temp.PathOf("new").c_str(), false, noBackup, directory, &host))
        << host.AllLines();
    EXPECT_EQ(SnapshotDifference(before, FolderContents(old)), "");
    expectConverted(temp.PathOf("new"));
}

// A file of the new database gone while the files move: the move that
// needs it fails, is named, and every file moved before goes back.
TEST_F(ConverterTest, AFailedMoveHalfwayMovesEveryFileBack) {
    const std::string old = temp.PathOf("old");
    WriteOld(old, 2);
    const auto before = FolderContents(old);
    int calls = 0;
    host.onPendingEvents = [&] {
        // Well into the moves, the new USERS.AXT vanishes from the temporary folder.
        if (++calls == 60) fs::remove(old + "/temp/USERS.AXT");
    };
    EXPECT_FALSE(ConvertInPlace(old, host));
    EXPECT_GT(calls, 60);
    EXPECT_TRUE(host.Logged("Error: Unable to move database file:\r\n\t" + old + "/temp/USERS.AXT")) << host.AllLines();
    EXPECT_EQ(SnapshotDifference(before, FolderContents(old)), "");
}

// The converting process killed at chosen points: the next run (or the
// recovery alone) finds the journal and puts every file back.
TEST_F(ConverterTest, AnInPlaceRunKilledAtAnyPointIsRolledBackAfterwards) {
    const std::string old = temp.PathOf("old");
    WriteOld(old, 4);
    const auto before = FolderContents(old);
    struct KillPoint {
        const char* name;
        const char* progress;  // killed at this progress text, or
        int move;              // before this move (1 = the first, -1 = the last)
    };
    const KillPoint points[] = {
        {"new database half built", "Converting user", 0},
        {"before the first move", nullptr, 1},
        {"old files half moved", nullptr, 40},
        {"the last new file not yet in place", nullptr, -1},
    };
    for (const KillPoint& point : points) {
        SCOPED_TRACE(point.name);
        const char stopped = RunKilledWhereStopped([&](const std::function<void(char)>& stop) {
            RecordingConversionHost child;
            int moves = 0;
            child.onProgress = [&](const std::string& text) {
                if (point.progress != nullptr && text.rfind(point.progress, 0) == 0) stop('k');
            };
            int last = 0;
            child.onPendingEvents = [&] {
                if (last == 0) {
                    // The journal lists every move before the first.
                    std::ifstream journal(old + "/" + kConversionJournalName);
                    for (std::string line; std::getline(journal, line);)
                        if (line.rfind("move", 0) == 0) ++last;
                }
                if (++moves == (point.move == -1 ? last : point.move)) stop('k');
            };
            ConvertInPlace(old, child);
        });
        ASSERT_EQ(stopped, 'k') << "the run ended before the kill point";
        // Killed: the journal says what was under way.
        EXPECT_TRUE(fs::exists(old + "/" + kConversionJournalName));
        RecordingConversionHost recovery;
        EXPECT_TRUE(CProDbConverter::RecoverInterruptedConversion(old.c_str(), &recovery)) << recovery.AllLines();
        EXPECT_TRUE(recovery.Logged("A conversion of this database that did not finish was rolled back"));
        EXPECT_EQ(SnapshotDifference(before, FolderContents(old)), "");
    }
    // Killed once more, the next run rolls back by itself and converts.
    ASSERT_EQ(RunKilledWhereStopped([&](const std::function<void(char)>& stop) {
                  RecordingConversionHost child;
                  child.onPendingEvents = [&] { stop('k'); };
                  ConvertInPlace(old, child);
              }),
              'k');
    CAXString backup;
    ASSERT_TRUE(ConvertInPlace(old, host, &backup)) << host.AllLines();
    EXPECT_TRUE(host.Logged("Warning: A conversion of this database that did not finish was rolled back"));
    EXPECT_EQ(std::string(backup.GetCString()), old + "/old");
    // The backup holds the old table files as they were.
    auto tables = before;
    std::erase_if(tables, [](const auto& entry) {
        return entry.first.find('/') != std::string::npos || entry.second == "<folder>";
    });
    EXPECT_EQ(SnapshotDifference(tables, FolderContents(backup.GetCString())), "");
}

}  // namespace
}  // namespace ax::testing
