/*
 * Agrees a shared number with the peer, turns it or a given session key into RC4 key bytes, and
 * XORs the key stream over data in place. Changing the key only marks the schedule as out of date;
 * InitKeyStream rebuilds it when next called. The Apply methods restart the stream each time,
 * while XorKeyStream goes on from where it stopped.
 */
#include "foundation/protocol/ax_crypt.h"

#include <openssl/rc4.h>

#include <cstring>

#include "foundation/values/ax_req_buffer.h"
#include "platform/common/random_bytes.h"

// Squares b for each bit of the exponent and multiplies it in where the bit is set. For 2^5 mod 7,
// result goes 1, 2, 4 while b goes 2, 4, 2. Both factors stay below 2^32, so the 64-bit products
// cannot overflow.
uint32_t ModPow(uint32_t base, uint32_t exponent, uint32_t modulus) {
    if (modulus == 0) return 0;
    uint64_t result = 1 % modulus;
    uint64_t b = base % modulus;
    while (exponent) {
        if (exponent & 1) result = (result * b) % modulus;
        b = (b * b) % modulus;
        exponent >>= 1;
    }
    return static_cast<uint32_t>(result);
}

struct CNVCrypt::KeyStream {
    RC4_KEY scheduled;
    RC4_KEY running;
};

CNVCrypt::CNVCrypt() : m_stream(std::make_unique<KeyStream>()) {
    std::memset(m_stream.get(), 0, sizeof(KeyStream));
}

CNVCrypt::~CNVCrypt() = default;

uint32_t CNVCrypt::GetLocalValue() {
    // 0 means not made yet; a value once accepted is kept, so it always matches m_exponent.
    if (m_localValue != 0) return m_localValue;
    // Exponents run from 1 to modulus - 3. With a primitive root one of them
    // gives modulus - 1, which a peer refuses; draw again in that case so a
    // connection never ends enciphered at one end only.
    for (;;) {
        uint32_t draw = 0;
        if (ax::platform::RandomBelow(kAXKeyModulus - 3, &draw) != 0) return 0;
        m_exponent = draw + 1;
        const uint32_t value = ModPow(kAXKeyGenerator, m_exponent, kAXKeyModulus);
        if (value >= 1 && value <= kAXKeyModulus - 2) {
            m_localValue = value;
            return m_localValue;
        }
    }
}

bool CNVCrypt::AgreeKey(uint32_t peerValue) {
    if (peerValue == 0 || peerValue > kAXKeyModulus - 2) return false;
    if (GetLocalValue() == 0) return false;  // the exponent must exist before it is used
    m_shared = ModPow(peerValue, m_exponent, kAXKeyModulus);
    SetKeyFromValue(m_shared);
    // Has to follow the key change, so that the stream starts from the new key.
    InitKeyStream();
    return true;
}

void CNVCrypt::SetKeyFromValue(uint32_t value) {
    // Shifts fix the byte order on any platform: 30000 (0x7530) gives 0x30, 0x75, 0, 0.
    const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    m_key.Free();
    m_key.AppendBytes(bytes, 4);
    m_scheduleValid = false;
}

void CNVCrypt::SetSessionKey(const CAXBuffer& bytes) {
    m_key.CopyFrom(bytes);
    m_scheduleValid = false;
}

// The library declares its RC4 as kept for older protocols, which this one is.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

void CNVCrypt::InitKeyStream() {
    if (!m_scheduleValid) {
        // Without key bytes the schedule mixes the permutation alone, as a
        // single zero byte of key does.
        static const uint8_t kNoKey = 0;
        const uint32_t keyLength = m_key.GetSize();
        const bool keyed = keyLength > 0 && m_key.GetData() != nullptr;
        RC4_set_key(&m_stream->scheduled, keyed ? static_cast<int>(keyLength) : 1, keyed ? m_key.GetData() : &kNoKey);
        m_scheduleValid = true;
    }
    m_stream->running = m_stream->scheduled;
}

void CNVCrypt::XorKeyStream(uint8_t* bytes, uint32_t n) {
    // Here 0 means no bytes, whereas ApplyBytes takes 0 as the whole length.
    if (bytes == nullptr || n == 0) return;
    RC4(&m_stream->running, n, bytes, bytes);
}

#pragma GCC diagnostic pop

void CNVCrypt::ApplyBytes(uint8_t* bytes, uint32_t length, uint32_t n) {
    InitKeyStream();
    if (!bytes) return;
    if (n == 0 || n > length) n = length;
    XorKeyStream(bytes, n);
}

void CNVCrypt::Apply(CAXBuffer& buffer, uint32_t n) {
    ApplyBytes(buffer.GetData(), buffer.GetSize(), n);
}

void CNVCrypt::Apply(CAXReqBuffer& buffer, uint32_t n) {
    uint32_t length = static_cast<uint32_t>(buffer.GetLength());
    // Keeps the XOR inside the allocated block when the message length says more.
    if (length > buffer.GetSize()) length = buffer.GetSize();
    ApplyBytes(buffer.GetData(), length, n);
}

bool CNVCrypt::MakeRandomKey(CAXBuffer& buffer, int bits) {
    // Bits beyond whole bytes are dropped: 130 gives 16 bytes, 4 or a negative number gives one.
    const uint32_t n = bits < 8 ? 1u : static_cast<uint32_t>(bits) / 8;
    buffer.Free();
    buffer.SetSize(n);
    uint8_t* p = buffer.GetData();
    for (uint32_t k = 0; k < n; ++k) {
        uint32_t draw = 0;
        if (ax::platform::RandomBelow(255, &draw) != 0) {
            buffer.Free();
            return false;
        }
        p[k] = static_cast<uint8_t>(draw);
    }
    return true;
}
