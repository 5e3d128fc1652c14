/*
 * Tests that directory messages survive the trip through bytes and that the factory refuses what
 * it should. Messages built field by field go through RoundTrip, which writes them, has
 * CreateRequestObject rebuild them and compares the bytes of a second write. Bodies that no
 * message object here would write, such as a missing list or an oversized count, are put together
 * by hand on top of RequestBuffer and given to the same factory. The tests share no state, since
 * each one builds its own messages and buffers.
 */
#include "messages/directory/ds_messages.h"

#include <gtest/gtest.h>

#include "foundation/values/ax_req_buffer.h"

namespace {

// Writes the message, rebuilds it through the directory factory as a T and
// checks that the copy writes the same bytes.
template <class T>
std::unique_ptr<T> RoundTrip(CAXRequest& original) {
    // Equal bytes show that Read lost nothing Write had sent. A field that Write itself leaves out
    // would still compare equal, so callers also check fields on the copy.
    auto bytes = original.ToBuffer();
    auto rebuilt = CreateRequestObject(*bytes);
    EXPECT_TRUE(rebuilt) << original.GetType();
    // The ASSERT macros need a function returning void, so a failure is recorded with EXPECT and
    // reported as null, which callers must test before using the copy.
    if (!rebuilt) return nullptr;
    T* typed = dynamic_cast<T*>(rebuilt.get());
    EXPECT_NE(typed, nullptr) << original.GetType();
    if (typed == nullptr) return nullptr;
    auto again = rebuilt->ToBuffer();
    EXPECT_TRUE(bytes->Equals(*again)) << original.GetType();
    // typed points at the object rebuilt owns. Ownership has to leave rebuilt before the new
    // pointer takes it, or both would delete the same message.
    rebuilt.release();
    return std::unique_ptr<T>(typed);
}

// Starts a buffer with the type, flags and session id that come before a body. The caller appends
// the rest in wire order; for a response that is a byte, an int and a text or the int 0 in its
// place, then the fields of its own class.
std::unique_ptr<CAXReqBuffer> RequestBuffer(uint16_t type, uint32_t flags = 0) {
    auto buffer = std::make_unique<CAXReqBuffer>();
    buffer->SetType(type);
    buffer->SetFlags(flags);
    buffer->WriteInt(-1);  // session id
    return buffer;
}

TEST(DirectoryMessagesTest, AdminMessagesRoundTripWithTheirFields) {
    CDSRequestAdminLogon logon;
    logon.m_loginName.Assign("Administrator");
    logon.m_password.Assign("pw");
    logon.m_checkExpiry = 1;
    auto logonCopy = RoundTrip<CDSRequestAdminLogon>(logon);
    ASSERT_TRUE(logonCopy);
    EXPECT_STREQ(logonCopy->m_loginName.GetCString(), "Administrator");
    EXPECT_EQ(logonCopy->m_checkExpiry, 1);

    CDSRequestAdminAddEditUser edit;
    auto* user = new CNVUser();
    user->LoginName.Assign("bob");
    // Passing true gives the user to the message, which deletes it, so the test must not. The
    // rebuilt copy holds a separate user that it owns in turn.
    edit.m_user.Set(user, true);
    auto editCopy = RoundTrip<CDSRequestAdminAddEditUser>(edit);
    ASSERT_TRUE(editCopy && editCopy->m_user.Get());
    EXPECT_TRUE(editCopy->m_user.IsOwned());
    EXPECT_STREQ(editCopy->m_user.Get()->LoginName.GetCString(), "bob");

    CDSRequestAdminServerDbOptionsResp options;
    auto* record = new CDSDbOptions();
    record->m_port = 5100;
    record->m_passwordRules.m_minDigits = 2;
    options.m_options.Set(record, true);
    options.m_platformFlag = 1;
    auto optionsCopy = RoundTrip<CDSRequestAdminServerDbOptionsResp>(options);
    ASSERT_TRUE(optionsCopy && optionsCopy->m_options.Get());
    EXPECT_EQ(optionsCopy->m_options.Get()->m_port, 5100);
    EXPECT_EQ(optionsCopy->m_options.Get()->m_passwordRules.m_minDigits, 2);
    EXPECT_EQ(optionsCopy->m_platformFlag, 1);

    CDSRequestUpdateProductServerResp update;
    // The list is present but empty, which is written differently from no list at all.
    update.m_users.Set(new CNVUserList(), true);
    update.m_reregister = 1;
    auto updateCopy = RoundTrip<CDSRequestUpdateProductServerResp>(update);
    ASSERT_TRUE(updateCopy);
    EXPECT_EQ(updateCopy->m_reregister, 1);
}

TEST(DirectoryMessagesTest, DefaultsOfExportAndImport) {
    EXPECT_EQ(CDSRequestAdminExportRecords().m_scramblePasswords, 1);
    CDSRequestAdminImportXMLFile import;
    EXPECT_EQ(import.m_validateOnly, 0);
    // The flag is there straight after construction, with no file attached.
    EXPECT_TRUE(import.HasFlags(CAXRequest::kFlagFilePayload));
}

TEST(DirectoryMessagesTest, FactoryRefusesTypesOutsideTheCatalogue) {
    // 2051, 2066, 2075 and 2078 are gaps inside the range 2048 to 2080, and 2081 lies just past
    // its end, so a plain range check in the factory would fail here.
    for (uint16_t type : {4, 72, 2051, 2066, 2075, 2078, 2081, 0xDDDD})
        EXPECT_EQ(CreateRequestObject(*RequestBuffer(type)), nullptr) << type;
    // 2062 has a class for its request but none for its response, so the response flag decides
    // that the plain response is made.
    auto plain = RequestBuffer(kDSAdminSaveServerDbOptions, CAXRequest::kFlagResponse);
    plain->WriteByte(0).WriteInt(-1).WriteText("done");
    auto response = CreateRequestObject(*plain);
    ASSERT_TRUE(response);
    // typeid on a reference to a polymorphic object gives its dynamic type. The exact match
    // matters, as a dynamic_cast would also accept any class derived from the plain response.
    const CAXRequest& made = *response;
    EXPECT_EQ(typeid(made), typeid(CAXRequestResponse));
    EXPECT_EQ(response->GetType(), kDSAdminSaveServerDbOptions);
}

TEST(DirectoryMessagesTest, AnAbsentLogListAndABareDeleteReadAsTheirDefaults) {
    auto noList = RequestBuffer(kDSAdminLogList, CAXRequest::kFlagResponse);
    // The closing short 0 is the list marker: no list follows, and the message is still accepted.
    noList->WriteByte(0).WriteInt(-1).WriteInt(0).WriteShort(0);
    auto logList = CreateRequestObject(*noList);
    ASSERT_TRUE(logList);
    auto* typed = dynamic_cast<CDSRequestAdminLogListResp*>(logList.get());
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->m_list.Get(), nullptr);
    EXPECT_FALSE(typed->m_list.IsOwned());

