/*
 * Runs the editing slot against a real project cache and checks after each step what the slot
 * holds and who has the lock. The tests load records and configuration objects through two small
 * helpers that return the status, then ask both the session and the cache, since the two must
 * agree on the lock. Several sessions of the same user play editor and viewer, which works because
 * locks belong to sessions and not to users. Some tests change cached records directly to bring
 * about states such as deleted, inactive or changed by someone else.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "foundation/values/ax_datetime.h"
#include "model/defect.h"
#include "model/email_template.h"
#include "model/field_definition.h"
#include "model/field_display_name.h"
#include "model/field_item_name.h"
#include "model/history.h"
#include "model/project_options.h"
#include "model/record_kinds.h"
#include "model/relational_field.h"
#include "server/session/session_cache_test_fixture.h"

namespace {

using ax::server::session::testing::SessionCacheTest;

constexpr int32_t kGroup = kRecordKindUserGroup;
constexpr int32_t kPrio = AXFourCC("prio");

class SessionEditSlotTest : public SessionCacheTest {
protected:
    // The base class must have opened the cache before a group can be picked. The group list
    // counts from 1, so item 1 is the first one, and the assertion above it makes sure it exists.
    void SetUp() override {
        SessionCacheTest::SetUp();
        ASSERT_GT(cache_->GetUserGroups().GetCount(), 0);
        groupId_ = cache_->GetUserGroups().GetItem(1)->GetRecordId();
    }
    // Loads the item into the slot; the status.
    int32_t Load(CAXUserSession& session, int32_t code, int32_t id, bool lock) {
        // Starts at -1 so that a call that never set the status cannot look like success, which is
        // 0. The bool result is dropped; tests look at the slot instead.
        int32_t status = -1;
        session.SetEditingRecord(code, id, lock, status);
        return status;
    }
    // The secondary id is always 0 here. Pass exclusive to learn whether the whole database got
    // locked as well.
    int32_t LoadObject(CAXUserSession& session, int32_t code, bool lock, bool* exclusive = nullptr) {
        int32_t status = -1;
        bool isExclusive = false;
        session.SetEditingObject(code, 0, lock, status, isExclusive);
        if (exclusive != nullptr) *exclusive = isExclusive;
        return status;
    }
    int32_t groupId_ = 0;
};

// Goes through the lock wishes on one record: the same wish keeps the very same copy, a different
// one empties the slot and loads anew. After the first change of wish, the pointer in first is
// dead and is not used again.
TEST_F(SessionEditSlotTest, TheSameRecordKeepsTheSlotAndAnotherLockWishRetakesTheLock) {
    CAXUserSession& session = NewSession(adminId_);
    ASSERT_EQ(Load(session, kGroup, groupId_, true), 0);
    CItemToTrack* first = session.GetEditingRecord(kGroup, groupId_);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, cache_->GetUserGroups().FindById(groupId_)) << "a copy, not the cache's record";
    EXPECT_TRUE(session.IsEditLockHeld());
    EXPECT_EQ(LockHolder(groupId_, kGroup), session.GetSessionId());

    ASSERT_EQ(Load(session, kGroup, groupId_, true), 0);
    EXPECT_EQ(session.GetEditingRecord(kGroup, groupId_), first) << "the slot is kept untouched";
    EXPECT_TRUE(session.IsEditLockHeld());

    ASSERT_EQ(Load(session, kGroup, groupId_, false), 0);
    EXPECT_FALSE(session.IsEditLockHeld());
    EXPECT_EQ(LockHolder(groupId_, kGroup), 0) << "viewing gives the lock back";

    ASSERT_EQ(Load(session, kGroup, groupId_, true), 0);
    EXPECT_TRUE(session.IsEditLockHeld());
    EXPECT_EQ(LockHolder(groupId_, kGroup), session.GetSessionId());
}

// Both sessions belong to the administrator and differ only in their ids: 0x10000 * 7 + 100 =
// 458852 for the editor and 458853 for the viewer. The lock of the first still shuts out the
// second.
TEST_F(SessionEditSlotTest, ARecordAnotherSessionLockedLoadsReadOnly) {
    CAXUserSession& editor = NewSession(adminId_);
    CAXUserSession& viewer = NewSession(adminId_);
    ASSERT_EQ(Load(editor, kGroup, groupId_, true), 0);

    EXPECT_EQ(Load(viewer, kGroup, groupId_, true), 0);
    EXPECT_NE(viewer.GetEditingRecord(kGroup, groupId_), nullptr);
    EXPECT_FALSE(viewer.IsEditLockHeld());
    EXPECT_EQ(LockHolder(groupId_, kGroup), editor.GetSessionId());

    std::string holder;
    CNVDateTime when;
    EXPECT_TRUE(viewer.GetEditLockHolder(holder, when));
    EXPECT_EQ(holder, cache_->GetUserNameById(adminId_));
    EXPECT_FALSE(editor.GetEditLockHolder(holder, when)) << "the editor holds the lock itself";

    // Once the editor lets go, the viewer's next wish gets the lock.
    editor.EmptyEditingSlot();
    // The freed lock does not pass to the viewer by itself: nobody holds it now. Loading again
    // finds the wish for a lock unmet, so the slot is reloaded and the lock taken.
    EXPECT_FALSE(viewer.GetEditLockHolder(holder, when));
    EXPECT_EQ(Load(viewer, kGroup, groupId_, true), 0);
    EXPECT_TRUE(viewer.IsEditLockHeld());
}

// For an inactive person the lock is first taken and then given back once the record is read, so
// the load succeeds with status 0 but read-only. The rules copy is made in either case.
TEST_F(SessionEditSlotTest, InactiveUsersLoadReadOnlyWithTheirNotificationRules) {
    CAXUserSession& session = NewSession(adminId_);
    Admin()->Active = 0;
    EXPECT_EQ(Load(session, kRecordKindUser, adminId_, true), 0);
    EXPECT_NE(session.GetEditingRecord(kRecordKindUser, adminId_), nullptr);
    EXPECT_FALSE(session.IsEditLockHeld());
    EXPECT_EQ(LockHolder(adminId_, kRecordKindUser), 0);
    EXPECT_NE(session.GetNotifyRulesEdit(), nullptr);

    Admin()->Active = 1;
    // The different code alone makes the slot reload, though the id is the same.
    EXPECT_EQ(Load(session, kRecordKindCustomer, adminId_, true), 0);
    EXPECT_TRUE(session.IsEditLockHeld()) << "an active person is locked ('cust' locks as 'user')";
    EXPECT_EQ(LockHolder(adminId_, kRecordKindUser), session.GetSessionId());
    session.EmptyEditingSlot();
    EXPECT_EQ(session.GetNotifyRulesEdit(), nullptr);
}

// Status 6 is what a record that cannot be found gives, 12 a lock that could not be had with
// nobody holding it. The unknown kind fails at the lock, before any record is looked up.
TEST_F(SessionEditSlotTest, MissingItemsAndRefusedLocksLeaveTheSlotEmptyAndNoLock) {
    CAXUserSession& session = NewSession(adminId_);
    // Marks the group deleted in the cache itself; it stays in the list, so the load has to notice
    // the mark.
    cache_->GetUserGroups().GetItem(1)->SetDeleted(true);
    const struct {
        const char* what;
        int32_t code;
        int32_t id;
        int32_t status;
    } cases[] = {
        {"no such id", kGroup, 9999, 6},
        {"id -1", kGroup, -1, 6},
        {"deleted", kGroup, groupId_, 6},
        {"no lock type", AXFourCC("xxxx"), 1, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Load(session, c.code, c.id, true), c.status);
        EXPECT_EQ(session.GetEditingRecord(c.code, c.id), nullptr);
        EXPECT_FALSE(session.IsEditLockHeld());
        EXPECT_EQ(cache_->CountRecordLocks(), 0);
    }
}

// Each path starts from a locked group in a fresh session and must leave the lock free. The loads
// in the list ask for no lock themselves, so a lock seen afterwards could only be the old one.
TEST_F(SessionEditSlotTest, EveryWayOfEmptyingTheSlotGivesTheLockBack) {
    const struct {
        const char* what;
        std::function<void(CAXUserSession&)> empty;
    } paths[] = {
        {"empty call", [](CAXUserSession& s) { s.SetEditingRecord(0, nullptr); }},
        {"a new record",
         [](CAXUserSession& s) { s.SetEditingRecord(kGroup, std::make_unique<CUserGroup>()); }},
        {"another record", [this](CAXUserSession& s) { Load(s, kRecordKindUser, adminId_, false); }},
        {"emptying the object part",
         [](CAXUserSession& s) {
             int32_t status = 0;
             bool exclusive = false;
             s.SetEditingObject(0, 0, false, status, exclusive);
         }},
        {"a configuration object", [this](CAXUserSession& s) { LoadObject(s, AXFourCC("dbop"), false); }},
        {"the session ends", [this](CAXUserSession& s) { EndSession(s); }},
    };
    for (const auto& path : paths) {
        SCOPED_TRACE(path.what);
        CAXUserSession& session = NewSession(adminId_);
        ASSERT_EQ(Load(session, kGroup, groupId_, true), 0);
        ASSERT_EQ(LockHolder(groupId_, kGroup), session.GetSessionId());
        // The last path destroys the session, so the reference must not be used after this call;
        // the check asks the cache only.
        path.empty(session);
        EXPECT_EQ(LockHolder(groupId_, kGroup), 0);
    }
}

// The whole-database lock needs three things at once: a value list, a held record lock, and no
// second session listed in the manager. The steps take away one after the other.
TEST_F(SessionEditSlotTest, ValueListsLockTheWholeDatabaseOnlyForTheOnlySession) {
    CAXUserSession& session = NewSession(adminId_);
    bool exclusive = false;
    ASSERT_EQ(LoadObject(session, kPrio, true, &exclusive), 0);
    EXPECT_TRUE(exclusive);
    EXPECT_EQ(cache_->GetDatabaseLockSession(), session.GetSessionId());
    auto* list = session.GetEditingObject<CFieldItemNameEditObjList>(kPrio, 0);
    ASSERT_NE(list, nullptr);
    CFieldItemNameList* cached = nullptr;
    cache_->GetFieldItemList(cached, kPrio);
    // The counts are equal only as long as the project's list has no deleted items, since the edit
    // list leaves those out.
    EXPECT_EQ(list->GetCount(), cached->GetCount());

    // Asking again keeps the object and reports the lock it still holds.
    ASSERT_EQ(LoadObject(session, kPrio, true, &exclusive), 0);
    EXPECT_TRUE(exclusive);
    EXPECT_EQ(session.GetEditingObject<CFieldItemNameEditObjList>(kPrio, 0), list);

    session.EmptyEditingSlot();
    EXPECT_EQ(cache_->GetDatabaseLockSession(), 0);
    EXPECT_EQ(cache_->CountRecordLocks(), 0);

    // Viewing takes no lock at all; a second session makes nobody exclusive.
    ASSERT_EQ(LoadObject(session, kPrio, false, &exclusive), 0);
    EXPECT_FALSE(exclusive);
    EXPECT_EQ(cache_->GetDatabaseLockSession(), 0);
    // Being listed in the manager is enough to raise the count to 2; the second session need not
    // edit anything.
    CAXUserSession& other = NewSession(adminId_);
    ASSERT_EQ(LoadObject(session, kPrio, true, &exclusive), 0);
    EXPECT_FALSE(exclusive);
    EXPECT_TRUE(session.IsEditLockHeld());
    EXPECT_EQ(cache_->GetDatabaseLockSession(), 0);

    // The other session's lock on the relationships covers the value lists.
    session.EmptyEditingSlot();
    ASSERT_EQ(LoadObject(other, AXFourCC("fldr"), true), 0);
    // Status 0 with no lock is the read-only outcome: the cache refuses the priority list's lock
    // because of the relationships lock, and names that lock's session as the holder.
    ASSERT_EQ(LoadObject(session, kPrio, true, &exclusive), 0);
    EXPECT_FALSE(session.IsEditLockHeld());
    std::string holder;
    CNVDateTime when;
    EXPECT_TRUE(session.GetEditLockHolder(holder, when));
}

TEST_F(SessionEditSlotTest, EachConfigurationObjectLoadsAsItsOwnClass) {
    CAXUserSession& session = NewSession(adminId_);
    // The second argument is a null pointer that only carries the expected class. The array of 5
    // is four letters and the closing zero. Each call replaces the object of the one before, so an
    // object can be inspected only until the next call.
    auto loads = [&](const char(&code)[5], auto* typed) {
        using T = std::remove_pointer_t<decltype(typed)>;
        SCOPED_TRACE(code);
        EXPECT_EQ(LoadObject(session, AXFourCC(code), true), 0);
        EXPECT_NE(session.GetEditingObject<T>(AXFourCC(code), 0), nullptr);
        EXPECT_TRUE(session.IsEditLockHeld());
    };
    loads("dbop", static_cast<CAXDbOptions*>(nullptr));
    EXPECT_EQ(session.GetEditingObject<CAXDbOptions>(AXFourCC("dbop"), 0)->m_nextDefectNumber,
              cache_->GetOptions().m_nextDefectNumber);
    loads("etmp", static_cast<CEmailTemplateList*>(nullptr));
    EXPECT_EQ(session.GetEditingObject<CEmailTemplateList>(AXFourCC("etmp"), 0)->GetCount(),
              cache_->GetEmailTemplates().GetCount());
    loads("fldn", static_cast<CFieldDisplayNameList*>(nullptr));
    EXPECT_EQ(session.GetEditingObject<CFieldDisplayNameList>(AXFourCC("fldn"), 0)->GetCount(),
              cache_->GetFieldDisplayNames().GetCount());
    loads("fldr", static_cast<CRelationalFieldRecordList*>(nullptr));
    loads("fldd", static_cast<CAXFieldDefinitionListEditObj*>(nullptr));
    EXPECT_EQ(session.GetEditingObject<CAXFieldDefinitionListEditObj>(AXFourCC("fldd"), 0)->GetCount(),
              cache_->GetFieldDefinitions().GetCount());
    loads("cudf", static_cast<CAXFieldDefinitionListEditObj*>(nullptr));

    // A list the cache does not keep is not available, and its lock goes back.
    EXPECT_EQ(LoadObject(session, AXFourCC("reso"), true), 12);
    EXPECT_EQ(cache_->CountRecordLocks(), 0);
    EXPECT_EQ(cache_->GetDatabaseLockSession(), 0);

    // A session without a cache is refused with the same status before anything is locked or read.
    CAXUserSession cacheless;
    EXPECT_EQ(LoadObject(cacheless, kPrio, false), 12);
}

// Changes are made on either side, first in the cached defect and then in the slot's copy of a
// group, as the comparison must notice both.
TEST_F(SessionEditSlotTest, ChangesAreSeenAgainstTheCacheAndDefectHistoryIsIgnored) {
    // The cache's list keeps this very object, so later changes through the pointer are changes to
    // the stored record.
    auto* defect = new CDefect();
    defect->m_recordId = 41;
    defect->m_number = 41;
    defect->SetSummary(CAXString("crash on save"));
    cache_->GetDefects().Add(defect);
    CAXUserSession& session = NewSession(adminId_);

    ASSERT_EQ(Load(session, kRecordKindDefect, 41, false), 0);
    EXPECT_TRUE(session.GetHasEditRecordChanged()) << "without the lock it counts as changed";

    // The other lock wish reloads the record, so the copy starts out equal to the stored one.
    ASSERT_EQ(Load(session, kRecordKindDefect, 41, true), 0);
    EXPECT_FALSE(session.GetHasEditRecordChanged());
    defect->AddHistoryEvent(new CDefectHistoryEvent());
    EXPECT_FALSE(session.GetHasEditRecordChanged()) << "history entries are not compared";
    defect->SetSummary(CAXString("crash on save and on load"));
    EXPECT_TRUE(session.GetHasEditRecordChanged());

    ASSERT_EQ(Load(session, kGroup, groupId_, true), 0);
    EXPECT_FALSE(session.GetHasEditRecordChanged());
    static_cast<CUserGroup*>(session.GetEditingRecord(kGroup, groupId_))->Name = "renamed";
    EXPECT_TRUE(session.GetHasEditRecordChanged());
}

}  // namespace
