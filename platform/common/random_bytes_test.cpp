#include "platform/common/random_bytes.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <set>
#include <vector>

namespace ax::platform {
namespace {

TEST(RandomBytesTest, FillsTheWholeBufferWithFreshBytes) {
    std::vector<unsigned char> a(1 << 20, 0), b(1 << 20, 0);
    ASSERT_EQ(RandomBytes(a.data(), a.size()), 0);
    ASSERT_EQ(RandomBytes(b.data(), b.size()), 0);
    EXPECT_NE(a, b);
    // Every byte value turns up in a megabyte; a short fill would leave zeros at the end.
    std::set<unsigned char> seen(a.begin(), a.end());
    EXPECT_EQ(seen.size(), 256u);
    EXPECT_NE(std::vector<unsigned char>(a.end() - 64, a.end()), std::vector<unsigned char>(64, 0));
    EXPECT_EQ(RandomBytes(nullptr, 0), 0);
}

TEST(RandomBytesTest, AKernelRefusalIsReportedNotReplaced) {
    // The kernel cannot write to this address: the call fails with EFAULT.
    std::string why;
    EXPECT_EQ(RandomBytes(reinterpret_cast<void*>(8), 16, &why), -EFAULT);
    EXPECT_NE(why.find("random bytes: "), std::string::npos);
    EXPECT_GT(why.size(), std::string("random bytes: ").size());
}

TEST(RandomBytesTest, DrawsBelowABoundCoverTheRangeAndStayInIt) {
    std::array<int, 7> counts{};
    for (int i = 0; i < 7000; ++i) {
        uint32_t v = 99;
        ASSERT_EQ(RandomBelow(7, &v), 0);
        ASSERT_LT(v, 7u);
        ++counts[v];
    }
    for (int c : counts) EXPECT_GT(c, 700);  // 1000 expected; far outside chance to miss
    uint32_t one = 5;
    EXPECT_EQ(RandomBelow(1, &one), 0);
    EXPECT_EQ(one, 0u);
    uint32_t untouched = 5;
    std::string why;
    EXPECT_EQ(RandomBelow(0, &untouched, &why), -EINVAL);
    EXPECT_EQ(untouched, 5u);
    EXPECT_FALSE(why.empty());
}

}  // namespace
}  // namespace ax::platform
