/*
 * Checks a user record and the user list from the outside: wire form, validation, names, import by
 * tag, field values, mail and phone rules, check boxes, HTML detail and sorting. Most of the
 * larger tests run a table of cases, each on a new user, so that no case sees the changes of
 * another. FillUser gives one user a value in every owned part, and the round-trip, field and HTML
 * tests expect exactly those values. PeopleLookup stands between record and text: it supplies
 * group names, value texts and project terms, and its m_nameOrder decides how names read.
 */
#include "model/user.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/values/ax_file.h"
#include "foundation/values/ax_req_buffer.h"
#include "testing/null_lookup.h"
#include "testing/wire.h"
#include "testing/values.h"

namespace {

using ax::testing::Str;

using ax::testing::RoundTrips;

// The array reference accepts just a literal of four characters and its terminator; a tag of
// another length does not compile.
int32_t UserTag(const char (&code)[5]) {
    return AXFourCC(code);
}

// Group names, a few value kinds and the project's record labels.
class PeopleLookup : public ax::testing::NullLookup {
public:
    void FormatGroupName(CAXString& text, int32_t id) override {
        // The angle brackets in group 3 let the HTML test see whether group names are escaped. Ids
        // other than 3 and 4 read as empty.
        text.Assign(id == 3 ? "Dev <core>" : (id == 4 ? "Admins" : ""));
    }
    bool FormatValue(CAXString& text, const AXFieldValue& value, int32_t kind, bool) override {
        // Emptied first, so that an unhandled kind or a null phone leaves no text from an earlier
        // call.
        text.Empty();
        if (kind == kValuePhone) {
            const auto* phone = static_cast<const CPhoneNumber*>(value.object);
            // A missing phone is a valid value with an empty text, not a failure.
            if (phone == nullptr) return true;
            text.Assign(CPhoneNumber::KindName(phone->TypeID));
            text.Append(": ");
            text.Append(phone->Number);
            return true;
        }
        if (kind == kValueEmailKind) return text.Assign(CEmail::KindName(value.number));
        // The text is dereferenced without a check, so values of these kinds must carry one.
        if (kind == kValueText || kind == kValueMultiLineText) return text.AssignString(*value.text);
        return false;
    }
    bool ReplaceTerms(CAXString& text) override {
        // The record labels reach the lookup as placeholders. The HTML tests look for the replaced
        // words and for no "%DF" left over.
        text.Replace("%DFUP_L%", "Bugs");
        text.Replace("%DFLS_L%", "bug");
        text.Replace("%DFLP_L%", "bugs");
        text.Replace("%TCFG_L%", "Computer Config");
        return true;
    }
    CAXString GetDisplayNameText(int32_t) override { return CAXString("?"); }
};

void FillUser(CUser& user) {
    user.m_recordId = 21;
    user.FirstName.Assign("Grace");
    user.LastName.Assign("Hopper");
    user.LoginName.Assign("grace");
    user.Password.Assign("cobol");
    user.idUsrGroup = 3;
    user.BetaSite = 1;
    // Inactive in the project but not globally, which the HTML shows as "(Inactive)".
    user.Active = 0;
    user.SetPhoneNumber(0, CAXString("555-1000"));
    // Only the type is set for the second slot, so it must appear as "Mobile: " with no number
    // behind it.
    user.SetPhoneType(1, 5);
    user.SetPrimaryEmailAddress(CAXString("grace@navy.mil"));
    user.GetTestConfig()->m_name.Assign("Mark I");
    user.GetTestConfig()->m_multipleMonitors = 1;
    user.GetTestConfig()->m_cdRom.m_present = 1;
    user.GetDisplaySettings()->nameOrder = 0;
    user.GetDisplaySettings()->SetWindowAttributeValue(AXFourCC("dfct"), 8);
    CUserStats& stats = user.GetStats();
    // The base of the percentages: 50 reported of 200 is 25%, and 1 re-opened of 200 is 0.5%,
    // which is shown as 0%.
    stats.m_total = 200;
    stats.m_reported = 50;
    stats.m_assigned = 3;
    stats.m_fixed = 40;
    stats.m_hoursFixing = 12.5;
    stats.m_verified = 7;
    stats.m_closed = 9;
    stats.m_reopened = 1;
    stats.m_lastLoggedIn.SetDateTime(2026, 12, 1, 9, 30, 0);
    stats.m_lastReported.SetDate(2026, 11, 30);
    auto* rule = new CNotifyRule();
    rule->m_name.Assign("mine");
    rule->m_triggerType = kTriggerAssigned;
    rule->m_emailTemplateId = 4;
    user.GetNotifyRules().m_ownerId = 21;
    // The manager takes over the rule when it accepts it. The ASSERT macros return without a
    // value, so this helper has to be void.
    ASSERT_TRUE(user.GetNotifyRules().AddRule(rule));
}

std::string Html(const CUser& user, int16_t nameOrder = 0) {
    PeopleLookup lookup;
    // Order 0 gives first-last names and 1 last-first.
    lookup.m_nameOrder = nameOrder;
    CAXMemFile output;
    output.Open(kAXFileEmpty);
    user.WriteHtml(&output, &lookup, 0, nullptr);
    // Built from pointer and length, so the file's bytes need no terminating zero.
    return std::string(reinterpret_cast<const char*>(output.GetData()), output.GetEnd());
}

// ---------------------------------------------------------------------------

TEST(UserTest, RecordsRoundTripByteForByte) {
    struct Case {
        const char* name;
        std::function<void(CUser&)> fill;
    };
    // The cases are a user with nothing but defaults, one with every owned part filled, and a
    // customer whose password is the unchanged marker.
    const std::vector<Case> cases = {
        {"new user", [](CUser&) {}},
        {"every part filled", FillUser},
        {"customer with the unchanged password marker",
         [](CUser& u) {
             u.IsCustomer = 1;
             u.Company.Assign("Acme");
             u.SetUnchangedPassword();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CUser original;
        c.fill(original);
        // The target is a new user, so whatever matches afterwards came through the buffer and not
        // from the fill step.
        CUser copy;
        EXPECT_TRUE(RoundTrips(original, copy));
    }
    CUser filled;
    FillUser(filled);
    std::unique_ptr<CItemToTrack> clone(filled.Clone());
    // Clone returns the base type; the cast shows that the copy is a full CUser and not just a
    // person.
    auto* copy = dynamic_cast<CUser*>(clone.get());
    ASSERT_NE(copy, nullptr);
    // Values from the statistics, the test configuration, the display settings and the rules show
    // that the clone carries each owned part.
    EXPECT_EQ(copy->GetStats().m_hoursFixing, 12.5);
    EXPECT_EQ(Str(copy->GetTestConfig()->m_name), "Mark I");
    EXPECT_EQ(copy->GetDisplaySettings()->GetWindowAttributeValue(AXFourCC("dfct")), 8);
    EXPECT_EQ(copy->GetNotifyRules().GetRuleListCount(), 1);
    EXPECT_EQ(copy->GetStats().m_lastReported.GetDay(), 30);
}

TEST(UserTest, NewUserHasPhoneSlotsAPrimaryAddressAndDefaultColumns) {
    CUser user;
    EXPECT_EQ(user.GetPhoneNumbers().GetCount(), 2);
    EXPECT_EQ(user.GetEmails().GetCount(), 1);
    EXPECT_EQ(user.Active, 1);
    EXPECT_EQ(user.idUsrGroup, 0);
    EXPECT_EQ(user.GetDisplaySettings()->GetColumnAttributes(AXFourCC("user"))->GetCount(), 3);
    // An unset date is what the detail table shows as "Never", so a new user must not start with
    // one.
    EXPECT_FALSE(user.GetStats().m_lastLoggedIn.IsSet());
}

TEST(UserTest, ValidateNeedsOneNameAndAGroupForALogin) {
    struct Case {
        const char* first;
        const char* last;
        const char* login;
        int32_t group;
        bool valid;
        const char* message;
    };
    // The first row has a login and a group but no name, so the name message appears. The second
    // has a name and a login but no group. In the last row group 0 is fine because the login name
    // is empty; the customer flag is not set there, so the login name alone decides.
    const Case cases[] = {
        {"", "", "x", 1, false,
         "Please enter a unique name for this user to distinguish her or him from other users."},
        {"Ann", "", "ann", 0, false, "You must select a user group for this user."},
        {"Ann", "", "ann", 2, true, ""},
        {"", "Customer", "", 0, true, ""},
    };
    for (const Case& c : cases) {
        CUser user;
        user.FirstName.Assign(c.first);
        user.LastName.Assign(c.last);
        user.LoginName.Assign(c.login);
        user.idUsrGroup = c.group;
        CAXString message;
        EXPECT_EQ(user.Validate(message), c.valid) << c.first << c.last;
        // A valid user must leave the message empty.
        EXPECT_EQ(Str(message), c.message);
    }
}

TEST(UserTest, LastFirstNameKeepsTheCommaWithoutAFirstName) {
    CUser user;
    user.LastName.Assign("Smith");
    CAXString text;
    // Order 1 is last-first. The comma and blank stay although nothing follows them.
    user.FormatName(text, 1);
    EXPECT_EQ(Str(text), "Smith, ");
    // The first-last form has neither a comma nor a stray blank when the first name is missing.
    user.GetName(text);
    EXPECT_EQ(Str(text), "Smith");
    user.FirstName.Assign("Jo");
    user.GetSortName(text);
    EXPECT_EQ(Str(text), "Smith, Jo");
}

TEST(UserTest, ImportTags) {
    struct Case {
        const char* tag;
        const char* text;
        int32_t result;
        std::function<std::string(const CUser&)> field;
        const char* want;
    };
    // Builds a reader for one 0-based slot that returns "number/type", so a case sees both at
    // once: "555/1" means the number was set and the type kept its default.
    auto phone = [](int32_t slot) {
        return [slot](const CUser& u) {
            CAXString number;
            u.GetPhoneNumber(slot, number);
            return Str(number) + "/" + std::to_string(u.GetPhoneType(slot));
        };
    };
    // Empty text returns 3 for LNAM, ETYP and PTP2, but 2 for UGRP, where it is an invalid value
    // like "-1". BETA goes by the leading digits: "1yes" gives 1 and "yes" gives 0, both with
    // result 0. ISGL takes "2" without an error and the flag reads 0. PNM2 and PTP2 address slot
    // 1, PTP1 slot 0.
    const std::vector<Case> cases = {
        {"FNAM", "Ada", 0, [](const CUser& u) { return Str(u.FirstName); }, "Ada"},
        {"LNAM", "", 3, [](const CUser& u) { return Str(u.LastName); }, ""},
        {"UNAM", "ada", 0, [](const CUser& u) { return Str(u.LoginName); }, "ada"},
        {"PWRD", "pw", 0, [](const CUser& u) { return Str(u.Password); }, "pw"},
        {"NOTE", "n", 0, [](const CUser& u) { return Str(u.Notes); }, "n"},
        {"CMPY", "Acme", 0, [](const CUser& u) { return Str(u.Company); }, "Acme"},
        {"ADDR", "Road 1", 0, [](const CUser& u) { return Str(u.Address); }, "Road 1"},
        {"BETA", "1yes", 0, [](const CUser& u) { return std::to_string(u.BetaSite); }, "1"},
        {"BETA", "yes", 0, [](const CUser& u) { return std::to_string(u.BetaSite); }, "0"},
        {"EADR", "a@b", 0,
         [](const CUser& u) {
             CAXString address;
             u.GetPrimaryEmailAddress(address);
             return Str(address);
         },
         "a@b"},
        {"ETYP", "2", 0, [](const CUser& u) { return std::to_string(u.GetPrimaryEmailType()); }, "2"},
        {"ETYP", "", 3, [](const CUser& u) { return std::to_string(u.GetPrimaryEmailType()); }, "1"},
        {"PNM2", "555", 0, phone(1), "555/1"},
        {"PTP1", "3", 0, phone(0), "/3"},
        {"PTP2", "", 3, phone(1), "/1"},
        {"UGRP", "12", 0, [](const CUser& u) { return std::to_string(u.idUsrGroup); }, "12"},
        {"UGRP", "", 2, [](const CUser& u) { return std::to_string(u.idUsrGroup); }, "5"},
        {"UGRP", "-1", 2, [](const CUser& u) { return std::to_string(u.idUsrGroup); }, "5"},
        {"ISGL", "1", 0, [](const CUser& u) { return std::to_string(u.IsGlobal); }, "1"},
        {"ISGL", "2", 0, [](const CUser& u) { return std::to_string(u.IsGlobal); }, "0"},
    };
    for (const Case& c : cases) {
        CUser user;
        // A start value other than the default 0 shows that a refused UGRP text leaves the group
        // alone.
        user.idUsrGroup = 5;
        // Packs the four characters with the first in the highest byte, so "FNAM" becomes
        // 0x464E414D. UserTag cannot be used here, because the tag is a pointer and not an array.
        const int32_t tag = (c.tag[0] << 24) | (c.tag[1] << 16) | (c.tag[2] << 8) | c.tag[3];
        EXPECT_EQ(user.SetFieldFromText(tag, CAXString(c.text)), c.result) << c.tag << " " << c.text;
        EXPECT_EQ(c.field(user), c.want) << c.tag << " " << c.text;
    }
}

TEST(UserTest, OtherTagsGoToTheTestConfiguration) {
    CUser user;
    // Result 1 means that both the user and its test configuration turned the tag down.
    EXPECT_EQ(user.SetFieldFromText(UserTag("ZZZZ"), CAXString("x")), 1);
    // The user does not know this tag and passes it on, so the text ends up in the model of the
    // configuration.
    EXPECT_EQ(user.SetFieldFromText(UserTag("MODL"), CAXString("Mark II")), 0);
    EXPECT_EQ(Str(user.GetTestConfig()->m_model), "Mark II");
    // A user's own NOTE stays with the user.
    EXPECT_EQ(user.SetFieldFromText(UserTag("NOTE"), CAXString("mine")), 0);
    EXPECT_EQ(Str(user.Notes), "mine");
}

TEST(UserTest, FieldValuesAndStatus) {
    struct Case {
        uint8_t active;
        uint8_t enabled;
        int32_t status;
    };
    // Enabled is looked at before Active: with Enabled 0 the status is 4 for either value of
    // Active. Only an enabled user gets 1 or 2.
    for (const Case& c : {Case{1, 1, 1}, Case{0, 1, 2}, Case{1, 0, 4}, Case{0, 0, 4}}) {
        CUser user;
        user.Active = c.active;
        user.Enabled = c.enabled;
        AXFieldValue value;
        int32_t kind = 0;
        // Raw values need no lookup, whereas the formatted text at the end of this test does.
        ASSERT_TRUE(user.GetFieldValue(kUserFieldStatus, value, kind, nullptr));
        EXPECT_EQ(value.number, c.status);
        EXPECT_EQ(kind, kValueUserStatus);
    }

    CUser user;
    FillUser(user);
    PeopleLookup lookup;
    AXFieldValue value;
    int32_t kind = 0;
    ASSERT_TRUE(user.GetFieldValue(kUserFieldName, value, kind, nullptr));
    EXPECT_EQ(kind, AXFourCC("user"));
    // The name field returns the record id with the kind 'user', and the group field the group id
    // in the same way. Turning either into a name is left to the lookup.
    EXPECT_EQ(value.number, 21);
    ASSERT_TRUE(user.GetFieldValue(kUserFieldGroup, value, kind, nullptr));
    EXPECT_EQ(kind, AXFourCC("ugrp"));
    EXPECT_EQ(value.number, 3);
    CAXString text;
    EXPECT_TRUE(user.FormatFieldText(kUserFieldPhone1, text, &lookup));
    // Phone type 1, the default of the first slot, reads "Work"; type 5 below reads "Mobile".
    EXPECT_EQ(Str(text), "Work: 555-1000");
    EXPECT_TRUE(user.FormatFieldText(kUserFieldPhone2, text, &lookup));
    EXPECT_EQ(Str(text), "Mobile: ");
    EXPECT_TRUE(user.FormatFieldText(kUserFieldEmailAddress, text, &lookup));
    EXPECT_EQ(Str(text), "grace@navy.mil");
    ASSERT_TRUE(user.GetFieldValue(kUserFieldReported, value, kind, nullptr));
    EXPECT_EQ(value.number, 50);
    ASSERT_TRUE(user.GetFieldValue(kUserFieldGlobal, value, kind, nullptr));
    EXPECT_EQ(kind, kValueGlobalFlag);
    // 14 is the first number past the last field, 13.
    EXPECT_FALSE(user.GetFieldValue(14, value, kind, nullptr));
    EXPECT_FALSE(user.FormatFieldText(kUserFieldPhone1, text, nullptr));
}

TEST(UserTest, PhoneSlotsAndMail) {
    CUser user;
    // Removes the two entries every new user has, so the slots below are really missing.
    user.GetPhoneNumbers().DeleteAll();
    // The old content shows that reading a missing slot empties the text instead of leaving it.
    CAXString number("stale");
    user.GetPhoneNumber(1, number);
    EXPECT_EQ(Str(number), "");
    EXPECT_EQ(user.GetPhoneType(1), 1);
    user.SetPhoneType(1, 2);
    // Slot 1 is entry 2, so setting its type on an empty list creates entry 1 as well.
    EXPECT_EQ(user.GetPhoneNumbers().GetCount(), 2);
    EXPECT_EQ(user.GetPhoneType(1), 2);

    struct Case {
        uint8_t active;
        uint8_t enabled;
        int32_t type;
        const char* address;
        bool allowEmpty;
        bool canMail;
    };
    // Kinds 1 and 2 can receive mail and 3 cannot. Either flag at 0 blocks mail, even when an
    // empty address is allowed. The last two rows differ in allowEmpty alone, which decides for an
    // empty address.
    const Case cases[] = {
        {1, 1, 1, "a@b", false, true},  {1, 1, 2, "a@b", false, true}, {1, 1, 3, "a@b", false, false},
        {0, 1, 1, "a@b", false, false}, {1, 0, 1, "a@b", true, false}, {1, 1, 1, "", false, false},
        {1, 1, 1, "", true, true},
    };
    for (const Case& c : cases) {
        CUser mailed;
        mailed.Active = c.active;
        mailed.Enabled = c.enabled;
        mailed.SetPrimaryEmailType(c.type);
        mailed.SetPrimaryEmailAddress(CAXString(c.address));
        EXPECT_EQ(mailed.CanBeSentEmail(c.allowEmpty), c.canMail)
            << int(c.active) << int(c.enabled) << c.type << c.address << c.allowEmpty;
    }
}

TEST(UserTest, ClearTabCheckBoxesByKindOfPerson) {
    struct Case {
        uint8_t customer;
        int32_t tab;
        bool beta;
        bool monitors;
        bool peripherals;
    };
    // The same tab number means different things: tab 4 holds the monitors box for a customer and
    // the peripherals for a user. Tab 2 clears the beta flag for a customer only. The three flags
    // say which boxes must be cleared; the others must stay set.
    const Case cases[] = {
        {1, 2, true, false, false},  {1, 4, false, true, false}, {1, 5, false, false, true},
        {0, 2, false, false, false}, {0, 3, false, true, false}, {0, 4, false, false, true},
    };
    for (const Case& c : cases) {
        CUser user;
        user.IsCustomer = c.customer;
        // Every box starts at 1, so clearing the wrong one shows as well as missing the right one.
        user.BetaSite = 1;
        CSystem& config = *user.GetTestConfig();
        config.m_multipleMonitors = 1;
        for (CSystemPeripheral* p : {&config.m_cdRom, &config.m_scanner, &config.m_modem, &config.m_printer})
            p->m_present = 1;
        user.ClearTabCheckBoxes(c.tab);
        SCOPED_TRACE(std::to_string(c.customer) + " tab " + std::to_string(c.tab));
        EXPECT_EQ(user.BetaSite == 0, c.beta);
        EXPECT_EQ(config.m_multipleMonitors == 0, c.monitors);
        for (CSystemPeripheral* p : {&config.m_cdRom, &config.m_scanner, &config.m_modem, &config.m_printer})
            EXPECT_EQ(p->m_present == 0, c.peripherals);
    }
}

TEST(UserTest, HtmlOfAUser) {
    CUser user;
    FillUser(user);
    // Holds each character that HTML needs escaped: angle brackets, ampersand and double quotes.
    user.Notes.Assign("uses <script> & \"quotes\"");
    const std::string html = Html(user);
    // With start position 0 rfind tries the beginning alone, which makes this a starts-with check.
    EXPECT_EQ(html.rfind("<TABLE BORDER=0 CELLSPACING=0 CELLPADDING=4 WIDTH=100%>\n<TR BGCOLOR=#FFFFFF>", 0),
              0u);
    // One unbroken match, so it fixes the order of the rows and the tags between them as well as
    // the texts. The group name and the notes must come out escaped, and the second phone keeps
    // its cell without a number.
    EXPECT_NE(
        html.find(
            "<TD COLSPAN=2><B>Name:</B> Grace Hopper <B> (Inactive)</B></TD>"
            "</TR>\n<TR BGCOLOR=#FFFFFF>"
            "<TD><B>User Group:</B> Dev &lt;core&gt;</TD><TD><B>Login:</B> grace</TD>"
            "</TR>\n<TR BGCOLOR=#FFFFFF>"
            "<TD><B>Work:</B> 555-1000</TD><TD><B>Mobile:</B> </TD>"
            "</TR>\n<TR BGCOLOR=#FFFFFF>"
            "<TD COLSPAN=2><B>Email:</B> Internet - grace@navy.mil</TD>"
            "</TR>\n<TR BGCOLOR=#FFFFFF>"
            "<TD COLSPAN=2><HR><BR><B>Notes:</B>uses &lt;script&gt; &amp; &quot;quotes&quot;</TD></TR>\n"),
        std::string::npos)
        << html;
    EXPECT_NE(html.find("--- Computer Config ---"), std::string::npos);
    EXPECT_NE(html.find("Mark I"), std::string::npos);
    // 50 of 200 is 25%.
    EXPECT_NE(html.find("<TD><B>Bugs reported by user:</B> 50 (25%)</TD>"), std::string::npos);
    EXPECT_NE(html.find("<TD><B>Time user spent fixing bugs:</B> 12.50 hrs</TD>"), std::string::npos);
    EXPECT_NE(html.find("<TD COLSPAN=2><B>Bugs re-opened by user:</B> 1 (0%)</TD>"), std::string::npos);
    EXPECT_NE(html.find("<TD COLSPAN=2><B>Last logged in:</B> "), std::string::npos);
    // Both dates are filled, so the word for an unset date may not occur.
    EXPECT_EQ(html.find("Never"), std::string::npos);
    EXPECT_NE(html.find("<TD COLSPAN=2><CENTER><I>Note: Percentages represent % of total bugs (200) in the "
                        "project file.</I></CENTER></TD></TR>\n</TABLE>\n"),
              std::string::npos);
    // A leftover placeholder would mean that some label was written without going through
    // ReplaceTerms.
    EXPECT_EQ(html.find("%DF"), std::string::npos);
    // With name order 1 in the lookup the same user appears last name first.
    EXPECT_NE(Html(user, 1).find("<B>Name:</B> Hopper, Grace <B>"), std::string::npos);
}

TEST(UserTest, HtmlOfACustomerWithoutStatistics) {
    CUser customer;
    customer.IsCustomer = 1;
    customer.FirstName.Assign("Bob");
    customer.Company.Assign("Bob & Sons");
    // Active is still 1 here: being disabled globally is enough for the "(Inactive)" mark.
    customer.Enabled = 0;
    const std::string html = Html(customer);
    EXPECT_NE(html.find("<TD COLSPAN=2><B>Name:</B> Bob <B> (Inactive)</B></TD>"), std::string::npos);
    EXPECT_NE(html.find("<TD><B>Company:</B> Bob &amp; Sons</TD><TD><B>Beta Site:</B> No</TD>"
                        "</TR>\n<TR BGCOLOR=#FFFFFF><TD COLSPAN=2><B>Address:</B> </TD>"),
              std::string::npos);
    // The total is 0 for a new record, and the percentage must come out as 0%. The date of the
    // last report is unset and reads "Never".
    EXPECT_NE(html.find("<TD><B>Bugs reported by customer:</B> 0 (0%)</TD>"
                        "<TD><B>Last reported a bug:</B> Never</TD>"),
              std::string::npos);
    // Empty notes become a non-breaking space.
    EXPECT_NE(html.find("<B>Notes:</B>&nbsp;</TD>"), std::string::npos);
    // Customers get neither the login cell nor the line about the last login.
    EXPECT_EQ(html.find("Login:"), std::string::npos);
    EXPECT_EQ(html.find("Last logged in"), std::string::npos);
}

TEST(UserTest, HtmlCellsStopAt512CharactersButKeepTheirClosingTags) {
    CUser customer;
    customer.IsCustomer = 1;
    // Each ampersand becomes the five characters of its entity, so 600 of them would need 3000,
    // far past the limit.
    customer.Address.Assign(std::string(600, '&').c_str());
    const std::string html = Html(customer);
    const std::string start = "<TD COLSPAN=2><B>Address:</B> ";
    const size_t at = html.find(start);
    ASSERT_NE(at, std::string::npos);
    const size_t end = html.find("</TD>", at);
    ASSERT_NE(end, std::string::npos);
    // The 5 is the length of the closing tag, which belongs to the measured cell.
    const std::string cell = html.substr(at, end + 5 - at);
    EXPECT_LE(cell.size(), 512u);
    // The opening part takes 30 characters and the closing tag 5, which leaves room for 95
    // entities: 30 + 475 + 5 = 510. The lower bound rejects a cell cut much earlier than needed.
    EXPECT_GT(cell.size(), 500u);
    // Only whole entities.
    const std::string value = cell.substr(start.size(), cell.size() - start.size() - 5);
    // An entity is 5 characters long, so a remainder would mean that one was cut in the middle.
    EXPECT_EQ(value.size() % 5, 0u);
}

// ---------------------------------------------------------------------------

CUser* NamedUser(int32_t id, const char* first, const char* last, const char* login = "") {
    // The caller owns the user until it is handed to a list.
    auto* user = new CUser();
    user->m_recordId = id;
    user->FirstName.Assign(first);
    user->LastName.Assign(last);
    user->LoginName.Assign(login);
    return user;
}

std::vector<int32_t> Ids(const CUserList& list) {
    std::vector<int32_t> ids;
    // List positions run from 1 to the count, inclusive.
    for (int32_t i = 1; i <= list.GetCount(); ++i) ids.push_back(list.GetUser(i)->m_recordId);
    return ids;
}

TEST(UserListTest, SortedByLastNameFirstAndRoundTrips) {
    CUserList list;
    list.Add(NamedUser(1, "Zed", "Adams"));
    list.Add(NamedUser(2, "Amy", "Young"));
    list.Add(NamedUser(3, "Bea", "adams"));
    // The list keeps its order as users are added and ignores case: "adams, Bea" comes before
    // "Adams, Zed", then "Young, Amy". With case respected, 1 would come before 3.
    EXPECT_EQ(Ids(list), (std::vector<int32_t>{3, 1, 2}));

    CUserList copy;
    ASSERT_TRUE(RoundTrips(list, copy));
    EXPECT_EQ(Ids(copy), Ids(list));
    std::unique_ptr<CItemToTrackList> empty(list.CreateEmptyList());
    // The empty list is handed out by its base type but has to be a CUserList, which
    // CreateSameKind relies on for its cast.
    EXPECT_NE(dynamic_cast<CUserList*>(empty.get()), nullptr);
    EXPECT_EQ(empty->m_recordKind, AXFourCC("user"));
}

TEST(UserListTest, CompareByTheListFields) {
    CUserList list;
    PeopleLookup lookup;
    list.SetLookup(&lookup);
    CUser a;
    CUser b;
    // The ids run against the names: 4 is greater than 3, but "Admins" comes before "Dev <core>".
    // The -1 below therefore shows that groups sort by name.
    a.idUsrGroup = 4;  // "Admins"
    b.idUsrGroup = 3;  // "Dev <core>"
    a.Company.Assign("beta");
    b.Company.Assign("Alpha");
    a.GetStats().m_assigned = 2;
    b.GetStats().m_assigned = 10;
    a.Active = 1;
    b.Active = 0;
    a.SetPrimaryEmailAddress(CAXString("z@x"));
    b.SetPrimaryEmailAddress(CAXString("a@x"));
    EXPECT_EQ(list.CompareByField(kUserFieldGroup, &a, &b), -1);
    EXPECT_EQ(list.CompareByField(kUserFieldCompany, &a, &b), 1);
    // Counts compare as numbers: 2 is less than 10, while as texts "10" would come first.
    EXPECT_EQ(list.CompareByField(kUserFieldAssigned, &a, &b), -1);
    EXPECT_EQ(list.CompareByField(kUserFieldStatus, &a, &b), 1);
    EXPECT_EQ(list.CompareByField(kUserFieldEmailAddress, &a, &b), 1);
    // An unknown field makes any two users equal.
    EXPECT_EQ(list.CompareByField(99, &a, &b), 0);
    a.FirstName.Assign("Zoe");
    a.LastName.Assign("Adams");
    b.FirstName.Assign("Al");
    b.LastName.Assign("Young");
    // In order 0 "Zoe Adams" comes after "Al Young". In order 1 the result turns round, as "Adams,
    // Zoe" comes before "Young, Al".
    EXPECT_EQ(list.CompareByField(kUserFieldName, &a, &b), 1);
    // The list holds a pointer to the lookup, so this change takes effect in the next comparison.
    lookup.m_nameOrder = 1;
    EXPECT_EQ(list.CompareByField(kUserFieldName, &a, &b), -1);
    a.m_recordId = 9;
    b.m_recordId = 10;
    // Ids compare as numbers too, so 9 comes before 10.
    EXPECT_EQ(list.CompareByField(CItemToTrackList::kSortByRecordId, &a, &b), -1);
}

TEST(UserListTest, CompareUsersByNameAndFindByLoginName) {
    std::unique_ptr<CUser> ann(NamedUser(1, "Ann", "Zimmer", "ANN"));
    std::unique_ptr<CUser> bob(NamedUser(2, "Bob", "Adams", "bob"));
    // The two names sort in opposite ways: "Ann Zimmer" before "Bob Adams", but "Zimmer, Ann"
    // after "Adams, Bob".
    EXPECT_EQ(CompareUsersByName(ann.get(), bob.get(), 0), -1);
    EXPECT_EQ(CompareUsersByName(ann.get(), bob.get(), 1), 1);
    EXPECT_EQ(CompareUsersByName(nullptr, bob.get(), 0), -1);
    EXPECT_EQ(CompareUsersByName(ann.get(), nullptr, 0), 1);
    // Two missing users are equal, so the comparison stays consistent when both sides are null.
    EXPECT_EQ(CompareUsersByName(nullptr, nullptr, 0), 0);

    CUserList list;
    // "Old, Ann" sorts before "Zimmer, Ann", so a search from the front meets the deleted user
    // first and must go on.
    CUser* gone = NamedUser(3, "Ann", "Old", "ann");
    gone->m_deleted = 1;
    list.Add(gone);
    // The list takes over the users, so the unique_ptrs have to let go of them or they would be
    // freed twice.
    list.Add(ann.release());
    list.Add(bob.release());
    CUser* found = list.FindByLoginName(CAXString("Ann"));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->m_recordId, 1);
    EXPECT_EQ(list.FindByLoginName(CAXString("carl")), nullptr);
}

}  // namespace
