#pragma once

#include <cstdint>

#include "foundation/values/ax_array.h"
#include "foundation/values/ax_req_buffer.h"
#include "foundation/values/ax_string.h"
#include "model/field_value.h"

class CAXFieldDefinition;
class CAXFile;
class CCustomValueList;
class CFieldSecurityList;
class CNVLookup;

// The root of every stored record. Its wire form (6 bytes) begins the wire
// form of every record: i32 record id (-1 = not stored yet), u8 changed flag,
// u8 deleted flag. Subclasses append their fields behind their base's.
class CItemWithDBRecordId {
public:
    CItemWithDBRecordId();
    CItemWithDBRecordId(const CItemWithDBRecordId&) = delete;
    CItemWithDBRecordId& operator=(const CItemWithDBRecordId&) = delete;
    virtual ~CItemWithDBRecordId();

    // Record id -1, both flags 0.
    virtual void Reset();
    // The record id; edit objects answer their temporary id while unstored.
    virtual int32_t GetRecordId() const;
    virtual bool WriteToBuffer(CAXReqBuffer& buffer) const;
    virtual bool ReadFromBuffer(CAXReqBuffer& buffer);

    // Server side: forgets the id where the record refers to it (a group in a
    // template's viewer groups); true when it did refer to it. False in the base.
    virtual bool DropReferenceTo(int32_t id);

    bool IsChanged() const { return m_changed != 0; }
    bool IsDeleted() const { return m_deleted != 0; }
    void SetChanged(bool changed) { m_changed = changed ? 1 : 0; }
    void SetDeleted(bool deleted) { m_deleted = deleted ? 1 : 0; }

    int32_t m_recordId = -1;
    // Set by list operations and setters; the server uses it to decide what to write.
    uint8_t m_changed = 0;
    // Marked for deletion; the record stays in its list until the list is saved.
    uint8_t m_deleted = 0;
};

// Makes target a copy of source the way every record and list is copied: the
// source writes itself into a fresh request buffer and the target reads
// itself back from behind the message header. Returns the target's read result.
template <class Source, class Target>
bool CopyThroughBuffer(const Source& source, Target& target) {
    CAXReqBuffer buffer;
    source.WriteToBuffer(buffer);
    buffer.SetPosition(CAXReqBuffer::kHeaderSize);
    return target.ReadFromBuffer(buffer);
}

// A new default-constructed T read back from a copy of source.
template <class T>
T* CloneThroughBuffer(const T& source) {
    T* copy = new T();
    CopyThroughBuffer(source, *copy);
    return copy;
}

// The base of the records a user tracks and sees in list windows. Its flag
// byte is not part of the wire form. The virtual operations below are in
// their fixed slot order; the bodies are the base behaviours.
class CItemToTrack : public CItemWithDBRecordId {
public:
    CItemToTrack();
    ~CItemToTrack() override;

    // A deep copy of the record; none in the base.
    virtual CItemToTrack* Clone() const;
    // Record validation (message out, lookup, existing record, field security): true.
    virtual bool ValidateRecord(CAXString& message, CNVLookup* lookup, bool existing,
                                const CFieldSecurityList* fieldSecurity);
    // Both forward to FormatFieldText.
    virtual bool GetFieldDisplayText(int32_t field, CAXString& text, CNVLookup* lookup) const;
    virtual bool GetFieldText(int32_t field, CAXString& text, CNVLookup* lookup) const;
    // The value of GetFieldValue formatted by the lookup where a subclass
    // overrides it; false in the base.
    virtual bool FormatFieldText(int32_t field, CAXString& text, CNVLookup* lookup) const;
    virtual bool GetFieldValue(int32_t field, AXFieldValue& value, int32_t& kind, CNVLookup* lookup) const;
    // Sets a field from a text by its four-letter code: 0 done, 1 a code the
    // record does not handle (the base), 2 an invalid value, 3 an empty text.
    virtual int32_t SetFieldFromText(int32_t fieldCode, const CAXString& text);
    virtual void ClearTabCheckBoxes(int32_t tab);
    // GetName in the base; person records give the name in the lookup's order.
    virtual const char* GetSortName(CAXString& text) const;
    // An empty text becomes "--Not Set--"; returns the text's characters.
    virtual const char* GetName(CAXString& text) const;
    // Records with a detail view write an HTML table of their fields.
    virtual void WriteHtml(CAXFile* output, CNVLookup* lookup, int32_t option,
                           const CFieldSecurityList* fieldSecurity) const;
    virtual CCustomValueList* GetCustomValues();
    // Server side: drops the record's values of a deleted custom field;
    // nothing in the base.
    virtual void RemoveCustomFieldValue(const CAXFieldDefinition* definition);
    // The text of a field given by its name; false in the base.
    virtual bool GetFieldTextByName(const CAXString& fieldName, CAXString& text, CNVLookup* lookup,
                                    int32_t option) const;
    // True only for task records.
    virtual bool IsTask() const;

