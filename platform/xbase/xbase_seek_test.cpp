// Seeks and walks in tag order that start in the tag's last leaf (seek-next and
// skips), while the leaf under the cursor takes new entries, splits, loses
// entries or is built again; number columns read without strtod; memos read
// around the sizes and page ends where their reading changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/xbase/xbase.h"
#include "testing/page_cache.h"
#include "testing/temp_folder.h"

namespace xb = ax::platform::xbase;

namespace {

// A leaf of the OWNER tag holds 340 entries (8-byte key, 4-byte row number).
constexpr long kLeafEntries = 340;

const FIELD4INFO kSeekFields[] = {
    {"ID", 'N', 10, 0, 0},
    {"OWNER", 'N', 10, 0, 0},
    {"NOTE", 'M', 10, 0, 0},
    {nullptr, 0, 0, 0, 0},
};
const TAG4INFO kSeekTags[] = {
    {"tId", "ID", nullptr, xb::kErrUnique, 0},
    {"tOwner", "OWNER", nullptr, 0, 0},
    {nullptr, nullptr, nullptr, 0, 0},
};

// A table of rows (id = row number) whose owners the test keeps beside it.
class XbaseSeekTest : public ax::testing::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        ASSERT_EQ(code4initLow(&c_, nullptr, xb::kInterfaceVersion, 0, 0), 0);
        c_.accessMode = xb::kAccessDenyAll;
        d_ = d4create(&c_, PathOf("T.AXT").c_str(), kSeekFields, nullptr);
        ASSERT_NE(d_, nullptr) << error4text(&c_);
        ASSERT_NE(i4create(d_, PathOf("T.AXI").c_str(), kSeekTags), nullptr) << error4text(&c_);
        owner_ = d4field(d_, "OWNER");
        byOwner_ = d4tag(d_, "tOwner");
    }
    void TearDown() override {
        code4initUndo(&c_);
        TempFolderTest::TearDown();
    }

    long Append(long owner) {
        const long n = long(owners_.size()) + 1;
        EXPECT_EQ(d4appendStart(d_, 0), 0);
        EXPECT_EQ(f4assignLong(d4field(d_, "ID"), n), 0);
        EXPECT_EQ(f4assignLong(owner_, owner), 0);
        EXPECT_EQ(d4append(d_), 0) << error4text(&c_);
        owners_.push_back(owner);
        return n;
    }
    void AppendMany(long count, const std::function<long(long)>& ownerOf) {
        for (long i = 0; i < count; ++i) Append(ownerOf(i));
    }
    // The change reaches the row and the tag when the cursor next moves.
    void SetOwner(long row, long owner) {
        ASSERT_EQ(d4go(d_, row), 0) << error4text(&c_);
        ASSERT_EQ(f4assignLong(owner_, owner), 0);
        owners_[size_t(row - 1)] = owner;
    }
    // The rows of the owner in tag order (row order for equal keys).
    std::vector<long> RowsOf(long owner) const {
        std::vector<long> rows;
        for (size_t i = 0; i < owners_.size(); ++i) {
            if (owners_[i] == owner) rows.push_back(long(i + 1));
        }
        return rows;
    }
    // Seeks the owner and seeks on while found; after each row found, change may
    // alter the table (it leaves the cursor where it likes: the walk goes back to
    // the row). The rows found, and the last result in *end.
    std::vector<long> Walk(long owner, const std::function<void(long row, int step)>& change = nullptr,
                           int* end = nullptr) {
        std::vector<long> seen;
        d4tagSelect(d_, byOwner_);
        int rc = d4seekDouble(d_, double(owner));
        for (int step = 0; rc == xb::kFound && step < 100000; ++step) {
            const long row = d4recNo(d_);
            EXPECT_EQ(f4long(owner_), owner);
            seen.push_back(row);
            if (change) {
                change(row, step);
                d4tagSelect(d_, byOwner_);
                EXPECT_EQ(d4go(d_, row), 0);
            }
            rc = d4seekNextDouble(d_, double(owner));
        }
        if (end) *end = rc;
        return seen;
    }
    // Every row in tag order by skips, forward and backward.
    std::vector<long> SkipAll(bool backward) {
        std::vector<long> seen;
        d4tagSelect(d_, byOwner_);
        for (int rc = backward ? d4bottom(d_) : d4top(d_); rc == 0 && !d4eof(d_) && !d4bof(d_);
             rc = d4skip(d_, backward ? -1 : 1))
            seen.push_back(d4recNo(d_));
        return seen;
    }
    std::vector<long> TagOrder() const {
        std::vector<long> rows(owners_.size());
        for (size_t i = 0; i < rows.size(); ++i) rows[i] = long(i + 1);
        std::stable_sort(rows.begin(), rows.end(),
                         [&](long a, long b) { return owners_[size_t(a - 1)] < owners_[size_t(b - 1)]; });
        return rows;
    }

    CODE4 c_;
    DATA4* d_ = nullptr;
    FIELD4* owner_ = nullptr;
    TAG4* byOwner_ = nullptr;
    std::vector<long> owners_;  // by row number - 1
};

