#include "addins/component/component.h"

#include <cctype>
#include <cstdio>

#include "addins/component/module.h"

namespace ax::addins::com {

const Guid IID_IUnknown = Guid::Of("{00000000-0000-0000-C000-000000000046}");
const Guid IID_IClassFactory = Guid::Of("{00000001-0000-0000-C000-000000000046}");

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool Guid::Parse(const std::string& text, Guid* out) {
    std::string body = text;
    if (body.size() == 38 && body.front() == '{' && body.back() == '}') body = body.substr(1, 36);
    if (body.size() != 36) return false;
    Guid parsed;
    size_t byte = 0;
    for (size_t i = 0; i < body.size();) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (body[i] != '-') return false;
            ++i;
            continue;
        }
        const int high = HexDigit(body[i]);
        const int low = i + 1 < body.size() ? HexDigit(body[i + 1]) : -1;
        if (high < 0 || low < 0 || byte >= parsed.bytes.size()) return false;
        parsed.bytes[byte++] = static_cast<uint8_t>(high * 16 + low);
        i += 2;
    }
    if (byte != parsed.bytes.size()) return false;
    if (out != nullptr) *out = parsed;
    return true;
}

Guid Guid::Of(const char* text) {
    Guid id;
    if (text == nullptr || !Parse(text, &id)) return Guid{};
    return id;
}

std::string Guid::ToString() const {
    std::string text = "{";
    char pair[3];
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        std::snprintf(pair, sizeof pair, "%02X", bytes[i]);
        text += pair;
    }
    return text + "}";
}

bool Guid::IsNull() const {
    for (uint8_t b : bytes)
        if (b != 0) return false;
    return true;
}

void LockModule(CAxComModule* module) {
    if (module != nullptr) module->Lock();
}

void UnlockModule(CAxComModule* module) {
    if (module != nullptr) module->Unlock();
}

}  // namespace ax::addins::com
