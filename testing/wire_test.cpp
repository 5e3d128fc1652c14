/*
 * Checks the wire test helpers themselves: the expected-byte builders against literal bytes, and
 * RoundTrips against a value that can be told to read wrongly.
 */
#include "testing/wire.h"

#include <gtest/gtest.h>

#include <string>

namespace ax::testing {
namespace {

// A value whose read can be made to stop short or to lose a field.
struct Pair {
    int32_t a = 0;
    int32_t b = 0;
    bool readOnlyFirst = false;
    bool dropSecond = false;

    void WriteToBuffer(CAXReqBuffer& buffer) const { buffer.WriteInt(a).WriteInt(b); }
    void ReadFromBuffer(CAXReqBuffer& buffer) {
        a = buffer.ReadInt();
        // Leaves the position at 15 of 19 bytes, which RoundTrips reports before it compares any
        // bytes.
        if (readOnlyFirst) return;
        const int32_t second = buffer.ReadInt();
        // Both fields are consumed, so the position check passes; the loss shows up when the copy
        // writes 7, 0 instead of 7, 9.
        b = dropSecond ? 0 : second;
    }
};

TEST(WireTest, ExpectedBytesAreBuiltFieldByField) {
    std::vector<uint8_t> expected = MessageHeader(0x01020304, 0x0506, 0x0708090A);
    EXPECT_EQ(expected, (std::vector<uint8_t>{'g', 4, 3, 2, 1, 6, 5, 0x0A, 9, 8, 7}));
    AppendShort(expected, 0xBEEF);
    AppendText(expected, "hi");
    EXPECT_EQ(std::vector<uint8_t>(expected.begin() + 11, expected.end()),
              (std::vector<uint8_t>{0xEF, 0xBE, 2, 0, 0, 0, 'h', 'i'}));

    // -2 is 0xFFFFFFFE in two's complement, hence FE first on the wire.
    Pair p{1, -2};
    EXPECT_EQ(WrittenBody(p), (std::vector<uint8_t>{1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF}));
}

TEST(WireTest, ARoundTripFailsOnAShortReadOrALostField) {
    Pair original{7, 9};
    Pair copy;
    EXPECT_TRUE(RoundTrips(original, copy));
    EXPECT_EQ(copy.b, 9);

    Pair shortRead;
    shortRead.readOnlyFirst = true;
    EXPECT_FALSE(RoundTrips(original, shortRead));
    Pair lossy;
    lossy.dropSecond = true;
    EXPECT_FALSE(RoundTrips(original, lossy));
}

}  // namespace
}  // namespace ax::testing
