/*
 * Checks pick-list values and their lists, plain and editable: wire bytes, order, lookup,
 * ownership and copying. AddItems fills a list with plain values and Names reads the texts back in
 * list order, so one comparison covers both content and order. Copies start with other settings
 * than their source, which makes a setting that was not carried over show up.
 */
#include "model/field_item_name.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/values/ax_req_buffer.h"
#include "model/field_value.h"
#include "testing/wire.h"

namespace {

using ax::testing::RoundTrips;
using ax::testing::WrittenBody;

// Not zero, so a copy built with list code 0 shows whether it took over the kind.
constexpr int32_t kPriorities = AXFourCC("prio");

// The descriptors of a list in list order.
std::vector<std::string> Names(const CFieldItemNameList& list) {
    std::vector<std::string> names;
    for (int32_t i = 1; i <= list.GetCount(); ++i) {
        CAXString text;
        // The characters are copied into the std::string before text goes out of scope. The list
        // must hold no null item here.
        names.emplace_back(list.GetName(i)->GetName(text));
    }
    return names;
}

template <class List>
void AddItems(List& list, std::vector<std::pair<const char*, int32_t>> items, int32_t firstId = 10) {
    // Ids count up in the order given, not in list order: c, a, b get 10, 11, 12 even though a
    // ends up first.
    for (auto& [name, order] : items) list.Add(new CFieldItemName(firstId++, name, order));
}

TEST(FieldItemNameTest, WritesOrderBeforeDescriptor) {
    CFieldItemName item(7, "High", 2);
    // Id 7 and two clear flag bytes form the base record; order 2 and the length 4 follow, each as
    // four bytes, low byte first.
    const std::vector<uint8_t> expected = {7, 0, 0, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0, 'H', 'i', 'g', 'h'};
    EXPECT_EQ(WrittenBody(item), expected);
    CAXString text("old");
    EXPECT_STREQ(CFieldItemName().GetName(text), "");  // empty stays empty, no "--Not Set--"
}

TEST(FieldItemNameTest, RecordsRoundTripAndClone) {
    CFieldItemName item(7, "High", 2);
    item.m_deleted = 1;
    EXPECT_TRUE(RoundTrips(item));
    EXPECT_TRUE(RoundTrips(CFieldItemName()));

    CFieldItemNameEditObj edit;
    edit.m_recordId = 3;
    edit.m_Descriptor = "Low";
    edit.m_FieldOrder = 4;
    edit.m_inUse = 1;
    edit.m_value = -9;
    CFieldItemNameEditObj editCopy;
    EXPECT_TRUE(RoundTrips(edit, editCopy));
    EXPECT_EQ(editCopy.m_value, -9);

    std::unique_ptr<CItemToTrack> clone(edit.Clone());
    // The cast gives null if Clone made a plain value, which comparing only the base fields would
    // not reveal.
    auto* cloned = dynamic_cast<CFieldItemNameEditObj*>(clone.get());
    ASSERT_NE(cloned, nullptr);
    EXPECT_EQ(WrittenBody(*cloned), WrittenBody(edit));
}

TEST(FieldItemNameTest, ListsKeepTheirItemsInFieldOrder) {
    CFieldItemNameList list(kPriorities, 0);
    AddItems(list, {{"c", 3}, {"a", 1}, {"b", 2}});
    EXPECT_EQ(Names(list), (std::vector<std::string>{"a", "b", "c"}));

    // Starts at -1, a value FindByOrder never stores, so both the hit (2) and the miss (0) prove
    // that it was written.
    int32_t index = -1;
    EXPECT_STREQ(list.FindByOrder(2, &index)->m_Descriptor.GetCString(), "b");
    EXPECT_EQ(index, 2);
    EXPECT_EQ(list.FindByOrder(9, &index), nullptr);
    EXPECT_EQ(index, 0);

    // Orders compare unsigned: a negative order stands behind every positive one.
    list.Add(new CFieldItemName(99, "last", -1));
    EXPECT_EQ(Names(list).back(), "last");
}

TEST(FieldItemNameTest, ListsRoundTripWithTheirEditForm) {
    CFieldItemNameList list(kPriorities, 5);
    AddItems(list, {{"x", 2}, {"y", 1}});
    CFieldItemNameList copy(0, 0);
    EXPECT_TRUE(RoundTrips(list, copy));
    EXPECT_EQ(copy.m_recordKind, kPriorities);
    EXPECT_EQ(copy.m_contextValue, 5);
    EXPECT_EQ(Names(copy), (std::vector<std::string>{"y", "x"}));

    CFieldItemNameEditObjList editList(kPriorities, 0);
    // The flag is 1 by default, so only a 0 shows that the reader really restores it.
    editList.m_flag = 0;
    auto* item = new CFieldItemNameEditObj();
    item->m_Descriptor = "z";
    item->m_inUse = 1;
    editList.Add(item);
    const std::vector<uint8_t> body = WrittenBody(editList);
    ASSERT_FALSE(body.empty());
    EXPECT_EQ(body[0], 0);  // the flag byte leads
    CFieldItemNameEditObjList editCopy(0, 0);
    EXPECT_TRUE(RoundTrips(editList, editCopy));
    EXPECT_EQ(editCopy.m_flag, 0);
    ASSERT_EQ(editCopy.GetCount(), 1);
    EXPECT_EQ(dynamic_cast<CFieldItemNameEditObj*>(editCopy.GetItem(1))->m_inUse, 1);
}

TEST(FieldItemNameTest, DestructorFreesItemsEvenWhenTheListDoesNotOwnThem) {
    // Leak checking of the sanitizer build shows a fault here.
    auto list = std::make_unique<CFieldItemNameList>(kPriorities, 0);
    AddItems(*list, {{"a", 1}});
    // The destructor has to set this back to 1 before it deletes. Nothing is expected in code; the
    // test relies on leak checking.
    list->m_ownsItems = 0;
    list.reset();
}

TEST(FieldItemNameTest, CopyToClonesAndSkipsDeletedItemsUnlessAsked) {
    CFieldItemNameEditObjList source(kPriorities, 4);
    source.m_flag = 0;
    // The direction is carried to the target, yet the expected names still run 1, 2, 3:
    // CompareItems looks at the order alone.
    source.m_primaryDirection = CItemToTrackList::kDescending;
    for (int32_t order : {1, 2, 3}) {
        auto* item = new CFieldItemNameEditObj();
        item->m_recordId = order;
        item->m_FieldOrder = order;
        item->m_Descriptor.SetInt(order);
        item->m_deleted = order == 2 ? 1 : 0;
        source.Add(item);
    }
    const struct {
        bool includeDeleted;
        std::vector<std::string> expected;
    } cases[] = {{false, {"1", "3"}}, {true, {"1", "2", "3"}}};
    for (const auto& c : cases) {
        CFieldItemNameEditObjList target(0, 0);
        // This earlier item must disappear, since copying replaces the target's content and does
        // not add to it.
        AddItems(target, {{"old", 7}});
        source.CopyTo(target, c.includeDeleted);
        EXPECT_EQ(Names(target), c.expected);
        EXPECT_EQ(target.m_flag, 0);
        EXPECT_EQ(target.m_contextValue, 4);
        EXPECT_EQ(target.m_primaryDirection, CItemToTrackList::kDescending);
        // The items must be clones. With shared pointers both lists would delete the same object.
        EXPECT_NE(target.GetItem(1), source.GetItem(1));
        EXPECT_NE(dynamic_cast<CFieldItemNameEditObj*>(target.GetItem(1)), nullptr);
    }

    // An edit list copies only into an edit list; a plain list copies into any.
    CFieldItemNameList plain(0, 0);
    AddItems(plain, {{"kept", 1}});
    // Even with deleted values asked for, the wrong target type makes this call do nothing.
    source.CopyTo(plain, true);
    EXPECT_EQ(Names(plain), (std::vector<std::string>{"kept"}));
    CFieldItemNameList plainSource(kPriorities, 0);
    AddItems(plainSource, {{"p", 1}});
    plainSource.CopyTo(plain, false);
    EXPECT_EQ(Names(plain), (std::vector<std::string>{"p"}));
}

TEST(FieldItemNameTest, EmptyListsCarryKindAndContext) {
    CFieldItemNameEditObjList list(kPriorities, 8);
    std::unique_ptr<CItemToTrackList> empty(list.CreateEmptyList());
    auto* edit = dynamic_cast<CFieldItemNameEditObjList*>(empty.get());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->m_recordKind, kPriorities);
    EXPECT_EQ(edit->m_contextValue, 8);
    // Made through the new empty list, so this also shows that the list creates edit values. The
    // caller owns both objects, hence the smart pointers.
    std::unique_ptr<CItemToTrack> item(edit->CreateItem());
    EXPECT_NE(dynamic_cast<CFieldItemNameEditObj*>(item.get()), nullptr);
}

}  // namespace
