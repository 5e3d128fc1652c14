/*
 * Checks that the messages about users, groups, preferences and tasks survive the trip into bytes
 * and back. A table of filled and empty messages is sent through a round trip by one shared
 * helper. The later tests build or alter bodies byte by byte to pin down field order, presence
 * bytes, flag values and the refusal of impossible counts. The message classes must be registered
 * first, because reading creates an object from its type number and response flag. The last test
 * sends one request and its answer through a test server and an enciphered client.
 */
#include "messages/ax_people_messages.h"

#include <initializer_list>
#include <memory>
#include <typeinfo>

#include <gtest/gtest.h>

#include "messages/ax_all_messages.h"
#include "model/defect.h"
#include "model/defect_workflow.h"
#include "model/field_security.h"
#include "model/group.h"
#include "model/person.h"
#include "model/task.h"
#include "model/test_config.h"
#include "model/user.h"
#include "testing/message_cases.h"

namespace {

using ax::testing::FieldBytes;
using ax::testing::FromFieldBytes;
using ax::testing::MessageCase;

// Returns a bare pointer that the caller must hand to an owner; the tests put it in a message's
// owned object or in a user list.
CUser* NewUser(int32_t id, const char* last) {
    auto* user = new CUser();
    user->m_recordId = id;
    user->LastName.Assign(last);
    user->LoginName.Assign("login");
    return user;
}

// Makes a list of one entry and selects it. Positions count from 1, so index 1 is that entry.
// Selecting it makes the stored selection differ from that of an untouched list, which is written
// as 0xffffffff.
CAXDropdownData* NewChoices(int32_t id, const char* text) {
    auto* list = new CAXDropdownData();
    list->InsertAt(-1, id, text);
    list->SetSelectedIndex(1);
    return list;
}

// Gives a response one display name, so that its name list travels with content and not only as an
// empty list.
void AddName(CFieldDisplayNameLookupList& names) {
    CAXString token("%DFUS_L%"), text("Bug");
    names.Append(token, text, 26001);
}

// SetUp runs before each test, so registration is repeated within one process and has to succeed
// again each time. A fatal assertion here keeps the test body from running without the message
// classes.
class PeopleMessagesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(RegisterAllMessages()); }
};

