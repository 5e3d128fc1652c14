// Crash test: a forked writer runs transactions across two tables and reports each
// commit through a pipe as it begins and once it has returned; it is killed with
// SIGKILL at a point chosen by those reports (after a random number of them, often
// just after a commit began), so a loaded machine tests the same as an idle one. The folder is then repaired and opened as
// the database layer does it, and checked:
//   atomicity  - each transaction is whole or absent: the transfer journal holds
//                every committed transaction up to some m, in order, and no
//                rolled-back one, and the account balances and last-transaction
//                marks equal a replay of that journal;
//   durability - every transaction the writer reported is at most m.
// The same folder goes through every trial, so repair is also tested on a folder that
// has been repaired before. Further tests do the same while another process shares
// the tables, and for flushed writes outside transactions and packs.
// AX_CRASH_TRIALS sets the number of trials.
#include "platform/xbase/xbase.h"
#include "testing/temp_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
namespace xb = ax::platform::xbase;

namespace {

constexpr int kAccounts = 8;
constexpr long kStartBalance = 1000;

// The transfer of transaction k, derived from k alone so that the checker can
// replay the journal without trusting anything else in it.
struct Transfer {
    int from;
    int to;
    long amount;
};
Transfer transferOf(long k) {
    std::mt19937 rng(unsigned(k) * 2654435761u);
    Transfer t;
    t.from = 1 + int(rng() % kAccounts);
    t.to = 1 + int((t.from + rng() % (kAccounts - 1)) % kAccounts);
    t.amount = 1 + long(rng() % 50);
    return t;
}
// Every fifth transaction is rolled back, so the committed ones skip its number.
long nextCommitted(long k) {
    return (k + 1) % 5 == 0 ? k + 2 : k + 1;
}

std::string memoOf(long k) {
    std::string s = "transfer " + std::to_string(k) + ":";
    s.append(size_t(k * 37 % 900), char('a' + k % 26));
    return s;
}

const FIELD4INFO kAccountFields[] = {
    {"ID", 'N', 4, 0, 0}, {"BAL", 'N', 12, 0, 0}, {"LASTTX", 'N', 10, 0, 0}, {nullptr, 0, 0, 0, 0}};
const TAG4INFO kAccountTags[] = {{"ID", "ID", nullptr, xb::kErrUnique, 0}, {nullptr, nullptr, nullptr, 0, 0}};
const FIELD4INFO kJournalFields[] = {{"TX", 'N', 10, 0, 0},   {"FROMID", 'N', 4, 0, 0},
                                     {"TOID", 'N', 4, 0, 0},  {"AMOUNT", 'N', 8, 0, 0},
                                     {"NOTE", 'M', 10, 0, 0}, {nullptr, 0, 0, 0, 0}};
const TAG4INFO kJournalTags[] = {{"TX", "TX", nullptr, xb::kErrUnique, 0}, {nullptr, nullptr, nullptr, 0, 0}};

class CrashTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(temp_.Path().empty());
        temp_.KeepOnFailure();
        // The database is a folder inside the temporary one, so that a trial can move it.
        folder_ = fs::path(temp_.Path()) / "db";
        fs::create_directories(folder_ / "Log");
        CODE4 c;
        ASSERT_EQ(code4initLow(&c, nullptr, xb::kInterfaceVersion, 0, 0), 0);
        DATA4* a = d4create(&c, accounts().c_str(), kAccountFields, kAccountTags);
        ASSERT_NE(a, nullptr) << error4text(&c);
        for (int i = 1; i <= kAccounts; ++i) {
            ASSERT_EQ(d4appendStart(a, 0), 0);
            ASSERT_EQ(d4blank(a), 0);
            f4assignLong(d4field(a, "ID"), i);
            f4assignLong(d4field(a, "BAL"), kStartBalance);
            f4assignLong(d4field(a, "LASTTX"), 0);
            ASSERT_EQ(d4append(a), 0) << error4text(&c);
        }
        DATA4* j = d4create(&c, journal().c_str(), kJournalFields, kJournalTags);
        ASSERT_NE(j, nullptr) << error4text(&c);
        ASSERT_EQ(code4initUndo(&c), 0);
    }

    fs::path accounts() const { return folder_ / "ACCOUNTS.AXT"; }
    fs::path journal() const { return folder_ / "JOURNAL.AXT"; }
    fs::path log() const { return folder_ / "Log" / "AXACTIVE.LOG"; }
    static fs::path indexOf(fs::path table) { return table.replace_extension(".AXI"); }

    // A writer's context with both tables open and the accounts selected in id
    // order; any fault ends the child.
    struct TransferTables {
        CODE4 c;
        DATA4* a = nullptr;
        DATA4* j = nullptr;
        FIELD4* bal = nullptr;
        FIELD4* last = nullptr;
    };
    void openTransferTables(TransferTables* w, int mode) {
        if (code4initLow(&w->c, nullptr, xb::kInterfaceVersion, 0, 0) != 0) _exit(10);
        w->c.accessMode = mode;
        if (code4logCreate(&w->c, log().c_str(), nullptr) != 0) _exit(11);
        w->a = d4open(&w->c, accounts().c_str());
        w->j = d4open(&w->c, journal().c_str());
        if (!w->a || !w->j || !i4open(w->a, indexOf(accounts()).c_str()) ||
            !i4open(w->j, indexOf(journal()).c_str()))
            _exit(12);
        TAG4* byId = d4tag(w->a, "ID");
        if (!byId || d4tagSelect(w->a, byId) != 0) _exit(13);
        w->bal = d4field(w->a, "BAL");
        w->last = d4field(w->a, "LASTTX");
    }

    // Transaction k: moves money between two accounts, marks both with k and adds
    // journal row k; every fifth one is rolled back after the same work under a
    // negative number. False when it was rolled back; true when it waits for its
    // commit.
    static bool runTransfer(TransferTables& w, long k) {
        bool rollback = k % 5 == 0;
        long tx = rollback ? -k : k;
        Transfer t = transferOf(k);
        if (code4tranStart(&w.c) != 0) _exit(14);
        if (d4seekDouble(w.a, t.from) != xb::kFound) _exit(15);
        f4assignLong(w.bal, f4long(w.bal) - t.amount);
        f4assignLong(w.last, tx);
        if (d4seekDouble(w.a, t.to) != xb::kFound) _exit(16);
        f4assignLong(w.bal, f4long(w.bal) + t.amount);
        f4assignLong(w.last, tx);
        if (d4appendStart(w.j, 0) != 0 || d4blank(w.j) != 0) _exit(17);
        f4assignLong(d4field(w.j, "TX"), tx);
        f4assignLong(d4field(w.j, "FROMID"), t.from);
        f4assignLong(d4field(w.j, "TOID"), t.to);
        f4assignLong(d4field(w.j, "AMOUNT"), t.amount);
        std::string memo = memoOf(k);
        f4memoAssignN(d4field(w.j, "NOTE"), memo.data(), unsigned(memo.size()));
        if (d4append(w.j) != 0) _exit(18);
        if (!rollback) return true;
        if (code4tranRollback(&w.c) != 0) _exit(19);
        return false;
    }

    // The writer: runs transactions from firstTx on and never returns.
    [[noreturn]] void writer(long firstTx, int reportFd, int mode = xb::kAccessDenyAll) {
        TransferTables w;
        openTransferTables(&w, mode);
        for (long k = firstTx;; ++k) {
            if (!runTransfer(w, k)) continue;
            // -k: the commit begins; k: it has returned.
            long starting = -k;
            if (write(reportFd, &starting, sizeof starting) != ssize_t(sizeof starting)) _exit(21);
            if (code4tranCommit(&w.c) != 0) _exit(20);
            if (write(reportFd, &k, sizeof k) != ssize_t(sizeof k)) _exit(21);
        }
    }

    // The same transactions from several threads sharing one context, as the server's
    // saves do: each takes the turn (a mutex), runs transaction k (numbered in the
    // turn, so that the log holds them in order), queues its commit and leaves the
    // turn, then waits for the log sync outside it. -k: queued; k: the wait said
    // durable. Never returns.
    [[noreturn]] void groupWriter(long firstTx, int reportFd, int threads) {
        TransferTables w;
        openTransferTables(&w, xb::kAccessDenyAll);
        std::mutex turn;
        long next = firstTx;
        auto run = [&] {
            for (;;) {
                long k = 0;
                long long ticket = 0;
                {
                    std::lock_guard held(turn);
                    k = next++;
                    if (!runTransfer(w, k)) continue;
                    long queued = -k;
                    if (write(reportFd, &queued, sizeof queued) != ssize_t(sizeof queued)) _exit(21);
                    if (code4tranCommitQueue(&w.c, &ticket) != 0) _exit(20);
                }
                if (code4tranCommitWait(&w.c, ticket) != 0) _exit(22);
                if (write(reportFd, &k, sizeof k) != ssize_t(sizeof k)) _exit(21);
            }
        };
        std::vector<std::thread> workers;
        for (int i = 1; i < threads; ++i) workers.emplace_back(run);
        run();
        _exit(31);
    }

    // Forks a writer that reports its progress through a pipe in messages of type
    // Message (run gets the writing end and never returns) and kills it with SIGKILL
    // at a point chosen by its progress, not by the clock: once killHere(message,
    // count) is true for a message that arrived (count = messages so far; it is also
    // asked once with count 0 before any), plus a random extra of up to maxExtraUs.
    // The writer has then done at least that much work however loaded the machine
    // is. Returns every message it sent before it died; a writer that ends on its own
    // is a test failure.
    template <class Message>
    std::vector<Message> killWriter(std::mt19937& rng,
                                    const std::function<bool(const Message&, size_t)>& killHere,
                                    int maxExtraUs, const std::function<void(int)>& run) {
        std::vector<Message> got;
        int fds[2];
        if (pipe(fds) != 0) {
            ADD_FAILURE() << "pipe: " << std::strerror(errno);
            return got;
        }
        pid_t pid = fork();
        if (pid < 0) {
            ADD_FAILURE() << "fork: " << std::strerror(errno);
            return got;
        }
        if (pid == 0) {
            close(fds[0]);
            run(fds[1]);
            _exit(30);
        }
        close(fds[1]);
        auto extra = std::chrono::microseconds(std::uniform_int_distribution<int>(0, maxExtraUs)(rng));
        Message m{};
        bool killed = false;
        auto killNow = [&] {
            std::this_thread::sleep_for(extra);
            kill(pid, SIGKILL);
            killed = true;
        };
        if (killHere(m, 0)) killNow();
        while (read(fds[0], &m, sizeof m) == ssize_t(sizeof m)) {
            got.push_back(m);
            if (!killed && killHere(m, got.size())) killNow();
        }
        close(fds[0]);
        int status = 0;
        if (!killed) kill(pid, SIGKILL);
        if (waitpid(pid, &status, 0) != pid || !killed || !WIFSIGNALED(status)) {
            ADD_FAILURE() << "the writer stopped by itself with status " << WEXITSTATUS(status) << " after "
                          << got.size() << " reports";
        }
        return got;
    }

    // Opens a table as the database layer does: a damaged table is repaired once
    // from the log of the run that died, then opened again.
    DATA4* openRepairing(CODE4* c, const fs::path& table, bool* repaired) {
        DATA4* d = d4open(c, table.c_str());
        if (d || error4code(c) != xb::kErrDamaged) return d;
        error4set(c, 0);
        std::string why;
        int rc = log4Fix(log().c_str(), &why);
        EXPECT_EQ(rc, 0) << "repair: " << why;
        *repaired = true;
        return d4open(c, table.c_str());
    }
    DATA4* openWithIndex(CODE4* c, const fs::path& table, bool* repaired) {
        DATA4* d = openRepairing(c, table, repaired);
        if (d && !i4open(d, indexOf(table).c_str())) {
            ADD_FAILURE() << table << ": index: " << error4text(c);
            d4close(d);
            return nullptr;
        }
        return d;
    }

    // Checks the folder after a crash; returns the last transaction present.
    // upper: the last transaction that may be present (-1: one after the last reported).
    long checkFolder(long reported, long trial, int mode = xb::kAccessDenyAll, long upper = -1) {
        CODE4 c;
        EXPECT_EQ(code4initLow(&c, nullptr, xb::kInterfaceVersion, 0, 0), 0);
        c.accessMode = mode;
        bool repaired = false;
        DATA4* j = openWithIndex(&c, journal(), &repaired);
        EXPECT_NE(j, nullptr) << "trial " << trial << ": journal: " << error4text(&c);
        DATA4* a = j ? openWithIndex(&c, accounts(), &repaired) : nullptr;
        EXPECT_NE(a, nullptr) << "trial " << trial << ": accounts: " << error4text(&c);
        if (!a || !j) {
            code4initUndo(&c);
            return -1;
        }

        // The journal: the committed transactions up to m in order, each whole, nothing
        // rolled back.
        long m = 0;
        long balances[kAccounts + 1];
        long lastTx[kAccounts + 1] = {};
        for (long& b : balances) b = kStartBalance;
        FIELD4* tx = d4field(j, "TX");
        for (int rc = d4top(j); rc == 0 && !d4eof(j); rc = d4skip(j, 1)) {
            long k = f4long(tx);
            EXPECT_EQ(k, nextCommitted(m)) << "trial " << trial << ": journal row " << d4recNo(j);
            EXPECT_FALSE(d4deleted(j));
            Transfer t = transferOf(k);
            EXPECT_EQ(f4long(d4field(j, "FROMID")), t.from);
            EXPECT_EQ(f4long(d4field(j, "TOID")), t.to);
            EXPECT_EQ(f4long(d4field(j, "AMOUNT")), t.amount);
            FIELD4* note = d4field(j, "NOTE");
            EXPECT_EQ(std::string(f4memoPtr(note), f4memoLen(note)), memoOf(k))
                << "trial " << trial << " tx " << k;
            if (k != nextCommitted(m)) break;
            m = k;
            balances[t.from] -= t.amount;
            balances[t.to] += t.amount;
            lastTx[t.from] = lastTx[t.to] = k;
        }
        EXPECT_EQ(d4recCountDo2(j), m - m / 5) << "trial " << trial;
        EXPECT_GE(m, reported) << "trial " << trial << ": a reported commit is lost";
        // The writer reports after commit returns, so at most one commit is unreported.
        EXPECT_LE(m, upper >= 0 ? upper : nextCommitted(reported)) << "trial " << trial;

        // Seeks on the journal's tag find every transaction.
        TAG4* byTx = d4tag(j, "TX");
        EXPECT_NE(byTx, nullptr);
        if (byTx && m > 0) {
            d4tagSelect(j, byTx);
            for (long k : {1L, m}) EXPECT_EQ(d4seekDouble(j, double(k)), xb::kFound) << "tx " << k;
            EXPECT_EQ(d4seekDouble(j, double(nextCommitted(m))), xb::kEof);
        }

        // The accounts equal the replay of the journal.
        long rows = 0;
        for (int rc = d4top(a); rc == 0 && !d4eof(a); rc = d4skip(a, 1)) {
            ++rows;
            long id = f4long(d4field(a, "ID"));
            EXPECT_EQ(id, rows);
            if (id < 1 || id > kAccounts) break;
            EXPECT_EQ(f4long(d4field(a, "BAL")), balances[id])
                << "trial " << trial << " account " << id << " after tx " << m;
            EXPECT_EQ(f4long(d4field(a, "LASTTX")), lastTx[id]) << "trial " << trial << " account " << id;
        }
        EXPECT_EQ(rows, kAccounts);
        EXPECT_EQ(code4initUndo(&c), 0);
        repairs_ += repaired;
        return m;
    }

    ax::testing::TempFolder temp_{"ax_xbase_crash"};
    fs::path folder_;
    int repairs_ = 0;
};

