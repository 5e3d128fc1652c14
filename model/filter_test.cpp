/*
 * Checks single filters: how they travel through a request buffer, validate and edit their rows,
 * describe themselves as text, take values from tagged text and are narrowed by an extra row in
 * front. Row and Append build filters from one-letter rows, and Describe fills the identifying
 * fields that wire tests look for afterwards. Defect filters get their restrictions from an
 * installed factory, so reading or creating them needs a ScopedDefectFactory first, while
 * TestFilter reads its rows without one. Row positions start at 1.
 */
#include "model/filter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/values/ax_req_buffer.h"
#include "model/field_security.h"
#include "model/filter_test_fixture.h"
#include "model/record_kinds.h"
#include "testing/wire.h"

namespace {

using ax::testing::MakeRestriction;
using ax::testing::MakeRow;
using ax::testing::NamingLookup;
using ax::testing::RoundTrips;
using ax::testing::ScopedDefectFactory;
using ax::testing::TestBistate;
using ax::testing::TestContains;
using ax::testing::TestDateRange;
using ax::testing::TestDoubleRange;
using ax::testing::TestFactory;
using ax::testing::TestFilter;
using ax::testing::TestIntRange;
using ax::testing::TestItems;
using ax::testing::TestRecord;
using ax::testing::TestStringRange;

// Rows named A, B, C ... test the fields 701, 702, 703 ...
int32_t FieldOf(char name) {
    return 701 + (name - 'A');
}

// The range 1 to 1 lets a record pass when its field holds exactly 1, so a test can switch a row
// on or off through one number.
FilterRow* Row(char name, int32_t connector = kConnectorAnd, int16_t open = 0, int16_t close = 0,
               uint8_t negated = 0) {
    auto* restriction = MakeRestriction<TestIntRange>(FieldOf(name));
    restriction->m_low = 1;
    restriction->m_high = 1;
    return MakeRow(restriction, connector, open, close, negated);
}

void Append(CFilter& filter, FilterRow* row) {
    filter.InsertRow(filter.GetRowCount() + 1, row);
}

// One row of every restriction kind.
void AddEveryKind(CFilter& filter) {
    // The order matters to the round trip test: row 1 is negated, joined by OR and opens a
    // parenthesis that row 2 closes, and row 4 carries a field id wider than 16 bits.
    auto* contains = MakeRestriction<TestContains>(401, 1);
    contains->m_search.Assign("crash");
    Append(filter, MakeRow(contains, kConnectorOr, 1, 0, 1));
    auto* range = MakeRestriction<TestStringRange>(501);
    range->m_from.Assign("1.0");
    Append(filter, MakeRow(range, kConnectorAnd, 0, 1));
    auto* dates = MakeRestriction<TestDateRange>(601);
    dates->SetLastPeriod(7, kUnitDays);
    Append(filter, MakeRow(dates, 0));
    Append(filter, MakeRow(MakeRestriction<TestIntRange>(0x00030701)));
    auto* decimals = MakeRestriction<TestDoubleRange>(801);
    decimals->m_high = 2.5;
    Append(filter, MakeRow(decimals));
    auto* items = MakeRestriction<TestItems>(901);
    items->SetFromTaggedValue(AXFourCC("LIST"), CAXString("-2,4"));
    Append(filter, MakeRow(items));
    Append(filter, MakeRow(MakeRestriction<TestBistate>(1001, 1)));
}

int32_t FilterTag(const char* code) {
    // The first character lands in the highest byte, so NAME becomes 0x4E414D45. Going through
    // uint8_t keeps a character above 127 from spreading its sign bit over the other bytes.
    return static_cast<int32_t>((uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
                                (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3])));
}

void Describe(CFilterBase& filter, int32_t id, const char* name) {
    filter.m_recordId = id;
    filter.m_name.Assign(name);
    filter.m_owner = 12;
    filter.m_accessStatus = 5;
}

