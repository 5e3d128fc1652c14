#include "client/shell/document/client_registry.h"

namespace ax::client {

namespace reg = platform::registry;

const char kClientKey[] = "SOFTWARE\\Norvane Software\\Ambrix Pro\\Ambrix Client";
const char kServerListKey[] = "SOFTWARE\\Norvane Software\\Ambrix Pro\\Ambrix Client\\Servers";

int CreateUserKey(const std::string& path, reg::Key* key, bool* existed) {
    const int opened = reg::Key::Open(reg::Root::User, path, key);
    if (existed != nullptr) *existed = opened == 0;
    if (opened == 0) return 0;
    return reg::Key::Create(reg::Root::User, path, key);
}

int CreateClientKey(reg::Key* key, bool* existed) {
    return CreateUserKey(kClientKey, key, existed);
}

std::string Binary16(int16_t value) {
    const auto v = static_cast<uint16_t>(value);
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}

bool ReadBinary16(const std::string& bytes, int16_t* value) {
    if (bytes.size() != 2) return false;
    *value = static_cast<int16_t>(static_cast<uint8_t>(bytes[0]) | (static_cast<uint8_t>(bytes[1]) << 8));
    return true;
}

}  // namespace ax::client
