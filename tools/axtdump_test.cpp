// Runs the axtdump binary on tables made by the engine.
#include "platform/xbase/xbase.h"
#include "testing/dbf_bytes.h"
#include "testing/run_program.h"
#include "testing/temp_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
namespace xb = ax::platform::xbase;

namespace {

// Runs the tool without a shell; returns its exit status and its standard output.
int runTool(const std::vector<std::string>& args, std::string* out) {
    std::vector<std::string> argv = {(fs::path(AX_BINARY_DIR) / "tools" / "axtdump").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    return ax::testing::RunProgram(argv, out);
}

class Axtdump : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(folder_.empty()); }

    // A table with a unique tag on NO, a deleted row and texts that need CSV quoting.
    void makeTable(const std::string& name) {
        fs::create_directories((folder_ / name).parent_path());
        CODE4 c;
        ASSERT_EQ(code4initLow(&c, nullptr, xb::kInterfaceVersion, 0, 0), 0);
        static const FIELD4INFO fields[] = {
            {"NO", 'N', 5, 0, 0},   {"NAME", 'C', 8, 0, 0},  {"PRICE", 'N', 8, 2, 0}, {"OK", 'L', 1, 0, 0},
            {"WHEN", 'T', 8, 0, 0}, {"NOTE", 'M', 10, 0, 0}, {nullptr, 0, 0, 0, 0}};
        static const TAG4INFO tags[] = {{"NO", "NO", nullptr, xb::kErrUnique, 0},
                                        {nullptr, nullptr, nullptr, 0, 0}};
        DATA4* d = d4create(&c, (folder_ / name).c_str(), fields, tags);
        ASSERT_NE(d, nullptr) << error4text(&c);
        struct Row {
            long no;
            const char* name;
            double price;
            char ok;
            const char* when;
            const char* note;
            bool deleted;
        } rows[] = {{1, "bolt", 0.5, 'T', "2024010212:30:00", "plain", false},
                    {2, "nut, M6", 12.25, 'F', "", "say \"hi\"\nagain", true},
                    {3, "caf\xe9 \x80", 100, '?', "1999123123:59:59", "\x93quoted\x94", false}};
        for (const Row& r : rows) {
            ASSERT_EQ(d4appendStart(d, 0), 0);
            ASSERT_EQ(d4blank(d), 0);
            f4assignLong(d4field(d, "NO"), r.no);
            f4assign(d4field(d, "NAME"), r.name);
            f4assignDouble(d4field(d, "PRICE"), r.price);
            f4assignChar(d4field(d, "OK"), r.ok);
            f4assignDateTime(d4field(d, "WHEN"), r.when);
            f4memoAssign(d4field(d, "NOTE"), r.note);
            ASSERT_EQ(d4append(d), 0) << error4text(&c);
            if (r.deleted) {
                ASSERT_EQ(d4delete(d), 0);
            }
        }
        ASSERT_EQ(code4initUndo(&c), 0);
    }

    ax::testing::TempFolder temp_{"ax_axtdump"};
    fs::path folder_{temp_.Path()};
};

TEST_F(Axtdump, PrintsStructureTagsAndRowsWithDeletedMarks) {
    makeTable("PARTS.AXT");
    std::string out;
    std::string path = (folder_ / "PARTS.AXT").string();
    ASSERT_EQ(runTool({path}, &out), 0) << out;
    EXPECT_EQ(out, "Table: " + path +
                       "\n"
                       "Rows: 3\n"
                       "Fields:\n"
                       "  NO         N    5  0\n"
                       "  NAME       C    8  0\n"
                       "  PRICE      N    8  2\n"
                       "  OK         L    1  0\n"
                       "  WHEN       T    8  0\n"
                       "  NOTE       M   10  0\n"
                       "Tags:\n"
                       "  NO         key NO unique\n"
                       "Data:\n"
                       "DEL,NO,NAME,PRICE,OK,WHEN,NOTE\n"
                       ",1,bolt,0.50,T,2024-01-02 12:30:00,plain\n"
                       "*,2,\"nut, M6\",12.25,F,,\"say \"\"hi\"\"\nagain\"\n"
                       ",3,caf\u00e9 \u20ac,100.00,?,1999-12-31 23:59:59,\u201cquoted\u201d\n");
}

