// The directory admin program's saved server connections: each a name, a
// host address and a port, kept per user in the admin program's registry key
// as "TotalConnection" and four values per connection whose names end in its
// registry index N (1..n without gaps): "ConnectionName" N, "ConnectionAddress"
// N, "ConnectionPort" N and "ConnectionOrder" N. The order keys decide the
// display order. Every change is written at once; registry failures are
// results, never messages. One thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CDSSavedConnection {
public:
    // An entry of that registry index with empty name and address, port and order 0.
    explicit CDSSavedConnection(int32_t index) : m_index(index) {}
    CDSSavedConnection(std::string name, std::string address, int32_t port, uint32_t order, int32_t index)
        : m_name(std::move(name)), m_address(std::move(address)), m_port(port), m_order(order),
          m_index(index) {}

    // Writes name, address, port and order under the index, in that order,
    // stopping at the first failure; true when all four were written.
    bool SaveToRegistry() const;
    // Reads the four values of the index (port and order take the leading
    // decimal number of their text); true when all four were there.
    bool LoadFromRegistry();
    // Counts itself into "TotalConnection" (missing counts as 0), takes the
    // new count as its index and saves itself; false when either write failed.
    bool AppendToRegistry();
    // Counts one less into "TotalConnection" (false when it is missing) and
    // deletes the four values of its own index; true when every step worked.
    bool RemoveFromRegistry() const;

    std::string m_name;
    std::string m_address;
    int32_t m_port = 0;
    uint32_t m_order = 0;
    int32_t m_index = 0;
};

// The saved connections, positions 1-based, sorted by order key after every
// load and removal; owns its entries.
class CDSSavedConnectionList {
public:
    // An empty list, then Load.
    CDSSavedConnectionList();

    // Replaces the entries by those of the registry, an incomplete one
    // included (which makes the result false). False, leaving the list as it
    // was, when the key holds no values or no "TotalConnection".
    bool Load();
    // Takes the entry over: its order key becomes the highest + 1, it is
    // appended to the registry (index "TotalConnection" + 1) and to the list
    // whatever that gives. Result of the registry append; true for null.
    bool Add(std::unique_ptr<CDSSavedConnection> entry);
    // Saves the entry at the position; true for position 0 or past the end.
    bool Save(int32_t position);
    // Removes the entry at the position: the entries of higher indexes move
    // one index down and the highest index's values are deleted. False, with
    // the list unchanged, when a registry step failed.
    bool Remove(int32_t position);
    // Exchanges two positions and their order keys and saves both.
    bool Swap(int32_t a, int32_t b);
    CDSSavedConnection* GetAt(int32_t position) const;
    int32_t GetCount() const { return static_cast<int32_t>(m_items.size()); }
    // Whether some entry's name equals the name without its blanks at both
    // ends (case counts); false for a name of blanks.
    bool NameExists(const std::string& name) const;
    CDSSavedConnection* FindByName(const std::string& name) const;
    // 1-based position of FindByName's entry; 0 when none.
    int32_t IndexOfName(const std::string& name) const;
    CDSSavedConnection* FindByAddressAndPort(const std::string& address, int32_t port) const;
    CDSSavedConnection* FindByRegistryIndex(int32_t index) const;
    // Ascending by order key; entries of equal keys keep their places.
    void SortByOrder();
    // Empties the list; the registry is not touched.
    void DeleteAll() { m_items.clear(); }

private:
    std::vector<std::unique_ptr<CDSSavedConnection>> m_items;
};