TEST(FilterTest, FiltersRoundTrip) {
    ScopedDefectFactory factory(&ax::testing::TestRestrictionFactory());

    CFilterBase base;
    Describe(base, 3, "Mine");
    base.m_type = 7;
    CFilterBase baseCopy;
    ASSERT_TRUE(RoundTrips(base, baseCopy));
    EXPECT_EQ(baseCopy.m_type, 7);
    EXPECT_EQ(baseCopy.m_accessStatus, 5);

    CDefectFilter empty;
    ASSERT_TRUE(RoundTrips(empty));

    CDefectFilter full;
    Describe(full, 9, "Open crashes");
    full.m_description.Assign("every kind of row");
    AddEveryKind(full);
    CDefectFilter fullCopy;
    ASSERT_TRUE(RoundTrips(full, fullCopy));
    ASSERT_EQ(fullCopy.GetRowCount(), 7);
    EXPECT_EQ(fullCopy.GetRow(1)->m_not, 1);
    EXPECT_EQ(fullCopy.GetRow(1)->m_connector, kConnectorOr);
    EXPECT_EQ(fullCopy.GetRow(2)->m_closeCount, 1);
    EXPECT_EQ(fullCopy.GetRow(4)->m_restriction->m_fieldId, 0x00030701);
    EXPECT_EQ(fullCopy.m_type, kFilterTypeDefect);

    TestFilter test;
    AddEveryKind(test);
    ASSERT_TRUE(RoundTrips(test));
}

TEST(FilterTest, BriefFormIsTypeNameOwnerAccess) {
    CDefectFilter filter;
    Describe(filter, 4, "ab");
    Append(filter, Row('A'));
    CAXReqBuffer expected;
    // The body holds the record id, two zero bytes, a short of 1, the name, the owner and the
    // access status. The row added above must not appear in it.
    expected.WriteInt(4).WriteByte(0).WriteByte(0).WriteShort(1).WriteText("ab").WriteInt(12).WriteShort(5);
    CAXReqBuffer brief;
    filter.WriteBaseToBuffer(brief);
    EXPECT_EQ(ax::testing::Body(brief), ax::testing::Body(expected));

    CFilterBase base;
    EXPECT_EQ(base.m_type, kFilterTypeBase);
    EXPECT_EQ(base.m_owner, 0);
    EXPECT_EQ(base.m_accessStatus, kFilterShared);
}

// Validation fails because of row 1, as the connector of the last row is not looked at. Writing
// replaces both the missing connector and the unknown 9 with AND, so the copy is valid although
// the original was not.
TEST(FilterTest, WritingTurnsAMissingConnectorIntoAnd) {
    TestFilter filter;
    Append(filter, Row('A', kConnectorNone));
    Append(filter, Row('B', 9));
    EXPECT_EQ(filter.ValidateRows(), kFilterMissingConnector);
    TestFilter copy;
    ASSERT_TRUE(RoundTrips(filter, copy));
    EXPECT_EQ(copy.GetRow(1)->m_connector, kConnectorAnd);
    EXPECT_EQ(copy.GetRow(2)->m_connector, kConnectorAnd);
    EXPECT_EQ(copy.ValidateRows(), kFilterRowsValid);
}

TEST(FilterTest, AnUnknownRestrictionKindStopsTheReadAndTheFilterMatchesNothing) {
    TestFilter written;
    Describe(written, 2, "unknown kinds");
    Append(written, Row('A'));
    Append(written, Row('B'));
    CAXReqBuffer buffer;
    written.WriteToBuffer(buffer);
    buffer.SetPosition(CAXReqBuffer::kHeaderSize);
    CDefectFilter reader;  // no restriction factory installed
    EXPECT_FALSE(reader.ReadFromBuffer(buffer));
    EXPECT_STREQ(reader.m_name.GetCString(), "unknown kinds");
    // Row 1 stays in the filter without a restriction, and row 2 is not read, since reading stops
    // at the first kind that cannot be created.
    ASSERT_EQ(reader.GetRowCount(), 1);
    EXPECT_EQ(reader.GetRow(1)->m_restriction, nullptr);
    EXPECT_EQ(reader.ValidateRows(), kFilterMissingRestriction);
    TestRecord record;
    // A filter left in this state rejects the record instead of ignoring the incomplete row, so a
    // failed read does not widen a result.
    EXPECT_FALSE(reader.IsMatch(&record, 0, nullptr));

    CAXReqBuffer huge;
    huge.WriteInt(1).WriteByte(0).WriteByte(0).WriteShort(1).WriteText("x").WriteInt(0).WriteShort(1);
    // An empty description is followed by a count of 1000000 rows with nothing behind it. The read
    // has to fail without leaving a row in the filter.
    huge.WriteText("").WriteInt(1000000);
    huge.SetPosition(CAXReqBuffer::kHeaderSize);
    TestFilter hugeReader;
    EXPECT_FALSE(hugeReader.ReadFromBuffer(huge));
    EXPECT_EQ(hugeReader.GetRowCount(), 0);
}

