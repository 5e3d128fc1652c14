/*
 * Checks the utilities of ax_utils.h group by group, mostly by running a table of inputs through
 * one function and comparing results, outputs and edge cases. The text, path and time tests work
 * in memory, while the file and short-string tests work on files in a temporary folder. The tests
 * share no data, but the scrambler's key is one setting for the whole process, so the test that
 * changes it must put the default back. The clock comparison runs only when TZ is UTC.
 */
#include "foundation/values/ax_utils.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "foundation/values/ax_datetime.h"
#include "foundation/values/ax_file.h"
#include "testing/temp_folder.h"

namespace {

namespace fs = std::filesystem;

class UtilsFileTest : public ax::testing::TempFolderTest {};

// The functions edit their argument in place, so buf is filled afresh from the case before each
// call; otherwise one function's result would become the next one's input.
TEST(TextUtils, TrimAndUnquote) {
    struct Case {
        const char* in;
        const char* right;
        int32_t rightResult;
        const char* left;
        const char* both;
        const char* unquoted;
    };
    // rightResult is the index of the last kept character, not a length: "  ab  " becomes "  ab"
    // and gives 3. Three blanks keep one when trimmed on the right (index 0) but none when trimmed
    // on the left or on both sides.
    const Case cases[] = {
        {"   ", " ", 0, "", "", "   "},
        {"  ab  ", "  ab", 3, "ab  ", "ab", "  ab  "},
        {"ab\t ", "ab\t", 2, "ab\t ", "ab\t", "ab\t "},
        {"", "", -1, "", "", ""},
        {"\"abc\"", "\"abc\"", 4, "\"abc\"", "\"abc\"", "abc"},
        {"\"abc", "\"abc", 3, "\"abc", "\"abc", "abc"},
        {"abc\"", "abc\"", 3, "abc\"", "abc\"", "abc\""},
        {"\"", "\"", 0, "\"", "\"", ""},
    };
    for (const Case& c : cases) {
        // strcpy checks no bounds, so a new case must stay within 31 characters.
        char buf[32];
        std::strcpy(buf, c.in);
        EXPECT_EQ(TrimRightSpaces(buf), c.rightResult) << "[" << c.in << "]";
        EXPECT_STREQ(buf, c.right) << "[" << c.in << "]";
        std::strcpy(buf, c.in);
        TrimLeftSpaces(buf);
        EXPECT_STREQ(buf, c.left) << "[" << c.in << "]";
        std::strcpy(buf, c.in);
        TrimText(buf);
        EXPECT_STREQ(buf, c.both) << "[" << c.in << "]";
        std::strcpy(buf, c.in);
        UnquoteText(buf);
        EXPECT_STREQ(buf, c.unquoted) << "[" << c.in << "]";
    }
    // A null text has no last character, hence -1, the same as for an empty one. The two calls
    // below have no result to compare; they only have to return.
    EXPECT_EQ(TrimRightSpaces(nullptr), -1);
    TrimLeftSpaces(nullptr);
    UnquoteText(nullptr);
}

TEST(TextUtils, NumbersAndBytes) {
    struct Case {
        const char* text;
        int32_t fields;
        int32_t value;
    };
    // Parsing skips leading blanks and stops at the first character that is no digit, so "
    // -17xyz" gives -17. A lone sign counts as no number. A value beyond 32 bits still counts as
    // one field read and is clamped to the nearest limit.
    const Case cases[] = {
        {"42", 1, 42},
        {"  -17xyz", 1, -17},
        {"+5", 1, 5},
        {"abc", 0, 0},
        {"", 0, 0},
        {"-", 0, 0},
        {"99999999999", 1, INT32_MAX},
        {"-99999999999", 1, INT32_MIN},
    };
    for (const Case& c : cases) {
        // Starting from 1234 shows that a failed parse really writes 0 instead of leaving the
        // caller's value alone.
        int32_t out = 1234;
        EXPECT_EQ(ParseIntText(c.text, &out), c.fields) << c.text;
        EXPECT_EQ(out, c.value) << c.text;
    }
    int32_t out = 7;
    EXPECT_EQ(ParseIntText(nullptr, &out), 0);
    EXPECT_EQ(out, 0);

    // The longest result, "-2147483648", has 11 characters and needs a twelfth byte for the
    // terminating zero.
    char buf[12];
    IntToText(-2147483647 - 1, buf, sizeof buf);
    EXPECT_STREQ(buf, "-2147483648");
    // With three bytes, two digits and the terminating zero fit: the number is cut to its leading
    // digits, not refused.
    char small[3];
    IntToText(12345, small, sizeof small);
    EXPECT_STREQ(small, "12");

    uint16_t s = 0x1234;
    SwapBytes16(&s);
    EXPECT_EQ(s, 0x3412);
    uint32_t l = 0x11223344;
    SwapBytes32(&l);
    EXPECT_EQ(l, 0x44332211u);

    // Both directions of overlap are tried. Copying "abcd" two places up gives "ababcd", where a
    // plain forward byte loop would read bytes it had already overwritten and give "ababab". The
    // copy back down then gives "abcdcd".
    char overlap[] = "abcdef";
    CopyBytes(overlap, overlap + 2, 4);
    EXPECT_STREQ(overlap, "ababcd");
    CopyItemBytes(overlap + 2, overlap, 4);
    EXPECT_STREQ(overlap, "abcdcd");
}

TEST(TextUtils, LineEndConversions) {
    struct Case {
        const char* in;
        const char* crlf;
        const char* cr;
    };
    // Neither conversion touches a lone LF. In "x\r\r\ny" the first CR is lone, as another CR
    // follows it, and the second belongs to a CR LF pair; so one conversion adds a single LF and
    // the other removes one.
    const Case cases[] = {
        {"a\rb", "a\r\nb", "a\rb"},  // a lone CR keeps the character behind it
        {"a\r\nb\r\n", "a\r\nb\r\n", "a\rb\r"},
        {"a\nb", "a\nb", "a\nb"},
        {"\r", "\r\n", "\r"},
        {"x\r\r\ny", "x\r\n\r\ny", "x\r\ry"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        CAXString a(c.in), b(c.in);
        ConvertLoneCrToCrLf(a);
        ConvertCrLfToCr(b);
        EXPECT_STREQ(a.GetCString(), c.crlf);
        EXPECT_STREQ(b.GetCString(), c.cr);
    }
}

TEST(TextUtils, FontFaceNames) {
    // The index is the kind; 0 and 4 lie just outside the named kinds 1 to 3 and must fall back to
    // "System".
    const char* names[] = {"System", "Helv", "Times New Roman", "MS Sans Serif", "System"};
    for (int kind = 0; kind <= 4; ++kind) {
        CAXString out;
        GetFontFaceName(kind, out);
        EXPECT_STREQ(out.GetCString(), names[kind]);
    }
}

TEST(SourceControlPaths, DoubleColon) {
    struct Split {
        const char* text;
        bool found;
        const char* before;
        const char* after;
        const char* directory;
        const char* name;
    };
    // The split is at the first "::", so later ones stay in the second part. The directory ends in
    // "/"; when the second part holds no "/", the whole of it serves both as the name and, with
    // "/" added, as the directory.
    const Split splits[] = {
        {"server::/proj/src/main.c", true, "server", "/proj/src/main.c", "/proj/src/", "main.c"},
        {"repo::a::b", true, "repo", "a::b", "a::b/", "a::b"},  // ":" is no separator
        {"::x/y", true, "", "x/y", "x/", "y"},
        {"file.txt", false, "", "", "", ""},
        {"srv::file.txt", true, "srv", "file.txt", "file.txt/", "file.txt"},
    };
    for (const Split& s : splits) {
        CAXString before, after, dir, name;
        EXPECT_EQ(SplitAtDoubleColon(CAXString(s.text), before, after), s.found) << s.text;
        // For a text without "::" only the result is compared; the empty strings in that row are
        // fillers.
        if (!s.found) continue;
        EXPECT_STREQ(before.GetCString(), s.before) << s.text;
        EXPECT_STREQ(after.GetCString(), s.after) << s.text;
        CAXString before2;
        ASSERT_TRUE(SplitDoubleColonPath(CAXString(s.text), before2, dir, name));
        EXPECT_STREQ(dir.GetCString(), s.directory) << s.text;
        EXPECT_STREQ(name.GetCString(), s.name) << s.text;
    }

    CAXString out("unchanged");
    EXPECT_FALSE(JoinWithDoubleColon(CAXString("srv"), CAXString(""), out));
    EXPECT_FALSE(JoinWithDoubleColon(CAXString(""), CAXString("p"), out));
    EXPECT_STREQ(out.GetCString(), "unchanged");
    EXPECT_TRUE(JoinWithDoubleColon(CAXString("srv"), CAXString("/p"), out));
    EXPECT_STREQ(out.GetCString(), "srv::/p");
    // The earlier content "x:" must survive, because this function appends where
    // JoinWithDoubleColon replaces.
    CAXString appended("x:");
    EXPECT_TRUE(JoinDoubleColonPath(CAXString("a"), CAXString("b"), appended));
    EXPECT_STREQ(appended.GetCString(), "x:a::b");
}

TEST(HandheldTime, Seconds1904) {
    struct Case {
        int32_t y, mo, d, h, mi, s;
        uint32_t expected;
    };
    // Expected values are days times 86400: 1905-01-01 is 366 days on, and 1905-03-01 is 366 + 31
    // + 28 = 425. The last row is a valid date 50039 days on, but 32 bits of seconds hold only
    // 49710 whole days, so it gives 0 and not the 0xFFFFFFFF of an invalid field.
    const Case cases[] = {
        {1904, 1, 1, 0, 0, 0, 0u},
        {1905, 1, 1, 0, 0, 0, 31622400u},
        {1904, 3, 1, 0, 0, 0, 60u * 86400u},  // 1904 is a leap year
        {1905, 3, 1, 0, 0, 0, 425u * 86400u},
        {2000, 3, 1, 12, 30, 15, 3034758615u},
        {1903, 12, 31, 0, 0, 0, 0xFFFFFFFFu},
        {2041, 1, 1, 0, 0, 0, 0xFFFFFFFFu},
        {1990, 13, 1, 0, 0, 0, 0xFFFFFFFFu},
        {1990, 0, 1, 0, 0, 0, 0xFFFFFFFFu},
        {1990, 1, 32, 0, 0, 0, 0xFFFFFFFFu},
        {2040, 12, 31, 23, 59, 59, 0u},  // past 49710 days
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MakeSeconds1904(c.y, c.mo, c.d, c.h, c.mi, c.s), c.expected)
            << c.y << "-" << c.mo << "-" << c.d;
    }
    // 2000-03-01 checked against the C library's calendar (the 1904 epoch is
    // 2082844800 seconds before the Unix one).
    struct tm t {};
    // tm_year counts from 1900 and tm_mon from 0, so 100 and 2 mean March 2000.
    t.tm_year = 100;
    t.tm_mon = 2;
    t.tm_mday = 1;
    t.tm_hour = 12;
    t.tm_min = 30;
    t.tm_sec = 15;
    // timegm reads the fields as UTC whatever the time zone; it gives 951913815, and adding
    // 2082844800 makes 3034758615. The sum is done in 64 bits because it exceeds a signed 32-bit
    // value.
    EXPECT_EQ(static_cast<int64_t>(timegm(&t)) + 2082844800, 3034758615);

    // The tests run with TZ=UTC.
    uint32_t now1904 = 0;
    // Reading the clock before and after the call gives a range, so a second that passes in
    // between does not fail the test.
    time_t before = time(nullptr);
    GetLocalTimeSeconds1904(&now1904);
    time_t after = time(nullptr);
    // Local time equals the Unix clock plus the epoch distance only under UTC; in another zone the
    // bounds would be off by the zone's offset.
    if (getenv("TZ") != nullptr && std::strcmp(getenv("TZ"), "UTC") == 0) {
        EXPECT_GE(now1904, static_cast<uint32_t>(before + 2082844800));
        EXPECT_LE(now1904, static_cast<uint32_t>(after + 2082844800));
    }
    GetLocalTimeSeconds1904(nullptr);
}

TEST_F(UtilsFileTest, AccessTestsAndReadOnly) {
    std::string p = Put("f.txt", "x");
    struct stat st {};
    EXPECT_TRUE(CheckFileAccess(p.c_str(), 'r', &st));
    EXPECT_EQ(st.st_size, 1);
    EXPECT_TRUE(CheckFileAccess(p.c_str(), 'W', nullptr));
    EXPECT_TRUE(CheckFileAccess(p.c_str(), 'f', nullptr));
    EXPECT_TRUE(CheckFileAccess(p.c_str(), 'x', nullptr)) << "x tests reading";
    EXPECT_FALSE(CheckFileAccess(PathOf("missing").c_str(), 'f', nullptr));
    EXPECT_FALSE(CheckFileAccess(PathOf("missing").c_str(), 'f', &st));

    // A folder written with a trailing backslash, with and without a status record.
    std::string folder = dir_ + "\\";
    // The stat call would not find a name ending in a backslash on a POSIX system, so the folder
    // is found only if the backslash is dropped first.
    EXPECT_TRUE(CheckFileAccess(folder.c_str(), 'f', &st));
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_TRUE(CheckFileAccess(folder.c_str(), 'r', nullptr));
    EXPECT_FALSE(CheckFileAccess((PathOf("f.txt") + "\\").c_str(), 'f', nullptr)) << "a file is not a folder";

    EXPECT_FALSE(IsFileReadOnly(p.c_str()));
    EXPECT_EQ(MakeFileReadOnly(p.c_str()), 0);
    EXPECT_TRUE(IsFileReadOnly(p.c_str())) << "read-only holds even for root";
    EXPECT_EQ(MakeFileWritable(p.c_str()), 0);
    EXPECT_FALSE(IsFileReadOnly(p.c_str()));
    // A missing file also reports read-only, so a true result does not prove that the file exists.
    EXPECT_TRUE(IsFileReadOnly(PathOf("missing").c_str()));
    EXPECT_EQ(MakeFileReadOnly(PathOf("missing").c_str()), -1);
    EXPECT_EQ(MakeFileWritable(PathOf("missing").c_str()), -1);
}

TEST_F(UtilsFileTest, CopyFileToAndFileTimes) {
    std::string src = Put("src", std::string(100000, 'z') + "end");
    ::chmod(src.c_str(), 0640);
    std::string dst = PathOf("dst");
    ASSERT_TRUE(CopyFileTo(src.c_str(), dst.c_str(), true));
    EXPECT_EQ(Slurp(dst), Slurp(src));
    struct stat a {
    }, b{};
    ::stat(src.c_str(), &a);
    ::stat(dst.c_str(), &b);
    // The mask keeps the permission bits and drops the file type that st_mode also carries.
    EXPECT_EQ(b.st_mode & 07777, 0640u);
    EXPECT_EQ(b.st_mtime, a.st_mtime);

    Put("other", "other");
    EXPECT_FALSE(CopyFileTo(PathOf("other").c_str(), dst.c_str(), true)) << "target exists";
    EXPECT_EQ(Slurp(dst), Slurp(src));
    EXPECT_TRUE(CopyFileTo(PathOf("other").c_str(), dst.c_str(), false));
    EXPECT_EQ(Slurp(dst), "other");
    // Opening the target for writing would empty the source when both are one file, so the copy
    // must be refused before that; the contents are compared again to show it.
    EXPECT_FALSE(CopyFileTo(dst.c_str(), dst.c_str(), false)) << "a file is not copied onto itself";
    EXPECT_EQ(Slurp(dst), "other");
    EXPECT_FALSE(CopyFileTo(PathOf("missing").c_str(), PathOf("x").c_str(), false));
    EXPECT_FALSE(CopyFileTo(src.c_str(), PathOf("no/folder/x").c_str(), false));

    CNVDateTime when;
    ASSERT_TRUE(when.Set(1999, 12, 31, 23, 59, 58));
    ASSERT_TRUE(SetFileTimes(dst.c_str(), when));
    ::stat(dst.c_str(), &b);
    // 946684800 is the start of 2000 in UTC, and the time set lies two seconds before it.
    EXPECT_EQ(b.st_mtime, 946684798);
    EXPECT_EQ(b.st_atime, 946684798);
    CNVDateTime early;
    ASSERT_TRUE(early.Set(1969, 12, 31, 0, 0, 0));
    // A date before 1970 would need a negative count of seconds and is refused.
    EXPECT_FALSE(SetFileTimes(dst.c_str(), early));
    EXPECT_FALSE(SetFileTimes(PathOf("missing").c_str(), when));
}

TEST_F(UtilsFileTest, ShortStrings) {
    std::string p = PathOf("short");
    CAXFile f(p.c_str());
    ASSERT_TRUE(f.Open(16));
    EXPECT_TRUE(WriteShortString(f, std::string(300, 'L').c_str(), false));
    EXPECT_TRUE(WriteShortString(f, "twenty characters!!!", true));
    // c_str() hands over a plain C string, which ends at the embedded zero: only "a" is stored,
    // with length 1. The null text after it is stored as a single length byte of 0.
    EXPECT_TRUE(WriteShortString(f, std::string("a\0b", 3).c_str(), true));
    EXPECT_TRUE(WriteShortString(f, nullptr, true));
    f.Close();
    std::string bytes = Slurp(p);
    ASSERT_EQ(bytes.size(), 1u + 255 + 1 + 20 + 1 + 1 + 1);
    EXPECT_EQ(static_cast<uint8_t>(bytes[0]), 255);

    // A stored NUL among the characters reads back as a blank.
    bytes[1 + 255 + 1 + 20 + 1] = '\0';
    // The first record takes 256 bytes and the second 21, so offset 277 is the third record's
    // length byte and 278, zeroed just above, its only character.
    bytes[1 + 255 + 1 + 20] = 1;
    std::ofstream(p, std::ios::binary) << bytes;

    ASSERT_TRUE(f.Open(4));
    // 256 bytes hold the longest possible short string, 255 characters and the terminating zero.
    char big[256];
    ASSERT_TRUE(ReadShortString(f, big, sizeof big, false));
    EXPECT_EQ(std::strlen(big), 255u);
    char small[20];
    EXPECT_FALSE(ReadShortString(f, small, 10, true)) << "length 20 does not fit in 10";
    // Offset 256 is the second record's length byte. The test seeks back after each refused read
    // instead of relying on where that read left the file position.
    f.Seek(1 + 255);
    EXPECT_FALSE(ReadShortString(f, small, 20, true)) << "20 characters need 21 bytes";
    f.Seek(1 + 255);
    char fits[21];
    ASSERT_TRUE(ReadShortString(f, fits, sizeof fits, true));
    EXPECT_STREQ(fits, "twenty characters!!!");
    char one[2];
    // No seek from here on: the reads follow the stored order through the one-blank record and the
    // empty one to the end of the file.
    ASSERT_TRUE(ReadShortString(f, one, sizeof one, true));
    EXPECT_STREQ(one, " ");
    ASSERT_TRUE(ReadShortString(f, one, sizeof one, true));
    EXPECT_STREQ(one, "");
    EXPECT_FALSE(ReadShortString(f, one, sizeof one, true)) << "end of file";
    f.Close();

    // A length byte promising more than the file holds.
    std::string cut = Put("cut", std::string("\x05"
                                             "ab",
                                             3));
    // The literal above is split after "\x05" because a hex escape takes in every hex digit that
    // follows, and "a" and "b" are hex digits. The file thus holds the length 5 and only two
    // characters.
    CAXFile c(cut.c_str());
    ASSERT_TRUE(c.Open(4));
    char buf[16];
    EXPECT_FALSE(ReadShortString(c, buf, sizeof buf, true));
}

TEST(Scrambler, RoundTripsAndLengths) {
    struct Case {
        const char* text;
        int32_t minLength;
        int32_t strength;
        size_t length;
        const char* back;
    };
    // A length of 0 means the length is not compared. Blanks at both ends do not survive the round
    // trip, since padding is removed by trimming. A minLength below the text's own length, such as
    // 0, cuts nothing off, and strengths 0 and 99 work because both directions clamp alike.
    const Case cases[] = {
        {"secret", 32, 16, 89, "secret"},
        {"", 32, 6, 89, ""},
        {"  padded pass  ", 64, 14, 177, "padded pass"},
        {"p@ss W0rd ~!{}", 0, 6, 0, "p@ss W0rd ~!{}"},
        {"caf\xE9 \x01\x7F", 10, 11, 0, "caf\xE9 \x01\x7F"},  // bytes outside the printable range
        {"abc", 90, 7, 0, "abc"},
        {"clamped", 32, 0, 89, "clamped"},
        {"clamped", 32, 99, 89, "clamped"},
    };
    for (const Case& c : cases) {
        CAXString scrambled;
        ASSERT_TRUE(ScrambleText(c.text, scrambled, c.minLength, c.strength)) << c.text;
        if (c.length != 0) {
            EXPECT_EQ(static_cast<size_t>(scrambled.GetLength()), c.length) << c.text;
        }
        for (int32_t i = 0; i < scrambled.GetLength(); ++i) {
            char ch = scrambled.GetAt(i);
            EXPECT_TRUE(ch >= 'A' && ch <= 'Z') << c.text;
        }
        CAXString back;
        ASSERT_TRUE(UnscrambleText(scrambled.GetCString(), back, c.strength)) << c.text;
        EXPECT_STREQ(back.GetCString(), c.back) << c.text;
    }

    // Strengths outside 1..20 act as the nearest bound.
    CAXString s, back;
    ScrambleText("bounds", s, 32, -5);
    UnscrambleText(s.GetCString(), back, 1);
    EXPECT_STREQ(back.GetCString(), "bounds");
    ScrambleText("bounds", s, 32, 50);
    UnscrambleText(s.GetCString(), back, 20);
    EXPECT_STREQ(back.GetCString(), "bounds");

    CAXString empty;
    // A null text padded to length 0 leaves nothing to scramble, which is refused; the empty text
    // in the table passes because it is padded to 32.
    EXPECT_FALSE(ScrambleText(nullptr, empty, 0, 5));
    EXPECT_TRUE(empty.IsEmpty());
}

TEST(Scrambler, SaltedWrongStrengthOrKeyAndDamagedInput) {
    std::set<std::string> seen;
    for (int i = 0; i < 40; ++i) {
        CAXString s;
        ScrambleText("same text", s, 32, 16);
        seen.insert(s.GetCString());
    }
    // Random salts may repeat, so the test asks for more than one distinct form, not for 40.
    EXPECT_GT(seen.size(), 1u) << "the scrambled form varies from call to call";

    CAXString s, back;
    ScrambleText("password", s, 32, 16);
    // The result is ignored: what matters is that a wrong strength does not give the text back.
    UnscrambleText(s.GetCString(), back, 15);
    EXPECT_STRNE(back.GetCString(), "password");

    ASSERT_EQ(GetScrambleKey(), kDefaultScrambleKey);
    SetScrambleKey(0x01020304u);
    UnscrambleText(s.GetCString(), back, 16);
    EXPECT_STRNE(back.GetCString(), "password") << "another key reads something else";
    CAXString underKey;
    ScrambleText("password", underKey, 32, 16);
    UnscrambleText(underKey.GetCString(), back, 16);
    EXPECT_STREQ(back.GetCString(), "password");
    // The key must be restored here, both for the old text to become readable again and for later
    // tests in the same process.
    SetScrambleKey(kDefaultScrambleKey);
    UnscrambleText(s.GetCString(), back, 16);
    EXPECT_STREQ(back.GetCString(), "password");

    std::string text = s.GetCString();
    // A well-formed text is a multiple of eight capital letters and one more for the salt. The
    // others break this by length (0, 1, 8 or 10 characters), by a digit or by small letters.
    const char* damaged[] = {
        nullptr,    "",           "A",         "BDFGHJKLA",  // 8 letters and a salt is well-formed
        "BDFGHJKL", "BDFGHJKLMZ", "BDFGHJK1A", "bdfghjklA"};
    for (const char* d : damaged) {
        // The initial "x" shows that a refused text clears the output.
        CAXString out("x");
        bool ok = UnscrambleText(d, out, 16);
        if (d != nullptr && std::strcmp(d, "BDFGHJKLA") == 0) {
            EXPECT_TRUE(ok);
        } else {
            EXPECT_FALSE(ok) << (d ? d : "(null)");
            EXPECT_TRUE(out.IsEmpty());
        }
    }
    // Taking 4 from the 89 characters leaves 85, which is 84 and a salt, and 84 is no multiple of
    // eight.
    std::string cut = text.substr(0, text.size() - 4);
    CAXString out;
    EXPECT_FALSE(UnscrambleText(cut.c_str(), out, 16));
}

}  // namespace
