/*
 * Gives database records and the lists that hold them their common behaviour: ids, changed and
 * deleted flags, sorting, lookup and the form in which they travel through a request buffer. A
 * list writes its count and then lets each record write itself; reading empties the list, checks
 * the count and has the list's CreateItem make each record. Ordered lists keep their live records
 * numbered from 1, while tracked lists sort by a primary and a secondary field. List positions
 * count from 1, and 0 means no position. Every read has to take its fields in exactly the order of
 * the matching write.
 */
#include "model/record_base.h"

#include <memory>
#include <type_traits>
#include <vector>

#include "foundation/values/ax_req_buffer.h"
#include "foundation/values/ax_utils.h"
#include "model/list_items.h"

namespace {

// Every record's wire form starts with the 6 bytes of the base record, so a
// count of records can never exceed the remaining bytes / 6.
constexpr uint32_t kMinRecordBytes = 6;
// Header of a tracked-record list behind its count.
constexpr uint32_t kTrackListHeaderBytes = 2 + 4 + 4 + 4 + 4 + 1 + 2;

// The plain lists have nothing between count and records and pass 0; the tracked ones pass the 21
// bytes of their header.
bool CountFits(const CAXReqBuffer& buffer, int32_t count, uint32_t headerBytes) {
    return buffer.CountFits(count, kMinRecordBytes, headerBytes);
}

// Reads count items, each made by create, read from the buffer and handed to
// add; an item is freed here until add accepts it (a non-zero index). False
// when create makes nothing or add refuses.
template <class Create, class Add>
bool ReadItems(CAXReqBuffer& buffer, int32_t count, Create create, Add add) {
    using Item = std::remove_pointer_t<decltype(create())>;
    // A count of 0 runs no round and is a valid, empty list. After a failure the items read so far
    // stay in the list, which owns them by then.
    for (int32_t i = 0; i < count; ++i) {
        std::unique_ptr<Item> item(create());
        // An item cut short fails the whole list: the bytes after it would be misread.
        if (!item || !item->ReadFromBuffer(buffer)) return false;
        if (add(item.get()) == 0) return false;
        // Given up only after add has accepted the item. Released earlier, a refused item would
        // never be freed; not released at all, it would be freed here while the list still points
        // to it.
        item.release();
    }
    return true;
}

// Every item's own write, in list order.
void WriteItems(const LList& list, CAXReqBuffer& buffer) {
    for (int32_t i = 1; i <= list.GetCount(); ++i) {
        if (const auto* item = static_cast<const CItemWithDBRecordId*>(list.GetItemPtrAt(i)))
            item->WriteToBuffer(buffer);
    }
}

// A missing list is the count -1; otherwise the list's own (virtual) write.
template <class List>
bool WriteListOrMissing(const List* list, CAXReqBuffer& buffer) {
    // Both list readers take -1 as a failure after emptying themselves, so a missing list comes
    // back as an empty list and the answer false.
    if (list == nullptr) {
        buffer.WriteInt(-1);
        return true;
    }
    return list->WriteToBuffer(buffer);
}

}  // namespace

// ---------------------------------------------------------------------------
// CItemWithDBRecordId

CItemWithDBRecordId::CItemWithDBRecordId() {
    Reset();
}

CItemWithDBRecordId::~CItemWithDBRecordId() = default;

void CItemWithDBRecordId::Reset() {
    // -1 stands for a record without an id of its own yet. DeleteItem depends on it to decide
    // between freeing a record and only marking it.
    m_recordId = -1;
    m_changed = 0;
    m_deleted = 0;
}

int32_t CItemWithDBRecordId::GetRecordId() const {
    return m_recordId;
}

bool CItemWithDBRecordId::WriteToBuffer(CAXReqBuffer& buffer) const {
    // Four bytes of id and two flag bytes make up the 6 of kMinRecordBytes. A shorter form would
    // need a smaller constant, or the count check would turn away valid lists.
    buffer.WriteInt(m_recordId);
    buffer.WriteByte(m_changed);
    buffer.WriteByte(m_deleted);
    return true;
}

