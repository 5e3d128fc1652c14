// The session cipher: a Diffie-Hellman agreement over 32-bit integers at
// connect time, then RC4 over every message body and file chunk, the key
// stream restarted for each. PROTOCOL.md states the constants below; a peer
// must use the same ones. A CNVCrypt is one thread at a time (each connection
// has its own); the free functions are safe for concurrent use.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/values/ax_buffer.h"

class CAXReqBuffer;

// Key-agreement constants, the one definition for every deliverable.
// The modulus is the largest prime below 2^15, so every product of two
// residues fits 32 bits; 2 is a primitive root of it.
constexpr uint32_t kAXKeyModulus = 32749;
constexpr uint32_t kAXKeyGenerator = 2;

// base ^ exponent mod modulus by square-and-multiply on 32-bit integers.
uint32_t ModPow(uint32_t base, uint32_t exponent, uint32_t modulus);

class CNVCrypt {
public:
    CNVCrypt();
    virtual ~CNVCrypt();
    CNVCrypt(const CNVCrypt&) = delete;
    CNVCrypt& operator=(const CNVCrypt&) = delete;

    // Makes the local public value on first use and returns it. The private
    // exponent is drawn until the public value lies in the range a peer
    // accepts (1 .. modulus - 2). 0 when no random bytes could be had; the
    // next call tries again.
    uint32_t GetLocalValue();
    // Agrees the shared value with the peer's public value; false for a value
    // a peer may not send (0 or above modulus - 2) or when no local value
    // could be made.
    bool AgreeKey(uint32_t peerValue);
    // The key bytes become the value's four bytes, least significant first.
    void SetKeyFromValue(uint32_t value);
    // The key bytes become a copy of the given bytes (used from the next Apply).
    void SetSessionKey(const CAXBuffer& bytes);

    void InitKeyStream();
    void XorKeyStream(uint8_t* bytes, uint32_t n);
    // Restarts the key stream and XORs it over the first n bytes (all of
    // them when n is 0 or exceeds the length). Enciphers and deciphers.
    void Apply(CAXBuffer& buffer, uint32_t n);     // length = the block size
    void Apply(CAXReqBuffer& buffer, uint32_t n);  // length = the message length
    void ApplyBytes(uint8_t* bytes, uint32_t length, uint32_t n);

    // Replaces the buffer's contents with bits / 8 random bytes (one byte
    // below 8 bits), each in 0..254. False, with the buffer empty, when no
    // random bytes could be had.
    static bool MakeRandomKey(CAXBuffer& buffer, int bits);

    uint32_t GetSharedValue() const { return m_shared; }
    const CAXBuffer& GetKeyBytes() const { return m_key; }

private:
    uint32_t m_localValue = 0;
    uint32_t m_exponent = 0;
    uint32_t m_shared = 0;
    CAXBuffer m_key;
    // The key stream's state: the RC4 of the crypto library (its assembly
    // runs markedly faster than a C loop), and a copy of it right after the
    // key schedule: every message restarts the key stream, so the schedule
    // runs once per key, not per message.
    struct KeyStream;
    std::unique_ptr<KeyStream> m_stream;
    bool m_scheduleValid = false;
};
