/*
 * Checks the record and list classes on their in-memory behaviour and on the exact bytes they
 * write. A small tracked record, a list class for it and a formatting lookup stand in for concrete
 * classes, so the base code runs through its virtual calls: a list creates an item, the item reads
 * itself, and the list compares items by field. Most copies travel through a request buffer, which
 * has to be set back to the end of its message header before it is read. Many expectations depend
 * on who owns a record, because owning lists free their items while some tests put records on the
 * stack.
 */
#include "model/record_base.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "foundation/values/ax_dropdown.h"
#include "foundation/values/ax_req_buffer.h"
#include "model/nv_lookup.h"
#include "testing/null_lookup.h"
#include "testing/wire.h"

namespace {

// Has to be 1: a list without a secondary field breaks ties on field 1, which makes the name the
// tie-breaker here.
constexpr int32_t kNameField = 1;
constexpr int32_t kTestKind = AXFourCC("tst1");

using ax::testing::Body;

// A tracked record with a name and a number behind the base record.
class TrackedTestRecord : public CItemToTrack {
public:
    // Needed by CreateItem and by CloneThroughBuffer, which both make an empty record first and
    // then read into it.
    TrackedTestRecord() = default;
    TrackedTestRecord(int32_t id, const char* name, int32_t number = 0) : m_name(name), m_number(number) {
        m_recordId = id;
    }

    // The base part goes first, then name and number; ReadFromBuffer has to take them in the same
    // order.
    bool WriteToBuffer(CAXReqBuffer& buffer) const override {
        CItemToTrack::WriteToBuffer(buffer);
        buffer.WriteString(m_name);
        buffer.WriteInt(m_number);
        return true;
    }
    // Answers whether the name could be read. A record cut short inside its name thus reports
    // false, and the list's read fails with it.
    bool ReadFromBuffer(CAXReqBuffer& buffer) override {
        CItemToTrack::ReadFromBuffer(buffer);
        const bool named = buffer.ReadString(m_name);
        m_number = buffer.ReadInt();
        return named;
    }
    // The template deduces this class from *this, so the copy keeps name and number. The caller
    // owns it.
    CItemToTrack* Clone() const override { return CloneThroughBuffer(*this); }
    // The returned characters belong to the caller's text, so they last only as long as that text
    // stays unchanged.
    const char* GetName(CAXString& text) const override {
        text.AssignString(m_name);
        return text.GetCString();
    }
    // Only field 2 has a value. The name, field 1, is refused here although the list can sort by
    // it.
    bool GetFieldValue(int32_t field, AXFieldValue& value, int32_t& kind, CNVLookup*) const override {
        if (field != 2) return false;
        value.number = m_number;
        kind = kValueNumberOrDash;
        return true;
    }
    // Both base text getters end up here. Without a lookup, or for a field without a value, it
    // returns false before touching the text.
    bool FormatFieldText(int32_t field, CAXString& text, CNVLookup* lookup) const override {
        AXFieldValue value;
        int32_t kind = kValueNothing;
        if (lookup == nullptr || !GetFieldValue(field, value, kind, lookup)) return false;
        return lookup->FormatValue(text, value, kind, false);
    }

