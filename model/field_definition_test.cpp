/*
 * Checks field definitions from the wire format up to the edit copies: byte layout, value checks,
 * labels and codes, list searches, and deletion texts. Field and Popup build the sample
 * definitions, and the tests then adjust members or move the objects into lists with release().
 * Many tests run a local table of cases through one loop, so a new case is usually one new row.
 * Positions given to GetDefinition, GetItem and GetValueAt count from 1.
 */
#include "model/field_definition.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/values/ax_req_buffer.h"
#include "model/field_item_name.h"
#include "model/field_value.h"
#include "testing/wire.h"
#include "model/record_kinds.h"

namespace {

using ax::testing::RoundTrips;
using ax::testing::WrittenBody;


// A definition with its keys, labels and code; custom when the field id is above 300.
template <class Definition = CAXFieldDefinition>
std::unique_ptr<Definition> Field(int16_t fieldID, const char* name, const char* code, int32_t owner = 0,
                                  int32_t kind = kRecordKindDefect) {
    auto definition = std::make_unique<Definition>();
    // Record ids are kept apart from field ids, so a lookup that mixes them up fails: field 4 gets
    // record 1004, which the search test looks up by record id.
    definition->m_recordId = 1000 + fieldID;
    definition->m_EntityType = kind;
    definition->m_EntityRID = owner;
    definition->m_FieldID = fieldID;
    definition->m_ShortName = name;
    definition->m_LongName = (std::string(name) + " long").c_str();
    definition->m_FieldCode = code;
    // Position starts equal to the field id. FindForOwner goes by position, so it finds field 301
    // under 301 until a test gives another definition that position.
    definition->m_Position = fieldID;
    return definition;
}

// The item ids 7 and 8 differ from the list positions 1 and 2, so a check that expects an id
// cannot pass with a position.
std::unique_ptr<CAXFieldDefinition> Popup() {
    auto definition = Field(301, "Browser", "Z_BRW");
    definition->m_FieldType = kFieldTypePopup;
    definition->AddValue(new CFieldItemName(7, "Firefox", 1));
    definition->AddValue(new CFieldItemName(8, "Lynx", 2));
    return definition;
}

// Pins the exact bytes, which a round trip alone would not do: reader and writer could change
// together and still agree.
TEST(FieldDefinitionTest, FreshDefinitionWritesItsDefaults) {
    // Numbers are little-endian, so -4 appears as FC FF FF FF. Each empty string takes four zero
    // bytes, 16 for the four, and a single 0 byte at the end stands for the missing value list;
    // the body has 57 bytes.
    const std::vector<uint8_t> expected = {
        0xFF, 0xFF, 0xFF, 0xFF, 0, 0,                                // base record
        0,    0,    0,    0,    0, 0, 0, 0, 0, 0,                    // EntityType, EntityRID, FieldID
        0xFF, 0xFF,                                                  // FieldType -1
        0xFF, 0xFF, 0xFF, 0xFF,                                      // FieldOpts -1
        0,    0,    0,    0,                                         // AttFlag
        0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // four empty strings
        0,    0,    0,    0,    0, 0,                                // MaxSize, Position
        1,    1,    0,    1,     // Active, EdtReqDflt, Required, AllowDeflt
        0xFC, 0xFF, 0xFF, 0xFF,  // DefaultVal -4
        0,                       // no value list
    };
    EXPECT_EQ(WrittenBody(CAXFieldDefinition()), expected);
    // The edit form has defaults of its own: AttFlag starts at 15 here, while the plain definition
    // above writes 0. Reset takes an edit object to 0, not back to 15.
    CAXFieldDefinitionEditObj edit;
    EXPECT_EQ(edit.m_AttFlag, 15);
    EXPECT_EQ(edit.m_labelsFixed, 1);
}

// Where a copy is passed as the second argument, it stays available afterwards, so the following
// checks can look at members and at the types of the objects that reading created.
TEST(FieldDefinitionTest, RecordsRoundTrip) {
    std::unique_ptr<CAXFieldDefinition> popup = Popup();
    popup->m_WebCode = "brw";
    popup->m_MaxSize = 40;
    popup->m_Required = 1;
    CAXFieldDefinition popupCopy;
    EXPECT_TRUE(RoundTrips(*popup, popupCopy));
    ASSERT_NE(popupCopy.m_valueList, nullptr);
    EXPECT_EQ(popupCopy.m_valueList->GetCount(), 2);
    EXPECT_TRUE(RoundTrips(*Field(5, "Priority", "PRIO")));

    auto edit = Field<CAXFieldDefinitionEditObj>(302, "OS", "Z_OS");
    edit->m_usedInFilters = 1;
    edit->m_labelsFixed = 0;
    edit->m_FieldType = kFieldTypePopup;
    auto* value = new CFieldItemNameEditObj();
    value->m_Descriptor = "Linux";
    value->m_inUse = 1;
    edit->AddValue(value);
    CAXFieldDefinitionEditObj editCopy;
    EXPECT_TRUE(RoundTrips(*edit, editCopy));
    EXPECT_EQ(editCopy.m_usedInFilters, 1);
    EXPECT_EQ(editCopy.m_labelsFixed, 0);
    // The cast yields null if reading an edit definition builds a plain value list, so this checks
    // the type of the list as well as its presence. The next check depends on it to reach m_inUse.
    ASSERT_NE(dynamic_cast<CFieldItemNameEditObjList*>(editCopy.m_valueList), nullptr);
    EXPECT_EQ(dynamic_cast<CFieldItemNameEditObj*>(editCopy.m_valueList->GetItem(1))->m_inUse, 1);

    CAXFieldDefinitionList list;
    // release() hands the definition to the list; a unique_ptr that kept it would delete it a
    // second time.
    list.AddItem(Popup().release());
    list.AddItem(Field(2, "Summary", "SUMM").release());
    CAXFieldDefinitionList listCopy;
    EXPECT_TRUE(RoundTrips(list, listCopy));
    std::unique_ptr<CAXFieldDefinitionList> clone(list.Clone());
    // Comparing the written bytes covers the members that travel without naming them one by one.
    EXPECT_EQ(WrittenBody(*clone), WrittenBody(list));

    CAXFieldDefinitionListEditObj editList;
    // After this line edit is null and the object belongs to editList, so checks on edit itself
    // have to come earlier.
    editList.AddItem(edit.release());
    CAXFieldDefinitionListEditObj editListCopy;
    EXPECT_TRUE(RoundTrips(editList, editListCopy));
    std::unique_ptr<CAXFieldDefinitionList> editClone(editList.Clone());
    // The clone is held through the base list type, yet its items must still be edit objects; a
    // clone that copied them as plain definitions would fail this cast.
    EXPECT_NE(dynamic_cast<CAXFieldDefinitionEditObj*>(editClone->GetDefinition(1)), nullptr);

    CAXDefectStatusColumn status;
    status.m_stateId = 4;
    status.m_assignees.AppendValue(17);
    // A negative id shows that the sign survives the trip.
    status.m_assignees.AppendValue(-2);
    CAXDefectStatusColumn statusCopy;
    EXPECT_TRUE(RoundTrips(status, statusCopy));
    EXPECT_EQ(statusCopy.m_assignees.GetValueAt(2), -2);
    CAXCustomFieldColumn column;
    column.m_recordKind = kRecordKindDefect;
    // Packed field id: the owner sits in the upper 16 bits and the field id in the lower 16, so
    // owner 3 and field 301 give 196608 + 301 = 196909.
    column.m_fieldId = (3 << 16) | 301;
    column.m_value = "Y";
    EXPECT_TRUE(RoundTrips(column));
}

// Reading into a definition that is already filled must replace its value list as well; otherwise
// a field without items would keep those of the field that was there before.
TEST(FieldDefinitionTest, AbsentValueListOnTheWireDropsTheOldOne) {
    CAXReqBuffer buffer;
    Field(5, "Priority", "PRIO")->WriteToBuffer(buffer);
    // Writing moved the position to the end of the data, so it goes back to the first byte after
    // the header before reading.
    buffer.SetPosition(CAXReqBuffer::kHeaderSize);
    // The target starts with Firefox and Lynx, so a null list afterwards can only come from the
    // read.
    std::unique_ptr<CAXFieldDefinition> target = Popup();
    EXPECT_TRUE(target->ReadFromBuffer(buffer));
    EXPECT_EQ(target->m_valueList, nullptr);
    EXPECT_EQ(target->FindValueIdByName(CAXString("Lynx")), 0);
}

// Case counts in the comparison, and 0 is the answer when no item matches.
TEST(FieldDefinitionTest, FindsValuesByExactName) {
    std::unique_ptr<CAXFieldDefinition> popup = Popup();
    EXPECT_EQ(popup->FindValueIdByName(CAXString("Lynx")), 8);
    EXPECT_EQ(popup->FindValueIdByName(CAXString("lynx")), 0);
    // The value list stays attached and still holds Lynx, so the 0 below comes from the field type
    // and not from a missing item.
    popup->m_FieldType = kFieldTypeVersionPopup;
    EXPECT_EQ(popup->FindValueIdByName(CAXString("Lynx")), 0);
}

// What each kind of field holds, as the tables keep it: numbers in their
// normal form, dates as stamps of days and times that exist, "Y" or "N",
// items of the list, texts up to the field's maximum.
TEST(FieldDefinitionTest, CheckValueTakesWhatTheFieldCanHoldAndNothingElse) {
    // Builds a definition for one kind of field. Pop-ups start from Popup() and so have items 7
    // and 8; the other types have no value list. A maxSize of 0 means the field sets no maximum of
    // its own.
    auto field = [](int16_t type, int32_t opts, int16_t maxSize = 0) {
        std::unique_ptr<CAXFieldDefinition> d =
            type == kFieldTypePopup ? Popup() : Field(302, "Field", "Z_F");
        d->m_FieldType = type;
        d->m_FieldOpts = opts;
        d->m_MaxSize = maxSize;
        return d;
    };
    // An integer must fit 32 bits and be in its normal form: -2147483648 just fits, 99999999999 is
    // too large, and 007 is refused although its value is clear. Decimals follow the same idea, so
    // 1.50 is refused where 2.5 fits.
    const auto integer = field(kFieldTypeEditBox, kFieldOptsInteger);
    const auto decimal = field(kFieldTypeEditBox, kFieldOptsDecimal);
    // A stamp is year, month and day followed directly by hh:mm:ss. The plain date field takes
    // midnight and reports 12:30:45 as kTimeInDate, while the date-time field accepts that same
    // text. February 31 and hour 25 are refused because no such day or time exists.
    const auto date = field(kFieldTypeDate, 0);
    const auto stamp = field(kFieldTypeDate, kFieldOptsDateTime);
    const auto box = field(kFieldTypeCheckBox, 0);
    // For pop-ups 0 and -1 fit without a matching item, and 4294967295 fits too, being -1 read as
    // an unsigned 32-bit number. 4294967296 no longer fits 32 bits and is no id at all. A
    // well-formed id that the list lacks, such as 9, gets the separate fault kNoSuchItem.
    const auto popup = field(kFieldTypePopup, 0);
    const auto text = field(kFieldTypeEditBox, kFieldOptsString, 20);
    const auto version = field(kFieldTypeVersionPopup, 0, 32);
    // With no maximum of its own the field falls under a general limit: 255 characters fit and 256
    // do not.
    const auto free = field(kFieldTypeEditBox, kFieldOptsString);
    using F = FieldValueFault;
    // The rows borrow raw pointers from the unique_ptrs above, so those must live until the loop
    // is done.
    const struct {
        const CAXFieldDefinition* field;
        std::string text;
        F fault;
    } cases[] = {
        {integer.get(), "", F::kFits},
        {integer.get(), "42", F::kFits},
        {integer.get(), "-2147483648", F::kFits},
        {integer.get(), "abc", F::kNotANumber},
        {integer.get(), "12abc", F::kNotANumber},
        {integer.get(), "99999999999", F::kNotANumber},
        {integer.get(), "1e3", F::kNotANumber},
        {integer.get(), "007", F::kNotANumber},
        {decimal.get(), "2.5", F::kFits},
        {decimal.get(), "12345678", F::kFits},
        {decimal.get(), "0.1", F::kFits},
        {decimal.get(), "abc", F::kNotANumber},
        {decimal.get(), "1.50", F::kNotANumber},
        {decimal.get(), "inf", F::kNotANumber},
        // One form of each number: written out, without an exponent or a signed zero.
        {decimal.get(), "1e+20", F::kNotANumber},
        {decimal.get(), "100000000000000000000", F::kFits},
        {decimal.get(), "1e-06", F::kNotANumber},
        {decimal.get(), "0.000001", F::kFits},
        {decimal.get(), "-0", F::kNotANumber},
        {decimal.get(), "0", F::kFits},
        {decimal.get(), "-0.125", F::kFits},
        {decimal.get(), "123456789012345678", F::kNotANumber},
        {date.get(), "2024050600:00:00", F::kFits},
        {date.get(), "2024-05-06", F::kNotADate},
        {date.get(), "2024023100:00:00", F::kNotADate},
        {date.get(), "2024050600:00:00x", F::kNotADate},
        {date.get(), "2024050612:30:45", F::kTimeInDate},
        {stamp.get(), "2024050612:30:45", F::kFits},
        {stamp.get(), "2024050625:00:00", F::kNotADate},
        {stamp.get(), "not a date", F::kNotADate},
        {box.get(), "Y", F::kFits},
        {box.get(), "N", F::kFits},
        {box.get(), "y", F::kNotACheckBox},
        {box.get(), "maybe", F::kNotACheckBox},
        {popup.get(), "8", F::kFits},
        {popup.get(), "0", F::kFits},
        {popup.get(), "4294967295", F::kFits},
        {popup.get(), "-1", F::kFits},
        {popup.get(), "9", F::kNoSuchItem},
        {popup.get(), "abc", F::kNotAnItemId},
        {popup.get(), "8 ", F::kNotAnItemId},
        {popup.get(), "4294967296", F::kNotAnItemId},
        {popup.get(), "08", F::kNotAnItemId},
        {popup.get(), "-0", F::kNotAnItemId},
        {popup.get(), "-01", F::kNotAnItemId},
        {text.get(), std::string(20, 'x'), F::kFits},
        {text.get(), std::string(21, 'x'), F::kTooLong},
        {version.get(), std::string(32, 'v'), F::kFits},
        {version.get(), std::string(33, 'v'), F::kTooLong},
        {free.get(), std::string(255, 'x'), F::kFits},
        {free.get(), std::string(256, 'x'), F::kTooLong},
    };
    // All rows share one assertion, so the failure message adds field type, options and text to
    // show which row failed.
    for (const auto& c : cases)
        EXPECT_EQ(c.field->CheckValue(CAXString(c.text.c_str())), c.fault)
            << c.field->m_FieldType << "/" << c.field->m_FieldOpts << " \"" << c.text << "\"";
    // Items an import is about to make count as items of the list.
    const std::set<int32_t> pending = {-1000000};
    // The check without the pending set comes first: it proves that -1000000 is refused by itself
    // and that the set alone makes the difference in the next line.
    EXPECT_EQ(popup->CheckValue(CAXString("-1000000")), F::kNoSuchItem);
    EXPECT_EQ(popup->CheckValue(CAXString("-1000000"), &pending), F::kFits);
    // The refusal text gives both the limit of the field and the length of the value, here 20 and
    // 21, so the two must not be swapped.
    EXPECT_EQ(text->ValueRefusalText(CAXString(std::string(21, 'x').c_str()), F::kTooLong),
              "The custom field \"Field\" holds at most 20 characters; the value has 21.");
    EXPECT_EQ(
        integer->ValueRefusalText(CAXString("abc"), F::kNotANumber),
        "One or more custom fields are invalid: the custom field \"Field\" holds a whole number, written "
        "out; \"abc\" is none.");
}

// -4 is the default value of a fresh definition, and InsertRenumbered replaces it according to the
// type: -1 for both pop-up kinds, 0 for check boxes and dates. Edit boxes keep -4 but lose
// m_AllowDeflt, and the unknown type 9 is left as it was.
TEST(FieldDefinitionTest, DefaultRulesFollowTheControlKind) {
    const struct {
        int16_t type;
        int32_t defaultBefore;
        int32_t defaultAfter;
        uint8_t allowAfter;
    } cases[] = {
        {kFieldTypePopup, -4, -1, 1},   {kFieldTypeVersionPopup, -4, -1, 1}, {kFieldTypeEditBox, -4, -4, 0},
        {kFieldTypeCheckBox, -4, 0, 1}, {kFieldTypeDate, -4, 0, 1},          {9, -4, -4, 1},
        {kFieldTypeCheckBox, 1, 1, 1},  // a chosen default stays
    };
    for (const auto& c : cases) {
        CAXFieldDefinitionList list;
        // InsertRenumbered changes the definition it is given, not a copy. The checks read it
        // through this raw pointer after the list has taken it, so they must stay inside the scope
        // of list.
        auto* definition = new CAXFieldDefinition();
        definition->m_FieldType = c.type;
        definition->m_DefaultVal = c.defaultBefore;
        EXPECT_TRUE(list.InsertRenumbered(definition));
        EXPECT_EQ(definition->m_DefaultVal, c.defaultAfter) << c.type;
        EXPECT_EQ(definition->m_AllowDeflt, c.allowAfter) << c.type;
    }
    CAXFieldDefinitionList list;
    EXPECT_FALSE(list.InsertRenumbered(nullptr));
}

// Being known and having a name are separate: an edit box with option 3 is known but its name is
// empty, and option 5 falls back to "Edit Box". Types 0 and 6 are unknown.
TEST(FieldDefinitionTest, NamesControlAndDataKinds) {
    const struct {
        int16_t type;
        int32_t opts;
        bool known;
        const char* name;
    } cases[] = {
        {1, -1, true, "Pop-up Menu"},
        {2, 0, true, "String"},
        {2, 1, true, "Integer"},
        {2, 2, true, "Decimal Number"},
        {2, 3, true, ""},
        {2, 6, true, "Hyperlink"},
        {2, 5, true, "Edit Box"},
        {3, 0, true, "Check Box"},
        {4, 3, true, "Date/Time"},
        {4, 0, true, "Date"},
        {5, 0, true, "Version Pop-up Menu"},
        {0, 0, false, ""},
        {6, 0, false, ""},
    };
    for (const auto& c : cases) {
        // Starting from "old" shows that an unknown type clears the text instead of leaving the
        // earlier name in it.
        CAXString text("old");
        EXPECT_EQ(ControlTypeName(c.type, c.opts, text), c.known) << c.type << "/" << c.opts;
        EXPECT_STREQ(text.GetCString(), c.name) << c.type << "/" << c.opts;
    }
    CAXString text("old");
    EXPECT_FALSE(DataTypeName(5, text));
    EXPECT_TRUE(text.IsEmpty());
    // 9 is 8 + 1 and 6 is 4 + 2, so the two calls together cover four separate bits, one for each
    // argument. The 5 shows that a nonzero value other than 1 still sets a single bit.
    EXPECT_EQ(MakeFieldAttributes(1, 0, 1, 0), 9);
    EXPECT_EQ(MakeFieldAttributes(0, 5, 0, 1), 6);
}

// Labels are put in place of tokens such as %SUMM_L% and %SUMM_LL%, so a label must not look like
// part of one. The endings count only at the end of the text, which is why NAME_LX passes. Length
// is not checked here: the empty text is valid, and Validate reports it.
TEST(FieldDefinitionTest, TermTextsRefuseTokenCharactersAndEndings) {
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"Browser", true}, {"A<B", false},     {"A>B", false}, {"50%", false},    {"R&D", false},
        {"NAME_L", false}, {"NAME_LL", false}, {"_L", false},  {"NAME_LX", true}, {"", true},
    };
    for (const auto& c : cases) EXPECT_EQ(IsValidTermText(CAXString(c.text)), c.valid) << c.text;

    EXPECT_TRUE(CAXFieldDefinition::IsValidFieldCodeText(CAXString("Z_ABC"), true));
    EXPECT_FALSE(CAXFieldDefinition::IsValidFieldCodeText(CAXString("Z_AB%"), true));
    CAXString code("Z_ABC");
    StripFieldCodePrefix(code);
    EXPECT_STREQ(code.GetCString(), "ABC");
    // The second call finds no prefix any more and must leave the code as it is.
    StripFieldCodePrefix(code);
    EXPECT_STREQ(code.GetCString(), "ABC");
    // The 40 characters are cut to 30 and then get the prefix, so the result has 32 characters.
    EXPECT_STREQ(LimitFieldCodeText(CAXString(std::string(40, 'X').c_str())).GetCString(),
                 ("Z_" + std::string(30, 'X')).c_str());
}

