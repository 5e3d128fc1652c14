// Randomized comparison of the engine with a plain in-memory model of a table.
// Long sequences of appends, updates, deletes, recalls, seeks, transactions, packs
// and reopenings run against both; the whole table is compared after every step.
// AX_ORACLE_STEPS and AX_ORACLE_SEEDS raise the number of steps per seed and the
// number of seeds for runs by hand.
#include "platform/xbase/xbase.h"
#include "testing/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;
namespace xb = ax::platform::xbase;

namespace {

// One record as the model expects it. The record number isn't stored: it is the row's position in
// rows_ plus one, so the row at index 0 is record 1.
struct Row {
    long id = 0;   // ID: non-unique tag, small range so keys repeat
    long key = 0;  // KEY: unique tag
    std::string name;
    // Kept as whole cents so rows compare exactly; assign divides by 100 for the engine and
    // readRow multiplies and rounds back.
    long cents = 0;  // AMT N(10,2)
    char ok = 'F';
    // Both forms are 16 characters long, eight for the date and eight for the time, so a blank
    // stamp compares as a plain string too.
    std::string when;  // "CCYYMMDDhh:mm:ss" or 16 blanks
    std::string note;  // memo, binary
    bool deleted = false;
};

const std::string kNullStamp(16, ' ');
// With ids from 1 to 30, a table of more than 30 rows must hold repeated keys, which gives the
// seek-next and tag-order checks something to test.
constexpr long kMaxId = 30;

// The memo is shown by its length because its bytes are binary; two rows that differ just in memo
// content therefore print alike.
std::string describe(const Row& r) {
    char buf[200];
    std::snprintf(buf, sizeof buf, "id=%ld key=%ld name='%s' cents=%ld ok=%c when='%s' note=%zu bytes del=%d",
                  r.id, r.key, r.name.c_str(), r.cents, r.ok, r.when.c_str(), r.note.size(), int(r.deleted));
    return buf;
}

// Drives the engine and the model side by side. Each operation applies one change to both, or
// checks that a refused change leaves rows_ as it was, and step then compares the whole table. The
// public methods expect setUp to have succeeded first.
class Oracle {
public:
    // Opening the table is left to setUp because gtest's fatal assertions need a function
    // returning void, which a constructor is not.
    Oracle(const fs::path& folder, unsigned seed) : folder_(folder), rng_(seed) {}
    ~Oracle() {
        if (c_.state) code4initUndo(&c_);
    }

    // The order matters: the Log folder has to exist before the log is created in it, and the
    // context before either the log or the table. A failed assertion returns from here alone, so
    // the caller must check HasFatalFailure.
    void setUp() {
        fs::create_directories(folder_ / "Log");
        ASSERT_EQ(code4initLow(&c_, nullptr, xb::kInterfaceVersion, 0, 0), 0);
        ASSERT_EQ(code4logCreate(&c_, (folder_ / "Log" / "ORACLE.LOG").c_str(), nullptr), 0)
            << error4text(&c_);
        static const FIELD4INFO fields[] = {
            {"ID", 'N', 6, 0, 0}, {"KEY", 'N', 8, 0, 0},  {"NAME", 'C', 12, 0, 0}, {"AMT", 'N', 10, 2, 0},
            {"OK", 'L', 1, 0, 0}, {"WHEN", 'T', 8, 0, 0}, {"NOTE", 'M', 10, 0, 0}, {nullptr, 0, 0, 0, 0}};
        // ID accepts repeated keys. KEY carries kErrUnique as its setting, and that is the code
        // the duplicate tests expect back from append, flush and commit.
        static const TAG4INFO tags[] = {{"ID", "ID", nullptr, 0, 0},
                                        {"KEY", "KEY", nullptr, xb::kErrUnique, 0},
                                        {nullptr, nullptr, nullptr, 0, 0}};
        d_ = d4create(&c_, path().c_str(), fields, tags);
        ASSERT_NE(d_, nullptr) << error4text(&c_);
        bindFields();
    }

