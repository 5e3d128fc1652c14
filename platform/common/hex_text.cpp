/*
 * Splits each byte into two table look-ups, high half first: 0xa5 gives digits[10] and digits[5],
 * so "a5".
 */
#include "platform/common/hex_text.h"

namespace ax::platform {

std::string HexText(const void* bytes, size_t n) {
    static const char digits[] = "0123456789abcdef";
    const auto* at = static_cast<const unsigned char*>(bytes);
    std::string text;
    text.reserve(2 * n);
    for (size_t i = 0; i < n; ++i) {
        text += digits[at[i] >> 4];
        text += digits[at[i] & 15];
    }
    return text;
}

}  // namespace ax::platform