// Problems are collected, not reported one at a time: three empty texts give one heading followed
// by three lines, in the order name, long label, code.
TEST(FieldDefinitionTest, ValidationNamesEveryProblem) {
    const std::string heading = "The following problems were found with the field definition:";
    // Name, long label and code share this one line, so the message does not tell which of them
    // holds the bad character or ending.
    const std::string characters = "\r\n * Field names, long labels, and field codes must not contain \"%\", "
                                   "\"&\", \">\", or \"<\" and may "
                                   "not end with \"_L\" or \"_LL\"";
    // One character over the limit of 30. With withPrefix set, two more characters are allowed for
    // the prefix, so the same 31 pass in one row and fail in the next.
    const std::string code31(31, 'C');
    const struct {
        const char* name;
        const char* longName;
        std::string code;
        bool withPrefix;
        // Longest short name allowed. The message quotes this number, so the 21 characters of "A
        // name longer than 20" are measured against 20 and reported with 20.
        int32_t limit;
        std::string expected;  // empty: valid
    } cases[] = {
        {"Browser", "Browser used", "BRW", false, 32, ""},
        {"Browser", "Browser used", code31, true, 32, ""},
        {"Browser", "Browser used", code31, false, 32,
         heading + "\r\n * The field code must be between 1 and 30 characters."},
        {"A name longer than 20", "x", "C", false, 20,
         heading + "\r\n * The field name must be between 1 and 20 characters."},
        {"", "", "", false, 32,
         heading + "\r\n * The field name must be between 1 and 32 characters." +
             "\r\n * The long label must be between 1 and 64 characters." +
             "\r\n * The field code must be between 1 and 30 characters."},
        {"Name_L", "ok", "OK", false, 32, heading + characters},
        {"ok", "ok", "Z_A&B", true, 32, heading + characters},
    };
    for (const auto& c : cases) {
        CAXFieldDefinition definition;
        definition.m_ShortName = c.name;
        definition.m_LongName = c.longName;
        definition.m_FieldCode = c.code.c_str();
        // A valid definition must leave the message alone, which an empty starting text could not
        // show.
        CAXString message("untouched");
        EXPECT_EQ(definition.Validate(message, c.withPrefix, c.limit), c.expected.empty()) << c.name;
        EXPECT_EQ(message.GetCString(), c.expected.empty() ? std::string("untouched") : c.expected) << c.name;
    }
}