    // Draws 0 to 99 and picks the operation by cumulative limits, so each share is the gap between
    // neighbours: a draw of 70 is past 67 and below 72 and runs seekUnique, a 5 in 100 chance. To
    // change one share without moving the others, shift all the limits after it.
    void step(int n) {
        step_ = n;
        int r = pick(100);
        if (r < 22)
            append();
        else if (r < 42)
            update();
        else if (r < 52)
            removeOrRecall(true);
        else if (r < 57)
            removeOrRecall(false);
        else if (r < 67)
            seek();
        else if (r < 72)
            seekUnique();
        else if (r < 76)
            walkTag(pick(2) ? "ID" : "KEY", pick(2) == 0);
        else if (r < 86)
            transaction();
        else if (r < 90)
            uniqueUpdateRefused();
        else if (r < 93)
            pack();
        else if (r < 95)
            memoCompress();
        else if (r < 97)
            reopen();
        else if (r < 98)
            reopenContext();
        else if (r < 99)
            walkBackwards();
        else
            flushContext();
        // A fatal assertion inside an operation leaves just that operation, so control still
        // arrives here; comparing after a failure would bury the first message under a second.
        if (::testing::Test::HasFatalFailure()) return;
        compareAll();
    }

    std::string where() const { return "step " + std::to_string(step_) + " (" + lastOp_ + ")"; }

private:
    fs::path path() const { return folder_ / "ORACLE.AXT"; }

    // Returns 0 to n - 1, so n must be at least 1. Every random choice comes through here from
    // rng_, which lets a seed replay its run with the same build; adding or removing a draw shifts
    // all later ones.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

    // Field and tag pointers belong to one opening of the table, so this runs again after each
    // d4open. The tag lookups need the index open by then.
    void bindFields() {
        id_ = d4field(d_, "ID");
        key_ = d4field(d_, "KEY");
        name_ = d4field(d_, "NAME");
        amt_ = d4field(d_, "AMT");
        ok_ = d4field(d_, "OK");
        when_ = d4field(d_, "WHEN");
        note_ = d4field(d_, "NOTE");
        ASSERT_TRUE(id_ && key_ && name_ && amt_ && ok_ && when_ && note_);
        idTag_ = d4tag(d_, "ID");
        keyTag_ = d4tag(d_, "KEY");
        ASSERT_TRUE(idTag_ && keyTag_);
    }

    // Retries until no model row has the key. Deleted rows count as holders, since the engine is
    // expected to refuse their keys as well. It would not end if all 99999 values were taken.
    long freshKey() {
        for (;;) {
            long k = 1 + pick(99999);
            if (!keyUsed(k)) return k;
        }
    }
    bool keyUsed(long k) const {
        return std::any_of(rows_.begin(), rows_.end(), [k](const Row& r) { return r.key == k; });
    }

    // Cut to 12 bytes, the width of NAME: "long name here" becomes "long name he". No result ends
    // in a blank, which matters because readRow strips trailing blanks.
    std::string randomName() {
        static const char* const words[] = {"alpha", "beta", "gamma",          "delta",
                                            "x",     "",     "long name here", "\xe9t\xe9"};
        std::string s = words[pick(8)];
        if (pick(3) == 0) s += std::to_string(pick(1000));
        return s.substr(0, 12);
    }
    // One stamp in five is blank. Days stop at 28 so that each month and year from 1990 to 2049
    // gives a real date.
    std::string randomStamp() {
        if (pick(5) == 0) return kNullStamp;
        char buf[64];
        std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d:%02d:%02d", 1990 + pick(60), 1 + pick(12),
                      1 + pick(28), pick(24), pick(60), pick(60));
        return buf;
    }
    // Two in ten are empty, six are up to 199 bytes and two up to 2999. The bytes cover all 256
    // values, zero included, so a memo must travel with its length and not as a C string.
    std::string randomMemo() {
        int kind = pick(10);
        if (kind < 2) return "";
        size_t len = kind < 8 ? size_t(pick(200)) : size_t(pick(3000));
        std::string s(len, '\0');
        for (char& ch : s) ch = char(pick(256));
        return s;
    }
    Row randomRow() {
        Row r;
        r.id = 1 + pick(kMaxId);
        r.key = freshKey();
        r.name = randomName();
        // Gives -10000.00 to 9999.99; the longest text, "-10000.00", takes 9 of the field's 10
        // characters.
        r.cents = long(pick(2000000)) - 1000000;
        r.ok = "TF"[pick(2)];
        r.when = randomStamp();
        r.note = randomMemo();
        return r;
    }

