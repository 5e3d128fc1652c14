// The repair after a writer was killed, for writers that are not the log's own
// (a writer without a log, or with another log, than the one the repair is
// given), a repair that cannot write what it replays, and the repair a stop
// runs from its own log.
#include <gtest/gtest.h>

#include <signal.h>
#include <strings.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/xbase/xbase.h"
#include "testing/crash_child.h"
#include "testing/file_size_limit.h"
#include "testing/temp_folder.h"

namespace xb = ax::platform::xbase;
namespace fs = std::filesystem;

namespace {

const FIELD4INFO kRepairFields[] = {
    {"ID", 'N', 8, 0, 0}, {"NAME", 'C', 20, 0, 0}, {"NOTES", 'M', 10, 0, 0}, {nullptr, 0, 0, 0, 0}};
const TAG4INFO kRepairTags[] = {{"ID", "ID", nullptr, xb::kErrUnique, 0}, {nullptr, nullptr, nullptr, 0, 0}};

class RepairTest : public ax::testing::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        fs::create_directories(PathOf("Log"));
    }

    std::string table() const { return PathOf("ROWS.AXT"); }
    std::string index() const { return PathOf("ROWS.AXI"); }
    std::string log(const char* name) const { return PathOf(std::string("Log/") + name); }

    // A context as a writer of the folder: deny-all, with a log when named.
    static bool Init(CODE4* c, const std::string& logPath) {
        if (code4initLow(c, nullptr, xb::kInterfaceVersion, 0, 0) != 0) return false;
        c->accessMode = xb::kAccessDenyAll;
        return logPath.empty() || code4logCreate(c, logPath.c_str(), nullptr) == 0;
    }
    // Sets the name and memo of row id (found by its tag).
    static bool Update(DATA4* d, long id, const char* name, const char* memo) {
        return d4tagSelect(d, d4tag(d, "ID")) == 0 && d4seekDouble(d, double(id)) == xb::kFound &&
               f4assign(d4field(d, "NAME"), name) == 0 && f4memoAssign(d4field(d, "NOTES"), memo) == 0;
    }
    static bool Append(DATA4* d, long id, const char* name, const char* memo) {
        return d4appendStart(d, 0) == 0 && d4blank(d) == 0 && f4assignLong(d4field(d, "ID"), id) == 0 &&
               f4assign(d4field(d, "NAME"), name) == 0 && f4memoAssign(d4field(d, "NOTES"), memo) == 0 &&
               d4append(d) == 0;
    }
    // "name/memo" of row id (the name trimmed; a memo that cannot be read is empty).
    static std::string Row(DATA4* d, long id) {
        if (d4tagSelect(d, d4tag(d, "ID")) != 0 || d4seekDouble(d, double(id)) != xb::kFound)
            return "missing";
        std::string name(f4str(d4field(d, "NAME")));
        name.erase(name.find_last_not_of(' ') + 1);
        FIELD4* notes = d4field(d, "NOTES");
        unsigned long n = f4memoLen(notes);
        return name + "/" + std::string(f4memoPtr(notes), n);
    }
    // Opens the folder's table as the database layer does after a crash: it
    // must ask for the repair, which runs with the given log, then it opens.
    void ExpectRepairedWith(const std::string& logPath) {
        CODE4 c;
        ASSERT_TRUE(Init(&c, ""));
        EXPECT_EQ(d4open(&c, table().c_str()), nullptr);
        EXPECT_EQ(error4code(&c), xb::kErrDamaged) << "the killed writer left the table marked";
        code4initUndo(&c);
        std::string why;
        std::vector<xb::Log4FixTable> repaired;
        ASSERT_EQ(log4Fix(logPath.c_str(), &why, &repaired), 0) << why;
        ASSERT_EQ(repaired.size(), 1u);
        EXPECT_EQ(strcasecmp(repaired[0].name.c_str(), "ROWS"), 0)
            << repaired[0].name << " (as the folder spells it)";
        EXPECT_EQ(repaired[0].mark, xb::kOpenMarkWriting) << "a writer that was killed left it";
        std::string message;
        EXPECT_EQ(xb::verifyTable(table().c_str(), index().c_str(), &message), 0) << message;
    }
};

