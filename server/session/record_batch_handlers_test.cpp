/*
 * Sends batch requests for deletion, duplication, activation, the switch between user and customer
 * and history deletion to sessions on a test cache, then checks the answer's status or text and
 * the records left in the cache. RecordBatchTest supplies helpers that fill the kind and ids into
 * a request and send it. Where a test gives NewSession a right number as second argument, it
 * expects the insufficient-rights status from that session; two of the three such tests then send
 * the same request from a plain session to show that it succeeds.
 */
#include "server/session/record_batch_handlers.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>

#include "messages/ax_defect_messages.h"
#include "messages/ax_people_messages.h"
#include "messages/ax_record_list_messages.h"
#include "model/defect_filter.h"
#include "model/filter.h"
#include "model/group.h"
#include "model/record_kinds.h"
#include "model/user.h"
#include "server/session/record_edit_test_fixture.h"

namespace {

using ax::server::session::testing::RecordEditTestBase;

constexpr int32_t kBatchFilter = kRecordKindDefectFilter;

class RecordBatchTest : public RecordEditTestBase {
protected:
    // The caller passes the request in, so fields peculiar to its type can be set before it is
    // sent. Ids are appended to what the request already holds, so a request used twice here would
    // carry the ids of both calls.
    template <class Request>
    std::unique_ptr<CAXRequestResponse> AskFor(CAXUserSession& session, int32_t kind,
                                               std::initializer_list<int32_t> ids, Request& request) {
        request.m_kind = kind;
        for (int32_t id : ids) request.m_recordIds.AppendValue(id);
        return Ask(session, request);
    }
    std::unique_ptr<CAXRequestResponse> Delete(CAXUserSession& session, int32_t kind,
                                               std::initializer_list<int32_t> ids) {
        CAXRequestDeleteRecords request;
        return AskFor(session, kind, ids, request);
    }
    // Mode 2 is expected to clear Active in the project; modes 3 and 4 are the ones the directory
    // test below sends. The mode has to be set before AskFor, which also sends the request.
    std::unique_ptr<CAXRequestResponse> Activate(CAXUserSession& session, int32_t kind,
                                                 std::initializer_list<int32_t> ids, int32_t mode) {
        CAXRequestChangeActivation request;
        request.m_activation = mode;
        return AskFor(session, kind, ids, request);
    }
};

TEST_F(RecordBatchTest, ActivatingRecordsOfTheWrongKindStopsAndChangesNothing) {
    const int32_t user = AddPerson("Ulla");
    const int32_t customer = AddPerson("Cora", true);
    const int32_t defect = AddDefect("Not a person");
    CAXUserSession& session = NewSession(adminId_);
    struct Case {
        const char* name;
        int32_t kind;
        int32_t id;
    };
    for (const Case& c :
         {Case{"a defect list", kRecordKindDefect, defect}, Case{"a customer as a user", kRecordKindUser, customer},
          Case{"a user as a customer", kRecordKindCustomer, user}, Case{"an unknown person", kRecordKindUser, 424242}}) {
        SCOPED_TRACE(c.name);
        // The valid user stands first in the list on purpose: a handler that changed records one
        // at a time would already have deactivated Ulla when it met the wrong id, and the check of
        // her Active flag would catch it.
        auto answer = Activate(session, c.kind, {user, c.id}, 2);
        EXPECT_EQ(answer->GetStatus(), 11);
        EXPECT_EQ(Person(user)->Active, 1) << "not even the user of the right kind";
        EXPECT_EQ(Person(customer)->Active, 1);
    }
    // The same user alone goes through, which shows that the refusals above came from the second
    // id and not from the user, the mode or the session.
    auto done = Activate(session, kRecordKindUser, {user}, 2);
    EXPECT_EQ(done->GetStatus(), 0);
    EXPECT_EQ(Person(user)->Active, 0);
    EXPECT_EQ(Activate(NewSession(adminId_, {74}), kRecordKindCustomer, {customer}, 2)->GetStatus(),
              CAXUserSession::kStatusInsufficientRights);
}

// Whether a person is global is the person's record's to say: this cache
// holds no list of the directory's users (as a server after its start, or
// after a directory outage, until its next update). Without directory
// rights the directory's activation of a global person is refused; with
// them, a directory that was never told (none set up here) is reported, not
// answered as done.
TEST_F(RecordBatchTest, ActivationInTheDirectoryDecidesGlobalByTheRecordAndSaysWhenTheDirectoryWasNotTold) {
    // Precondition of the whole test: with no list of directory users loaded, the handler can
    // learn that Gina is global from her own record and from nowhere else.
    ASSERT_EQ(cache_->GetGlobalUsers(), nullptr);
    const int32_t global = AddPerson("Gina");
    Person(global)->IsGlobal = 1;
    Person(global)->LoginName.Assign("gina");
    CAXUserSession& editor = NewSession(adminId_);
    // The group denies no right, and the text "1,2" denies both directory rights, so a refusal of
    // this session can come from the directory rights alone.
    CUserGroup everything;
    everything.SetDeniedRights(new CAdvDynamicArray());
    editor.LoadSecurity(&everything, "1,2");
    for (int32_t mode : {4, 3}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(Activate(editor, kRecordKindUser, {global}, mode)->GetStatus(),
                  CAXUserSession::kStatusInsufficientRights);
        EXPECT_EQ(Person(global)->Active, 1);
        EXPECT_EQ(Person(global)->Enabled, 1);
    }
    CAXUserSession& administrator = NewSession(adminId_);
    auto untold = Activate(administrator, kRecordKindUser, {global}, 4);
    // The exact status depends on how the connection fails, so it is only required to differ from
    // 0; the text is what the user sees and is compared in full.
    EXPECT_NE(untold->GetStatus(), 0);
    EXPECT_STREQ(untold->GetText().GetCString(), "Saving data to the Directory Server failed.");
}

TEST_F(RecordBatchTest, DeletingSkipsLoggedOnUsersAndLockedRecordsWithTheirTexts) {
    const int32_t present = AddPerson("Paula");
    const int32_t absent = AddPerson("Abe");
    // Paula counts as logged on simply because a session exists for her; Abe has none.
    NewSession(present);
    CAXUserSession& session = NewSession(adminId_);
    auto users = Delete(session, kRecordKindUser, {present, absent});
    // Status 18 means a part of the selection was deleted: Abe is gone and Paula is kept, although
    // her id came first.
    EXPECT_EQ(users->GetStatus(), 18);
    EXPECT_STREQ(users->GetText().GetCString(),
                 "Not all the selected items could be deleted because one or more of the selected users are "
                 "currently logged into the system.");
    EXPECT_NE(Person(present), nullptr);
    EXPECT_EQ(Person(absent), nullptr);

    const int32_t locked = AddDefect("Locked");
    const int32_t free = AddDefect("Free");
    CAXUserSession& holder = NewSession(AddPerson("Hal"));
    ASSERT_TRUE(Lock(holder, locked, kRecordKindDefect));
    const char* lockedText = "Not all the selected items could be deleted because one or more records were "
                             "locked by another user.";
    auto one = Delete(session, kRecordKindDefect, {locked});
    // With nothing deleted the status is 22, while the mixed selection below gives 18. Both carry
    // the same text, so a client can tell the two cases apart only by the status.
    EXPECT_EQ(one->GetStatus(), 22);
    EXPECT_STREQ(one->GetText().GetCString(), lockedText);
    auto two = Delete(session, kRecordKindDefect, {locked, free});
    EXPECT_EQ(two->GetStatus(), 18);
    EXPECT_STREQ(two->GetText().GetCString(), lockedText);
    EXPECT_NE(Defect(locked), nullptr);
    EXPECT_EQ(Defect(free), nullptr);
}

TEST_F(RecordBatchTest, AnotherUsersPrivateFilterIsNotDeletedEvenWithRightTwentyOne) {
    const int32_t owner = AddPerson("Owen");
    // The two filters have the same owner and differ in the last argument, 3 for the private one
    // and 1 for the shared one, so the different outcome cannot come from ownership alone.
    const int32_t privateFilter = AddFilter("Owen's own", owner, 3);
    const int32_t shared = AddFilter("Everyone's", owner, 1);
    CAXUserSession& session = NewSession(adminId_);
    auto answer = Delete(session, kBatchFilter, {privateFilter, shared});
    EXPECT_EQ(answer->GetStatus(), 18);
    EXPECT_STREQ(answer->GetText().GetCString(),
                 "Not all of the selected items could be deleted due to security restrictions.");
    EXPECT_NE(cache_->GetFilters().FindById(privateFilter), nullptr);
    EXPECT_EQ(cache_->GetFilters().FindById(shared), nullptr);
}

TEST_F(RecordBatchTest, ADuplicatedUserHasNoLoginNameOrPassword) {
    const int32_t id = AddPerson("Dora");
    Person(id)->LoginName = "dora";
    Person(id)->Password = "secret";
    CAXUserSession& session = NewSession(adminId_);
    // The count is taken before the request because the test finds the copy in the cache and not
    // through the answer.
    const int32_t before = cache_->GetUsers().GetCount();
    CAXRequestDuplicateRecords request;
    auto answer = AskFor(session, kRecordKindUser, {id}, request);
    ASSERT_EQ(answer->GetStatus(), 0) << answer->GetText().GetCString();
    ASSERT_EQ(cache_->GetUsers().GetCount(), before + 1);
    for (int32_t i = 1; i <= cache_->GetUsers().GetCount(); ++i) {
        const CUser* copy = cache_->GetUsers().GetUser(i);
        // The copy is recognized by a record id above the original's and the same first name; the
        // original itself is passed over because its id is not above its own.
        if (copy->GetRecordId() <= id || copy->FirstName.CompareText("Dora") != 0) continue;
        EXPECT_TRUE(copy->LoginName.IsEmpty());
        EXPECT_TRUE(copy->Password.IsEmpty());
    }
}

TEST_F(RecordBatchTest, TurningACustomerIntoAUserNeedsRightSixtySix) {
    const int32_t customer = AddPerson("Kay", true);
    CAXRequestToggleUserCustomer toUser;
    // One request object serves both sessions, so the refused and the accepted attempt differ in
    // nothing but the session's rights.
    toUser.m_makeCustomers = 0;
    toUser.m_recordIds.AppendValue(customer);
    EXPECT_EQ(Ask(NewSession(adminId_, {66}), toUser)->GetStatus(),
              CAXUserSession::kStatusInsufficientRights);
    EXPECT_EQ(Person(customer)->IsCustomer, 1);
    auto done = Ask(NewSession(adminId_), toUser);
    EXPECT_EQ(done->GetStatus(), 0) << done->GetText().GetCString();
    EXPECT_EQ(Person(customer)->IsCustomer, 0);
}

TEST_F(RecordBatchTest, HistoryDeletionRefusesAnUnreadableDateAndClearsTheListedDefects) {
    const int32_t id = AddDefect("With history");
    auto copy = CopyOf(Defect(id));
    CAXUserSession& session = NewSession(adminId_);
    // The lock is taken before the save, and the summary is really changed, because the test needs
    // a defect that has history entries to delete.
    ASSERT_TRUE(Lock(session, id, kRecordKindDefect));
    copy->SetSummary(CAXString("Changed once"));
    int32_t saved = -1;
    ASSERT_EQ(cache_->SaveDefect(*copy, adminId_, session.GetSessionId(), saved), 0);
    ASSERT_GT(Defect(id)->GetHistoryCount(), 0);

    CAXRequestDeleteDefectHistoryLog bad;
    bad.m_scope = 1;
    bad.m_defectIds.AppendValue(id);
    // The flag makes the date text count. The request further down leaves flag and text unset and
    // so is expected to clear the whole history.
    bad.m_dateFlag = 1;
    bad.m_dateText = "not a date";
    auto refused = Ask(session, bad);
    EXPECT_EQ(refused->GetStatus(), 11);
    EXPECT_STREQ(refused->GetText().GetCString(), "The specified date is invalid");
    EXPECT_GT(Defect(id)->GetHistoryCount(), 0);

    CAXRequestDeleteDefectHistoryLog all;
    all.m_scope = 1;
    all.m_defectIds.AppendValue(id);
    EXPECT_EQ(Ask(NewSession(adminId_, {108}), all)->GetStatus(), CAXUserSession::kStatusInsufficientRights);
    EXPECT_EQ(Ask(session, all)->GetStatus(), 0);
    EXPECT_EQ(Defect(id)->GetHistoryCount(), 0);
}

// Scope 2 is the "closed defects" button of the history dialog: an open
// defect keeps its history even when it has some.
TEST_F(RecordBatchTest, HistoryDeletionOfClosedDefectsLeavesOpenDefectsAlone) {
    CAXUserSession& session = NewSession(adminId_);
    // Builds a defect with at least one history entry by changing its summary through a locked
    // save. Its checks are EXPECT and not ASSERT because an ASSERT cannot be used in a lambda that
    // returns a value.
    auto withHistory = [&](const char* summary) {
        const int32_t id = AddDefect(summary);
        auto copy = CopyOf(Defect(id));
        EXPECT_TRUE(Lock(session, id, kRecordKindDefect));
        copy->SetSummary(CAXString("Changed once"));
        int32_t saved = -1;
        EXPECT_EQ(cache_->SaveDefect(*copy, adminId_, session.GetSessionId(), saved), 0);
        EXPECT_GT(Defect(id)->GetHistoryCount(), 0);
        return id;
    };
    const int32_t open = withHistory("Still open");
    const int32_t closed = withHistory("Closed");
    // The flag is set straight on the cached record, which closes the defect without needing a
    // workflow event.
    Defect(closed)->m_closed = 1;
    const int32_t openHistory = Defect(open)->GetHistoryCount();

    CAXRequestDeleteDefectHistoryLog request;
    // No ids are listed: with scope 2 the handler picks the defects itself, so both defects are
    // candidates and only the closed one may lose its entries.
    request.m_scope = 2;
    auto answer = Ask(session, request);
    EXPECT_EQ(answer->GetStatus(), 0) << answer->GetText().GetCString();
    EXPECT_EQ(Defect(closed)->GetHistoryCount(), 0);
    EXPECT_EQ(Defect(open)->GetHistoryCount(), openHistory);
}

}  // namespace