int trials() {
    const char* env = std::getenv("AX_CRASH_TRIALS");
    int n = env ? std::atoi(env) : 0;
    return n > 0 ? n : 40;
}

TEST_F(CrashTest, EveryTransactionIsWholeOrAbsentAndEveryReportedCommitSurvives) {
    std::mt19937 rng(20261214);
    long committed = 0;  // last transaction present after the previous trial
    int killsInCommit = 0;
    const fs::path home = folder_;
    int n = trials();
    for (int trial = 1; trial <= n; ++trial) {
        // Each commit sends two reports (begins, has returned): an odd count kills the
        // writer just after a commit began, an even one between transactions; 0 kills
        // it before it has opened the tables.
        size_t killAfter = std::uniform_int_distribution<size_t>(0, 24)(rng);
        std::vector<long> got = killWriter<long>(
            rng, [&](long, size_t seen) { return seen == killAfter; }, 2000,
            [&](int out) { writer(committed + 1, out); });
        ASSERT_FALSE(HasFailure()) << "trial " << trial;

        long reported = committed;
        bool inCommit = false;
        for (long k : got) {
            EXPECT_EQ(k < 0 ? -k : k, nextCommitted(reported));
            inCommit = k < 0;
            if (k > 0) reported = k;
        }
        killsInCommit += inCommit;

        // Now and then the crashed folder moves before the repair: the log and the
        // tables must not depend on where the folder was.
        if (trial % 5 == 0) {
            fs::path moved = folder_ == home ? fs::path(home.string() + "-moved") : home;
            fs::rename(folder_, moved);
            folder_ = moved;
        }

        long m = checkFolder(reported, trial);
        ASSERT_FALSE(HasFailure()) << "trial " << trial << " (killed after " << killAfter << " reports, "
                                   << reported << " reported)";
        ASSERT_GE(m, committed);
        committed = m;
    }
    std::printf("%d trials, %ld transactions committed, %d repairs, %d kills inside a commit\n", n, committed,
                repairs_, killsInCommit);
    EXPECT_GT(committed, 0);
    EXPECT_GT(repairs_, 0);
    // About half of the kills come right after a commit began.
    if (n >= 20) {
        EXPECT_GT(killsInCommit, 0);
    }

    // Every table of the repaired folder reads back whole, memos and tags included.
    for (const fs::path& table : {accounts(), journal()}) {
        std::string why;
        EXPECT_EQ(xb::verifyTable(table.c_str(), indexOf(table).c_str(), &why), 0) << table << ": " << why;
    }
}

