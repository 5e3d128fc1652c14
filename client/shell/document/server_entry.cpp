/*
 * Keeps the server list in step with the user's registry, where an entry is one sub key holding
 * its address, port and order. Entry names are escaped when a path is built and unescaped when the
 * list enumerates the sub keys, so both name functions must change together. The order value
 * decides the position in the list, and sorting turns it into a gapless run from 1. Operations on
 * several entries write one key after another with no rollback, so their result can be false after
 * part was saved.
 */
#include "client/shell/document/server_entry.h"

#include <algorithm>
#include <cerrno>

#include "client/shell/document/client_registry.h"
#include "foundation/values/ax_dropdown.h"

namespace reg = ax::platform::registry;

namespace ax::client {

// Examples: a/b becomes a%2Fb, 50% becomes 50%25 and .x becomes %2Ex. Escaping the percent sign
// itself is what keeps the way back unambiguous.
std::string ServerEntryKeyName(const std::string& name) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string key;
    for (size_t i = 0; i < name.size(); ++i) {
        // Unsigned, because a signed char from 0x80 up would be negative, pass the test for
        // control bytes and index kHex out of range.
        const auto c = static_cast<unsigned char>(name[i]);
        if (c == '/' || c == '\\' || c == '%' || c < 0x20 || c == 0x7F || (i == 0 && c == '.')) {
            key += '%';
            key += kHex[c >> 4];
            key += kHex[c & 0xF];
        } else {
            key += static_cast<char>(c);
        }
    }
    return key;
}

// Accepts uppercase hex digits only, as ServerEntryKeyName writes them, so %2f is refused. The
// output is left untouched on false.
bool ServerEntryName(const std::string& keyName, std::string* name) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (size_t i = 0; i < keyName.size(); ++i) {
        if (keyName[i] != '%') {
            out += keyName[i];
            continue;
        }
        // Two digits must follow: in a%2 the percent sign is at index 1, and 1 + 2 reaches the
        // size 3.
        if (i + 2 >= keyName.size()) return false;
        const int high = hex(keyName[i + 1]);
        const int low = hex(keyName[i + 2]);
        if (high < 0 || low < 0) return false;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    *name = out;
    return true;
}

}  // namespace ax::client

namespace {

std::string EntryPath(const CAXString& name) {
    return std::string(ax::client::kServerListKey) + "\\" + ax::client::ServerEntryKeyName(StdString(name));
}

}  // namespace

// ---------------------------------------------------------------- CServerEntry

bool CServerEntry::Save() {
    name.Trim();
    address.Trim();
    // A new entry starts with order 0, so it cannot be saved until the list has given it a number.
    if (name.IsEmpty() || address.IsEmpty() || order == 0) return false;
    reg::Key key;
    if (reg::Key::Create(reg::Root::User, EntryPath(name), &key) != 0) return false;
    const std::string text = StdString(address);
    const uint32_t entryPort = port;
    const uint32_t entryOrder = order;
    return key.Modify([&](reg::ValueList& values) {
        auto put = [&values](reg::Value value) { reg::SetValue(values, std::move(value)); };
        put(reg::Value::String("Address", text));
        put(reg::Value::Dword("Port", entryPort));
        put(reg::Value::Dword("Order", entryOrder));
        return 0;
    }) == 0;
}

// Members are overwritten as values are found, so after false the object may be partly filled; the
// list discards such an entry.
bool CServerEntry::Load() {
    name.Trim();
    if (name.IsEmpty()) return false;
    reg::Key key;
    if (reg::Key::Open(reg::Root::User, EntryPath(name), &key) != 0) return false;
    // One read of the key's file: the three values of one save.
    reg::ValueList values;
    if (key.ReadAll(&values) != 0) return false;
    bool hasAddress = false, hasPort = false, hasOrder = false;
    for (const reg::Value& v : values) {
        if (v.name == "Address" && v.type == reg::ValueType::String) {
            // Takes at most the first 256 bytes of a longer address.
            address.Assign(v.bytes.data(), static_cast<int32_t>(std::min<size_t>(v.bytes.size(), 256)));
            hasAddress = true;
        } else if (v.name == "Port" && v.type == reg::ValueType::Dword) {
            port = v.dword;
            hasPort = true;
        } else if (v.name == "Order" && v.type == reg::ValueType::Dword) {
            order = v.dword;
            hasOrder = true;
        }
    }
    return hasAddress && hasPort && hasOrder;
}

