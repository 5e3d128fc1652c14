/*
 * Checks the table-driven CRC against fixed values, against a plain bit-by-bit computation, and
 * against itself when the input is split in two and continued through the seed.
 */
#include "platform/common/crc32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace ax::platform {
namespace {

// The bit-at-a-time definition the tables are derived from.
uint32_t BitwiseCrc32(const unsigned char* p, size_t n) {
    // All ones is what a seed of 0 becomes after inversion, so both functions start alike.
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return ~c;
}

TEST(Crc32Test, KnownValues) {
    struct Case {
        std::string bytes;
        uint32_t crc;
    } cases[] = {
        {"", 0x00000000u},
        {"a", 0xE8B7BE43u},
        {"123456789", 0xCBF43926u},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
        {std::string(32, '\0'), 0x190A55ADu},
    };
    for (const auto& c : cases) EXPECT_EQ(Crc32(c.bytes.data(), c.bytes.size()), c.crc) << c.bytes.size();
    EXPECT_EQ(Crc32(nullptr, 0), 0u);
    EXPECT_EQ(Crc32(nullptr, 0, 0x1234u), 0x1234u);
}

TEST(Crc32Test, EveryLengthAndAlignmentMatchesTheBitwiseDefinition) {
    std::vector<unsigned char> data(300);
    uint32_t x = 12345;
    // A fixed starting value makes the bytes the same on every run, so a failure can be repeated.
    for (auto& b : data) b = static_cast<unsigned char>((x = x * 1103515245u + 12345u) >> 24);
    // Lengths up to 80 cover zero to ten eight-byte steps with every possible tail, from each of
    // eight starting offsets.
    for (size_t start = 0; start < 8; ++start)
        for (size_t n = 0; start + n <= 80; ++n)
            ASSERT_EQ(Crc32(data.data() + start, n), BitwiseCrc32(data.data() + start, n))
                << start << "+" << n;
    EXPECT_EQ(Crc32(data.data(), data.size()), BitwiseCrc32(data.data(), data.size()));
}

TEST(Crc32Test, ASumContinuedFromASeedDoesNotDependOnWhereItWasSplit) {
    const std::string text = "one payload, sent in pieces of any size, checked once at the end";
    const uint32_t whole = Crc32(text.data(), text.size());
    // The end points count too: at cut 0 the head is the CRC of nothing, and at the full length
    // the second call must return its seed unchanged.
    for (size_t cut = 0; cut <= text.size(); ++cut) {
        const uint32_t head = Crc32(text.data(), cut);
        EXPECT_EQ(Crc32(text.data() + cut, text.size() - cut, head), whole) << cut;
    }
}

}  // namespace
}  // namespace ax::platform
