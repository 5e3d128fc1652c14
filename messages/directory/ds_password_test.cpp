#include "messages/directory/ds_password.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>
#include <vector>

namespace {

std::vector<unsigned char> Library(const std::string& text, const std::string& salt, uint32_t iterations) {
    std::vector<unsigned char> out(32);
    EXPECT_EQ(PKCS5_PBKDF2_HMAC(text.data(), static_cast<int>(text.size()),
                                reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                                static_cast<int>(iterations), EVP_sha256(), 32, out.data()),
              1);
    return out;
}

std::vector<unsigned char> Ours(const std::string& text, const std::string& salt, uint32_t iterations) {
    std::vector<unsigned char> out(32);
    EXPECT_TRUE(DerivePasswordHash(text, reinterpret_cast<const unsigned char*>(salt.data()), salt.size(),
                                   iterations, out.data()));
    return out;
}

// The stored hashes are PBKDF2-HMAC-SHA256 to the bit, whatever computes
// them: the published vector, and the crypto library's own function for
// passwords up to and beyond a SHA-256 block (a longer key is hashed first)
// and for every count of iterations a store may name.
TEST(PasswordHashTest, IsPbkdf2WithHmacSha256ForEveryPasswordLength) {
    const std::vector<unsigned char> published = {0x55, 0xac, 0x04, 0x6e, 0x56, 0xe3, 0x08, 0x9f, 0xec, 0x16, 0x91,
                                                  0xc2, 0x25, 0x44, 0xb6, 0x05, 0xf9, 0x41, 0x85, 0x21, 0x6d, 0xde,
                                                  0x04, 0x65, 0xe6, 0x8b, 0x9d, 0x57, 0xc2, 0x0d, 0xac, 0xbc};
    EXPECT_EQ(Ours("passwd", "salt", 1), published);
    const std::string salt16 = "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10";
    for (const size_t length : {0u, 1u, 8u, 55u, 63u, 64u, 65u, 200u})
        for (const uint32_t iterations : {1u, 2u, 3u, 1000u}) {
            const std::string text(length, static_cast<char>('a' + length % 26));
            EXPECT_EQ(Ours(text, salt16, iterations), Library(text, salt16, iterations))
                << length << " characters, " << iterations << " iterations";
        }
    unsigned char unused[32];
    EXPECT_FALSE(DerivePasswordHash("x", reinterpret_cast<const unsigned char*>(salt16.data()), 16, 0, unused));
}

}  // namespace
