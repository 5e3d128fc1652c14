// Group commit: commits queued from the context's thread share one log sync,
// their rows stay visible while they wait for it, and a sync the disk refuses
// fails exactly the commits that were not yet durable, in memory and on disk.
// The refusing disk is testing/refused_sync.h.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "platform/xbase/xbase.h"
#include "testing/refused_sync.h"
#include "testing/temp_folder.h"

namespace fs = std::filesystem;
namespace xb = ax::platform::xbase;

namespace {

const FIELD4INFO kGroupFields[] = {{"ID", 'N', 8, 0, 0}, {"NOTE", 'M', 4, 0, 0}, {nullptr, 0, 0, 0, 0}};
const TAG4INFO kGroupTags[] = {{"ID", "ID", nullptr, xb::kErrUnique, 0}, {nullptr, nullptr, nullptr, 0, 0}};

class GroupCommitTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(temp_.Path().empty());
        db_ = fs::path(temp_.Path()) / "db";
        fs::create_directories(db_ / "Log");
        ASSERT_EQ(code4initLow(&c_, nullptr, xb::kInterfaceVersion, 0, 0), 0);
        c_.accessMode = xb::kAccessDenyAll;
        ASSERT_EQ(code4logCreate(&c_, LogPath().c_str(), nullptr), 0) << error4text(&c_);
        d_ = d4create(&c_, TablePath().c_str(), kGroupFields, kGroupTags);
        ASSERT_NE(d_, nullptr) << error4text(&c_);
        ASSERT_EQ(d4tagSelect(d_, d4tag(d_, "ID")), 0);
    }
    void TearDown() override { code4initUndo(&c_); }

    fs::path TablePath() const { return db_ / "ROWS.AXT"; }
    fs::path LogPath() const { return db_ / "Log" / "AXACTIVE.LOG"; }

    // A transaction adding row id with a memo, queued: its ticket.
    long long QueueAppend(long id) {
        EXPECT_EQ(code4tranStart(&c_), 0) << error4text(&c_);
        EXPECT_EQ(d4appendStart(d_, 0), 0);
        EXPECT_EQ(d4blank(d_), 0);
        f4assignLong(d4field(d_, "ID"), id);
        f4memoAssign(d4field(d_, "NOTE"), ("note of " + std::to_string(id)).c_str());
        EXPECT_EQ(d4append(d_), 0) << error4text(&c_);
        long long ticket = 0;
        EXPECT_EQ(code4tranCommitQueue(&c_, &ticket), 0) << error4text(&c_);
        EXPECT_GT(ticket, 0);
        return ticket;
    }

    // The ids the table shows (in tag order), each checked against its memo.
    static std::set<long> Ids(DATA4* d) {
        std::set<long> ids;
        for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
            const long id = f4long(d4field(d, "ID"));
            EXPECT_STREQ(f4memoStr(d4field(d, "NOTE")), ("note of " + std::to_string(id)).c_str());
            ids.insert(id);
        }
        return ids;
    }

    // The ids in the folder as a fresh context opens it after this one closed.
    std::set<long> IdsOnDisk() {
        EXPECT_EQ(code4initUndo(&c_), 0) << error4text(&c_);
        CODE4 c;
        EXPECT_EQ(code4initLow(&c, nullptr, xb::kInterfaceVersion, 0, 0), 0);
        DATA4* d = d4open(&c, TablePath().c_str());
        EXPECT_NE(d, nullptr) << error4text(&c);
        std::set<long> ids;
        if (d) ids = Ids(d);
        std::string why;
        EXPECT_EQ(xb::verifyTable(TablePath().c_str(), nullptr, &why), 0) << why;
        code4initUndo(&c);
        return ids;
    }

    ax::testing::TempFolder temp_{"ax_xbase_group"};
    fs::path db_;
    CODE4 c_;
    DATA4* d_ = nullptr;
};

