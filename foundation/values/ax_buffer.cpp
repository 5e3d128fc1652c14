/*
 * Manages one malloc block whose length is the buffer's size, with a flag telling whether the
 * block is lent. Changes of length go through SetSize, which also turns a lent block into an owned
 * one. Free resets pointer, size and flag together, and the other methods rely on those three
 * agreeing.
 */
#include "foundation/values/ax_buffer.h"

#include <cstdlib>
#include <cstring>

CAXBuffer::CAXBuffer() = default;

CAXBuffer::CAXBuffer(uint32_t n) {
    SetSize(n);
}

CAXBuffer::CAXBuffer(const CAXBuffer& other) {
    CopyFrom(other);
}

CAXBuffer& CAXBuffer::operator=(const CAXBuffer& other) {
    if (this != &other) CopyFrom(other);
    return *this;
}

CAXBuffer::~CAXBuffer() {
    // A lent block belongs to someone else and must not reach free.
    if (!m_borrowed) std::free(m_block);
}

uint32_t CAXBuffer::GetSize() const {
    return m_size;
}

void CAXBuffer::Zero() {
    if (m_block) std::memset(m_block, 0, m_size);
}

bool CAXBuffer::SetSize(uint32_t n) {
    // For an empty buffer and n = 0 this gives false, as no block exists.
    if (n == m_size) return m_block != nullptr;
    if (n == 0) {
        Free();
        return false;
    }
    if (m_borrowed) {
        // A lent block is left as it is: the bytes move to a block of its own.
        auto* own = static_cast<uint8_t*>(std::malloc(n));
        if (!own) return false;
        if (m_block) std::memcpy(own, m_block, n < m_size ? n : m_size);
        m_block = own;
        m_size = n;
        m_borrowed = false;
        return true;
    }
    auto* grown = static_cast<uint8_t*>(std::realloc(m_block, n));
    // A failed realloc leaves the old block valid, so pointer and size stay as they were.
    if (!grown) return false;
    m_block = grown;
    m_size = n;
    return true;
}

bool CAXBuffer::EnsureSize(uint32_t n) {
    if (m_size < n) return SetSize(n);
    return m_block != nullptr;
}

bool CAXBuffer::AppendBytes(const void* bytes, uint32_t n) {
    if (n == 0 || !bytes) return true;
    // The sum must fit 32 bits, or the block would shrink instead of grow.
    if (n > UINT32_MAX - m_size) return false;
    uint32_t old = m_size;
    if (!SetSize(old + n)) return false;
    std::memmove(m_block + old, bytes, n);
    return true;
}

bool CAXBuffer::AssignText(const char* text) {
    if (!text) return false;
    size_t len = std::strlen(text);
    if (len >= UINT32_MAX) return false;
    // Grows only: a shorter text leaves the size and the bytes behind its zero unchanged.
    if (m_size < len + 1 && !SetSize(static_cast<uint32_t>(len + 1))) return false;
    std::memmove(m_block, text, len + 1);
    return true;
}

bool CAXBuffer::CopyFrom(const CAXBuffer& other) {
    if (this == &other) return true;
    // The old bytes go first, so a failed allocation leaves the buffer empty.
    Free();
    if (!other.m_block || other.m_size == 0) return true;
    m_block = static_cast<uint8_t*>(std::malloc(other.m_size));
    if (!m_block) return false;
    std::memcpy(m_block, other.m_block, other.m_size);
    m_size = other.m_size;
    return true;
}

void CAXBuffer::Attach(uint8_t* block, uint32_t size) {
    // Handing back the block already held changes only its size; freeing it here would leave a
    // dangling pointer.
    if (block == m_block) {
        m_size = block ? size : 0;
        return;
    }
    if (!m_borrowed) std::free(m_block);
    m_borrowed = false;
    m_block = block;
    m_size = block ? size : 0;
}

void CAXBuffer::Free() {
    if (!m_borrowed) std::free(m_block);
    m_borrowed = false;
    m_block = nullptr;
    m_size = 0;
}

void CAXBuffer::Borrow(uint8_t* block, uint32_t size) {
    Free();
    if (!block || size == 0) return;
    m_block = block;
    m_size = size;
    m_borrowed = true;
}