    CAXString m_name;
    int32_t m_number = 0;
};

// Supplies the three things the base list leaves to concrete classes: the item, the empty list and
// the field comparison.
class TestList : public CItemToTrackList {
public:
    // The base default, field 0, has no case in CompareByField, so every pair would tie on the
    // primary field.
    explicit TestList(int32_t kind = kTestKind, int32_t context = 0) : CItemToTrackList(kind, context) {
        m_primaryField = kNameField;
    }
    CItemToTrack* CreateItem() const override { return new TrackedTestRecord(); }
    // Carries over kind and context value only; the new list starts with the constructor's sort
    // settings.
    CItemToTrackList* CreateEmptyList() const override { return new TestList(m_recordKind, m_contextValue); }
    // The casts require every item to be a TrackedTestRecord. Directions are not applied here,
    // CompareItems does that. Names compare without case, so "same" and "Same" tie; an unknown
    // field makes all items equal.
    int32_t CompareByField(int32_t field, const CItemToTrack* a, const CItemToTrack* b) const override {
        const auto* ra = static_cast<const TrackedTestRecord*>(a);
        const auto* rb = static_cast<const TrackedTestRecord*>(b);
        if (field == kNameField) return CompareStringsIgnoreCase(ra->m_name, rb->m_name);
        if (field == kSortByRecordId) return CompareInts(a->m_recordId, b->m_recordId);
        if (field == 2) return CompareInts(ra->m_number, rb->m_number);
        return 0;
    }
    // Positions are 1-based, as in GetItem.
    TrackedTestRecord* At(int32_t index) const { return static_cast<TrackedTestRecord*>(GetItem(index)); }
};

std::vector<std::string> Names(const TestList& list) {
    std::vector<std::string> names;
    for (int32_t i = 1; i <= list.GetCount(); ++i) names.emplace_back(list.At(i)->m_name.GetCString());
    return names;
}

// Formats kind 19 the way the lookup does ("-" for 0); everything else is
// left to the real lookup.
class FormattingLookup : public ax::testing::NullLookup {
public:
    // Another kind returns false and leaves the text as it was.
    bool FormatValue(CAXString& text, const AXFieldValue& value, int32_t kind, bool) override {
        if (kind != kValueNumberOrDash) return false;
        if (value.number == 0)
            text.Assign("-");
        else
            text.SetInt(value.number);
        return true;
    }
    bool FormatFieldValue(CAXString& text, const AXFieldValue& value, int32_t kind) override {
        return FormatValue(text, value, kind, false);
    }
    CAXString GetDisplayNameText(int32_t) override { return CAXString("???"); }
};

// ---------------------------------------------------------------------------

TEST(RecordBaseTest, BaseWireFormAndClone) {
    CItemWithDBRecordId fresh;
    CAXReqBuffer buffer;
    fresh.WriteToBuffer(buffer);
    // The id -1 is four 0xFF bytes, followed by the two flags.
    EXPECT_EQ(Body(buffer), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0, 0}));

    COrderedItemWithDBRecordID ordered;
    ordered.m_recordId = 0x01020304;
    ordered.m_changed = 1;
    ordered.m_deleted = 1;
    ordered.m_order = 7;
    CAXReqBuffer orderedBuffer;
    ordered.WriteToBuffer(orderedBuffer);
    // Little-endian: 0x01020304 gives 4, 3, 2, 1, then the flags 1 and 1, then order 7 as four
    // bytes behind the base's six.
    EXPECT_EQ(Body(orderedBuffer), (std::vector<uint8_t>{4, 3, 2, 1, 1, 1, 7, 0, 0, 0}));

    std::unique_ptr<COrderedItemWithDBRecordID> copy(CloneThroughBuffer(ordered));
    EXPECT_EQ(copy->m_recordId, 0x01020304);
    EXPECT_TRUE(copy->IsChanged());
    EXPECT_TRUE(copy->IsDeleted());
    EXPECT_EQ(copy->m_order, 7);

    // The ordered class inherits Reset from the root, which covers the id and the flags but not
    // the order number.
    copy->Reset();
    EXPECT_EQ(copy->GetRecordId(), -1);
    EXPECT_FALSE(copy->IsChanged());
    EXPECT_FALSE(copy->IsDeleted());
}

TEST(RecordBaseTest, TrackedRecordBaseBehaviours) {
    CItemToTrack plain;
    EXPECT_EQ(plain.Clone(), nullptr);
    CAXString name;
    // GetSortName falls back to GetName, which replaces the empty text.
    EXPECT_STREQ(plain.GetSortName(name), "--Not Set--");
    CAXString message;
    EXPECT_TRUE(plain.ValidateRecord(message, nullptr, true, nullptr));
    // 1 means that the record does not handle the code; the base handles none.
    EXPECT_EQ(plain.SetFieldFromText(AXFourCC("name"), CAXString("x")), 1);
    EXPECT_FALSE(plain.IsTask());
    EXPECT_EQ(plain.GetCustomValues(), nullptr);

    // Both field-text slots reach the subclass's formatting through the lookup.
    FormattingLookup lookup;
    // Number 0 comes out as "-" and 42 as "42", which shows that the value went through the lookup
    // and was not printed directly.
    TrackedTestRecord record(3, "r", 0);
    CAXString text;
    EXPECT_TRUE(record.GetFieldText(2, text, &lookup));
    EXPECT_STREQ(text.GetCString(), "-");
    record.m_number = 42;
    EXPECT_TRUE(record.GetFieldDisplayText(2, text, &lookup));
    EXPECT_STREQ(text.GetCString(), "42");
    // GetFieldValue refuses field 9, so the lookup is never asked.
    EXPECT_FALSE(record.GetFieldText(9, text, &lookup));

    // The lookup interface's own base behaviours.
    EXPECT_EQ(lookup.GetFieldItemNames(AXFourCC("prio")), nullptr);
    EXPECT_FALSE(lookup.GetDefectFieldLabel(5, text));
    CAXString untouched("%DFUS_L%");
    EXPECT_FALSE(lookup.ReplaceTerms(untouched));
    EXPECT_STREQ(untouched.GetCString(), "%DFUS_L%");
}

