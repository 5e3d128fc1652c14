// Password hashes at the smallest work factor the servers accept. The
// sanitizer build spends most of a log-on in the 60000 PBKDF2 rounds of the
// default; tests that start servers give them this work factor through the
// registry value "PasswordHashIterations", and hash in their own process at
// the same one while a CheapPasswordHashes lives. Nothing here changes what a
// hash proves: every stored hash names its own work factor.
#pragma once

#include "messages/directory/ds_password.h"
#include "server/db/serverdb/admin_password.h"

namespace ax::testing {

inline constexpr const char* kCheapHashIterations = "1000";

// Sets both hashers of this process to the cheap work factor, and back to
// the default of 60000 at its end.
class CheapPasswordHashes {
public:
    CheapPasswordHashes() { Set(1000); }
    ~CheapPasswordHashes() { Set(60000); }
    CheapPasswordHashes(const CheapPasswordHashes&) = delete;
    CheapPasswordHashes& operator=(const CheapPasswordHashes&) = delete;

private:
    static void Set(int iterations) {
        SetAdminPasswordHashIterations(iterations);
        SetPasswordHashIterations(static_cast<uint32_t>(iterations));
    }
};

}  // namespace ax::testing
