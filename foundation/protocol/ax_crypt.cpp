#include "foundation/protocol/ax_crypt.h"

#include <bit>
#include <cstring>

#include "foundation/values/ax_req_buffer.h"
#include "platform/common/random_bytes.h"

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

CNVCrypt::CNVCrypt() {
    std::memset(m_state, 0, sizeof m_state);
    std::memset(m_scheduled, 0, sizeof m_scheduled);
}

CNVCrypt::~CNVCrypt() = default;

uint32_t CNVCrypt::GetLocalValue() {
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
    InitKeyStream();
    return true;
}

void CNVCrypt::SetKeyFromValue(uint32_t value) {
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

void CNVCrypt::InitKeyStream() {
    if (m_scheduleValid) {
        std::memcpy(m_state, m_scheduled, sizeof m_state);
        m_i = 0;
        m_j = 0;
        return;
    }
    for (uint32_t k = 0; k < 256; ++k) m_state[k] = k;
    const uint32_t keyLength = m_key.GetSize();
    const uint8_t* key = m_key.GetData();
    uint32_t j = 0;
    for (uint32_t k = 0; k < 256; ++k) {
        // Without key bytes the schedule mixes the permutation alone.
        const uint32_t kb = keyLength && key ? key[k % keyLength] : 0;
        j = (j + m_state[k] + kb) & 0xFF;
        const uint32_t t = m_state[k];
        m_state[k] = m_state[j];
        m_state[j] = t;
    }
    std::memcpy(m_scheduled, m_state, sizeof m_state);
    m_scheduleValid = true;
    m_i = 0;
    m_j = 0;
}

void CNVCrypt::XorKeyStream(uint8_t* bytes, uint32_t n) {
    // The permutation is worked on in a local copy: the compiler then knows
    // that writing the message's bytes cannot change it, and keeps the loop tight.
    uint32_t s[256];
    std::memcpy(s, m_state, sizeof s);
    uint32_t i = m_i, j = m_j;
    // One key stream byte: the permutation steps on and names the byte.
    auto next = [&s, &i, &j]() -> uint32_t {
        i = (i + 1) & 0xFF;
        const uint32_t si = s[i];
        j = (j + si) & 0xFF;
        const uint32_t sj = s[j];
        s[i] = sj;
        s[j] = si;
        return s[(si + sj) & 0xFF];
    };
    uint32_t k = 0;
    // Eight key stream bytes gathered into a word are XORed in one go.
    for (; k + 8 <= n; k += 8) {
        uint64_t stream = 0;
        for (unsigned b = 0; b < 8; ++b) {
            const unsigned shift = std::endian::native == std::endian::little ? 8 * b : 56 - 8 * b;
            stream |= static_cast<uint64_t>(next()) << shift;
        }
        uint64_t word;
        std::memcpy(&word, bytes + k, sizeof word);
        word ^= stream;
        std::memcpy(bytes + k, &word, sizeof word);
    }
    for (; k < n; ++k) bytes[k] ^= static_cast<uint8_t>(next());
    std::memcpy(m_state, s, sizeof s);
    m_i = i;
    m_j = j;
}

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
    if (length > buffer.GetSize()) length = buffer.GetSize();
    ApplyBytes(buffer.GetData(), length, n);
}

bool CNVCrypt::MakeRandomKey(CAXBuffer& buffer, int bits) {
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
