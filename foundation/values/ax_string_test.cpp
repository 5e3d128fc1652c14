/*
 * Pins down the behaviour callers may rely on in the byte buffer, the string built on such a
 * block, natural-order comparison and the owning string list. Each test builds its own objects and
 * shares nothing with the others, so they can run in any order. Within a test the steps often
 * reuse one object, so a check depends on the state the lines above it left behind. Table-driven
 * tests walk a local array of cases and print the inputs when one fails. String contents are
 * mostly compared through Str, which also covers texts holding zero bytes.
 */
#include "foundation/values/ax_string.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/values/ax_file.h"
#include "foundation/values/ax_req_buffer.h"
#include "foundation/values/ax_string_list.h"
#include "testing/temp_folder.h"
#include "testing/values.h"

namespace {

using ax::testing::Str;

// One buffer goes through the whole life cycle, so the order of the steps matters: the size and
// bytes expected at each point come from the step before.
TEST(CAXBufferTest, SizeCopyAppendAndAttach) {
    CAXBuffer b;
    EXPECT_EQ(b.GetSize(), 0u);
    EXPECT_EQ(b.GetData(), nullptr);
    b.Zero();  // no block: nothing to do

    ASSERT_TRUE(b.AppendBytes("abc", 3));
    ASSERT_TRUE(b.AppendBytes("de", 2));
    EXPECT_EQ(b.GetSize(), 5u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.GetData()), 5), "abcde");

    EXPECT_TRUE(b.SetSize(2));  // keeps the first bytes
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.GetData()), 2), "ab");
    // Asking for less than the buffer already holds is a success that changes nothing; the size
    // stays 2 and is not cut to 1.
    EXPECT_TRUE(b.EnsureSize(1));
    EXPECT_EQ(b.GetSize(), 2u);

    CAXBuffer copy;
    copy.CopyFrom(b);
    // Zeroing the source after the copy proves that the two do not share a block: the copy still
    // starts with 'a' while the source reads 0.
    b.Zero();
    EXPECT_EQ(copy.GetData()[0], 'a');
    EXPECT_EQ(b.GetData()[0], 0);

    EXPECT_TRUE(b.AssignText("hello"));
    // Five letters plus the terminating zero, which AssignText counts in the size.
    EXPECT_EQ(b.GetSize(), 6u);
    EXPECT_STREQ(reinterpret_cast<const char*>(b.GetData()), "hello");

    // The block comes from malloc and is not freed here, because Attach hands it to the buffer.
    // Only the first byte is set, so only that one may be read back.
    auto* raw = static_cast<uint8_t*>(std::malloc(3));
    raw[0] = 'x';
    b.Attach(raw, 3);
    EXPECT_EQ(b.GetSize(), 3u);
    EXPECT_EQ(b.GetData()[0], 'x');

    // Size 0 gives the block up and reports false, so a false result here does not mean the old
    // contents survived.
    EXPECT_FALSE(b.SetSize(0));
    EXPECT_EQ(b.GetData(), nullptr);
}

// The first byte of the block repeats the length as far as one byte can: 300 shows as 255, and
// after the cut to 100 it shows 100. The real length is therefore GetLength, and 255 in that byte
// means 255 or more.
TEST(CAXStringTest, LengthByteMirrorsLengthClampedAt255) {
    CAXString s(std::string(300, 'x').c_str());
    EXPECT_EQ(s.GetLength(), 300);
    EXPECT_EQ(s.GetData()[0], 255);
    EXPECT_TRUE(s.Truncate(100));
    EXPECT_EQ(s.GetLength(), 100);
    EXPECT_EQ(s.GetData()[0], 100);
    EXPECT_EQ(s.GetCString()[100], '\0');
    // False tells that nothing was cut, as the string is already 100 long.
    EXPECT_FALSE(s.Truncate(100));

    // The step from 254 to 255 is the last one where the byte and the true length still agree.
    CAXString t(std::string(254, 'y').c_str());
    EXPECT_EQ(t.GetData()[0], 254);
    t.AppendChar('z');
    EXPECT_EQ(t.GetData()[0], 255);

    // An empty string is the empty text, with or without a block.
    CAXString e;
    EXPECT_STREQ(e.GetCString(), "");
    EXPECT_TRUE(e.IsEmpty());
    // Reserving room does not make text: the block is there for 40 characters, yet the string, its
    // length byte and its terminator all still say empty.
    e.ClearWithCapacity(40);
    EXPECT_GE(e.GetSize(), 41u);
    EXPECT_STREQ(e.GetCString(), "");
    EXPECT_EQ(e.GetData()[0], 0);
}