    // Fills the fields of the current record buffer only; the caller starts the new record before
    // and writes it after.
    void assign(const Row& r) {
        ASSERT_EQ(f4assignLong(id_, r.id), 0);
        ASSERT_EQ(f4assignLong(key_, r.key), 0);
        ASSERT_EQ(f4assign(name_, r.name.c_str()), 0);
        ASSERT_EQ(f4assignDouble(amt_, double(r.cents) / 100.0), 0);
        ASSERT_EQ(f4assignChar(ok_, r.ok), 0);
        ASSERT_EQ(f4assignDateTime(when_, r.when.c_str()), 0) << r.when;
        ASSERT_EQ(f4memoAssignN(note_, r.note.data(), unsigned(r.note.size())), 0);
    }

    // Record numbers count from 1. The table must not be empty, as pick(0) has no valid range;
    // callers test rows_ first.
    long randomRecNo() { return 1 + pick(int(rows_.size())); }

    // ---- Operations ------------------------------------------------------------
    void append() {
        if (!rows_.empty() && pick(4) == 0) return appendCopy();
        Row r = randomRow();
        bool duplicate = !rows_.empty() && pick(6) == 0;
        // The key may come from a deleted row, and the append must be refused all the same.
        if (duplicate) r.key = rows_[size_t(randomRecNo() - 1)].key;
        lastOp_ = duplicate ? "append duplicate key" : "append";
        ASSERT_EQ(d4appendStart(d_, 0), 0);
        ASSERT_EQ(d4blank(d_), 0);
        assign(r);
        int rc = d4append(d_);
        if (duplicate) {
            ASSERT_EQ(rc, xb::kErrUnique) << where();
            // Clears the error the refusal left in the context, so that later calls start without
            // it. rows_ gains nothing, and the comparison after the step shows whether the engine
            // kept any part of the row.
            error4set(&c_, 0);
            return;
        }
        ASSERT_EQ(rc, 0) << where() << ": " << error4text(&c_);
        rows_.push_back(r);
        // A new row takes the next number at the end; space of deleted rows isn't reused before a
        // pack.
        ASSERT_EQ(d4recNo(d_), long(rows_.size())) << where();
    }

    // A new row that starts from the values of a live row (with or without its
    // memo); only the unique key changes.
    void appendCopy() {
        long rec = randomRecNo();
        // A deleted source is passed over, so the copied model row starts with deleted false.
        if (rows_[size_t(rec - 1)].deleted) return;
        bool withMemo = pick(2) == 0;
        lastOp_ = withMemo ? "append copy with memo" : "append copy";
        Row r = rows_[size_t(rec - 1)];
        // Starting the append with 0 leaves the memo behind, so the model's copy must have an
        // empty one.
        if (!withMemo) r.note.clear();
        r.key = freshKey();
        // d4appendStart takes its values from the current record, so the cursor has to be on the
        // source row first.
        ASSERT_EQ(d4go(d_, rec), 0);
        ASSERT_EQ(d4appendStart(d_, withMemo ? 1 : 0), 0);
        ASSERT_EQ(f4assignLong(key_, r.key), 0);
        ASSERT_EQ(d4append(d_), 0) << where() << ": " << error4text(&c_);
        rows_.push_back(r);
    }

