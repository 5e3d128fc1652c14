/*
 * Exercises the person record, its entries and the user list, chiefly through their wire form.
 * Phone, Person and FillPerson build the records, and objects handed to Append or Add belong to
 * the list from then on, so the tests do not delete them. Tests that need an unusual message write
 * a normal one first, then overwrite its last 12 bytes, the three list counts of a person without
 * entries, and rewind to kHeaderSize before reading. The list tests tell persons apart by record
 * id and check the order by position.
 */
#include "model/person.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/values/ax_req_buffer.h"
#include "testing/null_lookup.h"
#include "testing/wire.h"
#include "testing/values.h"

namespace {

using ax::testing::Str;

using ax::testing::RoundTrips;

// Record ids come out as 40 plus the type, so the two phones of FillPerson carry 41 and 45 and
// stay distinguishable. The caller owns the result until a list takes it.
CPhoneNumber* Phone(int32_t type, const char* number) {
    auto* phone = new CPhoneNumber();
    phone->m_recordId = 40 + type;
    phone->UserID = 7;
    phone->TypeID = type;
    phone->Number.Assign(number);
    return phone;
}

// A person with every field away from its default and entries in every list.
void FillPerson(CNVUser& person) {
    person.m_recordId = 7;
    person.m_changed = 1;
    person.FirstName.Assign("Ada");
    person.LastName.Assign("Lovelace");
    person.LoginName.Assign("ada");
    person.Password.Assign("s3cret");
    person.Notes.Assign("line one\r\nline two");
    person.IsCustomer = 1;
    person.dateLogout.SetDateTime(2026, 3, 4, 5, 6, 7);
    person.Company.Assign("Analytical Engines & Co");
    person.Address.Assign("12 St James's Square\r\nLondon");
    person.IsLDAP = 1;
    // Enabled is the one flag that starts at 1, so 0 is the value that shows whether it travels.
    person.Enabled = 0;
    person.IsGlobal = 1;
    person.CommDenied.Assign("2");
    person.dtPwdChg.SetDateTime(2025, 12, 31, 23, 59, 59);
    person.PwdMustChg = 1;
    person.GetPhoneNumbers().Append(Phone(1, "+44 20 1234"));
    person.GetPhoneNumbers().Append(Phone(5, "07700 900000"));
    auto* email = new CEmail();
    email->TypeID = 2;
    email->Address.Assign("ada@example.org");
    person.GetEmails().Append(email);
    auto* old = new COldPassword();
    old->m_recordId = 3;
    old->UserID = 7;
    old->Password.Assign("older");
    old->dtLastUsed.SetDateTime(2024, 1, 2, 3, 4, 5);
    person.GetOldPasswords().Append(old);
}

// ---------------------------------------------------------------------------

TEST(PersonTest, RecordsRoundTripByteForByte) {
    struct Case {
        const char* name;
        std::function<void(CNVUser&)> fill;
    };
    const std::vector<Case> cases = {
        {"new person", [](CNVUser&) {}},
        {"every field set", FillPerson},
        {"unchanged password marker", [](CNVUser& p) { p.SetUnchangedPassword(); }},
        {"deleted, no lists",
         [](CNVUser& p) {
             p.m_recordId = 12;
             p.m_deleted = 1;
             // The constructor fills these two fields, so emptying them shows whether a reader
             // replaces its own defaults with an empty text and an unset date.
             p.CommDenied.Empty();
             p.dtPwdChg.Clear();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CNVUser original;
        c.fill(original);
        CNVUser copy;
        EXPECT_TRUE(RoundTrips(original, copy));
    }
}

TEST(PersonTest, EntriesRoundTripByteForByte) {
    CPhoneNumber phone;
    phone.m_recordId = 5;
    phone.UserID = 9;
    phone.TypeID = 4;
    phone.Number.Assign("555-0100");
    EXPECT_TRUE(RoundTrips(phone));
    CEmail email;
    email.TypeID = 7;
    email.Address.Assign("x@y");
    EXPECT_TRUE(RoundTrips(email));
    COldPassword old;
    old.Password.Assign("pw");
    old.dtLastUsed.SetDateTime(2020, 2, 29, 0, 0, 0);
    EXPECT_TRUE(RoundTrips(old));
}

TEST(PersonTest, NewPersonHasItsDefaultsAndWritesThreeEmptyLists) {
    CNVUser person;
    EXPECT_EQ(person.m_recordId, -1);
    EXPECT_EQ(person.Enabled, 1);
    EXPECT_EQ(Str(person.CommDenied), "1,2");
    EXPECT_TRUE(person.dtPwdChg.IsSet());
    EXPECT_FALSE(person.dateLogout.IsSet());

    const std::vector<uint8_t> body = ax::testing::WrittenBody(person);
    // Without this check a short body would put end() - 12 before the first byte. The 12 bytes are
    // three i32 counts of 0.
    ASSERT_GE(body.size(), 12u);
    EXPECT_EQ(std::vector<uint8_t>(body.end() - 12, body.end()), std::vector<uint8_t>(12, 0));
}

TEST(PersonTest, ListsMissingOnTheWireArriveEmpty) {
    // A person whose three lists are written as missing (-1).
    CNVUser bare;
    FillPerson(bare);
    // Emptying the lists leaves each as a bare 4-byte count, which puts all three in the last 12
    // bytes of the message. With entries present, the counts would be spread among them.
    bare.GetPhoneNumbers().DeleteAll();
    bare.GetEmails().DeleteAll();
    bare.GetOldPasswords().DeleteAll();
    CAXReqBuffer missing;
    bare.WriteToBuffer(missing);
    missing.SetPosition(missing.GetLength() - 12);
    missing.WriteInt(-1).WriteInt(-1).WriteInt(-1);

    CNVUser target;
    FillPerson(target);  // entries that the read must drop
    // ReadFromBuffer starts wherever the position stands, and after the writes that is the end;
    // the body begins behind the header.
    missing.SetPosition(CAXReqBuffer::kHeaderSize);
    EXPECT_TRUE(target.ReadFromBuffer(missing));
    EXPECT_EQ(target.GetPhoneNumbers().GetCount(), 0);
    EXPECT_EQ(target.GetEmails().GetCount(), 0);
    EXPECT_EQ(target.GetOldPasswords().GetCount(), 0);
    EXPECT_EQ(Str(target.LastName), "Lovelace");
}

TEST(PersonTest, ListCountBeyondTheMessageIsRefused) {
    CNVUser source;
    CAXReqBuffer buffer;
    source.WriteToBuffer(buffer);
    buffer.SetPosition(buffer.GetLength() - 12);
    // The phone count claims 2147483647 entries with 8 bytes left. At 6 bytes each they would need
    // 12884901882, more than 32 bits can express. The two zeros let the later lists read normally,
    // so the false result comes from the phones alone.
    buffer.WriteInt(0x7FFFFFFF).WriteInt(0).WriteInt(0);
    buffer.SetPosition(CAXReqBuffer::kHeaderSize);
    CNVUser target;
    EXPECT_FALSE(target.ReadFromBuffer(buffer));
    EXPECT_EQ(target.GetPhoneNumbers().GetCount(), 0);
}

TEST(PersonTest, CloneEqualsItsSourceFieldByField) {
    CNVUser source;
    FillPerson(source);
    // Clone hands over a new object as a base pointer, which the unique_ptr deletes. The cast
    // confirms that the copy is a CNVUser and not merely a base record.
    std::unique_ptr<CItemToTrack> clone(source.Clone());
    auto* copy = dynamic_cast<CNVUser*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(ax::testing::WrittenBody(*copy), ax::testing::WrittenBody(source));
    ASSERT_EQ(copy->GetPhoneNumbers().GetCount(), 2);
    EXPECT_EQ(Str(copy->GetPhoneNumbers().GetAt(2)->Number), "07700 900000");
    EXPECT_EQ(copy->GetOldPasswords().GetAt(1)->dtLastUsed.GetYear(), 2024);
}

TEST(PersonTest, FormatNameInBothOrders) {
    struct Case {
        const char* first;
        const char* last;
        const char* firstLast;
        const char* lastFirst;
    };
    const Case cases[] = {
        {"Ada", "Lovelace", "Ada Lovelace", "Lovelace, Ada"},
        {"", "Lovelace", "Lovelace", "Lovelace"},
        {"Ada", "", "Ada", "Ada"},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        CNVUser person;
        person.FirstName.Assign(c.first);
        person.LastName.Assign(c.last);
        // The old content shows that FormatName replaces the text instead of appending to it.
        CAXString text("stale");
        person.FormatName(text, 0);
        EXPECT_EQ(Str(text), c.firstLast);
        person.FormatName(text, 1);
        EXPECT_EQ(Str(text), c.lastFirst);
        // Only the low 16 bits choose the order.
        person.FormatName(text, 0x10000);
        EXPECT_EQ(Str(text), c.firstLast);
    }
}

TEST(PersonTest, ValidateNamesTheMissingPiece) {
    const char* kName =
        "Please enter a unique name for this user to distinguish her or him from other users.";
    const char* kLogin = "Please enter a unique login name for this user.";
    struct Case {
        const char* first;
        const char* last;
        const char* login;
        bool valid;
        const char* message;
    };
    // In the last case both checks fail, and the login message is expected because it is assigned
    // second. The first case expects an empty message because a valid person leaves it as it was.
    const Case cases[] = {
        {"Ada", "Lovelace", "ada", true, ""},
        {"Ada", "", "ada", false, kName},
        {"Ada", "Lovelace", "", false, kLogin},
        {"", "", "", false, kLogin},
    };
    for (const Case& c : cases) {
        CNVUser person;
        person.FirstName.Assign(c.first);
        person.LastName.Assign(c.last);
        person.LoginName.Assign(c.login);
        CAXString message;
        EXPECT_EQ(person.Validate(message), c.valid) << c.first << "/" << c.last << "/" << c.login;
        EXPECT_EQ(Str(message), c.message);
    }
}

TEST(PersonTest, PrimaryEmailIsTheFirstEntryAndCreatedOnDemand) {
    CNVUser person;
    CAXString address("stale");
    EXPECT_EQ(person.GetPrimaryEmailType(), 1);
    person.GetPrimaryEmailAddress(address);
    EXPECT_EQ(Str(address), "");
    // Reading the type and address must not create an entry; otherwise a record that was merely
    // looked at would be written with an extra e-mail.
    EXPECT_EQ(person.GetEmails().GetCount(), 0);

    person.SetPrimaryEmailAddress(CAXString("a@b.c"));
    EXPECT_EQ(person.GetEmails().GetCount(), 1);
    person.SetPrimaryEmailType(2);
    // The reference reaches the stored entry, so the text grows in place and the count stays at 1.
    person.GetPrimaryEmailAddressRef().Append(".uk");
    EXPECT_EQ(person.GetEmails().GetCount(), 1);
    person.GetPrimaryEmailAddress(address);
    EXPECT_EQ(Str(address), "a@b.c.uk");
    EXPECT_EQ(person.GetPrimaryEmailType(), 2);
}

TEST(PersonTest, UnchangedPasswordMarkerCannotBeTyped) {
    CNVUser person;
    // The visible part of the marker alone must not count; the control characters around it make
    // the difference.
    person.Password.Assign("<unchanged>");
    EXPECT_FALSE(person.HasUnchangedPassword());
    person.SetUnchangedPassword();
    EXPECT_TRUE(person.HasUnchangedPassword());
    const std::string marker = Str(person.Password);
    EXPECT_NE(marker.find('\x01'), std::string::npos);
}

TEST(PersonTest, KindNames) {
    // The index is the kind, with 0 and 6 lying just outside the named range 1 to 5. Since the
    // table holds std::string, EXPECT_EQ compares text; the e-mail checks below have two char
    // pointers and need EXPECT_STREQ for that.
    const std::vector<std::string> phones = {"Other", "Work", "Fax", "Home", "Pager", "Mobile", "Other"};
    for (int32_t kind = 0; kind <= 6; ++kind) EXPECT_EQ(CPhoneNumber::KindName(kind), phones[kind]);
    EXPECT_STREQ(CEmail::KindName(1), "Internet");
    EXPECT_STREQ(CEmail::KindName(2), "MAPI");
    EXPECT_STREQ(CEmail::KindName(3), "Other");
}

// ---------------------------------------------------------------------------

CNVUser* Person(int32_t id, const char* first, const char* last, const char* login) {
    auto* person = new CNVUser();
    person->m_recordId = id;
    person->FirstName.Assign(first);
    person->LastName.Assign(last);
    person->LoginName.Assign(login);
    return person;
}

TEST(PersonListTest, PlainListFormRoundTripsInNameOrder) {
    CNVUserList list;
    // Add puts each person in place by full name, ignoring case: adam Young, Bea Brown, Zoe Adams,
    // hence ids 2, 3, 1. A case-sensitive comparison would move adam to the end, since lower-case
    // letters follow capitals in ASCII.
    list.Add(Person(1, "Zoe", "Adams", "zoe"));
    list.Add(Person(2, "adam", "Young", "adam"));
    list.Add(Person(3, "Bea", "Brown", "bea"));
    ASSERT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.GetUser(1)->m_recordId, 2);
    EXPECT_EQ(list.GetUser(3)->m_recordId, 1);

    CAXReqBuffer buffer;
    list.WriteToBuffer(buffer);
    CAXReqBuffer peek = buffer;
    peek.SetPosition(CAXReqBuffer::kHeaderSize);
    EXPECT_EQ(peek.ReadInt(), 3);
    EXPECT_EQ(peek.ReadInt(), 2);  // straight into the first person's record id

    CNVUserList copy;
    EXPECT_TRUE(RoundTrips(list, copy));
    EXPECT_EQ(copy.GetUser(2)->m_recordId, 3);

    CAXReqBuffer none;
    none.WriteInt(-1);
    none.SetPosition(CAXReqBuffer::kHeaderSize);
    // A missing person list is a failure, while a missing entry list is not. The three persons
    // from the round trip are dropped all the same.
    EXPECT_FALSE(copy.ReadFromBuffer(none));
    EXPECT_EQ(copy.GetCount(), 0);
}

TEST(PersonListTest, TheLookupsNameOrderDecides) {
    ax::testing::NullLookup lookup;
    lookup.m_nameOrder = 1;
    CNVUserList list;
    list.SetLookup(&lookup);
    // With order 1 the keys are "Adams, Zoe" and "Young, Adam", so id 1 leads; with order 0 they
    // become "Zoe Adams" and "Adam Young", and id 2 leads. The changed value takes effect at Sort,
    // not when it is set.
    list.Add(Person(1, "Zoe", "Adams", "zoe"));
    list.Add(Person(2, "Adam", "Young", "adam"));
    EXPECT_EQ(list.GetUser(1)->m_recordId, 1);
    lookup.m_nameOrder = 0;
    list.Sort();
    EXPECT_EQ(list.GetUser(1)->m_recordId, 2);
}

TEST(PersonListTest, DescendingListReversesTheNameOrder) {
    CNVUserList list;
    // Set before the first Add, because each Add places its person by the direction in force. The
    // keys Ann A, Bob B and Cat C then run backwards, giving ids 2, 3, 1.
    list.m_primaryDirection = CItemToTrackList::kDescending;
    list.Add(Person(1, "Ann", "A", "a"));
    list.Add(Person(2, "Cat", "C", "c"));
    list.Add(Person(3, "Bob", "B", "b"));
    EXPECT_EQ(list.GetUser(1)->m_recordId, 2);
    EXPECT_EQ(list.GetUser(3)->m_recordId, 1);
}

TEST(PersonListTest, FindByLoginNameIgnoresCaseAndDeletedPersons) {
    CNVUserList list;
    CNVUser* gone = Person(1, "Ann", "Old", "ANN");
    gone->m_deleted = 1;
    list.Add(gone);
    list.Add(Person(2, "Ann", "New", "ann"));
    int32_t position = -1;
    CNVUser* found = list.FindByLoginName(CAXString("Ann"), &position);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->m_recordId, 2);
    EXPECT_EQ(list.GetUser(position), found);
    EXPECT_EQ(list.FindByLoginName(CAXString("bob"), &position), nullptr);
    // The earlier hit left a 1-based index here, so 0 shows that a failed search resets it.
    EXPECT_EQ(position, 0);
}

}  // namespace