// A string in a block it borrows (an arena's: here the stack, which the
// address checker would report freed) reads as any other, grows and shrinks
// into a heap block of its own, moves with its loan, and never frees or
// writes past the borrowed block.
TEST(CAXStringTest, ABorrowedBlockIsNeitherFreedNorOverrun) {
    // The filler makes a stray write visible: a byte beyond the lent part that is no longer '#'
    // was overwritten.
    uint8_t arena[16];
    std::memset(arena, '#', sizeof arena);
    CAXString a;
    // A text of 5 needs 1 + 5 + 1 = 7 bytes, so a block of 5 is refused and the string stays
    // empty; the next attempt, with exactly 7, fits.
    EXPECT_FALSE(a.AssignInBlock(arena, 5, "hello", 5)) << "no room for the length byte and the zero";
    EXPECT_TRUE(a.IsEmpty());
    ASSERT_TRUE(a.AssignInBlock(arena, 7, "hello", 5));
    EXPECT_STREQ(a.GetCString(), "hello");
    EXPECT_EQ(a.GetData(), arena);
    // The lent part is arena[0] to arena[6], which makes this the first byte the string must not
    // touch.
    EXPECT_EQ(arena[7], '#');

    // After the move the new string works in the arena. Appending makes 12 characters, which need
    // 14 bytes, so the text has to leave the 7 lent ones for a block of its own.
    CAXString moved(std::move(a));
    EXPECT_STREQ(moved.GetCString(), "hello");
    EXPECT_TRUE(moved.Append(", world"));
    EXPECT_STREQ(moved.GetCString(), "hello, world");
    EXPECT_NE(moved.GetData(), arena) << "grown into a block of its own";
    EXPECT_EQ(arena[7], '#');

    CAXString b;
    // The second half of the arena is lent with no byte to spare: 1 + 6 + 1 = 8.
    ASSERT_TRUE(b.AssignInBlock(arena + 8, 8, "abcdef", 6));
    CAXString copy(b);
    EXPECT_NE(copy.GetData(), b.GetData());
    // Replacing the borrowed text must not free the stack memory, and the copy made before must
    // keep its own characters.
    b = CAXString("x");
    EXPECT_STREQ(b.GetCString(), "x");
    EXPECT_STREQ(copy.GetCString(), "abcdef");
    CAXString c;
    ASSERT_TRUE(c.AssignInBlock(arena + 8, 8, "abcdef", 6));
    // Emptying is another path that could try to free the block, so it gets a borrowed one as
    // well.
    c.Empty();
    EXPECT_TRUE(c.IsEmpty());
}

// With a given count the text may contain zeros, and copying keeps them because it goes by the
// stored length. GetAt answers 0 for an index outside the string, so a 0 alone does not tell an
// embedded zero from the end; compare the index with GetLength for that.
TEST(CAXStringTest, CountedBytesMayHoldZeros) {
    CAXString s("a\0b", 3);
    EXPECT_EQ(s.GetLength(), 3);
    EXPECT_EQ(s.GetAt(2), 'b');
    EXPECT_EQ(s.GetAt(3), 0);
    EXPECT_EQ(s.GetAt(-1), 0);
    CAXString copy(s);
    EXPECT_EQ(copy.GetLength(), 3);
    EXPECT_EQ(copy.GetAt(2), 'b');
    CAXString null(nullptr);
    EXPECT_TRUE(null.IsEmpty());
}