// Each case pairs a label, beginning with the message's type number, with a function that builds a
// fresh message. Cases that set nothing cover the default state; the others fill texts, lists and
// owned objects so that their bytes take part as well. A new message of this group needs a case
// here for its request and, if it has one, its response.
TEST_F(PeopleMessagesTest, EveryMessageComesBackAsItsClassWithTheSameBytes) {
    std::vector<MessageCase> cases = {
        {"11 request",
         [] {
             auto m = std::make_unique<CAXRequestLoadEditUser>();
             m->m_recordId = 12;
             m->m_loadMode = kAXLoadView;
             m->m_listKind = kRecordKindDefect;
             m->m_firstWindow = 1;
             return m;
         }},
        {"14 request", [] { return std::make_unique<CAXRequestLoadEditCustomer>(); }},
        {"11 response",
         [] {
             auto m = std::make_unique<CAXRequestLoadEditUserResp>();
             m->m_listFlags = 0x3000;
             m->m_locked = kAXLockedMarker;
             m->m_lockMessage.Assign("held by ann");
             m->m_user.object = NewUser(4, "Smith");
             m->m_groups.object = NewChoices(3, "Developers");
             m->m_timeZoneMode = 2;
             // A negative offset fills the upper bytes too: -3600 is 0xFFFFF1F0, so a field read
             // too narrow or without its sign would show.
             m->m_timeOffset = -3600;
             AddName(m->m_displayNames);
             m->m_displayInfo.m_recordKind = kRecordKindUser;
             m->m_displayInfo.m_listWindows.InsertAt(-1, kRecordKindUser, "Users");
             m->m_notifyChoices.InsertAt(-1, 105, "rule four");
             m->m_sessionUserId = 4;
             return m;
         }},
        {"14 response with the customer's records",
         [] {
             auto m = std::make_unique<CAXRequestLoadEditCustomerResp>();
             m->m_user.object = NewUser(9, "Acme");
             // The list exists but holds nothing, which is a different state from an owned object
             // that was never set.
             m->m_records.object = new CAXRecordList();
             return m;
         }},
        {"12 request",
         [] {
             auto m = std::make_unique<CAXRequestLoadEditUserGroup>();
             m->m_fieldGroup = 3;
             return m;
         }},
        {"12 response",
         [] {
             auto m = std::make_unique<CAXRequestLoadEditUserGroupResp>();
             auto* group = new CUserGroup();
             group->m_recordId = 2;
             group->Name.Assign("QA");
             m->m_group.object = group;
             // Members and events take one more number per entry than the access levels, whose
             // entries are just an id and a text.
             m->m_members.InsertAt(-1, 4, 1, "Smith");
             m->m_accessLevels.InsertAt(-1, 2, "Hidden");
             m->m_events.InsertAt(-1, 7, 1, "Fix");
             return m;
         }},
        {"13",
         [] {
             auto m = std::make_unique<CAXRequestAddRemoveUsers>();
             m->m_remove = 1;
             m->m_userIds.Assign("4,5,6");
             return m;
         }},
        {"32",
         [] {
             auto m = std::make_unique<CAXRequestToggleUserCustomer>();
             m->m_recordIds.AppendValue(4);
             m->m_recordIds.AppendValue(8);
             return m;
         }},
        {"34 request", [] { return std::make_unique<CAXRequestLoadEditSystemConfig>(); }},
        {"34 response",
         [] {
             auto m = std::make_unique<CAXRequestLoadEditSystemConfigResp>();
             auto* system = new CSystem();
             system->m_recordId = 5;
             system->m_model.Assign("T60");
             m->m_system.object = system;
             return m;
         }},
        {"35 request", [] { return std::make_unique<CAXRequestLoadEditPrefs>(); }},
        {"35 response",
         [] {
             auto m = std::make_unique<CAXRequestLoadEditPrefsResp>();
             m->m_userName.Assign("Ann Smith");
             m->m_recordsPerPage = 50;
             m->m_right111 = 1;
             FillTimeZoneChoices(m->m_timeZones);
             m->m_userId = 4;
             return m;
         }},
        {"259",
         [] {
             auto m = std::make_unique<CAXRequestUpdateEditPrefs>();
             m->m_password.Assign("new");
             m->m_timeOffset = 7200;
             return m;
         }},
        {"36",
         [] {
             auto m = std::make_unique<CAXRequestSaveEditPrefs>();
             m->m_recordsPerPage = 20;
             m->m_flag = 1;
             return m;
         }},
        {"43 request", [] { return std::make_unique<CAXRequestLoadEditToDo>(); }},
        {"43 response of a defect's task",
         [] {
             auto m = std::make_unique<CAXRequestLoadEditToDoResp>();
             m->m_values[1] = 4096;
             auto* task = new CTask();
             task->m_recordId = 3;
             task->m_text.Assign("check the build");
             m->m_task.object = task;
             m->m_defect.object = new CDefect();
             // Only one slot of the array is filled, so that filled and untouched slots pass
             // through the same body.
             m->m_valueLists[6].object = NewChoices(2, "High");
             m->m_versions.object = NewChoices(1, "1.0");
             m->m_fieldSecurity.object = new CFieldSecurityList();
             // The array has to be created before a value is appended, since the message starts
             // without one.
             m->m_idList.object = new CAdvDynamicArray();
             m->m_idList.object->AppendValue(3);
             m->m_workflow.object = new CDefectWorkflow();
             return m;
         }},
        {"208",
         [] {
             auto m = std::make_unique<CAXRequestPromoteUser>();
             m->m_loginName.Assign("ann");
             return m;
         }},
        {"209 request", [] { return std::make_unique<CAXRequestLoadEditPromoteUser>(); }},
        {"209 response",
         [] {
             auto m = std::make_unique<CAXRequestLoadEditPromoteUserResp>();
             // The first -1 is the insert position, the second is the id of the entry itself, so a
             // negative id has to survive as well.
             m->m_globalUsers.InsertAt(-1, -1, "<New Global User>");
             m->m_user.object = NewUser(4, "Smith");
             return m;
         }},
        {"210 request", [] { return std::make_unique<CAXRequestDSUserList>(); }},
        {"210 response",
         [] {
             auto m = std::make_unique<CAXRequestDSUserListResp>();
             // An empty list that is present; the case of no list at all is checked byte by byte
             // in the next test.
             m->m_users.object = new CNVUserList();
             return m;
         }},
        {"213 request", [] { return std::make_unique<CAXRequestLoadEditAddGlobalUser>(); }},
        {"213 response",
         [] {
             auto m = std::make_unique<CAXRequestLoadEditAddGlobalUserResp>();
             m->m_globalUsers.InsertAt(-1, 31, "Ann Smith [ann] [ann@example.org] ");
             return m;
         }},
        {"214",
         [] {
             auto m = std::make_unique<CAXRequestSaveAddGlobalUsers>();
             m->m_globalUserIds.AppendValue(31);
             return m;
         }},
        {"197 request",
         [] {
             auto m = std::make_unique<CAXReqFindCustomer>();
             m->m_lastName.Assign("Sm");
             m->m_includeCustomers = 1;
             return m;
         }},
        {"197 response",
         [] {
             auto m = std::make_unique<CAXReqFindCustomerResp>();
             auto* users = new CUserList();
             users->Add(NewUser(9, "Acme"));
             m->m_users.object = users;
             m->m_nameOrder = 1;
             m->m_listFlags = 0x7f;
             return m;
         }},
    };
    ax::testing::ExpectEveryCaseRoundTrips(cases);
}

