/*
 * Exercises groups by sending them through the buffer, the tagged text setter and the list
 * comparisons and reading the state back. FillGroup gives a group contents that differ from a new
 * one, so a part lost on the way shows up. The table-driven tests build a fresh group for each
 * case, so no case leans on the one before. Rights are granted through the SCMD text, which ties
 * the access test to the same parsing that the denied-list test checks.
 */
#include "model/group.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/values/ax_req_buffer.h"
#include "testing/wire.h"
#include "testing/values.h"

namespace {

using ax::testing::Ids;

using ax::testing::RoundTrips;

// Packs four characters with the first in the highest byte, so "NAME" becomes 0x4E414D45. The
// result has to equal what AXFourCC yields, because the setter compares against that; the text
// needs at least four characters.
int32_t GroupTag(const char* code) {
    return (code[0] << 24) | (code[1] << 16) | (code[2] << 8) | code[3];
}

void FillGroup(CUserGroup& group) {
    group.m_recordId = 4;
    group.Name.Assign("Testers");
    // Both pop-up flags are the reverse of a new group's 1 and 0, so a flag that is not carried
    // over is noticed.
    group.InUsrPopup = 0;
    group.InCstPopup = 1;
    group.Desc.Assign("QA & friends");
    group.Notes.Assign("notes");
    group.GetMemberIds().AppendValue(21);
    group.GetMemberIds().AppendValue(22);
    group.GetCommDenied().AppendValue(4);
    group.idDefFilt = 9;
    group.OnlyMyAdd = 1;
    group.GetFieldSec().SetFieldSecurity(5, kFieldSecurityAdd, kFieldHidden);
    group.GetFieldSec().SetFieldSecurity(5, kFieldSecurityEdit, kFieldReadOnly);
    group.GetEvtDenied().AppendValue(300);
}

TEST(GroupTest, RecordsRoundTripByteForByte) {
    CUserGroupBase base;
    base.m_recordId = 2;
    base.Name.Assign("Devs");
    base.InCstPopup = 1;
    EXPECT_TRUE(RoundTrips(base));

    struct Case {
        const char* name;
        std::function<void(CUserGroup&)> fill;
    };
    // The new group has four empty lists, and reading it into a filled copy must leave them empty;
    // the filled one covers the lists with entries.
    const std::vector<Case> cases = {
        {"new group", [](CUserGroup&) {}},
        {"every part filled", FillGroup},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CUserGroup original;
        c.fill(original);
        CUserGroup copy;
        // The copy's own lists are replaced, not added to.
        FillGroup(copy);
        EXPECT_TRUE(RoundTrips(original, copy));
    }

    CUserGroup filled;
    FillGroup(filled);
    std::unique_ptr<CItemToTrack> clone(filled.Clone());
    // The cast succeeds only if Clone produced a full group and not the short form.
    auto* copy = dynamic_cast<CUserGroup*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Ids(copy->GetMemberIds()), (std::vector<int32_t>{21, 22}));
    EXPECT_EQ(copy->GetFieldSec().GetFieldSecurity(5, kFieldSecurityEdit), kFieldReadOnly);
    // Adding and editing are separate entries, so the single field 5 accounts for both.
    EXPECT_EQ(copy->GetFieldSec().GetCount(), 2);
}

TEST(GroupTest, GrantedCommandsRebuildTheDeniedList) {
    struct Case {
        const char* text;
        int32_t result;
        std::vector<int32_t> notDenied;
        int32_t deniedCount;
    };
    // An empty text grants nothing yet still rebuilds the list, hence 131 denials along with
    // result 3. In the last case the blank piece, 999 and -3 fall out of range and 7 appears
    // twice, which leaves 7 and 131 granted and 131 - 2 = 129 denied.
    const Case cases[] = {
        {"", 3, {}, 131},
        {"1,2", 0, {1, 2}, 129},
        {"131, 7,,999,-3,7", 0, {7, 131}, 129},
    };
    for (const Case& c : cases) {
        CUserGroup group;
        // This denial of right 1 must be gone after "1,2", which shows that the list is replaced
        // and not extended.
        group.GetCommDenied().AppendValue(1);
        EXPECT_EQ(group.SetFieldFromText(GroupTag("SCMD"), CAXString(c.text)), c.result) << c.text;
        EXPECT_EQ(group.GetCommDenied().GetCount(), c.deniedCount) << c.text;
        for (int32_t right : c.notDenied)
            EXPECT_FALSE(group.IsCommandDenied(right)) << c.text << " " << right;
        std::vector<int32_t> denied = Ids(group.GetCommDenied());
        EXPECT_TRUE(std::is_sorted(denied.begin(), denied.end()));
    }
}