// Length decides before any character does: "b" sorts before "aa" because 1 is less than 2. Only
// among equal lengths do the characters count, so this order is not alphabetical and must not be
// used for lists shown to people.
TEST(CAXStringTest, CompareIsLengthFirst) {
    struct Case {
        const char* a;
        const char* b;
        bool ignoreCase;
        int sign;
    } cases[] = {
        {"b", "aa", false, -1},    {"b", "aa", true, -1},     {"aa", "b", false, 1},
        {"abc", "abd", false, -1}, {"abd", "abc", false, 1},  {"abc", "abc", false, 0},
        {"ABC", "abc", true, 0},   {"ABC", "abc", false, -1}, {"", "", false, 0},
        {"", "a", true, -1},
    };
    for (const Case& c : cases) {
        CAXString a(c.a), b(c.b);
        // Only the sign of the result is promised, so it is reduced to -1, 0 or 1 before the
        // check. Both the string and the plain text form must agree on every case.
        int r = a.Compare(b, c.ignoreCase);
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
        r = a.CompareText(c.b, c.ignoreCase);
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs text " << c.b;
    }
    CAXString a("x");
    // A null counts as less than any string, even without a look at the text. The cast selects the
    // overload that takes a pointer to a string.
    EXPECT_EQ(a.Compare(static_cast<const CAXString*>(nullptr)), 1);
    EXPECT_EQ(a.CompareText(nullptr), 1);

    // The free function puts null before the empty text, keeps two nulls equal and otherwise
    // ignores case.
    EXPECT_EQ(CompareTextNoCase(nullptr, nullptr), 0);
    EXPECT_LT(CompareTextNoCase(nullptr, ""), 0);
    EXPECT_GT(CompareTextNoCase("a", nullptr), 0);
    EXPECT_EQ(CompareTextNoCase("AbC", "aBc"), 0);
}

// Positions in a string count from 0, unlike the indices of CAXStringList, which count from 1. An
// empty search text is never found, and neither StartsWith nor EndsWith accepts one.
TEST(CAXStringTest, SearchRules) {
    CAXString s("Hello World");
    int32_t pos = -1;
    EXPECT_TRUE(s.Find("o", &pos));
    EXPECT_EQ(pos, 4);
    // The 'o' at 4 lies before the start, so the search from 5 reaches the one at 7.
    EXPECT_TRUE(s.FindFrom("o", 5, &pos));
    EXPECT_EQ(pos, 7);  // counted from the start of the string
    // Position 11 is the end of the 11 characters, which leaves nothing to search.
    EXPECT_FALSE(s.FindFrom("o", 11, &pos));
    EXPECT_FALSE(s.Find("", &pos));
    EXPECT_FALSE(s.Find("Hello World!", &pos));
    EXPECT_FALSE(s.Find("world", &pos));
    EXPECT_TRUE(s.Find("world", &pos, true));
    EXPECT_EQ(pos, 6);
    EXPECT_TRUE(s.FindFrom("O", 5, &pos, true));
    EXPECT_EQ(pos, 7);  // also counted from the start when case is ignored
    // The only match begins at 0, and a search from 1 does not look back.
    EXPECT_FALSE(s.FindFrom("HELLO", 1, &pos, true));
    EXPECT_TRUE(s.ReverseFindChar('o', &pos));
    EXPECT_EQ(pos, 7);
    EXPECT_FALSE(s.ReverseFindChar('z'));

    CAXString abc("abc");
    // EndsWith wants a true tail, so the whole string is not its own ending, while StartsWith
    // below accepts the whole string as its own beginning.
    EXPECT_FALSE(abc.EndsWith(CAXString("abc")));
    EXPECT_TRUE(abc.EndsWith(CAXString("bc")));
    EXPECT_TRUE(abc.EndsWith(CAXString("BC"), true));
    EXPECT_FALSE(abc.EndsWith(CAXString("")));
    EXPECT_TRUE(abc.StartsWith(CAXString("abc")));
    EXPECT_TRUE(abc.StartsWith(CAXString("AB"), true));
    EXPECT_FALSE(abc.StartsWith(CAXString("bc")));
    EXPECT_FALSE(abc.StartsWith(CAXString("AB")));
    EXPECT_FALSE(abc.EndsWith(CAXString("BC")));
    EXPECT_FALSE(abc.StartsWith(CAXString("abcd")));
    EXPECT_FALSE(abc.StartsWith(CAXString("")));
    CAXString bc("bc");
    // "bc" stands at 1 and at 3; the start at 2 skips the first.
    EXPECT_TRUE(CAXString("abcbc").FindStringFrom(bc, 2, &pos));
    EXPECT_EQ(pos, 3);
}