// Group commit: four threads queue commits into one context and wait for the shared
// log sync outside their turn; the writer dies at random moments, often between a
// queued commit and its sync. Every transaction is whole or absent, every one a
// thread was told is durable is there, and none beyond the last one queued.
TEST_F(CrashTest, ConcurrentQueuedCommitsKilledAnywhereKeepWhatEachWasTold) {
    std::mt19937 rng(20261215);
    long committed = 0;
    int queuedUnsynced = 0;  // kills with a queued commit whose wait had not returned
    int n = std::max(10, trials() / 2);
    for (int trial = 1; trial <= n; ++trial) {
        size_t killAfter = std::uniform_int_distribution<size_t>(0, 40)(rng);
        std::vector<long> got = killWriter<long>(
            rng, [&](long, size_t seen) { return seen == killAfter; }, 1500,
            [&](int out) { groupWriter(committed + 1, out, 4); });
        ASSERT_FALSE(HasFailure()) << "trial " << trial;

        long told = committed;    // the highest transaction a thread was told is durable
        long queued = committed;  // the highest one queued
        std::set<long> waiting;
        for (long k : got) {
            if (k < 0) {
                queued = std::max(queued, -k);
                waiting.insert(-k);
            } else {
                told = std::max(told, k);
                waiting.erase(k);
            }
        }
        queuedUnsynced += !waiting.empty();
        long m = checkFolder(told, trial, xb::kAccessDenyAll, queued);
        ASSERT_FALSE(HasFailure()) << "trial " << trial << " (killed after " << killAfter << " reports, " << told
                                   << " told, " << queued << " queued)";
        ASSERT_GE(m, committed);
        committed = m;
    }
    std::printf("%d trials, %ld transactions committed, %d repairs, %d kills with a commit waiting\n", n,
                committed, repairs_, queuedUnsynced);
    EXPECT_GT(committed, 0);
    EXPECT_GT(queuedUnsynced, 0);
}

