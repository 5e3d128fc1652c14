/*
 * Checks the lookup as a whole: writing it to a buffer and reading it back, turning values into
 * text, naming fields, replacing label tokens, merging updates, explaining blocked email and
 * filling choice lists. Many tests use the fixture's filled lookup_, and since the framework
 * builds a new fixture object for every test, they may change its settings and lists freely.
 * Others start from an empty CAXLookup to show what callers get when no lists are loaded. The
 * expected ids and names, such as user 1 for "Adams, Zoe", belong to the fixture's data and must
 * change together with it.
 */
#include "model/lookup.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/values/ax_datetime.h"
#include "foundation/values/ax_req_buffer.h"
#include "model/lookup_test_fixture.h"
#include "testing/wire.h"

namespace {

using ax::testing::Entries;
using ax::testing::Str;

class CAXLookupTest : public ax::testing::LookupFixture {
protected:
    // Fills only value.number, so it suits the kinds that read a number; for the others the tests
    // set text, date, decimal or object themselves.
    std::string Format(int32_t kind, int32_t number) {
        AXFieldValue value;
        value.number = number;
        CAXString text;
        lookup_.FormatValue(text, value, kind, false);
        return Str(text);
    }
};

TEST_F(CAXLookupTest, FixtureLookupRoundTripsByteForByte) {
    CAXLookup copy;
    // The checks after the round trip pick one item from many of the copy's lists, so data read
    // back into the wrong list shows up by name.
    ASSERT_TRUE(ax::testing::RoundTrips(lookup_, copy));
    EXPECT_EQ(copy.m_nameOrder, 1);
    EXPECT_EQ(copy.m_smtpConfigured, 1);
    ASSERT_NE(copy.FindUser(3), nullptr);
    EXPECT_TRUE(copy.IsCustomer(3));
    EXPECT_EQ(copy.GetUserGroupId(2), 21);
    EXPECT_EQ(Str(copy.GetDisplayNameText(26003)), "Bugs");
    EXPECT_NE(copy.GetFieldDefinition(AXFourCC("dfct"), 301), nullptr);
    EXPECT_EQ(copy.m_relationships.list->GetCount(), 1);
    EXPECT_EQ(copy.FindIdByName(AXFourCC("prio"), CAXString("Low")), 62);
    EXPECT_NE(copy.FindFilter(45), nullptr);
    EXPECT_EQ(copy.m_emailTemplates.list->GetCount(), 1);
    ASSERT_NE(copy.GetStyleSheetList(1), nullptr);
    EXPECT_EQ(copy.GetStyleSheetList(1)->GetCount(), 3);
    EXPECT_EQ(copy.GetStyleSheetList(4), nullptr);
    EXPECT_EQ(copy.m_users.owns, 1);
}

TEST_F(CAXLookupTest, ReadingIntoAFilledLookupReplacesItsListsWithoutLosingThem) {
    CAXReqBuffer buffer;
    lookup_.WriteToBuffer(buffer);
    // The bytes must be taken before reading, since ReadFromBuffer replaces the lists they were
    // written from.
    const std::vector<uint8_t> first = ax::testing::Body(buffer);
    // Writing leaves the position behind the data, so it is moved back to just after the header
    // before reading.
    buffer.SetPosition(CAXReqBuffer::kHeaderSize);
    ASSERT_TRUE(lookup_.ReadFromBuffer(buffer));
    EXPECT_EQ(ax::testing::WrittenBody(lookup_), first);
    EXPECT_EQ(lookup_.m_users.list->GetCount(), 4);
}

TEST(CAXLookupWireTest, MissingLookupAndMissingLists) {
    CAXReqBuffer missing;
    // A null lookup is written as a single -1, which is four 0xFF bytes.
    CAXLookup::WriteLookup(nullptr, missing);
    EXPECT_EQ(ax::testing::Body(missing), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
    missing.WriteInt(12345);  // nothing behind the -1 may be read
    missing.SetPosition(CAXReqBuffer::kHeaderSize);
    CAXLookup lookup;
    EXPECT_FALSE(lookup.ReadFromBuffer(missing));
    // Only the four bytes of the -1 have been consumed; the 12345 is still unread.
    EXPECT_EQ(missing.GetPosition(), CAXReqBuffer::kHeaderSize + 4);

    CAXLookup empty;
    const std::vector<uint8_t> body = ax::testing::WrittenBody(empty);
    ASSERT_GE(body.size(), 9u);
    EXPECT_EQ(std::vector<uint8_t>(body.begin() + 6, body.begin() + 9), (std::vector<uint8_t>{0, 0, 0}));
    CAXLookup copy;
    ASSERT_TRUE(ax::testing::RoundTrips(empty, copy));
    EXPECT_EQ(copy.m_users.list, nullptr);
    EXPECT_EQ(copy.m_users.owns, 0);
}

TEST_F(CAXLookupTest, EveryValueKindFormats) {
    // An id that is not found is treated differently by kind: "prio" 99 gives an empty text,
    // "scfg" 5 gives "Unknown", and kind 44 with 3 gives "lookup failed".
    struct Case {
        int32_t kind;
        int32_t number;
        const char* text;
    } cases[] = {
        {AXFourCC("type"), 51, "Crash"},
        {AXFourCC("prio"), 99, ""},
        {AXFourCC("ugrp"), 22, "Clients"},
        {AXFourCC("user"), -2, "System"},
        {AXFourCC("user"), 1, "Adams, Zoe"},
        {AXFourCC("dflt"), 42, "Mine"},
        {AXFourCC("scfg"), 31, "Lab PC"},
        {AXFourCC("scfg"), -1, "User's Test Config"},
        {AXFourCC("scfg"), 5, "Unknown"},
        {AXFourCC("scfg"), 0, ""},
        {AXFourCC("stat"), 8, "Closed"},
        {AXFourCC("wste"), 0, ""},
        {0, -17, "-17"},
        {5, 1, "Yes"},
        {5, 7, ""},
        {6, 2, "MAPI"},
        {8, 4, "Shared With Users"},
        {10, 0, "Unknown"},
        {11, 1, "Bug"},
        {11, 3, "Notification"},
        {11, 9, "Undefined"},
        {12, 1, "On Hold"},
        {17, 3, ""},
        {18, 3, "Clients"},
        {19, 0, "-"},
        {19, 12, "12"},
        {20, 5, ""},
        {22, 1, "Added by Bug reporter"},
        {34, 2, "Server"},
        {35, 4, "3D Bar"},
        {36, 5, "Very Large"},
        {37, 0xC0C0C0, "Silver"},
        {38, -1, "<use xsl>"},
        {39, 3, "Baseline"},
        {40, 1, "Global"},
        {41, 2, "No (Current Database)"},
        {41, 0, "Yes"},
        {44, 2, "Closed"},
        {44, 3, "lookup failed"},
        {777, 1, "lookup failed"},
    };
    for (const Case& c : cases) EXPECT_EQ(Format(c.kind, c.number), c.text) << "kind " << c.kind;

    AXFieldValue value;
    CAXString text;
    EXPECT_FALSE(lookup_.FormatValue(text, value, 777, false));
    // The carriage return and the line feed each become one space, so two spaces appear between
    // the words.
    CAXString lines("two\r\nlines");
    value.text = &lines;
    lookup_.FormatValue(text, value, 13, false);
    EXPECT_EQ(Str(text), "two  lines");
    CAXString speed("800");
    value.text = &speed;
    lookup_.FormatValue(text, value, 14, false);
    EXPECT_EQ(Str(text), "800 MHz");
    // Decimals are shown with two places and, here, a leading space; -1 gives an empty text.
    value.decimal = 3.14159;
    lookup_.FormatValue(text, value, 4, false);
    EXPECT_EQ(Str(text), " 3.14");
    value.decimal = -1;
    lookup_.FormatValue(text, value, 4, false);
    EXPECT_EQ(Str(text), "");
}

TEST_F(CAXLookupTest, ObjectKindsFormatTheirParts) {
    CPhoneNumber phone;
    phone.TypeID = 5;
    phone.Number = "555-0100";
    AXFieldValue value;
    // object points to a different type for each kind used in this test, so the pointer and the
    // kind number have to change together.
    value.object = &phone;
    CAXString text;
    lookup_.FormatValue(text, value, 7, false);
    EXPECT_EQ(Str(text), "Mobile: 555-0100");

    CAdvDynamicArray ids;
    // User -2 is the system user, and 99 is not in the lookup; an unknown id appears as "Unknown"
    // and does not spoil the rest.
    for (int32_t id : {1, -2, 99}) ids.AppendValue(id);
    value.object = &ids;
    lookup_.FormatValue(text, value, 42, false);
    EXPECT_EQ(Str(text), "Adams, Zoe; System; Unknown");

    // The assignment part depends on the state: Open says "not assigned" when there are no
    // assignees, while Closed without assignees shows its name alone.
    CAXDefectStatusColumn status;
    status.m_stateId = 7;
    value.object = &status;
    lookup_.FormatValue(text, value, 16, false);
    EXPECT_EQ(Str(text), "Open, not assigned");
    status.m_assignees.AppendValue(2);
    lookup_.FormatValue(text, value, 16, false);
    EXPECT_EQ(Str(text), "Open, assigned to Young, Al");
    status.m_stateId = 8;
    status.m_assignees.RemoveItems(1, 1);
    lookup_.FormatValue(text, value, 16, false);
    EXPECT_EQ(Str(text), "Closed");

    // shown is the text from FormatValue and asField the text from FormatFieldValue, which gives
    // "Yes" and "No" for a check box and nothing for a missing or unreadable date. Only a capital
    // "Y" counts as checked.
    struct Case {
        int32_t field;
        const char* value;
        const char* shown;
        const char* asField;
    } columns[] = {
        {301, "72", "Windows", "Windows"},
        {302, "Y", "<checked>", "Yes"},
        {302, "y", "<unchecked>", "No"},
        {303, "", "<not set>", ""},
        {303, "garbage", "<invalid date format>", ""},
        {2, "plain text", "plain text", "plain text"},
    };
    for (const Case& c : columns) {
        CAXCustomFieldColumn column;
        column.m_recordKind = AXFourCC("dfct");
        column.m_fieldId = c.field;
        column.m_value = c.value;
        value.object = &column;
        lookup_.FormatValue(text, value, 43, false);
        EXPECT_EQ(Str(text), c.shown) << c.field << " " << c.value;
        lookup_.FormatFieldValue(text, value, 43);
        EXPECT_EQ(Str(text), c.asField) << c.field << " " << c.value;
    }
}

TEST_F(CAXLookupTest, DatesFollowTheTimeSettings) {
    CNVDateTime stored(2026, 3, 4, 10, 20, 0);
    AXFieldValue value;
    value.date = &stored;
    CAXString asStored;
    stored.FormatDateTime(asStored, false, false);
    CAXString shifted;
    stored.FormatShiftedDateTime(shifted, 3600, false, false);
    CAXString text;
    // Mode 1 shows the stored time; mode 2 adds m_timeOffset, in seconds.
    lookup_.m_timeZoneMode = 1;
    lookup_.FormatValue(text, value, 26, false);
    EXPECT_EQ(Str(text), Str(asStored));
    lookup_.m_timeZoneMode = 2;
    lookup_.m_timeOffset = 3600;
    lookup_.FormatValue(text, value, 26, false);
    EXPECT_EQ(Str(text), Str(shifted));
    lookup_.m_dateTimeDisplayMode = 1;
    lookup_.FormatValue(text, value, 26, true);  // the local flag follows the display mode
    EXPECT_EQ(Str(text), Str(asStored));

    CNVDateTime display;
    // Time zone mode 2 is still set, so 10:20 plus 3600 seconds reads as 11:20, and
    // DisplayToStored has to undo exactly that.
    lookup_.StoredToDisplay(stored, display);
    EXPECT_EQ(display.GetHour(), 11);
    CNVDateTime back;
    lookup_.DisplayToStored(display, back);
    EXPECT_EQ(back.Compare(stored, true), 0);
    lookup_.m_timeZoneMode = 1;
    lookup_.StoredToDisplay(stored, display);
    EXPECT_EQ(display.Compare(stored, true), 0);
    // An unset date must stay unset instead of being shifted into a real one; display held a date
    // before, so the call has to overwrite it.
    lookup_.StoredToDisplay(CNVDateTime(), display);
    EXPECT_FALSE(display.IsSet());
}

TEST_F(CAXLookupTest, FieldNamesComeFromDefinitionsTablesAndLabels) {
    CAXString text;
    EXPECT_TRUE(lookup_.GetFieldName(AXFourCC("task"), 3, text, false));
    EXPECT_EQ(Str(text), "Urgency");
    EXPECT_TRUE(lookup_.GetFieldName(AXFourCC("cust"), 7, text, false));
    EXPECT_EQ(Str(text), "Beta Site");
    EXPECT_FALSE(lookup_.GetFieldName(AXFourCC("user"), 7, text, false));
    EXPECT_EQ(Str(text), "??");
    // This number packs an event id above the lower 16 bits: (11 << 16) + 1 is 720897, which is
    // event 11 (Fix) with 1 in the lower part. The last argument asks for the shorter name.
    EXPECT_TRUE(lookup_.GetFieldName(AXFourCC("dfct"), (11 << 16) + 1, text, false));
    EXPECT_EQ(Str(text), "Fix By User");
    EXPECT_TRUE(lookup_.GetFieldName(AXFourCC("dfct"), (11 << 16) + 1, text, true));
    EXPECT_EQ(Str(text), "Fix By");
    EXPECT_FALSE(lookup_.GetFieldName(AXFourCC("dfct"), 99, text, false));

    int32_t id = 0;
    EXPECT_TRUE(lookup_.GetFieldNameByIndex(nullptr, AXFourCC("scfg"), 17, text, &id));
    EXPECT_EQ(Str(text), "Printer");
    EXPECT_EQ(id, 17);
    EXPECT_FALSE(lookup_.GetFieldNameByIndex(nullptr, AXFourCC("scfg"), 18, text, &id));
    const struct {
        const char* kind;
        int32_t count;
    } counts[] = {{"cust", 12}, {"user", 10}, {"ugrp", 4}, {"dflt", 4}, {"rprt", 5},
                  {"scfg", 17}, {"task", 8},  {"dfct", 7}, {"xxxx", 0}};
    for (const auto& c : counts)
        EXPECT_EQ(lookup_.GetFieldCount(ax::testing::Code(c.kind)), c.count) << c.kind;

    // The return value does not say whether a text was found: 106 gets its label but returns
    // false, while field 301 returns true.
    EXPECT_FALSE(lookup_.GetDefectFieldLabel(106, text));
    EXPECT_EQ(Str(text), "All Informational Notes");
    EXPECT_TRUE(lookup_.GetDefectFieldLabel(301, text));
    EXPECT_EQ(Str(text), "Platform");
    EXPECT_EQ(lookup_.CountPickListFields(), 9);
    EXPECT_EQ(lookup_.PickListFieldNumber(AXFourCC("usta")), 43);
    EXPECT_EQ(lookup_.PickListFieldNumber(AXFourCC("reso")), 0);

    CAXLookup bare;
    EXPECT_FALSE(bare.GetFieldName(AXFourCC("dfct"), 4, text, false));
    EXPECT_EQ(bare.GetFieldCount(AXFourCC("dfct")), 0);
}

TEST_F(CAXLookupTest, LabelTokensAreReplaced) {
    // The first token occurs twice to show that every occurrence is replaced, not just the first.
    CAXString text("New %DFUS_L% in %DFUP_L%: %DFUS_L%");
    EXPECT_TRUE(lookup_.ReplaceTerms(text));
    EXPECT_EQ(Str(text), "New Bug in Bugs: Bug");
    CAXDropdownData dropdown;
    dropdown.InsertAt(-1, 1, "Edit %DFLS_L%");
    lookup_.ReplaceTermsInDropdown(&dropdown);
    EXPECT_EQ(Entries(dropdown), "1:Edit bug");
    std::string window = "%DFUS_L% Number";
    lookup_.ReplaceTermsInWindowText(window);
    EXPECT_EQ(window, "Bug Number");
    EXPECT_EQ(Str(lookup_.GetDisplayNameText(12345)), "???");

    CAXLookup bare;
    // Without label names the text is left as it is and the result is false, so the raw tokens
    // stay visible.
    CAXString untouched("%DFUS_L%");
    EXPECT_FALSE(bare.ReplaceTerms(untouched));
    EXPECT_EQ(Str(untouched), "%DFUS_L%");
    EXPECT_EQ(Str(bare.GetDisplayNameText(26001)), "???");
}

TEST_F(CAXLookupTest, MergeTakesNewListsAndMergesRecordChanges) {
    // The update shows two ways of merging: its pick list replaces the old one as a whole, while
    // user records are matched by id and removed, replaced or added one by one.
    CAXLookup partial;
    partial.m_nameOrder = 0;
    partial.m_mapiConfigured = 1;
    partial.m_pickLists[3].Set(PickList(AXFourCC("prio"), {{63, "Blocker"}}), true);
    auto* users = new CUserList();
    CUser* removed = Person(2, "Al", "Young", 21, false);
    removed->m_deleted = 1;
    users->Add(removed);
    users->Add(Person(1, "Zoe", "Adams-Smith", 21, false));
    users->Add(Person(9, "New", "Person", 21, false));
    partial.m_users.Set(users, true);

    // Kept to show that a list which the update lacks stays the very same object.
    CFieldItemNameList* types = lookup_.GetPickList(AXFourCC("type"));
    lookup_.MergeFrom(&partial);
    EXPECT_EQ(lookup_.m_nameOrder, 0);
    EXPECT_EQ(lookup_.m_mapiConfigured, 1);
    EXPECT_EQ(lookup_.GetPickList(AXFourCC("type")), types);
    EXPECT_EQ(lookup_.FindIdByName(AXFourCC("prio"), CAXString("Blocker")), 63);
    EXPECT_EQ(lookup_.FindIdByName(AXFourCC("prio"), CAXString("High")), 0);
    EXPECT_EQ(lookup_.m_pickLists[3].owns, 1);
    // Ownership has moved along with the list; if both lookups still owned it, it would be freed
    // twice.
    EXPECT_EQ(partial.m_pickLists[3].owns, 0);
    EXPECT_EQ(lookup_.FindUser(2), nullptr);
    ASSERT_NE(lookup_.FindUser(1), nullptr);
    EXPECT_EQ(Str(lookup_.FindUser(1)->LastName), "Adams-Smith");
    EXPECT_NE(lookup_.FindUser(9), nullptr);
    EXPECT_NE(lookup_.FindUser(3), nullptr);
    // The merged user records have been taken over by lookup_, so the update's list must not
    // delete them.
    EXPECT_EQ(partial.m_users.list->m_ownsItems, 0);

    lookup_.MergeFrom(nullptr);
    EXPECT_EQ(lookup_.m_mapiConfigured, 1);
}

TEST_F(CAXLookupTest, FindersAndSmallNames) {
    // Version names are compared as text, not as numbers: "1.9" is found and "1.90" is not. This
    // finder answers -1 when nothing matches, while FindIdByName answers 0.
    EXPECT_EQ(lookup_.FindVersionIdByName(CAXString("1.9")), 82);
    EXPECT_EQ(lookup_.FindVersionIdByName(CAXString("1.90")), -1);
    EXPECT_EQ(lookup_.FindIdByName(AXFourCC("vrsn"), CAXString("1.10")), 81);
    EXPECT_EQ(lookup_.FindIdByName(AXFourCC("scfg"), CAXString("Build Box")), 32);
    EXPECT_EQ(lookup_.FindIdByName(AXFourCC("comp"), CAXString("x")), 0);
    EXPECT_EQ(lookup_.GetUserGroupId(99), -1);
    EXPECT_FALSE(lookup_.IsCustomer(99));
    CAXString text;
    EXPECT_TRUE(lookup_.FormatFilterName(text, 0));
    EXPECT_EQ(Str(text), "Not Filtered");
    EXPECT_FALSE(lookup_.FormatFilterName(text, 77));
    EXPECT_EQ(Str(text), "<not found>");
    EXPECT_TRUE(lookup_.GetDisplayText(text, 24700, 10));
    EXPECT_EQ(Str(text), "<none>");
    EXPECT_FALSE(lookup_.GetDisplayText(text, 24700, 11));
    EXPECT_EQ(Str(text), "");
    // The second argument comes back when the type is unknown, whereas RelativeDateRangeName gives
    // null, so its callers must check.
    EXPECT_STREQ(PhoneTypeName(9, "?"), "?");
    EXPECT_STREQ(RelativeDateRangeName(7), "Last Week to Date");
    EXPECT_EQ(RelativeDateRangeName(12), nullptr);
    EXPECT_FALSE(UserKindName(4, text));
    EXPECT_EQ(Str(text), "");
    EXPECT_STREQ(FileActionName(2), "move files to another directory");
    lookup_.CreateStateList();
    EXPECT_EQ(lookup_.GetPickList(AXFourCC("stat"))->m_contextValue, 77);
}

TEST_F(CAXLookupTest, EmailBlockedReasonsInTheirOrder) {
    CUser user;
    user.SetPrimaryEmailType(2);
    user.SetPrimaryEmailAddress(CAXString("al@example.com"));
    CAXString text;
    lookup_.GetEmailBlockedReason(&user, false, true, text);
    EXPECT_EQ(
        Str(text),
        "This user cannot be sent email because sending mail via MAPI is not configured on the server.");
    user.SetPrimaryEmailType(1);
    lookup_.GetEmailBlockedReason(&user, false, true, text);
    EXPECT_EQ(Str(text), "");
    // The first flag changes "This user" to "You", and the second, now false, reports that sending
    // mail is off for the project.
    lookup_.GetEmailBlockedReason(&user, true, false, text);
    EXPECT_EQ(Str(text),
              "You cannot be sent email because the sending of mail is not enabled for this project.");
    user.Active = 0;
    user.IsCustomer = 1;
    lookup_.GetEmailBlockedReason(&user, false, true, text);
    EXPECT_EQ(Str(text), "This customer cannot be sent email because the user is marked as 'inactive'.");
    // The reasons now pile up: the user stays inactive when the address is cleared, and both still
    // hold when the type becomes 'Other'. So 'Other' is reported before a missing address, and a
    // missing address before inactive.
    user.SetPrimaryEmailAddress(CAXString());
    lookup_.GetEmailBlockedReason(&user, false, true, text);
    EXPECT_EQ(Str(text), "This customer cannot be sent email because no email address is specified.");
    user.SetPrimaryEmailType(3);
    lookup_.GetEmailBlockedReason(&user, false, true, text);
    EXPECT_EQ(Str(text),
              "This customer cannot be sent email because the selected email address type is 'Other'.");
    lookup_.GetEmailBlockedReason(nullptr, false, true, text);
    EXPECT_EQ(Str(text), "");
}


TEST(LookupChoicesTest, PeriodsTimeZonesAndReportNames) {
    CAXLookup lookup;
    CAXDropdownData units;
    lookup.FillPeriodUnitChoices(units, 3);
    ASSERT_EQ(units.GetCount(), 4);
    CAXString text;
    units.GetAt(units.GetSelectedIndex(), nullptr, &text);
    EXPECT_STREQ(text.GetCString(), "Months");
    CAXDropdownData none;
    lookup.FillPeriodUnitChoices(none, 7);
    EXPECT_LT(none.GetSelectedIndex(), 1);
    EXPECT_STREQ(CAXLookup::GetNamedPeriodName(11), "Last Year to Date");
    EXPECT_EQ(CAXLookup::GetNamedPeriodName(12), nullptr);
    CAXDropdownData zones;
    lookup.FillTimeZoneChoices(zones);
    ASSERT_EQ(zones.GetCount(), 30);
    int32_t id = 0;
    // Zone ids are offsets from GMT in seconds: -8 * 3600 is -28800.
    zones.GetAt(5, &id, &text);
    EXPECT_EQ(id, -28800);
    EXPECT_STREQ(text.GetCString(), "(GMT -8:00) Pacific Time (US &amp; Canada); Tijuana");
    // The old text shows that an unknown field number clears it instead of leaving it alone.
    text = "kept";
    lookup.GetDistribFieldName(9, text);
    EXPECT_STREQ(text.GetCString(), "");
    EXPECT_EQ(CAXLookup::GetTrendCountKindName(6), nullptr);
}

TEST(LookupChoicesTest, ReportFieldListBoxPutsTheTotalsFirst) {
    CAXLookup lookup;
    CAXListboxData box;
    CAdvDynamicArray fields, selected;
    // One field goes in and three entries come out, because the two totals are put in front of it.
    // Only 401 is in selected, so Column Totals has state 1.
    fields.AppendValue(5);
    selected.AppendValue(401);
    lookup.FillReportFieldListBox(box, fields, &selected, true);
    ASSERT_EQ(box.GetCount(), 3);
    int32_t id = 0;
    int16_t state = 0;
    CAXString text;
    box.GetAt(1, &id, &state, &text);
    EXPECT_EQ(id, 401);
    EXPECT_EQ(state, 1);
    EXPECT_STREQ(text.GetCString(), "Column Totals");
    box.GetAt(2, &id, &state, &text);
    EXPECT_STREQ(text.GetCString(), "Row Totals");
    box.GetAt(3, &id, &state, &text);
    EXPECT_EQ(id, 5);
}

}  // namespace