TEST_F(XbaseSeekTest, SeekNextFindsEveryDuplicateAcrossLeafEnds) {
    // Three owners of 400 rows each, interleaved: every owner's run crosses a
    // leaf end, and runs begin and end inside leaves.
    AppendMany(3 * 400, [](long i) { return 10 + i % 3; });
    for (long owner : {10L, 11L, 12L}) {
        int end = 0;
        EXPECT_EQ(Walk(owner, nullptr, &end), RowsOf(owner)) << owner;
        EXPECT_EQ(end, owner == 12 ? xb::kEof : xb::kAfter) << owner;
    }
    // A key nobody has: the seek lands on the next key; seek-next says "no entry".
    d4tagSelect(d_, byOwner_);
    EXPECT_EQ(d4seekDouble(d_, 10.5), xb::kAfter);
    EXPECT_EQ(d4seekNextDouble(d_, 10.5), xb::kNoEntry);
    EXPECT_EQ(d4seekDouble(d_, 13), xb::kEof);
    // Skips in tag order cross the same leaf ends both ways.
    const std::vector<long> order = TagOrder();
    EXPECT_EQ(SkipAll(false), order);
    EXPECT_EQ(SkipAll(true), std::vector<long>(order.rbegin(), order.rend()));
}

TEST_F(XbaseSeekTest, SeekNextGoesOnWhileTheCurrentLeafTakesEntriesAndSplits) {
    AppendMany(300, [](long i) { return i % 2 == 0 ? 5 : 4 + (i % 4 == 1 ? 0 : 2); });
    // At each of the first 150 rows found, three new rows: one of the key walked
    // (it joins the end of its run) and one on either side of it, so that the leaf
    // under the cursor fills and splits, again and again.
    std::vector<long> added;
    std::vector<long> seen = Walk(5, [&](long, int step) {
        if (step >= 150) return;
        Append(4);
        added.push_back(Append(5));
        Append(6);
    });
    EXPECT_EQ(seen, RowsOf(5));
    EXPECT_TRUE(std::includes(seen.begin(), seen.end(), added.begin(), added.end()));
    EXPECT_GT(owners_.size(), size_t(2 * kLeafEntries));
    EXPECT_EQ(SkipAll(false), TagOrder());
}

