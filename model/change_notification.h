#pragma once

#include <cstdint>
#include <vector>

#include "foundation/values/ax_array.h"

class CAXReqBuffer;

// Tells a client that a record of some kind was changed by another session,
// so that it drops its cached copy and refreshes its windows. The server
// assigns the change types (1 to 9). Wire form (10 bytes): i32 record id,
// i32 record kind code, i16 change type.
class CChangeNotification {
public:
    CChangeNotification() = default;
    CChangeNotification(int32_t recordId, int32_t recordKind, int16_t changeType)
        : m_recordId(recordId), m_recordKind(recordKind), m_changeType(changeType) {}
    virtual ~CChangeNotification();

    bool WriteToBuffer(CAXReqBuffer& buffer) const;
    bool ReadFromBuffer(CAXReqBuffer& buffer);
    // Same record id and kind code.
    bool IsSameRecord(const CChangeNotification& other) const;

    // -1 also stands for the kind as a whole (for instance the project's options).
    int32_t m_recordId = -1;
    int32_t m_recordKind = -1;
    int16_t m_changeType = 0;
};

// The notifications queued for one session; owns them. Repeated changes of
// one record are merged as they are added. A session that does not fetch its
// notifications may hold one entry for each record of the project, so
// AddMerged finds the entries about a record through an index of positions
// by record, not by walking the list.
// Wire form: i32 count (-1 = no list), then each notification.
class CChangeNotificationList : public LList {
public:
    CChangeNotificationList() = default;
    CChangeNotificationList(const CChangeNotificationList&) = delete;
    CChangeNotificationList& operator=(const CChangeNotificationList&) = delete;
    ~CChangeNotificationList() override;

    // Takes ownership of the notification in every case. Walking from the
    // first entry, the first entry about the same record whose change type
    // decides (see the merge table in the source) either absorbs the new one
    // (it is deleted) or is replaced by it at the same position. Otherwise the
    // new one is appended; the result is then whether the append succeeded.
    bool AddMerged(CChangeNotification* notification);

    // Server side, where a cache operation collects what it changed: plain
    // appends in order, without merging. False when the list refused one.
    bool Add(int32_t recordId, int32_t recordKind, int16_t changeType);
    bool AddCopies(const CChangeNotificationList& other);
    // One entry per (record id, kind code, change type) triple of the flat
    // value list; a trailing incomplete triple is ignored.
    bool AddAll(const CAdvDynamicArray& triples);

    static bool WriteToBuffer(const CChangeNotificationList* list, CAXReqBuffer& buffer);
    bool WriteToBuffer(CAXReqBuffer& buffer) const { return WriteToBuffer(this, buffer); }
    // Adds every notification read with AddMerged. False for a missing list
    // (count -1) and for a count the remaining bytes cannot hold.
    bool ReadFromBuffer(CAXReqBuffer& buffer);
    void DeleteAllItems();
    CChangeNotification* GetItem(int32_t index) const;

private:
    // Brings the index up to the list: appended entries are added to it; a
    // list that shrank or whose entry no longer matches is indexed afresh.
    void CatchUpIndex();

    // Appends position (1-based) to the chain of the entries about its record.
    void IndexEntry(uint64_t record, int32_t position);

    // For each record the first and the last position of its entries; each
    // entry's next position about the same record (0: none) in m_next.
    struct Chain {
        int32_t first;
        int32_t last;
    };
    // Chains by record key in one open-addressed table (linear probing,
    // power-of-two size, at most half full): a lookup touches one or two
    // neighbouring slots. Keys are only added, or all dropped together.
    class Chains {
    public:
        Chain* Find(uint64_t key);
        // The chain of key, made as {position, position} when it is new;
        // isNew says which.
        Chain& Insert(uint64_t key, int32_t position, bool& isNew);
        void Clear();

    private:
        struct Slot {
            uint64_t key;
            Chain chain;  // first == 0: the slot is free
        };
        size_t SlotOf(uint64_t key) const;
        void Grow();
        std::vector<Slot> m_slots;
        size_t m_used = 0;
    };
    Chains m_chains;
    std::vector<int32_t> m_next;
    int32_t m_indexed = 0;
};
