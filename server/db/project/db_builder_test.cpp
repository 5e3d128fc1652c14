/*
 * Builds real project folders under a temporary directory with CAXDbBuilder and checks what ends
 * up on disk. The tables are read back by running the separate axtdump program, so a check does
 * not rest on the builder's own reading code. Helpers turn the tool's text into single rows,
 * option values or a masked dump of a whole folder, and the tests compare those with literals, a
 * stored dump or another folder. Log lines reach a test in two steps: the capture records them,
 * and TakeLog must copy them into the fixture before Logged or LogText can find them.
 */
#include "server/db/project/db_builder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/values/ax_utils.h"
#include "model/task.h"
#include "server/db/db_fixture_test_helpers.h"
#include "testing/folder_snapshot.h"
#include "testing/run_program.h"

namespace fs = std::filesystem;
using ax::server::db::testing::LogCapture;

namespace {

// Splits a CSV line of the table tool (quotes only around cells that need them).
std::vector<std::string> SplitCsv(const std::string& line) {
    // Starting with one empty cell means that every comma only has to open the next one: "a,,b"
    // gives three cells, "a," gives two, and an empty line gives one empty cell.
    std::vector<std::string> cells(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char ch = line[i];
        if (quoted) {
            // Inside quotes a doubled quote stands for one quote character, so "x""y" in quotes
            // becomes x"y. The length is tested first so that a quote at the very end of the line
            // counts as the closing one.
            if (ch == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                cells.back() += '"';
                ++i;
            } else if (ch == '"') {
                quoted = false;
            } else {
                cells.back() += ch;
            }
        } else if (ch == '"') {
            quoted = true;
        } else if (ch == ',') {
            cells.emplace_back();
        } else {
            cells.back() += ch;
        }
    }
    return cells;
}

// A scrambled cell (its form differs on every write) shown as its text.
std::string Unscrambled(const std::string& line, size_t cell, int32_t key) {
    std::vector<std::string> cells = SplitCsv(line);
    // A line with too few cells, such as one that is not a full row, is passed through unchanged.
    if (cell >= cells.size()) return line;
    CAXString text;
    UnscrambleText(cells[cell].c_str(), text, key);
    text.Trim();
    std::string out;
    for (size_t i = 0; i < cells.size(); ++i) {
        if (i) out += ',';
        if (i == cell) {
            // The readable text goes in without CSV quoting, so the result is meant for comparing
            // and not for splitting again.
            out += std::string("<scrambled ") + text.GetCString() + ">";
        } else if (cells[i].find_first_of(",\"\r\n") != std::string::npos) {
            // SplitCsv took the quotes off, so cells that need them get them back with inner
            // quotes doubled. That keeps the other cells in the form the tool prints.
            out += '"';
            for (char ch : cells[i]) out += ch == '"' ? std::string("\"\"") : std::string(1, ch);
            out += '"';
        } else {
            out += cells[i];
        }
    }
    return out;
}

// The data rows of one table (CSV lines without the deletion mark column's header).
std::vector<std::string> DataRows(const std::string& folder, const std::string& table) {
    std::string out;
    const std::string tool = (fs::path(AX_BINARY_DIR) / "tools" / "axtdump").string();
    // EXPECT is used because ASSERT cannot leave a function that returns a value. When the tool
    // fails, the test is marked as failed and parsing goes on with whatever was printed.
    EXPECT_EQ(ax::testing::RunProgram({tool, folder + "/" + table + ".AXT"}, &out), 0) << table;
    std::vector<std::string> rows;
    std::istringstream lines(out);
    std::string line;
    bool data = false;
    bool header = false;
    bool quoteOpen = false;
    while (std::getline(lines, line)) {
        if (line == "Data:") {
            data = true;
            // The line after "Data:" holds column names, so it is dropped once by this flag and is
            // not counted as a row.
            header = true;
            continue;
        }
        if (!data) continue;
        if (header) {
            header = false;
            continue;
        }
        // A quoted cell may hold line ends: a row ends where its quotes balance.
        bool& open = quoteOpen;
        // A previous row always exists here, because the flag can only turn true after a row has
        // been pushed.
        if (open) {
            rows.back() += "\n" + line;
        } else {
            rows.push_back(line);
        }
        // Each quote flips the state. A doubled quote flips it twice and changes nothing, so only
        // a cell still open at the line end joins the next line to this row.
        for (char ch : line)
            if (ch == '"') open = !open;
    }
    return rows;
}

// The value of an option as the options table holds it.
std::string OptionValue(const std::string& folder, int32_t number) {
    for (const std::string& row : DataRows(folder, "AXDBOPTN")) {
        std::vector<std::string> cells = SplitCsv(row);
        // Cell 0 is the deletion mark, cell 1 the option number and cell 3 the value. The number
        // is compared as text, and the first matching row wins. "<missing>" keeps an absent option
        // apart from one with an empty value.
        if (cells.size() > 3 && cells[1] == std::to_string(number)) return cells[3];
    }
    return "<missing>";
}

// Every table of a folder as the table tool shows it, in name order. Things
// that differ from run to run (the folder, the creation date) are masked.
std::string DumpFolder(const std::string& folder) {
    std::vector<std::string> tables;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".AXT") tables.push_back(entry.path().string());
    // A directory iterator gives no fixed order, so the paths are sorted to make two dumps of
    // equal folders equal.
    std::sort(tables.begin(), tables.end());
    std::string all;
    const std::string tool = (fs::path(AX_BINARY_DIR) / "tools" / "axtdump").string();
    for (const std::string& table : tables) {
        std::string out;
        int status = ax::testing::RunProgram({tool, table}, &out);
        EXPECT_EQ(status, 0) << "axtdump " << table << " (is the tool built?)";
        std::istringstream lines(out);
        std::string line;
        const std::string name = fs::path(table).filename().string();
        while (std::getline(lines, line)) {
            // The full path would carry the temporary folder into the dump, so only the file name
            // is kept.
            if (line.rfind("Table: ", 0) == 0) line = "Table: " + name;
            // A data row starts with a comma when its first cell, the deletion mark, is empty.
            const bool row = line.rfind(",", 0) == 0;
            if (name == "AXDBOPTN.AXT" && line.rfind(",3,", 0) == 0) line = ",3,<creation date>";
            // Option 63, the login name and the user settings password are stored scrambled, so
            // they are decoded before the comparison. Otherwise two equal projects would give
            // different dumps.
            if (name == "AXDBOPTN.AXT" && line.rfind(",63,", 0) == 0)
                line = Unscrambled(line, 3, CCbDbTblAmbrixDbOptions::kBrennetPasswordKey);
            if (name == "USERS.AXT" && row) line = Unscrambled(line, 6, CCbDbTblUser::kLoginNameKey);
            if (name == "USERSET.AXT" && row)
                line = Unscrambled(line, 12, CCbDbTblUserSettings::kPasswordKey);
            all += line + "\n";
        }
    }
    return all;
}

