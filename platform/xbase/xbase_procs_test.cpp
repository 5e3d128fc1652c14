// Access modes between processes: a forked child holds the table open in one mode
// while this process tries to open it.
//   mode 2 - no other process may open the table;
//   mode 1 - other processes may only read it;
//   mode 0 - others may read and write it.
#include "platform/xbase/xbase.h"
#include "testing/temp_folder.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

namespace fs = std::filesystem;
namespace xb = ax::platform::xbase;

namespace {

const FIELD4INFO kProcFields[] = {{"ID", 'N', 6, 0, 0}, {"NAME", 'C', 10, 0, 0}, {nullptr, 0, 0, 0, 0}};

// A child process that holds the table open and obeys one-byte commands:
// 'a' appends a row with the next id and flushes, 'q' closes and exits.
// Every command, and the open itself, answers with the engine's result code.
class Holder {
public:
    Holder(const fs::path& table, int mode, bool readOnly) {
        int toChild[2], toParent[2];
        if (pipe(toChild) != 0 || pipe(toParent) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(toChild[1]);
            close(toParent[0]);
            serve(table, mode, readOnly, toChild[0], toParent[1]);
        }
        close(toChild[0]);
        close(toParent[1]);
        out_ = toChild[1];
        in_ = toParent[0];
        openResult = answer();
    }
    ~Holder() { quit(); }

    int command(char cmd) {
        if (write(out_, &cmd, 1) != 1) return -1000;
        return answer();
    }
    void quit() {
        if (pid_ <= 0) return;
        char q = 'q';
        if (write(out_, &q, 1) == 1) answer();
        int status = 0;
        waitpid(pid_, &status, 0);
        close(out_);
        close(in_);
        pid_ = -1;
    }

    int openResult = -1000;

private:
    int answer() {
        int rc = -1000;
        if (read(in_, &rc, sizeof rc) != ssize_t(sizeof rc)) return -1000;
        return rc;
    }

    [[noreturn]] static void serve(const fs::path& table, int mode, bool readOnly, int in, int out) {
        CODE4 c;
        code4initLow(&c, nullptr, xb::kInterfaceVersion, 0, 0);
        c.accessMode = mode;
        c.readOnly = readOnly;
        DATA4* d = d4open(&c, table.c_str());
        int rc = d ? 0 : error4code(&c);
        if (write(out, &rc, sizeof rc) != ssize_t(sizeof rc)) _exit(1);
        char cmd;
        while (read(in, &cmd, 1) == 1) {
            if (cmd == 'a' && d) {
                rc = d4appendStart(d, 0);
                if (rc == 0) rc = d4blank(d);
                if (rc == 0) rc = f4assignLong(d4field(d, "ID"), d4recCountDo2(d) + 1);
                if (rc == 0) rc = f4assign(d4field(d, "NAME"), "child");
                if (rc == 0) rc = d4append(d);
                if (rc == 0) rc = d4flush(d);
            } else if (cmd == 'q') {
                rc = d ? d4close(d) : 0;
                code4initUndo(&c);
                if (write(out, &rc, sizeof rc) != ssize_t(sizeof rc)) _exit(1);
                _exit(0);
            } else {
                rc = -1000;
            }
            if (write(out, &rc, sizeof rc) != ssize_t(sizeof rc)) _exit(1);
        }
        _exit(0);
    }

    pid_t pid_ = -1;
    int out_ = -1;
    int in_ = -1;
};

class AccessModes : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(folder_.empty());
        CODE4 c;
        ASSERT_EQ(code4initLow(&c, nullptr, xb::kInterfaceVersion, 0, 0), 0);
        DATA4* d = d4create(&c, table().c_str(), kProcFields, nullptr);
        ASSERT_NE(d, nullptr) << error4text(&c);
        ASSERT_EQ(d4appendStart(d, 0), 0);
        f4assignLong(d4field(d, "ID"), 1);
        f4assign(d4field(d, "NAME"), "first");
        ASSERT_EQ(d4append(d), 0);
        ASSERT_EQ(code4initUndo(&c), 0);
    }
    fs::path table() const { return folder_ / "MODES.AXT"; }

    // Tries an open from this process; returns 0 or the error code.
    int tryOpen(int mode, bool readOnly, long* rows = nullptr) {
        CODE4 c;
        code4initLow(&c, nullptr, xb::kInterfaceVersion, 0, 0);
        c.accessMode = mode;
        c.readOnly = readOnly;
        DATA4* d = d4open(&c, table().c_str());
        int rc = d ? 0 : error4code(&c);
        if (d && rows) *rows = d4recCountDo2(d);
        code4initUndo(&c);
        return rc;
    }

    ax::testing::TempFolder temp_{"ax_xbase_procs"};
    fs::path folder_{temp_.Path()};
};