// A writer with the log "AXLAST.LOG" changed row 1 and closed cleanly; the log
// still holds that change. A later writer without that log changed the row
// again, made it durable and was killed. The repair given "AXLAST.LOG" must not
// put the row back to the older version.
TEST_F(RepairTest, ALogIsReplayedOnlyOntoTablesItsOwnWriterMarked) {
    struct Case {
        const char* laterLog;  // the killed writer's log; "" for none
    };
    for (const Case& c : {Case{""}, Case{"AXACTIVE.LOG"}}) {
        SCOPED_TRACE(*c.laterLog ? "the later writer had another log" : "the later writer had no log");
        fs::remove(table());
        fs::remove(PathOf("ROWS.FPT"));
        fs::remove(index());
        {
            CODE4 first;
            ASSERT_TRUE(Init(&first, log("AXLAST.LOG")));
            DATA4* d = d4create(&first, table().c_str(), kRepairFields, kRepairTags);
            ASSERT_NE(d, nullptr) << error4text(&first);
            ASSERT_TRUE(Append(d, 1, "first", "first memo"));
            ASSERT_TRUE(Update(d, 1, "older", "older memo"));
            ASSERT_EQ(d4flush(d), 0);
            ASSERT_EQ(code4initUndo(&first), 0);
        }
        const std::string laterLog = *c.laterLog ? log(c.laterLog) : std::string();
        char answer = ax::testing::RunKilledAfterReport([&] {
            auto* later = new CODE4;  // never closed: the process is killed with it open
            if (!Init(later, laterLog)) return 'i';
            DATA4* d = d4open(later, table().c_str());
            if (!d || !i4open(d, index().c_str())) return 'o';
            return Update(d, 1, "newer", "newer memo") && d4flush(d) == 0 ? 'y' : 'n';
        });
        ASSERT_EQ(answer, 'y');

        ExpectRepairedWith(log("AXLAST.LOG"));
        CODE4 after;
        ASSERT_TRUE(Init(&after, ""));
        DATA4* d = d4open(&after, table().c_str());
        ASSERT_NE(d, nullptr) << error4text(&after);
        ASSERT_NE(i4open(d, index().c_str()), nullptr);
        EXPECT_EQ(Row(d, 1), "newer/newer memo");
        EXPECT_EQ(code4initUndo(&after), 0);
    }
}

// A writer without a log rewrites a row with a new memo and moves on, so that
// the row goes to the file, and is killed before any flush: the row on the disk
// never points to a memo block that is not there.
TEST_F(RepairTest, AKilledWriterWithoutALogLeavesNoRowPointingPastItsMemos) {
    {
        CODE4 c;
        ASSERT_TRUE(Init(&c, ""));
        DATA4* d = d4create(&c, table().c_str(), kRepairFields, kRepairTags);
        ASSERT_NE(d, nullptr) << error4text(&c);
        for (long id = 1; id <= 3; ++id) ASSERT_TRUE(Append(d, id, "row", "the first memo"));
        ASSERT_EQ(code4initUndo(&c), 0);
    }
    char answer = ax::testing::RunKilledAfterReport([&] {
        auto* c = new CODE4;  // never closed: the process is killed with it open
        if (!Init(c, "")) return 'i';
        DATA4* d = d4open(c, table().c_str());
        if (!d || !i4open(d, index().c_str())) return 'o';
        // Each row is written when the cursor leaves it; nothing is flushed.
        bool ok = Update(d, 2, "changed", std::string(300, 'n').c_str()) && d4go(d, 1) == 0 &&
                  Update(d, 3, "changed", "a short new memo") && d4go(d, 1) == 0;
        return ok ? 'y' : 'n';
    });
    ASSERT_EQ(answer, 'y');

    // No log: the repair only finishes the table.
    ExpectRepairedWith(log("AXLAST.LOG"));
    CODE4 c;
    ASSERT_TRUE(Init(&c, ""));
    DATA4* d = d4open(&c, table().c_str());
    ASSERT_NE(d, nullptr) << error4text(&c);
    ASSERT_NE(i4open(d, index().c_str()), nullptr);
    EXPECT_EQ(Row(d, 1), "row/the first memo");
    EXPECT_EQ(Row(d, 2), "changed/" + std::string(300, 'n'));
    EXPECT_EQ(Row(d, 3), "changed/a short new memo");
    EXPECT_EQ(code4initUndo(&c), 0);
}

