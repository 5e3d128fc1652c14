// Where the client keeps what it remembers between runs: the client key and
// the saved server list below it, in the user keys of the registry stand-in
// (platform/registry), so that the client, the IDE add-ins and the admin
// utility of one user share them. Safe for concurrent use (the registry
// serialises writers of one key across processes).
#pragma once

#include <string>

#include "platform/registry/registry.h"

namespace ax::client {

extern const char kClientKey[];      // "SOFTWARE\Norvane Software\Ambrix Pro\Ambrix Client"
extern const char kServerListKey[];  // the client key and "\Servers"

// Opens the client key, creating it when missing. Returns 0 or a negative
// errno; *existed (optional) tells whether it was there before.
int CreateClientKey(platform::registry::Key* key, bool* existed = nullptr);
// Opens or creates a key below the user root by its full path.
int CreateUserKey(const std::string& path, platform::registry::Key* key, bool* existed = nullptr);

// Keeps the client key, the server-list key and every server's key below it
// readable and writable by their owner only (0700 folders, 0600 files),
// taking away whatever group and others were given. The client key is
// created when missing; without a server list only the client key is
// looked at. A single server key that cannot be changed is passed over.
// Returns 0, or a negative errno (why set) when the client key failed.
int KeepClientKeysPrivate(std::string* why = nullptr);

// Little-endian 16-bit values of the 2-byte binary registry values.
std::string Binary16(int16_t value);
// False when the bytes are not exactly two.
bool ReadBinary16(const std::string& bytes, int16_t* value);

}  // namespace ax::client