bool CItemWithDBRecordId::ReadFromBuffer(CAXReqBuffer& buffer) {
    m_recordId = buffer.ReadInt();
    m_changed = buffer.ReadByte();
    m_deleted = buffer.ReadByte();
    return true;
}

// ---------------------------------------------------------------------------
// CItemToTrack

CItemToTrack::CItemToTrack() = default;
CItemToTrack::~CItemToTrack() = default;

// The base class knows no concrete record to copy, so a caller has to be ready for null.
CItemToTrack* CItemToTrack::Clone() const {
    return nullptr;
}

// Accepts every record and leaves the message text alone; real checks have to come from a derived
// class.
bool CItemToTrack::ValidateRecord(CAXString&, CNVLookup*, bool, const CFieldSecurityList*) {
    return true;
}

// Display text and plain text both come from FormatFieldText, which knows no field in this class
// and answers false with the text unchanged.
bool CItemToTrack::GetFieldDisplayText(int32_t field, CAXString& text, CNVLookup* lookup) const {
    return FormatFieldText(field, text, lookup);
}

bool CItemToTrack::GetFieldText(int32_t field, CAXString& text, CNVLookup* lookup) const {
    return FormatFieldText(field, text, lookup);
}

bool CItemToTrack::FormatFieldText(int32_t, CAXString&, CNVLookup*) const {
    return false;
}

bool CItemToTrack::GetFieldValue(int32_t, AXFieldValue&, int32_t&, CNVLookup*) const {
    return false;
}

int32_t CItemToTrack::SetFieldFromText(int32_t, const CAXString&) {
    return 1;
}

void CItemToTrack::ClearTabCheckBoxes(int32_t) {}

// Sorting uses the ordinary name here, with the same rules for the passed text.
const char* CItemToTrack::GetSortName(CAXString& text) const {
    return GetName(text);
}

const char* CItemToTrack::GetName(CAXString& text) const {
    // The placeholder goes in only when text is still empty, so a name already in text is kept. A
    // caller therefore has to pass an empty string, or it gets its old content back as the name.
    if (text.IsEmpty()) text.Assign("--Not Set--");
    // Points into the caller's string, so it is valid only while text lives and is not changed.
    return text.GetCString();
}

void CItemToTrack::WriteHtml(CAXFile*, CNVLookup*, int32_t, const CFieldSecurityList*) const {}

CCustomValueList* CItemToTrack::GetCustomValues() {
    return nullptr;
}

void CItemToTrack::RemoveCustomFieldValue(const CAXFieldDefinition*) {}

bool CItemToTrack::GetFieldTextByName(const CAXString&, CAXString&, CNVLookup*, int32_t) const {
    return false;
}

bool CItemToTrack::IsTask() const {
    return false;
}

// ---------------------------------------------------------------------------
// COrderedItemWithDBRecordID

COrderedItemWithDBRecordID::COrderedItemWithDBRecordID() = default;

bool COrderedItemWithDBRecordID::WriteToBuffer(CAXReqBuffer& buffer) const {
    // The base bytes have to come first, as the count check is built on them. With the order
    // number a record takes 10 bytes.
    CItemWithDBRecordId::WriteToBuffer(buffer);
    buffer.WriteInt(m_order);
    return true;
}

bool COrderedItemWithDBRecordID::ReadFromBuffer(CAXReqBuffer& buffer) {
    CItemWithDBRecordId::ReadFromBuffer(buffer);
    m_order = buffer.ReadInt();
    return true;
}

int32_t CompareByOrder(const COrderedItemWithDBRecordID* a, const COrderedItemWithDBRecordID* b) {
    // A null entry sorts before every record and two nulls are equal, which keeps the sort order
    // consistent.
    if (a == nullptr || b == nullptr) return a == b ? 0 : (a == nullptr ? -1 : 1);
    return CompareInts(a->m_order, b->m_order);
}

// ---------------------------------------------------------------------------
// CItemWithDBRecordIdList