TEST_F(XbaseSeekTest, SeekNextGoesOnWhileEntriesLeaveTheCurrentLeaf) {
    AppendMany(2 * kLeafEntries, [](long) { return 5; });
    // The next two rows of the run move to another key before the walk reaches them.
    std::vector<long> seen = Walk(5, [&](long row, int) {
        for (long next : {row + 1, row + 2}) {
            if (next <= long(owners_.size()) && owners_[size_t(next - 1)] == 5) SetOwner(next, 9);
        }
    });
    std::vector<long> every3rd;
    for (long row = 1; row <= 2 * kLeafEntries; row += 3) every3rd.push_back(row);
    EXPECT_EQ(seen, every3rd);
    EXPECT_EQ(seen, RowsOf(5));

    // A whole leaf emptied under the cursor: the walk steps over it. Rows marked
    // deleted keep their entries and are still found.
    for (long row = 1; row <= 2 * kLeafEntries; ++row) SetOwner(row, 7);
    ASSERT_EQ(d4go(d_, 400), 0);
    ASSERT_EQ(d4delete(d_), 0);
    seen = Walk(7, [&](long row, int step) {
        if (step != 1) return;
        for (long next = row + 1; next < row + kLeafEntries + 20; ++next) SetOwner(next, 8);
    });
    EXPECT_EQ(seen, RowsOf(7));
    EXPECT_EQ(seen[1], 2);
    EXPECT_EQ(seen[2], 2 + kLeafEntries + 20);
    EXPECT_NE(std::find(seen.begin(), seen.end(), 400L), seen.end());
    ASSERT_EQ(d4go(d_, 400), 0);
    EXPECT_EQ(d4deleted(d_), 1);
    const std::vector<long> order = TagOrder();
    EXPECT_EQ(SkipAll(true), std::vector<long>(order.rbegin(), order.rend()));
}

TEST_F(XbaseSeekTest, SeekNextAfterRollbacksAndRebuildsOfTheTree) {
    AppendMany(500, [](long i) { return i % 5; });
    ASSERT_EQ(code4logCreate(&c_, PathOf("T.LOG").c_str(), nullptr), 0) << error4text(&c_);
    // Entries a rolled-back transaction put into the leaf and took out again.
    std::vector<long> seen = Walk(2, [&](long, int step) {
        if (step % 10 != 0) return;
        ASSERT_EQ(code4tranStart(&c_), 0);
        for (int i = 0; i < 40; ++i) {
            ASSERT_EQ(d4appendStart(d_, 0), 0);
            ASSERT_EQ(f4assignLong(d4field(d_, "ID"), 100000 + step * 100 + i), 0);
            ASSERT_EQ(f4assignLong(owner_, 2), 0);
            ASSERT_EQ(d4append(d_), 0) << error4text(&c_);
        }
        ASSERT_EQ(code4tranRollback(&c_), 0);
    });
    EXPECT_EQ(seen, RowsOf(2));
    // A pack builds every tree again on new pages: a walk stopped before it
    // starts afresh and finds the renumbered rows.
    d4tagSelect(d_, byOwner_);
    ASSERT_EQ(d4seekDouble(d_, 3), xb::kFound);
    for (int i = 0; i < 20; ++i) ASSERT_EQ(d4seekNextDouble(d_, 3), xb::kFound);
    for (long row = 1; row <= 250; ++row) {
        ASSERT_EQ(d4go(d_, row), 0);
        ASSERT_EQ(d4delete(d_), 0);
    }
    ASSERT_EQ(d4pack(d_), 0) << error4text(&c_);
    owners_.erase(owners_.begin(), owners_.begin() + 250);
    for (long owner = 0; owner < 5; ++owner) EXPECT_EQ(Walk(owner), RowsOf(owner)) << owner;
}