    auto deleteLog = RequestBuffer(kDSAdminDeleteLog);
    // Any non-zero int means delete all, so 7 reads as true. The body stops before the date-time
    // limit, which does not make the factory refuse it.
    deleteLog->WriteInt(7);
    auto deleted = CreateRequestObject(*deleteLog);
    ASSERT_TRUE(deleted);
    EXPECT_TRUE(static_cast<CDSRequestAdminDeleteLog*>(deleted.get())->m_deleteAll);
}

// The product server reads the time-stamp answers: the int16 marker guards
// the stamp, and a user list answer carries its stamp even without a list.
TEST(DirectoryMessagesTest, TimeStampsOfTheProductServerAnswers) {
    auto unmarked = RequestBuffer(kDSServerLogon, CAXRequest::kFlagResponse);
    unmarked->WriteByte(0).WriteInt(-1).WriteInt(0).WriteShort(0);
    auto logon = CreateRequestObject(*unmarked);
    ASSERT_TRUE(logon);
    EXPECT_FALSE(static_cast<CDSRequestServerLogonResp*>(logon.get())->m_timeStamp.IsSet());

    CNVDateTime stamp;
    stamp.SetMaxDate();
    auto noList = RequestBuffer(kDSGetUserList, CAXRequest::kFlagResponse);
    // The last two bytes are separate markers: 0 for no user list, 1 for a date-time that follows
    // at once.
    noList->WriteByte(0).WriteInt(-1).WriteInt(0).WriteByte(0).WriteByte(1);
    stamp.Write(*noList);
    auto read = CreateRequestObject(*noList);
    ASSERT_TRUE(read);
    auto* users = static_cast<CDSRequestGetUserListResp*>(read.get());
    EXPECT_EQ(users->m_users.Get(), nullptr);
    EXPECT_TRUE(users->m_timeStamp.IsMaxDate());
    // Writing the message that was just read covers the null list on the way out too.
    auto copy = RoundTrip<CDSRequestGetUserListResp>(*users);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->m_timeStamp.IsMaxDate());
}