CItemWithDBRecordIdList::CItemWithDBRecordIdList() = default;

CItemWithDBRecordIdList::~CItemWithDBRecordIdList() {
    // The records are freed along with the list only if m_ownsItems says so.
    DeleteAllItems();
}

// The list stores untyped pointers, so the cast has to name the very type they were stored as.
int32_t CItemWithDBRecordIdList::CompareItems(const void* a, const void* b) const {
    return CompareById(static_cast<const CItemWithDBRecordId*>(a),
                       static_cast<const CItemWithDBRecordId*>(b));
}

int32_t CItemWithDBRecordIdList::CompareById(const CItemWithDBRecordId* a, const CItemWithDBRecordId* b) {
    if (a == nullptr || b == nullptr) return a == b ? 0 : (a == nullptr ? -1 : 1);
    return CompareInts(a->m_recordId, b->m_recordId);
}

// ReadFromBuffer makes its records through this call, so a list of another record type has to
// replace it to read its own records.
CItemWithDBRecordId* CItemWithDBRecordIdList::CreateItem() const {
    return new CItemWithDBRecordId();
}

int32_t CItemWithDBRecordIdList::AddItem(CItemWithDBRecordId* item) {
    if (item == nullptr) return 0;
    // Appends without sorting, which keeps the records of a buffer in the order they were written.
    // The 0 for null is what ReadItems takes as a refusal.
    return InsertItems(1, kEndIndex, &item);
}

// A record without an id is taken out and freed, and the caller's pointer becomes null. One with
// an id stays in the list and is only marked, so that WriteToBuffer still passes the deletion on.
// After a true result the caller has to check its pointer before using it.
bool CItemWithDBRecordIdList::DeleteItem(CItemWithDBRecordId*& item) {
    if (item == nullptr) return false;
    const int32_t index = IndexOf(&item);
    if (index == 0) return false;
    if (item->m_recordId == -1) {
        // Taken out before it is freed, or the list would hold a pointer to freed memory.
        RemoveItems(1, index);
        delete item;
        item = nullptr;
    } else {
        item->m_deleted = 1;
    }
    return true;
}

void CItemWithDBRecordIdList::DeleteAll() {
    // An ordered list renumbers and re-sorts inside DeleteItem, which would
    // move items past an index walk: take the items first.
    std::vector<CItemWithDBRecordId*> items;
    items.reserve(static_cast<size_t>(GetCount()));
    for (int32_t i = 1; i <= GetCount(); ++i) items.push_back(GetItem(i));
    // With the ids -1, 8 and -1, the third and first records are freed and the second stays,
    // marked as deleted.
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        // A copy of the pointer, because DeleteItem sets its argument to null when it frees the
        // record.
        CItemWithDBRecordId* item = *it;
        if (item != nullptr) DeleteItem(item);
    }
}

bool CItemWithDBRecordIdList::ReadFromBuffer(CAXReqBuffer& buffer) {
    DeleteAllItems();
    const int32_t count = buffer.ReadInt();
    // The list is already empty at this point, so after false the former records are gone.
    if (count == -1 || !CountFits(buffer, count, 0)) return false;
    return ReadItems(
        buffer, count, [this] { return CreateItem(); },
        [this](CItemWithDBRecordId* item) { return AddItem(item); });
}

bool CItemWithDBRecordIdList::WriteToBuffer(CAXReqBuffer& buffer) const {
    return WriteRecordsToBuffer(this, buffer);
}

bool CItemWithDBRecordIdList::WriteList(const CItemWithDBRecordIdList* list, CAXReqBuffer& buffer) {
    return WriteListOrMissing(list, buffer);
}

// Marked records stay in the list until it is emptied, so this can be less than GetCount.
int32_t CItemWithDBRecordIdList::CountNotDeleted() const {
    int32_t count = 0;
    for (int32_t i = 1; i <= GetCount(); ++i) {
        const CItemWithDBRecordId* item = GetItem(i);
        if (item != nullptr && item->m_deleted == 0) ++count;
    }
    return count;
}

