#include "messages/directory/ds_password.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <atomic>
#include <cctype>
#include <cstring>
#include <vector>

#include "platform/common/random_bytes.h"

namespace {

constexpr const char* kPrefix = "$p$";
constexpr size_t kSaltBytes = 16;
constexpr size_t kHashBytes = 32;
constexpr uint32_t kMaxIterations = 10000000;
std::atomic<uint32_t> g_iterations{60000};

std::string Fold(const char* plain) {
    std::string text = plain ? plain : "";
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Base64(const unsigned char* bytes, size_t n) {
    std::vector<unsigned char> out(4 * ((n + 2) / 3) + 1);
    const int len = EVP_EncodeBlock(out.data(), bytes, static_cast<int>(n));
    return std::string(reinterpret_cast<char*>(out.data()), len > 0 ? static_cast<size_t>(len) : 0);
}

bool Unbase64(const std::string& text, size_t expected, std::vector<unsigned char>& out) {
    if (text.empty() || text.size() % 4 != 0 || text.size() > 4 * ((expected + 2) / 3)) return false;
    out.assign(text.size(), 0);
    const int len = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                    static_cast<int>(text.size()));
    if (len < 0) return false;
    size_t pad = 0;
    if (text.back() == '=') ++pad;
    if (text.size() > 1 && text[text.size() - 2] == '=') ++pad;
    if (static_cast<size_t>(len) - pad != expected) return false;
    out.resize(expected);
    return true;
}

// The 32 bytes of a SHA-256 state, most significant first.
void StateBytes(const SHA256_CTX& state, unsigned char* out) {
    for (int k = 0; k < 8; ++k) {
        const uint32_t word = state.h[k];
        out[4 * k] = static_cast<unsigned char>(word >> 24);
        out[4 * k + 1] = static_cast<unsigned char>(word >> 16);
        out[4 * k + 2] = static_cast<unsigned char>(word >> 8);
        out[4 * k + 3] = static_cast<unsigned char>(word);
    }
}

}  // namespace

// SHA-256's steps on a state of its own are declared as kept for older
// callers; they are what lets the pads be hashed once.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

bool DerivePasswordHash(const std::string& folded, const unsigned char* salt, size_t saltBytes, uint32_t iterations,
                        unsigned char* hash) {
    // PBKDF2 with HMAC-SHA256 for one block of 32 bytes. Every HMAC of the
    // iterations hashes a 32-byte message under the same key, so the key's
    // inner and outer pads are hashed once, and each iteration is two steps
    // of SHA-256 over a block padded once: a tenth of the general function's
    // work per iteration goes to anything but the hashing.
    if (iterations == 0) return false;
    constexpr size_t kBlock = SHA256_CBLOCK;
    unsigned char key[kBlock] = {};
    if (folded.size() > kBlock) {
        SHA256(reinterpret_cast<const unsigned char*>(folded.data()), folded.size(), key);
    } else {
        std::memcpy(key, folded.data(), folded.size());
    }
    unsigned char pad[kBlock];
    SHA256_CTX inner, outer;
    for (size_t k = 0; k < kBlock; ++k) pad[k] = key[k] ^ 0x36;
    SHA256_Init(&inner);
    SHA256_Update(&inner, pad, kBlock);
    for (size_t k = 0; k < kBlock; ++k) pad[k] = key[k] ^ 0x5C;
    SHA256_Init(&outer);
    SHA256_Update(&outer, pad, kBlock);
    OPENSSL_cleanse(key, sizeof key);
    OPENSSL_cleanse(pad, sizeof pad);

    // U1 = HMAC(salt || INT(1)), through the general steps once.
    SHA256_CTX step = inner;
    const unsigned char blockIndex[4] = {0, 0, 0, 1};
    unsigned char u[kHashBytes];
    SHA256_Update(&step, salt, saltBytes);
    SHA256_Update(&step, blockIndex, sizeof blockIndex);
    SHA256_Final(u, &step);
    step = outer;
    SHA256_Update(&step, u, kHashBytes);
    SHA256_Final(u, &step);
    unsigned char result[kHashBytes];
    std::memcpy(result, u, kHashBytes);

    // Each further U is a 32-byte message behind a 64-byte pad: one block of
    // the message, its end mark and the length of 96 bytes in bits.
    unsigned char message[kBlock] = {};
    message[kHashBytes] = 0x80;
    message[kBlock - 2] = 0x03;  // 768 bits
    std::memcpy(message, u, kHashBytes);
    for (uint32_t i = 1; i < iterations; ++i) {
        step = inner;
        SHA256_Transform(&step, message);
        StateBytes(step, message);
        step = outer;
        SHA256_Transform(&step, message);
        StateBytes(step, message);
        for (size_t k = 0; k < kHashBytes; ++k) result[k] ^= message[k];
    }
    std::memcpy(hash, result, kHashBytes);
    OPENSSL_cleanse(result, sizeof result);
    OPENSSL_cleanse(message, sizeof message);
    OPENSSL_cleanse(&inner, sizeof inner);
    OPENSSL_cleanse(&outer, sizeof outer);
    OPENSSL_cleanse(&step, sizeof step);
    return true;
}

#pragma GCC diagnostic pop

namespace {

bool Derive(const std::string& folded, const unsigned char* salt, uint32_t iterations, unsigned char* hash) {
    return DerivePasswordHash(folded, salt, kSaltBytes, iterations, hash);
}

}  // namespace

void SetPasswordHashIterations(uint32_t iterations) {
    g_iterations = iterations == 0 ? 1 : (iterations > kMaxIterations ? kMaxIterations : iterations);
}

bool IsPasswordHash(const char* stored) {
    return stored != nullptr && std::strncmp(stored, kPrefix, std::strlen(kPrefix)) == 0;
}

std::string HashPassword(const char* plain) {
    if (plain == nullptr || *plain == '\0') return std::string();
    unsigned char salt[kSaltBytes];
    if (ax::platform::RandomBytes(salt, sizeof salt) != 0) return std::string();
    unsigned char hash[kHashBytes];
    const uint32_t iterations = g_iterations.load();
    if (!Derive(Fold(plain), salt, iterations, hash)) return std::string();
    return std::string(kPrefix) + std::to_string(iterations) + "$" + Base64(salt, sizeof salt) + "$" +
           Base64(hash, sizeof hash);
}

bool VerifyPassword(const char* plain, const char* stored) {
    const std::string folded = Fold(plain);
    if (!IsPasswordHash(stored)) {
        // A store that predates hashing holds the text itself.
        return folded == Fold(stored);
    }
    const std::string text(stored + std::strlen(kPrefix));
    const size_t first = text.find('$');
    if (first == std::string::npos || first == 0 || first > 8) return false;
    const size_t second = text.find('$', first + 1);
    if (second == std::string::npos) return false;
    uint32_t iterations = 0;
    for (size_t i = 0; i < first; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
        iterations = iterations * 10 + static_cast<uint32_t>(text[i] - '0');
    }
    if (iterations == 0 || iterations > kMaxIterations) return false;
    std::vector<unsigned char> salt, expected;
    if (!Unbase64(text.substr(first + 1, second - first - 1), kSaltBytes, salt)) return false;
    if (!Unbase64(text.substr(second + 1), kHashBytes, expected)) return false;
    unsigned char hash[kHashBytes];
    if (!Derive(folded, salt.data(), iterations, hash)) return false;
    return CRYPTO_memcmp(hash, expected.data(), kHashBytes) == 0;
}