    uint8_t m_trackFlag = 0;
};

// A record with a 1-based position in a user-ordered list (0 while deleted).
// Wire form: the base record, then i32 order number.
class COrderedItemWithDBRecordID : public CItemWithDBRecordId {
public:
    COrderedItemWithDBRecordID();
    bool WriteToBuffer(CAXReqBuffer& buffer) const override;
    bool ReadFromBuffer(CAXReqBuffer& buffer) override;
    // Sets the order number; the record is marked changed when it differs.
    void SetOrderNumber(int32_t order);

    int32_t m_order = 0;
};

// Null sorts first; otherwise the order numbers.
int32_t CompareByOrder(const COrderedItemWithDBRecordID* a, const COrderedItemWithDBRecordID* b);

// A list of records ordered by record id. While it owns its items (the
// default) it deletes them when it is emptied or destroyed.
// Wire form: i32 count (-1 = no list), then every item, deleted-flagged ones
// included, so that the receiver learns of the deletions.
class CItemWithDBRecordIdList : public USortedList {
public:
    CItemWithDBRecordIdList();
    CItemWithDBRecordIdList(const CItemWithDBRecordIdList&) = delete;
    CItemWithDBRecordIdList& operator=(const CItemWithDBRecordIdList&) = delete;
    ~CItemWithDBRecordIdList() override;

    int32_t CompareItems(const void* a, const void* b) const override;

    // An empty item of the list's record class.
    virtual CItemWithDBRecordId* CreateItem() const;
    // Appends at the end without sorting; the index, 0 when refused.
    virtual int32_t AddItem(CItemWithDBRecordId* item);
    // A never-stored item is removed, deleted and the caller's pointer
    // cleared; a stored one is only flagged deleted. False when the item is
    // not in the list.
    virtual bool DeleteItem(CItemWithDBRecordId*& item);
    // DeleteItem on every item, from the last to the first.
    virtual void DeleteAll();
    // Empties the list first; false for a missing list (count -1) and for a
    // count the remaining bytes cannot hold.
    virtual bool ReadFromBuffer(CAXReqBuffer& buffer);
    virtual bool WriteToBuffer(CAXReqBuffer& buffer) const;
    virtual int32_t CountNotDeleted() const;

    // Writes the count -1 for a missing list.
    static bool WriteList(const CItemWithDBRecordIdList* list, CAXReqBuffer& buffer);

    // Deletes every item when the list owns them, then removes all entries.
    void DeleteAllItems();
    // The first item whose GetRecordId equals the id (edit objects are found
    // by their temporary id); none when absent.
    CItemWithDBRecordId* FindById(int32_t id) const;
    static int32_t CompareById(const CItemWithDBRecordId* a, const CItemWithDBRecordId* b);
    CItemWithDBRecordId* GetItem(int32_t index) const;
    // Server side: DropReferenceTo(id) on every item not flagged deleted; the
    // number of items that referred to the id.
    int32_t CountItemsReferencing(int32_t id);

    bool m_ownsItems = true;
};

// The record-list wire form for a plain list of records (an LList whose
// items are CItemWithDBRecordId pointers): i32 count (-1 for a missing
// list), then every item's own write.
bool WriteRecordsToBuffer(const LList* list, CAXReqBuffer& buffer);

// A user-ordered list: ordered by order number, renumbered after every sorted
// insertion and every DeleteItem.
class COrderedItemWithDBRecordIDList : public CItemWithDBRecordIdList {
public:
    int32_t CompareItems(const void* a, const void* b) const override;
    CItemWithDBRecordId* CreateItem() const override;
    int32_t InsertSorted(void* item) override;
    bool DeleteItem(CItemWithDBRecordId*& item) override;

    // Deleted items get 0, the others 1, 2, ... in list order (changed
    // flags set where a number changes); then the list is sorted by number.
    void Renumber();
    // Before the first item whose order number is n or higher, else appended.
    void InsertByOrder(COrderedItemWithDBRecordID* item, int32_t order, bool renumber);
    // The first item not flagged deleted with that order number.
    COrderedItemWithDBRecordID* FindByOrder(int32_t order) const;
    bool SwapOrder(COrderedItemWithDBRecordID* a, COrderedItemWithDBRecordID* b);
    bool MoveUp(int32_t order);
    bool MoveDown(int32_t order);
    bool MoveUp(COrderedItemWithDBRecordID* item);
    bool MoveDown(COrderedItemWithDBRecordID* item);
    bool MoveUpById(int32_t recordId);
    bool MoveDownById(int32_t recordId);
    COrderedItemWithDBRecordID* GetOrderedItem(int32_t index) const;

private:
    // Swaps the order numbers of the items numbered order and neighbour
    // (both must exist, neither deleted) and re-sorts.
    bool SwapWithNeighbour(int32_t order, int32_t neighbour);
};