TEST(DirectoryMessagesTest, CountsBeyondTheBodyAreRefused) {
    auto hugeLog = RequestBuffer(kDSAdminLogList, CAXRequest::kFlagResponse);
    // Marker 1 announces a list, whose count claims 2147483647 entries while the buffer ends right
    // there. The whole message is refused rather than returned with a shortened list.
    hugeLog->WriteByte(0).WriteInt(-1).WriteInt(0).WriteShort(1).WriteInt(0x7FFFFFFF);
    EXPECT_EQ(CreateRequestObject(*hugeLog), nullptr);

    auto hugeUsers = RequestBuffer(kDSAdminUserList, CAXRequest::kFlagResponse);
    hugeUsers->WriteByte(0).WriteInt(-1).WriteInt(0).WriteByte(1).WriteInt(0x7FFFFFFF);
    EXPECT_EQ(CreateRequestObject(*hugeUsers), nullptr);

    auto hugeNames = RequestBuffer(kDSChangeActivation);
    // A request has no response fields, so the count comes directly after the session id.
    hugeNames->WriteInt(0x7FFFFFFF);
    EXPECT_EQ(CreateRequestObject(*hugeNames), nullptr);
}

}  // namespace

namespace {

// A product server's log-on carries the mark its last log-on was given, and
// the answer a mark, only when there is one: without, both read as the
// bytes they always were.
TEST(DirectoryMessagesTest, AProductServersMarkTravelsOnlyWhenThereIsOne) {
    CDSRequestServerLogon plain;
    plain.m_commPassword.Assign("secret");
    CDSRequestServerLogon marked;
    marked.m_commPassword.Assign("secret");
    marked.m_mark.Assign("0123abcd");
    // For plain the expected mark is empty, so the same comparison covers a body that ends after
    // the password and one that goes on with the mark.
    for (CDSRequestServerLogon* sent : {&plain, &marked}) {
        auto copy = RoundTrip<CDSRequestServerLogon>(*sent);
        ASSERT_TRUE(copy);
        EXPECT_STREQ(copy->m_commPassword.GetCString(), "secret");
        EXPECT_STREQ(copy->m_mark.GetCString(), sent->m_mark.GetCString());
    }
    CDSRequestServerLogonResp answer;
    answer.m_timeStamp.SetMaxDate();
    answer.m_mark.Assign("feed");
    auto answered = RoundTrip<CDSRequestServerLogonResp>(answer);
    ASSERT_TRUE(answered);
    EXPECT_TRUE(answered->m_timeStamp.IsMaxDate());
    EXPECT_STREQ(answered->m_mark.GetCString(), "feed");
    CDSRequestServerLogonResp bare;
    auto unmarked = RoundTrip<CDSRequestServerLogonResp>(bare);
    ASSERT_TRUE(unmarked);
    EXPECT_TRUE(unmarked->m_mark.IsEmpty());
}

}  // namespace