TEST(CAXStringTest, EditingOperations) {
    // Abbreviate keeps n - 3 characters and adds three dots, so 5 gives "ab...". At least one
    // character stays, which is why 2 gives "a...", longer than asked. A text that already fits,
    // or the three-letter one here, is left alone.
    struct AbbrevCase {
        const char* in;
        int n;
        const char* out;
    } abbrev[] = {
        {"abcdefgh", 2, "a..."}, {"abcdefgh", 5, "ab..."}, {"abcdefgh", 8, "abcdefgh"}, {"abc", 2, "abc"}};
    for (const auto& c : abbrev) {
        CAXString s(c.in);
        s.Abbreviate(c.n);
        EXPECT_EQ(Str(s), c.out) << c.in << " " << c.n;
    }

    CAXString s("hello");
    s.Insert("XY", 2);
    EXPECT_EQ(Str(s), "heXYllo");
    // A position past the end means the end, so the text is appended.
    s.Insert("!", 100);
    EXPECT_EQ(Str(s), "heXYllo!");
    // The source lies in the block that has to grow, so Insert must not read it through a pointer
    // that the growth made stale. The next Append does the same with a pointer into the middle, at
    // the second run of 8 characters.
    s.Insert(s.GetCString(), 0);  // a text taken from the string itself
    EXPECT_EQ(Str(s), "heXYllo!heXYllo!");
    s.Append(s.GetCString() + 8);
    EXPECT_EQ(Str(s), "heXYllo!heXYllo!heXYllo!");

    CAXString r("0123456789");
    // The arguments are start, count and text: "234" goes and "ab" comes, so the length drops from
    // 10 to 9.
    r.ReplaceRange(2, 3, "ab");
    EXPECT_EQ(Str(r), "01ab56789");
    r.ReplaceRange(7, 100, "Z");  // clipped to the end
    EXPECT_EQ(Str(r), "01ab567Z");
    // A negative start is moved to 0 without shortening the count, so two characters, "01", are
    // removed.
    r.ReplaceRange(-5, 2, "");
    EXPECT_EQ(Str(r), "ab567Z");

    // Tabs and line ends count as blanks as well as spaces, and each side is trimmed on its own.
    CAXString t("  \t padded \r\n");
    t.TrimLeft();
    EXPECT_EQ(Str(t), "padded \r\n");
    t.TrimRight();
    EXPECT_EQ(Str(t), "padded");
    CAXString blank("   ");
    blank.Trim();
    EXPECT_TRUE(blank.IsEmpty());

    CAXString c("MiXeD");
    c.MakeUpper();
    EXPECT_EQ(Str(c), "MIXED");
    c.MakeLower();
    EXPECT_EQ(Str(c), "mixed");

    CAXString z("a.b.c");
    EXPECT_TRUE(z.ReplaceChar('.', '/'));
    EXPECT_EQ(Str(z), "a/b/c");
    // Ignoring case, 'B' matches the 'b' at position 2. Replacing it by 0 ends the string there,
    // so the length becomes 2 instead of keeping a zero inside.
    EXPECT_TRUE(z.ReplaceChar('B', 0, true));  // cuts at the first match
    EXPECT_EQ(Str(z), "a/");
    EXPECT_EQ(z.GetLength(), 2);
}

// The search goes on behind the inserted text. Otherwise "a" replaced by "aa" would find its own
// output and never end; here three letters become exactly six.
TEST(CAXStringTest, ReplaceNeverSearchesItsReplacement) {
    struct Case {
        const char* in;
        const char* search;
        const char* repl;
        // The most replacements to make; 0 and -1 both stand for no limit. An empty search text
        // replaces nothing and reports false.
        int n;
        bool replaced;
        const char* out;
    } cases[] = {
        {"aaa", "a", "aa", 0, true, "aaaaaa"}, {"a-b-c-d", "-", "+", 2, true, "a+b+c-d"},
        {"abab", "ab", "", 0, true, ""},       {"abc", "x", "y", 0, false, "abc"},
        {"abc", "", "y", 0, false, "abc"},     {"xx", "x", "<x>", -1, true, "<x><x>"},
    };
    for (const Case& c : cases) {
        CAXString s(c.in);
        EXPECT_EQ(s.Replace(c.search, c.repl, c.n), c.replaced) << c.in;
        EXPECT_EQ(Str(s), c.out) << c.in;
    }
}