// ---------------------------------------------------------------------------
// Owning record-id lists

class RecordIdListTest : public ::testing::Test {
protected:
    // Appends without sorting, so positions follow the order of the calls. The list owns the item;
    // the returned pointer is only for looking at it.
    CItemWithDBRecordId* Add(int32_t id) {
        auto* item = new CItemWithDBRecordId();
        item->m_recordId = id;
        list_.AddItem(item);
        return item;
    }
    CItemWithDBRecordIdList list_;
};

TEST_F(RecordIdListTest, DeletingStoredAndNewItems) {
    CItemWithDBRecordId* stored = Add(12);
    CItemWithDBRecordId* fresh = Add(-1);
    Add(30);

    // DeleteItem takes the pointer by reference and may clear it, so a separate variable is passed
    // and the original stays available for comparison.
    CItemWithDBRecordId* ref = stored;
    EXPECT_TRUE(list_.DeleteItem(ref));
    EXPECT_EQ(ref, stored);
    EXPECT_TRUE(stored->IsDeleted());
    EXPECT_EQ(list_.GetCount(), 3);
    EXPECT_EQ(list_.CountNotDeleted(), 2);

    // With id -1 the item is freed at once. Only ref is cleared; fresh keeps the old address and
    // must not be used from here on.
    ref = fresh;
    EXPECT_TRUE(list_.DeleteItem(ref));
    EXPECT_EQ(ref, nullptr);
    EXPECT_EQ(list_.GetCount(), 2);

    // Lives on the stack with id -1, so DeleteItem has to find out that it is not in the list
    // before it frees anything.
    CItemWithDBRecordId outsider;
    CItemWithDBRecordId* outsiderRef = &outsider;
    EXPECT_FALSE(list_.DeleteItem(outsiderRef));
    EXPECT_FALSE(outsider.IsDeleted());

    // The deleted-flagged item still travels so that the receiver learns of it.
    CAXReqBuffer buffer;
    list_.WriteToBuffer(buffer);
    CItemWithDBRecordIdList copy;
    ASSERT_TRUE(CopyThroughBuffer(list_, copy));
    // Item 12, flagged deleted, and item 30 are left; the never-stored one was removed before the
    // copy.
    ASSERT_EQ(copy.GetCount(), 2);
    EXPECT_EQ(copy.GetItem(1)->m_recordId, 12);
    EXPECT_TRUE(copy.GetItem(1)->IsDeleted());
    EXPECT_EQ(copy.FindById(30), copy.GetItem(2));
    EXPECT_EQ(copy.FindById(99), nullptr);

    list_.DeleteAll();
    EXPECT_EQ(list_.CountNotDeleted(), 0);
}

