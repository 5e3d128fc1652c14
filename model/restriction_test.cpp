/*
 * Pins down the behaviour of the field restrictions: wire bytes, validation codes, parsing of
 * tagged values, value tests, condition texts and cloning. The objects under test are concrete
 * Test classes whose IsMatch looks up a TestRecord's value by field id. A restriction is filled
 * through its members or SetFromTaggedValue, prepared where its kind needs it, and then matched,
 * written or described. Where a test walks a table, it usually builds a fresh restriction per
 * case, so that no flag or bound leaks into the next one.
 */
#include "model/restriction.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/values/ax_req_buffer.h"
#include "model/filter_test_fixture.h"
#include "testing/wire.h"
#include "testing/values.h"

namespace {

using ax::testing::Ids;

using ax::testing::MakeRestriction;
using ax::testing::NamingLookup;
using ax::testing::TestBistate;
using ax::testing::TestContains;
using ax::testing::TestDateRange;
using ax::testing::TestDoubleRange;
using ax::testing::TestIntRange;
using ax::testing::TestItems;
using ax::testing::TestRecord;
using ax::testing::TestRestrictionFactory;
using ax::testing::TestStringRange;

// The high 16 bits are zero, so this names field 701 of the record itself and not of a workflow
// event.
constexpr int32_t kField = 701;

// Write, read the header's kind and record kind, let a new object of that
// kind read the rest, and compare what the copy writes.
::testing::AssertionResult RestrictionRoundTrips(const CFieldRestriction& original) {
    CAXReqBuffer buffer;
    original.WriteToBuffer(buffer);
    const std::vector<uint8_t> first = ax::testing::Body(buffer);
    // The buffer's own header comes before the body, so the reading position has to move past it
    // before the restriction's first field.
    buffer.SetPosition(CAXReqBuffer::kHeaderSize);
    const int16_t kind = buffer.ReadShort();
    // The record kind is read only to move on to the not flag, which is where ReadFromBuffer
    // expects to begin.
    buffer.ReadInt();
    std::unique_ptr<CFieldRestriction> copy(TestRestrictionFactory().CreateRestriction(kind));
    if (!copy) return ::testing::AssertionFailure() << "no class for kind " << kind;
    if (!copy->ReadFromBuffer(buffer)) return ::testing::AssertionFailure() << "the read failed";
    // Comparing the rewritten bytes alone would not notice trailing bytes that the reader ignored,
    // so the read must also end exactly at the buffer's end.
    if (buffer.GetPosition() != buffer.GetLength())
        return ::testing::AssertionFailure() << "bytes left unread";
    // Comparing bytes instead of members covers the flags, the field id and the kind's own body
    // with one check for all kinds.
    if (ax::testing::WrittenBody(*copy) != first) return ::testing::AssertionFailure() << "the copy differs";
    return ::testing::AssertionSuccess();
}

// Sends one or more restrictions of each field kind through the wire, choosing contents at the
// edges: open bounds, special ids, an empty list and the three ways to state a date range.
TEST(RestrictionTest, EveryKindRoundTrips) {
    std::vector<std::unique_ptr<CFieldRestriction>> restrictions;
    auto* contains = MakeRestriction<TestContains>(kField, 1);
    contains->m_search.Assign("needle");
    // Both the exclude flag and the not flag are set here. They travel as separate bytes, so
    // losing either one would change the copy.
    contains->m_not = 1;
    restrictions.emplace_back(contains);
    auto* range = MakeRestriction<TestStringRange>(kField);
    range->m_from.Assign("1.2");
    // An empty text is an open end, and it has to come back as empty.
    range->m_through.Assign("");
    restrictions.emplace_back(range);
    // Puts event definition id 7 in the high half: 7 * 65536 + 701 = 459453. A reader that kept
    // just the low 16 bits would lose the event.
    auto* integers = MakeRestriction<TestIntRange>(kField | (7 << 16));
    integers->m_low = -1;
    integers->m_high = 42;
    restrictions.emplace_back(integers);
    auto* decimals = MakeRestriction<TestDoubleRange>(kField);
    decimals->m_low = 0.25;
    decimals->m_high = -1.0;
    restrictions.emplace_back(decimals);
    auto* items = MakeRestriction<TestItems>(kField);
    // Mixes the current user (-2), no value (0) and an ordinary id, so negative and zero ids must
    // survive as list entries.
    items->SetFromTaggedValue(AXFourCC("LIST"), CAXString("-2,0,9"));
    restrictions.emplace_back(items);
    // The same kind with an empty list, where the body ends without any ids.
    restrictions.emplace_back(MakeRestriction<TestItems>(kField));
    restrictions.emplace_back(MakeRestriction<TestBistate>(kField, 1));
    auto* fixed = MakeRestriction<TestDateRange>(kField);
    // A start date with a default-constructed end date, next to the named period and the counted
    // period below.
    fixed->SetFixedDates(CNVDate(2026, 2, 3), CNVDate());
    restrictions.emplace_back(fixed);
    auto* period = MakeRestriction<TestDateRange>(kField);
    period->SetNamedPeriod(kPeriodLastMonth);
    restrictions.emplace_back(period);
    auto* last = MakeRestriction<TestDateRange>(kField);
    last->SetLastPeriod(3, kUnitWeeks);
    restrictions.emplace_back(last);
    for (const auto& restriction : restrictions)
        EXPECT_TRUE(RestrictionRoundTrips(*restriction)) << "kind " << restriction->GetKind();
}

// Compares the written bytes with a sequence spelled out by hand. A round trip cannot do this,
// since a writer and a reader that share the same wrong order would still agree. The expected body
// is 20 bytes: 7 for the header, 5 for field id and exclude, 8 for the two bounds.
TEST(RestrictionTest, HeaderAndBodyBytesAreInWireOrder) {
    TestIntRange restriction;
    // Field number 9 of event definition 5, so the two halves of the id differ and a swap would
    // show.
    restriction.m_fieldId = 0x00050009;
    restriction.m_exclude = 1;
    restriction.m_not = 1;
    restriction.m_low = 3;
    restriction.m_high = 8;
    CAXReqBuffer expected;
    expected.WriteShort(kRestrictionIntRange).WriteInt(ax::testing::kTestRecordKind).WriteByte(1);
    expected.WriteInt(0x00050009).WriteByte(1).WriteInt(3).WriteInt(8);
    const std::vector<uint8_t> body = ax::testing::WrittenBody(restriction);
    EXPECT_EQ(body, ax::testing::Body(expected));
    // The record kind's first letter is its most significant byte.
    EXPECT_EQ(std::string(body.begin() + 2, body.begin() + 6), "crst");
}

// Expects the RestrictionError numbers themselves. No case sets a field id, so the results depend
// on the bounds, texts and lists alone.
TEST(RestrictionTest, ValidationCodes) {
    struct Case {
        const char* label;
        std::function<CFieldRestriction*()> make;
        int32_t code;
    };
    // The three helpers return raw pointers; the loop below takes ownership of what they make.
    auto ints = [](int32_t low, int32_t high) {
        auto* r = new TestIntRange();
        r->m_low = low;
        r->m_high = high;
        return r;
    };
    auto doubles = [](double low, double high) {
        auto* r = new TestDoubleRange();
        r->m_low = low;
        r->m_high = high;
        return r;
    };
    auto texts = [](const char* from, const char* through) {
        auto* r = new TestStringRange();
        r->m_from.Assign(from);
        r->m_through.Assign(through);
        return r;
    };
    // A single open bound must not be compared as a number: 5 to -1 is valid although -1 is less
    // than 5. The text pair "a" to "B" shows that case is ignored, because by character code 'a'
    // (97) comes after 'B' (66) and the range would count as reversed.
    const Case cases[] = {
        {"initial integer range", [&] { return ints(0, 0); }, 0},
        {"integer range without bounds", [&] { return ints(-1, -1); }, 1},
        {"integer range reversed", [&] { return ints(5, 2); }, 1},
        {"integer range with only a low bound", [&] { return ints(5, -1); }, 0},
        {"decimal range without bounds", [&] { return doubles(-1.0, -1.0); }, 1},
        {"decimal range reversed", [&] { return doubles(2.5, 1.0); }, 1},
        {"decimal range with only a high bound", [&] { return doubles(-1.0, 1.0); }, 0},
        {"text range empty", [&] { return texts("", ""); }, 4},
        {"text range reversed ignoring case", [&] { return texts("b", "A"); }, 4},
        {"text range in order ignoring case", [&] { return texts("a", "B"); }, 0},
        {"text range open end", [&] { return texts("z", ""); }, 0},
        {"empty item list", [] { return new TestItems(); }, 5},
        {"contains never fails", [] { return new TestContains(); }, 0},
        {"two-state never fails", [] { return new TestBistate(); }, 0},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CFieldRestriction> restriction(c.make());
        EXPECT_EQ(restriction->GetValidationError(), c.code) << c.label;
    }
}

// Covers how each kind turns text into fields: what opens a bound, what is clamped, how a flag is
// normalised and which tags a kind refuses.
TEST(RestrictionTest, TaggedValuesClampAndParse) {
    TestIntRange ints;
    // An empty text opens the bound (-1), while a negative number becomes 0. Without that clamp, a
    // typed "-1" could not be told from an open bound.
    EXPECT_TRUE(ints.SetFromTaggedValue(AXFourCC("FROM"), CAXString("")));
    EXPECT_TRUE(ints.SetFromTaggedValue(AXFourCC("THRU"), CAXString("-5")));
    EXPECT_EQ(ints.m_low, -1);
    EXPECT_EQ(ints.m_high, 0);
    // Parsing stops at the first character that is not a digit, so "12abc" gives 12.
    ints.SetFromTaggedValue(AXFourCC("THRU"), CAXString("12abc"));
    EXPECT_EQ(ints.m_high, 12);
    // A tag that belongs to another kind is reported as unknown by returning false.
    EXPECT_FALSE(ints.SetFromTaggedValue(AXFourCC("CONT"), CAXString("1")));

    TestDoubleRange doubles;
    // Values outside 0 to 999999 become 0 instead of the nearest limit: 1000000 gives 0, and
    // 999999 is still accepted. Text that is not a number also gives 0, and just the empty text
    // opens the bound.
    const std::pair<const char*, double> decimalCases[] = {
        {"1000000", 0.0}, {"-3", 0.0}, {"", -1.0}, {"2.5", 2.5}, {"999999", 999999.0}, {"x", 0.0}};
    for (const auto& [text, value] : decimalCases) {
        doubles.SetFromTaggedValue(AXFourCC("FROM"), CAXString(text));
        EXPECT_EQ(doubles.m_low, value) << text;
    }

    TestItems items;
    items.SetFromTaggedValue(AXFourCC("LIST"), CAXString("8"));
    // A second list replaces the first, so 8 is gone afterwards. The gap between the two commas is
    // skipped and does not become id 0, which would mean "no value".
    items.SetFromTaggedValue(AXFourCC("LIST"), CAXString("3,17,,4"));
    EXPECT_EQ(Ids(items.GetItemIds()), (std::vector<int32_t>{3, 17, 4}));

    TestContains contains;
    contains.SetFromTaggedValue(AXFourCC("CONT"), CAXString("abc"));
    // Any non-zero number sets the flag to exactly 1, which keeps the written byte uniform.
    contains.SetFromTaggedValue(AXFourCC("EXCL"), CAXString("7"));
    EXPECT_STREQ(contains.m_search.GetCString(), "abc");
    EXPECT_EQ(contains.m_exclude, 1);
    contains.SetFromTaggedValue(AXFourCC("EXCL"), CAXString("0"));
    EXPECT_EQ(contains.m_exclude, 0);

    TestStringRange range;
    range.SetFromTaggedValue(AXFourCC("FROM"), CAXString("a"));
    range.SetFromTaggedValue(AXFourCC("THRU"), CAXString("m"));
    EXPECT_STREQ(range.m_through.GetCString(), "m");

    TestBistate bistate;
    // Just "2" selects the second state; the other numbers here fall back to the first, including
    // one too large in magnitude for 32 bits.
    const std::pair<const char*, uint8_t> stateCases[] = {
        {"2", 1}, {"1", 0}, {"3", 0}, {"0", 0}, {"-99999999999", 0}};
    for (const auto& [text, exclude] : stateCases) {
        // Starts from a value the setter never produces, so a call that left the flag untouched
        // would be noticed.
        bistate.m_exclude = 9;
        bistate.SetFromTaggedValue(AXFourCC("BUTN"), CAXString(text));
        EXPECT_EQ(bistate.m_exclude, exclude) << text;
    }
    // The exclude flag of a two-state condition is set through "BUTN", so this kind refuses the
    // general exclude tag.
    EXPECT_FALSE(bistate.SetFromTaggedValue(AXFourCC("EXCL"), CAXString("1")));
}

TEST(RestrictionTest, SetItemIdsTakesTheArray) {
    TestItems items;
    // Not deleted in this test, because SetItemIds hands the array over to the restriction.
    auto* ids = new CAdvDynamicArray(4);
    ids->AppendValue(5);
    items.SetItemIds(ids);
    // Passing the array already held must keep it. Deleting the old one first would leave the
    // restriction with a dangling pointer.
    items.SetItemIds(ids);
    EXPECT_EQ(&items.GetItemIds(), ids);
    // Passing none deletes the held array, so ids must not be used after this call. The
    // restriction gets an empty array in its place, which keeps the reference from GetItemIds
    // valid.
    items.SetItemIds(nullptr);
    EXPECT_EQ(items.GetItemIds().GetCount(), 0);
}

// An empty search text asks for blank values, and a missing value counts as blank. With a search
// text, a missing value simply does not contain it.
TEST(RestrictionTest, TextContainsIgnoresCaseAndTreatsEmptySearchAsBlank) {
    struct Case {
        const char* search;
        uint8_t exclude;
        const char* value;  // null: the record has no value
        bool passes;
    };
    const Case cases[] = {
        {"Abc", 0, "xxABCxx", true},  {"Abc", 0, "ab", false}, {"Abc", 0, nullptr, false},
        {"Abc", 1, "xxabcxx", false}, {"", 0, nullptr, true},  {"", 0, "", true},
        {"", 0, "x", false},          {"", 1, "x", true},      {"", 1, "", false},
    };
    for (const Case& c : cases) {
        TestContains restriction;
        restriction.m_fieldId = kField;
        restriction.m_search.Assign(c.search);
        restriction.m_exclude = c.exclude;
        // Makes the lower-cased copy of the search text that the match uses; setting m_search
        // alone does not update it.
        restriction.PrepareForMatching();
        TestRecord record;
        // For a null case nothing is stored, so the record has no value at all, which differs from
        // holding an empty text.
        if (c.value != nullptr) record.texts[kField] = c.value;
        EXPECT_EQ(restriction.IsMatch(&record, 0, nullptr), c.passes)
            << c.search << "/" << int(c.exclude) << "/" << (c.value ? c.value : "(none)");
    }

    TestContains multi;
    multi.m_fieldId = kField;
    multi.PrepareForMatching();
    TestRecord noEntries;
    // The field exists but has no entries. Even the test for blank fails then, because there is no
    // entry that could pass.
    noEntries.textLists[kField] = {};
    EXPECT_FALSE(multi.IsMatch(&noEntries, 0, nullptr));
    TestRecord entries;
    // The search text is still empty, so it is the second, blank entry that passes.
    entries.textLists[kField] = {"filled", ""};
    EXPECT_TRUE(multi.IsMatch(&entries, 0, nullptr));
    // The new search text needs another preparation before it takes effect; "FIL" then finds
    // "filled" without regard to case.
    multi.m_search.Assign("FIL");
    multi.PrepareForMatching();
    EXPECT_TRUE(multi.IsMatch(&entries, 0, nullptr));
}

TEST(RestrictionTest, TextRangeComparesCaseInsensitivelyOrNaturally) {
    struct Case {
        const char* from;
        const char* through;
        const char* value;
        bool natural;
        bool passes;
    };
    // The value "2.9" against a start of "2.10" separates the two orders. Compared as text, '9'
    // follows '1', so it lies in the range; compared naturally, 9 is less than 10, so it does not.
    // A range open at both ends passes nothing.
    const Case cases[] = {
        {"2.10", "", "2.9", false, true}, {"2.10", "", "2.9", true, false}, {"b", "d", "C", false, true},
        {"b", "d", "e", false, false},    {"", "d", "A", false, true},      {"", "", "A", false, false},
    };
    for (const Case& c : cases) {
        TestStringRange restriction;
        restriction.m_fieldId = kField;
        restriction.m_from.Assign(c.from);
        restriction.m_through.Assign(c.through);
        TestRecord record;
        record.texts[kField] = c.value;
        // The record decides which comparison applies, not the restriction.
        record.naturalOrder = c.natural;
        EXPECT_EQ(restriction.IsMatch(&record, 0, nullptr), c.passes)
            << c.from << ".." << c.through << " " << c.value;
    }
}

TEST(RestrictionTest, NumberRangesTreatMinusOneAsOpenBound) {
    struct Case {
        int32_t low, high, value;
        bool passes;
    };
    // With low -1, even -40 passes an upper bound of 5, because -1 is not used as a limit. When
    // both bounds are open nothing passes, not even the value -1.
    const Case cases[] = {
        {0, 0, 0, true},   {0, 0, 1, false}, {-1, 5, 5, true},  {-1, 5, -40, true},
        {-1, 5, 6, false}, {3, -1, 3, true}, {3, -1, 2, false}, {-1, -1, -1, false},
    };
    for (const Case& c : cases) {
        TestIntRange ints;
        ints.m_low = c.low;
        ints.m_high = c.high;
        EXPECT_EQ(ints.TestValue(c.value), c.passes) << c.low << ".." << c.high << " " << c.value;
        // The same table serves decimals, since the integer -1 converts to exactly -1.0, the open
        // bound of that kind.
        TestDoubleRange doubles;
        doubles.m_low = c.low;
        doubles.m_high = c.high;
        EXPECT_EQ(doubles.TestValue(c.value), c.passes) << c.low << ".." << c.high << " " << c.value;
    }
    // Just -1.0 itself is open. A low bound of -1.5 is a real limit, which -1.5 meets and -1.6
    // does not.
    TestDoubleRange doubles;
    doubles.m_low = -1.5;
    doubles.m_high = 2.0;
    EXPECT_TRUE(doubles.TestValue(-1.5));
    EXPECT_FALSE(doubles.TestValue(-1.6));
}

TEST(RestrictionTest, ItemListsAndTwoStatesApplyTheirFlags) {
    TestRecord record;
    record.numbers[kField] = 7;
    record.flags[kField] = true;

    TestItems empty;
    empty.m_fieldId = kField;
    // Counts through the four flag combinations, with bit 0 as exclude and bit 1 as not. An empty
    // list must fail under all of them, so its result cannot simply be passed through the flags,
    // which would turn it into a pass.
    for (uint8_t flags = 0; flags < 4; ++flags) {
        empty.m_exclude = flags & 1;
        empty.m_not = flags >> 1;
        EXPECT_FALSE(empty.IsMatch(&record, 0, nullptr)) << int(flags);
    }

    TestItems items;
    items.m_fieldId = kField;
    // The id -2 stands for the user given to IsMatch. The record holds 7, so it passes for user 7
    // and fails for user 3, until exclude reverses that.
    items.SetFromTaggedValue(AXFourCC("LIST"), CAXString("-2"));
    EXPECT_TRUE(items.IsMatch(&record, 7, nullptr));
    EXPECT_FALSE(items.IsMatch(&record, 3, nullptr));
    items.m_exclude = 1;
    EXPECT_TRUE(items.IsMatch(&record, 3, nullptr));

    struct Case {
        uint8_t exclude, negated;
        bool value, passes;
    };
    // The value is compared with the exclude flag first, and the not flag is applied afterwards.
    // For exclude 1, not 1 and value true: true differs from true is false, which the not flag
    // turns into a pass.
    const Case states[] = {
        {0, 0, true, true},  {0, 0, false, false}, {1, 0, true, false},
        {1, 0, false, true}, {1, 1, true, true},   {0, 1, true, false},
    };
    for (const Case& c : states) {
        TestBistate bistate;
        bistate.m_fieldId = kField;
        bistate.m_exclude = c.exclude;
        bistate.m_not = c.negated;
        record.flags[kField] = c.value;
        EXPECT_EQ(bistate.IsMatch(&record, 0, nullptr), c.passes)
            << int(c.exclude) << int(c.negated) << c.value;
    }
}

TEST(RestrictionTest, ConditionTextsNameTheFieldAndTheTest) {
    NamingLookup lookup;
    // Just this field gets a name. The cases with field 702 and field -1 therefore expect an empty
    // text.
    lookup.fieldNames[kField] = "Build";
    struct Case {
        std::function<CFieldRestriction*()> make;
        const char* text;
    };
    auto contains = [](const char* search, uint8_t exclude) {
        auto* r = MakeRestriction<TestContains>(kField, exclude);
        r->m_search.Assign(search);
        return r;
    };
    auto range = [](const char* from, const char* through, uint8_t exclude) {
        auto* r = MakeRestriction<TestStringRange>(kField, exclude);
        r->m_from.Assign(from);
        r->m_through.Assign(through);
        return r;
    };
    auto ints = [](int32_t low, int32_t high, uint8_t exclude) {
        auto* r = MakeRestriction<TestIntRange>(kField, exclude);
        r->m_low = low;
        r->m_high = high;
        return r;
    };
    auto doubles = [](double low, double high, uint8_t exclude) {
        auto* r = MakeRestriction<TestDoubleRange>(kField, exclude);
        r->m_low = low;
        r->m_high = high;
        return r;
    };
    const Case cases[] = {
        {[&] { return contains("x y", 0); }, "Build contains the string \"x y\""},
        {[&] { return contains("x", 1); }, "Build does not contain the string \"x\""},
        {[&] { return contains("", 0); }, "Build is blank"},
        {[&] { return contains("", 1); }, "Build is not blank"},
        {[&] { return range("a", "c", 0); }, "Build is between \"a\" and \"c\""},
        {[&] { return range("a", "c", 1); }, "Build is not between \"a\" and \"c\""},
        {[&] { return range("", "c", 0); }, "Build is less than or equal to \"c\""},
        {[&] { return range("", "c", 1); }, "Build is not less than \"c\""},
        {[&] { return range("a", "", 0); }, "Build is greater than or equal to \"a\""},
        {[&] { return range("a", "", 1); }, "Build is not greater than \"a\""},
        {[&] { return range("", "", 0); }, "Build"},
        {[&] { return ints(2, 9, 0); }, "Build is between 2 and 9"},
        {[&] { return ints(2, 9, 1); }, "Build is not between 2 and 9"},
        {[&] { return ints(-1, 9, 0); }, "Build is less than or equal to 9"},
        {[&] { return ints(-1, 9, 1); }, "Build is not less than 9"},
        {[&] { return ints(2, -1, 0); }, "Build is greater than or equal to 2"},
        {[&] { return ints(2, -1, 1); }, "Build is not greater than 2"},
        {[&] { return doubles(0.5, 2.25, 0); }, "Build is between 0.5 and 2.25"},
        {[&] { return doubles(0.5, -1.0, 1); }, "Build is not greater than 0.5"},
        {[&] { return doubles(-1.0, 3.0, 0); }, "Build is less than or equal to 3"},
        {[] { return MakeRestriction<TestItems>(kField); }, "Buildin list < >"},
        {[] { return MakeRestriction<TestBistate>(kField); }, ""},
        {[] { return MakeRestriction<TestIntRange>(-1); }, ""},
        {[] { return MakeRestriction<TestIntRange>(702); }, ""},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CFieldRestriction> restriction(c.make());
        // AppendDescription adds to what the text already holds, so each case starts with a new
        // one.
        CAXString text;
        restriction->AppendDescription(text, &lookup);
        EXPECT_STREQ(text.GetCString(), c.text);
    }
}

TEST(RestrictionTest, CloneCopiesContentsIntoANewObject) {
    auto original = std::unique_ptr<TestItems>(MakeRestriction<TestItems>(kField, 1));
    original->SetFromTaggedValue(AXFourCC("LIST"), CAXString("4,5"));
    std::unique_ptr<CFieldRestriction> copy(original->Clone());
    ASSERT_NE(copy, nullptr);
    // Equal bytes alone would not prove that the clone has the same class, so that is checked
    // separately.
    ASSERT_NE(dynamic_cast<TestItems*>(copy.get()), nullptr);
    EXPECT_EQ(ax::testing::WrittenBody(*copy), ax::testing::WrittenBody(*original));
    // Each restriction deletes its own array. A shared one would be deleted twice and would let a
    // change in the copy reach the original.
    EXPECT_NE(&static_cast<TestItems*>(copy.get())->GetItemIds(), &original->GetItemIds());
}

}  // namespace