    void update() {
        if (rows_.empty()) return append();
        lastOp_ = "update";
        long rec = randomRecNo();
        // The model changes through this reference at once, while the engine may hold the change
        // in its record buffer for longer.
        Row& m = rows_[size_t(rec - 1)];
        ASSERT_EQ(d4go(d_, rec), 0);
        // Values 0 to 6 change one field each and 7 changes all seven, so both narrow and full row
        // updates occur.
        int what = pick(8);
        if (what == 0 || what == 7) {
            m.id = 1 + pick(kMaxId);
            ASSERT_EQ(f4assignLong(id_, m.id), 0);
        }
        if (what == 1 || what == 7) {
            m.key = freshKey();
            ASSERT_EQ(f4assignLong(key_, m.key), 0);
        }
        if (what == 2 || what == 7) {
            m.name = randomName();
            ASSERT_EQ(f4assign(name_, m.name.c_str()), 0);
        }
        if (what == 3 || what == 7) {
            m.cents = pick(100000);
            ASSERT_EQ(f4assignDouble(amt_, m.cents / 100.0), 0);
        }
        if (what == 4 || what == 7) {
            m.ok = "TF"[pick(2)];
            ASSERT_EQ(f4assignChar(ok_, m.ok), 0);
        }
        if (what == 5 || what == 7) {
            m.when = randomStamp();
            ASSERT_EQ(f4assignDateTime(when_, m.when.c_str()), 0);
        }
        if (what == 6 || what == 7) {
            m.note = randomMemo();
            ASSERT_EQ(f4memoAssignN(note_, m.note.data(), unsigned(m.note.size())), 0);
        }
        // The change reaches the file on flush or on the next cursor move.
        if (pick(2)) {
            // When the flush is skipped, the row is still pending as compareAll begins, and the
            // cursor move there has to write it.
            ASSERT_EQ(d4flush(d_), 0) << where() << ": " << error4text(&c_);
        }
    }

    // The row is chosen whatever its present state, so deleting a deleted row and recalling a live
    // one are covered; both must return 0.
    void removeOrRecall(bool remove) {
        if (rows_.empty()) return;
        lastOp_ = remove ? "delete" : "recall";
        long rec = randomRecNo();
        ASSERT_EQ(d4go(d_, rec), 0);
        ASSERT_EQ(remove ? d4delete(d_) : d4recall(d_), 0);
        rows_[size_t(rec - 1)].deleted = remove;
        // Read before any flush, so the flag must already show on the current record.
        EXPECT_EQ(d4deleted(d_) != 0, remove) << where();
        if (pick(2)) {
            ASSERT_EQ(d4flush(d_), 0);
        }
    }

    // Seek on the non-unique ID tag, then seek-next through every row of that key:
    // equal keys come in record order, deleted rows included.
    void seek() {
        lastOp_ = "seek";
        // Draws 0 to 31 while ids run from 1 to 30: 0 lies before every key and 31 past the last,
        // which forces the kAfter and kEof results.
        long key = pick(int(kMaxId) + 2);
        std::vector<std::pair<long, long>> sorted;  // (id, recno)
        for (size_t i = 0; i < rows_.size(); ++i) sorted.emplace_back(rows_[i].id, long(i + 1));
        std::sort(sorted.begin(), sorted.end());
        // Record numbers start at 1, so (key, 0) sorts ahead of each row with that key. With
        // (4,2), (7,1), (7,5), key 7 finds record 1 exactly, key 5 lands on the same record as
        // kAfter, and key 9 reaches the end.
        auto lo = std::lower_bound(sorted.begin(), sorted.end(), std::make_pair(key, 0L));
        ASSERT_EQ(d4tagSelect(d_, idTag_), 0);
        int rc = d4seekDouble(d_, double(key));
        if (lo == sorted.end()) {
            ASSERT_EQ(rc, xb::kEof) << where() << " key " << key;
            EXPECT_TRUE(d4eof(d_));
        } else if (lo->first != key) {
            ASSERT_EQ(rc, xb::kAfter) << where() << " key " << key;
            EXPECT_EQ(d4recNo(d_), lo->second) << where();
        } else {
            ASSERT_EQ(rc, xb::kFound) << where() << " key " << key;
            EXPECT_EQ(d4recNo(d_), lo->second) << where();
            for (auto it = std::next(lo); it != sorted.end() && it->first == key; ++it) {
                ASSERT_EQ(d4seekNextDouble(d_, double(key)), xb::kFound) << where() << " key " << key;
                EXPECT_EQ(d4recNo(d_), it->second) << where();
            }
            // The result depends on whether a higher id follows or the tag ends, so any positive
            // status other than kFound passes.
            rc = d4seekNextDouble(d_, double(key));
            EXPECT_GT(rc, 0) << where() << ": seek-next past the last row of key " << key;
            EXPECT_NE(rc, xb::kFound);
        }
        // Returns to record order, so the tag doesn't stay selected for later operations.
        ASSERT_EQ(d4tagSelect(d_, nullptr), 0);
    }

