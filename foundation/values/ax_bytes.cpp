/*
 * Gives scratch memory that is freed with its holder, an ordering of byte ranges and a clamped
 * conversion from double.
 */
#include "foundation/values/ax_bytes.h"

#include <cstdlib>
#include <cstring>
#include <new>

TempByteBlock::TempByteBlock(size_t size, bool throwOnFailure) : m_size(size) {
    // A size of 0 still asks for one byte, so a null block can only mean failure.
    m_block = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (!m_block && throwOnFailure) throw std::bad_alloc();
}

TempByteBlock::~TempByteBlock() {
    std::free(m_block);
}

int32_t CompareBytes(const void* a, const void* b, uint32_t sizeA, uint32_t sizeB) {
    const auto* pa = static_cast<const unsigned char*>(a);
    const auto* pb = static_cast<const unsigned char*>(b);
    uint32_t n = sizeA < sizeB ? sizeA : sizeB;
    for (uint32_t i = 0; i < n; ++i) {
        if (pa[i] != pb[i]) return static_cast<int32_t>(pa[i]) - static_cast<int32_t>(pb[i]);
    }
    // The difference of two 32-bit sizes can exceed int32_t, so it is taken in 64 bits and
    // clamped.
    int64_t diff = static_cast<int64_t>(sizeA) - static_cast<int64_t>(sizeB);
    if (diff > INT32_MAX) return INT32_MAX;
    if (diff < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(diff);
}

uint32_t DoubleToUnsigned(double value) {
    // Written as a negation so that NaN gives 0 too.
    if (!(value >= 0.0)) return 0;
    if (value >= 4294967296.0) return UINT32_MAX;
    uint32_t result = static_cast<uint32_t>(value);
    if (value - static_cast<double>(result) >= 1.0 && result != UINT32_MAX) ++result;
    return result;
}
