// Engine behaviour on real files in a temporary folder.
#include "platform/xbase/xbase.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testing/file_size_limit.h"
#include "testing/run_program.h"
#include "testing/temp_folder.h"

namespace xb = ax::platform::xbase;
namespace fs = std::filesystem;

namespace {

const FIELD4INFO kFields[] = {
    {"idRecord", 'N', 10, 0, 0}, {"Name", 'C', 20, 0, 0},  {"Hours", 'F', 10, 2, 0}, {"Active", 'L', 1, 0, 0},
    {"dateMod", 'T', 8, 0, 0},   {"Notes", 'M', 10, 0, 0}, {"Owner", 'N', 10, 0, 0}, {nullptr, 0, 0, 0, 0},
};
const TAG4INFO kTags[] = {
    {"tRecordId", "idRecord", nullptr, xb::kErrUnique, 0},
    {"tOwner", "Owner", nullptr, 0, 0},
    {nullptr, nullptr, nullptr, 0, 0},
};

using ax::testing::FileSizeLimit;

class XbaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.empty());
        fs::create_directory(dir_ + "/Log");
    }

    std::string path(const char* name) const { return dir_ + "/" + name; }

    // A context as the server uses it: exclusive opens, a log, writable.
    void initLogged(CODE4* c, const char* logName = "AXACTIVE.LOG") {
        ASSERT_EQ(code4initLow(c, nullptr, xb::kInterfaceVersion, 1611, 0), 0);
        c->accessMode = xb::kAccessDenyAll;
        ASSERT_EQ(code4logCreate(c, path((std::string("Log/") + logName).c_str()).c_str(), nullptr), 0);
    }

    DATA4* create(CODE4* c, const char* name = "DEFECTS.AXT") {
        DATA4* d = d4create(c, path(name).c_str(), kFields, nullptr);
        EXPECT_NE(d, nullptr) << error4text(c);
        if (!d) return nullptr;
        EXPECT_NE(i4create(d, withAxi(name).c_str(), kTags), nullptr) << error4text(c);
        return d;
    }

    DATA4* open(CODE4* c, const char* name = "DEFECTS.AXT") {
        DATA4* d = d4open(c, path(name).c_str());
        if (!d) return nullptr;
        EXPECT_NE(i4open(d, withAxi(name).c_str()), nullptr) << error4text(c);
        return d;
    }

    std::string withAxi(const char* name) const {
        std::string p = path(name);
        return p.substr(0, p.size() - 4) + ".AXI";
    }

    static int append(DATA4* d, long id, const char* name, long owner, const std::string& memo = "") {
        EXPECT_EQ(d4appendStart(d, 0), 0);
        EXPECT_EQ(d4blank(d), 0);
        EXPECT_EQ(f4assignLong(d4field(d, "idRecord"), id), 0);
        EXPECT_EQ(f4assign(d4field(d, "Name"), name), 0);
        EXPECT_EQ(f4assignLong(d4field(d, "Owner"), owner), 0);
        if (!memo.empty()) {
            EXPECT_EQ(f4memoAssignN(d4field(d, "Notes"), memo.data(), unsigned(memo.size())), 0);
        }
        return d4append(d);
    }

    // Ids of the rows in the current order, deleted ones marked with a minus.
    static std::vector<long> walk(DATA4* d) {
        std::vector<long> ids;
        for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
            long id = f4long(d4field(d, "idRecord"));
            ids.push_back(d4deleted(d) ? -id : id);
        }
        return ids;
    }

    ax::testing::TempFolder temp_{"ax_xbase_test"};
    std::string dir_{temp_.Path()};
};

TEST_F(XbaseTest, ColumnsRoundTripThroughTheFiles) {
    std::string binary("a\0b\xff\r\n", 6);
    {
        CODE4 c;
        initLogged(&c);
        DATA4* d = create(&c);
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(d4appendStart(d, 0), 0);
        ASSERT_EQ(d4blank(d), 0);
        EXPECT_EQ(f4assignLong(d4field(d, "idRecord"), 42), 0);
        EXPECT_EQ(f4assign(d4field(d, "Name"), "a name that is longer than twenty"), 0);
        EXPECT_EQ(f4assignDouble(d4field(d, "Hours"), 12.345), 0);
        EXPECT_EQ(f4assignChar(d4field(d, "Active"), 'Y'), 0);
        EXPECT_EQ(f4assignDateTime(d4field(d, "dateMod"), "2024022913:45:07"), 0);
        EXPECT_EQ(f4memoAssignN(d4field(d, "Notes"), binary.data(), unsigned(binary.size())), 0);
        EXPECT_EQ(d4append(d), 0);
        // A second row with nothing set: null date-time and empty memo.
        ASSERT_EQ(d4appendStart(d, 0), 0);
        ASSERT_EQ(d4blank(d), 0);
        EXPECT_EQ(f4assignLong(d4field(d, "idRecord"), 43), 0);
        EXPECT_EQ(d4append(d), 0);
        // Values that do not fit are refused, not stored cut.
        EXPECT_EQ(f4assignLong(d4field(d, "idRecord"), 12345678901L), xb::kErrValue);
        EXPECT_EQ(f4assignDateTime(d4field(d, "dateMod"), "2023022913:45:07"), xb::kErrValue);
        EXPECT_EQ(code4initUndo(&c), 0);
    }
    CODE4 c;
    ASSERT_EQ(code4initLow(&c, nullptr, xb::kInterfaceVersion, 0, 0), 0);
    c.readOnly = 1;
    DATA4* d = open(&c);
    ASSERT_NE(d, nullptr) << error4text(&c);
    EXPECT_EQ(d4recCountDo2(d), 2);
    ASSERT_EQ(d4top(d), 0);
    EXPECT_EQ(f4long(d4field(d, "idRecord")), 42);
    EXPECT_EQ(std::string(f4str(d4field(d, "Name"))), "a name that is longe");
    EXPECT_DOUBLE_EQ(f4double(d4field(d, "Hours")), 12.35);
    EXPECT_EQ(f4decimals(d4field(d, "Hours")), 2);
    EXPECT_TRUE(f4true(d4field(d, "Active")));
    EXPECT_FALSE(f4null(d4field(d, "dateMod")));
    EXPECT_EQ(std::string(f4dateTime(d4field(d, "dateMod"))), "2024022913:45:07");
    EXPECT_EQ(std::string(f4str(d4field(d, "dateMod"))), "2024022913:45:07");
    int year = 0, month = 0, day = 0;
    long seconds = 0;
    ASSERT_EQ(f4dateTimeParts(d4field(d, "dateMod"), &year, &month, &day, &seconds), 1);
    EXPECT_EQ(std::vector<long>({year, month, day, seconds}), std::vector<long>({2024, 2, 29, 49507}));
    EXPECT_EQ(f4dateTimeParts(d4field(d, "Name"), &year, &month, &day, &seconds), 0);
    FIELD4* notes = d4field(d, "notes");
    ASSERT_EQ(f4memoLen(notes), binary.size());
    EXPECT_EQ(std::string(f4memoPtr(notes), f4memoLen(notes)), binary);
    ASSERT_EQ(d4skip(d, 1), 0);
    EXPECT_TRUE(f4null(d4field(d, "dateMod")));
    EXPECT_EQ(std::string(f4dateTime(d4field(d, "dateMod"))), std::string(16, ' '));
    EXPECT_EQ(std::string(f4str(d4field(d, "dateMod"))), std::string(16, ' '));
    EXPECT_EQ(f4dateTimeParts(d4field(d, "dateMod"), &year, &month, &day, &seconds), 0);
    EXPECT_EQ(f4memoLen(d4field(d, "Notes")), 0u);
    EXPECT_FALSE(f4true(d4field(d, "Active")));
    EXPECT_EQ(d4skip(d, 1), xb::kEof);
    EXPECT_TRUE(d4eof(d));
    // Writes through a read-only context are refused.
    ASSERT_EQ(d4top(d), 0);
    EXPECT_EQ(f4assignLong(d4field(d, "Owner"), 1), xb::kErrReadOnly);
    EXPECT_EQ(d4appendStart(d, 0), xb::kErrReadOnly);
}

