/*
 * Checks that lists of filters survive a trip through a request buffer, that defect filters are
 * sent in brief form, and that sort keys, ties and directions give the expected order. MakeFilter
 * builds the items, and Order turns a list into its sequence of record ids. The wire tests compare
 * message bodies built in two ways; the sorting tests set the keys on a list, add items and read
 * the order back.
 */
#include "model/filter_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/values/ax_req_buffer.h"
#include "model/filter_test_fixture.h"
#include "model/record_kinds.h"
#include "testing/wire.h"

namespace {

using ax::testing::MakeRestriction;
using ax::testing::MakeRow;
using ax::testing::NamingLookup;
using ax::testing::RoundTrips;
using ax::testing::ScopedDefectFactory;
using ax::testing::TestIntRange;

// Returns a new filter that the caller has to place somewhere; the tests hand it to Add and do not
// delete it themselves.
CDefectFilter* MakeFilter(int32_t id, const char* name, const char* description = "", int32_t owner = 0,
                          int16_t access = kFilterShared) {
    auto* filter = new CDefectFilter();
    filter->m_recordId = id;
    filter->m_name.Assign(name);
    filter->m_description.Assign(description);
    filter->m_owner = owner;
    filter->m_accessStatus = access;
    return filter;
}

// Each item is used without a null check, so a list passed here must hold no empty positions.
std::vector<int32_t> Order(const CItemToTrackList& list) {
    std::vector<int32_t> ids;
    for (int32_t i = 1; i <= list.GetCount(); ++i) ids.push_back(list.GetItem(i)->m_recordId);
    return ids;
}

TEST(FilterListTest, DefectFilterListsRoundTripWithRows) {
    ScopedDefectFactory factory(&ax::testing::TestRestrictionFactory());
    CDefectFilterList list(99);
    // Filter 4 is added before filter 2, so the result 2, 4 shows the sorting by id and puts the
    // filter with a row at position 2.
    list.m_primaryField = CItemToTrackList::kSortByRecordId;
    CDefectFilter* withRows = MakeFilter(4, "rows");
    withRows->InsertRow(1, MakeRow(MakeRestriction<TestIntRange>(701)));
    list.Add(withRows);
    list.Add(MakeFilter(2, "plain"));
    // The copy starts with context value 0, so the 99 checked below must have come through the
    // buffer.
    CDefectFilterList copy;
    ASSERT_TRUE(RoundTrips(list, copy));
    EXPECT_EQ(copy.m_contextValue, 99);
    EXPECT_EQ(copy.m_recordKind, kRecordKindDefectFilter);
    ASSERT_EQ(Order(copy), (std::vector<int32_t>{2, 4}));
    EXPECT_EQ(static_cast<CDefectFilter*>(copy.GetItem(2))->GetRowCount(), 1);

    std::unique_ptr<CItemToTrackList> empty(list.CreateEmptyList());
    EXPECT_NE(dynamic_cast<CDefectFilterList*>(empty.get()), nullptr);
    EXPECT_EQ(empty->m_contextValue, 99);
    // The temporary unique_ptr lives to the end of the full expression, so the cast result is
    // compared before the item is deleted.
    EXPECT_NE(dynamic_cast<CDefectFilter*>(std::unique_ptr<CItemToTrack>(list.CreateItem()).get()), nullptr);
}

TEST(FilterListTest, LookupWritesDefectFiltersInTheirBriefForm) {
    ScopedDefectFactory factory(&ax::testing::TestRestrictionFactory());
    CDefectFilterList full(99);
    CDefectFilter* filter = MakeFilter(7, "Mine", "long text", 3, kFilterPrivate);
    filter->InsertRow(1, MakeRow(MakeRestriction<TestIntRange>(701)));
    full.Add(filter);

    CAXReqBuffer buffer;
    buffer.WriteFilterList(&full);
    CAXReqBuffer expected;
    // The expected body is the list header under the brief kind followed by the filter's base
    // part; the description and the row must leave no trace in it.
    full.WriteHeader(expected, kRecordKindFilterBase);
    filter->WriteBaseToBuffer(expected);
    EXPECT_EQ(ax::testing::Body(buffer), ax::testing::Body(expected));

    buffer.SetPosition(CAXReqBuffer::kHeaderSize);
    CFilterBaseList brief;
    ASSERT_TRUE(brief.ReadFromBuffer(buffer));
    EXPECT_EQ(brief.m_recordKind, kRecordKindFilterBase);
    ASSERT_EQ(brief.GetCount(), 1);
    const auto* item = static_cast<const CFilterBase*>(brief.GetItem(1));
    EXPECT_EQ(item->m_recordId, 7);
    EXPECT_STREQ(item->m_name.GetCString(), "Mine");
    EXPECT_EQ(item->m_type, kFilterTypeDefect);
    EXPECT_EQ(item->m_owner, 3);
    EXPECT_EQ(item->m_accessStatus, kFilterPrivate);
    EXPECT_EQ(dynamic_cast<const CFilter*>(item), nullptr);

    // A brief list goes in its own form, and a missing one as the count -1.
    CAXReqBuffer again;
    // The brief list's kind is kRecordKindFilterBase, so WriteFilterList takes the branch that
    // writes the list in its own form.
    again.WriteFilterList(&brief);
    CFilterBaseList second;
    ASSERT_TRUE(RoundTrips(brief, second));
    EXPECT_EQ(ax::testing::Body(again), ax::testing::WrittenBody(brief));
    CAXReqBuffer missing;
    missing.WriteFilterList(nullptr);
    CAXReqBuffer minusOne;
    minusOne.WriteInt(-1);
    EXPECT_EQ(ax::testing::Body(missing), ax::testing::Body(minusOne));
}

TEST(FilterListTest, FullListsSortByKeyThenByName) {
    NamingLookup lookup;
    lookup.userNames = {{1, "zed"}, {2, "Amy"}};
    struct Case {
        const char* label;
        int32_t primary;
        int32_t secondary;
        int16_t direction;
        bool withLookup;
        std::vector<int32_t> order;
    };
    // Ids 1 to 4 below have access 1, 5, 3 and 1. Ascending, 1 (beta) and 4 (delta) tie and the
    // name puts 1 first, giving 1, 4, 3, 2; descending turns the whole result into 2, 3, 4, 1. By
    // owner, the filters of user 2 come before those of user 1, because the names are compared and
    // not the ids.
    const Case cases[] = {
        {"name ignores case", kFilterSortName, -1, CItemToTrackList::kAscending, true, {3, 1, 2, 4}},
        {"description, ties by name",
         kFilterSortDescription,
         -1,
         CItemToTrackList::kAscending,
         true,
         {3, 2, 1, 4}},
        {"owner by user name", kFilterSortOwner, -1, CItemToTrackList::kAscending, true, {2, 4, 3, 1}},
        {"owner without lookup falls to name",
         kFilterSortOwner,
         -1,
         CItemToTrackList::kAscending,
         false,
         {3, 1, 2, 4}},
        {"access status", kFilterSortAccess, -1, CItemToTrackList::kAscending, true, {1, 4, 3, 2}},
        {"access then description",
         kFilterSortAccess,
         kFilterSortDescription,
         CItemToTrackList::kAscending,
         true,
         {1, 4, 3, 2}},
        {"descending reverses ties too",
         kFilterSortAccess,
         -1,
         CItemToTrackList::kDescending,
         true,
         {2, 3, 4, 1}},
        {"record id",
         CItemToTrackList::kSortByRecordId,
         -1,
         CItemToTrackList::kAscending,
         true,
         {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        CDefectFilterList list;
        if (c.withLookup) list.SetLookup(&lookup);
        list.m_primaryField = c.primary;
        list.m_secondaryField = c.secondary;
        list.m_primaryDirection = c.direction;
        list.Add(MakeFilter(1, "beta", "b", 1, 1));
        list.Add(MakeFilter(2, "Charlie", "a", 2, 5));
        list.Add(MakeFilter(3, "alpha", "a", 1, 3));
        list.Add(MakeFilter(4, "delta", "c", 2, 1));
        EXPECT_EQ(Order(list), c.order) << c.label;
    }
}

// CFilterBaseList does not override CompareItems, so the inherited comparison applies and honours
// m_secondaryDirection. Filter 2 comes first with access 1; filters 1 and 3 tie at 3, and
// descending names put c (3) before a (1). CFilterList would ignore that direction and give 2, 1,
// 3.
TEST(FilterListTest, BriefListsUseTheGeneralComparison) {
    CFilterBaseList list;
    list.m_primaryField = kFilterSortAccess;
    list.m_secondaryField = kFilterSortName;
    list.m_secondaryDirection = CItemToTrackList::kDescending;
    auto add = [&list](int32_t id, const char* name, int16_t access) {
        auto* filter = new CFilterBase();
        filter->m_recordId = id;
        filter->m_name.Assign(name);
        filter->m_accessStatus = access;
        list.Add(filter);
    };
    add(1, "a", 3);
    add(2, "b", 1);
    add(3, "c", 3);
    EXPECT_EQ(Order(list), (std::vector<int32_t>{2, 3, 1}));
}

}  // namespace