TEST_F(XbaseSeekTest, ALeafRememberedBeforeARebuildIsNotFollowed) {
    // Odd rows own their own number, even rows a number far away: the two tags'
    // trees hold the same entries for odd rows only. A pack builds the trees
    // again from page 1 on, the id tree first, so that the owner tree's old
    // leaves now hold ids: a search that trusted a leaf it remembers from before
    // would find ids.
    AppendMany(1000, [](long i) { return i % 2 == 0 ? i + 1 : 100000 + i + 1; });
    d4tagSelect(d_, byOwner_);
    for (long key : {777L, 401L, 3L}) ASSERT_EQ(d4seekDouble(d_, double(key)), xb::kFound);
    ASSERT_EQ(d4pack(d_), 0) << error4text(&c_);
    // Seeks by id bring the new id leaves into the page cache.
    d4tagSelect(d_, d4tag(d_, "tId"));
    for (long id : {3L, 401L, 777L}) ASSERT_EQ(d4seekDouble(d_, double(id)), xb::kFound);
    d4tagSelect(d_, byOwner_);
    EXPECT_EQ(d4seekDouble(d_, 402), xb::kAfter);
    EXPECT_EQ(d4recNo(d_), 403);
    for (long key = 1; key <= 1000; key += 7) {
        const std::vector<long> rows = RowsOf(key);
        EXPECT_EQ(d4seekDouble(d_, double(key)), rows.empty() ? xb::kAfter : xb::kFound) << key;
    }
}

// ---- Numbers ---------------------------------------------------------------------

// What a number column's text reads as: blanks and '*' dropped wherever they
// stand, then strtod (nothing or something that is not a finite number: 0).
double Reference(const std::string& text) {
    std::string kept;
    for (char ch : text) {
        if (ch != ' ' && ch != '*' && kept.size() < 63) kept += ch;
    }
    if (kept.empty()) return 0.0;
    char* end = nullptr;
    const double v = std::strtod(kept.c_str(), &end);
    return end == kept.c_str() || !std::isfinite(v) ? 0.0 : v;
}

class XbaseNumberTest : public ax::testing::TempFolderTest {};

TEST_F(XbaseNumberTest, NumberColumnsReadAsStrtodReadsTheirText) {
    static const FIELD4INFO fields[] = {{"N5", 'N', 5, 0, 0},   {"N8", 'N', 8, 0, 0},
                                        {"N10", 'N', 10, 0, 0}, {"N20", 'N', 20, 0, 0},
                                        {"F20", 'F', 20, 4, 0}, {nullptr, 0, 0, 0, 0}};
    CODE4 c;
    ASSERT_EQ(code4initLow(&c, nullptr, xb::kInterfaceVersion, 0, 0), 0);
    DATA4* d = d4create(&c, PathOf("N.AXT").c_str(), fields, nullptr);
    ASSERT_NE(d, nullptr) << error4text(&c);
    ASSERT_EQ(d4appendStart(d, 0), 0);
    ASSERT_EQ(d4append(d), 0);
    // Each text is put straight into a column's bytes (blank padded on the left).
    auto readAs = [&](const char* column, const std::string& text) {
        FIELD4* f = d4field(d, column);
        const size_t width = f4len(f);
        std::string bytes = text.size() >= width ? text.substr(0, width) : std::string(width - text.size(), ' ') + text;
        memcpy(f4ptr(f), bytes.data(), width);
        const double got = f4double(f);
        const double want = Reference(bytes);
        EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0)
            << column << " '" << bytes << "': " << got << " instead of " << want;
        // Whole numbers are read without the double: the same value as converting it.
        const long wantLong = want >= 9.2e18    ? 9223372036854775807L
                              : want <= -9.2e18 ? -9223372036854775807L - 1
                                                : static_cast<long>(want);
        EXPECT_EQ(f4long(f), wantLong) << column << " '" << bytes << "'";
    };
    const std::vector<std::string> cases = {
        "", "0", "-0", "+7", "42", "-42", "2147483647", "-2147483648", "4294967297", "12.50", "-.5", ".",
        "-", "+", "1.", "0.1", "123456789012345678", "1234567890123456789", "9007199254740993",
        "99999999999999999", "1e5", "0x1A", "**", "1*2", "1 2", "- 5", "5-", "--5", "12abc", "inf", "nan",
        "1.2.3", "3.14159265358979", "0.30000000000000004", "123456789.123456789", "17 ", "  17  ",
        std::string("1\0" "2", 3), "\t9", "1,5",
    };
    // Whole numbers with signs and blanks where they may and may not stand, and
    // bytes beside the digits that are almost digits.
    std::vector<std::string> wholeCases = {
        "12345678", "-12345678", "+99999999", "123456789", "-123456789", "00000000", "-00000001", "-1234567",
        "+1234567", "1-",        "1 1",       "-0000001",  "--",         "7+",       "- 5 ",      " -5",
        "-+5",      "+-5",       "/9",        "9/",        "1234567/",   ":1234567",
    };
    const std::string fa("\xFA"), ff("\xFF");
    for (const std::string& text : {fa + "9", "9" + fa, ff + ff, ff + "19", fa + "-9"})
        wholeCases.push_back(text);
    for (const char* column : {"N5", "N8", "N10", "N20", "F20"}) {
        for (const std::string& text : cases) readAs(column, text);
        for (const std::string& text : wholeCases) readAs(column, text);
    }
    // Random texts of the characters that matter, in every column.
    std::mt19937 rng(20240);
    const std::string alphabet = "0123456789          .-+*e";
    for (int i = 0; i < 20000; ++i) {
        std::string text(size_t(1 + rng() % 20), ' ');
        for (char& ch : text) ch = alphabet[rng() % alphabet.size()];
        if (i % 3 == 2) {
            // Whole numbers of every length up to nine digits.
            text = std::to_string(rng() % 1000000000ull / (1ull << (rng() % 30)));
            if (i % 2 == 0) text = "-" + text;
        } else if (i % 2 == 0) {
            // Mostly digits: the common shapes, long ones included.
            text = std::to_string(rng() % 1000000000ull * (rng() % 1000000000ull));
            if (i % 4 == 0) text.insert(text.size() - std::min<size_t>(text.size(), rng() % 6), ".");
            if (i % 8 == 0) text = "-" + text;
        }
        for (const char* column : {"N5", "N8", "N10", "N20", "F20"}) readAs(column, text);
    }
    code4initUndo(&c);
}