TEST_F(XbaseTest, TagsOrderSeekAndFollowChangedKeys) {
    CODE4 c;
    initLogged(&c);
    DATA4* d = create(&c);
    ASSERT_NE(d, nullptr);
    // Owners 7, 3, 7, 5, 3 for ids 1..5.
    const long owners[] = {7, 3, 7, 5, 3};
    for (long id = 1; id <= 5; ++id) ASSERT_EQ(append(d, id, "x", owners[id - 1]), 0);
    TAG4* byOwner = d4tag(d, "TOWNER");
    ASSERT_NE(byOwner, nullptr);
    EXPECT_EQ(d4tag(d, "nothing"), nullptr);
    EXPECT_EQ(walk(d), (std::vector<long>{1, 2, 3, 4, 5}));  // record order
    ASSERT_EQ(d4tagSelect(d, byOwner), 0);
    EXPECT_EQ(walk(d), (std::vector<long>{2, 5, 4, 1, 3}));  // equal keys in record order

    struct Case {
        double key;
        int result;
        long id;
    } cases[] = {
        {5, xb::kFound, 4}, {3, xb::kFound, 2}, {4, xb::kAfter, 4}, {1, xb::kAfter, 2}, {8, xb::kEof, 0}};
    for (const auto& k : cases) {
        EXPECT_EQ(d4seekDouble(d, k.key), k.result) << k.key;
        if (k.result != xb::kEof) {
            EXPECT_EQ(f4long(d4field(d, "idRecord")), k.id) << k.key;
        }
    }
    ASSERT_EQ(d4seekDouble(d, 7), xb::kFound);
    EXPECT_EQ(f4long(d4field(d, "idRecord")), 1);
    EXPECT_EQ(d4seekNextDouble(d, 7), xb::kFound);
    EXPECT_EQ(f4long(d4field(d, "idRecord")), 3);
    EXPECT_EQ(d4seekNextDouble(d, 7), xb::kEof);

    // Walking backwards from the end, and past the beginning.
    ASSERT_EQ(d4bottom(d), 0);
    EXPECT_EQ(f4long(d4field(d, "idRecord")), 3);
    EXPECT_EQ(d4skip(d, -1), 0);
    EXPECT_EQ(f4long(d4field(d, "idRecord")), 1);
    ASSERT_EQ(d4top(d), 0);
    EXPECT_EQ(d4skip(d, -1), xb::kBof);
    EXPECT_TRUE(d4bof(d));

    // A changed key column moves the row in the tag once the cursor moves.
    ASSERT_EQ(d4seekDouble(d, 5), xb::kFound);
    ASSERT_EQ(f4assignLong(d4field(d, "Owner"), 9), 0);
    ASSERT_EQ(d4top(d), 0);
    EXPECT_EQ(walk(d), (std::vector<long>{2, 5, 1, 3, 4}));
    EXPECT_EQ(d4seekDouble(d, 5), xb::kAfter);
    EXPECT_EQ(d4seekDouble(d, 9), xb::kFound);

    // Seeks need a numeric tag.
    d4tagSelect(d, nullptr);
    EXPECT_EQ(d4seekDouble(d, 1), xb::kErrNoTag);
}

TEST_F(XbaseTest, UniqueTagRefusesDuplicatesOnAppendAndUpdate) {
    CODE4 c;
    initLogged(&c);
    DATA4* d = create(&c);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(append(d, 1, "one", 0), 0);
    ASSERT_EQ(append(d, 2, "two", 0), 0);
    EXPECT_EQ(append(d, 1, "again", 0), xb::kErrUnique);
    EXPECT_EQ(error4code(&c), xb::kErrUnique);
    EXPECT_EQ(d4recCountDo2(d), 2);
    // A deleted row keeps its key until the pack.
    ASSERT_EQ(d4go(d, 2), 0);
    ASSERT_EQ(d4delete(d), 0);
    EXPECT_EQ(append(d, 2, "two again", 0), xb::kErrUnique);
    // Update: the row keeps its old value.
    ASSERT_EQ(d4go(d, 1), 0);
    ASSERT_EQ(f4assignLong(d4field(d, "idRecord"), 2), 0);
    EXPECT_EQ(d4skip(d, 1), xb::kErrUnique);
    ASSERT_EQ(d4go(d, 1), 0);
    EXPECT_EQ(f4long(d4field(d, "idRecord")), 1);
    d4tagSelect(d, d4tag(d, "tRecordId"));
    EXPECT_EQ(d4seekDouble(d, 1), xb::kFound);
}

TEST_F(XbaseTest, DeletedRowsStayUntilPackAndMemoCompressDropsOldBlocks) {
    CODE4 c;
    initLogged(&c);
    DATA4* d = create(&c);
    ASSERT_NE(d, nullptr);
    for (long id = 1; id <= 6; ++id)
        ASSERT_EQ(append(d, id, "r", id % 2, std::string(300, char('a' + id))), 0);
    // Rewrite every memo once: the old blocks stay in the memo file.
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
        std::string v(200, char('A' + f4long(d4field(d, "idRecord"))));
        ASSERT_EQ(f4memoAssignN(d4field(d, "Notes"), v.data(), unsigned(v.size())), 0);
    }
    ASSERT_EQ(d4go(d, 2), 0);
    ASSERT_EQ(d4delete(d), 0);
    ASSERT_EQ(d4go(d, 5), 0);
    ASSERT_EQ(d4delete(d), 0);
    ASSERT_EQ(d4go(d, 4), 0);
    ASSERT_EQ(d4delete(d), 0);
    ASSERT_EQ(d4recall(d), 0);
    d4tagSelect(d, d4tag(d, "tRecordId"));
    EXPECT_EQ(walk(d), (std::vector<long>{1, -2, 3, 4, -5, 6}));
    EXPECT_EQ(d4seekDouble(d, 5), xb::kFound);
    EXPECT_TRUE(d4deleted(d));
    EXPECT_EQ(d4recCountDo2(d), 6);

    ASSERT_EQ(d4flush(d), 0);
    auto memoSize = [&] { return fs::file_size(path("DEFECTS.FPT")); };
    auto before = memoSize();
    ASSERT_EQ(d4pack(d), 0) << error4text(&c);
    EXPECT_EQ(d4recCountDo2(d), 4);
    d4tagSelect(d, d4tag(d, "tRecordId"));
    EXPECT_EQ(walk(d), (std::vector<long>{1, 3, 4, 6}));
    EXPECT_EQ(d4seekDouble(d, 5), xb::kAfter);
    d4tagSelect(d, d4tag(d, "tOwner"));
    EXPECT_EQ(walk(d), (std::vector<long>{4, 6, 1, 3}));
    ASSERT_EQ(d4memoCompress(d), 0) << error4text(&c);
    EXPECT_LT(memoSize(), before / 2);
    d4tagSelect(d, nullptr);
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
        std::string v(200, char('A' + f4long(d4field(d, "idRecord"))));
        FIELD4* notes = d4field(d, "Notes");
        EXPECT_EQ(std::string(f4memoPtr(notes), f4memoLen(notes)), v);
    }
    ASSERT_EQ(code4initUndo(&c), 0);

    CODE4 r;
    ASSERT_EQ(code4initLow(&r, nullptr, xb::kInterfaceVersion, 0, 0), 0);
    r.readOnly = 1;
    DATA4* again = open(&r);
    ASSERT_NE(again, nullptr) << error4text(&r);
    EXPECT_EQ(walk(again), (std::vector<long>{1, 3, 4, 6}));
}