TEST_F(Axtdump, CheckReportsDamagedTablesWithItsExitStatus) {
    makeTable("GOOD.AXT");
    makeTable("BAD.AXT");
    std::string out;
    ASSERT_EQ(runTool({"--check", folder_.string()}, &out), 0) << out;
    EXPECT_NE(out.find("2 table(s) checked, 0 damaged"), std::string::npos) << out;

    // A data file cut short of its row count.
    fs::resize_file(folder_ / "BAD.AXT", fs::file_size(folder_ / "BAD.AXT") - 20);
    out.clear();
    EXPECT_EQ(runTool({"--check", folder_.string()}, &out), 1) << out;
    EXPECT_NE(out.find("DAMAGED  BAD.AXT"), std::string::npos) << out;
    EXPECT_NE(out.find("ok       GOOD.AXT"), std::string::npos) << out;
    EXPECT_NE(out.find("2 table(s) checked, 1 damaged"), std::string::npos) << out;

    // A table that a server holds exclusively is in use, not damaged.
    fs::remove(folder_ / "BAD.AXT");
    CODE4 c;
    ASSERT_EQ(code4initLow(&c, nullptr, xb::kInterfaceVersion, 0, 0), 0);
    c.accessMode = xb::kAccessDenyAll;
    ASSERT_NE(d4open(&c, (folder_ / "GOOD.AXT").c_str()), nullptr) << error4text(&c);
    out.clear();
    // Nothing it holds is checked: no pass.
    EXPECT_EQ(runTool({"--check", folder_.string()}, &out), 1) << out;
    EXPECT_NE(out.find("in use   GOOD.AXT"), std::string::npos) << out;
    EXPECT_NE(out.find("0 table(s) checked, 0 damaged, 1 in use"), std::string::npos) << out;
    // Dumped all the same, from a copy, without disturbing the holder.
    out.clear();
    EXPECT_EQ(runTool({(folder_ / "GOOD.AXT").string()}, &out), 0) << out;
    EXPECT_NE(out.find("Table: " + (folder_ / "GOOD.AXT").string() + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find(",1,bolt,"), std::string::npos) << out;
    code4initUndo(&c);
}

TEST_F(Axtdump, CheckWalksEveryFolderBelowAndNamesTheDamagedTableByItsPath) {
    // Tables copied as an administrator copies a folder: folders of tables
    // (no database: each table is checked alone), and folders that hold no
    // table. The databases of a backup: tools/run_servers_test.cpp.
    for (const char* table : {"data/Tables/AXDBS.AXT", "data/Tables/Kept/Sample Project/ISSUES.AXT",
                              "data/Tables/Kept/Sample Project/USERS.AXT", "directory/Copies/USERS.AXT"})
        makeTable(table);
    fs::create_directories(folder_ / "data/Received");
    std::ofstream(folder_ / "data/Startup.log") << "log\n";
    // A link back up the tree is not followed.
    fs::create_directory_symlink(folder_, folder_ / "data/loop");
    std::string out;
    ASSERT_EQ(runTool({"--check", folder_.string()}, &out), 0) << out;
    EXPECT_NE(out.find("ok       data/Tables/Kept/Sample Project/USERS.AXT\n"), std::string::npos) << out;
    EXPECT_NE(out.find("ok       directory/Copies/USERS.AXT\n"), std::string::npos) << out;
    EXPECT_NE(out.find("4 table(s) checked, 0 damaged"), std::string::npos) << out;

    const fs::path bad = folder_ / "data/Tables/Kept/Sample Project/ISSUES.AXT";
    fs::resize_file(bad, fs::file_size(bad) - 20);
    out.clear();
    EXPECT_EQ(runTool({"--check", folder_.string()}, &out), 1) << out;
    EXPECT_NE(out.find("DAMAGED  data/Tables/Kept/Sample Project/ISSUES.AXT: "), std::string::npos) << out;
    EXPECT_NE(out.find("4 table(s) checked, 1 damaged"), std::string::npos) << out;
    // A folder below checks only what lies there.
    out.clear();
    EXPECT_EQ(runTool({"--check", (folder_ / "directory").string()}, &out), 0) << out;
    EXPECT_NE(out.find("1 table(s) checked, 0 damaged"), std::string::npos) << out;
}

TEST_F(Axtdump, CheckRefusesAFolderWithoutAnyTable) {
    // A copy that missed the tables must not pass as sound.
    fs::create_directories(folder_ / "data/Received");
    std::ofstream(folder_ / "data/Startup.log") << "log\n";
    std::string out, err;
    EXPECT_EQ(ax::testing::RunProgram(
                  {(fs::path(AX_BINARY_DIR) / "tools" / "axtdump").string(), "--check", folder_.string()},
                  &out, &err),
              1);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "axtdump: " + folder_.string() + ": no table (*.AXT) in this folder or below it\n");
}