TEST_F(RecordIdListTest, ReadEmptiesFirstAndRefusesMissingOrHostileLists) {
    Add(1);
    Add(2);
    struct Case {
        const char* name;
        int32_t count;
        int32_t bytesBehind;
    };
    // An empty record takes 6 bytes, so two need 12 and 11 are too few. The huge count times 6 no
    // longer fits in 32 bits, and -7 has to be refused just like the regular -1.
    const Case cases[] = {
        {"missing", -1, 0},
        {"huge", 0x40000000, 12},
        {"negative", -7, 12},
        {"short by one byte", 2, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAXReqBuffer buffer;
        buffer.WriteInt(c.count);
        for (int32_t i = 0; i < c.bytesBehind; ++i) buffer.WriteByte(0);
        buffer.SetPosition(CAXReqBuffer::kHeaderSize);
        CItemWithDBRecordIdList target;
        // One item is put in beforehand to show that a refused read empties the list as well.
        target.AddItem(new CItemWithDBRecordId());
        EXPECT_FALSE(target.ReadFromBuffer(buffer));
        EXPECT_EQ(target.GetCount(), 0);
    }

    // Both writers append to the same buffer, so two counts of -1 give eight 0xFF bytes.
    CAXReqBuffer missing;
    CItemWithDBRecordIdList::WriteList(nullptr, missing);
    WriteRecordsToBuffer(nullptr, missing);
    EXPECT_EQ(Body(missing), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST_F(RecordIdListTest, PlainListsOfRecordsShareTheWireForm) {
    Add(5);
    Add(-1);
    // Holds the same pointers as the fixture's list, which remains their owner.
    LList plain;
    for (int32_t i = 1; i <= list_.GetCount(); ++i) plain.AppendIfNotNull(list_.GetItem(i));
    CAXReqBuffer fromPlain;
    WriteRecordsToBuffer(&plain, fromPlain);
    CAXReqBuffer fromList;
    list_.WriteToBuffer(fromList);
    EXPECT_TRUE(fromPlain.Equals(fromList));
    // The count takes 4 bytes and the two base records 6 each, 16 behind the message header.
    EXPECT_EQ(fromPlain.GetLength(), CAXReqBuffer::kHeaderSize + 4 + 2 * 6);
}

// ---------------------------------------------------------------------------
// Ordered lists

class OrderedListTest : public ::testing::Test {
protected:
    // Records 101 to 103 get the orders 1 to 3. Writing m_order directly instead of calling
    // SetOrderNumber leaves the changed flags at 0, which the tests below rely on.
    void SetUp() override {
        for (int32_t n = 1; n <= 3; ++n) {
            items_[n - 1] = new COrderedItemWithDBRecordID();
            items_[n - 1]->m_recordId = 100 + n;
            items_[n - 1]->m_order = n;
            list_.AddItem(items_[n - 1]);
        }
    }
    std::vector<int32_t> RecordIds() const {
        std::vector<int32_t> ids;
        for (int32_t i = 1; i <= list_.GetCount(); ++i) ids.push_back(list_.GetItem(i)->m_recordId);
        return ids;
    }
    COrderedItemWithDBRecordIDList list_;
    // Borrowed pointers in the original order, which stay valid for lookups while the list is
    // re-sorted; the list frees the records.
    COrderedItemWithDBRecordID* items_[3] = {};
};

TEST_F(OrderedListTest, DeletingRenumbersAndSortsDeletedFirst) {
    CItemWithDBRecordId* second = items_[1];
    ASSERT_TRUE(list_.DeleteItem(second));
    EXPECT_EQ(items_[1]->m_order, 0);
    EXPECT_EQ(items_[0]->m_order, 1);
    EXPECT_EQ(items_[2]->m_order, 2);
    EXPECT_FALSE(items_[0]->IsChanged());
    EXPECT_TRUE(items_[1]->IsChanged());
    EXPECT_TRUE(items_[2]->IsChanged());
    // 102 drops to order 0 and sorts first, 101 keeps 1, and 103 moves from 3 to 2. Only the two
    // whose number differs are marked changed.
    EXPECT_EQ(RecordIds(), (std::vector<int32_t>{102, 101, 103}));
    EXPECT_EQ(list_.FindByOrder(0), nullptr);  // deleted items are not found by order
    EXPECT_EQ(list_.FindByOrder(2), items_[2]);
}

TEST_F(OrderedListTest, DeletingAnOutsiderChangesNothing) {
    // Numbers that a renumbering would close up (an item placed without one).
    auto* gap = new COrderedItemWithDBRecordID();
    gap->m_recordId = 104;
    gap->m_order = 9;
    // AddItem does not renumber, so the 9 stays. A renumbering would make it 4 and mark the record
    // changed.
    list_.AddItem(gap);
    COrderedItemWithDBRecordID outsider;
    CItemWithDBRecordId* ref = &outsider;
    EXPECT_FALSE(list_.DeleteItem(ref));
    EXPECT_EQ(gap->m_order, 9);
    EXPECT_FALSE(gap->IsChanged());
}

TEST_F(OrderedListTest, DeleteAllReachesEveryItemWhileItRenumbers) {
    // Each DeleteItem re-sorts the list, so the walk must not rely on indexes.
    auto* fresh = new COrderedItemWithDBRecordID();
    list_.InsertByOrder(fresh, 2, true);
    // The orders are 101, new, 102, 103. Deleting 103 sends it to the front, giving 103, 101, new,
    // 102. A walk by falling index would go on at position 3, the new item, and never reach 102,
    // now at 4.
    list_.DeleteAll();
    EXPECT_EQ(list_.CountNotDeleted(), 0);
    ASSERT_EQ(list_.GetCount(), 3);  // the never-stored item is gone
    for (COrderedItemWithDBRecordID* item : items_) {
        EXPECT_TRUE(item->IsDeleted());
        EXPECT_EQ(item->m_order, 0);
    }
}

TEST_F(OrderedListTest, MovingUpAndDown) {
    // Orders 1 and 3 are the ends: there is no neighbour to swap with, so the moves are refused.
    EXPECT_FALSE(list_.MoveUp(1));
    EXPECT_FALSE(list_.MoveDown(3));
    // 103 and 102 exchange the orders 3 and 2; 101 is not involved and stays unchanged.
    EXPECT_TRUE(list_.MoveUp(3));
    EXPECT_EQ(RecordIds(), (std::vector<int32_t>{101, 103, 102}));
    EXPECT_TRUE(items_[1]->IsChanged());
    EXPECT_TRUE(items_[2]->IsChanged());
    EXPECT_FALSE(items_[0]->IsChanged());

    // 101 changes places with 103. The next move then takes 102 from order 3 to 2, past 101.
    EXPECT_TRUE(list_.MoveDownById(101));
    EXPECT_EQ(RecordIds(), (std::vector<int32_t>{103, 101, 102}));
    EXPECT_TRUE(list_.MoveUp(items_[1]));
    EXPECT_EQ(RecordIds(), (std::vector<int32_t>{103, 102, 101}));
    EXPECT_FALSE(list_.MoveUpById(999));
}

TEST_F(OrderedListTest, InsertionsRenumberAndTheListTravels) {
    auto* placed = new COrderedItemWithDBRecordID();
    placed->m_recordId = 200;
    // Goes in before 102, the first item with order 2 or higher; the renumbering then gives 102
    // the order 3 and 103 the order 4.
    list_.InsertByOrder(placed, 2, true);
    EXPECT_EQ(RecordIds(), (std::vector<int32_t>{101, 200, 102, 103}));
    EXPECT_EQ(placed->m_order, 2);
    EXPECT_EQ(items_[2]->m_order, 4);

    auto* sorted = new COrderedItemWithDBRecordID();
    sorted->m_recordId = 300;
    sorted->m_order = 99;
    // InsertSorted takes an untyped pointer, so the cast makes the stored address that of the root
    // class, the type GetItem returns. Order 99 sorts last and is renumbered to 5.
    list_.InsertSorted(static_cast<CItemWithDBRecordId*>(sorted));
    EXPECT_EQ(sorted->m_order, 5);

    COrderedItemWithDBRecordIDList copy;
    ASSERT_TRUE(CopyThroughBuffer(list_, copy));
    ASSERT_EQ(copy.GetCount(), 5);
    for (int32_t i = 1; i <= 5; ++i) {
        ASSERT_NE(copy.GetOrderedItem(i), nullptr);
        EXPECT_EQ(copy.GetOrderedItem(i)->m_order, i);
        EXPECT_EQ(copy.GetItem(i)->m_recordId, list_.GetItem(i)->m_recordId);
    }
}

// ---------------------------------------------------------------------------
// Tracked-record lists

TEST(TrackListTest, SortsByFieldsAndDirections) {
    TestList list;
    list.Add(new TrackedTestRecord(1, "pear", 2));
    list.Add(new TrackedTestRecord(2, "Apple", 1));
    list.Add(new TrackedTestRecord(3, "fig", 2));
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Apple", "fig", "pear"}));

    // Ties on the primary field fall back to field 1 in the primary direction.
    TestList byNumber;
    // Sort settings come before the first Add, because Add places an item by the settings in force
    // at that moment.
    byNumber.m_primaryField = 2;
    byNumber.m_primaryDirection = CItemToTrackList::kDescending;
    byNumber.Add(new TrackedTestRecord(1, "a", 1));
    byNumber.Add(new TrackedTestRecord(2, "b", 2));
    byNumber.Add(new TrackedTestRecord(3, "c", 2));
    // Records b and c tie on 2. The name decides in the primary direction, descending, so c comes
    // before b.
    EXPECT_EQ(Names(byNumber), (std::vector<std::string>{"c", "b", "a"}));

    // A secondary field decides ties with its own direction.
    TestList twoFields;
    twoFields.m_primaryField = 2;
    twoFields.m_primaryDirection = CItemToTrackList::kDescending;
    twoFields.m_secondaryField = kNameField;
    twoFields.m_secondaryDirection = CItemToTrackList::kAscending;
    for (const char* name : {"a", "c", "b", "bb"})
        twoFields.Add(new TrackedTestRecord(0, name, name[0] == 'a' ? 1 : 2));
    // Descending numbers put the three 2s ahead of a; among them the names ascend.
    EXPECT_EQ(Names(twoFields), (std::vector<std::string>{"b", "bb", "c", "a"}));
}

TEST(TrackListTest, WireFormRoundTripAndClone) {
    // The values differ from the defaults, so a header field written at the wrong place or left
    // out shows up.
    TestList list(AXFourCC("user"), 99);
    list.m_primaryDirection = 2;
    list.m_secondaryField = 3;
    list.m_secondaryDirection = 1;
    list.Add(new TrackedTestRecord(7, "x", 5));

    CAXReqBuffer buffer;
    list.WriteToBuffer(buffer);
    const std::vector<uint8_t> header = {
        1,   0,   0,   0,    // count
        2,   0,              // primary direction
        1,   0,   0,   0,    // primary field
        3,   0,   0,   0,    // secondary field
        99,  0,   0,   0,    // context value
        'r', 'e', 's', 'u',  // 'user', little-endian
        1,                   // owns items
        1,   0,              // secondary direction
    };
    const std::vector<uint8_t> body = Body(buffer);
    ASSERT_GE(body.size(), header.size());
    EXPECT_EQ(std::vector<uint8_t>(body.begin(), body.begin() + header.size()), header);

    // The lookup writes a list's header under a brief kind in place of its own.
    CAXReqBuffer brief;
    list.WriteHeader(brief, AXFourCC("scfb"));
    std::vector<uint8_t> briefHeader = header;
    // The kind code starts at byte 18: count 4, direction 2, two sort fields 8, context value 4.
    // Being little-endian, 'scfb' is stored as "bfcs".
    std::copy_n("bfcs", 4, briefHeader.begin() + 18);
    // The whole body equals the 25 header bytes: WriteHeader writes the count of 1 but no item.
    EXPECT_EQ(Body(brief), briefHeader);

    // The reader takes kind and context from the wire.
    TestList copy(0, 0);
    ASSERT_TRUE(CopyThroughBuffer(list, copy));
    EXPECT_EQ(copy.m_recordKind, AXFourCC("user"));
    EXPECT_EQ(copy.m_contextValue, 99);
    EXPECT_EQ(copy.m_primaryDirection, 2);
    EXPECT_EQ(copy.m_secondaryField, 3);
    ASSERT_EQ(copy.GetCount(), 1);
    EXPECT_EQ(copy.At(1)->m_recordId, 7);
    EXPECT_EQ(copy.At(1)->m_number, 5);

    std::unique_ptr<CItemToTrack> clone(list.At(1)->Clone());
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone.get(), list.At(1));
    EXPECT_EQ(static_cast<TrackedTestRecord*>(clone.get())->m_name.Compare(list.At(1)->m_name), 0);

    std::unique_ptr<CItemToTrackList> empty(list.CreateEmptyList());
    EXPECT_EQ(empty->m_recordKind, AXFourCC("user"));
    EXPECT_EQ(empty->m_contextValue, 99);
    EXPECT_EQ(empty->GetCount(), 0);
}

TEST(TrackListTest, MissingHostileAndItemlessReads) {
    CAXReqBuffer missing;
    CItemToTrackList::WriteList(nullptr, missing);
    // Extra bytes behind the count -1. The read has to stop after the count, so the position ends
    // 4 bytes on and the list keeps its kind.
    missing.WriteInt(1234);
    missing.SetPosition(CAXReqBuffer::kHeaderSize);
    TestList list;
    EXPECT_FALSE(list.ReadFromBuffer(missing));
    EXPECT_EQ(missing.GetPosition(), CAXReqBuffer::kHeaderSize + 4);  // the count only
    EXPECT_EQ(list.m_recordKind, kTestKind);

    CAXReqBuffer hostile;
    // Of the 40 bytes, 21 belong to the rest of the list header, which leaves 19 for more than two
    // billion items.
    hostile.WriteInt(0x7FFFFFFF);
    for (int i = 0; i < 40; ++i) hostile.WriteByte(0);
    hostile.SetPosition(CAXReqBuffer::kHeaderSize);
    EXPECT_FALSE(list.ReadFromBuffer(hostile));
    EXPECT_EQ(list.GetCount(), 0);

    // A list class that creates no items cannot read items: refused, not a crash.
    TestList source;
    source.Add(new TrackedTestRecord(1, "a"));
    CItemToTrackList base(kTestKind, 0);
    EXPECT_FALSE(CopyThroughBuffer(source, base));
    EXPECT_EQ(base.GetCount(), 0);

    // A strict buffer that runs short inside an item throws; the half-read
    // item is freed, not leaked.
    CAXReqBuffer cut;
    source.WriteToBuffer(cut);
    // 4 + 21 + 6 = 31 bytes behind the message header is where the name of the only item starts.
    cut.SetPosition(CAXReqBuffer::kHeaderSize + 4 + 21 + 6);  // count, list header, base record
    cut.WriteInt(100);  // the name's count, with no characters behind it
    cut.SetPosition(CAXReqBuffer::kHeaderSize);
    cut.SetStrict(true);
    // A strict buffer throws an int. The list must come out of it empty.
    EXPECT_THROW(list.ReadFromBuffer(cut), int);
    EXPECT_EQ(list.GetCount(), 0);

    // Not strict: an item cut short fails the list's read instead of passing as read.
    cut.SetStrict(false);
    // The failed read moved the position, so the same bytes are rewound for the second attempt.
    cut.SetPosition(CAXReqBuffer::kHeaderSize);
    EXPECT_FALSE(list.ReadFromBuffer(cut));
}

TEST(TrackListTest, ReadReplacesTheItemsAndOwnsWhatItMade) {
    // A sender whose list did not own its records (a view of its cache).
    TestList view(AXFourCC("user"), 0);
    // Set before the stack record is added, since an owning list would try to delete it.
    view.m_ownsItems = 0;
    TrackedTestRecord shared(5, "kept");
    view.Add(&shared);
    CAXReqBuffer buffer;
    view.WriteToBuffer(buffer);
    // Removes the entries without freeing the record. Because shared is declared after view, it is
    // destroyed first, and view would otherwise still point to it.
    view.DeleteAllItems();

    TestList received;
    received.Add(new TrackedTestRecord(1, "stale"));
    buffer.SetPosition(CAXReqBuffer::kHeaderSize);
    ASSERT_TRUE(received.ReadFromBuffer(buffer));
    EXPECT_EQ(Names(received), (std::vector<std::string>{"kept"}));
    // The sender wrote 0, but the records read here were made by this list, so it has to free
    // them.
    EXPECT_EQ(received.m_ownsItems, 1);  // the copy is freed with the list

    // A missing list leaves the list empty.
    CAXReqBuffer missing;
    CItemToTrackList::WriteList(nullptr, missing);
    missing.SetPosition(CAXReqBuffer::kHeaderSize);
    EXPECT_FALSE(received.ReadFromBuffer(missing));
    EXPECT_EQ(received.GetCount(), 0);
}

TEST(TrackListTest, FindByIdHalvesOnlyWhenSortedById) {
    TestList list;
    list.m_primaryField = CItemToTrackList::kSortByRecordId;
    // Sorted, the ids are 10, 20, 30, 40, which puts 30 at position 3. The absent 25 resets the
    // index to 0.
    for (int32_t id : {40, 10, 30, 20}) list.Add(new TrackedTestRecord(id, "n"));
    int32_t index = -1;
    EXPECT_EQ(list.FindByIdWithIndex(30, &index), list.At(3));
    EXPECT_EQ(index, 3);
    EXPECT_EQ(list.FindByIdWithIndex(25, &index), nullptr);
    EXPECT_EQ(index, 0);

    // Entries out of id order (placed without sorting) prove that an absent
    // answer of the halving search is final: no scan follows it.
    TestList unordered;
    unordered.m_primaryField = CItemToTrackList::kSortByRecordId;
    for (int32_t id : {9, 5, 1}) {
        CItemToTrack* item = new TrackedTestRecord(id, "n");
        unordered.AppendIfNotNull(item);
    }
    // The search for 9 starts at the middle entry 5, goes on to the upper half, finds 1 and ends,
    // although 9 stands at position 1.
    EXPECT_EQ(unordered.FindById(9), nullptr);
    // Only the way of searching changes; the entries are not re-sorted, and the scan finds 9 at
    // once.
    unordered.m_primaryField = kNameField;
    EXPECT_EQ(unordered.FindByIdWithIndex(9, &index), unordered.At(1));
    EXPECT_EQ(index, 1);
}

TEST(TrackListTest, DeleteSelectAndFindByName) {
    TestList list;
    auto* first = new TrackedTestRecord(1, "same");
    auto* second = new TrackedTestRecord(2, "same");
    // Equal names keep the order of adding, so the list becomes 3, 1, 2 by id.
    list.Add(first);
    list.Add(second);
    list.Add(new TrackedTestRecord(3, "other"));

    // Deleting with keep only flags the record.
    EXPECT_EQ(list.Delete(second, true), 0);
    EXPECT_TRUE(second->IsDeleted());
    EXPECT_EQ(list.GetCount(), 3);

    // Without keep the entry of that very record goes, not one that merely
    // sorts equal to it; the object itself is not deleted.
    second->SetDeleted(false);
    list.Delete(second, false);
    // The list has given up the entry but not freed the record, so the test takes it over.
    std::unique_ptr<TrackedTestRecord> removed(second);
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.FindById(1), first);
    EXPECT_EQ(list.FindById(2), nullptr);

    // A record the list does not hold takes no other record's entry with it,
    // even one that sorts equal to it.
    TrackedTestRecord outsider(9, "same");
    // The outsider is flagged all the same; only the removal depends on finding this very record.
    list.Delete(&outsider, false);
    EXPECT_TRUE(outsider.IsDeleted());
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.FindById(1), first);

    list.Add(new TrackedTestRecord(4, "Same"));
    // "Same" ties with "same" when sorting and lands behind it, but the search respects case,
    // passes over record 1 and finds 4.
    EXPECT_EQ(list.FindByName(CAXString("Same"))->m_recordId, 4);
    EXPECT_EQ(list.FindByName(CAXString("SAME")), nullptr);

    EXPECT_EQ(list.Select(nullptr, 0, 0, nullptr), nullptr);
    // The predicate type is a plain function pointer, so the lambda cannot capture; extra data
    // would go through the two numbers or the user pointer.
    auto startsWithS = [](CItemToTrack* item, int32_t, int32_t, void*) {
        CAXString name;
        item->GetName(name);
        return name.GetAt(0) == 's' || name.GetAt(0) == 'S';
    };
    // The selection does not own its items: freeing it leaves the records with the list.
    std::unique_ptr<LList> selected(list.Select(startsWithS, 0, 0, nullptr));
    ASSERT_NE(selected, nullptr);
    ASSERT_EQ(selected->GetCount(), 2);
    EXPECT_EQ(selected->GetItemPtrAt(1), static_cast<CItemToTrack*>(list.At(2)));
    EXPECT_EQ(selected->GetItemPtrAt(2), static_cast<CItemToTrack*>(list.At(3)));
}

TEST(TrackListTest, LookupIsKeptByTheClientList) {
    FormattingLookup lookup;
    // Declared after the lookup and so destroyed before it; the list keeps only a plain pointer
    // and does not own the lookup.
    CAXItemToTrackList list(kTestKind, 0);
    EXPECT_EQ(list.GetLookup(), nullptr);
    list.SetLookup(&lookup);
    EXPECT_EQ(list.GetLookup(), &lookup);
}

}  // namespace
