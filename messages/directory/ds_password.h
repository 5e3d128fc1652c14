// Stored forms of directory passwords: a salted PBKDF2-SHA256 hash of the
// case-folded text, since the directory compares passwords without regard to
// case. Safe for concurrent use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The hash text of a password ("$p$" iterations "$" salt "$" hash, base64);
// an empty password stays empty. Empty on failure (no random bytes).
std::string HashPassword(const char* plain);
// Whether the stored form (a hash, or a legacy plain text) is that of plain.
bool VerifyPassword(const char* plain, const char* stored);
// Whether a stored text is a hash made by HashPassword.
bool IsPasswordHash(const char* stored);
// The work factor of new hashes; the default is 60000. Tests lower it.
void SetPasswordHashIterations(uint32_t iterations);
// The 32 bytes of PBKDF2-HMAC-SHA256 of the text under the salt into hash;
// false for 0 iterations. What the stored forms hold.
bool DerivePasswordHash(const std::string& text, const unsigned char* salt, size_t saltBytes, uint32_t iterations,
                        unsigned char* hash);