// The table on a disk's file system: a memory file system keeps every page
// in the page cache.
class XbaseColdSeekTest : public XbaseSeekTest {
protected:
    XbaseColdSeekTest() { medium_ = ax::testing::TempFolder::Medium::kDisk; }
};

// Seeks on a freshly opened table read the pages of their own tag's tree and
// no more: the pages beside those in the index file (the other tag's, which
// grew beside them, and far parts of the tree) stay on the disk, whatever the
// kernel would read ahead. Counted in the kernel's page cache.
TEST_F(XbaseColdSeekTest, ColdSeeksReadOnlyThePagesOfTheirTag) {
    // About 40 full leaves of ids, among twice as many half-full leaves of owners.
    constexpr long kLeaves = 40;
    constexpr long kRows = kLeaves * kLeafEntries;
    std::mt19937 random(3);
    AppendMany(kRows, [&](long) { return long(random() % 1000); });
    ASSERT_EQ(code4initUndo(&c_), 0);
    const std::string index = PathOf("T.AXI");
    ASSERT_TRUE(ax::testing::EvictFromPageCache(index));
    ASSERT_TRUE(ax::testing::EvictFromPageCache(PathOf("T.AXT")));
    const long filePages = long(std::filesystem::file_size(index) / 4096);
    if (ax::testing::ResidentPages(index) != 0) GTEST_SKIP() << "this file system keeps the index in memory";

    ASSERT_EQ(code4initLow(&c_, nullptr, xb::kInterfaceVersion, 0, 0), 0);
    c_.accessMode = xb::kAccessDenyAll;
    d_ = d4open(&c_, PathOf("T.AXT").c_str());
    ASSERT_NE(d_, nullptr) << error4text(&c_);
    ASSERT_NE(i4open(d_, index.c_str()), nullptr) << error4text(&c_);
    d4tagSelect(d_, d4tag(d_, "tId"));
    for (int i = 0; i < 2000; ++i) {
        const long id = long(random() % kRows) + 1;
        ASSERT_EQ(d4seekDouble(d_, double(id)), xb::kFound) << id;
    }
    // The header, the root and the leaves of ids; a leaf more for the last,
    // partly filled one.
    const long needed = 1 + 1 + kLeaves + 1;
    ASSERT_GT(filePages, 2 * needed) << "the other tag no longer fills the file beside the ids";
    EXPECT_LE(ax::testing::ResidentPages(index), needed) << "of " << filePages << " pages";
}

