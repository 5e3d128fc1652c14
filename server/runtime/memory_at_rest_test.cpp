#include "server/runtime/memory_at_rest.h"

#include <gtest/gtest.h>

#include "foundation/values/ax_block_pool.h"

namespace {

using ax::server::CRestTrim;

// Memory goes back once requests have stopped: not while one is handled,
// not in the second in which one began, not for a handful of requests, and
// not again within the spacing however often the server falls quiet; the
// blocks kept for answers go with it.
TEST(RestTrimTest, HandsMemoryBackOnceTheServerHasComeToRest) {
    ax::platform::TestClock clock;
    CRestTrim trim(&clock);
    auto work = [&](uint64_t requests) {
        for (uint64_t k = 0; k < requests; ++k) {
            trim.RequestStarted();
            trim.RequestEnded();
        }
    };
    ax::BlockPool::Give(ax::BlockPool::Take(ax::BlockPool::kPooledBytes));
    ASSERT_GT(ax::BlockPool::KeptBlocks(), 0u);

    EXPECT_FALSE(trim.Tick()) << "nothing done yet";
    work(CRestTrim::kWorkBetween);
    trim.RequestStarted();
    EXPECT_FALSE(trim.Tick()) << "requests began in this second";
    clock.Advance(std::chrono::seconds(1));
    EXPECT_FALSE(trim.Tick()) << "one is still being handled";
    trim.RequestEnded();
    clock.Advance(std::chrono::seconds(1));
    EXPECT_TRUE(trim.Tick()) << "a second without requests";
    EXPECT_EQ(ax::BlockPool::KeptBlocks(), 0u);
    EXPECT_FALSE(trim.Tick()) << "nothing done since";

    work(CRestTrim::kWorkBetween);
    clock.Advance(std::chrono::seconds(1));
    EXPECT_FALSE(trim.Tick());
    clock.Advance(std::chrono::seconds(1));
    EXPECT_FALSE(trim.Tick()) << "within the spacing";
    clock.Advance(CRestTrim::kSpacing);
    EXPECT_TRUE(trim.Tick());

    work(CRestTrim::kWorkBetween - 1);
    clock.Advance(CRestTrim::kSpacing);
    EXPECT_FALSE(trim.Tick());
    EXPECT_FALSE(trim.Tick()) << "too little work for a hand-back";
    EXPECT_EQ(trim.Count(), 2u);
}

}  // namespace
