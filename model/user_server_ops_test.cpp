/*
 * Checks the server-side operations on records built in memory, without a server or database. A
 * global person filled by one helper is copied into project users, which are then compared with it
 * before and after single changes. Further tests follow display settings between users by pointer
 * and by value, and search a list that holds deleted users. The group tests cover member ids,
 * denied events and the short form.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "model/group.h"
#include "model/user.h"
#include "testing/values.h"

namespace {

using ax::testing::Str;

void FillGlobal(CNVUser& global) {
    global.m_recordId = 40;
    global.FirstName = "Ada";
    global.LastName = "Lovelace";
    global.LoginName = "ada";
    global.Company = "Engines Ltd";
    global.CommDenied = "2";
    global.SetPrimaryEmailAddress("ada@example.org");
    global.SetPrimaryEmailType(2);
    global.SetPrimaryEmailRecordId(901);
    // This call has to come before the two GetAt(2) lines, because it creates the entry they
    // dereference.
    global.SetPhoneRecordId(2, 802);
    global.GetPhoneNumbers().GetAt(2)->Number = "555-2";
    global.GetPhoneNumbers().GetAt(2)->TypeID = 5;
    // The list takes over the object, so nothing here deletes it.
    auto* old = new COldPassword();
    old->Password = "earlier-hash";
    global.GetOldPasswords().Append(old);
}

TEST(UserServerOpsTest, ALinkedUserTakesTheGlobalPersonData) {
    CNVUser global;
    FillGlobal(global);
    // SetPhoneRecordId(2) made entry 1 as well, empty.
    EXPECT_EQ(Str(global.GetPhoneNumberText(1)), "");
    EXPECT_EQ(Str(global.GetPhoneNumberText(2)), "555-2");
    EXPECT_EQ(Str(global.GetPhoneNumberText(3)), "");

    CUser local;
    // Set by hand because the copy leaves the record id alone; the comparison after the copy needs
    // 40 on both sides.
    local.m_recordId = 40;
    local.LoginName = "ADA";
    local.idUsrGroup = 3;
    // The global person has an empty first number, so the copy must clear this one.
    local.SetPhoneNumber(0, "old number");
    EXPECT_TRUE(local.DiffersFromGlobalUser(&global));

    local.CopyGlobalUserData(&global);
    EXPECT_FALSE(local.DiffersFromGlobalUser(&global));
    EXPECT_EQ(Str(local.LoginName), "ada");
    EXPECT_EQ(Str(local.Company), "Engines Ltd");
    CAXString text;
    local.GetPhoneNumber(0, text);
    EXPECT_EQ(Str(text), "");
    local.GetPhoneNumber(1, text);
    EXPECT_EQ(Str(text), "555-2");
    EXPECT_EQ(local.GetPhoneType(1), 5);
    // The record ids of the phone and e-mail entries travel with their contents.
    EXPECT_EQ(local.GetPhoneNumbers().GetAt(2)->m_recordId, 802);
    EXPECT_EQ(local.GetEmails().GetAt(1)->m_recordId, 901);
    ASSERT_EQ(local.GetOldPasswords().GetCount(), 1);
    EXPECT_EQ(Str(local.GetOldPasswords().GetAt(1)->Password), "earlier-hash");
    // Project data stays the project's.
    EXPECT_EQ(local.idUsrGroup, 3);

    // A null source changes nothing, so the name copied before is still there, while comparing
    // with null reports a difference.
    local.CopyGlobalUserData(nullptr);
    EXPECT_EQ(Str(local.FirstName), "Ada");
    EXPECT_TRUE(local.DiffersFromGlobalUser(nullptr));
}

TEST(UserServerOpsTest, EachSharedFieldCountsAsADifference) {
    CNVUser global;
    FillGlobal(global);
    // Each entry changes one compared field of a user that equals the global person. "ada" for
    // "Ada" and "ADA" for "ada" differ in case alone, and the e-mail kind goes from 2 to 1.
    const std::function<void(CUser&)> changes[] = {
        [](CUser& u) { u.m_recordId = 41; },
        [](CUser& u) { u.FirstName = "ada"; },
        [](CUser& u) { u.LastName = "Byron"; },
        [](CUser& u) { u.LoginName = "ADA"; },
        [](CUser& u) { u.SetPrimaryEmailType(1); },
        [](CUser& u) { u.SetPrimaryEmailAddress("other@example.org"); },
        [](CUser& u) { u.CommDenied = ""; },
        [](CUser& u) { u.IsCustomer = 1; },
    };
    for (const auto& change : changes) {
        CUser local;
        local.CopyGlobalUserData(&global);
        local.m_recordId = global.m_recordId;
        // A fresh user per change, shown to be equal first, ties the later difference to that
        // single change.
        ASSERT_FALSE(local.DiffersFromGlobalUser(&global));
        change(local);
        EXPECT_TRUE(local.DiffersFromGlobalUser(&global));
    }
}

TEST(UserServerOpsTest, SwappingDisplaySettings) {
    CUser a;
    CUser b;
    a.GetDisplaySettings()->nameOrder = 0;
    b.GetDisplaySettings()->nameOrder = 1;
    // Cleared first, so that column 77 is the one column b has for this kind and the counts below
    // can be 1.
    b.GetDisplaySettings()->ClearAllAttributes();
    b.GetDisplaySettings()->GetColumnAttributes(AXFourCC("dfct"))->AddColumn(77, 10);
    CUserDisplaySettings* settingsOfA = a.GetDisplaySettings();

    a.SwapDisplaySettings(b, false);
    // Equal pointers show that the objects themselves changed owners.
    EXPECT_EQ(b.GetDisplaySettings(), settingsOfA);
    EXPECT_EQ(a.GetDisplaySettings()->nameOrder, 1);

    // Kept in place: a's object takes b's values and columns.
    CUser c;
    CUserDisplaySettings* settingsOfC = c.GetDisplaySettings();
    // After the exchange above, a holds the settings b started with, so c is expected to get name
    // order 1 and column 77.
    c.SwapDisplaySettings(a, true);
    EXPECT_EQ(c.GetDisplaySettings(), settingsOfC);
    EXPECT_EQ(c.GetDisplaySettings()->nameOrder, 1);
    CColumnAttributeList* columns = c.GetDisplaySettings()->GetColumnAttributes(AXFourCC("dfct"));
    ASSERT_EQ(columns->GetCount(), 1);
    EXPECT_EQ(columns->GetColumn(1)->m_column, 77);
    // The source keeps its own columns.
    EXPECT_EQ(a.GetDisplaySettings()->GetColumnAttributes(AXFourCC("dfct"))->GetCount(), 1);

    c.GetDisplaySettings()->ClearAllAttributes();
    // The list pointer fetched earlier still works: clearing empties the list in place.
    EXPECT_EQ(columns->GetCount(), 0);
}

TEST(UserServerOpsTest, FindByLoginNameIgnoresCaseAndDeletedUsers) {
    CUserList list;
    auto add = [&list](const char* login, bool deleted) {
        auto* user = new CUser();
        user->LoginName = login;
        user->LastName = login;
        user->SetDeleted(deleted);
        // The list owns the user from here; the returned pointer is borrowed.
        list.Add(user);
        return user;
    };
    // The deleted user matches the login name too, so the search has to pass over it to reach the
    // live one.
    add("carol", true);
    CUser* live = add("Carol", false);
    EXPECT_EQ(list.FindByLoginName("CAROL"), live);
    EXPECT_EQ(list.FindByLoginName("carl"), nullptr);

    // The new list belongs to the caller, hence the unique_ptr.
    std::unique_ptr<CUserList> same(list.CreateSameKind());
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->GetCount(), 0);
    EXPECT_EQ(same->m_contextValue, list.m_contextValue);
}

TEST(GroupServerOpsTest, MembersAreUniqueAndNewestFirst) {
    CUserGroup group;
    group.AddMemberId(4);
    group.AddMemberId(9);
    group.AddMemberId(4);
    ASSERT_EQ(group.GetMemberIds().GetCount(), 2);
    // Adding 4 again neither repeats it nor moves it to the front: the order stays 9, 4.
    EXPECT_EQ(group.GetMemberIds().GetValueAt(1), 9);
    EXPECT_TRUE(group.RemoveMemberId(9));
    // The result tells whether the id was a member, so the second removal is false.
    EXPECT_FALSE(group.RemoveMemberId(9));
    group.ClearMembers();
    EXPECT_EQ(group.GetMemberIds().GetCount(), 0);
}

TEST(GroupServerOpsTest, DeletedEventsLeaveEveryLiveGroup) {
    CUserGroupList groups;
    auto add = [&groups](int32_t id, std::initializer_list<int32_t> denied, bool deleted) {
        auto* group = new CUserGroup();
        group->m_recordId = id;
        for (int32_t e : denied) group->GetEvtDenied().AppendValue(e);
        group->SetDeleted(deleted);
        groups.Add(group);
        return group;
    };
    CUserGroup* first = add(1, {10, 11, 12}, false);
    CUserGroup* gone = add(2, {10}, true);
    CUserGroup* other = add(3, {13}, false);

    CAdvDynamicArray events;
    events.AppendValue(10);
    events.AppendValue(12);
    CAdvDynamicArray changed;
    // Group 1 denies 10, 11 and 12 and keeps 11. Group 2 is deleted and keeps its 10.
    EXPECT_EQ(groups.RemoveRestrictedEventsEverywhere(events, changed), 2);
    ASSERT_EQ(changed.GetCount(), 2);
    EXPECT_EQ(changed.GetValueAt(1), 1);
    // Group 3 is listed as well, although its single event 13 is not among those removed.
    EXPECT_EQ(changed.GetValueAt(2), 3);
    ASSERT_EQ(first->GetEvtDenied().GetCount(), 1);
    EXPECT_EQ(first->GetEvtDenied().GetValueAt(1), 11);
    EXPECT_EQ(gone->GetEvtDenied().GetCount(), 1);
    EXPECT_EQ(other->GetEvtDenied().GetCount(), 1);
    // The list {13} shares nothing with {10, 12}, so the call reports no removal.
    EXPECT_FALSE(other->RemoveRestrictedEvents(events));
}

TEST(GroupServerOpsTest, ShortFormCloneAndComparison) {
    CUserGroup group;
    group.m_recordId = 6;
    group.Name = "Testers";
    group.InCstPopup = 1;
    group.Desc = "not in the short form";
    std::unique_ptr<CUserGroupBase> copy(CloneGroupBaseThroughBuffer(group));
    // The copy went through a buffer in the short form, which has no Desc, and still counts as
    // equal to the full group.
    EXPECT_FALSE(copy->DiffersFrom(&group));
    EXPECT_EQ(Str(copy->Name), "Testers");
    // A new group has this flag set, so 0 is a real change.
    copy->InUsrPopup = 0;
    EXPECT_TRUE(copy->DiffersFrom(&group));
    EXPECT_TRUE(copy->DiffersFrom(nullptr));

    auto* rights = new CAdvDynamicArray();
    rights->AppendValue(17);
    // The group takes over the array.
    group.SetDeniedRights(rights);
    EXPECT_TRUE(group.IsCommandDenied(17));
    // After null restrictions the denied events can still be read, as an empty list.
    group.SetRestrictions(nullptr);
    EXPECT_EQ(group.GetEvtDenied().GetCount(), 0);
}

}  // namespace