TEST(FieldDefinitionTest, UniquenessComparesWithoutCaseAndNamesTheList) {
    CAXFieldDefinitionList list;
    list.AddItem(Field(301, "Browser", "Z_BRW").release());
    auto deleted = Field(302, "Platform", "Z_PLT");
    // The deleted field stays in the list, but its name, label and code are free for use again, as
    // the Platform row below expects.
    deleted->m_deleted = 1;
    list.AddItem(deleted.release());
    // The second list belongs to another owner. Only long labels and codes are compared with it,
    // so the short name "Build" may be used again while "build LONG" collides with "Build long".
    CAXFieldDefinitionList events;
    events.AddItem(Field(303, "Build", "Z_BLD", 5).release());

    const std::string heading = "The following problems were found with the field definition:\r\n\r\n * ";
    const struct {
        const char* name;
        const char* longName;
        const char* code;
        std::string expected;
    } cases[] = {
        {"New", "New long", "Z_NEW", ""},
        {"Platform", "Platform long", "Z_PLT", ""},  // only a deleted field has them
        {"BROWSER", "x", "Z_X", heading + "There is a field with that name already in this list"},
        {"Build", "build LONG", "Z_X",
         heading +
             "Long labels must be unique across all custom fields (events)"},  // second list: no name problem
        {"browser", "Browser long", "z_bld",
         heading +
             "There is a field with that name already in this list\r\n * Long labels must be unique across "
             "all custom fields\r\n * Field codes must be unique across all custom fields (events)"},
    };
    for (const auto& c : cases) {
        CAXFieldDefinition definition;
        definition.m_ShortName = c.name;
        definition.m_LongName = c.longName;
        definition.m_FieldCode = c.code;
        CAXString message("untouched");
        // The last argument is appended to the problems found in the second list, so the user can
        // tell where the collision is. In the last row the long label problem comes from the first
        // list and has no suffix, while the code problem has one.
        EXPECT_EQ(list.ValidateUniqueness(&definition, &events, message, " (events)"), c.expected.empty())
            << c.name;
        EXPECT_EQ(message.GetCString(), c.expected.empty() ? std::string("untouched") : c.expected) << c.name;
    }
    // A definition does not collide with itself.
    CAXFDefUniquenessCheckResults results;
    // The definition passed in is the one stored at position 1, so name, label and code all match
    // that entry; it has to be recognised as the same field and skipped, or no existing field
    // could be saved unchanged.
    EXPECT_TRUE(list.CheckUniqueness(list.GetDefinition(1), results));
    EXPECT_TRUE(results.m_namesUnique && results.m_longLabelsUnique && results.m_codesUnique);
    EXPECT_FALSE(list.CheckUniqueness(nullptr, results));
    CAXString message;
    // The two functions answer differently for null: CheckUniqueness returns false, while
    // ValidateUniqueness returns true, even with no second list and no suffix.
    EXPECT_TRUE(list.ValidateUniqueness(nullptr, nullptr, message, nullptr));
}

