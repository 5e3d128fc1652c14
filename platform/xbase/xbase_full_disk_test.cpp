// A full disk under the log: a forked writer runs a mix of transactions and
// changes outside transactions (each followed by a flush) under a file-size
// limit, goes on after every refusal as a server goes on serving its clients,
// and is killed once it has run every unit. The folder is then repaired from
// the log and opened: every acknowledged row must be there and nothing else.
//
// The limits are taken from the log of a run without one: the start, the middle
// and the end of each of its records, so every write of the log meets a disk
// that is full before it, in the middle of it and just after it (the first
// zero-filled extension of the log always meets the limit part way).
#include "platform/xbase/xbase.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "testing/crash_child.h"
#include "testing/file_size_limit.h"
#include "testing/temp_folder.h"

namespace fs = std::filesystem;
namespace xb = ax::platform::xbase;

namespace {

const FIELD4INFO kFullDiskFields[] = {
    {"ID", 'N', 8, 0, 0}, {"NAME", 'C', 10, 0, 0}, {"NOTE", 'M', 4, 0, 0}, {nullptr, 0, 0, 0, 0}};
const TAG4INFO kFullDiskTags[] = {{"ID", "ID", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};

constexpr int kFullDiskUnits = 24;

// Unit k: a transaction adding two rows with ID k, or (every third unit) one row
// added outside any transaction and flushed. Some units carry a memo.
bool FullDiskUnitInTransaction(int k) {
    return k % 3 != 0;
}
std::string FullDiskNoteOf(int k) {
    return k % 4 == 1 ? std::string(size_t(30 + 9 * k), char('a' + k % 26)) : std::string();
}
std::string FullDiskNameOf(int k) {
    return "unit" + std::to_string(k);
}

// What the writer was told about each unit, in memory the killed child shares.
enum FullDiskOutcome : char {
    kUntried = 0,
    kAcknowledged = 'a',  // committed, or flushed afterwards
    kRefused = 'r',       // a failed commit or change: none of it may be there
    kUnknown = 'u',       // outside a transaction, not flushed successfully since
};

class FullDiskLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(temp_.Path().empty());
        temp_.KeepOnFailure();
        void* shared = mmap(nullptr, kFullDiskUnits + 1, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(shared, MAP_FAILED);
        outcome_ = static_cast<char*>(shared);
    }
    void TearDown() override { munmap(outcome_, kFullDiskUnits + 1); }

    static fs::path TableOf(const fs::path& db) { return db / "UNITS.AXT"; }
    static fs::path IndexOf(const fs::path& db) { return db / "UNITS.AXI"; }
    static fs::path LogOf(const fs::path& db) { return db / "Log" / "AXACTIVE.LOG"; }

    fs::path NewDatabase(const std::string& name) {
        fs::path db = fs::path(temp_.Path()) / name;
        fs::create_directories(db / "Log");
        CODE4 c;
        EXPECT_EQ(code4initLow(&c, nullptr, xb::kInterfaceVersion, 0, 0), 0);
        EXPECT_NE(d4create(&c, TableOf(db).c_str(), kFullDiskFields, kFullDiskTags), nullptr) << error4text(&c);
        EXPECT_EQ(code4initUndo(&c), 0);
        return db;
    }

    // The writer, in the killed child: every unit in turn, whatever the earlier ones
    // met. The limit (0: none) starts once the log is made and the table open: the
    // double refuses any write at or past it, also one that only overwrites, which a
    // full disk does not.
    char RunUnits(const fs::path& db, rlim_t limit) {
        CODE4 c;
        if (code4initLow(&c, nullptr, xb::kInterfaceVersion, 0, 0) != 0) return 'i';
        c.accessMode = xb::kAccessDenyAll;
        if (code4logCreate(&c, LogOf(db).c_str(), nullptr) != 0) return 'l';
        DATA4* d = d4open(&c, TableOf(db).c_str());
        if (!d || !i4open(d, IndexOf(db).c_str())) return 'o';
        std::optional<ax::testing::FileSizeLimit> full;
        if (limit != 0) full.emplace(limit);
        auto add = [&](int k) {
            if (d4appendStart(d, 0) != 0 || d4blank(d) != 0) return false;
            f4assignLong(d4field(d, "ID"), k);
            f4assign(d4field(d, "NAME"), FullDiskNameOf(k).c_str());
            std::string note = FullDiskNoteOf(k);
            if (!note.empty()) f4memoAssignN(d4field(d, "NOTE"), note.data(), unsigned(note.size()));
            return d4append(d) == 0;
        };
        for (int k = 1; k <= kFullDiskUnits; ++k) {
            if (FullDiskUnitInTransaction(k)) {
                if (code4tranStart(&c) != 0) return 's';
                bool added = add(k) && add(k);
                if (!added) {
                    code4tranRollback(&c);
                    outcome_[k] = kRefused;
                    continue;
                }
                outcome_[k] = code4tranCommit(&c) == 0 ? kAcknowledged : kRefused;
            } else {
                // A change refused at once is not made; one that waits for the flush
                // may still reach the files when the flush fails.
                outcome_[k] = add(k) ? kUnknown : kRefused;
                // A flush that succeeds makes every change before it durable.
                if (d4flush(d) == 0) {
                    for (int j = 1; j <= k; ++j)
                        if (outcome_[j] == kUnknown) outcome_[j] = kAcknowledged;
                }
            }
        }
        return 'y';
    }

    // The folder as the database layer finds it after the kill: repaired, opened,
    // and every row held against what the writer was told.
    void CheckAfterRepair(const fs::path& db, const std::string& trial) {
        std::string why;
        ASSERT_EQ(log4Fix(LogOf(db).c_str(), &why), 0) << trial << ": repair: " << why;
        ASSERT_EQ(xb::verifyTable(TableOf(db).c_str(), IndexOf(db).c_str(), &why), 0) << trial << ": " << why;
        CODE4 c;
        ASSERT_EQ(code4initLow(&c, nullptr, xb::kInterfaceVersion, 0, 0), 0);
        c.readOnly = 1;
        DATA4* d = d4open(&c, TableOf(db).c_str());
        ASSERT_NE(d, nullptr) << trial << ": " << error4text(&c);
        std::vector<int> rows(kFullDiskUnits + 1, 0);
        for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
            long k = f4long(d4field(d, "ID"));
            ASSERT_TRUE(k >= 1 && k <= kFullDiskUnits) << trial << ": a row of no unit: ID " << k;
            ++rows[size_t(k)];
            EXPECT_EQ(std::string(f4str(d4field(d, "NAME"))).substr(0, FullDiskNameOf(int(k)).size()),
                      FullDiskNameOf(int(k)))
                << trial;
            FIELD4* note = d4field(d, "NOTE");
            EXPECT_EQ(std::string(f4memoPtr(note), f4memoLen(note)), FullDiskNoteOf(int(k))) << trial << " unit " << k;
        }
        SCOPED_TRACE("told: " + std::string(outcome_ + 1, kFullDiskUnits));
        for (int k = 1; k <= kFullDiskUnits; ++k) {
            const int n = rows[size_t(k)];
            const char told = outcome_[k];
            if (FullDiskUnitInTransaction(k)) {
                EXPECT_EQ(n, told == kAcknowledged ? 2 : 0) << trial << ": transaction " << k << " told '" << told << "'";
            } else if (told == kAcknowledged) {
                EXPECT_EQ(n, 1) << trial << ": flushed change " << k << " is lost";
            } else if (told == kRefused) {
                EXPECT_EQ(n, 0) << trial << ": refused change " << k;
            } else {
                EXPECT_LE(n, 1) << trial << ": change " << k;
            }
        }
        EXPECT_EQ(code4initUndo(&c), 0);
    }

