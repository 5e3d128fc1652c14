/*
 * Checks how records are cut into fields and how one field becomes import text. The tests with
 * fixed records go through a helper that builds a new splitter for each record, so no state passes
 * between cases; the reuse test keeps one splitter to see what a new record and Clear reset. The
 * last test calls ImportFieldText directly.
 */
#include "foundation/values/ax_delimited_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> SplitDelimitedForTest(const std::string& line, char separator, int32_t quotes) {
    CDelimitedLineSplitter splitter;
    splitter.SetSeparator(separator);
    splitter.SetLine(line, quotes);
    std::vector<std::string> fields;
    std::string field;
    while (splitter.GetNextField(field)) fields.push_back(field);
    // The call that ends the loop has to clear field, which would otherwise still hold the last
    // field, such as d in the first case.
    EXPECT_TRUE(field.empty());
    return fields;
}

struct SplitCase {
    const char* name;
    std::string line;
    char separator;
    int32_t quotes;
    std::vector<std::string> fields;
};

TEST(DelimitedLineSplitterTest, CutsRecordsAtSeparatorsOutsideQuotesAndKeepsQuotes) {
    // The NUL case gives explicit lengths because a string built from a bare literal stops at its
    // first NUL byte.
    const SplitCase cases[] = {
        {"quoted separator stays", "a,\"b,c\",d", ',', 1, {"a", "\"b,c\"", "d"}},
        {"quotes off cuts inside", "a,\"b,c\",d", ',', 0, {"a", "\"b", "c\"", "d"}},
        {"empty record", "", '\t', 1, {""}},
        {"trailing separator", "a\tb\t", '\t', 1, {"a", "b", ""}},
        {"two separators in a row", "a\t\tb", '\t', 1, {"a", "", "b"}},
        {"doubled quotes keep the state", "\"x\"\"y,z\",w", ',', 1, {"\"x\"\"y,z\"", "w"}},
        {"unbalanced quote swallows the rest", "a,\"b,c,d", ',', 1, {"a", "\"b,c,d"}},
        {"only the low 16 bits of the flag count", "a,\"b,c\"", ',', 0x10000, {"a", "\"b", "c\""}},
        {"CR and LF are ordinary bytes", "a\r\nb,c", ',', 1, {"a\r\nb", "c"}},
        {"NUL is an ordinary byte", std::string("a\0b,c\0", 6), ',', 1, {std::string("a\0b", 3), std::string("c\0", 2)}},
    };
    for (const SplitCase& c : cases) EXPECT_EQ(SplitDelimitedForTest(c.line, c.separator, c.quotes), c.fields) << c.name;
}

TEST(DelimitedLineSplitterTest, AtMost128SeparatorsSplitARecord) {
    const std::vector<std::string> fields = SplitDelimitedForTest(std::string(200, '\t'), '\t', 1);
    ASSERT_EQ(fields.size(), 129u);
    for (size_t i = 0; i < 128; ++i) EXPECT_EQ(fields[i], "");
    // Of 200 tabs the first 128 split, so 200 - 128 = 72 stay in the last field.
    EXPECT_EQ(fields[128], std::string(72, '\t'));
}

TEST(DelimitedLineSplitterTest, ANewRecordReplacesTheOldAndTheSeparatorStays) {
    CDelimitedLineSplitter splitter;
    splitter.SetSeparator(';');
    splitter.SetLine("a;b", 1);
    std::string field;
    ASSERT_TRUE(splitter.GetNextField(field));
    splitter.SetLine("c;d;e", 1);
    EXPECT_EQ(splitter.Fields(), (std::vector<std::string>{"c", "d", "e"}));
    // Had the read position survived SetLine, this would give d, since one field of the old record
    // was already taken.
    ASSERT_TRUE(splitter.GetNextField(field));
    EXPECT_EQ(field, "c");
    splitter.Clear();
    EXPECT_FALSE(splitter.GetNextField(field));
    EXPECT_EQ(splitter.GetSeparator(), ';');
}

// A record longer than 16 bits can count is split whole.
TEST(DelimitedLineSplitterTest, RecordsLongerThan65535BytesSplitWhole) {
    const std::string big(70000, 'x');
    EXPECT_EQ(SplitDelimitedForTest(big + "\t" + big, '\t', 1), (std::vector<std::string>{big, big}));
}

TEST(DelimitedLineSplitterTest, ImportFieldTextTrimsAndUndoesTheExportsQuoting) {
    EXPECT_EQ(ImportFieldText("  plain \r\n", true), "plain");
    EXPECT_EQ(ImportFieldText("\"say \"\"hi\"\", then, go\"", true), "say \"hi\", then, go");
    EXPECT_EQ(ImportFieldText("\"line one\rline two\"", true), "line one\rline two");
    EXPECT_EQ(ImportFieldText("\"\"", true), "");
    EXPECT_EQ(ImportFieldText("\"a\"\"b\"", false), "a\"\"b");
    // Without a leading quote the text is returned early, so doubled quotes stay even with quotes
    // on.
    EXPECT_EQ(ImportFieldText("a\"\"b", true), "a\"\"b");
}

}  // namespace