TEST(CAXStringTest, LineEndsAndEscaping) {
    // All three kinds of line end are mixed. The final LF followed by CR is not a pair, so it
    // counts as two line ends and becomes two CR LF.
    CAXString n("a\rb\nc\r\nd\n\r");
    n.NormalizeLineEnds();
    EXPECT_EQ(Str(n), "a\r\nb\r\nc\r\nd\r\n\r\n");
    n.CRLFToCR();
    EXPECT_EQ(Str(n), "a\rb\rc\rd\r\r");

    CAXString x("a&b<c>");
    x.EscapeXml();
    EXPECT_EQ(Str(x), "a&amp;b&lt;c&gt;");

    std::string in = "q\"\xE9\x80\xFF";
    in += '\x1B';  // 27 stays
    in += '\x01';  // dropped
    in += '\x19';  // 25 dropped
    in += "\t\n\r";
    in += '\x0B';  // 11 dropped
    CAXString y(in.c_str());
    // Without an argument a high byte's own value becomes the reference, so 0xE9 is written as 233
    // and 0x80 as 128. Control characters that stay are copied unchanged.
    y.EscapeXml();
    EXPECT_EQ(Str(y), "q\"&#233;&#128;&#255;\x1B\t\n\r");
    // Stored texts are Windows-1252: 0x80 is the euro sign, 0x93 and 0x94 curly quotes.
    CAXString stored("\x80 \x93q\x94 \xE9 &");
    // The same byte 0x80 now gives 8364, its Unicode number. 0xE9 is 233 either way, as
    // Windows-1252 differs from Latin-1 only in 0x80 to 0x9F.
    stored.EscapeXml(CAXString::XmlBytes::kWindows1252);
    EXPECT_EQ(Str(stored), "&#8364; &#8220;q&#8221; &#233; &amp;");

    // Attribute values: the chosen quote kind is escaped as well.
    CAXString single("Tom's <b>&'");
    // False picks the apostrophe and true the double quote. The other kind is left as it is, since
    // it cannot end the attribute value.
    EXPECT_TRUE(single.EscapeXmlQuotes(false));
    EXPECT_EQ(Str(single), "Tom&apos;s &lt;b&gt;&amp;&apos;");
    CAXString dbl("'a' \"b\"");
    EXPECT_TRUE(dbl.EscapeXmlQuotes(true));
    EXPECT_EQ(Str(dbl), "'a' &quot;b&quot;");
    CAXString empty;
    // An empty string has nothing to escape, and the result is false.
    EXPECT_FALSE(empty.EscapeXmlQuotes(true));

    CAXString m("<a href=\"x\">&");
    // The ampersand stays as it is here, unlike in EscapeXml, so this form does not escape
    // existing entities a second time.
    m.EscapeMarkup();
    EXPECT_EQ(Str(m), "&lt;a href=&quot;x&quot;&gt;&");
}