TEST_F(GroupCommitTest, OneSyncCoversEveryCommitQueuedBeforeItAndQueuedRowsAreVisible) {
    const long long first = QueueAppend(1);
    const long long second = QueueAppend(2);
    const long long third = QueueAppend(3);
    // Queued, not yet durable: the rows are there for the context all the same.
    EXPECT_EQ(Ids(d_), (std::set<long>{1, 2, 3}));
    EXPECT_EQ(d4seekDouble(d_, 2), xb::kFound);
    const long long before = code4logSyncCount(&c_);
    // Asking without waiting neither syncs nor says durable before a sync.
    EXPECT_EQ(code4tranCommitDurable(&c_, first), 0);
    EXPECT_EQ(code4logSyncCount(&c_) - before, 0);
    EXPECT_EQ(code4tranCommitWait(&c_, third), 0);
    for (const long long ticket : {first, second, third}) EXPECT_EQ(code4tranCommitDurable(&c_, ticket), 1);
    EXPECT_EQ(code4tranCommitWait(&c_, first), 0);
    EXPECT_EQ(code4tranCommitWait(&c_, second), 0);
    EXPECT_EQ(code4logSyncCount(&c_) - before, 1);
    // A following transaction builds on queued rows: it changes row 2 before that reaches its file.
    const long long fourth = QueueAppend(4);
    ASSERT_EQ(code4tranStart(&c_), 0);
    ASSERT_EQ(d4seekDouble(d_, 4), xb::kFound);
    f4memoAssign(d4field(d_, "NOTE"), "note of 5");
    f4assignLong(d4field(d_, "ID"), 5);
    ASSERT_EQ(code4tranCommit(&c_), 0) << error4text(&c_);
    EXPECT_EQ(code4tranCommitWait(&c_, fourth), 0);
    EXPECT_EQ(IdsOnDisk(), (std::set<long>{1, 2, 3, 5}));
}

TEST_F(GroupCommitTest, AFailedSyncFailsTheCommitsNotYetDurableAndOnlyThose) {
    ASSERT_EQ(code4tranCommitWait(&c_, QueueAppend(1)), 0);
    const long long covered = QueueAppend(2);
    const long long alsoCovered = QueueAppend(3);
    // A transaction that builds on the queued rows begins before their sync fails.
    ASSERT_EQ(code4tranStart(&c_), 0);
    ASSERT_EQ(d4appendStart(d_, 0), 0);
    ASSERT_EQ(d4blank(d_), 0);
    f4assignLong(d4field(d_, "ID"), 9);
    ASSERT_EQ(d4append(d_), 0);

    ax::testing::RefusedSync refused(LogPath());
    ASSERT_TRUE(refused.Active());
    std::string why;
    EXPECT_EQ(code4tranCommitWait(&c_, alsoCovered, &why), xb::kErrLog);
    EXPECT_NE(why.find("cannot sync the transaction log"), std::string::npos) << why;
    EXPECT_EQ(code4tranCommitWait(&c_, covered), xb::kErrLog);
    EXPECT_EQ(code4tranCommitDurable(&c_, covered), 0);
    // Its commit fails too: its images may hold the failed work.
    long long ticket = 0;
    EXPECT_EQ(code4tranCommitQueue(&c_, &ticket), xb::kErrLog);
    EXPECT_EQ(code4tranStatus(&c_), 0);

    refused.Restore();
    // Nothing of the failed commits is left in memory, tags included.
    EXPECT_EQ(Ids(d_), (std::set<long>{1}));
    EXPECT_EQ(d4seekDouble(d_, 2), xb::kEof);
    EXPECT_EQ(d4recCount(d_), 1);
    // The disk is back: the next commit is durable, and the failed ones' ids are free again.
    ASSERT_EQ(code4tranCommitWait(&c_, QueueAppend(3)), 0) << error4text(&c_);
    ASSERT_EQ(code4tranCommitWait(&c_, QueueAppend(4)), 0) << error4text(&c_);
    EXPECT_EQ(IdsOnDisk(), (std::set<long>{1, 3, 4}));
    // Later syncs never make a failed unit durable.
    EXPECT_EQ(code4tranCommitDurable(&c_, alsoCovered), 0);
    // The log was cut back to its last good sync and reads whole.
    std::string message;
    long units = 0;
    EXPECT_EQ(xb::verifyLogFile(LogPath().c_str(), &units, &message), 0) << message;
}

}  // namespace