    // Record boundaries of a log file: the start of each record and the end of the last.
    static std::vector<uint64_t> RecordBoundaries(const fs::path& log) {
        std::string image = ax::testing::Slurp(log.string());
        std::vector<uint64_t> at;
        size_t pos = 16;
        while (image.size() >= pos + 8) {
            uint32_t len = 0;
            std::memcpy(&len, &image[pos], 4);  // little-endian, as the engine writes it
            if (len == 0 || len > image.size() - pos - 8) break;
            at.push_back(pos);
            pos += 8 + len;
        }
        at.push_back(pos);
        return at;
    }

    ax::testing::TempFolder temp_{"ax_xbase_full_disk", ax::testing::TempFolder::Medium::kMemory};
    char* outcome_ = nullptr;
};

TEST_F(FullDiskLogTest, AFullDiskAtAnyWriteOfTheLogLosesNoAcknowledgedRowAndAddsNoOther) {
    // Without a limit every unit is acknowledged; its log gives the places to try.
    fs::path reference = NewDatabase("reference");
    ASSERT_EQ(ax::testing::RunKilledAfterReport([&] { return RunUnits(reference, 0); }), 'y');
    for (int k = 1; k <= kFullDiskUnits; ++k) ASSERT_EQ(outcome_[k], kAcknowledged) << "unit " << k;
    CheckAfterRepair(reference, "without a limit");
    std::vector<uint64_t> bounds = RecordBoundaries(LogOf(reference));
    ASSERT_GT(bounds.size(), size_t(kFullDiskUnits));

    std::set<uint64_t> limits;
    for (size_t i = 0; i + 1 < bounds.size(); ++i) {
        limits.insert(bounds[i]);
        limits.insert((bounds[i] + bounds[i + 1]) / 2);
    }
    limits.insert(bounds.back());
    int trial = 0;
    int refusedSomewhere = 0;
    for (uint64_t limit : limits) {
        fs::path db = NewDatabase("limit" + std::to_string(limit));
        std::memset(outcome_, kUntried, kFullDiskUnits + 1);
        char done = ax::testing::RunKilledAfterReport([&] { return RunUnits(db, limit); });
        const std::string name = "limit " + std::to_string(limit);
        ASSERT_EQ(done, 'y') << name;
        for (int k = 1; k <= kFullDiskUnits; ++k) refusedSomewhere += outcome_[k] != kAcknowledged;
        CheckAfterRepair(db, name);
        if (HasFailure()) break;
        fs::remove_all(db);
        ++trial;
    }
    EXPECT_EQ(trial, int(limits.size()));
    EXPECT_GT(refusedSomewhere, 0) << "no limit refused anything: the trials test nothing";
}

}  // namespace