TEST(CAXStringTest, SubstringsAndNumbers) {
    CAXString s("abcdef");
    // A count of 0 means everything up to the end. The result is a new object that the caller has
    // to delete.
    CAXString* sub = s.NewSubString(2, 0);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(Str(*sub), "cdef");
    delete sub;
    sub = s.NewSubString(1, 2);
    EXPECT_EQ(Str(*sub), "bc");
    delete sub;
    // Starting exactly at the end gives an empty string object, and one further gives null, so
    // callers must check before they use the result.
    sub = s.NewSubString(6, 3);
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(sub->IsEmpty());
    delete sub;
    EXPECT_EQ(s.NewSubString(7, 1), nullptr);

    CAXString mid;
    // A count beyond the end is clipped. With the last argument true the count is ignored and the
    // rest is taken, which is why the next call yields five characters for a count of 1.
    s.Mid(mid, 4, 10);
    EXPECT_EQ(Str(mid), "ef");
    s.Mid(mid, 1, 1, true);
    EXPECT_EQ(Str(mid), "bcdef");
    // Here 0 really means no characters, the opposite of NewSubString.
    s.Mid(mid, 1, 0);
    EXPECT_TRUE(mid.IsEmpty());
    // The target may be the string itself, so the source characters must survive until they are
    // copied.
    s.Mid(s, 2, 2);
    EXPECT_EQ(Str(s), "cd");

    CAXString v;
    v.SetInt(-42);
    EXPECT_EQ(Str(v), "-42");
    EXPECT_EQ(v.ToInt(), -42);
    // Append adds to the text and does no arithmetic: "-42" followed by "65535".
    v.AppendUShort(65535);
    EXPECT_EQ(Str(v), "-4265535");
    v.SetShort(-32768);
    EXPECT_EQ(Str(v), "-32768");
    v.SetUInt(4294967295u);
    EXPECT_EQ(Str(v), "4294967295");
    v.SetDouble(0.5);
    EXPECT_EQ(Str(v), "0.5");
    EXPECT_DOUBLE_EQ(v.ToDouble(), 0.5);
    v.Format(5, "%s-%d", "abc", 12345);
    EXPECT_EQ(Str(v), "abc-1");  // cut at max characters
    EXPECT_EQ(v.GetLength(), 5);
    CAXString empty;
    EXPECT_EQ(empty.ToLongDecimal(), 0);
}

// Values that do not fit stop at the nearest limit. 4294967297 is 2^32 + 1, so a plain cut to 32
// bits would turn it into a harmless-looking 1. The long column expects a long of 64 bits.
TEST(CAXStringTest, NumbersBeyondTheRangeSaturate) {
    struct Case {
        const char* text;
        int32_t asInt;
        long asLong;
    };
    const Case cases[] = {
        {"4294967297", INT32_MAX, 4294967297L},
        {"-4294967297", INT32_MIN, -4294967297L},
        {"2147483648", INT32_MAX, 2147483648L},
        {"-2147483648", INT32_MIN, -2147483648L},
        {"99999999999999999999", INT32_MAX, LONG_MAX},
        {"-99999999999999999999", INT32_MIN, LONG_MIN},
        {"  -17 apples", -17, -17},
        {"apples", 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CAXString(c.text).ToInt(), c.asInt) << c.text;
        EXPECT_EQ(CAXString(c.text).ToLong(), c.asLong) << c.text;
    }
}

// The bytes are taken as they are, with the zero in the middle and the CR LF unchanged.
TEST(CAXStringTest, LoadFromPathReadsEveryByte) {
    ax::testing::TempFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    const char bytes[] = {'a', 0, 'b', '\r', '\n'};
    const std::string path = folder.Put("bytes", std::string(bytes, sizeof bytes));
    CAXString s("old");
    EXPECT_TRUE(s.LoadFromPath(path.c_str()));
    EXPECT_EQ(s.GetLength(), 5);
    EXPECT_EQ(Str(s), std::string(bytes, sizeof bytes));
    // A failed load leaves the previous text in place, so the length is still 5.
    EXPECT_FALSE(s.LoadFromPath(folder.PathOf("missing").c_str()));
    EXPECT_EQ(s.GetLength(), 5);
}

// The length must come from the file and not from the first zero, which is placed at 123456 to
// show a text cut there.
TEST(CAXStringTest, LoadFromFileTakesTheWholeFile) {
    CAXMemFile mem;
    std::string big(200000, 'q');
    big[123456] = 0;
    ASSERT_EQ(mem.Write(big.data(), static_cast<uint32_t>(big.size())), static_cast<int32_t>(big.size()));
    CAXString s;
    EXPECT_TRUE(s.LoadFromFile(mem));  // rewinds before reading
    EXPECT_EQ(Str(s), big);

    CAXFile missing("/nonexistent/ax_string_test");
    // As with a path, a file that cannot be read leaves the 200000 characters loaded before.
    EXPECT_FALSE(s.LoadFromFile(missing));
    EXPECT_EQ(s.GetLength(), 200000);
}

