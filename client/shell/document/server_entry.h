// The saved server list: named entries (name, address, port, order) below
// the server-list key of the client (client_registry.h), one sub key per
// entry. The client, the IDE add-ins and the admin utility read and write the
// same list with this code. Each entry's three values are written in one
// rewrite of its key, so that another program reading the list at the same
// time sees each entry whole (an entry whose values are not all there is not
// listed). One thread at a time per object.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/values/ax_string.h"

class CAXDropdownData;

class CServerEntry {
public:
    CServerEntry() = default;
    explicit CServerEntry(const char* name) : name(name) {}

    // Trims name and address; fails for an empty one or an order of 0;
    // writes "Address", "Port" and "Order". True when all were written.
    bool Save();
    // Reads the entry of this name; true only when all three values were read.
    bool Load();
    // Deletes the entry's key; true on success.
    bool DeleteKey() const;

    CAXString name;
    CAXString address;
    uint32_t port = 99;
    uint32_t order = 0;
};

class CServerEntryList {
public:
    // An empty list, then Load.
    CServerEntryList();
    CServerEntryList(const CServerEntryList&) = delete;
    CServerEntryList& operator=(const CServerEntryList&) = delete;

    // Rebuilds the list from the registry, sorted by order and renumbered in
    // memory. False when the server-list key cannot be opened or created.
    bool Load();
    int32_t GetCount() const { return static_cast<int32_t>(entries_.size()); }
    // The entry at a 0-based index; null outside the list.
    CServerEntry* GetAt(int32_t index) const;
    // The first entry with exactly that name; null for none.
    CServerEntry* FindByName(const char* name) const;
    // Whether an entry has the trimmed name (false for an empty one); exact,
    // case-sensitive comparison.
    bool Exists(const char* name) const;
    // Gives the entry the next order, saves it and appends it when the save
    // succeeded (the list then owns it); false otherwise (the entry is deleted).
    bool Add(std::unique_ptr<CServerEntry> entry);
    bool SaveEntryAt(int32_t index);
    // The two entries change places and orders, and both are saved.
    bool Swap(int32_t a, int32_t b);
    // Deletes the entry's key (nothing changes when that fails), then
    // renumbers and saves the rest.
    bool RemoveAt(int32_t index);
    // Sorts by order and numbers 1, 2, 3..., in memory only.
    void SortAndRenumber();
    bool SaveAll();
    // SortAndRenumber, then each name in order with its 0-based index as id
    // (what the server combo box and list box show).
    void FillChoices(CAXDropdownData& choices);

private:
    std::vector<std::unique_ptr<CServerEntry>> entries_;
};

namespace ax::client {
// The sub key of an entry: the name with "/", "\", "%", control bytes and a
// leading "." written as %XX, so that any name of up to 254 characters makes
// one key below the server list.
std::string ServerEntryKeyName(const std::string& name);
// The inverse; false for a key name that no entry name gives.
bool ServerEntryName(const std::string& keyName, std::string* name);
}  // namespace ax::client
