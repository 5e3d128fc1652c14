// Interchange with independent xBase implementations: Debian's python3-dbfread
// reads a table the engine wrote (every column type, memos, deleted rows), the
// stricter python3-dbf opens the tables the engine writes, and the engine reads a
// Visual FoxPro table written by python3-dbf and a dBASE table of wide numbers,
// with another program's index file, written byte by byte. The scripts are in
// testdata/.
#include "platform/xbase/xbase.h"
#include "testing/temp_folder.h"
#include "testing/run_program.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
namespace xb = ax::platform::xbase;

namespace {

constexpr const char* kPython = "/usr/bin/python3";

using ax::testing::RunProgram;

bool pythonHas(const char* module) {
    std::string ignored;
    return RunProgram({kPython, "-c", std::string("import ") + module}, &ignored) == 0;
}

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (unsigned char ch : bytes) {
        s += digits[ch >> 4];
        s += digits[ch & 15];
    }
    return s;
}

std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    std::string cur;
    std::istringstream in(s);
    while (std::getline(in, cur, sep)) parts.push_back(cur);
    return parts;
}

class Interop : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(folder_.empty()); }
    ax::testing::TempFolder temp_{"ax_xbase_interop"};
    fs::path folder_{temp_.Path()};
};

// One row of the table the engine writes, with the canonical values that the
// dump script prints for it (see testdata/dbfread_dump.py).
struct Written {
    const char* name;
    const char* qty;   // N(8,0) text or "" for blank
    double price;      // F(10,2)
    char ok;           // L
    const char* when;  // "CCYYMMDDhh:mm:ss" or "" for null
    std::string memo;  // M
    bool deleted;
    std::vector<std::string> expected;  // canonical forms, one per column
};

