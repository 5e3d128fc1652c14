/*
 * Checks the value-list edit from the client's side, by sending fetch and save requests through
 * the fixture's Ask and then looking at both the answer and the cache. The three tests cover the
 * refusals, an edit by a lone session from fetch to save, and two sessions that want the same
 * list. Lock state is read from the cache after each step, since a right status alone would not
 * show a lock left behind.
 */
#include "server/session/value_list_handlers.h"

#include <gtest/gtest.h>

#include <memory>

#include "messages/ax_value_list_messages.h"
#include "model/field_item_name.h"
#include "model/record_lock.h"
#include "server/session/record_edit_test_fixture.h"

namespace {

using ax::server::session::testing::RecordEditTestBase;

constexpr int32_t kPriorities = AXFourCC("prio");
constexpr int32_t kVersions = AXFourCC("vrsn");

class ValueListTest : public RecordEditTestBase {
protected:
    std::unique_ptr<CAXRequestGetFieldItemNameEditObjListResp> Get(CAXUserSession& session, int32_t code) {
        CAXRequestGetFieldItemNameEditObjList request;
        request.m_listCode = code;
        return Ask<CAXRequestGetFieldItemNameEditObjListResp>(session, request);
    }
    // The list is lent with Point and not given away: callers pass a stack object or one that an
    // earlier answer still owns. m_stamp stays at its default, and the lone session's save still
    // succeeds.
    std::unique_ptr<CAXRequestResponse> Save(CAXUserSession& session, CFieldItemNameEditObjList* list) {
        CAXRequestSaveFieldItemNameEditObjList request;
        request.m_valueList.list.Point(list);
        return Ask(session, request);
    }
    // Asks the cache anew at each call, so a call after a save reads the values then stored. The
    // project must have the list, as the pointer is dereferenced directly.
    CFieldItemNameList& Priorities() {
        CFieldItemNameList* list = nullptr;
        cache_->GetFieldItemList(list, kPriorities);
        return *list;
    }
};

TEST_F(ValueListTest, TheListsNeedTheRightsOfTheValueListCommands) {
    // The set names the rights the session lacks, not those it has.
    CAXUserSession& noFields = NewSession(adminId_, {29});
    EXPECT_EQ(Get(noFields, kPriorities)->GetStatus(), CAXUserSession::kStatusInsufficientRights);
    EXPECT_EQ(LockHolder(1, kPriorities), 0);
    CAXUserSession& noVersions = NewSession(adminId_, {93});
    EXPECT_EQ(Get(noVersions, kVersions)->GetStatus(), CAXUserSession::kStatusInsufficientRights);
    // An empty list is enough here, because the save's gate reads the code from it and refuses
    // before any value matters.
    CFieldItemNameEditObjList list(kVersions, 0);
    EXPECT_EQ(Save(noVersions, &list)->GetStatus(), CAXUserSession::kStatusInsufficientRights);
    EXPECT_EQ(Get(noVersions, AXFourCC("user"))->GetStatus(), 11);
}

TEST_F(ValueListTest, AloneOnTheProjectTheSessionGetsTheListExclusivelyAndItsSaveEndsBothLocks) {
    CAXUserSession& session = NewSession(adminId_);
    auto answer = Get(session, kPriorities);
    ASSERT_EQ(answer->GetStatus(), 0);
    EXPECT_EQ(answer->m_onlySession, 1);
    ASSERT_NE(answer->m_valueList.list.object, nullptr);
    EXPECT_EQ(answer->m_valueList.list.object->GetCount(), Priorities().GetCount());
    EXPECT_EQ(LockHolder(1, kPriorities), session.GetSessionId());
    EXPECT_EQ(cache_->GetDatabaseLockSession(), session.GetSessionId());

    // Still owned by answer, which has to live until the save is done.
    CFieldItemNameEditObjList* edited = answer->m_valueList.list.object;
    auto* first = static_cast<CFieldItemName*>(edited->GetItem(1));
    first->m_Descriptor = "Renamed priority";
    first->SetChanged(true);
    auto saved = Save(session, edited);
    ASSERT_EQ(saved->GetStatus(), 0) << saved->GetText().GetCString();
    EXPECT_STREQ(static_cast<CFieldItemName*>(Priorities().GetItem(1))->m_Descriptor.GetCString(),
                 "Renamed priority");
    EXPECT_EQ(LockHolder(1, kPriorities), 0);
    EXPECT_EQ(cache_->GetDatabaseLockSession(), 0);
}

TEST_F(ValueListTest, WithASecondSessionEveryValueIsInUseAndAHeldListAnswersItsHolder) {
    // Both sessions must exist before the first fetch: the handler then counts two, leaves the
    // database lock alone and reports every value as in use.
    CAXUserSession& first = NewSession(adminId_);
    CAXUserSession& second = NewSession(AddPerson("Sue"));
    auto shared = Get(first, kPriorities);
    ASSERT_EQ(shared->GetStatus(), 0);
    EXPECT_EQ(shared->m_onlySession, 0);
    ASSERT_NE(shared->m_valueList.list.object, nullptr);
    for (int32_t i = 1; i <= shared->m_valueList.list.object->GetCount(); ++i)
        EXPECT_EQ(static_cast<CFieldItemNameEditObj*>(shared->m_valueList.list.object->GetItem(i))->m_inUse,
                  1);
    EXPECT_EQ(cache_->GetDatabaseLockSession(), 0);

    auto held = Get(second, kPriorities);
    // A list held by someone else is no error; the client can tell it by the lock in the answer.
    EXPECT_EQ(held->GetStatus(), 0);
    EXPECT_EQ(held->m_valueList.list.object, nullptr);
    ASSERT_NE(held->m_lock.object, nullptr);
    EXPECT_EQ(held->m_lock.object->m_session, first.GetSessionId());

    auto states = Get(second, AXFourCC("stat"));
    EXPECT_EQ(states->GetStatus(), 0) << "no lock type, so neither list nor lock";
    EXPECT_EQ(states->m_valueList.list.object, nullptr);
    EXPECT_EQ(states->m_lock.object, nullptr);
}

}  // namespace