// A row's key changed behind its index, as another program or a user with a
// hex editor would change it (python3 writes the bytes, finding the column
// through the header's field descriptors): each way the server would misread
// the table fails the check, naming the table, the tag and the row. Deleted
// rows keep their entries until a pack, so theirs are compared too.
TEST_F(Axtdump, CheckComparesTheIndexFilesKeysWithTheRows) {
    const fs::path folder = folder_ / "-copy 'of' $x; y";
    struct Case {
        long row;
        const char* column;
        const char* value;
        std::string said;
    };
    const std::string table = "DAMAGED  -copy 'of' $x; y/T.AXT: ";
    const Case cases[] = {
        {2, "ID", "",
         table +
             "row 2, column ID, tag tId: blank, where each row has a key of its own (the server reads 0)"},
        {2, "ID", "1",
         table + "rows 1 and 2 both hold \"1\" in column ID, tag tId, which keeps each key once"},
        {2, "ID", "77",
         table +
             "row 2, column ID, tag tId: the index holds no key \"77\" for this row (the index and the row "
             "disagree)"},
        {3, "NAME", "bad",
         table +
             "row 3, column NAME, tag tName: the index file holds the key \"odd\" for this row, whose value "
             "is \"bad\" (the index and the row disagree)"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.said);
        fs::remove_all(folder);
        fs::create_directories(folder);
        {
            CODE4 c;
            ASSERT_EQ(code4initLow(&c, nullptr, xb::kInterfaceVersion, 0, 0), 0);
            c.accessMode = xb::kAccessDenyAll;
            static const FIELD4INFO fields[] = {
                {"ID", 'N', 5, 0, 0}, {"NAME", 'C', 6, 0, 0}, {nullptr, 0, 0, 0, 0}};
            static const TAG4INFO tags[] = {{"tId", "ID", nullptr, xb::kErrUnique, 0},
                                            {"tName", "NAME", nullptr, 0, 0},
                                            {nullptr, nullptr, nullptr, 0, 0}};
            DATA4* d = d4create(&c, (folder / "T.AXT").c_str(), fields, tags);
            ASSERT_NE(d, nullptr) << error4text(&c);
            for (long n = 1; n <= 3; ++n) {
                ASSERT_EQ(d4appendStart(d, 0), 0);
                ASSERT_EQ(d4blank(d), 0);
                f4assignLong(d4field(d, "ID"), n);
                f4assign(d4field(d, "NAME"), n % 2 ? "odd" : "even");
                ASSERT_EQ(d4append(d), 0) << error4text(&c);
            }
            ASSERT_EQ(d4delete(d), 0);  // row 3
            ASSERT_EQ(code4initUndo(&c), 0);
        }
        std::string out;
        if (&k == &cases[0]) ASSERT_EQ(runTool({"--check", folder.string()}, &out), 0) << out;
        ASSERT_EQ(
            ax::testing::RunProgram({"/usr/bin/python3", "-c", ax::testing::kSetDbfColumnScript,
                                     (folder / "T.AXT").string(), std::to_string(k.row), k.column, k.value},
                                    &out),
            0)
            << out;
        out.clear();
        EXPECT_EQ(runTool({"--check", folder_.string()}, &out), 1) << out;
        EXPECT_NE(out.find(k.said + "\n"), std::string::npos) << out;
    }
}

TEST_F(Axtdump, RefusesBadArgumentsAndFailsOnWhatItCannotRead) {
    std::string out;
    EXPECT_EQ(runTool({}, &out), 2);
    EXPECT_EQ(runTool({"--check", (folder_ / "missing").string()}, &out), 1);
    EXPECT_EQ(runTool({(folder_ / "MISSING.AXT").string()}, &out), 1);
}

}  // namespace