TEST_F(Interop, DbfreadReadsWhatTheEngineWrote) {
    if (!pythonHas("dbfread")) GTEST_SKIP() << "python3-dbfread is not installed";
    std::string binary("bin\0ary\x1a\xff\r\n", 11);
    std::string longText(3000, 'm');
    std::vector<Written> rows = {
        {"alpha",
         "42",
         1.5,
         'T',
         "2001020304:05:06",
         "first memo",
         false,
         {"s:alpha", "i:42", "f:1.5", "t", "d:2001-02-03 04:05:06.000", "s:first memo"}},
        {"\xe9t\xe9 caf\xe9",
         "-7",
         -0.25,
         'F',
         "1999123123:59:59",
         binary,
         false,
         {"s:\xe9t\xe9 caf\xe9", "i:-7", "f:-0.25", "F", "d:1999-12-31 23:59:59.000", "s:" + binary}},
        {"gone",
         "1",
         2.0,
         'Y',
         "2024022912:00:00",
         "deleted memo",
         true,
         {"s:gone", "i:1", "f:2.0", "t", "d:2024-02-29 12:00:00.000", "s:deleted memo"}},
        {"  lead", "", 0.0, '?', "", longText, false, {"s:  lead", "?", "f:0.0", "?", "?", "s:" + longText}},
        {"last",
         "12345678",
         99999.99,
         'N',
         "1753010100:00:00",
         "",
         true,
         {"s:last", "i:12345678", "f:99999.99", "F", "d:1753-01-01 00:00:00.000", "?"}},
    };

    fs::path table = folder_ / "WRITTEN.AXT";
    {
        CODE4 c;
        ASSERT_EQ(code4initLow(&c, nullptr, xb::kInterfaceVersion, 0, 0), 0);
        static const FIELD4INFO fields[] = {
            {"NAME", 'C', 20, 0, 0}, {"QTY", 'N', 8, 0, 0},   {"PRICE", 'F', 10, 2, 0}, {"OK", 'L', 1, 0, 0},
            {"WHEN", 'T', 8, 0, 0},  {"NOTE", 'M', 10, 0, 0}, {nullptr, 0, 0, 0, 0}};
        DATA4* d = d4create(&c, table.c_str(), fields, nullptr);
        ASSERT_NE(d, nullptr) << error4text(&c);
        for (const Written& w : rows) {
            ASSERT_EQ(d4appendStart(d, 0), 0);
            ASSERT_EQ(d4blank(d), 0);
            ASSERT_EQ(f4assign(d4field(d, "NAME"), w.name), 0);
            if (*w.qty) {
                ASSERT_EQ(f4assign(d4field(d, "QTY"), w.qty), 0);
            }
            ASSERT_EQ(f4assignDouble(d4field(d, "PRICE"), w.price), 0);
            ASSERT_EQ(f4assignChar(d4field(d, "OK"), w.ok), 0);
            ASSERT_EQ(f4assignDateTime(d4field(d, "WHEN"), w.when), 0) << w.when;
            ASSERT_EQ(f4memoAssignN(d4field(d, "NOTE"), w.memo.data(), unsigned(w.memo.size())), 0);
            ASSERT_EQ(d4append(d), 0) << error4text(&c);
            if (w.deleted) {
                ASSERT_EQ(d4delete(d), 0);
            }
        }
        ASSERT_EQ(code4initUndo(&c), 0);
    }

    // dbfread lists the live rows first, then the deleted ones, each in file order.
    auto expectDump = [&](bool withDeleted) {
        std::string out;
        int rc = RunProgram({kPython, AX_TESTDATA "/dbfread_dump.py", table.string()}, &out);
        ASSERT_EQ(rc, 0) << out;
        std::vector<std::string> lines = split(out, '\n');
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], "H\tNAME:C:20:0\tQTY:N:8:0\tPRICE:F:10:2\tOK:L:1:0\tWHEN:T:8:0\tNOTE:M:10:0");
        std::vector<std::string> want;
        for (bool deleted : {false, true}) {
            for (const Written& w : rows) {
                if (w.deleted != deleted || (deleted && !withDeleted)) continue;
                std::string line = deleted ? "D" : "L";
                for (const std::string& v : w.expected) line += "\t" + hex(v);
                want.push_back(line);
            }
        }
        std::vector<std::string> got(lines.begin() + 1, lines.end());
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            // A memo may come back as text ("s:") or binary ("b:"); the bytes must match.
            // An empty memo may be stored as no memo at all or as an empty one.
            std::vector<std::string> g = split(got[i], '\t'), w = split(want[i], '\t');
            ASSERT_EQ(g.size(), w.size()) << got[i];
            for (size_t k = 0; k < w.size(); ++k) {
                std::string gk = g[k];
                if (k == 6 && gk.rfind(hex("b:"), 0) == 0) gk = hex("s:") + gk.substr(4);
                if (k == 6 && gk == hex("s:") && w[k] == hex("?")) gk = hex("?");
                EXPECT_EQ(gk, w[k]) << "row line " << i << " column " << k;
            }
        }
    };
    expectDump(true);

    // Pack and memo compress rewrite both files; they stay readable.
    {
        CODE4 c;
        ASSERT_EQ(code4initLow(&c, nullptr, xb::kInterfaceVersion, 0, 0), 0);
        c.accessMode = xb::kAccessDenyAll;
        DATA4* d = d4open(&c, table.c_str());
        ASSERT_NE(d, nullptr) << error4text(&c);
        ASSERT_EQ(d4pack(d), 0) << error4text(&c);
        ASSERT_EQ(d4memoCompress(d), 0) << error4text(&c);
        ASSERT_EQ(code4initUndo(&c), 0);
    }
    expectDump(false);
}

