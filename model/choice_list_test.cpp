/*
 * Checks the lists that the lookup object offers for dropdowns and list boxes: which entries
 * appear, in what order, under which ids and texts, and which are marked as selected. A typical
 * test fills an empty list from the fixture's records and compares it with the string from
 * Entries, where an entry reads id:text, a bar separates entries and a star marks a selected one.
 * Longer lists are probed through FindId and GetCount instead. Tests change definitions, workflow
 * or security before filling; gtest builds a new fixture object per test, so such a change affects
 * the later steps of its own test only.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/values/ax_dropdown.h"
#include "model/field_security.h"
#include "model/lookup.h"
#include "model/lookup_test_fixture.h"
#include "model/session_rights.h"

namespace {

using ax::testing::Entries;

class ChoiceListTest : public ax::testing::LookupFixture {
protected:
    // Starts from an empty dropdown on each call, so the returned string holds just that call's
    // entries. The last argument is fixed at -1; a check that needs another value there has to
    // call FillListDropdown itself.
    std::string ListDropdown(const char* code, int32_t selected, bool none, bool doNotChange) {
        CAXDropdownData dropdown;
        lookup_.FillListDropdown(ax::testing::Code(code), &dropdown, selected, none, doNotChange, -1);
        return Entries(dropdown);
    }
};

TEST_F(ChoiceListTest, RecordListsPutTheirSpecialEntriesInFront) {
    // Users sorted by name in the name order, customers never; the
    // do-not-change entry ends up first, the none entry second.
    EXPECT_EQ(ListDropdown("user", 2, true, true),
              "-1:<Do not change>|0:<none>|4:Active, Ina|1:Adams, Zoe|*2:Young, Al");
    // The selected id 0 has no entry when the none entry is left out, so nothing is marked.
    EXPECT_EQ(ListDropdown("cust", 0, false, false), "3:Buyer, Cy");
    // The user's own configuration, id -3, stands after the none entry here. The default value
    // choices further down expect it before that entry.
    EXPECT_EQ(ListDropdown("scfg", -3, true, false),
              "0:<none>|*-3:User's Test Config|32:Build Box|31:Lab PC");
    // The none entry of versions has an empty text, hence the bare "0:". 1.10 precedes 1.9, so
    // versions are not ordered by numeric value.
    EXPECT_EQ(ListDropdown("vrsn", 82, true, false), "0:|81:1.10|*82:1.9");
    // A selected id that the list does not contain adds no entry and marks none.
    EXPECT_EQ(ListDropdown("type", -2, false, false), "51:Crash|52:Cosmetic");
    // Sheets carry their place in the list as id; detail sheets of another
    // record kind stay out.
    CAXDropdownData sheets;
    // Called directly because the last argument is 0 here, not the helper's -1.
    lookup_.FillListDropdown(AXFourCC("styd"), &sheets, 0, true, false, 0);
    // The sheet left out still uses up its number: ids run 1, 3 and not 1, 2. An id is therefore
    // not the position of the entry in the dropdown.
    EXPECT_EQ(Entries(sheets), "*0:<choose at run time>|1:Any Detail.xsl|3:Defect Detail.xsl");
    EXPECT_EQ(ListDropdown("styl", 1, false, false), "*1:Plain List.xsl");
    EXPECT_EQ(ListDropdown("styt", 0, true, false), "*0:<choose at run time>");
    // An unknown record code still gets the none entry that was asked for, and nothing else; the
    // selected id 5 is dropped.
    EXPECT_EQ(ListDropdown("xxxx", 5, true, false), "0:<none>");
}

// One selection, customer 3 and the special id -2, is used for several fills. Ids in it that a
// list does not offer are skipped, so the marks differ from list to list.
TEST_F(ChoiceListTest, ListBoxesOfferCustomersOnlyWhenAsked) {
    CAdvDynamicArray selection;
    selection.AppendValue(3);
    selection.AppendValue(-2);
    CAXListboxData users;
    lookup_.FillListbox(&users, AXFourCC("user"), &selection, true, false);
    // Only -2 is marked, because customer 3 is not offered in this list.
    EXPECT_EQ(Entries(users), "0:<Unknown>|*-2:<Current User>|4:Active, Ina|1:Adams, Zoe|2:Young, Al");
    CAXListboxData everyone;
    lookup_.FillListbox(&everyone, AXFourCC("user"), &selection, false, true);
    // Without special entries -2 has nothing to mark. Customers are merged into the name order:
    // Buyer stands between Adams and Young.
    EXPECT_EQ(Entries(everyone), "4:Active, Ina|1:Adams, Zoe|*3:Buyer, Cy|2:Young, Al");
    CAXListboxData priorities;
    lookup_.FillListbox(&priorities, AXFourCC("prio"), nullptr, true, false);
    EXPECT_EQ(Entries(priorities), "0:<none>|61:High|62:Low");
    // The plain records: no special entries, no customers.
    CAXListboxData plain;
    lookup_.FillListWithRecords(&plain, AXFourCC("user"), &selection);
    EXPECT_EQ(Entries(plain), "4:Active, Ina|1:Adams, Zoe|2:Young, Al");
}

TEST_F(ChoiceListTest, UserDropdownTestsActivityAndGroups) {
    CAXDropdownData dropdown;
    lookup_.FillUserDropdown(dropdown, true, true, true, 0, true, false);
    // Ina is inactive; Cy's group shows customers, the developers' group users.
    EXPECT_EQ(Entries(dropdown), "*0:<none>|1:Adams, Zoe|3:Buyer, Cy|2:Young, Al");
    CAXDropdownData withSelected;
    // Ina is still inactive, but she is the selected user, so her entry stays and the current
    // value can be shown.
    lookup_.FillUserDropdown(withSelected, false, true, true, 4, false, false);
    EXPECT_EQ(Entries(withSelected), "*4:Active, Ina|1:Adams, Zoe|2:Young, Al");

    CAXDropdownData users;
    CAXDropdownData customers;
    CAdvDynamicArray preselected;
    preselected.AppendValue(4);
    lookup_.FillUsersAndCustomers(&users, true, &customers, false, true, &preselected);
    // Id 4 is handed over as preselected and is listed, but no entry gets a mark from it.
    EXPECT_EQ(Entries(users), "4:Active, Ina|1:Adams, Zoe|2:Young, Al");
    // The customer list stays empty, without even a special entry, although the fixture has a
    // customer.
    EXPECT_EQ(Entries(customers), "");
}

TEST_F(ChoiceListTest, FilterDropdownsShowWhatTheUserMaySee) {
    CAXDropdownData dropdown;
    // Asks for user 1, not a customer, with the special filter -2 selected. The special entries
    // come first, then the filters by name.
    lookup_.FillFilterDropdown(dropdown, 1, false, -2, true);
    EXPECT_EQ(Entries(dropdown), "0:Not Filtered|*-2:Find Results|41:Everything|44:For Users|42:Mine");
    CAXDropdownData customer;
    // The same call for customer 3 without special entries: 44 and 42 disappear, 45 and 43 take
    // their place, and 41 is common to both.
    lookup_.FillFilterDropdown(customer, 3, true, 43, false);
    EXPECT_EQ(Entries(customer), "41:Everything|45:For Customers|*43:Theirs");

    CAXDropdownData current;
    // Filter 77 cannot be offered, so the call returns -1 and puts a selected <not found> entry
    // with that same id in front. Filter 43, which the plain filter dropdown offered to this
    // customer, is not in this list.
    EXPECT_EQ(lookup_.FillFilterDropdownWithCurrent(current, 3, true, 77, true), -1);
    EXPECT_EQ(Entries(current), "*-1:<not found>|0:Not Filtered|41:Everything|45:For Customers");
}

// The marked entry comes from m_DefaultVal of the field's definition, so each step stores the
// default before it fills the list. The definitions are shared by the whole test: field 301 still
// has default 72 when the last two fills use it.
TEST_F(ChoiceListTest, DefaultValueChoicesFollowTheFieldType) {
    CAXDropdownData checkBox;
    lookup_.FillDefaultValueChoices(AXFourCC("dfct"), 302, checkBox);
    EXPECT_EQ(Entries(checkBox), "0:<unchecked>|*1:<checked>");
    CAXDropdownData popup;
    lookup_.GetFieldDefinition(AXFourCC("dfct"), 301)->m_DefaultVal = 72;
    lookup_.FillDefaultValueChoices(AXFourCC("dfct"), 301, popup);
    EXPECT_EQ(Entries(popup), "0:<none>|71:Linux|*72:Windows");
    // A built-in pop-up field offers its pick list.
    CAXDropdownData type;
    lookup_.GetFieldDefinition(AXFourCC("dfct"), 4)->m_DefaultVal = 52;
    lookup_.FillDefaultValueChoices(AXFourCC("dfct"), 4, type);
    EXPECT_EQ(Entries(type), "0:<none>|51:Crash|*52:Cosmetic");
    CAXDropdownData blank;
    // No entry of a date field has this id, so the list comes out without a mark.
    lookup_.GetFieldDefinition(AXFourCC("dfct"), 303)->m_DefaultVal = kChoiceBlank;
    lookup_.FillDefaultValueChoices(AXFourCC("dfct"), 303, blank);
    EXPECT_EQ(Entries(blank), "0:<not set>|1:<current date/time>");
    CAXDropdownData enteredBy;
    // An event field's number holds the event id above the low 16 bits and the field's part below:
    // (11 << 16) + 1 is 720897, part 1 of event 11.
    lookup_.GetFieldDefinition(AXFourCC("dfct"), (11 << 16) + 1)->m_DefaultVal = -2;
    lookup_.FillDefaultValueChoices(AXFourCC("dfct"), (11 << 16) + 1, enteredBy);
    EXPECT_EQ(Entries(enteredBy), "0:<not set>|*-2:<Current User>");
    // So do the defect's own person fields, whose default -2 is the user who adds the defect.
    Field(*lookup_.m_fieldDefinitions.list, 0, 28, kFieldTypePopup, "Entered by", "Entered by")->m_DefaultVal = -2;
    // A default of 0 marks the <not set> entry, whereas -2 above marks <Current User>.
    Field(*lookup_.m_fieldDefinitions.list, 0, 9, kFieldTypePopup, "Found by", "Found by")->m_DefaultVal = 0;
    CAXDropdownData defectEnteredBy;
    lookup_.FillDefaultValueChoices(AXFourCC("dfct"), 28, defectEnteredBy);
    EXPECT_EQ(Entries(defectEnteredBy), "0:<not set>|*-2:<Current User>");
    CAXDropdownData foundBy;
    lookup_.FillDefaultValueChoices(AXFourCC("dfct"), 9, foundBy);
    EXPECT_EQ(Entries(foundBy), "*0:<not set>|-2:<Current User>");
    // The test configuration's default may be the user's own.
    Field(*lookup_.m_fieldDefinitions.list, 0, 13, kFieldTypePopup, "Test Config", "Test Config")->m_DefaultVal = -3;
    CAXDropdownData testConfig;
    lookup_.FillDefaultValueChoices(AXFourCC("dfct"), 13, testConfig);
    EXPECT_EQ(Entries(testConfig), "*-3:User's Test Config|0:<none>|32:Build Box|31:Lab PC");
    CAXDropdownData unknown;
    // A field number without a definition gives a single <blank> entry, not an empty list.
    lookup_.FillDefaultValueChoices(AXFourCC("dfct"), 999, unknown);
    EXPECT_EQ(Entries(unknown), "-4:<blank>");

    CAXDropdownData bulk;
    // The mark follows the selected id passed in, not the definition: -1 picks <Do not change>
    // although the stored default is 72.
    lookup_.FillDefinitionValues(bulk, lookup_.GetFieldDefinition(AXFourCC("dfct"), 301), -1, true, true);
    EXPECT_EQ(Entries(bulk), "*-1:<Do not change>|0:<none>|71:Linux|72:Windows");
    CAXDropdownData plain;
    // Without the do-not-change entry the selected -1 has no match, and the mark falls back to the
    // none entry.
    lookup_.FillDefinitionValues(plain, lookup_.GetFieldDefinition(AXFourCC("dfct"), 301), -1, false, true);
    EXPECT_EQ(Entries(plain), "*0:<none>|71:Linux|72:Windows");
}

TEST_F(ChoiceListTest, FieldGroupsAndColumns) {
    CAXDropdownData groups;
    // Groups beyond the first two depend on what is loaded: this lookup and its workflow add the
    // custom fields and one group for the Fix event. The bare lookup with a null workflow below
    // keeps groups 1 and 2 only.
    lookup_.FillFieldGroups(&groups, &workflow_);
    EXPECT_EQ(Entries(groups), "1:General Fields|2:Found By Fields|3:Custom Fields|6:Fix Fields");
    CAXLookup bare;
    CAXDropdownData plain;
    bare.FillFieldGroups(&plain, nullptr);
    EXPECT_EQ(Entries(plain), "1:General Fields|2:Found By Fields");

    CAXListboxData custom;
    lookup_.FillColumnNames(&custom, 3, &workflow_);
    EXPECT_EQ(Entries(custom), "301:Platform|302:Urgent|303:Due");
    CAXListboxData general;
    lookup_.FillColumnNames(&general, 1, &workflow_);
    int32_t id = 0;
    int16_t flag = 0;
    CAXString text;
    // Positions in these lists start at 1, so this reads the first entry.
    general.GetAt(1, &id, &flag, &text);
    EXPECT_EQ(ax::testing::Str(text), "Bug Number");
    EXPECT_EQ(flag, 1);
    CAXListboxData event;
    // Group 6 is the Fix group from the list above; its columns have event field numbers, here
    // 720897.
    lookup_.FillColumnNames(&event, 6, &workflow_);
    EXPECT_EQ(Entries(event), std::to_string((11 << 16) + 1) + ":Fix By");

    CAXDropdownData pickFields;
    lookup_.FillPickListFields(&pickFields, true);
    EXPECT_EQ(pickFields.GetCount(), 7);
    // FindId returns the 1-based position of an id, so 7 of 7 means that the custom field 301
    // comes last.
    EXPECT_EQ(pickFields.FindId(301), 7);
    CAXDropdownData values;
    lookup_.FillFieldValues(&values, 13, true);
    EXPECT_EQ(Entries(values), "0:<none>|-3:User's Test Config|32:Build Box|31:Lab PC");
    // Refills the list used just above. The expected string holds versions only, so the fill
    // replaces old entries and does not append to them.
    lookup_.FillFieldValues(&values, 12, true);
    EXPECT_EQ(Entries(values), "0:|81:1.10|82:1.9");
}

TEST_F(ChoiceListTest, StatesEventsAndColumnValues) {
    CAXDropdownData states;
    // The two totals entries, 400 and 401, go between the none entry and the real states.
    lookup_.FillStateDropdown(states, 8, true, true, true);
    EXPECT_EQ(Entries(states), "0:<none>|400:Row Totals|401:Column Totals|7:Open <Open>|*8:Closed <Closed>");
    CAXDropdownData events;
    lookup_.FillEventDropdown(events, true, true);
    EXPECT_EQ(Entries(events), "0:<not set>|11:Fix");

    CAXDropdownData people;
    lookup_.FillValuesForColumn(people, 9, 3, false, true);
    // The selected customer 3 is appended after the users, outside the name order, so that the
    // current value can still be shown.
    EXPECT_EQ(Entries(people), "0:<not set>|4:Active, Ina|1:Adams, Zoe|2:Young, Al|*3:Buyer, Cy");
    CAXDropdownData flags;
    lookup_.FillValuesForColumn(flags, 45, 0, true, true);
    EXPECT_EQ(Entries(flags), "*0:<not set>|1:Found by User");
    CAXDropdownData openClosed;
    lookup_.FillValuesForColumn(openClosed, 100, 2, false, false);
    // Column 100 offers the fixed pair open and closed, whose ids 1 and 2 are not the workflow's
    // state ids 7 and 8.
    EXPECT_EQ(Entries(openClosed), "1:Open|*2:Closed");
    CAXDropdownData custom;
    lookup_.FillValuesForColumn(custom, 301, 71, false, false);
    EXPECT_EQ(Entries(custom), "*71:Linux|72:Windows");

    // Time tracking has to be switched on for the event before the fill. The expected id is
    // 720900, part 4 of event 11.
    workflow_.FindEvent(11)->m_TimeTrk = 1;
    CAXDropdownData hours;
    workflow_.FillTimeTrackingFields(hours, &lookup_);
    EXPECT_EQ(Entries(hours),
              std::to_string((11 << 16) + 4) + ":Fix");  // no hours definition: the event's name

    CAXDropdownData lastUser;
    lookup_.FillLastUserEventChoices(lastUser, 1);
    EXPECT_EQ(Entries(lastUser), "11:Assign to the last user(s) to enter a(n) Fix event");
}

TEST_F(ChoiceListTest, FixedListsAndRightsGatedKinds) {
    CAXDropdownData charts;
    lookup_.FillChartTypes(charts);
    // The ids are not consecutive: 5 and 6 are not offered, so a chart type must not be derived
    // from its position.
    EXPECT_EQ(Entries(charts), "1:Pie|2:3DPie|3:Bar|4:3DBar|7:Area|8:3DArea|9:Line|10:3DLine");
    CAXDropdownData colours;
    lookup_.FillColoursOrXsl(colours);
    EXPECT_EQ(colours.GetCount(), 17);
    // The id of a colour entry is the colour value itself; 15 is its position among the 17.
    EXPECT_EQ(colours.FindId(0xFF00FF), 15);
    CAXDropdownData access;
    lookup_.FillFilterAccess(access, false, 5);
    EXPECT_EQ(Entries(access), "3:Private|*5:Shared With Customers");
    CAXDropdownData phones;
    lookup_.FillPhoneTypes(phones, 4);
    EXPECT_EQ(Entries(phones), "1:Work|2:Fax|3:Home|*4:Pager|5:Mobile");
    EXPECT_EQ(CAXLookup::GroupingFieldNumber(3), 3);
    // A number that stands for no grouping field gives 0.
    EXPECT_EQ(CAXLookup::GroupingFieldNumber(5), 0);

    CSecurity rights;
    CAdvDynamicArray denied;
    for (int32_t right : {2, 6, 10, 15, 57}) denied.AppendValue(right);
    rights.SetDeniedRights(&denied);
    CAXDropdownData none;
    lookup_.FillReportTypes(none, &rights);
    // Five denied rights leave two report types, which keep their ids 2 and 4.
    EXPECT_EQ(Entries(none), "2:Distribution|4:Trend");
    CAdvDynamicArray someDenied;
    someDenied.AppendValue(6);
    rights.SetDeniedRights(&someDenied);
    CAXDropdownData kinds;
    lookup_.FillRecordKinds(&rights, kinds, 1);
    EXPECT_EQ(Entries(kinds), "0:Bugs|*1:Users|2:User Groups|3:Test Configs");

    CAXDropdownData codes;
    lookup_.FillRecordKindCodes(nullptr, false, codes, AXFourCC("task"));
    EXPECT_EQ(codes.GetCount(), 8);
    int32_t first = 0;
    CAXString text;
    codes.GetAt(1, &first, &text);
    EXPECT_EQ(ax::testing::Str(text), "Bugs");
    // Null rights are accepted. The record code passed in picks the selected entry, here the last
    // of eight.
    EXPECT_EQ(codes.GetSelectedIndex(), 8);
}

TEST_F(ChoiceListTest, FieldChoosersRespectSecurityAndEventParts) {
    const int32_t fixBy = (11 << 16) + 1;
    CFieldSecurityList security;
    // Field 2 is hidden in both security modes before the chooser is filled; the chooser then
    // leaves it out, and FindId reports 0 for it.
    security.SetFieldSecurity(2, 1, kFieldHidden);
    security.SetFieldSecurity(2, 2, kFieldHidden);
    CAXDropdownData chooser;
    lookup_.FillFieldChooser(chooser, &security, 0, false, nullptr);
    EXPECT_EQ(chooser.FindId(2), 0);
    EXPECT_NE(chooser.FindId(fixBy), 0);
    EXPECT_NE(chooser.FindId(301), 0);
    // This would also hold for an empty list, where both sides are 0; the checks above it show
    // that the list has entries, so 99 really is the last one.
    EXPECT_EQ(chooser.FindId(99), chooser.GetCount());
    // An inactive event's fields are offered only when chosen or asked for.
    workflow_.FindEvent(11)->m_Active = 0;
    CAXDropdownData inactive;
    lookup_.FillFieldChooser(inactive, &security, 0, false, nullptr);
    EXPECT_EQ(inactive.FindId(fixBy), 0);
    CAXDropdownData chosen;
    lookup_.FillFieldChooser(chosen, &security, fixBy, false, nullptr);
    EXPECT_NE(chosen.FindId(fixBy), 0);

    CAXDropdownData groupable;
    lookup_.FillGroupableFields(groupable, 4, true);
    EXPECT_EQ(groupable.FindId(89), 1);
    EXPECT_EQ(groupable.FindId(90), 2);
    EXPECT_EQ(groupable.FindId(2), 0);    // summary: an edit box
    EXPECT_EQ(groupable.FindId(303), 0);  // a date
    // Event 11 has been inactive since the step above, and this list offers its field all the
    // same. The active variant below does not.
    EXPECT_NE(groupable.FindId(fixBy), 0);
    CAXDropdownData active;
    lookup_.FillGroupableFieldsActive(active, 0, false);
    EXPECT_EQ(active.FindId(89), 0);
    EXPECT_EQ(active.FindId(fixBy), 0);

    CAXDropdownData visible;
    CFieldSecurityList editing;
    editing.SetFieldSecurity(3, 2, kFieldHidden);
    lookup_.FillFieldsVisible(nullptr, &editing, AXFourCC("ugrp"), true, visible);
    // Field 3, hidden in the second security list, is the only gap in the numbering.
    EXPECT_EQ(Entries(visible), "0:<not set>|1:Name|2:Description|4:Customers in Pop-ups?");
}

TEST_F(ChoiceListTest, PersonsColumnsAreNamedAndCheckedAgainstFieldSecurity) {
    CUser person;
    CColumnAttributeList* defects = person.GetDisplaySettings()->GetColumnAttributes(kDefect);
    // Removes the columns already in the list, so that the expected strings depend only on those
    // added here.
    defects->DeleteAllItems();
    for (int32_t column : {2, 0, 4, 301}) defects->AddColumn(column, 64);
    CColumnAttributeList* users = person.GetDisplaySettings()->GetColumnAttributes(AXFourCC("user"));
    users->DeleteAllItems();
    for (int32_t column : {1, 3}) users->AddColumn(column, 64);

    CAXDropdownData names;
    EXPECT_TRUE(lookup_.FillFieldNamesOfList(&person, nullptr, kDefect, names));
    // The names follow the order in which the columns were added and are not sorted; column 0
    // keeps its place as <not set>.
    EXPECT_EQ(Entries(names), "2:Summary|0:<not set>|4:Type|301:Platform");
    CAXDropdownData userNames;
    EXPECT_TRUE(lookup_.FillFieldNamesOfList(&person, nullptr, AXFourCC("user"), userNames));
    EXPECT_EQ(Entries(userNames), "1:Name|3:Phone 1");
    CAXDropdownData none;
    // A record kind without column settings and a null person both give false and leave the
    // dropdown untouched, which the count of 0 confirms after both calls.
    EXPECT_FALSE(lookup_.FillFieldNamesOfList(&person, nullptr, AXFourCC("wste"), none));
    EXPECT_FALSE(lookup_.FillFieldNamesOfList(nullptr, nullptr, kDefect, none));
    EXPECT_EQ(none.GetCount(), 0);

    // Ten columns come first; the eleventh is hidden both when adding and editing.
    defects->DeleteAllItems();
    for (int32_t column = 1; column <= 11; ++column) defects->AddColumn(column, 64);
    CFieldSecurityList security;
    security.SetFieldSecurity(11, kFieldSecurityEdit, kFieldHidden);
    EXPECT_TRUE(lookup_.AnyListedFieldHidden(&security, &person, true));
    EXPECT_TRUE(lookup_.AnyListedFieldHidden(&security, &person, false));  // hidden only when editing
    security.SetFieldSecurity(11, kFieldSecurityAdd, kFieldHidden);
    EXPECT_TRUE(lookup_.AnyListedFieldHidden(&security, &person, true));
    // With false as last argument the result turns false only once column 11 is hidden in both
    // modes; with true, hiding it changes nothing. A null security list or a null person gives
    // true.
    EXPECT_FALSE(lookup_.AnyListedFieldHidden(&security, &person, false));
    EXPECT_TRUE(lookup_.AnyListedFieldHidden(nullptr, &person, false));
    EXPECT_TRUE(lookup_.AnyListedFieldHidden(&security, nullptr, false));
}

// Choices are looked up by field number, and each case gets its own dropdown. Apart from the check
// box, no entry is marked. The event field (11 << 16) + 5, or 720901, offers a state, and 60 shows
// the fallback with a single <blank> entry.
TEST_F(ChoiceListTest, DefaultChoicesByFieldNumber) {
    struct Case {
        int32_t field;
        const char* entries;
    } cases[] = {
        {4, "0:<none>|51:Crash|52:Cosmetic"},
        {8, "0:<not set>|1:<current date>"},
        {28, "0:<not set>|-2:<Current User>"},
        {12, "0:<blank>|81:1.10|82:1.9"},
        {302, "0:<unchecked>|*1:<checked>"},
        {(11 << 16) + 5, "0:<not set>|8:Closed"},
        {60, "-4:<blank>"},
    };
    for (const Case& c : cases) {
        CAXDropdownData dropdown;
        lookup_.FillDefaultValueChoicesForField(AXFourCC("dfct"), c.field, dropdown);
        // The field number is added to the failure message, because all cases share this line.
        EXPECT_EQ(Entries(dropdown), c.entries) << c.field;
    }

    CAdvDynamicArray selection;
    selection.AppendValue(2);
    CAXListboxData column;
    lookup_.FillListboxForColumn(column, 100, &selection, false);
    EXPECT_EQ(Entries(column), "0:<not set>|1:Open|*2:Closed");
}

}  // namespace