TEST(GroupTest, EnabledEventsAndFieldSecurityTags) {
    CUserGroup group;
    // 301 is entered twice to check that both go; 999 in the text below is not denied and must do
    // no harm.
    for (int32_t id : {300, 301, 302, 301}) group.GetEvtDenied().AppendValue(id);
    EXPECT_EQ(group.SetFieldFromText(GroupTag("ESCD"), CAXString("301,999")), 0);
    EXPECT_EQ(Ids(group.GetEvtDenied()), (std::vector<int32_t>{300, 302}));

    // Gives the triple 8,0,0 a setting to take back; on an untouched field it would prove nothing.
    group.GetFieldSec().SetFieldSecurity(8, kFieldSecurityEdit, kFieldHidden);
    // Eight numbers make two full triples and the short one 9,1, whose missing editing value
    // counts as 0.
    EXPECT_EQ(group.SetFieldFromText(GroupTag("FLDS"), CAXString("5,2,1,8,0,0,9,1")), 0);
    const CFieldSecurityList& security = group.GetFieldSec();
    EXPECT_EQ(security.GetFieldSecurity(5, kFieldSecurityAdd), 2);
    EXPECT_EQ(security.GetFieldSecurity(5, kFieldSecurityEdit), 1);
    EXPECT_EQ(security.GetFieldSecurity(8, kFieldSecurityEdit), 0);
    EXPECT_EQ(security.GetFieldSecurity(9, kFieldSecurityAdd), 1);
    EXPECT_EQ(security.GetFieldSecurity(9, kFieldSecurityEdit), 0);
    // The entries left are adding and editing for field 5 and adding for field 9; settings of 0
    // are not counted.
    EXPECT_EQ(security.GetCount(), 3);
}

TEST(GroupTest, PlainTags) {
    struct Case {
        const char* tag;
        const char* text;
        int32_t result;
        std::function<std::string(const CUserGroup&)> field;
        const char* want;
    };
    // The last three cases watch the name, which must stay empty whether the tag is ignored with 0
    // or unknown with 1.
    const std::vector<Case> cases = {
        {"NAME", "Ops", 0, [](const CUserGroup& g) { return std::string(g.Name.GetCString()); }, "Ops"},
        {"DESC", "d", 0, [](const CUserGroup& g) { return std::string(g.Desc.GetCString()); }, "d"},
        {"NOTE", "", 3, [](const CUserGroup& g) { return std::string(g.Notes.GetCString()); }, ""},
        {"INCL", "0", 0, [](const CUserGroup& g) { return std::to_string(g.InUsrPopup); }, "0"},
        {"INCC", "1", 0, [](const CUserGroup& g) { return std::to_string(g.InCstPopup); }, "1"},
        {"DAUS", "1", 0, [](const CUserGroup& g) { return std::to_string(g.OnlyMyAdd); }, "1"},
        {"FILT", "12", 0, [](const CUserGroup& g) { return std::to_string(g.idDefFilt); }, "12"},
        {"FILT", "", 2, [](const CUserGroup& g) { return std::to_string(g.idDefFilt); }, "7"},
        {"AVAL", "x", 0, [](const CUserGroup& g) { return std::string(g.Name.GetCString()); }, ""},
        {"INGP", "x", 0, [](const CUserGroup& g) { return std::string(g.Name.GetCString()); }, ""},
        {"UNAM", "x", 1, [](const CUserGroup& g) { return std::string(g.Name.GetCString()); }, ""},
    };
    for (const Case& c : cases) {
        CUserGroup group;
        // Differs from the default 0, so the refused empty FILT can be told apart from a reset.
        group.idDefFilt = 7;
        EXPECT_EQ(group.SetFieldFromText(GroupTag(c.tag), CAXString(c.text)), c.result) << c.tag;
        EXPECT_EQ(c.field(group), c.want) << c.tag;
    }
}