TEST(FieldDefinitionTest, SearchesCountsAndCopies) {
    // The checks below depend on this order of insertion: Summary is 1, Border 2, Browser 3, Old
    // 4, Hours 5 and Kind 6.
    CAXFieldDefinitionList list;
    list.AddItem(Field(2, "Summary", "SUMM").release());
    list.AddItem(Field(300, "Border", "BORDER").release());
    list.AddItem(Field(301, "Browser", "Z_BRW").release());
    auto inactive = Field(302, "Old", "Z_OLD");
    inactive->m_Active = 0;
    list.AddItem(inactive.release());
    list.AddItem(Field(305, "Hours", "Z_HRS", 7).release());
    list.AddItem(Field(4, "Kind", "KIND", 0, kRecordKindCustomer).release());

    EXPECT_EQ(list.Find(kRecordKindDefect, 7, 305)->m_FieldCode.GetCString(), std::string("Z_HRS"));
    // The packed key holds the owner above the field id, so (7 << 16) | 305 finds the same
    // definition as owner 7 and field 305 given separately.
    EXPECT_EQ(list.FindPacked(kRecordKindDefect, (7 << 16) | 305), list.GetDefinition(5));
    EXPECT_EQ(list.Find(kRecordKindCustomer, 0, 2), nullptr);
    EXPECT_EQ(list.FindForOwner(kRecordKindDefect, 0, 301), list.GetDefinition(3));
    EXPECT_EQ(list.FindByKindAndRecordId(kRecordKindCustomer, 1004), list.GetDefinition(6));

    bool found = false;
    // Starts at a value that is no owner here, so the 7 below must have been written by the
    // search.
    int32_t owner = -1;
    // With true the code is given as a token, and the percent signs around it are not part of the
    // comparison.
    EXPECT_EQ(list.FindByFieldCode(CAXString("%Z_HRS%"), true, found, &owner), 305);
    EXPECT_TRUE(found);
    EXPECT_EQ(owner, 7);
    EXPECT_EQ(list.FindPackedByFieldCode(CAXString("%Z_HRS%"), true, found), (7 << 16) | 305);
    EXPECT_EQ(list.FindByFieldCode(CAXString("Z_OLD"), false, found, nullptr), 0);  // inactive
    EXPECT_FALSE(found);
    // Nothing is left between the two percent signs, and an empty code must not match a field.
    EXPECT_EQ(list.FindPackedByFieldCode(CAXString("%%"), true, found), 0);
    EXPECT_FALSE(found);

    // Counts across owners and includes the inactive field: 2, 300, 301, 302 and 305 give 5.
    EXPECT_EQ(list.CountForKind(kRecordKindDefect), 5);
    // Here the owner matters: 301 and the inactive 302 count, while 305 belongs to owner 7.
    EXPECT_EQ(list.CountCustomFields(kRecordKindDefect, 0), 2);  // 300 is not custom

    CAXFieldDefinitionList target;
    // Gives the target contents of its own, so the copy below must both remove this item and stop
    // owning what it holds.
    target.AddItem(Field(9, "Gone", "GONE").release());
    list.CopyStandardFields(target, kRecordKindDefect, 0);
    ASSERT_EQ(target.GetCount(), 1);  // neither 300 nor custom fields
    // The copy shares the definitions of the source instead of cloning them. The target must
    // therefore not delete them, and it is usable only while the source list lives.
    EXPECT_EQ(target.GetDefinition(1), list.GetDefinition(1));
    EXPECT_FALSE(target.m_ownsItems);
    list.CopyCustomFields(target, kRecordKindDefect, 0);
    EXPECT_EQ(target.GetCount(), 2);
    // With false the result has one entry, as for the standard fields, not the two custom ones.
    list.CopyMatching(target, kRecordKindDefect, 0, false);
    EXPECT_EQ(target.GetCount(), 1);
    list.CopyForRecordKind(target, kRecordKindCustomer);
    EXPECT_EQ(target.GetCount(), 1);

    list.ReplaceEntityRID(7, 9);
    EXPECT_NE(list.Find(kRecordKindDefect, 9, 305), nullptr);
    auto deleted = Field(306, "X", "Z_X");
    deleted->m_Position = 301;
    deleted->m_deleted = 1;
    CAXFieldDefinition* deletedRaw = deleted.get();
    // Puts one item at position 1, in front of the live field 301, so that a search from the start
    // meets the deleted one first.
    list.InsertItems(1, 1, &deletedRaw);
    // Given up only after the list has taken the pointer; keeping it would delete the definition
    // twice.
    deleted.release();
    // The deleted definition has field id 306 but position 301, so this search goes by position
    // and does not pass over deleted entries. FindActiveByKeys gives the live field 301 instead.
    EXPECT_EQ(list.FindForOwner(kRecordKindDefect, 0, 301), deletedRaw);
    EXPECT_EQ(list.FindActiveByKeys(kRecordKindDefect, 0, 301), list.Find(kRecordKindDefect, 0, 301));
}

