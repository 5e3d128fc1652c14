/*
 * Keeps the saved server connections in the registry as numbered values beside a total, and in
 * memory as a list sorted by a separate order number. An entry reads and writes its own four
 * values; the list loads the entries and renumbers them after a removal. Two numberings must not
 * be mixed: m_index runs from 1 to the total without gaps and names the registry values, while a
 * position, also counted from 1, is the place in the sorted list.
 */
#include "directory/adminutility/ds_saved_connections.h"

#include <algorithm>

#include "directory/adminutility/ds_admin_registry.h"

namespace {

constexpr const char* kTotal = "TotalConnection";

// Prefix "ConnectionPort" and index 3 give "ConnectionPort3".
std::string Named(const char* prefix, int32_t index) {
    return prefix + std::to_string(static_cast<uint32_t>(index));
}

std::string Trimmed(const std::string& text) {
    const char* blanks = " \t\r\n\v\f";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace

// ---------------------------------------------------------------- one connection

bool CDSSavedConnection::SaveToRegistry() const {
    CDSAdminRegistry registry;
    registry.Open();
    // Stops at the first failed write; the values after it keep their former content.
    return registry.SetValue(Named("ConnectionName", m_index), m_name) &&
           registry.SetValue(Named("ConnectionAddress", m_index), m_address) &&
           registry.SetValue(Named("ConnectionPort", m_index), std::to_string(static_cast<uint32_t>(m_port))) &&
           registry.SetValue(Named("ConnectionOrder", m_index), std::to_string(m_order));
}

// The read stands left of "&& complete", so it runs even after an earlier value was missing: an
// entry without a port still gets its name and address, and the result is false.
bool CDSSavedConnection::LoadFromRegistry() {
    CDSAdminRegistry registry;
    if (registry.Open() == 0) return false;
    std::string port, order;
    bool complete = registry.GetValue(Named("ConnectionName", m_index), m_name);
    complete = registry.GetValue(Named("ConnectionAddress", m_index), m_address) && complete;
    complete = registry.GetValue(Named("ConnectionPort", m_index), port) && complete;
    complete = registry.GetValue(Named("ConnectionOrder", m_index), order) && complete;
    m_port = static_cast<int32_t>(LeadingNumber(port));
    m_order = static_cast<uint32_t>(LeadingNumber(order));
    return complete;
}

// With a total of 3, the total becomes 4 and the entry takes index 4; a missing total counts as 0.
// If the total cannot be written, m_index stays as it was.
bool CDSSavedConnection::AppendToRegistry() {
    CDSAdminRegistry registry;
    registry.Open();
    std::string total;
    const long count = registry.GetValue(kTotal, total) ? LeadingNumber(total) : 0;
    if (!registry.SetValue(kTotal, std::to_string(count + 1))) return false;
    m_index = static_cast<int32_t>(count + 1);
    return SaveToRegistry();
}

// Suits only the entry with the highest index, since the total drops by one and a gap lower down
// would break Load. CDSSavedConnectionList::Remove keeps to this.
bool CDSSavedConnection::RemoveFromRegistry() const {
    CDSAdminRegistry registry;
    registry.Open();
    std::string total;
    if (!registry.GetValue(kTotal, total)) return false;
    if (!registry.SetValue(kTotal, std::to_string(LeadingNumber(total) - 1))) return false;
    bool ok = true;
    for (const char* prefix : {"ConnectionName", "ConnectionAddress", "ConnectionPort", "ConnectionOrder"})
        ok = registry.DeleteValue(Named(prefix, m_index)) && ok;
    return ok;
}

// ---------------------------------------------------------------- the list

CDSSavedConnectionList::CDSSavedConnectionList() {
    Load();
}

bool CDSSavedConnectionList::Load() {
    CDSAdminRegistry registry;
    if (registry.Open() == 0) return false;
    std::string total;
    if (!registry.GetValue(kTotal, total)) return false;
    const long count = LeadingNumber(total);
    // Cleared only once the total is known, so an earlier failure keeps the old list. Entries that
    // load incompletely are still added, which keeps the count equal to the total.
    m_items.clear();
    bool complete = true;
    for (long index = 1; index <= count; ++index) {
        auto entry = std::make_unique<CDSSavedConnection>(static_cast<int32_t>(index));
        complete = entry->LoadFromRegistry() && complete;
        m_items.push_back(std::move(entry));
    }
    SortByOrder();
    return complete;
}

bool CDSSavedConnectionList::Add(std::unique_ptr<CDSSavedConnection> entry) {
    if (!entry) return true;
    // Removals leave gaps in the orders, so the count would not do: orders 1, 2 and 5 give 6,
    // which sorts last.
    uint32_t highest = 0;
    for (const auto& item : m_items) highest = std::max(highest, item->m_order);
    entry->m_order = highest + 1;
    const bool saved = entry->AppendToRegistry();
    m_items.push_back(std::move(entry));
    return saved;
}

bool CDSSavedConnectionList::Save(int32_t position) {
    CDSSavedConnection* entry = GetAt(position);
    return entry == nullptr || entry->SaveToRegistry();
}

bool CDSSavedConnectionList::Remove(int32_t position) {
    CDSSavedConnection* removed = GetAt(position);
    if (removed == nullptr) return false;
    // The highest index gives up its values; every entry above the removed
    // one moves one index down into the values below it.
    CDSSavedConnection* last = FindByRegistryIndex(GetCount());
    if (last == nullptr || !last->RemoveFromRegistry()) return false;
    bool ok = true;
    // With four entries and index 2 removed, the values of 4 are already deleted; entry 3 is now
    // saved as 2 and entry 4, still in memory, as 3.
    for (int32_t index = removed->m_index + 1; index <= GetCount(); ++index) {
        CDSSavedConnection* entry = FindByRegistryIndex(index);
        if (entry == nullptr) {
            ok = false;
            continue;
        }
        entry->m_index = index - 1;
        ok = entry->SaveToRegistry() && ok;
    }
    if (!ok) return false;
    // Erased only now, because the loop's bound needs the full count.
    m_items.erase(m_items.begin() + (position - 1));
    SortByOrder();
    return true;
}

// Swaps the places and the orders together, so the list stays sorted and the next Load gives the
// same sequence. The registry indexes do not move, and the second save is tried even if the first
// failed.
bool CDSSavedConnectionList::Swap(int32_t a, int32_t b) {
    if (a == b) return true;
    CDSSavedConnection* first = GetAt(a);
    CDSSavedConnection* second = GetAt(b);
    if (first == nullptr || second == nullptr) return false;
    std::swap(m_items[static_cast<size_t>(a - 1)], m_items[static_cast<size_t>(b - 1)]);
    std::swap(first->m_order, second->m_order);
    const bool savedFirst = first->SaveToRegistry();
    return second->SaveToRegistry() && savedFirst;
}

// Position 0, which IndexOfName returns for no match, gives null.
CDSSavedConnection* CDSSavedConnectionList::GetAt(int32_t position) const {
    if (position < 1 || position > GetCount()) return nullptr;
    return m_items[static_cast<size_t>(position - 1)].get();
}

// Only the name asked for is trimmed; the comparison is exact, and a blank name never exists.
bool CDSSavedConnectionList::NameExists(const std::string& name) const {
    const std::string trimmed = Trimmed(name);
    return !trimmed.empty() && FindByName(trimmed) != nullptr;
}

CDSSavedConnection* CDSSavedConnectionList::FindByName(const std::string& name) const {
    for (const auto& item : m_items)
        if (item->m_name == name) return item.get();
    return nullptr;
}

int32_t CDSSavedConnectionList::IndexOfName(const std::string& name) const {
    for (int32_t i = 1; i <= GetCount(); ++i)
        if (GetAt(i)->m_name == name) return i;
    return 0;
}

CDSSavedConnection* CDSSavedConnectionList::FindByAddressAndPort(const std::string& address, int32_t port) const {
    for (const auto& item : m_items)
        if (item->m_address == address && item->m_port == port) return item.get();
    return nullptr;
}

CDSSavedConnection* CDSSavedConnectionList::FindByRegistryIndex(int32_t index) const {
    for (const auto& item : m_items)
        if (item->m_index == index) return item.get();
    return nullptr;
}

// Being stable, the sort leaves entries of equal order in their sequence, which after Load is that
// of the registry index.
void CDSSavedConnectionList::SortByOrder() {
    std::stable_sort(m_items.begin(), m_items.end(),
                     [](const auto& a, const auto& b) { return a->m_order < b->m_order; });
}