TEST_F(AccessModes, DenyAllRefusesEveryOtherOpener) {
    Holder child(table(), xb::kAccessDenyAll, false);
    ASSERT_EQ(child.openResult, 0);
    EXPECT_EQ(tryOpen(xb::kAccessShared, false), xb::kErrInUse);
    EXPECT_EQ(tryOpen(xb::kAccessShared, true), xb::kErrInUse);
    EXPECT_EQ(tryOpen(xb::kAccessDenyWrite, false), xb::kErrInUse);
    EXPECT_EQ(tryOpen(xb::kAccessDenyAll, false), xb::kErrInUse) << "a second server on the same folder";
    EXPECT_EQ(child.command('a'), 0);
    child.quit();
    long rows = 0;
    EXPECT_EQ(tryOpen(xb::kAccessDenyAll, false, &rows), 0) << "the table is free once the holder is gone";
    EXPECT_EQ(rows, 2);
}

TEST_F(AccessModes, DenyWriteLetsOthersOnlyRead) {
    Holder child(table(), xb::kAccessDenyWrite, false);
    ASSERT_EQ(child.openResult, 0);
    ASSERT_EQ(child.command('a'), 0);
    long rows = 0;
    EXPECT_EQ(tryOpen(xb::kAccessShared, true, &rows), 0);
    EXPECT_EQ(rows, 2) << "a reader sees what the holder flushed";
    EXPECT_EQ(tryOpen(xb::kAccessShared, false), xb::kErrInUse);
    EXPECT_EQ(tryOpen(xb::kAccessDenyWrite, false), xb::kErrInUse);
    EXPECT_EQ(tryOpen(xb::kAccessDenyAll, false), xb::kErrInUse);
}

TEST_F(AccessModes, SharedLetsOthersReadAndWrite) {
    Holder child(table(), xb::kAccessShared, false);
    ASSERT_EQ(child.openResult, 0);
    // Exclusive modes are refused while another process writes the table.
    EXPECT_EQ(tryOpen(xb::kAccessDenyAll, false), xb::kErrInUse);
    EXPECT_EQ(tryOpen(xb::kAccessDenyWrite, false), xb::kErrInUse);

    CODE4 c;
    ASSERT_EQ(code4initLow(&c, nullptr, xb::kInterfaceVersion, 0, 0), 0);
    c.accessMode = xb::kAccessShared;
    DATA4* d = d4open(&c, table().c_str());
    ASSERT_NE(d, nullptr) << error4text(&c);
    // Both processes append while both hold the table open; no row is lost.
    ASSERT_EQ(child.command('a'), 0);
    ASSERT_EQ(d4appendStart(d, 0), 0);
    f4assignLong(d4field(d, "ID"), 3);
    f4assign(d4field(d, "NAME"), "parent");
    ASSERT_EQ(d4append(d), 0) << error4text(&c);
    ASSERT_EQ(d4flush(d), 0);
    // Rewriting the files would leave the other writer writing into the old ones.
    EXPECT_EQ(d4pack(d), xb::kErrInUse);
    ASSERT_EQ(child.command('a'), 0);
    ASSERT_EQ(code4initUndo(&c), 0);
    child.quit();

    ASSERT_EQ(code4initLow(&c, nullptr, xb::kInterfaceVersion, 0, 0), 0);
    c.readOnly = 1;
    d = d4open(&c, table().c_str());
    ASSERT_NE(d, nullptr) << error4text(&c);
    std::string names;
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
        std::string name(f4ptr(d4field(d, "NAME")), f4len(d4field(d, "NAME")));
        names += name.substr(0, name.find_last_not_of(' ') + 1) + ";";
    }
    EXPECT_EQ(names, "first;child;parent;child;");
    code4initUndo(&c);
}