// python3-dbf checks the layout strictly: a date-time column or a binary memo
// reference needs the later FoxPro header, and binary memos their own memo type.
// (It takes every memo reference of the later layout as 4 bytes, so a table that
// mixes date-times with 10-byte decimal memo references is beyond it.) In the
// later layout it decodes a memo through the code page unless the column is
// flagged binary: the memos come back as the bytes stored, even those that
// Windows-1252 has no character for.
TEST_F(Interop, PythonDbfOpensTheTablesTheEngineWrites) {
    if (!pythonHas("dbf")) GTEST_SKIP() << "python3-dbf is not installed";
    struct Shape {
        const char* name;
        std::vector<FIELD4INFO> fields;
        std::vector<std::string> want;  // the script's lines, after a pack
    };
    const std::string binary("bin\0ary", 7);
    const std::string undecodable("bin\0\x81\x8d\x8f\x90\x9d\xff", 10);
    const std::vector<Shape> shapes = {
        {"LATER",
         {{"NAME", 'C', 20, 0, 0},
          {"QTY", 'N', 8, 0, 0},
          {"PRICE", 'F', 10, 2, 0},
          {"OK", 'L', 1, 0, 0},
          {"WHEN", 'T', 8, 0, 0},
          {"NOTE", 'M', 4, 0, 0},
          {nullptr, 0, 0, 0, 0}},
         {"L\t'one'\t1\t1.5\tTrue\tdatetime.datetime(2001, 2, 3, 4, 5, 6)\tb'text memo'",
          "L\t'\\xe9t\\xe9'\t2\t3.0\tFalse\tNone\tb'bin\\x00\\x81\\x8d\\x8f\\x90\\x9d\\xff'"}},
        {"DECIMAL",
         {{"NAME", 'C', 20, 0, 0}, {"QTY", 'N', 8, 0, 0}, {"NOTE", 'M', 10, 0, 0}, {nullptr, 0, 0, 0, 0}},
         {"L\t'one'\t1\t'text memo'", "L\t'\\xe9t\\xe9'\t2\t'bin\\x00ary'"}},
        {"PLAIN",
         {{"NAME", 'C', 20, 0, 0}, {"QTY", 'N', 8, 0, 0}, {"OK", 'L', 1, 0, 0}, {nullptr, 0, 0, 0, 0}},
         {"L\t'one'\t1\tTrue", "L\t'\\xe9t\\xe9'\t2\tFalse"}},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        fs::path table = folder_ / (std::string(shape.name) + ".AXT");
        CODE4 c;
        ASSERT_EQ(code4initLow(&c, nullptr, xb::kInterfaceVersion, 0, 0), 0);
        c.accessMode = xb::kAccessDenyAll;
        static const TAG4INFO tags[] = {{"QTY", "QTY", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};
        DATA4* d = d4create(&c, table.c_str(), shape.fields.data(), tags);
        ASSERT_NE(d, nullptr) << error4text(&c);
        for (int i = 1; i <= 3; ++i) {
            ASSERT_EQ(d4appendStart(d, 0), 0);
            ASSERT_EQ(d4blank(d), 0);
            ASSERT_EQ(f4assign(d4field(d, "NAME"), i == 1 ? "one" : "\xe9t\xe9"), 0);
            ASSERT_EQ(f4assignLong(d4field(d, "QTY"), i), 0);
            if (FIELD4* f = d4field(d, "PRICE")) f4assignDouble(f, i * 1.5);
            if (FIELD4* f = d4field(d, "OK")) f4assignChar(f, i == 1 ? 'T' : 'F');
            if (FIELD4* f = d4field(d, "WHEN")) f4assignDateTime(f, i == 1 ? "2001020304:05:06" : "");
            if (FIELD4* f = d4field(d, "NOTE")) {
                const bool later = d4field(d, "WHEN") != nullptr;
                const std::string& memo = i == 1 ? std::string("text memo") : later ? undecodable : binary;
                ASSERT_EQ(f4memoAssignN(f, memo.data(), unsigned(memo.size())), 0);
            }
            ASSERT_EQ(d4append(d), 0) << error4text(&c);
        }
        // Rewritten files keep the layout: row 3 goes with a pack.
        ASSERT_EQ(d4delete(d), 0);
        ASSERT_EQ(d4pack(d), 0) << error4text(&c);
        if (d4field(d, "NOTE")) {
            ASSERT_EQ(d4memoCompress(d), 0) << error4text(&c);
        }
        ASSERT_EQ(code4initUndo(&c), 0);

        if (std::string(shape.name) != "PLAIN") {
            // After the memo compress the two memos sit in blocks 8 and 9 (64 bytes
            // each after the 512-byte header): text is type 1, bytes type 0.
            std::ifstream memo(folder_ / (std::string(shape.name) + ".FPT"), std::ios::binary);
            std::string head(640, '\0');
            ASSERT_TRUE(memo.read(head.data(), std::streamsize(head.size())));
            EXPECT_EQ(head.substr(512, 4), std::string("\0\0\0\1", 4));
            EXPECT_EQ(head.substr(576, 4), std::string("\0\0\0\0", 4));
        }
        fs::create_directories(folder_ / "work");
        std::string out;
        ASSERT_EQ(
            RunProgram({kPython, AX_TESTDATA "/dbf_read.py", table.string(), (folder_ / "work").string()},
                       &out),
            0)
            << out;
        EXPECT_EQ(split(out, '\n'), shape.want);
        // The lenient reader still reads it too.
        out.clear();
        EXPECT_EQ(RunProgram({kPython, AX_TESTDATA "/dbfread_dump.py", table.string()}, &out), 0) << out;
    }
}

TEST_F(Interop, EngineReadsWhatPythonDbfWrote) {
    if (!pythonHas("dbf")) GTEST_SKIP() << "python3-dbf is not installed";
    std::string out;
    ASSERT_EQ(RunProgram({kPython, AX_TESTDATA "/dbf_write.py", folder_.string(), "PYTAB"}, &out), 0) << out;

    CODE4 c;
    ASSERT_EQ(code4initLow(&c, nullptr, xb::kInterfaceVersion, 0, 0), 0);
    DATA4* d = d4open(&c, (folder_ / "PYTAB.AXT").c_str());
    ASSERT_NE(d, nullptr) << error4text(&c);
    ASSERT_EQ(d4numFields(d), 6);
    struct Col {
        const char* name;
        char type;
        unsigned long len;
        int dec;
    };
    const Col cols[] = {{"NAME", 'C', 20, 0}, {"QTY", 'N', 8, 0},  {"PRICE", 'F', 10, 2},
                        {"OK", 'L', 1, 0},    {"WHEN", 'T', 8, 0}, {"NOTE", 'M', 4, 0}};
    for (int j = 1; j <= 6; ++j) {
        FIELD4* f = d4fieldJ(d, j);
        EXPECT_STREQ(f4name(f), cols[j - 1].name);
        EXPECT_EQ(f4type(f), cols[j - 1].type);
        EXPECT_EQ(f4len(f), cols[j - 1].len);
        EXPECT_EQ(f4decimals(f), cols[j - 1].dec);
    }
    ASSERT_EQ(d4recCountDo2(d), 5);

    // The same rows as testdata/dbf_write.py; row 4 is deleted.
    struct Want {
        const char* name;
        long qty;
        double price;
        int ok;  // 1 true, 0 false, -1 null
        const char* when;
        std::string memo;
    };
    const Want rows[] = {
        {"alpha", 1, 1.5, 1, "2001020304:05:06", "first memo"},
        {"beta", -42, -0.25, 0, "1999123123:59:59", ""},
        {"gamma", 123456, 9999.75, 1, "2024022912:00:00", "line one\r\nline two\tend"},
        {"deleted row", 7, 7.0, 0, "2010061508:30:00", "gone"},
        {"\xe9t\xe9", 0, 0.0, -1, "                ", std::string(700, 'x')},
    };
    FIELD4* name = d4field(d, "NAME");
    FIELD4* ok = d4field(d, "OK");
    FIELD4* note = d4field(d, "NOTE");
    long rec = 0;
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
        const Want& w = rows[rec++];
        SCOPED_TRACE("row " + std::to_string(rec));
        std::string n(f4ptr(name), f4len(name));
        EXPECT_EQ(n.substr(0, n.find_last_not_of(' ') + 1), w.name);
        EXPECT_EQ(f4long(d4field(d, "QTY")), w.qty);
        EXPECT_DOUBLE_EQ(f4double(d4field(d, "PRICE")), w.price);
        if (w.ok < 0)
            EXPECT_TRUE(f4null(ok));
        else
            EXPECT_EQ(f4true(ok) != 0, w.ok == 1);
        EXPECT_STREQ(f4dateTime(d4field(d, "WHEN")), w.when);
        EXPECT_EQ(std::string(f4memoPtr(note), f4memoLen(note)), w.memo);
        EXPECT_EQ(d4deleted(d) != 0, rec == 4);
    }
    EXPECT_EQ(rec, 5);
    code4initUndo(&c);
}