// Shared mode: another writer holds both tables open while the transaction writer
// is killed, and closes them afterwards. The killed writer's reported commits must
// still be found (repairing from its log when the tables say so).
TEST_F(CrashTest, ASharedWriterClosingAfterACrashHidesNoCommit) {
    std::mt19937 rng(77);
    long committed = 0;
    int n = std::max(5, trials() / 4);
    for (int trial = 1; trial <= n; ++trial) {
        int hold[2], ready[2];
        ASSERT_EQ(pipe(hold), 0);
        ASSERT_EQ(pipe(ready), 0);
        pid_t other = fork();
        ASSERT_GE(other, 0);
        if (other == 0) {
            close(hold[1]);
            close(ready[0]);
            CODE4 c;
            code4initLow(&c, nullptr, xb::kInterfaceVersion, 0, 0);
            c.accessMode = xb::kAccessShared;
            DATA4* a = d4open(&c, accounts().c_str());
            DATA4* j = d4open(&c, journal().c_str());
            char ok = a && j ? 1 : 0;
            if (write(ready[1], &ok, 1) != 1) _exit(1);
            char cmd;
            if (read(hold[0], &cmd, 1) < 0) _exit(1);
            code4initUndo(&c);
            _exit(0);
        }
        close(hold[0]);
        close(ready[1]);
        char ok = 0;
        ASSERT_EQ(read(ready[0], &ok, 1), 1);
        close(ready[0]);
        ASSERT_EQ(ok, 1) << "trial " << trial << ": the other writer could not open the tables";

        size_t killAfter = std::uniform_int_distribution<size_t>(1, 24)(rng);
        std::vector<long> got = killWriter<long>(
            rng, [&](long, size_t seen) { return seen == killAfter; }, 2000,
            [&](int out) {
                close(hold[1]);
                writer(committed + 1, out, xb::kAccessShared);
            });
        ASSERT_FALSE(HasFailure()) << "trial " << trial;
        long reported = committed;
        for (long k : got) {
            if (k > 0) reported = k;
        }

        // The other writer closes its tables only now.
        char go = 'q';
        ASSERT_EQ(write(hold[1], &go, 1), 1);
        close(hold[1]);
        int status = 0;
        ASSERT_EQ(waitpid(other, &status, 0), other);

        long m = checkFolder(reported, trial, xb::kAccessShared);
        ASSERT_FALSE(HasFailure()) << "trial " << trial << ": " << reported << " reported";
        committed = m;
    }
    std::printf("%d trials, %ld transactions committed, %d repairs\n", n, committed, repairs_);
    EXPECT_GT(committed, 0);
    EXPECT_GT(repairs_, 0);
}