TEST(FilterTest, BodiesCutShortReadWithoutHarm) {
    ScopedDefectFactory factory(&ax::testing::TestRestrictionFactory());
    CDefectFilter filter;
    Describe(filter, 9, "cut");
    AddEveryKind(filter);
    CAXReqBuffer whole;
    whole.Reset();
    filter.WriteToBuffer(whole);
    // Each length from the bare header up to one byte less than the full message is tried, so the
    // cut falls at every place inside names, counts and rows. Each read must report failure and
    // may keep no more than the original 7 rows.
    for (uint32_t size = CAXReqBuffer::kHeaderSize; size < whole.GetLength(); ++size) {
        CAXReqBuffer cut;
        ASSERT_NE(cut.LoadMessage(whole.GetData(), size), 0u);
        CDefectFilter reader;
        EXPECT_FALSE(reader.ReadFromBuffer(cut)) << size;
        EXPECT_LE(reader.GetRowCount(), filter.GetRowCount()) << size;
    }
}

// Unlike an unknown kind, a missing restriction does not end the read: row 2 keeps its close count
// of 2, and row 3 still arrives with its restriction.
TEST(FilterTest, ARowWithoutRestrictionTravelsAsKindZero) {
    TestFilter filter;
    Append(filter, Row('A', kConnectorOr));
    Append(filter, MakeRow(nullptr, kConnectorAnd, 0, 2));
    Append(filter, Row('C'));
    TestFilter copy;
    ASSERT_TRUE(RoundTrips(filter, copy));
    ASSERT_EQ(copy.GetRowCount(), 3);
    EXPECT_EQ(copy.GetRow(2)->m_restriction, nullptr);
    EXPECT_EQ(copy.GetRow(2)->m_closeCount, 2);
    EXPECT_NE(copy.GetRow(3)->m_restriction, nullptr);
}

TEST(FilterTest, ValidateRowsReportsTheFirstFailingRow) {
    struct Case {
        const char* label;
        std::vector<std::vector<int32_t>> rows;  // {connector, open, close}; connector -1: no restriction
        int32_t result;
    };
    // Parentheses are judged row by row: a close in row 1 before an open in row 2 fails although
    // the totals agree, while 2 opens against 1 close leave one open. In the last case row 1 lacks
    // a connector and also closes too early; the connector is what gets reported, so that check
    // comes first. A connector of 0 passes in the last row.
    const Case cases[] = {
        {"no rows", {}, kFilterRowsValid},
        {"balanced", {{kConnectorOr, 1, 0}, {kConnectorAnd, 0, 1}, {0, 0, 0}}, kFilterRowsValid},
        {"last connector ignored", {{kConnectorAnd, 0, 0}, {0, 0, 0}}, kFilterRowsValid},
        {"missing restriction", {{kConnectorAnd, 0, 0}, {-1, 0, 0}}, kFilterMissingRestriction},
        {"missing connector", {{0, 0, 0}, {kConnectorAnd, 0, 0}}, kFilterMissingConnector},
        {"close before open", {{kConnectorAnd, 0, 1}, {kConnectorAnd, 1, 0}}, kFilterMoreCloseParentheses},
        {"open left", {{kConnectorAnd, 2, 0}, {kConnectorAnd, 0, 1}}, kFilterMoreOpenParentheses},
        {"first failure decides", {{0, 0, 1}, {-1, 0, 0}}, kFilterMissingConnector},
    };
    for (const Case& c : cases) {
        TestFilter filter;
        for (const auto& shape : c.rows) {
            FilterRow* row = shape[0] == -1 ? MakeRow(nullptr) : Row('A', shape[0]);
            row->m_openCount = static_cast<int16_t>(shape[1]);
            row->m_closeCount = static_cast<int16_t>(shape[2]);
            Append(filter, row);
        }
        EXPECT_EQ(filter.ValidateRows(), c.result) << c.label;
    }
}