// A repair that meets a full disk while it replays memos fails, and the table
// stays refused, saying why, until a repair finishes; that one brings back
// every committed row.
TEST_F(RepairTest, ARepairThatRunsOutOfSpaceLeavesTheTableRefusedUntilARepairFinishes) {
    constexpr long kRows = 40;
    const std::string memo(500, 'm');
    {
        CODE4 c;
        ASSERT_TRUE(Init(&c, ""));
        ASSERT_NE(d4create(&c, table().c_str(), kRepairFields, kRepairTags), nullptr) << error4text(&c);
        ASSERT_EQ(code4initUndo(&c), 0);
    }
    char answer = ax::testing::RunKilledAfterReport([&] {
        auto* c = new CODE4;  // never closed: the process is killed with it open
        if (!Init(c, log("AXACTIVE.LOG"))) return 'i';
        DATA4* d = d4open(c, table().c_str());
        if (!d || !i4open(d, index().c_str())) return 'o';
        for (long id = 1; id <= kRows; ++id) {
            if (code4tranStart(c) != 0 || !Append(d, id, "committed", memo.c_str()) ||
                code4tranCommit(c) != 0)
                return 'n';
        }
        return 'y';
    });
    ASSERT_EQ(answer, 'y');
    ASSERT_GT(fs::file_size(PathOf("ROWS.FPT")), 16384u);

    std::string why;
    {
        ax::testing::FileSizeLimit full(8192);
        EXPECT_NE(log4Fix(log("AXACTIVE.LOG").c_str(), &why), 0);
    }
    EXPECT_NE(why.find("memo"), std::string::npos) << why;
    CODE4 c;
    ASSERT_TRUE(Init(&c, ""));
    EXPECT_EQ(d4open(&c, table().c_str()), nullptr);
    EXPECT_EQ(error4code(&c), xb::kErrDamaged);
    EXPECT_NE(
        std::string(error4text(&c)).find("repair of the table from its transaction log could not finish"),
        std::string::npos)
        << error4text(&c);
    std::string message;
    EXPECT_NE(xb::verifyTable(table().c_str(), index().c_str(), &message), 0) << "the folder check passes it";

    error4set(&c, 0);
    ASSERT_EQ(log4Fix(log("AXACTIVE.LOG").c_str(), &why), 0) << why;
    DATA4* d = d4open(&c, table().c_str());
    ASSERT_NE(d, nullptr) << error4text(&c);
    ASSERT_NE(i4open(d, index().c_str()), nullptr) << error4text(&c);
    EXPECT_EQ(d4recCountDo2(d), kRows);
    for (long id : {1L, kRows / 2, kRows}) EXPECT_EQ(Row(d, id), "committed/" + memo) << "row " << id;
    EXPECT_EQ(code4initUndo(&c), 0);
}

