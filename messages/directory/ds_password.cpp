#include "messages/directory/ds_password.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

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

bool Derive(const std::string& folded, const unsigned char* salt, uint32_t iterations, unsigned char* hash) {
    return PKCS5_PBKDF2_HMAC(folded.data(), static_cast<int>(folded.size()), salt,
                             static_cast<int>(kSaltBytes), static_cast<int>(iterations), EVP_sha256(),
                             static_cast<int>(kHashBytes), hash) == 1;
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