// Empties the list whatever the ids are, while DeleteAll keeps the records that have an id and
// marks them.
void CItemWithDBRecordIdList::DeleteAllItems() {
    RemoveAllItems<CItemWithDBRecordId>(*this, m_ownsItems);
}

// Walks the whole list, as it need not be sorted by id. Marked records are found too, and asking
// for -1 gives the first record without an id.
CItemWithDBRecordId* CItemWithDBRecordIdList::FindById(int32_t id) const {
    for (int32_t i = 1; i <= GetCount(); ++i) {
        CItemWithDBRecordId* item = GetItem(i);
        if (item != nullptr && item->GetRecordId() == id) return item;
    }
    return nullptr;
}

CItemWithDBRecordId* CItemWithDBRecordIdList::GetItem(int32_t index) const {
    return static_cast<CItemWithDBRecordId*>(ItemAt(index));
}

// Takes any LList, but its entries have to be CItemWithDBRecordId pointers, because WriteItems
// casts them without a check.
bool WriteRecordsToBuffer(const LList* list, CAXReqBuffer& buffer) {
    if (list == nullptr) {
        buffer.WriteInt(-1);
        return true;
    }
    buffer.WriteInt(list->GetCount());
    WriteItems(*list, buffer);
    return true;
}

// ---------------------------------------------------------------------------
// COrderedItemWithDBRecordIDList

namespace {

// AddItem accepts any record, so an entry is checked before it is taken as
// ordered; a plain record answers none.
COrderedItemWithDBRecordID* AsOrdered(CItemWithDBRecordId* item) {
    return dynamic_cast<COrderedItemWithDBRecordID*>(item);
}

const COrderedItemWithDBRecordID* AsOrdered(const void* item) {
    // A dynamic_cast cannot start from an untyped pointer, so the entry first becomes the base
    // type it was stored as.
    return dynamic_cast<const COrderedItemWithDBRecordID*>(static_cast<const CItemWithDBRecordId*>(item));
}

}  // namespace

int32_t COrderedItemWithDBRecordIDList::CompareItems(const void* a, const void* b) const {
    // A plain record becomes null here and so sorts in front of all ordered ones.
    return CompareByOrder(AsOrdered(a), AsOrdered(b));
}

CItemWithDBRecordId* COrderedItemWithDBRecordIDList::CreateItem() const {
    return new COrderedItemWithDBRecordID();
}

int32_t COrderedItemWithDBRecordIDList::InsertSorted(void* item) {
    const int32_t index = CItemWithDBRecordIdList::InsertSorted(item);
    // Later records move up by one number, and each of them is marked as changed along the way.
    Renumber();
    return index;
}

bool COrderedItemWithDBRecordIDList::DeleteItem(CItemWithDBRecordId*& item) {
    // An item that is not in the list changes nothing, numbers included.
    if (!CItemWithDBRecordIdList::DeleteItem(item)) return false;
    Renumber();
    return true;
}

COrderedItemWithDBRecordID* COrderedItemWithDBRecordIDList::GetOrderedItem(int32_t index) const {
    return AsOrdered(GetItem(index));
}

// Gives the live records the numbers 1, 2, 3 and so on in list order, and deleted ones 0. With the
// orders 1, 2, 3 and the second record deleted, the numbers become 1, 0, 2, and the sort then puts
// the deleted one in front.
void COrderedItemWithDBRecordIDList::Renumber() {
    int32_t counter = 1;
    for (int32_t i = 1; i <= GetCount(); ++i) {
        COrderedItemWithDBRecordID* item = GetOrderedItem(i);
        if (item == nullptr) continue;
        const int32_t order = item->m_deleted != 0 ? 0 : counter++;
        // Only a number that really differs is written, so records that keep their place are not
        // marked as changed.
        if (item->m_order != order) {
            item->m_order = order;
            item->m_changed = 1;
        }
    }
    Sort();
}