TEST(FilterTest, SummaryNamesRowsWithParenthesesAndConnectors) {
    NamingLookup lookup;
    lookup.fieldNames = {{FieldOf('A'), "Alpha"}, {FieldOf('B'), "Beta"}, {FieldOf('C'), "Gamma"}};
    TestFilter filter;
    CAXString text("stale");
    // The text starts as stale to show that the method replaces its target, even when there are no
    // rows.
    filter.GetDescription(text, &lookup);
    EXPECT_STREQ(text.GetCString(), "");

    Append(filter, Row('A', kConnectorOr, 1));
    Append(filter, Row('B', kConnectorAnd, 0, 1));
    Append(filter, Row('C', kConnectorOr));
    filter.GetDescription(text, &lookup);
    // The OR of row 3 is left out, since a connector is written between rows and row 3 is the
    // last.
    EXPECT_STREQ(text.GetCString(), "( [Alpha]  OR  [Beta] ) AND  [Gamma] ");

    TestFilter negated;
    Append(negated, Row('A', 0, 0, 0, 1));
    Append(negated, Row('D'));
    negated.GetDescription(text, &lookup);
    EXPECT_STREQ(text.GetCString(), "NOT  [Alpha]   ");
}

// The editor's condition text uses each restriction's own description, so
// two spaces stand on each side of a connector.
TEST(FilterTest, ConditionTextShowsEachRestrictionsDescription) {
    NamingLookup lookup;
    lookup.fieldNames = {{FieldOf('A'), "Alpha"}, {FieldOf('B'), "Beta"}};
    TestFilter filter;
    CAXString text("stale");
    filter.GetConditionText(text, &lookup);
    EXPECT_STREQ(text.GetCString(), "");

    Append(filter, Row('A', kConnectorOr, 1, 0, 1));
    Append(filter, Row('B', kConnectorAnd, 0, 1));
    CAXString first, second;
    // The expected text is put together from the restrictions' own output, so it does not depend
    // on their wording. The check that follows makes sure that this output is not empty.
    filter.GetRow(1)->m_restriction->AppendDescription(first, &lookup);
    filter.GetRow(2)->m_restriction->AppendDescription(second, &lookup);
    ASSERT_FALSE(first.IsEmpty());
    filter.GetConditionText(text, &lookup);
    const std::string expected =
        std::string("NOT ( ") + first.GetCString() + "  OR  " + second.GetCString() + " )";
    EXPECT_EQ(std::string(text.GetCString()), expected);

    // A connector that is neither AND nor OR adds nothing between the rows.
    filter.GetRow(1)->m_connector = 0;
    filter.GetConditionText(text, &lookup);
    EXPECT_EQ(std::string(text.GetCString()),
              std::string("NOT ( ") + first.GetCString() + "  " + second.GetCString() + " )");
}

TEST(FilterTest, DefectFilterTaggedValues) {
    struct Case {
        const char* tag;
        const char* text;
        int32_t result;
    };
    // A result of 3 is not a refusal: the empty NAME and SHAR values still take effect, as the
    // checks after the loop show. With OWNR the result is 2 and the owner stays 0, so nothing was
    // stored.
    const Case cases[] = {
        {"NAME", "Hot", 0}, {"NAME", "", 3}, {"DESC", "desc", 0},
        {"SHAR", "0", 0},   {"SHAR", "", 3}, {"OWNR", "5", 2},
    };
    for (const Case& c : cases) {
        CDefectFilter filter;
        filter.m_name.Assign("old");
        filter.m_accessStatus = 4;
        EXPECT_EQ(filter.SetFieldFromText(FilterTag(c.tag), CAXString(c.text)), c.result) << c.tag << "/" << c.text;
    }
    CDefectFilter filter;
    // For SHAR the text 0 still means shared; it is the empty text that makes the filter private.
    filter.SetFieldFromText(AXFourCC("SHAR"), CAXString("0"));
    EXPECT_EQ(filter.m_accessStatus, kFilterShared);
    filter.SetFieldFromText(AXFourCC("SHAR"), CAXString(""));
    EXPECT_EQ(filter.m_accessStatus, kFilterPrivate);
    filter.SetFieldFromText(AXFourCC("DESC"), CAXString("d"));
    filter.SetFieldFromText(AXFourCC("NAME"), CAXString(""));
    EXPECT_STREQ(filter.m_description.GetCString(), "d");
    EXPECT_TRUE(filter.m_name.IsEmpty());
    EXPECT_EQ(filter.SetFieldFromText(AXFourCC("OWNR"), CAXString("5")), 2);
    EXPECT_EQ(filter.m_owner, 0);

    filter.m_accessStatus = kFilterShared;
    filter.ClearTabCheckBoxes(2);
    EXPECT_EQ(filter.m_accessStatus, kFilterPrivate);
}