// Responses 209, 210 and 213 carry no status byte: behind the session id
// come only their fields. A failure (the header's error flag) is the
// response prefix alone, so that its status and text are read.
TEST_F(PeopleMessagesTest, ResponsesWithoutPrefixCarryOnlyTheirFields) {
    CAXRequestDSUserListResp empty;
    // A missing list is written as a single presence byte of 0, and with no status or session
    // fields in front this byte is the whole body.
    EXPECT_EQ(FieldBytes(empty), std::vector<uint8_t>{0});
    // The type number and the response flag together select the class to create; the one byte in
    // braces is the body it reads.
    auto copy = FromFieldBytes(kAXTypeDSUserList, CAXRequest::kFlagResponse, {0});
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(static_cast<CAXRequestDSUserListResp*>(copy.get())->m_users.object, nullptr);
    for (CAXRequestResponse* refused : std::initializer_list<CAXRequestResponse*>{
             &empty, new CAXRequestLoadEditPromoteUserResp(), new CAXRequestLoadEditAddGlobalUserResp()}) {
        // The first message lives on the stack and must not be deleted, so the owner stays null
        // for it. The other two come from new and are freed when their pass of the loop ends.
        std::unique_ptr<CAXRequestResponse> owned(refused == &empty ? nullptr : refused);
        refused->SetStatus(5);
        refused->SetMessageText("no right");
        std::unique_ptr<CAXRequest> failed;
        ASSERT_TRUE(ax::testing::MessageRoundTrips(*refused, failed));
        // The loop covers three classes, so the result is reached through their common response
        // base and the exact class is compared separately.
        auto* read = dynamic_cast<CAXRequestResponse*>(failed.get());
        ASSERT_NE(read, nullptr);
        // Applied to a reference, typeid gives the class of the object behind it and not that of
        // the declared type. The comparison therefore fails if a failure came back as a plain
        // response or as another response class.
        const CAXRequestResponse& readBack = *read;
        const CAXRequestResponse& sent = *refused;
        EXPECT_EQ(typeid(readBack), typeid(sent));
        EXPECT_EQ(read->GetStatus(), 5);
        EXPECT_STREQ(read->GetText().GetCString(), "no right");
    }

    // Pins the layout of a dropdown: the count, the selected position, then an id and a text per
    // entry. Inserting an entry does not select it, so the selection stays at -1, written as
    // 0xffffffff.
    CAXRequestLoadEditAddGlobalUserResp add;
    add.m_globalUsers.InsertAt(-1, 31, "x");
    std::vector<uint8_t> expected;
    ax::testing::AppendInt(expected, 1);           // count
    ax::testing::AppendInt(expected, 0xffffffff);  // no selection
    ax::testing::AppendInt(expected, 31);
    ax::testing::AppendText(expected, "x");
    EXPECT_EQ(FieldBytes(add), expected);

    // An untouched message has an empty list, four bytes of count and four of selection, followed
    // by the presence byte 0 of the missing user: nine bytes in all.
    CAXRequestLoadEditPromoteUserResp promote;
    std::vector<uint8_t> noUser;
    ax::testing::AppendInt(noUser, 0);
    ax::testing::AppendInt(noUser, 0xffffffff);
    noUser.push_back(0);
    EXPECT_EQ(FieldBytes(promote), noUser);
}