TEST(FieldDefinitionTest, EditCopiesTakeEveryMemberAndEditTheValues) {
    std::unique_ptr<CAXFieldDefinition> popup = Popup();
    popup->m_Required = 1;
    popup->m_AttFlag = 3;
    CAXFieldDefinitionList source;
    source.AddItem(popup.release());
    source.AddItem(Field(2, "Summary", "SUMM").release());
    // Belongs to owner 4, so loading for owner 0 must leave it out and give two edit copies from
    // three definitions.
    source.AddItem(Field(303, "Other owner", "Z_OO", 4).release());

    CAXFieldDefinitionListEditObj edits;
    EXPECT_FALSE(edits.LoadFrom(nullptr, kRecordKindDefect, 0));
    EXPECT_TRUE(edits.LoadFrom(&source, kRecordKindDefect, 0));
    ASSERT_EQ(edits.GetCount(), 2);
    auto* edit = dynamic_cast<CAXFieldDefinitionEditObj*>(edits.GetDefinition(1));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->m_Required, 1);
    EXPECT_EQ(edit->m_AttFlag, 3);
    EXPECT_STREQ(edit->m_FieldCode.GetCString(), "Z_BRW");
    EXPECT_EQ(edit->m_labelsFixed, 1);
    auto* values = dynamic_cast<CFieldItemNameEditObjList*>(edit->m_valueList);
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(values->m_recordKind, kRecordKindDefect);
    ASSERT_EQ(values->GetCount(), 2);
    auto* value = dynamic_cast<CFieldItemNameEditObj*>(values->GetItem(2));
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(value->m_Descriptor.GetCString(), "Lynx");
    EXPECT_EQ(value->m_recordId, 8);
    // The edit copy needs a value list of its own; if it shared the list, editing an item would
    // change the source. The cast brings both pointers to the base type for the comparison.
    EXPECT_NE(static_cast<CFieldItemNameList*>(values), source.GetDefinition(1)->m_valueList);

    // The returned pointer refers to the definition now held by the list, whose count goes from 2
    // to 3, so it is not deleted here. Owner, default and web code are checked because a mistake
    // in the order of so many arguments would still compile.
    CAXFieldDefinitionEditObj* added =
        edits.AddField(kRecordKindDefect, 3, 1, CAXString("EVTBY"), 15, CAXString("By"), CAXString("Event by"),
                       CAXString("by"), kFieldTypePopup, -1, 0, 1, 1, -2, 0, 1, 1);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(edits.GetCount(), 3);
    EXPECT_EQ(added->m_EntityRID, 3);
    EXPECT_EQ(added->m_DefaultVal, -2);
    EXPECT_STREQ(added->m_WebCode.GetCString(), "by");
}

