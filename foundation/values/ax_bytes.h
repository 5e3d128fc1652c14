// Byte helpers of the arrays: a scratch heap block and the bytewise
// comparison. A TempByteBlock is one thread at a time; CompareBytes is safe
// for concurrent use.
#pragma once

#include <cstddef>
#include <cstdint>

// A heap block held for the life of the holder (scratch items of the arrays).
// With throwOnFailure a failed allocation throws std::bad_alloc; without it
// the block is simply absent.
class TempByteBlock {
public:
    TempByteBlock(size_t size, bool throwOnFailure);
    TempByteBlock(const TempByteBlock&) = delete;
    TempByteBlock& operator=(const TempByteBlock&) = delete;
    ~TempByteBlock();

    uint8_t* Get() const { return m_block; }
    size_t GetSize() const { return m_block ? m_size : 0; }
    explicit operator bool() const { return m_block != nullptr; }

private:
    uint8_t* m_block = nullptr;
    size_t m_size = 0;
};

// Compares the first min(sizeA, sizeB) bytes: at the first difference
// (byte of a) - (byte of b) as unsigned bytes, else sizeA - sizeB.
int32_t CompareBytes(const void* a, const void* b, uint32_t sizeA, uint32_t sizeB);

// Truncates toward zero, then adds one when the value is still at least 1
// above the result (a double that lies just below a whole number after
// arithmetic). Negative values give 0, values of 2^32 or more 4294967295.
uint32_t DoubleToUnsigned(double value);