// ---- Memos -----------------------------------------------------------------------

class XbaseMemoReadTest : public ax::testing::TempFolderTest {
protected:
    static std::string MemoOf(size_t length, int seed) {
        std::string memo(length, '\0');
        for (size_t i = 0; i < length; ++i) memo[i] = char('a' + (i * 7 + size_t(seed)) % 26);
        return memo;
    }
    // Table M with one row per length, row i holding MemoOf(lengths[i], i).
    void WriteMemoTable(const std::vector<size_t>& lengths) {
        CODE4 c;
        ASSERT_EQ(code4initLow(&c, nullptr, xb::kInterfaceVersion, 0, 0), 0);
        DATA4* d = d4create(&c, PathOf("M.AXT").c_str(), kSeekFields, nullptr);
        ASSERT_NE(d, nullptr) << error4text(&c);
        for (size_t i = 0; i < lengths.size(); ++i) {
            const std::string memo = MemoOf(lengths[i], int(i));
            ASSERT_EQ(d4appendStart(d, 0), 0);
            ASSERT_EQ(f4memoAssignN(d4field(d, "NOTE"), memo.data(), unsigned(memo.size())), 0);
            ASSERT_EQ(d4append(d), 0) << error4text(&c);
        }
        code4initUndo(&c);
    }
};

