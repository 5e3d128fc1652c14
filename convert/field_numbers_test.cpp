// The driver's translations against a new database's default workflow: old
// field numbers (plain and filter), old status codes, restriction texts of old
// filters, group rights and the notification rules made from mail flags.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "convert/conversion_test_helpers.h"
#include "model/date_range.h"
#include "model/defect_filter.h"
#include "model/filter.h"
#include "model/group.h"
#include "model/record_kinds.h"
#include "model/report.h"
#include "model/rule_manager.h"
#include "testing/temp_folder.h"

namespace ax::testing {
namespace {

// The 5.0 reader with the new workflow loaded on demand, and a version text of choice.
class DriverUnderTest : public CVer50AmbrixProDB {
public:
    using CVerIndependentAmbrixProDB::LoadNewWorkflow;
    // The driver reads its version through this override, so a test can switch versions between
    // calls by assigning the member below. The group rights test starts as 5.0 and goes on as 4.0
    // with the same loaded workflow.
    const char* GetVersionString() const override { return version; }
    // Plain pointer that owns nothing: assign a literal or a text that outlives the driver.
    const char* version = "5.0";
};

// The 2.0u reader with the new workflow loaded on demand and a
// fixed-resolution map of the test's choosing.
class Ver20UnderTest : public CVer20AmbrixProDB {
public:
    using CVerIndependentAmbrixProDB::LoadNewWorkflow;
    // Adds one old-to-new pair for the resolution items of the Fix event. It has to run before the
    // text is parsed: with 3 mapped to 42, the list "0 3" becomes 0 and 42, while an id without a
    // pair becomes 0.
    void MapFixedResolution(int32_t oldId, int32_t newId) {
        CFieldItemMapItem item;
        item.m_oldId = oldId;
        item.m_newId = newId;
        m_fixedResolutionMap.push_back(item);
    }
};

// Gives each test a new database with the default workflow on disk, but leaves it closed until the
// test calls Load. That gap lets a test check first what the translations answer without a
// workflow. Load serves the 5.0 driver only; a test of the 2.0u driver must also call
// LoadNewWorkflow on that one.
class FieldNumbersTest : public ::testing::Test {
protected:
    void SetUp() override {
        CConversionDbBuilder builder;
        // The creation reports success as 0. A failure here is fatal in SetUp, so the test body
        // does not run against a half-made database.
        ASSERT_EQ(builder.CreateDatabaseForConversionWithWorkflow(temp.PathOf("new").c_str(), 5, nullptr), 0);
    }
    // The order matters: the database is pointed at its folder, then its tables are opened, and
    // only then can the driver load the workflow from them.
    void Load() {
        ASSERT_TRUE(db.InitializeForConversion(temp.PathOf("new").c_str()));
        bool repair = false;
        ASSERT_TRUE(db.OpenDatabaseTables(&repair));
        ASSERT_TRUE(driver.LoadNewWorkflow(db));
    }
    void TearDown() override {
        // Runs after a failed assertion in the test body too, and before the fixture's members are
        // destroyed, so the tables are closed while the folder object still exists.
        db.CloseDatabaseTables();
        db.UnitializeDatabaseTables();
    }
    // Turns a default event's position into its id in this database, so no test has to hard-code
    // ids. It needs Load first; a failed lookup is recorded as a test failure and the -1 makes the
    // values computed from it stand out.
    int32_t Event(int32_t position) {
        int32_t id = -1;
        EXPECT_TRUE(driver.GetEventId(position, id));
        return id;
    }
    // The same for states: position in, id of this database out, usable only after Load.
    int32_t State(int32_t position) {
        int32_t id = -1;
        EXPECT_TRUE(driver.GetStateId(position, id));
        return id;
    }