    void seekUnique() {
        if (rows_.empty()) return;
        lastOp_ = "seek unique";
        long rec = randomRecNo();
        ASSERT_EQ(d4tagSelect(d_, keyTag_), 0);
        ASSERT_EQ(d4seekDouble(d_, double(rows_[size_t(rec - 1)].key)), xb::kFound) << where();
        EXPECT_EQ(d4recNo(d_), rec) << where();
        // Also change the row found through the tag: the entry must follow the key.
        Row& m = rows_[size_t(rec - 1)];
        m.key = freshKey();
        ASSERT_EQ(f4assignLong(key_, m.key), 0);
        // The new key is still unwritten here. The seek must write the row and move its tag entry
        // before it searches, or the key would not be found.
        ASSERT_EQ(d4seekDouble(d_, double(m.key)), xb::kFound) << where();
        EXPECT_EQ(d4recNo(d_), rec) << where();
        ASSERT_EQ(d4tagSelect(d_, nullptr), 0);
    }

    // Collects the record numbers in tag order and compares them with the sorted model, so
    // missing, extra and misplaced entries all show in one check.
    void walkTag(const char* tagName, bool backwards) {
        lastOp_ = std::string("walk tag ") + tagName + (backwards ? " backwards" : "");
        bool byId = std::string(tagName) == "ID";
        std::vector<std::pair<long, long>> sorted;
        for (size_t i = 0; i < rows_.size(); ++i)
            sorted.emplace_back(byId ? rows_[i].id : rows_[i].key, long(i + 1));
        // Pairs sort by value, then record number. Ids 5, 3, 5 in records 1 to 3 give 2, 1, 3
        // forwards and 3, 1, 2 backwards, so equal keys reverse as well.
        std::sort(sorted.begin(), sorted.end());
        if (backwards) std::reverse(sorted.begin(), sorted.end());
        ASSERT_EQ(d4tagSelect(d_, byId ? idTag_ : keyTag_), 0);
        std::vector<long> seen;
        int rc = backwards ? d4bottom(d_) : d4top(d_);
        // The size limit stops a tag that loops: at most one entry more than the model has is
        // collected, and the comparison then fails instead of the test hanging.
        while (rc == 0 && !(backwards ? d4bof(d_) : d4eof(d_)) && seen.size() <= rows_.size()) {
            seen.push_back(d4recNo(d_));
            rc = d4skip(d_, backwards ? -1 : 1);
        }
        ASSERT_GE(rc, 0) << where();
        std::vector<long> want;
        for (auto& p : sorted) want.push_back(p.second);
        EXPECT_EQ(seen, want) << where();
        ASSERT_EQ(d4tagSelect(d_, nullptr), 0);
    }