// Runs of digits compare as numbers, so "x10" follows "x9" because 10 is greater than 9, and
// "a007" equals "a7". Case and spaces do not count, which makes "A b" equal to "ab". An equal
// result therefore does not mean identical texts.
TEST(CompareNaturalTest, DigitRunsCompareByValue) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"x10", "x9", 1},
        {"A b", "ab", 0},
        {"Item 9", "item10", -1},
        {"a007", "a7", 0},
        {"ab", "abc", -1},
        {"abc", "ab", 1},
        {"", "", 0},
        {"file2.txt", "file10.txt", -1},
        {"B", "a", 1},
        {"v1.10", "v1.9", 1},
        {"10", "9", 1},
    };
    for (const Case& c : cases) {
        int r = CompareNatural(c.a, c.b);
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
    // A digit run longer than a token's room still compares without harm.
    std::string longA(100, '9'), longB(100, '9');
    longB += "1";
    EXPECT_EQ(CompareNatural(longA.c_str(), longA.c_str()), 0);
    // The result for two different overlong runs is left open; the call only has to return.
    CompareNatural(longA.c_str(), longB.c_str());
}

// --- CAXStringList

void Fill(CAXStringList& list, std::initializer_list<const char*> items) {
    for (const char* item : items) list.AddText(item);
}

// The comma stays before "and" even for two items, giving "a, and b", unless the pair form is
// asked for. Empty items are dropped before counting, so "a", "" and "b" still make a pair, and
// three real items ignore the pair form.
TEST(CAXStringListTest, JoinAsSentence) {
    struct Case {
        std::initializer_list<const char*> items;
        bool pairForm;
        const char* out;
    } cases[] = {
        {{"a", "b", "c"}, false, "a, b, and c"}, {{"a", "b"}, false, "a, and b"},
        {{"a", "b"}, true, "a and b"},           {{"a", "", "b"}, true, "a and b"},
        {{"a", "b", "c"}, true, "a, b, and c"},  {{"a"}, false, "a"},
        {{"a", "", "c"}, false, "a, and c"},
    };
    for (const Case& c : cases) {
        CAXStringList list;
        Fill(list, c.items);
        CAXString out;
        list.JoinAsSentence(out, c.pairForm);
        EXPECT_EQ(Str(out), c.out);
    }
}

TEST(CAXStringListTest, JoinSkipsEmptyAndNullItems) {
    CAXStringList list;
    Fill(list, {"", "x", "", "y"});
    CAXString out("=");
    // Joined are the empty first item, "x" and "y"; the empty third is skipped. Join appends, so
    // the "=" already in the string stays in front.
    EXPECT_EQ(list.Join(out), 3);  // the first item counts even when empty
    EXPECT_EQ(Str(out), "=\r\nx\r\ny");
    out.Empty();
    // With empty items kept all four count. The last word goes behind the final separator,
    // directly before "y".
    EXPECT_EQ(list.Join(out, "|", "[", "]", true, "or "), 4);
    EXPECT_EQ(Str(out), "[|x||or y]");
    out.Empty();
    CAXStringList none;
    // Nothing to join still writes the prefix and the suffix.
    EXPECT_EQ(none.Join(out, ",", "(", ")"), 0);
    EXPECT_EQ(Str(out), "()");
}

// Indices run from 1 to the count, and a search gives the first match. With case ignored "BETA"
// finds "Beta" at 2, and with case respected "beta" is found at 3.
TEST(CAXStringListTest, SearchRemoveAndOwnership) {
    CAXStringList list;
    EXPECT_FALSE(list.Add(nullptr));
    EXPECT_FALSE(list.AddText(nullptr));
    Fill(list, {"alpha", "Beta", "beta"});
    int32_t index = 0;
    EXPECT_TRUE(list.IndexOfText("beta", false, &index));
    EXPECT_EQ(index, 3);
    EXPECT_TRUE(list.IndexOfText("BETA", true, &index));
    EXPECT_EQ(index, 2);
    // A beginning is not a match; the whole text has to be equal.
    EXPECT_FALSE(list.IndexOfText("bet", true, &index));
    EXPECT_EQ(list.GetAt(0), nullptr);
    EXPECT_EQ(list.GetAt(4), nullptr);
    EXPECT_TRUE(list.Remove(CAXString("Beta")));
    EXPECT_FALSE(list.Remove(CAXString("BETA")));
    ASSERT_EQ(list.GetCount(), 2);
    // Removing the second item moved the third one down to its place.
    EXPECT_EQ(Str(*list.GetAt(2)), "beta");
    list.DeleteAll();
    EXPECT_EQ(list.GetCount(), 0);
}