    // Declared first and so destroyed last: the database and the drivers are gone before the
    // folder object is.
    TempFolder temp{"ax_convert_fields"};
    CConversionAmbrixDatabase db;
    DriverUnderTest driver;
    Ver20UnderTest driver20;
};

TEST_F(FieldNumbersTest, DefaultStatesAndEventsResolveByPositionOnlyOnceTheWorkflowIsLoaded) {
    // An arbitrary start value. It must survive the three failing calls below, which shows that
    // without a workflow a lookup returns false and leaves its output alone.
    int32_t id = -7;
    EXPECT_FALSE(driver.GetStateId(kDefStateOpen, id));
    EXPECT_FALSE(driver.GetEventId(kDefEventFix, id));
    EXPECT_FALSE(driver.ConvertFieldId(7, id));
    EXPECT_EQ(id, -7);
    Load();
    const CDefectWorkflowEditObj* workflow = driver.GetWorkflow();
    // Both ends of the range are included, so each default state from the first to the last is
    // looked up by position and compared by name. The loop over the events does the same.
    for (int32_t position = kDefStateOpen; position <= kDefStateClosedCustomerVerified; ++position)
        EXPECT_STREQ(workflow->FindState(State(position))->m_Name.GetCString(), DefaultStateName(position));
    for (int32_t position = kDefEventAssign; position <= kDefEventComment; ++position)
        EXPECT_STREQ(workflow->FindEvent(Event(position))->m_Name.GetCString(), DefaultEventName(position));
}

TEST_F(FieldNumbersTest, OldFieldNumbersTranslateToCurrentOnesAndEventFields) {
    Load();
    // A field of an event is numbered as the event's id times 65536 plus the field's number within
    // the event. Were the Fix event's id 3, old field 7 would become 3 * 65536 + 303 = 196911.
    const int32_t fix = Event(kDefEventFix) * 65536;
    const int32_t verify = Event(kDefEventVerify) * 65536;
    const int32_t assign = Event(kDefEventAssign) * 65536;
    struct Case {
        int32_t old;
        bool ok;
        int32_t converted;  // -99: untouched
    };
    // Several old numbers may share one new field, as 17 and 94 do. 301 and 310 pass through
    // unchanged while 311 is refused. A refusal usually leaves the output alone, but 59 returns
    // false and still writes 106, so a caller can't take false to mean untouched.
    const Case cases[] = {
        {301, true, 301}, {310, true, 310}, {1, true, 1}, {64, true, 64}, {98, true, 98},
        {7, true, fix + 303}, {17, true, fix + 1}, {94, true, fix + 1}, {85, true, fix + 5},
        {23, true, verify + 1}, {15, true, assign + 6}, {93, true, assign + 6},
        {59, false, 106}, {0, false, -99}, {99, false, -99}, {311, false, -99}, {7000, false, -99},
    };
    for (const Case& c : cases) {
        // Set anew for each case; otherwise the value of the case before could pass for one
        // written by this call.
        int32_t out = -99;
        EXPECT_EQ(driver.ConvertFieldId(c.old, out), c.ok) << c.old;
        EXPECT_EQ(out, c.converted) << c.old;
    }
}

TEST_F(FieldNumbersTest, OldFilterFieldNumbersWriteAValueWhateverTheResult) {
    Load();
    const int32_t fix = Event(kDefEventFix) * 65536;
    const int32_t verify = Event(kDefEventVerify) * 65536;
    struct Case {
        int32_t old;
        bool ok;
        int32_t converted;
    };
    // Unlike the plain translation, a false result here comes with a usable number: 12 gives 101,
    // 78 gives 103 and 100 gives 1. No case expects -99, so an output left unwritten fails the
    // comparison.
    const Case cases[] = {
        {4, true, 6},   {8, true, 54},  {305, true, 305}, {12, false, 101},     {78, false, 103},
        {100, false, 1}, {47, true, 53}, {56, true, 53},  {52, true, verify + 5}, {53, true, verify + 5},
        {7, true, fix + 303},
    };
    for (const Case& c : cases) {
        int32_t out = -99;
        EXPECT_EQ(driver.ConvertFilterFieldId(c.old, out), c.ok) << c.old;
        EXPECT_EQ(out, c.converted) << c.old;
    }
}

TEST_F(FieldNumbersTest, OldStatusCodesBecomeDefaultStates) {
    Load();
    int32_t out = 0;
    EXPECT_TRUE(driver.GetStateIdForOldStatus(4, out));
    EXPECT_EQ(out, State(kDefStateClosedVerified));
    EXPECT_TRUE(driver.GetStateIdForOldStatus(13, out));
    EXPECT_EQ(out, State(kDefStateClosedFixed));
    // Reset so that the two kinds of failure can be told apart: 91 returns false but is written
    // through as itself, whereas 7 returns false and leaves the -5 in place.
    out = -5;
    EXPECT_FALSE(driver.GetStateIdForOldStatus(91, out));
    EXPECT_EQ(out, 91);
    out = -5;
    EXPECT_FALSE(driver.GetStateIdForOldStatus(7, out));
    EXPECT_EQ(out, -5);
    // No item maps yet: an old pop-up value has no new one.
    EXPECT_EQ(driver.ConvertFieldItemId(7, 3), 0);
    EXPECT_EQ(driver.ConvertFieldItemId(42, 0), 0);
}

TEST_F(FieldNumbersTest, OldRestrictionTextsBecomeRestrictions) {
    Load();
    InstallDefectRestrictionFactory();
    // An old restriction text holds comma-separated tokens: the kind, the negation flag, the old
    // field number, a fourth flag and then the values of that kind. In "9,0,7,0,3 5" these are an
    // item list, not negated, on old field 7, with the items 3 and 5 parted by a blank.
    CDefectFilter filter;
    // Items on the fixed resolution: no map entry yet, so each item is 0.
    std::unique_ptr<CFieldRestriction> items(driver.ParseRestriction(filter, "9,0,7,0,3 5"));
    ASSERT_NE(items, nullptr);
    auto* list = dynamic_cast<CItemsRestriction*>(items.get());
    ASSERT_NE(list, nullptr);
    // The field token goes through the same numbering as the other filter fields, so old 7 ends up
    // as field 303 of the Fix event.
    EXPECT_EQ(list->m_fieldId, Event(kDefEventFix) * 65536 + 303);
    // Items that can't be translated keep their place as 0 instead of being dropped, so two old
    // items still give two entries.
    ASSERT_EQ(list->GetItemIds().GetCount(), 2);
    EXPECT_EQ(list->GetItemIds().GetValueAt(1), 0);

    std::unique_ptr<CFieldRestriction> contains(driver.ParseRestriction(filter, "4,1,2,0,abc\\,def"));
    ASSERT_NE(contains, nullptr);
    // The second token, 1, is what negates the restriction. In the text itself a backslash stands
    // before the comma, which makes the comma part of the search string instead of a separator.
    EXPECT_EQ(contains->m_not, 1);
    EXPECT_STREQ(dynamic_cast<CStringContainsRestriction*>(contains.get())->m_search.GetCString(), "abc,def");

    // The second number is missing.
    EXPECT_EQ(driver.ParseRestriction(filter, "7,0,30,0,5"), nullptr);
    // A string token is never absent.
    std::unique_ptr<CFieldRestriction> range(driver.ParseRestriction(filter, "5,0,2,0,a"));
    ASSERT_NE(range, nullptr);
    EXPECT_STREQ(dynamic_cast<CStringRangeRestriction*>(range.get())->m_from.GetCString(), "a");
    // The text ends after "a", so the upper end is read as an empty string and the restriction is
    // still built. The number range above returns null when its second value is missing.
    EXPECT_STREQ(dynamic_cast<CStringRangeRestriction*>(range.get())->m_through.GetCString(), "");
    // The fourth header token sets a yes/no restriction's flag last.
    std::unique_ptr<CFieldRestriction> bistate(driver.ParseRestriction(filter, "10,0,86,1,0"));
    ASSERT_NE(bistate, nullptr);
    // The value token says 0 and the fourth header token says 1; the result is 1.
    EXPECT_EQ(bistate->m_exclude, 1);
    // A kind no filter makes.
    EXPECT_EQ(driver.ParseRestriction(filter, "3,0,2,0,x"), nullptr);
    // Outcome lists: a code without a state is 0, a known one its state.
    std::unique_ptr<CFieldRestriction> outcome(driver.ParseRestriction(filter, "9,0,52,0,1 7"));
    ASSERT_NE(outcome, nullptr);
    const CAdvDynamicArray& ids = dynamic_cast<CItemsRestriction*>(outcome.get())->GetItemIds();
    // Outcome codes are not status codes: outcome 1 is the state that old status 4 stands for in
    // the status test.
    EXPECT_EQ(ids.GetValueAt(1), State(kDefStateClosedVerified));
    EXPECT_EQ(ids.GetValueAt(2), 0);
    // A date range: from, through, named period, last-N count and unit, mode.
    std::unique_ptr<CFieldRestriction> dates(
        driver.ParseRestriction(filter, "6,0,29,0,2004010100:00:00,2004123100:00:00,0,3,1,1"));
    ASSERT_NE(dates, nullptr);
    auto* range6 = dynamic_cast<CDateRangeRestriction*>(dates.get());
    // The tokens after the two stamps are 0, 3, 1 and 1, so the count is 3 and the mode is 1. Each
    // stamp is eight digits of year, month and day followed by the time.
    ASSERT_NE(range6, nullptr);
    EXPECT_EQ(range6->m_from.GetYear(), 2004);
    EXPECT_EQ(range6->m_through.GetMonth(), 12);
    EXPECT_EQ(range6->m_count, 3);
    EXPECT_EQ(range6->m_mode, 1);
}

TEST_F(FieldNumbersTest, The20uFilterNumbersHaveAMappingOfTheirOwn) {
    int32_t out = -99;
    // An event field needs the new workflow.
    EXPECT_FALSE(driver20.ConvertFilterFieldId(16, out));
    // Without the workflow the output stays untouched. Once it is loaded, even an unknown number
    // such as 0 or 43 writes 1 along with the false result.
    EXPECT_EQ(out, -99);
    Load();
    // Load has filled the 5.0 driver only, and each driver holds a workflow of its own.
    ASSERT_TRUE(driver20.LoadNewWorkflow(db));
    const int32_t fix = Event(kDefEventFix) * 65536;
    struct Case {
        int32_t old;
        bool ok;
        int32_t converted;
    };
    // The same old number can mean different fields in the two versions: the Fix field 303 is old
    // 5 here but old 7 in 5.0, and 12 gives 1 here but 101 there. A table can't be shared between
    // the readers.
    const Case cases[] = {
        {4, true, 6},         {5, true, fix + 303}, {9, true, 54},   {12, false, 1},  {13, false, 101},
        {16, true, fix + 301}, {24, true, fix + 304}, {35, false, 104}, {36, true, 44}, {43, false, 1},
        {0, false, 1},        {22, true, Event(kDefEventVerify) * 65536 + 1},
        {32, true, Event(kDefEventReleaseNotes) * 65536 + 3},          {41, true, Event(kDefEventEstimate) * 65536 + 302},
    };
    for (const Case& c : cases) {
        out = -99;
        EXPECT_EQ(driver20.ConvertFilterFieldId(c.old, out), c.ok) << c.old;
        EXPECT_EQ(out, c.converted) << c.old;
    }
}

// The rows of a filter in a form the cases compare: per row the kind, the
// field and the values, " NOT" and " OR" where set.
std::string DescribeRows(const CFilter& filter) {
    std::string text;
    for (int32_t i = 1; i <= filter.GetRowCount(); ++i) {
        const FilterRow* row = filter.GetRow(i);
        const CFieldRestriction* r = row->m_restriction;
        // Placed before the check for a missing restriction, so that a "none" row is separated
        // from its neighbours as well.
        if (!text.empty()) text += "; ";
        // A row without a restriction is described by "none" alone; the jump to the next row skips
        // its negation, parentheses and connector.
        if (r == nullptr) {
            text += "none";
            continue;
        }
        const std::string field = std::to_string(r->m_fieldId);
        // The first cast that fits decides the text. A restriction of a kind not listed here adds
        // no words of its own, so a new kind needs a branch before a case can compare it.
        if (auto* range = dynamic_cast<const CIntRangeRestriction*>(r))
            text += "int " + field + " " + std::to_string(range->m_low) + ".." + std::to_string(range->m_high);
        else if (auto* real = dynamic_cast<const CDoubleRangeRestriction*>(r))
            text += "real " + field + " " + std::to_string(static_cast<int>(real->m_low)) + ".." +
                    std::to_string(static_cast<int>(real->m_high));
        else if (auto* contains = dynamic_cast<const CStringContainsRestriction*>(r))
            text += "contains " + field + " '" + contains->m_search.GetCString() + "'";
        else if (auto* texts = dynamic_cast<const CStringRangeRestriction*>(r))
            text += "texts " + field + " " + texts->m_from.GetCString() + ".." + texts->m_through.GetCString();
        else if (auto* dates = dynamic_cast<const CDateRangeRestriction*>(r))
            text += "dates " + field + " mode " + std::to_string(dates->m_mode) + " period " +
                    std::to_string(dates->m_period);
        else if (auto* items = dynamic_cast<const CItemsRestriction*>(r)) {
            text += "items " + field;
            for (int32_t k = 1; k <= items->GetItemIds().GetCount(); ++k)
                text += " " + std::to_string(items->GetItemIds().GetValueAt(k));
        } else if (dynamic_cast<const CBistateRestriction*>(r))
            text += "yesno " + field + " " + std::to_string(r->m_exclude);
        // Negation can sit on the restriction or on the row; either one, or both together, gives a
        // single " NOT".
        if (r->m_not != 0 || row->m_not != 0) text += " NOT";
        // For a yes/no restriction this flag is the value itself and has already been written
        // after the field, so it is left out here.
        if (r->m_exclude != 0 && dynamic_cast<const CBistateRestriction*>(r) == nullptr) text += " EXCLUDED";
        // The cases expect neither parentheses nor " OR", so a row with any of them makes the
        // comparison fail.
        if (row->m_openCount != 0 || row->m_closeCount != 0) text += " PARENTHESES";
        if (row->m_connector != kConnectorAnd) text += " OR";
    }
    return text;
}

TEST_F(FieldNumbersTest, The20uRestrictByTextsBecomeRowsJoinedByAnd) {
    Load();
    ASSERT_TRUE(driver20.LoadNewWorkflow(db));
    // Must come before the parsing: the case "5,1,0 3&" expects the item 3 to come out as 42.
    driver20.MapFixedResolution(3, 42);
    InstallDefectRestrictionFactory();
    const std::string fix301 = std::to_string(Event(kDefEventFix) * 65536 + 301);
    const std::string fix303 = std::to_string(Event(kDefEventFix) * 65536 + 303);
    // As wide as a stamp: "2004010100:00:00" has eight date digits and eight characters of time.
    // Sixteen blanks therefore stand for a date that was not given.
    const std::string blanks(16, ' ');
    // "whole" is the parser's result and "rows" what the filter holds afterwards. The two are
    // independent: a text may be read to its end and give no row, as "1,1,-1,-1&" does, and a
    // failing text keeps the rows made before the failure.
    struct Case {
        std::string text;
        bool whole;
        std::string rows;
    };
    // An entry is an old field number, a switch and values up to an ampersand. A switch of 0 has
    // no values and no ampersand, and the next entry follows its comma: "1,0,3,1,4 7&" skips field
    // 1 and makes an item row for field 3. "1,0&3,1,4&" therefore fails. For yes/no fields the
    // switch carries the value, 1 giving 0 and 2 giving 1.
    const Case cases[] = {
        {"", true, ""},
        {"1,1,5,10&", true, "int 1 5..10"},
        {"1,1,-1,-1&", true, ""},
        {"1,1,5", false, ""},
        // The second number is read at the ampersand, as 0.
        {"1,1,5&", true, "int 1 5..0"},
        {"1,0,3,1,4 7&", true, "items 3 4 7"},
        {"1,0&3,1,4&", false, ""},
        {"2,1,abc\\,def&", true, "contains 2 'abc,def'"},
        {"2,1,&", true, "contains 2 ''"},
        {"16,1&", true, "yesno " + fix301 + " 0"},
        {"16,2&", true, "yesno " + fix301 + " 1"},
        {"11,1,-1 5&", true, "items 9 -2 5"},
        {"4,1,1 5&", true, "items 6 " + std::to_string(State(kDefStateOpen)) + " " + std::to_string(State(kDefStateClosed))},
        // An unknown status is no state; 91 stays.
        {"4,1,7 91&", true, "items 6 0 91"},
        {"5,1,0 3&", true, "items " + fix303 + " 0 42"},
        {"12,1&", false, ""},
        {"43,1&", false, ""},
        {"3,1,4&12,1&", false, "items 3 4"},
        {"23,1,,&", true, ""},
        {"39,1,2,8&", true, "real " + std::to_string(Event(kDefEventEstimate) * 65536 + 4) + " 2..8"},
        {"10,2," + blanks + "," + blanks + ",3,0,0&", true, "dates 8 mode 2 period 3"},
        {"10,1," + blanks + "," + blanks + ",3,0,0&", true, ""},
        {"10,1,2004010100:00:00,2004013100:00:00,0,0,0&1,1,5,6&", true, "dates 8 mode 1 period " +
                                                                           std::to_string(kPeriodToday) +
                                                                           "; int 1 5..6"},
        // A stamp cut short by the end of the text, a malformed one; in mode 1
        // neither counts as a date, which gives no row first.
        {"10,3,2004", false, ""},
        {"10,2,2004-01-01xxxxxx,", false, ""},
        {"10,1,2004", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A new filter for each case, since the parser adds its rows to the one it is given.
        CDefectFilter filter;
        EXPECT_EQ(driver20.ParseRestrictBy(filter, c.text.c_str()), c.whole);
        EXPECT_EQ(DescribeRows(filter), c.rows);
    }
}

TEST_F(FieldNumbersTest, GroupRightsOfEachOldVersionGetTheBlocksBelowTheirLevel) {
    Load();
    // 5.0: only the last two blocks; right 28 brings 125, 131, 126 and 130.
    CUserGroup current;
    current.GetCommDenied().AppendValue(28);
    current.GetCommDenied().AppendValue(40);
    driver.SetNewGroupSecurityItems(current);
    const CAdvDynamicArray& rights = current.GetCommDenied();
    // Positions count from 1, so 0 from IndexOfValue means that the right is not in the list.
    for (int32_t right : {125, 131, 126, 130}) EXPECT_NE(rights.IndexOfValue(right), 0) << right;
    EXPECT_EQ(rights.IndexOfValue(118), 0);  // block 3 is not for 5.0
    EXPECT_EQ(rights.IndexOfValue(40), 0);   // the estimate right became a denied event
    EXPECT_NE(current.GetEvtDenied().IndexOfValue(Event(kDefEventEstimate)), 0);
    // 4.0: right 109 twice loses one; the rights are then sorted without
    // duplicates (7 brings 122 in block 3).
    driver.version = "4.0";
    CUserGroup older;
    for (int32_t right : {109, 7, 109, 7}) older.GetCommDenied().AppendValue(right);
    driver.SetNewGroupSecurityItems(older);
    const CAdvDynamicArray& kept = older.GetCommDenied();
    // The rights 109, 7, 109, 7 become 7, 109 and then the added 122. Just these first three are
    // compared; higher rights from other blocks may follow them.
    ASSERT_GE(kept.GetCount(), 3);
    EXPECT_EQ(kept.GetValueAt(1), 7);
    EXPECT_EQ(kept.GetValueAt(2), 109);
    EXPECT_EQ(kept.GetValueAt(3), 122);
}

// A field number without a current counterpart leaves a defined value: a
// sort field of none, a column dropped, a grouping of no field.
TEST_F(FieldNumbersTest, NumbersWithoutACounterpartBecomeDefinedValues) {
    Load();
    CConversionUserDisplaySettings settings;
    CListWindowAttribute* defects = settings.GetWindowAttribute(kRecordKindDefect);
    ASSERT_NE(defects, nullptr);
    // 99 has no current field, so it turns into 0. The -1 in the secondary sort is not treated as
    // a field number and has to come through unchanged.
    defects->m_primarySort = 99;
    defects->m_secondarySort = -1;
    defects->m_columns.AddColumn(99, 40);
    defects->m_columns.AddColumn(7, 50);
    defects->m_listSetting = 0x4 | 0x8;
    ASSERT_TRUE(driver.ConvertUserDisplaySettings(settings));
    EXPECT_EQ(defects->m_primarySort, 0);
    EXPECT_EQ(defects->m_secondarySort, -1);
    // Of the two columns the one for 99 is gone, so the one for old field 7 moves up to position
    // 1.
    ASSERT_EQ(defects->m_columns.GetCount(), 1);
    EXPECT_EQ(defects->m_columns.GetColumn(1)->m_column, Event(kDefEventFix) * 65536 + 303);
    // Quick-link bit 0x4 is the Fix event; 0x8 converts to nothing.
    ASSERT_EQ(defects->m_ids.GetCount(), 1);
    EXPECT_EQ(defects->m_ids.GetValueAt(1), Event(kDefEventFix));

    struct Case {
        int32_t grouping;
        int32_t field;
    };
    // Grouping codes 2 and 1 have a field; 7 and 0 have none and become 0, yet the conversion
    // still returns true for them.
    for (const Case& c : {Case{2, 101}, Case{1, 9}, Case{7, 0}, Case{0, 0}}) {
        CDistribReport report;
        // The same member carries the old grouping code in and the current field number out, so
        // converting a report twice would read a field number as a code.
        report.m_userAction = c.grouping;
        report.m_reportByField = 11;
        ASSERT_TRUE(driver.ConvertDistribReportAction(report));
        EXPECT_EQ(report.m_userAction, c.field) << c.grouping;
        EXPECT_EQ(report.m_reportByField, 0) << "a counted-field code outside 1 to 10";
    }
}

// The notification rules that old mail flags make for a user.
TEST_F(FieldNumbersTest, MailFlagsBecomeTheUsersInitialNotificationRules) {
    Load();
    struct Case {
        uint32_t flags;
        std::vector<std::pair<int32_t, int32_t>> triggers;  // (trigger type, template) of each rule
    };
    // Flags influence each other. 0x2000000 alone gives both number triggers template 6, but with
    // 0x10 and 0x80 the number-assigned rule uses template 4. 0x1000 with 0x40000 makes four
    // state-change rules, while adding 0x8000 leaves a single rule for any change.
    const Case cases[] = {
        {0x1 | 0x2, {{kTriggerAssigned, 2}}},
        {0x2000000, {{kTriggerRenumbered, 6}, {kTriggerNumberAssigned, 6}}},
        {0x10 | 0x80 | 0x2000000, {{kTriggerNumberAssigned, 4}, {kTriggerRenumbered, 6}}},
        {0x1000 | 0x8000 | 0x40000, {{kTriggerChanged, 3}}},
        {0x1000 | 0x40000,
         {{kTriggerStateChange, 7}, {kTriggerStateChange, 7}, {kTriggerStateChange, 7}, {kTriggerStateChange, 7}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        CConversionUserDisplaySettings settings;
        settings.m_mailFlags = c.flags;
        CNotifyRulesManager manager;
        ASSERT_TRUE(driver.CreateInitialRules(5, settings, manager));
        EXPECT_EQ(manager.m_ownerId, 5);
        std::vector<std::pair<int32_t, int32_t>> made;
        // Rule lists and the rules in them are counted from 1. All lists are flattened into one,
        // so the test does not depend on which list a rule is put in.
        for (int32_t l = 1; l <= manager.GetRuleListCount(); ++l)
            for (int32_t r = 1; r <= manager.GetRuleList(l)->GetCount(); ++r) {
                auto* rule = dynamic_cast<CNotifyRule*>(manager.GetRuleList(l)->GetRule(r));
                made.emplace_back(rule->m_triggerType, rule->m_emailTemplateId);
                if (c.flags == (0x1 | 0x2)) EXPECT_EQ(rule->m_notifyOnOwnChanges, 0);
            }
        // Both sides are sorted because the order of the rules is not part of what is checked.
        // Duplicates stay, which matters for the last case: its four equal pairs must be found
        // four times.
        std::sort(made.begin(), made.end());
        std::vector<std::pair<int32_t, int32_t>> expected = c.triggers;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(made, expected);
    }
}

}  // namespace
}  // namespace ax::testing