TEST(FieldDefinitionTest, EditResetLetsGoOfAListItDoesNotOwn) {
    // The sanitizer build reports a double free here when Reset frees a list
    // that belongs to someone else.
    CFieldItemNameList shared(0, 0);
    shared.Add(new CFieldItemName(1, "kept", 1));
    {
        // Lives in an inner block so that its destructor has run before the shared list is
        // checked.
        CAXFieldDefinitionEditObj edit;
        edit.m_valueList = &shared;
        edit.m_ownsValueList = 0;
        edit.m_usedInReports = 1;
        edit.Reset();
        EXPECT_EQ(edit.m_valueList, nullptr);
        EXPECT_EQ(edit.m_usedInReports, 0);
        EXPECT_EQ(edit.m_AttFlag, 0);
    }
    // Covers Reset and the destructor together: neither may free a list that the edit object does
    // not own.
    EXPECT_EQ(shared.GetCount(), 1);

    CAXFieldDefinition plain;
    plain.m_valueList = &shared;
    plain.m_ownsValueList = 0;
    plain.Reset();
    EXPECT_EQ(plain.m_valueList, &shared);  // the plain definition keeps it attached
    // Detaches the list before plain is destroyed. The list is a local variable, so deleting it
    // through a definition would be invalid.
    plain.m_valueList = nullptr;
}

// The wording depends on how many usages there are: one stands alone, two are joined with "and",
// three are listed with commas. Any one of the flags is enough to forbid deletion, and an edit
// object with none set can be deleted.
TEST(FieldDefinitionTest, DeletionTextNamesTheUsages) {
    const struct {
        uint8_t history, filters, reports;
        const char* expected;
    } cases[] = {
        {1, 0, 0, "This field cannot be deleted because it is being used in historical defect info"},
        {0, 1, 1, "This field cannot be deleted because it is being used in filters and reports"},
        {1, 1, 1,
         "This field cannot be deleted because it is being used in historical defect info, filters, and "
         "reports"},
    };
    for (const auto& c : cases) {
        CAXFieldDefinitionEditObj edit;
        edit.m_usedInHistory = c.history;
        edit.m_usedInFilters = c.filters;
        edit.m_usedInReports = c.reports;
        EXPECT_FALSE(edit.CanDelete());
        CAXString text;
        edit.GetCannotDeleteText(text);
        EXPECT_STREQ(text.GetCString(), c.expected);
    }
    EXPECT_TRUE(CAXFieldDefinitionEditObj().CanDelete());
}

}  // namespace
