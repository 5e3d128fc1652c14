/*
 * Checks that field restrictions survive the trip to their comma-separated text and back, and that
 * filters, their condition rows and auto-assignment rules survive the trip through real tables.
 * The text tests need no table: they encode a restriction, compare the exact string where its
 * layout matters, and decode it with the fixture's filter. The table tests first pass each table
 * to Use, then store, position and read back into a fresh object, so that nothing left in the
 * source object can hide a lost column. Expected strings stand for stored data, so a change to one
 * means that existing rows read differently.
 */
#include "server/db/tables/filter_tables.h"

#include <gtest/gtest.h>

#include <memory>

#include "model/filter.h"
#include "model/filter_test_fixture.h"
#include "model/rule.h"
#include "server/db/tables/tables_fixture_test_helpers.h"

using ax::server::db::testing::TableTest;

namespace {

// One filter serves as the maker of restrictions and as the filter that DecodeRestriction needs to
// create its result. The text tests leave its rows alone; only the row test fills them.
class FilterTablesTest : public TableTest {
protected:
    // A restriction of the kind decoded from its own encoding; null when it does not decode.
    std::unique_ptr<CFieldRestriction> RoundTrip(const CFieldRestriction& restriction, CAXString& text) {
        // A failed encoding is reported but does not stop the helper, so the caller still gets a
        // result and has to check it for null before using it.
        EXPECT_TRUE(CCbDbTblFilterDisplayLine::EncodeRestriction(&restriction, text));
        return std::unique_ptr<CFieldRestriction>(
            CCbDbTblFilterDisplayLine::DecodeRestriction(&filter, text.GetCString()));
    }
    template <class Restriction>
    std::unique_ptr<Restriction> Made(int16_t kind) {
        // The cast ties the kind number to the class: if the filter made another class for this
        // kind, the result would be null and the test would stop at its first use.
        return std::unique_ptr<Restriction>(dynamic_cast<Restriction*>(filter.CreateRestriction(kind)));
    }
    // The row is a plain pointer that the test hands to InsertRow and does not delete itself.
    FilterRow* Row(CFieldRestriction* restriction, int16_t connector) {
        auto* row = new FilterRow;
        row->m_restriction = restriction;
        row->m_connector = connector;
        return row;
    }

