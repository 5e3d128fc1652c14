#include "server/runtime/repeated_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Kind = CRepeatedRows::Kind;

// A churn of connections from one address: the first row of each minute is
// written, the rest of the minute come as one sum once it is over (at the
// next such row or at the once-a-second flush); other addresses and other
// kinds of row are counted apart, and the end writes what is left.
TEST(RepeatedRowsTest, EachAddressWritesOneRowAndOneSumAMinutePerKind) {
    ax::platform::TestClock clock;
    std::vector<std::string> written;
    CRepeatedRows rows([&](const std::string& text) { written.push_back(text); }, &clock);

    int direct = 0;
    for (int k = 0; k < 1000; ++k) {
        if (rows.Note(Kind::kClosedForRoom, "127.0.0.1")) ++direct;
        clock.Advance(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(rows.Note(Kind::kUnknownClient, "127.0.0.1")) << "another kind of row";
    EXPECT_TRUE(rows.Note(Kind::kClosedForRoom, "127.0.0.2")) << "another address";
    EXPECT_EQ(direct, 1);
    rows.Flush();
    EXPECT_TRUE(written.empty()) << "the minute is not over";

    clock.Advance(std::chrono::seconds(51));
    rows.Flush();
    EXPECT_EQ(written,
              std::vector<std::string>{"999 more connections from [127.0.0.1] closed to make room in the "
                                       "last minute."});

    // The next minute's first row is written again; its sum comes with the
    // row after the minute, or at the end.
    written.clear();
    EXPECT_TRUE(rows.Note(Kind::kClosedForRoom, "127.0.0.1"));
    EXPECT_FALSE(rows.Note(Kind::kClosedForRoom, "127.0.0.1"));
    EXPECT_TRUE(rows.Note(Kind::kLateLogon, "127.0.0.2"));
    EXPECT_FALSE(rows.Note(Kind::kLateLogon, "127.0.0.2"));
    clock.Advance(std::chrono::minutes(1));
    EXPECT_TRUE(rows.Note(Kind::kClosedForRoom, "127.0.0.1"));
    EXPECT_EQ(written.size(), 1u);
    rows.Flush(true);
    EXPECT_EQ(written,
              (std::vector<std::string>{
                  "1 more connections from [127.0.0.1] closed to make room in the last minute.",
                  "1 more connections from [127.0.0.2] closed because they did not log on within the "
                  "grace time in the last minute.",
              }));
}

}  // namespace
