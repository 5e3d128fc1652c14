/*
 * Turns a password into a text record that carries everything needed to check it later, and checks
 * passwords against such records. HashAdminPassword draws a new salt, derives the hash and writes
 * the iteration count, salt and hash into the text. VerifyAdminPassword parses them back and
 * repeats the derivation with the stored count, so older records still verify after the work
 * factor changes. That work factor is the only shared state, and it is atomic.
 */
#include "server/db/serverdb/admin_password.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/common/random_bytes.h"

namespace {

constexpr const char* kPrefix = "p2$";
// Bounds the setter and the parser alike: what the setter lets through can be parsed again, and a
// stored count cannot demand more work than this.
constexpr int kMaxIterations = 10000000;
std::atomic<int> g_iterations{60000};
constexpr size_t kSaltBytes = 16;
constexpr size_t kHashBytes = 32;

bool Derive(const char* password, const unsigned char* salt, int iterations, unsigned char* out) {
    // A null password is derived as the empty one.
    const char* text = password != nullptr ? password : "";
    return PKCS5_PBKDF2_HMAC(text, static_cast<int>(std::strlen(text)), salt, kSaltBytes, iterations,
                             EVP_sha256(), kHashBytes, out) == 1;
}

std::string Encode(const unsigned char* bytes, size_t n) {
    // Base64 takes 4 characters per started group of 3 bytes, plus the terminator that
    // EVP_EncodeBlock writes: 32 bytes need 4 * 11 + 1 = 45, cut to 44 afterwards.
    std::string out(4 * ((n + 2) / 3) + 1, '\0');
    int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes, static_cast<int>(n));
    out.resize(written > 0 ? static_cast<size_t>(written) : 0);
    return out;
}

// Splits "p2$<iterations>$<salt hex>$<base64>"; false when the text has another form.
bool Parse(const char* stored, int& iterations, unsigned char* salt, std::string& hash) {
    if (stored == nullptr || std::strncmp(stored, kPrefix, std::strlen(kPrefix)) != 0) return false;
    const char* p = stored + std::strlen(kPrefix);
    char* end = nullptr;
    long n = std::strtol(p, &end, 10);
    if (end == p || *end != '$' || n < 1 || n > kMaxIterations) return false;
    iterations = static_cast<int>(n);
    p = end + 1;
    for (size_t i = 0; i < kSaltBytes; ++i) {
        unsigned value = 0;
        if (std::sscanf(p + 2 * i, "%2x", &value) != 1) return false;
        salt[i] = static_cast<unsigned char>(value);
    }
    p += 2 * kSaltBytes;
    if (*p != '$') return false;
    // Blanks at the end, as a padded column leaves them, are dropped below; they would otherwise
    // fail the size comparison in VerifyAdminPassword.
    hash.assign(p + 1);
    while (!hash.empty() && hash.back() == ' ') hash.pop_back();
    return !hash.empty();
}

}  // namespace

void SetAdminPasswordHashIterations(int iterations) {
    g_iterations = iterations < 1 ? 1 : (iterations > kMaxIterations ? kMaxIterations : iterations);
}

std::string HashAdminPassword(const char* password) {
    unsigned char salt[kSaltBytes];
    unsigned char derived[kHashBytes];
    if (ax::platform::RandomBytes(salt, sizeof salt) != 0) return {};
    const int iterations = g_iterations.load();
    if (!Derive(password, salt, iterations, derived)) return {};
    std::string out = kPrefix + std::to_string(iterations) + "$";
    char hex[3];
    for (unsigned char byte : salt) {
        std::snprintf(hex, sizeof hex, "%02x", byte);
        out += hex;
    }
    out += "$";
    out += Encode(derived, sizeof derived);
    return out;
}

bool IsAdminPasswordHash(const char* stored) {
    int iterations = 0;
    unsigned char salt[kSaltBytes];
    std::string hash;
    return Parse(stored, iterations, salt, hash);
}

bool VerifyAdminPassword(const char* stored, const char* password) {
    int iterations = 0;
    unsigned char salt[kSaltBytes];
    std::string hash;
    if (!Parse(stored, iterations, salt, hash)) return false;
    unsigned char derived[kHashBytes];
    if (!Derive(password, salt, iterations, derived)) return false;
    std::string encoded = Encode(derived, sizeof derived);
    // The sizes are compared first because CRYPTO_memcmp reads the same number of bytes from both
    // sides; its running time does not depend on where they differ.
    return encoded.size() == hash.size() && CRYPTO_memcmp(encoded.data(), hash.data(), hash.size()) == 0;
}