TEST_F(XbaseTest, RollbackUndoesEveryKindOfChangeAcrossTables) {
    CODE4 c;
    initLogged(&c);
    DATA4* a = create(&c, "A.AXT");
    DATA4* b = create(&c, "B.AXT");
    ASSERT_TRUE(a && b);
    for (long id = 1; id <= 3; ++id) {
        ASSERT_EQ(append(a, id, "a", 1, "memo a"), 0);
        ASSERT_EQ(append(b, id, "b", 1), 0);
    }
    ASSERT_EQ(d4go(a, 3), 0);
    ASSERT_EQ(d4delete(a), 0);
    ASSERT_EQ(d4flush(a), 0);

    ASSERT_EQ(code4tranStart(&c), 0);
    EXPECT_EQ(code4tranStatus(&c), 1);
    EXPECT_EQ(code4tranStart(&c), xb::kErrTransaction);
    ASSERT_EQ(append(a, 4, "new", 2, "new memo"), 0);
    ASSERT_EQ(d4go(a, 1), 0);
    ASSERT_EQ(f4assignLong(d4field(a, "Owner"), 5), 0);
    ASSERT_EQ(f4memoAssign(d4field(a, "Notes"), "changed"), 0);
    ASSERT_EQ(d4go(a, 2), 0);
    ASSERT_EQ(d4delete(a), 0);
    ASSERT_EQ(d4go(a, 3), 0);
    ASSERT_EQ(d4recall(a), 0);
    ASSERT_EQ(d4go(b, 2), 0);
    ASSERT_EQ(f4assignLong(d4field(b, "idRecord"), 20), 0);
    ASSERT_EQ(d4top(b), 0);
    ASSERT_EQ(code4tranRollback(&c), 0);
    EXPECT_EQ(code4tranStatus(&c), 0);

    EXPECT_EQ(d4recCountDo2(a), 3);
    EXPECT_EQ(walk(a), (std::vector<long>{1, 2, -3}));
    EXPECT_EQ(walk(b), (std::vector<long>{1, 2, 3}));
    d4tagSelect(a, d4tag(a, "tOwner"));
    EXPECT_EQ(d4seekDouble(a, 5), xb::kEof);
    EXPECT_EQ(d4seekDouble(a, 1), xb::kFound);
    d4tagSelect(b, d4tag(b, "tRecordId"));
    EXPECT_EQ(d4seekDouble(b, 20), xb::kEof);
    ASSERT_EQ(d4go(a, 1), 0);
    EXPECT_EQ(std::string(f4memoStr(d4field(a, "Notes"))), "memo a");

    // The same work committed stays, also after reopening.
    ASSERT_EQ(code4tranStart(&c), 0);
    ASSERT_EQ(append(a, 4, "new", 2, "new memo"), 0);
    ASSERT_EQ(d4go(b, 2), 0);
    ASSERT_EQ(f4assignLong(d4field(b, "idRecord"), 20), 0);
    ASSERT_EQ(code4tranCommit(&c), 0);
    EXPECT_EQ(code4tranCommit(&c), xb::kErrTransaction);
    ASSERT_EQ(code4initUndo(&c), 0);
    CODE4 r;
    initLogged(&r, "OTHER.LOG");
    DATA4* a2 = open(&r, "A.AXT");
    DATA4* b2 = open(&r, "B.AXT");
    ASSERT_TRUE(a2 && b2) << error4text(&r);
    EXPECT_EQ(walk(a2), (std::vector<long>{1, 2, -3, 4}));
    EXPECT_EQ(walk(b2), (std::vector<long>{1, 20, 3}));
    ASSERT_EQ(d4go(a2, 4), 0);
    EXPECT_EQ(std::string(f4memoStr(d4field(a2, "Notes"))), "new memo");
}

// A commit that fails (a pending duplicate key, a log that cannot be written)
// undoes the transaction: nothing of it stays, in the tables or in the log that a
// repair replays, and the next transaction starts.
TEST_F(XbaseTest, FailedCommitLeavesNothingBehind) {
    CODE4 c;
    initLogged(&c);
    DATA4* d = create(&c);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(append(d, 1, "one", 1), 0);
    ASSERT_EQ(append(d, 2, "two", 1), 0);

    ASSERT_EQ(code4tranStart(&c), 0);
    ASSERT_EQ(append(d, 3, "three", 1), 0);
    ASSERT_EQ(d4go(d, 1), 0);
    ASSERT_EQ(f4assignLong(d4field(d, "idRecord"), 2), 0);  // written by the commit
    EXPECT_EQ(code4tranCommit(&c), xb::kErrUnique);
    EXPECT_EQ(code4tranStatus(&c), 0);
    EXPECT_EQ(walk(d), (std::vector<long>{1, 2}));

    {
        FileSizeLimit full(1 << 20);
        ASSERT_EQ(code4tranStart(&c), 0);
        ASSERT_EQ(d4go(d, 1), 0);
        ASSERT_EQ(f4assign(d4field(d, "Name"), "lost"), 0);
        std::string big(2 << 20, 'b');
        ASSERT_EQ(f4memoAssignN(d4field(d, "Notes"), big.data(), unsigned(big.size())), 0);
        EXPECT_EQ(code4tranCommit(&c), xb::kErrLog);
        EXPECT_EQ(code4tranStatus(&c), 0);
    }
    ASSERT_EQ(code4tranStart(&c), 0);
    ASSERT_EQ(d4go(d, 2), 0);
    ASSERT_EQ(f4assign(d4field(d, "Name"), "kept"), 0);
    ASSERT_EQ(code4tranCommit(&c), 0);

    // A crash now: the folder as the files hold it, repaired from the log.
    fs::create_directories(path("copy/Log"));
    for (const char* f : {"DEFECTS.AXT", "DEFECTS.FPT", "DEFECTS.AXI", "Log/AXACTIVE.LOG"}) {
        fs::copy_file(path(f), path((std::string("copy/") + f).c_str()));
    }
    std::string why;
    ASSERT_EQ(log4Fix(path("copy/Log/AXACTIVE.LOG").c_str(), &why), 0) << why;
    CODE4 r;
    ASSERT_EQ(code4initLow(&r, nullptr, xb::kInterfaceVersion, 0, 0), 0);
    r.readOnly = 1;
    DATA4* copy = open(&r, "copy/DEFECTS.AXT");
    ASSERT_NE(copy, nullptr) << error4text(&r);
    std::vector<std::string> names;
    for (int rc = d4top(copy); rc == 0 && !d4eof(copy); rc = d4skip(copy, 1)) {
        names.emplace_back(f4str(d4field(copy, "Name")), 4);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"one ", "kept"}));
}