using CItemToTrackPredicate = bool (*)(CItemToTrack* item, int32_t first, int32_t second, void* userData);

// The list of tracked records that list windows and the server's list answers
// use. Items are ordered by CompareByField on the primary sort field (with its
// direction), then on the secondary field (with its direction) or, without
// one, on field 1 with the primary direction.
// Wire form: i32 count (-1 = no list, nothing follows), i16 primary sort
// direction, i32 primary sort field, i32 secondary sort field, i32 context
// value, i32 record kind code, u8 owns-items flag, i16 secondary sort
// direction, then every item.
class CItemToTrackList : public USortedList {
public:
    // Primary sort field that means "sorted by record id" (enables the halving search).
    static constexpr int32_t kSortByRecordId = 23456;
    static constexpr int16_t kAscending = 1;
    static constexpr int16_t kDescending = 2;

    CItemToTrackList(int32_t recordKind, int32_t contextValue);
    CItemToTrackList(const CItemToTrackList&) = delete;
    CItemToTrackList& operator=(const CItemToTrackList&) = delete;
    ~CItemToTrackList() override;

    int32_t CompareItems(const void* a, const void* b) const override;

    // Stores the lookup in CAXItemToTrackList; nothing in the base.
    virtual void SetLookup(CNVLookup* lookup);
    // Inserts sorted, after equal items; the index, 0 when refused.
    virtual int32_t Add(CItemToTrack* item);
    // Flags the item deleted and, unless keep is set, removes the entry that
    // holds this very item (none when the list does not hold it). Never
    // deletes the object. Returns 0.
    virtual int32_t Delete(CItemToTrack* item, bool keep);
    // None in the base; every concrete list creates its record class.
    virtual CItemToTrack* CreateItem() const;
    // A new empty list of the same class, record kind and context value.
    virtual CItemToTrackList* CreateEmptyList() const;
    // 0 (equal) in the base.
    virtual int32_t CompareByField(int32_t field, const CItemToTrack* a, const CItemToTrack* b) const;
    // A new list (not owning) of the items the predicate accepts, in list
    // order; none without a predicate.
    virtual LList* Select(CItemToTrackPredicate predicate, int32_t first, int32_t second,
                          void* userData) const;
    virtual bool WriteToBuffer(CAXReqBuffer& buffer) const;
    // Empties the list first, reads the header (replacing kind code and
    // context value) and adds every item sorted; the list then owns its
    // items, whatever owns-items byte the sender wrote. False (and the list
    // left empty) for a missing list (count -1) and for a count the
    // remaining bytes cannot hold; false for a list class that creates no items.
    virtual bool ReadFromBuffer(CAXReqBuffer& buffer);

    // Writes the count -1 for a missing list.
    static bool WriteList(const CItemToTrackList* list, CAXReqBuffer& buffer);

    CItemToTrack* FindById(int32_t id) const;
    // Halving search when sorted by record id, else a scan; index gets the
    // 1-based position (0 when absent).
    CItemToTrack* FindByIdWithIndex(int32_t id, int32_t* index) const;
    // The first item whose GetName equals the text, case respected.
    CItemToTrack* FindByName(const CAXString& name) const;
    CItemToTrack* GetItem(int32_t index) const;
    // Deletes every item when the list owns them, then removes all entries.
    void DeleteAllItems();
    // A new list of the same class (CreateEmptyList) with this list's sort
    // settings that holds the same item pointers in the same order without
    // owning them; the caller owns the list. None when no list could be made.
    CItemToTrackList* ShallowCopy() const;

    int16_t m_primaryDirection = kAscending;
    int32_t m_primaryField = 0;
    int32_t m_secondaryField = -1;
    int32_t m_contextValue = 0;
    int32_t m_recordKind = 0;
    uint8_t m_ownsItems = 1;
    int16_t m_secondaryDirection = 0;

    // Writes the header (count included) with the given kind code in place of
    // the list's own: the lookup writes full lists under their brief kind
    // ('fltb', 'scfb') from outside the list classes.
    void WriteHeader(CAXReqBuffer& buffer, int32_t recordKind) const;
};

// A tracked-record list that keeps the session's lookup for its comparisons
// and texts; the base of the defect list and the client's other record lists.
class CAXItemToTrackList : public CItemToTrackList {
public:
    using CItemToTrackList::CItemToTrackList;
    void SetLookup(CNVLookup* lookup) override;
    CNVLookup* GetLookup() const { return m_lookup; }

protected:
    CNVLookup* m_lookup = nullptr;
};