// Puts the record before the first one whose number is at least order. Going in at 2 among 1, 2, 3
// it stands second, and renumbering turns the former 2 and 3 into 3 and 4. Without renumber the
// record keeps its own m_order, whatever order says.
void COrderedItemWithDBRecordIDList::InsertByOrder(COrderedItemWithDBRecordID* item, int32_t order,
                                                   bool renumber) {
    if (item == nullptr) return;
    // Used when no record has a number that high, so the new one goes to the end.
    int32_t at = kEndIndex;
    for (int32_t i = 1; i <= GetCount(); ++i) {
        const COrderedItemWithDBRecordID* existing = GetOrderedItem(i);
        if (existing != nullptr && existing->m_order >= order) {
            at = i;
            break;
        }
    }
    // InsertItems wants the address of a base pointer, and the address of a derived pointer does
    // not convert to that.
    CItemWithDBRecordId* base = item;
    InsertItems(1, at, &base);
    if (renumber) Renumber();
}

COrderedItemWithDBRecordID* COrderedItemWithDBRecordIDList::FindByOrder(int32_t order) const {
    for (int32_t i = 1; i <= GetCount(); ++i) {
        COrderedItemWithDBRecordID* item = GetOrderedItem(i);
        // Deleted records are passed over, so their shared number 0 never matches.
        if (item != nullptr && item->m_deleted == 0 && item->m_order == order) return item;
    }
    return nullptr;
}

// Exchanges the numbers only; the records keep their places until the list is sorted. Two equal
// numbers change nothing and still answer true.
bool COrderedItemWithDBRecordIDList::SwapOrder(COrderedItemWithDBRecordID* a, COrderedItemWithDBRecordID* b) {
    if (a == nullptr || b == nullptr) return false;
    const int32_t orderA = a->m_order;
    const int32_t orderB = b->m_order;
    if (orderA != orderB) {
        a->m_order = orderB;
        b->m_order = orderA;
        a->m_changed = 1;
        b->m_changed = 1;
    }
    return true;
}

bool COrderedItemWithDBRecordIDList::SwapWithNeighbour(int32_t order, int32_t neighbour) {
    COrderedItemWithDBRecordID* a = FindByOrder(order);
    COrderedItemWithDBRecordID* b = FindByOrder(neighbour);
    // This is also where the ends of the list stop a move: above number 1 there is only 0, which
    // no live record carries after renumbering, and below the last one nothing is found.
    if (a == nullptr || b == nullptr) return false;
    const bool swapped = SwapOrder(a, b);
    // Brings the places in line with the exchanged numbers.
    Sort();
    return swapped;
}

bool COrderedItemWithDBRecordIDList::MoveUp(int32_t order) {
    return SwapWithNeighbour(order, order - 1);
}

bool COrderedItemWithDBRecordIDList::MoveDown(int32_t order) {
    return SwapWithNeighbour(order, order + 1);
}

bool COrderedItemWithDBRecordIDList::MoveUp(COrderedItemWithDBRecordID* item) {
    // The record serves only for its number: what moves is the live record of this list that
    // carries it.
    return item != nullptr && MoveUp(item->m_order);
}

bool COrderedItemWithDBRecordIDList::MoveDown(COrderedItemWithDBRecordID* item) {
    return item != nullptr && MoveDown(item->m_order);
}

bool COrderedItemWithDBRecordIDList::MoveUpById(int32_t recordId) {
    // An unknown id, or a record that is not an ordered one, becomes null here and answers false.
    return MoveUp(AsOrdered(FindById(recordId)));
}

bool COrderedItemWithDBRecordIDList::MoveDownById(int32_t recordId) {
    return MoveDown(AsOrdered(FindById(recordId)));
}

// ---------------------------------------------------------------------------
// CItemToTrackList

CItemToTrackList::CItemToTrackList(int32_t recordKind, int32_t contextValue)
    : m_contextValue(contextValue), m_recordKind(recordKind) {}

CItemToTrackList::~CItemToTrackList() {
    DeleteAllItems();
}