// Fixture that keeps every project under the temporary folder and gathers the log lines of the
// builders a test runs.
class BuilderTest : public ax::testing::TempFolderTest {
protected:
    std::string Db(const std::string& name = "proj") { return dir_ + "/" + name; }
    uint8_t CreateWithDefaults(const std::string& folder, const char* login = "admin") {
        CAXDbBuilder builder;
        // The program folder lies inside the temporary one, so files of an installed program
        // cannot influence the result. Only the icon test puts anything there.
        builder.SetProgramFolder((dir_ + "/program/").c_str());
        uint8_t result = builder.CreateDatabaseWithDefaults(folder.c_str(), login);
        TakeLog();
        return result;
    }
    std::string LogText() const {
        std::string all;
        for (const std::string& line : lines_) all += line + "\n";
        return all;
    }
    // Compares whole lines, so an expected message must be complete, including the folder at its
    // end.
    bool Logged(const std::string& text) {
        for (const std::string& line : lines_)
            if (line == text) return true;
        return false;
    }
    // Appends to what was gathered before. Tests that use a CAXDbBuilder directly must call this
    // themselves before they look for a message, while CreateWithDefaults does it for them.
    void TakeLog() {
        for (auto& line : log_.Texts()) lines_.push_back(line);
    }

    LogCapture log_;
    std::vector<std::string> lines_;
};

TEST_F(BuilderTest, NewProjectMatchesGoldenDump) {
    ASSERT_EQ(CreateWithDefaults(Db()), kCreateOk) << LogText();
    const std::string dump = DumpFolder(Db());
    const std::string golden = std::string(AX_TESTDATA) + "/new_project.dump";
    if (std::getenv("AX_UPDATE_GOLDEN") != nullptr) {
        // Binary mode keeps the line ends exactly as dumped, and the temporary stream is closed at
        // the end of this statement.
        std::ofstream(golden, std::ios::binary) << dump;
        GTEST_SKIP() << "golden dump rewritten";
    }
    EXPECT_EQ(dump, Slurp(golden)) << "regenerate with AX_UPDATE_GOLDEN=1 after a deliberate change";
}