TEST(FilterTest, FieldValuesForListWindows) {
    CDefectFilter filter;
    filter.m_name.Assign("n");
    filter.m_description.Assign("d");
    filter.m_owner = 6;
    filter.m_accessStatus = 3;
    AXFieldValue value;
    int32_t kind = 0;
    // Fields 1 to 4 are the name, description, owner and access status, the same numbers as in
    // FilterSortKey. Text comes back as a pointer to the filter's own member, so it must not be
    // used after the filter is gone. The owner comes back as a number, with the user record kind
    // telling what the number refers to.
    ASSERT_TRUE(filter.GetFieldValue(1, value, kind, nullptr));
    EXPECT_EQ(value.text, &filter.m_name);
    EXPECT_EQ(kind, kValueText);
    ASSERT_TRUE(filter.GetFieldValue(2, value, kind, nullptr));
    EXPECT_EQ(value.text, &filter.m_description);
    ASSERT_TRUE(filter.GetFieldValue(3, value, kind, nullptr));
    EXPECT_EQ(value.number, 6);
    EXPECT_EQ(kind, kRecordKindUser);
    ASSERT_TRUE(filter.GetFieldValue(4, value, kind, nullptr));
    EXPECT_EQ(value.number, 3);
    EXPECT_EQ(kind, 8);
    EXPECT_FALSE(filter.GetFieldValue(5, value, kind, nullptr));
    CFilterBase base;
    EXPECT_FALSE(base.GetFieldValue(2, value, kind, nullptr));
}

TEST(FilterTest, RowEditingKeepsOrderAndOwnership) {
    TestFilter filter;
    Append(filter, Row('B'));
    // Positions outside the list are pulled to its ends: from B, inserting at 0 gives A B, at 99
    // gives A B D, and at 3 gives A B C D.
    filter.InsertRow(0, Row('A'));
    filter.InsertRow(99, Row('D'));
    filter.InsertRow(3, Row('C'));
    ASSERT_EQ(filter.GetRowCount(), 4);
    for (int32_t i = 1; i <= 4; ++i)
        EXPECT_EQ(filter.GetRow(i)->m_restriction->m_fieldId, FieldOf(static_cast<char>('A' + i - 1)));
    EXPECT_EQ(filter.GetRow(0), nullptr);
    EXPECT_EQ(filter.GetRow(5), nullptr);
    // Removing at 0 or 5 changes nothing; removing row 2 takes B out and leaves A, C, D.
    filter.RemoveRow(0);
    filter.RemoveRow(5);
    filter.RemoveRow(2);
    EXPECT_EQ(filter.GetRowCount(), 3);
    EXPECT_EQ(filter.GetRow(2)->m_restriction->m_fieldId, FieldOf('C'));

    CAdvDynamicArray ids;
    ids.AppendValue(FieldOf('C'));
    Append(filter, Row('A'));
    // The rows are now A, C, D, A, and the array already holds C. Ids already present are skipped,
    // so the array ends as C, A, D.
    filter.CollectFieldIds(ids);
    ASSERT_EQ(ids.GetCount(), 3);
    EXPECT_EQ(ids.GetValueAt(2), FieldOf('A'));
    EXPECT_EQ(ids.GetValueAt(3), FieldOf('D'));
}