void CItemToTrackList::DeleteAllItems() {
    RemoveAllItems<CItemToTrack>(*this, m_ownsItems != 0);
}

// Compares by the primary field, then by the secondary one, each in its own direction. Without a
// secondary field, field 1 breaks the tie in the primary direction. With one set, a tie there is
// final.
int32_t CItemToTrackList::CompareItems(const void* a, const void* b) const {
    const auto* itemA = static_cast<const CItemToTrack*>(a);
    const auto* itemB = static_cast<const CItemToTrack*>(b);
    // Reduced to its sign before it may be negated, since the negative of the smallest integer
    // would overflow.
    int32_t result = CompareSign(CompareByField(m_primaryField, itemA, itemB));
    if (m_primaryDirection == kDescending) result = -result;
    if (result != 0) return result;
    if (m_secondaryField != -1) {
        result = CompareSign(CompareByField(m_secondaryField, itemA, itemB));
        return m_secondaryDirection == kDescending ? -result : result;
    }
    result = CompareSign(CompareByField(1, itemA, itemB));
    return m_primaryDirection == kDescending ? -result : result;
}

// The base list has no use for a lookup and ignores it.
void CItemToTrackList::SetLookup(CNVLookup*) {}

// Sorts the record in at once, unlike AddItem of the plain lists, so the sort fields have to be
// set beforehand.
int32_t CItemToTrackList::Add(CItemToTrack* item) {
    if (item == nullptr) return 0;
    return InsertSorted(item);
}

// Marks the record and, unless keep is set, takes it out of the list. It is not freed in either
// case, so after a removal this list no longer frees it. The answer is 0 on every path.
int32_t CItemToTrackList::Delete(CItemToTrack* item, bool keep) {
    if (item == nullptr) return 0;
    item->m_deleted = 1;
    if (!keep) {
        // Only the entry that holds this very item: a comparison alone could
        // name another record that merely sorts equal to it, which would then
        // drop out of the list without ever being freed.
        const int32_t index = IndexOf(&item);
        if (index != 0) RemoveItems(1, index);
    }
    return 0;
}

CItemToTrack* CItemToTrackList::CreateItem() const {
    // Without a derived list that makes its own records, a buffer with a count above 0 cannot be
    // read.
    return nullptr;
}

// Carries over the record kind and the context value only; the sort settings are not taken along.
CItemToTrackList* CItemToTrackList::CreateEmptyList() const {
    return new CItemToTrackList(m_recordKind, m_contextValue);
}

int32_t CItemToTrackList::CompareByField(int32_t, const CItemToTrack*, const CItemToTrack*) const {
    // All records are equal here, so a useful order needs a derived list.
    return 0;
}

LList* CItemToTrackList::Select(CItemToTrackPredicate predicate, int32_t first, int32_t second,
                                void* userData) const {
    if (predicate == nullptr) return nullptr;
    // Holds the same record pointers and not copies, so the result is usable only while the
    // records live. No match gives an empty list, and only a missing predicate gives null.
    auto* result = new LList();
    for (int32_t i = 1; i <= GetCount(); ++i) {
        CItemToTrack* item = GetItem(i);
        // A null entry ends the walk here, where the searches below step over it.
        if (item == nullptr) break;
        if (predicate(item, first, second, userData)) result->AppendIfNotNull(item);
    }
    return result;
}

// The order and widths have to match ReadFromBuffer, and the bytes behind the count have to add up
// to kTrackListHeaderBytes. A new field needs a change in all three places.
void CItemToTrackList::WriteHeader(CAXReqBuffer& buffer, int32_t recordKind) const {
    buffer.WriteInt(GetCount());
    buffer.WriteShort(m_primaryDirection);
    buffer.WriteInt(m_primaryField);
    buffer.WriteInt(m_secondaryField);
    buffer.WriteInt(m_contextValue);
    buffer.WriteInt(recordKind);
    buffer.WriteByte(m_ownsItems);
    buffer.WriteShort(m_secondaryDirection);
}