    // Declared before the filter, so it is constructed first and destroyed last; the test factory
    // is in place for the filter's whole life.
    ax::testing::ScopedDefectFactory factory{&ax::testing::TestRestrictionFactory()};
    CDefectFilter filter;
};

TEST_F(FilterTablesTest, RestrictionTextsOfEveryKind) {
    CAXString text;
    auto ints = Made<CIntRangeRestriction>(7);
    ints->m_fieldId = 12;
    ints->m_low = 1;
    ints->m_high = 5;
    auto back = RoundTrip(*ints, text);
    // The first four tokens are common to the kinds: kind 7, not flag 0, field id 12, exclude flag
    // 0. The kind's own values follow, here low 1 and high 5.
    EXPECT_STREQ("7,0,12,0,1,5", text.GetCString());
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(5, dynamic_cast<CIntRangeRestriction&>(*back).m_high);

    auto bistate = Made<CBistateRestriction>(10);
    bistate->m_fieldId = 40;
    bistate->m_exclude = 1;
    back = RoundTrip(*bistate, text);
    EXPECT_STREQ("10,0,40,1,1", text.GetCString());
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(1, back->m_exclude);

    auto contains = Made<CStringContainsRestriction>(4);
    contains->m_fieldId = 0x00030005;  // field 5 of event definition 3
    contains->m_not = 1;
    contains->m_search.Assign("a,b\\c");
    back = RoundTrip(*contains, text);
    // The field id is one number, 3 * 65536 + 5 = 196613. In the search text the comma and the
    // backslash each get a backslash in front, so a,b\c is stored as a\,b\\c; the C++ literal
    // doubles each backslash once more.
    EXPECT_STREQ("4,1,196613,0,a\\,b\\\\c", text.GetCString());
    ASSERT_NE(nullptr, back);
    EXPECT_STREQ("a,b\\c", dynamic_cast<CStringContainsRestriction&>(*back).m_search.GetCString());
    EXPECT_EQ(1, back->m_not);
    EXPECT_EQ(0x00030005, back->m_fieldId);

    contains->m_search.Empty();
    back = RoundTrip(*contains, text);
    // The comma at the end matters: after it an empty token is present, which decodes to an empty
    // search text. Without it the token would be missing and the text invalid.
    EXPECT_STREQ("4,1,196613,0,", text.GetCString());
    ASSERT_NE(nullptr, back);
    EXPECT_STREQ("", dynamic_cast<CStringContainsRestriction&>(*back).m_search.GetCString());

    auto range = Made<CStringRangeRestriction>(5);
    range->m_from.Assign("A");
    // A comma as the last character checks that an escaped separator is not taken for the end of
    // the token.
    range->m_through.Assign("M,");
    back = RoundTrip(*range, text);
    ASSERT_NE(nullptr, back);
    EXPECT_STREQ("M,", dynamic_cast<CStringRangeRestriction&>(*back).m_through.GetCString());

    auto doubles = Made<CDoubleRangeRestriction>(8);
    doubles->m_low = 0.1;
    doubles->m_high = 1234567.89;
    back = RoundTrip(*doubles, text);
    // Doubles are written with six significant digits, so 1234567.89 becomes 1.23457e+06 and comes
    // back as 1234570. The check below therefore compares with the rounded value, not with m_high.
    // The -1 is the field id of a restriction whose field was not set.
    EXPECT_STREQ("8,0,-1,0,0.1,1.23457e+06", text.GetCString());
    ASSERT_NE(nullptr, back);
    EXPECT_DOUBLE_EQ(1.23457e+06, dynamic_cast<CDoubleRangeRestriction&>(*back).m_high);

    auto items = Made<CItemsRestriction>(9);
    back = RoundTrip(*items, text);
    EXPECT_STREQ("9,0,-1,0,", text.GetCString());
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(0, dynamic_cast<CItemsRestriction&>(*back).GetItemIds().GetCount());
    // Item ids share a single token and are separated by blanks, because a comma would end the
    // token. Positions count from 1, so the second id, 8, is at 2.
    auto* ids = new CAdvDynamicArray(4);
    ids->AppendValue(3);
    ids->AppendValue(8);
    items->SetItemIds(ids);
    back = RoundTrip(*items, text);
    EXPECT_STREQ("9,0,-1,0,3 8", text.GetCString());
    EXPECT_EQ(8, dynamic_cast<CItemsRestriction&>(*back).GetItemIds().GetValueAt(2));
}

TEST_F(FilterTablesTest, DateRangeTexts) {
    CAXString text;
    auto dates = Made<CDateRangeRestriction>(6);
    {
        auto back = RoundTrip(*dates, text);
        ASSERT_NE(nullptr, back);
        auto& r = dynamic_cast<CDateRangeRestriction&>(*back);
        EXPECT_FALSE(r.m_from.IsSet());
        EXPECT_FALSE(r.m_through.IsSet());
        // An unset date still takes its full width of 16 blanks: eight characters for the day and
        // eight for the time. The reader can thus tell an unset date from a missing one.
        EXPECT_NE(
            std::string::npos,
            std::string(text.GetCString()).find(std::string(16, ' ') + "," + std::string(16, ' ') + ","));
    }
    dates->m_from = CNVDate(2024, 1, 2);
    dates->m_through = CNVDate(2024, 3, 4);
    dates->SetNamedPeriod(5);
    dates->SetLastPeriod(30, 2);
    dates->m_mode = 3;
    auto back = RoundTrip(*dates, text);
    ASSERT_NE(nullptr, back);
    auto& r = dynamic_cast<CDateRangeRestriction&>(*back);
    EXPECT_EQ(0, r.m_through.Compare(CNVDate(2024, 3, 4), true));
    EXPECT_EQ(5, r.m_period);
    EXPECT_EQ(30, r.m_count);
    EXPECT_EQ(2, r.m_unit);
    EXPECT_EQ(3, r.m_mode);

    // Out-of-range small numbers are made valid; a short date is a missing token.
    back.reset(CCbDbTblFilterDisplayLine::DecodeRestriction(
        &filter, "6,0,9,0,2024010200:00:00,2024030400:00:00,77,99999,9,2"));
    ASSERT_NE(nullptr, back);
    // The text carries period 77 and unit 9, both out of range; each falls back to 1 instead of
    // making the whole restriction undecodable.
    EXPECT_EQ(1, dynamic_cast<CDateRangeRestriction&>(*back).m_period);
    EXPECT_EQ(1, dynamic_cast<CDateRangeRestriction&>(*back).m_unit);
    // Only 8 of the 16 characters of a date are there, so the result is null and nothing has to be
    // freed.
    EXPECT_EQ(nullptr, CCbDbTblFilterDisplayLine::DecodeRestriction(&filter, "6,0,9,0,20240102"));
}

TEST_F(FilterTablesTest, UndecodableTexts) {
    // Two texts have a kind outside 4 to 10 (3 and 11), one is empty, and the others stop early:
    // "7,0,12" lacks the exclude flag, "7,0,12,0,1" the high value and "4,0,1" the exclude flag
    // and the search text.
    const char* texts[] = {"3,0,1,0,", "", "7,0,12", "7,0,12,0,1", "11,0,1,0,1", "4,0,1"};
    for (const char* text : texts) {
        EXPECT_EQ(nullptr, CCbDbTblFilterDisplayLine::DecodeRestriction(&filter, text)) << '"' << text << '"';
    }
}

TEST_F(FilterTablesTest, FilterRowsAreReplacedAndReadInOrder) {
    CCbDbTblFilter filters;
    CCbDbTblFilterDisplayLine lines;
    Use(filters);
    Use(lines);
    filter.m_name.Assign("Open bugs");
    filter.m_owner = 3;
    filter.m_accessStatus = 3;
    // The filter needs its record id before its rows are written, since the rows are tied to the
    // filter by that id. The first id in a new table is 1.
    filter.m_recordId = Store(filters, filter);
    ASSERT_EQ(1, filter.m_recordId);
    for (int32_t low : {10, 20, 30}) {
        auto* ints = filter.CreateRestriction(7);
        dynamic_cast<CIntRangeRestriction*>(ints)->m_low = low;
        filter.InsertRow(filter.GetRowCount() + 1, Row(ints, 2));
    }
    filter.GetRow(2)->m_not = 1;
    ASSERT_TRUE(lines.WriteFilterDisplayLines(&filter));
    ASSERT_TRUE(lines.WriteFilterDisplayLines(&filter)) << "a second save replaces the rows";
    // Three rows and not six: the second write removed the rows of the first.
    EXPECT_EQ(3, lines.CountRecords());

    // The id is set by hand because the rows to read are chosen by it.
    CDefectFilter back;
    back.m_recordId = 1;
    ASSERT_TRUE(Seek(filters, 1));
    ASSERT_TRUE(filters.ReadFilter(&back));
    EXPECT_STREQ("Open bugs", back.m_name.GetCString());
    EXPECT_EQ(3, back.m_accessStatus);
    ASSERT_TRUE(lines.ReadFilterDisplayLines(&back));
    ASSERT_EQ(3, back.GetRowCount());
    for (int32_t i = 1; i <= 3; ++i) {
        EXPECT_EQ(i * 10, dynamic_cast<CIntRangeRestriction*>(back.GetRow(i)->m_restriction)->m_low);
    }
    EXPECT_EQ(1, back.GetRow(2)->m_not);

    // Same id but no rows: writing such a filter still has to clear what was stored for it.
    CDefectFilter empty;
    empty.m_recordId = 1;
    ASSERT_TRUE(lines.WriteFilterDisplayLines(&empty));
    EXPECT_EQ(0, lines.CountRecords());
    // Finding no rows is a successful read of an empty filter, not an error.
    CDefectFilter none;
    none.m_recordId = 1;
    ASSERT_TRUE(lines.ReadFilterDisplayLines(&none));
    EXPECT_EQ(0, none.GetRowCount());
}

TEST_F(FilterTablesTest, RowsAreSortedByTheirOrderColumn) {
    CCbDbTblFilterDisplayLine lines;
    Use(lines);
    // Rows go in as 3, 1, 2 and each carries its order as its low value, so a read in record order
    // would give 3, 1, 2 and fail the checks below.
    for (int32_t order : {3, 1, 2}) {
        int32_t id = -1;
        ASSERT_TRUE(lines.GetNextAvailableRecordId(id, nullptr));
        // Rows are appended by hand here to control the order column. The CodeBase sequence is
        // fixed: start the append, blank the buffer, set the fields, then d4append to store the
        // record.
        ASSERT_EQ(0, d4appendStart(lines.GetDataHandle(), 0));
        d4blank(lines.GetDataHandle());
        lines.m_idRecord.SetLong(id);
        lines.m_filterId.SetLong(9);
        lines.m_order.SetLong(order);
        CAXString text("7,0,1,0,");
        text.AppendInt(order);
        text += ",0";
        lines.m_restrict.SetString(text.GetCString());
        ASSERT_EQ(0, d4append(lines.GetDataHandle()));
    }
    CDefectFilter back;
    back.m_recordId = 9;
    ASSERT_TRUE(lines.ReadFilterDisplayLines(&back));
    ASSERT_EQ(3, back.GetRowCount());
    for (int32_t i = 1; i <= 3; ++i) {
        EXPECT_EQ(i, dynamic_cast<CIntRangeRestriction*>(back.GetRow(i)->m_restriction)->m_low);
    }

    // A row whose restriction is an OR group fails the whole read.
    lines.DeleteRowsForKey(9);
    int32_t id = -1;
    ASSERT_TRUE(lines.GetNextAvailableRecordId(id, nullptr));
    ASSERT_EQ(0, d4appendStart(lines.GetDataHandle(), 0));
    d4blank(lines.GetDataHandle());
    lines.m_idRecord.SetLong(id);
    lines.m_filterId.SetLong(9);
    lines.m_restrict.SetString("3,0,0,0,");
    ASSERT_EQ(0, d4append(lines.GetDataHandle()));
    CDefectFilter failed;
    failed.m_recordId = 9;
    EXPECT_FALSE(lines.ReadFilterDisplayLines(&failed));
    // The failed read must leave the filter without rows.
    EXPECT_EQ(0, failed.GetRowCount());
}

TEST_F(FilterTablesTest, AutoAssignRuleRoundTrip) {
    CCbDbTblAutoAssignRules rules;
    Use(rules);
    CAutoAssignRule rule;
    rule.m_name.Assign("To QA");
    rule.m_triggerType = 101;
    rule.m_triggerValue = 4;
    // A negative id has to survive the numeric column, sign included.
    rule.m_filterId = -1;
    rule.m_order = 2;
    rule.m_disabled = 1;
    rule.m_assignEventId = 6;
    ASSERT_EQ(1, Store(rules, rule));
    ASSERT_TRUE(Seek(rules, 1));
    CAutoAssignRule back;
    ASSERT_TRUE(rules.ReadAutoAssignRule(&back));
    EXPECT_STREQ("To QA", back.m_name.GetCString());
    EXPECT_EQ(101, back.m_triggerType);
    EXPECT_EQ(-1, back.m_filterId);
    EXPECT_EQ(2, back.m_order);
    // A rule filled from a row reports itself as changed.
    EXPECT_TRUE(back.IsChanged());
    EXPECT_EQ(1, back.m_disabled);
    EXPECT_EQ(6, back.m_assignEventId);
}

}  // namespace