TEST(FilterTest, PrependCheckDecidesOnParentheses) {
    struct Case {
        const char* label;
        std::vector<std::vector<int32_t>> rows;  // {connector, open, close}
        bool allowed;
        int32_t error;
        bool parentheses;
    };
    std::vector<std::vector<int32_t>> twelve(12, {kConnectorAnd, 0, 0});
    // The row put in front is joined by AND, so an OR outside parentheses calls for a pair around
    // the old rows: A OR B AND C needs it, A AND (B OR C) does not. Twelve rows are refused even
    // without an OR, and so is a filter that needs the pair while its first row already opens four
    // parentheses.
    const Case cases[] = {
        {"empty filter", {}, true, 0, false},
        {"no OR", {{kConnectorAnd, 0, 0}, {kConnectorAnd, 0, 0}, {kConnectorAnd, 0, 0}}, true, 0, false},
        {"twelve rows without OR", twelve, false, kPrependTooManyRows, false},
        {"A OR B AND C", {{kConnectorOr, 0, 0}, {kConnectorAnd, 0, 0}, {kConnectorAnd, 0, 0}}, true, 0, true},
        {"A AND (B OR C)",
         {{kConnectorAnd, 0, 0}, {kConnectorOr, 1, 0}, {kConnectorAnd, 0, 1}},
         true,
         0,
         false},
        {"A OR B", {{kConnectorOr, 0, 0}, {kConnectorAnd, 0, 0}}, true, 0, true},
        {"four open parentheses already",
         {{kConnectorOr, 4, 0}, {kConnectorAnd, 0, 0}, {kConnectorAnd, 0, 4}},
         false,
         kPrependNeedsParentheses,
         false},
    };
    for (const Case& c : cases) {
        TestFilter filter;
        for (const auto& shape : c.rows) {
            FilterRow* row = Row('A', shape[0]);
            row->m_openCount = static_cast<int16_t>(shape[1]);
            row->m_closeCount = static_cast<int16_t>(shape[2]);
            Append(filter, row);
        }
        int32_t error = -1;
        bool parentheses = true;
        EXPECT_EQ(filter.CanPrependRestriction(nullptr, error, parentheses), c.allowed) << c.label;
        EXPECT_EQ(error, c.error) << c.label;
        EXPECT_EQ(parentheses, c.parentheses) << c.label;
    }
}

TEST(FilterTest, PrependedRowNarrowsTheWholeFilter) {
    TestFilter filter;
    Append(filter, Row('A', kConnectorOr));
    Append(filter, Row('B', kConnectorAnd));
    Append(filter, Row('C'));
    int32_t error = 0;
    bool parentheses = false;
    ASSERT_TRUE(filter.CanPrependRestriction(nullptr, error, parentheses));
    auto* search = MakeRestriction<TestIntRange>(FieldOf('D'));
    search->m_low = 1;
    search->m_high = 1;
    filter.PrependRestriction(search, parentheses);
    ASSERT_EQ(filter.GetRowCount(), 4);
    // The same pointer is expected, so the filter takes the restriction itself and not a copy.
    EXPECT_EQ(filter.GetRow(1)->m_restriction, search);
    EXPECT_EQ(filter.GetRow(1)->m_connector, kConnectorAnd);
    EXPECT_EQ(filter.GetRow(2)->m_openCount, 1);
    EXPECT_EQ(filter.GetRow(4)->m_closeCount, 1);
    EXPECT_EQ(filter.ValidateRows(), kFilterRowsValid);

    // D AND (A OR B AND C): a record passing A but not D stays out.
    TestRecord record;
    // A passes in both checks and D alone changes from 0 to 1, so the outcome turns on the row in
    // front.
    record.numbers = {{FieldOf('A'), 1}, {FieldOf('D'), 0}};
    EXPECT_FALSE(filter.IsMatch(&record, 0, nullptr));
    record.numbers[FieldOf('D')] = 1;
    EXPECT_TRUE(filter.IsMatch(&record, 0, nullptr));

    TestFilter single;
    // An empty filter has no old rows to enclose, so the request for parentheses has no effect.
    single.PrependRestriction(MakeRestriction<TestIntRange>(FieldOf('A')), true);
    EXPECT_EQ(single.GetRow(1)->m_openCount, 0);
    EXPECT_EQ(single.GetRow(1)->m_closeCount, 0);
}