// Committed work that a data file cannot take at once (here: the memo file is
// full) stays in the log and keeps the table's open mark, through checkpoints and
// the close, so that the repair puts it into the files.
TEST_F(XbaseTest, CommittedWorkTheFilesRefusedIsRestoredByTheRepair) {
    {
        CODE4 c;
        initLogged(&c);
        DATA4* d = create(&c);
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(append(d, 1, "one", 1, "old memo"), 0);
    }
    fs::resize_file(path("DEFECTS.FPT"), 2 << 20);  // new memo blocks go past 2 MiB
    {
        CODE4 c;
        initLogged(&c);
        DATA4* d = open(&c);
        ASSERT_NE(d, nullptr) << error4text(&c);
        {
            FileSizeLimit full(1 << 20);
            ASSERT_EQ(code4tranStart(&c), 0);
            ASSERT_EQ(d4top(d), 0);
            ASSERT_EQ(f4assign(d4field(d, "Name"), "committed"), 0);
            ASSERT_EQ(f4memoAssign(d4field(d, "Notes"), "committed memo"), 0);
            EXPECT_EQ(code4tranCommit(&c), 0);
        }
        EXPECT_EQ(code4flush(&c), 0);
        EXPECT_EQ(d4pack(d), xb::kErrWrite) << "a pack would orphan the log's work";
        // The close says so, with the first refusal's cause and its system error.
        EXPECT_EQ(d4close(d), xb::kErrWrite);
        EXPECT_EQ(std::string(error4text(&c)),
                  "DEFECTS.AXT: committed changes are only in the log: the table needs the repair (cannot write the "
                  "memo file: File too large)");
        EXPECT_EQ(error4errno(&c), EFBIG);
        EXPECT_EQ(code4initUndo(&c), 0);
    }
    // The mark the close left says why: those who read of the repair learn
    // that the files were full, not that a process died.
    std::vector<xb::Log4FixTable> left;
    ASSERT_EQ(log4TablesToFix(dir_.c_str(), &left), 0);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].name, "DEFECTS");
    EXPECT_EQ(left[0].mark, xb::kOpenMarkClosedDiskFull);
    CODE4 c;
    ASSERT_EQ(code4initLow(&c, nullptr, xb::kInterfaceVersion, 0, 0), 0);
    EXPECT_EQ(d4open(&c, path("DEFECTS.AXT").c_str()), nullptr);
    EXPECT_EQ(error4code(&c), xb::kErrDamaged);
    EXPECT_NE(std::string(error4text(&c)).find("the disk was full"), std::string::npos) << error4text(&c);
    std::string why;
    std::vector<xb::Log4FixTable> repaired;
    ASSERT_EQ(log4Fix(path("Log/AXACTIVE.LOG").c_str(), &why, &repaired), 0) << why;
    ASSERT_EQ(repaired.size(), 1u);
    EXPECT_EQ(repaired[0].name, "DEFECTS");
    EXPECT_EQ(repaired[0].mark, xb::kOpenMarkClosedDiskFull);
    ASSERT_EQ(log4TablesToFix(dir_.c_str(), &left), 0);
    EXPECT_TRUE(left.empty());
    DATA4* d = open(&c);
    ASSERT_NE(d, nullptr) << error4text(&c);
    ASSERT_EQ(d4top(d), 0);
    EXPECT_EQ(std::string(f4str(d4field(d, "Name"))).substr(0, 9), "committed");
    EXPECT_EQ(std::string(f4memoStr(d4field(d, "Notes"))), "committed memo");
}

// A committed new row that waits in the append buffer until the table's
// close, when the data file cannot take it: the close leaves the mark, and the
// log that holds the row stays whole through the context's flush and close,
// so that the repair puts the row in.
TEST_F(XbaseTest, ARowTheCloseCouldNotWriteStaysInTheLogForTheRepair) {
    {
        CODE4 c;
        initLogged(&c);
        DATA4* d = create(&c);
        ASSERT_NE(d, nullptr);
        for (long id = 1; id <= 100; ++id) ASSERT_EQ(append(d, id, "filled", 1), 0);
        ASSERT_EQ(code4flush(&c), 0);  // the log starts again empty
        const uintmax_t full = fs::file_size(path("DEFECTS.AXT"));
        ASSERT_EQ(code4tranStart(&c), 0);
        ASSERT_EQ(append(d, 101, "committed", 1), 0);
        ASSERT_EQ(code4tranCommit(&c), 0) << error4text(&c);
        {
            // The data file may not grow; the log's few records lie far below that size.
            FileSizeLimit disk(full);
            EXPECT_EQ(d4close(d), xb::kErrWrite);
            EXPECT_EQ(error4errno(&c), EFBIG);
            EXPECT_EQ(code4flush(&c), 0);
            EXPECT_EQ(code4initUndo(&c), 0);
        }
    }
    std::vector<xb::Log4FixTable> left;
    ASSERT_EQ(log4TablesToFix(dir_.c_str(), &left), 0);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].mark, xb::kOpenMarkClosedDiskFull);
    std::string why;
    ASSERT_EQ(log4Fix(path("Log/AXACTIVE.LOG").c_str(), &why), 0) << why;
    CODE4 c;
    ASSERT_EQ(code4initLow(&c, nullptr, xb::kInterfaceVersion, 0, 0), 0);
    DATA4* d = open(&c);
    ASSERT_NE(d, nullptr) << error4text(&c);
    EXPECT_EQ(d4recCount(d), 101);
    ASSERT_EQ(d4bottom(d), 0);
    EXPECT_EQ(f4long(d4field(d, "idRecord")), 101);
}

TEST_F(XbaseTest, ContextWithoutLogRefusesTransactions) {
    CODE4 c;
    ASSERT_EQ(code4initLow(&c, nullptr, xb::kInterfaceVersion, 0, 0), 0);
    EXPECT_EQ(code4tranStart(&c), xb::kErrTransaction);
    EXPECT_EQ(code4tranStatus(&c), 0);
    EXPECT_EQ(code4initLow(&c, nullptr, 1, 0, 0), xb::kErrParameter);
}

