/*
 * Checks HexText on bytes with zero halves, on the largest byte, and on a length of zero.
 */
#include "platform/common/hex_text.h"

#include <gtest/gtest.h>

namespace ax::platform {
namespace {

TEST(HexTextTest, EachByteIsTwoLowerCaseDigitsInOrder) {
    const unsigned char bytes[] = {0x00, 0x0f, 0xa5, 0xff, 0x10};
    EXPECT_EQ(HexText(bytes, sizeof bytes), "000fa5ff10");
    EXPECT_EQ(HexText(bytes, 0), "");
}

}  // namespace
}  // namespace ax::platform
