/*
 * Works on a copy in memory of one registry key's values. Open fills the copy and GetValue reads
 * nothing else, while SetValue and DeleteValue change the registry first and the copy only once
 * that has succeeded. Call Open before SetValue, because the type that an existing value keeps is
 * looked up in the copy, not in the registry.
 */
#include "directory/adminutility/ds_admin_registry.h"

#include <algorithm>
#include <cstdlib>

namespace reg = ax::platform::registry;

const char kDSAdminRegistryKey[] = "Software\\Norvane Software\\Directory Server\\Directory Server Client";

int CDSAdminRegistry::Open() {
    values_.clear();
    reg::Key key;
    if (reg::Key::Open(reg::Root::User, kDSAdminRegistryKey, &key) != 0) return 0;
    // A failed read drops whatever had arrived, so the copy never holds part of the key.
    if (key.ReadAll(&values_) != 0) values_.clear();
    return static_cast<int>(values_.size());
}

bool CDSAdminRegistry::GetValue(const std::string& name, std::string& out) const {
    for (const reg::Value& value : values_) {
        if (value.name != name) continue;
        out = reg::ValueText(value);
        return true;
    }
    return false;
}

bool CDSAdminRegistry::SetValue(const std::string& name, const std::string& text) {
    reg::Value value = reg::Value::String(name, text);
    for (const reg::Value& held : values_) {
        if (held.name != name) continue;
        // With a Dword held, "5100" is stored as the number 5100 and "ab" as 0. A held value of
        // any type but these two is written as a string.
        if (held.type == reg::ValueType::Dword)
            value = reg::Value::Dword(name, static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10)));
        else if (held.type == reg::ValueType::Binary)
            value = reg::Value::Binary(name, std::string(1, text == "1" ? '\1' : '\0'));
        break;
    }
    reg::Key key;
    if (reg::Key::Create(reg::Root::User, kDSAdminRegistryKey, &key) != 0 || key.Write(value) != 0) return false;
    // Moves from value, so this has to follow the write above.
    reg::SetValue(values_, std::move(value));
    return true;
}

bool CDSAdminRegistry::DeleteValue(const std::string& name) {
    reg::Key key;
    if (reg::Key::Open(reg::Root::User, kDSAdminRegistryKey, &key) != 0 || key.DeleteValue(name) != 0)
        return false;
    values_.erase(std::remove_if(values_.begin(), values_.end(), [&](const reg::Value& v) { return v.name == name; }),
                  values_.end());
    return true;
}

// strtol also skips leading blanks and takes a sign, so " -7x" gives -7.
long LeadingNumber(const std::string& text) {
    return std::strtol(text.c_str(), nullptr, 10);
}
