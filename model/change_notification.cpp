/*
 * Queues change notifications with merging and moves them to and from the wire. A list read from a
 * buffer goes entry by entry through AddMerged, which first brings the index up to date, then
 * follows the chain of positions for the record and lets Decide judge each queued entry, and
 * appends only when none settles the matter. Positions start at 1 throughout, which leaves 0 free
 * to mean "none" in both the chains and the hash table. Entries appended without merging are
 * indexed by the next AddMerged.
 */
#include "model/change_notification.h"

#include <initializer_list>
#include <memory>

#include "foundation/values/ax_req_buffer.h"
#include "model/list_items.h"

namespace {

// Size of one entry as WriteToBuffer lays it out, two ints and a short. It must change along with
// that layout, because ReadFromBuffer judges the count by it.
constexpr uint32_t kNotificationBytes = 4 + 4 + 2;

enum class Merge { GoOn, Absorbed, Replaces };

// What a new notification of type added does to a queued one of type queued
// about the same record.
Merge Decide(int16_t added, int16_t queued) {
    const auto in = [queued](std::initializer_list<int16_t> types) {
        for (int16_t type : types) {
            if (type == queued) return true;
        }
        return false;
    };
    // With 2 added, a queued 1 absorbs it, a queued 5 is replaced by it, and a queued 4 leaves the
    // walk going. Types without a case never merge into an entry and so end up appended.
    switch (added) {
        case 1: return in({1, 3}) ? Merge::Absorbed : (in({2, 5, 6}) ? Merge::Replaces : Merge::GoOn);
        case 2: return in({1, 2, 3}) ? Merge::Absorbed : (in({5, 6}) ? Merge::Replaces : Merge::GoOn);
        case 3: return queued == 3 ? Merge::Absorbed : Merge::Replaces;
        case 4: return in({3, 4}) ? Merge::Absorbed : Merge::GoOn;
        case 5: return in({1, 2, 3, 5}) ? Merge::Absorbed : Merge::GoOn;
        case 6: return in({1, 2, 3, 6}) ? Merge::Absorbed : Merge::GoOn;
        case 7: return in({3, 7}) ? Merge::Absorbed : Merge::GoOn;
        case 8: return queued == 8 ? Merge::Absorbed : Merge::GoOn;
        default: return Merge::GoOn;
    }
}

// Kind in the upper half, id in the lower, so two keys are equal exactly when IsSameRecord holds.
// The id goes through uint32_t first; otherwise -1 would be sign-extended and overwrite the kind
// bits.
uint64_t RecordKey(const CChangeNotification& n) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(n.m_recordKind)) << 32) |
           static_cast<uint32_t>(n.m_recordId);
}

}  // namespace

CChangeNotification::~CChangeNotification() = default;

bool CChangeNotification::WriteToBuffer(CAXReqBuffer& buffer) const {
    buffer.WriteInt(m_recordId);
    buffer.WriteInt(m_recordKind);
    buffer.WriteShort(m_changeType);
    return true;
}

bool CChangeNotification::ReadFromBuffer(CAXReqBuffer& buffer) {
    m_recordId = buffer.ReadInt();
    m_recordKind = buffer.ReadInt();
    m_changeType = buffer.ReadShort();
    return true;
}

bool CChangeNotification::IsSameRecord(const CChangeNotification& other) const {
    return m_recordId == other.m_recordId && m_recordKind == other.m_recordKind;
}

CChangeNotificationList::~CChangeNotificationList() {
    DeleteAllItems();
}

CChangeNotification* CChangeNotificationList::GetItem(int32_t index) const {
    return static_cast<CChangeNotification*>(GetItemPtrAt(index));
}

void CChangeNotificationList::DeleteAllItems() {
    RemoveAllItems<CChangeNotification>(*this, true);
    // The index goes together with the items, since its positions would otherwise point at deleted
    // entries.
    m_chains.Clear();
    m_next.clear();
    m_indexed = 0;
}

// Needs a table that is not empty: the mask is size - 1, 15 for 16 slots, and would wrap round for
// size 0. Find returns early in that case and Insert grows first.
size_t CChangeNotificationList::Chains::SlotOf(uint64_t key) const {
    // Fibonacci hashing spreads consecutive record ids over the table.
    return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & (m_slots.size() - 1);
}

CChangeNotificationList::Chain* CChangeNotificationList::Chains::Find(uint64_t key) {
    if (m_slots.empty()) return nullptr;
    // A free slot proves the key absent, because single keys are never removed. The table is at
    // most half full, so the probe always meets one.
    for (size_t at = SlotOf(key);; at = (at + 1) & (m_slots.size() - 1)) {
        Slot& slot = m_slots[at];
        if (slot.chain.first == 0) return nullptr;
        if (slot.key == key) return &slot.chain;
    }
}