    void transaction() {
        lastOp_ = "transaction";
        // The whole model is copied before the start; restoring it is how the rollback and the
        // refused commit are expressed.
        std::vector<Row> before = rows_;
        ASSERT_EQ(code4tranStart(&c_), 0) << error4text(&c_);
        EXPECT_EQ(code4tranStatus(&c_), 1);
        // The second start must fail without ending the first, which the operations and the commit
        // or rollback below depend on.
        EXPECT_EQ(code4tranStart(&c_), xb::kErrTransaction) << "a second start inside a transaction";
        error4set(&c_, 0);
        int ops = 1 + pick(8);
        for (int i = 0; i < ops; ++i) {
            // In ten draws, four append, three update, two delete or recall, and the last seeks
            // or, one time in four, tries the refused pack.
            int r = pick(10);
            if (r < 4)
                append();
            else if (r < 7)
                update();
            else if (r < 9)
                removeOrRecall(pick(3) != 0);
            else if (pick(4) == 0)
                packRefused();
            else
                seek();
            if (::testing::Test::HasFatalFailure()) return;
            // Uncommitted changes must already be visible to the context that made them.
            compareAll();
            if (::testing::Test::HasFatalFailure()) return;
        }
        // An empty table sets both to 0, so they are equal and the refused commit below is passed
        // over; the same happens when both draws hit one row.
        long rec = rows_.empty() ? 0 : randomRecNo();
        long other = rows_.empty() ? 0 : randomRecNo();
        if (pick(8) == 0 && rec != other) {
            // A duplicate key still pending on the current row fails the commit, which
            // then undoes the whole transaction.
            lastOp_ = "commit refused";
            ASSERT_EQ(d4go(d_, rec), 0);
            // Left unflushed on purpose: a flush or cursor move would meet the duplicate here, and
            // the commit would not be the call that fails.
            ASSERT_EQ(f4assignLong(key_, rows_[size_t(other - 1)].key), 0);
            ASSERT_EQ(code4tranCommit(&c_), xb::kErrUnique) << where();
            error4set(&c_, 0);
            rows_ = before;
        } else if (pick(2)) {
            lastOp_ = "commit";
            ASSERT_EQ(code4tranCommit(&c_), 0) << where() << ": " << error4text(&c_);
        } else {
            lastOp_ = "rollback";
            ASSERT_EQ(code4tranRollback(&c_), 0) << where() << ": " << error4text(&c_);
            rows_ = before;
        }
        // Holds for all three endings; a refused commit must close the transaction too.
        EXPECT_EQ(code4tranStatus(&c_), 0);
    }

    // Changing a row's unique key to one that another row holds is refused; the
    // row keeps its key.
    void uniqueUpdateRefused() {
        if (rows_.size() < 2) return;
        lastOp_ = "update to duplicate key";
        long rec = randomRecNo();
        long other = randomRecNo();
        if (other == rec) return;
        ASSERT_EQ(d4go(d_, rec), 0);
        ASSERT_EQ(f4assignLong(key_, rows_[size_t(other - 1)].key), 0);
        int rc = d4flush(d_);
        // rows_ isn't touched, so it still has the old key that is put back below.
        ASSERT_EQ(rc, xb::kErrUnique) << where();
        error4set(&c_, 0);
        // Put the key back; the row must then write cleanly.
        ASSERT_EQ(f4assignLong(key_, rows_[size_t(rec - 1)].key), 0);
        ASSERT_EQ(d4flush(d_), 0) << where() << ": " << error4text(&c_);
    }

    // Rewriting the files is refused inside a transaction; nothing changes.
    void packRefused() {
        lastOp_ = "pack inside a transaction";
        EXPECT_EQ(d4pack(d_), xb::kErrTransaction) << where();
        EXPECT_EQ(d4memoCompress(d_), xb::kErrTransaction) << where();
        error4set(&c_, 0);
    }