// A response with nothing set must come back with null pointers, not with empty objects, so that a
// caller can tell a missing task from a blank one.
TEST_F(PeopleMessagesTest, TaskResponseWithoutTaskReadsBackWithoutOne) {
    CAXRequestLoadEditToDoResp response;
    std::unique_ptr<CAXRequestLoadEditToDoResp> copy;
    ASSERT_TRUE(ax::testing::MessageRoundTrips(response, copy));
    EXPECT_EQ(copy->m_task.object, nullptr);
    EXPECT_EQ(copy->m_defect.object, nullptr);
    EXPECT_EQ(copy->m_workflow.object, nullptr);
}

// The workflow of a task response is read only for the defect kind; for any
// other kind, which has no class, no workflow is made and the response stands.
TEST_F(PeopleMessagesTest, TaskResponseWithWorkflowOfAnotherKindReadsWithoutOne) {
    CAXRequestLoadEditToDoResp response;
    response.m_sessionUserId = 77;
    response.m_workflow.object = new CDefectWorkflow();
    std::vector<uint8_t> fields = FieldBytes(response);
    CAXRequestLoadEditToDoResp empty;
    // The workflow is the last field, and without one it takes a single presence byte. Both
    // responses have the same length up to there, since the user id of 77 fills a fixed-width
    // number. The size of the empty body less one is therefore the position of the presence byte
    // in the filled body too.
    const size_t prefix = FieldBytes(empty).size() - 1;  // up to the workflow's presence byte
    ASSERT_EQ(fields[prefix], 1);
    // Moves ownership from the base pointer to one of the response's own class, so that its fields
    // can be checked; a refused body stays null.
    auto asTask = [](std::unique_ptr<CAXRequest> read) {
        return std::unique_ptr<CAXRequestLoadEditToDoResp>(
            dynamic_cast<CAXRequestLoadEditToDoResp*>(read.release()));
    };
    // The unaltered bytes are read first, to show that the workflow does arrive and that the
    // changed kind alone makes it disappear below.
    auto defectKind = asTask(FromFieldBytes(kAXTypeLoadEditToDo, CAXRequest::kFlagResponse, fields));
    ASSERT_NE(defectKind, nullptr);
    EXPECT_NE(defectKind->m_workflow.object, nullptr);
    fields[prefix + 1] = 'x';  // the first byte of the kind
    auto otherKind = asTask(FromFieldBytes(kAXTypeLoadEditToDo, CAXRequest::kFlagResponse, fields));
    ASSERT_NE(otherKind, nullptr);
    EXPECT_EQ(otherKind->m_workflow.object, nullptr);
    // This number stands in front of the workflow, so finding 77 shows that the rest of the
    // response was kept and not reset.
    EXPECT_EQ(otherKind->m_sessionUserId, 77);
}