// The writer grows a table with a wide key far past a small page cache, so that
// index pages leave the cache for the index file all the time and the kill often
// lands on them. The repair must rebuild that index (nothing in it is trusted):
// afterwards both tags hold every committed row once, in order, and the next open
// takes the rebuilt index as it is (a seek reads a few pages, not the rows).
TEST_F(CrashTest, IndexPagesOfAKilledWriterAreRebuiltNotTrusted) {
    const fs::path big = folder_ / "BIG.AXT";
    constexpr long kBatch = 50;  // rows per transaction
    static const FIELD4INFO fields[] = {
        {"ID", 'N', 8, 0, 0}, {"NAME", 'C', 120, 0, 0}, {nullptr, 0, 0, 0, 0}};
    static const TAG4INFO tags[] = {{"ID", "ID", nullptr, xb::kErrUnique, 0},
                                    {"NAME", "NAME", nullptr, 0, 0},
                                    {nullptr, nullptr, nullptr, 0, 0}};
    auto nameOf = [](long id) {
        return std::to_string((unsigned long)(id)*2654435761ul % 1000003ul) + " row " + std::to_string(id);
    };
    {
        CODE4 c;
        ASSERT_EQ(code4initLow(&c, nullptr, xb::kInterfaceVersion, 0, 0), 0);
        ASSERT_NE(d4create(&c, big.c_str(), fields, tags), nullptr) << error4text(&c);
        ASSERT_EQ(code4initUndo(&c), 0);
    }
    std::mt19937 rng(9);
    long committed = 0;
    int n = std::max(5, trials() / 4);
    for (int trial = 1; trial <= n; ++trial) {
        size_t killAfter = std::uniform_int_distribution<size_t>(1, 12)(rng);
        std::vector<long> got = killWriter<long>(
            rng, [&](long, size_t seen) { return seen == killAfter; }, 2000,
            [&](int out) {
                CODE4 c;
                if (code4initLow(&c, nullptr, xb::kInterfaceVersion, 0, 0) != 0) _exit(10);
                c.cacheSize = 64 << 10;
                c.accessMode = xb::kAccessDenyAll;
                if (code4logCreate(&c, log().c_str(), nullptr) != 0) _exit(11);
                DATA4* d = d4open(&c, big.c_str());
                if (!d || !i4open(d, indexOf(big).c_str())) _exit(12);
                for (long first = committed + 1;; first += kBatch) {
                    if (code4tranStart(&c) != 0) _exit(13);
                    for (long id = first; id < first + kBatch; ++id) {
                        if (d4appendStart(d, 0) != 0) _exit(14);
                        f4assignLong(d4field(d, "ID"), id);
                        f4assign(d4field(d, "NAME"), nameOf(id).c_str());
                        if (d4append(d) != 0) _exit(15);
                    }
                    if (code4tranCommit(&c) != 0) _exit(16);
                    long last = first + kBatch - 1;
                    if (write(out, &last, sizeof last) != ssize_t(sizeof last)) _exit(17);
                }
            });
        ASSERT_FALSE(HasFailure()) << "trial " << trial;
        long reported = got.empty() ? committed : got.back();

        CODE4 c;
        ASSERT_EQ(code4initLow(&c, nullptr, xb::kInterfaceVersion, 0, 0), 0);
        c.accessMode = xb::kAccessDenyAll;
        bool repaired = false;
        DATA4* d = openWithIndex(&c, big, &repaired);
        ASSERT_NE(d, nullptr) << "trial " << trial << ": " << error4text(&c);
        repairs_ += repaired;
        long rows = d4recCountDo2(d);
        SCOPED_TRACE("trial " + std::to_string(trial) + ": " + std::to_string(rows) + " rows, " +
                     std::to_string(reported) + " reported");
        EXPECT_EQ(rows % kBatch, 0);
        EXPECT_GE(rows, reported);
        EXPECT_LE(rows, reported + kBatch);
        d4tagSelect(d, d4tag(d, "ID"));
        long expect = 1;
        for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1), ++expect) {
            ASSERT_EQ(f4long(d4field(d, "ID")), expect);
        }
        EXPECT_EQ(expect - 1, rows);
        d4tagSelect(d, d4tag(d, "NAME"));
        std::string last;
        long seen = 0;
        for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1), ++seen) {
            std::string name(f4ptr(d4field(d, "NAME")), 120);
            ASSERT_LE(last, name);
            ASSERT_EQ(name.substr(0, name.find_last_not_of(' ') + 1), nameOf(f4long(d4field(d, "ID"))));
            last = name;
        }
        EXPECT_EQ(seen, rows);
        ASSERT_EQ(code4initUndo(&c), 0);

        // The next open trusts the rebuilt index: one seek reads a few pages.
        const uint64_t dataSize = fs::file_size(big);
        xb::IoCounters before = xb::ioCounters();
        ASSERT_EQ(code4initLow(&c, nullptr, xb::kInterfaceVersion, 0, 0), 0);
        c.accessMode = xb::kAccessDenyAll;
        d = openWithIndex(&c, big, &repaired);
        ASSERT_NE(d, nullptr);
        d4tagSelect(d, d4tag(d, "ID"));
        if (rows > 0) {
            EXPECT_EQ(d4seekDouble(d, double(rows)), xb::kFound);
        }
        ASSERT_EQ(code4initUndo(&c), 0);
        uint64_t read = xb::ioCounters().bytesRead - before.bytesRead;
        if (dataSize > (96 << 10)) {
            EXPECT_LT(read, dataSize / 4) << "the index was built again at open";
        }
        ASSERT_FALSE(HasFailure());
        committed = rows;
    }
    std::printf("%d trials, %ld rows, %d repairs\n", n, committed, repairs_);
    EXPECT_GT(committed, 1000);
    EXPECT_GT(repairs_, 0);
}