    void pack() {
        lastOp_ = "pack";
        ASSERT_EQ(d4pack(d_), 0) << error4text(&c_);
        // remove_if keeps the order of the remaining rows, which matches the renumbering: with
        // record 2 of 3 deleted, the old record 3 becomes 2.
        rows_.erase(std::remove_if(rows_.begin(), rows_.end(), [](const Row& r) { return r.deleted; }),
                    rows_.end());
    }

    void memoCompress() {
        lastOp_ = "memo compress";
        // The model stays as it is; the comparison after the step reads every memo back from its
        // new place.
        ASSERT_EQ(d4memoCompress(d_), 0) << error4text(&c_);
    }

    // Closes the table alone; the context and its log stay open.
    void reopen() {
        lastOp_ = "reopen";
        ASSERT_EQ(d4close(d_), 0) << error4text(&c_);
        d_ = d4open(&c_, path().c_str());
        ASSERT_NE(d_, nullptr) << error4text(&c_);
        // The index is opened by a call of its own, and before bindFields, which fails if the tags
        // can't be found.
        ASSERT_NE(i4open(d_, (folder_ / "ORACLE.AXI").c_str()), nullptr) << error4text(&c_);
        bindFields();
    }

    // Everything closed and opened again in a new context: what the files hold.
    void reopenContext() {
        lastOp_ = "reopen context";
        // Ends the context with the table still open, so d_ and the field and tag pointers are
        // stale until they are set again below.
        ASSERT_EQ(code4initUndo(&c_), 0);
        ASSERT_EQ(code4initLow(&c_, nullptr, xb::kInterfaceVersion, 0, 0), 0);
        ASSERT_EQ(code4logCreate(&c_, (folder_ / "Log" / "ORACLE.LOG").c_str(), nullptr), 0)
            << error4text(&c_);
        d_ = d4open(&c_, path().c_str());
        ASSERT_NE(d_, nullptr) << error4text(&c_);
        ASSERT_NE(i4open(d_, (folder_ / "ORACLE.AXI").c_str()), nullptr) << error4text(&c_);
        bindFields();
    }

    // Record order backwards from the bottom.
    void walkBackwards() {
        lastOp_ = "walk backwards";
        ASSERT_EQ(d4tagSelect(d_, nullptr), 0);
        long rec = long(rows_.size());
        int rc = d4bottom(d_);
        if (rows_.empty()) {
            EXPECT_EQ(rc, xb::kEof) << where();
            return;
        }
        // With three rows this visits 3, 2, 1; the skip from record 1 must then return kBof with
        // rec at 0.
        for (; rc == 0 && !d4bof(d_); rc = d4skip(d_, -1)) {
            // Checked before rows_ is indexed, so a walk that runs too far fails here instead of
            // reading outside the vector.
            ASSERT_GE(rec, 1) << where();
            ASSERT_EQ(d4recNo(d_), rec) << where();
            EXPECT_EQ(f4long(key_), rows_[size_t(rec - 1)].key) << where();
            --rec;
        }
        EXPECT_EQ(rc, xb::kBof) << where();
        EXPECT_EQ(rec, 0) << where();
    }

    void flushContext() {
        lastOp_ = "flush all";
        ASSERT_EQ(code4flush(&c_), 0) << error4text(&c_);
    }

    // ---- Comparison --------------------------------------------------------------
    Row readRow() {
        Row r;
        r.id = f4long(id_);
        r.key = f4long(key_);
        const char* p = f4ptr(name_);
        // Taken by length because the field has a fixed width; the padding is then stripped, so
        // "beta" and eight blanks compare equal to the model's "beta".
        std::string name(p, f4len(name_));
        while (!name.empty() && name.back() == ' ') name.pop_back();
        r.name = name;
        // Rounds because binary fractions fall short: 0.29 * 100 comes out just under 29, and
        // truncation would give 28.
        r.cents = std::lround(f4double(amt_) * 100.0);
        r.ok = f4ptr(ok_)[0];
        r.when = f4dateTime(when_);
        r.note.assign(f4memoPtr(note_), f4memoLen(note_));
        r.deleted = d4deleted(d_) != 0;
        return r;
    }