TEST(GroupTest, AccessToRecordKinds) {
    struct Case {
        const char* kind;
        std::vector<int32_t> granted;
        bool access;
    };
    // Many cases sit at the edge of a range: 13 lies just below the 'scfg' rights and 46 just
    // above those of 'task'. Right 21 opens both 'dflt' and 'rprt', and 'dbop' is a kind without
    // rights, refused despite three grants.
    const Case cases[] = {
        {"dfct", {4}, true},   {"dfct", {5}, false},  {"user", {8}, true},  {"ugrp", {9}, true},
        {"scfg", {13}, false}, {"scfg", {17}, true},  {"cust", {56}, true}, {"task", {45}, true},
        {"task", {46}, false}, {"dflt", {83}, true},  {"dflt", {21}, true}, {"dflt", {25}, false},
        {"rprt", {21}, true},  {"rprt", {25}, false}, {"rprt", {90}, true}, {"dbop", {1, 2, 3}, false},
    };
    for (const Case& c : cases) {
        CUserGroup group;
        std::string text;
        // The trailing comma adds a last piece that reads as 0, which the setter drops as out of
        // range.
        for (int32_t right : c.granted) text += std::to_string(right) + ",";
        group.SetFieldFromText(GroupTag("SCMD"), CAXString(text.c_str()));
        EXPECT_EQ(group.HasAccessToKind(GroupTag(c.kind)), c.access) << c.kind << " " << text;
    }
}

TEST(GroupTest, ClearTabCheckBoxesAndFieldValues) {
    CUserGroup group;
    FillGroup(group);
    // FillGroup left this at 0; it has to be 1 here, or clearing tab 3 could wrongly touch it
    // unnoticed.
    group.InUsrPopup = 1;
    group.ClearTabCheckBoxes(3);
    EXPECT_EQ(group.OnlyMyAdd, 0);
    EXPECT_EQ(group.InUsrPopup, 1);
    group.ClearTabCheckBoxes(1);
    EXPECT_EQ(group.InUsrPopup, 0);
    EXPECT_EQ(group.InCstPopup, 0);

    AXFieldValue value;
    int32_t kind = 0;
    ASSERT_TRUE(group.GetFieldValue(kGroupFieldDescription, value, kind, nullptr));
    // Compares addresses: the value must point at the group's own string and not at a copy.
    EXPECT_EQ(value.text, &group.Desc);
    ASSERT_TRUE(group.GetFieldValue(kGroupFieldUsersInPopups, value, kind, nullptr));
    EXPECT_EQ(kind, kValueFlag);
    CUserGroupBase base;
    EXPECT_FALSE(base.GetFieldValue(kGroupFieldDescription, value, kind, nullptr));
    CAXString name;
    EXPECT_STREQ(group.GetName(name), "Testers");
}

TEST(GroupListTest, ListsSortByNameAndMakeTheirOwnKind) {
    CUserGroupList groups;
    // Mixed case on purpose: ignoring case the order is a, b, C, while a plain byte comparison
    // would put C first.
    for (const char* name : {"b", "C", "a"}) {
        auto* group = new CUserGroup();
        group->Name.Assign(name);
        // The list owns its items, so the test does not delete them.
        groups.Add(group);
    }
    CAXString name;
    EXPECT_STREQ(groups.GetItem(1)->GetName(name), "a");
    EXPECT_STREQ(groups.GetItem(3)->GetName(name), "C");
    CUserGroupList copy;
    EXPECT_TRUE(RoundTrips(groups, copy));

    CUserGroupBaseList bases;
    std::unique_ptr<CItemToTrack> item(bases.CreateItem());
    // The lookup list must create the short form, so a cast to the full group has to fail.
    EXPECT_EQ(dynamic_cast<CUserGroup*>(item.get()), nullptr);
    std::unique_ptr<CItemToTrackList> empty(bases.CreateEmptyList());
    EXPECT_NE(dynamic_cast<CUserGroupBaseList*>(empty.get()), nullptr);
    EXPECT_EQ(empty->m_recordKind, GroupTag("ugrb"));

    CUserGroup a;
    CUserGroup b;
    a.Desc.Assign("x");
    b.Desc.Assign("Y");
    // Ignoring case, x comes before Y; by byte value the result would be the other way round. The
    // short-form list has no description column, so the same pair ties there.
    EXPECT_EQ(groups.CompareByField(kGroupFieldDescription, &a, &b), -1);
    EXPECT_EQ(bases.CompareByField(kGroupFieldDescription, &a, &b), 0);
}

}  // namespace
