// Salted, slow hashes of administrator passwords (PBKDF2-HMAC-SHA256 with a
// random salt), in a text form that fits a SERVUSER password column:
// "p2$" iterations "$" 32 hex digits of salt "$" base64 of the 32-byte hash.
// Safe for concurrent use.
#pragma once

#include <string>

// The work factor (PBKDF2 iterations) of new hashes; 60000 by default.
void SetAdminPasswordHashIterations(int iterations);
// The stored form of the password; empty when the system gave no random bytes.
std::string HashAdminPassword(const char* password);
// Whether the text has the stored form of a hash.
bool IsAdminPasswordHash(const char* stored);
// True when the password matches the stored hash; false for anything else,
// a damaged hash included.
bool VerifyAdminPassword(const char* stored, const char* password);