// Writes outside transactions are durable once d4flush returns, and a pack or a
// memo compress is all or nothing. The writer appends row i, marks row i-3
// deleted, flushes and reports i; every seventh row it packs the table, every
// eleventh it compresses the memo file.
class FlushCrash : public CrashTest {
protected:
    enum Message : long { kFlushed = 1, kPackStarts = 2, kPackEnds = 3 };
    struct Report {
        long kind;
        long row;
    };

    fs::path rows() const { return folder_ / "ROWS.AXT"; }

    void createRows() {
        CODE4 c;
        ASSERT_EQ(code4initLow(&c, nullptr, xb::kInterfaceVersion, 0, 0), 0);
        static const FIELD4INFO fields[] = {
            {"ID", 'N', 8, 0, 0}, {"NOTE", 'M', 10, 0, 0}, {nullptr, 0, 0, 0, 0}};
        static const TAG4INFO tags[] = {{"ID", "ID", nullptr, xb::kErrUnique, 0},
                                        {nullptr, nullptr, nullptr, 0, 0}};
        ASSERT_NE(d4create(&c, rows().c_str(), fields, tags), nullptr) << error4text(&c);
        ASSERT_EQ(code4initUndo(&c), 0);
    }

    [[noreturn]] void flushWriter(long first, int reportFd) {
        CODE4 c;
        if (code4initLow(&c, nullptr, xb::kInterfaceVersion, 0, 0) != 0) _exit(10);
        c.accessMode = xb::kAccessDenyAll;
        if (code4logCreate(&c, log().c_str(), nullptr) != 0) _exit(11);
        DATA4* d = d4open(&c, rows().c_str());
        if (!d || !i4open(d, indexOf(rows()).c_str())) _exit(12);
        TAG4* byId = d4tag(d, "ID");
        FIELD4* id = d4field(d, "ID");
        FIELD4* note = d4field(d, "NOTE");
        auto report = [&](long kind, long row) {
            Report r{kind, row};
            if (write(reportFd, &r, sizeof r) != ssize_t(sizeof r)) _exit(21);
        };
        for (long i = first;; ++i) {
            if (d4tagSelect(d, nullptr) != 0 || d4appendStart(d, 0) != 0 || d4blank(d) != 0) _exit(13);
            f4assignLong(id, i);
            std::string memo = memoOf(i);
            f4memoAssignN(note, memo.data(), unsigned(memo.size()));
            if (d4append(d) != 0) _exit(14);
            if (i - 3 >= first) {
                d4tagSelect(d, byId);
                if (d4seekDouble(d, double(i - 3)) != xb::kFound || d4delete(d) != 0) _exit(15);
            }
            if (d4flush(d) != 0) _exit(16);
            report(kFlushed, i);
            if (i % 7 == 0 || i % 11 == 0) {
                report(kPackStarts, i);
                if ((i % 7 == 0 ? d4pack(d) : d4memoCompress(d)) != 0) _exit(17);
                report(kPackEnds, i);
            }
        }
    }
};

