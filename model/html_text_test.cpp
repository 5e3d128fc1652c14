#include "model/html_text.h"

#include <gtest/gtest.h>

namespace {

TEST(HtmlTextTest, EscapesMarkupCharactersOnce) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"", ""},
        {"plain text", "plain text"},
        {"<script>alert('x')</script>", "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"},
        {"a & b \"c\"", "a &amp; b &quot;c&quot;"},
        {"&lt;", "&amp;lt;"},
    };
    for (const auto& c : cases) {
        CAXString text(c.text);
        EscapeHtml(text);
        EXPECT_STREQ(text.GetCString(), c.expected) << c.text;
    }
}

}  // namespace