TEST(FilterTest, CopiesReplaceTheTargetsRowsAndHaveNoTree) {
    ScopedDefectFactory factory(&ax::testing::TestRestrictionFactory());
    CDefectFilter source;
    Describe(source, 5, "source");
    Append(source, Row('A'));
    Append(source, Row('B'));
    TestRecord record;
    // Matching is done for its side effect: it leaves a restriction tree in the source, which the
    // copies must not take over.
    source.IsMatch(&record, 0, nullptr);
    ASSERT_NE(source.GetRestrictionTree(), nullptr);

    CDefectFilter target;
    Append(target, Row('C'));
    // The target gets a row and a tree of its own, so the copy has to discard both.
    target.BuildRestrictionTree(false);
    source.CopyTo(target);
    EXPECT_EQ(target.GetRowCount(), 2);
    EXPECT_EQ(target.GetRestrictionTree(), nullptr);
    EXPECT_EQ(target.m_recordId, 5);

    std::unique_ptr<CDefectFilter> clone(source.Clone());
    EXPECT_EQ(clone->GetRowCount(), 2);
    EXPECT_EQ(clone->GetRestrictionTree(), nullptr);
    // The clone has its own restriction objects, so its rows do not depend on the source staying
    // alive.
    EXPECT_NE(clone->GetRow(1)->m_restriction, source.GetRow(1)->m_restriction);
    EXPECT_STREQ(clone->m_name.GetCString(), "source");

    // Called through the base class, Clone must still yield a defect filter and not a plain
    // record.
    std::unique_ptr<CItemToTrack> asRecord(static_cast<const CItemToTrack&>(source).Clone());
    EXPECT_NE(dynamic_cast<CDefectFilter*>(asRecord.get()), nullptr);
}

TEST(FilterTest, DefectFilterNamesFieldsAndAsksItsFactory) {
    NamingLookup lookup;
    lookup.fieldNames[3] = "Product";
    CDefectFilter filter;
    CAXString text("x");
    // Field 4 has no name in the lookup, and the third call has no lookup; both add nothing, so
    // just [Product] joins the x.
    filter.AppendFieldName(text, 3, &lookup);
    filter.AppendFieldName(text, 4, &lookup);
    filter.AppendFieldName(text, 3, nullptr);
    EXPECT_STREQ(text.GetCString(), "x[Product]");

    // Without an installed factory the filter knows no kind for the field and creates nothing, so
    // callers have to handle kRestrictionNone and null.
    EXPECT_EQ(filter.GetRestrictionKindForField(412, nullptr), kRestrictionNone);
    EXPECT_EQ(filter.CreateRestriction(kRestrictionIntRange), nullptr);
    ScopedDefectFactory factory(&ax::testing::TestRestrictionFactory());
    EXPECT_EQ(filter.GetRestrictionKindForField(412, nullptr), kRestrictionStringContains);
    std::unique_ptr<CFieldRestriction> created(filter.CreateRestriction(kRestrictionIntRange));
    EXPECT_NE(dynamic_cast<TestIntRange*>(created.get()), nullptr);
    EXPECT_FALSE(filter.UsesHiddenFields(nullptr));
}

TEST(FilterTest, UsesAnyFieldOfFindsRowsOnHiddenFields) {
    CDefectFilter filter;
    Append(filter, Row('A'));
    Append(filter, Row('B'));
    CFieldSecurityList security;
    EXPECT_FALSE(filter.UsesAnyFieldOf(nullptr));
    // Read-only on 702 does not count, and hidden 703 does not matter because no row tests it.
    // Once 702 is hidden, row B alone is enough for true.
    security.SetFieldSecurity(FieldOf('B'), kFieldSecurityEdit, kFieldReadOnly);
    security.SetFieldSecurity(FieldOf('C'), kFieldSecurityEdit, kFieldHidden);
    EXPECT_FALSE(filter.UsesAnyFieldOf(&security));
    security.SetFieldSecurity(FieldOf('B'), kFieldSecurityEdit, kFieldHidden);
    EXPECT_TRUE(filter.UsesAnyFieldOf(&security));
}

}  // namespace