TEST_F(BuilderTest, MissingFolderArgumentsAreRefusedBeforeAnythingIsCreated) {
    {
        CAXDbBuilder builder;
        // A null and an empty target folder are both answered with kCreateBadFolder, whereas an
        // empty template folder below gives kCreateFailed.
        EXPECT_EQ(builder.CreateDatabaseWithDefaults(nullptr, "admin"), kCreateBadFolder);
        EXPECT_EQ(builder.CreateDatabaseWithDefaults("", "admin"), kCreateBadFolder);
    }
    TakeLog();
    EXPECT_TRUE(Logged("CreationInitialization: pszDbDirectory parameter is NULL"));
    {
        CAXDbBuilder builder;
        EXPECT_EQ(builder.CreateDatabaseFromTemplate("", Db().c_str()), kCreateFailed);
    }
    TakeLog();
    EXPECT_TRUE(Logged("CreateDatabaseFromTemplate: cszSrcDirectory parameter is empty"));
    EXPECT_FALSE(fs::exists(Db()));
}

TEST_F(BuilderTest, NewProjectGetsItsParentsSubFoldersAndClosedTables) {
    // Neither "a" nor "a/b" is made by the test, so success shows that missing parents are created
    // too.
    const std::string folder = dir_ + "/a/b/proj";
    CAXDbBuilder builder;
    builder.SetProgramFolder((dir_ + "/program/").c_str());
    ASSERT_EQ(builder.CreateDatabaseWithDefaults(folder.c_str(), "boss"), kCreateOk);
    for (const char* sub : {"Log", "Attach", "Fennick_In", "Fennick_Out", "StyleSheets", "StyleSheets/Detail",
                            "StyleSheets/Trend", "StyleSheets/Distribution", "StyleSheets/List"})
        EXPECT_TRUE(fs::is_directory(folder + "/" + sub)) << sub;
    EXPECT_EQ(builder.GetTableList().size(), 46u);
    EXPECT_EQ(builder.GetFreshList().size(), 9u);
    // The builder is still alive here, so the tables must have been closed by the creation call
    // itself and not by the destructor.
    for (CCbDbTblGeneric* table : builder.GetTableList())
        EXPECT_FALSE(table->IsOpen()) << table->GetTableName();
    EXPECT_EQ(std::string(builder.GetTableList().back()->GetTableName()), "CSTDEVTVAL");
}

TEST_F(BuilderTest, FolderThatIsAFileIsRefusedWithTheReason) {
    // An ordinary file now has the name of the wanted project folder, so no directory can be made
    // there.
    Put("proj", "not a folder");
    EXPECT_EQ(CreateWithDefaults(Db()), kCreateBadFolder);
    EXPECT_TRUE(
        Logged("Unable to create directory for the new database because the name matched an existing file "
               "or device.  Directory name is " +
               Db() + "/"))
        << LogText();
}

