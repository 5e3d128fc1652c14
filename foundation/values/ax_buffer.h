// CAXBuffer, the growable byte block under strings, keys and payloads.
// One thread at a time.
#pragma once

#include <cstdint>

// A growable byte block owned by the object. The block always has exactly the
// size asked for (there is no separate capacity); it comes from the C heap so
// that a block built elsewhere can be handed over with Attach. A derived
// class may instead lend it a block that outlives it (Borrow): that block is
// never freed or resized through the object, and the first change of size
// moves the bytes to a heap block of its own.
class CAXBuffer {
public:
    CAXBuffer();
    // Allocates n bytes with undefined contents.
    explicit CAXBuffer(uint32_t n);
    CAXBuffer(const CAXBuffer& other);
    CAXBuffer& operator=(const CAXBuffer& other);
    virtual ~CAXBuffer();

    virtual uint32_t GetSize() const;
    // Fills the whole block with zero bytes.
    virtual void Zero();

    // Makes the block exactly n bytes, keeping the first min(old, n) bytes;
    // 0 frees it. Returns whether a block exists afterwards.
    bool SetSize(uint32_t n);
    // SetSize(n) only when the block is smaller than n.
    bool EnsureSize(uint32_t n);
    // Grows the block by n bytes and copies the bytes to its end.
    bool AppendBytes(const void* bytes, uint32_t n);
    // Copies a zero-terminated text with its zero to the start of the block.
    bool AssignText(const char* text);
    // Replaces the block with a copy of the other buffer's block.
    bool CopyFrom(const CAXBuffer& other);
    // Takes over a block allocated with malloc/realloc.
    void Attach(uint8_t* block, uint32_t size);
    void Free();

    uint8_t* GetData() { return m_block; }
    const uint8_t* GetData() const { return m_block; }

protected:
    // Uses the given block of size bytes as it is, in place of its own.
    void Borrow(uint8_t* block, uint32_t size);

    uint32_t m_size = 0;
    // The block is lent (Borrow), not the object's own.
    bool m_borrowed = false;
    uint8_t* m_block = nullptr;
};
