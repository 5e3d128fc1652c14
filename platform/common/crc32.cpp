/*
 * Computes a CRC-32 from eight lookup tables built at compile time. The main loop folds eight
 * bytes per step into the running value, and a byte loop finishes the remaining zero to seven.
 */
#include "platform/common/crc32.h"

#include <array>

namespace ax::platform {

namespace {

using Tables = std::array<std::array<uint32_t, 256>, 8>;

// tables[0] is the classic byte table; tables[t] advances a byte that still
// has t more bytes behind it in the same eight-byte step.
constexpr Tables MakeTables() {
    Tables t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        // For i = 128, seven shifts bring c to 1 and the eighth step leaves the constant itself.
        t[0][i] = c;
    }
    for (uint32_t i = 0; i < 256; ++i)
        for (int k = 1; k < 8; ++k) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    return t;
}

constexpr Tables kTables = MakeTables();

// Assembling by shifts gives the same value on any host byte order and needs no alignment of p.
uint32_t Le32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

uint32_t Crc32(const void* data, size_t n, uint32_t seed) {
    // Undoes the final inversion of an earlier call, so a finished CRC can be continued.
    uint32_t c = ~seed;
    const auto* p = static_cast<const unsigned char*>(data);
    if (p == nullptr) return seed;
    while (n >= 8) {
        // The first of the eight bytes has seven behind it, hence table 7 for the low byte of lo.
        const uint32_t lo = c ^ Le32(p);
        const uint32_t hi = Le32(p + 4);
        c = kTables[7][lo & 0xFF] ^ kTables[6][(lo >> 8) & 0xFF] ^ kTables[5][(lo >> 16) & 0xFF] ^
            kTables[4][lo >> 24] ^ kTables[3][hi & 0xFF] ^ kTables[2][(hi >> 8) & 0xFF] ^
            kTables[1][(hi >> 16) & 0xFF] ^ kTables[0][hi >> 24];
        p += 8;
        n -= 8;
    }
    while (n-- > 0) c = kTables[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
    return ~c;
}

}  // namespace ax::platform