// Whatever non-zero value a flag byte holds, reading turns it into 1. The body is made by hand
// because the message's own writer would never send the 7 used here.
TEST_F(PeopleMessagesTest, FindCustomerFlagsTravelAsZeroOrOne) {
    std::vector<uint8_t> fields;
    for (int i = 0; i < 3; ++i) ax::testing::AppendText(fields, "");
    for (int i = 0; i < 5; ++i) fields.push_back(7);
    auto read = FromFieldBytes(kAXTypeFindCustomer, 0, fields);
    auto* find = dynamic_cast<CAXReqFindCustomer*>(read.get());
    ASSERT_NE(find, nullptr);
    for (uint8_t flag : {find->m_includeCustomers, find->m_includeUsers, find->m_sendListFlags,
                         find->m_matchAtStart, find->m_skipSearch})
        EXPECT_EQ(flag, 1);

    CAXReqFindCustomer request;
    EXPECT_EQ(request.m_matchAtStart, 1);
    // A value set in memory is kept as it is; it becomes 0 or 1 only on its way through a buffer.
    request.m_includeUsers = 9;
    request.m_sendListFlags = 1;
    request.m_skipSearch = 1;
    request.m_firstName.Assign("Ann");
    request.Reset();
    EXPECT_TRUE(request.m_firstName.IsEmpty());
    EXPECT_EQ(request.m_includeUsers, 9);  // Reset clears only the third and fifth flag
    EXPECT_EQ(request.m_sendListFlags, 0);
    EXPECT_EQ(request.m_skipSearch, 0);
    // Taken after Reset, when the three texts are empty and use four bytes each, 12 together. Byte
    // 12 is the first flag and byte 13 the second, m_includeUsers, whose 9 must appear as 1. With
    // a name still set the offset would be wrong.
    const std::vector<uint8_t> bytes = FieldBytes(request);
    EXPECT_EQ(bytes[12 + 1], 1);  // written as 1
}

// The cases stand on and just beyond both limits: 0 becomes 1 and 1 stays, 1000 stays and 1001
// becomes 1000. The negative case shows that the value is treated as signed.
TEST_F(PeopleMessagesTest, RecordsPerPageIsClampedToOneThroughAThousand) {
    struct Case {
        int16_t sent, stored;
    };
    for (const Case c :
         {Case{-5, 1}, Case{0, 1}, Case{1, 1}, Case{250, 250}, Case{1000, 1000}, Case{1001, 1000}}) {
        CAXRequestUpdateEditPrefs prefs;
        prefs.m_recordsPerPage = c.sent;
        EXPECT_EQ(prefs.GetClampedRecordsPerPage(), c.stored) << c.sent;
    }
    CAXRequestUpdateEditPrefs fresh;
    EXPECT_EQ(fresh.m_warnOfRelationChange, 1);
}

// Ids are offsets in seconds: -43200 is minus 12 times 3600. Positions count from 1, so 1 and 30
// are the two ends of the list and position 14 is the entry without an offset.
TEST_F(PeopleMessagesTest, TimeZoneChoicesRunFromMinusTwelveToPlusTwelveHours) {
    CAXDropdownData zones;
    FillTimeZoneChoices(zones);
    ASSERT_EQ(zones.GetCount(), 30);
    int32_t id = 0;
    CAXString text;
    ASSERT_TRUE(zones.GetAt(1, &id, &text));
    EXPECT_EQ(id, -43200);
    EXPECT_STREQ(text.GetCString(), "(GMT -12:00) Eniwetok, Kwajalein");
    ASSERT_TRUE(zones.GetAt(14, &id, &text));
    EXPECT_EQ(id, 0);
    ASSERT_TRUE(zones.GetAt(30, &id, &text));
    EXPECT_EQ(id, 43200);
}