CChangeNotificationList::Chain& CChangeNotificationList::Chains::Insert(uint64_t key, int32_t position,
                                                                         bool& isNew) {
    // With 16 slots the ninth key gives 18 > 16 and doubles the table. Growing moves the slots, so
    // a Chain reference or pointer obtained earlier is no longer valid afterwards.
    if ((m_used + 1) * 2 > m_slots.size()) Grow();
    for (size_t at = SlotOf(key);; at = (at + 1) & (m_slots.size() - 1)) {
        Slot& slot = m_slots[at];
        if (slot.chain.first == 0) {
            slot = Slot{key, Chain{position, position}};
            ++m_used;
            isNew = true;
            return slot.chain;
        }
        if (slot.key == key) {
            isNew = false;
            return slot.chain;
        }
    }
}

void CChangeNotificationList::Chains::Grow() {
    std::vector<Slot> old(m_slots.empty() ? 16 : m_slots.size() * 2, Slot{0, Chain{0, 0}});
    old.swap(m_slots);
    for (const Slot& slot : old) {
        if (slot.chain.first == 0) continue;
        // The mask has changed with the size, so each key is placed anew. Keys are distinct here,
        // and looking for a free slot is enough.
        size_t at = SlotOf(slot.key);
        while (m_slots[at].chain.first != 0) at = (at + 1) & (m_slots.size() - 1);
        m_slots[at] = slot;
    }
}

void CChangeNotificationList::Chains::Clear() {
    // Swapping with an empty vector gives the memory back, which clear() would not.
    std::vector<Slot>().swap(m_slots);
    m_used = 0;
}

// Must be called once per position in rising order, so that m_next[position - 1] belongs to that
// entry. Positions 2 and 5 of one record give the chain {2, 5} with m_next[1] = 5.
void CChangeNotificationList::IndexEntry(uint64_t record, int32_t position) {
    m_next.push_back(0);
    bool isNew = false;
    Chain& chain = m_chains.Insert(record, position, isNew);
    if (!isNew) {
        m_next[static_cast<size_t>(chain.last - 1)] = position;
        chain.last = position;
    }
}

void CChangeNotificationList::CatchUpIndex() {
    // The last indexed entry must still be where the index put it; the list's
    // other mutators only append or empty it, so anything else means indexing
    // afresh.
    bool fresh = m_indexed > GetCount();
    if (!fresh && m_indexed > 0) {
        const CChangeNotification* last = GetItem(m_indexed);
        const Chain* found = last != nullptr ? m_chains.Find(RecordKey(*last)) : nullptr;
        fresh = found == nullptr || found->last != m_indexed;
    }
    if (fresh) {
        m_chains.Clear();
        m_next.clear();
        m_indexed = 0;
    }
    // A null entry still gets its place in m_next, or the later positions would shift.
    for (; m_indexed < GetCount(); ++m_indexed) {
        const CChangeNotification* n = GetItem(m_indexed + 1);
        if (n != nullptr)
            IndexEntry(RecordKey(*n), m_indexed + 1);
        else
            m_next.push_back(0);
    }
}

bool CChangeNotificationList::AddMerged(CChangeNotification* notification) {
    std::unique_ptr<CChangeNotification> added(notification);
    if (!added) return false;
    CatchUpIndex();
    const uint64_t record = RecordKey(*added);
    const Chain* chain = m_chains.Find(record);
    for (int32_t i = chain != nullptr ? chain->first : 0; i != 0;
         i = m_next[static_cast<size_t>(i - 1)]) {
        CChangeNotification* queued = GetItem(i);
        if (queued == nullptr || !queued->IsSameRecord(*added)) continue;
        switch (Decide(added->m_changeType, queued->m_changeType)) {
            case Merge::Absorbed: return true;
            case Merge::Replaces: {
                // The replacement has the same record key and position, so the index stays right
                // without an update.
                CChangeNotification* raw = added.release();
                SetItemAt(i, &raw);
                delete queued;
                return true;
            }
            case Merge::GoOn: break;
        }
    }
    // Ownership is given up only after the append succeeded; a refused notification is deleted on
    // return.
    if (!AppendIfNotNull(added.get())) return false;
    added.release();
    // Insert may move the table here, so chain must not be used after this call.
    IndexEntry(record, GetCount());
    m_indexed = GetCount();
    return true;
}

bool CChangeNotificationList::WriteToBuffer(const CChangeNotificationList* list, CAXReqBuffer& buffer) {
    if (list == nullptr) {
        buffer.WriteInt(-1);
        return true;
    }
    const int32_t count = list->GetCount();
    buffer.WriteInt(count);
    for (int32_t i = 1; i <= count; ++i) {
        if (const CChangeNotification* item = list->GetItem(i))
            item->WriteToBuffer(buffer);
        else
            CChangeNotification().WriteToBuffer(buffer);
    }
    return true;
}

bool CChangeNotificationList::ReadFromBuffer(CAXReqBuffer& buffer) {
    const int32_t count = buffer.ReadInt();
    // Checked before the loop, so a bad count adds nothing. Entries already in the list stay and
    // take part in the merging.
    if (!buffer.CountFits(count, kNotificationBytes)) return false;
    for (int32_t i = 0; i < count; ++i) {
        auto notification = std::make_unique<CChangeNotification>();
        notification->ReadFromBuffer(buffer);
        AddMerged(notification.release());
    }
    return true;
}