TEST(CAXStringListTest, WireFormAndCopy) {
    CAXReqBuffer buffer;
    CAXStringList::WriteToBuffer(nullptr, buffer);
    CAXStringList empty;
    empty.WriteToBuffer(buffer);
    CAXStringList list;
    Fill(list, {"one", "", "three"});
    list.WriteToBuffer(buffer);

    // Numbers are four bytes, lowest first. The null list is the count -1, the empty list the
    // count 0, and then come the count 3 and the strings, each a length and its characters without
    // a terminator: 4 + 4 + 4 + 7 + 4 + 9 = 32 bytes.
    const uint8_t expected[] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 3, 0, 0, 0,   3,   0,   0,   0,
                                'o',  'n',  'e',  0,    0, 0, 0, 5, 0, 0, 0, 't', 'h', 'r', 'e', 'e'};
    ASSERT_EQ(buffer.GetLength(), 11 + sizeof expected);
    EXPECT_EQ(0, memcmp(buffer.GetData() + 11, expected, sizeof expected));

    // The written values begin at offset 11, and the reads follow in the order of the writes. The
    // refused -1 is still consumed, so the next read finds the count 0.
    buffer.SetPosition(11);
    CAXStringList target;
    EXPECT_FALSE(target.ReadFromBuffer(buffer));  // -1: no list
    EXPECT_TRUE(target.ReadFromBuffer(buffer));
    EXPECT_EQ(target.GetCount(), 0);
    EXPECT_TRUE(target.ReadFromBuffer(buffer));
    ASSERT_EQ(target.GetCount(), 3);
    EXPECT_EQ(Str(*target.GetAt(3)), "three");

    // CopyTo appends behind the target's own items.
    list.CopyTo(target);
    ASSERT_EQ(target.GetCount(), 6);
    EXPECT_EQ(Str(*target.GetAt(4)), "one");
}

// A count is checked against the bytes left before anything is added. A string takes at least the
// four bytes of its length, so a billion of them cannot fit into the four bytes that follow.
// Negative counts are refused too, and the list stays empty.
TEST(CAXStringListTest, HostileCountIsRefused) {
    CAXReqBuffer buffer;
    buffer.WriteInt(1000000000).WriteInt(0);
    buffer.SetPosition(11);
    CAXStringList list;
    EXPECT_FALSE(list.ReadFromBuffer(buffer));
    EXPECT_EQ(list.GetCount(), 0);

    CAXReqBuffer negative;
    negative.WriteInt(-7);
    negative.SetPosition(11);
    EXPECT_FALSE(list.ReadFromBuffer(negative));
    EXPECT_EQ(list.GetCount(), 0);
}

TEST(CAXStringListTest, Comparators) {
    CAXStringList list;
    // As a signed byte 0xE9 is -23, below 'a' with 97, so the accented word comes first in
    // ascending order and last in descending order.
    Fill(list, {"cherry", "Banana", "apple", "\xE9t\xE9", "banana"});
    list.SetComparator(new CAXStringListAscendingComparator);
    list.Sort();
    // Case-insensitive, signed bytes: high bytes sort before ASCII; the
    // sort keeps equal items in their order.
    const char* ascending[] = {"\xE9t\xE9", "apple", "Banana", "banana", "cherry"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Str(*list.GetAt(i + 1)), ascending[i]);

    // Equality is case-sensitive even though the order is not.
    CAXString* probe = new CAXString("BANANA");
    // The list holds pointers, so the search takes the address of a pointer and its size. 0 means
    // not found, which cannot be confused with an item as indices start at 1.
    EXPECT_EQ(list.LinearIndexOf(&probe, sizeof probe), 0);
    probe->Assign("banana");
    EXPECT_EQ(list.LinearIndexOf(&probe, sizeof probe), 4);
    // The probe was only compared and never added, so the list does not delete it.
    delete probe;

    list.SetComparator(new CAXStringListDescendingComparator);
    list.Sort();
    EXPECT_EQ(Str(*list.GetAt(1)), "cherry");
    EXPECT_EQ(Str(*list.GetAt(5)), "\xE9t\xE9");
}

}  // namespace