TEST_F(FlushCrash, FlushedRowsAndPacksSurviveAKill) {
    createRows();
    ASSERT_FALSE(HasFatalFailure());
    std::mt19937 rng(1214);
    std::map<long, bool> before;  // id -> live, as found after the previous trial
    int killsInPack = 0;
    long rowsFlushed = 0;
    int n = trials();
    for (int trial = 1; trial <= n; ++trial) {
        long first = before.empty() ? 1 : before.rbegin()->first + 1;
        // Every seventh or eleventh row packs or compresses: its reports go "flushed"
        // and, around the rewrite, "starts" and "ends". Half of the trials kill the
        // writer right after its first or second rewrite started, the others after a
        // random report (0: before it opened the table).
        size_t killAfter = std::uniform_int_distribution<size_t>(0, 30)(rng);
        int packsBeforeKill = trial % 2 == 0 ? 1 + int(rng() % 2) : 0;
        int packs = 0;
        std::vector<Report> got = killWriter<Report>(
            rng,
            [&](const Report& r, size_t seen) {
                if (packsBeforeKill == 0) return seen == killAfter;
                return seen > 0 && r.kind == kPackStarts && ++packs == packsBeforeKill;
            },
            2000, [&](int out) { flushWriter(first, out); });
        ASSERT_FALSE(HasFailure()) << "trial " << trial;
        long flushed = first - 1;
        bool inPack = false;
        for (const Report& r : got) {
            if (r.kind == kFlushed) flushed = r.row;
            inPack = r.kind == kPackStarts;
        }
        killsInPack += inPack;
        rowsFlushed += flushed - (first - 1);

        CODE4 c;
        ASSERT_EQ(code4initLow(&c, nullptr, xb::kInterfaceVersion, 0, 0), 0);
        bool repaired = false;
        DATA4* d = openWithIndex(&c, rows(), &repaired);
        ASSERT_NE(d, nullptr) << "trial " << trial << ": " << error4text(&c);
        repairs_ += repaired;
        std::map<long, bool> now;
        FIELD4* note = d4field(d, "NOTE");
        for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
            long id = f4long(d4field(d, "ID"));
            EXPECT_TRUE(now.emplace(id, !d4deleted(d)).second)
                << "trial " << trial << ": row " << id << " twice";
            EXPECT_EQ(std::string(f4memoPtr(note), f4memoLen(note)), memoOf(id))
                << "trial " << trial << " row " << id;
        }
        ASSERT_EQ(code4initUndo(&c), 0);

        SCOPED_TRACE("trial " + std::to_string(trial) + ": rows " + std::to_string(first) + ".." +
                     std::to_string(flushed) + " flushed" + (inPack ? ", killed in a pack" : ""));
        // Rows of earlier runs keep their state; deleted ones may be packed away.
        for (auto [id, live] : before) {
            auto it = now.find(id);
            if (live) {
                EXPECT_TRUE(it != now.end() && it->second) << "row " << id << " of an earlier run";
            } else {
                EXPECT_TRUE(it == now.end() || !it->second) << "row " << id << " of an earlier run";
            }
        }
        // This run: rows up to flushed-3 were deleted and flushed; the next two stay
        // live; flushed-2 is deleted by the unreported step, which may have reached
        // the file; only that step's row may follow the last flushed one.
        for (long id = first; id <= flushed; ++id) {
            auto it = now.find(id);
            if (id <= flushed - 3) {
                EXPECT_TRUE(it == now.end() || !it->second) << "row " << id << " must be deleted";
            } else if (id == flushed - 2) {
                EXPECT_TRUE(it != now.end()) << "row " << id << " is lost";
            } else {
                EXPECT_TRUE(it != now.end() && it->second) << "row " << id << " must be live";
            }
        }
        for (auto& [id, live] : now) {
            EXPECT_TRUE(id <= flushed + 1) << "row " << id << " was never appended";
            if (id == flushed + 1) {
                EXPECT_TRUE(live) << "row " << id;
            }
        }
        ASSERT_FALSE(HasFailure());
        before = now;
    }
    std::printf("%d trials, %ld rows flushed, %d repairs, %d kills inside a pack or memo compress\n", n,
                rowsFlushed, repairs_, killsInPack);
    EXPECT_GT(rowsFlushed, 0);
    EXPECT_GT(repairs_, 0);
    EXPECT_GT(killsInPack, 0);
}

}  // namespace