// The open mark set by a writer's change is cleared by the last writer that
// changed the table, also when a writer that changed nothing outlives it; a
// writer that opens while another is closing does not take the mark for a crash.
TEST_F(AccessModes, TheLastChangingWriterClearsTheOpenMark) {
    for (int round = 0; round < 20; ++round) {
        Holder child(table(), xb::kAccessShared, false);
        ASSERT_EQ(child.openResult, 0);
        ASSERT_EQ(child.command('a'), 0);
        CODE4 c;
        ASSERT_EQ(code4initLow(&c, nullptr, xb::kInterfaceVersion, 0, 0), 0);
        DATA4* d = d4open(&c, table().c_str());
        ASSERT_NE(d, nullptr) << error4text(&c);
        if (round % 2 == 0) {
            child.quit();
        } else {
            // The child closes while this process opens the table again.
            std::thread closer([&] { child.quit(); });
            DATA4* again = d4open(&c, table().c_str());
            EXPECT_NE(again, nullptr) << error4text(&c);
            closer.join();
        }
        ASSERT_EQ(code4initUndo(&c), 0);
        EXPECT_EQ(tryOpen(xb::kAccessDenyAll, false), 0) << "round " << round << ": no writer died";
    }
}

TEST_F(AccessModes, AReaderKeepsOutAnExclusiveOpener) {
    Holder reader(table(), xb::kAccessShared, true);
    ASSERT_EQ(reader.openResult, 0);
    EXPECT_EQ(tryOpen(xb::kAccessDenyAll, false), xb::kErrInUse);
    EXPECT_EQ(tryOpen(xb::kAccessDenyWrite, false), 0) << "deny-write only keeps out other writers";
    EXPECT_EQ(tryOpen(xb::kAccessShared, false), 0);
}

// Two processes append to the same shared table at the same time, one through
// transactions and one with flushes; every row of both arrives exactly once.
TEST_F(AccessModes, SharedWritersAtTheSameTimeLoseNoRow) {
    constexpr int kRowsEach = 150;
    fs::create_directories(folder_ / "Log");
    pid_t kids[2];
    for (int w = 0; w < 2; ++w) {
        kids[w] = fork();
        ASSERT_GE(kids[w], 0);
        if (kids[w] != 0) continue;
        CODE4 c;
        if (code4initLow(&c, nullptr, xb::kInterfaceVersion, 0, 0) != 0) _exit(10);
        c.accessMode = xb::kAccessShared;
        std::string log = (folder_ / "Log" / ("W" + std::to_string(w) + ".LOG")).string();
        if (w == 0 && code4logCreate(&c, log.c_str(), nullptr) != 0) _exit(11);
        DATA4* d = d4open(&c, table().c_str());
        if (!d) {
            fprintf(stderr, "open: %d %s\n", error4code(&c), error4text(&c));
            _exit(12);
        }
        for (int i = 1; i <= kRowsEach; ++i) {
            if (w == 0 && code4tranStart(&c) != 0) _exit(13);
            if (d4appendStart(d, 0) != 0 || d4blank(d) != 0) _exit(14);
            f4assignLong(d4field(d, "ID"), (w + 1) * 1000 + i);
            f4assign(d4field(d, "NAME"), w ? "flush" : "commit");
            if (d4append(d) != 0) _exit(15);
            if (w == 0 ? code4tranCommit(&c) != 0 : d4flush(d) != 0) _exit(16);
        }
        if (code4initUndo(&c) != 0) _exit(17);
        _exit(0);
    }
    for (pid_t kid : kids) {
        int status = 0;
        ASSERT_EQ(waitpid(kid, &status, 0), kid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer status " << status;
    }

    CODE4 c;
    ASSERT_EQ(code4initLow(&c, nullptr, xb::kInterfaceVersion, 0, 0), 0);
    c.readOnly = 1;
    DATA4* d = d4open(&c, table().c_str());
    ASSERT_NE(d, nullptr) << error4text(&c);
    EXPECT_EQ(d4recCountDo2(d), 1 + 2 * kRowsEach);
    std::set<long> ids;
    int rows = 0;
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
        ++rows;
        long id = f4long(d4field(d, "ID"));
        EXPECT_TRUE(ids.insert(id).second) << "row " << id << " twice";
        std::string name(f4ptr(d4field(d, "NAME")), f4len(d4field(d, "NAME")));
        name = name.substr(0, name.find_last_not_of(' ') + 1);
        if (id > 1) {
            EXPECT_EQ(name, id > 2000 ? "flush" : "commit") << "row " << id;
        }
    }
    EXPECT_EQ(rows, 1 + 2 * kRowsEach);
    for (int w = 1; w <= 2; ++w) {
        for (int i = 1; i <= kRowsEach; ++i)
            EXPECT_TRUE(ids.count(w * 1000 + i)) << "row " << w * 1000 + i << " lost";
    }
    code4initUndo(&c);
}

}  // namespace
