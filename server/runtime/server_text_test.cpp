/*
 * Quote escaping is checked through a table of inputs and expected texts, and the buffer helpers
 * through one buffer that collects their bytes in order.
 */
#include "server/runtime/server_text.h"

#include <gtest/gtest.h>

#include "foundation/values/ax_buffer.h"
#include "foundation/values/ax_string.h"

namespace {

TEST(ServerTextTest, EscapeXmlQuotesEscapesTheChosenQuoteOnly) {
    struct Case {
        const char* in;
        bool doubleQuotes;
        const char* out;
    } cases[] = {
        {"a & b < 'c'", false, "a &amp; b &lt; &apos;c&apos;"},
        {"say \"hi\" 'x'", true, "say &quot;hi&quot; 'x'"},
        {"", true, ""},
        {"caf\xe9\x01", false, "caf&#233;"},
    };
    // In the last case the byte e9 is 233, hence "&#233;", and the control byte 01 disappears.
    for (const Case& c : cases) {
        CAXString text(c.in);
        EscapeXmlQuotes(text, c.doubleQuotes);
        EXPECT_STREQ(text.GetCString(), c.out) << c.in;
    }
}

TEST(ServerTextTest, BufferAppends) {
    CAXBuffer buffer;
    AppendRepeated(buffer, '-', 3);
    CAXBuffer other;
    other.AppendBytes("ab", 2);
    AppendBufferText(buffer, &other);
    AppendBufferText(buffer, nullptr);
    // Three dashes and two letters; null adds nothing. The check is fatal because the next line
    // reads five bytes.
    ASSERT_EQ(buffer.GetSize(), 5u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.GetData()), 5), "---ab");
}

}  // namespace