// A stop whose close could not write a table (its data file could not grow)
// writes it from its own log once it has the room: only what its own log
// marked is taken up, and a stop killed at any write that grows a file (the
// system's own kill, SIGXFSZ) leaves the rest to the next start's repair,
// which then brings back every committed row.
TEST_F(RepairTest, AStopsRepairTakesUpOnlyItsOwnTablesAndAKillAnywhereLeavesTheRestToTheNextStart) {
    constexpr long kFilled = 200, kCommitted = 20;
    const std::string other = PathOf("OTHER.AXT");
    {
        CODE4 c;
        ASSERT_TRUE(Init(&c, ""));
        DATA4* d = d4create(&c, table().c_str(), kRepairFields, kRepairTags);
        ASSERT_NE(d, nullptr) << error4text(&c);
        for (long id = 1; id <= kFilled; ++id) ASSERT_TRUE(Append(d, id, "filled", "filled memo"));
        DATA4* o = d4create(&c, other.c_str(), kRepairFields, kRepairTags);
        ASSERT_NE(o, nullptr) << error4text(&c);
        ASSERT_TRUE(Append(o, 1, "older", "older memo"));
        ASSERT_EQ(code4initUndo(&c), 0);
    }
    // Another writer's table, marked for its own log.
    ASSERT_EQ(ax::testing::RunKilledAfterReport([&] {
                  auto* c = new CODE4;  // never closed: the process is killed with it open
                  if (!Init(c, log("OTHER.LOG"))) return 'i';
                  DATA4* o = d4open(c, other.c_str());
                  return o && i4open(o, PathOf("OTHER.AXI").c_str()) && Update(o, 1, "newer", "newer memo") &&
                                 d4flush(o) == 0
                             ? 'y'
                             : 'n';
              }),
              'y');
    // The stop's close: committed rows its data file cannot take stay in its log.
    {
        CODE4 c;
        ASSERT_TRUE(Init(&c, log("AXACTIVE.LOG")));
        DATA4* d = d4open(&c, table().c_str());
        ASSERT_NE(d, nullptr) << error4text(&c);
        ASSERT_NE(i4open(d, index().c_str()), nullptr) << error4text(&c);
        ASSERT_EQ(code4tranStart(&c), 0);
        for (long id = kFilled + 1; id <= kFilled + kCommitted; ++id)
            ASSERT_TRUE(Append(d, id, "committed", ("committed memo " + std::to_string(id)).c_str()));
        ASSERT_EQ(code4tranCommit(&c), 0) << error4text(&c);
        ax::testing::FileSizeLimit full(fs::file_size(table()));
        EXPECT_EQ(d4close(d), xb::kErrWrite);
        EXPECT_EQ(code4initUndo(&c), 0);
    }
    std::vector<xb::Log4FixTable> left;
    ASSERT_EQ(log4TablesToFix(dir_.c_str(), &left), 0);
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].name, "OTHER");
    EXPECT_EQ(left[1].mark, xb::kOpenMarkClosedDiskFull);
    const std::string otherHead = Slurp(other).substr(0, 32);

    ax::testing::TempFolder stopped("ax_stop_repair");
    fs::copy(dir_, stopped.Path(), fs::copy_options::recursive);
    std::vector<std::optional<uintmax_t>> limits;
    for (uintmax_t size : ax::testing::FileSizesIn(dir_)) limits.emplace_back(size);
    limits.emplace_back(std::nullopt);
    int killedMarked = 0;
    for (const std::optional<uintmax_t>& limit : limits) {
        SCOPED_TRACE(limit ? "killed at a write past " + std::to_string(*limit) + " bytes" : "not killed");
        fs::remove_all(dir_);
        fs::copy(stopped.Path(), dir_, fs::copy_options::recursive);
        const char stop = ax::testing::RunKilledWhereStopped([&](const std::function<void(char)>& report) {
            if (limit) {
                const rlimit noCore{0, 0}, fileSize{*limit, RLIM_INFINITY};
                setrlimit(RLIMIT_CORE, &noCore);
                signal(SIGXFSZ, SIG_DFL);
                setrlimit(RLIMIT_FSIZE, &fileSize);
            }
            report(log4FixOwn(log("AXACTIVE.LOG").c_str()) == 0 ? 'y' : 'n');
        });
        ASSERT_EQ(log4TablesToFix(dir_.c_str(), &left), 0);
        const bool marked = std::any_of(left.begin(), left.end(), [](auto& t) { return t.name == "ROWS"; });
        if (stop == 0 && marked) ++killedMarked;
        if (!limit) {
            EXPECT_EQ(stop, 'y');
            EXPECT_FALSE(marked);
        }
        ASSERT_FALSE(left.empty()) << "the other writer's table is left to the next start";
        EXPECT_EQ(left[0].name, "OTHER");
        EXPECT_EQ(Slurp(other).substr(0, 32), otherHead) << "its mark as that writer left it";

        // The next start: the stop's log becomes the last one, and a table
        // the open refuses is repaired from it.
        fs::rename(log("AXACTIVE.LOG"), log("AXLAST.LOG"));
        if (marked) {
            std::string why;
            ASSERT_EQ(log4Fix(log("AXLAST.LOG").c_str(), &why), 0) << why;
        }
        CODE4 c;
        ASSERT_TRUE(Init(&c, ""));
        DATA4* d = d4open(&c, table().c_str());
        ASSERT_NE(d, nullptr) << error4text(&c);
        ASSERT_NE(i4open(d, index().c_str()), nullptr) << error4text(&c);
        EXPECT_EQ(d4recCountDo2(d), kFilled + kCommitted);
        for (long id : {1L, kFilled, kFilled + 1, kFilled + kCommitted})
            EXPECT_EQ(Row(d, id), id > kFilled ? "committed/committed memo " + std::to_string(id)
                                               : std::string("filled/filled memo"))
                << "row " << id;
        ASSERT_EQ(code4initUndo(&c), 0);
        std::string message;
        EXPECT_EQ(xb::verifyTable(table().c_str(), index().c_str(), &message), 0) << message;
    }
    EXPECT_GT(killedMarked, 0) << "a kill in the middle of the replay";
}