TEST_F(XbaseMemoReadTest, MemosOfEverySizeReadBackInAnyOrderAndInEveryMode) {
    // Lengths around the first read (512 bytes with the block head), a page and
    // beyond; several rows so that memos start at every place in a page.
    std::vector<size_t> lengths = {0, 1, 55, 56, 57, 503, 504, 505, 511, 512, 4087, 4088, 4089, 9000, 70000};
    for (size_t i = 0; i < 60; ++i) lengths.push_back(size_t(1 + (i * 97) % 1500));
    ASSERT_NO_FATAL_FAILURE(WriteMemoTable(lengths));
    // Forward, backward and shuffled, with the table to itself (through the page
    // cache) and shared (straight from the file).
    std::vector<long> order(lengths.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = long(i + 1);
    std::vector<std::vector<long>> orders = {order, std::vector<long>(order.rbegin(), order.rend())};
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    orders.push_back(order);
    for (int mode : {xb::kAccessDenyAll, xb::kAccessShared}) {
        CODE4 c;
        ASSERT_EQ(code4initLow(&c, nullptr, xb::kInterfaceVersion, 0, 0), 0);
        c.accessMode = mode;
        DATA4* d = d4open(&c, PathOf("M.AXT").c_str());
        ASSERT_NE(d, nullptr) << error4text(&c);
        FIELD4* note = d4field(d, "NOTE");
        for (const auto& rows : orders) {
            for (long row : rows) {
                ASSERT_EQ(d4go(d, row), 0);
                const std::string want = MemoOf(lengths[size_t(row - 1)], int(row - 1));
                ASSERT_EQ(f4memoLen(note), want.size()) << "row " << row << " mode " << mode;
                ASSERT_EQ(std::string(f4memoPtr(note), f4memoLen(note)), want) << "row " << row;
            }
        }
        code4initUndo(&c);
    }
}

// Reads of a freshly opened table: a memo that ends in the page of the memo file it
// starts in comes in one read, whatever its length; a longer one in two.
TEST_F(XbaseMemoReadTest, AMemoThatEndsInItsPageComesInOneRead) {
    const std::vector<size_t> lengths = {300, 2500, 3000, 9000, 200, 1200, 5000, 40, 700, 3900};
    ASSERT_NO_FATAL_FAILURE(WriteMemoTable(lengths));
    bool longOneInOneRead = false, runsOnInTwo = false;
    for (size_t i = 0; i < lengths.size(); ++i) {
        CODE4 c;
        ASSERT_EQ(code4initLow(&c, nullptr, xb::kInterfaceVersion, 0, 0), 0);
        c.accessMode = xb::kAccessDenyAll;
        DATA4* d = d4open(&c, PathOf("M.AXT").c_str());
        ASSERT_NE(d, nullptr) << error4text(&c);
        ASSERT_EQ(d4go(d, long(i + 1)), 0);
        FIELD4* note = d4field(d, "NOTE");
        const uint64_t start = std::stoull(std::string(f4ptr(note), f4len(note))) * 64;
        const size_t inPage = size_t(start % 4096);
        const bool endsInPage = 8 + lengths[i] <= std::max<size_t>(512, 4096 - inPage);
        const auto before = xb::ioCounters().readCalls;
        const std::string memo(f4memoPtr(note), f4memoLen(note));
        const auto reads = xb::ioCounters().readCalls - before;
        EXPECT_EQ(memo, MemoOf(lengths[i], int(i))) << "row " << i + 1;
        EXPECT_EQ(reads, endsInPage ? 1u : 2u) << "row " << i + 1 << ", " << inPage << " bytes into its page";
        longOneInOneRead = longOneInOneRead || (endsInPage && lengths[i] > 1000);
        runsOnInTwo = runsOnInTwo || !endsInPage;
        code4initUndo(&c);
    }
    EXPECT_TRUE(longOneInOneRead && runsOnInTwo) << "the lengths no longer cover both cases";
}

TEST_F(XbaseMemoReadTest, AMemoLongerThanTheFileIsAnErrorInEveryMode) {
    long row = 0;
    {
        CODE4 c;
        ASSERT_EQ(code4initLow(&c, nullptr, xb::kInterfaceVersion, 0, 0), 0);
        DATA4* d = d4create(&c, PathOf("M.AXT").c_str(), kSeekFields, nullptr);
        ASSERT_NE(d, nullptr) << error4text(&c);
        for (size_t length : {size_t(100), size_t(600), size_t(5000)}) {
            const std::string memo = MemoOf(length, 1);
            ASSERT_EQ(d4appendStart(d, 0), 0);
            ASSERT_EQ(f4memoAssignN(d4field(d, "NOTE"), memo.data(), unsigned(memo.size())), 0);
            ASSERT_EQ(d4append(d), 0);
        }
        row = d4recNo(d);
        code4initUndo(&c);
    }
    // The last memo loses its tail: its head still says 5000 bytes.
    const std::string memoFile = PathOf("M.FPT");
    std::string bytes = ax::testing::Slurp(memoFile);
    ASSERT_GT(bytes.size(), 4000u);
    Put("M.FPT", bytes.substr(0, bytes.size() - 3000));
    for (int mode : {xb::kAccessDenyAll, xb::kAccessShared}) {
        CODE4 c;
        ASSERT_EQ(code4initLow(&c, nullptr, xb::kInterfaceVersion, 0, 0), 0);
        c.accessMode = mode;
        DATA4* d = d4open(&c, PathOf("M.AXT").c_str());
        ASSERT_NE(d, nullptr) << error4text(&c);
        ASSERT_EQ(d4go(d, 1), 0);
        EXPECT_EQ(f4memoLen(d4field(d, "NOTE")), 100u);
        ASSERT_EQ(d4go(d, row), 0);
        EXPECT_EQ(f4memoLen(d4field(d, "NOTE")), 0u);
        EXPECT_EQ(error4code(&c), xb::kErrMemo);
        EXPECT_NE(std::string(error4text(&c)).find("runs past the end of the memo file"), std::string::npos)
            << error4text(&c);
        code4initUndo(&c);
    }
}

}  // namespace