TEST_F(XbaseTest, OpenResultsForMissingDamagedAndHostileFiles) {
    {
        CODE4 c;
        initLogged(&c);
        DATA4* d = create(&c);
        ASSERT_NE(d, nullptr);
        for (long id = 1; id <= 3; ++id) ASSERT_EQ(append(d, id, "r", 0, "memo"), 0);
    }
    CODE4 c;
    ASSERT_EQ(code4initLow(&c, nullptr, xb::kInterfaceVersion, 0, 0), 0);
    c.readOnly = 1;
    EXPECT_EQ(d4open(&c, path("NONE.AXT").c_str()), nullptr);
    EXPECT_EQ(error4code(&c), xb::kErrFileNotFound);

    std::string good;
    {
        std::ifstream in(path("DEFECTS.AXT"), std::ios::binary);
        good.assign(std::istreambuf_iterator<char>(in), {});
    }
    auto tryImage = [&](const std::string& image) {
        std::ofstream(path("BAD.AXT"), std::ios::binary | std::ios::trunc) << image;
        fs::copy_file(path("DEFECTS.FPT"), path("BAD.FPT"), fs::copy_options::overwrite_existing);
        DATA4* d = d4open(&c, path("BAD.AXT").c_str());
        int rc = d ? 0 : error4code(&c);
        if (d) {
            d4close(d);
        }
        return rc;
    };
    EXPECT_EQ(tryImage(good), 0);
    EXPECT_EQ(tryImage(good.substr(0, good.size() - 40)), xb::kErrDamaged);  // truncated rows
    EXPECT_EQ(tryImage(good.substr(0, 20)), xb::kErrFormat);
    EXPECT_EQ(tryImage(std::string(4096, '\xff')), xb::kErrFormat);
    std::string longRows = good;
    longRows[10] = 'x';  // row length no longer matches the columns
    EXPECT_EQ(tryImage(longRows), xb::kErrFormat);
    EXPECT_EQ(tryImage(""), xb::kErrFormat);

    // A memo reference beyond the memo file gives an error, not a crash.
    std::string badMemo = good;
    DATA4* d = d4open(&c, path("DEFECTS.AXT").c_str());
    ASSERT_NE(d, nullptr);
    size_t offset = size_t(f4ptr(d4field(d, "Notes")) - f4ptr(d4field(d, "idRecord"))) + 1;
    size_t headerLen = size_t(uint8_t(good[8])) | size_t(uint8_t(good[9])) << 8;
    d4close(d);
    memcpy(&badMemo[headerLen + offset], "   9999999", 10);
    ASSERT_EQ(tryImage(badMemo), 0);
    d = d4open(&c, path("BAD.AXT").c_str());
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d4top(d), 0);
    EXPECT_EQ(f4memoLen(d4field(d, "Notes")), 0u);
    EXPECT_EQ(error4code(&c), xb::kErrMemo);
    EXPECT_NE(std::string(error4text(&c)).find("outside the memo file"), std::string::npos);
    d4close(d);

    // A damaged index file is rebuilt from the data file's own tag definitions.
    std::ofstream(withAxi("DEFECTS.AXT"), std::ios::binary | std::ios::trunc) << "garbage";
    c.readOnly = 0;
    d = open(&c);
    ASSERT_NE(d, nullptr) << error4text(&c);
    ASSERT_NE(d4tag(d, "tOwner"), nullptr);
    d4tagSelect(d, d4tag(d, "tRecordId"));
    EXPECT_EQ(d4seekDouble(d, 2), xb::kFound);
    d4close(d);
    std::string why;
    EXPECT_EQ(xb::verifyTable(path("DEFECTS.AXT").c_str(), withAxi("DEFECTS.AXT").c_str(), &why), 0) << why;
}