bool CServerEntry::DeleteKey() const {
    return reg::Key::Delete(reg::Root::User, EntryPath(name)) == 0;
}

// ---------------------------------------------------------------- CServerEntryList

CServerEntryList::CServerEntryList() {
    Load();
}

bool CServerEntryList::Load() {
    // Frees the old entries, so pointers from GetAt or FindByName are invalid after a reload.
    entries_.clear();
    reg::Key list;
    if (ax::client::CreateUserKey(ax::client::kServerListKey, &list) != 0) return false;
    std::vector<std::string> keys;
    // A failed enumeration still counts as loaded, with an empty list.
    if (list.SubKeys(&keys) != 0) return true;
    for (const std::string& keyName : keys) {
        std::string name;
        // One name character can grow to three in the key, so 254 characters need at most 762.
        if (keyName.size() > 3 * 254 || !ax::client::ServerEntryName(keyName, &name)) continue;
        auto entry = std::make_unique<CServerEntry>(name.c_str());
        if (entry->Load()) entries_.push_back(std::move(entry));
    }
    SortAndRenumber();
    return true;
}

CServerEntry* CServerEntryList::GetAt(int32_t index) const {
    if (index < 0 || index >= GetCount()) return nullptr;
    return entries_[static_cast<size_t>(index)].get();
}

CServerEntry* CServerEntryList::FindByName(const char* name) const {
    if (name == nullptr) return nullptr;
    for (const auto& e : entries_)
        if (e->name.CompareText(name) == 0) return e.get();
    return nullptr;
}

bool CServerEntryList::Exists(const char* name) const {
    CAXString trimmed(name);
    trimmed.Trim();
    if (trimmed.IsEmpty()) return false;
    return FindByName(trimmed.GetCString()) != nullptr;
}

bool CServerEntryList::Add(std::unique_ptr<CServerEntry> entry) {
    if (!entry) return false;
    uint32_t highest = 0;
    for (const auto& e : entries_) highest = std::max(highest, e->order);
    // Uses the highest order, not the count: orders 1, 2, 7 give 8, and an empty list gives 1.
    // Duplicate names are not refused here and would share one key; Exists can tell beforehand.
    entry->order = highest + 1;
    if (!entry->Save()) return false;
    entries_.push_back(std::move(entry));
    return true;
}

bool CServerEntryList::SaveEntryAt(int32_t index) {
    CServerEntry* entry = GetAt(index);
    return entry != nullptr && entry->Save();
}

bool CServerEntryList::Swap(int32_t a, int32_t b) {
    if (a == b) return true;
    if (GetAt(a) == nullptr || GetAt(b) == nullptr) return false;
    std::swap(entries_[static_cast<size_t>(a)], entries_[static_cast<size_t>(b)]);
    // Swaps the orders back so that they stay with the positions. A with 1 and B with 2 become B
    // with 1 and A with 2.
    std::swap(entries_[static_cast<size_t>(a)]->order, entries_[static_cast<size_t>(b)]->order);
    const bool first = entries_[static_cast<size_t>(a)]->Save();
    const bool second = entries_[static_cast<size_t>(b)]->Save();
    return first && second;
}

// False can also mean that the entry is gone but a renumbered one could not be saved.
bool CServerEntryList::RemoveAt(int32_t index) {
    CServerEntry* entry = GetAt(index);
    if (entry == nullptr || !entry->DeleteKey()) return false;
    entries_.erase(entries_.begin() + index);
    return SaveAll();
}

void CServerEntryList::SortAndRenumber() {
    // A stable sort keeps entries with equal orders in their present sequence.
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const auto& x, const auto& y) { return x->order < y->order; });
    uint32_t n = 0;
    for (auto& e : entries_) e->order = ++n;
}

bool CServerEntryList::SaveAll() {
    SortAndRenumber();
    bool ok = true;
    // Save stands left of the && so that the remaining entries are still written after one fails.
    for (auto& e : entries_) ok = e->Save() && ok;
    return ok;
}

void CServerEntryList::FillChoices(CAXDropdownData& choices) {
    choices.Clear();
    if (entries_.empty()) return;
    // Sorted first so that the ids handed out match the GetAt indexes, until the list changes
    // again.
    SortAndRenumber();
    for (int32_t i = 0; i < GetCount(); ++i)
        choices.InsertAt(-1, i, entries_[static_cast<size_t>(i)]->name.GetCString());
}