// Older folders name table files in any letter case. Asked for by upper-case
// names, such a table opens, packs, keeps a transaction log and is repaired
// after a killed writer, all under its own files' names: no file of another
// case appears beside them.
TEST_F(RepairTest, ATableFiledInOtherLetterCaseOpensPacksAndIsRepairedUnderItsOwnNames) {
    {
        CODE4 c;
        ASSERT_TRUE(Init(&c, ""));
        DATA4* d = d4create(&c, table().c_str(), kRepairFields, kRepairTags);
        ASSERT_NE(d, nullptr) << error4text(&c);
        for (long id = 1; id <= 3; ++id)
            ASSERT_TRUE(Append(d, id, "row", ("memo " + std::to_string(id)).c_str()));
        ASSERT_EQ(code4initUndo(&c), 0);
    }
    fs::rename(table(), PathOf("rows.axt"));
    fs::rename(PathOf("ROWS.FPT"), PathOf("Rows.fpt"));
    fs::rename(index(), PathOf("rows.Axi"));
    const std::vector<std::string> names = {"Log", "Rows.fpt", "rows.Axi", "rows.axt"};

    {
        CODE4 c;
        ASSERT_TRUE(Init(&c, log("AXLAST.LOG")));
        DATA4* d = d4open(&c, table().c_str());
        ASSERT_NE(d, nullptr) << error4text(&c);
        EXPECT_EQ(fs::path(d4fileName(d)).filename(), "rows.axt");
        ASSERT_NE(i4open(d, index().c_str()), nullptr) << error4text(&c);
        EXPECT_EQ(Row(d, 2), "row/memo 2");
        ASSERT_EQ(d4tagSelect(d, d4tag(d, "ID")), 0);
        ASSERT_EQ(d4seekDouble(d, 3.0), xb::kFound);
        ASSERT_EQ(d4delete(d), 0);
        ASSERT_EQ(d4pack(d), 0) << error4text(&c);
        ASSERT_EQ(d4memoCompress(d), 0) << error4text(&c);
        EXPECT_EQ(Row(d, 3), "missing");
        ASSERT_EQ(code4tranStart(&c), 0);
        ASSERT_TRUE(Update(d, 1, "committed", "committed memo"));
        ASSERT_EQ(code4tranCommit(&c), 0);
        ASSERT_EQ(code4initUndo(&c), 0);
    }
    EXPECT_EQ(Entries(), names);

    // Killed inside a transaction after one more commit: the repair, given the
    // log that names the table by its own file name, keeps the commit and
    // drops the rest.
    char answer = ax::testing::RunKilledAfterReport([&] {
        auto* c = new CODE4;  // never closed: the process is killed with it open
        if (!Init(c, log("AXACTIVE.LOG"))) return 'i';
        DATA4* d = d4open(c, table().c_str());
        if (!d || !i4open(d, index().c_str())) return 'o';
        bool ok = code4tranStart(c) == 0 && Update(d, 2, "again", "again memo") && code4tranCommit(c) == 0 &&
                  code4tranStart(c) == 0 && Update(d, 1, "lost", std::string(3000, 'x').c_str()) &&
                  Append(d, 7, "lost", "lost memo") && d4flush(d) == 0;
        return ok ? 'y' : 'n';
    });
    ASSERT_EQ(answer, 'y');
    ExpectRepairedWith(log("AXACTIVE.LOG"));
    {
        CODE4 c;
        ASSERT_TRUE(Init(&c, ""));
        DATA4* d = d4open(&c, table().c_str());
        ASSERT_NE(d, nullptr) << error4text(&c);
        ASSERT_NE(i4open(d, index().c_str()), nullptr) << error4text(&c);
        EXPECT_EQ(Row(d, 1), "committed/committed memo");
        EXPECT_EQ(Row(d, 2), "again/again memo");
        EXPECT_EQ(Row(d, 7), "missing");
        EXPECT_EQ(d4recCountDo2(d), 2);
        ASSERT_EQ(code4initUndo(&c), 0);
    }
    EXPECT_EQ(Entries(), names);

    // Two files that differ only in letter case: which one is meant cannot be
    // told, and the open says so.
    fs::copy_file(PathOf("rows.axt"), PathOf("ROWS.axt"));
    CODE4 c;
    ASSERT_TRUE(Init(&c, ""));
    EXPECT_EQ(d4open(&c, table().c_str()), nullptr);
    EXPECT_EQ(error4code(&c), xb::kErrFileNotFound);
    EXPECT_NE(std::string(error4text(&c)).find("several files have its name in other letter cases"),
              std::string::npos)
        << error4text(&c);
    code4initUndo(&c);
}

}  // namespace