TEST_F(BuilderTest, TableFilesInTheWayRefuseTheFolder) {
    struct Case {
        const char* file;
        uint8_t result;
        const char* message;  // with the folder appended
    };
    // Either file of CSTDEVTVAL, or the OWNERLCK table, is enough to refuse a folder. The last
    // case shows that a table file of another name does not block creation.
    const Case cases[] = {
        {"CSTDEVTVAL.AXT", kCreateFolderInUse,
         "Creation of database CSTDEVTVAL failed because files already existed in the directory "},
        {"CSTDEVTVAL.AXI", kCreateFolderInUse,
         "Creation of database CSTDEVTVAL failed because files already existed in the directory "},
        {"OWNERLCK.AXT", kCreateFolderInUse,
         "Creation of OWNERLCK failed because files existed in the directory "},
        {"UNRELATED.AXT", kCreateOk, nullptr},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case has its own folder, so the project created by the last case cannot disturb the
        // others.
        const std::string folder = Db("case" + std::to_string(n++));
        fs::create_directories(folder);
        // One byte is enough, since the refusal depends on the file being there and not on it
        // being a valid table.
        std::ofstream(folder + "/" + c.file) << "x";
        const auto before = ax::testing::FolderContents(folder);
        lines_.clear();
        EXPECT_EQ(CreateWithDefaults(folder), c.result) << c.file;
        if (c.message) EXPECT_TRUE(Logged(c.message + folder)) << c.file << "\n" << LogText();
        // A refused folder is left exactly as it was: no folder, no log made.
        if (c.result != kCreateOk)
            EXPECT_EQ(ax::testing::SnapshotDifference(before, ax::testing::FolderContents(folder)), "") << c.file;
    }
    // A whole project: its transaction log keeps its bytes and its mode.
    ASSERT_EQ(CreateWithDefaults(Db("whole")), kCreateOk) << LogText();
    const std::string log = Db("whole") + "/Log/AXACTIVE.LOG";
    ASSERT_TRUE(fs::exists(log));
    // Setting the mode explicitly before the snapshot makes it a known value, so a log that was
    // recreated or had its mode changed would show up in the last check.
    fs::permissions(log, fs::perms::owner_read | fs::perms::owner_write);
    const auto before = ax::testing::FolderContents(Db("whole"));
    EXPECT_EQ(CreateWithDefaults(Db("whole")), kCreateFolderInUse);
    EXPECT_EQ(ax::testing::SnapshotDifference(before, ax::testing::FolderContents(Db("whole"))), "");
    EXPECT_EQ(fs::status(log).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(BuilderTest, FolderOfAnOpenProjectIsRefusedWithoutCreatingTables) {
    // Declared before the builder because the query holds a reference to it and so must not
    // outlive it.
    std::string asked;
    CAXDbBuilder builder;
    builder.SetInUseQuery([&](const char* path) {
        asked = path;
        return true;
    });
    EXPECT_EQ(builder.CreateDatabaseWithDefaults(Db().c_str(), "admin"), kCreateFolderInUse);
    // The folder was given without a final slash, yet the query receives it with one.
    EXPECT_EQ(asked, Db() + "/");
    EXPECT_FALSE(fs::exists(Db() + "/CSTDEVTVAL.AXT"));
}

TEST_F(BuilderTest, TemplateCopyKeepsRowsAndResetsTheProjectsOwnOptions) {
    ASSERT_EQ(CreateWithDefaults(Db("template")), kCreateOk);
    {
        // This block ends the life of the tables and then of their connection before the template
        // is copied.
        CCbDbConnection connection;
        ASSERT_TRUE(connection.Initialize((Db("template") + "/").c_str(), false));
        CCbDbTblAmbrixDbOptions options;
        CCbDbTblTask tasks;
        ASSERT_TRUE(options.InitTableDefinition(&connection) && options.OpenTable(kDbAccessKeep));
        options.SetImportMail(true);
        options.SetImportMailAccount("inbox");
        options.SetFennickInterval(30);
        options.SetNextDefectNumber(500);
        options.SetNextSequenceNumber(77);
        options.SetReturnEmailName("Kept Name");
        ASSERT_TRUE(tasks.InitTableDefinition(&connection) && tasks.OpenTable(kDbAccessKeep));
        CTask task;
        // Gives the template one task, so the empty TASK table expected in the copy proves that
        // rows were left out and not that there were none.
        ASSERT_TRUE(tasks.WriteRecordToDatabase(&task, nullptr, 0));
    }
    CAXDbBuilder builder;
    ASSERT_EQ(builder.CreateDatabaseFromTemplate(Db("template").c_str(), Db().c_str()), kCreateOk);
    const std::string copy = Db();
    // Values set in the template above, such as the counters 500 and 77, must not carry over. The
    // return name further down is the one setting expected to survive.
    EXPECT_EQ(OptionValue(copy, 11), "N");
    EXPECT_EQ(OptionValue(copy, 13), "");
    EXPECT_EQ(OptionValue(copy, 18), "9");
    EXPECT_EQ(OptionValue(copy, 19), "");
    EXPECT_EQ(OptionValue(copy, 21), "");
    EXPECT_EQ(OptionValue(copy, 32), "1");
    EXPECT_EQ(OptionValue(copy, 34), "1");
    EXPECT_EQ(OptionValue(copy, 66), "Kept Name");
    // 194 is the 13 generic plus the 181 project display names of the default contents, so a name
    // added there changes this number here and in the conversion test.
    EXPECT_EQ(DataRows(copy, "DISPNAME").size(), 194u);
    EXPECT_EQ(DataRows(copy, "USERS"), DataRows(Db("template"), "USERS"));
    EXPECT_EQ(DataRows(copy, "OWNERLCK"), DataRows(Db("template"), "OWNERLCK"));
    EXPECT_EQ(DataRows(Db("template"), "TASK").size(), 1u);
    EXPECT_TRUE(DataRows(copy, "TASK").empty());
}

TEST_F(BuilderTest, TemplateWithoutAMemoFileFailsNamingTheTable) {
    ASSERT_EQ(CreateWithDefaults(Db("template")), kCreateOk);
    // The table file stays and only its memo file goes, so the copy has to notice the missing
    // companion file.
    fs::remove(Db("template") + "/EVENTS.FPT");
    CAXDbBuilder builder;
    EXPECT_EQ(builder.CreateDatabaseFromTemplate(Db("template").c_str(), Db().c_str()), kCreateFailed);
    TakeLog();
    EXPECT_TRUE(Logged("Creation of database failed while copying EVENTS to the new directory")) << LogText();
}

TEST_F(BuilderTest, ConversionModeWritesOnlyDisplayNamesAndTemplates) {
    {
        CAXDbBuilder builder;
        ASSERT_EQ(builder.CreateDatabaseForConversion(Db().c_str()), kCreateOk);
    }
    EXPECT_EQ(DataRows(Db(), "DISPNAME").size(), 194u);
    EXPECT_EQ(DataRows(Db(), "EMAILTMP").size(), 7u);
    for (const char* table : {"USERS", "FLDTYPE", "FLDDFNTN", "STATES", "AXDBOPTN"})
        EXPECT_TRUE(DataRows(Db(), table).empty()) << table;
    // The owner lock table still gets its single row in conversion mode.
    EXPECT_EQ(DataRows(Db(), "OWNERLCK").size(), 1u);
}

// The workflow tables of a folder written with the given stage flags.
std::string WorkflowWith(BuilderTest* test, const std::string& folder, bool r, bool c, bool v) {
    // Conversion mode is used because it leaves STATES and FLDDFNTN empty, so their rows read
    // below come from the workflow call alone.
    CAXDbBuilder builder;
    EXPECT_EQ(builder.CreateDatabaseForConversion(folder.c_str()), kCreateOk);
    EXPECT_EQ(builder.InsertDefaultWorkflow(r, c, v), kCreateOk);
    // The builder is still in scope, so its tables are closed by hand before the tool opens the
    // files.
    builder.CloseAllTables();
    std::string all;
    for (const char* table : {"STATES", "EVENTS", "TRANSITION", "FLDDFNTN", "FLDCUSTM"})
        for (const std::string& row : DataRows(folder, table)) all += std::string(table) + row + "\n";
    return all;
}

TEST_F(BuilderTest, WorkflowStagesFollowTheirFlags) {
    const std::string plain = WorkflowWith(this, Db("plain"), false, false, false);
    // The second flag has no effect on its own: all five workflow tables must match those written
    // with every flag off.
    EXPECT_EQ(WorkflowWith(this, Db("c"), false, true, false), plain);

    WorkflowWith(this, Db("v"), false, false, true);
    std::vector<std::string> transitions = DataRows(Db("v"), "TRANSITION");
    ASSERT_EQ(transitions.size(), 11u);
    // Row indexes start at 0 while the record number in the second cell starts at 1, so
    // transitions[3] is record 4.
    EXPECT_EQ(transitions[0], ",1,1684431732,1,Y,1 2 3 8,4 5 9 8 1");
    EXPECT_EQ(transitions[3], ",4,1684431732,4,N,1 5 8,2 5 10 8 4");
    EXPECT_EQ(transitions[4], ",5,1684431732,5,N,1 7 8,7 8");
    EXPECT_EQ(transitions[6], ",7,1684431732,7,N,1 7,8 2 10 8");

    WorkflowWith(this, Db("rcv"), true, true, true);
    transitions = DataRows(Db("rcv"), "TRANSITION");
    ASSERT_EQ(transitions.size(), 11u);
    // With all three flags the row count stays at 11 but the lists change: record 4 goes from "1 5
    // 8" and "2 5 10 8 4" to "1 4 8" and "6 8 4".
    EXPECT_EQ(transitions[3], ",4,1684431732,4,N,1 4 8,6 8 4");
    EXPECT_EQ(transitions[4], ",5,1684431732,5,N,1 6 8,7 8");
    std::vector<std::string> states = DataRows(Db("rcv"), "STATES");
    for (const std::string& state : states) EXPECT_NE(SplitCsv(state)[5], "N") << state;
}

TEST_F(BuilderTest, WorkflowIconsAreReadBesideTheProgramWhenPresent) {
    fs::create_directories(dir_ + "/program/workflowicons");
    // The smallest bitmap file header that names itself a bitmap.
    Put("program/workflowicons/FixIcon.bmp", std::string("BM") + std::string(60, '\1'));
    ASSERT_EQ(CreateWithDefaults(Db()), kCreateOk);
    std::vector<std::string> events = DataRows(Db(), "EVENTS");
    ASSERT_EQ(events.size(), 11u);
    // One icon file is present, so only the third event may name it. The rest must have an empty
    // cell 16 although the icon folder exists.
    for (size_t i = 0; i < events.size(); ++i)
        EXPECT_EQ(SplitCsv(events[i])[16], i == 2 ? "FixIcon.bmp" : "") << events[i];
}

}  // namespace