// A table another program wrote, with its own index file beside it: the data
// file opens read-only with its wide numbers read as they stand, that index
// file is neither understood nor touched, and the caller's tags are built
// apart (in the scratch folder, leaving no file there).
TEST_F(Interop, AnotherProgramsTableReadsWithItsTagsBuiltApartFromItsIndexFile) {
    std::string out;
    ASSERT_EQ(RunProgram({kPython, AX_TESTDATA "/foreign_table.py", folder_.string(), "OTHER"}, &out), 0) << out;
    const fs::path scratch = folder_ / "scratch";
    fs::create_directories(scratch);
    auto bytesOf = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::string data = bytesOf(folder_ / "OTHER.AXT");
    const std::string index = bytesOf(folder_ / "OTHER.AXI");

    CODE4 c;
    c.readOnly = 1;
    c.scratchFolder = scratch.string();
    ASSERT_EQ(code4initLow(&c, nullptr, xb::kInterfaceVersion, 0, 0), 0);
    DATA4* d = d4open(&c, (folder_ / "OTHER.AXT").c_str());
    ASSERT_NE(d, nullptr) << error4text(&c);
    FIELD4* wide = d4field(d, "WIDE");
    FIELD4* huge = d4field(d, "HUGE");
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(f4len(wide), 53u);
    EXPECT_EQ(f4len(huge), 100u);
    EXPECT_EQ(i4open(d, (folder_ / "OTHER.AXI").c_str()), nullptr) << "another program's index is not ours";
    const TAG4INFO tags[] = {{"tId", "ID", nullptr, xb::kErrUnique, 0},
                             {"tWide", "WIDE", nullptr, 0, 0},
                             {nullptr, nullptr, nullptr, 0, 0}};
    ASSERT_NE(i4build(d, tags), nullptr) << error4text(&c);
    ASSERT_EQ(d4tagSelect(d, d4tag(d, "tId")), 0);
    ASSERT_EQ(d4seekDouble(d, 1), xb::kFound);
    EXPECT_STREQ(f4str(d4field(d, "NAME")), "one         ");
    EXPECT_DOUBLE_EQ(f4double(wide), 1.2345678901234568e39);
    EXPECT_EQ(f4long(wide), 9223372036854775807L) << "beyond a long: its largest value";
    EXPECT_DOUBLE_EQ(f4double(huge), -7.25);
    ASSERT_EQ(d4seekDouble(d, 3), xb::kFound);
    EXPECT_EQ(f4long(wide), 25);
    EXPECT_EQ(d4seekDouble(d, 2), xb::kFound) << "a deleted row keeps its key";
    EXPECT_NE(d4deleted(d), 0);
    ASSERT_EQ(d4tagSelect(d, d4tag(d, "tWide")), 0);
    ASSERT_EQ(d4seekDouble(d, 25), xb::kFound);
    EXPECT_EQ(f4long(d4field(d, "ID")), 3);
    EXPECT_EQ(d4seekDouble(d, 0), xb::kFound) << "the blank number";
    EXPECT_EQ(f4long(d4field(d, "ID")), 4);
    EXPECT_EQ(code4initUndo(&c), 0);
    EXPECT_EQ(bytesOf(folder_ / "OTHER.AXT"), data);
    EXPECT_EQ(bytesOf(folder_ / "OTHER.AXI"), index);
    EXPECT_TRUE(fs::is_empty(scratch));

    // Only a reader builds tags apart; a writer may store numbers as wide as the columns.
    CODE4 w;
    ASSERT_EQ(code4initLow(&w, nullptr, xb::kInterfaceVersion, 0, 0), 0);
    d = d4open(&w, (folder_ / "OTHER.AXT").c_str());
    ASSERT_NE(d, nullptr) << error4text(&w);
    EXPECT_EQ(i4build(d, tags), nullptr);
    EXPECT_EQ(error4code(&w), xb::kErrReadOnly);
    ASSERT_EQ(d4top(d), 0);
    ASSERT_EQ(f4assignDouble(d4field(d, "HUGE"), 1e90), 0);
    ASSERT_EQ(f4assignLong(d4field(d, "WIDE"), -123456789L), 0);
    ASSERT_EQ(d4flush(d), 0);
    EXPECT_DOUBLE_EQ(f4double(d4field(d, "HUGE")), 1e90);
    EXPECT_EQ(f4long(d4field(d, "WIDE")), -123456789L);
    EXPECT_NE(f4assignDouble(d4field(d, "ID"), 1e12), 0) << "too wide for its 10 digits";
    EXPECT_EQ(code4initUndo(&w), 0);
}

}  // namespace