bool CItemToTrackList::WriteToBuffer(CAXReqBuffer& buffer) const {
    WriteHeader(buffer, m_recordKind);
    WriteItems(*this, buffer);
    return true;
}

bool CItemToTrackList::WriteList(const CItemToTrackList* list, CAXReqBuffer& buffer) {
    return WriteListOrMissing(list, buffer);
}

bool CItemToTrackList::ReadFromBuffer(CAXReqBuffer& buffer) {
    DeleteAllItems();
    const int32_t count = buffer.ReadInt();
    // The header is still unread and does not count as room for records: with 33 bytes left, 12
    // remain for them, so a count of 3 is refused.
    if (count == -1 || !CountFits(buffer, count, kTrackListHeaderBytes)) return false;
    // The sort settings have to be in place before the first record is read, because Add sorts
    // each one in with them.
    m_primaryDirection = buffer.ReadShort();
    m_primaryField = buffer.ReadInt();
    m_secondaryField = buffer.ReadInt();
    m_contextValue = buffer.ReadInt();
    m_recordKind = buffer.ReadInt();
    // The sender's byte says whether its own list owned its items; every item
    // read here is made by this list, and nobody else would free it.
    buffer.ReadByte();
    m_ownsItems = 1;
    m_secondaryDirection = buffer.ReadShort();
    return ReadItems(
        buffer, count, [this] { return CreateItem(); }, [this](CItemToTrack* item) { return Add(item); });
}

CItemToTrack* CItemToTrackList::GetItem(int32_t index) const {
    return static_cast<CItemToTrack*>(ItemAt(index));
}

CItemToTrack* CItemToTrackList::FindById(int32_t id) const {
    return FindByIdWithIndex(id, nullptr);
}

// Finds a record by id and, if index is given, its position. A list sorted by id is halved step by
// step; any other is walked from the start.
CItemToTrack* CItemToTrackList::FindByIdWithIndex(int32_t id, int32_t* index) const {
    // Set first, so that every miss leaves 0 behind.
    if (index != nullptr) *index = 0;
    if (m_primaryField == kSortByRecordId) {
        // low and high stand just outside the part still to search. For the id 12 among 4, 9, 12
        // they start at 0 and 4; the middle 2 holds 9, so low becomes 2, and the next middle, 3,
        // is the match.
        int32_t low = 0;
        int32_t high = GetCount() + 1;
        bool aborted = false;
        while (low < high - 1) {
            const int32_t middle = low + (high - low) / 2;
            CItemToTrack* item = GetItem(middle);
            if (item == nullptr) {
                aborted = true;
                break;
            }
            // Compared without sign, so -1 counts as the highest id. The halving is right only if
            // the list is sorted the same way.
            const auto wanted = static_cast<uint32_t>(id);
            const auto found = static_cast<uint32_t>(item->GetRecordId());
            if (wanted == found) {
                if (index != nullptr) *index = middle;
                return item;
            }
            if (wanted < found)
                high = middle;
            else
                low = middle;
        }
        // A finished search without a match is final. Only one that met a null entry goes on to
        // the full walk, which can step over it.
        if (!aborted) return nullptr;
    }
    for (int32_t i = 1; i <= GetCount(); ++i) {
        CItemToTrack* item = GetItem(i);
        if (item != nullptr && item->GetRecordId() == id) {
            if (index != nullptr) *index = i;
            return item;
        }
    }
    return nullptr;
}

CItemToTrack* CItemToTrackList::FindByName(const CAXString& name) const {
    for (int32_t i = 1; i <= GetCount(); ++i) {
        CItemToTrack* item = GetItem(i);
        if (item == nullptr) continue;
        // New for each record, because GetName keeps a text that is not empty: a reused string
        // could carry the previous name on to a record without one.
        CAXString itemName;
        item->GetName(itemName);
        if (itemName.Compare(name) == 0) return item;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// CAXItemToTrackList

void CAXItemToTrackList::SetLookup(CNVLookup* lookup) {
    // Only the pointer is kept, so the lookup has to outlive its use by this list.
    m_lookup = lookup;
}