// A header that counts fewer rows than the file holds (its count byte
// changed by hand, outside the engine) would have the next append write over
// a row it never counted: an exclusive open refuses the table naming it, and
// a shared table (whose other writers put rows before their count) refuses
// the write once it holds the append lock.
TEST_F(XbaseTest, AHeaderCountingFewerRowsThanTheFileHoldsNeverHasARowWrittenOver) {
    {
        CODE4 c;
        initLogged(&c);
        DATA4* d = create(&c);
        ASSERT_NE(d, nullptr);
        for (long id = 1; id <= 3; ++id) ASSERT_EQ(append(d, id, "kept", 0), 0);
    }
    auto setCountByte = [&](int value) {
        std::string out;
        ASSERT_EQ(ax::testing::RunProgram({"/usr/bin/python3", "-c",
                                           "import sys\n"
                                           "with open(sys.argv[1], 'r+b') as f:\n"
                                           "    f.seek(4)\n"
                                           "    f.write(bytes([int(sys.argv[2])]))\n",
                                           path("DEFECTS.AXT"), std::to_string(value)},
                                          &out),
                  0)
            << out;
    };
    auto bytes = [&] {
        std::ifstream in(path("DEFECTS.AXT"), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    setCountByte(1);
    const std::string damaged = bytes();
    {
        CODE4 c;
        initLogged(&c);
        EXPECT_EQ(d4open(&c, path("DEFECTS.AXT").c_str()), nullptr);
        EXPECT_EQ(error4code(&c), xb::kErrDamaged);
        const std::string why = error4text(&c);
        EXPECT_NE(why.find("DEFECTS.AXT"), std::string::npos) << why;
        EXPECT_NE(why.find("counts 1 rows, the data file holds 3"), std::string::npos) << why;
    }
    {
        CODE4 c;
        ASSERT_EQ(code4initLow(&c, nullptr, xb::kInterfaceVersion, 0, 0), 0);
        c.accessMode = xb::kAccessShared;
        DATA4* d = d4open(&c, path("DEFECTS.AXT").c_str());
        ASSERT_NE(d, nullptr) << error4text(&c);
        EXPECT_EQ(d4recCount(d), 1);
        EXPECT_EQ(append(d, 9, "new", 0), xb::kErrDamaged);
        d4close(d);
    }
    EXPECT_EQ(bytes(), damaged) << "no row written over";

    // The count as the rows say: the table opens and appends after them.
    setCountByte(3);
    CODE4 c;
    initLogged(&c);
    DATA4* d = open(&c);
    ASSERT_NE(d, nullptr) << error4text(&c);
    ASSERT_EQ(append(d, 4, "new", 0), 0);
    EXPECT_EQ(walk(d), (std::vector<long>{1, 2, 3, 4}));
    d4close(d);
}

TEST_F(XbaseTest, AccessModesBetweenProcesses) {
    {
        CODE4 c;
        initLogged(&c);
        ASSERT_NE(create(&c), nullptr);
    }
    struct Case {
        int holderMode;
        int holderReadOnly;
        int otherMode;
        int otherReadOnly;
        bool otherOpens;
    } cases[] = {
        {xb::kAccessDenyAll, 0, xb::kAccessShared, 1, false},
        {xb::kAccessDenyAll, 1, xb::kAccessShared, 1, false},
        {xb::kAccessDenyWrite, 0, xb::kAccessShared, 1, true},
        {xb::kAccessDenyWrite, 0, xb::kAccessShared, 0, false},
        {xb::kAccessShared, 0, xb::kAccessShared, 0, true},
        {xb::kAccessShared, 0, xb::kAccessDenyAll, 0, false},
        {xb::kAccessShared, 1, xb::kAccessDenyWrite, 1, true},
        {xb::kAccessShared, 0, xb::kAccessDenyWrite, 1, false},
    };
    for (const auto& k : cases) {
        int ready[2];
        int release[2];
        ASSERT_EQ(pipe(ready), 0);
        ASSERT_EQ(pipe(release), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            CODE4 h;
            code4initLow(&h, nullptr, xb::kInterfaceVersion, 0, 0);
            h.accessMode = k.holderMode;
            h.readOnly = k.holderReadOnly;
            char ok = d4open(&h, path("DEFECTS.AXT").c_str()) ? 'y' : 'n';
            (void)!write(ready[1], &ok, 1);
            (void)!read(release[0], &ok, 1);
            _exit(0);
        }
        char ok = 0;
        ASSERT_EQ(read(ready[0], &ok, 1), 1);
        ASSERT_EQ(ok, 'y');
        CODE4 o;
        ASSERT_EQ(code4initLow(&o, nullptr, xb::kInterfaceVersion, 0, 0), 0);
        o.accessMode = k.otherMode;
        o.readOnly = k.otherReadOnly;
        DATA4* d = d4open(&o, path("DEFECTS.AXT").c_str());
        EXPECT_EQ(d != nullptr, k.otherOpens) << k.holderMode << "/" << k.otherMode;
        if (!d) {
            EXPECT_EQ(error4code(&o), xb::kErrInUse);
        }
        code4initUndo(&o);
        (void)!write(release[1], &ok, 1);
        int status = 0;
        waitpid(pid, &status, 0);
        for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
    }
}

TEST_F(XbaseTest, KilledWriterLeavesDamagedTablesThatTheRepairRestores) {
    {
        CODE4 c;
        initLogged(&c);
        DATA4* d = create(&c);
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(append(d, 1, "before", 1, "first memo"), 0);
    }
    int done[2];
    ASSERT_EQ(pipe(done), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        CODE4 c;
        code4initLow(&c, nullptr, xb::kInterfaceVersion, 0, 0);
        c.accessMode = xb::kAccessDenyAll;
        code4logCreate(&c, path("Log/AXACTIVE.LOG").c_str(), nullptr);
        DATA4* d = d4open(&c, path("DEFECTS.AXT").c_str());
        i4open(d, withAxi("DEFECTS.AXT").c_str());
        bool ok = d != nullptr;
        for (long id = 2; id <= 201 && ok; id += 2) {
            ok = code4tranStart(&c) == 0 && append(d, id, "committed", 2, std::string(100, 'm')) == 0 &&
                 append(d, id + 1, "committed", 3) == 0 && code4tranCommit(&c) == 0;
            // Half way, a checkpoint: the tables are synced and the log starts again empty.
            if (ok && id == 100) ok = code4flush(&c) == 0 && fs::file_size(path("Log/AXACTIVE.LOG")) == 16;
        }
        // An update outside a transaction made durable by a flush.
        ok = ok && d4go(d, 1) == 0 && f4assign(d4field(d, "Name"), "flushed") == 0 && d4flush(d) == 0;
        // Work that is never committed.
        ok = ok && code4tranStart(&c) == 0 && append(d, 500, "lost", 9) == 0 && d4go(d, 2) == 0 &&
             f4assign(d4field(d, "Name"), "lost") == 0 && d4go(d, 3) == 0;
        char r = ok ? 'y' : 'n';
        (void)!write(done[1], &r, 1);
        pause();
        _exit(0);
    }
    char r = 0;
    ASSERT_EQ(read(done[0], &r, 1), 1);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    close(done[0]);
    close(done[1]);
    ASSERT_EQ(r, 'y');

    CODE4 c;
    ASSERT_EQ(code4initLow(&c, nullptr, xb::kInterfaceVersion, 0, 0), 0);
    c.accessMode = xb::kAccessDenyAll;
    EXPECT_EQ(d4open(&c, path("DEFECTS.AXT").c_str()), nullptr);
    EXPECT_EQ(error4code(&c), xb::kErrDamaged);
    fs::rename(path("Log/AXACTIVE.LOG"), path("Log/AXLAST.LOG"));
    std::string log = path("Log/AXLAST.LOG");
    std::vector<char*> argv = {const_cast<char*>("main"), const_cast<char*>("-log"), log.data()};
    ASSERT_EQ(mainLog4Fix(3, argv.data()), 0);
    DATA4* d = open(&c);
    ASSERT_NE(d, nullptr) << error4text(&c);
    EXPECT_EQ(d4recCountDo2(d), 201);
    d4tagSelect(d, d4tag(d, "tRecordId"));
    EXPECT_EQ(d4seekDouble(d, 500), xb::kEof);
    ASSERT_EQ(d4seekDouble(d, 1), xb::kFound);
    EXPECT_EQ(std::string(f4str(d4field(d, "Name"))).substr(0, 7), "flushed");
    EXPECT_EQ(std::string(f4memoStr(d4field(d, "Notes"))), "first memo");
    ASSERT_EQ(d4seekDouble(d, 2), xb::kFound);
    EXPECT_EQ(std::string(f4str(d4field(d, "Name"))).substr(0, 9), "committed");
    EXPECT_EQ(std::string(f4memoStr(d4field(d, "Notes"))), std::string(100, 'm'));
    d4tagSelect(d, d4tag(d, "tOwner"));
    long threes = 0;
    for (int rc = d4seekDouble(d, 3); rc == 0; rc = d4seekNextDouble(d, 3)) ++threes;
    EXPECT_EQ(threes, 100);
}

// A table that a running writer has changed is copied byte for byte (the builders
// copy template databases): the copy opens in another folder. Copied together with
// the writer's log, as a crashed folder is, it still asks for the repair.
TEST_F(XbaseTest, ByteCopiesOfAChangedOpenTableOpenElsewhere) {
    CODE4 c;
    initLogged(&c);
    DATA4* d = create(&c);
    ASSERT_NE(d, nullptr);
    for (long id = 1; id <= 3; ++id) ASSERT_EQ(append(d, id, "r", 0, "memo"), 0);
    ASSERT_EQ(d4flush(d), 0);
    auto copyTo = [&](const std::string& folder, bool withLog) {
        fs::create_directories(path((folder + "/Log").c_str()));
        for (const char* f : {"DEFECTS.AXT", "DEFECTS.FPT", "DEFECTS.AXI"}) {
            fs::copy_file(path(f), path((folder + "/" + f).c_str()));
        }
        if (withLog) fs::copy_file(path("Log/AXACTIVE.LOG"), path((folder + "/Log/AXLAST.LOG").c_str()));
    };
    copyTo("copy", false);
    copyTo("crashed", true);

    CODE4 other;
    ASSERT_EQ(code4initLow(&other, nullptr, xb::kInterfaceVersion, 0, 0), 0);
    other.accessMode = xb::kAccessDenyAll;
    ASSERT_EQ(code4logCreate(&other, path("copy/Log/AXACTIVE.LOG").c_str(), nullptr), 0);
    DATA4* copy = open(&other, "copy/DEFECTS.AXT");
    ASSERT_NE(copy, nullptr) << error4text(&other);
    EXPECT_EQ(walk(copy), (std::vector<long>{1, 2, 3}));
    ASSERT_EQ(d4go(copy, 2), 0);
    EXPECT_EQ(std::string(f4memoStr(d4field(copy, "Notes"))), "memo");

    EXPECT_EQ(d4open(&other, path("crashed/DEFECTS.AXT").c_str()), nullptr);
    EXPECT_EQ(error4code(&other), xb::kErrDamaged);
}

TEST_F(XbaseTest, InterruptedMemoCompressIsCompletedOrDiscarded) {
    // The original table, with unused memo blocks left by rewritten memos.
    fs::create_directories(path("orig"));
    fs::create_directories(path("packed"));
    {
        CODE4 c;
        ASSERT_EQ(code4initLow(&c, nullptr, xb::kInterfaceVersion, 0, 0), 0);
        DATA4* d = create(&c, "orig/T.AXT");
        ASSERT_NE(d, nullptr);
        for (long id = 1; id <= 3; ++id) ASSERT_EQ(append(d, id, "r", 0, "old " + std::to_string(id)), 0);
        for (long id = 1; id <= 3; ++id) {
            ASSERT_EQ(d4go(d, id), 0);
            ASSERT_EQ(f4memoAssign(d4field(d, "Notes"), ("memo " + std::to_string(id)).c_str()), 0);
        }
        ASSERT_EQ(code4initUndo(&c), 0);
    }
    for (const char* ext : {".AXT", ".FPT", ".AXI"}) {
        fs::copy_file(path("orig/T") + ext, path("packed/T") + ext);
    }
    {
        CODE4 c;
        ASSERT_EQ(code4initLow(&c, nullptr, xb::kInterfaceVersion, 0, 0), 0);
        DATA4* d = open(&c, "packed/T.AXT");
        ASSERT_NE(d, nullptr) << error4text(&c);
        ASSERT_EQ(d4memoCompress(d), 0) << error4text(&c);
        ASSERT_EQ(code4initUndo(&c), 0);
    }
    auto memos = [&](const std::string& folder) {
        CODE4 c;
        code4initLow(&c, nullptr, xb::kInterfaceVersion, 0, 0);
        DATA4* d = d4open(&c, path((folder + "/T.AXT").c_str()).c_str());
        std::string all = d ? "" : "open: " + std::to_string(error4code(&c));
        for (int rc = d ? d4top(d) : -1; rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
            all += std::string(f4memoStr(d4field(d, "Notes"))) + ";";
        }
        return all;
    };
    const std::string want = "memo 1;memo 2;memo 3;";
    ASSERT_EQ(memos("packed"), want);

    // Stopped before the memo file was replaced: the old pair is kept.
    fs::copy_file(path("packed/T.AXT"), path("orig/T.AXT~"));
    fs::copy_file(path("packed/T.FPT"), path("orig/T.FPT~"));
    EXPECT_EQ(memos("orig"), want);
    EXPECT_FALSE(fs::exists(path("orig/T.AXT~")));
    EXPECT_FALSE(fs::exists(path("orig/T.FPT~")));

    // Stopped between the two renames: a reader is told to repair, the repair finishes it.
    fs::copy_file(path("packed/T.AXT"), path("orig/T.AXT~"));
    fs::copy_file(path("packed/T.FPT"), path("orig/T.FPT"), fs::copy_options::overwrite_existing);
    {
        CODE4 c;
        ASSERT_EQ(code4initLow(&c, nullptr, xb::kInterfaceVersion, 0, 0), 0);
        c.readOnly = 1;
        EXPECT_EQ(d4open(&c, path("orig/T.AXT").c_str()), nullptr);
        EXPECT_EQ(error4code(&c), xb::kErrDamaged);
    }
    std::string why;
    ASSERT_EQ(log4Fix(path("orig/Log/NONE.LOG").c_str(), &why), 0) << why;
    EXPECT_EQ(memos("orig"), want);
}

TEST_F(XbaseTest, LogReaderStopsAtATornTail) {
    {
        CODE4 c;
        initLogged(&c);
        DATA4* d = create(&c);
        ASSERT_NE(d, nullptr);
        for (long id = 1; id <= 3; ++id) {
            ASSERT_EQ(code4tranStart(&c), 0);
            ASSERT_EQ(append(d, id, "x", 0), 0);
            ASSERT_EQ(code4tranCommit(&c), 0);
        }
        ASSERT_EQ(code4initUndo(&c), 0);
        std::string image;
        std::ifstream in(path("Log/AXACTIVE.LOG"), std::ios::binary);
        image.assign(std::istreambuf_iterator<char>(in), {});
        long units = 0;
        std::string why;
        ASSERT_EQ(xb::verifyLogImage(image.data(), image.size(), &units, &why), 0) << why;
        EXPECT_EQ(units, 3);
        ASSERT_EQ(xb::verifyLogImage(image.data(), image.size() - 3, &units, &why), 0);
        EXPECT_EQ(units, 2);
        image[image.size() - 5] ^= 0x40;
        ASSERT_EQ(xb::verifyLogImage(image.data(), image.size(), &units, &why), 0);
        EXPECT_EQ(units, 2);
        EXPECT_EQ(xb::verifyLogImage("not a log at all", 16, &units, &why), xb::kErrFormat);
    }
}

// Keys live in the index file: a clean open of a table of a million rows reads the
// header pages and what its seeks and walks touch, not the data file; an index
// that a change passed by (the table changed without it) is rebuilt, not trusted.
TEST_F(XbaseTest, CleanOpenOfAMillionRowsReadsOnlyWhatItsSeeksTouch) {
    const long rows = 1000000;
    static const FIELD4INFO fields[] = {{"ID", 'N', 8, 0, 0}, {"OWNER", 'N', 6, 0, 0}, {nullptr, 0, 0, 0, 0}};
    static const TAG4INFO tags[] = {{"ID", "ID", nullptr, xb::kErrUnique, 0},
                                    {"OWNER", "OWNER", nullptr, 0, 0},
                                    {nullptr, nullptr, nullptr, 0, 0}};
    auto init = [](CODE4* c) {
        ASSERT_EQ(code4initLow(c, nullptr, xb::kInterfaceVersion, 0, 0), 0);
        c->accessMode = xb::kAccessDenyAll;
    };
    {
        CODE4 c;
        init(&c);
        DATA4* d = d4create(&c, path("BIG.AXT").c_str(), fields, tags);
        ASSERT_NE(d, nullptr) << error4text(&c);
        FIELD4* id = d4field(d, "ID");
        FIELD4* owner = d4field(d, "OWNER");
        for (long i = 1; i <= rows; ++i) {
            ASSERT_EQ(d4appendStart(d, 0), 0);
            f4assignLong(id, i);
            f4assignLong(owner, (i * 7919) % 1000);
            ASSERT_EQ(d4append(d), 0) << error4text(&c);
        }
        ASSERT_EQ(code4initUndo(&c), 0);
    }
    const uint64_t dataSize = fs::file_size(path("BIG.AXT"));
    // Opens the table with its tags, seeks ids and walks a few rows in owner order;
    // gives the bytes read.
    auto openSeekAndWalk = [&](long extraId) -> uint64_t {
        xb::IoCounters before = xb::ioCounters();
        CODE4 c;
        init(&c);
        DATA4* d = d4open(&c, path("BIG.AXT").c_str());
        EXPECT_NE(d, nullptr) << error4text(&c);
        if (!d) return 0;
        EXPECT_NE(i4open(d, path("BIG.AXI").c_str()), nullptr) << error4text(&c);
        d4tagSelect(d, d4tag(d, "ID"));
        for (long id : {1L, rows / 2, rows, extraId}) {
            EXPECT_EQ(d4seekDouble(d, double(id)), xb::kFound) << id;
            EXPECT_EQ(f4long(d4field(d, "ID")), id);
        }
        d4tagSelect(d, d4tag(d, "OWNER"));
        long last = -1;
        int rc = d4top(d);
        for (int n = 0; n < 100 && rc == 0; ++n, rc = d4skip(d, 1)) {
            EXPECT_GE(f4long(d4field(d, "OWNER")), last);
            last = f4long(d4field(d, "OWNER"));
        }
        EXPECT_EQ(code4initUndo(&c), 0);
        return xb::ioCounters().bytesRead - before.bytesRead;
    };
    uint64_t clean = openSeekAndWalk(rows);
    EXPECT_LT(clean, dataSize / 10) << "a clean open read " << clean << " of " << dataSize << " bytes";

    // A change made without the index open: the index file no longer follows the
    // rows, so the next open builds it again (reading every row) and finds the new one.
    {
        CODE4 c;
        init(&c);
        DATA4* d = d4open(&c, path("BIG.AXT").c_str());
        ASSERT_NE(d, nullptr) << error4text(&c);
        ASSERT_EQ(d4go(d, 5), 0);
        ASSERT_EQ(f4assignLong(d4field(d, "ID"), rows + 5), 0);
        ASSERT_EQ(code4initUndo(&c), 0);
    }
    uint64_t rebuilt = openSeekAndWalk(rows + 5);
    EXPECT_GE(rebuilt, dataSize * 9 / 10) << "the index was trusted after a change it missed";
    uint64_t again = openSeekAndWalk(rows + 5);
    EXPECT_LT(again, dataSize / 10) << "the rebuilt index is not clean: " << again << " bytes read";
}

}  // namespace

namespace {

// The header bytes a writer killed after it marked the table leaves: the
// open flag and the salt of its log.
void LeaveKilledWritersMark(const std::string& table, uint32_t salt) {
    std::fstream f(table, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(14);
    f.put(1);
    f.seekp(20);
    for (int i = 0; i < 4; ++i) f.put(static_cast<char>((salt >> (8 * i)) & 0xFF));
}

uint32_t SaltOfLog(const std::string& log) {
    std::ifstream f(log, std::ios::binary);
    unsigned char b[12] = {};
    f.read(reinterpret_cast<char*>(b), sizeof b);
    return b[8] | b[9] << 8 | b[10] << 16 | static_cast<uint32_t>(b[11]) << 24;
}

}  // namespace

// The tables a stop names as left for the repair are the ones the open
// refuses as damaged: a mark whose log lies beside the table (or that names
// no log), never one whose log is gone (a start killed before its log held
// any work, the log since replaced), which the open ignores.
TEST_F(XbaseTest, TheStopAndTheOpenAgreeOnWhichMarkNeedsTheRepair) {
    {
        CODE4 c;
        initLogged(&c);
        DATA4* d = create(&c);
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(append(d, 1, "one", 1), 0);
        ASSERT_EQ(code4initUndo(&c), 0);
    }
    const uint32_t live = SaltOfLog(path("Log/AXACTIVE.LOG"));
    ASSERT_NE(live, 0u);
    struct Case {
        const char* what;
        uint32_t salt;
        bool damaged;
    };
    for (const Case& k : {Case{"the log of its writer is there", live, true},
                          Case{"its writer's log is gone", live ^ 0x5A5A5A5Au, false},
                          Case{"its writer kept no log", 0u, true}}) {
        SCOPED_TRACE(k.what);
        LeaveKilledWritersMark(path("DEFECTS.AXT"), k.salt);
        std::vector<xb::Log4FixTable> left;
        ASSERT_EQ(log4TablesToFix(dir_.c_str(), &left), 0);
        CODE4 c;
        ASSERT_EQ(code4initLow(&c, nullptr, xb::kInterfaceVersion, 0, 0), 0);
        DATA4* d = d4open(&c, path("DEFECTS.AXT").c_str());
        if (k.damaged) {
            ASSERT_EQ(left.size(), 1u);
            EXPECT_EQ(left[0].name, "DEFECTS");
            EXPECT_EQ(left[0].mark, 1);
            EXPECT_EQ(d, nullptr);
            EXPECT_EQ(error4code(&c), xb::kErrDamaged);
        } else {
            EXPECT_TRUE(left.empty()) << left[0].name;
            EXPECT_NE(d, nullptr) << error4text(&c);
        }
        code4initUndo(&c);
    }
}

// A mark nothing is to repair (its writer's log is gone) does not survive a
// writer's open: the open reads every row and memo and clears it, or refuses
// the table as damaged when one does not read. A reader leaves it.
TEST_F(XbaseTest, AWritersOpenChecksAStaleMarkAndClearsItOrRefusesATableThatDoesNotRead) {
    {
        CODE4 c;
        initLogged(&c);
        DATA4* d = create(&c);
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(append(d, 1, "one", 1, "a note"), 0);
        ASSERT_EQ(append(d, 2, "two", 1, "another note"), 0);
        ASSERT_EQ(code4initUndo(&c), 0);
    }
    const std::string table = path("DEFECTS.AXT");
    const uint32_t gone = SaltOfLog(path("Log/AXACTIVE.LOG")) ^ 0x5A5A5A5Au;
    auto mark = [&] {
        std::ifstream f(table, std::ios::binary);
        f.seekg(14);
        return f.get();
    };
    // The second row's memo reference, as a damaged file might hold it: a
    // block far past the end of the memo file.
    auto breakSecondMemo = [&] {
        std::fstream f(table, std::ios::in | std::ios::out | std::ios::binary);
        unsigned char head[10] = {};
        f.read(reinterpret_cast<char*>(head), sizeof head);
        const size_t headerLen = head[8] | head[9] << 8;
        const size_t rowLen = 1 + 10 + 20 + 10 + 1 + 8 + 10 + 10;
        f.seekp(static_cast<std::streamoff>(headerLen + rowLen + 1 + 49));
        f.write("   9999999", 10);
    };
    struct Case {
        const char* what;
        bool readOnly;
        bool damagedRows;
        bool opens;
        int markAfter;
    };
    for (const Case& k : {Case{"a reader's open", true, false, true, 1},
                          Case{"a writer's open", false, false, true, 0},
                          Case{"a writer's open of rows that do not read", false, true, false, 1}}) {
        SCOPED_TRACE(k.what);
        if (k.damagedRows) breakSecondMemo();
        LeaveKilledWritersMark(table, gone);
        CODE4 c;
        ASSERT_EQ(code4initLow(&c, nullptr, xb::kInterfaceVersion, 0, 0), 0);
        c.readOnly = k.readOnly ? 1 : 0;
        c.accessMode = xb::kAccessDenyAll;
        DATA4* d = d4open(&c, table.c_str());
        EXPECT_EQ(d != nullptr, k.opens) << error4text(&c);
        EXPECT_EQ(mark(), k.markAfter) << "as the open left it";
        if (d != nullptr) {
            // The cursor stands on the first row, as after any open.
            EXPECT_EQ(d4recNo(d), 1);
            EXPECT_EQ(f4long(d4field(d, "idRecord")), 1);
        } else {
            EXPECT_EQ(error4code(&c), xb::kErrDamaged);
            EXPECT_NE(std::string(error4text(&c)).find("its transaction log is gone"), std::string::npos)
                << error4text(&c);
        }
        code4initUndo(&c);
        EXPECT_EQ(mark(), k.markAfter) << "as the close left it";
    }
}
