/*
 * Opens or creates the client's keys under the user root, narrows them to their owner, and packs
 * 16-bit values into two bytes. The functions that return int give 0 for success and otherwise
 * pass on the code of the call that failed.
 */
#include "client/shell/document/client_registry.h"

#include <vector>

namespace ax::client {

namespace reg = platform::registry;

const char kClientKey[] = "SOFTWARE\\Norvane Software\\Ambrix Pro\\Ambrix Client";
const char kServerListKey[] = "SOFTWARE\\Norvane Software\\Ambrix Pro\\Ambrix Client\\Servers";

int CreateUserKey(const std::string& path, reg::Key* key, bool* existed) {
    // Every failed open leads to an attempt to create, whatever the reason, and *existed is then
    // false even if the creation fails too.
    const int opened = reg::Key::Open(reg::Root::User, path, key);
    if (existed != nullptr) *existed = opened == 0;
    if (opened == 0) return 0;
    return reg::Key::Create(reg::Root::User, path, key);
}

int CreateClientKey(reg::Key* key, bool* existed) {
    return CreateUserKey(kClientKey, key, existed);
}

int KeepClientKeysPrivate(std::string* why) {
    reg::Key client;
    if (const int created = CreateClientKey(&client); created != 0) {
        if (why != nullptr) *why = "cannot open the client key";
        return created;
    }
    if (const int restricted = client.RestrictToOwner(why); restricted != 0) return restricted;
    reg::Key servers;
    if (reg::Key::Open(reg::Root::User, kServerListKey, &servers) != 0) return 0;
    std::vector<std::string> names;
    if (servers.SubKeys(&names) == 0) {
        for (const std::string& name : names) {
            reg::Key server;
            if (servers.OpenSub(name, &server) == 0) server.RestrictToOwner();
        }
    }
    servers.RestrictToOwner();
    return 0;
}

std::string Binary16(int16_t value) {
    // Going through the unsigned type keeps the sign out of the shift: -2 becomes 0xFFFE and is
    // stored as the bytes FE FF, which ReadBinary16 turns back into -2.
    const auto v = static_cast<uint16_t>(value);
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}

bool ReadBinary16(const std::string& bytes, int16_t* value) {
    if (bytes.size() != 2) return false;
    *value = static_cast<int16_t>(static_cast<uint8_t>(bytes[0]) | (static_cast<uint8_t>(bytes[1]) << 8));
    return true;
}

}  // namespace ax::client
