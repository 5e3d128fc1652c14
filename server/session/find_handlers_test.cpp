/*
 * Tests the defect, task and person searches by calling the handlers directly and checking the
 * answers that RoundTrip gives back. Records are first saved into the fixture's cache, then
 * searched by sessions with different rights. Both tests build their state step by step, so later
 * checks depend on the records, changes and locks that earlier lines left behind.
 */
#include "server/session/find_handlers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "messages/ax_defect_messages.h"
#include "messages/ax_people_messages.h"
#include "model/defect.h"
#include "model/group.h"
#include "model/record_lock.h"
#include "model/task.h"
#include "model/user.h"
#include "server/session/record_handlers_test_fixture.h"

namespace {

using namespace ax::server::session::testing;

class FindHandlersTest : public RecordHandlersTest {
protected:
    // Number 0 makes the handler search by summary; with another number the summary has no effect.
    std::unique_ptr<CAXRequestFindDefectBySummaryOrIDResp>
    FindDefect(CAXUserSession& session, int32_t number, const char* summary, bool lock = false) {
        CAXRequestFindDefectBySummaryOrID request;
        request.m_number = number;
        request.m_summary = summary;
        request.m_lock = lock ? 1 : 0;
        return RoundTrip<CAXRequestFindDefectBySummaryOrIDResp>(
            *HandleRequestFindDefectBySummaryOrID(session, request));
    }
    // A session whose group lets its members see only the defects they reported.
    CAXUserSession& OwnOnlySession(int32_t userId) {
        CAXUserSession& session = NewSession(userId);
        // Only OnlyMyAdd is changed from a new group's values. The tests rely on such a group
        // still having some defect right, as the handler would otherwise refuse before it asks
        // what is visible.
        CUserGroup group;
        group.OnlyMyAdd = 1;
        session.LoadSecurity(&group, "");
        return session;
    }
    int32_t AddPerson(const char* first, const char* last, const char* company, bool customer) {
        CUser user;
        user.FirstName = first;
        user.LastName = last;
        user.Company = company;
        // Only users get a login name here; a customer is saved without one.
        if (!customer) user.LoginName = first;
        user.IsCustomer = customer ? 1 : 0;
        user.idUsrGroup = Admin()->idUsrGroup;
        int32_t id = -1;
        EXPECT_EQ(cache_->SaveUser(user, 0, id, false), kCacheSaveDone);
        return id;
    }
};

TEST_F(FindHandlersTest, ADefectIsFoundByNumberOrSummaryWithinWhatTheUserMaySee) {
    const int32_t first = AddDefect("Same words");
    const int32_t second = AddDefect("Same words");
    const int32_t unique = AddDefect("Only once");
    CAXUserSession& session = NewSession(adminId_);

    // The search goes by the defect's number but the check by its record id, so a mix-up of the
    // two would show.
    auto byNumber = FindDefect(session, Cached(unique)->m_number, "");
    ASSERT_EQ(byNumber->GetStatus(), 0);
    ASSERT_NE(byNumber->m_defect.object, nullptr);
    EXPECT_EQ(byNumber->m_defect.object->m_recordId, unique);
    auto twice = FindDefect(session, 0, "Same words");
    EXPECT_EQ(twice->GetStatus(), 0);
    EXPECT_EQ(twice->m_ambiguous, 1);
    EXPECT_EQ(twice->m_defect.object, nullptr);
    EXPECT_EQ(FindDefect(session, 0, "same words")->m_defect.object, nullptr)
        << "the summary compares exactly";
    // An unknown number is no error: the status stays 0 and only the defect is absent.
    auto none = FindDefect(session, 99999, "");
    EXPECT_EQ(none->GetStatus(), 0);
    EXPECT_EQ(none->m_defect.object, nullptr);

    // Only one of the two is the other user's own: that one is found; by
    // number another's defect is refused.
    const int32_t ann = AddPerson("Ann", "Finder", "", false);
    {
        // The change is made on a clone and saved, so that the cache's own record is not altered
        // directly. Session number 1 takes the lock and is also the one SaveDefect is given.
        std::unique_ptr<CDefect> mine(static_cast<CDefect*>(Cached(second)->Clone()));
        ASSERT_TRUE(cache_->ObtainRecordLock(second, kRecordKindDefect, adminId_, 1, nullptr));
        mine->GetReportedByAt(1)->m_foundBy = ann;
        mine->SyncFirstReportedBy();
        int32_t id = -1;
        ASSERT_EQ(cache_->SaveDefect(*mine, adminId_, 1, id), kCacheSaveDone);
    }
    CAXUserSession& own = OwnOnlySession(ann);
    auto visible = FindDefect(own, 0, "Same words");
    ASSERT_NE(visible->m_defect.object, nullptr);
    EXPECT_EQ(visible->m_defect.object->m_recordId, second);
    // Status 5 is the handler's insufficient-rights answer: the defect exists, but it is not one
    // Ann reported.
    EXPECT_EQ(FindDefect(own, Cached(first)->m_number, "")->GetStatus(), 5);
    EXPECT_EQ(FindDefect(own, 0, "Only once")->GetStatus(), 5);

    // With the lock flag the defect is locked for the session; a second
    // session gets the lock that blocked it.
    auto locked = FindDefect(session, Cached(unique)->m_number, "", true);
    ASSERT_EQ(locked->GetStatus(), 0);
    // An empty m_lock is the sign of success, and the fixture's lock holder confirms it.
    EXPECT_EQ(locked->m_lock.object, nullptr);
    EXPECT_EQ(LockHolder(unique, kRecordKindDefect), session.GetSessionId());
    // The same user is blocked in a second session, because the lock belongs to the session and
    // not to the user.
    auto blocked = FindDefect(NewSession(adminId_), Cached(unique)->m_number, "", true);
    EXPECT_EQ(blocked->GetStatus(), 0);
    ASSERT_NE(blocked->m_lock.object, nullptr);
    EXPECT_EQ(blocked->m_lock.object->m_session, session.GetSessionId());
    EXPECT_EQ(FindDefect(NewSession(adminId_, {1, 2, 3, 4}), 0, "Only once")->GetStatus(), 5)
        << "no defect right at all";
}

TEST_F(FindHandlersTest, OwnTasksAndPeopleAreFoundByTheirTexts) {
    const int32_t ann = AddPerson("Ann", "Able", "Acme", false);
    const int32_t cus = AddPerson("Carl", "Able", "Acme", true);
    AddPerson("Zed", "Zero", "Other", true);
    // Both tasks have the same text and differ only in the assignee. If the search ignored the
    // assignee, it would find two and answer as ambiguous without a task.
    for (int32_t assignee : {adminId_, ann}) {
        CTask task;
        task.m_text = "Write the notes";
        task.SetAssignee(assignee);
        int32_t id = -1;
        ASSERT_EQ(cache_->SaveTask(task, 0, id), kCacheSaveDone);
    }
    CAXUserSession& session = NewSession(adminId_);
    CAXRequestFindTaskBySummary findTask;
    findTask.m_summary = "Write the notes";
    auto task =
        RoundTrip<CAXRequestFindTaskBySummaryResp>(*HandleRequestFindTaskBySummary(session, findTask));
    ASSERT_NE(task->m_task.object, nullptr) << "only the user's own task counts";
    EXPECT_EQ(task->m_ambiguous, 0);
    // The beginning of the text is not enough, since a summary has to match as a whole.
    findTask.m_summary = "Write the";
    EXPECT_EQ(RoundTrip<CAXRequestFindTaskBySummaryResp>(*HandleRequestFindTaskBySummary(session, findTask))
                  ->m_task.object,
              nullptr);

    CAXReqFindCustomer people;
    // "ab" finds the last name "Able" in spite of the case. Ann and Carl match and Zed does not,
    // hence the count of 2; without users only Carl is left.
    people.m_lastName = "ab";
    people.m_includeCustomers = 1;
    people.m_includeUsers = 1;
    people.m_matchAtStart = 1;
    auto found = RoundTrip<CAXReqFindCustomerResp>(*HandleFindCustomerRequest(session, people));
    ASSERT_EQ(found->GetStatus(), 0);
    ASSERT_NE(found->m_users.object, nullptr);
    EXPECT_EQ(found->m_users.object->GetCount(), 2);
    people.m_includeUsers = 0;
    found = RoundTrip<CAXReqFindCustomerResp>(*HandleFindCustomerRequest(session, people));
    ASSERT_EQ(found->m_users.object->GetCount(), 1);
    EXPECT_EQ(found->m_users.object->GetItem(1)->GetRecordId(), cus);
    EXPECT_NE(found->m_fieldSecurity.object, nullptr);

    // With the search skipped m_users stays null, while the rights mask and the display names
    // still come.
    people.m_skipSearch = 1;
    people.m_sendListFlags = 1;
    found = RoundTrip<CAXReqFindCustomerResp>(*HandleFindCustomerRequest(session, people));
    EXPECT_EQ(found->m_users.object, nullptr) << "rights and labels only";
    EXPECT_GT(found->m_displayNames.GetCount(), 0);
    EXPECT_NE(found->m_listFlags, 0);
}

}  // namespace