    // Compares the row count, then every record in record order, deleted ones included. The walk
    // writes any pending row and leaves the cursor past the end, so each operation must position
    // itself again.
    void compareAll() {
        ASSERT_EQ(d4recCountDo2(d_), long(rows_.size())) << where();
        ASSERT_EQ(d4tagSelect(d_, nullptr), 0);
        long rec = 0;
        for (int rc = d4top(d_); rc == 0 && !d4eof(d_); rc = d4skip(d_, 1)) {
            ++rec;
            ASSERT_LE(rec, long(rows_.size())) << where() << ": walk goes past the last row";
            ASSERT_EQ(d4recNo(d_), rec) << where();
            Row got = readRow();
            const Row& want = rows_[size_t(rec - 1)];
            bool same = got.id == want.id && got.key == want.key && got.name == want.name &&
                        got.cents == want.cents && got.ok == want.ok && got.when == want.when &&
                        got.note == want.note && got.deleted == want.deleted;
            ASSERT_TRUE(same) << where() << " row " << rec << "\n  engine: " << describe(got)
                              << "\n  model:  " << describe(want);
        }
        // Any nonzero status ends the loop, an error included; stopping after 3 of 5 rows leaves
        // rec at 3 and fails here.
        ASSERT_EQ(rec, long(rows_.size())) << where() << ": walk ended early";
    }

    fs::path folder_;
    std::mt19937 rng_;
    CODE4 c_;
    DATA4* d_ = nullptr;
    FIELD4 *id_ = nullptr, *key_ = nullptr, *name_ = nullptr, *amt_ = nullptr, *ok_ = nullptr,
           *when_ = nullptr, *note_ = nullptr;
    TAG4 *idTag_ = nullptr, *keyTag_ = nullptr;
    // The model: index i holds record i + 1, so rows may be added at the end but removed only
    // where the engine renumbers too.
    std::vector<Row> rows_;
    int step_ = 0;
    std::string lastOp_;
};

class XbaseOracle : public ::testing::TestWithParam<unsigned> {
protected:
    void SetUp() override {
        ASSERT_FALSE(temp_.Path().empty());
        temp_.KeepOnFailure();
    }
    ax::testing::TempFolder temp_{"ax_xbase_oracle"};
    // Initialized from temp_, so it must stay declared after it.
    fs::path folder_{temp_.Path()};
};

// Unset, zero, negative or non-numeric text all fall back to 1200, as atoi gives 0 for text
// without a leading number.
int stepsPerSeed() {
    const char* env = std::getenv("AX_ORACLE_STEPS");
    int n = env ? std::atoi(env) : 0;
    return n > 0 ? n : 1200;
}

TEST_P(XbaseOracle, EngineMatchesModelAfterEveryStep) {
    // Being local to the test body, the oracle closes its context before the fixture's temporary
    // folder is destroyed.
    Oracle oracle(folder_, GetParam());
    oracle.setUp();
    ASSERT_FALSE(HasFatalFailure());
    int steps = stepsPerSeed();
    for (int i = 1; i <= steps; ++i) {
        oracle.step(i);
        // Stops at the first failing step and prints the seed and step needed to replay it.
        ASSERT_FALSE(HasFatalFailure()) << "seed " << GetParam() << ", " << oracle.where();
    }
}

unsigned seedCount() {
    const char* env = std::getenv("AX_ORACLE_SEEDS");
    int n = env ? std::atoi(env) : 0;
    return n > 0 ? unsigned(n) : 3u;
}

// The end of Range is exclusive, hence the + 1: the default of 3 runs seeds 1, 2 and 3. The count
// is read when the tests are registered, so the variable must be set before the program starts.
INSTANTIATE_TEST_SUITE_P(Seeds, XbaseOracle, ::testing::Range(1u, seedCount() + 1));

}  // namespace