// The first body is well formed and must be accepted; the two after it claim more items than bytes
// follow. Reading has to return null for those and not a message with part of its list.
TEST_F(PeopleMessagesTest, CountsBeyondTheBodyAreRefused) {
    std::vector<uint8_t> fields{1};  // remove flag
    ax::testing::AppendInt(fields, 0);
    ax::testing::AppendText(fields, "1,2");
    EXPECT_NE(FromFieldBytes(kAXTypeAddRemoveUsers, 0, fields), nullptr);

    std::vector<uint8_t> toggle{1};
    ax::testing::AppendInt(toggle, 4);           // item size
    // With items of four bytes this count asks for 0x40000000 bytes, one gibibyte, while none
    // follow. The product still fits into 32 bits, so the refusal has to come from comparing it
    // with what is left.
    ax::testing::AppendInt(toggle, 0x10000000);  // count
    EXPECT_EQ(FromFieldBytes(kAXTypeToggleUserCustomer, 0, toggle), nullptr);

    CAXRequestLoadEditUserGroupResp group;
    group.m_members.InsertAt(-1, 4, 1, "Smith");
    std::vector<uint8_t> body = FieldBytes(group);
    // prefix (status, session id, empty text), list flags, lock marker, empty
    // lock text, the group's presence byte 0, then the members' count
    const size_t membersAt = 9 + 2 + 1 + 4 + 1;
    // The sum above is 17, so the count takes bytes 17 to 20 and this changes the last of them.
    // The body holds one member, far fewer than the count now claims.
    body[membersAt + 3] = 0x7f;  // the members' count
    EXPECT_EQ(FromFieldBytes(kAXTypeLoadEditUserGroup, CAXRequest::kFlagResponse, body), nullptr);
}

// One exchange across a real connection with the cipher on: the server
// answers a user load with the user and the lists.
TEST_F(PeopleMessagesTest, UserLoadCrossesAnEncipheredConnection) {
    ax::testing::TestServerOptions options;
    options.answer = [](CAXRequest& request) -> std::unique_ptr<CAXRequest> {
        auto* load = dynamic_cast<CAXRequestLoadEditUser*>(&request);
        // Answers nothing but the user load, so another request reaching the server would make the
        // test fail below.
        if (load == nullptr) return nullptr;
        auto response = std::make_unique<CAXRequestLoadEditUserResp>();
        // The header ties the answer to its request, so it is copied before the fields are filled.
        response->CopyHeaderFrom(request);
        response->m_user.object = NewUser(load->m_recordId, "Smith");
        response->m_groups.object = NewChoices(3, "Developers");
        // The time zones serve as a ready list of 30 entries, which gives the body some length and
        // a count that is easy to check.
        FillTimeZoneChoices(response->m_notifyChoices);
        return response;
    };
    // The server has to be started before the client is made, because the client needs its port.
    // Being declared first, it is also destroyed last, after the client has gone.
    ax::testing::TestServer server(options);
    ASSERT_TRUE(server.Start());
    ax::testing::EncipheredClient client(server.Port());
    ASSERT_TRUE(client.connected);
    CAXRequestLoadEditUser load;
    // The server builds the user from this id, so finding 42 in the answer shows that the request
    // was read correctly as well as the response.
    load.m_recordId = 42;
    auto answer = client.Exchange(load);
    auto* response = dynamic_cast<CAXRequestLoadEditUserResp*>(answer.get());
    ASSERT_NE(response, nullptr);
    ASSERT_NE(response->m_user.object, nullptr);
    EXPECT_EQ(response->m_user.object->m_recordId, 42);
    EXPECT_STREQ(response->m_user.object->LastName.GetCString(), "Smith");
    ASSERT_NE(response->m_groups.object, nullptr);
    EXPECT_EQ(response->m_groups.object->GetCount(), 1);
    EXPECT_EQ(response->m_notifyChoices.GetCount(), 30);
}

}  // namespace
